/* Basic types, inlining hints and the small helpers every engine file may use.
 * Nothing here allocates or reports; it is included by everything. */
#ifndef TYPEDEFS_H
#define TYPEDEFS_H

#include <cstddef>
#include <cstdint>

#include "core/error_list.h"

#define _FORCE_INLINE_ inline __attribute__((always_inline))
#define _ALWAYS_INLINE_ inline __attribute__((always_inline))
#define _NO_INLINE_ __attribute__((noinline))

/* Set in ThreadSanitizer builds, which see only the atomic operations they
 * are told of: a few lock-free paths take a form it understands there. */
#if defined(__SANITIZE_THREAD__)
#define TARVO_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TARVO_THREAD_SANITIZER 1
#endif
#endif

#define likely(x) __builtin_expect(!!(x), 1)
#define unlikely(x) __builtin_expect(!!(x), 0)

#define _MKSTR(m_x) #m_x
// Expands its argument before turning it into text: NULL reads "__null".
#define _STR(m_x) _MKSTR(m_x)

typedef int64_t ProcessID;

/* The one nesting limit of the engine: every reader and walker of values that
 * come from outside (text and binary forms, settings files, parsers, scripts)
 * stops at this many containers or levels inside one another, so that no input
 * can exhaust the stack and whatever one form writes, another reads. */
enum {
	MAX_NESTING_DEPTH = 128
};

// The character code of String: a signed 32-bit integer.
typedef int32_t CharType;

#ifndef ABS
#define ABS(m_v) (((m_v) < 0) ? (-(m_v)) : (m_v))
#endif
#ifndef SGN
#define SGN(m_v) (((m_v) < 0) ? (-1.0) : (+1.0))
#endif
#ifndef MIN
#define MIN(m_a, m_b) (((m_a) < (m_b)) ? (m_a) : (m_b))
#endif
#ifndef MAX
#define MAX(m_a, m_b) (((m_a) > (m_b)) ? (m_a) : (m_b))
#endif
#ifndef CLAMP
#define CLAMP(m_a, m_min, m_max) (((m_a) < (m_min)) ? (m_min) : (((m_a) > (m_max)) ? (m_max) : (m_a)))
#endif

template <class T>
_FORCE_INLINE_ void SWAP(T &p_a, T &p_b) {
	T aux = p_a;
	p_a = p_b;
	p_b = aux;
}

/* The smallest power of two not below x (x itself when it is one); 0 for 0. */
static _FORCE_INLINE_ unsigned int next_power_of_2(unsigned int x) {
	if (x == 0)
		return 0;
	--x;
	x |= x >> 1;
	x |= x >> 2;
	x |= x >> 4;
	x |= x >> 8;
	x |= x >> 16;
	return ++x;
}

/* The largest power of two not above x; 0 for 0. */
static _FORCE_INLINE_ unsigned int previous_power_of_2(unsigned int x) {
	x |= x >> 1;
	x |= x >> 2;
	x |= x >> 4;
	x |= x >> 8;
	x |= x >> 16;
	return x - (x >> 1);
}

static _FORCE_INLINE_ unsigned int closest_power_of_2(unsigned int x) {
	unsigned int nx = next_power_of_2(x);
	unsigned int px = previous_power_of_2(x);
	return (nx - x) > (x - px) ? px : nx;
}

/* floor(log2(x)) for x > 0, the number of halvings until 1; 0 for x <= 1. */
template <class T>
static _FORCE_INLINE_ T nearest_shift(T p_number) {
	T shift = 0;
	while (p_number > 1) {
		p_number >>= 1;
		++shift;
	}
	return shift;
}

/* Swap the byte order of 16, 32 and 64-bit values. */
static _FORCE_INLINE_ uint16_t BSWAP16(uint16_t x) {
	return __builtin_bswap16(x);
}
static _FORCE_INLINE_ uint32_t BSWAP32(uint32_t x) {
	return __builtin_bswap32(x);
}
static _FORCE_INLINE_ uint64_t BSWAP64(uint64_t x) {
	return __builtin_bswap64(x);
}

/* Stateless ordering by the type's own less-than: the default of Map, Set and list sorting. */
template <class T>
struct Comparator {
	inline bool operator()(const T &p_a, const T &p_b) const { return (p_a < p_b); }
};

#endif // TYPEDEFS_H
