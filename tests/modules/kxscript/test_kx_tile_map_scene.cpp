/* A tile map loaded from its text scene under a Navigation2D, over the real
 * 2D physics server: a KinematicBody2D walked by its KX script with
 * move_and_slide runs along the ground tiles across two quadrants' bodies
 * and stops at a wall tile, whose map coordinate comes back as the shape's
 * metadata; the script's path runs along the walkway tiles' navigation
 * polygons. All of it also on a server's copy of the map whose tiles have no
 * textures: they draw nothing but keep their shapes and navigation polygons
 * (the player used to fall through them). The scenes and their script live in
 * tests/scene/2d/tile_map_scene. */
#include <gtest/gtest.h>

#include "scene/2d/physics_body_2d.h"
#include "scene/2d/tile_map.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/servers/binding_check.h"
#include "tests/support/report_capture.h"

namespace {

/* The parameter: the scene, with textured tiles or without textures. */
class KXTileMapSceneTest : public KXSceneTest, public testing::WithParamInterface<const char *> {
protected:
	SceneTree *tree = nullptr;
	Node *main = nullptr;

	void SetUp() override {
		open_scene_project();
		copy_into_project("tests/scene/2d/tile_map_scene", { GetParam(), "tile_map_scene.kx" });
		Ref<PackedScene> scene = ResourceLoader::load(String("res://") + GetParam());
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
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Tiles, KXTileMapSceneTest, testing::Values("tile_map_scene.tscn", "tile_map_server_scene.tscn"));

TEST_P(KXTileMapSceneTest, ThePlayerWalksTheGroundToTheWallTile) {
	ReportCapture reports;
	TileMap *map = main->get_node(NodePath("Nav/Map"))->cast_to<TileMap>();
	ASSERT_TRUE(map);
	EXPECT_EQ(int(main->get("used")), 35);
	EXPECT_EQ(map->get_cell(12, 4), 0);
	EXPECT_EQ(map->get_cell(9, 12), 1);
	KinematicBody2D *player = main->get_node(NodePath("Player"))->cast_to<KinematicBody2D>();
	ASSERT_TRUE(player);

	run(30); // past x 512: the ground's second quadrant
	EXPECT_GT(int(main->get("on_floor")), 20);
	run(90);
	Vector2 pos = player->get_global_pos();
	EXPECT_NEAR(pos.x, 374, 0.5); // the wall tile's left face at 384, radius 10
	EXPECT_NEAR(pos.y, 150, 0.5); // on the ground's top at 160
	EXPECT_GT(int(main->get("on_wall")), 10);
	EXPECT_EQ(Vector2(main->get("touched")), Vector2(11, 5)); // the ground tile underneath
	EXPECT_EQ(Vector2(script_call(main, "push", { Vector2(20, 0) })), Vector2(12, 4));
	EXPECT_EQ(Variant(script_call(main, "push", { Vector2(-20, 0) })).get_type(), Variant::NIL);
	EXPECT_TRUE(reports.empty()) << reports.texts()[0];
}

TEST_P(KXTileMapSceneTest, APathRunsAlongTheWalkwayTiles) {
	Array path = main->get("path");
	ASSERT_EQ(path.size(), 3);
	EXPECT_EQ(Vector2(path[0]), Vector2(16, 272));
	EXPECT_EQ(Vector2(path[1]), Vector2(288, 288)); // the walkway's inner corner
	EXPECT_EQ(Vector2(path[2]), Vector2(304, 400));
}
