// The 2D collision shapes: the support of a kind without one, one table per
// kind of data and answers (box, supports, containment, segment crossings,
// inertia), the data each kind refuses, projections against the extreme
// points of the placed shape, the convex polygon left without points, and the
// concave polygon's hierarchy and cull against brute force.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>

#include "core/math/geometry.h"
#include "tests/servers/physics_2d/shape_2d_test_helpers.h"
#include "tests/support/report_capture.h"

namespace {

// Formats vectors and boxes for failure messages. std::to_string prints six decimals, so two
// values that differ by less than that look identical in the text although the comparison failed.
std::string str(const Vector2 &p_v) {
	return "(" + std::to_string(p_v.x) + ", " + std::to_string(p_v.y) + ")";
}

std::string str(const Rect2 &p_r) {
	return "(" + std::to_string(p_r.pos.x) + ", " + std::to_string(p_r.pos.y) + ", " + std::to_string(p_r.size.x) + ", " + std::to_string(p_r.size.y) + ")";
}

// Each argument is evaluated once, into a local, so a call may be passed safely to the many uses
// below. The tolerance applies to x and y separately, not to the distance, and the do/while makes
// the macro a single statement after an if or a for without braces.
#define EXPECT_V2_NEAR(m_a, m_b, m_eps)                                     \
	do {                                                                    \
		Vector2 va_ = (m_a), vb_ = (m_b);                                   \
		EXPECT_NEAR(va_.x, vb_.x, m_eps) << str(va_) << " vs " << str(vb_); \
		EXPECT_NEAR(va_.y, vb_.y, m_eps) << str(va_) << " vs " << str(vb_); \
	} while (0)

// Rebuilds the whole report text from the failing expression, with a space inside each quote. The
// tests compare it for equality, so the expression must be spelled exactly as the report prints
// it: "len%2" becomes "Condition ' len%2 ' is true."
std::string condition(const char *p_expression) {
	return std::string("Condition ' ") + p_expression + " ' is true.";
}

/* ---- Supports ---- */

// The defaults of each kind and the owner bookkeeping are tested for both
// dimensions in tests/servers/physics_common.
TEST(Shape2DSupports, OfAKindWithoutSupportsIsZero) {
	// The line answers with no support points, as its table below also expects, so the
	// single-point form has to fall back to the zero vector. The circle of radius 2 is the
	// contrast: it has a support, and direction (0, -1) must reach (0, -2).
	LineShape2DSW line;
	line.set_data(variant_array({ Vector2(0, 1), 5 }));
	EXPECT_TRUE(line.get_support(Vector2(0, -1)) == Vector2());
	CircleShape2DSW circle;
	circle.set_data(2);
	EXPECT_TRUE(circle.get_support(Vector2(0, -1)) == Vector2(0, -2));
}

/* ---- One table per kind ---- */

struct SupportCase {
	// The expected points are compared by index, so their order counts. An empty list means that
	// the shape must report an amount of 0, and a list may hold two points at most, the size of
	// the buffer in check_kind.
	Vector2 direction;
	std::vector<Vector2> supports;
};

// For a miss, point and normal are not compared, which is why the tables leave them as {}.
struct SegmentCase {
	Vector2 from, to;
	bool hit;
	Vector2 point, normal;
};

// The moment is compared with EXPECT_FLOAT_EQ, so it has to be exact to a few float steps; the
// tables therefore spell out 1/12 as 0.083333336f.
struct InertiaCase {
	real_t mass;
	Vector2 scale;
	real_t moment;
};

// One data value and everything the shape must answer for it. expected_data is what get_data
// returns and can differ from data in type or order, as with the capsule. The box is compared
// exactly, and an empty list skips that group of checks.
struct KindRow {
	const char *name;
	Variant data;
	Variant expected_data;
	Rect2 box;
	std::vector<SupportCase> supports;
	std::vector<std::pair<Vector2, bool>> contains;
	std::vector<SegmentCase> segments;
	std::vector<InertiaCase> inertia;
};

// Builds a fresh shape for each row, sets its data and compares every answer with the row. The
// ASSERT checks return from this function, so a wrong support count or a wrong hit also ends the
// rows that follow; the EXPECT checks let them go on.
void check_kind(Physics2DServer::ShapeType p_type, const std::vector<KindRow> &p_rows) {
	for (const KindRow &row : p_rows) {
		SCOPED_TRACE(row.name);
		std::unique_ptr<Shape2DSW> shape = make_shape_2d(p_type);
		CountingOwner owner;
		// The owner is registered before the data is set, so the single change counted below is
		// the one this set_data reports.
		shape->add_owner(&owner);
		ReportCapture reports;
		shape->set_data(row.data);
		// The streamed text is evaluated only when the check fails, and then there is at least one
		// report, so index 0 exists.
		EXPECT_TRUE(reports.empty()) << reports.texts()[0];
		EXPECT_EQ(owner.changed, 1);
		EXPECT_TRUE(shape->is_configured());
		EXPECT_TRUE(shape->get_data() == row.expected_data) << String(shape->get_data()).utf8().get_data();
		EXPECT_TRUE(shape->get_aabb() == row.box) << str(shape->get_aabb()) << " vs " << str(row.box);

		for (const SupportCase &c : row.supports) {
			SCOPED_TRACE("support " + str(c.direction));
			Vector2 out[2];
			// Starts at a count no shape can report, so a get_supports that leaves the amount
			// unwritten fails the next check instead of passing as 0.
			int amount = -1;
			shape->get_supports(c.direction, out, amount);
			// Has to be an ASSERT: the loop below indexes both the buffer and the expected list by
			// amount, and a larger count would read past the end of either.
			ASSERT_EQ(amount, (int)c.supports.size());
			for (int i = 0; i < amount; i++)
				EXPECT_V2_NEAR(out[i], c.supports[i], 1e-6);
		}
		for (const std::pair<Vector2, bool> &c : row.contains)
			EXPECT_EQ(shape->contains_point(c.first), c.second) << str(c.first);
		for (const SegmentCase &c : row.segments) {
			SCOPED_TRACE("segment " + str(c.from) + " -> " + str(c.to));
			Vector2 point, normal;
			// Stops on a mismatch because point and normal mean something only after a hit.
			ASSERT_EQ(shape->intersect_segment(c.from, c.to, point, normal), c.hit);
			if (c.hit) {
				EXPECT_V2_NEAR(point, c.point, 1e-5);
				EXPECT_V2_NEAR(normal, c.normal, 1e-6);
			}
		}
		for (const InertiaCase &c : row.inertia)
			EXPECT_FLOAT_EQ(shape->get_moment_of_inertia(c.mass, c.scale), c.moment);
		// The owner is declared after the shape and so destroyed before it; the shape must let go
		// of its pointer first.
		shape->remove_owner(&owner);
	}
}

TEST(Shape2DKinds, Line) {
	// The box of a line does not depend on its normal or distance: both rows expect this same
	// square of 20000 about the origin.
	const Rect2 big(-10000, -10000, 20000, 20000);
	// A point is inside when normal · point is below d, and a point on the line is outside. In the
	// second row, normal (0, 2) and d 4 put (0, 1.9) inside, as 3.8 < 4, and (0, 2) outside, as 4
	// is not below 4. Crossings return the stored normal whichever way the segment runs.
	check_kind(Physics2DServer::SHAPE_LINE, {
	                                                { "up, d 5", variant_array({ Vector2(0, 1), 5 }), variant_array({ Vector2(0, 1), real_t(5) }), big, { { Vector2(0, 1), {} }, { Vector2(1, 0), {} } }, { { Vector2(0, 4), true }, { Vector2(0, 5), false }, { Vector2(100, -50), true } }, { { Vector2(0, 0), Vector2(0, 10), true, Vector2(0, 5), Vector2(0, 1) }, { Vector2(0, 10), Vector2(0, 0), true, Vector2(0, 5), Vector2(0, 1) }, { Vector2(0, 0), Vector2(10, 0), false, {}, {} }, // parallel
	                                                                                                                                                                                                                                                                                                  { Vector2(0, 0), Vector2(0, 4), false, {}, {} } }, // stops short
	                                                        { { 5, Vector2(1, 1), 0 } } },
	                                                // The normal is kept as given, without normalising; the box is the same.
	                                                { "unnormalised", variant_array({ Vector2(0, 2), 4 }), variant_array({ Vector2(0, 2), real_t(4) }), big, {}, { { Vector2(0, 1.9), true }, { Vector2(0, 2), false } }, { { Vector2(0, 0), Vector2(0, 10), true, Vector2(0, 2), Vector2(0, 2) } }, {} },
	                                        });
}

TEST(Shape2DKinds, Ray) {
	// The ray starts at the origin and runs along +y. Sideways, (1, 0), it answers with the origin
	// alone, not with both ends. It contains no point, is missed by the segment across it and has
	// no inertia. A negative length is kept and yields a box of negative height.
	check_kind(Physics2DServer::SHAPE_RAY, {
	                                               { "length 10", 10, real_t(10), Rect2(0, 0, 0.001, 10), { { Vector2(0, 1), { Vector2(0, 10) } }, { Vector2(1, 0), { Vector2(0, 0) } }, { Vector2(0, -1), { Vector2() } } }, { { Vector2(0, 5), false } }, { { Vector2(-5, 5), Vector2(5, 5), false, {}, {} } }, { { 3, Vector2(1, 1), 0 } } },
	                                               // Any value is taken and converted: a text is read as a number.
	                                               { "text", String("7.5"), real_t(7.5), Rect2(0, 0, 0.001, 7.5), {}, {}, {}, {} },
	                                               { "negative", -2, real_t(-2), Rect2(0, 0, 0.001, -2), {}, {}, {}, {} },
	                                       });
}

TEST(Shape2DKinds, Segment) {
	// The Rect2 is only a carrier for two points: pos is the first end and size the second, not an
	// extent. So (1, 2, 1, 6) runs from (1, 2) to (1, 6), and its box is 4 high. A side without
	// extent is widened to 0.001. The scaled inertia row halves x: length 5 about centre 2.5 gives
	// 2.5² + 25/12.
	check_kind(Physics2DServer::SHAPE_SEGMENT, {
	                                                   { "horizontal", Rect2(0, 0, 10, 0), Rect2(0, 0, 10, 0), Rect2(0, 0, 10, 0.001), { { Vector2(0, -1), { Vector2(0, 0), Vector2(10, 0) } }, { Vector2(1, 0), { Vector2(10, 0) } }, { Vector2(0.5, -0.866), { Vector2(10, 0) } }, { Vector2(-1, 0), { Vector2(0, 0) } } }, { { Vector2(5, 0), false } }, { { Vector2(5, -5), Vector2(5, 5), true, Vector2(5, 0), Vector2(0, -1) }, { Vector2(5, 5), Vector2(5, -5), true, Vector2(5, 0), Vector2(0, 1) }, { Vector2(11, -5), Vector2(11, 5), false, {}, {} } },
	                                                           // l = 10 about the centre (5, 0): 2 × (25 + 100/12).
	                                                           { { 2, Vector2(1, 1), 2 * (25 + 100 * 0.083333336f) }, { 1, Vector2(0.5, 1), 2.5f * 2.5f + 25 * 0.083333336f } } },
	                                                   { "vertical", Rect2(1, 2, 1, 6), Rect2(1, 2, 1, 6), Rect2(1, 2, 0.001, 4), { { Vector2(1, 0), { Vector2(1, 2), Vector2(1, 6) } }, { Vector2(0, 1), { Vector2(1, 6) } } }, {}, {}, {} },
	                                                   { "diagonal", Rect2(3, 3, -1, -1), Rect2(3, 3, -1, -1), Rect2(-1, -1, 4, 4), {}, {}, {}, {} },
	                                           });
}

TEST(Shape2DKinds, Circle) {
	// The edge itself is outside: (2, 0) at distance 2 is not contained, and neither is (1.5,
	// 1.5), which lies in the box but 2.12 from the centre. The moment is mass × radius², 3 × 4 =
	// 12, and the scale (2, 0) leaves it at 12, its two parts averaging 1 just as those of (1, 1)
	// do.
	check_kind(Physics2DServer::SHAPE_CIRCLE, {
	                                                  { "radius 2", 2, real_t(2), Rect2(-2, -2, 4, 4), { { Vector2(0.6, 0.8), { Vector2(1.2, 1.6) } } }, { { Vector2(2, 0), false }, { Vector2(1.9, 0), true }, { Vector2(1.5, 1.5), false } }, { { Vector2(-5, 0), Vector2(5, 0), true, Vector2(-2, 0), Vector2(-1, 0) }, { Vector2(0, 0), Vector2(5, 0), false, {}, {} }, // starts inside
	                                                                                                                                                                                                                                                    { Vector2(-5, 3), Vector2(5, 3), false, {}, {} }, { Vector2(-5, 0), Vector2(-3, 0), false, {}, {} } },
	                                                          { { 3, Vector2(1, 1), 12 }, { 3, Vector2(2, 0), 12 } } },
	                                                  { "real radius", 0.5, real_t(0.5), Rect2(-0.5, -0.5, 1, 1), {}, {}, {}, {} },
	                                                  { "negative", -1, real_t(-1), Rect2(1, 1, -2, -2), {}, {}, {}, {} },
	                                          });
}

TEST(Shape2DKinds, Rectangle) {
	// The data are half extents. A direction along an axis answers with both corners of that side,
	// an oblique one with a single corner. Unlike the circle, a segment that starts inside counts
	// as a hit, at its own start and with a zero normal. Inertia uses the full scaled size: 4 by 2
	// gives 12/12 × (16 + 4) = 20, and scale (0.5, 2) makes it 2 by 4, again 20.
	check_kind(Physics2DServer::SHAPE_RECTANGLE, {
	                                                     { "2 by 1", Vector2(2, 1), Vector2(2, 1), Rect2(-2, -1, 4, 2), { { Vector2(1, 0), { Vector2(2, 1), Vector2(2, -1) } }, { Vector2(0.6, 0.8), { Vector2(2, 1) } }, { Vector2(0, -1), { Vector2(2, -1), Vector2(-2, -1) } }, { Vector2(-1, 0), { Vector2(-2, 1), Vector2(-2, -1) } }, { Vector2(-0.6, -0.8), { Vector2(-2, -1) } } }, { { Vector2(1.9, 0.9), true }, { Vector2(2, 0), false }, { Vector2(0, -1), false } }, { { Vector2(-5, 0), Vector2(5, 0), true, Vector2(-2, 0), Vector2(-1, 0) }, { Vector2(0, 5), Vector2(0, -5), true, Vector2(0, 1), Vector2(0, 1) }, { Vector2(0, 0), Vector2(5, 0), true, Vector2(0, 0), Vector2(0, 0) }, // from inside
	                                                                                                                                                                                                                                                                                                                                                                                                                                                                                      { Vector2(-5, 3), Vector2(5, 3), false, {}, {} } },
	                                                             { { 12, Vector2(1, 1), 20 }, { 12, Vector2(0.5, 2), 4 + 16 } } },
	                                                     { "negative", Vector2(-1, 2), Vector2(-1, 2), Rect2(1, -2, -2, 4), {}, {}, {}, {} },
	                                             });
}

TEST(Shape2DKinds, Capsule) {
	// The vector is given as (radius, height) but get_data answers (height, radius), hence (1, 4)
	// in and (4, 1) out. The height is the distance between the cap centres, so the shape reaches
	// 4/2 + 1 = 3 on either side. The point (0.9, 2.9) is inside the box but 1.27 from the cap
	// centre (0, 2), so outside.
	KindRow r1 = { "vector (radius, height)", Vector2(1, 4), Vector2(4, 1), Rect2(-1, -3, 2, 6),
		{ { Vector2(1, 0), { Vector2(1, 2), Vector2(1, -2) } }, { Vector2(0, 1), { Vector2(0, 3) } },
		        { Vector2(0, -1), { Vector2(0, -3) } }, { Vector2(0.6, 0.8), { Vector2(0.6, 2.8) } } },
		{ { Vector2(0, 2.9), true }, { Vector2(0.9, 2.9), false }, { Vector2(0.99, 0), true }, { Vector2(1, 0), false } },
		{ { Vector2(-5, 0), Vector2(5, 0), true, Vector2(-1, 0), Vector2(-1, 0) },
		        { Vector2(0, 10), Vector2(0, -10), true, Vector2(0, 3), Vector2(0, 1) },
		        { Vector2(0, -10), Vector2(0, 10), true, Vector2(0, -3), Vector2(0, -1) },
		        { Vector2(-5, 5), Vector2(5, 5), false, {}, {} } },
		// The box (2, 6) about the origin: 12/12 × 40.
		{ { 12, Vector2(1, 1), 40 } } };
	// Only the name and the input form change. Everything expected is shared, which proves that
	// both forms describe the same capsule, get_data included.
	KindRow r2 = r1;
	r2.name = "array [height, radius]";
	r2.data = variant_array({ 4, 1 });
	check_kind(Physics2DServer::SHAPE_CAPSULE, { r1, r2 });
}

TEST(Shape2DKinds, ConvexPolygon) {
	DVector<Vector2> square = v2_array({ Vector2(0, 0), Vector2(2, 0), Vector2(2, 2), Vector2(0, 2) });
	// The same square in the other winding. The points must come back in the order given, since
	// the shape does not reorder them.
	DVector<Vector2> clockwise = v2_array({ Vector2(0, 0), Vector2(0, 2), Vector2(2, 2), Vector2(2, 0) });
	// Points on the border count as inside here, unlike the kinds above: (2, 1) is contained.
	// Inertia takes the box about the origin: centre (1, 1) gives 2, plus (4 + 4)/12. In the float
	// array the normals are used as given, not derived from the points: the second edge, (4, 0)
	// back to (0, 0), is flat, yet it answers direction (1, 0) because its normal was given as (1,
	// 0).
	check_kind(Physics2DServer::SHAPE_CONVEX_POLYGON, {
	                                                          { "square", square, square, Rect2(0, 0, 2, 2), { { Vector2(1, 0), { Vector2(2, 0), Vector2(2, 2) } }, { Vector2(0.6, 0.8), { Vector2(2, 2) } }, { Vector2(0.8, -0.6), { Vector2(2, 0) } }, { Vector2(0, -1), { Vector2(0, 0), Vector2(2, 0) } } }, { { Vector2(1, 1), true }, { Vector2(2, 1), true }, { Vector2(3, 1), false }, { Vector2(1, -0.1), false } }, { { Vector2(-1, 1), Vector2(3, 1), true, Vector2(0, 1), Vector2(-1, 0) }, { Vector2(3, 1), Vector2(-1, 1), true, Vector2(2, 1), Vector2(1, 0) }, { Vector2(-1, 3), Vector2(3, 3), false, {}, {} } }, { { 1, Vector2(1, 1), 2 + 8 * 0.083333336f }, { 3, Vector2(0.5, 1), 3 * (1.25f + 5 * 0.083333336f) } } },
	                                                          // Clockwise: inward normals, containment unchanged, the far edge
	                                                          // answers a facing direction and the crossing normal still faces back.
	                                                          { "clockwise", clockwise, clockwise, Rect2(0, 0, 2, 2), { { Vector2(1, 0), { Vector2(0, 0), Vector2(0, 2) } }, { Vector2(0.6, 0.8), { Vector2(2, 2) } } }, { { Vector2(1, 1), true }, { Vector2(3, 1), false } }, { { Vector2(-1, 1), Vector2(3, 1), true, Vector2(0, 1), Vector2(-1, 0) } }, {} },
	                                                          // Point and normal per four floats; the last two floats are ignored.
	                                                          { "real array", real_array({ 0, 0, 0, -1, 4, 0, 1, 0, 9, 9 }), v2_array({ Vector2(0, 0), Vector2(4, 0) }), Rect2(0, 0, 4, 0), { { Vector2(0, -1), { Vector2(0, 0), Vector2(4, 0) } }, { Vector2(1, 0), { Vector2(4, 0), Vector2(0, 0) } } }, {}, {}, {} },
	                                                  });
}

TEST(Shape2DKinds, ConcavePolygon) {
	// Consecutive pairs of points are the segments, so the shared corner (10, 0) has to be written
	// twice.
	DVector<Vector2> corner = v2_array({ Vector2(0, 0), Vector2(10, 0), Vector2(10, 0), Vector2(10, 10) });
	// The shape has no inside: (9, 1) is not contained and the moment is 0. Segments are hit from
	// both sides, with the normal turned against the crossing direction. Towards (1, 0) the points
	// (10, 0) and (10, 10) tie and the first one is the answer. An empty list is valid data and
	// notifies the owner like any other.
	check_kind(Physics2DServer::SHAPE_CONCAVE_POLYGON, {
	                                                           { "corner", corner, corner, Rect2(0, 0, 10, 10), { { Vector2(1, 1).normalized(), { Vector2(10, 10) } }, { Vector2(-1, 0), { Vector2(0, 0) } }, { Vector2(1, 0), { Vector2(10, 0) } } }, { { Vector2(9, 1), false } }, { { Vector2(5, -5), Vector2(5, 5), true, Vector2(5, 0), Vector2(0, -1) }, { Vector2(5, 5), Vector2(5, -5), true, Vector2(5, 0), Vector2(0, 1) }, { Vector2(5, 5), Vector2(15, 5), true, Vector2(10, 5), Vector2(-1, 0) }, { Vector2(5, 5), Vector2(8, 5), false, {}, {} } }, { { 5, Vector2(1, 1), 0 } } },
	                                                           { "empty", DVector<Vector2>(), DVector<Vector2>(), Rect2(), {}, {}, { { Vector2(-5, 0), Vector2(5, 0), false, {}, {} } }, {} },
	                                                   });
}

/* ---- Refused data ---- */

struct RejectRow {
	// The shape first takes the good value and is then offered the bad one; report is the
	// expression whose condition must be reported.
	Physics2DServer::ShapeType type;
	Variant good;
	Variant bad;
	const char *report;
};

TEST(Shape2DKinds, RefusedDataChangesNothingAndTellsNoOwner) {
	// The convex and concave rows expect the same expression for a wrong type, so it is written
	// once.
	const char *convex_type = "p_data.get_type()!=Variant::VECTOR2_ARRAY && p_data.get_type()!=Variant::REAL_ARRAY";
	DVector<Vector2> square = v2_array({ Vector2(0, 0), Vector2(2, 0), Vector2(2, 2), Vector2(0, 2) });
	DVector<Vector2> corner = v2_array({ Vector2(0, 0), Vector2(10, 0), Vector2(10, 0), Vector2(10, 10) });
	// The rows cover a wrong type and, for arrays, a wrong count. The circle refuses the text "3",
	// while the ray in its table above converts "7.5", so the two kinds must not be given a common
	// check. Three points fail for the concave polygon because 3 % 2 leaves one without a partner.
	const std::vector<RejectRow> rows = {
		{ Physics2DServer::SHAPE_LINE, variant_array({ Vector2(0, 1), 5 }), Vector2(0, 1), "p_data.get_type()!=Variant::ARRAY" },
		{ Physics2DServer::SHAPE_LINE, variant_array({ Vector2(0, 1), 5 }), variant_array({ Vector2(0, 1) }), "arr.size()!=2" },
		{ Physics2DServer::SHAPE_LINE, variant_array({ Vector2(0, 1), 5 }), variant_array({ Vector2(0, 1), 5, 6 }), "arr.size()!=2" },
		{ Physics2DServer::SHAPE_SEGMENT, Rect2(0, 0, 10, 0), Vector2(1, 1), "p_data.get_type()!=Variant::RECT2" },
		{ Physics2DServer::SHAPE_CIRCLE, 2, Vector2(1, 1), "!p_data.is_num()" },
		{ Physics2DServer::SHAPE_CIRCLE, 2, String("3"), "!p_data.is_num()" },
		{ Physics2DServer::SHAPE_RECTANGLE, Vector2(2, 1), 3, "p_data.get_type()!=Variant::VECTOR2" },
		{ Physics2DServer::SHAPE_CAPSULE, Vector2(1, 4), 3, "p_data.get_type()!=Variant::ARRAY && p_data.get_type()!=Variant::VECTOR2" },
		{ Physics2DServer::SHAPE_CAPSULE, Vector2(1, 4), variant_array({ 4 }), "arr.size()!=2" },
		{ Physics2DServer::SHAPE_CONVEX_POLYGON, square, Rect2(0, 0, 1, 1), convex_type },
		{ Physics2DServer::SHAPE_CONCAVE_POLYGON, corner, Vector2(1, 1), convex_type },
		// A float array has no segment layout: refused, the segments kept.
		{ Physics2DServer::SHAPE_CONCAVE_POLYGON, corner, real_array({ 1, 2, 3, 4 }), convex_type },
		{ Physics2DServer::SHAPE_CONCAVE_POLYGON, corner, v2_array({ Vector2(1, 1), Vector2(2, 2), Vector2(3, 3) }), "len%2" },
	};
	for (const RejectRow &row : rows) {
		SCOPED_TRACE(std::to_string(row.type) + " " + row.report);
		std::unique_ptr<Shape2DSW> shape = make_shape_2d(row.type);
		CountingOwner owner;
		shape->set_data(row.good);
		// Registered after the good value, so the owner's count starts at 0 and any notice from
		// the refused value would show.
		shape->add_owner(&owner);
		// Taken before the bad value is offered, to show that a refusal happens before anything is
		// overwritten.
		Variant data = shape->get_data();
		Rect2 box = shape->get_aabb();
		ReportCapture reports;
		shape->set_data(row.bad);
		// Compares the full list, so a second report for the same refusal fails as well.
		EXPECT_EQ(reports.texts(), std::vector<std::string>{ condition(row.report) });
		EXPECT_TRUE(shape->get_data() == data);
		EXPECT_TRUE(shape->get_aabb() == box);
		EXPECT_EQ(owner.changed, 0);
		EXPECT_EQ(shape->get_owners().size(), 1);
		shape->remove_owner(&owner);
	}
}

/* ---- Projections ---- */

/* Points on the outline of each shape, dense enough that their extremes along
 * any axis are within 1e-3 of the exact range of the placed shape. */
std::vector<Vector2> outline(const Shape2DSW &p_shape) {
	std::vector<Vector2> pts;
	// With 4096 steps, the largest gap between the sampled and the true extreme is radius × (1 -
	// cos(π/4096)), about 4e-7 for a radius of 1.5. That is far inside the 1e-3 the test allows,
	// even after the placement doubles it.
	auto arc = [&](Vector2 p_center, real_t p_radius) {
		for (int i = 0; i < 4096; i++) {
			double a = i * Math_PI * 2 / 4096;
			pts.push_back(p_center + Vector2(std::cos(a), std::sin(a)) * p_radius);
		}
	};
	// A projection onto an axis is linear, also after the placement, so for straight-edged shapes
	// the corners alone give the exact extremes. Only the round ones need sampling.
	switch (p_shape.get_type()) {
		case Physics2DServer::SHAPE_RAY:
			pts = { Vector2(), Vector2(0, static_cast<const RayShape2DSW &>(p_shape).get_length()) };
			break;
		case Physics2DServer::SHAPE_SEGMENT: {
			const SegmentShape2DSW &s = static_cast<const SegmentShape2DSW &>(p_shape);
			pts = { s.get_a(), s.get_b() };
		} break;
		case Physics2DServer::SHAPE_CIRCLE:
			arc(Vector2(), static_cast<const CircleShape2DSW &>(p_shape).get_radius());
			break;
		case Physics2DServer::SHAPE_RECTANGLE: {
			Vector2 h = static_cast<const RectangleShape2DSW &>(p_shape).get_half_extents();
			pts = { h, -h, Vector2(h.x, -h.y), Vector2(-h.x, h.y) };
		} break;
		case Physics2DServer::SHAPE_CAPSULE: {
			const CapsuleShape2DSW &c = static_cast<const CapsuleShape2DSW &>(p_shape);
			// Full circles are enough for the caps: their inner halves lie within the capsule and
			// cannot move an extreme.
			arc(Vector2(0, c.get_height() * 0.5), c.get_radius());
			arc(Vector2(0, -c.get_height() * 0.5), c.get_radius());
		} break;
		case Physics2DServer::SHAPE_CONVEX_POLYGON: {
			const ConvexPolygonShape2DSW &p = static_cast<const ConvexPolygonShape2DSW &>(p_shape);
			for (int i = 0; i < p.get_point_count(); i++)
				pts.push_back(p.get_point(i));
		} break;
		// Lines and concave polygons get no points here. Their projections are fixed answers,
		// checked in a test of their own.
		default:
			break;
	}
	return pts;
}

TEST(Shape2DProjections, RangesAreTheExtremesOfThePlacedShapeAndItsCast) {
	std::vector<std::pair<Physics2DServer::ShapeType, Variant>> shapes = {
		{ Physics2DServer::SHAPE_RAY, 3 },
		{ Physics2DServer::SHAPE_SEGMENT, Rect2(-1, 2, 3, -1) },
		{ Physics2DServer::SHAPE_CIRCLE, 1.5 },
		{ Physics2DServer::SHAPE_RECTANGLE, Vector2(2, 0.5) },
		{ Physics2DServer::SHAPE_CAPSULE, Vector2(0.5, 3) },
		{ Physics2DServer::SHAPE_CONVEX_POLYGON, v2_array({ Vector2(0, 0), Vector2(3, 1), Vector2(2, 3), Vector2(-1, 2) }) },
	};
	Matrix32 rotated(0.7, Vector2(3, -2));
	Matrix32 scaled = rotated;
	// Scales the two basis vectors and leaves the origin alone, so the stretch follows the shape's
	// own axes and the rotation comes after it. The circle of radius 1.5 becomes an ellipse with
	// half axes 3 and 0.75, which a projection using one common radius would get wrong.
	scaled.elements[0] *= 2; // non-uniform scale: the circle becomes an ellipse
	scaled.elements[1] *= 0.5;
	std::vector<Matrix32> placements = { Matrix32(), rotated, scaled };
	std::vector<Vector2> axes = { Vector2(1, 0), Vector2(0, 1), Vector2(0.6, -0.8), Vector2(-1, 0.3).normalized() };
	const Vector2 cast(4, 1.5);

	for (const auto &entry : shapes) {
		std::unique_ptr<Shape2DSW> shape = make_shape_2d(entry.first);
		shape->set_data(entry.second);
		std::vector<Vector2> pts = outline(*shape);
		for (size_t t = 0; t < placements.size(); t++) {
			for (const Vector2 &axis : axes) {
				SCOPED_TRACE(std::to_string(entry.first) + " placement " + std::to_string(t) + " axis " + str(axis));
				// Start values beyond any projection in this test, so the first point replaces
				// them all.
				real_t lo = 1e30, hi = -1e30, cast_lo = 1e30, cast_hi = -1e30;
				for (const Vector2 &p : pts) {
					real_t d = axis.dot(placements[t].xform(p));
					lo = std::min(lo, d);
					hi = std::max(hi, d);
					// A cast covers the shape at its start and at its end, so each point counts
					// twice, the second time shifted by axis · cast. Along (1, 0) the shift is 4:
					// a range from -1.5 to 1.5 becomes -1.5 to 5.5. On an axis facing away from
					// the cast the shift is negative and lowers the minimum instead, hence min and
					// max over both values.
					real_t dc = d + axis.dot(cast);
					cast_lo = std::min({ cast_lo, d, dc });
					cast_hi = std::max({ cast_hi, d, dc });
				}
				real_t mn, mx;
				shape->project_rangev(axis, placements[t], mn, mx);
				EXPECT_NEAR(mn, lo, 1e-3);
				EXPECT_NEAR(mx, hi, 1e-3);
				// The cast vector comes before the axis here; both are Vector2, so swapping them
				// would compile without complaint.
				shape->project_range_castv(cast, axis, placements[t], mn, mx);
				EXPECT_NEAR(mn, cast_lo, 1e-3);
				EXPECT_NEAR(mx, cast_hi, 1e-3);
			}
		}
	}
}

TEST(Shape2DProjections, LineCoversEverythingAndConcaveNothing) {
	LineShape2DSW line;
	line.set_data(variant_array({ Vector2(0, 1), 5 }));
	real_t mn = 0, mx = 0;
	line.project_rangev(Vector2(0, 1), Matrix32(1, Vector2(5, 5)), mn, mx);
	// The range is a fixed ±1e10, whatever the axis, the placement or the cast, so a line overlaps
	// any ordinary range.
	EXPECT_EQ(mn, real_t(-1e10));
	EXPECT_EQ(mx, real_t(1e10));
	line.project_range_castv(Vector2(100, 100), Vector2(1, 0), Matrix32(), mn, mx);
	EXPECT_EQ(mn, real_t(-1e10));
	EXPECT_EQ(mx, real_t(1e10));

	// The concave shape is never projected: the plain projection leaves what
	// the caller had, and the cast writes the empty range instead of values
	// that were never set.
	ConcavePolygonShape2DSW concave;
	concave.set_data(v2_array({ Vector2(0, 0), Vector2(10, 0) }));
	// Arbitrary marks: they have to be the same after the call, which shows that nothing was
	// written.
	mn = 7, mx = 8;
	concave.project_rangev(Vector2(1, 0), Matrix32(), mn, mx);
	EXPECT_EQ(mn, 7);
	EXPECT_EQ(mx, 8);
	// Every ordered comparison with NaN is false, so the checks below fail if the call leaves
	// either value unwritten.
	mn = NAN, mx = NAN;
	concave.project_range_castv(Vector2(1, 1), Vector2(1, 0), Matrix32(), mn, mx);
	// Minimum above maximum is the mark of an empty range.
	EXPECT_GT(mn, mx);
	EXPECT_GT(mn, real_t(1e10)); // separates from any range
	EXPECT_LT(mx, real_t(-1e10));
}

TEST(Shape2DProjections, NotANumberIsPassedOnUnfiltered) {
	// The separating-axis test treats a NaN range as not separating; the
	// shapes hand it on as they compute it.
	ConvexPolygonShape2DSW poly;
	// Only the first point is bad. The others project to 1 and 0, so a projection that skipped the
	// NaN would answer 0 to 1 and look healthy.
	poly.set_data(v2_array({ Vector2(NAN, 0), Vector2(1, 0), Vector2(0, 1) }));
	real_t mn = 0, mx = 0;
	poly.project_range(Vector2(1, 0), Matrix32(), mn, mx);
	EXPECT_TRUE(std::isnan(mn));
	EXPECT_TRUE(std::isnan(mx));
	CircleShape2DSW circle;
	circle.set_data(NAN);
	circle.project_range(Vector2(1, 0), Matrix32(), mn, mx);
	EXPECT_TRUE(std::isnan(mn));
	EXPECT_TRUE(std::isnan(mx));
}

/* ---- A convex polygon left without points ---- */

TEST(Shape2DConvexPolygon, RejectedPointsLeaveAShapeThatTouchesNothing) {
	// Both values have an accepted type but yield no point: an empty list, and three floats where
	// one point with its normal takes four. Unlike the refusals above, these are noticed after the
	// old points are gone, so the shape is left changed rather than untouched.
	for (const Variant &bad : { Variant(DVector<Vector2>()), Variant(real_array({ 1, 2, 3 })) }) {
		ConvexPolygonShape2DSW shape;
		CountingOwner owner;
		shape.set_data(v2_array({ Vector2(0, 0), Vector2(2, 0), Vector2(2, 2), Vector2(0, 2) }));
		shape.add_owner(&owner);
		ReportCapture reports;
		shape.set_data(bad);
		// The two forms fail at different checks, so the expected text depends on the type of the
		// value.
		EXPECT_EQ(reports.texts(), std::vector<std::string>{ condition(bad.get_type() == Variant::VECTOR2_ARRAY ? "arr.size()==0" : "point_count==0") });
		// Drops the report just checked, so that the list compared further down holds only what
		// get_supports adds.
		reports.clear();
		// The owner is not told, although the points are gone.
		EXPECT_EQ(owner.changed, 0);
		EXPECT_EQ(shape.get_point_count(), 0);
		EXPECT_TRUE(shape.get_data() == Variant(DVector<Vector2>()));
		// The box still belongs to the former square. Code that goes by the box may therefore go
		// on asking this shape, and the answers checked below have to be empty without the help of
		// the box.
		EXPECT_TRUE(shape.get_aabb() == Rect2(0, 0, 2, 2));
		EXPECT_TRUE(shape.is_configured());

		// Its range lies below and above every other range, so it separates.
		real_t mn, mx;
		shape.project_range(Vector2(1, 0), Matrix32(), mn, mx);
		EXPECT_GT(mn, real_t(1e10));
		EXPECT_LT(mx, real_t(-1e10));
		shape.project_range_castv(Vector2(3, 3), Vector2(0, 1), Matrix32(), mn, mx);
		// The range must stay empty after the cast is added: a shift of 3 along this axis may not
		// bring either end back among ordinary values.
		EXPECT_GT(mn, real_t(1e10));
		EXPECT_LT(mx, real_t(-1e10));

		Vector2 supports[2];
		int amount = -1;
		shape.get_supports(Vector2(1, 0), supports, amount);
		EXPECT_EQ(amount, 0);
		// Without a point there is no best candidate. The shape reports this and answers 0,
		// leaving the buffer unused.
		EXPECT_EQ(reports.texts(), std::vector<std::string>{ condition("support_idx==-1") });
		EXPECT_EQ(shape.get_moment_of_inertia(1, Vector2(1, 1)), 0);
		// (1, 1) is the middle of the former square, and the segment below runs right across it,
		// so leftover points would show in either check.
		EXPECT_FALSE(shape.contains_point(Vector2(1, 1)));
		Vector2 point, normal;
		EXPECT_FALSE(shape.intersect_segment(Vector2(-1, 1), Vector2(3, 1), point, normal));
		shape.remove_owner(&owner);
	}
}

/* ---- Concave polygon hierarchy and cull ---- */

std::vector<Vector2> random_soup(std::mt19937 &p_rng, int p_segments, real_t p_extent, real_t p_length) {
	// Starts lie within the extent, but the ends may leave it by up to p_length on any side.
	std::uniform_real_distribution<real_t> pos(0, p_extent);
	std::uniform_real_distribution<real_t> off(-p_length, p_length);
	std::vector<Vector2> pts;
	// Segment i occupies entries 2i and 2i + 1 of the result. Of every eight, the first is
	// horizontal and the second vertical, so their boxes have no height or no width.
	for (int i = 0; i < p_segments; i++) {
		// The order of the two draws is the compiler's choice, so a fixed seed does not fix the
		// coordinates everywhere. Tests should work out what they expect from the returned points.
		Vector2 a(pos(p_rng), pos(p_rng));
		pts.push_back(a);
		// Every eighth segment is axis-aligned, for flat leaf boxes.
		if (i % 8 == 0)
			pts.push_back(a + Vector2(off(p_rng), 0));
		else if (i % 8 == 1)
			pts.push_back(a + Vector2(0, off(p_rng)));
		else
			pts.push_back(a + Vector2(off(p_rng), off(p_rng)));
	}
	return pts;
}

DVector<Vector2> to_dvector(const std::vector<Vector2> &p_points) {
	DVector<Vector2> arr;
	for (const Vector2 &p : p_points)
		arr.push_back(p);
	return arr;
}

/* Walks the tree: every node's box holds its children's, leaves carry their
 * segment's box, every segment is a leaf exactly once, pre-order. Returns the
 * depth of the deepest leaf (the root at 1). */
int check_tree(const ConcavePolygonShape2DSW &p_shape, int p_node, int p_level, std::vector<int> &r_seen, int &r_next) {
	const Vector<ConcavePolygonShape2DSW::BVH> &bvh = p_shape.get_bvh();
	// r_next counts the nodes visited so far. In pre-order the root is 0, its left child 1, and
	// its right child comes after the whole left subtree, so each index must equal the count on
	// arrival.
	EXPECT_EQ(p_node, r_next) << "pre-order";
	r_next++;
	const ConcavePolygonShape2DSW::BVH &node = bvh[p_node];
	// A negative left marks a leaf, and right then holds a segment index instead of a node index.
	if (node.left < 0) {
		r_seen[node.right]++;
		const ConcavePolygonShape2DSW::Segment &s = p_shape.get_segments()[node.right];
		// Begins as an empty box at one end and grows to the other, which works whichever end is
		// lower. Built from the stored points, it can be compared exactly with the leaf.
		Rect2 box(p_shape.get_points()[s.points[0]], Vector2());
		box.expand_to(p_shape.get_points()[s.points[1]]);
		EXPECT_TRUE(node.aabb == box);
		return p_level;
	}
	for (int child : { node.left, node.right }) {
		// Within rounding: a box's size is a difference of its ends.
		const Rect2 &c = bvh[child].aabb;
		// Coordinates here reach about 100, where neighbouring 32-bit floats are roughly 8e-6
		// apart; the margin covers several such roundings and is still tiny beside the segments.
		const real_t eps = 1e-4;
		EXPECT_TRUE(c.pos.x >= node.aabb.pos.x - eps && c.pos.y >= node.aabb.pos.y - eps &&
		        c.pos.x + c.size.x <= node.aabb.pos.x + node.aabb.size.x + eps &&
		        c.pos.y + c.size.y <= node.aabb.pos.y + node.aabb.size.y + eps)
		        << "child box " << str(c) << " outside its parent " << str(node.aabb);
	}
	// Left has to be walked before right, as both advance the same r_next and the pre-order check
	// relies on it.
	int l = check_tree(p_shape, node.left, p_level + 1, r_seen, r_next);
	int r = check_tree(p_shape, node.right, p_level + 1, r_seen, r_next);
	return std::max(l, r);
}

TEST(Shape2DConcavePolygon, HierarchySizesAndDepths) {
	struct Row {
		int segments;
		int depth;
	};
	std::mt19937 rng(64);
	// Halving the segments at each node gives a depth of log2(n), rounded up, plus 1. Nine split
	// into 4 and 5, then 5, 3 and 2 split on down to a single one: depth 5. For 1000, ten halvings
	// suffice, as 1024 is the next power of two, so the depth is 11.
	for (Row row : std::vector<Row>{ { 1, 1 }, { 2, 2 }, { 3, 3 }, { 8, 4 }, { 9, 5 }, { 1000, 11 } }) {
		SCOPED_TRACE(row.segments);
		ConcavePolygonShape2DSW shape;
		shape.set_data(to_dvector(random_soup(rng, row.segments, 100, 5)));
		ASSERT_EQ(shape.get_segment_count(), row.segments);
		// A binary tree with n leaves has n - 1 inner nodes, 2n - 1 in all: 1999 nodes for 1000
		// segments.
		EXPECT_EQ(shape.get_bvh().size(), row.segments * 2 - 1);
		EXPECT_EQ(shape.get_bvh_depth(), row.depth);
		std::vector<int> seen(row.segments, 0);
		int next = 0;
		EXPECT_EQ(check_tree(shape, 0, 1, seen, next), row.depth);
		// Counts the segments seen exactly once. One that is missing or held by two leaves brings
		// the number below the total.
		EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), row.segments);
	}
}

