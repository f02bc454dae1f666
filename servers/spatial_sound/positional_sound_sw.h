/* What the 3D and 2D positional sound servers compute alike: decibel gains,
 * distance attenuation, the per-voice cache that keeps unchanged settings
 * from reaching the audio server, and the filtered, panned mix of one
 * streaming source into the window the audio server pulls. Gains in the
 * mix are 16.16 fixed point; every integer product wraps instead of
 * overflowing. */
#ifndef POSITIONAL_SOUND_SW_H
#define POSITIONAL_SOUND_SW_H

#include <atomic>
#include <cstdint>

#include "core/math/math_funcs.h"
#include "core/rid.h"
#include "servers/audio_server.h"

/* 10^(dB/20), in double; 0 dB, the default of every volume, skips the
 * exponential (e^0 is exactly 1). */
inline double positional_db2linear(double p_db) {
	return p_db == 0.0 ? 1.0 : Math::exp(p_db * 0.11512925464970228);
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

#endif // POSITIONAL_SOUND_SW_H
