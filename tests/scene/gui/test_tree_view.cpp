// Tree layout, drawing and input: row heights, column sharing, offsets and
// scroll bars; the recorded canvas-item commands per select mode; keys and
// mouse fed through the viewport with the signals they emit; handlers and
// custom-draw callbacks that free items or the tree; deep chains.
#include "scene/gui/tree.h"

#include "core/os/keyboard.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/scroll_bar.h"
#include "scene/main/timer.h"
#include "tests/scene/gui/tree_view_fixture.h"
#include "tests/support/report_capture.h"

namespace {

typedef std::vector<std::string> Strings;

/* Calls back from custom cells: records the rectangles, and may free an
 * item or the whole tree from inside the drawing. */
class TreeViewPainter : public Object {
	OBJ_TYPE(TreeViewPainter, Object);

public:
	Strings rects;
	Node *free_node = nullptr;
	TreeItem *free_item = nullptr;
	void paint(Object *p_item, const Rect2 &p_rect) {
		rects.push_back(TreeViewSignals::item_name(p_item) + " " + tree_rect(p_rect));
		if (free_item) {
			TreeItem *it = free_item;
			free_item = nullptr;
			memdelete(it);
		}
		if (free_node) {
			Node *n = free_node;
			free_node = nullptr;
			memdelete(n);
		}
	}

protected:
	static void _bind_methods() { ObjectTypeDB::bind_method("paint", &TreeViewPainter::paint); }
};

class TreeViewLayout : public TreeViewTest {};
class TreeViewDraw : public TreeViewTest {
protected:
	void SetUp() override {
		TreeViewTest::SetUp();
		ObjectTypeDB::register_type<TreeViewPainter>();
	}
};
class TreeViewInput : public TreeViewTest {
protected:
	ProbeInputNode *watch = nullptr;
	void SetUp() override {
		TreeViewTest::SetUp();
		watch = input_node(root(), "watch");
	}
	/* Sends a key and reports whether nothing took it. */
	bool unhandled(uint32_t p_scancode, uint32_t p_unicode = 0) {
		const size_t before = watch->unhandled.size();
		send(key(p_scancode, p_unicode));
		return watch->unhandled.size() > before;
	}
	std::string selected_text() const { return t->get_selected() ? tree_u8(t->get_selected()->get_text(0)) : std::string("none"); }
	/* A flat list under a hidden root. */
	std::vector<TreeItem *> flat(std::initializer_list<const char *> p_texts) {
		TreeItem *r = t->create_item();
		t->set_hide_root(true);
		std::vector<TreeItem *> out;
		for (const char *x : p_texts)
			out.push_back(add(r, x));
		draw();
		return out;
	}
};

} // namespace

TEST_F(TreeViewLayout, RowHeightsFollowFontIconsChecksAndButtons) {
	// Font 10 high, vseparation 4: a plain row measures 14 and takes 18.
	ASSERT_EQ(vsep(), 4);
	struct Row {
		const char *name;
		std::function<void(TreeItem *)> setup;
		int height;
	} rows[] = {
		{ "plain", [](TreeItem *) {}, 14 },
		{ "check icon taller than the font", [](TreeItem *p) { p->set_cell_mode(0, TreeItem::CELL_MODE_CHECK); }, 18 },
		{ "icon 64x32 limited to 16 wide: 8 high, under the font", [&](TreeItem *p) { p->set_icon(0, tex(64, 32)); p->set_icon_max_width(0, 16); }, 14 },
		{ "icon 64x64 limited to 16 wide", [&](TreeItem *p) { p->set_icon(0, tex(64, 64)); p->set_icon_max_width(0, 16); }, 20 },
		{ "icon 20x30", [&](TreeItem *p) { p->set_icon(0, tex(20, 30)); }, 34 },
		{ "icon region 5x22", [&](TreeItem *p) { p->set_icon(0, tex(64, 64)); p->set_icon_region(0, Rect2(1, 1, 5, 22)); }, 26 },
		{ "range cell ignores its icon", [&](TreeItem *p) { p->set_cell_mode(0, TreeItem::CELL_MODE_RANGE); p->set_icon(0, tex(64, 64)); }, 14 },
		{ "button 10x24", [&](TreeItem *p) { p->add_button(0, tex(10, 24)); }, 28 },
		{ "custom cell with icon", [&](TreeItem *p) { p->set_cell_mode(0, TreeItem::CELL_MODE_CUSTOM); p->set_icon(0, tex(4, 17)); }, 21 },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		t->clear();
		TreeItem *it = add(nullptr, "x");
		row.setup(it);
		draw();
		EXPECT_EQ(t->compute_item_height(it), row.height);
		EXPECT_EQ(t->get_item_height(it), row.height + 4) << "every row carries vseparation twice";
		EXPECT_EQ(t->get_item_rect(it).size.y, row.height);
	}

	// The hidden root has no row and contributes vseparation alone.
	t->clear();
	TreeItem *r = add(nullptr, "r");
	add(r, "a");
	add(add(r, "b"), "b1");
	EXPECT_EQ(t->get_internal_min_size(), Size2(4 + 1, 4 + 3 * 18 + 18));
	t->set_hide_root(true);
	EXPECT_EQ(t->compute_item_height(r), 0);
	EXPECT_EQ(t->get_internal_min_size(), Size2(4 + 1, 4 + 4 + 3 * 18));
	r->get_children()->get_next()->set_collapsed(true);
	EXPECT_EQ(t->get_item_height(r), 4 + 2 * 18);
}

