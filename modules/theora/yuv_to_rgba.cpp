/* The colour rule lives in three 256-entry tables (luma, Cr, Cb) built at
 * compile time. Each entry packs its three terms into one word: red in bits
 * 0-10, blue in bits 11-20, green in half units in bits 21-31, every term
 * offset by a bias so that no field ever goes negative or spills into the
 * next. A pixel is one luma word plus the chroma word of its sample (Cr word
 * plus Cb word, added once per chroma sample); after flipping each field's
 * bias bit, a field in range has its two flag bits clear, one past 255 has
 * its "over" bit set and one below 0 its "under" bit. With SSE2, runs of 8
 * or 16 pixels compute the same terms in 16-bit lanes instead: each term
 * round(k x) is a multiple of x plus a high-half product plus a constant,
 * exact for every sample (the constants were searched for that; the tests
 * check all 16,777,216 combinations), and saturation is the packing's own.
 * The table serves the rest of each row. */
#include "modules/theora/yuv_to_rgba.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "modules/theora/yuv_lanes_avx2.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)

/* The 128-bit lanes: 8 pixels a vector, 16 a run. */
struct SSE2Lanes {
	typedef __m128i V;
	static V set(short p_v) { return _mm_set1_epi16(p_v); }
	static V add(V p_a, V p_b) { return _mm_add_epi16(p_a, p_b); }
	static V sub(V p_a, V p_b) { return _mm_sub_epi16(p_a, p_b); }
	static V mulhi(V p_a, V p_b) { return _mm_mulhi_epi16(p_a, p_b); }
	static V min(V p_a, V p_b) { return _mm_min_epi16(p_a, p_b); }
	static V max(V p_a, V p_b) { return _mm_max_epi16(p_a, p_b); }
	static V half(V p_a) { return _mm_srai_epi16(p_a, 1); }
	static V widen8(const uint8_t *p_samples) { return _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)p_samples), _mm_setzero_si128()); }
};

#include "modules/theora/yuv_lanes.inc"

/* Each of the lanes 0-3 (or 4-7) doubled: 4 samples' terms for 8 pixels. */
inline __m128i doubled(__m128i p_v, bool p_high) {
	return p_high ? _mm_unpackhi_epi16(p_v, p_v) : _mm_unpacklo_epi16(p_v, p_v);
}

inline Chroma<SSE2Lanes> doubled(const Chroma<SSE2Lanes> &p_c, bool p_high) {
	return { doubled(p_c.red, p_high), doubled(p_c.green, p_high), doubled(p_c.blue, p_high) };
}

/* 16 pixels from 16 luma samples and the chroma terms of each half. */
inline void put16(const uint8_t *p_y, const Chroma<SSE2Lanes> &p_lo, const Chroma<SSE2Lanes> &p_hi, uint8_t *p_dst) {
	const __m128i samples = _mm_loadu_si128((const __m128i *)p_y);
	__m128i r0, g0, b0, r1, g1, b1;
	sums<SSE2Lanes>(_mm_unpacklo_epi8(samples, _mm_setzero_si128()), p_lo, r0, g0, b0);
	sums<SSE2Lanes>(_mm_unpackhi_epi8(samples, _mm_setzero_si128()), p_hi, r1, g1, b1);
	// The packing saturates to 0..255, as the rule does.
	const __m128i red = _mm_packus_epi16(r0, r1), green = _mm_packus_epi16(g0, g1), blue = _mm_packus_epi16(b0, b1);
	const __m128i alpha = _mm_set1_epi8((char)0xFF);
	const __m128i rg_lo = _mm_unpacklo_epi8(red, green), rg_hi = _mm_unpackhi_epi8(red, green);
	const __m128i ba_lo = _mm_unpacklo_epi8(blue, alpha), ba_hi = _mm_unpackhi_epi8(blue, alpha);
	_mm_storeu_si128((__m128i *)p_dst, _mm_unpacklo_epi16(rg_lo, ba_lo));
	_mm_storeu_si128((__m128i *)(p_dst + 16), _mm_unpackhi_epi16(rg_lo, ba_lo));
	_mm_storeu_si128((__m128i *)(p_dst + 32), _mm_unpacklo_epi16(rg_hi, ba_hi));
	_mm_storeu_si128((__m128i *)(p_dst + 48), _mm_unpackhi_epi16(rg_hi, ba_hi));
}

