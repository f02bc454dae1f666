// EventStreamPlayback: a counting subclass over the recording audio server
// (the server calls of play, stop, restarts, a failing _play and destruction
// while playing), then over the software audio server with the dummy
// driver's mixing thread: _update runs only between a successful _play and
// stop, and destroying a playing playback is safe while the thread mixes
// (the subclass state it writes would be a race or a use after free under
// the sanitizers otherwise).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "core/os/os.h"
#include "scene/resources/event_stream.h"
#include "servers/audio/audio_driver_dummy.h"
#include "servers/audio/audio_server_sw.h"
#include "servers/audio/sample_manager_sw.h"
#include "tests/support/audio_server_double.h"

namespace {

/* What a playback did, kept outside it so that it can be read after the
 * playback is gone. */
struct Tally {
	std::atomic<int> plays{ 0 };
	std::atomic<int> updates{ 0 };
	std::atomic<int> stops{ 0 };
	std::atomic<int> stray_updates{ 0 }; // an update while not started
	std::atomic<uint64_t> last_usec{ 0 };
	std::atomic<AudioMixer *> last_mixer{ nullptr };
};

class CountingPlayback : public EventStreamPlayback {
	OBJ_TYPE(CountingPlayback, EventStreamPlayback);

	Tally *tally;
	std::atomic<bool> started{ false };
	std::vector<int> notes; // written by _update on the mixing thread

protected:
	Error _play() override {
		tally->plays++;
		if (fail_next_play)
			return ERR_FILE_CORRUPT;
		notes.assign(16, 0);
		started = true;
		return OK;
	}
	void _update(AudioMixer *p_mixer, uint64_t p_usec) override {
		if (!started)
			tally->stray_updates++;
		else
			notes[tally->updates % 16]++;
		tally->last_usec = p_usec;
		tally->last_mixer = p_mixer;
		tally->updates++;
	}
	void _stop() override {
		started = false;
		tally->stops++;
	}

public:
	bool fail_next_play = false;

	void set_paused(bool) override {}
	bool is_paused() const override { return false; }
	void set_loop(bool) override {}
	bool is_loop_enabled() const override { return false; }
	int get_loop_count() const override { return 0; }
	float get_pos() const override { return 0; }
	void seek_pos(float) override {}
	void set_volume(float) override {}
	float get_volume() const override { return 1; }
	void set_pitch_scale(float) override {}
	float get_pitch_scale() const override { return 1; }
	void set_tempo_scale(float) override {}
	float get_tempo_scale() const override { return 1; }
	void set_channel_volume(int, float) override {}
	float get_channel_volume(int) const override { return 1; }
	float get_last_note_time(int) const override { return 0; }

	explicit CountingPlayback(Tally *p_tally)
	    : tally(p_tally) {}
	// The mixing thread is done with this object before `notes` goes.
	~CountingPlayback() { _release_stream(); }
};

std::vector<std::string> take(AudioServerDouble &p_server) {
	std::vector<std::string> out;
	for (const RecordedCall &c : p_server.rec.calls) {
		std::string text = c.name;
		if (c.name == "stream_set_active")
			text += bool(c.args[1]) ? " on" : " off";
		out.push_back(text);
	}
	p_server.rec.calls.clear();
	return out;
}

} // namespace