TEST_F(TreeViewLayout, ExpandingColumnsShareByMinimumWidth) {
	struct Row {
		std::vector<std::pair<int, bool>> columns; // min width, expand
		int width; // of the tree; the area is 8 less (the background)
		std::vector<int> widths;
	} rows[] = {
		{ { { 1, true }, { 3, true } }, 109, { 25, 75 } }, // 101: one pixel stays empty
		{ { { 1, true }, { 3, true } }, 11, { 1, 3 } }, // smaller than the sum: minimum widths
		{ { { 10, false }, { 1, true }, { 3, true } }, 119, { 10, 25, 75 } },
		{ { { 50, false } }, 200, { 50 } },
		{ { { 2, true } }, 200, { 192 } },
	};
	TreeItem *it = add(nullptr, "x");
	for (const Row &row : rows) {
		SCOPED_TRACE(row.width);
		t->set_columns(row.columns.size());
		for (size_t i = 0; i < row.columns.size(); i++) {
			t->set_column_min_width(i, row.columns[i].first);
			t->set_column_expand(i, row.columns[i].second);
		}
		t->set_size(Size2(row.width, 150));
		draw();
		std::vector<int> got;
		for (size_t i = 0; i < row.columns.size(); i++)
			got.push_back(t->get_column_width(i));
		EXPECT_EQ(got, row.widths);
	}

	// Column rectangles add the widths before them; bad columns and items report.
	t->set_columns(2);
	t->set_column_min_width(0, 1);
	t->set_column_min_width(1, 3);
	t->set_column_expand(0, true);
	t->set_column_expand(1, true);
	t->set_size(Size2(109, 150));
	draw();
	EXPECT_EQ(t->get_item_rect(it, 1), Rect2(25, 0, 75, 14));
	EXPECT_EQ(t->get_item_rect(it), Rect2(0, 0, 109, 14));
	Tree *other = memnew(Tree);
	TreeItem *foreign = other->create_item();
	ReportCapture reports;
	EXPECT_EQ(t->get_item_rect(it, 2), Rect2());
	EXPECT_EQ(t->get_item_rect(foreign, 0), Rect2());
	EXPECT_EQ(t->get_item_rect(nullptr), Rect2());
	EXPECT_EQ(t->get_column_width(2), -1);
	EXPECT_EQ(reports.texts(), Strings({ "Index p_column out of size (columns.size()).", "Condition ' p_item->tree!=this ' is true. returned: Rect2()", "Parameter ' p_item ' is null.", "Index p_column out of size (columns.size())." }));
	memdelete(other);

	// A shown vertical bar narrows the expanding columns by its width.
	for (int i = 0; i < 20; i++)
		add(it, "y");
	draw();
	ASSERT_TRUE(t->get_v_scroll()->is_visible());
	const int vw = int(t->get_v_scroll()->get_combined_minimum_size().width);
	EXPECT_EQ(t->get_column_width(0), (101 - vw) * 1 / 4);
	EXPECT_EQ(t->get_column_width(1), (101 - vw) * 3 / 4);
}

TEST_F(TreeViewLayout, OffsetsScrollBarsAndCursorVisibility) {
	TreeItem *r = add(nullptr, "r");
	TreeItem *a = add(r, "a");
	TreeItem *b = add(r, "b");
	TreeItem *b1 = add(b, "b1");
	TreeItem *c = add(r, "c");
	b->set_collapsed(true);
	draw();
	EXPECT_EQ(Strings({ std::to_string(t->get_item_offset(r)), std::to_string(t->get_item_offset(a)), std::to_string(t->get_item_offset(b)), std::to_string(t->get_item_offset(b1)), std::to_string(t->get_item_offset(c)) }), Strings({ "0", "18", "36", "0", "54" }));
	t->set_column_titles_visible(true);
	const int title_h = 10 + int(t->get_stylebox("title_button_normal")->get_minimum_size().height);
	EXPECT_EQ(t->get_item_offset(a), 18 + title_h);
	t->set_column_titles_visible(false);
	t->set_hide_root(true);
	EXPECT_EQ(t->get_item_offset(a), 4) << "the hidden root still counts its vseparation";
	draw();
	EXPECT_NE(joined(commands()).find("text a 16,8\n"), std::string::npos) << "on screen the first child starts at the top\n"
	                                                                       << joined(commands());
	t->set_hide_root(false);

	// Both bars hidden while everything fits; laid out as if both were shown.
	HScrollBar *hs = t->get_h_scroll();
	VScrollBar *vs = t->get_v_scroll();
	const Size2 hmin = hs->get_combined_minimum_size();
	const Size2 vmin = vs->get_combined_minimum_size();
	EXPECT_FALSE(hs->is_visible());
	EXPECT_FALSE(vs->is_visible());
	EXPECT_EQ(vs->get_rect(), Rect2(200 - vmin.width, 4, vmin.width, 150 - 4 - 5 - 4));
	EXPECT_EQ(hs->get_rect(), Rect2(0, 150 - hmin.height, 200 - vmin.width, hmin.height));
	EXPECT_EQ(t->get_scroll(), Vector2());

	std::vector<TreeItem *> rows;
	for (int i = 0; i < 20; i++)
		rows.push_back(add(c, "n"));
	draw();
	const int content = 4 + 25 * 18 - 18; // b1 is collapsed away
	ASSERT_TRUE(vs->is_visible());
	EXPECT_EQ(vs->get_max(), content);
	EXPECT_EQ(vs->get_page(), 150 - hmin.height);
	EXPECT_FALSE(hs->is_visible());
	t->set_column_titles_visible(true);
	draw();
	EXPECT_EQ(vs->get_page(), 150 - hmin.height - title_h) << "the title bar is outside the content height";
	t->set_column_titles_visible(false);
	t->set_column_expand(0, false);
	t->set_column_min_width(0, 300);
	draw();
	ASSERT_TRUE(hs->is_visible());
	EXPECT_EQ(hs->get_max(), 304);
	EXPECT_EQ(hs->get_page(), 200 - vmin.width);
	t->set_column_expand(0, true);
	t->set_column_min_width(0, 1);
	draw();

	// Scrolling down is deferred past the event; scrolling up happens at once.
	const int screen = int(150 - hmin.height);
	vs->set_val(0); // a new range starts at 1
	rows[15]->select(0);
	t->ensure_cursor_is_visible();
	EXPECT_EQ(vs->get_val(), 0);
	flush();
	const int y15 = t->get_item_offset(rows[15]);
	EXPECT_EQ(y15, 4 * 18 + 15 * 18);
	EXPECT_EQ(vs->get_val(), y15 + 18 - screen);
	rows[1]->select(0);
	t->ensure_cursor_is_visible();
	EXPECT_EQ(vs->get_val(), t->get_item_offset(rows[1]));
	draw();
	EXPECT_EQ(t->get_scroll(), Vector2(0, t->get_item_offset(rows[1])));
	// A cursor inside a collapsed branch has offset 0: the view goes to the top.
	b1->select(0);
	EXPECT_EQ(t->get_selected(), b1);
	t->ensure_cursor_is_visible();
	EXPECT_EQ(vs->get_val(), 0);
}

