// The 3D rigid and kinematic bodies over the recording physics server: every
// setter's server call and refusal, velocities inside and outside the
// per-step callback driven with a fake body state, the order of that
// callback's effects, the contact monitor fed consecutive contact sets (with
// bodies leaving and re-entering the tree, freed while touching, handlers
// freeing either side), and the kinematic queries' masks and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/message_queue.h"
#include "scene/3d/physics_body.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "scene/resources/sphere_shape.h"
#include "scene/resources/world.h"
#include "tests/scene/scene_servers.h"
#include "tests/servers/binding_check.h"
#include "tests/support/report_capture.h"

namespace {

/* Logs the body's signals as "name" or "name body_shape,local_shape", with
 * " null" when no object came along, and runs a hook after each. */
class BodyListener : public Object {
	OBJ_TYPE(BodyListener, Object);

protected:
	static void _bind_methods() {
		// The listener connects its handlers by name, and these bindings are what make the names
		// resolvable. A handler left out here could not be reached through connect.
		ObjectTypeDB::bind_method("_object", &BodyListener::_object);
		ObjectTypeDB::bind_method("_shape", &BodyListener::_shape);
		ObjectTypeDB::bind_method("_plain", &BodyListener::_plain);
	}

public:
	std::vector<std::string> log;
	// Runs after the entry is logged, so a handler that frees a body still leaves its signal in
	// the log. It receives the bare signal name, without the shape pair or " null", which lets a
	// test compare it directly.
	std::function<void(const std::string &)> on_signal;

	void note(const std::string &p_entry, const String &p_signal) {
		log.push_back(p_entry);
		if (on_signal)
			on_signal(p_signal.utf8().get_data());
	}
	void _plain(const String &p_signal) { note(p_signal.utf8().get_data(), p_signal); }
	// The signal name is not sent by the body. It is the extra argument bound in listen and
	// arrives after the signal's own arguments, so one method can serve both enter and exit.
	void _object(Object *p_obj, const String &p_signal) {
		note(std::string(p_signal.utf8().get_data()) + (p_obj ? "" : " null"), p_signal);
	}
	// The logged pair has the other body's shape first and the listened body's own shape second:
	// "body_enter_shape 1,0" is shape 1 of the other body against shape 0 of this one.
	void _shape(int p_id, Object *p_obj, int p_body_shape, int p_local_shape, const String &p_signal) {
		(void)p_id;
		note(std::string(p_signal.utf8().get_data()) + " " + std::to_string(p_body_shape) + "," + std::to_string(p_local_shape) + (p_obj ? "" : " null"), p_signal);
	}
	void listen(Object *p_body) {
		for (const char *name : { "body_enter", "body_exit" })
			p_body->connect(name, this, "_object", varray(name));
		for (const char *name : { "body_enter_shape", "body_exit_shape" })
			p_body->connect(name, this, "_shape", varray(name));
		// This signal carries no arguments, so the bound name is the only thing the handler
		// receives.
		p_body->connect("sleeping_state_changed", this, "_plain", varray("sleeping_state_changed"));
	}
};

using Log = std::vector<std::string>;

// Every test starts with one rigid body in the tree, holding one sphere, with the listener
// connected and the call log empty. No simulation runs: a test fills the fake state and passes it
// to the body's callback itself, then compares the signals logged and the server calls recorded.
class RigidBodyTest : public testing::Test {
protected:
	SceneTree *tree = nullptr;
	// Set only when the fixture had to create the queue. It stays null when a queue already
	// existed, and TearDown then leaves that queue alone.
	MessageQueue *own_queue = nullptr;
	SceneServers *s = nullptr;
	RigidBody *body = nullptr;
	BodyListener *listener = nullptr;
	// Lives for the whole test, so contacts, velocities and the sleep flag carry over from one
	// step to the next unless the test replaces them.
	FakeBodyState3D state;

	void SetUp() override {
		if (!MessageQueue::get_singleton())
			own_queue = memnew(MessageQueue);
		register_scene_types();
		// Registration has to come before the listener is connected, because it is what runs the
		// listener's _bind_methods.
		ObjectTypeDB::register_type<BodyListener>();
		s = scene_servers();
		tree = memnew(SceneTree);
		tree->init();
		// The world gives bodies under the root a space to belong to, so it is set before the
		// first body is added.
		tree->get_root()->set_world(Ref<World>(memnew(World)));
		MessageQueue::get_singleton()->flush();
		body = memnew(RigidBody);
		body->add_shape(Ref<SphereShape>(memnew(SphereShape)));
		tree->get_root()->add_child(body);
		listener = memnew(BodyListener);
		listener->listen(body);
		tree->iteration(1.0f / 60); // the transform of entering the tree is sent
		// Drops the calls made while building the fixture, so a test sees only what it causes
		// itself.
		s->clear_calls();
	}
	void TearDown() override {
		// A test may free the body from a handler and null this pointer. Without the check the
		// body would be deleted twice.
		if (body)
			memdelete(body);
		memdelete(listener);
		tree->finish();
		memdelete(tree);
		// Messages still queued are delivered after the tree is gone but before the queue itself
		// may be deleted. In the other order there would be no queue left to flush.
		MessageQueue::get_singleton()->flush();
		if (own_queue)
			memdelete(own_queue);
	}
	const std::vector<RecordedCall> &calls() const { return s->physics.rec.calls; }
	std::vector<std::string> names() const { return s->physics.rec.names(); }
	// Returns the log and empties it, so each expectation covers just the signals since the
	// previous take. Tests also call it and ignore the result to discard signals that are only
	// preparation.
	Log take() {
		Log out = listener->log;
		listener->log.clear();
		return out;
	}
	// Calls the body directly with the fake state, the way the server would through the registered
	// callback. Contacts from an earlier step_touching are still in the state and are reported
	// again.
	void step() { body->_direct_state_changed(&state); }
	/* A step whose reported contacts are (object, body shape, local shape). */
	struct Touch {
		Object *obj;
		int body_shape, local_shape;
	};
	// The list is the complete contact set of the step, not a change to the last one: a pair
	// missing from it has ended, and an empty list ends them all.
	void step_touching(const std::vector<Touch> &p_touches) {
		state.contacts.clear();
		for (const Touch &t : p_touches) {
			FakeBodyState3D::Contact c;
			// Only the id goes into the state, and it is read before the step starts. The objects
			// must therefore be alive when this is called, but a handler may free them during the
			// step.
			c.collider_id = t.obj->get_instance_ID();
			c.collider_shape = t.body_shape;
			c.local_shape = t.local_shape;
			state.contacts.push_back(c);
		}
		step();
	}
	/* A body with n spheres, in the tree. */
	StaticBody *other(int p_shapes = 2) {
		// The caller owns the body and must free it, which also takes it out of the tree.
		StaticBody *b = memnew(StaticBody);
		for (int i = 0; i < p_shapes; i++)
			b->add_shape(Ref<SphereShape>(memnew(SphereShape)));
		tree->get_root()->add_child(b);
		return b;
	}
	// Gives -1 while the monitor is off, so that a missing map is not mistaken for an empty one,
	// which gives 0.
	int map_size() const { return body->get_contact_monitor() ? body->get_contact_monitor()->body_map.size() : -1; }
};

} // namespace

