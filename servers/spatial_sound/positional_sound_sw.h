/* What the 3D and 2D positional sound servers share: decibel gains, distance
 * attenuation, the per-voice cache that keeps unchanged settings from
 * reaching the audio server, the filtered, panned mix of one streaming
 * source, and PositionalSoundSW, which owns the voices being steered, the
 * streaming sources and the internal stream the audio server pulls. The
 * servers differ only in geometry: each hands the update what it computed
 * for a source. Gains in the mix are 16.16 fixed point; every integer
 * product wraps instead of overflowing. */
#ifndef POSITIONAL_SOUND_SW_H
#define POSITIONAL_SOUND_SW_H

#include <atomic>
#include <cstdint>

#include "core/list.h"
#include "core/math/math_funcs.h"
#include "core/os/os.h"
#include "core/os/thread_safe.h"
#include "core/print_string.h"
#include "core/rid.h"
#include "core/set.h"
#include "core/vector.h"
#include "servers/audio_server.h"

/* 10^(dB/20), in double; 0 dB, the default of every volume, skips the
 * exponential (e^0 is exactly 1). */
inline double positional_db2linear(double p_db) {
	return p_db == 0.0 ? 1.0 : Math::db2linear(p_db);
}

/* p_base^p_exp; the exponent 1, the default of the curves, skips the power
 * (x^1 is exactly x). */
inline double positional_pow(double p_base, double p_exp) {
	return p_exp == 1.0 ? p_base : Math::pow(p_base, p_exp);
}

/* (1 - (distance beyond min) / (max - min))^exp, with exp clamped to
 * [0.001, 16]; 1 when max is 0 or less. Equal distances give 1 up to the
 * distance and 0 beyond it. */
float positional_distance_attenuation(float p_distance, float p_min, float p_max, float p_exp);

/* Half away from zero, clamped to the int32 range. */
int32_t positional_round(double p_value);

/* What was last sent to an audio server voice. */
struct PositionalVoiceCache {
	float volume = 0.0f;
	float filter_gain = 0.0f;
	float filter_cutoff = 0.0f;
	float pan[3] = { 0.0f, 0.0f, 0.0f };
	int mix_rate = 0;
	AudioServer::ReverbRoomType reverb_room = AudioServer::REVERB_SMALL;
	float reverb_send = 0.0f;
};

/* The settings one update computes for a voice. */
struct PositionalVoiceSettings {
	float volume = 0.0f;
	int mix_rate = 0;
	float filter_gain = 0.0f;
	float filter_cutoff = 0.0f;
	float pan[3] = { 0.0f, 0.0f, 0.0f };
	AudioServer::ReverbRoomType reverb_room = AudioServer::REVERB_SMALL;
	float reverb_send = 0.0f;
};

/* Sends what differs from the cache (everything when p_force), in the order
 * volume, mix rate, filter, pan, reverb, then stores the settings. A NaN
 * compares as unchanged. */
void positional_send_voice(AudioServer *p_audio, RID p_voice, const PositionalVoiceSettings &p_settings, bool p_force, PositionalVoiceCache *r_cache);

/* A streaming source as the mix sees it. The update writes the four
 * settings on the main thread while the mixing thread reads them; the
 * filter history belongs to the mixing thread (cleared under the driver
 * lock when a stream is attached). */
struct PositionalStreamData {
	std::atomic<float> pan_x{ 0.0f };
	std::atomic<float> pan_y{ 0.0f };
	std::atomic<float> pan_z{ 0.0f };
	std::atomic<float> volume{ 1.0f };
	std::atomic<float> filter_gain{ 1.0f };
	std::atomic<float> filter_cutoff{ 5000.0f };
	struct FilterState {
		float y1 = 0.0f, y2 = 0.0f, x1 = 0.0f, x2 = 0.0f;
	} filter_state[4];

	void clear_filter_state();
};

enum {
	POSITIONAL_MIX_CHUNK_FRAMES = 4096,
	POSITIONAL_MIX_MAX_CHANNELS = 4
};

/* Pulls p_frames of p_stream through p_scratch (POSITIONAL_MIX_CHUNK_FRAMES
 * frames of POSITIONAL_MIX_MAX_CHANNELS values), filters it with a high
 * shelf at p_mix_rate, pans it and adds it into p_buffer of
 * p_output_channels (2 or 4) values a frame. Streams of 1, 2 or 4 channels
 * are mixed; any other count, or another output width, is not pulled and
 * false is answered. */
bool positional_mix_stream(AudioServer::AudioStream *p_stream, PositionalStreamData *p_data, int p_mix_rate, int32_t *p_scratch, int32_t *p_buffer, int p_frames, int p_output_channels);

/* One voice of a source; it owns an audio-server voice for its lifetime. */
struct PositionalVoice {
	RID voice_rid;
	RID sample_rid;
	bool active = false;
	bool restart = false;
	float pitch_scale = 1.0f;
	float volume_scale = 0.0f;
	int sample_mix_rate = 0;
	PositionalVoiceCache last;
	PositionalVoice();
	PositionalVoice(const PositionalVoice &) = delete;
	PositionalVoice &operator=(const PositionalVoice &) = delete;
	~PositionalVoice();
};

/* What a source of either server plays: its voices and its stream. */
struct PositionalSource {
	PositionalStreamData stream_data;
	AudioServer::AudioStream *stream = nullptr;
	/* Voices own audio-server voices, so they are held by pointer. */
	Vector<PositionalVoice *> voices;
	int last_voice = 0;
	PositionalSource();
	PositionalSource(const PositionalSource &) = delete;
	PositionalSource &operator=(const PositionalSource &) = delete;
	~PositionalSource();
};

