// The 2D body contact pair, in scenes stepped through the space and the
// island step (pixel scale: gravity 98, the space's contact parameters at
// their defaults): resting, bouncing, sticking and sliding on a slope,
// one-way platforms in either pair order, continuous collision against a
// thin wall, contact reports, and the filters and guards of its set-up.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "servers/physics_2d/body_pair_2d_sw.h"
#include "tests/servers/physics_2d/scene_2d_test_helpers.h"
#include "tests/support/report_capture.h"

namespace {

typedef Physics2DServer PS;

const float GRAVITY = 98;

/* The deepest a box of half height p_half at p_body sinks into a floor
 * whose top is at p_top. */
real_t sink(const Body2DSW *p_body, real_t p_half, real_t p_top) {
	return Scene2D::position(p_body).y + p_half - p_top;
}

} // namespace

TEST(BodyPair2DSW, BoxRestsOnAStaticFloor) {
	Scene2D scene(GRAVITY);
	Body2DSW *floor = scene.body(PS::BODY_MODE_STATIC, scene.box(Vector2(200, 10)), Vector2(0, 10));
	Body2DSW *box = scene.body(PS::BODY_MODE_RIGID, scene.box(Vector2(10, 10)), Vector2(0, -10.5f));
	(void)floor;
	real_t deepest = 0;
	for (int i = 0; i < 120; i++) {
		scene.run(1);
		deepest = MAX(deepest, sink(box, 10, 0));
	}
	real_t allowed = scene.space.get_contact_max_allowed_penetration();
	EXPECT_LE(sink(box, 10, 0), allowed);
	EXPECT_LE(deepest, allowed * 2);
	EXPECT_LT(box->get_linear_velocity().length(), 1.0f);
	EXPECT_LT(std::fabs(box->get_angular_velocity()), 0.01f);
	EXPECT_NEAR(Scene2D::position(box).x, 0, 0.01f);
}

/* Dropped from h onto a floor, a ball with bounce b rises to b² h: the
 * restitution is applied to the approach speed measured at set-up. */
TEST(BodyPair2DSW, BallBouncesToTheSquareOfItsBounce) {
	const float rows[] = { 0.5f, 0.8f };
	for (float bounce : rows) {
		SCOPED_TRACE(bounce);
		Scene2D scene(GRAVITY);
		scene.body(PS::BODY_MODE_STATIC, scene.box(Vector2(200, 10)), Vector2(0, 10));
		const real_t radius = 5, drop = 400;
		Body2DSW *ball = scene.body(PS::BODY_MODE_RIGID, scene.circle(radius), Vector2(0, -radius - drop));
		ball->set_param(PS::BODY_PARAM_BOUNCE, bounce);
		// Down to the floor, then up to the top of the first rebound.
		bool rising = false;
		real_t top = 1e10;
		for (int i = 0; i < 600; i++) {
			scene.run(1);
			real_t vy = ball->get_linear_velocity().y;
			if (vy < 0)
				rising = true;
			if (rising) {
				top = MIN(top, Scene2D::position(ball).y);
				if (vy > 0)
					break;
			}
		}
		ASSERT_TRUE(rising);
		real_t height = -radius - top;
		EXPECT_NEAR(height / drop, bounce * bounce, 0.02 * bounce * bounce) << height;
	}
}

/* A box on a slope of angle θ with friction μ stays where it is when
 * tan θ < μ and slides when tan θ > μ (the pair's friction is the product
 * of the two bodies', the slope's is 1). */
