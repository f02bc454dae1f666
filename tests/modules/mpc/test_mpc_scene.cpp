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

class MPCSceneTest : public StreamModuleTypesTest<register_mpc_types, unregister_mpc_types> {};

} // namespace

TEST_F(MPCSceneTest, AProjectPlaysTheFileFromDiskAndFromAPack) {
	ASSERT_TRUE(scene_media().made);
	Ref<AudioStreamPlaybackMPC> direct = memnew(AudioStreamPlaybackMPC);
	direct->set_file(scene_media().path("sine_44100_2.mpc"));
	check_plays_from_disk_and_pack(scene_media(), direct.ptr(), "sine_44100_2.mpc", "music.mpc", true);
}

TEST_F(MPCSceneTest, TheMainThreadDrivesThePlayerWhileTheThreadsMix) {
	ASSERT_TRUE(scene_media().made);
	Ref<AudioStreamMPC> stream = memnew(AudioStreamMPC);
	stream->set_file(scene_media().path("noise.mpc"));
	drive_while_threads_mix(stream, tree);
}
