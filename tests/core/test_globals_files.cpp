// The settings files: the value syntax of engine.cfg read and written, whole
// snippets of text files and the store they leave, saving what persists in
// section order through the atomic save, and engine.cfb against files that
// Python's struct module writes and reads, cut at every byte.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/color.h"
#include "core/globals.h"
#include "core/image.h"
#include "core/io/marshalls.h"
#include "core/io/written_size.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "core/reference.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/support/nested_values.h"
#include "tests/support/peer_process.h"
#include "tests/support/pool_probe.h"
#include "tests/support/report_capture.h"
#include "tests/support/save_fixtures.h"

namespace {

// The copy into a std::string is made before the temporary that utf8() returns goes away at the
// end of the statement; keeping the bare pointer would leave it dangling.
std::string utf8(const String &p_text) {
	return p_text.utf8().get_data();
}

/* A store with its file operations in reach, made as start-up makes it. */
class SettingsFiles : public Globals {
public:
	using Globals::_load_settings;
	using Globals::_load_settings_binary;
	// Stands for the project folder start-up would find. Until it is set, save() answers
	// ERR_UNCONFIGURED, which one test below relies on before it calls this.
	void set_resource_path(const String &p_path) { resource_path = p_path; }
};

// Owns one store for the length of a scope. The tests make a new one for each row, so no key or
// order number carries over from the row before, and a second one to read back what the first
// saved.
struct Store {
	SettingsFiles *ptr = memnew(SettingsFiles);
	~Store() { memdelete(ptr); }
	SettingsFiles *operator->() { return ptr; }
	SettingsFiles &operator*() { return *ptr; }
};

// Sets the type, the code and the four modifiers the text form spells out as letters. The fields
// left alone keep what a new InputEvent holds, which an event read back from a file has to match
// in the comparison.
InputEvent key_event(uint32_t p_code, bool p_shift = false, bool p_control = false, bool p_alt = false, bool p_meta = false) {
	InputEvent e;
	e.type = InputEvent::KEY;
	e.key.scancode = p_code;
	e.key.mod.shift = p_shift;
	e.key.mod.control = p_control;
	e.key.mod.alt = p_alt;
	e.key.mod.meta = p_meta;
	return e;
}

// Builds the three events whose text is a device and one number. For buttons p_value is the button
// index; for an axis it packs axis and direction into one number, as the jaxis() text does.
InputEvent device_event(int p_type, int p_device, int p_value) {
	InputEvent e;
	e.type = p_type;
	e.device = p_device;
	if (p_type == InputEvent::MOUSE_BUTTON)
		e.mouse_button.button_index = p_value;
	else if (p_type == InputEvent::JOYSTICK_BUTTON)
		e.joy_button.button_index = p_value;
	else {
		// The low bit is the direction and the rest the axis: 3 is axis 1 at +1.0, 4 is axis 2 at
		// -1.0, 6 is axis 3 at -1.0.
		e.joy_motion.axis = p_value >> 1;
		e.joy_motion.axis_value = (p_value & 1) ? 1.0f : -1.0f;
	}
	return e;
}

// Makes an image without mipmaps from its raw bytes. The caller gives as many bytes as the size
// and format take: 1 by 1 in RGB is three, 2 by 1 in GRAYSCALE_ALPHA is four.
Image image(int p_w, int p_h, Image::Format p_format, std::vector<uint8_t> p_bytes) {
	DVector<uint8_t> data;
	data.resize(p_bytes.size());
	{
		// The write access lives only in this block, so it is released before the pool array is
		// handed to the Image.
		DVector<uint8_t>::Write w = data.write();
		for (size_t i = 0; i < p_bytes.size(); i++)
			w[i] = p_bytes[i];
	}
	return Image(p_w, p_h, 0, p_format, data);
}

// Takes Variants of mixed types, nested arrays among them, so that a row of a table can spell out
// a whole value in place.
Array array(std::initializer_list<Variant> p_items) {
	Array a;
	for (const Variant &v : p_items)
		a.push_back(v);
	return a;
}

/* Equal values, events by every field the files carry. */
::testing::AssertionResult same(const Variant &p_got, const Variant &p_want) {
	// Types are compared before values, so an INT 2 does not pass for a REAL 2.0. That is what
	// catches a number whose text lost its ".0".
	if (p_got.get_type() != p_want.get_type())
		return ::testing::AssertionFailure() << "type " << p_got.get_type() << " instead of " << p_want.get_type() << " (" << utf8(p_got) << ")";
	if (p_want.get_type() == Variant::INPUT_EVENT) {
		InputEvent a = p_got, b = p_want;
		// The device is compared by name beside the events' own operator, so the result does not
		// rest on what that operator covers.
		if (a != b || a.device != b.device)
			return ::testing::AssertionFailure() << utf8(p_got) << " instead of " << utf8(p_want);
		return ::testing::AssertionSuccess();
	}
	if (p_want.get_type() == Variant::IMAGE) {
		Image a = p_got, b = p_want;
		// The sizes have to agree before the loop below, which runs to the length of one array and
		// indexes both.
		if (a.get_width() != b.get_width() || a.get_height() != b.get_height() || a.get_format() != b.get_format() || a.get_mipmaps() != b.get_mipmaps() || a.get_data().size() != b.get_data().size())
			return ::testing::AssertionFailure() << "another image";
		DVector<uint8_t> da = a.get_data(), db = b.get_data();
		for (int i = 0; i < da.size(); i++) {
			if (da[i] != db[i])
				return ::testing::AssertionFailure() << "pixel byte " << i;
		}
		return ::testing::AssertionSuccess();
	}
	// 123456.789 is written as 123456.789062 and still passes, as both round to the float
	// 123456.7890625. A NaN would never pass, being unequal to itself, and -0.0 equals 0.0 here,
	// so its sign is checked only through the text written.
	if (p_want.get_type() == Variant::REAL) {
		// The files keep single precision: the same float is the same value.
		if ((float)(double)p_got != (float)(double)p_want)
			return ::testing::AssertionFailure() << utf8(p_got) << " instead of " << utf8(p_want);
		return ::testing::AssertionSuccess();
	}
	if (p_want.get_type() == Variant::DICTIONARY) {
		Dictionary a = p_got, b = p_want;
		// Equal sizes, and each wanted key found in the other, mean the same set of keys; no
		// search the other way is needed. The order of the pairs is not compared.
		if (a.size() != b.size())
			return ::testing::AssertionFailure() << a.size() << " pairs instead of " << b.size();
		List<Variant> keys;
		b.get_key_list(&keys);
		for (const List<Variant>::Element *E = keys.front(); E; E = E->next()) {
			if (!a.has(E->get()))
				return ::testing::AssertionFailure() << "no key " << utf8(E->get());
			::testing::AssertionResult r = same(a[E->get()], b[E->get()]);
			// The failure is passed up with the key added, so one deep inside nested containers
			// reads as a path from the inner value outwards.
			if (!r)
				return r << " under " << utf8(E->get());
		}
		return ::testing::AssertionSuccess();
	}
	if (p_want.get_type() == Variant::ARRAY) {
		Array a = p_got, b = p_want;
		if (a.size() != b.size())
			return ::testing::AssertionFailure() << a.size() << " elements instead of " << b.size();
		// Arrays are compared in order, each element by the rules above, so a float inside an
		// array gets the same single precision comparison as one outside.
		for (int i = 0; i < a.size(); i++) {
			::testing::AssertionResult r = same(a[i], b[i]);
			if (!r)
				return r << " at element " << i;
		}
		return ::testing::AssertionSuccess();
	}
	if (!(p_got == p_want))
		return ::testing::AssertionFailure() << utf8(p_got) << " instead of " << utf8(p_want);
	return ::testing::AssertionSuccess();
}

// A Dictionary whose first key is NIL. As a value NIL erases a setting, but as a key inside a
// Dictionary it has to be kept; the second, ordinary key shows that the pairs after it survive
// too.
Dictionary nil_key_of(const Variant &p_value) {
	Dictionary d;
	d[Variant()] = p_value;
	d["b"] = 2;
	return d;
}

// The last report for a text that reads as NIL. Storing NIL takes the key out of the store, so a
// later step that looks the key up by name finds nothing to mark.
const char *const absent_mark = "Condition ' !props.has(p_name) ' is true.";

} // namespace

