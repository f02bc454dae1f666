// ItemList: the model operations with their index errors and defaults, the
// layout (columns that fit, same widths, row heights, icon fitting, text
// lines on top of icons, the scroll bar), the recorded draw commands, hit
// tests and tooltips, and the input stages fed through the viewport with the
// signals they emit, over a bitmap font of exact advances (letters 6 wide,
// height 10, ascent 8) and the default theme otherwise.
#include "scene/gui/item_list.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/os/keyboard.h"
#include "scene/resources/font.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/texture.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/scene/gui/control_fixture.h"
#include "tests/scene/gui/even_font.h"
#include "tests/support/model_ops.h"
#include "tests/support/peer_process.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace {

typedef std::vector<std::string> Strings;

/* The lower-case letters 6 wide, the space 4. */
void fill_exact_font(BitmapFont *p_font) {
	// Tests read a glyph's letter back from the x of its source rectangle, so the x that each
	// letter has in this font is part of what they rely on.
	GlyphFont(p_font, 10, 8).glyphs('a', 'z', 6).space(4);
}

Ref<BitmapFont> item_list_font() {
	Ref<BitmapFont> f = memnew(BitmapFont);
	fill_exact_font(f.ptr());
	return f;
}

/* The exact font, counting the characters it is asked to measure. */
class ItemListCountingFont : public BitmapFont {
	OBJ_TYPE(ItemListCountingFont, BitmapFont);

public:
	// Mutable because get_char_size() is const. It grows until a test sets it back to 0.
	mutable int measured = 0;
	Size2 get_char_size(CharType p_char, CharType p_next = 0) const override {
		measured++;
		return BitmapFont::get_char_size(p_char, p_next);
	}
};

// Only the size of the texture matters here; no pixels are filled in, as the tests look at
// recorded rectangles and not at an image.
Ref<ImageTexture> item_list_icon(int p_w, int p_h) {
	Ref<ImageTexture> t = memnew(ImageTexture);
	t->create(p_w, p_h, Image::FORMAT_RGBA);
	return t;
}

std::string fmt(float p_v) {
	char buf[32];
	snprintf(buf, sizeof(buf), "%g", double(p_v));
	return buf;
}

// Position first, then size: a rectangle at (54, 0) of 50 by 10 reads "54,0 50x10", the form of
// the expected strings in the tests.
std::string fmt(const Rect2 &p_r) {
	return fmt(p_r.pos.x) + "," + fmt(p_r.pos.y) + " " + fmt(p_r.size.x) + "x" + fmt(p_r.size.y);
}

/* Logs the list's four signals; a "multi_selected" handler may clear it. */
class ItemListSignalProbe : public Object {
	OBJ_TYPE(ItemListSignalProbe, Object);

public:
	Strings log;
	// Borrowed, not owned. While it is set, the first "multi_selected" empties that list from
	// inside its own emission.
	ItemList *clear_on_multi = nullptr;

	void _selected(int p_index) { log.push_back("selected " + std::to_string(p_index)); }
	// The line is logged before the list is cleared, so the signal that triggered the clearing
	// still shows up in take().
	void _multi(int p_index, bool p_on) {
		log.push_back("multi " + std::to_string(p_index) + (p_on ? " on" : " off"));
		if (clear_on_multi)
			clear_on_multi->clear();
	}
	void _rmb(int p_index, const Vector2 &p_at) { log.push_back("rmb " + std::to_string(p_index) + " " + fmt(p_at.x) + "," + fmt(p_at.y)); }
	void _activated(int p_index) { log.push_back("activated " + std::to_string(p_index)); }
	// The handlers are connected by name, so the names here must match those given in
	// _bind_methods().
	void listen(ItemList *p_list) {
		p_list->connect("item_selected", this, "_selected");
		p_list->connect("multi_selected", this, "_multi");
		p_list->connect("item_rmb_selected", this, "_rmb");
		p_list->connect("item_activated", this, "_activated");
	}
	// Swapping hands over the log and leaves it empty, so each check sees only the signals since
	// the previous take().
	Strings take() {
		Strings out;
		out.swap(log);
		return out;
	}

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method("_selected", &ItemListSignalProbe::_selected);
		ObjectTypeDB::bind_method("_multi", &ItemListSignalProbe::_multi);
		ObjectTypeDB::bind_method("_rmb", &ItemListSignalProbe::_rmb);
		ObjectTypeDB::bind_method("_activated", &ItemListSignalProbe::_activated);
	}
};

// Each test gets a fresh list under the root, with the exact font and a probe on its signals. The
// list belongs to the root once added, while the probe is a plain object that TearDown() has to
// delete itself.
class ItemListTest : public ControlTest {
protected:
	ItemList *list = nullptr;
	ItemListSignalProbe *probe = nullptr;

	void SetUp() override {
		ControlTest::SetUp();
		// The probe's type is registered before listen() runs, because connecting by name needs
		// the methods that _bind_methods() declares.
		ObjectTypeDB::register_type<ItemListSignalProbe>();
		probe = memnew(ItemListSignalProbe);
		list = memnew(ItemList);
		list->add_font_override("font", item_list_font());
		root()->add_child(list);
		probe->listen(list);
	}
	void TearDown() override {
		memdelete(probe);
		// The type-ahead test sets the clock by hand; without the reset its time would leak into
		// the tests after it.
		test_os()->reset_ticks_usec();
		ControlTest::TearDown();
	}
	Ref<StyleBox> bg() const { return list->get_stylebox("bg"); }
	int scroll_width() const { return int(list->get_v_scroll()->get_minimum_size().x); }
	/* A list whose fit size (width less the background and the bar) is p_fit. */
	void fit(float p_fit, float p_height = 200) { list->set_size(Size2(p_fit + bg()->get_minimum_size().x + scroll_width(), p_height)); }
	/* Redraws now, with only this draw's calls recorded. */
	void draw() {
		list->update();
		// The drawing happens inside flush(), so clearing between the update request and the flush
		// drops older commands and keeps the new ones.
		s->clear_calls();
		flush();
	}
	// Filters on the command name and on the canvas item in the first argument, so what the scroll
	// bar or another control draws under its own item isn't counted. The order of recording is
	// kept, and the tests depend on it.
	std::vector<RecordedCall> drawn(const char *p_name) const {
		std::vector<RecordedCall> out;
		for (const RecordedCall &c : s->visual.rec.calls)
			if (c.name == p_name && RID(c.args[0]) == list->get_canvas_item())
				out.push_back(c);
		return out;
	}
	// Rectangles are in content coordinates: the first entry is at 0,0 whatever the offset of the
	// background style. Tests call draw() first so that the layout is up to date.
	Strings rects() const {
		Strings out;
		for (int i = 0; i < list->get_item_count(); i++)
			out.push_back(fmt(list->get_item_layout_rect(i)));
		return out;
	}
	/* The middle of entry p_idx in control coordinates (no scrolling). */
	Point2 middle(int p_idx) const {
		const Rect2 r = list->get_item_layout_rect(p_idx);
		// The x stays at most 10 into the entry: an entry 6 wide is hit at 3, one 50 wide at 10
		// and not 25. Adding the background's offset turns content coordinates into control
		// coordinates, which holds only while the scroll value is 0.
		return r.pos + Vector2(r.size.x < 20 ? r.size.x / 2 : 10, r.size.y / 2) + bg()->get_offset();
	}
	// Sends a press and a release at the same point, cut to whole pixels. The modifiers and the
	// double-click flag go on the press only.
	void click(int p_idx, int p_button = BUTTON_LEFT, bool p_shift = false, bool p_control = false, bool p_double = false) {
		const Point2 at = middle(p_idx);
		InputEvent ev = probe_button(int(at.x), int(at.y), p_button, true);
		ev.mouse_button.mod.shift = p_shift;
		ev.mouse_button.mod.control = p_control;
		ev.mouse_button.doubleclick = p_double;
		send(ev);
		InputEvent up = probe_button(int(at.x), int(at.y), p_button, false);
		send(up);
	}
	// Copies into a std::vector so that the result can be compared with a braced list and printed
	// when a check fails.
	std::vector<int> selected() {
		std::vector<int> out;
		Vector<int> v = list->get_selected_items();
		for (int i = 0; i < v.size(); i++)
			out.push_back(v[i]);
		return out;
	}
	void fill(std::initializer_list<const char *> p_texts) {
		for (const char *t : p_texts)
			list->add_item(t);
	}
};

} // namespace

