/* Projections, the planes and corners of a view volume read back from the
 * matrix, and its inversion. A plane taken from a row combination X has normal
 * (X0, X1, X2) and d -X3, or both negated where the normal must point out. */
#include "core/math/camera_matrix.h"

#include "core/error_macros.h"
#include "core/ustring.h"

/* Row r of the mathematical matrix: element r of every column. */
static _FORCE_INLINE_ void get_row(const real_t p_matrix[4][4], int p_row, real_t r_row[4]) {
	for (int c = 0; c < 4; c++)
		r_row[c] = p_matrix[c][p_row];
}

/* The plane of row3 + p_sign * row p_row, facing in (normal X, d -X3) or, when
 * p_outward, out of the volume (normal -X, d X3); normalized. */
static Plane plane_from_rows(const real_t p_matrix[4][4], int p_row, real_t p_sign, bool p_outward) {
	real_t row3[4], row[4];
	get_row(p_matrix, 3, row3);
	get_row(p_matrix, p_row, row);
	real_t x[4];
	for (int i = 0; i < 4; i++)
		x[i] = row3[i] + p_sign * row[i];

	Plane plane = p_outward ? Plane(-x[0], -x[1], -x[2], x[3]) : Plane(x[0], x[1], x[2], -x[3]);
	plane.normalize();
	return plane;
}

void CameraMatrix::set_identity() {
	for (int i = 0; i < 4; i++) {
		for (int j = 0; j < 4; j++)
			matrix[i][j] = (i == j) ? 1 : 0;
	}
}

void CameraMatrix::set_zero() {
	for (int i = 0; i < 4; i++) {
		for (int j = 0; j < 4; j++)
			matrix[i][j] = 0;
	}
}

Plane CameraMatrix::xform4(const Plane &p_vec4) const {
	Plane ret;
	ret.normal.x = matrix[0][0] * p_vec4.normal.x + matrix[1][0] * p_vec4.normal.y + matrix[2][0] * p_vec4.normal.z + matrix[3][0] * p_vec4.d;
	ret.normal.y = matrix[0][1] * p_vec4.normal.x + matrix[1][1] * p_vec4.normal.y + matrix[2][1] * p_vec4.normal.z + matrix[3][1] * p_vec4.d;
	ret.normal.z = matrix[0][2] * p_vec4.normal.x + matrix[1][2] * p_vec4.normal.y + matrix[2][2] * p_vec4.normal.z + matrix[3][2] * p_vec4.d;
	ret.d = matrix[0][3] * p_vec4.normal.x + matrix[1][3] * p_vec4.normal.y + matrix[2][3] * p_vec4.normal.z + matrix[3][3] * p_vec4.d;
	return ret;
}

void CameraMatrix::set_perspective(real_t p_fovy_degrees, real_t p_aspect, real_t p_z_near, real_t p_z_far, bool p_flip_fov) {
	if (p_flip_fov) // the given angle is horizontal: find the vertical one
		p_fovy_degrees = Math::rad2deg(Math::atan(Math::tan(Math::deg2rad(p_fovy_degrees) * 0.5) / p_aspect) * 2.0);

	real_t radians = p_fovy_degrees * 0.008726646259971648; // half the angle
	real_t delta_z = p_z_far - p_z_near;
	real_t sine = Math::sin(radians);

	if ((delta_z == 0) || (sine == 0) || (p_aspect == 0))
		return;

	real_t cotangent = Math::cos(radians) / sine;

	set_identity();

	matrix[0][0] = cotangent / p_aspect;
	matrix[1][1] = cotangent;
	matrix[2][2] = -(p_z_far + p_z_near) / delta_z;
	matrix[2][3] = -1;
	matrix[3][2] = -2 * p_z_near * p_z_far / delta_z;
	matrix[3][3] = 0;
}

