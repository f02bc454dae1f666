/* Tree and TreeItem: the item model, the tree's columns, selection and
 * editing, and the script interface; the layout, drawing and input are in
 * tree_layout.cpp, tree_draw.cpp and tree_input.cpp.
 * The walks over rows (heights, offsets, drawing, hit tests, presses) run
 * without recursion; drawing and input stop as soon as a callback or signal
 * handler freed the tree or changed its hierarchy. */
#include "scene/gui/tree.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/globals.h"
#include "core/math/math_funcs.h"
#include "core/math/real_to_int.h"
#include "core/object_type_db.h"
#include "core/os/input.h"
#include "core/os/keyboard.h"
#include "core/os/os.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/scroll_bar.h"
#include "scene/gui/slider.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/timer.h"
#include "scene/main/viewport.h"
#include "servers/visual_server.h"

// Keeps a tree of items with one cell per column and changes its shape, selection and edited
// values. Items hang together by parent, child and sibling links, and report changes and their own
// deletion to their tree, which then drops its pointers to them. Selection requests go from an
// item to the tree, which sets the cells as the select mode asks and emits signals on the way.
// Since handlers may alter or free things, walks compare structure_version and other code looks
// instance IDs up again. Editing opens a popup whose callback writes the cell and emits
// item_edited.
TreeItem *_as_item(Object *p_object) {
	return p_object ? p_object->cast_to<TreeItem>() : nullptr;
}

// These macros use the names p_column, cells and p_idx from the calling method, and leave that
// method when an index is out of range.
#define CHECK_COL() ERR_FAIL_INDEX_SQUEEZED(p_column, cells.size())
#define CHECK_COL_V(m_ret) ERR_FAIL_INDEX_SQUEEZED_V(p_column, cells.size(), m_ret)
// Indexes cells by p_column, so the column check has to come before it.
#define CHECK_BUTTON() ERR_FAIL_INDEX_SQUEEZED(p_idx, cells[p_column].buttons.size())
#define CHECK_BUTTON_V(m_ret) ERR_FAIL_INDEX_SQUEEZED_V(p_idx, cells[p_column].buttons.size(), m_ret)

/* ---- TreeItem::Cell ---- */

Size2 TreeItem::Cell::get_icon_size() const {
	if (icon.is_null())
		return Size2();
	// A zero region stands for the whole texture, here and in draw_icon.
	if (icon_region.is_zero())
		return icon->get_size();
	return icon_region.to_rect2().size;
}

void TreeItem::Cell::draw_icon(const RID &p_where, const Point2 &p_pos, const Size2 &p_size) const {
	if (icon.is_null())
		return;
	// A default size means the texture's own size. The result is cut to whole pixels, with
	// saturation for values beyond int.
	Size2 dsize = p_size == Size2() ? icon->get_size() : p_size;
	dsize = Size2(real_to_int32_saturate(dsize.x), real_to_int32_saturate(dsize.y));
	Rect2 src = icon_region.is_zero() ? Rect2(Point2(), icon->get_size()) : icon_region.to_rect2();
	icon->draw_rect_region(p_where, Rect2(p_pos, dsize), src, Color(1, 1, 1, 1), false);
}

/* ---- TreeItem ---- */

TreeItem::TreeItem(Tree *p_tree)
    : tree(p_tree) {
	// One cell per column from the start. An item made without a tree gets no cells, so the column
	// checks turn its cell calls away.
	if (tree)
		cells.resize(tree->columns.size());
}

TreeItem::~TreeItem() {
	/* The subtree is taken down with an explicit stack: children are cut
	 * loose (parent cleared, so they do not unlink themselves) and deleted
	 * after their own children were moved onto the stack. */
	std::vector<TreeItem *> pending;
	// Only the direct children are put on the stack here; deeper levels follow as their parents
	// are taken off.
	for (TreeItem *c = children; c; c = c->next)
		pending.push_back(c);
	children = nullptr;
	// The stack is popped from the back, so the reversal makes the first child go first.
	std::reverse(pending.begin(), pending.end());
	while (!pending.empty()) {
		TreeItem *it = pending.back();
		pending.pop_back();
		// Only the part pushed for this item is reversed; what lay below it keeps its order.
		// Together this deletes in pre-order.
		size_t base = pending.size();
		for (TreeItem *c = it->children; c; c = c->next)
			pending.push_back(c);
		std::reverse(pending.begin() + base, pending.end());
		// With no children and no parent left, the nested destructor neither loops nor unlinks. It
		// only reports to the tree, so the stack depth stays constant for a tree of any height.
		it->children = nullptr;
		it->parent = nullptr;
		memdelete(it);
	}

	// Whoever deletes a whole family clears the parent first, as the loop above and clear_children
	// do, and so skips relinking siblings that are about to go.
	if (parent)
		_unlink();

	// Comes last, while selected_cells still holds its count, because _item_deleted reads it to
	// decide on with_selection.
	if (tree)
		tree->_item_deleted(this);
}

/* Takes the item out of its parent's children; its own children stay. */
void TreeItem::_unlink() {
	// Needs a parent. A missing neighbour means the item is at that end, so the parent's first or
	// last pointer moves instead.
	if (prev)
		prev->next = next;
	else
		parent->children = next;
	if (next)
		next->prev = prev;
	else
		parent->last_child = prev;
	parent = nullptr;
	prev = nullptr;
	next = nullptr;
	// The raised version tells a walk that is emitting signals that its links no longer hold.
	if (tree)
		tree->structure_version++;
}

// Flips a cell's flag together with the two records built on it: the item's selected_cells count
// and the tree's with_selection set. Writing the flag directly would leave _select_plain without
// the items it has to visit.
void TreeItem::_set_cell_selected(Cell &r_cell, bool p_selected) {
	if (r_cell.selected == p_selected)
		return;
	r_cell.selected = p_selected;
	if (p_selected) {
		// The item enters the set on its first selected cell, when the count goes from 0 to 1, and
		// leaves it on the way back to 0.
		if (selected_cells++ == 0 && tree)
			tree->with_selection.insert(this);
		// Counts each raised flag, so _select_plain can tell whether a handler selected something
		// meanwhile.
		if (tree)
			tree->selection_raises++;
	} else if (--selected_cells == 0 && tree) {
		tree->with_selection.erase(this);
	}
}

/* After the cells were resized. */
void TreeItem::_count_selected_cells() {
	// A resize may drop selected cells without passing _set_cell_selected, so the count is made
	// anew. With three columns and only the last selected, shrinking to two takes it from 1 to 0
	// and the item out of the set.
	const int was = selected_cells;
	selected_cells = 0;
	for (int i = 0; i < cells.size(); i++)
		if (cells[i].selected)
			selected_cells++;
	if (!tree || (was > 0) == (selected_cells > 0))
		return;
	if (selected_cells > 0)
		tree->with_selection.insert(this);
	else
		tree->with_selection.erase(this);
}

void TreeItem::_changed_notify(int p_cell) {
	if (tree)
		tree->item_changed(p_cell, this);
}

void TreeItem::_changed_notify() {
	// -1 stands for the whole item, not one cell.
	if (tree)
		tree->item_changed(-1, this);
}

void TreeItem::_cell_selected(int p_cell) {
	// Passed on to the tree, since the effect on other cells depends on its select mode.
	if (tree)
		tree->item_selected(p_cell, this);
}

void TreeItem::_cell_deselected(int p_cell) {
	if (tree)
		tree->item_deselected(p_cell, this);
}

// Resets the value, range, check mark, text and icon to fixed defaults, so it must come before the
// calls that fill the cell. The suffix, icon region, buttons, colours and metadata stay.
void TreeItem::set_cell_mode(int p_column, TreeCellMode p_mode) {
	CHECK_COL();
	// Raised by the setters that touch the mode, an icon or a button; none of the methods here
	// lowers it.
	may_be_tall = true;
	Cell &c = cells[p_column];
	c.mode = p_mode;
	c.min = 0;
	c.max = 100;
	c.step = 1;
	c.val = 0;
	c.checked = false;
	c.icon = Ref<Texture>();
	c.text = "";
	c.icon_max_w = 0;
	_changed_notify(p_column);
}

