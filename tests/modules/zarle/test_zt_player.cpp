// The player's sequencing on a recording mixer: orders, rows and ticks, the
// end and wrap of a song, pattern mode, notes and instruments, new-note
// actions and duplicate checks, voice assignment and stealing, and the
// start, stop and position controls.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "modules/zarle/zt_player_data.h"
#include "tests/support/report_capture.h"
#include "tests/support/zt_doubles.h"

namespace {

// Plays small songs through a ZTPlayer on a mixer that records calls instead of making sound. A
// test fills the song with samples, instruments, orders and cells, then calls start_player, starts
// playback and steps time with ticks. It then compares the player's state and the mixer's recorded
// starts and stops with expected values. The player works on raw pointers to the mixer and the
// song, so both must outlive it. Tests that loop over a table reuse one song and drop the player
// after each row.
class ZTPlayerTest : public testing::Test {
protected:
	MemorySampleManager store;
	std::unique_ptr<ZTSong> song{ new ZTSong };
	std::unique_ptr<RecordingMixer> mixer;
	std::unique_ptr<ZTPlayer> player;

	// The player goes first because it points at the song, and the song goes while the store that
	// made its sample ids is still alive.
	void TearDown() override {
		player.reset();
		song.reset();
	}

	// Call this only when no earlier player is left: the old mixer is destroyed on the first line,
	// while an old player would still point at it.
	void start_player(int p_voices = 64) {
		mixer.reset(new RecordingMixer(p_voices));
		player.reset(new ZTPlayer(mixer.get(), song.get()));
	}

	ZTSample_ID give_sample(int p_index, bool p_loop = false) {
		ZTSample_ID id = store.create(false, false, 100);
		if (p_loop)
			store.set_loop_type(id, LOOP_FORWARD);
		song->get_sample(p_index)->set_sample_data(id);
		return id;
	}

	/* Instrument i plays sample s on every note. */
	ZTInstrument *give_instrument(int p_index, int p_sample, ZTInstrument::NNA_Type p_nna = ZTInstrument::NNA_CUT) {
		// Switches the song to instrument mode. Tests that never call this helper play samples
		// directly, and there the instrument column of a cell picks the sample.
		song->set_instruments(true);
		ZTInstrument *ins = song->get_instrument(p_index);
		for (int n = 0; n < ZTNote::NOTES; n++)
			ins->set_sample_number((uint8_t)n, (uint8_t)p_sample);
		ins->set_NNA_type(p_nna);
		return ins;
	}

	void put(int p_pattern, int p_column, int p_row, int p_note, int p_instrument = 255, int p_volume = 255) {
		ZTNote n;
		n.note = (uint8_t)p_note;
		n.instrument = (uint8_t)p_instrument;
		n.volume = (uint8_t)p_volume;
		// A fatal assertion here only leaves this helper; the calling test runs on and is still
		// marked as failed.
		ASSERT_FALSE(song->get_pattern(p_pattern)->set_note((uint8_t)p_column, (uint16_t)p_row, n));
	}

