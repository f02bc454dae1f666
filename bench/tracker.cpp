/* Tracker song reading: pattern cell reads of a 200-pattern, 64-channel,
 * 64-row song with 30% of its cells set, from the sorted event store (a binary
 * search per cell) beside a flat 64 x rows array of the same cells, the form a
 * user would write; and the player's sequencing ticks over that song on the
 * recording mixer, per second of song. */
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "modules/zarle/zt_player_data.h"
#include "tests/support/zt_doubles.h"

namespace {

const int PATTERNS = 200;
const int ROWS = 64;

struct TrackerSong {
	MemorySampleManager store;
	std::unique_ptr<ZTSong> song{ new ZTSong };
	std::vector<ZTNote> flat; // PATTERNS x ROWS x 64
	size_t notes = 0;

	TrackerSong()
	    : flat((size_t)PATTERNS * ROWS * ZTPattern::WIDTH) {
		std::mt19937 rng(133);
		for (int s = 0; s < 8; s++)
			song->get_sample(s)->set_sample_data(store.create(false, false, 64));
		for (int p = 0; p < PATTERNS; p++) {
			song->set_order(p, p);
			for (int row = 0; row < ROWS; row++) {
				for (int c = 0; c < ZTPattern::WIDTH; c++) {
					if (rng() % 10 >= 3)
						continue;
					ZTNote n;
					n.note = (uint8_t)(rng() % 120);
					n.instrument = (uint8_t)(rng() % 8);
					song->get_pattern(p)->set_note((uint8_t)c, (uint16_t)row, n);
					flat[((size_t)p * ROWS + row) * ZTPattern::WIDTH + c] = n;
					notes++;
				}
			}
		}
	}
	~TrackerSong() { song.reset(); }
};

TrackerSong &tracker_song() {
	static TrackerSong *s = new TrackerSong;
	return *s;
}

void BM_TrackerCellReads_Engine(benchmark::State &state) {
	TrackerSong &s = tracker_song();
	for (auto _ : state) {
		unsigned sum = 0;
		for (int p = 0; p < PATTERNS; p++) {
			const ZTPattern *pattern = s.song->get_pattern(p);
			for (int row = 0; row < ROWS; row++) {
				for (int c = 0; c < ZTPattern::WIDTH; c++)
					sum += pattern->get_note((uint8_t)c, (uint16_t)row).note;
			}
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * PATTERNS * ROWS * ZTPattern::WIDTH);
	size_t bytes = 0; // capacity is a multiple of 16 events of 16 bytes
	for (int p = 0; p < PATTERNS; p++)
		bytes += (s.song->get_pattern(p)->get_event_count() + 15) / 16 * 16 * 16;
	state.counters["store_bytes"] = (double)bytes;
	state.counters["flat_bytes"] = (double)(s.flat.size() * sizeof(ZTNote));
}
BENCHMARK(BM_TrackerCellReads_Engine);

void BM_TrackerCellReads_FlatArray(benchmark::State &state) {
	TrackerSong &s = tracker_song();
	for (auto _ : state) {
		unsigned sum = 0;
		for (int p = 0; p < PATTERNS; p++) {
			for (int row = 0; row < ROWS; row++) {
				for (int c = 0; c < ZTPattern::WIDTH; c++)
					sum += s.flat[((size_t)p * ROWS + row) * ZTPattern::WIDTH + c].note;
			}
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * PATTERNS * ROWS * ZTPattern::WIDTH);
}
BENCHMARK(BM_TrackerCellReads_FlatArray);

/* One second of song: at tempo 125 a tick is 20 ms, so 50 ticks. */
void BM_TrackerSequencingTicks(benchmark::State &state) {
	TrackerSong &s = tracker_song();
	RecordingMixer mixer(64);
	ZTPlayer player(&mixer, s.song.get());
	player.play_start_song();
	for (auto _ : state) {
		for (int t = 0; t < 50; t++)
			mixer.tick_once();
		if (mixer.starts.size() > 100000)
			mixer.starts.clear();
	}
	state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(BM_TrackerSequencingTicks)->Unit(benchmark::kMicrosecond);

} // namespace