TEST_F(TreeViewDraw, CommandListsPerSelectModeAndFocus) {
	TreeItem *r = add(nullptr, "r");
	TreeItem *a = add(r, "ab");
	TreeItem *c = add(r, "cd");
	add(a, "ef");
	const std::string head = "clip\nbox bg 0,0 200x150\n";
	const std::string focus = "clip_ignore on\nbox cursor -1,-1 202x152\nclip_ignore off\n";
	const std::string rows_top = "tex arrow 4,10 8x6\nline 16,22 196,22\ntext r 16,8\ntex arrow 16,28 8x6\nline 28,40 196,40\n";
	const std::string rows_rest = "line 40,58 196,58\ntext ef 40,44\nline 28,76 196,76\n";
	struct Case {
		const char *name;
		Tree::SelectMode mode;
		bool focus;
		std::string expected;
		bool focus_rect;
	} cases[] = {
		{ "single", Tree::SELECT_SINGLE, false, head + rows_top + "box selected 28,22 168x18\ntext ab 28,26\n" + rows_rest + "text cd 28,62\n", false },
		{ "single focused", Tree::SELECT_SINGLE, true, head + focus + rows_top + "box selected_focus 28,22 168x18\ntext ab 28,26\n" + rows_rest + "text cd 28,62\n", true },
		{ "row", Tree::SELECT_ROW, false, head + rows_top + "box selected 4,22 192x18\ntext ab 28,26\n" + rows_rest + "text cd 28,62\n", false },
		{ "row focused", Tree::SELECT_ROW, true, head + focus + rows_top + "box selected_focus 4,22 192x18\ntext ab 28,26\n" + rows_rest + "text cd 28,62\n", false },
		{ "multi focused", Tree::SELECT_MULTI, true, head + focus + rows_top + "box selected_focus 28,22 168x18\ntext ab 28,26\nbox cursor 27,21 170x20\n" + rows_rest + "box selected_focus 28,58 168x18\ntext cd 28,62\n", true },
		{ "multi", Tree::SELECT_MULTI, false, head + rows_top + "box selected 28,22 168x18\ntext ab 28,26\nbox cursor 27,21 170x20\n" + rows_rest + "box selected 28,58 168x18\ntext cd 28,62\n", false },
	};
	for (const Case &k : cases) {
		SCOPED_TRACE(k.name);
		t->set_select_mode(k.mode);
		if (k.focus)
			t->grab_focus();
		else if (t->has_focus())
			t->release_focus();
		a->set_meta("__focus_rect", Variant());
		a->select(0);
		if (k.mode == Tree::SELECT_MULTI) {
			a->set_as_cursor(0);
			c->select(0);
		}
		draw();
		EXPECT_EQ(joined(commands()), k.expected);
		EXPECT_EQ(a->has_meta("__focus_rect"), k.focus_rect);
		if (k.focus_rect) {
			EXPECT_EQ(Rect2(a->get_meta("__focus_rect")), Rect2(28, 22, 168, 18));
		}
	}
	// The selected text takes the theme's colour by name at each draw.
	t->add_color_override("font_color_selected", Color(0, 1, 0));
	draw();
	bool green = false;
	for (const RecordedCall &call : s->visual.rec.calls)
		if (call.name == "canvas_item_add_texture_rect_region" && Rect2(call.args[1]).pos == Point2(28, 26))
			green = Color(call.args[4]) == Color(0, 1, 0);
	EXPECT_TRUE(green);
}