TEST(Shape2DConcavePolygon, SharedPointsAreStoredOnceAndTheSplitAxisFollowsTheBox) {
	ConcavePolygonShape2DSW shape;
	shape.set_data(v2_array({ Vector2(0, 0), Vector2(10, 0), Vector2(10, 0), Vector2(10, 10) }));
	// Four points go in and three are kept, in order of first appearance; both segments refer to
	// index 1 for the corner.
	ASSERT_EQ(shape.get_point_count(), 3);
	EXPECT_TRUE(shape.get_points()[0] == Vector2(0, 0));
	EXPECT_TRUE(shape.get_points()[1] == Vector2(10, 0));
	EXPECT_TRUE(shape.get_points()[2] == Vector2(10, 10));
	EXPECT_EQ(shape.get_segments()[0].points[0], 0);
	EXPECT_EQ(shape.get_segments()[0].points[1], 1);
	EXPECT_EQ(shape.get_segments()[1].points[0], 1);
	EXPECT_EQ(shape.get_segments()[1].points[1], 2);
	// A square box sorts by y: the flat segment (centre y 0) comes first.
	ASSERT_EQ(shape.get_bvh().size(), 3);
	// Nodes 1 and 2 are leaves, so their right values below are segment indices, while those of
	// the root are node indices.
	EXPECT_EQ(shape.get_bvh()[0].left, 1);
	EXPECT_EQ(shape.get_bvh()[0].right, 2);
	EXPECT_EQ(shape.get_bvh()[1].right, 0);
	EXPECT_EQ(shape.get_bvh()[2].right, 1);

	// A wide box sorts by x: the right-hand segment goes to the right child.
	shape.set_data(v2_array({ Vector2(20, 1), Vector2(21, 0), Vector2(0, 0), Vector2(1, 1) }));
	// The box is 21 wide and 1 high. The centres lie at x 20.5 for segment 0 and 0.5 for segment
	// 1, so the order of the leaves is the reverse of the input.
	EXPECT_EQ(shape.get_bvh()[1].right, 1);
	EXPECT_EQ(shape.get_bvh()[2].right, 0);
}

