// The tracker's effects and voice mixing on the recording mixer: the effect
// memories and quirks that players disagree on, each as a table of rows and
// the channel state tick by tick, and what the voice mixing sends to the
// mixer for frequency, volume, pan and filter.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "modules/zarle/zt_player_data.h"
#include "modules/zarle/zt_tables.h"
#include "tests/support/zt_doubles.h"

namespace {

// One pattern entry in a test's table. A command of 0 means no effect, and put() then leaves the
// parameter out as well; otherwise the command is the letter as written, 'D' for D0F.
struct Cell {
	int row, column, note, instrument, volume;
	char command;
	int parameter;
};

// Tests run in one order: set up the song and its samples, call start(), then tick the mixer by
// hand and read the channel or what the mixer recorded. Each mixer tick advances the player, so no
// audio is rendered for the checks. Tests that loop over rows swap in a new song for each row,
// while the sample store lives on through the whole test.
class ZTEffectsTest : public testing::Test {
protected:
	MemorySampleManager store;
	std::unique_ptr<ZTSong> song{ new ZTSong };
	std::unique_ptr<RecordingMixer> mixer;
	std::unique_ptr<ZTPlayer> player;

	void TearDown() override {
		// The player was built on a raw pointer to the song, so it goes first. The store is a
		// member declared before both and outlives them.
		player.reset();
		song.reset();
	}

	// The default volume of 32 is half of the 64 where the slides stop, so a slide has room to
	// move both ways. The returned id lets a test look the sample up in the store again.
	ZTSample_ID give_sample(int p_index, int p_c5 = 8363, int p_volume = 32) {
		ZTSample_ID id = store.create(false, false, 1000);
		store.set_c5_freq(id, p_c5);
		song->get_sample(p_index)->set_sample_data(id);
		song->get_sample(p_index)->set_default_volume((uint8_t)p_volume);
		return id;
	}

	// Switches the whole song to instruments and points every note at one sample, so the note in a
	// cell picks the pitch alone. Cells then name the instrument, not the sample.
	ZTInstrument *give_instrument(int p_index, int p_sample) {
		song->set_instruments(true);
		ZTInstrument *ins = song->get_instrument(p_index);
		for (int n = 0; n < ZTNote::NOTES; n++)
			ins->set_sample_number((uint8_t)n, (uint8_t)p_sample);
		return ins;
	}

	// Writes one cell into a pattern; set_note() is expected to return false. A failing ASSERT
	// leaves this helper only, and the calling test runs on.
	void put(int p_pattern, const Cell &p_cell) {
		ZTNote n;
		n.note = (uint8_t)p_cell.note;
		n.instrument = (uint8_t)p_cell.instrument;
		n.volume = (uint8_t)p_cell.volume;
		if (p_cell.command != 0) {
			// Commands are stored as an index from 'A': 'D' becomes 3.
			n.command = (uint8_t)(p_cell.command - 'A');
			n.parameter = (uint8_t)p_cell.parameter;
		}
		ASSERT_FALSE(song->get_pattern(p_pattern)->set_note((uint8_t)p_cell.column, (uint16_t)p_cell.row, n));
	}

	// Places the cells in pattern 0, played as order 0, and starts playing on a new mixer and
	// player. Song settings and samples belong before this call. At the default speed of 6, row n
	// begins on tick 6 * n, counted from 0.
	void start(const std::vector<Cell> &p_cells, int p_speed = 6) {
		song->set_speed(p_speed);
		song->set_order(0, 0);
		for (const Cell &c : p_cells)
			put(0, c);
		mixer.reset(new RecordingMixer(64));
		player.reset(new ZTPlayer(mixer.get(), song.get()));
		player->play_start_song();
	}

