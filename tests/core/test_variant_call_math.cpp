// The built-in methods of Vector2, Rect2 and Vector3 called by name: every row
// at least once, the rectangle tests with their own edge rules (strict far
// edges, no NaN passing a comparison), the two Vector3 computations made in
// the wrapper, and arguments of other types converted.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/variant.h"
#include "tests/core/variant_test_helpers.h"

namespace {
const float NaN = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();

struct Row {
	Variant self;
	const char *method;
	std::vector<Variant> args;
	Variant result;
	bool approx = false; // within 1e-6 per component; NaN matches NaN
};

bool near(const Variant &p_a, const Variant &p_b) {
	if (p_a.get_type() != p_b.get_type())
		return false;
	const float eps = 1e-6f;
	switch (p_a.get_type()) {
		case Variant::REAL:
			if (std::isnan((double)p_a) || std::isnan((double)p_b))
				return std::isnan((double)p_a) && std::isnan((double)p_b);
			return std::fabs((double)p_a - (double)p_b) <= eps;
		case Variant::VECTOR2:
			return (Vector2(p_a) - Vector2(p_b)).length() <= eps;
		case Variant::VECTOR3:
			return (Vector3(p_a) - Vector3(p_b)).length() <= eps;
		default:
			return p_a == p_b;
	}
}

void check_rows(const std::vector<Row> &p_rows) {
	for (const Row &row : p_rows) {
		SCOPED_TRACE(std::string(row.method) + " on " + text(row.self));
		Variant self = row.self;
		std::vector<const Variant *> ptrs;
		for (const Variant &v : row.args)
			ptrs.push_back(&v);
		Variant got;
		Variant::CallError err;
		self.call_ptr(row.method, ptrs.data(), (int)ptrs.size(), &got, err);
		EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
		if (row.approx) {
			EXPECT_TRUE(near(got, row.result)) << text(got) << " against " << text(row.result);
		} else {
			EXPECT_EQ(got, row.result) << text(got) << " against " << text(row.result);
		}
		EXPECT_EQ(text(self), text(row.self)); // no method of these types changes its value
	}
}
} // namespace

TEST(VectorMethods, Vector2Rows) {
	const float pi = (float)Math_PI;
	check_rows({
	        { Vector2(3, 4), "normalized", {}, Vector2(0.6f, 0.8f) },
	        { Vector2(), "normalized", {}, Vector2() },
	        { Vector2(3, 4), "length", {}, 5.0f },
	        { Vector2(1, 0), "angle", {}, pi / 2, true }, // measured from +Y
	        { Vector2(0, 1), "angle", {}, 0.0f },
	        { Vector2(3, 4), "length_squared", {}, 25.0f },
	        { Vector2(), "distance_to", { Vector2(3, 4) }, 5.0f },
	        { Vector2(1, 1), "distance_squared_to", { Vector2(4, 5) }, 25.0f },
	        { Vector2(1, 0), "angle_to", { Vector2(0, 1) }, -pi / 2, true },
	        { Vector2(1, 1), "angle_to_point", { Vector2() }, pi / 4, true },
	        { Vector2(), "linear_interpolate", { Vector2(10, 20), 0.5 }, Vector2(5, 10) },
	        // Self, b, pre_a, post_b: Catmull-Rom through self and b.
	        { Vector2(1, 0), "cubic_interpolate", { Vector2(2, 1), Vector2(0, 0), Vector2(4, 0), 0.5 }, Vector2(1.4375f, 0.5625f) },
	        { Vector2(1, 0), "cubic_interpolate", { Vector2(2, 1), Vector2(0, 0), Vector2(4, 0), 0 }, Vector2(1, 0) },
	        { Vector2(1, 0), "rotated", { pi / 2 }, Vector2(0, -1), true },
	        { Vector2(3, 4), "tangent", {}, Vector2(4, -3) },
	        { Vector2(1.5f, -1.5f), "floor", {}, Vector2(1, -2) },
	        { Vector2(1.5f, -1.5f), "floorf", {}, Vector2(1, -2) },
	        { Vector2(1.26f, 3.7f), "snapped", { Vector2(0.5f, 1) }, Vector2(1.5f, 4) },
	        { Vector2(4, 2), "get_aspect", {}, 2.0f },
	        { Vector2(1, 2), "dot", { Vector2(3, 4) }, 11.0f },
	        { Vector2(0, 1), "slide", { Vector2(1, -1) }, Vector2(1, 0) },
	        { Vector2(0, 1), "reflect", { Vector2(1, -1) }, Vector2(1, 1) },
	        { Vector2(-1, 2), "abs", {}, Vector2(1, 2) },
	        { Vector2(3, 4), "clamped", { 2.5 }, Vector2(1.5f, 2) },
	        { Vector2(3, 4), "clamped", { 10 }, Vector2(3, 4) },
	        { Vector2(), "clamped", { 0 }, Vector2() },
	        // Arguments of other types: a Vector3 gives its x and y, an int a zero vector.
	        { Vector2(1, 2), "dot", { Vector3(3, 4, 5) }, 11.0f },
	        { Vector2(1, 2), "dot", { 5 }, 0.0f },
	        { Vector2(3, 4), "clamped", { "2.5" }, Vector2(1.5f, 2) },
	});
}