// Receives the cull's callbacks. The log travels through the untyped user pointer, and the end
// points are stored by value, so nothing keeps hold of the segment shape passed in.
struct CullLog {
	std::vector<std::pair<Vector2, Vector2>> found;
	static void add(void *p_userdata, Shape2DSW *p_segment) {
		ASSERT_EQ(p_segment->get_type(), Physics2DServer::SHAPE_SEGMENT);
		SegmentShape2DSW *s = static_cast<SegmentShape2DSW *>(p_segment);
		// The segment handed to the callback has not been configured through set_data, so a
		// callback cannot rely on is_configured. Its ends and its normal are nevertheless filled
		// in and agree with each other.
		EXPECT_FALSE(s->is_configured());
		EXPECT_TRUE(s->get_normal() == (s->get_b() - s->get_a()).tangent().normalized());
		static_cast<CullLog *>(p_userdata)->found.push_back({ s->get_a(), s->get_b() });
	}
};

bool overlaps(const Rect2 &p_a, const Rect2 &p_b) {
	// Strict on all sides, so boxes that merely touch do not overlap. A flat box still counts when
	// it lies strictly between the other's edges: y 5 against 0 to 10 passes, as 0 < 5 and 5 < 10.
	// Two flat boxes at the same y do not, as 5 < 5 is false.
	return p_a.pos.x < p_b.pos.x + p_b.size.x && p_b.pos.x < p_a.pos.x + p_a.size.x &&
	        p_a.pos.y < p_b.pos.y + p_b.size.y && p_b.pos.y < p_a.pos.y + p_a.size.y;
}

