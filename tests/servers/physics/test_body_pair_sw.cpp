// Contacts between 3D bodies, through whole scenes: free fall against the
// closed form of the integration, a box settling on a floor and staying,
// a ball bouncing, boxes sticking or sliding on slopes, exceptions,
// triggers, reports, and the sweep that keeps a fast body from tunnelling.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "servers/physics/body_pair_sw.h"
#include "tests/servers/physics/body_helpers.h"

namespace {

typedef PhysicsServer PS;

/* The body pairs linked to a body. */
std::vector<const BodyPairSW *> pairs_of(const BodySW *p_body) {
	std::vector<const BodyPairSW *> out;
	for (const BodySW::ConstraintMap::Element *E = p_body->get_constraint_map().front(); E; E = E->next())
		out.push_back(static_cast<const BodyPairSW *>(E->key()));
	return out;
}

// Semi-implicit Euler from rest, the first step after joining the space
// skipping forces: y(n) = y0 - g dt^2 (n - 1) n / 2.
TEST(BodyPairSW, FreeFallFollowsTheIntegration) {
	World w(9.8f);
	BodySW *ball = w.body(w.sphere(0.5f), at(0, 100));
	const int steps[] = { 1, 2, 30, 120 };
	int done = 0;
	for (int n : steps) {
		w.run(n - done);
		done = n;
		double dt = w.step;
		double want = 100 - 9.8 * dt * dt * (n - 1) * n / 2;
		EXPECT_NEAR(ball->get_transform().origin.y, want, 1e-4 * 100) << n;
		EXPECT_NEAR(ball->get_linear_velocity().y, -9.8 * dt * (n - 1), 1e-4) << n;
	}
}

// A box dropped a little onto a floor comes to rest within 60 steps, with
// four contacts, and then stays put.
TEST(BodyPairSW, BoxSettlesOnAFloorAndStays) {
	World w(9.8f);
	w.body(w.plane(Plane(Vector3(0, 1, 0), 0)), at(0), PS::BODY_MODE_STATIC);
	BodySW *box = w.body(w.box(Vector3(0.5f, 0.5f, 0.5f)), at(0, 0.6f));
	w.run(60);
	EXPECT_LT(box->get_linear_velocity().length(), 0.05f);
	EXPECT_NEAR(box->get_transform().origin.y, 0.5f, 0.02f);
	std::vector<const BodyPairSW *> pairs = pairs_of(box);
	ASSERT_EQ(pairs.size(), 1u);
	ASSERT_EQ(pairs[0]->get_contact_count(), BodyPairSW::MAX_CONTACTS);
	// The four kept are the face's four corners, not a crowd on one edge.
	bool is_a = pairs[0]->get_body_a() == box;
	std::set<std::pair<int, int>> corners;
	for (int i = 0; i < BodyPairSW::MAX_CONTACTS; i++) {
		Vector3 p = is_a ? pairs[0]->get_contact(i).local_a : pairs[0]->get_contact(i).local_b;
		EXPECT_NEAR(std::fabs(p.x), 0.5f, 0.01f);
		EXPECT_NEAR(std::fabs(p.z), 0.5f, 0.01f);
		corners.insert(std::make_pair(p.x > 0, p.z > 0));
	}
	EXPECT_EQ(corners.size(), 4u);
	Transform settled = box->get_transform();
	w.run(600);
	EXPECT_LT(box->get_transform().origin.distance_to(settled.origin), 1e-3f);
	for (int i = 0; i < 3; i++)
		EXPECT_LT(box->get_transform().basis[i].distance_to(settled.basis[i]), 1e-3f) << i;
}

// The rebound of a ball reaches about bounce squared of its drop height;
// the pair takes the greater of the two bounces.
TEST(BodyPairSW, BallBouncesToBounceSquared) {
	const struct {
		float ball;
		float floor;
		float ratio;
	} rows[] = {
		{ 0.8f, 0, 0.64f },
		{ 0, 0.5f, 0.25f },
		{ 0, 0, 0 },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.ball);
		World w(9.8f);
		w.step = 1.0f / 240;
		BodySW *floor = w.body(w.plane(Plane(Vector3(0, 1, 0), 0)), at(0), PS::BODY_MODE_STATIC);
		floor->set_param(PS::BODY_PARAM_BOUNCE, row.floor);
		BodySW *ball = w.body(w.sphere(0.5f), at(0, 5.5f));
		ball->set_param(PS::BODY_PARAM_BOUNCE, row.ball);
		bool hit = false;
		float peak = 0;
		for (int i = 0; i < 240 * 4; i++) {
			w.run(1);
			float v = ball->get_linear_velocity().y;
			if (v > 0)
				hit = true;
			if (hit)
				peak = MAX(peak, ball->get_transform().origin.y - 0.5f);
			if (hit && v < 0)
				break;
		}
		EXPECT_NEAR(peak / 5, row.ratio, 0.05f);
	}
}

