// The 2D shape resources: what each sends the 2D physics server on creation
// and on every set, the four direct queries and their contact layout, the
// debug drawing and bounding rectangles, the convex hull of point clouds
// beside scipy's ConvexHull, and round trips through the real 2D server.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/object_type_db.h"
#include "scene/register_scene_types.h"
#include "scene/resources/capsule_shape_2d.h"
#include "scene/resources/circle_shape_2d.h"
#include "scene/resources/concave_polygon_shape_2d.h"
#include "scene/resources/convex_polygon_shape_2d.h"
#include "scene/resources/rectangle_shape_2d.h"
#include "scene/resources/segment_shape_2d.h"
#include "scene/resources/shape_line_2d.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "tests/scene/resources/signal_tally.h"
#include "tests/scene/scene_servers.h"
#include "tests/servers/binding_check.h"
#include "tests/support/fresh_process.h"
#include "tests/support/peer_process.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace {

// These build points that a hull cannot use: every ordering comparison with NaN is false, so such
// points cannot be sorted.
const float NaN = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();

// Gives the one recording server of the process, so calls and answers are shared by all shapes of
// a test.
Physics2DServerDouble &physics() {
	return scene_servers()->physics_2d;
}

VisualServerDouble &visual() {
	return scene_servers()->visual;
}

// The match is on a prefix, so a longer call name that begins the same way counts too. The calls
// are returned as copies and stay usable after the record is cleared.
std::vector<RecordedCall> calls_named(const CallRecord &p_rec, const std::string &p_prefix) {
	std::vector<RecordedCall> out;
	for (const RecordedCall &c : p_rec.calls) {
		if (c.name.compare(0, p_prefix.size(), p_prefix) == 0)
			out.push_back(c);
	}
	return out;
}

Vector<Vector2> points_of(std::initializer_list<Vector2> p_points) {
	Vector<Vector2> out;
	for (const Vector2 &p : p_points)
		out.push_back(p);
	return out;
}

// Builds the pooled array type, used where points travel inside a Variant or to the server;
// set_points and set_point_cloud are given a plain Vector.
DVector<Vector2> dpoints_of(std::initializer_list<Vector2> p_points) {
	DVector<Vector2> out;
	for (const Vector2 &p : p_points)
		out.push_back(p);
	return out;
}

// The tolerance holds for each coordinate, not for the distance. A NaN coordinate makes the
// comparison false, so it cannot pass as near.
bool near(const Vector2 &p_a, const Vector2 &p_b, float p_eps = 1e-5) {
	return std::fabs(p_a.x - p_b.x) <= p_eps && std::fabs(p_a.y - p_b.y) <= p_eps;
}

// Position and size are compared separately, so the far corner of two matching rectangles may
// differ by up to twice the tolerance.
bool near(const Rect2 &p_a, const Rect2 &p_b, float p_eps = 1e-5) {
	return near(p_a.pos, p_b.pos, p_eps) && near(p_a.size, p_b.size, p_eps);
}

// The tally is made afresh for each test and outlives the shapes it watches, because the local
// Refs of a test body are gone before TearDown runs.
class Shape2DTest : public testing::Test {
protected:
	SignalTally *tally = nullptr;
	void SetUp() override {
		register_scene_types();
		ObjectTypeDB::register_type<SignalTally>();
		// Made only after its type is registered. The record is cleared last, so a test can count
		// calls from zero.
		tally = memnew(SignalTally);
		scene_servers()->clear_calls();
	}
	void TearDown() override {
		memdelete(tally);
		// Only the answers used by the tests below are removed. A test that prepares an answer for
		// another call has to add it here, or the answer stays in place for the tests that follow.
		physics().collide_results.clear();
		physics().rec.answers.erase("shape_collide");
		physics().rec.answers.erase("shape_get_data");
	}
};

/* A shape kind: how to make one, its server type and default data, one set
 * through its property and the data that set sends. */
struct ShapeRow {
	const char *type;
	// The server's type number, written out as a plain integer, so a change in the order of the
	// server's enumeration fails the rows.
	int server_type;
	// Nil means that the data sent on creation is not compared, as for the convex polygon; the
	// call itself is still required.
	Variant default_data;
	const char *property;
	Variant value;
	// This differs from the value when the property is only a part of what is sent: a capsule
	// radius of 3 goes out as Vector2(3, 20), with the height still at its default.
	Variant data;
};