TreeItem::TreeCellMode TreeItem::get_cell_mode(int p_column) const {
	CHECK_COL_V(CELL_MODE_STRING);
	return cells[p_column].mode;
}

void TreeItem::set_checked(int p_column, bool p_checked) {
	CHECK_COL();
	cells[p_column].checked = p_checked;
	_changed_notify(p_column);
}

bool TreeItem::is_checked(int p_column) const {
	CHECK_COL_V(false);
	return cells[p_column].checked;
}

void TreeItem::set_text(int p_column, String p_text) {
	CHECK_COL();
	Cell &c = cells[p_column];
	c.text = p_text;
	// In the range modes the text is a list of choices separated by commas: "Low,Mid,High" has two
	// commas, so parts is 3 and the range becomes 0 to 3. Step 0 switches off the rounding in
	// set_range. An empty text gives 0 to 0.
	if (c.mode == CELL_MODE_RANGE || c.mode == CELL_MODE_RANGE_EXPRESSION) {
		int parts = 0;
		if (!p_text.empty()) {
			parts = 1;
			for (int i = 0; i < p_text.length(); i++)
				if (p_text[i] == ',')
					parts++;
		}
		c.min = 0;
		c.max = parts;
		c.step = 0;
	}
	_changed_notify(p_column);
}

String TreeItem::get_text(int p_column) const {
	CHECK_COL_V(String());
	return cells[p_column].text;
}

void TreeItem::set_suffix(int p_column, String p_suffix) {
	CHECK_COL();
	cells[p_column].suffix = p_suffix;
	_changed_notify(p_column);
}

String TreeItem::get_suffix(int p_column) const {
	CHECK_COL_V(String());
	return cells[p_column].suffix;
}

void TreeItem::set_icon(int p_column, const Ref<Texture> &p_icon) {
	CHECK_COL();
	may_be_tall = true;
	cells[p_column].icon = p_icon;
	_changed_notify(p_column);
}

Ref<Texture> TreeItem::get_icon(int p_column) const {
	CHECK_COL_V(Ref<Texture>());
	return cells[p_column].icon;
}

void TreeItem::set_icon_region(int p_column, const Rect2 &p_icon_region) {
	CHECK_COL();
	may_be_tall = true;
	IconRegion &r = cells[p_column].icon_region;
	// Stored as whole pixels; a fraction is lost, so get_icon_region may return other numbers than
	// were set.
	r.x = real_to_int32_saturate(p_icon_region.pos.x);
	r.y = real_to_int32_saturate(p_icon_region.pos.y);
	r.width = real_to_int32_saturate(p_icon_region.size.x);
	r.height = real_to_int32_saturate(p_icon_region.size.y);
	_changed_notify(p_column);
}

Rect2 TreeItem::get_icon_region(int p_column) const {
	CHECK_COL_V(Rect2());
	return cells[p_column].icon_region.to_rect2();
}

void TreeItem::set_icon_max_width(int p_column, int p_max) {
	CHECK_COL();
	may_be_tall = true;
	cells[p_column].icon_max_w = p_max;
	_changed_notify(p_column);
}

int TreeItem::get_icon_max_width(int p_column) const {
	CHECK_COL_V(0);
	return cells[p_column].icon_max_w;
}

void TreeItem::set_range(int p_column, double p_value) {
	CHECK_COL();
	Cell &c = cells[p_column];
	// Rounds first and limits second, so the result stays within the range even when that is off
	// the step grid: with range 0 to 10 and step 4, the value 11 rounds to 12 and ends as 10.
	if (c.step > 0)
		p_value = Math::stepify(p_value, c.step);
	// The negated test also sends NaN to the minimum.
	if (!(p_value >= c.min))
		p_value = c.min;
	if (p_value > c.max)
		p_value = c.max;
	c.val = p_value;
	_changed_notify(p_column);
}

double TreeItem::get_range(int p_column) const {
	CHECK_COL_V(0);
	return cells[p_column].val;
}

// The present value is not limited again; it may lie outside the new range until the next
// set_range. Configure the range first, then set the value.
void TreeItem::set_range_config(int p_column, double p_min, double p_max, double p_step, bool p_exp) {
	CHECK_COL();
	Cell &c = cells[p_column];
	c.min = p_min;
	c.max = p_max;
	c.step = p_step;
	c.expr = p_exp;
	_changed_notify(p_column);
}

void TreeItem::get_range_config(int p_column, double &r_min, double &r_max, double &r_step) const {
	// On a bad column the outputs are left as they came, which _get_range_config uses to supply
	// its defaults.
	CHECK_COL();
	r_min = cells[p_column].min;
	r_max = cells[p_column].max;
	r_step = cells[p_column].step;
}

bool TreeItem::is_range_exponential(int p_column) const {
	CHECK_COL_V(false);
	return cells[p_column].expr;
}

Dictionary TreeItem::_get_range_config(int p_column) {
	// A bad column reads as the defaults of a new cell.
	double min = 0, max = 100, step = 1;
	get_range_config(p_column, min, max, step);
	Dictionary d;
	d["min"] = min;
	d["max"] = max;
	d["step"] = step;
	d["expr"] = false;
	return d;
}

void TreeItem::set_metadata(int p_column, const Variant &p_meta) {
	CHECK_COL();
	cells[p_column].meta = p_meta;
}

Variant TreeItem::get_metadata(int p_column) const {
	CHECK_COL_V(Variant());
	return cells[p_column].meta;
}

void TreeItem::set_custom_draw(int p_column, Object *p_object, const StringName &p_callback) {
	CHECK_COL();
	ERR_FAIL_NULL(p_object);
	// Keeps the instance ID, not the pointer, so the object may be freed while the cell still
	// names it.
	cells[p_column].custom_draw_obj = p_object->get_instance_ID();
	cells[p_column].custom_draw_callback = p_callback;
}

void TreeItem::set_collapsed(bool p_collapsed) {
	if (collapsed == p_collapsed)
		return;
	collapsed = p_collapsed;
	if (!tree)
		return;
	Tree *t = tree;
	// Both IDs are read before anything is emitted: afterwards neither the item nor the tree may
	// be there to ask.
	uint32_t tree_id = t->get_instance_ID();
	uint32_t self_id = get_instance_ID();

	TreeItem *ci = t->selected_item;
	bool below = false;
	// Climbs from the selected item to see whether it is this one or lies below it. If so, the
	// selection moves to this item, so it does not stay on a row that folding hides.
	for (TreeItem *w = ci; w; w = w->parent) {
		if (w == this) {
			below = true;
			break;
		}
	}
	if (below) {
		// In multi mode only the cursor moves and the cells' flags stay as they are; in the other
		// modes a normal selection is made.
		if (t->select_mode == Tree::SELECT_MULTI) {
			t->selected_item = this;
			t->emit_signal("cell_selected");
		} else {
			select(t->selected_col);
		}
		if (!ObjectDB::get_instance(tree_id))
			return;
		t->update();
	}
	// The signal passes this item along, so both it and the tree must still exist.
	if (!ObjectDB::get_instance(self_id) || !ObjectDB::get_instance(tree_id))
		return;
	t->update();
	t->emit_signal("item_collapsed", this);
}

TreeItem *TreeItem::get_prev_visible() {
	if (!parent)
		return nullptr;
	if (prev) {
		// The row just above is the last open descendant of the previous sibling: if that is A,
		// unfolded with children A1 and A2, and A2 has none, the answer is A2.
		TreeItem *shown = prev;
		while (!shown->collapsed && shown->children)
			shown = shown->last_child;
		return shown;
	}
	// A hidden root is no row, so its first child has nothing above it.
	if (tree && tree->root == parent && tree->hide_root)
		return nullptr;
	return parent;
}

