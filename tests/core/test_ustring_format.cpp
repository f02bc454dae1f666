// String formatting and text utilities: byte sizes with their units and
// decimals, word wrapping at blanks, titles and snake case from identifiers,
// padding, character-pair similarity and user-interface translation.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <limits>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/os/memory.h"
#include "core/translation.h"
#include "core/ustring.h"
#include "core/variant.h"
#include "tests/support/report_capture.h"

namespace {

// Converts to UTF-8 bytes, so results compare with plain literals and print readably when a test
// fails. The text ends at the first 0.
std::string str(const String &p_s) {
	return p_s.utf8().get_data();
}

// Each argument becomes a Variant of its own type: 42 stays an integer, 2.9 a real and "12" a
// text. The format tests depend on that, since the conversions treat the types differently.
Array values(std::initializer_list<Variant> p_values) {
	Array a;
	for (const Variant &v : p_values)
		a.push_back(v);
	return a;
}

// One call of sprintf() and its outcome. A failing format returns its message in place of the
// text, so a single field serves both cases and the flag tells them apart.
struct FormatRow {
	const char *format;
	Array values;
	const char *result; // the text, or the message when it fails
	bool error;
};

void check_formats(const std::vector<FormatRow> &p_rows) {
	for (const FormatRow &r : p_rows) {
		// Starts as the opposite of what the row expects, so a call that left the flag untouched
		// would fail on success rows and failure rows alike.
		bool error = !r.error;
		String got = String(r.format).sprintf(r.values, &error);
		EXPECT_EQ(str(got), r.result) << r.format;
		EXPECT_EQ(error, r.error) << r.format;
	}
}

} // namespace

TEST(StringFormat, Sprintf) {
	// Padding is added to the finished number, sign included: "-42" in a width of 5 gets two zeros
	// in front and reads "00-42", and with '-' the zeros go behind. The halves 2.25 and 2.5 are
	// exact in binary and go to the even digit, 2.2 and 2. A '*' takes its count from the values,
	// ahead of the number it applies to.
	check_formats({
	        { "%d", values({ 42 }), "42", false },
	        { "%5d", values({ 42 }), "   42", false },
	        { "%-5d|", values({ 42 }), "42   |", false },
	        { "%05d", values({ 42 }), "00042", false },
	        { "%+d", values({ 42 }), "+42", false },
	        { "%+d", values({ -42 }), "-42", false },
	        { "%+d", values({ 0 }), "+0", false },
	        { "%05d", values({ -42 }), "00-42", false }, // zeros go in front of the sign
	        { "%+05d", values({ 42 }), "00+42", false },
	        { "%-05d|", values({ 42 }), "42000|", false },
	        { "%x", values({ 255 }), "ff", false },
	        { "%X", values({ 255 }), "FF", false },
	        { "%x", values({ -255 }), "-ff", false },
	        { "%o", values({ 8 }), "10", false },
	        { "%d", values({ 2.9 }), "2", false }, // a real is truncated
	        { "%.2f", values({ 1.5 }), "1.50", false },
	        { "%f", values({ 2 }), "2.000000", false },
	        { "%08.3f", values({ 3.14159 }), "   3.142", false }, // reals pad with spaces
	        { "%+.1f", values({ 2.25 }), "+2.2", false },
	        { "%-7.1f|", values({ -0.5 }), "-0.5   |", false },
	        { "%.0f", values({ 2.5 }), "2", false },
	        { "%*d", values({ 4, 7 }), "   7", false },
	        { "%.*f", values({ 1, 2.25 }), "2.2", false },
	        { "%c", values({ 65 }), "A", false },
	        { "%c", values({ 233 }), "\xC3\xA9", false },
	        { "100%%", values({}), "100%", false },
	        { "%d%%|%c", values({ 5, 111 }), "5%|o", false },
	        { "plain text", values({}), "plain text", false },
	        { "", values({}), "", false },
	});
}

