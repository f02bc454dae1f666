/* A tracker song end to end: a scene whose EventPlayer autoplays
 * "res://song.xm" from a temporary project, with a KX script that raises the
 * tempo and reads the player's position, run through the scene tree while
 * the dummy driver's thread mixes. The tracker module is registered as at
 * start-up, so the song loads through ResourceLoader into audio-server
 * samples. */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "core/os/os.h"
#include "modules/zarle/event_stream_zarle.h"
#include "scene/audio/event_player.h"
#include "scene/main/scene_main_loop.h"
#include "scene/resources/packed_scene.h"
#include "servers/audio/audio_driver_dummy.h"
#include "servers/audio/audio_server_sw.h"
#include "servers/audio/sample_manager_sw.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/image_fixtures.h"

namespace {

const char *SCENE = R"([kx_scene load_steps=3 format=1]

[ext_resource path="res://song.xm" type="EventStream" id=1]
[ext_resource path="res://song_scene.kx" type="Script" id=2]

[node name="Main" type="Node"]

script/script = ExtResource( 2 )

[node name="Music" type="EventPlayer" parent="."]

stream/stream = ExtResource( 1 )
stream/autoplay = true
)";

const char *SCRIPT = R"(# Doubles the song's tempo once it plays and keeps reading its position.
extends Node

var pos = 0.0
var frames = 0

func _ready():
	get_node("Music").set_tempo_scale(2.0)
	set_process(true)

func _process(delta):
	pos = get_node("Music").get_pos()
	frames += 1
)";

class KXEventPlayerZarleTest : public KXSceneTest {
protected:
	AudioDriverSW *previous_driver = nullptr;
	AudioDriverDummy driver;
	SampleManagerMallocSW samples;
	AudioServerSW *audio = nullptr;
	SceneTree *tree = nullptr;

	void SetUp() override {
		open_scene_project(initialize_zarle);
		ASSERT_TRUE(run_fixture_script("modules/zarle/make_modules.py", { "trackers", tmp.at("project") }));
		std::ofstream(tmp.at("project/song_scene.tscn")) << SCENE;
		std::ofstream(tmp.at("project/song_scene.kx")) << SCRIPT;
		previous_driver = AudioDriverSW::get_singleton();
		driver.init();
		driver.set_singleton();
		audio = memnew(AudioServerSW(&samples));
		audio->init();
		tree = memnew(SceneTree);
		tree->init();
	}
	void TearDown() override {
		tree->finish();
		memdelete(tree);
		MessageQueue::get_singleton()->flush();
		KXSceneTest::TearDown();
		finalize_zarle();
		audio->finish();
		memdelete(audio);
		if (previous_driver)
			previous_driver->set_singleton();
	}
};

} // namespace

TEST_F(KXEventPlayerZarleTest, AutoplayedSongPlaysWithTheScriptsTempo) {
	EXPECT_EQ(ResourceLoader::get_resource_type("res://song.xm"), "EventStreamZarle");
	Ref<PackedScene> scene = ResourceLoader::load("res://song_scene.tscn");
	ASSERT_TRUE(scene.is_valid());
	Node *main = scene->instance(false);
	ASSERT_NE(main, nullptr);
	EventPlayer *music = main->get_node(NodePath("Music"))->cast_to<EventPlayer>();
	ASSERT_NE(music, nullptr);
	Ref<EventStreamZarle> song = music->get_stream();
	ASSERT_TRUE(song.is_valid());
	EXPECT_EQ(song->get_stream_name(), "zt xm song");

	tree->get_root()->add_child(main);
	EXPECT_TRUE(music->is_playing());
	EXPECT_EQ(music->get_tempo_scale(), 2.0f);

	// The first pattern is empty (0.96 s at the doubled tempo): 1.2 s of
	// mixing; eight seconds at most for sanitizer runs.
	const uint64_t until = OS::get_singleton()->get_ticks_usec() + 8000000;
	while ((float)main->get("pos") < 1.2f && OS::get_singleton()->get_ticks_usec() < until) {
		tree->idle(0.01f);
		MessageQueue::get_singleton()->flush();
		OS::get_singleton()->delay_usec(5000);
	}
	EXPECT_GE((float)main->get("pos"), 1.2f);
	EXPECT_GT((int)main->get("frames"), 0);
	EXPECT_TRUE(music->is_playing());
	// The second pattern's notes were played, after the first pattern.
	float last = -1.0f;
	for (int c = 0; c < 4; c++)
		last = std::max(last, music->get_channel_last_note_time(c));
	EXPECT_GE(last, 0.9f);
}
