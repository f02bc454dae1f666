// Color: HTML text both ways, packed integers, hue/saturation/value and the
// whole-colour operations, with the clamping and wrapping of out-of-range
// and NaN channels.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/color.h"
#include "core/ustring.h"
#include "tests/support/report_capture.h"

namespace {

std::string text(const String &p_str) {
	return p_str.utf8().get_data();
}

// Channels are compared exactly, so an expected value must be worked out with the same float and
// double steps as the tested code. A NaN channel can't be checked here, since NaN equals nothing,
// itself included.
void expect_color(const Color &p_got, const Color &p_want, const std::string &p_what) {
	EXPECT_EQ(p_got.r, p_want.r) << p_what;
	EXPECT_EQ(p_got.g, p_want.g) << p_what;
	EXPECT_EQ(p_got.b, p_want.b) << p_what;
	EXPECT_EQ(p_got.a, p_want.a) << p_what;
}

const char *const html_failure = "Method/Function Failed, returning: Color()";

} // namespace

TEST(Color, HtmlParsing) {
	// Built by multiplying a double reciprocal and then rounding to float, because another route,
	// such as a float division, could differ in the last bit and fail the exact comparison.
	const float b128 = (float)(128 * (1.0 / 255.0));
	const float b171 = (float)(171 * (1.0 / 255.0));
	struct Row {
		const char *text;
		Color expected;
		bool valid;
		// Kept apart from valid because the empty string is not valid, yet yields the default
		// colour without a report.
		bool reported;
	};
	// With eight digits the first pair is alpha: "80ff0000" is red with alpha 128/255, and
	// "#000000ff" is blue with alpha 0.
	const Row rows[] = {
		{ "#ff0000", Color(1, 0, 0, 1), true, false },
		{ "FF0000", Color(1, 0, 0, 1), true, false },
		{ "80ff0000", Color(1, 0, 0, b128), true, false },
		{ "#000000ff", Color(0, 0, 1, 0), true, false },
		{ "#aBcDeF", Color(b171, (float)(205 * (1.0 / 255.0)), (float)(239 * (1.0 / 255.0)), 1), true, false },
		{ "", Color(), false, false },
		{ "#", Color(), false, true },
		{ "#12345", Color(), false, true },
		{ "#abcdef0", Color(), false, true },
		{ "gg0000", Color(), false, true },
		{ "00gg00", Color(), false, true },
		{ "##ff0000", Color(), false, true },
	};
	for (const Row &row : rows) {
		// The capture spans both calls below, so a bad text must give one report in total, not one
		// from each call.
		ReportCapture capture;
		expect_color(Color::html(row.text), row.expected, row.text);
		EXPECT_EQ(Color::html_is_valid(row.text), row.valid) << row.text;
		if (row.reported)
			EXPECT_EQ(capture.texts(), std::vector<std::string>({ html_failure })) << row.text;
		else
			EXPECT_TRUE(capture.empty()) << row.text;
	}
}

TEST(Color, HtmlWritingClamps) {
	struct Row {
		Color color;
		const char *without_alpha;
		const char *with_alpha;
	};
	// Each channel is clamped to 0..1, scaled by 255 and cut, not rounded: 0.5 gives 127.5,
	// written 7f, and 0.3 gives 76.5, written 4c. NaN is written as 00.
	const Row rows[] = {
		{ Color(1, 0.5, 0, 1), "ff7f00", "ffff7f00" },
		{ Color(1.5, -0.2, 0, 0), "ff0000", "00ff0000" },
		{ Color(NAN, INFINITY, -INFINITY, 1e30f), "00ff00", "ff00ff00" },
		{ Color(0.1, 0.2, 0.3, 0.4), "19334c", "6619334c" },
	};
	for (const Row &row : rows) {
		EXPECT_EQ(text(row.color.to_html(false)), row.without_alpha);
		EXPECT_EQ(text(row.color.to_html(true)), row.with_alpha);
		// The text is read back and compared with the reading of the expected text, not with the
		// original colour, because clamping and cutting lose information: 0.5 comes back as
		// 127/255.
		expect_color(Color::html(row.color.to_html(true)), Color::html(row.with_alpha), row.with_alpha);
	}
}

TEST(Color, PackedIntegersWrap) {
	struct Row {
		Color color;
		uint32_t packed;
	};
	// From the top byte down the order is alpha, red, green, blue. Unlike the HTML text nothing is
	// clamped: 1.5 scales to 382, which is 0x17E, and leaves 7E. NaN, infinity and values far too
	// large for an integer give 0.
	const Row rows[] = {
		{ Color(1, 1, 1, 1), 0xFFFFFFFFu },
		{ Color(1, 0, 0, 0.5), 0x7FFF0000u },
		{ Color(1.5, 0, 0, 1), 0xFF7E0000u }, // 382 keeps its low byte
		{ Color(-1, 0, 0, 1), 0xFF010000u }, // -255 wraps to 1
		{ Color(NAN, 0, 0, 1), 0xFF000000u },
		{ Color(1e30f, 0, 0, INFINITY), 0x00000000u },
		{ Color(0, 0, 0.2, 1), 0xFF000033u },
	};
	for (const Row &row : rows) {
		EXPECT_EQ(row.color.to_32(), row.packed) << text(row.color);
		EXPECT_EQ(row.color.to_ARGB32(), row.packed) << text(row.color);
	}

	expect_color(Color::hex(0xFF0000FF), Color(1, 0, 0, 1), "opaque red");
	expect_color(Color::hex(0x00FF0080), Color(0, 1, 0, (float)(128 * (1.0 / 255.0))), "green, half alpha");
	// hex reads alpha last, to_32 writes it first: not inverses.
	EXPECT_EQ(Color::hex(0x11223344).to_32(), 0x44112233u);
}

