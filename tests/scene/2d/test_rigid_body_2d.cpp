// The rigid body over the recording 2D physics server: the settings and the
// server call each makes, the state taken back from a scripted direct state
// in every mode, the sleeping signal, velocity writes while the state is
// set, and the contact monitor driven by scripted contacts (enter, second
// shape, exit, replaced pairs, a freed collider, an object that is no node,
// a node outside the tree), its locked guard, and handlers that free the body
// itself in the middle of the step.
#include <gtest/gtest.h>

#include <functional>

#include "scene/2d/physics_body_2d.h"
#include "tests/scene/2d/canvas_probe.h"
#include "tests/servers/binding_check.h"
#include "tests/support/report_capture.h"

namespace {

/* Logs every signal of the body as "name" or "name other_shape,local_shape". */
class RigidListener : public Object {
	OBJ_TYPE(RigidListener, Object);

protected:
	static void _bind_methods() {
		// listen() connects the signals by method name, so a handler is found only if it is bound
		// here under the same name.
		ObjectTypeDB::bind_method("_plain", &RigidListener::_plain);
		ObjectTypeDB::bind_method("_object", &RigidListener::_object);
		ObjectTypeDB::bind_method("_shape", &RigidListener::_shape);
	}

public:
	std::vector<std::string> log;
	// Runs after the entry is logged and gets the bare signal name, without shape numbers. It may
	// write to the body, switch its monitor or even free it, all while the body is still emitting.
	std::function<void(const std::string &)> on_signal;

	// Logging comes before the hook, so a signal whose hook frees the body still shows up in the
	// log.
	void _note(const std::string &p_entry, const std::string &p_signal) {
		log.push_back(p_entry);
		if (on_signal)
			on_signal(p_signal);
	}
	void _plain(const String &p_signal) { _note(p_signal.utf8().get_data(), p_signal.utf8().get_data()); }
	// The signal name is a bound argument and arrives after the signal's own. A null object adds "
	// null" to the entry, which makes the exact log comparisons fail.
	void _object(Object *p_obj, const String &p_signal) { _note(std::string(p_signal.utf8().get_data()) + (p_obj ? "" : " null"), p_signal.utf8().get_data()); }
	// The entry puts the other body's shape first and the local shape second: contact(other, 2, 1)
	// is logged as "body_enter_shape 2,1".
	void _shape(int p_id, Object *p_obj, int p_other, int p_self, const String &p_signal) {
		(void)p_id;
		_note(std::string(p_signal.utf8().get_data()) + " " + std::to_string(p_other) + "," + std::to_string(p_self) + (p_obj ? "" : " null"), p_signal.utf8().get_data());
	}
	// Binds each signal's name as an extra last argument, so one handler can serve several signals
	// and still tell them apart. The connections belong to this one body; a replacement body needs
	// its own listen() call.
	void listen(Object *p_body) {
		p_body->connect("sleeping_state_changed", this, "_plain", varray("sleeping_state_changed"));
		for (const char *name : { "body_enter", "body_exit" })
			p_body->connect(name, this, "_object", varray(name));
		for (const char *name : { "body_enter_shape", "body_exit_shape" })
			p_body->connect(name, this, "_shape", varray(name));
	}
};

using Log = std::vector<std::string>;

// Puts a rigid body and a static body under the root and plays the server's part by hand. step()
// feeds a scripted state to the body's callback, the listener logs the signals that come out,
// take() hands them over, and names() shows what the body sent to the recording server.
class RigidBody2DTest : public CanvasFixture {
protected:
	// A test that frees the body or the other one must set the pointer to null, since TearDown
	// deletes whatever is still set.
	RigidBody2D *body = nullptr;
	StaticBody2D *other = nullptr;
	RigidListener *listener = nullptr;
	FakeBodyState2D *state = nullptr;

