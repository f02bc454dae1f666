// TriangleMesh: the shape of the tree (leaf order, node count, root last,
// depth, boxes), vertex merging and snapping, the create checks and what a
// failed create keeps, and the three queries against brute force over random
// triangle soups.
#include <gtest/gtest.h>

#include <random>

#include "core/math/triangle_mesh.h"
#include "core/object_type_db.h"
#include "tests/core/math/math_test_utils.h"
#include "tests/support/report_capture.h"

// Checks TriangleMesh both from inside and through its queries. The inspector copies the tree's
// nodes out of the mesh, so that the shape test can walk them as plain data. Small soups written
// by hand, three points in a row to a face, have results that can be stated outright. For a random
// soup each query is compared with a plain loop over the faces from get_faces(), with Hit keeping
// the nearest one so far. The registration test goes through ObjectTypeDB, so it registers the
// type first.
struct _TriangleMeshInspector {
	struct Node {
		AABB aabb;
		int left, right, face_index;
	};
	static std::vector<Node> nodes(const TriangleMesh &p_mesh) {
		std::vector<Node> out;
		for (int i = 0; i < p_mesh.bvh.size(); i++) {
			const TriangleMesh::BVH b = p_mesh.bvh[i];
			out.push_back({ b.aabb, b.left, b.right, b.face_index });
		}
		return out;
	}
	static int max_depth(const TriangleMesh &p_mesh) { return p_mesh.max_depth; }
	static int vertex_count(const TriangleMesh &p_mesh) { return p_mesh.vertices.size(); }
};

namespace {

typedef _TriangleMeshInspector Inspect;

DVector<Vector3> soup(std::initializer_list<Vector3> p_points) {
	DVector<Vector3> v;
	for (const Vector3 &p : p_points)
		v.push_back(p);
	return v;
}

// Each face gets a centre within p_extent of the origin on each axis and three corners within
// p_size of that centre, so an extent of 50 and a size of 2 keep coordinates within 52.
DVector<Vector3> random_soup(std::mt19937 &p_rng, int p_faces, float p_extent, float p_size) {
	std::uniform_real_distribution<float> pos(-p_extent, p_extent);
	std::uniform_real_distribution<float> off(-p_size, p_size);
	DVector<Vector3> v;
	for (int i = 0; i < p_faces; i++) {
		Vector3 c(pos(p_rng), pos(p_rng), pos(p_rng));
		for (int j = 0; j < 3; j++)
			v.push_back(c + Vector3(off(p_rng), off(p_rng), off(p_rng)));
	}
	return v;
}

// Depth of the subtree under node p_node, counting p_node.
int depth_of(const std::vector<Inspect::Node> &p_nodes, int p_node) {
	const Inspect::Node &n = p_nodes[p_node];
	// A leaf is known by its face index, which is 0 or more; its left and right are not read,
	// which ends the recursion.
	if (n.face_index >= 0)
		return 1;
	return 1 + std::max(depth_of(p_nodes, n.left), depth_of(p_nodes, n.right));
}

struct Hit {
	bool hit = false;
	// Projection of the point on the query direction, smaller meaning nearer; it has no meaning
	// while hit is false.
	real_t key = 0;
	Vector3 point;
};

} // namespace

