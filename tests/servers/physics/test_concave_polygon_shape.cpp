// The concave polygon and its face tree: the triangles it keeps and gives
// back, refused and empty data, culls and segment hits against a brute-force
// scan of random soups, tree order for equal hits, and the one face shape a
// cull hands out for every triangle.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>

#include "tests/core/math/math_test_utils.h"
#include "tests/servers/physics/shape_helpers.h"
#include "tests/support/report_capture.h"

namespace {

const float S_HALF = 0.70710678f;

typedef std::array<float, 9> Triangle;

Triangle triangle_of(const Vector3 &p_a, const Vector3 &p_b, const Vector3 &p_c) {
	return { p_a.x, p_a.y, p_a.z, p_b.x, p_b.y, p_b.z, p_c.x, p_c.y, p_c.z };
}

struct CullLog {
	std::vector<Triangle> triangles;
	std::vector<Vector3> normals;
	std::vector<const ShapeSW *> shapes;
};

void record_face(void *p_userdata, ShapeSW *p_shape) {
	CullLog *log = static_cast<CullLog *>(p_userdata);
	const FaceShapeSW *face = static_cast<const FaceShapeSW *>(p_shape);
	log->triangles.push_back(triangle_of(face->vertex[0], face->vertex[1], face->vertex[2]));
	log->normals.push_back(face->normal);
	log->shapes.push_back(p_shape);
	EXPECT_EQ(p_shape->get_type(), PhysicsServer::SHAPE_CONCAVE_POLYGON);
	EXPECT_FALSE(p_shape->is_concave());
	EXPECT_EQ(p_shape->get_aabb().size, Vector3());
}

CullLog cull(const ConcavePolygonShapeSW &p_shape, const AABB &p_box) {
	CullLog log;
	p_shape.cull(p_box, record_face, &log);
	return log;
}

DVector<Vector3> points_of(std::initializer_list<Vector3> p_points) {
	DVector<Vector3> out;
	for (const Vector3 &p : p_points)
		out.push_back(p);
	return out;
}

/* A square floor of two triangles at height p_y, wound to face up. */
void add_floor(DVector<Vector3> &r_points, float p_y) {
	const Vector3 a(-10, p_y, -10), b(10, p_y, -10), c(10, p_y, 10), d(-10, p_y, 10);
	for (const Vector3 &p : { a, b, c, a, c, d })
		r_points.push_back(p);
}

TEST(ConcavePolygonShapeSW, KeepsAndGivesBackItsTriangles) {
	ConcavePolygonShapeSW shape;
	// A repeated corner and a repeated triangle stay as given.
	DVector<Vector3> points = points_of({ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1),
	        Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1),
	        Vector3(2, 3, 4), Vector3(2, 3, 4), Vector3(5, -1, 2) });
	shape.set_data(points);
	ASSERT_TRUE(shape.is_configured());
	DVector<Vector3> back = shape.get_data();
	ASSERT_EQ(back.size(), 9);
	for (int i = 0; i < 9; i++)
		EXPECT_EQ(back[i], points[i]) << i;
	EXPECT_TRUE(near_v3(shape.get_aabb().pos, Vector3(0, -1, 0)));
	EXPECT_TRUE(near_v3(shape.get_aabb().size, Vector3(5, 4, 4)));

	EXPECT_EQ(shape.get_support(Vector3(0, 1, 0)), Vector3(2, 3, 4)) << "the first of equal corners";
	EXPECT_EQ(shape.get_support(Vector3(1, 0, 0)), Vector3(5, -1, 2));
	real_t min, max;
	shape.project_range(Vector3(0, 1, 0), Transform(Matrix3(), Vector3(0, 10, 0)), min, max);
	EXPECT_EQ(min, 9);
	EXPECT_EQ(max, 13);
	EXPECT_TRUE(near_v3(shape.get_moment_of_inertia(3), Vector3(4 + 4, 6.25f + 4, 6.25f + 4)));
	EXPECT_TRUE(supports_of(shape, Vector3(0, 1, 0)).empty());

	// The degenerate triangle is kept with a zero normal and never hit.
	CullLog log = cull(shape, AABB(Vector3(-100, -100, -100), Vector3(200, 200, 200)));
	ASSERT_EQ(log.triangles.size(), 3u);
	int zero_normals = 0;
	for (const Vector3 &n : log.normals)
		zero_normals += n == Vector3();
	EXPECT_EQ(zero_normals, 1);
	Vector3 point, normal;
	EXPECT_FALSE(shape.intersect_segment(Vector3(2, 3, 0), Vector3(2, 3, 9), point, normal));
}

