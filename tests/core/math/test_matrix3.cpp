// Matrix3, Quat and Transform: the rotation conventions checked against a small
// double-precision reference written here, the conversions between the three
// rotation forms, inversion, Euler angles, axis-angle, the orthogonal bases and
// the blends.
#include <gtest/gtest.h>

#include <random>

#include "core/math/transform.h"
#include "tests/core/math/math_test_utils.h"
#include "tests/support/report_capture.h"

namespace {

// The reference: right-handed elementary rotations on column vectors, in double.
struct M3d {
	double m[3][3];

	M3d operator*(const M3d &o) const {
		M3d r;
		for (int i = 0; i < 3; i++) {
			for (int j = 0; j < 3; j++) {
				r.m[i][j] = 0;
				for (int k = 0; k < 3; k++)
					r.m[i][j] += m[i][k] * o.m[k][j];
			}
		}
		return r;
	}
};

M3d rx(double a) {
	return { { { 1, 0, 0 }, { 0, cos(a), -sin(a) }, { 0, sin(a), cos(a) } } };
}
M3d ry(double a) {
	return { { { cos(a), 0, sin(a) }, { 0, 1, 0 }, { -sin(a), 0, cos(a) } } };
}
M3d rz(double a) {
	return { { { cos(a), -sin(a), 0 }, { sin(a), cos(a), 0 }, { 0, 0, 1 } } };
}

// Right-handed turn by angle a about unit axis (x, y, z) (Rodrigues).
M3d right_handed(double x, double y, double z, double a) {
	double c = cos(a), s = sin(a), t = 1 - c;
	return { { { t * x * x + c, t * x * y - s * z, t * x * z + s * y },
		    { t * x * y + s * z, t * y * y + c, t * y * z - s * x },
		    { t * x * z - s * y, t * y * z + s * x, t * z * z + c } } };
}

::testing::AssertionResult near_ref(const Matrix3 &p_m, const M3d &p_ref, double p_tol = 2e-6) {
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			if (!(std::fabs(p_m[i][j] - p_ref.m[i][j]) <= p_tol))
				return ::testing::AssertionFailure() << fmt_mat(p_m) << " differs at " << i << "," << j << " from " << p_ref.m[i][j];
		}
	}
	return ::testing::AssertionSuccess();
}

Vector3 random_unit(std::mt19937 &r_rng) {
	std::uniform_real_distribution<float> d(-1, 1);
	Vector3 v;
	do {
		v = Vector3(d(r_rng), d(r_rng), d(r_rng));
	} while (v.length() < 0.1f);
	return v.normalized();
}

} // namespace

TEST(RotationConventions, MatchTheDoubleReference) {
	std::mt19937 rng(11);
	std::uniform_real_distribution<float> angle(-3, 3);
	for (int i = 0; i < 50; i++) {
		Vector3 e(angle(rng), angle(rng), angle(rng));
		// Euler angles of a matrix: Rx * Ry * Rz.
		EXPECT_TRUE(near_ref(Matrix3(e), rx(e.x) * ry(e.y) * rz(e.z)));

		// Axis-angle: a positive angle is the right-handed turn by -phi.
		Vector3 axis = random_unit(rng);
		real_t phi = angle(rng);
		M3d expected = right_handed(axis.x, axis.y, axis.z, -phi);
		EXPECT_TRUE(near_ref(Matrix3(axis, phi), expected));
		EXPECT_TRUE(near_ref(Matrix3(Quat(axis, phi)), expected));

		// Quaternion Euler angles: Ry(e.x) * Rx(e.y) * Rz(e.z).
		Quat q;
		q.set_euler(e);
		EXPECT_TRUE(near_ref(Matrix3(q), ry(e.x) * rx(e.y) * rz(e.z)));

		// Vectors turn as the matrix turns them.
		Vector3 v(angle(rng), angle(rng), angle(rng));
		Vector3 ref(0, 0, 0);
		for (int r = 0; r < 3; r++)
			ref[r] = expected.m[r][0] * v.x + expected.m[r][1] * v.y + expected.m[r][2] * v.z;
		EXPECT_TRUE(near_v3(v.rotated(axis, phi), ref, 1e-5));
		EXPECT_TRUE(near_v3(Quat(axis, phi).xform(v), ref, 1e-5));
	}
}