TEST(StringFormat, SprintfIntegerConversionsWriteAFloatsWholePart) {
	// Past the 64-bit range too, every digit the value's own (the figures
	// are Python's int() of the same doubles); NaN and the infinities as
	// their text, padded with spaces.
	const double nan = std::numeric_limits<double>::quiet_NaN();
	const double inf = std::numeric_limits<double>::infinity();
	// Converting a double of 2^63 or more to a 64-bit integer is undefined in C++, so the digits
	// must come from the double itself. 2^64 is 2 * 8^21, hence a 2 and 21 zeros in octal. The
	// text of -1e20 is 22 characters, so a width of 25 adds three zeros. With '+', infinity takes
	// a sign and NaN does not.
	check_formats({
	        { "%d", values({ 3e9 }), "3000000000", false },
	        { "%d", values({ -3e9 }), "-3000000000", false },
	        { "%d", values({ 9223372036854774784.0 }), "9223372036854774784", false }, // the last double below 2^63
	        { "%d", values({ 9223372036854775808.0 }), "9223372036854775808", false },
	        { "%d", values({ -9223372036854775808.0 }), "-9223372036854775808", false },
	        { "%d", values({ 1e19 }), "10000000000000000000", false },
	        { "%d", values({ 1e20 }), "100000000000000000000", false },
	        { "%d", values({ -1e20 }), "-100000000000000000000", false },
	        { "%d", values({ 1.5e20 }), "150000000000000000000", false },
	        { "%x", values({ 1e20 }), "56bc75e2d63100000", false },
	        { "%X", values({ -1e20 }), "-56BC75E2D63100000", false },
	        { "%o", values({ 18446744073709551616.0 }), "2000000000000000000000", false },
	        { "%d", values({ DBL_MAX }), "179769313486231570814527423731704356798070567525844996598917476803157260780028538760589558632766878171540458953514382464234321326889464182768467546703537516986049910576551282076245490090389328944075868508455133942304583236903222948165808559332123348274797826204144723168738177180919299881250404026184124858368", false },
	        { "%+d|%25d|%-25d|%025d", values({ 1e20, 1e20, 1e20, -1e20 }), "+100000000000000000000|    100000000000000000000|100000000000000000000    |000-100000000000000000000", false },
	        { "%d|%d|%d", values({ nan, inf, -inf }), "nan|inf|-inf", false },
	        { "%+d|%+d|%05d|%-5d|", values({ nan, inf, inf, -inf }), "nan|+inf|  inf|-inf |", false },
	});
}

TEST(StringFormat, SprintfTextForms) {
	// "%s" writes the value's own text form, padded with spaces.
	const Variant samples[] = { Variant(42), Variant(1.5), Variant("word"), Variant(true), Variant() };
	// The expected text comes from String(v), so the test requires agreement with the conversion
	// and not a certain spelling. The angle brackets make an empty form visible.
	for (const Variant &v : samples) {
		bool error = true;
		String got = String("<%s>").sprintf(values({ v }), &error);
		EXPECT_FALSE(error);
		EXPECT_EQ(str(got), "<" + str(String(v)) + ">");
	}
	// Reals are cut to whole numbers wherever an integer is wanted: 65.9 is the code of 'A', a
	// width of 3.5 is 3 and a precision of 1.9 is 1.
	check_formats({
	        { "%s", values({ "word" }), "word", false },
	        { "%6s|%-6s|", values({ "ab", "cd" }), "    ab|cd    |", false },
	        { "%s and %s", values({ 1, 2.5 }), "1 and 2.5", false },
	        { "%3c|%c", values({ "z", "y" }), "  z|y", false },
	        { "%c|%*d|%.*f|", values({ 65.9, 3.5, 7, 1.9, 2.0 }), "A|  7|2.0|", false },
	});
}

