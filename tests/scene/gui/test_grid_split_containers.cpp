// GridContainer and SplitContainer layouts: grid tables of columns, expand
// flags and separations against the rectangles they give, the minimum size
// and the column refusal; split tables of expand flags, offsets and minima,
// the stored clamped offset, the dragger modes, and a separator dragged by
// mouse events through the viewport with its "dragged" values and cursor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/gui/grid_container.h"
#include "scene/gui/split_container.h"
#include "scene/resources/texture.h"
#include "tests/scene/gui/control_fixture.h"
#include "tests/support/report_capture.h"

namespace {

class GridSplitTest : public ControlTest {
protected:
	// The container owns the returned control, so freeing the container at the end of a case frees
	// its cells too.
	Control *cell(Node *p_parent, const Size2 &p_min, int p_h = Control::SIZE_FILL, int p_v = Control::SIZE_FILL) {
		Control *c = memnew(Control);
		c->set_custom_minimum_size(p_min);
		c->set_h_size_flags(p_h);
		c->set_v_size_flags(p_v);
		p_parent->add_child(c);
		return c;
	}
	std::vector<Rect2> rects(Node *p_parent, int p_count) {
		std::vector<Rect2> out;
		for (int i = 0; i < p_count; i++)
			out.push_back(p_parent->get_child(i)->cast_to<Control>()->get_rect());
		return out;
	}
};

/* Logs each "dragged" offset. */
class DragLog : public Object {
	OBJ_TYPE(DragLog, Object);

public:
	std::vector<int> offsets;
	void _on(int p_offset) { offsets.push_back(p_offset); }

protected:
	// The binding makes _on reachable by name for connect(), once the type has been registered.
	static void _bind_methods() { ObjectTypeDB::bind_method("_on", &DragLog::_on); }
};

} // namespace

// Every row builds a fresh grid, lays it out once and compares the minimum size and the rects of
// the shown children.
TEST_F(GridSplitTest, GridCellsByColumnsExpandFlagsAndSeparations) {
	const int E = Control::SIZE_EXPAND_FILL, F = Control::SIZE_FILL;
	struct Child {
		Size2 min;
		int h, v;
		bool hidden;
	};
	// For five in three columns, the widths are max(10, 15) = 15, max(20, 5) = 20 and 30, and the
	// heights 7 and 9, so cells start at x 0, 17 and 39 and y 0 and 10. When two columns expand in
	// 305, each gets 152 and one pixel stays unused. When two of three rows expand in 52, they
	// share 52 - 10 - 2 * 2 = 38, which is 19 each.
	struct Row {
		const char *what;
		int columns, hsep, vsep;
		// A size below the minimum is raised to it, so Size2(0, 0) lays the grid out at its
		// minimum.
		Size2 size;
		std::vector<Child> children;
		// With columns left empty, the separations count between used columns alone: two children
		// in four columns need 10 + 5 + 20 = 35.
		Size2 minimum;
		std::vector<Rect2> rects; // of the visible children, in order
	} rows[] = {
		{ "one column is a list as wide as its widest child", 1, 4, 4, Size2(10, 10),
		        { { Size2(30, 10), F, F, false }, { Size2(50, 20), F, F, false } }, Size2(50, 34),
		        { Rect2(0, 0, 50, 10), Rect2(0, 14, 50, 20) } },
		{ "five in three columns", 3, 2, 3, Size2(0, 0),
		        { { Size2(10, 5), F, F, false }, { Size2(20, 6), F, F, false }, { Size2(30, 7), F, F, false },
		                { Size2(15, 8), F, F, false }, { Size2(5, 9), F, F, false } },
		        Size2(15 + 20 + 30 + 2 * 2, 7 + 9 + 3),
		        { Rect2(0, 0, 15, 7), Rect2(17, 0, 20, 7), Rect2(39, 0, 30, 7), Rect2(0, 10, 15, 9), Rect2(17, 10, 20, 9) } },
		{ "two children, four columns: one separation", 4, 5, 5, Size2(0, 0),
		        { { Size2(10, 5), F, F, false }, { Size2(20, 5), F, F, false } }, Size2(35, 5),
		        { Rect2(0, 0, 10, 5), Rect2(15, 0, 20, 5) } },
		{ "a hidden child takes no cell", 2, 0, 0, Size2(0, 0),
		        { { Size2(10, 5), F, F, false }, { Size2(99, 99), F, F, true }, { Size2(20, 6), F, F, false }, { Size2(30, 7), F, F, false } },
		        Size2(50, 13), { Rect2(0, 0, 30, 6), Rect2(30, 0, 20, 6), Rect2(0, 6, 30, 7) } },
		{ "an expanding child widens its whole column; the remainder stays empty", 2, 0, 0, Size2(305, 20),
		        { { Size2(50, 10), E, F, false }, { Size2(50, 10), E, F, false }, { Size2(10, 10), F, F, false } },
		        Size2(100, 20), { Rect2(0, 0, 152, 10), Rect2(152, 0, 152, 10), Rect2(0, 10, 152, 10) } },
		{ "expanding rows share the height", 1, 0, 2, Size2(10, 52),
		        { { Size2(10, 10), F, E, false }, { Size2(10, 10), F, F, false }, { Size2(10, 10), F, E, false } },
		        Size2(10, 34), { Rect2(0, 0, 10, 19), Rect2(0, 21, 10, 10), Rect2(0, 33, 10, 19) } },
		{ "fractional minima are truncated", 2, 0, 0, Size2(0, 0),
		        { { Size2(10.7f, 20.9f), F, F, false }, { Size2(5, 5), F, F, false } }, Size2(15, 20),
		        { Rect2(0, 0, 10.7f, 20.9f), Rect2(10, 0, 5, 20) } }, // a control keeps its own minimum
		{ "no visible child", 3, 4, 4, Size2(50, 50), { { Size2(10, 10), F, F, true } }, Size2(0, 0), {} },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		GridContainer *grid = memnew(GridContainer);
		grid->set_columns(row.columns);
		grid->add_constant_override("hseparation", row.hsep);
		grid->add_constant_override("vseparation", row.vsep);
		std::vector<Control *> shown;
		// Hidden children join the grid as well but stay out of the list, because no rect is
		// expected for them.
		for (const Child &c : row.children) {
			Control *made = cell(grid, c.min, c.h, c.v);
			if (c.hidden)
				made->hide();
			else
				shown.push_back(made);
		}
		root()->add_child(grid);
		grid->set_block_minimum_size_adjust(true);
		grid->set_size(row.size);
		// Sorting is deferred, so the rects are final only after this flush.
		flush();
		EXPECT_EQ(grid->get_minimum_size(), row.minimum);
		std::vector<Rect2> got;
		for (Control *c : shown)
			got.push_back(c->get_rect());
		EXPECT_EQ(got, row.rects);
		memdelete(grid);
	}
}

