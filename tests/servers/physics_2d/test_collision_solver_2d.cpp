// The 2D narrow phase: the separating-axis solver on every convex pair apart,
// touching and overlapping, the worked contacts, the cached axis, the variants
// against the plain test, the line, ray and concave paths of the dispatcher,
// and the degenerate inputs. The refused kinds, the polygon without points and
// that a warm solve allocates nothing are tested for both dimensions in
// tests/servers/physics_common.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "servers/physics_2d/collision_solver_2d_sw.h"
#include "tests/servers/physics_2d/shape_2d_test_helpers.h"
#include "tests/support/report_capture.h"

namespace {

typedef Physics2DServer PS;

// Gathers what the solver reports through its callback, with the object itself as the user
// pointer. Nothing empties pairs, so a test that passes one object to several calls sees the
// contacts of all of them together.
struct Contacts {
	std::vector<std::pair<Vector2, Vector2>> pairs;
	static void add(const Vector2 &p_a, const Vector2 &p_b, void *p_self) { static_cast<Contacts *>(p_self)->pairs.emplace_back(p_a, p_b); }
	// The largest distance between the two points of a contact. It is 0 both for shapes that just
	// touch and for no contact at all, so tests check the solver's return value beside it.
	real_t depth() const {
		real_t d = 0;
		for (const auto &p : pairs)
			d = std::max(d, (p.first - p.second).length());
		return d;
	}
};

std::string str(const Vector2 &p_v) {
	return "(" + std::to_string(p_v.x) + ", " + std::to_string(p_v.y) + ")";
}

// The do-while makes the two checks one statement, so the macro can stand under an if without
// braces. Each argument is evaluated once, into a local.
#define EXPECT_V2_NEAR(m_a, m_b, m_eps)                                     \
	do {                                                                    \
		Vector2 va_ = (m_a), vb_ = (m_b);                                   \
		EXPECT_NEAR(va_.x, vb_.x, m_eps) << str(va_) << " vs " << str(vb_); \
		EXPECT_NEAR(va_.y, vb_.y, m_eps) << str(va_) << " vs " << str(vb_); \
	} while (0)

// An unrotated, unscaled transform with its origin at the given point.
Matrix32 at(real_t p_x, real_t p_y) {
	return Matrix32(1, 0, 0, 1, p_x, p_y);
}

/* The convex kinds made so that A reaches `right` past its origin along +x and
 * B reaches `left` before its origin: a segment as A stands upright, as B it
 * lies flat; the others are unit sized. */
struct Kind {
	PS::ShapeType type;
	real_t right; // as A
	real_t left; // as B
};

std::unique_ptr<Shape2DSW> make_unit(PS::ShapeType p_type, bool p_as_B) {
	std::unique_ptr<Shape2DSW> shape = make_shape_2d(p_type);
	switch (p_type) {
		// The Rect2 carries the two end points, not a position and a size: (-1, 0, 1, 0) runs from
		// (-1, 0) to (1, 0).
		case PS::SHAPE_SEGMENT:
			shape->set_data(p_as_B ? Rect2(-1, 0, 1, 0) : Rect2(0, -1, 0, 1));
			break;
		case PS::SHAPE_CIRCLE:
			shape->set_data(1.0);
			break;
		case PS::SHAPE_RECTANGLE:
			shape->set_data(Vector2(1, 1));
			break;
		case PS::SHAPE_CAPSULE:
			shape->set_data(Vector2(1, 2));
			break;
		case PS::SHAPE_CONVEX_POLYGON:
			// An octagon whose flat sides face the axes at distance 1.
			shape->set_data(v2_array({ Vector2(1, -0.4f), Vector2(1, 0.4f), Vector2(0.4f, 1), Vector2(-0.4f, 1), Vector2(-1, 0.4f), Vector2(-1, -0.4f), Vector2(-0.4f, -1), Vector2(0.4f, -1) }));
			break;
		default:
			break;
	}
	return shape;
}

// Must match the shapes of make_unit. Only the upright segment has no width along x, so it reaches
// 0; the rest reach 1.
real_t reach(PS::ShapeType p_type, bool p_as_B) {
	return p_type == PS::SHAPE_SEGMENT && !p_as_B ? 0 : 1;
}

/* ---- The fifteen convex pairs ---- */

struct PairRow {
	PS::ShapeType a, b;
	Vector2 first_axis; // the axis written back when B stands 1 apart along +x
};

// Five kinds give 5 * 6 / 2 = 15 unordered pairs, each listed once; the tests get the other order
// by swapping the arguments. An empty axis turns off the exact comparison and leaves only the
// check that the axis separates. The sign does not matter for separation: (-1, 0) serves two
// circles as well as (1, 0) would.
const PairRow pair_rows[] = {
	{ PS::SHAPE_SEGMENT, PS::SHAPE_SEGMENT, Vector2(1, 0) },
	{ PS::SHAPE_SEGMENT, PS::SHAPE_CIRCLE, Vector2(1, 0) },
	{ PS::SHAPE_SEGMENT, PS::SHAPE_RECTANGLE, Vector2(1, 0) },
	{ PS::SHAPE_SEGMENT, PS::SHAPE_CAPSULE, Vector2(1, 0) },
	{ PS::SHAPE_SEGMENT, PS::SHAPE_CONVEX_POLYGON, Vector2(1, 0) },
	{ PS::SHAPE_CIRCLE, PS::SHAPE_CIRCLE, Vector2(-1, 0) },
	{ PS::SHAPE_CIRCLE, PS::SHAPE_RECTANGLE, Vector2(1, 0) },
	{ PS::SHAPE_CIRCLE, PS::SHAPE_CAPSULE, Vector2(1, 0) },
	{ PS::SHAPE_CIRCLE, PS::SHAPE_CONVEX_POLYGON, Vector2() }, // a vertex pair, checked to separate
	{ PS::SHAPE_RECTANGLE, PS::SHAPE_RECTANGLE, Vector2(1, 0) },
	{ PS::SHAPE_RECTANGLE, PS::SHAPE_CAPSULE, Vector2(1, 0) },
	{ PS::SHAPE_RECTANGLE, PS::SHAPE_CONVEX_POLYGON, Vector2(1, 0) },
	{ PS::SHAPE_CAPSULE, PS::SHAPE_CAPSULE, Vector2(1, 0) },
	{ PS::SHAPE_CAPSULE, PS::SHAPE_CONVEX_POLYGON, Vector2(1, 0) },
	{ PS::SHAPE_CONVEX_POLYGON, PS::SHAPE_CONVEX_POLYGON, Vector2() }, // its first edge, checked to separate
};

// Checks an axis without the solver, by projecting both shapes on it. The comparisons are strict,
// so ranges that share an end do not count as separated. An upright segment at 0 and a circle
// centred at x = 2 give 0 to 0 and 1 to 3 along x, and 1 > 0 separates them.
bool separates(const Shape2DSW &p_a, const Matrix32 &p_xa, const Shape2DSW &p_b, const Matrix32 &p_xb, const Vector2 &p_axis) {
	real_t min_a, max_a, min_b, max_b;
	p_a.project_rangev(p_axis, p_xa, min_a, max_a);
	p_b.project_rangev(p_axis, p_xb, min_b, max_b);
	return min_b > max_a || max_b < min_a;
}

TEST(CollisionSolver2DPairs, ApartTouchingAndOverlappingAlongX) {
	for (const PairRow &row : pair_rows) {
		SCOPED_TRACE(std::to_string(row.a) + " against " + std::to_string(row.b));
		std::unique_ptr<Shape2DSW> a = make_unit(row.a, false);
		std::unique_ptr<Shape2DSW> b = make_unit(row.b, true);
		// The distance between origins at which the two outlines meet: 1 + 1 = 2 for two circles,
		// 0 + 1 = 1 when A is the upright segment. The three blocks below place B relative to it.
		const real_t touching = reach(row.a, false) + reach(row.b, true);
		const Matrix32 xa = at(0, 0);

		{ // apart: false, no contact, a separating axis written back
			Contacts contacts;
			Vector2 axis;
			EXPECT_FALSE(sat_2d_calculate_penetration(a.get(), xa, Vector2(), b.get(), at(touching + 1, 0), Vector2(), Contacts::add, &contacts, false, &axis));
			EXPECT_TRUE(contacts.pairs.empty());
			ASSERT_NE(axis, Vector2());
			if (row.first_axis != Vector2())
				EXPECT_V2_NEAR(axis, row.first_axis, 0);
			EXPECT_TRUE(separates(*a, xa, *b, at(touching + 1, 0), axis)) << str(axis);
			// The cached axis alone answers the next call.
			Vector2 cached = axis;
			EXPECT_FALSE(sat_2d_calculate_penetration(a.get(), xa, Vector2(), b.get(), at(touching + 1, 0), Vector2(), Contacts::add, &contacts, false, &cached));
			EXPECT_EQ(cached, axis);
		}
		{ // touching: overlapping at depth 0, the cached axis cleared
			Contacts contacts;
			// Starts with a stale axis that does not separate the pair, so the solver has to go
			// past it, and the clearing shows as a change.
			Vector2 axis(0, 1);
			EXPECT_TRUE(sat_2d_calculate_penetration(a.get(), xa, Vector2(), b.get(), at(touching, 0), Vector2(), Contacts::add, &contacts, false, &axis));
			EXPECT_EQ(axis, Vector2());
			EXPECT_NEAR(contacts.depth(), 0, 1e-5);
		}
		{ // overlapping by 0.25: contacts 0.25 apart, A's point first
			Contacts contacts;
			Vector2 axis;
			// For two circles this puts B at 1.75. A's point then lies at x = 1 and B's at 1.75 -
			// 1 = 0.75, which is the depth of 0.25.
			const Matrix32 xb = at(touching - 0.25f, 0);
			EXPECT_TRUE(sat_2d_calculate_penetration(a.get(), xa, Vector2(), b.get(), xb, Vector2(), Contacts::add, &contacts, false, &axis));
			ASSERT_FALSE(contacts.pairs.empty());
			EXPECT_LE(contacts.pairs.size(), 2u);
			EXPECT_NEAR(contacts.depth(), 0.25, 1e-5);
			for (const auto &p : contacts.pairs) {
				EXPECT_NEAR(p.first.x, reach(row.a, false), 1e-5) << str(p.first);
				EXPECT_NEAR(p.second.x, touching - 0.25f - reach(row.b, true), 1e-5) << str(p.second);
			}
			// The other order gives the same points swapped.
			Contacts swapped;
			EXPECT_TRUE(sat_2d_calculate_penetration(b.get(), xb, Vector2(), a.get(), xa, Vector2(), Contacts::add, &swapped, false));
			ASSERT_EQ(swapped.pairs.size(), contacts.pairs.size());
			// Two contacts may come out in another order when the shapes are swapped. The sum of
			// both y values is the same for a contact and its reversed twin, so sorting by it
			// lines them up for the exact comparison.
			auto by_y = [](const std::pair<Vector2, Vector2> &l, const std::pair<Vector2, Vector2> &r) { return l.first.y + l.second.y < r.first.y + r.second.y; };
			std::sort(contacts.pairs.begin(), contacts.pairs.end(), by_y);
			std::sort(swapped.pairs.begin(), swapped.pairs.end(), by_y);
			for (size_t i = 0; i < swapped.pairs.size(); i++) {
				EXPECT_EQ(swapped.pairs[i].first, contacts.pairs[i].second);
				EXPECT_EQ(swapped.pairs[i].second, contacts.pairs[i].first);
			}
			// The swap flag reverses each pair.
			Contacts flagged;
			// Same shapes in the same order, so the contacts come in the same sequence. This one
			// is compared with contacts already sorted by y.
			EXPECT_TRUE(sat_2d_calculate_penetration(a.get(), xa, Vector2(), b.get(), xb, Vector2(), Contacts::add, &flagged, true));
			ASSERT_EQ(flagged.pairs.size(), contacts.pairs.size());
			for (size_t i = 0; i < flagged.pairs.size(); i++)
				EXPECT_EQ(flagged.pairs[i].first, contacts.pairs[i].second);
		}
	}
}

/* Casts and margins too small to move anything select every variant; each
 * must find what the plain test finds. */
TEST(CollisionSolver2DPairs, EveryVariantAgreesWithThePlainTestOnNegligibleMotions) {
	// Not equal to zero, so the solver takes the path for a moving shape, yet lost to rounding
	// when added to single precision coordinates near 1.
	const Vector2 tiny(1e-12f, 0);
	// Neither shape moving, A alone, B alone and both; with the two margins below that makes eight
	// combinations for each pair and offset.
	const Vector2 motions[4][2] = { { Vector2(), Vector2() }, { tiny, Vector2() }, { Vector2(), tiny }, { tiny, tiny } };
	for (const PairRow &row : pair_rows) {
		std::unique_ptr<Shape2DSW> a = make_unit(row.a, false);
		std::unique_ptr<Shape2DSW> b = make_unit(row.b, true);
		const real_t touching = reach(row.a, false) + reach(row.b, true);
		for (real_t offset : { touching + 0.5f, touching - 0.25f }) {
			// The turn of 0.3 radians and the small shifts in y take the shapes off the axes. The
			// outcome is then no longer known from the offset alone, so the plain call supplies
			// it.
			const Matrix32 xa(0.3f, Vector2(0, 0.1f));
			const Matrix32 xb = at(offset, 0.2f);
			Contacts plain;
			const bool expected = sat_2d_calculate_penetration(a.get(), xa, Vector2(), b.get(), xb, Vector2(), Contacts::add, &plain, false);
			for (int m = 0; m < 4; m++) {
				for (real_t margin : { real_t(0), real_t(1e-12f) }) {
					SCOPED_TRACE(std::to_string(row.a) + "/" + std::to_string(row.b) + " variant " + std::to_string(m) + " margin " + std::to_string(margin) + " offset " + std::to_string(offset));
					Contacts contacts;
					EXPECT_EQ(sat_2d_calculate_penetration(a.get(), xa, motions[m][0], b.get(), xb, motions[m][1], Contacts::add, &contacts, false, nullptr, margin, margin), expected);
					// When the shapes are apart both depths are 0, and the comparison above
					// carries the check.
					EXPECT_NEAR(contacts.depth(), plain.depth(), 1e-4);
				}
			}
		}
	}
}

/* ---- Worked pairs ---- */

TEST(CollisionSolver2DWorked, TwoCirclesMeetOnOneContact) {
	// The radii add up to 2 and the centres are 1.5 apart, so the depth is 0.5. A's point is its
	// rightmost one at x = 1, B's its leftmost at 1.5 - 1 = 0.5.
	CircleShape2DSW a, b;
	a.set_data(1.0);
	b.set_data(1.0);
	Contacts contacts;
	EXPECT_TRUE(sat_2d_calculate_penetration(&a, at(0, 0), Vector2(), &b, at(1.5f, 0), Vector2(), Contacts::add, &contacts, false));
	ASSERT_EQ(contacts.pairs.size(), 1u);
	EXPECT_V2_NEAR(contacts.pairs[0].first, Vector2(1, 0), 1e-6);
	EXPECT_V2_NEAR(contacts.pairs[0].second, Vector2(0.5f, 0), 1e-6);
}

// The table above lists this pair with the circle first. Here the capsule is A, and its point must
// still come first in the contact, whatever order the solver works in. The capsule's flat side
// stands at x = 1, so the numbers equal those of two circles.
TEST(CollisionSolver2DWorked, CapsuleBeforeCircleKeepsTheCallersOrder) {
	CapsuleShape2DSW capsule;
	capsule.set_data(Vector2(1, 2));
	CircleShape2DSW circle;
	circle.set_data(1.0);
	Contacts contacts;
	EXPECT_TRUE(sat_2d_calculate_penetration(&capsule, at(0, 0), Vector2(), &circle, at(1.5f, 0), Vector2(), Contacts::add, &contacts, false));
	ASSERT_EQ(contacts.pairs.size(), 1u);
	EXPECT_V2_NEAR(contacts.pairs[0].first, Vector2(1, 0), 1e-6);
	EXPECT_V2_NEAR(contacts.pairs[0].second, Vector2(0.5f, 0), 1e-6);
}

TEST(CollisionSolver2DWorked, BoxesFaceToFaceGiveTheTwoInnerCorners) {
	RectangleShape2DSW a, b;
	a.set_data(Vector2(1, 1));
	b.set_data(Vector2(1, 1));
	Contacts contacts;
	EXPECT_TRUE(sat_2d_calculate_penetration(&a, at(0, 0), Vector2(), &b, at(1.5f, 0.5f), Vector2(), Contacts::add, &contacts, false));
	ASSERT_EQ(contacts.pairs.size(), 2u);
	// The order in which the two contacts are reported is not part of what is tested.
	std::sort(contacts.pairs.begin(), contacts.pairs.end(), [](const auto &l, const auto &r) { return l.first.y < r.first.y; });
	EXPECT_V2_NEAR(contacts.pairs[0].first, Vector2(1, -0.5f), 1e-6);
	EXPECT_V2_NEAR(contacts.pairs[0].second, Vector2(0.5f, -0.5f), 1e-6);
	EXPECT_V2_NEAR(contacts.pairs[1].first, Vector2(1, 1), 1e-6);
	EXPECT_V2_NEAR(contacts.pairs[1].second, Vector2(0.5f, 1), 1e-6);
}

// The centres are 2.5 apart and the radii add up to 2, which leaves a gap of 0.5. The margins make
// the radii 1.5 and 1.25, together 2.75, so the depth is 0.25. The points lie on the grown
// outlines: 1.5 for A and 2.5 - 1.25 = 1.25 for B. The first call reports nothing, so one contact
// is expected in all.
TEST(CollisionSolver2DWorked, AMarginGrowsTheShapesUntilTheyMeet) {
	CircleShape2DSW a, b;
	a.set_data(1.0);
	b.set_data(1.0);
	Contacts contacts;
	EXPECT_FALSE(sat_2d_calculate_penetration(&a, at(0, 0), Vector2(), &b, at(2.5f, 0), Vector2(), Contacts::add, &contacts, false));
	EXPECT_TRUE(sat_2d_calculate_penetration(&a, at(0, 0), Vector2(), &b, at(2.5f, 0), Vector2(), Contacts::add, &contacts, false, nullptr, 0.5f, 0.25f));
	ASSERT_EQ(contacts.pairs.size(), 1u);
	EXPECT_V2_NEAR(contacts.pairs[0].first, Vector2(1.5f, 0), 1e-6);
	EXPECT_V2_NEAR(contacts.pairs[0].second, Vector2(1.25f, 0), 1e-6);
}

// At rest the circles cover -1 to 1 and 4 to 6 in x. Moving A by 4 stretches its range to -1 to 5,
// and moving B by -4 stretches its range to 0 to 6, so either motion alone makes them meet. Only
// the return values are checked, as contacts fills up across the calls.
TEST(CollisionSolver2DWorked, AMotionSweepsIntoTheOtherShape) {
	CircleShape2DSW a, b;
	a.set_data(1.0);
	b.set_data(1.0);
	Contacts contacts;
	EXPECT_FALSE(sat_2d_calculate_penetration(&a, at(0, 0), Vector2(), &b, at(5, 0), Vector2(), Contacts::add, &contacts, false));
	EXPECT_TRUE(sat_2d_calculate_penetration(&a, at(0, 0), Vector2(4, 0), &b, at(5, 0), Vector2(), Contacts::add, &contacts, false));
	EXPECT_TRUE(sat_2d_calculate_penetration(&a, at(0, 0), Vector2(), &b, at(5, 0), Vector2(-4, 0), Contacts::add, &contacts, false));
	// Sweeping the other way stays apart.
	EXPECT_FALSE(sat_2d_calculate_penetration(&a, at(0, 0), Vector2(-4, 0), &b, at(5, 0), Vector2(), Contacts::add, &contacts, false));
	// Moving sideways past the other circle is caught by the motion's normal.
	EXPECT_FALSE(sat_2d_calculate_penetration(&a, at(0, 0), Vector2(0, 4), &b, at(5, 0), Vector2(), Contacts::add, &contacts, false));
}

/* ---- The cached axis ---- */

TEST(CollisionSolver2DCachedAxis, IsTriedFirstWrittenBackAndCleared) {
	CircleShape2DSW a, b;
	a.set_data(1.0);
	b.set_data(1.0);
	Contacts contacts;

	// Along this axis A covers -1 to 1 and B, centred at 3 * 0.8 = 2.4, covers 1.4 to 3.4. The
	// axis the circles yield themselves would be (-1, 0), so getting this one back unchanged shows
	// that it was tried first.
	Vector2 axis(0.8f, 0.6f); // separates (3, 0) from the origin
	EXPECT_FALSE(sat_2d_calculate_penetration(&a, at(0, 0), Vector2(), &b, at(3, 0), Vector2(), Contacts::add, &contacts, false, &axis));
	EXPECT_EQ(axis, Vector2(0.8f, 0.6f));

	// Along (0, 1) both circles cover -1 to 1, so the solver moves on to the line between the
	// centres and writes that back.
	axis = Vector2(0.000001f, 0); // degenerate: tested as (0, 1), which does not separate here
	EXPECT_FALSE(sat_2d_calculate_penetration(&a, at(0, 0), Vector2(), &b, at(3, 0), Vector2(), Contacts::add, &contacts, false, &axis));
	EXPECT_EQ(axis, Vector2(-1, 0));
	axis = Vector2(0.000001f, 0); // and it comes back as (0, 1) when it separates
	EXPECT_FALSE(sat_2d_calculate_penetration(&a, at(0, 0), Vector2(), &b, at(0, 3), Vector2(), Contacts::add, &contacts, false, &axis));
	EXPECT_EQ(axis, Vector2(0, 1));

	// An overlap found without a callback leaves the axis as it was. A non-zero axis after a true
	// result therefore does not mean that it separates the shapes.
	axis = Vector2(1, 0); // overlapping, no callback: kept
	EXPECT_TRUE(sat_2d_calculate_penetration(&a, at(0, 0), Vector2(), &b, at(1, 0), Vector2(), nullptr, nullptr, false, &axis));
	EXPECT_EQ(axis, Vector2(1, 0));
	EXPECT_TRUE(sat_2d_calculate_penetration(&a, at(0, 0), Vector2(), &b, at(1, 0), Vector2(), Contacts::add, &contacts, false, &axis));
	EXPECT_EQ(axis, Vector2());
	// The calls that found the circles apart added nothing and the one without a callback could
	// not, so the single contact comes from the last call.
	EXPECT_TRUE(contacts.pairs.size() == 1);
}

/* ---- Degenerate inputs ---- */

TEST(CollisionSolver2DRefused, DegenerateAxesAndTransforms) {
	{ // a segment of zero length is tested along (0, 1)
		// Both ends coincide, so the segment has no direction to take a normal from. At (0, 3) it
		// projects to 3 against the circle's -1 to 1 and is apart; at (0, 0.5) it lies inside the
		// circle.
		SegmentShape2DSW point;
		point.set_data(Rect2(0, 0, 0, 0));
		CircleShape2DSW circle;
		circle.set_data(1.0);
		Vector2 axis;
		EXPECT_FALSE(sat_2d_calculate_penetration(&point, at(0, 3), Vector2(), &circle, at(0, 0), Vector2(), nullptr, nullptr, false, &axis));
		EXPECT_EQ(axis, Vector2(0, 1));
		EXPECT_TRUE(sat_2d_calculate_penetration(&point, at(0, 0.5f), Vector2(), &circle, at(0, 0), Vector2(), nullptr, nullptr, false));
	}
	{ // a rectangle squashed flat reports from its inverse and goes on
		CircleShape2DSW circle;
		circle.set_data(1.0);
		RectangleShape2DSW rect;
		rect.set_data(Vector2(1, 1));
		// Has to exist before the solver is called, to catch the report.
		ReportCapture capture;
		Contacts contacts;
		// At the origin no axis of the flattened rectangle separates the pair, so
		// the circle's test against its corners needs the inverse.
		sat_2d_calculate_penetration(&circle, at(0, 0), Vector2(), &rect, Matrix32(0, 0, 0, 0, 0, 0), Vector2(), Contacts::add, &contacts, false);
		// Neither the result nor the contacts are checked, only that a single report was made. Its
		// text is compared whole, so rewording the condition in the code that inverts the matrix
		// breaks this test.
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().error, "Condition ' det==0 ' is true.");
	}
	{ // a NaN projection never separates and never becomes the contact axis
		// Every ordered comparison with NaN is false, so no gap is found and no depth counts as
		// the smallest so far. The result is false with an empty axis, so a caller cannot take
		// every false to mean that a separating axis was written.
		CircleShape2DSW a, b;
		a.set_data(1.0);
		b.set_data(1.0);
		const real_t nan = std::numeric_limits<real_t>::quiet_NaN();
		Contacts contacts;
		Vector2 axis;
		EXPECT_FALSE(sat_2d_calculate_penetration(&a, at(nan, 0), Vector2(), &b, at(0, 0), Vector2(), Contacts::add, &contacts, false, &axis));
		EXPECT_TRUE(contacts.pairs.empty());
		EXPECT_EQ(axis, Vector2());
	}
}