TEST(TriangleMesh, TreeShape) {
	Ref<TriangleMesh> one = memnew(TriangleMesh);
	one->create(soup({ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0) }));
	ASSERT_TRUE(one->is_valid());
	std::vector<Inspect::Node> n1 = Inspect::nodes(**one);
	// A single face is leaf and root at once, so the depth is 1 and not 0.
	ASSERT_EQ(n1.size(), 1u);
	EXPECT_EQ(n1[0].face_index, 0);
	EXPECT_EQ(Inspect::max_depth(**one), 1);
	EXPECT_EQ(n1[0].aabb, AABB(Vector3(0, 0, 0), Vector3(1, 1, 0)));

	Ref<TriangleMesh> two = memnew(TriangleMesh);
	two->create(soup({ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(5, 0, 0), Vector3(6, 0, 0), Vector3(5, 1, 0) }));
	std::vector<Inspect::Node> n2 = Inspect::nodes(**two);
	ASSERT_EQ(n2.size(), 3u);
	EXPECT_EQ(n2[0].face_index, 0);
	EXPECT_EQ(n2[1].face_index, 1);
	EXPECT_EQ(n2[2].face_index, -1);
	EXPECT_EQ(n2[2].left, 0);
	EXPECT_EQ(n2[2].right, 1);
	EXPECT_EQ(Inspect::max_depth(**two), 2);
	EXPECT_EQ(n2[2].aabb, AABB(Vector3(0, 0, 0), Vector3(6, 1, 0)));

	std::mt19937 rng(4);
	for (int faces : { 3, 7, 64, 1000 }) {
		Ref<TriangleMesh> m = memnew(TriangleMesh);
		m->create(random_soup(rng, faces, 50, 2));
		std::vector<Inspect::Node> n = Inspect::nodes(**m);
		// A binary tree with one face per leaf has one inner node fewer than leaves: 7 faces give
		// 13 nodes, leaves at 0 to 6 and inner nodes at 7 to 12.
		ASSERT_EQ((int)n.size(), 2 * faces - 1);
		for (int i = 0; i < faces; i++)
			EXPECT_EQ(n[i].face_index, i);
		for (int i = faces; i < 2 * faces - 1; i++) {
			ASSERT_EQ(n[i].face_index, -1);
			EXPECT_LT(n[i].left, i); // children come first
			EXPECT_LT(n[i].right, i);
			// The union of the leaves below (merged one by one, so up to rounding).
			AABB children = n[n[i].left].aabb.merge(n[n[i].right].aabb);
			EXPECT_TRUE(near_v3(n[i].aabb.pos, children.pos, 1e-4));
			EXPECT_TRUE(near_v3(n[i].aabb.pos + n[i].aabb.size, children.pos + children.size, 1e-4));
		}
		EXPECT_EQ(Inspect::max_depth(**m), depth_of(n, n.size() - 1));
		// For 1000 faces log2 is just under 10, so the limit is 12.
		EXPECT_LE(Inspect::max_depth(**m), 2 + (int)std::ceil(std::log2(faces))); // the median split balances
	}
}

TEST(TriangleMesh, VerticesMergeOnTheSnapGrid) {
	Ref<TriangleMesh> m = memnew(TriangleMesh);
	// Two faces sharing an edge, one copy of it off by less than the snap step.
	m->create(soup({ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0),
	        Vector3(1.00001f, 0, 0), Vector3(1, 1, 0), Vector3(0, 1.00002f, 0) }));
	// Six corners become four vertices: 1.00001 and 1.00002 both snap to 1 with a step of 0.0001.
	EXPECT_EQ(Inspect::vertex_count(**m), 4);
	DVector<Face3> faces = m->get_faces();
	ASSERT_EQ(faces.size(), 2);
	EXPECT_EQ(faces[1].vertex[0], faces[0].vertex[1]);
	EXPECT_EQ(faces[1].vertex[2], faces[0].vertex[2]);
	EXPECT_EQ(faces[1].vertex[1], Vector3(1, 1, 0));

	// A vertex comes back on the grid, not where it was given.
	Ref<TriangleMesh> off = memnew(TriangleMesh);
	// 0.00004 is under half the step of 0.0001, so the coordinate snaps to 0.
	off->create(soup({ Vector3(0.00004f, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0) }));
	EXPECT_EQ(off->get_faces()[0].vertex[0], Vector3(0.00004f, 0, 0).snapped(0.0001));
	EXPECT_NE(off->get_faces()[0].vertex[0], Vector3(0.00004f, 0, 0));
}