TEST(StringFormat, SprintfFailures) {
	// Neither a text of digits nor a boolean counts as a number, and leftover values are as much
	// an error as missing ones. The range messages count values from 1, so the second value of
	// "%d%c" is named as 2. 4294967361 is 2^32 + 65, and -2147483649 is one below the smallest
	// int.
	check_formats({
	        { "%d", values({}), "not enough arguments for format string", true },
	        { "%d %d", values({ 1 }), "not enough arguments for format string", true },
	        { "%*d", values({}), "not enough arguments for format string", true },
	        { "%s", values({}), "not enough arguments for format string", true },
	        { "%c", values({}), "not enough arguments for format string", true },
	        { "%f", values({}), "not enough arguments for format string", true },
	        { "%d", values({ "12" }), "a number is required", true },
	        { "%x", values({ true }), "a number is required", true },
	        { "%f", values({ Variant() }), "a number is required", true },
	        { "%*d", values({ "4", 7 }), "* wants number", true },
	        { "%1.2.3f", values({ 1.0 }), "too many decimal points in format", true },
	        { "%c", values({ -1 }), "unsigned byte integer is lower than maximum", true },
	        { "%c", values({ 256 }), "unsigned byte integer is greater than maximum", true },
	        { "%c", values({ "ab" }), "%c requires number or single-character string", true },
	        { "%c", values({ "" }), "%c requires number or single-character string", true },
	        { "%c", values({ true }), "%c requires number or single-character string", true },
	        // A float that no int holds is no code, width or precision: cut, it
	        // was another ("%c" of 2^32 + 65 was "A", a width of 2^32 + 3 was 3).
	        { "%c", values({ Math_NAN }), "%c requires a number that an int holds (value 1)", true },
	        { "%d%c", values({ 1, 4294967361.0 }), "%c requires a number that an int holds (value 2)", true },
	        { "%c", values({ -Math_INF }), "%c requires a number that an int holds (value 1)", true },
	        { "%*d", values({ 4294967299.0, 7 }), "* wants a number that an int holds (value 1)", true },
	        { "%.*f", values({ Math_NAN, 1.5 }), "* wants a number that an int holds (value 1)", true },
	        { "%*d", values({ -2147483649.0, 7 }), "* wants a number that an int holds (value 1)", true },
	        { "%q", values({ 1 }), "unsupported format character", true },
	        { "%ld", values({ 1 }), "unsupported format character", true },
	        { "abc%", values({}), "incomplete format", true },
	        { "%-", values({ 1 }), "incomplete format", true },
	        { "%d", values({ 1, 2 }), "not all arguments converted during string formatting", true },
	        { "text", values({ 1 }), "not all arguments converted during string formatting", true },
	});
}

TEST(StringFormat, SprintfWidthAndPrecisionAreCapped) {
	// Widths and decimal counts up to 1048576 are served; a larger one, however
	// it is written, fails the format with its message and asks for no memory.
	ReportCapture capture;
	// Digits go on adding to the same width across a '+': 4444, 4444 and 4 make 444444444,
	// although each part alone is small. Twenty nines would overflow an int or a 64-bit integer,
	// so the limit has to act while the digits are read and not on the finished number.
	check_formats({
	        { "%4444+4444+4d", values({ 1 }), "width is greater than maximum", true },
	        { "%1048577d", values({ 1 }), "width is greater than maximum", true },
	        { "%99999999999999999999.2f", values({ 1.0 }), "width is greater than maximum", true },
	        { "%.1048577f", values({ 1.0 }), "precision is greater than maximum", true },
	        { "%.99999999999999999999d", values({ 7 }), "precision is greater than maximum", true },
	        { "%*d", values({ 1048577, 1 }), "width is greater than maximum", true },
	        { "%.*f", values({ 2000000, 1.0 }), "precision is greater than maximum", true },
	        // Negative counts pad nothing, and digits after one keep it negative.
	        { "%*d", values({ -5, 7 }), "7", false },
	        { "%*3d", values({ INT_MIN, 7 }), "7", false },
	        { "%*99999999999d", values({ -1, 7 }), "7", false },
	        { "%.*f", values({ -3, 2.5 }), "2", false },
	});
	// The failures are returned through the flag and the message; nothing may reach the error
	// report as well.
	EXPECT_TRUE(capture.empty());

	bool error = true;
	String widest = String("%1048576d").sprintf(values({ 1 }), &error);
	EXPECT_FALSE(error);
	// The limit itself is still served. The length is asserted first, because the next two lines
	// index into the text: 1048575 blanks and the digit at the end.
	ASSERT_EQ(widest.length(), 1048576);
	EXPECT_EQ(widest[1048575], '1');
	EXPECT_EQ(widest[0], ' ');
}

TEST(StringFormat, HtmlColors) {
	struct Row {
		const char *text;
		bool valid;
	};
	// Valid are six or eight hex digits, in either case, behind at most one '#'. Three and seven
	// digits are refused, and so is an empty text.
	const Row rows[] = {
		{ "#ffffff", true },
		{ "ffffff", true },
		{ "#80ff0000", true },
		{ "a0B1c2", true },
		{ "#fff", false },
		{ "#fffffff", false },
		{ "#gggggg", false },
		{ "##ffffff", false },
		{ "", false },
	};
	for (const Row &r : rows)
		EXPECT_EQ(String(r.text).is_valid_html_color(), r.valid) << r.text;
}

