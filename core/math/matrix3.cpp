/* Matrix3: inversion, Gram-Schmidt, Euler angles, axis-angle and quaternion
 * conversions, and the table of the 24 axis-aligned rotations that grid cells
 * are oriented by. The table is constant data, ready before any code runs. */
#include "core/math/matrix3.h"

#include "core/error_macros.h"
#include "core/ustring.h"

// Converts a 3x3 basis to and from Euler angles, quaternions, axis-angle form and a table index,
// and inverts, transposes and scales it. inverse, transposed and scaled copy the matrix and run
// the in-place method on the copy. get_euler and the Quat conversion orthonormalize a copy first,
// so scale does not reach their results, while get_axis_and_angle reads the elements as they are
// and expects a pure rotation. Handedness differs by path: Euler angles and quaternions turn
// right-handed, axis-angle the other way, so mixing them needs a change of sign.
#define cofac(row1, col1, row2, col2) \
	(elements[row1][col1] * elements[row2][col2] - elements[row1][col2] * elements[row2][col1])

/* Rows of Rz(0, 90, 180, 270 degrees), then those times Rx(90 k) for k = 1 to 3,
 * then times Ry(90), then Rz(180, 270, 0, 90) times Ry(270). */
static const float ortho_bases[24][9] = {
	{ 1, 0, 0, 0, 1, 0, 0, 0, 1 },
	{ 0, -1, 0, 1, 0, 0, 0, 0, 1 },
	{ -1, 0, 0, 0, -1, 0, 0, 0, 1 },
	{ 0, 1, 0, -1, 0, 0, 0, 0, 1 },
	{ 1, 0, 0, 0, 0, -1, 0, 1, 0 },
	{ 0, 0, 1, 1, 0, 0, 0, 1, 0 },
	{ -1, 0, 0, 0, 0, 1, 0, 1, 0 },
	{ 0, 0, -1, -1, 0, 0, 0, 1, 0 },
	{ 1, 0, 0, 0, -1, 0, 0, 0, -1 },
	{ 0, 1, 0, 1, 0, 0, 0, 0, -1 },
	{ -1, 0, 0, 0, 1, 0, 0, 0, -1 },
	{ 0, -1, 0, -1, 0, 0, 0, 0, -1 },
	{ 1, 0, 0, 0, 0, 1, 0, -1, 0 },
	{ 0, 0, -1, 1, 0, 0, 0, -1, 0 },
	{ -1, 0, 0, 0, 0, -1, 0, -1, 0 },
	{ 0, 0, 1, -1, 0, 0, 0, -1, 0 },
	{ 0, 0, 1, 0, 1, 0, -1, 0, 0 },
	{ 0, -1, 0, 0, 0, 1, -1, 0, 0 },
	{ 0, 0, -1, 0, -1, 0, -1, 0, 0 },
	{ 0, 1, 0, 0, 0, -1, -1, 0, 0 },
	{ 0, 0, 1, 0, -1, 0, 1, 0, 0 },
	{ 0, 1, 0, 0, 0, 1, 1, 0, 0 },
	{ 0, 0, -1, 0, 1, 0, 1, 0, 0 },
	{ 0, -1, 0, 0, 0, -1, 1, 0, 0 },
};

// p_z must be of unit length. The branch keeps a, the squared length divided by, at 0.5 or more,
// and the second row is p_z cross the first, so the rows are right-handed. For p_z = (0, 0, 1), a
// and k are 1 and the rows are (0, -1, 0), (1, 0, 0), (0, 0, 1).
void Matrix3::from_z(const Vector3 &p_z) {
	if (Math::abs(p_z.z) > Math_SQRT12) {
		// z leans toward the z axis: p lies in the y-z plane.
		real_t a = p_z.y * p_z.y + p_z.z * p_z.z;
		real_t k = 1.0 / Math::sqrt(a);
		elements[0] = Vector3(0, -p_z.z * k, p_z.y * k);
		elements[1] = Vector3(a * k, -p_z.x * p_z.y * k, -p_z.x * p_z.z * k);
	} else {
		real_t a = p_z.x * p_z.x + p_z.y * p_z.y;
		real_t k = 1.0 / Math::sqrt(a);
		elements[0] = Vector3(-p_z.y * k, p_z.x * k, 0);
		elements[1] = Vector3(-p_z.x * p_z.z * k, -p_z.y * p_z.z * k, a * k);
	}
	elements[2] = p_z;
}