TEST(ConcavePolygonShapeSW, RefusedAndEmptyData) {
	ConcavePolygonShapeSW shape;
	Vector3 point, normal;
	EXPECT_FALSE(shape.intersect_segment(Vector3(0, 1, 0), Vector3(0, -1, 0), point, normal));
	EXPECT_TRUE(cull(shape, AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2))).triangles.empty());
	real_t min = 5, max = 5;
	shape.project_range(Vector3(0, 1, 0), Transform(), min, max);
	EXPECT_EQ(min, 0);
	EXPECT_EQ(max, 0);
	EXPECT_EQ(shape.get_support(Vector3(0, 1, 0)), Vector3());

	DVector<Vector3> floor;
	add_floor(floor, 0);
	shape.set_data(floor);
	std::vector<int> log;
	RecordingOwner owner;
	owner.log = &log;
	shape.add_owner(&owner);

	// A count that is not a multiple of 3: the old triangles stay, and the
	// owners hear nothing.
	DVector<Vector3> ten;
	for (int i = 0; i < 10; i++)
		ten.push_back(Vector3(i, i * i, 1));
	{
		ReportCapture reports;
		shape.set_data(ten);
		ASSERT_EQ(reports.count(), 1u);
		EXPECT_EQ(reports.last().error, "Condition ' src_face_count%3 ' is true.");
	}
	EXPECT_EQ(DVector<Vector3>(shape.get_data()).size(), 6);
	EXPECT_TRUE(near_v3(shape.get_aabb().size, Vector3(20, 0, 20)));
	EXPECT_TRUE(log.empty());

	// An empty array clears only the bounds: the triangles are still there.
	shape.set_data(DVector<Vector3>());
	EXPECT_EQ(log.size(), 1u);
	EXPECT_EQ(shape.get_aabb().size, Vector3());
	EXPECT_EQ(shape.get_aabb().pos, Vector3());
	EXPECT_EQ(DVector<Vector3>(shape.get_data()).size(), 6);
	EXPECT_EQ(cull(shape, AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2))).triangles.size(), 2u);
	EXPECT_TRUE(shape.intersect_segment(Vector3(0.5f, 1, 0.5f), Vector3(0.5f, -1, 0.5f), point, normal));

	// Another type converts to no points and behaves like the empty array.
	shape.set_data(Plane(0, 1, 0, 1));
	EXPECT_EQ(DVector<Vector3>(shape.get_data()).size(), 6);
	shape.remove_owner(&owner);
}

TEST(ConcavePolygonShapeSW, CullNeedsOverlapNotContact) {
	ConcavePolygonShapeSW shape;
	shape.set_data(points_of({ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 1) }));
	struct Row {
		const char *name;
		AABB box;
		size_t calls;
	};
	const Row rows[] = {
		{ "overlapping the bounds", AABB(Vector3(0.5f, 0.5f, 0.5f), Vector3(1, 1, 1)), 1 },
		{ "inside the bounds but off the triangle", AABB(Vector3(0.9f, 0.9f, 0), Vector3(0.05f, 0.05f, 0.05f)), 1 },
		{ "sharing the face x = 1", AABB(Vector3(1, 0, 0), Vector3(1, 1, 1)), 0 },
		{ "sharing the face z = 0", AABB(Vector3(0, 0, -1), Vector3(1, 1, 1)), 0 },
		{ "apart", AABB(Vector3(5, 5, 5), Vector3(1, 1, 1)), 0 },
	};
	for (const Row &row : rows) {
		CullLog log = cull(shape, row.box);
		EXPECT_EQ(log.triangles.size(), row.calls) << row.name;
		if (!log.normals.empty()) {
			EXPECT_TRUE(near_v3(log.normals[0], Vector3(0, S_HALF, -S_HALF)));
		}
	}
}

