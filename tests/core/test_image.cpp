// Image storage: sizes of level chains against a reference written from the
// format table, construction checks, level offsets, pixel decoding and
// encoding per format, palettes, the alpha queries and buffer identity.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/image.h"
#include "core/ustring.h"
#include "tests/core/image_helpers.h"
#include "tests/support/report_capture.h"

namespace {

// One row per format, indexed by the enum value, so the rows must stay in the order of
// Image::Format. Storage is kept in bits because some formats use less than a byte per pixel. A
// halved side is not allowed to fall below minw or minh, but level 0 keeps the sides it was given.
struct FormatInfo {
	int bits; // per pixel
	int minw, minh;
	// Counted once for the whole image, not once per level.
	int palette;
};

// The format table: storage per pixel, minimum level size and palette bytes.
const FormatInfo format_info[Image::FORMAT_CUSTOM] = {
	{ 8, 1, 1, 0 },
	{ 8, 1, 1, 0 },
	{ 16, 1, 1, 0 },
	{ 24, 1, 1, 0 },
	{ 32, 1, 1, 0 },
	{ 8, 1, 1, 768 },
	{ 8, 1, 1, 1024 },
	{ 16, 1, 1, 0 },
	{ 24, 1, 1, 0 },
	{ 4, 4, 4, 0 },
	{ 8, 4, 4, 0 },
	{ 8, 4, 4, 0 },
	{ 4, 4, 4, 0 },
	{ 8, 4, 4, 0 },
	{ 2, 16, 8, 0 },
	{ 2, 16, 8, 0 },
	{ 4, 8, 8, 0 },
	{ 4, 8, 8, 0 },
	{ 4, 4, 4, 0 },
	{ 4, 8, 8, 0 },
	{ 8, 8, 8, 0 },
	{ 8, 8, 8, 0 },
};

// Multiplies before dividing, so formats under one byte per pixel keep their precision: 2 x 2 at 4
// bits is 16 / 8 = 2 bytes. The 64-bit type matters at the limits, where 16384 * 16384 * 32 bits
// is 2^33 and would not fit an int.
int64_t ref_level_bytes(int64_t p_w, int64_t p_h, int p_format) {
	return p_w * p_h * format_info[p_format].bits / 8;
}

// Counts the halvings after level 0 until both sides are at or under the minimum. 4 x 1 with a 1 x
// 1 minimum goes 2 x 1, 1 x 1 and gives 2. A side already below its minimum is raised to it, so
// the loop still ends when the other side is long.
int ref_required(int p_w, int p_h, int p_format) {
	const FormatInfo &f = format_info[p_format];
	int n = 0;
	while (p_w > f.minw || p_h > f.minh) {
		p_w = std::max(p_w / 2, f.minw);
		p_h = std::max(p_h / 2, f.minh);
		n++;
	}
	return n;
}

// A negative count means the full chain from ref_required; any other count is taken literally.
// Levels asked for beyond the minimum size each add one more minimum-sized level, so 1 x 1 at 32
// bits with 3 extra levels is 4 * 4 = 16 bytes.
int64_t ref_size(int p_w, int p_h, int p_format, int p_mipmaps) {
	const FormatInfo &f = format_info[p_format];
	int levels = p_mipmaps < 0 ? ref_required(p_w, p_h, p_format) : p_mipmaps;
	int64_t size = f.palette + ref_level_bytes(p_w, p_h, p_format);
	// Clamping starts with level 1. A 2 x 2 image with a 4 x 4 minimum at 4 bits counts 2 bytes
	// for level 0, then 8 for a level that is larger than its parent.
	for (int i = 0; i < levels; i++) {
		p_w = std::max(p_w / 2, f.minw);
		p_h = std::max(p_h / 2, f.minh);
		size += ref_level_bytes(p_w, p_h, p_format);
	}
	return size;
}

// Turns a colour into text so a table row can state all four channels in one string and a mismatch
// prints them together.
std::string rgba(const Color &p_c) {
	Bytes b = pixel_bytes(p_c);
	return std::to_string(b[0]) + "," + std::to_string(b[1]) + "," + std::to_string(b[2]) + "," + std::to_string(b[3]);
}

} // namespace

