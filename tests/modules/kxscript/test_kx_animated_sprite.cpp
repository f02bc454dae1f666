/* A KX script builds a SpriteFrames resource and an AnimatedSprite, plays an
 * animation of four frames at 10 per second, and reads the frame back after
 * each idle frame of 0.23 s run by the tree over the headless servers. */
#include <gtest/gtest.h>

#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/report_capture.h"

namespace {

const char *PLAYER_KX = R"(extends Node2D

var sprite

func _ready():
	var frames = SpriteFrames.new()
	frames.add_animation("run")
	frames.set_animation_speed("run", 10)
	for i in range(4):
		var t = AtlasTexture.new()
		t.set_region(Rect2(0, 0, 8 + i, 8))
		frames.add_frame("run", t)
	sprite = AnimatedSprite.new()
	sprite.set_sprite_frames(frames)
	add_child(sprite)
	sprite.play("run")

func frame():
	return sprite.get_frame()

func width():
	return sprite.get_sprite_frames().get_frame("run", sprite.get_frame()).get_width()
)";

const char *PLAYER_TSCN = R"([kx_scene load_steps=2 format=1]

[ext_resource path="res://player.kx" type="Script" id=1]

[node name="Player" type="Node2D"]

script/script = ExtResource( 1 )
)";

class KXAnimatedSpriteTest : public KXSceneTest {
protected:
	void SetUp() override {
		open_scene_project();
		tmp.write("project/player.kx", PLAYER_KX);
		tmp.write("project/player.tscn", PLAYER_TSCN);
	}
};

} // namespace

TEST_F(KXAnimatedSpriteTest, AScriptPlaysAnAnimationAndReadsTheFrame) {
	ReportCapture reports;
	Ref<PackedScene> scene = ResourceLoader::load("res://player.tscn");
	ASSERT_TRUE(scene.is_valid());
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	Node *player = scene->instance(false);
	ASSERT_NE(player, nullptr);
	tree->get_root()->add_child(player);
	EXPECT_EQ(int(player->call("frame")), 0);

	// 0.1 s per frame: the first 0.23 s ends two frames on, the next wraps.
	const int want[] = { 2, 0, 2 };
	for (int w : want) {
		tree->idle(0.23f);
		MessageQueue::get_singleton()->flush();
		EXPECT_EQ(int(player->call("frame")), w);
		EXPECT_EQ(int(player->call("width")), 8 + w);
	}
	tree->get_root()->remove_child(player);
	memdelete(player);
	EXPECT_TRUE(reports.empty()) << reports.last().error;
	tree->finish();
	memdelete(tree);
}