	/* One value of channel 0 after each of the next ticks. */
	template <typename F>
	std::vector<int> record(int p_ticks, F p_read) {
		std::vector<int> out;
		for (int t = 0; t < p_ticks; t++) {
			// The tick comes before the read, so entry 0 is the state after tick 0. A second call
			// carries on where the first one stopped, which lets a test skip a row.
			mixer->tick_once();
			out.push_back(p_read(player->get_channel(0)));
		}
		return out;
	}
};

// Stands for an empty field in the note, instrument and volume places alike.
const int N = ZTNote::EMPTY;

// The volume column values count from 65 in groups of ten: 99 is 34 past 65, so group 3 with p 4.
// With p 0 and nothing remembered, groups 0 and 1 act like D0F and DF0. Plain slides skip tick 0
// and stop at 0 and 64: 32, 17, 2, then 0.
TEST_F(ZTEffectsTest, VolumeSlideNibbleOrderAndTheVolumeColumnFromAnEmptyMemory) {
	struct Row {
		const char *name;
		int volume_column;
		char command;
		int parameter;
		std::vector<int> volumes; // after ticks 0..5 of the row
	};
	const Row rows[] = {
		{ "D0F slides down on later ticks", N, 'D', 0x0F, { 32, 17, 2, 0, 0, 0 } },
		{ "DF0 slides up on later ticks", N, 'D', 0xF0, { 32, 47, 62, 64, 64, 64 } },
		{ "DFF raises on tick 0 only", N, 'D', 0xFF, { 47, 47, 47, 47, 47, 47 } },
		{ "D00 with an empty memory", N, 'D', 0x00, { 32, 32, 32, 32, 32, 32 } },
		{ "DF3 lowers on tick 0 only", N, 'D', 0xF3, { 29, 29, 29, 29, 29, 29 } },
		{ "D35 has two plain nibbles", N, 'D', 0x35, { 32, 32, 32, 32, 32, 32 } },
		{ "volume column 0 with p 0 builds 15", 65, 0, 0, { 32, 17, 2, 0, 0, 0 } },
		{ "volume column 1 with p 0 builds 240", 75, 0, 0, { 32, 47, 62, 64, 64, 64 } },
		{ "volume column 0 with p 2 is fine up", 67, 0, 0, { 34, 34, 34, 34, 34, 34 } },
		{ "volume column 3 with p 4 slides down", 99, 0, 0, { 32, 28, 24, 20, 16, 12 } },
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.name);
		// The new song here and the new player in start() give each row an empty effect memory;
		// the D00 row depends on it.
		song.reset(new ZTSong);
		give_sample(0);
		start({ { 0, 0, 60, 0, r.volume_column, r.command, r.parameter } });
		EXPECT_EQ(record(6, [](const ZTPlayer::Channel_Control &c) { return (int)c.volume; }), r.volumes);
	}
}

// A larger period is a lower pitch, so E adds and F subtracts. Plain slides move by four times the
// parameter on ticks 1 to 5: E08 adds 5 * 32 = 160, and F00 on the next row takes the same 160
// back.
TEST_F(ZTEffectsTest, PitchSlidesShareOneMemory) {
	give_sample(0);
	start({ { 0, 0, 60, 0, N, 'E', 0x08 }, { 1, 0, N, N, N, 'F', 0x00 }, { 2, 0, N, N, N, 'E', 0xF2 }, { 3, 0, N, N, N, 'E', 0xE3 } });
	const std::vector<int> periods = record(24, [](const ZTPlayer::Channel_Control &c) { return (int)c.period; });
	// Tick 0 of a plain slide moves nothing, so the first value is the note's own period and the
	// table below holds offsets from it.
	const int p0 = periods[0];
	const std::vector<int> expected = {
		p0, p0 + 32, p0 + 64, p0 + 96, p0 + 128, p0 + 160, // E08
		p0 + 160, p0 + 128, p0 + 96, p0 + 64, p0 + 32, p0, // F00 reuses 08, upward
		p0 + 8, p0 + 8, p0 + 8, p0 + 8, p0 + 8, p0 + 8, // EF2: fine, 2 * 4 on tick 0
		p0 + 11, p0 + 11, p0 + 11, p0 + 11, p0 + 11, p0 + 11, // EE3: extra fine, 3 on tick 0
	};
	EXPECT_EQ(periods, expected);
}

// A80 has nothing left in its low seven bits and is ignored, while 0x83 leaves 3. Tempo slides
// work on later ticks and stop at the limits: 34 - 5 would be 29 and ends at 32, and 250 goes to
// 253 and then 255.
TEST_F(ZTEffectsTest, SpeedAndTempoLimits) {
	struct Row {
		const char *name;
		int tempo;
		char command;
		int parameter;
		int speed_after, tempo_after;
	};
	const Row rows[] = {
		{ "A80 sets no speed", 125, 'A', 0x80, 6, 125 },
		{ "A83 takes the low seven bits", 125, 'A', 0x83, 3, 125 },
		{ "T05 at 34 ends at 32", 34, 'T', 0x05, 6, 32 },
		{ "T13 raises on later ticks", 250, 'T', 0x13, 6, 255 },
		{ "T40 sets the tempo", 125, 'T', 0x40, 6, 64 },
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.name);
		song.reset(new ZTSong);
		song->set_tempo(r.tempo);
		give_sample(0);
		start({ { 0, 0, 60, 0, N, r.command, r.parameter } });
		// Twelve ticks run past the end of row 0 at either speed, so the slides have finished and
		// the limits have been met.
		for (int t = 0; t < 12; t++)
			mixer->tick_once();
		EXPECT_EQ(player->get_speed(), r.speed_after);
		EXPECT_EQ(player->get_tempo(), r.tempo_after);
	}
}

