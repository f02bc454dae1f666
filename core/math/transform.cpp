/* Transform inversion, composition, the look-at frame and the blend of two
 * transforms (rotations by quaternion slerp, scale and origin linearly). */
#include "core/math/transform.h"
#include "core/ustring.h"

// Keeps most of the pairs as one in-place method that does the work and one const method that
// copies the transform, runs the in-place one on the copy and returns it. The rest build their
// result directly: rotated multiplies by a rotation, and interpolate_with takes both transforms
// apart and rebuilds one. In both inversions the basis must be inverted before the origin, since
// the new origin is the inverted basis applied to -origin. A basis scaling by 2 with origin (4, 0,
// 0) inverts to a scale of 0.5 with origin (-2, 0, 0).
void Transform::affine_invert() {
	basis.invert();
	origin = basis.xform(-origin);
}

Transform Transform::affine_inverse() const {
	Transform ret = *this;
	ret.affine_invert();
	return ret;
}

void Transform::invert() {
	basis.transpose();
	origin = basis.xform(-origin);
}

Transform Transform::inverse() const {
	Transform ret = *this;
	ret.invert();
	return ret;
}

// The rotation is the right-hand factor with a zero origin, so it turns about the transform's own
// axes and origin stays put.
void Transform::rotate(const Vector3 &p_axis, real_t p_phi) {
	*this = *this * Transform(Matrix3(p_axis, p_phi), Vector3());
}

Transform Transform::rotated(const Vector3 &p_axis, real_t p_phi) const {
	return *this * Transform(Matrix3(p_axis, p_phi), Vector3());
}

void Transform::rotate_basis(const Vector3 &p_axis, real_t p_phi) {
	basis.rotate(p_axis, p_phi);
}

Transform Transform::looking_at(const Vector3 &p_target, const Vector3 &p_up) const {
	Transform t = *this;
	t.set_look_at(origin, p_target, p_up);
	return t;
}

void Transform::set_look_at(const Vector3 &p_eye, const Vector3 &p_target, const Vector3 &p_up) {
	Vector3 v_x, v_y, v_z;

	v_z = p_eye - p_target;
	v_z.normalize();

	v_y = p_up;
	// The cross products run in this order so that x is perpendicular to both p_up and z, and y is
	// then rebuilt perpendicular to x and z. p_up therefore need be neither unit length nor square
	// to the view.
	v_x = v_y.cross(v_z);
	v_y = v_z.cross(v_x);

	v_x.normalize();
	v_y.normalize();

	basis.set_axis(0, v_x);
	basis.set_axis(1, v_y);
	basis.set_axis(2, v_z);
	origin = p_eye;
}

Transform Transform::interpolate_with(const Transform &p_transform, real_t p_c) const {
	Vector3 src_scale = basis.get_scale();
	Quat src_rot = basis;
	Vector3 src_loc = origin;

	Vector3 dst_scale = p_transform.basis.get_scale();
	Quat dst_rot = p_transform.basis;
	Vector3 dst_loc = p_transform.origin;

	Transform dst;
	// Assigning the slerped rotation replaces the whole basis, so the blended scale has to be
	// applied after it.
	dst.basis = src_rot.slerp(dst_rot, p_c);
	dst.basis.scale(src_scale.linear_interpolate(dst_scale, p_c));
	dst.origin = src_loc.linear_interpolate(dst_loc, p_c);
	return dst;
}

void Transform::scale(const Vector3 &p_scale) {
	basis.scale(p_scale);
	origin *= p_scale;
}

Transform Transform::scaled(const Vector3 &p_scale) const {
	Transform t = *this;
	t.scale(p_scale);
	return t;
}

// Unlike scale, leaves origin where it is.
void Transform::scale_basis(const Vector3 &p_scale) {
	basis.scale(p_scale);
}

void Transform::translate(real_t p_tx, real_t p_ty, real_t p_tz) {
	translate(Vector3(p_tx, p_ty, p_tz));
}

void Transform::translate(const Vector3 &p_translation) {
	// Row i of the basis dotted with the move gives its i-th component in the parent's frame:
	// under a basis scaling by 2, a move of (1, 0, 0) shifts the origin by 2 along x.
	for (int i = 0; i < 3; i++)
		origin[i] += basis[i].dot(p_translation);
}

Transform Transform::translated(const Vector3 &p_translation) const {
	Transform t = *this;
	t.translate(p_translation);
	return t;
}

void Transform::orthonormalize() {
	basis.orthonormalize();
}

Transform Transform::orthonormalized() const {
	Transform _copy = *this;
	_copy.orthonormalize();
	return _copy;
}

bool Transform::operator==(const Transform &p_transform) const {
	return (basis == p_transform.basis && origin == p_transform.origin);
}

bool Transform::operator!=(const Transform &p_transform) const {
	return (basis != p_transform.basis || origin != p_transform.origin);
}

Transform::operator String() const {
	return String(basis) + " - " + String(origin);
}