/* Value texts as a settings line holds them, to the value stored (NIL: the key
 * is erased, after the messages given). */
TEST(SettingsText, ValueTextsToValues) {
	Dictionary dict;
	dict["a"] = 1;
	dict["b"] = array({ 2, "c" });
	Dictionary nested_dict;
	nested_dict["k"] = Dictionary();
	Dictionary bare_keys; // keys that end at their ":", not at an opening mark
	bare_keys[1] = 2;
	bare_keys[true] = "x";
	bare_keys[Variant()] = Color(1, 0, 0, 1);
	bare_keys[Color(0, 0, 1, 1)] = array({ 3 });
	// In the color rows alpha comes first: "#80ff0000" is 0x80, or 128 of 255, in alpha and full
	// red. In the key rows the letters S, C, A and M stand for shift, control, alt and meta in
	// either order, and "key(5)" is the character '5' while "key(65)" is the code 65.
	const struct {
		const char *text;
		Variant value;
		// The reports the load gives, in order and complete. A report does not always mean the key
		// is lost: "#nothex" stores a default Color, "[[1, 2]" an empty Array and "[1, (2]" the
		// Array of the one element read before the fault.
		std::vector<std::string> messages;
	} rows[] = {
		{ "true", true, {} },
		{ "TRUE", true, {} },
		{ "False", false, {} },
		{ "nil", Variant(), { absent_mark } },
		{ "NIL", Variant(), { absent_mark } },
		{ "12", 12, {} },
		{ "-3", -3, {} },
		{ "2.5", 2.5, {} },
		{ "2.0", 2.0, {} },
		{ "-0.125", -0.125, {} },
		{ "#ff0000", Color(1, 0, 0, 1), {} },
		{ "#80ff0000", Color(1, 0, 0, 128 / 255.0f), {} },
		{ "#nothex", Color(), { "Method/Function Failed, returning: Color()" } },
		{ "\"text\"", "text", {} },
		{ "\"a &amp; b &lt;c&gt; &quot;q&quot;\"", "a & b <c> \"q\"", {} },
		{ "\"raw \" quote\"", "raw \" quote", {} },
		{ "\"\"", "", {} },
		{ "\"open", Variant(), { "Condition ' end==0 ' is true. returned: Variant()", absent_mark } },
		{ "[]", Array(), {} },
		{ "[1, 2.5, \"s, t\", [3, [4]], nil]", array({ 1, 2.5, "s, t", array({ 3, array({ 4 }) }), Variant() }), {} },
		{ "[1, 2", Variant(), { "Condition ' close_pos==-1 ' is true. returned: Variant()", absent_mark } },
		{ "[[1, 2]", Array(), { "Condition ' level!=0 ' is true. returned: Variant()" } },
		{ "[1, (2]", array({ 1 }), { "Condition ' end==-1 ' is true. returned: Variant()" } },
		{ "{\"a\":1, \"b\":[2, \"c\"]}", dict, {} },
		{ "{\"k\":{}}", nested_dict, {} },
		{ "{1:2, true:\"x\", nil:#ff0000, #0000ff:[3]}", bare_keys, {} },
		{ "{\"k\":{]}", Dictionary(), { "Condition ' level!=0 ' is true. returned: Variant()" } },
		{ "key(A)", key_event(KEY_A), {} },
		{ "key(a, SC)", key_event(KEY_A, true, true), {} },
		{ "key(Escape, CSAM)", key_event(KEY_ESCAPE, true, true, true, true), {} },
		{ "key(5)", key_event('5'), {} },
		{ "key(65)", key_event(65), {} },
		{ "key(A, S, C)", Variant(), { "Condition ' params.size()!=1 && params.size()!=2 ' is true. returned: Variant()", absent_mark } },
		{ "mbutton(1, 2)", device_event(InputEvent::MOUSE_BUTTON, 1, 2), {} },
		{ "mbutton(1)", Variant(), { "Condition ' params.size()!=2 ' is true. returned: Variant()", absent_mark } },
		{ "jbutton(0, 3)", device_event(InputEvent::JOYSTICK_BUTTON, 0, 3), {} },
		{ "jaxis(0, 3)", device_event(InputEvent::JOYSTICK_MOTION, 0, 3), {} },
		{ "jaxis(2, 4)", device_event(InputEvent::JOYSTICK_MOTION, 2, 4), {} },
		{ "img()", Image(), { "Condition ' params.size()!=5 ' is true. returned: Image()" } },
		{ "img(rgb, 0, 1, 1, FF0080)", image(1, 1, Image::FORMAT_RGB, { 0xFF, 0x00, 0x80 }), {} },
		{ "img(grayscale, 0, 3, 1, ab-cd)", image(3, 1, Image::FORMAT_GRAYSCALE, { 0xAB, 0xCD, 0 }), {} },
		{ "img(rgb, 0, 0, 0, )", Image(), {} },
		{ "img(rgb, 0, 1, 1, FF<080)", Image(), { "Condition ' c=='<' ' is true. returned: Image()" } },
		{ "img(webp, 0, 1, 1, FF0080)", Image(), { "Method/Function Failed, returning: Image()" } },
		{ "1, 2", Vector2(1, 2), {} },
		{ "1.5,-2, 3", Vector3(1.5, -2, 3), {} },
		{ "Vector2(1.5, 2)", Vector2(1.5, 2), {} },
		{ "Vector3(1, 2, 3)", Vector3(1, 2, 3), {} },
		{ "1, 2, 3, 4", Variant(), { "Method/Function Failed, returning: Variant()", absent_mark } },
		{ "word", Variant(), { absent_mark } },
	};
	TempFolder tmp;
	for (const auto &r : rows) {
		SCOPED_TRACE(r.text);
		Store store;
		// The key exists before the load, so its absence afterwards shows that the line erased it
		// and not merely that nothing was stored.
		store->set("v", "before");
		tmp.write("one.cfg", std::string("v=") + r.text + "\n");
		// Starts after the store is made and filled, so only what the load itself reports is
		// counted.
		ReportCapture capture;
		// The load answers OK even for rows whose value is malformed: a bad value costs its own
		// key, not the file.
		ASSERT_EQ(store->_load_settings(tmp.str("one.cfg")), OK);
		EXPECT_EQ(capture.texts(), r.messages);
		// NIL in the table means the key has to be gone; a key present with the value NIL would
		// fail here.
		if (r.value.get_type() == Variant::NIL) {
			EXPECT_FALSE(store->has("v"));
			continue;
		}
		EXPECT_TRUE(same(store->get("v"), r.value));
		// A key read from a file is marked to persist without a call by the test, so the next save
		// writes it again.
		EXPECT_TRUE(store->is_persisting("v"));
	}
}

