// Control's rectangle (anchors, margins, floors, minimum), moving and
// resizing under each anchor, the cascade through anchored descendants, the
// deferred minimum-size protocol, the refused sides, anchors and numbers, and
// a script's minimum size.
#include <cmath>
#include <functional>

#include "tests/scene/gui/control_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// Both the rectangle test and the set_pos/set_size test loop over this table. A new anchor type
// needs an entry here and a case in unfloored_edge, or the expected edges fall back to 0.
const Control::AnchorType ANCHORS[] = { Control::ANCHOR_BEGIN, Control::ANCHOR_END, Control::ANCHOR_RATIO, Control::ANCHOR_CENTER };

/* The edge of one side before flooring, straight from the anchor's meaning. */
float unfloored_edge(Control::AnchorType p_anchor, float p_margin, float p_extent) {
	// END and CENTER subtract the margin, so a positive margin moves the edge towards the start:
	// with an extent of 200 and a margin of 30, END gives 170 and CENTER gives 70. RATIO treats
	// the margin as a fraction of the extent, and BEGIN ignores the extent.
	switch (p_anchor) {
		case Control::ANCHOR_BEGIN: return p_margin;
		case Control::ANCHOR_END: return p_extent - p_margin;
		case Control::ANCHOR_RATIO: return p_extent * p_margin;
		case Control::ANCHOR_CENTER: return p_extent * 0.5f - p_margin;
	}
	return 0;
}

TEST_F(ControlTest, RectangleFollowsEveryAnchorPairAgainstTheParentExtent) {
	// The negative half tells flooring from truncation: under ANCHOR_BEGIN, -7.5 must land on -8,
	// not -7.
	const float margins[] = { -7.5f, 0, 0.25f, 13.7f };
	const float extents[] = { 0, 1, 101, 400 };
	Control *parent = plain(root(), Rect2(3, 4, 0, 0));
	Control *c = plain(parent);
	int rows = 0;
	for (float extent : extents) {
		parent->set_size(Size2(extent, extent * 0.5f + 1));
		// The expected edges use the size read back from the parent, not the one requested,
		// because the parent's own edges are floored too. Asking for a height of 51.5 at y 4 puts
		// the bottom at 55.5, which floors to 55 and leaves 51.
		Size2 area = parent->get_size();
		for (Control::AnchorType near : ANCHORS) {
			for (Control::AnchorType far : ANCHORS) {
				for (float m0 : margins) {
					// The counter advances once per m0, so both indices stay in step and m1 is m0
					// + 40 in every row: -7.5 pairs with 32.5, 0 with 40.
					float m1 = margins[(rows++) % 4] + 40;
					c->set_anchor_and_margin(MARGIN_LEFT, near, m0);
					c->set_anchor_and_margin(MARGIN_RIGHT, far, m1);
					// The vertical axis takes the two margins in swapped order, so one row covers
					// both straight and crossed edges. With BEGIN on both sides and margins 0 and
					// 40, the width is 40 while the bottom lies above the top.
					c->set_anchor_and_margin(MARGIN_TOP, near, m1);
					c->set_anchor_and_margin(MARGIN_BOTTOM, far, m0);
					float l = std::floor(unfloored_edge(near, m0, area.x));
					float r = std::floor(unfloored_edge(far, m1, area.x));
					float t = std::floor(unfloored_edge(near, m1, area.y));
					float b = std::floor(unfloored_edge(far, m0, area.y));
					SCOPED_TRACE(testing::Message() << "extent " << extent << " anchors " << near << "," << far << " margins " << m0 << "," << m1);
					EXPECT_EQ(c->get_pos(), Point2(l, t));
					// The size is the difference of the floored edges, not the floored difference.
					// At extent 101, BEGIN 13.7 and END 53.7 give edges 13 and 47, hence 34, where
					// flooring 33.6 would give 33. Crossed edges give 0, never a negative size.
					EXPECT_EQ(c->get_size(), Size2(MAX(r - l, 0.0f), MAX(b - t, 0.0f)));
					EXPECT_EQ(c->get_global_pos(), Point2(3 + l, 4 + t));
				}
			}
		}
	}
}

