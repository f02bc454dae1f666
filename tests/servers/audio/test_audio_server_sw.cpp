// The software audio server and its mixing step, called directly through a
// driver without a thread: requests cut into chunks, voice commands applied
// at the next request, voices retired when their sound ends, streams added
// at their gain, the 24-bit clamp, nothing allocated while mixing; then the
// dummy driver's own thread for a short real-time run.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <thread>
#include <vector>

#include "core/globals.h"
#include "core/os/memory.h"
#include "core/os/memory_pool_static.h"
#include "core/os/os.h"
#include "servers/audio/audio_driver_dummy.h"
#include "servers/audio/audio_server_sw.h"
#include "tests/support/audio_step_driver.h"
#include "tests/support/report_capture.h"

namespace {

typedef AudioServer AS;

/* Counts the engine's allocations made on one thread while armed. It stays
 * installed once made, handing every call to the pool it replaced. */
class CountingPool : public MemoryPoolStatic {
	MemoryPoolStatic *inner;

public:
	std::atomic<bool> armed{ false };
	std::atomic<int> allocations{ 0 };
	std::thread::id thread;

	void _count() {
		if (armed && std::this_thread::get_id() == thread)
			allocations++;
	}
	void *alloc(size_t p_bytes, const char *p_description) override {
		_count();
		return inner->alloc(p_bytes, p_description);
	}
	void *realloc(void *p_memory, size_t p_bytes) override {
		_count();
		return inner->realloc(p_memory, p_bytes);
	}
	void free(void *p_ptr) override { inner->free(p_ptr); }
	size_t get_available_mem() const override { return inner->get_available_mem(); }
	size_t get_total_usage() override { return inner->get_total_usage(); }
	size_t get_max_usage() override { return inner->get_max_usage(); }
	int get_alloc_count() override { return inner->get_alloc_count(); }
	void *get_alloc_ptr(int p_alloc_idx) override { return inner->get_alloc_ptr(p_alloc_idx); }
	const char *get_alloc_description(int p_alloc_idx) override { return inner->get_alloc_description(p_alloc_idx); }
	size_t get_alloc_size(int p_alloc_idx) override { return inner->get_alloc_size(p_alloc_idx); }
	void dump_mem_to_file(const char *p_file) override { inner->dump_mem_to_file(p_file); }
	explicit CountingPool(MemoryPoolStatic *p_inner)
	    : inner(p_inner) {}
};

CountingPool *counting_pool() {
	static CountingPool *pool = new CountingPool(MemoryPoolStatic::get_singleton());
	return pool;
}

class CountingEvents : public AS::EventStream {
public:
	std::vector<uint64_t> steps;
	void update(uint64_t p_usec) override { steps.push_back(p_usec); }
};

struct ServerFixture {
	AudioDriverSW *previous = AudioDriverSW::get_singleton();
	StepDriver driver;
	SampleManagerMallocSW samples;
	AudioServerSW *server;
	ServerFixture() {
		driver.set_singleton();
		server = memnew(AudioServerSW(&samples));
		server->init();
	}
	~ServerFixture() {
		server->finish();
		memdelete(server);
		if (previous)
			previous->set_singleton();
	}
	/* A mono 16-bit sample of p_length frames, all p_value, at 44100 Hz. */
	RID constant_sample(int p_length, int16_t p_value) { return make_constant_sample(server, p_length, p_value); }
	std::vector<int32_t> request(int p_frames) {
		std::vector<int32_t> out(p_frames * 2, 0x5a5a5a5a);
		driver.request(p_frames, out.data());
		return out;
	}
};

} // namespace

TEST(AudioServerSW, RequestsRunInChunksAndSilenceIsZero) {
	ServerFixture f;
	CountingEvents events;
	RID stream = f.server->event_stream_create(&events);
	f.server->stream_set_active(stream, true);
	// 5000 frames: chunks of 4096 and 904, the mixer's 512-frame chunks
	// advancing the event stream once each (10 of them).
	std::vector<int32_t> out = f.request(5000);
	for (int32_t v : out)
		ASSERT_EQ(v, 0);
	EXPECT_EQ(events.steps, std::vector<uint64_t>(10, 11609));
	EXPECT_DOUBLE_EQ(f.server->get_output_delay(), 5000.0 / 44100.0);
	EXPECT_EQ(f.server->read_output_peak(), 0);
	f.server->free(stream);
}

