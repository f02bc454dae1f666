// BSP_Tree: the box tree against the box test on a grid, trees built from the
// faces of convex solids against their planes, the builder against the plain
// quadratic one (kept in the test support) on small inputs of every kind,
// long inputs against their solids and the node limit, the counting walk
// against the point walk, the builder's refusals, and the dictionary form:
// its keys and types, the round trip, the reader's reports and its checks of
// every index.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "core/math/bsp_tree.h"
#include "core/math/geometry.h"
#include "core/variant.h"
#include "tests/support/bsp_tree_fixtures.h"
#include "tests/support/report_capture.h"

namespace {

// The triangles of a convex solid's faces, fanned from each face's first corner.
DVector<Face3> faces_of(const DVector<Plane> &p_planes) {
	Geometry::MeshData md = Geometry::build_convex_mesh(p_planes);
	DVector<Face3> faces;
	for (int i = 0; i < md.faces.size(); i++) {
		const Vector<int> &ind = md.faces[i].indices;
		for (int j = 1; j + 1 < ind.size(); j++)
			faces.push_back(Face3(md.vertices[ind[0]], md.vertices[ind[j]], md.vertices[ind[j + 1]]));
	}
	return faces;
}

bool inside_planes(const DVector<Plane> &p_planes, const Vector3 &p_point) {
	for (int i = 0; i < p_planes.size(); i++) {
		if (p_planes[i].is_point_over(p_point))
			return false;
	}
	return true;
}

std::vector<Vector3> grid(const Vector3 &p_from, const Vector3 &p_to, int p_steps) {
	std::vector<Vector3> out;
	for (int x = 0; x <= p_steps; x++)
		for (int y = 0; y <= p_steps; y++)
			for (int z = 0; z <= p_steps; z++)
				out.push_back(p_from + (p_to - p_from) * Vector3(x, y, z) / p_steps);
	return out;
}

Dictionary valid_dictionary() {
	BSP_Tree t;
	t.from_aabb(AABB(Vector3(0, 0, 0), Vector3(1, 1, 1)));
	return Variant(t);
}

Vector<real_t> reals(std::initializer_list<real_t> p_values) {
	Vector<real_t> v;
	for (real_t r : p_values)
		v.push_back(r);
	return v;
}

DVector<int> ints(std::initializer_list<int> p_values) {
	DVector<int> v;
	for (int i : p_values)
		v.push_back(i);
	return v;
}

/* What differs between two trees, or the empty text. */
std::string tree_difference(const BSP_Tree &p_a, const BSP_Tree &p_b) {
	Vector<BSP_Tree::Node> na = p_a.get_nodes(), nb = p_b.get_nodes();
	Vector<Plane> pa = p_a.get_planes(), pb = p_b.get_planes();
	if (na.size() != nb.size())
		return "nodes " + std::to_string(na.size()) + " and " + std::to_string(nb.size());
	if (pa.size() != pb.size())
		return "planes " + std::to_string(pa.size()) + " and " + std::to_string(pb.size());
	for (int i = 0; i < na.size(); i++) {
		if (na[i].plane != nb[i].plane || na[i].under != nb[i].under || na[i].over != nb[i].over)
			return "node " + std::to_string(i);
	}
	for (int i = 0; i < pa.size(); i++) {
		if (!(pa[i] == pb[i]))
			return "plane " + std::to_string(i);
	}
	if (!(p_a.get_aabb() == p_b.get_aabb()))
		return "box";
	return "";
}

/* p_count triangles with corners anywhere in the cube -p_size .. p_size. */
DVector<Face3> soup(int p_count, uint32_t p_seed, float p_size = 1) {
	std::mt19937 rng(p_seed);
	std::uniform_real_distribution<float> d(-p_size, p_size);
	DVector<Face3> faces;
	for (int i = 0; i < p_count; i++)
		faces.push_back(Face3(Vector3(d(rng), d(rng), d(rng)), Vector3(d(rng), d(rng), d(rng)), Vector3(d(rng), d(rng), d(rng))));
	return faces;
}

DVector<Face3> random_convex(int p_planes, uint32_t p_seed) {
	std::mt19937 rng(p_seed);
	std::normal_distribution<float> n(0, 1);
	std::uniform_real_distribution<float> d(1, 1.5);
	DVector<Plane> planes = Geometry::build_box_planes(Vector3(2, 2, 2));
	for (int i = 0; i < p_planes; i++)
		planes.push_back(Plane(Vector3(n(rng), n(rng), n(rng)).normalized(), d(rng)));
	return faces_of(planes);
}

/* The faces of p_a, then those of p_b. */
DVector<Face3> joined(DVector<Face3> p_a, const DVector<Face3> &p_b) {
	for (int i = 0; i < p_b.size(); i++)
		p_a.push_back(p_b[i]);
	return p_a;
}

DVector<Face3> box(const Vector3 &p_min, const Vector3 &p_max, int p_cuts, bool p_inward = false) {
	DVector<Face3> faces;
	bsp_solids::add_box(faces, p_min, p_max, p_cuts, p_inward);
	return faces;
}

/* Points at random in p_box; fails unless each is inside exactly when
 * p_inside says so (points p_inside calls ambiguous, -1, are skipped). */
template <class F>
void expect_solid(const BSP_Tree &p_tree, const AABB &p_box, uint32_t p_seed, F p_inside) {
	std::mt19937 rng(p_seed);
	std::uniform_real_distribution<float> u(0, 1);
	int checked = 0;
	for (int i = 0; i < 3000; i++) {
		Vector3 p = p_box.pos + p_box.size * Vector3(u(rng), u(rng), u(rng));
		int expected = p_inside(p);
		if (expected < 0)
			continue;
		checked++;
		ASSERT_EQ(p_tree.point_is_inside(p), expected == 1) << p.x << "," << p.y << "," << p.z;
	}
	EXPECT_GT(checked, 1000);
}

const int SOUP_AT_THE_LIMIT = 400;

} // namespace

