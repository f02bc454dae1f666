// 3D collision shapes beside Bullet doing the same work on the same data:
// support points of a 64-corner hull and of a box, building the face tree of
// a 100,000-triangle terrain beside btBvhTriangleMeshShape, and 10,000 rays
// against it beside btCollisionWorld::rayTest on that shape. The narrow
// phase on tables of placed pairs: separating-axis contacts beside Bullet's
// box-box detector, its sphere-box distance and its GJK pair detector; GJK
// distance beside btGjkEpaSolver2::Distance and libccd's ccdGJKIntersect; EPA
// penetration beside btGjkEpaSolver2::Penetration and libccd's
// ccdGJKPenetration and ccdMPRPenetration.
#include <benchmark/benchmark.h>

#include <BulletCollision/CollisionDispatch/btBoxBoxDetector.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btSphereBoxCollisionAlgorithm.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <btBulletCollisionCommon.h>
#include <ccd/ccd.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "core/dictionary.h"
#include "servers/physics/collision_solver_sat.h"
#include "servers/physics/gjk_epa.h"
#include "servers/physics/shape_sw.h"

namespace {

// Scenes and tables hold engine types and are converted as they are handed to Bullet. Several of
// these calls sit inside timed loops, so the Bullet figures there include the conversion. An
// overload for Transform follows with the narrow phase.
_FORCE_INLINE_ btVector3 bt(const Vector3 &p_v) {
	return btVector3(p_v.x, p_v.y, p_v.z);
}

/* Supports */

const int DIRECTIONS = 1024;
const int HULL_POINTS = 64;

// The four support benchmarks share one set of directions, and the two hull ones share its
// corners. One generator draws the directions first and the corners after them, so changing
// DIRECTIONS also changes the hull.
struct SupportData {
	std::vector<Vector3> dirs;
	Vector<Vector3> hull_points; // all on a sphere: every one a corner

	SupportData() {
		std::mt19937 rng(3);
		// Three independent normal values, normalised, give directions spread evenly over the
		// sphere. Values drawn uniformly from a cube would crowd towards its corners.
		std::normal_distribution<float> gauss;
		for (int i = 0; i < DIRECTIONS; i++)
			dirs.push_back(Vector3(gauss(rng), gauss(rng), gauss(rng)).normalized());
		for (int i = 0; i < HULL_POINTS; i++)
			hull_points.push_back(Vector3(gauss(rng), gauss(rng), gauss(rng)).normalized() * 2);
	}
};

// Built on the first call and kept until the program ends. Callers take the reference before their
// timing loop, so the drawing of the data is never timed, even though Google Benchmark may call a
// benchmark function several times to settle its iteration count.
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
		// Adding up the results makes each call's answer count towards a value that is used.
		// Without it the compiler could drop calls whose result nobody reads.
		Vector3 sum;
		for (const Vector3 &dir : d.dirs)
			sum += shape->get_support(dir);
		benchmark::DoNotOptimize(sum);
	}
	// An item is one support query, so the reported rate is queries per second: 1,024 for each
	// pass over the directions.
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
	// A hull built with merged or dropped corners would scan fewer points than the Bullet one and
	// look faster for it. After SkipWithError the loop in run_supports runs no iterations, so no
	// time is reported.
	if (hull.get_mesh().vertices.size() != HULL_POINTS)
		state.SkipWithError("the hull lost corners");
	run_supports(state, hull);
}

void BM_Support_Hull64_Bullet(benchmark::State &state) {
	btConvexHullShape hull;
	const Vector<Vector3> &points = support_data().hull_points;
	// Passing false puts off the bounding box, which would otherwise be worked out again for each
	// of the 64 points; recalcLocalAabb does it once at the end. The margin is set before that
	// call because the recalculated box takes it in.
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
	// Bullet stores a box's extents shrunk by its margin, and setMargin adjusts them. At margin 0
	// the support without margin reaches the full half extents 1, 2, 3, the same corners as the
	// engine's box.
	box.setMargin(0);
	run_supports_bullet(state, box);
}

/* Triangle meshes */

const int CELLS_X = 250, CELLS_Z = 200; // 100,000 triangles
const int RAYS = 10000;

// A height field of 250 by 200 unit cells, two triangles each, written as a plain list of points
// in which each run of three is a triangle, so 300,000 points in all. The rays are drawn from the
// same generator after the heights.
struct Terrain {
	DVector<Vector3> points;
	std::vector<Vector3> from, to;

	Terrain() {
		std::mt19937 rng(11);
		std::uniform_real_distribution<float> bump(-1, 1);
		// Heights belong to grid corners, 251 by 201 of them, and not to triangles. Neighbouring
		// cells read the same corner, so the surface has no cracks for a ray to slip through.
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
				// The two triangles share the diagonal from (x, z) to (x + 1, z + 1) and wind the
				// same way. Cell (0, 0) gives (0,0) (1,0) (1,1) and then (0,0) (1,1) (0,1). Six
				// points a cell bring k to the exact size set above.
				for (const Vector3 &p : { at(x, z), at(x + 1, z), at(x + 1, z + 1), at(x, z), at(x + 1, z + 1), at(x, z + 1) })
					w[k++] = p;
			}
		}
		// Rays from above to below the terrain, slanted up to a few cells.
		std::uniform_real_distribution<float> px(0, CELLS_X), pz(0, CELLS_Z), slant(-10, 10);
		for (int i = 0; i < RAYS; i++) {
			// The surface stays between -9 and 9, since the waves reach 8 and the bumps 1. A ray
			// from y 20 to y -20 therefore starts above it and ends below it wherever it is still
			// over the grid.
			Vector3 f(px(rng), 20, pz(rng));
			from.push_back(f);
			to.push_back(f + Vector3(slant(rng), -40, slant(rng)));
		}
	}
};

// One terrain serves the build and the ray benchmarks of both engines, made on first use and
// outside the timed loops.
const Terrain &terrain() {
	static Terrain t;
	return t;
}

// btBvhTriangleMeshShape keeps only a pointer to the mesh it is given, so the caller must keep the
// returned mesh alive longer than the shape. Both callers do so by declaring the mesh first. The
// point count must be a multiple of three.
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
		// The shape is made anew in each iteration, so the time covers a build from nothing and
		// the freeing of the result.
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
		// The constructor builds the tree itself; true asks for its quantized, compressed form.
		// Reading the bounds afterwards gives the iteration a result to keep, as get_aabb does on
		// the engine's side.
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
			// The segment goes to the shape directly. The Bullet counterpart goes through a world
			// holding this one object, so its time also covers the broad phase and the result
			// callback.
			hits += shape.intersect_segment(t.from[i], t.to[i], point, normal);
		}
		// Not every ray has to hit: one that starts near the border may slant off the grid before
		// it reaches the surface. At least 9,000 of the 10,000 must hit, or the time would mostly
		// measure misses.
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
	// The object is declared after the world and so destroyed before it. Without this call the
	// world's destructor would walk a list that still points to the dead object.
	world.removeCollisionObject(&object);
	state.SetItemsProcessed(state.iterations() * RAYS);
}

/* Narrow phase */

const int PAIRS = 256;
const int PAIR_HULL_POINTS = 32;

// Both sides take the matrix by rows, so the nine numbers go over in the same order with no
// transposing.
btTransform bt(const Transform &p_t) {
	const Matrix3 &b = p_t.basis;
	return btTransform(btMatrix3x3(b[0][0], b[0][1], b[0][2], b[1][0], b[1][1], b[1][2], b[2][0], b[2][1], b[2][2]), bt(p_t.origin));
}

// The values index the table in narrow_pairs, which has room for exactly four kinds on each side,
// and they also enter its seeds. A new kind needs a larger table there and a branch in
// make_narrow_shape and ccd_support.
enum PairKind {
	KIND_BOX,
	KIND_SPHERE,
	KIND_CAPSULE,
	KIND_HULL,
};

/* One shape three ways: ours, Bullet's (no margin beyond what the shape is
 * made of: a Bullet sphere or capsule is all margin) and the support data
 * libccd's callback reads. */
struct NarrowShape {
	// kind tells which of the plain fields hold data: half for a box, radius for a sphere, radius
	// and height for a capsule, points for a hull. The others keep their defaults. The two owned
	// shapes make the struct movable but not copyable.
	PairKind kind = KIND_BOX;
	std::unique_ptr<ShapeSW> ours;
	std::unique_ptr<btConvexShape> theirs;
	Vector3 half;
	float radius = 0, height = 0;
	std::vector<Vector3> points;
	Transform transform;
};

