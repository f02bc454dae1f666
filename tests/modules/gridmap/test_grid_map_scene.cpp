// A text scene with a Navigation over a GridMap whose theme carries a floor
// navigation mesh (cells (0..5, 0, 0) and (5, 0, 1..2) forming an L), and a KX
// script asking for a path along the row and up the L: the path crosses the
// placed cells, and once the script erases the corner cell it no longer
// reaches the far end. The scene and its script live in grid_scene/.
#include <gtest/gtest.h>

#include "modules/gridmap/grid_map.h"
#include "modules/gridmap/register_types.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/report_capture.h"

namespace {

class KXGridMapSceneTest : public KXSceneTest {
protected:
	void SetUp() override {
		open_scene_project(register_gridmap_types);
		copy_into_project("tests/modules/gridmap/grid_scene", { "grid_scene.tscn", "grid_scene.kx" });
	}
};

} // namespace

TEST_F(KXGridMapSceneTest, APathCrossesTheCellsAndChangesWhenOneIsErased) {
	ReportCapture reports;
	Ref<PackedScene> scene = ResourceLoader::load("res://grid_scene.tscn");
	ASSERT_TRUE(scene.is_valid());
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	tree->get_root()->set_world(Ref<World>(memnew(World)));
	Node *main = scene->instance(false);
	ASSERT_NE(main, nullptr);
	GridMap *grid = main->get_node(NodePath("Nav/Grid"))->cast_to<GridMap>();
	ASSERT_NE(grid, nullptr);
	EXPECT_EQ(grid->get_cell_item(5, 0, 2), 0);
	tree->get_root()->add_child(main);
	for (int i = 0; i < 4; i++) {
		PhysicsServer::get_singleton()->flush_queries();
		tree->iteration(1.0 / 60);
		MessageQueue::get_singleton()->flush();
	}
	Array paths = main->get("paths");
	ASSERT_EQ(paths.size(), 3);
	Vector3Array whole = paths[0];
	ASSERT_GE(whole.size(), 2);
	EXPECT_LT(whole[whole.size() - 1].distance_to(Vector3(11, 2, 5)), 1e-4);
	// Every point lies on the placed cells' floor.
	for (int i = 0; i < whole.size(); i++) {
		EXPECT_NEAR(whole[i].y, 2, 1e-4);
		EXPECT_TRUE(whole[i].z <= 2 || whole[i].x >= 10 - 1e-4) << String(whole[i]).utf8().get_data();
	}
	// The same frame's erase is rebuilt by the next flush: the far end is cut off.
	Vector3Array cut = paths[2];
	EXPECT_TRUE(cut.size() == 0 || cut[cut.size() - 1].distance_to(Vector3(11, 2, 5)) > 1);
	EXPECT_TRUE(reports.empty()) << reports.last().error;
	tree->finish();
	memdelete(tree);
}
