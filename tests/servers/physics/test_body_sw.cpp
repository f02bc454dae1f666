// 3D bodies: defaults, modes, parameters and states, mass and inertia per
// shape kind (and flat shapes), gravity and damping from overlapping areas,
// force and velocity integration, kinematic motion, axis locks, the sleep
// test, contact report slots, and the direct body state, also once its body
// is gone.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/servers/physics/body_helpers.h"
#include "tests/support/report_capture.h"

namespace {

typedef PhysicsServer PS;

void expect_vec(const Vector3 &p_got, const Vector3 &p_want, float p_tolerance = 1e-5f) {
	EXPECT_NEAR(p_got.x, p_want.x, p_tolerance);
	EXPECT_NEAR(p_got.y, p_want.y, p_tolerance);
	EXPECT_NEAR(p_got.z, p_want.z, p_tolerance);
}

TEST(BodySW, NewBodyDefaults) {
	BodySW body;
	EXPECT_EQ(body.get_type(), CollisionObjectSW::TYPE_BODY);
	EXPECT_EQ(body.get_mode(), PS::BODY_MODE_RIGID);
	EXPECT_FALSE(body.is_static());
	EXPECT_TRUE(body.is_active());
	const float want[] = { 0, 1, 1, 1, -1, -1 }; // bounce, friction, mass, gravity scale, damps
	for (int i = 0; i < PS::BODY_PARAM_MAX; i++)
		EXPECT_FLOAT_EQ(body.get_param(PS::BodyParameter(i)), want[i]) << i;
	EXPECT_FLOAT_EQ(body.get_param(PS::BODY_PARAM_MAX), 0);
	EXPECT_FALSE(bool(body.get_state(PS::BODY_STATE_CAN_SLEEP)));
	EXPECT_FALSE(bool(body.get_state(PS::BODY_STATE_SLEEPING)));
	EXPECT_EQ(body.get_state(PS::BodyState(9)).get_type(), Variant::NIL);
	EXPECT_FLOAT_EQ(body.get_inverse_mass(), 1);
	EXPECT_EQ(body.get_inverse_inertia(), Vector3());
	EXPECT_FALSE(body.reports_contacts());
	EXPECT_EQ(body.get_axis_lock(), PS::BODY_AXIS_LOCK_DISABLED);
}

TEST(BodySW, ParametersAndBadMass) {
	BodySW body;
	for (int i = 0; i < PS::BODY_PARAM_MAX; i++) {
		body.set_param(PS::BodyParameter(i), 2.5f + i);
		EXPECT_FLOAT_EQ(body.get_param(PS::BodyParameter(i)), 2.5f + i);
	}
	ReportCapture capture;
	body.set_param(PS::BODY_PARAM_MASS, 0);
	body.set_param(PS::BODY_PARAM_MASS, -3);
	EXPECT_FLOAT_EQ(body.get_param(PS::BODY_PARAM_MASS), 4.5f);
	EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "Condition ' p_value<=0 ' is true.", "Condition ' p_value<=0 ' is true." }));
}

// Each mode's mass properties after the space's inertia pass.
TEST(BodySW, ModesGiveTheirMassProperties) {
	const struct {
		PS::BodyMode mode;
		float inverse_mass;
		bool inertia;
		bool is_static;
		bool active;
	} rows[] = {
		{ PS::BODY_MODE_STATIC, 0, false, true, false },
		{ PS::BODY_MODE_KINEMATIC, 0, false, false, false },
		{ PS::BODY_MODE_RIGID, 0.5f, true, false, true },
		{ PS::BODY_MODE_CHARACTER, 0.5f, false, false, true },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.mode);
		World w;
		BodySW *b = w.body(w.box(Vector3(1, 1, 1)), at(0));
		b->set_param(PS::BODY_PARAM_MASS, 2);
		b->set_mode(row.mode);
		w.space.setup();
		EXPECT_FLOAT_EQ(b->get_inverse_mass(), row.inverse_mass);
		EXPECT_EQ(b->get_inverse_inertia() != Vector3(), row.inertia);
		EXPECT_EQ(b->get_inverse_inertia_tensor().elements[0] != Vector3(), row.inertia);
		EXPECT_EQ(b->is_static(), row.is_static);
		EXPECT_EQ(b->is_active(), row.active);
		EXPECT_EQ(b->get_active_list_entry().in_list(), row.active);
	}
}

