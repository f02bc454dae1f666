// The layout containers: the sort protocol (one pass per flush, the three
// child connections), child fitting, the box layout with its alignment,
// ratios and remainder, centring and margins, and the panel container's
// content rect.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "scene/gui/box_container.h"
#include "scene/gui/center_container.h"
#include "scene/gui/label.h"
#include "scene/gui/margin_container.h"
#include "scene/gui/panel.h"
#include "scene/gui/panel_container.h"
#include "scene/gui/reference_frame.h"
#include "scene/resources/style_box.h"
#include "tests/scene/gui/control_fixture.h"

// Helpers shared by the tests below. Nodes they create are handed to the tree through add_child,
// so a test frees one itself only after remove_child or when it wants the node gone early.
class ContainerTest : public ControlTest {
protected:
	/* A child of that minimum size and those flags under p_parent. */
	Control *child(Node *p_parent, const Size2 &p_min, int p_h_flags = Control::SIZE_FILL, float p_ratio = 1.0f) {
		// The horizontal flags default to SIZE_FILL, and the vertical ones keep whatever Control
		// starts with. Everything is set before add_child, so none of these setters reaches a
		// container as a change of one of its children.
		Control *c = memnew(Control);
		c->set_custom_minimum_size(p_min);
		c->set_h_size_flags(p_h_flags);
		c->set_stretch_ratio(p_ratio);
		p_parent->add_child(c);
		return c;
	}
	template <class T>
	T *container(const Rect2 &p_rect) {
		// The size asked for is a starting point: a container whose minimum is larger grows to it,
		// as the 10 by 10 boxes further down do.
		T *c = memnew(T);
		c->set_pos(p_rect.pos);
		c->set_size(p_rect.size);
		root()->add_child(c);
		return c;
	}
	// The count is cumulative because nothing here clears the log, which is why successive checks
	// in a test expect 1, then 2, then 3.
	int sorts() const { return int(std::count(signals->entries.begin(), signals->entries.end(), "sort")); }
};

TEST_F(ContainerTest, ManyChangesBetweenFlushesSortOnce) {
	HBoxContainer *box = container<HBoxContainer>(Rect2(0, 0, 300, 40));
	Control *a = child(box, Size2(10, 10));
	child(box, Size2(10, 10));
	child(box, Size2(10, 10));
	flush(); // the first draws of the new children re-sort as they become visible
	// Listening starts after the first flush, so the sorts caused by building the box are not
	// counted.
	signals->listen(box, "sort_children", "sort");
	a->set_h_size_flags(Control::SIZE_EXPAND_FILL);
	a->set_stretch_ratio(2);
	// This puts a last, which leaves the two plain children at indexes 0 and 1 for the position
	// checks at the end of the test.
	box->move_child(a, 2);
	box->add_constant_override("separation", 3);
	box->set_size(Size2(310, 40));
	// A child that comes and goes within one frame is freed before the queued sort runs, so the
	// sort has to work from the children present at flush time.
	Control *gone = child(box, Size2(10, 10));
	box->remove_child(gone);
	memdelete(gone);
	// The pending flag rises at once while the signal waits for the flush. Both are checked, since
	// a box that sorted immediately would also end with the right layout.
	EXPECT_TRUE(box->is_sort_pending());
	EXPECT_EQ(sorts(), 0);
	flush();
	EXPECT_EQ(sorts(), 1);
	EXPECT_FALSE(box->is_sort_pending());
	flush();
	EXPECT_EQ(sorts(), 1) << "nothing changed: no second pass";

	// Setting what a child already has queues nothing; a real change does.
	a->set_stretch_ratio(2);
	a->set_h_size_flags(Control::SIZE_EXPAND_FILL);
	EXPECT_FALSE(box->is_sort_pending());
	a->set_stretch_ratio(3);
	EXPECT_TRUE(box->is_sort_pending());
	flush();
	EXPECT_EQ(sorts(), 2);

	box->add_constant_override("separation", 9);
	EXPECT_TRUE(box->is_sort_pending()) << "a theme change";
	flush();
	EXPECT_EQ(sorts(), 3);

	// Hiding a child re-lays out the others; so does showing the box again.
	Control *b = box->get_child(0)->cast_to<Control>();
	Control *c = box->get_child(1)->cast_to<Control>();
	// The first child is 10 wide and the separation is now 9, so the second starts at 10 + 9 = 19.
	// When the first is hidden, its width and its gap both disappear and the second moves to 0.
	EXPECT_EQ(c->get_pos().x, 19);
	b->hide();
	flush();
	EXPECT_EQ(c->get_pos().x, 0);
	box->hide();
	// Showing the child while the box itself is hidden would bring back 19 if the box still laid
	// out. The old 0 has to stay until the box is shown.
	b->show();
	flush();
	EXPECT_EQ(c->get_pos().x, 0) << "a hidden box places nothing";
	box->show();
	EXPECT_TRUE(box->is_sort_pending());
	flush();
	EXPECT_EQ(c->get_pos().x, 19);
}

