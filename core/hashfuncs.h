/* Small hash steps shared by the hash containers and their hashers. Text
 * hashing itself is String::hash (djb2: h*33 + c from 5381, wrapping in 32
 * bits); these combine and fold fixed-size values in the same arithmetic. */
#ifndef HASHFUNCS_H
#define HASHFUNCS_H

#include "core/typedefs.h"

static _FORCE_INLINE_ uint32_t hash_djb2_one_32(uint32_t p_in, uint32_t p_prev = 5381) {
	return ((p_prev << 5) + p_prev) + p_in;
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
