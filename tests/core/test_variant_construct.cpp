// Building values by type: defaults, copies and conversions from one value
// (strict or not), the registered constructors by argument count with their
// argument checks, the constructor lists, and the numeric constants of the
// value types with their three queries.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "core/image.h"
#include "core/object.h"
#include "core/os/input_event.h"
#include "core/variant.h"
#include "tests/core/variant_test_helpers.h"
#include "tests/support/report_capture.h"

namespace {
using CE = Variant::CallError;

// Passes the arguments to Variant::construct as pointers. Two error fields are preset, so a test
// can tell whether construct wrote to them.
Variant build(Variant::Type p_type, const std::vector<Variant> &p_args, CE &r_error, bool p_strict) {
	std::vector<const Variant *> ptrs;
	for (const Variant &v : p_args)
		ptrs.push_back(&v);
	// -7 is no possible argument index. A row that expects -7 therefore states that the field was
	// left alone, while a bad argument must replace it by 0 or 1.
	r_error.argument = -7;
	r_error.expected = Variant::NIL;
	return Variant::construct(p_type, ptrs.data(), (int)ptrs.size(), r_error, p_strict);
}

// elements holds the rows of the matrix, so each row gathers one component of the three vectors.
// For (1, 2, 3), (4, 5, 6) and (7, 8, 9) the first row is (1, 4, 7). The expected values are thus
// built without the constructor under test.
Matrix3 columns(const Vector3 &p_x, const Vector3 &p_y, const Vector3 &p_z) {
	Matrix3 m;
	m.elements[0] = Vector3(p_x.x, p_y.x, p_z.x);
	m.elements[1] = Vector3(p_x.y, p_y.y, p_z.y);
	m.elements[2] = Vector3(p_x.z, p_y.z, p_z.z);
	return m;
}

// Joins the names for a failure message, each followed by a space.
std::string names(const List<StringName> &p_list) {
	std::string s;
	for (const List<StringName>::Element *E = p_list.front(); E; E = E->next())
		s += text(String(E->get())) + " ";
	return s;
}
} // namespace

// A type built from nothing must succeed even in strict mode and keep its own type: a null Object
// is still of type Object and not Nil.
TEST(VariantConstruct, NoArgumentGivesTheTypesDefault) {
	// Indexed by type number, so the entries have to follow the order of the Variant::Type enum. A
	// new type needs its entry at the same place; one left out at the end would quietly become
	// Nil. The default colour is opaque black, with alpha 1.
	const Variant defaults[Variant::VARIANT_MAX] = {
		Variant(), false, 0, 0.0, String(), Vector2(), Rect2(), Vector3(), Matrix32(), Plane(), Quat(), AABB(),
		Matrix3(), Transform(), Color(0, 0, 0, 1), Image(), NodePath(), RID(), Variant((Object *)nullptr),
		InputEvent(), Dictionary(), Array(), ByteArray(), IntArray(), RealArray(), StringArray(), Vector2Array(),
		Vector3Array(), ColorArray()
	};
	for (int t = 0; t < Variant::VARIANT_MAX; t++) {
		SCOPED_TRACE(text(Variant::get_type_name(Variant::Type(t))));
		CE err;
		Variant v = build(Variant::Type(t), {}, err, true);
		EXPECT_EQ(err.error, CE::CALL_OK);
		EXPECT_EQ(v.get_type(), Variant::Type(t));
		// Comparing with the table would fail even for two empty dictionaries, so only the type
		// and the emptiness are checked.
		if (t == Variant::DICTIONARY) { // dictionaries are equal only to themselves
			EXPECT_TRUE(Dictionary(v).empty());
		} else {
			EXPECT_EQ(v, defaults[t]) << text(v);
		}
	}
	CE err;
	// Strict mode is on here as well; a default array or dictionary must come out unshared, a
	// state the equality checks above do not look at.
	EXPECT_FALSE(Array(build(Variant::ARRAY, {}, err, true)).is_shared());
	EXPECT_FALSE(Dictionary(build(Variant::DICTIONARY, {}, err, true)).is_shared());
	// Reads the event's own type field, which lies below the Variant type that the loop compared.
	EXPECT_EQ(InputEvent(build(Variant::INPUT_EVENT, {}, err, true)).type, InputEvent::NONE);
	EXPECT_TRUE(Image(build(Variant::IMAGE, {}, err, true)).empty());
}