TEST_F(RigidBodyTest, ANewBodyHasItsDefaultsAndRegistersItsCallback) {
	RigidBody *fresh = memnew(RigidBody);
	// Stops the test here when nothing was recorded, since back() on an empty vector is undefined.
	ASSERT_FALSE(calls().empty());
	const RecordedCall &last = calls().back();
	// Registering the callback is the last call of construction. Its arguments are the body's RID,
	// the receiving object, the method name and the user data, which must be nil here.
	EXPECT_EQ(last.name, "body_set_force_integration_callback");
	EXPECT_EQ(String(last.args[2]), "_direct_state_changed");
	EXPECT_EQ(last.args[3].get_type(), Variant::NIL);
	EXPECT_EQ(last.args[1].operator Object *(), fresh);
	// The one setting sent: the server's body starts unable to sleep, the node able to.
	std::vector<std::vector<Variant>> states;
	for (const RecordedCall &c : calls()) {
		if (c.name == "body_set_state" && RID(c.args[0]) == fresh->get_rid())
			states.push_back(c.args);
		// Construction must send no parameter and no mode at all. The getters below therefore
		// report the node's own stored defaults, not something it has pushed to the server.
		EXPECT_TRUE(c.name != "body_set_param" && c.name != "body_set_mode") << c.name;
	}
	ASSERT_EQ(states.size(), 1u);
	EXPECT_TRUE(same_values(states[0], { fresh->get_rid(), PhysicsServer::BODY_STATE_CAN_SLEEP, true }));
	EXPECT_EQ(fresh->get_mode(), RigidBody::MODE_RIGID);
	EXPECT_EQ(fresh->get_mass(), 1.0f);
	// Weight is mass times 9.8, so a mass of 1 gives 9.8. In the setter test a weight of 19.6 is
	// sent to the server as a mass of 2.
	EXPECT_FLOAT_EQ(fresh->get_weight(), 9.8f);
	EXPECT_EQ(fresh->get_friction(), 1.0f);
	EXPECT_EQ(fresh->get_bounce(), 0.0f);
	EXPECT_EQ(fresh->get_gravity_scale(), 1.0f);
	// -1 is the lowest damp the setters accept. The refusal test passes -1.5 and -2 and gets a
	// report for each.
	EXPECT_EQ(fresh->get_linear_damp(), -1.0f);
	EXPECT_EQ(fresh->get_angular_damp(), -1.0f);
	EXPECT_EQ(fresh->get_linear_velocity(), Vector3());
	EXPECT_FALSE(fresh->is_sleeping());
	EXPECT_TRUE(fresh->is_able_to_sleep());
	EXPECT_FALSE(fresh->is_using_continuous_collision_detection());
	EXPECT_EQ(fresh->get_axis_lock(), RigidBody::AXIS_LOCK_DISABLED);
	EXPECT_EQ(fresh->get_max_contacts_reported(), 0);
	EXPECT_FALSE(fresh->is_using_custom_integrator());
	EXPECT_FALSE(fresh->is_contact_monitor_enabled());
	// The inverse of the default mass, 1 / 1. The kinematic body further down answers 0 instead.
	EXPECT_EQ(fresh->get_inverse_mass(), 1.0f);
	memdelete(fresh);

	// The constants, and the kinematic body's defaults.
	const struct Constant {
		const char *name;
		int value;
	} constants[] = { { "MODE_STATIC", 1 }, { "MODE_KINEMATIC", 3 }, { "MODE_RIGID", 0 }, { "MODE_CHARACTER", 2 } };
	for (const Constant &c : constants) {
		// Needed because MODE_RIGID is 0: the value alone could not tell a real zero from a
		// constant that was not found.
		bool found = false;
		EXPECT_EQ(ObjectTypeDB::get_integer_constant("RigidBody", c.name, &found), c.value) << c.name;
		EXPECT_TRUE(found) << c.name;
	}
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("KinematicBody"), StringName("PhysicsBody"));
	EXPECT_TRUE(ObjectTypeDB::can_instance("RigidBody"));
	KinematicBody *k = memnew(KinematicBody);
	EXPECT_EQ(k->get_collision_margin(), 0.001f);
	EXPECT_EQ(k->get_inverse_mass(), 0.0f);
	EXPECT_TRUE(k->can_collide_with_static_bodies() && k->can_collide_with_rigid_bodies() && k->can_collide_with_kinematic_bodies() && k->can_collide_with_character_bodies());
	memdelete(k);
}