// A box on a slope sticks while tan(angle) is below the combined friction
// and slides when it is above.
TEST(BodyPairSW, SlopeSticksOrSlidesByFriction) {
	const struct {
		float degrees;
		float friction;
		bool slides;
	} rows[] = {
		{ 20, 0.5f, false },
		{ 30, 0.5f, true },
		{ 30, 0.7f, false },
		{ 40, 0.7f, true },
		{ 10, 0, true },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(std::to_string(row.degrees) + " " + std::to_string(row.friction));
		World w(9.8f);
		float angle = row.degrees * float(Math_PI) / 180;
		Matrix3 tilt(Vector3(0, 0, 1), -angle); // turns +angle about z
		w.body(w.box(Vector3(20, 1, 20)), Transform(tilt, Vector3()), PS::BODY_MODE_STATIC);
		Vector3 up = tilt.xform(Vector3(0, 1, 0));
		BodySW *box = w.body(w.box(Vector3(0.5f, 0.5f, 0.5f)), Transform(tilt, up * 1.5f));
		box->set_param(PS::BODY_PARAM_FRICTION, row.friction);
		w.run(30);
		Vector3 start = box->get_transform().origin;
		w.run(90);
		float moved = box->get_transform().origin.distance_to(start);
		if (row.slides)
			EXPECT_GT(moved, 0.5f);
		else
			EXPECT_LT(moved, 0.02f);
	}
}

/* Two unit boxes overlapping by half their width, in no gravity. */
struct Overlap {
	World w{ 0 };
	BodySW *a;
	BodySW *b;
	explicit Overlap(PS::BodyMode p_mode_a = PS::BODY_MODE_RIGID, PS::BodyMode p_mode_b = PS::BODY_MODE_RIGID) {
		a = w.body(w.box(Vector3(0.5f, 0.5f, 0.5f)), at(0), p_mode_a);
		b = w.body(w.box(Vector3(0.5f, 0.5f, 0.5f)), at(0.5f), p_mode_b);
	}
	float gap() const { return b->get_transform().origin.x - a->get_transform().origin.x; }
};

// Exceptions either way, and layers that do not meet, keep bodies from
// touching; otherwise overlapping boxes push apart.
TEST(BodyPairSW, FiltersKeepBodiesFromTouching) {
	const struct {
		const char *name;
		bool a_excepts_b;
		bool b_excepts_a;
		bool layers_meet;
		bool pushed;
	} rows[] = {
		{ "none", false, false, true, true },
		{ "a excepts b", true, false, true, false },
		{ "b excepts a", false, true, true, false },
		{ "layers", false, false, false, false },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		Overlap o;
		if (row.a_excepts_b)
			o.a->add_collision_exception(o.b->get_self());
		if (row.b_excepts_a)
			o.b->add_collision_exception(o.a->get_self());
		if (!row.layers_meet) {
			o.a->set_layer_mask(1);
			o.a->set_collision_mask(1);
			o.b->set_layer_mask(2);
			o.b->set_collision_mask(2);
		}
		o.a->set_max_contacts_reported(4);
		o.w.run(10);
		EXPECT_EQ(o.gap() > 0.9f, row.pushed) << o.gap();
		EXPECT_EQ(o.a->get_contact_count() > 0, row.pushed);
	}
}