TEST_F(GridSplitTest, GridColumnsBelowOneAreRefused) {
	GridContainer *grid = memnew(GridContainer);
	root()->add_child(grid);
	flush();
	EXPECT_FALSE(grid->is_stopping_mouse());
	grid->set_columns(3);
	// This flush clears the sort queued by set_columns(3). Without it the pending check in the
	// loop could not tell whether a refused value queued one.
	flush();
	ReportCapture reports;
	for (int bad : { 0, -3 }) {
		grid->set_columns(bad);
		EXPECT_FALSE(grid->is_sort_pending());
		EXPECT_EQ(grid->get_columns(), 3);
	}
	ASSERT_EQ(reports.count(), 2u);
	EXPECT_NE(reports.last().error.find("Condition ' p_columns<1 ' is true."), std::string::npos) << reports.last().error;
	// The accepted value goes in through the property and queues a sort again, in contrast to the
	// refused ones.
	grid->set("columns", 5000);
	EXPECT_EQ(grid->get_columns(), 5000);
	EXPECT_TRUE(grid->is_sort_pending());
	// The theme's separations.
	EXPECT_EQ(grid->get_constant("hseparation"), grid->get_constant("vseparation"));
	memdelete(grid);
}

TEST_F(GridSplitTest, SplitDraggerVisibilityOutsideItsThreeIsRefused) {
	HSplitContainer *split = memnew(HSplitContainer);
	split->set_dragger_visibility(SplitContainer::DRAGGER_HIDDEN);
	ReportCapture reports;
	// The values -1 and 3 lie just outside the valid range 0 to 2. The mode was set to something
	// other than the first one beforehand, so a reset to 0 would be noticed.
	for (int bad : { -1, 3, 1 << 30 }) {
		split->set_dragger_visibility(bad);
		EXPECT_EQ(split->get_dragger_visibility(), SplitContainer::DRAGGER_HIDDEN) << bad;
	}
	EXPECT_EQ(reports.count(), 3u);
	split->set_dragger_visibility(SplitContainer::DRAGGER_HIDDEN_COLLAPSED);
	EXPECT_EQ(split->get_dragger_visibility(), SplitContainer::DRAGGER_HIDDEN_COLLAPSED);
	memdelete(split);
}

