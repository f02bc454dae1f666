// The built-in methods of Plane, Quat, AABB, Matrix32, Matrix3 and Transform
// called by name: one table row per case, every row at least once, the NIL
// results of the intersections and of the transforming rows given a type they
// do not take, the box tests with their own face rules and the corner report;
// then the point, plane and box forms and Matrix3.inverse against numpy in
// float32 on seeded random values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/variant.h"
#include "tests/core/variant_test_helpers.h"
#include "tests/support/peer_process.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace {
// Narrowed once here, so angles built from it are floats, like the components they end up in.
const float PI = (float)Math_PI;

// Takes self by non-const reference, so a method that changed the value would show in the caller's
// variable, which check_rows looks at afterwards.
Variant call_on(Variant &p_self, const char *p_method, const std::vector<Variant> &p_args, Variant::CallError &r_error) {
	// The pointers refer to the elements of p_args, so that vector must stay alive and unchanged
	// until call_ptr returns.
	std::vector<const Variant *> ptrs;
	for (const Variant &v : p_args)
		ptrs.push_back(&v);
	// A text that no row expects: a call that leaves the return value unset then shows up as this
	// string instead of passing for a NIL result.
	Variant ret = "untouched";
	// With no arguments the vector is empty, so the data pointer may be null; the count of 0 goes
	// with it.
	p_self.call_ptr(p_method, ptrs.data(), (int)ptrs.size(), &ret, r_error);
	return ret;
}

// The floats of a value, in a fixed order, for comparisons within a tolerance.
std::vector<float> floats_of(const Variant &p_value) {
	// The order inside each case is a contract with the numpy peer, whose answers are compared by
	// position. A type without a case gives an empty vector, which near() takes as a request for
	// plain equality.
	switch (p_value.get_type()) {
		case Variant::REAL: return { (float)p_value };
		case Variant::VECTOR2: {
			Vector2 v = p_value;
			return { v.x, v.y };
		}
		case Variant::RECT2: {
			Rect2 r = p_value;
			return { r.pos.x, r.pos.y, r.size.x, r.size.y };
		}
		case Variant::VECTOR3: {
			Vector3 v = p_value;
			return { v.x, v.y, v.z };
		}
		// Normal first, then d, as the peer's plane form joins them.
		case Variant::PLANE: {
			Plane p = p_value;
			return { p.normal.x, p.normal.y, p.normal.z, p.d };
		}
		case Variant::QUAT: {
			Quat q = p_value;
			return { q.x, q.y, q.z, q.w };
		}
		// Position, then size, not two corners: the peer's box form likewise gives the low corner
		// and the extent.
		case Variant::_AABB: {
			AABB b = p_value;
			return { b.pos.x, b.pos.y, b.pos.z, b.size.x, b.size.y, b.size.z };
		}
		case Variant::MATRIX32: {
			Matrix32 m = p_value;
			return { m[0].x, m[0].y, m[1].x, m[1].y, m[2].x, m[2].y };
		}
		// Row by row, which is also how the peer's reshape(9) lays out the inverse.
		case Variant::MATRIX3: {
			Matrix3 m = p_value;
			std::vector<float> f;
			for (int i = 0; i < 3; i++)
				for (int j = 0; j < 3; j++)
					f.push_back(m[i][j]);
			return f;
		}
		// The basis goes through the MATRIX3 case as a Variant of its own, so a transform gives
		// nine floats of basis and then three of origin.
		case Variant::TRANSFORM: {
			Transform t = p_value;
			std::vector<float> f = floats_of(t.basis);
			f.push_back(t.origin.x);
			f.push_back(t.origin.y);
			f.push_back(t.origin.z);
			return f;
		}
		default: return {};
	}
}

// Types must match first, so a NIL never counts as near a vector. Types without floats, where the
// tolerance has no meaning, fall back to Variant equality.
bool near(const Variant &p_a, const Variant &p_b, float p_eps = 1e-5f) {
	if (p_a.get_type() != p_b.get_type())
		return false;
	std::vector<float> a = floats_of(p_a), b = floats_of(p_b);
	if (a.empty())
		return p_a == p_b;
	// Equal types give equal lengths, so indexing b by the size of a stays in range. The test is
	// written as a negated <= because a NaN difference fails every comparison and must count as
	// not near.
	for (size_t i = 0; i < a.size(); i++)
		if (!(std::fabs(a[i] - b[i]) <= p_eps))
			return false;
	return true;
}

// The type name stands in front because the text alone need not tell two types apart, such as an
// int and a real of the same value.
std::string shown(const Variant &p_value) {
	return text(Variant::get_type_name(p_value.get_type())) + " " + text(p_value);
}