// Pre-order without a stack: the first child if unfolded, then the next sibling, then the next
// sibling of the nearest ancestor that has one. Null after the last row.
TreeItem *TreeItem::get_next_visible() {
	if (!collapsed && children)
		return children;
	if (next)
		return next;
	for (TreeItem *p = parent; p; p = p->parent)
		if (p->next)
			return p->next;
	return nullptr;
}

// Detaches without deleting; the caller holds the item and its subtree from here on. A null item
// or one with another parent is refused.
void TreeItem::remove_child(TreeItem *p_item) {
	ERR_FAIL_NULL(p_item);
	if (p_item->parent != this)
		ERR_FAIL();
	// A detached item keeps no link into the tree it left.
	p_item->_unlink();
	// The item still points at the tree, so the tree is told of it and can cut that link if it is
	// destroyed first.
	if (tree && p_item->tree == tree)
		tree->_item_detached(p_item);
}

void TreeItem::set_selectable(int p_column, bool p_selectable) {
	CHECK_COL();
	cells[p_column].selectable = p_selectable;
}

bool TreeItem::is_selectable(int p_column) const {
	CHECK_COL_V(false);
	return cells[p_column].selectable;
}

bool TreeItem::is_selected(int p_column) {
	CHECK_COL_V(false);
	// A cell that was made unselectable while selected reads as not selected, though its flag
	// stays up.
	return cells[p_column].selectable && cells[p_column].selected;
}

void TreeItem::select(int p_column) {
	CHECK_COL();
	_cell_selected(p_column);
}

void TreeItem::deselect(int p_column) {
	CHECK_COL();
	_cell_deselected(p_column);
}

void TreeItem::set_as_cursor(int p_column) {
	CHECK_COL();
	// Outside multi mode the call does nothing. Inside it, the cursor moves but no cell is
	// selected and no signal goes out.
	if (!tree || tree->select_mode != Tree::SELECT_MULTI)
		return;
	tree->selected_item = this;
	tree->selected_col = p_column;
	tree->update();
}

void TreeItem::set_editable(int p_column, bool p_editable) {
	CHECK_COL();
	cells[p_column].editable = p_editable;
	_changed_notify(p_column);
}

bool TreeItem::is_editable(int p_column) {
	CHECK_COL_V(false);
	return cells[p_column].editable;
}

void TreeItem::set_custom_color(int p_column, const Color &p_color) {
	CHECK_COL();
	cells[p_column].custom_color = true;
	cells[p_column].color = p_color;
	_changed_notify(p_column);
}

Color TreeItem::get_custom_color(int p_column) const {
	CHECK_COL_V(Color(0, 0, 0, 1));
	// Opaque black stands for "no colour set", so the result alone does not tell that from a black
	// that was chosen.
	return cells[p_column].custom_color ? cells[p_column].color : Color(0, 0, 0, 1);
}

void TreeItem::clear_custom_color(int p_column) {
	CHECK_COL();
	cells[p_column].custom_color = false;
	cells[p_column].color = Color(0, 0, 0, 1);
	_changed_notify(p_column);
}

void TreeItem::set_custom_bg_color(int p_column, const Color &p_color, bool p_bg_outline) {
	CHECK_COL();
	cells[p_column].custom_bg_color = true;
	cells[p_column].custom_bg_outline = p_bg_outline;
	cells[p_column].bg_color = p_color;
	_changed_notify(p_column);
}

void TreeItem::clear_custom_bg_color(int p_column) {
	CHECK_COL();
	cells[p_column].custom_bg_color = false;
	cells[p_column].bg_color = Color(0, 0, 0, 1);
	_changed_notify(p_column);
}

Color TreeItem::get_custom_bg_color(int p_column) const {
	CHECK_COL_V(Color(0, 0, 0, 1));
	return cells[p_column].custom_bg_color ? cells[p_column].bg_color : Color(0, 0, 0, 1);
}

void TreeItem::set_tooltip(int p_column, const String &p_tooltip) {
	CHECK_COL();
	cells[p_column].tooltip = p_tooltip;
}

String TreeItem::get_tooltip(int p_column) const {
	CHECK_COL_V(String());
	return cells[p_column].tooltip;
}

void TreeItem::add_button(int p_column, const Ref<Texture> &p_button, int p_id, bool p_disabled) {
	CHECK_COL();
	may_be_tall = true;
	ERR_FAIL_COND(!p_button.is_valid());
	Cell::Button b;
	b.texture = p_button;
	// A negative id is replaced by the button's position: the third button gets 2. Ids are not
	// compared with those already there, and get_button_by_id returns the first match.
	if (p_id < 0)
		p_id = cells[p_column].buttons.size();
	b.id = p_id;
	b.disabled = p_disabled;
	cells[p_column].buttons.push_back(b);
	_changed_notify(p_column);
}

int TreeItem::get_button_count(int p_column) const {
	CHECK_COL_V(-1);
	return cells[p_column].buttons.size();
}

Ref<Texture> TreeItem::get_button(int p_column, int p_idx) const {
	CHECK_COL_V(Ref<Texture>());
	CHECK_BUTTON_V(Ref<Texture>());
	return cells[p_column].buttons[p_idx].texture;
}

int TreeItem::get_button_id(int p_column, int p_idx) const {
	CHECK_COL_V(-1);
	CHECK_BUTTON_V(-1);
	return cells[p_column].buttons[p_idx].id;
}

void TreeItem::erase_button(int p_column, int p_idx) {
	CHECK_COL();
	CHECK_BUTTON();
	cells[p_column].buttons.remove(p_idx);
	_changed_notify(p_column);
}

// Turns an id into an index for the methods that take p_idx; -1 for an unknown id or a bad column.
int TreeItem::get_button_by_id(int p_column, int p_id) const {
	CHECK_COL_V(-1);
	const Vector<Cell::Button> &bs = cells[p_column].buttons;
	for (int i = 0; i < bs.size(); i++)
		if (bs[i].id == p_id)
			return i;
	return -1;
}

bool TreeItem::is_button_disabled(int p_column, int p_idx) const {
	CHECK_COL_V(false);
	CHECK_BUTTON_V(false);
	return cells[p_column].buttons[p_idx].disabled;
}

void TreeItem::set_button(int p_column, int p_idx, const Ref<Texture> &p_button) {
	ERR_FAIL_COND(p_button.is_null());
	CHECK_COL();
	CHECK_BUTTON();
	may_be_tall = true;
	cells[p_column].buttons[p_idx].texture = p_button;
	_changed_notify(p_column);
}

void TreeItem::clear_children() {
	TreeItem *c = children;
	while (c) {
		// Read before the delete, as the item's links are gone afterwards.
		TreeItem *n = c->next;
		// Without a parent the destructor skips _unlink, so the list is not patched for each
		// child; both ends are reset after the loop.
		c->parent = nullptr;
		memdelete(c);
		c = n;
	}
	children = nullptr;
	last_child = nullptr;
}

void TreeItem::move_to_top() {
	if (!parent || !prev)
		return;
	// _unlink clears the parent, so it is kept here. As the item had a previous sibling, the list
	// is not empty after the unlinking.
	TreeItem *p = parent;
	_unlink();
	parent = p;
	// Sibling order numbers only have to ascend; gaps and negatives do no harm. With 0, 1, 2,
	// moving the last to the top gives it -1. _select_plain sorts by these numbers, so a relinking
	// that left them alone would upset its order.
	order = p->children->order - 1;
	next = p->children;
	next->prev = this;
	p->children = this;
}

void TreeItem::move_to_bottom() {
	if (!parent || !next)
		return;
	TreeItem *p = parent;
	_unlink();
	parent = p;
	// The mirror case: with 0, 1, 2, moving the first to the bottom gives it 3.
	order = p->last_child->order + 1;
	prev = p->last_child;
	prev->next = this;
	p->last_child = this;
}