// With 300 along the axis, minima of 50 and a gap of 12, 300 - 50 - 50 - 12 = 188 is free. If the
// first child does not expand, the offset runs from 0 to 188 and the first is 50 + offset long. If
// it alone expands, it starts at 238 and the offset runs from -188 to 0. If both expand, the start
// is (300 - 12) / 2 = 144, and the offset cannot go below 50 - 144 = -94.
TEST_F(GridSplitTest, SplitRectsByExpandFlagsOffsetsAndMinima) {
	const int E = Control::SIZE_EXPAND_FILL, F = Control::SIZE_FILL;
	struct Row {
		const char *what;
		bool vertical;
		int first_flags, second_flags;
		float first_min, second_min;
		int offset;
		bool collapsed;
		// Passed to set_dragger_visibility(): 1 hides the dragger but keeps the gap, 2 removes the
		// gap as well.
		int dragger;
		// The offset as it reads after the layout, which writes the clamped value back. A
		// collapsed split ignores the offset but keeps it, so 40 stays while the first child is 50
		// long.
		int stored_offset;
		int first_extent; // along the axis; the second starts at first + gap
		int gap;
	} rows[] = {
		{ "begin, clamped up to what is free", false, F, F, 50, 50, 500, false, 0, 188, 238, 12 },
		{ "begin, below 0", false, F, F, 50, 50, -20, false, 0, 0, 50, 12 },
		{ "only the second expands: begin", false, F, E, 50, 50, 30, false, 0, 30, 80, 12 },
		{ "both, centred", false, E, E, 50, 50, 0, false, 0, 0, 144, 12 },
		{ "both, clamped to the half", false, E, E, 50, 50, -200, false, 0, -94, 50, 12 },
		{ "first, from the far end", false, E, F, 50, 50, 0, false, 0, 0, 238, 12 },
		{ "first, positive clamped to 0", false, E, F, 50, 50, 10, false, 0, 0, 238, 12 },
		{ "first, all the way back", false, E, F, 50, 50, -188, false, 0, -188, 50, 12 },
		{ "too small for both minima", false, E, E, 200, 200, 40, false, 0, 0, 200, 12 },
		{ "collapsed keeps the offset", false, F, F, 50, 50, 40, true, 0, 40, 50, 12 },
		{ "collapsed, first expands", false, E, F, 50, 50, 40, true, 0, 40, 238, 12 },
		{ "hidden and collapsed: no gap", false, F, F, 50, 50, 10, false, 2, 10, 60, 0 },
		{ "hidden dragger keeps the gap", false, F, F, 50, 50, 10, false, 1, 10, 60, 12 },
		{ "vertical", true, F, F, 50, 50, 500, false, 0, 188, 238, 12 },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		// The casts give both branches one type, which the conditional operator needs.
		SplitContainer *split = row.vertical ? (SplitContainer *)memnew(VSplitContainer) : (SplitContainer *)memnew(HSplitContainer);
		split->add_constant_override("separation", 12);
		Ref<ImageTexture> grabber = memnew(ImageTexture);
		grabber->create(6, 6, Image::FORMAT_RGBA); // thinner than the separation
		split->add_icon_override("grabber", grabber);
		Control *a = cell(split, row.vertical ? Size2(0, row.first_min) : Size2(row.first_min, 0));
		Control *b = cell(split, row.vertical ? Size2(0, row.second_min) : Size2(row.second_min, 0));
		Control *third = cell(split, Size2(5, 5));
		third->set_pos(Point2(1, 2));
		// Only the flags along the axis vary; across it both children keep the fill flag from
		// cell() and take the full 40.
		if (row.vertical) {
			a->set_v_size_flags(row.first_flags);
			b->set_v_size_flags(row.second_flags);
		} else {
			a->set_h_size_flags(row.first_flags);
			b->set_h_size_flags(row.second_flags);
		}
		split->set_split_offset(row.offset);
		split->set_collapsed(row.collapsed);
		split->set_dragger_visibility(row.dragger);
		root()->add_child(split);
		split->set_block_minimum_size_adjust(true);
		split->set_size(row.vertical ? Size2(40, 300) : Size2(300, 40));
		flush();
		EXPECT_EQ(split->get_split_offset(), row.stored_offset);
		EXPECT_EQ(split->get("split/offset").operator int(), row.stored_offset);
		const int second_at = row.first_extent + row.gap;
		if (row.vertical) {
			EXPECT_EQ(a->get_rect(), Rect2(0, 0, 40, row.first_extent));
			// The second child never gets less than its minimum. With minima of 200 it starts at
			// 212, where 88 are left, and still measures 200, past the end of the container.
			EXPECT_EQ(b->get_rect(), Rect2(0, second_at, 40, MAX(300 - second_at, row.second_min)));
		} else {
			EXPECT_EQ(a->get_rect(), Rect2(0, 0, row.first_extent, 40));
			EXPECT_EQ(b->get_rect(), Rect2(second_at, 0, MAX(300 - second_at, row.second_min), 40));
		}
		EXPECT_EQ(third->get_rect(), Rect2(1, 2, 5, 5)) << "a third child is left alone";
		const float along = row.first_min + row.second_min + row.gap;
		// The third child's 5 by 5 adds nothing along the axis or across it.
		EXPECT_EQ(split->get_minimum_size(), row.vertical ? Size2(0, along) : Size2(along, 0));
		memdelete(split);
	}
}