// The expected sizes are written out by hand rather than taken from ref_size, so a mistake in the
// reference cannot hide one in Image.
TEST(ImageStorage, DataSizesOfTheExamples) {
	struct Row {
		int w, h;
		Image::Format format;
		int mipmaps;
		int size;
	};
	// Worked through: 4 x 4 RGBA with 2 more levels is 64 + 16 + 4 = 84. The 16 x 16 PVRTC2 chain
	// is 16 * 16 * 2 / 8 = 64, then 16 x 8 gives 32 and ends there.
	const Row rows[] = {
		{ 4, 4, Image::FORMAT_RGBA, 0, 64 },
		{ 4, 4, Image::FORMAT_RGBA, 2, 84 },
		{ 2, 2, Image::FORMAT_BC1, 0, 2 }, // level 0 is not rounded up
		{ 2, 2, Image::FORMAT_BC1, 1, 10 }, // the next level is a whole 4 x 4 block
		{ 256, 256, Image::FORMAT_INDEXED, 0, 65536 + 768 },
		{ 3, 1, Image::FORMAT_INDEXED_ALPHA, -1, 3 + 1 + 1024 },
		{ 16, 16, Image::FORMAT_PVRTC2, -1, 64 + 32 },
		{ 1, 1, Image::FORMAT_RGBA, 3, 16 }, // asked-for levels past the minimum still count
	};
	for (const Row &r : rows)
		EXPECT_EQ(Image::get_image_data_size(r.w, r.h, r.format, r.mipmaps), r.size) << r.w << "x" << r.h << " " << r.format;

	// The count leaves out level 0: 256 reaches 1 in 8 halvings, while 16 x 16 PVRTC2 is at its
	// minimum after one step that halves the height alone.
	EXPECT_EQ(Image::get_image_required_mipmaps(1, 1, Image::FORMAT_RGBA), 0);
	EXPECT_EQ(Image::get_image_required_mipmaps(2, 2, Image::FORMAT_RGBA), 1);
	EXPECT_EQ(Image::get_image_required_mipmaps(4, 1, Image::FORMAT_RGBA), 2);
	EXPECT_EQ(Image::get_image_required_mipmaps(256, 256, Image::FORMAT_RGBA), 8);
	EXPECT_EQ(Image::get_image_required_mipmaps(16, 16, Image::FORMAT_PVRTC2), 1);
}

// The generator has a fixed seed, so a failing size comes up again on the next run.
TEST(ImageStorage, RandomSizesFollowTheLayoutRules) {
	std::mt19937 rng(12);
	for (int i = 0; i < 3000; i++) {
		// The first 2000 rounds stay within 64 pixels, where the minimum sizes and odd sides
		// matter most; the rest range up to the limits. Adding 1 excludes zero and makes the
		// maximum itself reachable.
		int w = 1 + (int)(rng() % (i < 2000 ? 64 : Image::MAX_WIDTH));
		int h = 1 + (int)(rng() % (i < 2000 ? 64 : Image::MAX_HEIGHT));
		int f = (int)(rng() % Image::FORMAT_CUSTOM);
		int req = ref_required(w, h, f);
		// With a required count of 0 this yields -1 to 2, so both the full-chain request and
		// levels past the minimum come up.
		int mm = (int)(rng() % (req + 4)) - 1; // -1 (full chain) to past the required count
		ASSERT_EQ(Image::get_image_required_mipmaps(w, h, (Image::Format)f), req) << w << "x" << h << " " << f;
		ASSERT_EQ(Image::get_image_data_size(w, h, (Image::Format)f, mm), ref_size(w, h, f, mm)) << w << "x" << h << " " << f << " " << mm;
	}
}

/* Block formats keep every level of a chain down to one pixel: the levels
 * under the format's minimum take one minimum-sized block each. */
TEST(ImageStorage, BlockChainsReachOnePixelInWholeBlocks) {
	struct Row {
		int w, h;
		Image::Format format;
		int mipmaps, size, last_size, last_w, last_h;
	};
	// For 64 x 64 BC1 the levels from 64 down to 8 take 2048, 512, 128 and 32 bytes; then 4 x 4, 2
	// x 2 and 1 x 1 take one 8-byte block each. The count of 6 is the maximum for these sides, not
	// the 4 halvings that reach the block size.
	const Row rows[] = {
		{ 64, 64, Image::FORMAT_BC1, 6, 2048 + 512 + 128 + 32 + 3 * 8, 8, 4, 4 },
		{ 64, 64, Image::FORMAT_ETC, 6, 2048 + 512 + 128 + 32 + 3 * 8, 8, 4, 4 },
		{ 64, 64, Image::FORMAT_BC3, 6, 4096 + 1024 + 256 + 64 + 3 * 16, 16, 4, 4 },
		{ 8, 8, Image::FORMAT_BC1, 3, 32 + 3 * 8, 8, 4, 4 },
		{ 4, 4, Image::FORMAT_BC5, 2, 3 * 16, 16, 4, 4 },
		{ 64, 16, Image::FORMAT_BC1, 6, 512 + 128 + 32 + 16 + 3 * 8, 8, 4, 4 }, // 8 x 2 is an 8 x 4 level
		{ 16, 16, Image::FORMAT_PVRTC4, 4, 128 + 4 * 32, 32, 8, 8 },
		{ 32, 8, Image::FORMAT_PVRTC2, 5, 64 + 5 * 32, 32, 16, 8 },
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(std::to_string(r.w) + "x" + std::to_string(r.h) + " format " + std::to_string(r.format));
		// This query takes no format: the longer side alone decides, so 64 x 16 gives 6 just as 64
		// x 64 does.
		EXPECT_EQ(Image::get_image_max_mipmaps(r.w, r.h), r.mipmaps);
		EXPECT_EQ(Image::get_image_data_size(r.w, r.h, r.format, r.mipmaps), r.size);
		ReportCapture rc;
		Image img(r.w, r.h, r.mipmaps, r.format, to_dvector(Bytes(r.size, 5)));
		EXPECT_TRUE(rc.empty());
		// A refused construction would leave no such level, so the test stops here before asking
		// for the offset of the last one.
		ASSERT_EQ(img.get_mipmaps(), r.mipmaps);
		EXPECT_TRUE(img.follows_size_rule());
		int ofs, size, w, h;
		img.get_mipmap_offset_size_and_dimensions(r.mipmaps, ofs, size, w, h);
		// These formats have no palette, so the last level must end exactly where the buffer ends.
		EXPECT_EQ(ofs + size, r.size);
		EXPECT_EQ(size, r.last_size);
		// The sides come back as stored, rounded up to the block: the last BC1 level reads 4 x 4
		// although the image there is 1 x 1.
		EXPECT_EQ(w, r.last_w);
		EXPECT_EQ(h, r.last_h);

		// One level more than a chain to 1 x 1 is no image of these sides.
		Image past(r.w, r.h, r.mipmaps + 1, r.format, to_dvector(Bytes(r.size + r.last_size, 5)));
		// The buffer was made big enough for the additional level, so the refusal can come from
		// the level count but not from a size mismatch.
		EXPECT_TRUE(past.empty());
	}
}