void CameraMatrix::set_orthogonal(real_t p_left, real_t p_right, real_t p_bottom, real_t p_top, real_t p_znear, real_t p_zfar) {
	set_identity();

	matrix[0][0] = 2.0f / (p_right - p_left);
	matrix[3][0] = (p_right + p_left) / (p_left - p_right);
	matrix[1][1] = 2.0f / (p_top - p_bottom);
	matrix[3][1] = (p_top + p_bottom) / (p_bottom - p_top);
	matrix[2][2] = -2.0f / (p_zfar - p_znear);
	matrix[3][2] = (p_zfar + p_znear) / (p_znear - p_zfar);
	matrix[3][3] = 1.0f;
}

void CameraMatrix::set_orthogonal(real_t p_size, real_t p_aspect, real_t p_znear, real_t p_zfar, bool p_flip_fov) {
	if (!p_flip_fov)
		p_size *= p_aspect;

	set_orthogonal(-p_size / 2, +p_size / 2, -p_size / p_aspect / 2, +p_size / p_aspect / 2, p_znear, p_zfar);
}

void CameraMatrix::set_frustum(real_t p_left, real_t p_right, real_t p_bottom, real_t p_top, real_t p_near, real_t p_far) {
	real_t *te = &matrix[0][0];
	real_t x = 2 * p_near / (p_right - p_left);
	real_t y = 2 * p_near / (p_top - p_bottom);

	real_t a = (p_right + p_left) / (p_right - p_left);
	real_t b = (p_top + p_bottom) / (p_top - p_bottom);
	real_t c = (p_far + p_near) / (p_near - p_far);
	real_t d = -2 * p_far * p_near / (p_far - p_near);

	te[0] = x;
	te[1] = 0;
	te[2] = 0;
	te[3] = 0;
	te[4] = 0;
	te[5] = y;
	te[6] = 0;
	te[7] = 0;
	te[8] = a;
	te[9] = b;
	te[10] = c;
	te[11] = -1;
	te[12] = 0;
	te[13] = 0;
	te[14] = d;
	te[15] = 0;
}

real_t CameraMatrix::get_z_far() const {
	return plane_from_rows(matrix, 2, -1, true).d;
}

real_t CameraMatrix::get_z_near() const {
	return plane_from_rows(matrix, 2, +1, false).d;
}

void CameraMatrix::get_viewport_size(real_t &r_width, real_t &r_height) const {
	Plane near_plane = plane_from_rows(matrix, 2, +1, false);
	Plane right_plane = plane_from_rows(matrix, 0, -1, false);
	Plane top_plane = plane_from_rows(matrix, 1, -1, false);

	Vector3 res;
	near_plane.intersect_3(right_plane, top_plane, &res);

	r_width = res.x;
	r_height = res.y;
}

bool CameraMatrix::get_endpoints(const Transform &p_transform, Vector3 *r_points) const {
	Plane near_plane = plane_from_rows(matrix, 2, +1, false);
	Plane far_plane = plane_from_rows(matrix, 2, -1, true);
	Plane right_plane = plane_from_rows(matrix, 0, -1, false);
	Plane top_plane = plane_from_rows(matrix, 1, -1, false);

	Vector3 near_endpoint;
	Vector3 far_endpoint;

	bool res = near_plane.intersect_3(right_plane, top_plane, &near_endpoint);
	ERR_FAIL_COND_V(!res, false);

	res = far_plane.intersect_3(right_plane, top_plane, &far_endpoint);
	ERR_FAIL_COND_V(!res, false);

	const Vector3 corners[2] = { near_endpoint, far_endpoint };
	for (int i = 0; i < 2; i++) {
		const Vector3 &e = corners[i];
		r_points[i * 4 + 0] = p_transform.xform(Vector3(e.x, e.y, e.z));
		r_points[i * 4 + 1] = p_transform.xform(Vector3(e.x, -e.y, e.z));
		r_points[i * 4 + 2] = p_transform.xform(Vector3(-e.x, e.y, e.z));
		r_points[i * 4 + 3] = p_transform.xform(Vector3(-e.x, -e.y, e.z));
	}
	return true;
}