TEST(StringFormat, HumanizeSize) {
	struct Row {
		uint64_t size;
		const char *text;
	};
	// A size moves to the next unit once it exceeds 1024 of the present one, so 1024 is still in
	// bytes and 1025 is the first in KB. 1100 / 1024 is 1.074, written 1.07, while 1048575 / 1024
	// rounds up to 1024. The climb has to end at HB: 2^60 times 1024 no longer fits 64 bits.
	const Row rows[] = {
		{ 0, "0 Bytes" },
		{ 1, "1 Bytes" },
		{ 1024, "1024 Bytes" },
		{ 1025, "1 KB" }, // two decimals asked for, both zero
		{ 1536, "1.5 KB" },
		{ 1100, "1.07 KB" },
		{ 102400, "100 KB" },
		{ 153600, "150 KB" },
		{ 1048575, "1024 KB" },
		{ 1048576, "1024 KB" }, // 1024 times the divisor is not exceeded
		{ 1048577, "1 MB" },
		{ 2097152, "2 MB" },
		{ 1ull << 30, "1024 MB" },
		{ (1ull << 30) + 1, "1 GB" },
		{ 3ull << 30, "3 GB" },
		{ 5ull << 40, "5 TB" },
		{ (5ull << 50) + 1, "5 PB" },
		{ (1ull << 60) + 1, "1 HB" },
		{ UINT64_MAX, "16 HB" },
	};
	// The cast needs a 64-bit size_t; a narrower one would cut the rows from 5 TB on and change
	// their text.
	for (const Row &r : rows)
		EXPECT_EQ(str(String::humanize_size((size_t)r.size)), r.text) << r.size;
}

TEST(StringFormat, WordWrap) {
	struct Row {
		const char *text;
		int width;
		const char *wrapped;
	};
	// A line is broken when it reaches width + 1 characters. At width 5 the six characters of
	// "hello " fill it and the blank stays before the break; at 6 the line reaches into the next
	// word, and the break takes the place of the last blank. A tab counts as a blank, and line
	// breaks already in the text are kept.
	const Row rows[] = {
		{ "hello world again", 6, "hello\nworld\nagain" },
		{ "hello world again", 5, "hello \nworld \nagain" },
		{ "abcdefghij", 3, "abcd\nefgh\nij" }, // no blank: width + 1 characters
		{ "ab\ncd ef", 10, "ab\ncd ef" },
		{ "a\n\nb", 10, "a\n\nb" },
		{ "one two three four", 9, "one two\nthree\nfour" },
		{ "tab\tsep words", 5, "tab\nsep\nwords" },
		{ "", 5, "" },
		{ "short", 80, "short" },
	};
	for (const Row &r : rows)
		EXPECT_EQ(str(String(r.text).word_wrap(r.width)), r.wrapped) << r.text << " / " << r.width;
}

TEST(StringFormat, Capitalize) {
	struct Row {
		String text;
		String title;
	};
	// The text is lowered before the first letters are raised, so "ALL_CAPS" does not stay in
	// capitals. Doubled separators become one blank and a trailing one disappears, but a leading
	// one before a word leaves its blank. The last row shows that raising works outside ASCII too.
	const Row rows[] = {
		{ "snake_case_name", "Snake Case Name" },
		{ "ALL_CAPS", "All Caps" },
		{ "_private", " Private" },
		{ "a__b", "A B" },
		{ "trailing_", "Trailing" },
		{ "two  spaces", "Two Spaces" },
		{ "x", "X" },
		{ "", "" },
		{ "_", "" },
		{ String::utf8("\xC3\xA9t\xC3\xA9_long"), String::utf8("\xC3\x89t\xC3\xA9 Long") },
	};
	for (const Row &r : rows)
		EXPECT_TRUE(r.text.capitalize() == r.title) << str(r.text) << " gave " << str(r.text.capitalize());
}

TEST(StringFormat, CamelCaseToUnderscore) {
	struct Row {
		const char *text;
		const char *kept;
		const char *lowered;
	};
	// A break goes where a capital follows a small letter or a digit, and before the last capital
	// of a run when a word begins there, as in "HTTP_Request". Two small letters must follow for
	// that: "ABcd" is split and "ABc" is not. Lowering changes the letters but not the places of
	// the breaks.
	const Row rows[] = {
		{ "CamelCaseString", "Camel_Case_String", "camel_case_string" },
		{ "HTTPRequest", "HTTP_Request", "http_request" },
		{ "Vector2D", "Vector2_D", "vector2_d" },
		{ "camelCase", "camel_Case", "camel_case" },
		{ "ABc", "ABc", "abc" },
		{ "ABcd", "A_Bcd", "a_bcd" },
		{ "ABC", "ABC", "abc" },
		{ "A", "A", "a" },
		{ "", "", "" },
		{ "already_snake", "already_snake", "already_snake" },
	};
	// Both settings run on the same input, so a break that depended on the case of the output
	// would show.
	for (const Row &r : rows) {
		EXPECT_EQ(str(String(r.text).camelcase_to_underscore(false)), r.kept) << r.text;
		EXPECT_EQ(str(String(r.text).camelcase_to_underscore(true)), r.lowered) << r.text;
	}
}

