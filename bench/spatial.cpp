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
// Half the side of the cube: start corners are drawn from -500 to 500 on each axis.
const float WORLD = 500;

// The octree is handed pointers to these, one per box; the benchmarks never read id.
struct Body {
	int id = 0;
};

// Input shared by the moving and inserting benchmarks. It is handed out const, so a benchmark that
// moves boxes works on its own copy and the next one starts from the same positions.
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

// Built on the first call, which the benchmarks make before their timed loop; later calls return
// the same object.
const Scene &scene() {
	static Scene s;
	return s;
}

// An AABB holds a corner and a size while FromMM wants two corners, so the size is added: pos.x 10
// with size.x 4 gives 10 and 14.
_FORCE_INLINE_ btDbvtVolume to_volume(const AABB &p_box) {
	return btDbvtVolume::FromMM(btVector3(p_box.pos.x, p_box.pos.y, p_box.pos.z),
	        btVector3(p_box.pos.x + p_box.size.x, p_box.pos.y + p_box.size.y, p_box.pos.z + p_box.size.z));
}

// The tree calls Process once for a leaf whose volume meets the query, so count is the number of
// boxes found. It is not reset between queries.
struct CountPolicy : btDbvt::ICollide {
	int count = 0;
	void Process(const btDbvtNode *) override { count++; }
};

