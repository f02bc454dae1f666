// The island step as both dimensions run it, written once: which bodies and
// constraints make one island (static and kinematic bodies link nothing),
// the chains a random graph gives against a plain recursive walk, what a
// constraint whose set-up says it does not act gets (solved in 3D, dropped in
// 2D), a moved area's pairs as islands of their own, an island sleeping and
// waking as a whole, and a step of no time.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "servers/physics/area_sw.h"
#include "servers/physics/body_sw.h"
#include "servers/physics/space_sw.h"
#include "servers/physics/step_sw.h"
#include "servers/physics_2d/area_2d_sw.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/space_2d_sw.h"
#include "servers/physics_2d/step_2d_sw.h"
#include "tests/servers/physics_common/island_chains.h"
#include "tests/servers/physics_common/quiet_space_fixture.h"
#include "tests/servers/physics_common/server_both_fixture.h"

namespace {

struct Dim2 {
	typedef Physics2DServer PS;
	typedef Space2DSW Space;
	typedef Area2DSW Area;
	typedef Body2DSW Body;
	typedef Constraint2DSW Constraint;
	typedef Step2DSW Step;
	typedef Matrix32 Transform;
	static constexpr const char *name = "Step2D";
	// A constraint whose set-up fails leaves its island.
	static constexpr bool failed_setup_is_solved = false;
	static void link(Body *p_body, Constraint *p_constraint, int p_index) { p_body->add_constraint(p_constraint, p_index); }
	static void unlink(Body *p_body, Constraint *p_constraint) { p_body->remove_constraint(p_constraint); }
	static Body **bodies_of(Constraint *p_constraint) { return p_constraint->get_body_ptr(); }
	static Transform moved() { return Matrix32(0, Vector2(1, 0)); }
	static Vector2 velocity() { return Vector2(3, 4); }
};

struct Dim3 {
	typedef PhysicsServer PS;
	typedef SpaceSW Space;
	typedef AreaSW Area;
	typedef BodySW Body;
	typedef ConstraintSW Constraint;
	typedef StepSW Step;
	typedef ::Transform Transform;
	static constexpr const char *name = "Step3D";
	// Every constraint set up is solved, whatever its set-up said.
	static constexpr bool failed_setup_is_solved = true;
	static void link(Body *p_body, Constraint *p_constraint, int p_index) { p_body->add_joint_link(p_constraint, p_index); }
	static void unlink(Body *p_body, Constraint *p_constraint) { p_body->remove_joint_link(p_constraint); }
	static Body **bodies_of(Constraint *p_constraint) { return p_constraint->get_bodies(); }
	static Transform moved() { return ::Transform(Matrix3(), Vector3(1, 0, 0)); }
	static Vector3 velocity() { return Vector3(3, 4, 0); }
};

/* Couples two bodies (or one, or none); counts its set-ups and solves. */
template <class D>
class Recording : public D::Constraint {
	typename D::Body *links[2] = {};

public:
	bool setup_result = true;
	int setups = 0;
	int solves = 0;

	bool setup(float) override {
		setups++;
		return setup_result;
	}
	void solve(float) override { solves++; }

	Recording(typename D::Body *p_a, typename D::Body *p_b)
	    : D::Constraint(links, p_a ? (p_b ? 2 : 1) : 0) {
		links[0] = p_a;
		links[1] = p_b;
		for (int i = 0; i < this->get_body_count(); i++)
			D::link(links[i], this, i);
	}
	~Recording() override {
		for (int i = 0; i < this->get_body_count(); i++)
			D::unlink(links[i], this);
	}
};

/* A space with its default area (no gravity, no damping), its bodies, taken
 * out before they go, and a step. */
template <class D>
struct IslandStepBoth : testing::Test, QuietSpace<D> {
	using QuietSpace<D>::space;
	typedef typename D::PS PS;
	typedef typename D::Body Body;

	typename D::Step step;
	std::vector<std::unique_ptr<Body>> bodies;
	std::vector<std::unique_ptr<Recording<D>>> constraints;

	void SetUp() override { this->open(); }
	void TearDown() override {
		constraints.clear();
		for (auto &b : bodies)
			b->set_space(nullptr);
		bodies.clear();
		this->close();
	}

	Body *body(typename PS::BodyMode p_mode = PS::BODY_MODE_RIGID) {
		bodies.push_back(std::make_unique<Body>());
		Body *b = bodies.back().get();
		if (p_mode != PS::BODY_MODE_RIGID)
			b->set_mode(p_mode);
		b->set_space(&space);
		return b;
	}
	Recording<D> *join(Body *p_a, Body *p_b) {
		constraints.push_back(std::make_unique<Recording<D>>(p_a, p_b));
		return constraints.back().get();
	}
	void run(int p_steps, float p_delta = 1.0f / 60, int p_iterations = 8) {
		for (int i = 0; i < p_steps; i++)
			step.step(&space, p_delta, p_iterations);
	}
};

typedef testing::Types<Dim2, Dim3> Dims;
TYPED_TEST_SUITE(IslandStepBoth, Dims, DimNames);

} // namespace