// libccd works in world space with no idea of transforms, so this turns the direction into the
// shape's own space, finds the farthest local point there and carries that point back to the
// world.
void ccd_support(const void *p_obj, const ccd_vec3_t *p_dir, ccd_vec3_t *r_point) {
	const NarrowShape &shape = *static_cast<const NarrowShape *>(p_obj);
	const Matrix3 &b = shape.transform.basis;
	double d[3];
	// Reading the basis by columns multiplies by its transpose, which is the inverse of a
	// rotation. With a quarter turn about z, rows (0,-1,0) (1,0,0) (0,0,1), world direction
	// (0,1,0) becomes local (1,0,0). A box of half extents 1, 2, 3 then answers (1,2,3), which
	// turns back into (-2,1,3).
	for (int i = 0; i < 3; i++)
		d[i] = b[0][i] * p_dir->v[0] + b[1][i] * p_dir->v[1] + b[2][i] * p_dir->v[2];
	double p[3] = { 0, 0, 0 };
	if (shape.kind == KIND_BOX) {
		// A component of exactly zero picks the positive side. Either side would do, as that axis
		// adds nothing to the dot product.
		for (int i = 0; i < 3; i++)
			p[i] = d[i] < 0 ? -shape.half[i] : shape.half[i];
	} else if (shape.kind == KIND_HULL) {
		double best = -INFINITY;
		for (const Vector3 &v : shape.points) {
			const double dot = v.x * d[0] + v.y * d[1] + v.z * d[2];
			if (dot > best) {
				best = dot;
				p[0] = v.x;
				p[1] = v.y;
				p[2] = v.z;
			}
		}
	} else {
		// A zero direction has no length to divide by, so the loop is skipped and the point stays
		// at the centre. A capsule is the sphere moved to one end of its z segment: with radius
		// 0.5 and height 1, direction (0,0,2) gives 0.5 + 0.5, so z is 1.
		const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
		for (int i = 0; i < 3 && l > 0; i++)
			p[i] = d[i] / l * shape.radius;
		if (shape.kind == KIND_CAPSULE)
			p[2] += d[2] > 0 ? shape.height / 2 : -shape.height / 2;
	}
	for (int i = 0; i < 3; i++)
		r_point->v[i] = b[i][0] * p[0] + b[i][1] * p[1] + b[i][2] * p[2] + shape.transform.origin[i];
}

// The transform's origin serves as the centre, because boxes, spheres and capsules are built
// symmetrically about it and a hull's points are scattered all round it. libccd's MPR routine
// starts from these centres.
void ccd_center(const void *p_obj, ccd_vec3_t *r_center) {
	const Vector3 &o = static_cast<const NarrowShape *>(p_obj)->transform.origin;
	ccdVec3Set(r_center, o.x, o.y, o.z);
}

// Sizes come from the caller's generator, and each kind draws a different number of values. Adding
// or reordering a draw here changes this shape and all that follow it in the same table.
NarrowShape make_narrow_shape(std::mt19937 &p_rng, PairKind p_kind, const Transform &p_transform) {
	std::uniform_real_distribution<float> size(0.4f, 1.2f);
	NarrowShape shape;
	shape.kind = p_kind;
	shape.transform = p_transform;
	if (p_kind == KIND_BOX) {
		shape.half = Vector3(size(p_rng), size(p_rng), size(p_rng));
		auto box = new BoxShapeSW;
		box->set_data(shape.half);
		shape.ours.reset(box);
		shape.theirs.reset(new btBoxShape(bt(shape.half)));
		shape.theirs->setMargin(0);
	} else if (p_kind == KIND_SPHERE) {
		shape.radius = size(p_rng);
		auto sphere = new SphereShapeSW;
		sphere->set_data(shape.radius);
		shape.ours.reset(sphere);
		shape.theirs.reset(new btSphereShape(shape.radius));
	} else if (p_kind == KIND_CAPSULE) {
		// Radius runs from 0.24 to 0.72 and height from 0.6 to 1.8. The height is that of the
		// segment between the two cap centres, along z, which is also how btCapsuleShapeZ takes it
		// and how ccd_support uses it.
		shape.radius = size(p_rng) * 0.6f;
		shape.height = size(p_rng) * 1.5f;
		Dictionary data;
		data["radius"] = shape.radius;
		data["height"] = shape.height;
		auto capsule = new CapsuleShapeSW;
		capsule->set_data(data);
		shape.ours.reset(capsule);
		shape.theirs.reset(new btCapsuleShapeZ(shape.radius, shape.height));
	} else {
		// Points on an ellipsoid: every one is a corner of the hull.
		std::normal_distribution<float> gauss;
		const Vector3 scale(size(p_rng), size(p_rng), size(p_rng));
		Vector<Vector3> points;
		auto bt_hull = new btConvexHullShape();
		for (int i = 0; i < PAIR_HULL_POINTS; i++) {
			const Vector3 v = Vector3(gauss(p_rng), gauss(p_rng), gauss(p_rng)).normalized() * scale;
			points.push_back(v);
			shape.points.push_back(v);
			bt_hull->addPoint(bt(v), false);
		}
		bt_hull->setMargin(0);
		bt_hull->recalcLocalAabb();
		shape.theirs.reset(bt_hull);
		auto hull = new ConvexPolygonShapeSW;
		hull->set_data(points);
		shape.ours.reset(hull);
	}
	return shape;
}

struct NarrowPair {
	NarrowShape a, b;
};

/* PAIRS turned pairs of the two kinds, B placed within p_reach of A: kept
 * only when they overlap (p_overlap) or are apart (otherwise), as our
 * separating-axis test answers. */
const std::vector<NarrowPair> &narrow_pairs(PairKind p_a, PairKind p_b, bool p_overlap) {
	// A table is filled the first time its combination is asked for and never grows again. The
	// returned reference, the elements' addresses passed to libccd and the shape pointers inside
	// them therefore stay valid for the rest of the program.
	static std::vector<NarrowPair> tables[4][4][2];
	std::vector<NarrowPair> &pairs = tables[p_a][p_b][p_overlap];
	if (!pairs.empty())
		return pairs;
	// Each combination gets a seed of its own, whatever order the benchmarks run in: two
	// overlapping boxes use 861, two hulls apart 890.
	std::mt19937 rng(860 + p_a * 8 + p_b * 2 + p_overlap);
	std::uniform_real_distribution<float> turn(-3, 3);
	// Overlapping pairs are sought within 1 unit on each axis and separate ones within 4. With
	// shapes about a unit in size, this keeps down the number of draws thrown away.
	std::uniform_real_distribution<float> place(p_overlap ? -1.0f : -4.0f, p_overlap ? 1.0f : 4.0f);
	while ((int)pairs.size() < PAIRS) {
		Transform ta(Matrix3(Vector3(turn(rng), turn(rng), turn(rng)).normalized(), turn(rng)), Vector3());
		Transform tb(Matrix3(Vector3(turn(rng), turn(rng), turn(rng)).normalized(), turn(rng)), Vector3(place(rng), place(rng), place(rng)));
		// Braces evaluate their elements from left to right, so A always takes its sizes from the
		// generator before B. Function arguments would leave that order open.
		NarrowPair pair{ make_narrow_shape(rng, p_a, ta), make_narrow_shape(rng, p_b, tb) };
		// Without a callback the test only answers whether the shapes overlap. A pair of the wrong
		// kind is dropped and a new one drawn until 256 are kept. Moving a pair into the table
		// leaves its shapes where they are on the heap.
		if (sat_calculate_penetration(pair.a.ours.get(), ta, pair.b.ours.get(), tb, nullptr, nullptr) == p_overlap)
			pairs.push_back(std::move(pair));
	}
	return pairs;
}

// Matches the engine's contact callback; the points are ignored and the user pointer leads to the
// caller's counter.
void count_contact(const Vector3 &, const Vector3 &, void *p_count) {
	++*static_cast<int *>(p_count);
}

// The Bullet counterpart of count_contact: it receives each contact point and keeps only their
// number. One instance gathers the contacts of all the pairs in a pass.
struct CountingResult : public btDiscreteCollisionDetectorInterface::Result {
	int count = 0;
	void setShapeIdentifiersA(int, int) override {}
	void setShapeIdentifiersB(int, int) override {}
	void addContactPoint(const btVector3 &, const btVector3 &, btScalar) override { count++; }
};

// The engine's half of the separating-axis rows. It uses the overlapping tables, so contacts have
// to be generated for each pair instead of stopping at the first separating axis.
void run_sat(benchmark::State &state, PairKind p_a, PairKind p_b) {
	const std::vector<NarrowPair> &pairs = narrow_pairs(p_a, p_b, true);
	for (auto _ : state) {
		int contacts = 0;
		for (const NarrowPair &p : pairs)
			sat_calculate_penetration(p.a.ours.get(), p.a.transform, p.b.ours.get(), p.b.transform, count_contact, &contacts);
		benchmark::DoNotOptimize(contacts);
	}
	state.SetItemsProcessed(state.iterations() * PAIRS);
}

void BM_SAT_BoxBox(benchmark::State &state) {
	run_sat(state, KIND_BOX, KIND_BOX);
}

void BM_SAT_BoxBox_Bullet(benchmark::State &state) {
	const std::vector<NarrowPair> &pairs = narrow_pairs(KIND_BOX, KIND_BOX, true);
	for (auto _ : state) {
		CountingResult result;
		for (const NarrowPair &p : pairs) {
			// The downcasts hold because this table was asked for with KIND_BOX on both sides, for
			// which make_narrow_shape makes a btBoxShape.
			btBoxBoxDetector detector(static_cast<const btBoxShape *>(p.a.theirs.get()), static_cast<const btBoxShape *>(p.b.theirs.get()));
			btDiscreteCollisionDetectorInterface::ClosestPointInput input;
			input.m_transformA = bt(p.a.transform);
			input.m_transformB = bt(p.b.transform);
			detector.getClosestPoints(input, result, nullptr);
		}
		benchmark::DoNotOptimize(result.count);
	}
	state.SetItemsProcessed(state.iterations() * PAIRS);
}

