// VideoPlayer loaded from scene text with a playback written here: a fixed
// frame texture and a generated 16-bit sine (22,050 Hz mono, 44,100 Hz
// stereo). play, pause and stop, the frame drawn, the process step's deltas
// on a test clock, the ring filled by the audio callback and drained by the
// mixer (the mixed frequency against the source's), a playback without
// channels, with a channel count the resampler refuses or one the mixer
// does not take, stored ring
// lengths out of range, and play/stop cycles while the dummy driver's
// mixing thread runs (for the thread sanitizer).
#include "scene/gui/video_player.h"

#include <cmath>
#include <memory>

#include "tests/scene/audio/stream_player_fixture.h"
#include "tests/scene/gui/composite_fixture.h"
#include "tests/support/report_capture.h"
#include "tests/support/test_os.h"

namespace {

/* Decodes nothing: on each update it makes delta seconds of a sine (per
 * channel c, frequency × (c + 1)) and offers everything it holds to the
 * player's callback, keeping what was not taken. */
class SineVideoPlayback : public VideoStreamPlayback {
	OBJ_TYPE(SineVideoPlayback, VideoStreamPlayback);

public:
	int channels = 1;
	int rate = 22050;
	double frequency = 441;
	Ref<Texture> texture;
	bool playing = false;
	bool paused = false;
	bool loop = true;
	float pos = 0;
	std::vector<float> deltas;
	std::vector<int> taken;
	AudioMixCallback callback = nullptr;
	void *userdata = nullptr;
	std::vector<int16_t> held;
	int64_t made = 0;
	int stops = 0;

	void stop() override {
		playing = false;
		stops++;
	}
	void play() override { playing = true; }
	bool is_playing() const override { return playing; }
	void set_paused(bool p_paused) override { paused = p_paused; }
	bool is_paused(bool) const override { return paused; }
	void set_loop(bool p_enable) override { loop = p_enable; }
	bool has_loop() const override { return loop; }
	float get_length() const override { return 100; }
	float get_pos() const override { return pos; }
	void seek_pos(float p_time) override { pos = p_time; }
	void set_audio_track(int) override {}
	Ref<Texture> get_texture() override { return texture; }
	void update(float p_delta) override {
		deltas.push_back(p_delta);
		pos += p_delta;
		const int64_t due = (int64_t)std::llround((double)pos * rate);
		for (; made < due; made++)
			for (int c = 0; c < channels; c++)
				held.push_back((int16_t)std::lround(16000 * std::sin(2 * M_PI * frequency * (c + 1) * (double)made / rate)));
		if (!callback || held.empty())
			return;
		const int got = callback(userdata, held.data(), (int)held.size() / channels);
		taken.push_back(got);
		held.erase(held.begin(), held.begin() + (size_t)got * channels);
	}
	void set_mix_callback(AudioMixCallback p_callback, void *p_userdata) override {
		callback = p_callback;
		userdata = p_userdata;
	}
	int get_channels() const override { return channels; }
	int get_mix_rate() const override { return rate; }
};

class SineVideoStream : public VideoStream {
	OBJ_TYPE(SineVideoStream, VideoStream);

public:
	Ref<SineVideoPlayback> next;
	int track = -1;
	void set_audio_track(int p_track) override { track = p_track; }
	Ref<VideoStreamPlayback> instance_playback() override { return next; }
};

/* A stream whose next playback plays a sine of that layout. */
Ref<SineVideoStream> sine(int p_channels, int p_rate, Ref<Texture> p_texture = Ref<Texture>()) {
	Ref<SineVideoStream> s = memnew(SineVideoStream);
	s->next = Ref<SineVideoPlayback>(memnew(SineVideoPlayback));
	s->next->channels = p_channels;
	s->next->rate = p_rate;
	s->next->texture = p_texture;
	return s;
}

const char *const video_scene =
        "[kx_scene load_steps=1 format=1]\n\n"
        "[node name=\"Video\" type=\"VideoPlayer\"]\n\n"
        "margin/right = 200.0\nmargin/bottom = 100.0\n"
        "stream/volume_db = -6.0\nstream/audio_track = 2\n";

class VideoPlayerTest : public CompositeTest {
protected:
	AudioDriverSW *previous_driver = nullptr;
	StepDriver driver;
	SampleManagerMallocSW samples;
	AudioServerSW *server = nullptr;

