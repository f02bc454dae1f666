// The pattern store: a random sequence of writes, erases, shrinks and grows
// against a Python dict model driven by the same sequence, the edge cases of
// the sorted event list, the length limit of 16-bit positions, refused
// allocations, and the scripted-note lookups.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "modules/zarle/zt_pattern.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/pool_probe.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace {

// Exercises the pattern's event list from outside: cells go in through set_note, come back through
// get_note, and are compared with hand-worked values or a Python script's output. make_note builds
// a cell whose unset fields hold 255, except the parameter, which is 0. cells_of turns a pattern
// into text, so two patterns, or a pattern and the script's lines, compare as plain lists. A write
// returns true on failure, so a good write is checked with a FALSE assertion. Probes and captures
// work by scope and cover the calls made while they are alive.
ZTNote make_note(int p_note, int p_instrument = 255, int p_volume = 255, int p_command = 255, int p_parameter = 0) {
	ZTNote n;
	n.note = (uint8_t)p_note;
	n.instrument = (uint8_t)p_instrument;
	n.volume = (uint8_t)p_volume;
	n.command = (uint8_t)p_command;
	n.parameter = (uint8_t)p_parameter;
	return n;
}

/* Every non-empty cell as text, in row then column order. */
std::vector<std::string> cells_of(const ZTPattern &p_pattern) {
	std::vector<std::string> out;
	for (int row = 0; row < p_pattern.get_length(); row++) {
		for (int column = 0; column < ZTPattern::WIDTH; column++) {
			ZTNote n = p_pattern.get_note((uint8_t)column, (uint16_t)row);
			if (n.is_empty())
				continue;
			std::ostringstream s;
			s << "cell " << row << " " << column << " " << (int)n.note << " " << (int)n.instrument << " " << (int)n.volume << " " << (int)n.command << " " << (int)n.parameter;
			out.push_back(s.str());
		}
	}
	return out;
}

TEST(ZTPatternStore, RandomEditsMatchADictModel) {
	TempFolder folder("zt-pattern");
	for (int seed : { 1, 2, 3 }) {
		SCOPED_TRACE(seed);
		const std::string path = folder.at("ops" + std::to_string(seed));
		ASSERT_TRUE(run_fixture_script("modules/zarle/make_modules.py", { "pattern-ops", path, std::to_string(seed), "3000" }));
		std::ifstream in(path);
		ZTPattern pattern;
		std::vector<std::string> expected;
		// Starts at -1, which is no valid length, so an operations file without a length_is line
		// fails the comparison after the loop.
		int expected_length = -1;
		std::string line;
		ReportCapture capture;
		while (std::getline(in, line)) {
			std::istringstream s(line);
			std::string op;
			s >> op;
			if (op == "set") {
				int row, column, note, instrument, volume, command, parameter;
				s >> row >> column >> note >> instrument >> volume >> command >> parameter;
				// The file gives the row before the column, while set_note takes the column first.
				ASSERT_FALSE(pattern.set_note((uint8_t)column, (uint16_t)row, make_note(note, instrument, volume, command, parameter))) << line;
			} else if (op == "erase") {
				int row, column;
				s >> row >> column;
				// An erase is a write of an empty ZTNote, which removes the cell's event.
				ASSERT_FALSE(pattern.set_note((uint8_t)column, (uint16_t)row, ZTNote())) << line;
			} else if (op == "length") {
				int length;
				s >> length;
				pattern.set_length((uint16_t)length);
			} else if (op == "cell") {
				// Kept as the raw line, so cells_of has to print the same fields in the same order
				// and spacing.
				expected.push_back(line);
			} else if (op == "length_is") {
				s >> expected_length;
			}
		}
		EXPECT_EQ(pattern.get_length(), expected_length);
		EXPECT_EQ(cells_of(pattern), expected);
		// Catches an erased cell that stays in the list as an empty event: cells_of skips empty
		// cells and would not show it.
		EXPECT_EQ(pattern.get_event_count(), expected.size());
		EXPECT_EQ(pattern.is_empty(), expected.empty());
		EXPECT_TRUE(capture.empty());
	}
}

TEST(ZTPatternStore, EmptyCellWritesAllocateNothingAndFreeTheLastEvent) {
	ZTPattern pattern;
	{
		PoolProbe::Session probe;
		EXPECT_FALSE(pattern.set_note(3, 3, ZTNote()));
		EXPECT_TRUE(probe->alloc_sizes.empty());
	}
	EXPECT_TRUE(pattern.is_empty());
	EXPECT_FALSE(pattern.set_note(3, 3, make_note(10)));
	EXPECT_FALSE(pattern.is_empty());
	EXPECT_FALSE(pattern.set_note(3, 3, ZTNote()));
	EXPECT_TRUE(pattern.is_empty());
}