// While a loop still has passes to go, it wins over a break or jump on the same row, whichever
// channel comes first. Entries read as order and row: 105 is row 5 of order 1.
TEST_F(ZTEffectsTest, PatternLoopsAndTheJumpsOnATakenLoopsRow) {
	struct Row {
		const char *name;
		std::vector<Cell> cells;
		std::vector<int> rows; // (order * 100 + row) at each row start
	};
	const Row rows[] = {
		{ "SB0 then SB2 plays the body three times", { { 0, 0, N, N, N, 'S', 0xB0 }, { 2, 0, N, N, N, 'S', 0xB2 } }, { 0, 1, 2, 0, 1, 2, 0, 1, 2, 3, 4 } },
		{ "a break after the loop on its row waits for the last pass", { { 0, 0, N, N, N, 'S', 0xB0 }, { 2, 0, N, N, N, 'S', 0xB2 }, { 2, 1, N, N, N, 'C', 5 } }, { 0, 1, 2, 0, 1, 2, 0, 1, 2, 105, 106 } },
		{ "a jump before the loop on its row waits for the last pass", { { 0, 1, N, N, N, 'S', 0xB0 }, { 2, 1, N, N, N, 'S', 0xB1 }, { 2, 0, N, N, N, 'B', 1 } }, { 0, 1, 2, 0, 1, 2, 100, 101 } },
		{ "a break on a pattern's last row goes to the next order", { { 63, 0, N, N, N, 'C', 2 } }, {} },
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.name);
		song.reset(new ZTSong);
		song->set_order(0, 0);
		song->set_order(1, 1);
		song->set_order(2, 2);
		// At speed 1 each tick plays one whole row, so ticks and rows can be counted as one.
		song->set_speed(1);
		for (const Cell &c : r.cells)
			put(0, c);
		mixer.reset(new RecordingMixer(64));
		player.reset(new ZTPlayer(mixer.get(), song.get()));
		player->play_start_song();
		// An empty list marks the last case, where only the end position counts. Ticks 1 to 64
		// play rows 0 to 63, and the 65th plays the row the break chose. The current row already
		// points one further, at 3.
		if (r.rows.empty()) {
			for (int t = 0; t < 65; t++)
				mixer->tick_once();
			EXPECT_EQ(player->get_current_order(), 1);
			EXPECT_EQ(player->get_current_row(), 3); // row 2 of order 1 played
			continue;
		}
		// The row is known before its tick, its order once the row started.
		std::vector<int> seen;
		for (size_t t = 0; t < r.rows.size(); t++) {
			const int row = player->get_current_row();
			mixer->tick_once();
			seen.push_back(player->get_current_order() * 100 + row);
		}
		EXPECT_EQ(seen, r.rows);
	}
}

// Unlike the D slide, N also moves on tick 0: from 64, N01 gives 63 at once and 58 at the end of
// its row. N20 climbs by 2 up to the limit of 64, and NF4 takes 4 off on tick 0 only.
TEST_F(ZTEffectsTest, ChannelVolumeSlideWithANoteLeavesTheNoteAlone) {
	give_sample(0);
	start({ { 0, 0, 60, 0, N, 'N', 0x01 }, { 1, 0, N, N, N, 'N', 0x20 }, { 2, 0, N, N, N, 'N', 0xF4 } });
	const std::vector<int> volumes = record(18, [](const ZTPlayer::Channel_Control &c) { return (int)c.channel_volume; });
	const std::vector<int> expected = { 63, 62, 61, 60, 59, 58, 60, 62, 64, 64, 64, 64, 60, 60, 60, 60, 60, 60 };
	EXPECT_EQ(volumes, expected);
	// A single start from index 0, and a note volume still at the sample's 32, show that the slide
	// touched neither the note nor its own volume.
	ASSERT_EQ(mixer->starts.size(), 1u);
	EXPECT_EQ(mixer->state[0].start_index, 0);
	EXPECT_EQ(player->get_channel(0).volume, 32);
}