// A value nested past the limit is cut there with a report instead of driving the parser ever
// deeper, and the rest of the file is still read.
TEST(SettingsText, NestingStopsAtTheDepthLimit) {
	TempFolder tmp;
	// The brackets balance, so the depth is the only thing wrong with this value.
	std::string deep = std::string(1000, '[') + std::string(1000, ']');
	tmp.write("deep.cfg", "v=" + deep + "\nafter=1\n");
	Store store;
	ReportCapture capture;
	ASSERT_EQ(store->_load_settings(tmp.str("deep.cfg")), OK);
	EXPECT_FALSE(capture.empty());
	// The line after the deep value is read as usual, so the parser found the right end of the
	// line before it.
	EXPECT_EQ(store->get("after"), Variant(1));
	int depth = 0;
	Variant v = store->get("v");
	// Unwraps one array for each step and stops at a value that is not an array of exactly one
	// element. The number of steps is therefore the number of levels that still hold something,
	// which has to be the limit itself and not one beside it.
	while (v.get_type() == Variant::ARRAY && Array(v).size() == 1) {
		v = Array(v)[0];
		depth++;
	}
	EXPECT_EQ(depth, MAX_NESTING_DEPTH);
}

/* Values to the text a save writes for them, and back. */
TEST(SettingsText, ValuesToTextsAndBack) {
	Dictionary dict;
	dict["a"] = 1;
	dict["b"] = "x";
	DVector<int> ints;
	ints.push_back(1);
	ints.push_back(2);
	DVector<real_t> reals;
	reals.push_back(0.5);
	DVector<String> strings;
	strings.push_back("s");
	InputEvent motion;
	motion.type = InputEvent::MOUSE_MOTION;
	Dictionary nil_key;
	nil_key[Variant()] = Color(1, 0, 0, 1);
	nil_key[2] = 3;
	// Whole reals keep a ".0" so that they come back as REAL and not INT. Only the color needs a
	// value of its own in the third column: alpha 0.5 is 127.5 of 255, is written as 7f, and reads
	// back as 127 of 255.
	const struct {
		Variant value;
		const char *text;
		Variant read_back; // NIL: as written
	} rows[] = {
		{ true, "true", Variant() },
		{ 2, "2", Variant() },
		{ -7, "-7", Variant() },
		{ 2.0, "2.0", Variant() },
		{ 2.5, "2.5", Variant() },
		{ 0.1, "0.1", Variant() },
		{ -16384.0, "-16384.0", Variant() },
		{ 1e-7, "1.0e-07", Variant() },
		{ 123456.789, "123456.789062", Variant() },
		{ "plain", "\"plain\"", Variant() },
		{ "a & b <c> \"q\" ;", "\"a &amp; b &lt;c&gt; &quot;q&quot; ;\"", Variant() },
		{ Color(1, 0, 0, 0.5), "#7fff0000", Color::html("#7fff0000") },
		{ Vector2(1, 2.5), "Vector2(1, 2.5)", Variant() },
		{ Vector3(-1, 0.25, 3), "Vector3(-1, 0.25, 3)", Variant() },
		{ key_event(KEY_A, true, true), "key(A, CS)", Variant() },
		{ key_event(KEY_F1, false, false, true, true), "key(F1, AM)", Variant() },
		{ key_event(KEY_SPACE), "key(Space)", Variant() },
		{ device_event(InputEvent::MOUSE_BUTTON, 1, 3), "mbutton(1, 3)", Variant() },
		{ device_event(InputEvent::JOYSTICK_BUTTON, 2, 5), "jbutton(2, 5)", Variant() },
		{ device_event(InputEvent::JOYSTICK_MOTION, 0, 3), "jaxis(0, 3)", Variant() },
		{ device_event(InputEvent::JOYSTICK_MOTION, 1, 6), "jaxis(1, 6)", Variant() },
		{ image(1, 1, Image::FORMAT_RGB, { 0xFF, 0x0A, 0x80 }), "img(rgb, 0, 1, 1, FF0A80)", Variant() },
		{ image(2, 1, Image::FORMAT_GRAYSCALE_ALPHA, { 1, 2, 3, 4 }), "img(grayscale_alpha, 0, 2, 1, 01020304)", Variant() },
		{ Image(), "img()", Variant() },
		{ array({ 1, "a", 2.0, array({}) }), "[1, \"a\", 2.0, []]", Variant() },
		{ dict, "{\"a\":1, \"b\":\"x\"}", Variant() },
		{ nil_key, "{nil:#ffff0000, 2:3}", Variant() },
		{ -0.0, "-0.0", Variant() },
	};
	TempFolder tmp;
	for (const auto &r : rows) {
		SCOPED_TRACE(r.text);
		Store store;
		// The part before the slash becomes the section and the rest the name, so this key is
		// written as "v=" under "[s]".
		store->set("s/v", r.value);
		// A save leaves out what is not marked to persist, so without this the file would lack the
		// key.
		store->set_persisting("s/v", true);
		ASSERT_EQ(store->save_custom(tmp.str("out.cfg")), OK);
		std::string file = tmp.read("out.cfg");
		std::string line = std::string("v=") + r.text + "\n";
		// The whole file is compared, not just the line: this also shows that no built-in setting
		// slips into a save unasked.
		EXPECT_EQ(file, "[s]\n\n" + line);

		// Read into a second store, since the first still holds the value and would hide a line
		// that failed to load.
		Store back;
		ReportCapture capture;
		ASSERT_EQ(back->_load_settings(tmp.str("out.cfg")), OK);
		Variant want = r.read_back.get_type() != Variant::NIL ? r.read_back : r.value;
		if (std::string(r.text) == "nil") {
			EXPECT_FALSE(back->has("s/v"));
			continue;
		}
		EXPECT_TRUE(same(back->get("s/v"), want));
	}
}