// A line travels as an Array with the normal first and the distance second.
Array line_data(const Vector2 &p_normal, float p_d) {
	Array a;
	a.push_back(p_normal);
	a.push_back(p_d);
	return a;
}

// A segment travels as a Rect2 whose size field holds the second end point itself, not the
// difference. From (1, 2) to (0, 10) the size is therefore (0, 10).
Rect2 segment_data(const Vector2 &p_a, const Vector2 &p_b) {
	Rect2 r;
	r.pos = p_a;
	r.size = p_b;
	return r;
}

TEST_F(Shape2DTest, EachShapeSendsItsTypeAndDataOnCreationAndOnEverySet) {
	// Values must arrive as given, so some rows hold a negative radius or length and a normal of
	// length 2. Where a class has two properties, each row sets one and shows the other at its
	// default.
	const ShapeRow rows[] = {
		{ "CircleShape2D", 3, 10.0f, "radius", -5.0f, -5.0f },
		{ "CircleShape2D", 3, 10.0f, "radius", 10.0f, 10.0f }, // unchanged: sent again
		{ "CapsuleShape2D", 5, Vector2(10, 20), "radius", 3.0f, Vector2(3, 20) },
		{ "CapsuleShape2D", 5, Vector2(10, 20), "height", 7.0f, Vector2(10, 7) },
		{ "SegmentShape2D", 2, segment_data(Vector2(0, 0), Vector2(0, 10)), "a", Vector2(1, 2), segment_data(Vector2(1, 2), Vector2(0, 10)) },
		{ "SegmentShape2D", 2, segment_data(Vector2(0, 0), Vector2(0, 10)), "b", Vector2(5, 5), segment_data(Vector2(0, 0), Vector2(5, 5)) },
		{ "RayShape2D", 1, 20.0f, "length", -20.0f, -20.0f },
		{ "LineShape2D", 0, line_data(Vector2(0, -1), 0), "normal", Vector2(0, -2), line_data(Vector2(0, -2), 0) },
		{ "LineShape2D", 0, line_data(Vector2(0, -1), 0), "d", 4.0f, line_data(Vector2(0, -1), 4) },
		{ "RectangleShape2D", 4, Vector2(10, 10), "extents", Vector2(3, 4), Vector2(3, 4) },
		{ "ConvexPolygonShape2D", 6, Variant(), "points", dpoints_of({ Vector2(1, 1), Vector2(2, 2) }), dpoints_of({ Vector2(1, 1), Vector2(2, 2) }) },
	};
	for (const ShapeRow &row : rows) {
		SCOPED_TRACE(std::string(row.type) + "." + row.property);
		// Emptied for every row, because the counts of 2 and 3 below are absolute.
		scene_servers()->clear_calls();
		Ref<Shape2D> shape = ObjectTypeDB::instance(row.type)->cast_to<Shape2D>();
		ASSERT_TRUE(shape.is_valid());
		// A reference to the live list and not a copy, so the same name shows the third call after
		// the property is set.
		const std::vector<RecordedCall> &calls = physics().rec.calls;
		ASSERT_EQ(calls.size(), 2u);
		EXPECT_EQ(calls[0].name, "shape_create");
		EXPECT_TRUE(same_value(calls[0].args[0], row.server_type));
		EXPECT_EQ(calls[1].name, "shape_set_data");
		EXPECT_EQ(RID(calls[1].args[0]), shape->get_rid());
		EXPECT_NE(shape->get_rid(), RID());
		if (row.default_data.get_type() != Variant::NIL) {
			EXPECT_TRUE(same_value(calls[1].args[1], row.default_data)) << String(calls[1].args[1]).utf8().get_data();
		}

		// Watching starts after construction, so the tally counts only what the set emits.
		tally->watch(shape.ptr());
		// Setting by name goes through the registered property and so tests the binding together
		// with the setter.
		shape->set(row.property, row.value);
		EXPECT_EQ(tally->take(), 1);
		ASSERT_EQ(calls.size(), 3u);
		EXPECT_EQ(calls[2].name, "shape_set_data");
		EXPECT_TRUE(same_value(calls[2].args[1], row.data)) << String(calls[2].args[1]).utf8().get_data();
		EXPECT_TRUE(same_value(shape->get(row.property), row.value));

		// The RID is copied first, because unref drops the last reference and destroys the shape,
		// which is what records the free.
		RID rid = shape->get_rid();
		shape.unref();
		ASSERT_EQ(physics().rec.last().name, "free");
		EXPECT_EQ(RID(physics().rec.last().args[0]), rid);
	}
}

