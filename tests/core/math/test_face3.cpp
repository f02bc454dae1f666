// Face3 against the unit right triangle in z = 0: hits, planes by winding,
// splitting, side tests, the box overlap test, support points and closest
// points, plus random points that must land inside.
#include <gtest/gtest.h>

#include "core/math/face3.h"
#include "core/ustring.h"
#include "tests/core/math/math_test_utils.h"
#include "tests/support/report_capture.h"

namespace {

// Seen from +z the corners run counterclockwise. The expected normals, sides and support points
// below all depend on this order.
const Face3 tri(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0));

} // namespace

TEST(Face3, RayAndSegmentHits) {
	// Directions need not be unit length: the row with (0, 0, 3) reports the same point as a unit
	// direction would. Borders count as hits, while a ray lying in the plane does not.
	const struct {
		Vector3 from, dir;
		bool hit;
		Vector3 at;
	} rays[] = {
		{ Vector3(0.25f, 0.25f, 1), Vector3(0, 0, -1), true, Vector3(0.25f, 0.25f, 0) },
		{ Vector3(0.25f, 0.25f, 1), Vector3(0, 0, 1), false, Vector3() },
		{ Vector3(2, 2, 1), Vector3(0, 0, -1), false, Vector3() },
		{ Vector3(0.25f, 0.25f, -1), Vector3(0, 0, 3), true, Vector3(0.25f, 0.25f, 0) }, // from below
		{ Vector3(0, 0, 1), Vector3(0, 0, -1), true, Vector3(0, 0, 0) }, // a corner
		{ Vector3(0.5f, 0.5f, 1), Vector3(0, 0, -1), true, Vector3(0.5f, 0.5f, 0) }, // the long edge
		{ Vector3(-1, 0.5f, 0), Vector3(1, 0, 0), false, Vector3() }, // in the plane: parallel
	};
	for (const auto &r : rays) {
		// The start value lies off the triangle, so a hit that fails to write its point cannot
		// pass. After a miss the value is not checked.
		Vector3 at(9, 9, 9);
		EXPECT_EQ(tri.intersects_ray(r.from, r.dir, &at), r.hit) << fmt_vec(r.from) << fmt_vec(r.dir);
		if (r.hit) {
			EXPECT_TRUE(near_v3(at, r.at, 1e-6));
		}
	}
	EXPECT_TRUE(tri.intersects_ray(Vector3(0.25f, 0.25f, 1), Vector3(0, 0, -1)));

	Vector3 at;
	EXPECT_TRUE(tri.intersects_segment(Vector3(0.25f, 0.25f, 1), Vector3(0.25f, 0.25f, -1), &at));
	EXPECT_TRUE(near_v3(at, Vector3(0.25f, 0.25f, 0), 1e-6));
	// This one stops at z = 0.5, short of the plane. Together with the next two checks it fixes
	// the accepted range: the end of the segment counts, the start does not.
	EXPECT_FALSE(tri.intersects_segment(Vector3(0.25f, 0.25f, 1), Vector3(0.25f, 0.25f, 0.5f), &at));
	EXPECT_TRUE(tri.intersects_segment(Vector3(0.25f, 0.25f, 1), Vector3(0.25f, 0.25f, 0), &at)); // ends on it
	EXPECT_FALSE(tri.intersects_segment(Vector3(0.25f, 0.25f, 0), Vector3(0.25f, 0.25f, 1), &at)); // starts on it
}

TEST(Face3, PlanesAreaAndWinding) {
	// The winding names how the corners look from the side the normal points to. Ours look
	// clockwise from below, so CLOCKWISE gives -z.
	EXPECT_EQ(tri.get_plane(CLOCKWISE), Plane(0, 0, -1, 0));
	EXPECT_EQ(tri.get_plane(COUNTERCLOCKWISE), Plane(0, 0, 1, 0));
	EXPECT_EQ(tri.get_area(), 1); // twice the area
	EXPECT_EQ(tri.get_median_point(), Vector3(0.33333334f, 0.33333334f, 0));
	// These triangles sit at z = 1 instead of 0, so that the origin is on a definite side. Viewed
	// from there the first runs clockwise, and swapping its last two corners reverses that.
	EXPECT_EQ(Face3(Vector3(0, 0, 1), Vector3(1, 0, 1), Vector3(0, 1, 1)).get_clock_dir(), CLOCKWISE);
	EXPECT_EQ(Face3(Vector3(0, 0, 1), Vector3(0, 1, 1), Vector3(1, 0, 1)).get_clock_dir(), COUNTERCLOCKWISE);
	EXPECT_FALSE(tri.is_degenerate());
	EXPECT_TRUE(Face3(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(2, 0, 0)).is_degenerate());
	// Collinear corners have a zero cross product and so no normal. The result is an all-zero
	// plane, for which every point is at distance 0.
	EXPECT_EQ(Face3(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(2, 0, 0)).get_plane(), Plane(0, 0, 0, 0));
}