Vector<Plane> CameraMatrix::get_projection_planes(const Transform &p_transform) const {
	// Row combinations in the order of Planes: near, far, left, top, right, bottom.
	static const struct {
		int row;
		real_t sign;
	} sources[6] = { { 2, +1 }, { 2, -1 }, { 0, +1 }, { 1, -1 }, { 0, -1 }, { 1, +1 } };

	Vector<Plane> planes;
	planes.resize(6);
	Plane *w = planes.ptr();
	if (!w)
		return planes;
	for (int i = 0; i < 6; i++)
		w[i] = p_transform.xform(plane_from_rows(matrix, sources[i].row, sources[i].sign, true));
	return planes;
}

CameraMatrix CameraMatrix::inverse() const {
	CameraMatrix cm = *this;
	cm.invert();
	return cm;
}

void CameraMatrix::invert() {
	// Eliminate on a copy, so a singular matrix is left as it was.
	real_t m[4][4];
	for (int i = 0; i < 4; i++) {
		for (int j = 0; j < 4; j++)
			m[i][j] = matrix[i][j];
	}

	int i, j, k;
	int pvt_i[4], pvt_j[4]; // where each step's pivot was found
	real_t pvt_val;
	real_t hold;
	real_t det = 1.0f;

	for (k = 0; k < 4; k++) {
		pvt_val = m[k][k];
		pvt_i[k] = k;
		pvt_j[k] = k;
		for (i = k; i < 4; i++) {
			for (j = k; j < 4; j++) {
				if (Math::abs(m[i][j]) > Math::abs(pvt_val)) {
					pvt_i[k] = i;
					pvt_j[k] = j;
					pvt_val = m[i][j];
				}
			}
		}

		det *= pvt_val;
		ERR_FAIL_COND(Math::abs(det) < 1e-7);

		i = pvt_i[k];
		if (i != k) {
			for (j = 0; j < 4; j++) {
				hold = -m[k][j];
				m[k][j] = m[i][j];
				m[i][j] = hold;
			}
		}

		j = pvt_j[k];
		if (j != k) {
			for (i = 0; i < 4; i++) {
				hold = -m[i][k];
				m[i][k] = m[i][j];
				m[i][j] = hold;
			}
		}

		real_t neg_inv = 1.0f / (-pvt_val);
		for (i = 0; i < 4; i++) {
			if (i != k)
				m[i][k] *= neg_inv;
		}

		for (i = 0; i < 4; i++) {
			hold = m[i][k];
			for (j = 0; j < 4; j++) {
				if (i != k && j != k)
					m[i][j] += hold * m[k][j];
			}
		}

		real_t inv = 1.0f / pvt_val;
		for (j = 0; j < 4; j++) {
			if (j != k)
				m[k][j] *= inv;
		}

		m[k][k] = 1.0f / pvt_val;
	}

	// Undo the row and column exchanges, last step first.
	for (k = 4 - 2; k >= 0; k--) {
		i = pvt_j[k];
		if (i != k) {
			for (j = 0; j < 4; j++) {
				hold = m[k][j];
				m[k][j] = -m[i][j];
				m[i][j] = hold;
			}
		}

		j = pvt_i[k];
		if (j != k) {
			for (i = 0; i < 4; i++) {
				hold = m[i][k];
				m[i][k] = -m[i][j];
				m[i][j] = hold;
			}
		}
	}

	for (i = 0; i < 4; i++) {
		for (j = 0; j < 4; j++)
			matrix[i][j] = m[i][j];
	}
}

CameraMatrix::CameraMatrix() {
	set_identity();
}

CameraMatrix CameraMatrix::operator*(const CameraMatrix &p_matrix) const {
	CameraMatrix new_matrix;

	for (int j = 0; j < 4; j++) {
		for (int i = 0; i < 4; i++) {
			real_t ab = 0;
			for (int k = 0; k < 4; k++)
				ab += matrix[k][i] * p_matrix.matrix[j][k];
			new_matrix.matrix[j][i] = ab;
		}
	}
	return new_matrix;
}

