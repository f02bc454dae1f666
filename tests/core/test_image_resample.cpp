// Image resampling and mipmaps: the refusals, literal resizes, the bilinear and
// cubic scalers against small references of their arithmetic written here,
// level chains by box filter and by bilinear steps, crop, shrink, flips, the
// hq2x doubling and dropping levels.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/image.h"
#include "tests/core/image_helpers.h"
#include "tests/support/report_capture.h"

namespace {

// Bilinear, as the integer arithmetic is stated, one byte at a time.
Bytes ref_bilinear(const Bytes &p_src, int p_cc, int64_t p_sw, int64_t p_sh, int64_t p_dw, int64_t p_dh) {
	Bytes out(p_dw * p_dh * p_cc);
	for (int64_t y = 0; y < p_dh; y++) {
		// Source row in fixed point with 8 fraction bits. Going from 2 rows to 4, row 1 gives 1 *
		// 2 * 256 / 4 = 128, which is row 0 with a fraction of one half.
		int64_t fy = y * p_sh * 256 / p_dh;
		int64_t y0 = fy >> 8, yf = fy & 255;
		// The second tap is the source row at which the next output row begins, not y0 + 1, and it
		// is held at the last row. Halving 4 rows gives taps 0 and 2 for the first row, but the
		// fraction is 0 there, so only row 0 counts.
		int64_t y1 = std::min((y + 1) * p_sh / p_dh, p_sh - 1);
		for (int64_t x = 0; x < p_dw; x++) {
			int64_t fx = x * p_sw * 256 / p_dw;
			int64_t x0 = fx >> 8, xf = fx & 255;
			int64_t x1 = std::min((x + 1) * p_sw / p_dw, p_sw - 1);
			for (int l = 0; l < p_cc; l++) {
				// Bytes are scaled by 256 to keep 8 fraction bits through both passes. The
				// horizontal steps are therefore exact, and the only rounding comes in the
				// vertical step and in the final division.
				auto at = [&](int64_t px, int64_t py) { return (int64_t)p_src[(py * p_sw + px) * p_cc + l] * 256; };
				int64_t p00 = at(x0, y0), p10 = at(x1, y0), p01 = at(x0, y1), p11 = at(x1, y1);
				int64_t top = p00 + (int64_t)std::floor((p10 - p00) * xf / 256.0);
				int64_t bottom = p01 + (int64_t)std::floor((p11 - p01) * xf / 256.0);
				// floor rounds negative differences down, as an arithmetic right shift does: -1 *
				// 128 / 256 gives -1, where integer division would give 0.
				int64_t v = top + (int64_t)std::floor((bottom - top) * yf / 256.0);
				out[(y * p_dw + x) * p_cc + l] = (uint8_t)std::floor(v / 256.0);
			}
		}
	}
	return out;
}

// Weight of a tap at distance t, which must not be negative, so callers pass an absolute value. It
// is 1 at 0, 0.5625 at 0.5, 0 at 1 and -0.0625 at 1.5. The negative lobe is what lets results
// leave the range of a byte.
double ref_kernel(double t) {
	if (t <= 1)
		return (1.5 * t - 2.5) * (t * t) + 1;
	if (t < 2)
		return ((-0.5 * t + 2.5) * t - 4) * t + 2;
	return 0;
}

// Cubic convolution with a = -0.5, every pixel worked out from scratch.
Bytes ref_cubic(const Bytes &p_src, int p_cc, int p_sw, int p_sh, int p_dw, int p_dh) {
	Bytes out(p_dw * p_dh * p_cc);
	for (int y = 0; y < p_dh; y++) {
		for (int x = 0; x < p_dw; x++) {
			double py = (double)p_sh / p_dh * y - 0.5;
			// The cast truncates toward zero, so the first sample at -0.5 has iy = 0 and dy = -0.5
			// instead of -1 and 0.5. Its distances to the taps are 0.5, 0.5, 1.5 and 2.5, and the
			// weights no longer add up to 1. Using floor here would make the reference disagree
			// with the expected values.
			int iy = (int)py;
			double dy = py - iy;
			double px = (double)p_sw / p_dw * x - 0.5;
			int ix = (int)px;
			double dx = px - ix;
			for (int l = 0; l < p_cc; l++) {
				double sum = 0;
				for (int n = -1; n <= 2; n++) {
					for (int m = -1; m <= 2; m++) {
						// Taps outside the picture repeat the nearest edge pixel, so a source of
						// one pixel still supplies all 16 taps.
						int sx = std::min(std::max(ix + m, 0), p_sw - 1);
						int sy = std::min(std::max(iy + n, 0), p_sh - 1);
						sum += p_src[(sy * p_sw + sx) * p_cc + l] * ref_kernel(std::fabs(dy - n)) * ref_kernel(std::fabs(dx - m));
					}
				}
				// The sum is narrowed to float before it is rounded half away from zero, then
				// clamped because the weights can overshoot. For the 1 x 1 case, 199 * 1.0625 *
				// 1.0625 = 224.65 becomes 225.
				float f = (float)sum;
				int v = f > 0 ? (int)(f + 0.5f) : (int)(f - 0.5f);
				out[(y * p_dw + x) * p_cc + l] = (uint8_t)std::min(std::max(v, 0), 255);
			}
		}
	}
	return out;
}

// Indexed by channel count from 1 to 4. Entry 0 only fills the gap, so that no caller has to
// subtract one.
const Image::Format cc_format[5] = { Image::FORMAT_GRAYSCALE, Image::FORMAT_GRAYSCALE, Image::FORMAT_GRAYSCALE_ALPHA, Image::FORMAT_RGB, Image::FORMAT_RGBA };

// Keeps the low 8 bits of each draw and advances the caller's generator. The numbers of
// std::mt19937 are fixed by the standard, so a seed gives the same pictures everywhere as long as
// the order of draws is unchanged.
Bytes random_bytes(std::mt19937 &p_rng, size_t p_count) {
	Bytes b(p_count);
	for (uint8_t &v : b)
		v = (uint8_t)p_rng();
	return b;
}

// Copies one level out of the whole buffer, where level 0 is the base. p_level must exist in the
// image, since the offset and size are used without a check.
Bytes level_bytes(const Image &p_img, int p_level) {
	int ofs, size;
	p_img.get_mipmap_offset_and_size(p_level, ofs, size);
	Bytes all = bytes_of(p_img);
	return Bytes(all.begin() + ofs, all.begin() + ofs + size);
}

} // namespace