TEST_F(RigidBodyTest, EachSetterSendsItsServerCallEveryTime) {
	// One setter call with the server call it must cause. a is the argument after the RID and b
	// the one after that, where a nil b means there is nothing further to compare. The rows run in
	// order on the same body, so values set by earlier rows are still in force later.
	const struct Row {
		std::function<void(RigidBody *)> act;
		const char *call;
		Variant a, b;
	} rows[] = {
		{ [](RigidBody *b) { b->set_mass(2); }, "body_set_param", PhysicsServer::BODY_PARAM_MASS, 2.0f },
		{ [](RigidBody *b) { b->set_weight(19.6f); }, "body_set_param", PhysicsServer::BODY_PARAM_MASS, 2.0f },
		{ [](RigidBody *b) { b->set_friction(0.5f); }, "body_set_param", PhysicsServer::BODY_PARAM_FRICTION, 0.5f },
		{ [](RigidBody *b) { b->set_bounce(0.25f); }, "body_set_param", PhysicsServer::BODY_PARAM_BOUNCE, 0.25f },
		{ [](RigidBody *b) { b->set_gravity_scale(-3); }, "body_set_param", PhysicsServer::BODY_PARAM_GRAVITY_SCALE, -3.0f },
		{ [](RigidBody *b) { b->set_linear_damp(-1); }, "body_set_param", PhysicsServer::BODY_PARAM_LINEAR_DAMP, -1.0f },
		{ [](RigidBody *b) { b->set_angular_damp(4); }, "body_set_param", PhysicsServer::BODY_PARAM_ANGULAR_DAMP, 4.0f },
		{ [](RigidBody *b) { b->set_mode(RigidBody::MODE_KINEMATIC); }, "body_set_mode", PhysicsServer::BODY_MODE_KINEMATIC, Variant() },
		{ [](RigidBody *b) { b->set_mode(RigidBody::MODE_STATIC); }, "body_set_mode", PhysicsServer::BODY_MODE_STATIC, Variant() },
		{ [](RigidBody *b) { b->set_mode(RigidBody::MODE_CHARACTER); }, "body_set_mode", PhysicsServer::BODY_MODE_CHARACTER, Variant() },
		{ [](RigidBody *b) { b->set_mode(RigidBody::MODE_RIGID); }, "body_set_mode", PhysicsServer::BODY_MODE_RIGID, Variant() },
		{ [](RigidBody *b) { b->set_axis_lock(RigidBody::AXIS_LOCK_Y); }, "body_set_axis_lock", PhysicsServer::BODY_AXIS_LOCK_Y, Variant() },
		{ [](RigidBody *b) { b->set_use_continuous_collision_detection(true); }, "body_set_enable_continuous_collision_detection", true, Variant() },
		{ [](RigidBody *b) { b->set_max_contacts_reported(5); }, "body_set_max_contacts_reported", 5, Variant() },
		{ [](RigidBody *b) { b->set_sleeping(true); }, "body_set_state", PhysicsServer::BODY_STATE_SLEEPING, true },
		{ [](RigidBody *b) { b->set_can_sleep(false); }, "body_set_state", PhysicsServer::BODY_STATE_CAN_SLEEP, false },
		{ [](RigidBody *b) { b->set_linear_velocity(Vector3(1, 2, 3)); }, "body_set_state", PhysicsServer::BODY_STATE_LINEAR_VELOCITY, Vector3(1, 2, 3) },
		{ [](RigidBody *b) { b->set_angular_velocity(Vector3(0, 1, 0)); }, "body_set_state", PhysicsServer::BODY_STATE_ANGULAR_VELOCITY, Vector3(0, 1, 0) },
		{ [](RigidBody *b) { b->apply_impulse(Vector3(0, 1, 0), Vector3(2, 0, 0)); }, "body_apply_impulse", Vector3(0, 1, 0), Vector3(2, 0, 0) },
	};
	for (const Row &r : rows) {
		// The second pass sets the value the body already has and must send the call again. A
		// setter that skipped unchanged values would fail here with an empty list.
		for (int twice = 0; twice < 2; twice++) {
			s->clear_calls();
			r.act(body);
			// Exactly one call is allowed, so a setter with a side effect on the server fails too.
			// Being an assertion, it also protects the read of calls()[0] below.
			ASSERT_EQ(names(), (std::vector<std::string>{ r.call })) << r.call;
			const RecordedCall &c = calls()[0];
			EXPECT_EQ(RID(c.args[0]), body->get_rid());
			EXPECT_EQ(c.args[1], r.a) << r.call;
			// Calls such as body_set_mode end after one value, so reading a third argument for
			// them would run past the list.
			if (r.b.get_type() != Variant::NIL) {
				EXPECT_EQ(c.args[2], r.b) << r.call;
			}
		}
	}
	EXPECT_EQ(body->get_mass(), 2.0f);
	EXPECT_EQ(body->get_friction(), 0.5f);
	// Still asleep as far as the node knows: the rows after set_sleeping(true) forbid sleep, set
	// velocities and apply an impulse, and none of them changes the stored flag.
	EXPECT_TRUE(body->is_sleeping());
	EXPECT_FALSE(body->is_able_to_sleep());

	// A mode outside the enumeration is stored and sends nothing.
	s->clear_calls();
	// Going through the property lets a plain integer in that the enumeration does not have. It
	// matches none of the four modes, so no body_set_mode follows.
	body->set("mode", 7);
	EXPECT_EQ(int(body->get("mode")), 7);
	EXPECT_TRUE(names().empty());
	// The custom integrator is sent on a change only.
	body->set_use_custom_integrator(true);
	// This call repeats the stored value and is dropped. Of the three calls only the first and the
	// last change it, hence two server calls.
	body->set_use_custom_integrator(true);
	body->set_use_custom_integrator(false);
	EXPECT_EQ(names(), (std::vector<std::string>{ "body_set_omit_force_integration", "body_set_omit_force_integration" }));
}

