// Image conversion between formats, rectangle blits, brushes and the pixel
// filters of texture import, on literal images of a few pixels.
#include <gtest/gtest.h>

#include <limits>

#include <string>
#include <vector>

#include "core/image.h"
#include "tests/core/image_helpers.h"
#include "tests/support/report_capture.h"

namespace {

// Takes the pixels by value, so the caller's bytes stay as they were. The palette goes after all
// index bytes, which is the order an indexed image is given and compared in throughout these
// tests.
Bytes with_palette(Bytes p_pixels, const Bytes &p_palette) {
	p_pixels.insert(p_pixels.end(), p_palette.begin(), p_palette.end());
	return p_pixels;
}

// Builds 256 entries of p_entry_size bytes, all zero but one: palette_of(3, 3, { 9, 8, 7 }) sets
// bytes 9, 10 and 11 of 768. p_index must stay below 256 and p_entry must hold at least
// p_entry_size bytes, since neither is checked.
Bytes palette_of(int p_entry_size, int p_index, const Bytes &p_entry) {
	Bytes pal(256 * p_entry_size, 0);
	for (int i = 0; i < p_entry_size; i++)
		pal[p_index * p_entry_size + i] = p_entry[i];
	return pal;
}

} // namespace

TEST(ImageConvert, ConversionTable) {
	const std::string failed = "Method/Function Failed.";
	// One conversion per row. format_after is kept apart from to because a conversion that does
	// not happen leaves the old format in place, and expected then repeats the source bytes.
	struct Row {
		Image::Format from;
		int w;
		Bytes bytes;
		Image::Format to;
		Image::Format format_after;
		Bytes expected;
		std::vector<std::string> reports;
	};
	// Grey is the truncated mean of the three colours: 30, 60, 90 give 60, and 10, 20, 31 give 61
	// / 3 = 20. Alpha is not part of the mean, and a source without alpha comes out as 255.
	// Intensity is read as white with the stored byte as alpha. In the YUV row both chroma bytes
	// are at the neutral 128, so the three colours come out equal.
	const Row rows[] = {
		{ Image::FORMAT_RGB, 1, { 30, 60, 90 }, Image::FORMAT_GRAYSCALE, Image::FORMAT_GRAYSCALE, { 60 }, {} },
		{ Image::FORMAT_GRAYSCALE, 1, { 60 }, Image::FORMAT_RGBA, Image::FORMAT_RGBA, { 60, 60, 60, 255 }, {} },
		{ Image::FORMAT_INTENSITY, 1, { 200 }, Image::FORMAT_RGBA, Image::FORMAT_RGBA, { 255, 255, 255, 200 }, {} },
		{ Image::FORMAT_RGBA, 2, { 10, 20, 30, 40, 1, 2, 3, 4 }, Image::FORMAT_INTENSITY, Image::FORMAT_INTENSITY, { 40, 4 }, {} },
		{ Image::FORMAT_RGBA, 1, { 10, 20, 31, 40 }, Image::FORMAT_GRAYSCALE_ALPHA, Image::FORMAT_GRAYSCALE_ALPHA, { 20, 40 }, {} },
		{ Image::FORMAT_GRAYSCALE_ALPHA, 1, { 7, 8 }, Image::FORMAT_RGB, Image::FORMAT_RGB, { 7, 7, 7 }, {} },
		{ Image::FORMAT_INDEXED, 2, with_palette({ 0, 3 }, palette_of(3, 3, { 9, 8, 7 })), Image::FORMAT_RGB, Image::FORMAT_RGB, { 0, 0, 0, 9, 8, 7 }, {} },
		{ Image::FORMAT_INDEXED_ALPHA, 1, with_palette({ 5 }, palette_of(4, 5, { 1, 2, 3, 4 })), Image::FORMAT_RGBA, Image::FORMAT_RGBA, { 1, 2, 3, 4 }, {} },
		{ Image::FORMAT_INDEXED_ALPHA, 1, with_palette({ 5 }, palette_of(4, 5, { 30, 60, 90, 4 })), Image::FORMAT_GRAYSCALE_ALPHA, Image::FORMAT_GRAYSCALE_ALPHA, { 60, 4 }, {} },
		{ Image::FORMAT_YUV_444, 1, { 100, 128, 128 }, Image::FORMAT_RGB, Image::FORMAT_RGB, { 97, 97, 97 }, {} },
		// YUV targets have no writer: they stay zero.
		{ Image::FORMAT_RGB, 1, { 1, 2, 3 }, Image::FORMAT_YUV_444, Image::FORMAT_YUV_444, { 0, 0, 0 }, {} },
		// No palette is ever chosen: silently nothing.
		{ Image::FORMAT_RGBA, 1, { 1, 2, 3, 4 }, Image::FORMAT_INDEXED, Image::FORMAT_RGBA, { 1, 2, 3, 4 }, {} },
		{ Image::FORMAT_RGB, 1, { 1, 2, 3 }, Image::FORMAT_RGB, Image::FORMAT_RGB, { 1, 2, 3 }, {} },
		{ Image::FORMAT_RGBA, 4, Bytes(64 / 4, 1), Image::FORMAT_BC1, Image::FORMAT_RGBA, Bytes(16, 1), { failed } },
		{ Image::FORMAT_BC1, 4, Bytes(8, 1), Image::FORMAT_RGBA, Image::FORMAT_BC1, Bytes(8, 1), { failed } },
		{ Image::FORMAT_RGB, 1, { 1, 2, 3 }, Image::FORMAT_MAX, Image::FORMAT_RGB, { 1, 2, 3 }, { failed } },
	};
	for (const Row &r : rows) {
		// BC1 stores a 4 x 4 block in 8 bytes, so a compressed source needs four rows where the
		// others have one. The comparison relies on the compressed formats coming last in the
		// enum.
		int h = r.from >= Image::FORMAT_BC1 ? 4 : 1;
		// The one RGBA to BC1 row is built as 2 x 2 instead of the width it states: 2 * 2 * 4
		// channels are its 16 bytes. The height follows on the next line.
		int w = r.from == Image::FORMAT_RGBA && r.to == Image::FORMAT_BC1 ? 2 : r.w;
		h = r.from == Image::FORMAT_RGBA && r.to == Image::FORMAT_BC1 ? 2 : h;
		Image img = make_image(w, h, r.from, r.bytes);
		// If the picture was not built at the size asked for, the checks below would compare
		// nothing useful, so the test stops here.
		ASSERT_EQ(img.get_width(), w) << r.from;
		// Starts after the image is built and ends with the row, so the texts compared are those
		// of a single convert call.
		ReportCapture rc;
		img.convert(r.to);
		EXPECT_EQ(rc.texts(), r.reports) << r.from << " -> " << r.to;
		EXPECT_EQ(img.get_format(), r.format_after) << r.from << " -> " << r.to;
		EXPECT_EQ(bytes_of(img), r.expected) << r.from << " -> " << r.to;
	}

	// An image without pixels does not take on the requested format, and it reports nothing that
	// the test looks for.
	Image none;
	none.convert(Image::FORMAT_RGBA);
	EXPECT_EQ(none.get_format(), Image::FORMAT_GRAYSCALE);
}