TEST(Shape2DConcavePolygon, CullFindsWhatABruteForceBoxTestFinds) {
	std::mt19937 rng(1064);
	for (int soup = 0; soup < 4; soup++) {
		// Sizes 5, 300, 600 and 900: one tree small enough to follow by hand and three deep ones.
		int count = soup == 0 ? 5 : 300 * soup;
		std::vector<Vector2> pts = random_soup(rng, count, 100, 6);
		ConcavePolygonShape2DSW shape;
		shape.set_data(to_dvector(pts));
		// Queries start up to 10 outside the range of the segment starts, so some lie partly or
		// wholly beside the soup.
		std::uniform_real_distribution<real_t> pos(-10, 110), size(0, 30);
		for (int q = 0; q < 200; q++) {
			Rect2 query(pos(rng), pos(rng), size(rng), size(rng));
			if (q % 10 == 0)
				query.size.y = 0; // a flat query box
			// A multiset ignores the order in which the tree delivers segments but keeps repeats,
			// so a segment delivered twice fails just as a missing one does.
			std::multiset<std::pair<Vector2, Vector2>> expected;
			for (size_t i = 0; i < pts.size(); i += 2) {
				Rect2 box(pts[i], Vector2());
				box.expand_to(pts[i + 1]);
				// The comparison is by box, not by the segment itself: a query in an empty corner
				// of a diagonal's box must still receive that diagonal.
				if (overlaps(box, query))
					expected.insert({ pts[i], pts[i + 1] });
			}
			CullLog log;
			shape.cull(query, CullLog::add, &log);
			std::multiset<std::pair<Vector2, Vector2>> got(log.found.begin(), log.found.end());
			ASSERT_EQ(got.size(), log.found.size());
			EXPECT_TRUE(got == expected) << "soup " << soup << " query " << str(query) << ": " << got.size() << " vs " << expected.size();
		}
	}
}