TEST(BSP_Tree, BoxTreeAnswersAsTheBox) {
	BSP_Tree t;
	const AABB box(Vector3(0, 0, 0), Vector3(1, 1, 1));
	t.from_aabb(box);
	EXPECT_EQ(t.get_nodes().size(), 6);
	EXPECT_EQ(t.get_planes().size(), 6);
	EXPECT_TRUE(t.point_is_inside(Vector3(0.5, 0.5, 0.5)));
	EXPECT_TRUE(t.point_is_inside(Vector3(1, 0.5, 0.5))); // on a face
	EXPECT_FALSE(t.point_is_inside(Vector3(1.5, 0.5, 0.5)));

	const AABB odd(Vector3(-2, 0.5, 3), Vector3(4, 0.25, 1.5));
	t.from_aabb(odd);
	std::vector<Vector3> points = grid(Vector3(-3, 0, 2), Vector3(3, 1, 5), 24);
	int inside = 0;
	for (const Vector3 &p : points) {
		EXPECT_EQ(t.point_is_inside(p), odd.has_point(p)) << p.x << "," << p.y << "," << p.z;
		inside += odd.has_point(p);
	}
	ASSERT_GT(inside, 0);
	EXPECT_EQ(t.get_points_inside(points.data(), points.size()), inside);
	EXPECT_EQ(t.get_aabb(), odd);
}

TEST(BSP_Tree, EmptyTreeHasNothingInside) {
	BSP_Tree t;
	const Vector3 p(0, 0, 0);
	EXPECT_FALSE(t.point_is_inside(p));
	EXPECT_EQ(t.get_points_inside(&p, 1), 0);
	BSP_Tree box;
	box.from_aabb(AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)));
	EXPECT_EQ(box.get_points_inside(&p, 0), 0);
	EXPECT_EQ(box.get_points_inside(&p, -1), 0);
}