void BM_SAT_SphereBox(benchmark::State &state) {
	run_sat(state, KIND_SPHERE, KIND_BOX);
}

/* What Bullet's sphere-box algorithm does per pair: the box's closest point
 * to the sphere's centre, through its own call. */
void BM_SAT_SphereBox_Bullet(benchmark::State &state) {
	const std::vector<NarrowPair> &pairs = narrow_pairs(KIND_SPHERE, KIND_BOX, true);
	// The wrapper built for each pair in the timed loop needs a collision object and a transform
	// that outlive the call. They are set up here so that making them is not timed.
	std::vector<std::unique_ptr<btCollisionObject>> boxes;
	for (const NarrowPair &p : pairs) {
		boxes.emplace_back(new btCollisionObject);
		boxes.back()->setCollisionShape(p.b.theirs.get());
		boxes.back()->setWorldTransform(bt(p.b.transform));
	}
	// The algorithm is only a way to reach getSphereDistance, which takes the box, the sphere's
	// centre and its radius as arguments. One instance, made from the first pair, therefore serves
	// all pairs. Handing it a manifold keeps its constructor from asking the dispatcher for one,
	// which the empty info does not have.
	btPersistentManifold manifold;
	btCollisionAlgorithmConstructionInfo info;
	btCollisionObjectWrapper first(nullptr, pairs[0].a.theirs.get(), boxes[0].get(), bt(pairs[0].a.transform), -1, -1);
	btCollisionObjectWrapper second(nullptr, pairs[0].b.theirs.get(), boxes[0].get(), bt(pairs[0].b.transform), -1, -1);
	btSphereBoxCollisionAlgorithm algorithm(&manifold, info, &first, &second, false);
	for (auto _ : state) {
		int contacts = 0;
		for (size_t i = 0; i < pairs.size(); i++) {
			const NarrowPair &p = pairs[i];
			btCollisionObjectWrapper box(nullptr, p.b.theirs.get(), boxes[i].get(), boxes[i]->getWorldTransform(), -1, -1);
			btVector3 on_box, normal;
			btScalar depth;
			// The closing 0 is the largest gap that still counts as contact, so only spheres that
			// reach the box return true.
			contacts += algorithm.getSphereDistance(&box, on_box, normal, depth, bt(p.a.transform.origin), p.a.radius, 0);
		}
		benchmark::DoNotOptimize(contacts);
	}
	state.SetItemsProcessed(state.iterations() * PAIRS);
}

// Bullet's side for capsules and hulls, on the same tables as run_sat. The simplex and depth
// solvers are scratch objects shared by all pairs, while the detector is made per pair because it
// is tied to its two shapes. The depth solver comes in when GJK alone cannot give a penetration.
void run_gjk_pair_detector(benchmark::State &state, PairKind p_kind) {
	const std::vector<NarrowPair> &pairs = narrow_pairs(p_kind, p_kind, true);
	btVoronoiSimplexSolver simplex;
	btGjkEpaPenetrationDepthSolver depth_solver;
	for (auto _ : state) {
		CountingResult result;
		for (const NarrowPair &p : pairs) {
			btGjkPairDetector detector(p.a.theirs.get(), p.b.theirs.get(), &simplex, &depth_solver);
			btDiscreteCollisionDetectorInterface::ClosestPointInput input;
			input.m_transformA = bt(p.a.transform);
			input.m_transformB = bt(p.b.transform);
			detector.getClosestPoints(input, result, nullptr);
		}
		benchmark::DoNotOptimize(result.count);
	}
	state.SetItemsProcessed(state.iterations() * PAIRS);
}

void BM_SAT_CapsuleCapsule(benchmark::State &state) {
	run_sat(state, KIND_CAPSULE, KIND_CAPSULE);
}

void BM_SAT_CapsuleCapsule_BulletGjk(benchmark::State &state) {
	run_gjk_pair_detector(state, KIND_CAPSULE);
}

void BM_SAT_Hull32Hull32(benchmark::State &state) {
	run_sat(state, KIND_HULL, KIND_HULL);
}

void BM_SAT_Hull32Hull32_BulletGjk(benchmark::State &state) {
	run_gjk_pair_detector(state, KIND_HULL);
}

// One support function and one centre function serve both sides, as libccd passes each the object
// concerned. CCD_INIT must come first because it would overwrite the callbacks set after it.
ccd_t ccd_solver() {
	ccd_t ccd;
	CCD_INIT(&ccd);
	ccd.support1 = ccd_support;
	ccd.support2 = ccd_support;
	ccd.center1 = ccd_center;
	ccd.center2 = ccd_center;
	return ccd;
}

// Works on the tables of separate pairs, where a distance and two closest points exist. The number
// of pairs reported apart keeps the calls from being optimised away.
void run_gjk_distance(benchmark::State &state, PairKind p_kind) {
	const std::vector<NarrowPair> &pairs = narrow_pairs(p_kind, p_kind, false);
	for (auto _ : state) {
		int apart = 0;
		for (const NarrowPair &p : pairs) {
			Vector3 on_a, on_b;
			apart += gjk_epa_calculate_distance(p.a.ours.get(), p.a.transform, p.b.ours.get(), p.b.transform, on_a, on_b);
		}
		benchmark::DoNotOptimize(apart);
	}
	state.SetItemsProcessed(state.iterations() * PAIRS);
}

void run_gjk_distance_bullet(benchmark::State &state, PairKind p_kind) {
	const std::vector<NarrowPair> &pairs = narrow_pairs(p_kind, p_kind, false);
	for (auto _ : state) {
		int apart = 0;
		for (const NarrowPair &p : pairs) {
			btGjkEpaSolver2::sResults result;
			// The vector between the two origins is the first guess for the search direction.
			apart += btGjkEpaSolver2::Distance(p.a.theirs.get(), bt(p.a.transform), p.b.theirs.get(), bt(p.b.transform), bt(p.b.transform.origin - p.a.transform.origin), result);
		}
		benchmark::DoNotOptimize(apart);
	}
	state.SetItemsProcessed(state.iterations() * PAIRS);
}

// ccdGJKIntersect only answers yes or no and gives no distance or closest points. That is less
// than the two distance rows deliver on the same separate pairs.
void run_gjk_intersect_ccd(benchmark::State &state, PairKind p_kind) {
	const std::vector<NarrowPair> &pairs = narrow_pairs(p_kind, p_kind, false);
	const ccd_t ccd = ccd_solver();
	for (auto _ : state) {
		int overlaps = 0;
		for (const NarrowPair &p : pairs)
			overlaps += ccdGJKIntersect(&p.a, &p.b, &ccd);
		benchmark::DoNotOptimize(overlaps);
	}
	state.SetItemsProcessed(state.iterations() * PAIRS);
}

void BM_GjkDistance_Hull32(benchmark::State &state) {
	run_gjk_distance(state, KIND_HULL);
}

void BM_GjkDistance_Hull32_Bullet(benchmark::State &state) {
	run_gjk_distance_bullet(state, KIND_HULL);
}

void BM_GjkIntersect_Hull32_Ccd(benchmark::State &state) {
	run_gjk_intersect_ccd(state, KIND_HULL);
}

void BM_GjkDistance_Box(benchmark::State &state) {
	run_gjk_distance(state, KIND_BOX);
}

void BM_GjkDistance_Box_Bullet(benchmark::State &state) {
	run_gjk_distance_bullet(state, KIND_BOX);
}

void BM_GjkIntersect_Box_Ccd(benchmark::State &state) {
	run_gjk_intersect_ccd(state, KIND_BOX);
}

void BM_EpaPenetration_Hull32(benchmark::State &state) {
	// The same table as the hull rows of the separating-axis benchmarks, so the two ways of
	// finding the penetration can be compared on identical pairs.
	const std::vector<NarrowPair> &pairs = narrow_pairs(KIND_HULL, KIND_HULL, true);
	for (auto _ : state) {
		int contacts = 0;
		for (const NarrowPair &p : pairs)
			gjk_epa_calculate_penetration(p.a.ours.get(), p.a.transform, p.b.ours.get(), p.b.transform, count_contact, &contacts);
		benchmark::DoNotOptimize(contacts);
	}
	state.SetItemsProcessed(state.iterations() * PAIRS);
}

void BM_EpaPenetration_Hull32_Bullet(benchmark::State &state) {
	const std::vector<NarrowPair> &pairs = narrow_pairs(KIND_HULL, KIND_HULL, true);
	for (auto _ : state) {
		int overlaps = 0;
		for (const NarrowPair &p : pairs) {
			btGjkEpaSolver2::sResults result;
			overlaps += btGjkEpaSolver2::Penetration(p.a.theirs.get(), bt(p.a.transform), p.b.theirs.get(), bt(p.b.transform), bt(p.b.transform.origin - p.a.transform.origin), result);
		}
		benchmark::DoNotOptimize(overlaps);
	}
	state.SetItemsProcessed(state.iterations() * PAIRS);
}

