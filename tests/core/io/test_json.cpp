// JSON reading and writing: the reader's table of texts with what they give or
// the message and line they fail with, accept and reject pairs, the nesting
// limit, the writer's text for every kind of value, containers that hold
// themselves, and the Dictionary methods over both.
#include <gtest/gtest.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/image.h"
#include "core/io/json.h"
#include "core/io/written_size.h"
#include "core/variant.h"
#include "tests/core/io/json_helpers.h"
#include "tests/support/nested_values.h"
#include "tests/support/report_capture.h"

using namespace json_test;

namespace {

struct ParseRow {
	const char *text; // UTF-8
	Error err;
	const char *message; // the error text, "" on success
	int line; // the error line, -1 on success
	const char *value; // what the dictionary holds afterwards
};

void check_parse_rows(const std::vector<ParseRow> &p_rows) {
	for (const ParseRow &r : p_rows) {
		Parsed p = parse(r.text);
		EXPECT_EQ(p.err, r.err) << r.text;
		EXPECT_EQ(p.message, r.message) << r.text;
		EXPECT_EQ(p.line, r.line) << r.text;
		EXPECT_EQ(describe(p.value), r.value) << r.text;
	}
}

String chars(std::initializer_list<CharType> p_codes) {
	String s;
	for (CharType c : p_codes)
		s += c;
	return s;
}

} // namespace

TEST(JSON, ReadsValuesAndLenientForms) {
	check_parse_rows({
	        { "{}", OK, "", -1, "{}" },
	        { " \t\r\n{ } ", OK, "", -1, "{}" },
	        { "{\"a\":[]}", OK, "", -1, "{\"a\":[]}" },
	        { "{\"a\":{}}", OK, "", -1, "{\"a\":{}}" },
	        { "{\"a\":true,\"b\":false,\"c\":null}", OK, "", -1, "{\"a\":true,\"b\":false,\"c\":null}" },
	        // Every number is a REAL, integral or not.
	        { "{\"a\":1,\"b\":-2.5,\"c\":1e3,\"d\":1E-2,\"e\":0,\"f\":-0}", OK, "", -1,
	                "{\"a\":1r,\"b\":-2.5r,\"c\":1000r,\"d\":0.01r,\"e\":0r,\"f\":-0r}" },
	        { "{\"a\":[1,[2,[3]],{\"b\":\"c\"}]}", OK, "", -1, "{\"a\":[1r,[2r,[3r]],{\"b\":\"c\"}]}" },
	        // Left open right after a value: what was read stays.
	        { "{\"a\":1", OK, "", -1, "{\"a\":1r}" },
	        { "{", OK, "", -1, "{}" },
	        { "{\"a\":[1", OK, "", -1, "{\"a\":[1r]}" },
	        { "{\"a\":{\"b\":2", OK, "", -1, "{\"a\":{\"b\":2r}}" },
	        // Trailing commas pass.
	        { "{\"a\":[1,],}", OK, "", -1, "{\"a\":[1r]}" },
	        // Whatever follows the top-level object is not read.
	        { "{\"a\":1} trailing ] junk {", OK, "", -1, "{\"a\":1r}" },
	        { "{\"a\":1}}", OK, "", -1, "{\"a\":1r}" },
	        // A key given twice keeps the later value.
	        { "{\"a\":1,\"a\":\"two\"}", OK, "", -1, "{\"a\":\"two\"}" },
	        // Raw line breaks and other control characters in a string stay.
	        { "{\"a\":\"x\ny\tz\"}", OK, "", -1, "{\"a\":\"x\\u{a}y\\u{9}z\"}" },
	        // Numbers end where the reader stops; the rest is the next token.
	        { "{\"a\":[1,2]}", OK, "", -1, "{\"a\":[1r,2r]}" },
	        { "{\"a\":00012}", OK, "", -1, "{\"a\":12r}" },
	        { "{\"a\":1.}", OK, "", -1, "{\"a\":1r}" },
	        { "{\"a\":123456789012345678901234567890}", OK, "", -1, "{\"a\":1.2345678901234568e+29r}" },
	        // The shortest text of a double reads back as that double.
	        { "{\"a\":0.1,\"b\":2.2250738585072014e-308,\"c\":1.7976931348623157e308,\"d\":5e-324}", OK, "", -1,
	                "{\"a\":0.1r,\"b\":2.2250738585072014e-308r,\"c\":1.7976931348623157e+308r,\"d\":5e-324r}" },
	        { "{\"a\":0.30000000000000004,\"b\":9007199254740993}", OK, "", -1,
	                "{\"a\":0.30000000000000004r,\"b\":9007199254740992r}" },
	});
}