TEST_F(GridSplitTest, SplitSeparatorDraggedByMouse) {
	// Registration has to precede connect(), which looks up "_on" by name.
	ObjectTypeDB::register_type<DragLog>();
	DragLog drags;
	HSplitContainer *split = memnew(HSplitContainer);
	EXPECT_EQ(split->get_default_cursor_shape(), Control::CURSOR_HSPLIT);
	split->add_constant_override("separation", 12);
	Control *a = cell(split, Size2(50, 0));
	Control *b = cell(split, Size2(50, 0));
	// The cells touch the separator at 50 and 62. With them letting the mouse through, a press
	// there reaches the split, and the refusal is its own.
	a->set_stop_mouse(false);
	b->set_stop_mouse(false);
	// The split is moved off the origin to tell viewport from local coordinates: events below use
	// 20 + x, cursor queries plain x.
	split->set_pos(Point2(20, 10));
	root()->add_child(split);
	split->set_block_minimum_size_adjust(true);
	split->set_size(Size2(300, 40));
	split->connect("dragged", &drags, "_on");
	flush();
	ASSERT_EQ(split->get_separator_pos(), 50);

	// The grab zone is strictly inside the separator.
	EXPECT_EQ(split->get_cursor_shape(Point2(50, 5)), Control::CURSOR_HSPLIT);
	EXPECT_EQ(split->get_cursor_shape(Point2(51, 5)), Control::CURSOR_HSIZE);
	EXPECT_EQ(split->get_cursor_shape(Point2(62, 5)), Control::CURSOR_HSPLIT);
	for (int x : { 50, 62 }) {
		send(probe_button(20 + x, 20, BUTTON_LEFT, true));
		EXPECT_FALSE(split->is_dragging()) << x;
		send(probe_button(20 + x, 20, BUTTON_LEFT, false));
	}

	// Offsets are measured from this press at 55, so motions to 65, 85 and 45 give 10, 30 and -10.
	send(probe_button(20 + 55, 20, BUTTON_LEFT, true));
	EXPECT_TRUE(split->is_dragging());
	send(probe_motion(20 + 65, 20));
	send(probe_motion(20 + 85, 20));
	send(probe_motion(20 + 45, 20));
	EXPECT_EQ(drags.offsets, (std::vector<int>{ 10, 30, -10 })) << "the raw offsets";
	// The point 200 is far outside the separator; during a drag the position no longer matters.
	EXPECT_EQ(split->get_cursor_shape(Point2(200, 5)), Control::CURSOR_HSIZE) << "while dragging";
	flush();
	EXPECT_EQ(split->get_split_offset(), 0) << "the layout clamps what the drag set";
	send(probe_motion(20 + 85, 20));
	flush();
	// The clamp to 0 did not shift the reference point: 85 - 55 is still 30. The first child
	// becomes 50 + 30 = 80 long and the second starts 12 further on.
	EXPECT_EQ(split->get_split_offset(), 30);
	EXPECT_EQ(a->get_rect(), Rect2(0, 0, 80, 40));
	EXPECT_EQ(b->get_rect(), Rect2(92, 0, 208, 40));
	send(probe_button(20 + 85, 20, BUTTON_LEFT, false));
	EXPECT_FALSE(split->is_dragging());
	send(probe_motion(20 + 120, 20));
	// Three motions before the clamp and one after it; the motion that follows the release adds
	// none.
	EXPECT_EQ(drags.offsets.size(), 4u);

	// A hidden dragger takes no drag; collapsed answers the base cursor.
	split->set_dragger_visibility(SplitContainer::DRAGGER_HIDDEN);
	flush();
	// The separator now spans 80 to 92, so 85 would be grabbed if the dragger were visible.
	send(probe_button(20 + 85, 20, BUTTON_LEFT, true));
	EXPECT_FALSE(split->is_dragging());
	send(probe_button(20 + 85, 20, BUTTON_LEFT, false));
	split->set_collapsed(true);
	EXPECT_EQ(split->get_cursor_shape(Point2(85, 5)), Control::CURSOR_HSPLIT);
	memdelete(split);
}

