// The ray-cast vehicle over the recording physics server, stepped by hand
// with a fake chassis state and a scripted space: what construction and the
// setters send, wheel registration, the stored travel, the suspension length
// before the first step, the numbers of one step (the ray, the spring), and
// the degenerate wheels and chassis that must give no spin, no contact or no
// rolling friction rather than values that are not finite. Then a car over
// flat ground, step by step: engine and brake impulses (the wheels' brake
// shares stop a slow roll without throwing it back), side grip that damps a
// turn or a slide instead of overturning it, the spring's edges, slip scaling,
// steering, spin and wheel poses, and the bodies a wheel can stand on.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "scene/3d/vehicle_body.h"
#include "tests/scene/3d/scene_3d_fixture.h"
#include "tests/servers/binding_check.h"

namespace {

/* A chassis state that keeps the impulses it was given, and their sum. */
class ImpulseState : public FakeBodyState3D {
public:
	struct Impulse {
		Vector3 pos, j;
	};
	Vector3 total;
	int impulses = 0;
	std::vector<Impulse> log;
	void apply_impulse(const Vector3 &p_pos, const Vector3 &p_j) override {
		total += p_j;
		impulses++;
		log.push_back({ p_pos, p_j });
	}
};

/* Counts the rays asked for. */
class CountingSpace : public FakeSpaceState3D {
public:
	int rays = 0;
	bool intersect_ray(const Vector3 &p_from, const Vector3 &p_to, RayResult &r_result, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask, bool p_pick_ray) override {
		rays++;
		return FakeSpaceState3D::intersect_ray(p_from, p_to, r_result, p_exclude, p_layer_mask, p_object_type_mask, p_pick_ray);
	}
};

class VehicleBodyTest : public Scene3DTest {
protected:
	CountingSpace space;
	ImpulseState state;
	VehicleBody *car = nullptr;

	void SetUp() override {
		Scene3DTest::SetUp();
		car = memnew(VehicleBody);
		root()->add_child(car);
		state.space = &space;
		state.inverse_mass = 1.0 / 40;
		state.inverse_inertia_tensor = Matrix3();
	}
	void TearDown() override {
		memdelete(car);
		Scene3DTest::TearDown();
	}
	VehicleWheel *wheel_at(const Vector3 &p_at) {
		VehicleWheel *w = memnew(VehicleWheel);
		w->set_transform(Transform(Matrix3(), p_at));
		car->add_child(w);
		return w;
	}
	/* The ground straight below, hit at p_y. */
	void ground_at(float p_y) {
		space.entries.clear();
		FakeSpaceState3D::Entry e;
		e.type_bit = PhysicsDirectSpaceState::TYPE_MASK_STATIC_BODY;
		e.point = Vector3(0, p_y, 0);
		e.normal = Vector3(0, 1, 0);
		space.entries.push_back(e);
	}
	void step() { car->_direct_state_changed(&state); }
	static bool finite(const Vector3 &p_v) { return std::isfinite(p_v.x) && std::isfinite(p_v.y) && std::isfinite(p_v.z); }
};

} // namespace

TEST_F(VehicleBodyTest, ConstructionSettersAndWheelRegistration) {
	s->clear_calls();
	VehicleBody *fresh = memnew(VehicleBody);
	const RID rid = fresh->get_rid();
	EXPECT_EQ(s->physics.rec.names(), (std::vector<std::string>{ "body_create", "body_attach_object_instance_ID", "body_set_force_integration_callback", "body_set_param" }));
	const auto &calls = s->physics.rec.calls;
	EXPECT_TRUE(same_values(calls[0].args, { PhysicsServer::BODY_MODE_RIGID, false }));
	EXPECT_TRUE(same_values(calls[2].args, { rid, fresh, "_direct_state_changed", Variant() }));
	EXPECT_TRUE(same_values(calls[3].args, { rid, PhysicsServer::BODY_PARAM_MASS, 40.0f }));
	s->clear_calls();
	fresh->set_friction(0.5);
	fresh->set_engine_force(3); // stored only
	EXPECT_EQ(s->physics.rec.names(), (std::vector<std::string>{ "body_set_param" }));
	EXPECT_TRUE(same_values(calls[0].args, { rid, PhysicsServer::BODY_PARAM_FRICTION, 0.5f }));
	memdelete(fresh);

	VehicleWheel *a = wheel_at(Vector3(1, 0, 1));
	VehicleWheel *b = wheel_at(Vector3(-1, 0, 1));
	VehicleWheel *c = wheel_at(Vector3(1, 0, -1));
	ASSERT_EQ(car->get_wheel_count(), 3);
	car->remove_child(b);
	ASSERT_EQ(car->get_wheel_count(), 2);
	EXPECT_EQ(car->get_wheel(0), a);
	EXPECT_EQ(car->get_wheel(1), c);
	EXPECT_EQ(b->get_vehicle(), nullptr);
	// A grandchild is no wheel of the vehicle.
	Spatial *mount = memnew(Spatial);
	car->add_child(mount);
	mount->add_child(b);
	EXPECT_EQ(car->get_wheel_count(), 2);
	EXPECT_EQ(b->get_vehicle(), nullptr);

	b->set_suspension_travel(0.3);
	EXPECT_FLOAT_EQ(b->get_suspension_travel(), 0.3f);
	EXPECT_NEAR(float(b->get("suspension/travel")), 0.3f, 1e-6f);
}