TEST(JSON, ReadsStringEscapes) {
	check_parse_rows({
	        { "{\"a\":\"\\b\\t\\n\\f\\r\"}", OK, "", -1, "{\"a\":\"\\u{8}\\u{9}\\u{a}\\u{c}\\u{d}\"}" },
	        // Any other character after a backslash stands for itself.
	        { "{\"a\":\"\\\"\\\\\\/\\q\\v\"}", OK, "", -1, "{\"a\":\"\\u{22}\\u{5c}/qv\"}" },
	        // Four hexadecimal digits of either case give one character.
	        { "{\"a\":\"\\u00e9\\u00C9\\u20AC\"}", OK, "", -1, "{\"a\":\"\\u{e9}\\u{c9}\\u{20ac}\"}" },
	        { "{\"a\":\"x\\u0041y\"}", OK, "", -1, "{\"a\":\"xAy\"}" },
	        // A surrogate pair gives one character; a lone surrogate U+FFFD, and
	        // what follows it is read on its own.
	        { "{\"a\":\"\\ud83d\\ude00\"}", OK, "", -1, "{\"a\":\"\\u{1f600}\"}" },
	        { "{\"a\":\"\\uDBFF\\uDFFF\"}", OK, "", -1, "{\"a\":\"\\u{10ffff}\"}" },
	        { "{\"a\":\"\\ud83d\"}", OK, "", -1, "{\"a\":\"\\u{fffd}\"}" },
	        { "{\"a\":\"\\ude00x\"}", OK, "", -1, "{\"a\":\"\\u{fffd}x\"}" },
	        { "{\"a\":\"\\ud83dx\"}", OK, "", -1, "{\"a\":\"\\u{fffd}x\"}" },
	        { "{\"a\":\"\\ud83d\\u0041\"}", OK, "", -1, "{\"a\":\"\\u{fffd}A\"}" },
	        { "{\"a\":\"\\ud83d\\ud83d\\ude00\"}", OK, "", -1, "{\"a\":\"\\u{fffd}\\u{1f600}\"}" },
	        { "{\"a\":\"\\ude00\\ud83d\"}", OK, "", -1, "{\"a\":\"\\u{fffd}\\u{fffd}\"}" },
	        // A String ends at its first zero: a zero escape, in a key or a
	        // value, stands for U+FFFD as a lone surrogate does.
	        { "{\"a\":\"\\u0000\"}", OK, "", -1, "{\"a\":\"\\u{fffd}\"}" },
	        { "{\"a\":\"x\\u0000y\\u0000\"}", OK, "", -1, "{\"a\":\"x\\u{fffd}y\\u{fffd}\"}" },
	        { "{\"foo\\u0000bar\": 42}", OK, "", -1, "{\"foo\\u{fffd}bar\":42r}" },
	        { "{\"a\":\"\\ud83d\\u0000\"}", OK, "", -1, "{\"a\":\"\\u{fffd}\\u{fffd}\"}" },
	        // Text that is not ASCII arrives decoded and stays as it is.
	        { "{\"caf\xC3\xA9\":\"\xF0\x9F\x98\x80\"}", OK, "", -1, "{\"caf\\u{e9}\":\"\\u{1f600}\"}" },
	        // A string holding a quote after an escape reads to the right quote.
	        { "{\"a\":\"\\\\\",\"b\":\"\\\\\\\"\"}", OK, "", -1, "{\"a\":\"\\u{5c}\",\"b\":\"\\u{5c}\\u{22}\"}" },
	        { "{\"a\":\"\"}", OK, "", -1, "{\"a\":\"\"}" },
	});
}

