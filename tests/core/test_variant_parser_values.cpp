// Values of the text form: keywords, containers, constructor forms, images,
// input events and resource references, with every message the parser gives,
// the nesting limit and what text from outside the project may load.
#include <gtest/gtest.h>

#include <cmath>

#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "tests/core/variant_parser_helpers.h"
#include "tests/support/report_capture.h"

namespace {

// Feeds short texts to the value parser and checks the resulting Variant, or the error code and
// the exact message. Most tests are tables: ok and fails build the rows, and check_rows parses
// each from a string stream and compares. Tests that depend on a file's end, on resource hooks, on
// captured reports or on the stream position call the parse helpers or the parser itself. Messages
// are compared in full, so a change of wording in the parser has to be made here too.
typedef VariantParser VP;

struct ValueRow {
	const char *text;
	Variant value; // when err is OK
	Error err;
	const char *message; // when err is not OK
};

// The empty message only fills the field, since check_rows does not look at it when OK is
// expected.
ValueRow ok(const char *p_text, const Variant &p_value) {
	return { p_text, p_value, OK, "" };
}
// The default code fits nearly every row. Text with no value in it passes ERR_FILE_EOF with an
// empty message, which lets a caller tell "nothing there" from "something wrong".
ValueRow fails(const char *p_text, const char *p_message, Error p_err = ERR_PARSE_ERROR) {
	return { p_text, Variant(), p_err, p_message };
}

void check_rows(const std::vector<ValueRow> &p_rows) {
	for (const ValueRow &row : p_rows) {
		SCOPED_TRACE(row.text);
		ParseResult r = parse_text(String::utf8(row.text));
		// A wrong error code ends this function, so the rows after it are not run. A wrong value
		// or message is noted and the loop goes on.
		ASSERT_EQ(r.err, row.err) << r.message;
		if (row.err == OK)
			EXPECT_TRUE(deep_equal(r.value, row.value)) << utf8_of(r.value) << " is not " << utf8_of(row.value);
		else
			EXPECT_EQ(r.message, row.message);
	}
}

// Keywords match in exact case only, so "True" and "Inf" are unknown identifiers. "-inf" reaches
// the parser as one number token, while "inf" is a plain word that the parser turns into a number.
// The nan row needs deep_equal to accept two NaNs as equal, which == on floats does not.
TEST(VariantParserValues, KeywordsAndLiterals) {
	check_rows({
	        ok("true", true),
	        ok("false", false),
	        ok("null", Variant()),
	        ok("nil", Variant()),
	        ok("inf", INFINITY),
	        ok("-inf", -INFINITY),
	        ok("nan", NAN),
	        ok("42", 42),
	        ok("-2.5", -2.5),
	        ok("\"text\"", "text"),
	        ok("#ff0000", Color(1, 0, 0, 1)),
	        fails("True", "Unexpected identifier: 'True'."),
	        fails("Inf", "Unexpected identifier: 'Inf'."),
	        fails("foo", "Unexpected identifier: 'foo'."),
	        fails("]", "Expected value, got ']'."),
	        fails(",", "Expected value, got ','."),
	        fails("=", "Expected value, got '='."),
	        fails("'", "Unexpected character."),
	        fails("", "", ERR_FILE_EOF),
	        fails(" ; nothing\n", "", ERR_FILE_EOF),
	});
}

// One comma may follow the last element, but none may stand in place of an element. Where the text
// stops decides the message: after "1" a comma is due, so "[ 1" gives "Expected ','", while after
// "1," a value is due and the parser gets EOF instead.
TEST(VariantParserValues, Arrays) {
	check_rows({
	        ok("[ ]", Array()),
	        ok("[1,2]", array_of({ 1, 2 })),
	        ok("[ 1, ]", array_of({ 1 })),
	        ok("[ [ ], [ \"a\", [ 3 ] ] ]", array_of({ Array(), array_of({ "a", array_of({ 3 }) }) })),
	        fails("[ , 1 ]", "Expected value, got ','."),
	        fails("[ 1 2 ]", "Expected ','"),
	        fails("[ 1", "Expected ','"), // a string stream never reports its end
	        fails("[ 1,", "Expected value, got EOF."),
	        fails("[ ' ]", "Unexpected character."),
	});
}

TEST(VariantParserValues, Dictionaries) {
	Dictionary one;
	one["a"] = 1;
	// A repeated key is no error, and the later value wins: "a" is 1 first and 2 in the end.
	Dictionary last;
	last["a"] = 2;
	// Keys are parsed as full values, so a number, a Vector2 and even null can be keys.
	Dictionary any_keys;
	any_keys[1] = array_of({ 2 });
	any_keys[Vector2(1, 2)] = "v";
	any_keys[Variant()] = true;
	check_rows({
	        ok("{ }", Dictionary()),
	        ok("{ \"a\": 1 }", one),
	        ok("{ \"a\": 1, }", one),
	        ok("{ \"a\": 1, \"a\": 2 }", last),
	        ok("{ 1: [ 2 ], Vector2( 1, 2 ): \"v\", null: true }", any_keys),
	        fails("{ \"a\" 1 }", "Expected ':'"),
	        fails("{ \"a\": 1 \"b\": 2 }", "Expected '}' or ','"),
	        fails("{ , }", "Expected value, got ','."),
	        fails("{ \"a\": }", "Expected value, got '}'."),
	        fails("{ \"a\": 1", "Expected '}' or ','"),
	        fails("{ \"a\" ' }", "Unexpected character."),
	});
}

// The first two texts are cut where a separator is due, and only there does a file give
// ERR_FILE_CORRUPT, while a string gives "Expected ','" or "Expected '}' or ','". Cut where a
// value is due, or inside a constructor, a file gives a plain parse error as well.
TEST(VariantParserValues, FileEndsInsideContainers) {
	struct Row {
		const char *bytes;
		Error err;
		const char *message;
	} rows[] = {
		{ "[ 1", ERR_FILE_CORRUPT, "Unexpected End of File while parsing array" },
		{ "{ 1: 2", ERR_FILE_CORRUPT, "Unexpected End of File while parsing dictionary" },
		{ "[ 1, ", ERR_PARSE_ERROR, "Expected value, got EOF." },
		{ "Vector2( 1", ERR_PARSE_ERROR, "Expected ',' or ')' in constructor" },
	};
	for (const Row &row : rows) {
		ParseResult r = parse_file(row.bytes);
		EXPECT_EQ(r.err, row.err) << row.bytes;
		EXPECT_EQ(r.message, row.message) << row.bytes;
	}
}

TEST(VariantParserValues, MathConstructors) {
	// The six numbers fill the three vectors in order, two for each: 1 and 2 go to m32[0], 5 and 6
	// to m32[2].
	Matrix32 m32;
	m32[0] = Vector2(1, 2);
	m32[1] = Vector2(3, 4);
	m32[2] = Vector2(5, 6);
	// Used twice: as the Matrix3 value, and as the first nine numbers of the Transform row, whose
	// last three are the origin.
	Matrix3 m3(1, 2, 3, 4, 5, 6, 7, 8, 9);
	// Each argument must be a number, and the count is compared with what the type needs, so one
	// too many fails like one too few. Unlike in an array, a comma before the ')' is an error,
	// because a number has to follow it.
	check_rows({
	        ok("Vector2( 1, 2.5 )", Vector2(1, 2.5)),
	        ok("Vector2\n(\n1\n,\n2 )", Vector2(1, 2)),
	        ok("Vector2( inf, -inf )", Vector2(INFINITY, -INFINITY)),
	        ok("Rect2( 1, 2, 3, 4 )", Rect2(1, 2, 3, 4)),
	        ok("Vector3( 1, 2, 3 )", Vector3(1, 2, 3)),
	        ok("Matrix32( 1, 2, 3, 4, 5, 6 )", m32),
	        ok("Plane( 1, 2, 3, 4 )", Plane(1, 2, 3, 4)),
	        ok("Quat( 1, 2, 3, 4 )", Quat(1, 2, 3, 4)),
	        ok("AABB( 1, 2, 3, 4, 5, 6 )", AABB(Vector3(1, 2, 3), Vector3(4, 5, 6))),
	        ok("Matrix3( 1, 2, 3, 4, 5, 6, 7, 8, 9 )", m3),
	        ok("Transform( 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 )", Transform(m3, Vector3(10, 11, 12))),
	        ok("Color( 0.5, 1, 0, 1 )", Color(0.5, 1, 0, 1)),
	        fails("Vector2( 1 )", "Expected 2 arguments for constructor"),
	        fails("Vector2( 1, 2, 3 )", "Expected 2 arguments for constructor"),
	        fails("Vector2( )", "Expected 2 arguments for constructor"),
	        fails("Rect2( 1 )", "Expected 4 arguments for constructor"),
	        fails("Vector3( 1 )", "Expected 3 arguments for constructor"),
	        fails("AABB( 1 )", "Expected 6 arguments for constructor"),
	        fails("Matrix3( 1 )", "Expected 9 arguments for constructor"),
	        fails("Transform( 1 )", "Expected 12 arguments for constructor"),
	        fails("Vector2( 1, )", "Expected float in constructor"),
	        fails("Vector2( \"1\", 2 )", "Expected float in constructor"),
	        fails("Vector2( 1, ' )", "Expected float in constructor"),
	        fails("Vector2 1", "Expected '(' in constructor"),
	        fails("Vector2( 1 2 )", "Expected ',' or ')' in constructor"),
	});
}

TEST(VariantParserValues, PathsAndRids) {
	check_rows({
	        ok("NodePath( \"a/b:c\" )", NodePath(String("a/b:c"))),
	        ok("RID( 5 )", 5),
	        ok("RID( 2.5 )", 2.5),
	        fails("NodePath 5", "Expected '('"),
	        fails("NodePath( 5 )", "Expected string as argument for NodePath()"),
	        fails("NodePath( \"a\" ]", "Expected ')'"),
	        fails("RID( x )", "Expected number as argument"),
	        fails("RID( 5 ]", "Expected ')'"),
	});
}

// Numbers are converted to the element type: in ByteArray 256 becomes 0 and -1 becomes 255, and in
// IntArray 3.7 becomes 3. Numbers that do not fill a last element are dropped without an error, so
// Vector2Array( 1, 2, 3 ) holds one vector and ColorArray with five numbers one colour.
// StringArray allows a comma after its last string.
TEST(VariantParserValues, PoolArrays) {
	check_rows({
	        ok("ByteArray( 1, 256, -1 )", pool<uint8_t>({ 1, 0, 255 })),
	        ok("ByteArray( )", pool<uint8_t>({})),
	        ok("IntArray( 1, -2, 3.7 )", pool<int>({ 1, -2, 3 })),
	        ok("FloatArray( 1, 2.5, inf )", pool<real_t>({ 1, 2.5, INFINITY })),
	        ok("Vector2Array( 1, 2, 3 )", pool<Vector2>({ Vector2(1, 2) })),
	        ok("Vector3Array( 1, 2, 3, 4, 5, 6 )", pool<Vector3>({ Vector3(1, 2, 3), Vector3(4, 5, 6) })),
	        ok("ColorArray( 1, 2, 3, 4, 5 )", pool<Color>({ Color(1, 2, 3, 4) })),
	        ok("StringArray( )", pool<String>({})),
	        ok("StringArray( \"a\", \"b\", )", pool<String>({ "a", "b" })),
	        fails("StringArray( \"a\" \"b\" )", "Expected ',' or ')'"),
	        fails("StringArray( 1 )", "Expected string"),
	        fails("StringArray 1", "Expected '('"),
	        fails("IntArray( 1, x )", "Expected float in constructor"),
	});
}

// The format comes last here so that it can default to grayscale; image_of takes it before the
// bytes.
Image gray(int p_w, int p_h, int p_mipmaps, std::initializer_list<uint8_t> p_bytes, Image::Format p_format = Image::FORMAT_GRAYSCALE) {
	return image_of(p_w, p_h, p_mipmaps, p_format, p_bytes);
}

TEST(VariantParserValues, Images) {
	// Must exist before the first row is parsed. It spans the whole table, so a report from any
	// row fails the check at the end.
	ReportCapture capture;
	// Size, mipmap count and format fix how many bytes must follow. A 2x2 grayscale image with one
	// mipmap needs 4 + 1 = 5, and a 1x1 RGB image needs 3. One byte too few therefore fails at the
	// missing comma, and one too many where the ')' is due. Each side may be 1 to 16384, and a 1x1
	// image can have no mipmaps.
	check_rows({
	        ok("Image()", Image()),
	        ok("Image( 1, 1, 0, GRAYSCALE, 7 )", gray(1, 1, 0, { 7 })),
	        ok("Image( 1, 1, 0, GRAYSCALE, 263 )", gray(1, 1, 0, { 7 })), // the low eight bits
	        ok("Image( 2, 2, 1, GRAYSCALE, 1, 2, 3, 4, 5 )", gray(2, 2, 1, { 1, 2, 3, 4, 5 })),
	        ok("Image( 2, 1, 0, YUV_422, 1, 2, 3, 4 )", gray(2, 1, 0, { 1, 2, 3, 4 }, Image::FORMAT_YUV_422)),
	        ok("Image( 1, 1, 0, YUV_444, 1, 2, 3 )", gray(1, 1, 0, { 1, 2, 3 }, Image::FORMAT_YUV_444)),
	        ok("Image( 1, 1, 0, CUSTOM, 1, 2, 3 )", gray(1, 1, 0, { 1, 2, 3 }, Image::FORMAT_CUSTOM)),
	        fails("Image 1", "Expected '('"),
	        fails("Image( x", "Expected number (width)"),
	        fails("Image( 1 1", "Expected ','"),
	        fails("Image( 1, x", "Expected number (height)"),
	        fails("Image( 1, 1, x", "Expected number (mipmaps)"),
	        fails("Image( 1, 1, 0, 5", "Expected identifier (format)"),
	        fails("Image( 1, 1, 0, FOO, 7 )", "Invalid image format: 'FOO'"),
	        fails("Image( 1, 1, 0, FORMAT_RGB, 7 )", "Invalid image format: 'FORMAT_RGB'"),
	        fails("Image( 0, 1, 0, RGB, 1 )", "Invalid image size: 0x1"),
	        fails("Image( 1, 16385, 0, RGB, 1 )", "Invalid image size: 1x16385"),
	        fails("Image( -5, -5, 0, RGB, 1 )", "Invalid image size: -5x-5"),
	        fails("Image( 1, 1, 1, GRAYSCALE, 7 )", "Invalid image mipmap count: 1"),
	        fails("Image( 4, 4, -1, GRAYSCALE, 7 )", "Invalid image mipmap count: -1"),
	        fails("Image( 1, 1, 0, RGB, 1, 2 )", "Expected ','"),
	        fails("Image( 1, 1, 0, RGB, 1, 2, x )", "Expected number"),
	        fails("Image( 1, 1, 0, GRAYSCALE, 1, 2 )", "Expected ')'"),
	        fails("Image( 1, 1, 0, CUSTOM, 1 2 )", "Expected ','"),
	});
	// gtest evaluates the streamed part only on failure, so last() is called only when there is a
	// report to show.
	EXPECT_TRUE(capture.empty()) << capture.last().error; // rejected before the image checks report
}

TEST(VariantParserValues, HugeImageHeaderAllocatesNothingUpFront) {
	// A valid header for a gigabyte of pixels with a few bytes behind it fails
	// at the first missing byte, without reserving the gigabyte first.
	ParseResult r = parse_text("Image( 16384, 16384, 0, RGBA, 1, 2, 3 ]");
	// RGBA takes four bytes a pixel, so the header asks for 16384 * 16384 * 4 = 1073741824 bytes.
	// The ']' stands where the comma before the fourth one is due.
	EXPECT_EQ(r.err, ERR_PARSE_ERROR);
	EXPECT_EQ(r.message, "Expected ','");
}

TEST(VariantParserValues, ImageEndsWhereItsBytesEnd) {
	VP::StreamString ss;
	ss.text = "Image( 1, 1, 0, GRAYSCALE, 9 ) next";
	ParseResult r = parse_stream(&ss);
	ASSERT_EQ(r.err, OK);
	VP::Token token;
	int line = 0;
	String message;
	// Reads on from the same stream. Had the image parser taken a token past its ')', the word
	// "next" would be gone.
	ASSERT_EQ(VP::get_token(&ss, token, line, message), OK);
	EXPECT_EQ(token.kind, VP::TOKEN_IDENTIFIER);
	EXPECT_TRUE(String(token.value) == "next");
}

// Key names and modifier letters ignore case: "escape" finds KEY_ESCAPE, and "ASCM" sets all four
// modifiers. A letter that names no modifier is skipped, so "xm" sets only meta, and an unknown
// key name gives scancode 0 instead of an error. The scancode is unsigned, so -1 becomes
// 0xFFFFFFFF. JAXIS takes axis and direction as two numbers, unlike the older jaxis( ), which
// packs them into one.
TEST(VariantParserValues, InputEvents) {
	check_rows({
	        ok("InputEvent( NONE )", InputEvent()),
	        ok("InputEvent( KEY, 65, sc )", key_event(65, true, true)),
	        ok("InputEvent(KEY,65)", key_event(65, false, false)),
	        ok("InputEvent( KEY, A, ASCM )", key_event(KEY_A, true, true, true, true)),
	        ok("InputEvent( KEY, escape, xm )", key_event(KEY_ESCAPE, false, false, false, true)),
	        ok("InputEvent( KEY, NoSuchKey )", key_event(0, false, false)),
	        ok("InputEvent( KEY, -1 )", key_event(0xFFFFFFFF, false, false)),
	        ok("InputEvent( MBUTTON, 2 )", event_of(InputEvent::MOUSE_BUTTON, 2)),
	        ok("InputEvent( JBUTTON, 3 )", event_of(InputEvent::JOYSTICK_BUTTON, 3)),
	        ok("InputEvent( JAXIS, 1, -1 )", event_of(InputEvent::JOYSTICK_MOTION, 1, -1)),
	        fails("InputEvent 1", "Expected '('"),
	        fails("InputEvent( 5 )", "Expected identifier"),
	        fails("InputEvent( MOUSE_MOTION )", "Invalid input event type."),
	        fails("InputEvent( NONE, 1 )", "Expected ')'"),
	        fails("InputEvent( KEY 65 )", "Expected ','"),
	        fails("InputEvent( KEY, \"A\" )", "Expected string or integer for keycode"),
	        fails("InputEvent( KEY, 65 ]", "Expected ')' or modifier flags."),
	        fails("InputEvent( KEY, 65, 5 )", "Expected identifier with modifier flas"),
	        fails("InputEvent( KEY, 65, S ]", "Expected ')'"),
	        fails("InputEvent( MBUTTON, x )", "Expected button index"),
	        fails("InputEvent( JBUTTON 1 )", "Expected ','"),
	        fails("InputEvent( JAXIS, x )", "Expected axis index"),
	        fails("InputEvent( JAXIS, 1 )", "Expected ',' after axis index"),
	        fails("InputEvent( JAXIS, 1, x )", "Expected axis sign"),
	        fails("InputEvent( JAXIS, 1, 1 ]", "Expected ')' for jaxis"),
	});
	// Fields that the text does not name are 0, the device included.
	ParseResult r = parse_text("InputEvent( MBUTTON, 2 )");
	InputEvent ie = r.value;
	EXPECT_EQ(ie.device, 0);
	EXPECT_EQ(ie.ID, 0u);
	EXPECT_FALSE(ie.mouse_button.pressed);
}

TEST(VariantParserValues, NestingLimit) {
	// Puts p_depth openings before a 0 and as many closings after it: depth 2 with "[" and "]"
	// gives "[[0]]". With "{" and ":1}" it gives "{{0:1}:1}", where the nesting is in the keys.
	auto nested = [](int p_depth, const char *p_open, const char *p_close) {
		std::string text;
		for (int i = 0; i < p_depth; i++)
			text += p_open;
		text += "0";
		for (int i = 0; i < p_depth; i++)
			text += p_close;
		return String(text.c_str());
	};
	ParseResult r = parse_text(nested(VP::MAX_NESTING, "[", "]"));
	ASSERT_EQ(r.err, OK) << r.message;
	// Each level is written as "[ " and " ]", four characters, around a single 0: 128 levels give
	// 128 * 4 + 1 = 513.
	EXPECT_EQ(write_text(r.value).size(), VP::MAX_NESTING * 4 + 1);
	EXPECT_EQ(r.err, OK) << r.message;
	r = parse_text(nested(VP::MAX_NESTING, "{1:", "}"));
	EXPECT_EQ(r.err, OK) << r.message;

	// The limit is spelled out in this text, so it has to change together with MAX_NESTING.
	const std::string too_deep = "Too many nested arrays and dictionaries (more than 128)";
	// Arrays and dictionaries count against one limit. Half of 128 plus one is 65 pairs of "[{2:",
	// which makes 130 levels although neither kind alone passes 128.
	for (String text : { nested(VP::MAX_NESTING + 1, "[", "]"), nested(VP::MAX_NESTING + 1, "{1:", "}"), nested(VP::MAX_NESTING / 2 + 1, "[{2:", "}]"), nested(200000, "[", "]") }) {
		r = parse_text(text);
		EXPECT_EQ(r.err, ERR_PARSE_ERROR);
		EXPECT_EQ(r.message, too_deep);
	}
	// Keys nest too.
	r = parse_text(nested(VP::MAX_NESTING + 1, "{", ":1}"));
	EXPECT_EQ(r.err, ERR_PARSE_ERROR);
	EXPECT_EQ(r.message, too_deep);
}

/* A resource that the hooks hand out. */
class Probe : public Resource {
	// Gives the class the type name that the is_type("Probe") check looks for.
	OBJ_TYPE(Probe, Resource);
};

struct HookLog {
	std::vector<std::string> calls;
	// What the hook returns. With OK it hands out a Probe, and with any other value it sets a
	// message and no resource.
	Error answer = OK;
	std::string consumed;
};

/* Reads up to and including the ')' as a hook must, and records the form. */
Error hook(HookLog *p_log, const char *p_name, VP::Stream *p_stream, Ref<Resource> &r_res, String &r_err_str) {
	p_log->calls.push_back(p_name);
	VP::Token token;
	int line = 0;
	String message;
	// The ')' is consumed by the condition and not logged. If it were left in the stream, the
	// array around the form would find it where ',' or ']' is due. The end of the text comes as an
	// OK token, so it needs its own test to stop the loop.
	while (VP::get_token(p_stream, token, line, message) == OK && token.kind != VP::TOKEN_PAREN_CLOSE && token.kind != VP::TOKEN_EOF)
		p_log->consumed += utf8_of(token.value);
	if (p_log->answer != OK) {
		r_err_str = "hook failed";
		return p_log->answer;
	}
	r_res = Ref<Resource>(memnew(Probe));
	return OK;
}

// The three hooks differ only in the name they log, which shows which function the parser picked
// for which form. p_ud is the user_data set in the test, so the log must outlive the parse.
Error resource_hook(void *p_ud, VP::Stream *p_stream, Ref<Resource> &r_res, int &, String &r_err_str) {
	return hook((HookLog *)p_ud, "Resource", p_stream, r_res, r_err_str);
}
Error ext_hook(void *p_ud, VP::Stream *p_stream, Ref<Resource> &r_res, int &, String &r_err_str) {
	return hook((HookLog *)p_ud, "ExtResource", p_stream, r_res, r_err_str);
}
Error sub_hook(void *p_ud, VP::Stream *p_stream, Ref<Resource> &r_res, int &, String &r_err_str) {
	return hook((HookLog *)p_ud, "SubResource", p_stream, r_res, r_err_str);
}

TEST(VariantParserValues, ResourceHooks) {
	HookLog log;
	VP::ResourceParser res;
	res.user_data = &log;
	res.resource_func = resource_hook;
	res.ext_resource_func = ext_hook;
	res.sub_resource_func = sub_hook;

	ParseResult r = parse_text("[ ExtResource( 3 ), SubResource( 4 ), Resource( \"user://x\" ) ]", VP::ResourcePaths::outside(), &res);
	ASSERT_EQ(r.err, OK) << r.message;
	EXPECT_EQ(log.calls, (std::vector<std::string>{ "ExtResource", "SubResource", "Resource" }));
	EXPECT_EQ(log.consumed, "34user://x");
	// The array holds references to the probes and keeps them alive while the raw pointers below
	// are in use.
	Array a = r.value;
	ASSERT_EQ(a.size(), 3);
	for (int i = 0; i < 3; i++) {
		Object *obj = a[i];
		ASSERT_NE(obj, nullptr);
		EXPECT_TRUE(obj->is_type("Probe"));
	}

	log.answer = ERR_FILE_CORRUPT;
	r = parse_text("[ SubResource( 1 ) ]", VP::ResourcePaths::project(), &res);
	// The hook's own code and message come through the surrounding array unchanged; they are not
	// turned into a parse error.
	EXPECT_EQ(r.err, ERR_FILE_CORRUPT);
	EXPECT_EQ(r.message, "hook failed");

	// A form without its hook reads a path.
	ReportCapture capture;
	res.sub_resource_func = nullptr;
	r = parse_text("SubResource( 4 )", VP::ResourcePaths::project(), &res);
	EXPECT_EQ(r.err, ERR_PARSE_ERROR);
	// Without a hook the argument must be a path, so the number 4 fails. The message says
	// Resource() whichever form was written.
	EXPECT_EQ(r.message, "Expected string as argument for Resource().");
}

TEST(VariantParserValues, ResourcePaths) {
	// No format loader can read anything yet, so every load fails as a missing
	// file does; what counts here is which paths reach the loader at all.
	struct Row {
		const char *text;
		bool project_text;
		const char *message;
		// The loader reports each failed load and a path refused by the parser gives no report, so
		// a non-empty capture shows that the loader was called.
		bool reaches_loader;
	} rows[] = {
		{ "Resource( \"res://icon.png\" )", true, "Can't load resource at path: 'res://icon.png'.", true },
		{ "Resource( \"user://save.res\" )", true, "Can't load resource at path: 'user://save.res'.", true },
		{ "Resource( \"res://icon.png\" )", false, "Can't load resource at path: 'res://icon.png'.", true },
		{ "Resource( \"user://save.res\" )", false, "Can't load resource at path: 'user://save.res'.", true },
		{ "Resource( \"user://../x.res\" )", false, "Resource path outside the project: 'user://../x.res'.", false },
		{ "Resource( \"/etc/passwd\" )", false, "Resource path outside the project: '/etc/passwd'.", false },
		{ "Resource( \"res://../x.res\" )", false, "Resource path outside the project: 'res://../x.res'.", false },
		{ "Resource( \"res://a/..\\\\..\\\\x.res\" )", false, "Resource path outside the project: 'res://a/..\\..\\x.res'.", false },
		{ "Resource( \"icon.png\" )", false, "Resource path outside the project: 'icon.png'.", false },
		{ "ExtResource( 3 )", true, "Expected string as argument for Resource().", false },
		{ "Resource 3", true, "Expected '('", false },
	};
	for (const Row &row : rows) {
		ReportCapture capture;
		ParseResult r = parse_text(row.text, row.project_text ? VP::ResourcePaths::project() : VP::ResourcePaths::outside("Texture"));
		EXPECT_EQ(r.err, ERR_PARSE_ERROR) << row.text;
		EXPECT_EQ(r.message, row.message) << row.text;
		EXPECT_EQ(!capture.empty(), row.reaches_loader) << row.text;
		if (row.reaches_loader) {
			EXPECT_EQ(capture.last().error, "Method/Function Failed, returning: RES()");
			EXPECT_EQ(capture.last().file, "core/io/resource_loader.cpp");
		}
	}
}

} // namespace