TEST_F(Shape2DTest, ConcaveShapeSendsNothingUntilItsSegmentsAndReadsThemFromTheServer) {
	Ref<ConcavePolygonShape2D> shape = memnew(ConcavePolygonShape2D);
	// Just the creation is recorded: unlike the shapes in the table above, this one sends no data
	// from its constructor.
	ASSERT_EQ(physics().rec.calls.size(), 1u);
	EXPECT_TRUE(same_value(physics().rec.calls[0].args[0], 7));
	tally->watch(shape.ptr());
	// Three points make one and a half segments. The double records such a list without judging
	// it, so what the shape passes on can be seen.
	DVector<Vector2> odd = dpoints_of({ Vector2(), Vector2(1, 0), Vector2(2, 0) });
	shape->set_segments(odd); // the server refuses an odd list; "changed" all the same
	EXPECT_EQ(tally->take(), 1);
	EXPECT_EQ(physics().rec.last().name, "shape_set_data");
	EXPECT_TRUE(same_value(physics().rec.last().args[1], odd));

	// The answer has four points while the list set before had three, so a shape that returned its
	// own copy would fail the size check.
	physics().rec.answers["shape_get_data"] = dpoints_of({ Vector2(0, 0), Vector2(10, 0), Vector2(10, 0), Vector2(10, 10) });
	physics().rec.calls.clear();
	EXPECT_EQ(shape->get_segments().size(), 4);
	EXPECT_TRUE(near(shape->get_rect(), Rect2(0, 0, 10, 10)));
	EXPECT_EQ(calls_named(physics().rec, "shape_get_data").size(), 2u); // no copy kept
}

TEST_F(Shape2DTest, SolverBiasIsStoredAndSentWithoutChanged) {
	Ref<CircleShape2D> shape = memnew(CircleShape2D);
	tally->watch(shape.ptr());
	shape->set_custom_solver_bias(5);
	// Read before last() is examined: the set call is still the latest one afterwards, so the
	// getter got its value without a recorded server call.
	EXPECT_EQ(shape->get_custom_solver_bias(), 5);
	EXPECT_EQ(physics().rec.last().name, "shape_set_custom_solver_bias");
	// The integer 5 has to arrive as a real number, next to the RID of the shape.
	EXPECT_TRUE(same_values(physics().rec.last().args, { shape->get_rid(), 5.0f }));
	EXPECT_EQ(tally->take(), 0);
}

TEST_F(Shape2DTest, QueriesPassBothShapesAndLayTheContactsOutInPairs) {
	Ref<CircleShape2D> a = memnew(CircleShape2D);
	Ref<RectangleShape2D> b = memnew(RectangleShape2D);
	// The two shapes get different transforms and different motions, so arguments passed in the
	// wrong order would not compare equal.
	Matrix32 xa(0.5, Vector2(1, 2)), xb(0, Vector2(3, 4));
	Vector2 ma(1, 0), mb(0, -1);

	// Nothing touches: false and nil, never an empty array.
	physics().rec.answers["shape_collide"] = false;
	EXPECT_FALSE(a->collide(xa, b, xb));
	// The motions are passed even when the query has none, as zero vectors. The last argument is
	// the room for contacts: 0 for a query that only answers yes or no, 16 for those that return
	// contacts.
	EXPECT_TRUE(same_values(physics().rec.last().args, { a->get_rid(), xa, Vector2(), b->get_rid(), xb, Vector2(), 0 }));
	EXPECT_EQ(a->collide_and_get_contacts(xa, b, xb).get_type(), Variant::NIL);
	EXPECT_TRUE(same_values(physics().rec.last().args, { a->get_rid(), xa, Vector2(), b->get_rid(), xb, Vector2(), 16 }));
	EXPECT_EQ(a->collide_with_motion_and_get_contacts(xa, ma, b, xb, mb).get_type(), Variant::NIL);
	EXPECT_TRUE(same_values(physics().rec.last().args, { a->get_rid(), xa, ma, b->get_rid(), xb, mb, 16 }));

	physics().rec.answers["shape_collide"] = true;
	EXPECT_TRUE(a->collide_with_motion(xa, ma, b, xb, mb));
	EXPECT_TRUE(same_values(physics().rec.last().args, { a->get_rid(), xa, ma, b->get_rid(), xb, mb, 0 }));

	// Three contacts stored: six entries, this shape's point first in each pair.
	for (int i = 0; i < 3; i++) {
		// Contacts are stored flat, two points for each. The y coordinate, 0 or 1, tells which
		// side a point belongs to, so swapped sides would show below.
		physics().collide_results.push_back(Vector2(i, 0));
		physics().collide_results.push_back(Vector2(i, 1));
	}
	Array contacts = a->collide_and_get_contacts(xa, b, xb);
	ASSERT_EQ(contacts.size(), 6);
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(Vector2(contacts[i * 2]), Vector2(i, 0));
		EXPECT_EQ(Vector2(contacts[i * 2 + 1]), Vector2(i, 1));
	}
	// More than 16 found: the buffer holds 16 contacts, 32 entries.
	physics().collide_results.assign(40 * 2, Vector2(7, 7));
	contacts = a->collide_with_motion_and_get_contacts(xa, ma, b, xb, mb);
	EXPECT_EQ(contacts.size(), 32);

	// Through the script interface, with the declared return type.
	Variant through = script_call(a.ptr(), "collide_and_get_contacts", { xa, b, xb });
	EXPECT_EQ(Array(through).size(), 32);
}