// Static and kinematic bodies that overlap touch only for reports: the
// slots fill, nothing is pushed.
TEST(BodyPairSW, StaticAndKinematicOnlyReport) {
	for (bool reports : { false, true }) {
		Overlap o(PS::BODY_MODE_STATIC, PS::BODY_MODE_KINEMATIC);
		if (reports)
			o.b->set_max_contacts_reported(4);
		o.b->set_state(PS::BODY_STATE_TRANSFORM, at(0.5f));
		o.w.run(1);
		EXPECT_EQ(o.b->get_contact_count() > 0, reports);
		EXPECT_EQ(o.b->get_linear_velocity(), Vector3());
		EXPECT_FLOAT_EQ(o.gap(), 0.5f);
		if (reports) {
			const BodySW::Contact &c = o.b->get_contact(0);
			EXPECT_EQ(c.collider, o.a->get_self());
			EXPECT_GT(c.depth, 0);
			EXPECT_NEAR(c.local_normal.x, 1, 1e-4f); // away from the other body
		}
	}
}

// A trigger shape reports to the body that asks but never pushes.
TEST(BodyPairSW, TriggerReportsButDoesNotPush) {
	World w(9.8f);
	BodySW *floor = w.body(w.plane(Plane(Vector3(0, 1, 0), 0)), at(0), PS::BODY_MODE_STATIC);
	floor->set_shape_as_trigger(0, true);
	BodySW *box = w.body(w.box(Vector3(0.5f, 0.5f, 0.5f)), at(0, 0.55f));
	box->set_max_contacts_reported(4);
	bool reported = false;
	for (int i = 0; i < 30; i++) {
		w.run(1);
		reported = reported || box->get_contact_count() > 0;
	}
	EXPECT_TRUE(reported);
	EXPECT_LT(box->get_transform().origin.y, -0.5f);
}

// Reported contacts: the floor under a resting box, seen from the box.
TEST(BodyPairSW, RestingContactsAreReported) {
	World w(9.8f);
	BodySW *floor = w.body(w.plane(Plane(Vector3(0, 1, 0), 0)), at(0), PS::BODY_MODE_STATIC);
	floor->set_instance_id(77);
	BodySW *box = w.body(w.box(Vector3(0.5f, 0.5f, 0.5f)), at(3, 0.5f));
	box->set_max_contacts_reported(8);
	w.run(20);
	ASSERT_EQ(box->get_contact_count(), 4);
	for (int i = 0; i < 4; i++) {
		const BodySW::Contact &c = box->get_contact(i);
		EXPECT_NEAR(c.local_normal.y, 1, 1e-4f);
		EXPECT_EQ(c.collider, floor->get_self());
		EXPECT_EQ(c.collider_instance_id, 77u);
		EXPECT_EQ(c.local_shape, 0);
		EXPECT_GT(c.depth, 0);
		EXPECT_LT(c.depth, 0.05f);
	}
}

// A fast sphere swept against a thin wall stops just short of it; without
// the sweep it passes through.
TEST(BodyPairSW, FastSphereDoesNotTunnelAThinWall) {
	for (bool ccd : { true, false }) {
		SCOPED_TRACE(ccd);
		World w(0);
		w.body(w.box(Vector3(0.05f, 3, 3)), at(5.05f), PS::BODY_MODE_STATIC);
		BodySW *ball = w.body(w.sphere(0.5f), at(0));
		ball->set_continuous_collision_detection(ccd);
		w.run(1); // joins the space
		ball->set_linear_velocity(Vector3(10 / w.step, 0, 0));
		w.run(1);
		if (ccd) {
			// Its support point ends 0.01 short of the face at x = 5.
			EXPECT_NEAR(ball->get_transform().origin.x + 0.5f, 5 - 0.01f, 1e-3f);
			w.run(30);
			EXPECT_LT(ball->get_transform().origin.x, 5);
		} else {
			EXPECT_GT(ball->get_transform().origin.x, 9);
		}
	}
}

/* One body of SIZE flying at p_speed sizes a step, its front p_lead_in steps
 * short of the face of a static wall p_wall sizes thick: what went wrong in
 * its first 8 steps, or an empty text. Each step its front stays within the
 * allowed penetration of the face; once it has reached the wall (the sweep
 * stops it a hundredth of its extent short) it stays there, neither short
 * of the face by more than that nor moving back. */
