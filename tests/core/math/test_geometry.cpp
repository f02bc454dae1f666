// Geometry queries: closest points and crossings of 2D segments, the 2D hull's
// order and its degenerate inputs, the segment tests against triangles and
// spheres, and the compaction of a mesh's vertex list.
#include <gtest/gtest.h>

#include <random>

#include "core/math/geometry.h"
#include "tests/core/math/math_test_utils.h"

namespace {

Vector<Vector2> vec2_list(std::initializer_list<Vector2> p_items) {
	Vector<Vector2> v;
	for (const Vector2 &e : p_items)
		v.push_back(e);
	return v;
}

// A standard vector gives whole-list comparison and a printed list when an expectation fails.
std::vector<Vector2> to_std(const Vector<Vector2> &p_v) {
	std::vector<Vector2> out;
	for (int i = 0; i < p_v.size(); i++)
		out.push_back(p_v[i]);
	return out;
}

} // namespace

TEST(Geometry, ClosestPointOnSegment2D) {
	// Along this segment the position is x / 4, clamped to 0..1: x = 1 gives 0.25, while -2 and 9
	// fall outside and end up at the two ends.
	const Vector2 seg[2] = { Vector2(0, 0), Vector2(4, 0) };
	const struct {
		Vector2 p, expected;
	} rows[] = {
		{ Vector2(1, 3), Vector2(1, 0) },
		{ Vector2(-2, 1), Vector2(0, 0) },
		{ Vector2(9, -1), Vector2(4, 0) },
		{ Vector2(4, 5), Vector2(4, 0) },
	};
	for (const auto &r : rows)
		EXPECT_EQ(Geometry::get_closest_point_to_segment_2d(r.p, seg), r.expected) << fmt_vec(r.p);
	// Both ends coincide, so there is no direction to project on and no length to divide by; the
	// shared point is the answer.
	const Vector2 point_seg[2] = { Vector2(2, 2), Vector2(2, 2) };
	EXPECT_EQ(Geometry::get_closest_point_to_segment_2d(Vector2(5, 5), point_seg), Vector2(2, 2));
}

TEST(Geometry, SegmentCrossings2D) {
	// An end of b that lies on a's line counts as being on the left. So b going from (2, 0) down
	// to the right crosses, going up to the left does not, and a collinear b has both ends left
	// and misses. A path passing through a point on the line is thereby counted once, not twice.
	// Both ends of a are included.
	const struct {
		Vector2 a0, a1, b0, b1;
		bool hit;
		Vector2 at;
	} rows[] = {
		{ Vector2(0, 0), Vector2(2, 2), Vector2(0, 2), Vector2(2, 0), true, Vector2(1, 1) },
		{ Vector2(0, 0), Vector2(0, 0), Vector2(-1, 1), Vector2(1, -1), false, Vector2() }, // zero length
		{ Vector2(0, 0), Vector2(4, 0), Vector2(1, 0), Vector2(3, 0), false, Vector2() }, // collinear
		{ Vector2(0, 0), Vector2(4, 0), Vector2(1, 1), Vector2(3, 1), false, Vector2() }, // parallel
		{ Vector2(0, 0), Vector2(4, 0), Vector2(5, 1), Vector2(5, -1), false, Vector2() }, // past a's end
		{ Vector2(0, 0), Vector2(4, 0), Vector2(2, 0), Vector2(2, -1), true, Vector2(2, 0) }, // on the line, other end right
		{ Vector2(0, 0), Vector2(4, 0), Vector2(2, 0), Vector2(2, 1), false, Vector2() }, // on the line, other end left
		{ Vector2(0, 0), Vector2(4, 0), Vector2(4, 1), Vector2(4, -1), true, Vector2(4, 0) }, // at a's end
		{ Vector2(0, 0), Vector2(4, 0), Vector2(0, -1), Vector2(0, 1), true, Vector2(0, 0) }, // at a's start
	};
	for (const auto &r : rows) {
		// A value away from the expected points exposes a hit that never writes its result.
		Vector2 at(9, 9);
		EXPECT_EQ(Geometry::segment_intersects_segment_2d(r.a0, r.a1, r.b0, r.b1, &at), r.hit)
		        << fmt_vec(r.a0) << fmt_vec(r.a1) << fmt_vec(r.b0) << fmt_vec(r.b1);
		if (r.hit) {
			EXPECT_TRUE(near_v2(at, r.at, 1e-6));
		}
	}
	// The output pointer may be null when just the yes or no is wanted.
	EXPECT_TRUE(Geometry::segment_intersects_segment_2d(Vector2(0, 0), Vector2(2, 2), Vector2(0, 2), Vector2(2, 0), nullptr));
}