TEST_F(ControlTest, TheRectangleEdgeCases) {
	Control *parent = plain(root(), Rect2(0, 0, 100, 50));
	Control *c = plain(parent);
	c->set_anchor_and_margin(MARGIN_LEFT, Control::ANCHOR_BEGIN, 10);
	c->set_anchor_and_margin(MARGIN_TOP, Control::ANCHOR_BEGIN, 5);
	c->set_anchor_and_margin(MARGIN_RIGHT, Control::ANCHOR_END, 10);
	c->set_anchor_and_margin(MARGIN_BOTTOM, Control::ANCHOR_END, 5);
	EXPECT_EQ(c->get_rect(), Rect2(10, 5, 80, 40));
	// Only the width is below the new minimum (80 against 120), so the height of 40 must survive.
	// The change is checked after flush() because the growth comes from a deferred update.
	c->set_custom_minimum_size(Size2(120, 10));
	flush();
	EXPECT_EQ(c->get_rect(), Rect2(10, 5, 120, 40)) << "the minimum grows right and down";
	c->set_custom_minimum_size(Size2());
	flush();
	EXPECT_EQ(c->get_rect(), Rect2(10, 5, 120, 40)) << "a shrinking minimum keeps the rectangle";

	// An odd width puts the centre at 50.5, so the edges 30.5 and 70.5 floor to 30 and 70. The
	// minimum width of 120 has to be cleared before this point, since it would hold the width
	// above 40.
	parent->set_size(Size2(101, 50));
	c->set_anchor_and_margin(MARGIN_LEFT, Control::ANCHOR_CENTER, 20);
	c->set_anchor_and_margin(MARGIN_RIGHT, Control::ANCHOR_CENTER, -20);
	EXPECT_EQ(c->get_pos().x, 30);
	EXPECT_EQ(c->get_size().x, 40);
	c->set_anchor_and_margin(MARGIN_RIGHT, Control::ANCHOR_RATIO, 0.5);
	EXPECT_EQ(c->get_size().x, 20) << "ratio 0.5 of 101 places the edge at 50";
}

TEST_F(ControlTest, SetAnchorConvertsTheMarginInsideTheTreeOnly) {
	struct Row {
		Control::AnchorType anchor;
		bool keep;
		float margin;
		float left_edge;
	};
	// Each row starts with the left edge at 30 in a parent 200 wide. Without keep, the margin is
	// recomputed so the edge stays: 200 - 30 = 170, 30 / 200 = 0.15, 100 - 30 = 70. With keep, the
	// number 30 stays and the edge moves instead, to 170 or 70.
	const Row rows[] = {
		{ Control::ANCHOR_END, false, 170, 30 },
		{ Control::ANCHOR_RATIO, false, 0.15f, 30 },
		{ Control::ANCHOR_CENTER, false, 70, 30 },
		{ Control::ANCHOR_END, true, 30, 170 },
		{ Control::ANCHOR_CENTER, true, 30, 70 },
	};
	Control *parent = plain(root(), Rect2(0, 0, 200, 100));
	for (const Row &row : rows) {
		// A fresh control per row keeps one conversion from feeding the next.
		Control *c = plain(parent, Rect2(30, 0, 100, 10));
		c->set_anchor(MARGIN_RIGHT, Control::ANCHOR_END); // keeps the right edge under any left edge
		c->set_anchor(MARGIN_LEFT, row.anchor, row.keep);
		EXPECT_EQ(c->get_anchor(MARGIN_LEFT), row.anchor);
		EXPECT_FLOAT_EQ(c->get_margin(MARGIN_LEFT), row.margin);
		EXPECT_EQ(c->get_pos().x, row.left_edge);
		memdelete(c);
	}

	Control *outside = memnew(Control);
	outside->set_margin(MARGIN_LEFT, 30);
	outside->set_anchor(MARGIN_LEFT, Control::ANCHOR_END);
	EXPECT_EQ(outside->get_margin(MARGIN_LEFT), 30) << "outside the tree only the type is stored";
	memdelete(outside);
	outside = memnew(Control);
	outside->set_anchor(MARGIN_RIGHT, Control::ANCHOR_RATIO);
	outside->set_pos(Point2(5, 0));
	EXPECT_EQ(outside->get_margin(MARGIN_RIGHT), 5) << "(x + w) / 1.0 with w = 0";
	memdelete(outside);
}

