// A ball's broad-phase box does not grow as the ball turns: two balls
// side by side along a diagonal pair only where their boxes (the ball's own,
// grown by the broad-phase margin) really overlap, however they are turned
// or scaled. A turned ball's box taken from its turned local box was up to
// sqrt(3) times as wide and paired a pile's balls with neighbours they
// could not touch.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "servers/physics/area_sw.h"
#include "servers/physics/body_sw.h"
#include "servers/physics/space_sw.h"

namespace {

struct SphereBoxRow {
	const char *name;
	float gap; // per axis, between the two centres
	float turn; // about the diagonal (1, 1, 0), radians
	float scale; // of both bodies' shape transforms
	int pairs;
};

class SphereBroadPhaseBox : public testing::TestWithParam<SphereBoxRow> {};

// Unit balls (radius 0.5) grow their boxes by 0.05 a side: along each axis
// two boxes meet at a gap of 1.1 (times the scale).
TEST_P(SphereBroadPhaseBox, PairsOnlyWhereTheBallsOwnBoxesMeet) {
	const SphereBoxRow &row = GetParam();
	SpaceSW space;
	AreaSW area;
	space.set_default_area(&area);
	area.set_space(&space);
	SphereShapeSW ball;
	ball.set_data(0.5f);
	BodySW bodies[2];
	Matrix3 turn(Vector3(1, 1, 0).normalized(), row.turn);
	for (int i = 0; i < 2; i++) {
		bodies[i].add_shape(&ball, Transform(Matrix3().scaled(Vector3(row.scale, row.scale, row.scale)), Vector3()));
		bodies[i].set_state(PhysicsServer::BODY_STATE_TRANSFORM, Transform(turn, Vector3(i * row.gap, i * row.gap, i * row.gap)));
		bodies[i].set_space(&space);
	}
	EXPECT_EQ(space.get_collision_pairs(), row.pairs);
	for (BodySW &b : bodies) {
		b.set_space(nullptr);
		b.remove_shape(0);
	}
	area.set_space(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Balls, SphereBroadPhaseBox,
        testing::Values(SphereBoxRow{ "apart", 1.15f, 0, 1, 0 }, SphereBoxRow{ "apart_turned", 1.15f, 0.8f, 1, 0 },
                SphereBoxRow{ "boxes_meet", 1.05f, 0, 1, 1 }, SphereBoxRow{ "boxes_meet_turned", 1.05f, 0.8f, 1, 1 },
                SphereBoxRow{ "apart_scaled_turned", 2.25f, 0.8f, 2, 0 }, SphereBoxRow{ "boxes_meet_scaled_turned", 2.15f, 0.8f, 2, 1 }),
        [](const testing::TestParamInfo<SphereBoxRow> &p_info) { return std::string(p_info.param.name); });

} // namespace