TEST(ImageResample, RefusalsLeaveTheImageAlone) {
	struct Row {
		Image::Format format;
		int w, h;
		std::string report;
	};
	// The first four rows ask for a bad size in a format that can be resized, the last two for a
	// good size in a format that cannot. 16384 is the largest side accepted.
	const Row rows[] = {
		{ Image::FORMAT_RGBA, 0, 2, "Condition ' p_width<=0 ' is true." },
		{ Image::FORMAT_RGBA, 2, -1, "Condition ' p_height<=0 ' is true." },
		{ Image::FORMAT_RGBA, 16385, 2, "Condition ' p_width>MAX_WIDTH ' is true." },
		{ Image::FORMAT_RGBA, 2, 16385, "Condition ' p_height>MAX_HEIGHT ' is true." },
		{ Image::FORMAT_INDEXED, 4, 4, "Method/Function Failed." },
		{ Image::FORMAT_YUV_444, 4, 4, "Method/Function Failed." },
	};
	for (const Row &r : rows) {
		Image img(2, 2, false, r.format);
		// Kept to compare addresses later: the same pointer proves that the buffer was not
		// rebuilt, which equal bytes alone would not show.
		DVector<uint8_t> before = img.get_data();
		// resize and crop must refuse with the same text. Both run on the same image, which works
		// because the first refusal leaves it untouched.
		for (int op = 0; op < 2; op++) {
			ReportCapture rc;
			if (op == 0)
				img.resize(r.w, r.h);
			else
				img.crop(r.w, r.h);
			EXPECT_EQ(rc.texts(), std::vector<std::string>{ r.report }) << op;
			EXPECT_EQ(img.get_width(), 2);
			EXPECT_EQ(img.get_data().read().ptr(), before.read().ptr());
		}
	}
	Image same = make_image(2, 2, Image::FORMAT_RGBA, Bytes(16, 5));
	DVector<uint8_t> before = same.get_data();
	// Asking for the current size returns early, even for cubic, whose arithmetic would otherwise
	// change the pixels.
	same.resize(2, 2, Image::INTERPOLATE_CUBIC);
	same.crop(2, 2);
	EXPECT_EQ(same.get_data().read().ptr(), before.read().ptr());
}

TEST(ImageResample, LiteralResizes) {
	struct Row {
		Image::Format format;
		int w, h;
		Bytes src;
		Image::Interpolation interp;
		int dw, dh;
		Bytes expected;
	};
	// In the bilinear row from 2 to 4 pixels, sample 1 is halfway: 255 * 128 / 256 = 127.5,
	// truncated to 127. Sample 3 has both taps on the last pixel and stays 255. In the cubic row,
	// sample 2 is the mean 127.5 times the vertical weight 1.0625, which is 135.5 and is stored as
	// 135, while sample 3 reaches 270.9 and is clamped.
	const Row rows[] = {
		{ Image::FORMAT_GRAYSCALE, 4, 1, { 10, 20, 30, 40 }, Image::INTERPOLATE_NEAREST, 2, 1, { 10, 30 } },
		{ Image::FORMAT_GRAYSCALE, 4, 1, { 10, 20, 30, 40 }, Image::INTERPOLATE_NEAREST, 8, 1, { 10, 10, 20, 20, 30, 30, 40, 40 } },
		{ Image::FORMAT_GRAYSCALE, 2, 1, { 0, 255 }, Image::INTERPOLATE_BILINEAR, 4, 1, { 0, 127, 255, 255 } },
		{ Image::FORMAT_GRAYSCALE_ALPHA, 1, 2, { 0, 0, 200, 100 }, Image::INTERPOLATE_BILINEAR, 1, 4, { 0, 0, 100, 50, 200, 100, 200, 100 } },
		// Halving takes the bytes at even coordinates unchanged.
		{ Image::FORMAT_GRAYSCALE, 4, 4, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 }, Image::INTERPOLATE_BILINEAR, 2, 2, { 1, 3, 9, 11 } },
		// The taps of a sample at -0.5 are those of 0 (truncated): their weights
		// add up to 1.0625, so a single pixel brightens.
		{ Image::FORMAT_RGB, 1, 1, { 9, 99, 199 }, Image::INTERPOLATE_CUBIC, 2, 1, { 10, 112, 225, 10, 105, 211 } },
		{ Image::FORMAT_GRAYSCALE, 2, 1, { 0, 255 }, Image::INTERPOLATE_CUBIC, 4, 1, { 0, 0, 135, 255 } },
	};
	for (const Row &r : rows) {
		Image img = make_image(r.w, r.h, r.format, r.src);
		img.resize(r.dw, r.dh, r.interp);
		EXPECT_EQ(img.get_width(), r.dw);
		EXPECT_EQ(img.get_height(), r.dh);
		EXPECT_EQ(img.get_format(), r.format);
		EXPECT_EQ(bytes_of(img), r.expected) << "interp " << r.interp << " to " << r.dw << "x" << r.dh;
	}
}