TEST(AudioServerSW, VoiceCommandsApplyAtTheNextRequest) {
	ServerFixture f;
	RID sample = f.constant_sample(100000, 1000);
	RID voice = f.server->voice_create();
	EXPECT_FALSE(f.server->voice_is_active(voice));
	// Before any play the setting has no channel to reach.
	f.server->voice_set_volume(voice, 0.25f);
	f.request(16);
	f.server->voice_play(voice, sample);
	EXPECT_TRUE(f.server->voice_is_active(voice));
	f.server->voice_set_volume(voice, 0.5f);
	f.server->voice_set_pan(voice, -1.0f);
	EXPECT_FLOAT_EQ(f.server->voice_get_volume(voice), 0.0f);
	std::vector<int32_t> out = f.request(512);
	EXPECT_FLOAT_EQ(f.server->voice_get_volume(voice), 0.5f);
	EXPECT_FLOAT_EQ(f.server->voice_get_pan(voice), -1.0f);
	// Pan -1 at 0.5: gain 2048 on the left only, 1000 × 2048 >> 4, then the
	// driver's upper 24 bits.
	// The first 496 frames were left of the chunk the first request began.
	EXPECT_EQ(out[495 * 2], 0);
	EXPECT_EQ(out[496 * 2], (1000 * 2048 >> 4) << 8);
	EXPECT_EQ(out[496 * 2 + 1], 0);

	// A new fx scale reaches the playing voice at the next chunk.
	f.server->set_fx_global_volume_scale(0.5f);
	f.request(512);
	EXPECT_FLOAT_EQ(f.server->voice_get_volume(voice), 0.25f);

	f.server->voice_stop(voice);
	EXPECT_TRUE(f.server->voice_is_active(voice));
	f.request(16);
	EXPECT_FALSE(f.server->voice_is_active(voice));
	f.server->free(voice);
	f.server->free(sample);
}

TEST(AudioServerSW, AVoiceEndsWithItsSample) {
	ServerFixture f;
	RID sample = f.constant_sample(700, 300);
	RID voice = f.server->voice_create();
	f.server->voice_play(voice, sample);
	f.request(512);
	EXPECT_TRUE(f.server->voice_is_active(voice));
	// The sample's last frame plays in the second mixer chunk; the voice is
	// retired in the same request.
	std::vector<int32_t> out = f.request(512);
	EXPECT_FALSE(f.server->voice_is_active(voice));
	EXPECT_NE(out[(700 - 512) * 2], 0);
	EXPECT_EQ(out[(701 - 512) * 2], 0);

	// A play of a freed sample leaves the voice inactive.
	f.server->free(sample);
	f.server->voice_play(voice, sample);
	f.request(16);
	EXPECT_FALSE(f.server->voice_is_active(voice));
	f.server->free(voice);
}

// A voice never freed, playing or not, is freed as the server finishes (a
// script's, made with voice_create, was kept to the end of the process).
TEST(AudioServerSW, VoicesLeftAreFreedAtTheFinish) {
	ServerFixture f;
	RID sample = f.constant_sample(100000, 1000);
	RID idle = f.server->voice_create();
	RID playing = f.server->voice_create();
	f.server->voice_play(playing, sample);
	f.request(512);
	ASSERT_TRUE(f.server->voice_is_active(playing));
	f.server->finish();
	ReportCapture capture;
	for (RID voice : { idle, playing })
		EXPECT_FALSE(f.server->voice_is_active(voice));
	const std::vector<std::string> texts = capture.texts(); // with the handle table's own, where it checks
	EXPECT_EQ(std::count(texts.begin(), texts.end(), "Condition ' !v ' is true. returned: false"), 2);
	f.server->init(); // the fixture finishes it again
	f.server->free(sample);
}

