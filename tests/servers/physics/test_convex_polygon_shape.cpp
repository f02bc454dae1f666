// The convex polygon: hulls of cubes, tetrahedra and random clouds (counts,
// merged coplanar faces, supports against a scan of the points), face and
// edge supports at the thresholds, segment hits, the hull kept when new points
// make none, and hulls with no vertices, which offer nothing to read.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tests/core/math/math_test_utils.h"
#include "tests/servers/physics/shape_helpers.h"

namespace {

// Bits of i pick the signs, so i = 5 (binary 101) gives (1, -1, 1): the corners of a cube of side
// 2 about the origin. The centre, when asked for, comes ninth and lies inside, so a hull must drop
// it.
Vector<Vector3> cube_points(bool p_with_centre) {
	Vector<Vector3> points;
	for (int i = 0; i < 8; i++)
		points.push_back(Vector3((i & 4) ? 1 : -1, (i & 2) ? 1 : -1, (i & 1) ? 1 : -1));
	if (p_with_centre)
		points.push_back(Vector3());
	return points;
}

/* The index of the face whose normal is nearest p_normal. */
int face_along(const Geometry::MeshData &p_mesh, const Vector3 &p_normal) {
	// Stays -1 for a mesh with no faces, so callers check before indexing. On a tie the earlier
	// face is kept.
	int best = -1;
	for (int i = 0; i < p_mesh.faces.size(); i++) {
		if (best < 0 || p_mesh.faces[i].plane.normal.dot(p_normal) > p_mesh.faces[best].plane.normal.dot(p_normal))
			best = i;
	}
	return best;
}

// Corners come in the order of the face's index ring, cut off after p_max, so a test can compare a
// support feature for order as well as content. p_face must be a valid index.
std::vector<Vector3> face_corners(const Geometry::MeshData &p_mesh, int p_face, int p_max) {
	std::vector<Vector3> corners;
	const Geometry::MeshData::Face &face = p_mesh.faces[p_face];
	for (int i = 0; i < face.indices.size() && i < p_max; i++)
		corners.push_back(p_mesh.vertices[face.indices[i]]);
	return corners;
}

TEST(ConvexPolygonShapeSW, HullsOfSolids) {
	struct Row {
		const char *name;
		Vector<Vector3> points;
		int vertices, faces, edges;
		AABB aabb;
		Vector3 interior; // given, but no corner
	};
	Vector<Vector3> tetrahedron;
	tetrahedron.push_back(Vector3(0, 0, 0));
	tetrahedron.push_back(Vector3(2, 0, 0));
	tetrahedron.push_back(Vector3(0, 2, 0));
	tetrahedron.push_back(Vector3(0, 0, 2));
	tetrahedron.push_back(Vector3(0.2f, 0.2f, 0.2f)); // inside
	// The counts hold only if coplanar triangles are merged: a cube left in triangles would have
	// 12 faces and 18 edges instead of 6 and 12.
	const Row rows[] = {
		{ "cube and its centre: six merged squares", cube_points(true), 8, 6, 12, AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)), Vector3() },
		{ "tetrahedron and an inner point", tetrahedron, 4, 4, 6, AABB(Vector3(), Vector3(2, 2, 2)), Vector3(0.2f, 0.2f, 0.2f) },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		ConvexPolygonShapeSW shape;
		shape.set_data(row.points);
		const Geometry::MeshData &mesh = shape.get_mesh();
		EXPECT_EQ(mesh.vertices.size(), row.vertices);
		EXPECT_EQ(mesh.faces.size(), row.faces);
		EXPECT_EQ(mesh.edges.size(), row.edges);
		EXPECT_TRUE(near_v3(shape.get_aabb().pos, row.aabb.pos));
		EXPECT_TRUE(near_v3(shape.get_aabb().size, row.aabb.size));
		// get_data gives the hull's corners, not the points given.
		Vector<Vector3> data = shape.get_data();
		// Fatal on mismatch, because the loop below indexes the mesh's vertices by positions in
		// data.
		ASSERT_EQ(data.size(), row.vertices);
		for (int i = 0; i < data.size(); i++) {
			EXPECT_EQ(data[i], mesh.vertices[i]);
			EXPECT_NE(data[i], row.interior);
		}
	}
}

