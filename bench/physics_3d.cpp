// 3D collision shapes beside Bullet doing the same work on the same data:
// support points of a 64-corner hull and of a box, building the face tree of
// a 100,000-triangle terrain beside btBvhTriangleMeshShape, and 10,000 rays
// against it beside btCollisionWorld::rayTest on that shape.
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "servers/physics/shape_sw.h"

namespace {

_FORCE_INLINE_ btVector3 bt(const Vector3 &p_v) {
	return btVector3(p_v.x, p_v.y, p_v.z);
}

/* Supports */

const int DIRECTIONS = 1024;
const int HULL_POINTS = 64;

struct SupportData {
	std::vector<Vector3> dirs;
	Vector<Vector3> hull_points; // all on a sphere: every one a corner

	SupportData() {
		std::mt19937 rng(3);
		std::normal_distribution<float> gauss;
		for (int i = 0; i < DIRECTIONS; i++)
			dirs.push_back(Vector3(gauss(rng), gauss(rng), gauss(rng)).normalized());
		for (int i = 0; i < HULL_POINTS; i++)
			hull_points.push_back(Vector3(gauss(rng), gauss(rng), gauss(rng)).normalized() * 2);
	}
};

const SupportData &support_data() {
	static SupportData d;
	return d;
}

/* Through the interface, as the narrow phase calls it. */
void run_supports(benchmark::State &state, const ShapeSW &p_shape) {
	const SupportData &d = support_data();
	const ShapeSW *shape = &p_shape;
	benchmark::DoNotOptimize(shape);
	for (auto _ : state) {
		Vector3 sum;
		for (const Vector3 &dir : d.dirs)
			sum += shape->get_support(dir);
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * DIRECTIONS);
}

/* Through the base class as well, its type hidden from the compiler, so
 * that the call is virtual as ours is and not inlined into the loop. */
void run_supports_bullet(benchmark::State &state, const btConvexShape &p_shape) {
	const SupportData &d = support_data();
	const btConvexShape *shape = &p_shape;
	benchmark::DoNotOptimize(shape);
	for (auto _ : state) {
		btVector3 sum(0, 0, 0);
		for (const Vector3 &dir : d.dirs)
			sum += shape->localGetSupportingVertexWithoutMargin(bt(dir));
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * DIRECTIONS);
}

void BM_Support_Hull64(benchmark::State &state) {
	ConvexPolygonShapeSW hull;
	hull.set_data(support_data().hull_points);
	if (hull.get_mesh().vertices.size() != HULL_POINTS)
		state.SkipWithError("the hull lost corners");
	run_supports(state, hull);
}

void BM_Support_Hull64_Bullet(benchmark::State &state) {
	btConvexHullShape hull;
	const Vector<Vector3> &points = support_data().hull_points;
	for (int i = 0; i < points.size(); i++)
		hull.addPoint(bt(points[i]), false);
	hull.setMargin(0);
	hull.recalcLocalAabb();
	run_supports_bullet(state, hull);
}

void BM_Support_Box(benchmark::State &state) {
	BoxShapeSW box;
	box.set_data(Vector3(1, 2, 3));
	run_supports(state, box);
}

void BM_Support_Box_Bullet(benchmark::State &state) {
	btBoxShape box(btVector3(1, 2, 3));
	box.setMargin(0);
	run_supports_bullet(state, box);
}

/* Triangle meshes */

const int CELLS_X = 250, CELLS_Z = 200; // 100,000 triangles
const int RAYS = 10000;

struct Terrain {
	DVector<Vector3> points;
	std::vector<Vector3> from, to;

