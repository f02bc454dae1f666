/* A stream of distinct frames and a model of what the positional sound
 * servers' stream mix adds to a stereo window for one source, written out
 * plainly for the 3D and 2D mix tests. */
#ifndef STREAM_MIX_MODEL_H
#define STREAM_MIX_MODEL_H

#include <cstdint>
#include <vector>

#include "servers/audio/audio_filter_sw.h"
#include "servers/audio_server.h"

/* A stream whose frames climb a sawtooth, so neighbouring frames differ. */
class RampStream : public AudioServer::AudioStream {
public:
	int channels;
	int32_t step;
	int32_t next = 0;
	int mixes = 0;
	bool paused = false; // answers false and writes nothing, like a paused player
	RampStream(int p_channels, int32_t p_step)
	    : channels(p_channels), step(p_step) {}
	int get_channel_count() const override { return channels; }
	void set_mix_rate(int) override {}
	bool mix(int32_t *p_buffer, int p_frames) override {
		mixes++;
		if (paused)
			return false;
		for (int i = 0; i < p_frames * channels; i++) {
			p_buffer[i] = next - (1 << 28) + (i % channels) * (step / 2);
			if (i % channels == channels - 1)
				next = (next + step) & 0x1FFFFFFF; // a sawtooth around 0
		}
		return true;
	}
	void update() override {}
};

inline int32_t round_half_away(double p_value) {
	return (int32_t)(p_value > 0 ? p_value + 0.5 : p_value - 0.5);
}

/* What one source with the given settings adds to a stereo window: the
 * high shelf per output channel, then the 16.16 gain. */
inline std::vector<int32_t> model_stereo(const std::vector<int32_t> &p_in, int p_channels, float p_pan_x, float p_volume, float p_gain, float p_cutoff) {
	AudioFilterSW filter;
	filter.set_sampling_rate(44100);
	filter.set_cutoff(p_cutoff);
	filter.set_gain(p_gain);
	filter.set_resonance(1);
	filter.set_mode(AudioFilterSW::MODE_HIGHSHELF);
	filter.set_stages(1);
	AudioFilterSW::Coeffs c;
	filter.prepare_coefficients(&c);
	const double p = (p_pan_x + 1.0) * 0.5;
	const int32_t gains[2] = { round_half_away((1 - p) * 65536.0 * p_volume), round_half_away(p * 65536.0 * p_volume) };
	const int frames = (int)p_in.size() / p_channels;
	std::vector<int32_t> out(frames * 2);
	for (int k = 0; k < 2; k++) {
		float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
		for (int i = 0; i < frames; i++) {
			const int32_t *f = &p_in[i * p_channels];
			const int32_t v = p_channels == 1 ? f[0] : p_channels == 2 ? f[k]
			                                                           : (f[k] + f[k + 2]) >> 1;
			const float x = (float)v;
			const float y = c.b0 * x + c.b1 * x1 + c.b2 * x2 + c.a1 * y1 + c.a2 * y2;
			y2 = y1;
			x2 = x1;
			x1 = x;
			y1 = y;
			out[i * 2 + k] = gains[k] * (round_half_away(y) >> 16);
		}
	}
	return out;
}

inline std::vector<int32_t> frames_of(RampStream p_copy, int p_frames) {
	std::vector<int32_t> in(p_frames * p_copy.channels);
	p_copy.mix(in.data(), p_frames);
	return in;
}

#endif // STREAM_MIX_MODEL_H
