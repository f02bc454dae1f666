// SpatialStreamPlayer over the software audio server, its source's stream
// carried by the real positional stream mix (PositionalSoundSW) behind the
// scene tests' 3D sound double: attaching on play with the ring filled,
// the fill step on the stream thread's pass and the drain on the mix, the
// end detached by a deferred stop, pausing, the refused channel count after
// a stereo stream, a stream without playback, the volume as the registered
// stream's scale (never activated), the stored form, and a play/stop loop
// with the real threads that must neither deadlock nor race.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/os/os.h"
#include "scene/3d/spatial_stream_player.h"
#include "scene/resources/world.h"
#include "servers/spatial_sound/positional_sound_sw.h"
#include "tests/scene/audio/stream_player_fixture.h"
#include "tests/scene/scene_servers.h"
#include "tests/support/report_capture.h"

namespace {

/* The positional stream mix of the real server for the double's one
 * source: attached streams are updated on the stream thread and mixed on
 * the mixing thread through the audio server stream it registers. */
struct PositionalBackEnd {
	PositionalSoundSW positional;
	PositionalSource source;
	PositionalBackEnd() {
		positional.init();
		scene_servers()->sound.audio_stream_hook = [this](RID, AudioServer::AudioStream *p_stream) { positional.set_audio_stream(&source, p_stream); };
	}
	~PositionalBackEnd() {
		scene_servers()->sound.audio_stream_hook = nullptr;
		positional.set_audio_stream(&source, nullptr);
		positional.finish_stream();
		positional.release_buffer();
	}
	PositionalBackEnd(const PositionalBackEnd &) = delete;
	void operator=(const PositionalBackEnd &) = delete;
};

class SpatialStreamPlayerTest : public SteppedAudioTest {
protected:
	PositionalBackEnd *back_end = nullptr;
	Ref<RampAudioStream> stream;
	SpatialStreamPlayer *player = nullptr;

	CallRecord &rec() { return scene_servers()->sound.rec; }
	/* The arguments of every source_set_audio_stream so far: attached or not. */
	std::vector<bool> attachments() {
		std::vector<bool> out;
		for (const auto &c : rec().calls)
			if (c.name == "source_set_audio_stream")
				out.push_back(c.args[1]);
		return out;
	}

	void SetUp() override {
		SteppedAudioTest::SetUp();
		back_end = new PositionalBackEnd;
		tree->get_root()->set_world(Ref<World>(memnew(World)));
		stream.instance();
		stream->settings.rate = 44100;
		player = memnew(SpatialStreamPlayer);
		player->set_buffering_msec(100); // a ring of 8192 frames
		tree->get_root()->add_child(player);
		rec().calls.clear();
	}
	void TearDown() override {
		if (player)
			memdelete(player);
		delete back_end;
		stream = Ref<RampAudioStream>();
		SteppedAudioTest::TearDown();
	}
	void use(int p_channels, int p_length) {
		stream->settings.channels = p_channels;
		stream->settings.length = p_length;
		player->set_stream(stream);
	}
};

} // namespace

TEST_F(SpatialStreamPlayerTest, PlaysThroughThePositionalMixAndEnds) {
	use(2, 20000);
	EXPECT_TRUE(attachments().empty());
	player->play();
	EXPECT_EQ(attachments().back(), true);
	EXPECT_NEAR(stream->last->get_pos(), 8191.0f / 44100.0f, 1e-4); // filled before attaching
	EXPECT_TRUE(player->is_playing());
	EXPECT_FALSE(silent(run(4096)));
	EXPECT_GT(stream->last->get_pos(), 8191.0f / 44100.0f); // refilled by the stream thread's pass
	run(20480);
	EXPECT_FALSE(player->is_playing()); // the playback has ended
	EXPECT_EQ(attachments().back(), true); // until the deferred stop runs
	flush();
	EXPECT_EQ(attachments().back(), false);
	EXPECT_TRUE(silent(run(1024)));

	// play while playing: detached, refilled from the place, attached again.
	use(2, 100000);
	rec().calls.clear();
	player->play(0.1f);
	player->play(0.2f);
	EXPECT_EQ(attachments(), std::vector<bool>({ false, true, false, true }));
	EXPECT_NEAR(player->get_pos(), 0.2f + 8191.0f / 44100.0f, 1e-3);
	tree->get_root()->remove_child(player); // leaving stops
	EXPECT_EQ(attachments().back(), false);
	EXPECT_FALSE(player->is_playing());
	tree->get_root()->add_child(player);
}

TEST_F(SpatialStreamPlayerTest, PausedNeitherFillsNorMixes) {
	use(1, 100000);
	player->play();
	run(1024);
	player->set_paused(true);
	const float at = player->get_pos();
	run(4096);
	EXPECT_EQ(player->get_pos(), at); // no fill while paused
	EXPECT_TRUE(player->is_playing());
	player->set_paused(false);
	EXPECT_FALSE(silent(run(1024)));
	EXPECT_GT(player->get_pos(), at);
}

