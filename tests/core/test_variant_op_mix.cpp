// Interpolation and blending of values: tables of (a, b, weight, result) by
// type, with rows chosen so that the float or double precision of each step
// shows (2^24 + 1 is the first integer a float cannot hold), the text length
// mix, and the rotations checked against their known halfway points.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/image.h"
#include "core/math/math_funcs.h"
#include "core/os/input_event.h"
#include "core/variant.h"
#include "tests/core/variant_test_helpers.h"

namespace {

struct Row {
	Variant a, b;
	float c;
	Variant result;
};

typedef void (*MixFunc)(const Variant &, const Variant &, float, Variant &);

void check_rows(const char *p_name, MixFunc p_mix, const std::vector<Row> &p_rows) {
	for (size_t i = 0; i < p_rows.size(); i++) {
		const Row &row = p_rows[i];
		std::string what = std::string(p_name) + " row " + std::to_string(i) + ": " + text(Variant::get_type_name(row.a.get_type())) + " " + text(row.a) + ", " + text(Variant::get_type_name(row.b.get_type())) + " " + text(row.b) + " by " + std::to_string(row.c);
		Variant dst = "untouched";
		p_mix(row.a, row.b, row.c, dst);
		EXPECT_EQ(dst.get_type(), row.result.get_type()) << what << " gave " << text(dst);
		EXPECT_TRUE(dst == row.result) << what << " gave " << text(dst) << ", expected " << text(row.result);
	}
}

const int BIG = 16777217; // 2^24 + 1: becomes 2^24 as a float

} // namespace