TEST_F(VehicleBodyTest, OneStepOfTheRayAndTheSpring) {
	VehicleWheel *w = wheel_at(Vector3(0, 0, 0));
	// Before any step the wheel sits at its rest length, and follows it.
	EXPECT_FLOAT_EQ(w->get_suspension_length(), 0.15f);
	w->set_suspension_rest_length(0.2);
	EXPECT_FLOAT_EQ(w->get_suspension_length(), 0.2f);
	w->set_suspension_rest_length(0.15);

	// The ray runs from 0.5 above to 0.65 below the attachment: a hit halfway
	// lies 0.075 below it, so the wheel's centre is 0.425 above it.
	ground_at(0.5 - 0.575);
	step();
	EXPECT_EQ(space.asked.query, "intersect_ray");
	EXPECT_TRUE(space.asked.exclude.has(car->get_rid()));
	EXPECT_EQ(space.asked.layer_mask, 0xFFFFFFFFu);
	EXPECT_EQ(space.asked.type_mask, 15u);
	EXPECT_TRUE(w->is_in_contact());
	EXPECT_NEAR(w->get_suspension_length(), -0.425f, 1e-5f);
	// At rest straight above flat ground: force 5.88 x compression x mass, one step's impulse.
	const float force = 5.88f * (0.15f + 0.425f) * 40;
	EXPECT_NEAR(state.total.y, force * state.step, 1e-3f);

	// A miss: the rest length, no force.
	space.entries.clear();
	state.total = Vector3();
	step();
	EXPECT_FALSE(w->is_in_contact());
	EXPECT_FLOAT_EQ(w->get_suspension_length(), 0.15f);
	EXPECT_EQ(state.total, Vector3());
}

TEST_F(VehicleBodyTest, DegenerateWheelsAndChassisStayFinite) {
	VehicleWheel *flat = wheel_at(Vector3(1, 0, 0));
	flat->set_radius(0);
	VehicleWheel *pointless = memnew(VehicleWheel);
	pointless->set_transform(Transform(Matrix3(1, 0, 0, 0, 0, 0, 0, 0, 1), Vector3(-1, 0, 0)));
	car->add_child(pointless);
	// At rest, a radius of 0 would make the spin 0/0, and the chassis below
	// (no inverse mass or inertia, as in kinematic mode) the rolling impulse 0 x infinity.
	ground_at(-0.1);
	state.inverse_mass = 0;
	state.inverse_inertia_tensor = Matrix3(0, 0, 0, 0, 0, 0, 0, 0, 0);
	for (int i = 0; i < 600; i++) {
		space.rays = 0;
		step();
		ASSERT_EQ(space.rays, 1); // the wheel without direction asks nothing
		ASSERT_TRUE(finite(state.total)) << "step " << i;
		ASSERT_TRUE(std::isfinite(flat->get_rotation()));
		ASSERT_TRUE(finite(flat->get_transform().basis.get_axis(0)));
		ASSERT_TRUE(finite(pointless->get_transform().origin));
	}
	EXPECT_TRUE(flat->is_in_contact());
	EXPECT_EQ(flat->get_rotation(), 0); // no radius, no spin
	// A zero direction is a ray of no length: no contact.
	EXPECT_FALSE(pointless->is_in_contact());
	EXPECT_FLOAT_EQ(pointless->get_suspension_length(), 0.15f);
}