TEST_F(Shape2DTest, QueriesAgainstANullShapeReport) {
	Ref<CircleShape2D> a = memnew(CircleShape2D);
	Ref<Shape2D> none;
	// One capture spans all four calls, so the position of a report tells which call filed it.
	ReportCapture reports;
	EXPECT_FALSE(a->collide(Matrix32(), none, Matrix32()));
	EXPECT_FALSE(a->collide_with_motion(Matrix32(), Vector2(), none, Matrix32(), Vector2()));
	EXPECT_EQ(a->collide_and_get_contacts(Matrix32(), none, Matrix32()).get_type(), Variant::NIL);
	EXPECT_EQ(a->collide_with_motion_and_get_contacts(Matrix32(), Vector2(), none, Matrix32(), Vector2()).get_type(), Variant::NIL);
	ASSERT_EQ(reports.count(), 4u);
	// The two yes-or-no queries give false and the two contact queries give nil, the same results
	// as when nothing touches; only the report tells the cases apart.
	EXPECT_EQ(reports.reports[0].error, "Condition ' p_shape.is_null() ' is true. returned: false");
	EXPECT_EQ(reports.reports[0].function, "collide");
	EXPECT_EQ(reports.reports[1].function, "collide_with_motion");
	EXPECT_EQ(reports.reports[2].error, "Condition ' p_shape.is_null() ' is true. returned: Variant()");
	EXPECT_EQ(reports.reports[3].function, "collide_with_motion_and_get_contacts");
	// The null check comes before the server is asked, so no collision call may be recorded.
	EXPECT_TRUE(calls_named(physics().rec, "shape_collide").empty());
}

TEST_F(Shape2DTest, BoundingRectangles) {
	Ref<RayShape2D> negative_ray = memnew(RayShape2D);
	negative_ray->set_length(-20);
	Ref<LineShape2D> line = memnew(LineShape2D);
	Ref<SegmentShape2D> segment = memnew(SegmentShape2D);
	Ref<RectangleShape2D> rect = memnew(RectangleShape2D);
	rect->set_extents(Vector2(3, 4));
	// The capsule has radius 10 and height 20, so it reaches 20 / 2 + 10 = 20 up and down. A ray
	// has a margin of 2.828 on every side: 20 + 2 * 2.828 = 25.656, and the negative ray has the
	// same size but starts at -22.828. The line is bounded as it is drawn, 100 to each side and 30
	// along the normal. A segment may have a rectangle without width.
	const std::pair<Ref<Shape2D>, Rect2> rows[] = {
		{ memnew(CircleShape2D), Rect2(-10, -10, 20, 20) },
		{ memnew(CapsuleShape2D), Rect2(-10, -20, 20, 40) },
		{ segment, Rect2(0, 0, 0, 10) },
		{ memnew(RayShape2D), Rect2(-2.828, -2.828, 5.656, 25.656) },
		{ negative_ray, Rect2(-2.828, -22.828, 5.656, 25.656) },
		{ line, Rect2(-100, -30, 200, 30) },
		{ memnew(RectangleShape2D), Rect2(-10, -10, 20, 20) },
		{ rect, Rect2(-3, -4, 6, 8) },
		{ memnew(ConvexPolygonShape2D), Rect2(-8.660254, -10, 17.320508, 15) },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(String(row.first->get_type()).utf8().get_data());
		EXPECT_TRUE(near(row.first->get_rect(), row.second, 1e-4)) << String(Variant(row.first->get_rect())).utf8().get_data();
	}
	Ref<ConvexPolygonShape2D> empty = memnew(ConvexPolygonShape2D);
	// Without points the result has to be the zero rectangle, not one built from a first point
	// that does not exist.
	empty->set_points(Vector<Vector2>());
	EXPECT_EQ(empty->get_rect(), Rect2());
}

