// CameraMatrix: perspective and orthogonal projections read back (distances,
// field of view, aspect), the world-space planes and corners, products and the
// inversion that leaves a singular matrix alone.
#include <gtest/gtest.h>

#include <random>

#include "core/math/camera_matrix.h"
#include "core/ustring.h"
#include "tests/core/math/math_test_utils.h"
#include "tests/support/report_capture.h"

namespace {

::testing::AssertionResult near_cm(const CameraMatrix &p_a, const CameraMatrix &p_b, double p_tol) {
	// Elements are compared column by column, and the first pair that differs is reported with its
	// indices, so a failure names the exact element.
	for (int c = 0; c < 4; c++) {
		for (int r = 0; r < 4; r++) {
			// The test is written as a negated <= so that a NaN on either side fails; a plain >
			// would let NaN through as near.
			if (!(std::fabs(p_a.matrix[c][r] - p_b.matrix[c][r]) <= p_tol))
				return ::testing::AssertionFailure() << "element [" << c << "][" << r << "]: " << p_a.matrix[c][r] << " vs " << p_b.matrix[c][r];
		}
	}
	return ::testing::AssertionSuccess();
}

// Exact comparison, for results that must match to the last bit or stay untouched. A matrix
// holding a NaN is not even the same as itself.
bool same(const CameraMatrix &p_a, const CameraMatrix &p_b) {
	for (int c = 0; c < 4; c++) {
		for (int r = 0; r < 4; r++) {
			if (p_a.matrix[c][r] != p_b.matrix[c][r])
				return false;
		}
	}
	return true;
}

// Shared fixture. The tangent of half of 90 degrees is 1, so the view is as wide to each side as
// it is deep: half extents of 1 at the near distance and 100 at the far one.
CameraMatrix perspective() {
	CameraMatrix p;
	p.set_perspective(90, 1, 1, 100, false);
	return p;
}

} // namespace

TEST(CameraMatrix, PerspectiveElementsAndReadBack) {
	CameraMatrix p = perspective();
	EXPECT_NEAR(p.matrix[0][0], 1, 1e-6);
	EXPECT_NEAR(p.matrix[1][1], 1, 1e-6);
	// With near 1 and far 100 these are -(100 + 1) / (100 - 1) and -2 * 100 * 1 / (100 - 1).
	EXPECT_FLOAT_EQ(p.matrix[2][2], -101.0f / 99.0f);
	EXPECT_FLOAT_EQ(p.matrix[3][2], -200.0f / 99.0f);
	// The first index is the column and the second the row, so this -1 in the bottom row makes w
	// equal to -z, the depth in front of a camera that looks down -z.
	EXPECT_EQ(p.matrix[2][3], -1);
	EXPECT_EQ(p.matrix[3][3], 0);

	EXPECT_NEAR(p.get_z_near(), 1, 1e-5);
	// Far follows from the elements as (-200/99) / (-101/99 + 1). That divisor is only about
	// -0.02, which magnifies rounding, hence a looser tolerance than for near.
	EXPECT_NEAR(p.get_z_far(), 100, 1e-3);
	EXPECT_NEAR(p.get_fov(), 90, 1e-4);
	EXPECT_NEAR(p.get_aspect(), 1, 1e-5);
	real_t w, h;
	p.get_viewport_size(w, h);
	// The sizes are half extents of the near plane: it spans -1 to 1, and 1 comes back, not 2.
	EXPECT_NEAR(w, 1, 1e-5);
	EXPECT_NEAR(h, 1, 1e-5);

	CameraMatrix wide;
	// The final true makes 90 the horizontal angle, the one get_fov reads back. Taken as vertical
	// with aspect 2, it would give about 126.9 across.
	wide.set_perspective(90, 2, 1, 100, true);
	EXPECT_NEAR(wide.get_fov(), 90, 1e-4);
	EXPECT_NEAR(wide.get_aspect(), 2, 1e-5);

	CameraMatrix tall;
	tall.set_perspective(60, 1.5f, 0.5f, 50);
	EXPECT_NEAR(tall.get_z_near(), 0.5f, 1e-5);
	EXPECT_NEAR(tall.get_z_far(), 50, 1e-3);
	tall.get_viewport_size(w, h);
	// Half the height is near * tan(fov / 2), 0.5 * tan(30 degrees) or about 0.289; the width is
	// that times the aspect, about 0.433.
	EXPECT_NEAR(h, 0.5 * tan(Math::deg2rad(30)), 1e-5);
	EXPECT_NEAR(w, 0.5 * 1.5 * tan(Math::deg2rad(30)), 1e-5);

	// Degenerate arguments leave the previous matrix in place.
	CameraMatrix kept = perspective();
	// Equal near and far would divide by zero in the depth terms. The exact comparison works
	// because the same arguments build the same matrix.
	kept.set_perspective(70, 1, 5, 5);
	EXPECT_TRUE(same(kept, perspective()));
	kept.set_perspective(70, 0, 1, 5);
	kept.set_perspective(0, 1, 1, 5);
	EXPECT_TRUE(same(kept, perspective()));
}