	void SetUp() override {
		previous_driver = AudioDriverSW::get_singleton();
		driver.set_singleton();
		server = memnew(AudioServerSW(&samples));
		server->set_stream_thread_enabled(false);
		server->init();
		CompositeTest::SetUp();
		ObjectTypeDB::register_type<SineVideoPlayback>();
		ObjectTypeDB::register_type<SineVideoStream>();
	}
	void TearDown() override {
		test_os()->reset_ticks_usec();
		CompositeTest::TearDown();
		server->finish();
		memdelete(server);
		if (previous_driver)
			previous_driver->set_singleton();
	}
	VideoPlayer *make() {
		Node *scene = load_scene(video_scene, "video.tscn");
		return scene ? scene->cast_to<VideoPlayer>() : nullptr;
	}
	/* One process step at p_usec on the test clock. */
	void process_at(uint64_t p_usec) {
		test_os()->set_ticks_usec(p_usec);
		tree->idle(0.01f);
		flush();
	}
	/* p_frames output frames in blocks of 441, a stream pass before each. */
	std::vector<int32_t> mix_out(int p_frames) {
		std::vector<int32_t> out;
		std::vector<int32_t> buffer(441 * 2);
		for (int done = 0; done < p_frames; done += 441) {
			server->step_stream_thread();
			driver.request(441, buffer.data());
			out.insert(out.end(), buffer.begin(), buffer.end());
		}
		return out;
	}
	/* Rising zero crossings of channel p_channel of stereo p_out per second. */
	static double frequency_of(const std::vector<int32_t> &p_out, int p_channel, int p_skip) {
		int crossings = 0;
		int first = -1, last = -1;
		for (size_t i = (size_t)p_skip * 2 + 2 + p_channel; i < p_out.size(); i += 2) {
			if (p_out[i - 2] < 0 && p_out[i] >= 0) {
				const int frame = int(i / 2);
				if (first < 0)
					first = frame;
				else
					crossings++;
				last = frame;
			}
		}
		return last > first ? crossings * 44100.0 / (last - first) : 0;
	}
};

TEST_F(VideoPlayerTest, LoadsFromSceneTextWithItsDefaults) {
	VideoPlayer *vp = make();
	ASSERT_NE(vp, nullptr);
	EXPECT_EQ(vp->get_stream_name(), "<No Stream>");
	EXPECT_NEAR(vp->get_volume_db(), -6.0f, 1e-4f);
	EXPECT_EQ(vp->get_audio_track(), 2);
	EXPECT_EQ(vp->get_buffering_msec(), 500);
	EXPECT_TRUE(vp->has_expand());
	EXPECT_FALSE(vp->has_autoplay());
	EXPECT_FALSE(vp->is_playing());
	EXPECT_EQ(vp->get_stream_pos(), 0.0f);
	EXPECT_TRUE(vp->get_video_texture().is_null());
	EXPECT_TRUE(drawn(vp).empty());
	vp->set_volume_db(-79.5f);
	EXPECT_EQ(vp->get_volume(), 0.0f);
	EXPECT_EQ(vp->get_volume_db(), -80.0f);
	vp->set_volume_db(-79);
	EXPECT_FLOAT_EQ(vp->get_volume(), (float)exp(-79 * 0.11512925464970228));

	// Outside the tree: play reports, stop says nothing.
	VideoPlayer loose;
	loose.set_stream(sine(1, 22050));
	{
		ReportCapture reports;
		loose.play();
		loose.stop();
		EXPECT_EQ(reports.texts(), std::vector<std::string>({ "Condition ' !is_inside_tree() ' is true." }));
	}
	EXPECT_FALSE(loose.is_playing());
}

TEST_F(VideoPlayerTest, PlaysPausesStopsAndDrawsTheFrame) {
	VideoPlayer *vp = make();
	ASSERT_NE(vp, nullptr);
	color_names.push_back({ Color(1, 1, 1, 1), "white" });
	Ref<SineVideoStream> s = sine(1, 22050, named_texture("frame", 320, 240));
	Ref<SineVideoPlayback> pb = s->next;
	vp->set_stream(s);
	EXPECT_EQ(s->track, 2);
	EXPECT_FALSE(pb->loop); // the player never loops
	EXPECT_FALSE(vp->is_playing());
	EXPECT_EQ(drawn(vp), std::vector<std::string>({ "tex:frame@0,0,200,100:white" }));
	EXPECT_EQ(vp->get_minimum_size(), Size2());
	vp->set_expand(false);
	EXPECT_EQ(vp->get_minimum_size(), Size2(320, 240));
	EXPECT_EQ(drawn(vp), std::vector<std::string>({ "tex:frame@0,0,320,240:white" }));

	// The first step after play only takes the time; later ones pass the time between.
	process_at(1000000);
	vp->play();
	EXPECT_TRUE(vp->is_playing());
	EXPECT_TRUE(server->stream_is_active(vp->get_audio_stream_rid()));
	process_at(2000000);
	process_at(2010000);
	process_at(2010000); // no time passed: no update
	process_at(2035000);
	ASSERT_EQ(pb->deltas.size(), 2u);
	EXPECT_NEAR(pb->deltas[0], 0.010f, 1e-6f);
	EXPECT_NEAR(pb->deltas[1], 0.025f, 1e-6f);
	EXPECT_NEAR(vp->get_stream_pos(), 0.035f, 1e-6f);

	vp->set_paused(true);
	EXPECT_TRUE(pb->paused);
	process_at(3000000);
	vp->set_paused(false);
	process_at(3100000);
	process_at(3120000);
	ASSERT_EQ(pb->deltas.size(), 3u);
	EXPECT_NEAR(pb->deltas[2], 0.020f, 1e-6f);

	// A playback that stops by itself is no longer updated.
	pb->playing = false;
	process_at(3200000);
	EXPECT_EQ(pb->deltas.size(), 3u);
	pb->playing = true;

	vp->stop();
	EXPECT_FALSE(vp->is_playing());
	EXPECT_FALSE(server->stream_is_active(vp->get_audio_stream_rid()));
	EXPECT_EQ(vp->get_audio_ring_free_frames(), 16383); // emptied, not released
	process_at(3300000);
	EXPECT_EQ(pb->deltas.size(), 3u);

	vp->set_stream(Ref<VideoStream>());
	EXPECT_FALSE(vp->has_audio_ring());
	EXPECT_TRUE(drawn(vp).empty());
	EXPECT_EQ(vp->get_stream_name(), "<No Stream>");
}

struct SineCase {
	int channels;
	int rate;
};

TEST_F(VideoPlayerTest, TheRingCarriesTheSoundToTheMixerAtItsFrequency) {
	const SineCase cases[] = { { 1, 22050 }, { 2, 44100 } };
	for (const SineCase &c : cases) {
		SCOPED_TRACE(c.channels);
		VideoPlayer *vp = make();
		ASSERT_NE(vp, nullptr);
		Ref<SineVideoStream> s = sine(c.channels, c.rate);
		Ref<SineVideoPlayback> pb = s->next;
		vp->set_stream(s);
		const int ring = vp->get_audio_ring_free_frames() + 1;
		EXPECT_GE(ring, c.rate / 2); // 500 ms of source audio
		process_at(1000000);
		vp->play();
		uint64_t t = 2000000;
		process_at(t);
		// 50 ms ahead, then one 10 ms step of decoding per 10 ms of mixing.
		for (int i = 0; i < 5; i++)
			process_at(t += 10000);
		std::vector<int32_t> out;
		for (int i = 0; i < 100; i++) {
			const std::vector<int32_t> block = mix_out(441);
			out.insert(out.end(), block.begin(), block.end());
			process_at(t += 10000);
		}
		// Every frame was taken: the decoder keeps nothing back.
		EXPECT_TRUE(pb->held.empty());
		EXPECT_NEAR(frequency_of(out, 0, 441), 441.0, 4.41);
		// Stereo: the right channel carries the second sine (mono feeds both).
		EXPECT_NEAR(frequency_of(out, 1, 441), c.channels == 2 ? 882.0 : 441.0, c.channels == 2 ? 8.82 : 4.41);
		vp->queue_delete();
		flush();
	}
}

TEST_F(VideoPlayerTest, AFullRingTakesNothingAndTheDecoderKeepsItsAudio) {
	VideoPlayer *vp = make();
	ASSERT_NE(vp, nullptr);
	vp->set_buffering_msec(50);
	Ref<SineVideoStream> s = sine(1, 22050);
	Ref<SineVideoPlayback> pb = s->next;
	vp->set_stream(s);
	EXPECT_EQ(vp->get_audio_ring_free_frames(), 2047); // 1102 frames asked, 2^11 made
	process_at(1000000);
	vp->play();
	process_at(2000000);
	process_at(2100000); // 2205 frames made, 2047 taken
	process_at(2200000); // nothing mixed: nothing more taken
	EXPECT_EQ(pb->taken, std::vector<int>({ 2047, 0 }));
	EXPECT_EQ(pb->held.size(), 4410u - 2047u);
	EXPECT_EQ(vp->get_audio_ring_free_frames(), 0);
}

TEST_F(VideoPlayerTest, PlaybacksWithoutUsableChannelsGetNoRing) {
	VideoPlayer *vp = make();
	ASSERT_NE(vp, nullptr);
	// No channels: no callback, no ring; play still activates the stream, which is silent.
	Ref<SineVideoStream> none = sine(0, 22050);
	vp->set_stream(none);
	EXPECT_EQ(none->next->callback, nullptr);
	EXPECT_FALSE(vp->has_audio_ring());
	vp->play();
	EXPECT_TRUE(server->stream_is_active(vp->get_audio_stream_rid()));
	std::vector<int32_t> out = mix_out(441);
	for (int32_t v : out)
		ASSERT_EQ(v, 0);

	// Three channels: the resampler refuses them; the callback takes nothing,
	// writes nothing and says so once.
	Ref<SineVideoStream> three = sine(3, 22050);
	Ref<SineVideoPlayback> pb = three->next;
	{
		ReportCapture reports;
		vp->set_stream(three);
		EXPECT_EQ(reports.count(), 1u); // the resampler's own refusal
	}
	EXPECT_FALSE(vp->has_audio_ring());
	process_at(1000000);
	vp->play();
	{
		ReportCapture reports;
		process_at(2000000);
		process_at(2010000);
		process_at(2020000);
		EXPECT_EQ(reports.count(), 1u);
	}
	EXPECT_EQ(pb->taken, std::vector<int>({ 0, 0 }));
	EXPECT_EQ(pb->held.size(), 441u * 3);

	// Six channels: the resampler carries them but the server mixes at most
	// four; the stream is silent instead of written past the mix buffer.
	Ref<SineVideoStream> six = sine(6, 22050);
	vp->set_stream(six);
	EXPECT_TRUE(vp->has_audio_ring());
	process_at(3000000);
	vp->play();
	process_at(4000000);
	process_at(4050000);
	EXPECT_EQ(six->next->taken, std::vector<int>({ 1103 }));
	// One whole server chunk: six channels of it would not fit the mix buffer.
	std::vector<int32_t> chunk(4096 * 2);
	server->step_stream_thread();
	driver.request(4096, chunk.data());
	for (int32_t v : chunk)
		ASSERT_EQ(v, 0);
}

TEST_F(VideoPlayerTest, StoredRingLengthsAreHeldToTheirRange) {
	struct Row {
		int msec;
		int ring_frames; // at 22,050 Hz
		bool warns;
	};
	const Row rows[] = {
		{ 2147483647, 262144, true }, // 10,000 ms: 220,500 frames
		{ 10000, 262144, false },
		{ 0, 32, true }, // 1 ms: 22 frames
		{ -2147483647 - 1, 32, true },
		{ 500, 16384, false },
	};
	VideoPlayer *vp = make();
	ASSERT_NE(vp, nullptr);
	for (const Row &r : rows) {
		SCOPED_TRACE(r.msec);
		vp->set_buffering_msec(r.msec);
		ReportCapture reports;
		vp->set_stream(sine(1, 22050));
		EXPECT_EQ(reports.count(), r.warns ? 1u : 0u);
		EXPECT_EQ(vp->get_audio_ring_free_frames() + 1, r.ring_frames);
		EXPECT_EQ(vp->get_buffering_msec(), r.msec); // the stored value stays
	}
}

/* The software audio server with the dummy driver's mixing thread and the
 * stream thread running. */
class VideoPlayerLiveTest : public CompositeTest {
protected:
	std::unique_ptr<LiveAudio> audio;
	void SetUp() override {
		audio.reset(new LiveAudio);
		audio->driver.start();
		CompositeTest::SetUp();
		ObjectTypeDB::register_type<SineVideoPlayback>();
		ObjectTypeDB::register_type<SineVideoStream>();
	}
	void TearDown() override {
		CompositeTest::TearDown();
		audio.reset();
	}
};

TEST_F(VideoPlayerLiveTest, PlayStopAndNewStreamsWhileTheMixerRuns) {
	Node *scene = load_scene(video_scene, "video.tscn");
	VideoPlayer *vp = scene ? scene->cast_to<VideoPlayer>() : nullptr;
	ASSERT_NE(vp, nullptr);
	Ref<SineVideoPlayback> last;
	for (int cycle = 0; cycle < 20; cycle++) {
		Ref<SineVideoStream> s = sine(cycle % 2 ? 2 : 1, cycle % 2 ? 44100 : 22050);
		last = s->next;
		vp->set_stream(s);
		vp->play();
		for (int i = 0; i < 5; i++) {
			last->update(0.005f);
			OS::get_singleton()->delay_usec(1000);
		}
		vp->stop();
	}
	EXPECT_FALSE(last->taken.empty());

	// The mixing thread drains what the main thread wrote (bounded wait).
	vp->play();
	const int empty = vp->get_audio_ring_free_frames();
	last->update(0.05f);
	EXPECT_LT(vp->get_audio_ring_free_frames(), empty);
	for (int i = 0; i < 400 && vp->get_audio_ring_free_frames() < empty; i++)
		OS::get_singleton()->delay_usec(5000);
	EXPECT_EQ(vp->get_audio_ring_free_frames(), empty);
	vp->stop();
	vp->set_stream(Ref<VideoStream>());
	EXPECT_FALSE(vp->has_audio_ring());
}

} // namespace