void Matrix3::invert() {
	// Cofactors of the first row, used for the determinant and again as the first column of the
	// inverse. The minus sign of the middle one comes from naming its columns in the order 2, 0.
	real_t co[3] = {
		cofac(1, 1, 2, 2), cofac(1, 2, 2, 0), cofac(1, 0, 2, 1)
	};
	real_t det = elements[0][0] * co[0] +
	        elements[0][1] * co[1] +
	        elements[0][2] * co[2];

	// Only an exact zero stops here; a nearly singular matrix goes on with a very large s. The set
	// call below takes its arguments by value, so every cofactor is read before an element is
	// overwritten.
	ERR_FAIL_COND(det == 0);
	real_t s = 1.0f / det;

	set(co[0] * s, cofac(0, 2, 2, 1) * s, cofac(0, 1, 1, 2) * s,
	        co[1] * s, cofac(0, 0, 2, 2) * s, cofac(0, 2, 1, 0) * s,
	        co[2] * s, cofac(0, 1, 2, 0) * s, cofac(0, 0, 1, 1) * s);
}

// For a singular matrix the result is an unchanged copy, since invert returns early.
Matrix3 Matrix3::inverse() const {
	Matrix3 inv = *this;
	inv.invert();
	return inv;
}

void Matrix3::transpose() {
	SWAP(elements[0][1], elements[1][0]);
	SWAP(elements[0][2], elements[2][0]);
	SWAP(elements[1][2], elements[2][1]);
}

Matrix3 Matrix3::transposed() const {
	Matrix3 tr = *this;
	tr.transpose();
	return tr;
}

void Matrix3::scale(const Vector3 &p_scale) {
	elements[0] *= p_scale;
	elements[1] *= p_scale;
	elements[2] *= p_scale;
}

Matrix3 Matrix3::scaled(const Vector3 &p_scale) const {
	Matrix3 m = *this;
	m.scale(p_scale);
	return m;
}

// Column lengths, so the sign is lost: an axis scaled by -2 reads back as 2.
Vector3 Matrix3::get_scale() const {
	return Vector3(
	        Vector3(elements[0][0], elements[1][0], elements[2][0]).length(),
	        Vector3(elements[0][1], elements[1][1], elements[2][1]).length(),
	        Vector3(elements[0][2], elements[1][2], elements[2][2]).length());
}

void Matrix3::rotate(const Vector3 &p_axis, real_t p_phi) {
	*this = *this * Matrix3(p_axis, p_phi);
}

Matrix3 Matrix3::rotated(const Vector3 &p_axis, real_t p_phi) const {
	return *this * Matrix3(p_axis, p_phi);
}

Vector3 Matrix3::get_euler() const {
	// Of Rx * Ry * Rz, element (0, 2) is sin y; at the two poles the x and z
	// turns share an axis, so their sum goes to x and z is 0.
	Matrix3 m = *this;
	// Removes scale and skew, without which element (0, 2) would not be a sine that asin can take.
	m.orthonormalize();

	Vector3 euler;
	euler.y = Math::asin(m[0][2]);
	if (euler.y < Math_PI * 0.5) {
		if (euler.y > -Math_PI * 0.5) {
			// cos y is positive here and multiplies both arguments of each atan2, so it cancels
			// out.
			euler.x = Math::atan2(-m[1][2], m[2][2]);
			euler.z = Math::atan2(-m[0][1], m[0][0]);
		} else {
			// With sin y at -1 the two elements are the sine and cosine of z - x, so the negated
			// angle is x - z: x = 30 and z = 10 degrees read back as x = 20, z = 0.
			euler.x = -Math::atan2(m[1][0], m[1][1]);
			euler.z = 0.0;
		}
	} else {
		// With sin y at 1 they are the sine and cosine of x + z: 30 and 10 degrees read back as x
		// = 40, z = 0.
		euler.x = Math::atan2(m[1][0], m[1][1]);
		euler.z = 0.0;
	}
	return euler;
}

// Angles are in radians. A column vector is turned about z first, then y, then x; (0, 0, pi/2)
// gives, up to rounding, entry 1 of ortho_bases.
void Matrix3::set_euler(const Vector3 &p_euler) {
	real_t c1 = Math::cos(p_euler.x);
	real_t s1 = Math::sin(p_euler.x);
	real_t c2 = Math::cos(p_euler.y);
	real_t s2 = Math::sin(p_euler.y);
	real_t c3 = Math::cos(p_euler.z);
	real_t s3 = Math::sin(p_euler.z);

	set(c2 * c3, -c2 * s3, s2,
	        c1 * s3 + s1 * s2 * c3, c1 * c3 - s1 * s2 * s3, -s1 * c2,
	        s1 * s3 - c1 * s2 * c3, s1 * c3 + c1 * s2 * s3, c1 * c2);
}