namespace {

/* Flat ground under every wheel: each ray hits where it crosses the plane at
 * `height`, with the normal and collider a case chooses. */
class GroundSpace : public FakeSpaceState3D {
public:
	float height = -0.9f;
	Vector3 normal = Vector3(0, 1, 0);
	Object *collider = nullptr;
	bool present = true;
	void reset() {
		height = -0.9f;
		normal = Vector3(0, 1, 0);
		collider = nullptr;
		present = true;
	}
	bool intersect_ray(const Vector3 &p_from, const Vector3 &p_to, RayResult &r_result, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask, bool p_pick_ray) override {
		ask("intersect_ray", p_exclude, p_layer_mask, p_object_type_mask);
		asked.pick = p_pick_ray;
		if (!present || p_from.y == p_to.y)
			return false;
		const float t = (p_from.y - height) / (p_from.y - p_to.y);
		if (t < 0 || t > 1)
			return false;
		r_result.position = p_from + (p_to - p_from) * t;
		r_result.normal = normal;
		r_result.collider = collider;
		return true;
	}
};

typedef std::vector<ImpulseState::Impulse> Impulses;

/* The car of the vehicle scene test: a 40 kg box of half extents (1, 0.5, 2)
 * with a box's inertia, on four wheels at (±0.9, -0.3, ±1.5), the front two
 * steering, stepped over flat ground 0.9 below its origin, where each spring
 * is 0.05 shorter than at rest. */
class VehicleStepTest : public VehicleBodyTest {
protected:
	GroundSpace ground;
	VehicleWheel *wheels[4] = {};

	void SetUp() override {
		VehicleBodyTest::SetUp();
		state.space = &ground;
		const float m = 40, a = 1, b = 0.5, c = 2; // I = m (b² + c²) / 3 about x, and so on
		state.inverse_inertia_tensor = Matrix3(3 / (m * (b * b + c * c)), 0, 0, 0, 3 / (m * (a * a + c * c)), 0, 0, 0, 3 / (m * (a * a + b * b)));
		for (int i = 0; i < 4; i++) {
			wheels[i] = wheel_at(Vector3(i % 2 ? -0.9 : 0.9, -0.3, i < 2 ? 1.5 : -1.5));
			wheels[i]->set_use_as_steering(i < 2);
		}
	}
	void step_once() {
		state.log.clear();
		state.total = Vector3();
		step();
	}
	/* The friction stage's impulses: those after the suspension's one per wheel. */
	Impulses friction() const { return Impulses(state.log.begin() + car->get_wheel_count(), state.log.end()); }
	/* How the chassis's velocity at p_at (from its origin) changes under
	 * p_impulses, as a rigid body answers them. */
	Vector3 velocity_change_at(const Impulses &p_impulses, const Vector3 &p_at) const {
		Vector3 dv, dw;
		for (const ImpulseState::Impulse &i : p_impulses) {
			dv += i.j * state.inverse_mass;
			dw += state.inverse_inertia_tensor.xform(i.pos.cross(i.j));
		}
		return dv + dw.cross(p_at);
	}
};

} // namespace

TEST_F(VehicleStepTest, EngineAndBrakeImpulses) {
	const struct Row {
		const char *what;
		float engine, brake, speed; // speed along the chassis's +z
		int impulses; // friction impulses, all forward ones here
		float each; // the z of each; NAN: see `stops`
		bool stops; // the four together bring the chassis to rest, not past it
	} rows[] = {
		{ "engine force drives every wheel on the ground, traction flag or not", 30, 0, 0, 4, 30.0f / 60, false },
		{ "no engine force, no brake: no forward impulse at all", 0, 0, 3, 0, 0, false },
		{ "a negative brake acts as 0", 0, -5, 3, 0, 0, false },
		{ "the brake bounds each wheel's impulse", 0, 0.2, 3, 4, -0.2f, false },
		{ "braking a slow roll: the wheels share the stop", 0, 1, 0.05, 4, NAN, true },
	};
	wheels[0]->set_use_as_traction(true);
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		car->set_engine_force(row.engine);
		car->set_brake(row.brake);
		state.linear_velocity = Vector3(0, 0, row.speed);
		step_once();
		const Impulses f = friction();
		ASSERT_EQ(int(f.size()), row.impulses);
		for (const ImpulseState::Impulse &i : f) {
			EXPECT_NEAR(i.j.x, 0, 1e-6f);
			if (!std::isnan(row.each)) {
				EXPECT_NEAR(i.j.z, row.each, 1e-5f);
			}
		}
		if (row.stops) {
			// Each alone would have stopped the whole chassis; four such
			// impulses threw it back past rest, faster at every step.
			const Vector3 at = wheels[0]->get_contact_point() - state.transform.origin;
			const float after = row.speed + velocity_change_at(f, at).z;
			EXPECT_GE(after, 0);
			EXPECT_LT(after, 0.5f * row.speed);
		}
	}
}