TEST(StringFormat, Padding) {
	EXPECT_EQ(str(String("7").lpad(3)), "  7");
	EXPECT_EQ(str(String("7").rpad(3)), "7  ");
	EXPECT_EQ(str(String("7").lpad(3, "0")), "007");
	EXPECT_EQ(str(String("long").lpad(2)), "long");
	EXPECT_EQ(str(String("ab").rpad(4, "xy")), "abxyxy"); // once per missing character
	EXPECT_EQ(str(String("").lpad(2, "-")), "--");
	// Padding is repeated once per missing character, here four times nothing. Repeating until the
	// width is reached would not end with an empty filler.
	EXPECT_EQ(str(String("a").lpad(5, "")), "a");
}

TEST(StringFormat, Bigrams) {
	// A text of n characters has n - 1 overlapping pairs, in order. The empty text needs its own
	// care, as 0 - 1 is no valid count.
	Vector<String> pairs = String("night").bigrams();
	std::vector<std::string> got;
	for (int i = 0; i < pairs.size(); i++)
		got.push_back(str(pairs[i]));
	EXPECT_EQ(got, (std::vector<std::string>{ "ni", "ig", "gh", "ht" }));
	EXPECT_EQ(String("a").bigrams().size(), 0);
	EXPECT_EQ(String("").bigrams().size(), 0);
	EXPECT_EQ(String("ab").bigrams().size(), 1);
}

TEST(StringFormat, Similarity) {
	struct Row {
		const char *a;
		const char *b;
		float score;
	};
	// The score is twice the matches over the pairs of both texts: "night" and "nacht" share "ht"
	// out of 4 + 4, so 2 / 8 = 0.25. Since pairs are not used up, "aaaa" matches three times
	// against the single pair of "aa" and gets 6 / 4 = 1.5, so callers cannot count on 1 as the
	// limit. Equal texts score 1 even when empty; otherwise a text without pairs scores 0.
	const Row rows[] = {
		{ "night", "nacht", 0.25f },
		{ "same", "same", 1.0f },
		{ "", "", 1.0f },
		{ "a", "abc", 0.0f },
		{ "abc", "a", 0.0f },
		{ "a", "b", 0.0f },
		{ "aaaa", "aa", 1.5f }, // pairs of the other text are not used up
		{ "abcd", "xyz", 0.0f },
		{ "ab", "ba", 0.0f },
	};
	for (const Row &r : rows)
		EXPECT_FLOAT_EQ(String(r.a).similarity(r.b), r.score) << r.a << " ~ " << r.b;
}

TEST(StringFormat, TranslationOfInterfaceTexts) {
	// The first half needs a process without a server, in which RTR() has to return its text
	// unchanged. A server left over from another test would make these lines check something else,
	// so the test stops here.
	ASSERT_EQ(TranslationServer::get_singleton(), nullptr);
	EXPECT_EQ(str(RTR("Open File")), "Open File");
	EXPECT_EQ(str(RTR("")), "");

	// Creating the object is what installs it as the singleton; there is no separate call to
	// register it.
	TranslationServer *ts = memnew(TranslationServer);
	EXPECT_EQ(TranslationServer::get_singleton(), ts);
	// Nothing loaded: the key comes back through both lookups.
	EXPECT_EQ(str(RTR("Open File")), "Open File");
	EXPECT_EQ(str(ts->translate(StringName("Quit"))), "Quit");
	EXPECT_EQ(str(ts->tool_translate(StringName("Quit"))), "Quit");
	// Frees what memnew made and must also clear the singleton. A stale pointer would be followed
	// by the next RTR() and would fail the assertion at the top when the test is repeated.
	memdelete(ts);
	EXPECT_EQ(TranslationServer::get_singleton(), nullptr);
}