TEST_F(ControlTest, SetPosAndSetSizeUnderEachAnchorKeepTheSizeAndTheMinimum) {
	// Powers of two: a ratio margin (stored unrounded) gives its edge back exactly.
	Control *parent = plain(root(), Rect2(0, 0, 256, 128));
	for (Control::AnchorType anchor : ANCHORS) {
		SCOPED_TRACE(anchor);
		Control *c = plain(parent);
		for (int side = 0; side < 4; side++)
			c->set_anchor(Margin(side), anchor);
		// The setters turn the wanted edges back into margins of the current anchor. For x 12 and
		// width 40 in 256, the left and right margins are 244 and 204 under END, 116 and 76 under
		// CENTER, and 12/256 and 52/256 under RATIO.
		c->set_pos(Point2(12, 7));
		c->set_size(Size2(40, 30));
		EXPECT_EQ(c->get_rect(), Rect2(12, 7, 40, 30));
		c->set_pos(Point2(50, 20));
		EXPECT_EQ(c->get_rect(), Rect2(50, 20, 40, 30));
		c->set_custom_minimum_size(Size2(60, 5));
		// The minimum applies per axis and inside set_size itself, with no flush: the width 10 is
		// raised to 60, while the height 10 already exceeds 5.
		c->set_size(Size2(10, 10));
		EXPECT_EQ(c->get_rect(), Rect2(50, 20, 60, 10)) << "set_size keeps the combined minimum";
		c->set_global_pos(Point2(70, 30));
		EXPECT_EQ(c->get_rect(), Rect2(70, 30, 60, 10));
		memdelete(c);
	}
}

TEST_F(ControlTest, AResizeCascadesThroughNestedAnchoredControlsInOneCall) {
	Control *a = plain(root(), Rect2(0, 0, 100, 100), "A");
	Control *b = plain(a, Rect2(), "B");
	b->set_area_as_parent_rect(10);
	Control *c = plain(b, Rect2(), "C");
	c->set_area_as_parent_rect(5);
	Control *d = plain(c, Rect2(), "D");
	d->set_anchor_and_margin(MARGIN_LEFT, Control::ANCHOR_RATIO, 0.5);
	d->set_anchor_and_margin(MARGIN_RIGHT, Control::ANCHOR_END, 0);
	d->set_anchor_and_margin(MARGIN_BOTTOM, Control::ANCHOR_END, 0);
	// Listening starts only after the tree is laid out, so the entries come from the single
	// set_size below.
	for (Control *n : { a, b, c, d })
		signals->listen(n, "resized", String(n->get_name()));
	// Each level works from its parent's new size: 201 - 20 = 181 for B, 181 - 10 = 171 for C. D's
	// left edge is 85.5 floored to 85, which leaves a width of 86. There is no flush, so a
	// deferred cascade would fail here.
	a->set_size(Size2(201, 151));
	EXPECT_EQ(b->get_rect(), Rect2(10, 10, 181, 131));
	EXPECT_EQ(c->get_rect(), Rect2(5, 5, 171, 121));
	EXPECT_EQ(d->get_rect(), Rect2(85, 0, 86, 121));
	EXPECT_EQ(signals->entries, (std::vector<std::string>{ "A", "B", "C", "D" })) << "depth first, within the call";
}