// Inverse inertia per shape kind, alone at the origin, mass 3; and a box
// offset from the origin, whose share gains the parallel-axis term.
TEST(BodySW, InertiaPerShapeKind) {
	World w;
	const struct {
		const char *name;
		ShapeSW *shape;
		Transform placement;
		bool twin; // a second use mirrored through the origin
		Vector3 inertia;
	} rows[] = {
		{ "sphere", w.sphere(2), Transform(), false, Vector3(4.8f, 4.8f, 4.8f) },
		{ "box", w.box(Vector3(1, 2, 3)), Transform(), false, Vector3(13, 10, 5) },
		{ "offset box", w.box(Vector3(1, 1, 1)), at(0, 2, 0), false, Vector3(2 + 12, 2, 2 + 12) },
		{ "two boxes", w.box(Vector3(1, 1, 1)), at(2), true, Vector3(1 + 1, 1 + 1 + 12, 1 + 1 + 12) },
		{ "plane", w.plane(Plane(Vector3(0, 1, 0), 0)), Transform(), false, Vector3() },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		BodySW *b = w.body(nullptr, at(0));
		b->add_shape(row.shape, row.placement);
		if (row.twin)
			b->add_shape(row.shape, row.placement.affine_inverse());
		b->set_param(PS::BODY_PARAM_MASS, 3);
		w.space.setup();
		for (int i = 0; i < 3; i++) {
			float want = row.inertia[i] > 0 ? 1 / row.inertia[i] : 0;
			EXPECT_NEAR(b->get_inverse_inertia()[i], want, want * 1e-4f) << i;
		}
		EXPECT_FLOAT_EQ(b->get_inverse_mass(), 1 / 3.0f);
	}
}

// Shapes whose boxes have no volume share the mass equally: nothing NaN.
TEST(BodySW, FlatShapesShareTheMassEqually) {
	World w;
	BodySW *b = w.body(nullptr, at(0));
	ShapeSW *line = w.box(Vector3(0, 0, 1));
	b->add_shape(line);
	b->add_shape(line);
	b->set_param(PS::BODY_PARAM_MASS, 2);
	w.space.setup();
	for (int i = 0; i < 3; i++)
		EXPECT_TRUE(std::isfinite(b->get_inverse_inertia()[i])) << i;
	// Each share is 1: moments (1/3, 1/3, 0) twice; no turning about z.
	expect_vec(b->get_inverse_inertia(), Vector3(1.5f, 1.5f, 0), 1e-4f);
	for (int i = 0; i < 3; i++)
		for (int j = 0; j < 3; j++)
			EXPECT_TRUE(std::isfinite(b->get_inverse_inertia_tensor()[i][j]));
	b->set_linear_velocity(Vector3(0, 0, 0));
	b->set_angular_velocity(Vector3(1, 2, 3));
	w.run(3);
	EXPECT_TRUE(std::isfinite(b->get_transform().basis[0][0]));
}

// A rigid body without shapes moves under forces but never turns.
TEST(BodySW, BodyWithoutShapesMovesButDoesNotTurn) {
	World w(0);
	BodySW *b = w.body(nullptr, at(0));
	b->set_param(PS::BODY_PARAM_MASS, 2);
	w.run(1); // the step after joining skips forces
	b->add_force(Vector3(0, 10, 0), Vector3(1, 0, 0));
	EXPECT_EQ(b->get_applied_torque(), Vector3(0, 0, 10));
	w.run(1);
	expect_vec(b->get_linear_velocity(), Vector3(0, 5 * w.step, 0));
	EXPECT_EQ(b->get_angular_velocity(), Vector3());
	EXPECT_EQ(b->get_applied_force(), Vector3());
}