TEST(RotationConventions, NamedExamples) {
	const real_t quarter = Math_PI / 2;
	EXPECT_TRUE(near_v3(Matrix3(Vector3(0, 0, 1), quarter).xform(Vector3(1, 0, 0)), Vector3(0, -1, 0), 1e-6));
	Matrix3 e;
	e.set_euler(Vector3(0, 0, quarter));
	EXPECT_TRUE(near_v3(e.xform(Vector3(1, 0, 0)), Vector3(0, 1, 0), 1e-6));

	Quat q(Vector3(0, 0, 1), quarter);
	EXPECT_EQ(q, Quat(0, 0, -0.70710677f, 0.70710677f));
	EXPECT_TRUE(near_m3(Matrix3(q), Matrix3(Vector3(0, 0, 1), quarter), 1e-6));
	EXPECT_EQ(Quat(Vector3(0, 0, 0), 1), Quat(0, 0, 0, 0));
	EXPECT_EQ(Quat(), Quat(0, 0, 0, 1));

	// Quat's Euler x turns about y, Matrix3's about x.
	Quat qy;
	qy.set_euler(Vector3(0.5f, 0, 0));
	EXPECT_TRUE(near_v3(Matrix3(qy).xform(Vector3(0, 1, 0)), Vector3(0, 1, 0), 1e-6));
	Matrix3 mx(Vector3(0.5f, 0, 0));
	EXPECT_TRUE(near_v3(mx.xform(Vector3(1, 0, 0)), Vector3(1, 0, 0), 1e-6));
}

TEST(Matrix3, QuatConversionRoundTrips) {
	std::mt19937 rng(12);
	std::uniform_real_distribution<float> angle(-3.1f, 3.1f);
	for (int i = 0; i < 100; i++) {
		Matrix3 m(random_unit(rng), angle(rng));
		Quat q = m;
		EXPECT_NEAR(q.length(), 1, 1e-5);
		EXPECT_TRUE(near_m3(Matrix3(q), m, 2e-6));
	}
	// Every branch of the conversion: trace > 0 and each largest diagonal element.
	const Matrix3 rotations[] = {
		Matrix3(),
		Matrix3(Vector3(1, 0, 0), 3),
		Matrix3(Vector3(0, 1, 0), 3),
		Matrix3(Vector3(0, 0, 1), 3),
	};
	for (const Matrix3 &m : rotations)
		EXPECT_TRUE(near_m3(Matrix3(Quat(m)), m, 2e-6)) << fmt_mat(m);
	// A scaled basis converts by its rotation.
	Matrix3 r(Vector3(0, 1, 0), 0.7f);
	EXPECT_TRUE(near_m3(Matrix3(Quat(r.scaled(Vector3(2, 3, 4)))), r, 2e-6));
}

TEST(Matrix3, InverseByCofactors) {
	std::mt19937 rng(13);
	std::uniform_real_distribution<float> d(-2, 2);
	for (int i = 0; i < 100; i++) {
		Matrix3 m(d(rng), d(rng), d(rng), d(rng), d(rng), d(rng), d(rng), d(rng), d(rng));
		if (Math::abs(m.determinant()) < 0.1f)
			continue;
		EXPECT_TRUE(near_m3(m * m.inverse(), Matrix3(), 1e-4)) << fmt_mat(m);
		EXPECT_TRUE(near_m3(m.inverse() * m, Matrix3(), 1e-4)) << fmt_mat(m);
	}
	EXPECT_EQ(Matrix3(2, 0, 0, 0, 4, 0, 0, 0, 8).inverse(), Matrix3(0.5f, 0, 0, 0, 0.25f, 0, 0, 0, 0.125f));

	ReportCapture capture;
	Matrix3 singular(2, 0, 0, 0, 0, 0, 0, 0, 1);
	singular.invert();
	EXPECT_EQ(singular, Matrix3(2, 0, 0, 0, 0, 0, 0, 0, 1));
	EXPECT_EQ(singular.inverse(), singular);
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.last().error, "Condition ' det == 0 ' is true.");
	EXPECT_EQ(capture.last().function, "invert");
	EXPECT_EQ(capture.last().file, "core/math/matrix3.cpp");
}

