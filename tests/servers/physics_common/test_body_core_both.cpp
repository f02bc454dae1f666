// The body core as both dimensions run it, written once for 2D and 3D: the
// contact ring keeps the deepest contacts; the sleep test counts still time
// against the space's thresholds; the overlapping areas are counted and kept
// in priority order; a body at an area's gravity point feels no pull; a body
// that leaves its space or changes its shapes wakes the bodies it touches; a
// static body never joins the active list; the force-integration callback
// is queued once however many steps pass before the flush; the direct body
// state forgets a freed body. Then what 2D alone has: the user's inertia.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "servers/physics/area_sw.h"
#include "servers/physics/body_sw.h"
#include "servers/physics/shape_sw.h"
#include "servers/physics/space_sw.h"
#include "servers/physics/step_sw.h"
#include "servers/physics_2d/area_2d_sw.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/shape_2d_sw.h"
#include "servers/physics_2d/space_2d_sw.h"
#include "servers/physics_2d/step_2d_sw.h"
#include "tests/servers/physics_common/quiet_space_fixture.h"
#include "tests/servers/physics_common/server_both_fixture.h"
#include "tests/support/report_capture.h"

namespace {

struct BodyDim2 {
	typedef Space2DSW Space;
	typedef Area2DSW Area;
	typedef Body2DSW Body;
	typedef Shape2DSW Shape;
	typedef Step2DSW Step;
	typedef Physics2DServer PS;
	typedef Physics2DDirectBodyStateSW DirectState;
	typedef Vector2 Vec;
	typedef Matrix32 Xform;
	static constexpr const char *name = "Physics2D";
	static Shape *box(real_t p_half) {
		Shape *s = new RectangleShape2DSW;
		s->set_data(Vector2(p_half, p_half));
		return s;
	}
	static Xform at(real_t p_x) { return Matrix32(0, Vector2(p_x, 0)); }
	static Vec along_x(real_t p_length) { return Vec(p_length, 0); }
	static Variant spin(real_t p_speed) { return p_speed; }
};

struct BodyDim3 {
	typedef SpaceSW Space;
	typedef AreaSW Area;
	typedef BodySW Body;
	typedef ShapeSW Shape;
	typedef StepSW Step;
	typedef PhysicsServer PS;
	typedef PhysicsDirectBodyStateSW DirectState;
	typedef Vector3 Vec;
	typedef Transform Xform;
	static constexpr const char *name = "Physics3D";
	static Shape *box(real_t p_half) {
		Shape *s = new BoxShapeSW;
		s->set_data(Vector3(p_half, p_half, p_half));
		return s;
	}
	static Xform at(real_t p_x) { return Transform(Matrix3(), Vector3(p_x, 0, 0)); }
	static Vec along_x(real_t p_length) { return Vec(p_length, 0, 0); }
	static Variant spin(real_t p_speed) { return Vector3(0, 0, p_speed); }
};

/* Counts the force-integration calls. */
class BodyCoreIntegrator : public Object {
public:
	int calls = 0;

	Variant call(const StringName &, const Variant **, int, Variant::CallError &r_error) override {
		r_error.error = Variant::CallError::CALL_OK;
		calls++;
		return Variant();
	}
};

/* A space with its default area (no gravity, no damping), as the server
 * makes one; it owns the shapes and bodies it makes and takes them apart in
 * the order the server does. */
template <typename D>
struct BodyCoreBoth : testing::Test, QuietSpace<D> {
	using QuietSpace<D>::space;
	typedef typename D::PS PS;
	typedef typename D::Body Body;

	typename D::Step stepper;
	std::vector<std::unique_ptr<typename D::Shape>> shapes;
	std::vector<std::unique_ptr<Body>> bodies;
	RID_Owner<Body> owner;

	void SetUp() override { this->open(); }
	void TearDown() override {
		while (!bodies.empty())
			release(bodies.back().get());
		this->close();
	}