/* An overriding area over the body, of a mode and priority. */
AreaSW *overlap(World &p_world, std::vector<std::unique_ptr<AreaSW>> &p_areas, BodySW *p_body, PS::AreaSpaceOverrideMode p_mode, int p_priority, float p_gravity, float p_damp) {
	AreaSW *a = new AreaSW;
	p_areas.emplace_back(a);
	a->set_space_override_mode(p_mode);
	a->set_param(PS::AREA_PARAM_PRIORITY, p_priority);
	a->set_param(PS::AREA_PARAM_GRAVITY, p_gravity);
	a->set_param(PS::AREA_PARAM_LINEAR_DAMP, p_damp);
	a->set_param(PS::AREA_PARAM_ANGULAR_DAMP, p_damp);
	p_body->add_area(a);
	(void)p_world;
	return a;
}

// Areas combine or replace by priority; the default area closes the walk
// unless an area stopped it.
TEST(BodySW, GravityAndDampingFromOverlappingAreas) {
	const PS::AreaSpaceOverrideMode C = PS::AREA_SPACE_OVERRIDE_COMBINE, R = PS::AREA_SPACE_OVERRIDE_REPLACE,
	                                CR = PS::AREA_SPACE_OVERRIDE_COMBINE_REPLACE, RC = PS::AREA_SPACE_OVERRIDE_REPLACE_COMBINE,
	                                D = PS::AREA_SPACE_OVERRIDE_DISABLED;
	const struct {
		PS::AreaSpaceOverrideMode low, high; // priorities 1 and 2
		float gravity; // down, with the default area's 1 and the areas' 10 and 100
		float damp;
	} rows[] = {
		{ C, R, 100, 0.2f }, // only priority 2
		{ R, C, 10, 0.1f }, // 2 then reset by 1, which stops
		{ C, C, 111, 0.31f }, // both and the default
		{ C, CR, 100, 0.2f },
		{ RC, C, 11, 0.11f }, // 2, reset by 1, then the default
		{ D, D, 1, 0.01f },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(std::to_string(row.low) + " " + std::to_string(row.high));
		World w(1, 0.01f, 0.01f);
		BodySW *b = w.body(nullptr, at(0));
		std::vector<std::unique_ptr<AreaSW>> areas;
		overlap(w, areas, b, row.high, 2, 100, 0.2f);
		overlap(w, areas, b, row.low, 1, 10, 0.1f);
		b->integrate_forces(w.step);
		expect_vec(b->get_total_gravity(), Vector3(0, -row.gravity, 0), 1e-4f);
		EXPECT_NEAR(b->get_total_linear_damp(), row.damp, 1e-6f);
		EXPECT_NEAR(b->get_total_angular_damp(), row.damp, 1e-6f);
		for (auto &a : areas)
			b->remove_area(a.get());
	}
}

TEST(BodySW, AreaListCountsUsesAndKeepsPriorityOrder) {
	World w;
	BodySW *b = w.body(nullptr, at(0));
	std::vector<std::unique_ptr<AreaSW>> areas;
	AreaSW *two = overlap(w, areas, b, PS::AREA_SPACE_OVERRIDE_COMBINE, 2, 1, 0);
	AreaSW *one = overlap(w, areas, b, PS::AREA_SPACE_OVERRIDE_COMBINE, 1, 1, 0);
	AreaSW *two_b = overlap(w, areas, b, PS::AREA_SPACE_OVERRIDE_COMBINE, 2, 1, 0);
	ASSERT_EQ(b->get_areas().size(), 3);
	EXPECT_EQ(b->get_areas()[0].area, one);
	EXPECT_EQ(b->get_areas()[1].area, two);
	EXPECT_EQ(b->get_areas()[2].area, two_b); // after those of equal priority
	b->add_area(one);
	b->remove_area(one);
	EXPECT_EQ(b->get_areas().size(), 3);
	b->remove_area(one);
	EXPECT_EQ(b->get_areas().size(), 2);
	b->remove_area(one); // not there: ignored
	b->remove_area(two);
	b->remove_area(two_b);
	EXPECT_TRUE(b->get_areas().empty());
}

