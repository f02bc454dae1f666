/* A 3D scene with a path and a follower the scene's KX script rides along it
 * frame by frame, loaded from its text file; the follower wraps at the end of
 * the looping path. The files live in tests/scene/3d/path_scene. */
#include <gtest/gtest.h>

#include <cmath>

#include "scene/3d/path.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/world.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/report_capture.h"

namespace {

class KXPath3DSceneTest : public KXSceneTest {
protected:
	void SetUp() override {
		open_scene_project();
		copy_into_project("tests/scene/3d/path_scene", { "rider.tscn", "rider.kx" });
	}
};

} // namespace

TEST_F(KXPath3DSceneTest, ScriptRidesTheFollowerRoundTheLoopingPath) {
	ReportCapture reports;
	Ref<PackedScene> scene = ResourceLoader::load("res://rider.tscn");
	ASSERT_TRUE(scene.is_valid());
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	tree->get_root()->set_world(Ref<World>(memnew(World)));
	Node *main = scene->instance(false);
	ASSERT_NE(main, nullptr);
	PathFollow *rider = main->get_node(NodePath("Straight/Rider"))->cast_to<PathFollow>();
	ASSERT_NE(rider, nullptr);
	EXPECT_EQ(rider->get_rotation_mode(), PathFollow::ROTATION_Y);
	EXPECT_TRUE(rider->has_loop());
	EXPECT_FALSE(rider->get_cubic_interpolation());
	Ref<Curve3D> curve = main->get_node(NodePath("Straight"))->cast_to<Path>()->get_curve();
	ASSERT_TRUE(curve.is_valid());
	tree->get_root()->add_child(main);

	// Frames of 0.5 s: 2 units each along x, wrapping past the end.
	const int frames = 8;
	for (int i = 0; i < frames; i++) {
		tree->idle(0.5f);
		MessageQueue::get_singleton()->flush();
	}
	Array track = main->get("track");
	ASSERT_EQ(track.size(), frames);
	float length = curve->get_baked_length();
	for (int i = 0; i < frames; i++) {
		SCOPED_TRACE(i);
		float along = std::fmod(2.0f * (i + 1), length);
		Vector3 want = curve->interpolate_baked(along);
		Vector3 got = track[i];
		EXPECT_NEAR(got.x, want.x, 1e-4);
		EXPECT_NEAR(got.y, 0, 1e-6);
		EXPECT_NEAR(got.z, 0, 1e-6);
	}
	EXPECT_NEAR(rider->get_offset(), 2.0f * frames, 1e-4);
	// Facing along +X: -Z of its basis.
	Vector3 facing = -rider->get_transform().basis.get_axis(2);
	EXPECT_NEAR(facing.x, 1, 1e-5);
	EXPECT_TRUE(reports.empty()) << reports.last().error;

	tree->get_root()->remove_child(main);
	memdelete(main);
	tree->finish();
	memdelete(tree);
}