std::string sweep_fault(ShapeSW *(*p_shape)(World &, real_t), real_t p_wall, real_t p_speed, real_t p_lead_in) {
	const real_t SIZE = 1, FACE = 50;
	World w(0);
	const real_t thickness = p_wall * SIZE;
	w.body(w.box(Vector3(thickness / 2, 5, 5)), at(FACE + thickness / 2), PS::BODY_MODE_STATIC);
	ShapeSW *shape = p_shape(w, SIZE);
	const real_t motion = p_speed * SIZE;
	BodySW *body = w.body(shape, at(FACE - SIZE / 2 - p_lead_in * motion));
	body->set_continuous_collision_detection(true);
	w.run(1); // joins the space
	body->set_linear_velocity(Vector3(motion / w.step, 0, 0));
	const real_t margin = w.space.get_contact_max_allowed_penetration() + SIZE * 0.01f;
	bool reached = false;
	real_t back, front = 0;
	for (int step = 0; step < 8; step++) {
		w.run(1);
		shape->project_range(Vector3(1, 0, 0), body->get_transform(), back, front);
		if (front > FACE + margin)
			return "passed to " + std::to_string(front);
		if (reached && front < FACE - margin * 1.01f)
			return "thrown back to " + std::to_string(front);
		reached = reached || front >= FACE - margin * 1.01f;
	}
	return reached ? std::string() : "stopped short at " + std::to_string(front);
}

// The sweep stops a body whose motion in a step crosses a static wall of
// any thickness at the wall: spheres, boxes and capsules at 1 to 100 sizes
// a step, against walls of 0.1 to 10 sizes, meeting the wall in their first
// or their second step.
TEST(BodyPairSW, SweepStopsAtTheWall) {
	const struct {
		const char *name;
		ShapeSW *(*make)(World &, real_t);
	} kinds[] = {
		{ "sphere", [](World &w, real_t p_size) { return w.sphere(p_size / 2); } },
		{ "box", [](World &w, real_t p_size) { return w.box(Vector3(p_size / 2, p_size / 2, p_size / 2)); } },
		{ "capsule", [](World &w, real_t p_size) {
		     Dictionary d;
		     d["radius"] = p_size / 2;
		     d["height"] = p_size;
		     return static_cast<ShapeSW *>(w.shape<CapsuleShapeSW>(d));
		 } },
	};
	const real_t speeds[] = { 1, 1.7f, 2.9f, 4.6f, 7.7f, 12.9f, 21.5f, 35.9f, 59.9f, 100 };
	const real_t walls[] = { 0.1f, 1, 10 };
	const real_t lead_ins[] = { 0.37f, 1.81f };
	int failures = 0;
	for (const auto &kind : kinds) {
		for (real_t wall : walls) {
			for (real_t speed : speeds) {
				for (real_t lead_in : lead_ins) {
					std::string fault = sweep_fault(kind.make, wall, speed, lead_in);
					if (!fault.empty() && failures++ < 20)
						ADD_FAILURE() << kind.name << " wall " << wall << " speed " << speed << " lead-in " << lead_in << ": " << fault;
				}
			}
		}
	}
	EXPECT_EQ(failures, 0);
}

/* One lane of the angled table: a body of SIZE turned p_turn degrees (about
 * the axis of the motion's plane, or a skew one), flying at p_speed sizes a
 * step p_angle degrees off the normal of a wall p_wall sizes thick that
 * stands still or comes on at p_coming sizes a step, its front p_lead_in
 * steps of their closing short of the face. */
struct AngledLane {
	int kind; // sphere, box, capsule, ray
	real_t speed;
	real_t angle;
	real_t wall;
	real_t coming;
	real_t lead_in;
	real_t bounce;
	real_t turn = 0;
	bool skew = false;
};

const char *const LANE_KINDS[] = { "sphere", "box", "capsule", "ray" };