TEST(VariantParserValues, ALexicalErrorEndsEveryForm) {
	// A character no token starts with, wherever a form reads its next token:
	// the parse ends there with a parse error, whichever form's message it is.
	const char *texts[] = {
		"'",
		"[ 1, ' ]",
		"{ \"a\": ' }",
		"{ ' : 1 }",
		"Vector2( ' )",
		"Vector2( 1 ' )",
		"Color( 1, 2, 3, ' )",
		"IntArray( ' )",
		"FloatArray( 1, ' )",
		"StringArray( ' )",
		"StringArray( \"a\" ' )",
		"Vector3Array( 1, ' )",
		"NodePath( ' )",
		"NodePath( \"a\" ' )",
		"RID( ' )",
		"Image( ' )",
		"Image( 1, ' )",
		"InputEvent( ' )",
		"Resource( ' )",
		"\"unterminated",
	};
	for (const char *text : texts) {
		SCOPED_TRACE(text);
		// Only a non-empty message is asked for, since some forms pass on "Unexpected character."
		// while others answer with their own, such as "Expected float in constructor".
		ParseResult r = parse_text(String::utf8(text));
		EXPECT_EQ(r.err, ERR_PARSE_ERROR);
		EXPECT_FALSE(r.message.empty());
	}
}

TEST(VariantParserValues, AStringStreamIsExactBetweenCalls) {
	VP::StreamString ss;
	ss.text = "[ 1, \"two\" ] { \"k\": 3 } tail";
	String message;
	int line = 0;
	Variant first, second;
	ASSERT_EQ(VP::parse(&ss, first, message, line, nullptr, VP::ResourcePaths::project()), OK);
	// A closing bracket is complete in itself, so no character is read ahead: the 12 characters of
	// the array are used and nothing more. A number has to read one character past its end, which
	// then waits in pushed_back.
	EXPECT_EQ(ss.position, 12); // just past ']'
	ASSERT_EQ(VP::parse(&ss, second, message, line, nullptr, VP::ResourcePaths::project()), OK);
	EXPECT_EQ(ss.position, 23); // just past "}"
	EXPECT_EQ(((Dictionary)second)["k"], Variant(3));

	// A caller may move the stream between calls; the next call reads from there.
	ss.position = 0;
	// Moving the position alone is enough here, because the last value ended with '}' and left no
	// pushed back character that would come first.
	VP::Token token;
	ASSERT_EQ(VP::get_token(&ss, token, line, message), OK);
	EXPECT_EQ(token.kind, VP::TOKEN_BRACKET_OPEN);
	EXPECT_EQ(ss.position, 1);
	ss.text = "\"fresh\"";
	ss.position = 0;
	// The stream object is the same but its text is new, so this fails if anything of the old text
	// is kept between calls.
	ASSERT_EQ(VP::get_token(&ss, token, line, message), OK);
	EXPECT_EQ(token.kind, VP::TOKEN_STRING);
	EXPECT_EQ(String(token.value), "fresh");
	EXPECT_FALSE(ss.is_eof());
}

