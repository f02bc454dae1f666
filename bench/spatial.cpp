// Spatial indices and polygons: the Octree (insert, move and box cull of 10^4
// moving boxes) and TriangleMesh (ray queries on 10^5 triangles), each beside
// a brute-force scan and Bullet's dynamic AABB tree (btDbvt) doing the same
// work on the same data; ear clipping of a 10^4-corner polygon beside the
// partitioner's ear clipping and monotone triangulation.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include <BulletCollision/BroadphaseCollision/btDbvt.h>

#include "core/math/octree.h"
#include "core/math/triangle_mesh.h"
#include "core/math/triangulate.h"
#include "core/math/triangulator.h"

namespace {

/* Moving boxes */

const int BOXES = 10000;
const int CULLS = 1000;
const float WORLD = 500;

struct Body {
	int id = 0;
};

struct Scene {
	std::vector<AABB> boxes; // the start positions
	std::vector<Vector3> velocity;
	std::vector<AABB> queries;

	Scene() {
		std::mt19937 rng(17);
		std::uniform_real_distribution<float> pos(-WORLD, WORLD), size(0.5f, 4.0f), step(-1.0f, 1.0f);
		for (int i = 0; i < BOXES; i++) {
			boxes.push_back(AABB(Vector3(pos(rng), pos(rng), pos(rng)), Vector3(size(rng), size(rng), size(rng))));
			velocity.push_back(Vector3(step(rng), step(rng), step(rng)));
		}
		for (int i = 0; i < CULLS; i++)
			queries.push_back(AABB(Vector3(pos(rng), pos(rng), pos(rng)), Vector3(20, 20, 20)));
	}
};

const Scene &scene() {
	static Scene s;
	return s;
}

_FORCE_INLINE_ btDbvtVolume to_volume(const AABB &p_box) {
	return btDbvtVolume::FromMM(btVector3(p_box.pos.x, p_box.pos.y, p_box.pos.z),
	        btVector3(p_box.pos.x + p_box.size.x, p_box.pos.y + p_box.size.y, p_box.pos.z + p_box.size.z));
}

struct CountPolicy : btDbvt::ICollide {
	int count = 0;
	void Process(const btDbvtNode *) override { count++; }
};

// One frame: every box steps by its velocity, then CULLS box queries.
void BM_MovingBoxes_Octree(benchmark::State &state) {
	const Scene &s = scene();
	std::vector<Body> bodies(BOXES);
	Octree<Body> octree;
	std::vector<OctreeElementID> ids;
	for (int i = 0; i < BOXES; i++)
		ids.push_back(octree.create(&bodies[i], s.boxes[i]));
	std::vector<AABB> boxes = s.boxes;
	std::vector<Body *> result(BOXES);
	int frame = 0;
	for (auto _ : state) {
		float dir = (frame++ / 50) % 2 ? -1.0f : 1.0f; // back and forth, so the boxes stay in the world
		for (int i = 0; i < BOXES; i++) {
			boxes[i].pos += s.velocity[i] * dir;
			octree.move(ids[i], boxes[i]);
		}
		int found = 0;
		for (const AABB &q : s.queries)
			found += octree.cull_AABB(q, result.data(), BOXES);
		benchmark::DoNotOptimize(found);
	}
	state.SetItemsProcessed(state.iterations() * BOXES);
}

void BM_MovingBoxes_Brute(benchmark::State &state) {
	const Scene &s = scene();
	std::vector<AABB> boxes = s.boxes;
	std::vector<int> result(BOXES);
	int frame = 0;
	for (auto _ : state) {
		float dir = (frame++ / 50) % 2 ? -1.0f : 1.0f;
		for (int i = 0; i < BOXES; i++)
			boxes[i].pos += s.velocity[i] * dir;
		int found = 0;
		for (const AABB &q : s.queries) {
			int n = 0;
			for (int i = 0; i < BOXES; i++) {
				if (q.intersects_inclusive(boxes[i]))
					result[n++] = i;
			}
			found += n;
		}
		benchmark::DoNotOptimize(found);
	}
	state.SetItemsProcessed(state.iterations() * BOXES);
}

void BM_MovingBoxes_BulletDbvt(benchmark::State &state) {
	const Scene &s = scene();
	btDbvt tree;
	std::vector<btDbvtNode *> leaves;
	for (int i = 0; i < BOXES; i++)
		leaves.push_back(tree.insert(to_volume(s.boxes[i]), (void *)(intptr_t)i));
	std::vector<AABB> boxes = s.boxes;
	int frame = 0;
	for (auto _ : state) {
		float dir = (frame++ / 50) % 2 ? -1.0f : 1.0f;
		for (int i = 0; i < BOXES; i++) {
			boxes[i].pos += s.velocity[i] * dir;
			// Tight boxes, as the octree keeps them; a fat margin would make
			// most updates free and the culls loose.
			btDbvtVolume v = to_volume(boxes[i]);
			tree.update(leaves[i], v);
		}
		CountPolicy policy;
		for (const AABB &q : s.queries)
			tree.collideTV(tree.m_root, to_volume(q), policy);
		benchmark::DoNotOptimize(policy.count);
	}
	state.SetItemsProcessed(state.iterations() * BOXES);
}

void BM_InsertBoxes_Octree(benchmark::State &state) {
	const Scene &s = scene();
	std::vector<Body> bodies(BOXES);
	for (auto _ : state) {
		Octree<Body> octree;
		for (int i = 0; i < BOXES; i++)
			octree.create(&bodies[i], s.boxes[i]);
		benchmark::DoNotOptimize(octree.get_octant_count());
	}
	state.SetItemsProcessed(state.iterations() * BOXES);
}

void BM_InsertBoxes_BulletDbvt(benchmark::State &state) {
	const Scene &s = scene();
	for (auto _ : state) {
		btDbvt tree;
		for (int i = 0; i < BOXES; i++)
			tree.insert(to_volume(s.boxes[i]), (void *)(intptr_t)i);
		benchmark::DoNotOptimize(tree.m_leaves);
	}
	state.SetItemsProcessed(state.iterations() * BOXES);
}

/* Rays against a triangle soup */

const int TRIANGLES = 100000;
const int RAYS = 1000;

struct Soup {
	DVector<Vector3> vertices;
	std::vector<Face3> faces;
	std::vector<Vector3> from, dir;