TEST(ImageResample, HandComputedPixelsInBothDirections) {
	// Worked out on paper from the taps and weights of the two filters, not
	// by the reference arithmetic the random cases use.
	Image bilinear = make_image(2, 2, Image::FORMAT_GRAYSCALE, { 0, 100, 200, 255 });
	// The left pixel of the middle row is 200 * 170 / 256 = 132.8, truncated to 132. In the
	// centre, the upper pair gives 66.4 and the lower pair 236.5, and 170 / 256 of the way between
	// them is 179.4.
	bilinear.resize(3, 3, Image::INTERPOLATE_BILINEAR);
	// Taps per side: (0, 0, frac 0), (0, 1, frac 170), (1, 1, frac 85).
	EXPECT_EQ(bytes_of(bilinear), (Bytes{ 0, 66, 100, 132, 179, 202, 200, 236, 255 }));

	// Cubic 2 x 2 to 4 x 4: per side, sample 0 weighs the two source pixels
	// 1.125 and -0.0625, sample 1 and 3 take one pixel whole, sample 2 takes
	// half of each.
	Image cubic = make_image(2, 2, Image::FORMAT_GRAYSCALE, { 0, 100, 200, 255 });
	cubic.resize(4, 4, Image::INTERPOLATE_CUBIC);
	Bytes c = bytes_of(cubic);
	// The table below reads up to index 3 * 4 + 3 = 15, so a buffer of another size must stop the
	// test first.
	ASSERT_EQ(c.size(), 16u);
	// Destination coordinates with their expected value. The pixels at 1 and 3 along both axes
	// reproduce a source pixel exactly, the others mix several.
	const struct {
		int x, y;
		uint8_t value;
	} pixels[] = {
		{ 0, 0, 0 }, // -20.1, clamped
		{ 1, 1, 0 },
		{ 3, 1, 100 },
		{ 1, 3, 200 },
		{ 3, 3, 255 },
		{ 2, 2, 139 }, // (0 + 100 + 200 + 255) / 4 = 138.75
		{ 2, 0, 42 }, // 1.125 * 50 - 0.0625 * 227.5 = 42.03
	};
	for (const auto &p : pixels)
		EXPECT_EQ(c[p.y * 4 + p.x], p.value) << p.x << ", " << p.y;
}

/* 300 random small pictures of 1 to 4 channels resized by p_interp, each
 * against the reference arithmetic p_reference. */
template <class F>
void expect_random_resizes(std::mt19937 &p_rng, Image::Interpolation p_interp, F p_reference) {
	for (int i = 0; i < 300; i++) {
		int cc = 1 + (int)(p_rng() % 4);
		// Sides from 1 to 9 on both ends, drawn independently, so a case can enlarge one axis
		// while it shrinks the other, and one-pixel sides turn up too.
		int sw = 1 + (int)(p_rng() % 9), sh = 1 + (int)(p_rng() % 9);
		int dw = 1 + (int)(p_rng() % 9), dh = 1 + (int)(p_rng() % 9);
		Bytes src = random_bytes(p_rng, sw * sh * cc);
		Image img = make_image(sw, sh, cc_format[cc], src);
		img.resize(dw, dh, p_interp);
		// ASSERT returns from this helper only, not from the calling test, so whatever the caller
		// does next still runs. The message carries the sizes and the channel count, enough to
		// find the failing case again.
		ASSERT_EQ(bytes_of(img), p_reference(src, cc, sw, sh, dw, dh)) << i << " " << sw << "x" << sh << " -> " << dw << "x" << dh << " cc " << cc;
	}
}

TEST(ImageResample, BilinearMatchesItsArithmetic) {
	// The same generator goes on to fill the long row further down, so changing the number of
	// random cases also changes that row.
	std::mt19937 rng(7);
	expect_random_resizes(rng, Image::INTERPOLATE_BILINEAR, [](const Bytes &p_src, int p_cc, int p_sw, int p_sh, int p_dw, int p_dh) {
		return ref_bilinear(p_src, p_cc, p_sw, p_sh, p_dw, p_dh);
	});
	// Long rows: x * source width * 256 passes 32 bits.
	Bytes row = random_bytes(rng, 16384);
	Image wide = make_image(16384, 1, Image::FORMAT_GRAYSCALE, row);
	// At x = 3000 the product is 3000 * 16384 * 256, about 12.6 thousand million, while 32 bits
	// end near 4.3 thousand million.
	wide.resize(3001, 1, Image::INTERPOLATE_BILINEAR);
	EXPECT_EQ(bytes_of(wide), ref_bilinear(row, 1, 16384, 1, 3001, 1));
	// The same bytes as a column, so that the vertical position gets the same test as the
	// horizontal one.
	Image tall = make_image(1, 16384, Image::FORMAT_GRAYSCALE, row);
	tall.resize(1, 16000, Image::INTERPOLATE_BILINEAR);
	EXPECT_EQ(bytes_of(tall), ref_bilinear(row, 1, 1, 16384, 1, 16000));
}