TEST(BodyPair2DSW, BoxOnASlopeSticksOrSlides) {
	const struct {
		float degrees, friction;
		bool slides;
	} rows[] = {
		{ 20, 0.5f, false },
		{ 30, 0.5f, true },
		{ 30, 0.7f, false },
		{ 40, 0.7f, true },
		{ 10, 0.0f, true },
	};
	const real_t seconds = 2;
	for (const auto &row : rows) {
		SCOPED_TRACE(testing::Message() << row.degrees << " degrees, friction " << row.friction);
		Scene2D scene(GRAVITY);
		real_t angle = row.degrees * Math_PI / 180;
		Matrix32 slope(angle, Vector2(0, 0));
		scene.body(PS::BODY_MODE_STATIC, scene.box(Vector2(400, 10)), slope);
		Vector2 start = slope.xform(Vector2(0, -20.05f));
		Body2DSW *box = scene.body(PS::BODY_MODE_RIGID, scene.box(Vector2(10, 10)), Matrix32(angle, start));
		box->set_param(PS::BODY_PARAM_FRICTION, row.friction);
		scene.run(int(seconds * 60));
		real_t moved = (Scene2D::position(box) - start).length();
		if (row.slides) {
			// Down the slope at g (sin θ - μ cos θ).
			real_t accel = GRAVITY * (std::sin(angle) - row.friction * std::cos(angle));
			EXPECT_NEAR(moved, 0.5f * accel * seconds * seconds, 0.05f * moved);
		} else {
			EXPECT_LT(moved, 0.5f);
		}
	}
}

/* A one-way platform lets a body through from below and holds one coming
 * from above, whichever of the two the pair takes as its first body. */
TEST(BodyPair2DSW, OneWayPlatform) {
	const struct {
		const char *name;
		bool platform_first;
		real_t start_y, velocity_y;
		bool lands;
	} rows[] = {
		{ "from above, platform made first", true, -40, 0, true },
		{ "from above, platform made second", false, -40, 0, true },
		{ "from below, platform made first", true, 40, -150, false },
		{ "from below, platform made second", false, 40, -150, false },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		Scene2D scene(GRAVITY);
		Body2DSW *platform = nullptr;
		auto make_platform = [&]() {
			platform = scene.body(PS::BODY_MODE_STATIC, scene.box(Vector2(100, 5)), Vector2(0, 0));
			platform->set_one_way_collision_direction(Vector2(0, 1));
		};
		if (row.platform_first)
			make_platform();
		Body2DSW *box = scene.body(PS::BODY_MODE_RIGID, scene.box(Vector2(5, 5)), Vector2(0, row.start_y));
		box->set_linear_velocity(Vector2(0, row.velocity_y));
		if (!row.platform_first)
			make_platform();
		// From below: up through the platform and back down onto it.
		real_t highest = 1e10;
		for (int i = 0; i < 240; i++) {
			scene.run(1);
			highest = MIN(highest, Scene2D::position(box).y);
		}
		if (row.lands) {
			EXPECT_NEAR(Scene2D::position(box).y, -10, 1);
		} else {
			EXPECT_LT(highest, -10); // it came out above
			EXPECT_NEAR(Scene2D::position(box).y, -10, 1); // and landed on top
		}
	}
}

/* A small fast body against a thin wall: without continuous collision it
 * passes through in one step; with the ray test it stops at the wall. */
TEST(BodyPair2DSW, ContinuousCollisionCatchesAFastBody) {
	const struct {
		PS::CCDMode mode;
		bool stops;
	} rows[] = {
		{ PS::CCD_MODE_DISABLED, false },
		{ PS::CCD_MODE_CAST_RAY, true },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.mode);
		Scene2D scene(0);
		scene.body(PS::BODY_MODE_STATIC, scene.box(Vector2(1, 100)), Vector2(100, 0));
		Body2DSW *bullet = scene.body(PS::BODY_MODE_RIGID, scene.circle(2), Vector2(0, 0));
		bullet->set_continuous_collision_detection_mode(row.mode);
		bullet->set_linear_velocity(Vector2(3000, 0)); // 50 units a step, 25 times its size
		scene.run(10);
		if (row.stops)
			EXPECT_LT(Scene2D::position(bullet).x, 99);
		else
			EXPECT_GT(Scene2D::position(bullet).x, 200);
	}
}

