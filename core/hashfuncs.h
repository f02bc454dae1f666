/* Small hash steps shared by the hash containers and their hashers. Text
 * hashing itself is String::hash (djb2: h*33 + c from 5381, wrapping in 32
 * bits); these combine and fold fixed-size values in the same arithmetic. */
#ifndef HASHFUNCS_H
#define HASHFUNCS_H

#include "core/typedefs.h"

static _FORCE_INLINE_ uint32_t hash_djb2_one_32(uint32_t p_in, uint32_t p_prev = 5381) {
	return ((p_prev << 5) + p_prev) + p_in;
}

/* A 64-bit value folded to 32 bits: equal to the value itself below 2^32. */
static _FORCE_INLINE_ uint32_t hash_fold_64(uint64_t p_value) {
	return (uint32_t)(p_value ^ (p_value >> 32));
}

#endif // HASHFUNCS_H