// A pan of 512 means surround; ordinary pans end at 255. S84 gives 64 and S8F gives 255, so the
// sixteen steps are no plain multiple: 4 * 17 would be 68, and 15 * 16 would be 240.
TEST_F(ZTEffectsTest, SurroundPanbrelloAndThePansThatEndIt) {
	struct Row {
		const char *name;
		std::vector<Cell> cells;
		std::vector<int> pans; // after the first tick of rows 0, 1, 2
	};
	const Row rows[] = {
		{ "Y on a surround channel does nothing", { { 0, 0, 60, 0, N, 'Y', 0x4F }, { 1, 0, N, N, N, 'Y', 0x00 } }, { 512, 512, 512 } },
		{ "X ends the surround", { { 0, 0, 60, 0, N, 0, 0 }, { 1, 0, N, N, N, 'X', 0x80 }, { 2, 0, N, N, N, 'S', 0x91 } }, { 512, 128, 512 } },
		{ "S8x ends the surround", { { 0, 0, 60, 0, N, 0, 0 }, { 1, 0, N, N, N, 'S', 0x84 }, { 2, 0, N, N, N, 'S', 0x8F } }, { 512, 64, 255 } },
		// The sine starts at 0; row 2 keeps where row 1's sway ended.
		{ "panbrello sways around the channel pan", { { 0, 0, 60, 0, N, 'X', 0x80 }, { 1, 0, N, N, N, 'Y', 0x4F }, { 2, 0, N, N, N, 0, 0 } }, { 128, 128, 152 } },
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.name);
		song.reset(new ZTSong);
		song->set_channel_surround(0, true);
		give_sample(0);
		song->set_speed(3);
		song->set_order(0, 0);
		for (const Cell &c : r.cells)
			put(0, c);
		mixer.reset(new RecordingMixer(64));
		player.reset(new ZTPlayer(mixer.get(), song.get()));
		player->play_start_song();
		std::vector<int> pans;
		// With speed 3, one tick is read and two more finish the row. Those later ticks have to
		// run, since the panbrello moves the pan on them.
		for (int row = 0; row < 3; row++) {
			mixer->tick_once();
			pans.push_back(player->get_channel(0).pan);
			mixer->tick_once();
			mixer->tick_once();
		}
		EXPECT_EQ(pans, r.pans);
	}
	// The panbrello row moves the pan on its later ticks (positions 4 and 8).
	song.reset(new ZTSong);
	give_sample(0);
	// The same sway, now read on every tick: the last two values work out to 140 and 152, and 152
	// is what the table above finds on row 2.
	start({ { 0, 0, 60, 0, N, 'X', 0x80 }, { 1, 0, N, N, N, 'Y', 0x4F } }, 3);
	const std::vector<int> pans = record(6, [](const ZTPlayer::Channel_Control &c) { return (int)c.pan; });
	EXPECT_EQ(pans, (std::vector<int>{ 128, 128, 128, 128, 128 + (15 * 6 / 15) * 2, 128 + (15 * 12 / 15) * 2 }));
}

// The same waveform number picks different shapes: 1 is a square for vibrato but a ramp for
// tremolo. The sine peaks at tick 4, where position 4 * 16 = 64 is a quarter of 256, and reaches
// the 56 that the square holds throughout. Fine vibrato gives 56 / 4 = 14.
TEST_F(ZTEffectsTest, VibratoAndTremoloNumberTheirSquareAndRampTheOtherWayRound) {
	struct Row {
		const char *name;
		int waveform; // S3x or S4x
		char command;
		int parameter;
		std::vector<int> values; // output period minus period, or output volume
	};
	// Speed 4 per tick (x4 = 16 steps of 256), depth 15.
	const Row rows[] = {
		{ "vibrato 0 is a sine", 0x30, 'H', 0x4F, { 0, 20, 40, 52, 56, 52 } },
		{ "vibrato 1 is a square", 0x31, 'H', 0x4F, { 56, 56, 56, 56, 56, 56 } },
		{ "vibrato 2 is a ramp", 0x32, 'H', 0x4F, { 0, 4, 12, 20, 28, 36 } },
		{ "fine vibrato is a quarter", 0x31, 'U', 0x4F, { 14, 14, 14, 14, 14, 14 } },
		{ "tremolo 1 is a ramp", 0x41, 'R', 0x4F, { 32, 35, 39, 43, 47, 50 } },
		{ "tremolo 2 is a square", 0x42, 'R', 0x4F, { 61, 61, 61, 61, 61, 61 } },
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.name);
		song.reset(new ZTSong);
		give_sample(0);
		start({ { 0, 0, 60, 0, N, 'S', r.waveform }, { 1, 0, N, N, N, r.command, r.parameter } });
		// Row 0 only sets the waveform; its six ticks are played and their values dropped, so the
		// next record() begins on row 1.
		record(6, [](const ZTPlayer::Channel_Control &) { return 0; });
		const bool tremolo = r.command == 'R';
		EXPECT_EQ(record(6, [tremolo](const ZTPlayer::Channel_Control &c) { return tremolo ? (int)c.output_volume : c.output_period - c.period; }), r.values);
	}
}