	void SetUp() override {
		CanvasFixture::SetUp();
		// The type has to be registered before listen() connects to its methods by name.
		ObjectTypeDB::register_type<RigidListener>();
		body = memnew(RigidBody2D);
		other = memnew(StaticBody2D);
		listener = memnew(RigidListener);
		state = memnew(FakeBodyState2D);
		root()->add_child(body);
		root()->add_child(other);
		listener->listen(body);
	}
	void TearDown() override {
		// The body goes first, while the listener it is connected to and the state it was fed
		// still exist.
		if (body)
			memdelete(body);
		if (other)
			memdelete(other);
		memdelete(listener);
		memdelete(state);
		CanvasFixture::TearDown();
	}
	/* The server's callback for one step whose state reports these contacts. */
	void step(std::initializer_list<FakeBodyState2D::Contact> p_contacts = {}) {
		// The list replaces the previous one, so a pair missing from it counts as ended, and
		// step() with no argument ends them all. Transform, velocities and the sleep flag keep
		// whatever the test last put in the state.
		state->contacts = p_contacts;
		body->_direct_state_changed(state);
	}
	static FakeBodyState2D::Contact contact(Object *p_with, int p_other_shape, int p_local_shape) {
		FakeBodyState2D::Contact c;
		// Only the ID is stored, not the pointer, so a contact can go on naming an object that has
		// since been freed.
		c.collider_id = p_with->get_instance_ID();
		c.collider_shape = p_other_shape;
		c.local_shape = p_local_shape;
		return c;
	}
	Log take() {
		// Emptying the log here means each expectation covers only the signals since the previous
		// take().
		Log out = listener->log;
		listener->log.clear();
		return out;
	}
	std::vector<std::string> names() const { return s->physics_2d.rec.names(); }
	// Both connections run from the watched node to the body, and both must be there. They let the
	// body hear of a collider entering or leaving the tree between steps.
	bool watched(Object *p_node) const { return p_node->is_connected("exit_tree", body, "_body_exit_tree") && p_node->is_connected("enter_tree", body, "_body_enter_tree"); }
};

} // namespace

TEST_F(RigidBody2DTest, ConstructionRegistersTheCallbackAndSendsOnlyItsSleepFlag) {
	s->clear_calls();
	// The new body is never added to the tree, so the record holds only what construction sends.
	RigidBody2D *fresh = memnew(RigidBody2D);
	const auto &calls = s->physics_2d.rec.calls;
	// Guards calls[0] and calls.back() below, which would be invalid on an empty record.
	ASSERT_GE(calls.size(), 2u);
	EXPECT_EQ(calls[0].name, "body_create");
	EXPECT_TRUE(same_values(calls[0].args, { Physics2DServer::BODY_MODE_RIGID, false }));
	EXPECT_EQ(calls.back().name, "body_set_force_integration_callback");
	EXPECT_TRUE(same_values(calls.back().args, { fresh->get_rid(), fresh, "_direct_state_changed", Variant() }));
	// The one setting sent: the server's body starts unable to sleep, the node able to.
	std::vector<std::vector<Variant>> states;
	// Gathers every state call and rejects any parameter or mode call. Calls with other names are
	// let through without a check.
	for (const RecordedCall &c : calls) {
		if (c.name == "body_set_state")
			states.push_back(c.args);
		EXPECT_TRUE(c.name != "body_set_param" && c.name != "body_set_mode") << c.name;
	}
	ASSERT_EQ(states.size(), 1u);
	EXPECT_TRUE(same_values(states[0], { fresh->get_rid(), Physics2DServer::BODY_STATE_CAN_SLEEP, true }));

	EXPECT_EQ(fresh->get_mode(), RigidBody2D::MODE_RIGID);
	EXPECT_FLOAT_EQ(fresh->get_mass(), 1);
	// The default mass of 1 times 9.8.
	EXPECT_FLOAT_EQ(fresh->get_weight(), 9.8f);
	EXPECT_FLOAT_EQ(fresh->get_friction(), 1);
	EXPECT_FLOAT_EQ(fresh->get_bounce(), 0);
	EXPECT_FLOAT_EQ(fresh->get_gravity_scale(), 1);
	EXPECT_FLOAT_EQ(fresh->get_linear_damp(), -1);
	EXPECT_FLOAT_EQ(fresh->get_angular_damp(), -1);
	EXPECT_TRUE(fresh->is_able_to_sleep());
	EXPECT_FALSE(fresh->is_sleeping());
	EXPECT_FALSE(fresh->is_contact_monitor_enabled());
	EXPECT_EQ(fresh->get_max_contacts_reported(), 0);
	EXPECT_EQ(fresh->get_continuous_collision_detection_mode(), RigidBody2D::CCD_MODE_DISABLED);
	memdelete(fresh);
}

