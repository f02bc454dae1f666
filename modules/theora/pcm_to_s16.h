/* Decoded float sound to interleaved signed 16-bit frames, the form the video
 * streams hand to the player's mix callback: each sample × 32767 in single
 * precision, rounded half away from zero and saturated to -32768..32767 (NaN
 * gives 0). Shared by the Theora and WebM streams' Vorbis sound. */
#ifndef PCM_TO_S16_H
#define PCM_TO_S16_H

#include <cstdint>

int16_t pcm_sample_to_s16(float p_sample);

/* Frames p_from .. p_from + p_frames - 1 of the p_channel_count planes into
 * p_out, interleaved by channel. */
void interleave_pcm_to_s16(float *const *p_planes, int p_channel_count, int p_from, int p_frames, int16_t *p_out);

#endif // PCM_TO_S16_H