TEST(ZTPatternStore, ReverseWritesGiveTheSameListAndUnwrittenCellsAreQuiet) {
	ZTPattern forward, reverse;
	for (int row = 0; row < 64; row++)
		forward.set_note((uint8_t)(row % 7), (uint16_t)row, make_note(row));
	for (int row = 63; row >= 0; row--)
		reverse.set_note((uint8_t)(row % 7), (uint16_t)row, make_note(row));
	EXPECT_EQ(cells_of(forward), cells_of(reverse));
	ReportCapture capture;
	// Column 50 is in range but unwritten. Column 255 is past the width and still quiet, unlike
	// column 64 in RangeReports; 255 is also what the script lookup gives for "no channel".
	EXPECT_TRUE(forward.get_note(50, 2).is_empty());
	EXPECT_TRUE(forward.get_note(255, 2).is_empty());
	EXPECT_TRUE(capture.empty());
}

TEST(ZTPatternStore, ShrinkDropsExactlyTheRowsPastTheNewEnd) {
	ZTPattern pattern;
	// Writes 22 events in the last column, at rows 0, 3, ..., 63, so a cut at the wrong place
	// changes the count.
	for (int row = 0; row < 64; row += 3)
		pattern.set_note(63, (uint16_t)row, make_note(1));
	// The first cell of row 32 is the first position past the new end. It must go, while column 63
	// of row 30 must stay.
	pattern.set_note(0, 32, make_note(2));
	pattern.set_length(32);
	EXPECT_EQ(pattern.get_length(), 32);
	EXPECT_EQ(pattern.get_event_count(), 11u); // rows 0, 3, ..., 30
	// A length of 0 is refused and leaves the length at 32.
	pattern.set_length(0);
	EXPECT_EQ(pattern.get_length(), 32);
	// Growing back only adds empty rows: the events dropped by the shrink do not return.
	pattern.set_length(64);
	EXPECT_EQ(pattern.get_event_count(), 11u);
	EXPECT_TRUE(pattern.get_note(0, 32).is_empty());
}

TEST(ZTPatternStore, LengthsPastSixteenBitPositionsAreRefused) {
	ZTPattern pattern;
	// 1024 rows of 64 columns are 65536 cells, and the last one, 1023 * 64 + 63 = 65535, is the
	// largest 16-bit value. One more row would start at 65536, which wraps to 0 and would collide
	// with row 0.
	pattern.set_length(1024);
	EXPECT_EQ(pattern.get_length(), 1024);
	EXPECT_FALSE(pattern.set_note(63, 1023, make_note(5)));
	EXPECT_EQ(pattern.get_note(63, 1023).note, 5);
	EXPECT_TRUE(pattern.get_note(63, 0).is_empty());
	ReportCapture capture;
	pattern.set_length(1025);
	EXPECT_EQ(pattern.get_length(), 1024);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().error, "Index p_length out of size (1025).");
}

TEST(ZTPatternStore, RangeReports) {
	ZTPattern pattern;
	const struct {
		int column, row;
		const char *report;
	} rows[] = {
		{ 64, 0, "Condition ' p_column>=WIDTH ' is true. returned: true" },
		{ 0, 64, "Condition ' p_row>=length ' is true. returned: true" },
	};
	for (const auto &row : rows) {
		// A fresh capture for each row keeps the count at one report per refused write.
		ReportCapture capture;
		EXPECT_TRUE(pattern.set_note((uint8_t)row.column, (uint16_t)row.row, make_note(1)));
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().error, row.report);
	}
	ReportCapture capture;
	EXPECT_TRUE(pattern.get_note(64, 0).is_empty());
	EXPECT_TRUE(pattern.get_note(0, 64).is_empty());
	EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "Condition ' p_column>=WIDTH ' is true. returned: ZTNote()", "Condition ' p_row>=length ' is true. returned: ZTNote()" }));
	EXPECT_TRUE(pattern.is_empty());
}