ShapeSW *lane_shape(World &w, int p_kind, real_t p_size) {
	switch (p_kind) {
		case 0: return w.sphere(p_size / 2);
		case 1: return w.box(Vector3(p_size / 2, p_size / 2, p_size / 2));
		case 2: {
			Dictionary d;
			d["radius"] = p_size / 2;
			d["height"] = p_size;
			return w.shape<CapsuleShapeSW>(d);
		}
		default: return w.shape<RayShapeSW>(p_size);
	}
}

/* The body's extent along x: a ray's own range is not its extent. */
void lane_span(int p_kind, const ShapeSW *p_shape, const Transform &p_xform, real_t &r_back, real_t &r_front) {
	if (p_kind != 3) {
		p_shape->project_range(Vector3(1, 0, 0), p_xform, r_back, r_front);
		return;
	}
	real_t from = p_xform.origin.x;
	real_t to = p_xform.xform(Vector3(0, 0, static_cast<const RayShapeSW *>(p_shape)->get_length())).x;
	r_back = MIN(from, to);
	r_front = MAX(from, to);
}

/* What went wrong in the lane's STEPS steps, or an empty text. Its centre
 * never goes past the face (through), and its front never deeper than the
 * allowed penetration and the wall's own step: the ray may let a body's side
 * meet the wall first, as deep as its centre lies behind its front (half the
 * size of a body that is not turned). Without bounce a body that is not
 * turned ends against the face (sliding along it, it may drift off by a hair
 * of the slide; a turned one may leave it spinning off its corner); with
 * bounce 1 it leaves as fast as it came. */
std::string angled_fault(const AngledLane &p_lane) {
	const real_t SIZE = 1, FACE = 50;
	const int STEPS = 12;
	World w(0);
	const real_t radians = p_lane.angle * real_t(Math_PI) / 180;
	const Vector3 dir(std::cos(radians), std::sin(radians), 0);
	const real_t motion = p_lane.speed * SIZE;
	const real_t coming = p_lane.coming * SIZE;
	const real_t thickness = p_lane.wall * SIZE;
	const real_t half_length = motion * dir.y * (p_lane.lead_in + STEPS + 1) + 20;
	const PS::BodyMode wall_mode = coming > 0 ? PS::BODY_MODE_KINEMATIC : PS::BODY_MODE_STATIC;
	BodySW *wall = w.body(w.box(Vector3(thickness / 2, half_length, 20)), at(FACE + thickness / 2), wall_mode);
	wall->set_param(PS::BODY_PARAM_BOUNCE, p_lane.bounce);

	ShapeSW *shape = lane_shape(w, p_lane.kind, SIZE);
	// A ray points along its z axis: turned to point at the wall.
	const Matrix3 aim = p_lane.kind == 3 ? Matrix3(Vector3(0, 1, 0), -real_t(Math_PI) / 2) : Matrix3();
	const Vector3 axis = p_lane.skew ? Vector3(1, 1, 1).normalized() : Vector3(0, 0, 1);
	const Matrix3 basis = p_lane.turn == 0 ? aim : Matrix3(axis, p_lane.turn * real_t(Math_PI) / 180) * aim;
	real_t back, front;
	lane_span(p_lane.kind, shape, Transform(basis, Vector3()), back, front);
	const real_t lead = p_lane.lead_in * (motion * dir.x + coming);
	const real_t start_y = -p_lane.lead_in * motion * dir.y;
	BodySW *body = w.body(shape, Transform(basis, Vector3(FACE - front - lead, start_y, 0)));
	body->set_continuous_collision_detection(true);
	body->set_param(PS::BODY_PARAM_BOUNCE, p_lane.bounce);
	w.run(1); // joins the space
	body->set_linear_velocity(dir * (motion / w.step));

	const real_t allowed = w.space.get_contact_max_allowed_penetration() + SIZE * 0.01f;
	real_t face = FACE;
	for (int step = 0; step < STEPS; step++) {
		if (coming > 0) {
			face -= coming;
			wall->set_state(PS::BODY_STATE_TRANSFORM, at(face + thickness / 2));
		}
		w.run(1);
		lane_span(p_lane.kind, shape, body->get_transform(), back, front);
		const real_t centre = (back + front) / 2;
		if (centre > face + allowed)
			return "through at step " + std::to_string(step) + ", front " + std::to_string(front - face);
		if (front > face + allowed * 1.01f + coming + MAX(SIZE / 2, front - centre))
			return "in by " + std::to_string(front - face) + " at step " + std::to_string(step);
	}
	if (p_lane.bounce > 0) {
		real_t came = dir.x * motion / w.step;
		if (!(body->get_linear_velocity().x < -0.99f * came))
			return "left at " + std::to_string(body->get_linear_velocity().x) + " after coming at " + std::to_string(came);
	} else if (p_lane.turn == 0 && front < face - allowed * 1.01f - 0.002f * std::fabs(body->get_transform().origin.y - start_y)) {
		return "ended short at " + std::to_string(front - face);
	}
	return std::string();
}

