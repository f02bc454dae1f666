/* The per-frame update of the 2D positional sound server, read through the
 * voice operations it sends to the audio server: attenuation and pan against
 * the source's place, the pan range, listener weights, the pitch scales of
 * room, source, voice and listener, and voices played, updated only where
 * something changed, stopped and retired. */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/servers/spatial_sound/recording_audio_server.h"

namespace {

typedef SpatialSound2DServer SS;

/* One space with one listener at the origin, and a source playing a long
 * sample. */
struct Scene {
	SoundFixture2D f;
	SpatialSound2DServerSW *ss = f.sound;
	RID space = ss->space_create();
	RID listener = ss->listener_create();
	RID sample = f.constant_sample(1 << 16, 1000);
	RID source;

	Scene() {
		ss->listener_set_space(listener, space);
		source = ss->source_create(space);
	}
	~Scene() {
		ss->free(space);
		ss->free(listener);
		f.audio->free(sample);
	}
	void place(RID p_source, const Vector2 &p_at) { ss->source_set_transform(p_source, Matrix32(0, p_at)); }
	/* Plays voice 0 of p_source, updates once and answers what was sent. */
	std::vector<VoiceCall> play_and_update(RID p_source, int p_mix_rate = 44100) {
		ss->source_play_sample(p_source, sample, p_mix_rate, 0);
		return update();
	}
	std::vector<VoiceCall> update() {
		f.audio->calls.clear();
		ss->update(0.016f);
		return f.audio->calls;
	}
	static const VoiceCall &get(const std::vector<VoiceCall> &p_calls, const std::string &p_name) {
		for (const VoiceCall &c : p_calls)
			if (c.name == p_name)
				return c;
		ADD_FAILURE() << "no " << p_name;
		static VoiceCall none;
		return none;
	}
};

std::vector<std::string> names_of(const std::vector<VoiceCall> &p_calls) {
	std::vector<std::string> out;
	for (const VoiceCall &c : p_calls)
		out.push_back(c.name);
	return out;
}

float db(double p_db) {
	return (float)std::pow(10.0, p_db / 20);
}

const float FLOOR_GAIN = 0.063095734f; // -24 dB
const float AT_50 = 1 - 49.0f / 99; // the attenuation at distance 50 with the defaults

// Pan x follows the source along the listener's x axis, depth against its y
// axis; both shrink by the distance, held within the attenuation's limits,
// over the pan range.
TEST(SpatialSound2DUpdate, AttenuationAndPan) {
	Matrix32 turned; // x axis along world +y
	turned.elements[0] = Vector2(0, 1);
	turned.elements[1] = Vector2(-1, 0);
	const struct {
		const char *name;
		Matrix32 listener;
		Vector2 source;
		float min, max, pan_range, listener_scale;
		float volume, gain, pan, depth;
	} rows[] = {
		{ "right", Matrix32(), Vector2(50, 0), 1, 100, 128, 1, AT_50, db(-24 * (1 - AT_50)), 50.0f / 128, 0 },
		{ "left", Matrix32(), Vector2(-50, 0), 1, 100, 128, 1, AT_50, db(-24 * (1 - AT_50)), -50.0f / 128, 0 },
		{ "centre, above", Matrix32(), Vector2(0, -50), 1, 100, 128, 1, AT_50, db(-24 * (1 - AT_50)), 0, 50.0f / 128 },
		{ "centre, below", Matrix32(), Vector2(0, 50), 1, 100, 128, 1, AT_50, db(-24 * (1 - AT_50)), 0, -50.0f / 128 },
		{ "nearer than the minimum", Matrix32(), Vector2(0.5f, 0), 1, 100, 128, 1, 1, 1, 1.0f / 128, 0 },
		{ "beyond the maximum", Matrix32(), Vector2(300, 0), 1, 100, 128, 1, 0, FLOOR_GAIN, 100.0f / 128, 0 },
		{ "outside the pan range", Matrix32(), Vector2(60, 0), 1, 100, 20, 1, 1 - 59.0f / 99, db(-24 * 59.0 / 99), 1, 0 },
		{ "no maximum after scaling", Matrix32(), Vector2(300, 0), 1, 100, 128, 0, 1, 1, 1, 0 },
		{ "turned listener", turned, Vector2(0, 50), 1, 100, 128, 1, AT_50, db(-24 * (1 - AT_50)), 50.0f / 128, 0 },
		{ "moved listener", Matrix32(0, Vector2(100, 0)), Vector2(150, 0), 1, 100, 128, 1, AT_50, db(-24 * (1 - AT_50)), 50.0f / 128, 0 },
		{ "min = max, inside", Matrix32(), Vector2(5, 0), 10, 10, 128, 1, 1, 1, 10.0f / 128, 0 },
		{ "min = max, at it", Matrix32(), Vector2(10, 0), 10, 10, 128, 1, 1, 1, 10.0f / 128, 0 },
		{ "min = max, beyond", Matrix32(), Vector2(15, 0), 10, 10, 128, 1, 0, FLOOR_GAIN, 10.0f / 128, 0 },
	};
	Scene s;
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		s.ss->listener_set_transform(s.listener, row.listener);
		s.ss->listener_set_param(s.listener, SS::LISTENER_PARAM_PAN_RANGE, row.pan_range);
		s.ss->listener_set_param(s.listener, SS::LISTENER_PARAM_ATTENUATION_SCALE, row.listener_scale);
		RID source = s.ss->source_create(s.space);
		s.ss->source_set_param(source, SS::SOURCE_PARAM_ATTENUATION_MIN_DISTANCE, row.min);
		s.ss->source_set_param(source, SS::SOURCE_PARAM_ATTENUATION_MAX_DISTANCE, row.max);
		s.place(source, row.source);
		std::vector<VoiceCall> calls = s.play_and_update(source);
		EXPECT_NEAR(Scene::get(calls, "volume").a, row.volume, 1e-6);
		const VoiceCall &filter = Scene::get(calls, "filter");
		EXPECT_EQ(filter.i, (int)AudioServer::FILTER_HIGH_SHELF);
		EXPECT_NEAR(filter.a, 5000, 1e-3);
		EXPECT_EQ(filter.b, 1);
		EXPECT_NEAR(filter.c, row.gain, 1e-6);
		const VoiceCall &pan = Scene::get(calls, "pan");
		EXPECT_NEAR(pan.a, row.pan, 1e-6);
		EXPECT_NEAR(pan.b, row.depth, 1e-6);
		EXPECT_EQ(pan.c, 0);
		EXPECT_EQ(Scene::get(calls, "mix_rate").i, 44100);
		s.ss->free(source);
	}
}