// One frame: every box steps by its velocity, then CULLS box queries.
void BM_MovingBoxes_Octree(benchmark::State &state) {
	const Scene &s = scene();
	// Sized in full up front because the octree gets addresses of the elements, which growth of
	// the vector would change. It is also declared before the octree and so outlives it.
	std::vector<Body> bodies(BOXES);
	Octree<Body> octree;
	std::vector<OctreeElementID> ids;
	for (int i = 0; i < BOXES; i++)
		ids.push_back(octree.create(&bodies[i], s.boxes[i]));
	std::vector<AABB> boxes = s.boxes;
	// One slot per box is enough for a single cull. The next cull writes over the same slots,
	// since only the returned count is used.
	std::vector<Body *> result(BOXES);
	int frame = 0;
	for (auto _ : state) {
		// Frames 0 to 49 step forward and 50 to 99 step back, so a box strays at most 50 units per
		// axis from its start, rounding aside.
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
	// Items are box moves, though the time also holds the culls: 1,000 queries to 10,000 boxes, a
	// tenth of a query per item.
	state.SetItemsProcessed(state.iterations() * BOXES);
}

// The baseline has no index to keep up to date, so a move is one addition, but the queries test
// all boxes: 1,000 times 10,000, or ten million tests a frame.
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
			// Restarts for each query, so result is filled from the front again. Storing the
			// indices gives the scan an output to write, as the octree's cull has.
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
	// insert returns the leaf, which update needs later to find the box in the tree. Leaf i
	// belongs to box i.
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
		// One policy serves all queries of the frame, so its count is the frame's total, like
		// found in the other two.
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
		// Made inside the loop so that each iteration inserts into an empty octree; its
		// destruction at the end of the iteration is therefore timed too.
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
		// As with the octree, the tree starts empty and its teardown falls inside the timed
		// iteration.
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

// The same triangles in two layouts: vertices holds three entries in a row per triangle for
// TriangleMesh, faces one Face3 for the scan and the Bullet leaves.
struct Soup {
	DVector<Vector3> vertices;
	std::vector<Face3> faces;
	std::vector<Vector3> from, dir;

	Soup() {
		std::mt19937 rng(23);
		std::uniform_real_distribution<float> pos(-100, 100), off(-1.5f, 1.5f), unit(-1, 1);
		for (int i = 0; i < TRIANGLES; i++) {
			// The corners lie within 1.5 of this centre on each axis, so triangles are small
			// beside the 200-unit cube they are scattered in.
			Vector3 c(pos(rng), pos(rng), pos(rng));
			Face3 f(c + Vector3(off(rng), off(rng), off(rng)), c + Vector3(off(rng), off(rng), off(rng)), c + Vector3(off(rng), off(rng), off(rng)));
			faces.push_back(f);
			for (int j = 0; j < 3; j++)
				vertices.push_back(f.vertex[j]);
		}
		for (int i = 0; i < RAYS; i++) {
			from.push_back(Vector3(pos(rng), pos(rng), pos(rng)));
			// Unit length matters twice: dir.dot(p) then grows by one per unit travelled, and dir
			// times reach is a segment of that length.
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
	// The mesh is built once, before the loop, so the row times queries alone.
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
			// Larger than any key in this soup, so the first hit is always taken.
			real_t best = 1e20;
			bool hit = false;
			for (const Face3 &f : s.faces) {
				Vector3 p;
				if (f.intersects_ray(s.from[i], s.dir[i], &p)) {
					// The dot product is the distance along the ray plus a constant,
					// dir.dot(from), so it orders hits without a subtraction. From x = 10 along
					// +x, hits at x = 15 and 12 have keys 15 and 12, and 12 wins, as distances 5
					// and 2 would decide.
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
	// Borrowed from the soup, and to be set before the ray test since Process dereferences it.
	const std::vector<Face3> *faces = nullptr;
	Vector3 from, dir;
	real_t best = 1e20;
	bool hit = false;
	// Reaching a leaf's box does not mean hitting its triangle, so the face is tested here. Leaves
	// do not arrive in order of distance, hence the nearest key is kept over all of them.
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
		// Starts as a point at the first corner and grows to take in the other two. Corners at x =
		// 1, 3 and 2 give pos.x 1 and size.x 2; an empty box at the origin would stretch to
		// include the origin.
		AABB box(f.vertex[0], Vector3());
		box.expand_to(f.vertex[1]);
		box.expand_to(f.vertex[2]);
		tree.insert(to_volume(box), (void *)(intptr_t)i);
	}
	tree.optimizeTopDown(); // its best tree for static leaves
	// Coordinates stay within 101.5 of zero, so the soup's diagonal is about 352 and 1000 clears
	// it from any start point.
	const float reach = 1000; // past the far side of the soup: a ray as a long segment
	for (auto _ : state) {
		int hits = 0;
		for (int i = 0; i < RAYS; i++) {
			// A fresh policy per ray resets best and hit; a kept one would carry the last ray's
			// nearest key over.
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
		// The angle stops one step short of a full turn, so the first corner is not repeated. With
		// 200 waves over 10,000 corners a wave spans 50: the radius is 100 at i = 0 and 25, and
		// near its 100.5 peak at i = 12.
		double a = 2.0 * M_PI * i / CORNERS;
		double r = 100.0 + 0.5 * std::sin(a * 200);
		pts.push_back(Vector2(r * std::cos(a), r * std::sin(a)));
	}
	return pts;
}

void BM_EarClip10k_Triangulate(benchmark::State &state) {
	std::vector<Vector2> pts = wavy_outline();
	// The copy into the engine's Vector is made before the loop, while result below is new each
	// time, so its growth is timed.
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
	// TRIANGULATE is a template argument, so both partitioner rows share this setup and differ
	// only in the call. A return of 0 counts as failure.
	std::vector<Vector2> pts = wavy_outline();
	TriangulatorPoly poly;
	// Init has to come first: the loop below writes corners by index.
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

// Monotone triangulation, not ear clipping, on the same outline as the two ear-clipping rows.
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
// The 10k in these names is plain text and does not follow CORNERS.
BENCHMARK(BM_EarClip10k_Triangulate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EarClip10k_PartitionEC)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EarClip10k_PartitionMONO)->Unit(benchmark::kMillisecond);

// 3D transform hierarchies: a 10,000-node Spatial tree (fan-out 4) with
// 1,000 nodes moved per frame, the tree's frame run (its flushes deliver
// TRANSFORM_CHANGED) and every global transform read once, beside Eigen's
// Affine3f recomputing the whole hierarchy over a flat parent-index array;
// Euler angles read after set_transform beside Eigen's eulerAngles on the same
// matrices; 1,000 geometry instances moved per frame, their transform sends to
// the software visual server included, beside the same moves on bare Spatials.

#include <Eigen/Geometry>

#include "bench/support/scene_setup.h"
#include "scene/3d/visual_instance.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/world.h"

namespace {

const int NODES = 10000;
// With four children per node, 10,000 nodes fill seven levels (5,461 nodes) and part of an eighth.
const int FAN_OUT = 4;
const int MOVED = 1000;
const int MOVE_FRAMES = 64; // the frames' move lists, cycled

/* The hierarchy both sides build: parent of node i is (i - 1) / FAN_OUT, each
 * node a small turn and an offset; and per frame the nodes that move. */
struct Hierarchy {
	std::vector<int> parent;
	std::vector<Transform> local;
	std::vector<std::vector<int>> moves;

	Hierarchy() {
		std::mt19937 rng(29);
		std::uniform_real_distribution<float> angle(-0.3f, 0.3f), offset(-2, 2);
		// Both ends are included, so the root can be picked, which moves the whole tree. Picks may
		// repeat, so a frame can move fewer than MOVED distinct nodes.
		std::uniform_int_distribution<int> pick(0, NODES - 1);
		for (int i = 0; i < NODES; i++) {
			// Nodes 1 to 4 get parent 0 and node 5 gets parent 1. A parent's index is always below
			// its child's, which both benchmarks rely on to go through the nodes in one pass.
			parent.push_back(i ? (i - 1) / FAN_OUT : -1);
			Transform t;
			t.basis.set_euler(Vector3(angle(rng), angle(rng), angle(rng)));
			t.origin = Vector3(offset(rng), offset(rng), offset(rng));
			local.push_back(t);
		}
		moves.resize(MOVE_FRAMES);
		for (std::vector<int> &frame : moves) {
			for (int i = 0; i < MOVED; i++)
				frame.push_back(pick(rng));
		}
	}
};

const Hierarchy &hierarchy() {
	static Hierarchy h;
	return h;
}

// Offsets from the stored origin rather than the last one, so nodes do not drift and both sides
// write equal positions for a frame. As 64 % 7 is 1, a move list that comes round again carries a
// different offset: 0 at frame 0, 0.01 at frame 64.
Vector3 moved_origin(const Transform &p_local, int p_frame) {
	return p_local.origin + Vector3(0.01f * (p_frame % 7), 0, 0);
}

/* A running tree with a world on its root. */
struct Tree {
	SceneTree *tree = nullptr;

	// The setup comes before the SceneTree is made, and init before the root is given its world.
	Tree() {
		bench_scene_setup();
		tree = memnew(SceneTree);
		tree->init();
		tree->get_root()->set_world(Ref<World>(memnew(World)));
	}
	~Tree() {
		tree->finish();
		memdelete(tree);
	}
};

void BM_Hierarchy10k_Spatial(benchmark::State &state) {
	const Hierarchy &h = hierarchy();
	Tree t;
	std::vector<Spatial *> nodes;
	for (int i = 0; i < NODES; i++) {
		Spatial *s = memnew(Spatial);
		s->set_transform(h.local[i]);
		// Node 0 has parent -1 and must not be looked up; for the others the parent is already in
		// nodes.
		if (i)
			nodes[h.parent[i]]->add_child(s);
		nodes.push_back(s);
	}
	t.tree->get_root()->add_child(nodes[0]);
	// One frame outside the timing takes the work of entering the tree, so the first measured
	// frame holds only moves.
	t.tree->iteration(0);
	int frame = 0;
	for (auto _ : state) {
		const std::vector<int> &moves = h.moves[frame % MOVE_FRAMES];
		for (int i : moves)
			nodes[i]->set_translation(moved_origin(h.local[i], frame));
		t.tree->iteration(0);
		// Reading all globals keeps the cost of computing them inside the timed frame, whether a
		// node does it on the move or on the read.
		float sum = 0;
		for (Spatial *s : nodes)
			sum += s->get_global_transform().origin.x;
		benchmark::DoNotOptimize(sum);
		frame++;
	}
	state.counters["nodes"] = NODES;
}

void BM_Hierarchy10k_EigenAffine(benchmark::State &state) {
	const Hierarchy &h = hierarchy();
	std::vector<Eigen::Affine3f> local(NODES), global(NODES);
	for (int i = 0; i < NODES; i++) {
		// Identity supplies the bottom row 0 0 0 1; the loops fill the 3x3 basis and put the
		// origin in the last column.
		Eigen::Matrix4f m = Eigen::Matrix4f::Identity();
		for (int r = 0; r < 3; r++) {
			for (int c = 0; c < 3; c++)
				m(r, c) = h.local[i].basis[r][c];
			m(r, 3) = h.local[i].origin[r];
		}
		local[i].matrix() = m;
	}
	int frame = 0;
	for (auto _ : state) {
		const std::vector<int> &moves = h.moves[frame % MOVE_FRAMES];
		for (int i : moves) {
			Vector3 o = moved_origin(h.local[i], frame);
			local[i].translation() = Eigen::Vector3f(o.x, o.y, o.z);
		}
		// The root has no parent to multiply by. The rest follow in index order, so a parent's
		// global is already this frame's, and all are recomputed however few moved.
		global[0] = local[0];
		for (int i = 1; i < NODES; i++)
			global[i] = global[h.parent[i]] * local[i];
		float sum = 0;
		for (const Eigen::Affine3f &g : global)
			sum += g.translation().x();
		benchmark::DoNotOptimize(sum);
		frame++;
	}
	state.counters["nodes"] = NODES;
}

/* Euler angles of rotations written as matrices. */

const int ROTATIONS = 1000;

std::vector<Transform> rotations() {
	std::mt19937 rng(31);
	// The y angle stays within 1.4 radians, short of the quarter turn (about 1.571) at which, as
	// the middle angle of an x, y, z order, it would leave the other two ambiguous.
	std::uniform_real_distribution<float> outer(-3, 3), middle(-1.4f, 1.4f);
	std::vector<Transform> out;
	for (int i = 0; i < ROTATIONS; i++) {
		Transform t;
		t.basis.set_euler(Vector3(outer(rng), middle(rng), outer(rng)));
		out.push_back(t);
	}
	return out;
}

void BM_EulerAfterSetTransform_Spatial(benchmark::State &state) {
	bench_scene_setup();
	std::vector<Transform> matrices = rotations();
	Spatial *s = memnew(Spatial);
	for (auto _ : state) {
		float sum = 0;
		for (const Transform &m : matrices) {
			// A new matrix before each read means the angles cannot be carried over from the last
			// one. The node is in no tree here.
			s->set_transform(m);
			sum += s->get_rotation().x;
		}
		benchmark::DoNotOptimize(sum);
	}
	memdelete(s);
	state.SetItemsProcessed(state.iterations() * ROTATIONS);
}

void BM_EulerAfterSetTransform_EigenEulerAngles(benchmark::State &state) {
	std::vector<Transform> source = rotations();
	// Converted before the loop, so this row times the angle extraction without a counterpart to
	// set_transform's write.
	std::vector<Eigen::Matrix3f> matrices(ROTATIONS);
	for (int i = 0; i < ROTATIONS; i++) {
		for (int r = 0; r < 3; r++) {
			for (int c = 0; c < 3; c++)
				matrices[i](r, c) = source[i].basis[r][c];
		}
	}
	for (auto _ : state) {
		float sum = 0;
		for (const Eigen::Matrix3f &m : matrices)
			sum += m.eulerAngles(0, 1, 2).x();
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * ROTATIONS);
}

/* Moved visual instances beside moved bare Spatials. */

class BenchGeometry : public GeometryInstance {
	OBJ_TYPE(BenchGeometry, GeometryInstance);

	// Owned by this object: created in the constructor, freed in the destructor. Both go through
	// the VisualServer singleton, so bench_scene_setup has to run first, which the Tree in
	// moved_instances sees to.
	RID mesh;

public:
	AABB get_aabb() const override { return AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)); }
	// No faces are reported, whatever the flags.
	DVector<Face3> get_faces(uint32_t) const override { return DVector<Face3>(); }

	BenchGeometry() {
		mesh = VisualServer::get_singleton()->mesh_create();
		set_base(mesh);
	}
	~BenchGeometry() { VisualServer::get_singleton()->free(mesh); }
};

const int INSTANCES = 1000;

/* The moves, then the tree's frame; p_read reads every global transform
 * afterwards, as the instances' TRANSFORM_CHANGED handlers do. */
template <class T>
void moved_instances(benchmark::State &state, bool p_read) {
	// Made before the nodes, as BenchGeometry's constructor needs the server that the setup
	// provides.
	Tree t;
	Spatial *holder = memnew(Spatial);
	std::vector<Spatial *> nodes;
	for (int i = 0; i < INSTANCES; i++) {
		T *n = memnew(T);
		// Lays the nodes on a 10 by 10 by 10 grid: i = 357 lands at (7, 5, 3).
		n->set_translation(Vector3(i % 10, (i / 10) % 10, i / 100));
		holder->add_child(n);
		nodes.push_back(n);
	}
	t.tree->get_root()->add_child(holder);
	t.tree->iteration(0);
	int frame = 0;
	for (auto _ : state) {
		// Even frames step by -0.5 and odd ones by 0.5, so nodes swing between two places and each
		// frame really changes them.
		float step = (frame++ % 2) ? 0.5f : -0.5f;
		for (Spatial *n : nodes)
			n->set_translation(n->get_translation() + Vector3(step, 0, 0));
		t.tree->iteration(0);
		if (p_read) {
			float sum = 0;
			for (Spatial *n : nodes)
				sum += n->get_global_transform().origin.x;
			benchmark::DoNotOptimize(sum);
		}
	}
	state.SetItemsProcessed(state.iterations() * INSTANCES);
}

void BM_MovedInstances1k_GeometryInstance(benchmark::State &state) {
	moved_instances<BenchGeometry>(state, false);
}

void BM_MovedInstances1k_BareSpatial(benchmark::State &state) {
	moved_instances<Spatial>(state, false);
}

// Adds the global reads to the bare moves, which makes it the closer match for the geometry row;
// the gap to the row without reads is the price of the reads.
void BM_MovedInstances1k_BareSpatialReadingGlobal(benchmark::State &state) {
	moved_instances<Spatial>(state, true);
}

} // namespace

BENCHMARK(BM_Hierarchy10k_Spatial)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hierarchy10k_EigenAffine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EulerAfterSetTransform_Spatial)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EulerAfterSetTransform_EigenEulerAngles)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MovedInstances1k_GeometryInstance)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MovedInstances1k_BareSpatial)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MovedInstances1k_BareSpatialReadingGlobal)->Unit(benchmark::kMicrosecond);