// ccdGJKPenetration and ccdMPRPenetration share this signature. Taking the function as a template
// argument fixes the call at compile time, so no function pointer is read in the loop.
template <int (*PENETRATION)(const void *, const void *, const ccd_t *, ccd_real_t *, ccd_vec3_t *, ccd_vec3_t *)>
void run_penetration_ccd(benchmark::State &state) {
	const std::vector<NarrowPair> &pairs = narrow_pairs(KIND_HULL, KIND_HULL, true);
	const ccd_t ccd = ccd_solver();
	for (auto _ : state) {
		int overlaps = 0;
		for (const NarrowPair &p : pairs) {
			ccd_real_t depth;
			ccd_vec3_t dir, pos;
			// libccd returns 0 when it found a penetration, the reverse of the boolean results
			// counted in the other rows, hence the comparison.
			overlaps += PENETRATION(&p.a, &p.b, &ccd, &depth, &dir, &pos) == 0;
		}
		benchmark::DoNotOptimize(overlaps);
	}
	state.SetItemsProcessed(state.iterations() * PAIRS);
}

void BM_EpaPenetration_Hull32_CcdGjk(benchmark::State &state) {
	run_penetration_ccd<ccdGJKPenetration>(state);
}

void BM_EpaPenetration_Hull32_CcdMpr(benchmark::State &state) {
	run_penetration_ccd<ccdMPRPenetration>(state);
}

} // namespace

// Rows run in the order they are registered. The first row to need a table of pairs fills it
// before its timed loop, and later rows reuse it.
BENCHMARK(BM_SAT_BoxBox);
BENCHMARK(BM_SAT_BoxBox_Bullet);
BENCHMARK(BM_SAT_SphereBox);
BENCHMARK(BM_SAT_SphereBox_Bullet);
BENCHMARK(BM_SAT_CapsuleCapsule);
BENCHMARK(BM_SAT_CapsuleCapsule_BulletGjk);
BENCHMARK(BM_SAT_Hull32Hull32);
BENCHMARK(BM_SAT_Hull32Hull32_BulletGjk);
BENCHMARK(BM_GjkDistance_Hull32);
BENCHMARK(BM_GjkDistance_Hull32_Bullet);
BENCHMARK(BM_GjkIntersect_Hull32_Ccd);
BENCHMARK(BM_GjkDistance_Box);
BENCHMARK(BM_GjkDistance_Box_Bullet);
BENCHMARK(BM_GjkIntersect_Box_Ccd);
BENCHMARK(BM_EpaPenetration_Hull32);
BENCHMARK(BM_EpaPenetration_Hull32_Bullet);
BENCHMARK(BM_EpaPenetration_Hull32_CcdGjk);
BENCHMARK(BM_EpaPenetration_Hull32_CcdMpr);
BENCHMARK(BM_Support_Hull64);
BENCHMARK(BM_Support_Hull64_Bullet);
BENCHMARK(BM_Support_Box);
BENCHMARK(BM_Support_Box_Bullet);
BENCHMARK(BM_BuildFaceTree100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildFaceTree100k_Bullet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rays10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rays10k_Bullet)->Unit(benchmark::kMillisecond);

/* Broad phase: the octree beside Bullet's btDbvtBroadphase and btAxisSweep3.
 * Unit boxes jitter about fixed homes in a cube sized for a few neighbours
 * each; one step moves every moving box to its next place from a table of
 * 32 steps and delivers the pair and unpair callbacks (Bullet: setAabb for
 * each, then calculateOverlappingPairs). Mostly static: 10% of the boxes
 * move, the rest are static elements (Bullet's static filter group). The
 * pair counts are checked equal (Bullet's cached pairs whose boxes overlap)
 * after the timed steps. */

#include <map>

#include "servers/physics/broad_phase_octree.h"
#include "servers/physics/collision_object_sw.h"

/* Lets the benchmark count the octree's pair records. */
struct _OctreeInspector {
	// A template so that it accepts an octree of any element type. It reads pair_map directly and
	// so depends on that member keeping its name and its size().
	template <class O>
	static int pair_records(const O &p_octree) { return p_octree.pair_map.size(); }
};

namespace {

// The least that makes a usable collision object: it has no shapes and joins no space. The
// benchmark hands its bounds straight to the broad phase.
struct BroadPhaseBox : public CollisionObjectSW {
	BroadPhaseBox()
	    : CollisionObjectSW(TYPE_BODY) {}
	void _shapes_changed() override {}
	void set_space(SpaceSW *) override {}
};

const int BROADPHASE_STEPS = 32;

struct BroadPhaseScene {
	int count;
	int moving; // the first `moving` boxes move, the rest stay
	std::vector<AABB> steps; // BROADPHASE_STEPS rows of `count` boxes

	BroadPhaseScene(int p_count, int p_moving_percent)
	    : count(p_count), moving(p_count * p_moving_percent / 100) {
		std::mt19937 rng(p_count + p_moving_percent);
		// The cube grows with the count, about 15.6 units of volume for each box, so the crowding
		// is alike at every size. 1,000 boxes get a side of 25 and 10,000 one of about 54.
		float side = std::cbrt(float(p_count)) * 2.5f;
		std::uniform_real_distribution<float> place(0, side), jitter(-0.4f, 0.4f);
		std::vector<Vector3> homes;
		for (int i = 0; i < count; i++)
			homes.push_back(Vector3(place(rng), place(rng), place(rng)));
		for (int s = 0; s < BROADPHASE_STEPS; s++) {
			for (int i = 0; i < count; i++) {
				// Each step jitters about the fixed home and not about the last place, so boxes
				// never wander off and the density holds over any number of steps. Boxes that stay
				// put are repeated in each row, which keeps the indexing uniform.
				Vector3 at = homes[i];
				if (i < moving)
					at += Vector3(jitter(rng), jitter(rng), jitter(rng));
				steps.push_back(AABB(at, Vector3(1, 1, 1)));
			}
		}
	}
	// Steps beyond the table wrap round, so a run may be of any length. With 1,000 boxes, step 33
	// and index 5 read entry (33 % 32) * 1000 + 5 = 1005.
	const AABB &box(int p_step, int p_index) const { return steps[(p_step % BROADPHASE_STEPS) * count + p_index]; }
};

// Both engines get the very same scene for the same arguments. The scenes are owned through
// pointers and kept to the end of the program, so a returned reference stays valid when others are
// added.
const BroadPhaseScene &broadphase_scene(int p_count, int p_moving_percent) {
	static std::map<std::pair<int, int>, std::unique_ptr<BroadPhaseScene>> scenes;
	std::unique_ptr<BroadPhaseScene> &s = scenes[std::make_pair(p_count, p_moving_percent)];
	if (!s)
		s.reset(new BroadPhaseScene(p_count, p_moving_percent));
	return *s;
}

// Pairs reported minus pairs withdrawn, which is the number overlapping now. The object must
// outlive the broad phase calls that carry its address. No data is attached to a pair, so pair
// returns null.
struct PairCount {
	int open = 0;
	static void *pair(CollisionObjectSW *, int, CollisionObjectSW *, int, void *p_self) {
		static_cast<PairCount *>(p_self)->open++;
		return nullptr;
	}
	static void unpair(CollisionObjectSW *, int, CollisionObjectSW *, int, void *, void *p_self) {
		static_cast<PairCount *>(p_self)->open--;
	}
};

/* The pairs of Bullet's cache whose boxes, as last set, overlap. */
int bullet_overlapping_pairs(btBroadphaseInterface *p_bp, btDispatcher *p_dispatcher, const BroadPhaseScene &p_scene, int p_step) {
	// p_step must be the step whose boxes were last given to the broad phase, since the exact test
	// below reads them from the scene. Updating first makes the cache reflect those boxes.
	p_bp->calculateOverlappingPairs(p_dispatcher);
	btBroadphasePairArray &array = p_bp->getOverlappingPairCache()->getOverlappingPairArray();
	int count = 0;
	for (int i = 0; i < array.size(); i++) {
		// The client pointer holds no address but the box's index, put there by bullet_broadphase.
		int a = int(reinterpret_cast<intptr_t>(array[i].m_pProxy0->m_clientObject));
		int b = int(reinterpret_cast<intptr_t>(array[i].m_pProxy1->m_clientObject));
		// Bullet may keep a pair whose real boxes have parted, for instance because its tree
		// stores enlarged ones. Testing the exact boxes drops these, and the inclusive test counts
		// boxes that just touch.
		if (p_scene.box(p_step, a).intersects_inclusive(p_scene.box(p_step, b)))
			count++;
	}
	return count;
}

void BM_BroadPhase_Octree(benchmark::State &state) {
	const BroadPhaseScene &scene = broadphase_scene(state.range(0), state.range(1));
	BroadPhaseOctree bp;
	PairCount pairs;
	// The callbacks are in place before any box is, so the pairs of the starting layout are
	// counted too. Otherwise later unpairs would pull the count below the true number.
	bp.set_pair_callback(PairCount::pair, &pairs);
	bp.set_unpair_callback(PairCount::unpair, &pairs);
	std::vector<BroadPhaseBox> objects(scene.count);
	std::vector<BroadPhaseSW::ID> ids;
	for (int i = 0; i < scene.count; i++) {
		ids.push_back(bp.create(&objects[i]));
		bp.set_static(ids[i], i >= scene.moving);
		bp.move(ids[i], scene.box(0, i));
	}
	int step = 0;
	for (auto _ : state) {
		step++;
		for (int i = 0; i < scene.moving; i++)
			bp.move(ids[i], scene.box(step, i));
		bp.update();
		benchmark::DoNotOptimize(pairs.open);
	}
	// Read before the elements are removed, so that unpairs reported on removal cannot change it.
	state.counters["pairs"] = pairs.open;
	for (BroadPhaseSW::ID id : ids)
		bp.remove(id);

	// The records the octree keeps for elements that share octants, of
	// which the overlapping pairs are a share.
	Octree<CollisionObjectSW, true> mirror;
	for (int i = 0; i < scene.count; i++) {
		bool is_static = i >= scene.moving;
		// This second tree is filled once with the boxes of the last step, outside the timing and
		// without callbacks. Static boxes go in as not pairable and with a mask of 0, the moving
		// ones as pairable with the dynamic mask.
		mirror.create(&objects[i], scene.box(step, i), 0, !is_static, 2, is_static ? 0 : BroadPhaseOctree::DYNAMIC_PAIR_MASK);
	}
	state.counters["records"] = _OctreeInspector::pair_records(mirror);
}

template <class BP>
void bullet_broadphase(benchmark::State &state, BP *p_bp) {
	const BroadPhaseScene &scene = broadphase_scene(state.range(0), state.range(1));
	// Takes ownership of the pointer, so callers pass a fresh object and never free it.
	std::unique_ptr<btBroadphaseInterface> bp(p_bp);
	btDefaultCollisionConfiguration config;
	btCollisionDispatcher dispatcher(&config);
	std::vector<btBroadphaseProxy *> proxies;
	for (int i = 0; i < scene.count; i++) {
		const AABB &b = scene.box(0, i);
		bool is_static = i >= scene.moving;
		int group = is_static ? btBroadphaseProxy::StaticFilter : btBroadphaseProxy::DefaultFilter;
		// Static boxes accept everything but other static ones, and moving boxes accept
		// everything. Two static boxes thus never form a pair, as in the octree, while a moving
		// box pairs with both sorts.
		int mask = is_static ? btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter : btBroadphaseProxy::AllFilter;
		proxies.push_back(bp->createProxy(bt(b.pos), bt(b.pos + b.size), BOX_SHAPE_PROXYTYPE, reinterpret_cast<void *>(intptr_t(i)), group, mask, &dispatcher));
	}
	// The pairs of the starting layout are found before the clock starts, so the timed steps pay
	// only for what changes.
	bp->calculateOverlappingPairs(&dispatcher);
	int step = 0;
	for (auto _ : state) {
		step++;
		for (int i = 0; i < scene.moving; i++) {
			const AABB &b = scene.box(step, i);
			bp->setAabb(proxies[i], bt(b.pos), bt(b.pos + b.size), &dispatcher);
		}
		bp->calculateOverlappingPairs(&dispatcher);
		benchmark::DoNotOptimize(bp->getOverlappingPairCache()->getNumOverlappingPairs());
	}
	int overlapping = bullet_overlapping_pairs(bp.get(), &dispatcher, scene, step);
	state.counters["pairs"] = overlapping;

	// The octree fed the same boxes up to the same step must hold as many.
	BroadPhaseOctree check;
	PairCount pairs;
	check.set_pair_callback(PairCount::pair, &pairs);
	check.set_unpair_callback(PairCount::unpair, &pairs);
	std::vector<BroadPhaseBox> objects(scene.count);
	for (int i = 0; i < scene.count; i++) {
		BroadPhaseSW::ID id = check.create(&objects[i]);
		check.set_static(id, i >= scene.moving);
		check.move(id, scene.box(step, i));
	}
	// The check octree went straight to the last step's boxes. If its pairs differ in number from
	// Bullet's exact overlaps, the two sides did not do the same work and the row is marked as
	// failed.
	if (pairs.open != overlapping)
		state.SkipWithError("pair counts differ");
	// The ids were not stored; this relies on the new octree handing them out in order from 1.
	for (int i = 0; i < scene.count; i++)
		check.remove(BroadPhaseSW::ID(i + 1));
	// Destroying a proxy needs the dispatcher, which is declared after the broad phase and so goes
	// away before it. The proxies therefore have to be given back here.
	for (btBroadphaseProxy *p : proxies)
		bp->destroyProxy(p, &dispatcher);
}

void BM_BroadPhase_Dbvt_Bullet(benchmark::State &state) {
	bullet_broadphase(state, new btDbvtBroadphase);
}

void BM_BroadPhase_AxisSweep_Bullet(benchmark::State &state) {
	const BroadPhaseScene &scene = broadphase_scene(state.range(0), state.range(1));
	// The sweep needs its bounds up front. Homes lie in 0 to the cube's side, the jitter adds 0.4
	// either way and a box is 1 wide, so -2 to side + 2 holds every box at every step. The handle
	// limit leaves a little room above the box count.
	float side = std::cbrt(float(scene.count)) * 2.5f + 2;
	bullet_broadphase(state, new bt32BitAxisSweep3(btVector3(-2, -2, -2), btVector3(side, side, side), scene.count + 2));
}

} // namespace