TEST_F(RigidBody2DTest, EachSettingSendsOneServerCallAndRangeChecksRefuse) {
	struct Row {
		const char *property;
		Variant value;
		const char *call;
		std::vector<Variant> args; // after the RID
	};
	// Each row goes through the property name, so the property binding is tested together with the
	// setter. Order matters for the mode rows: a new body is already rigid, so the rigid row comes
	// last, after the mode has been changed. The integrator row sets true against a default of
	// false, because an unchanged flag sends nothing.
	const std::vector<Row> rows = {
		{ "mode", RigidBody2D::MODE_STATIC, "body_set_mode", { Physics2DServer::BODY_MODE_STATIC } },
		{ "mode", RigidBody2D::MODE_CHARACTER, "body_set_mode", { Physics2DServer::BODY_MODE_CHARACTER } },
		{ "mode", RigidBody2D::MODE_KINEMATIC, "body_set_mode", { Physics2DServer::BODY_MODE_KINEMATIC } },
		{ "mode", RigidBody2D::MODE_RIGID, "body_set_mode", { Physics2DServer::BODY_MODE_RIGID } },
		{ "mass", 2.5, "body_set_param", { Physics2DServer::BODY_PARAM_MASS, 2.5 } },
		{ "friction", 0.25, "body_set_param", { Physics2DServer::BODY_PARAM_FRICTION, 0.25 } },
		{ "bounce", 0.5, "body_set_param", { Physics2DServer::BODY_PARAM_BOUNCE, 0.5 } },
		{ "gravity_scale", -3.0, "body_set_param", { Physics2DServer::BODY_PARAM_GRAVITY_SCALE, -3.0 } },
		{ "damp_override/linear", -1.0, "body_set_param", { Physics2DServer::BODY_PARAM_LINEAR_DAMP, -1.0 } },
		{ "damp_override/angular", 4.0, "body_set_param", { Physics2DServer::BODY_PARAM_ANGULAR_DAMP, 4.0 } },
		{ "velocity/linear", Vector2(3, 4), "body_set_state", { Physics2DServer::BODY_STATE_LINEAR_VELOCITY, Vector2(3, 4) } },
		{ "velocity/angular", 1.5, "body_set_state", { Physics2DServer::BODY_STATE_ANGULAR_VELOCITY, 1.5 } },
		{ "sleeping", true, "body_set_state", { Physics2DServer::BODY_STATE_SLEEPING, true } },
		{ "can_sleep", false, "body_set_state", { Physics2DServer::BODY_STATE_CAN_SLEEP, false } },
		{ "contacts_reported", 4, "body_set_max_contacts_reported", { 4 } },
		{ "custom_integrator", true, "body_set_omit_force_integration", { true } },
		{ "continuous_cd", RigidBody2D::CCD_MODE_CAST_SHAPE, "body_set_continuous_collision_detection_mode", { Physics2DServer::CCD_MODE_CAST_SHAPE } },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.property);
		s->clear_calls();
		body->set(row.property, row.value);
		// The comparison is with the whole list of names, so a second call from the same setter
		// would fail the row.
		ASSERT_EQ(names(), (std::vector<std::string>{ row.call }));
		// The RID leads the arguments of every call in the table, so it is added here instead of
		// being repeated in each row.
		std::vector<Variant> expected = { body->get_rid() };
		expected.insert(expected.end(), row.args.begin(), row.args.end());
		EXPECT_TRUE(same_values(s->physics_2d.rec.last().args, expected));
		EXPECT_TRUE(same_value(body->get(row.property), row.value));
	}

	// An unchanged integrator flag and a mode outside the four send nothing.
	s->clear_calls();
	// The flag is already true from the last but one row of the table, which is why this call
	// changes nothing.
	body->set_use_custom_integrator(true);
	body->set_mode(RigidBody2D::Mode(5));
	EXPECT_TRUE(names().empty());
	// The value is stored even though no server mode matches it.
	EXPECT_EQ(int(body->get_mode()), 5);

	// Weight is mass times 9.8, both ways.
	body->set_weight(9.8);
	// 9.8 / 9.8 gives mass 1. In the other direction, mass 2 reads back as a weight of 2 * 9.8 =
	// 19.6.
	EXPECT_FLOAT_EQ(body->get_mass(), 1);
	body->set_mass(2);
	EXPECT_FLOAT_EQ(body->get_weight(), 19.6f);

	struct Refused {
		const char *property;
		Variant value;
		const char *report;
	};
	// The values lie on or just past the limits. Zero is itself refused for mass, while a damping
	// of exactly -1 is accepted in the table above and only values below it are refused.
	const std::vector<Refused> refused = {
		{ "mass", 0, "Condition ' p_mass<=0 ' is true." },
		{ "weight", -1, "Condition ' p_weight<=0 ' is true." },
		{ "friction", 1.5, "Condition ' p_friction<0 || p_friction>1 ' is true." },
		{ "friction", -0.5, "Condition ' p_friction<0 || p_friction>1 ' is true." },
		{ "bounce", 2, "Condition ' p_bounce<0 || p_bounce>1 ' is true." },
		{ "damp_override/linear", -1.5, "Condition ' p_linear_damp<-1 ' is true." },
		{ "damp_override/angular", -2, "Condition ' p_angular_damp<-1 ' is true." },
	};
	for (const Refused &row : refused) {
		SCOPED_TRACE(row.property);
		// A refused value must leave the old one in place, so the old one is read before the
		// attempt and compared after it.
		const Variant before = body->get(row.property);
		ReportCapture reports;
		s->clear_calls();
		body->set(row.property, row.value);
		EXPECT_EQ(reports.texts(), (std::vector<std::string>{ row.report }));
		EXPECT_TRUE(names().empty());
		EXPECT_TRUE(same_value(body->get(row.property), before));
	}
	ReportCapture reports;
	// Inertia is checked by its report alone: get_inertia() asks the server, as the next test
	// shows, so there is no node value to compare.
	body->set_inertia(0);
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' p_inertia<=0 ' is true." }));
}