// With one argument the strict flag decides which conversions are allowed. Strict refuses Vector3
// to Vector2, for instance, while the loose mode drops z and gives (1, 2).
TEST(VariantConstruct, OneArgumentCopiesOrConverts) {
	// Both values carry a rotation and an offset, so neither part is trivially the identity. The
	// rows using them take their expected result from the Variant's own conversion operators: they
	// check that construct agrees with those, not the numbers themselves.
	Transform t(Matrix3(Vector3(0, 1, 0), 0.5f), Vector3(1, 2, 3));
	Matrix32 m32(0.25f, Vector2(4, 5));
	// For a refused conversion the result column is Nil, which is what construct has to return
	// along with the error.
	struct Row {
		Variant::Type type;
		Variant from;
		bool strict;
		CE::Error error;
		Variant result;
	};
	// The wrapping colour: 4294967551 is 4294967296 + 255, so the low 32 bits are 0x000000ff,
	// black with full alpha. NaN and a Vector2 both convert to 0, which is transparent black. For
	// REAL, 16777217 is 2^24 + 1, which single precision cannot hold, so it becomes 16777216.
	// Array conversions go element by element, and the text "2" turns into the int 2.
	const Row rows[] = {
		// A String gives Color::html of its text, any other value Color::hex
		// of its unsigned 32-bit conversion (a float through the defined one).
		{ Variant::COLOR, "ff0000", true, CE::CALL_OK, Color(1, 0, 0, 1) },
		{ Variant::COLOR, (int)0x00ff00ffu, true, CE::CALL_OK, Color(0, 1, 0, 1) },
		{ Variant::COLOR, 4278190335.0, false, CE::CALL_OK, Color(1, 0, 0, 1) }, // 0xff0000ff
		{ Variant::COLOR, 4294967551.0, false, CE::CALL_OK, Color(0, 0, 0, 1) }, // wraps to 0x000000ff
		{ Variant::COLOR, std::numeric_limits<double>::quiet_NaN(), false, CE::CALL_OK, Color(0, 0, 0, 0) },
		{ Variant::COLOR, -1.0, false, CE::CALL_OK, Color(1, 1, 1, 1) }, // 0xffffffff
		{ Variant::COLOR, 255.0, true, CE::CALL_ERROR_METHOD_NOT_FOUND, Variant() }, // float to Color is not allowed
		{ Variant::COLOR, Vector2(1, 1), false, CE::CALL_OK, Color(0, 0, 0, 0) },
		{ Variant::MATRIX32, t, true, CE::CALL_OK, Variant(t).operator Matrix32() },
		{ Variant::MATRIX32, 5, true, CE::CALL_ERROR_METHOD_NOT_FOUND, Variant() },
		{ Variant::MATRIX32, 5, false, CE::CALL_OK, Matrix32() },
		{ Variant::TRANSFORM, m32, true, CE::CALL_OK, Variant(m32).operator Transform() },
		{ Variant::TRANSFORM, Quat(0, 0, 0, 1), true, CE::CALL_OK, Transform() },
		{ Variant::INT, "12", true, CE::CALL_OK, 12 },
		{ Variant::INT, 2.9, true, CE::CALL_OK, 2 },
		{ Variant::REAL, 16777217, true, CE::CALL_OK, 16777216.0 }, // the float conversion
		{ Variant::BOOL, "", true, CE::CALL_OK, false },
		{ Variant::STRING, 5, true, CE::CALL_OK, "5" },
		{ Variant::STRING, Variant(), false, CE::CALL_OK, "" },
		{ Variant::VECTOR2, Vector3(1, 2, 3), false, CE::CALL_OK, Vector2(1, 2) },
		{ Variant::VECTOR2, Vector3(1, 2, 3), true, CE::CALL_ERROR_METHOD_NOT_FOUND, Variant() },
		{ Variant::NODE_PATH, "a/b", true, CE::CALL_OK, NodePath("a/b") },
		{ Variant::ARRAY, pool_of<int>({ 1, 2 }), true, CE::CALL_OK, array_of({ 1, 2 }) },
		{ Variant::INT_ARRAY, array_of({ 1, "2" }), true, CE::CALL_OK, pool_of<int>({ 1, 2 }) },
		{ Variant::OBJECT, Variant(), true, CE::CALL_OK, Variant((Object *)nullptr) }, // Nil goes only to Object
		{ Variant::OBJECT, 3, true, CE::CALL_ERROR_METHOD_NOT_FOUND, Variant() },
		// The same type is a copy, strict or not.
		{ Variant::VECTOR3, Vector3(1, 2, 3), true, CE::CALL_OK, Vector3(1, 2, 3) },
		{ Variant::STRING, "same", false, CE::CALL_OK, "same" },
		// Everything converts to Nil.
		{ Variant::NIL, 5, true, CE::CALL_OK, Variant() },
		{ Variant::NIL, Vector2(), false, CE::CALL_OK, Variant() },
	};
	for (const Row &row : rows) {
		// The trace includes the mode, because some rows differ in nothing but the strict flag.
		SCOPED_TRACE(text(Variant::get_type_name(row.type)) + " from " + text(row.from) + (row.strict ? ", strict" : ""));
		CE err;
		Variant v = build(row.type, { row.from }, err, row.strict);
		EXPECT_EQ(err.error, row.error);
		// Checked after failures too: a refused conversion must not hand back a half-converted
		// value.
		EXPECT_EQ(v, row.result) << text(v);
	}
}