TEST_F(TreeViewDraw, CellsButtonsLinesAndDropIndicators) {
	TreeItem *r = add(nullptr, "r");
	t->set_hide_root(true);
	TreeItem *num = add(r, "");
	num->set_cell_mode(0, TreeItem::CELL_MODE_RANGE);
	num->set_range_config(0, 0, 10, 0.25);
	num->set_range(0, 2.5);
	num->set_suffix(0, "kg");
	TreeItem *opt = add(r, "");
	opt->set_cell_mode(0, TreeItem::CELL_MODE_RANGE);
	opt->set_text(0, "lo,mid,hi");
	opt->set_range(0, 1);
	TreeItem *chk = add(r, "");
	chk->set_cell_mode(0, TreeItem::CELL_MODE_CHECK);
	chk->set_text(0, "ok");
	chk->set_checked(0, true);
	TreeItem *btn = add(r, "b");
	btn->add_button(0, tex(10, 10), 7);
	btn->add_button(0, tex(12, 10), 8, true);
	TreeItem *ico = add(r, "");
	ico->set_cell_mode(0, TreeItem::CELL_MODE_ICON);
	ico->set_icon(0, tex(64, 32));
	ico->set_icon_max_width(0, 16);
	draw();
	// Not editable: the number without its arrows, the option list nothing.
	TreeLines got = commands();
	// (The font draws no glyph for a space.) The check row is 22 high; the
	// button strip is laid from the right: 20 and 18 wide with 4 between.
	Strings expected = {
		"clip", "box bg 0,0 200x150",
		"line 16,22 196,22", "text 2.5kg 16,8", // the decimals of the step, trailing zeros cut
		"line 16,40 196,40",
		"line 16,62 196,62", "tex checked 16,44 14x14", "text ok 34,46",
		"tex ? 180,66 12x10 a0.5", "tex ? 158,66 10x10", "line 16,80 150,80", "text b 16,66",
		"line 16,98 196,98", "tex ? 98,85 16x8"
	};
	EXPECT_EQ(joined(got), joined(expected));

	num->set_editable(0, true);
	opt->set_editable(0, true);
	draw();
	got = commands();
	EXPECT_EQ(got[3], "text 2.5kg 16,8");
	EXPECT_EQ(got[4], "tex updown 188,7 8x12");
	EXPECT_EQ(got[6], "text mid 16,26");
	EXPECT_EQ(got[7], "tex select_arrow 186,28 10x6");

	// A press on the enabled button draws it pressed until the release; the
	// disabled one is never drawn pressed.
	send(press_at(160, 70));
	draw();
	got = commands();
	EXPECT_NE(joined(got).find("box button_pressed 154,62 18x18\ntex ? 158,66 10x10\n"), std::string::npos) << joined(got);
	send(press_at(160, 70, BUTTON_LEFT, false));
	EXPECT_EQ(sig->take(), Strings({ "button_pressed b 0 7" }));
	send(press_at(185, 70));
	draw();
	EXPECT_EQ(joined(commands()).find("button_pressed"), std::string::npos);
	send(press_at(185, 70, BUTTON_LEFT, false));
	EXPECT_EQ(sig->take(), Strings());

	// Relationship lines join each child to its parent.
	t->clear();
	t->set_hide_root(false);
	TreeItem *p = add(nullptr, "p");
	TreeItem *q = add(p, "q");
	add(q, "s");
	t->add_constant_override("draw_relationship_lines", 1);
	draw();
	Strings lines;
	for (const std::string &l : commands())
		if (l.rfind("line", 0) == 0)
			lines.push_back(l);
	// Child anchors at (x + 12, y + 9), moved left by the arrow width for q,
	// which has children; the parent point at (x + 12 - 4, y + 9 + 3).
	EXPECT_EQ(lines, Strings({ "line 16,22 196,22", "line 20,31 12,31", "line 12,31 12,16", "line 28,40 196,40", "line 40,49 24,49", "line 24,49 24,34", "line 40,58 196,58" }));
	t->add_constant_override("draw_relationship_lines", 0);

	// Drop indicators follow the mouse: on the item a frame, in between a line.
	t->set_drop_mode_flags(Tree::DROP_MODE_ON_ITEM);
	send(probe_motion(50, 30));
	draw();
	Strings rects;
	for (const std::string &l : commands())
		if (l.rfind("rect", 0) == 0)
			rects.push_back(l);
	EXPECT_EQ(rects, Strings({ "rect 28,22 168x1", "rect 28,22 1x18", "rect 195,22 1x18", "rect 28,40 168x1" }));
	t->set_drop_mode_flags(Tree::DROP_MODE_INBETWEEN);
	send(probe_motion(50, 24));
	EXPECT_EQ(t->get_drop_section_at_pos(Point2(50, 24)), -1);
	draw();
	rects.clear();
	for (const std::string &l : commands())
		if (l.rfind("rect", 0) == 0)
			rects.push_back(l);
	EXPECT_EQ(rects, Strings({ "rect 28,22 168x1" }));
	EXPECT_EQ(t->get_drop_section_at_pos(Point2(50, 300)), -100);
}