// An aggregate filled by position, so a new field belongs at the end with a default, as approx
// has; otherwise the braces of the rows would fill the wrong fields.
struct Row {
	Variant self;
	const char *method;
	std::vector<Variant> args;
	Variant result;
	bool approx = false; // within 1e-5 per float
};

// No method of these types changes its value, and none reports.
void check_rows(const std::vector<Row> &p_rows) {
	for (const Row &row : p_rows) {
		// The call works on a copy; row.self keeps the original for the comparison after the call.
		Variant self = row.self;
		SCOPED_TRACE(std::string(row.method) + " on " + shown(self));
		Variant::CallError err;
		// Created before the call and anew for each row, so a report is charged to the row that
		// caused it.
		ReportCapture capture;
		Variant got = call_on(self, row.method, row.args, err);
		EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
		if (row.approx) {
			EXPECT_TRUE(near(got, row.result)) << shown(got) << " against " << shown(row.result);
		} else {
			// Exact rows compare printed text, so they see as much of a float as the printing
			// shows. Results that depend on rounding or on the sign of a zero belong in approx
			// rows.
			EXPECT_EQ(shown(got), shown(row.result));
			EXPECT_EQ(got.get_type(), row.result.get_type());
		}
		EXPECT_EQ(shown(self), shown(row.self));
		// The streamed part is evaluated only when the check fails, so front() is not reached
		// while the list of reports is empty.
		EXPECT_TRUE(capture.empty()) << capture.texts().front();
	}
}
} // namespace

TEST(GeometryMethods, PlaneRows) {
	const Variant nil;
	// The plane y = 0. A plane holds the points p with normal . p = d, so Plane(0, 1, 0, 2) is y =
	// 2.
	Plane ground(0, 1, 0, 0);
	// Worked values: normalized divides normal and d alike by the normal's length, so (0, 2, 0, 4)
	// becomes (0, 1, 0, 2), and a zero normal gives all zeros. distance_to is normal . p - d, here
	// -1 - 2 = -3, negative below the plane. project takes that distance back along the normal: y
	// = 7 is 4 above y = 3, so only y changes. For has_point, 2.000001 is about 0.000001 off the
	// plane, inside the default epsilon but not inside 0.
	check_rows({
	        { Plane(0, 2, 0, 4), "normalized", {}, Plane(0, 1, 0, 2) },
	        { Plane(0, 0, 0, 4), "normalized", {}, Plane(0, 0, 0, 0) },
	        { Plane(0, 1, 0, 3), "center", {}, Vector3(0, 3, 0) },
	        { Plane(0, 1, 0, 3), "get_any_point", {}, Vector3(0, 3, 0) },
	        { ground, "is_point_over", { Vector3(1, 0, 1) }, false }, // on the plane
	        { ground, "is_point_over", { Vector3(1, 0.5, 1) }, true },
	        { Plane(0, 1, 0, 2), "distance_to", { Vector3(0, -1, 0) }, -3.0 },
	        { Plane(0, 1, 0, 2), "has_point", { Vector3(5, 2.000001f, 5) }, true }, // epsilon 0.00001
	        { Plane(0, 1, 0, 2), "has_point", { Vector3(5, 2.000001f, 5), 0 }, false },
	        { Plane(0, 1, 0, 2), "has_point", { Vector3(5, 2.1f, 5), 0.2 }, true },
	        { Plane(0, 1, 0, 3), "project", { Vector3(1, 7, 1) }, Vector3(1, 3, 1) },
	        { Plane(1, 0, 0, 1), "intersect_3", { Plane(0, 1, 0, 2), Plane(0, 0, 1, 3) }, Vector3(1, 2, 3) },
	        { Plane(1, 0, 0, 1), "intersect_3", { Plane(1, 0, 0, 2), Plane(0, 0, 1, 3) }, nil }, // two parallel
	        { ground, "intersects_ray", { Vector3(0, 1, 0), Vector3(0, -1, 0) }, Vector3(0, 0, 0) },
	        { ground, "intersects_ray", { Vector3(0, 1, 0), Vector3(1, 0, 0) }, nil }, // parallel
	        { ground, "intersects_ray", { Vector3(0, 1, 0), Vector3(0, 1, 0) }, nil }, // away from it
	        { ground, "intersects_segment", { Vector3(2, 1, 0), Vector3(2, -3, 0) }, Vector3(2, 0, 0) },
	        { ground, "intersects_segment", { Vector3(0, 2, 0), Vector3(0, 1, 0) }, nil }, // stops short
	        { ground, "intersects_segment", { Vector3(0, 1, 0), Vector3(5, 1, 0) }, nil },
	        // An argument of another type converts: the zero plane meets nothing.
	        { Plane(1, 0, 0, 1), "intersect_3", { 7, "x" }, nil },
	});
}