void TreeItem::_bind_methods() {
	typedef ObjectTypeDB DB;
	DB::bind_method("set_cell_mode", &TreeItem::set_cell_mode);
	DB::bind_method("get_cell_mode", &TreeItem::get_cell_mode);
	DB::bind_method("set_checked", &TreeItem::set_checked);
	DB::bind_method("is_checked", &TreeItem::is_checked);
	DB::bind_method("set_text", &TreeItem::set_text);
	DB::bind_method("get_text", &TreeItem::get_text);
	DB::bind_method("set_icon", &TreeItem::set_icon);
	DB::bind_method("get_icon:Texture", &TreeItem::get_icon);
	DB::bind_method("set_icon_region", &TreeItem::set_icon_region);
	DB::bind_method("get_icon_region", &TreeItem::get_icon_region);
	DB::bind_method("set_icon_max_width", &TreeItem::set_icon_max_width);
	DB::bind_method("get_icon_max_width", &TreeItem::get_icon_max_width);
	DB::bind_method("set_range", &TreeItem::set_range);
	DB::bind_method("get_range", &TreeItem::get_range);
	// Trailing arguments after the method are defaults for its last parameters: here p_exp is
	// false when a script leaves it out.
	DB::bind_method("set_range_config", &TreeItem::set_range_config, false);
	// Bound to the variant returning a Dictionary, because the plain one answers through C++
	// references.
	DB::bind_method("get_range_config", &TreeItem::_get_range_config);
	DB::bind_method("set_metadata", &TreeItem::set_metadata);
	DB::bind_method("get_metadata", &TreeItem::get_metadata);
	DB::bind_method("set_custom_draw", &TreeItem::set_custom_draw);
	DB::bind_method("set_collapsed", &TreeItem::set_collapsed);
	DB::bind_method("is_collapsed", &TreeItem::is_collapsed);
	DB::bind_method("get_next:TreeItem", &TreeItem::get_next);
	DB::bind_method("get_prev:TreeItem", &TreeItem::get_prev);
	DB::bind_method("get_parent:TreeItem", &TreeItem::get_parent);
	DB::bind_method("get_children:TreeItem", &TreeItem::get_children);
	DB::bind_method("get_next_visible:TreeItem", &TreeItem::get_next_visible);
	DB::bind_method("get_prev_visible:TreeItem", &TreeItem::get_prev_visible);
	DB::bind_method("remove_child:TreeItem", &TreeItem::_remove_child);
	DB::bind_method("set_selectable", &TreeItem::set_selectable);
	DB::bind_method("is_selectable", &TreeItem::is_selectable);
	DB::bind_method("is_selected", &TreeItem::is_selected);
	DB::bind_method("select", &TreeItem::select);
	DB::bind_method("deselect", &TreeItem::deselect);
	DB::bind_method("set_editable", &TreeItem::set_editable);
	DB::bind_method("is_editable", &TreeItem::is_editable);
	DB::bind_method("set_custom_color", &TreeItem::set_custom_color);
	DB::bind_method("clear_custom_color", &TreeItem::clear_custom_color);
	DB::bind_method("set_custom_bg_color", &TreeItem::set_custom_bg_color, false);
	DB::bind_method("clear_custom_bg_color", &TreeItem::clear_custom_bg_color);
	DB::bind_method("get_custom_bg_color", &TreeItem::get_custom_bg_color);
	DB::bind_method("add_button", &TreeItem::add_button, -1, false);
	DB::bind_method("get_button_count", &TreeItem::get_button_count);
	DB::bind_method("get_button:Texture", &TreeItem::get_button);
	DB::bind_method("set_button", &TreeItem::set_button);
	DB::bind_method("erase_button", &TreeItem::erase_button);
	DB::bind_method("is_button_disabled", &TreeItem::is_button_disabled);
	DB::bind_method("set_tooltip", &TreeItem::set_tooltip);
	DB::bind_method("get_tooltip", &TreeItem::get_tooltip);
	DB::bind_method("move_to_top", &TreeItem::move_to_top);
	DB::bind_method("move_to_bottom", &TreeItem::move_to_bottom);

	BIND_CONSTANT(CELL_MODE_STRING);
	BIND_CONSTANT(CELL_MODE_CHECK);
	BIND_CONSTANT(CELL_MODE_RANGE);
	BIND_CONSTANT(CELL_MODE_RANGE_EXPRESSION);
	BIND_CONSTANT(CELL_MODE_ICON);
	BIND_CONSTANT(CELL_MODE_CUSTOM);
}

/* ---- Tree: items and columns ---- */

void Tree::_item_deleted(TreeItem *p_item) {
	// Called by the destructor of each item, descendants included. Every raw item pointer the tree
	// keeps has to be cleared below; a new member of that kind needs its own test here.
	structure_version++;
	detached.erase(p_item);
	if (root == p_item)
		root = nullptr;
	// Losing the item being edited also ends a press that was to open its editor.
	if (popup_edited_item == p_item) {
		popup_edited_item = nullptr;
		pressing_for_editor = false;
	}
	if (selected_item == p_item)
		selected_item = nullptr;
	if (drop_mode_over == p_item)
		drop_mode_over = nullptr;
	if (single_select_defer == p_item)
		single_select_defer = nullptr;
	if (edited_item == p_item) {
		edited_item = nullptr;
		pressing_for_editor = false;
	}
	if (cache.click_item == p_item)
		cache.click_item = nullptr;
	if (range_item_last == p_item)
		range_item_last = nullptr;
	// The set holds raw pointers, so a deleted item must not stay in it for the next plain
	// selection.
	if (p_item->selected_cells > 0)
		with_selection.erase(p_item);
}

TreeItem *Tree::create_item(TreeItem *p_parent) {
	// Refused while `blocked` is above zero, as are clear and set_columns, so the tree does not
	// change shape under code that raised it.
	ERR_FAIL_COND_TEXT_RETURNED_V(blocked > 0, "blocked>0", "__null", nullptr);
	structure_version++;
	TreeItem *ti = memnew(TreeItem(this));
	if (p_parent) {
		// Appending takes the last sibling's order plus one, which keeps the numbers ascending
		// along the list.
		TreeItem *last = p_parent->last_child;
		if (last) {
			last->next = ti;
			ti->prev = last;
			ti->order = last->order + 1;
		} else {
			p_parent->children = ti;
		}
		p_parent->last_child = ti;
		ti->parent = p_parent;
	} else {
		// Without a parent the new item becomes the root. An existing root is not replaced but
		// becomes its only child, so a second such call adds a level on top.
		if (root) {
			ti->children = root;
			ti->last_child = root;
			root->parent = ti;
		}
		root = ti;
	}
	return ti;
}

TreeItem *Tree::get_last_item() {
	// Follows the last children to the bottom, through folded items too, so the result need not be
	// a visible row.
	TreeItem *last = root;
	while (last && last->children)
		last = last->last_child;
	return last;
}

void Tree::clear() {
	ERR_FAIL_COND_SQUEEZED(blocked > 0);
	if (pressing_for_editor) {
		// Clearing in the middle of a value drag must give the mouse back: visible again, and at
		// the place where the drag took hold of it.
		if (range_drag_enabled) {
			range_drag_enabled = false;
			Input::get_singleton()->set_mouse_mode(Input::MOUSE_MODE_VISIBLE);
			warp_mouse(range_drag_capture_pos);
		}
		pressing_for_editor = false;
	}
	structure_version++;
	if (root) {
		// The root's destructor takes down the whole subtree and calls back into _item_deleted for
		// each item, so the tree's members must still be intact here.
		memdelete(root);
		root = nullptr;
	}
	selected_item = nullptr;
	edited_item = nullptr;
	popup_edited_item = nullptr;
	update();
}