// Arguments: box count, percent of the boxes that move.
BENCHMARK(BM_BroadPhase_Octree)->Args({ 1000, 100 })->Args({ 10000, 100 })->Args({ 10000, 10 })->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BroadPhase_Dbvt_Bullet)->Args({ 1000, 100 })->Args({ 10000, 100 })->Args({ 10000, 10 })->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BroadPhase_AxisSweep_Bullet)->Args({ 1000, 100 })->Args({ 10000, 100 })->Args({ 10000, 10 })->Unit(benchmark::kMicrosecond);

// Whole steps of 3D spaces beside Bullet's discrete dynamics world with its
// sequential-impulse solver (8 iterations, one fixed 1/60 s step per call,
// no sleeping on either side, Debian's single-precision build): boxes and
// spheres dropped in a pile on a static plane, and towers of unit boxes.
// Each run builds its scene, takes 120 warm-up steps, then times every step;
// the counters give the 95th percentile of the step times and, for towers,
// how far the top box drifted from its start (quality beside speed).
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>

#include "bench/support/physics_bench.h"
#include "servers/physics/area_sw.h"
#include "servers/physics/body_sw.h"
#include "servers/physics/space_sw.h"
#include "servers/physics/step_sw.h"

namespace {

const float STEP_TIME = 1.0f / 60;
const int WARM_UP_STEPS = 120;

/* Where the scene's bodies start: a pile of alternating boxes and spheres,
 * or a tower of boxes. */
struct StepScene {
	// The two lists run in parallel: spheres[i] tells whether the body at positions[i] is a sphere
	// or a box. The worlds add bodies in this order, so index i means the same body everywhere.
	std::vector<Vector3> positions;
	std::vector<bool> spheres;
	// Static boxes (centre, half extents) beside the floor, and whether the
	// bodies may sleep (the piles below).
	std::vector<std::pair<Vector3, Vector3>> walls;
	bool sleeping = false;
};

StepScene drop_scene(int p_count) {
	StepScene s;
	// Picks a square that makes the pile about four layers high whatever the count. For 1,000
	// bodies the root of 250 rounds up to 16, so a layer holds 256 and the fourth is left with
	// 232.
	int side = int(std::ceil(std::sqrt(p_count / 4.0)));
	for (int i = 0; i < p_count; i++) {
		int layer = i / (side * side);
		int in_layer = i % (side * side);
		// Layers shifted by a quarter so the pile does not land in columns.
		float shift = (layer % 2) * 0.3f;
		// Bodies are 1 wide and 1.25 apart, and the lowest start 0.1 above the plane. With a side
		// of 16, body 257 is number 1 of layer 1 and starts at (1.55, 1.85, 0.3).
		s.positions.push_back(Vector3((in_layer % side) * 1.25f + shift, 0.6f + layer * 1.25f, (in_layer / side) * 1.25f + shift));
		s.spheres.push_back(i % 2 == 1);
	}
	return s;
}

// The boxes start exactly touching, each centre one unit above the last, so nothing falls and any
// movement comes from the solver. The top box is added last, which top() in each world relies on.
StepScene tower_scene(int p_count) {
	StepScene s;
	for (int i = 0; i < p_count; i++) {
		s.positions.push_back(Vector3(0, 0.5f + i, 0));
		s.spheres.push_back(false);
	}
	return s;
}

/* Times p_step once per benchmark iteration; p95 of the step times in ms. */
template <class F>
void time_steps(benchmark::State &state, F p_step) {
	// The warm-up is not timed and lets the first impacts pass. It runs on the same world as the
	// timed steps, which go on from where it stops.
	for (int i = 0; i < WARM_UP_STEPS; i++)
		p_step();
	time_steps_p95(state, p_step);
}

// One of the worlds that drop_bench, tower_bench and pile_bench take as a template argument. The
// first two need a constructor from a StepScene, step() and top(); pile_bench needs body_count(),
// transform() and asleep() instead of top(). All dynamic bodies share a single box and a single
// sphere shape.
struct EngineWorld {
	SpaceSW space;
	AreaSW default_area;
	StepSW stepper;
	PlaneShapeSW plane;
	BoxShapeSW box;
	SphereShapeSW sphere;
	BodySW floor;
	std::vector<std::unique_ptr<BoxShapeSW>> wall_shapes;
	std::vector<std::unique_ptr<BodySW>> walls;
	std::vector<std::unique_ptr<BodySW>> bodies;