	/* A body of one box (or none) at p_x, in the space. */
	Body *body(real_t p_x, bool p_with_box = true, typename PS::BodyMode p_mode = PS::BODY_MODE_RIGID) {
		Body *b = new Body;
		bodies.emplace_back(b);
		b->set_self(owner.make_rid(b));
		if (p_with_box) {
			shapes.emplace_back(D::box(1));
			b->add_shape(shapes.back().get());
		}
		if (p_mode != PS::BODY_MODE_RIGID)
			b->set_mode(p_mode);
		b->set_state(PS::BODY_STATE_TRANSFORM, D::at(p_x));
		b->set_space(&space);
		return b;
	}
	/* Takes the body out and frees it. */
	void release(Body *p_body) {
		p_body->set_space(nullptr);
		while (p_body->get_shape_count())
			p_body->remove_shape(0);
		owner.free(p_body->get_self());
		for (size_t i = 0; i < bodies.size(); i++) {
			if (bodies[i].get() == p_body) {
				bodies.erase(bodies.begin() + i);
				break;
			}
		}
	}
	void run(int p_steps) {
		for (int i = 0; i < p_steps; i++)
			stepper.step(&space, 1.0f / 60, 8);
	}
	/* Reports a contact of depth p_depth whose local shape is p_tag. */
	static void report(Body *p_body, real_t p_depth, int p_tag) {
		typename D::Vec v = D::along_x(1);
		p_body->report_contact(v, v, p_depth, p_tag, v, 0, 7, RID(), v);
	}
};

typedef testing::Types<BodyDim2, BodyDim3> BodyDims;
TYPED_TEST_SUITE(BodyCoreBoth, BodyDims, DimNames);

// While there is room every contact is kept; then a deeper one replaces the
// shallowest kept, and one no deeper (or of no depth at all) is dropped.
TYPED_TEST(BodyCoreBoth, ContactRingKeepsTheDeepest) {
	auto *b = this->body(0, false);
	EXPECT_FALSE(b->reports_contacts());
	this->report(b, 1, 0); // no ring: nothing kept
	EXPECT_EQ(b->get_contact_count(), 0);

	struct Case {
		std::vector<float> depths;
		std::vector<int> kept; // the tags in ring order
	};
	const Case cases[] = {
		{ { 1 }, { 0 } },
		{ { 1, 3, 2 }, { 2, 1 } },
		{ { 1, 3, 0.5f }, { 0, 1 } },
		{ { 1, 3, 1 }, { 0, 1 } },
		{ { 1, 3, NAN }, { 0, 1 } },
		{ { 2, 1, 5, 6 }, { 3, 2 } },
	};
	for (const Case &c : cases) {
		b->set_max_contacts_reported(2);
		for (size_t i = 0; i < c.depths.size(); i++)
			this->report(b, c.depths[i], int(i));
		std::vector<int> kept;
		for (int i = 0; i < b->get_contact_count(); i++) {
			kept.push_back(b->get_contact(i).local_shape);
			EXPECT_EQ(b->get_contact(i).collider_instance_id, 7u);
		}
		EXPECT_EQ(kept, c.kept) << "depths " << c.depths.size();
	}

	// A step starts the ring again; a negative size is refused, 0 ends it.
	this->run(1);
	EXPECT_EQ(b->get_contact_count(), 0);
	EXPECT_EQ(b->get_max_contacts_reported(), 2);
	{
		ReportCapture capture;
		b->set_max_contacts_reported(-1);
		EXPECT_EQ(capture.count(), 1u);
	}
	EXPECT_EQ(b->get_max_contacts_reported(), 2);
	b->set_max_contacts_reported(0);
	EXPECT_FALSE(b->reports_contacts());
	EXPECT_EQ(b->get_max_contacts_reported(), 0);
	EXPECT_EQ(b->get_contact_count(), 0);
}

// A kinematic body that reports contacts stays active to report them.
TYPED_TEST(BodyCoreBoth, ContactRingKeepsAKinematicBodyAwake) {
	typedef typename TestFixture::PS PS;
	auto *b = this->body(0, true, PS::BODY_MODE_KINEMATIC);
	b->set_active(false);
	b->set_max_contacts_reported(1);
	EXPECT_TRUE(b->is_active());
	b->set_mode(PS::BODY_MODE_STATIC);
	EXPECT_FALSE(b->is_active());
	b->set_mode(PS::BODY_MODE_KINEMATIC);
	EXPECT_TRUE(b->is_active());
}

// Still time grows while both speeds stay under the space's thresholds and
// the body may sleep; the body sleeps once it passes the time to sleep.
TYPED_TEST(BodyCoreBoth, SleepTestCountsStillTime) {
	typedef typename TestFixture::PS PS;
	auto *b = this->body(0, false);
	const real_t step = 0.25f;
	const real_t time_to_sleep = this->space.get_body_time_to_sleep();
	const real_t slow = this->space.get_body_linear_velocity_sleep_threshold() * 0.5f;
	const real_t fast = this->space.get_body_linear_velocity_sleep_threshold() * 2;
	const real_t turning = this->space.get_body_angular_velocity_sleep_threshold() * 2;

	EXPECT_FALSE(b->sleep_test(step)); // may not sleep
	EXPECT_EQ(b->get_still_time(), 0);
	b->set_state(PS::BODY_STATE_CAN_SLEEP, true);
	b->set_state(PS::BODY_STATE_LINEAR_VELOCITY, Variant(TypeParam::along_x(slow)));
	int steps = 0;
	while (!b->sleep_test(step) && steps < 100)
		steps++;
	EXPECT_EQ(steps, int(std::floor(time_to_sleep / step)));
	EXPECT_GT(b->get_still_time(), time_to_sleep);

	// Either speed above its threshold starts the count again.
	b->set_state(PS::BODY_STATE_LINEAR_VELOCITY, Variant(TypeParam::along_x(fast)));
	EXPECT_FALSE(b->sleep_test(step));
	EXPECT_EQ(b->get_still_time(), 0);
	b->set_state(PS::BODY_STATE_LINEAR_VELOCITY, Variant(TypeParam::along_x(0)));
	b->set_state(PS::BODY_STATE_ANGULAR_VELOCITY, TypeParam::spin(-turning));
	EXPECT_FALSE(b->sleep_test(step));
	EXPECT_EQ(b->get_still_time(), 0);

	// Bodies that do not move by themselves may always sleep; a character
	// sleeps only when put to sleep.
	b->set_mode(PS::BODY_MODE_KINEMATIC);
	EXPECT_TRUE(b->sleep_test(step));
	b->set_mode(PS::BODY_MODE_STATIC);
	EXPECT_TRUE(b->sleep_test(step));
	b->set_mode(PS::BODY_MODE_CHARACTER);
	b->set_active(true);
	EXPECT_FALSE(b->sleep_test(step));
	b->set_state(PS::BODY_STATE_SLEEPING, true);
	EXPECT_TRUE(b->sleep_test(step));
}

// An area overlapping through several shape pairs is counted, not repeated,
// and the list stays in priority order, later equals after earlier ones.
TYPED_TEST(BodyCoreBoth, AreaListCountsUsesInPriorityOrder) {
	typedef typename TestFixture::PS PS;
	auto *b = this->body(0, false);
	typename TypeParam::Area low, high, high_too;
	low.set_param(PS::AREA_PARAM_PRIORITY, 1);
	high.set_param(PS::AREA_PARAM_PRIORITY, 5);
	high_too.set_param(PS::AREA_PARAM_PRIORITY, 5);
	b->add_area(&high);
	b->add_area(&low);
	b->add_area(&high);
	b->add_area(&high_too);
	ASSERT_EQ(b->get_area_count(), 3);
	EXPECT_EQ(b->get_areas()[0].area, &low);
	EXPECT_EQ(b->get_areas()[1].area, &high);
	EXPECT_EQ(b->get_areas()[2].area, &high_too);
	EXPECT_EQ(b->get_areas()[1].use_count, 2);
	b->remove_area(&high);
	EXPECT_EQ(b->get_area_count(), 3);
	b->remove_area(&high);
	b->remove_area(&high); // no longer there: nothing happens
	EXPECT_EQ(b->get_area_count(), 2);
	b->remove_area(&low);
	b->remove_area(&high_too);
	EXPECT_EQ(b->get_area_count(), 0);
}

// Point gravity pulls towards the point; at the point itself there is no
// direction, so no pull, and nothing turns to NaN.
TYPED_TEST(BodyCoreBoth, PointGravityAtThePointPullsNowhere) {
	typedef typename TestFixture::PS PS;
	auto *b = this->body(0, false);
	typename TypeParam::Area area;
	area.set_param(PS::AREA_PARAM_GRAVITY, 10.0);
	area.set_param(PS::AREA_PARAM_GRAVITY_IS_POINT, true);
	area.set_param(PS::AREA_PARAM_GRAVITY_VECTOR, Variant(TypeParam::along_x(0)));
	area.set_space_override_mode(PS::AREA_SPACE_OVERRIDE_REPLACE);
	b->add_area(&area);

	const real_t distance_scales[] = { 0, 0.5f };
	for (real_t scale : distance_scales) {
		area.set_param(PS::AREA_PARAM_GRAVITY_DISTANCE_SCALE, scale);
		b->set_state(PS::BODY_STATE_TRANSFORM, TypeParam::at(0));
		b->integrate_forces(1.0f / 60);
		EXPECT_EQ(b->get_total_gravity(), TypeParam::along_x(0)) << scale;

		b->set_state(PS::BODY_STATE_TRANSFORM, TypeParam::at(-2));
		b->integrate_forces(1.0f / 60);
		real_t falloff = scale * 2 + 1;
		EXPECT_FLOAT_EQ(b->get_total_gravity().x, 10 / (falloff * falloff)) << scale;
	}
	b->remove_area(&area);
}

// Two touching bodies share a contact pair. When one leaves the space, or its
// shapes change, the other wakes: what rested on it must fall again.
TYPED_TEST(BodyCoreBoth, LeavingOrReshapingWakesWhatItTouches) {
	typedef typename TestFixture::PS PS;
	for (int leave = 0; leave < 2; leave++) {
		auto *a = this->body(0);
		auto *b = this->body(1.5f);
		this->run(2);
		ASSERT_EQ(a->get_constraint_map().size(), 1) << leave;
		b->set_state(PS::BODY_STATE_SLEEPING, true);
		ASSERT_FALSE(b->is_active());
		if (leave)
			a->set_space(nullptr);
		else
			a->set_shape_transform(0, TypeParam::at(0.25f));
		EXPECT_TRUE(b->is_active()) << leave;
		this->release(a);
		this->release(b);
	}
}

// A static body is never on the active list, whatever its state says.
TYPED_TEST(BodyCoreBoth, StaticBodyNeverJoinsTheActiveList) {
	typedef typename TestFixture::PS PS;
	auto *b = this->body(0, true, PS::BODY_MODE_STATIC);
	EXPECT_FALSE(b->get_active_list_entry().in_list());
	b->set_space(nullptr);
	b->set_active(true);
	b->set_space(&this->space);
	EXPECT_FALSE(b->get_active_list_entry().in_list());
	b->set_mode(PS::BODY_MODE_RIGID);
	b->set_active(false);
	b->set_active(true);
	EXPECT_TRUE(b->get_active_list_entry().in_list());
}

// Steps without a flush between them queue the callback once, quietly; the
// flush calls it once; a cleared callback leaves the queue.
TYPED_TEST(BodyCoreBoth, CallbackIsQueuedOnceUntilTheFlush) {
	typename TypeParam::DirectState state;
	auto *b = this->body(0, false);
	BodyCoreIntegrator receiver;
	b->set_force_integration_callback(&receiver, "_integrate", 3);
	EXPECT_TRUE(b->has_force_integration_callback());
	ReportCapture capture;
	this->run(3);
	EXPECT_TRUE(capture.empty());
	EXPECT_TRUE(b->get_state_query_entry().in_list());
	this->space.call_queries();
	EXPECT_EQ(receiver.calls, 1);
	EXPECT_EQ(state.body, b);

	this->run(1);
	b->set_force_integration_callback(nullptr, StringName());
	EXPECT_FALSE(b->has_force_integration_callback());
	EXPECT_FALSE(b->get_state_query_entry().in_list());
	this->space.call_queries();
	EXPECT_EQ(receiver.calls, 1);
	b->queue_state_query();
	EXPECT_FALSE(b->get_state_query_entry().in_list());

	// The state forgets the body once it is freed.
	this->release(b);
	EXPECT_EQ(state.body, nullptr);
}

} // namespace