// With several arguments, the type and the count select the constructor and only then are the
// arguments checked. So two arguments for Vector2 can fail with a bad argument, while three fail
// with no method found.
TEST(VariantConstruct, SeveralArgumentsPickTheConstructorByCount) {
	// Narrowed to float first. The angle then goes through the Variant and into the directly built
	// expected value as the same number, so exact comparison is possible.
	const float pi = (float)Math_PI;
	// The argument and expected columns carry meaning only for a bad argument. In the other rows
	// they repeat the presets of build, -7 and Nil, and so demand that construct leaves both
	// fields alone.
	struct Row {
		Variant::Type type;
		std::vector<Variant> args;
		CE::Error error;
		int argument; // for a bad argument
		Variant::Type expected;
		Variant result;
	};
	// The first three-point plane: v1 - v3 is (0, -1, 0) and v1 - v2 is (-1, 0, 0), so the cross
	// product is (0, 0, -1) and its dot with (0, 0, 1) is -1. Points on one line give a zero plane
	// instead of NaN. A plane from a normal and a distance keeps the normal's length, as (0, 3, 0)
	// shows. Three colour components imply alpha 1.
	const Row rows[] = {
		{ Variant::VECTOR2, { 1, 2 }, CE::CALL_OK, -7, Variant::NIL, Vector2(1, 2) }, // int converts to float
		{ Variant::VECTOR2, { "3", 4 }, CE::CALL_OK, -7, Variant::NIL, Vector2(3, 4) },
		{ Variant::VECTOR2, { Vector3(), 1 }, CE::CALL_ERROR_BAD_ARGUMENT, 0, Variant::REAL, Variant() },
		{ Variant::VECTOR2, { 1, Vector2() }, CE::CALL_ERROR_BAD_ARGUMENT, 1, Variant::REAL, Variant() },
		{ Variant::VECTOR2, { 1, 2, 3 }, CE::CALL_ERROR_METHOD_NOT_FOUND, -7, Variant::NIL, Variant() },
		{ Variant::STRING, { "a", "b" }, CE::CALL_ERROR_METHOD_NOT_FOUND, -7, Variant::NIL, Variant() },
		{ Variant::INT, { 1, 2 }, CE::CALL_ERROR_METHOD_NOT_FOUND, -7, Variant::NIL, Variant() },
		{ Variant::VECTOR2, { 1, 2, 3, 4, 5 }, CE::CALL_ERROR_METHOD_NOT_FOUND, -7, Variant::NIL, Variant() },
		{ Variant::RECT2, { Vector2(1, 2), Vector2(3, 4) }, CE::CALL_OK, -7, Variant::NIL, Rect2(1, 2, 3, 4) },
		{ Variant::RECT2, { 1, 2, 3.5, 4 }, CE::CALL_OK, -7, Variant::NIL, Rect2(1, 2, 3.5f, 4) },
		{ Variant::MATRIX32, { pi / 2, Vector2(5, 6) }, CE::CALL_OK, -7, Variant::NIL, Matrix32(pi / 2, Vector2(5, 6)) },
		{ Variant::MATRIX32, { Vector2(1, 2), Vector2(3, 4), Vector2(5, 6) }, CE::CALL_OK, -7, Variant::NIL, [] {
		     // The three vectors go into elements in the order given, without the transposing that
		     // columns does for a Matrix3.
		     Matrix32 m;
		     m.elements[0] = Vector2(1, 2);
		     m.elements[1] = Vector2(3, 4);
		     m.elements[2] = Vector2(5, 6);
		     return Variant(m);
		 }() },
		{ Variant::VECTOR3, { 1, 2.5, "3" }, CE::CALL_OK, -7, Variant::NIL, Vector3(1, 2.5f, 3) },
		{ Variant::PLANE, { 0, 0, 1, 2 }, CE::CALL_OK, -7, Variant::NIL, Plane(0, 0, 1, 2) },
		// (v1 - v3) x (v1 - v2), normalised, and its dot with v1.
		{ Variant::PLANE, { Vector3(0, 0, 1), Vector3(1, 0, 1), Vector3(0, 1, 1) }, CE::CALL_OK, -7, Variant::NIL, Plane(0, 0, -1, -1) },
		{ Variant::PLANE, { Vector3(), Vector3(1, 1, 1), Vector3(2, 2, 2) }, CE::CALL_OK, -7, Variant::NIL, Plane(0, 0, 0, 0) },
		{ Variant::PLANE, { Vector3(0, 3, 0), 2 }, CE::CALL_OK, -7, Variant::NIL, Plane(0, 3, 0, 2) },
		{ Variant::QUAT, { 1, 2, 3, 4 }, CE::CALL_OK, -7, Variant::NIL, Quat(1, 2, 3, 4) },
		{ Variant::QUAT, { Vector3(0, 0, 1), pi }, CE::CALL_OK, -7, Variant::NIL, Quat(Vector3(0, 0, 1), pi) },
		{ Variant::COLOR, { 0.5, 0.25, 1, 0.75 }, CE::CALL_OK, -7, Variant::NIL, Color(0.5f, 0.25f, 1, 0.75f) },
		{ Variant::COLOR, { 0.5, 0.25, 1 }, CE::CALL_OK, -7, Variant::NIL, Color(0.5f, 0.25f, 1, 1) },
		{ Variant::_AABB, { Vector3(1, 2, 3), Vector3(4, 5, 6) }, CE::CALL_OK, -7, Variant::NIL, AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)) },
		// The vectors are the basis' columns.
		{ Variant::MATRIX3, { Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9) }, CE::CALL_OK, -7, Variant::NIL, columns(Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9)) },
		{ Variant::MATRIX3, { Vector3(1, 0, 0), pi / 3 }, CE::CALL_OK, -7, Variant::NIL, Matrix3(Vector3(1, 0, 0), pi / 3) },
		{ Variant::MATRIX3, { Quat(), 1 }, CE::CALL_ERROR_BAD_ARGUMENT, 0, Variant::VECTOR3, Variant() },
		{ Variant::TRANSFORM, { Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9), Vector3(10, 11, 12) }, CE::CALL_OK, -7, Variant::NIL, Transform(columns(Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9)), Vector3(10, 11, 12)) },
		{ Variant::TRANSFORM, { Matrix3(Vector3(0, 1, 0), 1), Vector3(1, 2, 3) }, CE::CALL_OK, -7, Variant::NIL, Transform(Matrix3(Vector3(0, 1, 0), 1), Vector3(1, 2, 3)) },
		{ Variant::TRANSFORM, { Vector3(), Vector3() }, CE::CALL_ERROR_BAD_ARGUMENT, 0, Variant::MATRIX3, Variant() },
		{ Variant::TRANSFORM, { Quat(), Vector3(1, 2, 3) }, CE::CALL_OK, -7, Variant::NIL, Transform(Matrix3(), Vector3(1, 2, 3)) }, // a Quat may become a Matrix3
		{ Variant::TRANSFORM, { Matrix3(), Vector2() }, CE::CALL_ERROR_BAD_ARGUMENT, 1, Variant::VECTOR3, Variant() },
	};
	for (const Row &row : rows) {
		// The trace gives type and count, the two things that select the constructor.
		SCOPED_TRACE(text(Variant::get_type_name(row.type)) + " from " + std::to_string(row.args.size()) + " arguments");
		for (bool strict : { true, false }) { // the flag plays no part here
			// Declared inside the loop, so the second mode cannot pass on what the first one left
			// behind.
			CE err;
			Variant v = build(row.type, row.args, err, strict);
			EXPECT_EQ(err.error, row.error);
			// For a bad argument this is the zero-based position, and the next check is the type
			// wanted there: a Vector2 in second place gives 1 and REAL.
			EXPECT_EQ(err.argument, row.argument);
			EXPECT_EQ(err.expected, row.expected);
			EXPECT_EQ(v, row.result) << text(v);
		}
	}
}

