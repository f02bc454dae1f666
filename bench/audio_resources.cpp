// Sound resources beside plain peers: loading a 10 MB 16-bit stereo WAV
// through the WAV loader into a Sample (the bytes end in the software audio
// server's sample) beside libsndfile reading the same file with
// sf_readf_short into a buffer of its own, the same for a 24-bit file of the
// same duration, and the Sample's "data" dictionary taken and set back into
// a fresh Sample (save and load of the stored form) beside a memcpy of the
// 10 MB.
#include <benchmark/benchmark.h>

#include <sndfile.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/support/bench_files.h"
#include "core/object_type_db.h"
#include "scene/io/resource_format_wav.h"
#include "scene/resources/sample.h"
#include "tests/support/software_audio.h"
#include "tests/support/temp_folder.h"

namespace {

const int FRAMES = 10 * 1024 * 1024 / 4; // 10 MB of 16-bit stereo

std::string le(uint32_t p_v, int p_bytes) {
	std::string s;
	for (int i = 0; i < p_bytes; i++)
		s += char((p_v >> (8 * i)) & 0xFF);
	return s;
}

/* A stereo PCM file of FRAMES frames of a moving pattern. */
std::string make_wav(int p_bits) {
	const int value_bytes = p_bits / 8;
	const uint32_t data_bytes = uint32_t(FRAMES) * 2 * value_bytes;
	std::string f = "RIFF" + le(36 + data_bytes, 4) + "WAVE";
	f += "fmt " + le(16, 4) + le(1, 2) + le(2, 2) + le(44100, 4) + le(44100 * 2 * value_bytes, 4) + le(2 * value_bytes, 2) + le(p_bits, 2);
	f += "data" + le(data_bytes, 4);
	f.reserve(f.size() + data_bytes);
	uint32_t state = 12345;
	for (uint32_t i = 0; i < data_bytes; i++) {
		state = state * 1664525u + 1013904223u;
		f += char(state >> 24);
	}
	return f;
}

struct Files {
	TempFolder folder{ "bench-wav" };
	std::string wav16, wav24;
	Files() {
		ObjectTypeDB::register_type<Sample>(); // its "data" property, nothing more of the scene
		wav16 = folder.at("s16.wav");
		wav24 = folder.at("s24.wav");
		write_file(wav16, make_wav(16));
		write_file(wav24, make_wav(24));
	}
};

Files &files() {
	static Files f;
	return f;
}

void load_engine(benchmark::State &state, const std::string &p_path) {
	SoftwareAudio audio; // each benchmark's own: down before the core is
	ResourceFormatLoaderWAV loader;
	const String path = String::utf8(p_path.c_str());
	for (auto _ : state) {
		Ref<Sample> s = loader.load(path);
		if (s.is_null() || s->get_length() != FRAMES)
			state.SkipWithError("the file did not load");
		benchmark::DoNotOptimize(s.ptr());
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * FRAMES * 4);
}

void load_peer(benchmark::State &state, const std::string &p_path) {
	for (auto _ : state) {
		SF_INFO info;
		memset(&info, 0, sizeof(info));
		SNDFILE *f = sf_open(p_path.c_str(), SFM_READ, &info);
		std::unique_ptr<short[]> buffer(new short[size_t(info.frames) * info.channels]);
		sf_count_t got = sf_readf_short(f, buffer.get(), info.frames);
		sf_close(f);
		if (got != FRAMES)
			state.SkipWithError("the file did not read");
		benchmark::DoNotOptimize(buffer.get());
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * FRAMES * 4);
}

void WavLoad16_Engine(benchmark::State &state) {
	load_engine(state, files().wav16);
}

void WavLoad16_Libsndfile(benchmark::State &state) {
	load_peer(state, files().wav16);
}

void WavLoad24_Engine(benchmark::State &state) {
	load_engine(state, files().wav24);
}

void WavLoad24_Libsndfile(benchmark::State &state) {
	load_peer(state, files().wav24);
}

void SampleData_Engine(benchmark::State &state) {
	SoftwareAudio audio;
	ResourceFormatLoaderWAV loader;
	Ref<Sample> s = loader.load(String::utf8(files().wav16.c_str()));
	for (auto _ : state) {
		Variant d = s->get("data");
		Ref<Sample> back = memnew(Sample);
		back->set("data", d);
		if (back->get_length() != FRAMES)
			state.SkipWithError("the dictionary did not load");
		benchmark::DoNotOptimize(back.ptr());
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * FRAMES * 4);
}

void SampleData_Memcpy(benchmark::State &state) {
	std::vector<char> from(size_t(FRAMES) * 4, 1), to(size_t(FRAMES) * 4);
	for (auto _ : state) {
		memcpy(to.data(), from.data(), from.size());
		benchmark::DoNotOptimize(to.data());
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * FRAMES * 4);
}

} // namespace

BENCHMARK(WavLoad16_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(WavLoad16_Libsndfile)->Unit(benchmark::kMillisecond);
BENCHMARK(WavLoad24_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(WavLoad24_Libsndfile)->Unit(benchmark::kMillisecond);
BENCHMARK(SampleData_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(SampleData_Memcpy)->Unit(benchmark::kMillisecond);
