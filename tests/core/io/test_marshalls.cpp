// The binary encoding of values: a golden table in both directions (the
// output buffer full of 0xAA first, so padding must be written as zeros),
// hostile input that must be refused without reading past it or sizing
// anything by its counts, the nesting limit both ways, measuring against
// writing and decoding back on random values of every type, and the same
// random values read by an independent decoder written in Python.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/io/marshalls.h"
#include "core/object.h"
#include "core/reference.h"
#include "tests/core/io/value_description.h"
#include "tests/core/variant_parser_helpers.h"
#include "tests/support/nan_keys.h"
#include "tests/support/peer_process.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

using namespace value_description;

namespace {

struct Encoded {
	Error err = OK;
	int measured = -1;
	std::vector<uint8_t> bytes;
};

/* The one-walk form beside the two passes' bytes: a room of exactly the
 * length or a larger one gives the same bytes, and a room one byte short (a heap block of that size, so ASan sees any store
 * past it) counts the whole length; the byte-array form agrees. */
void expect_bounded_agrees(const Variant &p_value, const std::vector<uint8_t> &p_bytes) {
	int len = (int)p_bytes.size();
	std::vector<uint8_t> exact(len, 0xAA);
	int counted = -1;
	ASSERT_EQ(encode_variant_bounded(p_value, exact.data(), len, counted), OK);
	EXPECT_EQ(counted, len);
	EXPECT_EQ(hex(exact), hex(p_bytes));

	std::vector<uint8_t> larger(len + 16, 0xAA);
	ASSERT_EQ(encode_variant_bounded(p_value, larger.data(), len + 16, counted), OK);
	EXPECT_EQ(counted, len);
	EXPECT_EQ(hex(std::vector<uint8_t>(larger.begin(), larger.begin() + len)), hex(p_bytes));

	if (len > 0) {
		uint8_t *short_room = (uint8_t *)malloc(len - 1 ? len - 1 : 1);
		EXPECT_EQ(encode_variant_bounded(p_value, len - 1 ? short_room : nullptr, len - 1, counted), OK);
		EXPECT_EQ(counted, len);
		free(short_room);
	}

	DVector<uint8_t> array;
	ASSERT_EQ(encode_variant_to_bytes(p_value, array), OK);
	std::vector<uint8_t> from_array(array.size());
	if (array.size()) {
		DVector<uint8_t>::Read r = array.read();
		memcpy(from_array.data(), r.ptr(), array.size());
	}
	EXPECT_EQ(hex(from_array), hex(p_bytes));
}

/* Both passes; the written buffer is exactly the measured size (so ASan sees
 * any write past it), pre-filled with 0xAA. */
Encoded encode(const Variant &p_value) {
	Encoded e;
	e.err = encode_variant(p_value, nullptr, e.measured);
	if (e.err != OK)
		return e;
	e.bytes.assign(e.measured, 0xAA);
	int written = -1;
	e.err = encode_variant(p_value, e.bytes.data(), written);
	EXPECT_EQ(written, e.measured);
	expect_bounded_agrees(p_value, e.bytes);
	return e;
}

struct Decoded {
	Error err = OK;
	Variant value;
	int used = -1;
};

/* Decodes from a heap copy of exactly the given bytes. */
Decoded decode(const std::vector<uint8_t> &p_bytes) {
	Decoded d;
	uint8_t *copy = (uint8_t *)malloc(p_bytes.size() ? p_bytes.size() : 1);
	if (!p_bytes.empty())
		memcpy(copy, p_bytes.data(), p_bytes.size());
	d.err = decode_variant(d.value, copy, (int)p_bytes.size(), &d.used);
	free(copy);
	return d;
}

std::vector<uint8_t> cat(std::initializer_list<const char *> p_parts) {
	std::string all;
	for (const char *p : p_parts)
		all += p;
	return unhex(all.c_str());
}

Array nested_arrays(int p_levels) {
	Array outer;
	for (int i = 1; i < p_levels; i++) {
		Array wrap;
		wrap.push_back(outer);
		outer = wrap;
	}
	return outer;
}

} // namespace

