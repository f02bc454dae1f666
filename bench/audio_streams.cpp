/* Ten minutes of stereo (44.1 kHz; 48 kHz for Opus) decoded through each
 * stream playback's mix in 4096-frame calls, against the library's own
 * decoding loop over stdio on the same file: ov_read as libvorbisfile's
 * example decoder does, op_read, and mpc_demux_decode with a plain
 * float-to-short loop. The files are encoded once, at start, by
 * tests/modules/media_fixtures.py; the pairs run interleaved, one iteration
 * per repeat, so the median of each name is read off the report. */
#include <benchmark/benchmark.h>

#include <opus/opusfile.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "modules/mpc/audio_stream_mpc.h"
#include "modules/opus/audio_stream_opus.h"
#include "modules/vorbis/audio_stream_ogg_vorbis.h"
#include "tests/support/peer_process.h"
#include "tests/support/temp_folder.h"

namespace {

// Times whole decodes of three generated ten-minute files, once through the engine's playback
// classes and once through the codec libraries directly. LongFiles makes the files in a temporary
// folder, and files() hands the same set to both sides. mix_whole is the shared engine loop, with
// a thin wrapper per codec, while the library loops are written out separately because their calls
// and return units differ. Both sides report a frames counter, so a decode that stopped early
// shows up as a mismatch within its pair. Registration happens during static initialisation,
// before main runs.
const int SECONDS = 600;
const int CHUNK = 4096;

struct LongFiles {
	TempFolder folder{ "tarvo-bench-streams" };
	bool made = false;
	LongFiles() {
		const char *root = getenv("TARVO_SOURCE_DIR");
		const std::string script = std::string(root ? root : ".") + "/tests/modules/media_fixtures.py";
		// One maker after another: they share the folder's intermediate files.
		PeerOptions options;
		options.limit_seconds = 600;
		// The && chain stops at the first codec that fails, so later encoders are not started, and
		// made stays false.
		made = true;
		for (const char *codec : { "vorbis", "opus", "mpc" })
			made = made && run_peer({ "/usr/bin/python3", script, "long", folder.path, codec, std::to_string(SECONDS) }, options).ok();
		made = made && folder.exists("long.ogg") && folder.exists("long.opus") && folder.exists("long.mpc");
	}
};

const LongFiles &files() {
	// Built on the first call, which encodes the files; later calls return the same object, and
	// its folder member lives until the program exits.
	static LongFiles long_files;
	return long_files;
}

template <class T>
void mix_whole(benchmark::State &state, const char *p_name) {
	// This first call to files() sits before the timed loop, so the slow encoding stays out of the
	// measurement. The mix side of a pair is registered first, so its peer finds the files ready.
	if (!files().made) {
		state.SkipWithError("the long files could not be made");
		return;
	}
	std::vector<int16_t> buffer(CHUNK * 2);
	for (auto _ : state) {
		// A new playback per iteration starts from the beginning of the file with fresh decoder
		// state; opening it is part of the measured time, as it is for the peers.
		Ref<T> pb = memnew(T);
		pb->set_file(String::utf8(files().folder.at(p_name).c_str()));
		pb->play(0);
		int64_t frames = 0;
		while (pb->is_playing())
			frames += pb->mix(buffer.data(), CHUNK);
		benchmark::DoNotOptimize(frames);
		state.counters["frames"] = (double)frames;
	}
}

void BM_VorbisMix(benchmark::State &state) {
	mix_whole<AudioStreamPlaybackOGGVorbis>(state, "long.ogg");
}

void BM_VorbisOvRead(benchmark::State &state) {
	// Sized in bytes: 4096 frames of two 16-bit channels take 4096 * 4 = 16384.
	std::vector<char> buffer(CHUNK * 4);
	for (auto _ : state) {
		OggVorbis_File vf;
		FILE *f = fopen(files().folder.at("long.ogg").c_str(), "rb");
		if (!f || ov_open_callbacks(f, &vf, nullptr, 0, OV_CALLBACKS_DEFAULT) != 0) {
			state.SkipWithError("cannot open");
			return;
		}
		int link = 0;
		int64_t frames = 0;
		long r;
		// ov_read returns bytes, so r / 4 gives stereo frames: 4096 bytes are 1024 frames. Zero is
		// the end of the stream and negative values are errors; both end the loop.
		while ((r = ov_read(&vf, buffer.data(), (int)buffer.size(), 0, 2, 1, &link)) > 0)
			frames += r / 4;
		// ov_clear also closes f, because OV_CALLBACKS_DEFAULT includes a close callback; an
		// fclose here would close it twice.
		ov_clear(&vf);
		benchmark::DoNotOptimize(frames);
		state.counters["frames"] = (double)frames;
	}
}

void BM_OpusMix(benchmark::State &state) {
	mix_whole<AudioStreamPlaybackOpus>(state, "long.opus");
}

void BM_OpusOpRead(benchmark::State &state) {
	std::vector<int16_t> buffer(CHUNK * 2);
	for (auto _ : state) {
		OggOpusFile *of = op_open_file(files().folder.at("long.opus").c_str(), nullptr);
		if (!of) {
			state.SkipWithError("cannot open");
			return;
		}
		int64_t frames = 0;
		int n;
		// The size passed counts 16-bit values over both channels, but the result counts samples
		// per channel, so n is added undivided.
		while ((n = op_read(of, buffer.data(), (int)buffer.size(), nullptr)) > 0)
			frames += n;
		op_free(of);
		benchmark::DoNotOptimize(frames);
		state.counters["frames"] = (double)frames;
	}
}

void BM_MPCMix(benchmark::State &state) {
	mix_whole<AudioStreamPlaybackMPC>(state, "long.mpc");
}

void BM_MPCDemuxDecode(benchmark::State &state) {
	std::vector<float> samples(MPC_DECODER_BUFFER_LENGTH);
	std::vector<int16_t> out(MPC_DECODER_BUFFER_LENGTH);
	for (auto _ : state) {
		mpc_reader reader;
		if (mpc_reader_init_stdio(&reader, files().folder.at("long.mpc").c_str()) != MPC_STATUS_OK) {
			state.SkipWithError("cannot open");
			return;
		}
		mpc_demux *demux = mpc_demux_init(&reader);
		mpc_streaminfo info;
		mpc_demux_get_info(demux, &info);
		const int channels = (int)info.channels;
		int64_t frames = 0;
		while (true) {
			mpc_frame_info frame;
			frame.buffer = samples.data();
			// The decoder signals the end of the stream through bits == -1 with an OK status, so
			// both tests are needed to leave the loop.
			if (mpc_demux_decode(demux, &frame) != MPC_STATUS_OK || frame.bits == -1)
				break;
			const int count = (int)frame.samples * channels;
			for (int i = 0; i < count; i++) {
				// Clamping comes before the cast because converting an out-of-range float to
				// int16_t is undefined: 1.2 scales to about 39320 and is held at 32767.
				float v = samples[i] * 32767.0f;
				v = v > 32767.0f ? 32767.0f : (v < -32768.0f ? -32768.0f : v);
				out[i] = (int16_t)v;
			}
			benchmark::DoNotOptimize(out.data());
			frames += frame.samples;
		}
		// The demuxer reads through reader, so it is released first.
		mpc_demux_exit(demux);
		mpc_reader_exit_stdio(&reader);
		benchmark::DoNotOptimize(frames);
		state.counters["frames"] = (double)frames;
	}
}

/* Each pair interleaved, five repeats of one whole decode each. */
const int registered = [] {
	const struct {
		const char *name;
		void (*fn)(benchmark::State &);
	} pairs[][2] = {
		{ { "BM_VorbisMix", BM_VorbisMix }, { "BM_VorbisOvRead", BM_VorbisOvRead } },
		{ { "BM_OpusMix", BM_OpusMix }, { "BM_OpusOpRead", BM_OpusOpRead } },
		{ { "BM_MPCMix", BM_MPCMix }, { "BM_MPCDemuxDecode", BM_MPCDemuxDecode } },
	};
	// The order is mix, peer, mix, peer, so slow drift in machine speed falls on both sides alike.
	// Three pairs, five repeats and two sides give 30 registrations.
	for (const auto &pair : pairs)
		for (int repeat = 0; repeat < 5; repeat++)
			for (const auto &side : pair)
				benchmark::RegisterBenchmark(side.name, side.fn)->Iterations(1)->Unit(benchmark::kMillisecond);
	return 0;
}();

} // namespace