TEST(GeometryMethods, QuatRows) {
	// Both the sine and the cosine of 45 degrees, the half angle that a quaternion stores for a
	// quarter turn.
	const float h = std::sqrt(0.5f);
	Quat turn_z(0, 0, h, h); // a quarter turn about z
	// Worked values: (1, 2, 2, 4) has squared length 1 + 4 + 4 + 16 = 25. inverse only negates x,
	// y and z, with no division by the squared length, so it undoes a rotation only for a unit
	// quaternion. (0, 0, 1, 0) is a half turn about z, so slerp halfway from the identity gives
	// the quarter turn. cubic_slerp gives its two end rotations at weights 0 and 1, whatever the
	// two outer quaternions are.
	check_rows({
	        { Quat(1, 2, 2, 4), "length", {}, 5.0 },
	        { Quat(0, 0, 0, 1), "length_squared", {}, 1.0 },
	        { Quat(1, 2, 2, 4), "length_squared", {}, 25.0 },
	        { Quat(0, 0, 0, 2), "normalized", {}, Quat(0, 0, 0, 1) },
	        { Quat(1, 2, 3, 4), "inverse", {}, Quat(-1, -2, -3, 4) },
	        { Quat(1, 2, 3, 4), "dot", { Quat(1, 1, 1, 1) }, 10.0 },
	        { Quat(0, 0, 0, 1), "xform", { Vector3(1, 2, 3) }, Vector3(1, 2, 3) },
	        { turn_z, "xform", { Vector3(1, 0, 0) }, Vector3(0, 1, 0), true },
	        // Not normalised first: a quaternion of length 2 scales by 4.
	        { Quat(0, 0, 0, 2), "xform", { Vector3(1, 2, 3) }, Vector3(4, 8, 12) },
	        { Quat(0, 0, 0, 1), "slerp", { Quat(0, 0, 1, 0), 0.5 }, Quat(0, 0, h, h), true },
	        { Quat(0, 0, 0, 1), "slerpni", { Quat(0, 0, 1, 0), 0.5 }, Quat(0, 0, h, h), true },
	        { Quat(0, 0, 0, 1), "cubic_slerp", { turn_z, Quat(1, 0, 0, 0), Quat(0, 1, 0, 0), 0 }, Quat(0, 0, 0, 1), true },
	        { Quat(0, 0, 0, 1), "cubic_slerp", { turn_z, Quat(1, 0, 0, 0), Quat(0, 1, 0, 0), 1 }, turn_z, true },
	});
}

