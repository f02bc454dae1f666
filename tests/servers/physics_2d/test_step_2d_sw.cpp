// The 2D island step and the direct body state: islands through constraints
// (static and kinematic bodies link nothing), the set-up and solve orders
// seen by a recording constraint, dropped constraints, the sleep decision of
// an island, a paused step, a ballistic flight against its closed form, a
// pile too deep for a recursive walk, and the direct state's checks and its
// safety around freed bodies.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "servers/physics_2d/area_2d_sw.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/space_2d_sw.h"
#include "servers/physics_2d/step_2d_sw.h"
#include "tests/servers/physics_common/island_chains.h"
#include "tests/support/report_capture.h"

namespace {

typedef Physics2DServer PS;

struct World {
	Space2DSW space;
	Area2DSW default_area;
	World(float p_gravity = 0) {
		space.set_default_area(&default_area);
		default_area.set_space(&space);
		default_area.set_param(PS::AREA_PARAM_GRAVITY, p_gravity);
		default_area.set_param(PS::AREA_PARAM_GRAVITY_VECTOR, Vector2(0, 1));
		default_area.set_param(PS::AREA_PARAM_LINEAR_DAMP, 0.0);
		default_area.set_param(PS::AREA_PARAM_ANGULAR_DAMP, 0.0);
	}
	~World() {
		default_area.set_space(nullptr);
		space.set_default_area(nullptr);
	}
};

/* Couples two bodies (or one); logs its set-ups and solves by name. */
class RecordingConstraint : public Constraint2DSW {
	Body2DSW *bodies[2];

public:
	std::string name;
	std::vector<std::string> *log = nullptr;
	bool setup_result = true;
	int solves = 0;

	bool setup(float) override {
		if (log)
			log->push_back("setup " + name);
		return setup_result;
	}
	void solve(float) override {
		solves++;
		if (log && solves % 8 == 1)
			log->push_back("solve " + name);
	}

	RecordingConstraint(const std::string &p_name, Body2DSW *p_a, Body2DSW *p_b)
	    : Constraint2DSW(bodies, p_a ? (p_b ? 2 : 1) : 0), name(p_name) {
		bodies[0] = p_a;
		bodies[1] = p_b;
		for (int i = 0; i < get_body_count(); i++)
			bodies[i]->add_constraint(this, i);
	}
	~RecordingConstraint() {
		for (int i = 0; i < get_body_count(); i++)
			bodies[i]->remove_constraint(this);
	}
};

/* Bodies in a space, taken out before they go. */
struct Bodies {
	std::vector<std::unique_ptr<Body2DSW>> list;
	Body2DSW *add(Space2DSW &p_space, PS::BodyMode p_mode = PS::BODY_MODE_RIGID) {
		list.push_back(std::make_unique<Body2DSW>());
		Body2DSW *b = list.back().get();
		b->set_mode(p_mode);
		b->set_space(&p_space);
		return b;
	}
	~Bodies() {
		for (auto &b : list)
			b->set_space(nullptr);
	}
};

} // namespace

TEST(Step2DSW, EmptySpace) {
	World w;
	Step2DSW step;
	w.space.set_island_count(5);
	w.space.set_active_objects(5);
	step.step(&w.space, 1.0f / 60, 8);
	EXPECT_EQ(w.space.get_island_count(), 0);
	EXPECT_EQ(w.space.get_active_objects(), 0);
	EXPECT_FALSE(w.space.is_locked());
	EXPECT_EQ(step.get_step_counter(), 2u);
}

TEST(Step2DSW, IslandsThroughConstraints) {
	const struct {
		const char *name;
		int island_count;
	} rows[] = {
		{ "two bodies on one static floor", 2 },
		{ "a lone body", 0 },
		{ "a chain of three", 1 },
		{ "two bodies through a kinematic one", 2 },
	};
	for (int r = 0; r < 4; r++) {
		SCOPED_TRACE(rows[r].name);
		World w;
		Bodies bodies;
		std::vector<std::unique_ptr<RecordingConstraint>> cs;
		std::vector<std::string> log;
		Step2DSW step;
		if (r == 0) {
			Body2DSW *floor = bodies.add(w.space, PS::BODY_MODE_STATIC);
			Body2DSW *a = bodies.add(w.space), *b = bodies.add(w.space);
			cs.push_back(std::make_unique<RecordingConstraint>("a", a, floor));
			cs.push_back(std::make_unique<RecordingConstraint>("b", b, floor));
		} else if (r == 1) {
			bodies.add(w.space);
		} else if (r == 2) {
			Body2DSW *a = bodies.add(w.space), *b = bodies.add(w.space), *c = bodies.add(w.space);
			cs.push_back(std::make_unique<RecordingConstraint>("ab", a, b));
			cs.push_back(std::make_unique<RecordingConstraint>("bc", b, c));
		} else {
			Body2DSW *a = bodies.add(w.space), *k = bodies.add(w.space, PS::BODY_MODE_KINEMATIC), *b = bodies.add(w.space);
			k->set_max_contacts_reported(1); // stays active
			cs.push_back(std::make_unique<RecordingConstraint>("ak", a, k));
			cs.push_back(std::make_unique<RecordingConstraint>("kb", k, b));
		}
		for (auto &c : cs)
			c->log = &log;
		step.step(&w.space, 1.0f / 60, 8);
		// The kinematic body of the last row starts an island of its own,
		// which reaches both others: every constraint is solved once over.
		EXPECT_EQ(w.space.get_island_count(), r == 3 ? 1 : rows[r].island_count);
		for (auto &c : cs)
			EXPECT_EQ(c->solves, 8);
	}
}