TEST(Marshalls, GoldenValuesEncodeAndDecodeBothWays) {
	Array two_ints(true);
	two_ints.push_back(1);
	two_ints.push_back(2);
	Array int_and_text;
	int_and_text.push_back(7);
	int_and_text.push_back("hi");
	Dictionary one_entry;
	one_entry[1] = Variant();
	Dictionary text_entry;
	text_entry["key"] = "value";
	InputEvent motion;
	motion.type = InputEvent::MOUSE_MOTION;
	motion.device = 3;
	InputEvent joy;
	joy.type = InputEvent::JOYSTICK_MOTION;
	joy.joy_motion.axis = 2;
	joy.joy_motion.axis_value = -1.0f;
	Vector<StringName> names, subnames;
	names.push_back("a");
	names.push_back("b");
	subnames.push_back("c");
	DVector<String> one_empty, one_abc;
	one_empty.push_back("");
	one_abc.push_back("abc");
	DVector<uint8_t> three_bytes;
	three_bytes.push_back(1);
	three_bytes.push_back(2);
	three_bytes.push_back(3);
	DVector<int> ints;
	ints.push_back(-2);
	ints.push_back(0x01020304);

	const struct {
		const char *what;
		Variant value;
		std::vector<uint8_t> bytes;
	} rows[] = {
		{ "nil", Variant(), cat({ "00000000" }) },
		{ "bool true", true, cat({ "01000000", "01000000" }) },
		{ "bool false", false, cat({ "01000000", "00000000" }) },
		{ "int -1", -1, cat({ "02000000", "ffffffff" }) },
		{ "real 1.5", 1.5, cat({ "03000000", "0000c03f" }) },
		{ "empty string", "", cat({ "04000000", "00000000" }) },
		{ "three letters, one pad byte", "abc", cat({ "04000000", "03000000", "61626300" }) },
		{ "two-byte character", String::utf8("\xC3\xA9"), cat({ "04000000", "02000000", "c3a90000" }) },
		{ "eight ASCII letters, then a three-byte character", String::utf8("abcdefgh\xE2\x82\xAC"), cat({ "04000000", "0b000000", "6162636465666768", "e282ac00" }) },
		{ "four-byte character, no padding", String::utf8("\xF0\x9D\x84\x9E"), cat({ "04000000", "04000000", "f09d849e" }) },
		{ "vector3", Vector3(1, 2, -1), cat({ "07000000", "0000803f", "00000040", "000080bf" }) },
		{ "color", Color(0, 1, 0, 1), cat({ "0e000000", "00000000", "0000803f", "00000000", "0000803f" }) },
		{ "matrix32 identity", Matrix32(), cat({ "08000000", "0000803f00000000", "000000000000803f", "0000000000000000" }) },
		{ "image 3x1 grayscale, one pad byte", image_of(3, 1, 0, Image::FORMAT_GRAYSCALE, { 9, 8, 7 }), cat({ "0f000000", "00000000", "00000000", "03000000", "01000000", "03000000", "09080700" }) },
		{ "image 2x2 rgb with a level", image_of(2, 2, 1, Image::FORMAT_RGB, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 }), cat({ "0f000000", "03000000", "01000000", "02000000", "02000000", "0f000000", "0102030405060708090a0b0c0d0e0f00" }) },
		{ "empty image", Image(), cat({ "0f000000", "00000000", "00000000", "00000000", "00000000", "00000000" }) },
		{ "node path /a/b:c:d", NodePath(names, subnames, true, "d"), cat({ "10000000", "02000080", "01000000", "03000000", "01000000", "61000000", "01000000", "62000000", "01000000", "63000000", "01000000", "64000000" }) },
		{ "empty rid", RID(), cat({ "11000000" }) },
		{ "null object", (Object *)nullptr, cat({ "12000000" }) },
		{ "key event, shift and control, scancode 65", key_event(65, true, true), cat({ "13000000", "01000000", "00000000", "14000000", "00000012", "41000000" }) },
		{ "mouse motion event", motion, cat({ "13000000", "02000000", "03000000", "0c000000" }) },
		{ "joystick motion event", joy, cat({ "13000000", "04000000", "00000000", "14000000", "02000000", "000080bf" }) },
		{ "dictionary {1: null}", one_entry, cat({ "14000000", "01000000", "02000000", "01000000", "00000000" }) },
		{ "dictionary {\"key\": \"value\"}", text_entry, cat({ "14000000", "01000000", "04000000", "03000000", "6b657900", "04000000", "05000000", "76616c75", "65000000" }) },
		{ "shared array of two ints", two_ints, cat({ "15000000", "02000080", "02000000", "01000000", "02000000", "02000000" }) },
		{ "array [7, \"hi\"]", int_and_text, cat({ "15000000", "02000000", "02000000", "07000000", "04000000", "02000000", "68690000" }) },
		{ "raw array of three bytes", three_bytes, cat({ "16000000", "03000000", "01020300" }) },
		{ "int array", ints, cat({ "17000000", "02000000", "feffffff", "04030201" }) },
		{ "string array of one empty string", one_empty, cat({ "19000000", "01000000", "01000000", "00000000" }) },
		{ "string array of \"abc\"", one_abc, cat({ "19000000", "01000000", "04000000", "61626300" }) },
	};
	for (const auto &row : rows) {
		const Variant &value = row.value;
		const std::vector<uint8_t> &bytes = row.bytes;
		SCOPED_TRACE(row.what);
		Encoded e = encode(value);
		ASSERT_EQ(e.err, OK);
		EXPECT_EQ(hex(e.bytes), hex(bytes));
		Decoded d = decode(bytes);
		ASSERT_EQ(d.err, OK);
		EXPECT_EQ(d.used, (int)bytes.size());
		EXPECT_EQ(describe(d.value), describe(value));
	}
}