void Tree::set_columns(int p_columns) {
	ERR_FAIL_COND_SQUEEZED(p_columns < 1);
	ERR_FAIL_COND_SQUEEZED(blocked > 0);
	columns.resize(p_columns);
	structure_version++; // the cells of every item move
	if (root)
		propagate_set_columns(root);
	// Keeps the cursor on an existing column: column 3 becomes 1 when two columns remain.
	if (selected_col >= p_columns)
		selected_col = p_columns - 1;
	update();
}

void Tree::propagate_set_columns(TreeItem *p_item) {
	if (!p_item)
		return;
	// Starts from the root, so detached items keep their old number of cells. That is why loops
	// over cells are bounded by both the columns and the item's own cells.
	int count = columns.size();
	std::vector<TreeItem *> stack;
	stack.push_back(p_item);
	while (!stack.empty()) {
		TreeItem *it = stack.back();
		stack.pop_back();
		it->cells.resize(count);
		// Has to follow the resize, which may have cut off selected cells.
		it->_count_selected_cells();
		for (TreeItem *c = it->children; c; c = c->next)
			stack.push_back(c);
	}
}

// The counterpart of the cell checks, measured against the tree's columns.
#define CHECK_TREE_COL() ERR_FAIL_INDEX_SQUEEZED(p_column, columns.size())
#define CHECK_TREE_COL_V(m_ret) ERR_FAIL_INDEX_SQUEEZED_V(p_column, columns.size(), m_ret)

void Tree::set_column_min_width(int p_column, int p_min_width) {
	CHECK_TREE_COL();
	// A width below 1 is ignored without a message and the old one kept.
	if (p_min_width < 1)
		return;
	columns[p_column].min_width = p_min_width;
	update();
}

void Tree::set_column_expand(int p_column, bool p_expand) {
	CHECK_TREE_COL();
	columns[p_column].expand = p_expand;
	update();
}

void Tree::set_column_title(int p_column, const String &p_title) {
	CHECK_TREE_COL();
	columns[p_column].title = p_title;
	update();
}

String Tree::get_column_title(int p_column) const {
	CHECK_TREE_COL_V(String());
	return columns[p_column].title;
}

void Tree::set_column_titles_visible(bool p_show) {
	show_column_titles = p_show;
	update();
}

int Tree::_get_title_button_height() const {
	// Zero when titles are hidden, so the height can be added without asking first. A missing font
	// or style box adds nothing.
	if (!show_column_titles)
		return 0;
	Ref<Font> font = get_font("font");
	Ref<StyleBox> sb = get_stylebox("title_button_normal");
	double h = (font.is_valid() ? font->get_height() : 0) + (sb.is_valid() ? sb->get_minimum_size().height : 0);
	return real_to_int32_saturate(h);
}

void Tree::set_hide_root(bool p_enabled) {
	hide_root = p_enabled;
	update();
}

/* ---- Tree: selection ---- */

bool Tree::_emit_in_walk(const StringName &p_signal, const Variant &p_a1, const Variant &p_a2, const Variant &p_a3) {
	// Taken before the signal, for comparison after it. The ID must be looked up first, because
	// structure_version of a freed tree cannot be read. On false the caller has to return at once
	// without touching the tree or an item.
	uint32_t id = get_instance_ID();
	uint64_t version = structure_version;
	// A nil first argument means the signal has no arguments.
	if (p_a1.get_type() == Variant::NIL)
		emit_signal(p_signal);
	else
		emit_signal(p_signal, p_a1, p_a2, p_a3);
	if (!ObjectDB::get_instance(id))
		return false;
	return structure_version == version;
}

bool Tree::select_single_item(TreeItem *p_selected, TreeItem *p_current, int p_col, TreeItem *p_prev, bool *r_in_range, bool p_force_deselect) {
	// A plain pick over the whole tree can take the short way; a range or a walk that does not
	// start at the root has to visit item by item.
	if (!r_in_range && p_current && p_current == root)
		return _select_plain(p_selected, p_col);
	return _select_walk(p_selected, p_current, p_col, p_prev, r_in_range, p_force_deselect, p_current, false);
}

/* One item of the walk: its cells by column, then the range's end. r_raised
 * counts the flags this visit set itself. */
bool Tree::_select_visit(TreeItem *p_current, TreeItem *p_selected, int p_col, TreeItem *p_prev, bool *r_in_range, bool p_force, int &r_raised) {
	TreeItem *const current = p_current;
	TreeItem *const picked = p_selected;
	bool switched_on = false;
	// Whichever end of the range is met first opens it, so the order in which the two items were
	// clicked does not matter. The note in switched_on stops the same visit from closing it again
	// at the end.
	if (r_in_range && !*r_in_range && (current == picked || current == p_prev)) {
		*r_in_range = true;
		switched_on = true;
	}

	bool emitted_row = false;
	const int count = MIN(columns.size(), current->cells.size());
	// Points into the item's cell storage across signals. This holds because a handler that
	// resizes the cells raises the version, and _emit_in_walk then ends the visit.
	TreeItem::Cell *cells = count ? current->cells.ptr() : nullptr;
	for (int i = 0; i < count; i++) {
		TreeItem::Cell &c = cells[i];
		if (!c.selectable)
			continue;
		// In row mode all selectable cells of the picked item are raised and those of other items
		// lowered; p_col is not used and the column is stored as 0.
		if (select_mode == SELECT_ROW) {
			if (current == picked) {
				if (!c.selected) {
					current->_set_cell_selected(c, true);
					r_raised++;
					selected_item = picked;
					selected_col = 0;
					// One signal per row: the first newly raised cell sends it, and the remaining
					// cells are raised after the handler returns.
					if (!emitted_row) {
						emitted_row = true;
						if (!_emit_in_walk("item_selected"))
							return false;
					}
				}
			} else if (c.selected) {
				current->_set_cell_selected(c, false);
			}
		} else if (current == picked && i == p_col && !r_in_range) {
			// The flag and the cursor are set before the signal, so a handler that asks the tree
			// already sees the new state.
			if (!c.selected) {
				current->_set_cell_selected(c, true);
				r_raised++;
				selected_item = picked;
				selected_col = i;
				if (!_emit_in_walk("cell_selected"))
					return false;
				if (select_mode == SELECT_MULTI && !_emit_in_walk("multi_selected", current, i, true))
					return false;
			} else if (select_mode == SELECT_MULTI && (selected_item != picked || selected_col != i)) {
				// The cell was selected already but the cursor was elsewhere: only the cursor
				// moves, and multi_selected stays silent as no flag changed.
				selected_item = picked;
				selected_col = i;
				if (!_emit_in_walk("cell_selected"))
					return false;
			}
		} else if (!r_in_range || p_force) {
			// Clears what is neither picked nor in a range. Here the signal goes out before the
			// flag falls.
			if (c.selected) {
				if (select_mode == SELECT_MULTI && !_emit_in_walk("multi_selected", current, i, false))
					return false;
				// Emitted from the same cell storage: no structure change got past the check.
				current->_set_cell_selected(cells[i], false);
			}
		} else if (*r_in_range) {
			// Inside an open range only cells not yet selected are raised, so those already
			// selected send no second signal.
			if (!c.selected) {
				current->_set_cell_selected(c, true);
				r_raised++;
				if (!_emit_in_walk("multi_selected", current, i, true))
					return false;
			}
		}
	}

	// The far end closes the range after its own cells were handled, so both ends belong to it.
	// For B to D the cells of B, C and D are taken.
	if (!switched_on && r_in_range && *r_in_range && (current == picked || current == p_prev))
		*r_in_range = false;
	return true;
}