TEST_F(TreeViewDraw, CustomCellsCallBackAndMayFreeItemsOrTheTree) {
	TreeViewPainter *painter = memnew(TreeViewPainter);
	TreeItem *r = add(nullptr, "r");
	TreeItem *a = add(r, "ab");
	TreeItem *b = add(r, "cd");
	for (TreeItem *it : { a, b }) {
		const String text = it->get_text(0);
		it->set_cell_mode(0, TreeItem::CELL_MODE_CUSTOM);
		it->set_text(0, text);
		it->set_custom_draw(0, painter, "paint");
	}
	a->set_editable(0, true);
	draw();
	EXPECT_EQ(painter->rects, Strings({ "ab 28,22 168x18", "cd 28,40 168x18" }));
	TreeLines got = commands();
	EXPECT_NE(joined(got).find("text ab 28,26\ntex select_arrow 186,28 10x6\n"), std::string::npos) << joined(got);

	// The callback frees the other item: the pass stops and a redraw follows.
	painter->rects.clear();
	painter->free_item = b;
	draw();
	EXPECT_EQ(painter->rects, Strings({ "ab 28,22 168x18", "ab 28,22 168x18" }));
	EXPECT_EQ(r->get_children()->get_next(), nullptr);

	// The callback frees the tree itself while it draws.
	painter->rects.clear();
	painter->free_node = t;
	t->update();
	flush();
	t = nullptr;
	EXPECT_EQ(painter->rects, Strings({ "ab 28,22 168x18" }));
	EXPECT_FALSE(scene->has_node(NodePath("View")));
	memdelete(painter);
}

TEST_F(TreeViewInput, KeysMoveTheCursorWithTheirEdges) {
	std::vector<TreeItem *> it = flat({ "i0", "i1", "i2", "i3", "i4", "i5" });
	t->grab_focus();
	EXPECT_FALSE(unhandled(KEY_DOWN));
	EXPECT_EQ(selected_text(), "i0");
	EXPECT_TRUE(unhandled(KEY_UP)) << "up on the first item with no search goes on";
	EXPECT_EQ(selected_text(), "i0");
	it[1]->select(0);
	EXPECT_TRUE(unhandled(KEY_PAGEDOWN)) << "page moves are not marked handled";
	EXPECT_EQ(selected_text(), "i5") << "4 visible items below: 4 moves";
	EXPECT_TRUE(unhandled(KEY_PAGEDOWN));
	EXPECT_EQ(selected_text(), "i5");
	EXPECT_TRUE(unhandled(KEY_DOWN)) << "the cursor may leave the tree";
	t->set_cursor_can_exit_tree(false);
	EXPECT_FALSE(unhandled(KEY_DOWN));
	EXPECT_EQ(selected_text(), "i5");
	EXPECT_TRUE(unhandled(KEY_PAGEUP));
	EXPECT_EQ(selected_text(), "i0");
	EXPECT_FALSE(unhandled(KEY_LEFT)) << "an edge is handled when the cursor may not leave";
	t->set_cursor_can_exit_tree(true);
	EXPECT_TRUE(unhandled(KEY_LEFT)) << "column 0: edge";
	EXPECT_TRUE(unhandled(KEY_RIGHT)) << "last column: edge";
	EXPECT_TRUE(unhandled(KEY_UP, 0)) << "no way up: not handled";
	sig->take();

	// Multi mode moves only the cursor; Space toggles it.
	t->set_select_mode(Tree::SELECT_MULTI);
	t->set_columns(2);
	EXPECT_FALSE(unhandled(KEY_RIGHT));
	EXPECT_EQ(t->get_selected_column(), 1);
	EXPECT_FALSE(unhandled(KEY_DOWN));
	EXPECT_EQ(selected_text(), "i1");
	EXPECT_FALSE(unhandled(KEY_SPACE, ' '));
	EXPECT_TRUE(it[1]->is_selected(1));
	EXPECT_FALSE(unhandled(KEY_SPACE, ' '));
	EXPECT_FALSE(it[1]->is_selected(1));
	EXPECT_EQ(sig->take(), Strings({ "cell_selected", "cell_selected", "multi_selected i1 1 True", "multi_selected i1 1 False" }));

	// Enter on a cell that brings no editor up activates it.
	t->set_select_mode(Tree::SELECT_SINGLE);
	EXPECT_FALSE(unhandled(KEY_RETURN));
	EXPECT_EQ(sig->take(), Strings({ "item_activated" }));
	EXPECT_TRUE(unhandled(KEY_SHIFT)) << "shift alone is ignored";
}

TEST_F(TreeViewInput, IncrementalSearchWithTheClock) {
	flat({ "apple", "Abc", "abd", "bee", "Bat" });
	t->grab_focus();
	test_os()->set_ticks_usec(10'000'000);
	EXPECT_FALSE(unhandled(KEY_A, 'a'));
	EXPECT_EQ(selected_text(), "apple");
	test_os()->set_ticks_usec(12'000'000); // exactly the interval: still one search
	EXPECT_FALSE(unhandled(KEY_B, 'b'));
	EXPECT_EQ(selected_text(), "Abc") << "any case";
	EXPECT_FALSE(unhandled(KEY_DOWN));
	EXPECT_EQ(selected_text(), "abd") << "down jumps to the next match";
	EXPECT_FALSE(unhandled(KEY_DOWN));
	EXPECT_EQ(selected_text(), "abd") << "no further match: handled, nothing moves";
	test_os()->set_ticks_usec(14'500'000);
	EXPECT_FALSE(unhandled(KEY_B, 'b'));
	EXPECT_EQ(selected_text(), "bee") << "2.5 s later a new search";
	EXPECT_TRUE(unhandled(KEY_HOME));
	EXPECT_FALSE(unhandled(KEY_DOWN));
	EXPECT_EQ(selected_text(), "Bat") << "Home ended the search: down moves by one";
	EXPECT_FALSE(unhandled(KEY_UP));
	EXPECT_EQ(selected_text(), "bee");
}

