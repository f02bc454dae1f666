// A pile of a thousand boxes through the 2D physics server at a game's
// defaults (gravity 98 down, linear damping 0.1, angular damping 1, friction
// 1, mass 1, bodies that may sleep, 8 iterations, steps of 1/60): poured
// into a bin, it comes to rest within ten seconds, every box asleep, inside,
// sunk no deeper than the allowed penetration and half a pixel, as high as
// Box2D's pile of the same boxes. Its columns are 30 boxes tall, so that
// each box near the floor carries a long column: one pair left out for a
// step drops the column above it, which keeps the whole pile awake.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "servers/physics_2d/physics_2d_server_sw.h"
#include "tests/support/physics_2d_pile_world.h"
#include "tests/support/physics_2d_piles.h"

namespace {

typedef Physics2DServer PS;

const float DT = 1.0f / 60;
const float LINEAR_DAMP = 0.1f;
const float ANGULAR_DAMP = 1;
const int STEPS = 600;
// What the server's space allows two bodies to overlap before it pushes
// them apart, and the slack the goals give on top.
const float ALLOWED_PENETRATION = 0.3f;
const float PENETRATION_SLACK = 0.5f;

/* The server at a game's defaults. */
struct World : PileWorld2D {
	World()
	    : PileWorld2D(LINEAR_DAMP, ANGULAR_DAMP) {}
};

struct LargePileCase {
	const char *name;
	int columns;
	uint32_t shuffle; // 0: the boxes made row by row; else the seed of their order
};

void PrintTo(const LargePileCase &p_case, std::ostream *r_out) {
	*r_out << p_case.name << " (" << p_case.columns << " columns)";
}

/* The same boxes made in another order: the solve order follows creation,
 * so each order is a pile of its own. The bin's three pieces stay first. */
PileScene shuffled(PileScene p_scene, uint32_t p_seed) {
	PileJitter jitter;
	jitter.state = p_seed;
	std::vector<PileBody> &b = p_scene.bodies;
	for (size_t i = b.size() - 1; i > 3; i--) {
		const size_t j = 3 + size_t((jitter.next() + 1) * 0.5f * float(i - 2)) % (i - 2);
		std::swap(b[i], b[j]);
	}
	return p_scene;
}

class SolidPiles2DLarge : public testing::TestWithParam<LargePileCase> {};

TEST_P(SolidPiles2DLarge, ThousandPouredBoxesFallAsleepInsideTheBinAsHighAsBox2DsPile) {
	const LargePileCase &c = GetParam();
	PileScene scene = pile_poured(false, 1000, c.columns);
	if (c.shuffle)
		scene = shuffled(scene, c.shuffle);

	World world;
	std::vector<RID> bodies = world.build(scene);
	int asleep_at = -1;
	for (int i = 0; i < STEPS && asleep_at < 0; i++) {
		world.step(DT);
		bool all = true;
		for (size_t k = 0; k < bodies.size() && all; k++)
			all = scene.bodies[k].is_static || bool(world.server->body_get_state(bodies[k], PS::BODY_STATE_SLEEPING));
		if (all)
			asleep_at = i + 1;
	}
	PileOutcome ours = pile_measure(scene, world.poses(bodies));
	EXPECT_GT(asleep_at, 0) << ours.awake << " boxes still awake after " << STEPS << " steps, the fastest at " << ours.fastest << " px/s";
	EXPECT_EQ(ours.outside, 0);
	EXPECT_LE(ours.deepest, ALLOWED_PENETRATION + PENETRATION_SLACK);

	PileBox2D peer(scene, LINEAR_DAMP, ANGULAR_DAMP);
	for (int i = 0; i < STEPS; i++)
		peer.step(DT);
	PileOutcome theirs = pile_measure(scene, peer.poses());
	ASSERT_EQ(theirs.outside, 0);
	EXPECT_NEAR(ours.height, theirs.height, theirs.height * 0.03f);
}

INSTANTIATE_TEST_SUITE_P(Layouts, SolidPiles2DLarge,
        testing::Values(LargePileCase{ "RowByRow", 32, 0 }, LargePileCase{ "Shuffled", 32, 7 }, LargePileCase{ "WiderBin", 40, 0 }),
        [](const testing::TestParamInfo<LargePileCase> &p_info) { return std::string(p_info.param.name); });

} // namespace