TEST_F(ItemListTest, NewListAndEntryDefaults) {
	EXPECT_EQ(list->get_item_count(), 0);
	EXPECT_EQ(list->get_current(), -1);
	EXPECT_EQ(list->get_select_mode(), ItemList::SELECT_SINGLE);
	EXPECT_EQ(list->get_icon_mode(), ItemList::ICON_MODE_LEFT);
	EXPECT_EQ(list->get_max_columns(), 1);
	EXPECT_EQ(list->get_max_text_lines(), 1);
	EXPECT_EQ(list->get_icon_scale(), 1.0f);
	EXPECT_EQ(list->get_focus_mode(), Control::FOCUS_ALL);
	ASSERT_EQ(list->get_child_count(), 1);
	EXPECT_EQ(list->get_child(0), list->get_v_scroll());
	EXPECT_FALSE(list->get_v_scroll()->is_hidden());
	EXPECT_TRUE(list->get_v_scroll()->is_connected("value_changed", list, "_scroll_changed"));

	list->add_item("a");
	EXPECT_TRUE(list->is_item_selectable(0));
	EXPECT_FALSE(list->is_selected(0));
	EXPECT_FALSE(list->is_item_disabled(0));
	EXPECT_TRUE(list->is_item_tooltip_enabled(0));
	EXPECT_EQ(list->get_item_custom_bg_color(0), Color(0, 0, 0, 0));
	EXPECT_TRUE(list->get_item_metadata(0).get_type() == Variant::NIL);
	list->add_icon_item(item_list_icon(4, 4), false);
	EXPECT_EQ(list->get_item_text(1), String());
	EXPECT_FALSE(list->is_item_selectable(1));
	EXPECT_TRUE(list->get_item_icon(1).is_valid());

	// The region is cut toward zero, not rounded or floored: 1.9 becomes 1, -1.9 becomes -1 and
	// 16.7 becomes 16.
	list->set_item_icon_region(0, Rect2(1.9, -1.9, 16.7, 16.2));
	EXPECT_EQ(list->get_item_icon_region(0), Rect2(1, -1, 16, 16));

	// Index errors report the parameter and the container and return defaults.
	ReportCapture reports;
	EXPECT_EQ(list->get_item_icon_region(99), Rect2());
	// The colour for a bad index is opaque black, unlike the fully transparent black of a new
	// entry, so a caller can tell the two apart.
	EXPECT_EQ(list->get_item_custom_bg_color(99), Color(0, 0, 0, 1));
	EXPECT_EQ(list->get_item_text(99), String());
	EXPECT_TRUE(list->get_item_icon(-1).is_null());
	EXPECT_FALSE(list->is_selected(5));
	list->set_item_text(7, "x");
	list->set_current(7);
	// With two entries the source index must be 0 or 1, while the target is an insertion slot from
	// 0 to 2. Hence 2 fails as a source and only 3 fails as a target.
	list->move_item(2, 0);
	list->move_item(0, 3);
	// One report for each of the nine calls above, in call order. The parameter name tells which
	// check refused the call.
	EXPECT_EQ(reports.texts(), Strings({ "Index p_idx out of size (items.size()).", "Index p_idx out of size (items.size()).", "Index p_idx out of size (items.size()).", "Index p_idx out of size (items.size()).", "Index p_idx out of size (items.size()).", "Index p_idx out of size (items.size()).", "Index p_current out of size (items.size()).", "Index p_item out of size (items.size()).", "Index p_to_pos out of size (items.size()+1)." }));
	reports.clear();
	list->set_max_text_lines(0);
	list->set_max_columns(-1);
	list->set_fixed_column_width(-3);
	EXPECT_EQ(reports.texts(), Strings({ "Condition ' p_lines<1 ' is true.", "Condition ' p_amount<0 ' is true.", "Condition ' p_size<0 ' is true." }));
	// A refused setter leaves the old value in place, so the defaults must still be there.
	EXPECT_EQ(list->get_max_text_lines(), 1);
	EXPECT_EQ(list->get_max_columns(), 1);
	EXPECT_EQ(list->get_fixed_column_width(), 0);
	// Zero is a legal column limit; with it the layout tests get as many columns as the width
	// allows.
	list->set_max_columns(0);
	EXPECT_EQ(list->get_max_columns(), 0);
}

TEST_F(ItemListTest, SelectionPerMode) {
	fill({ "p", "q", "r", "s" });
	list->set_item_disabled(1, true);
	list->set_item_selectable(2, false);
	list->select(0);
	EXPECT_EQ(list->get_current(), 0);
	list->select(1);
	list->select(2);
	EXPECT_EQ(selected(), std::vector<int>({ 0 })) << "unselectable and disabled entries are refused";
	// In single mode set_current() is held to the same rules as select(), so the disabled entry 1
	// is refused and current stays 0.
	list->set_current(1);
	EXPECT_EQ(list->get_current(), 0);
	// Entry 3 was never selected, yet current goes to -1.
	list->unselect(3);
	EXPECT_EQ(list->get_current(), -1) << "single mode: any unselect clears current";

	list->set_select_mode(ItemList::SELECT_MULTI);
	list->select(0, true);
	// With false as its second argument select() adds to the selection and leaves current alone,
	// so current stays at 0 from the call before. Entry 1 is still disabled and is refused in this
	// mode too.
	list->select(3, false);
	list->select(1, false);
	EXPECT_EQ(selected(), std::vector<int>({ 0, 3 }));
	EXPECT_EQ(list->get_current(), 0);
	// In multi mode set_current() moves current only: it selects nothing, and even the
	// unselectable entry 2 is accepted.
	list->set_current(2);
	EXPECT_EQ(list->get_current(), 2);
	EXPECT_EQ(selected(), std::vector<int>({ 0, 3 }));
	// The mode change clears no flags. Entries 0 and 3 both stay marked, and only
	// get_selected_items() stops at the first. The next single select() then clears the leftover
	// mark on 0.
	list->set_select_mode(ItemList::SELECT_SINGLE);
	EXPECT_EQ(selected(), std::vector<int>({ 0 })) << "single mode reports the first only";
	list->select(3, true);
	EXPECT_EQ(selected(), std::vector<int>({ 3 }));
}