/* ---- The dispatcher ---- */

TEST(CollisionSolver2DDispatch, LineAgainstCircleInEitherOrder) {
	// The line has the normal (0, 1) at distance 1, so its surface is y = 1 and the solid side
	// lies below. The circle at y = 0.5 reaches down to -0.5. That lowest point is B's contact,
	// and its projection onto the line, (0, 1), is A's.
	LineShape2DSW line;
	line.set_data(variant_array({ Vector2(0, 1), 1.0 }));
	CircleShape2DSW circle;
	circle.set_data(1.0);
	Contacts contacts;
	EXPECT_TRUE(CollisionSolver2DSW::solve(&line, at(0, 0), Vector2(), &circle, at(0, 0.5f), Vector2(), Contacts::add, &contacts));
	ASSERT_EQ(contacts.pairs.size(), 1u);
	EXPECT_V2_NEAR(contacts.pairs[0].first, Vector2(0, 1), 1e-6);
	EXPECT_V2_NEAR(contacts.pairs[0].second, Vector2(0, -0.5f), 1e-6);
	Contacts swapped;
	EXPECT_TRUE(CollisionSolver2DSW::solve(&circle, at(0, 0.5f), Vector2(), &line, at(0, 0), Vector2(), Contacts::add, &swapped));
	ASSERT_EQ(swapped.pairs.size(), 1u);
	EXPECT_EQ(swapped.pairs[0].first, contacts.pairs[0].second);
	EXPECT_EQ(swapped.pairs[0].second, contacts.pairs[0].first);
	// Wholly in front of the line: nothing.
	EXPECT_FALSE(CollisionSolver2DSW::solve(&line, at(0, 0), Vector2(), &circle, at(0, 3), Vector2(), Contacts::add, &contacts));
}