TEST(AudioServerSW, StreamsAreAddedAtTheirGainAndClamped) {
	ServerFixture f;
	struct Row {
		int channels;
		std::vector<int32_t> frame;
		float scale;
		int copies;
		int32_t left, right;
	} rows[] = {
		// vol = 0.3 × 4096 truncated = 1228.
		{ 1, { 1 << 28 }, 1.0f, 1, (int32_t)((1228 * (1 << 16)) >> 8) << 8, (int32_t)((1228 * (1 << 16)) >> 8) << 8 },
		{ 2, { 4096 * 100, -4096 * 300 }, 1.0f, 1, ((1228 * 100) >> 8) << 8, -1440 * 256 },
		// Four channels fold 0 and 2 left, 1 and 3 right, halved.
		{ 4, { 8192 * 10, 8192 * 20, 8192 * 30, 8192 * 40 }, 1.0f, 1, ((1228 * 40) >> 8) << 8, ((1228 * 60) >> 8) << 8 },
		{ 3, { 1 << 28, 1 << 28, 1 << 28 }, 1.0f, 1, 0, 0 },
		// Beyond 24 bits the output saturates.
		{ 2, { INT32_MAX, INT32_MIN }, 3.0f, 2, 2147483392, INT32_MIN },
		// A NaN scale gives silence, never an undefined conversion of the gain.
		{ 2, { 4096 * 100, -4096 * 300 }, std::numeric_limits<float>::quiet_NaN(), 1, 0, 0 },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.channels);
		std::vector<ConstantStream *> streams;
		std::vector<RID> rids;
		for (int c = 0; c < row.copies; c++) {
			streams.push_back(new ConstantStream(row.channels, row.frame));
			rids.push_back(f.server->audio_stream_create(streams.back()));
			EXPECT_EQ(streams.back()->rate, 44100);
			f.server->stream_set_volume_scale(rids.back(), row.scale);
			f.server->stream_set_active(rids.back(), true);
			f.server->stream_set_active(rids.back(), true);
		}
		std::vector<int32_t> out = f.request(64);
		EXPECT_EQ(out[0], row.left);
		EXPECT_EQ(out[1], row.right);
		EXPECT_EQ(out[126], row.left);
		for (size_t c = 0; c < streams.size(); c++) {
			EXPECT_EQ(streams[c]->mixes, 1);
			f.server->free(rids[c]);
			delete streams[c];
		}
	}
	// A stream whose mix answers false adds nothing.
	ConstantStream quiet(2, { 1 << 28, 1 << 28 });
	quiet.answer = false;
	RID rid = f.server->audio_stream_create(&quiet);
	f.server->stream_set_active(rid, true);
	EXPECT_EQ(f.request(8)[0], 0);
	f.server->free(rid);
}

TEST(AudioServerSW, SettingsAndUnknownHandles) {
	ServerFixture f;
	EXPECT_EQ(f.server->get_default_channel_count(), 2);
	EXPECT_EQ(f.server->get_default_mix_rate(), 44100);
	EXPECT_FLOAT_EQ(f.server->get_event_voice_global_volume_scale(), 0.5f);

	ReportCapture reports;
	RID nothing;
	f.server->voice_play(nothing, nothing);
	EXPECT_EQ(reports.last().error, "Condition ' !v ' is true.");
	EXPECT_EQ(f.server->voice_get_volume(nothing), 0.0f);
	EXPECT_EQ(reports.last().error, "Condition ' !v ' is true. returned: 0");
	EXPECT_EQ(f.server->voice_get_filter_type(nothing), AS::FILTER_NONE);
	EXPECT_EQ(reports.last().error, "Condition ' !v ' is true. returned: AS::FILTER_NONE");
	EXPECT_EQ(f.server->voice_get_reverb_type(nothing), AS::REVERB_SMALL);
	EXPECT_EQ(reports.last().error, "Condition ' !v ' is true. returned: REVERB_SMALL");
	EXPECT_FALSE(f.server->voice_is_active(nothing));
	EXPECT_EQ(reports.last().error, "Condition ' !v ' is true. returned: false");
	reports.clear();
	f.server->voice_set_volume(nothing, 1.0f);
	f.server->free(nothing);
	EXPECT_TRUE(reports.empty());
}

TEST(AudioServerSW, MixingAllocatesNothing) {
	// Installed before the fixture starts the stream thread.
	CountingPool *pool = counting_pool();
	ServerFixture f;
	RID sample = f.constant_sample(20000, 500);
	std::vector<RID> voices;
	for (int i = 0; i < 8; i++) {
		voices.push_back(f.server->voice_create());
		f.server->voice_play(voices.back(), sample);
		f.server->voice_set_filter(voices.back(), AS::FILTER_LOWPASS, 2000.0f + i * 100, 1.0f);
		f.server->voice_set_reverb(voices.back(), AS::REVERB_LARGE, 0.3f);
	}
	ConstantStream stream(2, { 1 << 20, 1 << 20 });
	RID rid = f.server->audio_stream_create(&stream);
	f.server->stream_set_active(rid, true);
	std::vector<int32_t> out(5000 * 2);
	pool->thread = std::this_thread::get_id();
	pool->allocations = 0;
	pool->armed = true;
	for (int r = 0; r < 10; r++)
		f.driver.request(5000, out.data());
	pool->armed = false;
	EXPECT_EQ(pool->allocations, 0);
	// The hook does see an allocation when one is made.
	pool->armed = true;
	void *block = Memory::alloc_static(16);
	pool->armed = false;
	Memory::free_static(block);
	EXPECT_EQ(pool->allocations, 1);
	for (RID v : voices)
		f.server->free(v);
	f.server->free(rid);
	f.server->free(sample);
}