TEST_F(ContainerTest, ChildConnectionsAreMadeAndUndoneExactly) {
	Container *box = container<Container>(Rect2(0, 0, 100, 100));
	Control *c = child(box, Size2());
	Node *plain_node = memnew(Node);
	box->add_child(plain_node);
	// The two arrays run in parallel: the signal at index i must be connected to the method at
	// index i. A visibility change shares the handler of a minimum size change.
	const char *const signal_names[] = { "size_flags_changed", "minimum_size_changed", "visibility_changed" };
	const char *const methods[] = { "queue_sort", "_child_minsize_changed", "_child_minsize_changed" };
	for (int i = 0; i < 3; i++) {
		List<Object::Connection> conns;
		c->get_signal_connection_list(signal_names[i], &conns);
		// Exactly one connection is required, so a container that connected twice would fail here
		// as well as one that did not connect.
		ASSERT_EQ(conns.size(), 1) << signal_names[i];
		EXPECT_EQ(conns.front()->get().target, box);
		EXPECT_EQ(String(conns.front()->get().method), String(methods[i]));
	}
	// Removal must undo all three connections. Otherwise the child, which can live on or be given
	// another parent, would keep calling into this box.
	box->remove_child(c);
	for (const char *name : signal_names) {
		List<Object::Connection> conns;
		c->get_signal_connection_list(name, &conns);
		EXPECT_EQ(conns.size(), 0) << name;
	}
	// After remove_child the tree no longer owns the child, so the test frees it. The flush that
	// follows then runs with only the plain node left in the box.
	memdelete(c);
	flush();
	EXPECT_TRUE(plain_node->get_parent() == box) << "a plain node is left alone";
}

TEST_F(ContainerTest, FitChildInRectCentresUnfilledAxesAndResetsTheChild) {
	Container *box = container<Container>(Rect2(0, 0, 200, 200));
	// SIZE_EXPAND without the fill bit leaves the horizontal axis unfilled, so the child is
	// centred across at its minimum width. The vertical axis keeps its default and is filled.
	Control *c = child(box, Size2(30, 20), Control::SIZE_EXPAND);
	// Anchors, rotation and scale are moved off their defaults first, so that the checks below can
	// tell a reset from values that were never touched.
	c->set_anchor(MARGIN_RIGHT, Control::ANCHOR_END);
	c->set_anchor(MARGIN_TOP, Control::ANCHOR_RATIO);
	c->set_rotation(1);
	c->set_scale(Vector2(2, 3));
	box->fit_child_in_rect(c, Rect2(10, 5, 101, 50));
	EXPECT_EQ(c->get_rect(), Rect2(45, 5, 30, 50)); // 10 + floor(35.5), filled down
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(c->get_anchor(Margin(i)), Control::ANCHOR_BEGIN) << i;
	EXPECT_EQ(c->get_rotation(), 0);
	EXPECT_EQ(c->get_scale(), Vector2(1, 1));

	c->set_h_size_flags(Control::SIZE_FILL);
	box->fit_child_in_rect(c, Rect2(0, 0, 10, 5));
	EXPECT_EQ(c->get_size(), Size2(30, 20)) << "never below its minimum";

	// This control is a child of the root and not of the box. Fitting it through the box must
	// leave its position alone.
	Control *stranger = child(root(), Size2());
	stranger->set_pos(Point2(3, 4));
	box->fit_child_in_rect(stranger, Rect2(0, 0, 50, 50));
	EXPECT_EQ(stranger->get_pos(), Point2(3, 4));
}