TEST(CameraMatrix, ProjectionPlanesFaceOut) {
	const real_t k = Math_SQRT12;
	// A point is over a plane when normal.dot(point) - d is positive, and over means outside the
	// view: (-3, 0, -2) is 3k - 2k = k over the left plane. The rows follow the order of the
	// PLANE_ indices.
	const Plane expected[6] = {
		Plane(0, 0, 1, -1), // near
		Plane(0, 0, -1, 100), // far
		Plane(-k, 0, k, 0), // left
		Plane(0, k, k, 0), // top
		Plane(k, 0, k, 0), // right
		Plane(0, -k, k, 0), // bottom
	};
	Vector<Plane> planes = perspective().get_projection_planes(Transform());
	ASSERT_EQ(planes.size(), 6);
	for (int i = 0; i < 6; i++)
		EXPECT_TRUE(near_plane(planes[i], expected[i], i == CameraMatrix::PLANE_FAR ? 1e-3 : 1e-5)) << i;

	// The camera's own frame carries the planes: moved back by 10, the near plane moves too.
	Transform moved(Matrix3(), Vector3(0, 0, 10));
	Vector<Plane> world = perspective().get_projection_planes(moved);
	// Near now lies at z = 10 - 1 = 9. Far lies at z = 10 - 100 = -90 and faces -z, so its d is
	// 90.
	EXPECT_TRUE(near_plane(world[CameraMatrix::PLANE_NEAR], Plane(0, 0, 1, 9), 1e-4));
	EXPECT_TRUE(near_plane(world[CameraMatrix::PLANE_FAR], Plane(0, 0, -1, 90), 1e-3));
	// A point in view is over none of them.
	for (int i = 0; i < 6; i++)
		EXPECT_FALSE(world[i].is_point_over(Vector3(0.5f, -0.5f, 0))) << i;
}

TEST(CameraMatrix, Endpoints) {
	Vector3 points[8];
	ASSERT_TRUE(perspective().get_endpoints(Transform(), points));
	// Order matters to whoever indexes the result: four near corners, then four far ones, with +x
	// before -x and, within that, +y before -y.
	const Vector3 expected[8] = {
		Vector3(1, 1, -1),
		Vector3(1, -1, -1),
		Vector3(-1, 1, -1),
		Vector3(-1, -1, -1),
		Vector3(100, 100, -100),
		Vector3(100, -100, -100),
		Vector3(-100, 100, -100),
		Vector3(-100, -100, -100),
	};
	for (int i = 0; i < 8; i++)
		EXPECT_TRUE(near_v3(points[i], expected[i], 1e-3)) << i;

	// Without perspective the corners keep their x and y at any depth, so points 0 and 4 differ in
	// z alone.
	CameraMatrix ortho;
	ortho.set_orthogonal(-1, 1, -1, 1, 0.5f, 10);
	ASSERT_TRUE(ortho.get_endpoints(Transform(), points));
	EXPECT_TRUE(near_v3(points[0], Vector3(1, 1, -0.5f), 1e-5));
	EXPECT_TRUE(near_v3(points[4], Vector3(1, 1, -10), 1e-4));

	ReportCapture capture;
	CameraMatrix zero;
	zero.set_zero();
	EXPECT_FALSE(zero.get_endpoints(Transform(), points));
	ASSERT_EQ(capture.count(), 1u);
	// The full text is compared, so rewording the condition in get_endpoints, or renaming its
	// variable, breaks this test.
	EXPECT_EQ(capture.last().error, "Condition ' !res ' is true. returned: false");
	EXPECT_EQ(capture.last().function, "get_endpoints");
	EXPECT_EQ(capture.last().file, "core/math/camera_matrix.cpp");
}