/* p_text with the character 0 at p_at: no String constructor keeps one. */
String with_zero_at(const char *p_text, int p_at) {
	String s = p_text;
	s.ptr()[p_at] = 0;
	return s;
}

TEST(Marshalls, DecodingOnlyForms) {
	const struct {
		const char *what;
		std::vector<uint8_t> bytes;
		Variant expected;
		int used;
	} rows[] = {
		{ "a bool word with another byte set", cat({ "01000000", "00010000" }), true, 8 },
		{ "the older node-path form, unpadded", cat({ "10000000", "03000000", "612f62" }), NodePath("a/b"), 11 },
		{ "real 0.1 as the nearest float", cat({ "03000000", "cdcccc3d" }), 0.1f, 8 },
		// A stored text is its whole length: a zero byte and a leading mark
		// are characters of it (as the encoder writes them).
		{ "a string's zero byte is its character 0", cat({ "04000000", "03000000", "61006200" }), with_zero_at("a.b", 1), 12 },
		{ "a leading byte-order mark is a character", cat({ "04000000", "04000000", "efbbbf41" }), String::chr(0xFEFF) + "A", 12 },
		{ "an image with no data drops its fields", cat({ "0f000000", "04000000", "02000000", "07000000", "05000000", "00000000" }), Image(), 24 },
		{ "a key event keeps only the modifier bits", cat({ "13000000", "01000000", "00000000", "14000000", "ffffffff", "41000000" }), Variant(), 24 },
		// The input ends inside the last padding: the value is whole, and no
		// more is consumed than was given.
		{ "padding cut off at the end", cat({ "15000000", "02000000", "02000000", "07000000", "04000000", "02000000", "6869" }), Variant(), 26 },
		{ "padding of a raw array cut off", cat({ "16000000", "01000000", "05" }), Variant(), 9 },
		{ "a string array's element, its terminating zero dropped", cat({ "19000000", "01000000", "04000000", "61006200" }), pool<String>({ with_zero_at("a.b", 1) }), 16 },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		Decoded d = decode(row.bytes);
		ASSERT_EQ(d.err, OK);
		EXPECT_EQ(d.used, row.used);
		if (row.expected.get_type() != Variant::NIL) {
			EXPECT_EQ(describe(d.value), describe(row.expected));
		}
	}

	Decoded key = decode(rows[6].bytes);
	InputEvent ie = key.value;
	EXPECT_TRUE(ie.key.mod.shift && ie.key.mod.alt && ie.key.mod.control && ie.key.mod.meta);
	EXPECT_EQ(ie.key.scancode, 65u);
	EXPECT_FALSE(ie.key.pressed);

	Decoded cut = decode(rows[7].bytes);
	Array a = cut.value;
	ASSERT_EQ(a.size(), 2);
	EXPECT_EQ(String(a[1]), "hi");
}

/* Texts whose codes do not survive the trip: negative codes take no byte, so
 * the UTF-8 is shorter than the text (each value is written into a buffer of
 * exactly its measured size, so a write past it is caught). */
