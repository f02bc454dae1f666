// AABB: merge and overlap, growth, the axis tie rules, the plane test with a
// corner on the plane, both slab tests and the edge table.
#include <gtest/gtest.h>

#include "core/math/aabb.h"
#include "tests/core/math/math_test_utils.h"
#include "tests/support/report_capture.h"

// Checks AABB against hand-computed boxes, hits and edges, mostly with exact equality since the
// inputs are small values that floats hold exactly. A box is built from a position and a size, not
// from two corners, which matters when reading every expected value. The tie, slab and edge tests
// walk tables of rows, and their messages name the failing input.
TEST(AABB, MergeIntersectionGrowExpand) {
	AABB unit(Vector3(0, 0, 0), Vector3(1, 1, 1));
	AABB apart(Vector3(2, 2, 2), Vector3(1, 1, 1));
	EXPECT_EQ(unit.merge(apart), AABB(Vector3(0, 0, 0), Vector3(3, 3, 3)));
	EXPECT_EQ(unit.intersection(apart), AABB());
	// Boxes that share a face give a box of zero thickness, not the empty AABB() of boxes apart,
	// even though intersects() below says false for the same pair.
	EXPECT_EQ(unit.intersection(AABB(Vector3(1, 0, 0), Vector3(1, 1, 1))), AABB(Vector3(1, 0, 0), Vector3(0, 1, 1)));
	// On y the other box spans -1 to 0.5, so the overlap runs from 0 to 0.5; on z it spans 0.25 to
	// 0.75 and lies wholly within the unit box.
	EXPECT_EQ(unit.intersection(AABB(Vector3(0.5f, -1, 0.25f), Vector3(2, 1.5f, 0.5f))),
	        AABB(Vector3(0.5f, 0, 0.25f), Vector3(0.5f, 0.5f, 0.5f)));
	EXPECT_EQ(unit.grow(1), AABB(Vector3(-1, -1, -1), Vector3(3, 3, 3)));
	EXPECT_EQ(unit.expand(Vector3(-1, 0.5f, 2)), AABB(Vector3(-1, 0, 0), Vector3(2, 1, 2)));
	// get_area gives the volume: 2 * 3 * 4 = 24.
	EXPECT_EQ(AABB(Vector3(1, 1, 1), Vector3(2, 3, 4)).get_area(), 24);

	AABB merged = unit;
	merged.merge_with(AABB()); // an empty box at the origin merges like any other
	EXPECT_EQ(merged, unit);
	// A box without size still counts as a point: x now runs from -2 to 1, a size of 3.
	merged.merge_with(AABB(Vector3(-2, 0, 0), Vector3()));
	EXPECT_EQ(merged, AABB(Vector3(-2, 0, 0), Vector3(3, 1, 1)));

	EXPECT_TRUE(unit.intersects(AABB(Vector3(0.5f, 0.5f, 0.5f), Vector3(1, 1, 1))));
	EXPECT_FALSE(unit.intersects(AABB(Vector3(1, 0, 0), Vector3(1, 1, 1)))); // touching
	EXPECT_TRUE(unit.intersects_inclusive(AABB(Vector3(1, 0, 0), Vector3(1, 1, 1))));
	// This box fills the full height and reaches z = 1, so enclosing allows shared faces.
	EXPECT_TRUE(unit.encloses(AABB(Vector3(0.25f, 0, 0.5f), Vector3(0.5f, 1, 0.5f))));
	EXPECT_TRUE(unit.has_point(Vector3(1, 1, 1)));
	EXPECT_FALSE(unit.has_point(Vector3(1, 1.01f, 1)));
	// One zero side is enough.
	EXPECT_TRUE(AABB(Vector3(), Vector3(1, 0, 1)).has_no_area());
	EXPECT_FALSE(unit.has_no_area());
}

