// The kinematic body over the recording 2D physics server: what each move
// asks the server's motion test, how the scripted answer is applied to the
// node and recorded, and how move_and_slide classifies, slides, stops on
// slopes and carries the floor velocity.
#include <gtest/gtest.h>

#include "scene/2d/physics_body_2d.h"
#include "tests/scene/2d/canvas_probe.h"
#include "tests/servers/binding_check.h"
#include "tests/support/report_capture.h"

namespace {

// No physics is simulated: answer() scripts what the motion test returns, a move applies it to the
// body, and motion_tests() reads back what was asked.
class KinematicBody2DTest : public CanvasFixture {
protected:
	KinematicBody2D *body = nullptr;
	StaticBody2D *other = nullptr;

	void SetUp() override {
		CanvasFixture::SetUp();
		body = memnew(KinematicBody2D);
		// Stays outside the tree, as it serves just as an instance ID and a RID for the scripted
		// hit; TearDown therefore has to free it separately.
		other = memnew(StaticBody2D);
		root()->add_child(body);
		body->set_pos(Vector2(10, 20));
		// A step of half a second: a velocity of (10, 20) asks for a motion of (5, 10).
		tree->iteration(0.5); // the step time move_and_slide scales by
	}
	void TearDown() override {
		memdelete(body);
		memdelete(other);
		// Takes the scripted answer back, both the return value and the result, so that it does
		// not outlast the test.
		s->physics_2d.rec.answers.erase("body_test_motion");
		s->physics_2d.motion_answer = Physics2DServer::MotionResult();
		CanvasFixture::TearDown();
	}
	/* The server finds this on every test until told otherwise. */
	void answer(bool p_hit, const Vector2 &p_motion, const Vector2 &p_remainder, const Vector2 &p_normal = Vector2(), const Vector2 &p_velocity = Vector2()) {
		Physics2DServer::MotionResult r;
		r.motion = p_motion;
		r.remainder = p_remainder;
		r.collision_normal = p_normal;
		r.collision_point = Vector2(7, 8);
		r.collider_velocity = p_velocity;
		// Without a hit the collider fields keep their defaults, while motion and remainder are
		// still filled in, as a free move needs them.
		if (p_hit) {
			r.collider_id = other->get_instance_ID();
			r.collider = other->get_rid();
			r.collider_shape = 2;
			r.collider_metadata = "tile";
		}
		s->physics_2d.motion_answer = r;
		// The return value is stored apart from the result and both stay in force until replaced,
		// so repeated tests inside one move_and_slide get the same answer.
		s->physics_2d.rec.answers["body_test_motion"] = p_hit;
	}
	// Each entry holds the body, the start transform, the motion, the margin and a flag, in that
	// order; the tests below read the motion at index 2.
	std::vector<std::vector<Variant>> motion_tests() const {
		std::vector<std::vector<Variant>> out;
		for (const RecordedCall &c : s->physics_2d.rec.calls)
			if (c.name == "body_test_motion")
				out.push_back(c.args);
		return out;
	}
};

} // namespace

TEST_F(KinematicBody2DTest, ANewBodyHasNoCollisionAndTheGettersSaySo) {
	KinematicBody2D *fresh = memnew(KinematicBody2D);
	EXPECT_FLOAT_EQ(fresh->get_collision_margin(), 0.08f);
	EXPECT_FALSE(fresh->is_colliding());
	EXPECT_EQ(fresh->get_travel(), Vector2());
	EXPECT_EQ(fresh->get_collider_velocity(), Vector2());
	// Starts after the getters above, so the list below covers the five that follow: each reports
	// once and returns an empty or zero value.
	ReportCapture reports;
	EXPECT_EQ(fresh->get_collision_normal(), Vector2());
	EXPECT_EQ(fresh->get_collision_pos(), Vector2());
	EXPECT_EQ(fresh->get_collider_shape(), 0);
	EXPECT_EQ(fresh->get_collider_metadata(), Variant(0));
	EXPECT_EQ(fresh->get_collider(), nullptr);
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{
	                                   "Condition ' !colliding ' is true. returned: Vector2()",
	                                   "Condition ' !colliding ' is true. returned: Vector2()",
	                                   "Condition ' !colliding ' is true. returned: 0",
	                                   "Condition ' !colliding ' is true. returned: 0",
	                                   "Condition ' !colliding ' is true. returned: 0",
	                           }));
	memdelete(fresh);
}