/* A value the text would give back as another, or as nothing, refuses the
 * save with a report naming the setting, and the old file stays: every
 * type the text has no form for, pool arrays (read back as Arrays), a
 * number that is not finite in 32 bits (no word reads back as one), a text
 * broken across lines, an event of a kind without a text; inside Arrays
 * and Dictionaries too. Every type that has a form is kept with its type. */
TEST(SettingsText, AValueTheTextCannotGiveBackRefusesTheSave) {
	DVector<uint8_t> bytes;
	bytes.push_back(1);
	DVector<int> ints;
	ints.push_back(1);
	DVector<real_t> reals;
	reals.push_back(0.5);
	DVector<String> strings;
	strings.push_back("s");
	DVector<Vector2> vectors;
	vectors.push_back(Vector2(1, 2));
	DVector<Vector3> vectors_3d;
	vectors_3d.push_back(Vector3(1, 2, 3));
	DVector<Color> colors;
	colors.push_back(Color(1, 0, 0));
	InputEvent motion;
	motion.type = InputEvent::MOUSE_MOTION;
	Dictionary path_value;
	path_value["k"] = NodePath("a");
	// A key goes through the same check as a value; here the value 4 could be kept and only the
	// key cannot.
	Dictionary nan_key;
	nan_key[Variant(NAN)] = 4;
	Ref<Reference> object = memnew(Reference);
	// The text in the second column is spliced into the report. Inside a container it names the
	// inner value at fault, so an Array holding an IntArray is refused for the IntArray. The
	// number -1e300 is finite as a double but becomes -inf in 32 bits, which is how it is
	// reported.
	const struct {
		Variant value;
		const char *what; // null: kept with its type
	} rows[] = {
		{ true, nullptr },
		{ 3, nullptr },
		{ 2.5, nullptr },
		{ "text", nullptr },
		{ Vector2(1, 2), nullptr },
		{ Vector3(1, 2, 3), nullptr },
		{ Color(1, 0, 0, 1), nullptr },
		{ image(1, 1, Image::FORMAT_RGB, { 1, 2, 3 }), nullptr },
		{ key_event(KEY_A), nullptr },
		{ array({ 1, array({ "a" }) }), nullptr },
		{ nil_key_of(Color(0, 1, 0, 1)), nullptr },
		{ Rect2(1, 2, 3, 4), "a value of the type Rect2" },
		{ Matrix32(), "a value of the type Matrix32" },
		{ Plane(), "a value of the type Plane" },
		{ Quat(), "a value of the type Quat" },
		{ AABB(), "a value of the type AABB" },
		{ Matrix3(), "a value of the type Matrix3" },
		{ Transform(), "a value of the type Transform" },
		{ NodePath("a/b"), "a value of the type NodePath" },
		{ RID(), "a value of the type RID" },
		{ object, "a value of the type Object" },
		{ bytes, "a value of the type RawArray" },
		{ ints, "a value of the type IntArray" },
		{ reals, "a value of the type RealArray" },
		{ strings, "a value of the type StringArray" },
		{ vectors, "a value of the type Vector2Array" },
		{ vectors_3d, "a value of the type Vector3Array" },
		{ colors, "a value of the type ColorArray" },
		{ Variant(NAN), "a number that is not finite in 32 bits (nan)" },
		{ Variant(INFINITY), "a number that is not finite in 32 bits (inf)" },
		{ Variant(-1e300), "a number that is not finite in 32 bits (-inf)" },
		{ Vector2(1, INFINITY), "a number that is not finite in 32 bits ((1, inf))" },
		{ Vector3(NAN, 0, 0), "a number that is not finite in 32 bits ((nan, 0, 0))" },
		{ "two\nlines", "a text with a line break or the character 0" },
		{ "a\rb", "a text with a line break or the character 0" },
		{ motion, "an input event of a kind it has no text for" },
		{ InputEvent(), "an input event of a kind it has no text for" },
		{ array({ 1, ints }), "a value of the type IntArray" },
		{ path_value, "a value of the type NodePath" },
		{ nan_key, "a number that is not finite in 32 bits (nan)" },
	};
	TempFolder tmp;
	for (const auto &r : rows) {
		SCOPED_TRACE(r.what ? r.what : utf8(r.value));
		// Written anew for each row, because a row that is kept replaces the file and the next row
		// needs the old text to compare with.
		tmp.write("engine.cfg", "old=1\n");
		Store store;
		store->set("s/v", r.value);
		store->set_persisting("s/v", true);
		ReportCapture capture;
		// Rows without a report have to save, load and compare equal, type included; the others go
		// on to the refusal below.
		if (!r.what) {
			ASSERT_EQ(store->save_custom(tmp.str("engine.cfg")), OK);
			Store back;
			ASSERT_EQ(back->_load_settings(tmp.str("engine.cfg")), OK);
			EXPECT_TRUE(same(back->get("s/v"), r.value));
			continue;
		}
		EXPECT_EQ(store->save_custom(tmp.str("engine.cfg")), ERR_INVALID_DATA);
		// The old text is whole, so the value was refused before anything replaced the file.
		EXPECT_EQ(tmp.read("engine.cfg"), "old=1\n");
		// The report naming the setting comes last, so earlier ones are passed over. The test for
		// empty keeps back() from being called on an empty list, and the comparison below then
		// fails with an empty text.
		std::string report = capture.texts().empty() ? std::string() : capture.texts().back();
		// The sign a NaN prints with is the platform's.
		for (size_t sign = report.find("-nan"); sign != std::string::npos; sign = report.find("-nan"))
			report.erase(sign, 1);
		EXPECT_EQ(report, std::string("The setting \"s/v\" holds ") + r.what + ", which engine.cfg does not keep: nothing is saved.");
	}
}

/* Whole text files (and a second file over the first) to the store they
 * leave: sections, comments, bad lines and the messages they give. */