TEST(CameraMatrix, OrthogonalForms) {
	CameraMatrix by_size, by_sides;
	// The first argument is a full extent, not a half. With the flag false it is the height, so
	// aspect 2 gives a width of 20; with true it is the width, and the height becomes 5.
	by_size.set_orthogonal(10, 2, 1, 100, false);
	by_sides.set_orthogonal(-10, 10, -5, 5, 1, 100);
	EXPECT_TRUE(same(by_size, by_sides));
	by_size.set_orthogonal(10, 2, 1, 100, true);
	by_sides.set_orthogonal(-5, 5, -2.5f, 2.5f, 1, 100);
	EXPECT_TRUE(same(by_size, by_sides));
	EXPECT_NEAR(by_sides.get_z_near(), 1, 1e-5);
	EXPECT_NEAR(by_sides.get_z_far(), 100, 1e-4);
	EXPECT_TRUE(near_v3(by_sides.xform(Vector3(5, 2.5f, -1)), Vector3(1, 1, -1), 1e-6));

	CameraMatrix frustum;
	// Sides at 1 for a near distance of 1 mean a 45 degree half angle, so this is the fixture
	// again, up to the rounding of the tangent.
	frustum.set_frustum(-1, 1, -1, 1, 1, 100);
	EXPECT_TRUE(near_cm(frustum, perspective(), 1e-6));
}

TEST(CameraMatrix, InversionAndProducts) {
	CameraMatrix id;
	id.invert();
	EXPECT_TRUE(same(id, CameraMatrix()));

	CameraMatrix s, expected;
	// Powers of two have exact reciprocals, which allows an exact comparison here.
	s.make_scale(Vector3(2, 4, 8));
	expected.make_scale(Vector3(0.5f, 0.25f, 0.125f));
	EXPECT_TRUE(same(s.inverse(), expected));

	CameraMatrix p = perspective();
	EXPECT_TRUE(near_cm(p * p.inverse(), CameraMatrix(), 1e-5));
	std::mt19937 rng(21);
	std::uniform_real_distribution<float> d(-2, 2);
	for (int n = 0; n < 20; n++) {
		CameraMatrix m;
		for (int c = 0; c < 4; c++) {
			// Adding 3 to the diagonal puts it between 1 and 5, which makes nearly singular draws
			// unlikely, though it does not rule them out.
			for (int r = 0; r < 4; r++)
				m.matrix[c][r] = d(rng) + (c == r ? 3 : 0);
		}
		EXPECT_TRUE(near_cm(m * m.inverse(), CameraMatrix(), 1e-4)) << n;
		EXPECT_TRUE(near_cm(m.inverse() * m, CameraMatrix(), 1e-4)) << n;
	}

	// The product applies the right operand first.
	CameraMatrix t(Transform(Matrix3(Vector3(0, 1, 0), 0.4f), Vector3(1, 2, 3)));
	Vector3 v(0.3f, -0.2f, -2);
	// The bottom row of t is 0, 0, 0, 1, so its own xform divides by 1 and chaining the two calls
	// matches the single product.
	EXPECT_TRUE(near_v3((p * t).xform(v), p.xform(t.xform(v)), 1e-5));

	ReportCapture capture;
	CameraMatrix zero;
	zero.set_zero();
	zero.invert();
	CameraMatrix all_zero;
	all_zero.set_zero();
	EXPECT_TRUE(same(zero, all_zero));

	CameraMatrix rank3 = perspective();
	for (int c = 0; c < 4; c++)
		rank3.matrix[c][1] = rank3.matrix[c][0]; // two equal rows
	// The copy has to be taken first, since invert works in place.
	CameraMatrix before = rank3;
	rank3.invert();
	EXPECT_TRUE(same(rank3, before)); // untouched, not half eliminated
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.last().error, "Condition ' Math::abs(det) < 1e-7 ' is true.");
	EXPECT_EQ(capture.last().function, "invert");
}