TEST_F(Shape2DTest, DebugDrawingCommands) {
	RID item = visual().canvas_item_create();
	Color color(0.1, 0.2, 0.3, 0.4);

	// Clears the record, draws once and returns a copy of the calls, so each result stands alone
	// and survives the next drawing. The Ref is taken by value, which keeps a shape made in the
	// argument alive until the drawing is done.
	auto draw = [&](Ref<Shape2D> p_shape) {
		visual().rec.calls.clear();
		p_shape->draw(item, color);
		return visual().rec.calls;
	};

	std::vector<RecordedCall> c = draw(memnew(CircleShape2D));
	ASSERT_EQ(c.size(), 1u);
	EXPECT_EQ(c[0].name, "canvas_item_add_polygon");
	Vector<Vector2> circle = c[0].args[1];
	// With 24 points a step is 15 degrees, so point 6 lies a quarter turn after point 0.
	ASSERT_EQ(circle.size(), 24);
	EXPECT_TRUE(near(circle[0], Vector2(10, 0)));
	EXPECT_TRUE(near(circle[6], Vector2(0, 10)));
	// One colour serves the whole polygon, and the texture coordinates and the texture stay empty.
	EXPECT_EQ(Vector<Color>(c[0].args[2]).size(), 1);
	EXPECT_EQ(Vector<Vector2>(c[0].args[3]).size(), 0);
	EXPECT_EQ(RID(c[0].args[4]), RID());

	c = draw(memnew(CapsuleShape2D));
	ASSERT_EQ(c.size(), 1u);
	Vector<Vector2> capsule = c[0].args[1];
	// The 24 steps of a circle plus 2. At the quarter and three-quarter turns both ends of a
	// straight side are needed, so points 6 and 7 share x = 10, and points 19 and 20 share x =
	// -10.
	ASSERT_EQ(capsule.size(), 26);
	EXPECT_TRUE(near(capsule[0], Vector2(0, 20), 1e-4));
	EXPECT_TRUE(near(capsule[6], Vector2(10, 10), 1e-4));
	EXPECT_TRUE(near(capsule[7], Vector2(10, -10), 1e-4));
	EXPECT_TRUE(near(capsule[19], Vector2(-10, -10), 1e-4));
	EXPECT_TRUE(near(capsule[20], Vector2(-10, 10), 1e-4));

	c = draw(memnew(SegmentShape2D));
	ASSERT_EQ(c.size(), 1u);
	EXPECT_TRUE(same_values(c[0].args, { item, Vector2(0, 0), Vector2(0, 10), color, 3.0f, false }));

	Ref<RayShape2D> ray = memnew(RayShape2D);
	// With a negative length the line runs towards -y, but the head keeps its direction: its first
	// corner is 4 past the end, at -20 + 4 = -16.
	ray->set_length(-20);
	c = draw(ray);
	ASSERT_EQ(c.size(), 2u);
	EXPECT_TRUE(same_values(c[0].args, { item, Vector2(), Vector2(0, -20), color, 3.0f, false }));
	EXPECT_EQ(c[1].name, "canvas_item_add_primitive");
	Vector<Vector2> head = c[1].args[1];
	ASSERT_EQ(head.size(), 3);
	EXPECT_TRUE(near(head[0], Vector2(0, -16))); // still towards +y
	EXPECT_TRUE(near(head[1], Vector2(2.828, -20)));
	EXPECT_EQ(Vector<Color>(c[1].args[2]).size(), 3);
	EXPECT_EQ(float(c[1].args[5]), 1.0f);

	Ref<LineShape2D> line = memnew(LineShape2D);
	c = draw(line);
	ASSERT_EQ(c.size(), 2u);
	EXPECT_TRUE(same_values(c[0].args, { item, Vector2(100, 0), Vector2(-100, 0), color, 3.0f, false }));
	EXPECT_TRUE(same_values(c[1].args, { item, Vector2(0, 0), Vector2(0, -30), color, 3.0f, false }));
	// Normal (0, -2) with d = 1 puts the middle at normal * d = (0, -2). The line runs along (2,
	// 0), so 100 to each side becomes 200: the length of the normal scales the drawing, as it is
	// not normalised.
	line->set_normal(Vector2(0, -2));
	line->set_d(1);
	c = draw(line);
	EXPECT_TRUE(same_values(c[0].args, { item, Vector2(200, -2), Vector2(-200, -2), color, 3.0f, false }));

	c = draw(memnew(RectangleShape2D));
	ASSERT_EQ(c.size(), 1u);
	EXPECT_TRUE(same_values(c[0].args, { item, Rect2(-10, -10, 20, 20), color }));

	Ref<ConvexPolygonShape2D> convex = memnew(ConvexPolygonShape2D);
	c = draw(convex);
	ASSERT_EQ(c.size(), 1u);
	EXPECT_EQ(Vector<Vector2>(c[0].args[1]).size(), 3);
	// An empty polygon still issues its one drawing call, with no points in it.
	convex->set_points(Vector<Vector2>());
	c = draw(convex);
	ASSERT_EQ(c.size(), 1u);
	EXPECT_EQ(Vector<Vector2>(c[0].args[1]).size(), 0);

	// The concave shape draws what the server holds: pairs as lines of width
	// 2, an empty or odd list not at all.
	Ref<ConcavePolygonShape2D> concave = memnew(ConcavePolygonShape2D);
	physics().rec.answers["shape_get_data"] = dpoints_of({ Vector2(0, 0), Vector2(10, 0), Vector2(10, 0), Vector2(10, 10) });
	c = draw(concave);
	ASSERT_EQ(c.size(), 2u);
	EXPECT_TRUE(same_values(c[1].args, { item, Vector2(10, 0), Vector2(10, 10), color, 2.0f, false }));
	physics().rec.answers["shape_get_data"] = dpoints_of({ Vector2(0, 0), Vector2(10, 0), Vector2(10, 0) });
	EXPECT_TRUE(draw(concave).empty());
	// A nil answer must be read as an empty list, both when drawing and when computing the
	// rectangle.
	physics().rec.answers["shape_get_data"] = Variant();
	EXPECT_TRUE(draw(concave).empty());
	EXPECT_EQ(concave->get_rect(), Rect2());
}