TEST_F(RigidBody2DTest, ForcesAndInertiaGoStraightToTheServer) {
	s->clear_calls();
	body->set_inertia(3);
	// The getters' results are dropped on purpose; what counts is that each one produces a server
	// call.
	body->get_inertia();
	body->apply_impulse(Vector2(1, 2), Vector2(3, 4));
	body->add_force(Vector2(5, 6), Vector2(7, 8));
	body->set_applied_force(Vector2(9, 10));
	body->get_applied_force();
	body->set_applied_torque(11);
	body->get_applied_torque();
	const auto &c = s->physics_2d.rec.calls;
	// The order of names fixes the indexes used below: c[0] and c[1] are the inertia pair, c[2]
	// the impulse, c[6] the torque.
	ASSERT_EQ(names(), (std::vector<std::string>{ "body_set_param", "body_get_param", "body_apply_impulse", "body_add_force", "body_set_applied_force", "body_get_applied_force", "body_set_applied_torque", "body_get_applied_torque" }));
	EXPECT_TRUE(same_values(c[0].args, { body->get_rid(), Physics2DServer::BODY_PARAM_INERTIA, 3.0 }));
	EXPECT_TRUE(same_values(c[1].args, { body->get_rid(), Physics2DServer::BODY_PARAM_INERTIA }));
	EXPECT_TRUE(same_values(c[2].args, { body->get_rid(), Vector2(1, 2), Vector2(3, 4) }));
	EXPECT_TRUE(same_values(c[3].args, { body->get_rid(), Vector2(5, 6), Vector2(7, 8) }));
	EXPECT_TRUE(same_values(c[4].args, { body->get_rid(), Vector2(9, 10) }));
	EXPECT_TRUE(same_values(c[6].args, { body->get_rid(), 11.0 }));

	s->clear_calls();
	body->set_global_pos(Vector2(4, 5));
	body->test_motion(Vector2(0, 10));
	ASSERT_EQ(s->physics_2d.rec.last().name, "body_test_motion");
	// The body adds its own global transform to the motion. 0.08 is the margin used when none is
	// given, and the last flag is false because no result object was passed; with one, further
	// down, it is true.
	EXPECT_TRUE(same_values(s->physics_2d.rec.last().args, { body->get_rid(), Matrix32(0, Vector2(4, 5)), Vector2(0, 10), 0.08f, false }));
	Ref<Physics2DTestMotionResult> result = memnew(Physics2DTestMotionResult);
	// With a result object the call goes through the server's script entry, as registered at start-up.
	ObjectTypeDB::register_abstract_type<Physics2DServer>();
	// A scripted answer that differs from the default shows that the result object was really
	// filled from the server's reply.
	s->physics_2d.motion_answer.collider_shape = 3;
	body->test_motion(Vector2(0, 10), 0.5, result);
	EXPECT_EQ(result->get_collider_shape(), 3);
	EXPECT_TRUE(same_values(s->physics_2d.rec.last().args, { body->get_rid(), Matrix32(0, Vector2(4, 5)), Vector2(0, 10), 0.5f, true }));
	// Puts the double's answer back to its default so the scripted shape does not linger.
	s->physics_2d.motion_answer = Physics2DServer::MotionResult();
}