TEST(VariantInterpolate, Table) {
	Dictionary dict;
	dict["k"] = 1;
	Array arr = array_of({ 1, 2 });
	Object *none = nullptr;
	InputEvent ev;
	ev.type = InputEvent::KEY;

	const std::vector<Row> rows = {
		// Numbers of one type.
		{ 0, 10, 0.25f, 2 }, // 2.5 truncated
		{ 0, 10, -0.25f, -2 }, // toward zero
		{ 0, 10, 1.5f, 15 },
		{ BIG, BIG, 0.0f, BIG }, // (1 - c) * a in double keeps it
		{ BIG, BIG, 1.0f, BIG - 1 }, // c * b in float loses it
		{ 1.0, 2.0, 0.5f, 1.5 },
		{ 0.1, 0.2, 0.5f, 0.5 * (double)0.1f + (double)(0.5f * 0.2f) }, // both narrowed to float
		// Numbers of two types: a REAL, both sides as floats.
		{ 1, 2.0, 0.5f, 1.5 },
		{ BIG, 0.0, 0.0f, 16777216.0 },
		{ 1.0, 3, 0.5f, 2.0 },
		// Other pairs of different types: the first value.
		{ 1, "text", 0.5f, 1 },
		{ "text", 1, 0.5f, "text" },
		{ Vector2(1, 1), Vector3(2, 2, 2), 0.5f, Vector2(1, 1) },
		{ true, 1, 0.9f, true },
		// Text: the length mix.
		{ "abcd", "wxyz", 0.5f, "abyz" },
		{ "", "abcd", 0.5f, "ab" },
		{ "abcd", "", 0.0f, "abcd" },
		{ "ab", "abcdef", 0.5f, "abcd" },
		{ "abcd", "", 0.6f, "a" }, // 1.6 characters
		{ "abcd", "", 0.9f, "" }, // 0.4 characters
		{ "abcd", "wx", -1.0f, "abcd  " }, // beyond both texts: spaces
		{ "ab", "wxyz", 2.0f, "abyz  " },
		{ "abcd", "", 2.0f, "" }, // a negative length
		{ "abc", "xyz", NAN, "" },
		// Vectors and colours: per component, unclamped.
		{ Vector2(0, 0), Vector2(10, 20), 0.25f, Vector2(2.5f, 5) },
		{ Vector3(1, 2, 3), Vector3(3, 2, 1), 0.5f, Vector3(2, 2, 2) },
		{ Vector3(0, 0, 0), Vector3(1, 1, 1), 2.0f, Vector3(2, 2, 2) },
		{ Color(0, 0, 0, 0), Color(1, 1, 1, 1), 2.0f, Color(2, 2, 2, 2) },
		{ Color(1, 0.5f, 0, 1), Color(0, 0.5f, 1, 0), 0.5f, Color(0.5f, 0.5f, 0.5f, 0.5f) },
		{ Rect2(0, 0, 2, 2), Rect2(2, 4, 4, 6), 0.5f, Rect2(1, 2, 3, 4) },
		{ AABB(Vector3(), Vector3(2, 2, 2)), AABB(Vector3(2, 4, 6), Vector3(4, 4, 4)), 0.5f, AABB(Vector3(1, 2, 3), Vector3(3, 3, 3)) },
		// Arrays of vectors: element by element when the sizes match.
		{ pool_of<Vector2>({ Vector2(0, 0), Vector2(2, 2) }), pool_of<Vector2>({ Vector2(2, 4), Vector2(0, 0) }), 0.5f, pool_of<Vector2>({ Vector2(1, 2), Vector2(1, 1) }) },
		{ pool_of<Vector2>({ Vector2(0, 0) }), pool_of<Vector2>({ Vector2(2, 4), Vector2(0, 0) }), 0.5f, pool_of<Vector2>({ Vector2(0, 0) }) },
		{ pool_of<Vector2>({}), pool_of<Vector2>({}), 0.5f, pool_of<Vector2>({}) },
		{ pool_of<Vector3>({ Vector3(0, 0, 0) }), pool_of<Vector3>({ Vector3(2, 4, 6) }), 0.5f, pool_of<Vector3>({ Vector3(1, 2, 3) }) },
		{ pool_of<Vector3>({ Vector3(0, 0, 0) }), pool_of<Vector3>({}), 0.5f, pool_of<Vector3>({ Vector3(0, 0, 0) }) },
		// Types that do not mix: the first value whatever the weight.
		{ Variant(), Variant(), 0.5f, Variant() },
		{ true, false, 0.9f, true },
		{ Plane(0, 1, 0, 1), Plane(1, 0, 0, 2), 0.7f, Plane(0, 1, 0, 1) },
		{ arr, array_of({ 3 }), 1.0f, arr },
		{ dict, Dictionary(), 0.7f, dict },
		{ NodePath("a"), NodePath("b"), 0.9f, NodePath("a") },
		{ RID(), RID(), 0.9f, RID() },
		{ none, none, 0.9f, none },
		{ ev, InputEvent(), 0.9f, ev },
		{ pool_of<int>({ 0 }), pool_of<int>({ 10 }), 0.5f, pool_of<int>({ 0 }) },
		{ pool_of<real_t>({ 0 }), pool_of<real_t>({ 10 }), 0.5f, pool_of<real_t>({ 0 }) },
		{ pool_of<uint8_t>({ 0 }), pool_of<uint8_t>({ 10 }), 0.5f, pool_of<uint8_t>({ 0 }) },
		{ pool_of<String>({ "a" }), pool_of<String>({ "b" }), 0.9f, pool_of<String>({ "a" }) },
		{ pool_of<Color>({ Color() }), pool_of<Color>({ Color(1, 1, 1) }), 0.5f, pool_of<Color>({ Color() }) },
	};
	check_rows("interpolate", Variant::interpolate, rows);
}

TEST(VariantInterpolate, Rotations) {
	const Quat quarter(Vector3(0, 0, 1), Math_PI / 2);
	const Quat eighth(Vector3(0, 0, 1), Math_PI / 4);
	Variant dst;

	Variant::interpolate(Quat(), quarter, 0.5f, dst);
	ASSERT_EQ(dst.get_type(), Variant::QUAT);
	Quat q = dst;
	EXPECT_NEAR(q.z, eighth.z, 1e-6);
	EXPECT_NEAR(q.w, eighth.w, 1e-6);

	// A basis turns the same way as the transform holding it.
	Variant::interpolate(Matrix3(), Matrix3(quarter), 0.5f, dst);
	ASSERT_EQ(dst.get_type(), Variant::MATRIX3);
	Vector3 x_axis = Matrix3(dst).get_axis(0);
	EXPECT_NEAR(x_axis.x, Matrix3(eighth).get_axis(0).x, 1e-6);
	EXPECT_NEAR(x_axis.y, Matrix3(eighth).get_axis(0).y, 1e-6);

	Variant::interpolate(Transform(Matrix3(), Vector3()), Transform(Matrix3(quarter), Vector3(2, 4, 6)), 0.5f, dst);
	ASSERT_EQ(dst.get_type(), Variant::TRANSFORM);
	Transform t = dst;
	EXPECT_NEAR(t.origin.x, 1, 1e-6);
	EXPECT_NEAR(t.origin.z, 3, 1e-6);
	EXPECT_NEAR(t.basis.get_axis(0).y, Matrix3(eighth).get_axis(0).y, 1e-6);

	Matrix32 turned(Math_PI / 2, Vector2(4, 2));
	Variant::interpolate(Matrix32(), turned, 0.5f, dst);
	ASSERT_EQ(dst.get_type(), Variant::MATRIX32);
	Matrix32 m = dst;
	EXPECT_NEAR(m.elements[2].x, 2, 1e-6);
	EXPECT_NEAR(m.elements[2].y, 1, 1e-6);
	EXPECT_NEAR(m.get_rotation(), Math_PI / 4, 1e-6);
}