TEST(JSON, FailuresGiveTheirMessageAndLine) {
	check_parse_rows({
	        { "", ERR_PARSE_ERROR, "Expected '{'", 0, "{}" },
	        { "[1]", ERR_PARSE_ERROR, "Expected '{'", 0, "{}" },
	        { "[\"\\u0000\"]", ERR_PARSE_ERROR, "Expected '{'", 0, "{}" },
	        { "\"a\"", ERR_PARSE_ERROR, "Expected '{'", 0, "{}" },
	        { "\n\n  5", ERR_PARSE_ERROR, "Expected '{'", 2, "{}" },
	        // Whitespace after the last member reaches the end of the text.
	        { "{\"a\":1 ", ERR_PARSE_ERROR, "Expected '}' or ','", 0, "{\"a\":1r}" },
	        { "{\"a\":[1 ", ERR_PARSE_ERROR, "Expected ','", 0, "{}" },
	        { "{ ", ERR_PARSE_ERROR, "Expected key", 0, "{}" },
	        { "{\"a\" ", ERR_PARSE_ERROR, "Expected ':'", 0, "{}" },
	        { "{\"a\": ", ERR_PARSE_ERROR, "Expected value, got EOF.", 0, "{}" },
	        { "{\"a\":[,]}", ERR_PARSE_ERROR, "Expected value, got ','.", 0, "{}" },
	        { "{\"a\":]}", ERR_PARSE_ERROR, "Expected value, got ']'.", 0, "{}" },
	        { "{\"a\":}", ERR_PARSE_ERROR, "Expected value, got '}'.", 0, "{}" },
	        { "{\"a\"::1}", ERR_PARSE_ERROR, "Expected value, got ':'.", 0, "{}" },
	        { "{,}", ERR_PARSE_ERROR, "Expected key", 0, "{}" },
	        { "{1:2}", ERR_PARSE_ERROR, "Expected key", 0, "{}" },
	        { "{\"a\" 1}", ERR_PARSE_ERROR, "Expected ':'", 0, "{}" },
	        { "{\"a\":1 \"b\":2}", ERR_PARSE_ERROR, "Expected '}' or ','", 0, "{\"a\":1r}" },
	        { "{\"a\":[1 2]}", ERR_PARSE_ERROR, "Expected ','", 0, "{}" },
	        { "{\"a\":tru}", ERR_PARSE_ERROR, "Expected 'true','false' or 'null', got 'tru'.", 0, "{}" },
	        { "{\"a\":True}", ERR_PARSE_ERROR, "Expected 'true','false' or 'null', got 'True'.", 0, "{}" },
	        { "{\"a\":nan}", ERR_PARSE_ERROR, "Expected 'true','false' or 'null', got 'nan'.", 0, "{}" },
	        { "{\"a\":+1}", ERR_PARSE_ERROR, "Unexpected character.", 0, "{}" },
	        { "{\"a\":.5}", ERR_PARSE_ERROR, "Unexpected character.", 0, "{}" },
	        { "{\"a\":1.5.2}", ERR_PARSE_ERROR, "Unexpected character.", 0, "{\"a\":1.5r}" },
	        { "{'a':1}", ERR_PARSE_ERROR, "Unexpected character.", 0, "{}" },
	        { "{\"a\":1}", OK, "", -1, "{\"a\":1r}" },
	        { "{\"caf\xC3\xA9\":\xC3\xA9}", ERR_PARSE_ERROR, "Unexpected character.", 0, "{}" },
	        // A minus sign without digits reads as a number that does not move
	        // the reader on: the same sign is then where a comma is due.
	        { "{\"a\":-}", ERR_PARSE_ERROR, "Expected '}' or ','", 0, "{\"a\":-0r}" },
	        { "{\"a\":[-]}", ERR_PARSE_ERROR, "Expected ','", 0, "{}" },
	        // Strings.
	        { "{\"a\":\"abc", ERR_PARSE_ERROR, "Unterminated String", 0, "{}" },
	        { "{\"a\":\"abc\\", ERR_PARSE_ERROR, "Unterminated String", 0, "{}" },
	        { "{\"a\":\"\\u12", ERR_PARSE_ERROR, "Unterminated String", 0, "{}" },
	        { "{\"a\":\"\\u00g0\"}", ERR_PARSE_ERROR, "Malformed hex constant in string", 0, "{}" },
	        { "{\"a\":\"\\u12\"}", ERR_PARSE_ERROR, "Malformed hex constant in string", 0, "{}" },
	        { "{\"a\":\"\\u\"}", ERR_PARSE_ERROR, "Malformed hex constant in string", 0, "{}" },
	        // A broken escape after a high surrogate fails as itself.
	        { "{\"a\":\"\\ud83d\\uzzzz\"}", ERR_PARSE_ERROR, "Malformed hex constant in string", 0, "{}" },
	        { "{\"a\":\"\\ud83d\\u", ERR_PARSE_ERROR, "Unterminated String", 0, "{}" },
	        // Members stored before the failure stay.
	        { "{\"a\":1,\"b\":[1,2],\"c\":x}", ERR_PARSE_ERROR, "Expected 'true','false' or 'null', got 'x'.", 0,
	                "{\"a\":1r,\"b\":[1r,2r]}" },
	        // Line breaks before the failure are counted, raw ones inside strings
	        // and escaped ones too.
	        { "{\n\"a\":1,\n\"b\":x}", ERR_PARSE_ERROR, "Expected 'true','false' or 'null', got 'x'.", 2, "{\"a\":1r}" },
	        { "{\"a\":\"one\ntwo\",\n\"b\":?}", ERR_PARSE_ERROR, "Unexpected character.", 2, "{\"a\":\"one\\u{a}two\"}" },
	        { "{\"a\":\"x\\\ny\\q\n\\u12\"}", ERR_PARSE_ERROR, "Malformed hex constant in string", 2, "{}" },
	        { "{\r\n\r\n\r\n\"a\":?", ERR_PARSE_ERROR, "Unexpected character.", 3, "{}" },
	});
}

/* Cases named as in the public JSON parsing test suites: y_ must read, n_
 * must fail, i_ is where this reader is lenient by design and reads. The
 * suites' top-level scalars and arrays are wrapped in an object here, since
 * the top level must be one. */