TEST(GeometryMethods, AabbRows) {
	AABB box(Vector3(0, 0, 0), Vector3(2, 2, 2));
	// Its far corner is (5, 7, 9), the sum of position and size; the support and endpoint rows are
	// built from these two corners.
	AABB off(Vector3(1, 2, 3), Vector3(4, 5, 6));
	AABB lopsided(Vector3(0, 0, 0), Vector3(1, 3, 2));
	// Worked values: get_area is the volume, 2 * 2 * 2 = 8. One side of 0.00001 is enough for
	// has_no_area, while a single real length is enough to deny has_no_surface. merge also covers
	// the gap between the boxes, from 0 to 4. grow by 1 moves both faces of an axis, so size 2
	// becomes 4. expand to (5, 0, -1) stretches x to 5 and starts z at -1, which makes its size 3.
	check_rows({
	        { box, "get_area", {}, 8.0 },
	        { AABB(Vector3(), Vector3(1, 1, 0.00001f)), "has_no_area", {}, true },
	        { AABB(Vector3(), Vector3(1, 1, 0.00002f)), "has_no_area", {}, false },
	        { AABB(Vector3(), Vector3(0, 0, 0.00001f)), "has_no_surface", {}, true },
	        { AABB(Vector3(), Vector3(0, 0, 1)), "has_no_surface", {}, false },
	        { box, "intersects", { AABB(Vector3(1, 1, 1), Vector3(2, 2, 2)) }, true },
	        { box, "intersects", { AABB(Vector3(2, 0, 0), Vector3(1, 1, 1)) }, false }, // a shared face
	        { box, "intersects", { AABB(Vector3(0, 0, -1), Vector3(1, 1, 1)) }, false },
	        { box, "encloses", { box }, false }, // the far faces may not coincide
	        { box, "encloses", { AABB(Vector3(0, 0, 0), Vector3(1, 1, 1)) }, true }, // the near ones may
	        { box, "encloses", { AABB(Vector3(1, 1, 1), Vector3(1, 1, 0.5f)) }, false },
	        { box, "merge", { AABB(Vector3(3, 3, 3), Vector3(1, 1, 1)) }, AABB(Vector3(0, 0, 0), Vector3(4, 4, 4)) },
	        { box, "intersection", { AABB(Vector3(1, 1, 1), Vector3(2, 2, 2)) }, AABB(Vector3(1, 1, 1), Vector3(1, 1, 1)) },
	        { box, "intersects_plane", { Plane(1, 0, 0, 1) }, true },
	        { box, "intersects_plane", { Plane(1, 0, 0, 5) }, false },
	        { box, "intersects_segment", { Vector3(-1, 1, 1), Vector3(3, 1, 1) }, true },
	        { box, "intersects_segment", { Vector3(-1, 5, 1), Vector3(3, 5, 1) }, false },
	        { box, "has_point", { Vector3(2, 2, 2) }, true }, // both bounds included
	        { box, "has_point", { Vector3(0, 0, 0) }, true },
	        { box, "has_point", { Vector3(2.1f, 0, 0) }, false },
	        // The LOWEST corner along dir; a zero component takes the far side.
	        { off, "get_support", { Vector3(1, 1, 1) }, Vector3(1, 2, 3) },
	        { off, "get_support", { Vector3(-1, -1, -1) }, Vector3(5, 7, 9) },
	        { off, "get_support", { Vector3(0, 0, 0) }, Vector3(5, 7, 9) },
	        { off, "get_support", { Vector3(1, -1, 0) }, Vector3(1, 7, 9) },
	        { lopsided, "get_longest_axis", {}, Vector3(0, 1, 0) },
	        { lopsided, "get_longest_axis_index", {}, 1 },
	        { lopsided, "get_longest_axis_size", {}, 3.0 },
	        { lopsided, "get_shortest_axis", {}, Vector3(1, 0, 0) },
	        { lopsided, "get_shortest_axis_index", {}, 0 },
	        { lopsided, "get_shortest_axis_size", {}, 1.0 },
	        { box, "expand", { Vector3(5, 0, -1) }, AABB(Vector3(0, 0, -1), Vector3(5, 2, 3)) },
	        { box, "grow", { 1 }, AABB(Vector3(-1, -1, -1), Vector3(4, 4, 4)) },
	        // Bit 2 for x, bit 1 for y, bit 0 for z.
	        { off, "get_endpoint", { 0 }, Vector3(1, 2, 3) },
	        { off, "get_endpoint", { 1 }, Vector3(1, 2, 9) },
	        { off, "get_endpoint", { 2 }, Vector3(1, 7, 3) },
	        { off, "get_endpoint", { 4 }, Vector3(5, 2, 3) },
	        { off, "get_endpoint", { 6 }, Vector3(5, 7, 3) },
	        { off, "get_endpoint", { 7 }, Vector3(5, 7, 9) },
	});

	// The nearest indices outside 0 to 7, one on each side. They stand apart from the table
	// because check_rows accepts no reports.
	for (int idx : { 8, -1 }) {
		Variant self = off;
		Variant::CallError err;
		ReportCapture capture;
		EXPECT_EQ(call_on(self, "get_endpoint", { idx }, err), Variant(Vector3()));
		// Fatal on a mismatch, since last() below needs a captured report to look at.
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().error, "Method/Function Failed, returning: Vector3()");
		EXPECT_EQ(capture.last().function, "get_endpoint");
		EXPECT_EQ(capture.last().file, "core/math/aabb.cpp");
	}
}