TEST(ImageResample, CubicMatchesItsArithmetic) {
	std::mt19937 rng(8);
	// The reference cannot stand in for the early return: at equal size it still samples half a
	// pixel off and would not give the source back. The bilinear test needs no such exception, as
	// all its fractions are 0 there.
	expect_random_resizes(rng, Image::INTERPOLATE_CUBIC, [](const Bytes &p_src, int p_cc, int p_sw, int p_sh, int p_dw, int p_dh) {
		// The same size does nothing.
		return p_dw == p_sw && p_dh == p_sh ? p_src : ref_cubic(p_src, p_cc, p_sw, p_sh, p_dw, p_dh);
	});
}

TEST(ImageResample, ResizeKeepsAChainAndResizedKeepsTheSource) {
	Image img(4, 4, true, Image::FORMAT_RGB);
	// An image that has levels gets the full chain of its new size, even if the count differs: 4 x
	// 4 has two levels, 8 x 2 has three, because the short side stays at 1 while the long one goes
	// on halving.
	img.resize(8, 2);
	EXPECT_EQ(img.get_mipmaps(), 3); // 8x2, 4x1, 2x1, 1x1
	EXPECT_EQ(img.get_data().size(), Image::get_image_data_size(8, 2, Image::FORMAT_RGB, -1));

	Image src = make_image(2, 1, Image::FORMAT_GRAYSCALE, { 0, 255 });
	// resized works on a copy, so the source must still be 2 wide afterwards.
	Image out = src.resized(4, 1, Image::INTERPOLATE_BILINEAR);
	EXPECT_EQ(src.get_width(), 2);
	EXPECT_EQ(bytes_of(out), (Bytes{ 0, 127, 255, 255 }));
}

TEST(ImageResample, ResizeToPowerOfTwo) {
	std::mt19937 rng(3);
	Bytes src = random_bytes(rng, 3 * 5 * 3);
	Image img = make_image(3, 5, Image::FORMAT_RGB, src);
	// Each side goes up to the next power of two on its own, 3 to 4 and 5 to 8. The default
	// interpolation is bilinear, which is why the same reference applies.
	img.resize_to_po2();
	EXPECT_EQ(img.get_width(), 4);
	EXPECT_EQ(img.get_height(), 8);
	EXPECT_EQ(bytes_of(img), ref_bilinear(src, 3, 3, 5, 4, 8));

	Image po2(4, 2, false, Image::FORMAT_RGB);
	DVector<uint8_t> before = po2.get_data();
	po2.resize_to_po2(true); // square asked for: the resize to the same size does nothing
	EXPECT_EQ(po2.get_width(), 4);
	EXPECT_EQ(po2.get_data().read().ptr(), before.read().ptr());

	// Both sides are already powers of two, and the call is still refused: the format matters even
	// when there is nothing to resize.
	Image bc(4, 4, false, Image::FORMAT_BC1);
	ReportCapture rc;
	bc.resize_to_po2();
	EXPECT_EQ(rc.texts(), std::vector<std::string>{ "Method/Function Failed." });
}

TEST(ImageMipmaps, GenerateByBoxOrBilinear) {
	// 4 x 4: two levels by the box filter, sums truncated.
	Bytes src(64);
	// The largest value is 63 * 3 + 1 = 190, so no byte wraps.
	for (int i = 0; i < 64; i++)
		src[i] = (uint8_t)(i * 3 + 1);
	Image img = make_image(4, 4, Image::FORMAT_RGBA, src);
	EXPECT_EQ(img.generate_mipmaps(), OK);
	EXPECT_EQ(img.get_mipmaps(), 2);
	Bytes l1 = level_bytes(img, 1), l2 = level_bytes(img, 2);
	ASSERT_EQ(l1.size(), 16u);
	ASSERT_EQ(l2.size(), 4u);
	for (int y = 0; y < 2; y++)
		for (int x = 0; x < 2; x++)
			for (int c = 0; c < 4; c++) {
				// a and b are the upper two pixels of a 2 x 2 block, d and e the lower two, all of
				// the same channel. Their sum is shifted right by 2, which drops the remainder.
				int a = src[((2 * y) * 4 + 2 * x) * 4 + c], b = src[((2 * y) * 4 + 2 * x + 1) * 4 + c];
				int d = src[((2 * y + 1) * 4 + 2 * x) * 4 + c], e = src[((2 * y + 1) * 4 + 2 * x + 1) * 4 + c];
				EXPECT_EQ(l1[(y * 2 + x) * 4 + c], (a + b + d + e) >> 2);
			}
	// The second level is made from the first, not from the base, so the truncation of both steps
	// adds up.
	for (int c = 0; c < 4; c++)
		EXPECT_EQ(l2[c], (l1[c] + l1[4 + c] + l1[8 + c] + l1[12 + c]) >> 2);
	EXPECT_EQ(level_bytes(img, 0), src);

	// 3 x 3 is not a power of two: its 1 x 1 level is a bilinear point sample.
	Bytes odd = { 10, 20, 30, 40, 50, 60, 70, 80, 90 };
	Image img3 = make_image(3, 3, Image::FORMAT_GRAYSCALE, odd);
	// The single pixel of the level has fraction 0 on both axes, so it is simply the top left
	// value, 10, and not the mean of the nine.
	img3.generate_mipmaps();
	EXPECT_EQ(img3.get_mipmaps(), 1);
	EXPECT_EQ(level_bytes(img3, 1), (Bytes{ 10 }));

	// 6 x 4 reaches 1 x 1 through bilinear steps from each level.
	std::mt19937 rng(5);
	Bytes r6 = random_bytes(rng, 6 * 4 * 2);
	Image img6 = make_image(6, 4, Image::FORMAT_GRAYSCALE_ALPHA, r6);
	img6.generate_mipmaps();
	ASSERT_EQ(img6.get_mipmaps(), 2); // 6x4, 3x2, 1x1
	// The reference is chained in the same way: level 2 is computed from the reference for level
	// 1. Sampling it straight from the 6 x 4 base is a different calculation.
	Bytes l61 = ref_bilinear(r6, 2, 6, 4, 3, 2);
	EXPECT_EQ(level_bytes(img6, 1), l61);
	EXPECT_EQ(level_bytes(img6, 2), ref_bilinear(l61, 2, 3, 2, 1, 1));
}