// Arguments are width, height, mipmaps and format. Arguments of the right types make the call
// succeed even if the image then refuses their values, so callers have to look at the image and
// not only at the error code.
TEST(VariantConstruct, ImagesFromTheirSizeAndFormat) {
	CE err;
	Image img = build(Variant::IMAGE, { 4, 2, false, Image::FORMAT_RGBA }, err, true);
	EXPECT_EQ(err.error, CE::CALL_OK);
	EXPECT_EQ(img.get_width(), 4);
	EXPECT_EQ(img.get_height(), 2);
	EXPECT_EQ(img.get_format(), Image::FORMAT_RGBA);
	// 4 * 2 pixels of four bytes each, with no mipmaps added.
	EXPECT_EQ(img.get_data().size(), 32);
	Image mip = build(Variant::IMAGE, { 4, 4, true, Image::FORMAT_GRAYSCALE }, err, true);
	EXPECT_GT(mip.get_mipmaps(), 0);

	// A bad size or format is the image's to refuse: an empty image, reported.
	for (const std::vector<Variant> &args : std::vector<std::vector<Variant>>{ { 4, 4, false, 99 }, { 4, 4, false, -1 }, { 0, 4, false, 0 }, { 4, 20000, false, 0 } }) {
		// One capture for each set of arguments, so that a refusal has to produce exactly one
		// report. The sets are two unknown formats, a zero width and a height that is too large.
		ReportCapture capture;
		Variant v = build(Variant::IMAGE, args, err, true);
		// CALL_OK with an IMAGE result: the refusal shows only in the empty image and the report.
		EXPECT_EQ(err.error, CE::CALL_OK);
		EXPECT_EQ(v.get_type(), Variant::IMAGE);
		EXPECT_TRUE(Image(v).empty());
		EXPECT_EQ(capture.count(), 1u);
	}
}