// The fixed seed makes each run see the same clouds, growing from 10 points in the first round to
// 105 in the last. The expected values come from scans of the given points, not of the hull, so a
// corner lost while building shows up.
TEST(ConvexPolygonShapeSW, RandomCloudsHullEveryPoint) {
	std::mt19937 rng(83);
	std::uniform_real_distribution<float> coord(-5, 5);
	for (int round = 0; round < 20; round++) {
		Vector<Vector3> points;
		for (int i = 0; i < 10 + round * 5; i++)
			points.push_back(Vector3(coord(rng), coord(rng), coord(rng)));
		ConvexPolygonShapeSW shape;
		shape.set_data(points);
		const Geometry::MeshData &mesh = shape.get_mesh();
		ASSERT_GE(mesh.vertices.size(), 4);
		// A closed surface of genus 0 (faces merged into polygons or not).
		EXPECT_EQ(mesh.vertices.size() - mesh.edges.size() + mesh.faces.size(), 2) << "round " << round;
		// The box starts at the first point with no size; starting from a default box would pull
		// the origin in.
		AABB box(points[0], Vector3());
		for (int i = 1; i < points.size(); i++)
			box.expand_to(points[i]);
		EXPECT_TRUE(near_v3(shape.get_aabb().pos, box.pos, 1e-4));
		EXPECT_TRUE(near_v3(shape.get_aabb().size, box.size, 2e-4));
		for (int d = 0; d < 16; d++) {
			Vector3 dir = Vector3(coord(rng), coord(rng), coord(rng)).normalized();
			float best = -1e30f;
			for (int i = 0; i < points.size(); i++)
				best = std::max(best, dir.dot(points[i]));
			// The single support has to be the top corner, hence the tight tolerance. The feature
			// checked next may be a whole face or edge that dir leans away from slightly, so its
			// corners may lie a little lower.
			EXPECT_NEAR(dir.dot(shape.get_support(dir)), best, 2e-4);
			std::vector<Vector3> feature = supports_of(shape, dir);
			ASSERT_FALSE(feature.empty());
			for (const Vector3 &p : feature)
				EXPECT_NEAR(dir.dot(p), best, 0.02) << "support feature far from the top";
			real_t min, max;
			shape.project_range(dir, Transform(), min, max);
			EXPECT_NEAR(max, best, 2e-4);
		}
	}
}

TEST(ConvexPolygonShapeSW, SupportFeatures) {
	ConvexPolygonShapeSW shape;
	shape.set_data(cube_points(true));
	const Geometry::MeshData &mesh = shape.get_mesh();
	int top = face_along(mesh, Vector3(0, 1, 0));
	ASSERT_GE(top, 0);
	ASSERT_EQ(mesh.faces[top].indices.size(), 4);

	// These two angles bracket the limit at which a face still counts as the support: cos 1° is
	// about 0.99985 and cos 1.2° about 0.99978, so the cutoff on the cosine has to fall between
	// them.
	const float one = 1 * Math_PI / 180, one_and_a_fifth = 1.2f * Math_PI / 180;
	EXPECT_EQ(supports_of(shape, Vector3(0, 1, 0)), face_corners(mesh, top, 4)) << "the face, in its order";
	EXPECT_EQ(supports_of(shape, Vector3(0, 1, 0), 2), face_corners(mesh, top, 2)) << "limited to max";
	EXPECT_EQ(supports_of(shape, Vector3(std::sin(one), std::cos(one), 0)), face_corners(mesh, top, 4)) << "1 degree off";
	// Leaning towards +x, the top corners at x = 1 score about 1.021 and those at x = -1 about
	// 0.979. The two at x = 1 differ only in z and tie, so they form the edge.
	std::vector<Vector3> tilted = supports_of(shape, Vector3(std::sin(one_and_a_fifth), std::cos(one_and_a_fifth), 0));
	ASSERT_EQ(tilted.size(), 2u) << "1.2 degrees off: the edge across the tilt";
	EXPECT_EQ(tilted[0].x, 1);
	EXPECT_EQ(tilted[1].x, 1);
	EXPECT_EQ(tilted[0].y, 1);
	EXPECT_EQ(tilted[1].y, 1);

	// Along the diagonal this corner scores 1.73 and its neighbours 0.58, so neither an edge nor a
	// face is level enough to be offered.
	std::vector<Vector3> corner = supports_of(shape, Vector3(1, 1, 1).normalized());
	ASSERT_EQ(corner.size(), 1u);
	EXPECT_EQ(corner[0], Vector3(1, 1, 1));
	EXPECT_EQ(shape.get_support(Vector3(-1, 1, -1).normalized()), Vector3(-1, 1, -1));
}