// The ray is 5 long and points along its own +y, so from (0, -3) its tip is at (0, 2). It enters
// the rectangle at y = -1. The contact joins the tip to that entry point, not the ray's origin to
// it.
TEST(CollisionSolver2DDispatch, RayAgainstRectangleHitsAndMisses) {
	RayShape2DSW ray;
	ray.set_data(5.0);
	RectangleShape2DSW rect;
	rect.set_data(Vector2(1, 1));
	Contacts contacts;
	Vector2 axis;
	EXPECT_TRUE(CollisionSolver2DSW::solve(&ray, at(0, -3), Vector2(), &rect, at(0, 0), Vector2(), Contacts::add, &contacts, &axis));
	ASSERT_EQ(contacts.pairs.size(), 1u);
	EXPECT_V2_NEAR(contacts.pairs[0].first, Vector2(0, 2), 1e-6);
	EXPECT_V2_NEAR(contacts.pairs[0].second, Vector2(0, -1), 1e-6);
	EXPECT_EQ(axis, Vector2());
	Contacts swapped;
	EXPECT_TRUE(CollisionSolver2DSW::solve(&rect, at(0, 0), Vector2(), &ray, at(0, -3), Vector2(), Contacts::add, &swapped));
	ASSERT_EQ(swapped.pairs.size(), 1u);
	EXPECT_EQ(swapped.pairs[0].first, contacts.pairs[0].second);
	// A miss writes the ray's direction as the separating axis.
	EXPECT_FALSE(CollisionSolver2DSW::solve(&ray, Matrix32(0, 0, 0, 2, 5, -3), Vector2(), &rect, at(0, 0), Vector2(), Contacts::add, &contacts, &axis));
	// This ray stands at x = 5, clear of the rectangle, which ends at x = 1. Its y axis has length
	// 2, yet the axis comes back with length 1, so the direction is normalised first.
	EXPECT_EQ(axis, Vector2(0, 1));
}