	explicit EngineWorld(const StepScene &p_scene) {
		// The space and its default area have to know each other. Bodies outside any other area
		// take their gravity and damping from this one.
		space.set_default_area(&default_area);
		default_area.set_space(&space);
		plane.set_data(Plane(Vector3(0, 1, 0), 0));
		box.set_data(Vector3(0.5f, 0.5f, 0.5f));
		sphere.set_data(0.5f);
		floor.add_shape(&plane);
		floor.set_mode(PhysicsServer::BODY_MODE_STATIC);
		floor.set_space(&space);
		for (const auto &w : p_scene.walls) {
			wall_shapes.emplace_back(new BoxShapeSW);
			wall_shapes.back()->set_data(w.second);
			walls.emplace_back(new BodySW);
			BodySW *b = walls.back().get();
			b->add_shape(wall_shapes.back().get());
			b->set_mode(PhysicsServer::BODY_MODE_STATIC);
			// The place is set while the body is still outside the space, so it enters where it
			// belongs and not at the origin, on top of all the others.
			b->set_state(PhysicsServer::BODY_STATE_TRANSFORM, Transform(Matrix3(), w.first));
			b->set_space(&space);
		}
		for (size_t i = 0; i < p_scene.positions.size(); i++) {
			BodySW *b = new BodySW;
			bodies.emplace_back(b);
			// The cast gives both arms of the conditional a common type; pointers to two sibling
			// classes would not compile.
			b->add_shape(p_scene.spheres[i] ? static_cast<ShapeSW *>(&sphere) : &box);
			b->set_state(PhysicsServer::BODY_STATE_TRANSFORM, Transform(Matrix3(), p_scene.positions[i]));
			b->set_state(PhysicsServer::BODY_STATE_CAN_SLEEP, p_scene.sleeping);
			b->set_space(&space);
		}
	}
	~EngineWorld() {
		// Every body leaves the space and then gives up its only shape, number 0, while the shapes
		// and the space still exist. The default area is taken out last, after the bodies it acts
		// on.
		for (auto &b : bodies) {
			b->set_space(nullptr);
			b->remove_shape(0);
		}
		for (auto &b : walls) {
			b->set_space(nullptr);
			b->remove_shape(0);
		}
		floor.set_space(nullptr);
		floor.remove_shape(0);
		default_area.set_space(nullptr);
	}
	// Eight solver iterations, the number also set for Bullet in BulletStepWorld.
	void step() { stepper.step(&space, STEP_TIME, 8); }
	Vector3 top() const { return bodies.back()->get_transform().origin; }
	int body_count() const { return int(bodies.size()); }
	Transform transform(int p_index) const { return bodies[p_index]->get_transform(); }
	bool asleep(int p_index) const { return !bodies[p_index]->is_active(); }
};

// The same scene in Bullet, with friction, damping, gravity and iterations set to match the
// engine's. Bullet keeps plain pointers to shapes, motion states and bodies, so this struct owns
// them all, and its destructor takes the bodies out of the world before they are freed.
struct BulletStepWorld {
	btDefaultCollisionConfiguration config;
	btCollisionDispatcher dispatcher{ &config };
	btDbvtBroadphase broadphase;
	btSequentialImpulseConstraintSolver solver;
	btDiscreteDynamicsWorld world{ &dispatcher, &broadphase, &solver, &config };
	btStaticPlaneShape plane{ btVector3(0, 1, 0), 0 };
	btBoxShape box{ btVector3(0.5f, 0.5f, 0.5f) };
	btSphereShape sphere{ 0.5f };
	std::vector<std::unique_ptr<btBoxShape>> wall_shapes;
	std::vector<std::unique_ptr<btDefaultMotionState>> states;
	std::vector<std::unique_ptr<btRigidBody>> bodies;
	size_t first_body = 1; // after the plane and the walls
	// gDeactivationTime is a global of Bullet's. Its value is saved here, before the constructor
	// body can change it, and put back by the destructor so that other benchmarks are not
	// affected.
	btScalar kept_deactivation_time = gDeactivationTime;