TEST(ImageMipmaps, ThinLevelsAverageAlongTheirLongSide) {
	// 4 x 1: levels 2 x 1 and 1 x 1; a block of a one-pixel-high level takes
	// its row twice, so each level is the mean of pixel pairs, not black.
	Image img = make_image(4, 1, Image::FORMAT_RGB, { 10, 10, 10, 30, 30, 30, 50, 50, 50, 71, 71, 71 });
	// The first block sums 10 + 30 + 10 + 30 = 80, which gives 20, and the second 2 * (50 + 71) =
	// 242, which gives 60. The last level is then the mean of 20 and 60.
	img.generate_mipmaps();
	EXPECT_EQ(img.get_mipmaps(), 2);
	EXPECT_EQ(bytes_of(img), (Bytes{ 10, 10, 10, 30, 30, 30, 50, 50, 50, 71, 71, 71, 20, 20, 20, 60, 60, 60, 40, 40, 40 }));

	// The upright case: the one column counts twice, so 2 * (3 + 8) = 22 gives 5 after truncation.
	Image column = make_image(1, 2, Image::FORMAT_GRAYSCALE, { 3, 8 });
	column.generate_mipmaps();
	EXPECT_EQ(bytes_of(column), (Bytes{ 3, 8, 5 }));
}

TEST(ImageMipmaps, CountsKeepingAndRefusals) {
	Image img = make_image(8, 8, Image::FORMAT_GRAYSCALE, Bytes(64, 100));
	// Asks for one level of the three possible, and the buffer grows by exactly that level: 64 +
	// 16 bytes.
	EXPECT_EQ(img.generate_mipmaps(1), OK);
	EXPECT_EQ(img.get_mipmaps(), 1);
	EXPECT_EQ(img.get_data().size(), 64 + 16);
	EXPECT_EQ(level_bytes(img, 1), Bytes(16, 100));

	// Keeping levels builds only the new ones.
	Image edited(8, 8, 1, Image::FORMAT_GRAYSCALE, [&] { Bytes b(64, 100); b.resize(80, 40); return to_dvector(b); }());
	// Level 1 holds 40 although the base is 100. With the existing levels kept, level 2 is built
	// from that edited level and is 40 as well.
	EXPECT_EQ(edited.generate_mipmaps(-1, true), OK);
	EXPECT_EQ(edited.get_mipmaps(), 3);
	EXPECT_EQ(level_bytes(edited, 1), Bytes(16, 40));
	EXPECT_EQ(level_bytes(edited, 2), Bytes(4, 40));
	// Without keeping, all levels come from the base again and the edited values are lost.
	EXPECT_EQ(edited.generate_mipmaps(-1, false), OK);
	EXPECT_EQ(level_bytes(edited, 1), Bytes(16, 100));

	Image bc(4, 4, false, Image::FORMAT_BC1);
	Image yuv(4, 4, false, Image::FORMAT_YUV_444);
	ReportCapture rc;
	// Formats that cannot be averaged give both a return code and a report, so a caller can react
	// without reading the log.
	EXPECT_EQ(bc.generate_mipmaps(), ERR_UNAVAILABLE);
	EXPECT_EQ(yuv.generate_mipmaps(), ERR_UNAVAILABLE);
	EXPECT_EQ(rc.texts(), std::vector<std::string>(2, "Method/Function Failed, returning: ERR_UNAVAILABLE"));
}

