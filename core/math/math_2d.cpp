/* Vector2, Point2i, Rect2 and Matrix32 operations that do more than a line of
 * arithmetic. Square roots and angles go through Math in double precision and
 * are rounded back to float; everything else stays in single precision. */
#include "core/math/math_2d.h"

#include <limits>

#include "core/error_macros.h"
#include "core/math/box_segment.h"
#include "core/math/catmull_rom.h"
#include "core/ustring.h"

// With x as the first argument of atan2, +Y is the zero direction: (0, 1) gives 0 and (1, 0) gives
// pi/2.
real_t Vector2::angle() const {
	return Math::atan2(x, y);
}

real_t Vector2::length() const {
	return Math::sqrt(x * x + y * y);
}

real_t Vector2::length_squared() const {
	return x * x + y * y;
}

void Vector2::normalize() {
	real_t l = x * x + y * y;
	// A zero vector has no direction and stays zero instead of being divided by 0, so callers
	// cannot count on length 1.
	if (l != 0) {
		l = Math::sqrt(l);
		x /= l;
		y /= l;
	}
}

Vector2 Vector2::normalized() const {
	Vector2 v = *this;
	v.normalize();
	return v;
}

real_t Vector2::distance_to(const Vector2 &p_vector2) const {
	return Math::sqrt((x - p_vector2.x) * (x - p_vector2.x) + (y - p_vector2.y) * (y - p_vector2.y));
}

real_t Vector2::distance_squared_to(const Vector2 &p_vector2) const {
	return (x - p_vector2.x) * (x - p_vector2.x) + (y - p_vector2.y) * (y - p_vector2.y);
}

// The signed turn from this direction to that of p_vector2, as rotated() takes it. The arguments
// are its sine and cosine times both lengths, so neither vector needs unit length: from (0, 1) to
// (1, 0) it is atan2(1, 0), pi/2.
real_t Vector2::angle_to(const Vector2 &p_vector2) const {
	return Math::atan2(y * p_vector2.x - x * p_vector2.y, x * p_vector2.x + y * p_vector2.y);
}

// Measures the offset that leads from p_vector2 to this point, not the other way round.
real_t Vector2::angle_to_point(const Vector2 &p_vector2) const {
	return Math::atan2(x - p_vector2.x, y - p_vector2.y);
}

real_t Vector2::dot(const Vector2 &p_other) const {
	return x * p_other.x + y * p_other.y;
}

real_t Vector2::cross(const Vector2 &p_other) const {
	return x * p_other.y - y * p_other.x;
}

// A positive quarter turn scaled by p_other: (0, 1) crossed with 2 gives (2, 0).
Vector2 Vector2::cross(real_t p_other) const {
	return Vector2(p_other * y, -p_other * x);
}

Vector2 Vector2::floor() const {
	return Vector2(Math::floor(x), Math::floor(y));
}

Vector2 Vector2::rotated(real_t p_by) const {
	Vector2 v;
	real_t a = angle() + p_by;
	real_t l = length();
	v.x = Math::sin(a) * l;
	v.y = Math::cos(a) * l;
	return v;
}

// The receiver is the axis and p_vec the vector projected onto it: (2, 0).project((3, 4)) is (2,
// 0) * (6 / 4) = (3, 0). The axis must not be zero, since its squared length is the divisor.
Vector2 Vector2::project(const Vector2 &p_vec) const {
	return *this * (dot(p_vec) / dot(*this));
}

Vector2 Vector2::snapped(const Vector2 &p_by) const {
	return Vector2(Math::stepify(x, p_by.x), Math::stepify(y, p_by.y));
}

Vector2 Vector2::clamped(real_t p_len) const {
	real_t l = length();
	Vector2 v = *this;
	// Vectors already within p_len pass through unchanged; with p_len 2, (3, 4) has length 5 and
	// becomes (1.2, 1.6).
	if (l > 0 && p_len < l) {
		v /= l;
		v *= p_len;
	}
	return v;
}

Vector2 Vector2::cubic_interpolate(const Vector2 &p_b, const Vector2 &p_pre_a, const Vector2 &p_post_b, real_t p_t) const {
	// The receiver is the start of the segment and p_b its end; the call puts the four points in
	// curve order.
	return catmull_rom(p_pre_a, *this, p_b, p_post_b, p_t);
}

/* No softened spline of its own: the plain Catmull-Rom value is the one callers
 * can use. */
Vector2 Vector2::cubic_interpolate_soft(const Vector2 &p_b, const Vector2 &p_pre_a, const Vector2 &p_post_b, real_t p_t) const {
	return cubic_interpolate(p_b, p_pre_a, p_post_b, p_t);
}

