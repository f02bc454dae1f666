// The built-in methods of Color and Image called by name: one table row per
// case with the value afterwards and the reports, the two Color computations
// made in the wrapper, the Image rows whose int default is converted to a
// vector, a rectangle or a path, the five that work in place, and the pixel
// pool shared copy-on-write between two values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/image.h"
#include "tests/core/image_helpers.h"
#include "tests/core/variant_test_helpers.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace {
Variant call_on(Variant &p_self, const char *p_method, const std::vector<Variant> &p_args, Variant::CallError &r_error) {
	std::vector<const Variant *> ptrs;
	for (const Variant &v : p_args)
		ptrs.push_back(&v);
	Variant ret = "untouched";
	p_self.call_ptr(p_method, ptrs.data(), (int)ptrs.size(), &ret, r_error);
	return ret;
}

// Images by size, format, levels and bytes; everything else by type and text.
std::string shown(const Variant &p_value) {
	std::string type = text(Variant::get_type_name(p_value.get_type()));
	if (p_value.get_type() == Variant::IMAGE) {
		Image img = p_value;
		std::string s = type + " " + std::to_string(img.get_width()) + "x" + std::to_string(img.get_height()) +
		        " format " + std::to_string((int)img.get_format()) + " mipmaps " + std::to_string(img.get_mipmaps()) + " [";
		for (uint8_t b : bytes_of(img))
			s += " " + std::to_string(b);
		return s + " ]";
	}
	return type + " " + text(p_value);
}

bool near(const Variant &p_a, const Variant &p_b) {
	if (p_a.get_type() != p_b.get_type())
		return false;
	if (p_a.get_type() == Variant::REAL)
		return std::fabs(double(p_a) - double(p_b)) <= 1e-6;
	if (p_a.get_type() == Variant::COLOR) {
		Color a = p_a, b = p_b;
		for (int i = 0; i < 4; i++)
			if (std::fabs(a[i] - b[i]) > 1e-6f)
				return false;
		return true;
	}
	return shown(p_a) == shown(p_b);
}

struct Row {
	Variant self;
	const char *method;
	std::vector<Variant> args;
	Variant result; // NIL for the rows that return nothing
	Variant after = Variant(); // NIL: the value is unchanged
	std::vector<std::string> reports = {};
	bool approx = false; // floats and colours within 1e-6
};

void check_rows(const std::vector<Row> &p_rows) {
	for (const Row &row : p_rows) {
		Variant self = row.self;
		std::string before = shown(self);
		SCOPED_TRACE(std::string(row.method) + " on " + before);
		Variant::CallError err;
		ReportCapture capture;
		Variant got = call_on(self, row.method, row.args, err);
		EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
		if (row.approx) {
			EXPECT_TRUE(near(got, row.result)) << shown(got) << " against " << shown(row.result);
		} else {
			EXPECT_EQ(shown(got), shown(row.result));
		}
		EXPECT_EQ(shown(self), row.after.get_type() == Variant::NIL ? before : shown(row.after));
		EXPECT_EQ(capture.texts(), row.reports);
	}
}

Image rgba(int p_w, int p_h, const Bytes &p_bytes) {
	return make_image(p_w, p_h, Image::FORMAT_RGBA, p_bytes);
}
} // namespace

TEST(ColorMethods, Rows) {
	const Color red(1, 0, 0, 1);
	const Color mid(0.3f, 0.6f, 0.9f, 1);
	check_rows({
	        { red, "to_32", {}, -65536 }, // FFFF0000: the int with the same bits
	        { red, "to_ARGB32", {}, -65536 },
	        { Color(0.5f, 0.25f, 1, 0), "to_32", {}, 0x007f3fff },
	        { Color(2, 0, 0, 1), "to_32", {}, (int)0xfffe0000u }, // a channel outside 0..1 wraps
	        { mid, "gray", {}, 0.6, Variant(), {}, true },
	        { mid, "inverted", {}, Color(0.7f, 0.4f, 0.1f, 1), Variant(), {}, true },
	        { mid, "contrasted", {}, Color(0.8f, 0.1f, 0.4f, 1), Variant(), {}, true },
	        // Unclamped: t = 2 goes past the other colour, alpha included.
	        { Color(0, 0, 0, 0), "linear_interpolate", { Color(1, 1, 1, 1), 2 }, Color(2, 2, 2, 2) },
	        { Color(0, 0, 0, 0), "linear_interpolate", { Color(1, 0.5, 0, 1), 0.5 }, Color(0.5, 0.25, 0, 0.5) },
	        { red, "blend", { Color(0, 0, 1, 0.5) }, Color(0.5, 0, 0.5, 1) },
	        { Color(0, 0, 0, 0), "blend", { Color(1, 1, 1, 0) }, Color(0, 0, 0, 0) }, // result alpha 0
	        { Color(0, 1, 0, 0.5), "blend", { Color(1, 0, 0, 0) }, Color(0, 1, 0, 0.5) }, // a clear colour over
	        { red, "to_html", {}, "ffff0000" }, // alpha first by default
	        { red, "to_html", { false }, "ff0000" },
	        { Color(2, -1, 0.5, 1), "to_html", { false }, "ff007f" }, // clamped, unlike to_32
	});
}