TEST(AABB, AxisTieRules) {
	// In a tie the lower axis index wins, for the longest and the shortest alike: (1, 2, 2) gives
	// longest 1, (2, 1, 1) gives shortest 1.
	const struct {
		Vector3 size;
		int longest, shortest;
	} rows[] = {
		{ Vector3(2, 2, 1), 0, 2 },
		{ Vector3(1, 2, 2), 1, 0 },
		{ Vector3(1, 1, 2), 2, 0 },
		{ Vector3(2, 1, 1), 0, 1 },
		{ Vector3(3, 3, 3), 0, 0 },
	};
	for (const auto &r : rows) {
		AABB box(Vector3(), r.size);
		EXPECT_EQ(box.get_longest_axis_index(), r.longest) << fmt_vec(r.size);
		EXPECT_EQ(box.get_shortest_axis_index(), r.shortest) << fmt_vec(r.size);
		Vector3 longest, shortest;
		longest[r.longest] = 1;
		shortest[r.shortest] = 1;
		EXPECT_EQ(box.get_longest_axis(), longest);
		EXPECT_EQ(box.get_shortest_axis(), shortest);
		EXPECT_EQ(box.get_longest_axis_size(), r.size[r.longest]);
		EXPECT_EQ(box.get_shortest_axis_size(), r.size[r.shortest]);
	}
}

TEST(AABB, PlaneTestCountsACornerOnThePlaneAsUnder) {
	AABB unit(Vector3(0, 0, 0), Vector3(1, 1, 1));
	// The plane is y = 0.5, with d measured along the normal. A crossing needs a corner over the
	// plane and another on or under it; y = 2 and y = -2 leave all corners on one side.
	EXPECT_TRUE(unit.intersects_plane(Plane(0, 1, 0, 0.5f)));
	EXPECT_FALSE(unit.intersects_plane(Plane(0, 1, 0, 2)));
	EXPECT_FALSE(unit.intersects_plane(Plane(0, 1, 0, -2)));
	// The corner (0, 0, 0) lies on the plane, every other corner over it.
	EXPECT_TRUE(unit.intersects_plane(Plane(Vector3(1, 1, 1).normalized(), 0)));
	// All corners on or under it: no crossing.
	EXPECT_FALSE(unit.intersects_plane(Plane(0, 1, 0, 1)));
}

TEST(AABB, SegmentAndRaySlabTests) {
	const AABB box(Vector3(0, 0, 0), Vector3(2, 2, 2));
	// The clip point is where the segment enters, the normal that of the face entered. A start
	// inside gives the start itself and a zero normal. In the last row x is entered at t = 0.5 and
	// y at 0.25; the later entry decides, so the hit is (0, 1, 1) on the x face.
	const struct {
		Vector3 from, to;
		bool hit;
		Vector3 clip, normal;
	} segments[] = {
		{ Vector3(-1, 1, 1), Vector3(3, 1, 1), true, Vector3(0, 1, 1), Vector3(-1, 0, 0) },
		{ Vector3(1, 1, 1), Vector3(5, 1, 1), true, Vector3(1, 1, 1), Vector3(0, 0, 0) },
		{ Vector3(1, 1, 5), Vector3(1, 1, -1), true, Vector3(1, 1, 2), Vector3(0, 0, 1) },
		{ Vector3(-1, 3, 1), Vector3(3, 3, 1), false, Vector3(), Vector3() },
		{ Vector3(3, 1, 1), Vector3(5, 1, 1), false, Vector3(), Vector3() },
		{ Vector3(-1, -1, 1), Vector3(1, 3, 1), true, Vector3(0, 1, 1), Vector3(-1, 0, 0) },
	};
	for (const auto &s : segments) {
		// Filled with 7s so that a hit which leaves an output unwritten fails the comparison.
		Vector3 clip(7, 7, 7), normal(7, 7, 7);
		EXPECT_EQ(box.intersects_segment(s.from, s.to, &clip, &normal), s.hit) << fmt_vec(s.from) << fmt_vec(s.to);
		if (s.hit) {
			EXPECT_EQ(clip, s.clip) << fmt_vec(s.from) << fmt_vec(s.to);
			EXPECT_EQ(normal, s.normal) << fmt_vec(s.from) << fmt_vec(s.to);
		}
	}

	// Directions need not have unit length, as the row with -2 shows. Unlike a segment, a ray
	// starting inside reports the entry face behind its start.
	const struct {
		Vector3 from, dir;
		bool hit;
		Vector3 clip, normal;
	} rays[] = {
		{ Vector3(-1, 1, 1), Vector3(1, 0, 0), true, Vector3(0, 1, 1), Vector3(-1, 0, 0) },
		{ Vector3(-1, 1, 1), Vector3(-1, 0, 0), false, Vector3(), Vector3() },
		{ Vector3(-1, 3, 1), Vector3(1, 0, 0), false, Vector3(), Vector3() },
		{ Vector3(1, 1, 5), Vector3(0, 0, -2), true, Vector3(1, 1, 2), Vector3(0, 0, 1) },
		{ Vector3(1, 1, 1), Vector3(0, 1, 0), true, Vector3(1, 0, 1), Vector3(0, -1, 0) }, // starts inside: entry behind
	};
	for (const auto &r : rays) {
		Vector3 clip(7, 7, 7), normal(7, 7, 7);
		EXPECT_EQ(box.intersects_ray(r.from, r.dir, &clip, &normal), r.hit) << fmt_vec(r.from) << fmt_vec(r.dir);
		if (r.hit) {
			EXPECT_EQ(clip, r.clip) << fmt_vec(r.from) << fmt_vec(r.dir);
			EXPECT_EQ(normal, r.normal) << fmt_vec(r.from) << fmt_vec(r.dir);
		}
	}
	// Both outputs may be left out.
	EXPECT_TRUE(box.intersects_ray(Vector3(-1, 1, 1), Vector3(1, 0, 0)));
	EXPECT_TRUE(box.intersects_segment(Vector3(-1, 1, 1), Vector3(3, 1, 1)));
}