TEST_F(ItemListTest, MoveRemoveAndFindKeepCurrentAndMetadata) {
	struct Row {
		// The target is a slot in the order before the move. Moving "p" from 0 to slot 3 of "pqrs"
		// first leaves "qrs", the slot becomes 2, and the result is "qrps". Current follows its
		// entry: "r" was at 2 and ends at 1.
		int from, to, current_before;
		const char *order;
		int current_after;
	} rows[] = {
		{ 0, 3, 2, "qrps", 1 },
		{ 3, 0, 0, "spqr", 1 },
		{ 1, 4, 1, "prsq", 3 },
		{ 2, 2, 2, "pqrs", 2 },
		{ 0, 2, 3, "qprs", 3 },
		{ 1, 0, -1, "qprs", -1 },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(std::to_string(row.from) + "->" + std::to_string(row.to));
		list->clear();
		fill({ "p", "q", "r", "s" });
		// Multi mode lets set_current() place current without selecting anything, so the rows test
		// the index arithmetic alone.
		list->set_select_mode(ItemList::SELECT_MULTI);
		// The row with -1 relies on clear() having reset current, since the row before it leaves
		// current at 3.
		if (row.current_before >= 0)
			list->set_current(row.current_before);
		list->move_item(row.from, row.to);
		std::string order;
		for (int i = 0; i < list->get_item_count(); i++)
			order += list->get_item_text(i).utf8().get_data();
		EXPECT_EQ(order, row.order);
		EXPECT_EQ(list->get_current(), row.current_after);
	}
	list->set_select_mode(ItemList::SELECT_SINGLE);
	list->set_current(3);
	list->remove_item(3);
	EXPECT_EQ(list->get_current(), 3) << "remove_item leaves current past the end";
	// Entries 0 and 2 get equal metadata, so the search below must return the lower index.
	list->set_item_metadata(0, 5);
	list->set_item_metadata(1, "five");
	list->set_item_metadata(2, 5);
	EXPECT_EQ(list->find_metadata(5), 0);
	EXPECT_EQ(list->find_metadata("five"), 1);
	EXPECT_EQ(list->find_metadata(6), -1);
	list->clear();
	EXPECT_EQ(list->get_current(), -1);
	EXPECT_EQ(list->get_item_count(), 0);
}

// Python compares strings by code point, which gives an independent expected order: digits,
// capitals, "_x", small letters, and "a b" before "ab" because a space sorts below b.
TEST_F(ItemListTest, SortMatchesPythonSortedOnCodePoints) {
	const char *texts[] = { "pear", "Apple", "apple", "b", "", "Zeta", "zeta", "ab", "a b", "a", "_x", "10", "9", "Ä", "ä", "z" };
	PeerOptions sorter;
	for (const char *t : texts) {
		list->add_item(String::utf8(t));
		// Every text ends with a newline, so Python's split leaves one empty piece at the end,
		// which [:-1] drops. The empty text in the middle survives as an empty line.
		sorter.input += std::string(t) + "\n";
	}
	const PeerResult sorted = run_peer({ "python3", "-X", "utf8", "-c", "import sys; [print(t) for t in sorted(sys.stdin.read().split('\\n')[:-1])]" }, sorter);
	ASSERT_EQ(sorted.exit_code, 0) << sorted.err;
	const Strings expected = sorted.lines();
	// Checks that the empty text came back as a line of its own; one lost line would shift all the
	// following entries.
	ASSERT_EQ(expected.size(), sizeof(texts) / sizeof(texts[0]));

	list->select(0); // "pear"
	list->sort_items_by_text();
	Strings got;
	for (int i = 0; i < list->get_item_count(); i++)
		got.push_back(list->get_item_text(i).utf8().get_data());
	EXPECT_EQ(got, expected);
	EXPECT_EQ(list->get_item_text(list->get_current()), String("pear")) << "current follows the selected entry";
}

// The expected rectangles show the spacing in use: 4 between columns (50 + 4 = 54) and 2 between
// rows (10 + 2 = 12). An entry's rectangle takes the height of its row, so a 10-high icon beside a
// 20-high one reads 10x20.
TEST_F(ItemListTest, ColumnsRowsAndScrollBarFromTheLayout) {
	struct Row {
		const char *what;
		std::vector<int> widths; // icon entries, 10 high unless listed in heights
		std::vector<int> heights;
		int max_columns;
		bool same_width;
		int columns;
		Strings rects;
		// Separator lines lie in the middle of the gap under a row: a row 10 high with a gap of 2
		// gives 10 + 1 = 11, the next one 12 + 10 + 1 = 23, and a row 20 high gives 21. The last
		// row has none.
		std::vector<int> separators;
	} rows[] = {
		{ "five 50-wide entries settle on 3 columns", { 50, 50, 50, 50, 50 }, {}, 0, false, 3,
		        { "0,0 50x10", "54,0 50x10", "108,0 50x10", "0,12 50x10", "54,12 50x10" }, { 11 } },
		{ "one wide entry collapses the list", { 50, 200, 50 }, {}, 0, false, 1,
		        { "0,0 50x10", "0,12 200x10", "0,24 50x10" }, { 11, 23 } },
		{ "max_columns 1 gives a row each", { 10, 10 }, {}, 1, false, 1, { "0,0 10x10", "0,12 10x10" }, { 11 } },
		{ "same widths use the widest of the list", { 20, 50, 30 }, {}, 2, true, 2,
		        { "0,0 50x10", "54,0 50x10", "0,12 50x10" }, { 11 } },
		{ "rows take their tallest height", { 10, 10, 10 }, { 10, 20, 15 }, 2, false, 2,
		        { "0,0 10x20", "14,0 10x20", "0,22 10x15" }, { 21 } },
	};
	// At 160, three 50-wide columns with two gaps need 158 and fit, while a fourth would need 212.
	// The 200-wide entry exceeds 160 by itself, which forces a single column.
	fit(160);
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		list->clear();
		for (size_t i = 0; i < row.widths.size(); i++)
			list->add_icon_item(item_list_icon(row.widths[i], row.heights.empty() ? 10 : row.heights[i]));
		list->set_max_columns(row.max_columns);
		list->set_same_column_width(row.same_width);
		draw();
		EXPECT_EQ(list->get_column_count(), row.columns);
		EXPECT_EQ(rects(), row.rects);
		std::vector<int> separators;
		for (int i = 0; i < list->get_row_separators().size(); i++)
			separators.push_back(list->get_row_separators()[i]);
		EXPECT_EQ(separators, row.separators);
		EXPECT_TRUE(list->get_v_scroll()->is_hidden()) << "the content fits";
		EXPECT_EQ(drawn("canvas_item_add_line").size(), row.separators.size());
	}

	// Content taller than the page shows the bar; the next draw's width then
	// leaves room for it, and a list that fits again hides it at value 0.
	list->clear();
	list->set_max_columns(1);
	for (int i = 0; i < 30; i++)
		list->add_icon_item(item_list_icon(10, 10));
	draw();
	EXPECT_FALSE(list->get_v_scroll()->is_hidden());
	EXPECT_EQ(list->get_v_scroll()->get_max(), 30 * 12) << "the last row's separation counts";
	EXPECT_EQ(list->get_v_scroll()->get_page(), 200 - bg()->get_minimum_size().y);
	list->get_v_scroll()->set_val(50);
	// Removing from the end keeps the remaining indexes valid. Two rows remain, 24 high in all, so
	// the value of 50 set above must go back to 0 or the content would stay scrolled out of view.
	for (int i = 29; i >= 2; i--)
		list->remove_item(i);
	draw();
	EXPECT_TRUE(list->get_v_scroll()->is_hidden());
	EXPECT_EQ(list->get_v_scroll()->get_val(), 0);
}

