/* Planar YUV (luma plus Cb and Cr planes, 4:2:0, 4:2:2 or 4:4:4) to tightly
 * packed 8-bit RGBA, integer-only from one table of packed contributions,
 * shared by the Theora and WebM video streams. Each conversion writes every
 * destination pixel once and reads only the samples the layout names; the
 * strides may be negative (bottom-up planes) and one chroma stride serves
 * both chroma planes. */
#ifndef YUV_TO_RGBA_H
#define YUV_TO_RGBA_H

#include <cstdint>

void convert_yuv420_to_rgba(const uint8_t *p_y, const uint8_t *p_cb, const uint8_t *p_cr, int p_y_stride, int p_c_stride, int p_width, int p_height, uint8_t *p_dst);
void convert_yuv422_to_rgba(const uint8_t *p_y, const uint8_t *p_cb, const uint8_t *p_cr, int p_y_stride, int p_c_stride, int p_width, int p_height, uint8_t *p_dst);
void convert_yuv444_to_rgba(const uint8_t *p_y, const uint8_t *p_cb, const uint8_t *p_cr, int p_y_stride, int p_c_stride, int p_width, int p_height, uint8_t *p_dst);

typedef void (*YUVToRGBA)(const uint8_t *p_y, const uint8_t *p_cb, const uint8_t *p_cr, int p_y_stride, int p_c_stride, int p_width, int p_height, uint8_t *p_dst);

/* The conversion of the layout whose chroma is subsampled by 2^p_shift_x
 * across and 2^p_shift_y down: (1, 1) 4:2:0, (1, 0) 4:2:2, (0, 0) 4:4:4; null
 * for any other. */
YUVToRGBA yuv_to_rgba_for(int p_shift_x, int p_shift_y);

#endif // YUV_TO_RGBA_H