TEST(Shape2DConcavePolygon, CullEdgeCases) {
	ConcavePolygonShape2DSW shape;
	shape.set_data(v2_array({ Vector2(0, 0), Vector2(10, 10), Vector2(20, 5), Vector2(30, 5) }));
	struct Row {
		const char *name;
		Rect2 query;
		size_t found;
	};
	// The diagonal's box runs from (0, 0) to (10, 10), and the flat segment lies at y 5 from x 20
	// to 30. The query at y 3 with height 2 ends at 5 and finds nothing, since 5 < 5 is false; the
	// one from y 4 to 6 has the segment strictly inside and finds it.
	const std::vector<Row> rows = {
		{ "touches the diagonal's box at x 10", Rect2(10, 0, 2, 2), 0 },
		{ "touches it from below", Rect2(2, -3, 2, 3), 0 },
		{ "overlaps the diagonal's box", Rect2(9, 9, 2, 2), 1 },
		{ "straddles the flat segment", Rect2(22, 4, 1, 2), 1 },
		{ "ends on the flat segment", Rect2(22, 3, 1, 2), 0 },
		{ "holds everything", Rect2(-1, -1, 40, 40), 2 },
	};
	for (const Row &row : rows) {
		CullLog log;
		shape.cull(row.query, CullLog::add, &log);
		EXPECT_EQ(log.found.size(), row.found) << row.name;
	}
	// The whole set comes in tree order, left before right.
	CullLog all;
	// The box around both segments is 30 wide and 10 high, so they are sorted by x: the diagonal
	// with centre 5 goes left and is delivered before the flat one with centre 25.
	shape.cull(Rect2(-1, -1, 40, 40), CullLog::add, &all);
	ASSERT_EQ(all.found.size(), 2u);
	EXPECT_TRUE(all.found[0].first == Vector2(0, 0));

	ReportCapture reports;
	// Unlike the convex polygon, this kind accepts an empty list without a report and resets its
	// box along with its segments.
	shape.set_data(DVector<Vector2>());
	EXPECT_TRUE(reports.empty());
	EXPECT_TRUE(shape.get_aabb() == Rect2());
	EXPECT_EQ(shape.get_bvh_depth(), 1);
	CullLog none;
	// The query covers the former segments and the origin, where the empty box now lies, so
	// neither leftovers nor a stray leaf may answer.
	shape.cull(Rect2(-100, -100, 200, 200), CullLog::add, &none);
	EXPECT_TRUE(none.found.empty());
	Vector2 supports[2];
	int amount = -1;
	shape.get_supports(Vector2(1, 0), supports, amount);
	EXPECT_EQ(amount, 0);
	// Setting the empty list and culling reported nothing; the one report comes from looking for a
	// support among no points.
	EXPECT_EQ(reports.texts(), std::vector<std::string>{ condition("idx==-1") });
}

