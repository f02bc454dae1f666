// Path2D and PathFollow2D: the path's curve and its connection, followers at
// offsets and unit offsets along curves baked by Curve2D (looping, clamped,
// rotated along the travel, linear and cubic), the empty curve, a follower
// under another parent, the dynamic properties, and the debug drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "scene/2d/path_2d.h"
#include "tests/scene/2d/canvas_probe.h"
#include "tests/support/report_capture.h"

namespace {

// No handles are given, so the baked curve runs straight from one point to the other, and its
// length is the distance between them to within the baking error.
Ref<Curve2D> line_curve(const Vector2 &p_from, const Vector2 &p_to) {
	Ref<Curve2D> c = memnew(Curve2D);
	c->add_point(p_from);
	c->add_point(p_to);
	return c;
}

// Gives each test a straight path 100 long on the x axis, already in the tree, with one follower
// at its defaults. Looping and rotation start switched on, so tests that need plain placement turn
// them off first.
class PathFollow2DTest : public CanvasFixture {
protected:
	Path2D *path = nullptr;
	// Owned by path as its child, so a test that takes it out must put it back before TearDown.
	PathFollow2D *follow = nullptr;

	void SetUp() override {
		CanvasFixture::SetUp();
		path = memnew(Path2D);
		// The curve is in place before the path joins the tree, because the follower is first
		// placed on entering.
		path->set_curve(line_curve(Vector2(0, 0), Vector2(100, 0)));
		follow = memnew(PathFollow2D);
		path->add_child(follow);
		root()->add_child(path);
	}
	void TearDown() override {
		// Deleting the path also deletes the follower below it. This comes before the base
		// teardown, undoing SetUp in reverse.
		memdelete(path);
		CanvasFixture::TearDown();
	}
};

/* The baked polyline of a straight two-point curve is within a few hundredths
 * of a pixel of the line; placements on it are checked to a tenth. */
void expect_near(const Vector2 &p_got, const Vector2 &p_want, float p_tol = 0.1) {
	// Each axis is checked on its own, so the tolerance bounds a square around the wanted point,
	// not a circle.
	EXPECT_NEAR(p_got.x, p_want.x, p_tol);
	EXPECT_NEAR(p_got.y, p_want.y, p_tol);
}

} // namespace

TEST_F(CanvasFixture, Path2DHoldsItsCurveAndItsConnection) {
	Path2D *p = memnew(Path2D);
	// Holding a Ref keeps this curve alive after the path lets go of it, so its connections can
	// still be queried below.
	Ref<Curve2D> first = p->get_curve();
	ASSERT_TRUE(first.is_valid());
	EXPECT_EQ(first->get_point_count(), 0);
	EXPECT_TRUE(first->is_connected("changed", p, "_curve_changed"));
	Ref<Curve2D> second = memnew(Curve2D);
	p->set("curve", second);
	EXPECT_FALSE(first->is_connected("changed", p, "_curve_changed"));
	EXPECT_TRUE(second->is_connected("changed", p, "_curve_changed"));
	// A null curve is accepted: the old one is disconnected and nothing takes its place.
	p->set_curve(Ref<Curve2D>());
	EXPECT_FALSE(second->is_connected("changed", p, "_curve_changed"));
	EXPECT_TRUE(p->get_curve().is_null());
	memdelete(p);
}