// Point gravity: constant towards the point, or falling off with distance;
// nothing at the point itself.
TEST(BodySW, PointGravity) {
	const struct {
		float scale;
		Vector3 body;
		Vector3 gravity;
	} rows[] = {
		{ 0, Vector3(0, 4, 0), Vector3(0, -8, 0) },
		{ 0, Vector3(3, 0, 0), Vector3(-8, 0, 0) },
		{ 0.5f, Vector3(0, 2, 0), Vector3(0, -2, 0) }, // 8 / (2 x 0.5 + 1)^2
		{ 0.5f, Vector3(), Vector3() },
	};
	for (const auto &row : rows) {
		World w;
		w.default_area.set_param(PS::AREA_PARAM_GRAVITY, 8);
		w.default_area.set_param(PS::AREA_PARAM_GRAVITY_IS_POINT, true);
		w.default_area.set_param(PS::AREA_PARAM_GRAVITY_VECTOR, Vector3());
		w.default_area.set_param(PS::AREA_PARAM_GRAVITY_DISTANCE_SCALE, row.scale);
		BodySW *b = w.body(nullptr, Transform(Matrix3(), row.body));
		b->integrate_forces(w.step);
		expect_vec(b->get_total_gravity(), row.gravity);
	}
}

// Damping per step is 1 - step x damp, never below 0; a body's own damping
// of 0 or more replaces the areas'.
TEST(BodySW, DampingFactors) {
	const struct {
		float area_damp;
		float own_damp;
		float factor;
	} rows[] = {
		{ 30, -1, 0.5f },
		{ 120, -1, 0 },
		{ 30, 0, 1 },
		{ 0, 6, 0.9f },
	};
	for (const auto &row : rows) {
		World w(0, row.area_damp, row.area_damp);
		BodySW *b = w.body(w.box(Vector3(1, 1, 1)), at(0));
		b->set_param(PS::BODY_PARAM_LINEAR_DAMP, row.own_damp);
		b->set_param(PS::BODY_PARAM_ANGULAR_DAMP, row.own_damp);
		w.run(1);
		b->set_linear_velocity(Vector3(2, 0, 0));
		b->set_angular_velocity(Vector3(0, 2, 0));
		b->integrate_forces(w.step);
		expect_vec(b->get_linear_velocity(), Vector3(2 * row.factor, 0, 0));
		expect_vec(b->get_angular_velocity(), Vector3(0, 2 * row.factor, 0));
	}
}

TEST(BodySW, RigidTransformSetMovesAndWakesUnlessUnchanged) {
	World w;
	BodySW *b = w.body(w.box(Vector3(1, 1, 1)), at(1));
	b->set_state(PS::BODY_STATE_SLEEPING, true);
	b->set_state(PS::BODY_STATE_TRANSFORM, at(1));
	EXPECT_FALSE(b->is_active());
	b->set_state(PS::BODY_STATE_TRANSFORM, at(5));
	EXPECT_TRUE(b->is_active());
	EXPECT_EQ(b->get_transform().origin, Vector3(5, 0, 0));
	EXPECT_FLOAT_EQ(b->get_shape_aabb(0).pos.x, 4 - 0.1f); // the broad phase follows
	EXPECT_EQ(b->get_inv_transform().origin, Vector3(-5, 0, 0));
}