// The distance exponent is held to 0.001 to 16.
TEST(SpatialSound2DUpdate, DistanceExponent) {
	const struct {
		float exp, volume;
	} rows[] = {
		{ 1, AT_50 },
		{ 2, AT_50 * AT_50 },
		{ 0, (float)std::pow((double)AT_50, 0.001) },
		{ 40, (float)std::pow((double)AT_50, 16.0) },
	};
	Scene s;
	s.place(s.source, Vector2(50, 0));
	for (const auto &row : rows) {
		SCOPED_TRACE(row.exp);
		s.ss->source_set_param(s.source, SS::SOURCE_PARAM_ATTENUATION_DISTANCE_EXP, row.exp);
		EXPECT_NEAR(Scene::get(s.play_and_update(s.source), "volume").a, row.volume, 1e-6);
	}
}

// Listeners at 10 and 30 weigh 1/4 and 3/4: the farther one weighs more.
// Room and source volumes and the reverb send apply on top.
TEST(SpatialSound2DUpdate, ListenerWeightsAndRoomValues) {
	Scene s;
	RID second = s.ss->listener_create();
	s.ss->listener_set_space(second, s.space);
	s.ss->listener_set_transform(s.listener, Matrix32(0, Vector2(-10, 0))); // source to its right
	s.ss->listener_set_transform(second, Matrix32(0, Vector2(30, 0))); // source to its left
	s.ss->listener_set_param(second, SS::LISTENER_PARAM_VOLUME_SCALE_DB, -6);
	std::vector<VoiceCall> calls = s.play_and_update(s.source);
	const float a10 = 1 - 9.0f / 99, a30 = 1 - 29.0f / 99;
	const float volume = 0.25f * a10 + 0.75f * (db(-6) * a30);
	EXPECT_NEAR(Scene::get(calls, "pan").a, 0.25f * 10 / 128 - 0.75f * 30 / 128, 1e-6);
	EXPECT_NEAR(Scene::get(calls, "volume").a, volume, 1e-6);
	EXPECT_NEAR(Scene::get(calls, "filter").c, 0.25f * db(-24 * 9.0 / 99) + 0.75f * db(-24 * 29.0 / 99), 1e-6);
	EXPECT_EQ(Scene::get(calls, "reverb").i, (int)AudioServer::REVERB_HALL);
	EXPECT_EQ(Scene::get(calls, "reverb").a, 0);

	s.ss->room_set_param(s.space, SS::ROOM_PARAM_VOLUME_SCALE_DB, -6);
	s.ss->room_set_param(s.space, SS::ROOM_PARAM_REVERB_SEND, 0.5f);
	s.ss->room_set_param(s.space, SS::ROOM_PARAM_ATTENUATION_REVERB_SCALE, 1);
	s.ss->room_set_param(s.space, SS::ROOM_PARAM_ATTENUATION_HF_CUTOFF, 2000);
	s.ss->room_set_reverb(s.space, SS::ROOM_REVERB_SMALL);
	s.ss->source_set_param(s.source, SS::SOURCE_PARAM_VOLUME_DB, -6);
	calls = s.play_and_update(s.source);
	const float room_volume = db(-6) * volume;
	EXPECT_NEAR(Scene::get(calls, "volume").a, room_volume * db(-6), 1e-6);
	EXPECT_NEAR(Scene::get(calls, "filter").a, 2000, 1e-3);
	EXPECT_EQ(Scene::get(calls, "reverb").i, (int)AudioServer::REVERB_SMALL);
	EXPECT_NEAR(Scene::get(calls, "reverb").a, db(-6) * ((1 + (room_volume - 1)) * 0.5f), 1e-6);
	s.ss->free(second);
}