TEST_F(RigidBody2DTest, TheStepTakesTheStateBackInEveryMode) {
	struct Row {
		RigidBody2D::Mode mode;
		// False only for the kinematic mode, where the node keeps its own transform and ignores
		// the one in the state. Velocities are taken back in all four modes.
		bool takes_transform;
	};
	const Row rows[] = {
		{ RigidBody2D::MODE_RIGID, true },
		{ RigidBody2D::MODE_STATIC, true },
		{ RigidBody2D::MODE_CHARACTER, true },
		{ RigidBody2D::MODE_KINEMATIC, false },
	};
	int n = 0;
	for (const Row &row : rows) {
		SCOPED_TRACE(row.mode);
		body->set_mode(row.mode);
		body->set_global_transform(Matrix32(0, Vector2(1, 1)));
		frame(); // the transform change is sent now, before the step
		// The values grow with n, so a value left from the previous mode cannot pass for a fresh
		// one. In the third pass n is 2: origin (12, 20), linear velocity (2, -2), angular
		// velocity 0.5.
		state->transform = Matrix32(0.5, Vector2(10 + n, 20));
		state->linear_velocity = Vector2(n, -n);
		state->angular_velocity = 0.25f * n;
		s->clear_calls();
		step();
		// Lets pending transform notifications run, so a transform sent back late would be in the
		// record when it is searched below.
		frame();
		// A kinematic body must still be at (1, 1), where it was put before the step.
		const Matrix32 expected = row.takes_transform ? state->transform : Matrix32(0, Vector2(1, 1));
		EXPECT_NEAR(body->get_global_pos().distance_to(expected.get_origin()), 0, 1e-5);
		EXPECT_NEAR(body->get_global_rot(), expected.get_rotation(), 1e-5);
		EXPECT_EQ(body->get_linear_velocity(), Vector2(n, -n));
		EXPECT_FLOAT_EQ(body->get_angular_velocity(), 0.25f * n);
		// The taken transform is not echoed back to the server.
		for (const RecordedCall &c : s->physics_2d.rec.calls)
			EXPECT_NE(c.name, "body_set_state") << "sent back";
		n++;
	}
}