TEST(Matrix3, ColumnsAreTheAxes) {
	Matrix3 m(1, 2, 3, 4, 5, 6, 7, 8, 9);
	EXPECT_EQ(m.get_axis(0), Vector3(1, 4, 7));
	EXPECT_EQ(m.xform(Vector3(1, 0, 0)), m.get_axis(0));
	EXPECT_EQ(m.xform_inv(Vector3(1, 0, 0)), Vector3(1, 2, 3));
	EXPECT_EQ(m.transposed(), Matrix3(1, 4, 7, 2, 5, 8, 3, 6, 9));
	EXPECT_EQ(m.scaled(Vector3(1, 10, 100)), Matrix3(1, 20, 300, 4, 50, 600, 7, 80, 900));

	Matrix3 diag(2, 0, 0, 0, 3, 0, 0, 0, 4);
	EXPECT_EQ(diag.get_scale(), Vector3(2, 3, 4));
	EXPECT_EQ(diag.orthonormalized(), Matrix3());
	Matrix3 skew(1, 1, 0, 0, 1, 0, 0, 0, 1); // y axis leans on x
	Matrix3 on = skew.orthonormalized();
	EXPECT_EQ(on.get_axis(0), Vector3(1, 0, 0));
	EXPECT_TRUE(near_v3(on.get_axis(1), Vector3(0, 1, 0)));

	// rotate turns in the basis's own frame: this * R.
	Matrix3 base(Vector3(1, 0, 0), 0.4f);
	EXPECT_EQ(base.rotated(Vector3(0, 1, 0), 0.3f), base * Matrix3(Vector3(0, 1, 0), 0.3f));
	Matrix3 turned = base;
	turned.rotate(Vector3(0, 1, 0), 0.3f);
	EXPECT_EQ(turned, base.rotated(Vector3(0, 1, 0), 0.3f));
	EXPECT_NE(turned, Matrix3(Vector3(0, 1, 0), 0.3f) * base);

	Matrix3 fz;
	Vector3 z = Vector3(0.2f, -0.3f, 0.9f).normalized();
	fz.from_z(z);
	EXPECT_TRUE(near_m3(fz * fz.transposed(), Matrix3(), 1e-6));
	EXPECT_EQ(fz[2], z);
	fz.from_z(Vector3(1, 0, 0));
	EXPECT_TRUE(near_m3(fz * fz.transposed(), Matrix3(), 1e-6));
}

TEST(Matrix3, EulerAngles) {
	Matrix3 m;
	m.set_euler(Vector3(0.1f, 0.2f, 0.3f));
	EXPECT_TRUE(near_v3(m.get_euler(), Vector3(0.1f, 0.2f, 0.3f), 1e-6));

	std::mt19937 rng(14);
	std::uniform_real_distribution<float> wide(-3.1f, 3.1f);
	std::uniform_real_distribution<float> narrow(-1.4f, 1.4f); // away from the poles
	for (int i = 0; i < 100; i++) {
		Vector3 e(wide(rng), narrow(rng), wide(rng));
		EXPECT_TRUE(near_v3(Matrix3(e).get_euler(), e, 2e-5)) << fmt_vec(e);
	}

	const float s = sinf(0.3f), c = cosf(0.3f);
	EXPECT_TRUE(near_v3(Matrix3(0, 0, 1, s, c, 0, -c, s, 0).get_euler(), Vector3(0.3f, Math_PI / 2, 0), 1e-6));
	EXPECT_TRUE(near_v3(Matrix3(0, 0, -1, -s, c, 0, c, s, 0).get_euler(), Vector3(0.3f, -Math_PI / 2, 0), 1e-6));
}

