/* A scene with a player, its current Camera2D and a parallax background,
 * the player walked by its KX script through the scene tree step by step:
 * the canvas transform the camera sets (clamped by the scene's right limit),
 * the layers placed at their rates with the far one's mirroring, and the
 * scroll offsets the script read back. The scene and its script live in
 * tests/scene/2d/camera_scene. */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/io/resource_loader.h"
#include "core/message_queue.h"
#include "scene/2d/camera_2d.h"
#include "scene/2d/parallax_background.h"
#include "scene/2d/parallax_layer.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "scene/resources/packed_scene.h"
#include "tests/modules/kxscript/kx_project_fixture.h"
#include "tests/modules/kxscript/kx_test_helpers.h"
#include "tests/support/report_capture.h"
#include "tests/support/software_servers.h"

namespace {

class KXCameraSceneTest : public KXProjectTest {
protected:
	SoftwareServers servers; // the tree's root viewport makes server objects
	ResourceFormatLoaderKXScript loader;
	MessageQueue *own_queue = nullptr;

	void SetUp() override {
		if (!MessageQueue::get_singleton())
			own_queue = memnew(MessageQueue);
		open_project();
		register_scene_types();
		kx_register_script_types();
		start_language();
		ResourceLoader::add_resource_format_loader(&loader);
		const char *env = getenv("TARVO_SOURCE_DIR");
		const std::string source = std::string(env && *env ? env : ".") + "/tests/scene/2d/camera_scene";
		for (const char *name : { "camera_scene.tscn", "camera_scene.kx" })
			std::filesystem::copy_file(source + "/" + name, tmp.at("project/") + name);
	}
	void TearDown() override {
		ResourceLoader::remove_resource_format_loader(&loader);
		MessageQueue::get_singleton()->flush();
		unregister_scene_types(); // the default theme goes with the servers it was made on
		KXProjectTest::TearDown();
		if (own_queue)
			memdelete(own_queue);
	}
};

} // namespace

TEST_F(KXCameraSceneTest, ScriptWalksThePlayerAndTheBackgroundFollows) {
	ReportCapture reports;
	Ref<PackedScene> scene = ResourceLoader::load("res://camera_scene.tscn");
	ASSERT_TRUE(scene.is_valid());
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	tree->get_root()->set_rect(Rect2(0, 0, 800, 600));
	Node *main = scene->instance(false);
	ASSERT_NE(main, nullptr);
	Camera2D *cam = main->get_node(NodePath("Player/Camera"))->cast_to<Camera2D>();
	ParallaxBackground *bg = main->get_node(NodePath("Background"))->cast_to<ParallaxBackground>();
	ParallaxLayer *far = main->get_node(NodePath("Background/Far"))->cast_to<ParallaxLayer>();
	ParallaxLayer *near = main->get_node(NodePath("Background/Near"))->cast_to<ParallaxLayer>();
	ASSERT_TRUE(cam && bg && far && near);
	EXPECT_EQ(cam->get_anchor_mode(), Camera2D::ANCHOR_MODE_FIXED_TOP_LEFT);
	EXPECT_EQ(cam->get_limit(MARGIN_RIGHT), 2500);
	EXPECT_EQ(far->get_mirroring(), Vector2(800, 0));
	tree->get_root()->add_child(main);

	// Player x after each step: 700, 1300, 1900; the screen's left edge
	// stops at 2500 - 800 = 1700. Far: half the canvas origin wrapped into
	// (-800, 0]; near: the origin plus its entry position.
	const struct {
		float canvas_x;
		Vector2 far, near;
	} steps[] = {
		{ -700, Vector2(-350, -25), Vector2(-700, -30) },
		{ -1300, Vector2(-650, -25), Vector2(-1300, -30) },
		{ -1700, Vector2(-50, -25), Vector2(-1700, -30) },
		{ -1700, Vector2(-50, -25), Vector2(-1700, -30) }, // the script stopped
	};
	int k = 0;
	for (const auto &s : steps) {
		k++;
		tree->iteration(1.0 / 60);
		MessageQueue::get_singleton()->flush();
		EXPECT_EQ(tree->get_root()->get_canvas_transform().get_origin(), Vector2(s.canvas_x, -50)) << "step " << k;
		EXPECT_EQ(far->get_pos(), s.far) << "step " << k;
		EXPECT_EQ(near->get_pos(), s.near) << "step " << k;
	}
	Array scrolls = main->get("scrolls");
	ASSERT_EQ(scrolls.size(), 4);
	// The first: the camera's update in the first transform pass, at the
	// player's entry position, before the script ran.
	const Vector2 seen[] = { Vector2(-100, -50), Vector2(-700, -50), Vector2(-1300, -50), Vector2(-1700, -50) };
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(Vector2(scrolls[i]), seen[i]) << "record " << i;
	EXPECT_TRUE(reports.empty()) << reports.last().error;

	tree->finish();
	memdelete(tree);
}
