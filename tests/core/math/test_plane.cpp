// Plane: normalization with a zero normal, the three-point rule, three-plane
// meeting points and the ray and segment tests with their tolerances.
#include <gtest/gtest.h>

#include "core/math/plane.h"
#include "tests/core/math/math_test_utils.h"

// Checks Plane on small cases whose answers can be worked out by hand. A plane holds a normal and
// a distance d, and its points satisfy normal.dot(point) = d, which is where most expected numbers
// come from. Each test builds its own planes, so the tests share no state and can run in any
// order.
TEST(Plane, Normalization) {
	EXPECT_EQ(Plane(Vector3(0, 0, 0), 5).normalized(), Plane(0, 0, 0, 0));
	// Normal and d are divided by the same length, here 2, so the plane keeps its place: (0, 2, 0)
	// with d 4 becomes (0, 1, 0) with d 2.
	EXPECT_EQ(Plane(Vector3(0, 2, 0), 4).normalized(), Plane(0, 1, 0, 2));
	Plane p(0, 0, -3, 6);
	p.normalize();
	EXPECT_EQ(p, Plane(0, 0, -1, 2));
}

TEST(Plane, PointsAndDistances) {
	Plane p(Vector3(0, 1, 0), 5);
	EXPECT_EQ(p.get_any_point(), Vector3(0, 5, 0));
	EXPECT_EQ(p.distance_to(Vector3(3, 7, 1)), 2);
	EXPECT_TRUE(p.is_point_over(Vector3(0, 6, 0)));
	// A point exactly on the plane does not count as over it.
	EXPECT_FALSE(p.is_point_over(Vector3(0, 5, 0)));
	EXPECT_TRUE(p.has_point(Vector3(9, 5.000001f, 9)));
	EXPECT_EQ(p.project(Vector3(1, 9, 2)), Vector3(1, 5, 2));
	EXPECT_EQ(-p, Plane(0, -1, 0, -5));

	const struct {
		Vector3 normal;
		Vector3 expected;
	} perpendiculars[] = {
		{ Vector3(1, 0, 0), Vector3(0, 1, 0) },
		{ Vector3(0, 0, 1), Vector3(1, 0, 0) },
		{ Vector3(0, 1, 0), Vector3(1, 0, 0) },
	};
	for (const auto &r : perpendiculars)
		EXPECT_EQ(Plane(r.normal, 0).get_any_perpendicular_normal(), r.expected) << fmt_vec(r.normal);
	Vector3 n = Vector3(1, 2, 3).normalized();
	Vector3 perp = Plane(n, 0).get_any_perpendicular_normal();
	EXPECT_NEAR(perp.dot(n), 0, 1e-6);
	EXPECT_NEAR(perp.length(), 1, 1e-6);
}

TEST(Plane, ThreePointRuleFollowsTheWinding) {
	Vector3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
	EXPECT_EQ(Plane(a, b, c, CLOCKWISE), Plane(0, 0, -1, 0));
	EXPECT_EQ(Plane(a, b, c, COUNTERCLOCKWISE), Plane(0, 0, 1, 0));
	// With no winding given the clockwise rule applies: the normal is (0, 0, -1), so d is -1 * 2 =
	// -2.
	EXPECT_EQ(Plane(Vector3(0, 0, 2), Vector3(1, 0, 2), Vector3(0, 1, 2)), Plane(0, 0, -1, -2));
	EXPECT_EQ(Plane(a, a, c), Plane(0, 0, 0, 0)); // degenerate: zero normal
	EXPECT_EQ(Plane(Vector3(1, 2, 3), Vector3(0, 0, 1)), Plane(0, 0, 1, 3));
}