/* Walks the lanes, reporting the first 20 faults; the number of faults. */
int angled_faults(const std::vector<AngledLane> &p_lanes) {
	int failures = 0;
	for (const AngledLane &lane : p_lanes) {
		std::string fault = angled_fault(lane);
		if (!fault.empty() && failures++ < 20)
			ADD_FAILURE() << LANE_KINDS[lane.kind] << " turned " << lane.turn << (lane.skew ? " skew" : "") << " speed " << lane.speed << " angle " << lane.angle << " wall " << lane.wall << " coming " << lane.coming << " lead-in " << lane.lead_in << " bounce " << lane.bounce << ": " << fault;
	}
	return failures;
}

// The values the angled tables take their lanes from.
const real_t ANGLED_SPEEDS[] = { 1, 1.7f, 2.9f, 4.6f, 7.7f, 12.9f, 21.5f, 35.9f, 59.9f, 100 };
const real_t ANGLED_ANGLES[] = { 0, 15, 30, 45, 60, 75, 85, 89 };
const real_t ANGLED_WALLS[] = { 0.1f, 0.5f, 1, 10 };
const real_t ANGLED_COMINGS[] = { 0, 0.5f };
const real_t ANGLED_LEAD_INS[] = { 0.37f, 1.81f };

// The sweep keeps a body flying at any angle from passing a wall: spheres,
// boxes, capsules and rays at 1 to 100 sizes a step and 0 to 89 degrees off
// the wall's normal, against walls of 0.1 to 10 sizes that stand still or
// come on. A quarter of the grid, spread so that every pair of its values
// meets.
TEST(BodyPairSW, SweepHoldsAtEveryAngle) {
	std::vector<AngledLane> lanes;
	for (int k = 0; k < 4; k++)
		for (int s = 0; s < 10; s++)
			for (int a = 0; a < 8; a++)
				for (int wl = 0; wl < 4; wl++)
					for (int c = 0; c < 2; c++)
						for (int l = 0; l < 2; l++) {
							if ((k + s + a + wl + c + l) % 4 == 0)
								lanes.push_back({ k, ANGLED_SPEEDS[s], ANGLED_ANGLES[a], ANGLED_WALLS[wl], ANGLED_COMINGS[c], ANGLED_LEAD_INS[l], 0 });
						}
	EXPECT_EQ(angled_faults(lanes), 0);
}

// Turned bodies as well: boxes, capsules and rays turned -75 to 75 degrees
// about the axis of the motion's plane or a skew one. The ray let a turned
// body meet the wall with a corner it casts no ray from (a leading face
// cast from one corner alone), and the contact at that corner, met at full
// speed, spun the body about it and on through the wall (a box turned 60
// degrees at 2.9 sizes a step, 60 degrees off the normal of a wall 10 sizes
// thick: its centre inside in 2 steps). One lane in 41 of the grid, taken
// in turn, so that every pair of its values meets.
TEST(BodyPairSW, SweepHoldsTurnedBodies) {
	const real_t turns[] = { -75, -45, -20, 5, 10, 20, 30, 45, 60, 75 };
	std::vector<AngledLane> lanes;
	int index = 0;
	for (int kind = 1; kind < 4; kind++)
		for (bool skew : { false, true })
			for (real_t turn : turns)
				for (real_t speed : ANGLED_SPEEDS)
					for (real_t angle : ANGLED_ANGLES)
						for (real_t wall : ANGLED_WALLS)
							for (real_t coming : ANGLED_COMINGS)
								for (real_t lead_in : ANGLED_LEAD_INS) {
									if (index++ % 41 == 0)
										lanes.push_back({ kind, speed, angle, wall, coming, lead_in, 0, turn, skew });
								}
	EXPECT_EQ(angled_faults(lanes), 0);
}