TEST(TriangleMesh, CreateChecksTheVertexCount) {
	ReportCapture capture;
	Ref<TriangleMesh> m = memnew(TriangleMesh);
	// No vertices and four vertices are both refused: the count must be a nonzero multiple of 3.
	m->create(DVector<Vector3>());
	m->create(soup({ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1) }));
	EXPECT_EQ(capture.texts(), std::vector<std::string>(2, "Condition ' !fc || ((fc%3) != 0) ' is true."));
	EXPECT_FALSE(m->is_valid());
	EXPECT_EQ(m->get_faces().size(), 0);
	// The 7s show that a query which misses leaves both outputs as they were.
	Vector3 point(7, 7, 7), normal(7, 7, 7);
	EXPECT_FALSE(m->intersect_segment(Vector3(0.2f, 0.2f, 5), Vector3(0.2f, 0.2f, -5), point, normal));
	EXPECT_FALSE(m->intersect_ray(Vector3(0.2f, 0.2f, 5), Vector3(0, 0, -1), point, normal));
	EXPECT_EQ(point, Vector3(7, 7, 7));
	EXPECT_EQ(normal, Vector3(7, 7, 7));
	EXPECT_EQ(m->get_area_normal(AABB(Vector3(-10, -10, -10), Vector3(20, 20, 20))), Vector3());

	// A failed create keeps the last tree: the queries still answer from it.
	m->create(soup({ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0) }));
	ASSERT_TRUE(m->is_valid());
	m->create(soup({ Vector3(0, 0, 0) }));
	// is_valid() and get_faces() reflect the failed create while the old tree still answers, so
	// is_valid() does not tell whether a query can hit.
	EXPECT_FALSE(m->is_valid());
	EXPECT_EQ(m->get_faces().size(), 0);
	EXPECT_TRUE(m->intersect_segment(Vector3(0.2f, 0.2f, 5), Vector3(0.2f, 0.2f, -5), point, normal));
	EXPECT_TRUE(near_v3(point, Vector3(0.2f, 0.2f, 0)));
}

TEST(TriangleMesh, AreaNormal) {
	Ref<TriangleMesh> m = memnew(TriangleMesh);
	// Normal (0, 0, -1) by the clockwise rule, and a face in the x = 5 plane.
	m->create(soup({ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(5, 0, 0), Vector3(5, 1, 0), Vector3(5, 0, 1) }));
	const Vector3 n0 = Face3(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)).get_plane().normal;
	const Vector3 n1 = Face3(Vector3(5, 0, 0), Vector3(5, 1, 0), Vector3(5, 0, 1)).get_plane().normal;
	const struct {
		AABB box;
		// Mean of the normals of the faces whose boxes overlap the query box. The second row takes
		// both, (0, 0, -1) and (-1, 0, 0), which gives (-0.5, 0, -0.5) with a length of about
		// 0.71.
		Vector3 expected;
	} rows[] = {
		{ AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)), n0 },
		{ AABB(Vector3(-1, -1, -1), Vector3(10, 3, 3)), (n0 + n1) * 0.5 }, // the mean, not renormalised
		{ AABB(Vector3(1, -1, -1), Vector3(2, 2, 2)), Vector3() }, // touches the first leaf's box only
		{ AABB(Vector3(20, 20, 20), Vector3(1, 1, 1)), Vector3() },
	};
	for (const auto &r : rows)
		EXPECT_TRUE(near_v3(m->get_area_normal(r.box), r.expected)) << String(r.box).utf8().get_data();
}