TEST(Face3, SplitByPlane) {
	// Both arrays need room for three entries, the largest count a split returns here.
	Face3 faces[3];
	bool over[3];
	ASSERT_EQ(tri.split_by_plane(Plane(1, 0, 0, 0.5f), faces, over), 3);
	// Cutting at x = 0.5 leaves a triangle around (1, 0, 0) on the over side and a four-sided
	// remainder, (0, 0), (0.5, 0), (0.5, 0.5), (0, 1), which comes back as two triangles. The over
	// piece is first.
	const Vector3 expected[3][3] = {
		{ Vector3(0.5f, 0, 0), Vector3(1, 0, 0), Vector3(0.5f, 0.5f, 0) },
		{ Vector3(0, 0, 0), Vector3(0.5f, 0, 0), Vector3(0.5f, 0.5f, 0) },
		{ Vector3(0.5f, 0.5f, 0), Vector3(0, 1, 0), Vector3(0, 0, 0) },
	};
	const bool expected_over[3] = { true, false, false };
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++)
			EXPECT_TRUE(near_v3(faces[i].vertex[j], expected[i][j], 1e-6)) << i << " " << j;
		EXPECT_EQ(over[i], expected_over[i]) << i;
	}

	// The plane is z = 5 and the triangle lies wholly below it, so it comes back whole, with its
	// corners in their old order.
	ASSERT_EQ(tri.split_by_plane(Plane(0, 0, 1, 5), faces, over), 1);
	EXPECT_EQ(faces[0].vertex[0], tri.vertex[0]);
	EXPECT_EQ(faces[0].vertex[2], tri.vertex[2]);
	EXPECT_FALSE(over[0]);

	// A corner on the plane and the others on opposite sides: two halves, each
	// holding that corner once.
	ASSERT_EQ(tri.split_by_plane(Plane(Vector3(1, -1, 0).normalized(), 0), faces, over), 2);
	// Distances to this plane have the sign of x - y: positive at (1, 0), negative at (0, 1), zero
	// at the origin. Just the long edge is cut, at (0.5, 0.5).
	EXPECT_TRUE(over[0]);
	EXPECT_FALSE(over[1]);
	EXPECT_TRUE(near_v3(faces[0].vertex[0], Vector3(0, 0, 0)));
	EXPECT_TRUE(near_v3(faces[0].vertex[1], Vector3(1, 0, 0)));
	EXPECT_TRUE(near_v3(faces[0].vertex[2], Vector3(0.5f, 0.5f, 0)));
	EXPECT_TRUE(near_v3(faces[1].vertex[0], Vector3(0, 0, 0)));
	EXPECT_TRUE(near_v3(faces[1].vertex[1], Vector3(0.5f, 0.5f, 0)));
	EXPECT_TRUE(near_v3(faces[1].vertex[2], Vector3(0, 1, 0)));
	// get_area gives 0.5 for each half and 1 for the whole, so the sum shows that the halves
	// neither overlap nor leave a gap.
	EXPECT_NEAR(faces[0].get_area() + faces[1].get_area(), tri.get_area(), 1e-6);

	// A corner on the plane and the others over it: the triangle itself, over,
	// with no zero-area sliver beside it.
	ASSERT_EQ(tri.split_by_plane(Plane(Vector3(1, 1, 0).normalized(), 0), faces, over), 1);
	EXPECT_TRUE(over[0]);
	EXPECT_EQ(faces[0].vertex[0], tri.vertex[0]);
	// Two corners on the plane: the triangle on the side of the third.
	ASSERT_EQ(tri.split_by_plane(Plane(0, -1, 0, 0), faces, over), 1);
	// The third corner (0, 1, 0) is at distance -1 from a plane facing -y, which makes the
	// triangle under.
	EXPECT_FALSE(over[0]);
	EXPECT_EQ(faces[0].vertex[2], tri.vertex[2]);
	// Wholly in the plane: the triangle on both sides.
	ASSERT_EQ(tri.split_by_plane(Plane(0, 0, 1, 0), faces, over), 2);
	// Code that collects both sides therefore receives a coplanar triangle twice, once flagged
	// over and once under.
	EXPECT_TRUE(over[0]);
	EXPECT_FALSE(over[1]);

	ReportCapture capture;
	// A degenerate face yields no pieces and one report, so a caller must be ready for a count of
	// 0.
	EXPECT_EQ(Face3(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(2, 0, 0)).split_by_plane(Plane(1, 0, 0, 0.5f), faces, over), 0);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().error, "Condition ' is_degenerate() ' is true. returned: 0");
	EXPECT_EQ(capture.last().function, "split_by_plane");
	EXPECT_EQ(capture.last().file, "core/math/face3.cpp");
}