TEST(Matrix3, AxisAndAngle) {
	const struct {
		Matrix3 m;
		Vector3 axis;
		real_t angle;
	} rows[] = {
		{ Matrix3(), Vector3(0, 1, 0), 0 },
		{ Matrix3(Vector3(1, 0, 0), 0.5f), Vector3(1, 0, 0), 0.5f },
		{ Matrix3(1, 0, 0, 0, -1, 0, 0, 0, -1), Vector3(1, 0, 0), (real_t)Math_PI },
		{ Matrix3(-1, 0, 0, 0, 1, 0, 0, 0, -1), Vector3(0, 1, 0), (real_t)Math_PI },
		{ Matrix3(-1, 0, 0, 0, -1, 0, 0, 0, 1), Vector3(0, 0, 1), (real_t)Math_PI },
	};
	for (const auto &r : rows) {
		Vector3 axis;
		real_t angle;
		r.m.get_axis_and_angle(axis, angle);
		EXPECT_TRUE(near_v3(axis, r.axis, 1e-6)) << fmt_mat(r.m);
		EXPECT_NEAR(angle, r.angle, 1e-6) << fmt_mat(r.m);
	}

	std::mt19937 rng(15);
	std::uniform_real_distribution<float> angle(0.1f, 3.0f);
	for (int i = 0; i < 50; i++) {
		Vector3 a = random_unit(rng);
		real_t phi = angle(rng);
		Vector3 axis;
		real_t back;
		Matrix3(a, phi).get_axis_and_angle(axis, back);
		EXPECT_TRUE(near_v3(axis, a, 1e-4)) << fmt_vec(a) << " " << phi;
		EXPECT_NEAR(back, phi, 1e-4);
	}
}

TEST(Matrix3, OrthogonalBases) {
	// The table follows its construction: Rz(90 j) * Rx(90 k), Rz(90 j) * Ry(90),
	// and Rz(180 + 90 j) * Ry(270).
	const double q = Math_PI / 2;
	for (int i = 0; i < 24; i++) {
		M3d ref;
		if (i < 16)
			ref = rz(q * (i % 4)) * rx(q * (i / 4));
		else if (i < 20)
			ref = rz(q * (i % 4)) * ry(q);
		else
			ref = rz(q * ((i % 4) + 2)) * ry(3 * q);
		Matrix3 m;
		m.set_orthogonal_index(i);
		EXPECT_TRUE(near_ref(m, ref, 1e-9)) << i;
		EXPECT_EQ(m.get_orthogonal_index(), i);
	}

	EXPECT_EQ(Matrix3().get_orthogonal_index(), 0);
	EXPECT_EQ(Matrix3(Vector3(0, 0, 1), Math::deg2rad(10)).get_orthogonal_index(), 0);
	EXPECT_EQ(Matrix3(0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f).get_orthogonal_index(), 0);
	Matrix3 t13;
	t13.set_orthogonal_index(13);
	EXPECT_EQ(t13, Matrix3(0, 0, -1, 1, 0, 0, 0, -1, 0));

	ReportCapture capture;
	Matrix3 keep(Vector3(1, 0, 0), 0.2f);
	Matrix3 m = keep;
	m.set_orthogonal_index(24);
	m.set_orthogonal_index(-1);
	EXPECT_EQ(m, keep);
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.last().error, "Index p_index out of size (24).");
	EXPECT_EQ(capture.last().function, "set_orthogonal_index");
}

TEST(Quat, ProductsAndInverse) {
	std::mt19937 rng(16);
	std::uniform_real_distribution<float> angle(-3, 3);
	for (int i = 0; i < 30; i++) {
		Quat a(random_unit(rng), angle(rng));
		Quat b(random_unit(rng), angle(rng));
		// The product composes like the matrices: a * b applies b first.
		EXPECT_TRUE(near_m3(Matrix3(a * b), Matrix3(a) * Matrix3(b), 2e-6));
		EXPECT_TRUE(near_m3(Matrix3(a * a.inverse()), Matrix3(), 2e-6));
		Quat c = a;
		c *= b;
		EXPECT_EQ(c, a * b);
	}
	Quat h(1, 2, 3, 4);
	EXPECT_EQ(h * Quat(5, 6, 7, 8), Quat(4 * 5 + 8 * 1 + (2 * 7 - 6 * 3), 4 * 6 + 8 * 2 + (3 * 5 - 1 * 7), 4 * 7 + 8 * 3 + (1 * 6 - 2 * 5), 4 * 8 - 1 * 5 - 2 * 6 - 3 * 7));
	EXPECT_FLOAT_EQ(Quat(1, 1, 1, 1).length(), 2);
	EXPECT_EQ(Quat(1, 1, 1, 1).normalized(), Quat(0.5f, 0.5f, 0.5f, 0.5f));
	EXPECT_EQ(Quat(1, 2, 3, 4).inverse(), Quat(-1, -2, -3, 4));
}

