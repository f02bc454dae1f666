/* Vector3: three single-precision floats, also reachable by axis index. Points,
 * directions, sizes and Euler angles all use it. Normalizing a vector of length
 * exactly 0 gives the zero vector; comparisons are exact. */
#ifndef VECTOR3_H
#define VECTOR3_H

#include "core/math/math_funcs.h"

// Does vector arithmetic on x, y and z, mostly in inline bodies placed after the struct. Compound
// assignments change the vector and return it, while the binary operators build a new one. Larger
// operations rest on smaller ones: distances on subtraction and length, angle_to on cross and dot,
// normalized on a copy and normalize. A bare declaration of String is enough for the conversion
// operator.
class String;

struct Vector3 {
	enum Axis : int {
		AXIS_X,
		AXIS_Y,
		AXIS_Z,
	};

	// Both views share the same bytes, so coord[1] is y. A member put between x, y and z would
	// break access by index.
	union {
		struct {
			real_t x;
			real_t y;
			real_t z;
		};
		real_t coord[3];
	};

	/* Unchecked: the hot-path access. */
	_FORCE_INLINE_ const real_t &operator[](int p_axis) const { return coord[p_axis]; }
	_FORCE_INLINE_ real_t &operator[](int p_axis) { return coord[p_axis]; }

	/* Checked: an index outside 0 to 2 is reported. */
	void set_axis(int p_axis, real_t p_value);
	real_t get_axis(int p_axis) const;

	/* Ties go to the later axis. */
	_FORCE_INLINE_ int min_axis() const { return x < y ? (x < z ? 0 : 2) : (y < z ? 1 : 2); }
	/* Ties go to the earlier axis. */
	_FORCE_INLINE_ int max_axis() const { return x < y ? (y < z ? 2 : 1) : (x < z ? 2 : 0); }

	_FORCE_INLINE_ real_t length() const;
	_FORCE_INLINE_ real_t length_squared() const;

	_FORCE_INLINE_ void normalize();
	_FORCE_INLINE_ Vector3 normalized() const;
	_FORCE_INLINE_ Vector3 inverse() const;

	_FORCE_INLINE_ void zero();

	void snap(real_t p_val);
	Vector3 snapped(real_t p_val) const;

	/* About a unit axis; a positive angle turns clockwise seen from the axis tip. */
	void rotate(const Vector3 &p_axis, real_t p_phi);
	Vector3 rotated(const Vector3 &p_axis, real_t p_phi) const;

	_FORCE_INLINE_ Vector3 linear_interpolate(const Vector3 &p_b, real_t p_t) const;
	Vector3 cubic_interpolate(const Vector3 &p_b, const Vector3 &p_pre_a, const Vector3 &p_post_b, real_t p_t) const;
	// Evens out the spacing first. With points at x = -10, 0, 2 and 3, the first moves to 0 - 10 *
	// (2 / 10) = -2 and the last to 2 + 1 * (2 / 1) = 4. An outer point equal to its neighbour
	// stays put, which avoids dividing by 0.
	Vector3 cubic_interpolaten(const Vector3 &p_b, const Vector3 &p_pre_a, const Vector3 &p_post_b, real_t p_t) const;

	_FORCE_INLINE_ Vector3 cross(const Vector3 &p_b) const;
	_FORCE_INLINE_ real_t dot(const Vector3 &p_b) const;

	_FORCE_INLINE_ Vector3 abs() const;
	_FORCE_INLINE_ Vector3 floor() const;
	_FORCE_INLINE_ Vector3 ceil() const;

	_FORCE_INLINE_ real_t distance_to(const Vector3 &p_b) const;
	_FORCE_INLINE_ real_t distance_squared_to(const Vector3 &p_b) const;
	_FORCE_INLINE_ real_t angle_to(const Vector3 &p_b) const;

	_FORCE_INLINE_ Vector3 slide(const Vector3 &p_vec) const;
	_FORCE_INLINE_ Vector3 reflect(const Vector3 &p_vec) const;