// The mix rate is the sample's times the room's, source's and voice's pitch
// scales and the listeners' weighted pitch scale, taken as it is, so its
// default 1 changes nothing. A rate below 1 is refused: the voice, already
// started, is stopped and retired.
TEST(SpatialSound2DUpdate, PitchScales) {
	const struct {
		float room, source, voice, listener;
		int rate, mix_rate;
	} rows[] = {
		{ 1, 1, 1, 1, 44100, 44100 },
		{ 2, 1, 1, 1, 22050, 44100 },
		{ 1, 0.5f, 1, 1, 44100, 22050 },
		{ 1, 1, 0.25f, 1, 44100, 11025 },
		{ 1, 1, 1, 2, 22050, 44100 },
		{ 1, 1, 1, 0.5f, 44100, 22050 },
		{ 1, 1, 1, 0, 44100, 0 },
		{ 0.00002f, 1, 1, 1, 44100, 0 }, // 0.882, refused
		{ 1, NAN, 1, 1, 44100, 0 },
		{ 1, 1, 1e30f, 1, 44100, INT32_MAX }, // held at the top of the range
	};
	Scene s;
	s.place(s.source, Vector2(0, -0.5f));
	for (const auto &row : rows) {
		SCOPED_TRACE(testing::Message() << row.room << " " << row.source << " " << row.voice << " " << row.listener);
		s.ss->room_set_param(s.space, SS::ROOM_PARAM_PITCH_SCALE, row.room);
		s.ss->source_set_param(s.source, SS::SOURCE_PARAM_PITCH_SCALE, row.source);
		s.ss->listener_set_param(s.listener, SS::LISTENER_PARAM_PITCH_SCALE, row.listener);
		s.ss->source_play_sample(s.source, s.sample, row.rate, 0);
		s.ss->source_voice_set_pitch_scale(s.source, 0, row.voice);
		ReportCapture reports;
		std::vector<VoiceCall> calls = s.update();
		if (row.mix_rate) {
			EXPECT_EQ(Scene::get(calls, "mix_rate").i, row.mix_rate);
			EXPECT_TRUE(reports.empty());
			EXPECT_TRUE(s.ss->source_is_voice_active(s.source, 0));
		} else {
			EXPECT_EQ(names_of(calls), (std::vector<std::string>{ "play", "stop" }));
			EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Invalid mix rate for voice (0) check for invalid pitch_scale param." });
			EXPECT_FALSE(s.ss->source_is_voice_active(s.source, 0));
			EXPECT_TRUE(s.update().empty());
		}
	}

	// Two listeners: their pitch scales weigh as their distances do.
	s.ss->room_set_param(s.space, SS::ROOM_PARAM_PITCH_SCALE, 1);
	s.ss->source_set_param(s.source, SS::SOURCE_PARAM_PITCH_SCALE, 1);
	s.ss->listener_set_param(s.listener, SS::LISTENER_PARAM_PITCH_SCALE, 1);
	RID second = s.ss->listener_create();
	s.ss->listener_set_space(second, s.space);
	s.ss->listener_set_param(second, SS::LISTENER_PARAM_PITCH_SCALE, 3);
	s.place(s.source, Vector2(8, 0));
	s.ss->listener_set_transform(second, Matrix32(0, Vector2(32, 0))); // weights 1/4 and 3/4
	EXPECT_EQ(Scene::get(s.play_and_update(s.source, 40000), "mix_rate").i, 40000 / 4 + 3 * 40000 * 3 / 4);
	s.ss->free(second);
}