TEST(ConcavePolygonShapeSW, OneFaceShapeServesACull) {
	std::mt19937 rng(7);
	ConcavePolygonShapeSW shape;
	shape.set_data(random_soup(rng, 50, 4, 1));
	CullLog log = cull(shape, AABB(Vector3(-5, -5, -5), Vector3(20, 20, 20)));
	ASSERT_EQ(log.shapes.size(), 50u);
	for (const ShapeSW *s : log.shapes)
		EXPECT_EQ(s, log.shapes[0]);
}

/* Every triangle whose bounds overlap the box, each once, against the tree;
 * and the nearest hit ahead of the start against a scan of every triangle. */
TEST(ConcavePolygonShapeSW, FaceTreeMatchesBruteForce) {
	std::mt19937 rng(83);
	std::uniform_real_distribution<float> coord(-2, 22);
	std::uniform_real_distribution<float> extent(0, 6);
	for (int round = 0; round < 6; round++) {
		int count = 1 + round * round * 40;
		DVector<Vector3> points = random_soup(rng, count, 20, 1.5f);
		ConcavePolygonShapeSW shape;
		shape.set_data(points);
		DVector<Vector3>::Read r = points.read();

		for (int q = 0; q < 40; q++) {
			AABB box(Vector3(coord(rng), coord(rng), coord(rng)), Vector3(extent(rng), extent(rng), extent(rng)));
			std::vector<Triangle> expected;
			for (int i = 0; i < count; i++) {
				AABB bounds(r[i * 3], Vector3());
				bounds.expand_to(r[i * 3 + 1]);
				bounds.expand_to(r[i * 3 + 2]);
				if (bounds.intersects(box))
					expected.push_back(triangle_of(r[i * 3], r[i * 3 + 1], r[i * 3 + 2]));
			}
			std::vector<Triangle> got = cull(shape, box).triangles;
			std::sort(expected.begin(), expected.end());
			std::sort(got.begin(), got.end());
			EXPECT_EQ(got, expected) << "round " << round << " box " << q;
		}

		for (int q = 0; q < 60; q++) {
			Vector3 begin(coord(rng), coord(rng), coord(rng)), end(coord(rng), coord(rng), coord(rng));
			Vector3 dir = (end - begin).normalized();
			bool want_hit = false;
			float best = 1e20f;
			Vector3 want_point, want_normal;
			for (int i = 0; i < count; i++) {
				Vector3 p;
				if (!Geometry::segment_intersects_triangle(begin, end, r[i * 3], r[i * 3 + 1], r[i * 3 + 2], &p))
					continue;
				float d = dir.dot(p) - dir.dot(begin);
				if (d > 0 && d < best) {
					best = d;
					want_hit = true;
					want_point = p;
					want_normal = Face3(r[i * 3], r[i * 3 + 1], r[i * 3 + 2]).get_plane().normal;
					if (want_normal.dot(dir) > 0)
						want_normal = -want_normal;
				}
			}
			Vector3 point, normal;
			ASSERT_EQ(shape.intersect_segment(begin, end, point, normal), want_hit) << "round " << round << " segment " << q;
			if (want_hit) {
				EXPECT_EQ(point, want_point);
				EXPECT_EQ(normal, want_normal);
			}
		}
	}
}