TEST(Marshalls, EncodingOnlyForms) {
	const CharType mixed[] = { -1, 'a', -2, -3, -4, -5, -6, -7, -8, 0 };
	const CharType none[] = { -1, -2, -3, -4, -5, 0 };
	DVector<String> terminated;
	terminated.push_back(String(mixed));
	const struct {
		const char *what;
		Variant value;
		std::vector<uint8_t> bytes;
	} rows[] = {
		{ "negative codes among ASCII", String(mixed), cat({ "04000000", "01000000", "61000000" }) },
		{ "only negative codes", String(none), cat({ "04000000", "00000000" }) },
		{ "negative codes in a string array", terminated, cat({ "19000000", "01000000", "02000000", "61000000" }) },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		Encoded e = encode(row.value);
		ASSERT_EQ(e.err, OK);
		EXPECT_EQ(hex(e.bytes), hex(row.bytes));
	}
}

/* Dictionary keys and string-array texts at the edges of the text paths
 * (every length around the padding, the last ASCII code and the first one
 * past it, two- three- and four-byte UTF-8, negative codes that take no
 * byte, a long text), encoded in one walk into every room from none to the
 * whole length: each gives the two passes' length, and the whole room their
 * bytes, with nothing stored past the room (a heap block of its size). */
TEST(Marshalls, OneWalkMatchesTwoPassesOnEveryRoom) {
	const CharType negative[] = { 'k', -1, 'e', -2, 'y', 0 };
	const CharType high[] = { 0x1F600, 'x', 0 };
	const CharType last_ascii[] = { 'a', 0x7F, 0 };
	const CharType first_wide[] = { 'a', 0x80, 0 };
	const char *const plain_keys[] = { "", "a", "ab", "abc", "abcd", "abcde", "key_123", "key_1234",
		"a key long enough to run past several groups of four" };
	std::vector<String> keys;
	for (const char *k : plain_keys)
		keys.push_back(String(k));
	keys.push_back(String(negative));
	keys.push_back(String(high));
	keys.push_back(String(last_ascii));
	keys.push_back(String(first_wide));
	keys.push_back(String::utf8("\xc3\xa9t\xc3\xa9"));
	keys.push_back(String::utf8("\xe6\x97\xa5\xe6\x9c\xac"));

	Dictionary all;
	DVector<String> texts;
	for (size_t i = 0; i < keys.size(); i++) {
		all[keys[i]] = (int)i;
		texts.push_back(keys[i]);
	}
	std::vector<Variant> values;
	for (const String &k : keys) {
		Dictionary one;
		one[k] = k;
		values.push_back(one);
	}
	values.push_back(all);
	values.push_back(texts);

	for (const Variant &value : values) {
		SCOPED_TRACE(describe(value));
		Encoded e = encode(value);
		ASSERT_EQ(e.err, OK);
		int len = (int)e.bytes.size();
		for (int room = 0; room <= len; room++) {
			SCOPED_TRACE(room);
			uint8_t *block = (uint8_t *)malloc(room ? room : 1);
			memset(block, 0xAA, room);
			int counted = -1;
			ASSERT_EQ(encode_variant_bounded(value, room ? block : nullptr, room, counted), OK);
			EXPECT_EQ(counted, len);
			if (room == len) {
				EXPECT_EQ(hex(block, room), hex(e.bytes));
			}
			free(block);
		}
	}
	// A known form: a non-ASCII key takes its UTF-8 bytes, padded to four.
	Dictionary accented;
	accented[String::utf8("\xc3\xa9")] = 1;
	Encoded e = encode(accented);
	ASSERT_EQ(e.err, OK);
	EXPECT_EQ(hex(e.bytes), hex(cat({ "14000000", "01000000", "04000000", "02000000", "c3a90000", "02000000", "01000000" })));
}

TEST(Marshalls, OneWalkRefusesABadRoom) {
	uint8_t byte = 0;
	int counted = -1;
	ReportCapture capture;
	EXPECT_EQ(encode_variant_bounded(Variant(1), &byte, -1, counted), ERR_INVALID_PARAMETER);
	EXPECT_EQ(counted, 0);
	EXPECT_EQ(encode_variant_bounded(Variant(1), nullptr, 8, counted), ERR_INVALID_PARAMETER);
	EXPECT_EQ(counted, 0);
	// Too deep a value: the same error as the two passes, nothing counted.
	EXPECT_EQ(encode_variant_bounded(nested_arrays(MAX_NESTING_DEPTH + 1), nullptr, 0, counted), ERR_INVALID_PARAMETER);
	EXPECT_EQ(counted, 0);
}

