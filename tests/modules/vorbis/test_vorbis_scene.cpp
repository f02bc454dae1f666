// A project plays "res://music.ogg" with a StreamPlayer on the software audio
// server: the frames that reach the player's ring are the playback's decode,
// "finished" comes once at the end, a pack plays the same; and the real audio
// threads mix while the main thread plays, stops and seeks (TSan watches).
#include <gtest/gtest.h>

#include "modules/vorbis/audio_stream_ogg_vorbis.h"
#include "modules/vorbis/register_types.h"
#include "tests/modules/stream_module_scene.h"

namespace {

const MediaFixtures &scene_media() {
	static MediaFixtures fixtures("vorbis");
	return fixtures;
}

class OggVorbisSceneTest : public StreamModuleTypesTest<register_vorbis_types, unregister_vorbis_types> {};

} // namespace

TEST_F(OggVorbisSceneTest, AProjectPlaysTheFileFromDiskAndFromAPack) {
	ASSERT_TRUE(scene_media().made);
	Ref<AudioStreamPlaybackOGGVorbis> direct = memnew(AudioStreamPlaybackOGGVorbis);
	direct->set_file(scene_media().path("sine_44100_2.ogg"));
	check_plays_from_disk_and_pack(scene_media(), direct.ptr(), "sine_44100_2.ogg", "music.ogg", true);
}

TEST_F(OggVorbisSceneTest, TheMainThreadDrivesThePlayerWhileTheThreadsMix) {
	ASSERT_TRUE(scene_media().made);
	Ref<AudioStreamOGGVorbis> stream = memnew(AudioStreamOGGVorbis);
	stream->set_file(scene_media().path("noise.ogg"));
	drive_while_threads_mix(stream, tree);
}
