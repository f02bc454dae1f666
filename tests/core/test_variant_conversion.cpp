// The conversion tables row by row: both convertibility tables over every
// pair of types, and for every conversion operator the default that each
// source it does not accept gives; the REAL-to-integer conversions of values
// no integer can hold.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/image.h"
#include "core/object.h"
#include "core/os/input_event.h"
#include "tests/support/report_capture.h"

namespace {
typedef Variant::Type T;

// The string is copied into the std::string before the temporary UTF-8 buffer goes away at the end
// of the expression, so the pointer from get_data() does not outlive its owner.
std::string name_of(T p_type) {
	return Variant::get_type_name(p_type).utf8().get_data();
}

const std::set<T> POOLS = { Variant::RAW_ARRAY, Variant::INT_ARRAY, Variant::REAL_ARRAY, Variant::STRING_ARRAY, Variant::VECTOR2_ARRAY, Variant::VECTOR3_ARRAY, Variant::COLOR_ARRAY };

/* The sources each target accepts, rule 5 of both tables. */
std::set<T> loose_row(T p_to) {
	// A row leaves out two things that expected() settles before it looks here: a type converting
	// to itself, and NIL on either side. An empty set therefore means that nothing but the type
	// itself converts to the target.
	switch (p_to) {
		case Variant::BOOL:
			return { Variant::INT, Variant::REAL, Variant::STRING };
		case Variant::INT:
			return { Variant::BOOL, Variant::REAL, Variant::STRING };
		case Variant::REAL:
			return { Variant::BOOL, Variant::INT, Variant::STRING };
		case Variant::STRING: {
			// Counting from 1 leaves NIL out. STRING ends up in its own row, which has no effect
			// because expected() answers equal types first.
			std::set<T> all;
			for (int i = 1; i < Variant::VARIANT_MAX; i++)
				if (i != Variant::OBJECT && i != Variant::IMAGE)
					all.insert(T(i));
			return all;
		}
		case Variant::MATRIX32:
			return { Variant::TRANSFORM };
		case Variant::QUAT:
			return { Variant::MATRIX3 };
		case Variant::MATRIX3:
			return { Variant::QUAT };
		case Variant::TRANSFORM:
			return { Variant::MATRIX32, Variant::QUAT, Variant::MATRIX3 };
		case Variant::COLOR:
			return { Variant::STRING, Variant::INT };
		case Variant::NODE_PATH:
			return { Variant::STRING };
		case Variant::_RID:
			return { Variant::OBJECT };
		case Variant::ARRAY:
			return POOLS;
		default:
			// A pool array takes the generic ARRAY but no other pool, so INT_ARRAY to REAL_ARRAY
			// is expected to be false even though each of them converts to and from ARRAY.
			return POOLS.count(p_to) ? std::set<T>({ Variant::ARRAY }) : std::set<T>();
	}
}

// The strict table differs from the loose one in four rows: text no longer turns into BOOL, INT or
// REAL, and STRING shrinks from nearly every type to NODE_PATH alone. The rest falls through to
// loose_row(), so COLOR still takes STRING here.
std::set<T> strict_row(T p_to) {
	switch (p_to) {
		case Variant::BOOL:
			return { Variant::INT, Variant::REAL };
		case Variant::INT:
			return { Variant::BOOL, Variant::REAL };
		case Variant::REAL:
			return { Variant::BOOL, Variant::INT };
		case Variant::STRING:
			return { Variant::NODE_PATH };
		default:
			return loose_row(p_to);
	}
}

// The order of the tests carries the rules. NIL to NIL is true as an identity, INT to NIL is true
// because of its target, NIL to OBJECT is true and NIL to INT false, and what remains is looked up
// in the row.
bool expected(T p_from, T p_to, std::set<T> (*p_row)(T)) {
	if (p_from == p_to)
		return true;
	if (p_to == Variant::NIL)
		return true;
	if (p_from == Variant::NIL)
		return p_to == Variant::OBJECT;
	return p_row(p_to).count(p_from) > 0;
}

/* One value of every type, none of them the type's default. */
std::vector<Variant> samples(Object *p_object) {
	// The image has pixels, so that Image::empty() is false for it and the second pass of the
	// default test can tell it from a default Image.
	Image image(2, 2, false, Image::FORMAT_GRAYSCALE);
	InputEvent event;
	event.type = InputEvent::KEY;
	Dictionary dict;
	dict[1] = 2;
	Array array;
	array.push_back(1);
	// The element type follows the argument, so the casts in the list below choose the pool:
	// (uint8_t)1 makes a RAW_ARRAY, while a bare 1 would make an INT_ARRAY.
	auto pool = [](auto p_value) {
		DVector<decltype(p_value)> d;
		d.push_back(p_value);
		return d;
	};
	std::vector<Variant> out = {
		Variant(),
		true,
		7,
		2.5,
		"12",
		Vector2(1, 2),
		Rect2(1, 2, 3, 4),
		Vector3(1, 2, 3),
		Matrix32(0.5, Vector2(1, 2)),
		Plane(1, 0, 0, 2),
		Quat(Vector3(0, 1, 0), 0.5),
		AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)),
		Matrix3(Vector3(0, 1, 0), 0.5),
		Transform(Matrix3(Vector3(0, 1, 0), 0.5), Vector3(1, 2, 3)),
		Color(0.5, 0.25, 1, 1),
		image,
		NodePath("a/b"),
		RID(),
		p_object,
		event,
		dict,
		array,
		pool((uint8_t)1),
		pool((int)1),
		pool((real_t)1),
		pool(String("1")),
		pool(Vector2(1, 2)),
		pool(Vector3(1, 2, 3)),
		pool(Color(1, 0, 0, 1)),
	};
	// The list has to follow the order of Variant::Type. This check reports an entry that is out
	// of place or that a constructor turned into another type, such as a literal picked up by the
	// wrong overload.
	for (int i = 0; i < (int)out.size(); i++)
		EXPECT_EQ(out[i].get_type(), T(i));
	return out;
}

