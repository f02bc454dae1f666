/* The stream mix of the 2D positional sound server: one source against a
 * model of its filter, pan and gain, three sources summed, and the streams
 * left unpulled. */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/servers/spatial_sound/recording_audio_server.h"
#include "tests/servers/spatial_sound/stream_mix_model.h"

namespace {

typedef SpatialSound2DServer SS;

/* A source placed at a point, unturned. */
struct Place2D {
	Matrix32 operator()(const Vector2 &p_at) const { return Matrix32(0, p_at); }
};

/* A space with a listener at the origin whose pan range is 0, so a source's
 * pan is its unshrunk direction. */
struct StreamScene : StreamSceneOf<SoundFixture2D, Vector2, Place2D> {
	StreamScene() { ss->listener_set_param(listener, SS::LISTENER_PARAM_PAN_RANGE, 0); }
};

// Pan, volume and filter come from the update; the mix matches the model
// frame for frame, also across the pull of 4096 frames at a time.
TEST(SpatialSound2DMix, OneSourceAgainstItsModel) {
	const float at_50 = 1 - 49.5f / 99;
	const struct {
		const char *name;
		int channels;
		Vector2 at;
		float volume_db, pan_x, volume, gain;
		int frames;
	} rows[] = {
		{ "mono ahead", 1, Vector2(0, -0.5f), 0, 0, 1, 1, 300 },
		{ "stereo right", 2, Vector2(0.5f, 0), 0, 1, 1, 1, 300 },
		{ "quad left", 4, Vector2(-0.5f, 0), 0, -1, 1, 1, 300 },
		{ "mono far ahead, quieter", 1, Vector2(0, -50.5f), -6, 0, (float)(std::pow(10.0, -6.0 / 20) * at_50), (float)std::pow(10.0, -24 * (1 - at_50) / 20), 300 },
		{ "stereo, more than one pull", 2, Vector2(0.5f, 0), 0, 1, 1, 1, 5000 },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		RampStream stream(row.channels, 1 << 20);
		StreamScene s;
		const std::vector<int32_t> in = frames_of(stream, row.frames);
		RID source = s.source_at(row.at, &stream);
		s.ss->source_set_param(source, SS::SOURCE_PARAM_VOLUME_DB, row.volume_db);
		s.ss->update(0.016f);
		EXPECT_EQ(s.mix(row.frames), model_stereo(in, row.channels, row.pan_x, row.volume, row.gain, 5000));
		s.ss->free(source);
	}
}

// Every source is heard: the mix of three is the sum of each alone.
TEST(SpatialSound2DMix, ThreeSourcesSum) {
	const int frames = 512;
	const Vector2 places[3] = { Vector2(0, -0.5f), Vector2(3, 0), Vector2(-2, -20) };
	std::vector<int64_t> expected;
	std::vector<int32_t> together;
	mix_three_alone_and_together<StreamScene>(places, frames, &expected, &together);
	int nonzero = 0;
	for (int k = 0; k < frames * 2; k++) {
		ASSERT_EQ(together[k], (int32_t)expected[k]) << k;
		nonzero += together[k] != 0;
	}
	EXPECT_GT(nonzero, frames);
}

// Without streaming sources nothing is written; a 3-channel stream is never
// pulled and the window stays clear; the audio server pulls the internal
// stream and the stream thread's update reaches each attached stream.
TEST(SpatialSound2DMix, PulledAndUnpulledStreams) {
	RampStream three(3, 1 << 20);
	ConstantStream stereo(2, { 1 << 24, -(1 << 24) }); // both outlive their sources
	StreamScene s;
	std::vector<int32_t> out(64, 7);
	EXPECT_FALSE(s.ss->internal_buffer_mix(out.data(), 32));
	EXPECT_EQ(out, std::vector<int32_t>(64, 7));

	RID source = s.source_at(Vector2(0, -0.5f), &three);
	s.ss->update(0.016f);
	EXPECT_EQ(s.mix(32), std::vector<int32_t>(64, 0));
	EXPECT_EQ(three.mixes, 0);
	s.ss->free(source);

	s.source_at(Vector2(0, -0.5f), &stereo);
	s.ss->update(0.016f);
	const std::vector<int32_t> heard = s.f.request(256);
	EXPECT_GT(stereo.mixes, 0);
	EXPECT_GT(heard[0], 0);
	EXPECT_LT(heard[1], 0);
}

} // namespace
