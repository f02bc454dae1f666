/* The easing table of Tween: eleven transitions by four eases, each a function
 * of elapsed time t, start b, change c and duration d. Inputs and results are
 * single precision; the intermediate products are formed in double, with the
 * single-precision constants, and each result is rounded once. Nothing clamps
 * t or guards d = 0: outside 0 <= t <= d the formulas extrapolate. */
#include "scene/animation/tween.h"

#include <cmath>

namespace {

typedef double D;

// The single-precision constants the curves are defined with.
const D PI = 3.1415927f;
const D HALF_PI = 1.5707964f;
const D TWO_PI = 6.2831855f;

D pow2(D p_x) {
	return std::pow(2.0, p_x);
}

/* Every transition's out_in: its out over the first half towards the middle,
 * then its in from there, each at half the change. */
template <Tween::interpolater OUT, Tween::interpolater IN>
real_t out_in(real_t t, real_t b, real_t c, real_t d) {
	if (t < d / 2)
		return OUT(t * 2, b, c / 2, d);
	return IN(t * 2 - d, b + c / 2, c / 2, d);
}

namespace linear {
real_t in(real_t t, real_t b, real_t c, real_t d) {
	return real_t((D)c * t / d + b);
}
real_t out(real_t t, real_t b, real_t c, real_t d) {
	return in(t, b, c, d);
}
real_t in_out(real_t t, real_t b, real_t c, real_t d) {
	return in(t, b, c, d);
}
} // namespace linear

namespace sine {
real_t in(real_t t, real_t b, real_t c, real_t d) {
	return real_t(-(D)c * std::cos((D)t / d * HALF_PI) + c + b);
}
real_t out(real_t t, real_t b, real_t c, real_t d) {
	return real_t((D)c * std::sin((D)t / d * HALF_PI) + b);
}
real_t in_out(real_t t, real_t b, real_t c, real_t d) {
	return real_t(-(D)c / 2 * (std::cos(PI * t / d) - 1) + b);
}
} // namespace sine

namespace quint {
real_t in(real_t t, real_t b, real_t c, real_t d) {
	D u = (D)t / d;
	return real_t(c * u * u * u * u * u + b);
}
real_t out(real_t t, real_t b, real_t c, real_t d) {
	D u = (D)t / d - 1;
	return real_t(c * (u * u * u * u * u + 1) + b);
}
real_t in_out(real_t t, real_t b, real_t c, real_t d) {
	D x = (D)t / d * 2;
	if (x < 1)
		return real_t(c / 2.0 * x * x * x * x * x + b);
	x -= 2;
	return real_t(c / 2.0 * (x * x * x * x * x + 2) + b);
}
} // namespace quint

namespace quart {
real_t in(real_t t, real_t b, real_t c, real_t d) {
	D u = (D)t / d;
	return real_t(c * u * u * u * u + b);
}
real_t out(real_t t, real_t b, real_t c, real_t d) {
	D u = (D)t / d - 1;
	return real_t(-(D)c * (u * u * u * u - 1) + b);
}
real_t in_out(real_t t, real_t b, real_t c, real_t d) {
	D x = (D)t / d * 2;
	if (x < 1)
		return real_t(c / 2.0 * x * x * x * x + b);
	x -= 2;
	return real_t(-(D)c / 2 * (x * x * x * x - 2) + b);
}
} // namespace quart

namespace quad {
real_t in(real_t t, real_t b, real_t c, real_t d) {
	D u = (D)t / d;
	return real_t(c * u * u + b);
}
real_t out(real_t t, real_t b, real_t c, real_t d) {
	D u = (D)t / d;
	return real_t(-(D)c * u * (u - 2) + b);
}
real_t in_out(real_t t, real_t b, real_t c, real_t d) {
	D x = (D)t / d * 2;
	if (x < 1)
		return real_t(c / 2.0 * x * x + b);
	return real_t(-(D)c / 2 * ((x - 1) * (x - 3) - 1) + b);
}
} // namespace quad

namespace expo {
// in ends at b + 0.999c and out starts its rise at 1.001c: the curves are
// offset by a thousandth so that 2^-10 lands on the ends, and only the ends
// named below are exact.
real_t in(real_t t, real_t b, real_t c, real_t d) {
	if (t == 0)
		return b;
	return real_t(c * pow2(10 * ((D)t / d - 1)) + b - c * 0.001);
}
real_t out(real_t t, real_t b, real_t c, real_t d) {
	if (t == d)
		return b + c;
	return real_t(c * 1.001 * (1 - pow2(-10 * (D)t / d)) + b);
}
real_t in_out(real_t t, real_t b, real_t c, real_t d) {
	if (t == 0)
		return b;
	if (t == d)
		return b + c;
	D x = (D)t / d * 2;
	if (x < 1)
		return real_t(c / 2.0 * pow2(10 * (x - 1)) + b - c * 0.0005);
	return real_t(c / 2.0 * 1.0005 * (2 - pow2(-10 * (x - 1))) + b);
}
} // namespace expo

namespace elastic {
real_t in(real_t t, real_t b, real_t c, real_t d) {
	if (t == 0)
		return b;
	D u = (D)t / d;
	if (u == 1)
		return b + c;
	D p = d * 0.3f;
	D s = p / 4;
	u -= 1;
	return real_t(-(c * pow2(10 * u) * std::sin((u * d - s) * TWO_PI / p)) + b);
}
real_t out(real_t t, real_t b, real_t c, real_t d) {
	if (t == 0)
		return b;
	D u = (D)t / d;
	if (u == 1)
		return b + c;
	D p = d * 0.3f;
	D s = p / 4;
	return real_t(c * pow2(-10 * u) * std::sin((u * d - s) * TWO_PI / p) + c + b);
}
real_t in_out(real_t t, real_t b, real_t c, real_t d) {
	if (t == 0)
		return b;
	D x = (D)t / d * 2;
	if (x == 2)
		return b + c;
	D p = d * (0.3f * 1.5f); // the single-precision product 0.45000002
	D s = p / 4;
	x -= 1;
	if (x < 0)
		return real_t(-0.5 * (c * pow2(10 * x) * std::sin((x * d - s) * TWO_PI / p)) + b);
	return real_t(c * pow2(-10 * x) * std::sin((x * d - s) * TWO_PI / p) * 0.5 + c + b);
}
} // namespace elastic

namespace cubic {
real_t in(real_t t, real_t b, real_t c, real_t d) {
	D u = (D)t / d;
	return real_t(c * u * u * u + b);
}
real_t out(real_t t, real_t b, real_t c, real_t d) {
	D u = (D)t / d - 1;
	return real_t(c * (u * u * u + 1) + b);
}
real_t in_out(real_t t, real_t b, real_t c, real_t d) {
	D x = (D)t / d * 2;
	if (x < 1)
		return real_t(c / 2.0 * x * x * x + b);
	x -= 2;
	return real_t(c / 2.0 * (x * x * x + 2) + b);
}
} // namespace cubic

namespace circ {
real_t in(real_t t, real_t b, real_t c, real_t d) {
	D u = (D)t / d;
	return real_t(-(D)c * (std::sqrt(1 - u * u) - 1) + b);
}
real_t out(real_t t, real_t b, real_t c, real_t d) {
	D u = (D)t / d - 1;
	return real_t(c * std::sqrt(1 - u * u) + b);
}
real_t in_out(real_t t, real_t b, real_t c, real_t d) {
	D x = (D)t / d * 2;
	if (x < 1)
		return real_t(-(D)c / 2 * (std::sqrt(1 - x * x) - 1) + b);
	x -= 2;
	return real_t(c / 2.0 * (std::sqrt(1 - x * x) + 1) + b);
}
} // namespace circ

namespace bounce {
// Four parabolas of multiplier 7.5625, the breakpoints in units of 1/2.75.
real_t out(real_t t, real_t b, real_t c, real_t d) {
	D u = (D)t / d;
	if (u < (D)(1 / 2.75f))
		return real_t(c * (7.5625 * u * u) + b);
	if (u < (D)(2 / 2.75f)) {
		u -= (D)(1.5f / 2.75f);
		return real_t(c * (7.5625 * u * u + 0.75) + b);
	}
	if (u < (D)(2.5f / 2.75f)) {
		u -= (D)(2.25f / 2.75f);
		return real_t(c * (7.5625 * u * u + 0.9375) + b);
	}
	u -= (D)(2.625f / 2.75f);
	return real_t(c * (7.5625 * u * u + 0.984375) + b);
}
real_t in(real_t t, real_t b, real_t c, real_t d) {
	return c - out(d - t, 0, c, d) + b;
}
real_t in_out(real_t t, real_t b, real_t c, real_t d) {
	if (t < d / 2)
		return in(t * 2, b, c / 2, d);
	return out(t * 2 - d, b + c / 2, c / 2, d);
}
} // namespace bounce

namespace back {
// The overshoot s is 1.70158 (2.70158 = s + 1); in_out overshoots further,
// with s = 1.70158 * 1.525 in single precision.
real_t in(real_t t, real_t b, real_t c, real_t d) {
	D u = (D)t / d;
	return real_t(c * u * u * ((D)2.70158f * u - (D)1.70158f) + b);
}
real_t out(real_t t, real_t b, real_t c, real_t d) {
	D u = (D)t / d - 1;
	return real_t(c * (u * u * ((D)2.70158f * u + (D)1.70158f) + 1) + b);
}
real_t in_out(real_t t, real_t b, real_t c, real_t d) {
	const D s = 1.70158f * 1.525f;
	D x = (D)t / d * 2;
	if (x < 1)
		return real_t(c / 2.0 * (x * x * ((s + 1) * x - s)) + b);
	x -= 2;
	return real_t(c / 2.0 * (x * x * ((s + 1) * x + s) + 2) + b);
}
} // namespace back

} // namespace

#define TWEEN_ROW(m_ns) \
	{ m_ns::in, m_ns::out, m_ns::in_out, out_in<m_ns::out, m_ns::in> }

const Tween::interpolater Tween::interpolaters[Tween::TRANS_COUNT][Tween::EASE_COUNT] = {
	TWEEN_ROW(linear),
	TWEEN_ROW(sine),
	TWEEN_ROW(quint),
	TWEEN_ROW(quart),
	TWEEN_ROW(quad),
	TWEEN_ROW(expo),
	TWEEN_ROW(elastic),
	TWEEN_ROW(cubic),
	TWEEN_ROW(circ),
	TWEEN_ROW(bounce),
	TWEEN_ROW(back),
};

#undef TWEEN_ROW