	Terrain() {
		std::mt19937 rng(11);
		std::uniform_real_distribution<float> bump(-1, 1);
		std::vector<float> height((CELLS_X + 1) * (CELLS_Z + 1));
		for (int z = 0; z <= CELLS_Z; z++) {
			for (int x = 0; x <= CELLS_X; x++)
				height[z * (CELLS_X + 1) + x] = 8 * std::sin(x * 0.05f) * std::cos(z * 0.07f) + bump(rng);
		}
		auto at = [&](int x, int z) { return Vector3(x, height[z * (CELLS_X + 1) + x], z); };
		points.resize(CELLS_X * CELLS_Z * 6);
		DVector<Vector3>::Write w = points.write();
		int k = 0;
		for (int z = 0; z < CELLS_Z; z++) {
			for (int x = 0; x < CELLS_X; x++) {
				for (const Vector3 &p : { at(x, z), at(x + 1, z), at(x + 1, z + 1), at(x, z), at(x + 1, z + 1), at(x, z + 1) })
					w[k++] = p;
			}
		}
		// Rays from above to below the terrain, slanted up to a few cells.
		std::uniform_real_distribution<float> px(0, CELLS_X), pz(0, CELLS_Z), slant(-10, 10);
		for (int i = 0; i < RAYS; i++) {
			Vector3 f(px(rng), 20, pz(rng));
			from.push_back(f);
			to.push_back(f + Vector3(slant(rng), -40, slant(rng)));
		}
	}
};

const Terrain &terrain() {
	static Terrain t;
	return t;
}

std::unique_ptr<btTriangleMesh> bullet_mesh(const DVector<Vector3> &p_points) {
	std::unique_ptr<btTriangleMesh> mesh(new btTriangleMesh());
	DVector<Vector3>::Read r = p_points.read();
	for (int i = 0; i < p_points.size(); i += 3)
		mesh->addTriangle(bt(r[i]), bt(r[i + 1]), bt(r[i + 2]));
	return mesh;
}

void BM_BuildFaceTree100k(benchmark::State &state) {
	const Terrain &t = terrain();
	for (auto _ : state) {
		ConcavePolygonShapeSW shape;
		shape.set_data(t.points);
		benchmark::DoNotOptimize(shape.get_aabb());
	}
	state.SetItemsProcessed(state.iterations() * t.points.size() / 3);
}

/* The triangles handed over and the tree built, as the face tree is from
 * its point array. */
void BM_BuildFaceTree100k_Bullet(benchmark::State &state) {
	const Terrain &t = terrain();
	for (auto _ : state) {
		std::unique_ptr<btTriangleMesh> mesh = bullet_mesh(t.points);
		btBvhTriangleMeshShape shape(mesh.get(), true);
		btVector3 min, max;
		shape.getAabb(btTransform::getIdentity(), min, max);
		benchmark::DoNotOptimize(min);
	}
	state.SetItemsProcessed(state.iterations() * t.points.size() / 3);
}

void BM_Rays10k(benchmark::State &state) {
	const Terrain &t = terrain();
	ConcavePolygonShapeSW shape;
	shape.set_data(t.points);
	for (auto _ : state) {
		int hits = 0;
		for (int i = 0; i < RAYS; i++) {
			Vector3 point, normal;
			hits += shape.intersect_segment(t.from[i], t.to[i], point, normal);
		}
		if (hits < RAYS * 9 / 10)
			state.SkipWithError("the rays missed the terrain");
		benchmark::DoNotOptimize(hits);
	}
	state.SetItemsProcessed(state.iterations() * RAYS);
}

void BM_Rays10k_Bullet(benchmark::State &state) {
	const Terrain &t = terrain();
	std::unique_ptr<btTriangleMesh> mesh = bullet_mesh(t.points);
	btBvhTriangleMeshShape shape(mesh.get(), true);
	btDefaultCollisionConfiguration configuration;
	btCollisionDispatcher dispatcher(&configuration);
	btDbvtBroadphase broadphase;
	btCollisionWorld world(&dispatcher, &broadphase, &configuration);
	btCollisionObject object;
	object.setCollisionShape(&shape);
	world.addCollisionObject(&object);
	for (auto _ : state) {
		int hits = 0;
		for (int i = 0; i < RAYS; i++) {
			btVector3 from = bt(t.from[i]), to = bt(t.to[i]);
			btCollisionWorld::ClosestRayResultCallback result(from, to);
			world.rayTest(from, to, result);
			hits += result.hasHit();
		}
		if (hits < RAYS * 9 / 10)
			state.SkipWithError("the rays missed the terrain");
		benchmark::DoNotOptimize(hits);
	}
	world.removeCollisionObject(&object);
	state.SetItemsProcessed(state.iterations() * RAYS);
}

} // namespace

BENCHMARK(BM_Support_Hull64);
BENCHMARK(BM_Support_Hull64_Bullet);
BENCHMARK(BM_Support_Box);
BENCHMARK(BM_Support_Box_Bullet);
BENCHMARK(BM_BuildFaceTree100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildFaceTree100k_Bullet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rays10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rays10k_Bullet)->Unit(benchmark::kMillisecond);