TEST(ImageMipmaps, ClearKeepsThePalette) {
	Bytes pal(768);
	// The values differ from byte to byte, so a palette copied from an offset that is wrong by one
	// cannot match.
	for (int i = 0; i < 768; i++)
		pal[i] = (uint8_t)(i % 251);
	Bytes bytes = { 1, 2, 3, 4, 9 }; // 2x2 level 0, then the 1x1 level
	bytes.insert(bytes.end(), pal.begin(), pal.end());
	Image img = make_image(2, 2, Image::FORMAT_INDEXED, bytes, 1);
	ASSERT_EQ(img.get_mipmaps(), 1);
	// The palette sits behind the last level. Dropping the one-byte level moves it from offset 5
	// to offset 4, so cutting off the end of the buffer would lose palette bytes instead.
	img.clear_mipmaps();
	EXPECT_EQ(img.get_mipmaps(), 0);
	Bytes expected = { 1, 2, 3, 4 };
	expected.insert(expected.end(), pal.begin(), pal.end());
	EXPECT_EQ(bytes_of(img), expected);

	Image rgba(2, 2, true, Image::FORMAT_RGBA);
	rgba.clear_mipmaps();
	EXPECT_EQ(rgba.get_data().size(), 16);

	// FORMAT_CUSTOM is refused, and the level count must stay as it was given.
	Image custom(2, 2, 1, Image::FORMAT_CUSTOM, to_dvector({ 1 }));
	ReportCapture rc;
	custom.clear_mipmaps();
	EXPECT_EQ(rc.texts(), std::vector<std::string>{ "Method/Function Failed." });
	EXPECT_EQ(custom.get_mipmaps(), 1);
}

TEST(ImageResample, CropAnchorsTopLeftAndFillsBlack) {
	struct Row {
		Image::Format format;
		int w, h;
		Bytes src;
		int cw, ch;
		Bytes expected;
	};
	// The first row grows in width while it shrinks in height, so kept pixels, filled pixels and a
	// dropped row occur in a single call. Each expected row is laid out with the new width.
	const Row rows[] = {
		{ Image::FORMAT_RGB, 2, 2, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 }, 3, 1, { 1, 2, 3, 4, 5, 6, 0, 0, 0 } },
		{ Image::FORMAT_GRAYSCALE, 2, 2, { 1, 2, 3, 4 }, 3, 3, { 1, 2, 0, 3, 4, 0, 0, 0, 0 } },
		{ Image::FORMAT_INTENSITY, 1, 1, { 7 }, 2, 1, { 7, 255 } }, // black is opaque
		{ Image::FORMAT_GRAYSCALE_ALPHA, 1, 1, { 7, 8 }, 1, 2, { 7, 8, 0, 255 } },
		{ Image::FORMAT_RGBA, 2, 1, { 1, 2, 3, 4, 5, 6, 7, 8 }, 1, 1, { 1, 2, 3, 4 } },
	};
	for (const Row &r : rows) {
		Image img = make_image(r.w, r.h, r.format, r.src);
		img.crop(r.cw, r.ch);
		EXPECT_EQ(img.get_width(), r.cw);
		EXPECT_EQ(bytes_of(img), r.expected) << r.format;
	}
	// Cropping to a larger size changes the row stride from 2 to 4 pixels. The checks take the
	// first and last kept pixel, then one new pixel to the right and the one in the far corner.
	Image rgb = make_image(2, 2, Image::FORMAT_RGB, Bytes(12, 50));
	rgb.crop(4, 4);
	Bytes out = bytes_of(rgb);
	EXPECT_EQ(out[0], 50);
	EXPECT_EQ(out[(1 * 4 + 1) * 3], 50);
	EXPECT_EQ(out[(0 * 4 + 2) * 3], 0);
	EXPECT_EQ(out[(3 * 4 + 3) * 3 + 2], 0);

	Image mm(2, 2, true, Image::FORMAT_RGB);
	mm.crop(4, 2);
	EXPECT_EQ(mm.get_mipmaps(), 2); // 4x2, 2x1, 1x1
}

TEST(ImageResample, ShrinkByHalf) {
	// The odd last column and row, filled with 99, are left out. Only the upper left 2 x 2 block
	// counts: 105 >> 2 = 26.
	Image grey = make_image(3, 3, Image::FORMAT_GRAYSCALE, { 10, 21, 99, 30, 44, 99, 99, 99, 99 });
	grey.shrink_x2();
	EXPECT_EQ(grey.get_width(), 1);
	EXPECT_EQ(grey.get_height(), 1);
	EXPECT_EQ(bytes_of(grey), (Bytes{ (10 + 21 + 30 + 44) >> 2 }));

	// Each level is filled with its own value, so the result tells the two ways of shrinking
	// apart: averaging the base would give 1s, while moving the levels up gives 2s and then 3s.
	Bytes chain = Bytes(16 * 3, 1);
	chain.resize(16 * 3 + 4 * 3, 2);
	chain.resize(16 * 3 + 4 * 3 + 3, 3);
	Image mm = make_image(4, 4, Image::FORMAT_RGB, chain, 2);
	mm.shrink_x2(); // level 0 is dropped
	EXPECT_EQ(mm.get_width(), 2);
	EXPECT_EQ(mm.get_mipmaps(), 1);
	EXPECT_EQ(bytes_of(mm), (Bytes{ 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3 }));

	// 8 x 8 BC1 is four blocks of 8 bytes, followed by one block for the 4 x 4 level. A compressed
	// image with levels can be halved because dropping its base needs no access to single pixels.
	Image bc(8, 8, 1, Image::FORMAT_BC1, to_dvector(Bytes(32 + 8, 4)));
	bc.shrink_x2();
	EXPECT_EQ(bc.get_width(), 4);
	EXPECT_EQ(bytes_of(bc), Bytes(8, 4));

	struct Row {
		Image img;
		std::string report;
	};
	// Three different conditions, one per row. Indexed formats meet a test of their own, so they
	// are not reported by the more general format>=FORMAT_INDEXED that stops YUV.
	Row rows[] = {
		{ Image(2, 2, false, Image::FORMAT_INDEXED), "Condition ' format==FORMAT_INDEXED || format==FORMAT_INDEXED_ALPHA ' is true." },
		{ Image(), "Condition ' data.size()==0 ' is true." },
		{ Image(2, 2, false, Image::FORMAT_YUV_422), "Condition ' format>=FORMAT_INDEXED ' is true." },
	};
	for (Row &r : rows) {
		int w = r.img.get_width();
		ReportCapture rc;
		r.img.shrink_x2();
		EXPECT_EQ(rc.texts(), std::vector<std::string>{ r.report });
		EXPECT_EQ(r.img.get_width(), w);
	}
}