TEST(TriangleMesh, QueriesMatchBruteForce) {
	std::mt19937 rng(9);
	DVector<Vector3> points = random_soup(rng, 500, 10, 1.5);
	Ref<TriangleMesh> m = memnew(TriangleMesh);
	m->create(points);
	// The brute force uses the snapped faces and not the points as given, because the hit points
	// below are compared exactly.
	DVector<Face3> faces = m->get_faces();
	ASSERT_EQ(faces.size(), 500);

	std::uniform_real_distribution<float> d(-12, 12);
	int hits = 0;
	for (int q = 0; q < 300; q++) {
		Vector3 from(d(rng), d(rng), d(rng)), to(d(rng), d(rng), d(rng));
		Vector3 dir = (to - from).normalized();

		Hit seg, ray;
		for (int i = 0; i < faces.size(); i++) {
			Vector3 p;
			// The start point adds the same amount to every key, so comparing dir.dot(p) orders
			// the hits by distance along the segment.
			if (faces[i].intersects_segment(from, to, &p) && (!seg.hit || dir.dot(p) < seg.key))
				seg = { true, dir.dot(p), p };
			if (faces[i].intersects_ray(from, dir * 3, &p) && (!ray.hit || (dir * 3).dot(p) < ray.key))
				ray = { true, (dir * 3).dot(p), p };
		}

		Vector3 point, normal;
		ASSERT_EQ(m->intersect_segment(from, to, point, normal), seg.hit) << q;
		if (seg.hit) {
			hits++;
			EXPECT_EQ(point, seg.point) << q;
			EXPECT_LE(dir.dot(normal), 0.0f); // faces the segment
			EXPECT_NEAR(normal.length(), 1.0, 1e-5);
		}
		Vector3 rpoint, rnormal;
		ASSERT_EQ(m->intersect_ray(from, dir * 3, rpoint, rnormal), ray.hit) << q;
		if (ray.hit) {
			EXPECT_EQ(rpoint, ray.point) << q;
			EXPECT_LE(dir.dot(rnormal), 0.0f);
			// The length of the direction scales the keys, not their order.
			Vector3 spoint, snormal;
			ASSERT_TRUE(m->intersect_ray(from, dir * 0.5, spoint, snormal));
			EXPECT_TRUE(near_v3(spoint, rpoint, 1e-4));
		}
	}
	// Without enough hits the loop would mostly compare misses and prove little.
	EXPECT_GT(hits, 30);

	// Area normals against brute force over the merged faces' boxes.
	for (int q = 0; q < 100; q++) {
		AABB box(Vector3(d(rng), d(rng), d(rng)), Vector3(3, 3, 3));
		Vector3 sum;
		int count = 0;
		for (int i = 0; i < faces.size(); i++) {
			// The box starts at a corner with no size, so it grows around this face alone and is
			// not stretched to the origin.
			AABB fb(faces[i].vertex[0], Vector3());
			fb.expand_to(faces[i].vertex[1]);
			fb.expand_to(faces[i].vertex[2]);
			if (fb.intersects(box)) {
				// Normals come from the points as given, not the snapped ones; the index works
				// because faces keep the input order, three points each.
				sum += Face3(points[i * 3], points[i * 3 + 1], points[i * 3 + 2]).get_plane().normal;
				count++;
			}
		}
		// No overlap gives the zero vector, without dividing by zero.
		Vector3 expected = count ? sum * (1.0 / count) : Vector3();
		EXPECT_TRUE(near_v3(m->get_area_normal(box), expected, 1e-5)) << q;
	}
}

TEST(TriangleMesh, IsARegisteredReference) {
	ObjectTypeDB::register_type<TriangleMesh>();
	ASSERT_TRUE(ObjectTypeDB::can_instance("TriangleMesh"));
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("TriangleMesh"), "Reference");

	Ref<TriangleMesh> m = ObjectTypeDB::instance("TriangleMesh")->cast_to<TriangleMesh>();
	// This asks the Ref whether it holds an object; m->is_valid() below asks the mesh whether it
	// has been created from faces.
	ASSERT_TRUE(m.is_valid());
	EXPECT_EQ(m->get_type(), "TriangleMesh");
	EXPECT_TRUE(m->is_type("Reference"));
	EXPECT_TRUE(m->is_type("Object"));
	EXPECT_FALSE(m->is_valid()); // created empty
	EXPECT_EQ(m->reference_get_count(), 1);
	EXPECT_EQ(ObjectTypeDB::get_method("TriangleMesh", "create"), nullptr); // nothing is bound
}
