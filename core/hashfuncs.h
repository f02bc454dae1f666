/* The hash functions shared by String, StringName and the hash containers.
 * All text hashing is djb2 (h*33 + c from 5381, wrapping in 32 bits) over
 * character codes; byte strings are hashed with every byte widened with its
 * sign, so a byte text and the String made from it hash alike. */
#ifndef HASHFUNCS_H
#define HASHFUNCS_H

#include "core/typedefs.h"

static _FORCE_INLINE_ uint32_t hash_djb2_one_32(uint32_t p_in, uint32_t p_prev = 5381) {
	return ((p_prev << 5) + p_prev) + p_in;
}

static _FORCE_INLINE_ uint32_t hash_djb2(const char *p_cstr) {
	const signed char *chr = (const signed char *)p_cstr;
	uint32_t hash = 5381;
	int32_t c;
	while ((c = *chr++))
		hash = ((hash << 5) + hash) + (uint32_t)c;
	return hash;
}

static _FORCE_INLINE_ uint32_t hash_djb2(const wchar_t *p_wstr) {
	uint32_t hash = 5381;
	int32_t c;
	while ((c = (int32_t)*p_wstr++))
		hash = ((hash << 5) + hash) + (uint32_t)c;
	return hash;
}

/* A 64-bit value folded to 32 bits: equal to the value itself below 2^32. */
static _FORCE_INLINE_ uint32_t hash_fold_64(uint64_t p_value) {
	return (uint32_t)(p_value ^ (p_value >> 32));
}

#endif // HASHFUNCS_H