TEST(ImageResample, ShrinkingKeepsTheSizeRule) {
	// A side never halves below the format's minimum: the size is that of the
	// level after level 0, and the buffer always matches it.
	struct Row {
		const char *what;
		Image img;
		int w, h, mipmaps;
	};
	// The buffers are sized by hand: 4 + 2 + 1 bytes for the grey column, four times that for
	// RGBA, two blocks and then one block of 8 bytes for BC1, and 2 bits per pixel for PVRTC2, so
	// 128 and then 32 bytes. The last two rows have no levels and go through averaging instead.
	Row rows[] = {
		{ "1 x 4 grey, levels", Image(1, 4, 2, Image::FORMAT_GRAYSCALE, to_dvector(Bytes(7, 9))), 1, 2, 1 },
		{ "4 x 1 RGBA, levels", Image(4, 1, 2, Image::FORMAT_RGBA, to_dvector(Bytes(28, 9))), 2, 1, 1 },
		{ "BC1 4 x 8, levels", Image(4, 8, 1, Image::FORMAT_BC1, to_dvector(Bytes(16 + 8, 4))), 4, 4, 0 },
		{ "PVRTC2 32 x 16, levels", Image(32, 16, 1, Image::FORMAT_PVRTC2, to_dvector(Bytes(128 + 32, 1))), 16, 8, 0 },
		{ "1 x 4 grey", make_image(1, 4, Image::FORMAT_GRAYSCALE, { 2, 4, 6, 10 }), 1, 2, 0 },
		{ "1 x 1 RGB", make_image(1, 1, Image::FORMAT_RGB, { 1, 2, 3 }), 1, 1, 0 },
	};
	for (Row &r : rows) {
		// Checks the table entry itself first, so that a failure after shrinking cannot come from
		// a wrongly sized start.
		ASSERT_TRUE(r.img.follows_size_rule()) << r.what;
		r.img.shrink_x2();
		EXPECT_EQ(r.img.get_width(), r.w) << r.what;
		EXPECT_EQ(r.img.get_height(), r.h) << r.what;
		EXPECT_EQ(r.img.get_mipmaps(), r.mipmaps) << r.what;
		EXPECT_TRUE(r.img.follows_size_rule()) << r.what;
	}
	// Picks rows by position, so a row inserted further up in the table would shift these two
	// checks. The expected values are (2 + 4) / 2 = 3 and (6 + 10) / 2 = 8.
	EXPECT_EQ(bytes_of(rows[4].img), (Bytes{ 3, 8 })); // pairs of the one column
	EXPECT_EQ(bytes_of(rows[5].img), (Bytes{ 1, 2, 3 }));

	// What crashed: a cubic resize after halving a one-pixel side.
	Image thin(1, 4, 2, Image::FORMAT_GRAYSCALE, to_dvector(Bytes(7, 7)));
	// Two halvings take 1 x 4 to 1 x 2 and then to 1 x 1. The width has to stay at 1, since a
	// width of 0 would leave the cubic scaler no pixel to take its taps from.
	thin.shrink_x2();
	thin.shrink_x2();
	thin.resize(8, 8, Image::INTERPOLATE_CUBIC);
	EXPECT_EQ(thin.get_width(), 8);
	EXPECT_EQ(bytes_of(thin).size(), 64u);
}

TEST(ImageMipmaps, ChainsNeverPassTheFullChain) {
	// Covers the whole test: the last line demands that none of these calls reported anything, so
	// asking for too many levels is no error.
	ReportCapture rc;
	Image none;
	EXPECT_EQ(none.generate_mipmaps(), OK);
	EXPECT_EQ(none.generate_mipmaps(3), OK);
	EXPECT_TRUE(none.empty());
	EXPECT_EQ(none.get_mipmaps(), 0);
	EXPECT_TRUE(none.follows_size_rule());

	Image img = make_image(4, 4, Image::FORMAT_GRAYSCALE, Bytes(16, 5));
	// The request for 10 levels is cut to the two that 4 x 4 has, so the buffer is 16 + 4 + 1 = 21
	// bytes.
	EXPECT_EQ(img.generate_mipmaps(10), OK);
	EXPECT_EQ(img.get_mipmaps(), 2);
	EXPECT_EQ(bytes_of(img), Bytes(21, 5));
	EXPECT_TRUE(img.follows_size_rule());
	EXPECT_TRUE(rc.empty());
}