TEST(Color, HueSaturationValue) {
	struct Row {
		Color color;
		float h, s, v;
	};
	// Hue is counted in sixths of a turn from the largest channel. For (0.8, 0.4, 0.2) that is 0.2
	// / 0.6 / 6, about 0.056. Magenta comes to -1/6 and gets 1 added to stay in range. Grey has no
	// spread and black no value to divide by, so they have fixed answers.
	const Row rows[] = {
		{ Color(0, 0, 1), (float)(4 * (1.0 / 6.0)), 1, 1 },
		{ Color(1, 0, 0), 0, 1, 1 },
		{ Color(0, 1, 0), (float)(2 * (1.0 / 6.0)), 1, 1 },
		{ Color(1, 0, 1), (float)(-1 * (1.0 / 6.0)) + 1, 1, 1 },
		{ Color(0.5, 0.5, 0.5), 0, 0, 0.5 },
		{ Color(0, 0, 0), 0, 0, 0 },
		{ Color(0.8, 0.4, 0.2), (float)(((0.4f - 0.2f) / (0.8f - 0.2f)) * (1.0 / 6.0)), (0.8f - 0.2f) / 0.8f, 0.8f },
	};
	for (const Row &row : rows) {
		EXPECT_EQ(row.color.get_h(), row.h) << text(row.color);
		EXPECT_EQ(row.color.get_s(), row.s) << text(row.color);
		EXPECT_EQ(row.color.get_v(), row.v) << text(row.color);
	}

	struct HsvRow {
		float h, s, v, a;
		Color expected;
	};
	// The sector is the floor of six times the hue, the rest is the fraction. Hue 0.25 gives 1.5,
	// so sector 1 and fraction 0.5: p = 0.3 * (1 - 0.7) = 0.09 and q = 0.3 * (1 - 0.7 * 0.5) =
	// 0.195.
	const HsvRow hsv_rows[] = {
		{ 1.0, 1, 1, 1, Color(1, 0, 0, 1) }, // the hue wraps to 0
		{ 0.25, 0.7, 0.3, 1, Color(0.195, 0.3, 0.09, 1) }, // sector 1: (q, v, p)
		{ 0.5, 1, 1, 1, Color(0, 1, 1, 1) }, // sector 3: (p, q, v)
		{ 0.9, 1, 1, 1, Color(1, 0, 0.6, 1) }, // sector 5: (v, p, q)
		{ -0.1, 1, 1, 1, Color(1, 0, 0.6, 1) }, // a negative sector takes the last case
		{ 0.9, 0, 0.3, 0.5, Color(0.3, 0.3, 0.3, 0.5) }, // no saturation: grey
	};
	for (const HsvRow &row : hsv_rows) {
		Color c;
		c.set_hsv(row.h, row.s, row.v, row.a);
		for (int i = 0; i < 4; i++)
			EXPECT_NEAR(c[i], row.expected[i], 1e-6) << row.h << " channel " << i;
	}
	Color nan_hue;
	nan_hue.set_hsv(NAN, 1, 1, 1); // defined: sector 0
	EXPECT_EQ(nan_hue.r, 1.0f);
	// Green is the channel that depends on the fraction of the hue, so it alone turns NaN; red is
	// the value and blue is value * (1 - saturation) = 0.
	EXPECT_TRUE(std::isnan(nan_hue.g));
	EXPECT_EQ(nan_hue.b, 0.0f);

	// A round trip through hue, saturation and value.
	Color c;
	c.set_hsv(Color(0.2, 0.6, 0.4).get_h(), Color(0.2, 0.6, 0.4).get_s(), Color(0.2, 0.6, 0.4).get_v());
	EXPECT_NEAR(c.r, 0.2, 1e-6);
	EXPECT_NEAR(c.g, 0.6, 1e-6);
	EXPECT_NEAR(c.b, 0.4, 1e-6);
}

TEST(Color, WholeColourOperations) {
	// These channels are exact in binary, so the results can be compared exactly. Inverting takes
	// each from 1; contrasting adds 0.5 and keeps the remainder by 1, so 0.75 becomes 1.25 and
	// then 0.25. Alpha stays as it is.
	Color c(0.75, 0.25, 1.0, 0.5);
	expect_color(c.inverted(), Color(0.25, 0.75, 0, 0.5), "inverted");
	expect_color(c.contrasted(), Color(0.25, 0.75, 0.5, 0.5), "contrasted");
	expect_color(Color(-0.75, 0, 0, 1).contrasted(), Color(-0.25, 0.5, 0.5, 1), "a negative sum keeps its sign");
	Color in_place = c;
	in_place.invert();
	expect_color(in_place, c.inverted(), "invert in place");
	in_place = c;
	in_place.contrast();
	expect_color(in_place, c.contrasted(), "contrast in place");
	EXPECT_EQ(Color(0.1, 0.2, 0.4).gray(), (float)((0.1f + 0.2f + 0.4f) * (1.0 / 3.0)));

	expect_color(Color(), Color(0, 0, 0, 1), "default");
	EXPECT_EQ(Color(1, 2, 3).a, 1.0f);
}

TEST(Color, Text) {
	EXPECT_EQ(text(Color(1, 0.5, 0, 1)), "1, 0.5, 0, 1");
	EXPECT_EQ(text(Color()), "0, 0, 0, 1");
	// Numbers carry six significant digits and no trailing zeros.
	EXPECT_EQ(text(Color(0.1234567, -2, 100, 0)), "0.123457, -2, 100, 0");
}
