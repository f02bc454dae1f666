// The period and frequency tables and conversions against make_modules.py's
// reference of the same formulas, over every note and a spread of finetunes,
// periods and C5 speeds; and the player's period choice by slide mode,
// with C5 speeds below 2 taken as 2.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/dictionary.h"
#include "core/variant.h"
#include "modules/zarle/zt_player_data.h"
#include "modules/zarle/zt_tables.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/temp_folder.h"
#include "tests/support/zt_doubles.h"

namespace {

class ZTTablesTest : public testing::Test {
protected:
	Dictionary ref;

	void SetUp() override {
		TempFolder folder("zt-tables");
		ASSERT_TRUE(run_fixture_script("modules/zarle/make_modules.py", { "tables", folder.at("tables.json") }));
		ASSERT_EQ(ref.parse_json(String::utf8(folder.read("tables.json").c_str())), OK);
	}

	/* Every row [a, b, expected] of a table against a conversion of (a, b). */
	template <typename F>
	void rows(const char *p_key, F p_convert) {
		const Array table = ref[p_key];
		ASSERT_GT(table.size(), 100);
		for (int i = 0; i < table.size(); i++) {
			const Array r = table[i];
			if (r.size() == 3)
				ASSERT_EQ(p_convert((int)r[0], (int)r[1]), (int)r[2]) << p_key << " " << (int)r[0] << " " << (int)r[1];
			else
				ASSERT_EQ(p_convert((int)r[0], 0), (int)r[1]) << p_key << " " << (int)r[0];
		}
	}
};

TEST_F(ZTTablesTest, TablesMatchTheirFormulas) {
	const Array linear = ref["linear_period_to_freq_tab"];
	ASSERT_EQ(linear.size(), ZTTables::LINEAR_PERIOD_STEPS);
	for (int i = 0; i < linear.size(); i++)
		ASSERT_EQ(ZTTables::linear_period_to_freq_tab()[i], (int)linear[i]) << i;
	EXPECT_EQ(ZTTables::linear_period_to_freq_tab()[767], 267857);
	const Array cutoff = ref["filter_cutoff"];
	ASSERT_EQ(cutoff.size(), ZTTables::FILTER_CUTOFF_STEPS);
	for (int i = 0; i < cutoff.size(); i++)
		ASSERT_EQ(ZTTables::filter_cutoff()[i], (float)(int)cutoff[i]) << i;
	EXPECT_EQ(ZTTables::filter_cutoff()[255], 5198.0f);
	const Array vibrato = ref["auto_vibrato_table"];
	ASSERT_EQ(vibrato.size(), ZTTables::AUTO_VIBRATO_STEPS);
	for (int i = 0; i < vibrato.size(); i++)
		ASSERT_EQ(ZTTables::auto_vibrato_table()[i], (int)vibrato[i]) << i;
}

TEST_F(ZTTablesTest, ConversionsMatchTheirFormulas) {
	rows("linear_periods", [](int n, int f) { return ZTTables::get_linear_period((uint16_t)n, f); });
	rows("log_periods", [](int n, int c) { return ZTTables::get_log_period((uint16_t)n, c); });
	rows("old_periods", [](int n, int f) { return (int)ZTTables::get_old_period((uint16_t)n, f); });
	rows("linear_frequencies", [](int p, int) { return ZTTables::get_linear_frequency(p); });
	rows("old_frequencies", [](int p, int) { return ZTTables::get_old_frequency(p); });
	// Out of the table's range: never below period 1, never a shift past 31.
	EXPECT_EQ(ZTTables::get_linear_frequency(-500), ZTTables::get_linear_frequency(1));
	EXPECT_EQ(ZTTables::get_linear_frequency(1 << 30), 0);
	EXPECT_EQ(ZTTables::get_log_period(60, 0), ZTTables::get_log_period(60, 1));
}

/* The period a note on channel 0 starts with, for one sample of the given
 * C5 speed, in either slide mode. */
int start_period(bool p_linear, int p_c5) {
	MemorySampleManager store;
	std::unique_ptr<ZTSong> song(new ZTSong);
	song->set_linear_slides(p_linear);
	ZTSample_ID id = store.create(false, false, 64);
	store.set_c5_freq(id, p_c5);
	song->get_sample(0)->set_sample_data(id);
	ZTNote n;
	n.note = 60;
	n.instrument = 0;
	song->get_pattern(0)->set_note(0, 0, n);
	song->set_order(0, 0);
	RecordingMixer mixer(8);
	ZTPlayer player(&mixer, song.get());
	player.play_start_song();
	mixer.tick_once();
	return player.get_channel(0).period;
}

TEST(ZTPlayerPeriods, SlideModeAndSmallC5Speeds) {
	// Linear: 64 units a semitone, whatever the sample's rate.
	EXPECT_EQ(start_period(true, 8363), ZTTables::get_linear_period(120, 0));
	EXPECT_EQ(start_period(true, 44100), ZTTables::get_linear_period(120, 0));
	EXPECT_EQ(start_period(false, 8363), ZTTables::get_log_period(60, 4181));
	EXPECT_EQ(start_period(false, 8363), 1712); // C5 of an 8363 Hz sample
	// Speeds below 2 from a file play as 2 instead of dividing by zero.
	for (int c5 : { 0, 1 })
		EXPECT_EQ(start_period(false, c5), start_period(false, 2)) << c5;
	EXPECT_EQ(ZTTables::get_old_frequency(1712), 8363);
	// An octave down halves the frequency.
	EXPECT_EQ(2 * ZTTables::get_linear_frequency(ZTTables::get_linear_period(96, 0)), ZTTables::get_linear_frequency(ZTTables::get_linear_period(120, 0)));
}

TEST(ZTFilterControl, EnvelopeScalesTheCutoffAndHertzComeFromTheTable) {
	struct Row {
		int cutoff, envelope_cutoff, resonance;
		int final_cutoff, envelope_after;
	};
	const Row rows[] = {
		{ 100, -1, 20, 100, -1 }, // no filter envelope: the channel's cutoff
		{ 255, -1, 0, 255, -1 }, // 255: no filter at all
		{ 100, 64, 20, 100, 255 }, // a full envelope keeps the cutoff
		{ 100, 32, 20, 49, 127 }, // half: 100 * 127 / 255
		{ 100, 0, 20, 0, 0 },
		{ 255, 64, 0, 254, 255 }, // the envelope turns "no filter" into the top cutoff
		{ 254, 63, 7, 250, 251 }, // 254 * 251 / 255
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(std::to_string(r.cutoff) + " " + std::to_string(r.envelope_cutoff));
		ZTPlayer::Filter_Control f;
		f.cutoff = r.cutoff;
		f.envelope_cutoff = r.envelope_cutoff;
		f.resonance = r.resonance;
		f.process();
		EXPECT_EQ(f.final_cutoff, r.final_cutoff);
		EXPECT_EQ(f.envelope_cutoff, r.envelope_after);
		int hz = -1;
		uint8_t resonance = 0;
		f.set_filter_parameters(&hz, &resonance);
		EXPECT_EQ(hz, (int)ZTTables::filter_cutoff()[r.final_cutoff]);
		EXPECT_EQ(resonance, r.resonance);
	}
}

} // namespace
