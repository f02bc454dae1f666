// Light occluders: the server calls of OccluderPolygon2D's setters, and of a
// LightOccluder2D entering, moving in, hiding in and leaving a canvas, with
// its outline preview under the editor hint.
#include <gtest/gtest.h>

#include "scene/2d/light_occluder_2d.h"
#include "tests/scene/2d/canvas_probe.h"
#include "tests/scene/resources/signal_tally.h"
#include "tests/servers/binding_check.h"

namespace {

// Makes a zigzag: points(4) is (0, 0), (10, 10), (20, 0), (30, 10). Equal counts give equal
// outlines, so a test can build the expected value anew.
DVector<Vector2> points(int p_count) {
	DVector<Vector2> out;
	for (int i = 0; i < p_count; i++)
		out.push_back(Vector2(i * 10, (i & 1) * 10));
	return out;
}

// Adds a counter of the polygon's change signals to the canvas fixture, so a test can compare
// server calls and signals for the same action.
class LightOccluderTest : public CanvasFixture {
protected:
	SignalTally *tally = nullptr;
	// The base is set up first and torn down last, so the tally lives entirely within the base
	// fixture's lifetime.
	void SetUp() override {
		CanvasFixture::SetUp();
		ObjectTypeDB::register_type<SignalTally>();
		tally = memnew(SignalTally);
	}
	void TearDown() override {
		memdelete(tally);
		CanvasFixture::TearDown();
	}
	// Lists the calls on every server object, in order and without filtering by RID. An exact
	// comparison with this list therefore also proves that nothing else was called since the last
	// clear.
	std::vector<std::string> names() const {
		std::vector<std::string> out;
		for (const RecordedCall &c : s->visual.rec.calls)
			out.push_back(c.name);
		return out;
	}
};

TEST_F(LightOccluderTest, OccluderPolygonSendsItsOutline) {
	s->clear_calls();
	Ref<OccluderPolygon2D> poly = memnew(OccluderPolygon2D);
	EXPECT_EQ(names(), (std::vector<std::string>{ "canvas_occluder_polygon_create" }));
	EXPECT_TRUE(poly->is_closed());
	EXPECT_EQ(poly->get_polygon().size(), 0);
	EXPECT_EQ(poly->get_cull_mode(), OccluderPolygon2D::CULL_DISABLED);
	RID rid = poly->get_rid();
	EXPECT_NE(rid, RID());
	tally->watch(poly.ptr());

	// One action, the exact server calls it makes, and the number of change signals it emits.
	struct Row {
		std::function<void()> act;
		std::vector<std::string> calls;
		int changed;
	};
	// The rows run in order on one polygon. Opening the outline while it has no points emits the
	// signal but sends nothing, whereas closing it after points(4) sends the shape. An empty point
	// list given to set_polygon() is still sent. The cull mode is sent even when it is unchanged,
	// and emits no signal.
	const Row rows[] = {
		{ [&] { poly->set_closed(true); }, {}, 0 }, // unchanged: nothing
		{ [&] { poly->set_closed(false); }, {}, 1 }, // no points yet: no shape call
		{ [&] { poly->set_polygon(DVector<Vector2>()); }, { "canvas_occluder_polygon_set_shape" }, 1 },
		{ [&] { poly->set_polygon(points(4)); }, { "canvas_occluder_polygon_set_shape" }, 1 },
		{ [&] { poly->set_closed(true); }, { "canvas_occluder_polygon_set_shape" }, 1 },
		{ [&] { poly->set_cull_mode(OccluderPolygon2D::CULL_CLOCKWISE); }, { "canvas_occluder_polygon_set_cull_mode" }, 0 },
		{ [&] { poly->set_cull_mode(OccluderPolygon2D::CULL_CLOCKWISE); }, { "canvas_occluder_polygon_set_cull_mode" }, 0 },
	};
	for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); i++) {
		SCOPED_TRACE(i);
		s->clear_calls();
		rows[i].act();
		EXPECT_EQ(names(), rows[i].calls);
		EXPECT_EQ(tally->take(), rows[i].changed);
		for (const RecordedCall &c : s->visual.rec.calls)
			EXPECT_EQ(RID(c.args[0]), rid);
	}
	// The rows above left the outline closed, which is where the true in the expected arguments
	// comes from.
	s->clear_calls();
	poly->set_polygon(points(2));
	EXPECT_TRUE(same_values(s->visual.rec.last().args, { rid, points(2), true }));
	EXPECT_TRUE(same_value(poly->get_polygon(), points(2)));
	s->clear_calls();
	poly->set("cull_mode", 2);
	EXPECT_TRUE(same_values(s->visual.rec.last().args, { rid, 2 }));
	EXPECT_EQ(int(poly->get("cull_mode")), 2);

	s->clear_calls();
	// This was the last reference, so the polygon is destroyed at once and frees its server
	// object. The tally's watch does not keep it alive.
	poly.unref();
	EXPECT_EQ(names(), (std::vector<std::string>{ "free" }));
	EXPECT_EQ(RID(s->visual.rec.last().args[0]), rid);
}

