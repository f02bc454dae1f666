/* Transform: a Matrix3 basis and an origin, the 3D affine transform. Applying it
 * to a point gives basis xform of the point plus origin; a * b applies b first.
 * The default value is the identity. */
#ifndef TRANSFORM_H
#define TRANSFORM_H

#include "core/math/aabb.h"
#include "core/math/matrix3.h"
#include "core/math/plane.h"

class String;

struct Transform {
	Matrix3 basis;
	Vector3 origin;

	/* Inverse of a transform whose basis is orthonormal. */
	void invert();
	Transform inverse() const;

	/* Inverse of any invertible transform. A singular basis is reported and kept,
	 * while the origin is still replaced by the kept basis applied to -origin. */
	void affine_invert();
	Transform affine_inverse() const;

	Transform rotated(const Vector3 &p_axis, real_t p_phi) const;

	void rotate(const Vector3 &p_axis, real_t p_phi);
	void rotate_basis(const Vector3 &p_axis, real_t p_phi);

	/* The basis's -z axis points from p_eye to p_target, y as near p_up as it can. */
	void set_look_at(const Vector3 &p_eye, const Vector3 &p_target, const Vector3 &p_up);
	Transform looking_at(const Vector3 &p_target, const Vector3 &p_up) const;

	/* Basis columns and origin scaled component-wise. */
	void scale(const Vector3 &p_scale);
	Transform scaled(const Vector3 &p_scale) const;
	void scale_basis(const Vector3 &p_scale);
	/* A move in the transform's own frame. */
	void translate(real_t p_tx, real_t p_ty, real_t p_tz);
	void translate(const Vector3 &p_translation);
	Transform translated(const Vector3 &p_translation) const;

	const Matrix3 &get_basis() const { return basis; }
	void set_basis(const Matrix3 &p_basis) { basis = p_basis; }

	const Vector3 &get_origin() const { return origin; }
	void set_origin(const Vector3 &p_origin) { origin = p_origin; }

	void orthonormalize();
	Transform orthonormalized() const;

	bool operator==(const Transform &p_transform) const;
	bool operator!=(const Transform &p_transform) const;

	_FORCE_INLINE_ Vector3 xform(const Vector3 &p_vector) const;
	_FORCE_INLINE_ Vector3 xform_inv(const Vector3 &p_vector) const;

	_FORCE_INLINE_ Plane xform(const Plane &p_plane) const;
	_FORCE_INLINE_ Plane xform_inv(const Plane &p_plane) const;
	template <bool INVERSE>
	_FORCE_INLINE_ Plane _xform_plane(const Plane &p_plane) const;

	/* The axis-aligned box around the eight transformed corners. */
	_FORCE_INLINE_ AABB xform(const AABB &p_aabb) const;
	_FORCE_INLINE_ AABB xform_inv(const AABB &p_aabb) const;

	_FORCE_INLINE_ void operator*=(const Transform &p_transform);
	_FORCE_INLINE_ Transform operator*(const Transform &p_transform) const;

	Transform interpolate_with(const Transform &p_transform, real_t p_c) const;

	operator String() const;

	void set(real_t xx, real_t xy, real_t xz, real_t yx, real_t yy, real_t yz, real_t zx, real_t zy, real_t zz, real_t tx, real_t ty, real_t tz) {
		basis.set(xx, xy, xz, yx, yy, yz, zx, zy, zz);
		origin.x = tx;
		origin.y = ty;
		origin.z = tz;
	}

	Transform(const Matrix3 &p_basis, const Vector3 &p_origin = Vector3())
	    : basis(p_basis), origin(p_origin) {}
	Transform() {}
};

_FORCE_INLINE_ void Transform::operator*=(const Transform &p_transform) {
	origin = xform(p_transform.origin);
	basis *= p_transform.basis;
}

_FORCE_INLINE_ Transform Transform::operator*(const Transform &p_transform) const {
	return Transform(basis * p_transform.basis, xform(p_transform.origin));
}

