/* The video streams beside their peers. YUV to RGBA of 1920x1080 pictures
 * in 4:2:0, 4:2:2 and 4:4:4 against libswscale's sws_scale to RGBA and
 * libyuv's I420ToABGR, I422ToABGR and I444ToABGR (whose ABGR is RGBA in
 * memory), as speed anchors: their coefficients differ by design. The
 * playbacks' update over 5-second 1280x720 30 fps clips (made at start by
 * tests/modules/media_fixtures.py) against a plain decoding loop with the
 * same conversion into one buffer: libogg and libtheora for Theora;
 * vpx_codec_decode and vpx_codec_get_frame with the same 8 threads, over
 * frames demuxed beforehand, for VP8 and VP9. ffmpeg -benchmark decoding the
 * same clips to the null muxer is the outside anchor. Each group runs
 * interleaved, one pass per repeat, so the median of each name is read off
 * the report. */
#include <benchmark/benchmark.h>

#include <libyuv/convert_argb.h>
#include <ogg/ogg.h>
#include <theora/theoradec.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>
extern "C" {
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/globals.h"
#include "modules/theora/video_stream_theora.h"
#include "modules/theora/yuv_to_rgba.h"
#include "modules/webm/video_stream_webm.h"
#include "modules/webm/webm_demuxer.h"
#include "tests/support/peer_process.h"
#include "tests/support/software_servers.h"
#include "tests/support/temp_folder.h"

namespace {

// Registers its benchmarks during static initialisation, as pairs of a name and a function. The
// picture conversions work on a synthetic Picture and a row of the layouts table. The stream runs
// work on clips generated once, on first use: play_whole drives a playback until it stops, the
// plain loops decode the same file by hand, and the ffmpeg runs report a time parsed from a child
// process's output. The playback runs also bring up the headless servers before they create a
// playback.
const int SECONDS = 5;
const int FPS = 30;

// made ends true only when the three maker runs succeeded and the three files exist; the update
// benchmarks check it and skip with an error otherwise.
struct Clips {
	TempFolder folder{ "tarvo-bench-video" };
	bool made = false;
	Clips() {
		// Without the variable the script is looked up from the working directory, so the run must
		// then start at the root of the source tree.
		const char *root = getenv("TARVO_SOURCE_DIR");
		const std::string script = std::string(root ? root : ".") + "/tests/modules/media_fixtures.py";
		// One maker after another: they share the folder's intermediate files.
		PeerOptions options;
		options.limit_seconds = 600;
		made = true;
		// made stands first in the chain, so after one failed maker the later ones are not started
		// and the file checks are skipped too.
		for (const char *codec : { "theora", "vp8", "vp9" })
			made = made && run_peer({ "/usr/bin/python3", script, "long", folder.path, codec, std::to_string(SECONDS) }, options).ok();
		made = made && folder.exists("long_theora.ogv") && folder.exists("long_vp8.webm") && folder.exists("long_vp9.webm");
	}
};

// The clips are made on the first call and shared after that. A run filtered down to the picture
// conversions never gets here, so it needs no Python.
const Clips &clips() {
	static Clips made;
	return made;
}

/* Textures keep their data, and the delay compensation is 0, as in a run
 * whose audio is not waited for. */
struct Servers {
	// Members are built in declaration order, so both exist by the time the constructor body
	// writes the setting.
	SoftwareServers servers;
	Globals globals;
	Servers() { globals.set("audio/video_delay_compensation_ms", 0); }
};

// The static makes repeated calls free. Callers do this before their timed loop, so building the
// servers is not counted.
void servers_up() {
	static Servers up;
	(void)up;
}

/* ---------------------------------------------------------------- pictures */

const int W = 1920, H = 1080;

struct Picture {
	// Chroma size, rounded up: a shift of 1 gives (1920 + 1) >> 1 = 960 and (1080 + 1) >> 1 = 540,
	// a shift of 0 keeps 1920 and 1080. Declared before the vectors because their sizes are
	// computed from it.
	int cw, ch;
	std::vector<uint8_t> y, cb, cr, out;
	Picture(int p_sx, int p_sy)
	    : cw((W + p_sx) >> p_sx), ch((H + p_sy) >> p_sy), y((size_t)W * H), cb((size_t)cw * ch), cr((size_t)cw * ch), out((size_t)W * H * 4) {
		// Smooth content with noise, as decoded video is.
		std::mt19937 rng(1080);
		// The ramp climbs past 255 and the mask wraps it: r = 600, c = 1200 gives 150 + 150 = 300,
		// so 44 before the noise of 0 to 15. The fixed seed gives the three converters of a layout
		// identical bytes.
		for (int r = 0; r < H; r++)
			for (int c = 0; c < W; c++)
				y[(size_t)r * W + c] = (uint8_t)((r / 4 + c / 8 + rng() % 16) & 255);
		for (int r = 0; r < ch; r++)
			for (int c = 0; c < cw; c++) {
				// Runs from 96 at the left to 159 at the right, plus 0 to 7, so at most 166 and no
				// mask is needed.
				cb[(size_t)r * cw + c] = (uint8_t)(96 + (c * 64) / cw + rng() % 8);
				// Falls from 160 at the top to 97 at the bottom, plus 0 to 7.
				cr[(size_t)r * cw + c] = (uint8_t)(160 - (r * 64) / ch + rng() % 8);
			}
	}
};

struct Layout {
	const char *name;
	// Chroma shifts, horizontal then vertical, not divisors: 1 halves, 0 keeps full size.
	int sx, sy;
	YUVToRGBA engine;
	// Here each plane pointer is followed by its own stride, then come the output, its stride,
	// width and height. The engine's converters instead take the three planes first and one stride
	// for both chroma planes.
	int (*yuv)(const uint8_t *, int, const uint8_t *, int, const uint8_t *, int, uint8_t *, int, int, int);
	AVPixelFormat sws_format;
};

// Registration hands out pointers to these rows, so the table has to outlive the benchmark runs.
const Layout layouts[] = {
	{ "420", 1, 1, convert_yuv420_to_rgba, libyuv::I420ToABGR, AV_PIX_FMT_YUV420P },
	{ "422", 1, 0, convert_yuv422_to_rgba, libyuv::I422ToABGR, AV_PIX_FMT_YUV422P },
	{ "444", 0, 0, convert_yuv444_to_rgba, libyuv::I444ToABGR, AV_PIX_FMT_YUV444P },
};

void convert_engine(benchmark::State &state, const Layout *p_layout) {
	Picture p(p_layout->sx, p_layout->sy);
	for (auto _ : state) {
		p_layout->engine(p.y.data(), p.cb.data(), p.cr.data(), W, p.cw, W, H, p.out.data());
		// Makes the output count as used, so the compiler cannot drop the conversion.
		benchmark::DoNotOptimize(p.out.data());
	}
}

void convert_swscale(benchmark::State &state, const Layout *p_layout) {
	Picture p(p_layout->sx, p_layout->sy);
	// Source and target sizes are equal, so the call changes the format without resizing. The
	// context is built once, outside the timing.
	SwsContext *sws = sws_getContext(W, H, p_layout->sws_format, W, H, AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr);
	const uint8_t *src[3] = { p.y.data(), p.cb.data(), p.cr.data() };
	const int src_stride[3] = { W, p.cw, p.cw };
	uint8_t *dst[1] = { p.out.data() };
	const int dst_stride[1] = { W * 4 };
	for (auto _ : state) {
		// Row 0 and H rows: the whole picture goes in as a single slice.
		sws_scale(sws, src, src_stride, 0, H, dst, dst_stride);
		benchmark::DoNotOptimize(p.out.data());
	}
	sws_freeContext(sws);
}

void convert_libyuv(benchmark::State &state, const Layout *p_layout) {
	Picture p(p_layout->sx, p_layout->sy);
	for (auto _ : state) {
		p_layout->yuv(p.y.data(), W, p.cb.data(), p.cw, p.cr.data(), p.cw, p.out.data(), W * 4, W, H);
		benchmark::DoNotOptimize(p.out.data());
	}
}

/* ---------------------------------------------------------------- streams */

/* A step a little under one frame: one picture per update, none late. */
const float STEP = 0.999f / FPS;

// Runs a playback until it stops by itself and returns the number of updates, the short first one
// included. It does not return for a playback that keeps playing. 150 steps of 0.0333 s add up to
// 4.995 s against 5 s of clip, so the clock fed in drifts by less than one frame.
int play_whole(VideoStreamPlayback *p_pb) {
	p_pb->play();
	p_pb->update(0.0005f);
	int updates = 1;
	while (p_pb->is_playing()) {
		p_pb->update(STEP);
		updates++;
	}
	return updates;
}

void BM_TheoraUpdate(benchmark::State &state) {
	if (!clips().made) {
		state.SkipWithError("the clips could not be made");
		return;
	}
	servers_up();
	for (auto _ : state) {
		// Creating the playback, opening the file and dropping the reference are all inside the
		// timing, just as the plain loop opens and tears down its decoder in each iteration.
		Ref<VideoStreamPlaybackTheora> pb = memnew(VideoStreamPlaybackTheora);
		pb->set_file(String::utf8(clips().folder.at("long_theora.ogv").c_str()));
		state.counters["updates"] = play_whole(pb.ptr());
	}
}

/* libogg and libtheora as their example player reads: 4096 bytes at a time
 * when the decoder runs out of packets, every new picture converted. */
void BM_TheoraPlainLoop(benchmark::State &state) {
	std::vector<uint8_t> rgba;
	for (auto _ : state) {
		FILE *f = fopen(clips().folder.at("long_theora.ogv").c_str(), "rb");
		ogg_sync_state sync;
		ogg_stream_state stream;
		ogg_page page;
		ogg_packet packet;
		th_info info;
		th_comment comment;
		th_setup_info *setup = nullptr;
		th_dec_ctx *dec = nullptr;
		ogg_sync_init(&sync);
		th_info_init(&info);
		th_comment_init(&comment);
		int headers = 0, pictures = 0;
		bool have_stream = false;
		while (true) {
			// Pages already buffered are used up before more of the file is read; a read of 0
			// bytes ends the loop.
			if (ogg_sync_pageout(&sync, &page) != 1) {
				char *buffer = ogg_sync_buffer(&sync, 4096);
				const size_t got = fread(buffer, 1, 4096, f);
				ogg_sync_wrote(&sync, (long)got);
				if (got == 0)
					break;
				continue;
			}
			if (!have_stream) {
				// The serial number is known only once a page has arrived. The first page's number
				// decides which stream is decoded; pagein below refuses pages with another.
				ogg_stream_init(&stream, ogg_page_serialno(&page));
				have_stream = true;
			}
			if (ogg_stream_pagein(&stream, &page) != 0)
				continue;
			while (ogg_stream_packetout(&stream, &packet) == 1) {
				// Theora starts with three header packets. The count rises only when one is
				// accepted, and the decoder is allocated at the third, when the setup data is
				// complete; no packet may reach th_decode_packetin before that.
				if (headers < 3) {
					if (th_decode_headerin(&info, &comment, &setup, &packet) > 0 && ++headers == 3) {
						dec = th_decode_alloc(&info, setup);
						rgba.resize((size_t)info.frame_width * info.frame_height * 4);
					}
					continue;
				}
				ogg_int64_t granule;
				// 0 means a new picture. A repeated frame returns another value and is neither
				// converted nor counted.
				if (th_decode_packetin(dec, &packet, &granule) == 0) {
					th_ycbcr_buffer planes;
					th_decode_ycbcr_out(dec, planes);
					// The frame size is the coded one, in multiples of 16. 1280 is 80 x 16 and 720
					// is 45 x 16, so no padding is converted for these clips.
					convert_yuv420_to_rgba(planes[0].data, planes[1].data, planes[2].data, planes[0].stride, planes[1].stride, (int)info.frame_width, (int)info.frame_height, rgba.data());
					benchmark::DoNotOptimize(rgba.data());
					pictures++;
				}
			}
		}
		state.counters["pictures"] = pictures;
		th_decode_free(dec);
		th_setup_free(setup);
		th_comment_clear(&comment);
		th_info_clear(&info);
		ogg_stream_clear(&stream);
		ogg_sync_clear(&sync);
		fclose(f);
	}
}

void webm_update(benchmark::State &state, const char *p_clip) {
	if (!clips().made) {
		state.SkipWithError("the clips could not be made");
		return;
	}
	servers_up();
	for (auto _ : state) {
		Ref<VideoStreamPlaybackWebm> pb = memnew(VideoStreamPlaybackWebm);
		pb->open_file(String::utf8(clips().folder.at(p_clip).c_str()));
		state.counters["updates"] = play_whole(pb.ptr());
	}
}

void BM_VP8Update(benchmark::State &state) {
	webm_update(state, "long_vp8.webm");
}

void BM_VP9Update(benchmark::State &state) {
	webm_update(state, "long_vp9.webm");
}

/* The clip's video frames, demuxed before the timing starts. */
std::vector<std::vector<uint8_t>> video_frames(const char *p_clip, bool &r_vp9) {
	WebMDemuxer d(memnew(MkvReader(String::utf8(clips().folder.at(p_clip).c_str()))));
	// Anything that is not VP9 is decoded as VP8 by the caller.
	r_vp9 = d.getVideoCodec() == WebMDemuxer::VIDEO_VP9;
	std::vector<std::vector<uint8_t>> frames;
	WebMFrame video;
	// The null pointer asks for no audio. The bytes are copied out because the next read reuses
	// the same frame object.
	while (d.readFrame(&video, nullptr))
		if (video.isValid())
			frames.emplace_back(video.buffer, video.buffer + video.bufferSize);
	return frames;
}

void vpx_plain_loop(benchmark::State &state, const char *p_clip) {
	bool vp9 = false;
	const std::vector<std::vector<uint8_t>> frames = video_frames(p_clip, vp9);
	std::vector<uint8_t> rgba;
	for (auto _ : state) {
		vpx_codec_ctx_t ctx;
		// 8 threads; width and height stay 0, and the size is taken from each decoded image.
		vpx_codec_dec_cfg_t cfg = { 8, 0, 0 };
		vpx_codec_dec_init(&ctx, vp9 ? vpx_codec_vp9_dx() : vpx_codec_vp8_dx(), &cfg, 0);
		int pictures = 0;
		for (const std::vector<uint8_t> &frame : frames) {
			vpx_codec_decode(&ctx, frame.data(), (unsigned)frame.size(), nullptr, 0);
			// A fresh iterator for each decode call. The loop takes however many images it gave,
			// which may be none for a frame that is not shown.
			vpx_codec_iter_t iter = nullptr;
			while (vpx_image_t *img = vpx_codec_get_frame(&ctx, &iter)) {
				// Allocates for the first picture only; later ones have the same size, and the
				// buffer outlives the iterations.
				rgba.resize((size_t)img->d_w * img->d_h * 4);
				convert_yuv420_to_rgba(img->planes[0], img->planes[1], img->planes[2], img->stride[0], img->stride[1], (int)img->d_w, (int)img->d_h, rgba.data());
				benchmark::DoNotOptimize(rgba.data());
				pictures++;
			}
		}
		vpx_codec_destroy(&ctx);
		state.counters["pictures"] = pictures;
	}
}

void BM_VP8PlainLoop(benchmark::State &state) {
	vpx_plain_loop(state, "long_vp8.webm");
}

void BM_VP9PlainLoop(benchmark::State &state) {
	vpx_plain_loop(state, "long_vp9.webm");
}

/* ffmpeg -benchmark decoding the clip to the null muxer: its rtime. */
void ffmpeg_anchor(benchmark::State &state, const char *p_clip) {
	// ffmpeg writes its report to stderr while popen reads stdout, hence the redirection. The
	// quotes keep a path with spaces in one piece.
	const std::string command = "ffmpeg -nostdin -hide_banner -nostats -benchmark -i '" + clips().folder.at(p_clip) + "' -f null - 2>&1";
	for (auto _ : state) {
		FILE *pipe = popen(command.c_str(), "r");
		double rtime = 0;
		char line[512];
		while (pipe && fgets(line, sizeof(line), pipe)) {
			// From "rtime=0.8s" the pointer skips the 6 characters of "rtime=" and atof stops at
			// the "s", giving 0.8. With no match the time stays 0.
			const char *at = strstr(line, "rtime=");
			if (at)
				rtime = atof(at + 6);
		}
		if (pipe)
			pclose(pipe);
		// Counts only because registration calls UseManualTime for the rows marked manual.
		state.SetIterationTime(rtime);
	}
}

void BM_FfmpegTheora(benchmark::State &state) {
	ffmpeg_anchor(state, "long_theora.ogv");
}

void BM_FfmpegVP8(benchmark::State &state) {
	ffmpeg_anchor(state, "long_vp8.webm");
}

void BM_FfmpegVP9(benchmark::State &state) {
	ffmpeg_anchor(state, "long_vp9.webm");
}

// Initialised for its side effect; the value itself means nothing. The repeat loop is outermost
// here, so all three layouts pass once before the next repeat: 5 x 3 x 3 = 45 runs.
const int registered = [] {
	const int repeats = 5;
	for (int repeat = 0; repeat < repeats; repeat++)
		for (const Layout &layout : layouts) {
			benchmark::RegisterBenchmark((std::string("BM_YUV") + layout.name + "ToRGBA_Engine").c_str(), convert_engine, &layout)->Iterations(20)->Unit(benchmark::kMillisecond);
			benchmark::RegisterBenchmark((std::string("BM_YUV") + layout.name + "ToRGBA_Swscale").c_str(), convert_swscale, &layout)->Iterations(20)->Unit(benchmark::kMillisecond);
			benchmark::RegisterBenchmark((std::string("BM_YUV") + layout.name + "ToRGBA_Libyuv").c_str(), convert_libyuv, &layout)->Iterations(20)->Unit(benchmark::kMillisecond);
		}
	const struct {
		const char *name;
		void (*fn)(benchmark::State &);
		bool manual;
	} streams[][3] = {
		{ { "BM_TheoraUpdate", BM_TheoraUpdate, false }, { "BM_TheoraPlainLoop", BM_TheoraPlainLoop, false }, { "BM_FfmpegTheora", BM_FfmpegTheora, true } },
		{ { "BM_VP8Update", BM_VP8Update, false }, { "BM_VP8PlainLoop", BM_VP8PlainLoop, false }, { "BM_FfmpegVP8", BM_FfmpegVP8, true } },
		{ { "BM_VP9Update", BM_VP9Update, false }, { "BM_VP9PlainLoop", BM_VP9PlainLoop, false }, { "BM_FfmpegVP9", BM_FfmpegVP9, true } },
	};
	// Here the group is outermost: Theora finishes its 5 repeats before VP8 begins, and the three
	// sides alternate within each repeat.
	for (const auto &group : streams)
		for (int repeat = 0; repeat < repeats; repeat++)
			for (const auto &side : group) {
				// One iteration is one whole clip.
				benchmark::internal::Benchmark *b = benchmark::RegisterBenchmark(side.name, side.fn)->Iterations(1)->Unit(benchmark::kMillisecond);
				if (side.manual)
					b->UseManualTime();
			}
	return 0;
}();

} // namespace