TEST_F(ItemListTest, DrawsASmallListAsCanvasCommands) {
	list->set_size(Size2(120, 60));
	list->add_item("ab", item_list_icon(8, 6));
	list->add_item("cd");
	list->add_item("ef");
	list->set_item_disabled(2, true);
	list->select(1);
	list->set_item_custom_bg_color(1, Color(1, 0, 0, 0.5));
	list->set_item_custom_bg_color(0, Color(0, 1, 0, 0.001f));
	list->set_item_tag_icon(2, item_list_icon(3, 3));
	draw();
	const Vector2 o = bg()->get_offset();
	const Ref<StyleBox> sel = list->get_stylebox("selected");
	// The width of the selection in a single column: the control's width less the background, the
	// bar's width even though these three rows need no bar, and the background's right margin.
	const float width = 120 - bg()->get_minimum_size().x - scroll_width() - bg()->get_margin(MARGIN_RIGHT);

	// Entry 1 is at y 12 (row 0 is 10 high: the text; vseparation 2).
	std::vector<RecordedCall> rects = drawn("canvas_item_add_rect");
	ASSERT_EQ(rects.size(), 1u) << "alpha 0.001 is not drawn";
	// The selection box is the row grown by the margins of the "selected" style. The custom colour
	// is expected 2 further in on each side, which is why its position gains 2 and its size loses
	// 4 below.
	const Rect2 selection(o.x - sel->get_margin(MARGIN_LEFT), o.y + 12 - sel->get_margin(MARGIN_TOP),
	        width + sel->get_margin(MARGIN_LEFT) + sel->get_margin(MARGIN_RIGHT), 10 + sel->get_margin(MARGIN_TOP) + sel->get_margin(MARGIN_BOTTOM));
	EXPECT_EQ(fmt(Rect2(rects[0].args[1])), fmt(Rect2(selection.pos + Vector2(2, 2), selection.size - Vector2(4, 4))));
	EXPECT_EQ(Color(rects[0].args[2]), Color(1, 0, 0, 0.5));

	// The icon centred in the row, the tag icon at the corner, undimmed.
	std::vector<RecordedCall> textures = drawn("canvas_item_add_texture_rect");
	ASSERT_EQ(textures.size(), 2u);
	// The row is 10 high from its text and the icon 6, so the icon starts at (10 - 6) / 2 = 2.
	EXPECT_EQ(fmt(Rect2(textures[0].args[1])), fmt(Rect2(o + Vector2(0, 2), Size2(8, 6))));
	EXPECT_EQ(Color(textures[0].args[4]), Color(1, 1, 1, 1));
	// The tag icon belongs to entry 2, whose row starts at 2 * 12 = 24.
	EXPECT_EQ(fmt(Rect2(textures[1].args[1])), fmt(Rect2(o + Vector2(0, 24), Size2(3, 3))));

	// Glyphs: "ab" after the icon and its margin, "cd" selected, "ef" dimmed.
	const Color font_color = list->get_color("font_color");
	const Color selected_color = list->get_color("font_color_selected");
	Strings glyphs;
	for (const RecordedCall &c : drawn("canvas_item_add_texture_rect_region")) {
		const Rect2 at = c.args[1];
		const Rect2 src = c.args[3];
		const Color col = c.args[4];
		// The tones are tried in order, selected first, so "plain" can come out only when the two
		// theme colours differ. A colour that matches none gives "?", which makes the mismatch
		// readable in the failure text.
		const char *tone = col == selected_color ? "sel" : col == font_color                  ? "plain"
		        : col == Color(font_color.r, font_color.g, font_color.b, font_color.a * 0.5f) ? "dim"
		                                                                                      : "?";
		// The x of the source rectangle is read as the character code, so the string shows which
		// letter was drawn as well as where.
		glyphs.push_back(std::string(1, char(int(src.pos.x))) + "@" + fmt(at.pos.x - o.x) + "," + fmt(at.pos.y - o.y) + " " + tone);
	}
	// "a" starts at 12: the icon's 8 plus a margin of 4. Entries without an icon start at 0, and
	// each further letter adds 6.
	EXPECT_EQ(glyphs, Strings({ "a@12,0 plain", "b@18,0 plain", "c@0,12 sel", "d@6,12 sel", "e@0,24 dim", "f@6,24 dim" }));
	EXPECT_EQ(drawn("canvas_item_add_line").size(), 2u);
}