/* Containers around the points where the decoder's storage changes: an
 * array's slots grow in steps (8, then doubling), and pool arrays are filled
 * by one copy into a block that is not cleared first. */
TEST(Marshalls, ContainerSizesRoundTrip) {
	const int sizes[] = { 1, 7, 8, 9, 16, 17, 100, 1000 };
	for (int size : sizes) {
		SCOPED_TRACE(size);
		Array mixed;
		DVector<uint8_t> bytes;
		DVector<int> ints;
		DVector<Vector3> vectors;
		for (int i = 0; i < size; i++) {
			if (i % 3 == 0)
				mixed.push_back(i);
			else if (i % 3 == 1)
				mixed.push_back(String("t") + itos(i));
			else
				mixed.push_back(Vector3(i, -i, 0.5f));
			bytes.push_back((uint8_t)(i * 7 + 1));
			ints.push_back(i * 1000003);
			vectors.push_back(Vector3(i, 1, -i));
		}
		Array nested;
		nested.push_back(mixed);
		nested.push_back(bytes);
		const Variant values[] = { mixed, nested, bytes, ints, vectors };
		for (const Variant &value : values) {
			Encoded e = encode(value);
			ASSERT_EQ(e.err, OK);
			Decoded d = decode(e.bytes);
			ASSERT_EQ(d.err, OK);
			EXPECT_EQ(d.used, e.measured);
			EXPECT_EQ(describe(d.value), describe(value));
		}
	}
}

TEST(Marshalls, KeysThatDoNotEqualThemselvesTravel) {
	// What a peer sends in a remote call and the debugger shows: each entry
	// as the dictionary holds it, NaN keys too.
	Dictionary nan_keys = dictionary_with_nan_keys();
	Encoded e = encode(nan_keys);
	ASSERT_EQ(e.err, OK);
	Decoded d = decode(e.bytes);
	ASSERT_EQ(d.err, OK);
	EXPECT_EQ(d.used, e.measured);
	EXPECT_EQ(entry_texts(d.value), entry_texts(nan_keys));
	EXPECT_EQ(entry_texts(d.value).size(), 3u);
}

TEST(Marshalls, ObjectsAndRidsNeverTravel) {
	Ref<Reference> object;
	object.instance();
	Encoded e = encode(Variant(object));
	ASSERT_EQ(e.err, OK);
	EXPECT_EQ(hex(e.bytes), "12000000");

	// Whatever follows type 18 is not read: no object is ever made from bytes.
	uint64_t objects_before = ObjectDB::get_object_count();
	Decoded d = decode(cat({ "12000000", "0c000000", "52656665", "72656e63", "65000000" }));
	ASSERT_EQ(d.err, OK);
	EXPECT_EQ(d.used, 4);
	EXPECT_EQ(d.value.get_type(), Variant::OBJECT);
	EXPECT_EQ((Object *)d.value, nullptr);
	EXPECT_EQ(ObjectDB::get_object_count(), objects_before);

	Decoded rid = decode(cat({ "11000000", "05000000" }));
	ASSERT_EQ(rid.err, OK);
	EXPECT_EQ(rid.used, 4);
	EXPECT_FALSE(RID(rid.value).is_valid());
}

