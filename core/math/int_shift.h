/* Shifts of 32-bit ints by any count that is not negative, as scripts
 * define them: every bit has left by 32, so from there a left shift gives 0
 * and the right shift, arithmetic, the sign. No count reaches a C++ shift
 * that is undefined. A negative count is the caller's to refuse. */
#ifndef INT_SHIFT_H
#define INT_SHIFT_H

#include "core/typedefs.h"

static _FORCE_INLINE_ int32_t int32_shift_left(int32_t p_value, int32_t p_count) {
	return (int32_t)(uint32_t)((uint64_t)(uint32_t)p_value << (p_count < 32 ? p_count : 32));
}

static _FORCE_INLINE_ int32_t int32_shift_right(int32_t p_value, int32_t p_count) {
	const uint32_t count = p_count < 31 ? (uint32_t)p_count : 31;
	return p_value < 0 ? ~(int32_t)(~(uint32_t)p_value >> count) : (int32_t)((uint32_t)p_value >> count);
}

#endif // INT_SHIFT_H