TEST(VectorMethods, Rect2Rows) {
	const Rect2 r(0, 0, 2, 2);
	check_rows({
	        { Rect2(0, 0, 2, 3), "get_area", {}, 6.0f },
	        { r, "intersects", { Rect2(2, 0, 1, 1) }, false }, // touching edges
	        { r, "intersects", { Rect2(1.5f, 0, 1, 1) }, true },
	        { r, "intersects", { Rect2(0, 2, 1, 1) }, false },
	        { r, "intersects", { Rect2(-1, -1, 1, 1) }, false },
	        { r, "intersects", { Rect2(NaN, 0, 1, 1) }, false },
	        { Rect2(0, 0, NaN, 2), "intersects", { r }, false },
	        { r, "encloses", { r }, false }, // the far edges must lie strictly inside
	        { r, "encloses", { Rect2(0, 0, 1, 1) }, true },
	        { r, "encloses", { Rect2(1, 1, 1, 0.5f) }, false },
	        { r, "encloses", { Rect2(-0.5f, 0, 1, 1) }, false },
	        { Rect2(0, 0, 0, 5), "has_no_area", {}, true },
	        { Rect2(0, 0, -1, 5), "has_no_area", {}, true },
	        { Rect2(0, 0, 1, 1), "has_no_area", {}, false },
	        { Rect2(0, 0, 1, 1), "clip", { Rect2(5, 5, 1, 1) }, Rect2() },
	        { r, "clip", { Rect2(1, 1, 2, 2) }, Rect2(1, 1, 1, 1) },
	        { r, "clip", { Rect2(2, 0, 1, 1) }, Rect2() }, // touching: no overlap
	        { Rect2(0, 0, 1, 1), "merge", { Rect2(5, 5, 1, 1) }, Rect2(0, 0, 6, 6) },
	        { r, "merge", { Rect2(-1, 1, 1, 4) }, Rect2(-1, 0, 3, 5) },
	        { r, "has_point", { Vector2(0, 0) }, true },
	        { r, "has_point", { Vector2(2, 1) }, false }, // the far edges are outside
	        { r, "has_point", { Vector2(1, 2) }, false },
	        { r, "has_point", { Vector2(1.999f, 1.999f) }, true },
	        { r, "has_point", { Vector2(NaN, 1) }, false },
	        { Rect2(1, 1, 2, 2), "grow", { 1 }, Rect2(0, 0, 4, 4) },
	        { Rect2(1, 1, 2, 2), "grow", { -0.5 }, Rect2(1.5f, 1.5f, 1, 1) },
	        { Rect2(0, 0, 1, 1), "expand", { Vector2(3, -1) }, Rect2(0, -1, 3, 2) },
	        { Rect2(0, 0, 1, 1), "expand", { Vector2(0.5f, 0.5f) }, Rect2(0, 0, 1, 1) },
	        { r, "has_point", { Vector3(1, 1, 9) }, true }, // a Vector3 gives its x and y
	        { r, "intersects", { Vector2(1, 1) }, false }, // not a Rect2: the empty one
	});
}