TEST_F(KinematicBody2DTest, MoveAsksFromTheGlobalTransformAndAppliesTheAnswer) {
	answer(true, Vector2(3, 0), Vector2(5, 0), Vector2(-1, 0), Vector2(1, 2));
	s->clear_calls();
	// The return value is the remainder from the answer, and the node moves by the answered
	// motion, not by the 8 asked for: 10 + 3 = 13.
	EXPECT_EQ(body->move(Vector2(8, 0)), Vector2(5, 0));
	auto tests = motion_tests();
	ASSERT_EQ(tests.size(), 1u);
	// The flag at the end is true for a real move; test_move sends false.
	EXPECT_TRUE(same_values(tests[0], { body->get_rid(), Matrix32(0, Vector2(10, 20)), Vector2(8, 0), 0.08f, true }));
	EXPECT_EQ(body->get_global_pos(), Vector2(13, 20));
	EXPECT_EQ(body->get_travel(), Vector2(3, 0));
	EXPECT_TRUE(body->is_colliding());
	EXPECT_EQ(body->get_collision_normal(), Vector2(-1, 0));
	EXPECT_EQ(body->get_collision_pos(), Vector2(7, 8));
	EXPECT_EQ(body->get_collider_velocity(), Vector2(1, 2));
	EXPECT_EQ(body->get_collider(), other);
	EXPECT_EQ(body->get_collider_shape(), 2);
	EXPECT_EQ(body->get_collider_metadata(), Variant("tile"));

	// A second move starts where the first left the node.
	body->set_collision_margin(0.5);
	// The earlier answer is still in force, so this moves the body by another 3, from 13 to 16.
	body->move(Vector2(1, 1));
	tests = motion_tests();
	ASSERT_EQ(tests.size(), 2u);
	EXPECT_TRUE(same_values(tests[1], { body->get_rid(), Matrix32(0, Vector2(13, 20)), Vector2(1, 1), 0.5f, true }));

	// Takes back the last travel alone, 16 to 13, and sets the travel to zero, which is why the
	// second revert below changes nothing.
	body->revert_motion();
	EXPECT_EQ(body->get_global_pos(), Vector2(13, 20));
	EXPECT_EQ(body->get_travel(), Vector2());
	EXPECT_TRUE(body->is_colliding()); // the collision stays recorded
	body->revert_motion();
	EXPECT_EQ(body->get_global_pos(), Vector2(13, 20));
}

TEST_F(KinematicBody2DTest, ARefusedTestMovesNothingAndClearsTheCollision) {
	answer(true, Vector2(3, 0), Vector2(5, 0), Vector2(-1, 0));
	// Records a hit first, so that there is a collision for the next move to clear.
	body->move(Vector2(8, 0));
	answer(false, Vector2(), Vector2());
	EXPECT_EQ(body->move(Vector2(8, 0)), Vector2());
	EXPECT_FALSE(body->is_colliding());
	EXPECT_EQ(body->get_travel(), Vector2());
	// Still 13 from the first move: the second was answered with no motion.
	EXPECT_EQ(body->get_global_pos(), Vector2(13, 20));
	EXPECT_EQ(body->get_collider_instance_id(), 0u);
}

TEST_F(KinematicBody2DTest, MoveToAsksForTheRestOfTheWayAndTestMoveOnlyAsks) {
	answer(false, Vector2(), Vector2());
	s->clear_calls();
	body->move_to(Vector2(15, 10));
	EXPECT_TRUE(body->test_move(Matrix32(0, Vector2(1, 2)), Vector2(0, 4)) == false);
	auto tests = motion_tests();
	ASSERT_EQ(tests.size(), 2u);
	// The motion is the target less the present position: (15, 10) - (10, 20) = (5, -10).
	EXPECT_EQ(tests[0][2], Variant(Vector2(5, -10)));
	// test_move sends the transform it was given, not the body's own place at (10, 20).
	EXPECT_TRUE(same_values(tests[1], { body->get_rid(), Matrix32(0, Vector2(1, 2)), Vector2(0, 4), 0.08f, false }));

	root()->remove_child(body);
	ReportCapture reports;
	EXPECT_FALSE(body->test_move(Matrix32(), Vector2(0, 4)));
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' !is_inside_tree() ' is true. returned: false" }));
	root()->add_child(body);
}