namespace {

/* One body of SIZE flying at p_speed sizes a step, its front p_lead_in steps
 * short of the face of a static wall p_wall sizes thick (a segment for 0):
 * what went wrong in its first 8 steps, or an empty text. Each step its
 * front stays within the allowed penetration of the face; once it has
 * reached the wall it stays there, neither short of the face by more than
 * that nor moving back. */
String sweep_fault(PS::CCDMode p_mode, Shape2DSW *(*p_shape)(Scene2D &, real_t), real_t p_wall, real_t p_speed, real_t p_lead_in) {
	const real_t SIZE = 4, FACE = 500;
	Scene2D scene(0);
	const real_t thickness = p_wall * SIZE;
	if (thickness > 0)
		scene.body(PS::BODY_MODE_STATIC, scene.box(Vector2(thickness / 2, 100)), Vector2(FACE + thickness / 2, 0));
	else
		scene.body(PS::BODY_MODE_STATIC, scene.segment(Vector2(0, -100), Vector2(0, 100)), Vector2(FACE, 0));
	Shape2DSW *shape = p_shape(scene, SIZE);
	const real_t motion = p_speed * SIZE;
	Body2DSW *body = scene.body(PS::BODY_MODE_RIGID, shape, Vector2(FACE - SIZE / 2 - p_lead_in * motion, 0));
	body->set_continuous_collision_detection_mode(p_mode);
	body->set_linear_velocity(Vector2(motion * 60, 0));
	const real_t allowed = scene.space.get_contact_max_allowed_penetration();
	bool reached = false;
	real_t back, front;
	for (int step = 0; step < 8; step++) {
		scene.run(1);
		shape->project_rangev(Vector2(1, 0), body->get_transform(), back, front);
		if (front > FACE + allowed * 1.01f)
			return "passed to " + rtos(front);
		if (reached && front < FACE - allowed)
			return "thrown back to " + rtos(front);
		reached = reached || front >= FACE - allowed;
	}
	return reached ? String() : "stopped short at " + rtos(front);
}

} // namespace

/* Continuous detection in either mode stops a body whose motion in a step
 * crosses a static wall of any thickness at the wall: circles, boxes and
 * capsules at 1 to 100 sizes a step, against segments and walls of 0.1 to
 * 10 sizes, meeting the wall in their first or their second step. */
TEST(BodyPair2DSW, ContinuousCollisionStopsAtTheWall) {
	const struct {
		const char *name;
		Shape2DSW *(*make)(Scene2D &, real_t);
	} kinds[] = {
		{ "circle", [](Scene2D &s, real_t p_size) { return s.circle(p_size / 2); } },
		{ "box", [](Scene2D &s, real_t p_size) { return s.box(Vector2(p_size / 2, p_size / 2)); } },
		{ "capsule", [](Scene2D &s, real_t p_size) { return s.shape<CapsuleShape2DSW>(Vector2(p_size / 2, p_size)); } },
	};
	const real_t speeds[] = { 1, 1.7f, 2.9f, 4.6f, 7.7f, 12.9f, 21.5f, 35.9f, 59.9f, 100 };
	const real_t walls[] = { 0, 0.1f, 1, 10 }; // 0: a segment
	const real_t lead_ins[] = { 0.37f, 1.81f };
	int failures = 0;
	for (PS::CCDMode mode : { PS::CCD_MODE_CAST_RAY, PS::CCD_MODE_CAST_SHAPE }) {
		for (const auto &kind : kinds) {
			for (real_t wall : walls) {
				for (real_t speed : speeds) {
					for (real_t lead_in : lead_ins) {
						String fault = sweep_fault(mode, kind.make, wall, speed, lead_in);
						if (!fault.empty() && failures++ < 20)
							ADD_FAILURE() << "mode " << mode << " " << kind.name << " wall " << wall << " speed " << speed << " lead-in " << lead_in << ": " << fault.utf8().get_data();
					}
				}
			}
		}
	}
	EXPECT_EQ(failures, 0);
}

/* The reports of a resting box: one per touching point, with the box's
 * shape, the floor's instance id, RID and shape, a normal pointing from the
 * floor to the box and the depth; a trigger shape reports and never pushes. */