// On a length of about 100, looping turns 130 into 30 and -10 into 90, while clamping turns them
// into 100 and 0.
TEST_F(PathFollow2DTest, OffsetsWrapOrClampAlongAStraightPath) {
	const struct {
		const char *what;
		float offset;
		bool loop;
		Vector2 pos;
	} rows[] = {
		{ "inside", 25, true, Vector2(25, 0) },
		{ "wrapped past the end", 130, true, Vector2(30, 0) },
		{ "wrapped below zero", -10, true, Vector2(90, 0) },
		{ "clamped past the end", 130, false, Vector2(100, 0) },
		{ "clamped below zero", -10, false, Vector2(0, 0) },
	};
	follow->set_rotate(false);
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		// Loop has to be set before the offset, since changing it does not move the follower;
		// set_offset does the placing.
		follow->set_loop(row.loop);
		follow->set_offset(row.offset);
		expect_near(follow->get_pos(), row.pos);
		EXPECT_EQ(follow->get_offset(), row.offset); // the stored offset is not wrapped
		// The unit offset comes from the stored offset, so it can leave the range 0 to 1: 130 on a
		// length of 100 reads as 1.3, even when the position is clamped.
		EXPECT_NEAR(follow->get_unit_offset(), row.offset / path->get_curve()->get_baked_length(), 1e-6);
	}
	follow->set_loop(true);
	follow->set_unit_offset(0.5);
	EXPECT_FLOAT_EQ(follow->get_offset(), 0.5f * path->get_curve()->get_baked_length());
	expect_near(follow->get_pos(), Vector2(50, 0));
	follow->set("unit_offset", 0.75);
	expect_near(follow->get_pos(), Vector2(75, 0));

	// Without rotation the offsets add to x and y and the rotation stays.
	follow->set_rot(1.0);
	// The shift setters place the follower at once, with no set_offset in between: from (75, 0),
	// shifts of 3 and 4 lead to (78, 4).
	follow->set_h_offset(3);
	follow->set_v_offset(4);
	expect_near(follow->get_pos(), Vector2(78, 4));
	EXPECT_FLOAT_EQ(follow->get_rot(), 1.0);
}

// The shift of 10 goes across the travel. Along y the direction is (0, 1) and its normal (-1, 0),
// so offset 50 lands on (-10, 50). Past the end, both the position and the look-ahead point clamp
// to (100, 0); the direction between them is zero, so the shift vanishes as well.
TEST_F(PathFollow2DTest, RotationTurnsTheFollowerAlongTheTravel) {
	const struct {
		const char *what;
		Vector2 to;
		float offset;
		Vector2 pos;
		float rot;
	} rows[] = {
		{ "along x", Vector2(100, 0), 50, Vector2(50, 10), 0 },
		{ "along y", Vector2(0, 100), 50, Vector2(-10, 50), -Math_PI / 2 },
		{ "within the look-ahead of the end", Vector2(100, 0), 98, Vector2(98, 10), 0 },
		{ "past the end: no direction", Vector2(100, 0), 200, Vector2(100, 0), 0 },
	};
	// Clamping is what makes offset 200 stop at the end; with looping it would wrap back to the
	// start and have a direction again.
	follow->set_loop(false);
	follow->set_cubic_interpolation(false);
	follow->set_v_offset(10);
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		// The curve is swapped first, so that the set_offset after it places the follower on the
		// new one.
		path->set_curve(line_curve(Vector2(), row.to));
		follow->set_offset(row.offset);
		expect_near(follow->get_pos(), row.pos);
		EXPECT_NEAR(follow->get_rot(), row.rot, 1e-5);
	}
}

