// The writer of the text form: the text of every type, the pieces the sink
// receives, a failing sink, values that have no text, and the round trip of
// written text through the parser (a fixture of every type, random values and
// random bytes thrown at the parser).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "core/print_string.h"
#include "tests/core/variant_parser_helpers.h"
#include "tests/support/nan_keys.h"
#include "tests/support/report_capture.h"

namespace {

// The nesting test takes MAX_NESTING through this name, so its depth follows the parser's limit
// rather than a number copied here.
typedef VariantParser VP;

// A subclass that adds nothing. The rows below still expect "Resource( ... )" for it, so the
// written word does not follow the class of the object.
class Named : public Resource {
	OBJ_TYPE(Named, Resource);
};

Ref<Resource> resource_at(const char *p_path) {
	Ref<Resource> res(memnew(Named));
	res->set_path(p_path);
	return res;
}

// One value and the exact text expected for it, spaces included.
struct WriteRow {
	Variant value;
	const char *text;
};

TEST(VariantWriter, TextByType) {
	// The six numbers run in the order they must appear in the text: m32[0] gives 1, 2, then
	// m32[1] gives 3, 4 and m32[2] gives 5, 6.
	Matrix32 m32;
	m32[0] = Vector2(1, 2);
	m32[1] = Vector2(3, 4);
	m32[2] = Vector2(5, 6);
	Matrix3 m3(1, 2, 3, 4, 5, 6, 7, 8, 9);
	// "b" goes in before "a", yet the row expects { "a":2, "b":1 }: the written order does not
	// depend on the order of insertion.
	Dictionary ba;
	ba["b"] = 1;
	ba["a"] = 2;

	// A real on its own keeps a ".0" or an exponent so that it reads back as a real, but inside a
	// vector or array 1 is written as plain 1, because the type name already settles it. Values
	// pass through a 32-bit float first, which is why 1e300 becomes inf. Key modifiers have the
	// fixed order A, S, C, M in the call but S, A, C, M in no row: the text expected with all four
	// set is ASCM. A joystick axis is written as a whole number, so 0.5 becomes 0.
	WriteRow rows[] = {
		{ Variant(), "null" },
		{ true, "true" },
		{ false, "false" },
		{ 42, "42" },
		{ -7, "-7" },
		{ 1.0, "1.0" },
		{ 0.0, "0.0" },
		{ -0.0, "-0.0" }, // "-0" reads back as the integer 0
		{ 0.5, "0.5" },
		{ 0.1, "0.1" },
		{ -2.25, "-2.25" },
		{ 123456.0, "123456.0" },
		{ 1000000.0, "1e+06" },
		{ 1234567.0, "1234567.0" },
		{ 16777217.0, "16777216.0" }, // narrowed to the float first
		{ 0.0001, "0.0001" },
		{ 0.00001, "1e-05" },
		{ 1e30, "1e+30" },
		{ NAN, "nan" },
		{ INFINITY, "inf" },
		{ -INFINITY, "-inf" },
		{ 1e300, "inf" },
		{ "", "\"\"" },
		{ "a\"b\n?\\", "\"a\\\"b\\n\\?\\\\\"" },
		{ Vector2(1, 2.5), "Vector2( 1, 2.5 )" },
		{ Vector2(-0.0, NAN), "Vector2( -0.0, nan )" },
		{ Rect2(1, 2, 3, 4), "Rect2( 1, 2, 3, 4 )" },
		{ Vector3(1, 2, 1e10), "Vector3( 1, 2, 1e+10 )" },
		{ m32, "Matrix32( 1, 2, 3, 4, 5, 6 )" },
		{ Plane(1, 2, 3, 4), "Plane( 1, 2, 3, 4 )" },
		{ Quat(1, 2, 3, 4), "Quat( 1, 2, 3, 4 )" },
		{ AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)), "AABB( 1, 2, 3, 4, 5, 6 )" },
		{ m3, "Matrix3( 1, 2, 3, 4, 5, 6, 7, 8, 9 )" },
		{ Transform(m3, Vector3(10, 11, 12)), "Transform( 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 )" },
		{ Color(1, 0.5, 0, 1), "Color( 1, 0.5, 0, 1 )" },
		{ Image(), "Image()" },
		{ image_of(1, 1, 0, Image::FORMAT_GRAYSCALE, { 7 }), "Image( 1, 1, 0, GRAYSCALE, 7 )" },
		{ image_of(2, 2, 1, Image::FORMAT_GRAYSCALE, { 0, 10, 100, 255, 9 }), "Image( 2, 2, 1, GRAYSCALE, 0, 10, 100, 255, 9 )" },
		{ image_of(2, 1, 0, Image::FORMAT_YUV_422, { 1, 2, 3, 4 }), "Image( 2, 1, 0, YUV_422, 1, 2, 3, 4 )" },
		{ NodePath(String("a/b:c")), "NodePath(\"a/b:c\")" },
		{ RID(), "null" }, // never "key = " with nothing after it
		{ array_of({ RID(), 1 }), "[ null, 1 ]" },
		{ (Object *)nullptr, "null" },
		{ resource_at("res://icon.png"), "Resource( \"res://icon.png\")" },
		{ resource_at("res://a \"b\".png"), "Resource( \"res://a \\\"b\\\".png\")" },
		{ resource_at(""), "null" },
		{ resource_at("res://scene.tscn::3"), "null" },
		{ resource_at("user://x.res"), "null" },
		{ InputEvent(), "InputEvent(NONE)" },
		{ key_event(65, true, true), "InputEvent(KEY,65,SC)" },
		{ key_event(65, true, true, true, true), "InputEvent(KEY,65,ASCM)" },
		{ key_event(KEY_ESCAPE, false, false), "InputEvent(KEY,16777217)" },
		{ key_event(0xFFFFFFFF, false, false, false, true), "InputEvent(KEY,4294967295,M)" },
		{ event_of(InputEvent::MOUSE_BUTTON, 2), "InputEvent(MBUTTON,2)" },
		{ event_of(InputEvent::JOYSTICK_BUTTON, 3), "InputEvent(JBUTTON,3)" },
		{ event_of(InputEvent::JOYSTICK_MOTION, 1, 0.5), "InputEvent(JAXIS,1,0)" },
		{ event_of(InputEvent::JOYSTICK_MOTION, 1, -1), "InputEvent(JAXIS,1,-1)" },
		{ Dictionary(), "{  }" },
		{ ba, "{ \"a\":2, \"b\":1 }" },
		{ Array(), "[  ]" },
		{ array_of({ 1, "x", array_of({}) }), "[ 1, \"x\", [  ] ]" },
		{ pool<int>({}), "IntArray(  )" },
		{ pool<int>({ 1, -2 }), "IntArray( 1, -2 )" },
		{ pool<uint8_t>({ 0, 255 }), "ByteArray( 0, 255 )" },
		{ pool<real_t>({ 1, 2.5 }), "FloatArray( 1, 2.5 )" },
		{ pool<String>({ "a", "\t" }), "StringArray( \"a\", \"\\t\" )" },
		{ pool<Vector2>({ Vector2(1, 2), Vector2(3, 4) }), "Vector2Array( 1, 2, 3, 4 )" },
		{ pool<Vector3>({ Vector3(1, 2, 3) }), "Vector3Array( 1, 2, 3 )" },
		{ pool<Color>({ Color(1, 0, 0, 1) }), "ColorArray( 1, 0, 0, 1 )" },
	};
	// The expected text is also the failure message, as the rows have no names.
	for (const WriteRow &row : rows)
		EXPECT_EQ(write_text(row.value), row.text) << row.text;

	// A plain object is no resource.
	Object *obj = memnew(Object);
	EXPECT_EQ(write_text(obj), "null");
	// Object has no reference count, so the Variant made from the pointer does not free it.
	memdelete(obj);
}

