/* The rounding is exact: round() on the single-precision product, never an
 * added half (which rounds 0.49999997 up). */
#include "modules/theora/pcm_to_s16.h"

#include <cmath>
#include <cstddef>

int16_t pcm_sample_to_s16(float p_sample) {
	const float v = p_sample * 32767.0f;
	if (v != v)
		return 0;
	if (v >= 32767.0f)
		return 32767;
	if (v <= -32768.0f)
		return -32768;
	return (int16_t)std::round(v);
}

void interleave_pcm_to_s16(float *const *p_planes, int p_channel_count, int p_from, int p_frames, int16_t *p_out) {
	for (int c = 0; c < p_channel_count; c++) {
		const float *plane = p_planes[c] + p_from;
		int16_t *out = p_out + c;
		for (int i = 0; i < p_frames; i++)
			out[(ptrdiff_t)i * p_channel_count] = pcm_sample_to_s16(plane[i]);
	}
}
