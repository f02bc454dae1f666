/* The PVRTC 4-bit-per-pixel encoder behind the PVR module's compression
 * hooks: one RGBA level in, its 4 bpp blocks out in the block order of
 * FORMAT_PVRTC4 images. Colours A and B of each block come from the block's
 * darker and lighter halves; each pixel then takes the modulation weight that
 * best matches it between the bilinearly upscaled A and B images, computed
 * exactly as the decoder computes them. */
#ifndef PVRTC_ENCODER_H
#define PVRTC_ENCODER_H

#include <cstdint>

/* p_bgra: p_width x p_height pixels of 4 bytes (blue, green, red, alpha);
 * both sides multiples of 8. Writes p_width x p_height / 2 bytes to p_dst. */
void pvrtc_encode_4bpp(const uint8_t *p_bgra, int p_width, int p_height, uint8_t *p_dst);

#endif // PVRTC_ENCODER_H
