/* Small hash steps shared by the hash containers and their hashers. Text
 * hashes are djb2 (h*33 + c from 5381, wrapping), String::hash's and the
 * dictionary's in-line one alike; the rest combine and fold fixed-size values
 * in the same arithmetic. */
#ifndef HASHFUNCS_H
#define HASHFUNCS_H

#include "core/typedefs.h"

static _FORCE_INLINE_ uint32_t hash_djb2_one_32(uint32_t p_in, uint32_t p_prev = 5381) {
	return ((p_prev << 5) + p_prev) + p_in;
}

/* djb2 over p_len text codes, each widened to a CharType with its sign
 * (callers pass 8-bit text as signed char). h * 33^4 + (c0 * 33^3 + c1 * 33^2 + c2 * 33 + c3)
 * is the same ring arithmetic as four single steps, with a quarter of the
 * dependent multiplications. */
template <class H, class C>
static _FORCE_INLINE_ H hash_djb2_codes(const C *p_str, int p_len) {
	H h = 5381;
	int i = 0;
	for (; i + 4 <= p_len; i += 4) {
		H c0 = (H)(CharType)p_str[i], c1 = (H)(CharType)p_str[i + 1];
		H c2 = (H)(CharType)p_str[i + 2], c3 = (H)(CharType)p_str[i + 3];
		h = h * (H)1185921 + (c0 * (H)35937 + c1 * (H)1089 + c2 * (H)33 + c3);
	}
	for (; i < p_len; i++)
		h = h * 33 + (H)(CharType)p_str[i];
	return h;
}

/* A float as a hash word: its bit pattern, except that -0.0 takes 0.0's, as
 * the two compare equal (a NaN equals nothing, so any pattern serves it). */
static _FORCE_INLINE_ uint32_t hash_float_bits(float p_value) {
	if (p_value == 0.0f)
		return 0;
	uint32_t bits;
	__builtin_memcpy(&bits, &p_value, sizeof(bits));
	return bits;
}

/* A 64-bit value folded to 32 bits: equal to the value itself below 2^32. */
static _FORCE_INLINE_ uint32_t hash_fold_64(uint64_t p_value) {
	return (uint32_t)(p_value ^ (p_value >> 32));
}

/* The power of two of buckets that fits p_count entries in a chained table of
 * 2^p_power buckets, p_ratio entries a bucket at the most. It grows past the
 * bound of its size and shrinks (never below p_min_power) only under the bound
 * of the size below, so that a count near a bound does not resize it back and
 * forth. p_power itself when the table fits. */
static _FORCE_INLINE_ int hash_table_fit_power(uint64_t p_count, int p_power, int p_min_power, uint64_t p_ratio) {
	int new_power = p_power;
	if (p_count > ((uint64_t)1 << p_power) * p_ratio) {
		while (p_count > ((uint64_t)1 << new_power) * p_ratio)
			new_power++;
	} else if (p_power > p_min_power && p_count < ((uint64_t)1 << (p_power - 1)) * p_ratio) {
		new_power = p_power - 1;
		while (new_power > 0 && p_count < ((uint64_t)1 << (new_power - 1)) * p_ratio)
			new_power--;
		if (new_power < p_min_power)
			new_power = p_min_power;
	}
	return new_power;
}

#endif // HASHFUNCS_H