_FORCE_INLINE_ Vector3 Transform::xform(const Vector3 &p_vector) const {
	return Vector3(
	        basis[0].dot(p_vector) + origin.x,
	        basis[1].dot(p_vector) + origin.y,
	        basis[2].dot(p_vector) + origin.z);
}

_FORCE_INLINE_ Vector3 Transform::xform_inv(const Vector3 &p_vector) const {
	Vector3 v = p_vector - origin;
	return Vector3(
	        (basis.elements[0][0] * v.x) + (basis.elements[1][0] * v.y) + (basis.elements[2][0] * v.z),
	        (basis.elements[0][1] * v.x) + (basis.elements[1][1] * v.y) + (basis.elements[2][1] * v.z),
	        (basis.elements[0][2] * v.x) + (basis.elements[1][2] * v.y) + (basis.elements[2][2] * v.z));
}

/* A plane maps as its point and the point one normal away from it do. */
template <bool INVERSE>
_FORCE_INLINE_ Plane Transform::_xform_plane(const Plane &p_plane) const {
	Vector3 point = p_plane.normal * p_plane.d;
	Vector3 point_dir = point + p_plane.normal;
	point = INVERSE ? xform_inv(point) : xform(point);
	point_dir = INVERSE ? xform_inv(point_dir) : xform(point_dir);

	Vector3 normal = point_dir - point;
	normal.normalize();
	real_t d = normal.dot(point);

	return Plane(normal, d);
}

_FORCE_INLINE_ Plane Transform::xform(const Plane &p_plane) const {
	return _xform_plane<false>(p_plane);
}

_FORCE_INLINE_ Plane Transform::xform_inv(const Plane &p_plane) const {
	return _xform_plane<true>(p_plane);
}

_FORCE_INLINE_ AABB Transform::xform(const AABB &p_aabb) const {
	Vector3 x = basis.get_axis(0) * p_aabb.size.x;
	Vector3 y = basis.get_axis(1) * p_aabb.size.y;
	Vector3 z = basis.get_axis(2) * p_aabb.size.z;
	Vector3 pos = xform(p_aabb.pos);

	AABB new_aabb;
	new_aabb.pos = pos;
	new_aabb.expand_to(pos + x);
	new_aabb.expand_to(pos + y);
	new_aabb.expand_to(pos + z);
	new_aabb.expand_to(pos + x + y);
	new_aabb.expand_to(pos + x + z);
	new_aabb.expand_to(pos + y + z);
	new_aabb.expand_to(pos + x + y + z);
	return new_aabb;
}

_FORCE_INLINE_ AABB Transform::xform_inv(const AABB &p_aabb) const {
	Vector3 vertices[8] = {
		Vector3(p_aabb.pos.x + p_aabb.size.x, p_aabb.pos.y + p_aabb.size.y, p_aabb.pos.z + p_aabb.size.z),
		Vector3(p_aabb.pos.x + p_aabb.size.x, p_aabb.pos.y + p_aabb.size.y, p_aabb.pos.z),
		Vector3(p_aabb.pos.x + p_aabb.size.x, p_aabb.pos.y, p_aabb.pos.z + p_aabb.size.z),
		Vector3(p_aabb.pos.x + p_aabb.size.x, p_aabb.pos.y, p_aabb.pos.z),
		Vector3(p_aabb.pos.x, p_aabb.pos.y + p_aabb.size.y, p_aabb.pos.z + p_aabb.size.z),
		Vector3(p_aabb.pos.x, p_aabb.pos.y + p_aabb.size.y, p_aabb.pos.z),
		Vector3(p_aabb.pos.x, p_aabb.pos.y, p_aabb.pos.z + p_aabb.size.z),
		Vector3(p_aabb.pos.x, p_aabb.pos.y, p_aabb.pos.z)
	};

	AABB ret;
	ret.pos = xform_inv(vertices[0]);
	for (int i = 1; i < 8; i++)
		ret.expand_to(xform_inv(vertices[i]));
	return ret;
}

#endif // TRANSFORM_H
