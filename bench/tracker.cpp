// Tracker benchmarks: loading a dense 64-channel IT song whose samples are
// all packed (IT 2.14, 9-bit codes), through our loader and through libxmp's
// xmp_load_module on the same file. The song is written here: 16 patterns of
// 64 rows with a note, instrument, volume and effect in every cell, and 16
// samples of 32768 frames each. Playing the same song with an instrument
// over each sample for 60 song-seconds: our player's ticks on a mixer that
// only counts its calls, against libxmp's xmp_play_frame and libopenmpt's
// openmpt_module_read_interleaved_stereo (both of which also mix).
#include <benchmark/benchmark.h>
#include <libopenmpt/libopenmpt.h>
#include <xmp.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/support/bench_files.h"
#include "modules/zarle/event_stream_zarle.h"
#include "modules/zarle/zt_loader_it.h"
#include "modules/zarle/zt_loader_mod.h"
#include "modules/zarle/zt_loader_s3m.h"
#include "modules/zarle/zt_loader_xm.h"
#include "modules/zarle/zt_player_data.h"
#include "modules/zarle/zt_song.h"
#include "tests/support/zt_doubles.h"

namespace {

// The writers below derive table sizes, byte counts and cell values from these constants, and the
// load checks look at entry SAMPLES - 1 and PATTERNS - 1. FRAMES equals 0x8000, the most 8-bit
// frames one packed IT block may hold, so each sample of the IT song is a single block.
constexpr int PATTERNS = 16;
constexpr int SAMPLES = 16;
constexpr int FRAMES = 32768;

// Appends low byte first, as IT, XM and S3M store their numbers: 0x214 becomes 14 02. MOD is
// big-endian, so dense_mod writes its words by hand instead.
void put16(std::string &r_out, uint16_t p_value) {
	r_out += char(p_value & 0xFF);
	r_out += char(p_value >> 8);
}

void put32(std::string &r_out, uint32_t p_value) {
	put16(r_out, uint16_t(p_value & 0xFFFF));
	put16(r_out, uint16_t(p_value >> 16));
}

// Overwrites four bytes that are already in the string, low byte first, and never grows it. The
// caller must have reserved them: p_at + 3 has to lie below r_out.size().
void set32(std::string &r_out, size_t p_at, uint32_t p_value) {
	for (int i = 0; i < 4; i++)
		r_out[p_at + i] = char((p_value >> (8 * i)) & 0xFF);
}

/* One block of 9-bit codes (deltas of a small wave), least significant bit first. */
std::string packed_block(int p_frames, int p_seed) {
	// Codes collect in acc above the bits still waiting. At most 7 bits are left over when a 9-bit
	// code arrives, so acc never holds more than 16. Eight codes fill exactly nine bytes: 32768
	// frames give 36864 bytes, which fits the 16-bit length written in front.
	std::string bytes;
	uint32_t acc = 0;
	int bits = 0;
	for (int i = 0; i < p_frames; i++) {
		// The delta runs from -4 to 4 and is masked to 8 bits, so -4 becomes 252. Bit 8 of the
		// code stays clear, which matters because at width 9 a code with that bit set changes the
		// width instead of carrying a delta. Since 7 and 9 share no factor, any nine deltas in a
		// row are -4 to 4 once each and sum to zero, so the wave does not drift.
		const uint32_t delta = uint32_t(((i * 7 + p_seed) % 9) - 4) & 0xFF;
		acc |= delta << bits;
		bits += 9;
		while (bits >= 8) {
			bytes += char(acc & 0xFF);
			acc >>= 8;
			bits -= 8;
		}
	}
	// Pads a last partial byte with zero bits. It is reached only when p_frames is not a multiple
	// of 8.
	if (bits > 0)
		bytes += char(acc & 0xFF);
	std::string out;
	put16(out, uint16_t(bytes.size()));
	return out + bytes;
}

/* An envelope of four nodes, looping on the middle two, as the file stores it. */
std::string envelope(int p_base, bool p_enabled) {
	std::string out;
	// Bits 1, 2 and 4 switch on the envelope, its loop and its sustain loop. The four bytes after
	// the node count are loop start and end (nodes 1 and 2), then sustain start and end (nodes 0
	// and 1).
	out += char(p_enabled ? (1 | 2 | 4) : 0);
	out += char(4);
	for (int v : { 1, 2, 0, 1 })
		out += char(v);
	// For a base of 64 the nodes are 64, 32, 56 and 0 at ticks 0, 10, 20 and 30. A base below 8
	// would make the third value negative.
	const int values[4] = { p_base, p_base / 2, p_base - 8, 0 };
	// The format has room for 25 nodes of three bytes whatever the count says, so the unused ones
	// are written as zeros. With the six bytes before and the one after, an envelope takes 82
	// bytes.
	for (int i = 0; i < 25; i++) {
		out += char(i < 4 ? values[i] : 0);
		put16(out, uint16_t(i < 4 ? i * 10 : 0));
	}
	return out + '\0';
}

/* Instrument i plays sample i + 1 on every note, with all three envelopes
 * and a fadeout. */
std::string instrument(int p_index) {
	// The fields have fixed places, so each padding length counts: 64 bytes up to the note table,
	// 240 for its 120 pairs of note and sample, 3 * 82 for the envelopes and 4 at the end make the
	// 554 bytes of an IT instrument. A change to one length shifts all that follows.
	std::string out = "IMPI" + std::string(13, '\0');
	// The values 0 to 3 are cut, continue, note off and fade. Only cut ends the old note at once,
	// so with the other three a new note on the channel can leave the old one sounding on a
	// further voice.
	out += char(p_index % 4); // new-note action
	out += char(0);
	out += char(0);
	put16(out, 64);
	out += char(0);
	out += char(60);
	out += char(128);
	out += char(32);
	out += char(0);
	out += char(0);
	put16(out, 0x214);
	out += char(1);
	out += char(0);
	out += std::string("dense").append(21, '\0');
	out += std::string(6, '\0');
	for (int n = 0; n < 120; n++) {
		out += char(n);
		out += char(1 + p_index % SAMPLES);
	}
	out += envelope(64, true) + envelope(16, true) + envelope(8, true);
	return out + std::string(4, '\0');
}

std::string dense_song(bool p_instruments) {
	// Without instruments the count is 0 and flag 4 is left out below, so the instrument column of
	// a cell names a sample directly. Both numberings run from 1 to 16, so the same cells serve
	// both songs.
	const int ordnum = PATTERNS, insnum = p_instruments ? SAMPLES : 0, smpnum = SAMPLES, patnum = PATTERNS;
	std::string out = "IMPM";
	out += std::string("bench song").append(16, '\0');
	out += char(4);
	out += char(16);
	for (uint16_t v : { uint16_t(ordnum), uint16_t(insnum), uint16_t(smpnum), uint16_t(patnum), uint16_t(0x214), uint16_t(0x214), uint16_t(p_instruments ? (1 | 4 | 8) : (1 | 8)), uint16_t(0) })
		put16(out, v);
	// The explicit length of 6 is needed because the last byte is zero and would otherwise end the
	// string early. The third and fourth bytes are the starting speed, 6, and tempo, 125.
	out += std::string("\x80\x30\x06\x7d\x80\x00", 6);
	put16(out, 0);
	put32(out, 0);
	put32(out, 0);
	out += std::string(64, char(32));
	out += std::string(64, char(64));
	for (int o = 0; o < ordnum; o++)
		out += char(o);
	// The offset table comes before the things it points at, so it is reserved as zeros and each
	// entry is patched with out.size() just before its item is appended. The entries must stay in
	// the order instruments, samples, patterns. The table starts at 208: a 192-byte header and 16
	// orders.
	const size_t table = out.size();
	out += std::string(4 * (insnum + smpnum + patnum), '\0');
	for (int i = 0; i < insnum; i++) {
		set32(out, table + 4 * i, uint32_t(out.size()));
		out += instrument(i);
	}
	for (int s = 0; s < smpnum; s++) {
		set32(out, table + 4 * (insnum + s), uint32_t(out.size()));
		const size_t header = out.size();
		out += "IMPS" + std::string(13, '\0');
		out += char(64);
		// Flag 1 says the sample has data, 8 that it is packed and 16 that it loops. The loop
		// covers the whole sample, so a held note does not run out of frames.
		out += char(1 | 8 | 16);
		out += char(64);
		out += std::string("packed").append(20, '\0');
		out += char(1);
		out += char(32);
		put32(out, FRAMES);
		put32(out, 0);
		put32(out, FRAMES);
		put32(out, 8363);
		put32(out, 0);
		put32(out, 0);
		put32(out, 0); // data offset, set below
		out += std::string(4, '\0');
		// 0x48 is where the data offset sits within the 80-byte sample header. The header is
		// complete by now, so the current size is where the first packed block will start.
		set32(out, header + 0x48, uint32_t(out.size()));
		for (int done = 0; done < FRAMES; done += 0x8000)
			out += packed_block(FRAMES - done < 0x8000 ? FRAMES - done : 0x8000, s);
	}
	for (int p = 0; p < patnum; p++) {
		set32(out, table + 4 * (insnum + smpnum + p), uint32_t(out.size()));
		std::string rows;
		for (int r = 0; r < 64; r++) {
			for (int c = 0; c < 64; c++) {
				// The low bits are the channel, counted from 1, and bit 7 announces a mask byte.
				// Mask 15 means that note, instrument, volume and effect all follow, so nothing is
				// taken from an earlier cell.
				rows += char((c + 1) | 128);
				rows += char(15);
				// Notes run from 24 to 95, and the volumes two lines on from 0 to 64, the top of
				// the format's range.
				rows += char(24 + (r + c + p) % 72);
				rows += char(1 + (c + r) % SAMPLES);
				rows += char((r * 3 + c) % 65);
				// Effects are numbered from A = 1, so 'D' gives 4. None of these letters jumps,
				// breaks the pattern or sets speed or tempo, so all 64 rows of a pattern play at
				// an even pace.
				rows += char(1 + "DEFGHJ"[(r + c) % 6] - 'A');
				rows += char((r * 5 + c) & 0x3F);
			}
			// A zero in place of a channel byte ends the row. A row is 64 * 7 + 1 = 449 bytes and
			// a pattern 28736, within the 16-bit size below.
			rows += '\0';
		}
		put16(out, uint16_t(rows.size()));
		put16(out, 64);
		put32(out, 0);
		out += rows;
	}
	return out;
}

struct SongFile {
	std::string path;
	explicit SongFile(bool p_instruments) {
		// This must be a writable array, as mkdtemp replaces the X's in place. If it fails, path
		// stays empty and the destructor has nothing to remove.
		char dir[] = "/tmp/bench-tracker-XXXXXX";
		if (mkdtemp(dir) != nullptr) {
			path = std::string(dir) + "/dense.it";
			write_file(path, dense_song(p_instruments));
		}
	}
	~SongFile() {
		if (!path.empty()) {
			// The file goes first because rmdir removes only an empty directory.
			std::remove(path.c_str());
			rmdir(path.substr(0, path.rfind('/')).c_str());
		}
	}
};

const SongFile &song_file() {
	// Built on the first call and kept until the program exits, when its destructor deletes the
	// file. Later calls hand out the same path, so our loader and libxmp read the same bytes.
	static SongFile file(false);
	return file;
}

// The playing song: the same cells, with an instrument (three envelopes,
// fadeout, a new-note action) over each sample.
const SongFile &instrument_song_file() {
	static SongFile file(true);
	return file;
}

// Every iteration loads into the same ZTSong. The check looks at the last sample and the last
// pattern; a full pattern has an event in each of its 64 * 64 cells, hence the count of 4096.
void BM_ITLoad_Engine(benchmark::State &state) {
	MemorySampleManager store;
	ZTFileAccessWrapperImpl file;
	ZTLoader_IT loader(&file);
	ZTSong song;
	for (auto _ : state) {
		// Packed samples that fail decode load empty: that is no load.
		if (loader.load_song(song_file().path.c_str(), &song, false) != ZTLoader::FILE_OK || song.get_sample(SAMPLES - 1)->get_sample_data() == nullptr || song.get_pattern(PATTERNS - 1)->get_event_count() != 64 * 64) {
			state.SkipWithError("load failed");
			break;
		}
		benchmark::DoNotOptimize(song.get_sample(SAMPLES - 1)->get_sample_data());
	}
}
BENCHMARK(BM_ITLoad_Engine)->Unit(benchmark::kMillisecond);

void BM_ITLoad_Libxmp(benchmark::State &state) {
	xmp_context ctx = xmp_create_context();
	for (auto _ : state) {
		if (xmp_load_module(ctx, (char *)song_file().path.c_str()) != 0) {
			state.SkipWithError("load failed");
			break;
		}
		// The release is inside the timed loop, so the libxmp figure covers freeing the module as
		// well as loading it.
		xmp_release_module(ctx);
	}
	xmp_free_context(ctx);
}
BENCHMARK(BM_ITLoad_Libxmp)->Unit(benchmark::kMillisecond);

// At speed 6 and tempo 125 a tick is 20 ms and a row 120 ms, so 60 s are 3000 ticks or 500 rows.
// That is not quite eight of the 16 patterns, so the end of the song is not reached.
constexpr uint64_t SONG_USEC = 60 * 1000000ull;

/* A mixer that plays nothing: it counts the player's calls and says every
 * started voice sounds, so the player runs its full per-voice work. */
class CountingMixer : public ZTMixer {
public:
	void (*callback)(void *) = nullptr;
	void *userdata = nullptr;
	bool active[ZTPlayer::MAX_VOICES] = {};
	uint64_t calls = 0;