TEST(VariantInterpolate, DestinationMayBeAnOperand) {
	Variant a = "abcd";
	Variant::interpolate(a, "wxyz", 0.5f, a);
	EXPECT_EQ(text(a), "abyz");
	Variant v = Vector2(0, 0);
	Variant::interpolate(Vector2(10, 10), v, 0.5f, v);
	EXPECT_TRUE(v == Variant(Vector2(5, 5)));
	Variant p = pool_of<Vector2>({ Vector2(0, 0) });
	Variant::blend(p, pool_of<Vector2>({ Vector2(1, 1) }), 0.7f, p);
	EXPECT_TRUE(p == Variant(pool_of<Vector2>({ Vector2(1, 1) })));
}

TEST(VariantBlend, Table) {
	const std::vector<Row> rows = {
		{ 1, 2, 0.3f, 2 }, // 1.6 + 0.5, truncated
		{ -3, 1, 0.3f, -2 }, // -2.7 + 0.5, toward zero
		{ 2, 2, 0.75f, 4 }, // 3.5 + 0.5
		{ BIG, 0, 0.5f, BIG - 1 }, // in float throughout
		{ 0.1, 0.2, 0.5f, 0.1 + 0.2 * 0.5 }, // in double
		{ 1, 0.1, 1.0f, (double)(1.0f + 0.1f) }, // two types: in float
		{ 0.1, 1, 1.0f, (double)(0.1f + 1.0f) },
		{ 1, "x", 0.9f, 1 },
		{ Variant(), Variant(), 0.9f, Variant() },
		{ Vector2(1, 2), Vector2(2, 2), 0.5f, Vector2(2, 3) },
		{ Vector3(1, 2, 3), Vector3(2, 2, 2), -1.0f, Vector3(-1, 0, 1) },
		{ Rect2(1, 1, 2, 2), Rect2(2, 4, 2, 4), 0.5f, Rect2(2, 3, 3, 4) },
		{ AABB(Vector3(1, 1, 1), Vector3(1, 1, 1)), AABB(Vector3(2, 2, 2), Vector3(4, 4, 4)), 0.5f, AABB(Vector3(2, 2, 2), Vector3(3, 3, 3)) },
		{ Color(0.8f, 0.2f, 0, -1), Color(0.5f, 0.5f, -2, 0.5f), 1.0f, Color(1, 0.7f, -2, -0.5f) }, // capped at 1 only
		{ "first", "second", 0.49f, "first" },
		{ "first", "second", 0.5f, "second" },
		{ true, false, 0.2f, true },
		{ true, false, 0.7f, false },
		{ Plane(0, 1, 0, 1), Plane(1, 0, 0, 2), 0.5f, Plane(1, 0, 0, 2) },
		{ pool_of<Vector2>({ Vector2(0, 0) }), pool_of<Vector2>({ Vector2(1, 1) }), 0.1f, pool_of<Vector2>({ Vector2(0, 0) }) },
	};
	check_rows("blend", Variant::blend, rows);

	// The quaternion is composed with the part of b the weight selects.
	const Quat quarter(Vector3(0, 0, 1), Math_PI / 2);
	const Quat eighth(Vector3(0, 0, 1), Math_PI / 4);
	Variant dst;
	Variant::blend(eighth, quarter, 0.5f, dst);
	ASSERT_EQ(dst.get_type(), Variant::QUAT);
	Quat q = dst;
	EXPECT_NEAR(q.z, quarter.z, 1e-6);
	EXPECT_NEAR(q.w, quarter.w, 1e-6);
}