TEST(ImageStorage, LargestImagesFitTheBufferSize) {
	// Both limits with a full chain: more than 2^30 bytes and not wrapped.
	EXPECT_EQ((int64_t)Image::get_image_data_size(16384, 16384, Image::FORMAT_RGBA, -1), ref_size(16384, 16384, Image::FORMAT_RGBA, -1));
	// Level 0 alone is exactly 2^30 bytes, so being greater also shows that the smaller levels
	// were added. The whole chain is 1431655764 bytes, still below the int maximum.
	EXPECT_GT(Image::get_image_data_size(16384, 16384, Image::FORMAT_RGBA, -1), 1 << 30);
}

// At 3 bytes per pixel the levels take 48, 12, 6 and 3 bytes, and each offset is the sum of the
// sizes before it. The height reaches 1 first and stays there while the width goes on halving.
TEST(ImageStorage, LevelOffsetsWalkTheChain) {
	Image img(8, 2, true, Image::FORMAT_RGB); // 8x2, 4x1, 2x1, 1x1
	ASSERT_EQ(img.get_mipmaps(), 3);
	struct Row {
		int level, ofs, size, w, h;
	};
	const Row rows[] = {
		{ 0, 0, 48, 8, 2 },
		{ 1, 48, 12, 4, 1 },
		{ 2, 60, 6, 2, 1 },
		{ 3, 66, 3, 1, 1 },
	};
	for (const Row &r : rows) {
		int ofs, size, w, h;
		img.get_mipmap_offset_size_and_dimensions(r.level, ofs, size, w, h);
		EXPECT_EQ(ofs, r.ofs);
		EXPECT_EQ(size, r.size);
		EXPECT_EQ(w, r.w);
		EXPECT_EQ(h, r.h);
		EXPECT_EQ(img.get_mipmap_offset(r.level), r.ofs);
		img.get_mipmap_offset_and_size(r.level, ofs, size);
		EXPECT_EQ(ofs, r.ofs);
		EXPECT_EQ(size, r.size);
	}
	// The last level starts at 66 and takes 3 bytes.
	EXPECT_EQ(img.get_data().size(), 69);
}

TEST(ImageStorage, LevelChecksOfTheOffsetQueries) {
	Image img(4, 4, true, Image::FORMAT_RGBA);
	const std::string msg = "Index p_mipmap out of size ((mipmaps+1)).";
	// A 4 x 4 image has levels 0 to 2, so these are the nearest invalid values on either side.
	for (int level : { -1, 3 }) {
		ReportCapture rc;
		EXPECT_EQ(img.get_mipmap_offset(level), -1);
		// The outputs start at 7 to show that a refused query overwrites them instead of leaving
		// the caller's old values.
		int ofs = 7, size = 7, w = 7, h = 7;
		img.get_mipmap_offset_and_size(level, ofs, size);
		EXPECT_EQ(ofs, -1);
		EXPECT_EQ(size, 0);
		ofs = size = 7;
		img.get_mipmap_offset_size_and_dimensions(level, ofs, size, w, h);
		EXPECT_EQ(ofs, -1);
		EXPECT_EQ(size, 0);
		EXPECT_EQ(w, 0);
		EXPECT_EQ(h, 0);
		// One report from each of the three queries, in call order.
		EXPECT_EQ(rc.texts(), (std::vector<std::string>{ msg, msg, msg }));
	}
}