TEST_F(ItemListTest, IconsFitTheFixedBoxAndTextBreaksIntoLinesOnTop) {
	list->set_size(Size2(300, 200));
	list->set_max_columns(0);
	list->set_fixed_icon_size(Size2(16, 16));
	list->add_icon_item(item_list_icon(32, 8));
	list->add_icon_item(item_list_icon(8, 32));
	draw();
	const Vector2 o = bg()->get_offset();
	std::vector<RecordedCall> icons = drawn("canvas_item_add_texture_rect");
	ASSERT_EQ(icons.size(), 2u);
	// The 32x8 icon is halved to 16x4 to keep its shape and centred in the box at (16 - 4) / 2 =
	// 6. The 8x32 one becomes 4x16, is centred the same way across, and starts from 20: the first
	// box of 16 plus the gap of 4.
	EXPECT_EQ(fmt(Rect2(icons[0].args[1])), fmt(Rect2(o + Vector2(0, 6), Size2(16, 4))));
	EXPECT_EQ(fmt(Rect2(icons[1].args[1])), fmt(Rect2(o + Vector2(20 + 6, 0), Size2(4, 16))));

	// Two reserved lines of 10 + 3 even for a short text; a longer one is cut
	// after the second line of the 12-wide column, each line centred by its
	// measured width; the character that ends a line opens the next one
	// without counting in either width.
	list->clear();
	// An empty size turns the fixed icon box off again, so it can't affect the text layout that
	// follows.
	list->set_fixed_icon_size(Size2());
	list->set_icon_mode(ItemList::ICON_MODE_TOP);
	list->set_max_text_lines(2);
	list->add_constant_override("line_separation", 3);
	list->set_fixed_column_width(12);
	list->add_item("a");
	list->add_item("abcdef");
	draw();
	// The height is 2 * (10 + 3) = 26 for both entries. The second column starts at 12 + 4 = 16.
	EXPECT_EQ(rects(), Strings({ "0,0 12x26", "16,0 12x26" }));
	Strings glyphs;
	for (const RecordedCall &c : drawn("canvas_item_add_texture_rect_region")) {
		const Rect2 at = c.args[1];
		const Rect2 src = c.args[3];
		glyphs.push_back(std::string(1, char(int(src.pos.x))) + "@" + fmt(at.pos.x - o.x) + "," + fmt(at.pos.y - o.y));
	}
	// "a" is 6 wide in a column of 12 and starts at 3. "ab" fills its line exactly and starts at
	// the column's left edge, 16. On the second line "c" is drawn but not counted, so "de" makes
	// up the measured 12; the line again starts at 16 and reaches 34. The "f" would open a third
	// line and is left out.
	EXPECT_EQ(glyphs, Strings({ "a@3,0", "a@16,0", "b@22,0", "c@16,13", "d@22,13", "e@28,13" }));

	// A huge text in a fixed column costs only its two lines once laid out:
	// a redraw measures a handful of characters, not a million.
	Ref<ItemListCountingFont> counting = memnew(ItemListCountingFont);
	fill_exact_font(counting.ptr());
	list->add_font_override("font", counting);
	String huge;
	// One more than the number of letters, since the last place holds the terminating zero written
	// after the loop.
	huge.resize(1000001);
	for (int i = 0; i < 1000000; i++)
		huge.set(i, 'a' + (i % 26));
	huge.set(1000000, 0);
	list->set_item_text(1, huge);
	draw();
	EXPECT_EQ(drawn("canvas_item_add_texture_rect_region").size(), 6u);
	// The draw before this had to lay out the new text, so its lookups are left out of the count.
	// Nothing changes between the two draws, so the second one must reuse the stored layout.
	counting->measured = 0;
	draw();
	EXPECT_EQ(drawn("canvas_item_add_texture_rect_region").size(), 6u);
	// Six glyphs are drawn. The limit leaves room for some extra lookups but not for a pass over
	// the whole text.
	EXPECT_LT(counting->measured, 20);
}

TEST_F(ItemListTest, HitTestsExactNearestAndTooltips) {
	list->set_size(Size2(300, 200));
	list->set_max_columns(2);
	list->add_constant_override("hseparation", 10);
	const int widths[] = { 50, 50, 10, 10 };
	for (int w : widths)
		list->add_icon_item(item_list_icon(w, 10));
	draw();
	// Entries are placed by the widths in their own row: entry 3 is at 10 + 10 = 20, not under
	// entry 1 at 60. The points below depend on this uneven grid.
	ASSERT_EQ(rects(), Strings({ "0,0 50x10", "60,0 50x10", "0,12 10x10", "20,12 10x10" }));
	const Vector2 o = bg()->get_offset();
	struct Row {
		Vector2 at; // content coordinates
		bool exact;
		// In nearest mode the first of two equal distances wins. The point (55, 5) is 5 right of
		// entry 0 and 5 left of entry 1, so entry 0 is expected. The exact mode gives -1 for the
		// same kind of gap.
		int expected;
	} rows[] = {
		{ Vector2(0, 0), true, 0 },
		{ Vector2(49.9f, 9.9f), true, 0 },
		{ Vector2(50, 5), true, -1 }, // the right edge is outside
		{ Vector2(250, 5), true, 1 }, // the last column reaches the right
		{ Vector2(250, 20), false, 3 },
		{ Vector2(55, 5), false, 0 },
		// 3.7 below entry 0, then 3.2 left of entry 3: 3.2 is not below 3.
		{ Vector2(16.8f, 13.7f), false, 0 },
		{ Vector2(16.8f, 13.7f), true, -1 },
		{ Vector2(5, 30), false, 2 }, // 8 below entry 2; entry 3 is also 8 away
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(fmt(row.at.x) + "," + fmt(row.at.y));
		// The offset of the background is added because the method takes control coordinates,
		// while the table is written in content coordinates.
		EXPECT_EQ(list->get_item_at_pos(row.at + o, row.exact), row.expected);
	}

	list->clear();
	list->set_tooltip("own");
	EXPECT_EQ(list->get_tooltip(o), String("own")) << "empty list";
	list->add_item("text");
	list->add_item("");
	list->add_item("hidden");
	list->add_item("x");
	list->set_item_tooltip(3, "tip");
	list->set_item_tooltip_enabled(2, false);
	draw();
	// The order of preference: a tooltip set on the entry, then its text, then the list's own
	// tooltip when both are empty. An entry with tooltips disabled gives an empty string and
	// doesn't fall back to the list's own.
	const char *expected[] = { "text", "own", "", "tip" };
	for (int i = 0; i < 4; i++) {
		SCOPED_TRACE(i);
		EXPECT_EQ(list->get_tooltip(middle(i)), String(expected[i]));
	}
}

TEST_F(ItemListTest, EnsureCurrentIsVisibleScrollsInTheNextDraw) {
	list->set_size(Size2(200, 60));
	for (int i = 0; i < 20; i++)
		list->add_item("abc");
	draw();
	const double page = list->get_v_scroll()->get_page();
	list->set_current(10);
	list->ensure_current_is_visible();
	draw();
	// Entry 10 spans 120 to 130 and lies below the page, so the list scrolls just far enough to
	// put its bottom edge at the bottom of the page.
	EXPECT_EQ(list->get_v_scroll()->get_val(), 120 + 10 - int(page));
	list->set_current(2);
	list->ensure_current_is_visible();
	draw();
	// Entry 2 lies above the page now, so its top edge, 2 * 12 = 24, becomes the scroll value.
	EXPECT_EQ(list->get_v_scroll()->get_val(), 24);
	list->remove_item(19);
	// After the first removal 18 is the last index. Removing that entry as well leaves 18 entries,
	// 0 to 17, with current still at 18.
	list->set_current(18);
	list->remove_item(18);
	list->ensure_current_is_visible();
	draw();
	EXPECT_EQ(list->get_v_scroll()->get_val(), 24) << "a current past the end scrolls nothing";
}

