/* The Vector3 operations that report or that lean on Matrix3: checked axis
 * access, snapping, rotation about an axis and the cubic splines. */
#include "core/math/vector3.h"

#include "core/error_macros.h"
#include "core/math/catmull_rom.h"
#include "core/math/matrix3.h"
#include "core/ustring.h"

void Vector3::set_axis(int p_axis, real_t p_value) {
	ERR_FAIL_INDEX(p_axis, 3);
	coord[p_axis] = p_value;
}

real_t Vector3::get_axis(int p_axis) const {
	ERR_FAIL_INDEX_V(p_axis, 3, 0);
	return operator[](p_axis);
}

void Vector3::snap(real_t p_val) {
	x = Math::stepify(x, p_val);
	y = Math::stepify(y, p_val);
	z = Math::stepify(z, p_val);
}

Vector3 Vector3::snapped(real_t p_val) const {
	Vector3 v = *this;
	v.snap(p_val);
	return v;
}

void Vector3::rotate(const Vector3 &p_axis, real_t p_phi) {
	// Through the matrix, so a turned vector and a turned basis agree to the bit.
	*this = Matrix3(p_axis, p_phi).xform(*this);
}

Vector3 Vector3::rotated(const Vector3 &p_axis, real_t p_phi) const {
	Vector3 r = *this;
	r.rotate(p_axis, p_phi);
	return r;
}

Vector3 Vector3::cubic_interpolate(const Vector3 &p_b, const Vector3 &p_pre_a, const Vector3 &p_post_b, real_t p_t) const {
	return catmull_rom(p_pre_a, *this, p_b, p_post_b, p_t);
}

Vector3 Vector3::cubic_interpolaten(const Vector3 &p_b, const Vector3 &p_pre_a, const Vector3 &p_post_b, real_t p_t) const {
	// Bring the outer control points to the middle segment's length, so uneven
	// spacing does not overshoot.
	Vector3 p0 = p_pre_a;
	Vector3 p1 = *this;
	Vector3 p2 = p_b;
	Vector3 p3 = p_post_b;

	real_t ab = p0.distance_to(p1);
	real_t bc = p1.distance_to(p2);
	real_t cd = p2.distance_to(p3);

	if (ab > 0)
		p0 = p1 + (p0 - p1) * (bc / ab);
	if (cd > 0)
		p3 = p2 + (p3 - p2) * (bc / cd);

	return catmull_rom(p0, p1, p2, p3, p_t);
}

Vector3::operator String() const {
	return rtos(x) + ", " + rtos(y) + ", " + rtos(z);
}
