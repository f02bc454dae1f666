/* A scene with a Tween, driven by its KX script through the scene tree frame
 * by frame: the scene's stored tween settings (speed 2), a Spatial's
 * translation and a script variable eased along their curves, "tween_complete"
 * seen by the script, and a deferred callback at the end. The scene and its
 * script live in tests/scene/animation/tween_scene. */
#include <gtest/gtest.h>

#include "scene/3d/spatial.h"
#include "scene/animation/tween.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/report_capture.h"

namespace {

class KXTweenSceneTest : public KXSceneTest {
protected:
	void SetUp() override {
		open_scene_project();
		copy_into_project("tests/scene/animation/tween_scene", { "tween_scene.tscn", "tween_scene.kx" });
	}
};

} // namespace

TEST_F(KXTweenSceneTest, ScriptTweensASpatialAndAPropertyFrameByFrame) {
	ReportCapture reports;
	Ref<PackedScene> scene = ResourceLoader::load("res://tween_scene.tscn");
	ASSERT_TRUE(scene.is_valid());
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	Node *main = scene->instance(false);
	ASSERT_NE(main, nullptr);
	Tween *tween = main->get_node(NodePath("Tween"))->cast_to<Tween>();
	Spatial *box = main->get_node(NodePath("Box"))->cast_to<Spatial>();
	ASSERT_NE(tween, nullptr);
	ASSERT_NE(box, nullptr);
	EXPECT_EQ(tween->get_speed(), 2.0f); // the scene's setting
	tree->get_root()->add_child(main); // _ready schedules and starts

	// Frames of 0.125 s at speed 2. The box: 1 s linear; the level: quad out
	// over 0.5 s after 0.5 s; the callback at 1.5 s.
	const struct {
		Vector3 translation;
		double level;
		int events;
	} frames[] = {
		{ Vector3(1, 2, -1), 0, 0 },
		{ Vector3(2, 4, -2), 0, 0 },
		{ Vector3(3, 6, -3), 7.5, 0 },
		{ Vector3(4, 8, -4), 10, 0 }, // both land on their end
		{ Vector3(4, 8, -4), 10, 2 }, // and complete
		{ Vector3(4, 8, -4), 10, 2 },
		{ Vector3(4, 8, -4), 10, 4 }, // the callback, run by the flush
		{ Vector3(4, 8, -4), 10, 4 },
	};
	int k = 0;
	for (const auto &f : frames) {
		k++;
		tree->idle(0.125f);
		MessageQueue::get_singleton()->flush();
		EXPECT_EQ(box->get_translation(), f.translation) << "frame " << k;
		EXPECT_EQ((Vector3)box->get("transform/translation"), f.translation) << "frame " << k;
		EXPECT_FLOAT_EQ((float)(double)main->get("level"), (float)f.level) << "frame " << k;
		EXPECT_EQ(((Array)main->get("events")).size(), f.events) << "frame " << k;
	}
	Array events = main->get("events");
	ASSERT_EQ(events.size(), 4);
	EXPECT_EQ(utf8_text(events[0]), "transform/translation");
	EXPECT_EQ(utf8_text(events[1]), "level");
	EXPECT_EQ(utf8_text(events[2]), "finished");
	EXPECT_EQ((double)events[3], 1.5); // only the callback's record was left
	EXPECT_EQ(tween->get_runtime(), 0.0f); // and it went after the callback
	EXPECT_TRUE(reports.empty()) << reports.last().error;

	tree->finish();
	memdelete(tree);
}
