/* A static floor loaded from scene text over the real 2D physics server: the
 * body stands in its world's space with its stored shapes and settings, its
 * KX script adds and removes a collision exception, a ball made by the
 * server itself comes to rest on it, and a floor freed by the ball's
 * callback in the middle of the run leaves nothing behind. The scene and its
 * script live in tests/scene/2d/static_body_scene. */
#include <gtest/gtest.h>

#include "scene/2d/collision_polygon_2d.h"
#include "scene/2d/collision_shape_2d.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/world_2d.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/report_capture.h"

namespace {

class KXStaticBodySceneTest : public KXSceneTest {
protected:
	SceneTree *tree = nullptr;
	Node *main = nullptr;
	RID ball, ball_shape;

	void SetUp() override {
		open_scene_project();
		copy_into_project("tests/scene/2d/static_body_scene", { "static_body_scene.tscn", "static_body_scene.kx" });
		Ref<PackedScene> scene = ResourceLoader::load("res://static_body_scene.tscn");
		ASSERT_TRUE(scene.is_valid());
		tree = memnew(SceneTree);
		tree->init();
		main = scene->instance(false);
		ASSERT_NE(main, nullptr);
		tree->get_root()->add_child(main);
	}
	void TearDown() override {
		Physics2DServer *ps = Physics2DServer::get_singleton();
		if (ball.is_valid())
			ps->free(ball);
		if (ball_shape.is_valid())
			ps->free(ball_shape);
		if (tree) {
			tree->finish();
			memdelete(tree);
		}
		KXSceneTest::TearDown();
	}
	StaticBody2D *floor() { return main->get_node(NodePath("Floor"))->cast_to<StaticBody2D>(); }
	/* A circle of radius 5 at (0, 0), falling under the space's gravity,
	 * reporting each step to the script. */
	void drop_ball() {
		Physics2DServer *ps = Physics2DServer::get_singleton();
		ball_shape = ps->shape_create(Physics2DServer::SHAPE_CIRCLE);
		ps->shape_set_data(ball_shape, 5);
		ball = ps->body_create(Physics2DServer::BODY_MODE_RIGID, false);
		ps->body_add_shape(ball, ball_shape);
		ps->body_set_state(ball, Physics2DServer::BODY_STATE_TRANSFORM, Matrix32());
		ps->body_set_space(ball, tree->get_root()->get_world_2d()->get_space());
		ps->body_set_force_integration_callback(ball, main, "_ball_step", Variant());
	}
	void run(int p_steps) {
		Physics2DServer *ps = Physics2DServer::get_singleton();
		for (int i = 0; i < p_steps; i++) {
			ps->flush_queries();
			tree->iteration(1.0f / 60);
			ps->step(1.0f / 60);
			MessageQueue::get_singleton()->flush();
		}
	}
};

} // namespace