TEST(GeometryMethods, Matrix32Rows) {
	const Variant nil;
	Matrix32 m(2, 0, 0, 3, 5, 7); // x axis (2, 0), y axis (0, 3), origin (5, 7)
	// A quarter turn with its origin at (1, 1), used after the table for the rotated rectangle.
	Matrix32 quarter(PI / 2, Vector2(1, 1));
	// Worked values: affine_inverse inverts the axes to 1/2 and 1/3 and sends the origin to (-5/2,
	// -7/3). translated moves along the matrix's own axes, so (1, 1) adds (2, 3) to the origin and
	// gives (7, 10), whereas scaled also multiplies the origin, from (1, 1) to (2, 3). xform_inv
	// takes off the origin and then dots with each axis: (7, 10) leaves (2, 3), which gives (4, 9)
	// and not the original (1, 1).
	check_rows({
	        { Matrix32(0, Vector2(3, 4)), "inverse", {}, Matrix32(0, Vector2(-3, -4)), true }, // zeros of either sign
	        { m, "affine_inverse", {}, Matrix32(0.5f, 0, 0, 1.0f / 3, -2.5f, -7.0f / 3), true },
	        { Matrix32(0.5f, Vector2()), "get_rotation", {}, 0.5, true },
	        { m, "get_origin", {}, Vector2(5, 7) },
	        { m, "get_scale", {}, Vector2(2, 3) },
	        { m, "orthonormalized", {}, Matrix32(1, 0, 0, 1, 5, 7) },
	        { Matrix32(), "rotated", { 0.5 }, Matrix32(0.5f, Vector2()), true },
	        { Matrix32(1, 0, 0, 1, 1, 1), "scaled", { Vector2(2, 3) }, Matrix32(2, 0, 0, 3, 2, 3) },
	        { m, "translated", { Vector2(1, 1) }, Matrix32(2, 0, 0, 3, 7, 10) },
	        { m, "xform", { Vector2(1, 1) }, Vector2(7, 10) },
	        { m, "xform", { Rect2(0, 0, 1, 1) }, Rect2(5, 7, 2, 3) },
	        // The transpose: an inverse only for an orthonormal basis.
	        { m, "xform_inv", { Vector2(7, 10) }, Vector2(4, 9) },
	        { m, "xform_inv", { Rect2(5, 7, 2, 3) }, Rect2(0, 0, 4, 9) },
	        { m, "basis_xform", { Vector2(1, 1) }, Vector2(2, 3) },
	        { m, "basis_xform_inv", { Vector2(1, 1) }, Vector2(2, 3) },
	        // Exact types only: anything else gives NIL, converted or not.
	        { m, "xform", { 5 }, nil },
	        { m, "xform", { Vector3(1, 1, 1) }, nil },
	        { m, "xform", { nil }, nil },
	        { m, "xform_inv", { "text" }, nil },
	        { m, "basis_xform", { Rect2(0, 0, 1, 1) }, nil },
	        { m, "basis_xform_inv", { Vector3() }, nil },
	        { Matrix32(), "interpolate_with", { Matrix32(1, 0, 0, 1, 10, 0), 0.5 }, Matrix32(1, 0, 0, 1, 5, 0), true },
	});

	// A rotated rectangle keeps a non-negative size.
	Variant self = quarter;
	Variant::CallError err;
	// The turn sends one axis of the rectangle in a negative direction, so the result has to be
	// rebuilt from its lowest corner. The 2 by 1 rectangle becomes 1 by 2, still of area 2.
	Rect2 r = call_on(self, "xform", { Rect2(0, 0, 2, 1) }, err);
	EXPECT_GE(r.size.x, 0);
	EXPECT_GE(r.size.y, 0);
	EXPECT_NEAR(r.get_area(), 2, 1e-5);
	// Starts false, so the check below shows that the call itself set it.
	bool has_return = false;
	EXPECT_EQ(Variant::get_method_return_type(Variant::MATRIX32, "xform", &has_return), Variant::MATRIX32);
	EXPECT_TRUE(has_return);
}

TEST(GeometryMethods, Matrix3Rows) {
	// Rows (1, 2, 3), (0, 1, 4), (5, 6, 0): determinant 1.
	Matrix3 m(1, 2, 3, 0, 1, 4, 5, 6, 0);
	Matrix3 diag(2, 0, 0, 0, 3, 0, 0, 0, 4);
	// Worked values: the determinant of m is 1 * (0 - 24) - 2 * (0 - 20) + 3 * (0 - 5) = 1, so its
	// inverse has whole numbers. m is not symmetric, so rows and columns can't be swapped
	// unnoticed: on (1, 1, 1) xform sums the rows to (6, 5, 11), while xform_inv sums the columns
	// to (6, 9, 7). Orthonormalizing diag drops its lengths 2, 3 and 4 and leaves the identity.
	check_rows({
	        { m, "inverse", {}, Matrix3(-24, 18, 5, 20, -15, -4, -5, 4, 1), true },
	        { m, "transposed", {}, Matrix3(1, 0, 5, 2, 1, 6, 3, 4, 0) },
	        { diag, "orthonormalized", {}, Matrix3() },
	        { m, "determinant", {}, 1.0 },
	        { diag, "determinant", {}, 24.0 },
	        { Matrix3(), "rotated", { Vector3(0, 0, 1), 0.5 }, Matrix3(Vector3(0, 0, 1), 0.5f), true },
	        { Matrix3(), "scaled", { Vector3(2, 3, 4) }, diag },
	        { diag, "get_scale", {}, Vector3(2, 3, 4) },
	        { Matrix3(), "get_euler", {}, Vector3(), true },
	        // Columns (1, 0, 5), (2, 1, 6), (3, 4, 0).
	        { m, "tdotx", { Vector3(1, 1, 1) }, 6.0 },
	        { m, "tdoty", { Vector3(1, 1, 1) }, 9.0 },
	        { m, "tdotz", { Vector3(1, 1, 1) }, 7.0 },
	        { m, "xform", { Vector3(1, 1, 1) }, Vector3(6, 5, 11) },
	        { m, "xform_inv", { Vector3(1, 1, 1) }, Vector3(6, 9, 7) }, // the three tdots
	        { Matrix3(), "get_orthogonal_index", {}, 0 },
	});
}