// A curved path: the follower lands on the baked curve and its x axis points
// to the look-ahead point, for both interpolations, with shifts along and
// across the travel.
TEST_F(PathFollow2DTest, FollowsABakedBezierCurve) {
	Ref<Curve2D> c = memnew(Curve2D);
	c->add_point(Vector2(0, 0), Vector2(), Vector2(60, -80));
	c->add_point(Vector2(200, 50), Vector2(-40, -90), Vector2(40, 90));
	c->add_point(Vector2(300, 300));
	path->set_curve(c);
	float length = c->get_baked_length();
	// With more than 300 to travel, an offset at nine tenths leaves over 30 to the end, so the
	// look-ahead of 6 stays on the curve and no clamping enters the expected values.
	ASSERT_GT(length, 300);
	// The expected values below repeat these three numbers as literals; change them together.
	follow->set_lookahead(6);
	follow->set_h_offset(2);
	follow->set_v_offset(-3);
	for (bool cubic : { false, true }) {
		follow->set_cubic_interpolation(cubic);
		for (float o : { 0.0f, 17.5f, length * 0.4f, length * 0.9f, length + 40 }) {
			SCOPED_TRACE(std::to_string(o) + (cubic ? " cubic" : " linear"));
			follow->set_offset(o);
			// Repeats the follower's own wrapping, so length + 40 is expected at about 40.
			float wrapped = Math::fposmod(o, length);
			Vector2 on = c->interpolate_baked(wrapped, cubic);
			// The direction is the chord to the point 6 further along, not the tangent. Both ends
			// must use the same interpolation as the follower, or the axes drift apart from the
			// expected ones.
			Vector2 dir = (c->interpolate_baked(wrapped + 6, cubic) - on).normalized();
			Matrix32 m = follow->get_transform();
			expect_near(m.elements[0], dir, 1e-4);
			// The y axis is the x axis after a quarter turn, (x, y) to (-y, x), so a direction of
			// (1, 0) gives (0, 1).
			expect_near(m.elements[1], Vector2(-dir.y, dir.x), 1e-4);
			// The origin is the curve point moved 2 along the direction and -3 along its normal.
			expect_near(m.elements[2], on + dir * 2 + Vector2(-dir.y, dir.x) * -3, 1e-3);
		}
	}
	// The cubic and linear placements differ between baked points.
	follow->set_offset(17.5);
	// The loop ended with cubic switched on, so this is the cubic placement.
	Vector2 cubic_pos = follow->get_pos();
	follow->set_cubic_interpolation(false);
	// Setting the same offset again is not skipped; it is needed here because switching the
	// interpolation leaves the follower where it was.
	follow->set_offset(17.5);
	EXPECT_NE(follow->get_pos(), cubic_pos);
}

TEST_F(PathFollow2DTest, StoredSettingsWaitForTheNextOffset) {
	follow->set_rotate(false);
	follow->set_offset(50);
	Vector2 before = follow->get_pos();
	follow->set_loop(false);
	follow->set_cubic_interpolation(false);
	follow->set("lookahead", 10.0);
	follow->set("loop", true);
	follow->set("cubic_interp", true);
	// The end moves from (100, 0) to (0, 100), which turns the path onto the y axis.
	path->get_curve()->set_point_pos(1, Vector2(0, 100)); // not listened to
	// Exact equality is right here, because nothing has been recomputed since the position was
	// read.
	EXPECT_EQ(follow->get_pos(), before);
	follow->set_offset(50);
	expect_near(follow->get_pos(), Vector2(0, 50));
	EXPECT_EQ(follow->get_lookahead(), 10.0f);
	EXPECT_TRUE(follow->has_loop());
	EXPECT_TRUE(follow->get_cubic_interpolation());

	// Without a curve the follower keeps its place.
	path->set_curve(Ref<Curve2D>());
	follow->set_offset(10);
	expect_near(follow->get_pos(), Vector2(0, 50));
	// With no curve there is no length to divide by, so the unit offset reads 0 although the
	// stored offset is 10.
	EXPECT_EQ(follow->get_unit_offset(), 0);
}

// An empty curve differs from a null one: the follower still asks it for a position, gets
// Vector2() with an error report, and adds its shifts to that, giving (3, 4).
TEST_F(PathFollow2DTest, EmptyCurvePlacesTheFollowerAtItsOffsets) {
	path->set_curve(memnew(Curve2D));
	ReportCapture reports;
	follow->set_rotate(false);
	follow->set_h_offset(3);
	follow->set_v_offset(4);
	expect_near(follow->get_pos(), Vector2(3, 4));
	ASSERT_FALSE(reports.empty());
	// The text holds the condition as spelled in the source, spaces included, so rewording that
	// check changes this string.
	EXPECT_EQ(reports.last().error, "Condition ' pc==0 ' is true. returned: Vector2()");
	follow->set_rot(1);
	// Turning rotation on places the follower at once. Two equal points give no direction, so the
	// shifts drop out and the rotation of 1 set just before becomes 0.
	follow->set_rotate(true);
	expect_near(follow->get_pos(), Vector2(0, 0));
	EXPECT_EQ(follow->get_rot(), 0);
}