TEST(VariantWriter, KeysThatDoNotEqualThemselvesKeepTheirValues) {
	// A NaN key is never found by a look-up: each entry is written as the
	// dictionary holds it, whether built here or read from text or a file,
	// and the key as the NaN it is.
	Dictionary vector_key;
	// The value is assigned through the reference that the insertion returns, so filling the entry
	// needs no later look-up of the key.
	vector_key[Variant(Vector2(1, NAN))] = array_of({ 5 });
	// The file row gives the Vector2 key first and expects nan first, so the entries are put in
	// order even when their keys do not equal themselves. A value lost on the way would show as a
	// different text after the colon.
	struct Row {
		const char *what;
		Variant value;
		const char *text;
	} rows[] = {
		{ "built", dictionary_with_nan_keys(), "{ nan:1, \"a\":3, Vector2( nan, 0 ):2 }" },
		{ "read from text", parse_text("{ nan:1 }").value, "{ nan:1 }" },
		{ "read from a file", parse_file("{ Vector2( 1, nan ):\"v\", nan:[ 1 ] }").value, "{ nan:[ 1 ], Vector2( 1, nan ):\"v\" }" },
		{ "inside an array", array_of({ vector_key }), "[ { Vector2( 1, nan ):[ 5 ] } ]" },
	};
	for (const Row &row : rows)
		EXPECT_EQ(write_text(row.value), row.text) << row.what;
}