// One case of the layout table: the box's settings, up to three children, and the position and
// width expected for each child along the horizontal axis.
struct BoxRow {
	const char *what;
	int width;
	int separation;
	BoxContainer::AlignMode align;
	struct Kid {
		int min;
		int flags;
		float ratio;
	} kids[3];
	// How many entries of kids, x and w are in use. A two-child row leaves the third entries
	// zeroed, and the loops stop before them.
	int count;
	float x[3], w[3];
};

// Children that expand share the space left after separations and the minima of the others, by
// ratio. Alignment matters only when no child expands: with "middle expands", 300 - 8 - 100 = 192
// goes to the middle child and ALIGN_END has no effect.
TEST_F(ContainerTest, HBoxLayoutTable) {
	const int F = Control::SIZE_FILL, E = Control::SIZE_EXPAND_FILL;
	// These two go in as stretch ratios. Either one added into a sum of ratios would spoil the
	// share of every other child, so the rows expect them to get no share.
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	// Without expansion, three 50s and two gaps of 4 take 158 of 300, leaving 142: the start is 0,
	// 71 or 142 by alignment. In the "80 minimum taken out" row an even share would be 50, so the
	// first child keeps its 80 and the other gets the remaining 20. Minima wider than the box
	// start at 0, not at a negative offset. In the row near the int range the positions pass what
	// 32 bits hold, and the float literals round the separation of 1 away.
	const BoxRow rows[] = {
		{ "no expand, begin", 300, 4, BoxContainer::ALIGN_BEGIN, { { 50, F, 1 }, { 50, F, 1 }, { 50, F, 1 } }, 3, { 0, 54, 108 }, { 50, 50, 50 } },
		{ "no expand, center", 300, 4, BoxContainer::ALIGN_CENTER, { { 50, F, 1 }, { 50, F, 1 }, { 50, F, 1 } }, 3, { 71, 125, 179 }, { 50, 50, 50 } },
		{ "no expand, end", 300, 4, BoxContainer::ALIGN_END, { { 50, F, 1 }, { 50, F, 1 }, { 50, F, 1 } }, 3, { 142, 196, 250 }, { 50, 50, 50 } },
		{ "middle expands", 300, 4, BoxContainer::ALIGN_END, { { 50, F, 1 }, { 50, E, 1 }, { 50, F, 1 } }, 3, { 0, 54, 250 }, { 50, 192, 50 } },
		{ "ratios 1 and 3", 100, 0, BoxContainer::ALIGN_BEGIN, { { 0, E, 1 }, { 0, E, 3 } }, 2, { 0, 25 }, { 25, 75 } },
		{ "80 minimum taken out", 100, 0, BoxContainer::ALIGN_BEGIN, { { 80, E, 1 }, { 0, E, 1 } }, 2, { 0, 80 }, { 80, 20 } },
		{ "33/33/34 remainder", 100, 0, BoxContainer::ALIGN_BEGIN, { { 0, E, 1 }, { 0, E, 1 }, { 0, E, 1 } }, 3, { 0, 33, 66 }, { 33, 33, 34 } },
		{ "minima near the int range", 100, 1, BoxContainer::ALIGN_END, { { 2000000000, F, 1 }, { 2000000000, F, 1 }, { 2000000000, F, 1 } }, 3, { 0, 2000000001.0f, 4000000002.0f }, { 2000000000, 2000000000, 2000000000 } },
		{ "overflowing minima", 100, 0, BoxContainer::ALIGN_CENTER, { { 50, F, 1 }, { 50, F, 1 }, { 50, F, 1 } }, 3, { 0, 50, 100 }, { 50, 50, 50 } },
		// A ratio that is negative or not finite counts as 0.
		{ "ratio -1 beside 1", 100, 0, BoxContainer::ALIGN_BEGIN, { { 0, E, -1 }, { 0, E, 1 } }, 2, { 0, 0 }, { 0, 100 } },
		{ "ratio NaN beside 1", 100, 0, BoxContainer::ALIGN_BEGIN, { { 0, E, nan }, { 0, E, 1 } }, 2, { 0, 0 }, { 0, 100 } },
		{ "ratio inf beside 1", 100, 0, BoxContainer::ALIGN_BEGIN, { { 0, E, inf }, { 0, E, 1 } }, 2, { 0, 0 }, { 0, 100 } },
		{ "ratio 1e-30 with a minimum", 100, 0, BoxContainer::ALIGN_BEGIN, { { 10, E, 1e-30f }, { 0, E, 1 } }, 2, { 0, 10 }, { 10, 90 } },
		{ "a lone 1e-30 ratio takes the space", 100, 0, BoxContainer::ALIGN_BEGIN, { { 10, F, 1 }, { 0, E, 1e-30f } }, 2, { 0, 10 }, { 10, 90 } },
		// Expanding children whose ratios are all 0 start at 0, not by alignment.
		{ "all expanding ratios 0", 100, 0, BoxContainer::ALIGN_END, { { 10, E, 0 }, { 10, E, 0 } }, 2, { 0, 10 }, { 10, 90 } },
		{ "ratios 0 and -1", 100, 0, BoxContainer::ALIGN_CENTER, { { 10, E, 0 }, { 10, E, -1 }, { 10, F, 1 } }, 3, { 0, 10, 20 }, { 10, 10, 10 } },
		// Subtracted ratios leave residues: none may keep a sharing alive.
		{ "residues of 0.1 and 0.2", 100, 0, BoxContainer::ALIGN_BEGIN, { { 60, E, 0.1f }, { 60, E, 0.2f }, { 0, E, 0 } }, 3, { 0, 60, 120 }, { 60, 60, 0 } },
	};
	for (const BoxRow &row : rows) {
		HBoxContainer *box = container<HBoxContainer>(Rect2(0, 0, row.width, 30));
		box->add_constant_override("separation", row.separation);
		box->set_alignment(row.align);
		Control *kids[3] = {};
		for (int i = 0; i < row.count; i++)
			kids[i] = child(box, Size2(row.kids[i].min, 5), row.kids[i].flags, row.kids[i].ratio);
		flush();
		// Exact comparison is intended: the whole-pixel results, including the 34 that absorbs the
		// rounding remainder of 100 / 3, are part of what the table fixes.
		for (int i = 0; i < row.count; i++) {
			EXPECT_EQ(kids[i]->get_pos().x, row.x[i]) << row.what << " child " << i;
			EXPECT_EQ(kids[i]->get_size().x, row.w[i]) << row.what << " child " << i;
			EXPECT_EQ(kids[i]->get_size().y, 30) << row.what << ": the full height across the axis";
		}
		// Each row gets a fresh box, and freeing it takes its children along, so no flags or
		// overrides carry over into the next row.
		memdelete(box);
	}
}

