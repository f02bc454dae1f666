// The stream and event players with the audio server's real threads: the
// dummy driver's mixing thread and the stream thread run while the main
// thread calls every setter and query in a loop, frees a playing player,
// and runs the scene tree until a short stream finishes. Bounded in time;
// the sanitizers (TSan above all) watch for races and lock inversions.
#include <gtest/gtest.h>

#include "core/os/os.h"
#include "scene/audio/event_player.h"
#include "scene/audio/stream_player.h"
#include "tests/scene/audio/stream_player_fixture.h"

namespace {

class StreamPlayerThreadsTest : public testing::Test {
protected:
	MessageQueue *own_queue = nullptr;
	SceneTree *tree = nullptr;
	FinishedCounter finished;

	void SetUp() override {
		if (!MessageQueue::get_singleton())
			own_queue = memnew(MessageQueue);
		register_scene_types();
		ObjectTypeDB::register_type<FinishedCounter>();
		tree = memnew(SceneTree);
		tree->init();
	}
	void TearDown() override {
		tree->finish();
		memdelete(tree);
		MessageQueue::get_singleton()->flush();
		if (own_queue)
			memdelete(own_queue);
	}
};

} // namespace

TEST_F(StreamPlayerThreadsTest, SettersRaceNothingWhileTheThreadsRun) {
	LiveAudio audio;
	Ref<RampAudioStream> stream = memnew(RampAudioStream);
	stream->settings.rate = 44100;
	stream->settings.length = 30000;
	StreamPlayer *player = memnew(StreamPlayer);
	player->set_buffering_msec(50);
	player->set_stream(stream);
	player->set_loop(true);
	tree->get_root()->add_child(player);
	player->play();
	const uint64_t until = OS::get_singleton()->get_ticks_usec() + 400000;
	int i = 0;
	while (OS::get_singleton()->get_ticks_usec() < until) {
		player->set_loop(i % 7 != 0);
		player->set_loop_restart_time((i % 5) * 0.01f);
		player->set_paused(i % 11 == 3);
		player->set_volume_db(-(float)(i % 20));
		(void)player->get_pos();
		(void)player->get_loop_count();
		(void)player->get_length();
		(void)player->is_playing();
		if (i % 50 == 0)
			player->seek_pos((i % 3) * 0.1f);
		if (i % 97 == 0)
			player->play(0.05f);
		i++;
		OS::get_singleton()->delay_usec(200);
	}
	player->set_paused(false);
	EXPECT_GT(stream->last->mixes, 0);
	memdelete(player); // freed while playing: the server stream goes first
	MessageQueue::get_singleton()->flush();
}

TEST_F(StreamPlayerThreadsTest, EventSettersRaceNothingWhileTheMixerDrives) {
	LiveAudio audio;
	Ref<TallyEventStream> stream = memnew(TallyEventStream);
	EventPlayer *player = memnew(EventPlayer);
	player->set_stream(stream);
	tree->get_root()->add_child(player);
	player->play();
	const uint64_t until = OS::get_singleton()->get_ticks_usec() + 300000;
	int i = 0;
	while (OS::get_singleton()->get_ticks_usec() < until) {
		player->set_volume(0.01f * (i % 100));
		player->set_pitch_scale(1 + (i % 3));
		player->set_tempo_scale(1 + (i % 4));
		player->set_paused(i % 2 == 0);
		player->set_loop(i % 3 == 0);
		player->set_channel_volume(0, 0.5f);
		player->seek_pos(0.1f * (i % 10));
		(void)player->get_pos();
		(void)player->get_loop_count();
		(void)player->get_channel_last_note_time(1);
		if (i % 40 == 0)
			player->play();
		i++;
		OS::get_singleton()->delay_usec(200);
	}
	EXPECT_GT(stream->last->updates, 0);
	memdelete(player); // freed while playing
}

// A short stream in a running tree: "finished" arrives once through the
// message queue, within a bounded time; several players are freed while
// they play.
TEST_F(StreamPlayerThreadsTest, AShortStreamFinishesInTheRunningTree) {
	LiveAudio audio;
	Ref<RampAudioStream> stream = memnew(RampAudioStream);
	stream->settings.rate = 44100;
	stream->settings.length = 4410;
	StreamPlayer *player = memnew(StreamPlayer);
	player->set_stream(stream);
	player->set_autoplay(true);
	player->connect("finished", &finished, "on_finished");
	tree->get_root()->add_child(player);
	EXPECT_TRUE(player->is_playing());
	const uint64_t until = OS::get_singleton()->get_ticks_usec() + 5000000;
	while (finished.count == 0 && OS::get_singleton()->get_ticks_usec() < until) {
		tree->idle(0.01f);
		MessageQueue::get_singleton()->flush();
		OS::get_singleton()->delay_usec(5000);
	}
	EXPECT_EQ(finished.count, 1);
	EXPECT_FALSE(player->is_playing());
	memdelete(player);

	for (int k = 0; k < 8; k++) {
		StreamPlayer *p = memnew(StreamPlayer);
		p->set_stream(stream);
		tree->get_root()->add_child(p);
		p->play();
		OS::get_singleton()->delay_usec(3000 * k);
		memdelete(p);
	}
	MessageQueue::get_singleton()->flush();
}