// Tests the number text on its own. rtosfix gives "1234567" where the writer gives "1234567.0", so
// the ".0" is the writer's addition and must not be expected here.
TEST(VariantWriter, RealsReadBackAsTheSameFloat) {
	// rtosfix's text is the shortest of six to nine digits that reads back.
	struct Row {
		// Held as a double but compared after narrowing to float. For 1.401298464324817e-45, the
		// smallest float above zero, one digit would already read back, but the lower bound of six
		// gives 1.40130, written without its last zero as 1.4013e-45.
		double value;
		const char *text;
	} rows[] = {
		{ 1234567.0, "1234567" },
		{ 3.14159274, "3.1415927" },
		{ 0.1, "0.1" },
		{ 16777216.0, "16777216" },
		{ 3.4028234663852886e38, "3.4028235e+38" },
		{ 1.401298464324817e-45, "1.4013e-45" },
		{ -1.17549435e-38, "-1.1754944e-38" },
	};
	for (const Row &row : rows)
		EXPECT_EQ(utf8_of(rtosfix(row.value)), row.text) << row.value;

	// The fixed seed makes mt19937 give the same sequence on each run, so a failure can be
	// repeated.
	std::mt19937 rng(1234);
	for (int i = 0; i < 200000; i++) {
		// Random bit patterns spread the samples over all exponents, very small and very large
		// ones alike, which random numbers from a plain range would hardly reach.
		uint32_t bits = rng();
		float f;
		// Copying the bytes is the defined way to view an integer's bits as a float; a pointer
		// cast would break the aliasing rules.
		memcpy(&f, &bits, sizeof(f));
		if (!std::isfinite(f) || f == 0)
			continue;
		String text = rtosfix(f);
		// The longest form has a sign, nine digits, a point and a four-character exponent such as
		// e-38: 1 + 9 + 1 + 4 = 15.
		ASSERT_LE(text.length(), 15);
		float back = (float)text.to_double();
		// Compares bits instead of using ==, which would accept a zero of the wrong sign. The
		// assertion is fatal, so one bad value does not print thousands of failures.
		ASSERT_EQ(memcmp(&back, &f, sizeof(f)), 0) << utf8_of(text) << " for bits " << bits;
	}
}

/* Records every piece; fails from the fail_at-th call on. */
struct PieceLog {
	std::vector<std::string> pieces;
	// Counted from 0; a negative number means that the sink never fails.
	int fail_at = -1;
	Error failure = ERR_FILE_CANT_WRITE;