TEST_F(VehicleStepTest, SideGripDampsTurnsAndSlidesWithoutOverturningThem) {
	const struct Row {
		const char *what;
		Vector3 angular, linear;
	} rows[] = {
		{ "a slow turn, below the tyres' slip", Vector3(0, 0.05, 0), Vector3() },
		{ "the other way", Vector3(0, -0.05, 0), Vector3() },
		{ "a fast turn, where the tyres slip", Vector3(0, 1, 0), Vector3() },
		{ "a sideways slide", Vector3(), Vector3(0.2, 0, 0) },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		state.angular_velocity = row.angular;
		state.linear_velocity = row.linear;
		step_once();
		const Impulses f = friction();
		ASSERT_EQ(f.size(), 4u); // side impulses only
		Vector3 dw;
		for (const ImpulseState::Impulse &i : f)
			dw += state.inverse_inertia_tensor.xform(i.pos.cross(i.j));
		// Sized for the chassis's mass alone, the side impulses before and
		// behind the centre turned a slow yaw round the other way, faster.
		const float yaw = row.angular.y, yaw_after = yaw + dw.y;
		if (yaw != 0) {
			EXPECT_GT(yaw_after * yaw, 0) << yaw_after;
			EXPECT_LT(std::fabs(yaw_after), std::fabs(yaw));
		} else {
			const float slide_after = row.linear.x + velocity_change_at(f, Vector3()).x;
			EXPECT_GT(slide_after, 0);
			EXPECT_LT(slide_after, row.linear.x);
		}
	}
}

TEST_F(VehicleStepTest, SuspensionEdges) {
	const struct Row {
		const char *what;
		std::function<void()> set;
		float length; // wheel 0's suspension length after the step
		Vector3 impulse; // wheel 0's suspension impulse
	} rows[] = {
		{ "upright on flat ground", [] {}, 0.1, Vector3(0, 5.88f * 0.05f * 40 / 60, 0) },
		// n · direction = 0 ≥ -0.1: the spring times 10, and no damping although the chassis falls.
		{ "ground normal across the suspension", [this] { ground.normal = Vector3(1, 0, 0); state.linear_velocity = Vector3(0, -1, 0); }, 0.1, Vector3(5.88f * 10 * 0.05f * 40 / 60, 0, 0) },
		{ "compressed past its travel", [this] { wheels[0]->set_suspension_travel(0.02); }, 0.13, Vector3(0, 5.88f * 0.02f * 40 / 60, 0) },
		{ "within its travel", [this] { ground.height = -0.94f; wheels[0]->set_suspension_travel(0.02); }, 0.14, Vector3(0, 5.88f * 0.01f * 40 / 60, 0) },
		{ "a negative travel: the upper bound wins", [this] { ground.height = -0.94f; wheels[0]->set_suspension_travel(-0.02); }, 0.13, Vector3(0, 5.88f * 0.02f * 40 / 60, 0) },
		{ "the impulse capped at the maximum force", [this] { wheels[0]->set_suspension_max_force(5); }, 0.1, Vector3(0, 5.0f / 60, 0) },
		{ "no ground", [this] { ground.present = false; }, 0.15, Vector3() },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		ground.reset();
		state.linear_velocity = Vector3();
		wheels[0]->set_suspension_travel(5);
		wheels[0]->set_suspension_max_force(6000);
		row.set();
		step_once();
		EXPECT_NEAR(wheels[0]->get_suspension_length(), row.length, 1e-5f);
		EXPECT_LT(state.log[0].j.distance_to(row.impulse), 1e-4f) << state.log[0].j.x << " " << state.log[0].j.y;
	}
}

TEST_F(VehicleStepTest, SlipScalesOnlyWheelsWithSideGripAndUsesTheUncappedSpring) {
	// A fifth wheel turned a quarter about the vertical: a slide along x is
	// its forward, so it has no side impulse to scale.
	VehicleWheel *across = memnew(VehicleWheel);
	across->set_transform(Transform(Matrix3(0, 0, 1, 0, 1, 0, -1, 0, 0), Vector3(0, -0.3, 0)));
	car->add_child(across);
	ASSERT_EQ(car->get_wheel_count(), 5);
	// Limit 5.88 x 0.05 x 40 x 10.5 / 60 = 2.06; the engine's 300 / 60 x 0.5 = 2.5 passes it.
	car->set_engine_force(300);
	state.linear_velocity = Vector3(0.2, 0, 0);
	step_once();
	const Impulses f = friction(); // wheel by wheel: forward, then side
	ASSERT_EQ(f.size(), 9u);
	const float skid = wheels[0]->get_skid_factor();
	EXPECT_LT(skid, 1);
	EXPECT_NEAR(f[0].j.length(), 5 * skid, 1e-4f);
	EXPECT_LT(across->get_skid_factor(), 1);
	EXPECT_NEAR(f[8].j.length(), 5, 1e-4f); // unscaled

	// The slip limit is the spring's force before its cap: an engine impulse
	// of 180 / 60 x 0.5 = 1.5, below it but above what the capped force would
	// give, does not slip.
	car->remove_child(across);
	memdelete(across);
	car->set_engine_force(180);
	for (VehicleWheel *w : wheels)
		w->set_suspension_max_force(5); // capped: 5 x 10.5 / 60 = 0.875
	state.linear_velocity = Vector3();
	step_once();
	EXPECT_EQ(friction().size(), 4u);
	for (VehicleWheel *w : wheels)
		EXPECT_EQ(w->get_skid_factor(), 1);
}

