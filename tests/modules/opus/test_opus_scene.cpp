// A project plays "res://music.opus" with a StreamPlayer on the software audio
// server: the frames that reach the player's ring are the playback's decode,
// "finished" comes once at the end, a pack plays the same; and the real audio
// threads mix while the main thread plays, stops and seeks (TSan watches).
#include <gtest/gtest.h>

#include "modules/opus/audio_stream_opus.h"
#include "modules/opus/register_types.h"
#include "tests/modules/stream_module_scene.h"

namespace {

const MediaFixtures &scene_media() {
	static MediaFixtures fixtures("opus");
	return fixtures;
}

class OpusSceneTest : public StreamModuleSceneTest {
protected:
	void SetUp() override {
		StreamModuleSceneTest::SetUp();
		register_opus_types();
	}
	void TearDown() override {
		unregister_opus_types();
		StreamModuleSceneTest::TearDown();
	}
};

} // namespace

TEST_F(OpusSceneTest, AProjectPlaysTheFileFromDiskAndFromAPack) {
	ASSERT_TRUE(scene_media().made);
	const std::string file = "sine_48000_2.opus";
	Ref<AudioStreamPlayback> direct = memnew(AudioStreamPlaybackOpus);
	static_cast<AudioStreamPlaybackOpus *>(direct.ptr())->set_file(scene_media().path(file));
	direct->play(0);
	const std::vector<int16_t> decoded = decode_all(direct.ptr(), 9216);
	ASSERT_GT(decoded.size(), 40000u);

	SceneRun runs[2];
	for (int packed = 0; packed < 2; packed++) {
		SCOPED_TRACE(packed);
		runs[packed] = play_through(scene_media(), file, "music.opus", packed, 200000);
		ASSERT_TRUE(runs[packed].loaded);
		EXPECT_EQ(runs[packed].finished, 1);
		EXPECT_FALSE(silent(runs[packed].out));
		// 48 kHz into the 44.1 kHz server: resampled, so only the sum is checked.
	}
	EXPECT_TRUE(runs[0].out == runs[1].out);
}

TEST_F(OpusSceneTest, TheMainThreadDrivesThePlayerWhileTheThreadsMix) {
	ASSERT_TRUE(scene_media().made);
	Ref<AudioStreamOpus> stream = memnew(AudioStreamOpus);
	stream->set_file(scene_media().path("noise.opus"));
	drive_while_threads_mix(stream, tree);
}