/* A conversion target: the sources it accepts and whether a result is its default. */
struct Target {
	const char *name;
	// Unlike a row of the tables, this set names the target's own type too.
	std::set<T> accepts;
	// Runs the conversion under test on the value and compares the outcome with the target's
	// default.
	std::function<bool(const Variant &)> gives_default;
};
} // namespace

TEST(VariantConversion, BothConvertibilityTablesCellByCell) {
	for (int from = 0; from < Variant::VARIANT_MAX; from++) {
		for (int to = 0; to < Variant::VARIANT_MAX; to++) {
			EXPECT_EQ(Variant::can_convert(T(from), T(to)), expected(T(from), T(to), loose_row)) << name_of(T(from)) << " to " << name_of(T(to));
			EXPECT_EQ(Variant::can_convert_strict(T(from), T(to)), expected(T(from), T(to), strict_row)) << "strictly " << name_of(T(from)) << " to " << name_of(T(to));
		}
	}
	// A target outside the types: false, but a NIL target is always allowed.
	EXPECT_FALSE(Variant::can_convert(Variant::INT, Variant::VARIANT_MAX));
	EXPECT_FALSE(Variant::can_convert_strict(Variant::INT, Variant::VARIANT_MAX));
}

TEST(VariantConversion, EverySourceATargetDoesNotAcceptGivesItsDefault) {
	Object *object = memnew(Object); // has no "get_rid": an empty RID
	const std::vector<Variant> values = samples(object);
	const std::set<T> numbers = { Variant::BOOL, Variant::INT, Variant::REAL, Variant::STRING };
	std::set<T> arrays = POOLS;
	arrays.insert(Variant::ARRAY);
	// These sets describe the cast operators, which accept more than the tables allow in places:
	// Vector2 takes VECTOR3, Quat takes TRANSFORM, and one pool array takes another.
	const Target targets[] = {
		{ "int", numbers, [](const Variant &v) { return (int)v == 0; } },
		{ "unsigned short", numbers, [](const Variant &v) { return (unsigned short)v == 0; } },
		{ "int64_t", numbers, [](const Variant &v) { return (int64_t)v == 0; } },
		{ "wchar_t", numbers, [](const Variant &v) { return (wchar_t)v == 0; } },
		{ "float", numbers, [](const Variant &v) { return (float)v == 0.0f; } },
		{ "double", numbers, [](const Variant &v) { return (double)v == 0.0; } },
		{ "Vector2", { Variant::VECTOR2, Variant::VECTOR3 }, [](const Variant &v) { return (Vector2)v == Vector2(); } },
		{ "Rect2", { Variant::RECT2 }, [](const Variant &v) { return (Rect2)v == Rect2(); } },
		{ "Vector3", { Variant::VECTOR3 }, [](const Variant &v) { return (Vector3)v == Vector3(); } },
		{ "Plane", { Variant::PLANE }, [](const Variant &v) { Plane p = v; return p.normal == Vector3() && p.d == 0; } },
		{ "Quat", { Variant::QUAT, Variant::MATRIX3, Variant::TRANSFORM }, [](const Variant &v) { Quat q = v; return q.x == 0 && q.y == 0 && q.z == 0 && q.w == 1; } },
		{ "AABB", { Variant::_AABB }, [](const Variant &v) { return (AABB)v == AABB(); } },
		{ "Matrix3", { Variant::MATRIX3, Variant::QUAT, Variant::TRANSFORM }, [](const Variant &v) { return (Matrix3)v == Matrix3(); } },
		{ "Transform", { Variant::TRANSFORM, Variant::MATRIX3, Variant::QUAT }, [](const Variant &v) { return (Transform)v == Transform(); } },
		{ "Matrix32", { Variant::MATRIX32, Variant::TRANSFORM }, [](const Variant &v) { return (Matrix32)v == Matrix32(); } },
		{ "Color", { Variant::COLOR, Variant::STRING, Variant::INT }, [](const Variant &v) { return (Color)v == Color(); } },
		{ "Image", { Variant::IMAGE }, [](const Variant &v) { return ((Image)v).empty(); } },
		{ "NodePath", { Variant::NODE_PATH, Variant::STRING }, [](const Variant &v) { return ((NodePath)v).is_empty(); } },
		{ "RID", { Variant::_RID, Variant::OBJECT }, [](const Variant &v) { return !((RID)v).is_valid(); } },
		{ "Object", { Variant::OBJECT }, [](const Variant &v) { return (Object *)v == nullptr; } },
		{ "InputEvent", { Variant::INPUT_EVENT }, [](const Variant &v) { return ((InputEvent)v).type == InputEvent::NONE; } },
		{ "Dictionary", { Variant::DICTIONARY }, [](const Variant &v) { Dictionary d = v; return d.empty() && !d.is_shared(); } },
		{ "Array", arrays, [](const Variant &v) { Array a = v; return a.empty() && !a.is_shared(); } },
		{ "IntArray", arrays, [](const Variant &v) { return ((DVector<int>)v).size() == 0; } },
		{ "ColorArray", arrays, [](const Variant &v) { return ((DVector<Color>)v).size() == 0; } },
		{ "Vector<Vector3>", arrays, [](const Variant &v) { return ((Vector<Vector3>)v).size() == 0; } },
		{ "Vector<Variant>", arrays, [](const Variant &v) { return ((Vector<Variant>)v).size() == 0; } },
	};
	ReportCapture capture; // "12" is no HTML colour: Color::html says so
	for (const Target &target : targets) {
		for (const Variant &v : values) {
			// No set contains NIL, so the NIL sample is checked against every target in this pass.
			if (target.accepts.count(v.get_type()))
				continue;
			EXPECT_TRUE(target.gives_default(v)) << target.name << " from " << name_of(v.get_type());
		}
	}
	// What they accept is not the default (these samples are none).
	for (const Target &target : targets) {
		// The reverse pass catches an operator that returns its default for everything. For int,
		// the samples true, 7, 2.5 and "12" give 1, 7, 2 and 12, none of them 0.
		for (const Variant &v : values) {
			// The RID sample is itself empty and the object yields an empty RID, so neither can
			// show a result that differs from the default.
			if (!target.accepts.count(v.get_type()) || v.get_type() == Variant::OBJECT || v.get_type() == Variant::_RID)
				continue;
			if (std::string(target.name) == "Color" && v.get_type() == Variant::STRING)
				continue; // not an HTML colour
			EXPECT_FALSE(target.gives_default(v)) << target.name << " from " << name_of(v.get_type());
		}
	}
	// The samples hold a pointer to the object, so it is deleted after both passes are done with
	// them.
	memdelete(object);
}