TEST_F(ControlTest, AMoveWithoutResizePushesTheTransformAtOnceAndAResizeNotifiesFirst) {
	Control *c = plain(root(), Rect2(0, 0, 20, 20));
	// Draining the setup's queued work and clearing the recorder makes the last recorded call
	// belong to set_pos.
	flush();
	s->clear_calls();
	signals->listen(c, "item_rect_changed", "rect");
	signals->listen(c, "resized", "resized");
	c->set_pos(Point2(5, 6));
	EXPECT_EQ(signals->entries, (std::vector<std::string>{ "rect" }));
	ASSERT_FALSE(s->visual.rec.calls.empty());
	EXPECT_EQ(s->visual.rec.last().name, "canvas_item_set_transform");
	Matrix32 pushed_xform = s->visual.rec.last().args[1];
	EXPECT_EQ(pushed_xform.elements[2], Vector2(5, 6));
	c->set_size(Size2(30, 30));
	EXPECT_EQ(signals->entries, (std::vector<std::string>{ "rect", "resized", "rect" }));
	// Rotation and scale reach the server with the redraw they ask for.
	c->set_rotation(0.5f);
	c->set_scale(Vector2(2, 3));
	// Clearing after the setters and before the flush means a matching transform can only have
	// come from the flush.
	s->clear_calls();
	flush();
	Matrix32 expected(0.5f, Vector2(5, 6));
	expected.scale_basis(Vector2(2, 3));
	// The whole list is searched because the position of the transform among the redraw's calls is
	// not part of the rule.
	bool pushed = false;
	for (const RecordedCall &call : s->visual.rec.calls)
		pushed |= call.name == "canvas_item_set_transform" && Matrix32(call.args[1].operator Matrix32()) == expected;
	EXPECT_TRUE(pushed);
	EXPECT_EQ(c->get_transform(), expected);
}

TEST_F(ControlTest, MinimumSizeRequestsQueueOneUpdatePerAncestorRunChildFirst) {
	Control *top = plain(root(), Rect2(0, 0, 10, 10), "Top");
	Control *window = plain(top, Rect2(0, 0, 10, 10), "Window");
	window->set_as_toplevel(true);
	Control *mid = plain(window, Rect2(0, 0, 10, 10), "Mid");
	Control *leaf = plain(mid, Rect2(0, 0, 10, 10), "Leaf");
	flush();
	for (Control *n : { top, window, mid, leaf })
		signals->listen(n, "minimum_size_changed", String(n->get_name()));
	// Three requests overlap, yet each control signals once, because a control with an update
	// pending is not queued again. The run upwards includes Window and ends there, so Top stays
	// silent.
	leaf->minimum_size_changed();
	leaf->minimum_size_changed();
	mid->minimum_size_changed();
	flush();
	EXPECT_EQ(signals->entries, (std::vector<std::string>{ "Leaf", "Mid", "Window" })) << "once each, up to the top-level control";

	signals->entries.clear();
	leaf->set_block_minimum_size_adjust(true);
	leaf->minimum_size_changed();
	// The new minimum is stored although the block suppresses its update. The next step relies on
	// this stored 50 by 50.
	leaf->set_custom_minimum_size(Size2(50, 50));
	flush();
	EXPECT_TRUE(signals->entries.empty());
	EXPECT_EQ(leaf->get_size(), Size2(10, 10)) << "a blocked request never grows the rectangle";

	// A blocked adjustment does not cancel a queued update.
	leaf->set_block_minimum_size_adjust(false);
	// The block is tested when a request is made, not when the update runs, so this update still
	// grows the leaf to the stored minimum.
	leaf->minimum_size_changed();
	leaf->set_block_minimum_size_adjust(true);
	flush();
	EXPECT_EQ(signals->entries, (std::vector<std::string>{ "Leaf", "Mid", "Window" }));
	EXPECT_EQ(leaf->get_size(), Size2(50, 50));

	// One that leaves the tree with an update queued answers later requests.
	signals->entries.clear();
	leaf->set_block_minimum_size_adjust(false);
	leaf->minimum_size_changed();
	// The leaf's update now runs outside the tree: it emits nothing but must clear the pending
	// mark, or the request after add_child would be swallowed. Mid and Window were queued by the
	// same request and still signal, which gives the first two entries.
	mid->remove_child(leaf);
	flush();
	mid->add_child(leaf);
	leaf->minimum_size_changed();
	flush();
	EXPECT_EQ(signals->entries, (std::vector<std::string>{ "Mid", "Window", "Leaf", "Mid", "Window" })) << "the update outside the tree stops at its pending mark";
}

