/* A camera, a listener and an interpolated camera loaded from scene text,
 * read from a script and run through the scene tree: the loaded camera is
 * current and orthogonal, the listener current, the script sees the same
 * projection answers as native code, and the interpolated camera closes in
 * on its target each idle frame. The scene lives in tests/scene/3d/camera_scene. */
#include <gtest/gtest.h>

#include "scene/3d/camera.h"
#include "scene/3d/interpolated_camera.h"
#include "scene/3d/listener.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/world.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"

namespace {

class KXCameraSceneTest : public KXTreeSceneTest {
protected:
	void SetUp() override {
		open_scene_project();
		copy_into_project("tests/scene/3d/camera_scene", { "camera_scene.tscn", "probe.kx" });
		start_tree(true, Size2(640, 360));
		add_main("res://camera_scene.tscn");
	}
};

} // namespace

TEST_F(KXCameraSceneTest, LoadedNodesAnswerNativeAndScriptQueriesAlike) {
	Camera *cam = node<Camera>("Cam");
	ASSERT_NE(cam, nullptr);
	EXPECT_EQ(tree->get_root()->get_camera(), cam);
	EXPECT_EQ(cam->get_projection(), Camera::PROJECTION_ORTHOGONAL);
	EXPECT_EQ(cam->get_size(), 8.0f);
	EXPECT_EQ(tree->get_root()->get_listener(), node<Listener>("Ear"));

	Array report = node<Node>("Probe")->get("report");
	ASSERT_EQ(report.size(), 8);
	EXPECT_TRUE(bool(report[0]));
	EXPECT_EQ(float(report[1]), 8.0f);
	EXPECT_TRUE(bool(report[2]));
	EXPECT_TRUE(bool(report[3]));
	EXPECT_EQ(Vector3(report[4]), Vector3(0, 0, -1)); // orthogonal rays run along the view
	EXPECT_EQ(Vector3(report[5]), cam->project_ray_origin(Vector2(320, 180)));
	EXPECT_EQ(Vector3(report[5]), Vector3(4, 0, -0.5)); // the centre of the view, on the near plane
	EXPECT_EQ(Vector2(report[6]), cam->unproject_position(Vector3(4, 0, -5)));
	EXPECT_TRUE(bool(report[7]));
}

TEST_F(KXCameraSceneTest, TheInterpolatedCameraClosesInOnItsTarget) {
	InterpolatedCamera *follow = node<InterpolatedCamera>("Follow");
	ASSERT_NE(follow, nullptr);
	EXPECT_TRUE(follow->is_processing());
	tree->idle(0.25); // speed 2: half of the way
	EXPECT_NEAR(follow->get_global_transform().origin.x, 2.0, 1e-5);
	EXPECT_NEAR(follow->get_size(), 5.0, 1e-5);
	tree->idle(0.25);
	EXPECT_NEAR(follow->get_global_transform().origin.x, 3.0, 1e-5);
	EXPECT_NEAR(follow->get_size(), 6.5, 1e-5);
}