TEST_F(ContainerTest, BoxCandidatesDifferBetweenMinimumAndLayout) {
	VBoxContainer *box = container<VBoxContainer>(Rect2(0, 0, 100, 200));
	box->add_constant_override("separation", 4);
	Control *a = child(box, Size2(40, 30));
	Control *hidden = child(box, Size2(90, 50));
	hidden->hide();
	Control *top = child(box, Size2(70, 70));
	top->set_as_toplevel(true);
	Node *plain_node = memnew(Node);
	box->add_child(plain_node);
	Control *b = child(box, Size2(20, 10));
	// Only the two visible, non-top-level controls count: the width is the larger of 40 and 20,
	// the height 30 + 4 + 10 = 44. The hidden 90 and the top-level 70 would show at once if they
	// were measured, and so would an extra gap for the plain node.
	EXPECT_EQ(box->get_minimum_size(), Size2(40, 44));
	flush();
	EXPECT_EQ(a->get_rect(), Rect2(0, 0, 100, 30));
	EXPECT_EQ(b->get_rect(), Rect2(0, 34, 100, 10));

	// A hidden box still measures its children but places none of them.
	box->hide();
	b->set_custom_minimum_size(Size2(20, 12));
	// The children's own visibility decides here, not that of the box: 30 + 4 + 12 = 46.
	EXPECT_EQ(box->get_minimum_size(), Size2(40, 46));
	// A layout pass with this alignment would move b to 200 - 12 = 188, so finding it still at 34
	// proves that the hidden box placed nothing.
	box->set_alignment(BoxContainer::ALIGN_END);
	flush();
	EXPECT_EQ(b->get_rect(), Rect2(0, 34, 100, 12)) << "its own growth only";
}