TEST(ImageStorage, FormatNamesAndPixelSizes) {
	EXPECT_TRUE(Image::get_format_name(Image::FORMAT_GRAYSCALE) == "Grayscale");
	EXPECT_TRUE(Image::get_format_name(Image::FORMAT_YUV_422) == "YUV422");
	EXPECT_TRUE(Image::get_format_name(Image::FORMAT_ATC_ALPHA_INTERPOLATED) == "ATCAlphaInterp");
	EXPECT_TRUE(Image::get_format_name(Image::FORMAT_CUSTOM).length() == 0);
	{
		ReportCapture rc;
		EXPECT_TRUE(Image::get_format_name(Image::FORMAT_MAX).length() == 0);
		EXPECT_EQ(Image::get_format_pixel_size(Image::FORMAT_CUSTOM), 1);
		EXPECT_EQ(rc.texts(), (std::vector<std::string>{ "Index p_format out of size (FORMAT_MAX).", "Method/Function Failed, returning: 1" }));
	}
	// The shift turns a pixel count into bytes for formats below 8 bits: 16 x 8 pixels of
	// PVRTC2_ALPHA are 128 >> 2 = 32 bytes. A shift of 0 means one byte per pixel.
	EXPECT_EQ(Image::get_format_pixel_rshift(Image::FORMAT_PVRTC2_ALPHA), 2);
	EXPECT_EQ(Image::get_format_pixel_rshift(Image::FORMAT_ATC), 1);
	EXPECT_EQ(Image::get_format_pixel_rshift(Image::FORMAT_BC2), 0);
	EXPECT_EQ(Image::get_format_pallete_size(Image::FORMAT_INDEXED_ALPHA), 1024);
}

TEST(ImageStorage, ConstructionChecksComeBeforeAnyChange) {
	const std::string bad_w = "Index p_width-1 out of size (MAX_WIDTH).";
	const std::string bad_h = "Index p_height-1 out of size (MAX_HEIGHT).";
	const std::string bad_f = "Index p_format out of size (FORMAT_MAX).";
	const std::string bad_mm = "Condition ' p_mipmaps<0 || p_mipmaps>max_mipmaps ' is true.";
	const std::string bad_size = "Condition ' p_data.size()!=size ' is true.";
	struct Row {
		int w, h, mipmaps, format, data_size;
		std::string report;
	};
	// Data sizes are chosen so that the intended check is the one that fires. Three RGBA levels
	// after a 4 x 4 would need 64 + 16 + 4 + 4 = 88 bytes, which is what is passed, so the count
	// is refused and not the size. A count of -1 is valid for the size queries but not here.
	const Row rows[] = {
		{ 0, 4, 0, Image::FORMAT_RGBA, 0, bad_w },
		{ 16385, 4, 0, Image::FORMAT_RGBA, 16385 * 16, bad_w },
		{ -3, 4, 0, Image::FORMAT_RGBA, 0, bad_w },
		{ 4, 0, 0, Image::FORMAT_RGBA, 0, bad_h },
		{ 4, 16385, 0, Image::FORMAT_RGBA, 16385 * 16, bad_h },
		{ 4, 4, 0, Image::FORMAT_MAX, 16, bad_f },
		{ 4, 4, 0, -1, 16, bad_f },
		{ 4, 4, -1, Image::FORMAT_RGBA, 64, bad_mm },
		{ 4, 4, 3, Image::FORMAT_RGBA, 88, bad_mm }, // a 4 x 4 chain has 2 levels
		{ 4, 4, 3, Image::FORMAT_BC1, 32, bad_mm }, // a block's chain, too, ends at 1 x 1
		{ 4, 4, 0, Image::FORMAT_RGBA, 63, bad_size },
		{ 4, 4, 1, Image::FORMAT_RGBA, 64, bad_size },
		{ 2, 2, 0, Image::FORMAT_INDEXED, 4, bad_size }, // the palette is part of the size
	};
	for (const Row &r : rows) {
		// Each row starts from a valid image, whose sides, format and bytes must all survive the
		// refused call.
		Image img = make_image(1, 1, Image::FORMAT_RGB, { 1, 2, 3 });
		DVector<uint8_t> before = img.get_data();
		ReportCapture rc;
		img.create(r.w, r.h, r.mipmaps, (Image::Format)r.format, to_dvector(Bytes(r.data_size, 9)));
		EXPECT_EQ(rc.texts(), std::vector<std::string>{ r.report }) << r.w << "x" << r.h << " f" << r.format;
		EXPECT_EQ(img.get_width(), 1);
		EXPECT_EQ(img.get_height(), 1);
		EXPECT_EQ(img.get_format(), Image::FORMAT_RGB);
		EXPECT_EQ(img.get_mipmaps(), 0);
		EXPECT_EQ(bytes_of(img), (Bytes{ 1, 2, 3 }));
	}

	// The allocating form checks the same limits before it allocates.
	struct AllocRow {
		int w, h, format;
		std::string report;
	};
	// The second row breaks both side limits but expects the width report alone, because the first
	// failed check ends the call. Its sides multiply to 2^40 pixels, far past an int, so the
	// limits must be tested before any size is computed.
	const AllocRow alloc_rows[] = {
		{ 0, 1, Image::FORMAT_RGBA, bad_w },
		{ 1 << 20, 1 << 20, Image::FORMAT_RGBA, bad_w },
		{ 1, -5, Image::FORMAT_RGBA, bad_h },
		{ 16384, 16385, Image::FORMAT_GRAYSCALE, bad_h },
		{ 2, 2, 99, bad_f },
	};
	for (const AllocRow &r : alloc_rows) {
		ReportCapture rc;
		Image img(r.w, r.h, true, (Image::Format)r.format);
		EXPECT_EQ(rc.texts(), std::vector<std::string>{ r.report });
		EXPECT_TRUE(img.empty());
		EXPECT_EQ(img.get_width(), 0);
	}
}

