/* Rounding, remainders, easing, the prime table of the hash containers and the
 * shared random generator. Floor and ceiling truncate below 2^52, where every
 * double already is a whole number, so they never call the C library. */
#include "core/math/math_funcs.h"

#include "core/error_macros.h"
#include "core/os/os.h"

std::atomic<uint32_t> Math::default_seed(1);

// In ascending order, each prime roughly double the one before; the closing 0 is the end mark
// larger_prime() stops at.
const uint32_t Math::primes[] = {
	5,
	13,
	23,
	47,
	97,
	193,
	389,
	769,
	1543,
	3079,
	6151,
	12289,
	24593,
	49157,
	98317,
	196613,
	393241,
	786433,
	1572869,
	3145739,
	6291469,
	12582917,
	25165843,
	50331653,
	100663319,
	201326611,
	402653189,
	805306457,
	1610612741,
	0,
};

// Entry i lies just under 10^-i, so a step such as 0.1 still reaches its entry after rounding to
// float.
static const double step_thresholds[9] = {
	0.9999,
	0.09999,
	0.009999,
	0.0009999,
	0.00009999,
	0.000009999,
	0.0000009999,
	0.00000009999,
	0.000000009999,
};

static const double TWO_POW_52 = 4503599627370496.0;

static _ALWAYS_INLINE_ uint32_t xorshift_step(uint32_t &r_state) {
	if (r_state == 0) {
		// Zero is the fixed point of xorshift; leave it for a fixed odd state.
		r_state = 0x800BA01F;
		return 0x000BA01F;
	}
	uint32_t s = r_state;
	s ^= s << 13;
	s ^= s >> 17;
	s ^= s << 5;
	r_state = s;
	// The result drops the top bit and stays within 0 to 2^31 - 1, while the state keeps all 32.
	return s & 0x7FFFFFFF;
}

double Math::floor(double p_x) {
	// Infinities and NaN fail this test too and come back unchanged, never reaching the integer
	// cast.
	if (abs(p_x) < TWO_POW_52) {
		double t = (double)(int64_t)p_x;
		// The cast truncates toward zero, which is too high for negative fractions: -2.5 becomes
		// -2, then -3.
		return t > p_x ? t - 1.0 : t;
	}
	return p_x;
}

double Math::ceil(double p_x) {
	if (abs(p_x) < TWO_POW_52) {
		double t = (double)(int64_t)p_x;
		return p_x > t ? t + 1.0 : t;
	}
	return p_x;
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
double Math::round(double p_val) {
	return p_val >= 0 ? floor(p_val + 0.5) : -floor(0.5 - p_val);
}

double Math::fmod(double p_x, double p_y) {
	return ::fmod(p_x, p_y);
}

double Math::fposmod(double p_x, double p_y) {
	// A negative multiple of p_y gives p_y, not 0: callers wrapping angles rely on it.
	return p_x >= 0 ? fmod(p_x, p_y) : p_y - fmod(-p_x, p_y);
}

// Rounds to the nearest multiple of p_step, halves upward; a step of 0 leaves the value as it is.
double Math::stepify(double p_value, double p_step) {
	if (p_step != 0)
		p_value = floor(p_value / p_step + 0.5) * p_step;
	return p_value;
}

int Math::step_decimals(double p_step) {
	float abs_step = (float)abs(p_step);
	for (int i = 0; i < 9; i++) {
		if (abs_step >= step_thresholds[i])
			return i;
	}
	return 9;
}

// Moves p_value toward zero by p_amount * p_step without crossing it: -5 with amount 2 and step
// 0.5 gives -4.
double Math::dectime(double p_value, double p_amount, double p_step) {
	float sgn = p_value < 0 ? -1.0f : 1.0f;
	float val = (float)abs(p_value);
	val = (float)(val - p_amount * p_step);
	if (val < 0)
		val = 0;
	return val * sgn;
}

double Math::ease(double p_x, double p_c) {
	if (p_x < 0)
		p_x = 0;
	else if (p_x > 1.0)
		p_x = 1.0;
	// Above 1 the curve starts slowly, below 1 quickly: 0.5 maps to 0.25 for p_c 2 and to 0.75 for
	// 0.5.
	if (p_c > 0) {
		if (p_c < 1.0)
			return 1.0 - pow(1.0 - p_x, 1.0 / p_c);
		return pow(p_x, p_c);
	}
	// Two mirrored halves that meet at 0.5: with p_c -2, 0.25 maps to 0.125 and 0.75 to 0.875.
	if (p_c < 0) {
		if (p_x < 0.5)
			return pow(p_x * 2.0, -p_c) * 0.5;
		return (2.0 - pow((0.5 - p_x) * 2.0 + 1.0, -p_c)) * 0.5;
	}
	return 0;
}

// Strictly larger, so 5 gives 13; from 1610612741 up, the error is reported and 0 returned.
uint32_t Math::larger_prime(uint32_t p_val) {
	int idx = 0;
	while (true) {
		ERR_FAIL_COND_V(primes[idx]==0, 0);
		if (primes[idx] > p_val)
			return primes[idx];
		idx++;
	}
}

uint32_t Math::rand_from_seed(uint32_t *p_seed) {
	return xorshift_step(*p_seed);
}

void Math::seed(uint32_t p_seed) {
	default_seed.store(p_seed, std::memory_order_relaxed);
}

uint32_t Math::rand() {
	uint32_t old_state = default_seed.load(std::memory_order_relaxed);
	uint32_t new_state;
	uint32_t result;
	// If another thread changed the seed meanwhile, the failed exchange reloads old_state and the
	// step is redone, so no two calls consume the same update.
	do {
		new_state = old_state;
		result = xorshift_step(new_state);
	} while (!default_seed.compare_exchange_weak(old_state, new_state, std::memory_order_relaxed));
	return result;
}

double Math::randf() {
	return rand() * RANDOM_SCALE;
}

double Math::random(double p_from, double p_to) {
	return p_from + (p_to - p_from) * RANDOM_SCALE * rand();
}

void Math::randomize() {
	OS::Time time = OS::get_singleton()->get_time(false);
	uint32_t ticks = (uint32_t)OS::get_singleton()->get_ticks_usec();
	// Adding 1 keeps a zero hour, minute or second from wiping out the whole product.
	uint32_t mix = (uint32_t)(time.hour + 1) * (uint32_t)(time.minute + 1) * (uint32_t)(time.second + 1) * ticks;

	uint32_t old_state = default_seed.load(std::memory_order_relaxed);
	uint32_t new_state;
	do {
		uint32_t probe = old_state; // the step's own next state is not kept
		new_state = mix * xorshift_step(probe);
	} while (!default_seed.compare_exchange_weak(old_state, new_state, std::memory_order_relaxed));
}