void CameraMatrix::set_light_bias() {
	real_t *m = &matrix[0][0];

	m[0] = 0.5;
	m[1] = 0.0;
	m[2] = 0.0;
	m[3] = 0.0;
	m[4] = 0.0;
	m[5] = 0.5;
	m[6] = 0.0;
	m[7] = 0.0;
	m[8] = 0.0;
	m[9] = 0.0;
	m[10] = 0.5;
	m[11] = 0.0;
	m[12] = 0.5;
	m[13] = 0.5;
	m[14] = 0.5;
	m[15] = 1.0;
}

CameraMatrix::operator String() const {
	String str;
	for (int i = 0; i < 4; i++) {
		for (int j = 0; j < 4; j++)
			str += String((j > 0) ? ", " : "\n") + rtos(matrix[i][j]);
	}
	return str;
}

real_t CameraMatrix::get_aspect() const {
	real_t w, h;
	get_viewport_size(w, h);
	return w / h;
}

real_t CameraMatrix::get_fov() const {
	Plane right_plane = plane_from_rows(matrix, 0, -1, false);
	return Math::rad2deg(Math::acos(Math::abs(right_plane.normal.x))) * 2.0;
}

void CameraMatrix::make_scale(const Vector3 &p_scale) {
	set_identity();
	matrix[0][0] = p_scale.x;
	matrix[1][1] = p_scale.y;
	matrix[2][2] = p_scale.z;
}

void CameraMatrix::scale_translate_to_fit(const AABB &p_aabb) {
	Vector3 min = p_aabb.pos;
	Vector3 max = p_aabb.pos + p_aabb.size;

	matrix[0][0] = 2 / (max.x - min.x);
	matrix[1][0] = 0;
	matrix[2][0] = 0;
	matrix[3][0] = (max.x + min.x) / (min.x - max.x);

	matrix[0][1] = 0;
	matrix[1][1] = 2 / (max.y - min.y);
	matrix[2][1] = 0;
	matrix[3][1] = (max.y + min.y) / (min.y - max.y);

	matrix[0][2] = 0;
	matrix[1][2] = 0;
	matrix[2][2] = 2 / (max.z - min.z);
	matrix[3][2] = (max.z + min.z) / (min.z - max.z);

	matrix[0][3] = 0;
	matrix[1][3] = 0;
	matrix[2][3] = 0;
	matrix[3][3] = 1;
}

CameraMatrix::operator Transform() const {
	Transform tr;
	const real_t *m = &matrix[0][0];

	tr.basis.elements[0][0] = m[0];
	tr.basis.elements[1][0] = m[1];
	tr.basis.elements[2][0] = m[2];

	tr.basis.elements[0][1] = m[4];
	tr.basis.elements[1][1] = m[5];
	tr.basis.elements[2][1] = m[6];

	tr.basis.elements[0][2] = m[8];
	tr.basis.elements[1][2] = m[9];
	tr.basis.elements[2][2] = m[10];

	tr.origin.x = m[12];
	tr.origin.y = m[13];
	tr.origin.z = m[14];

	return tr;
}

CameraMatrix::CameraMatrix(const Transform &p_transform) {
	const Transform &tr = p_transform;
	real_t *m = &matrix[0][0];

	m[0] = tr.basis.elements[0][0];
	m[1] = tr.basis.elements[1][0];
	m[2] = tr.basis.elements[2][0];
	m[3] = 0.0;
	m[4] = tr.basis.elements[0][1];
	m[5] = tr.basis.elements[1][1];
	m[6] = tr.basis.elements[2][1];
	m[7] = 0.0;
	m[8] = tr.basis.elements[0][2];
	m[9] = tr.basis.elements[1][2];
	m[10] = tr.basis.elements[2][2];
	m[11] = 0.0;
	m[12] = tr.origin.x;
	m[13] = tr.origin.y;
	m[14] = tr.origin.z;
	m[15] = 1.0;
}