TEST_F(KinematicBody2DTest, MoveAndSlideClassifiesEachHitByTheFloorDirection) {
	// Worked out with cos and deg2rad so that the last row's normal sits on the 45 degree limit,
	// where a strict comparison accepts neither floor nor ceiling.
	const float edge = Math::cos(Math::deg2rad(45));
	// The velocity left is the input without its part along the normal. For (20, 30) on (0, -1)
	// that leaves (20, 0); on the 45 degree normal it leaves (25, 25). With a zero floor direction
	// a hit counts as a wall.
	struct Row {
		Vector2 floor_direction, normal;
		bool floor, ceiling, wall;
		Vector2 velocity_left;
	} rows[] = {
		{ Vector2(0, -1), Vector2(0, -1), true, false, false, Vector2(20, 0) },
		{ Vector2(0, -1), Vector2(0, 1), false, true, false, Vector2(20, 0) },
		{ Vector2(0, -1), Vector2(1, 0), false, false, true, Vector2(0, 30) },
		{ Vector2(0, 0), Vector2(0, -1), false, false, true, Vector2(20, 0) },
		// The tests are strict: exactly 45 degrees off is a wall.
		{ Vector2(0, -1), Vector2(edge, -edge), false, false, true, Vector2(20, 30) - Vector2(edge, -edge) * Vector2(edge, -edge).dot(Vector2(20, 30)) },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(testing::Message() << "floor " << row.floor_direction.y << " normal " << row.normal.x << "," << row.normal.y);
		// Travel long enough that the slope stop stays out of it; the rest is slid away.
		answer(true, Vector2(0, 4), row.normal * 2, row.normal);
		// One bounce allowed, so each row is one test and one classification. The answer has no
		// collider velocity, so the floor row carries no speed into the next.
		Vector2 left = body->move_and_slide(Vector2(20, 30), row.floor_direction, 5, 1);
		EXPECT_EQ(body->is_move_and_slide_on_floor(), row.floor);
		EXPECT_EQ(body->is_move_and_slide_on_ceiling(), row.ceiling);
		EXPECT_EQ(body->is_move_and_slide_on_wall(), row.wall);
		EXPECT_NEAR(left.x, row.velocity_left.x, 1e-4);
		EXPECT_NEAR(left.y, row.velocity_left.y, 1e-4);
		Array colliders = body->get_move_and_slide_colliders();
		ASSERT_EQ(colliders.size(), 1);
		Object *first = colliders[0];
		EXPECT_EQ(first, other);
	}
}

TEST_F(KinematicBody2DTest, MoveAndSlideScalesByTheStepAndStopsWhenFree) {
	// The answer grants the whole motion with no hit, so the loop ends after one test and the
	// velocity comes back unchanged.
	answer(false, Vector2(5, 10), Vector2());
	s->clear_calls();
	EXPECT_EQ(body->move_and_slide(Vector2(10, 20)), Vector2(10, 20));
	auto tests = motion_tests();
	ASSERT_EQ(tests.size(), 1u);
	EXPECT_EQ(tests[0][2], Variant(Vector2(5, 10)));
	EXPECT_EQ(body->get_global_pos(), Vector2(15, 30));
}

TEST_F(KinematicBody2DTest, MoveAndSlideBouncesAtMostTheCountAndANegativeCountIsNone) {
	// A wall answered on every test: each bounce slides, the count ends it.
	answer(true, Vector2(0, 1), Vector2(1, 1), Vector2(-1, 0));
	// The remainder (1, 1) slides along the wall to (0, 1), which is not zero, so the count is
	// what ends the loop. Counts of 0 and below make no test at all.
	struct Row {
		int max_bounces;
		size_t tests;
	} rows[] = { { 4, 4 }, { 1, 1 }, { 0, 0 }, { -1, 0 }, { -100, 0 } };
	for (const Row &row : rows) {
		SCOPED_TRACE(row.max_bounces);
		s->clear_calls();
		Vector2 left = body->move_and_slide(Vector2(10, 20), Vector2(0, -1), 5, row.max_bounces);
		EXPECT_EQ(motion_tests().size(), row.tests);
		// The first slide removes the x part, (10, 20) to (0, 20), and further slides on the same
		// normal change nothing. Without a test the velocity returns as given.
		EXPECT_EQ(left, row.tests ? Vector2(0, 20) : Vector2(10, 20));
		// The rows with no tests follow rows that hit the wall, so a false here shows that the
		// flags are reset at the start of each call.
		EXPECT_EQ(body->is_move_and_slide_on_wall(), row.tests != 0);
		// A collider is listed once for each hit, so four bounces on the same wall give four
		// entries.
		EXPECT_EQ(body->get_move_and_slide_colliders().size(), int(row.tests));
	}
}

