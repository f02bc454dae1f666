/* ETC1 blocks. A block is two halves (2 x 4 side by side, or 4 x 2 stacked
 * with the flip bit), each a base colour moved by one of four modifiers of
 * its intensity table; the result is clamped to 0..255. The encoder tries
 * every mode, flip and table for the halves' mean colours; a differential
 * pair whose step does not fit in 3 bits takes the nearest step that does. */
#include "modules/etc1/etc1_codec.h"

#include <cstring>

namespace etc1 {

namespace {

const int intensity_tables[8][2] = {
	{ 2, 8 }, { 5, 17 }, { 9, 29 }, { 13, 42 }, { 18, 60 }, { 24, 80 }, { 33, 106 }, { 47, 183 }
};

// Base colours of 0..255 moved by at most 183 either way.
enum {
	CLAMP_OFFSET = 192,
	CLAMP_SIZE = 256 + 2 * CLAMP_OFFSET,
};
uint8_t clamp_table[CLAMP_SIZE];

inline uint8_t clamp_8(int p_value) {
	return clamp_table[p_value + CLAMP_OFFSET];
}

inline int expand_4(int p_value) {
	return (p_value << 4) | p_value;
}

inline int expand_5(int p_value) {
	return (p_value << 3) | (p_value >> 2);
}

/* Whether pixel (x, y) lies in the second half. */
inline bool in_second_half(int p_x, int p_y, bool p_flip) {
	return p_flip ? p_y >= 2 : p_x >= 2;
}

struct HalfChoice {
	uint32_t error;
	int table;
	uint8_t indices[16]; // by pixel (y * 4 + x); only this half's pixels set
};

/* The best table and modifier indices for one half around p_base. */
void choose_table(const uint8_t p_pixels[64], bool p_flip, int p_half, const int p_base[3], HalfChoice *r_choice) {
	r_choice->error = UINT32_MAX;
	for (int t = 0; t < 8; t++) {
		const int modifiers[4] = { intensity_tables[t][0], intensity_tables[t][1], -intensity_tables[t][0], -intensity_tables[t][1] };
		int candidates[4][3];
		for (int m = 0; m < 4; m++) {
			for (int k = 0; k < 3; k++)
				candidates[m][k] = clamp_8(p_base[k] + modifiers[m]);
		}
		uint32_t error = 0;
		uint8_t indices[16];
		for (int i = 0; i < 16; i++) {
			int x = i & 3, y = i >> 2;
			if ((int)in_second_half(x, y, p_flip) != p_half)
				continue;
			const uint8_t *p = p_pixels + i * 4;
			uint32_t best = UINT32_MAX;
			for (int m = 0; m < 4; m++) {
				int dr = candidates[m][0] - p[0], dg = candidates[m][1] - p[1], db = candidates[m][2] - p[2];
				uint32_t e = dr * dr + dg * dg + db * db;
				if (e < best) {
					best = e;
					indices[i] = (uint8_t)m;
				}
			}
			error += best;
			if (error >= r_choice->error)
				break;
		}
		if (error < r_choice->error) {
			r_choice->error = error;
			r_choice->table = t;
			memcpy(r_choice->indices, indices, sizeof(indices));
		}
	}
}

} // namespace

void pack_block_init() {
	for (int i = 0; i < CLAMP_SIZE; i++) {
		int v = i - CLAMP_OFFSET;
		clamp_table[i] = (uint8_t)(v < 0 ? 0 : (v > 255 ? 255 : v));
	}
}

uint32_t pack_block(uint8_t p_block[8], const uint8_t p_pixels[64]) {
	uint32_t best_error = UINT32_MAX;
	for (int flip = 0; flip < 2; flip++) {
		int sums[2][3] = {};
		for (int i = 0; i < 16; i++) {
			int half = in_second_half(i & 3, i >> 2, flip);
			for (int k = 0; k < 3; k++)
				sums[half][k] += p_pixels[i * 4 + k];
		}
		for (int diff = 0; diff < 2; diff++) {
			int codes[2][3];
			int bases[2][3];
			for (int k = 0; k < 3; k++) {
				if (diff) {
					int c0 = (sums[0][k] * 31 + 4 * 255) / (8 * 255);
					int c1 = (sums[1][k] * 31 + 4 * 255) / (8 * 255);
					int step = c1 - c0 < -4 ? -4 : (c1 - c0 > 3 ? 3 : c1 - c0);
					codes[0][k] = c0;
					codes[1][k] = c0 + step;
					bases[0][k] = expand_5(codes[0][k]);
					bases[1][k] = expand_5(codes[1][k]);
				} else {
					for (int h = 0; h < 2; h++) {
						codes[h][k] = (sums[h][k] * 15 + 4 * 255) / (8 * 255);
						bases[h][k] = expand_4(codes[h][k]);
					}
				}
			}
			HalfChoice halves[2];
			choose_table(p_pixels, flip, 0, bases[0], &halves[0]);
			choose_table(p_pixels, flip, 1, bases[1], &halves[1]);
			uint32_t error = halves[0].error + halves[1].error;
			if (error >= best_error)
				continue;
			best_error = error;

			for (int k = 0; k < 3; k++) {
				if (diff)
					p_block[k] = (uint8_t)((codes[0][k] << 3) | ((codes[1][k] - codes[0][k]) & 7));
				else
					p_block[k] = (uint8_t)((codes[0][k] << 4) | codes[1][k]);
			}
			p_block[3] = (uint8_t)((halves[0].table << 5) | (halves[1].table << 2) | (diff << 1) | flip);
			uint32_t msb = 0, lsb = 0;
			for (int i = 0; i < 16; i++) {
				int x = i & 3, y = i >> 2;
				int index = halves[in_second_half(x, y, flip)].indices[i];
				int bit = x * 4 + y;
				msb |= (uint32_t)(index >> 1) << bit;
				lsb |= (uint32_t)(index & 1) << bit;
			}
			p_block[4] = (uint8_t)(msb >> 8);
			p_block[5] = (uint8_t)msb;
			p_block[6] = (uint8_t)(lsb >> 8);
			p_block[7] = (uint8_t)lsb;
		}
	}
	return best_error;
}

void unpack_block(const uint8_t p_block[8], uint8_t p_pixels[64]) {
	const bool diff = p_block[3] & 2;
	const bool flip = p_block[3] & 1;
	int bases[2][3];
	for (int k = 0; k < 3; k++) {
		if (diff) {
			int c0 = p_block[k] >> 3;
			int step = (int)(p_block[k] & 7) - ((p_block[k] & 4) << 1); // signed 3 bits
			bases[0][k] = expand_5(c0);
			bases[1][k] = expand_5((c0 + step) & 31);
		} else {
			bases[0][k] = expand_4(p_block[k] >> 4);
			bases[1][k] = expand_4(p_block[k] & 15);
		}
	}
	const int *tables[2] = { intensity_tables[p_block[3] >> 5], intensity_tables[(p_block[3] >> 2) & 7] };
	const uint32_t msb = (p_block[4] << 8) | p_block[5];
	const uint32_t lsb = (p_block[6] << 8) | p_block[7];
	for (int x = 0; x < 4; x++) {
		for (int y = 0; y < 4; y++) {
			int bit = x * 4 + y;
			int half = in_second_half(x, y, flip);
			int modifier = tables[half][(lsb >> bit) & 1];
			if ((msb >> bit) & 1)
				modifier = -modifier;
			uint8_t *p = p_pixels + (y * 4 + x) * 4;
			p[0] = clamp_8(bases[half][0] + modifier);
			p[1] = clamp_8(bases[half][1] + modifier);
			p[2] = clamp_8(bases[half][2] + modifier);
			p[3] = 255;
		}
	}
}

} // namespace etc1