TEST_F(ContainerTest, NestedBoxMinimumSizes) {
	VBoxContainer *outer = container<VBoxContainer>(Rect2(0, 0, 10, 10));
	outer->add_constant_override("separation", 2);
	HBoxContainer *row = memnew(HBoxContainer);
	row->add_constant_override("separation", 3);
	outer->add_child(row);
	// The fractions matter: each child's minimum is cut to whole pixels before it is added, giving
	// 30 + 3 + 10 = 43 and a height of max(20, 25) = 25.
	child(row, Size2(30.7f, 20));
	Control *leaf = child(row, Size2(10, 25.9f));
	// An empty box has no size but is still a visible child, so it costs a separation of its own
	// in the outer sum.
	HBoxContainer *empty = memnew(HBoxContainer);
	outer->add_child(empty);
	child(outer, Size2(50, 10));
	EXPECT_EQ(row->get_minimum_size(), Size2(43, 25)) << "truncated per child";
	EXPECT_EQ(outer->get_minimum_size(), Size2(50, 25 + 2 + 0 + 2 + 10));
	flush();
	EXPECT_EQ(outer->get_size(), Size2(50, 39)) << "grown to its minimum";
	// The change is two levels down: the row becomes 40 high, and the outer box 40 + 2 + 0 + 2 +
	// 10 = 54.
	leaf->set_custom_minimum_size(Size2(10, 40));
	flush();
	flush();
	EXPECT_EQ(outer->get_size(), Size2(50, 54));
	// The row's own minimum is 43 wide. It is stretched to 50 because the widest child of the
	// outer box sets the common width.
	EXPECT_EQ(row->get_rect(), Rect2(0, 0, 50, 40));
}

TEST_F(ContainerTest, SpacerAndMarginChild) {
	VBoxContainer *box = container<VBoxContainer>(Rect2(0, 0, 100, 100));
	Control *first = child(box, Size2());
	// The argument true puts the spacer in front of the existing child, so it is looked up at
	// index 0.
	box->add_spacer(true);
	ASSERT_EQ(box->get_child_count(), 2);
	Control *spacer = box->get_child(0)->cast_to<Control>();
	ASSERT_NE(spacer, nullptr);
	EXPECT_NE(spacer, first);
	// In a vertical box the spacer expands along the vertical axis only. Expanding across it as
	// well would be visible in the horizontal flags.
	EXPECT_EQ(spacer->get_v_size_flags(), int(Control::SIZE_EXPAND_FILL));
	EXPECT_EQ(spacer->get_h_size_flags(), int(Control::SIZE_FILL));
	EXPECT_FALSE(spacer->is_stopping_mouse());
	EXPECT_FALSE(box->is_stopping_mouse());

	Control *field = memnew(Control);
	// Two children are appended, the label at index 2 and the margin container at index 3, and the
	// control passed in ends up inside the latter. The last argument makes that container expand
	// vertically.
	MarginContainer *mc = box->add_margin_child("Name:", field, true);
	ASSERT_EQ(box->get_child_count(), 4);
	Label *label = box->get_child(2)->cast_to<Label>();
	ASSERT_NE(label, nullptr);
	EXPECT_EQ(label->get_text(), "Name:");
	EXPECT_EQ(box->get_child(3), mc);
	EXPECT_EQ(field->get_parent(), mc);
	EXPECT_EQ(mc->get_v_size_flags(), int(Control::SIZE_EXPAND_FILL));
}