TEST(Marshalls, HostileInputIsRefused) {
	const struct {
		const char *what;
		std::vector<uint8_t> bytes;
	} rows[] = {
		{ "empty", {} },
		{ "three bytes", cat({ "000000" }) },
		{ "type 29", cat({ "1d000000" }) },
		{ "a type with bit 31 set", cat({ "02000080", "01000000" }) },
		{ "short bool", cat({ "01000000", "01" }) },
		{ "short int", cat({ "02000000" }) },
		{ "short real", cat({ "03000000", "0000" }) },
		{ "short transform", cat({ "0d000000", "00000000" }) },
		{ "string without its length", cat({ "04000000", "0300" }) },
		{ "string longer than the input", cat({ "04000000", "05000000", "616263" }) },
		{ "string length 0xffffffff", cat({ "04000000", "ffffffff", "61626364" }) },
		{ "string length 0x80000000", cat({ "04000000", "00000080", "61626364" }) },
		{ "raw array count 0xffffffff", cat({ "16000000", "ffffffff", "00" }) },
		{ "int array count 0x40000000 (x4 wraps to 0)", cat({ "17000000", "00000040" }) },
		{ "real array count 0x40000000", cat({ "18000000", "00000040" }) },
		{ "vector2 array count 0x20000000 (x8 wraps to 0)", cat({ "1a000000", "00000020" }) },
		{ "vector3 array count 0x15555556 (x12 wraps to 8)", cat({ "1b000000", "56555515", "0000000000000000" }) },
		{ "color array count 0x10000000", cat({ "1c000000", "00000010" }) },
		{ "int array one element short", cat({ "17000000", "02000000", "01000000" }) },
		{ "string array count 0x40000000", cat({ "19000000", "00000040" }) },
		{ "string array element length 0xffffffff", cat({ "19000000", "01000000", "ffffffff" }) },
		{ "string array element past the end", cat({ "19000000", "02000000", "01000000", "00000000" }) },
		{ "array count 0x7fffffff", cat({ "15000000", "ffffff7f", "00000000" }) },
		{ "dictionary count 0x7fffffff", cat({ "14000000", "ffffffff", "00000000", "00000000" }) },
		{ "dictionary key without a value", cat({ "14000000", "01000000", "00000000" }) },
		{ "array with a broken element", cat({ "15000000", "01000000", "04000000", "09000000" }) },
		{ "node path name count 0x7fffffff", cat({ "10000000", "ffffffff", "00000000", "00000000" }) },
		{ "node path counts that wrap", cat({ "10000000", "ffffffff", "ffffffff", "02000000", "00000000" }) },
		{ "node path without its counts", cat({ "10000000", "01000080", "0000" }) },
		{ "node path name length 0xffffffff", cat({ "10000000", "01000080", "00000000", "00000000", "ffffffff" }) },
		{ "older node path length 0x7fffffff", cat({ "10000000", "ffffff7f", "61" }) },
		// a:x:y is 40 bytes; cut inside the padding of its last name
		{ "node path cut to 37 bytes", cat({ "10000000", "01000080", "02000000", "00000000", "01000000", "61000000", "01000000", "78000000", "01000000", "79" }) },
		{ "node path cut to 38 bytes", cat({ "10000000", "01000080", "02000000", "00000000", "01000000", "61000000", "01000000", "78000000", "01000000", "7900" }) },
		{ "node path cut to 39 bytes", cat({ "10000000", "01000080", "02000000", "00000000", "01000000", "61000000", "01000000", "78000000", "01000000", "790000" }) },
		{ "input event of 8 bytes", cat({ "13000000", "00000000", "00000000" }) },
		{ "key event without its fields", cat({ "13000000", "01000000", "00000000", "14000000" }) },
		{ "joystick motion with half its fields", cat({ "13000000", "04000000", "00000000", "14000000", "01000000" }) },
		{ "mouse button without its index", cat({ "13000000", "03000000", "00000000", "10000000" }) },
		{ "image without its header", cat({ "0f000000", "00000000", "00000000" }) },
		{ "image format 23", cat({ "0f000000", "17000000", "00000000", "01000000", "01000000", "01000000", "00000000" }) },
		{ "image data length 0xffffffff", cat({ "0f000000", "00000000", "00000000", "01000000", "01000000", "ffffffff", "00000000" }) },
		{ "image width 0", cat({ "0f000000", "00000000", "00000000", "00000000", "01000000", "01000000", "00000000" }) },
		{ "image width 16385", cat({ "0f000000", "00000000", "00000000", "01400000", "01000000", "01000000", "00000000" }) },
		{ "image height 0x80000000", cat({ "0f000000", "00000000", "00000000", "01000000", "00000080", "01000000", "00000000" }) },
		{ "image data shorter than its size needs", cat({ "0f000000", "04000000", "00000000", "02000000", "01000000", "04000000", "00000000" }) },
		{ "image data longer than its size needs", cat({ "0f000000", "00000000", "00000000", "01000000", "01000000", "04000000", "00000000" }) },
		{ "image with more levels than its size has", cat({ "0f000000", "00000000", "05000000", "01000000", "01000000", "01000000", "00000000" }) },
		{ "image data past the input", cat({ "0f000000", "00000000", "00000000", "08000000", "01000000", "08000000", "0000" }) },
	};

	Variant untouched = "untouched";
	size_t peak_before = Memory::get_static_mem_max_usage();
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		ReportCapture capture;
		Variant value = untouched;
		uint8_t *copy = (uint8_t *)malloc(row.bytes.size() ? row.bytes.size() : 1);
		if (!row.bytes.empty())
			memcpy(copy, row.bytes.data(), row.bytes.size());
		int used = -7;
		Error err = decode_variant(value, copy, (int)row.bytes.size(), &used);
		free(copy);
		EXPECT_EQ(err, ERR_INVALID_DATA);
		EXPECT_EQ(String(value), "untouched");
		EXPECT_FALSE(capture.empty()); // every refusal says so
		for (const Report &r : capture.reports)
			EXPECT_EQ(r.file, "core/io/marshalls.cpp");
	}
	// Nothing was sized by a count: the largest inputs above are a few bytes.
	EXPECT_LT(Memory::get_static_mem_max_usage() - peak_before, (size_t)1 << 20);

	ReportCapture capture;
	Variant value;
	int used = -7;
	EXPECT_EQ(decode_variant(value, (const uint8_t *)"\2\0\0", 3, &used), ERR_INVALID_DATA);
	EXPECT_EQ(used, -7); // a length below 4 is refused before anything is stored
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().error, "Condition ' len<4 ' is true. returned: ERR_INVALID_DATA");
	EXPECT_EQ(capture.last().function, "decode_variant");
}