TEST_F(Shape2DTest, PointCloudHullsAndTheirRefusals) {
	Ref<ConvexPolygonShape2D> shape = memnew(ConvexPolygonShape2D);
	// A new shape is a triangle with its corners at distance 10 from the origin, 120 degrees
	// apart, beginning at (0, -10); 8.660254 is 10 times the sine of 60 degrees.
	Vector<Vector2> triangle = shape->get_points();
	ASSERT_EQ(triangle.size(), 3);
	EXPECT_TRUE(near(triangle[0], Vector2(0, -10)));
	EXPECT_TRUE(near(triangle[1], Vector2(8.660254, 5)));
	EXPECT_TRUE(near(triangle[2], Vector2(-8.660254, 5)));
	tally->watch(shape.ptr());

	// No cloud here leaves enough for a hull: one is empty, one has a single point, and in the
	// last each point has a coordinate that is not finite, so none remains.
	const Vector<Vector2> refused[] = { Vector<Vector2>(), points_of({ Vector2(1, 1) }), points_of({ Vector2(NaN, 0), Vector2(INF, 1), Vector2(2, -INF) }) };
	for (const Vector<Vector2> &cloud : refused) {
		SCOPED_TRACE(cloud.size());
		ReportCapture reports;
		physics().rec.calls.clear();
		shape->set_point_cloud(cloud);
		// The last report is examined and not the count, since a cloud with points that are not
		// finite gives a report about them as well.
		ASSERT_FALSE(reports.empty());
		EXPECT_EQ(reports.last().error, "Condition ' hull.size()<3 ' is true.");
		EXPECT_EQ(reports.last().function, "set_point_cloud");
		// A refusal leaves the shape as it was: the triangle stays, nothing is sent and "changed"
		// is not emitted.
		EXPECT_EQ(shape->get_points().size(), 3);
		EXPECT_TRUE(physics().rec.calls.empty());
		EXPECT_EQ(tally->take(), 0);
	}

	// The hull ends with its first point again, so two points give three entries and pass the
	// check for fewer than three.
	shape->set_point_cloud(points_of({ Vector2(0, 0), Vector2(4, 0) }));
	EXPECT_EQ(shape->get_points().size(), 3); // the two points and the first again
	EXPECT_EQ(tally->take(), 1);

	// The point (1, 1) lies inside, so the hull has 4 corners and, with the first repeated at the
	// end, 5 entries.
	Vector<Vector2> square = points_of({ Vector2(0, 0), Vector2(2, 0), Vector2(1, 1), Vector2(2, 2), Vector2(0, 2) });
	shape->set_point_cloud(square);
	Vector<Vector2> hull = shape->get_points();
	ASSERT_EQ(hull.size(), 5);
	EXPECT_EQ(hull[0], hull[4]);
	// A set leaves open at which corner the hull starts and which way round it runs; only the
	// corners themselves are fixed.
	std::set<std::pair<float, float>> corners;
	for (int i = 0; i < 4; i++)
		corners.insert({ hull[i].x, hull[i].y });
	EXPECT_EQ(corners, (std::set<std::pair<float, float>>{ { 0, 0 }, { 2, 0 }, { 2, 2 }, { 0, 2 } }));

	// Non-finite points are dropped (with one report) before the hull.
	ReportCapture reports;
	Vector<Vector2> with_nan = square;
	// The bad points go into the middle and at the end while the others keep their order, so the
	// result has to equal the earlier hull entry by entry.
	with_nan.insert(2, Vector2(NaN, 1));
	with_nan.push_back(Vector2(INF, NaN));
	shape->set_point_cloud(with_nan);
	// Two points are dropped, but they are reported together.
	EXPECT_EQ(reports.count(), 1u);
	EXPECT_TRUE(same_value(shape->get_points(), hull));
}