TEST(ImageStorage, ConstructionSharesOrZeroFills) {
	DVector<uint8_t> d = to_dvector(Bytes(16 * 4, 7));
	Image shared(4, 4, 0, Image::FORMAT_RGBA, d);
	// Equal read pointers prove that the image refers to the caller's buffer.
	EXPECT_EQ(shared.get_data().read().ptr(), d.read().ptr()); // no copy

	Image fresh(3, 2, true, Image::FORMAT_GRAYSCALE_ALPHA);
	EXPECT_EQ(fresh.get_mipmaps(), 1); // 3x2, then 1x1
	// The expected length covers both levels, 12 + 2 bytes, so the zero fill is checked past level
	// 0 too.
	EXPECT_EQ(bytes_of(fresh), Bytes(Image::get_image_data_size(3, 2, Image::FORMAT_GRAYSCALE_ALPHA, -1), 0));

	Image custom(5, 1, 0, Image::FORMAT_CUSTOM, to_dvector({ 1, 2 })); // opaque bytes, size not checked
	EXPECT_EQ(custom.get_width(), 5);
	EXPECT_EQ(bytes_of(custom), (Bytes{ 1, 2 }));

	Image none;
	EXPECT_TRUE(none.empty());
	EXPECT_EQ(none.get_format(), Image::FORMAT_GRAYSCALE);
}

TEST(ImagePixels, DecodeTable) {
	// Each palette has a single non-zero entry, so a wrong index or entry stride decodes to zeros.
	// Entry 2 of the 3-byte palette starts at byte 6, entry 1 of the 4-byte one at byte 4.
	Bytes palette(768, 0);
	palette[3 * 2 + 0] = 10;
	palette[3 * 2 + 1] = 20;
	palette[3 * 2 + 2] = 30;
	Bytes palette_a(1024, 0);
	palette_a[4 * 1 + 0] = 40;
	palette_a[4 * 1 + 1] = 50;
	palette_a[4 * 1 + 2] = 60;
	palette_a[4 * 1 + 3] = 70;
	// The pixel indices come first in the buffer and the palette follows them.
	Bytes indexed = { 0, 2 };
	indexed.insert(indexed.end(), palette.begin(), palette.end());
	Bytes indexed_a = { 1, 0 };
	indexed_a.insert(indexed_a.end(), palette_a.begin(), palette_a.end());

	struct Row {
		int w, h;
		Image::Format format;
		Bytes bytes;
		int x, y;
		std::string expected;
	};
	// In YUV_422 two neighbours share U and V: bytes 100, 200, 150, 50 give the first pixel Y 100,
	// U 200, V 50, the same colour as the YUV_444 row with those values. In the 3-wide row the
	// last pixel has just 100 and 200, so its red stays at 97, as with V 128, while its blue is
	// 243.
	const Row rows[] = {
		{ 2, 1, Image::FORMAT_GRAYSCALE, { 5, 200 }, 1, 0, "200,200,200,255" },
		{ 1, 1, Image::FORMAT_INTENSITY, { 128 }, 0, 0, "255,255,255,128" },
		{ 1, 2, Image::FORMAT_GRAYSCALE_ALPHA, { 1, 2, 30, 40 }, 0, 1, "30,30,30,40" },
		{ 2, 2, Image::FORMAT_RGB, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 }, 0, 1, "7,8,9,255" },
		{ 2, 1, Image::FORMAT_RGBA, { 1, 2, 3, 4, 250, 251, 252, 0 }, 1, 0, "250,251,252,0" },
		{ 2, 1, Image::FORMAT_INDEXED, indexed, 1, 0, "10,20,30,255" },
		{ 2, 1, Image::FORMAT_INDEXED_ALPHA, indexed_a, 0, 0, "40,50,60,70" },
		{ 1, 1, Image::FORMAT_YUV_444, { 100, 128, 128 }, 0, 0, "97,97,97,255" },
		{ 1, 1, Image::FORMAT_YUV_444, { 100, 200, 50 }, 0, 0, "0,133,243,255" },
		{ 2, 1, Image::FORMAT_YUV_422, { 100, 200, 150, 50 }, 0, 0, "0,133,243,255" },
		{ 2, 1, Image::FORMAT_YUV_422, { 100, 200, 150, 50 }, 1, 0, "31,191,255,255" },
		// The last pixel of an odd-width level has no V byte in the level: neutral.
		{ 3, 1, Image::FORMAT_YUV_422, { 100, 200, 150, 50, 100, 200 }, 2, 0, "97,69,243,255" },
		{ 4, 4, Image::FORMAT_BC1, Bytes(8, 0xff), 1, 1, "0,0,0,0" },
		{ 2, 2, Image::FORMAT_CUSTOM, {}, 1, 1, "0,0,0,0" },
	};
	for (const Row &r : rows) {
		Image img = make_image(r.w, r.h, r.format, r.bytes);
		ASSERT_EQ(img.get_width(), r.w) << r.format;
		ReportCapture rc;
		EXPECT_EQ(rgba(img.get_pixel(r.x, r.y)), r.expected) << "format " << r.format;
		// Formats that cannot be decoded per pixel return transparent black without a report.
		EXPECT_TRUE(rc.empty());
	}

	// Decoding is bytes times 1/255 in double, then float.
	Image grey = make_image(1, 1, Image::FORMAT_INTENSITY, { 128 });
	// The comparison is exact on purpose: doing the product in float could round to a different
	// value.
	EXPECT_EQ(grey.get_pixel(0, 0).a, (float)(128 * (1.0 / 255.0)));
	EXPECT_EQ(grey.get_pixel(0, 0).r, 1.0f);
}