TEST(JSON, AcceptAndRejectPairs) {
	struct Case {
		const char *name;
		const char *text;
		bool reads;
	};
	const Case cases[] = {
		{ "y_object_empty", "{}", true },
		{ "y_object_basic", "{\"asd\":\"sdf\"}", true },
		{ "y_object_duplicated_key", "{\"a\":\"b\",\"a\":\"c\"}", true },
		{ "y_object_empty_key", "{\"\":0}", true },
		{ "y_object_escaped_null_in_key", "{\"foo\\u0000bar\": 42}", true },
		{ "y_object_long_strings", "{\"x\":[{\"id\": \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"}], \"id\": \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"}", true },
		{ "y_object_simple", "{\"a\":[]}", true },
		{ "y_object_with_newlines", "{\n\"a\": \"b\"\n}", true },
		{ "y_array_arraysWithSpaces", "{\"v\":[[]   ]}", true },
		{ "y_array_heterogeneous", "{\"v\":[null, 1, \"1\", {}]}", true },
		{ "y_array_with_leading_space", "{\"v\": [1]}", true },
		{ "y_number_0e+1", "{\"v\":[0e+1]}", true },
		{ "y_number_0e1", "{\"v\":[0e1]}", true },
		{ "y_number_after_space", "{\"v\":[ 4]}", true },
		{ "y_number_double_close_to_zero", "{\"v\":[-0.000000000000000000000000000000000000000000000000000000000000000000000000000001]}", true },
		{ "y_number_int_with_exp", "{\"v\":[20e1]}", true },
		{ "y_number_minus_zero", "{\"v\":[-0]}", true },
		{ "y_number_negative_int", "{\"v\":[-123]}", true },
		{ "y_number_real_capital_e_neg_exp", "{\"v\":[1E-2]}", true },
		{ "y_number_real_fraction_exponent", "{\"v\":[123.456e78]}", true },
		{ "y_number_real_pos_exponent", "{\"v\":[1e+2]}", true },
		{ "y_string_1_2_3_bytes_UTF-8_sequences", "{\"v\":[\"\\u0060\\u012a\\u12AB\"]}", true },
		{ "y_string_accepted_surrogate_pair", "{\"v\":[\"\\uD801\\udc37\"]}", true },
		{ "y_string_allowed_escapes", "{\"v\":[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"]}", true },
		{ "y_string_comments", "{\"v\":[\"a/*b*/c/*d//e\"]}", true },
		{ "y_string_in_array_with_leading_space", "{\"v\":[ \"asd\"]}", true },
		{ "y_string_nonCharacterInUTF-8_U+FFFF", "{\"v\":[\"\xEF\xBF\xBF\"]}", true },
		{ "y_string_unicode_escaped_double_quote", "{\"v\":[\"\\u0022\"]}", true },
		{ "y_structure_whitespace_array", "{\"v\": [] }", true },
		{ "n_array_1_true_without_comma", "{\"v\":[1 true]}", false },
		{ "n_array_colon_instead_of_comma", "{\"v\":[\"\": 1]}", false },
		{ "n_array_double_comma", "{\"v\":[1,,2]}", false },
		{ "n_array_just_comma", "{\"v\":[,]}", false },
		{ "n_array_missing_value", "{\"v\":[   , \"\"]}", false },
		{ "n_array_unclosed_with_new_lines", "{\"v\":[1,\n1\n,1", true }, // i_: ends right after a value
		{ "n_incomplete_false", "{\"v\":[fals]}", false },
		{ "n_incomplete_null", "{\"v\":[nul]}", false },
		{ "n_number_+1", "{\"v\":[+1]}", false },
		{ "n_number_.-1", "{\"v\":[.-1]}", false },
		{ "n_number_Inf", "{\"v\":[Inf]}", false },
		{ "n_number_NaN", "{\"v\":[NaN]}", false },
		{ "n_number_hex_1_digit", "{\"v\":[0x1]}", false },
		{ "n_number_starting_with_dot", "{\"v\":[.123]}", false },
		{ "n_object_bad_value", "{\"v\":[\"x\", truth]}", false },
		{ "n_object_comma_instead_of_colon", "{\"x\", null}", false },
		{ "n_object_double_colon", "{\"x\"::\"b\"}", false },
		{ "n_object_missing_colon", "{\"a\" b}", false },
		{ "n_object_missing_key", "{:\"b\"}", false },
		{ "n_object_missing_value", "{\"a\":", true }, // i_: left open after the colon
		{ "n_object_non_string_key", "{1:1}", false },
		{ "n_object_single_quote", "{'a':0}", false },
		{ "n_object_unquoted_key", "{a: \"b\"}", false },
		{ "n_string_escape_x", "{\"v\":[\"\\x00\"]}", true }, // i_: any letter stands for itself
		{ "n_string_incomplete_escaped_character", "{\"v\":[\"\\u00A\"]}", false },
		{ "n_string_invalid_unicode_escape", "{\"v\":[\"\\uqqqq\"]}", false },
		{ "n_string_single_quote", "{\"v\":['single quote']}", false },
		{ "n_string_unescaped_newline", "{\"v\":[\"new\nline\"]}", true }, // i_: raw line breaks stay
		{ "n_structure_array_with_unclosed_string", "{\"v\":[\"asd]}", false },
		{ "n_structure_open_array_object", "{\"v\":[{\"\":[{\"\":", true }, // i_: left open after a colon
		{ "n_structure_unclosed_object", "{\"asd\":\"asd\"", true }, // i_: ends right after a value
		{ "n_structure_trailing_#", "{\"a\":\"b\"}#{}", true }, // i_: nothing after the object is read
		{ "i_object_trailing_comma", "{\"id\":0,}", true },
		{ "i_array_extra_comma", "{\"v\":[\"\",]}", true },
		{ "i_structure_object_with_trailing_garbage", "{\"a\": true} \"x\"", true },
		{ "n_structure_top_level_array", "[1]", false },
		{ "n_structure_top_level_scalar", "2", false },
		{ "n_structure_whitespace_only", " ", false },
		{ "n_structure_object_unclosed_no_value", "{\"\":", true }, // i_: left open after the colon
		{ "n_structure_angle_bracket_null", "{\"v\":[<null>]}", false },
		{ "n_structure_unicode_identifier", "{\"v\":\xC3\xA5}", false },
		{ "n_string_1_surrogate_then_escape_u1x", "{\"v\":[\"\\uD800\\u1x\"]}", false },
		{ "y_string_null_escape", "{\"v\":[\"\\u0000\"]}", true },
		{ "y_string_null_escape as it is", "[\"\\u0000\"]", false }, // refused for its top-level array alone
		{ "n_string_escaped_zero", "{\"v\":[\"\\0\"]}", true }, // i_: any character stands for itself
	};
	for (const Case &c : cases) {
		Parsed p = parse(c.text);
		EXPECT_EQ(p.err == OK, c.reads) << c.name << ": " << p.message;
	}
}