TEST(Marshalls, NestingIsLimitedBothWays) {
	ReportCapture capture;

	// MAX_NESTING_DEPTH containers inside one another travel; one more does not.
	Encoded deepest = encode(nested_arrays(MAX_NESTING_DEPTH));
	ASSERT_EQ(deepest.err, OK);
	Decoded back = decode(deepest.bytes);
	ASSERT_EQ(back.err, OK);
	EXPECT_EQ(back.used, (int)deepest.bytes.size());
	EXPECT_TRUE(capture.empty());

	// Each refusal is one report, made where the value failed; the levels
	// it is inside pass the error on without one of their own.
	const std::vector<std::string> too_deep_to_write = { "Condition ' p_depth >= MAX_NESTING_DEPTH ' is true. returned: ERR_INVALID_PARAMETER" };
	const std::vector<std::string> too_deep = { "Condition ' p_depth >= MAX_NESTING_DEPTH ' is true. returned: ERR_INVALID_DATA" };
	int len = -1;
	EXPECT_EQ(encode_variant(nested_arrays(MAX_NESTING_DEPTH + 1), nullptr, len), ERR_INVALID_PARAMETER);
	EXPECT_EQ(capture.texts(), too_deep_to_write);

	// The same depth built by hand, as a peer could send it, in arrays and
	// in dictionaries (each a key at every level); and a value cut short
	// inside a few levels.
	std::vector<uint8_t> arrays, dicts, cut;
	for (int i = 0; i < MAX_NESTING_DEPTH + 1; i++) {
		std::vector<uint8_t> level = i < MAX_NESTING_DEPTH ? cat({ "15000000", "01000000" }) : cat({ "15000000", "00000000" });
		arrays.insert(arrays.end(), level.begin(), level.end());
		level = cat({ "14000000", "01000000", "00000000" });
		dicts.insert(dicts.end(), level.begin(), level.end());
		if (i < 10) {
			level = cat({ "15000000", "01000000" });
			cut.insert(cut.end(), level.begin(), level.end());
		}
	}
	std::vector<uint8_t> truncated_int = cat({ "02000000", "0500" });
	cut.insert(cut.end(), truncated_int.begin(), truncated_int.end());
	const struct {
		const char *name;
		const std::vector<uint8_t> &bytes;
		std::vector<std::string> reports;
	} refused[] = {
		{ "arrays", arrays, too_deep },
		{ "dictionaries", dicts, too_deep },
		{ "cut short", cut, { "Condition ' len<4 ' is true. returned: ERR_INVALID_DATA" } },
	};
	for (const auto &r : refused) {
		SCOPED_TRACE(r.name);
		capture.clear();
		EXPECT_EQ(decode(r.bytes).err, ERR_INVALID_DATA);
		EXPECT_EQ(capture.texts(), r.reports);
	}

	// A shared array that holds itself is refused by both passes.
	Array loop(true);
	loop.push_back(1);
	loop.push_back(loop);
	EXPECT_EQ(encode_variant(loop, nullptr, len), ERR_INVALID_PARAMETER);
	std::vector<uint8_t> big(1 << 12, 0);
	EXPECT_EQ(encode_variant(loop, big.data(), len), ERR_INVALID_PARAMETER);
	loop.clear(); // breaks the cycle, so the array is freed
}

