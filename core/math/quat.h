/* Quat: a single-precision quaternion, vector part first. Quat(axis, phi) turns
 * clockwise seen from the axis tip for a positive phi, like Matrix3(axis, phi);
 * a zero axis gives the zero quaternion, not the identity. The default value is
 * the identity (0, 0, 0, 1). */
#ifndef QUAT_H
#define QUAT_H

#include "core/math/vector3.h"

class String;

struct Quat {
	real_t x, y, z, w;

	_FORCE_INLINE_ real_t length_squared() const;
	real_t length() const;
	void normalize();
	Quat normalized() const;
	/* The conjugate: the inverse of a unit quaternion. */
	Quat inverse() const;
	_FORCE_INLINE_ real_t dot(const Quat &p_q) const;

	/* The rotation Ry(e.x) * Rx(e.y) * Rz(e.z): e.x turns about y, e.y about x. */
	void set_euler(const Vector3 &p_euler);

	Quat slerp(const Quat &p_q, real_t p_t) const;
	Quat slerpni(const Quat &p_q, real_t p_t) const;
	Quat cubic_slerp(const Quat &p_q, const Quat &p_prep, const Quat &p_postq, real_t p_t) const;

	void operator*=(const Quat &p_q);
	Quat operator*(const Quat &p_q) const;

	/* q v q^-1, for a unit quaternion. */
	_FORCE_INLINE_ Vector3 xform(const Vector3 &p_v) const {
		Quat q = *this * Quat(p_v.x, p_v.y, p_v.z, 0);
		q *= this->inverse();
		return Vector3(q.x, q.y, q.z);
	}

	_FORCE_INLINE_ void operator+=(const Quat &p_q);
	_FORCE_INLINE_ void operator-=(const Quat &p_q);
	_FORCE_INLINE_ void operator*=(real_t p_s);
	_FORCE_INLINE_ void operator/=(real_t p_s);
	_FORCE_INLINE_ Quat operator+(const Quat &p_q2) const;
	_FORCE_INLINE_ Quat operator-(const Quat &p_q2) const;
	_FORCE_INLINE_ Quat operator-() const;
	_FORCE_INLINE_ Quat operator*(real_t p_s) const;
	_FORCE_INLINE_ Quat operator/(real_t p_s) const;

	_FORCE_INLINE_ bool operator==(const Quat &p_quat) const;
	_FORCE_INLINE_ bool operator!=(const Quat &p_quat) const;

	operator String() const;

	inline void set(real_t p_x, real_t p_y, real_t p_z, real_t p_w) {
		x = p_x;
		y = p_y;
		z = p_z;
		w = p_w;
	}
	inline Quat(real_t p_x, real_t p_y, real_t p_z, real_t p_w) {
		x = p_x;
		y = p_y;
		z = p_z;
		w = p_w;
	}
	Quat(const Vector3 &p_axis, real_t p_angle);
	/* The shortest-arc rotation taking unit vector p_v0 onto unit vector
	 * p_v1; for vectors (nearly) opposite, the half turn (0, 1, 0, 0). */
	Quat(const Vector3 &p_v0, const Vector3 &p_v1);

	inline Quat() {
		x = y = z = 0;
		w = 1;
	}
};

real_t Quat::dot(const Quat &p_q) const {
	return x * p_q.x + y * p_q.y + z * p_q.z + w * p_q.w;
}

real_t Quat::length_squared() const {
	return dot(*this);
}

void Quat::operator+=(const Quat &p_q) {
	x += p_q.x;
	y += p_q.y;
	z += p_q.z;
	w += p_q.w;
}

void Quat::operator-=(const Quat &p_q) {
	x -= p_q.x;
	y -= p_q.y;
	z -= p_q.z;
	w -= p_q.w;
}

void Quat::operator*=(real_t p_s) {
	x *= p_s;
	y *= p_s;
	z *= p_s;
	w *= p_s;
}

void Quat::operator/=(real_t p_s) {
	*this *= 1.0f / p_s;
}

Quat Quat::operator+(const Quat &q2) const {
	const Quat &q1 = *this;
	return Quat(q1.x + q2.x, q1.y + q2.y, q1.z + q2.z, q1.w + q2.w);
}

Quat Quat::operator-(const Quat &q2) const {
	const Quat &q1 = *this;
	return Quat(q1.x - q2.x, q1.y - q2.y, q1.z - q2.z, q1.w - q2.w);
}

Quat Quat::operator-() const {
	return Quat(-x, -y, -z, -w);
}

Quat Quat::operator*(real_t p_s) const {
	return Quat(x * p_s, y * p_s, z * p_s, w * p_s);
}

Quat Quat::operator/(real_t p_s) const {
	return *this * (1.0f / p_s);
}

bool Quat::operator==(const Quat &p_quat) const {
	return x == p_quat.x && y == p_quat.y && z == p_quat.z && w == p_quat.w;
}

bool Quat::operator!=(const Quat &p_quat) const {
	return x != p_quat.x || y != p_quat.y || z != p_quat.z || w != p_quat.w;
}

#endif // QUAT_H