TEST(Geometry, ConvexHull2D) {
	EXPECT_TRUE(to_std(Geometry::convex_hull_2d(Vector<Vector2>())).empty());
	// The hull is a closed loop: it begins at the point with the smallest x, then smallest y, runs
	// counterclockwise and repeats its first point at the end. A single point is returned once,
	// without the repeat. Three equal points give three entries, so the list's size does not tell
	// how many distinct corners there are.
	const struct {
		Vector<Vector2> in;
		std::vector<Vector2> out;
	} rows[] = {
		{ vec2_list({ Vector2(3, 4) }), { Vector2(3, 4) } },
		{ vec2_list({ Vector2(5, 0), Vector2(1, 1) }), { Vector2(1, 1), Vector2(5, 0), Vector2(1, 1) } },
		{ vec2_list({ Vector2(2, 2), Vector2(2, 2), Vector2(2, 2) }), { Vector2(2, 2), Vector2(2, 2), Vector2(2, 2) } },
		{ vec2_list({ Vector2(0, 0), Vector2(2, 0), Vector2(1, 0) }), { Vector2(0, 0), Vector2(2, 0), Vector2(0, 0) } },
		{ vec2_list({ Vector2(1, 1), Vector2(0, 1), Vector2(1, 0), Vector2(0, 0) }),
		        { Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1), Vector2(0, 0) } },
		{ vec2_list({ Vector2(0, 1), Vector2(0.5f, 0.5f), Vector2(1, 1), Vector2(0, 0), Vector2(1, 0), Vector2(0.5f, 0) }),
		        { Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1), Vector2(0, 0) } }, // centre and an edge point dropped
	};
	// Corners are taken from the input unchanged, so exact equality is enough.
	for (const auto &r : rows)
		EXPECT_EQ(to_std(Geometry::convex_hull_2d(r.in)), r.out);

	// Random clouds: every kept corner is a strict left turn and no point lies outside.
	std::mt19937 rng(31);
	std::uniform_real_distribution<float> d(-10, 10);
	for (int n = 0; n < 10; n++) {
		Vector<Vector2> pts;
		for (int i = 0; i < 200; i++)
			pts.push_back(Vector2(d(rng), d(rng)));
		std::vector<Vector2> hull = to_std(Geometry::convex_hull_2d(pts));
		// A real hull has at least three corners plus the repeated first one. The assertion also
		// keeps front, back and the modulus below valid.
		ASSERT_GE(hull.size(), 4u);
		EXPECT_EQ(hull.front(), hull.back());
		// Adding 1 to i, instead of subtracting 1 from the unsigned size, avoids wrapping round on
		// an empty list.
		for (size_t i = 0; i + 1 < hull.size(); i++) {
			Vector2 edge = hull[i + 1] - hull[i];
			// The modulus is the number of distinct corners, which skips the closing copy. With
			// four entries, i = 2 pairs the edge from 2 to 3 with the one from 3, the same point
			// as 0, to 1. Using the full size would compare against a zero-length edge.
			Vector2 after = hull[(i + 2) % (hull.size() - 1)] - hull[i + 1];
			EXPECT_GT(edge.cross(after), 0);
			// In a counterclockwise hull the inside is to the left of each edge, where the cross
			// product is positive. The corners are among these points and give 0 up to rounding,
			// hence the small negative allowance.
			for (int k = 0; k < pts.size(); k++)
				EXPECT_GE(edge.cross(pts[k] - hull[i]), -1e-4);
		}
	}
}

