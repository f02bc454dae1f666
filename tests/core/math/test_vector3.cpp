// Vector3: the axis tie rules, checked axis access, snapping, the clockwise
// axis rotation and the cubic splines.
#include <gtest/gtest.h>

#include "core/math/vector3.h"
#include "tests/core/math/math_test_utils.h"
#include "tests/support/report_capture.h"

// When components tie, min_axis gives the last tied axis and max_axis the first. For (1, 1, 1)
// that is 2 and 0; for (0, 5, 5) the largest is axis 1, not 2.
TEST(Vector3, AxisTieRules) {
	const struct {
		Vector3 v;
		int min, max;
	} rows[] = {
		{ Vector3(1, 1, 1), 2, 0 },
		{ Vector3(1, 1, 2), 1, 2 },
		{ Vector3(2, 2, 1), 2, 0 },
		{ Vector3(3, 1, 2), 1, 0 },
		{ Vector3(-1, 0, 5), 0, 2 },
		{ Vector3(0, 5, 5), 0, 1 },
	};
	for (const auto &r : rows) {
		EXPECT_EQ(r.v.min_axis(), r.min) << fmt_vec(r.v);
		EXPECT_EQ(r.v.max_axis(), r.max) << fmt_vec(r.v);
	}
}

TEST(Vector3, CheckedAxisAccess) {
	Vector3 v(4, 5, 6);
	EXPECT_EQ(v.get_axis(1), 5);
	v.set_axis(2, 9);
	EXPECT_EQ(v, Vector3(4, 5, 9));
	EXPECT_EQ(v[0], 4);

	// The capture starts after the valid calls. The three bad ones below file one report each, in
	// call order, which is why reports[2] belongs to set_axis. A bad read gives 0 and a bad write
	// leaves the vector as it was.
	ReportCapture capture;
	EXPECT_EQ(v.get_axis(3), 0);
	EXPECT_EQ(v.get_axis(-1), 0);
	v.set_axis(3, 1);
	EXPECT_EQ(v, Vector3(4, 5, 9));
	ASSERT_EQ(capture.count(), 3u);
	EXPECT_EQ(capture.reports[0].error, "Index p_axis out of size (3).");
	EXPECT_EQ(capture.reports[0].function, "get_axis");
	EXPECT_EQ(capture.reports[0].file, "core/math/vector3.cpp");
	EXPECT_EQ(capture.reports[2].function, "set_axis");
}

TEST(Vector3, ArithmeticAndNormalization) {
	// A zero vector has no direction; it must come back as zero, not as the result of dividing by
	// its zero length.
	EXPECT_EQ(Vector3(0, 0, 0).normalized(), Vector3(0, 0, 0));
	EXPECT_EQ(Vector3(0, 3, 4).normalized(), Vector3(0, 0.6f, 0.8f));
	EXPECT_EQ(Vector3(2, 3, 6).length(), 7);
	EXPECT_EQ(Vector3(1, 0, 0).cross(Vector3(0, 1, 0)), Vector3(0, 0, 1));
	EXPECT_EQ(Vector3(1, 2, 3).dot(Vector3(4, -5, 6)), 12);
	EXPECT_EQ(Vector3(1, 2, 3) * Vector3(2, 2, 2) - Vector3(1, 1, 1) / 2.0f, Vector3(1.5f, 3.5f, 5.5f));
	EXPECT_EQ(-Vector3(1, -2, 3), Vector3(-1, 2, -3));
	EXPECT_EQ(Vector3(1, 1, 1).distance_to(Vector3(3, 4, 7)), 7);
	EXPECT_EQ(Vector3(0, 0, 0).linear_interpolate(Vector3(2, 4, 8), 0.25f), Vector3(0.5f, 1, 2));
	// The receiver is the unit normal and the argument the vector acted on: with normal y, slide
	// removes the y part of (3, 5, 1) and reflect negates it.
	EXPECT_EQ(Vector3(0, 1, 0).slide(Vector3(3, 5, 1)), Vector3(3, 0, 1));
	EXPECT_EQ(Vector3(0, 1, 0).reflect(Vector3(3, 5, 1)), Vector3(3, -5, 1));
	EXPECT_FLOAT_EQ(Vector3(1, 0, 0).angle_to(Vector3(0, 2, 0)), Math_PI / 2);
	// Ordering goes by x first and by later components on a tie; equal vectors are not less than
	// each other.
	EXPECT_TRUE(Vector3(1, 9, 9) < Vector3(2, 0, 0));
	EXPECT_TRUE(Vector3(1, 1, 0) < Vector3(1, 1, 1));
	EXPECT_FALSE(Vector3(1, 1, 1) < Vector3(1, 1, 1));
}