TEST(JSON, NestingStopsAtTheLimit) {
	// The top-level object is the first of 128 containers.
	for (int depth : { 127, 128 }) {
		std::string text = "{\"a\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
		Parsed p = parse(text.c_str());
		EXPECT_EQ(p.err, OK) << depth;
	}
	std::string deep = "{\"a\":" + std::string(128, '[') + std::string(128, ']') + "}";
	Parsed p = parse(deep.c_str());
	EXPECT_EQ(p.err, ERR_PARSE_ERROR);
	EXPECT_EQ(p.message, "Too many nested arrays and objects (more than 128)");
	EXPECT_TRUE(p.value.has("a") == false);

	std::string objects = "{";
	for (int i = 0; i < 128; i++)
		objects += "\"k\":{";
	p = parse(objects.c_str());
	EXPECT_EQ(p.err, ERR_PARSE_ERROR);
	EXPECT_EQ(p.message, "Too many nested arrays and objects (more than 128)");

	// Far beyond the limit: the failure comes without a crash, and as fast.
	std::string hostile = "{\"a\":" + std::string(100000, '[');
	p = parse(hostile.c_str());
	EXPECT_EQ(p.err, ERR_PARSE_ERROR);
	EXPECT_EQ(p.message, "Too many nested arrays and objects (more than 128)");
	hostile = "{\"a\":" + std::string(100000, '{');
	p = parse(hostile.c_str());
	EXPECT_EQ(p.err, ERR_PARSE_ERROR);
	EXPECT_EQ(p.message, "Expected key");
}

TEST(JSON, ReadsIntoTheCallersDictionary) {
	Dictionary d;
	d["z"] = 5;
	String message = "untouched";
	int line = 77;
	EXPECT_EQ(JSON::parse("{\"a\":{\"b\":[1]}}", d, message, line), OK);
	// A success leaves the error text and line as they were.
	EXPECT_EQ(utf8(message), "untouched");
	EXPECT_EQ(line, 77);
	EXPECT_EQ(describe(d), "{\"a\":{\"b\":[1r]},\"z\":5i}");
	EXPECT_FALSE(d.is_shared());
	// Containers read from the text are shared.
	Dictionary inner = d["a"];
	EXPECT_TRUE(inner.is_shared());
	Array list = inner["b"];
	EXPECT_TRUE(list.is_shared());

	// A parsed key replaces the value of one already there.
	EXPECT_EQ(JSON::parse("{\"z\":\"new\"}", d, message, line), OK);
	EXPECT_EQ(describe(d["z"]), "\"new\"");
	EXPECT_EQ(d.size(), 2);
}

TEST(JSON, LongAndManyStringsAndArrays) {
	// Strings and arrays of every size around the buffers' growth steps, with
	// an escape at either end or none.
	for (int n : { 1, 2, 15, 16, 17, 63, 64, 65, 1000, 4097 }) {
		std::string plain(n, 'x');
		std::string text = "{\"plain\":\"" + plain + "\",\"escaped\":\"\\n" + plain + "\\u00e9\",\"list\":[";
		for (int i = 0; i < n; i++)
			text += (i ? "," : "") + std::to_string(i);
		text += "]}";
		Parsed p = parse(text.c_str());
		ASSERT_EQ(p.err, OK) << n;
		EXPECT_EQ(utf8(p.value["plain"]), plain);
		EXPECT_EQ(utf8(p.value["escaped"]), "\n" + plain + "\xC3\xA9");
		Array list = p.value["list"];
		ASSERT_EQ(list.size(), n);
		EXPECT_EQ(list[n - 1].operator double(), n - 1);
	}
}

TEST(JSON, SpecialCharactersAtEveryPosition) {
	// One character that ends a plain run, at every place of texts of every
	// length around the reader's and writer's blocks of four.
	struct Special {
		const char *in_text; // as it stands in the JSON text
		CharType code; // what it reads as
		const char *printed; // how the writer writes it back
		int lines; // line breaks it holds
	};
	const Special specials[] = {
		{ "\n", '\n', "\\n", 1 },
		{ "\\n", '\n', "\\n", 0 },
		{ "\\\"", '"', "\\\"", 0 },
		{ "\\\\", '\\', "\\\\", 0 },
		{ "\\u0001", 1, "\\u0001", 0 },
		{ "\x1f", 0x1f, "\\u001f", 0 },
		{ "\xC3\xA9", 0xE9, "\xC3\xA9", 0 },
	};
	for (const Special &sp : specials) {
		for (int length = 1; length <= 13; length++) {
			for (int at = 0; at < length; at++) {
				std::string before(at, 'a');
				std::string after(length - at - 1, 'b');
				std::string text = "{\"k\":\"" + before + sp.in_text + after + "\",\n\"x\":?}";
				Parsed p = parse(text.c_str());
				ASSERT_EQ(p.err, ERR_PARSE_ERROR) << text;
				EXPECT_EQ(p.line, 1 + sp.lines) << text;
				String expected = String(before.c_str()) + String::chr(sp.code) + String(after.c_str());
				ASSERT_TRUE(p.value.has("k")) << text;
				EXPECT_EQ(describe(p.value["k"]), describe_text(expected)) << text;
				EXPECT_EQ(utf8(JSON::print(p.value)), "{\"k\":\"" + before + sp.printed + after + "\"}") << text;
			}
		}
	}
}

/* ------------------------------------------------------------------ print */

namespace {

String print_value(const Variant &p_value) {
	Dictionary d;
	d["v"] = p_value;
	return JSON::print(d);
}

} // namespace