// A kinematic body reaches its target by the end of the step with the
// velocity that motion means; the first transform after the mode change
// places it at once; standing still without report slots, it sleeps.
TEST(BodySW, KinematicMotion) {
	World w;
	w.step = 0.1f;
	BodySW *b = w.body(w.box(Vector3(1, 1, 1)), at(0), PS::BODY_MODE_KINEMATIC);
	EXPECT_EQ(b->get_transform().origin, Vector3()); // the first set placed it
	w.run(1);
	EXPECT_EQ(b->get_linear_velocity(), Vector3());
	EXPECT_FALSE(b->is_active());

	b->set_state(PS::BODY_STATE_TRANSFORM, Transform(Matrix3(Vector3(0, 1, 0), -0.5f), Vector3(1, 0, 0)));
	EXPECT_EQ(b->get_transform().origin, Vector3()); // later sets move the target
	EXPECT_TRUE(b->is_active());
	b->integrate_forces(w.step);
	expect_vec(b->get_linear_velocity(), Vector3(10, 0, 0), 1e-4f);
	EXPECT_NEAR(b->get_angular_velocity().length(), 5, 1e-3f);
	EXPECT_NEAR(std::fabs(b->get_angular_velocity().y), 5, 1e-3f);
	b->integrate_velocities(w.step);
	EXPECT_EQ(b->get_transform().origin, Vector3(1, 0, 0));
	EXPECT_TRUE(b->is_active());
	w.run(1);
	EXPECT_FALSE(b->is_active());

	b->set_max_contacts_reported(2);
	EXPECT_TRUE(b->is_active());
}

// A lock keeps the body in the plane normal to the axis, turning only
// about it.
TEST(BodySW, AxisLock) {
	World w;
	BodySW *b = w.body(w.box(Vector3(1, 1, 1)), at(0));
	b->set_axis_lock(PS::BODY_AXIS_LOCK_Z);
	w.run(1);
	b->set_linear_velocity(Vector3(1, 2, 3));
	b->set_angular_velocity(Vector3(4, 5, 6));
	w.run(3);
	EXPECT_EQ(b->get_linear_velocity().z, 0);
	EXPECT_EQ(b->get_angular_velocity().x, 0);
	EXPECT_EQ(b->get_angular_velocity().y, 0);
	EXPECT_EQ(b->get_transform().origin.z, 0);
	EXPECT_NE(b->get_angular_velocity().z, 0);
}

// Turning follows the right-hand rule about the angular velocity.
TEST(BodySW, TurnsAboutItsAngularVelocity) {
	World w(0);
	BodySW *b = w.body(w.box(Vector3(1, 1, 1)), at(0));
	w.step = 0.5f;
	b->set_angular_velocity(Vector3(0, 0, 1));
	b->integrate_velocities(w.step);
	expect_vec(b->get_transform().basis.xform(Vector3(1, 0, 0)), Vector3(std::cos(0.5f), std::sin(0.5f), 0));
}

// The rest time grows while under both thresholds; the body may sleep
// once it exceeds the time to sleep, not at equality.
TEST(BodySW, SleepTestTiming) {
	World w;
	w.space.set_param(PS::SPACE_PARAM_BODY_TIME_TO_SLEEP, 0.5f);
	BodySW *b = w.body(nullptr, at(0));
	EXPECT_FALSE(b->sleep_test(0.25f)); // cannot sleep by itself yet
	EXPECT_EQ(b->get_still_time(), 0);
	b->set_state(PS::BODY_STATE_CAN_SLEEP, true);
	EXPECT_FALSE(b->sleep_test(0.25f));
	EXPECT_FALSE(b->sleep_test(0.25f)); // 0.5: equal, not over
	EXPECT_TRUE(b->sleep_test(0.25f));
	b->set_linear_velocity(Vector3(0.2f, 0, 0));
	EXPECT_FALSE(b->sleep_test(0.25f));
	EXPECT_EQ(b->get_still_time(), 0);
	b->set_linear_velocity(Vector3());
	b->set_angular_velocity(Vector3(0, 1, 0));
	EXPECT_FALSE(b->sleep_test(0.25f));

	// A character sleeps only when told; static and kinematic always may.
	b->set_mode(PS::BODY_MODE_CHARACTER);
	b->set_angular_velocity(Vector3());
	EXPECT_FALSE(b->sleep_test(10));
	b->set_state(PS::BODY_STATE_SLEEPING, true);
	EXPECT_TRUE(b->sleep_test(10));
	b->set_mode(PS::BODY_MODE_KINEMATIC);
	EXPECT_TRUE(b->sleep_test(10));
}