TEST(SettingsText, SnippetsToTheStore) {
	// The second of the two reports a bad header gives; the first, made by the function below,
	// says where it is and what happens to the keys under it.
	const std::string header_message = "Condition ' end!=line.length()-1 ' is true. Continuing..:";
	// Said first, with the file ("@") and the line.
	const auto header_at = [](int p_line) {
		return "Malformed section header on line " + std::to_string(p_line) +
		        " of file @: a line starting with \"[\" must end with \"]\" (a comment after it must follow with no blank); the keys below it stay in the section before.";
	};
	// A bad header leaves the section as it was. In "k=0", a spoiled "[sect]", "k=1", both lines
	// therefore set the plain key k, which ends as 1, and sect/k never exists. A "[global]" or
	// "[]" header does change the section, to none, so keys after it carry no prefix.
	const struct {
		const char *name;
		const char *text;
		std::vector<std::pair<const char *, Variant>> stored;
		std::vector<const char *> absent;
		std::vector<std::string> messages;
	} rows[] = {
		{ "a quoted ';' is text, a later one a comment",
		        "name=\"a;b\" ; the comment\n", { { "name", "a;b" } }, {}, {} },
		{ "a comment after a header spoils it",
		        "k=0\n[sect] ; comment\nk=1\n", { { "k", 1 } }, { "sect/k" }, { header_at(2), header_message } },
		{ "global and empty sections stand for none",
		        "[s]\nk=1\n[global]\nj=2\n[]\ni=3\n", { { "s/k", 1 }, { "j", 2 }, { "i", 3 } }, { "global/j", "s/j", "s/i" }, {} },
		{ "numbers, cases and words",
		        "[n]\ni=12\nr=1.5\nb=TRUE\nw=word\n", { { "n/i", 12 }, { "n/r", 1.5 }, { "n/b", true } }, { "n/w" }, { absent_mark } },
		{ "comments, blanks, bad lines",
		        "; a comment\n\n   \n[s]\n  k = \"v\"  \ngarbage\n;x=1\n", { { "s/k", "v" } }, { "x", "s/x" }, { "Syntax error on line 6 of file @" } },
		{ "a header without its bracket",
		        "[s\nk=1\n", { { "k", 1 } }, { "s/k" }, { header_at(1), header_message } },
		{ "the first '=' splits",
		        "a = b = c\n", {}, { "a" }, { absent_mark } },
		{ "a word erases a built-in setting",
		        "[application]\nname=word\n", {}, { "application/name" }, { absent_mark } },
		{ "carriage returns and a last line without its end",
		        "[s]\r\nk=1\r\nj=\"x\"", { { "s/k", 1 }, { "s/j", "x" } }, {}, {} },
	};
	TempFolder tmp;
	for (const auto &r : rows) {
		SCOPED_TRACE(r.name);
		Store store;
		tmp.write("engine.cfg", r.text);
		ReportCapture capture;
		ASSERT_EQ(store->_load_settings(tmp.str("engine.cfg")), OK);
		std::vector<std::string> messages;
		for (const std::string &m : r.messages) {
			// The path of the temporary folder is known only at run time, so it takes the place of
			// the "@" here. Messages without the mark are used as they are.
			size_t at = m.find('@');
			messages.push_back(at == std::string::npos ? m : m.substr(0, at) + tmp.at("engine.cfg") + m.substr(at + 1));
		}
		EXPECT_EQ(capture.texts(), messages);
		for (const auto &s : r.stored) {
			EXPECT_TRUE(same(store->get(s.first), s.second)) << s.first;
			EXPECT_TRUE(store->is_persisting(s.first)) << s.first;
			// Keys that come from a file take their order numbers from NO_ORDER_BASE upwards, and
			// saving relies on the order to keep the keys of a section in sequence.
			EXPECT_GE(store->get_order(s.first), Globals::NO_ORDER_BASE) << s.first;
		}
		for (const char *a : r.absent)
			EXPECT_FALSE(store->has(a)) << a;
	}

	// A second file replaces and adds; its keys persist too.
	Store store;
	// Only y is in both files: x keeps the value of the first file, y takes that of the second and
	// z is added.
	tmp.write("engine.cfg", "[a]\nx=1\ny=2\n");
	tmp.write("override.cfg", "[a]\ny=3\nz=4\n");
	ASSERT_EQ(store->_load_settings(tmp.str("engine.cfg")), OK);
	ASSERT_EQ(store->_load_settings(tmp.str("override.cfg")), OK);
	EXPECT_EQ(store->get("a/x"), Variant(1));
	EXPECT_EQ(store->get("a/y"), Variant(3));
	EXPECT_EQ(store->get("a/z"), Variant(4));
	EXPECT_TRUE(store->is_persisting("a/z"));
	// A missing file has an error of its own, apart from ERR_FILE_CORRUPT, in both forms.
	EXPECT_EQ(store->_load_settings(tmp.str("none.cfg")), ERR_FILE_CANT_OPEN);
	EXPECT_EQ(store->_load_settings_binary(tmp.str("none.cfb")), ERR_FILE_CANT_OPEN);
}

// Follows one store through each way to save: save_custom() with extra values and masks, the
// refusals, save() into the project folder, and both of them called by name.
TEST(SettingsText, SavingWritesWhatPersistsInSectionOrder) {
	TempFolder tmp;
	Store store;
	store->set("zeta/b", 1);
	store->set("zeta/a", 2);
	store->set("alpha/k", "v");
	store->set("loose", true);
	store->set("/rooted", 5); // an empty section: written whole, outside every section
	store->set("skipped/x", 3); // not persisting
	store->set("editor/ignored", 4);
	// The store has application/name from the start with an empty text. It is written as name=""
	// once marked, so an empty text counts as a value to save.
	const char *const persisting[] = { "zeta/b", "zeta/a", "alpha/k", "loose", "/rooted", "editor/ignored", "application/name" };
	for (const char *k : persisting)
		store->set_persisting(k, true);

	// Values for this one save. They are written without being marked to persist, and zeta/a takes
	// 20 in the file while the store goes on holding 2.
	Globals::CustomMap custom;
	custom["zeta/a"] = 20; // replaces the stored value
	custom["custom/new"] = "c";
	// A key that matches a mask is left out although it is marked to persist, as editor/ignored is
	// here.
	Set<String> masks;
	masks.insert("editor/*");
	ASSERT_EQ(store->save_custom(tmp.str("engine.cfg"), custom, masks), OK);
	// Keys without a section come first, since any key after a header would belong to that
	// section. Then the sections follow by name, and the keys inside one in the order they were
	// set: b before a in zeta.
	EXPECT_EQ(tmp.read("engine.cfg"),
	        "loose=true\n/rooted=5\n"
	        "\n[alpha]\n\nk=\"v\"\n"
	        "\n[application]\n\nname=\"\"\n"
	        "\n[custom]\n\nnew=\"c\"\n"
	        "\n[zeta]\n\nb=1\na=20\n");
	// The save writes beside the target first; a finished save leaves none of those files behind.
	EXPECT_EQ(save_temporaries(tmp.path), std::vector<std::string>());

	ReportCapture capture;
	EXPECT_EQ(store->save_custom(""), ERR_INVALID_PARAMETER);
	// The ending of the path chooses the form, .cfg for text and .cfb for binary. Another ending
	// is refused before a file is made.
	EXPECT_EQ(store->save_custom(tmp.str("engine.txt")), ERR_FILE_UNRECOGNIZED);
	EXPECT_FALSE(tmp.exists("engine.txt"));
	EXPECT_EQ(store->save(), ERR_UNCONFIGURED); // no project folder
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' p_path==\"\" ' is true. returned: ERR_INVALID_PARAMETER", "Method/Function Failed, returning: ERR_FILE_UNRECOGNIZED", "Condition ' resource_path == \"\" ' is true. returned: ERR_UNCONFIGURED" }));

	store->set_resource_path(tmp.str());
	// Called by name as a script would, which also checks that the method is bound and that its
	// Error comes back as a Variant.
	EXPECT_EQ(store->call("save"), Variant(OK));
	// The first line is 11 characters with its line end. The rest is not what the first save
	// wrote: without the extra values and the mask, zeta/a is 2 again and editor/ignored is there.
	EXPECT_EQ(tmp.read("engine.cfg").substr(0, 11), "loose=true\n");
	EXPECT_EQ(store->call("save_custom", tmp.str("again.cfg")), Variant(OK));
	// With no extra values and no masks, save_custom() writes byte for byte what save() does.
	EXPECT_EQ(tmp.read("again.cfg"), tmp.read("engine.cfg"));

	Store back;
	ASSERT_EQ(back->_load_settings(tmp.str("engine.cfg")), OK);
	// The slash in front is part of the key; dropping it on the way would turn the setting into
	// another one, which the next line rules out.
	EXPECT_EQ(back->get("/rooted"), Variant(5));
	EXPECT_FALSE(back->has("rooted"));
}