TEST_F(ItemListTest, ClicksThroughTheViewportInSingleMode) {
	list->set_size(Size2(200, 150));
	list->set_allow_rmb_select(false);
	fill({ "a", "b", "c", "d" });
	list->set_item_disabled(3, true);
	draw();
	// The rows run in order on one list and build on each other: the second click is silent only
	// because the first one selected entry 1, and the later rows expect that selection to last.
	struct Row {
		const char *what;
		int index, button;
		bool dbl;
		Strings signals;
		std::vector<int> selection;
	} rows[] = {
		{ "click selects", 1, BUTTON_LEFT, false, { "selected 1" }, { 1 } },
		{ "again: nothing", 1, BUTTON_LEFT, false, {}, { 1 } },
		{ "double click activates", 1, BUTTON_LEFT, true, { "activated 1" }, { 1 } },
		{ "right click without rmb select", 2, BUTTON_RIGHT, false, {}, { 1 } },
		{ "a disabled entry still reports", 3, BUTTON_LEFT, false, { "selected 3" }, { 1 } },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		click(row.index, row.button, false, false, row.dbl);
		EXPECT_EQ(probe->take(), row.signals);
		EXPECT_EQ(selected(), row.selection);
	}
	list->set_allow_rmb_select(true);
	click(2, BUTTON_RIGHT);
	const Point2 at = middle(2);
	// The signal carries the position of the event, which click() cut to whole pixels, so the
	// expected text is cut the same way.
	const std::string atpos = fmt(float(int(at.x))) + "," + fmt(float(int(at.y)));
	// The right click selects first and reports the position after that. The second click finds
	// the entry already selected and sends only the position.
	EXPECT_EQ(probe->take(), Strings({ "selected 2", "rmb 2 " + atpos }));
	click(2, BUTTON_RIGHT);
	EXPECT_EQ(probe->take(), Strings({ "rmb 2 " + atpos }));

	// Empty space below the entries unselects without a signal.
	send(probe_button(20, 140, BUTTON_LEFT, true));
	EXPECT_EQ(selected(), std::vector<int>());
	EXPECT_EQ(list->get_current(), -1);
	EXPECT_TRUE(probe->take().empty());
}

TEST_F(ItemListTest, ClicksWithModifiersInMultiMode) {
	list->set_size(Size2(200, 150));
	list->set_select_mode(ItemList::SELECT_MULTI);
	fill({ "a", "b", "c", "d", "e", "f" });
	draw();
	click(2);
	EXPECT_EQ(probe->take(), Strings({ "multi 2 on" }));
	EXPECT_EQ(list->get_current(), 2);
	// The range runs from current, 2, to the clicked entry 4. Entry 2 is already selected and
	// stays silent; 3 and 4 each send a signal. Current remains at 2 as the start for further
	// ranges.
	click(4, BUTTON_LEFT, true);
	EXPECT_EQ(probe->take(), Strings({ "multi 3 on", "multi 4 on" }));
	EXPECT_EQ(selected(), std::vector<int>({ 2, 3, 4 }));
	EXPECT_EQ(list->get_current(), 2);
	// Control toggles one entry and leaves the others and current as they are: entry 0 goes on
	// here, and entry 3 goes off below.
	click(0, BUTTON_LEFT, false, true);
	EXPECT_EQ(probe->take(), Strings({ "multi 0 on" }));
	EXPECT_EQ(list->get_current(), 2);
	click(3, BUTTON_LEFT, false, true);
	EXPECT_EQ(probe->take(), Strings({ "multi 3 off" }));
	EXPECT_EQ(selected(), std::vector<int>({ 0, 2, 4 }));

	// A press on a selected entry waits for the release...
	const Point2 at = middle(4);
	// No modifier is held, so in the end only entry 4 should stay selected. The selection of three
	// must survive the press itself, which is why the state is checked between press and release.
	send(probe_button(int(at.x), int(at.y), BUTTON_LEFT, true));
	EXPECT_TRUE(probe->take().empty());
	EXPECT_EQ(selected(), std::vector<int>({ 0, 2, 4 }));
	send(probe_button(int(at.x), int(at.y), BUTTON_LEFT, false));
	EXPECT_EQ(probe->take(), Strings({ "multi 4 on" }));
	EXPECT_EQ(selected(), std::vector<int>({ 4 }));
	// ...and a motion in between cancels it.
	list->select(1, false);
	send(probe_button(int(at.x), int(at.y), BUTTON_LEFT, true));
	send(probe_motion(int(at.x) + 1, int(at.y)));
	send(probe_button(int(at.x) + 1, int(at.y), BUTTON_LEFT, false));
	EXPECT_TRUE(probe->take().empty());
	// Both marks are still there: the release came after the motion and no longer reduced the
	// selection to entry 4.
	EXPECT_EQ(selected(), std::vector<int>({ 1, 4 }));
}

TEST_F(ItemListTest, AHandlerClearingTheListDuringAShiftRangeStopsTheLoop) {
	list->set_size(Size2(200, 150));
	list->set_select_mode(ItemList::SELECT_MULTI);
	list->set_allow_rmb_select(true);
	fill({ "a", "b", "c", "d", "e", "f" });
	draw();
	// Makes entry 0 current, the start of the shift range. The clearing handler is switched on
	// only afterwards, or this click would already empty the list.
	click(0);
	probe->take();
	probe->clear_on_multi = list;
	// The range 1 to 5 would send five signals, but the first handler call empties the list and
	// the loop has to end there. The right button is used with right-button selection on, so the
	// log also shows that no "rmb" line follows for an entry that is gone.
	click(5, BUTTON_RIGHT, true);
	EXPECT_EQ(probe->take(), Strings({ "multi 1 on" }));
	EXPECT_EQ(list->get_item_count(), 0);

	// The same on a plain click: the handler empties the list mid-stage.
	fill({ "a", "b" });
	draw();
	click(1, BUTTON_RIGHT);
	EXPECT_EQ(probe->take(), Strings({ "multi 1 on" }));
	EXPECT_EQ(list->get_item_count(), 0);
	probe->clear_on_multi = nullptr;
}

// The rows are 30 * 12 = 360 high, so the steps below stay well inside the scroll range. Two steps
// down give 2/8 of a page and one step back leaves 1/8.
TEST_F(ItemListTest, WheelScrollsAnEighthOfThePage) {
	list->set_size(Size2(200, 60));
	for (int i = 0; i < 30; i++)
		list->add_item("a");
	draw();
	const double page = list->get_v_scroll()->get_page();
	const double start = list->get_v_scroll()->get_val();
	send(probe_button(20, 20, BUTTON_WHEEL_DOWN, true));
	send(probe_button(20, 20, BUTTON_WHEEL_DOWN, true));
	EXPECT_DOUBLE_EQ(list->get_v_scroll()->get_val(), start + page * 0.25);
	send(probe_button(20, 20, BUTTON_WHEEL_UP, true));
	EXPECT_DOUBLE_EQ(list->get_v_scroll()->get_val(), start + page * 0.125);
}