TEST(CameraMatrix, PlanesBiasFitAndTransforms) {
	CameraMatrix s;
	s.make_scale(Vector3(2, 3, 4));
	// The plane serves as a plain four-component vector with d as w: each part is scaled and
	// nothing is divided or normalized.
	EXPECT_EQ(s.xform4(Plane(1, 1, 1, 1)), Plane(2, 3, 4, 1));

	CameraMatrix bias;
	bias.set_light_bias();
	// Bias maps -1..1 to 0..1 by halving and adding 0.5. Those steps are exact in floating point,
	// so a tolerance of 0 holds.
	EXPECT_TRUE(near_v3(bias.xform(Vector3(-1, -1, -1)), Vector3(0, 0, 0), 0));
	EXPECT_TRUE(near_v3(bias.xform(Vector3(1, 1, 1)), Vector3(1, 1, 1), 0));

	CameraMatrix fit;
	fit.scale_translate_to_fit(AABB(Vector3(0, 0, 0), Vector3(2, 2, 2)));
	EXPECT_EQ(fit.xform(Vector3(0, 0, 0)), Vector3(-1, -1, -1));
	EXPECT_EQ(fit.xform(Vector3(2, 2, 2)), Vector3(1, 1, 1));
	// The second argument of the box is its size, so it spans -3..3, 1..2 and 10..14, and its
	// centre (0, 1.5, 12) must land on the origin. Reusing fit also shows that the old contents
	// are replaced.
	fit.scale_translate_to_fit(AABB(Vector3(-3, 1, 10), Vector3(6, 1, 4)));
	EXPECT_TRUE(near_v3(fit.xform(Vector3(0, 1.5f, 12)), Vector3(0, 0, 0), 1e-6));

	Transform t(Matrix3(Vector3(1, 2, 3).normalized(), 0.8f).scaled(Vector3(1, 2, 3)), Vector3(4, 5, 6));
	CameraMatrix from_t(t);
	EXPECT_EQ(Transform(from_t), t);
	EXPECT_EQ(from_t.matrix[3][0], 4);
	// The matrix is indexed column first and the basis row first, hence the swapped indices.
	EXPECT_EQ(from_t.matrix[0][1], t.basis[1][0]);
	EXPECT_EQ(from_t.matrix[0][3], 0);
	EXPECT_EQ(from_t.matrix[3][3], 1);
	EXPECT_TRUE(near_v3(from_t.xform(Vector3(1, -1, 2)), t.xform(Vector3(1, -1, 2)), 1e-5));
}

TEST(CameraMatrix, TextFormShowsOneColumnPerLine) {
	EXPECT_STREQ(String(CameraMatrix()).utf8().get_data(), "\n1, 0, 0, 0\n0, 1, 0, 0\n0, 0, 1, 0\n0, 0, 0, 1");
	// Identity reads the same by rows or columns; a translation, kept in column 3, tells them
	// apart by filling the last line.
	CameraMatrix t(Transform(Matrix3(), Vector3(7, 8, 9)));
	EXPECT_STREQ(String(t).utf8().get_data(), "\n1, 0, 0, 0\n0, 1, 0, 0\n0, 0, 1, 0\n7, 8, 9, 1");
}