TEST(Vector3, Snapping) {
	// 1.26 / 0.5 is 2.52, which rounds to 3 steps, so 1.5; the negative side mirrors it.
	EXPECT_EQ(Vector3(1.26f, -1.26f, 0).snapped(0.5f), Vector3(1.5f, -1.5f, 0));
	EXPECT_EQ(Vector3(1.26f, -1.26f, 0.1f).snapped(0), Vector3(1.26f, -1.26f, 0.1f));
	Vector3 v(0.00004f, 0.00006f, 7);
	v.snap(0.0001f);
	EXPECT_NE(v.x, v.y); // neighbours that snap to different multiples stay apart
}

TEST(Vector3, RotationTurnsClockwiseSeenFromTheAxisTip) {
	EXPECT_TRUE(near_v3(Vector3(1, 0, 0).rotated(Vector3(0, 0, 1), Math_PI / 2), Vector3(0, -1, 0), 1e-6));
	EXPECT_TRUE(near_v3(Vector3(0, 1, 0).rotated(Vector3(1, 0, 0), Math_PI / 2), Vector3(0, 0, -1), 1e-6));
	EXPECT_TRUE(near_v3(Vector3(0, 0, 1).rotated(Vector3(0, 1, 0), Math_PI / 2), Vector3(-1, 0, 0), 1e-6));

	// The closed form v c + (v x a) s + a (a . v)(1 - c) gives the same turn.
	Vector3 axis = Vector3(1, 2, 3).normalized();
	Vector3 v(0.3f, -1.2f, 2.5f);
	real_t phi = 0.9f;
	double c = cos(phi), s = sin(phi);
	// The operand order in v.cross(axis) sets the direction: for v = (1, 0, 0) and a = (0, 0, 1)
	// it is (0, -1, 0), the clockwise quarter turn. Swapping them would turn the other way.
	Vector3 closed = v * c + v.cross(axis) * s + axis * axis.dot(v) * (1 - c);
	EXPECT_TRUE(near_v3(v.rotated(axis, phi), closed, 1e-5));
	Vector3 in_place = v;
	in_place.rotate(axis, phi);
	EXPECT_EQ(in_place, v.rotated(axis, phi));
}

TEST(Vector3, CubicSplines) {
	Vector3 pre(-1, 0, 2), a(0, 0, 0), b(1, 2, 0), post(3, 1, 1);
	EXPECT_EQ(a.cubic_interpolate(b, pre, post, 0), a);
	EXPECT_EQ(a.cubic_interpolate(b, pre, post, 1), b);
	EXPECT_EQ(a.cubic_interpolaten(b, pre, post, 0), a);
	EXPECT_TRUE(near_v3(a.cubic_interpolaten(b, pre, post, 1), b));

	// Evenly spaced control points: both splines agree.
	Vector3 p0(0, 0, 0), p1(1, 1, 0), p2(2, 2, 0), p3(3, 3, 0);
	for (real_t t : { 0.1f, 0.5f, 0.9f })
		EXPECT_TRUE(near_v3(p1.cubic_interpolaten(p2, p0, p3, t), p1.cubic_interpolate(p2, p0, p3, t)));

	// A far outer point no longer drags the curve: it is brought to the middle length.
	Vector3 far_post(100, 1, 0);
	Vector3 near_post(2 + 1, 1, 0);
	Vector3 q0(-1, 0, 0), q1(0, 0, 0), q2(1, 0, 0);
	// q2 to far_post is (99, 1, 0), about 99 long, while the middle segment is 1 long. The
	// expected curve therefore puts the outer point one unit from q2 in the same direction.
	EXPECT_TRUE(near_v3(q1.cubic_interpolaten(q2, q0, far_post, 0.5f),
	        q1.cubic_interpolate(q2, q0, q2 + (far_post - q2).normalized(), 0.5f)));
	// The plain spline takes the outer point at its full distance, so moving it from x = 100 to x
	// = 3 must shift the midpoint.
	EXPECT_FALSE(near_v3(q1.cubic_interpolate(q2, q0, far_post, 0.5f), q1.cubic_interpolate(q2, q0, near_post, 0.5f)));
}