/* The dummy driver's thread mixes in real time: a short voice ends by
 * itself, and finish joins both threads. Bounded to about two seconds. */
TEST(AudioDriverDummy, RealTimeRunEndsAVoiceAndJoins) {
	AudioDriverSW *previous = AudioDriverSW::get_singleton();
	{
		AudioDriverDummy driver;
		EXPECT_EQ(driver.init(), OK);
		EXPECT_EQ(driver.get_buffer_frames(), 2048u);
		driver.set_singleton();
		SampleManagerMallocSW samples;
		AudioServerSW *server = memnew(AudioServerSW(&samples));
		server->init();
		RID sample = server->sample_create(AS::SAMPLE_FORMAT_PCM8, false, 4410);
		server->sample_set_mix_rate(sample, 44100);
		RID voice = server->voice_create();
		server->voice_play(voice, sample);
		EXPECT_TRUE(server->voice_is_active(voice));
		int waited = 0;
		while (server->voice_is_active(voice) && waited < 200) {
			OS::get_singleton()->delay_usec(10000);
			waited++;
		}
		EXPECT_FALSE(server->voice_is_active(voice));
		EXPECT_GT(server->get_mix_time(), 0.1);
		server->free(voice);
		server->free(sample);
		server->finish();
		memdelete(server);
		// After finish the lock does nothing and a second finish neither.
		driver.lock();
		driver.unlock();
		driver.finish();
	}
	if (previous)
		previous->set_singleton();
}

TEST(AudioDriverDummy, OutputLatencySizesTheBuffer) {
	const struct {
		int latency;
		uint32_t frames;
		size_t reports;
	} rows[] = { { 25, 2048, 0 }, { 100, 8192, 0 }, { 50, 4096, 0 }, { 1000, 65536, 0 }, { -5, 64, 1 }, { 0, 64, 1 }, { 1 << 30, 65536, 1 } };
	ASSERT_EQ(Globals::get_singleton(), nullptr);
	Globals globals;
	Globals *g = &globals;
	for (const auto &row : rows) {
		SCOPED_TRACE(row.latency);
		g->set("audio/output_latency", row.latency);
		ReportCapture reports;
		AudioDriverDummy driver;
		EXPECT_EQ(driver.init(), OK);
		EXPECT_EQ(driver.get_buffer_frames(), row.frames);
		EXPECT_EQ(reports.count(), row.reports);
		driver.finish();
	}
}

/* "audio/mixer_interp": "raw" and "cubic" read the frame below the position,
 * any other text (case counts) interpolates linearly. */
TEST(AudioServerSW, MixerInterpolationSetting) {
	ASSERT_EQ(Globals::get_singleton(), nullptr);
	Globals globals;
	const struct {
		const char *value;
		bool linear;
	} rows[] = { { "raw", false }, { "cubic", false }, { "linear", true }, { "Linear", true }, { "", true } };
	for (const auto &row : rows) {
		SCOPED_TRACE(row.value);
		globals.set("audio/mixer_interp", row.value);
		ServerFixture f;
		// Frame i holds i × 100; at 22050 Hz output frame 1 sits halfway
		// between source frames 0 and 1.
		RID s = f.constant_sample(100, 0);
		DVector<uint8_t> d;
		d.resize(200);
		{
			DVector<uint8_t>::Write w = d.write();
			for (int i = 0; i < 100; i++) {
				const int16_t v = (int16_t)(i * 100);
				w[i * 2] = (uint8_t)(v & 0xFF);
				w[i * 2 + 1] = (uint8_t)((v >> 8) & 0xFF);
			}
		}
		f.server->sample_set_data(s, d);
		f.server->sample_set_mix_rate(s, 22050);
		RID voice = f.server->voice_create();
		f.server->voice_play(voice, s);
		f.server->voice_set_pan(voice, -1.0f);
		std::vector<int32_t> out = f.request(8);
		// Gain 4096 on the left: a value v arrives as v × 256, shifted by 8.
		EXPECT_EQ(out[2], (row.linear ? 50 : 0) * 256 * 256);
		EXPECT_EQ(out[4], 100 * 256 * 256);
		f.server->free(voice);
		f.server->free(s);
	}
}
