// Effects and mixing against libxmp: make_modules.py writes IT songs whose
// channels each run one effect (slides, portamento, vibrato, tremolo,
// arpeggio, tremor, retrigger, cuts, delays, pans, the volume column) or
// one instrument (volume envelopes with sustain and loop, fadeout, pan and
// pitch envelopes, auto-vibrato), in linear and Amiga slide modes. Our loader reads them,
// the player plays them on the recording mixer, and per tick each channel's
// frequency (Hz), volume (0..64, envelopes and fadeout included) and pan
// (0..255) are compared with libxmp's period, volume and pan in the same
// units. Where the two players deliberately differ, the
// difference is a row of the known-differences table; every other tick must
// agree, and every known row must still differ.
#include <gtest/gtest.h>
#include <xmp.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "modules/zarle/event_stream_zarle.h"
#include "modules/zarle/zt_loader_it.h"
#include "modules/zarle/zt_player_data.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/temp_folder.h"
#include "tests/support/zt_doubles.h"

namespace {

constexpr int TICKS = 48;
constexpr int CHANNELS_USED = 7;
constexpr double C5 = 8363.0;

struct ChannelTick {
	double hz = 0;
	int volume = -1, pan = -1;
};

using Dump = std::vector<std::vector<ChannelTick>>; // [tick][channel]

Dump xmp_dump(const std::string &p_path) {
	Dump out;
	xmp_context ctx = xmp_create_context();
	if (xmp_load_module(ctx, p_path.c_str()) != 0) {
		xmp_free_context(ctx);
		return out;
	}
	xmp_module_info mi;
	xmp_get_module_info(ctx, &mi);
	// Channels past the module's own are not libxmp's to report.
	const int used = mi.mod->chn < CHANNELS_USED ? mi.mod->chn : CHANNELS_USED;
	xmp_start_player(ctx, 44100, 0);
	for (int t = 0; t < TICKS && xmp_play_frame(ctx) == 0; t++) {
		xmp_frame_info fi;
		xmp_get_frame_info(ctx, &fi);
		std::vector<ChannelTick> row(CHANNELS_USED);
		for (int c = 0; c < CHANNELS_USED; c++) {
			if (c >= used) {
				row[c].volume = 0;
				continue;
			}
			const xmp_channel_info &ci = fi.channel_info[c];
			// libxmp's periods are Amiga periods times 4096; 428 plays C5.
			row[c].hz = ci.period == 0 ? 0 : C5 * 428.0 * 4096.0 / ci.period;
			row[c].volume = ci.volume;
			row[c].pan = ci.pan;
		}
		out.push_back(row);
	}
	xmp_end_player(ctx);
	xmp_release_module(ctx);
	xmp_free_context(ctx);
	return out;
}

/* The store must outlive the song: the loader creates its samples there. */
Dump our_dump(const std::string &p_path) {
	Dump out;
	ZTFileAccessWrapperImpl file;
	ZTSong song;
	ZTLoader_IT loader(&file);
	if (loader.load_song(p_path.c_str(), &song, false) != ZTLoader::FILE_OK)
		return out;
	RecordingMixer mixer(64);
	ZTPlayer player(&mixer, &song);
	player.play_start_song();
	for (int t = 0; t < TICKS; t++) {
		mixer.tick_once();
		std::vector<ChannelTick> row(CHANNELS_USED);
		for (int c = 0; c < CHANNELS_USED; c++) {
			const int v = player.get_channel_voice(c);
			if (v < 0 || !mixer.active[v]) {
				row[c].volume = 0;
				continue;
			}
			const RecordingMixer::VoiceState &state = mixer.state[v];
			row[c].hz = state.frequency <= 0 ? 0 : state.frequency / 66976.0 * C5;
			// The display volume is 0..65280 for everything at full.
			row[c].volume = (player.get_voice_volume(v) * 64 + 32640) / 65280;
			row[c].pan = state.pan;
		}
		out.push_back(row);
	}
	return out;
}

struct Known {
	const char *song;
	int channel;
	char what; // 'f' frequency, 'v' volume, 'p' pan
	const char *why;
};

// Each row: where the two players differ on purpose, and why.
const Known known_differences[] = {
	{ "slides", 3, 'v', "N with a zero high nibble slides the channel volume on tick 0 too; libxmp on later ticks only" },
	{ "slides", 4, 'p', "P slides by 4 pan units a step on every tick, tick 0 included; libxmp by 1 on later ticks" },
	{ "oscillators", 0, 'f', "vibrato adds to the period in the first half of its cycle (pitch down first); libxmp goes up first" },
	{ "oscillators", 1, 'v', "tremolo swings by (value * depth) >> 7; libxmp's swing is twice as wide" },
	{ "oscillators", 4, 'f', "fine vibrato: the same sign as vibrato" },
	{ "envelopes", 1, 'p', "channel pans scale by 255 / 64 truncating (centre 127, libxmp 128): a full pan envelope doubles that step" },
	{ "envelopes", 3, 'f', "auto-vibrato swings by (sweep * wave) >> 17 (linear) or >> 16, against the period: a quarter of libxmp's depth, the other way round" },
	{ "envelopes", 2, 'f', "pitch envelope heights between nodes are whole units (half semitones), truncated; libxmp bends by fractions" },
};

class ZTEffectsXmp : public testing::TestWithParam<const char *> {};

TEST_P(ZTEffectsXmp, AgreesWithLibxmpTickByTick) {
	TempFolder folder("zt-fx");
	ASSERT_TRUE(run_fixture_script("modules/zarle/make_modules.py", { "effects", folder.path }));
	MemorySampleManager store;
	const std::string name = GetParam();
	const std::string song = name.substr(0, name.find('_'));
	const Dump theirs = xmp_dump(folder.at(name + ".it"));
	const Dump mine = our_dump(folder.at(name + ".it"));
	ASSERT_EQ(theirs.size(), (size_t)TICKS);
	ASSERT_EQ(mine.size(), (size_t)TICKS);

	std::set<std::pair<int, char>> differing;
	for (int t = 0; t < TICKS; t++) {
		for (int c = 0; c < CHANNELS_USED; c++) {
			const ChannelTick &a = mine[t][c];
			const ChannelTick &b = theirs[t][c];
			if (b.volume > 0 && std::fabs(a.hz - b.hz) > b.hz / 100)
				differing.insert({ c, 'f' });
			if (std::abs(a.volume - b.volume) > 1)
				differing.insert({ c, 'v' });
			if (b.volume > 0 && std::abs(a.pan - b.pan) > 1)
				differing.insert({ c, 'p' });
		}
	}
	std::set<std::pair<int, char>> expected;
	for (const Known &k : known_differences) {
		if (song == k.song)
			expected.insert({ k.channel, k.what });
	}
	for (const auto &d : differing)
		EXPECT_TRUE(expected.count(d)) << "channel " << d.first << " differs in " << d.second;
	for (const auto &e : expected)
		EXPECT_TRUE(differing.count(e)) << "channel " << e.first << " no longer differs in " << e.second;
}

INSTANTIATE_TEST_SUITE_P(Songs, ZTEffectsXmp, testing::Values("slides_amiga", "slides_linear", "oscillators_amiga", "oscillators_linear", "envelopes_amiga", "envelopes_linear"));

} // namespace