TEST(Step2DSW, SetupAndSolveOrder) {
	World w;
	Bodies bodies;
	std::vector<std::string> log;
	Body2DSW *a = bodies.add(w.space), *b = bodies.add(w.space), *c = bodies.add(w.space), *d = bodies.add(w.space);
	RecordingConstraint ab("ab", a, b), cd("cd", c, d);
	ab.log = cd.log = &log;
	Step2DSW step;
	step.step(&w.space, 1.0f / 60, 8);
	// The island found last is set up and solved first.
	Body2DSW *first = w.space.get_active_body_list().first()->owner();
	bool ab_first = first == a || first == b;
	std::vector<std::string> want = ab_first ? std::vector<std::string>{ "setup cd", "setup ab", "solve cd", "solve ab" } : std::vector<std::string>{ "setup ab", "setup cd", "solve ab", "solve cd" };
	EXPECT_EQ(log, want);
}

TEST(Step2DSW, DroppedConstraints) {
	World w;
	Bodies bodies;
	Body2DSW *a = bodies.add(w.space), *b = bodies.add(w.space), *c = bodies.add(w.space);
	Body2DSW *d = bodies.add(w.space), *e = bodies.add(w.space);
	RecordingConstraint ab("ab", a, b), bc("bc", b, c), de("de", d, e);
	Step2DSW step;
	// Whichever of ab and bc heads its island, dropping both leaves nothing;
	// dropping one leaves the other solved.
	ab.setup_result = false;
	de.setup_result = false;
	step.step(&w.space, 1.0f / 60, 8);
	EXPECT_EQ(ab.solves, 0);
	EXPECT_EQ(bc.solves, 8);
	EXPECT_EQ(de.solves, 0);
	EXPECT_EQ(w.space.get_island_count(), 2);

	bc.setup_result = false;
	ab.setup_result = true;
	step.step(&w.space, 1.0f / 60, 8);
	EXPECT_EQ(ab.solves, 8);
	EXPECT_EQ(bc.solves, 8);
}

TEST(Step2DSW, StackSleepsTogether) {
	World w;
	w.space.set_param(PS::SPACE_PARAM_BODY_TIME_TO_SLEEP, 0.05f);
	Bodies bodies;
	Body2DSW *floor = bodies.add(w.space, PS::BODY_MODE_STATIC);
	Body2DSW *a = bodies.add(w.space), *b = bodies.add(w.space), *c = bodies.add(w.space);
	for (Body2DSW *x : { a, b, c })
		x->set_state(PS::BODY_STATE_CAN_SLEEP, true);
	RecordingConstraint fa("fa", floor, a), ab("ab", a, b), bc("bc", b, c);
	b->set_linear_velocity(Vector2(5, 0)); // the middle one moves
	Step2DSW step;
	for (int i = 0; i < 10; i++)
		step.step(&w.space, 0.01f, 8);
	EXPECT_TRUE(a->is_active() && b->is_active() && c->is_active());
	// The others kept counting while b failed.
	EXPECT_GT(a->get_still_time(), 0.05f);
	EXPECT_EQ(b->get_still_time(), 0);

	b->set_linear_velocity(Vector2());
	int steps = 0;
	while (a->is_active() && steps < 100) {
		step.step(&w.space, 0.01f, 8);
		steps++;
		EXPECT_EQ(a->is_active(), b->is_active());
		EXPECT_EQ(b->is_active(), c->is_active());
	}
	EXPECT_FALSE(c->is_active());
	EXPECT_EQ(steps, 6); // still time above 0.05 on the sixth step

	// A sleeping body is woken through its island when a partner fails.
	b->set_linear_velocity(Vector2(5, 0));
	b->set_active(true);
	step.step(&w.space, 0.01f, 8);
	EXPECT_TRUE(a->is_active() && c->is_active());
}