TEST(GeometryMethods, TransformRows) {
	const Variant nil;
	// A pure move with no turn or scale, so results differ from their input by the origin alone.
	Transform t(Matrix3(), Vector3(1, 2, 3));
	AABB unit(Vector3(), Vector3(1, 1, 1));
	// Worked values: scaled multiplies the origin as well, (1, 2, 3) to (2, 4, 6), while
	// orthonormalized leaves it alone. looking_at aims the negative z axis at the target; (1, 2,
	// 2) already lies one unit that way from the origin, so t comes back. Moving the plane y = 0
	// adds normal . origin = 2 to its d. xform_inv of (1, 1, 1) is the point minus the origin, (0,
	// -1, -2).
	check_rows({
	        { t, "inverse", {}, Transform(Matrix3(), Vector3(-1, -2, -3)) },
	        { t, "affine_inverse", {}, Transform(Matrix3(), Vector3(-1, -2, -3)) },
	        { Transform(Matrix3(2, 0, 0, 0, 3, 0, 0, 0, 4), Vector3(1, 2, 3)), "orthonormalized", {}, t },
	        { Transform(), "rotated", { Vector3(0, 1, 0), 0.5 }, Transform(Matrix3(Vector3(0, 1, 0), 0.5f)), true },
	        { t, "scaled", { Vector3(2, 2, 2) }, Transform(Matrix3(2, 0, 0, 0, 2, 0, 0, 0, 2), Vector3(2, 4, 6)) },
	        { t, "translated", { Vector3(1, 0, 0) }, Transform(Matrix3(), Vector3(2, 2, 3)) },
	        { t, "looking_at", { Vector3(1, 2, 2), Vector3(0, 1, 0) }, t, true },
	        { t, "xform", { Vector3(1, 1, 1) }, Vector3(2, 3, 4) },
	        { t, "xform_inv", { Vector3(1, 1, 1) }, Vector3(0, -1, -2) },
	        { t, "xform", { Plane(0, 1, 0, 0) }, Plane(0, 1, 0, 2) },
	        { t, "xform_inv", { Plane(0, 1, 0, 0) }, Plane(0, 1, 0, -2) }, // moved by -(n . t)
	        { t, "xform", { unit }, AABB(Vector3(1, 2, 3), Vector3(1, 1, 1)) },
	        { t, "xform_inv", { unit }, AABB(Vector3(-1, -2, -3), Vector3(1, 1, 1)) },
	        // A zero normal stays zero.
	        { t, "xform", { Plane(0, 0, 0, 5) }, Plane(0, 0, 0, 0) },
	        { t, "xform", { "text" }, nil },
	        { t, "xform_inv", { "text" }, nil },
	        { t, "xform", { Vector2(1, 1) }, nil },
	        { t, "xform_inv", { 3 }, nil },
	});

	// Through a turned frame and back, a plane keeps a unit normal.
	Variant turned = Transform(Matrix3(Vector3(1, 1, 0).normalized(), 0.7f), Vector3(4, -2, 1));
	Variant::CallError err;
	// The basis is a pure rotation about a normalized axis, so its transpose is its inverse and
	// xform_inv undoes xform. With a scaled basis the round trip would not hold.
	Variant there = call_on(turned, "xform", { Plane(Vector3(0, 0, 1), 2) }, err);
	Plane back = call_on(turned, "xform_inv", { there }, err);
	EXPECT_NEAR(back.normal.length(), 1, 1e-5);
	EXPECT_TRUE(near(back, Plane(Vector3(0, 0, 1), 2)));
}

