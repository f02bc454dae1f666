// The 3D island step: island counts, priority-levelled solving, the
// islands of moved areas, sleeping and waking whole islands, a step of no
// time, and one island of 100,000 bodies.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/servers/physics/body_helpers.h"

namespace {

typedef PhysicsServer PS;

/* A constraint over bodies it links itself, logging its setups and solves
 * into a shared log by its number. */
struct RecordingConstraint : public ConstraintSW {
	BodySW *links[2];
	int id;
	std::vector<int> *log;
	bool setup_result = true;
	int setups = 0;
	int solves = 0;

	RecordingConstraint(int p_id, std::vector<int> *p_log, BodySW *p_a, BodySW *p_b = nullptr)
	    : ConstraintSW(links, p_b ? 2 : 1), id(p_id), log(p_log) {
		links[0] = p_a;
		links[1] = p_b;
		p_a->add_joint_link(this, 0);
		if (p_b)
			p_b->add_joint_link(this, 1);
	}
	~RecordingConstraint() override {
		for (int i = 0; i < get_body_count(); i++)
			links[i]->remove_joint_link(this);
	}
	bool setup(float) override {
		setups++;
		return setup_result;
	}
	void solve(float) override {
		solves++;
		if (log)
			log->push_back(id);
	}
};

TEST(StepSW, IslandCounts) {
	{
		// Awake bodies and no constraints: no island counted.
		World w(0);
		for (int i = 0; i < 3; i++)
			w.body(w.box(Vector3(1, 1, 1)), at(i * 10));
		w.run(1);
		EXPECT_EQ(w.space.get_island_count(), 0);
		EXPECT_EQ(w.space.get_active_objects(), 3);
	}
	{
		// Two boxes apart on one floor: the floor carries no island across.
		World w;
		w.body(w.plane(Plane(Vector3(0, 1, 0), 0)), at(0), PS::BODY_MODE_STATIC);
		w.body(w.box(Vector3(1, 1, 1)), at(-5, 0.99f));
		w.body(w.box(Vector3(1, 1, 1)), at(5, 0.99f));
		w.run(2);
		EXPECT_EQ(w.space.get_island_count(), 2);
		EXPECT_EQ(w.space.get_active_objects(), 2);
		EXPECT_EQ(w.space.get_collision_pairs(), 2);
	}
}

// Three bodies joined by two constraints, one awake: one island; the awake
// one cannot sleep, so the sleeping two wake at the end of the step.
TEST(StepSW, ChainWakesAsOneIsland) {
	World w(0);
	BodySW *b[3];
	for (int i = 0; i < 3; i++)
		b[i] = w.body(nullptr, at(i));
	b[1]->set_state(PS::BODY_STATE_SLEEPING, true);
	b[2]->set_state(PS::BODY_STATE_SLEEPING, true);
	RecordingConstraint j0(0, nullptr, b[0], b[1]), j1(1, nullptr, b[1], b[2]);
	w.run(1);
	EXPECT_EQ(w.space.get_island_count(), 1);
	EXPECT_EQ(j0.setups, 1);
	EXPECT_EQ(j1.setups, 1);
	for (BodySW *body : b)
		EXPECT_TRUE(body->is_active());
	EXPECT_EQ(w.space.get_active_objects(), 1); // counted before they woke
}

// Priority p solves p x iterations times; the first passes solve all.
TEST(StepSW, PriorityLevels) {
	const struct {
		int iterations;
		int joint_priority;
		int joint_solves;
		int pair_solves;
	} rows[] = {
		{ 8, 3, 24, 8 },
		{ 8, 1, 8, 8 },
		{ 8, 0, 8, 8 }, // 0 or less counts as 1
		{ 2, 5, 10, 2 },
		{ 0, 3, 0, 0 },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(std::to_string(row.iterations) + " " + std::to_string(row.joint_priority));
		World w(0);
		w.iterations = row.iterations;
		BodySW *a = w.body(nullptr, at(0)), *b = w.body(nullptr, at(1));
		std::vector<int> log;
		RecordingConstraint joint(1, &log, a, b), pair(2, &log, a, b);
		joint.set_priority(row.joint_priority);
		pair.setup_result = false; // still solved
		w.run(1);
		EXPECT_EQ(joint.solves, row.joint_solves);
		EXPECT_EQ(pair.solves, row.pair_solves);
		EXPECT_EQ(pair.setups, 1);
		// Both in every pass of the first level.
		for (int i = 0; i < 2 * row.pair_solves; i += 2)
			EXPECT_NE(log[i], log[i + 1]);
	}
}

// A moved area's constraints that no awake body reached are islands of
// their own; the area leaves the moved list.
TEST(StepSW, MovedAreaPairsAreIslandsOfTheirOwn) {
	World w(0);
	BodySW *asleep = w.body(nullptr, at(0)), *awake = w.body(nullptr, at(5));
	asleep->set_state(PS::BODY_STATE_SLEEPING, true);
	AreaSW area;
	area.set_space(&w.space);
	RecordingConstraint alone(1, nullptr, asleep), reached(2, nullptr, awake);
	area.add_constraint(&alone);
	area.add_constraint(&reached);
	area.set_transform(at(1));
	ASSERT_TRUE(area.get_moved_list_entry().in_list());
	w.run(1);
	EXPECT_FALSE(area.get_moved_list_entry().in_list());
	EXPECT_EQ(alone.setups, 1);
	EXPECT_EQ(alone.solves, 8);
	EXPECT_EQ(reached.setups, 1); // taken by the awake body's island once
	EXPECT_EQ(reached.solves, 8);
	EXPECT_EQ(w.space.get_island_count(), 1); // the area's islands are not counted
	EXPECT_FALSE(asleep->is_active());
	area.remove_constraint(&alone);
	area.remove_constraint(&reached);
	area.set_space(nullptr);
}

// An island sleeps as a whole once every body rested long enough.
TEST(StepSW, IslandsSleepTogether) {
	World w(0);
	w.space.set_param(PS::SPACE_PARAM_BODY_TIME_TO_SLEEP, 0.5f);
	BodySW *a = w.body(nullptr, at(0)), *b = w.body(nullptr, at(1));
	RecordingConstraint joint(1, nullptr, a, b);
	a->set_state(PS::BODY_STATE_CAN_SLEEP, true);
	w.run(60);
	EXPECT_TRUE(a->is_active()); // b may not sleep by itself
	b->set_state(PS::BODY_STATE_CAN_SLEEP, true);
	int steps = 0;
	while (a->is_active() && steps < 100) {
		w.run(1);
		steps++;
	}
	// The rest time, summed as the body sums it, must pass 0.5 s.
	int want = 0;
	for (float rest = 0; !(rest > 0.5f); want++)
		rest += w.step;
	EXPECT_EQ(steps, want);
	EXPECT_FALSE(b->is_active());
	EXPECT_EQ(w.space.get_active_objects(), 2);
	w.run(1);
	EXPECT_EQ(w.space.get_active_objects(), 0);
}

/* What a step may change in a body, as bytes. */
std::vector<unsigned char> snapshot(const BodySW *p_body) {
	std::vector<unsigned char> out;
	auto add = [&](const void *p_data, size_t p_size) {
		size_t at = out.size();
		out.resize(at + p_size);
		memcpy(out.data() + at, p_data, p_size);
	};
	Transform t = p_body->get_transform();
	Vector3 v[] = { p_body->get_linear_velocity(), p_body->get_angular_velocity() };
	add(&t, sizeof(t));
	add(v, sizeof(v));
	return out;
}

// A step of 0 or less integrates and solves nothing: the scene stays bit
// for bit as it was, kinematic targets included.
TEST(StepSW, StepOfNoTimeLeavesTheSceneAlone) {
	for (float step : { 0.0f, -1.0f / 60 }) {
		World w;
		w.body(w.plane(Plane(Vector3(0, 1, 0), 0)), at(0), PS::BODY_MODE_STATIC);
		BodySW *box = w.body(w.box(Vector3(1, 1, 1)), at(0, 0.95f));
		BodySW *kinematic = w.body(w.box(Vector3(1, 1, 1)), at(10, 0.5f), PS::BODY_MODE_KINEMATIC);
		box->set_linear_velocity(Vector3(1, -2, 0));
		box->set_angular_velocity(Vector3(0, 1, 0));
		w.run(2);
		kinematic->set_state(PS::BODY_STATE_TRANSFORM, at(12, 0.5f));
		std::vector<unsigned char> before[2] = { snapshot(box), snapshot(kinematic) };
		w.step = step;
		w.run(3);
		EXPECT_EQ(snapshot(box), before[0]);
		EXPECT_EQ(snapshot(kinematic), before[1]);
		EXPECT_EQ(w.space.get_island_count(), 0);
		EXPECT_FALSE(w.space.is_locked());
		w.step = 1.0f / 60;
		w.run(1);
		EXPECT_EQ(kinematic->get_transform().origin, Vector3(12, 0.5f, 0));
	}
}

// One island of 100,000 bodies in a chain: the walk keeps its path off the
// thread's stack and takes every body and constraint once.
TEST(StepSW, IslandOfAHundredThousandBodies) {
	const int count = 100000;
	World w(0);
	std::vector<std::unique_ptr<RecordingConstraint>> joints;
	BodySW *previous = nullptr;
	for (int i = 0; i < count; i++) {
		BodySW *b = w.body(nullptr, at(0));
		if (i > 0)
			b->set_state(PS::BODY_STATE_SLEEPING, true); // reached only through the chain
		if (previous)
			joints.emplace_back(new RecordingConstraint(i, nullptr, previous, b));
		previous = b;
	}
	w.iterations = 1;
	w.run(1);
	EXPECT_EQ(w.space.get_island_count(), 1);
	int setups = 0;
	for (auto &j : joints)
		setups += j->setups;
	EXPECT_EQ(setups, count - 1);
	EXPECT_TRUE(w.bodies.back()->is_active()); // woken by its island
	joints.clear();
}

} // namespace