TEST(SettingsText, AFailedSaveLeavesTheOldFile) {
	TempFolder tmp;
	tmp.write("engine.cfg", "old=1\n");
	Store store;
	store->set("k", 1);
	store->set_persisting("k", true);
	ReportCapture capture;
	SavesCannotBegin cannot(FileAccess::ACCESS_FILESYSTEM); // the save cannot be written
	// Which error comes back is left open; what counts is that the failure is not passed off as OK
	// and that the old text stays.
	EXPECT_NE(store->save_custom(tmp.str("engine.cfg")), OK);
	EXPECT_EQ(tmp.read("engine.cfg"), "old=1\n");
}

TEST(SettingsText, AValueWrittenFarPastItsSizeRefusesTheSave) {
	// Each form of the settings writes a shared container each time it is
	// reached: 2^40 leaves refuse the save before the file is touched.
	TempFolder tmp;
	for (const char *file : { "engine.cfg", "engine.cfb" }) {
		SCOPED_TRACE(file);
		// The same text serves for both endings. It is never loaded, only compared, so it need not
		// be valid as engine.cfb.
		tmp.write(file, "old=1\n");
		Store store;
		// Small in memory, because its levels share their arrays; only writing it out would
		// multiply them.
		store->set("s/v", shared_diamond(40));
		store->set_persisting("s/v", true);
		ReportCapture capture;
		EXPECT_EQ(store->save_custom(tmp.str(file)), ERR_INVALID_DATA);
		EXPECT_EQ(tmp.read(file), "old=1\n");
		ASSERT_FALSE(capture.empty());
		// The report on the size has to be the first; others may follow as the refusal passes up
		// through the callers.
		EXPECT_EQ(capture.reports[0].error, WrittenSize::report());
	}
}

/* An image's text that finds no room for its digits refuses the save,
 * where a text with the digits left out was written. The hex digits are
 * made in one block, which this image's fill to its last byte, and copied
 * into a text a character longer, which takes a block twice the size: the
 * blocks larger than the first are refused. */
TEST(SettingsText, AnImageWhoseDigitsFindNoRoomRefusesTheSave) {
	const int width = 255, height = 257; // 2^16 - 1 bytes
	const Image picture = image(width, height, Image::FORMAT_GRAYSCALE, std::vector<uint8_t>(width * height, 0x5a));
	// Two hex digits for each of the 65535 bytes of the picture, in the width a String gives a
	// character on this platform.
	const size_t digits_bytes = sizeof(CharType) * 2 * width * height;
	TempFolder tmp;
	Store store;
	store->set("s/picture", picture);
	store->set_persisting("s/picture", true);
	size_t block = 0; // the digits' block, with its header
	{
		// This first save is not hindered. It only records the sizes of the blocks asked for, so
		// the test need not assume how large a header or how wide a character is.
		PoolProbe::Session probe;
		ASSERT_EQ(store->save_custom(tmp.str("probe.cfg")), OK);
		for (size_t bytes : probe->alloc_sizes) {
			// Picks the smallest block with room for the digits and less than 64 bytes on top, for
			// the header and the end mark. The copy, in a block of twice the size, falls outside
			// this range.
			if (bytes >= digits_bytes && bytes < digits_bytes + 64 && (block == 0 || bytes < block))
				block = bytes;
		}
	}
	// If no block had been found, the limit below would be 1 byte and refuse every block, and the
	// save would fail for a reason this test is not about.
	ASSERT_NE(block, 0u);
	tmp.write("engine.cfg", "old=1\n");
	{
		ReportCapture capture;
		PoolProbe::Session probe;
		// The limit is one byte past the digits' own block, so that one is still granted and the
		// first larger one, for the copy, is refused.
		probe->refuse_from_bytes = block + 1;
		EXPECT_NE(store->save_custom(tmp.str("engine.cfg")), OK);
	}
	EXPECT_EQ(tmp.read("engine.cfg"), "old=1\n");
}

TEST(SettingsText, ATextPastWhatAStringHoldsAndADiamondKeyRefuseTheSave) {
	// One text of 1 MiB held 600 times is 629 MB encoded, which the binary
	// form takes, and more characters than a text line holds; 28 levels of
	// shared arrays as a key are past both. Each refuses the text save at
	// once, the file untouched.
	const Array texts = one_text_held(600);
	// The value is a plain 1, so the size can only come from the key: keys have to be measured as
	// well as values.
	Dictionary diamond_key;
	diamond_key[shared_diamond(28)] = 1;
	struct Row {
		const char *what;
		Variant value;
		const char *report;
	};
	// The two rows expect different reports: the first is too long only as text, the second too
	// large in any form.
	const Row rows[] = {
		{ "600 times 1 MiB", texts, WrittenSize::text_report() },
		{ "28 levels as a key", diamond_key, WrittenSize::report() },
	};
	TempFolder tmp;
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		tmp.write("engine.cfg", "old=1\n");
		Store store;
		store->set("s/v", row.value);
		store->set_persisting("s/v", true);
		ReportCapture capture;
		EXPECT_EQ(store->save_custom(tmp.str("engine.cfg")), ERR_INVALID_DATA);
		EXPECT_EQ(tmp.read("engine.cfg"), "old=1\n");
		// Exactly one report: the size is found out before the value is written, so no failure
		// further on adds its own.
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.reports[0].error, row.report);
	}
}

