/* What both positional sound servers share: attenuation, the voice
 * settings cache and the stream mix kernel. */
#include "servers/spatial_sound/positional_sound_sw.h"

#include "servers/audio/audio_filter_sw.h"

float positional_distance_attenuation(float p_distance, float p_min, float p_max, float p_exp) {
	if (p_max <= 0.0f)
		return 1.0f;
	/* The curve divides by the span: with none, the source is heard fully up
	 * to its distance and not at all past it. */
	if (p_min == p_max)
		return p_distance <= p_min ? 1.0f : 0.0f;
	const float beyond = p_distance >= p_min ? MIN(p_distance, p_max) - p_min : 0.0f;
	double exponent = p_exp;
	if (exponent < 0.001)
		exponent = 0.001;
	if (exponent > 16.0)
		exponent = 16.0;
	return (float)positional_pow(beyond / (p_min - p_max) + 1.0, exponent);
}

int32_t positional_round(double p_value) {
	double r = p_value > 0.0 ? p_value + 0.5 : p_value - 0.5;
	if (!(r > -2147483648.0))
		return r != r ? 0 : INT32_MIN;
	if (r >= 2147483647.0)
		return INT32_MAX;
	return (int32_t)r;
}

/* A NaN on either side reads as unchanged, so a broken parameter does not
 * resend every frame. */
static inline bool _changed(float p_value, float p_last) {
	return p_value < p_last || p_value > p_last;
}

void positional_send_voice(AudioServer *p_audio, RID p_voice, const PositionalVoiceSettings &p_settings, bool p_force, PositionalVoiceCache *r_cache) {
	const PositionalVoiceSettings &s = p_settings;
	PositionalVoiceCache &c = *r_cache;
	if (p_force || _changed(s.volume, c.volume))
		p_audio->voice_set_volume(p_voice, s.volume);
	if (p_force || s.mix_rate != c.mix_rate)
		p_audio->voice_set_mix_rate(p_voice, s.mix_rate);
	if (p_force || _changed(s.filter_gain, c.filter_gain) || _changed(s.filter_cutoff, c.filter_cutoff))
		p_audio->voice_set_filter(p_voice, AudioServer::FILTER_HIGH_SHELF, s.filter_cutoff, 1.0f, s.filter_gain);
	if (p_force || _changed(s.pan[0], c.pan[0]) || _changed(s.pan[1], c.pan[1]) || _changed(s.pan[2], c.pan[2]))
		p_audio->voice_set_pan(p_voice, s.pan[0], s.pan[1], s.pan[2]);
	if (p_force || s.reverb_room != c.reverb_room || _changed(s.reverb_send, c.reverb_send))
		p_audio->voice_set_reverb(p_voice, s.reverb_room, s.reverb_send);

	c.mix_rate = s.mix_rate;
	c.volume = s.volume;
	c.filter_gain = s.filter_gain;
	c.filter_cutoff = s.filter_cutoff;
	for (int i = 0; i < 3; i++)
		c.pan[i] = s.pan[i];
	c.reverb_room = s.reverb_room;
	c.reverb_send = s.reverb_send;
}

void PositionalStreamData::clear_filter_state() {
	for (FilterState &f : filter_state)
		f = FilterState();
}

/* One chunk of one source: the input of each output channel, filtered with
 * that channel's history, scaled in 16.16 and added. */