TEST_F(CanvasFixture, FollowerOutsideAPathNeverMoves) {
	Node2D *other = memnew(Node2D);
	PathFollow2D *f = memnew(PathFollow2D);
	f->set_pos(Vector2(7, 7));
	other->add_child(f);
	root()->add_child(other);
	f->set_offset(10);
	// Without a path there is no length to scale by, so this is ignored and the offset stays at
	// 10.
	f->set_unit_offset(0.5);
	f->set_rotate(true);
	EXPECT_EQ(f->get_pos(), Vector2(7, 7));
	EXPECT_EQ(f->get_offset(), 10.0f);
	EXPECT_EQ(f->get_unit_offset(), 0);
	EXPECT_EQ(f->get_configuration_warning(), String());
	// Frees f along with its parent; the pointer is given a new follower below.
	memdelete(other);

	// Outside the tree nothing moves either, and the unit offset is refused.
	Path2D *p = memnew(Path2D);
	p->set_curve(line_curve(Vector2(), Vector2(100, 0)));
	f = memnew(PathFollow2D);
	p->add_child(f);
	f->set_unit_offset(0.5);
	EXPECT_EQ(f->get_offset(), 0);
	// The offset is stored even though nothing can be placed yet, which is why entering the tree
	// later lands on 40.
	f->set_offset(40);
	EXPECT_EQ(f->get_pos(), Vector2());
	root()->add_child(p); // placed on entering
	expect_near(f->get_pos(), Vector2(40, 0));
	memdelete(p);
}

TEST_F(PathFollow2DTest, DynamicPropertiesInOrder) {
	// A category entry heads the properties of one class. The flag turns on at the PathFollow2D
	// heading and off at the next one, so the entries between are kept in order.
	auto own_properties = [](Object *p_object) {
		List<PropertyInfo> list;
		p_object->get_property_list(&list);
		std::vector<PropertyInfo> out;
		bool mine = false;
		for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
			const PropertyInfo &pi = e->get();
			if (pi.usage & PROPERTY_USAGE_CATEGORY)
				mine = pi.name == "PathFollow2D";
			else if (mine)
				out.push_back(pi);
		}
		return out;
	};
	std::vector<PropertyInfo> props = own_properties(follow);
	// The upper end of the offset range follows the baked length of the current curve. The unit
	// offset has editor usage alone, being derived from the offset that is stored.
	const struct {
		const char *name;
		Variant::Type type;
		PropertyHint hint;
		String hint_string;
		uint32_t usage;
	} want[] = {
		{ "offset", Variant::REAL, PROPERTY_HINT_RANGE, "0," + rtos(path->get_curve()->get_baked_length()) + ",0.01", PROPERTY_USAGE_DEFAULT },
		{ "unit_offset", Variant::REAL, PROPERTY_HINT_RANGE, "0,1,0.0001", PROPERTY_USAGE_EDITOR },
		{ "h_offset", Variant::REAL, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT },
		{ "v_offset", Variant::REAL, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT },
		{ "rotate", Variant::BOOL, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT },
		{ "cubic_interp", Variant::BOOL, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT },
		{ "loop", Variant::BOOL, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT },
		{ "lookahead", Variant::REAL, PROPERTY_HINT_RANGE, "0.001,1024.0,0.001", PROPERTY_USAGE_DEFAULT },
	};
	// Then only the object's own "script/script".
	ASSERT_EQ(props.size(), std::size(want) + 1);
	EXPECT_EQ(props.back().name, "script/script");
	for (size_t i = 0; i < std::size(want); i++) {
		SCOPED_TRACE(want[i].name);
		EXPECT_EQ(props[i].name, want[i].name);
		EXPECT_EQ(props[i].type, want[i].type);
		EXPECT_EQ(props[i].hint, want[i].hint);
		EXPECT_EQ(props[i].hint_string, want[i].hint_string);
		EXPECT_EQ(props[i].usage, want[i].usage);
	}
	// Away from its path the follower has no length to offer, so the range falls back to a fixed
	// 10000.
	path->remove_child(follow);
	EXPECT_EQ(own_properties(follow)[0].hint_string, "0,10000,0.01");
	// Starts as true, so the check proves that the failed lookup wrote false.
	bool valid = true;
	follow->get("no_such", &valid);
	EXPECT_FALSE(valid);
	// Hands the follower back to the path, which frees it in TearDown.
	path->add_child(follow);
}

