/* The software audio server over a step driver, recording every voice
 * operation the positional sound server sends before passing it on, and a
 * 3D or 2D positional sound server started over it. Nothing mixes unless the test
 * asks the driver for frames. */
#ifndef RECORDING_AUDIO_SERVER_H
#define RECORDING_AUDIO_SERVER_H

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "servers/audio/audio_server_sw.h"
#include "servers/audio/sample_manager_sw.h"
#include "servers/spatial_sound/spatial_sound_server_sw.h"
#include "servers/spatial_sound_2d/spatial_sound_2d_server_sw.h"
#include "tests/servers/spatial_sound/stream_mix_model.h"
#include "tests/support/audio_step_driver.h"
#include "tests/support/report_capture.h"

struct VoiceCall {
	std::string name;
	RID voice;
	float a = 0, b = 0, c = 0, d = 0;
	int i = 0;
};

class RecordingAudioServer : public AudioServerSW {
public:
	std::vector<VoiceCall> calls;
	int voices_created = 0;
	int voices_freed = 0;
	std::set<RID> live_voices;

	void _record(const char *p_name, RID p_voice, float p_a = 0, float p_b = 0, float p_c = 0, float p_d = 0, int p_i = 0) {
		VoiceCall call;
		call.name = p_name;
		call.voice = p_voice;
		call.a = p_a;
		call.b = p_b;
		call.c = p_c;
		call.d = p_d;
		call.i = p_i;
		calls.push_back(call);
	}
	std::vector<std::string> names() const {
		std::vector<std::string> out;
		for (const VoiceCall &c : calls)
			out.push_back(c.name);
		return out;
	}
	const VoiceCall *find(const std::string &p_name) const {
		for (const VoiceCall &c : calls)
			if (c.name == p_name)
				return &c;
		return nullptr;
	}

	RID voice_create() override {
		voices_created++;
		RID v = AudioServerSW::voice_create();
		live_voices.insert(v);
		return v;
	}
	void voice_play(RID p_voice, RID p_sample) override {
		_record("play", p_voice);
		AudioServerSW::voice_play(p_voice, p_sample);
	}
	void voice_set_volume(RID p_voice, float p_volume) override {
		_record("volume", p_voice, p_volume);
		AudioServerSW::voice_set_volume(p_voice, p_volume);
	}
	void voice_set_pan(RID p_voice, float p_pan, float p_depth, float p_height) override {
		_record("pan", p_voice, p_pan, p_depth, p_height);
		AudioServerSW::voice_set_pan(p_voice, p_pan, p_depth, p_height);
	}
	void voice_set_filter(RID p_voice, FilterType p_type, float p_cutoff, float p_resonance, float p_gain) override {
		_record("filter", p_voice, p_cutoff, p_resonance, p_gain, 0, p_type);
		AudioServerSW::voice_set_filter(p_voice, p_type, p_cutoff, p_resonance, p_gain);
	}
	void voice_set_reverb(RID p_voice, ReverbRoomType p_room_type, float p_reverb) override {
		_record("reverb", p_voice, p_reverb, 0, 0, 0, p_room_type);
		AudioServerSW::voice_set_reverb(p_voice, p_room_type, p_reverb);
	}
	void voice_set_mix_rate(RID p_voice, int p_mix_rate) override {
		_record("mix_rate", p_voice, 0, 0, 0, 0, p_mix_rate);
		AudioServerSW::voice_set_mix_rate(p_voice, p_mix_rate);
	}
	void voice_stop(RID p_voice) override {
		_record("stop", p_voice);
		AudioServerSW::voice_stop(p_voice);
	}
	void free(RID p_id) override {
		if (live_voices.erase(p_id))
			voices_freed++;
		AudioServerSW::free(p_id);
	}

	explicit RecordingAudioServer(SampleManagerSW *p_samples)
	    : AudioServerSW(p_samples) {}
};

/* An audio server over a step driver with a positional sound server on it,
 * torn down in the platform's order. */
template <class Server>
struct SoundFixtureOf {
	AudioDriverSW *previous = AudioDriverSW::get_singleton();
	StepDriver driver;
	SampleManagerMallocSW samples;
	RecordingAudioServer *audio;
	Server *sound;

	SoundFixtureOf() {
		driver.set_singleton();
		audio = memnew(RecordingAudioServer(&samples));
		audio->init();
		sound = memnew(Server);
		sound->init();
	}
	~SoundFixtureOf() {
		{
			ReportCapture quiet;
			sound->finish();
		}
		memdelete(sound);
		audio->finish();
		memdelete(audio);
		if (previous)
			previous->set_singleton();
	}
	/* A mono 16-bit sample of p_length frames, all p_value, at 44100 Hz. */
	RID constant_sample(int p_length, int16_t p_value) { return make_constant_sample(audio, p_length, p_value); }
	std::vector<int32_t> request(int p_frames) {
		std::vector<int32_t> out(p_frames * 2, 0);
		driver.request(p_frames, out.data());
		return out;
	}
};

typedef SoundFixtureOf<SpatialSoundServerSW> SoundFixture;
typedef SoundFixtureOf<SpatialSound2DServerSW> SoundFixture2D;

/* A space with one listener at the origin over a sound fixture; Place turns
 * a point into the transform of a source standing there. */
template <class Fixture, class Point, class Place>
struct StreamSceneOf {
	Fixture f;
	decltype(f.sound) ss = f.sound;
	RID space = ss->space_create();
	RID listener = ss->listener_create();
	StreamSceneOf() { ss->listener_set_space(listener, space); }
	~StreamSceneOf() {
		ss->free(space);
		ss->free(listener);
	}
	RID source_at(const Point &p_at, AudioServer::AudioStream *p_stream) {
		RID source = ss->source_create(space);
		ss->source_set_transform(source, Place()(p_at));
		ss->source_set_audio_stream(source, p_stream);
		return source;
	}
	std::vector<int32_t> mix(int p_frames) {
		std::vector<int32_t> out(p_frames * 2, 0x5a5a5a5a);
		EXPECT_TRUE(ss->internal_buffer_mix(out.data(), p_frames));
		return out;
	}
};

/* Three streaming sources at p_places mixed together into *r_together, and
 * the sum of each mixed alone (each in a fresh scene) into *r_expected. */
template <class Scene, class Point>
void mix_three_alone_and_together(const Point (&p_places)[3], int p_frames, std::vector<int64_t> *r_expected, std::vector<int32_t> *r_together) {
	r_expected->assign(p_frames * 2, 0);
	for (int i = 0; i < 3; i++) {
		RampStream stream(i + 1 == 3 ? 4 : i + 1, (1 << 20) * (i + 1)); // outlives its source
		Scene s;
		s.source_at(p_places[i], &stream);
		s.ss->update(0.016f);
		const std::vector<int32_t> alone = s.mix(p_frames);
		for (int k = 0; k < p_frames * 2; k++)
			(*r_expected)[k] += alone[k];
	}
	RampStream streams[3] = { RampStream(1, 1 << 20), RampStream(2, 2 << 20), RampStream(4, 3 << 20) };
	Scene s;
	for (int i = 0; i < 3; i++)
		s.source_at(p_places[i], &streams[i]);
	s.ss->update(0.016f);
	*r_together = s.mix(p_frames);
}

#endif // RECORDING_AUDIO_SERVER_H