// Reads one cloud per line, two numbers per point, and prints the ascending indices of the hull's
// vertices on a line of their own for each cloud.
const char *const HULL_CHECK = R"PY(
import sys
import numpy as np
from scipy.spatial import ConvexHull
out = []
for line in open(sys.argv[1]):
    v = [float(x) for x in line.split()]
    pts = np.array(v, dtype=np.float64).reshape(-1, 2)
    hull = ConvexHull(pts)
    out.append(" ".join(str(int(i)) for i in sorted(hull.vertices)))
print("\n".join(out))
)PY";

TEST_F(Shape2DTest, HullsOfRandomCloudsAgreeWithScipy) {
	TempFolder tmp;
	// A fixed start makes the sequence, and with it every cloud, the same on each run.
	uint64_t state = 78;
	auto next = [&state](float p_lo, float p_hi) {
		// A linear congruential step whose product wraps at 64 bits, which is well defined for
		// unsigned numbers. The next line takes the top 24 bits, as many as a float holds exactly,
		// and divides by 2 to the 24th for a fraction from 0 up to but not including 1. With a
		// fraction of 0.5 the range -100 to 100 gives 0.
		state = state * 6364136223846793005ULL + 1442695040888963407ULL;
		return p_lo + (p_hi - p_lo) * float((state >> 40) & 0xffffff) / float(1 << 24);
	};
	std::vector<std::vector<Vector2>> clouds;
	std::ostringstream data;
	// Nine significant digits are enough to tell any two floats apart. The script returns indices
	// and not coordinates, so the comparison below uses the test's own floats.
	data.precision(9);
	for (int c = 0; c < 20; c++) {
		std::vector<Vector2> cloud;
		// Sizes run from 5 to 5 + 19 * 7 = 138 points.
		int n = 5 + c * 7;
		for (int i = 0; i < n; i++)
			cloud.push_back(Vector2(next(-100, 100), next(-50, 50)));
		for (const Vector2 &p : cloud)
			data << p.x << " " << p.y << " ";
		data << "\n";
		clouds.push_back(cloud);
	}
	tmp.write("check.py", HULL_CHECK);
	tmp.write("clouds.txt", data.str());
	const PeerResult peer = run_peer_merged({ "/usr/bin/python3", tmp.at("check.py"), tmp.at("clouds.txt") });
	const std::string &out = peer.out;
	ASSERT_EQ(peer.exit_code, 0) << out;
	std::istringstream lines(out);

	Ref<ConvexPolygonShape2D> shape = memnew(ConvexPolygonShape2D);
	for (size_t c = 0; c < clouds.size(); c++) {
		SCOPED_TRACE(c);
		std::string line;
		// Takes one line per cloud, in the order in which the clouds were written.
		ASSERT_TRUE(bool(std::getline(lines, line)));
		std::istringstream ids(line);
		std::set<std::pair<float, float>> expected;
		int id;
		// The shape returns points and scipy gives indices, so the indices are turned into
		// coordinates for the comparison.
		while (ids >> id)
			expected.insert({ clouds[c][id].x, clouds[c][id].y });

		Vector<Vector2> cloud;
		for (const Vector2 &p : clouds[c])
			cloud.push_back(p);
		shape->set_point_cloud(cloud);
		Vector<Vector2> hull = shape->get_points();
		// One entry more than the number of vertices, for the first point repeated at the end.
		ASSERT_EQ(hull.size(), (int)expected.size() + 1);
		EXPECT_EQ(hull[0], hull[hull.size() - 1]);
		std::set<std::pair<float, float>> got_set;
		// Stops before the last entry, which repeats the first.
		for (int i = 0; i + 1 < hull.size(); i++)
			got_set.insert({ hull[i].x, hull[i].y });
		EXPECT_EQ(got_set, expected);
		// One walking direction all the way round: every turn has the same sign.
		int sign = 0;
		// With n distinct corners the list has n + 1 entries, and i runs from 0 to n - 1. The next
		// two corners wrap modulo n, so the turns across the closing point are tested too: for a
		// square, i = 3 looks at corners 3, 0 and 1.
		for (int i = 0; i + 2 < hull.size() + 1; i++) {
			Vector2 a = hull[i], b = hull[(i + 1) % (hull.size() - 1)], d = hull[(i + 2) % (hull.size() - 1)];
			float cross = (b - a).cross(d - b);
			int s = cross > 0 ? 1 : -1;
			// The first turn decides the sign that the others must share, so either direction of
			// walking is accepted.
			if (sign == 0)
				sign = s;
			EXPECT_EQ(s, sign);
		}
	}
}

