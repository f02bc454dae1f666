/* AudioFilterSW: the design of second-order (biquad) filters. From a mode, a
 * cutoff, a resonance, a gain, a rate and a stage count it computes five
 * coefficients of y = b0·x + b1·x1 + b2·x2 + a1·y1 + a2·y2 (the feedback
 * pair already negated and everything divided by a0). The design runs in
 * double precision; the coefficients and all processing are single precision.
 * Processor is one biquad stage with its own history over a float buffer. */
#ifndef AUDIO_FILTER_SW_H
#define AUDIO_FILTER_SW_H

#include "core/typedefs.h"

class AudioFilterSW {
public:
	struct Coeffs {
		float a1 = 0.0f, a2 = 0.0f;
		float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
	};

	enum Mode : int {
		MODE_BANDPASS,
		MODE_HIGHPASS,
		MODE_LOWPASS,
		MODE_NOTCH,
		MODE_PEAK,
		MODE_BANDLIMIT,
		MODE_LOWSHELF,
		MODE_HIGHSHELF
	};

	class Processor {
		AudioFilterSW *filter = nullptr;
		Coeffs coeffs;
		float y1 = 0.0f, y2 = 0.0f, x1 = 0.0f, x2 = 0.0f;

	public:
		/* Attaches p_filter (not owned) with a fresh history; the
		 * coefficients stay until update_coeffs. */
		void set_filter(AudioFilterSW *p_filter);
		void update_coeffs();
		const Coeffs &get_coeffs() const { return coeffs; }
		/* Filters p_count samples in place, p_stride floats apart; the history
		 * carries over to the next call. */
		void process(float *p_samples, int p_count, int p_stride = 1);
	};

private:
	float cutoff = 5000.0f;
	float resonance = 0.5f; // in MODE_BANDLIMIT the lower edge in Hz
	float gain = 1.0f;
	float sampling_rate = 44100.0f;
	int stages = 1;
	Mode mode = MODE_LOWPASS;

public:
	void set_mode(Mode p_mode) { mode = p_mode; }
	void set_cutoff(float p_cutoff) { cutoff = p_cutoff; }
	void set_resonance(float p_resonance) { resonance = p_resonance; }
	void set_gain(float p_gain) { gain = p_gain; }
	void set_sampling_rate(float p_rate) { sampling_rate = p_rate; }
	void set_stages(int p_stages) { stages = p_stages; }

	void prepare_coefficients(Coeffs *p_coeffs);
	/* |H|² of the coefficients at p_frequency Hz, at this filter's rate. */
	float get_response(float p_frequency, Coeffs *p_coeffs);
};

#endif // AUDIO_FILTER_SW_H