TEST(AABB, EdgesRunRoundBottomTopThenUp) {
	AABB box(Vector3(1, 2, 3), Vector3(10, 20, 30));
	// The far corner is position plus size: 1 + 10, 2 + 20, 3 + 30. All six values differ, so a
	// swapped axis cannot go unnoticed.
	const float X = 1, Y = 2, Z = 3, X1 = 11, Y1 = 22, Z1 = 33;
	// Four edges at the bottom, four at the top, then four upright. The direction of each is fixed
	// too, since from and to are compared separately.
	const Vector3 edges[12][2] = {
		{ Vector3(X1, Y, Z), Vector3(X, Y, Z) },
		{ Vector3(X1, Y, Z1), Vector3(X1, Y, Z) },
		{ Vector3(X, Y, Z1), Vector3(X1, Y, Z1) },
		{ Vector3(X, Y, Z), Vector3(X, Y, Z1) },
		{ Vector3(X, Y1, Z), Vector3(X1, Y1, Z) },
		{ Vector3(X1, Y1, Z), Vector3(X1, Y1, Z1) },
		{ Vector3(X1, Y1, Z1), Vector3(X, Y1, Z1) },
		{ Vector3(X, Y1, Z1), Vector3(X, Y1, Z) },
		{ Vector3(X, Y, Z1), Vector3(X, Y1, Z1) },
		{ Vector3(X, Y, Z), Vector3(X, Y1, Z) },
		{ Vector3(X1, Y, Z), Vector3(X1, Y1, Z) },
		{ Vector3(X1, Y, Z1), Vector3(X1, Y1, Z1) },
	};
	for (int i = 0; i < 12; i++) {
		Vector3 from, to;
		box.get_edge(i, from, to);
		EXPECT_EQ(from, edges[i][0]) << i;
		EXPECT_EQ(to, edges[i][1]) << i;
	}

	ReportCapture capture;
	Vector3 from(5, 5, 5), to(6, 6, 6);
	// An index outside 0 to 11 is reported and leaves from and to as they were.
	box.get_edge(12, from, to);
	box.get_edge(-1, from, to);
	EXPECT_EQ(from, Vector3(5, 5, 5));
	EXPECT_EQ(to, Vector3(6, 6, 6));
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.last().error, "Index p_edge out of size (12).");
	EXPECT_EQ(capture.last().function, "get_edge");
	EXPECT_EQ(capture.last().file, "core/math/aabb.cpp");
}
