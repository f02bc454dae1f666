/* The colour rule lives in three 256-entry tables (luma, Cr, Cb) built at
 * compile time. Each entry packs its three terms into one word: red in bits
 * 0-10, blue in bits 11-20, green in half units in bits 21-31, every term
 * offset by a bias so that no field ever goes negative or spills into the
 * next. A pixel is one luma word plus the chroma word of its sample (Cr word
 * plus Cb word, added once per chroma sample); after flipping each field's
 * bias bit, a field in range has its two flag bits clear, one past 255 has
 * its "over" bit set and one below 0 its "under" bit. */
#include "modules/theora/yuv_to_rgba.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace {

// Field positions and the biases that keep every sum of a luma, a Cr and a
// Cb term inside its field: red sums lie in -272..511, blue in -204..463,
// green half-sums in -303..825 (the telling rows of the tables bound them).
const int BLUE_SHIFT = 11;
const int GREEN_SHIFT = 21;
const int RED_BIAS_LUMA = 259, RED_BIAS_CR = 253; // 512 in all
const int BLUE_BIAS_LUMA = 308, BLUE_BIAS_CB = 204; // 512 in all
const int GREEN_BIAS_LUMA = 721, GREEN_BIAS_CR = 97, GREEN_BIAS_CB = 206; // 1024 in all
const uint32_t FLIP = (512u) | (512u << BLUE_SHIFT) | (1024u << GREEN_SHIFT);
// Green is held in half units, so its flags sit one bit higher.
const uint32_t UNDER = (1u << 9) | (1u << (BLUE_SHIFT + 9)) | (1u << (GREEN_SHIFT + 10));
const uint32_t OVER = (1u << 8) | (1u << (BLUE_SHIFT + 8)) | (1u << (GREEN_SHIFT + 9));

// round(p_thousandths / 1000 × p_d) with halves going up, in exact integers.
constexpr int scaled(int p_thousandths, int p_d) {
	const int n = p_thousandths * p_d + 500;
	return n >= 0 ? n / 1000 : -((-n + 999) / 1000);
}

constexpr int clamp_to(int p_v, int p_lo, int p_hi) {
	return p_v < p_lo ? p_lo : (p_v > p_hi ? p_hi : p_v);
}

constexpr uint32_t pack(int p_red, int p_blue, int p_green_half) {
	return (uint32_t)p_red | ((uint32_t)p_blue << BLUE_SHIFT) | ((uint32_t)p_green_half << GREEN_SHIFT);
}

struct Tables {
	std::array<uint32_t, 256> luma{}, cr{}, cb{};
};

constexpr Tables make_tables() {
	Tables t;
	for (int i = 0; i < 256; i++) {
		const int yc = clamp_to(i, 16, 239) - 16;
		const int c = i - 128;
		t.luma[i] = pack(scaled(1164, (i < 239 ? i : 239) - 16) + RED_BIAS_LUMA, scaled(1164, yc) + BLUE_BIAS_LUMA, scaled(2328, yc) + GREEN_BIAS_LUMA);
		t.cr[i] = pack(scaled(1976, c) + RED_BIAS_CR, 0, scaled(-766, c) + GREEN_BIAS_CR);
		t.cb[i] = pack(0, scaled(1596, c) + BLUE_BIAS_CB, scaled(-1626, c) + GREEN_BIAS_CB);
	}
	return t;
}

constexpr Tables tables = make_tables();

// Builds the byte a field gives: its low 8 bits, all ones when over, zero when under.
inline uint32_t saturated(uint32_t p_field, uint32_t p_over, uint32_t p_under) {
	return (p_field | (0u - p_over)) & ~(0u - p_under) & 0xFFu;
}

inline void put(uint8_t *p_dst, uint32_t p_sum) {
	const uint32_t w = p_sum ^ FLIP;
	uint8_t px[4];
	if (!(w & (UNDER | OVER))) {
		px[0] = (uint8_t)w;
		px[1] = (uint8_t)(w >> (GREEN_SHIFT + 1));
		px[2] = (uint8_t)(w >> BLUE_SHIFT);
	} else {
		px[0] = (uint8_t)saturated(w, (w >> 8) & 1, (w >> 9) & 1);
		px[1] = (uint8_t)saturated(w >> (GREEN_SHIFT + 1), (w >> (GREEN_SHIFT + 9)) & 1, (w >> (GREEN_SHIFT + 10)) & 1);
		px[2] = (uint8_t)saturated(w >> BLUE_SHIFT, (w >> (BLUE_SHIFT + 8)) & 1, (w >> (BLUE_SHIFT + 9)) & 1);
	}
	px[3] = 255;
	memcpy(p_dst, px, 4);
}