TEST(BodySW, SleepAndCanSleepStates) {
	World w;
	BodySW *b = w.body(nullptr, at(0));
	b->set_linear_velocity(Vector3(1, 0, 0));
	b->set_state(PS::BODY_STATE_SLEEPING, true);
	EXPECT_FALSE(b->is_active());
	EXPECT_FALSE(b->get_active_list_entry().in_list());
	EXPECT_EQ(b->get_linear_velocity(), Vector3());
	b->set_state(PS::BODY_STATE_CAN_SLEEP, false); // a rigid body that may not sleep wakes
	EXPECT_TRUE(b->is_active());
	b->set_mode(PS::BODY_MODE_STATIC);
	b->set_state(PS::BODY_STATE_SLEEPING, false); // ignored
	EXPECT_FALSE(b->is_active());
	EXPECT_FALSE(b->get_active_list_entry().in_list());
}

// With 2 slots: 0.1 and 0.3 fill them, 0.2 replaces 0.1, a later 0.2 is
// not deeper than the shallowest and is dropped.
TEST(BodySW, ContactReportSlots) {
	BodySW b;
	b.report_contact(Vector3(), Vector3(), 0.5f, 0, Vector3(), 0, 0, RID(), Vector3()); // no slots
	EXPECT_EQ(b.get_contact_count(), 0);
	b.set_max_contacts_reported(2);
	const float depths[] = { 0.1f, 0.3f, 0.2f, 0.2f };
	for (int i = 0; i < 4; i++)
		b.report_contact(Vector3(), Vector3(), depths[i], i, Vector3(), 0, 0, RID(), Vector3());
	ASSERT_EQ(b.get_contact_count(), 2);
	EXPECT_FLOAT_EQ(b.get_contact(0).depth, 0.2f);
	EXPECT_EQ(b.get_contact(0).local_shape, 2);
	EXPECT_FLOAT_EQ(b.get_contact(1).depth, 0.3f);

	ReportCapture capture;
	b.set_max_contacts_reported(-1);
	EXPECT_EQ(b.get_max_contacts_reported(), 2);
	EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "Condition ' p_size < 0 ' is true." }));
}

TEST(BodySW, CollisionExceptions) {
	BodySW b;
	RID_Owner<BodySW> owner;
	BodySW other;
	RID r = owner.make_rid(&other);
	b.add_collision_exception(r);
	b.add_collision_exception(r);
	EXPECT_EQ(b.get_collision_exceptions().size(), 1);
	EXPECT_TRUE(b.has_collision_exception(r));
	b.remove_collision_exception(r);
	b.remove_collision_exception(r);
	EXPECT_FALSE(b.has_collision_exception(r));
	owner.free(r);
}

/* A force-integration receiver running a test's check with the state. */
class Integrator : public Object {
public:
	std::function<void(PhysicsDirectBodyState *, const Variant &)> on_call;
	int calls = 0;

	Variant call(const StringName &, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		r_error.error = Variant::CallError::CALL_OK;
		calls++;
		Object *state = *p_args[0];
		if (on_call)
			on_call(static_cast<PhysicsDirectBodyState *>(state), p_argcount > 1 ? *p_args[1] : Variant());
		return Variant();
	}
};