TEST(Step2DSW, MovedAreaPairsSolveWithSleepingBodies) {
	World w;
	Bodies bodies;
	Body2DSW *sleeper = bodies.add(w.space);
	sleeper->set_active(false);
	Area2DSW area;
	area.set_space(&w.space);
	RecordingConstraint pair("pair", nullptr, nullptr); // links no bodies
	area.add_constraint(&pair);
	Step2DSW step;
	step.step(&w.space, 1.0f / 60, 8);
	EXPECT_EQ(pair.solves, 0); // the area has not moved

	area.set_transform(Matrix32(0, Vector2(1, 0)));
	EXPECT_TRUE(area.get_moved_list_entry().in_list());
	step.step(&w.space, 1.0f / 60, 8);
	EXPECT_EQ(pair.solves, 8);
	EXPECT_EQ(w.space.get_island_count(), 0); // not counted
	EXPECT_FALSE(area.get_moved_list_entry().in_list());
	area.remove_constraint(&pair);
	area.set_space(nullptr);
}

TEST(Step2DSW, PausedStepMovesNothing) {
	World w(98);
	Bodies bodies;
	Body2DSW *a = bodies.add(w.space), *b = bodies.add(w.space);
	Body2DSW *k = bodies.add(w.space, PS::BODY_MODE_KINEMATIC);
	a->set_state(PS::BODY_STATE_TRANSFORM, Matrix32(0.3f, Vector2(1, 2)));
	a->set_linear_velocity(Vector2(3, 4));
	a->set_angular_velocity(0.7f);
	k->set_state(PS::BODY_STATE_TRANSFORM, Matrix32());
	k->set_state(PS::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(5, 0)));
	RecordingConstraint ab("ab", a, b);
	Matrix32 ta = a->get_transform(), tk = k->get_transform();
	Step2DSW step;
	for (float delta : { 0.0f, -1.0f / 60, NAN }) {
		step.step(&w.space, delta, 8);
		EXPECT_EQ(memcmp(&ta, &a->get_transform(), sizeof(Matrix32)), 0);
		EXPECT_EQ(memcmp(&tk, &k->get_transform(), sizeof(Matrix32)), 0);
		EXPECT_EQ(a->get_linear_velocity(), Vector2(3, 4));
		EXPECT_EQ(a->get_angular_velocity(), 0.7f);
		EXPECT_EQ(ab.solves, 0);
		EXPECT_FALSE(w.space.is_locked());
	}
	step.step(&w.space, 1.0f / 60, 8);
	EXPECT_EQ(ab.solves, 8);
	EXPECT_EQ(k->get_transform().get_origin(), Vector2(5, 0));
}

/* Semi-implicit Euler: v += g dt, then x += v dt, in float, step by step. */
TEST(Step2DSW, BallisticFlightMatchesClosedForm) {
	World w(10);
	Bodies bodies;
	Body2DSW *body = bodies.add(w.space);
	body->set_linear_velocity(Vector2(3, -20));
	const float dt = 1.0f / 60;
	Step2DSW step;
	float vx = 3, vy = -20, x = 0, y = 0;
	for (int i = 0; i < 60; i++) {
		step.step(&w.space, dt, 8);
		vy += real_t(10 * 1) * real_t(1) * dt; // gravity x mass x inverse mass x dt
		x += vx * dt;
		y += vy * dt;
	}
	EXPECT_EQ(body->get_linear_velocity().x, vx);
	EXPECT_EQ(body->get_linear_velocity().y, vy);
	EXPECT_FLOAT_EQ(body->get_transform().get_origin().x, x);
	EXPECT_FLOAT_EQ(body->get_transform().get_origin().y, y);
	// Against the continuous closed form with the discrete offset: after n
	// steps y = n v0 dt + g dt^2 n (n + 1) / 2.
	double n = 60, closed = n * -20 * dt + 10.0 * dt * dt * n * (n + 1) / 2;
	EXPECT_NEAR(body->get_transform().get_origin().y, closed, 1e-4);
	EXPECT_EQ(w.space.get_active_objects(), 1);
}