bool Matrix3::operator==(const Matrix3 &p_matrix) const {
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			// Exact comparison without tolerance, which get_orthogonal_index can rely on because
			// it snaps its copy first.
			if (elements[i][j] != p_matrix.elements[i][j])
				return false;
		}
	}
	return true;
}

bool Matrix3::operator!=(const Matrix3 &p_matrix) const {
	return (!(*this == p_matrix));
}

Matrix3::operator Quat() const {
	Matrix3 m = *this;
	m.orthonormalize();

	real_t trace = m.elements[0][0] + m.elements[1][1] + m.elements[2][2];
	real_t temp[4];

	// The trace of a rotation is 4w² - 1, so s is 2|w|. A positive trace keeps s above 1 and the
	// division below well conditioned.
	if (trace > 0.0f) {
		real_t s = Math::sqrt(trace + 1.0f);
		temp[3] = (s * 0.5f);
		s = 0.5f / s;

		temp[0] = ((m.elements[2][1] - m.elements[1][2]) * s);
		temp[1] = ((m.elements[0][2] - m.elements[2][0]) * s);
		temp[2] = ((m.elements[1][0] - m.elements[0][1]) * s);
	} else {
		// Here w may be near 0, so the largest diagonal element picks the component to divide by,
		// which is then at least 1/2 in size. j and k follow i cyclically, which keeps the signs
		// right. A half turn about z has diagonal (-1, -1, 1): i = 2, s = 2 and the z component is
		// 1.
		int i = m.elements[0][0] < m.elements[1][1] ? (m.elements[1][1] < m.elements[2][2] ? 2 : 1) : (m.elements[0][0] < m.elements[2][2] ? 2 : 0);
		int j = (i + 1) % 3;
		int k = (i + 2) % 3;

		real_t s = Math::sqrt(m.elements[i][i] - m.elements[j][j] - m.elements[k][k] + 1.0f);
		temp[i] = s * 0.5f;
		s = 0.5f / s;

		temp[3] = (m.elements[k][j] - m.elements[j][k]) * s;
		temp[j] = (m.elements[j][i] + m.elements[i][j]) * s;
		temp[k] = (m.elements[k][i] + m.elements[i][k]) * s;
	}

	return Quat(temp[0], temp[1], temp[2], temp[3]);
}

int Matrix3::get_orthogonal_index() const {
	Matrix3 orth = *this;
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			real_t v = orth[i][j];
			// 0.9 becomes 1, 0.3 becomes 0, and exactly 0.5 also becomes 0.
			if (v > 0.5f)
				v = 1.0f;
			else if (v < -0.5f)
				v = -1.0f;
			else
				v = 0;
			orth[i][j] = v;
		}
	}

	for (int i = 0; i < 24; i++) {
		const float *e = ortho_bases[i];
		if (orth == Matrix3(e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8]))
			return i;
	}
	// Also the index of the identity, so a caller cannot tell the two cases apart.
	return 0;
}

// Overwrites all nine elements, so any scale is lost; an index out of range leaves the matrix as
// it was.
void Matrix3::set_orthogonal_index(int p_index) {
	ERR_FAIL_INDEX(p_index, 24);
	const float *e = ortho_bases[p_index];
	set(e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8]);
}

/* The axis of a half turn from the squared component p_dd of its largest
 * diagonal term and that component's products with the other two: the root of
 * the square, the others divided by it. A term too small to divide by leaves
 * the axis between the other two. */
static void _half_turn_axis(real_t p_dd, real_t p_da, real_t p_db, real_t &r_d, real_t &r_a, real_t &r_b) {
	// The squares of a unit axis sum to 1, so the largest is at least 1/3; only input that is not
	// a half turn gets here.
	if (p_dd < 0.01) {
		r_d = 0;
		r_a = 0.7071f;
		r_b = 0.7071f;
	} else {
		r_d = Math::sqrt(p_dd);
		r_a = p_da / r_d;
		r_b = p_db / r_d;
	}
}

