// Images from XPM text: literal pictures and their pixels, the header checks,
// and pictures that end early or name colours the reader does not know.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/image.h"
#include "tests/core/image_helpers.h"
#include "tests/support/report_capture.h"

// Builds images from arrays of XPM text lines and compares their size and pixel bytes with tables
// of expected results. One table holds texts that must load without a report; the other pairs
// refused or shortened texts with the exact reports and whatever pixels remain. The capture is
// made before the image in both loops, because the constructor does the reading and its reports
// would otherwise be missed. A last check gives a bad header to an image that already holds
// pixels.
TEST(ImageXpm, Pictures) {
	struct Row {
		const char *name;
		std::vector<const char *> lines;
		int w, h;
		Image::Format format;
		// Pixels run left to right and then down, three bytes each in RGB and four in RGBA. With
		// two characters per pixel the row "abaa" splits into the keys ab and aa, giving 4, 5, 6
		// and then 1, 2, 3.
		Bytes bytes;
	};
	const Row rows[] = {
		{ "two keys", { "2 1 2 1", "a c #FF0000", "b c #0000ff", "ab" }, 2, 1, Image::FORMAT_RGB, { 255, 0, 0, 0, 0, 255 } },
		{ "tabs read as spaces", { "2\t1\t2\t1", "a c #FF0000", "b c #0000ff", "ba" }, 2, 1, Image::FORMAT_RGB, { 0, 0, 255, 255, 0, 0 } },
		{ "upper and lower case hex digits", { "1 2 2 1", "x\tc\t#ABCDEF", "y c #abcdef", "x", "y" }, 1, 2, Image::FORMAT_RGB, { 0xab, 0xcd, 0xef, 0xab, 0xcd, 0xef } },
		{ "magenta is transparent", { "2 2 2 1", ". c #FF00FF", "# c #102030", ".#", "#." }, 2, 2, Image::FORMAT_RGBA,
		        { 0, 0, 0, 0, 0x10, 0x20, 0x30, 255, 0x10, 0x20, 0x30, 255, 0, 0, 0, 0 } },
		{ "two characters per pixel", { "2 1 2 2", "aa c #010203", "ab c #040506", "abaa" }, 2, 1, Image::FORMAT_RGB, { 4, 5, 6, 1, 2, 3 } },
		{ "a later line replaces the colour", { "1 1 2 1", "a c #010101", "a c #020202", "a" }, 1, 1, Image::FORMAT_RGB, { 2, 2, 2 } },
		{ "missing hex digits read as 0", { "2 1 2 1", "a c #F", "b c #12345", "ab" }, 2, 1, Image::FORMAT_RGB, { 0xf0, 0, 0, 0x12, 0x34, 0x50 } },
		{ "a line without c or # defines nothing", { "1 1 3 1", "a s #FFFFFF", "a c None", "b c #000001", "b" }, 1, 1, Image::FORMAT_RGB, { 0, 0, 1 } },
	};
	for (const Row &r : rows) {
		std::vector<const char *> lines = r.lines;
		// The constructor gets a bare pointer and no count, so a null entry has to mark where the
		// text ends.
		lines.push_back(nullptr);
		ReportCapture rc;
		Image img(lines.data());
		EXPECT_TRUE(rc.empty()) << r.name;
		EXPECT_EQ(img.get_width(), r.w) << r.name;
		EXPECT_EQ(img.get_height(), r.h) << r.name;
		EXPECT_EQ(img.get_format(), r.format) << r.name;
		EXPECT_EQ(img.get_mipmaps(), 0);
		EXPECT_EQ(bytes_of(img), r.bytes) << r.name;
	}
}

TEST(ImageXpm, RefusedAndCutShortPictures) {
	struct Row {
		const char *name;
		std::vector<const char *> lines;
		// Compared as a whole list, so an extra report fails the row as surely as a missing one.
		std::vector<std::string> reports;
		int w;
		// Empty for a refused picture. Where reading stops among the pixels, the buffer keeps its
		// full size: a 3 by 1 picture with one good key gives 10, 11, 12 and six zeros. Two of its
		// pixels lack a key, yet one report is expected, as the first unknown key ends the
		// reading.
		Bytes bytes;
	};
	const Row rows[] = {
		{ "too many colours", { "1 1 32767 1" }, { "Condition ' colormap_size > 32766 ' is true." }, 0, {} },
		{ "six characters per pixel", { "1 1 1 6" }, { "Condition ' pixelchars > 5 ' is true." }, 0, {} },
		{ "too wide", { "32768 1 1 1" }, { "Condition ' size_width > 32767 ' is true." }, 0, {} },
		{ "too high", { "1 32768 1 1" }, { "Condition ' size_height > 32767 ' is true." }, 0, {} },
		{ "no colours", { "1 1 0 1", "a" }, { "Condition ' colormap_size <= 0 ' is true." }, 0, {} },
		{ "no characters per pixel", { "1 1 1 0", "a c #000000", "a" }, { "Condition ' pixelchars <= 0 ' is true." }, 0, {} },
		{ "negative width", { "-2 1 1 1", "a c #000000", "a" }, { "Condition ' size_width <= 0 ' is true." }, 0, {} },
		{ "a header of fewer fields", { "1 1", "a c #000000", "a" }, { "Condition ' colormap_size <= 0 ' is true." }, 0, {} },
		{ "wider than an image may be", { "16385 1 1 1", "a c #000000" }, { "Index p_width-1 out of size (MAX_WIDTH)." }, 0, {} },
		{ "the colour lines end early", { "1 1 2 1", "a c #000000" }, {}, 0, {} },
		{ "the rows end early: the rest stays zero", { "1 2 1 1", "a c #0A0B0C", "a" }, {}, 1, { 10, 11, 12, 0, 0, 0 } },
		{ "a key given by name", { "2 1 2 1", "a c #0A0B0C", "b c None", "ab" }, { "Condition ' !colorptr ' is true." }, 2, { 10, 11, 12, 0, 0, 0 } },
		{ "a row shorter than its pixels", { "3 1 1 1", "a c #0A0B0C", "a" }, { "Condition ' !colorptr ' is true." }, 3, { 10, 11, 12, 0, 0, 0, 0, 0, 0 } },
		{ "a key cut short by the row's end", { "2 1 1 2", "ab c #0A0B0C", "aba" }, { "Condition ' !colorptr ' is true." }, 2, { 10, 11, 12, 0, 0, 0 } },
	};
	for (const Row &r : rows) {
		std::vector<const char *> lines = r.lines;
		lines.push_back(nullptr);
		ReportCapture rc;
		Image img(lines.data());
		EXPECT_EQ(rc.texts(), r.reports) << r.name;
		EXPECT_EQ(img.get_width(), r.w) << r.name;
		EXPECT_EQ(bytes_of(img), r.bytes) << r.name;
	}

	// A header error leaves the image as it was, its levels too: a level count
	// of 0 beside the buffer of a chain would break the size rule.
	Image img(2, 2, true, Image::FORMAT_RGB);
	const char *bad[] = { "1 1 1 6", nullptr };
	ReportCapture rc;
	img.create(bad);
	EXPECT_EQ(img.get_width(), 2);
	// A 2 by 2 picture has one smaller level, 1 by 1, so the count that must survive the refused
	// header is 1.
	EXPECT_EQ(img.get_mipmaps(), 1);
	EXPECT_TRUE(img.follows_size_rule());
	EXPECT_EQ(img.get_data().size(), Image::get_image_data_size(2, 2, Image::FORMAT_RGB, -1));
}
