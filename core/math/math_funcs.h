/* Math: the scalar functions of the engine, all on doubles, and its one shared
 * pseudo-random generator (xorshift 13/17/5 over a 32-bit state). Nothing here
 * allocates; the shared state is only ever advanced by a compare-and-swap, so
 * concurrent callers each get a distinct step of the sequence. */
#ifndef MATH_FUNCS_H
#define MATH_FUNCS_H

#include <atomic>
#include <cmath>

#include "core/math/math_defs.h"
#include "core/typedefs.h"

class Math {
	static const uint32_t primes[];

public:
	/* 2^-31 rounded: scales a 31-bit step result into [0, 1]. */
	static constexpr double RANDOM_SCALE = 4.656612875245797e-10;
	/* The state of rand(): 1 at load, 1234567 once the OS exists. */
	static std::atomic<uint32_t> default_seed;

	static _ALWAYS_INLINE_ double sin(double p_x) { return ::sin(p_x); }
	static _ALWAYS_INLINE_ double cos(double p_x) { return ::cos(p_x); }
	static _ALWAYS_INLINE_ double tan(double p_x) { return ::tan(p_x); }
	static _ALWAYS_INLINE_ double sinh(double p_x) { return ::sinh(p_x); }
	static _ALWAYS_INLINE_ double cosh(double p_x) { return ::cosh(p_x); }
	static _ALWAYS_INLINE_ double tanh(double p_x) { return ::tanh(p_x); }
	static _ALWAYS_INLINE_ double asin(double p_x) { return ::asin(p_x); }
	static _ALWAYS_INLINE_ double acos(double p_x) { return ::acos(p_x); }
	static _ALWAYS_INLINE_ double atan(double p_x) { return ::atan(p_x); }
	static _ALWAYS_INLINE_ double atan2(double p_y, double p_x) { return ::atan2(p_y, p_x); }
	static _ALWAYS_INLINE_ double sqrt(double p_x) { return ::sqrt(p_x); }
	static _ALWAYS_INLINE_ double pow(double p_base, double p_exp) { return ::pow(p_base, p_exp); }
	static _ALWAYS_INLINE_ double log(double p_x) { return ::log(p_x); }
	static _ALWAYS_INLINE_ double exp(double p_x) { return ::exp(p_x); }

	static _ALWAYS_INLINE_ double abs(double p_x) { return ::fabs(p_x); }
	static _ALWAYS_INLINE_ float abs(float p_x) { return ::fabsf(p_x); }
	static _ALWAYS_INLINE_ int abs(int p_x) { return p_x < 0 ? -p_x : p_x; }

	static _ALWAYS_INLINE_ double deg2rad(double p_y) { return p_y * 0.017453292519943295; }
	static _ALWAYS_INLINE_ double rad2deg(double p_y) { return p_y * 57.29577951308232; }

	/* Decibels and linear gain: 10^(dB/20) as e^(dB * ln(10)/20), and back. */
	static _ALWAYS_INLINE_ double db2linear(double p_db) { return ::exp(p_db * 0.11512925464970228); }
	static _ALWAYS_INLINE_ double linear2db(double p_linear) { return ::log(p_linear) * 8.685889638065037; }

	static double floor(double p_x);
	static double ceil(double p_x);
	static double round(double p_val);
	static double fmod(double p_x, double p_y);
	static double fposmod(double p_x, double p_y);
	static double stepify(double p_value, double p_step);
	static int step_decimals(double p_step);
	static double dectime(double p_value, double p_amount, double p_step);
	static double ease(double p_x, double p_c);
	static uint32_t larger_prime(uint32_t p_val);

	static _ALWAYS_INLINE_ bool is_nan(double p_val) { return std::isnan(p_val); }
	static _ALWAYS_INLINE_ bool is_inf(double p_val) { return std::isinf(p_val); }

	/* Halves away from zero, then truncation: the float-to-int of pixel work. */
	static _ALWAYS_INLINE_ int fast_ftoi(float p_a) { return (int)(p_a > 0 ? p_a + 0.5f : p_a - 0.5f); }

	/* One generator step on a state the caller owns; writes the new state back. */
	static uint32_t rand_from_seed(uint32_t *p_seed);
	static void seed(uint32_t p_seed);
	static void randomize();
	static uint32_t rand();
	static double randf();
	static double random(double p_from, double p_to);
};

#endif // MATH_FUNCS_H
