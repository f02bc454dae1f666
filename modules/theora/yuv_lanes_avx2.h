/* The 256-bit lanes of the YUV to RGBA conversion, in a unit of their own
 * compiled for AVX2 and called only where the processor has it. */
#ifndef YUV_LANES_AVX2_H
#define YUV_LANES_AVX2_H

#include <cstdint>

bool yuv_lanes_avx2_available();

/* The pixels of a row (of two rows, for 4:2:0, with p_y1 and p_dst1) the
 * lanes convert from the left, chroma column x >> p_shift: the count done,
 * a multiple of 32; 0 where AVX2 is not built in. */
int yuv_lanes_avx2(int p_shift, const uint8_t *p_y0, const uint8_t *p_y1, const uint8_t *p_cb, const uint8_t *p_cr, int p_width, uint8_t *p_dst0, uint8_t *p_dst1);

#endif // YUV_LANES_AVX2_H