TEST_F(KinematicBody2DTest, MoveAndSlideStopsOnASlopeAndRidesAMovingFloor) {
	// Resting on a slope: a short first move onto floor with no own horizontal speed is undone.
	Vector2 slope = Vector2(0.5, -1).normalized();
	// The normal is about 27 degrees off straight up and so counts as floor. The step asks for 20
	// * 0.5 = 10 downwards, and the answer grants 0.5 of it.
	answer(true, Vector2(0, 0.5), Vector2(0, 9.5), slope);
	EXPECT_EQ(body->move_and_slide(Vector2(0, 20), Vector2(0, -1), 5), Vector2());
	EXPECT_EQ(body->get_global_pos(), Vector2(10, 20));
	EXPECT_TRUE(body->is_move_and_slide_on_floor());
	// The stop returns before the hit is listed, although the floor flag is already set.
	EXPECT_TRUE(body->get_move_and_slide_colliders().empty());

	// Walking faster than the stop velocity slides on.
	s->clear_calls();
	// The horizontal speed of 6 is above the stop velocity of 5, so the stop does not apply and
	// the single bounce slides.
	EXPECT_NE(body->move_and_slide(Vector2(6, 20), Vector2(0, -1), 5, 1), Vector2());
	EXPECT_EQ(motion_tests().size(), 1u);

	// A platform moving at (50, 0): its speed joins the next call's motion, once.
	body->set_global_transform(Matrix32(0, Vector2(10, 20)));
	answer(true, Vector2(0, 2), Vector2(0, 3), Vector2(0, -1), Vector2(50, 0));
	// Taken before the call on purpose: it shares the node's array, so the next calls refill and
	// empty it in place. A caller that wants to keep the list has to copy it.
	Array held = body->get_move_and_slide_colliders();
	body->move_and_slide(Vector2(0, 10), Vector2(0, -1), 5, 1);
	EXPECT_EQ(held.size(), 1); // the caller's array is the node's own
	answer(false, Vector2(), Vector2());
	s->clear_calls();
	body->move_and_slide(Vector2(0, 10), Vector2(0, -1));
	auto tests = motion_tests();
	ASSERT_EQ(tests.size(), 1u);
	// The platform's speed is added before scaling by the step: (50 + 0, 0 + 10) * 0.5 = (25, 5).
	EXPECT_EQ(tests[0][2], Variant(Vector2(25, 5)));
	EXPECT_TRUE(held.empty());
	s->clear_calls();
	body->move_and_slide(Vector2(0, 10), Vector2(0, -1));
	// The call before hit nothing, which dropped the floor velocity, so the body's own (0, 10) *
	// 0.5 is all that is left.
	EXPECT_EQ(motion_tests()[0][2], Variant(Vector2(0, 5)));
}

TEST_F(KinematicBody2DTest, TheColliderIsLookedUpAgainAndAFreedOneIsNull) {
	StaticBody2D *wall = memnew(StaticBody2D);
	// Filled in by hand because answer() would name the fixture's other body, and this test needs
	// a collider it can free.
	Physics2DServer::MotionResult r;
	r.motion = Vector2(1, 0);
	r.collision_normal = Vector2(-1, 0);
	r.collider_id = wall->get_instance_ID();
	s->physics_2d.motion_answer = r;
	s->physics_2d.rec.answers["body_test_motion"] = true;
	body->move(Vector2(2, 0));
	EXPECT_EQ(body->get_collider(), wall);
	// Read while the wall still exists, to compare with the ID the body keeps after the wall is
	// gone.
	uint32_t id = wall->get_instance_ID();
	memdelete(wall);
	EXPECT_TRUE(body->is_colliding());
	// The body stores the ID and looks the object up on each request, so a freed collider gives
	// null instead of a dangling pointer.
	EXPECT_EQ(body->get_collider(), nullptr);
	EXPECT_EQ(body->get_collider_instance_id(), id);
	// move_and_slide leaves a dead collider out of its list.
	body->move_and_slide(Vector2(10, 0), Vector2(0, -1), 5, 1);
	EXPECT_TRUE(body->get_move_and_slide_colliders().empty());
	// The hit still counts for the classification, which needs the normal and not the collider
	// object.
	EXPECT_TRUE(body->is_move_and_slide_on_wall());
}