inline uint32_t chroma(const uint8_t *p_cb, const uint8_t *p_cr, int p_x) {
	return tables.cr[p_cr[p_x]] + tables.cb[p_cb[p_x]];
}

/* One row whose pixels take chroma column x >> SHIFT: pairs share a sample
 * when SHIFT is 1 (an odd last pixel has its own), every pixel has its own
 * when 0. */
template <int SHIFT>
void convert_row(const uint8_t *p_y, const uint8_t *p_cb, const uint8_t *p_cr, int p_width, uint8_t *p_dst) {
	if (SHIFT == 0) {
		for (int x = 0; x < p_width; x++)
			put(p_dst + 4 * x, tables.luma[p_y[x]] + chroma(p_cb, p_cr, x));
		return;
	}
	int x = 0;
	for (; x + 1 < p_width; x += 2) {
		const uint32_t c = chroma(p_cb, p_cr, x >> 1);
		put(p_dst + 4 * x, tables.luma[p_y[x]] + c);
		put(p_dst + 4 * x + 4, tables.luma[p_y[x + 1]] + c);
	}
	if (x < p_width)
		put(p_dst + 4 * x, tables.luma[p_y[x]] + chroma(p_cb, p_cr, x >> 1));
}

/* Every row on its own with chroma row y (4:2:2 and 4:4:4). */
template <int SHIFT>
void convert_rows(const uint8_t *p_y, const uint8_t *p_cb, const uint8_t *p_cr, int p_y_stride, int p_c_stride, int p_width, int p_height, uint8_t *p_dst) {
	for (int row = 0; row < p_height; row++) {
		const ptrdiff_t c = (ptrdiff_t)row * p_c_stride;
		convert_row<SHIFT>(p_y + (ptrdiff_t)row * p_y_stride, p_cb + c, p_cr + c, p_width, p_dst + (ptrdiff_t)row * p_width * 4);
	}
}

} // namespace

void convert_yuv420_to_rgba(const uint8_t *p_y, const uint8_t *p_cb, const uint8_t *p_cr, int p_y_stride, int p_c_stride, int p_width, int p_height, uint8_t *p_dst) {
	const ptrdiff_t line = (ptrdiff_t)p_width * 4;
	int row = 0;
	for (; row + 1 < p_height; row += 2) {
		const uint8_t *y0 = p_y + (ptrdiff_t)row * p_y_stride;
		const uint8_t *y1 = y0 + p_y_stride;
		const ptrdiff_t c_row = (ptrdiff_t)(row >> 1) * p_c_stride;
		const uint8_t *cb = p_cb + c_row;
		const uint8_t *cr = p_cr + c_row;
		uint8_t *d0 = p_dst + row * line;
		uint8_t *d1 = d0 + line;
		int x = 0;
		for (; x + 1 < p_width; x += 2) {
			const uint32_t c = chroma(cb, cr, x >> 1);
			put(d0 + 4 * x, tables.luma[y0[x]] + c);
			put(d0 + 4 * x + 4, tables.luma[y0[x + 1]] + c);
			put(d1 + 4 * x, tables.luma[y1[x]] + c);
			put(d1 + 4 * x + 4, tables.luma[y1[x + 1]] + c);
		}
		if (x < p_width) {
			const uint32_t c = chroma(cb, cr, x >> 1);
			put(d0 + 4 * x, tables.luma[y0[x]] + c);
			put(d1 + 4 * x, tables.luma[y1[x]] + c);
		}
	}
	if (row < p_height) {
		const ptrdiff_t c_row = (ptrdiff_t)(row >> 1) * p_c_stride;
		convert_row<1>(p_y + (ptrdiff_t)row * p_y_stride, p_cb + c_row, p_cr + c_row, p_width, p_dst + row * line);
	}
}

void convert_yuv422_to_rgba(const uint8_t *p_y, const uint8_t *p_cb, const uint8_t *p_cr, int p_y_stride, int p_c_stride, int p_width, int p_height, uint8_t *p_dst) {
	convert_rows<1>(p_y, p_cb, p_cr, p_y_stride, p_c_stride, p_width, p_height, p_dst);
}

void convert_yuv444_to_rgba(const uint8_t *p_y, const uint8_t *p_cb, const uint8_t *p_cr, int p_y_stride, int p_c_stride, int p_width, int p_height, uint8_t *p_dst) {
	convert_rows<0>(p_y, p_cb, p_cr, p_y_stride, p_c_stride, p_width, p_height, p_dst);
}