TEST(ImageMethods, QueriesAndPixels) {
	Image img = rgba(2, 1, { 10, 20, 30, 40, 50, 60, 70, 80 });
	Image red_first = rgba(2, 1, { 255, 0, 0, 255, 50, 60, 70, 80 });
	Image with_levels(2, 2, true, Image::FORMAT_GRAYSCALE);
	check_rows({
	        { img, "get_format", {}, (int)Image::FORMAT_RGBA },
	        { img, "get_width", {}, 2 },
	        { img, "get_height", {}, 1 },
	        { img, "empty", {}, false },
	        { Image(), "empty", {}, true },
	        { img, "get_pixel", { 1, 0 }, Color(50 / 255.0f, 60 / 255.0f, 70 / 255.0f, 80 / 255.0f), Variant(), {}, true },
	        { with_levels, "get_pixel", { 0, 0, 1 }, Color(0, 0, 0, 1) }, // the level taken as given
	        { img, "get_pixel", { 2, 0 }, Color(), Variant(), { "Index p_x out of size (w)." } },
	        { img, "get_pixel", { 0, -1 }, Color(), Variant(), { "Index p_y out of size (h)." } },
	        { img, "get_pixel", { 0, 0, 1 }, Color(), Variant(), { "Index p_mipmap out of size (mipmaps+1)." } },
	        { img, "put_pixel", { 0, 0, Color(1, 0, 0, 1) }, Variant(), red_first }, // level 0, in place
	        { img, "put_pixel", { 5, 0, Color(1, 0, 0, 1) }, Variant(), Variant(), { "Index p_x out of size (w)." } },
	        { img, "put_pixel", { 0, 0, Color(1, 0, 0, 1), 3 }, Variant(), Variant(), { "Index p_mipmap out of size (mipmaps+1)." } },
	        { img, "get_data", {}, to_dvector({ 10, 20, 30, 40, 50, 60, 70, 80 }) },
	        { Image(), "get_data", {}, ByteArray() },
	});
	// A level count with surplus stored default, reported though never used.
	for (const char *method : { "get_used_rect", "decompressed" }) {
		Vector<Variant> defaults = Variant::get_method_default_arguments(Variant::IMAGE, method);
		ASSERT_EQ(defaults.size(), 1) << method;
		EXPECT_EQ(defaults[0], Variant(0)) << method;
	}
}