	void ticks(int p_count) {
		for (int i = 0; i < p_count; i++)
			mixer->tick_once();
	}
};

TEST_F(ZTPlayerTest, OrdersOfOnlySkipsAndEndsDoNotStart) {
	song->set_order(0, 254);
	song->set_order(1, 254);
	start_player();
	// The search for a playable order finds no pattern at all, so it must give up rather than
	// circle through the list forever.
	player->play_start_song();
	EXPECT_FALSE(player->is_playing());
	EXPECT_TRUE(player->reached_end_of_song());
}

TEST_F(ZTPlayerTest, RowsOrdersAndTheWrapTickByTick) {
	// Two ticks a row and 2 + 3 rows make one pass of the song 10 ticks long.
	song->set_speed(2);
	song->get_pattern(1)->set_length(2);
	song->get_pattern(0)->set_length(3);
	song->set_order(0, 1);
	song->set_order(1, 254); // skipped
	song->set_order(2, 0);
	start_player();
	player->play_start_song();
	ASSERT_TRUE(player->is_playing());
	EXPECT_FALSE(player->reached_end_of_song());

	// (order, pattern, row) after each tick: a row starts every second tick.
	const int expected[][3] = {
		{ 0, 1, 1 }, { 0, 1, 1 }, { 2, 0, 0 }, { 2, 0, 0 }, { 2, 0, 1 }, { 2, 0, 1 }, { 2, 0, 2 }, { 2, 0, 2 }, { 0, 1, 0 }, { 0, 1, 0 }, { 0, 1, 1 }
	};
	// The position read after a tick is already that of the next row: tick 0 plays row 0 and
	// leaves row 1. The last row, row 2 of pattern 0, starts on tick 8, so the wrap to order 0 and
	// the end-of-song flag both show from t = 8 on.
	for (size_t t = 0; t < sizeof(expected) / sizeof(expected[0]); t++) {
		mixer->tick_once();
		EXPECT_EQ(player->get_current_order(), expected[t][0]) << t;
		EXPECT_EQ(player->get_current_pattern(), expected[t][1]) << t;
		EXPECT_EQ(player->get_current_row(), expected[t][2]) << t;
		EXPECT_EQ(player->reached_end_of_song(), t >= 8) << t;
	}
	// The tick length in microseconds is 2500000 / tempo: at 125 that is 20000, and 11 ticks add
	// up to 220000.
	EXPECT_EQ(mixer->intervals.back(), 2500000 / 125);
	EXPECT_EQ(player->get_elapsed_usec(), 11u * 20000);
}

TEST_F(ZTPlayerTest, OnePatternRowRepeatsEverySpeedTicks) {
	song->set_speed(3);
	song->get_pattern(4)->set_length(1);
	give_sample(0);
	put(4, 0, 0, 60, 0);
	start_player();
	player->play_start_pattern(4);
	// A one-row pattern wraps onto itself, so 9 ticks at speed 3 play the row three times, on
	// ticks 0, 3 and 6.
	ticks(9);
	ASSERT_EQ(mixer->starts.size(), 3u);
	EXPECT_EQ(mixer->starts[0].tick, 0);
	EXPECT_EQ(mixer->starts[1].tick, 3);
	EXPECT_EQ(mixer->starts[2].tick, 6);
	EXPECT_EQ(player->get_play_mode(), ZTPlayer::PLAY_PATTERN);
}

TEST_F(ZTPlayerTest, NotesReuseTheSampleAndUnmappedNotesDropSilently) {
	song->set_speed(1);
	ZTSample_ID a = give_sample(0);
	ZTInstrument *ins = give_instrument(0, 0);
	// Overrides one entry of the table give_instrument filled; 255 means no sample.
	ins->set_sample_number(70, 255); // note 70 plays nothing
	song->set_order(0, 0);
	put(0, 0, 0, 60, 0);
	put(0, 0, 1, 62); // no instrument: the same sample
	put(0, 0, 2, 70, 0); // maps to no sample
	start_player();
	player->play_start_song();
	ticks(3);
	ASSERT_EQ(mixer->starts.size(), 2u);
	EXPECT_EQ(mixer->starts[0].sample, a);
	EXPECT_EQ(mixer->starts[1].sample, a);
	// The channel takes the new note number even though no sample is started for it.
	EXPECT_EQ(player->get_channel(0).note, 70);
	// The previous voice plays on with its sample.
	EXPECT_EQ(player->get_channel_voice(0), 0);
	EXPECT_TRUE(player->is_voice_active(0));
	EXPECT_EQ(player->get_voice(0).sample_ptr, song->get_sample(0));
}

TEST_F(ZTPlayerTest, SampleModeUsesTheChannelsVoiceAndTheVolumeColumn) {
	song->set_speed(1);
	give_sample(3);
	song->get_sample(3)->set_default_volume(50);
	song->set_channel_pan(5, 64);
	song->set_order(0, 0);
	put(0, 5, 0, 48, 3);
	put(0, 5, 1, 255, 255, 20); // volume only
	put(0, 6, 1, 255, 255, 160); // set pan
	put(0, 7, 1, 255, 255, 77); // a volume-column effect
	start_player();
	player->play_start_song();
	ticks(1);
	// In sample mode the voice number equals the channel number, here 5, although voices 0 to 4
	// are unused.
	EXPECT_EQ(player->get_channel_voice(5), 5);
	EXPECT_EQ(player->get_channel(5).volume, 50);
	// Channel pan runs from 0 to 64 and is scaled to 0..255, so 64 gives 255.
	EXPECT_EQ(player->get_channel(5).pan, 255);
	// 96 is twice the note number 48, so the period is 192 * 32 = 6144 and shrinks as notes rise.
	EXPECT_EQ(player->get_channel(5).period, (288 - 96) * 32);
	ticks(1);
	EXPECT_EQ(player->get_channel(5).volume, 20);
	EXPECT_EQ(player->get_channel(6).channel_pan, 127);
	// Volumes end at 64, so effects count from 65: 77 - 65 = 12, whose tens digit is the command 1
	// and whose ones digit is the parameter 2.
	EXPECT_EQ(player->get_channel(7).volume_command, 1);
	EXPECT_EQ(player->get_channel(7).volume_parameter, 2);
	// Only the cell with a note starts a sample; the cells with just a volume column start none.
	ASSERT_EQ(mixer->starts.size(), 1u);
}

struct NNARow {
	ZTInstrument::NNA_Type nna;
	bool reused; // the new note plays on the old voice
	// The end flags expected on voice 0 after the second note; not compared when that voice is
	// reused.
	uint32_t old_flags;
};

TEST_F(ZTPlayerTest, NewNoteActions) {
	const NNARow rows[] = {
		{ ZTInstrument::NNA_CUT, true, 0 },
		{ ZTInstrument::NNA_CONTINUE, false, 0 },
		{ ZTInstrument::NNA_OFF, false, ZTPlayer::END_NOTE_OFF | ZTPlayer::END_FADE },
		{ ZTInstrument::NNA_FADE, false, ZTPlayer::END_FADE },
	};
	for (const NNARow &row : rows) {
		SCOPED_TRACE(row.nna);
		// Clears the instrument and cells of the previous table row, which is allowed only because
		// that row's player is already gone.
		song->reset();
		song->set_speed(1);
		give_sample(0);
		give_instrument(0, 0, row.nna);
		song->set_order(0, 0);
		put(0, 0, 0, 60, 0);
		put(0, 0, 1, 64, 0);
		start_player();
		player->play_start_song();
		ticks(2);
		const int now = player->get_channel_voice(0);
		// The first note lands on voice 0, so the channel still being on voice 0 means that the
		// old note was cut and its voice taken over.
		EXPECT_EQ(now == 0, row.reused);
		if (!row.reused) {
			// A voice left to ring loses its owner but keeps its own note 60, while the channel
			// moves on to another voice with note 64.
			EXPECT_FALSE(player->get_voice(0).has_owner);
			EXPECT_EQ(player->get_voice(0).note_end_flags, row.old_flags);
			EXPECT_EQ(player->get_voice(0).real_note, 60);
		}
		EXPECT_EQ(player->get_voice(now).real_note, 64);
		player.reset();
	}
}

struct DuplicateRow {
	const char *what;
	ZTInstrument::DC_Type type;
	ZTInstrument::DC_Action action;
	int second_note;
	int second_sample; // the sample the second note's instrument plays
	bool duplicate;
	// The end flags expected on the first note's voice. A cut leaves them at 0 and shows in the
	// fade-out volume instead.
	uint32_t flags;
};

TEST_F(ZTPlayerTest, DuplicateChecks) {
	const DuplicateRow rows[] = {
		{ "note, cut", ZTInstrument::DCT_NOTE, ZTInstrument::DCA_CUT, 60, 0, true, 0 },
		{ "note, other note", ZTInstrument::DCT_NOTE, ZTInstrument::DCA_CUT, 61, 0, false, 0 },
		{ "note, off", ZTInstrument::DCT_NOTE, ZTInstrument::DCA_OFF, 60, 0, true, ZTPlayer::END_NOTE_OFF | ZTPlayer::END_FADE },
		{ "sample, fade", ZTInstrument::DCT_SAMPLE, ZTInstrument::DCA_FADE, 72, 0, true, ZTPlayer::END_FADE },
		{ "sample, other sample", ZTInstrument::DCT_SAMPLE, ZTInstrument::DCA_FADE, 72, 1, false, 0 },
		{ "instrument, off", ZTInstrument::DCT_INSTRUMENT, ZTInstrument::DCA_OFF, 30, 1, true, ZTPlayer::END_NOTE_OFF | ZTPlayer::END_FADE },
		{ "disabled", ZTInstrument::DCT_DISABLED, ZTInstrument::DCA_CUT, 60, 0, false, 0 },
	};
	for (const DuplicateRow &row : rows) {
		SCOPED_TRACE(row.what);
		song->reset();
		song->set_speed(1);
		give_sample(0);
		give_sample(1);
		// With NNA_CONTINUE the new-note action leaves the old voice untouched, so flags or a
		// zeroed fade-out on it can come only from the duplicate check.
		ZTInstrument *ins = give_instrument(0, 0, ZTInstrument::NNA_CONTINUE);
		// Notes from 72 up play the second sample, while note 60 keeps sample 0. So "sample, fade"
		// repeats the sample under another note, and "sample, other sample" changes both.
		for (int n = 72; n < ZTNote::NOTES; n++)
			ins->set_sample_number((uint8_t)n, (uint8_t)row.second_sample);
		// In "instrument, off" note and sample both differ from the first note's, which leaves the
		// instrument as the only match.
		if (row.second_note == 30)
			ins->set_sample_number(30, (uint8_t)row.second_sample);
		ins->set_DC_type(row.type);
		ins->set_DC_action(row.action);
		song->set_order(0, 0);
		put(0, 0, 0, 60, 0);
		put(0, 0, 1, row.second_note, 0);
		start_player();
		player->play_start_song();
		ticks(2);
		const ZTPlayer::Voice_Control &old = player->get_voice(0);
		// Even after a duplicate cut the new note gets a voice of its own.
		EXPECT_NE(player->get_channel_voice(0), 0);
		EXPECT_EQ(old.note_end_flags, row.flags);
		// 1024 is the full fade-out volume. Off and fade only set flags at this point, so just the
		// cut has brought it to 0.
		EXPECT_EQ(old.fadeout_volume, row.duplicate && row.action == ZTInstrument::DCA_CUT ? 0 : 1024);
		player.reset();
	}
}

struct StealRow {
	const char *what;
	int other_volume; // channel 1's note, whose voice stays owned
	bool loop; // channel 0's first sample loops
	// The voice that the third note takes over: 0 is channel 0's released one, 1 is channel 1's.
	int stolen;
};

TEST_F(ZTPlayerTest, VoiceStealingWhenAllVoicesSound) {
	// Two voices. Channel 0 plays at full volume (weight 512) and then starts
	// a new note with a continuing instrument, which releases its voice;
	// channel 1's voice stays owned (weight times four).
	const StealRow rows[] = {
		{ "released voice first", 20, false, 0 }, // 160 * 4 = 640 > 512
		{ "owned voice four times quieter", 2, false, 1 }, // 16 * 4 = 64 < 512
		{ "looping released voice counts double", 30, true, 1 }, // 960 < 1024
		{ "same, without the loop", 30, false, 0 }, // 512 < 960
	};
	// A voice's weight is its volume times 8, so 64 gives 512 and 20 gives 160. The voice with the
	// lowest weight is taken.
	for (const StealRow &row : rows) {
		SCOPED_TRACE(row.what);
		song->reset();
		song->set_speed(1);
		give_sample(0, row.loop);
		give_sample(1);
		give_instrument(0, 0, ZTInstrument::NNA_CONTINUE);
		give_instrument(1, 1, ZTInstrument::NNA_CONTINUE);
		song->set_order(0, 0);
		put(0, 0, 0, 60, 0, 64);
		put(0, 1, 0, 60, 1, row.other_volume);
		put(0, 0, 1, 62, 1, 64);
		start_player(2);
		player->play_start_song();
		ticks(2);
		EXPECT_EQ(player->get_channel_voice(0), row.stolen);
		// A channel that loses its voice reads -1; otherwise channel 1 stays on voice 1.
		EXPECT_EQ(player->get_channel_voice(1), row.stolen == 1 ? -1 : 1);
		// All three notes start in every case: stealing makes room and never drops the new note
		// here.
		EXPECT_EQ(mixer->starts.size(), 3u);
		player.reset();
	}
}

TEST_F(ZTPlayerTest, NoFreeVoiceDropsTheNote) {
	song->set_speed(1);
	give_sample(0);
	give_instrument(0, 0, ZTInstrument::NNA_CONTINUE);
	song->set_order(0, 0);
	put(0, 0, 0, 60, 0, 64);
	put(0, 1, 0, 60, 0, 64);
	put(0, 2, 0, 60, 0, 64);
	start_player(2);
	// Has to follow start_player, which creates a new mixer with its own activity list.
	mixer->active.assign(2, true);
	player->play_start_song();
	ticks(1);
	EXPECT_EQ(player->get_channel_voice(0), 0);
	EXPECT_EQ(player->get_channel_voice(1), 1);
	// Both voices start a note on this tick: neither can be taken, so
	// channel 2's note is not played and the others keep theirs.
	EXPECT_EQ(player->get_channel_voice(2), -1);
	EXPECT_EQ(player->get_channel_voice(0), 0);
	EXPECT_EQ(mixer->starts.size(), 2u);
}

TEST_F(ZTPlayerTest, StartStopAndPositionControls) {
	song->set_order(0, 3);
	song->set_order(1, 255);
	song->set_order(2, 5);
	song->set_order(3, 254);
	give_sample(0);
	put(3, 0, 0, 60, 0);
	start_player(8);
	// Starting on order 1, an end marker, moves on to the next playable entry, order 2 with
	// pattern 5.
	player->play_start_song_from_order(1);
	EXPECT_EQ(player->get_current_order(), 2);
	EXPECT_EQ(player->get_current_pattern(), 5);
	// Past order 2 there is nothing left to play, so the step wraps to order 0, and the step back
	// from 0 wraps to order 2.
	player->goto_next_order();
	EXPECT_EQ(player->get_current_order(), 0);
	player->goto_previous_order();
	EXPECT_EQ(player->get_current_order(), 2);
	player->play_start_song_from_order_and_row(0, 5);
	EXPECT_EQ(player->get_current_row(), 5);
	player->play_start_song();
	ticks(1);
	ASSERT_EQ(mixer->starts.size(), 1u);
	// Drops the stops recorded so far, so that the count below belongs to play_stop alone.
	mixer->stops.clear();
	player->play_stop();
	EXPECT_FALSE(player->is_playing());
	EXPECT_EQ(mixer->stops.size(), 16u); // the stop and the reset, each over 8 voices
	EXPECT_EQ(player->get_channel_voice(0), -1);

	// Notes still play while stopped.
	player->play_note(0, song->get_pattern(3)->get_note(0, 0), true);
	ticks(1);
	EXPECT_EQ(mixer->starts.size(), 2u);
	EXPECT_TRUE(player->get_channel(0).ignore_mute);
}

TEST_F(ZTPlayerTest, VirtualChannelsAndChannelVolumes) {
	start_player(32);
	EXPECT_EQ(player->get_virtual_channels(), 32);
	// 0 and 33 fall outside 1..32, where 32 is the mixer's voice count, and leave the setting as
	// it was.
	player->set_virtual_channels(0);
	player->set_virtual_channels(33);
	EXPECT_EQ(player->get_virtual_channels(), 32);
	player->set_virtual_channels(4);
	EXPECT_EQ(player->get_virtual_channels(), 4);

	player->set_channel_global_volume(3, 300);
	EXPECT_EQ(player->get_channel_global_volume(3), 255);
	player->set_channel_global_volume(3, -4);
	EXPECT_EQ(player->get_channel_global_volume(3), 0);
	// -1 stands for a channel that has not played a note yet.
	EXPECT_EQ(player->get_channel_last_note_time_usec(3), -1);
	ReportCapture capture;
	EXPECT_EQ(player->get_channel_global_volume(64), -1);
	player->set_channel_global_volume(-1, 5);
	EXPECT_EQ(player->get_channel_last_note_time_usec(64), -1);
	// The number in the report is the channel count, not the index passed: 64 and -1 give the same
	// text.
	EXPECT_EQ(capture.texts(), std::vector<std::string>(3, "Index p_channel out of size (64)."));
}

} // namespace
