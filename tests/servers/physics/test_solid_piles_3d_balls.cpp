// Balls at rest: a ball spinning about the normal of its contact is stopped
// by the friction of the pressed patch (as far as the friction allows), and
// a pile of 200 balls dropped into a small bin at the defaults comes to
// rest within 600 steps, none sunk into the floor or into another ball
// deeper than the space's allowed penetration, none outside the bin. Without
// the spin friction a ball held between a wall and a neighbour can keep
// turning about the line through its two contacts, and its island never
// sleeps; the spun balls below show the missing friction directly.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/math/math_funcs.h"
#include "servers/physics/physics_server_sw.h"
#include "tests/support/physics_3d_kept.h"

namespace {

typedef PhysicsServer PS;

const float STEP = 1.0f / 60;
const float RADIUS = 0.5f;

class BallsAtRest3D : public testing::Test, protected Physics3DKept {
protected:
	RID space;

	void SetUp() override {
		start();
		space = keep(ps->space_create());
		ps->space_set_active(space, true);
	}
	void TearDown() override { stop(); }
	RID ball_shape() {
		RID s = keep(ps->shape_create(PS::SHAPE_SPHERE));
		ps->shape_set_data(s, RADIUS);
		return s;
	}
	RID body(RID p_shape, const Transform &p_at, PS::BodyMode p_mode) { return Physics3DKept::body(space, p_shape, p_at, p_mode); }
	// A static floor with its top at 0.
	void floor(float p_half) {
		body(box_shape(Vector3(p_half, 1, p_half)), Transform(Matrix3(), Vector3(0, -1, 0)), PS::BODY_MODE_STATIC);
	}
	void steps(int p_count) {
		for (int i = 0; i < p_count; i++) {
			ps->sync();
			ps->flush_queries();
			ps->step(STEP);
		}
	}
};

struct SpinRow {
	const char *name;
	float friction;
	bool ball; // a ball, or a box resting on its face
	float spin_left; // the most (friction) or the least (none) of the spin kept
};

class SpinAboutNormal3D : public BallsAtRest3D, public testing::WithParamInterface<SpinRow> {};

// A body resting on the floor, set spinning at 3 rad/s about the vertical
// (the contact's normal) with no angular damping: with friction it stops
// within two seconds (a ball resting about 0.003 deep touches over a patch
// whose lever is about 0.035, which at full friction stops it in about a
// second), without friction it keeps turning. A box on its face was stopped
// by the friction at its corners before; it still is.
TEST_P(SpinAboutNormal3D, FrictionStopsTheSpin) {
	const SpinRow &row = GetParam();
	floor(4);
	float half = RADIUS;
	RID b = body(row.ball ? ball_shape() : box_shape(Vector3(half, half, half)), Transform(Matrix3(), Vector3(0, half, 0)), PS::BODY_MODE_RIGID);
	ps->body_set_param(b, PS::BODY_PARAM_FRICTION, row.friction);
	ps->body_set_param(b, PS::BODY_PARAM_ANGULAR_DAMP, 0);
	steps(10); // pressed into the floor by its weight
	ps->body_set_state(b, PS::BODY_STATE_ANGULAR_VELOCITY, Vector3(0, 3, 0));
	steps(120);
	float spin = Vector3(ps->body_get_state(b, PS::BODY_STATE_ANGULAR_VELOCITY)).y;
	if (row.friction > 0)
		EXPECT_LT(std::fabs(spin), row.spin_left);
	else
		EXPECT_GT(spin, row.spin_left);
	Transform t = ps->body_get_state(b, PS::BODY_STATE_TRANSFORM);
	EXPECT_NEAR(t.origin.x, 0, 0.01f) << "spinning in place";
	EXPECT_NEAR(t.origin.z, 0, 0.01f) << "spinning in place";
}

INSTANTIATE_TEST_SUITE_P(Bodies, SpinAboutNormal3D,
        testing::Values(SpinRow{ "ball", 1, true, 0.01f }, SpinRow{ "ball_half_friction", 0.5f, true, 0.01f },
                SpinRow{ "ball_no_friction", 0, true, 2.99f }, SpinRow{ "box", 1, false, 0.01f }),
        [](const testing::TestParamInfo<SpinRow> &p_info) { return std::string(p_info.param.name); });

// Friction bounds the spin friction: a ball spun fast is slowed by no more
// than the patch's friction a step, so it does not stop at once.
TEST_F(BallsAtRest3D, SpinFrictionIsBoundedByTheNormalImpulse) {
	floor(4);
	RID b = body(ball_shape(), Transform(Matrix3(), Vector3(0, RADIUS, 0)), PS::BODY_MODE_RIGID);
	ps->body_set_param(b, PS::BODY_PARAM_ANGULAR_DAMP, 0);
	steps(10);
	ps->body_set_state(b, PS::BODY_STATE_ANGULAR_VELOCITY, Vector3(0, 30, 0));
	steps(1);
	float spin = Vector3(ps->body_get_state(b, PS::BODY_STATE_ANGULAR_VELOCITY)).y;
	EXPECT_GT(spin, 29.0f);
	EXPECT_LT(spin, 30.0f);
}

// 200 balls in layers of 5 by 5, a little apart and turned a little about
// the vertical, dropped into a bin 6 wide (four walls on a floor), free to
// sleep as a rigid body node's are.
TEST_F(BallsAtRest3D, PileOf200ComesToRest) {
	const int COUNT = 200;
	const int MAX_STEPS = 600;
	const float BIN_HALF = 3;
	// A resting contact settles a step's fall of gravity past the allowed
	// penetration before its bias pushes back: a hundredth of it is allowed.
	const float SINK_SLACK = 1.01f;
	const float allowed = ps->space_get_param(space, PS::SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION);

	floor(BIN_HALF + 2);
	RID wall_x = box_shape(Vector3(1, 6, BIN_HALF + 2));
	RID wall_z = box_shape(Vector3(BIN_HALF + 2, 6, 1));
	body(wall_x, Transform(Matrix3(), Vector3(-BIN_HALF - 1, 6, 0)), PS::BODY_MODE_STATIC);
	body(wall_x, Transform(Matrix3(), Vector3(BIN_HALF + 1, 6, 0)), PS::BODY_MODE_STATIC);
	body(wall_z, Transform(Matrix3(), Vector3(0, 6, -BIN_HALF - 1)), PS::BODY_MODE_STATIC);
	body(wall_z, Transform(Matrix3(), Vector3(0, 6, BIN_HALF + 1)), PS::BODY_MODE_STATIC);

	RID ball = ball_shape();
	std::vector<RID> pile;
	for (int i = 0; i < COUNT; i++) {
		int layer = i / 25, x = i % 5, z = (i / 5) % 5;
		Vector3 at((x - 2) * 1.15f + (layer % 2) * 0.1f, 0.6f + layer * 1.15f, (z - 2) * 1.15f);
		Matrix3 turn(Vector3(0, 1, 0), (i % 7) * 0.1f);
		pile.push_back(body(ball, Transform(turn, at), PS::BODY_MODE_RIGID));
		ps->body_set_state(pile.back(), PS::BODY_STATE_CAN_SLEEP, true);
	}

	int steps_taken = 0;
	int awake = COUNT;
	while (steps_taken < MAX_STEPS && awake > 0) {
		steps(1);
		steps_taken++;
		awake = 0;
		for (RID b : pile)
			awake += !bool(ps->body_get_state(b, PS::BODY_STATE_SLEEPING));
	}
	float spin = 0;
	for (RID b : pile)
		spin = MAX(spin, Vector3(ps->body_get_state(b, PS::BODY_STATE_ANGULAR_VELOCITY)).length());
	EXPECT_EQ(awake, 0) << "still awake after " << steps_taken << " steps, the fastest turning at " << spin;

	std::vector<Vector3> at;
	float deepest = 0;
	int outside = 0;
	for (RID b : pile) {
		Vector3 o = Transform(ps->body_get_state(b, PS::BODY_STATE_TRANSFORM)).origin;
		at.push_back(o);
		deepest = MIN(deepest, o.y - RADIUS);
		if (std::fabs(o.x) > BIN_HALF || std::fabs(o.z) > BIN_HALF || o.y < 0)
			outside++;
	}
	EXPECT_GE(deepest, -allowed * SINK_SLACK) << "deepest into the floor";
	EXPECT_EQ(outside, 0);
	float deepest_pair = 0;
	for (size_t i = 0; i < at.size(); i++) {
		for (size_t j = i + 1; j < at.size(); j++)
			deepest_pair = MIN(deepest_pair, at[i].distance_to(at[j]) - 2 * RADIUS);
	}
	EXPECT_GE(deepest_pair, -allowed * SINK_SLACK) << "deepest overlap of two balls";
}

} // namespace