// All shapes of the refused pairs share one origin, so the false result comes from their kinds and
// not from distance.
TEST(CollisionSolver2DDispatch, LinesRaysAndConcavePairsNeverCollide) {
	LineShape2DSW line;
	line.set_data(variant_array({ Vector2(0, 1), 0.0 }));
	RayShape2DSW ray;
	ray.set_data(5.0);
	ConcavePolygonShape2DSW concave;
	// Points are taken two by two, so this polygon is a single segment along x.
	concave.set_data(v2_array({ Vector2(-1, 0), Vector2(1, 0) }));
	const std::pair<const Shape2DSW *, const Shape2DSW *> rows[] = { { &line, &line }, { &line, &ray }, { &ray, &line }, { &ray, &ray }, { &concave, &concave } };
	for (const auto &row : rows) {
		Contacts contacts;
		EXPECT_FALSE(CollisionSolver2DSW::solve(row.first, at(0, 0), Vector2(), row.second, at(0, 0), Vector2(), Contacts::add, &contacts));
		EXPECT_TRUE(contacts.pairs.empty());
	}
	// Line and ray reach a concave polygon through its supports and its segment test.
	Contacts contacts;
	// The line's surface is raised to y = 0.5, which puts the segment at y = 0 behind it.
	EXPECT_TRUE(CollisionSolver2DSW::solve(&line, at(0, 0.5f), Vector2(), &concave, at(0, 0), Vector2(), Contacts::add, &contacts));
	// The ray runs down from (0.5, -1) to y = 4 and crosses the segment at x = 0.5.
	EXPECT_TRUE(CollisionSolver2DSW::solve(&concave, at(0, 0), Vector2(), &ray, at(0.5f, -1), Vector2(), Contacts::add, &contacts));
}