TEST_F(RigidBodyTest, RefusedValuesAreReportedAndChangeNothing) {
	// One bad use and the single report it must produce. The last three rows are not range checks:
	// two need a contact monitor while none is on, and one passes the callback an object that is
	// not a body state.
	const struct Row {
		std::function<void(RigidBody *)> act;
		const char *text;
	} rows[] = {
		{ [](RigidBody *b) { b->set_mass(0); }, "Condition ' p_mass<=0 ' is true." },
		{ [](RigidBody *b) { b->set_weight(0); }, "Condition ' p_weight<=0 ' is true." },
		{ [](RigidBody *b) { b->set_friction(1.5f); }, "Condition ' p_friction<0 || p_friction>1 ' is true." },
		{ [](RigidBody *b) { b->set_bounce(-0.1f); }, "Condition ' p_bounce<0 || p_bounce>1 ' is true." },
		{ [](RigidBody *b) { b->set_linear_damp(-1.5f); }, "Condition ' p_linear_damp<-1 ' is true." },
		{ [](RigidBody *b) { b->set_angular_damp(-2); }, "Condition ' p_angular_damp<-1 ' is true." },
		{ [](RigidBody *b) { (void)b->get_colliding_bodies(); }, "Condition ' !contact_monitor ' is true. returned: Array()" },
		{ [](RigidBody *b) { b->_body_enter_tree(b->get_instance_ID()); }, "Parameter ' contact_monitor ' is null." },
		{ [](RigidBody *b) { b->call("_direct_state_changed", b); }, "Parameter ' state ' is null." },
	};
	for (const Row &r : rows) {
		s->clear_calls();
		// Created anew for each row, so the comparison holds that row's report alone, and a second
		// report from the same call would fail it.
		ReportCapture reports;
		r.act(body);
		EXPECT_EQ(reports.texts(), (std::vector<std::string>{ r.text }));
		EXPECT_TRUE(names().empty()) << r.text;
	}
	// The refused calls must leave the defaults in place, which shows that each check comes before
	// the value is stored.
	EXPECT_EQ(body->get_mass(), 1.0f);
	EXPECT_EQ(body->get_friction(), 1.0f);
	EXPECT_EQ(body->get_bounce(), 0.0f);
	EXPECT_EQ(body->get_linear_damp(), -1.0f);
	EXPECT_EQ(body->get_angular_damp(), -1.0f);
	EXPECT_TRUE(take().empty());
}

TEST_F(RigidBodyTest, VelocitiesGoToTheStateInsideTheCallbackAndToTheServerOutside) {
	// Outside: the axis velocity sends its argument and stores the result.
	body->set_linear_velocity(Vector3(3, -2, 0));
	s->clear_calls();
	// Only the velocity along the given axis is replaced. From (3, -2, 0) the y part -2 is dropped
	// and 5 put in its place, giving (3, 5, 0), while x keeps its 3.
	body->set_axis_velocity(Vector3(0, 5, 0));
	ASSERT_EQ(names(), (std::vector<std::string>{ "body_set_axis_velocity" }));
	EXPECT_EQ(Vector3(calls()[0].args[1]), Vector3(0, 5, 0));
	EXPECT_EQ(body->get_linear_velocity(), Vector3(3, 5, 0));
	s->clear_calls();
	// A zero vector has no direction, so there is no component to replace and the velocity must
	// come out unchanged.
	body->set_axis_velocity(Vector3());
	EXPECT_EQ(body->get_linear_velocity(), Vector3(3, 5, 0));

	// Inside (from a handler of the sleep change): the state takes them, the
	// server sees only the impulse.
	state.linear_velocity = Vector3(3, -2, 0);
	// The body is awake, so this flag makes the step emit "sleeping_state_changed". That signal is
	// how the test gets its code to run while the callback is still active.
	state.sleeping = true;
	listener->on_signal = [&](const std::string &) {
		body->set_axis_velocity(Vector3(0, 5, 0));
		body->set_angular_velocity(Vector3(1, 0, 0));
		body->apply_impulse(Vector3(), Vector3(0, 1, 0));
	};
	s->clear_calls();
	step();
	EXPECT_EQ(take(), (Log{ "sleeping_state_changed" }));
	// The axis velocity arrives as a set_linear_velocity write. The body has already taken (3, -2,
	// 0) from the state when the handler runs, so the value written is (3, 5, 0).
	EXPECT_EQ(state.writes, (std::vector<std::string>{ "set_linear_velocity", "set_angular_velocity" }));
	EXPECT_EQ(state.linear_velocity, Vector3(3, 5, 0));
	EXPECT_EQ(body->get_linear_velocity(), Vector3(3, 5, 0));
	EXPECT_EQ(body->get_angular_velocity(), Vector3(1, 0, 0));
	EXPECT_EQ(names(), (std::vector<std::string>{ "body_apply_impulse" }));

	// After the step the setters talk to the server again.
	listener->on_signal = nullptr;
	state.writes.clear();
	s->clear_calls();
	// The body must stop using the state once the callback returns. If it still held on to it,
	// this write would land in the fake state and the server would see nothing.
	body->set_linear_velocity(Vector3(1, 0, 0));
	EXPECT_TRUE(state.writes.empty());
	EXPECT_EQ(names(), (std::vector<std::string>{ "body_set_state" }));
}