// The receiver is the normal and must have unit length; p_vec loses its part along it, so (0,
// 1).slide((3, 4)) is (3, 0).
Vector2 Vector2::slide(const Vector2 &p_vec) const {
	return p_vec - *this * this->dot(p_vec);
}

// Takes away twice the part along the unit receiver, which flips it: (0, 1).reflect((3, 4)) is (3,
// -4).
Vector2 Vector2::reflect(const Vector2 &p_vec) const {
	return p_vec - *this * this->dot(p_vec) * 2.0f;
}

int32_t Point2i::_divide(int32_t p_dividend, int32_t p_divisor) {
	const int32_t lowest = std::numeric_limits<int32_t>::min();
	ERR_FAIL_COND_V(p_divisor==0, 0);
	// This quotient would be 2147483648, one more than int32_t holds, and C++ leaves such a
	// division undefined.
	ERR_FAIL_COND_V(p_divisor==-1 && p_dividend==lowest, 0);
	return p_dividend / p_divisor;
}

bool Rect2::intersects_segment(const Point2 &p_from, const Point2 &p_to, Point2 *r_pos, Point2 *r_normal) const {
	return box_intersects_segment<2>(pos, size, p_from, p_to, r_pos, r_normal);
}

Matrix32::Matrix32(real_t p_rot, const Vector2 &p_pos) {
	real_t cr = Math::cos(p_rot);
	real_t sr = Math::sin(p_rot);
	elements[0][0] = cr;
	elements[0][1] = -sr;
	elements[1][0] = sr;
	elements[1][1] = cr;
	elements[2] = p_pos;
}

void Matrix32::invert() {
	// Swapping the off-diagonal pair transposes the basis, which inverts it only while the axes
	// are orthonormal.
	SWAP(elements[0][1], elements[1][0]);
	// Must follow the swap: the new origin is the old one negated and taken through the inverted
	// basis.
	elements[2] = basis_xform(-elements[2]);
}

Matrix32 Matrix32::inverse() const {
	Matrix32 inv = *this;
	inv.invert();
	return inv;
}

void Matrix32::affine_invert() {
	real_t det = basis_determinant();
	ERR_FAIL_COND(det==0);
	real_t idet = 1.0f / det;

	// Swapped diagonal, negated off-diagonal, all divided by the determinant. Axes (2, 0) and (0,
	// 4) have determinant 8 and become (0.5, 0) and (0, 0.25).
	SWAP(elements[0][0], elements[1][1]);
	elements[0] *= Vector2(idet, -idet);
	elements[1] *= Vector2(-idet, idet);

	elements[2] = basis_xform(-elements[2]);
}

Matrix32 Matrix32::affine_inverse() const {
	Matrix32 inv = *this;
	inv.affine_invert();
	return inv;
}

// The rotation is the right-hand factor, so it applies before the existing transform and the
// origin stays where it is.
void Matrix32::rotate(real_t p_phi) {
	*this = *this * Matrix32(p_phi, Vector2());
}

// Reads the y axis alone, which a pure rotation sets to (sin, cos); a positive uniform scale
// cancels out in atan2.
real_t Matrix32::get_rotation() const {
	return Math::atan2(elements[1].x, elements[1].y);
}

// Overwrites both axes, so any scale or skew is lost; the origin is kept.
void Matrix32::set_rotation(real_t p_rot) {
	real_t cr = Math::cos(p_rot);
	real_t sr = Math::sin(p_rot);
	elements[0][0] = cr;
	elements[0][1] = -sr;
	elements[1][0] = sr;
	elements[1][1] = cr;
}

// Axis lengths are never negative, so a mirrored basis does not show here.
Size2 Matrix32::get_scale() const {
	return Size2(elements[0].length(), elements[1].length());
}

// Scales the result of the transform, origin included: an origin of (10, 5) scaled by (2, 3) moves
// to (20, 15). scale_basis() leaves the origin alone.
void Matrix32::scale(const Size2 &p_scale) {
	elements[0] *= p_scale;
	elements[1] *= p_scale;
	elements[2] *= p_scale;
}

void Matrix32::scale_basis(const Size2 &p_scale) {
	elements[0] *= p_scale;
	elements[1] *= p_scale;
}

void Matrix32::translate(real_t p_tx, real_t p_ty) {
	translate(Vector2(p_tx, p_ty));
}

// The offset is measured along this transform's own axes: with a basis scaled by 2, translating by
// (1, 0) moves the origin by (2, 0).
void Matrix32::translate(const Vector2 &p_translation) {
	elements[2] += basis_xform(p_translation);
}

void Matrix32::orthonormalize() {
	// Gram-Schmidt: the x axis keeps its direction, the y axis loses its part along it.
	Vector2 x = elements[0];
	Vector2 y = elements[1];

	// x needs unit length before the next step, where x.dot(y) stands for the length of y's part
	// along it.
	x.normalize();
	y = (y - x * (x.dot(y)));
	y.normalize();

	elements[0] = x;
	elements[1] = y;
}