/* Bodies in a row, each joined to the next: the islands counted and each
 * joint solved once per iteration. A static or kinematic body in the row
 * parts the islands on either side of it; a row of no awake body steps
 * nothing. */
TYPED_TEST(IslandStepBoth, IslandsPartAtStaticAndKinematicBodies) {
	typedef typename TypeParam::PS PS;
	const struct {
		const char *row; // R rigid, S static, K kinematic, z a sleeping rigid body
		int islands;
		int active;
	} rows[] = {
		{ "R", 0, 1 },
		{ "RR", 1, 2 },
		{ "RRR", 1, 3 },
		{ "RSR", 2, 2 },
		{ "RKR", 2, 2 }, // a kinematic body at rest is not awake
		{ "SRS", 1, 1 },
		{ "RzR", 1, 2 }, // the sleeper is taken through its joints
		{ "zz", 0, 0 },
		{ "RR RR", 2, 4 },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.row);
		std::vector<typename TypeParam::Body *> chain;
		for (const char *c = row.row; *c; c++) {
			if (*c == ' ') {
				chain.push_back(nullptr);
				continue;
			}
			typename TypeParam::Body *b = this->body(*c == 'S' ? PS::BODY_MODE_STATIC : *c == 'K' ? PS::BODY_MODE_KINEMATIC
			                                                                                      : PS::BODY_MODE_RIGID);
			if (*c == 'z')
				b->set_active(false);
			chain.push_back(b);
		}
		for (size_t i = 1; i < chain.size(); i++) {
			if (chain[i - 1] && chain[i])
				this->join(chain[i - 1], chain[i]);
		}
		this->run(1, 1.0f / 60, 5);
		EXPECT_EQ(this->space.get_island_count(), row.islands);
		EXPECT_EQ(this->space.get_active_objects(), row.active);
		bool any_awake = row.active > 0;
		for (auto &c : this->constraints) {
			EXPECT_EQ(c->setups, any_awake ? 1 : 0);
			EXPECT_EQ(c->solves, any_awake ? 5 : 0);
		}
		this->TearDown();
		this->SetUp();
	}
}

/* The walk keeps the order of a plain recursive depth-first walk over a
 * random graph with static and kinematic bodies in it: every body's and
 * constraint's chain link is the one the recursion gives. */
TYPED_TEST(IslandStepBoth, ChainsFollowTheRecursiveOrder) {
	typedef typename TypeParam::PS PS;
	typedef typename TypeParam::Body Body;
	typedef typename TypeParam::Constraint Constraint;
	std::vector<Body *> all;
	uint32_t seed = 2024;
	auto rnd = [&](uint32_t p_n) {
		seed = seed * 1664525u + 1013904223u;
		return (seed >> 8) % p_n;
	};
	for (int i = 0; i < 60; i++) {
		uint32_t kind = rnd(10);
		all.push_back(this->body(kind == 0 ? PS::BODY_MODE_STATIC : kind == 1 ? PS::BODY_MODE_KINEMATIC
		                                                                      : PS::BODY_MODE_RIGID));
	}
	for (int i = 0; i < 90; i++) {
		Body *a = all[rnd(60)], *b = all[rnd(60)];
		if (a != b)
			this->join(a, b);
	}

	IslandChains<Body, Constraint> chains;
	chains.template walk_space<PS>(this->space, &TypeParam::bodies_of);

	this->run(1, 1.0f / 60, 1);
	chains.expect_followed();
}

/* A constraint whose set-up says it does not act this step: 3D solves it
 * anyway, 2D drops it from its island, whether it heads the island or not,
 * and the rest of the island is solved. */
TYPED_TEST(IslandStepBoth, ConstraintWhoseSetupFails) {
	typedef typename TypeParam::Body Body;
	const int iterations = 4;
	const int failed_solves = TypeParam::failed_setup_is_solved ? iterations : 0;
	for (int failing = 0; failing < 3; failing++) {
		SCOPED_TRACE(failing);
		Body *a = this->body(), *b = this->body(), *c = this->body(), *d = this->body();
		Recording<TypeParam> *joints[3] = { this->join(a, b), this->join(b, c), this->join(c, d) };
		joints[failing]->setup_result = false;
		this->run(1, 1.0f / 60, iterations);
		for (int i = 0; i < 3; i++) {
			EXPECT_EQ(joints[i]->setups, 1);
			EXPECT_EQ(joints[i]->solves, i == failing ? failed_solves : iterations);
		}
		EXPECT_EQ(this->space.get_island_count(), 1);
		this->TearDown();
		this->SetUp();
	}
	// An island of one failing constraint.
	Recording<TypeParam> *alone = this->join(this->body(), this->body());
	alone->setup_result = false;
	this->run(1, 1.0f / 60, iterations);
	EXPECT_EQ(alone->solves, failed_solves);
}

