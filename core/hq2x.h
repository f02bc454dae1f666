/* hq2x: the pixel-art doubler. Every source pixel becomes 2 x 2 pixels, each
 * chosen by comparing the pixel with its 3 x 3 neighbourhood in YUV and alpha
 * and blending it with the neighbours of that output corner by the pattern
 * found. Pixels are 32-bit words holding red in bits 0-7, green 8-15, blue
 * 16-23 and alpha 24-31; the destination holds 2 width x 2 height words. */
#ifndef HQ2X_H
#define HQ2X_H

#include "core/typedefs.h"

/* Two pixels differ when their Y, U, V or alpha parts differ by more than the
 * thresholds. Without wrapping, neighbours past an edge repeat the edge pixel;
 * with it, they come from the opposite edge. */
void hq2x_resize(const uint32_t *p_src, uint32_t p_width, uint32_t p_height, uint32_t *p_dst,
        uint8_t p_threshold_y, uint8_t p_threshold_u, uint8_t p_threshold_v, uint8_t p_threshold_a,
        bool p_wrap_x, bool p_wrap_y);

#endif // HQ2X_H
