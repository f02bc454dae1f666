/* Atomic reference counting on plain 32-bit words. A count that reached 0 is
 * never incremented again: the conditional increment fails instead, because its
 * holder is already destroying what it counted. */
#ifndef SAFE_REFCOUNT_H
#define SAFE_REFCOUNT_H

#include "core/typedefs.h"

/* Increments *pw unless it is 0; returns the new value, or 0 when it was 0. */
static _FORCE_INLINE_ uint32_t atomic_conditional_increment(volatile uint32_t *pw) {
	uint32_t tmp = __atomic_load_n(pw, __ATOMIC_RELAXED);
	while (true) {
		if (tmp == 0)
			return 0;
		if (__atomic_compare_exchange_n(pw, &tmp, tmp + 1, true, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED))
			return tmp + 1;
	}
}

/* Decrements *pw; returns the new value. */
static _FORCE_INLINE_ uint32_t atomic_decrement(volatile uint32_t *pw) {
	return __atomic_sub_fetch(pw, 1, __ATOMIC_ACQ_REL);
}

static _FORCE_INLINE_ uint32_t atomic_increment(volatile uint32_t *pw) {
	return __atomic_add_fetch(pw, 1, __ATOMIC_ACQ_REL);
}

static _FORCE_INLINE_ uint32_t atomic_load(const volatile uint32_t *pw) {
	return __atomic_load_n(pw, __ATOMIC_ACQUIRE);
}

/* A counter of holders, starting at 1 when initialised. */
struct SafeRefCount {
	uint32_t count = 0;

	_FORCE_INLINE_ bool ref() { return atomic_conditional_increment(&count) != 0; } // true on success
	_FORCE_INLINE_ uint32_t refval() { return atomic_conditional_increment(&count); }
	_FORCE_INLINE_ bool unref() { return atomic_decrement(&count) == 0; } // true when it reached 0
	_FORCE_INLINE_ uint32_t get() const { return atomic_load(&count); }
	_FORCE_INLINE_ void init(uint32_t p_value = 1) { __atomic_store_n(&count, p_value, __ATOMIC_RELEASE); }
};

#endif // SAFE_REFCOUNT_H