TEST(EventStreamPlaybackTest, PlayAndStopThroughTheServer) {
	AudioServerDouble server;
	Tally tally;
	{
		Ref<CountingPlayback> pb = memnew(CountingPlayback(&tally));
		EXPECT_TRUE(ObjectTypeDB::type_exists("EventStreamPlayback"));
		EXPECT_EQ(take(server), (std::vector<std::string>{ "event_stream_create" }));
		EXPECT_FALSE(pb->is_playing());
		EXPECT_TRUE(pb->get_stream_rid().is_valid());

		struct Row {
			const char *label;
			bool play; // else stop
			bool fail;
			std::vector<std::string> calls;
			int plays, stops;
			bool playing;
		} rows[] = {
			{ "play", true, false, { "stream_set_active on" }, 1, 0, true },
			{ "play again restarts", true, false, { "stream_set_active off", "stream_set_active on" }, 2, 1, true },
			{ "stop", false, false, { "stream_set_active off" }, 2, 2, false },
			{ "stop again", false, false, {}, 2, 2, false },
			{ "failing play", true, true, {}, 3, 2, false },
			{ "play after the failure", true, false, { "stream_set_active on" }, 4, 2, true },
			{ "failing play stops first", true, true, { "stream_set_active off" }, 5, 3, false },
			{ "play", true, false, { "stream_set_active on" }, 6, 3, true },
		};
		for (const Row &row : rows) {
			SCOPED_TRACE(row.label);
			pb->fail_next_play = row.fail;
			if (row.play)
				EXPECT_EQ(pb->play(), row.fail ? ERR_FILE_CORRUPT : OK);
			else
				pb->stop();
			EXPECT_EQ(take(server), row.calls);
			EXPECT_EQ(tally.plays, row.plays);
			EXPECT_EQ(tally.stops, row.stops);
			EXPECT_EQ(pb->is_playing(), row.playing);
		}
	}
	// Destroyed while playing: the stream goes off and is freed, no _stop.
	EXPECT_EQ(take(server), (std::vector<std::string>{ "stream_set_active off", "free" }));
	EXPECT_EQ(tally.stops, 3);
	EXPECT_EQ(tally.updates, 0);
}

TEST(EventStreamPlaybackTest, UpdatedOnTheMixingThreadOnlyWhilePlaying) {
	AudioDriverSW *previous = AudioDriverSW::get_singleton();
	{
		AudioDriverDummy driver;
		ASSERT_EQ(driver.init(), OK);
		driver.set_singleton();
		SampleManagerMallocSW samples;
		AudioServerSW *audio = memnew(AudioServerSW(&samples));
		audio->init();

		auto wait_for_updates = [](Tally &p_tally, int p_count) {
			for (int i = 0; i < 4000 && p_tally.updates < p_count; i++)
				OS::get_singleton()->delay_usec(1000);
		};

		Tally tally;
		{
			Ref<CountingPlayback> pb = memnew(CountingPlayback(&tally));
			OS::get_singleton()->delay_usec(5000);
			EXPECT_EQ(tally.updates, 0); // inactive until played
			for (int round = 1; round <= 3; round++) {
				SCOPED_TRACE(round);
				ASSERT_EQ(pb->play(), OK);
				int before = tally.updates;
				wait_for_updates(tally, before + 3);
				EXPECT_GE(tally.updates, before + 3);
				pb->stop();
				int after_stop = tally.updates;
				OS::get_singleton()->delay_usec(5000);
				EXPECT_EQ(tally.updates, after_stop);
			}
			EXPECT_EQ(tally.last_mixer.load(), audio->get_mixer());
			EXPECT_GT(tally.last_usec.load(), 0u);

			// A failing _play never gets an update.
			pb->fail_next_play = true;
			int before = tally.updates;
			EXPECT_EQ(pb->play(), ERR_FILE_CORRUPT);
			OS::get_singleton()->delay_usec(5000);
			EXPECT_EQ(tally.updates, before);
			pb->fail_next_play = false;

			// Destroyed while the thread updates it.
			ASSERT_EQ(pb->play(), OK);
			wait_for_updates(tally, before + 2);
		}
		int stops = tally.stops;
		int updates = tally.updates;
		OS::get_singleton()->delay_usec(5000);
		EXPECT_EQ(tally.updates, updates);
		EXPECT_EQ(tally.stops, stops);
		EXPECT_EQ(tally.stray_updates, 0);

		audio->finish();
		memdelete(audio);
	}
	if (previous)
		previous->set_singleton();
}