// The expected answer is built by solving the convex shape against each segment on its own. The
// dispatcher must then find the same result and the same number of contacts, so its culling may
// not skip an overlapping segment, nor may one be reported twice.
TEST(CollisionSolver2DDispatch, ConcaveAgainstEachConvexKindMatchesItsSegmentsOneByOne) {
	std::mt19937 rng(66);
	std::uniform_real_distribution<float> pos(-6, 6);
	DVector<Vector2> soup;
	std::vector<std::pair<Vector2, Vector2>> segments;
	for (int i = 0; i < 40; i++) {
		Vector2 p(pos(rng), pos(rng));
		// The second end lies at most 6 * 0.25 = 1.5 from the first on each axis, so the segments
		// are short compared with the area of 12 by 12 that they are spread over.
		Vector2 q = p + Vector2(pos(rng), pos(rng)) * 0.25f;
		soup.push_back(p);
		soup.push_back(q);
		segments.emplace_back(p, q);
	}
	ConcavePolygonShape2DSW concave;
	concave.set_data(soup);
	// The polygon is turned and shifted as well, so the convex shape has to be brought into its
	// space correctly for the culling to find the right segments.
	const Matrix32 xb(0.5f, Vector2(0.5f, -0.25f));
	int hits = 0, misses = 0;
	for (int type = PS::SHAPE_SEGMENT; type <= PS::SHAPE_CONVEX_POLYGON; type++) {
		std::unique_ptr<Shape2DSW> convex = make_unit(PS::ShapeType(type), false);
		for (int trial = 0; trial < 30; trial++) {
			const Matrix32 xa(pos(rng), Vector2(pos(rng), pos(rng)));
			bool expected = false;
			size_t expected_contacts = 0;
			for (const auto &s : segments) {
				// The normal is worked out here from the segment's direction, since this
				// constructor takes it as an argument.
				SegmentShape2DSW segment(s.first, s.second, (s.second - s.first).normalized().tangent());
				Contacts one;
				if (sat_2d_calculate_penetration(convex.get(), xa, Vector2(), &segment, xb, Vector2(), Contacts::add, &one, false)) {
					expected = true;
					expected_contacts += one.pairs.size();
				}
			}
			Contacts contacts;
			EXPECT_EQ(CollisionSolver2DSW::solve(convex.get(), xa, Vector2(), &concave, xb, Vector2(), Contacts::add, &contacts), expected) << type;
			EXPECT_EQ(contacts.pairs.size(), expected_contacts) << type;
			// The reverse order without a callback has to give the same yes or no.
			EXPECT_EQ(CollisionSolver2DSW::solve(&concave, xb, Vector2(), convex.get(), xa, Vector2(), nullptr, nullptr), expected) << type;
			(expected ? hits : misses)++;
		}
	}
	// Guards against a scene in which nearly every trial ends the same way, where the comparisons
	// above would prove little.
	EXPECT_GT(hits, 10);
	EXPECT_GT(misses, 10);
}