TEST(Marshalls, RandomValuesRoundTripAndMeasuringAgrees) {
	RandomValues random(20);
	for (int round = 0; round < 3000; round++) {
		Variant value = round < Variant::VARIANT_MAX ? random.value(Variant::Type(round)) : random.any(3);
		SCOPED_TRACE(describe(value));
		Encoded e = encode(value);
		ASSERT_EQ(e.err, OK);
		ASSERT_EQ(e.measured % 4, 0);
		Decoded d = decode(e.bytes);
		ASSERT_EQ(d.err, OK);
		EXPECT_EQ(d.used, e.measured);
		EXPECT_EQ(describe(d.value, true), describe(value, true));
		// Writing again what was read gives the same length, byte for byte
		// when no dictionary's order is involved.
		Encoded again = encode(d.value);
		EXPECT_EQ(again.measured, e.measured);
	}
}

namespace {

std::string source_dir() {
	const char *env = getenv("TARVO_SOURCE_DIR");
	if (env && *env)
		return env;
	// Run by hand: the tree is the current directory or one of its parents.
	std::string dir = ".";
	for (int i = 0; i < 6; i++) {
		if (access((dir + "/tests/core/io/marshalls_decoder.py").c_str(), R_OK) == 0)
			return dir;
		dir += "/..";
	}
	return ".";
}

} // namespace

TEST(Marshalls, PythonDecoderReadsWhatTheEncoderWrites) {
	std::string script = source_dir() + "/tests/core/io/marshalls_decoder.py";
	ASSERT_EQ(access(script.c_str(), R_OK), 0) << script;

	TempFolder folder("tarvo-marshalls");
	const std::string path = folder.at("values");
	FILE *f = fopen(path.c_str(), "wb");
	ASSERT_NE(f, nullptr);
	RandomValues random(4242);
	const int count = 3000;
	for (int i = 0; i < count; i++) {
		Variant value = i < Variant::VARIANT_MAX ? random.value(Variant::Type(i)) : random.any(3);
		Encoded e = encode(value);
		ASSERT_EQ(e.err, OK);
		std::string desc = describe(value);
		uint8_t word[4];
		encode_uint32((uint32_t)e.bytes.size(), word);
		fwrite(word, 1, 4, f);
		fwrite(e.bytes.data(), 1, e.bytes.size(), f);
		encode_uint32((uint32_t)desc.size(), word);
		fwrite(word, 1, 4, f);
		fwrite(desc.data(), 1, desc.size(), f);
	}
	fclose(f);

	const PeerResult peer = run_peer_merged({ "python3", script, path });
	const std::string &out = peer.out;
	EXPECT_EQ(peer.exit_code, 0) << out;
	EXPECT_EQ(out, "ok " + std::to_string(count) + "\n");
}

TEST(Marshalls, WordHelpersAreLittleEndian) {
	uint8_t buf[8];
	EXPECT_EQ(encode_uint16(0x1234, buf), 2u);
	EXPECT_EQ(hex(buf, 2), "3412");
	EXPECT_EQ(encode_uint32(0x12345678, buf), 4u);
	EXPECT_EQ(hex(buf, 4), "78563412");
	EXPECT_EQ(encode_uint64(0x0102030405060708ull, buf), 8u);
	EXPECT_EQ(hex(buf, 8), "0807060504030201");
	EXPECT_EQ(decode_uint64(buf), 0x0102030405060708ull);
	encode_float(1.0f, buf);
	EXPECT_EQ(hex(buf, 4), "0000803f");
	EXPECT_EQ(decode_float(buf), 1.0f);
	encode_double(0.1, buf);
	EXPECT_EQ(decode_double(buf), 0.1);
	EXPECT_EQ(decode_uint16(unhex("3412").data()), 0x1234);
	EXPECT_EQ(decode_uint32(unhex("78563412").data()), 0x12345678u);
}