TEST(ZTPatternStore, RefusedGrowthKeepsTheListAndReportsOnce) {
	ZTPattern pattern;
	for (int column = 0; column < 16; column++)
		pattern.set_note((uint8_t)column, 0, make_note(column));
	{
		// The 17th event needs a larger block: refuse it.
		ReportCapture capture;
		PoolProbe::Session probe;
		// With 0 the very first reallocation fails. Growing a full list goes through realloc,
		// while the first event of a pattern goes through alloc, so the second half of the test
		// refuses allocs instead and expects another message.
		probe->refuse_reallocs_after = 0;
		EXPECT_TRUE(pattern.set_note(20, 0, make_note(99)));
		EXPECT_EQ(capture.texts(), std::vector<std::string>{ "Can't resize event list" });
	}
	EXPECT_EQ(pattern.get_event_count(), 16u);
	EXPECT_TRUE(pattern.get_note(20, 0).is_empty());
	// Reads every old event back, since a failed growth must neither lose the old block nor leave
	// a gap at the place meant for column 20.
	for (int column = 0; column < 16; column++)
		EXPECT_EQ(pattern.get_note((uint8_t)column, 0).note, column);

	ZTPattern fresh;
	{
		ReportCapture capture;
		PoolProbe::Session probe;
		probe->refuse_allocs_after = 0;
		EXPECT_TRUE(fresh.set_note(0, 0, make_note(1)));
		EXPECT_EQ(capture.texts(), std::vector<std::string>{ "Can't resize event list to 1" });
	}
	EXPECT_TRUE(fresh.is_empty());
	EXPECT_EQ(fresh.get_event_count(), 0u);
}

TEST(ZTPatternScript, SourceChannelsAndTransforms) {
	ZTPattern pattern;
	ZTNote source = make_note(60, 4);
	pattern.set_note(2, 0, source);
	pattern.set_note(2, 1, make_note(62, 4));

	const struct {
		int column;
		int32_t sign;
		int instrument;
		int command, parameter;
		int volume;
		int target;
		int note, instrument_out; // the transformed note, 255 for empty
	} rows[] = {
		{ 0, '-', 0, 255, 0, 255, 255, 255, 255 }, // column 0 - 1: no channel
		{ 5, 0, 2, '^', 0x12, 255, 2, 74, 4 }, // up one octave and two
		{ 5, 0, 2, 'v', 0x10, 9, 2, 48, 9 }, // down one octave, instrument override
		{ 0, '+', 1, 'v', 0x5f, 255, 2, 0, 4 }, // falls to 0
		{ 4, '-', 1, '^', 0x50, 255, 2, 119, 4 }, // rises to 119
		{ 5, 0, 70, 255, 0, 255, 255, 255, 255 }, // not a channel
	};
	// A signed source counts from the script's own column, with the stored number one less than
	// the distance: 0 + (1 + 1) = 2 and 4 - (1 + 1) = 2. Without a sign the number is the channel
	// itself. The parameter's high digit counts octaves and its low digit semitones, so 0x12 gives
	// 60 + 12 + 2 = 74. Results are clamped to 0..119: 60 - 75 becomes 0 and 60 + 60 becomes 119.
	// A volume other than 255 replaces the instrument.
	for (const auto &row : rows) {
		SCOPED_TRACE(row.column * 1000 + row.target);
		ZTNote script = make_note(ZTNote::SCRIPT, row.instrument, row.volume, row.command, row.parameter);
		// make_note does not set the sign, so it is filled in here before the cell is stored.
		script.script_source_sign = row.sign;
		pattern.set_note((uint8_t)row.column, 10, script);
		EXPECT_EQ(pattern.get_scripted_note_target_channel((uint8_t)row.column, 10), row.target);
		ZTNote out = pattern.get_transformed_script_note((uint8_t)row.column, 10);
		EXPECT_EQ(out.note, row.note);
		EXPECT_EQ(out.instrument, row.instrument_out);
		// Removes the script cell so that the next table row, often in another column, is the only
		// script at row 10.
		pattern.set_note((uint8_t)row.column, 10, ZTNote());
	}

	// A clone copies the source column below the script cell, transformed, up
	// to the next script cell; removing it empties the same rows.
	ZTNote script = make_note(ZTNote::SCRIPT, 2, 255, '^', 0x01);
	pattern.set_note(7, 20, script);
	pattern.set_note(7, 23, script);
	// Source rows count from the script cell: row 21 takes row 1 of channel 2, so 62 + 1 semitone
	// = 63. The second script at row 23 ends the run and is left alone.
	pattern.scripted_clone(7, 20);
	EXPECT_EQ(pattern.get_note(7, 21).note, 63);
	EXPECT_TRUE(pattern.get_note(7, 21).cloned);
	EXPECT_TRUE(pattern.get_note(7, 22).cloned); // an empty source cell, marked
	EXPECT_EQ(pattern.get_note(7, 23).note, ZTNote::SCRIPT);
	pattern.scripted_clone_remove(7, 20);
	EXPECT_TRUE(pattern.get_note(7, 21).is_empty());
	EXPECT_TRUE(pattern.get_note(7, 22).is_empty());
	EXPECT_EQ(pattern.get_note(7, 20).note, ZTNote::SCRIPT);
	// True because the scripts in column 7 take their notes from channel 2; no script cell names
	// channel 40.
	EXPECT_TRUE(pattern.update_scripted_clones_sourcing_channel(2));
	EXPECT_FALSE(pattern.update_scripted_clones_sourcing_channel(40));
}

} // namespace
