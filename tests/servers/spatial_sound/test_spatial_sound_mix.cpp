/* The stream mix of the 3D positional sound server: one source against a
 * model of its filter, pan and gain; several sources summed; the channel
 * layouts and the streams left unpulled; and the mixing and stream threads
 * running beside the main thread's update. */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "core/os/os.h"
#include "servers/audio/audio_driver_dummy.h"
#include "tests/servers/spatial_sound/recording_audio_server.h"
#include "tests/servers/spatial_sound/stream_mix_model.h"

namespace {

typedef SpatialSoundServer SS;

/* A source placed at a point, unturned. */
struct Place3D {
	Transform operator()(const Vector3 &p_at) const { return Transform(Matrix3(), p_at); }
};

/* A space with a listener at the origin facing -Z. */
typedef StreamSceneOf<SoundFixture, Vector3, Place3D> StreamScene;

// Pan and volume come from the update; the mix matches the model frame for
// frame, also across the pull of 4096 frames at a time.
TEST(SpatialSoundMix, OneSourceAgainstItsModel) {
	const struct {
		const char *name;
		int channels;
		Vector3 at;
		float pan_x, volume;
		int frames;
	} rows[] = {
		{ "mono ahead", 1, Vector3(0, 0, -0.5f), 0, 1, 300 },
		{ "stereo right", 2, Vector3(0.5f, 0, 0), 1, 1, 300 },
		{ "quad left", 4, Vector3(-0.5f, 0, 0), -1, 1, 300 },
		{ "mono far ahead", 1, Vector3(0, 0, -50.5f), 0, 0.5f, 300 },
		{ "stereo, more than one pull", 2, Vector3(0, 0, -0.5f), 0, 1, 5000 },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		RampStream stream(row.channels, 1 << 20);
		StreamScene s;
		const std::vector<int32_t> in = frames_of(stream, row.frames);
		RID source = s.source_at(row.at, &stream);
		s.ss->update(0.016f);
		// The filter follows the update too: its gain and cutoff at this place.
		float gain = 1, cutoff = 5000;
		if (row.volume != 1)
			gain = (float)std::pow(10.0, -12.0 / 20);
		if (row.pan_x != 0)
			gain = (float)std::pow(10.0, -6.0 * std::sin(M_PI / 8) / 20); // off the listener's axis
		EXPECT_EQ(s.mix(row.frames), model_stereo(in, row.channels, row.pan_x, row.volume, gain, cutoff));
		s.ss->free(source);
	}
}

// Every source is heard: the mix of three is the sum of each alone.
TEST(SpatialSoundMix, ThreeSourcesSum) {
	const int frames = 512;
	const Vector3 places[3] = { Vector3(0, 0, -0.5f), Vector3(3, 0, 0), Vector3(-2, 0, -20) };
	std::vector<int64_t> expected;
	std::vector<int32_t> together;
	mix_three_alone_and_together<StreamScene>(places, frames, &expected, &together);
	bool differs_from_one = false;
	for (int k = 0; k < frames * 2; k++) {
		ASSERT_EQ(together[k], (int32_t)expected[k]) << k;
		differs_from_one |= together[k] != 0;
	}
	EXPECT_TRUE(differs_from_one);
}

// Without streaming sources nothing is written; a stream of a width the mix
// does not take is never pulled, and the window stays clear.
TEST(SpatialSoundMix, UnpulledStreams) {
	RampStream three(3, 1 << 20);
	StreamScene s;
	std::vector<int32_t> out(64, 7);
	EXPECT_FALSE(s.ss->internal_buffer_mix(out.data(), 32));
	EXPECT_EQ(out, std::vector<int32_t>(64, 7));

	s.source_at(Vector3(0, 0, -0.5f), &three);
	s.ss->update(0.016f);
	EXPECT_EQ(s.mix(32), std::vector<int32_t>(64, 0));
	EXPECT_EQ(three.mixes, 0);
}

// A stream that writes nothing for a pull (a paused player) adds nothing:
// what it wrote for the pull before is not heard again.
TEST(SpatialSoundMix, StreamThatWritesNothingIsSilent) {
	RampStream ramp(1, 1 << 20);
	StreamScene s;
	s.source_at(Vector3(0, 0, -0.5f), &ramp);
	s.ss->update(0.016f);
	const std::vector<int32_t> heard = s.mix(32);
	EXPECT_NE(heard, std::vector<int32_t>(64, 0));
	ramp.paused = true;
	EXPECT_EQ(s.mix(32), std::vector<int32_t>(64, 0));
	EXPECT_EQ(ramp.mixes, 2);
}

// The audio server pulls the internal stream and the stream thread updates
// the sources' streams, while the main thread plays, moves, attaches and
// detaches; the locks keep every side consistent.
TEST(SpatialSoundMix, ThreadsBesideTheUpdate) {
	/* Counted from the mixing and stream threads, read on this one. */
	struct CountingStream : AudioServer::AudioStream {
		std::atomic<int> mixes{ 0 };
		std::atomic<int> updates{ 0 };
		int get_channel_count() const override { return 2; }
		void set_mix_rate(int) override {}
		bool mix(int32_t *p_buffer, int p_frames) override {
			mixes++;
			for (int i = 0; i < p_frames * 2; i++)
				p_buffer[i] = 1 << 24;
			return true;
		}
		void update() override { updates++; }
	};

	AudioDriverSW *previous = AudioDriverSW::get_singleton();
	{
		AudioDriverDummy driver;
		ASSERT_EQ(driver.init(), OK);
		driver.set_singleton();
		SampleManagerMallocSW samples;
		AudioServerSW *audio = memnew(AudioServerSW(&samples));
		audio->init();
		SpatialSoundServerSW *ss = memnew(SpatialSoundServerSW);
		ss->init();
		RID space = ss->space_create();
		RID listener = ss->listener_create();
		ss->listener_set_space(listener, space);
		RID sample = audio->sample_create(AudioServer::SAMPLE_FORMAT_PCM8, false, 4410);
		audio->sample_set_mix_rate(sample, 44100);
		RID player = ss->source_create(space);
		ss->source_set_polyphony(player, 4);
		RID streamer = ss->source_create(space);
		CountingStream stream;
		for (int i = 0; i < 500 && (i < 60 || stream.mixes < 3 || stream.updates < 3); i++) {
			if (i % 5 == 0)
				ss->source_set_transform(player, Transform(Matrix3(), Vector3(i % 7, 0, -2)));
			if (i % 20 == 0)
				ss->source_play_sample(player, sample, 44100, SS::SOURCE_NEXT_VOICE);
			if (i % 25 == 0)
				ss->source_set_audio_stream(streamer, nullptr);
			if (i % 25 == 1)
				ss->source_set_audio_stream(streamer, &stream);
			ss->update(0.016f);
			OS::get_singleton()->delay_usec(2000);
		}
		EXPECT_GE(stream.mixes, 3);
		EXPECT_GE(stream.updates, 3);
		ss->free(space);
		ss->free(listener);
		ss->finish();
		memdelete(ss);
		audio->free(sample);
		audio->finish();
		memdelete(audio);
	}
	if (previous)
		previous->set_singleton();
}

} // namespace