TEST_F(RigidBodyTest, TheCallbackShowsTheStepBeforeHandlersAndDoesNotSendTheTransformBack) {
	// Both the rotation and the origin differ from the identity, so a callback that applied only
	// one of them would be noticed.
	const Transform moved(Matrix3(Vector3(0, 1, 0), 0.5f), Vector3(1, 2, 3));
	state.transform = moved;
	state.linear_velocity = Vector3(0, -1, 0);
	state.angular_velocity = Vector3(0, 0, 2);
	state.sleeping = true;
	// The expectations sit inside the handler and would be skipped in silence if the signal never
	// came. This flag proves that they ran.
	bool seen = false;
	listener->on_signal = [&](const std::string &) {
		seen = true;
		EXPECT_LT(body->get_global_transform().origin.distance_to(moved.origin), 1e-5f);
		EXPECT_LT(body->get_global_transform().basis.get_axis(0).distance_to(moved.basis.get_axis(0)), 1e-5f);
		EXPECT_EQ(body->get_linear_velocity(), Vector3(0, -1, 0));
		EXPECT_EQ(body->get_angular_velocity(), Vector3(0, 0, 2));
		EXPECT_TRUE(body->is_sleeping());
	};
	step();
	EXPECT_TRUE(seen);
	EXPECT_EQ(take(), (Log{ "sleeping_state_changed" }));
	// Same sleep state: no signal; set_sleeping emits none either.
	step();
	// The stored sleep flag does change here, from true to false, but the signal comes from the
	// callback and not from the setter.
	body->set_sleeping(false);
	EXPECT_TRUE(take().empty());
	// The transform reached the node without a notification: nothing is sent
	// to the server on the tree's next pass.
	s->clear_calls();
	tree->iteration(1.0f / 60);
	// set_sleeping(false) above sends a body_set_state of its own, which is why the calls were
	// cleared after it. A body_set_state found now would be the received transform going back to
	// the server.
	for (const RecordedCall &c : calls())
		EXPECT_NE(c.name, "body_set_state") << String(c.args[1]).utf8().get_data() << " " << String(c.args[2]).utf8().get_data();
}

TEST_F(RigidBodyTest, TheContactMonitorTurnsContactSetsIntoSignals) {
	StaticBody *a = other();
	StaticBody *b = other();
	body->set_contact_monitor(true);
	// touches is the whole contact set of the step, and entries is the number of bodies the
	// monitor must hold afterwards, however many shape pairs each of them has.
	struct Step {
		const char *what;
		std::vector<Touch> touches;
		Log expected;
		int entries;
	};
	// Each row builds on the contacts left by the row before, so the order matters. In "new pair
	// twice" body a still has 1,0 and loses it, and its exits precede the enters of b. The pair
	// 1,0 of b is listed twice and gives two shape enters but one body_enter. When all leave, that
	// pair gives a single shape exit.
	const std::vector<Step> steps = {
		{ "nothing", {}, {}, 0 },
		{ "enter", { { a, 0, 0 } }, { "body_enter", "body_enter_shape 0,0" }, 1 },
		{ "same pair again", { { a, 0, 0 } }, {}, 1 },
		{ "extra pair", { { a, 0, 0 }, { a, 1, 0 } }, { "body_enter_shape 1,0" }, 1 },
		{ "one pair leaves", { { a, 1, 0 } }, { "body_exit_shape 0,0" }, 1 },
		{ "new pair twice, other leaves", { { b, 1, 0 }, { b, 1, 0 } }, { "body_exit", "body_exit_shape 1,0", "body_enter", "body_enter_shape 1,0", "body_enter_shape 1,0" }, 1 },
		{ "both contacts last", { { b, 1, 0 }, { b, 1, 0 } }, {}, 1 },
		{ "all leave", {}, { "body_exit", "body_exit_shape 1,0" }, 0 },
	};
	for (const Step &st : steps) {
		step_touching(st.touches);
		EXPECT_EQ(take(), st.expected) << st.what;
		EXPECT_EQ(map_size(), st.entries) << st.what;
	}

	// A touching body that leaves the tree emits its exits at once and stays
	// listed; back in the tree it emits its enters again.
	step_touching({ { a, 0, 0 }, { a, 1, 0 } });
	take();
	// No step runs here. The exits come from the other body's tree signal, one for the body and
	// one for each shape pair it still has.
	tree->get_root()->remove_child(a);
	EXPECT_EQ(take(), (Log{ "body_exit", "body_exit_shape 0,0", "body_exit_shape 1,0" }));
	// The entry survives the exit because its contacts have not ended. It is what lets the
	// re-entry below emit the same pairs without a new step.
	EXPECT_EQ(body->get_colliding_bodies().size(), 1);
	tree->get_root()->add_child(a);
	EXPECT_EQ(take(), (Log{ "body_enter", "body_enter_shape 0,0", "body_enter_shape 1,0" }));
	// Out of the tree when its pairs end: erased without signals.
	tree->get_root()->remove_child(a);
	take();
	step_touching({});
	EXPECT_TRUE(take().empty());
	EXPECT_EQ(map_size(), 0);
	// With its entry erased, coming back into the tree must not announce contacts that no longer
	// exist.
	tree->get_root()->add_child(a);
	EXPECT_TRUE(take().empty());

	// Turned off outside the step, a formerly touching body calls nothing.
	step_touching({ { b, 0, 0 } });
	take();
	body->set_contact_monitor(false);
	// The body was still touching when the monitor went away. Had its tree signals stayed
	// connected, leaving the tree would still reach the exit handler, which needs a monitor.
	tree->get_root()->remove_child(b);
	EXPECT_TRUE(take().empty());
	memdelete(a);
	memdelete(b);
}