TEST_F(ControlTest, SizeFlagsAndStretchRatioSignalOnlyChanges) {
	Control *c = plain(root());
	signals->listen(c, "size_flags_changed", "flags");
	// These three values equal what the control already holds, so the setters must stay silent.
	c->set_h_size_flags(Control::SIZE_FILL);
	c->set_v_size_flags(Control::SIZE_FILL);
	c->set_stretch_ratio(1.0f);
	EXPECT_TRUE(signals->entries.empty());
	c->set_h_size_flags(Control::SIZE_EXPAND_FILL);
	c->set_v_size_flags(7); // not validated
	c->set_stretch_ratio(2.0f);
	// One signal per changed setter, sent within the call, as nothing is flushed here.
	EXPECT_EQ(signals->entries.size(), 3u);
	EXPECT_EQ(c->get_v_size_flags(), 7);
}

TEST_F(ControlTest, EditRectRoundsHalvesUpAndTheStateRoundTrips) {
	Control *c = plain(root());
	// Rounding adds a half and floors, so -0.5 becomes 0, where rounding away from zero would give
	// -1. Position and size are rounded separately: 20.4 becomes 20 and 30.5 becomes 31.
	c->edit_set_rect(Rect2(10.5f, -0.5f, 20.4f, 30.5f));
	EXPECT_EQ(c->get_rect(), Rect2(11, 0, 20, 31));
	c->set_rotation(0.25f);
	Variant state = c->edit_get_state();
	Control *d = plain(root());
	d->edit_set_state(state);
	EXPECT_EQ(d->get_rect(), c->get_rect());
	EXPECT_FLOAT_EQ(d->get_rotation(), 0.25f);
	EXPECT_EQ(d->get_scale(), Vector2(1, 1));
}

/* Sides and anchors outside the four, and numbers that are not finite, are
 * refused with the report and leave the control as it was. */
TEST_F(ControlTest, BadSidesAnchorsAndNonFiniteNumbersChangeNothing) {
	Control *parent = plain(root(), Rect2(0, 0, 100, 100));
	Control *c = plain(parent, Rect2(10, 10, 20, 20));
	const float nan = std::nanf("");
	const float inf = INFINITY;
	struct Row {
		std::function<void()> call;
		// Null means the report's text is not compared; exactly one report is still required.
		const char *report;
	};
	const char *side = "Index p_margin out of size (4).";
	const char *anchor = "Index p_anchor out of size (4).";
	// All rows act on the same control, so a change leaked by one row also fails the rows after
	// it. The last row pairs a valid anchor with a bad number: the anchor must not be stored
	// before the margin is refused.
	const Row rows[] = {
		{ [&] { c->set_margin(Margin(4), 1); }, side },
		{ [&] { c->set_margin(Margin(-1), 1); }, side },
		{ [&] { c->set_anchor(Margin(7), Control::ANCHOR_END); }, side },
		{ [&] { c->_set_anchor(Margin(-3), Control::ANCHOR_END); }, side },
		{ [&] { c->set_anchor_and_margin(Margin(4), Control::ANCHOR_END, 3); }, side },
		{ [&] { c->get_anchor(Margin(4)); }, side },
		{ [&] { c->get_margin(Margin(100)); }, side },
		{ [&] { c->set_anchor(MARGIN_LEFT, Control::AnchorType(4)); }, anchor },
		{ [&] { c->set_anchor(MARGIN_LEFT, Control::AnchorType(-1), true); }, anchor },
		{ [&] { c->set_anchor_and_margin(MARGIN_TOP, Control::AnchorType(9), 3); }, anchor },
		{ [&] { c->set_margin(MARGIN_LEFT, nan); }, nullptr },
		{ [&] { c->set_begin(Point2(inf, 0)); }, nullptr },
		{ [&] { c->set_end(Point2(0, nan)); }, nullptr },
		{ [&] { c->set_pos(Point2(nan, 0)); }, nullptr },
		{ [&] { c->set_global_pos(Point2(0, -inf)); }, nullptr },
		{ [&] { c->set_size(Size2(nan, 1)); }, nullptr },
		{ [&] { c->set_custom_minimum_size(Size2(1, inf)); }, nullptr },
		{ [&] { c->set_rotation(nan); }, nullptr },
		{ [&] { c->set_scale(Vector2(inf, 1)); }, nullptr },
		{ [&] { c->set_anchor_and_margin(MARGIN_LEFT, Control::ANCHOR_END, nan); }, nullptr },
	};
	for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); i++) {
		SCOPED_TRACE(i);
		ReportCapture reports;
		rows[i].call();
		// A fatal check, since the next step reads the first report.
		ASSERT_EQ(reports.count(), 1u);
		if (rows[i].report) {
			EXPECT_EQ(reports.texts()[0], rows[i].report);
		}
		EXPECT_EQ(c->get_rect(), Rect2(10, 10, 20, 20));
		for (int m = 0; m < 4; m++)
			EXPECT_EQ(c->get_anchor(Margin(m)), Control::ANCHOR_BEGIN);
		EXPECT_EQ(c->get_custom_minimum_size(), Size2());
		EXPECT_EQ(c->get_rotation(), 0);
		EXPECT_EQ(c->get_scale(), Vector2(1, 1));
	}
	// The getters report as well, and on a bad side they return fixed fallbacks: ANCHOR_BEGIN and
	// 0.
	ReportCapture reports;
	EXPECT_EQ(c->get_anchor(Margin(4)), Control::ANCHOR_BEGIN);
	EXPECT_EQ(c->get_margin(Margin(4)), 0);
}

