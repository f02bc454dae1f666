// Tracker benchmarks: loading a dense 64-channel IT song whose samples are
// all packed (IT 2.14, 9-bit codes), through our loader and through libxmp's
// xmp_load_module on the same file. The song is written here: 16 patterns of
// 64 rows with a note, instrument, volume and effect in every cell, and 16
// samples of 32768 frames each.
#include <benchmark/benchmark.h>
#include <xmp.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "bench/support/bench_files.h"
#include "modules/zarle/event_stream_zarle.h"
#include "modules/zarle/zt_loader_it.h"
#include "modules/zarle/zt_song.h"
#include "tests/support/zt_doubles.h"

namespace {

constexpr int PATTERNS = 16;
constexpr int SAMPLES = 16;
constexpr int FRAMES = 32768;

void put16(std::string &r_out, uint16_t p_value) {
	r_out += char(p_value & 0xFF);
	r_out += char(p_value >> 8);
}

void put32(std::string &r_out, uint32_t p_value) {
	put16(r_out, uint16_t(p_value & 0xFFFF));
	put16(r_out, uint16_t(p_value >> 16));
}

void set32(std::string &r_out, size_t p_at, uint32_t p_value) {
	for (int i = 0; i < 4; i++)
		r_out[p_at + i] = char((p_value >> (8 * i)) & 0xFF);
}

/* One block of 9-bit codes (deltas of a small wave), least significant bit first. */
std::string packed_block(int p_frames, int p_seed) {
	std::string bytes;
	uint32_t acc = 0;
	int bits = 0;
	for (int i = 0; i < p_frames; i++) {
		const uint32_t delta = uint32_t(((i * 7 + p_seed) % 9) - 4) & 0xFF;
		acc |= delta << bits;
		bits += 9;
		while (bits >= 8) {
			bytes += char(acc & 0xFF);
			acc >>= 8;
			bits -= 8;
		}
	}
	if (bits > 0)
		bytes += char(acc & 0xFF);
	std::string out;
	put16(out, uint16_t(bytes.size()));
	return out + bytes;
}

std::string dense_song() {
	const int ordnum = PATTERNS, insnum = 0, smpnum = SAMPLES, patnum = PATTERNS;
	std::string out = "IMPM";
	out += std::string("bench song").append(16, '\0');
	out += char(4);
	out += char(16);
	for (uint16_t v : { uint16_t(ordnum), uint16_t(insnum), uint16_t(smpnum), uint16_t(patnum), uint16_t(0x214), uint16_t(0x214), uint16_t(1 | 8), uint16_t(0) })
		put16(out, v);
	out += std::string("\x80\x30\x06\x7d\x80\x00", 6);
	put16(out, 0);
	put32(out, 0);
	put32(out, 0);
	out += std::string(64, char(32));
	out += std::string(64, char(64));
	for (int o = 0; o < ordnum; o++)
		out += char(o);
	const size_t table = out.size();
	out += std::string(4 * (insnum + smpnum + patnum), '\0');
	for (int s = 0; s < smpnum; s++) {
		set32(out, table + 4 * s, uint32_t(out.size()));
		const size_t header = out.size();
		out += "IMPS" + std::string(13, '\0');
		out += char(64);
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
		set32(out, header + 0x48, uint32_t(out.size()));
		for (int done = 0; done < FRAMES; done += 0x8000)
			out += packed_block(FRAMES - done < 0x8000 ? FRAMES - done : 0x8000, s);
	}
	for (int p = 0; p < patnum; p++) {
		set32(out, table + 4 * (smpnum + p), uint32_t(out.size()));
		std::string rows;
		for (int r = 0; r < 64; r++) {
			for (int c = 0; c < 64; c++) {
				rows += char((c + 1) | 128);
				rows += char(15);
				rows += char(24 + (r + c + p) % 72);
				rows += char(1 + (c + r) % SAMPLES);
				rows += char((r * 3 + c) % 65);
				rows += char(1 + "DEFGHJ"[(r + c) % 6] - 'A');
				rows += char((r * 5 + c) & 0x3F);
			}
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
	SongFile() {
		char dir[] = "/tmp/bench-tracker-XXXXXX";
		if (mkdtemp(dir) != nullptr) {
			path = std::string(dir) + "/dense.it";
			write_file(path, dense_song());
		}
	}
	~SongFile() {
		if (!path.empty()) {
			std::remove(path.c_str());
			rmdir(path.substr(0, path.rfind('/')).c_str());
		}
	}
};

const SongFile &song_file() {
	static SongFile file;
	return file;
}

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
		xmp_release_module(ctx);
	}
	xmp_free_context(ctx);
}
BENCHMARK(BM_ITLoad_Libxmp)->Unit(benchmark::kMillisecond);

} // namespace