// An unusable type and an unusable count end in the same error code, but the type is also reported
// as an index out of range.
TEST(VariantConstruct, BadTypesAndCountsAreRefused) {
	// VARIANT_MAX is the first number past the last type; 1000 and -1 lie further out on both
	// sides.
	for (int t : { (int)Variant::VARIANT_MAX, 1000, -1 }) {
		ReportCapture capture;
		CE err;
		// Two arguments are passed, so the type has to be rejected on the path for several
		// arguments, before it is used to look up a constructor.
		Variant v = build(Variant::Type(t), { 1, 2 }, err, true);
		EXPECT_EQ(err.error, CE::CALL_ERROR_METHOD_NOT_FOUND);
		EXPECT_EQ(v.get_type(), Variant::NIL);
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Index p_type out of size (VARIANT_MAX)." }));
		EXPECT_EQ(capture.last().function, "construct");
		EXPECT_EQ(capture.last().file, "core/variant_call.cpp");
	}
	CE err;
	// Called directly, because build takes the count from a vector and cannot give a negative one.
	// With a null argument array, the count must be refused before an argument is read.
	EXPECT_EQ(Variant::construct(Variant::VECTOR2, nullptr, -1, err, false).get_type(), Variant::NIL);
	EXPECT_EQ(err.error, CE::CALL_ERROR_METHOD_NOT_FOUND);
}