TEST_F(RigidBodyTest, ContactShapeIndicesAreListIndices) {
	// An empty entry first: the server numbers only entries with a shape.
	StaticBody *a = memnew(StaticBody);
	// The empty entry takes list index 0 and pushes the sphere to index 1, while for the server
	// the sphere is shape 0.
	a->add_shape(Ref<Shape>());
	a->add_shape(Ref<SphereShape>(memnew(SphereShape)));
	tree->get_root()->add_child(a);
	body->set_contact_monitor(true);
	// The contact reports the server's shape 0 and the signal must say 1. The second number stays
	// 0, since the rigid body's only sphere is first in its own list.
	step_touching({ { a, 0, 0 } });
	EXPECT_EQ(take(), (Log{ "body_enter", "body_enter_shape 1,0" }));
	memdelete(a);
}

TEST_F(RigidBodyTest, HandlersCannotTurnTheMonitorOffAndMayFreeEitherBody) {
	StaticBody *a = other();
	body->set_contact_monitor(true);
	{
		ReportCapture reports;
		// The monitor is locked while the callback works through the contacts. Turning it off then
		// is refused with one report, and the shape enter that follows is still delivered.
		listener->on_signal = [&](const std::string &p_signal) {
			if (p_signal == "body_enter")
				body->set_contact_monitor(false);
		};
		step_touching({ { a, 0, 0 } });
		EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' contact_monitor->locked ' is true." }));
		EXPECT_TRUE(body->is_contact_monitor_enabled());
		EXPECT_EQ(take(), (Log{ "body_enter", "body_enter_shape 0,0" }));
	}
	// The other body freed in "body_enter": it leaves the tree at once, its
	// shape enters are not emitted and its entry ends silently at the next
	// step.
	StaticBody *b = other();
	listener->on_signal = [&](const std::string &p_signal) {
		// Body a is already touching, so the only new body is b. Nulling the pointer keeps the
		// handler from freeing it a second time.
		if (p_signal == "body_enter" && b) {
			memdelete(b);
			b = nullptr;
		}
	};
	// Freeing b inside its own "body_enter" nests the exit in the step: the tree signal fires
	// while the enter is still being handled. Its two pairs are still in the contact list, but no
	// shape signal may be sent for them.
	step_touching({ { a, 0, 0 }, { b, 0, 0 }, { b, 1, 0 } });
	EXPECT_EQ(take(), (Log{ "body_enter", "body_exit" }));
	// This contact set has only a, so the entry of b ends here without signals and the one entry
	// left is that of a, whose lasting contact is silent.
	step_touching({ { a, 0, 0 } });
	EXPECT_TRUE(take().empty());
	EXPECT_EQ(map_size(), 1);

	// This body freed by its own "body_exit" handler: nothing after it runs.
	listener->on_signal = [&](const std::string &p_signal) {
		if (p_signal == "body_exit") {
			// The body is deleted in the middle of its own callback, which must then return
			// without touching its members. Nulling the pointer tells TearDown that it is gone.
			memdelete(body);
			body = nullptr;
		}
	};
	StaticBody *c = other();
	state.contacts.clear();
	FakeBodyState3D::Contact touch;
	touch.collider_id = c->get_instance_ID();
	state.contacts.push_back(touch);
	// Exits are handled before enters, so the body is already gone when a's shape exit and the
	// enters of c would be due. The log must therefore stop at "body_exit".
	body->_direct_state_changed(&state); // a leaves, c enters
	EXPECT_EQ(body, nullptr);
	EXPECT_EQ(take(), (Log{ "body_exit" }));
	memdelete(a);
	memdelete(c);
}

TEST_F(RigidBodyTest, EntriesOfFreedBodiesDoNotStayInTheMap) {
	body->set_contact_monitor(true);
	// Every round uses a new body and must leave the map empty, so a single entry left behind
	// fails in the round that caused it.
	for (int i = 0; i < 1000; i++) {
		StaticBody *gone = other(1);
		step_touching({ { gone, 0, 0 } });
		memdelete(gone); // freed while touching: its exits come from the tree signal
		step_touching({});
		ASSERT_EQ(map_size(), 0) << i;
	}
	Log log = take();
	// Four signals a round, the enter and exit of the body and of its one shape pair, times 1000
	// rounds. Checking the size first also makes begin() + 4 below valid.
	ASSERT_EQ(log.size(), 4000u);
	EXPECT_EQ(Log(log.begin(), log.begin() + 4), (Log{ "body_enter", "body_enter_shape 0,0", "body_exit", "body_exit_shape 0,0" }));
	// An object that is no node takes an entry and emits nothing.
	Object *plain = memnew(Object);
	// The entry is made from the contact's id alone. With no tree to be in, the object gets none
	// of the enter or exit signals.
	step_touching({ { plain, 0, 0 } });
	EXPECT_EQ(map_size(), 1);
	EXPECT_EQ(body->get_colliding_bodies().size(), 1);
	memdelete(plain);
	// A freed object drops out of the list at once, without waiting for the next step to end its
	// contact.
	EXPECT_EQ(body->get_colliding_bodies().size(), 0);
	step_touching({});
	EXPECT_EQ(map_size(), 0);
	EXPECT_TRUE(take().empty());
}