TEST(ImageMethods, CopiesTransfersAndConversions) {
	// Black opaque 2x2, a white source and a 1x1 brush of full alpha.
	Image black = rgba(2, 2, { 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255 });
	Image white = rgba(2, 2, { 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255 });
	Image brush = rgba(1, 1, { 255, 255, 255, 255 });
	// The brush's first channel is its weight: 255 of 256.
	Image corner = rgba(2, 2, { 254, 254, 254, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255 });
	Image last = rgba(2, 2, { 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 254, 254, 254, 255 });
	Image rgb = make_image(1, 1, Image::FORMAT_RGB, { 10, 20, 30 });
	Image one_opaque = rgba(2, 2, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 9, 9, 3 });
	Image edges = rgba(2, 1, { 0, 0, 0, 0, 200, 100, 50, 255 });
	const Variant nil;
	check_rows({
	        // Two arguments: the brush goes at Vector2(0, 0), the converted int 0.
	        { black, "brushed", { white, brush }, corner },
	        { black, "brushed", { white, brush, Vector2(1, 1) }, last },
	        { black, "brushed", { rgb, brush }, black, Variant(), { "Condition ' width != p_src.width || height !=p_src.height ' is true." } },
	        { black, "brush_transfer", { white, brush }, nil, corner }, // in place
	        { one_opaque, "get_used_rect", {}, Rect2(1, 1, 1, 1) }, // alpha above 2
	        { rgb, "get_used_rect", {}, Rect2(0, 0, 1, 1) }, // no alpha: the whole image
	        { last, "get_rect", { Rect2(1, 1, 1, 1) }, rgba(1, 1, { 254, 254, 254, 255 }) },
	        // No argument: the empty rectangle, so the new image has no data.
	        { last, "get_rect", {}, Image(), Variant(), { "Condition ' dsize==0 ' is true." } },
	        { black, "blit_rect", { white, Rect2(0, 0, 1, 1) }, nil,
	                rgba(2, 2, { 255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255 }) }, // at (0, 0)
	        { black, "blit_rect", { Image(), Rect2(0, 0, 1, 1), Vector2(1, 1) }, nil, Variant(), { "Condition ' srcdsize==0 ' is true." } },
	        { Image(), "blit_rect", { white, Rect2(0, 0, 1, 1) }, nil, Variant(), { "Condition ' dsize==0 ' is true." } },
	        { rgb, "resized", { 2, 1, 0 }, make_image(2, 1, Image::FORMAT_RGB, { 10, 20, 30, 10, 20, 30 }) },
	        { rgb, "resized", { 2, 2 }, make_image(2, 2, Image::FORMAT_RGB, { 10, 20, 30, 10, 20, 30, 10, 20, 30, 10, 20, 30 }) },
	        // No compressor installed: reported, the copy left as it was.
	        { rgb, "compressed", {}, rgb, Variant(), { "Condition ' !_image_compress_bc_func ' is true. returned: ERR_UNAVAILABLE" } },
	        { rgb, "compressed", { 3 }, rgb, Variant(), { "Condition ' !_image_compress_etc_func ' is true. returned: ERR_UNAVAILABLE" } },
	        { rgb, "compressed", { 9 }, rgb }, // no such mode
	        { rgb, "decompressed", {}, rgb },
	        { rgb, "converted", { (int)Image::FORMAT_RGBA }, make_image(1, 1, Image::FORMAT_RGBA, { 10, 20, 30, 255 }) },
	        { rgb, "converted", {}, make_image(1, 1, Image::FORMAT_GRAYSCALE, { 20 }) }, // FORMAT_GRAYSCALE
	        { rgb, "converted", { 23 }, Image(), Variant(), { "Index p_new_format out of size (FORMAT_MAX)." } },
	        { rgb, "converted", { -1 }, Image(), Variant(), { "Index p_new_format out of size (FORMAT_MAX)." } },
	        { edges, "fix_alpha_edges", {}, nil, rgba(2, 1, { 200, 100, 50, 0, 200, 100, 50, 255 }) },
	        { rgb, "fix_alpha_edges", {}, nil }, // not RGBA: unchanged
	});

	ReportCapture capture;
	Variant self = rgb;
	Variant::CallError err;
	call_on(self, "converted", { 23 }, err);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().function, "converted");
	EXPECT_EQ(capture.last().file, "core/image.cpp");
}

namespace {
String saved_path;
Error record_save(const String &p_path, Image &p_image) {
	(void)p_image;
	saved_path = p_path;
	return ERR_CANT_CREATE;
}
} // namespace

// The path of load and save_png defaults to the int 0, read as the text "0".
TEST(ImageMethods, LoadAndSavePng) {
	Image img = make_image(1, 1, Image::FORMAT_RGB, { 1, 2, 3 });
	check_rows({
	        { img, "save_png", { "res://out.png" }, (int)ERR_UNAVAILABLE }, // no hook
	        { img, "save_png", {}, (int)ERR_UNAVAILABLE },
	        { img, "load", {}, (int)ERR_FILE_CANT_OPEN, Variant(), { "Error opening file: 0" } },
	});

	Error (*saved_hook)(const String &, Image &) = Image::save_png_func;
	Image::save_png_func = record_save;
	Variant self = img;
	Variant::CallError err;
	EXPECT_EQ(call_on(self, "save_png", {}, err), Variant((int)ERR_CANT_CREATE));
	EXPECT_EQ(text(saved_path), "0");
	EXPECT_EQ(call_on(self, "save_png", { "/tmp/x.png" }, err), Variant((int)ERR_CANT_CREATE));
	EXPECT_EQ(text(saved_path), "/tmp/x.png");
	Image::save_png_func = saved_hook;

	// A file no loader knows: the image stays as it was.
	TempFolder folder("tarvo-image");
	folder.write("nothing", "nothing");
	EXPECT_EQ(call_on(self, "load", { folder.str("nothing") }, err), Variant((int)ERR_FILE_UNRECOGNIZED));
	EXPECT_EQ(shown(self), shown(img));
}

// Two values sharing one pixel pool: a change through one leaves the other.
TEST(ImageMethods, InPlaceChangesCopyTheSharedPool) {
	Image img = rgba(1, 1, { 0, 0, 0, 0 });
	Variant a = img;
	Variant b = a;
	Variant data = Image(b).get_data(); // a third holder of the same pool
	Variant::CallError err;
	call_on(a, "put_pixel", { 0, 0, Color(1, 1, 1, 1) }, err);
	EXPECT_EQ(bytes_of(Image(a)), Bytes({ 255, 255, 255, 255 }));
	EXPECT_EQ(bytes_of(Image(b)), Bytes({ 0, 0, 0, 0 }));
	EXPECT_EQ(bytes_of(ByteArray(data)), Bytes({ 0, 0, 0, 0 }));
	call_on(b, "fix_alpha_edges", {}, err);
	EXPECT_EQ(bytes_of(Image(a)), Bytes({ 255, 255, 255, 255 }));
}