	Soup() {
		std::mt19937 rng(23);
		std::uniform_real_distribution<float> pos(-100, 100), off(-1.5f, 1.5f), unit(-1, 1);
		for (int i = 0; i < TRIANGLES; i++) {
			Vector3 c(pos(rng), pos(rng), pos(rng));
			Face3 f(c + Vector3(off(rng), off(rng), off(rng)), c + Vector3(off(rng), off(rng), off(rng)), c + Vector3(off(rng), off(rng), off(rng)));
			faces.push_back(f);
			for (int j = 0; j < 3; j++)
				vertices.push_back(f.vertex[j]);
		}
		for (int i = 0; i < RAYS; i++) {
			from.push_back(Vector3(pos(rng), pos(rng), pos(rng)));
			dir.push_back(Vector3(unit(rng), unit(rng), unit(rng)).normalized());
		}
	}
};

const Soup &soup() {
	static Soup s;
	return s;
}

void BM_Rays_TriangleMesh(benchmark::State &state) {
	const Soup &s = soup();
	Ref<TriangleMesh> mesh = memnew(TriangleMesh);
	mesh->create(s.vertices);
	for (auto _ : state) {
		int hits = 0;
		for (int i = 0; i < RAYS; i++) {
			Vector3 point, normal;
			hits += mesh->intersect_ray(s.from[i], s.dir[i], point, normal);
		}
		benchmark::DoNotOptimize(hits);
	}
	state.SetItemsProcessed(state.iterations() * RAYS);
}

void BM_Rays_Brute(benchmark::State &state) {
	const Soup &s = soup();
	for (auto _ : state) {
		int hits = 0;
		for (int i = 0; i < RAYS; i++) {
			real_t best = 1e20;
			bool hit = false;
			for (const Face3 &f : s.faces) {
				Vector3 p;
				if (f.intersects_ray(s.from[i], s.dir[i], &p)) {
					real_t key = s.dir[i].dot(p);
					if (key < best) {
						best = key;
						hit = true;
					}
				}
			}
			hits += hit;
		}
		benchmark::DoNotOptimize(hits);
	}
	state.SetItemsProcessed(state.iterations() * RAYS);
}

// The leaves hold face indices; the policy tests the face as TriangleMesh does.
struct RayPolicy : btDbvt::ICollide {
	const std::vector<Face3> *faces = nullptr;
	Vector3 from, dir;
	real_t best = 1e20;
	bool hit = false;
	void Process(const btDbvtNode *p_leaf) override {
		const Face3 &f = (*faces)[(intptr_t)p_leaf->data];
		Vector3 p;
		if (f.intersects_ray(from, dir, &p)) {
			real_t key = dir.dot(p);
			if (key < best) {
				best = key;
				hit = true;
			}
		}
	}
};

void BM_Rays_BulletDbvt(benchmark::State &state) {
	const Soup &s = soup();
	btDbvt tree;
	for (int i = 0; i < TRIANGLES; i++) {
		const Face3 &f = s.faces[i];
		AABB box(f.vertex[0], Vector3());
		box.expand_to(f.vertex[1]);
		box.expand_to(f.vertex[2]);
		tree.insert(to_volume(box), (void *)(intptr_t)i);
	}
	tree.optimizeTopDown(); // its best tree for static leaves
	const float reach = 1000; // past the far side of the soup: a ray as a long segment
	for (auto _ : state) {
		int hits = 0;
		for (int i = 0; i < RAYS; i++) {
			RayPolicy policy;
			policy.faces = &s.faces;
			policy.from = s.from[i];
			policy.dir = s.dir[i];
			Vector3 to = s.from[i] + s.dir[i] * reach;
			btDbvt::rayTest(tree.m_root, btVector3(s.from[i].x, s.from[i].y, s.from[i].z), btVector3(to.x, to.y, to.z), policy);
			hits += policy.hit;
		}
		benchmark::DoNotOptimize(hits);
	}
	state.SetItemsProcessed(state.iterations() * RAYS);
}

/* Ear clipping */

const int CORNERS = 10000;

// A gently wavy outline: most corners convex, a few hundred reflex ones.
std::vector<Vector2> wavy_outline() {
	std::vector<Vector2> pts;
	for (int i = 0; i < CORNERS; i++) {
		double a = 2.0 * M_PI * i / CORNERS;
		double r = 100.0 + 0.5 * std::sin(a * 200);
		pts.push_back(Vector2(r * std::cos(a), r * std::sin(a)));
	}
	return pts;
}

void BM_EarClip10k_Triangulate(benchmark::State &state) {
	std::vector<Vector2> pts = wavy_outline();
	Vector<Vector2> contour;
	for (const Vector2 &p : pts)
		contour.push_back(p);
	for (auto _ : state) {
		Vector<int> result;
		if (!Triangulate::triangulate(contour, result))
			state.SkipWithError("triangulation failed");
		benchmark::DoNotOptimize(result.size());
	}
}

/* The outline through one of the partitioner's triangulations. */
template <int (*TRIANGULATE)(TriangulatorPoly *, List<TriangulatorPoly> *)>
void partition_outline(benchmark::State &state) {
	std::vector<Vector2> pts = wavy_outline();
	TriangulatorPoly poly;
	poly.Init(CORNERS);
	for (int i = 0; i < CORNERS; i++)
		poly[i] = pts[i];
	for (auto _ : state) {
		List<TriangulatorPoly> out;
		if (!TRIANGULATE(&poly, &out))
			state.SkipWithError("triangulation failed");
		benchmark::DoNotOptimize(out.size());
	}
}

void BM_EarClip10k_PartitionEC(benchmark::State &state) {
	partition_outline<TriangulatorPartition::Triangulate_EC>(state);
}

void BM_EarClip10k_PartitionMONO(benchmark::State &state) {
	partition_outline<TriangulatorPartition::Triangulate_MONO>(state);
}

} // namespace

BENCHMARK(BM_MovingBoxes_Octree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MovingBoxes_Brute)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MovingBoxes_BulletDbvt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertBoxes_Octree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertBoxes_BulletDbvt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rays_TriangleMesh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rays_Brute)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rays_BulletDbvt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EarClip10k_Triangulate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EarClip10k_PartitionEC)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EarClip10k_PartitionMONO)->Unit(benchmark::kMillisecond);
