// Piles and stacks through the 2D physics server at a game's defaults
// (gravity 98 down, linear damping 0.1, angular damping 1, friction 1, mass
// 1, bodies that may sleep, 8 iterations, steps of 1/60): boxes poured into
// a bin come to rest within ten seconds, asleep, inside, sunk no deeper than
// the allowed penetration and half a pixel, as high as Box2D's pile of the
// same boxes; circles poured into a tall narrow bin stay inside it; box
// pyramids stand, and at the defaults fall asleep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "servers/physics_2d/area_2d_sw.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/body_pair_2d_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/physics_2d/space_2d_sw.h"
#include "servers/physics_2d/step_2d_sw.h"
#include "tests/support/physics_2d_pile_world.h"
#include "tests/support/physics_2d_piles.h"

namespace {

typedef Physics2DServer PS;

const float DT = 1.0f / 60;
const float GRAVITY = 98;
const float LINEAR_DAMP = 0.1f;
const float ANGULAR_DAMP = 1;
// What the server's space allows two bodies to overlap before it pushes
// them apart, and the slack the goals give on top.
const float ALLOWED_PENETRATION = 0.3f;
const float PENETRATION_SLACK = 0.5f;

/* The server at a game's defaults. */
struct World : PileWorld2D {
	World()
	    : PileWorld2D(LINEAR_DAMP, ANGULAR_DAMP) {}
};

PileOutcome run_scene(const PileScene &p_scene, int p_steps) {
	World world;
	std::vector<RID> bodies = world.build(p_scene);
	world.run(p_steps, DT);
	return pile_measure(p_scene, world.poses(bodies));
}

PileOutcome run_box2d(const PileScene &p_scene, int p_steps) {
	PileBox2D peer(p_scene, LINEAR_DAMP, ANGULAR_DAMP);
	for (int i = 0; i < p_steps; i++)
		peer.step(DT);
	return pile_measure(p_scene, peer.poses());
}

} // namespace

/* Poured boxes land on tilted neighbours, rock on their corners and are
 * pressed by the boxes above; within ten seconds the whole pile sleeps. */
TEST(SolidPiles2D, PouredBoxesComeToRestInsideTheBinAsHighAsBox2DsPile) {
	PileScene scene = pile_poured(false, 320, 16);
	PileOutcome ours = run_scene(scene, 600);
	EXPECT_EQ(ours.awake, 0);
	EXPECT_EQ(ours.outside, 0);
	EXPECT_LE(ours.deepest, ALLOWED_PENETRATION + PENETRATION_SLACK);
	PileOutcome peer = run_box2d(scene, 600);
	ASSERT_EQ(peer.awake, 0);
	ASSERT_EQ(peer.outside, 0);
	EXPECT_NEAR(ours.height, peer.height, peer.height * 0.03f);
}

/* A tall narrow column of circles presses its lowest ones against the walls
 * and the floor as a wide bin of thousands does; none leaves the bin, also
 * under a metre-scale game's gravity (9.8 m/s² at 50 px to the metre), and
 * at the defaults none sinks into another. */
class SolidPiles2DCircles : public testing::TestWithParam<float> {};

TEST_P(SolidPiles2DCircles, PouredCirclesStayInsideTheBin) {
	PileScene scene = pile_poured(true, 400, 4);
	scene.gravity = GetParam();
	PileOutcome ours = run_scene(scene, 600);
	EXPECT_EQ(ours.outside, 0);
	if (scene.gravity == GRAVITY) {
		EXPECT_LE(ours.deepest, ALLOWED_PENETRATION + PENETRATION_SLACK);
	}
}

INSTANTIATE_TEST_SUITE_P(Gravities, SolidPiles2DCircles, testing::Values(GRAVITY, 490.0f));

/* A pyramid set up touching everywhere: each row sinks by the allowed
 * penetration at most, nothing slides off or away by more than half a box,
 * and at the defaults it falls asleep. Also with 50 px boxes at
 * 50 px to the metre under a metre-scale game's gravity (9.8 m/s²) and a
 * pair friction of 0.6, where the 8 iterations once let it fall apart. */
struct PyramidCase {
	int rows;
	float size;
	float gravity;
	float pair_friction;
};

class SolidPiles2DPyramids : public testing::TestWithParam<PyramidCase> {};

TEST_P(SolidPiles2DPyramids, BoxPyramidsStand) {
	const PyramidCase &c = GetParam();
	PileScene scene = pile_pyramid(c.rows, c.size, 2000);
	scene.gravity = c.gravity;
	scene.friction = std::sqrt(c.pair_friction);
	PileOutcome ours = run_scene(scene, 600);
	if (c.gravity == GRAVITY) {
		EXPECT_EQ(ours.awake, 0);
	}
	EXPECT_EQ(ours.outside, 0);
	EXPECT_LE(ours.deepest, ALLOWED_PENETRATION + PENETRATION_SLACK);
	// A falling pyramid moves its boxes by many box widths; Box2D's moves
	// the metre-scale one by about a third of a box.
	EXPECT_LE(ours.drift, c.rows * ALLOWED_PENETRATION + c.size * 0.5f);
}

INSTANTIATE_TEST_SUITE_P(RowsAndScales, SolidPiles2DPyramids,
        testing::Values(PyramidCase{ 20, 20, GRAVITY, 1 }, PyramidCase{ 30, 20, GRAVITY, 1 }, PyramidCase{ 20, 50, 490, 0.6f }, PyramidCase{ 30, 50, 490, 0.6f }));