TEST(Face3, SideOf) {
	EXPECT_EQ(tri.get_side_of(tri), Face3::SIDE_COPLANAR);
	Face3 lowered(Vector3(0, 0, -1), Vector3(1, 0, -1), Vector3(0, 1, -1));
	// The clockwise normal is -z, so a triangle at z = -1 is at distance +1, over. The other
	// winding flips the normal and with it the answer.
	EXPECT_EQ(tri.get_side_of(lowered, CLOCKWISE), Face3::SIDE_OVER);
	EXPECT_EQ(tri.get_side_of(lowered, COUNTERCLOCKWISE), Face3::SIDE_UNDER);
	// Corner distances are 1, -1 and 0 with the default winding; having both signs is what makes
	// it spanning.
	Face3 crossing(Vector3(0, 0, -1), Vector3(1, 0, 1), Vector3(0, 1, 0));
	EXPECT_EQ(tri.get_side_of(crossing), Face3::SIDE_SPANNING);
	// Corners on the plane take no side. The third is at distance 2 along -z, so it alone decides.
	Face3 touching(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, -2)); // two corners on the plane
	EXPECT_EQ(tri.get_side_of(touching), Face3::SIDE_OVER);
}

TEST(Face3, BoxOverlap) {
	// The box beside the long edge overlaps the triangle's range on x, y and z and straddles its
	// plane. It is apart only because its nearest corner has x + y = 1.2 against the edge's 1, so
	// dropping the cross axes would turn that row true.
	const struct {
		AABB box;
		bool overlaps;
	} rows[] = {
		{ AABB(Vector3(0.1f, 0.1f, -0.1f), Vector3(0.2f, 0.2f, 0.2f)), true },
		{ AABB(Vector3(0.6f, 0.6f, -0.1f), Vector3(0.2f, 0.2f, 0.2f)), false }, // beside the long edge: a cross axis
		{ AABB(Vector3(0.1f, 0.1f, 0.5f), Vector3(0.2f, 0.2f, 0.2f)), false }, // above: the plane
		{ AABB(Vector3(1.5f, 0, -0.1f), Vector3(0.2f, 0.2f, 0.2f)), false }, // beside: a box axis
		{ AABB(Vector3(-1, -1, -1), Vector3(3, 3, 2)), true }, // holds the whole triangle
	};
	for (const auto &r : rows)
		EXPECT_EQ(tri.intersects_aabb(r.box), r.overlaps) << fmt_vec(r.box.pos);
}