// The order in the lists is part of what is checked: first the registered constructors, then one
// entry with a single argument named "from" for each convertible type, in the order of the type
// numbers.
TEST(VariantConstruct, ConstructorListsTheConstructorsThenEveryConvertingType) {
	// Turns each record into one line such as "Color(int from) Color", with argument types,
	// argument names and return type, so that one comparison covers the whole record.
	auto listed = [](Variant::Type p_type) {
		List<MethodInfo> list;
		Variant::get_constructor_list(p_type, &list);
		std::vector<std::string> out;
		for (const List<MethodInfo>::Element *E = list.front(); E; E = E->next()) {
			const MethodInfo &mi = E->get();
			std::string s = text(mi.name) + "(";
			// The first argument is recognised by its element pointer, which puts a comma before
			// every later one.
			for (const List<PropertyInfo>::Element *A = mi.arguments.front(); A; A = A->next())
				s += (A == mi.arguments.front() ? "" : ", ") + text(Variant::get_type_name(A->get().type)) + " " + text(A->get().name);
			s += ") " + text(Variant::get_type_name(mi.return_value.type));
			out.push_back(s);
		}
		return out;
	};
	// Color shows both parts: its constructors with four and three components come first, then the
	// conversions from int and String. A type does not list itself, although construct accepts a
	// copy.
	EXPECT_EQ(listed(Variant::COLOR), std::vector<std::string>({ "Color(float r, float g, float b, float a) Color", "Color(float r, float g, float b) Color", "Color(int from) Color", "Color(String from) Color" }));
	EXPECT_EQ(listed(Variant::ARRAY), std::vector<std::string>({ "Array(RawArray from) Array", "Array(IntArray from) Array", "Array(RealArray from) Array", "Array(StringArray from) Array", "Array(Vector2Array from) Array", "Array(Vector3Array from) Array", "Array(ColorArray from) Array" }));
	EXPECT_EQ(listed(Variant::BOOL), std::vector<std::string>({ "bool(int from) bool", "bool(float from) bool", "bool(String from) bool" }));
	EXPECT_EQ(listed(Variant::TRANSFORM), std::vector<std::string>({ "Transform(Vector3 x_axis, Vector3 y_axis, Vector3 z_axis, Vector3 origin) Transform", "Transform(Matrix3 basis, Vector3 origin) Transform", "Transform(Matrix32 from) Transform", "Transform(Quat from) Transform", "Transform(Matrix3 from) Transform" }));
	EXPECT_EQ(listed(Variant::IMAGE), std::vector<std::string>({ "Image(int width, int height, bool mipmaps, int format) Image" }));
	EXPECT_EQ(listed(Variant::OBJECT), std::vector<std::string>({ "Object(Nil from) Object" }));

	std::vector<std::string> nil = listed(Variant::NIL);
	// There are 29 types and Nil leaves itself out. The size is asserted because front and back
	// are read next.
	ASSERT_EQ(nil.size(), 28u); // every other type converts to Nil
	EXPECT_EQ(nil.front(), "Nil(bool from) Nil");
	EXPECT_EQ(nil.back(), "Nil(ColorArray from) Nil");

	// All 19 constructors, each with the record flags of a plain method.
	int constructors = 0;
	for (int t = 0; t < Variant::VARIANT_MAX; t++) {
		List<MethodInfo> list;
		Variant::get_constructor_list(Variant::Type(t), &list);
		for (const List<MethodInfo>::Element *E = list.front(); E; E = E->next()) {
			EXPECT_EQ(E->get().flags, (uint32_t)METHOD_FLAG_NORMAL);
			EXPECT_EQ(E->get().return_value.type, Variant::Type(t));
			// A converting entry has exactly one argument and it is called "from"; whatever
			// differs is a registered constructor.
			if (E->get().arguments.size() != 1 || E->get().arguments.front()->get().name != "from")
				constructors++;
		}
	}
	// Eighteen of them have a successful row in the test of several arguments, for example three
	// for Plane and two for Quat, and Image adds the last. Registering another constructor changes
	// this number.
	EXPECT_EQ(constructors, 19);

	ReportCapture capture;
	List<MethodInfo> list;
	// A type out of range has to leave the list empty and be reported under this function's own
	// name.
	Variant::get_constructor_list(Variant::VARIANT_MAX, &list);
	EXPECT_TRUE(list.empty());
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Index p_type out of size (VARIANT_MAX)." }));
	EXPECT_EQ(capture.last().function, "get_constructor_list");
}