TEST_F(CanvasFixture, Path2DDrawsItsCurveOnlyForDebugging) {
	Path2D *p = memnew(Path2D);
	p->set_curve(line_curve(Vector2(), Vector2(80, 0)));
	root()->add_child(p);
	// Each curve point draws eight lines, so two points give 16, counting the span after the last
	// point.
	const struct {
		const char *what;
		bool editor, navigation;
		size_t lines;
	} rows[] = {
		{ "running game", false, false, 0 },
		{ "editor", true, false, 16 },
		{ "navigation debugging", false, true, 16 },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		tree->set_editor_hint(row.editor);
		tree->set_debug_navigation_hint(row.navigation);
		// Drawing happens when a frame handles a queued redraw, so the hints are set first, then
		// the redraw is queued, and the frame runs last.
		p->update();
		s->clear_calls();
		frame();
		std::vector<std::vector<Variant>> lines = calls_of("canvas_item_add_line");
		ASSERT_EQ(lines.size(), row.lines);
		if (row.lines) {
			// The first line ends an eighth of the way through the first span. Asking the curve
			// for that point avoids assuming even spacing along the span.
			Vector2 first = p->get_curve()->interpolate(0, 0.125);
			EXPECT_EQ(lines[0], std::vector<Variant>({ p->get_canvas_item(), Vector2(0, 0), first, Color(0.5, 0.6, 1.0, 0.7), 2.0, false }));
			EXPECT_EQ(lines[15][1], lines[15][2]); // the last point's span is empty
		}
	}
	// A curve change queues a redraw only under the editor hint.
	tree->set_editor_hint(false);
	// Drawing is allowed under this hint, so an empty list after the curve change means that no
	// redraw was queued, not that drawing was suppressed. The frame before it uses up any redraw
	// still waiting.
	tree->set_debug_navigation_hint(true);
	frame();
	s->clear_calls();
	p->get_curve()->set_point_pos(1, Vector2(40, 0));
	frame();
	EXPECT_TRUE(calls_of("canvas_item_add_line").empty());
	tree->set_editor_hint(true);
	p->get_curve()->set_point_pos(1, Vector2(50, 0));
	frame();
	EXPECT_EQ(calls_of("canvas_item_add_line").size(), 16u);
	tree->set_editor_hint(false);
	tree->set_debug_navigation_hint(false);
	memdelete(p);
}

// A curve of one point has a baked length of 0: a looping follower stays on
// the point with finite values instead of wrapping its offset by zero.
TEST_F(PathFollow2DTest, ZeroLengthCurveKeepsALoopingFollowerOnItsPoint) {
	Ref<Curve2D> point = memnew(Curve2D);
	point->add_point(Vector2(7, 9));
	path->set_curve(point);
	// The case depends on the wrapping branch, so a changed default should stop the test here
	// instead of letting it pass by clamping.
	ASSERT_TRUE(follow->has_loop());
	// Both modes matter: with rotation on, the zero distance to the look-ahead point must not turn
	// into a bad direction or angle either.
	for (bool rotate : { false, true }) {
		follow->set_rotate(rotate);
		for (float offset : { 5.0f, -2.0f }) {
			SCOPED_TRACE(std::to_string(rotate) + " " + std::to_string(offset));
			follow->set_offset(offset);
			Vector2 pos = follow->get_pos();
			EXPECT_TRUE(std::isfinite(pos.x) && std::isfinite(pos.y) && std::isfinite(follow->get_rot()));
			expect_near(pos, Vector2(7, 9));
		}
	}
}