TEST(ImageConvert, LevelsAreRebuiltFromTheConvertedBase) {
	// 4 * 4 pixels of 4 channels. The largest value is 63 * 4 = 252, so no byte wraps and each one
	// is distinct.
	Bytes src(64);
	for (int i = 0; i < 64; i++)
		src[i] = (uint8_t)(i * 4);
	Image img = make_image(4, 4, Image::FORMAT_RGBA, src);
	img.generate_mipmaps();
	img.convert(Image::FORMAT_RGB);
	EXPECT_EQ(img.get_mipmaps(), 2);
	// The same picture in the other order, converted first and given its levels afterwards. Both
	// orders must end in identical bytes, levels included.
	Image expected = make_image(4, 4, Image::FORMAT_RGBA, src);
	expected.convert(Image::FORMAT_RGB);
	expected.generate_mipmaps();
	EXPECT_EQ(bytes_of(img), bytes_of(expected));

	// The base is converted, but a YUV image cannot have levels generated. The image therefore
	// ends in the new format with its chain gone, and the report comes from that second step.
	Image yuv(2, 2, true, Image::FORMAT_RGB);
	ReportCapture rc;
	yuv.convert(Image::FORMAT_YUV_444);
	EXPECT_EQ(rc.texts(), std::vector<std::string>{ "Method/Function Failed, returning: ERR_UNAVAILABLE" });
	EXPECT_EQ(yuv.get_format(), Image::FORMAT_YUV_444);
	EXPECT_EQ(yuv.get_mipmaps(), 0);
}

