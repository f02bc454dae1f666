/* The per-frame update of the 3D positional sound server, read through the
 * voice operations it sends to the audio server: attenuation against
 * distance, pan and cones for a listener's orientation, listener weights,
 * the room that governs a source, pitch scales, and voices played, updated
 * only where something changed, stopped and retired. */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/servers/spatial_sound/recording_audio_server.h"

namespace {

typedef SpatialSoundServer SS;

/* One space with one listener at the origin facing -Z, and a source playing
 * a long sample. */
struct Scene {
	SoundFixture f;
	SpatialSoundServerSW *ss = f.sound;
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
	void place(RID p_source, const Vector3 &p_at) { ss->source_set_transform(p_source, Transform(Matrix3(), p_at)); }
	/* Plays voice 0 of p_source, updates once and answers what was sent. */
	std::vector<VoiceCall> play_and_update(RID p_source) {
		ss->source_play_sample(p_source, sample, 44100, 0);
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

const float FLOOR_GAIN = 0.063095734f; // -24 dB

TEST(SpatialSoundUpdate, AttenuationAgainstDistance) {
	const struct {
		float min, max, exp, distance, volume, filter_gain;
	} rows[] = {
		{ 1, 100, 1, 50.5f, 0.5f, (float)std::pow(10.0, -12.0 / 20) },
		{ 1, 100, 1, 1, 1, 1 },
		{ 1, 100, 1, 0.5f, 1, 1 },
		{ 1, 100, 1, 100, 0, FLOOR_GAIN },
		{ 1, 100, 1, 150, 0, FLOOR_GAIN },
		{ 1, 0, 1, 50, 1, 1 }, // no maximum: no attenuation
		{ 1, 100, 2, 50.5f, 0.25f, (float)std::pow(10.0, -18.0 / 20) },
		{ 1, 100, 0, 50.5f, (float)std::pow(0.5, 0.001), -1 }, // as 0.001
		{ 1, 100, 100, 50.5f, (float)std::pow(0.5, 16), -1 }, // as 16
		{ 10, 10, 1, 5, 1, 1 }, // equal distances: full up to them...
		{ 10, 10, 1, 10, 1, 1 },
		{ 10, 10, 1, 15, 0, FLOOR_GAIN }, // ...and nothing beyond
	};
	Scene s;
	for (const auto &row : rows) {
		SCOPED_TRACE(testing::Message() << row.min << " " << row.max << " " << row.exp << " " << row.distance);
		RID source = s.ss->source_create(s.space);
		s.ss->source_set_param(source, SS::SOURCE_PARAM_ATTENUATION_MIN_DISTANCE, row.min);
		s.ss->source_set_param(source, SS::SOURCE_PARAM_ATTENUATION_MAX_DISTANCE, row.max);
		s.ss->source_set_param(source, SS::SOURCE_PARAM_ATTENUATION_DISTANCE_EXP, row.exp);
		s.place(source, Vector3(0, 0, -row.distance));
		std::vector<VoiceCall> calls = s.play_and_update(source);
		EXPECT_NEAR(Scene::get(calls, "volume").a, row.volume, 1e-6);
		if (row.filter_gain >= 0) {
			EXPECT_NEAR(Scene::get(calls, "filter").c, row.filter_gain, 1e-6);
		}
		EXPECT_FALSE(std::isnan(Scene::get(calls, "volume").a));
		s.ss->free(source);
	}
}

// The pan is the source's direction in the listener's frame; the default
// reception cone (60 degrees, -6 dB) lowers the filter gain off its axis.
TEST(SpatialSoundUpdate, PanAndConeForTheListenersOrientation) {
	const float side = (float)std::pow(10.0, -6.0 * std::sin(M_PI / 8) / 20);
	const float behind = (float)std::pow(10.0, -6.0 / 20);
	const Matrix3 turned(Vector3(0, 1, 0), (float)(-M_PI / 2)); // faces world -X
	const struct {
		const char *name;
		Matrix3 listener;
		Vector3 source;
		Vector3 pan;
		float gain;
	} rows[] = {
		{ "right", Matrix3(), Vector3(1, 0, 0), Vector3(1, 0, 0), side },
		{ "left", Matrix3(), Vector3(-1, 0, 0), Vector3(-1, 0, 0), side },
		{ "front", Matrix3(), Vector3(0, 0, -1), Vector3(0, 0, -1), 1 },
		{ "back", Matrix3(), Vector3(0, 0, 1), Vector3(0, 0, 1), behind },
		{ "above", Matrix3(), Vector3(0, 1, 0), Vector3(0, 1, 0), side },
		{ "turned, ahead", turned, Vector3(-1, 0, 0), Vector3(0, 0, -1), 1 },
		{ "turned, right", turned, Vector3(0, 0, -1), Vector3(1, 0, 0), side },
	};
	Scene s;
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		s.ss->listener_set_transform(s.listener, Transform(row.listener, Vector3()));
		RID source = s.ss->source_create(s.space);
		s.place(source, row.source);
		std::vector<VoiceCall> calls = s.play_and_update(source);
		const VoiceCall &pan = Scene::get(calls, "pan");
		EXPECT_NEAR(pan.a, row.pan.x, 1e-5);
		EXPECT_NEAR(pan.b, row.pan.y, 1e-5);
		EXPECT_NEAR(pan.c, row.pan.z, 1e-5);
		EXPECT_NEAR(Scene::get(calls, "filter").c, row.gain, 1e-5);
		EXPECT_EQ(Scene::get(calls, "filter").i, (int)AudioServer::FILTER_HIGH_SHELF);
		EXPECT_NEAR(Scene::get(calls, "filter").a, 5000, 1e-3);
		EXPECT_NEAR(Scene::get(calls, "volume").a, 1, 1e-6);
		s.ss->free(source);
	}
}

// The emission cone of a source attenuates listeners behind its -Z axis.
TEST(SpatialSoundUpdate, EmissionCone) {
	Scene s;
	s.ss->source_set_param(s.source, SS::SOURCE_PARAM_EMISSION_CONE_DEGREES, 90);
	s.ss->source_set_param(s.source, SS::SOURCE_PARAM_EMISSION_CONE_ATTENUATION_DB, -20);
	s.place(s.source, Vector3(0, 0, -1)); // emits further along -Z, away from the listener
	EXPECT_NEAR(Scene::get(s.play_and_update(s.source), "filter").c, 0.1f, 1e-5);
}

TEST(SpatialSoundUpdate, ListenerWeights) {
	Scene s;
	RID second = s.ss->listener_create();
	s.ss->listener_set_space(second, s.space);
	s.ss->listener_set_transform(s.listener, Transform(Matrix3(), Vector3(1, 0, 0)));
	s.ss->listener_set_transform(second, Transform(Matrix3(), Vector3(-3, 0, 0)));
	std::vector<VoiceCall> calls = s.play_and_update(s.source);
	EXPECT_NEAR(Scene::get(calls, "pan").a, -0.25f + 0.75f, 1e-6); // weights 1/4 and 3/4
	EXPECT_NEAR(Scene::get(calls, "volume").a, 0.25f + 0.75f * (1 - 2.0f / 99), 1e-6);

	// A listener exactly at the source counts 0.1 and weighs nothing.
	s.ss->free(second);
	s.ss->listener_set_transform(s.listener, Transform());
	calls = s.play_and_update(s.source);
	for (const char *name : { "volume", "pan", "filter" }) {
		const VoiceCall &c = Scene::get(calls, name);
		EXPECT_EQ(c.a, 0) << name;
		EXPECT_EQ(name == std::string("filter") ? c.c : c.b, 0) << name;
	}

	// Without a listener everything is 0 and the voice plays on silently.
	s.ss->listener_set_space(s.listener, RID());
	s.place(s.source, Vector3(3, 0, 0));
	calls = s.play_and_update(s.source);
	EXPECT_EQ(Scene::get(calls, "volume").a, 0);
	EXPECT_EQ(Scene::get(calls, "filter").c, 0);
	EXPECT_EQ(Scene::get(calls, "pan").a, 0);
	EXPECT_TRUE(s.ss->source_is_voice_active(s.source, 0));
}

BSP_Tree box_bounds(const Vector3 &p_center, float p_half) {
	BSP_Tree t;
	t.from_aabb(AABB(p_center - Vector3(p_half, p_half, p_half), Vector3(2 * p_half, 2 * p_half, 2 * p_half)));
	return t;
}

// The room of greatest level that holds the source governs its reverb and
// filter; outside every bounded room the default room does.
TEST(SpatialSoundUpdate, RoomEffectsWhenASourceEntersARoom) {
	Scene s;
	SpatialSoundServerSW *ss = s.ss;
	RID outer = ss->room_create();
	ss->room_set_space(outer, s.space);
	ss->room_set_bounds(outer, box_bounds(Vector3(), 4));
	ss->room_set_transform(outer, Transform(Matrix3(), Vector3(20, 0, 0)));
	ss->room_set_level(outer, 1);
	ss->room_set_reverb(outer, SS::ROOM_REVERB_SMALL);
	ss->room_set_param(outer, SS::ROOM_PARAM_REVERB_SEND, 0.5f);
	ss->room_set_param(outer, SS::ROOM_PARAM_ATTENUATION_HF_CUTOFF, 2000);
	RID inner = ss->room_create();
	ss->room_set_level(inner, 2);
	ss->room_set_reverb(inner, SS::ROOM_REVERB_LARGE);
	ss->room_set_param(inner, SS::ROOM_PARAM_REVERB_SEND, 0.8f);
	ss->room_set_bounds(inner, box_bounds(Vector3(22, 0, 0), 1));
	ss->room_set_space(inner, s.space);
	RID elsewhere = ss->room_create(); // bounded, holds the point, but in no space
	ss->room_set_bounds(elsewhere, box_bounds(Vector3(18, 0, 0), 1));
	ss->room_set_level(elsewhere, 5);

	const struct {
		Vector3 at;
		SS::RoomReverb reverb;
		float send, cutoff;
	} rows[] = {
		{ Vector3(0, 0, 0.5f), SS::ROOM_REVERB_HALL, 0, 5000 },
		{ Vector3(18, 0, 0), SS::ROOM_REVERB_SMALL, 0.5f, 2000 },
		{ Vector3(22, 0, 0), SS::ROOM_REVERB_LARGE, 0.8f, 5000 },
		{ Vector3(30, 0, 0), SS::ROOM_REVERB_HALL, 0, 5000 },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.at.x);
		s.place(s.source, row.at);
		ss->listener_set_transform(s.listener, Transform(Matrix3(), row.at + Vector3(0, 0, 0.5f)));
		std::vector<VoiceCall> calls = s.play_and_update(s.source);
		EXPECT_EQ(Scene::get(calls, "reverb").i, (int)row.reverb);
		EXPECT_NEAR(Scene::get(calls, "reverb").a, row.send, 1e-6);
		EXPECT_NEAR(Scene::get(calls, "filter").a, row.cutoff, 1e-3);
	}
	// The reverb send follows the volume as far as the attenuation reverb scale says.
	ss->room_set_param(outer, SS::ROOM_PARAM_ATTENUATION_REVERB_SCALE, 1);
	ss->room_set_param(outer, SS::ROOM_PARAM_VOLUME_SCALE_DB, -6);
	s.place(s.source, Vector3(18, 0, 0));
	ss->listener_set_transform(s.listener, Transform(Matrix3(), Vector3(18, 0, 0.5f)));
	std::vector<VoiceCall> calls = s.play_and_update(s.source);
	const float volume = (float)std::pow(10.0, -6.0 / 20);
	EXPECT_NEAR(Scene::get(calls, "volume").a, volume, 1e-6);
	EXPECT_NEAR(Scene::get(calls, "reverb").a, volume * 0.5f, 1e-6);
	ss->free(outer);
	ss->free(inner);
	ss->free(elsewhere);
}

TEST(SpatialSoundUpdate, PitchScalesOfRoomSourceAndVoice) {
	const struct {
		float room, source, voice;
		int rate, mix_rate;
	} rows[] = {
		{ 1, 1, 1, 44100, 44100 },
		{ 2, 1, 1, 22050, 44100 },
		{ 1, 0.5f, 1, 44100, 22050 },
		{ 1, 1, 0.25f, 44100, 11025 },
		{ 0.00002f, 1, 1, 44100, 0 }, // 0.882, refused
		{ 1, 0, 1, 44100, 0 },
		{ 1, NAN, 1, 44100, 0 },
		{ 1, 1, 1e30f, 44100, INT32_MAX }, // held at the top of the range
	};
	Scene s;
	s.place(s.source, Vector3(0, 0, -0.5f));
	for (const auto &row : rows) {
		SCOPED_TRACE(testing::Message() << row.room << " " << row.source << " " << row.voice);
		s.ss->room_set_param(s.space, SS::ROOM_PARAM_PITCH_SCALE, row.room);
		s.ss->source_set_param(s.source, SS::SOURCE_PARAM_PITCH_SCALE, row.source);
		s.ss->source_play_sample(s.source, s.sample, row.rate, 0);
		s.ss->source_voice_set_pitch_scale(s.source, 0, row.voice);
		ReportCapture reports;
		std::vector<VoiceCall> calls = s.update();
		if (row.mix_rate) {
			EXPECT_EQ(Scene::get(calls, "mix_rate").i, row.mix_rate);
			EXPECT_TRUE(reports.empty());
			EXPECT_TRUE(s.ss->source_is_voice_active(s.source, 0));
		} else {
			// The play has gone out already; the voice is idle and unlisted.
			EXPECT_EQ(s.f.audio->names(), std::vector<std::string>{ "play" });
			EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Invalid mix rate for voice (0) check for invalid pitch_scale param." });
			EXPECT_FALSE(s.ss->source_is_voice_active(s.source, 0));
			EXPECT_TRUE(s.update().empty());
		}
	}
	// The listener's pitch scale has no effect.
	s.ss->room_set_param(s.space, SS::ROOM_PARAM_PITCH_SCALE, 1);
	s.ss->source_set_param(s.source, SS::SOURCE_PARAM_PITCH_SCALE, 1);
	s.ss->listener_set_param(s.listener, SS::LISTENER_PARAM_PITCH_SCALE, 3);
	EXPECT_EQ(Scene::get(s.play_and_update(s.source), "mix_rate").i, 44100);
}

// A play sends every setting; later updates send only what moved. A voice
// whose sample ended leaves the list; a stop reaches the audio server.
TEST(SpatialSoundUpdate, VoicesPlayedUpdatedStoppedAndRetired) {
	Scene s;
	s.place(s.source, Vector3(0, 0, -10));
	const std::vector<std::string> all = { "play", "volume", "mix_rate", "filter", "pan", "reverb" };
	EXPECT_EQ(names_of(s.play_and_update(s.source)), all);
	EXPECT_TRUE(s.update().empty());
	s.place(s.source, Vector3(0, 0, -20)); // farther, same direction
	EXPECT_EQ(names_of(s.update()), (std::vector<std::string>{ "volume", "filter" }));
	s.place(s.source, Vector3(20, 0, 0)); // same distance, to the right
	EXPECT_EQ(names_of(s.update()), (std::vector<std::string>{ "filter", "pan" }));
	s.ss->source_voice_set_volume_scale_db(s.source, 0, -6);
	EXPECT_EQ(names_of(s.update()), (std::vector<std::string>{ "volume" }));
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
	s.update();
	EXPECT_FALSE(s.ss->source_is_voice_active(s.source, 0));
	EXPECT_TRUE(s.update().empty());
	s.f.audio->free(short_sample);
}

} // namespace