TEST(ImagePixels, EncodeTable) {
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	struct Row {
		Image::Format format;
		int w;
		Color color;
		int x;
		Bytes expected;
	};
	// Encoding truncates: 0.5 * 255 = 127.5 is stored as 127. For values out of range, 1.5 gives
	// 382 - 256 = 126 and -0.2 gives -51 + 256 = 205. The finite 1e30 is too large for an integer
	// and is stored as 0 like the infinities.
	const Row rows[] = {
		{ Image::FORMAT_GRAYSCALE, 2, Color(1, 0.5, 0, 1), 1, { 0, 127 } },
		{ Image::FORMAT_INTENSITY, 1, Color(0, 0, 0, 0.5), 0, { 127 } },
		{ Image::FORMAT_GRAYSCALE_ALPHA, 1, Color(0.2, 0.4, 0.6, 1), 0, { 102, 255 } },
		{ Image::FORMAT_RGB, 1, Color(1, 0.5, 0, 0), 0, { 255, 127, 0 } },
		{ Image::FORMAT_RGBA, 2, Color(0.1, 0.2, 0.3, 0.4), 0, { 25, 51, 76, 102, 0, 0, 0, 0 } },
		// Out of range: the low 8 bits of the truncated product, no clamp.
		{ Image::FORMAT_RGBA, 1, Color(1.5, -0.2, 2, -1), 0, { 126, 205, 254, 1 } },
		// Not a number and infinities have no integer: they give 0.
		{ Image::FORMAT_RGBA, 1, Color(nan, inf, -inf, 1e30f), 0, { 0, 0, 0, 0 } },
		// Nothing is written to YUV or compressed levels.
		{ Image::FORMAT_YUV_444, 1, Color(1, 1, 1, 1), 0, { 3, 3, 3 } },
		{ Image::FORMAT_BC3, 4, Color(1, 1, 1, 1), 0, Bytes(16, 3) },
	};
	for (const Row &r : rows) {
		// Compressed rows need a whole 4 x 4 block; the other formats use a single line of pixels.
		int h = r.format >= Image::FORMAT_BC1 ? 4 : 1;
		// Formats that ignore writes start filled with 3, so a stray write of white or zero would
		// show. This relies on the enum placing YUV_422 and the compressed formats after the
		// writable ones.
		Image img(r.w, h, 0, r.format, to_dvector(Bytes(Image::get_image_data_size(r.w, h, r.format), r.format >= Image::FORMAT_YUV_422 ? 3 : 0)));
		ReportCapture rc;
		img.put_pixel(r.x, 0, r.color);
		EXPECT_TRUE(rc.empty());
		EXPECT_EQ(bytes_of(img), r.expected) << "format " << r.format;
	}

	// Every byte written and read back is the same byte.
	Image img(256, 1, false, Image::FORMAT_RGBA);
	for (int b = 0; b < 256; b++)
		img.put_pixel(b, 0, Color((float)(b * (1.0 / 255.0)), 0, 0, 1));
	// The second pass stores what was decoded. Since encoding truncates, a decoded value slightly
	// too small would come back as b - 1.
	for (int b = 0; b < 256; b++) {
		Color c = img.get_pixel(b, 0);
		img.put_pixel(b, 0, c);
	}
	Bytes out = bytes_of(img);
	for (int b = 0; b < 256; b++)
		ASSERT_EQ(out[b * 4], b);
}