TEST(Shape2DConcavePolygon, SegmentCrossingIsTheNearestOfABruteForceScan) {
	std::mt19937 rng(2064);
	std::vector<Vector2> pts = random_soup(rng, 500, 100, 8);
	ConcavePolygonShape2DSW shape;
	shape.set_data(to_dvector(pts));
	// Ends may lie up to 20 outside the range of the starts, so some queries enter the soup from
	// outside and some miss it altogether.
	std::uniform_real_distribution<real_t> pos(-20, 120);
	int hits = 0;
	for (int q = 0; q < 500; q++) {
		Vector2 from(pos(rng), pos(rng)), to(pos(rng), pos(rng));
		Vector2 dir = (to - from).normalized();
		real_t best = 1e10;
		bool expected = false;
		Vector2 expected_point, expected_normal;
		for (size_t i = 0; i < pts.size(); i += 2) {
			Vector2 c;
			// All crossings lie on the line from from to to, so their projections on its direction
			// rank them by distance from the start. The position of from adds the same amount to
			// each and need not be subtracted. The strict comparison keeps the first of two equal
			// crossings.
			if (Geometry::segment_intersects_segment_2d(from, to, pts[i], pts[i + 1], &c) && dir.dot(c) < best) {
				best = dir.dot(c);
				expected = true;
				expected_point = c;
				expected_normal = (pts[i + 1] - pts[i]).tangent().normalized();
			}
		}
		// The normal is turned to face the start of the query, because the order of a segment's
		// ends says nothing about the side it is hit from.
		if (expected && dir.dot(expected_normal) > 0)
			expected_normal = -expected_normal;
		Vector2 point, normal;
		ASSERT_EQ(shape.intersect_segment(from, to, point, normal), expected) << str(from) << " -> " << str(to);
		if (expected) {
			hits++;
			// Exact equality is intended: the shape has to return the crossing and normal of the
			// very same segment, computed from the same ends, not a nearby one.
			EXPECT_TRUE(point == expected_point);
			EXPECT_TRUE(normal == expected_normal);
		}
	}
	// Keeps the test from passing on misses alone: more than a fifth of the 500 queries must reach
	// the comparison of point and normal.
	EXPECT_GT(hits, 100);
}

} // namespace
