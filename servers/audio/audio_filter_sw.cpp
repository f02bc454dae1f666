/* Biquad design. The cutoff is limited to 0.5 × rate + 512, a little above
 * Nyquist, as the mixer has always allowed; band-pass scales its gain by
 * √(Q′ + 1), peak divides by 1 + α and cascaded stages share the gain over
 * stages + 1, which is how every sound made with these filters was tuned. */
#include "servers/audio/audio_filter_sw.h"

#include <math.h>

namespace {
const double TAU = 6.283185307179586;
}

// The two branches fill the raw b and a terms in double precision, and the shared tail normalises
// them. Band-limit takes two band edges in Hz; the other modes take a cutoff, a Q and, for peak
// and shelves, a gain.
void AudioFilterSW::prepare_coefficients(Coeffs *p_coeffs) {
	double b0, b1, b2, a0, a1, a2;

	if (mode == MODE_BANDLIMIT) {
		// The band between the resonance (lower edge) and the cutoff.
		double centre = (double)((resonance + cutoff) * 0.5f);
		// Octaves from the lower edge up to the centre: edges of 1000 and 3000 Hz have their
		// centre at 2000, one octave up. The lower edge must be above zero because its logarithm
		// is taken.
		double bandwidth = (log(centre) - log((double)resonance)) / log(2.0);
		double w0 = centre * TAU / (double)sampling_rate;
		double alpha = sin(w0) * sinh(log(2.0) / 2.0 * bandwidth * w0 / sin(w0));
		b0 = alpha;
		b1 = 0.0;
		b2 = -alpha;
		a0 = 1.0 + alpha;
		a1 = -2.0 * cos(w0);
		a2 = 1.0 - alpha;
	} else {
		// At 44100 Hz the limit is 22562. The floor of 1 Hz below turns a zero or negative cutoff
		// into a usable angle.
		int limit = (int)(0.5f * sampling_rate + 512.0f);
		double final_cutoff = ((double)cutoff > (double)limit) ? (double)limit : (double)cutoff;
		if (final_cutoff < 1.0)
			final_cutoff = 1.0;

		double omega = TAU * final_cutoff / (double)sampling_rate;
		double sin_v = sin(omega);
		double cos_v = cos(omega);

		// Q divides in alpha, so a zero or negative resonance becomes a tiny positive one.
		double Q = resonance > 0.0f ? (double)resonance : 0.0001;
		if (mode == MODE_BANDPASS)
			Q *= 2.0;
		else if (mode == MODE_PEAK)
			Q *= 3.0;

		// The floor keeps the peak's division by the gain, and the root taken for stages, defined
		// for a zero or negative gain.
		double tmpgain = gain > 0.001f ? (double)gain : 0.001;
		// Each stage gets a root of the whole: a gain of 8 over two stages becomes 8^(1/3) = 2. A
		// Q of one or less is left as it is.
		if (stages > 1) {
			if (Q > 1.0)
				Q = pow(Q, 1.0 / stages);
			tmpgain = pow(tmpgain, 1.0 / (stages + 1));
		}

		double alpha = sin_v / (2.0 * Q);
		a0 = 1.0 + alpha;
		a1 = -2.0 * cos_v;
		a2 = 1.0 - alpha;

		switch (mode) {
			case MODE_BANDPASS:
				b0 = sqrt(Q + 1.0) * alpha;
				b1 = 0.0;
				b2 = -b0;
				break;
			case MODE_HIGHPASS:
				b0 = (1.0 + cos_v) / 2.0;
				b1 = -(1.0 + cos_v);
				b2 = b0;
				break;
			case MODE_LOWPASS:
				b0 = (1.0 - cos_v) / 2.0;
				b1 = 1.0 - cos_v;
				b2 = b0;
				break;
			case MODE_NOTCH:
				b0 = 1.0;
				b1 = -2.0 * cos_v;
				b2 = 1.0;
				break;
			case MODE_PEAK:
				// With a gain of one the b terms equal the a terms and the response is flat.
				b0 = 1.0 + alpha * tmpgain;
				b1 = -2.0 * cos_v;
				b2 = 1.0 - alpha * tmpgain;
				a2 = 1.0 - alpha / tmpgain;
				break;
			case MODE_LOWSHELF:
			case MODE_HIGHSHELF: {
				double g = tmpgain;
				double sq = sqrt(Q);
				double beta = sqrt(g) / (sq > 0.0 ? sq : 0.001);
				if (mode == MODE_LOWSHELF) {
					b0 = g * ((g + 1.0) - (g - 1.0) * cos_v + beta * sin_v);
					b1 = 2.0 * g * ((g - 1.0) - (g + 1.0) * cos_v);
					b2 = g * ((g + 1.0) - (g - 1.0) * cos_v - beta * sin_v);
					a0 = (g + 1.0) + (g - 1.0) * cos_v + beta * sin_v;
					a1 = -2.0 * ((g - 1.0) + (g + 1.0) * cos_v);
					a2 = (g + 1.0) + (g - 1.0) * cos_v - beta * sin_v;
				} else {
					b0 = g * ((g + 1.0) + (g - 1.0) * cos_v + beta * sin_v);
					b1 = -2.0 * g * ((g - 1.0) + (g + 1.0) * cos_v);
					b2 = g * ((g + 1.0) + (g - 1.0) * cos_v - beta * sin_v);
					a0 = (g + 1.0) - (g - 1.0) * cos_v + beta * sin_v;
					a1 = 2.0 * ((g - 1.0) - (g + 1.0) * cos_v);
					a2 = (g + 1.0) - (g - 1.0) * cos_v - beta * sin_v;
				}
			} break;
			default: // no other mode reaches here
				b0 = 1.0;
				b1 = 0.0;
				b2 = 0.0;
				a1 = 0.0;
				a2 = 0.0;
				a0 = 1.0;
				break;
		}
	}

	// The raw coefficients are single precision before the normalisation.
	double inv_a0 = 1.0 / a0;
	p_coeffs->b0 = (float)((double)(float)b0 * inv_a0);
	p_coeffs->b1 = (float)((double)(float)b1 * inv_a0);
	p_coeffs->b2 = (float)((double)(float)b2 * inv_a0);
	// Dividing by -a0 stores the feedback pair negated, so process adds it and get_response
	// subtracts it in the denominator.
	p_coeffs->a1 = (float)((double)(float)a1 / -a0);
	p_coeffs->a2 = (float)((double)(float)a2 / -a0);
}