TEST(ConvexPolygonShapeSW, SegmentHits) {
	ConvexPolygonShapeSW shape;
	shape.set_data(cube_points(false));
	struct Row {
		const char *name;
		Vector3 begin, end;
		bool hit;
		Vector3 point, normal;
	};
	const Row rows[] = {
		{ "through two faces: the nearer", Vector3(5, 0.5f, 0.25f), Vector3(-5, 0.5f, 0.25f), true, Vector3(1, 0.5f, 0.25f), Vector3(1, 0, 0) },
		{ "from below", Vector3(0.1f, -5, 0.3f), Vector3(0.1f, 5, 0.3f), true, Vector3(0.1f, -1, 0.3f), Vector3(0, -1, 0) },
		{ "starting inside", Vector3(0, 0, 0), Vector3(0, 0, 5), false, {}, {} },
		{ "passing by", Vector3(5, 2, 0), Vector3(-5, 2, 0), false, {}, {} },
		{ "stopping short", Vector3(5, 0, 0), Vector3(2, 0, 0), false, {}, {} },
	};
	for (const Row &row : rows) {
		// The value 7 marks the outputs as untouched: a miss must leave point as it was. The
		// expected point and normal of a miss row are never read.
		Vector3 point(7, 7, 7), normal(7, 7, 7);
		EXPECT_EQ(shape.intersect_segment(row.begin, row.end, point, normal), row.hit) << row.name;
		if (row.hit) {
			EXPECT_TRUE(near_v3(point, row.point)) << row.name;
			EXPECT_TRUE(near_v3(normal, row.normal)) << row.name;
		} else {
			EXPECT_EQ(point, Vector3(7, 7, 7)) << row.name;
		}
	}
	// A solid box of mass 3 and sides of 2 has 3 / 12 * (2² + 2²) = 2 about each axis.
	EXPECT_TRUE(near_v3(shape.get_moment_of_inertia(3), Vector3(2, 2, 2)));
}

TEST(ConvexPolygonShapeSW, PointsWithoutVolumeKeepTheHull) {
	ConvexPolygonShapeSW shape;
	shape.set_data(cube_points(false));
	std::vector<int> log;
	RecordingOwner owner;
	owner.log = &log;
	shape.add_owner(&owner);

	shape.set_data(Vector<Vector3>());
	EXPECT_EQ(shape.get_mesh().vertices.size(), 8);
	EXPECT_TRUE(near_v3(shape.get_aabb().size, Vector3(2, 2, 2)));
	EXPECT_EQ(log.size(), 1u) << "owners are told even so";

	// A value of the wrong type acts like an empty list: the old hull stays, and the owner is
	// still notified a second time.
	shape.set_data("not points");
	EXPECT_EQ(shape.get_mesh().vertices.size(), 8);
	EXPECT_EQ(log.size(), 2u);
	// Locals are destroyed in reverse order, so owner goes before shape; it must be unregistered
	// while both still exist.
	shape.remove_owner(&owner);
}

/* Hulls with no vertices: never built, or built from points that span no
 * volume. Nothing may read a vertex: the support feature is written into no
 * array at all. */