TEST_F(ZTEffectsTest, TremorArpeggioRetriggerAndNoteCutAndDelay) {
	struct Row {
		const char *name;
		Cell cell;
		// Index into the array of four values read after each tick below.
		int what; // 0 output volume, 1 period offset, 2 starts so far, 3 volume
		std::vector<int> values;
	};
	const Row rows[] = {
		{ "I21 is two on, one off", { 0, 0, 60, 0, N, 'I', 0x21 }, 0, { 32, 32, 0, 32, 32, 0 } },
		{ "J47 steps a major chord", { 0, 0, 60, 0, N, 'J', 0x47 }, 1, { 0, -256, -448, 0, -256, -448 } },
		{ "Q02 restarts every second tick", { 0, 0, 60, 0, N, 'Q', 0x02 }, 2, { 1, 1, 2, 2, 3, 3 } },
		{ "Q92 adds one at each restart", { 0, 0, 60, 0, N, 'Q', 0x92 }, 3, { 32, 32, 33, 33, 34, 34 } },
		{ "SC2 cuts from tick 2", { 0, 0, 60, 0, N, 'S', 0xC2 }, 3, { 32, 32, 0, 0, 0, 0 } },
		{ "SD3 starts the note on tick 3", { 0, 0, 60, 0, N, 'S', 0xD3 }, 2, { 0, 0, 0, 1, 1, 1 } },
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.name);
		song.reset(new ZTSong);
		// Linear slides make a semitone 64 period units at any pitch, so J47 gives -4 * 64 = -256
		// and -7 * 64 = -448.
		song->set_linear_slides(true);
		give_sample(0);
		start({ r.cell });
		std::vector<int> got;
		int base = 0;
		for (int t = 0; t < 6; t++) {
			mixer->tick_once();
			const ZTPlayer::Channel_Control &c = player->get_channel(0);
			// The reference is the channel's period on tick 0, before the arpeggio has left the
			// root note.
			if (t == 0)
				base = c.period;
			const int values[4] = { c.output_volume, c.output_period - base, (int)mixer->starts.size(), c.volume };
			got.push_back(values[r.what]);
		}
		EXPECT_EQ(got, r.values);
	}
}

// Speed 1 plays one command per tick. Z below 0x80 sets the cutoff, 0x40 giving 128 and 0x7F the
// full 255; Z83 sets the resonance to 3 * 16 = 48; and ZFF fills the reverb send without touching
// either.
TEST_F(ZTEffectsTest, FilterOffsetAndSendCommands) {
	song->set_instruments(false);
	give_sample(0);
	start({ { 0, 0, 60, 0, N, 'Z', 0x7F }, { 1, 0, N, N, N, 'Z', 0x40 }, { 2, 0, N, N, N, 'Z', 0x83 }, { 3, 0, N, N, N, 'Z', 0xFF }, { 4, 0, 60, 0, N, 'O', 0x12 }, { 5, 0, 60, 0, N, 'S', 0xA1 }, { 6, 0, N, N, N, 'S', 0x13 } }, 1);
	// Packs both values into one number: 128048 is cutoff 128 with resonance 48.
	const std::vector<int> cutoffs = record(4, [](const ZTPlayer::Channel_Control &c) { return c.filter.cutoff * 1000 + c.filter.resonance; });
	EXPECT_EQ(cutoffs, (std::vector<int>{ 255000, 128000, 128048, 128048 }));
	EXPECT_EQ(player->get_channel(0).reverb_send, 255);
	mixer->tick_once();
	// O12 starts the note at 0x12 * 256. SA1 on the next row then adds 0x10000 on top of that
	// remembered offset, giving 0x11200.
	EXPECT_EQ(mixer->state[0].start_index, 0x1200);
	mixer->tick_once();
	EXPECT_EQ(player->get_channel(0).sample_start_index, 0x11200);
	mixer->tick_once();
	EXPECT_EQ(player->get_channel(0).chorus_send, 3 * 17);
	// No filter for cutoff 255, otherwise the voice's filter follows the channel's.
	EXPECT_TRUE(mixer->state[0].filter_enabled);
	EXPECT_EQ(mixer->state[0].cutoff, 128);
	EXPECT_EQ(mixer->state[0].resonance, 48);
}