TEST_F(RigidBodyTest, KinematicQueriesUseTheBodysMasksAndFailOutsideTheStep) {
	KinematicBody *k = memnew(KinematicBody);
	k->add_shape(Ref<SphereShape>(memnew(SphereShape)));
	// The two masks differ on purpose: the queries below must ask with 6, the body's layer mask,
	// and not with its collision mask of 1.
	k->set_layer_mask(6);
	k->set_collision_mask(1);
	{
		ReportCapture reports;
		EXPECT_EQ(k->move(Vector3(1, 0, 0)), Vector3());
		EXPECT_FALSE(k->can_teleport_to(Vector3()));
		EXPECT_FALSE(k->is_colliding());
		EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' !is_inside_tree() ' is true. returned: Vector3()", "Condition ' !is_inside_tree() ' is true. returned: false", "Condition ' !is_inside_tree() ' is true. returned: false" }));
	}
	tree->get_root()->add_child(k);
	{
		ReportCapture reports;
		// The body is in the tree now, but the recorder has no direct state to hand out yet, so
		// the queries get past the tree check and fail at the next one.
		EXPECT_EQ(k->move(Vector3(1, 0, 0)), Vector3());
		EXPECT_FALSE(k->can_teleport_to(Vector3()));
		EXPECT_EQ(k->get_collision_pos(), Vector3());
		EXPECT_EQ(k->get_collision_normal(), Vector3());
		EXPECT_EQ(k->get_collider(), nullptr);
		EXPECT_EQ(k->get_collider_shape(), -1);
		// Unlike the four collision getters above, this one answers zero without a report, so
		// seven calls give six texts.
		EXPECT_EQ(k->get_collider_velocity(), Vector3());
		EXPECT_EQ(reports.texts(), (std::vector<std::string>{
		                                   "Condition ' !dss ' is true. returned: Vector3()",
		                                   "Condition ' !dss ' is true. returned: false",
		                                   "Condition ' !colliding ' is true. returned: Vector3()",
		                                   "Condition ' !colliding ' is true. returned: Vector3()",
		                                   "Condition ' !colliding ' is true. returned: 0",
		                                   "Condition ' !colliding ' is true. returned: -1",
		                           }));
	}
	FakeSpaceState3D space;
	s->physics.rec.answers["space_get_direct_state"] = &space;
	const struct Row {
		std::function<void(KinematicBody *)> flags;
		// The type mask expected after the row's change. The changes add up on the same body: 15
		// loses 1 for static, 2 for kinematic, 4 for rigid and 8 for character, giving 14, 12, 8
		// and 0.
		uint32_t mask;
	} rows[] = {
		{ [](KinematicBody *) {}, 15 },
		{ [](KinematicBody *b) { b->set_collide_with_static_bodies(false); }, 14 },
		{ [](KinematicBody *b) { b->set_collide_with_kinematic_bodies(false); }, 12 },
		{ [](KinematicBody *b) { b->set_collide_with_rigid_bodies(false); }, 8 },
		{ [](KinematicBody *b) { b->set_collide_with_character_bodies(false); }, 0 },
	};
	for (const Row &r : rows) {
		r.flags(k);
		// The fake space has no entries, so nothing stops the motion and nothing of it is left
		// over to return.
		EXPECT_EQ(k->move(Vector3(1, 0, 0)), Vector3());
		EXPECT_EQ(space.asked.query, "cast_motion");
		EXPECT_EQ(space.asked.type_mask, r.mask);
		EXPECT_EQ(space.asked.layer_mask, 6u);
		EXPECT_TRUE(space.asked.exclude.has(k->get_rid()));
		EXPECT_TRUE(k->can_teleport_to(Vector3(5, 0, 0)));
		EXPECT_EQ(space.asked.query, "intersect_shape");
		EXPECT_EQ(space.asked.type_mask, r.mask);
	}
	// can_teleport_to does more than answer: on success the body is placed at the target. The
	// position is absolute, so each round ends at (5, 0, 0) wherever move had taken the body.
	EXPECT_EQ(k->get_global_transform().origin, Vector3(5, 0, 0));
	// The fake space is a local variable, so the recorder must forget its address before the test
	// returns and TearDown uses the server again.
	s->physics.rec.answers.erase("space_get_direct_state");
	memdelete(k);
}