template <int IN, int OUT>
static void _mix_chunk(const int32_t *p_in, int32_t *p_out, int p_frames, const AudioFilterSW::Coeffs &p_c, const int32_t *p_gains, PositionalStreamData::FilterState *p_state) {
	PositionalStreamData::FilterState st[OUT];
	for (int k = 0; k < OUT; k++)
		st[k] = p_state[k];
	for (int i = 0; i < p_frames; i++) {
		const int32_t *frame = p_in + i * IN;
		uint32_t *out = (uint32_t *)(p_out + i * OUT);
		for (int k = 0; k < OUT; k++) {
			int32_t v;
			if (IN == 1)
				v = frame[0];
			else if (IN == 2)
				v = frame[k & 1];
			else if (OUT == 4)
				v = frame[k];
			else
				v = (int32_t)((uint32_t)frame[k] + (uint32_t)frame[k + 2]) >> 1;
			const float x = (float)v;
			PositionalStreamData::FilterState &f = st[k];
			const float y = p_c.b0 * x + p_c.b1 * f.x1 + p_c.b2 * f.x2 + p_c.a1 * f.y1 + p_c.a2 * f.y2;
			f.y2 = f.y1;
			f.x2 = f.x1;
			f.x1 = x;
			f.y1 = y;
			out[k] += (uint32_t)p_gains[k] * (uint32_t)(positional_round(y) >> 16);
		}
	}
	for (int k = 0; k < OUT; k++)
		p_state[k] = st[k];
}

template <int IN>
static void _mix_chunk_to(int p_output_channels, const int32_t *p_in, int32_t *p_out, int p_frames, const AudioFilterSW::Coeffs &p_c, const int32_t *p_gains, PositionalStreamData::FilterState *p_state) {
	if (p_output_channels == 2)
		_mix_chunk<IN, 2>(p_in, p_out, p_frames, p_c, p_gains, p_state);
	else
		_mix_chunk<IN, 4>(p_in, p_out, p_frames, p_c, p_gains, p_state);
}

bool positional_mix_stream(AudioServer::AudioStream *p_stream, PositionalStreamData *p_data, int p_mix_rate, int32_t *p_scratch, int32_t *p_buffer, int p_frames, int p_output_channels) {
	const int channels = p_stream->get_channel_count();
	if (channels != 1 && channels != 2 && channels != 4)
		return false;
	if (p_output_channels != 2 && p_output_channels != 4)
		return false;

	AudioFilterSW filter;
	filter.set_sampling_rate((float)p_mix_rate);
	filter.set_cutoff(p_data->filter_cutoff.load(std::memory_order_relaxed));
	filter.set_gain(p_data->filter_gain.load(std::memory_order_relaxed));
	filter.set_resonance(1.0f);
	filter.set_mode(AudioFilterSW::MODE_HIGHSHELF);
	filter.set_stages(1);
	AudioFilterSW::Coeffs coeffs;
	filter.prepare_coefficients(&coeffs);

	const double g = 65536.0 * p_data->volume.load(std::memory_order_relaxed);
	int32_t gains[4];
	if (p_output_channels == 2) {
		const double p = (p_data->pan_x.load(std::memory_order_relaxed) + 1.0) * 0.5;
		gains[0] = positional_round((1.0 - p) * g);
		gains[1] = positional_round(p * g);
	} else {
		const double px = (p_data->pan_x.load(std::memory_order_relaxed) + 1.0) * 0.5;
		const double py = (p_data->pan_y.load(std::memory_order_relaxed) + 1.0) * 0.5;
		gains[0] = positional_round((1.0 - py) * (1.0 - px) * g);
		gains[1] = positional_round(px * (1.0 - py) * g);
		gains[2] = positional_round(py * (1.0 - px) * g);
		gains[3] = positional_round(px * py * g);
	}

	int32_t *out = p_buffer;
	for (int remaining = p_frames; remaining > 0;) {
		const int n = MIN(remaining, (int)POSITIONAL_MIX_CHUNK_FRAMES);
		p_stream->mix(p_scratch, n);
		switch (channels) {
			case 1:
				_mix_chunk_to<1>(p_output_channels, p_scratch, out, n, coeffs, gains, p_data->filter_state);
				break;
			case 2:
				_mix_chunk_to<2>(p_output_channels, p_scratch, out, n, coeffs, gains, p_data->filter_state);
				break;
			default:
				_mix_chunk_to<4>(p_output_channels, p_scratch, out, n, coeffs, gains, p_data->filter_state);
				break;
		}
		out += n * p_output_channels;
		remaining -= n;
	}
	return true;
}