// The frequency sent depends on the note and not on the sample's C5 speed: an octave above note 60
// doubles it to 133952, whether the speed is 8363, 22050, 44100 or 0.
TEST_F(ZTEffectsTest, MixingFrequenciesForEveryC5Speed) {
	struct Row {
		const char *name;
		bool linear;
		int c5, note;
		int32_t frequency;
	};
	const Row rows[] = {
		{ "linear note 60 at 8363", true, 8363, 60, 66976 },
		{ "linear note 72 at 8363", true, 8363, 72, 2 * 66976 },
		{ "linear note 72 at 22050", true, 22050, 72, 2 * 66976 },
		{ "linear note 72 at C5 0", true, 0, 72, 2 * 66976 },
		{ "Amiga note 60 at 8363", false, 8363, 60, 66976 },
		{ "Amiga note 72 at 44100", false, 44100, 72, 2 * 66976 },
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.name);
		song.reset(new ZTSong);
		song->set_linear_slides(r.linear);
		give_sample(0, r.c5);
		start({ { 0, 0, r.note, 0, N, 0, 0 } });
		mixer->tick_once();
		// Periods are whole numbers: the octave is exact, other notes within 1%.
		EXPECT_NEAR(mixer->state[0].frequency, r.frequency, r.frequency / 100);
		EXPECT_GT(player->get_channel(0).period, 0);
	}

	// C5 speeds of 0 and 1 are taken as 2 wherever the player divides by
	// them; the stored speed stays as given.
	std::vector<int32_t> sent;
	for (int c5 : { 2, 1, 0 }) {
		song.reset(new ZTSong);
		ZTSample_ID id = give_sample(0, c5);
		start({ { 0, 0, 60, 0, N, 'J', 0x47 } });
		// The third tick of J47 plays the step of 7, so the arpeggio's own use of the C5 speed is
		// covered too.
		for (int t = 0; t < 3; t++)
			mixer->tick_once();
		sent.push_back(mixer->state[0].frequency);
		EXPECT_EQ(store.get_c5_freq(id), c5);
	}
	// Without this check, three equal zeros would pass the two comparisons below.
	EXPECT_GT(sent[0], 0);
	EXPECT_EQ(sent[1], sent[0]);
	EXPECT_EQ(sent[2], sent[0]);
}

// A fade starts from 1024 and loses the fadeout on each tick, so 256 takes 1024 / 256 = 4 ticks:
// from the envelope's end at tick 4 to a stop at 8, or from the note-off at tick 6 to a stop at
// 10.
TEST_F(ZTEffectsTest, MixingEnvelopesFadeoutAndStops) {
	struct Row {
		const char *name;
		int end_value, fadeout;
		bool key_off; // a note-off on row 1 (tick 6)
		int stopped_by;
		int volume_at_30; // -1: stopped
	};
	const Row rows[] = {
		// The envelope's last node is at tick 4.
		{ "an envelope ending on 0 stops the voice at its end", 0, 0, false, 4, -1 },
		{ "one ending on another value starts the fadeout", 32, 256, false, 8, -1 },
		{ "a fadeout of 0 holds a fading voice for ever", 32, 0, false, -1, 64 },
		{ "a fadeout of 256 silences a released voice within four ticks", 64, 256, true, 10, -1 },
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.name);
		song.reset(new ZTSong);
		give_sample(0, 8363, 64);
		ZTInstrument *ins = give_instrument(0, 0);
		ins->set_volume_fadeout((uint16_t)r.fadeout);
		ZTEnvelope *env = ins->get_volume_envelope();
		env->set_enabled(true);
		env->set_position(1, 4, r.end_value);
		if (r.key_off) {
			// An envelope left on would reach its end at tick 4 and start the fade there, ahead of
			// the note-off; with it off, the release alone does so.
			env->set_enabled(false);
		}
		std::vector<Cell> cells = { { 0, 0, 60, 0, N, 0, 0 } };
		if (r.key_off)
			cells.push_back({ 1, 0, ZTNote::OFF, N, N, 0, 0 });
		start(cells);
		int stopped = -1;
		for (int t = 0; t < 31; t++) {
			mixer->tick_once();
			// Keeps the first tick with voice 0 silent; -1 remains when it sounds through all 31
			// ticks.
			if (stopped == -1 && !mixer->active[0])
				stopped = t;
		}
		EXPECT_EQ(stopped, r.stopped_by);
		if (r.volume_at_30 >= 0)
			EXPECT_EQ(mixer->state[0].volume, (int)((int64_t)64 * 1024 * 255 * 256 * r.end_value * 48 * 128 >> 43));
		else
			EXPECT_FALSE(mixer->active[0]);
	}
}