	btRigidBody *add(btCollisionShape *p_shape, const btVector3 &p_at, float p_mass) {
		btVector3 inertia(0, 0, 0);
		// Mass 0 makes a body static in Bullet, and its inertia must then stay zero.
		if (p_mass > 0)
			p_shape->calculateLocalInertia(p_mass, inertia);
		states.emplace_back(new btDefaultMotionState(btTransform(btQuaternion::getIdentity(), p_at)));
		btRigidBody::btRigidBodyConstructionInfo info(p_mass, states.back().get(), p_shape, inertia);
		// Bullet multiplies the frictions of the two bodies in contact, so 1 on each gives a
		// combined 1.
		info.m_friction = 1;
		info.m_linearDamping = 0.1f; // the engine's default area
		info.m_angularDamping = 1;
		bodies.emplace_back(new btRigidBody(info));
		// Bodies that may sleep do so below 0.1 units a second and 8 degrees a second, about 0.14
		// radians. The others are barred from it, so a settled scene goes on costing its full
		// work.
		if (sleeping)
			bodies.back()->setSleepingThresholds(0.1f, 8.0f / 180 * Math_PI); // the engine's thresholds
		else
			bodies.back()->setActivationState(DISABLE_DEACTIVATION);
		world.addRigidBody(bodies.back().get());
		return bodies.back().get();
	}
	bool sleeping = false;
	explicit BulletStepWorld(const StepScene &p_scene) {
		// Has to be set before the first add(), which reads it for every body.
		sleeping = p_scene.sleeping;
		if (sleeping)
			gDeactivationTime = 0.5f; // the engine's time before sleep
		world.setGravity(btVector3(0, -9.80665f, 0));
		world.getSolverInfo().m_numIterations = 8;
		box.setMargin(0); // the engine's boxes have none
		add(&plane, btVector3(0, 0, 0), 0);
		for (const auto &w : p_scene.walls) {
			wall_shapes.emplace_back(new btBoxShape(btVector3(w.second.x, w.second.y, w.second.z)));
			wall_shapes.back()->setMargin(0);
			add(wall_shapes.back().get(), btVector3(w.first.x, w.first.y, w.first.z), 0);
		}
		// The plane and the walls come first in the list: 1 without walls, 5 for the piles.
		// body_count(), transform() and asleep() skip them, so index 0 is the first body of the
		// scene in both worlds.
		first_body = bodies.size();
		for (size_t i = 0; i < p_scene.positions.size(); i++) {
			const Vector3 &p = p_scene.positions[i];
			add(p_scene.spheres[i] ? static_cast<btCollisionShape *>(&sphere) : &box, btVector3(p.x, p.y, p.z), 1);
		}
	}
	~BulletStepWorld() {
		for (auto &b : bodies)
			world.removeRigidBody(b.get());
		gDeactivationTime = kept_deactivation_time;
	}
	int body_count() const { return int(bodies.size() - first_body); }
	Transform transform(int p_index) const {
		const btTransform &t = bodies[first_body + p_index]->getWorldTransform();
		const btMatrix3x3 &m = t.getBasis();
		Matrix3 basis(m[0].x(), m[0].y(), m[0].z(), m[1].x(), m[1].y(), m[1].z(), m[2].x(), m[2].y(), m[2].z());
		return Transform(basis, Vector3(t.getOrigin().x(), t.getOrigin().y(), t.getOrigin().z()));
	}
	bool asleep(int p_index) const { return bodies[first_body + p_index]->getActivationState() == ISLAND_SLEEPING; }
	// With 0 sub-steps Bullet makes one step of exactly the time given. Otherwise it would gather
	// time and cut it into fixed steps, and a call might do none or several.
	void step() { world.stepSimulation(STEP_TIME, 0); }
	Vector3 top() const {
		const btVector3 &o = bodies.back()->getWorldTransform().getOrigin();
		return Vector3(o.x(), o.y(), o.z());
	}
};

template <class W>
void drop_bench(benchmark::State &state) {
	W w(drop_scene(int(state.range(0))));
	time_steps(state, [&]() { w.step(); });
}

template <class W>
void tower_bench(benchmark::State &state) {
	int count = int(state.range(0));
	W w(tower_scene(count));
	// Taken before the warm-up, so the drift covers the 120 warm-up steps as well as the timed
	// ones.
	Vector3 start = w.top();
	time_steps(state, [&]() { w.step(); });
	Vector3 top = w.top();
	// Only the horizontal distance counts here, and sink is positive when the tower got lower. A
	// top going from (0, 9.5, 0) to (0.03, 9.45, 0.04) has drifted 0.05 and sunk 0.05.
	state.counters["drift_sideways"] = Vector3(top.x - start.x, 0, top.z - start.z).length();
	state.counters["sink"] = start.y - top.y;
}

/* Piles in a bin (sleeping on, on both sides): layers of 10 by 10 unit
 * boxes, spheres or both (alternating), a little apart and shifted layer by
 * layer, dropped from just above the floor into a bin 13 wide. 600 steps
 * from the start, timed one by one: fall_ms is the mean step of steps
 * 1-150 (the pile falling and settling), rest_ms that of steps 451-600; at
 * the end, asleep counts the sleeping bodies, max_pen gives how deep the
 * lowest point of any body is below the floor and height how high the
 * highest point of any body is above it; rest_step is the step from which
 * on every body slept (0: not by the end). */
enum PileKind {
	PILE_BOXES,
	PILE_SPHERES,
	PILE_MIXED
};

const int PILE_STEPS = 600;
const int PILE_FALL_STEPS = 150;
const float PILE_BIN_HALF = 6.5f;

StepScene pile_scene(PileKind p_kind, int p_count) {
	StepScene s;
	for (int i = 0; i < p_count; i++) {
		// A layer is 10 by 10, centred on the origin by the 4.5, and the shift puts layers in turn
		// 0.15 to either side. Body 123 is layer 1, x 3, z 2 and starts at (-1.65, 1.8, -2.85).
		// The outermost faces reach 6.05, inside the walls at 6.5.
		int layer = i / 100, x = i % 10, z = (i / 10) % 10;
		float shift = (layer % 2) * 0.3f;
		s.positions.push_back(Vector3((x - 4.5f) * 1.2f + shift - 0.15f, 0.6f + layer * 1.2f, (z - 4.5f) * 1.2f + shift - 0.15f));
		// In the mixed pile the parity of x + z + layer makes a chequerboard in all three
		// directions, so each body starts with the other sort beside, above and below it.
		s.spheres.push_back(p_kind == PILE_SPHERES || (p_kind == PILE_MIXED && (x + z + layer) % 2 == 1));
	}
	// h is both the centre height and the half height, so the walls stand on the floor and reach
	// 2h: 27.6 for 1,000 bodies, whose pile starts 11.9 high. Each wall is 1 thick with its inner
	// face at 6.5, and they overlap at the corners, leaving no gap.
	float h = 0.6f + (p_count / 100 + 1) * 1.2f;
	s.walls.push_back({ Vector3(-PILE_BIN_HALF - 0.5f, h, 0), Vector3(0.5f, h, PILE_BIN_HALF + 1) });
	s.walls.push_back({ Vector3(PILE_BIN_HALF + 0.5f, h, 0), Vector3(0.5f, h, PILE_BIN_HALF + 1) });
	s.walls.push_back({ Vector3(0, h, -PILE_BIN_HALF - 0.5f), Vector3(PILE_BIN_HALF + 1, h, 0.5f) });
	s.walls.push_back({ Vector3(0, h, PILE_BIN_HALF + 0.5f), Vector3(PILE_BIN_HALF + 1, h, 0.5f) });
	s.sleeping = true;
	return s;
}

// An empty list gives 0, where a plain division would give 0 / 0.
double mean_of(const std::vector<double> &p_values) {
	double sum = 0;
	for (double v : p_values)
		sum += v;
	return p_values.empty() ? 0 : sum / p_values.size();
}

template <class W>
void pile_bench(benchmark::State &state, PileKind p_kind) {
	StepScene scene = pile_scene(p_kind, int(state.range(0)));
	// One iteration is a whole run of 600 steps in a new world. The counters are overwritten by
	// each run, so they show the last one; the registrations ask for just one.
	for (auto _ : state) {
		state.PauseTiming();
		// Made with new and deleted by hand so that both building and freeing the world fall where
		// timing is paused.
		W *w = new W(scene);
		state.ResumeTiming();
		std::vector<double> fall, rest;
		int rest_step = 0; // from this step on every body slept
		for (int i = 0; i < PILE_STEPS; i++) {
			// Each step is timed with its own clock, read again before the benchmark's timer is
			// paused. The cost of pausing and of the sleep check thus stays out of the
			// milliseconds kept.
			auto begin = std::chrono::steady_clock::now();
			w->step();
			double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
			state.PauseTiming();
			// The scan stops at the first body awake. If all sleep at step 400, one wakes at 420
			// and all sleep again from 451, rest_step goes 400, 0, 451: only the last unbroken
			// rest counts.
			bool all = true;
			for (int k = 0; all && k < w->body_count(); k++)
				all = w->asleep(k);
			if (!all)
				rest_step = 0;
			else if (!rest_step)
				rest_step = i + 1;
			state.ResumeTiming();
			// i counts from 0, so the first 150 values are steps 1 to 150 and those from i = 450
			// on are steps 451 to 600. The steps between belong to neither mean.
			if (i < PILE_FALL_STEPS)
				fall.push_back(ms);
			else if (i >= PILE_STEPS - PILE_FALL_STEPS)
				rest.push_back(ms);
		}
		state.PauseTiming();
		int asleep = 0;
		double deepest = 0;
		double height = 0;
		for (int i = 0; i < w->body_count(); i++) {
			asleep += w->asleep(i);
			Transform t = w->transform(i);
			// The second row of the basis tells how much each of the box's axes points up or down.
			// Half the sum of its absolute values is the reach below the centre: 0.5 for an
			// upright box, about 0.707 for one tipped 45 degrees onto an edge. A sphere always
			// reaches 0.5.
			const Vector3 &row = t.basis.elements[1];
			double low = scene.spheres[i] ? t.origin.y - 0.5 : t.origin.y - 0.5 * (std::fabs(row.x) + std::fabs(row.y) + std::fabs(row.z));
			// Starts from 0, so a pile wholly above the floor reports 0 and never a negative
			// depth.
			deepest = std::max(deepest, -low);
			// Boxes and spheres reach as far up as down, so the top mirrors the bottom about the
			// centre. A centre at 0.49 with its low point at -0.01 has its top at 0.99.
			height = std::max(height, 2 * t.origin.y - low);
		}
		state.counters["fall_ms"] = mean_of(fall);
		state.counters["rest_ms"] = mean_of(rest);
		state.counters["asleep"] = asleep;
		state.counters["max_pen"] = deepest;
		state.counters["height"] = height;
		state.counters["rest_step"] = rest_step;
		// Freed while paused; timing is then resumed because the benchmark loop expects a running
		// timer when it comes round or ends.
		delete w;
		state.ResumeTiming();
	}
}

void BM_Pile_Boxes(benchmark::State &state) {
	pile_bench<EngineWorld>(state, PILE_BOXES);
}
void BM_Pile_Boxes_Bullet(benchmark::State &state) {
	pile_bench<BulletStepWorld>(state, PILE_BOXES);
}
void BM_Pile_Spheres(benchmark::State &state) {
	pile_bench<EngineWorld>(state, PILE_SPHERES);
}
void BM_Pile_Spheres_Bullet(benchmark::State &state) {
	pile_bench<BulletStepWorld>(state, PILE_SPHERES);
}
void BM_Pile_Mixed(benchmark::State &state) {
	pile_bench<EngineWorld>(state, PILE_MIXED);
}
void BM_Pile_Mixed_Bullet(benchmark::State &state) {
	pile_bench<BulletStepWorld>(state, PILE_MIXED);
}

void BM_Step_Drop(benchmark::State &state) {
	drop_bench<EngineWorld>(state);
}
void BM_Step_Drop_Bullet(benchmark::State &state) {
	drop_bench<BulletStepWorld>(state);
}
void BM_Step_Tower(benchmark::State &state) {
	tower_bench<EngineWorld>(state);
}
void BM_Step_Tower_Bullet(benchmark::State &state) {
	tower_bench<BulletStepWorld>(state);
}

} // namespace

// Arguments: body count. One run of 600 steps each.
BENCHMARK(BM_Pile_Boxes)->Arg(200)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pile_Boxes_Bullet)->Arg(200)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pile_Spheres)->Arg(200)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pile_Spheres_Bullet)->Arg(200)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pile_Mixed)->Arg(200)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pile_Mixed_Bullet)->Arg(200)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Arguments: body count. 240 timed steps after the warm-up.
BENCHMARK(BM_Step_Drop)->Arg(1000)->Arg(4000)->Iterations(240)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Step_Drop_Bullet)->Arg(1000)->Arg(4000)->Iterations(240)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Step_Tower)->Arg(10)->Arg(20)->Iterations(240)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Step_Tower_Bullet)->Arg(10)->Arg(20)->Iterations(240)->Unit(benchmark::kMillisecond);

// The 3D physics server's queries and step scenes, everything through its
// operations by handle: 10,000 rays through 10,000 static boxes and spheres
// by PhysicsDirectSpaceStateSW::intersect_ray beside
// btCollisionWorld::rayTest with a closest-hit callback; 1,000 overlap
// queries of a sphere of radius 4 among 10,000 static boxes by
// intersect_shape beside btCollisionWorld::contactTest; and the step scenes
// above (the drop and the towers) built and stepped through the server, to
// set beside BM_Step_Drop and BM_Step_Tower. A server frame is sync,
// flush_queries and step, as the main loop calls them. Bullet's boxes have
// margin 0, as the engine's have none.

#include "bench/support/query_scene_3d.h"