TEST(Quat, Slerps) {
	Quat a(Vector3(0, 1, 0), 0.2f);
	Quat b(Vector3(1, 0, 0), 1.7f);
	EXPECT_EQ(a.slerp(b, 0), a);
	Quat end = a.slerp(b, 1);
	for (int i = 0; i < 4; i++)
		EXPECT_NEAR((&end.x)[i], (&b.x)[i], 1e-6);

	// Halfway along the shorter arc: equal angles to both ends.
	Quat mid = a.slerp(b, 0.5f);
	EXPECT_NEAR(mid.length(), 1, 1e-6);
	EXPECT_NEAR(mid.dot(a), mid.dot(b), 1e-6);

	// q and -q are one rotation: the blend stays at q.
	Quat neg = -a;
	for (real_t t : { 0.0f, 0.3f, 1.0f }) {
		Quat r = a.slerp(neg, t);
		for (int i = 0; i < 4; i++)
			EXPECT_NEAR((&r.x)[i], (&a.x)[i], 1e-6);
	}
	// The flip: the far representation of b is blended toward as the near one.
	Quat far = -b;
	Quat r = a.slerp(far, 1);
	for (int i = 0; i < 4; i++)
		EXPECT_NEAR((&r.x)[i], (&b.x)[i], 1e-6);

	// Nearly equal: straight weights, not renormalized.
	Quat near1(0, 0, 0, 1), near2(0.001f, 0, 0, 1);
	Quat lin = near1.slerp(near2, 0.5f);
	EXPECT_FLOAT_EQ(lin.x, 0.0005f);
	EXPECT_FLOAT_EQ(lin.w, 1);

	EXPECT_EQ(near1.slerpni(near2, 0.5f), near1);
	Quat ni = a.slerpni(b, 0.5f);
	EXPECT_NEAR(ni.dot(a), ni.dot(b), 1e-6);

	// cubic_slerp passes through its ends.
	Quat pre(Vector3(0, 0, 1), 0.1f), post(Vector3(0, 0, 1), 2.0f);
	Quat c0 = a.cubic_slerp(b, pre, post, 0);
	for (int i = 0; i < 4; i++)
		EXPECT_NEAR((&c0.x)[i], (&a.x)[i], 1e-6);
	Quat c1 = a.cubic_slerp(b, pre, post, 1);
	for (int i = 0; i < 4; i++)
		EXPECT_NEAR((&c1.x)[i], (&b.x)[i], 1e-5);
}

TEST(Transform, CompositionAndInverses) {
	Transform a(Matrix3(Vector3(0, 1, 0), 0.6f), Vector3(1, 2, 3));
	Transform b(Matrix3(Vector3(1, 0, 0), -1.1f).scaled(Vector3(2, 1, 0.5f)), Vector3(-4, 0, 2));
	Vector3 p(0.5f, -1.5f, 2.5f);
	EXPECT_TRUE(near_v3((a * b).xform(p), a.xform(b.xform(p))));
	Transform c = a;
	c *= b;
	EXPECT_EQ(c, a * b);

	EXPECT_TRUE(near_v3(a.inverse().xform(a.xform(p)), p));
	EXPECT_TRUE(near_v3(a.xform_inv(a.xform(p)), p));
	EXPECT_TRUE(near_v3(b.affine_inverse().xform(b.xform(p)), p));

	ReportCapture capture;
	Transform singular(Matrix3(2, 0, 0, 0, 0, 0, 0, 0, 1), Vector3(1, 2, 3));
	singular.affine_invert();
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().error, "Condition ' det == 0 ' is true.");
	EXPECT_EQ(singular.basis, Matrix3(2, 0, 0, 0, 0, 0, 0, 0, 1));
	EXPECT_EQ(singular.origin, Vector3(-2, 0, -3)); // the kept basis applied to -origin
}

