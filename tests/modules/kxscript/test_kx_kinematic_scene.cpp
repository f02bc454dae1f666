/* A player walked by its KX script with move_and_slide over the real 2D
 * physics server: it slides along a static floor through an area that
 * reports its entering and leaving, stops at a wall, and its ray sees the
 * wall until the script frees it. The scene and its script live in
 * tests/scene/2d/kinematic_scene. */
#include <gtest/gtest.h>

#include "scene/2d/area_2d.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/2d/ray_cast_2d.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/report_capture.h"

namespace {

class KXKinematicSceneTest : public KXSceneTest {
protected:
	SceneTree *tree = nullptr;
	Node *main = nullptr;

	void SetUp() override {
		open_scene_project();
		copy_into_project("tests/scene/2d/kinematic_scene", { "kinematic_scene.tscn", "kinematic_scene.kx" });
		Ref<PackedScene> scene = ResourceLoader::load("res://kinematic_scene.tscn");
		ASSERT_TRUE(scene.is_valid());
		tree = memnew(SceneTree);
		tree->init();
		main = scene->instance(false);
		ASSERT_NE(main, nullptr);
		tree->get_root()->add_child(main);
	}
	void TearDown() override {
		if (tree) {
			tree->finish();
			memdelete(tree);
		}
		KXSceneTest::TearDown();
	}
	/* The main loop's order: the query flush, the tree's fixed step, the space's step. */
	void run(int p_steps) {
		Physics2DServer *ps = Physics2DServer::get_singleton();
		for (int i = 0; i < p_steps; i++) {
			ps->flush_queries();
			tree->iteration(1.0f / 60);
			ps->step(1.0f / 60);
			MessageQueue::get_singleton()->flush();
		}
	}
	KinematicBody2D *player() { return main->get_node(NodePath("Player"))->cast_to<KinematicBody2D>(); }
	std::string events() { return String(main->get("events")).utf8().get_data(); }
	RayCast2D *ray() { return main->get_node(NodePath("Player/Ray"))->cast_to<RayCast2D>(); }
};

} // namespace

TEST_F(KXKinematicSceneTest, ThePlayerSlidesThroughTheZoneAndStopsAtTheWall) {
	ReportCapture reports;
	ASSERT_TRUE(player() && ray());
	run(40);
	EXPECT_EQ(events(), "[enter Player]");
	run(80);
	Vector2 pos = player()->get_global_pos();
	EXPECT_NEAR(pos.x, 280, 0.2); // the wall's left face at 290, radius 10
	EXPECT_NEAR(pos.y, 80, 0.2); // on the floor's top at 90
	EXPECT_EQ(events(), "[enter Player, exit Player]");
	EXPECT_GT(int(main->get("on_floor")), 100);
	EXPECT_TRUE(ray()->is_colliding());
	EXPECT_EQ(ray()->get_collider(), main->get_node(NodePath("Wall")));
	EXPECT_NEAR(ray()->get_collision_point().x, 290, 1e-3);
	EXPECT_EQ(ray()->get_collision_normal(), Vector2(-1, 0));
	EXPECT_TRUE(reports.empty()) << reports.texts()[0];
}

TEST_F(KXKinematicSceneTest, TheRaySeesNothingOnceTheScriptFreesTheWall) {
	main->set("free_wall_at", 100);
	run(99);
	ASSERT_TRUE(ray()->is_colliding());
	run(3);
	EXPECT_FALSE(ray()->is_colliding());
	EXPECT_EQ(ray()->get_collider(), nullptr);
	EXPECT_FALSE(main->has_node(NodePath("Wall")));
	run(20);
	EXPECT_GT(player()->get_global_pos().x, 300); // walked on past where the wall stood
}