Matrix32 Matrix32::orthonormalized() const {
	Matrix32 on = *this;
	on.orthonormalize();
	return on;
}

bool Matrix32::operator==(const Matrix32 &p_transform) const {
	for (int i = 0; i < 3; i++) {
		if (elements[i] != p_transform.elements[i])
			return false;
	}
	return true;
}

bool Matrix32::operator!=(const Matrix32 &p_transform) const {
	return !(*this == p_transform);
}

void Matrix32::operator*=(const Matrix32 &p_transform) {
	// Comes first because xform() needs the old basis, which the assignments below replace.
	elements[2] = xform(p_transform.elements[2]);

	// tdotx() and tdoty() read both axes, so all four results are held back until the last is
	// computed. This also lets a transform be multiplied by itself.
	real_t x0, x1, y0, y1;

	x0 = tdotx(p_transform.elements[0]);
	x1 = tdoty(p_transform.elements[0]);
	y0 = tdotx(p_transform.elements[1]);
	y1 = tdoty(p_transform.elements[1]);

	elements[0][0] = x0;
	elements[0][1] = x1;
	elements[1][0] = y0;
	elements[1][1] = y1;
}

Matrix32 Matrix32::operator*(const Matrix32 &p_transform) const {
	Matrix32 t = *this;
	t *= p_transform;
	return t;
}

Matrix32 Matrix32::scaled(const Size2 &p_scale) const {
	Matrix32 copy = *this;
	copy.scale(p_scale);
	return copy;
}

Matrix32 Matrix32::basis_scaled(const Size2 &p_scale) const {
	Matrix32 copy = *this;
	copy.scale_basis(p_scale);
	return copy;
}

Matrix32 Matrix32::untranslated() const {
	Matrix32 copy = *this;
	copy.elements[2] = Vector2();
	return copy;
}

Matrix32 Matrix32::translated(const Vector2 &p_offset) const {
	Matrix32 copy = *this;
	copy.translate(p_offset);
	return copy;
}

Matrix32 Matrix32::rotated(real_t p_phi) const {
	Matrix32 copy = *this;
	copy.rotate(p_phi);
	return copy;
}

// Zero when the axes are parallel or one is zero, negative when the basis mirrors.
real_t Matrix32::basis_determinant() const {
	return elements[0].x * elements[1].y - elements[0].y * elements[1].x;
}

Matrix32 Matrix32::interpolate_with(const Matrix32 &p_transform, real_t p_c) const {
	Vector2 p1 = get_origin();
	Vector2 p2 = p_transform.get_origin();

	real_t r1 = get_rotation();
	real_t r2 = p_transform.get_rotation();

	Size2 s1 = get_scale();
	Size2 s2 = p_transform.get_scale();

	// Blend the rotations as unit directions, so the shorter way round is taken.
	Vector2 v1(Math::cos(r1), Math::sin(r1));
	Vector2 v2(Math::cos(r2), Math::sin(r2));

	real_t dot = v1.dot(v2);
	// Rounding can push the dot product slightly past 1, where acos has no real result.
	dot = (dot < -1.0f) ? -1.0f : ((dot > 1.0f) ? 1.0f : dot);

	Vector2 v;
	// Nearly equal directions leave v2 - v1 * dot too close to zero to normalize precisely, so
	// they are blended linearly.
	if (dot > 0.9995) {
		v = Vector2::linear_interpolate(v1, v2, p_c).normalized();
	} else {
		real_t angle = p_c * Math::acos(dot);
		// v3 is the unit direction perpendicular to v1 on the side of v2. From 0 to pi/2 with p_c
		// 0.5, the angle is pi/4 and v about (0.707, 0.707).
		Vector2 v3 = (v2 - v1 * dot).normalized();
		v = v1 * Math::cos(angle) + v3 * Math::sin(angle);
	}

	// v holds (cos, sin), so y goes first here, unlike in Vector2::angle().
	Matrix32 res(Math::atan2(v.y, v.x), Vector2::linear_interpolate(p1, p2, p_c));
	res.scale_basis(Vector2::linear_interpolate(s1, s2, p_c));
	return res;
}

Vector2::operator String() const {
	return String::num(x) + ", " + String::num(y);
}

Point2i::operator String() const {
	return itos(x) + ", " + itos(y);
}

Rect2::operator String() const {
	return String(pos) + ", " + String(size);
}

Matrix32::operator String() const {
	return String::num(elements[0][0]) + ", " + String::num(elements[0][1]) + ", " +
	        String::num(elements[1][0]) + ", " + String::num(elements[1][1]) + ", " +
	        String::num(elements[2][0]) + ", " + String::num(elements[2][1]);
}