TEST(Step2DSW, HugeIslandNeedsNoDeepStack) {
	World w;
	const int count = 100000;
	std::vector<Body2DSW> bodies(count);
	std::vector<std::unique_ptr<RecordingConstraint>> links;
	links.reserve(count - 1);
	for (Body2DSW &b : bodies)
		b.set_space(&w.space);
	for (int i = 0; i + 1 < count; i++)
		links.push_back(std::make_unique<RecordingConstraint>("", &bodies[i], &bodies[i + 1]));
	Step2DSW step;
	step.step(&w.space, 1.0f / 60, 1);
	EXPECT_EQ(w.space.get_island_count(), 1);
	EXPECT_EQ(links.front()->solves, 1);
	EXPECT_EQ(links.back()->solves, 1);
	links.clear();
	for (Body2DSW &b : bodies)
		b.set_space(nullptr);
}

namespace {

/* A force-integration receiver: keeps the argument count and runs what the
 * test asks of it inside the callback. */
class StateReceiver : public Object {
	OBJ_TYPE(StateReceiver, Object);

	Variant _on_state(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
		r_error.error = Variant::CallError::CALL_OK;
		argcounts.push_back(p_argcount);
		Object *arg = *p_args[0];
		state = arg ? arg->cast_to<Physics2DDirectBodyStateSW>() : nullptr;
		if (action)
			action(state);
		return Variant();
	}

protected:
	static void _bind_methods() {
		MethodInfo mi;
		mi.name = "on_state";
		ObjectTypeDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "on_state", &StateReceiver::_on_state, mi);
	}

public:
	std::vector<int> argcounts;
	Physics2DDirectBodyStateSW *state = nullptr;
	std::function<void(Physics2DDirectBodyStateSW *)> action;
};

/* The server's one state object for the length of a test. */
struct DirectState {
	Physics2DDirectBodyStateSW *state = memnew(Physics2DDirectBodyStateSW);
	~DirectState() { memdelete(state); }
};

} // namespace

TEST(Physics2DDirectBodyStateSW, CallbackSeesAndChangesItsBody) {
	DirectState ds;
	ds.state->step = 1.0f / 60;
	World w;
	w.default_area.set_param(PS::AREA_PARAM_LINEAR_DAMP, 0.1);
	Bodies bodies;
	Body2DSW *body = bodies.add(w.space);
	body->set_linear_velocity(Vector2(60, 0));
	StateReceiver *receiver = memnew(StateReceiver);
	body->set_force_integration_callback(receiver, "on_state");
	Step2DSW step;
	step.step(&w.space, 1.0f / 60, 8);
	EXPECT_TRUE(body->get_state_query_entry().in_list());

	Vector2 default_integrated;
	receiver->action = [&](Physics2DDirectBodyStateSW *s) {
		s->set_linear_velocity(Vector2(60, 0));
		s->integrate_forces();
		default_integrated = s->get_linear_velocity();
		s->set_sleep_state(true);
	};
	w.space.call_queries();
	EXPECT_EQ(receiver->argcounts, std::vector<int>{ 1 }); // no user data: one argument
	EXPECT_EQ(receiver->state, ds.state);
	EXPECT_FLOAT_EQ(default_integrated.x, 59.9f);
	EXPECT_FLOAT_EQ(default_integrated.y, 0);
	EXPECT_FALSE(body->is_active());
	EXPECT_EQ(ds.state->get_space_state(), w.space.get_direct_state());

	body->set_force_integration_callback(receiver, "on_state", 7);
	body->set_active(true);
	receiver->action = nullptr;
	step.step(&w.space, 1.0f / 60, 8);
	w.space.call_queries();
	EXPECT_EQ(receiver->argcounts, (std::vector<int>{ 1, 2 }));

	// A receiver that is gone switches the callback off.
	memdelete(receiver);
	step.step(&w.space, 1.0f / 60, 8);
	w.space.call_queries();
	EXPECT_FALSE(body->has_force_integration_callback());
}

