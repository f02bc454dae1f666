// EventPlayer over the software audio server with the mixer stepped by
// hand: the settings handed to a new playback (loop, pause, volume and the
// stream's channels, not pitch and tempo), each setter forwarded, the
// channel range and its report, play and stop through the tree, autoplay on
// every entry, a stream without playback, the volume conversions and the
// stored form.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "scene/audio/event_player.h"
#include "tests/scene/audio/stream_player_fixture.h"
#include "tests/support/report_capture.h"

namespace {

class EventPlayerTest : public SteppedAudioTest {
protected:
	Ref<TallyEventStream> stream;
	EventPlayer *player = nullptr;

	void SetUp() override {
		SteppedAudioTest::SetUp();
		stream.instance();
		player = memnew(EventPlayer);
	}
	void TearDown() override {
		if (player)
			memdelete(player);
		stream = Ref<TallyEventStream>();
		SteppedAudioTest::TearDown();
	}
};

} // namespace

TEST_F(EventPlayerTest, ANewPlaybackGetsTheStoredSettings) {
	player->set_loop(true);
	player->set_paused(true);
	player->set_volume_db(-6);
	player->set_pitch_scale(2);
	player->set_tempo_scale(0.5f);
	player->set_channel_volume(0, 0.25f);
	player->set_channel_volume(3, 0.75f);
	player->set_channel_volume(4, 0.5f); // beyond the stream's 4 channels
	player->set_stream(stream);
	Ref<TallyEventPlayback> p = stream->last;
	ASSERT_TRUE(p.is_valid());
	EXPECT_TRUE(p->loop);
	EXPECT_TRUE(p->paused);
	EXPECT_FLOAT_EQ(p->volume, (float)exp(-6 * 0.11512925464970228));
	EXPECT_EQ(p->pitch, 1.0f); // not carried to a new playback
	EXPECT_EQ(p->tempo, 1.0f);
	EXPECT_EQ(p->channel_calls, 4);
	EXPECT_EQ(p->channel_volume[0], 0.25f);
	EXPECT_EQ(p->channel_volume[1], 1.0f);
	EXPECT_EQ(p->channel_volume[3], 0.75f);
	EXPECT_EQ(p->channel_volume[4], -1.0f);
	EXPECT_EQ(player->get_channel_volume(4), 0.5f);

	// At most 256 channels are handed on.
	stream->channels = 300;
	player->set_stream(stream);
	EXPECT_EQ(stream->last->channel_calls, 256);
}

TEST_F(EventPlayerTest, SettersReachThePlaybackAndQueriesAnswer) {
	player->set_stream(stream);
	Ref<TallyEventPlayback> p = stream->last;
	player->set_pitch_scale(1.5f);
	player->set_tempo_scale(3);
	player->set_volume(0.5f);
	player->set_loop(true);
	player->set_paused(true);
	player->seek_pos(2.5f);
	player->set_channel_volume(2, 0.125f);
	EXPECT_EQ(p->pitch, 1.5f);
	EXPECT_EQ(p->tempo, 3.0f);
	EXPECT_EQ(p->volume, 0.5f);
	EXPECT_TRUE(p->loop && p->paused);
	EXPECT_EQ(p->pos, 2.5f);
	EXPECT_EQ(p->channel_volume[2], 0.125f);
	EXPECT_EQ(player->get_pos(), 2.5f);
	EXPECT_EQ(player->get_loop_count(), 3);
	EXPECT_EQ(player->get_channel_last_note_time(6), 3.0f);
	EXPECT_EQ(player->get_length(), 12.5f);
	stream->set_name("tune");
	EXPECT_EQ(player->get_stream_name(), "tune");
}

TEST_F(EventPlayerTest, ChannelIndicesOutsideTheRangeAreReported) {
	player->set_stream(stream);
	for (int channel : { 256, -1, 300 }) {
		SCOPED_TRACE(channel);
		ReportCapture reports;
		player->set_channel_volume(channel, 0.5f);
		EXPECT_EQ(player->get_channel_volume(channel), 0.0f);
		ASSERT_EQ(reports.reports.size(), 2u);
		for (const std::string &t : reports.texts())
			EXPECT_NE(t.find("Index p_channel out of size (MAX_CHANNELS)."), std::string::npos) << t;
	}
	EXPECT_EQ(stream->last->channel_calls, 4); // only set_stream's
	EXPECT_EQ(player->get_channel_volume(255), 1.0f);
}

