/* Built with AVX2 enabled (modules/theora/module.cmake): 32 pixels a run. The
 * 256-bit packing and unpacking work within each 128-bit half, so the
 * chroma is laid out for them before doubling and the halves are put back
 * in order at the stores. */
#include "modules/theora/yuv_lanes_avx2.h"

#if defined(__AVX2__)

#include <immintrin.h>

namespace {

struct AVX2Lanes {
	typedef __m256i V;
	static V set(short p_v) { return _mm256_set1_epi16(p_v); }
	static V add(V p_a, V p_b) { return _mm256_add_epi16(p_a, p_b); }
	static V sub(V p_a, V p_b) { return _mm256_sub_epi16(p_a, p_b); }
	static V mulhi(V p_a, V p_b) { return _mm256_mulhi_epi16(p_a, p_b); }
	static V min(V p_a, V p_b) { return _mm256_min_epi16(p_a, p_b); }
	static V max(V p_a, V p_b) { return _mm256_max_epi16(p_a, p_b); }
	static V half(V p_a) { return _mm256_srai_epi16(p_a, 1); }
	static V widen8(const uint8_t *p_samples) { return _mm256_cvtepu8_epi16(_mm_loadu_si128((const __m128i *)p_samples)); }
};

#include "modules/theora/yuv_lanes.inc"

/* Samples 0-7 (or 8-15) of 16 lanes, each doubled, in order. */
inline __m256i doubled(__m256i p_v, bool p_high) {
	// Quarters 0, 2, 1, 3: each half's low (high) quarter then holds the
	// samples that unpacking doubles into it.
	const __m256i v = _mm256_permute4x64_epi64(p_v, 0xD8);
	return p_high ? _mm256_unpackhi_epi16(v, v) : _mm256_unpacklo_epi16(v, v);
}

inline Chroma<AVX2Lanes> doubled(const Chroma<AVX2Lanes> &p_c, bool p_high) {
	return { doubled(p_c.red, p_high), doubled(p_c.green, p_high), doubled(p_c.blue, p_high) };
}

/* 32 pixels from 32 luma samples and the chroma terms of each half. */
inline void put32(const uint8_t *p_y, const Chroma<AVX2Lanes> &p_lo, const Chroma<AVX2Lanes> &p_hi, uint8_t *p_dst) {
	__m256i r0, g0, b0, r1, g1, b1;
	sums<AVX2Lanes>(AVX2Lanes::widen8(p_y), p_lo, r0, g0, b0);
	sums<AVX2Lanes>(AVX2Lanes::widen8(p_y + 16), p_hi, r1, g1, b1);
	// Packed by halves: pixels 0-7, 16-23 | 8-15, 24-31, saturated to 0..255.
	const __m256i red = _mm256_packus_epi16(r0, r1), green = _mm256_packus_epi16(g0, g1), blue = _mm256_packus_epi16(b0, b1);
	const __m256i alpha = _mm256_set1_epi8((char)0xFF);
	const __m256i rg_lo = _mm256_unpacklo_epi8(red, green), rg_hi = _mm256_unpackhi_epi8(red, green); // 0-7 | 8-15, 16-23 | 24-31
	const __m256i ba_lo = _mm256_unpacklo_epi8(blue, alpha), ba_hi = _mm256_unpackhi_epi8(blue, alpha);
	const __m256i a = _mm256_unpacklo_epi16(rg_lo, ba_lo), b = _mm256_unpackhi_epi16(rg_lo, ba_lo); // 0-3 | 8-11, 4-7 | 12-15
	const __m256i c = _mm256_unpacklo_epi16(rg_hi, ba_hi), d = _mm256_unpackhi_epi16(rg_hi, ba_hi); // 16-19 | 24-27, 20-23 | 28-31
	_mm256_storeu_si256((__m256i *)p_dst, _mm256_permute2x128_si256(a, b, 0x20));
	_mm256_storeu_si256((__m256i *)(p_dst + 32), _mm256_permute2x128_si256(a, b, 0x31));
	_mm256_storeu_si256((__m256i *)(p_dst + 64), _mm256_permute2x128_si256(c, d, 0x20));
	_mm256_storeu_si256((__m256i *)(p_dst + 96), _mm256_permute2x128_si256(c, d, 0x31));
}

} // namespace

bool yuv_lanes_avx2_available() {
	return __builtin_cpu_supports("avx2");
}

int yuv_lanes_avx2(int p_shift, const uint8_t *p_y0, const uint8_t *p_y1, const uint8_t *p_cb, const uint8_t *p_cr, int p_width, uint8_t *p_dst0, uint8_t *p_dst1) {
	int x = 0;
	for (; x + 32 <= p_width; x += 32) {
		Chroma<AVX2Lanes> lo, hi;
		if (p_shift == 0) {
			lo = chroma_terms<AVX2Lanes>(p_cb + x, p_cr + x);
			hi = chroma_terms<AVX2Lanes>(p_cb + x + 16, p_cr + x + 16);
		} else {
			const Chroma<AVX2Lanes> c = chroma_terms<AVX2Lanes>(p_cb + x / 2, p_cr + x / 2);
			lo = doubled(c, false);
			hi = doubled(c, true);
		}
		put32(p_y0 + x, lo, hi, p_dst0 + 4 * x);
		if (p_y1)
			put32(p_y1 + x, lo, hi, p_dst1 + 4 * x);
	}
	return x;
}

#else

bool yuv_lanes_avx2_available() {
	return false;
}

int yuv_lanes_avx2(int, const uint8_t *, const uint8_t *, const uint8_t *, const uint8_t *, int, uint8_t *, uint8_t *) {
	return 0;
}

#endif