// Values are written as plain numbers and not as enum names, so renumbering an enum fails here.
// The same number may occur several times within a type: for Image, 0 is a compression mode, a
// format and an interpolation.
TEST(NumericConstants, TheTypesCarryTheirConstants) {
	struct Row {
		Variant::Type type;
		const char *name;
		int value;
	};
	const Row rows[] = {
		{ Variant::VECTOR3, "AXIS_X", 0 },
		{ Variant::VECTOR3, "AXIS_Y", 1 },
		{ Variant::VECTOR3, "AXIS_Z", 2 },
		{ Variant::INPUT_EVENT, "NONE", 0 },
		{ Variant::INPUT_EVENT, "KEY", 1 },
		{ Variant::INPUT_EVENT, "MOUSE_MOTION", 2 },
		{ Variant::INPUT_EVENT, "MOUSE_BUTTON", 3 },
		{ Variant::INPUT_EVENT, "JOYSTICK_MOTION", 4 },
		{ Variant::INPUT_EVENT, "JOYSTICK_BUTTON", 5 },
		{ Variant::INPUT_EVENT, "SCREEN_TOUCH", 6 },
		{ Variant::INPUT_EVENT, "SCREEN_DRAG", 7 },
		{ Variant::INPUT_EVENT, "ACTION", 8 },
		{ Variant::IMAGE, "COMPRESS_BC", 0 },
		{ Variant::IMAGE, "COMPRESS_PVRTC2", 1 },
		{ Variant::IMAGE, "COMPRESS_PVRTC4", 2 },
		{ Variant::IMAGE, "COMPRESS_ETC", 3 },
		{ Variant::IMAGE, "FORMAT_GRAYSCALE", 0 },
		{ Variant::IMAGE, "FORMAT_INTENSITY", 1 },
		{ Variant::IMAGE, "FORMAT_GRAYSCALE_ALPHA", 2 },
		{ Variant::IMAGE, "FORMAT_RGB", 3 },
		{ Variant::IMAGE, "FORMAT_RGBA", 4 },
		{ Variant::IMAGE, "FORMAT_INDEXED", 5 },
		{ Variant::IMAGE, "FORMAT_INDEXED_ALPHA", 6 },
		{ Variant::IMAGE, "FORMAT_YUV_422", 7 },
		{ Variant::IMAGE, "FORMAT_YUV_444", 8 },
		{ Variant::IMAGE, "FORMAT_BC1", 9 },
		{ Variant::IMAGE, "FORMAT_BC2", 10 },
		{ Variant::IMAGE, "FORMAT_BC3", 11 },
		{ Variant::IMAGE, "FORMAT_BC4", 12 },
		{ Variant::IMAGE, "FORMAT_BC5", 13 },
		{ Variant::IMAGE, "FORMAT_PVRTC2", 14 },
		{ Variant::IMAGE, "FORMAT_PVRTC2_ALPHA", 15 },
		{ Variant::IMAGE, "FORMAT_PVRTC4", 16 },
		{ Variant::IMAGE, "FORMAT_PVRTC4_ALPHA", 17 },
		{ Variant::IMAGE, "FORMAT_ETC", 18 },
		{ Variant::IMAGE, "FORMAT_ATC", 19 },
		{ Variant::IMAGE, "FORMAT_ATC_ALPHA_EXPLICIT", 20 },
		{ Variant::IMAGE, "FORMAT_ATC_ALPHA_INTERPOLATED", 21 },
		{ Variant::IMAGE, "FORMAT_CUSTOM", 22 },
		{ Variant::IMAGE, "INTERPOLATE_NEAREST", 0 },
		{ Variant::IMAGE, "INTERPOLATE_BILINEAR", 1 },
		{ Variant::IMAGE, "INTERPOLATE_CUBIC", 2 },
		{ Variant::INT, "IP_TYPE_NONE", 0 },
		{ Variant::INT, "IP_TYPE_IPV4", 1 },
		{ Variant::INT, "IP_TYPE_IPV6", 2 },
		{ Variant::INT, "IP_TYPE_ANY", 3 },
	};
	// Three for Vector3, nine for InputEvent, thirty for Image and four for int. The fixed total
	// notices a row that gets lost from the table.
	ASSERT_EQ(sizeof(rows) / sizeof(rows[0]), 46u);
	// Filled by the first loop and read by the second, so the order of the two matters. Types
	// without constants keep an empty set.
	std::set<std::string> expected[Variant::VARIANT_MAX];
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		// Starts false, so the check below passes only if the lookup set it.
		bool valid = false;
		EXPECT_EQ(Variant::get_numeric_constant_value(row.type, row.name, &valid), row.value);
		EXPECT_TRUE(valid);
		EXPECT_TRUE(Variant::has_numeric_constant(row.type, row.name));
		EXPECT_EQ(Variant::get_numeric_constant_value(row.type, row.name), row.value); // no flag given
		expected[row.type].insert(row.name);
	}
	// The lists hold exactly those names, once each, and nothing for other types.
	for (int t = 0; t < Variant::VARIANT_MAX; t++) {
		SCOPED_TRACE(text(Variant::get_type_name(Variant::Type(t))));
		List<StringName> list;
		// An entry that is already there shows that the function appends and does not clear the
		// list.
		list.push_back("kept"); // appended after what is there
		Variant::get_numeric_constants_for_type(Variant::Type(t), &list);
		// The extra one is "kept". The size check also catches duplicates, which the set below
		// would swallow, and it has to stop the test because the front element is dereferenced
		// next.
		ASSERT_EQ((size_t)list.size(), expected[t].size() + 1) << names(list);
		EXPECT_EQ(list.front()->get(), StringName("kept"));
		std::set<std::string> got;
		// Starts at the second element to skip "kept".
		for (const List<StringName>::Element *E = list.front()->next(); E; E = E->next())
			got.insert(text(String(E->get())));
		EXPECT_EQ(got, expected[t]);
	}
}

