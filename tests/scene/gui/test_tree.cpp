// Tree and TreeItem: the item tables (cells, modes, ranges, buttons, icon
// regions, moves, visible traversal, collapsing), the tree's columns and
// selection modes with the recorded signal sequence, the cell editors (the
// real LineEdit, HSlider and PopupMenu), and the hazards of handlers that free
// items or the tree, detached items outliving their tree and deep chains.
#include "scene/gui/tree.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/os/keyboard.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/scroll_bar.h"
#include "scene/gui/slider.h"
#include "scene/main/timer.h"
#include "scene/resources/texture.h"
#include "tests/scene/gui/control_fixture.h"
#include "tests/support/model_ops.h"
#include "tests/support/report_capture.h"

namespace {

typedef std::vector<std::string> Strings;

// The std::string is built before the temporary UTF-8 buffer dies, so the result owns its bytes
// and can be compared or kept freely.
std::string u8(const String &p_s) {
	return p_s.utf8().get_data();
}

/* Records every tree signal as text, with the item's first-cell text. A
 * handler may be installed to act during an emission. */
class TreeSignalRecorder : public Object {
	OBJ_TYPE(TreeSignalRecorder, Object);

public:
	Strings log;
	// Runs after the signal's text is in the log, so the entry survives whatever the handler does.
	// It receives the bare signal name, and item_collapsed does not call it.
	std::function<void(const std::string &)> on_signal;

	// Gives "null" for a null pointer as well as for an object that is not a TreeItem, so a signal
	// with a missing item still leaves a readable log entry.
	static std::string name_of(Object *p_item) {
		TreeItem *it = p_item ? p_item->cast_to<TreeItem>() : nullptr;
		return it ? u8(it->get_text(0)) : std::string("null");
	}
	void _plain(const String &p_tag) {
		log.push_back(u8(p_tag));
		if (on_signal)
			on_signal(u8(p_tag));
	}
	// Logs for instance "multi A 0 on" for item A, column 0, selected. The handler gets just
	// "multi_selected", so one that needs the item has to capture it itself.
	void _multi(Object *p_item, int p_column, bool p_selected) {
		log.push_back("multi " + name_of(p_item) + " " + std::to_string(p_column) + (p_selected ? " on" : " off"));
		if (on_signal)
			on_signal("multi_selected");
	}
	void _collapsed(Object *p_item) {
		log.push_back("collapsed " + name_of(p_item));
	}
	// Three signals share _plain. Each connection binds the signal's own name as the argument,
	// which is how the slot can tell them apart in the log.
	void listen(Tree *p_tree) {
		const char *plain[] = { "item_selected", "cell_selected", "item_edited" };
		for (const char *sig : plain) {
			Vector<Variant> binds;
			binds.push_back(String(sig));
			p_tree->connect(sig, this, "_plain", binds);
		}
		p_tree->connect("multi_selected", this, "_multi");
		p_tree->connect("item_collapsed", this, "_collapsed");
	}

protected:
	// connect() finds the slots by name, so a slot missing here would leave its signal unrecorded
	// and the expected logs would not match.
	static void _bind_methods() {
		ObjectTypeDB::bind_method("_plain", &TreeSignalRecorder::_plain);
		ObjectTypeDB::bind_method("_multi", &TreeSignalRecorder::_multi);
		ObjectTypeDB::bind_method("_collapsed", &TreeSignalRecorder::_collapsed);
	}
};

// Doubling makes the evaluator's work visible: "7.26" becomes 14.52, a value that plain number
// parsing cannot give.
class DoublingEvaluator : public ValueEvaluator {
	OBJ_TYPE(DoublingEvaluator, ValueEvaluator);

public:
	double eval(const String &p_text) override { return p_text.to_double() * 2; }
};

// The tests need a valid texture and not its pixels. A new one is made per call, and the returned
// reference keeps it alive.
Ref<ImageTexture> tree_icon() {
	Ref<ImageTexture> t = memnew(ImageTexture);
	t->create(8, 8, Image::FORMAT_RGBA);
	return t;
}

class TreeModelTest : public ControlTest {
protected:
	// A test that frees the tree itself must set this to null, or TearDown would free it a second
	// time.
	Tree *tree = nullptr;
	TreeSignalRecorder *rec = nullptr;