	// Static because the writer takes a plain function and a separate pointer, which it hands back
	// as p_self. The log must therefore outlive the write call.
	static Error sink(void *p_self, const String &p_piece) {
		PieceLog *self = (PieceLog *)p_self;
		// The number of recorded pieces stands for the number of calls so far. A refused piece is
		// not recorded, so the size stays at fail_at and a further call would fail as well.
		if (self->fail_at >= 0 && (int)self->pieces.size() >= self->fail_at)
			return self->failure;
		self->pieces.push_back(utf8_of(p_piece));
		return OK;
	}
};

// Fixes how the text is cut, not just what it says. Brackets, separators and colons are pieces of
// their own, while a Vector2 in a pool array or the bytes of this small image arrive as one piece.
// An empty container still sends its opening and closing pieces, which is where the two spaces in
// "[  ]" come from.
TEST(VariantWriter, OneSinkCallPerPiece) {
	Dictionary d;
	d[2] = "b";
	d[1] = array_of({ 5 });
	struct Row {
		Variant value;
		std::vector<std::string> pieces;
	} rows[] = {
		{ array_of({ 1, "x" }), { "[ ", "1", ", ", "\"x\"", " ]" } },
		{ Array(), { "[ ", " ]" } },
		{ d, { "{ ", "1", ":", "[ ", "5", " ]", ", ", "2", ":", "\"b\"", " }" } },
		{ pool<Vector2>({ Vector2(1, 2), Vector2(3, 4) }), { "Vector2Array( ", "1, 2", ", ", "3, 4", " )" } },
		{ pool<int>({}), { "IntArray( ", " )" } },
		{ image_of(1, 1, 0, Image::FORMAT_RGB, { 1, 2, 3 }), { "Image( 1, 1, 0, RGB, ", "1, 2, 3", " )" } },
		{ RID(), { "null" } },
	};
	for (const Row &row : rows) {
		PieceLog log;
		// The two null arguments are the encoder and its data, so resources would take their
		// default text.
		EXPECT_EQ(VariantWriter::write(row.value, PieceLog::sink, &log, nullptr, nullptr), OK);
		EXPECT_EQ(log.pieces, row.pieces);
	}
}

TEST(VariantWriter, StopsAtTheFirstSinkError) {
	Variant value = array_of({ 1, array_of({ 2, 3 }), pool<int>({ 4, 5 }), 6 });
	// A first run without a failure gives the full list of pieces, so the loop below can fail at
	// each position without a hand-written count.
	PieceLog whole;
	ASSERT_EQ(VariantWriter::write(value, PieceLog::sink, &whole, nullptr, nullptr), OK);
	for (int fail_at = 0; fail_at < (int)whole.pieces.size(); fail_at++) {
		PieceLog log;
		log.fail_at = fail_at;
		EXPECT_EQ(VariantWriter::write(value, PieceLog::sink, &log, nullptr, nullptr), ERR_FILE_CANT_WRITE) << fail_at;
		// Exactly the pieces before the failure must have arrived: none for fail_at 0, and "[ ",
		// "1", ", " for fail_at 3.
		EXPECT_EQ(log.pieces, std::vector<std::string>(whole.pieces.begin(), whole.pieces.begin() + fail_at));
	}
}

// An encoder that counts its calls through p_data. Returning an empty string declines the
// resource, and the writer then falls back to its own text; any other string is written as it
// stands.
String encode(void *p_data, const RES &p_resource) {
	int *calls = (int *)p_data;
	(*calls)++;
	return p_resource->get_path() == "res://own.png" ? String() : String("ExtResource( 1 )");
}