TEST_F(ContainerTest, CenterContainerPlacesChildrenAtTheirMinimum) {
	// The first row gives (100 - 30) / 2 = 35 and (50 - 10) / 2 = 20. With top left set, children
	// are centred on the origin, so half of 11 gives -5.5. That must floor to -6, where truncation
	// would give -5.
	struct Row {
		const char *what;
		Size2 size;
		bool top_left;
		Size2 min;
		Rect2 expected;
	} rows[] = {
		{ "centred", Size2(100, 50), false, Size2(30, 10), Rect2(35, 20, 30, 10) },
		{ "odd width floors", Size2(101, 50), false, Size2(30, 10), Rect2(35, 20, 30, 10) },
		{ "top left", Size2(100, 50), true, Size2(30, 11), Rect2(-15, -6, 30, 11) },
	};
	for (const Row &row : rows) {
		CenterContainer *cc = container<CenterContainer>(Rect2(Point2(), row.size));
		cc->set_use_top_left(row.top_left);
		// Fill flags are set on both axes, yet the expected rects keep the minimum size: this
		// container centres its children and does not stretch them.
		Control *c = child(cc, row.min, Control::SIZE_FILL);
		c->set_v_size_flags(Control::SIZE_FILL);
		Control *hidden = child(cc, Size2(80, 45));
		hidden->hide();
		flush();
		EXPECT_EQ(c->get_rect(), row.expected) << row.what;
		// The hidden child follows the same formula: 80 by 45 in 100 by 50 lands at 10 and
		// floor(2.5) = 2, or at -40 and -23 around the origin.
		EXPECT_EQ(hidden->get_rect(), Rect2(Point2(std::floor(row.top_left ? -40 : (row.size.x - 80) / 2), std::floor(row.top_left ? -22.5f : (row.size.y - 45) / 2)), Size2(80, 45))) << row.what << ": a hidden child is still placed";
		// In top left mode the children extend to both sides of the origin, and the container asks
		// for no space at all.
		EXPECT_EQ(cc->get_minimum_size(), row.top_left ? Size2() : row.min) << row.what << ": a hidden child is not measured";
		memdelete(cc);
	}
}

TEST_F(ContainerTest, MarginContainerInsetsByTheme) {
	MarginContainer *mc = container<MarginContainer>(Rect2(0, 0, 100, 50));
	mc->add_constant_override("margin_left", 5);
	mc->add_constant_override("margin_top", 6);
	mc->add_constant_override("margin_right", 7);
	mc->add_constant_override("margin_bottom", 8);
	Control *a = child(mc, Size2(20, 10));
	Control *b = child(mc, Size2(5, 5));
	Control *hidden = child(mc, Size2(60, 30));
	hidden->hide();
	flush();
	// The children do not share the space but overlap in one rect: 100 - 5 - 7 = 88 by 50 - 6 - 8
	// = 36. The hidden child gets the same rect.
	EXPECT_EQ(a->get_rect(), Rect2(5, 6, 88, 36));
	EXPECT_EQ(b->get_rect(), Rect2(5, 6, 88, 36));
	EXPECT_EQ(hidden->get_rect(), Rect2(5, 6, 88, 36));
	// The largest visible child plus the margins: 20 + 12 = 32 and 10 + 14 = 24. The hidden 60 by
	// 30 is left out, although it was placed above.
	EXPECT_EQ(mc->get_minimum_size(), Size2(32, 24));

	mc->add_constant_override("margin_left", 15);
	flush();
	EXPECT_EQ(a->get_rect(), Rect2(15, 6, 78, 36)) << "a constant override re-lays out";

	// Margins wider than the container: the child keeps its minimum at the corner.
	MarginContainer *tight = container<MarginContainer>(Rect2(0, 0, 10, 10));
	tight->add_constant_override("margin_left", 30);
	tight->add_constant_override("margin_top", 30);
	tight->add_constant_override("margin_right", 0);
	tight->add_constant_override("margin_bottom", 0);
	// Without this the container would grow to its minimum of 34 by 33, and the case of margins
	// wider than the container would not arise.
	tight->set_block_minimum_size_adjust(true);
	Control *c = child(tight, Size2(4, 3));
	c->set_v_size_flags(Control::SIZE_FILL);
	flush();
	EXPECT_EQ(c->get_rect(), Rect2(30, 30, 4, 3));
}