TEST(ConvexPolygonShapeSW, EmptyHullOffersNothing) {
	struct Row {
		const char *name;
		bool set;
		Vector<Vector3> points;
	};
	Vector<Vector3> two, flat;
	two.push_back(Vector3(0, 0, 0));
	two.push_back(Vector3(1, 1, 1));
	for (int i = 0; i < 4; i++)
		flat.push_back(Vector3(i & 1, 0, (i >> 1) & 1));
	const Row rows[] = {
		{ "never built", false, {} },
		{ "no points", true, {} },
		{ "two points", true, two },
		{ "coplanar points", true, flat },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		ConvexPolygonShapeSW shape;
		if (row.set)
			shape.set_data(row.points);
		// Being configured follows from set_data having been called, not from a hull having come
		// out of it: two points configure the shape yet leave no vertices.
		EXPECT_EQ(shape.is_configured(), row.set);
		ASSERT_EQ(shape.get_mesh().vertices.size(), 0);
		EXPECT_EQ(shape.get_aabb().size, Vector3());

		// Starts at -1 so that the 0 expected below must have been written by the call. The null
		// array with room claimed for 16 would crash on any write.
		int amount = -1;
		shape.get_supports(Vector3(0, 1, 0), 16, nullptr, amount);
		EXPECT_EQ(amount, 0);
		EXPECT_EQ(shape.get_support(Vector3(0, 1, 0)), Vector3());

		// An empty range: no overlap test against any other range passes.
		real_t min = 0, max = 0;
		shape.project_range(Vector3(0, 1, 0), Transform(), min, max);
		EXPECT_GT(min, max);
		EXPECT_GT(min, 1e30f);
		EXPECT_LT(max, -1e30f);

		Vector3 point, normal;
		// The segment runs through the origin, which is itself one of the given points in the
		// two-point and coplanar rows, and still must not hit.
		EXPECT_FALSE(shape.intersect_segment(Vector3(0, 5, 0), Vector3(0, -5, 0), point, normal));
		EXPECT_EQ(shape.get_moment_of_inertia(1), Vector3());
		EXPECT_EQ(Vector<Vector3>(shape.get_data()).size(), 0);
	}
}

} // namespace

namespace {

/* The definition of the support vertex, as a plain scan: the first vertex,
 * then each strictly farther one. */
Vector3 first_farthest(const Vector<Vector3> &p_vertices, const Vector3 &p_dir) {
	// Needs at least one vertex, since the result is read without a check. The strict comparison
	// keeps the lowest index on a tie, and a NaN product compares false, so a direction of all NaN
	// products returns vertex 0.
	int best = 0;
	for (int i = 1; i < p_vertices.size(); i++) {
		if (p_dir.dot(p_vertices[i]) > p_dir.dot(p_vertices[best]))
			best = i;
	}
	return p_vertices[best];
}

TEST(ConvexPolygonShapeSW, SupportIsTheFirstFarthestCorner) {
	std::mt19937 rng(64);
	std::normal_distribution<float> gauss;
	Vector<Vector3> ball;
	// Points on a sphere of radius 3 are nearly all corners, which gives a large hull; the cube
	// covers the small case with eight corners and many ties.
	for (int i = 0; i < 700; i++)
		ball.push_back(Vector3(gauss(rng), gauss(rng), gauss(rng)).normalized() * 3);
	ConvexPolygonShapeSW big, cube;
	big.set_data(ball);
	cube.set_data(cube_points(false));
	ASSERT_GT(big.get_mesh().vertices.size(), 200) << "several chunks of corners";

	std::vector<Vector3> dirs;
	for (int i = 0; i < 300; i++)
		dirs.push_back(Vector3(gauss(rng), gauss(rng), gauss(rng)).normalized());
	// Ties between corners, and directions that make every product NaN or
	// leave some infinite.
	for (const Vector3 &d : { Vector3(0, 1, 0), Vector3(-1, 0, 0), Vector3(0, 0, 0), Vector3(NAN, 0, 0), Vector3(INFINITY, 0, 0), Vector3(INFINITY, -INFINITY, 0) })
		dirs.push_back(d);
	for (const Vector3 &d : dirs) {
		for (const ConvexPolygonShapeSW *shape : { &big, &cube }) {
			// The scan runs over the hull's own vertices because their order decides which of
			// several tied corners is first. Comparing positions rather than distances catches a
			// tied but later corner: along (0, 1, 0) four cube corners are equally far and only
			// one is right.
			Vector3 got = shape->get_support(d), want = first_farthest(shape->get_mesh().vertices, d);
			EXPECT_TRUE(got == want) << fmt_vec(d) << ": " << fmt_vec(got) << " is not " << fmt_vec(want);
		}
	}
}

} // namespace
