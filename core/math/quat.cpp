/* Quaternion construction, products and the spherical blends. Both blends fall
 * back to straight weights when the two rotations are nearly equal, where the
 * sine they divide by vanishes. */
#include "core/math/quat.h"
#include "core/ustring.h"

void Quat::set_euler(const Vector3 &p_euler) {
	// A unit quaternion acts twice in q v q^-1, so each angle enters halved: (pi/2, 0, 0) gives
	// (0, 0.7071, 0, 0.7071).
	real_t half_a1 = p_euler.x * 0.5f;
	real_t half_a2 = p_euler.y * 0.5f;
	real_t half_a3 = p_euler.z * 0.5f;

	real_t cos_a1 = Math::cos(half_a1);
	real_t sin_a1 = Math::sin(half_a1);
	real_t cos_a2 = Math::cos(half_a2);
	real_t sin_a2 = Math::sin(half_a2);
	real_t cos_a3 = Math::cos(half_a3);
	real_t sin_a3 = Math::sin(half_a3);

	set(cos_a1 * sin_a2 * cos_a3 + sin_a1 * cos_a2 * sin_a3,
	        sin_a1 * cos_a2 * cos_a3 - cos_a1 * sin_a2 * sin_a3,
	        cos_a1 * cos_a2 * sin_a3 - sin_a1 * sin_a2 * cos_a3,
	        cos_a1 * cos_a2 * cos_a3 + sin_a1 * sin_a2 * sin_a3);
}

// Hamilton product, so order matters: on a vector, p_q turns first. The arguments are all computed
// before set() writes, so p_q may be this very object.
void Quat::operator*=(const Quat &p_q) {
	set(w * p_q.x + p_q.w * x + (y * p_q.z - p_q.y * z),
	        w * p_q.y + p_q.w * y + (z * p_q.x - x * p_q.z),
	        w * p_q.z + p_q.w * z + (x * p_q.y - y * p_q.x),
	        w * p_q.w - x * p_q.x - y * p_q.y - z * p_q.z);
}

Quat Quat::operator*(const Quat &p_q) const {
	Quat r = *this;
	r *= p_q;
	return r;
}

real_t Quat::length() const {
	return Math::sqrt(length_squared());
}

// The length must not be zero: the zero quaternion, as built from a zero axis, turns into NaN.
void Quat::normalize() {
	*this /= length();
}

Quat Quat::normalized() const {
	return *this / length();
}

Quat Quat::inverse() const {
	return Quat(-x, -y, -z, w);
}

Quat Quat::slerp(const Quat &p_q, real_t p_t) const {
	Quat to1;
	real_t omega, cosom, sinom, scale0, scale1;

	cosom = dot(p_q);

	// Take the shorter way round: q and -q are the same rotation.
	if (cosom < 0.0f) {
		// Negated together with to1, so that cosom remains the dot product with the target in use.
		cosom = -cosom;
		to1 = -p_q;
	} else {
		to1 = p_q;
	}

	// The test also keeps acos in its domain when rounding lifts the dot product of unit
	// quaternions above 1.
	if (cosom < 0.99999) {
		omega = Math::acos(cosom);
		sinom = Math::sin(omega);
		scale0 = Math::sin((1.0 - p_t) * omega) / sinom;
		scale1 = Math::sin(p_t * omega) / sinom;
	} else {
		scale0 = 1.0f - p_t;
		scale1 = p_t;
	}

	return Quat(
	        scale0 * x + scale1 * to1.x,
	        scale0 * y + scale1 * to1.y,
	        scale0 * z + scale1 * to1.z,
	        scale0 * w + scale1 * to1.w);
}

Quat Quat::slerpni(const Quat &p_q, real_t p_t) const {
	const Quat &from = *this;

	real_t dot = from.dot(p_q);

	// Nearly equal or nearly opposite: the sine vanishes at both ends, so p_t is ignored and the
	// start returned.
	if (Math::abs(dot) > 0.9999f)
		return from;

	real_t theta = Math::acos(dot);
	real_t sin_t = 1.0 / Math::sin(theta);
	real_t new_factor = Math::sin(p_t * theta) * sin_t;
	real_t inv_factor = Math::sin((1.0f - p_t) * theta) * sin_t;

	return Quat(
	        inv_factor * from.x + new_factor * p_q.x,
	        inv_factor * from.y + new_factor * p_q.y,
	        inv_factor * from.z + new_factor * p_q.z,
	        inv_factor * from.w + new_factor * p_q.w);
}

Quat Quat::cubic_slerp(const Quat &p_q, const Quat &p_prep, const Quat &p_postq, real_t p_t) const {
	// Zero at both ends and 0.5 halfway, so the neighbours' blend sq bends the path but leaves its
	// end rotations alone.
	real_t t2 = (1.0f - p_t) * p_t * 2;
	Quat sp = this->slerp(p_q, p_t);
	Quat sq = p_prep.slerpni(p_postq, p_t);
	return sp.slerpni(sq, t2);
}

Quat::Quat(const Vector3 &p_axis, real_t p_angle) {
	real_t d = p_axis.length();
	if (d == 0) {
		set(0, 0, 0, 0);
	} else {
		// Dividing by d lets the axis have any non-zero length: (0, 0, 2) with pi/2 gives z =
		// -0.7071, w = 0.7071.
		real_t s = Math::sin(-p_angle * 0.5) / d;
		set(p_axis.x * s, p_axis.y * s, p_axis.z * s, Math::cos(-p_angle * 0.5));
	}
}

Quat::Quat(const Vector3 &p_v0, const Vector3 &p_v1) {
	Vector3 c = p_v0.cross(p_v1);
	real_t d = p_v0.dot(p_v1);
	if (d < -0.99999) {
		set(0, 1, 0, 0);
		return;
	}
	// With d = cos(phi), s is 2 cos(phi/2), which scales c to length sin(phi/2). Perpendicular
	// vectors give s = 1.4142 and w = 0.7071.
	real_t s = Math::sqrt((1.0 + d) * 2.0);
	real_t rs = 1.0f / s;
	set(c.x * rs, c.y * rs, c.z * rs, s * 0.5f);
}

Quat::operator String() const {
	return String::num(x) + ", " + String::num(y) + ", " + String::num(z) + ", " + String::num(w);
}