void Matrix3::get_axis_and_angle(Vector3 &r_axis, real_t &r_angle) const {
	real_t angle, x, y, z;
	const Vector3 *m = elements;

	// Each difference is twice an axis component times the sine of the angle, so very small turns
	// count as symmetric too: 0.004 radians about y differs by 0.008 and is returned as angle 0.
	if ((Math::abs(m[1][0] - m[0][1]) < 0.01) && (Math::abs(m[2][0] - m[0][2]) < 0.01) && (Math::abs(m[2][1] - m[1][2]) < 0.01)) {
		// Symmetric: an angle of 0 or of pi.
		if ((Math::abs(m[1][0] + m[0][1]) < 0.1) && (Math::abs(m[2][0] + m[0][2]) < 0.1) && (Math::abs(m[2][1] + m[1][2]) < 0.1) && (Math::abs(m[0][0] + m[1][1] + m[2][2] - 3) < 0.1)) {
			r_axis = Vector3(0, 1, 0);
			r_angle = 0;
			return;
		}
		angle = Math_PI;
		// A half turn has 2x² - 1 on the diagonal and 2xy off it. For the axis (0.6, 0.8, 0), yy =
		// 0.64 is largest and xy = 0.48, giving y = 0.8 and x = 0.48 / 0.8 = 0.6. The opposite
		// axis describes the same turn; the largest component comes out positive.
		real_t xx = (m[0][0] + 1) / 2;
		real_t yy = (m[1][1] + 1) / 2;
		real_t zz = (m[2][2] + 1) / 2;
		real_t xy = (m[0][1] + m[1][0]) / 4;
		real_t xz = (m[0][2] + m[2][0]) / 4;
		real_t yz = (m[1][2] + m[2][1]) / 4;
		// The largest diagonal term gives the best-conditioned component.
		if ((xx > yy) && (xx > zz))
			_half_turn_axis(xx, xy, xz, x, y, z);
		else if (yy > zz)
			_half_turn_axis(yy, xy, yz, y, x, z);
		else
			_half_turn_axis(zz, xz, yz, z, x, y);
		r_axis = Vector3(x, y, z);
		r_angle = angle;
		return;
	}

	real_t s = Math::sqrt((m[1][2] - m[2][1]) * (m[1][2] - m[2][1]) + (m[2][0] - m[0][2]) * (m[2][0] - m[0][2]) + (m[0][1] - m[1][0]) * (m[0][1] - m[1][0]));
	if (Math::abs(s) < 0.001)
		s = 1; // keeps the division below finite

	// The trace is 1 + 2 cos(angle), and acos yields 0 to pi, so a turn by a negative angle comes
	// back as a positive one about the opposite axis.
	angle = Math::acos((m[0][0] + m[1][1] + m[2][2] - 1) / 2);
	x = (m[1][2] - m[2][1]) / s;
	y = (m[2][0] - m[0][2]) / s;
	z = (m[0][1] - m[1][0]) / s;

	r_axis = Vector3(x, y, z);
	r_angle = angle;
}

Matrix3::Matrix3(const Vector3 &p_euler) {
	set_euler(p_euler);
}

Matrix3::Matrix3(const Quat &p_quat) {
	real_t x = p_quat.x, y = p_quat.y, z = p_quat.z, w = p_quat.w;
	// Dividing by the squared length lets p_quat have any length except zero.
	real_t s = 2.0f / p_quat.length_squared();
	set(1.0f - s * (y * y + z * z), s * (x * y - w * z), s * (x * z + w * y),
	        s * (x * y + w * z), 1.0f - s * (x * x + z * z), s * (y * z - w * x),
	        s * (x * z - w * y), s * (y * z + w * x), 1.0f - s * (x * x + y * y));
}

Matrix3::Matrix3(const Vector3 &p_axis, real_t p_phi) {
	Vector3 axis_sq(p_axis.x * p_axis.x, p_axis.y * p_axis.y, p_axis.z * p_axis.z);

	real_t cosine = Math::cos(p_phi);
	real_t sine = Math::sin(p_phi);
	real_t t = 1.0f - cosine;

	// The sine terms carry the opposite signs to those in the quaternion constructor. The axis (0,
	// 0, 1) with a quarter turn gives entry 3 of ortho_bases, where set_euler gives entry 1.
	elements[0][0] = axis_sq.x + cosine * (1.0f - axis_sq.x);
	elements[0][1] = p_axis.x * p_axis.y * t + p_axis.z * sine;
	elements[0][2] = p_axis.z * p_axis.x * t - p_axis.y * sine;

	elements[1][0] = p_axis.x * p_axis.y * t - p_axis.z * sine;
	elements[1][1] = axis_sq.y + cosine * (1.0f - axis_sq.y);
	elements[1][2] = p_axis.y * p_axis.z * t + p_axis.x * sine;

	elements[2][0] = p_axis.z * p_axis.x * t + p_axis.y * sine;
	elements[2][1] = p_axis.y * p_axis.z * t - p_axis.x * sine;
	elements[2][2] = axis_sq.z + cosine * (1.0f - axis_sq.z);
}

Matrix3::operator String() const {
	String mtx;
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			// Puts a separator before every element but the first; rows are not marked off from
			// each other.
			if (i != 0 || j != 0)
				mtx += ", ";
			mtx += rtos(elements[i][j]);
		}
	}
	return mtx;
}