namespace {

std::vector<std::string> key_order(const Dictionary &p_d) {
	std::vector<std::string> out;
	Array keys = p_d.keys();
	for (int i = 0; i < keys.size(); i++)
		out.push_back(std::to_string(keys[i].get_type()) + ":" + utf8_of(String(keys[i])));
	return out;
}

} // namespace

TEST(VariantParserValues, DictionariesAreWrittenOnePairAtATime) {
	// Whatever the parser does with the pairs before they reach the
	// dictionary, its key order (which depends on every write) is that of
	// writing each pair in turn (a repeated key is written again, not added,
	// and keeps its last value). Sizes around the table's steps, nested
	// containers between the pairs.
	for (int n : { 0, 1, 4, 5, 9, 16, 17, 65, 300 }) {
		SCOPED_TRACE(n);
		std::string text = "{";
		Dictionary expected;
		for (int i = 0; i < n; i++) {
			int k = (i * 37) % (n / 2 + 3); // repeats
			// Odd steps use an integer key and even ones a quoted string, each made twice: as text
			// for the parser and as a Variant for the expected dictionary. For n = 9 the divisor
			// is 9 / 2 + 3 = 7, so i = 3 gives 111 % 7 = 6, the key 6, and i = 4 gives 148 % 7 =
			// 1, the key "k1".
			std::string key = i % 2 ? std::to_string(k) : "\"k" + std::to_string(k) + "\"";
			Variant key_value = i % 2 ? Variant(k) : Variant(String("k") + itos(k));
			// Every fifth pair holds a dictionary with an array in it, so the parser has to go
			// into inner containers and come back while the outer pairs are still being collected.
			if (i % 5 == 4) {
				text += key + ": { \"in\": [ " + std::to_string(i) + ", { } ] },";
				Dictionary inner;
				inner["in"] = array_of({ i, Dictionary() });
				expected[key_value] = inner;
			} else {
				text += key + ": " + std::to_string(i) + ",";
				// Written in the same pass as the text, so both dictionaries see the same keys in
				// the same order, which the key_order check depends on.
				expected[key_value] = i;
			}
		}
		text += "}";
		ParseResult r = parse_text(String::utf8(text.c_str()));
		ASSERT_EQ(r.err, OK) << r.message;
		ASSERT_EQ(r.value.get_type(), Variant::DICTIONARY);
		Dictionary got = r.value;
		EXPECT_EQ(key_order(got), key_order(expected));
		EXPECT_TRUE(deep_equal(r.value, expected));
	}

	// Reading into a dictionary the caller holds: the pairs before a failure
	// are in it, after what it held, as if written one by one.
	struct Row {
		const char *text; // after the opening brace
		Error err;
		// Counts whole pairs only. In the row with "b": [ 2, ' ] the value of "b" is never
		// finished, so just "a" is kept.
		int pairs_kept;
	} rows[] = {
		{ "\"a\": 1, \"b\": [ 2 ], 3: 4 }", OK, 3 },
		{ "\"a\": 1, \"b\": [ 2 ], \"c\": ' }", ERR_PARSE_ERROR, 2 },
		{ "\"a\": 1, \"b\": [ 2, ' ] }", ERR_PARSE_ERROR, 1 },
		{ "\"a\": 1, \"b\" 2 }", ERR_PARSE_ERROR, 1 },
		{ "' }", ERR_PARSE_ERROR, 0 },
	};
	// Kept pairs are taken from the front of these two arrays, so a row must begin with the same
	// pairs in this order.
	const Variant keys[] = { "a", "b", 3 };
	const Variant values[] = { 1, array_of({ 2 }), 4 };
	for (const Row &row : rows) {
		SCOPED_TRACE(row.text);
		Dictionary held;
		held["z"] = 0;
		held[7] = 8;
		Dictionary expected;
		expected["z"] = 0;
		expected[7] = 8;
		for (int i = 0; i < row.pairs_kept; i++)
			expected[keys[i]] = values[i];
		VP::StreamString ss;
		ss.text = String::utf8(row.text);
		String message;
		int line = 0;
		// Called directly because parse starts at the brace and makes its own dictionary.
		// _parse_dictionary expects the '{' to be read already and writes into the one it is
		// given, where a failure leaves the finished pairs in place.
		Error err = VP::_parse_dictionary(held, &ss, line, message, nullptr, VP::ResourcePaths::project());
		EXPECT_EQ(err, row.err) << utf8_of(message);
		EXPECT_EQ(key_order(held), key_order(expected));
		EXPECT_TRUE(deep_equal(held, expected));
	}
}