TEST(Geometry, SegmentAgainstTriangle) {
	// A right triangle with legs of 2 in z = 0, so the long edge is the line x + y = 2.
	const Vector3 a(0, 0, 0), b(2, 0, 0), c(0, 2, 0);
	// With t running from 0 at from to 1 at to, the end counts and the start does not. Two
	// segments joined on the surface therefore hit it once. Edges and corners belong to the
	// triangle, and it can be hit from either side.
	const struct {
		Vector3 from, to;
		bool hit;
		Vector3 at;
	} rows[] = {
		{ Vector3(0.5f, 0.5f, 1), Vector3(0.5f, 0.5f, -1), true, Vector3(0.5f, 0.5f, 0) },
		{ Vector3(0.5f, 0.5f, -1), Vector3(0.5f, 0.5f, 1), true, Vector3(0.5f, 0.5f, 0) }, // the other side
		{ Vector3(0.5f, 0.5f, 1), Vector3(0.5f, 0.5f, 0), true, Vector3(0.5f, 0.5f, 0) }, // t = 1
		{ Vector3(0.5f, 0.5f, 0), Vector3(0.5f, 0.5f, 1), false, Vector3() }, // t = 0
		{ Vector3(0, 1, 1), Vector3(0, 1, -1), true, Vector3(0, 1, 0) }, // on an edge
		{ Vector3(1, 1, 1), Vector3(1, 1, -1), true, Vector3(1, 1, 0) }, // on the long edge
		{ Vector3(0, 0, 1), Vector3(0, 0, -1), true, Vector3(0, 0, 0) }, // a corner
		{ Vector3(3, 3, 1), Vector3(3, 3, -1), false, Vector3() },
		{ Vector3(0.5f, 0.5f, 1), Vector3(1.5f, 0.5f, 1), false, Vector3() }, // parallel
	};
	for (const auto &r : rows) {
		Vector3 at(9, 9, 9);
		EXPECT_EQ(Geometry::segment_intersects_triangle(r.from, r.to, a, b, c, &at), r.hit) << fmt_vec(r.from) << fmt_vec(r.to);
		if (r.hit) {
			EXPECT_TRUE(near_v3(at, r.at, 1e-6));
		}
	}
	// A ray has no far end, so it reaches z = 0 from z = 5. The segment on the next check stops at
	// z = 1: it would need t = 5 / 4, past its end.
	EXPECT_TRUE(Geometry::ray_intersects_triangle(Vector3(0.5f, 0.5f, 5), Vector3(0, 0, -1), a, b, c));
	EXPECT_FALSE(Geometry::segment_intersects_triangle(Vector3(0.5f, 0.5f, 5), Vector3(0.5f, 0.5f, 1), a, b, c));
}