TEST(Transform, FramesMovesAndScales) {
	Transform t;
	Transform looking = t.looking_at(Vector3(0, 0, -1), Vector3(0, 1, 0));
	EXPECT_EQ(looking.basis, Matrix3());
	looking = t.looking_at(Vector3(1, 0, 0), Vector3(0, 1, 0));
	EXPECT_TRUE(near_v3(looking.basis.get_axis(2), Vector3(-1, 0, 0)));
	EXPECT_TRUE(near_v3(looking.basis.get_axis(0), Vector3(0, 0, 1)));
	EXPECT_TRUE(near_v3(looking.basis.get_axis(1), Vector3(0, 1, 0)));
	Transform eye;
	eye.set_look_at(Vector3(5, 5, 5), Vector3(0, 0, 0), Vector3(0, 1, 0));
	EXPECT_EQ(eye.origin, Vector3(5, 5, 5));
	EXPECT_TRUE(near_v3(eye.basis.xform(Vector3(0, 0, -1)), Vector3(-1, -1, -1).normalized()));

	Transform turned(Matrix3(Vector3(0, 0, 1), Math_PI / 2), Vector3(1, 1, 1));
	Transform moved = turned.translated(Vector3(1, 0, 0));
	EXPECT_TRUE(near_v3(moved.origin, Vector3(1, 0, 1), 1e-6));
	turned.translate(0, 0, 2);
	EXPECT_EQ(turned.origin, Vector3(1, 1, 3));

	Transform s(Matrix3(), Vector3(1, 2, 3));
	EXPECT_EQ(s.scaled(Vector3(2, 3, 4)), Transform(Matrix3(2, 0, 0, 0, 3, 0, 0, 0, 4), Vector3(2, 6, 12)));
	Transform sb = s;
	sb.scale_basis(Vector3(2, 2, 2));
	EXPECT_EQ(sb.origin, Vector3(1, 2, 3));

	Transform r = s.rotated(Vector3(0, 1, 0), 0.5f);
	EXPECT_EQ(r.origin, Vector3(1, 2, 3)); // turns in place
	EXPECT_EQ(r.basis, Matrix3(Vector3(0, 1, 0), 0.5f));
	Transform rb = s;
	rb.rotate_basis(Vector3(0, 1, 0), 0.5f);
	EXPECT_EQ(rb, r);

	Transform skewed(Matrix3(2, 1, 0, 0, 3, 0, 0, 0, 1), Vector3(4, 5, 6));
	Transform on = skewed.orthonormalized();
	EXPECT_TRUE(near_m3(on.basis * on.basis.transposed(), Matrix3()));
	EXPECT_EQ(on.origin, Vector3(4, 5, 6));
}

TEST(Transform, BoxesAndPlanes) {
	Transform t(Matrix3(Vector3(0, 0, 1), Math_PI / 2), Vector3(10, 0, 0));
	AABB box = t.xform(AABB(Vector3(0, 0, 0), Vector3(2, 1, 1)));
	EXPECT_TRUE(near_v3(box.pos, Vector3(10, -2, 0), 1e-6));
	EXPECT_TRUE(near_v3(box.size, Vector3(1, 2, 1), 1e-6));
	AABB back = t.xform_inv(box);
	EXPECT_TRUE(near_v3(back.pos, Vector3(0, 0, 0), 1e-5));
	EXPECT_TRUE(near_v3(back.size, Vector3(2, 1, 1), 1e-5));

	Plane p(Vector3(1, 0, 0), 2);
	Plane moved = t.xform(p);
	EXPECT_TRUE(near_plane(moved, Plane(Vector3(0, -1, 0), 2), 1e-6));
	EXPECT_TRUE(near_plane(t.xform_inv(moved), p, 1e-5));
}

TEST(Transform, InterpolationReachesBothEnds) {
	Transform a(Matrix3(Vector3(0, 1, 0), 0.3f).scaled(Vector3(1, 2, 3)), Vector3(1, 0, 0));
	Transform b(Matrix3(Vector3(1, 0, 0), 1.2f).scaled(Vector3(3, 2, 1)), Vector3(0, 4, 0));
	Transform at0 = a.interpolate_with(b, 0);
	Transform at1 = a.interpolate_with(b, 1);
	EXPECT_TRUE(near_m3(at0.basis, a.basis, 1e-5));
	EXPECT_EQ(at0.origin, a.origin);
	EXPECT_TRUE(near_m3(at1.basis, b.basis, 1e-5));
	EXPECT_EQ(at1.origin, b.origin);
	Transform half = a.interpolate_with(b, 0.5f);
	EXPECT_TRUE(near_v3(half.origin, Vector3(0.5f, 2, 0)));
	EXPECT_TRUE(near_v3(half.basis.get_scale(), Vector3(2, 2, 2), 1e-5));
}