TEST_F(TreeViewInput, PressesFoldSelectAndPressButtons) {
	TreeItem *r = add(nullptr, "r");
	TreeItem *a = add(r, "ab");
	TreeItem *c = add(r, "cd");
	add(a, "ef");
	draw();
	// The folding strip of ab: content x 12..23, on screen 16..27.
	click(20, 27);
	EXPECT_TRUE(a->is_collapsed());
	EXPECT_EQ(t->get_selected(), nullptr);
	click(20, 45); // cd's strip: a leaf, nothing happens
	EXPECT_EQ(t->get_selected(), nullptr);
	EXPECT_EQ(sig->take(), Strings({ "item_collapsed ab" }));
	t->set_hide_folding(true);
	click(20, 45);
	EXPECT_EQ(t->get_selected(), c);
	EXPECT_EQ(sig->take(), Strings({ "cell_selected" }));
	t->set_hide_folding(false);

	// Columns by plain widths: the edge pixel belongs to the column for a
	// press and to the next column for get_column_at_pos.
	t->set_columns(2);
	t->set_column_expand(0, false);
	t->set_column_min_width(0, 100);
	draw();
	EXPECT_EQ(t->get_column_at_pos(Point2(4 + 99, 45)), 0);
	EXPECT_EQ(t->get_column_at_pos(Point2(4 + 100, 45)), 1);
	EXPECT_EQ(t->get_item_at_pos(Point2(4 + 100, 45)), c);
	click(4 + 100, 45);
	EXPECT_EQ(t->get_selected_column(), 0);
	click(4 + 101, 45);
	EXPECT_EQ(t->get_selected_column(), 1);
	EXPECT_EQ(t->get_item_at_pos(Point2(50, 2)), nullptr) << "above the rows";

	// Tooltips: the cell's, else its text, else the control's.
	c->set_tooltip(1, "tip");
	EXPECT_EQ(t->get_tooltip(Point2(120, 45)), String("tip"));
	EXPECT_EQ(t->get_tooltip(Point2(20, 45)), String("cd"));
	t->set_tooltip("own");
	EXPECT_EQ(t->get_tooltip(Point2(20, 140)), String("own"));

	// A disabled button consumes the press and selects nothing.
	c->add_button(1, tex(10, 10), 3, true);
	sig->take();
	click(190, 45);
	EXPECT_EQ(t->get_pressed_button(), -1);
	EXPECT_EQ(t->get_selected_column(), 1);
	EXPECT_EQ(sig->take(), Strings());
}

TEST_F(TreeViewInput, MultiDeferralDoubleClickAndRightPresses) {
	std::vector<TreeItem *> it = flat({ "i0", "i1", "i2" });
	t->set_select_mode(Tree::SELECT_MULTI);
	for (TreeItem *x : it)
		x->select(0);
	send(press_at(50, 4 + 18 + 5));
	EXPECT_TRUE(it[0]->is_selected(0) && it[1]->is_selected(0) && it[2]->is_selected(0)) << "kept until the release";
	send(press_at(50, 4 + 18 + 5, BUTTON_LEFT, false));
	EXPECT_FALSE(it[0]->is_selected(0));
	EXPECT_TRUE(it[1]->is_selected(0));
	EXPECT_FALSE(it[2]->is_selected(0));
	sig->take();

	// Control toggles, shift takes the range.
	InputEvent ctrl = press_at(50, 4 + 5);
	ctrl.mouse_button.mod.control = true;
	send(ctrl);
	InputEvent shift = press_at(50, 4 + 36 + 5);
	shift.mouse_button.mod.shift = true;
	send(shift);
	EXPECT_TRUE(it[2]->is_selected(0));
	EXPECT_EQ(sig->take(), Strings({ "multi_selected i0 0 True", "multi_selected i2 0 True" }));

	// A double click on a cell that is not editable activates it before
	// any selection changes.
	it[0]->deselect(0);
	it[2]->deselect(0);
	t->set_select_mode(Tree::SELECT_SINGLE);
	sig->hook = [&](const std::string &p_name) {
		if (p_name == "item_activated")
			sig->log.push_back(std::string("selected now ") + selected_text());
	};
	InputEvent dbl = press_at(50, 4 + 5);
	dbl.mouse_button.doubleclick = true;
	send(dbl);
	sig->hook = nullptr;
	EXPECT_EQ(sig->take(), Strings({ "item_activated", "selected now i1" }));

	// Right presses select only with allow_rmb_select; an empty tree says so.
	t->set_allow_rmb_select(true);
	input->mouse_pos = Point2(50, 9);
	send(press_at(50, 9, BUTTON_RIGHT));
	EXPECT_EQ(selected_text(), "i0");
	EXPECT_EQ(sig->take(), Strings({ "cell_selected", "item_rmb_selected 50,9" }));
	t->clear();
	input->mouse_pos = Point2(30, 40);
	send(press_at(30, 40, BUTTON_RIGHT));
	EXPECT_EQ(sig->take(), Strings({ "empty_tree_rmb_selected 30,40" }));
}