TEST(VariantConversion, RealsNoIntegerHoldsConvertThroughTheDefinedHelper) {
	const double nan = std::nan("");
	struct Row {
		const char *what;
		int64_t got, expected;
	};
	// The fraction is dropped first and the rest reduced modulo the width of the target: 70000.9
	// becomes 70000 and then 4464 as a short, and -1.5 becomes -1 and then 2^32 - 1. NaN and
	// infinity give 0. So does 1e300, for another reason: a double that large is a multiple of
	// 2^32.
	const Row rows[] = {
		{ "NaN as short", (short)Variant(nan), 0 },
		{ "NaN as unsigned char", (unsigned char)Variant(nan), 0 },
		{ "NaN as int64", (int64_t)Variant(nan), 0 },
		{ "-infinity as int", (int)Variant(-INFINITY), 0 },
		{ "70000.9 as short wraps", (short)Variant(70000.9), (short)(70000 - 65536) },
		{ "-1.5 as unsigned int wraps", (int64_t)(unsigned int)Variant(-1.5), 4294967295LL },
		{ "2^63 as int64 wraps", (int64_t)Variant(9223372036854775808.0), INT64_MIN },
		{ "-2^64 - 4096 as uint64 wraps", (int64_t)(uint64_t)Variant(-18446744073709555712.0), -4096 },
		{ "1e300 as int", (int)Variant(1e300), 0 },
	};
	for (const Row &row : rows)
		EXPECT_EQ(row.got, row.expected) << row.what;
}