TEST_F(RigidBody2DTest, SleepingIsSignalledOncePerChangeAndHandlersWriteTheState) {
	// The hook runs inside the callback, when the body still holds the direct state, so these
	// setters take a different route than the same calls at the end of the test.
	listener->on_signal = [this](const std::string &p_signal) {
		if (p_signal == "sleeping_state_changed") {
			body->set_linear_velocity(Vector2(7, 0));
			body->set_axis_velocity(Vector2(0, -200));
			body->set_angular_velocity(2);
		}
	};
	state->linear_velocity = Vector2(50, 30);
	// The state is awake and so is the body: no change, so no signal.
	step();
	EXPECT_TRUE(take().empty());
	state->sleeping = true;
	s->clear_calls();
	step();
	// The second sleeping step reports the same flag again and must add neither a signal nor a
	// write.
	step();
	EXPECT_EQ(take(), (Log{ "sleeping_state_changed" }));
	EXPECT_TRUE(body->is_sleeping());
	// Inside the step the writes reach the direct state, not the server.
	EXPECT_EQ(state->writes, (std::vector<std::string>{ "set_linear_velocity", "set_linear_velocity", "set_angular_velocity" }));
	// The axis write replaces only the part of the velocity along its axis: (7, 0) keeps its x and
	// takes -200 as y. It does so by reading the state and setting the whole vector, hence the
	// second "set_linear_velocity".
	EXPECT_EQ(state->linear_velocity, Vector2(7, -200));
	EXPECT_TRUE(names().empty());
	state->sleeping = false;
	// Waking up emits the same signal, so the hook is removed before it can write again.
	listener->on_signal = nullptr;
	step();
	EXPECT_EQ(take(), (Log{ "sleeping_state_changed" }));

	// Outside the step: one server call each; the axis velocity goes as given.
	s->clear_calls();
	body->set_linear_velocity(Vector2(50, 30));
	body->set_axis_velocity(Vector2(0, -200));
	// The node works out its own copy: the 30 along y is dropped and -200 takes its place, while x
	// stays 50.
	EXPECT_EQ(body->get_linear_velocity(), Vector2(50, -200));
	ASSERT_EQ(names(), (std::vector<std::string>{ "body_set_state", "body_set_axis_velocity" }));
	EXPECT_TRUE(same_values(s->physics_2d.rec.last().args, { body->get_rid(), Vector2(0, -200) }));
}

TEST_F(RigidBody2DTest, AnythingButADirectStateIsRefused) {
	body->set_global_pos(Vector2(3, 3));
	ReportCapture reports;
	// Three ways to pass the wrong thing: an object of another type, a null pointer, and an object
	// that arrives as a Variant through the script call.
	body->_direct_state_changed(other);
	body->_direct_state_changed(nullptr);
	script_call(body, "_direct_state_changed", { Variant(listener) });
	EXPECT_EQ(reports.texts(), (std::vector<std::string>(3, "Condition ' !direct_state ' is true.")));
	// The refusal comes before anything is read from the argument, so the position is untouched.
	EXPECT_EQ(body->get_global_pos(), Vector2(3, 3));
	// The body still works with the real thing afterwards.
	state->transform = Matrix32(0, Vector2(8, 9));
	script_call(body, "_direct_state_changed", { Variant(state) });
	EXPECT_EQ(body->get_global_pos(), Vector2(8, 9));
}

