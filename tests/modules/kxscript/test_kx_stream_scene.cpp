/* A StreamPlayer loaded from scene text with autoplay set and its
 * "finished" connected to a KX method, run through the scene tree with the
 * audio server's real threads: the short test stream starts on entering
 * the tree and the script hears "finished" once, within a bounded time,
 * after the player stopped playing. The scene lives in
 * tests/scene/audio/stream_scene. */
#include <gtest/gtest.h>

#include "core/os/os.h"
#include "scene/audio/stream_player.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "servers/audio/audio_driver_dummy.h"
#include "servers/audio/audio_server_sw.h"
#include "servers/audio/sample_manager_sw.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/test_audio_streams.h"

namespace {

void register_ramp_stream() {
	ObjectTypeDB::register_type<RampAudioStream>();
}

class KXStreamSceneTest : public KXSceneTest {
protected:
	AudioDriverSW *previous_driver = nullptr;
	AudioDriverDummy driver;
	SampleManagerMallocSW samples;
	AudioServerSW *audio = nullptr;
	SceneTree *tree = nullptr;

	void SetUp() override {
		open_scene_project(register_ramp_stream);
		copy_into_project("tests/scene/audio/stream_scene", { "stream_scene.tscn", "stream_scene.kx" });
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
		audio->finish();
		memdelete(audio);
		if (previous_driver)
			previous_driver->set_singleton();
		KXSceneTest::TearDown();
	}
};

} // namespace

TEST_F(KXStreamSceneTest, AutoplayedStreamFinishesIntoTheScript) {
	Ref<PackedScene> scene = ResourceLoader::load("res://stream_scene.tscn");
	ASSERT_TRUE(scene.is_valid());
	Node *main = scene->instance(false);
	ASSERT_NE(main, nullptr);
	StreamPlayer *music = main->get_node(NodePath("Music"))->cast_to<StreamPlayer>();
	ASSERT_NE(music, nullptr);
	EXPECT_TRUE(music->has_autoplay());
	EXPECT_NEAR(music->get_volume_db(), -6.0f, 1e-4);
	EXPECT_EQ(music->get_buffering_msec(), 200);
	ASSERT_TRUE(music->get_stream().is_valid());
	EXPECT_FALSE(music->is_playing()); // nothing starts before the tree

	tree->get_root()->add_child(main);
	EXPECT_TRUE(music->is_playing());
	EXPECT_FALSE(music->has_autoplay()); // the first entry only

	// A tenth of a second of audio; five seconds at most, for slow
	// sanitizer runs.
	const uint64_t until = OS::get_singleton()->get_ticks_usec() + 5000000;
	while ((int)main->get("finished") == 0 && OS::get_singleton()->get_ticks_usec() < until) {
		tree->idle(0.01f);
		MessageQueue::get_singleton()->flush();
		OS::get_singleton()->delay_usec(5000);
	}
	EXPECT_EQ((int)main->get("finished"), 1);
	EXPECT_FALSE((bool)main->get("playing_at_finish"));
	for (int k = 0; k < 10; k++) {
		tree->idle(0.01f);
		MessageQueue::get_singleton()->flush();
		OS::get_singleton()->delay_usec(5000);
	}
	EXPECT_EQ((int)main->get("finished"), 1);
	EXPECT_FALSE(music->is_playing());
}