bool Tree::_select_walk(TreeItem *p_selected, TreeItem *p_current, int p_col, TreeItem *p_prev, bool *r_in_range, bool p_force_deselect, TreeItem *p_from, bool p_skip_from) {
	/* Pre-order over the subtree of p_current along the parent links, with
	 * no stack: collapsed_above counts the collapsed items between
	 * p_current and the visited item, whose cells a plain selection clears
	 * and a range never takes. A walk taken up after p_from is a plain one,
	 * which the count does not change. */
	TreeItem *current = p_from;
	int collapsed_above = 0;
	bool visit = !p_skip_from;
	while (current) {
		int raised = 0;
		if (visit && !_select_visit(current, p_selected, p_col, p_prev, r_in_range, p_force_deselect || collapsed_above > 0, raised))
			return false;
		visit = true;

		// Goes down into folded items as well, since their cells may have to be cleared; the
		// raised count makes them count as forced.
		if (current->children) {
			if (current->collapsed)
				collapsed_above++;
			current = current->children;
			continue;
		}
		// Climbs to the nearest ancestor with a next sibling, but not above p_current, whose own
		// siblings are outside the walk. The count is lowered for each folded item left on the
		// way.
		while (current != p_current && !current->next) {
			current = current->parent;
			if (current->collapsed)
				collapsed_above--;
		}
		if (current == p_current)
			break;
		current = current->next;
	}
	return true;
}

/* A plain selection changes only the picked item and the items with a
 * selected cell; every other item's visit does nothing. So those are
 * visited alone, in the walk's pre-order. Should a handler select a cell
 * meanwhile, the walk goes on over every item from the one visited last,
 * as it would have. */
bool Tree::_select_plain(TreeItem *p_selected, int p_col) {
	struct PlacedItem {
		TreeItem *item;
		int depth;
	};
	std::vector<PlacedItem> visits;
	// Room for all items with a selection plus the picked one.
	visits.reserve(with_selection.size() + 1);
	auto place = [&](TreeItem *p_item) {
		int depth = 0;
		TreeItem *top = p_item;
		// The climb yields the depth for sorting and also the topmost item, which shows whether
		// p_item still belongs to the tree.
		for (; top->parent; top = top->parent)
			depth++;
		if (top == root) // detached items are not in the walk
			visits.push_back({ p_item, depth });
	};
	for (TreeItem *it : with_selection)
		place(it);
	// The picked item may already be in the set; a second entry would visit it twice.
	if (p_selected && !with_selection.count(p_selected))
		place(p_selected);
	/* Pre-order between two items: the deeper one climbs to the other's
	 * depth, then both climb to the siblings under one parent. */
	std::sort(visits.begin(), visits.end(), [](const PlacedItem &p_a, const PlacedItem &p_b) {
		TreeItem *a = p_a.item;
		TreeItem *b = p_b.item;
		// Only one of the two loops runs, since only one item can be the deeper. For depths 3 and
		// 1 the first item climbs two levels.
		for (int d = p_a.depth; d > p_b.depth; d--)
			a = a->parent;
		for (int d = p_b.depth; d > p_a.depth; d--)
			b = b->parent;
		// Pre-order reaches an ancestor before what lies below it, so the shallower one comes
		// first.
		if (a == b)
			return p_a.depth < p_b.depth; // one holds the other
		while (a->parent != b->parent) {
			a = a->parent;
			b = b->parent;
		}
		// Both now stand under the same parent, where the ascending order numbers give the sibling
		// sequence.
		return a->order < b->order;
	});

	for (const PlacedItem &v : visits) {
		const uint64_t raises = selection_raises;
		int raised = 0;
		// The list is a snapshot taken before any signal. When a handler changes the structure the
		// visit returns false, and the remaining pointers are not used.
		if (!_select_visit(v.item, p_selected, p_col, nullptr, nullptr, false, raised))
			return false;
		// Compares all flags raised during the visit with those it raised itself. If the total is
		// 2 and its own count 1, a handler selected another cell, perhaps in an item that is not
		// in the list, so the full walk takes over behind this item.
		if (selection_raises - raises != uint64_t(raised))
			return _select_walk(p_selected, root, p_col, nullptr, nullptr, false, v.item, true);
	}
	return true;
}

void Tree::item_selected(int p_column, TreeItem *p_item) {
	if (p_column < 0 || p_column >= p_item->cells.size())
		return;
	// In multi mode the cell is added to the selection without clearing others, moving the cursor
	// or emitting a signal.
	if (select_mode == SELECT_MULTI) {
		if (!p_item->cells[p_column].selectable)
			return;
		p_item->_set_cell_selected(p_item->cells[p_column], true);
	} else {
		// False means that a handler freed the tree or changed its structure, so not even update
		// may be called.
		if (!select_single_item(p_item, root, p_column))
			return;
	}
	update();
}

void Tree::item_deselected(int p_column, TreeItem *p_item) {
	// Only multi mode takes a selection back this way; in the other modes the call just redraws.
	if (select_mode == SELECT_MULTI && p_column >= 0 && p_column < p_item->cells.size())
		p_item->_set_cell_selected(p_item->cells[p_column], false);
	update();
}

// Counts selected cells, not items: a row with three of them adds 3. The siblings after p_from and
// their subtrees are included, folded ones too.
int Tree::_count_selected_items(TreeItem *p_from) const {
	int count = 0;
	std::vector<TreeItem *> stack;
	for (TreeItem *s = p_from; s; s = s->next)
		stack.push_back(s);
	while (!stack.empty()) {
		TreeItem *it = stack.back();
		stack.pop_back();
		for (int i = 0; i < columns.size() && i < it->cells.size(); i++)
			if (it->cells[i].selectable && it->cells[i].selected)
				count++;
		for (TreeItem *c = it->children; c; c = c->next)
			stack.push_back(c);
	}
	return count;
}

// Takes up the pre-order walk behind p_item, or at the root for null, so feeding each result back
// in lists all items with a selected cell. Folded subtrees are searched too.
TreeItem *Tree::get_next_selected(TreeItem *p_item) {
	if (!root)
		return nullptr;
	while (true) {
		if (!p_item) {
			p_item = root;
		} else if (p_item->children) {
			p_item = p_item->children;
		} else if (p_item->next) {
			p_item = p_item->next;
		} else {
			// At the end of a branch, climbs until an ancestor has a next sibling; running out of
			// parents ends the search.
			while (!p_item->next) {
				p_item = p_item->parent;
				if (!p_item)
					return nullptr;
			}
			p_item = p_item->next;
		}
		for (int i = 0; i < columns.size() && i < p_item->cells.size(); i++)
			if (p_item->cells[i].selected)
				return p_item;
	}
}

/* ---- Tree: editing ---- */