TEST(VariantWriter, Encoder) {
	int calls = 0;
	String text;
	// Covers both answers: the first resource is declined and gets the Resource form, while the
	// second, which has no path and would be null by default, gets the encoder's text. The count
	// of two shows that the encoder is not asked about the 5.
	EXPECT_EQ(VariantWriter::write_to_string(array_of({ resource_at("res://own.png"), resource_at(""), 5 }), text, encode, &calls), OK);
	EXPECT_EQ(text, "[ Resource( \"res://own.png\"), ExtResource( 1 ), 5 ]");
	EXPECT_EQ(calls, 2);

	// write_to_string starts from an empty text.
	EXPECT_EQ(VariantWriter::write_to_string(7, text), OK);
	EXPECT_EQ(text, "7");
}

TEST(VariantWriter, ValuesWithoutText) {
	InputEvent kinds[4];
	kinds[0].type = InputEvent::MOUSE_MOTION;
	kinds[1].type = InputEvent::SCREEN_TOUCH;
	kinds[2].type = InputEvent::SCREEN_DRAG;
	kinds[3].type = InputEvent::ACTION;
	for (const InputEvent &ie : kinds) {
		// Made anew for each event, so the count of one below belongs to that event alone.
		ReportCapture capture;
		PieceLog log;
		// Written as null, as a RID is, so that what stands around it reads back.
		EXPECT_EQ(VariantWriter::write(array_of({ 1, ie, 2 }), PieceLog::sink, &log, nullptr, nullptr), OK);
		EXPECT_EQ(log.pieces, (std::vector<std::string>{ "[ ", "1", ", ", "null", ", ", "2", " ]" }));
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().type, ERR_HANDLER_WARNING);
		EXPECT_EQ(capture.last().error, "Input events of this kind have no text form: the event is written as null.");
	}

	// A container that holds itself is cut at the nesting limit, which is the
	// parser's: the deepest text the writer writes still reads back.
	Array self(true);
	self.push_back(1);
	// Closes the cycle: element 1 is now the array itself. The 1 before it makes each level
	// produce some text before the limit is reached, so there is something to discard on failure.
	self.push_back(self);
	{
		ReportCapture capture;
		String text;
		EXPECT_EQ(VariantWriter::write_to_string(self, text), ERR_INVALID_DATA);
		EXPECT_TRUE(text.empty()); // no cut text, which would read as something else or not at all
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().error, "Too many nested arrays and dictionaries to write: a container may hold itself.");
	}
	self.resize(1); // break the cycle so that the array can go

	// Each round wraps the value once, in an array for even i and in a dictionary for odd i, so
	// both kinds must count towards the same limit. After two rounds the text is { 1:[ 0 ] }.
	Variant deepest = 0;
	for (int i = 0; i < VP::MAX_NESTING; i++) {
		Dictionary d;
		d[i] = deepest;
		deepest = i % 2 ? Variant(d) : Variant(array_of({ deepest }));
	}
	String text;
	ASSERT_EQ(VariantWriter::write_to_string(deepest, text), OK);
	ParseResult r = parse_text(text);
	ASSERT_EQ(r.err, OK) << r.message;
	EXPECT_TRUE(deep_equal(r.value, deepest));
	ReportCapture capture;
	// One array more makes MAX_NESTING + 1 levels, the first depth that must be refused, while
	// exactly MAX_NESTING was accepted above.
	EXPECT_EQ(VariantWriter::write_to_string(array_of({ deepest }), text), ERR_INVALID_DATA);
}