TEST_F(TreeViewInput, RangeArrowsRepeatAndDrag) {
	std::vector<TreeItem *> it = flat({ "" });
	TreeItem *n = it[0];
	n->set_cell_mode(0, TreeItem::CELL_MODE_RANGE);
	n->set_range_config(0, 0, 100, 1);
	n->set_range(0, 50);
	n->set_editable(0, true);
	draw();
	// Column 0 is 192 wide, less the margin 12: the arrow zone is the last
	// 9 pixels of the 180, content x 183 on, screen x 187; the upper half
	// is row y 0..8.
	input->mouse_pos = Point2(188, 6);
	input->held_buttons = 1;
	send(press_at(188, 6));
	EXPECT_EQ(n->get_range(0), 51);
	tree->idle(0.59f);
	EXPECT_EQ(n->get_range(0), 51);
	tree->idle(0.02f);
	EXPECT_EQ(n->get_range(0), 52) << "one after 0.6 s";
	tree->idle(0.06f);
	tree->idle(0.06f);
	EXPECT_EQ(n->get_range(0), 54) << "then every 0.05 s";
	input->mouse_pos = Point2(188, 16); // the lower half ends the repeat
	tree->idle(0.06f);
	tree->idle(0.06f);
	EXPECT_EQ(n->get_range(0), 54);
	input->held_buttons = 0;
	send(press_at(188, 16, BUTTON_LEFT, false));
	sig->take();

	// A drag over the value: the motion past 2 pixels captures the mouse,
	// then 10 pixels up change the value by 10^1.8 x 0.1 steps.
	test_os()->keep_mouse_mode(true);
	input->mouse_pos = Point2(60, 10);
	send(press_at(60, 10));
	send(probe_motion(60, 7, 0, -3));
	EXPECT_EQ(n->get_range(0), 54);
	EXPECT_EQ(Input::get_singleton()->get_mouse_mode(), Input::MOUSE_MODE_CAPTURED);
	send(probe_motion(60, 7, 0, -10));
	EXPECT_EQ(n->get_range(0), 60) << "54 + 6.31, stepped";
	send(probe_motion(60, 7, 0, 200));
	EXPECT_EQ(n->get_range(0), 0) << "clamped to the minimum";
	send(press_at(60, 7, BUTTON_LEFT, false));
	EXPECT_EQ(Input::get_singleton()->get_mouse_mode(), Input::MOUSE_MODE_VISIBLE);
	ASSERT_EQ(input->warps.size(), 1u);
	EXPECT_EQ(input->warps[0], Vector2(60, 7));
	EXPECT_EQ(sig->take(), Strings({ "item_edited", "item_edited" }));
	test_os()->keep_mouse_mode(false);
}

TEST_F(TreeViewInput, ReleaseEditsInsideTheFocusRectOnly) {
	std::vector<TreeItem *> it = flat({ "ab", "cd" });
	it[0]->set_editable(0, true);
	t->grab_focus();
	click(50, 9); // selects, is drawn with its focus rectangle, and edits on the release
	EXPECT_TRUE(t->get_text_editor()->is_visible());
	t->get_text_editor()->hide();
	EXPECT_EQ(Rect2(it[0]->get_meta("__focus_rect")), Rect2(16, 4, 180, 18));
	EXPECT_EQ(sig->take(), Strings({ "cell_selected" }));
	send(press_at(50, 9));
	send(press_at(50, 60, BUTTON_LEFT, false));
	EXPECT_EQ(sig->take(), Strings({ "item_double_clicked" }));
	EXPECT_FALSE(t->get_text_editor()->is_visible());
	send(press_at(50, 9));
	send(press_at(50, 9, BUTTON_LEFT, false));
	EXPECT_TRUE(t->get_text_editor()->is_visible());
	t->get_text_editor()->hide();

	// Row mode stores no focus rectangle: the release reports and emits.
	t->set_select_mode(Tree::SELECT_ROW);
	it[0]->set_meta("__focus_rect", Variant());
	draw();
	sig->take();
	ReportCapture reports;
	send(press_at(50, 9));
	send(press_at(50, 9, BUTTON_LEFT, false));
	EXPECT_EQ(sig->take(), Strings({ "item_double_clicked" }));
	EXPECT_EQ(reports.texts().size(), 1u);
}

TEST_F(TreeViewInput, ReleaseArmedWithoutASelectedItemEditsNothing) {
	// A control press in multi mode selects a cell without moving the cursor,
	// so the editor is armed with no selected item.
	std::vector<TreeItem *> it = flat({ "" });
	it[0]->set_cell_mode(0, TreeItem::CELL_MODE_RANGE);
	it[0]->set_editable(0, true);
	t->set_select_mode(Tree::SELECT_MULTI);
	t->grab_focus(); // a press that gives the focus arms nothing
	InputEvent ctrl = press_at(50, 9);
	ctrl.mouse_button.mod.control = true;
	send(ctrl);
	ASSERT_EQ(t->get_selected(), nullptr);
	EXPECT_EQ(sig->take(), Strings({ "multi_selected  0 True" }));
	ReportCapture reports;
	send(press_at(50, 9, BUTTON_LEFT, false));
	EXPECT_EQ(sig->take(), Strings({ "item_double_clicked" }));
	EXPECT_FALSE(t->get_text_editor()->is_visible());
	EXPECT_TRUE(reports.texts().empty());
}