TEST_F(GridSplitTest, SplitGrabberDrawnCentredAndAutohidden) {
	HSplitContainer *split = memnew(HSplitContainer);
	Ref<ImageTexture> grabber = memnew(ImageTexture);
	grabber->create(6, 10, Image::FORMAT_RGBA);
	split->add_icon_override("grabber", grabber);
	split->add_constant_override("separation", 12);
	split->add_constant_override("autohide", 1);
	cell(split, Size2(50, 0));
	cell(split, Size2(50, 0));
	root()->add_child(split);
	split->set_block_minimum_size_adjust(true);
	split->set_size(Size2(300, 41));
	// The first flush finishes pending work before the record is cleared, so the list holds what
	// one forced redraw puts on the split's own canvas item.
	auto drawn = [&]() {
		flush();
		s->clear_calls();
		split->update();
		flush();
		std::vector<Rect2> out;
		for (const RecordedCall &c : s->visual.rec.calls)
			if (c.name == "canvas_item_add_texture_rect" && RID(c.args[0]) == split->get_canvas_item())
				out.push_back(Rect2(c.args[1]));
		return out;
	};
	EXPECT_TRUE(drawn().empty()) << "autohide: the mouse is not inside";
	// Sent directly, so the case does not depend on where the mouse is.
	split->notification(Control::NOTIFICATION_MOUSE_ENTER);
	// The separator starts at 50 and the 6-wide icon is centred in 12, hence 50 + 3. The odd
	// height tests the rounding: (41 - 10) / 2 = 15.5 becomes 15.
	EXPECT_EQ(drawn(), (std::vector<Rect2>{ Rect2(50 + 3, 15, 6, 10) }));
	split->notification(Control::NOTIFICATION_MOUSE_EXIT);
	EXPECT_TRUE(drawn().empty());
	split->add_constant_override("autohide", 0);
	// The mouse has already left, so the icon appears because autohide is off.
	EXPECT_EQ(drawn().size(), 1u);
	split->set_dragger_visibility(SplitContainer::DRAGGER_HIDDEN);
	// The hidden mode wins even with autohide off.
	EXPECT_TRUE(drawn().empty());
	memdelete(split);
}

TEST_F(GridSplitTest, SplitGrabberThickerThanTheSeparationWidensOnlyTheGap) {
	HSplitContainer *split = memnew(HSplitContainer);
	Ref<ImageTexture> grabber = memnew(ImageTexture);
	grabber->create(20, 6, Image::FORMAT_RGBA);
	split->add_icon_override("grabber", grabber);
	split->add_constant_override("separation", 12);
	Control *a = cell(split, Size2(50, 0));
	Control *b = cell(split, Size2(50, 0));
	a->set_stop_mouse(false);
	b->set_stop_mouse(false);
	root()->add_child(split);
	split->set_block_minimum_size_adjust(true);
	split->set_size(Size2(300, 40));
	flush();
	// The gap is the larger of separation and icon width, max(12, 20) = 20, giving 50 + 20 + 50 =
	// 120. The second child therefore starts at 70 and keeps 230 of the 300.
	EXPECT_EQ(split->get_minimum_size(), Size2(120, 0));
	EXPECT_EQ(a->get_rect(), Rect2(0, 0, 50, 40));
	EXPECT_EQ(b->get_rect(), Rect2(70, 0, 230, 40));
	// The grab zone stays "separation" wide: 50 < x < 62.
	send(probe_button(65, 20, BUTTON_LEFT, true));
	// The point 65 lies in the widened gap, between 50 and 70, but beyond the grab zone; 61 is the
	// last whole pixel that starts a drag.
	EXPECT_FALSE(split->is_dragging());
	send(probe_button(65, 20, BUTTON_LEFT, false));
	send(probe_button(61, 20, BUTTON_LEFT, true));
	EXPECT_TRUE(split->is_dragging());
	send(probe_button(61, 20, BUTTON_LEFT, false));
	// The cursor follows the same zone as the press, so 65 shows the default shape.
	EXPECT_EQ(split->get_cursor_shape(Point2(65, 5)), Control::CURSOR_HSPLIT);
	memdelete(split);
}
