// Piles of unit boxes, of balls and of both, dropped into a bin at the
// defaults (gravity 9.8, friction 1, 8 iterations, 60 steps a second, the
// bodies free to sleep as a rigid body node's are): within 600 steps every
// body sleeps, none has sunk into the floor deeper than the space's allowed
// penetration, none has left the bin and no two balls overlap deeper than
// that either.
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
const int MAX_STEPS = 600;
const float BIN_HALF = 3; // inner half width of the bin
const float HALF = 0.5f; // half size of a box, radius of a ball

enum PileKind {
	PILE_BOXES,
	PILE_BALLS,
	PILE_MIXED
};

struct PileRow {
	const char *name;
	PileKind kind;
	int count;
};

// A resting contact settles a step's fall of gravity past the allowed
// penetration before its bias pushes back: a hundredth of it is allowed.
const float SINK_SLACK = 1.01f;

class SolidPiles3D : public testing::TestWithParam<PileRow>, protected Physics3DKept {
protected:
	void SetUp() override { start(); }
	void TearDown() override { stop(); }
};

/* The lowest point of a body: a box's lowest corner or a ball's bottom. */
float lowest(const Transform &p_t, bool p_ball) {
	if (p_ball)
		return p_t.origin.y - HALF;
	const Vector3 &row = p_t.basis.elements[1];
	return p_t.origin.y - HALF * (std::fabs(row.x) + std::fabs(row.y) + std::fabs(row.z));
}

TEST_P(SolidPiles3D, ComesToRestWithoutSinking) {
	const PileRow &row = GetParam();
	RID space = keep(ps->space_create());
	ps->space_set_active(space, true);
	const float allowed = ps->space_get_param(space, PS::SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION);

	// The floor's top at 0, four walls around the bin, all 12 high.
	RID floor = box_shape(Vector3(BIN_HALF + 2, 1, BIN_HALF + 2));
	RID wall_x = box_shape(Vector3(1, 6, BIN_HALF + 2));
	RID wall_z = box_shape(Vector3(BIN_HALF + 2, 6, 1));
	body(space, floor, Transform(Matrix3(), Vector3(0, -1, 0)), PS::BODY_MODE_STATIC);
	body(space, wall_x, Transform(Matrix3(), Vector3(-BIN_HALF - 1, 6, 0)), PS::BODY_MODE_STATIC);
	body(space, wall_x, Transform(Matrix3(), Vector3(BIN_HALF + 1, 6, 0)), PS::BODY_MODE_STATIC);
	body(space, wall_z, Transform(Matrix3(), Vector3(0, 6, -BIN_HALF - 1)), PS::BODY_MODE_STATIC);
	body(space, wall_z, Transform(Matrix3(), Vector3(0, 6, BIN_HALF + 1)), PS::BODY_MODE_STATIC);

	RID box = box_shape(Vector3(HALF, HALF, HALF));
	RID ball = keep(ps->shape_create(PS::SHAPE_SPHERE));
	ps->shape_set_data(ball, HALF);

	// Layers of 5 by 5, a little apart and turned a little, dropped from
	// just above the floor up.
	std::vector<RID> pile;
	std::vector<bool> is_ball;
	for (int i = 0; i < row.count; i++) {
		int layer = i / 25, x = i % 5, z = (i / 5) % 5;
		bool round = row.kind == PILE_BALLS || (row.kind == PILE_MIXED && (x + z + layer) % 2 == 0);
		Vector3 at((x - 2) * 1.15f + (layer % 2) * 0.1f, 0.6f + layer * 1.15f, (z - 2) * 1.15f);
		Matrix3 turn(Vector3(0, 1, 0), (i % 7) * 0.1f);
		pile.push_back(body(space, round ? ball : box, Transform(turn, at), PS::BODY_MODE_RIGID));
		// As a rigid body node has it by default.
		ps->body_set_state(pile.back(), PS::BODY_STATE_CAN_SLEEP, true);
		is_ball.push_back(round);
	}

	int steps = 0;
	bool all_asleep = false;
	while (steps < MAX_STEPS && !all_asleep) {
		ps->sync();
		ps->flush_queries();
		ps->step(STEP);
		steps++;
		all_asleep = true;
		for (RID b : pile) {
			if (!bool(ps->body_get_state(b, PS::BODY_STATE_SLEEPING))) {
				all_asleep = false;
				break;
			}
		}
	}
	int awake = 0;
	float fastest = 0;
	float spin = 0;
	for (RID b : pile) {
		if (!bool(ps->body_get_state(b, PS::BODY_STATE_SLEEPING)))
			awake++;
		fastest = MAX(fastest, Vector3(ps->body_get_state(b, PS::BODY_STATE_LINEAR_VELOCITY)).length());
		spin = MAX(spin, Vector3(ps->body_get_state(b, PS::BODY_STATE_ANGULAR_VELOCITY)).length());
	}
	EXPECT_TRUE(all_asleep) << awake << " still awake after " << steps << " steps, the fastest at " << fastest << ", the fastest turning at " << spin;

	float deepest = 0;
	int outside = 0;
	std::vector<Transform> at;
	for (size_t i = 0; i < pile.size(); i++) {
		Transform t = ps->body_get_state(pile[i], PS::BODY_STATE_TRANSFORM);
		at.push_back(t);
		deepest = MIN(deepest, lowest(t, is_ball[i]));
		if (std::fabs(t.origin.x) > BIN_HALF || std::fabs(t.origin.z) > BIN_HALF || t.origin.y < 0)
			outside++;
	}
	EXPECT_GE(deepest, -allowed * SINK_SLACK) << "deepest into the floor";
	EXPECT_EQ(outside, 0);

	// Two balls may not overlap deeper than the allowed penetration; boxes
	// are checked against the floor only, where their depth is exact.
	float deepest_pair = 0;
	for (size_t i = 0; i < pile.size(); i++) {
		for (size_t j = i + 1; j < pile.size(); j++) {
			if (!is_ball[i] || !is_ball[j])
				continue;
			float gap = at[i].origin.distance_to(at[j].origin) - 2 * HALF;
			deepest_pair = MIN(deepest_pair, gap);
		}
	}
	EXPECT_GE(deepest_pair, -allowed * SINK_SLACK) << "deepest overlap of two balls";
}

INSTANTIATE_TEST_SUITE_P(Piles, SolidPiles3D,
        testing::Values(PileRow{ "boxes", PILE_BOXES, 200 }, PileRow{ "balls", PILE_BALLS, 125 }, PileRow{ "mixed", PILE_MIXED, 125 }),
        [](const testing::TestParamInfo<PileRow> &p_info) { return std::string(p_info.param.name); });

} // namespace