namespace {

/* Runs a Python script (its text given) with the arguments; its standard
 * output, or a failure with what it printed. */
::testing::AssertionResult run_python(const std::string &p_script, const std::string &p_args, std::string &r_out) {
	// The script gets a folder of its own, apart from the caller's, so it never turns up among the
	// files a test looks at.
	TempFolder tmp;
	tmp.write("script.py", p_script);
	std::vector<std::string> argv = { "python3", tmp.at("script.py") };
	// The arguments come as one string and are split into words: "write" and the path become the
	// first two arguments of the script.
	for (const std::string &word : peer_words(p_args))
		argv.push_back(word);
	const PeerResult peer = run_peer_merged(argv);
	// A machine without python3 fails the test instead of passing over it in silence.
	if (!peer.started)
		return ::testing::AssertionFailure() << "no python3";
	// Set before the exit code is looked at, so that a failed assert in the script shows its
	// message in the failure.
	r_out = peer.out;
	if (peer.exit_code != 0)
		return ::testing::AssertionFailure() << r_out;
	return ::testing::AssertionSuccess();
}

/* The layout of engine.cfb, both ways, in Python's struct terms. */
const char *const cfb_python = R"PY(
import struct, sys

def pad(b):
    return b + b'\0' * (-len(b) % 4)

def value(kind, v):
    if kind == 'bool':
        return struct.pack('<II', 1, 1 if v else 0)
    if kind == 'int':
        return struct.pack('<Ii', 2, v)
    if kind == 'real':
        return struct.pack('<If', 3, v)
    if kind == 'str':
        b = v.encode('utf-8')
        return struct.pack('<II', 4, len(b)) + pad(b)
    if kind == 'vec2':
        return struct.pack('<Iff', 5, *v)
    if kind == 'bad':
        return struct.pack('<I', 99)
    if kind == 'nil':
        return struct.pack('<I', 0)
    raise ValueError(kind)

def write(path):
    entries = [('app/name', 'str', 'H\u00e9llo'), ('app/count', 'int', -5), ('app/ratio', 'real', 0.5),
               ('flag', 'bool', True), ('broken', 'bad', None), ('vec/v', 'vec2', (1.5, -2.0)),
               ('app/gone', 'nil', None), ('last', 'int', 7)]
    out = b'ECFG' + struct.pack('<I', len(entries))
    for key, kind, v in entries:
        k = key.encode('utf-8')
        val = value(kind, v)
        out += struct.pack('<I', len(k)) + k + struct.pack('<I', len(val)) + val
    open(path, 'wb').write(out)

def read(path):
    data = open(path, 'rb').read()
    assert data[:4] == b'ECFG', data[:4]
    count, = struct.unpack_from('<I', data, 4)
    at = 8
    for _ in range(count):
        klen, = struct.unpack_from('<I', data, at); at += 4
        key = data[at:at + klen].decode('utf-8'); at += klen
        vlen, = struct.unpack_from('<I', data, at); at += 4
        val = data[at:at + vlen]; at += vlen
        kind, = struct.unpack_from('<I', val, 0)
        if kind == 1:
            text = 'bool:%d' % struct.unpack_from('<I', val, 4)
        elif kind == 2:
            text = 'int:%d' % struct.unpack_from('<i', val, 4)
        elif kind == 3:
            text = 'real:%g' % struct.unpack_from('<f', val, 4)
        elif kind == 4:
            n, = struct.unpack_from('<I', val, 4)
            assert len(val) == 8 + n + (-n % 4), 'padding'
            text = 'str:' + val[8:8 + n].decode('utf-8')
        elif kind == 5:
            text = 'vec2:%g,%g' % struct.unpack_from('<ff', val, 4)
        else:
            text = 'type:%d' % kind
        print('%s=%s' % (key, text))
    assert at == len(data), 'trailing bytes'

(write if sys.argv[1] == 'write' else read)(sys.argv[2])
)PY";

} // namespace

// Checks the reader against a file made by other code, so a mistake shared by our own reader and
// writer cannot hide.
TEST(SettingsBinary, ReadsWhatPythonWrites) {
	TempFolder tmp;
	std::string out;
	ASSERT_TRUE(run_python(cfb_python, "write " + tmp.at("engine.cfb"), out));

	Store store;
	// Gives the NIL entry in the file something to erase.
	store->set("app/gone", "here before");
	ReportCapture capture;
	ASSERT_EQ(store->_load_settings_binary(tmp.str("engine.cfb")), OK);
	// The first two reports are for the entry of type 99: the value fails to decode, then the
	// entry is skipped. Its stated length leads on to the next entry, so the ones after it are
	// still read. The third is for the NIL entry.
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' type>=Variant::VARIANT_MAX ' is true. returned: ERR_INVALID_DATA", "Condition ' err!=OK ' is true. Continuing..:", absent_mark }));
	// The reals are ones a 32-bit float holds exactly, and the name holds a letter of two bytes in
	// UTF-8, so a length counted in characters instead of bytes would show.
	const std::pair<const char *, Variant> rows[] = {
		{ "app/name", String::utf8("H\xC3\xA9llo") },
		{ "app/count", -5 },
		{ "app/ratio", 0.5 },
		{ "flag", true },
		{ "vec/v", Vector2(1.5, -2) },
		{ "last", 7 },
	};
	for (const auto &r : rows) {
		EXPECT_TRUE(same(store->get(r.first), r.second)) << r.first;
		EXPECT_TRUE(store->is_persisting(r.first)) << r.first;
		EXPECT_GE(store->get_order(r.first), Globals::NO_ORDER_BASE) << r.first;
	}
	EXPECT_FALSE(store->has("broken"));
	EXPECT_FALSE(store->has("app/gone")); // a NIL value erases, as in the text file
}

TEST(SettingsBinary, PythonReadsWhatWeWriteAndItReadsBack) {
	TempFolder tmp;
	Store store;
	// Set out of section order on purpose; the file has to come out sorted, as the text form does.
	const std::pair<const char *, Variant> rows[] = {
		{ "zeta/count", 3 },
		{ "loose", true },
		{ "alpha/name", String::utf8("na\xC3\xAFve") },
		{ "alpha/ratio", 0.25 },
		{ "zeta/v", Vector2(2, -0.5) },
		{ "zeta/list", array({ 1, "two" }) },
		{ "/rooted", 7 }, // an empty section keeps its slash
	};
	for (const auto &r : rows) {
		store->set(r.first, r.second);
		store->set_persisting(r.first, true);
	}
	store->set("not/persisting", 1);
	ASSERT_EQ(store->save_custom(tmp.str("engine.cfb")), OK);
	EXPECT_EQ(save_temporaries(tmp.path), std::vector<std::string>());

	std::string out;
	// The script also asserts the four opening bytes, the padding of texts to four bytes and that
	// nothing follows the last entry, so a successful run vouches for more than the printed lines.
	ASSERT_TRUE(run_python(cfb_python, "read " + tmp.at("engine.cfb"), out));
	// Keys without a section first, then alpha, then zeta with its keys as they were set. For the
	// list the script prints just the type number; its elements are checked by reading it back
	// below.
	EXPECT_EQ(out, "loose=bool:1\n"
	               "/rooted=int:7\n"
	               "alpha/name=str:na\xC3\xAFve\n"
	               "alpha/ratio=real:0.25\n"
	               "zeta/count=int:3\n"
	               "zeta/v=vec2:2,-0.5\n"
	               "zeta/list=type:21\n");

	Store back;
	ASSERT_EQ(back->_load_settings_binary(tmp.str("engine.cfb")), OK);
	for (const auto &r : rows)
		EXPECT_TRUE(same(back->get(r.first), r.second)) << r.first;
	EXPECT_FALSE(back->has("not/persisting"));
}

/* A file cut after every byte: the entries that end before the cut are read,
 * nothing after them, and nothing crashes. */