namespace {
// Prefers the system's interpreter when it can be executed, otherwise leaves the bare name to be
// looked up. Both results are literals, so there is nothing to free.
const char *python() {
	return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

// Reads a peer's answers, one line of floats per case.
std::vector<std::vector<float>> run_peer(const std::string &p_script, const std::string &p_input) {
	TempFolder folder("tarvo-geometry");
	folder.write("input", p_input);
	folder.write("peer.py", p_script);

	// The leading :: is needed: the plain name would find this function, which hides the global
	// one.
	const PeerResult peer = ::run_peer({ python(), folder.at("peer.py"), folder.at("input") });
	std::vector<std::vector<float>> lines;
	for (const std::string &text : peer.lines()) {
		std::vector<float> values;
		const char *at = text.c_str();
		char *end;
		// strtof leaves end at its starting point when it can read no further number, and that
		// ends the loop. A line cut short by unreadable text gives fewer values, which
		// expect_close notices by its range check.
		for (float v = strtof(at, &end); end != at; v = strtof(at, &end)) {
			values.push_back(v);
			at = end;
		}
		lines.push_back(values);
	}
	// A non-fatal check because the fatal kind returns without a value and can't be used here. The
	// caller stops by itself when the number of lines is wrong.
	EXPECT_EQ(peer.exit_code, 0) << "the peer needs python3 with numpy";
	return lines;
}

std::string line_of(const std::vector<float> &p_values) {
	std::string s;
	char buf[32];
	for (float v : p_values) {
		// Nine significant digits bring every finite float back to the same value when read again,
		// so the peer starts from exactly our inputs. The longest such text is 15 characters plus
		// the space, well inside the buffer.
		snprintf(buf, sizeof(buf), "%.9g ", v);
		s += buf;
	}
	return s + "\n";
}

// p_at is where this result begins in the peer's line. An empty p_ours would compare nothing, so
// callers working through several results check for that first.
void expect_close(const std::vector<float> &p_ours, const std::vector<float> &p_peer, size_t p_at, const char *p_what, int p_case) {
	for (size_t i = 0; i < p_ours.size(); i++) {
		// A failure here leaves only this function; the caller goes on with its next result.
		ASSERT_LT(p_at + i, p_peer.size()) << p_what << " case " << p_case;
		// Absolute near zero and relative for large values: 2e-4 around 0, 2e-3 around 9.
		float tolerance = 2e-4f * (1 + std::fabs(p_peer[p_at + i]));
		EXPECT_NEAR(p_ours[i], p_peer[p_at + i], tolerance) << p_what << " case " << p_case << " float " << i;
	}
}

// The peer tells the two kinds of case apart by length: 28 numbers are a 3D case, of which 25 are
// used, and the rest are 2D. A plane is mapped through two of its points, n * d and one normal
// further, and rebuilt from their difference, scaled to unit length. Boxes and rectangles map
// every corner and take the lowest and highest. The order of each out list must match the loops of
// the test below.
const char *geometry_peer = R"(import sys
import numpy as np
f32 = np.float32

def point(B, o, v): return B @ v + o
def point_inv(B, o, v): return B.T @ (v - o)
def plane(form, B, o, n, d):
    a = form(B, o, n * d)
    b = form(B, o, n * d + n)
    m = b - a
    l = np.sqrt(np.dot(m, m))
    m = m / l if l != 0 else np.zeros(3, dtype=f32)
    return np.concatenate([m, [np.dot(m, a)]])
def box(form, B, o, p, s):
    c = np.array([form(B, o, p + s * np.array([i >> 2 & 1, i >> 1 & 1, i & 1], dtype=f32)) for i in range(8)])
    lo, hi = c.min(axis=0), c.max(axis=0)
    return np.concatenate([lo, hi - lo])
def rect(form, X, Y, O, p, s):
    c = np.array([form(X, Y, O, p + s * np.array([i >> 1 & 1, i & 1], dtype=f32)) for i in range(4)])
    lo, hi = c.min(axis=0), c.max(axis=0)
    return np.concatenate([lo, hi - lo])
def point2(X, Y, O, v): return v[0] * X + v[1] * Y + O
def point2_inv(X, Y, O, v):
    w = v - O
    return np.array([np.dot(X, w), np.dot(Y, w)], dtype=f32)

for line in open(sys.argv[1]):
    x = np.array(line.split(), dtype=f32)
    if len(x) == 28:  # basis rows, origin, point, plane, box
        B, o, v, n, d, p, s = x[0:9].reshape(3, 3), x[9:12], x[12:15], x[15:18], x[18], x[19:22], x[22:25]
        out = [point(B, o, v), point_inv(B, o, v), plane(point, B, o, n, d), plane(point_inv, B, o, n, d),
               box(point, B, o, p, s), box(point_inv, B, o, p, s), np.linalg.inv(B).reshape(9)]
    else:  # axes and origin, point, rectangle
        X, Y, O, v, p, s = x[0:2], x[2:4], x[4:6], x[6:8], x[8:10], x[10:12]
        out = [point2(X, Y, O, v), point2_inv(X, Y, O, v), rect(point2, X, Y, O, p, s), rect(point2_inv, X, Y, O, p, s)]
    print(' '.join('%.9g' % float(e) for e in np.concatenate(out)))
)";
} // namespace

