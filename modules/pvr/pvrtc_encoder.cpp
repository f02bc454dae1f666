/* The 4 bpp PVRTC encoder. Three passes over the level: block colours from
 * an 8 x 8 window centred on each block (the low-pass the bilinear upscale
 * expects), then for every pixel the decoder's own A and B for it, and last
 * the modulation of every stored slot, chosen for the least squared error of
 * all the pixels that read it (at the clamped edges two pixels share one). */
#include "modules/pvr/pvrtc_encoder.h"

#include <cstring>
#include <vector>

#include "core/typedefs.h"
#include "modules/pvr/pvrtc_block.h"
#include "modules/pvr/texture_loader_pvr.h"

namespace {

const int modulation_weights[4] = { 0, 3, 5, 8 };

/* A colour of 8-bit red, green, blue, alpha as its 16 stored bits; colour A
 * has one bit less of blue (bit 0 is the mode flag, left clear). */
uint32_t quantize_colour(const int p_rgba[4], bool p_colour_a) {
	auto q = [](int p_value, int p_max) { return (uint32_t)((p_value * p_max + 127) / 255); };
	if (p_rgba[3] > 246) {
		uint32_t bits = 0x8000 | (q(p_rgba[0], 31) << 10) | (q(p_rgba[1], 31) << 5);
		return bits | (p_colour_a ? q(p_rgba[2], 15) << 1 : q(p_rgba[2], 31));
	}
	uint32_t bits = (q(p_rgba[3], 7) << 12) | (q(p_rgba[0], 15) << 8) | (q(p_rgba[1], 15) << 4);
	return bits | (p_colour_a ? q(p_rgba[2], 7) << 1 : q(p_rgba[2], 15));
}

/* The darker and lighter halves of the window around block (p_bx, p_by),
 * split at the window's mean brightness. */
void choose_block_colours(const uint8_t *p_bgra, int p_width, int p_height, int p_bx, int p_by, int r_low[4], int r_high[4]) {
	int keys[64];
	int pixels[64][4];
	int n = 0;
	int64_t key_sum = 0;
	for (int y = p_by * 4 - 2; y < p_by * 4 + 6; y++) {
		int cy = CLAMP(y, 0, p_height - 1);
		for (int x = p_bx * 4 - 2; x < p_bx * 4 + 6; x++) {
			int cx = CLAMP(x, 0, p_width - 1);
			const uint8_t *p = p_bgra + ((size_t)cy * p_width + cx) * 4;
			pixels[n][0] = p[2];
			pixels[n][1] = p[1];
			pixels[n][2] = p[0];
			pixels[n][3] = p[3];
			keys[n] = 2 * p[2] + 4 * p[1] + p[0] + 3 * p[3];
			key_sum += keys[n];
			n++;
		}
	}
	int sums[2][4] = {};
	int counts[2] = {};
	for (int i = 0; i < n; i++) {
		int side = (int64_t)keys[i] * n > key_sum ? 1 : 0;
		counts[side]++;
		for (int k = 0; k < 4; k++)
			sums[side][k] += pixels[i][k];
	}
	for (int k = 0; k < 4; k++) {
		int all = sums[0][k] + sums[1][k];
		r_low[k] = counts[0] ? (sums[0][k] + counts[0] / 2) / counts[0] : all / n;
		r_high[k] = counts[1] ? (sums[1][k] + counts[1] / 2) / counts[1] : all / n;
	}
}

} // namespace

void pvrtc_encode_4bpp(const uint8_t *p_bgra, int p_width, int p_height, uint8_t *p_dst) {
	const int blocks_x = p_width / 4;
	const int blocks_y = p_height / 4;
	const int block_count = blocks_x * blocks_y;
	const bool twiddled = !(blocks_x & (blocks_x - 1)) && !(blocks_y & (blocks_y - 1));

	std::vector<PVRTCBlock> blocks(block_count);
	std::vector<int> unpacked(block_count * 8); // colours A and B of each block
	for (int by = 0; by < blocks_y; by++) {
		for (int bx = 0; bx < blocks_x; bx++) {
			int low[4], high[4];
			choose_block_colours(p_bgra, p_width, p_height, bx, by, low, high);
			PVRTCBlock &block = blocks[by * blocks_x + bx];
			block.data[0] = 0;
			block.data[1] = quantize_colour(low, true) | (quantize_colour(high, false) << 16);
			int ab[2][4];
			pvrtc_unpack_colours(block, ab);
			memcpy(&unpacked[(by * blocks_x + bx) * 8], ab, sizeof(ab));
		}
	}

	// errors[slot * 4 + v]: the squared error of modulation value v summed
	// over the pixels that read slot (block * 16 + position in the block).
	std::vector<int64_t> errors((size_t)block_count * 16 * 4, 0);
	for (int y = 0; y < p_height; y++) {
		int by = MIN(CLAMP(y - 2, 0, p_height - 1) / 4, blocks_y - 1);
		int by1 = MIN(by + 1, blocks_y - 1);
		int ly = (y & 3) | ((~y & 2) << 1);
		int slot_by = ly >= 4 ? by1 : by;
		for (int x = 0; x < p_width; x++) {
			int bx = MIN(CLAMP(x - 2, 0, p_width - 1) / 4, blocks_x - 1);
			int bx1 = MIN(bx + 1, blocks_x - 1);
			const int *p00 = &unpacked[(by * blocks_x + bx) * 8];
			const int *p01 = &unpacked[(by * blocks_x + bx1) * 8];
			const int *p10 = &unpacked[(by1 * blocks_x + bx) * 8];
			const int *p11 = &unpacked[(by1 * blocks_x + bx1) * 8];
			int a[4], b[4];
			interpolate_colors(p00, p01, p10, p11, false, x, y, a);
			interpolate_colors(p00 + 4, p01 + 4, p10 + 4, p11 + 4, false, x, y, b);

			int lx = (x & 3) | ((~x & 2) << 1);
			int slot_bx = lx >= 4 ? bx1 : bx;
			size_t slot = (size_t)(slot_by * blocks_x + slot_bx) * 16 + (ly & 3) * 4 + (lx & 3);
			const uint8_t *p = p_bgra + ((size_t)y * p_width + x) * 4;
			const int target[4] = { p[2], p[1], p[0], p[3] };
			for (int v = 0; v < 4; v++) {
				int m = modulation_weights[v];
				int64_t e = 0;
				for (int k = 0; k < 4; k++) {
					int d = ((8 * a[k] + m * (b[k] - a[k])) >> 3) - target[k];
					e += d * d;
				}
				errors[slot * 4 + v] += e;
			}
		}
	}

	for (int i = 0; i < block_count; i++) {
		uint32_t bits = 0;
		for (int s = 0; s < 16; s++) {
			const int64_t *e = &errors[((size_t)i * 16 + s) * 4];
			int best = 0;
			for (int v = 1; v < 4; v++) {
				if (e[v] < e[best])
					best = v;
			}
			bits |= (uint32_t)best << (2 * s);
		}
		blocks[i].data[0] = bits;
		int bx = i % blocks_x, by = i / blocks_x;
		// A grid that is not a power of two on both sides has no twiddled
		// order; its blocks go row by row.
		unsigned int index = twiddled ? twiddle_uv(blocks_y, blocks_x, by, bx) : (unsigned int)i;
		pvrtc_write_block(p_dst, index, blocks[i]);
	}
}