namespace {

// A 2D body's own inertia stays through mode changes and shape changes,
// while its mass still follows the mass parameter; 0 or less gives the
// shapes' inertia back.
TEST(Body2DCore, UserInertiaStaysAndMassFollows) {
	typedef Physics2DServer PS;
	Space2DSW space;
	Area2DSW default_area;
	space.set_default_area(&default_area);
	default_area.set_space(&space);
	std::unique_ptr<Shape2DSW> box(BodyDim2::box(1));
	{
		Body2DSW b;
		b.add_shape(box.get());
		b.set_space(&space);
		b.update_inertias();
		real_t shapes_inverse = b.get_inverse_inertia();
		ASSERT_GT(shapes_inverse, 0);

		b.set_param(PS::BODY_PARAM_INERTIA, 4);
		b.set_param(PS::BODY_PARAM_MASS, 2);
		b.update_inertias();
		EXPECT_FLOAT_EQ(b.get_inverse_inertia(), 0.25f);
		EXPECT_FLOAT_EQ(b.get_inverse_mass(), 0.5f);
		EXPECT_FLOAT_EQ(b.get_param(PS::BODY_PARAM_INERTIA), 4);

		b.set_mode(PS::BODY_MODE_CHARACTER);
		b.update_inertias();
		b.set_mode(PS::BODY_MODE_RIGID);
		b.set_shape_transform(0, Matrix32(0, Vector2(1, 0)));
		b.update_inertias();
		EXPECT_FLOAT_EQ(b.get_inverse_inertia(), 0.25f);

		b.set_shape_transform(0, Matrix32());
		b.set_param(PS::BODY_PARAM_INERTIA, 0);
		b.update_inertias();
		EXPECT_FLOAT_EQ(b.get_inverse_inertia(), shapes_inverse / 2); // twice the mass

		b.set_space(nullptr);
		while (b.get_shape_count())
			b.remove_shape(0);
	}
	default_area.set_space(nullptr);
	space.set_default_area(nullptr);
}

} // namespace