TEST(ImagePixels, IndexChecks) {
	Image img(2, 2, true, Image::FORMAT_RGB); // 2x2 then 1x1
	const Color black;
	struct Row {
		int x, y, level;
		std::string report;
	};
	const Row rows[] = {
		{ 0, 0, -1, "Index p_mipmap out of size (mipmaps+1)." },
		{ 0, 0, 2, "Index p_mipmap out of size (mipmaps+1)." },
		{ 2, 0, 0, "Index p_x out of size (w)." },
		{ -1, 0, 0, "Index p_x out of size (w)." },
		{ 1, 0, 1, "Index p_x out of size (w)." }, // level 1 is 1 x 1
		{ 0, 2, 0, "Index p_y out of size (h)." },
	};
	// The limits are those of the chosen level, not of the image: x = 1 is valid at level 0 and
	// refused at level 1. Reading and writing report the same text, hence each message twice.
	for (const Row &r : rows) {
		ReportCapture rc;
		EXPECT_EQ(img.get_pixel(r.x, r.y, r.level), black);
		img.put_pixel(r.x, r.y, Color(1, 1, 1), r.level);
		EXPECT_EQ(rc.texts(), (std::vector<std::string>{ r.report, r.report }));
	}
	// 12 bytes for level 0 and 3 for level 1, all still zero after the refused writes.
	EXPECT_EQ(bytes_of(img), Bytes(15, 0));

	img.put_pixel(0, 0, Color(1, 0, 0), 1);
	EXPECT_EQ(rgba(img.get_pixel(0, 0, 1)), "255,0,0,255");
	// Level 1 begins after 2 * 2 * 3 = 12 bytes, so this is its red byte.
	EXPECT_EQ(bytes_of(img)[12], 255);
}

TEST(ImagePixels, IndexedImages) {
	Image img(2, 2, false, Image::FORMAT_INDEXED_ALPHA);
	Bytes pal(1024, 0);
	// Entry 7 occupies bytes 28 to 31 of the palette. The test then reads the same pixel both as
	// an index and as the colour that index selects.
	pal[4 * 7 + 0] = 1;
	pal[4 * 7 + 1] = 2;
	pal[4 * 7 + 2] = 3;
	pal[4 * 7 + 3] = 4;
	img.set_pallete(to_dvector(pal));
	img.put_indexed_pixel(1, 1, 7);
	EXPECT_EQ(img.get_indexed_pixel(1, 1), 7);
	EXPECT_EQ(rgba(img.get_pixel(1, 1)), "1,2,3,4");
	EXPECT_EQ(bytes_of(img).size(), 4u + 1024u);

	{
		ReportCapture rc;
		img.put_pixel(0, 0, Color(1, 1, 1)); // indexed pixels are written by index only
		EXPECT_EQ(rc.texts(), std::vector<std::string>{ "Method/Function Failed." });
		EXPECT_EQ(img.get_indexed_pixel(0, 0), 0);
	}
	{
		ReportCapture rc;
		EXPECT_EQ(img.get_indexed_pixel(2, 0), 0);
		img.put_indexed_pixel(0, 2, 1);
		// 768 bytes suit FORMAT_INDEXED, but this format needs 4 bytes for each of the 256
		// entries.
		img.set_pallete(to_dvector(Bytes(768, 1)));
		EXPECT_EQ(rc.texts(), (std::vector<std::string>{ "Index p_x out of size (w).", "Index p_y out of size (h).", "Condition ' format == FORMAT_INDEXED_ALPHA && len!=(256*4) ' is true." }));
	}
	{
		Image rgb(1, 1, false, Image::FORMAT_RGB);
		Image plain(1, 1, false, Image::FORMAT_INDEXED);
		ReportCapture rc;
		EXPECT_EQ(rgb.get_indexed_pixel(0, 0), 0);
		rgb.put_indexed_pixel(0, 0, 1);
		rgb.set_pallete(to_dvector(Bytes(768, 1)));
		plain.set_pallete(to_dvector(Bytes(1024, 1)));
		// The first three calls fail on the format before anything else is considered; the fourth
		// has an indexed format and fails on the palette length.
		EXPECT_EQ(rc.texts(), (std::vector<std::string>{
		                              "Condition ' format != FORMAT_INDEXED && format != FORMAT_INDEXED_ALPHA ' is true. returned: 0",
		                              "Condition ' format != FORMAT_INDEXED && format != FORMAT_INDEXED_ALPHA ' is true.",
		                              "Condition ' format != FORMAT_INDEXED && format != FORMAT_INDEXED_ALPHA ' is true.",
		                              "Condition ' format == FORMAT_INDEXED && len!=(256*3) ' is true.",
		                      }));
		EXPECT_EQ(bytes_of(rgb), Bytes(3, 0));
	}
}

