/* Tree's layout: the theme cache, row heights, column widths, the scroll
 * bars and the rectangles of items. */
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
#include "scene/gui/tree_walk.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/timer.h"
#include "scene/main/viewport.h"
#include "servers/visual_server.h"

/* ---- Tree: layout ---- */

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
	// Every row height starts from this value, so it must be refreshed with the font. Without a
	// font it is 0 and rows shrink to their icons and separation.
	cache.font_height = cache.font.is_valid() ? to_int(cache.font->get_height()) : 0;
	v_scroll->set_custom_step(cache.font.is_valid() ? cache.font->get_height() : 0);
}

// Falls back to the theme while the cache is still empty, which lets const methods measure before
// update_cache has run.
Ref<StyleBox> Tree::_bg() const {
	return cache.bg.is_valid() ? cache.bg : get_stylebox("bg");
}

int Tree::compute_item_height(TreeItem *p_item) const {
	if (hide_root && p_item == root)
		return 0;
	int height = cache.font_height;
	// Shortcut for rows not marked as tall: their cells are not looked at, so an icon or button
	// that needs more room counts only if may_be_tall is set.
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
				// A check cell can carry an icon as well, so it goes on to the icon measurement.
				[[fallthrough]];
			case TreeItem::CELL_MODE_STRING:
			case TreeItem::CELL_MODE_ICON:
			case TreeItem::CELL_MODE_CUSTOM: {
				if (c.icon.is_null())
					break;
				const Size2 s = c.get_icon_size();
				const int64_t w = to_int(s.width);
				int64_t h = to_int(s.height);
				// Scales the height with the limited width: a 64 by 48 icon limited to 32 counts
				// as 24 high. The condition implies that w is above 0, and 64 bits keep the
				// product from overflowing.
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

// Covers p_item and the rows shown below it, so what a collapsed item hides adds nothing.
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
	// The fixed columns are taken off first; what remains is shared among the expanding ones.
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
	// Too little room: the expanding columns keep their minimum width and the content becomes
	// wider than the tree.
	if (expand_area < expanding_total)
		return columns[p_column].min_width;
	ERR_FAIL_COND_SQUEEZED_V(expanding_columns == 0, -1);
	// Shares in proportion to the minimum widths. With 300 left and minimums of 50 and 100, the
	// columns get 100 and 200. Fractions are cut, so three equal columns in 100 get 33 each and
	// one pixel stays free.
	return int(int64_t(expand_area) * columns[p_column].min_width / expanding_total);
}

// Uses the minimum widths, not get_column_width, whose result depends on the vertical bar. So
// update_scrollbars can decide on the bars without its own outcome feeding back.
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
	// Room for the horizontal bar is reserved even while it is hidden, so neither bar's visibility
	// depends on the other. At height 200 with a bar of 12, content of 187 fits and content of 188
	// shows the bar.
	if (size.height - hmin.height > min.height) {
		v_scroll->hide();
		// A hidden bar must not leave a scroll behind, or presses, which add cache.offset, would
		// land on the wrong row.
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

// The result includes the title row but not the scroll. An item the walk never reaches, such as
// one inside a collapsed parent, gives 0.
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
	// Column -1 asks for the whole row across the tree's width. The rectangle is not shifted by
	// the scroll.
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
	// Scrolls just far enough to show the row's lower edge: a row at 500, 20 high, in a view of
	// 300 needs 220. This change is deferred, while scrolling up to the row's top below is
	// immediate.
	if (y + h > v_scroll->get_val() + screen_h)
		v_scroll->call_deferred("set_val", y + h - screen_h);
	else if (v_scroll->get_val() > y)
		v_scroll->set_val(y);
}