// Evaluates the transfer function on the unit circle, real and imaginary parts apart. The result
// is a power ratio: an amplitude needs its square root, so 0.25 means half the amplitude.
float AudioFilterSW::get_response(float p_frequency, Coeffs *p_coeffs) {
	float w = (float)((double)(p_frequency / sampling_rate) * TAU);
	float w2 = w * 2.0f;
	float cos_w = (float)cos((double)w), sin_w = (float)sin((double)w);
	float cos_w2 = (float)cos((double)w2), sin_w2 = (float)sin((double)w2);

	float num_re = p_coeffs->b0 + p_coeffs->b1 * cos_w + p_coeffs->b2 * cos_w2;
	float num_im = -p_coeffs->b1 * sin_w - p_coeffs->b2 * sin_w2;
	float den_re = 1.0f - p_coeffs->a1 * cos_w - p_coeffs->a2 * cos_w2;
	float den_im = p_coeffs->a1 * sin_w + p_coeffs->a2 * sin_w2;

	return (num_re * num_re + num_im * num_im) / (den_re * den_re + den_im * den_im);
}

void AudioFilterSW::Processor::set_filter(AudioFilterSW *p_filter) {
	filter = p_filter;
	y1 = y2 = x1 = x2 = 0.0f;
}

// Without a filter the last coefficients stay. After a setter on the filter this has to be called
// again, since process works from the copy held here.
void AudioFilterSW::Processor::update_coeffs() {
	if (filter)
		filter->prepare_coefficients(&coeffs);
}

void AudioFilterSW::Processor::process(float *p_samples, int p_count, int p_stride) {
	if (!filter || p_count <= 0)
		return;
	const float b0 = coeffs.b0, b1 = coeffs.b1, b2 = coeffs.b2, a1 = coeffs.a1, a2 = coeffs.a2;
	float hx1 = x1, hx2 = x2, hy1 = y1, hy2 = y2;
	for (int i = 0; i < p_count; i++) {
		// The input is kept before the output overwrites it in place, because it becomes the next
		// x1. A stride of 2 filters one side of an interleaved stereo buffer.
		float x = *p_samples;
		float y = ((b1 * hx1 + b2 * hx2) + (a1 * hy1 + a2 * hy2)) + b0 * x;
		*p_samples = y;
		// The older value moves first; the other way round both history slots would hold the
		// newest output.
		hy2 = hy1;
		hy1 = y;
		hx2 = hx1;
		hx1 = x;
		p_samples += p_stride;
	}
	x1 = hx1;
	x2 = hx2;
	y1 = hy1;
	y2 = hy2;
}