TEST(BSP_Tree, FaceTreesOfConvexSolidsMatchTheirPlanes) {
	const DVector<Plane> solids[] = {
		Geometry::build_box_planes(Vector3(1, 2, 0.5)),
		Geometry::build_cylinder_planes(1.5, 2, 7),
		Geometry::build_sphere_planes(2, 4, 6),
	};
	for (const DVector<Plane> &planes : solids) {
		DVector<Face3> faces = faces_of(planes);
		BSP_Tree t(faces, 0.25);
		ASSERT_GT(t.get_nodes().size(), 0);
		std::mt19937 rng(2);
		std::uniform_real_distribution<float> d(-3, 3);
		int inside = 0;
		std::vector<Vector3> points;
		for (int i = 0; i < 2000; i++) {
			Vector3 p(d(rng), d(rng), d(rng));
			points.push_back(p);
			bool expected = inside_planes(planes, p);
			EXPECT_EQ(t.point_is_inside(p), expected) << p.x << "," << p.y << "," << p.z;
			inside += expected;
		}
		EXPECT_EQ(t.get_points_inside(points.data(), points.size()), inside);

		// The counting walk over a box holding all the points.
		std::vector<int> indices(points.size());
		for (size_t i = 0; i < indices.size(); i++)
			indices[i] = i;
		EXPECT_EQ(t._get_points_inside(t.get_nodes().size() - 1, points.data(), indices.data(), Vector3(), Vector3(3, 3, 3), indices.size()), inside);
		std::vector<int> sorted = indices;
		std::sort(sorted.begin(), sorted.end());
		for (size_t i = 0; i < sorted.size(); i++)
			ASSERT_EQ(sorted[i], (int)i); // reordered, never lost
	}
}

/* On inputs up to 128 faces the builder makes exactly the tree of the plain
 * quadratic builder: the same nodes in the same order, the same planes, the
 * same box. */
TEST(BSP_Tree, SmallInputsGiveThePlainBuildersTree) {
	struct Row {
		std::string what;
		DVector<Face3> faces;
	};
	std::vector<Row> rows = {
		{ "box", box(Vector3(-1, -2, -3), Vector3(1, 2, 3), 1) },
		{ "box cut in 3 x 3", box(Vector3(0, 0, 0), Vector3(3, 1, 2), 3) },
		{ "box cut in 3 x 3, facing in", box(Vector3(0, 0, 0), Vector3(3, 1, 2), 3, true) },
		{ "cylinder", faces_of(Geometry::build_cylinder_planes(1.5, 2, 12)) },
		{ "sphere 6 x 8", bsp_solids::sphere(6, 8, 2) },
		{ "sphere 8 x 9", bsp_solids::sphere(8, 9, 5) },
		{ "sphere 7 x 9, facing in", bsp_solids::sphere(7, 9, 5, true) },
		{ "hall of 2 x 2 blocks", bsp_solids::hall(2, 1) },
		{ "two boxes crossing", joined(box(Vector3(-2, -0.5, -0.5), Vector3(2, 0.5, 0.5), 2), box(Vector3(-0.5, -2, -0.5), Vector3(0.5, 2, 0.5), 2)) },
	};
	for (uint32_t seed = 1; seed <= 12; seed++) {
		rows.push_back({ "convex, " + std::to_string(seed * 2) + " planes", random_convex(seed * 2, seed) });
		// Many more triangles at random split each other into more nodes
		// than a tree holds.
		rows.push_back({ "soup of " + std::to_string(seed * 2) + " triangles", soup(seed * 2, seed) });
	}
	DVector<Face3> degenerate = box(Vector3(0, 0, 0), Vector3(1, 1, 1), 2);
	degenerate.push_back(Face3(Vector3(0.5, 0.5, 0.5), Vector3(0.5, 0.5, 0.5), Vector3(0.2f, 0.1f, 0)));
	degenerate.push_back(Face3(Vector3(0, 0, 0), Vector3(1, 1, 1), Vector3(2, 2, 2)));
	rows.push_back({ "box with degenerate faces", degenerate });

	for (const Row &row : rows) {
		SCOPED_TRACE(row.what + ", " + std::to_string(row.faces.size()) + " faces");
		ASSERT_LE(row.faces.size(), 128);
		BSP_Tree plain = bsp_reference::build(row.faces, 0.5);
		ASSERT_GT(plain.get_nodes().size(), 0);
		ASSERT_LT(plain.get_nodes().size(), (int)BSP_Tree::MAX_NODES);
		BSP_Tree fast(row.faces, 0.5);
		EXPECT_EQ(tree_difference(fast, plain), "");
		EXPECT_EQ(Dictionary(Variant(fast))["error_radius"].operator float(), 0.5f);
	}
}

/* Long inputs: the tree answers as the solid, stays within the node limit,
 * keeps every child index below its parent's and is the same on every
 * build of the same faces. */