TEST(JSON, PrintsEveryKindOfValue) {
	DVector<int> ints;
	ints.push_back(1);
	ints.push_back(-2);
	DVector<real_t> reals;
	reals.push_back(0.5);
	reals.push_back(0.1f);
	DVector<String> strings;
	strings.push_back("a");
	strings.push_back("\"b\"");
	DVector<uint8_t> raw;
	raw.push_back(1);
	Array nested;
	nested.push_back(Variant());
	nested.push_back(Array());
	nested.push_back(Dictionary());
	struct Row {
		Variant value;
		const char *text;
	};
	const Row rows[] = {
		{ Variant(), "null" },
		{ true, "true" },
		{ false, "false" },
		{ 0, "0" },
		{ -5, "-5" },
		{ 2147483647, "2147483647" },
		// REALs: the shortest text that reads back as the same double, with no
		// point when integral; JSON has no infinities or NaN.
		{ 3.0, "3" },
		{ 0.5, "0.5" },
		{ 2.0, "2" },
		{ 0.1, "0.1" },
		{ 0.0000001, "1e-07" },
		{ -0.0, "-0" },
		{ 1e21, "1e+21" },
		{ 123456789.125, "123456789.125" },
		{ 0.30000000000000004, "0.30000000000000004" },
		{ 1.7976931348623157e308, "1.7976931348623157e+308" },
		{ 5e-324, "5e-324" },
		{ (double)0.1f, "0.10000000149011612" },
		{ INFINITY, "null" },
		{ -INFINITY, "null" },
		{ NAN, "null" },
		// Texts, escaped as json_escape does; other control characters take
		// the six-character form, the vertical tab among them.
		{ "plain", "\"plain\"" },
		{ "", "\"\"" },
		{ "a\\b\"c/", "\"a\\\\b\\\"c/\"" },
		{ chars({ 8, 12, 10, 13, 9 }), "\"\\b\\f\\n\\r\\t\"" },
		{ chars({ 11, 1, 31, 127 }), "\"\\u000b\\u0001\\u001f\x7f\"" },
		{ String::utf8("caf\xC3\xA9 \xF0\x9F\x98\x80"), "\"caf\xC3\xA9 \xF0\x9F\x98\x80\"" },
		// Containers; pool arrays of ints, reals and texts as arrays.
		{ nested, "[null, [], {}]" },
		{ ints, "[1, -2]" },
		{ reals, "[0.5, 0.10000000149011612]" },
		{ strings, "[\"a\", \"\\\"b\\\"\"]" },
	};
	for (const Row &r : rows) {
		String expected = "{\"v\":" + String::utf8(r.text) + "}";
		EXPECT_EQ(utf8(print_value(r.value)), utf8(expected)) << r.text;
	}
	EXPECT_EQ(utf8(JSON::print(Dictionary())), "{}");

	// Everything else as its text, quoted and escaped.
	DVector<Vector2> points;
	points.push_back(Vector2(1, 2));
	const Variant quoted[] = { Vector2(1, 2.5), Rect2(1, 2, 3, 4), Vector3(1, 2, 3), Matrix32(), Plane(1, 0, 0, 2), Quat(),
		AABB(), Matrix3(), Transform(), Color(1, 0, 0, 1), NodePath("a/b:c"), RID(), raw, points, Image() };
	for (const Variant &v : quoted) {
		String text = v;
		EXPECT_EQ(utf8(print_value(v)), "{\"v\":\"" + utf8(text.json_escape()) + "\"}") << utf8(text);
	}
	EXPECT_EQ(utf8(print_value(Vector2(1, 2.5))), "{\"v\":\"(1, 2.5)\"}");
}

TEST(JSON, RealsPrintInTheirShortestText) {
	// The shortest text that reads back is unique up to its form, and
	// std::to_chars writes it with the shorter form (fixed on a tie): values
	// of every shape, those documents hold most (integers, a few decimals,
	// powers of ten) around every boundary of the forms among them.
	std::mt19937_64 rng(4);
	std::vector<double> values = { 1e15, 999999999999999.0, 1e15 - 0.5, 1e-7, 9.999999999999999e-8, 1e-6, 0.0001, 0.00012,
		0.001, 0.0012, 0.0123, 1000000, 100000, 1500, 1e14, 123456789012345.0, 0.1, 0.2, 0.3, 1.0 / 3, 2.0 / 3, 100, 10,
		1, 0.5, 4.35, 0.000123456789012345, 5e-324, 1.7976931348623157e308, 9007199254740993.0 };
	for (int i = 0; i < 30000; i++) {
		double magnitude = std::pow(10.0, (double)(int)(rng() % 30) - 12);
		double v = std::uniform_real_distribution<double>(-1, 1)(rng) * magnitude;
		switch (rng() % 4) {
			case 0: {
				double scale = std::pow(10.0, (double)(int)(rng() % 12));
				v = std::round(v * scale) / scale; // a few decimals
			} break;
			case 1:
				v = std::round(v);
				break;
			case 2: {
				uint64_t b = rng();
				memcpy(&v, &b, sizeof(v));
			} break;
			default:
				break;
		}
		if (std::isfinite(v))
			values.push_back(v);
	}
	for (double v : values) {
		char buf[64];
		std::to_chars_result r = std::to_chars(buf, buf + sizeof(buf), v);
		std::string expected = "{\"v\":" + std::string(buf, r.ptr) + "}";
		ASSERT_EQ(utf8(print_value(v)), expected);
	}
}