/* What a server's geometry gives one source in one update: the room's and
 * listeners' share, before the source's and the voice's own scales. */
struct PositionalHearing {
	float volume = 0.0f; // room volume times the weighted listener volume
	float filter_gain = 0.0f;
	float filter_cutoff = 0.0f;
	float pan[3] = { 0.0f, 0.0f, 0.0f }; // as sent to a voice and stored for the mix
	float room_pitch = 1.0f;
	float listener_pitch = 1.0f; // the listeners' weighted pitch factor
	AudioServer::ReverbRoomType reverb_room = AudioServer::REVERB_SMALL;
	float reverb_send = 0.0f;
	float source_volume_db = 0.0f;
	float source_pitch_scale = 1.0f;
};

/* The voices a server steers and the streams it mixes. Every method runs on
 * the main thread except internal_buffer_mix (the mixing thread, under the
 * driver lock) and update_sources (the stream thread, under the mutex). */
class PositionalSoundSW {
public:
	enum {
		INTERNAL_BUFFER_SIZE = POSITIONAL_MIX_CHUNK_FRAMES,
		INTERNAL_BUFFER_MAX_CHANNELS = POSITIONAL_MIX_MAX_CHANNELS,
		VOICE_IS_STREAM = -1,
		MAX_POLYPHONY = 32
	};

	/* A voice of a source, or its stream (VOICE_IS_STREAM). Streams sort
	 * first, then every source's voice 0, then voice 1, and so on. */
	struct ActiveVoice {
		PositionalSource *source;
		int voice;
		bool operator<(const ActiveVoice &p_other) const {
			return voice == p_other.voice ? source < p_other.source : voice < p_other.voice;
		}
		ActiveVoice(PositionalSource *p_source = nullptr, int p_voice = 0)
		    : source(p_source), voice(p_voice) {}
	};

	/* The stream the audio server pulls: the sum of every streaming source. */
	class InternalAudioStream : public AudioServer::AudioStream {
	public:
		PositionalSoundSW *owner = nullptr;
		int get_channel_count() const override;
		void set_mix_rate(int p_rate) override;
		bool mix(int32_t *p_buffer, int p_frames) override;
		void update() override;
	};

	/* Whether a voice whose mix rate is refused (and which is retired for
	 * it) is stopped, so that it does not play on unowned. */
	bool stop_refused_voices = false;

	void init();
	/* Frees the internal stream; the buffer stays until release_buffer,
	 * after the records (and their streams) are gone. */
	void finish_stream();
	void release_buffer();

	/* A count above MAX_POLYPHONY is clipped to it, with a report. */
	static int clip_polyphony(int p_voice_count);
	void set_polyphony(PositionalSource *p_source, int p_voice_count);
	int play_sample(PositionalSource *p_source, RID p_sample, int p_mix_rate, int p_voice);
	void set_voice_pitch_scale(PositionalSource *p_source, int p_voice, float p_pitch_scale);
	void set_voice_volume_scale_db(PositionalSource *p_source, int p_voice, float p_volume);
	bool is_voice_active(const PositionalSource *p_source, int p_voice) const;
	void stop_voice(PositionalSource *p_source, int p_voice);
	void set_audio_stream(PositionalSource *p_source, AudioServer::AudioStream *p_stream);
	/* Drops a source about to be deleted (its stream already detached). */
	void forget_source(PositionalSource *p_source);

	/* One frame: p_hear(source) gives each listed entry's hearing; voices
	 * are started, sent what changed and retired when done, streams get
	 * their mix settings. */
	template <class Hear>
	void update(const Hear &p_hear);

	/* Mixes every streaming source into p_buffer; false when there is none. */
	bool internal_buffer_mix(int32_t *p_buffer, int p_frames);
	void update_sources();

	PositionalSoundSW() {}
	PositionalSoundSW(const PositionalSoundSW &) = delete;
	PositionalSoundSW &operator=(const PositionalSoundSW &) = delete;

private:
	ThreadSafe mutex;
	InternalAudioStream *internal_audio_stream = nullptr;
	RID internal_audio_stream_rid;
	int32_t *internal_buffer = nullptr;
	int internal_buffer_channels = 0;
	Set<PositionalSource *> streaming_sources;
	Set<ActiveVoice> active_voices;

	bool _steer(const ActiveVoice &p_entry, const PositionalHearing &p_hearing);
	void _retire(const List<ActiveVoice> &p_retire);
};

template <class Hear>
void PositionalSoundSW::update(const Hear &p_hear) {
	if (!AudioServer::get_singleton())
		return;
	List<ActiveVoice> retire;
	for (const typename Set<ActiveVoice>::Element *E = active_voices.front(); E; E = E->next()) {
		const ActiveVoice &entry = E->get();
		if (entry.voice >= 0) {
			const PositionalVoice *v = entry.source->voices[entry.voice];
			ERR_CONTINUE_TEXT(!v->active && !v->restart, "!v.active && !v.restart");
		}
		if (!_steer(entry, p_hear(entry.source)))
			retire.push_back(entry);
	}
	_retire(retire);
}

/* Frees every RID p_owner still holds through p_free, each after its line
 * "Leaked RID (id) of type p_type" when standard output is verbose. */
template <class Free>
void positional_clean_up_owner(const RID_OwnerBase &p_owner, const char *p_type, const Free &p_free) {
	List<RID> owned;
	p_owner.get_owned_list(&owned);
	for (const List<RID>::Element *E = owned.front(); E; E = E->next()) {
		if (OS::get_singleton()->is_stdout_verbose())
			print_line("Leaked RID (" + itos(E->get().get_id()) + ") of type " + p_type);
		p_free(E->get());
	}
}

#endif // POSITIONAL_SOUND_SW_H
