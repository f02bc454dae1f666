// Convex hulls against convex hulls beside Bullet: the contact query on
// tables of turned pairs (hulls of 12, 32 and 100 corners, every point a
// corner, placed touching, overlapping or apart) beside btGjkPairDetector
// with its EPA depth solver, and whole steps of a 30-hull pile beside
// Bullet's discrete dynamics world. The full separating-axis test, which
// scaled bases still take, has rows of its own on the same pairs.
#include <benchmark/benchmark.h>

#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "bench/support/physics_bench.h"
#include "servers/physics/area_sw.h"
#include "servers/physics/body_sw.h"
#include "servers/physics/collision_solver_sat.h"
#include "servers/physics/shape_sw.h"
#include "servers/physics/space_sw.h"
#include "servers/physics/step_sw.h"

namespace {

const int PAIRS = 128;

btVector3 bt(const Vector3 &p_v) {
	return btVector3(p_v.x, p_v.y, p_v.z);
}

btTransform bt(const Transform &p_t) {
	const Matrix3 &b = p_t.basis;
	return btTransform(btMatrix3x3(b[0][0], b[0][1], b[0][2], b[1][0], b[1][1], b[1][2], b[2][0], b[2][1], b[2][2]), bt(p_t.origin));
}

/* One hull both ways: ours and Bullet's with no margin. */
struct Hull {
	std::unique_ptr<ConvexPolygonShapeSW> ours;
	std::unique_ptr<btConvexHullShape> theirs;
};

/* p_points points on an ellipsoid with half axes 0.4 to 1.2: every one a
 * corner. */
Hull make_hull(std::mt19937 &p_rng, int p_points, float p_scale = 1) {
	std::uniform_real_distribution<float> size(0.4f, 1.2f);
	std::normal_distribution<float> gauss;
	const Vector3 scale = Vector3(size(p_rng), size(p_rng), size(p_rng)) * p_scale;
	Vector<Vector3> points;
	Hull hull;
	hull.theirs.reset(new btConvexHullShape());
	for (int i = 0; i < p_points; i++) {
		const Vector3 v = Vector3(gauss(p_rng), gauss(p_rng), gauss(p_rng)).normalized() * scale;
		points.push_back(v);
		hull.theirs->addPoint(bt(v), false);
	}
	hull.theirs->setMargin(0);
	hull.theirs->recalcLocalAabb();
	hull.ours.reset(new ConvexPolygonShapeSW);
	hull.ours->set_data(points);
	return hull;
}

enum Placement {
	PLACE_TOUCHING, // 0.01 deep along the approach
	PLACE_OVERLAPPING, // 0.2 deep
	PLACE_APART, // 0.2 apart
};

struct HullPair {
	Hull a, b;
	Transform ta, tb;
};

/* PAIRS turned pairs of p_points-corner hulls; B approaches A along a random
 * direction until our test first finds them touching (by bisection), then is
 * set the placement's distance from there. */
const std::vector<HullPair> &hull_pairs(int p_points, int p_placement) {
	static std::map<std::pair<int, int>, std::vector<HullPair>> tables;
	std::vector<HullPair> &pairs = tables[{ p_points, p_placement }];
	if (!pairs.empty())
		return pairs;
	std::mt19937 rng(179 + p_points * 3 + p_placement);
	std::uniform_real_distribution<float> turn(-3, 3);
	std::normal_distribution<float> gauss;
	while ((int)pairs.size() < PAIRS) {
		HullPair p{ make_hull(rng, p_points), make_hull(rng, p_points), Transform(), Transform() };
		p.ta = Transform(Matrix3(Vector3(turn(rng), turn(rng), turn(rng)).normalized(), turn(rng)), Vector3());
		Matrix3 basis_b(Vector3(turn(rng), turn(rng), turn(rng)).normalized(), turn(rng));
		Vector3 dir = Vector3(gauss(rng), gauss(rng), gauss(rng)).normalized();
		float inside = 0, outside = 6;
		for (int i = 0; i < 40; i++) {
			float mid = (inside + outside) / 2;
			if (sat_calculate_penetration(p.a.ours.get(), p.ta, p.b.ours.get(), Transform(basis_b, dir * mid), nullptr, nullptr))
				inside = mid;
			else
				outside = mid;
		}
		const float offsets[] = { -0.01f, -0.2f, 0.2f };
		p.tb = Transform(basis_b, dir * (outside + offsets[p_placement]));
		bool touching = sat_calculate_penetration(p.a.ours.get(), p.ta, p.b.ours.get(), p.tb, nullptr, nullptr);
		if (touching == (p_placement != PLACE_APART))
			pairs.push_back(std::move(p));
	}
	return pairs;
}

void count_contact(const Vector3 &, const Vector3 &, void *p_count) {
	++*static_cast<int *>(p_count);
}

/* Arguments: corners per hull, placement. */
void BM_HullPair(benchmark::State &state) {
	const std::vector<HullPair> &pairs = hull_pairs(int(state.range(0)), int(state.range(1)));
	int contacts = 0;
	for (auto _ : state) {
		contacts = 0;
		for (const HullPair &p : pairs)
			sat_calculate_penetration(p.a.ours.get(), p.ta, p.b.ours.get(), p.tb, count_contact, &contacts);
		benchmark::DoNotOptimize(contacts);
	}
	state.counters["contacts"] = contacts;
	state.SetItemsProcessed(state.iterations() * PAIRS);
}

/* The same pairs with both bases scaled by a thousandth, which the pair test
 * leaves to the full test over every face and every edge pair. */
void BM_HullPair_FullTest(benchmark::State &state) {
	const std::vector<HullPair> &pairs = hull_pairs(int(state.range(0)), int(state.range(1)));
	std::vector<std::pair<Transform, Transform>> scaled;
	for (const HullPair &p : pairs) {
		Transform ta = p.ta, tb = p.tb;
		ta.basis.scale(Vector3(1.001f, 1.001f, 1.001f));
		tb.basis.scale(Vector3(1.001f, 1.001f, 1.001f));
		scaled.emplace_back(ta, tb);
	}
	int contacts = 0;
	for (auto _ : state) {
		contacts = 0;
		for (size_t i = 0; i < pairs.size(); i++)
			sat_calculate_penetration(pairs[i].a.ours.get(), scaled[i].first, pairs[i].b.ours.get(), scaled[i].second, count_contact, &contacts);
		benchmark::DoNotOptimize(contacts);
	}
	state.counters["contacts"] = contacts;
	state.SetItemsProcessed(state.iterations() * PAIRS);
}

struct CountingResult : public btDiscreteCollisionDetectorInterface::Result {
	int count = 0;
	void setShapeIdentifiersA(int, int) override {}
	void setShapeIdentifiersB(int, int) override {}
	void addContactPoint(const btVector3 &, const btVector3 &, btScalar p_depth) override {
		if (p_depth < 0)
			count++;
	}
};

void BM_HullPair_BulletGjk(benchmark::State &state) {
	const std::vector<HullPair> &pairs = hull_pairs(int(state.range(0)), int(state.range(1)));
	btVoronoiSimplexSolver simplex;
	btGjkEpaPenetrationDepthSolver depth_solver;
	int contacts = 0;
	for (auto _ : state) {
		CountingResult result;
		for (const HullPair &p : pairs) {
			btGjkPairDetector detector(p.a.theirs.get(), p.b.theirs.get(), &simplex, &depth_solver);
			btDiscreteCollisionDetectorInterface::ClosestPointInput input;
			input.m_transformA = bt(p.ta);
			input.m_transformB = bt(p.tb);
			detector.getClosestPoints(input, result, nullptr);
		}
		contacts = result.count;
		benchmark::DoNotOptimize(contacts);
	}
	state.counters["contacts"] = contacts;
	state.SetItemsProcessed(state.iterations() * PAIRS);
}

void hull_pair_args(benchmark::internal::Benchmark *p_bench) {
	for (int points : { 12, 32, 100 })
		for (int placement : { PLACE_TOUCHING, PLACE_OVERLAPPING, PLACE_APART })
			p_bench->Args({ points, placement });
	p_bench->Unit(benchmark::kMicrosecond);
}

/* The pile: 30 hulls of 32 corners (half axes 0.2 to 0.6), three by three by
 * four a little apart, layers shifted, dropped on a static plane; no
 * sleeping on either side, 8 iterations, one 1/60 s step per iteration,
 * friction 1 and the engine's default damping given to Bullet. Each run
 * builds its pile and times its first PILE_STEPS steps one by one (the fall
 * and the settling); mean_y is the hulls' mean height at the end. */
const int PILE_HULLS = 30;
const int PILE_STEPS = 600;
const float STEP_TIME = 1.0f / 60;

std::vector<Hull> pile_hulls() {
	std::mt19937 rng(30);
	std::vector<Hull> hulls;
	for (int i = 0; i < PILE_HULLS; i++)
		hulls.push_back(make_hull(rng, 32, 0.5f));
	return hulls;
}

Vector3 pile_position(int p_index) {
	int layer = p_index / 9;
	int in_layer = p_index % 9;
	float shift = (layer % 2) * 0.3f;
	return Vector3((in_layer % 3) * 1.4f + shift, 0.8f + layer * 1.4f, (in_layer / 3) * 1.4f + shift);
}

void BM_HullPile(benchmark::State &state) {
	std::vector<Hull> hulls = pile_hulls();
	SpaceSW space;
	AreaSW default_area;
	StepSW stepper;
	PlaneShapeSW plane;
	BodySW floor;
	space.set_default_area(&default_area);
	default_area.set_space(&space);
	plane.set_data(Plane(Vector3(0, 1, 0), 0));
	floor.add_shape(&plane);
	floor.set_mode(PhysicsServer::BODY_MODE_STATIC);
	floor.set_space(&space);
	std::vector<std::unique_ptr<BodySW>> bodies;
	for (int i = 0; i < PILE_HULLS; i++) {
		BodySW *b = new BodySW;
		bodies.emplace_back(b);
		b->add_shape(hulls[i].ours.get());
		b->set_state(PhysicsServer::BODY_STATE_TRANSFORM, Transform(Matrix3(), pile_position(i)));
		b->set_state(PhysicsServer::BODY_STATE_CAN_SLEEP, false);
		b->set_space(&space);
	}
	time_steps_p95(state, [&]() { stepper.step(&space, STEP_TIME, 8); });
	double mean_y = 0;
	for (auto &b : bodies)
		mean_y += b->get_transform().origin.y / PILE_HULLS;
	state.counters["mean_y"] = mean_y;
	for (auto &b : bodies) {
		b->set_space(nullptr);
		b->remove_shape(0);
	}
	floor.set_space(nullptr);
	floor.remove_shape(0);
	default_area.set_space(nullptr);
}

void BM_HullPile_Bullet(benchmark::State &state) {
	std::vector<Hull> hulls = pile_hulls();
	btDefaultCollisionConfiguration config;
	btCollisionDispatcher dispatcher(&config);
	btDbvtBroadphase broadphase;
	btSequentialImpulseConstraintSolver solver;
	btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
	btStaticPlaneShape plane(btVector3(0, 1, 0), 0);
	world.setGravity(btVector3(0, -9.80665f, 0));
	world.getSolverInfo().m_numIterations = 8;
	std::vector<std::unique_ptr<btDefaultMotionState>> states;
	std::vector<std::unique_ptr<btRigidBody>> bodies;
	auto add = [&](btCollisionShape *p_shape, const Vector3 &p_at, float p_mass) {
		btVector3 inertia(0, 0, 0);
		if (p_mass > 0)
			p_shape->calculateLocalInertia(p_mass, inertia);
		states.emplace_back(new btDefaultMotionState(btTransform(btQuaternion::getIdentity(), bt(p_at))));
		btRigidBody::btRigidBodyConstructionInfo info(p_mass, states.back().get(), p_shape, inertia);
		info.m_friction = 1;
		info.m_linearDamping = 0.1f; // the engine's default area
		info.m_angularDamping = 1;
		bodies.emplace_back(new btRigidBody(info));
		bodies.back()->setActivationState(DISABLE_DEACTIVATION);
		world.addRigidBody(bodies.back().get());
	};
	add(&plane, Vector3(), 0);
	for (int i = 0; i < PILE_HULLS; i++)
		add(hulls[i].theirs.get(), pile_position(i), 1);
	time_steps_p95(state, [&]() { world.stepSimulation(STEP_TIME, 0); });
	double mean_y = 0;
	for (size_t i = 1; i < bodies.size(); i++)
		mean_y += bodies[i]->getWorldTransform().getOrigin().y() / PILE_HULLS;
	state.counters["mean_y"] = mean_y;
	for (auto &b : bodies)
		world.removeRigidBody(b.get());
}

} // namespace

BENCHMARK(BM_HullPair)->Apply(hull_pair_args);
BENCHMARK(BM_HullPair_BulletGjk)->Apply(hull_pair_args);
BENCHMARK(BM_HullPair_FullTest)->Args({ 12, PLACE_TOUCHING })->Args({ 32, PLACE_TOUCHING })->Args({ 32, PLACE_OVERLAPPING })->Args({ 32, PLACE_APART })->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HullPile)->Iterations(PILE_STEPS)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HullPile_Bullet)->Iterations(PILE_STEPS)->Unit(benchmark::kMillisecond);