TEST_F(LightOccluderTest, OccluderNodeFollowsItsCanvas) {
	s->clear_calls();
	LightOccluder2D *node = memnew(LightOccluder2D);
	EXPECT_EQ(names(), (std::vector<std::string>{ "canvas_item_create", "canvas_light_occluder_create" }));
	// The occluder is created after the canvas item, so it is the last RID created.
	RID occluder = s->visual.rec.created().back();
	EXPECT_EQ(node->get_occluder_light_mask(), 1);
	EXPECT_TRUE(node->get_occluder_polygon().is_null());

	// Polygon and mask reach the server also outside the tree; the same
	// polygon again is sent again.
	Ref<OccluderPolygon2D> poly = memnew(OccluderPolygon2D);
	// Cleared after the polygon is made, because its creation is a server call too and would shift
	// the indices below.
	s->clear_calls();
	node->set_occluder_polygon(poly);
	node->set_occluder_polygon(poly);
	node->set_occluder_light_mask(6);
	node->set_occluder_polygon(Ref<OccluderPolygon2D>());
	ASSERT_EQ(s->visual.rec.calls.size(), 4u);
	EXPECT_TRUE(same_values(s->visual.rec.calls[0].args, { occluder, poly->get_rid() }));
	EXPECT_TRUE(same_values(s->visual.rec.calls[1].args, { occluder, poly->get_rid() }));
	EXPECT_TRUE(same_values(s->visual.rec.calls[2].args, { occluder, 6 }));
	EXPECT_TRUE(same_values(s->visual.rec.calls[3].args, { occluder, RID() }));
	// Put back after being cleared, since the preview checks further down need an outline to draw.
	node->set_occluder_polygon(poly);

	// The branch is built outside the tree and added in one step, so the attach call, the
	// transform and the enabled state can all be read from one stretch of the log. The global
	// origin is (5, 0) + (1, 2) = (6, 2).
	Node2D *parent = memnew(Node2D);
	parent->set_pos(Vector2(5, 0));
	node->set_pos(Vector2(1, 2));
	parent->add_child(node);
	s->clear_calls();
	root()->add_child(parent);
	std::vector<std::vector<Variant>> attach = calls_of("canvas_light_occluder_attach_to_canvas");
	ASSERT_EQ(attach.size(), 1u);
	EXPECT_EQ(RID(attach[0][0]), occluder);
	EXPECT_EQ(RID(attach[0][1]), node->get_canvas());
	EXPECT_NE(node->get_canvas(), RID());
	std::vector<std::vector<Variant>> xforms = calls_of("canvas_light_occluder_set_transform");
	// How many transforms are sent is left open; only the last one, which the server ends up with,
	// has to be right.
	ASSERT_FALSE(xforms.empty());
	EXPECT_EQ(Matrix32(xforms.back()[1]).get_origin(), Vector2(6, 2));
	std::vector<std::vector<Variant>> enabled = calls_of("canvas_light_occluder_set_enabled");
	ASSERT_FALSE(enabled.empty());
	EXPECT_TRUE(bool(enabled.back()[1]));

	s->clear_calls();
	node->set_pos(Vector2(10, 0));
	// The move is looked for after a frame. The parent's (5, 0) plus the new (10, 0) gives (15,
	// 0).
	frame();
	xforms = calls_of("canvas_light_occluder_set_transform");
	ASSERT_FALSE(xforms.empty());
	EXPECT_EQ(Matrix32(xforms.back()[1]).get_origin(), Vector2(15, 0));

	s->clear_calls();
	// Hiding the parent reaches the occluder without a frame, and with a single call.
	parent->hide();
	enabled = calls_of("canvas_light_occluder_set_enabled");
	ASSERT_EQ(enabled.size(), 1u);
	EXPECT_FALSE(bool(enabled[0][1]));
	parent->show();

	// The preview draws only under the editor hint: a closed outline as one
	// polygon, an open one as its segments.
	poly->set_polygon(points(4));
	s->clear_calls();
	// update() only asks for a redraw and frame() carries it out, so both are needed before the
	// drawing calls can be counted.
	node->update();
	frame();
	EXPECT_TRUE(calls_of("canvas_item_add_polygon").empty());
	EXPECT_TRUE(calls_of("canvas_item_add_line").empty());
	tree->set_editor_hint(true);
	node->update();
	frame();
	EXPECT_EQ(calls_of("canvas_item_add_polygon").size(), 1u);
	// Four points left open make three segments, one between each pair of neighbours. Arguments 3
	// and 4 of a line call are its colour and width.
	poly->set_closed(false);
	s->clear_calls();
	node->update();
	frame();
	std::vector<std::vector<Variant>> lines = calls_of("canvas_item_add_line");
	ASSERT_EQ(lines.size(), 3u);
	EXPECT_EQ(float(lines[0][4]), 3.0f);
	EXPECT_EQ(Color(lines[0][3]), Color(0, 0, 0, 0.6));
	tree->set_editor_hint(false);

	s->clear_calls();
	root()->remove_child(parent);
	attach = calls_of("canvas_light_occluder_attach_to_canvas");
	ASSERT_EQ(attach.size(), 1u);
	EXPECT_EQ(RID(attach[0][1]), RID());

	s->clear_calls();
	// Deleting the parent deletes the node with it, and several objects may be freed. Only frees
	// of the occluder's RID are counted, so a missing or a double free would show.
	memdelete(parent);
	int freed = 0;
	for (const std::vector<Variant> &args : calls_of("free"))
		freed += RID(args[0]) == occluder;
	EXPECT_EQ(freed, 1);
}

} // namespace