	_FORCE_INLINE_ Vector3 &operator+=(const Vector3 &p_v);
	_FORCE_INLINE_ Vector3 operator+(const Vector3 &p_v) const;
	_FORCE_INLINE_ Vector3 &operator-=(const Vector3 &p_v);
	_FORCE_INLINE_ Vector3 operator-(const Vector3 &p_v) const;
	_FORCE_INLINE_ Vector3 &operator*=(const Vector3 &p_v);
	_FORCE_INLINE_ Vector3 operator*(const Vector3 &p_v) const;
	_FORCE_INLINE_ Vector3 &operator/=(const Vector3 &p_v);
	_FORCE_INLINE_ Vector3 operator/(const Vector3 &p_v) const;

	_FORCE_INLINE_ Vector3 &operator*=(real_t p_scalar);
	_FORCE_INLINE_ Vector3 operator*(real_t p_scalar) const;
	_FORCE_INLINE_ Vector3 &operator/=(real_t p_scalar);
	_FORCE_INLINE_ Vector3 operator/(real_t p_scalar) const;

	_FORCE_INLINE_ Vector3 operator-() const;

	_FORCE_INLINE_ bool operator==(const Vector3 &p_v) const;
	_FORCE_INLINE_ bool operator!=(const Vector3 &p_v) const;
	/* By x, then y, then z: the order of ordered sets of points. */
	_FORCE_INLINE_ bool operator<(const Vector3 &p_v) const;
	_FORCE_INLINE_ bool operator<=(const Vector3 &p_v) const;

	operator String() const;

	_FORCE_INLINE_ Vector3() { x = y = z = 0; }
	_FORCE_INLINE_ Vector3(real_t p_x, real_t p_y, real_t p_z) {
		x = p_x;
		y = p_y;
		z = p_z;
	}
};

// The order of the operands matters: (1, 0, 0) with (0, 1, 0) gives (0, 0, 1), and swapped (0, 0,
// -1).
Vector3 Vector3::cross(const Vector3 &p_b) const {
	return Vector3((y * p_b.z) - (z * p_b.y), (z * p_b.x) - (x * p_b.z), (x * p_b.y) - (y * p_b.x));
}

real_t Vector3::dot(const Vector3 &p_b) const {
	return x * p_b.x + y * p_b.y + z * p_b.z;
}

Vector3 Vector3::abs() const {
	return Vector3(Math::abs(x), Math::abs(y), Math::abs(z));
}

Vector3 Vector3::floor() const {
	return Vector3(Math::floor(x), Math::floor(y), Math::floor(z));
}

Vector3 Vector3::ceil() const {
	return Vector3(Math::ceil(x), Math::ceil(y), Math::ceil(z));
}

// p_t is not clamped: from x = 2 to x = 10, 0.25 gives 4 and 1.5 runs on to 14.
Vector3 Vector3::linear_interpolate(const Vector3 &p_b, real_t p_t) const {
	return Vector3(x + (p_t * (p_b.x - x)), y + (p_t * (p_b.y - y)), z + (p_t * (p_b.z - z)));
}

real_t Vector3::distance_to(const Vector3 &p_b) const {
	return (p_b - *this).length();
}

real_t Vector3::distance_squared_to(const Vector3 &p_b) const {
	return (p_b - *this).length_squared();
}

// Both arguments of atan2 carry the same factor, the product of the two lengths, so neither vector
// needs normalizing: (1, 0, 0) and (0, 2, 0) give atan2(2, 0), a quarter turn. The angle has no
// sign.
real_t Vector3::angle_to(const Vector3 &p_b) const {
	return Math::atan2(cross(p_b).length(), dot(p_b));
}

// This vector is the plane's normal and must have length 1; p_vec is what slides. For normal (0,
// 1, 0) and p_vec (3, -2, 0) the dot product is -2, and taking away (0, -2, 0) leaves (3, 0, 0).
Vector3 Vector3::slide(const Vector3 &p_vec) const {
	return p_vec - *this * this->dot(p_vec);
}

// Takes away twice the part along the unit normal, so (3, -2, 0) against (0, 1, 0) becomes (3, 2,
// 0).
Vector3 Vector3::reflect(const Vector3 &p_vec) const {
	return p_vec - *this * this->dot(p_vec) * 2.0f;
}

Vector3 &Vector3::operator+=(const Vector3 &p_v) {
	x += p_v.x;
	y += p_v.y;
	z += p_v.z;
	return *this;
}