TEST(JSON, PrintsKeysInKeyListOrderAsTexts) {
	// Every write to a dictionary of one holder turns its key order around,
	// and one with two holders is copied: odd and even counts of writes, and
	// a copy, all print in the order get_key_list gives.
	const Variant keys_to_write[] = { 5, "b", Vector2(3, 4), 2.5, "a", "longer key", -7, "\"q\"", 100, "z" };
	for (int n = 1; n <= 10; n++) {
		for (bool held : { false, true }) {
			Dictionary d;
			Dictionary holder;
			for (int i = 0; i < n; i++) {
				if (held && i == n / 2)
					holder = d;
				d[keys_to_write[i]] = i;
			}
			const Dictionary &read = d;
			List<Variant> keys;
			read.get_key_list(&keys);
			std::string expected = "{";
			for (const List<Variant>::Element *e = keys.front(); e; e = e->next()) {
				if (e != keys.front())
					expected += ", ";
				expected += "\"" + utf8(String(e->get()).json_escape()) + "\":" + std::to_string(read[e->get()].operator int());
			}
			expected += "}";
			EXPECT_EQ(utf8(JSON::print(d)), expected) << n << (held ? " held" : "");
		}
	}
	Dictionary d;
	d[5] = 1;
	d["b"] = Vector2(1, 2);
	std::string text = utf8(JSON::print(d));
	EXPECT_NE(text.find("\"5\":1"), std::string::npos) << text;
	EXPECT_NE(text.find("\"b\":\"(1, 2)\""), std::string::npos) << text;
}

TEST(JSON, PrintedTextReadsBackAsTheSameValues) {
	Dictionary d;
	d["three"] = 3.0;
	d["int"] = 7;
	d["vt"] = chars({ 'a', 11, 'b' });
	d["tiny"] = 1e-300;
	d["big"] = 1.2345678901234567e300;
	d["odd"] = 0.1 + 0.2;
	Array a;
	a.push_back(-1.5);
	a.push_back("\\u0041 \"q\"");
	d["list"] = a;
	Dictionary back;
	String message;
	int line = 0;
	ASSERT_EQ(JSON::parse(JSON::print(d), back, message, line), OK) << utf8(message);
	// The REAL 3.0 reads back as the REAL 3; an INT reads back as a REAL.
	EXPECT_EQ(describe(back),
	        "{\"big\":1.2345678901234567e+300r,\"int\":7r,\"list\":[-1.5r,\"\\u{5c}u0041 \\u{22}q\\u{22}\"],"
	        "\"odd\":0.30000000000000004r,\"three\":3r,\"tiny\":1e-300r,\"vt\":\"a\\u{b}b\"}");
}

TEST(JSON, ContainersThatHoldThemselvesPrintAsNull) {
	ReportCapture capture;
	// Shared, so that writing one does not detach it from the copy it holds.
	Dictionary d(true);
	d["self"] = d;
	EXPECT_EQ(utf8(JSON::print(d)), "{\"self\":null}");
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().error, "A container holds itself: it is written to JSON as null.");

	// Twice over: each place is null, and one report for the whole text.
	capture.clear();
	d["again"] = d;
	std::string text = utf8(JSON::print(d));
	EXPECT_TRUE(text == "{\"self\":null, \"again\":null}" || text == "{\"again\":null, \"self\":null}") << text;
	EXPECT_EQ(capture.count(), 1u);

	// Through an array, and a shared array holding itself.
	capture.clear();
	Array through(true);
	Dictionary outer(true);
	outer["list"] = through;
	through.push_back(outer);
	through.push_back(1);
	EXPECT_EQ(utf8(JSON::print(outer)), "{\"list\":[null, 1]}");
	Array loop(true);
	loop.push_back(loop);
	Dictionary holder;
	holder["loop"] = loop;
	EXPECT_EQ(utf8(JSON::print(holder)), "{\"loop\":[null]}");
	EXPECT_EQ(capture.count(), 2u);

	// The same container twice side by side is no loop.
	capture.clear();
	Dictionary leaf;
	leaf["x"] = 1;
	Array twice;
	twice.push_back(leaf);
	twice.push_back(leaf);
	EXPECT_EQ(utf8(print_value(twice)), "{\"v\":[{\"x\":1}, {\"x\":1}]}");
	EXPECT_TRUE(capture.empty());

	// Break the loops, or their records would never be freed.
	d.clear();
	through.clear();
	loop.clear();
}

TEST(JSON, PrintingStopsAtTheNestingLimit) {
	ReportCapture capture;
	// 128 containers print whole and read back; one more is null.
	Array inner;
	for (int i = 0; i < 126; i++) {
		Array outer;
		outer.push_back(inner);
		inner = outer;
	}
	Dictionary top;
	top["a"] = inner;
	String text = JSON::print(top);
	EXPECT_TRUE(capture.empty());
	EXPECT_EQ(text.length(), 5 + 127 * 2 + 1);
	Dictionary back;
	String message;
	int line = 0;
	EXPECT_EQ(JSON::parse(text, back, message, line), OK);

	Array deeper;
	deeper.push_back(inner);
	top["a"] = deeper;
	text = JSON::print(top);
	EXPECT_EQ(utf8(text), "{\"a\":" + std::string(127, '[') + "null" + std::string(127, ']') + "}");
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().error, "Too many nested arrays and dictionaries (more than 128): the innermost are written to JSON as null.");
}

