/* Real-to-integer conversion with every input defined. A plain C++ cast of a
 * NaN, an infinity or a value outside the target's range is undefined; these
 * helpers truncate toward zero and then either wrap (keep the low bits, as
 * two's complement) or clamp. NaN and infinities give 0 when wrapping. */
#ifndef REAL_TO_INT_H
#define REAL_TO_INT_H

#include <cmath>

#include "core/typedefs.h"

/* trunc(value) modulo 2^64, as a signed 64-bit number. */
static _FORCE_INLINE_ int64_t real_to_int64_wrap(double p_value) {
	if (!std::isfinite(p_value))
		return 0;
	double t = std::trunc(p_value);
	if (t >= -9223372036854775808.0 && t < 9223372036854775808.0)
		return (int64_t)t;
	// Beyond 2^63 every double is a multiple of 2^11, so fmod and the shift
	// into [0, 2^64) are exact.
	double m = std::fmod(t, 18446744073709551616.0);
	if (m < 0)
		m += 18446744073709551616.0;
	return (int64_t)(uint64_t)m;
}

/* Whether trunc(value) is a signed 32-bit number: false for NaN, the
 * infinities and everything past the range. */
static _FORCE_INLINE_ bool real_fits_int32(double p_value) {
	return p_value > -2147483649.0 && p_value < 2147483648.0;
}

/* Whether trunc(value) is a signed or an unsigned 32-bit number, -2^31 to
 * 2^32 - 1: the bits an unsigned 32-bit int (a mask) takes either way. */
static _FORCE_INLINE_ bool real_fits_int32_bits(double p_value) {
	return p_value > -2147483649.0 && p_value < 4294967296.0;
}

/* Whether trunc(value) is a signed 64-bit number. */
static _FORCE_INLINE_ bool real_fits_int64(double p_value) {
	return p_value >= -9223372036854775808.0 && p_value < 9223372036854775808.0;
}

/* trunc(value) modulo 2^32, as a signed 32-bit number. */
static _FORCE_INLINE_ int32_t real_to_int32_wrap(double p_value) {
	if (likely(real_fits_int32(p_value)))
		return (int32_t)p_value; // in range: the cast truncates
	return (int32_t)(uint32_t)(uint64_t)real_to_int64_wrap(p_value);
}

/* trunc(value) clamped to [p_min, p_max]; NaN gives p_min. */
static _FORCE_INLINE_ int32_t real_to_int32_clamp(double p_value, int32_t p_min, int32_t p_max) {
	if (!(p_value > (double)p_min))
		return p_min; // also NaN
	if (p_value >= (double)p_max)
		return p_max;
	return (int32_t)p_value;
}

/* trunc(value) clamped to the int32 range; NaN gives 0. For coordinates a
 * script or a file may set to anything. */
static _FORCE_INLINE_ int32_t real_to_int32_saturate(double p_value) {
	if (std::isnan(p_value))
		return 0;
	return real_to_int32_clamp(p_value, INT32_MIN, INT32_MAX);
}

/* The saturated whole part of p_value less p_less, saturated again: a length
 * of any size less a margin or a bar's width. */
static _FORCE_INLINE_ int32_t real_to_int32_saturate_less(double p_value, int64_t p_less) {
	return real_to_int32_saturate(double(int64_t(real_to_int32_saturate(p_value)) - p_less));
}

#endif // REAL_TO_INT_H