TEST(ImageQueries, AlphaClassification) {
	struct Row {
		int w, h;
		Image::Format format;
		Bytes bytes;
		Image::AlphaMode alpha;
		bool invisible;
		Rect2 used;
	};
	// The rows fix the thresholds. For detect_alpha, 0 and 1 count as transparent and 254 and 255
	// as opaque, while values such as 2 and 128 mean blending. For the used rectangle an alpha of
	// 3 is visible and 2 is not. Formats without readable alpha report their full area as used.
	const Row rows[] = {
		{ 2, 1, Image::FORMAT_RGBA, { 0, 0, 0, 0, 9, 9, 9, 255 }, Image::ALPHA_BIT, false, Rect2(1, 0, 1, 1) },
		{ 2, 1, Image::FORMAT_RGBA, { 0, 0, 0, 128, 9, 9, 9, 255 }, Image::ALPHA_BLEND, false, Rect2(0, 0, 2, 1) },
		{ 2, 1, Image::FORMAT_RGBA, { 0, 0, 0, 254, 9, 9, 9, 255 }, Image::ALPHA_NONE, false, Rect2(0, 0, 2, 1) },
		{ 2, 1, Image::FORMAT_RGBA, { 0, 0, 0, 0, 9, 9, 9, 0 }, Image::ALPHA_BIT, true, Rect2() },
		{ 2, 1, Image::FORMAT_RGBA, { 0, 0, 0, 2, 0, 0, 0, 1 }, Image::ALPHA_BLEND, false, Rect2() }, // 2 is not visible
		{ 3, 1, Image::FORMAT_INTENSITY, { 0, 1, 255 }, Image::ALPHA_BIT, false, Rect2(2, 0, 1, 1) },
		{ 1, 2, Image::FORMAT_GRAYSCALE_ALPHA, { 0, 3, 0, 0 }, Image::ALPHA_BLEND, false, Rect2(0, 0, 1, 1) },
		{ 1, 1, Image::FORMAT_GRAYSCALE, { 0 }, Image::ALPHA_NONE, false, Rect2(0, 0, 1, 1) },
		{ 1, 1, Image::FORMAT_RGB, { 0, 0, 0 }, Image::ALPHA_NONE, false, Rect2(0, 0, 1, 1) },
		{ 1, 1, Image::FORMAT_YUV_444, { 0, 0, 0 }, Image::ALPHA_NONE, false, Rect2(0, 0, 1, 1) },
		{ 4, 4, Image::FORMAT_BC1, Bytes(8, 0), Image::ALPHA_NONE, true, Rect2(0, 0, 4, 4) },
		{ 4, 4, Image::FORMAT_BC3, Bytes(16, 0), Image::ALPHA_BLEND, false, Rect2(0, 0, 4, 4) },
		{ 16, 8, Image::FORMAT_PVRTC2_ALPHA, Bytes(32, 0), Image::ALPHA_BLEND, false, Rect2(0, 0, 16, 8) },
	};
	for (const Row &r : rows) {
		Image img = make_image(r.w, r.h, r.format, r.bytes);
		ASSERT_EQ(img.get_width(), r.w);
		EXPECT_EQ(img.detect_alpha(), r.alpha) << r.format;
		EXPECT_EQ(img.is_invisible(), r.invisible) << r.format;
		EXPECT_TRUE(img.get_used_rect() == r.used) << r.format;
	}

	Image indexed(2, 2, false, Image::FORMAT_INDEXED_ALPHA);
	Bytes pal(1024, 0);
	// Alpha is looked up through the palette: entry 5 alone is visible, so the one pixel with
	// index 5 makes up the used rectangle, and 200 counts as blending.
	pal[4 * 5 + 3] = 200;
	indexed.set_pallete(to_dvector(pal));
	indexed.put_indexed_pixel(0, 1, 5);
	EXPECT_TRUE(indexed.get_used_rect() == Rect2(0, 1, 1, 1));
	EXPECT_EQ(indexed.detect_alpha(), Image::ALPHA_BLEND);
	EXPECT_FALSE(indexed.is_invisible());

	Image empty_rgba;
	// An image may have sides and no bytes in FORMAT_CUSTOM; the queries must answer without
	// reading pixels.
	empty_rgba.create(1, 1, 0, Image::FORMAT_CUSTOM, DVector<uint8_t>());
	EXPECT_TRUE(empty_rgba.is_invisible());
	EXPECT_TRUE(empty_rgba.get_used_rect() == Rect2(0, 0, 1, 1));
	EXPECT_EQ(Image().detect_alpha(), Image::ALPHA_NONE);
	EXPECT_TRUE(Image().is_invisible() == false); // a default image is grayscale

	Image one_opaque(4, 6, false, Image::FORMAT_RGBA);
	// The pixel sits in the last column and last row of a non-square image, which exposes swapped
	// sides or a bound that stops one short.
	one_opaque.put_pixel(3, 5, Color(0, 0, 0, 1));
	EXPECT_TRUE(one_opaque.get_used_rect() == Rect2(3, 5, 1, 1));
}

TEST(ImageQueries, EqualityIsBufferIdentity) {
	Image a = make_image(1, 1, Image::FORMAT_RGB, { 1, 2, 3 });
	Image b = make_image(1, 1, Image::FORMAT_RGB, { 1, 2, 3 });
	// Copying an image shares its buffer, which is why the two compare equal until one is written.
	Image copy = a;
	EXPECT_TRUE(copy == a);
	EXPECT_FALSE(a == b); // same pixels, separate buffers
	EXPECT_TRUE(Image() == Image());

	// Writing gives the copy a buffer of its own first, so the identity is lost and the source is
	// untouched.
	copy.put_pixel(0, 0, Color(0, 0, 0));
	EXPECT_FALSE(copy == a);
	EXPECT_EQ(bytes_of(a), (Bytes{ 1, 2, 3 })); // the source kept its pixels
	EXPECT_EQ(bytes_of(copy), (Bytes{ 0, 0, 0 }));
}