TEST_F(KXStaticBodySceneTest, TheFloorStandsInItsSpaceWithItsSettings) {
	Physics2DServer *ps = Physics2DServer::get_singleton();
	StaticBody2D *f = floor();
	ASSERT_NE(f, nullptr);
	RID rid = f->get_rid();
	EXPECT_EQ(ps->body_get_space(rid), tree->get_root()->get_world_2d()->get_space());
	EXPECT_EQ(ps->body_get_mode(rid), Physics2DServer::BODY_MODE_STATIC);
	EXPECT_EQ(ps->body_get_object_instance_ID(rid), f->get_instance_ID());
	ASSERT_EQ(ps->body_get_shape_count(rid), 2);
	EXPECT_EQ(ps->body_get_shape(rid, 0), f->get_shape(0)->get_rid());
	EXPECT_EQ(ps->body_get_shape_transform(rid, 1), Matrix32(0, Vector2(150, -30)));
	EXPECT_EQ(Matrix32(ps->body_get_state(rid, Physics2DServer::BODY_STATE_TRANSFORM)), Matrix32(0, Vector2(0, 100)));
	EXPECT_EQ(ps->body_get_layer_mask(rid), 1u);
	EXPECT_EQ(ps->body_get_collision_mask(rid), 3u);
	EXPECT_FLOAT_EQ(ps->body_get_param(rid, Physics2DServer::BODY_PARAM_FRICTION), 0.8);
	EXPECT_FLOAT_EQ(ps->body_get_param(rid, Physics2DServer::BODY_PARAM_BOUNCE), 0.1);
	EXPECT_EQ(Vector2(ps->body_get_state(rid, Physics2DServer::BODY_STATE_LINEAR_VELOCITY)), Vector2(5, 0));
	EXPECT_EQ(ps->body_get_one_way_collision_direction(rid), Vector2(0, 1));
	EXPECT_FLOAT_EQ(ps->body_get_one_way_collision_max_depth(rid), 4);

	// The shape nodes know their indices and forward edits there.
	CollisionShape2D *slab = main->get_node(NodePath("Floor/Slab"))->cast_to<CollisionShape2D>();
	CollisionPolygon2D *block = main->get_node(NodePath("Floor/Block"))->cast_to<CollisionPolygon2D>();
	EXPECT_EQ(slab->get_collision_object_shape_index(), 0);
	block->set_trigger(true);
	EXPECT_TRUE(ps->body_is_shape_set_as_trigger(rid, 1));
	EXPECT_FALSE(ps->body_is_shape_set_as_trigger(rid, 0));
	slab->set_pos(Vector2(0, 2));
	EXPECT_EQ(ps->body_get_shape_transform(rid, 0), Matrix32(0, Vector2(0, 2)));

	// The script's exception, taken back on request; a plain node is refused.
	RID wall = main->get_node(NodePath("Wall"))->cast_to<StaticBody2D>()->get_rid();
	List<RID> exceptions;
	ps->body_get_collision_exceptions(rid, &exceptions);
	ASSERT_EQ(exceptions.size(), 1);
	EXPECT_EQ(exceptions.front()->get(), wall);
	main->call("drop_exception");
	exceptions.clear();
	ps->body_get_collision_exceptions(rid, &exceptions);
	EXPECT_EQ(exceptions.size(), 0);
	{
		ReportCapture reports;
		main->call("try_plain_node");
		ASSERT_EQ(reports.count(), 1u);
		EXPECT_EQ(reports.last().error, "Condition ' !physics_body ' is true.");
	}

	// Out of the tree the body leaves the space and keeps everything else.
	tree->get_root()->remove_child(main);
	EXPECT_EQ(ps->body_get_space(rid), RID());
	EXPECT_EQ(ps->body_get_shape_count(rid), 2);
	EXPECT_EQ(ps->body_get_collision_mask(rid), 3u);
	tree->get_root()->add_child(main);
	EXPECT_EQ(ps->body_get_space(rid), tree->get_root()->get_world_2d()->get_space());
}

TEST_F(KXStaticBodySceneTest, ADroppedBallComesToRestOnTheFloor) {
	floor()->set_one_way_collision_direction(Vector2()); // stored one-way downwards would let it through
	drop_ball();
	run(240);
	Array heights = main->get("heights");
	ASSERT_GT(heights.size(), 200);
	// The floor's top is at 90: the ball of radius 5 rests with its centre near 85.
	float last = heights[heights.size() - 1];
	EXPECT_NEAR(last, 85, 1.5);
	float before = heights[heights.size() - 30];
	EXPECT_NEAR(before, last, 0.25);
	Vector2 v = Physics2DServer::get_singleton()->body_get_state(ball, Physics2DServer::BODY_STATE_LINEAR_VELOCITY);
	EXPECT_LT(std::abs(v.y), 1);
}

TEST_F(KXStaticBodySceneTest, AFloorFreedByACallbackMidRunLeavesNothingBehind) {
	Physics2DServer *ps = Physics2DServer::get_singleton();
	RID gone = floor()->get_rid();
	RID space = tree->get_root()->get_world_2d()->get_space();
	floor()->set_one_way_collision_direction(Vector2());
	drop_ball();
	main->set("free_floor_at", 150);
	run(150);
	EXPECT_TRUE(main->has_node(NodePath("Floor")));
	Array resting = main->get("heights");
	EXPECT_NEAR(float(resting[resting.size() - 1]), 85, 1.5); // held by the floor so far
	run(1); // the callback frees the floor before this step
	EXPECT_FALSE(main->has_node(NodePath("Floor")));
	{
		ReportCapture reports;
		EXPECT_EQ(ps->body_get_space(gone), RID()); // no such body any more
		EXPECT_FALSE(reports.empty());
	}
	run(120);
	// Nothing holds the ball: it falls through where the floor was.
	Array heights = main->get("heights");
	EXPECT_GT(float(heights[heights.size() - 1]), 150);
	Physics2DDirectSpaceState::ShapeResult results[4];
	EXPECT_EQ(ps->space_get_direct_state(space)->intersect_point(Vector2(0, 100), results, 4, Set<RID>(), 0xFFFFFFFF, Physics2DDirectSpaceState::TYPE_MASK_COLLISION, false), 0);
}