TEST(BSP_Tree, LongInputsAnswerAsTheirSolids) {
	// A sphere of radius 10: its faces lie between 9.9 and 10 from the centre.
	const DVector<Face3> sphere = bsp_solids::sphere(60, 120, 10);
	ASSERT_GT(sphere.size(), 14000);
	BSP_Tree round(sphere);
	expect_solid(round, AABB(Vector3(-11, -11, -11), Vector3(22, 22, 22)), 3, [](const Vector3 &p) {
		real_t r = p.length();
		return r < 9.9 ? 1 : (r > 10.01 ? 0 : -1);
	});
	const DVector<Face3> inward = bsp_solids::sphere(50, 100, 10, true);
	BSP_Tree hollow(inward);
	expect_solid(hollow, AABB(Vector3(-10, -10, -10), Vector3(20, 20, 20)), 4, [](const Vector3 &p) {
		real_t r = p.length();
		return r < 9.9 ? 0 : (r > 10.01 ? 1 : -1);
	});

	const int blocks = 6;
	const DVector<Face3> hall = bsp_solids::hall(blocks, 8);
	ASSERT_GT(hall.size(), 10000);
	BSP_Tree air(hall);
	const real_t h = bsp_solids::block_half(blocks);
	// Inside the hall and outside every block; points within 0.01 of a
	// face are not asked about.
	auto box_side = [](const Vector3 &p_point, const Vector3 &p_centre, const Vector3 &p_half) {
		const real_t e = 0.01f;
		bool in = true, near = false;
		for (int a = 0; a < 3; a++) {
			real_t d = std::fabs(p_point[a] - p_centre[a]);
			in = in && d < p_half[a];
			near = near || (d > p_half[a] - e && d < p_half[a] + e);
		}
		return near ? -1 : (in ? 1 : 0);
	};
	expect_solid(air, AABB(Vector3(-11, -1, -11), Vector3(22, 6, 22)), 5, [&](const Vector3 &p) {
		int in_hall = box_side(p, Vector3(0, 2, 0), Vector3(10, 2, 10));
		if (in_hall != 1)
			return in_hall == 0 ? 0 : -1;
		for (int i = 0; i < blocks; i++) {
			for (int j = 0; j < blocks; j++) {
				int in_block = box_side(p, bsp_solids::block_centre(blocks, i, j), Vector3(h, 1.5, h));
				if (in_block != 0)
					return in_block == 1 ? 0 : -1;
			}
		}
		return 1;
	});

	for (const BSP_Tree *t : { &round, &hollow, &air }) {
		ASSERT_GT(t->get_nodes().size(), 0);
		EXPECT_LE(t->get_nodes().size(), (int)BSP_Tree::MAX_NODES);
		ReportCapture capture;
		BSP_Tree read((Variant(*t))); // the reader refuses a child at or above its parent
		EXPECT_TRUE(capture.empty());
		EXPECT_EQ(tree_difference(read, *t), "");
	}
	EXPECT_EQ(tree_difference(BSP_Tree(hall), air), "");
}

/* Triangles at random through one another split each other without end:
 * their tree reaches the node limit. Every node refused there reports and
 * becomes a leaf; the tree is whole (each child below its parent, planes in
 * range) and reads back from its dictionary form. */
TEST(BSP_Tree, TheNodeLimitKeepsTheTreeWhole) {
	const DVector<Face3> faces = soup(SOUP_AT_THE_LIMIT, 77, 10);
	ReportCapture capture;
	BSP_Tree t(faces);
	ASSERT_FALSE(capture.empty());
	for (const Report &r : capture.reports)
		ASSERT_EQ(r.error, "Condition ' p_nodes.size() == BSP_Tree::MAX_NODES ' is true. returned: -1");
	EXPECT_EQ(t.get_nodes().size(), (int)BSP_Tree::MAX_NODES);
	capture.clear();
	BSP_Tree read((Variant(t)));
	EXPECT_TRUE(capture.empty());
	EXPECT_EQ(tree_difference(read, t), "");
}