TEST(Physics2DDirectBodyStateSW, ContactIndexChecks) {
	DirectState ds;
	World w;
	Bodies bodies;
	Body2DSW *body = bodies.add(w.space);
	ds.state->body = body;
	ReportCapture capture;
	EXPECT_EQ(ds.state->get_contact_count(), 0);
	EXPECT_EQ(ds.state->get_contact_local_pos(0), Vector2());
	EXPECT_EQ(ds.state->get_contact_local_shape(-1), -1);
	EXPECT_EQ(ds.state->get_contact_collider(0), RID());
	EXPECT_EQ(ds.state->get_contact_collider_id(0), 0u);
	EXPECT_EQ(ds.state->get_contact_collider_shape_metadata(0).get_type(), Variant::NIL);
	ASSERT_EQ(capture.count(), 5u);
	for (const Report &r : capture.reports)
		EXPECT_EQ(r.error, "Index p_contact_idx out of size (body->contact_count).");

	// A collider that is not a body (or is gone) has no metadata, silently.
	body->set_max_contacts_reported(1);
	body->report_contact(Vector2(1, 2), Vector2(0, 1), 0.5f, 0, Vector2(3, 4), 0, 42, RID(), Vector2(5, 6));
	capture.clear();
	EXPECT_EQ(ds.state->get_contact_collider_shape_metadata(0).get_type(), Variant::NIL);
	EXPECT_EQ(ds.state->get_contact_collider_id(0), 42u);
	EXPECT_EQ(ds.state->get_contact_collider_velocity_at_pos(0), Vector2(5, 6));
	EXPECT_TRUE(capture.empty());
	ds.state->body = nullptr;
}

TEST(Physics2DDirectBodyStateSW, BodyFreedInItsOwnCallback) {
	DirectState ds;
	World w;
	Body2DSW *body = memnew(Body2DSW);
	body->set_space(&w.space);
	StateReceiver *receiver = memnew(StateReceiver);
	body->set_force_integration_callback(receiver, "on_state");
	Step2DSW step;
	step.step(&w.space, 1.0f / 60, 8);
	receiver->action = [&](Physics2DDirectBodyStateSW *) {
		body->set_space(nullptr);
		memdelete(body);
	};
	w.space.call_queries();
	EXPECT_EQ(receiver->argcounts.size(), 1u);
	// The kept state no longer reaches the freed body: it reports and
	// answers its defaults.
	EXPECT_EQ(ds.state->body, nullptr);
	ReportCapture capture;
	EXPECT_EQ(ds.state->get_linear_velocity(), Vector2());
	EXPECT_EQ(ds.state->get_contact_count(), 0);
	ds.state->set_sleep_state(true);
	EXPECT_EQ(capture.count(), 3u);
	step.step(&w.space, 1.0f / 60, 8);
	memdelete(receiver);
}

/* The walk keeps the order of a recursive depth-first walk: the chains of a
 * random graph (with static and kinematic bodies in it) are those of the
 * plain recursion. */
TEST(Step2DSW, IslandChainsFollowTheRecursiveOrder) {
	World w;
	Bodies bodies;
	std::vector<Body2DSW *> all;
	uint32_t seed = 12345;
	auto rnd = [&](uint32_t p_n) {
		seed = seed * 1664525u + 1013904223u;
		return (seed >> 8) % p_n;
	};
	for (int i = 0; i < 60; i++) {
		uint32_t kind = rnd(10);
		all.push_back(bodies.add(w.space, kind == 0 ? PS::BODY_MODE_STATIC : kind == 1 ? PS::BODY_MODE_KINEMATIC
		                                                                               : PS::BODY_MODE_RIGID));
		if (kind == 1)
			all.back()->set_max_contacts_reported(1);
	}
	std::vector<std::unique_ptr<RecordingConstraint>> cs;
	for (int i = 0; i < 90; i++) {
		Body2DSW *a = all[rnd(60)], *b = all[rnd(60)];
		if (a != b)
			cs.push_back(std::make_unique<RecordingConstraint>("", a, b));
	}

	IslandChains<Body2DSW, Constraint2DSW> chains;
	chains.walk_space<PS>(w.space, [](Constraint2DSW *p_c) { return p_c->get_body_ptr(); });

	Step2DSW step;
	step.step(&w.space, 1.0f / 60, 1);
	chains.expect_followed();
}

/* A neighbour that changes wakes sleeping rigid partners, never characters;
 * a shape's new data reaches its objects' boxes. */
TEST(Step2DSW, NeighboursWakeRigidBodiesOnly) {
	World w;
	Bodies bodies;
	Body2DSW *mover = bodies.add(w.space), *rigid = bodies.add(w.space), *character = bodies.add(w.space, PS::BODY_MODE_CHARACTER);
	RecordingConstraint a("a", mover, rigid), b("b", mover, character);
	rigid->set_active(false);
	character->set_active(false);
	RectangleShape2DSW shape;
	shape.set_data(Vector2(1, 1));
	mover->add_shape(&shape); // a shape change wakes the neighbours
	EXPECT_TRUE(rigid->is_active());
	EXPECT_FALSE(character->is_active());
	float before = mover->get_shape_aabb(0).size.x;
	shape.set_data(Vector2(4, 1));
	EXPECT_GT(mover->get_shape_aabb(0).size.x, before * 3);
	mover->set_space(nullptr);
	mover->remove_shape(0);
}