TEST_F(SpatialStreamPlayerTest, RefusedChannelsAndNoPlaybackPlayNothing) {
	use(2, 100000);
	player->play();
	EXPECT_FALSE(silent(run(1024)));
	{
		ReportCapture reports;
		use(3, 100000);
		ASSERT_EQ(reports.reports.size(), 1u);
		EXPECT_NE(reports.texts()[0].find("Condition ' p_channels!=1 && p_channels!=2 && p_channels!=4 && p_channels!=6 ' is true. returned: ERR_INVALID_PARAMETER"), std::string::npos);
	}
	rec().calls.clear();
	player->play();
	EXPECT_TRUE(attachments().empty());
	EXPECT_FALSE(player->is_playing());
	EXPECT_TRUE(silent(run(2048)));
	EXPECT_NEAR(player->get_length(), 100000.0f / 44100.0f, 1e-4);

	stream->settings.no_playback = true;
	stream->set_name("none");
	player->set_stream(stream);
	rec().calls.clear();
	player->play();
	player->seek_pos(1);
	EXPECT_TRUE(attachments().empty());
	EXPECT_EQ(player->get_stream_name(), "none");
	EXPECT_EQ(player->get_length(), 0.0f);
	EXPECT_EQ(player->get_pos(), 0.0f);
	EXPECT_EQ(player->get_loop_count(), 0);
	player->set_stream(Ref<AudioStream>());
	EXPECT_EQ(player->get_stream_name(), "<No Stream>");
}

TEST_F(SpatialStreamPlayerTest, VolumeStoredFormAndOutsideTheTree) {
	const struct {
		float db, volume, back;
	} rows[] = { { -79.5f, 0, -80 }, { -79, (float)exp(-79 * 0.11512925464970228), -79 }, { 0, 1, 0 } };
	for (const auto &row : rows) {
		SCOPED_TRACE(row.db);
		player->set_volume_db(row.db);
		EXPECT_FLOAT_EQ(player->get_volume(), row.volume);
		EXPECT_NEAR(player->get_volume_db(), row.back, 1e-4);
	}
	const std::vector<std::string> names = stream_property_names(player);
	const std::vector<std::string> expected = { "stream/stream", "stream/play", "stream/loop", "stream/volume_db", "stream/autoplay", "stream/paused", "stream/loop_restart_time", "stream/buffering_ms" };
	EXPECT_EQ(names, expected);

	SpatialStreamPlayer *outside = memnew(SpatialStreamPlayer);
	stream->settings.length = 100000; // more than its ring holds
	outside->set_stream(stream);
	outside->set("stream/play", true); // stored only
	{
		ReportCapture reports;
		outside->play();
		ASSERT_EQ(reports.reports.size(), 1u);
		EXPECT_NE(reports.texts()[0].find("Condition ' !is_inside_tree() ' is true."), std::string::npos);
	}
	outside->set_autoplay(true);
	tree->get_root()->add_child(outside);
	EXPECT_TRUE(outside->is_playing());
	EXPECT_TRUE(outside->has_autoplay());
	memdelete(outside);
}

// play and stop in a loop while the stream thread fills under the
// positional server's lock and the mixing thread drains: no deadlock (the
// run ends) and no race.
TEST(SpatialStreamPlayerThreads, PlayStopLoopWhileTheStreamThreadRuns) {
	MessageQueue *own_queue = MessageQueue::get_singleton() ? nullptr : memnew(MessageQueue);
	register_scene_types();
	{
		LiveAudio audio;
		PositionalBackEnd back_end;
		SceneTree *tree = memnew(SceneTree);
		tree->init();
		tree->get_root()->set_world(Ref<World>(memnew(World)));
		Ref<RampAudioStream> stream = memnew(RampAudioStream);
		stream->settings.rate = 44100;
		stream->settings.length = 4000;
		SpatialStreamPlayer *player = memnew(SpatialStreamPlayer);
		player->set_buffering_msec(20);
		player->set_stream(stream);
		tree->get_root()->add_child(player);
		const uint64_t until = OS::get_singleton()->get_ticks_usec() + 400000;
		int i = 0;
		while (OS::get_singleton()->get_ticks_usec() < until) {
			player->play((i % 4) * 0.01f);
			player->set_loop(i % 2 == 0);
			player->set_loop_restart_time(0.01f);
			(void)player->get_pos();
			OS::get_singleton()->delay_usec(300 * (i % 5));
			if (i % 3 == 0)
				player->stop();
			MessageQueue::get_singleton()->flush();
			i++;
		}
		EXPECT_GT(i, 10);
		EXPECT_GT(stream->last->mixes, 0);
		memdelete(player); // freed while attached
		tree->finish();
		memdelete(tree);
		MessageQueue::get_singleton()->flush();
	}
	if (own_queue)
		memdelete(own_queue);
}