// A row read for a column, or a sign lost in a form, is far outside the
// tolerance; float32 rounding differences are well inside it.
TEST(GeometryMethods, FormsAgreeWithNumpyInFloat32) {
	// A fixed seed, so repeated runs of one build see the same cases. The distribution's mapping
	// is left to the standard library, so another library may draw other values.
	std::mt19937 rng(20230523);
	std::uniform_real_distribution<float> unit(-1, 1);
	// Values run from -4 to 4 in steps of 1/1024, all exact in a float: a draw of 0.5 becomes 2048
	// / 1024 = 2.
	auto r = [&] { return std::round(unit(rng) * 4096) / 1024; }; // short binary fractions

	const int CASES = 60;
	std::vector<Variant> transforms, matrices32;
	// args3 holds point, plane, box and basis for each case, args2 point and rectangle; the loops
	// below pick them by these positions.
	std::vector<std::vector<Variant>> args3, args2;
	std::string input;
	for (int c = 0; c < CASES; c++) {
		// A diagonal that dominates keeps the basis well conditioned.
		auto q = [&] { return r() / 4; };
		// The diagonal is at least 2 in size and the others at most 1. The order in which the
		// arguments draw from r is up to the compiler, which does no harm because the peer's input
		// is read back from the finished objects.
		Matrix3 b(r() + 6, q(), q(), q(), r() - 6, q(), q(), q(), r() + 7);
		Vector3 o(r(), r(), r()), v(r(), r(), r()), n(r(), r(), r()), p(r(), r(), r());
		// Sizes are made non-negative, as the lowest corner and extent of the peer's answer are.
		Vector3 s(std::fabs(r()), std::fabs(r()), std::fabs(r()));
		float d = r();
		transforms.push_back(Transform(b, o));
		args3.push_back({ v, Plane(n, d), AABB(p, s), b });
		// This order must match the peer's slices. The three zeros only pad the line to the 28
		// numbers by which the peer knows a 3D case.
		input += line_of({ b[0].x, b[0].y, b[0].z, b[1].x, b[1].y, b[1].z, b[2].x, b[2].y, b[2].z,
		        o.x, o.y, o.z, v.x, v.y, v.z, n.x, n.y, n.z, d, p.x, p.y, p.z, s.x, s.y, s.z, 0, 0, 0 });
	}
	for (int c = 0; c < CASES; c++) {
		// No care for the condition of the matrix is needed: the 2D cases compute no true inverse,
		// since xform_inv works with the transpose.
		Matrix32 m(r(), r(), r(), r(), r(), r());
		Vector2 v(r(), r()), p(r(), r()), s(std::fabs(r()), std::fabs(r()));
		matrices32.push_back(m);
		args2.push_back({ v, Rect2(p, s) });
		input += line_of({ m[0].x, m[0].y, m[1].x, m[1].y, m[2].x, m[2].y, v.x, v.y, p.x, p.y, s.x, s.y });
	}

	// One process answers all cases, the 3D lines first and the 2D lines after them.
	std::vector<std::vector<float>> peer = run_peer(geometry_peer, input);
	// Fatal on a mismatch, because both loops index the peer's lines without a further check.
	ASSERT_EQ(peer.size(), (size_t)(2 * CASES));
	Variant::CallError err;
	for (int c = 0; c < CASES; c++) {
		Variant &t = transforms[c];
		// Walks through the peer's line as results are compared. Point, plane and box take 3, 4
		// and 6 floats, each forward and inverse, so the matrix inverse starts at 26.
		size_t at = 0;
		// Value outside, method inside: swapping the loops would break the match with the order of
		// the peer's list.
		for (const Variant &arg : { args3[c][0], args3[c][1], args3[c][2] }) {
			for (const char *method : { "xform", "xform_inv" }) {
				std::vector<float> ours = floats_of(call_on(t, method, { arg }, err));
				// A NIL result gives no floats; it would pass unnoticed and leave the offset wrong
				// for the results after it.
				ASSERT_FALSE(ours.empty());
				expect_close(ours, peer[c], at, method, c);
				at += ours.size();
			}
		}
		// A copy of its own to call on, the same basis that went into the transform and the peer's
		// line.
		Variant basis = args3[c][3];
		expect_close(floats_of(call_on(basis, "inverse", {}, err)), peer[c], at, "inverse", c);
	}
	for (int c = 0; c < CASES; c++) {
		Variant &m = matrices32[c];
		size_t at = 0;
		// Point and rectangle, forward and inverse, take 2 + 2 + 4 + 4 = 12 floats of the line.
		for (const Variant &arg : { args2[c][0], args2[c][1] }) {
			for (const char *method : { "xform", "xform_inv" }) {
				std::vector<float> ours = floats_of(call_on(m, method, { arg }, err));
				ASSERT_FALSE(ours.empty());
				expect_close(ours, peer[CASES + c], at, method, c);
				at += ours.size();
			}
		}
	}
}