TEST(ConcavePolygonShapeSW, SegmentHits) {
	DVector<Vector3> floors;
	add_floor(floors, 0);
	add_floor(floors, -1);
	ConcavePolygonShapeSW shape;
	shape.set_data(floors);
	struct Row {
		const char *name;
		Vector3 begin, end;
		bool hit;
		Vector3 point, normal;
	};
	const Row rows[] = {
		{ "from above: the upper floor, facing up", Vector3(1, 5, 2), Vector3(1, -5, 2), true, Vector3(1, 0, 2), Vector3(0, 1, 0) },
		{ "from below: the lower floor, facing down", Vector3(1, -5, 2), Vector3(1, 5, 2), true, Vector3(1, -1, 2), Vector3(0, -1, 0) },
		{ "starting on the upper floor: the lower one", Vector3(1, 0, 2), Vector3(1, -5, 2), true, Vector3(1, -1, 2), Vector3(0, 1, 0) },
		{ "between the floors, going nowhere near", Vector3(-5, -0.5f, 0), Vector3(5, -0.5f, 0), false, {}, {} },
		{ "beside the floors", Vector3(11, 5, 0), Vector3(11, -5, 0), false, {}, {} },
	};
	for (const Row &row : rows) {
		Vector3 point(7, 7, 7), normal(7, 7, 7);
		EXPECT_EQ(shape.intersect_segment(row.begin, row.end, point, normal), row.hit) << row.name;
		if (row.hit) {
			EXPECT_TRUE(near_v3(point, row.point)) << row.name;
			EXPECT_TRUE(near_v3(normal, row.normal)) << row.name;
		} else {
			EXPECT_EQ(point, Vector3(7, 7, 7)) << row.name;
			EXPECT_EQ(normal, Vector3(7, 7, 7)) << row.name;
		}
	}
}

/* Two roof halves meet at a ridge the segment passes through: both are hit
 * at the same distance, and the one first in tree order (the tree sorts the
 * west half, of the lower centre, to the left) wins whatever the input order. */
TEST(ConcavePolygonShapeSW, EqualHitsGoToTreeOrder) {
	const Vector3 r0(0, 1, 0), r1(0, 1, 2), west(-1, 0, 1), east(1, 0, 1);
	for (bool east_first : { false, true }) {
		ConcavePolygonShapeSW shape;
		shape.set_data(east_first ? points_of({ r0, r1, east, r0, r1, west }) : points_of({ r0, r1, west, r0, r1, east }));
		Vector3 point, normal;
		ASSERT_TRUE(shape.intersect_segment(Vector3(0, 3, 1), Vector3(0, -1, 1), point, normal));
		EXPECT_TRUE(near_v3(point, Vector3(0, 1, 1)));
		EXPECT_TRUE(near_v3(normal, Vector3(-S_HALF, S_HALF, 0))) << "east first: " << east_first;
		CullLog log = cull(shape, AABB(Vector3(-2, -2, -2), Vector3(4, 4, 4)));
		ASSERT_EQ(log.triangles.size(), 2u);
		EXPECT_EQ(log.triangles[0], triangle_of(r0, r1, west));
	}
}

} // namespace

namespace {

/* The support corner is the first farthest of all corners, as a plain scan
 * finds it: the first is taken, later ones only when strictly farther, so a
 * NaN corner is passed over unless it comes first. */
TEST(ConcavePolygonShapeSW, SupportIsTheFirstFarthestCorner) {
	std::mt19937 rng(12);
	struct Row {
		const char *name;
		int index; // the corner spoiled, -1 for none
		float value;
	};
	const Row rows[] = {
		{ "plain", -1, 0 },
		{ "NaN first", 0, NAN },
		{ "NaN in the second chunk", 70, NAN },
		{ "-inf early", 5, -INFINITY },
		{ "+inf late", 100, INFINITY },
	};
	for (const Row &row : rows) {
		DVector<Vector3> points = random_soup(rng, 40, 10, 2); // 120 corners
		if (row.index >= 0)
			points.set(row.index, Vector3(row.value, row.value, row.value));
		ConcavePolygonShapeSW shape;
		shape.set_data(points);
		for (int d = 0; d < 50; d++) {
			std::uniform_real_distribution<float> coord(-1, 1);
			Vector3 dir = Vector3(coord(rng), coord(rng), coord(rng)).normalized();
			int best = 0;
			for (int i = 1; i < points.size(); i++) {
				if (dir.dot(points[i]) > dir.dot(points[best]))
					best = i;
			}
			Vector3 got = shape.get_support(dir), want = points[best];
			EXPECT_EQ(memcmp(&got, &want, sizeof(Vector3)), 0) << row.name << ": " << fmt_vec(got) << " is not " << fmt_vec(want);
		}
	}
}

} // namespace