TEST(JSON, AValueWrittenFarPastItsSizeIsRefusedWhole) {
	// A shared container is printed each time it is reached: 20 levels of
	// dictionaries, each holding the one before twice, print a million
	// leaves and read back; 40 levels would be 2^40, and give no text.
	ReportCapture capture;
	for (int levels : { 10, 20 }) {
		SCOPED_TRACE(levels);
		Dictionary top = shared_diamond(levels, true);
		String text = JSON::print(top);
		Dictionary back;
		String message;
		int line = 0;
		ASSERT_EQ(JSON::parse(text, back, message, line), OK);
		for (int i = 2; i < levels; i++)
			back = back["a"];
		EXPECT_EQ(utf8(JSON::print(back)), "{\"a\":{\"a\":1, \"b\":1}, \"b\":{\"a\":1, \"b\":1}}");
	}
	EXPECT_TRUE(capture.empty());
	for (bool dictionaries : { false, true }) {
		Dictionary top;
		top["v"] = shared_diamond(40, dictionaries);
		EXPECT_EQ(utf8(JSON::print(top)), "");
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().error, WrittenSize::report());
		capture.clear();
	}
}

TEST(JSON, TextsAndKeysWrittenPastWhatAStringHoldsAreRefusedWhole) {
	// One text of 1 MiB held 600 times is 629 million characters printed,
	// more than one String holds; 28 levels of shared arrays as a key print
	// 2^28 leaves. Both give no text, with the count's report, at once.
	const Array texts = one_text_held(600);
	struct Row {
		const char *what;
		Variant key, value;
		const char *report;
	};
	const Row rows[] = {
		{ "600 times 1 MiB", "v", texts, WrittenSize::text_report() },
		{ "28 levels of arrays as a key", shared_diamond(28), 1, WrittenSize::report() },
		{ "28 levels of dictionaries as a key", shared_diamond(28, true), 1, WrittenSize::report() },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		Dictionary top;
		top[row.key] = row.value;
		ReportCapture capture;
		EXPECT_EQ(utf8(JSON::print(top)), "");
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().error, row.report);
	}
}

/* -------------------------------------------------------- Dictionary methods */

TEST(JSON, DictionaryMethods) {
	ReportCapture capture;
	Dictionary d;
	d["keep"] = 1;
	// The empty text changes nothing and passes.
	EXPECT_EQ(d.parse_json(""), OK);
	EXPECT_EQ(d.size(), 1);
	EXPECT_TRUE(capture.empty());

	EXPECT_EQ(d.parse_json("{\"a\":[1,\"b\"],\"keep\":2}"), OK);
	EXPECT_EQ(describe(d), "{\"a\":[1r,\"b\"],\"keep\":2r}");
	EXPECT_TRUE(capture.empty());

	// A failure is reported with its line and reason, then as the failed
	// check; what was read stays.
	EXPECT_EQ(d.parse_json("{\"c\":true,\"d\":?}"), ERR_PARSE_ERROR);
	EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "Can't parse the JSON text at line 1: Unexpected character.", "Condition ' err!=OK ' is true. returned: err" }));
	EXPECT_EQ(capture.last().function, "parse_json");
	EXPECT_EQ(describe(d["c"]), "true");
	EXPECT_FALSE(d.has("d"));

	Dictionary small;
	small["x"] = "y";
	EXPECT_EQ(utf8(small.to_json()), "{\"x\":\"y\"}");
	EXPECT_EQ(utf8(Dictionary().to_json()), "{}");
	EXPECT_EQ(utf8(small.to_json()), utf8(JSON::print(small)));
}

TEST(JSON, DictionaryReportsTheLineAndReasonOfAFailure) {
	// The line counts from 1, as an editor shows it; the reason is the reader's.
	struct Row {
		const char *text;
		const char *report;
	};
	const Row rows[] = {
		{ "{\"a\": 1, ?}", "Can't parse the JSON text at line 1: Unexpected character." },
		{ "{\n\"a\": 1,\n\"b\": 2,,\n}", "Can't parse the JSON text at line 3: Expected key" },
		{ "{\"a\":\n[1,\n2\n3]}", "Can't parse the JSON text at line 4: Expected ','" },
		{ "{\"s\": \"new\nline\", \"t\": tru}", "Can't parse the JSON text at line 2: Expected 'true','false' or 'null', got 'tru'." },
		{ "{\"a\": \"open", "Can't parse the JSON text at line 1: Unterminated String" },
		{ "[1, 2]", "Can't parse the JSON text at line 1: Expected '{'" },
	};
	for (const Row &r : rows) {
		ReportCapture capture;
		Dictionary d;
		EXPECT_EQ(d.parse_json(String::utf8(r.text)), ERR_PARSE_ERROR) << r.text;
		ASSERT_EQ(capture.count(), 2u) << r.text;
		EXPECT_EQ(capture.reports[0].error, r.report) << r.text;
		EXPECT_EQ(capture.reports[0].function, "parse_json") << r.text;
	}
}

TEST(JSON, TokenNames) {
	const char *names[] = { "'{'", "'}'", "'['", "']'", "identifier", "string", "number", "':'", "','", "EOF" };
	for (int i = 0; i < JSON::TOKEN_MAX; i++)
		EXPECT_STREQ(JSON::token_name((JSON::TokenType)i), names[i]);
}
