/* A Navigation2D with two navigation polygon instances loaded from its text
 * scene, and a KX script asking for a path across both, then disabling one
 * and asking again. The tower is the only way between the hall's two
 * rooms. The scene and its script live in tests/scene/2d/navigation_scene. */
#include <gtest/gtest.h>

#include "scene/2d/navigation2d.h"
#include "scene/2d/navigation_polygon.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/report_capture.h"

namespace {

class KXNavigationSceneTest : public KXSceneTest {
protected:
	void SetUp() override {
		open_scene_project();
		copy_into_project("tests/scene/2d/navigation_scene", { "navigation_scene.tscn", "navigation_scene.kx" });
	}
};

} // namespace

TEST_F(KXNavigationSceneTest, ScriptAsksForAPathAcrossBothPolygons) {
	ReportCapture reports;
	Ref<PackedScene> scene = ResourceLoader::load("res://navigation_scene.tscn");
	ASSERT_TRUE(scene.is_valid());
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	Node *main = scene->instance(false);
	ASSERT_NE(main, nullptr);
	ASSERT_TRUE(main->get_node(NodePath("Nav"))->cast_to<Navigation2D>());
	NavigationPolygonInstance *tower = main->get_node(NodePath("Nav/Wing/Tower"))->cast_to<NavigationPolygonInstance>();
	ASSERT_TRUE(tower);
	ASSERT_TRUE(tower->get_navigation_polygon().is_valid());
	EXPECT_EQ(tower->get_navigation_polygon()->get_vertices().size(), 6);
	tree->get_root()->add_child(main);

	// The hall's rooms span (0, 0)-(40, 20) and (0, 40)-(40, 60) in the
	// navigation node's space, the tower (40, 0)-(60, 60); the tower has
	// vertices at (40, 20) and (40, 40), so it shares an edge with each room.
	Array across = main->get("across");
	ASSERT_EQ(across.size(), 4);
	EXPECT_EQ(Vector2(across[0]), Vector2(5, 5));
	EXPECT_EQ(Vector2(across[1]), Vector2(40, 20)); // the corners the funnel pulls to
	EXPECT_EQ(Vector2(across[2]), Vector2(40, 40));
	EXPECT_EQ(Vector2(across[3]), Vector2(5, 55));
	Array unoptimized = main->get("unoptimized");
	ASSERT_EQ(unoptimized.size(), 4);
	EXPECT_EQ(Vector2(unoptimized[1]), Vector2(40, 10)); // the shared edges' midpoints
	EXPECT_EQ(Vector2(unoptimized[2]), Vector2(40, 50));
	EXPECT_EQ(String(main->get("owner_name")), "Tower");
	EXPECT_EQ(Array(main->get("after_disable")).size(), 0);
	EXPECT_TRUE(reports.empty()) << reports.last().error;

	tree->finish();
	memdelete(tree);
}
