// The shapes beside Bullet (Debian's single-precision build) on the same
// data: support points of spheres, boxes, capsules and hulls, moments of
// inertia, and the first ray hit on triangle meshes against a bounding-volume
// tree mesh in a collision world.
#include <gtest/gtest.h>

#include <btBulletCollisionCommon.h>

#include <cmath>
#include <memory>
#include <random>

#include "core/dictionary.h"
#include "tests/core/math/math_test_utils.h"
#include "tests/servers/physics/shape_helpers.h"

namespace {

btVector3 bt(const Vector3 &p_v) {
	return btVector3(p_v.x, p_v.y, p_v.z);
}

Vector3 ours(const btVector3 &p_v) {
	return Vector3(p_v.x(), p_v.y(), p_v.z());
}

/* Equal within p_rel of the larger magnitude (and absolutely near zero). */
::testing::AssertionResult near_rel(const Vector3 &p_a, const Vector3 &p_b, double p_rel) {
	double scale = std::max(1.0, double(std::max(p_a.abs().length(), p_b.abs().length())));
	for (int i = 0; i < 3; i++) {
		if (!(std::fabs(double(p_a[i]) - double(p_b[i])) <= p_rel * scale))
			return ::testing::AssertionFailure() << fmt_vec(p_a) << " is not near " << fmt_vec(p_b);
	}
	return ::testing::AssertionSuccess();
}

/* Random unit directions with no zero component, so that neither side has to
 * break a tie. */
std::vector<Vector3> directions(std::mt19937 &p_rng, int p_count) {
	std::uniform_real_distribution<float> coord(-1, 1);
	std::vector<Vector3> out;
	while ((int)out.size() < p_count) {
		Vector3 v(coord(p_rng), coord(p_rng), coord(p_rng));
		if (v.length() < 0.1f || v.x == 0 || v.y == 0 || v.z == 0)
			continue;
		out.push_back(v.normalized());
	}
	return out;
}

Dictionary capsule_data(float p_radius, float p_height) {
	Dictionary d;
	d["radius"] = p_radius;
	d["height"] = p_height;
	return d;
}

/* Bullet's spheres and capsules are all margin (the radius), which cannot be
 * set to 0: their support is the one with the margin. Boxes and hulls take a
 * zero margin and answer without it. */
TEST(ShapeBulletPeer, SupportsMatch) {
	std::mt19937 rng(83);
	std::vector<Vector3> dirs = directions(rng, 200);

	SphereShapeSW sphere;
	sphere.set_data(1.75);
	btSphereShape bt_sphere(1.75f);

	BoxShapeSW box;
	box.set_data(Vector3(0.5f, 2, 3.25f));
	btBoxShape bt_box(btVector3(0.5f, 2, 3.25f));
	bt_box.setMargin(0);

	CapsuleShapeSW capsule;
	capsule.set_data(capsule_data(0.75f, 3));
	btCapsuleShapeZ bt_capsule(0.75f, 3);

	std::uniform_real_distribution<float> coord(-4, 4);
	Vector<Vector3> cloud;
	btConvexHullShape bt_hull;
	for (int i = 0; i < 300; i++) {
		Vector3 p(coord(rng), coord(rng) * 0.5f, coord(rng));
		cloud.push_back(p);
		bt_hull.addPoint(bt(p), false);
	}
	bt_hull.setMargin(0);
	bt_hull.recalcLocalAabb();
	ConvexPolygonShapeSW hull;
	hull.set_data(cloud);
	ASSERT_GT(hull.get_mesh().vertices.size(), 20);

	for (const Vector3 &d : dirs) {
		EXPECT_TRUE(near_rel(sphere.get_support(d), ours(bt_sphere.localGetSupportingVertex(bt(d))), 1e-5));
		EXPECT_TRUE(near_rel(box.get_support(d), ours(bt_box.localGetSupportingVertexWithoutMargin(bt(d))), 1e-5));
		EXPECT_TRUE(near_rel(capsule.get_support(d), ours(bt_capsule.localGetSupportingVertex(bt(d))), 1e-5));
		EXPECT_TRUE(near_rel(hull.get_support(d), ours(bt_hull.localGetSupportingVertexWithoutMargin(bt(d))), 1e-5));
	}
}

/* Both use the same formulas: the solid sphere, the solid box, and the box
 * around the shape for capsules and hulls. */
TEST(ShapeBulletPeer, InertiaMatches) {
	struct Row {
		const char *name;
		std::function<ShapeSW *()> ours;
		std::function<btCollisionShape *()> theirs;
	};
	Vector<Vector3> cloud;
	std::mt19937 rng(5);
	std::uniform_real_distribution<float> coord(-2, 3);
	for (int i = 0; i < 60; i++)
		cloud.push_back(Vector3(coord(rng), coord(rng) * 2, coord(rng) * 0.5f));
	const Row rows[] = {
		{ "sphere", [] { auto s = new SphereShapeSW; s->set_data(1.3); return s; },
		        [] { return new btSphereShape(1.3f); } },
		{ "box", [] { auto s = new BoxShapeSW; s->set_data(Vector3(0.4f, 1.5f, 2.5f)); return s; },
		        [] { auto s = new btBoxShape(btVector3(0.4f, 1.5f, 2.5f)); s->setMargin(0); return s; } },
		{ "capsule", [] { auto s = new CapsuleShapeSW; s->set_data(capsule_data(0.6f, 2.2f)); return s; },
		        [] { return new btCapsuleShapeZ(0.6f, 2.2f); } },
		{ "hull", [&cloud] { auto s = new ConvexPolygonShapeSW; s->set_data(cloud); return s; },
		        [&cloud] {
		            auto s = new btConvexHullShape();
		            for (int i = 0; i < cloud.size(); i++)
			            s->addPoint(bt(cloud[i]), false);
		            s->setMargin(0);
		            s->recalcLocalAabb();
		            return s;
		        } },
	};
	for (const Row &row : rows) {
		std::unique_ptr<ShapeSW> shape(row.ours());
		std::unique_ptr<btCollisionShape> peer(row.theirs());
		for (float mass : { 1.0f, 2.5f, 80.0f }) {
			btVector3 inertia;
			peer->calculateLocalInertia(mass, inertia);
			EXPECT_TRUE(near_rel(shape->get_moment_of_inertia(mass), ours(inertia), 1e-4 * mass)) << row.name << " mass " << mass;
		}
	}
}

/* Whether p_point lies within p_tolerance of an edge of any triangle: there
 * the two sides' edge tolerances may pick different triangles. */
bool near_an_edge(const DVector<Vector3> &p_points, const Vector3 &p_point, float p_tolerance) {
	DVector<Vector3>::Read r = p_points.read();
	for (int i = 0; i < p_points.size(); i += 3) {
		for (int j = 0; j < 3; j++) {
			Vector3 segment[2] = { r[i + j], r[i + (j + 1) % 3] };
			if (Geometry::get_closest_point_to_segment(p_point, segment).distance_to(p_point) < p_tolerance)
				return true;
		}
	}
	return false;
}

/* A rolling terrain of p_cells x p_cells squares of two triangles each. */
DVector<Vector3> terrain(std::mt19937 &p_rng, int p_cells) {
	std::uniform_real_distribution<float> bump(-0.6f, 0.6f);
	std::vector<float> height((p_cells + 1) * (p_cells + 1));
	for (float &h : height)
		h = bump(p_rng);
	auto at = [&](int x, int z) { return Vector3(x, height[z * (p_cells + 1) + x], z); };
	DVector<Vector3> points;
	for (int z = 0; z < p_cells; z++) {
		for (int x = 0; x < p_cells; x++) {
			for (const Vector3 &p : { at(x, z), at(x + 1, z), at(x + 1, z + 1), at(x, z), at(x + 1, z + 1), at(x, z + 1) })
				points.push_back(p);
		}
	}
	return points;
}

TEST(ShapeBulletPeer, FirstRayHitOnTriangleMeshesMatches) {
	std::mt19937 rng(83);
	struct Mesh {
		const char *name;
		DVector<Vector3> points;
	};
	const Mesh meshes[] = {
		{ "terrain", terrain(rng, 30) },
		{ "soup", random_soup(rng, 1500, 20, 1.5f) },
	};
	for (const Mesh &mesh : meshes) {
		SCOPED_TRACE(mesh.name);
		ConcavePolygonShapeSW shape;
		shape.set_data(mesh.points);

		btTriangleMesh bt_mesh;
		DVector<Vector3>::Read r = mesh.points.read();
		for (int i = 0; i < mesh.points.size(); i += 3)
			bt_mesh.addTriangle(bt(r[i]), bt(r[i + 1]), bt(r[i + 2]));
		btBvhTriangleMeshShape bt_shape(&bt_mesh, true);
		btDefaultCollisionConfiguration configuration;
		btCollisionDispatcher dispatcher(&configuration);
		btDbvtBroadphase broadphase;
		btCollisionWorld world(&dispatcher, &broadphase, &configuration);
		btCollisionObject object;
		object.setCollisionShape(&bt_shape);
		world.addCollisionObject(&object);

		std::uniform_real_distribution<float> coord(-2, 32);
		int hits = 0, edge_cases = 0;
		for (int q = 0; q < 400; q++) {
			Vector3 from(coord(rng), coord(rng), coord(rng)), to(coord(rng), coord(rng), coord(rng));
			if (q % 2 == 0) { // from above, downwards: most of these hit the terrain
				from.y = 25;
				to.y = -25;
			}
			btCollisionWorld::ClosestRayResultCallback result(bt(from), bt(to));
			world.rayTest(bt(from), bt(to), result);
			Vector3 point, normal;
			bool hit = shape.intersect_segment(from, to, point, normal);
			if (hit != result.hasHit()) {
				Vector3 where = hit ? point : ours(result.m_hitPointWorld);
				EXPECT_TRUE(near_an_edge(mesh.points, where, 1e-3f)) << "ray " << q << " differs away from any edge";
				edge_cases++;
				continue;
			}
			if (!hit)
				continue;
			hits++;
			Vector3 theirs = ours(result.m_hitPointWorld);
			Vector3 their_normal = ours(result.m_hitNormalWorld).normalized();
			bool same = near_v3(point, theirs, 1e-4) && normal.dot(their_normal) > 0.9999f;
			if (!same && (near_an_edge(mesh.points, point, 1e-3f) || near_an_edge(mesh.points, theirs, 1e-3f))) {
				edge_cases++; // another triangle at an edge: neither is wrong
				continue;
			}
			EXPECT_TRUE(near_v3(point, theirs, 1e-4)) << "ray " << q;
			EXPECT_GT(normal.dot(their_normal), 0.9999f) << "ray " << q;
		}
		EXPECT_GT(hits, 150);
		EXPECT_LT(edge_cases, 4);
		world.removeCollisionObject(&object);
	}
}

} // namespace