TEST(Face3, SupportPoints) {
	const Transform identity;
	// The whole face is returned just for the direction of its clockwise normal, -z. Along +z the
	// three corners tie as well, yet the first edge comes back. Directions such as (1, 1, 0) need
	// not be unit length.
	const struct {
		Vector3 normal;
		int count;
		Vector3 points[3];
	} rows[] = {
		{ Vector3(0, 0, -1), 3, { tri.vertex[0], tri.vertex[1], tri.vertex[2] } },
		{ Vector3(0, 0, 1), 2, { tri.vertex[0], tri.vertex[1] } },
		{ Vector3(1, 0, 0), 1, { Vector3(1, 0, 0) } },
		{ Vector3(1, 1, 0), 2, { tri.vertex[1], tri.vertex[2] } },
		{ Vector3(-1, -1, 0), 1, { Vector3(0, 0, 0) } },
	};
	for (const auto &r : rows) {
		Vector3 points[3];
		int count = -1;
		tri.get_support(r.normal, identity, points, &count, 3);
		// An assertion rather than an expectation, because the loop below uses count to index
		// arrays of three.
		ASSERT_EQ(count, r.count) << fmt_vec(r.normal);
		for (int i = 0; i < count; i++)
			EXPECT_EQ(points[i], r.points[i]) << fmt_vec(r.normal) << " " << i;
	}

	Vector3 points[3];
	int count = -1;
	tri.get_support(Vector3(0, 0, -1), identity, points, &count, 0);
	EXPECT_EQ(count, -1); // max 0 writes nothing
	// The limit cuts a three-corner support down to two.
	tri.get_support(Vector3(0, 0, -1), identity, points, &count, 2);
	EXPECT_EQ(count, 2);

	// The direction is taken into the triangle's frame and the points out of it.
	Transform moved(Matrix3(Vector3(0, 0, 1), Math_PI / 2), Vector3(5, 0, 0));
	// With this library's sign of rotation, the quarter turn about +z takes local +x to world -y.
	// World -y thus becomes local +x, whose single support is (1, 0, 0). The opposite sign would
	// select the edge at x = 0.
	tri.get_support(Vector3(0, -1, 0), moved, points, &count, 3);
	ASSERT_EQ(count, 1);
	EXPECT_TRUE(near_v3(points[0], moved.xform(Vector3(1, 0, 0)), 1e-6));

	real_t lo, hi;
	// Corner dot products are 0, 1 and 1. The direction is not normalized, so the range is in
	// units of its length.
	tri.project_range(Vector3(1, 1, 0), identity, lo, hi);
	EXPECT_EQ(lo, 0);
	EXPECT_EQ(hi, 1);
	tri.project_range(Vector3(1, 0, 0), moved, lo, hi);
	// Under the same turn local +y becomes world +x, so the corners have x of 5, 5 and 6.
	EXPECT_FLOAT_EQ(lo, 5);
	EXPECT_FLOAT_EQ(hi, 6);
}

TEST(Face3, ClosestPoints) {
	// The rows reach the face, the edges and all three corners. (2, -1, 0) lies on the line of the
	// long edge but beyond its end, so the answer is clamped to (1, 0, 0).
	const struct {
		Vector3 p, expected;
	} rows[] = {
		{ Vector3(2, 2, 0), Vector3(0.5f, 0.5f, 0) },
		{ Vector3(2, -1, 0), Vector3(1, 0, 0) },
		{ Vector3(-1, -1, 5), Vector3(0, 0, 0) },
		{ Vector3(0.2f, 0.2f, 3), Vector3(0.2f, 0.2f, 0) },
		{ Vector3(-1, 0.5f, 0), Vector3(0, 0.5f, 0) },
		{ Vector3(0.5f, -2, 1), Vector3(0.5f, 0, 0) },
		{ Vector3(-1, 3, 0), Vector3(0, 1, 0) },
	};
	for (const auto &r : rows)
		EXPECT_TRUE(near_v3(tri.get_closest_point_to(r.p), r.expected, 1e-6)) << fmt_vec(r.p);
}

TEST(Face3, RandomPointsLieInside) {
	// A fixed seed makes the drawn points repeat from run to run.
	Math::seed(77);
	Face3 f(Vector3(1, 2, 3), Vector3(4, -1, 0), Vector3(-2, 0, 5));
	Plane plane = f.get_plane();
	for (int i = 0; i < 200; i++) {
		Vector3 p = f.get_random_point_inside();
		EXPECT_NEAR(plane.distance_to(p), 0, 1e-5);
		// The plane check alone would accept points beyond the edges. A point inside the triangle
		// is its own closest point, and one outside is not.
		EXPECT_TRUE(near_v3(f.get_closest_point_to(p), p, 1e-4)) << fmt_vec(p);
	}
}

TEST(Face3, TextForm) {
	// The corners follow one another in order as nine plain numbers, with no mark between them.
	EXPECT_STREQ(String(tri).utf8().get_data(), "0, 0, 0, 1, 0, 0, 0, 1, 0");
}
