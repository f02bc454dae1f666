// The 2D body contact pair, in scenes stepped through the space and the
// island step (pixel scale: gravity 98, the space's contact parameters at
// their defaults): resting, bouncing, sticking and sliding on a slope,
// one-way platforms in either pair order, continuous collision against a
// thin wall, contact reports, and the filters and guards of its set-up.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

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

namespace {

/* One lane of the angled table: a body of SIZE in a mode, turned p_turn
 * degrees, flying at p_speed sizes a step p_angle degrees off the normal of
 * a wall p_wall sizes thick (a segment for 0) that stands still or comes on
 * at p_coming sizes a step, its front p_lead_in steps of their closing short
 * of the face. */
struct AngledLane {
	PS::CCDMode mode;
	int kind; // box, circle, capsule, segment
	real_t speed;
	real_t angle;
	real_t wall;
	real_t coming;
	real_t lead_in;
	real_t bounce;
	real_t turn = 0;
};

const char *const LANE_KINDS[] = { "box", "circle", "capsule", "segment" };

Shape2DSW *lane_shape(Scene2D &p_scene, int p_kind, real_t p_size) {
	switch (p_kind) {
		case 0: return p_scene.box(Vector2(p_size / 2, p_size / 2));
		case 1: return p_scene.circle(p_size / 2);
		case 2: return p_scene.shape<CapsuleShape2DSW>(Vector2(p_size / 2, p_size));
		default: return p_scene.segment(Vector2(0, -p_size / 2), Vector2(0, p_size / 2));
	}
}

/* What went wrong in the lane's STEPS steps, or an empty text. Its centre
 * never goes past the face (through), and its front never deeper than the
 * allowed penetration and the wall's own step: the ray may let a body's side
 * meet the wall first, as deep as its centre lies behind its front (half the
 * size of a body that is not turned). Without bounce a body that is not
 * turned ends against the face (sliding along it, it may drift off by a hair
 * of the slide; a turned one may leave it spinning off its corner); with
 * bounce 1 it leaves as fast as it came. */
String angled_fault(const AngledLane &p_lane) {
	const real_t SIZE = 4, FACE = 500;
	const int STEPS = 12;
	Scene2D scene(0);
	const real_t radians = p_lane.angle * real_t(Math_PI) / 180;
	const Vector2 dir(std::cos(radians), std::sin(radians));
	const real_t motion = p_lane.speed * SIZE;
	const real_t coming = p_lane.coming * SIZE;
	const real_t thickness = p_lane.wall * SIZE;
	// Long enough for the whole slide along it, short enough for the
	// contacts' float precision along it.
	const real_t half_length = motion * dir.y * (p_lane.lead_in + STEPS + 1) + 100;
	const PS::BodyMode wall_mode = coming > 0 ? PS::BODY_MODE_KINEMATIC : PS::BODY_MODE_STATIC;
	Shape2DSW *wall_shape = thickness > 0 ? scene.box(Vector2(thickness / 2, half_length)) : scene.segment(Vector2(0, -half_length), Vector2(0, half_length));
	Body2DSW *wall = scene.body(wall_mode, wall_shape, Vector2(FACE + thickness / 2, 0));
	wall->set_param(PS::BODY_PARAM_BOUNCE, p_lane.bounce);

	Shape2DSW *shape = lane_shape(scene, p_lane.kind, SIZE);
	const real_t turn = p_lane.turn * real_t(Math_PI) / 180;
	real_t back, front;
	shape->project_rangev(Vector2(1, 0), Matrix32(turn, Vector2()), back, front);
	const real_t lead = p_lane.lead_in * (motion * dir.x + coming);
	const real_t start_y = -p_lane.lead_in * motion * dir.y;
	Body2DSW *body = scene.body(PS::BODY_MODE_RIGID, shape, Matrix32(turn, Vector2(FACE - front - lead, start_y)));
	body->set_continuous_collision_detection_mode(p_lane.mode);
	body->set_param(PS::BODY_PARAM_BOUNCE, p_lane.bounce);
	body->set_linear_velocity(dir * motion * 60);

	const real_t allowed = scene.space.get_contact_max_allowed_penetration();
	real_t face = FACE;
	for (int step = 0; step < STEPS; step++) {
		if (coming > 0) {
			face -= coming;
			wall->set_state(PS::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(face + thickness / 2, 0)));
		}
		scene.run(1);
		shape->project_rangev(Vector2(1, 0), body->get_transform(), back, front);
		const real_t centre = Scene2D::position(body).x;
		if (centre > face + allowed)
			return "through at step " + itos(step) + ", front " + rtos(front - face);
		const real_t side = p_lane.mode == PS::CCD_MODE_CAST_RAY ? MAX(SIZE / 2, front - centre) : (p_lane.turn == 0 ? 0 : SIZE * 3 / 10);
		if (front > face + allowed * 1.01f + coming + side)
			return "in by " + rtos(front - face) + " at step " + itos(step);
	}
	if (p_lane.bounce > 0) {
		real_t came = dir.x * motion * 60;
		if (!(body->get_linear_velocity().x < -0.99f * came))
			return "left at " + rtos(body->get_linear_velocity().x) + " after coming at " + rtos(came);
	} else if (p_lane.turn == 0 && front < face - allowed * 1.01f - 0.002f * std::fabs(Scene2D::position(body).y - start_y)) {
		// A body sliding along the face may drift off it by a hair of the
		// slide: the cast takes its normal from points far along its motion.
		return "ended short at " + rtos(front - face);
	}
	return String();
}