/* Under a parent of width or height 0 a ratio margin keeps its value, and
 * the control gets its place back when the parent grows. */
TEST_F(ControlTest, AZeroParentExtentKeepsRatioMargins) {
	Control *parent = plain(root(), Rect2(0, 0, 100, 100));
	Control *c = plain(parent);
	c->set_anchor_and_margin(MARGIN_LEFT, Control::ANCHOR_RATIO, 0.25);
	c->set_anchor_and_margin(MARGIN_RIGHT, Control::ANCHOR_RATIO, 0.75);
	c->set_anchor_and_margin(MARGIN_BOTTOM, Control::ANCHOR_RATIO, 0.5);
	// From here, converting an edge to a ratio would divide by zero. The moves and the anchor
	// change below must therefore leave finite margins, and the three ratios set above must stay
	// as they were.
	parent->set_size(Size2(0, 0));
	c->set_pos(Point2(3, 0));
	c->set_size(Size2(4, 4));
	c->set_anchor(MARGIN_TOP, Control::ANCHOR_RATIO);
	for (int m = 0; m < 4; m++)
		EXPECT_TRUE(std::isfinite(c->get_margin(Margin(m)))) << m;
	EXPECT_FLOAT_EQ(c->get_margin(MARGIN_LEFT), 0.25f);
	EXPECT_FLOAT_EQ(c->get_margin(MARGIN_RIGHT), 0.75f);
	EXPECT_FLOAT_EQ(c->get_margin(MARGIN_BOTTOM), 0.5f);
	parent->set_size(Size2(200, 100));
	// The kept ratios give edges 0.25 * 200 = 50 and 0.75 * 200 = 150, and a bottom of 0.5 * 100 =
	// 50.
	EXPECT_EQ(c->get_rect(), Rect2(50, 0, 100, 50));
}

TEST_F(ControlTest, AScriptMinimumSizeCountsAndItsNonFiniteComponentsAreZero) {
	struct Row {
		Variant answer;
		Size2 expected;
	};
	// Each component is judged alone, so a bad x does not discard a good y. The empty Variant
	// stands for a script that gives no answer, which counts as a zero minimum.
	const Row rows[] = {
		{ Vector2(30, 40), Size2(30, 40) },
		{ Vector2(std::nanf(""), 40), Size2(0, 40) },
		{ Vector2(30, -INFINITY), Size2(30, 0) },
		{ Variant(), Size2(0, 0) },
	};
	for (const Row &row : rows) {
		Control *c = plain(root(), Rect2(0, 0, 5, 5));
		AnswerInstance *si = memnew(AnswerInstance);
		if (row.answer.get_type() != Variant::NIL)
			si->answers["get_minimum_size"] = row.answer;
		c->set_script_instance(si);
		EXPECT_EQ(c->get_minimum_size(), row.expected);
		c->minimum_size_changed();
		flush();
		// The update only grows the 5 by 5 control: an expected minimum of (0, 40) ends as (5,
		// 40).
		EXPECT_EQ(c->get_size(), Size2(MAX(5.0f, row.expected.x), MAX(5.0f, row.expected.y)));
		memdelete(c);
	}
}

} // namespace