// A callback reads and changes its body through the one state object,
// with the user data when given; the state forgets a freed body.
TEST(BodySW, DirectStateInsideAndOutsideTheCallback) {
	PhysicsDirectBodyStateSW state;
	state.step = 0.25f;
	World w;
	BodySW *b = w.body(w.box(Vector3(1, 1, 1)), at(0));
	Integrator receiver;
	b->set_force_integration_callback(&receiver, "_integrate", 7);
	bool checked = false;
	receiver.on_call = [&](PhysicsDirectBodyState *s, const Variant &p_data) {
		EXPECT_EQ(s, &state);
		EXPECT_EQ(int(p_data), 7);
		EXPECT_FLOAT_EQ(s->get_step(), 0.25f);
		EXPECT_FLOAT_EQ(s->get_inverse_mass(), 1);
		s->add_force(Vector3(0, 10, 0), Vector3(1, 0, 0));
		s->set_sleep_state(true);
		s->set_linear_velocity(Vector3(3, 0, 0)); // stays asleep
		checked = true;
	};
	w.run(1);
	EXPECT_EQ(receiver.calls, 0); // at the flush only
	w.space.call_queries();
	EXPECT_TRUE(checked);
	EXPECT_EQ(b->get_applied_force(), Vector3(0, 10, 0));
	EXPECT_EQ(b->get_applied_torque(), Vector3(0, 0, 10));
	EXPECT_FALSE(b->is_active());
	EXPECT_EQ(b->get_linear_velocity(), Vector3(3, 0, 0));
	EXPECT_EQ(state.body, b);
	EXPECT_TRUE(state.is_sleeping());

	ReportCapture capture;
	EXPECT_EQ(state.get_contact_local_shape(0), -1);
	EXPECT_EQ(state.get_contact_local_shape(-1), -1);
	EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "Index p_contact_idx out of size (body->contact_count).", "Index p_contact_idx out of size (body->contact_count)." }));

	// Once the body is freed the state answers defaults and reports.
	World::release(b);
	w.owner.free(b->get_self());
	w.bodies.clear();
	EXPECT_EQ(state.body, nullptr);
	capture.clear();
	EXPECT_EQ(state.get_linear_velocity(), Vector3());
	EXPECT_EQ(state.get_contact_count(), 0);
	EXPECT_EQ(state.get_contact_collider(0), RID());
	state.set_transform(at(1));
	EXPECT_EQ(capture.texts().size(), 4u);
}

// The receiver freed: the callback is dropped, nothing called.
TEST(BodySW, CallbackOfAFreedReceiverIsDropped) {
	World w;
	BodySW *b = w.body(nullptr, at(0));
	Integrator *receiver = memnew(Integrator);
	b->set_force_integration_callback(receiver, "_integrate");
	w.run(1);
	memdelete(receiver);
	ReportCapture capture;
	w.space.call_queries();
	EXPECT_FALSE(b->has_force_integration_callback());
	EXPECT_TRUE(capture.empty());
}

} // namespace

namespace {

// A moving body hands the broad phase a new grown box only once its shape
// leaves the last one; the box always bounds the shape.
TEST(BodySW, BroadPhaseBoxFollowsOnlyWhenOutgrown) {
	World w(0);
	BodySW *b = w.body(w.box(Vector3(0.5f, 0.5f, 0.5f)), at(0));
	w.run(1);
	AABB first = b->get_shape_aabb(0);
	b->set_linear_velocity(Vector3(0.6f, 0, 0)); // 0.01 a step, inside the 0.05 margin
	w.run(4);
	EXPECT_EQ(b->get_shape_aabb(0), first);
	for (int i = 0; i < 30; i++) {
		w.run(1);
		AABB tight = AABB(b->get_transform().origin - Vector3(0.5f, 0.5f, 0.5f), Vector3(1, 1, 1));
		EXPECT_TRUE(b->get_shape_aabb(0).encloses(tight)) << i;
	}
	EXPECT_NE(b->get_shape_aabb(0), first);
}

} // namespace
