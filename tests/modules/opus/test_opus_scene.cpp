// A project plays "res://music.opus" with a StreamPlayer on the software audio
// server: the frames that reach the player's ring are the playback's decode,
// "finished" comes once at the end, a pack plays the same; the real audio
// threads mix while the main thread plays, stops and seeks (TSan watches); and
// a refused file is reported once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/opus/audio_stream_opus.h"
#include "modules/opus/register_types.h"
#include "tests/modules/stream_module_scene.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace {

const MediaFixtures &scene_media() {
	static MediaFixtures fixtures("opus");
	return fixtures;
}

class OpusSceneTest : public StreamModuleTypesTest<register_opus_types, unregister_opus_types> {};

} // namespace

TEST_F(OpusSceneTest, AProjectPlaysTheFileFromDiskAndFromAPack) {
	ASSERT_TRUE(scene_media().made);
	Ref<AudioStreamPlaybackOpus> direct = memnew(AudioStreamPlaybackOpus);
	direct->set_file(scene_media().path("sine_48000_2.opus"));
	// 48 kHz into the 44.1 kHz server: resampled, so only the sum is checked.
	check_plays_from_disk_and_pack(scene_media(), direct.ptr(), "sine_48000_2.opus", "music.opus", false);
}

TEST_F(OpusSceneTest, TheMainThreadDrivesThePlayerWhileTheThreadsMix) {
	ASSERT_TRUE(scene_media().made);
	Ref<AudioStreamOpus> stream = memnew(AudioStreamOpus);
	stream->set_file(scene_media().path("noise.opus"));
	drive_while_threads_mix(stream, tree);
}

// A player told to play a file the decoder refuses (a file cut short in its
// headers) reports that one refusal, stays silent and is not playing; the
// ring is not laid out for a playback without channels.
TEST_F(OpusSceneTest, ARefusedFileIsReportedOnce) {
	ASSERT_TRUE(scene_media().made);
	TempFolder tmp;
	tmp.write("cut.opus", scene_media().folder.read("sine_48000_2.opus").substr(0, 452));
	Ref<AudioStreamOpus> stream = memnew(AudioStreamOpus);
	stream->set_file(tmp.str("cut.opus"));
	StreamPlayer *player = memnew(StreamPlayer);
	tree->get_root()->add_child(player);
	ReportCapture reports;
	player->set_stream(stream);
	player->play();
	EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Method/Function Failed, returning: ERR_FILE_CORRUPT" });
	EXPECT_FALSE(player->is_playing());
	memdelete(player);
}