TEST_F(RigidBodyTest, ScriptsSeeTheMethodsPropertiesAndSignalsInTheirOrder) {
	// Each row is a method name, one x for each argument and its default values, of which none has
	// any.
	expect_bound_methods("RigidBody", {
	                                          { "set_mode", "x", {} },
	                                          { "get_mode", "", {} },
	                                          { "set_mass", "x", {} },
	                                          { "get_mass", "", {} },
	                                          { "set_weight", "x", {} },
	                                          { "get_weight", "", {} },
	                                          { "set_friction", "x", {} },
	                                          { "get_friction", "", {} },
	                                          { "set_bounce", "x", {} },
	                                          { "get_bounce", "", {} },
	                                          { "set_linear_velocity", "x", {} },
	                                          { "get_linear_velocity", "", {} },
	                                          { "set_angular_velocity", "x", {} },
	                                          { "get_angular_velocity", "", {} },
	                                          { "set_gravity_scale", "x", {} },
	                                          { "get_gravity_scale", "", {} },
	                                          { "set_linear_damp", "x", {} },
	                                          { "get_linear_damp", "", {} },
	                                          { "set_angular_damp", "x", {} },
	                                          { "get_angular_damp", "", {} },
	                                          { "set_max_contacts_reported", "x", {} },
	                                          { "get_max_contacts_reported", "", {} },
	                                          { "set_use_custom_integrator", "x", {} },
	                                          { "is_using_custom_integrator", "", {} },
	                                          { "set_contact_monitor", "x", {} },
	                                          { "is_contact_monitor_enabled", "", {} },
	                                          { "set_use_continuous_collision_detection", "x", {} },
	                                          { "is_using_continuous_collision_detection", "", {} },
	                                          { "set_axis_velocity", "x", {} },
	                                          { "apply_impulse", "x,x", {} },
	                                          { "set_sleeping", "x", {} },
	                                          { "is_sleeping", "", {} },
	                                          { "set_can_sleep", "x", {} },
	                                          { "is_able_to_sleep", "", {} },
	                                          { "_direct_state_changed", "x", {} },
	                                          { "_body_enter_tree", "x", {} },
	                                          { "_body_exit_tree", "x", {} },
	                                          { "set_axis_lock", "x", {} },
	                                          { "get_axis_lock", "", {} },
	                                          { "get_colliding_bodies", "", {} },
	                                  });
	expect_bound_methods("KinematicBody", {
	                                              { "move", "x", {} },
	                                              { "move_to", "x", {} },
	                                              { "can_teleport_to", "x", {} },
	                                              { "is_colliding", "", {} },
	                                              { "get_collision_pos", "", {} },
	                                              { "get_collision_normal", "", {} },
	                                              { "get_collider_velocity", "", {} },
	                                              { "get_collider", "", {} },
	                                              { "get_collider_shape", "", {} },
	                                              { "set_collide_with_static_bodies", "x", {} },
	                                              { "can_collide_with_static_bodies", "", {} },
	                                              { "set_collide_with_kinematic_bodies", "x", {} },
	                                              { "can_collide_with_kinematic_bodies", "", {} },
	                                              { "set_collide_with_rigid_bodies", "x", {} },
	                                              { "can_collide_with_rigid_bodies", "", {} },
	                                              { "set_collide_with_character_bodies", "x", {} },
	                                              { "can_collide_with_character_bodies", "", {} },
	                                              { "set_collision_margin", "x", {} },
	                                              { "get_collision_margin", "", {} },
	                                      });

	// One row per property in the order of registration. weight is the exception in usage: it is
	// derived from mass, so it is shown in the editor but not stored.
	const struct Property {
		const char *cls, *name;
		const char *hint_string;
		uint32_t usage;
	} properties[] = {
		{ "RigidBody", "mode", "Rigid,Static,Character,Kinematic", PROPERTY_USAGE_DEFAULT },
		{ "RigidBody", "mass", "0.01,65535,0.01", PROPERTY_USAGE_DEFAULT },
		{ "RigidBody", "weight", "0.01,65535,0.01", PROPERTY_USAGE_EDITOR },
		{ "RigidBody", "friction", "0,1,0.01", PROPERTY_USAGE_DEFAULT },
		{ "RigidBody", "bounce", "0,1,0.01", PROPERTY_USAGE_DEFAULT },
		{ "RigidBody", "gravity_scale", "-128,128,0.01", PROPERTY_USAGE_DEFAULT },
		{ "RigidBody", "custom_integrator", "", PROPERTY_USAGE_DEFAULT },
		{ "RigidBody", "continuous_cd", "", PROPERTY_USAGE_DEFAULT },
		{ "RigidBody", "contacts_reported", "", PROPERTY_USAGE_DEFAULT },
		{ "RigidBody", "contact_monitor", "", PROPERTY_USAGE_DEFAULT },
		{ "RigidBody", "sleeping", "", PROPERTY_USAGE_DEFAULT },
		{ "RigidBody", "can_sleep", "", PROPERTY_USAGE_DEFAULT },
		{ "RigidBody", "axis_lock", "Disabled,Lock X,Lock Y,Lock Z", PROPERTY_USAGE_DEFAULT },
		{ "RigidBody", "velocity/linear", "", PROPERTY_USAGE_DEFAULT },
		{ "RigidBody", "velocity/angular", "", PROPERTY_USAGE_DEFAULT },
		{ "RigidBody", "damp_override/linear", "-1,128,0.01", PROPERTY_USAGE_DEFAULT },
		{ "RigidBody", "damp_override/angular", "-1,128,0.01", PROPERTY_USAGE_DEFAULT },
		{ "KinematicBody", "collide_with/static", "", PROPERTY_USAGE_DEFAULT },
		{ "KinematicBody", "collide_with/kinematic", "", PROPERTY_USAGE_DEFAULT },
		{ "KinematicBody", "collide_with/rigid", "", PROPERTY_USAGE_DEFAULT },
		{ "KinematicBody", "collide_with/character", "", PROPERTY_USAGE_DEFAULT },
		{ "KinematicBody", "collision/margin", "0.001,256,0.001", PROPERTY_USAGE_DEFAULT },
	};
	std::vector<std::string> expected[2], got[2];
	// The comparison with the class name is used as the index: false puts a row in list 0 for
	// RigidBody, true in list 1 for KinematicBody. The classes array below must keep that same
	// order.
	for (const Property &p : properties)
		expected[std::string(p.cls) == "KinematicBody"].push_back(std::string(p.name) + " " + p.hint_string + " " + std::to_string(p.usage));
	const char *const classes[2] = { "RigidBody", "KinematicBody" };
	for (int c = 0; c < 2; c++) {
		List<PropertyInfo> own;
		// The last argument leaves out inherited properties, so a change in a base class does not
		// disturb this list.
		ObjectTypeDB::get_property_list(classes[c], &own, true);
		for (const List<PropertyInfo>::Element *E = own.front(); E; E = E->next())
			got[c].push_back(std::string(E->get().name.utf8().get_data()) + " " + E->get().hint_string.utf8().get_data() + " " + std::to_string(E->get().usage));
		EXPECT_EQ(got[c], expected[c]) << classes[c];
	}

	List<MethodInfo> signals;
	ObjectTypeDB::get_signal_list("RigidBody", &signals, true);
	// Hides the fixture's names() for the rest of the test and holds signal names, not server
	// calls.
	std::vector<std::string> names;
	for (const List<MethodInfo>::Element *E = signals.front(); E; E = E->next())
		names.push_back(E->get().name.utf8().get_data());
	// Sorting makes the check independent of the order in which signals are listed, whereas the
	// properties above are compared in their order.
	std::sort(names.begin(), names.end());
	EXPECT_EQ(names, (std::vector<std::string>{ "body_enter", "body_enter_shape", "body_exit", "body_exit_shape", "sleeping_state_changed" }));
}
