/* Tree and TreeItem: the item model, the tree's columns, selection and
 * editing, the layout and drawing, the input, and the script interface.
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

TreeItem *_as_item(Object *p_object) {
	return p_object ? p_object->cast_to<TreeItem>() : nullptr;
}

#define CHECK_COL() ERR_FAIL_INDEX_SQUEEZED(p_column, cells.size())
#define CHECK_COL_V(m_ret) ERR_FAIL_INDEX_SQUEEZED_V(p_column, cells.size(), m_ret)
#define CHECK_BUTTON() ERR_FAIL_INDEX_SQUEEZED(p_idx, cells[p_column].buttons.size())
#define CHECK_BUTTON_V(m_ret) ERR_FAIL_INDEX_SQUEEZED_V(p_idx, cells[p_column].buttons.size(), m_ret)

/* ---- TreeItem::Cell ---- */

Size2 TreeItem::Cell::get_icon_size() const {
	if (icon.is_null())
		return Size2();
	if (icon_region.is_zero())
		return icon->get_size();
	return icon_region.to_rect2().size;
}

void TreeItem::Cell::draw_icon(const RID &p_where, const Point2 &p_pos, const Size2 &p_size) const {
	if (icon.is_null())
		return;
	Size2 dsize = p_size == Size2() ? icon->get_size() : p_size;
	dsize = Size2(real_to_int32_saturate(dsize.x), real_to_int32_saturate(dsize.y));
	Rect2 src = icon_region.is_zero() ? Rect2(Point2(), icon->get_size()) : icon_region.to_rect2();
	icon->draw_rect_region(p_where, Rect2(p_pos, dsize), src, Color(1, 1, 1, 1), false);
}

/* ---- TreeItem ---- */

TreeItem::TreeItem(Tree *p_tree)
    : tree(p_tree) {
	if (tree)
		cells.resize(tree->columns.size());
}

TreeItem::~TreeItem() {
	/* The subtree is taken down with an explicit stack: children are cut
	 * loose (parent cleared, so they do not unlink themselves) and deleted
	 * after their own children were moved onto the stack. */
	std::vector<TreeItem *> pending;
	for (TreeItem *c = children; c; c = c->next)
		pending.push_back(c);
	children = nullptr;
	std::reverse(pending.begin(), pending.end());
	while (!pending.empty()) {
		TreeItem *it = pending.back();
		pending.pop_back();
		size_t base = pending.size();
		for (TreeItem *c = it->children; c; c = c->next)
			pending.push_back(c);
		std::reverse(pending.begin() + base, pending.end());
		it->children = nullptr;
		it->parent = nullptr;
		memdelete(it);
	}

	if (parent)
		parent->remove_child(this);

	if (tree)
		tree->_item_deleted(this);
}

void TreeItem::_changed_notify(int p_cell) {
	if (tree)
		tree->item_changed(p_cell, this);
}

void TreeItem::_changed_notify() {
	if (tree)
		tree->item_changed(-1, this);
}

void TreeItem::_cell_selected(int p_cell) {
	if (tree)
		tree->item_selected(p_cell, this);
}

void TreeItem::_cell_deselected(int p_cell) {
	if (tree)
		tree->item_deselected(p_cell, this);
}

void TreeItem::set_cell_mode(int p_column, TreeCellMode p_mode) {
	CHECK_COL();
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
	if (c.step > 0)
		p_value = Math::stepify(p_value, c.step);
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
	uint32_t tree_id = t->get_instance_ID();
	uint32_t self_id = get_instance_ID();

	TreeItem *ci = t->selected_item;
	bool below = false;
	for (TreeItem *w = ci; w; w = w->parent) {
		if (w == this) {
			below = true;
			break;
		}
	}
	if (below) {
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
	if (!ObjectDB::get_instance(self_id) || !ObjectDB::get_instance(tree_id))
		return;
	t->update();
	t->emit_signal("item_collapsed", this);
}

TreeItem *TreeItem::get_prev() {
	if (!parent || parent->children == this)
		return nullptr;
	TreeItem *prev = parent->children;
	while (prev && prev->next != this)
		prev = prev->next;
	return prev;
}

TreeItem *TreeItem::get_prev_visible() {
	if (!parent)
		return nullptr;
	TreeItem *prev = get_prev();
	if (prev) {
		while (!prev->collapsed && prev->children) {
			prev = prev->children;
			while (prev->next)
				prev = prev->next;
		}
		return prev;
	}
	if (tree && tree->root == parent && tree->hide_root)
		return nullptr;
	return parent;
}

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

void TreeItem::remove_child(TreeItem *p_item) {
	ERR_FAIL_NULL(p_item);
	TreeItem **link = &children;
	while (*link) {
		if (*link == p_item) {
			*link = p_item->next;
			p_item->parent = nullptr;
			// A detached item keeps no link into the tree it left.
			p_item->next = nullptr;
			if (tree && p_item->tree == tree)
				tree->_item_detached(p_item);
			return;
		}
		link = &(*link)->next;
	}
	ERR_FAIL();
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
		TreeItem *n = c->next;
		c->parent = nullptr;
		memdelete(c);
		c = n;
	}
	children = nullptr;
}

void TreeItem::move_to_top() {
	if (!parent || parent->children == this)
		return;
	TreeItem *prev = get_prev();
	prev->next = next;
	next = parent->children;
	parent->children = this;
}

void TreeItem::move_to_bottom() {
	if (!parent || !next)
		return;
	TreeItem *prev = get_prev();
	TreeItem *last = next;
	while (last->next)
		last = last->next;
	if (prev)
		prev->next = next;
	else
		parent->children = next;
	last->next = this;
	next = nullptr;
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
	DB::bind_method("set_range_config", &TreeItem::set_range_config, false);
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
	structure_version++;
	detached.erase(p_item);
	if (root == p_item)
		root = nullptr;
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
	if (last_created == p_item)
		last_created = nullptr;
}

TreeItem *Tree::create_item(TreeItem *p_parent) {
	ERR_FAIL_COND_TEXT_RETURNED_V(blocked > 0, "blocked>0", "__null", nullptr);
	structure_version++;
	TreeItem *ti = memnew(TreeItem(this));
	if (p_parent) {
		const bool hint = last_created && last_created->parent == p_parent && !last_created->next;
		TreeItem *last = hint ? last_created : p_parent->children;
		if (!last) {
			p_parent->children = ti;
		} else {
			while (last->next)
				last = last->next;
			last->next = ti;
		}
		ti->parent = p_parent;
	} else {
		if (root) {
			ti->children = root;
			root->parent = ti;
		}
		root = ti;
	}
	last_created = ti;
	return ti;
}

TreeItem *Tree::get_last_item() {
	TreeItem *last = root;
	while (last) {
		while (last->next)
			last = last->next;
		if (!last->children)
			break;
		last = last->children;
	}
	return last;
}