Vector3 Vector3::operator+(const Vector3 &p_v) const {
	return Vector3(x + p_v.x, y + p_v.y, z + p_v.z);
}

Vector3 &Vector3::operator-=(const Vector3 &p_v) {
	x -= p_v.x;
	y -= p_v.y;
	z -= p_v.z;
	return *this;
}

Vector3 Vector3::operator-(const Vector3 &p_v) const {
	return Vector3(x - p_v.x, y - p_v.y, z - p_v.z);
}

Vector3 &Vector3::operator*=(const Vector3 &p_v) {
	x *= p_v.x;
	y *= p_v.y;
	z *= p_v.z;
	return *this;
}

Vector3 Vector3::operator*(const Vector3 &p_v) const {
	return Vector3(x * p_v.x, y * p_v.y, z * p_v.z);
}

Vector3 &Vector3::operator/=(const Vector3 &p_v) {
	x /= p_v.x;
	y /= p_v.y;
	z /= p_v.z;
	return *this;
}

Vector3 Vector3::operator/(const Vector3 &p_v) const {
	return Vector3(x / p_v.x, y / p_v.y, z / p_v.z);
}

Vector3 &Vector3::operator*=(real_t p_scalar) {
	x *= p_scalar;
	y *= p_scalar;
	z *= p_scalar;
	return *this;
}

_FORCE_INLINE_ Vector3 operator*(real_t p_scalar, const Vector3 &p_vec) {
	return p_vec * p_scalar;
}

Vector3 Vector3::operator*(real_t p_scalar) const {
	return Vector3(x * p_scalar, y * p_scalar, z * p_scalar);
}

// p_scalar is a copy, so v /= v.x divides by the old x throughout: (2, 4, 6) becomes (1, 2, 3).
Vector3 &Vector3::operator/=(real_t p_scalar) {
	x /= p_scalar;
	y /= p_scalar;
	z /= p_scalar;
	return *this;
}

Vector3 Vector3::operator/(real_t p_scalar) const {
	return Vector3(x / p_scalar, y / p_scalar, z / p_scalar);
}

Vector3 Vector3::operator-() const {
	return Vector3(-x, -y, -z);
}

bool Vector3::operator==(const Vector3 &p_v) const {
	return (x == p_v.x && y == p_v.y && z == p_v.z);
}

bool Vector3::operator!=(const Vector3 &p_v) const {
	return (x != p_v.x || y != p_v.y || z != p_v.z);
}

// (1, 2, 9) comes before (1, 3, 0): x ties and y decides, so z is not looked at. A NaN component
// breaks the ordering that sorted containers rely on.
bool Vector3::operator<(const Vector3 &p_v) const {
	if (x == p_v.x) {
		if (y == p_v.y)
			return z < p_v.z;
		return y < p_v.y;
	}
	return x < p_v.x;
}

bool Vector3::operator<=(const Vector3 &p_v) const {
	if (x == p_v.x) {
		if (y == p_v.y)
			return z <= p_v.z;
		return y < p_v.y;
	}
	return x < p_v.x;
}

real_t Vector3::length() const {
	real_t x2 = x * x;
	real_t y2 = y * y;
	real_t z2 = z * z;
	return Math::sqrt(x2 + y2 + z2);
}

real_t Vector3::length_squared() const {
	real_t x2 = x * x;
	real_t y2 = y * y;
	real_t z2 = z * z;
	return x2 + y2 + z2;
}

// Only a length of exactly 0 is set apart, since 0 / 0 would give NaN; there is no tolerance for
// short vectors. The length is taken once, before x changes.
void Vector3::normalize() {
	real_t l = length();
	if (l == 0) {
		x = y = z = 0;
	} else {
		x /= l;
		y /= l;
		z /= l;
	}
}

Vector3 Vector3::normalized() const {
	Vector3 v = *this;
	v.normalize();
	return v;
}

// The reciprocal of each component, not the opposite vector: (2, 4, 0.5) gives (0.5, 0.25, 2). A
// component of 0 gives an infinity.
Vector3 Vector3::inverse() const {
	return Vector3(1.0f / x, 1.0f / y, 1.0f / z);
}

void Vector3::zero() {
	x = y = z = 0;
}

#endif // VECTOR3_H