TEST(BodyPair2DSW, ContactReports) {
	for (bool trigger : { false, true }) {
		SCOPED_TRACE(trigger ? "trigger" : "solid");
		Scene2D scene(GRAVITY);
		Body2DSW *floor = scene.body(PS::BODY_MODE_STATIC, scene.box(Vector2(200, 10)), Vector2(0, 10));
		Body2DSW *box = scene.body(PS::BODY_MODE_RIGID, nullptr, Vector2(0, -9.5f));
		box->add_shape(scene.circle(1), Matrix32(0, Vector2(-50, 0)));
		box->add_shape(scene.box(Vector2(10, 10)));
		box->set_shape_as_trigger(1, trigger);
		box->set_max_contacts_reported(4);
		scene.run(1);
		ASSERT_EQ(box->get_contact_count(), 2);
		for (int i = 0; i < 2; i++) {
			const Body2DSW::Contact &c = box->get_contact(i);
			EXPECT_EQ(c.local_shape, 1);
			EXPECT_EQ(c.collider, floor->get_self());
			EXPECT_EQ(c.collider_instance_id, floor->get_instance_id());
			EXPECT_EQ(c.collider_shape, 0);
			EXPECT_NEAR(c.local_normal.x, 0, 1e-5);
			EXPECT_NEAR(c.local_normal.y, -1, 1e-5);
			EXPECT_GT(c.depth, 0);
			EXPECT_NEAR(c.depth, c.local_pos.y, 0.5f);
		}
		scene.run(30);
		if (trigger)
			EXPECT_GT(Scene2D::position(box).y, 0); // fell into the floor
		else
			EXPECT_LT(Scene2D::position(box).y, -9);
	}
}

/* What set-up answers for two overlapping boxes, a pair made directly in
 * either order: the filters that leave the pair unsolved, the guards for a
 * step that takes no time and for a shape index gone stale, and a one-way
 * platform holding a body that comes down onto it whichever body is A. */
TEST(BodyPair2DSW, SetupFiltersAndGuards) {
	const struct {
		const char *name;
		std::function<void(Body2DSW *, Body2DSW *)> prepare; // (upper, lower)
		float step;
		bool solved;
		bool narrow_phase_ran;
	} rows[] = {
		{ "plain", [](Body2DSW *, Body2DSW *) {}, 1.0f / 60, true, true },
		{ "layers meet no mask",
		        [](Body2DSW *u, Body2DSW *l) { u->set_layer_mask(2); u->set_collision_mask(2); l->set_layer_mask(1); l->set_collision_mask(1); },
		        1.0f / 60, false, false },
		{ "an exception", [](Body2DSW *u, Body2DSW *l) { l->add_collision_exception(u->get_self()); }, 1.0f / 60, false, false },
		{ "both static", [](Body2DSW *u, Body2DSW *) { u->set_mode(PS::BODY_MODE_STATIC); }, 1.0f / 60, false, false },
		{ "static and kinematic reporting",
		        [](Body2DSW *u, Body2DSW *) { u->set_mode(PS::BODY_MODE_KINEMATIC); u->set_max_contacts_reported(2); },
		        1.0f / 60, false, true },
		{ "no time passes", [](Body2DSW *, Body2DSW *) {}, 0, false, false },
		{ "a stale shape index", [](Body2DSW *u, Body2DSW *) { u->remove_shape(0); }, 1.0f / 60, false, false },
		{ "one-way platform, body coming down",
		        [](Body2DSW *u, Body2DSW *l) { l->set_one_way_collision_direction(Vector2(0, 1)); u->set_linear_velocity(Vector2(0, 10)); },
		        1.0f / 60, true, true },
		{ "one-way platform, body going up",
		        [](Body2DSW *u, Body2DSW *l) { l->set_one_way_collision_direction(Vector2(0, 1)); u->set_linear_velocity(Vector2(0, -10)); },
		        1.0f / 60, false, true },
	};
	for (const auto &row : rows) {
		for (bool upper_first : { true, false }) {
			SCOPED_TRACE(testing::Message() << row.name << (upper_first ? ", upper body A" : ", lower body A"));
			ReportCapture reports;
			Scene2D scene(0);
			Body2DSW *lower = scene.body(PS::BODY_MODE_STATIC, scene.box(Vector2(50, 5)), Vector2(0, 0));
			Body2DSW *upper = scene.body(PS::BODY_MODE_RIGID, scene.box(Vector2(5, 5)), Vector2(0, -9.5f));
			scene.space.setup(); // mass properties
			row.prepare(upper, lower);
			BodyPair2DSW pair(upper_first ? upper : lower, 0, upper_first ? lower : upper, 0);
			EXPECT_EQ(pair.setup(row.step), row.solved);
			EXPECT_EQ(pair.is_collided(), row.solved);
			EXPECT_EQ(pair.get_point_count() > 0, row.narrow_phase_ran);
			EXPECT_TRUE(reports.empty()) << reports.last().error;
		}
	}
}
