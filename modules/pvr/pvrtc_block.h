/* One PVRTC block and the colour maths its decoder and encoder share: two
 * little-endian words (modulation bits, then colours B:A with the mode flag
 * in bit 0), colours unpacked to 5 bits per colour channel and 4 of alpha,
 * and the bilinear blend of one colour of a 2 x 2 block neighbourhood. The
 * encoder predicts the decoder's pixels with the same functions. */
#ifndef PVRTC_BLOCK_H
#define PVRTC_BLOCK_H

#include <cstdint>

struct PVRTCBlock {
	uint32_t data[2];
};

inline PVRTCBlock pvrtc_read_block(const uint8_t *p_src, unsigned int p_index) {
	const uint8_t *b = p_src + (size_t)p_index * 8;
	PVRTCBlock block;
	block.data[0] = b[0] | (b[1] << 8) | (b[2] << 16) | ((uint32_t)b[3] << 24);
	block.data[1] = b[4] | (b[5] << 8) | (b[6] << 16) | ((uint32_t)b[7] << 24);
	return block;
}

inline void pvrtc_write_block(uint8_t *p_dst, unsigned int p_index, const PVRTCBlock &p_block) {
	uint8_t *b = p_dst + (size_t)p_index * 8;
	for (int i = 0; i < 4; i++) {
		b[i] = (uint8_t)(p_block.data[0] >> (8 * i));
		b[4 + i] = (uint8_t)(p_block.data[1] >> (8 * i));
	}
}

/* r_ab[0] is colour A, r_ab[1] colour B: red, green, blue (0 to 31), alpha
 * (0 to 15). */
inline void pvrtc_unpack_colours(const PVRTCBlock &p_block, int r_ab[2][4]) {
	const uint32_t raw_bits[2] = { p_block.data[1] & 0xFFFE, p_block.data[1] >> 16 };
	for (int i = 0; i < 2; i++) {
		uint32_t raw = raw_bits[i];
		int *c = r_ab[i];
		if (raw & 0x8000) {
			c[0] = (raw >> 10) & 31;
			c[1] = (raw >> 5) & 31;
			c[2] = raw & 31;
			if (i == 0)
				c[2] |= c[2] >> 4;
			c[3] = 0xF;
		} else {
			c[0] = (raw >> 7) & 0x1E;
			c[0] |= c[0] >> 4;
			c[1] = (raw >> 3) & 0x1E;
			c[1] |= c[1] >> 4;
			c[2] = (raw & 0xF) << 1;
			c[2] |= c[2] >> (i == 0 ? 3 : 4);
			c[3] = (raw >> 11) & 0xE;
		}
	}
}

/* One colour of the pixel (p_x, p_y) blended from blocks p00 (a), p01 (b),
 * p10 (c) and p11 (d), widened to 8 bits per channel. */
inline void interpolate_colors(const int p_a[4], const int p_b[4], const int p_c[4], const int p_d[4], bool p_two_bit, int p_x, int p_y, int r_result[4]) {
	int u, s;
	if (p_two_bit) {
		u = ((p_x & 7) | ((~p_x & 4) << 1)) - 4;
		s = 8;
	} else {
		u = ((p_x & 3) | ((~p_x & 2) << 1)) - 2;
		s = 4;
	}
	int v = ((p_y & 3) | ((~p_y & 2) << 1)) - 2;
	for (int k = 0; k < 4; k++) {
		int t1 = p_a[k] * s + u * (p_b[k] - p_a[k]);
		int t2 = p_c[k] * s + u * (p_d[k] - p_c[k]);
		r_result[k] = 4 * t1 + v * (t2 - t1);
	}
	const int colour_shift = p_two_bit ? 2 : 1;
	for (int k = 0; k < 3; k++) {
		r_result[k] >>= colour_shift;
		r_result[k] += r_result[k] >> 5;
	}
	if (p_two_bit)
		r_result[3] >>= 1;
	r_result[3] += r_result[3] >> 4;
}

#endif // PVRTC_BLOCK_H