TEST_F(ContainerTest, PanelContainerUsesTheContentMargins) {
	Ref<StyleBoxEmpty> style = memnew(StyleBoxEmpty);
	for (int i = 0; i < 4; i++)
		style->set_default_margin(Margin(i), 7);
	PanelContainer *pc = container<PanelContainer>(Rect2(0, 0, 300, 200));
	pc->add_style_override("panel", style);
	// With margins of 7 on every side the style box alone needs 7 + 7 = 14 on each axis.
	EXPECT_EQ(pc->get_minimum_size(), Size2(14, 14)) << "no child: the style's minimum";
	Control *a = child(pc, Size2(100, 40));
	Control *b = child(pc, Size2(10, 10));
	Control *hidden = child(pc, Size2(500, 500));
	hidden->hide();
	Control *top = child(pc, Size2(600, 600));
	top->set_as_toplevel(true);
	top->set_pos(Point2(1, 2));
	// The largest measured child plus the margins: 100 + 14 by 40 + 14. Both the hidden and the
	// top-level child are bigger, so measuring either would show.
	EXPECT_EQ(pc->get_minimum_size(), Size2(114, 54));
	flush();
	// Both children fill the same content rect, 300 - 14 by 200 - 14, starting at the margin.
	EXPECT_EQ(a->get_rect(), Rect2(7, 7, 286, 186));
	EXPECT_EQ(b->get_rect(), Rect2(7, 7, 286, 186));
	EXPECT_EQ(hidden->get_pos(), Point2()) << "a hidden child is not placed";
	EXPECT_EQ(top->get_pos(), Point2(1, 2)) << "a top-level child is not placed";

	// A derived class without "panel" of its own falls back to PanelContainer's.
	Ref<Theme> theme = memnew(Theme);
	// The style is reached here through the theme under the type name, with no override on the
	// node, and must give the same minimum as the override did.
	theme->set_stylebox("panel", "PanelContainer", style);
	PanelContainer *plain = container<PanelContainer>(Rect2(0, 0, 50, 50));
	plain->set_theme(theme);
	EXPECT_EQ(plain->get_minimum_size(), Size2(14, 14));
}

/* The rects drawn into p_item since the last clear of the record. */
static std::vector<Rect2> drawn_rects(SceneServers *p_s, RID p_item) {
	std::vector<Rect2> out;
	for (const RecordedCall &c : p_s->visual.rec.calls) {
		// The record mixes the calls of all canvas items, so they are filtered by the item in the
		// first argument. The second argument is the rect.
		if (c.name == "canvas_item_add_rect" && RID(c.args[0]) == p_item)
			out.push_back(c.args[1]);
	}
	return out;
}

TEST_F(ContainerTest, PanelsDrawTheirStyleBoxOnlyWhereTheyShould) {
	Ref<StyleBoxFlat> flat = memnew(StyleBoxFlat);
	// With no border the flat style box is expected to produce a single rect, which lets the
	// checks below compare whole lists.
	flat->set_border_size(0);
	Panel *panel = memnew(Panel);
	panel->set_size(Size2(30, 20));
	root()->add_child(panel);
	// A left margin of 40 exceeds the panel's width of 30, so a panel that took its minimum from
	// the style box could not pass the next check.
	flat->set_default_margin(MARGIN_LEFT, 40);
	panel->add_style_override("panel", flat);
	EXPECT_EQ(panel->get_minimum_size(), Size2()) << "its style box does not enlarge it";
	EXPECT_TRUE(panel->is_stopping_mouse());

	PanelContainer *pc = container<PanelContainer>(Rect2(0, 0, 50, 60));
	pc->add_style_override("panel", flat);
	ReferenceFrame *frame = memnew(ReferenceFrame);
	frame->set_size(Size2(10, 10));
	frame->add_style_override("border", flat);
	// The record is cleared before the manual draw notification, so a rect drawn by the frame
	// outside the tree would still be there when its list is checked for being empty.
	s->clear_calls();
	frame->notification(CanvasItem::NOTIFICATION_DRAW); // outside the tree
	root()->add_child(frame);
	flush();
	EXPECT_EQ(drawn_rects(s, panel->get_canvas_item()), std::vector<Rect2>({ Rect2(0, 0, 30, 20) }));
	EXPECT_EQ(drawn_rects(s, pc->get_canvas_item()), std::vector<Rect2>({ Rect2(0, 0, 50, 60) }));
	EXPECT_TRUE(drawn_rects(s, frame->get_canvas_item()).empty()) << "no editor hint: no frame";

	// The hint belongs to the whole tree, so it is on only for the flush that redraws the frame.
	// The record is not cleared in between, and the single rect found afterwards comes from this
	// draw.
	tree->set_editor_hint(true);
	frame->update();
	flush();
	tree->set_editor_hint(false);
	EXPECT_EQ(drawn_rects(s, frame->get_canvas_item()), std::vector<Rect2>({ Rect2(0, 0, 10, 10) }));
}