// Ten entries in three columns form the rows 0-2, 3-5, 6-8 and a last row with 9 alone. Up and
// down therefore step by 3, left and right by 1.
TEST_F(ItemListTest, NavigationActionsInThreeColumns) {
	list->set_size(Size2(300, 200));
	list->set_max_columns(3);
	list->set_fixed_column_width(40);
	for (int i = 0; i < 10; i++)
		list->add_item("n");
	draw();
	ASSERT_EQ(list->get_column_count(), 3);
	list->grab_focus();
	// The node collects the events that nobody accepted, so an empty record means that the list
	// took the key.
	ProbeInputNode *watch = input_node(root(), "Watch");
	struct Row {
		uint32_t key;
		int from, to;
		// A key is accepted only when there is an entry to go to. The page actions stay in the
		// column: from 4, one row down is 7 and two rows down would be 10, past the end, so 7 is
		// the farthest target. From 7 a step down has no target at all and the key stays
		// unhandled.
		bool accepted;
	} rows[] = {
		{ KEY_UP, 4, 1, true },
		{ KEY_DOWN, 4, 7, true },
		{ KEY_LEFT, 4, 3, true },
		{ KEY_RIGHT, 4, 5, true },
		{ KEY_PAGEDOWN, 4, 7, true },
		{ KEY_PAGEUP, 4, 1, true },
		{ KEY_RIGHT, 9, 9, false }, // the last entry of a partly filled row
		{ KEY_UP, 1, 1, false },
		{ KEY_DOWN, 7, 7, false },
		{ KEY_LEFT, 3, 3, false },
		{ KEY_PAGEUP, 0, 0, false },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(std::to_string(row.key) + " from " + std::to_string(row.from));
		list->select(row.from);
		// Empties the log and, with the next line, the record of unhandled keys, so each row is
		// judged by its own key alone.
		probe->take();
		watch->unhandled.clear();
		send(probe_key(row.key));
		EXPECT_EQ(list->get_current(), row.to);
		EXPECT_EQ(watch->unhandled.empty(), row.accepted);
		EXPECT_EQ(probe->take(), row.accepted ? Strings({ "selected " + std::to_string(row.to) }) : Strings());
	}

	// A disabled target: nothing changes, yet "item_selected" reports current.
	list->select(4);
	list->set_item_disabled(7, true);
	probe->take();
	send(probe_key(KEY_DOWN));
	EXPECT_EQ(list->get_current(), 4);
	EXPECT_EQ(probe->take(), Strings({ "selected 4" }));

	// Accept activates without accepting; cancel and select (single mode) do nothing.
	watch->unhandled.clear();
	send(probe_key(KEY_RETURN));
	EXPECT_EQ(probe->take(), Strings({ "activated 4" }));
	send(probe_key(KEY_ESCAPE));
	EXPECT_TRUE(probe->take().empty());
	// Both the accept key and the cancel key reach the watching node, although the first one did
	// activate an entry.
	EXPECT_EQ(watch->unhandled.size(), 2u);

	// Select toggles in multi mode; left with current -1 does nothing.
	list->set_select_mode(ItemList::SELECT_MULTI);
	// Moves current without selecting entry 5, so the first press of the space key turns it on and
	// the second turns it off.
	list->set_current(5);
	send(probe_key(KEY_SPACE));
	send(probe_key(KEY_SPACE));
	EXPECT_EQ(probe->take(), Strings({ "multi 5 on", "multi 5 off" }));
	list->set_select_mode(ItemList::SELECT_SINGLE);
	// In single mode unselecting any entry sets current to -1, which is the starting state that
	// the left key needs here.
	list->unselect(4);
	send(probe_key(KEY_LEFT));
	EXPECT_EQ(list->get_current(), -1);
	EXPECT_TRUE(probe->take().empty());
}

TEST_F(ItemListTest, TypeAheadSearchesWithTheTestClock) {
	TempFolder tmp("tarvo-item-list-globals");
	TestGlobals globals(tmp.str());
	list->set_size(Size2(200, 200));
	fill({ "apple", "banana", "bacon", "berry", "bay", "cherry" });
	draw();
	list->grab_focus();
	// Sends a letter at a given time. The clock is set in microseconds, hence the factor of 1000,
	// and it is set before the event so that the handler sees the new time.
	auto type = [&](char p_c, uint64_t p_msec) {
		test_os()->set_ticks_usec(p_msec * 1000);
		InputEvent ev = probe_key(KEY_A + (p_c - 'a'));
		// The key code alone doesn't carry the typed character; it is filled in here as the text
		// of the search.
		ev.key.unicode = uint32_t(p_c);
		send(ev);
	};
	auto key_at = [&](uint32_t p_key, uint64_t p_msec) {
		test_os()->set_ticks_usec(p_msec * 1000);
		send(probe_key(p_key));
	};
	// Before any typing the setting is undefined: up and down step plainly.
	EXPECT_FALSE(Globals::get_singleton()->has("gui/incr_search_max_interval_msec"));
	list->select(2);
	probe->take();
	// Current is at 2, yet the search lands on 1: a new search takes the first match in the list,
	// not the next one after current.
	type('b', 10000);
	EXPECT_EQ(list->get_current(), 1);
	// The first typed letter brings the setting into being with 2000 ms, the interval that the
	// times below are chosen around.
	EXPECT_EQ(int(Globals::get_singleton()->get("gui/incr_search_max_interval_msec")), 2000);
	// Only 1000 ms after the "b", so the letter is appended: "be" skips "banana" and "bacon" and
	// finds "berry". The next letter comes after 3000 ms and starts anew.
	type('e', 11000);
	EXPECT_EQ(list->get_current(), 3) << "be";
	type('a', 14000);
	EXPECT_EQ(list->get_current(), 0) << "after the pause the search restarts with a";
	type('b', 17000);
	EXPECT_EQ(list->get_current(), 1);
	type('a', 17500);
	EXPECT_EQ(list->get_current(), 1) << "ba";
	// The second "selected 1" comes from "ba", which matches the entry that is already current: a
	// match reports even when current doesn't move.
	EXPECT_EQ(probe->take(), Strings({ "selected 1", "selected 3", "selected 0", "selected 1", "selected 1" }));
	key_at(KEY_DOWN, 20000); // within twice the interval: the next "ba"
	EXPECT_EQ(list->get_current(), 2);
	// From "bacon" the next text with "ba" is "bay" at 4; "berry" at 3 is passed over. A plain
	// step would have stopped at 3.
	key_at(KEY_DOWN, 21000);
	EXPECT_EQ(list->get_current(), 4);
	key_at(KEY_UP, 21400);
	EXPECT_EQ(list->get_current(), 2);
	key_at(KEY_DOWN, 30000); // past twice the interval: a plain step
	EXPECT_EQ(list->get_current(), 3);
	type('z', 30001);
	EXPECT_EQ(list->get_current(), 3) << "no entry begins with baz... or z";
	EXPECT_EQ(probe->take(), Strings({ "selected 2", "selected 4", "selected 2", "selected 3" }));

	// A click clears the typed text; the page actions too.
	type('c', 40000);
	EXPECT_EQ(list->get_current(), 5);
	click(0);
	// Only 100 ms after the "c", so the typed text would still count if the click had kept it. The
	// plain step from 0 to 1 shows that it is gone.
	key_at(KEY_DOWN, 40100);
	EXPECT_EQ(list->get_current(), 1) << "a plain step after the click";
}