	// The interval is ignored because no audio clock drives this mixer: the benchmark calls the
	// stored callback in a loop, as fast as it returns.
	void set_callback_interval(int) override {}
	void set_callback(void (*p_callback)(void *), void *p_userdata) override {
		callback = p_callback;
		userdata = p_userdata;
	}
	void setup_voice(int p_voice, ZTSample_ID, int32_t) override {
		active[p_voice] = true;
		calls++;
	}
	void stop_voice(int p_voice) override {
		active[p_voice] = false;
		calls++;
	}
	void set_voice_frequency(int, int32_t) override { calls++; }
	void set_voice_panning(int, int) override { calls++; }
	void set_voice_volume(int, int) override { calls++; }
	void set_voice_filter(int, bool, uint8_t, uint8_t) override { calls++; }
	void set_voice_reverb_send(int, int) override { calls++; }
	void set_voice_chorus_send(int, int) override { calls++; }
	void set_reverb_mode(ReverbMode) override {}
	void set_chorus_params(unsigned int, unsigned int, unsigned int, unsigned int) override {}
	uint32_t get_voice_sample_pos_index(int) override { return 0; }
	int get_voice_panning(int) override { return 0; }
	int get_voice_volume(int) override { return 0; }
	ZTSample_ID get_voice_sample_id(int) override { return nullptr; }
	// A started voice stays active until stop_voice, even past the end of its sample, since
	// nothing here is mixed and no position advances.
	bool is_voice_active(int p_voice) override { return active[p_voice]; }
	int get_active_voice_count() override { return 0; }
	int get_total_voice_count() override { return 64; }
	uint32_t get_mix_frequency() override { return 44100; }
	bool process(uint32_t) override { return true; }
	int32_t *get_mixdown_buffer_ptr() override { return nullptr; }
	void set_mix_frequency(int32_t) override {}
};

void BM_ITPlay_Engine(benchmark::State &state) {
	MemorySampleManager store;
	ZTFileAccessWrapperImpl file;
	ZTLoader_IT loader(&file);
	ZTSong song;
	if (loader.load_song(instrument_song_file().path.c_str(), &song, false) != ZTLoader::FILE_OK || !song.has_instruments()) {
		state.SkipWithError("load failed");
		return;
	}
	// The mixer is declared before the player, which holds a pointer to it, and so is destroyed
	// after it.
	CountingMixer mixer;
	ZTPlayer player(&mixer, &song);
	for (auto _ : state) {
		// Each round depends on this call to start the elapsed time afresh, and on the player
		// having given the mixer its callback by the time it returns, as the loop below calls that
		// pointer unchecked.
		player.play_start_song();
		while (player.get_elapsed_usec() < SONG_USEC)
			mixer.callback(mixer.userdata);
		benchmark::DoNotOptimize(mixer.calls);
	}
}
BENCHMARK(BM_ITPlay_Engine)->Unit(benchmark::kMillisecond);

void BM_ITPlay_Libxmp(benchmark::State &state) {
	xmp_context ctx = xmp_create_context();
	if (xmp_load_module(ctx, (char *)instrument_song_file().path.c_str()) != 0) {
		state.SkipWithError("load failed");
		xmp_free_context(ctx);
		return;
	}
	for (auto _ : state) {
		xmp_start_player(ctx, 44100, 0);
		uint64_t played = 0;
		xmp_frame_info fi;
		// frame_time is in microseconds, about 20000 per frame at this tempo, so the loop takes
		// around 3000 frames. A nonzero result from xmp_play_frame ends it early.
		while (played < SONG_USEC && xmp_play_frame(ctx) == 0) {
			xmp_get_frame_info(ctx, &fi);
			played += fi.frame_time;
		}
		xmp_end_player(ctx);
		benchmark::DoNotOptimize(played);
	}
	xmp_release_module(ctx);
	xmp_free_context(ctx);
}
BENCHMARK(BM_ITPlay_Libxmp)->Unit(benchmark::kMillisecond);

void BM_ITPlay_Libopenmpt(benchmark::State &state) {
	std::vector<char> data;
	read_file(instrument_song_file().path.c_str(), data);
	openmpt_module *mod = openmpt_module_create_from_memory2(data.data(), data.size(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
	if (mod == nullptr) {
		state.SkipWithError("load failed");
		return;
	}
	// A repeat count of -1 loops the song forever. Without it a read past the end would return 0
	// frames, and the loop below, which stops only on its frame count, would not finish.
	openmpt_module_set_repeat_count(mod, -1);
	static int16_t buffer[2 * 1024];
	for (auto _ : state) {
		openmpt_module_set_position_seconds(mod, 0.0);
		size_t frames = 0;
		// 60 * 44100 is 2646000 frames, so full reads of 1024 take 2584 calls and overshoot by 16
		// frames. The buffer holds two values per frame.
		while (frames < 60 * 44100u)
			frames += openmpt_module_read_interleaved_stereo(mod, 44100, 1024, buffer);
		benchmark::DoNotOptimize(buffer[0]);
	}
	openmpt_module_destroy(mod);
}
BENCHMARK(BM_ITPlay_Libopenmpt)->Unit(benchmark::kMillisecond);

} // namespace

// XM, S3M and MOD loading: a dense 32-channel song per format (16 patterns of
// 64 rows, every cell a note, instrument, volume and effect where the format
// has them; 16 samples of 32768 frames), through our loaders and through
// libxmp's xmp_load_module on the same files.
namespace {

constexpr int DENSE_CHANNELS = 32;
constexpr int DENSE_FRAMES = 32768;

std::string dense_xm() {
	std::string out = "Extended Module: ";
	out += std::string("dense xm").append(12, '\0');
	out += char(26);
	out += std::string(20, '\0');
	put16(out, 0x104);
	// The header size counts from this field itself: 4 bytes, eight 16-bit fields and 256 orders
	// make 276. Readers use it to find the first pattern, so it must change with the fields.
	put32(out, 276);
	put16(out, PATTERNS);
	put16(out, 0);
	put16(out, DENSE_CHANNELS);
	put16(out, PATTERNS);
	put16(out, SAMPLES);
	put16(out, 1);
	put16(out, 6);
	put16(out, 125);
	for (int i = 0; i < 256; i++)
		out += char(i < PATTERNS ? i : 0);
	for (int p = 0; p < PATTERNS; p++) {
		std::string cells;
		for (int r = 0; r < 64; r++) {
			for (int c = 0; c < DENSE_CHANNELS; c++) {
				// A note byte from 1 to 96 has bit 7 clear, which marks an unpacked cell of five
				// full bytes. Volume bytes from 0x10 to 0x50 set volumes 0 to 64. A pattern is 64
				// * 32 * 5 = 10240 bytes.
				cells += char(1 + (r + c + p) % 96);
				cells += char(1 + (c + r) % SAMPLES);
				cells += char(0x10 + (r * 3 + c) % 65);
				cells += char("\x01\x02\x03\x04\x0A\x00"[(r + c) % 6]);
				cells += char((r * 5 + c) & 0x3F);
			}
		}
		put32(out, 9);
		out += '\0';
		put16(out, 64);
		put16(out, uint16_t(cells.size()));
		out += cells;
	}
	for (int i = 0; i < SAMPLES; i++) {
		// 263 is the size of the instrument header from this field to the 22 reserved bytes, and
		// the 40 below that of the one sample header after it. Both have to match the bytes
		// written.
		put32(out, 263);
		out += std::string("instrument").append(12, '\0');
		out += '\0';
		put16(out, 1);
		put32(out, 40);
		out += std::string(96, '\0');
		// Even words are a point's tick and odd ones its value. The first 24 words are the volume
		// envelope, starting (0, 63), (8, 61); the rest are panning, starting (96, 39). Only the
		// first four and three points are used, as the next two bytes say.
		for (int k = 0; k < 48; k++)
			put16(out, uint16_t(k % 2 ? 64 - k : k * 4));
		out += char(4);
		out += char(3);
		out += std::string(6, '\0');
		out += char(1);
		out += char(1);
		out += std::string(4, '\0');
		put16(out, 256);
		out += std::string(22, '\0');
		// XM gives sample length and loop in bytes, so 16-bit frames count double.
		put32(out, DENSE_FRAMES * 2);
		put32(out, 0);
		put32(out, DENSE_FRAMES * 2);
		out += char(64);
		out += '\0';
		out += char(1 | 16);
		out += char(128);
		out += '\0';
		out += '\0';
		out += std::string(22, '\0');
		// XM stores deltas, not levels. These are all from 0 to 255, so the decoded wave climbs
		// and wraps round at 16 bits.
		for (int f = 0; f < DENSE_FRAMES; f++)
			put16(out, uint16_t((f * 37 + i) & 0xFF));
	}
	return out;
}

std::string dense_s3m() {
	// The layout is fixed before anything is written, because the header points at everything
	// after it: header, sample headers, sample data, patterns. Here the header is 176 bytes,
	// already a multiple of 16, the sample data starts at 1456 and the first pattern at 525744.
	const uint32_t header = 0x60 + PATTERNS + 2 * SAMPLES + 2 * PATTERNS;
	const uint32_t samples_at = (header + 15) / 16 * 16;
	const uint32_t data_at = samples_at + 0x50 * SAMPLES;
	std::string patterns;
	std::vector<uint32_t> pattern_at;
	uint32_t pos = data_at + SAMPLES * DENSE_FRAMES;
	for (int p = 0; p < PATTERNS; p++) {
		std::string rows;
		for (int r = 0; r < 64; r++) {
			for (int c = 0; c < DENSE_CHANNELS; c++) {
				// The low five bits are the channel. 0x20 announces note and instrument, 0x40
				// volume and 0x80 an effect, so 0xE0 puts all of them in each cell.
				rows += char(c | 0xE0);
				// The octave, 2 to 7, is in the high four bits and the semitone, 0 to 11, in the
				// low four.
				rows += char(((2 + (r + c + p) % 6) << 4) | ((r + c) % 12));
				rows += char(1 + (c + r) % SAMPLES);
				rows += char((r * 3 + c) % 65);
				rows += char(1 + "DEFGHJ"[(r + c) % 6] - 'A');
				rows += char((r * 5 + c) & 0x3F);
			}
			rows += '\0';
		}
		std::string block;
		put16(block, uint16_t(rows.size()));
		block += rows;
		// Pointers in the file count units of 16 bytes, so each pattern must start on such a
		// boundary: 12354 bytes are padded to 12368. The last pattern starts at 711264, stored as
		// 44454; a 16-bit pointer reaches just under 1 MB, which limits how far the song can grow.
		block.resize((block.size() + 15) / 16 * 16, '\0');
		pattern_at.push_back(pos);
		pos += uint32_t(block.size());
		patterns += block;
	}
	std::string out = std::string("dense s3m").append(19, '\0');
	out += char(0x1A);
	out += char(16);
	put16(out, 0);
	put16(out, PATTERNS);
	put16(out, SAMPLES);
	put16(out, PATTERNS);
	put16(out, 0);
	put16(out, 0x1320);
	put16(out, 2);
	out += "SCRM";
	out += char(64);
	out += char(6);
	out += char(125);
	out += char(0xB0);
	out += std::string(12, '\0');
	for (int c = 0; c < 32; c++)
		out += char(c);
	for (int p = 0; p < PATTERNS; p++)
		out += char(p);
	for (int i = 0; i < SAMPLES; i++)
		put16(out, uint16_t((samples_at + 0x50 * i) / 16));
	for (int p = 0; p < PATTERNS; p++)
		put16(out, uint16_t(pattern_at[p] / 16));
	// Pads to the place the sample pointers already name. It adds nothing at the present sizes,
	// but would if the header stopped being a multiple of 16.
	out.resize(samples_at, '\0');
	for (int i = 0; i < SAMPLES; i++) {
		const uint32_t at = (data_at + DENSE_FRAMES * i) / 16;
		out += char(1);
		out += std::string(12, '\0');
		// The sample data pointer has 24 bits, with the high byte stored before the low word.
		out += char(at >> 16);
		put16(out, uint16_t(at));
		put32(out, DENSE_FRAMES);
		put32(out, 0);
		put32(out, DENSE_FRAMES);
		out += char(64);
		out += '\0';
		out += '\0';
		out += char(1);
		put32(out, 8363);
		out += std::string(12, '\0');
		out += std::string("sample").append(22, '\0');
		out += "SCRS";
	}
	for (int i = 0; i < SAMPLES; i++)
		for (int f = 0; f < DENSE_FRAMES; f++)
			out += char((f * 37 + i) & 0xFF);
	return out + patterns;
}

std::string dense_mod() {
	static const uint16_t periods[12] = { 856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453 };
	std::string out = std::string("dense mod").append(11, '\0');
	for (int i = 0; i < 31; i++) {
		out += std::string(22, '\0');
		// MOD counts sample lengths in words of two bytes, so 32768 frames are 16384. All 31
		// records must be present, and those past SAMPLES have length zero.
		const uint16_t words = i < SAMPLES ? DENSE_FRAMES / 2 : 0;
		out += char(words >> 8);
		out += char(words & 0xFF);
		out += '\0';
		out += char(64);
		out += std::string(2, '\0');
		out += char(0);
		// A loop length of one word is the format's way of saying that the sample does not loop.
		out += char(words ? 1 : 0);
	}
	out += char(PATTERNS);
	out += char(127);
	for (int i = 0; i < 128; i++)
		out += char(i < PATTERNS ? i : 0);
	// The tag gives the channel count, so it must agree with DENSE_CHANNELS; readers work out the
	// size of a pattern from it.
	out += "32CH";
	for (int p = 0; p < PATTERNS; p++) {
		for (int r = 0; r < 64; r++) {
			for (int c = 0; c < DENSE_CHANNELS; c++) {
				// Each halving of the period raises the note an octave. The largest, 856, fits the
				// 12 bits a cell has for it.
				const uint16_t period = uint16_t(periods[(r + c + p) % 12] >> ((r + c) % 3));
				const int smp = 1 + (c + r) % SAMPLES;
				// The sample number is split over two bytes. Sample 16 with period 856 (0x358)
				// gives 0x13, 0x58 and then a zero in the high half of the third byte, whose low
				// half is the effect.
				out += char((smp & 0xF0) | (period >> 8));
				out += char(period & 0xFF);
				out += char(((smp & 0x0F) << 4) | "\x01\x02\x03\x04\x0A\x0C"[(r + c) % 6]);
				out += char((r * 5 + c) & 0x3F);
			}
		}
	}
	for (int i = 0; i < SAMPLES; i++)
		for (int f = 0; f < DENSE_FRAMES; f++)
			out += char((f * 37 + i) & 0xFF);
	return out;
}

struct DenseFile {
	std::string path;
	DenseFile(const char *p_name, const std::string &p_bytes) {
		char dir[] = "/tmp/bench-tracker-XXXXXX";
		if (mkdtemp(dir) != nullptr) {
			path = std::string(dir) + "/" + p_name;
			write_file(path, p_bytes);
		}
	}
	~DenseFile() {
		if (!path.empty()) {
			std::remove(path.c_str());
			rmdir(path.substr(0, path.rfind('/')).c_str());
		}
	}
};

const DenseFile &dense_file(int p_format) {
	// The first call builds all three songs, whichever format is asked for. Any number other than
	// 0 or 1 gives the MOD.
	static DenseFile xm("dense.xm", dense_xm()), s3m("dense.s3m", dense_s3m()), mod("dense.mod", dense_mod());
	return p_format == 0 ? xm : (p_format == 1 ? s3m : mod);
}

// The argument picks the file and LOADER the reader, and nothing ties the two together but the
// registrations below: 0 goes with XM, 1 with S3M and 2 with MOD.
template <typename LOADER>
void BM_DenseLoad_Engine(benchmark::State &state) {
	const int format = (int)state.range(0);
	MemorySampleManager store;
	ZTFileAccessWrapperImpl file;
	LOADER loader(&file);
	ZTSong song;
	for (auto _ : state) {
		if (loader.load_song(dense_file(format).path.c_str(), &song, false) != ZTLoader::FILE_OK || song.get_sample(SAMPLES - 1)->get_sample_data() == nullptr || song.get_pattern(PATTERNS - 1)->get_event_count() != 64 * DENSE_CHANNELS) {
			state.SkipWithError("load failed");
			break;
		}
		benchmark::DoNotOptimize(song.get_sample(SAMPLES - 1)->get_sample_data());
	}
}
BENCHMARK_TEMPLATE(BM_DenseLoad_Engine, ZTLoader_XM)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_DenseLoad_Engine, ZTLoader_S3M)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_DenseLoad_Engine, ZTLoader_MOD)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_DenseLoad_Libxmp(benchmark::State &state) {
	xmp_context ctx = xmp_create_context();
	for (auto _ : state) {
		if (xmp_load_module(ctx, (char *)dense_file((int)state.range(0)).path.c_str()) != 0) {
			state.SkipWithError("load failed");
			break;
		}
		xmp_release_module(ctx);
	}
	xmp_free_context(ctx);
}
BENCHMARK(BM_DenseLoad_Libxmp)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

// Rendering 60 song-seconds at 44.1 kHz stereo: the dense 32-channel XM and
// the 64-channel IT instrument song, through EventStreamPlaybackZarle and the
// software audio server's mixer (no driver thread: the benchmark runs the
// mixing step itself and discards the output), beside libxmp's
// xmp_play_buffer and libopenmpt's interleaved stereo reading of the files.
#include "servers/audio/audio_server_sw.h"
#include "servers/audio/sample_manager_sw.h"

namespace {

// The pointer belongs to a static file object, so it stays valid until the program exits.
const char *render_path(int p_song) {
	return p_song == 0 ? dense_file(0).path.c_str() : instrument_song_file().path.c_str();
}

constexpr int RENDER_FRAMES = 60 * 44100;

void BM_Render_Engine(benchmark::State &state) {
	SampleManagerMallocSW samples;
	// The server is given the address of samples, which is declared first and so outlives it. The
	// inner block makes the playback, song, loader and store go away before the server is finished
	// and deleted. A failed load passes through the same clean-up.
	AudioServerSW *server = memnew(AudioServerSW(&samples));
	server->set_stream_thread_enabled(false);
	server->init();
	{
		ZTSampleManagerImpl store;
		ResourceFormatLoaderZarle loader;
		Ref<EventStreamZarle> song = loader.load(String::utf8(render_path((int)state.range(0))));
		if (song.is_null()) {
			state.SkipWithError("load failed");
		} else {
			Ref<EventStreamPlayback> pb = song->instance_playback();
			pb->set_loop(true);
			std::vector<int32_t> buffer(1024 * 2);
			for (auto _ : state) {
				pb->play();
				// 2584 steps of 1024 frames, the same count as the libxmp loop takes, each writing
				// over the same stereo buffer.
				for (int done = 0; done < RENDER_FRAMES; done += 1024)
					server->driver_process(1024, buffer.data());
				benchmark::DoNotOptimize(buffer[0]);
			}
			pb->stop();
		}
	}
	server->finish();
	memdelete(server);
}
BENCHMARK(BM_Render_Engine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Render_Libxmp(benchmark::State &state) {
	xmp_context ctx = xmp_create_context();
	if (xmp_load_module(ctx, (char *)render_path((int)state.range(0))) != 0) {
		state.SkipWithError("load failed");
		xmp_free_context(ctx);
		return;
	}
	std::vector<int16_t> buffer(1024 * 2);
	for (auto _ : state) {
		xmp_start_player(ctx, 44100, 0);
		// The size is in bytes: 1024 frames of two 16-bit channels are 4096. The last argument, 0,
		// turns off the check that would stop at a loop.
		for (int done = 0; done < RENDER_FRAMES; done += 1024)
			xmp_play_buffer(ctx, buffer.data(), 1024 * 4, 0);
		xmp_end_player(ctx);
		benchmark::DoNotOptimize(buffer[0]);
	}
	xmp_release_module(ctx);
	xmp_free_context(ctx);
}
BENCHMARK(BM_Render_Libxmp)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Render_Libopenmpt(benchmark::State &state) {
	std::vector<char> data;
	read_file(render_path((int)state.range(0)), data);
	openmpt_module *mod = openmpt_module_create_from_memory2(data.data(), data.size(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
	if (mod == nullptr) {
		state.SkipWithError("load failed");
		return;
	}
	openmpt_module_set_repeat_count(mod, -1);
	std::vector<int16_t> buffer(1024 * 2);
	for (auto _ : state) {
		openmpt_module_set_position_seconds(mod, 0.0);
		size_t frames = 0;
		while (frames < (size_t)RENDER_FRAMES)
			frames += openmpt_module_read_interleaved_stereo(mod, 44100, 1024, buffer.data());
		benchmark::DoNotOptimize(buffer[0]);
	}
	openmpt_module_destroy(mod);
}
BENCHMARK(BM_Render_Libopenmpt)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
