// Sequencing against libxmp: make_modules.py writes each small song once as a
// MOD file and as a JSON description; the test builds our song from the JSON
// through the model's setters and plays it on the recording mixer, while a
// small libxmp harness plays the MOD file. Per tick the order, row and speed,
// and per row the channels that trigger a note with its note and instrument,
// must agree. Notes are compared up to the one offset between the two note
// numberings (taken from the first trigger).
#include <gtest/gtest.h>
#include <xmp.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/dictionary.h"
#include "core/variant.h"
#include "modules/zarle/zt_player_data.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/temp_folder.h"
#include "tests/support/zt_doubles.h"

namespace {

struct Trigger {
	int channel, note, instrument;
};

struct TickDump {
	int order, row, speed;
	std::vector<Trigger> triggers; // on the tick that starts a row
};

/* The libxmp harness: plays the file and dumps each frame. */
std::vector<TickDump> xmp_dump(const std::string &p_path, int p_ticks) {
	std::vector<TickDump> out;
	xmp_context ctx = xmp_create_context();
	if (xmp_load_module(ctx, p_path.c_str()) != 0) {
		xmp_free_context(ctx);
		return out;
	}
	xmp_start_player(ctx, 44100, 0);
	for (int t = 0; t < p_ticks; t++) {
		if (xmp_play_frame(ctx) != 0)
			break;
		xmp_frame_info fi;
		xmp_get_frame_info(ctx, &fi);
		TickDump d{ fi.pos, fi.row, fi.speed, {} };
		if (fi.frame == 0) {
			for (int c = 0; c < 4; c++) {
				const xmp_event &e = fi.channel_info[c].event;
				if (e.note > 0 && e.note <= XMP_MAX_KEYS)
					d.triggers.push_back({ c, e.note - 1, e.ins - 1 });
			}
		}
		out.push_back(d);
	}
	xmp_end_player(ctx);
	xmp_release_module(ctx);
	xmp_free_context(ctx);
	return out;
}

std::string read_text(const std::string &p_path) {
	std::ifstream in(p_path);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}

class ZTSequencingXmp : public testing::TestWithParam<const char *> {
protected:
	MemorySampleManager store;
	std::unique_ptr<ZTSong> song{ new ZTSong };

	void TearDown() override { song.reset(); }

	/* Our song from the JSON description, through the model's setters. */
	void build(const Dictionary &p_desc) {
		song->set_speed((int)p_desc["speed"]);
		song->set_tempo((int)p_desc["tempo"]);
		const Array orders = p_desc["orders"];
		for (int o = 0; o < orders.size(); o++)
			song->set_order(o, (int)orders[o]);
		for (int s = 0; s < (int)p_desc["samples"]; s++)
			song->get_sample(s)->set_sample_data(store.create(false, false, 64));
		// MOD's stereo layout: channels 0 and 3 left, 1 and 2 right.
		const Array patterns = p_desc["patterns"];
		for (int p = 0; p < patterns.size(); p++) {
			const Array cells = patterns[p];
			for (int i = 0; i < cells.size(); i++) {
				const Array cell = cells[i];
				ZTNote n;
				n.note = (uint8_t)(int)cell[2];
				n.instrument = (uint8_t)(int)cell[3];
				ASSERT_FALSE(song->get_pattern(p)->set_note((uint8_t)(int)cell[1], (uint16_t)(int)cell[0], n));
			}
		}
	}

	std::vector<TickDump> ours(int p_ticks) {
		RecordingMixer mixer(64);
		ZTPlayer player(&mixer, song.get());
		player.play_start_song();
		std::vector<TickDump> out;
		int order = 0, row = 0;
		for (int t = 0; t < p_ticks; t++) {
			const bool row_starts = player.get_tick_counter() >= player.get_speed();
			if (row_starts) {
				order = player.get_current_order();
				row = player.get_current_row();
			}
			mixer.tick_once();
			TickDump d{ order, row, player.get_speed(), {} };
			for (int c = 0; row_starts && c < ZTPlayer::CHANNELS; c++) {
				const ZTPlayer::Channel_Control &ch = player.get_channel(c);
				if (ch.new_note)
					d.triggers.push_back({ c, ch.note, ch.instrument_index });
			}
			out.push_back(d);
		}
		return out;
	}
};

TEST_P(ZTSequencingXmp, AgreesWithLibxmpTickByTick) {
	TempFolder folder("zt-xmp");
	ASSERT_TRUE(run_fixture_script("modules/zarle/make_modules.py", { "songs", folder.path }));
	const std::string name = GetParam();
	Dictionary desc;
	ASSERT_EQ(desc.parse_json(String::utf8(read_text(folder.at(name + ".json")).c_str())), OK);
	build(desc);
	ASSERT_FALSE(HasFatalFailure());

	// Every order once, plus a few rows of the wrap back to the start.
	const int ticks = (((const Array &)desc["orders"]).size() * 64 + 4) * 6;
	const std::vector<TickDump> theirs = xmp_dump(folder.at(name + ".mod"), ticks);
	const std::vector<TickDump> mine = ours(ticks);
	ASSERT_EQ(theirs.size(), mine.size());

	int offset = 0;
	bool have_offset = false;
	int triggers = 0;
	for (size_t t = 0; t < mine.size(); t++) {
		SCOPED_TRACE("tick " + std::to_string(t));
		EXPECT_EQ(mine[t].order, theirs[t].order);
		EXPECT_EQ(mine[t].row, theirs[t].row);
		EXPECT_EQ(mine[t].speed, theirs[t].speed);
		ASSERT_EQ(mine[t].triggers.size(), theirs[t].triggers.size());
		for (size_t i = 0; i < mine[t].triggers.size(); i++) {
			const Trigger &a = mine[t].triggers[i];
			const Trigger &b = theirs[t].triggers[i];
			if (!have_offset) {
				offset = b.note - a.note;
				have_offset = true;
			}
			EXPECT_EQ(a.channel, b.channel);
			EXPECT_EQ(a.note + offset, b.note);
			EXPECT_EQ(a.instrument, b.instrument);
			triggers++;
		}
	}
	EXPECT_GT(triggers, 8);
}

INSTANTIATE_TEST_SUITE_P(Songs, ZTSequencingXmp, testing::Values("one_pattern", "three_patterns", "sparse_chords"));

} // namespace
