/* A KX script on a Spatial loads the remote scene (a RemoteTransform driving
 * a drawable sibling), turns the remote's parent and sets the target's
 * geometry through the script API; run by the tree over the headless
 * servers, the target follows at the flushes, and the script hears
 * "_enter_world" and "_exit_world" on entering, on a world swap and on
 * leaving. The files live in tests/scene/3d/remote_scene. */
#include <gtest/gtest.h>

#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/world.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/scene/3d/test_geometry.h"
#include "tests/support/report_capture.h"

namespace {

class KXRemoteSceneTest : public KXSceneTest {
protected:
	void SetUp() override {
		open_scene_project([] { ObjectTypeDB::register_type<TestGeometry>(); });
		copy_into_project("tests/scene/3d/remote_scene", { "remote_scene.tscn", "driver.tscn", "driver.kx" });
	}
};

void expect_near(const Transform &p_got, const Transform &p_want) {
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++)
			EXPECT_NEAR(p_got.basis[i][j], p_want.basis[i][j], 1e-5) << i << "," << j;
		EXPECT_NEAR(p_got.origin[i], p_want.origin[i], 1e-5) << i;
	}
}

} // namespace

TEST_F(KXRemoteSceneTest, AScriptMovesTheRemoteAndTheTargetFollowsAtTheFlush) {
	ReportCapture reports;
	Ref<PackedScene> scene = ResourceLoader::load("res://driver.tscn");
	ASSERT_TRUE(scene.is_valid());
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	tree->get_root()->set_world(Ref<World>(memnew(World)));
	Node *driver = scene->instance(false);
	ASSERT_NE(driver, nullptr);
	tree->get_root()->add_child(driver);
	EXPECT_EQ(int(driver->get("entered")), 1);

	TestGeometry *target = driver->get_node(NodePath("Main/Holder/Target"))->cast_to<TestGeometry>();
	ASSERT_NE(target, nullptr);
	EXPECT_FALSE(target->get_flag(GeometryInstance::FLAG_CAST_SHADOW));
	EXPECT_EQ(target->get_extra_cull_margin(), 1.5f);

	tree->iteration(1.0f / 60);
	tree->idle(1.0f / 60);
	MessageQueue::get_singleton()->flush();
	// Arm at (5, 0, 0) turned a quarter about Y; Remote at (0, 3, 0), scale 2.
	Transform want(Matrix3(Vector3(0, 1, 0), Math_PI / 2).scaled(Vector3(2, 2, 2)), Vector3(5, 3, 0));
	expect_near(driver->call("remote_global"), want);
	expect_near(driver->call("pushed"), want);
	expect_near(VisualServer::get_singleton()->instance_get_transform(target->get_instance()), want);

	tree->get_root()->set_world(Ref<World>(memnew(World)));
	EXPECT_EQ(int(driver->get("exited")), 1);
	EXPECT_EQ(int(driver->get("entered")), 2);
	tree->get_root()->remove_child(driver);
	EXPECT_EQ(int(driver->get("exited")), 2);
	memdelete(driver);
	EXPECT_TRUE(reports.empty()) << reports.last().error;

	tree->finish();
	memdelete(tree);
}