namespace {

typedef PhysicsServer PS3;

typedef ServerSpace<PhysicsServerSW> ServerWorld3D;

int server_rays(PhysicsDirectSpaceState *p_query, const std::vector<std::pair<Vector3, Vector3>> &p_rays) {
	int hits = 0;
	PhysicsDirectSpaceState::RayResult result;
	for (const auto &ray : p_rays)
		hits += p_query->intersect_ray(ray.first, ray.second, result, Set<RID>(), 0xFFFFFFFF, PhysicsDirectSpaceState::TYPE_MASK_COLLISION, false);
	return hits;
}

void BM_SpaceRays_Server(benchmark::State &state) {
	std::vector<QueryObject> objects = query_objects(true);
	std::vector<std::pair<Vector3, Vector3>> rays = space_rays();
	ServerQueryScene scene(objects);
	PhysicsDirectSpaceState *query = scene.query();
	// Counted once before the timing, to be checked against Bullet and reported. The Bullet scene
	// lives only in the block below, so it is gone before the timed loop starts.
	int hits = server_rays(query, rays);
	{
		// Bullet's convex casts stop 1e-3 short and lose a few rays that
		// start at a surface; the counts agree within 1 %.
		BulletQueryScene peer(objects);
		int peer_hits = bullet_rays(peer.world, rays);
		// The limit is one hundredth of the number of rays, not of the hits. A larger gap means
		// the two sides are not answering the same question, so the whole program stops rather
		// than print times that cannot be compared.
		if (std::abs(hits - peer_hits) > SPACE_RAYS / 100) {
			fprintf(stderr, "space ray hits differ: engine %d, Bullet %d\n", hits, peer_hits);
			abort();
		}
	}
	for (auto _ : state)
		benchmark::DoNotOptimize(server_rays(query, rays));
	state.counters["hits"] = hits;
	state.SetItemsProcessed(state.iterations() * SPACE_RAYS);
}
BENCHMARK(BM_SpaceRays_Server)->Unit(benchmark::kMillisecond);

void BM_SpaceRays_Bullet(benchmark::State &state) {
	std::vector<QueryObject> objects = query_objects(true);
	std::vector<std::pair<Vector3, Vector3>> rays = space_rays();
	BulletQueryScene peer(objects);
	int hits = 0;
	for (auto _ : state)
		benchmark::DoNotOptimize(hits = bullet_rays(peer.world, rays));
	state.counters["hits"] = hits;
	state.SetItemsProcessed(state.iterations() * SPACE_RAYS);
}
BENCHMARK(BM_SpaceRays_Bullet)->Unit(benchmark::kMillisecond);

const int SPHERE_QUERIES = 1000;
const float SPHERE_QUERY_RADIUS = 4;

// The fixed seed gives the server and Bullet rows the same 1,000 centres, spread evenly over the
// region.
std::vector<Vector3> sphere_query_centres() {
	std::mt19937 rng(9533);
	std::uniform_real_distribution<float> pos(-QUERY_REGION, QUERY_REGION);
	std::vector<Vector3> out;
	for (int i = 0; i < SPHERE_QUERIES; i++)
		out.emplace_back(pos(rng), pos(rng), pos(rng));
	return out;
}

/* Counts the objects a probe overlaps: contactTest reports each contact
 * point of each object, one object after the other. */
struct OverlapCount : public btCollisionWorld::ContactResultCallback {
	// Counts objects, not points, by remembering the last object counted. This works only because
	// the points of one object arrive together, and it needs a fresh instance for every probe
	// position. probe must be set before the test, since it tells which side is the other object.
	const btCollisionObject *probe = nullptr;
	const btCollisionObject *last = nullptr;
	int count = 0;
	btScalar addSingleResult(btManifoldPoint &p_point, const btCollisionObjectWrapper *p_a, int, int, const btCollisionObjectWrapper *p_b, int, int) override {
		const btCollisionObject *other = p_a->getCollisionObject() == probe ? p_b->getCollisionObject() : p_a->getCollisionObject();
		// Points with a positive distance are near misses and do not count. last changes only on a
		// real touch, so an object whose first point is apart can still be counted by a later one.
		if (p_point.getDistance() <= 0 && other != last) {
			last = other;
			count++;
		}
		return 0;
	}
};

int bullet_sphere_overlaps(btCollisionWorld &p_world, const std::vector<Vector3> &p_centres) {
	// The probe is never added to the world; contactTest takes it from outside, so it is not found
	// by its own queries and leaves the scene unchanged.
	btSphereShape sphere(SPHERE_QUERY_RADIUS);
	btCollisionObject probe;
	probe.setCollisionShape(&sphere);
	int total = 0;
	for (const Vector3 &c : p_centres) {
		probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(c.x, c.y, c.z)));
		OverlapCount cb;
		cb.probe = &probe;
		p_world.contactTest(&probe, cb);
		total += cb.count;
	}
	return total;
}

void BM_SphereOverlaps_Server(benchmark::State &state) {
	std::vector<QueryObject> objects = query_objects(false);
	std::vector<Vector3> centres = sphere_query_centres();
	ServerQueryScene scene(objects);
	RID sphere = scene.world.shape(PS3::SHAPE_SPHERE, SPHERE_QUERY_RADIUS);
	PhysicsDirectSpaceState *query = scene.query();
	// Room for 64 objects per query. Overlaps beyond that would be missing from the total, which
	// the comparison with Bullet below would show.
	PhysicsDirectSpaceState::ShapeResult results[64];
	auto query_all = [&]() {
		int total = 0;
		for (const Vector3 &c : centres)
			total += query->intersect_shape(sphere, Transform(Matrix3(), c), 0, results, 64, Set<RID>(), 0xFFFFFFFF, PhysicsDirectSpaceState::TYPE_MASK_COLLISION);
		return total;
	};
	int found = query_all();
	{
		BulletQueryScene peer(objects);
		int peer_found = bullet_sphere_overlaps(peer.world, centres);
		// The allowance is 10 in the sum over all 1,000 queries, enough for borderline touches
		// that the two libraries judge differently.
		if (std::abs(found - peer_found) > SPHERE_QUERIES / 100) {
			fprintf(stderr, "sphere overlaps differ: engine %d, Bullet %d\n", found, peer_found);
			abort();
		}
	}
	for (auto _ : state)
		benchmark::DoNotOptimize(query_all());
	state.counters["overlaps"] = found;
	state.SetItemsProcessed(state.iterations() * SPHERE_QUERIES);
}
BENCHMARK(BM_SphereOverlaps_Server)->Unit(benchmark::kMicrosecond);

void BM_SphereOverlaps_Bullet(benchmark::State &state) {
	std::vector<QueryObject> objects = query_objects(false);
	std::vector<Vector3> centres = sphere_query_centres();
	BulletQueryScene peer(objects);
	int found = 0;
	for (auto _ : state)
		benchmark::DoNotOptimize(found = bullet_sphere_overlaps(peer.world, centres));
	state.counters["overlaps"] = found;
	state.SetItemsProcessed(state.iterations() * SPHERE_QUERIES);
}
BENCHMARK(BM_SphereOverlaps_Bullet)->Unit(benchmark::kMicrosecond);

/* The step scenes of EngineWorld, made and stepped through the server. */
struct ServerStepWorld {
	// Reads only the positions and kinds of the scene and offers just what drop_bench and
	// tower_bench call. The bodies are held as handles, so each state read goes through the
	// server.
	ServerWorld3D w;
	std::vector<RID> bodies;

	explicit ServerStepWorld(const StepScene &p_scene) {
		RID plane = w.shape(PS3::SHAPE_PLANE, Plane(Vector3(0, 1, 0), 0));
		RID box = w.shape(PS3::SHAPE_BOX, Vector3(0.5f, 0.5f, 0.5f));
		RID sphere = w.shape(PS3::SHAPE_SPHERE, 0.5f);
		w.body(PS3::BODY_MODE_STATIC, plane, Transform());
		// Added in scene order, so the last handle is the top of a tower, as top() expects.
		for (size_t i = 0; i < p_scene.positions.size(); i++)
			bodies.push_back(w.body(PS3::BODY_MODE_RIGID, p_scene.spheres[i] ? sphere : box, Transform(Matrix3(), p_scene.positions[i])));
	}
	void step() { w.frame(STEP_TIME); }
	Vector3 top() const { return Transform(w.server->body_get_state(bodies.back(), PS3::BODY_STATE_TRANSFORM)).origin; }
};

void BM_Step_Drop_Server(benchmark::State &state) {
	drop_bench<ServerStepWorld>(state);
}
void BM_Step_Tower_Server(benchmark::State &state) {
	tower_bench<ServerStepWorld>(state);
}

/* 100,000 spheres as the shapes of one static body through the server,
 * beside the same spheres as a static body each: adding a shape costs its
 * own box, not one for every shape the body has. */
Transform sphere_row_place(int p_index) {
	// Spheres of radius 1 stand 3 apart along x, so neighbours leave a gap of 1 and never touch.
	// Index 2 gives x 6; a negative index gives the origin.
	return Transform(Matrix3(), Vector3(p_index < 0 ? 0 : p_index * 3, 0, 0));
}
void BM_ShapesOnOneBody_Server(benchmark::State &state) {
	// Building is the work measured here, and nothing is stepped in this loop. The two benchmarks
	// differ only in the flag that puts all shapes on one body or gives each its own.
	for (auto _ : state)
		build_static_shapes<PhysicsServerSW>(PhysicsServer::SHAPE_SPHERE, 1.0, int(state.range(0)), true, sphere_row_place);
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ShapesOnOneBody_Server)->Arg(100000)->Unit(benchmark::kMillisecond);
void BM_ShapesOnBodiesOfTheirOwn_Server(benchmark::State &state) {
	for (auto _ : state)
		build_static_shapes<PhysicsServerSW>(PhysicsServer::SHAPE_SPHERE, 1.0, int(state.range(0)), false, sphere_row_place);
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ShapesOnBodiesOfTheirOwn_Server)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same counts and iterations as the rows that drive the space directly, so the difference
// between matching rows is the cost of going through the server.
BENCHMARK(BM_Step_Drop_Server)->Arg(1000)->Arg(4000)->Iterations(240)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Step_Tower_Server)->Arg(10)->Arg(20)->Iterations(240)->Unit(benchmark::kMillisecond);

} // namespace