TEST_F(ItemListTest, ListsFromSceneTextKeepTheirPlaceAndTakeInput) {
	TempFolder tmp("tarvo-item-list-scene");
	tmp.make_dir("project");
	TestGlobals globals(tmp.str("project"));
	tmp.write("project/lists.tscn",
	        "[kx_scene load_steps=1 format=1]\n\n"
	        "[node name=\"Box\" type=\"Control\"]\n\n"
	        "margin/right = 400.0\nmargin/bottom = 300.0\n\n"
	        "[node name=\"Files\" type=\"ItemList\" parent=\".\"]\n\n"
	        "margin/left = 10.0\nmargin/top = 20.0\nmargin/right = 210.0\nmargin/bottom = 120.0\n"
	        "hint/tooltip = \"files\"\n");
	ReportCapture reports;
	Ref<PackedScene> packed = ResourceLoader::load("res://lists.tscn", "", true);
	ASSERT_TRUE(packed.is_valid());
	Node *scene = packed->instance(false);
	ASSERT_NE(scene, nullptr);
	ItemList *files = scene->get_node(NodePath("Files"))->cast_to<ItemList>();
	ASSERT_NE(files, nullptr);
	EXPECT_EQ(files->get_child_count(), 1) << "the scroll bar is made, not stored";
	root()->add_child(scene);
	// Called by name, as a script would do, which also checks that the methods are bound and that
	// the arguments left out get their defaults.
	files->call("add_item", "one");
	files->call("add_item", "two");
	files->call("set_item_tooltip", 1, "second");
	files->update();
	flush();
	const Vector2 o = files->get_stylebox("bg")->get_offset();
	const Rect2 row = files->get_item_layout_rect(1);
	ASSERT_GT(row.pos.y, 0) << "laid out in rows with the default font";
	const Point2 local = o + row.pos + Vector2(5, 2);
	EXPECT_EQ(files->get_item_at_pos(local, true), 1);
	// The list sits at 10,20 inside its parent by its stored margins, so local positions are
	// shifted by that much to make viewport positions.
	send(probe_button(int(10 + local.x), int(20 + local.y), BUTTON_LEFT, true));
	EXPECT_EQ(files->get_current(), 1);
	EXPECT_EQ(files->get_tooltip(local), String("second"));
	EXPECT_EQ(files->get_tooltip(o), String("one"));

	// Stored again, the list keeps only what Control stores: no entries.
	Ref<PackedScene> again = memnew(PackedScene);
	ASSERT_EQ(again->pack(scene), OK);
	Node *copy = again->instance(false);
	ItemList *copied = copy->get_node(NodePath("Files"))->cast_to<ItemList>();
	ASSERT_NE(copied, nullptr);
	EXPECT_EQ(copied->get_item_count(), 0);
	// Without entries the tooltip falls back to the list's own, which was stored with the scene.
	EXPECT_EQ(copied->get_tooltip(Point2()), String("files"));
	EXPECT_EQ(copied->get_child_count(), 1);
	// The copy was never added to the tree, so nothing else would free it.
	memdelete(copy);
	EXPECT_TRUE(reports.empty()) << reports.last().error;
	memdelete(scene);
}

/* Entries added, removed, moved, sorted, refused and selected in both modes
 * at random over a few hundred entries, against a plain vector: a single
 * selection leaves one entry selected, whatever the multiple mode left. */
TEST_F(ItemListTest, SelectionsMatchAPlainModel) {
	struct Row {
		std::string text;
		bool selectable = true;
		bool disabled = false;
		bool selected = false;
	};
	std::vector<Row> model;
	int current = -1;
	bool multi = false;
	// A fixed seed makes every run go through the same steps, so a failure can be repeated.
	std::mt19937 rng(37);
	int made = 0;
	// Needs at least one entry, or the modulo would divide by zero. The "remove" step keeps to
	// this by doing nothing with fewer than two entries.
	auto any_row = [&] { return int(rng() % model.size()); };
	auto add = [&] {
		Row r;
		// 100003 is prime, so the products stay distinct for far more entries than are made here:
		// the 14th gives 13 * 7919 % 100003 = 2944. Distinct texts matter because std::sort leaves
		// the order of equal ones open, and the model could then differ from the list.
		r.text = "t" + std::to_string(made++ * 7919 % 100003); // distinct, sorted apart from the order made
		r.selectable = rng() % 8 != 0;
		list->add_item(r.text.c_str(), Ref<Texture>(), r.selectable);
		model.push_back(r);
	};
	// The model's rule for select(): a single selection clears all marks and moves current, while
	// an added one only sets its mark. A refused entry changes nothing, not even the marks of the
	// others.
	auto select = [&](int p_idx, bool p_single) {
		Row &r = model[p_idx];
		if (p_single || !multi) {
			if (!r.selectable || r.disabled)
				return;
			for (Row &o : model)
				o.selected = false;
			r.selected = true;
			current = p_idx;
		} else if (r.selectable && !r.disabled) {
			r.selected = true;
		}
	};
	for (int i = 0; i < 300; i++)
		add();
	const std::vector<ModelOp> ops = {
		{ "add", 2, add },
		{ "remove", 2, [&] {
		     if (model.size() < 2)
			     return;
		     const int k = any_row();
		     list->remove_item(k); // current is kept
		     model.erase(model.begin() + k);
		 } },
		{ "move", 2, [&] {
		     const int from = any_row();
		     // One more than the number of entries, so that the slot after the last one is tried
		     // too.
		     int to = int(rng() % (model.size() + 1));
		     list->move_item(from, to);
		     const Row r = model[from];
		     model.erase(model.begin() + from);
		     // The slot was counted with the entry still in place. Once the entry is erased, a
		     // later slot moves down by one; the tests on current below use this adjusted value.
		     if (from < to)
			     to--;
		     model.insert(model.begin() + to, r);
		     if (current == from)
			     current = to;
		     else if (from < to && current > from && current <= to)
			     current--;
		     else if (to < from && current >= to && current < from)
			     current++;
		 } },
		{ "sort", 1, [&] {
		     list->sort_items_by_text();
		     std::sort(model.begin(), model.end(), [](const Row &a, const Row &b) { return a.text < b.text; });
		     // In single mode the first marked entry in the new order is selected again, which
		     // moves current to it and drops marks left over from multi mode. If that entry is
		     // refused, nothing changes. In multi mode current keeps its number.
		     if (!multi) {
			     for (size_t i = 0; i < model.size(); i++)
				     if (model[i].selected) {
					     select(int(i), true);
					     break;
				     }
		     }
		 } },
		{ "disable", 1, [&] {
		     const int k = any_row();
		     // Disabling leaves an existing mark in place; it only stops later selections.
		     model[k].disabled = !model[k].disabled;
		     list->set_item_disabled(k, model[k].disabled);
		 } },
		{ "mode", 1, [&] {
		     multi = !multi;
		     list->set_select_mode(multi ? ItemList::SELECT_MULTI : ItemList::SELECT_SINGLE);
		 } },
		{ "select", 8, [&] {
		     const int k = any_row();
		     // Drawn once and handed to both sides, so that list and model take the same path.
		     const bool single = rng() % 2;
		     list->select(k, single);
		     select(k, single);
		 } },
		{ "unselect", 2, [&] {
		     const int k = any_row();
		     list->unselect(k);
		     model[k].selected = false;
		     if (!multi)
			     current = -1;
		 } },
	};
	run_model_ops(rng, ops, 800, [&] {
		ASSERT_EQ(list->get_item_count(), int(model.size()));
		ASSERT_EQ(list->get_current(), current);
		std::vector<int> expected;
		for (size_t i = 0; i < model.size(); i++) {
			ASSERT_EQ(list->is_selected(int(i)), model[i].selected) << "entry " << i;
			// In single mode only the first marked entry is expected in the list of selected
			// items, even when multi mode left several marks. The check before this still compares
			// the mark of every entry.
			if (model[i].selected && (multi || expected.empty()))
				expected.push_back(int(i));
		}
		ASSERT_EQ(selected(), expected);
	});
}