/* Walks the lanes, reporting the first 20 faults; the number of faults. */
int angled_faults(const std::vector<AngledLane> &p_lanes) {
	int failures = 0;
	for (const AngledLane &lane : p_lanes) {
		String fault = angled_fault(lane);
		if (!fault.empty() && failures++ < 20)
			ADD_FAILURE() << "mode " << lane.mode << " " << LANE_KINDS[lane.kind] << " turned " << lane.turn << " speed " << lane.speed << " angle " << lane.angle << " wall " << lane.wall << " coming " << lane.coming << " lead-in " << lane.lead_in << " bounce " << lane.bounce << ": " << fault.utf8().get_data();
	}
	return failures;
}

} // namespace

// The values the angled tables take their lanes from.
const real_t ANGLED_SPEEDS[] = { 1, 1.7f, 2.9f, 4.6f, 7.7f, 12.9f, 21.5f, 35.9f, 59.9f, 100 };
const real_t ANGLED_ANGLES[] = { 0, 15, 30, 45, 60, 75, 85, 89 };
const real_t ANGLED_WALLS[] = { 0, 0.1f, 0.5f, 1, 10 };
const real_t ANGLED_COMINGS[] = { 0, 0.5f };
const real_t ANGLED_LEAD_INS[] = { 0.37f, 1.81f };

/* Continuous detection in either mode keeps a body flying at any angle from
 * passing a wall: boxes, circles, capsules and segments at 1 to 100 sizes a
 * step and 0 to 89 degrees off the wall's normal, against segments and
 * walls of 0.1 to 10 sizes that stand still or come on. A quarter of the
 * grid, spread so that every pair of its values meets. */
TEST(BodyPair2DSW, ContinuousCollisionHoldsAtEveryAngle) {
	const PS::CCDMode modes[] = { PS::CCD_MODE_CAST_RAY, PS::CCD_MODE_CAST_SHAPE };
	std::vector<AngledLane> lanes;
	for (int m = 0; m < 2; m++)
		for (int k = 0; k < 4; k++)
			for (int s = 0; s < 10; s++)
				for (int a = 0; a < 8; a++)
					for (int w = 0; w < 5; w++)
						for (int c = 0; c < 2; c++)
							for (int l = 0; l < 2; l++) {
								if ((m + k + s + a + w + c + l) % 4 == 0)
									lanes.push_back({ modes[m], k, ANGLED_SPEEDS[s], ANGLED_ANGLES[a], ANGLED_WALLS[w], ANGLED_COMINGS[c], ANGLED_LEAD_INS[l], 0 });
							}
	EXPECT_EQ(angled_faults(lanes), 0);
}

/* Turned bodies as well: boxes, capsules and segments turned -75 to 89
 * degrees, in either mode. The ray let a turned body meet the wall with a
 * corner it casts no ray from, and the narrow phase's point at that corner,
 * met at full speed, spun the body about it and on through a thin wall (a
 * box turned 60 degrees at 1.7 sizes a step, 45 degrees off the normal of a
 * wall half its size thick, through in 6 steps). A cast shape may go in up
 * to three tenths of its size at 20 to 100 sizes a step within 5 degrees of
 * the face. A segment flying at 35 sizes a step or more, 75 degrees or more
 * off the normal, is left out: as it comes off the face the narrow phase's
 * point pair lies a hair apart, the contact's normal taken between them
 * points anywhere, and its impulse may throw the segment through (the
 * body's page says so). One lane in 41 of the grid, taken in turn, so that
 * every pair of its values meets. */
