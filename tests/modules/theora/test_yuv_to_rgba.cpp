// The planar YUV to RGBA conversion against the colour rule evaluated here
// channel by channel, straight from its description: every one of the
// 16,777,216 (Y, Cb, Cr) combinations, the worked pixels, the traversal of
// odd and tiny pictures, heights 1 and 2 and negative strides in all three
// layouts (each plane allocated to its exact extent, so that a read past it
// is caught), and real planes from ffmpeg's rawvideo output against numpy's
// reading of the rule (tests/modules/media_fixtures.py).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "modules/theora/yuv_to_rgba.h"
#include "tests/support/media_fixtures.h"

namespace {

struct Layout {
	const char *name;
	YUVToRGBA convert;
	int shift_x, shift_y;
};

const Layout layouts[] = {
	{ "4:2:0", convert_yuv420_to_rgba, 1, 1 },
	{ "4:2:2", convert_yuv422_to_rgba, 1, 0 },
	{ "4:4:4", convert_yuv444_to_rgba, 0, 0 },
};

int round_half_up(double p_v) {
	return (int)std::floor(p_v + 0.5);
}

int saturate(int p_v) {
	return p_v < 0 ? 0 : (p_v > 255 ? 255 : p_v);
}

/* The rule, one channel at a time. */
struct Rule {
	int luma_red[256], luma_blue[256], luma_green[256];
	int cr_red[256], cr_green[256], cb_blue[256], cb_green[256];
	Rule() {
		for (int i = 0; i < 256; i++) {
			const int yc = (i < 16 ? 16 : (i > 239 ? 239 : i)) - 16;
			luma_red[i] = round_half_up(1.164 * ((i < 239 ? i : 239) - 16));
			luma_blue[i] = round_half_up(1.164 * yc);
			luma_green[i] = round_half_up(2.328 * yc);
			cr_red[i] = round_half_up(1.976 * (i - 128));
			cr_green[i] = round_half_up(-0.766 * (i - 128));
			cb_blue[i] = round_half_up(1.596 * (i - 128));
			cb_green[i] = round_half_up(-1.626 * (i - 128));
		}
	}
	void pixel(int p_y, int p_cb, int p_cr, uint8_t *r_rgba) const {
		const int green_half = luma_green[p_y] + cr_green[p_cr] + cb_green[p_cb];
		r_rgba[0] = (uint8_t)saturate(luma_red[p_y] + cr_red[p_cr]);
		r_rgba[1] = (uint8_t)saturate((int)std::floor(green_half / 2.0));
		r_rgba[2] = (uint8_t)saturate(luma_blue[p_y] + cb_blue[p_cb]);
		r_rgba[3] = 255;
	}
};

const Rule &rule() {
	static Rule r;
	return r;
}

/* A plane of p_width x p_height samples, rows p_stride apart (negative:
 * bottom-up), in a block exactly as long as the rows reach. */
struct TestPlane {
	std::unique_ptr<uint8_t[]> block;
	const uint8_t *top = nullptr; // the picture's top row
	int stride = 0;

	TestPlane(int p_width, int p_height, int p_stride, std::mt19937 &p_rng)
	    : stride(p_stride) {
		const int pitch = p_stride < 0 ? -p_stride : p_stride;
		const size_t bytes = (size_t)pitch * (p_height - 1) + p_width;
		block.reset(new uint8_t[bytes]);
		for (size_t i = 0; i < bytes; i++)
			block[i] = (uint8_t)p_rng();
		top = p_stride < 0 ? block.get() + (size_t)pitch * (p_height - 1) : block.get();
	}
	uint8_t at(int p_x, int p_y) const { return top[(ptrdiff_t)p_y * stride + p_x]; }
};

std::string expected(const Layout &p_layout, const TestPlane &p_y, const TestPlane &p_cb, const TestPlane &p_cr, int p_width, int p_height) {
	std::string out((size_t)p_width * p_height * 4, '\0');
	for (int y = 0; y < p_height; y++)
		for (int x = 0; x < p_width; x++) {
			const int cx = x >> p_layout.shift_x, cy = y >> p_layout.shift_y;
			rule().pixel(p_y.at(x, y), p_cb.at(cx, cy), p_cr.at(cx, cy), (uint8_t *)&out[((size_t)y * p_width + x) * 4]);
		}
	return out;
}

} // namespace

// Pixel i of a 4:4:4 picture has Y = i mod 256 and Cb = i / 256, one picture
// per Cr; a width of 32, 16 and 15 sends every combination through each of
// the conversion's paths (32-pixel and 16-pixel lanes, the table).
TEST(YUVToRGBA, EveryCombinationOfSamplesFollowsTheRule) {
	const int combinations = 256 * 256;
	for (int width : { 32, 16, 15 }) {
		SCOPED_TRACE(width);
		const int height = (combinations + width - 1) / width;
		const size_t pixels = (size_t)width * height;
		std::vector<uint8_t> luma(pixels), cb(pixels), cr(pixels);
		std::vector<uint8_t> out(pixels * 4);
		for (size_t i = 0; i < pixels; i++) {
			luma[i] = (uint8_t)(i & 255);
			cb[i] = (uint8_t)((i >> 8) & 255);
		}
		long wrong = 0;
		for (int v = 0; v < 256; v++) {
			memset(cr.data(), v, cr.size());
			convert_yuv444_to_rgba(luma.data(), cb.data(), cr.data(), width, width, width, height, out.data());
			for (int i = 0; i < combinations; i++) {
				uint8_t want[4];
				rule().pixel(i & 255, i >> 8, v, want);
				if (memcmp(want, &out[(size_t)i * 4], 4) != 0 && wrong++ < 5)
					ADD_FAILURE() << "Y " << (i & 255) << " Cb " << (i >> 8) << " Cr " << v << ": " << int(out[i * 4]) << " " << int(out[i * 4 + 1]) << " " << int(out[i * 4 + 2]) << " " << int(out[i * 4 + 3]);
			}
		}
		EXPECT_EQ(wrong, 0);
	}
}