/* A moved area's pairs that no awake body reached are islands of their own,
 * not counted; one an awake body reached is set up once; the area leaves the
 * moved list; a sleeping body stays asleep. */
TYPED_TEST(IslandStepBoth, MovedAreaPairsAreIslandsOfTheirOwn) {
	typedef typename TypeParam::Body Body;
	Body *asleep = this->body(), *awake = this->body();
	asleep->set_active(false);
	typename TypeParam::Area area;
	area.set_space(&this->space);
	Recording<TypeParam> alone(asleep, nullptr), reached(awake, nullptr), bodiless(nullptr, nullptr);
	for (auto *c : { &alone, &reached, &bodiless })
		area.add_constraint(c);
	this->run(1);
	EXPECT_EQ(alone.setups, 0); // the area has not moved
	EXPECT_EQ(bodiless.setups, 0);
	EXPECT_EQ(reached.setups, 1);

	area.set_transform(TypeParam::moved());
	ASSERT_TRUE(area.get_moved_list_entry().in_list());
	this->run(1);
	EXPECT_FALSE(area.get_moved_list_entry().in_list());
	for (auto *c : { &alone, &reached, &bodiless }) {
		EXPECT_EQ(c->setups, c == &reached ? 2 : 1);
		EXPECT_EQ(c->solves, c == &reached ? 16 : 8);
	}
	EXPECT_EQ(this->space.get_island_count(), 1);
	EXPECT_FALSE(asleep->is_active());
	for (auto *c : { &alone, &reached, &bodiless })
		area.remove_constraint(c);
	area.set_space(nullptr);
}

/* An island sleeps once every body in it rested long enough, all in the same
 * step, and a body that moves keeps its whole island awake; a sleeping
 * island wakes when one of its bodies is woken and cannot rest. */
TYPED_TEST(IslandStepBoth, IslandSleepsAndWakesAsAWhole) {
	typedef typename TypeParam::PS PS;
	typedef typename TypeParam::Body Body;
	this->space.set_param(PS::SPACE_PARAM_BODY_TIME_TO_SLEEP, 0.05f);
	Body *floor = this->body(PS::BODY_MODE_STATIC);
	Body *a = this->body(), *b = this->body(), *c = this->body();
	for (Body *x : { a, b, c })
		x->set_state(PS::BODY_STATE_CAN_SLEEP, true);
	this->join(floor, a);
	this->join(a, b);
	this->join(b, c);
	b->set_state(PS::BODY_STATE_CAN_SLEEP, false);
	this->run(20, 0.01f);
	EXPECT_TRUE(a->is_active() && b->is_active() && c->is_active());
	EXPECT_GT(a->get_still_time(), 0.05f); // asked every step all the same

	b->set_state(PS::BODY_STATE_CAN_SLEEP, true);
	int steps = 0;
	while (a->is_active() && steps < 100) {
		this->run(1, 0.01f);
		steps++;
		EXPECT_EQ(a->is_active(), b->is_active());
		EXPECT_EQ(b->is_active(), c->is_active());
	}
	EXPECT_FALSE(c->is_active());
	EXPECT_LT(steps, 100);
	this->run(1, 0.01f);
	EXPECT_EQ(this->space.get_active_objects(), 0);

	b->set_state(PS::BODY_STATE_CAN_SLEEP, false);
	b->set_active(true);
	this->run(1, 0.01f);
	EXPECT_TRUE(a->is_active() && c->is_active());
}

/* A step of no time sets up and solves nothing, counts no island, moves no
 * body, leaves the space unlocked, and still ends a step: the next one takes
 * every island anew. */
TYPED_TEST(IslandStepBoth, StepOfNoTimeSolvesNothing) {
	typedef typename TypeParam::Body Body;
	Body *a = this->body(), *b = this->body();
	Recording<TypeParam> *joint = this->join(a, b);
	this->run(1);
	ASSERT_EQ(this->space.get_island_count(), 1);
	typename TypeParam::Transform before = a->get_transform();
	a->set_linear_velocity(TypeParam::velocity());
	for (float delta : { 0.0f, -1.0f / 60 }) {
		SCOPED_TRACE(delta);
		uint64_t counter = this->step.get_step_counter();
		this->run(1, delta);
		EXPECT_EQ(this->step.get_step_counter(), counter + 1);
		EXPECT_EQ(joint->setups, 1);
		EXPECT_EQ(joint->solves, 8);
		EXPECT_EQ(this->space.get_island_count(), 0);
		EXPECT_EQ(this->space.get_active_objects(), 2);
		EXPECT_FALSE(this->space.is_locked());
		EXPECT_TRUE(a->get_transform() == before);
	}
	this->run(1);
	EXPECT_EQ(joint->setups, 2);
	EXPECT_EQ(this->space.get_island_count(), 1);
}