TEST(ImageConvert, BlitRect) {
	Bytes src(16);
	for (int i = 0; i < 16; i++)
		src[i] = (uint8_t)(i + 1);
	struct Row {
		const char *name;
		Rect2 rect;
		Point2 dest;
		Bytes expected;
	};
	// Each source byte is its index plus one, so the expected bytes tell which pixel landed where.
	// Clipping at the source does not shift the target: Rect2(-2, -2, 4, 4) leaves source pixels
	// 1, 2, 5, 6, and they start at the destination point itself. Clipping at the destination does
	// skip pixels: with x = -3, only the fourth pixel of the row is left and lands at column 0.
	const Row rows[] = {
		{ "clipped at the destination", Rect2(0, 0, 4, 4), Point2(2, 2), { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 5, 6 } },
		{ "clipped to the source", Rect2(-2, -2, 4, 4), Point2(0, 0), { 1, 2, 0, 0, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
		{ "a middle block", Rect2(1, 2, 2, 1), Point2(0, 3), { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 11, 0, 0 } },
		{ "left of the destination", Rect2(0, 0, 4, 1), Point2(-3, 0), { 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
		{ "outside the source", Rect2(5, 5, 2, 2), Point2(0, 0), Bytes(16, 0) },
	};
	for (const Row &r : rows) {
		// A new zeroed destination for each row, so that bytes left at 0 are those the blit did
		// not write.
		Image dst(4, 4, false, Image::FORMAT_GRAYSCALE);
		Image from = make_image(4, 4, Image::FORMAT_GRAYSCALE, src);
		dst.blit_rect(from, r.rect, r.dest);
		EXPECT_EQ(bytes_of(dst), r.expected) << r.name;
	}

	// Pixels are read and written by format; a copy of this image is read as it was.
	Image rgb = make_image(2, 1, Image::FORMAT_RGB, { 30, 60, 90, 1, 2, 3 });
	// The colours are averaged per pixel, 30, 60, 90 to 60 and 1, 2, 3 to 2, and the missing alpha
	// is written as 255.
	Image grey(2, 1, false, Image::FORMAT_GRAYSCALE_ALPHA);
	grey.blit_rect(rgb, Rect2(0, 0, 2, 1), Point2(0, 0));
	EXPECT_EQ(bytes_of(grey), (Bytes{ 60, 255, 2, 255 }));
	Image row = make_image(4, 1, Image::FORMAT_GRAYSCALE, { 1, 2, 3, 4 });
	// Source and destination overlap by two pixels. Copying in place from left to right would read
	// pixels already overwritten and give 1, 1, 1, 1.
	row.blit_rect(row, Rect2(0, 0, 3, 1), Point2(1, 0));
	EXPECT_EQ(bytes_of(row), (Bytes{ 1, 1, 2, 3 }));

	// Indexed to indexed copies the index; palettes are not touched.
	Image ia = make_image(2, 1, Image::FORMAT_INDEXED, with_palette({ 7, 8 }, Bytes(768, 1)));
	// The two palettes differ in entry size and in fill, so a copied palette would show up as 1s
	// among the 1024 bytes of 2.
	Image ib = make_image(2, 1, Image::FORMAT_INDEXED_ALPHA, with_palette({ 0, 0 }, Bytes(1024, 2)));
	ib.blit_rect(ia, Rect2(0, 0, 2, 1), Point2(0, 0));
	EXPECT_EQ(bytes_of(ib), with_palette({ 7, 8 }, Bytes(1024, 2)));

	ReportCapture rc;
	// The reports of three calls are collected in one list, so their order is part of the check:
	// two from the indexed target, then the empty destination, then the empty source.
	Image indexed(2, 1, false, Image::FORMAT_INDEXED);
	indexed.blit_rect(rgb, Rect2(0, 0, 2, 1), Point2(0, 0)); // one refusal per pixel
	Image empty;
	empty.blit_rect(rgb, Rect2(0, 0, 1, 1), Point2(0, 0));
	rgb.blit_rect(empty, Rect2(0, 0, 1, 1), Point2(0, 0));
	EXPECT_EQ(rc.texts(), (std::vector<std::string>{ "Method/Function Failed.", "Method/Function Failed.", "Condition ' dsize==0 ' is true.", "Condition ' srcdsize==0 ' is true." }));
}

TEST(ImageConvert, GetRect) {
	Bytes src(16);
	for (int i = 0; i < 16; i++)
		src[i] = (uint8_t)(i + 1);
	Image img = make_image(4, 4, Image::FORMAT_GRAYSCALE, src);
	// The height 2.7 is truncated to 2. The first pixel copied is at index 1 * 4 + 1 = 5, whose
	// value is 6.
	Image part = img.get_rect(Rect2(1, 1, 2, 2.7));
	EXPECT_EQ(part.get_width(), 2);
	EXPECT_EQ(part.get_height(), 2);
	EXPECT_EQ(bytes_of(part), (Bytes{ 6, 7, 10, 11 }));

	img.generate_mipmaps();
	// A part cut from an image with levels gets a chain for its own size: 2 x 2 has one level, so
	// the buffer is 4 + 1 bytes.
	Image with_levels = img.get_rect(Rect2(2, 0, 2, 2));
	EXPECT_EQ(with_levels.get_mipmaps(), 1);
	EXPECT_EQ(bytes_of(with_levels), (Bytes{ 3, 4, 7, 8, 0 })); // the level is not computed
}

TEST(ImageConvert, BrushTransfer) {
	Image target = make_image(2, 2, Image::FORMAT_RGBA, { 0, 0, 0, 0, 10, 10, 10, 10, 100, 100, 100, 100, 200, 200, 200, 200 });
	Image source = make_image(2, 2, Image::FORMAT_RGBA, Bytes(16, 255));
	// A brush of zeros moves nothing, so the result must equal the target even though the source
	// is white everywhere.
	Image black(2, 2, false, Image::FORMAT_GRAYSCALE);
	Image same = target.brushed(source, black, Point2(0, 0));
	EXPECT_EQ(bytes_of(same), bytes_of(target));

	// Brush red moves each channel that far toward the source: 255 stops at 254.
	Image brush = make_image(2, 1, Image::FORMAT_RGB, { 255, 0, 0, 128, 99, 99 });
	// The step is (source - target) * red / 256, truncated. 100 moves by 155 * 255 / 256 = 154 to
	// 254, and 200 moves by 55 * 128 / 256 = 27 to 227. The 99s in the other brush channels have
	// no effect.
	Image painted = target.brushed(source, brush, Point2(0, 1));
	EXPECT_EQ(bytes_of(painted), (Bytes{ 0, 0, 0, 0, 10, 10, 10, 10, 254, 254, 254, 254, 227, 227, 227, 227 }));
	// Rounding -0.5 down instead would put the brush on row -1 and paint nothing. The second brush
	// pixel falls at x = 2, outside the image, and is skipped.
	Image off = target.brushed(source, brush, Point2(1, -0.5)); // y truncates to 0
	EXPECT_EQ(bytes_of(off), (Bytes{ 0, 0, 0, 0, 254, 254, 254, 254, 100, 100, 100, 100, 200, 200, 200, 200 }));
	EXPECT_EQ(bytes_of(target)[4], 10); // brushed leaves this image alone

	// Source and target must have the same size, because a painted pixel takes its colour from the
	// same position in the source.
	Image small(1, 2, false, Image::FORMAT_RGBA);
	ReportCapture rc;
	target.brush_transfer(small, brush, Point2(0, 0));
	EXPECT_EQ(rc.texts(), std::vector<std::string>{ "Condition ' width != p_src.width || height !=p_src.height ' is true." });
}

TEST(ImageFilters, SrgbToLinear) {
	Bytes src;
	// Blue runs backwards while red and green run forwards, so a mix-up between channels cannot
	// pass unnoticed. Alpha also takes every value, which shows that none of them is altered.
	for (int c = 0; c < 256; c++)
		src.insert(src.end(), { (uint8_t)c, (uint8_t)c, (uint8_t)(255 - c), (uint8_t)c });
	Image img = make_image(256, 1, Image::FORMAT_RGBA, src);
	img.srgb_to_linear();
	Bytes out = bytes_of(img);
	auto lin = [&](int c) { return out[c * 4]; };
	// The sRGB curve gives about 0.94 for 12 and 1.03 for 13, and results are truncated, so 13 is
	// the first input that is not 0. Truncation also shows near the top, where 254 gives 252.7 and
	// is stored as 252.
	for (int c = 0; c < 13; c++)
		EXPECT_EQ(lin(c), 0) << c;
	EXPECT_GT(lin(13), 0);
	EXPECT_EQ(lin(128), 55);
	EXPECT_EQ(lin(253), 250);
	EXPECT_EQ(lin(254), 252);
	EXPECT_EQ(lin(255), 255);
	for (int c = 0; c < 256; c++) {
		EXPECT_EQ(out[c * 4 + 1], lin(c));
		EXPECT_EQ(out[c * 4 + 2], lin(255 - c));
		EXPECT_EQ(out[c * 4 + 3], c); // alpha kept
	}

	// Every level of an RGB chain.
	Image rgb = make_image(2, 1, Image::FORMAT_RGB, { 128, 128, 128, 255, 255, 255, 9, 9, 9 }, 1);
	// The level is filtered from its own bytes and not rebuilt: 9 becomes 0, whereas the mean of
	// the new base would lie between 55 and 255.
	rgb.srgb_to_linear();
	EXPECT_EQ(bytes_of(rgb), (Bytes{ 55, 55, 55, 255, 255, 255, 0, 0, 0 }));

	Image grey(1, 1, false, Image::FORMAT_GRAYSCALE);
	ReportCapture rc;
	grey.srgb_to_linear();
	// Only the grey image is reported. An empty image also says FORMAT_GRAYSCALE, so its lack of
	// pixels is tested before its format.
	Image().srgb_to_linear();
	EXPECT_EQ(rc.texts(), std::vector<std::string>{ "Condition ' format!=FORMAT_RGB && format!=FORMAT_RGBA ' is true." });
}

TEST(ImageFilters, PremultiplyAlpha) {
	Image img = make_image(2, 1, Image::FORMAT_RGBA, { 255, 128, 0, 128, 200, 200, 200, 255, 90, 90, 90, 0 }, 1);
	// The product is divided by 256, not 255: 255 * 128 / 256 = 127, and an opaque 200 still drops
	// to 199.
	img.premultiply_alpha();
	EXPECT_EQ(bytes_of(img), (Bytes{ 127, 64, 0, 128, 199, 199, 199, 255, 90, 90, 90, 0 })); // the level is not touched

	// Without an alpha channel there is nothing to multiply by, and the call returns without
	// change.
	Image rgb = make_image(1, 1, Image::FORMAT_RGB, { 200, 200, 200 });
	rgb.premultiply_alpha();
	EXPECT_EQ(bytes_of(rgb), (Bytes{ 200, 200, 200 }));
}

TEST(ImageFilters, FixAlphaEdges) {
	// Row of 7: transparent blue, opaque red, then five transparent pixels.
	Bytes row = { 0, 0, 255, 0, 255, 0, 0, 255 };
	// Columns 2 to 6. The last one has an alpha of its own, so the check at the end can tell that
	// pixel from its neighbours.
	for (int i = 0; i < 5; i++)
		row.insert(row.end(), { 0, 0, 255, (uint8_t)(i == 4 ? 19 : 0) });
	Image img = make_image(7, 1, Image::FORMAT_RGBA, row);
	img.fix_alpha_edges();
	Bytes out = bytes_of(img);
	EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), (Bytes{ 255, 0, 0, 0 })); // took red, kept its alpha
	EXPECT_EQ(Bytes(out.begin() + 4, out.begin() + 8), (Bytes{ 255, 0, 0, 255 }));
	EXPECT_EQ(Bytes(out.begin() + 5 * 4, out.begin() + 6 * 4), (Bytes{ 255, 0, 0, 0 })); // 4 columns away
	EXPECT_EQ(Bytes(out.begin() + 6 * 4, out.begin() + 7 * 4), (Bytes{ 0, 0, 255, 19 })); // 5 away: kept

	// Equal distance: the first in row order wins.
	Image tie = make_image(3, 3, Image::FORMAT_RGBA,
	        { 0, 0, 0, 0, 10, 0, 0, 20, 0, 0, 0, 0,
	                20, 0, 0, 255, 0, 0, 0, 0, 30, 0, 0, 255,
	                0, 0, 0, 0, 40, 0, 0, 255, 0, 0, 0, 0 });
	// The centre has four neighbours at distance 1, with red 10, 20, 30 and 40. The top one wins,
	// which also shows that an alpha of 20 is enough to give its colour away.
	tie.fix_alpha_edges();
	EXPECT_EQ(bytes_of(tie)[4 * 4], 10);

	// Pixels with alpha 0 are left alone when the format is not RGBA.
	Image grey = make_image(1, 1, Image::FORMAT_GRAYSCALE_ALPHA, { 5, 0 });
	grey.fix_alpha_edges();
	EXPECT_EQ(bytes_of(grey), (Bytes{ 5, 0 }));
}

TEST(ImageFilters, NormalMaps) {
	Image img = make_image(1, 1, Image::FORMAT_RGBA, { 200, 100, 50, 255 });
	// Green ends up in the grey byte and red in the alpha byte, so 200, 100 becomes 100, 200. Blue
	// and the old alpha are dropped.
	img.normalmap_to_xy();
	EXPECT_EQ(img.get_format(), Image::FORMAT_GRAYSCALE_ALPHA);
	EXPECT_EQ(bytes_of(img), (Bytes{ 100, 200 }));

	Image rgb = make_image(1, 1, Image::FORMAT_RGB, { 7, 8, 9 });
	rgb.normalmap_to_xy();
	EXPECT_EQ(bytes_of(rgb), (Bytes{ 8, 7 }));

	// A compressed picture is refused, not reordered.
	Image bc = make_image(4, 4, Image::FORMAT_BC1, { 1, 2, 3, 4, 5, 6, 7, 8 });
	{
		// The inner block ends this capture before the second one of the test begins.
		ReportCapture rc;
		bc.normalmap_to_xy();
		EXPECT_EQ(rc.texts(), std::vector<std::string>{ "Method/Function Failed." });
	}
	EXPECT_EQ(bytes_of(bc), (Bytes{ 1, 2, 3, 4, 5, 6, 7, 8 }));

	// No normal-map generator: the picture is kept, and the call says so.
	Image height = make_image(2, 1, Image::FORMAT_GRAYSCALE, { 10, 200 });
	Image indexed(1, 1, false, Image::FORMAT_INDEXED);
	Image empty;
	ReportCapture rc;
	// Each call takes a different way out, and the list fixes their order: the notice for a usable
	// picture, the refusal of an indexed one, and the condition for an empty one.
	height.make_normalmap(2.0);
	indexed.make_normalmap();
	empty.make_normalmap();
	EXPECT_EQ(rc.texts(), (std::vector<std::string>{ "make_normalmap is not available: the image is left unchanged.", "Method/Function Failed.", "Condition ' empty() ' is true." }));
	EXPECT_EQ(height.get_format(), Image::FORMAT_GRAYSCALE);
	EXPECT_EQ(bytes_of(height), (Bytes{ 10, 200 }));
}

TEST(ImageConvert, NonFinitePointsDrawNothing) {
	// NaN, infinite and huge destination points and rectangles are off the
	// image: nothing is drawn and nothing undefined happens on the way.
	const float inf = std::numeric_limits<float>::infinity();
	const float nan = std::numeric_limits<float>::quiet_NaN();
	// 1e30 is finite but far outside the range of int. Converting it, a NaN or an infinity to int
	// is undefined in C++, so such points have to be ruled out before any cast.
	const Point2 points[] = { Point2(nan, 0), Point2(0, nan), Point2(1e30f, 0), Point2(-1e30f, -1e30f), Point2(inf, -inf) };
	Image src = make_image(2, 2, Image::FORMAT_GRAYSCALE, { 9, 9, 9, 9 });
	Image brush = make_image(2, 2, Image::FORMAT_GRAYSCALE, { 255, 255, 255, 255 });
	for (const Point2 &p : points) {
		Image dst = make_image(2, 2, Image::FORMAT_GRAYSCALE, { 1, 2, 3, 4 });
		dst.blit_rect(src, Rect2(0, 0, 2, 2), p);
		EXPECT_EQ(bytes_of(dst), (Bytes{ 1, 2, 3, 4 })) << p.x << " " << p.y;
		// Runs on the same picture as the blit, which is only valid because the blit has just been
		// shown to leave it unchanged.
		dst.brush_transfer(src, brush, p);
		EXPECT_EQ(bytes_of(dst), (Bytes{ 1, 2, 3, 4 })) << p.x << " " << p.y;
	}
	Image dst = make_image(2, 2, Image::FORMAT_GRAYSCALE, { 1, 2, 3, 4 });
	// For these two rectangles the test checks only that the buffer still has the size its format
	// and dimensions call for, not the pixel values.
	dst.blit_rect(src, Rect2(nan, nan, nan, nan), Point2(0, 0));
	dst.blit_rect(src, Rect2(-inf, 0, inf, 1e30f), Point2(0, 0));
	EXPECT_TRUE(dst.follows_size_rule());
	ReportCapture rc;
	EXPECT_TRUE(src.get_rect(Rect2(0, 0, nan, 1e30f)).empty());
	// The width is refused, then the blit into the refused image.
	EXPECT_EQ(rc.texts(), std::vector<std::string>({ "Index p_width-1 out of size (MAX_WIDTH).", "Condition ' dsize==0 ' is true." }));
}