// A body that bounces keeps its bounce when the sweep stops it: bounce 1 on
// either side sends it back as fast as it came, at any angle (the sweep cut
// its velocity to the face, and it stayed there).
TEST(BodyPairSW, SweepKeepsTheBounce) {
	std::vector<AngledLane> lanes;
	for (int kind = 0; kind < 4; kind++)
		for (real_t speed : { 1.67f, 20.0f, 100.0f })
			for (real_t angle : { 0.0f, 30.0f, 60.0f })
				lanes.push_back({ kind, speed, angle, 1, 0, 1.5f, 1 });
	EXPECT_EQ(angled_faults(lanes), 0);
}

// A trigger shape stops nothing, the sweep's stop neither: a sphere at
// 120 m/s passes a static body's trigger shape, where the sweep stopped it
// at the shape's face (x 9.49 after 10 steps, at rest).
TEST(BodyPairSW, SweepPassesATrigger) {
	World w(0);
	BodySW *wall = w.body(w.box(Vector3(0.5f, 20, 20)), at(10.5f), PS::BODY_MODE_STATIC);
	wall->set_shape_as_trigger(0, true);
	BodySW *ball = w.body(w.sphere(0.5f), at(0));
	ball->set_continuous_collision_detection(true);
	w.run(1); // joins the space
	ball->set_linear_velocity(Vector3(120, 0, 0));
	w.run(10);
	EXPECT_FLOAT_EQ(ball->get_transform().origin.x, 20);
	EXPECT_FLOAT_EQ(ball->get_linear_velocity().x, 120);
}

} // namespace

namespace {

// One pair set up and solved by hand: a contact 0.02 deep aims to close
// the 0.01 beyond the allowed penetration at 0.3 of it a step, and friction
// 0.5 on both bodies bounds each tangent impulse by 0.25 of the normal one.
TEST(BodyPairSW, BiasAndFrictionBound) {
	World w(0);
	BodySW *floor = w.body(w.box(Vector3(5, 0.5f, 5)), at(0), PS::BODY_MODE_STATIC);
	BodySW *box = w.body(w.box(Vector3(0.5f, 0.5f, 0.5f)), at(0, 0.98f));
	floor->set_param(PS::BODY_PARAM_FRICTION, 0.5f);
	box->set_param(PS::BODY_PARAM_FRICTION, 0.5f);
	w.space.setup();
	std::vector<const BodyPairSW *> pairs = pairs_of(box);
	ASSERT_EQ(pairs.size(), 1u);
	BodyPairSW *pair = const_cast<BodyPairSW *>(pairs[0]);
	box->set_linear_velocity(Vector3(3, -1, 0));
	ASSERT_TRUE(pair->setup(w.step));
	ASSERT_EQ(pair->get_contact_count(), 4);
	for (int i = 0; i < 4; i++) {
		const BodyPairSW::Contact &c = pair->get_contact(i);
		EXPECT_NEAR(c.depth, 0.02f, 1e-4f);
		EXPECT_NEAR(c.bias, 0.3f * 0.01f / w.step, 1e-3f);
	}
	for (int pass = 0; pass < 8; pass++)
		pair->solve(w.step);
	float normal = 0;
	for (int i = 0; i < 4; i++) {
		const BodyPairSW::Contact &c = pair->get_contact(i);
		normal += c.normal_impulse;
		EXPECT_LE(c.tangent_impulse.length(), 0.25f * c.normal_impulse + 1e-5f) << i;
	}
	EXPECT_GT(normal, 0.9f); // the fall of 1 unit a second stopped, mass 1
	EXPECT_GT(box->get_linear_velocity().x, 0); // slowed, not stopped, by the bounded friction
	EXPECT_LT(box->get_linear_velocity().x, 3);
	EXPECT_NEAR(box->get_linear_velocity().y, 0, 1e-3f);
}

} // namespace