TEST_F(TreeViewInput, HandlersFreeingThePressedItemOrTheTree) {
	std::vector<TreeItem *> it = flat({ "ab", "cd" });
	it[0]->set_cell_mode(0, TreeItem::CELL_MODE_CHECK);
	it[0]->set_editable(0, true);
	sig->hook = [&](const std::string &p_name) {
		if (p_name == "cell_selected")
			memdelete(t->get_selected());
	};
	click(50, 9);
	sig->hook = nullptr;
	EXPECT_EQ(t->get_root()->get_children(), it[1]);
	EXPECT_EQ(sig->take(), Strings({ "cell_selected" }));

	it[1]->add_button(0, tex(10, 10), 4);
	sig->hook = [&](const std::string &p_name) {
		if (p_name == "button_pressed") {
			memdelete(t);
			t = nullptr;
		}
	};
	click(190, 9);
	EXPECT_EQ(t, nullptr);
	EXPECT_EQ(sig->take(), Strings({ "button_pressed cd 0 4" }));
}

TEST_F(TreeViewInput, DeepChainDrawsScrollsAndTakesAPress) {
	const int depth = 100000;
	TreeItem *r = add(nullptr, "r");
	TreeItem *last = r;
	for (int i = 0; i < depth; i++)
		last = add(last, "n");
	draw();
	VScrollBar *vs = t->get_v_scroll();
	ASSERT_TRUE(vs->is_visible());
	EXPECT_EQ(vs->get_max(), 4 + (depth + 1) * 18);
	vs->set_val(18 * (depth / 2));
	draw();
	EXPECT_FALSE(commands().empty());
	send(press_at(50, 9));
	ASSERT_NE(t->get_selected(), nullptr);
	EXPECT_EQ(t->get_item_offset(t->get_selected()), 18 * (depth / 2));
	EXPECT_EQ(t->get_item_at_pos(Point2(50, 9)), t->get_selected());
	last->select(0);
	t->ensure_cursor_is_visible();
	flush();
	const int screen = int(150 - t->get_h_scroll()->get_combined_minimum_size().height);
	EXPECT_EQ(vs->get_val(), t->get_item_offset(last) + 18 - screen) << "the last row at the bottom";
}

TEST_F(TreeViewInput, WheelTitlesAndDragAutoScroll) {
	TreeItem *r = add(nullptr, "r");
	for (int i = 0; i < 30; i++)
		add(r, "n");
	draw();
	VScrollBar *vs = t->get_v_scroll();
	vs->set_val(0);
	const double page = vs->get_page();
	send(press_at(50, 50, BUTTON_WHEEL_DOWN));
	EXPECT_DOUBLE_EQ(vs->get_val(), page / 8);
	send(press_at(50, 50, BUTTON_WHEEL_UP));
	send(press_at(50, 50, BUTTON_WHEEL_UP));
	EXPECT_EQ(vs->get_val(), 0) << "the bar clamps";

	// Titles: a press on one draws it pressed and selects nothing; titles
	// scroll sideways only.
	t->set_columns(2);
	t->set_column_titles_visible(true);
	draw();
	send(press_at(150, 8));
	draw();
	Strings titles;
	for (const std::string &l : commands())
		if (l.find("title_button") != std::string::npos)
			titles.push_back(l);
	const int w0 = t->get_column_width(0);
	const int w1 = t->get_column_width(1);
	EXPECT_EQ(titles, Strings({ "box title_button_normal 4,4 " + std::to_string(w0) + "x18", "box title_button_pressed " + std::to_string(4 + w0) + ",4 " + std::to_string(w1) + "x18" }));
	send(press_at(150, 8, BUTTON_LEFT, false));
	EXPECT_EQ(t->get_selected(), nullptr);
	send(probe_motion(150, 8));
	EXPECT_EQ(t->get_cache().hover_type, Tree::Cache::CLICK_TITLE);
	EXPECT_EQ(t->get_cache().hover_index, 1);
	t->notification(Control::NOTIFICATION_MOUSE_EXIT);
	EXPECT_EQ(t->get_cache().hover_type, Tree::Cache::CLICK_NONE);

	// Drag and drop scrolls near the edges at scroll_speed pixels per second
	// per pixel of depth, and never with a speed of 0.
	input->mouse_pos = Point2(50, 148); // 2 pixels into the 4-pixel band
	t->notification(Control::NOTIFICATION_DRAG_BEGIN);
	EXPECT_TRUE(t->is_fixed_processing());
	vs->set_val(0);
	step(0.5f);
	EXPECT_DOUBLE_EQ(vs->get_val(), (148 - (150 - 4)) * 12 * 0.5);
	t->notification(Control::NOTIFICATION_DRAG_END);
	EXPECT_FALSE(t->is_fixed_processing());
	t->add_constant_override("scroll_speed", 0);
	draw();
	t->notification(Control::NOTIFICATION_DRAG_BEGIN);
	EXPECT_FALSE(t->is_fixed_processing());
	t->notification(Control::NOTIFICATION_DRAG_END);
}