// A face with a coordinate that is no number is passed over as a degenerate
// one is: the tree is the tree of the other faces, built at once.
TEST(BSP_Tree, FacesThatAreNoNumbersArePassedOver) {
	const DVector<Face3> box = faces_of(Geometry::build_box_planes(Vector3(1, 2, 0.5)));
	DVector<Face3> mixed;
	const float bad[] = { NAN, INFINITY, -INFINITY };
	for (int i = 0; i < box.size(); i++) {
		mixed.push_back(box[i]);
		Face3 f = box[i];
		f.vertex[i % 3][(i / 3) % 3] = bad[i % 3];
		mixed.push_back(f);
	}
	for (int i = 0; i < 200; i++) // many of them: each would sit on both sides of every split
		mixed.push_back(Face3(Vector3(NAN, 0, 0), Vector3(0, i, 0), Vector3(0, 0, 1)));
	ReportCapture capture;
	BSP_Tree plain(box, 0.25), t(mixed, 0.25);
	EXPECT_TRUE(capture.empty());
	EXPECT_EQ(tree_difference(t, plain), "");
}

TEST(BSP_Tree, CountingWalkPartitionsStably) {
	BSP_Tree t;
	t.from_aabb(AABB(Vector3(0, 0, 0), Vector3(1, 1, 1)));
	// Points along x around the root's plane x = 1: under ones first, both
	// groups in their old order.
	const Vector3 points[] = { Vector3(2, 0.5, 0.5), Vector3(0.5, 0.5, 0.5), Vector3(3, 0.5, 0.5), Vector3(0.2f, 0.5, 0.5), Vector3(0.9f, 0.5, 0.5) };
	int indices[] = { 0, 1, 2, 3, 4 };
	EXPECT_EQ(t._get_points_inside(0, points, indices, Vector3(1.5, 0.5, 0.5), Vector3(1.5, 0.5, 0.5), 5), 3);
	EXPECT_EQ(std::vector<int>(indices, indices + 5), std::vector<int>({ 1, 3, 4, 0, 2 }));
}

TEST(BSP_Tree, BuilderRefusesFlatInput) {
	ReportCapture capture;
	DVector<Face3> flat;
	flat.push_back(Face3(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)));
	flat.push_back(Face3(Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0)));
	BSP_Tree t(flat, 1.0);
	EXPECT_EQ(t.get_nodes().size(), 0);
	EXPECT_EQ(t.get_aabb(), AABB(Vector3(0, 0, 0), Vector3(1, 1, 0)));
	EXPECT_EQ(Dictionary(Variant(t))["error_radius"].operator float(), 0.0f);

	BSP_Tree none((DVector<Face3>()));
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' aabb.has_no_area() ' is true.", "Condition ' aabb.has_no_area() ' is true." }));
}

TEST(BSP_Tree, DictionaryFormRoundTrips) {
	BSP_Tree t(faces_of(Geometry::build_cylinder_planes(1, 3, 5)), 0.5);
	ASSERT_GT(t.get_nodes().size(), 0);
	Variant v = t;
	Dictionary d = v;
	EXPECT_EQ(d["error_radius"].get_type(), Variant::REAL);
	EXPECT_EQ(d["planes"].get_type(), Variant::REAL_ARRAY);
	EXPECT_EQ(d["nodes"].get_type(), Variant::INT_ARRAY);
	EXPECT_EQ(d["aabb"].get_type(), Variant::_AABB);
	EXPECT_EQ(d.keys().size(), 4);
	EXPECT_EQ(d["planes"].operator DVector<real_t>().size(), t.get_planes().size() * 4);

	// The first node as stored: over, under, plane.
	DVector<int> stored = d["nodes"];
	Vector<BSP_Tree::Node> nodes = t.get_nodes();
	EXPECT_EQ(stored[0], nodes[0].over);
	EXPECT_EQ(stored[1], nodes[0].under);
	EXPECT_EQ(stored[2], nodes[0].plane);

	BSP_Tree back(v);
	ASSERT_EQ(back.get_nodes().size(), nodes.size());
	for (int i = 0; i < nodes.size(); i++) {
		EXPECT_EQ(back.get_nodes()[i].plane, nodes[i].plane);
		EXPECT_EQ(back.get_nodes()[i].under, nodes[i].under);
		EXPECT_EQ(back.get_nodes()[i].over, nodes[i].over);
	}
	EXPECT_EQ(back.get_planes().size(), t.get_planes().size());
	for (int i = 0; i < t.get_planes().size(); i++)
		EXPECT_EQ(back.get_planes()[i], t.get_planes()[i]);
	EXPECT_EQ(back.get_aabb(), t.get_aabb());
	EXPECT_EQ(Dictionary(Variant(back))["error_radius"].operator float(), 0.5f);
}