TEST(Geometry, SegmentAgainstSphere) {
	const Vector3 centre(0, 0, 0);
	// What is reported is the entry point. The first row passes the centre 5 along its way with a
	// half chord of 1, so it enters at 4, at x = -1. A start inside is a miss even though the
	// segment leaves through the surface, whereas an end inside still hits.
	const struct {
		Vector3 from, to;
		bool hit;
		Vector3 at, normal;
	} rows[] = {
		{ Vector3(-5, 0, 0), Vector3(5, 0, 0), true, Vector3(-1, 0, 0), Vector3(-1, 0, 0) },
		{ Vector3(0, 5, 0), Vector3(0, 0.5f, 0), true, Vector3(0, 1, 0), Vector3(0, 1, 0) },
		{ Vector3(-5, 1, 0), Vector3(5, 1, 0), false, Vector3(), Vector3() }, // tangent
		{ Vector3(0, 0, 0), Vector3(5, 0, 0), false, Vector3(), Vector3() }, // starts inside
		{ Vector3(-5, 0, 0), Vector3(-2, 0, 0), false, Vector3(), Vector3() }, // ends short
		{ Vector3(2, 0, 0), Vector3(2.000001f, 0, 0), false, Vector3(), Vector3() }, // too short
	};
	for (const auto &r : rows) {
		Vector3 at(9, 9, 9), normal(9, 9, 9);
		EXPECT_EQ(Geometry::segment_intersects_sphere(r.from, r.to, centre, 1, &at, &normal), r.hit) << fmt_vec(r.from) << fmt_vec(r.to);
		if (r.hit) {
			EXPECT_TRUE(near_v3(at, r.at, 1e-5));
			EXPECT_TRUE(near_v3(normal, r.normal, 1e-5));
		}
	}
	Vector3 at, normal;
	// A sphere away from the origin. At 0.6 from the centre line the half chord is sqrt(1 - 0.36)
	// = 0.8, so the entry is at x = -0.8, with z staying at 7.
	ASSERT_TRUE(Geometry::segment_intersects_sphere(Vector3(-3, 0.6f, 7), Vector3(3, 0.6f, 7), Vector3(0, 0, 7), 1, &at, &normal));
	EXPECT_TRUE(near_v3(at, Vector3(-0.8f, 0.6f, 7), 1e-5));
	// The normal must come out as a unit vector.
	EXPECT_NEAR(normal.length(), 1, 1e-6);
	// Both outputs can be left out.
	EXPECT_TRUE(Geometry::segment_intersects_sphere(Vector3(-5, 0, 0), Vector3(5, 0, 0), centre, 1));
}

TEST(Geometry, OptimizeVerticesRenumbersByFirstUse) {
	Geometry::MeshData mesh;
	// Vertex i is (i, 10 * i, 0), so a vertex found after compaction still tells its old index.
	for (int i = 0; i < 10; i++)
		mesh.vertices.push_back(Vector3(i, i * 10, 0));
	Geometry::MeshData::Face face;
	// Index 5 appears twice and must share one new slot, not get two.
	const int used[4] = { 5, 2, 5, 9 };
	for (int i : used)
		face.indices.push_back(i);
	mesh.faces.push_back(face);
	Geometry::MeshData::Edge edge;
	// Edges are numbered after faces: 9 already has slot 2 from the face, while 7 is new and takes
	// slot 3.
	edge.a = 9;
	edge.b = 7;
	mesh.edges.push_back(edge);
	edge.a = 12; // past the vertex list: stays as a zero vertex
	edge.b = 2;
	mesh.edges.push_back(edge);

	mesh.optimize_vertices();
	// Distinct indices in order of first use are 5, 2, 9, 7 and 12, so five slots remain and the
	// unused vertices are gone.
	ASSERT_EQ(mesh.vertices.size(), 5);
	EXPECT_EQ(mesh.vertices[0], Vector3(5, 50, 0));
	EXPECT_EQ(mesh.vertices[1], Vector3(2, 20, 0));
	EXPECT_EQ(mesh.vertices[2], Vector3(9, 90, 0));
	EXPECT_EQ(mesh.vertices[3], Vector3(7, 70, 0));
	EXPECT_EQ(mesh.vertices[4], Vector3(0, 0, 0));
	// Old 5, 2, 5, 9 become 0, 1, 0, 2: the shape is unchanged, only the numbering.
	const int expected[4] = { 0, 1, 0, 2 };
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(mesh.faces[0].indices[i], expected[i]);
	EXPECT_EQ(mesh.edges[0].a, 2);
	EXPECT_EQ(mesh.edges[0].b, 3);
	// Index 12 had no vertex, yet it still receives slot 4, so the edge refers to a valid entry of
	// the new list.
	EXPECT_EQ(mesh.edges[1].a, 4);
	EXPECT_EQ(mesh.edges[1].b, 1);
}