// play and stop through the tree: the mixer drives a playing playback only;
// autoplay starts it on every entry and leaving stops it.
TEST_F(EventPlayerTest, PlaysInTheTreeAndAutoplaysOnEveryEntry) {
	player->set_stream(stream);
	{
		ReportCapture reports;
		player->play();
		ASSERT_EQ(reports.reports.size(), 1u);
		EXPECT_NE(reports.texts()[0].find("Condition ' !is_inside_tree() ' is true."), std::string::npos);
	}
	player->set("stream/play", true); // stored only
	tree->get_root()->add_child(player);
	EXPECT_FALSE(player->is_playing());
	player->play();
	EXPECT_TRUE(player->is_playing());
	Ref<TallyEventPlayback> p = stream->last;
	run(2048);
	const int driven = p->updates;
	EXPECT_GT(driven, 0);
	player->stop();
	EXPECT_FALSE(player->is_playing());
	run(2048);
	EXPECT_EQ(p->updates, driven);

	player->set_autoplay(true);
	for (int entry = 0; entry < 2; entry++) {
		tree->get_root()->remove_child(player);
		tree->get_root()->add_child(player);
		EXPECT_TRUE(player->is_playing()) << entry;
		EXPECT_TRUE(player->has_autoplay());
	}
	tree->get_root()->remove_child(player);
	EXPECT_FALSE(player->is_playing());
	tree->get_root()->add_child(player);
	player->_set_play(false);
	EXPECT_FALSE(player->is_playing());
	tree->get_root()->remove_child(player);
}

TEST_F(EventPlayerTest, AStreamWithoutPlaybackActsAsNone) {
	tree->get_root()->add_child(player);
	player->set_stream(stream);
	player->play();
	stream->no_playback = true;
	stream->set_name("empty");
	player->set_stream(stream);
	EXPECT_FALSE(player->is_playing());
	player->play();
	player->seek_pos(1);
	player->set_volume(0.5f);
	EXPECT_FALSE(player->is_playing());
	EXPECT_EQ(player->get_pos(), 0.0f);
	EXPECT_EQ(player->get_loop_count(), 0);
	EXPECT_EQ(player->get_channel_last_note_time(1), 0.0f);
	EXPECT_EQ(player->get_length(), 12.5f);
	EXPECT_EQ(player->get_stream_name(), "empty");
	player->set_stream(Ref<EventStream>());
	EXPECT_EQ(player->get_stream_name(), "<No Stream>");
	EXPECT_EQ(player->get_length(), 0.0f);
	tree->get_root()->remove_child(player);
}

TEST_F(EventPlayerTest, VolumeConversionsAndStoredForm) {
	const struct {
		float db, volume, back;
	} rows[] = { { -80, 0, -80 }, { -79.5f, 0, -80 }, { -79, (float)exp(-79 * 0.11512925464970228), -79 }, { 0, 1, 0 } };
	for (const auto &row : rows) {
		SCOPED_TRACE(row.db);
		player->set_volume_db(row.db);
		EXPECT_FLOAT_EQ(player->get_volume(), row.volume);
		EXPECT_NEAR(player->get_volume_db(), row.back, 1e-4);
	}
	const std::vector<std::string> names = stream_property_names(player);
	const std::vector<std::string> expected = { "stream/stream", "stream/play", "stream/loop", "stream/volume_db", "stream/pitch_scale", "stream/tempo_scale", "stream/autoplay", "stream/paused" };
	EXPECT_EQ(names, expected);
	// Pitch and tempo stored after the stream reach the loaded playback.
	player->set("stream/stream", stream);
	player->set("stream/pitch_scale", 2.0f);
	player->set("stream/tempo_scale", 4.0f);
	EXPECT_EQ(stream->last->pitch, 2.0f);
	EXPECT_EQ(stream->last->tempo, 4.0f);
}