// The stereo results fit pan + envelope * (128 - |pan - 128|) / 32, a swing that narrows towards
// either side. Pan 64 with 32 gives 64 + 64 = 128; pan 200 has 56 to swing, so 32 gives 256, held
// at 255, and -16 gives 172.
TEST_F(ZTEffectsTest, MixingPansWithTheEnvelopeStereoAndSurround) {
	struct Row {
		const char *name;
		bool stereo, surround;
		int pan_command; // X parameter, -1 none
		int envelope; // constant pan envelope value, -99 none
		int sent;
	};
	const Row rows[] = {
		{ "pan 64 with envelope 32 gives 128", true, false, 64, 32, 128 },
		{ "pan 200 with envelope 32 clamps to 255", true, false, 200, 32, 255 },
		{ "pan 200 with envelope -16", true, false, 200, -16, 172 },
		{ "non-stereo songs send 128", false, false, 10, -99, 128 },
		{ "non-stereo songs send 128 for surround too", false, true, -1, -99, 128 },
		{ "surround passes through in stereo songs", true, true, -1, 32, 512 },
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.name);
		song.reset(new ZTSong);
		song->set_stereo(r.stereo);
		song->set_channel_surround(0, r.surround);
		give_sample(0, 8363, 64);
		ZTInstrument *ins = give_instrument(0, 0);
		if (r.envelope != -99) {
			ZTEnvelope *env = ins->get_pan_envelope();
			env->set_enabled(true);
			env->set_position(0, 0, r.envelope);
			// Two nodes of equal value keep the envelope constant, so the result does not hang on
			// which tick is read.
			env->set_position(1, 30, r.envelope);
		}
		start({ { 0, 0, 60, 0, N, r.pan_command >= 0 ? 'X' : (char)0, r.pan_command < 0 ? 0 : r.pan_command } });
		mixer->tick_once();
		EXPECT_EQ(mixer->state[0].pan, r.sent);
	}
}

// The instrument's default cutoff and resonance reach the mixer doubled, 50 as 100 and 10 as 20,
// and S12 sends 2 * 17 = 34 to the chorus.
TEST_F(ZTEffectsTest, MixingFiltersAutoVibratoAndSends) {
	give_sample(0, 8363, 64);
	ZTInstrument *ins = give_instrument(0, 0);
	ins->set_filter_use_default_cutoff(true);
	ins->set_filter_default_cutoff(50);
	ins->set_filter_use_default_resonance(true);
	ins->set_filter_default_resonance(10);
	song->set_reverb_mode(ZTSong::REVERB_MODE_3);
	song->set_chorus_delay_ms(7);
	start({ { 0, 0, 60, 0, N, 'S', 0x12 } });
	mixer->tick_once();
	EXPECT_TRUE(mixer->state[0].filter_enabled);
	EXPECT_EQ(mixer->state[0].cutoff, 100);
	EXPECT_EQ(mixer->state[0].resonance, 20);
	EXPECT_EQ(mixer->state[0].chorus, 34);
	EXPECT_EQ(mixer->reverb_mode, 3);
	EXPECT_EQ(mixer->chorus[0], 7u);

	// Filters off: every voice gets the filter call with no filter.
	player->set_filters_enabled(false);
	mixer->tick_once();
	EXPECT_FALSE(mixer->state[0].filter_enabled);
	EXPECT_EQ(mixer->state[0].cutoff, 0);
	EXPECT_EQ(mixer->state[0].resonance, 0);

	// The filter envelope scales the cutoff: value 32 + 32 = 64 keeps it.
	player->set_filters_enabled(true);
	ZTEnvelope *env = ins->get_pitch_filter_envelope();
	env->set_enabled(true);
	ins->set_pitch_use_as_filter(true);
	env->set_position(0, 0, 32);
	env->set_position(1, 30, -32);
	// Starting over plays the note again with its filter envelope at the first node, so the next
	// tick reads the value 32 and not one from midway.
	player->play_start_song();
	mixer->tick_once();
	EXPECT_EQ(mixer->state[0].cutoff, 100 * 255 / 255);
	// These ticks run past the last node at tick 30, where -32 + 32 = 0 scales the cutoff to
	// nothing.
	for (int t = 0; t < 31; t++)
		mixer->tick_once();
	EXPECT_EQ(mixer->state[0].cutoff, 0); // envelope 0: cutoff 0
}