TEST_F(RigidBody2DTest, ContactsMakeOneRecordPerBodyUntilItsLastPairEnds) {
	body->set_contact_monitor(true);
	step({ contact(other, 0, 0) });
	// The body is announced before its first shape pair.
	EXPECT_EQ(take(), (Log{ "body_enter", "body_enter_shape 0,0" }));
	EXPECT_TRUE(watched(other));
	// The same pair reported again is matched with the recorded one and causes no signal.
	step({ contact(other, 0, 0) });
	EXPECT_TRUE(take().empty());
	step({ contact(other, 0, 0), contact(other, 1, 0) });
	// The record for this body already exists, so only the new shape pair is announced, and the
	// body is still listed once.
	EXPECT_EQ(take(), (Log{ "body_enter_shape 1,0" }));
	EXPECT_EQ(body->get_colliding_bodies().size(), 1);
	step({ contact(other, 1, 0) });
	// Pair 1,0 is still there, so the body itself has not left.
	EXPECT_EQ(take(), (Log{ "body_exit_shape 0,0" }));
	// A pair replaced by another in one step: removals first.
	step({ contact(other, 2, 1) });
	// Removing 1,0 empties the record before 2,1 is added, so the body is announced as leaving and
	// entering although it was in contact in both steps. On the way out "body_exit" comes before
	// the exit of the last shape pair.
	EXPECT_EQ(take(), (Log{ "body_exit", "body_exit_shape 1,0", "body_enter", "body_enter_shape 2,1" }));
	step();
	EXPECT_EQ(take(), (Log{ "body_exit", "body_exit_shape 2,1" }));
	// The tree connections go together with the record.
	EXPECT_FALSE(watched(other));
	EXPECT_EQ(body->get_colliding_bodies().size(), 0);

	// Two contact points of one pair: one enter, two shape enters, one shape exit.
	step({ contact(other, 0, 0), contact(other, 0, 0) });
	EXPECT_EQ(take(), (Log{ "body_enter", "body_enter_shape 0,0", "body_enter_shape 0,0" }));
	step();
	EXPECT_EQ(take(), (Log{ "body_exit", "body_exit_shape 0,0" }));
}

TEST_F(RigidBody2DTest, ABodyOutsideTheTreeIsRecordedSilentlyAndAnnouncedOnEntering) {
	body->set_contact_monitor(true);
	root()->remove_child(other);
	step({ contact(other, 0, 0), contact(other, 1, 1) });
	EXPECT_TRUE(take().empty());
	// The record and its connections exist even though nothing was announced; without them the
	// entry into the tree below would go unnoticed.
	EXPECT_TRUE(watched(other));
	root()->add_child(other);
	// Every recorded pair is announced at once, in the order it was recorded, with no step in
	// between.
	EXPECT_EQ(take(), (Log{ "body_enter", "body_enter_shape 0,0", "body_enter_shape 1,1" }));
	root()->remove_child(other);
	// Leaving the tree announces the exits but keeps the record, because the server has not
	// reported the pairs as ended.
	EXPECT_EQ(take(), (Log{ "body_exit", "body_exit_shape 0,0", "body_exit_shape 1,1" }));
	// Now the pairs do end. Their exit was already announced, so the record and its connections go
	// silently.
	step();
	EXPECT_TRUE(take().empty());
	EXPECT_FALSE(watched(other));
	root()->add_child(other);
}

TEST_F(RigidBody2DTest, NoRecordOutlivesItsObjectOrIsKeptForANonNode) {
	body->set_contact_monitor(true);
	Object *plain = memnew(Object);
	step({ contact(plain, 0, 0) });
	EXPECT_TRUE(take().empty());
	EXPECT_EQ(body->get_colliding_bodies().size(), 0);

	step({ contact(other, 0, 0) });
	take();
	// The ID is read while the object is alive; a contact that names the freed object needs it
	// later.
	const uint32_t other_id = other->get_instance_ID();
	memdelete(other);
	other = nullptr;
	// Deleting the node takes it out of the tree first, which triggers the same exit signals as
	// remove_child().
	EXPECT_EQ(take(), (Log{ "body_exit", "body_exit_shape 0,0" }));
	EXPECT_EQ(body->get_colliding_bodies().size(), 0);
	// The freed body's pair is reported removed: the record goes without a word.
	ReportCapture reports;
	step();
	EXPECT_TRUE(take().empty());
	EXPECT_TRUE(reports.empty());
	// A late report for the same id finds no record at all.
	FakeBodyState2D::Contact late;
	late.collider_id = other_id;
	// Neither contact can get a record: the first ID no longer leads to an object and the second
	// belongs to one that is no node. The empty step after it ends both pairs and must find
	// nothing to remove.
	step({ late, contact(plain, 1, 0) });
	step();
	EXPECT_TRUE(reports.empty());
	EXPECT_TRUE(take().empty());
	memdelete(plain);
}