TEST(Plane, IntersectThree) {
	Plane x(1, 0, 0, 1), y(0, 1, 0, 2), z(0, 0, 1, 3);
	Vector3 at;
	ASSERT_TRUE(x.intersect_3(y, z, &at));
	EXPECT_EQ(at, Vector3(1, 2, 3));
	EXPECT_TRUE(x.intersect_3(y, z)); // no output asked for
	// The planes x = 1 and x = 5 are parallel and share no point.
	EXPECT_FALSE(x.intersect_3(Plane(1, 0, 0, 5), z, &at));

	// The meeting point solves x + y = 1 with y = 2, which gives (-1, 2, 3); the normalized plane
	// is rounded, hence the tolerances below.
	Plane tilted = Plane(Vector3(1, 1, 0), 1).normalized();
	ASSERT_TRUE(tilted.intersect_3(y, z, &at));
	EXPECT_NEAR(tilted.distance_to(at), 0, 1e-6);
	EXPECT_NEAR(y.distance_to(at), 0, 1e-6);
}

TEST(Plane, RayAndSegmentTests) {
	const Plane ground(0, 1, 0, 0);
	const struct {
		Vector3 from, dir;
		bool hit;
		Vector3 at;
	} rays[] = {
		{ Vector3(0, 1, 0), Vector3(0, -1, 0), true, Vector3(0, 0, 0) },
		{ Vector3(0, 1, 0), Vector3(0, 1, 0), false, Vector3() },
		{ Vector3(0, 1, 0), Vector3(1, 0, 0), false, Vector3() }, // parallel
		{ Vector3(2, -1, 0), Vector3(1, 1, 0), true, Vector3(3, 0, 0) }, // from under
		{ Vector3(0, 0.000001f, 0), Vector3(0, 1, 0), true, Vector3(0, 0, 0) }, // within tolerance behind
	};
	for (const auto &r : rays) {
		// A start value unlike any expected point makes a hit that leaves the output unwritten
		// fail, even where (0, 0, 0) is expected.
		Vector3 at(7, 7, 7);
		EXPECT_EQ(ground.intersects_ray(r.from, r.dir, &at), r.hit) << fmt_vec(r.from) << fmt_vec(r.dir);
		if (r.hit) {
			EXPECT_TRUE(near_v3(at, r.at, 1e-6));
		}
	}

	const struct {
		Vector3 begin, end;
		bool hit;
		Vector3 at;
	} segments[] = {
		{ Vector3(0, 1, 0), Vector3(0, -1, 0), true, Vector3(0, 0, 0) },
		{ Vector3(0, 2, 0), Vector3(0, 1, 0), false, Vector3() },
		{ Vector3(0, -1, 0), Vector3(4, 1, 0), true, Vector3(2, 0, 0) },
		{ Vector3(0, 1, 0), Vector3(0, 0, 0), true, Vector3(0, 0, 0) }, // ends on the plane
		{ Vector3(0, 1, 0), Vector3(5, 1, 0), false, Vector3() },
	};
	for (const auto &s : segments) {
		Vector3 at(7, 7, 7);
		EXPECT_EQ(ground.intersects_segment(s.begin, s.end, &at), s.hit) << fmt_vec(s.begin) << fmt_vec(s.end);
		if (s.hit) {
			EXPECT_TRUE(near_v3(at, s.at, 1e-6));
		}
	}
}

TEST(Plane, AlmostLike) {
	Plane p(0, 1, 0, 2);
	EXPECT_TRUE(p.is_almost_like(Plane(0, 1, 0, 2.00005f)));
	EXPECT_FALSE(p.is_almost_like(Plane(0, 1, 0, 2.0002f)));
	EXPECT_FALSE(p.is_almost_like(Plane(0, -1, 0, 2)));
	// A tilt of 0.01 leaves a dot product of about 0.99995 with the original normal and passes;
	// 0.1 gives about 0.995 and does not.
	EXPECT_TRUE(p.is_almost_like(Plane(Vector3(0.01f, 1, 0).normalized(), 2)));
	EXPECT_FALSE(p.is_almost_like(Plane(Vector3(0.1f, 1, 0).normalized(), 2)));
}