bool Tree::edit_selected() {
	TreeItem *s = get_selected();
	ERR_FAIL_COND_V(!s, false);
	// Scrolls first, as the editor is placed on the cell's spot on the screen.
	ensure_cursor_is_visible();
	int col = get_selected_column();
	ERR_FAIL_INDEX_SQUEEZED_V(col, columns.size(), false);
	// The column may exist in the tree while this item has fewer cells.
	if (col >= s->cells.size())
		return false;
	const TreeItem::Cell &c = s->cells[col];
	if (!c.editable)
		return false;

	// The cell's rectangle is read from the item's metadata, relative to the tree. Without it the
	// editor opens at the tree's own position with an empty size.
	Rect2 rect = s->has_meta("__focus_rect") ? Rect2(s->get_meta("__focus_rect")) : Rect2();
	// Remembered for the popups' callbacks, which are told the new value but not the cell it
	// belongs to.
	popup_edited_item = s;
	popup_edited_item_col = col;

	switch (c.mode) {
		case TreeItem::CELL_MODE_CHECK: {
			s->set_checked(col, !c.checked);
			item_edited(col, s);
			return true;
		}
		case TreeItem::CELL_MODE_CUSTOM: {
			edited_item = s;
			edited_col = col;
			Rect2 r(rect.pos + get_global_pos(), rect.size);
			custom_popup_rect = Rect2(real_to_int32_saturate(r.pos.x), real_to_int32_saturate(r.pos.y), real_to_int32_saturate(r.size.x), real_to_int32_saturate(r.size.y));
			uint32_t id = get_instance_ID();
			emit_signal("custom_popup_edited", false);
			// The handler may have freed the tree, or deleted the item, in which case
			// _item_deleted has cleared popup_edited_item. Either way the edit counts as handled.
			if (!ObjectDB::get_instance(id) || popup_edited_item != s)
				return true;
			item_edited(col, s);
			return true;
		}
		case TreeItem::CELL_MODE_RANGE:
		case TreeItem::CELL_MODE_RANGE_EXPRESSION:
			// A range with text is a choice: each part becomes a menu entry with its index as id,
			// which popup_select then stores as the value.
			if (!c.text.empty()) {
				popup_menu->clear();
				Vector<String> strings = c.text.split(",");
				for (int i = 0; i < strings.size(); i++)
					popup_menu->add_item(strings[i], i);
				popup_menu->set_size(Size2(rect.size.width, 0));
				popup_menu->set_pos(get_global_pos() + rect.pos + Point2(0, real_to_int32_saturate(rect.size.height)));
				popup_menu->popup();
				return true;
			}
			// A range without text is edited as a number, in the same text box as a string.
			[[fallthrough]];
		case TreeItem::CELL_MODE_STRING: {
			Point2 p = get_global_pos() + rect.pos;
			Point2 ofs(real_to_int32_saturate(p.x), real_to_int32_saturate(p.y));
			text_editor->set_pos(ofs);
			text_editor->set_size(rect.size);
			text_editor->clear();
			bool numeric = c.mode != TreeItem::CELL_MODE_STRING;
			// Numbers are written with decimals taken from the step.
			text_editor->set_text(numeric ? String::num(c.val, Math::step_decimals(c.step)) : c.text);
			text_editor->select_all();
			if (numeric) {
				value_editor->set_pos(ofs + Point2(0, real_to_int32_saturate(text_editor->get_size().height)));
				value_editor->set_size(Size2(rect.size.width, 1));
				value_editor->show_modal(false);
				// Setting up the slider can emit value_changed, and value_editor_changed would
				// write half-configured values into the cell before c.val is read for set_val. The
				// flag holds it off.
				updating_value_editor = true;
				value_editor->set_min(c.min);
				value_editor->set_max(c.max);
				value_editor->set_step(c.step);
				value_editor->set_val(c.val);
				value_editor->set_exp_unit_value(c.expr);
				updating_value_editor = false;
			}
			text_editor->show_modal(false);
			text_editor->grab_focus();
			return true;
		}
		default:
			return false;
	}
}

void Tree::item_edited(int p_column, TreeItem *p_item) {
	// Set before the signal so that the handler can ask which cell it was. Nothing follows the
	// signal, as the handler may free the tree; callers that go on have to check for themselves.
	edited_item = p_item;
	edited_col = p_column;
	emit_signal("item_edited");
}

void Tree::item_changed(int, TreeItem *) {
	update();
}

void Tree::set_value_evaluator(ValueEvaluator *p_evaluator) {
	// Only the ID is kept; text_editor_enter looks it up at use, so the evaluator may be freed at
	// any time.
	value_evaluator_id = p_evaluator ? p_evaluator->get_instance_ID() : 0;
}

void Tree::text_editor_enter(String p_text) {
	// Both editors close before the value is looked at, so they are gone even when the item no
	// longer exists.
	text_editor->hide();
	value_editor->hide();
	if (!popup_edited_item)
		return;
	// Columns may have been removed while the editor was open.
	if (popup_edited_item_col < 0 || popup_edited_item_col >= columns.size() || popup_edited_item_col >= popup_edited_item->cells.size())
		return;
	TreeItem::Cell &c = popup_edited_item->cells[popup_edited_item_col];
	switch (c.mode) {
		case TreeItem::CELL_MODE_STRING:
			c.text = p_text;
			break;
		case TreeItem::CELL_MODE_RANGE: {
			double v = p_text.to_double();
			// Rounds to the step first and limits second, as set_range does.
			if (c.step > 0)
				v = Math::stepify(v, c.step);
			if (v < c.min)
				v = c.min;
			else if (v > c.max)
				v = c.max;
			c.val = v;
		} break;
		case TreeItem::CELL_MODE_RANGE_EXPRESSION: {
			Object *o = value_evaluator_id ? ObjectDB::get_instance(value_evaluator_id) : nullptr;
			ValueEvaluator *ev = o ? o->cast_to<ValueEvaluator>() : nullptr;
			// Without an evaluator, or after it was freed, the text is read as a plain number.
			c.val = ev ? ev->eval(p_text) : p_text.to_double();
		} break;
		default:
			ERR_FAIL();
	}
	uint32_t id = get_instance_ID();
	item_edited(popup_edited_item_col, popup_edited_item);
	if (ObjectDB::get_instance(id))
		update();
}

void Tree::_text_editor_modal_close() {
	Input *input = Input::get_singleton();
	// Enter already commits through text_entered and Escape discards, so neither may commit here.
	if (input && (input->is_key_pressed(KEY_ESCAPE) || input->is_key_pressed(KEY_ENTER) || input->is_key_pressed(KEY_RETURN)))
		return;
	// A click on the slider below also closes the text box, but the edit goes on there.
	if (value_editor->has_point(value_editor->get_local_mouse_pos()))
		return;
	text_editor_enter(text_editor->get_text());
}

void Tree::value_editor_changed(double p_value) {
	// Skips changes that come from edit_selected preparing the slider.
	if (updating_value_editor || !popup_edited_item)
		return;
	if (popup_edited_item_col < 0 || popup_edited_item_col >= popup_edited_item->cells.size())
		return;
	// Each move of the slider is written and reported at once; there is no separate confirmation.
	popup_edited_item->cells[popup_edited_item_col].val = p_value;
	uint32_t id = get_instance_ID();
	item_edited(popup_edited_item_col, popup_edited_item);
	if (ObjectDB::get_instance(id))
		update();
}

void Tree::popup_select(int p_option) {
	if (!popup_edited_item)
		return;
	if (popup_edited_item_col < 0 || popup_edited_item_col >= columns.size() || popup_edited_item_col >= popup_edited_item->cells.size())
		return;
	popup_edited_item->cells[popup_edited_item_col].val = p_option;
	// Redraw is requested before the signal, so nothing of the tree is touched after the handler
	// ran.
	update();
	item_edited(popup_edited_item_col, popup_edited_item);
}

/* ---- Tree: options and queries ---- */

void Tree::set_hide_folding(bool p_hide) {
	hide_folding = p_hide;
	update();
}

void Tree::set_drop_mode_flags(int p_flags) {
	if (drop_mode_flags == p_flags)
		return;
	drop_mode_flags = p_flags;
	// With dropping switched off no item may stay marked as the target.
	if (drop_mode_flags == 0)
		drop_mode_over = nullptr;
	update();
}

Point2 Tree::get_scroll() const {
	Point2 ofs;
	// A hidden scroll bar counts as 0, whatever value it still holds.
	if (h_scroll->is_visible())
		ofs.x = h_scroll->get_val();
	if (v_scroll->is_visible())
		ofs.y = v_scroll->get_val();
	return ofs;
}

TreeItem *Tree::search_item_text(const String &p_find, int *r_col, bool p_selectable) {
	if (!root)
		return nullptr;
	return _search_item_text(root, p_find, r_col, p_selectable);
}

// Starts with p_at itself and goes on row by row in the given direction, so items below a folded
// one are passed over. The end of the rows gives null; there is no wrapping round.
TreeItem *Tree::_search_item_text(TreeItem *p_at, const String &p_find, int *r_col, bool p_selectable, bool p_backwards) {
	TreeItem *from = p_at;
	while (from) {
		for (int i = 0; i < columns.size() && i < from->cells.size(); i++) {
			const TreeItem::Cell &c = from->cells[i];
			if (p_find.empty() || c.text.empty())
				continue;
			// Position 0 means the text has to begin with p_find, ignoring case: "ap" finds
			// "Apple" but not "Grape".
			if (c.text.findn(p_find) == 0 && (!p_selectable || c.selectable)) {
				if (r_col)
					*r_col = i;
				return from;
			}
		}
		from = p_backwards ? from->get_prev_visible() : from->get_next_visible();
	}
	return nullptr;
}