/* Every type, nested containers and the awkward values. */
Variant fixture() {
	Matrix32 m32;
	m32[0] = Vector2(1.5, -2);
	m32[1] = Vector2(0.1, 3);
	m32[2] = Vector2(1e-7, 1e7);
	Dictionary inner;
	// The keys of this dictionary mix a string, an integer, a real, a vector and null, so that the
	// writer must order and the parser must read keys of unlike types.
	inner["key with spaces"] = pool<String>({ "a", "", String(L"\u00e9\u20ac \"q\" \\ \n\t") });
	inner[1] = 2.5;
	inner[2.5] = 1;
	inner[Vector2(1, 2)] = Color(0.1, 0.2, 0.3, 0.4);
	inner[Variant()] = false;
	Dictionary outer;
	outer["inner"] = inner;
	outer["list"] = array_of({ array_of({ array_of({}) }), Dictionary(), pool<int>({}) });

	// Each element must survive the trip unchanged, which limits the choice: the axis event uses
	// -1 because a fraction would be cut, and RIDs are left out because they come back as null.
	// The smallest integer is spelled as a subtraction because 2147483648 does not fit in an int.
	return array_of({
	        Variant(),
	        true,
	        -2147483647 - 1,
	        2147483647,
	        0.0,
	        1234567.0,
	        3.14159274,
	        -1e-38,
	        INFINITY,
	        -INFINITY,
	        "text",
	        String(L"\u00e9\u4e2d\U0001F600"),
	        "\a\b\f\n\r\t\v'\"?\\",
	        Vector2(1, 2.5),
	        Rect2(-1, -2, 3.25, 4),
	        Vector3(0.333333343, 1e20, -5),
	        m32,
	        Plane(0, 1, 0, -3.5),
	        Quat(0, 0, 0.707106769, 0.707106769),
	        AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)),
	        Matrix3(1, 0, 0, 0, 0.5, -0.866025388, 0, 0.866025388, 0.5),
	        Transform(Matrix3(2, 0, 0, 0, 2, 0, 0, 0, 2), Vector3(1, 2, 3)),
	        Color(1, 0.5, 0.25, 0.125),
	        Image(),
	        image_of(2, 2, 1, Image::FORMAT_GRAYSCALE, { 0, 10, 100, 255, 9 }),
	        image_of(1, 1, 0, Image::FORMAT_YUV_444, { 1, 2, 3 }),
	        image_of(1, 1, 0, Image::FORMAT_CUSTOM, { 9, 8, 7, 6 }),
	        NodePath(String("/root/a:b:c")),
	        NodePath(),
	        InputEvent(),
	        key_event(KEY_A, false, true, true),
	        event_of(InputEvent::JOYSTICK_MOTION, 3, -1),
	        outer,
	        pool<uint8_t>({ 0, 1, 255 }),
	        pool<int>({ -1, 0, 1 }),
	        pool<real_t>({ 0.5, -0.25, 1e30f }),
	        pool<String>({ "x" }),
	        pool<Vector2>({ Vector2(1, 2) }),
	        pool<Vector3>({ Vector3(1, 2, 3), Vector3(-1, -2, -3) }),
	        pool<Color>({ Color(0, 0, 0, 0) }),
	});
}

TEST(VariantWriter, FixtureRoundTrip) {
	Variant value = fixture();
	String text;
	ASSERT_EQ(VariantWriter::write_to_string(value, text), OK);

	// A lambda without a result, as the fatal assertions need. Such a failure leaves only the
	// lambda, and the test goes on after the call. Sizes are compared before the loop so that no
	// index runs past the shorter array, and going element by element lets the message name the
	// one value that differs.
	auto expect_fixture = [&](const ParseResult &p_read) {
		ASSERT_EQ(p_read.err, OK) << p_read.message;
		Array read = p_read.value;
		Array expected = value;
		ASSERT_EQ(read.size(), expected.size());
		for (int i = 0; i < read.size(); i++)
			EXPECT_TRUE(deep_equal(read[i], expected[i])) << write_text(read[i]) << " is not " << write_text(expected[i]);
	};
	expect_fixture(parse_text(text));
	// The same through a file, whose strings are UTF-8.
	ParseResult r = parse_file(utf8_of(text));
	expect_fixture(r);

	// And written again, the same text.
	EXPECT_EQ(write_text(r.value), utf8_of(text));
}