// Two kinds of failure give different values: an unknown name in a valid type returns -1 without a
// report, a bad type returns 0 with one. Since 0 is also the value of real constants, only the
// flag tells success from failure.
TEST(NumericConstants, AbsentNamesAndBadTypes) {
	// Starts true, so that the lookup has to clear it.
	bool valid = true;
	EXPECT_EQ(Variant::get_numeric_constant_value(Variant::VECTOR3, "AXIS_W", &valid), -1);
	EXPECT_FALSE(valid);
	// Names are looked up per type: NONE exists only for InputEvent, and REAL does not take over
	// the constants of INT.
	EXPECT_FALSE(Variant::has_numeric_constant(Variant::VECTOR3, "NONE")); // an InputEvent constant only
	EXPECT_FALSE(Variant::has_numeric_constant(Variant::INT, "AXIS_X"));
	EXPECT_FALSE(Variant::has_numeric_constant(Variant::REAL, "IP_TYPE_ANY"));

	// In the order of the calls below, because report i is matched with entry i. Swapping two
	// calls means swapping these names as well.
	const char *functions[] = { "get_numeric_constants_for_type", "has_numeric_constant", "get_numeric_constant_value" };
	for (int t : { (int)Variant::VARIANT_MAX, -3 }) {
		ReportCapture capture;
		List<StringName> list;
		Variant::get_numeric_constants_for_type(Variant::Type(t), &list);
		EXPECT_TRUE(list.empty());
		EXPECT_FALSE(Variant::has_numeric_constant(Variant::Type(t), "AXIS_X"));
		// Set again for each type, as the lookup before or the previous round left it false.
		valid = true;
		EXPECT_EQ(Variant::get_numeric_constant_value(Variant::Type(t), "AXIS_X", &valid), 0); // 0, not -1
		EXPECT_FALSE(valid);
		// Each of the three queries reports once. Stopping here on another count keeps the loop
		// from indexing past the reports.
		ASSERT_EQ(capture.count(), 3u);
		for (int i = 0; i < 3; i++) {
			// This text says Variant::VARIANT_MAX, while construct and get_constructor_list report
			// plain VARIANT_MAX, so the two messages are not interchangeable.
			EXPECT_EQ(capture.reports[i].error, "Index p_type out of size (Variant::VARIANT_MAX).");
			EXPECT_EQ(capture.reports[i].function, functions[i]);
		}
	}
}