TEST(VectorMethods, Vector3Rows) {
	const float pi = (float)Math_PI;
	const Vector3 near_parallel = Vector3(0.3f, 0.5f, 0.2f) * 0.8f;
	check_rows({
	        { Vector3(3, 1, 2), "min_axis", {}, 1 },
	        { Vector3(1, 1, 1), "min_axis", {}, 2 },
	        { Vector3(3, 1, 2), "max_axis", {}, 0 },
	        { Vector3(1, 2, 3), "max_axis", {}, 2 },
	        { Vector3(2, 2, 1), "max_axis", {}, 0 },
	        { Vector3(2, 3, 6), "length", {}, 7.0f },
	        { Vector3(2, 3, 6), "length_squared", {}, 49.0f },
	        { Vector3(), "normalized", {}, Vector3() },
	        // Multiplied by the reciprocal of the length: x and z differ in
	        // their last bit from a division.
	        { Vector3(14, 8, 19), "normalized", {}, Vector3(0.561800599f, 0.321028918f, 0.762443662f) },
	        { Vector3(0, 2, 0), "inverse", {}, Vector3(INF, 0.5f, INF) },
	        { Vector3(1.26f, 2.4f, -0.3f), "snapped", { 0.5 }, Vector3(1.5f, 2.5f, -0.5f) },
	        { Vector3(1, 0, 0), "rotated", { Vector3(0, 0, 1), pi / 2 }, Matrix3(Vector3(0, 0, 1), pi / 2).xform(Vector3(1, 0, 0)) },
	        { Vector3(), "linear_interpolate", { Vector3(2, 4, 6), 0.5 }, Vector3(1, 2, 3) },
	        { Vector3(1, 0, 1), "cubic_interpolate", { Vector3(2, 1, 2), Vector3(), Vector3(4, 0, 4), 0.5 }, Vector3(1.4375f, 0.5625f, 1.4375f) },
	        { Vector3(1, 2, 3), "dot", { Vector3(4, 5, 6) }, 32.0f },
	        { Vector3(1, 0, 0), "cross", { Vector3(0, 1, 0) }, Vector3(0, 0, 1) },
	        { Vector3(1, 2, 3), "cross", { Vector3(4, 5, 6) }, Vector3(-3, 6, -3) },
	        { Vector3(-1, 2, -3), "abs", {}, Vector3(1, 2, 3) },
	        { Vector3(1.5f, -1.5f, 2), "floor", {}, Vector3(1, -2, 2) },
	        { Vector3(1.5f, -1.5f, 2), "ceil", {}, Vector3(2, -1, 2) },
	        { Vector3(1, 1, 1), "distance_to", { Vector3(4, 5, 1) }, 5.0f },
	        { Vector3(1, 1, 1), "distance_squared_to", { Vector3(4, 5, 1) }, 25.0f },
	        { Vector3(1, 0, 0), "angle_to", { Vector3(0, 1, 0) }, pi / 2 },
	        { Vector3(1, 0, 0), "angle_to", { Vector3(-2, 0, 0) }, pi },
	        // The quotient is not clamped: almost parallel vectors whose
	        // quotient rounds above 1 give NaN.
	        { Vector3(0.3f, 0.5f, 0.2f), "angle_to", { near_parallel }, NaN, true },
	        // The value is the normal; the argument is slid or reflected.
	        { Vector3(0, 1, 0), "slide", { Vector3(1, -1, 0) }, Vector3(1, 0, 0) },
	        { Vector3(0, 1, 0), "reflect", { Vector3(1, -1, 0) }, Vector3(1, 1, 0) },
	        { Vector3(1, 2, 3), "dot", { Vector2(1, 1) }, 0.0f }, // only a Vector3 converts
	});
}
