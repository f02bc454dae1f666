/* A 2D scene with a path, a follower the scene's KX script rides along it
 * frame by frame, a Y-sorted group it reorders and a light, loaded from its
 * text file. The scene and its script live in tests/scene/2d/path_scene. */
#include <gtest/gtest.h>

#include "scene/2d/light_2d.h"
#include "scene/2d/path_2d.h"
#include "scene/2d/polygon_2d.h"
#include "scene/2d/y_sort.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/report_capture.h"

namespace {

class KXPathSceneTest : public KXSceneTest {
protected:
	void SetUp() override {
		open_scene_project();
		copy_into_project("tests/scene/2d/path_scene", { "path_scene.tscn", "path_scene.kx" });
	}
};

} // namespace

TEST_F(KXPathSceneTest, ScriptRidesTheFollowerAlongThePath) {
	ReportCapture reports;
	Ref<PackedScene> scene = ResourceLoader::load("res://path_scene.tscn");
	ASSERT_TRUE(scene.is_valid());
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	Node *main = scene->instance(false);
	ASSERT_NE(main, nullptr);
	Path2D *path = main->get_node(NodePath("Path"))->cast_to<Path2D>();
	PathFollow2D *rider = main->get_node(NodePath("Path/Rider"))->cast_to<PathFollow2D>();
	YSort *crowd = main->get_node(NodePath("Crowd"))->cast_to<YSort>();
	Light2D *lamp = main->get_node(NodePath("Lamp"))->cast_to<Light2D>();
	ASSERT_TRUE(path && rider && crowd && lamp);
	Ref<Curve2D> curve = path->get_curve();
	ASSERT_TRUE(curve.is_valid());
	ASSERT_EQ(curve->get_point_count(), 3);
	EXPECT_FALSE(rider->is_rotating());
	EXPECT_FALSE(rider->has_loop());
	EXPECT_EQ(lamp->get_energy(), 2.0f);
	EXPECT_EQ(lamp->get_item_mask(), 3);
	EXPECT_EQ(main->get_node(NodePath("Crowd/Low"))->cast_to<Polygon2D>()->get_polygon().size(), 3);
	tree->get_root()->add_child(main);
	EXPECT_TRUE(bool(main->get("sorted")));
	EXPECT_EQ(main->get_node(NodePath("Crowd/Low"))->cast_to<Node2D>()->get_pos(), Vector2(0, -50));

	// Frames of 0.5 s: 20 pixels each, along x and then down the second span;
	// the last ones clamp at the end (loop off).
	const int frames = 14;
	for (int i = 0; i < frames; i++) {
		tree->idle(0.5f);
		MessageQueue::get_singleton()->flush();
	}
	Array track = main->get("track");
	ASSERT_EQ(track.size(), frames);
	float length = curve->get_baked_length();
	ASSERT_NEAR(length, 200, 0.5);
	for (int i = 0; i < frames; i++) {
		SCOPED_TRACE(i);
		float along = std::min(20.0f * (i + 1), length);
		Vector2 want = along <= 100 ? Vector2(along, 0) : Vector2(100, along - 100);
		Vector2 got = track[i];
		EXPECT_NEAR(got.x, want.x, 0.5);
		EXPECT_NEAR(got.y, want.y, 0.5);
	}
	EXPECT_FLOAT_EQ(rider->get_offset(), 20.0f * frames);
	EXPECT_EQ(rider->get_global_pos(), rider->get_pos() + Vector2(10, 20)); // under the path's own place
	EXPECT_TRUE(reports.empty()) << reports.last().error;

	tree->finish();
	memdelete(tree);
}