TEST(YUVToRGBA, WorkedPixelsAndSaturation) {
	const struct {
		int y, cb, cr;
		int r, g, b;
	} rows[] = {
		{ 16, 128, 128, 0, 0, 0 },
		{ 235, 128, 128, 255, 255, 255 },
		{ 128, 128, 128, 130, 130, 130 },
		{ 128, 0, 128, 130, 234, 0 },
		{ 128, 255, 128, 130, 27, 255 },
		{ 128, 128, 0, 0, 179, 130 },
		{ 128, 128, 255, 255, 82, 130 },
		{ 81, 90, 240, 255, 63, 15 },
		{ 0, 128, 0, 0, 49, 0 }, // red -272 saturates to 0; luma below 16 lowers red only
		{ 255, 40, 200, 255, 255, 120 }, // luma 255 is luma 239
		{ 239, 40, 200, 255, 255, 120 },
		{ 60, 200, 60, 0, 18, 166 },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(testing::Message() << row.y << " " << row.cb << " " << row.cr);
		for (const Layout &layout : layouts) {
			const uint8_t y = (uint8_t)row.y, cb = (uint8_t)row.cb, cr = (uint8_t)row.cr;
			uint8_t out[4] = { 1, 2, 3, 4 };
			layout.convert(&y, &cb, &cr, 1, 1, 1, 1, out);
			EXPECT_EQ(int(out[0]), row.r) << layout.name;
			EXPECT_EQ(int(out[1]), row.g) << layout.name;
			EXPECT_EQ(int(out[2]), row.b) << layout.name;
			EXPECT_EQ(int(out[3]), 255) << layout.name;
		}
	}
}

// Random samples in planes whose strides exceed their rows (or run bottom-up):
// every destination pixel from its own luma and its layout's chroma sample,
// nothing written past the picture.
TEST(YUVToRGBA, TraversalOfOddTinyAndBottomUpPictures) {
	const struct {
		int width, height, pad;
		bool bottom_up;
	} rows[] = {
		{ 1, 1, 0, false },
		{ 3, 3, 0, false },
		{ 65, 49, 3, false },
		{ 7, 1, 0, false },
		{ 7, 2, 1, false },
		{ 2, 2, 0, false },
		{ 64, 48, 16, false },
		{ 5, 3, 2, true },
		{ 65, 49, 0, true },
		{ 1, 2, 0, true },
	};
	std::mt19937 rng(177);
	for (const auto &row : rows) {
		for (const Layout &layout : layouts) {
			SCOPED_TRACE(testing::Message() << layout.name << " " << row.width << "x" << row.height << (row.bottom_up ? " bottom-up" : ""));
			const int cw = (row.width + (1 << layout.shift_x) - 1) >> layout.shift_x;
			const int ch = (row.height + (1 << layout.shift_y) - 1) >> layout.shift_y;
			const int sign = row.bottom_up ? -1 : 1;
			const int c_stride = cw + row.pad;
			TestPlane y(row.width, row.height, sign * (row.width + row.pad * 2), rng);
			// Cb's stride serves Cr as well: Cr's plane has the same pitch.
			TestPlane cb(cw, ch, sign * c_stride, rng), cr(cw, ch, sign * c_stride, rng);
			std::string out((size_t)row.width * row.height * 4 + 8, '\x5a');
			layout.convert(y.top, cb.top, cr.top, y.stride, cb.stride, row.width, row.height, (uint8_t *)&out[0]);
			EXPECT_EQ(out.substr(out.size() - 8), std::string(8, '\x5a'));
			out.resize(out.size() - 8);
			EXPECT_TRUE(out == expected(layout, y, cb, cr, row.width, row.height));
		}
	}
}

TEST(YUVToRGBA, FfmpegPlanesMatchThePythonReference) {
	static MediaFixtures media("yuv");
	ASSERT_TRUE(media.made);
	const int w = std::stoi(media.values.at("width")), h = std::stoi(media.values.at("height"));
	for (const Layout &layout : layouts) {
		SCOPED_TRACE(layout.name);
		const std::string fmt = layout.shift_y ? "yuv420p" : (layout.shift_x ? "yuv422p" : "yuv444p");
		const std::string planes = media.folder.read("planes_" + fmt + ".yuv");
		const int cw = (w + (1 << layout.shift_x) - 1) >> layout.shift_x;
		const int ch = (h + (1 << layout.shift_y) - 1) >> layout.shift_y;
		ASSERT_EQ(planes.size(), (size_t)(w * h + 2 * cw * ch));
		const uint8_t *p = (const uint8_t *)planes.data();
		std::string out((size_t)w * h * 4, '\0');
		layout.convert(p, p + w * h, p + w * h + cw * ch, w, cw, w, h, (uint8_t *)&out[0]);
		EXPECT_TRUE(out == media.folder.read("planes_" + fmt + ".rgba"));
	}
}

TEST(YUVToRGBA, EachLayoutHasItsConversion) {
	for (const Layout &layout : layouts)
		EXPECT_EQ(yuv_to_rgba_for(layout.shift_x, layout.shift_y), layout.convert) << layout.name;
	EXPECT_EQ(yuv_to_rgba_for(0, 1), nullptr); // 4:4:0
	EXPECT_EQ(yuv_to_rgba_for(2, 2), nullptr);
}