TEST(SettingsBinary, AFileCutAtEveryByteKeepsTheEntriesBeforeTheCut) {
	TempFolder tmp;
	std::vector<std::string> keys;
	{
		Store store;
		// Numbers and texts take turns, so the entries differ in length and the cuts fall inside
		// both kinds of value.
		for (int i = 0; i < 5; i++) {
			keys.push_back("s/key_" + std::to_string(i));
			store->set(keys.back().c_str(), i % 2 ? Variant("text " + itos(i)) : Variant(i));
			store->set_persisting(keys.back().c_str(), true);
		}
		ASSERT_EQ(store->save_custom(tmp.str("whole.cfb")), OK);
	}
	std::string whole = tmp.read("whole.cfb");

	// Where each entry ends, from the layout.
	auto u32 = [&](size_t p_at) {
		// Puts four bytes together, lowest first. Each goes through uint8_t because a plain char
		// may be signed, and a byte from 0x80 up would otherwise spread its sign over the higher
		// bits.
		return (uint32_t)(uint8_t)whole[p_at] | (uint32_t)(uint8_t)whole[p_at + 1] << 8 | (uint32_t)(uint8_t)whole[p_at + 2] << 16 | (uint32_t)(uint8_t)whole[p_at + 3] << 24;
	};
	std::vector<size_t> ends;
	// Four bytes of mark and four of count come before the first entry.
	size_t at = 8;
	for (uint32_t i = 0; i < u32(4); i++) {
		// Steps over a length and the key it counts; the next line does the same for the value.
		// The first entry has a key of 7 bytes, s/key_0, and an INT value of 8, so it ends at 8 +
		// 4 + 7 + 4 + 8 = 31.
		at += 4 + u32(at);
		at += 4 + u32(at);
		ends.push_back(at);
	}
	// Ending exactly at the file's size shows that the walk followed the true layout; the checks
	// below would mean little with wrong ends.
	ASSERT_EQ(at, whole.size());
	ASSERT_EQ(ends.size(), keys.size());

	// Runs up to and including the full size, so the uncut file is tried as well.
	for (size_t cut = 0; cut <= whole.size(); cut++) {
		SCOPED_TRACE(cut);
		tmp.write("cut.cfb", whole.substr(0, cut));
		Store store;
		ReportCapture capture;
		Error err = store->_load_settings_binary(tmp.str("cut.cfb"));
		// With fewer than four bytes the opening mark is incomplete and the file is not taken for
		// settings at all. From four on the load answers OK, even while the count is still cut.
		if (cut < 4) {
			EXPECT_EQ(err, ERR_FILE_CORRUPT);
			EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Method/Function Failed, returning: ERR_FILE_CORRUPT;" }));
			continue;
		}
		EXPECT_EQ(err, OK);
		// Only the whole file loads without a report: a shortened one keeps what it can but never
		// passes unnoticed.
		EXPECT_EQ(capture.empty(), cut == whole.size());
		// An entry counts from the cut that takes in its last byte: the first, ending at 31, is
		// absent at a cut of 30 and present at 31.
		for (size_t k = 0; k < keys.size(); k++)
			EXPECT_EQ(store->has(keys[k].c_str()), ends[k] <= cut) << keys[k];
	}
}

TEST(SettingsBinary, HostileCountsAndLengthsSizeNothing) {
	TempFolder tmp;
	// Writes a number lowest byte first. The braces build the string from four characters, so zero
	// bytes stay in it, where a C string would end at the first.
	auto le = [](uint32_t v) { return std::string{ (char)(v & 0xFF), (char)(v >> 8 & 0xFF), (char)(v >> 16 & 0xFF), (char)(v >> 24) }; };
	// After the mark and the count an entry is key length, key, value length, value. le(1) + "k" +
	// le(8) + le(2) + le(1) is the key k with 8 bytes of value: type 2, an INT, and the number 1.
	// Each row makes one of these numbers larger than the file bears out, except the last, which
	// is an INT without its number.
	const struct {
		const char *name;
		std::string bytes;
		bool kept; // the first entry, "k" = INT 1, is read
	} rows[] = {
		{ "a huge count", "ECFG" + le(0xFFFFFFFF) + le(1) + "k" + le(8) + le(2) + le(1), true },
		{ "a huge key length", "ECFG" + le(2) + le(0xFFFFFFF0) + "k", false },
		{ "a huge value length", "ECFG" + le(1) + le(1) + "k" + le(0x7FFFFFFF) + le(2), false },
		{ "a value length past the value", "ECFG" + le(2) + le(1) + "k" + le(8) + le(2) + le(1) + le(1) + "j" + le(12) + le(2) + le(1), true },
		{ "a value shorter than its type needs", "ECFG" + le(1) + le(1) + "k" + le(4) + le(2), false },
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.name);
		tmp.write("h.cfb", r.bytes);
		Store store;
		ReportCapture capture;
		// None of these is an error of the whole file. The reader reports the entry at fault, and
		// what came before it stays.
		EXPECT_EQ(store->_load_settings_binary(tmp.str("h.cfb")), OK);
		EXPECT_FALSE(capture.empty());
		EXPECT_EQ(store->has("k"), r.kept);
		if (r.kept) {
			EXPECT_EQ(store->get("k"), Variant(1));
		}
		// In the row that has a j, its value claims 12 bytes where 8 are left, so it must not be
		// stored from the part that is there.
		EXPECT_FALSE(store->has("j"));
	}

	// Apart from its last letter the mark is right, and a count of 0 is valid, so the mark alone
	// decides the result.
	tmp.write("magic.cfb", "ECFH" + le(0));
	Store store;
	ReportCapture capture;
	EXPECT_EQ(store->_load_settings_binary(tmp.str("magic.cfb")), ERR_FILE_CORRUPT);
}

TEST(SettingsBinary, AValueThatCannotBeEncodedLeavesTheOldFile) {
	TempFolder tmp;
	tmp.write("engine.cfb", "old bytes");
	Store store;
	Array deep;
	// Each round puts the array so far inside a new one, so the value ends ten levels and more
	// past the limit.
	for (int i = 0; i < MAX_NESTING_DEPTH + 10; i++) {
		Array outer;
		outer.push_back(deep);
		deep = outer;
	}
	// This one can be encoded and comes first by section. If the save wrote straight into the
	// target, the old bytes would already be gone when b/deep fails.
	store->set("a/fine", 1);
	store->set("b/deep", deep);
	store->set_persisting("a/fine", true);
	store->set_persisting("b/deep", true);
	ReportCapture capture;
	EXPECT_EQ(store->save_custom(tmp.str("engine.cfb")), ERR_INVALID_DATA);
	ASSERT_FALSE(capture.empty());
	// The last report is that of the save giving up, after the ones from encoding the value.
	EXPECT_EQ(capture.last().error, "Condition ' err != OK ' is true. returned: ERR_INVALID_DATA");
	// Together with the next check: a save that fails leaves neither a changed target nor a
	// half-written file beside it.
	EXPECT_EQ(tmp.read("engine.cfb"), "old bytes");
	EXPECT_EQ(save_temporaries(tmp.path), std::vector<std::string>());
}
