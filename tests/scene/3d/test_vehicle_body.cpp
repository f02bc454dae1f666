// The ray-cast vehicle over the recording physics server, stepped by hand
// with a fake chassis state and a scripted space: what construction and the
// setters send, wheel registration, the stored travel, the suspension length
// before the first step, the numbers of one step (the ray, the spring), and
// the degenerate wheels and chassis that must give no spin, no contact or no
// rolling friction rather than values that are not finite.
#include <gtest/gtest.h>

#include <cmath>

#include "scene/3d/vehicle_body.h"
#include "tests/scene/3d/scene_3d_fixture.h"
#include "tests/servers/binding_check.h"

namespace {

/* A chassis state that keeps the sum of the impulses it was given. */
class ImpulseState : public FakeBodyState3D {
public:
	Vector3 total;
	int impulses = 0;
	void apply_impulse(const Vector3 &p_pos, const Vector3 &p_j) override {
		(void)p_pos;
		total += p_j;
		impulses++;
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