/* The real 2D server, in a process of its own: the scene tests' double stays
 * the singleton of this one. */
TEST_F(Shape2DTest, RoundTripsThroughTheSoftware2DServer) {
	// The shapes live in an inner block so that they are gone before the server is finished and
	// deleted. The circles have radius 10: at a distance of 15 they overlap, at 30 they do not,
	// unless one moves 20 towards the other. The contacts must equal those of a direct call to the
	// server, entry by entry. An odd list of segments is refused and leaves the earlier four
	// points in the server.
	EXPECT_IN_FRESH_PROCESS({
		Physics2DServerSW *server = memnew(Physics2DServerSW);
		server->init();
		{
			Ref<CircleShape2D> a = memnew(CircleShape2D);
			Ref<CircleShape2D> b = memnew(CircleShape2D);
			Matrix32 xa, xb(0, Vector2(15, 0));
			EXPECT_TRUE(a->collide(xa, b, xb));
			EXPECT_FALSE(a->collide(xa, b, Matrix32(0, Vector2(30, 0))));
			EXPECT_TRUE(a->collide_with_motion(xa, Vector2(20, 0), b, Matrix32(0, Vector2(30, 0)), Vector2()));

			Vector2 direct[32];
			int count = 0;
			ASSERT_TRUE(server->shape_collide(a->get_rid(), xa, Vector2(), b->get_rid(), xb, Vector2(), direct, 16, count));
			Array contacts = a->collide_and_get_contacts(xa, b, xb);
			ASSERT_EQ(contacts.size(), count * 2);
			ASSERT_GT(count, 0);
			for (int i = 0; i < count * 2; i++)
				EXPECT_EQ(Vector2(contacts[i]), direct[i]);
			EXPECT_EQ(a->collide_and_get_contacts(xa, b, Matrix32(0, Vector2(30, 0))).get_type(), Variant::NIL);

			// The concave shape keeps nothing: what it reads is the server's.
			Ref<ConcavePolygonShape2D> concave = memnew(ConcavePolygonShape2D);
			{
				ReportCapture reports;
				EXPECT_EQ(concave->get_segments().size(), 0);
				ASSERT_EQ(reports.count(), 1u);
				EXPECT_EQ(reports.last().error, "Condition ' !shape->is_configured() ' is true. returned: Variant()");
			}
			DVector<Vector2> segments = dpoints_of({ Vector2(0, 0), Vector2(10, 0), Vector2(10, 0), Vector2(10, 10) });
			concave->set_segments(segments);
			EXPECT_TRUE(same_value(concave->get_segments(), segments));
			{
				ReportCapture reports;
				concave->set_segments(dpoints_of({ Vector2(), Vector2(1, 1), Vector2(2, 2) }));
			}
			EXPECT_TRUE(same_value(concave->get_segments(), segments));
			EXPECT_TRUE(near(concave->get_rect(), Rect2(0, 0, 10, 10)));
		}
		server->finish();
		memdelete(server);
	});
}

} // namespace