TEST(BSP_Tree, DictionaryPlanesAsPlaneValues) {
	Dictionary d = valid_dictionary();
	BSP_Tree flat(d);
	Array planes;
	for (int i = 0; i < flat.get_planes().size(); i++)
		planes.push_back(flat.get_planes()[i]);
	d["planes"] = planes;
	BSP_Tree t(d);
	ASSERT_EQ(t.get_planes().size(), 6);
	for (int i = 0; i < 6; i++)
		EXPECT_EQ(t.get_planes()[i], flat.get_planes()[i]);
	EXPECT_TRUE(t.point_is_inside(Vector3(0.5, 0.5, 0.5)));
}

TEST(BSP_Tree, DictionaryReaderReportsAndStaysEmpty) {
	struct Row {
		const char *key;
		Variant value; // NIL erases the key
		const char *report;
	};
	const Row rows[] = {
		{ "nodes", Variant(), "Condition ' !d.has(\"nodes\") ' is true." },
		{ "planes", Variant(), "Condition ' !d.has(\"planes\") ' is true." },
		{ "aabb", Variant(), "Condition ' !d.has(\"aabb\") ' is true." },
		{ "error_radius", Variant(), "Condition ' !d.has(\"error_radius\") ' is true." },
		{ "nodes", ints({ 0xFFFE, 0xFFFF, 0, 0xFFFE, 0, 1, 2 }), "Condition ' src_nodes.size()%3 ' is true." },
		{ "planes", reals({ 1, 0, 0, 1, 0 }), "Condition ' plane_count%4 ' is true." },
		// Indices the walks would follow out of the arrays, or round in a loop.
		{ "nodes", ints({ 0xFFFE, 0xFFFF, 6 }), "Condition ' node.plane >= plane_count ' is true." },
		{ "nodes", ints({ 0xFFFE, 0xFFFF, 0, 0xFFFE, 1, 1 }), "Condition ' node.under != INSIDE_LEAF && node.under != OUTSIDE_LEAF && node.under >= i ' is true." },
		{ "nodes", ints({ 0xFFFE, 0xFFFF, 0, 7, 0, 1 }), "Condition ' node.over != INSIDE_LEAF && node.over != OUTSIDE_LEAF && node.over >= i ' is true." },
		{ "nodes", ints({ 0xFFFE, 0xFFFF, 0, 0xFFFE, 0xFFFD, 1 }), "Condition ' node.under != INSIDE_LEAF && node.under != OUTSIDE_LEAF && node.under >= i ' is true." },
	};
	for (const Row &r : rows) {
		Dictionary d = valid_dictionary().copy();
		if (r.value.get_type() == Variant::NIL)
			d.erase(r.key);
		else
			d[r.key] = r.value;
		ReportCapture capture;
		BSP_Tree t(d);
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ r.report })) << r.key;
		EXPECT_EQ(t.get_nodes().size(), 0) << r.report;
		EXPECT_EQ(t.get_planes().size(), 0) << r.report;
		EXPECT_EQ(t.get_aabb(), AABB()) << r.report;
		EXPECT_FALSE(t.point_is_inside(Vector3(0.5, 0.5, 0.5)));
	}

	ReportCapture capture;
	BSP_Tree not_a_dictionary(Variant(5));
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' !d.has(\"nodes\") ' is true." }));

	// Either leaf marker on either side, and wider ints cut to 16 bits: the
	// root's under side leads to node 0, whose under side is outside.
	Dictionary d = valid_dictionary().copy();
	d["nodes"] = ints({ 0xFFFF, 0xFFFE, 0, 0x1FFFE, 0, 1 });
	capture.clear();
	BSP_Tree swapped(d);
	EXPECT_TRUE(capture.empty());
	ASSERT_EQ(swapped.get_nodes().size(), 2);
	EXPECT_EQ(swapped.get_nodes()[1].over, BSP_Tree::OUTSIDE_LEAF);
	const Vector3 pts[] = { Vector3(0.5, 0.5, 0.5), Vector3(1, 0.5, 0.5) };
	EXPECT_FALSE(swapped.point_is_inside(pts[0]));
	EXPECT_FALSE(swapped.point_is_inside(pts[1]));
	int idx[] = { 0, 1 };
	EXPECT_EQ(swapped._get_points_inside(1, pts, idx, Vector3(0.5, 0.5, 0.5), Vector3(0.5, 0.5, 0.5), 2), 0);
}