/* Random values of every type that reads back as itself. */
class RandomValues {
	// The one state behind all the methods: each draw moves it on, so adding or removing a draw
	// changes all the values after it. C++ leaves the order in which call arguments are evaluated
	// open, so the same seed may fill a vector's components differently under another compiler.
	std::mt19937 rng;

	// Half of the draws take the default branch of moderate numbers; the other half is shared by
	// raw bit patterns, whole numbers and infinities.
	float real() {
		switch (rng() % 6) {
			case 0: {
				uint32_t bits = rng();
				float f;
				memcpy(&f, &bits, sizeof(f));
				// Replaces NaN and both zeros by 1. A positive zero can still come from the other
				// branches, for example 1000 - 1000, so what never appears is NaN and the negative
				// zero.
				return std::isnan(f) || f == 0 ? 1.0f : f;
			}
			case 1:
				return (float)(int)(rng() % 2001) - 1000;
			case 2:
				return (rng() % 2) ? INFINITY : -INFINITY;
			default:
				// A number from 0 to 99.999 scaled by a power of two from -20 to 19, which gives
				// fractions with long decimal texts.
				return std::ldexp((float)(rng() % 100000) / 1000, (int)(rng() % 40) - 20);
		}
	}

	String text() {
		String s;
		int len = rng() % 12;
		for (int i = 0; i < len; i++) {
			CharType c;
			// One case for each length of a UTF-8 sequence, from one to four bytes, because the
			// same text also goes through a file. The first range starts at 1, so the string has
			// no zero character, and the third starts at 0xE000, above the surrogates.
			switch (rng() % 4) {
				case 0: c = 1 + rng() % 127; break;
				case 1: c = 0x80 + rng() % 0x780; break;
				case 2: c = 0xE000 + rng() % 0x1000; break;
				default: c = 0x10000 + rng() % 0x1000; break;
			}
			s += c;
		}
		return s;
	}

public:
	Variant value(int p_depth) {
		// Kinds 20 to 23 are the containers and are no longer drawn from depth 4 on, which ends
		// the recursion: at most four containers lie inside one another.
		int kind = rng() % (p_depth < 4 ? 24 : 20);
		switch (kind) {
			case 0: return Variant();
			case 1: return (bool)(rng() % 2);
			case 2: return (int)rng();
			case 3: return real();
			case 4: return text();
			case 5: return Vector2(real(), real());
			case 6: return Rect2(real(), real(), real(), real());
			case 7: return Vector3(real(), real(), real());
			case 8: {
				Matrix32 m;
				for (int i = 0; i < 3; i++)
					m[i] = Vector2(real(), real());
				return m;
			}
			case 9: return Plane(real(), real(), real(), real());
			case 10: return Quat(real(), real(), real(), real());
			case 11: return AABB(Vector3(real(), real(), real()), Vector3(real(), real(), real()));
			case 12: return Matrix3(real(), real(), real(), real(), real(), real(), real(), real(), real());
			case 13: return Transform(Matrix3(real(), real(), real(), real(), real(), real(), real(), real(), real()), Vector3(real(), real(), real()));
			case 14: return Color(real(), real(), real(), real());
			case 15: {
				Image::Format formats[] = { Image::FORMAT_GRAYSCALE, Image::FORMAT_RGBA, Image::FORMAT_INDEXED, Image::FORMAT_YUV_422, Image::FORMAT_BC1 };
				Image::Format f = formats[rng() % 5];
				// Sides from 1 to 9 include sizes that are no multiple of the 4 by 4 blocks of
				// BC1, so the data size has to come from the Image helpers and not from width
				// times height.
				int w = 1 + rng() % 9;
				int h = 1 + rng() % 9;
				// The + 1 makes the largest permitted number of mipmaps a possible result; without
				// it the full chain would never be drawn.
				int mipmaps = rng() % (Image::get_image_required_mipmaps(w, h, f) + 1);
				DVector<uint8_t> data;
				data.resize(Image::get_image_data_size(w, h, f, mipmaps));
				DVector<uint8_t>::Write wr = data.write();
				for (int i = 0; i < data.size(); i++)
					wr[i] = rng();
				// Ends the write access to the pool memory before data is handed to the image.
				wr = DVector<uint8_t>::Write();
				return Image(w, h, mipmaps, f, data);
			}
			case 16: return NodePath(String("a/b") + itos(rng() % 100) + ":c");
			case 17: {
				InputEvent ie;
				switch (rng() % 5) {
					case 0: break;
					case 1: ie = key_event(rng(), rng() % 2, rng() % 2, rng() % 2, rng() % 2); break;
					case 2: ie = event_of(InputEvent::MOUSE_BUTTON, rng()); break;
					case 3: ie = event_of(InputEvent::JOYSTICK_BUTTON, rng()); break;
					// Draws only -1, 0 or 1, as the axis is written as a whole number and a
					// fraction would not read back.
					default: ie = event_of(InputEvent::JOYSTICK_MOTION, rng(), (float)((int)(rng() % 3) - 1)); break;
				}
				return ie;
			}
			case 18: {
				// From 0 to 4 elements, so empty pool arrays of each type occur too.
				int n = rng() % 5;
				switch (rng() % 7) {
					case 0: {
						DVector<uint8_t> p;
						for (int i = 0; i < n; i++)
							p.push_back(rng());
						return p;
					}
					case 1: {
						DVector<int> p;
						for (int i = 0; i < n; i++)
							p.push_back(rng());
						return p;
					}
					case 2: {
						DVector<real_t> p;
						for (int i = 0; i < n; i++)
							p.push_back(real());
						return p;
					}
					case 3: {
						DVector<String> p;
						for (int i = 0; i < n; i++)
							p.push_back(text());
						return p;
					}
					case 4: {
						DVector<Vector2> p;
						for (int i = 0; i < n; i++)
							p.push_back(Vector2(real(), real()));
						return p;
					}
					case 5: {
						DVector<Vector3> p;
						for (int i = 0; i < n; i++)
							p.push_back(Vector3(real(), real(), real()));
						return p;
					}
					default: {
						DVector<Color> p;
						for (int i = 0; i < n; i++)
							p.push_back(Color(real(), real(), real(), real()));
						return p;
					}
				}
			}
			case 19: return Image();
			case 20:
			case 21: {
				Array a;
				int n = rng() % 5;
				for (int i = 0; i < n; i++)
					a.push_back(value(p_depth + 1));
				return a;
			}
			default: {
				Dictionary d;
				int n = rng() % 5;
				// Keys go two levels down instead of one, so containers used as keys stay
				// shallower than those used as values. A key drawn twice, such as null or a bool,
				// replaces the earlier entry, so the dictionary may end up with fewer than n
				// entries.
				for (int i = 0; i < n; i++)
					d[value(p_depth + 2)] = value(p_depth + 1);
				return d;
			}
		}
	}

	explicit RandomValues(uint32_t p_seed)
	    : rng(p_seed) {}
};

TEST(VariantWriter, RandomValuesRoundTrip) {
	RandomValues random(77);
	for (int i = 0; i < 400; i++) {
		Variant value = random.value(0);
		String text;
		ASSERT_EQ(VariantWriter::write_to_string(value, text), OK);
		ParseResult r = parse_text(text);
		ASSERT_EQ(r.err, OK) << r.message << " in " << utf8_of(text);
		ASSERT_TRUE(deep_equal(r.value, value)) << utf8_of(text) << "\nread back as\n"
		                                        << write_text(r.value);
		// Every eighth value, 50 of the 400, also takes the file path, where the characters must
		// survive being stored as UTF-8.
		if (i % 8 == 0) {
			r = parse_file(utf8_of(text));
			ASSERT_EQ(r.err, OK) << r.message << " in " << utf8_of(text);
			ASSERT_TRUE(deep_equal(r.value, value)) << utf8_of(text);
		}
	}
}

} // namespace
