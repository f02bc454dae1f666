// A project plays "res://music.mpc" with a StreamPlayer on the software audio
// server: the frames that reach the player's ring are the playback's decode,
// "finished" comes once at the end, a pack plays the same; and the real audio
// threads mix while the main thread plays, stops and seeks (TSan watches).
#include <gtest/gtest.h>

#include "modules/mpc/audio_stream_mpc.h"
#include "modules/mpc/register_types.h"
#include "tests/modules/stream_module_scene.h"

namespace {

const MediaFixtures &scene_media() {
	static MediaFixtures fixtures("mpc");
	return fixtures;
}

class MPCSceneTest : public StreamModuleSceneTest {
protected:
	void SetUp() override {
		StreamModuleSceneTest::SetUp();
		register_mpc_types();
	}
	void TearDown() override {
		unregister_mpc_types();
		StreamModuleSceneTest::TearDown();
	}
};

} // namespace

TEST_F(MPCSceneTest, AProjectPlaysTheFileFromDiskAndFromAPack) {
	ASSERT_TRUE(scene_media().made);
	const std::string file = "sine_44100_2.mpc";
	Ref<AudioStreamPlayback> direct = memnew(AudioStreamPlaybackMPC);
	static_cast<AudioStreamPlaybackMPC *>(direct.ptr())->set_file(scene_media().path(file));
	direct->play(0);
	const std::vector<int16_t> decoded = decode_all(direct.ptr(), 9216);
	ASSERT_GT(decoded.size(), 40000u);

	SceneRun runs[2];
	for (int packed = 0; packed < 2; packed++) {
		SCOPED_TRACE(packed);
		runs[packed] = play_through(scene_media(), file, "music.mpc", packed, 200000);
		ASSERT_TRUE(runs[packed].loaded);
		EXPECT_EQ(runs[packed].finished, 1);
		EXPECT_FALSE(silent(runs[packed].out));
		EXPECT_EQ(ring_mismatches(runs[packed].out, decoded, 2), 0);
	}
	EXPECT_TRUE(runs[0].out == runs[1].out);
}

TEST_F(MPCSceneTest, TheMainThreadDrivesThePlayerWhileTheThreadsMix) {
	ASSERT_TRUE(scene_media().made);
	Ref<AudioStreamMPC> stream = memnew(AudioStreamMPC);
	stream->set_file(scene_media().path("noise.mpc"));
	drive_while_threads_mix(stream, tree);
}