TEST(ImageResample, Flips) {
	Image row = make_image(3, 1, Image::FORMAT_GRAYSCALE, { 1, 2, 3 });
	row.flip_x();
	EXPECT_EQ(bytes_of(row), (Bytes{ 3, 2, 1 }));
	row.flip_y(); // one row: nothing to flip
	EXPECT_EQ(bytes_of(row), (Bytes{ 3, 2, 1 }));

	Image rgb = make_image(2, 3, Image::FORMAT_GRAYSCALE_ALPHA, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 });
	// The outer rows change places and the middle one of three stays. Both flips move whole
	// pixels, so the two bytes of a pixel keep their order.
	rgb.flip_y();
	EXPECT_EQ(bytes_of(rgb), (Bytes{ 9, 10, 11, 12, 5, 6, 7, 8, 1, 2, 3, 4 }));
	rgb.flip_x();
	EXPECT_EQ(bytes_of(rgb), (Bytes{ 11, 12, 9, 10, 7, 8, 5, 6, 3, 4, 1, 2 }));

	// Levels are rebuilt from the flipped base, also when nothing flipped.
	Image mm = make_image(2, 1, Image::FORMAT_RGB, { 1, 1, 1, 9, 9, 9, 0, 0, 0 }, 1);
	// The level starts as 0, which is wrong on purpose. It must become 5 even though a single row
	// has nothing to swap, so the rebuild does not depend on whether pixels moved.
	mm.flip_y();
	EXPECT_EQ(mm.get_mipmaps(), 1);
	// 2 x 1 is a power of two: its 1 x 1 level is the box filter's mean.
	EXPECT_EQ(bytes_of(mm), (Bytes{ 1, 1, 1, 9, 9, 9, 5, 5, 5 }));
	mm.flip_x();
	EXPECT_EQ(bytes_of(mm), (Bytes{ 9, 9, 9, 1, 1, 1, 5, 5, 5 }));
	Image mm3 = make_image(3, 1, Image::FORMAT_GRAYSCALE, { 1, 2, 3, 0 }, 1);
	// A side of 3 is not a power of two, so the level is a sample of the new first pixel, 3, where
	// a mean would be 2.
	mm3.flip_x();
	EXPECT_EQ(bytes_of(mm3), (Bytes{ 3, 2, 1, 3 })); // bilinear: 3x1 -> 1x1 samples the first pixel

	Image indexed(2, 2, false, Image::FORMAT_INDEXED);
	ReportCapture rc;
	indexed.flip_x();
	indexed.flip_y();
	EXPECT_EQ(rc.texts(), std::vector<std::string>(2, "Method/Function Failed."));
}

TEST(ImageResample, Hq2xDoubles) {
	// One colour stays that colour, in every modifiable format.
	for (int cc = 1; cc <= 4; cc++) {
		// Cut to the channel count, so one list serves all four formats and every channel has a
		// value of its own.
		Bytes px = { 40, 90, 160, 220 };
		px.resize(cc);
		Bytes src;
		for (int i = 0; i < 6; i++)
			src.insert(src.end(), px.begin(), px.end());
		Image img = make_image(3, 2, cc_format[cc], src);
		img.expand_x2_hq2x();
		EXPECT_EQ(img.get_width(), 6);
		EXPECT_EQ(img.get_height(), 4);
		EXPECT_EQ(img.get_format(), cc_format[cc]);
		Bytes expected;
		for (int i = 0; i < 24; i++)
			expected.insert(expected.end(), px.begin(), px.end());
		EXPECT_EQ(bytes_of(img), expected) << cc;
	}

	// A straight edge stays sharp.
	Image edge = make_image(2, 2, Image::FORMAT_GRAYSCALE, { 255, 255, 0, 0 });
	// Each source pixel becomes a 2 x 2 block with no intermediate grey along the border between
	// the rows.
	edge.expand_x2_hq2x();
	EXPECT_EQ(bytes_of(edge), (Bytes{ 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0 }));

	// A lone pixel keeps its colour at heart and blends only at its corners.
	Bytes lone(9 * 4, 0);
	// Every pixel is opaque and black, then pixel 4, the centre of the 3 x 3 picture, gets full
	// red. Only the colour differs, not the alpha.
	for (int i = 0; i < 9; i++)
		lone[i * 4 + 3] = 255;
	lone[4 * 4] = 255;
	Image dot = make_image(3, 3, Image::FORMAT_RGBA, lone);
	dot.expand_x2_hq2x();
	Bytes out = bytes_of(dot);
	// Columns and rows 2 and 3 of the 6 x 6 result are the four pixels that the centre turns into.
	// Red has to dominate in each, while the far corner stays black.
	for (int y = 2; y < 4; y++)
		for (int x = 2; x < 4; x++)
			EXPECT_GT(out[(y * 6 + x) * 4], 128) << x << "," << y;
	EXPECT_EQ(out[0], 0);

	// The doubled image is 4 x 4, so its chain has two levels where the 2 x 2 source had one.
	Image mm(2, 2, true, Image::FORMAT_RGB);
	mm.expand_x2_hq2x();
	EXPECT_EQ(mm.get_mipmaps(), 2);

	Image indexed(2, 2, false, Image::FORMAT_INDEXED);
	// One pixel more than half the limit: 8193 * 2 = 16386 is over 16384. The size is tested
	// before anything is changed, so the width must still be 8193 afterwards.
	Image wide(8193, 1, false, Image::FORMAT_GRAYSCALE);
	ReportCapture rc;
	indexed.expand_x2_hq2x();
	wide.expand_x2_hq2x();
	EXPECT_EQ(rc.texts(), (std::vector<std::string>{ "Condition ' format>=FORMAT_INDEXED ' is true.", "Condition ' width*2>MAX_WIDTH || height*2>MAX_HEIGHT ' is true." }));
	EXPECT_EQ(wide.get_width(), 8193);
}
