/* hq2x: per source pixel E, its eight neighbours are marked alike or unlike E;
 * each output quarter then looks at the three neighbours of its corner (the two
 * edge neighbours B and D, the corner neighbour A) and at the far pixels F1
 * and F2 beyond B and D, and blends:
 *   B and D alike E:              E 2 : B 1 : D 1 (smooths inside a region);
 *   one of B, D unlike E:         E 3 : the alike one 1 (a straight edge stays sharp);
 *   both unlike E, B alike D:     a diagonal edge across the corner:
 *     A alike E                   E 6 : B 1 : D 1 (a line of E goes on through the corner);
 *     F1 and F2 alike E           E 2 : B 1 : D 1 (a clean staircase edge: half way);
 *     otherwise                   E 3 : A 1 (a convex corner, barely rounded);
 *   both unlike E and each other: E 3 : A 1 when A is unlike E, else E.
 * Blends are integer per channel with weights summing to a power of two. */
#include "core/hq2x.h"

namespace {

struct Yuva {
	int y, u, v, a;
};

_FORCE_INLINE_ Yuva to_yuva(uint32_t p_pixel) {
	int r = p_pixel & 0xff;
	int g = (p_pixel >> 8) & 0xff;
	int b = (p_pixel >> 16) & 0xff;
	Yuva out;
	out.y = (299 * r + 587 * g + 114 * b) / 1000;
	out.u = (-169 * r - 331 * g + 500 * b) / 1000 + 128;
	out.v = (500 * r - 419 * g - 81 * b) / 1000 + 128;
	out.a = (int)(p_pixel >> 24);
	return out;
}

struct Thresholds {
	int y, u, v, a;
};

_FORCE_INLINE_ int absi(int p_v) {
	return p_v < 0 ? -p_v : p_v;
}

_FORCE_INLINE_ bool unlike(const Yuva &p_a, const Yuva &p_b, const Thresholds &p_t) {
	return absi(p_a.y - p_b.y) > p_t.y || absi(p_a.u - p_b.u) > p_t.u || absi(p_a.v - p_b.v) > p_t.v || absi(p_a.a - p_b.a) > p_t.a;
}

/* (p_a * wa + p_b * wb + p_c * wc) >> p_shift per channel; the weights sum to 1 << p_shift. */
_FORCE_INLINE_ uint32_t blend(uint32_t p_a, int p_wa, uint32_t p_b, int p_wb, uint32_t p_c, int p_wc, int p_shift) {
	uint32_t out = 0;
	for (int s = 0; s < 32; s += 8) {
		uint32_t c = ((p_a >> s) & 0xff) * p_wa + ((p_b >> s) & 0xff) * p_wb + ((p_c >> s) & 0xff) * p_wc;
		out |= ((c >> p_shift) & 0xff) << s;
	}
	return out;
}

/* The 3 x 3 neighbourhood, numbered row by row: 0 1 2 / 3 4 5 / 6 7 8. */
struct Window {
	uint32_t px[9];
	bool diff[9]; // unlike the centre
	Yuva yuv[9];
};

/* One output quarter: e is the centre, b and d the edge neighbours of the
 * corner, a the corner neighbour, f1 and f2 the far pixels beyond b and d. */
_FORCE_INLINE_ uint32_t quarter(const Window &p_w, int p_b, int p_d, int p_a, int p_f1, int p_f2, const Thresholds &p_t) {
	const uint32_t e = p_w.px[4];
	const bool db = p_w.diff[p_b];
	const bool dd = p_w.diff[p_d];
	if (!db && !dd)
		return blend(e, 2, p_w.px[p_b], 1, p_w.px[p_d], 1, 2);
	if (db != dd)
		return blend(e, 3, db ? p_w.px[p_d] : p_w.px[p_b], 1, 0, 0, 2);
	if (!unlike(p_w.yuv[p_b], p_w.yuv[p_d], p_t)) {
		if (!p_w.diff[p_a])
			return blend(e, 6, p_w.px[p_b], 1, p_w.px[p_d], 1, 3);
		if (!p_w.diff[p_f1] && !p_w.diff[p_f2])
			return blend(e, 2, p_w.px[p_b], 1, p_w.px[p_d], 1, 2);
		return blend(e, 3, p_w.px[p_a], 1, 0, 0, 2);
	}
	if (p_w.diff[p_a])
		return blend(e, 3, p_w.px[p_a], 1, 0, 0, 2);
	return e;
}

_FORCE_INLINE_ uint32_t neighbour_index(int64_t p_i, uint32_t p_size, bool p_wrap) {
	if (p_i < 0)
		return p_wrap ? p_size - 1 : 0;
	if (p_i >= (int64_t)p_size)
		return p_wrap ? 0 : p_size - 1;
	return (uint32_t)p_i;
}

} // namespace

void hq2x_resize(const uint32_t *p_src, uint32_t p_width, uint32_t p_height, uint32_t *p_dst,
        uint8_t p_threshold_y, uint8_t p_threshold_u, uint8_t p_threshold_v, uint8_t p_threshold_a,
        bool p_wrap_x, bool p_wrap_y) {
	const Thresholds t = { p_threshold_y, p_threshold_u, p_threshold_v, p_threshold_a };
	const size_t dst_pitch = (size_t)p_width * 2;

	for (uint32_t y = 0; y < p_height; y++) {
		uint32_t rows[3] = { neighbour_index((int64_t)y - 1, p_height, p_wrap_y), y, neighbour_index((int64_t)y + 1, p_height, p_wrap_y) };
		for (uint32_t x = 0; x < p_width; x++) {
			uint32_t cols[3] = { neighbour_index((int64_t)x - 1, p_width, p_wrap_x), x, neighbour_index((int64_t)x + 1, p_width, p_wrap_x) };
			Window w;
			for (int r = 0; r < 3; r++) {
				for (int c = 0; c < 3; c++) {
					int k = r * 3 + c;
					w.px[k] = p_src[(size_t)rows[r] * p_width + cols[c]];
					w.yuv[k] = to_yuva(w.px[k]);
				}
			}
			for (int k = 0; k < 9; k++)
				w.diff[k] = k != 4 && w.px[k] != w.px[4] && unlike(w.yuv[4], w.yuv[k], t);

			uint32_t *out = p_dst + (size_t)y * 2 * dst_pitch + (size_t)x * 2;
			out[0] = quarter(w, 1, 3, 0, 2, 6, t); // top left
			out[1] = quarter(w, 1, 5, 2, 0, 8, t); // top right
			out[dst_pitch] = quarter(w, 7, 3, 6, 8, 0, t); // bottom left
			out[dst_pitch + 1] = quarter(w, 7, 5, 8, 6, 2, t); // bottom right
		}
	}
}
