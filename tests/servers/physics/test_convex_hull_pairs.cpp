// Hull against hull: the separating-axis test over random pairs of hulls (4 to
// 100 corners, on ellipsoids, in boxes and box corners), turned, placed apart,
// touching and overlapping, with and without margins, checked against a plain
// search of every axis the test could try (each face, each pair of edges, and
// with margins each corner pair and edge-corner pair), each projecting both
// hulls whole: whether they touch, the least overlap and its axis.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "servers/physics/collision_solver_sat.h"

namespace {

struct Contact {
	Vector3 a, b;
};

void collect(const Vector3 &p_a, const Vector3 &p_b, void *p_userdata) {
	static_cast<std::vector<Contact> *>(p_userdata)->push_back({ p_a, p_b });
}

void project(const ConvexPolygonShapeSW &p_hull, const Transform &p_transform, const Vector3 &p_axis, double &r_min, double &r_max) {
	const Vector<Vector3> &vertices = p_hull.get_mesh().vertices;
	r_min = INFINITY;
	r_max = -INFINITY;
	for (int i = 0; i < vertices.size(); i++) {
		double d = p_axis.dot(p_transform.xform(vertices[i]));
		r_min = std::min(r_min, d);
		r_max = std::max(r_max, d);
	}
}

/* What the plain search finds: the least overlap over every axis (negative
 * when apart), the axis from B towards A, and the least overlap over the axes
 * not along it. */
struct Reference {
	bool separated = false;
	double depth = INFINITY;
	Vector3 axis;
	double runner_up = INFINITY;
};

/* The overlap of the two hulls, margins added, along p_axis (a unit vector),
 * and the direction from B towards A in which it is least; negative when the
 * axis separates them. */
double overlap_along(const ConvexPolygonShapeSW &p_a, const Transform &p_ta, const ConvexPolygonShapeSW &p_b, const Transform &p_tb, const Vector3 &p_axis, double p_margin, Vector3 &r_direction) {
	double min_a, max_a, min_b, max_b;
	project(p_a, p_ta, p_axis, min_a, max_a);
	project(p_b, p_tb, p_axis, min_b, max_b);
	double below = max_a - min_b + p_margin; // A's top over B's bottom: push A along -axis
	double above = max_b - min_a + p_margin; // B's top over A's bottom: push A along +axis
	r_direction = above < below ? p_axis : -p_axis;
	return std::min(below, above);
}

Reference plain_search(const ConvexPolygonShapeSW &p_a, const Transform &p_ta, const ConvexPolygonShapeSW &p_b, const Transform &p_tb, double p_margin) {
	const Geometry::MeshData &ma = p_a.get_mesh();
	const Geometry::MeshData &mb = p_b.get_mesh();
	std::vector<Vector3> axes;
	auto add = [&](const Vector3 &p_v) {
		if (p_v.length_squared() > 1e-12)
			axes.push_back(p_v.normalized());
	};
	for (int i = 0; i < ma.faces.size(); i++)
		add(p_ta.basis.xform(ma.faces[i].plane.normal));
	for (int i = 0; i < mb.faces.size(); i++)
		add(p_tb.basis.xform(mb.faces[i].plane.normal));
	for (int i = 0; i < ma.edges.size(); i++) {
		Vector3 e1 = p_ta.basis.xform(ma.vertices[ma.edges[i].a] - ma.vertices[ma.edges[i].b]);
		for (int j = 0; j < mb.edges.size(); j++)
			add(e1.cross(p_tb.basis.xform(mb.vertices[mb.edges[j].a] - mb.vertices[mb.edges[j].b])));
	}
	if (p_margin > 0) {
		for (int i = 0; i < ma.vertices.size(); i++)
			for (int j = 0; j < mb.vertices.size(); j++)
				add(p_ta.xform(ma.vertices[i]) - p_tb.xform(mb.vertices[j]));
		for (int side = 0; side < 2; side++) {
			const Geometry::MeshData &me = side ? mb : ma;
			const Geometry::MeshData &mv = side ? ma : mb;
			const Transform &te = side ? p_tb : p_ta;
			const Transform &tv = side ? p_ta : p_tb;
			for (int i = 0; i < me.edges.size(); i++) {
				Vector3 p1 = te.xform(me.vertices[me.edges[i].a]);
				Vector3 e = te.basis.xform(me.vertices[me.edges[i].b] - me.vertices[me.edges[i].a]);
				for (int j = 0; j < mv.vertices.size(); j++)
					add((p1 - tv.xform(mv.vertices[j])).cross(e).cross(e));
			}
		}
	}
	Reference r;
	std::vector<double> overlaps(axes.size());
	for (size_t i = 0; i < axes.size(); i++) {
		Vector3 direction;
		overlaps[i] = overlap_along(p_a, p_ta, p_b, p_tb, axes[i], p_margin, direction);
		if (overlaps[i] < r.depth) {
			r.depth = overlaps[i];
			r.axis = direction;
		}
	}
	r.separated = r.depth < 0;
	for (size_t i = 0; i < axes.size(); i++)
		if (Math::abs(axes[i].dot(r.axis)) <= 0.9999)
			r.runner_up = std::min(r.runner_up, overlaps[i]);
	return r;
}

enum CloudKind {
	CLOUD_ELLIPSOID, // every point a corner
	CLOUD_BOX, // most points inside
	CLOUD_BOX_CORNERS, // eight corners, square faces
};

Vector<Vector3> cloud(std::mt19937 &p_rng, CloudKind p_kind, int p_count) {
	std::uniform_real_distribution<float> size(0.4f, 1.2f);
	std::uniform_real_distribution<float> unit(-1, 1);
	std::normal_distribution<float> gauss;
	const Vector3 scale(size(p_rng), size(p_rng), size(p_rng));
	Vector<Vector3> points;
	if (p_kind == CLOUD_BOX_CORNERS) {
		for (int i = 0; i < 8; i++)
			points.push_back(Vector3((i & 4) ? 1 : -1, (i & 2) ? 1 : -1, (i & 1) ? 1 : -1) * scale);
		return points;
	}
	for (int i = 0; i < p_count; i++) {
		if (p_kind == CLOUD_ELLIPSOID) {
			points.push_back(Vector3(gauss(p_rng), gauss(p_rng), gauss(p_rng)).normalized() * scale);
		} else {
			points.push_back(Vector3(unit(p_rng), unit(p_rng), unit(p_rng)) * scale);
		}
	}
	return points;
}

Matrix3 random_turn(std::mt19937 &p_rng) {
	std::uniform_real_distribution<float> turn(-3, 3);
	return Matrix3(Vector3(turn(p_rng), turn(p_rng), turn(p_rng)).normalized(), turn(p_rng));
}

struct PairRow {
	const char *name;
	CloudKind kind_a, kind_b;
	int count_a, count_b;
	int pairs;
	float reach; // B's origin within this of A's, per axis
	double margin;
	bool scaled; // B's basis scaled, which the test measures in world space
};

/* Counts of the outcomes over one row, so a row that never touches (or never
 * misses) shows as a failure of the table rather than passing unseen. */
struct Outcomes {
	int apart = 0;
	int touching = 0;
};

void check_pair(const ConvexPolygonShapeSW &p_a, const Transform &p_ta, const ConvexPolygonShapeSW &p_b, const Transform &p_tb, double p_margin, Outcomes &r_outcomes) {
	Reference ref = plain_search(p_a, p_ta, p_b, p_tb, 2 * p_margin);
	std::vector<Contact> contacts;
	Vector3 axis;
	bool touching = sat_calculate_penetration(&p_a, p_ta, &p_b, p_tb, collect, &contacts, false, &axis, (real_t)p_margin, (real_t)p_margin);
	// Within rounding of the boundary either answer is right.
	if (Math::abs(ref.depth) < 1e-5)
		return;
	ASSERT_EQ(touching, !ref.separated);
	if (!touching) {
		EXPECT_TRUE(contacts.empty());
		r_outcomes.apart++;
		return;
	}
	r_outcomes.touching++;
	ASSERT_NEAR(axis.length(), 1, 1e-5);
	// The overlap along the axis found is the least there is.
	Vector3 direction;
	double depth = overlap_along(p_a, p_ta, p_b, p_tb, axis, 2 * p_margin, direction);
	// QuickHull merges neighbouring faces up to 2.5 degrees apart, so a hull
	// with merged faces is not quite the solid its faces and edges describe;
	// over such a face the plain search's extra axes can come a little closer
	// (seen: 0.6% of a deep overlap). Hulls of triangles only have the
	// least overlap to rounding.
	bool merged = p_a.get_mesh().faces.size() != 2 * p_a.get_mesh().vertices.size() - 4 || p_b.get_mesh().faces.size() != 2 * p_b.get_mesh().vertices.size() - 4;
	EXPECT_GE(depth, ref.depth - 2e-5);
	EXPECT_NEAR(depth, ref.depth, merged ? 2e-5 + 0.01 * ref.depth : 2e-5) << "axis " << axis.x << " " << axis.y << " " << axis.z;
	EXPECT_GT(direction.dot(axis), 0);
	// Where no other axis comes close, it is the one axis that gives it.
	if (!merged && ref.runner_up > ref.depth + 1e-4) {
		EXPECT_GT(axis.dot(ref.axis), 0.9999) << "depth " << ref.depth << ", next " << ref.runner_up;
	}
	// The contacts lie where the hulls overlap along the axis.
	EXPECT_FALSE(contacts.empty());
	for (const Contact &c : contacts) {
		EXPECT_GT((c.b - c.a).dot(axis), -1e-4);
	}
}

TEST(ConvexHullPairs, MatchThePlainSearchOverEveryAxis) {
	const PairRow rows[] = {
		{ "ellipsoids of 12 corners, close", CLOUD_ELLIPSOID, CLOUD_ELLIPSOID, 12, 12, 60, 1.2f, 0, false },
		{ "ellipsoids of 32 corners, close", CLOUD_ELLIPSOID, CLOUD_ELLIPSOID, 32, 32, 40, 1.2f, 0, false },
		{ "ellipsoids of 32 corners, farther", CLOUD_ELLIPSOID, CLOUD_ELLIPSOID, 32, 32, 30, 2.2f, 0, false },
		{ "ellipsoid of 100 against one of 12", CLOUD_ELLIPSOID, CLOUD_ELLIPSOID, 100, 12, 10, 1.2f, 0, false },
		{ "ellipsoids of 100 corners", CLOUD_ELLIPSOID, CLOUD_ELLIPSOID, 100, 100, 4, 1.8f, 0, false },
		{ "box clouds of 30 points", CLOUD_BOX, CLOUD_BOX, 30, 30, 40, 1.5f, 0, false },
		{ "tetrahedra", CLOUD_BOX, CLOUD_BOX, 4, 4, 60, 0.8f, 0, false },
		{ "box corners against box corners", CLOUD_BOX_CORNERS, CLOUD_BOX_CORNERS, 8, 8, 60, 1.8f, 0, false },
		{ "box corners against an ellipsoid", CLOUD_BOX_CORNERS, CLOUD_ELLIPSOID, 8, 24, 40, 1.8f, 0, false },
		{ "ellipsoids of 16 corners, margins", CLOUD_ELLIPSOID, CLOUD_ELLIPSOID, 16, 16, 20, 1.5f, 0.05, false },
		{ "box clouds with margins", CLOUD_BOX, CLOUD_ELLIPSOID, 20, 12, 20, 1.5f, 0.05, false },
		{ "ellipsoids of 16 corners, B scaled", CLOUD_ELLIPSOID, CLOUD_ELLIPSOID, 16, 16, 20, 1.5f, 0, true },
	};
	std::mt19937 rng(179);
	for (const PairRow &row : rows) {
		SCOPED_TRACE(row.name);
		std::uniform_real_distribution<float> place(-row.reach, row.reach);
		std::uniform_real_distribution<float> stretch(0.6f, 1.6f);
		Outcomes outcomes;
		int fast_pairs = 0;
		for (int i = 0; i < row.pairs; i++) {
			SCOPED_TRACE(i);
			ConvexPolygonShapeSW a, b;
			a.set_data(cloud(rng, row.kind_a, row.count_a));
			b.set_data(cloud(rng, row.kind_b, row.count_b));
			// A hull whose edges do not each join two faces takes the full
			// test; the table checks that path too, but mostly the pair test.
			fast_pairs += !a.get_hull_edges().empty() && !b.get_hull_edges().empty() && !row.scaled;
			Transform ta(random_turn(rng), Vector3(place(rng), place(rng), place(rng)) * 0.25f);
			Transform tb(random_turn(rng), ta.origin + Vector3(place(rng), place(rng), place(rng)));
			if (row.scaled)
				tb.basis.scale(Vector3(stretch(rng), stretch(rng), stretch(rng)));
			check_pair(a, ta, b, tb, row.margin, outcomes);
			if (HasFatalFailure())
				return;
		}
		// Each row meets both outcomes.
		EXPECT_GT(outcomes.touching, 0);
		EXPECT_GT(outcomes.apart, 0);
		EXPECT_GE(fast_pairs, row.scaled ? 0 : row.pairs * 9 / 10);
	}
}

/* Hulls apart by less than their two margins touch through them: the least
 * overlap then lies along an axis between corners or between an edge and a
 * corner as often as along a face's. */
TEST(ConvexHullPairs, ApartWithinTheMargins) {
	std::mt19937 rng(31);
	std::normal_distribution<float> gauss;
	Outcomes outcomes;
	for (int i = 0; i < 24; i++) {
		SCOPED_TRACE(i);
		ConvexPolygonShapeSW a, b;
		a.set_data(cloud(rng, i % 2 ? CLOUD_BOX_CORNERS : CLOUD_ELLIPSOID, 16));
		b.set_data(cloud(rng, CLOUD_ELLIPSOID, 16));
		Transform ta(random_turn(rng), Vector3());
		Matrix3 basis_b = random_turn(rng);
		Vector3 dir = Vector3(gauss(rng), gauss(rng), gauss(rng)).normalized();
		// Where B, coming along dir, first touches A without margins.
		float inside = 0, outside = 6;
		for (int k = 0; k < 40; k++) {
			float mid = (inside + outside) / 2;
			if (sat_calculate_penetration(&a, ta, &b, Transform(basis_b, dir * mid), nullptr, nullptr))
				inside = mid;
			else
				outside = mid;
		}
		check_pair(a, ta, b, Transform(basis_b, dir * (outside + 0.04f)), 0.05, outcomes);
		if (HasFatalFailure())
			return;
	}
	EXPECT_EQ(outcomes.touching, 24);

	// Two cubes corner to corner and edge to edge, 0.05 apart (under the 0.1
	// of both margins): no face or edge pair's axis gives that gap.
	Vector<Vector3> cube;
	for (int i = 0; i < 8; i++)
		cube.push_back(Vector3((i & 4) ? 1 : -1, (i & 2) ? 1 : -1, (i & 1) ? 1 : -1));
	ConvexPolygonShapeSW a, b;
	a.set_data(cube);
	b.set_data(cube);
	const Vector3 places[] = { Vector3(1, 1, 1) * (2 + 0.05f / std::sqrt(3.0f)), Vector3(1, 1, 0) * (2 + 0.05f / std::sqrt(2.0f)) };
	for (const Vector3 &place : places) {
		SCOPED_TRACE(place.x);
		std::vector<Contact> contacts;
		Vector3 axis;
		ASSERT_TRUE(sat_calculate_penetration(&a, Transform(), &b, Transform(Matrix3(), place), collect, &contacts, false, &axis, 0.05f, 0.05f));
		Vector3 direction;
		EXPECT_NEAR(overlap_along(a, Transform(), b, Transform(Matrix3(), place), axis, 0.1, direction), 0.05, 1e-5);
		check_pair(a, Transform(), b, Transform(Matrix3(), place), 0.05, outcomes);
	}
}

/* A hull turned by a whole number of quarter turns and put on another: the
 * faces lie flat on each other, many axes tie, and the contact is the square
 * where they meet, as with the hull unturned. */
TEST(ConvexHullPairs, FlatFacesGiveTheirSquare) {
	Vector<Vector3> cube;
	for (int i = 0; i < 8; i++)
		cube.push_back(Vector3((i & 4) ? 1 : -1, (i & 2) ? 1 : -1, (i & 1) ? 1 : -1));
	ConvexPolygonShapeSW a, b;
	a.set_data(cube);
	b.set_data(cube);
	ASSERT_EQ(a.get_hull_edges().size(), 12);
	const Matrix3 turns[] = { Matrix3(), Matrix3(Vector3(0, 1, 0), Math_PI / 2), Matrix3(Vector3(1, 0, 0), Math_PI) };
	for (const Matrix3 &turn : turns) {
		std::vector<Contact> contacts;
		Vector3 axis;
		Transform tb(turn, Vector3(0.5f, 1.9f, 0.25f));
		ASSERT_TRUE(sat_calculate_penetration(&a, Transform(), &b, tb, collect, &contacts, false, &axis));
		EXPECT_NEAR(axis.y, -1, 1e-5);
		ASSERT_EQ(contacts.size(), 4u);
		for (const Contact &c : contacts) {
			EXPECT_NEAR(c.a.y, 1, 1e-5);
			EXPECT_NEAR(c.b.y, 0.9, 1e-5);
			EXPECT_GE(c.a.x, -0.5 - 1e-5);
			EXPECT_LE(c.a.x, 1 + 1e-5);
		}
	}
}

/* The support search of a large hull climbs along its edges: from any start
 * it ends at a corner as far along as the farthest of a scan. */
TEST(ConvexHullPairs, ClimbingFindsTheFarthestCorner) {
	std::mt19937 rng(11);
	std::normal_distribution<float> gauss;
	for (int count : { 12, 100, 400 }) {
		SCOPED_TRACE(count);
		ConvexPolygonShapeSW hull;
		hull.set_data(cloud(rng, CLOUD_ELLIPSOID, count));
		const Vector<Vector3> &vertices = hull.get_mesh().vertices;
		for (int i = 0; i < 200; i++) {
			Vector3 dir(gauss(rng), gauss(rng), gauss(rng));
			int found = hull.get_support_index(dir, i % vertices.size());
			ASSERT_GE(found, 0);
			real_t farthest = -INFINITY;
			for (int k = 0; k < vertices.size(); k++)
				farthest = MAX(farthest, dir.dot(vertices[k]));
			EXPECT_EQ(dir.dot(vertices[found]), farthest);
			EXPECT_EQ(hull.get_support_distance(dir), farthest);
		}
	}
	ConvexPolygonShapeSW empty;
	EXPECT_EQ(empty.get_support_index(Vector3(0, 1, 0), 0), -1);
}

/* The pair test reads each edge with the two faces that meet there; a hull
 * from points that span no volume has none, nor does an empty one. */
TEST(ConvexHullPairs, EdgesKnowTheirFaces) {
	std::mt19937 rng(7);
	for (int count : { 4, 12, 100 }) {
		ConvexPolygonShapeSW hull;
		hull.set_data(cloud(rng, CLOUD_ELLIPSOID, count));
		const Geometry::MeshData &mesh = hull.get_mesh();
		const Vector<ConvexPolygonShapeSW::HullEdge> &edges = hull.get_hull_edges();
		ASSERT_EQ(edges.size(), mesh.edges.size());
		for (int i = 0; i < edges.size(); i++) {
			const ConvexPolygonShapeSW::HullEdge &e = edges[i];
			const int a = mesh.edges[i].a;
			const int b = mesh.edges[i].b;
			EXPECT_EQ(e.point, mesh.vertices[a]);
			EXPECT_EQ(e.vector, mesh.vertices[b] - mesh.vertices[a]);
			// The normals are those of the two faces that have the edge as a
			// side, found here by a scan of every face.
			std::vector<Vector3> normals;
			for (int f = 0; f < mesh.faces.size(); f++) {
				const Vector<int> &ring = mesh.faces[f].indices;
				for (int k = 0; k < ring.size(); k++) {
					int p = ring[k], q = ring[(k + 1) % ring.size()];
					if ((p == a && q == b) || (p == b && q == a))
						normals.push_back(mesh.faces[f].plane.normal);
				}
			}
			ASSERT_EQ(normals.size(), 2u);
			EXPECT_TRUE((e.normal_a == normals[0] && e.normal_b == normals[1]) || (e.normal_a == normals[1] && e.normal_b == normals[0]));
			EXPECT_EQ(e.arc, e.normal_b.cross(e.normal_a));
			// The centroid lies behind every face.
			EXPECT_LT(e.normal_a.dot(hull.get_centroid() - e.point), 0);
			EXPECT_LT(e.normal_b.dot(hull.get_centroid() - e.point), 0);
		}
	}
	ConvexPolygonShapeSW empty;
	EXPECT_TRUE(empty.get_hull_edges().empty());
	ConvexPolygonShapeSW flat;
	Vector<Vector3> square;
	for (int i = 0; i < 4; i++)
		square.push_back(Vector3((i & 1) ? 1 : -1, 0, (i & 2) ? 1 : -1));
	flat.set_data(square);
	EXPECT_TRUE(flat.get_hull_edges().empty());
}

} // namespace