	// The types are registered before the recorder is made and connected, because the connections
	// look up its slots by the names bound with its type.
	void SetUp() override {
		ControlTest::SetUp();
		ObjectTypeDB::register_type<TreeSignalRecorder>();
		ObjectTypeDB::register_type<DoublingEvaluator>();
		tree = memnew(Tree);
		root()->add_child(tree);
		rec = memnew(TreeSignalRecorder);
		rec->listen(tree);
	}
	// The tree goes before the recorder, so a signal sent while the tree is torn down would still
	// find a living receiver.
	void TearDown() override {
		if (tree)
			memdelete(tree);
		memdelete(rec);
		ControlTest::TearDown();
	}
	// The item is appended as the parent's last child. Its name goes into column 0, the cell that
	// name_of, names and children_of read. With a null parent it becomes the root.
	TreeItem *item(TreeItem *p_parent, const char *p_name) {
		TreeItem *it = tree->create_item(p_parent);
		it->set_text(0, p_name);
		return it;
	}
	/* r(A(B, C(D)), E) in pre-order. */
	std::vector<TreeItem *> shape() {
		TreeItem *r = item(nullptr, "r");
		TreeItem *a = item(r, "A");
		TreeItem *b = item(a, "B");
		TreeItem *c = item(a, "C");
		TreeItem *d = item(c, "D");
		TreeItem *e = item(r, "E");
		// Tests index this vector by number: 0 is r, 1 is A, 2 is B, 3 is C, 4 is D and 5 is E.
		// The order is also the pre-order in which the selection walks visit the items.
		return { r, a, b, c, d, e };
	}
	// The start item is part of the result. Stepping goes through the visible links, so the
	// children of collapsed items do not appear in either direction.
	Strings names(TreeItem *p_from, bool p_next) {
		Strings out;
		for (TreeItem *it = p_from; it; it = p_next ? it->get_next_visible() : it->get_prev_visible())
			out.push_back(u8(it->get_text(0)));
		return out;
	}
	Strings children_of(TreeItem *p_item) {
		Strings out;
		for (TreeItem *c = p_item->get_children(); c; c = c->get_next())
			out.push_back(u8(c->get_text(0)));
		return out;
	}
};

TEST_F(TreeModelTest, ItemCellDefaultsModesAndRanges) {
	tree->set_columns(2);
	TreeItem *it = tree->create_item();
	for (int c = 0; c < 2; c++) {
		EXPECT_EQ(it->get_cell_mode(c), TreeItem::CELL_MODE_STRING);
		EXPECT_TRUE(it->is_selectable(c));
		EXPECT_FALSE(it->is_editable(c));
		// The values start at -1, which none of the expected results equals, so a call that left
		// an output untouched would fail.
		double mn = -1, mx = -1, st = -1;
		it->get_range_config(c, mn, mx, st);
		EXPECT_EQ(mn, 0);
		EXPECT_EQ(mx, 100);
		EXPECT_EQ(st, 1);
		EXPECT_EQ(it->get_range(c), 0);
	}

	// set_cell_mode keeps colours, tooltip and buttons, drops text and icon.
	it->set_text(0, "x");
	it->set_icon(0, tree_icon());
	it->set_custom_color(0, Color(1, 0, 0));
	it->set_tooltip(0, "tip");
	it->add_button(0, tree_icon());
	// The range is changed before the mode so that the maximum of 100 read back below proves that
	// set_cell_mode also resets the range.
	it->set_range_config(0, 5, 6, 0.5);
	it->set_cell_mode(0, TreeItem::CELL_MODE_RANGE);
	EXPECT_EQ(it->get_text(0), "");
	EXPECT_TRUE(it->get_icon(0).is_null());
	EXPECT_EQ(it->get_custom_color(0), Color(1, 0, 0));
	EXPECT_EQ(it->get_tooltip(0), "tip");
	EXPECT_EQ(it->get_button_count(0), 1);
	double mn, mx, st;
	it->get_range_config(0, mn, mx, st);
	EXPECT_EQ(mx, 100);

	// Option lists reconfigure range cells only.
	it->set_text(0, "a,b,c");
	it->get_range_config(0, mn, mx, st);
	EXPECT_EQ(mn, 0);
	EXPECT_EQ(mx, 3);
	EXPECT_EQ(st, 0);
	it->set_text(0, "");
	it->get_range_config(0, mn, mx, st);
	EXPECT_EQ(mx, 0);
	it->set_text(1, "a,b");
	it->get_range_config(1, mn, mx, st);
	EXPECT_EQ(mx, 100);

	// With range 0 to 10 and step 0.5, 3.3 is 6.6 steps, which rounds to 7 and gives 3.5. Values
	// outside are clamped to the nearer end, and NaN ends up at the minimum.
	struct RangeCase {
		double in, out;
	} cases[] = { { 3.3, 3.5 }, { 12, 10 }, { -1, 0 }, { NAN, 0 } };
	it->set_range_config(1, 0, 10, 0.5);
	for (const RangeCase &rc : cases) {
		it->set_range(1, rc.in);
		EXPECT_EQ(it->get_range(1), rc.out) << rc.in;
	}
	it->set_range_config(1, 5, 2, 0); // min above max: max wins
	it->set_range(1, 0);
	EXPECT_EQ(it->get_range(1), 2);

	it->set_range_config(1, 0, 1, 0.1, true);
	EXPECT_TRUE(it->is_range_exponential(1));
	Variant cfg = it->call("get_range_config", 1);
	Dictionary d = cfg;
	EXPECT_EQ(bool(d["expr"]), false);
	EXPECT_EQ(double(d["step"]), 0.1);

	// Each component is cut toward zero: 1.9 becomes 1, 16.7 becomes 16, and -3.2 becomes -3,
	// where rounding down would give -4.
	it->set_icon_region(1, Rect2(1.9, 2.5, 16.7, -3.2));
	EXPECT_EQ(it->get_icon_region(1), Rect2(1, 2, 16, -3));

	// The item has columns 0 and 1, so 5, -1 and 2 are all out of range. Each getter reports the
	// error and returns a fallback of its own: -1, an empty text or opaque black.
	ReportCapture reports;
	EXPECT_EQ(it->get_button_count(5), -1);
	EXPECT_EQ(it->get_text(-1), "");
	EXPECT_EQ(it->get_custom_bg_color(2), Color(0, 0, 0, 1));
	EXPECT_EQ(reports.texts(), Strings({ "Index p_column out of size (cells.size()).", "Index p_column out of size (cells.size()).", "Index p_column out of size (cells.size())." }));
}

TEST_F(TreeModelTest, ItemButtonsRepeatIdsAfterErase) {
	TreeItem *it = tree->create_item();
	Ref<Texture> t = tree_icon();
	it->add_button(0, t);
	it->add_button(0, t);
	EXPECT_EQ(it->get_button_id(0, 0), 0);
	EXPECT_EQ(it->get_button_id(0, 1), 1);
	// Erasing index 0 leaves the button with id 1 as the sole one. The next automatic id is 1
	// again, so both buttons now share it, and the lookup by id returns the first match, index 0.
	it->erase_button(0, 0);
	it->add_button(0, t, -1, true);
	EXPECT_EQ(it->get_button_id(0, 1), 1);
	EXPECT_EQ(it->get_button_by_id(0, 1), 0);
	EXPECT_TRUE(it->is_button_disabled(0, 1));
	// The texture is checked before the index: set_button(0, 9, null) reports the null texture,
	// and the index 9 is reported once the texture is valid. Rejected calls leave the count at 2.
	ReportCapture reports;
	it->add_button(0, Ref<Texture>());
	it->set_button(0, 9, Ref<Texture>());
	it->set_button(0, 9, t);
	EXPECT_EQ(it->get_button_count(0), 2);
	EXPECT_EQ(reports.texts(), Strings({ "Condition ' !p_button.is_valid() ' is true.", "Condition ' p_button.is_null() ' is true.", "Index p_idx out of size (cells[p_column].buttons.size())." }));
}

TEST_F(TreeModelTest, ItemHierarchyMovesTraversalAndRemoval) {
	TreeItem *r = item(nullptr, "r");
	TreeItem *w = item(r, "W");
	TreeItem *x = item(r, "X");
	TreeItem *y = item(r, "Y");
	item(r, "Z");
	x->move_to_bottom();
	EXPECT_EQ(children_of(r), Strings({ "W", "Y", "Z", "X" }));
	y->move_to_top();
	EXPECT_EQ(children_of(r), Strings({ "Y", "W", "Z", "X" }));
	// For a single child both moves start and end at the same place, a case where careless
	// relinking could make the item its own neighbour or lose it.
	TreeItem *only = item(w, "only");
	only->move_to_bottom();
	only->move_to_top();
	EXPECT_EQ(children_of(w), Strings({ "only" }));

	EXPECT_EQ(names(r, true), Strings({ "r", "Y", "W", "only", "Z", "X" }));
	w->set_collapsed(true);
	EXPECT_EQ(names(r, true), Strings({ "r", "Y", "W", "Z", "X" }));
	w->set_collapsed(false);
	// The backward walk starts from the last item, X, and must give the forward list reversed,
	// entering W's subtree at its last child.
	EXPECT_EQ(names(tree->get_last_item(), false), Strings({ "X", "Z", "only", "W", "Y", "r" }));
	EXPECT_EQ(y->get_prev_visible(), r);
	// With the root hidden, the first child is the top row, so its previous visible item changes
	// from r to null.
	tree->set_hide_root(true);
	EXPECT_EQ(y->get_prev_visible(), nullptr);

	// remove_child accepts direct children. A grandchild or a null pointer is reported and the
	// hierarchy stays as it was, which the parent check on the grandchild confirms.
	ReportCapture reports;
	r->remove_child(only); // a grandchild
	r->remove_child(nullptr);
	EXPECT_EQ(reports.texts(), Strings({ "Method/Function Failed.", "Parameter ' p_item ' is null." }));
	EXPECT_EQ(only->get_parent(), w);

	// A removed item loses its parent but still knows its tree. It is no longer reachable from the
	// root, so the test has to free it.
	r->remove_child(x);
	EXPECT_EQ(children_of(r), Strings({ "Y", "W", "Z" }));
	EXPECT_EQ(x->get_parent(), nullptr);
	EXPECT_EQ(x->get_tree(), tree);
	memdelete(x);

	// Freeing the selected item must clear the tree's pointer to it as well as the link from its
	// parent, or get_selected would return freed memory.
	y->select(0);
	EXPECT_EQ(tree->get_selected(), y);
	memdelete(y);
	EXPECT_EQ(tree->get_selected(), nullptr);
	EXPECT_EQ(children_of(r), Strings({ "W", "Z" }));
}

/* create_item starts its append at the item it made last while that item is
 * still its parent's last child: every way of changing the list in between
 * must still append at the true end. */
TEST_F(TreeModelTest, AppendsAtTheEndAfterEveryListChange) {
	struct Case {
		const char *name;
		std::function<void(TreeItem *, TreeItem *, TreeItem *)> change; // root, first, last made
		Strings expected;
	};
	const std::vector<Case> cases = {
		{ "nothing", [](TreeItem *, TreeItem *, TreeItem *) {}, { "A", "B", "C", "N" } },
		{ "last moved to top", [](TreeItem *, TreeItem *, TreeItem *c) { c->move_to_top(); }, { "C", "A", "B", "N" } },
		{ "first moved to bottom", [](TreeItem *, TreeItem *a, TreeItem *) { a->move_to_bottom(); }, { "B", "C", "A", "N" } },
		{ "last removed", [](TreeItem *r, TreeItem *, TreeItem *c) { r->remove_child(c); memdelete(c); }, { "A", "B", "N" } },
		{ "last freed", [](TreeItem *, TreeItem *, TreeItem *c) { memdelete(c); }, { "A", "B", "N" } },
		{ "grandchild made last", [this](TreeItem *, TreeItem *a, TreeItem *) { item(a, "a1"); }, { "A", "B", "C", "N" } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// Every case starts from an empty tree. The item pointers of the case before are dead
		// after this call, so they are made anew below.
		tree->clear();
		TreeItem *r = item(nullptr, "r");
		TreeItem *a = item(r, "A");
		item(r, "B");
		TreeItem *last = item(r, "C");
		// The grandchild case leaves a1 as the item made last while A, not r, is its parent. An
		// append that trusted a1 without checking the parent would put N in the wrong list.
		c.change(r, a, last);
		item(r, "N");
		EXPECT_EQ(children_of(r), c.expected);
	}
}

TEST_F(TreeModelTest, NewTreeColumnsAndOptions) {
	EXPECT_EQ(tree->get_columns(), 1);
	EXPECT_EQ(tree->get_column_width(0), 1);
	EXPECT_EQ(tree->get_root(), nullptr);
	EXPECT_EQ(tree->get_select_mode(), Tree::SELECT_SINGLE);
	EXPECT_EQ(tree->get_selected_column(), -1);
	EXPECT_EQ(tree->get_edited_column(), -1);
	EXPECT_FALSE(tree->are_column_titles_visible());
	EXPECT_EQ(tree->get_focus_mode(), Control::FOCUS_ALL);
	EXPECT_EQ(tree->get_minimum_size(), Size2(1, 1));
	// The tree's own helper controls are its first children. Their order matters here, because the
	// two scroll bars are fetched by index 3 and 4 just below.
	Strings kinds;
	for (int i = 0; i < tree->get_child_count(); i++)
		kinds.push_back(u8(tree->get_child(i)->get_type()));
	EXPECT_EQ(kinds, Strings({ "PopupMenu", "LineEdit", "HSlider", "HScrollBar", "VScrollBar", "Timer" }));
	tree->get_child(3)->cast_to<Control>()->hide();
	tree->get_child(4)->cast_to<Control>()->hide();
	EXPECT_EQ(tree->get_scroll(), Point2(0, 0)); // hidden bars count as 0

	// A second create_item without a parent does not add a sibling: the new item becomes the root
	// and the former root becomes its child.
	TreeItem *first = tree->create_item();
	TreeItem *second = tree->create_item();
	EXPECT_EQ(tree->get_root(), second);
	EXPECT_EQ(second->get_children(), first);
	EXPECT_EQ(first->get_parent(), second);

	tree->set_columns(3);
	EXPECT_EQ(first->get_text(2), "");
	first->set_text(2, "kept?");
	first->select(2);
	EXPECT_EQ(tree->get_selected_column(), 2);
	// Dropping to one column pulls the selected column from 2 back to 0 and destroys the cells
	// beyond it, so growing again yields an empty cell where "kept?" was.
	tree->set_columns(1);
	EXPECT_EQ(tree->get_selected_column(), 0);
	tree->set_columns(3);
	EXPECT_EQ(first->get_text(2), ""); // dropped cells lose their contents

	ReportCapture reports;
	tree->set_columns(0);
	EXPECT_EQ(tree->get_columns(), 3);
	// The width of 5 is accepted and the following 0 is ignored without a report, so 5 remains.
	tree->set_column_min_width(0, 5);
	tree->set_column_min_width(0, 0);
	EXPECT_EQ(tree->get_column_width(0), 5);
	EXPECT_EQ(tree->get_column_title(7), "");

	// While the tree is blocked, clear, create_item and set_columns each report an error and
	// change nothing. The root and the three columns are checked after the block is lifted for
	// that reason.
	tree->set_blocked(1);
	tree->clear();
	EXPECT_EQ(tree->create_item(), nullptr);
	tree->set_columns(2);
	tree->set_blocked(0);
	EXPECT_EQ(tree->get_root(), second);
	EXPECT_EQ(tree->get_columns(), 3);
	EXPECT_EQ(reports.texts(), Strings({ "Condition ' p_columns<1 ' is true.", "Index p_column out of size (columns.size()).", "Condition ' blocked>0 ' is true.", "Condition ' blocked>0 ' is true. returned: __null", "Condition ' blocked>0 ' is true." }));

	tree->clear();
	EXPECT_EQ(tree->get_root(), nullptr);
	EXPECT_EQ(tree->get_selected(), nullptr);
	// After clear the selected column is 0, unlike a new tree, which gives -1. A caller must look
	// at get_selected to learn whether something is selected.
	EXPECT_EQ(tree->get_selected_column(), 0);
}

TEST_F(TreeModelTest, SearchAndNextSelected) {
	std::vector<TreeItem *> it = shape();
	// Both "Abc" and "cab" contain "ab" once case is ignored. C comes before E in pre-order, so C
	// is the match expected below.
	it[3]->set_text(0, "Abc");
	it[5]->set_text(0, "cab");
	int col = -1;
	EXPECT_EQ(tree->search_item_text("", &col), nullptr);
	EXPECT_EQ(tree->search_item_text("ab", &col), it[3]);
	EXPECT_EQ(col, 0);
	EXPECT_EQ(tree->search_item_text("zz", &col), nullptr);

	tree->set_select_mode(Tree::SELECT_MULTI);
	it[4]->select(0);
	// D is now hidden under the collapsed A, and get_next_selected still finds it: that search
	// covers the hierarchy and not just the shown rows.
	it[1]->set_collapsed(true);
	EXPECT_EQ(tree->get_next_selected(nullptr), it[4]);
	EXPECT_EQ(tree->get_next_selected(it[4]), nullptr);
	// Making the cell unselectable leaves its selected flag in place. is_selected combines the two
	// and gives false, while get_next_selected reads the flag alone and still returns D.
	it[4]->set_selectable(0, false); // get_next_selected ignores selectable
	EXPECT_EQ(tree->get_next_selected(nullptr), it[4]);
	EXPECT_FALSE(it[4]->is_selected(0));

	tree->set_drop_mode_flags(Tree::DROP_MODE_ON_ITEM);
	EXPECT_EQ(tree->get_drop_mode_flags(), 1);
	tree->set_drop_mode_flags(0);
	EXPECT_EQ(tree->get_drop_mode_flags(), 0);
}

struct SelectCase {
	const char *name;
	Tree::SelectMode mode;
	// Items are indices into the vector that shape() returns, so 1 is A and 2 is B.
	int first_item, first_col, second_item, second_col;
	Strings signals; // of the second selection
	Strings selected; // "item:col" afterwards
};

TEST_F(TreeModelTest, SelectionModesRecordTheirSignals) {
	const SelectCase cases[] = {
		{ "single moves the cell", Tree::SELECT_SINGLE, 1, 0, 2, 1, { "cell_selected" }, { "B:1" } },
		{ "single again is silent", Tree::SELECT_SINGLE, 2, 1, 2, 1, {}, { "B:1" } },
		{ "row selects the row once", Tree::SELECT_ROW, 1, 0, 2, 1, { "item_selected" }, { "B:0", "B:1" } },
	};
	for (const SelectCase &c : cases) {
		SCOPED_TRACE(c.name);
		tree->clear();
		// The columns are set before the items are made, so the cells in column 1 exist when the
		// cases select them.
		tree->set_columns(2);
		tree->set_select_mode(c.mode);
		std::vector<TreeItem *> it = shape();
		it[c.first_item]->select(c.first_col);
		// Signals of the first selection are thrown away, which leaves in the log exactly what the
		// second one sent.
		rec->log.clear();
		it[c.second_item]->select(c.second_col);
		EXPECT_EQ(rec->log, c.signals);
		Strings sel;
		for (TreeItem *x = tree->get_next_selected(nullptr); x; x = tree->get_next_selected(x))
			for (int col = 0; col < 2; col++)
				if (x->is_selected(col))
					sel.push_back(u8(x->get_text(0)) + ":" + std::to_string(col));
		EXPECT_EQ(sel, c.selected);
		EXPECT_EQ(tree->get_selected(), it[c.second_item]);
		// Row mode reports column 0 whichever column was picked: the third case picks B in column
		// 1 and still expects 0. Single mode reports the picked column.
		EXPECT_EQ(tree->get_selected_column(), c.mode == Tree::SELECT_ROW ? 0 : c.second_col);
	}
}

TEST_F(TreeModelTest, MultiSelectRangeSkipsCollapsedItems) {
	tree->set_select_mode(Tree::SELECT_MULTI);
	std::vector<TreeItem *> it = shape(); // r A B C D E
	it[2]->select(0);
	EXPECT_TRUE(rec->log.empty()); // select marks without signals
	EXPECT_EQ(tree->get_selected(), nullptr);
	// A is the fixed end of the range. Setting the cursor does not mark A as selected, which is
	// why "multi A 0 on" is still expected from the range selection.
	it[1]->set_as_cursor(0);
	it[3]->set_collapsed(true); // D hidden
	rec->log.clear();
	bool in_range = false;
	// The range runs from A to E in shown order. B was already selected and sends nothing, and D
	// is skipped because its parent is collapsed. A, B, C and E are then selected, hence the count
	// of 4.
	tree->select_single_item(it[5], tree->get_root(), 0, it[1], &in_range);
	EXPECT_EQ(rec->log, Strings({ "multi A 0 on", "multi C 0 on", "multi E 0 on" }));
	EXPECT_FALSE(it[4]->is_selected(0));
	EXPECT_EQ(tree->_count_selected_items(tree->get_root()), 4);

	// A plain pick clears the rest, cursor first in pre-order order.
	rec->log.clear();
	// C was already selected by the range, so picking it just moves the cursor: cell_selected
	// without a multi_selected. The other selected cells are cleared at their place in the walk, A
	// and B before it and E after.
	tree->select_single_item(it[3], tree->get_root(), 0);
	EXPECT_EQ(rec->log, Strings({ "multi A 0 off", "multi B 0 off", "cell_selected", "multi E 0 off" })); // C stays selected
	tree->item_deselected(0, it[3]);
	EXPECT_EQ(tree->_count_selected_items(tree->get_root()), 0);
}

TEST_F(TreeModelTest, CollapsingMovesAHiddenSelection) {
	tree->set_select_mode(Tree::SELECT_ROW);
	std::vector<TreeItem *> it = shape();
	it[4]->select(0);
	rec->log.clear();
	// The selected D disappears under A, so the selection moves up to A. Its signal comes before
	// item_collapsed, which lets a collapse handler see the new selection. Repeating the same
	// state is silent.
	it[1]->set_collapsed(true);
	EXPECT_EQ(rec->log, Strings({ "item_selected", "collapsed A" }));
	EXPECT_EQ(tree->get_selected(), it[1]);
	rec->log.clear();
	it[1]->set_collapsed(true);
	EXPECT_TRUE(rec->log.empty());
	it[1]->set_collapsed(false);
	EXPECT_EQ(rec->log, Strings({ "collapsed A" })); // A already holds the row

	tree->set_select_mode(Tree::SELECT_MULTI);
	// In the multiple mode it is the cursor that must stay visible. B's cursor moves to A and is
	// announced by cell_selected.
	it[2]->set_as_cursor(0);
	rec->log.clear();
	it[1]->set_collapsed(true);
	EXPECT_EQ(rec->log, Strings({ "cell_selected", "collapsed A" }));
	EXPECT_EQ(tree->get_selected(), it[1]);
}

TEST_F(TreeModelTest, HandlersFreeingItemsOrTheTreeStopTheWalk) {
	std::vector<TreeItem *> it = shape();
	tree->set_select_mode(Tree::SELECT_MULTI);
	for (TreeItem *x : it)
		x->select(0);
	// Freeing a later item from the cursor's signal ends the walk.
	TreeItem *victim = it[5];
	// E lies after the picked B in pre-order, so the walk has not reached it when the handler
	// frees it. Clearing victim before the delete keeps a further signal from freeing E twice.
	rec->on_signal = [&](const std::string &p_sig) {
		if (p_sig == "cell_selected" && victim) {
			TreeItem *v = victim;
			victim = nullptr;
			memdelete(v);
		}
	};
	tree->select_single_item(it[2], tree->get_root(), 0);
	EXPECT_EQ(children_of(it[0]), Strings({ "A" }));

	// Clearing the tree from a handler.
	rec->on_signal = [&](const std::string &) { tree->clear(); };
	// Picking an unselected cell is what raises a signal, so r must be unselected for the handler
	// to run and clear the tree.
	it[0]->deselect(0);
	tree->select_single_item(it[0], tree->get_root(), 0);
	EXPECT_EQ(tree->get_root(), nullptr);

	// Freeing the tree itself.
	std::vector<TreeItem *> again = shape();
	// The member is nulled before the delete so that TearDown skips the tree, and the handler is
	// removed so that signals sent during the delete do not run it with a null tree. The local t
	// keeps the pointer for the delete.
	rec->on_signal = [&](const std::string &) {
		Tree *t = tree;
		tree = nullptr;
		rec->on_signal = nullptr;
		memdelete(t);
	};
	tree->set_select_mode(Tree::SELECT_SINGLE);
	// Here the item frees its own tree, and with it itself, from inside its select call. Control
	// must return without touching either one again.
	again[2]->select(0);
	EXPECT_EQ(tree, nullptr);
}

TEST_F(TreeModelTest, DetachedItemOutlivesItsTree) {
	std::vector<TreeItem *> it = shape();
	it[0]->remove_child(it[1]); // A with B, C, D
	// The next link must be cut, or a walk starting at the detached A would run on into E, which
	// still belongs to the tree.
	EXPECT_EQ(it[1]->get_next(), nullptr);
	// The tree frees what hangs below its root, and A no longer does. The whole detached subtree
	// must forget the tree, which is why D, two levels below A, is checked too.
	memdelete(tree);
	tree = nullptr;
	EXPECT_EQ(it[1]->get_tree(), nullptr);
	EXPECT_EQ(it[4]->get_tree(), nullptr);
	// Editing, collapsing and selecting normally notify the tree, so with none left each of them
	// has to cope with a null tree pointer.
	it[1]->set_text(0, "still here");
	it[4]->set_collapsed(true);
	it[3]->select(0);
	EXPECT_EQ(it[1]->get_text(0), "still here");
	// Nobody else owns the detached subtree now. Freeing A frees B, C and D with it.
	memdelete(it[1]);
}

TEST_F(TreeModelTest, DeepChainIsCreatedWalkedAndFreed) {
	// With one child per level, code that calls itself once per level would need 100000 nested
	// calls and could exhaust the stack. The operations below therefore have to walk the chain in
	// loops.
	const int depth = 100000;
	TreeItem *last = tree->create_item();
	for (int i = 1; i < depth; i++)
		last = tree->create_item(last);
	last->set_text(0, "deep");
	last->select(0);
	EXPECT_EQ(tree->get_selected(), last);
	tree->set_columns(2);
	EXPECT_EQ(last->get_text(1), "");
	EXPECT_EQ(tree->_count_selected_items(tree->get_root()), 1);
	EXPECT_EQ(tree->get_next_selected(nullptr), last);
	EXPECT_EQ(tree->get_last_item(), last);
	tree->clear();
	EXPECT_EQ(tree->get_root(), nullptr);
}

/* A plain model of the hierarchy and the selection: each item's children in
 * a vector, each cell's flag in an array, the walk's pre-order recomputed
 * from them. Random operations run on both, and after each the engine's
 * links, traversals, flags and signals must be the model's. */
class TreeListModel {
public:
	// An item's id is its index in nodes and in the test's items vector. Entries are flagged and
	// not erased, so an id stays valid after its item is freed or removed.
	struct Node {
		int parent = -1;
		std::vector<int> children;
		bool collapsed = false;
		bool sel[2] = { false, false };
		bool selectable[2] = { true, true };
		// alive turns false when the item is freed and its pointer must not be used again.
		// attached turns false when it is removed from the tree but still allocated.
		bool alive = true;
		bool attached = true;
	};
	std::vector<Node> nodes;
	// The cursor is the id that get_selected must correspond to, with -1 for none. It is kept
	// apart from the sel flags, since in the multiple mode many cells can be flagged.
	int cursor = -1, cursor_col = -1;

	std::string name(int p_id) const { return std::to_string(p_id); }
	void add(int p_parent) {
		nodes.push_back(Node());
		nodes.back().parent = p_parent;
		if (p_parent >= 0)
			nodes[p_parent].children.push_back(int(nodes.size()) - 1);
	}
	// Not for the root, whose parent is -1 and would index outside the vector.
	std::vector<int> &siblings(int p_id) { return nodes[nodes[p_id].parent].children; }
	// The item must be in its parent's list. Its parent field is left as it was, so siblings()
	// still finds the list afterwards, which the moves rely on to insert the item again.
	void unlink(int p_id) {
		std::vector<int> &s = siblings(p_id);
		s.erase(std::find(s.begin(), s.end(), p_id));
	}
	// p_flag picks which flag to clear, alive or attached, for the item and its descendants.
	// Freeing also drops a cursor inside the subtree. Detaching keeps it, because the tree goes on
	// reporting a removed item as selected.
	void mark_subtree(int p_id, bool Node::*p_flag) {
		std::vector<int> stack = { p_id };
		while (!stack.empty()) {
			int id = stack.back();
			stack.pop_back();
			nodes[id].*p_flag = false;
			if (cursor == id && p_flag == &Node::alive)
				cursor = -1;
			for (int c : nodes[id].children)
				stack.push_back(c);
		}
	}
	/* The items in pre-order; the shown rows when p_shown (the children of
	 * collapsed items left out). */
	std::vector<int> walk(bool p_shown) const {
		std::vector<int> out;
		std::vector<int> stack = { 0 };
		while (!stack.empty()) {
			int id = stack.back();
			stack.pop_back();
			out.push_back(id);
			if (p_shown && nodes[id].collapsed)
				continue;
			// The stack returns the last pushed id first, so children are pushed in reverse: with
			// children 1 and 2, 2 goes in before 1 and 1 comes out first.
			for (auto c = nodes[id].children.rbegin(); c != nodes[id].children.rend(); ++c)
				stack.push_back(*c);
		}
		return out;
	}
	/* A plain selection of (p_id, p_col) over the attached items, with the
	 * signals of each mode in the walk's order. */
	Strings select(Tree::SelectMode p_mode, int p_id, int p_col) {
		Strings signals;
		// The walk includes the children of collapsed items, since a plain pick clears hidden
		// cells as well.
		for (int id : walk(false)) {
			Node &n = nodes[id];
			bool row_emitted = false;
			for (int c = 0; c < 2; c++) {
				// Unselectable cells are passed over entirely. A flag set earlier stays set and
				// shows again once the cell becomes selectable.
				if (!n.selectable[c])
					continue;
				if (p_mode == Tree::SELECT_ROW) {
					if (id == p_id && !n.sel[c]) {
						n.sel[c] = true;
						cursor = p_id;
						cursor_col = 0;
						// A row has two cells but sends one item_selected, at the first cell that
						// changes. If its selectable cells were already marked, nothing is sent
						// and the cursor stays.
						if (!row_emitted)
							signals.push_back("item_selected");
						row_emitted = true;
					} else if (id != p_id) {
						n.sel[c] = false;
					}
				} else if (id == p_id && c == p_col) {
					// A newly marked cell sends cell_selected and then, in the multiple mode, its
					// multi_selected "on". If it was already marked, that mode sends cell_selected
					// alone, and just when the cursor moves. The other mode stays silent.
					if (!n.sel[c]) {
						n.sel[c] = true;
						cursor = p_id;
						cursor_col = c;
						signals.push_back("cell_selected");
						if (p_mode == Tree::SELECT_MULTI)
							signals.push_back("multi " + name(id) + " " + std::to_string(c) + " on");
					} else if (p_mode == Tree::SELECT_MULTI && (cursor != p_id || cursor_col != c)) {
						cursor = p_id;
						cursor_col = c;
						signals.push_back("cell_selected");
					}
				} else if (n.sel[c]) {
					if (p_mode == Tree::SELECT_MULTI)
						signals.push_back("multi " + name(id) + " " + std::to_string(c) + " off");
					n.sel[c] = false;
				}
			}
		}
		return signals;
	}
};

/* Each mode over a few hundred items: the lists change by every operation
 * that links or unlinks an item, the plain selection visits only the items
 * it changes, and both must be what the model says. */
TEST_F(TreeModelTest, ListOperationsMatchAPlainModel) {
	const Tree::SelectMode modes[] = { Tree::SELECT_SINGLE, Tree::SELECT_ROW, Tree::SELECT_MULTI };
	for (Tree::SelectMode mode : modes) {
		SCOPED_TRACE(int(mode));
		tree->clear();
		tree->set_columns(2);
		tree->set_select_mode(mode);
		TreeListModel model;
		std::vector<TreeItem *> items;
		std::vector<TreeItem *> detached;
		// The item's text is its id, taken from the size before the push, so names read from the
		// tree can be compared directly with the model's.
		auto create = [&](int p_parent) {
			model.add(p_parent);
			TreeItem *it = tree->create_item(p_parent < 0 ? nullptr : items[p_parent]);
			it->set_text(0, String::num(int(items.size())));
			items.push_back(it);
		};
		create(-1);
		// The seed is fixed per mode, so a failure comes back with the same sequence of operations
		// on the next run.
		std::mt19937 rng(1234 + int(mode));
		// Returns the id of a random item that is still in the tree, or -1 if there is none. Freed
		// and detached ids are filtered out, as their pointers are dead or outside the tree.
		auto pick = [&](bool p_root_too) {
			std::vector<int> ids;
			for (int id = p_root_too ? 0 : 1; id < int(items.size()); id++)
				if (model.nodes[id].alive && model.nodes[id].attached)
					ids.push_back(id);
			return ids.empty() ? -1 : ids[rng() % ids.size()];
		};
		// The first 40 items go directly under the root, the other 260 under any item made so far,
		// so both long sibling lists and deep branches occur.
		for (int i = 0; i < 300; i++)
			create(i < 40 ? 0 : pick(true)); // a wide first level, then deeper

		/* Each on a random item other than the root that is in the tree. */
		int id = -1;
		const std::vector<std::pair<const char *, std::function<void()>>> on_item = {
			{ "create", [&] { create(id); create(model.nodes[id].parent); } },
			{ "move_to_top", [&] {
			     model.unlink(id);
			     model.siblings(id).insert(model.siblings(id).begin(), id);
			     items[id]->move_to_top();
			 } },
			{ "move_to_bottom", [&] {
			     model.unlink(id);
			     model.siblings(id).push_back(id);
			     items[id]->move_to_bottom();
			 } },
			{ "free", [&] {
			     // The model is brought up to date first. From then on alive is false for the
			     // subtree, and no later step touches the pointers freed here.
			     model.unlink(id);
			     model.mark_subtree(id, &TreeListModel::Node::alive);
			     memdelete(items[id]);
			 } },
			{ "remove_child", [&] {
			     model.unlink(id);
			     model.mark_subtree(id, &TreeListModel::Node::attached);
			     // The parent is still known, since unlink changes just the child list. The
			     // removed item is remembered because the tree will not free it.
			     items[model.nodes[id].parent]->remove_child(items[id]);
			     detached.push_back(items[id]);
			 } },
			{ "collapse", [&] {
			     // Only items whose subtree holds no cursor: a hidden cursor moves (tested above).
			     for (int up = model.cursor; up >= 0; up = model.nodes[up].parent)
				     if (up == id)
					     return;
			     model.nodes[id].collapsed = !model.nodes[id].collapsed;
			     items[id]->set_collapsed(model.nodes[id].collapsed);
			 } },
			{ "selectable", [&] {
			     bool &sel = model.nodes[id].selectable[1];
			     sel = !sel;
			     items[id]->set_selectable(1, sel);
			 } },
			{ "select", [&] {
			     const int col = int(rng() % 2);
			     rec->log.clear();
			     if (mode == Tree::SELECT_MULTI) {
				     // TreeItem::select marks the cell alone in this mode: the walk comes from the tree.
				     EXPECT_TRUE(tree->select_single_item(items[id], tree->get_root(), col));
			     } else {
				     items[id]->select(col);
			     }
			     // The tree has already acted. model.select then applies the same pick to the
			     // model and returns the signals it predicts, so this line both updates the model
			     // and checks the log.
			     EXPECT_EQ(rec->log, model.select(mode, id, col));
			 } },
			{ "select more", [&] {
			     // In the multiple mode, cells that a plain pick later clears.
			     if (mode != Tree::SELECT_MULTI || !model.nodes[id].selectable[0])
				     return;
			     // The cursor is left alone, because TreeItem::select in this mode marks the cell
			     // without moving it.
			     model.nodes[id].sel[0] = true;
			     items[id]->select(0);
			 } },
		};
		// Matched with on_item by position, so an operation added or moved there needs the same
		// change here.
		const int weights[] = { 6, 3, 3, 2, 1, 2, 1, 8, 3 };
		std::vector<ModelOp> ops;
		for (size_t k = 0; k < on_item.size(); k++) {
			const std::function<void()> &run = on_item[k].second;
			// run is copied into the closure because the loop's reference ends with each pass,
			// while the closures are called later by run_model_ops.
			ops.push_back({ on_item[k].first, weights[k], [&, run] {
				               id = pick(false);
				               SCOPED_TRACE("item " + std::to_string(id));
				               // pick gives -1 once no item but the root is left, and the
				               // operation is then skipped.
				               if (id > 0)
					               run();
			               } });
		}
		run_model_ops(rng, ops, 600, [&] {
			for (int k = 0; k < int(items.size()); k++) {
				const TreeListModel::Node &n = model.nodes[k];
				if (!n.alive || !n.attached)
					continue;
				TreeItem *it = items[k];
				std::vector<int> none;
				const std::vector<int> &sib = n.parent < 0 ? none : model.nodes[n.parent].children;
				// The position among the siblings tells the expected neighbours: index 0 has no
				// previous item and the last index has no next one. The root has an empty list and
				// expects null for both.
				const size_t at = std::find(sib.begin(), sib.end(), k) - sib.begin();
				ASSERT_EQ(it->get_parent(), n.parent < 0 ? nullptr : items[n.parent]);
				ASSERT_EQ(it->get_prev(), at == 0 || n.parent < 0 ? nullptr : items[sib[at - 1]]);
				ASSERT_EQ(it->get_next(), n.parent < 0 || at + 1 == sib.size() ? nullptr : items[sib[at + 1]]);
				ASSERT_EQ(it->get_children(), n.children.empty() ? nullptr : items[n.children[0]]);
				for (int c = 0; c < 2; c++)
					ASSERT_EQ(it->is_selected(c), n.sel[c] && n.selectable[c]) << k << ":" << c;
			}
			const std::vector<int> shown = model.walk(true);
			Strings expected_shown, expected_back;
			for (int id2 : shown)
				expected_shown.push_back(model.name(id2));
			expected_back.assign(expected_shown.rbegin(), expected_shown.rend());
			ASSERT_EQ(names(tree->get_root(), true), expected_shown);
			// Walking back from the last shown row must give the forward list reversed, which
			// tests the previous links separately from the next links.
			ASSERT_EQ(names(items[shown.back()], false), expected_back);
			// Following last children regardless of collapsing gives the expected last item, so
			// get_last_item may well be a row that is not shown.
			int last = 0;
			while (!model.nodes[last].children.empty())
				last = model.nodes[last].children.back();
			ASSERT_EQ(tree->get_last_item(), items[last]);
			ASSERT_EQ(tree->get_selected(), model.cursor < 0 ? nullptr : items[model.cursor]);
		});
		// No entry lies inside another: detaching marks the whole subtree, and pick no longer
		// offers its items. Each can thus be freed once.
		for (TreeItem *d : detached)
			memdelete(d);
	}
}

/* A handler that selects a cell during a plain pick: the walk still clears
 * it when it lies later in pre-order, and leaves it when it was passed. */
TEST_F(TreeModelTest, PlainPickSeesCellsSelectedByItsHandlers) {
	struct Case {
		const char *name;
		int raised; // selected from the cursor's signal
		Strings signals;
	};
	const Case cases[] = {
		{ "later item cleared", 5, { "multi A 0 off", "cell_selected", "multi C 0 on", "multi E 0 off" } },
		{ "earlier item kept", 1, { "multi A 0 off", "cell_selected", "multi C 0 on" } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		tree->clear();
		tree->set_select_mode(Tree::SELECT_MULTI);
		std::vector<TreeItem *> it = shape(); // r A B C D E
		it[1]->select(0);
		bool once = true;
		// The handler runs between the two signals for C, after A was cleared. E still lies ahead
		// and loses its mark, while A lies behind and keeps it.
		rec->on_signal = [&](const std::string &p_sig) {
			if (p_sig == "cell_selected" && once) {
				once = false;
				it[c.raised]->select(0); // marks without a signal in this mode
			}
		};
		rec->log.clear();
		tree->select_single_item(it[3], tree->get_root(), 0);
		// The handler refers to variables of this loop pass, so it must be gone before they are.
		rec->on_signal = nullptr;
		EXPECT_EQ(rec->log, c.signals);
		EXPECT_EQ(it[c.raised]->is_selected(0), c.raised == 1);
	}
}

/* A handler that takes an item out of the tree, or moves one, during a
 * selection: the walk stops, as for any other change of the hierarchy,
 * where it went on along the links of an item no longer in the tree. */
TEST_F(TreeModelTest, HandlersTakingItemsOutOrMovingThemStopTheWalk) {
	struct Case {
		const char *name;
		std::function<void(std::vector<TreeItem *> &)> change;
	};
	const std::vector<Case> cases = {
		{ "picked taken out", [](std::vector<TreeItem *> &it) { it[1]->remove_child(it[3]); } },
		{ "picked moved to top", [](std::vector<TreeItem *> &it) { it[3]->move_to_top(); } },
		{ "picked moved to bottom", [](std::vector<TreeItem *> &it) { it[2]->move_to_bottom(); } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		tree->clear();
		tree->set_select_mode(Tree::SELECT_SINGLE);
		std::vector<TreeItem *> it = shape(); // r A B C D E
		// E is selected in advance as a witness: a walk that ran to the end would clear it, since
		// single mode keeps one cell.
		it[5]->select(0);
		bool once = true;
		rec->on_signal = [&](const std::string &) {
			if (once) {
				once = false;
				c.change(it);
			}
		};
		// C is marked before its signal goes out, so it stays selected although the handler
		// changes the hierarchy. The first case detaches C, the second moves C before B, and the
		// third moves its sibling B behind it.
		it[3]->select(0);
		rec->on_signal = nullptr;
		EXPECT_TRUE(it[3]->is_selected(0));
		EXPECT_TRUE(it[5]->is_selected(0)); // the walk stopped before it
		// A parentless C was taken out by the handler and is the test's to free. In the other
		// cases it still belongs to the tree.
		if (!it[3]->get_parent())
			memdelete(it[3]);
	}
}

/* The probe input with keys that can be held. */
class TreeHeldKeysInput : public ProbeInput {
	OBJ_TYPE(TreeHeldKeysInput, ProbeInput);

public:
	std::vector<int> held;
	bool is_key_pressed(int p_key) const override { return std::find(held.begin(), held.end(), p_key) != held.end(); }
};

class TreeEditTest : public TreeModelTest {
protected:
	// Makes a root first if the tree has none, then adds an editable, selected cell below it,
	// ready for edit_selected. The rectangle in the metadata says where the cell is on the tree,
	// and the editors are placed by it.
	TreeItem *cell(TreeItem::TreeCellMode p_mode) {
		TreeItem *it = tree->create_item(tree->get_root() ? tree->get_root() : tree->create_item());
		it->set_cell_mode(0, p_mode);
		it->set_editable(0, true);
		it->set_meta("__focus_rect", Rect2(10, 20, 100, 16));
		it->select(0);
		return it;
	}
};

TEST_F(TreeEditTest, CheckAndOptionList) {
	tree->set_pos(Point2(5, 6));
	TreeItem *chk = cell(TreeItem::CELL_MODE_CHECK);
	rec->log.clear();
	// A check cell needs no editor: the call itself flips the value and sends item_edited.
	EXPECT_TRUE(tree->edit_selected());
	EXPECT_TRUE(chk->is_checked(0));
	EXPECT_EQ(rec->log, Strings({ "item_edited" }));
	EXPECT_EQ(tree->get_edited(), chk);

	TreeItem *opt = cell(TreeItem::CELL_MODE_RANGE);
	opt->set_text(0, "low,mid,high");
	EXPECT_TRUE(tree->edit_selected());
	PopupMenu *pm = tree->get_popup_menu();
	ASSERT_EQ(pm->get_item_count(), 3);
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(pm->get_item_ID(i), i);
	EXPECT_EQ(pm->get_item_text(2), "high");
	EXPECT_TRUE(pm->is_visible());
	// The popup opens under the cell's left edge: x is 5 + 10 = 15, and y is 6 + 20 + 16 = 42, the
	// tree's position plus the cell's top and height.
	EXPECT_EQ(pm->get_global_pos(), Point2(15, 42));
	rec->log.clear();
	// The option's index becomes the cell's value, so picking "mid" stores 1.
	pm->activate_item(1);
	EXPECT_EQ(opt->get_range(0), 1);
	EXPECT_EQ(rec->log, Strings({ "item_edited" }));

	TreeItem *icon = cell(TreeItem::CELL_MODE_ICON);
	EXPECT_FALSE(tree->edit_selected());
	icon->set_editable(0, false);
	EXPECT_FALSE(tree->edit_selected());
	ReportCapture reports;
	// With no item left to edit, the call reports an error and returns false, so callers need not
	// check for a selection first.
	tree->clear();
	EXPECT_FALSE(tree->edit_selected());
	EXPECT_EQ(reports.texts(), Strings({ "Condition ' !s ' is true. returned: false" }));
}

TEST_F(TreeEditTest, LineEditorAndSliderCommit) {
	TreeItem *str = cell(TreeItem::CELL_MODE_STRING);
	str->set_text(0, "old");
	EXPECT_TRUE(tree->edit_selected());
	LineEdit *le = tree->get_text_editor();
	EXPECT_TRUE(le->is_visible());
	EXPECT_EQ(le->get_text(), "old");
	EXPECT_FALSE(tree->get_value_editor()->is_visible());
	rec->log.clear();
	// The signal is sent by hand to take the place of pressing Enter. The commit writes the text,
	// hides the editor and sends item_edited once.
	le->emit_signal("text_entered", String("new"));
	EXPECT_EQ(str->get_text(0), "new");
	EXPECT_FALSE(le->is_visible());
	EXPECT_EQ(rec->log, Strings({ "item_edited" }));

	TreeItem *num = cell(TreeItem::CELL_MODE_RANGE);
	num->set_range_config(0, 0, 5, 0.5);
	num->set_range(0, 1.5);
	EXPECT_TRUE(tree->edit_selected());
	EXPECT_EQ(le->get_text(), "1.5");
	HSlider *sl = tree->get_value_editor();
	EXPECT_TRUE(sl->is_visible());
	EXPECT_EQ(sl->get_max(), 5);
	EXPECT_EQ(sl->get_val(), 1.5);
	EXPECT_EQ(num->get_range(0), 1.5); // configuring the slider edits nothing
	// A typed value goes through the cell's limits: 7.26 is above the maximum of 5 and is stored
	// as 5.
	le->emit_signal("text_entered", String("7.26"));
	EXPECT_EQ(num->get_range(0), 5);

	// The slider's change is stored as received.
	EXPECT_TRUE(tree->edit_selected());
	rec->log.clear();
	// The cell's step is 0.5, so a rounded value would be 2.5. The 2.26 kept here also serves
	// below as the sign that nothing was committed.
	sl->emit_signal("value_changed", 2.26);
	EXPECT_EQ(num->get_range(0), 2.26);
	EXPECT_EQ(rec->log, Strings({ "item_edited" }));

	// Leaving the editor by a click elsewhere commits its text, but not
	// while Escape or an Enter key is held.
	memdelete(input);
	TreeHeldKeysInput *keys = memnew(TreeHeldKeysInput);
	input = keys;
	for (int held : { KEY_ESCAPE, KEY_ENTER, KEY_RETURN }) {
		keys->held = { held };
		// Had the text been committed in spite of the held key, the value would be 4 and not 2.26.
		le->set_text("4");
		le->emit_signal("modal_close");
		EXPECT_EQ(num->get_range(0), 2.26) << held;
	}
	keys->held.clear();
	le->set_text("3");
	le->emit_signal("modal_close");
	EXPECT_EQ(num->get_range(0), 3);
}

TEST_F(TreeEditTest, CustomCellHandsOutItsScreenRect) {
	tree->set_pos(Point2(5.5, 6));
	TreeItem *cu = cell(TreeItem::CELL_MODE_CUSTOM);
	cu->set_meta("__focus_rect", Rect2(10.25, 20, 100.75, 16));
	rec->log.clear();
	EXPECT_TRUE(tree->edit_selected());
	// The rectangle is the cell's plus the tree's position, cut to whole numbers: 5.5 + 10.25 =
	// 15.75 gives 15, 6 + 20 gives 26, and the width 100.75 gives 100.
	EXPECT_EQ(tree->get_custom_popup_rect(), Rect2(15, 26, 100, 16));
	EXPECT_EQ(tree->get_edited(), cu);
	EXPECT_EQ(rec->log, Strings({ "item_edited" }));
}

TEST_F(TreeEditTest, RangeExpressionUsesALiveEvaluatorOnly) {
	TreeItem *ex = cell(TreeItem::CELL_MODE_RANGE_EXPRESSION);
	ex->set_range_config(0, 0, 5, 0.5);
	LineEdit *le = tree->get_text_editor();
	EXPECT_TRUE(tree->edit_selected());
	le->emit_signal("text_entered", String("7.26"));
	// Without an evaluator the text is read as a plain number. Neither the maximum of 5 nor the
	// step of 0.5 is applied to this kind of cell.
	EXPECT_EQ(ex->get_range(0), 7.26);

	DoublingEvaluator *ev = memnew(DoublingEvaluator);
	tree->set_value_evaluator(ev);
	EXPECT_TRUE(tree->edit_selected());
	le->emit_signal("text_entered", String("7.26"));
	EXPECT_EQ(ex->get_range(0), 14.52);

	// The evaluator is freed without telling the tree, which has to notice that it is gone. The
	// next edit falls back to plain parsing and stores 1.25, not the doubled 2.5.
	memdelete(ev);
	EXPECT_TRUE(tree->edit_selected());
	le->emit_signal("text_entered", String("1.25"));
	EXPECT_EQ(ex->get_range(0), 1.25);
}

} // namespace
