/* A Navigation with two navigation mesh instances loaded from its text scene,
 * and a KX script that asks for a path every fixed step while it moves one
 * instance's parent away and back, and registers a mesh of its own under an
 * owner it then frees. The scene and its script live in
 * tests/scene/3d/navigation_scene. */
#include <gtest/gtest.h>

#include "scene/3d/navigation.h"
#include "scene/3d/navigation_mesh.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/report_capture.h"

namespace {

class KXNavigation3DSceneTest : public KXSceneTest {
protected:
	void SetUp() override {
		open_scene_project();
		copy_into_project("tests/scene/3d/navigation_scene", { "navigation_scene.tscn", "navigation_scene.kx" });
	}
};

} // namespace

TEST_F(KXNavigation3DSceneTest, PathFollowsTheMovedInstance) {
	ReportCapture reports;
	Ref<PackedScene> scene = ResourceLoader::load("res://navigation_scene.tscn");
	ASSERT_TRUE(scene.is_valid());
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	Node *main = scene->instance(false);
	ASSERT_NE(main, nullptr);
	ASSERT_TRUE(main->get_node(NodePath("Nav"))->cast_to<Navigation>());
	NavigationMeshInstance *far = main->get_node(NodePath("Nav/Mover/Far"))->cast_to<NavigationMeshInstance>();
	ASSERT_TRUE(far);
	ASSERT_TRUE(far->get_navigation_mesh().is_valid());
	EXPECT_EQ(far->get_navigation_mesh()->get_vertices().size(), 4);
	tree->get_root()->add_child(main);
	for (int i = 0; i < 4; i++)
		tree->iteration(1.0 / 60);

	EXPECT_TRUE(bool(main->get("marker_found")));
	EXPECT_TRUE(bool(main->get("marker_gone")));
	// Positions are in the navigation node's space, whatever its own place.
	Array paths = main->get("paths");
	ASSERT_EQ(paths.size(), 3);
	Vector3Array joined = paths[0];
	ASSERT_EQ(joined.size(), 3);
	EXPECT_LT(joined[1].distance_to(Vector3(1, 0, 0.5)), 1e-5);
	EXPECT_LT(joined[2].distance_to(Vector3(1.5, 0, 0.5)), 1e-5);
	EXPECT_EQ(Vector3Array(paths[1]).size(), 0); // moved half a unit away: apart
	Vector3Array back = paths[2];
	ASSERT_EQ(back.size(), 3);
	EXPECT_LT(back[2].distance_to(Vector3(1.5, 0, 0.5)), 1e-5);
	Array owners = main->get("owners");
	ASSERT_EQ(owners.size(), 3);
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(String(owners[i]), "Far");
	EXPECT_TRUE(reports.empty()) << reports.last().error;

	tree->finish();
	memdelete(tree);
}