template <int SHIFT>
int convert_lanes_sse2(const uint8_t *p_y0, const uint8_t *p_y1, const uint8_t *p_cb, const uint8_t *p_cr, int p_width, uint8_t *p_dst0, uint8_t *p_dst1) {
	int x = 0;
	for (; x + 16 <= p_width; x += 16) {
		Chroma<SSE2Lanes> lo, hi;
		if (SHIFT == 0) {
			lo = chroma_terms<SSE2Lanes>(p_cb + x, p_cr + x);
			hi = chroma_terms<SSE2Lanes>(p_cb + x + 8, p_cr + x + 8);
		} else {
			const Chroma<SSE2Lanes> c = chroma_terms<SSE2Lanes>(p_cb + x / 2, p_cr + x / 2);
			lo = doubled(c, false);
			hi = doubled(c, true);
		}
		put16(p_y0 + x, lo, hi, p_dst0 + 4 * x);
		if (p_y1)
			put16(p_y1 + x, lo, hi, p_dst1 + 4 * x);
	}
	return x;
}

/* The pixels of a row (of two rows, for 4:2:0, with p_y1 and p_dst1) the
 * lanes convert, from the left: the count done, a multiple of 16. AVX2 runs
 * of 32 go first where the processor has them. */
template <int SHIFT>
int convert_lanes(const uint8_t *p_y0, const uint8_t *p_y1, const uint8_t *p_cb, const uint8_t *p_cr, int p_width, uint8_t *p_dst0, uint8_t *p_dst1) {
	static const bool wide = yuv_lanes_avx2_available();
	int x = wide ? yuv_lanes_avx2(SHIFT, p_y0, p_y1, p_cb, p_cr, p_width, p_dst0, p_dst1) : 0;
	const int c = x >> SHIFT;
	return x + convert_lanes_sse2<SHIFT>(p_y0 + x, p_y1 ? p_y1 + x : nullptr, p_cb + c, p_cr + c, p_width - x, p_dst0 + 4 * x, p_dst1 ? p_dst1 + 4 * x : nullptr);
}

#else

template <int SHIFT>
int convert_lanes(const uint8_t *, const uint8_t *, const uint8_t *, const uint8_t *, int, uint8_t *, uint8_t *) {
	return 0;
}

#endif

/* One row whose pixels take chroma column x >> SHIFT: pairs share a sample
 * when SHIFT is 1 (an odd last pixel has its own), every pixel has its own
 * when 0. */
template <int SHIFT>
void convert_row(const uint8_t *p_y, const uint8_t *p_cb, const uint8_t *p_cr, int p_width, uint8_t *p_dst) {
	int x = convert_lanes<SHIFT>(p_y, nullptr, p_cb, p_cr, p_width, p_dst, nullptr);
	if (SHIFT == 0) {
		for (; x < p_width; x++)
			put(p_dst + 4 * x, tables.luma[p_y[x]] + chroma(p_cb, p_cr, x));
		return;
	}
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
		int x = convert_lanes<1>(y0, y1, cb, cr, p_width, d0, d1);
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

YUVToRGBA yuv_to_rgba_for(int p_shift_x, int p_shift_y) {
	if (p_shift_x == 1 && p_shift_y == 1)
		return convert_yuv420_to_rgba;
	if (p_shift_x == 1 && p_shift_y == 0)
		return convert_yuv422_to_rgba;
	if (p_shift_x == 0 && p_shift_y == 0)
		return convert_yuv444_to_rgba;
	return nullptr;
}