TEST_F(ZTEffectsTest, MixingAutoVibratoStepsBySpeedAndSweepsByRate) {
	// Speed 32 steps the position: a cycle of 8 ticks. Rate 128 grows the
	// sweep to depth 16 within 32 ticks.
	give_sample(0, 8363, 64);
	ZTSample *s = song->get_sample(0);
	s->set_vibrato_type(ZTSample::VIBRATO_SQUARE);
	s->set_vibrato_depth(16);
	s->set_vibrato_speed(32);
	s->set_vibrato_rate(128);
	start({ { 0, 0, 60, 0, N, 0, 0 } });
	std::vector<int32_t> sent;
	for (int t = 0; t < 56; t++) {
		mixer->tick_once();
		sent.push_back(mixer->state[0].frequency);
	}
	// By tick 40 the sweep is at full depth, so ticks one cycle of 8 apart must match; earlier the
	// growing depth would make them differ. Half a cycle is 4 ticks, and the last pair compares
	// ticks 47 and 55, the end of the recording.
	for (int t = 40; t < 48; t++) {
		SCOPED_TRACE(t);
		EXPECT_EQ(sent[t], sent[t + 8]);
		// The square's halves sit on either side of the plain note.
		EXPECT_NE(sent[t] > 66976, sent[t + 4] > 66976);
	}
	EXPECT_EQ(sent[0], 66976); // the sweep starts at 0
}

TEST_F(ZTEffectsTest, MixingKeepsTheCombinedPeriodOnTheTable) {
	// A hard upward slide takes the period to its floor, a square
	// auto-vibrato pulls it lower and a full upward pitch envelope lower
	// still: what is sent is the table's first entry, never a wrapped one.
	song->set_linear_slides(true);
	give_sample(0, 8363, 64);
	ZTSample *s = song->get_sample(0);
	s->set_vibrato_type(ZTSample::VIBRATO_SQUARE);
	s->set_vibrato_depth(255);
	// At speed 1, twelve ticks cover only 12 of the 256 positions, so the square stays on its
	// first half and pulls one way throughout.
	s->set_vibrato_speed(1);
	s->set_vibrato_rate(255);
	ZTInstrument *ins = give_instrument(0, 0);
	ZTEnvelope *env = ins->get_pitch_filter_envelope();
	env->set_enabled(true);
	env->set_position(0, 0, 32);
	env->set_position(1, 30, 32);
	// F7F takes 127 * 4 = 508 units off the period on each later tick, nearly eight semitones,
	// from a note that is already very high. F00 repeats it from memory, so the slide keeps
	// pushing against the floor on row 1.
	start({ { 0, 0, 119, 0, N, 'F', 0x7F }, { 1, 0, N, N, N, 'F', 0x00 } });
	int32_t highest = 0;
	for (int t = 0; t < 12; t++) {
		mixer->tick_once();
		// Checked on every tick, since a period that left the table could show up on one tick and
		// be gone by the last.
		ASSERT_GT(mixer->state[0].frequency, 0) << t;
		highest = std::max(highest, mixer->state[0].frequency);
	}
	EXPECT_EQ(player->get_channel(0).period, 0);
	// base is the table frequency that corresponds to the 66976 sent for note 60. Scaling the
	// table's entry for period 1 by 66976 / base gives the highest frequency the mixer may see;
	// multiplying in 64 bits before the division keeps the precision.
	const int64_t base = ZTTables::get_linear_frequency(ZTTables::get_linear_period(120, 0));
	EXPECT_EQ(highest, (int32_t)((int64_t)ZTTables::get_linear_frequency(1) * 66976 / base));
}

} // namespace