/* ---- Tree: construction and binding ---- */

Tree::Tree() {
	// A tree has at least one column from the beginning, the same lower limit that set_columns
	// enforces.
	columns.resize(1);
	set_focus_mode(FOCUS_ALL);

	popup_menu = memnew(PopupMenu);
	popup_menu->hide();
	add_child(popup_menu);
	// The three editors are top level because edit_selected places them in global coordinates, not
	// relative to the tree.
	popup_menu->set_as_toplevel(true);

	text_editor = memnew(LineEdit);
	add_child(text_editor);
	text_editor->set_as_toplevel(true);
	text_editor->hide();

	value_editor = memnew(HSlider);
	add_child(value_editor);
	value_editor->set_as_toplevel(true);
	value_editor->hide();

	h_scroll = memnew(HScrollBar);
	v_scroll = memnew(VScrollBar);
	add_child(h_scroll);
	add_child(v_scroll);

	range_click_timer = memnew(Timer);
	range_click_timer->connect("timeout", this, "_range_click_timeout");
	add_child(range_click_timer);

	// Handlers are named by string and must match the names registered in _bind_methods, which
	// differ from the C++ ones for some, such as _popup_select.
	h_scroll->connect("value_changed", this, "_scroll_moved");
	v_scroll->connect("value_changed", this, "_scroll_moved");
	text_editor->connect("text_entered", this, "_text_editor_enter");
	text_editor->connect("modal_close", this, "_text_editor_modal_close");
	popup_menu->connect("item_pressed", this, "_popup_select");
	value_editor->connect("value_changed", this, "_value_editor_changed");

	value_editor->set_as_toplevel(true);
	text_editor->set_as_toplevel(true);

	set_stop_mouse(true);
}

Tree::~Tree() {
	// Done here in the body, while the members still exist, because each item's destructor calls
	// _item_deleted.
	if (root) {
		memdelete(root);
		root = nullptr;
	}
	/* Items taken out with remove_child outlive the tree: cut their links to
	 * it, and those of the items below them. */
	std::vector<TreeItem *> stack(detached.begin(), detached.end());
	detached.clear();
	while (!stack.empty()) {
		TreeItem *it = stack.back();
		stack.pop_back();
		// An item deleted after this finds no tree and does not report to it.
		it->tree = nullptr;
		for (TreeItem *c = it->children; c; c = c->next)
			stack.push_back(c);
	}
}

void Tree::_bind_methods() {
	typedef ObjectTypeDB DB;
	DB::bind_method("_range_click_timeout", &Tree::_range_click_timeout);
	DB::bind_method("_input_event", &Tree::_input_event);
	DB::bind_method("_popup_select", &Tree::popup_select);
	DB::bind_method("_text_editor_enter", &Tree::text_editor_enter);
	DB::bind_method("_text_editor_modal_close", &Tree::_text_editor_modal_close);
	DB::bind_method("_value_editor_changed", &Tree::value_editor_changed);
	DB::bind_method("_scroll_moved", &Tree::_scroll_moved);

	DB::bind_method("clear", &Tree::clear);
	// The nil default for the parent lets a script call create_item without arguments.
	DB::bind_method("create_item:TreeItem", &Tree::_create_item, Variant());
	DB::bind_method("get_root:TreeItem", &Tree::get_root);
	DB::bind_method("set_column_min_width", &Tree::set_column_min_width);
	DB::bind_method("set_column_expand", &Tree::set_column_expand);
	DB::bind_method("get_column_width", &Tree::get_column_width);
	DB::bind_method("set_hide_root", &Tree::set_hide_root);
	DB::bind_method("get_next_selected:TreeItem", &Tree::_get_next_selected);
	DB::bind_method("get_selected:TreeItem", &Tree::get_selected);
	DB::bind_method("get_selected_column", &Tree::get_selected_column);
	DB::bind_method("get_pressed_button", &Tree::get_pressed_button);
	DB::bind_method("set_select_mode", &Tree::set_select_mode);
	DB::bind_method("set_columns", &Tree::set_columns);
	DB::bind_method("get_columns", &Tree::get_columns);
	DB::bind_method("get_edited:TreeItem", &Tree::get_edited);
	DB::bind_method("get_edited_column", &Tree::get_edited_column);
	DB::bind_method("get_custom_popup_rect", &Tree::get_custom_popup_rect);
	DB::bind_method("get_item_area_rect", &Tree::_get_item_rect, -1);
	DB::bind_method("get_item_at_pos:TreeItem", &Tree::get_item_at_pos);
	DB::bind_method("get_column_at_pos", &Tree::get_column_at_pos);
	DB::bind_method("ensure_cursor_is_visible", &Tree::ensure_cursor_is_visible);
	DB::bind_method("set_column_titles_visible", &Tree::set_column_titles_visible);
	DB::bind_method("are_column_titles_visible", &Tree::are_column_titles_visible);
	DB::bind_method("set_column_title", &Tree::set_column_title);
	DB::bind_method("get_column_title", &Tree::get_column_title);
	DB::bind_method("get_scroll", &Tree::get_scroll);
	DB::bind_method("set_hide_folding", &Tree::set_hide_folding);
	DB::bind_method("is_folding_hidden", &Tree::is_folding_hidden);
	DB::bind_method("set_drop_mode_flags", &Tree::set_drop_mode_flags);
	DB::bind_method("get_drop_mode_flags", &Tree::get_drop_mode_flags);
	DB::bind_method("set_allow_rmb_select", &Tree::set_allow_rmb_select);
	DB::bind_method("get_allow_rmb_select", &Tree::get_allow_rmb_select);
	DB::bind_method("set_single_select_cell_editing_only_when_already_selected", &Tree::set_single_select_cell_editing_only_when_already_selected);
	DB::bind_method("get_single_select_cell_editing_only_when_already_selected", &Tree::get_single_select_cell_editing_only_when_already_selected);

	DB::add_signal("Tree", MethodInfo("item_selected"));
	DB::add_signal("Tree", MethodInfo("cell_selected"));
	// The arguments are listed in the order in which _select_visit emits them: item, column, new
	// state.
	DB::add_signal("Tree", MethodInfo("multi_selected", PropertyInfo(Variant::OBJECT, "item"), PropertyInfo(Variant::INT, "column"), PropertyInfo(Variant::BOOL, "selected")));
	DB::add_signal("Tree", MethodInfo("item_rmb_selected", PropertyInfo(Variant::VECTOR2, "pos")));
	DB::add_signal("Tree", MethodInfo("empty_tree_rmb_selected", PropertyInfo(Variant::VECTOR2, "pos")));
	DB::add_signal("Tree", MethodInfo("item_edited"));
	DB::add_signal("Tree", MethodInfo("item_double_clicked"));
	DB::add_signal("Tree", MethodInfo("item_collapsed", PropertyInfo(Variant::OBJECT, "item")));
	DB::add_signal("Tree", MethodInfo("button_pressed", PropertyInfo(Variant::OBJECT, "item"), PropertyInfo(Variant::INT, "column"), PropertyInfo(Variant::INT, "id")));
	DB::add_signal("Tree", MethodInfo("custom_popup_edited", PropertyInfo(Variant::BOOL, "arrow_clicked")));
	DB::add_signal("Tree", MethodInfo("item_activated"));

	BIND_CONSTANT(SELECT_SINGLE);
	BIND_CONSTANT(SELECT_ROW);
	BIND_CONSTANT(SELECT_MULTI);
	BIND_CONSTANT(DROP_MODE_DISABLED);
	BIND_CONSTANT(DROP_MODE_ON_ITEM);
	BIND_CONSTANT(DROP_MODE_INBETWEEN);
}