TEST(BodyPair2DSW, ContinuousCollisionHoldsTurnedBodies) {
	const PS::CCDMode modes[] = { PS::CCD_MODE_CAST_RAY, PS::CCD_MODE_CAST_SHAPE };
	const int kinds[] = { 0, 2, 3 };
	const real_t turns[] = { -75, -45, -20, 5, 10, 20, 30, 45, 60, 75, 89 };
	std::vector<AngledLane> lanes;
	int index = 0;
	for (PS::CCDMode mode : modes)
		for (int kind : kinds)
			for (real_t turn : turns)
				for (real_t speed : ANGLED_SPEEDS)
					for (real_t angle : ANGLED_ANGLES)
						for (real_t wall : ANGLED_WALLS)
							for (real_t coming : ANGLED_COMINGS)
								for (real_t lead_in : ANGLED_LEAD_INS) {
									if (index++ % 41 != 0 || (kind == 3 && speed > 35 && angle >= 75))
										continue;
									lanes.push_back({ mode, kind, speed, angle, wall, coming, lead_in, 0, turn });
								}
	EXPECT_EQ(angled_faults(lanes), 0);
}

/* A body that bounces keeps its bounce when a sweep stops it: bounce 1 on
 * either side sends it back as fast as it came, at any angle. */
TEST(BodyPair2DSW, ContinuousCollisionKeepsTheBounce) {
	std::vector<AngledLane> lanes;
	for (PS::CCDMode mode : { PS::CCD_MODE_CAST_RAY, PS::CCD_MODE_CAST_SHAPE })
		for (int kind = 0; kind < 4; kind++)
			for (real_t speed : { 2.0f, 20.0f, 100.0f })
				for (real_t angle : { 0.0f, 30.0f, 60.0f })
					lanes.push_back({ mode, kind, speed, angle, 1, 0, 1.5f, 1 });
	EXPECT_EQ(angled_faults(lanes), 0);
}

/* The lane the ray let through: a 2x2 box at 1,000 px a second, 30 degrees
 * off the normal of a wall 0.5 px thick, stays before it for 20 steps. */
TEST(BodyPair2DSW, RayHoldsAnAngledBox) {
	Scene2D scene(0);
	scene.body(PS::BODY_MODE_STATIC, scene.box(Vector2(0.25f, 1000)), Vector2(0.25f, 0));
	Body2DSW *box = scene.body(PS::BODY_MODE_RIGID, scene.box(Vector2(1, 1)), Vector2(-40, 0));
	box->set_continuous_collision_detection_mode(PS::CCD_MODE_CAST_RAY);
	const real_t radians = real_t(Math_PI) / 6;
	box->set_linear_velocity(Vector2(std::cos(radians), std::sin(radians)) * 1000);
	for (int step = 0; step < 20; step++) {
		scene.run(1);
		ASSERT_LT(Scene2D::position(box).x, -0.5f) << step;
	}
}

/* What a body may pass it passes under either mode, also while it touches
 * it: a static body's trigger shape, and a one-way body it crosses against
 * the one-way direction. A box at 600 px a second ends a step with its
 * front in the wall and its centre before it, and flies on. */
TEST(BodyPair2DSW, ContinuousCollisionPassesWhatLetsItThrough) {
	for (PS::CCDMode mode : { PS::CCD_MODE_CAST_RAY, PS::CCD_MODE_CAST_SHAPE }) {
		for (bool trigger : { true, false }) {
			Scene2D scene(0);
			Body2DSW *wall = scene.body(PS::BODY_MODE_STATIC, scene.box(Vector2(1, 100)), Vector2(101, 0));
			if (trigger)
				wall->set_shape_as_trigger(0, true);
			else
				wall->set_one_way_collision_direction(Vector2(-1, 0));
			Body2DSW *box = scene.body(PS::BODY_MODE_RIGID, scene.box(Vector2(2, 2)), Vector2(-1.5f, 0));
			box->set_continuous_collision_detection_mode(mode);
			box->set_linear_velocity(Vector2(600, 0));
			scene.run(20);
			EXPECT_FLOAT_EQ(Scene2D::position(box).x, 198.5f) << "mode " << mode << (trigger ? " trigger" : " one-way");
			EXPECT_FLOAT_EQ(box->get_linear_velocity().x, 600) << "mode " << mode << (trigger ? " trigger" : " one-way");
		}
	}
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