void Tree::clear() {
	ERR_FAIL_COND_SQUEEZED(blocked > 0);
	if (pressing_for_editor) {
		if (range_drag_enabled) {
			range_drag_enabled = false;
			Input::get_singleton()->set_mouse_mode(Input::MOUSE_MODE_VISIBLE);
			warp_mouse(range_drag_capture_pos);
		}
		pressing_for_editor = false;
	}
	structure_version++;
	if (root) {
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
	if (selected_col >= p_columns)
		selected_col = p_columns - 1;
	update();
}

void Tree::propagate_set_columns(TreeItem *p_item) {
	if (!p_item)
		return;
	int count = columns.size();
	std::vector<TreeItem *> stack;
	stack.push_back(p_item);
	while (!stack.empty()) {
		TreeItem *it = stack.back();
		stack.pop_back();
		it->cells.resize(count);
		for (TreeItem *c = it->children; c; c = c->next)
			stack.push_back(c);
	}
}

#define CHECK_TREE_COL() ERR_FAIL_INDEX_SQUEEZED(p_column, columns.size())
#define CHECK_TREE_COL_V(m_ret) ERR_FAIL_INDEX_SQUEEZED_V(p_column, columns.size(), m_ret)

void Tree::set_column_min_width(int p_column, int p_min_width) {
	CHECK_TREE_COL();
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
	uint32_t id = get_instance_ID();
	uint64_t version = structure_version;
	if (p_a1.get_type() == Variant::NIL)
		emit_signal(p_signal);
	else
		emit_signal(p_signal, p_a1, p_a2, p_a3);
	if (!ObjectDB::get_instance(id))
		return false;
	return structure_version == version;
}

bool Tree::select_single_item(TreeItem *p_selected, TreeItem *p_current, int p_col, TreeItem *p_prev, bool *r_in_range, bool p_force_deselect) {
	/* Pre-order over the subtree of p_current along the parent links, with
	 * no stack: collapsed_above counts the collapsed items between
	 * p_current and the visited item, whose cells a plain selection clears
	 * and a range never takes. */
	TreeItem *picked = p_selected;
	TreeItem *current = p_current;
	int collapsed_above = 0;
	const int ncols = columns.size();

	while (current) {
		const bool force = p_force_deselect || collapsed_above > 0;
		bool switched_on = false;
		if (r_in_range && !*r_in_range && (current == picked || current == p_prev)) {
			*r_in_range = true;
			switched_on = true;
		}

		bool emitted_row = false;
		const int count = MIN(ncols, current->cells.size());
		TreeItem::Cell *cells = count ? current->cells.ptr() : nullptr;
		for (int i = 0; i < count; i++) {
			TreeItem::Cell &c = cells[i];
			if (!c.selectable)
				continue;
			if (select_mode == SELECT_ROW) {
				if (current == picked) {
					if (!c.selected) {
						c.selected = true;
						selected_item = picked;
						selected_col = 0;
						if (!emitted_row) {
							emitted_row = true;
							if (!_emit_in_walk("item_selected"))
								return false;
						}
					}
				} else if (c.selected) {
					c.selected = false;
				}
			} else if (current == picked && i == p_col && !r_in_range) {
				if (!c.selected) {
					c.selected = true;
					selected_item = picked;
					selected_col = i;
					if (!_emit_in_walk("cell_selected"))
						return false;
					if (select_mode == SELECT_MULTI && !_emit_in_walk("multi_selected", current, i, true))
						return false;
				} else if (select_mode == SELECT_MULTI && (selected_item != picked || selected_col != i)) {
					selected_item = picked;
					selected_col = i;
					if (!_emit_in_walk("cell_selected"))
						return false;
				}
			} else if (!r_in_range || force) {
				if (c.selected) {
					if (select_mode == SELECT_MULTI && !_emit_in_walk("multi_selected", current, i, false))
						return false;
					// Emitted from the same cell storage: no structure change got past the check.
					cells[i].selected = false;
				}
			} else if (*r_in_range) {
				if (!c.selected) {
					c.selected = true;
					if (!_emit_in_walk("multi_selected", current, i, true))
						return false;
				}
			}
		}

		if (!switched_on && r_in_range && *r_in_range && (current == picked || current == p_prev))
			*r_in_range = false;

		if (current->children) {
			if (current->collapsed)
				collapsed_above++;
			current = current->children;
			continue;
		}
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

void Tree::item_selected(int p_column, TreeItem *p_item) {
	if (p_column < 0 || p_column >= p_item->cells.size())
		return;
	if (select_mode == SELECT_MULTI) {
		if (!p_item->cells[p_column].selectable)
			return;
		p_item->cells[p_column].selected = true;
	} else {
		if (!select_single_item(p_item, root, p_column))
			return;
	}
	update();
}

void Tree::item_deselected(int p_column, TreeItem *p_item) {
	if (select_mode == SELECT_MULTI && p_column >= 0 && p_column < p_item->cells.size())
		p_item->cells[p_column].selected = false;
	update();
}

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
	ensure_cursor_is_visible();
	int col = get_selected_column();
	ERR_FAIL_INDEX_SQUEEZED_V(col, columns.size(), false);
	if (col >= s->cells.size())
		return false;
	const TreeItem::Cell &c = s->cells[col];
	if (!c.editable)
		return false;

	Rect2 rect = s->has_meta("__focus_rect") ? Rect2(s->get_meta("__focus_rect")) : Rect2();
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
			if (!ObjectDB::get_instance(id) || popup_edited_item != s)
				return true;
			item_edited(col, s);
			return true;
		}
		case TreeItem::CELL_MODE_RANGE:
		case TreeItem::CELL_MODE_RANGE_EXPRESSION:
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
			[[fallthrough]];
		case TreeItem::CELL_MODE_STRING: {
			Point2 p = get_global_pos() + rect.pos;
			Point2 ofs(real_to_int32_saturate(p.x), real_to_int32_saturate(p.y));
			text_editor->set_pos(ofs);
			text_editor->set_size(rect.size);
			text_editor->clear();
			bool numeric = c.mode != TreeItem::CELL_MODE_STRING;
			text_editor->set_text(numeric ? String::num(c.val, Math::step_decimals(c.step)) : c.text);
			text_editor->select_all();
			if (numeric) {
				value_editor->set_pos(ofs + Point2(0, real_to_int32_saturate(text_editor->get_size().height)));
				value_editor->set_size(Size2(rect.size.width, 1));
				value_editor->show_modal(false);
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
	edited_item = p_item;
	edited_col = p_column;
	emit_signal("item_edited");
}

void Tree::item_changed(int, TreeItem *) {
	update();
}

void Tree::set_value_evaluator(ValueEvaluator *p_evaluator) {
	value_evaluator_id = p_evaluator ? p_evaluator->get_instance_ID() : 0;
}

void Tree::text_editor_enter(String p_text) {
	text_editor->hide();
	value_editor->hide();
	if (!popup_edited_item)
		return;
	if (popup_edited_item_col < 0 || popup_edited_item_col >= columns.size() || popup_edited_item_col >= popup_edited_item->cells.size())
		return;
	TreeItem::Cell &c = popup_edited_item->cells[popup_edited_item_col];
	switch (c.mode) {
		case TreeItem::CELL_MODE_STRING:
			c.text = p_text;
			break;
		case TreeItem::CELL_MODE_RANGE: {
			double v = p_text.to_double();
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
	if (input && (input->is_key_pressed(KEY_ESCAPE) || input->is_key_pressed(KEY_ENTER) || input->is_key_pressed(KEY_RETURN)))
		return;
	if (value_editor->has_point(value_editor->get_local_mouse_pos()))
		return;
	text_editor_enter(text_editor->get_text());
}

void Tree::value_editor_changed(double p_value) {
	if (updating_value_editor || !popup_edited_item)
		return;
	if (popup_edited_item_col < 0 || popup_edited_item_col >= popup_edited_item->cells.size())
		return;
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
	if (drop_mode_flags == 0)
		drop_mode_over = nullptr;
	update();
}

Point2 Tree::get_scroll() const {
	Point2 ofs;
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

TreeItem *Tree::_search_item_text(TreeItem *p_at, const String &p_find, int *r_col, bool p_selectable, bool p_backwards) {
	TreeItem *from = p_at;
	while (from) {
		for (int i = 0; i < columns.size() && i < from->cells.size(); i++) {
			const TreeItem::Cell &c = from->cells[i];
			if (p_find.empty() || c.text.empty())
				continue;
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

/* ---- Tree: layout ---- */

// Every real-to-int conversion of the layout truncates toward zero and is
// defined for any input.
static inline int to_int(double p_value) {
	return real_to_int32_saturate(p_value);
}

/* The next item in display order below p_top (children unless collapsed,
 * then siblings, climbing), or null after the last: the walks need no stack. */
static inline TreeItem *next_shown(TreeItem *p_item, const TreeItem *p_top) {
	if (p_item->get_children() && !p_item->is_collapsed())
		return p_item->get_children();
	while (p_item && p_item != p_top) {
		if (p_item->get_next())
			return p_item->get_next();
		p_item = p_item->get_parent();
	}
	return nullptr;
}

void Tree::update_cache() {
	cache.font = get_font("font");
	cache.tb_font = get_font("title_button_font");
	cache.bg = get_stylebox("bg");
	cache.selected = get_stylebox("selected");
	cache.selected_focus = get_stylebox("selected_focus");
	cache.cursor = get_stylebox("cursor");
	cache.cursor_unfocused = get_stylebox("cursor_unfocused");
	cache.button_pressed = get_stylebox("button_pressed");
	cache.checked = get_icon("checked");
	cache.unchecked = get_icon("unchecked");
	cache.arrow_collapsed = get_icon("arrow_collapsed");
	cache.arrow = get_icon("arrow");
	cache.select_arrow = get_icon("select_arrow");
	cache.updown = get_icon("updown");
	cache.font_color = get_color("font_color");
	cache.font_color_selected = get_color("font_color_selected");
	cache.guide_color = get_color("guide_color");
	cache.drop_position_color = get_color("drop_position_color");
	cache.hseparation = get_constant("hseparation");
	cache.vseparation = get_constant("vseparation");
	cache.item_margin = get_constant("item_margin");
	cache.button_margin = get_constant("button_margin");
	cache.guide_width = get_constant("guide_width");
	cache.draw_relationship_lines = get_constant("draw_relationship_lines");
	cache.relationship_line_color = get_color("relationship_line_color");
	cache.scroll_border = get_constant("scroll_border");
	cache.scroll_speed = get_constant("scroll_speed");
	cache.title_button = get_stylebox("title_button_normal");
	cache.title_button_pressed = get_stylebox("title_button_pressed");
	cache.title_button_hover = get_stylebox("title_button_hover");
	cache.title_button_color = get_color("title_button_color");
	cache.font_height = cache.font.is_valid() ? to_int(cache.font->get_height()) : 0;
	v_scroll->set_custom_step(cache.font.is_valid() ? cache.font->get_height() : 0);
}

Ref<StyleBox> Tree::_bg() const {
	return cache.bg.is_valid() ? cache.bg : get_stylebox("bg");
}

int Tree::compute_item_height(TreeItem *p_item) const {
	if (hide_root && p_item == root)
		return 0;
	int height = cache.font_height;
	if (!p_item->may_be_tall)
		return height + cache.vseparation;
	const int count = MIN(columns.size(), p_item->cells.size());
	const TreeItem::Cell *cells = count ? p_item->cells.ptr() : nullptr;
	for (int i = 0; i < count; i++) {
		const TreeItem::Cell &c = cells[i];
		// The common row: a plain text cell without buttons adds nothing.
		if (c.mode == TreeItem::CELL_MODE_STRING && c.icon.is_null() && c.buttons.empty())
			continue;
		for (int j = 0; j < c.buttons.size(); j++)
			height = MAX(height, to_int(c.buttons[j].texture->get_size().height));
		switch (c.mode) {
			case TreeItem::CELL_MODE_CHECK:
				if (cache.checked.is_valid())
					height = MAX(height, to_int(cache.checked->get_size().height));
				[[fallthrough]];
			case TreeItem::CELL_MODE_STRING:
			case TreeItem::CELL_MODE_ICON:
			case TreeItem::CELL_MODE_CUSTOM: {
				if (c.icon.is_null())
					break;
				const Size2 s = c.get_icon_size();
				const int64_t w = to_int(s.width);
				int64_t h = to_int(s.height);
				if (c.icon_max_w > 0 && c.icon_max_w < w)
					h = h * c.icon_max_w / w;
				height = MAX(height, int(h));
			} break;
			default:
				break;
		}
	}
	return height + cache.vseparation;
}

int Tree::get_item_height(TreeItem *p_item) const {
	int total = 0;
	for (TreeItem *it = p_item; it; it = next_shown(it, p_item))
		total += _label_height(it);
	return total;
}

int Tree::get_column_width(int p_column) const {
	ERR_FAIL_INDEX_SQUEEZED_V(p_column, columns.size(), -1);
	if (!columns[p_column].expand)
		return columns[p_column].min_width;
	const Ref<StyleBox> bg = _bg();
	int area = to_int(get_size().width - (bg.is_valid() ? bg->get_minimum_size().width : 0));
	if (v_scroll->is_visible())
		area = to_int(area - v_scroll->get_combined_minimum_size().width);
	int expand_area = area;
	int expanding_columns = 0;
	int expanding_total = 0;
	for (int i = 0; i < columns.size(); i++) {
		if (!columns[i].expand) {
			expand_area -= columns[i].min_width;
		} else {
			expanding_total += columns[i].min_width;
			expanding_columns++;
		}
	}
	if (expand_area < expanding_total)
		return columns[p_column].min_width;
	ERR_FAIL_COND_SQUEEZED_V(expanding_columns == 0, -1);
	return int(int64_t(expand_area) * columns[p_column].min_width / expanding_total);
}

Size2 Tree::get_internal_min_size() const {
	const Ref<StyleBox> bg = _bg();
	const Point2 bg_ofs = bg.is_valid() ? bg->get_offset() : Point2();
	Size2 size(to_int(bg_ofs.x), to_int(bg_ofs.y));
	if (root)
		size.height += get_item_height(root);
	for (int i = 0; i < columns.size(); i++)
		size.width += columns[i].min_width;
	return size;
}

void Tree::update_scrollbars() {
	const Size2 size = get_size();
	const Ref<StyleBox> bg = _bg();
	const float top = bg.is_valid() ? bg->get_margin(MARGIN_TOP) : 0;
	const float bottom = bg.is_valid() ? bg->get_margin(MARGIN_BOTTOM) : 0;
	const int tbh = _get_title_button_height();
	const Size2 hmin = h_scroll->get_combined_minimum_size();
	const Size2 vmin = v_scroll->get_combined_minimum_size();

	v_scroll->set_begin(Point2(size.width - vmin.width, top));
	v_scroll->set_end(Point2(size.width, size.height - top - bottom));
	h_scroll->set_begin(Point2(0, size.height - hmin.height));
	h_scroll->set_end(Point2(size.width - vmin.width, size.height));

	const Size2 min = get_internal_min_size();
	if (size.height - hmin.height > min.height) {
		v_scroll->hide();
		cache.offset.y = 0;
	} else {
		v_scroll->show();
		v_scroll->set_max(min.height);
		v_scroll->set_page(size.height - hmin.height - tbh);
		cache.offset.y = v_scroll->get_val();
	}
	if (size.width - vmin.width > min.width) {
		h_scroll->hide();
		cache.offset.x = 0;
	} else {
		h_scroll->show();
		h_scroll->set_max(min.width);
		h_scroll->set_page(size.width - vmin.width);
		cache.offset.x = h_scroll->get_val();
	}
}

int Tree::get_item_offset(TreeItem *p_item) const {
	int ofs = show_column_titles ? _get_title_button_height() : 0;
	for (TreeItem *it = root; it; it = next_shown(it, root)) {
		if (it == p_item)
			return ofs;
		ofs += _label_height(it);
	}
	return 0;
}

Rect2 Tree::get_item_rect(TreeItem *p_item, int p_column) const {
	ERR_FAIL_NULL_V(p_item, Rect2());
	ERR_FAIL_COND_SQUEEZED_V(p_item->tree != this, Rect2());
	if (p_column == -1)
		return Rect2(0, get_item_offset(p_item), get_size().width, compute_item_height(p_item));
	ERR_FAIL_INDEX_SQUEEZED_V(p_column, columns.size(), Rect2());
	int x = 0;
	for (int i = 0; i < p_column; i++)
		x += get_column_width(i);
	return Rect2(x, get_item_offset(p_item), get_column_width(p_column), compute_item_height(p_item));
}

void Tree::ensure_cursor_is_visible() {
	if (!is_inside_tree() || !selected_item)
		return;
	const int y = get_item_offset(selected_item);
	const int h = compute_item_height(selected_item) + cache.vseparation;
	const int screen_h = to_int(get_size().height - h_scroll->get_combined_minimum_size().height);
	if (y + h > v_scroll->get_val() + screen_h)
		v_scroll->call_deferred("set_val", y + h - screen_h);
	else if (v_scroll->get_val() > y)
		v_scroll->set_val(y);
}

/* ---- Tree: drawing ---- */

Point2i Tree::_content_to_screen(const Point2 &p_pos, const Point2 &p_draw_ofs) const {
	return Point2i(to_int(p_pos.x) - to_int(cache.offset.x) + to_int(p_draw_ofs.x), to_int(p_pos.y) - to_int(cache.offset.y) + to_int(p_draw_ofs.y));
}

void Tree::draw_item_rect(const TreeItem::Cell &p_cell, const Rect2 &p_rect, const Color &p_color) {
	Rect2 rect = p_rect;
	const RID ci = get_canvas_item();
	if (p_cell.icon.is_valid()) {
		const Size2 s = p_cell.get_icon_size();
		int64_t w = to_int(s.width);
		int64_t h = to_int(s.height);
		if (p_cell.icon_max_w > 0 && p_cell.icon_max_w < w) {
			h = h * p_cell.icon_max_w / w;
			w = p_cell.icon_max_w;
		}
		p_cell.draw_icon(ci, Point2(rect.pos.x, rect.pos.y + (to_int(rect.size.y) - int(h)) / 2), Size2(w, h));
		rect.pos.x += int(w) + cache.hseparation;
		rect.size.x -= int(w) + cache.hseparation;
	}
	String text = p_cell.text;
	if (!p_cell.suffix.empty())
		text += " " + p_cell.suffix;
	const Ref<Font> &font = cache.font;
	const int y = to_int(rect.pos.y + Math::floor((rect.size.y - font->get_height()) * 0.5) + font->get_ascent());
	font->draw(ci, Point2(rect.pos.x, y), text, p_color, rect.size.x);
}

bool Tree::_draw_cell_contents(TreeItem *p_item, int p_column, const Rect2 &p_rect, const Color &p_color, int p_ascent, uint32_t p_id, uint64_t p_version) {
	const RID ci = get_canvas_item();
	const TreeItem::Cell &c = p_item->cells[p_column];
	const Ref<Font> &font = cache.font;
	const int text_y = p_rect.pos.y + p_ascent + to_int(Math::floor((p_rect.size.y - font->get_height()) * 0.5));
	// An icon at the right end, centred like the text.
	auto draw_right = [&](const Ref<Texture> &p_icon) {
		draw_texture(p_icon, Point2(p_rect.pos.x + p_rect.size.x - p_icon->get_width(), p_rect.pos.y + to_int(Math::floor((p_rect.size.y - p_icon->get_height()) * 0.5))));
	};
	switch (c.mode) {
		case TreeItem::CELL_MODE_STRING:
			draw_item_rect(c, p_rect, p_color);
			break;
		case TreeItem::CELL_MODE_CHECK: {
			const Ref<Texture> &box = c.checked ? cache.checked : cache.unchecked;
			draw_texture(box, Point2(p_rect.pos.x, p_rect.pos.y + (to_int(p_rect.size.y) - cache.checked->get_height()) / 2));
			Rect2 rest = p_rect;
			const int skip = cache.checked->get_width() + cache.hseparation;
			rest.pos.x += skip;
			rest.size.x -= skip;
			draw_item_rect(c, rest, p_color);
		} break;
		case TreeItem::CELL_MODE_RANGE:
		case TreeItem::CELL_MODE_RANGE_EXPRESSION: {
			if (!c.text.empty()) {
				if (!c.editable)
					break;
				String s = c.text.get_slicec(',', to_int(c.val));
				if (!c.suffix.empty())
					s += " " + c.suffix;
				font->draw(ci, Point2(p_rect.pos.x, text_y), s, p_color, p_rect.size.x - cache.select_arrow->get_width());
				draw_right(cache.select_arrow);
			} else {
				String s = String::num(c.val, Math::step_decimals(c.step));
				if (!c.suffix.empty())
					s += " " + c.suffix;
				font->draw(ci, Point2(p_rect.pos.x, text_y), s, p_color, p_rect.size.x - cache.updown->get_width());
				if (c.editable)
					draw_right(cache.updown);
			}
		} break;
		case TreeItem::CELL_MODE_ICON: {
			if (c.icon.is_null())
				break;
			const Size2 s = c.get_icon_size();
			int64_t w = to_int(s.width);
			int64_t h = to_int(s.height);
			if (c.icon_max_w > 0 && c.icon_max_w < w) {
				h = h * c.icon_max_w / w;
				w = c.icon_max_w;
			}
			const Point2 at(p_rect.pos.x + (to_int(p_rect.size.x) - int(w)) / 2, p_rect.pos.y + (to_int(p_rect.size.y) - int(h)) / 2);
			draw_texture_rect(c.icon, Rect2(at, Size2(w, h)), false);
		} break;
		case TreeItem::CELL_MODE_CUSTOM: {
			Object *target = c.custom_draw_obj ? ObjectDB::get_instance(c.custom_draw_obj) : nullptr;
			if (target) {
				const StringName callback = c.custom_draw_callback;
				Variant::CallError err;
				const Variant item = p_item;
				const Variant rect = Rect2(p_rect);
				const Variant *args[2] = { &item, &rect };
				target->call(callback, args, 2, err);
				// The callback may have freed the tree or changed the items.
				if (!ObjectDB::get_instance(p_id) || structure_version != p_version)
					return false;
			}
			const TreeItem::Cell &now = p_item->cells[p_column];
			if (now.editable) {
				Rect2 rest = p_rect;
				rest.size.x -= cache.select_arrow->get_width();
				draw_item_rect(now, rest, p_color);
				draw_right(cache.select_arrow);
			} else {
				draw_item_rect(now, p_rect, p_color);
			}
		} break;
	}
	return true;
}

bool Tree::_draw_row(const Point2i &p_pos, const Point2 &p_draw_ofs, int p_label_h, TreeItem *p_item, uint32_t p_id, uint64_t p_version) {
	const RID ci = get_canvas_item();
	const int label_h = p_label_h;
	if (!hide_folding && p_item->children) {
		const Ref<Texture> &a = p_item->collapsed ? cache.arrow_collapsed : cache.arrow;
		draw_texture(a, _content_to_screen(Point2(p_pos.x, p_pos.y + (label_h - a->get_height()) / 2), p_draw_ofs));
	}

	const int ascent = to_int(cache.font->get_ascent());
	const bool focused = has_focus();
	int ofs = p_pos.x + (hide_folding ? cache.hseparation : cache.item_margin);
	for (int i = 0; i < columns.size(); i++) {
		int w = get_column_width(i);
		if (i == 0) {
			w -= ofs;
			if (w <= 0) {
				ofs = get_column_width(0);
				continue;
			}
		} else {
			ofs += cache.hseparation;
			w -= cache.hseparation;
		}
		if (i >= p_item->cells.size())
			break;

		int bw = 0;
		const Vector<TreeItem::Cell::Button> &buttons = p_item->cells[i].buttons;
		const Size2 bp_min = cache.button_pressed->get_minimum_size();
		for (int j = buttons.size() - 1; j >= 0; j--) {
			const Ref<Texture> &b = buttons[j].texture;
			const Size2 s = b->get_size() + bp_min;
			const Point2i o = _content_to_screen(Point2(ofs + w - to_int(s.width), p_pos.y), p_draw_ofs);
			if (cache.click_type == Cache::CLICK_BUTTON && cache.click_item == p_item && cache.click_column == i && cache.click_index == j && !buttons[j].disabled)
				draw_style_box(cache.button_pressed, Rect2(o, s));
			const Point2 at = Point2(o) + Point2(0, to_int((label_h - s.height) * 0.5)) + cache.button_pressed->get_offset();
			draw_texture(b, at, buttons[j].disabled ? Color(1, 1, 1, 0.5) : Color(1, 1, 1, 1));
			w -= to_int(s.width) + cache.button_margin;
			bw += to_int(s.width) + cache.button_margin;
		}

		const TreeItem::Cell &c = p_item->cells[i];
		Rect2 item_rect(_content_to_screen(Point2(ofs, p_pos.y), p_draw_ofs), Size2(w, label_h));
		Rect2 cell_rect = item_rect;
		if (i != 0) {
			cell_rect.pos.x -= cache.hseparation;
			cell_rect.size.x += cache.hseparation;
		}
		VisualServer::get_singleton()->canvas_item_add_line(ci, Point2(cell_rect.pos.x, cell_rect.pos.y + cell_rect.size.y), Point2(cell_rect.pos.x + cell_rect.size.x, cell_rect.pos.y + cell_rect.size.y), cache.guide_color, 1);

		if (i == 0 && c.selected && select_mode == SELECT_ROW) {
			const Ref<StyleBox> &bg = cache.bg;
			const Rect2 row(to_int(bg->get_margin(MARGIN_LEFT)), item_rect.pos.y, to_int(get_size().width - bg->get_minimum_size().width), label_h);
			draw_style_box(focused ? cache.selected_focus : cache.selected, Rect2(row));
		}
		if (c.selected && select_mode != SELECT_ROW) {
			Rect2 box = item_rect;
			if (!c.text.empty()) {
				const int icon_w = to_int(c.get_icon_size().width);
				box.pos.x += icon_w;
				box.size.x -= icon_w;
			}
			if (focused) {
				draw_style_box(cache.selected_focus, Rect2(box));
				p_item->set_meta("__focus_rect", Rect2(box));
			} else {
				draw_style_box(cache.selected, Rect2(box));
			}
			if (text_editor->is_visible())
				text_editor->set_pos(get_global_pos() + Point2(box.pos));
		}
		if (c.custom_bg_color) {
			Rect2 r = item_rect;
			r.pos.x -= cache.hseparation;
			r.size.x += cache.hseparation;
			VisualServer *vs = VisualServer::get_singleton();
			if (!c.custom_bg_outline) {
				vs->canvas_item_add_rect(ci, Rect2(r), c.bg_color);
			} else {
				vs->canvas_item_add_rect(ci, Rect2(r.pos.x, r.pos.y, r.size.x, 1), c.bg_color);
				vs->canvas_item_add_rect(ci, Rect2(r.pos.x, r.pos.y + r.size.y - 1, r.size.x, 1), c.bg_color);
				vs->canvas_item_add_rect(ci, Rect2(r.pos.x, r.pos.y, 1, r.size.y), c.bg_color);
				vs->canvas_item_add_rect(ci, Rect2(r.pos.x + r.size.x - 1, r.pos.y, 1, r.size.y), c.bg_color);
			}
		}
		if (drop_mode_flags && drop_mode_over == p_item) {
			const Rect2 &r = cell_rect;
			const Color &dc = cache.drop_position_color;
			if (drop_mode_section == -1 || drop_mode_section == 0)
				draw_rect(Rect2(r.pos.x, r.pos.y, r.size.x, 1), dc);
			if (drop_mode_section == 0) {
				draw_rect(Rect2(r.pos.x, r.pos.y, 1, r.size.y), dc);
				draw_rect(Rect2(r.pos.x + r.size.x - 1, r.pos.y, 1, r.size.y), dc);
			}
			if (drop_mode_section == 1 || drop_mode_section == 0)
				draw_rect(Rect2(r.pos.x, r.pos.y + r.size.y, r.size.x, 1), dc);
		}
		const Color color = c.custom_color ? c.color : get_color(c.selected ? "font_color_selected" : "font_color");
		if (!_draw_cell_contents(p_item, i, item_rect, color, ascent, p_id, p_version))
			return false;

		if (i == 0)
			ofs = get_column_width(0);
		else
			ofs += w + bw;

		if (select_mode == SELECT_MULTI && selected_item == p_item && selected_col == i)
			draw_style_box(focused ? cache.cursor : cache.cursor_unfocused, Rect2(cell_rect));
	}
	return true;
}

int Tree::draw_item(const Point2i &p_pos, const Point2 &p_draw_ofs, const Size2 &p_draw_size, TreeItem *p_item) {
	/* The recursion of the drawing order kept as explicit frames, so a chain
	 * of any depth draws: each frame is an item whose children are being
	 * drawn, with its running total and the position of the next child. */
	struct Frame {
		TreeItem *item;
		Point2i pos;
		int label_h;
		int total;
		Point2i child_pos;
		TreeItem *child;
	};
	const uint32_t id = get_instance_ID();
	const uint64_t version = structure_version;
	const RID ci = get_canvas_item();
	std::vector<Frame> frames;
	frames.reserve(32);
	const int oy = to_int(cache.offset.y);
	const int bottom = to_int(Math::floor(p_draw_size.height)); // y > height exactly as for the real value

	// Starts one item: 1 when its frame was pushed, 0 with r_result set when
	// it returned at once, -2 when a callback ended the pass.
	auto enter = [&](const Point2i &p_at, TreeItem *p_it, int &r_result) -> int {
		if (p_at.y - oy > bottom) {
			r_result = -1;
			return 0;
		}
		Frame f;
		f.item = p_it;
		f.pos = p_at;
		f.label_h = _label_height(p_it);
		if (hide_root && p_it == root) {
			f.total = 0;
			f.child_pos = p_at;
		} else {
			if (f.label_h + p_at.y - oy > 0 && !_draw_row(p_at, p_draw_ofs, f.label_h, p_it, id, version))
				return -2;
			f.total = f.label_h;
			f.child_pos = Point2i(p_at.x + cache.item_margin, p_at.y + f.label_h);
		}
		f.child = p_it->collapsed ? nullptr : p_it->children;
		if (!f.child) {
			r_result = f.total; // a row without shown children needs no frame
			return 0;
		}
		frames.push_back(f);
		return 1;
	};

	int result = 0;
	int entered = enter(p_pos, p_item, result);
	if (entered == -2)
		return -1;
	if (entered == 0)
		return result;
	const bool lines = cache.draw_relationship_lines == 1;
	while (!frames.empty()) {
		Frame &f = frames.back();
		if (!f.child) {
			result = f.total;
			frames.pop_back();
			if (frames.empty())
				return result;
			Frame &parent = frames.back();
			if (result < 0 && !lines)
				return -1; // drawing stops for the whole walk
			parent.total += result;
			parent.child_pos.y += result;
			parent.child = parent.child->next;
			continue;
		}
		TreeItem *c = f.child;
		if (lines) {
			const int margin = hide_folding ? cache.hseparation : cache.item_margin;
			const int half = f.label_h / 2;
			const int aw = cache.arrow->get_width();
			const int ah = cache.arrow->get_height();
			Point2i anchor = _content_to_screen(Point2(f.child_pos.x + margin, f.child_pos.y + half), p_draw_ofs);
			if (c->children)
				anchor.x -= aw;
			const Point2i parent_at = _content_to_screen(Point2(f.pos.x + margin - aw / 2, f.pos.y + half + ah / 2), p_draw_ofs);
			VisualServer *vs = VisualServer::get_singleton();
			vs->canvas_item_add_line(ci, Point2(anchor), Point2(parent_at.x, anchor.y), cache.relationship_line_color, 1, false);
			vs->canvas_item_add_line(ci, Point2(parent_at.x, anchor.y), Point2(parent_at), cache.relationship_line_color, 1, false);
		}
		const Point2i at = f.child_pos;
		entered = enter(at, c, result);
		if (entered == -2)
			return -1;
		if (entered == 0) {
			Frame &p = frames.back();
			if (result < 0 && !lines)
				return -1;
			p.total += result;
			p.child_pos.y += result;
			p.child = p.child->next;
		}
	}
	return result;
}

void Tree::_draw_title_bar() {
	const int tbh = _get_title_button_height();
	int ofs = to_int(cache.bg->get_margin(MARGIN_LEFT));
	const RID ci = get_canvas_item();
	for (int i = 0; i < columns.size(); i++) {
		Ref<StyleBox> sb = cache.title_button;
		if (cache.click_type == Cache::CLICK_TITLE && cache.click_index == i)
			sb = cache.title_button_pressed;
		else if (cache.hover_type == Cache::CLICK_TITLE && cache.hover_index == i)
			sb = cache.title_button_hover;
		const int cw = get_column_width(i);
		const Rect2 tbrect(ofs - cache.offset.x, cache.bg->get_margin(MARGIN_TOP), cw, tbh);
		draw_style_box(sb, tbrect);
		const Ref<Font> &f = cache.tb_font;
		const Point2 at = tbrect.pos + Point2(to_int(sb->get_offset().x), to_int(f->get_ascent() + (tbh - f->get_height()) * 0.5));
		f->draw_halign(ci, at, HALIGN_CENTER, to_int(tbrect.size.width - sb->get_minimum_size().width), columns[i].title, cache.title_button_color);
		ofs = to_int(ofs + cw);
	}
}

void Tree::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
		case NOTIFICATION_THEME_CHANGED:
			update_cache();
			break;
		case NOTIFICATION_FOCUS_ENTER:
			focus_in_id = get_tree() ? get_tree()->get_last_event_id() : 0;
			break;
		case NOTIFICATION_MOUSE_EXIT:
			if (cache.hover_type != Cache::CLICK_NONE) {
				cache.hover_type = Cache::CLICK_NONE;
				update();
			}
			break;
		case NOTIFICATION_VISIBILITY_CHANGED:
			drag_touching = false;
			break;
		case NOTIFICATION_DRAG_BEGIN: {
			single_select_defer = nullptr;
			if (cache.scroll_speed > 0 && get_viewport()) {
				const Point2 mpos = get_viewport()->get_mouse_pos() - get_global_pos();
				if (Rect2(Point2(), get_size()).has_point(mpos)) {
					scrolling = true;
					set_fixed_process(true);
				}
			}
		} break;
		case NOTIFICATION_DRAG_END:
			drop_mode_flags = 0;
			scrolling = false;
			set_fixed_process(false);
			update();
			break;
		case NOTIFICATION_FIXED_PROCESS:
			_fixed_process();
			break;
		case NOTIFICATION_DRAW: {
			update_cache();
			update_scrollbars();
			const RID ci = get_canvas_item();
			VisualServer::get_singleton()->canvas_item_set_clip(ci, true);
			const Ref<StyleBox> bg_focus = get_stylebox("bg_focus");
			const Ref<StyleBox> &bg = cache.bg;
			Point2 draw_ofs = bg->get_offset();
			Size2 draw_size = get_size() - bg->get_minimum_size();
			draw_style_box(bg, Rect2(Point2(), get_size()));
			if (has_focus()) {
				VisualServer::get_singleton()->canvas_item_add_clip_ignore(ci, true);
				draw_style_box(bg_focus, Rect2(Point2(), get_size()));
				VisualServer::get_singleton()->canvas_item_add_clip_ignore(ci, false);
			}
			const int tbh = _get_title_button_height();
			if (show_column_titles) {
				draw_ofs.y += tbh;
				draw_size.height -= tbh;
			}
			if (root) {
				const uint32_t id = get_instance_ID();
				const uint64_t version = structure_version;
				draw_item(Point2i(), draw_ofs, draw_size, root);
				if (!ObjectDB::get_instance(id))
					return; // freed by a custom-draw callback
				if (structure_version != version) {
					// Redraw the new hierarchy once this pass has ended.
					call_deferred("update");
					return;
				}
			}
			if (show_column_titles)
				_draw_title_bar();
		} break;
	}
}

void Tree::_fixed_process() {
	if (drag_touching && drag_touching_deaccel) {
		const float step = get_fixed_process_delta_time();
		float pos = v_scroll->get_val() + drag_speed * step;
		bool clamped = false;
		if (pos < 0) {
			pos = 0;
			clamped = true;
		} else if (pos > v_scroll->get_max() - v_scroll->get_page()) {
			pos = v_scroll->get_max() - v_scroll->get_page();
			clamped = true;
		}
		v_scroll->set_val(pos);
		const float sgn = drag_speed < 0 ? -1 : 1;
		const float mag = Math::abs(drag_speed) - 1000 * step;
		drag_speed = sgn * mag;
		if (mag < 0 || clamped)
			_stop_touch();
	}
	if (scrolling && get_viewport()) {
		const Point2 mpos = get_viewport()->get_mouse_pos() - get_global_pos();
		const Size2 size = get_size();
		const float border = cache.scroll_border;
		Point2 d;
		for (int axis = 0; axis < 2; axis++) {
			const float v = axis ? mpos.y : mpos.x;
			const float len = axis ? size.height : size.width;
			float r = 0;
			if (v < border)
				r = v - border;
			else if (v > len - border)
				r = v - (len - border);
			(axis ? d.y : d.x) = r;
		}
		d *= cache.scroll_speed * get_fixed_process_delta_time();
		d += get_scroll();
		h_scroll->set_val(d.x);
		v_scroll->set_val(d.y);
	}
}

void Tree::_stop_touch() {
	set_fixed_process(false);
	drag_touching = false;
	drag_touching_deaccel = false;
}

/* ---- Tree: hit tests ---- */

bool Tree::_map_to_content(const Point2 &p_pos, Point2 &r_pos) const {
	const Ref<StyleBox> bg = _bg();
	Point2 pos = p_pos - (bg.is_valid() ? bg->get_offset() : Point2());
	if (show_column_titles)
		pos.y -= _get_title_button_height();
	if (pos.y < 0)
		return false;
	if (h_scroll->is_visible())
		pos.x += h_scroll->get_val();
	if (v_scroll->is_visible())
		pos.y += v_scroll->get_val();
	r_pos = pos;
	return true;
}

TreeItem *Tree::_find_item_at_pos(TreeItem *p_item, const Point2 &p_pos, int &r_column, int &r_height, int &r_section) const {
	/* The rows below p_item in display order, each taking its height off
	 * the position, as the nested form of the walk does. */
	Point2 pos = p_pos;
	r_height = 0;
	for (TreeItem *it = p_item; it; it = next_shown(it, p_item)) {
		if (hide_root && it == root)
			continue;
		const int h = _label_height(it);
		if (pos.y < h) {
			if (drop_mode_flags == DROP_MODE_ON_ITEM)
				r_section = 0;
			else if (drop_mode_flags == DROP_MODE_INBETWEEN)
				r_section = pos.y < h / 2 ? -1 : 1;
			else if (pos.y < h / 4)
				r_section = -1;
			else if (pos.y >= h * 3 / 4)
				r_section = 1;
			else
				r_section = 0;
			float x = pos.x;
			for (int i = 0; i < columns.size(); i++) {
				const int w = get_column_width(i);
				if (x < w) {
					r_column = i;
					return it;
				}
				x -= w;
			}
			return nullptr;
		}
		pos.y -= h;
		r_height += h;
	}
	return nullptr;
}

TreeItem *Tree::get_item_at_pos(const Point2 &p_pos) const {
	Point2 pos;
	if (!root || !_map_to_content(p_pos, pos))
		return nullptr;
	int col = 0, h = 0, section = 0;
	return _find_item_at_pos(root, pos, col, h, section);
}

int Tree::get_column_at_pos(const Point2 &p_pos) const {
	Point2 pos;
	if (!root || !_map_to_content(p_pos, pos))
		return -1;
	int col = 0, h = 0, section = 0;
	return _find_item_at_pos(root, pos, col, h, section) ? col : -1;
}

int Tree::get_drop_section_at_pos(const Point2 &p_pos) const {
	Point2 pos;
	if (!root || !_map_to_content(p_pos, pos))
		return -100;
	int col = 0, h = 0, section = 0;
	return _find_item_at_pos(root, pos, col, h, section) ? section : -100;
}

String Tree::get_tooltip(const Point2 &p_pos) const {
	Point2 pos;
	if (root && _map_to_content(p_pos, pos)) {
		int col = 0, h = 0, section = 0;
		TreeItem *it = _find_item_at_pos(root, pos, col, h, section);
		if (it && col < it->cells.size()) {
			const TreeItem::Cell &c = it->cells[col];
			return c.tooltip.empty() ? c.text : c.tooltip;
		}
	}
	return Control::get_tooltip(p_pos);
}

/* ---- Tree: input ---- */

int Tree::propagate_mouse_event(const Point2i &p_pos, int p_x_ofs, int p_y_ofs, bool p_doubleclick, TreeItem *p_item, int p_button, const InputModifierState &p_mod) {
	/* The rows below p_item in display order; the press goes to the row
	 * it lies on. Indentation grows by item_margin per level except below
	 * the hidden root. */
	Point2i pos = p_pos;
	int y_ofs = p_y_ofs;
	int total = 0;
	for (TreeItem *it = p_item; it; it = next_shown(it, p_item)) {
		const int label_h = _label_height(it);
		if (hide_root && it == root) {
			if (it == p_item)
				total += label_h;
			continue;
		}
		if (pos.y >= label_h) {
			pos.y -= label_h;
			y_ofs += label_h;
			total += label_h;
			continue;
		}
		int x_ofs = p_x_ofs;
		for (TreeItem *up = it; up != p_item && up->parent; up = up->parent)
			if (!(hide_root && up->parent == root))
				x_ofs += cache.item_margin;
		return _press_row(pos, x_ofs, y_ofs, p_doubleclick, it, p_button, p_mod);
	}
	return total;
}

int Tree::_press_row(const Point2i &p_pos, int p_x_ofs, int p_y_ofs, bool p_doubleclick, TreeItem *p_item, int p_button, const InputModifierState &p_mod) {
	const int label_h = compute_item_height(p_item) + cache.vseparation;
	if (range_click_timer->get_time_left() > 0 && p_item != range_item_last)
		return -1;

	if (!hide_folding && p_pos.x >= p_x_ofs && p_pos.x < p_x_ofs + cache.item_margin) {
		if (p_item->children)
			p_item->set_collapsed(!p_item->is_collapsed());
		return -1;
	}

	int x = p_pos.x;
	int col = -1;
	int col_ofs = 0;
	int col_width = 0;
	for (int i = 0; i < columns.size(); i++) {
		col_width = get_column_width(i);
		if (x > col_width) {
			col_ofs += col_width;
			x -= col_width;
			continue;
		}
		col = i;
		break;
	}
	if (col == -1 || col >= p_item->cells.size())
		return -1;
	int margin;
	if (col == 0) {
		margin = p_x_ofs + cache.item_margin;
		col_ofs += margin;
	} else {
		margin = cache.hseparation;
	}
	int w = col_width - margin;
	x -= margin;

	const bool already_selected = p_item->cells[col].selected;
	const bool already_cursor = p_item == selected_item && col == selected_col;

	const Vector<TreeItem::Cell::Button> &buttons = p_item->cells[col].buttons;
	for (int j = buttons.size() - 1; j >= 0; j--) {
		const int bw = to_int(buttons[j].texture->get_width() + cache.button_pressed->get_minimum_size().width);
		if (x > w - bw) {
			if (buttons[j].disabled) {
				pressed_button = -1;
				cache.click_type = Cache::CLICK_NONE;
			} else {
				pressed_button = j;
				cache.click_type = Cache::CLICK_BUTTON;
				cache.click_index = j;
				cache.click_id = buttons[j].id;
				cache.click_item = p_item;
				cache.click_column = col;
				update();
			}
			return -1;
		}
		w -= bw + cache.button_margin;
	}

	const bool left = p_button == BUTTON_LEFT;
	const bool right = p_button == BUTTON_RIGHT;
	if (left || (right && allow_rmb_select)) {
		const TreeItem::Cell &c = p_item->cells[col];
		if (p_doubleclick && (!c.editable || c.mode == TreeItem::CELL_MODE_ICON || c.mode == TreeItem::CELL_MODE_CUSTOM)) {
			_emit_in_walk("item_activated");
			return -1;
		}
		if (select_mode == SELECT_MULTI && p_mod.control) {
			if (c.selectable) {
				if (left && c.selected) {
					p_item->deselect(col);
					if (!_emit_in_walk("multi_selected", p_item, col, false))
						return -1;
				} else {
					p_item->select(col);
					if (!_emit_in_walk("multi_selected", p_item, col, true))
						return -1;
					if (right && !_emit_in_walk("item_rmb_selected", get_local_mouse_pos()))
						return -1;
				}
			}
		} else if (select_mode == SELECT_MULTI && p_mod.shift && c.selectable && selected_item && selected_item != p_item) {
			bool in_range = false;
			if (!select_single_item(p_item, root, col, selected_item, &in_range))
				return -1;
			if (right && !_emit_in_walk("item_rmb_selected", get_local_mouse_pos()))
				return -1;
			update();
		} else if (c.selectable) {
			if (select_mode == SELECT_MULTI && left && _count_selected_items(root) > 1) {
				single_select_defer = p_item;
				single_select_defer_column = col;
			} else if (right) {
				if (!c.selected && !select_single_item(p_item, root, col))
					return -1;
				if (!_emit_in_walk("item_rmb_selected", get_local_mouse_pos()))
					return -1;
			} else if (!select_single_item(p_item, root, col)) {
				return -1;
			}
			update();
		}
	}

	TreeItem::Cell &c = p_item->cells[col];
	if (!c.editable)
		return -1;

	bool bring_up = c.selected;
	if (single_select_cell_editing_only_when_already_selected)
		bring_up = c.selected && already_selected;
	const bool focus_press = get_tree() && get_tree()->get_last_event_id() == focus_in_id;
	const uint32_t id = get_instance_ID();
	const uint64_t version = structure_version;
	auto alive = [&]() { return ObjectDB::get_instance(id) && structure_version == version; };

	switch (c.mode) {
		case TreeItem::CELL_MODE_STRING:
			if (select_mode == SELECT_MULTI && (focus_press || !already_cursor))
				return -1;
			break;
		case TreeItem::CELL_MODE_CHECK:
			p_item->set_checked(col, !c.checked);
			item_edited(col, p_item);
			if (alive())
				click_handled = true;
			return -1;
		case TreeItem::CELL_MODE_RANGE:
		case TreeItem::CELL_MODE_RANGE_EXPRESSION:
			if (!c.text.empty()) {
				popup_menu->clear();
				const int count = c.text.get_slice_count(",");
				for (int i = 0; i < count; i++)
					popup_menu->add_item(c.text.get_slicec(',', i), i);
				popup_menu->set_size(Size2(w, 0));
				popup_menu->set_pos(get_global_pos() + Point2(col_ofs, _get_title_button_height() + p_y_ofs + label_h) - cache.offset);
				popup_menu->popup();
				popup_edited_item = p_item;
				popup_edited_item_col = col;
				bring_up = false;
				click_handled = true;
			} else if (x < w - label_h / 2) {
				if (select_mode == SELECT_MULTI && focus_press)
					bring_up = false;
				click_handled = true;
			} else {
				const bool upper = p_pos.y < label_h / 2;
				if (left) {
					if (range_click_timer->get_time_left() == 0) {
						range_up_last = upper;
						range_item_last = p_item;
						range_click_timer->set_one_shot(true);
						range_click_timer->set_wait_time(0.6);
						range_click_timer->start();
					} else if (upper != range_up_last) {
						return -1;
					}
					p_item->set_range(col, c.val + (upper ? c.step : -c.step));
				} else {
					p_item->set_range(col, upper ? c.max : c.min);
				}
				item_edited(col, p_item);
				if (!alive())
					return -1;
				bring_up = false;
				click_handled = true;
			}
			break;
		case TreeItem::CELL_MODE_ICON:
			return -1;
		case TreeItem::CELL_MODE_CUSTOM: {
			edited_item = p_item;
			edited_col = col;
			const Point2 at = get_global_pos() + Point2(col_ofs, _get_title_button_height() + p_y_ofs + label_h) - cache.offset;
			custom_popup_rect = Rect2(at, Size2(get_column_width(col), label_h));
			if (!_emit_in_walk("custom_popup_edited", x >= w - label_h / 2))
				return -1;
			item_edited(col, p_item);
			if (alive())
				click_handled = true;
			return -1;
		}
	}

	if (bring_up && left) {
		click_handled = true;
		popup_edited_item = p_item;
		popup_edited_item_col = col;
		pressing_for_editor = true;
	}
	return -1;
}

void Tree::_input_event(const InputEvent &p_event) {
	switch (p_event.type) {
		case InputEvent::KEY:
			_key_input(p_event);
			break;
		case InputEvent::MOUSE_MOTION:
			_motion_input(p_event);
			break;
		case InputEvent::MOUSE_BUTTON:
			_button_input(p_event);
			break;
		default:
			break;
	}
}

bool Tree::_move_cursor(TreeItem *p_item, int p_col, bool p_scroll) {
	selected_item = p_item;
	selected_col = p_col;
	const uint32_t id = get_instance_ID();
	emit_signal("cell_selected");
	if (!ObjectDB::get_instance(id))
		return false;
	update();
	if (p_scroll)
		ensure_cursor_is_visible();
	return true;
}

void Tree::_key_input(const InputEvent &p_event) {
	const InputEventKey &k = p_event.key;
	if (!k.pressed || k.mod.alt || k.mod.control || k.mod.meta || (k.mod.shift && k.unicode == 0) || !root)
		return;
	if (hide_root && !root->get_next_visible())
		return;
	const bool multi = select_mode == SELECT_MULTI;
	const int col = selected_col < 0 ? 0 : selected_col;
	const uint32_t id = get_instance_ID();
	auto alive = [&]() { return ObjectDB::get_instance(id) != nullptr; };
	auto edge = [&]() {
		if (!cursor_can_exit_tree)
			accept_event();
	};
	auto selectable_at = [&](TreeItem *p_it) { return col < p_it->cells.size() && p_it->cells[col].selectable; };
	// Selects the cell at the cursor column and scrolls it into view.
	auto select_and_show = [&](TreeItem *p_it) {
		p_it->select(col);
		if (!alive())
			return false;
		ensure_cursor_is_visible();
		return true;
	};

	switch (k.scancode) {
		case KEY_UP:
		case KEY_DOWN: {
			const bool up = k.scancode == KEY_UP;
			TreeItem *from;
			if (!selected_item) {
				if (up) {
					from = get_last_item();
					selected_col = 0;
				} else {
					from = hide_root ? root->get_next_visible() : root;
				}
			} else {
				from = up ? selected_item->get_prev_visible() : selected_item->get_next_visible();
				if (last_keypress != 0) {
					from = _search_item_text(from, incr_search, nullptr, true, up);
					if (!from) {
						accept_event();
						return;
					}
				}
			}
			const int cur = selected_col < 0 ? 0 : selected_col;
			if (multi) {
				if (!from) {
					if (!up)
						edge();
					return;
				}
				if (!_move_cursor(from, cur, true))
					return;
				accept_event();
				return;
			}
			while (from && !(cur < from->cells.size() && from->cells[cur].selectable))
				from = up ? from->get_prev_visible() : from->get_next_visible();
			if (!from) {
				if (!up)
					edge();
				return;
			}
			from->select(cur);
			if (!alive())
				return;
			ensure_cursor_is_visible();
			accept_event();
		} break;
		case KEY_RIGHT:
		case KEY_LEFT: {
			if (!selected_item)
				return;
			const bool r = k.scancode == KEY_RIGHT;
			if (select_mode == SELECT_ROW || (r ? selected_col >= columns.size() - 1 : selected_col <= 0)) {
				edge();
				return;
			}
			const int to = selected_col + (r ? 1 : -1);
			if (multi) {
				if (!_move_cursor(selected_item, to, r))
					return;
			} else {
				selected_item->select(to);
				if (!alive())
					return;
				update();
				if (r)
					ensure_cursor_is_visible();
			}
			accept_event();
		} break;
		case KEY_PAGEDOWN:
		case KEY_PAGEUP: {
			if (!selected_item)
				return;
			const bool down = k.scancode == KEY_PAGEDOWN;
			TreeItem *it = selected_item;
			int moved = 0;
			for (int i = 0; i < 10; i++) {
				TreeItem *n = down ? it->get_next_visible() : it->get_prev_visible();
				if (!n)
					break;
				it = n;
				moved++;
			}
			if (moved == 0)
				return;
			if (multi) {
				_move_cursor(it, selected_col, true);
				return;
			}
			while (it && !selectable_at(it))
				it = down ? it->get_next_visible() : it->get_prev_visible();
			if (!it) {
				edge();
				return;
			}
			select_and_show(it);
		} break;
		case KEY_SPACE: {
			if (!multi) {
				accept_event();
				return;
			}
			if (!selected_item)
				return;
			if (col < selected_item->cells.size()) {
				const TreeItem::Cell &c = selected_item->cells[col];
				TreeItem *it = selected_item;
				if (c.selectable && !c.selected) {
					it->select(col);
					if (!_emit_in_walk("multi_selected", it, col, true) && !alive())
						return;
				} else if (c.selected) {
					it->deselect(col);
					if (!_emit_in_walk("multi_selected", it, col, false) && !alive())
						return;
				}
			}
			accept_event();
		} break;
		case KEY_RETURN:
		case KEY_ENTER:
		case KEY_F2: {
			if (selected_item) {
				const bool edited = edit_selected();
				if (!alive())
					return;
				if (!edited) {
					emit_signal("item_activated");
					if (!alive())
						return;
				}
			}
			accept_event();
		} break;
		default:
			if (k.unicode > 0) {
				_do_incr_search(String::chr(CharType(k.unicode)));
				if (alive())
					accept_event();
			} else if (k.scancode != KEY_SHIFT) {
				last_keypress = 0;
			}
			break;
	}
}

void Tree::_do_incr_search(const String &p_add) {
	const uint64_t now = OS::get_singleton()->get_ticks_usec() / 1000;
	const uint64_t max_interval = uint64_t(int64_t(int(GLOBAL_DEF("gui/incr_search_max_interval_msec", 2000))));
	if (now - last_keypress > max_interval)
		incr_search = p_add;
	else
		incr_search += p_add;
	last_keypress = now;
	if (!root)
		return;
	int col = 0;
	TreeItem *it = _search_item_text(root, incr_search, &col, true);
	if (!it)
		return;
	const uint32_t id = get_instance_ID();
	it->select(col);
	if (ObjectDB::get_instance(id))
		ensure_cursor_is_visible();
}

void Tree::_motion_input(const InputEvent &p_event) {
	if (cache.font.is_null())
		update_cache();
	const InputEventMouseMotion &m = p_event.mouse_motion;
	const Point2 at(m.x, m.y);
	const Cache::ClickType old_type = cache.hover_type;
	const int old_index = cache.hover_index;

	Point2 p = at - _bg()->get_offset();
	cache.hover_type = Cache::CLICK_NONE;
	cache.hover_index = 0;
	if (show_column_titles && p.y - _get_title_button_height() < 0) {
		p.x += cache.offset.x;
		int len = 0;
		for (int i = 0; i < columns.size(); i++) {
			len += get_column_width(i);
			if (p.x < len) {
				cache.hover_type = Cache::CLICK_TITLE;
				cache.hover_index = i;
				update();
				break;
			}
		}
	}

	Point2 cp;
	if (drop_mode_flags && root && _map_to_content(at, cp)) {
		int col = 0, h = 0, section = 0;
		TreeItem *it = _find_item_at_pos(root, cp, col, h, section);
		if (it != drop_mode_over || section != drop_mode_section) {
			drop_mode_over = it;
			drop_mode_section = section;
			update();
		}
	}
	if (old_type != cache.hover_type || old_index != cache.hover_index)
		update();

	if (pressing_for_editor && popup_edited_item && popup_edited_item_col >= 0 && popup_edited_item_col < popup_edited_item->cells.size()) {
		const TreeItem::Cell &c = popup_edited_item->cells[popup_edited_item_col];
		if (c.mode == TreeItem::CELL_MODE_RANGE || c.mode == TreeItem::CELL_MODE_RANGE_EXPRESSION) {
			if (!range_drag_enabled) {
				if (at.distance_to(pressing_pos) > 2) {
					range_drag_enabled = true;
					range_drag_capture_pos = at;
					range_drag_base = c.val;
					Input::get_singleton()->set_mouse_mode(Input::MOUSE_MODE_CAPTURED);
				}
			} else {
				float d = -float(m.relative_y);
				d = (d < 0 ? -1.0f : 1.0f) * std::pow(std::fabs(d), 1.8f) * 0.1f;
				range_drag_base = float(CLAMP(range_drag_base + c.step * d, c.min, c.max));
				TreeItem *it = popup_edited_item;
				const int col = popup_edited_item_col;
				it->set_range(col, range_drag_base);
				const uint32_t id = get_instance_ID();
				item_edited(col, it);
				if (!ObjectDB::get_instance(id))
					return;
			}
		}
	}

	if (drag_touching && !drag_touching_deaccel) {
		drag_accum -= m.relative_y;
		v_scroll->set_val(drag_from + drag_accum);
		drag_speed = -m.speed_y;
	}
}

void Tree::_button_input(const InputEvent &p_event) {
	if (cache.font.is_null())
		update_cache();
	const InputEventMouseButton &b = p_event.mouse_button;
	if (!b.pressed) {
		if (b.button_index == BUTTON_LEFT)
			_release(p_event);
		return;
	}
	switch (b.button_index) {
		case BUTTON_WHEEL_UP:
			v_scroll->set_val(v_scroll->get_val() - v_scroll->get_page() / 8);
			return;
		case BUTTON_WHEEL_DOWN:
			v_scroll->set_val(v_scroll->get_val() + v_scroll->get_page() / 8);
			return;
		case BUTTON_LEFT:
		case BUTTON_RIGHT:
			break;
		default:
			return;
	}
	const bool left = b.button_index == BUTTON_LEFT;
	Point2 p = Point2(b.x, b.y) - _bg()->get_offset();
	cache.click_type = Cache::CLICK_NONE;
	if (show_column_titles)
		p.y -= _get_title_button_height();
	if (p.y < 0) {
		if (left) {
			p.x += cache.offset.x;
			int len = 0;
			for (int i = 0; i < columns.size(); i++) {
				len += get_column_width(i);
				if (len > p.x) {
					cache.click_type = Cache::CLICK_TITLE;
					cache.click_index = i;
					update();
					break;
				}
			}
		}
		return;
	}

	const bool usable_root = root && (root->children || !hide_root);
	if (usable_root) {
		blocked++;
		click_handled = false;
		pressing_for_editor = false;
		const uint32_t id = get_instance_ID();
		const Point2i at(to_int(p.x + cache.offset.x), to_int(p.y + cache.offset.y));
		propagate_mouse_event(at, 0, 0, b.doubleclick, root, b.button_index, b.mod);
		if (!ObjectDB::get_instance(id))
			return; // a handler freed the tree
		blocked--;
		if (pressing_for_editor)
			pressing_pos = Point2(b.x, b.y);
	}
	if (!left) {
		if (!usable_root && allow_rmb_select)
			emit_signal("empty_tree_rmb_selected", get_local_mouse_pos());
		return;
	}
	if (drag_touching_deaccel) {
		_stop_touch();
		drag_speed = 0;
		drag_from = 0;
	}
	if (!click_handled) {
		drag_speed = 0;
		drag_accum = 0;
		drag_from = v_scroll->get_val();
		drag_touching = OS::get_singleton()->has_touchscreen_ui_hint();
		drag_touching_deaccel = false;
		if (drag_touching)
			set_fixed_process(true);
	}
}

void Tree::_release(const InputEvent &p_event) {
	const InputEventMouseButton &b = p_event.mouse_button;
	const uint32_t id = get_instance_ID();
	if (single_select_defer) {
		TreeItem *d = single_select_defer;
		single_select_defer = nullptr;
		select_single_item(d, root, single_select_defer_column);
		if (!ObjectDB::get_instance(id))
			return;
	}
	range_click_timer->stop();

	if (pressing_for_editor) {
		pressing_for_editor = false;
		if (range_drag_enabled) {
			range_drag_enabled = false;
			Input::get_singleton()->set_mouse_mode(Input::MOUSE_MODE_VISIBLE);
			warp_mouse(range_drag_capture_pos);
		} else {
			// Without a selected item there is no cell to edit: it reads as
			// a release outside the focus rectangle.
			const Rect2 rect = selected_item ? Rect2(selected_item->get_meta("__focus_rect")) : Rect2();
			if (selected_item && rect.has_point(Point2(b.x, b.y)))
				edit_selected();
			else
				emit_signal("item_double_clicked");
			if (!ObjectDB::get_instance(id))
				return;
		}
	}

	if (cache.click_type == Cache::CLICK_BUTTON && cache.click_item) {
		emit_signal("button_pressed", cache.click_item, cache.click_column, cache.click_id);
		if (!ObjectDB::get_instance(id))
			return;
	}
	cache.click_type = Cache::CLICK_NONE;
	cache.click_index = -1;
	cache.click_id = -1;
	cache.click_item = nullptr;
	cache.click_column = 0;

	if (drag_touching) {
		if (drag_speed == 0) {
			_stop_touch();
		} else {
			drag_touching_deaccel = true;
		}
	}
	update();
}

void Tree::_range_click_timeout() {
	Input *in = Input::get_singleton();
	if (range_item_last && root && !range_drag_enabled && in && in->is_mouse_button_pressed(BUTTON_LEFT)) {
		Point2 pos = get_local_mouse_pos() - _bg()->get_offset();
		if (show_column_titles) {
			pos.y -= _get_title_button_height();
			if (pos.y < 0) {
				range_click_timer->stop();
				return;
			}
		}
		blocked++;
		click_handled = false;
		InputModifierState mod = {};
		const uint32_t id = get_instance_ID();
		propagate_mouse_event(Point2i(to_int(pos.x + cache.offset.x), to_int(pos.y + cache.offset.y)), 0, 0, false, root, BUTTON_LEFT, mod);
		if (!ObjectDB::get_instance(id))
			return;
		blocked--;
		if (range_click_timer->is_one_shot()) {
			range_click_timer->set_wait_time(0.05);
			range_click_timer->set_one_shot(false);
			range_click_timer->start();
		}
		if (!click_handled)
			range_click_timer->stop();
	} else {
		range_click_timer->stop();
	}
}

/* ---- Tree: construction and binding ---- */

Tree::Tree() {
	columns.resize(1);
	set_focus_mode(FOCUS_ALL);

	popup_menu = memnew(PopupMenu);
	popup_menu->hide();
	add_child(popup_menu);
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