TEST_F(RigidBody2DTest, TurningTheMonitorOffIsRefusedFromItsOwnHandlers) {
	ReportCapture reports;
	EXPECT_EQ(body->get_colliding_bodies().size(), 0);
	// With the monitor off there is no list to return, so the call reports and gives back an empty
	// array.
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' !contact_monitor ' is true. returned: Array()" }));
	reports.clear();

	body->set_contact_monitor(true);
	// Tries to switch the monitor off while the monitor is emitting, which would destroy the
	// records still being walked.
	listener->on_signal = [this](const std::string &p_signal) {
		if (p_signal == "body_enter")
			body->set_contact_monitor(false);
	};
	step({ contact(other, 0, 0) });
	root()->remove_child(other);
	root()->add_child(other); // "body_enter" from the tree callback
	// One report from the step and one from re-entering the tree: the lock is held on both paths.
	EXPECT_EQ(reports.texts(), (std::vector<std::string>(2, "Condition ' contact_monitor->locked ' is true.")));
	EXPECT_TRUE(body->is_contact_monitor_enabled());
	listener->on_signal = nullptr;
	take();

	// Off from outside: no signal, the connections go, the records with them.
	reports.clear();
	body->set_contact_monitor(false);
	EXPECT_TRUE(take().empty());
	EXPECT_FALSE(watched(other));
	body->set_contact_monitor(true);
	// The same pair is announced as new, since the earlier record went with the old monitor.
	step({ contact(other, 0, 0) });
	EXPECT_EQ(take(), (Log{ "body_enter", "body_enter_shape 0,0" }));
	EXPECT_TRUE(reports.empty());
}

TEST_F(RigidBody2DTest, ABodyFreedInTheMiddleOfItsStepStopsThere) {
	struct Case {
		const char *frees_on;
		// Everything expected up to and including the signal on which the body is freed; nothing
		// may follow it.
		Log logged;
	};
	// In the "body_enter_shape" row the step brings pairs 0,0 and 1,0, but the body is gone after
	// the first, so 1,0 is missing from the log.
	const Case cases[] = {
		{ "sleeping_state_changed", { "sleeping_state_changed" } },
		{ "body_enter", { "body_enter" } },
		{ "body_enter_shape", { "body_enter", "body_enter_shape 0,0" } },
		{ "body_exit", { "body_exit" } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.frees_on);
		// Each case consumes a body. The first one uses the body from SetUp, the later ones build
		// and connect a new one.
		if (!body) {
			body = memnew(RigidBody2D);
			root()->add_child(body);
			listener->listen(body);
		}
		body->set_contact_monitor(true);
		const std::string frees_on = c.frees_on;
		if (frees_on == "body_exit") {
			// An exit needs an earlier contact. It is made before the hook is set, and its enter
			// signals are thrown away.
			step({ contact(other, 0, 0) });
			take();
		}
		listener->on_signal = [this, frees_on](const std::string &p_signal) {
			if (p_signal == frees_on) {
				// The body is deleted while its own callback is still running further up the
				// stack, so that code must notice and touch no member afterwards.
				memdelete(body);
				body = nullptr;
			}
		};
		// Only the first case changes the sleep flag; in the others an extra sleeping signal would
		// spoil the expected log.
		state->sleeping = frees_on == "sleeping_state_changed";
		if (frees_on == "body_exit")
			step();
		else
			step({ contact(other, 0, 0), contact(other, 1, 0) });
		listener->on_signal = nullptr;
		// Shows that the awaited signal really came and the hook ran.
		EXPECT_EQ(body, nullptr);
		EXPECT_EQ(take(), c.logged);
		state->sleeping = false;
	}
}