// The polygon is a wall at x = 0. From x = 5 the circle's motion carries it through to -5, but its
// box at rest covers 4 to 6 and misses the wall, so the segment is not tested at all. From 0.5 the
// resting box covers -0.5 to 1.5, the segment is tested, and contacts follow. A caller must not
// rely on the motion alone to find a concave shape.
TEST(CollisionSolver2DDispatch, TheCullBoxCoversTheConvexShapeAtRestOnly) {
	ConcavePolygonShape2DSW concave;
	concave.set_data(v2_array({ Vector2(0, -5), Vector2(0, 5) }));
	CircleShape2DSW circle;
	circle.set_data(1.0);
	Contacts contacts;
	EXPECT_FALSE(CollisionSolver2DSW::solve(&circle, at(5, 0), Vector2(-10, 0), &concave, at(0, 0), Vector2(), Contacts::add, &contacts));
	EXPECT_TRUE(CollisionSolver2DSW::solve(&circle, at(0.5f, 0), Vector2(-10, 0), &concave, at(0, 0), Vector2(), Contacts::add, &contacts));
	EXPECT_FALSE(contacts.pairs.empty());
}

// The polygon is a square ending at x = 1 and the rectangle begins at 2.25 - 1 = 1.25, so they are
// 0.25 apart. The polygon's margin of 0.5 moves its side to 1.5 and makes them overlap by 0.25.
// When the arguments trade places the margin must go with the polygon; left in its old position,
// it would grow the wrong shape.
TEST(CollisionSolver2DDispatch, MarginsFollowTheirShapesThroughTheReordering) {
	ConvexPolygonShape2DSW polygon;
	polygon.set_data(v2_array({ Vector2(-1, -1), Vector2(1, -1), Vector2(1, 1), Vector2(-1, 1) }));
	RectangleShape2DSW rect;
	rect.set_data(Vector2(1, 1));
	Contacts forward, backward;
	EXPECT_TRUE(CollisionSolver2DSW::solve(&polygon, at(0, 0), Vector2(), &rect, at(2.25f, 0), Vector2(), Contacts::add, &forward, nullptr, 0.5f, 0));
	EXPECT_TRUE(CollisionSolver2DSW::solve(&rect, at(2.25f, 0), Vector2(), &polygon, at(0, 0), Vector2(), Contacts::add, &backward, nullptr, 0, 0.5f));
	ASSERT_EQ(forward.pairs.size(), backward.pairs.size());
	ASSERT_FALSE(forward.pairs.empty());
	// No sorting here: both calls are expected to report the contacts in the same sequence, each
	// with its points reversed.
	for (size_t i = 0; i < forward.pairs.size(); i++) {
		EXPECT_EQ(forward.pairs[i].first, backward.pairs[i].second);
		EXPECT_EQ(forward.pairs[i].second, backward.pairs[i].first);
		EXPECT_NEAR(forward.pairs[i].first.x, 1.5f, 1e-6);
	}
	// The margin given to the rectangle instead does not reach.
	EXPECT_FALSE(CollisionSolver2DSW::solve(&rect, at(2.75f, 0), Vector2(), &polygon, at(0, 0), Vector2(), Contacts::add, &backward, nullptr, 0.5f, 0));
}

} // namespace