// With no listener to weigh, or only one exactly at the source, every sum is
// 0: the voice is refused, stopped and retired; a playing voice that comes to
// such a place is stopped too.
TEST(SpatialSound2DUpdate, NothingToHearWith) {
	Scene s;
	const std::vector<std::string> refused = { "Invalid mix rate for voice (0) check for invalid pitch_scale param." };
	{
		ReportCapture reports;
		EXPECT_EQ(names_of(s.play_and_update(s.source)), (std::vector<std::string>{ "play", "stop" })); // at the listener
		EXPECT_EQ(reports.texts(), refused);
	}
	s.place(s.source, Vector2(20, 0));
	EXPECT_EQ(s.play_and_update(s.source).size(), 6u);
	s.ss->listener_set_space(s.listener, RID());
	ReportCapture reports;
	EXPECT_EQ(names_of(s.update()), std::vector<std::string>{ "stop" });
	EXPECT_EQ(reports.texts(), refused);
	EXPECT_FALSE(s.ss->source_is_voice_active(s.source, 0));
	EXPECT_TRUE(s.update().empty());
}

// A play sends every setting; later updates send only what moved. A voice
// whose sample ended leaves the list; a stop reaches the audio server.
TEST(SpatialSound2DUpdate, VoicesPlayedUpdatedStoppedAndRetired) {
	Scene s;
	s.place(s.source, Vector2(10, 0));
	const std::vector<std::string> all = { "play", "volume", "mix_rate", "filter", "pan", "reverb" };
	EXPECT_EQ(names_of(s.play_and_update(s.source)), all);
	EXPECT_TRUE(s.update().empty());
	s.place(s.source, Vector2(20, 0)); // farther, same direction
	EXPECT_EQ(names_of(s.update()), (std::vector<std::string>{ "volume", "filter", "pan" }));
	s.place(s.source, Vector2(-20, 0)); // same distance, to the left
	EXPECT_EQ(names_of(s.update()), std::vector<std::string>{ "pan" });
	s.ss->source_voice_set_volume_scale_db(s.source, 0, -6);
	EXPECT_EQ(names_of(s.update()), std::vector<std::string>{ "volume" });
	s.ss->source_voice_set_pitch_scale(s.source, 0, 2);
	EXPECT_EQ(names_of(s.update()), std::vector<std::string>{ "mix_rate" });
	s.ss->room_set_param(s.space, SS::ROOM_PARAM_REVERB_SEND, 0.25f);
	EXPECT_EQ(names_of(s.update()), std::vector<std::string>{ "reverb" });
	// A play on a playing voice starts it again and resends everything.
	EXPECT_EQ(names_of(s.play_and_update(s.source)), all);

	s.f.audio->calls.clear();
	s.ss->source_stop_voice(s.source, 0);
	EXPECT_EQ(s.f.audio->names(), std::vector<std::string>{ "stop" });
	EXPECT_FALSE(s.ss->source_is_voice_active(s.source, 0));
	EXPECT_TRUE(s.update().empty());

	// A short sample ends in the mixer; the next update retires its voice.
	RID short_sample = s.f.constant_sample(64, 1000);
	s.ss->source_play_sample(s.source, short_sample, 44100, 0);
	s.update();
	s.f.request(512);
	s.f.request(512);
	EXPECT_TRUE(s.ss->source_is_voice_active(s.source, 0));
	EXPECT_TRUE(s.update().empty()); // retired without a call
	EXPECT_FALSE(s.ss->source_is_voice_active(s.source, 0));
	EXPECT_TRUE(s.update().empty());
	s.f.audio->free(short_sample);
}

} // namespace