/* Labels of two nested boxes given new texts and a leaf a new minimum in one
 * frame, then one label hidden and shown: each box's kept minimum size is
 * the one its children give when measured afresh. */
TEST_F(ContainerTest, KeptMinimumSizesFollowEveryChildChangedInOneFlush) {
	VBoxContainer *outer = container<VBoxContainer>(Rect2(0, 0, 10, 10));
	HBoxContainer *inner = memnew(HBoxContainer);
	outer->add_child(inner);
	std::vector<Label *> labels;
	// Odd indexes go to the inner box and even ones to the outer, so a text change reaches the
	// outer box both directly and through the inner one.
	for (int i = 0; i < 5; i++) {
		Label *l = memnew(Label);
		l->set_text("x");
		(i % 2 ? (Node *)inner : (Node *)outer)->add_child(l);
		labels.push_back(l);
	}
	Control *leaf = child(inner, Size2(3, 3));
	flush();
	// Even rounds lengthen the texts and odd rounds shorten them, while the leaf grows each time,
	// from 3 by 3 to 24 by 30. A kept size that could only grow would fail.
	for (int round = 0; round < 4; round++) {
		for (Label *l : labels)
			l->set_text(round % 2 ? "x" : "a much longer text than before");
		leaf->set_custom_minimum_size(Size2(3 + round * 7, 3 + round * 9));
		flush();
		// get_combined_minimum_size gives the kept value and get_minimum_size measures again, so
		// any difference means that a change did not invalidate what was kept.
		EXPECT_EQ(inner->get_combined_minimum_size(), inner->get_minimum_size()) << round;
		EXPECT_EQ(outer->get_combined_minimum_size(), outer->get_minimum_size()) << round;
		// The size is checked only from below: the box has to be at least its minimum, but it need
		// not shrink back after a round with long texts.
		EXPECT_GE(outer->get_size().x, outer->get_minimum_size().x) << round;
		EXPECT_GE(outer->get_size().y, outer->get_minimum_size().y) << round;
		// This label sits in the inner box, so hiding it has to refresh the inner minimum first
		// and then the outer one that depends on it.
		labels[1]->hide();
		flush();
		EXPECT_EQ(inner->get_combined_minimum_size(), inner->get_minimum_size()) << round;
		EXPECT_EQ(outer->get_combined_minimum_size(), outer->get_minimum_size()) << round;
		labels[1]->show();
		flush();
		EXPECT_EQ(outer->get_combined_minimum_size(), outer->get_minimum_size()) << round;
	}
}

namespace {

/* A control whose minimum size a script's own code gives, with the signal
 * emitted by hand instead of through minimum_size_changed. */
class HandSized : public Control {
public:
	// Writing this field tells nobody. Whoever changes it has to emit the signal as well, or a
	// parent may go on using the size it kept.
	Size2 minimum;
	Size2 get_minimum_size() const override { return minimum; }
};

} // namespace

/* A box measures afresh at a child's signal emitted by hand, which marks
 * nothing stale, once its last sort has run. */
TEST_F(ContainerTest, ABoxMeasuresAfreshAtASignalEmittedByHand) {
	VBoxContainer *box = container<VBoxContainer>(Rect2(0, 0, 10, 10));
	HandSized *hand = memnew(HandSized);
	box->add_child(hand);
	flush();
	// The sizes grow twice and then drop to 5 by 5, so the kept minimum has to follow in both
	// directions.
	for (const Size2 &minimum : { Size2(20, 30), Size2(40, 50), Size2(5, 5) }) {
		hand->minimum = minimum;
		hand->emit_signal("minimum_size_changed");
		flush();
		EXPECT_EQ(box->get_combined_minimum_size(), box->get_minimum_size());
		// The previous check only shows that the kept and the fresh value agree. This one ties
		// them to the number just set, which the box passes on unchanged because it has a single
		// child and no separation to add.
		EXPECT_EQ(box->get_combined_minimum_size(), minimum);
	}
}