TEST_F(VehicleStepTest, WheelPosesSteerSpinAndOverwriteTheNodes) {
	// Steering turns the flagged wheels only, in radians, clockwise seen from
	// above. The pose takes the suspension length of the step before.
	step_once();
	car->set_steering(0.3);
	wheels[0]->set_transform(Transform(Matrix3(Vector3(1, 0, 0), 1), Vector3(5, 5, 5))); // moved by hand
	step_once();
	const Vector3 steered(std::cos(0.3f), 0, std::sin(0.3f));
	EXPECT_LT(wheels[0]->get_transform().basis.get_axis(0).distance_to(steered), 1e-5f);
	EXPECT_LT(wheels[1]->get_transform().basis.get_axis(0).distance_to(steered), 1e-5f);
	EXPECT_LT(wheels[2]->get_transform().basis.get_axis(0).distance_to(Vector3(1, 0, 0)), 1e-6f);
	// The hand-set pose is gone; the attachment point is the one read on entering.
	EXPECT_LT(wheels[0]->get_transform().origin.distance_to(Vector3(0.9, -0.3 - 0.1, 1.5)), 1e-5f);

	// Rolling at 2 along +z spins each wheel 2 / 60 / 0.5 a step; off the
	// ground it keeps spinning, 1% slower each step.
	car->set_steering(0);
	state.linear_velocity = Vector3(0, 0, 2);
	step_once();
	const float spun = wheels[2]->get_rotation();
	step_once();
	EXPECT_NEAR(wheels[2]->get_rotation() - spun, 2.0f / 60 / 0.5f, 1e-5f);
	ground.present = false;
	float last = wheels[2]->get_rotation(), increment = 0;
	for (int i = 0; i < 3; i++) {
		step_once();
		const float now = wheels[2]->get_rotation();
		if (increment != 0) {
			EXPECT_NEAR((now - last) / increment, 0.99f, 1e-4f);
		}
		increment = now - last;
		last = now;
	}
	EXPECT_FALSE(wheels[2]->is_in_contact());
	EXPECT_EQ(friction().size(), 0u);
}

TEST_F(VehicleStepTest, GroundBodiesAreSeenThroughTheirVelocities) {
	StaticBody *conveyor = memnew(StaticBody);
	conveyor->set_constant_linear_velocity(Vector3(0, 0, 2));
	KinematicBody *lift = memnew(KinematicBody);
	VehicleBody *trailer = memnew(VehicleBody);
	for (Node *n : { (Node *)conveyor, (Node *)lift, (Node *)trailer })
		root()->add_child(n); // the step reads where they stand
	FakeBodyState3D moving;
	moving.linear_velocity = Vector3(0, 0, 2);
	moving.angular_velocity = Vector3(0, 3, 0);
	trailer->_direct_state_changed(&moving); // its last velocity, without its spin
	const struct Row {
		const char *what;
		Object *ground;
		float speed;
		int sign; // of the braking impulses along z; 0: none
	} rows[] = {
		{ "no body", nullptr, 1, -1 },
		{ "a static body: its constant velocity is not seen", conveyor, 1, -1 },
		{ "a kinematic body", lift, 1, -1 },
		{ "a vehicle moving with the chassis", trailer, 2, 0 },
		{ "a vehicle moving under a chassis at rest", trailer, 0, 1 },
	};
	car->set_brake(1);
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		ground.collider = row.ground;
		state.linear_velocity = Vector3(0, 0, row.speed);
		step_once();
		const Impulses f = friction();
		ASSERT_EQ(int(f.size()), row.sign ? 4 : 0);
		for (const ImpulseState::Impulse &i : f)
			EXPECT_GT(i.j.z * row.sign, 0);
	}
	memdelete(trailer);
	memdelete(lift);
	memdelete(conveyor);
}
