/* Matrix3: a 3x3 single-precision basis stored as three rows, applied to column
 * vectors; its basis axes are the columns. Euler angles mean Rx(x) * Ry(y) *
 * Rz(z) of right-handed rotations; an axis-angle rotation by a positive angle
 * turns clockwise seen from the axis tip (the right-handed turn by -phi). The
 * default value is the identity. */
#ifndef MATRIX3_H
#define MATRIX3_H

#include "core/math/quat.h"

class String;

struct Matrix3 {
	Vector3 elements[3];

	_FORCE_INLINE_ const Vector3 &operator[](int p_row) const { return elements[p_row]; }
	_FORCE_INLINE_ Vector3 &operator[](int p_row) { return elements[p_row]; }

	/* By cofactors; a singular matrix is reported and left unchanged. */
	void invert();
	void transpose();

	Matrix3 inverse() const;
	Matrix3 transposed() const;

	_FORCE_INLINE_ real_t determinant() const;

	/* Rows become p, q, z, with p and q completing z to an orthonormal set. */
	void from_z(const Vector3 &p_z);

	/* Column p_axis: the basis axis. */
	_FORCE_INLINE_ Vector3 get_axis(int p_axis) const {
		return Vector3(elements[0][p_axis], elements[1][p_axis], elements[2][p_axis]);
	}
	_FORCE_INLINE_ void set_axis(int p_axis, const Vector3 &p_value) {
		elements[0][p_axis] = p_value.x;
		elements[1][p_axis] = p_value.y;
		elements[2][p_axis] = p_value.z;
	}

	/* this = this * Matrix3(axis, phi): the turn happens in the basis's own frame. */
	void rotate(const Vector3 &p_axis, real_t p_phi);
	Matrix3 rotated(const Vector3 &p_axis, real_t p_phi) const;

	/* Column j multiplied by component j. */
	void scale(const Vector3 &p_scale);
	Matrix3 scaled(const Vector3 &p_scale) const;
	Vector3 get_scale() const;

	Vector3 get_euler() const;
	void set_euler(const Vector3 &p_euler);

	// Products with the columns: the transposed application.
	_FORCE_INLINE_ real_t tdotx(const Vector3 &v) const { return elements[0][0] * v[0] + elements[1][0] * v[1] + elements[2][0] * v[2]; }
	_FORCE_INLINE_ real_t tdoty(const Vector3 &v) const { return elements[0][1] * v[0] + elements[1][1] * v[1] + elements[2][1] * v[2]; }
	_FORCE_INLINE_ real_t tdotz(const Vector3 &v) const { return elements[0][2] * v[0] + elements[1][2] * v[1] + elements[2][2] * v[2]; }

	bool operator==(const Matrix3 &p_matrix) const;
	bool operator!=(const Matrix3 &p_matrix) const;

	_FORCE_INLINE_ Vector3 xform(const Vector3 &p_vector) const;
	_FORCE_INLINE_ Vector3 xform_inv(const Vector3 &p_vector) const;
	_FORCE_INLINE_ void operator*=(const Matrix3 &p_matrix);
	_FORCE_INLINE_ Matrix3 operator*(const Matrix3 &p_matrix) const;

	/* The index into the table of the 24 axis-aligned rotations, after snapping
	 * each element to -1, 0 or 1; 0 when none matches. */
	int get_orthogonal_index() const;
	void set_orthogonal_index(int p_index);

	operator String() const;

	void get_axis_and_angle(Vector3 &r_axis, real_t &r_angle) const;

	void set(real_t xx, real_t xy, real_t xz, real_t yx, real_t yy, real_t yz, real_t zx, real_t zy, real_t zz) {
		elements[0][0] = xx;
		elements[0][1] = xy;
		elements[0][2] = xz;
		elements[1][0] = yx;
		elements[1][1] = yy;
		elements[1][2] = yz;
		elements[2][0] = zx;
		elements[2][1] = zy;
		elements[2][2] = zz;
	}

	/* Gram-Schmidt on the columns, x first. */
	_FORCE_INLINE_ void orthonormalize();
	_FORCE_INLINE_ Matrix3 orthonormalized() const;

	/* The rotation of an orthonormalized copy. */
	operator Quat() const;

	Matrix3(const Quat &p_quat);
	explicit Matrix3(const Vector3 &p_euler);
	/* p_axis must be of unit length. */
	Matrix3(const Vector3 &p_axis, real_t p_phi);

	Matrix3(real_t xx, real_t xy, real_t xz, real_t yx, real_t yy, real_t yz, real_t zx, real_t zy, real_t zz) {
		set(xx, xy, xz, yx, yy, yz, zx, zy, zz);
	}

	_FORCE_INLINE_ Matrix3() {
		elements[0][0] = 1;
		elements[1][1] = 1;
		elements[2][2] = 1;
	}
};

_FORCE_INLINE_ void Matrix3::operator*=(const Matrix3 &p_matrix) {
	set(
	        p_matrix.tdotx(elements[0]), p_matrix.tdoty(elements[0]), p_matrix.tdotz(elements[0]),
	        p_matrix.tdotx(elements[1]), p_matrix.tdoty(elements[1]), p_matrix.tdotz(elements[1]),
	        p_matrix.tdotx(elements[2]), p_matrix.tdoty(elements[2]), p_matrix.tdotz(elements[2]));
}

_FORCE_INLINE_ Matrix3 Matrix3::operator*(const Matrix3 &p_matrix) const {
	return Matrix3(
	        p_matrix.tdotx(elements[0]), p_matrix.tdoty(elements[0]), p_matrix.tdotz(elements[0]),
	        p_matrix.tdotx(elements[1]), p_matrix.tdoty(elements[1]), p_matrix.tdotz(elements[1]),
	        p_matrix.tdotx(elements[2]), p_matrix.tdoty(elements[2]), p_matrix.tdotz(elements[2]));
}

Vector3 Matrix3::xform(const Vector3 &p_vector) const {
	return Vector3(
	        elements[0].dot(p_vector),
	        elements[1].dot(p_vector),
	        elements[2].dot(p_vector));
}

Vector3 Matrix3::xform_inv(const Vector3 &p_vector) const {
	return Vector3(
	        (elements[0][0] * p_vector.x) + (elements[1][0] * p_vector.y) + (elements[2][0] * p_vector.z),
	        (elements[0][1] * p_vector.x) + (elements[1][1] * p_vector.y) + (elements[2][1] * p_vector.z),
	        (elements[0][2] * p_vector.x) + (elements[1][2] * p_vector.y) + (elements[2][2] * p_vector.z));
}

void Matrix3::orthonormalize() {
	Vector3 x = get_axis(0);
	Vector3 y = get_axis(1);
	Vector3 z = get_axis(2);

	x.normalize();
	y = (y - x * (x.dot(y)));
	y.normalize();
	z = (z - x * (x.dot(z)) - y * (y.dot(z)));
	z.normalize();

	set_axis(0, x);
	set_axis(1, y);
	set_axis(2, z);
}

Matrix3 Matrix3::orthonormalized() const {
	Matrix3 c = *this;
	c.orthonormalize();
	return c;
}

real_t Matrix3::determinant() const {
	return elements[0][0] * (elements[1][1] * elements[2][2] - elements[2][1] * elements[1][2]) -
	        elements[1][0] * (elements[0][1] * elements[2][2] - elements[2][1] * elements[0][2]) +
	        elements[2][0] * (elements[0][1] * elements[1][2] - elements[1][1] * elements[0][2]);
}

#endif // MATRIX3_H
