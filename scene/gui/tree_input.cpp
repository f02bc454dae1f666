/* Tree's input: hit tests, presses on rows, keys, motion, buttons and their
 * release, incremental search and the range cells' repeat. Input stops as
 * soon as a handler freed the tree or changed its hierarchy. */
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

/* ---- Tree: hit tests ---- */

bool Tree::_map_to_content(const Point2 &p_pos, Point2 &r_pos) const {
	// Takes off the style box offset and the title row, then adds the scroll. With offset 4,
	// titles 20 high and scroll 100, a y of 50 becomes 126. r_pos is written only on success.
	const Ref<StyleBox> bg = _bg();
	Point2 pos = p_pos - (bg.is_valid() ? bg->get_offset() : Point2());
	if (show_column_titles)
		pos.y -= _get_title_button_height();
	// Tested before the scroll is added: with a scroll of 100, a point 5 above the rows would
	// otherwise turn into 95 and hit a row hidden behind the titles.
	if (pos.y < 0)
		return false;
	if (h_scroll->is_visible())
		pos.x += h_scroll->get_val();
	if (v_scroll->is_visible())
		pos.y += v_scroll->get_val();
	r_pos = pos;
	return true;
}

// r_height ends as the summed height of the rows above the hit. r_column is written only when a
// cell is found, so callers must look at the returned item before they use it.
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
			// For a row 20 high, INBETWEEN gives -1 for y below 10 and 1 from there on. With other
			// flags the quarters count: below 5 is -1, from 15 is 1, and the middle is 0.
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
			// Column widths are taken off x in turn: with widths 100 and 50, an x of 120 leaves 20
			// and lands in column 1. An x equal to the width belongs to the next column.
			float x = pos.x;
			for (int i = 0; i < columns.size(); i++) {
				const int w = get_column_width(i);
				if (x < w) {
					r_column = i;
					return it;
				}
				x -= w;
			}
			// Right of the last column there is no hit, although r_section has been set for the
			// row by now.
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

// -1, 0 and 1 are real sections, so -100 stands for "no row here" and can't be mistaken for a drop
// on an item.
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
		// A row may hold fewer cells than the tree has columns, hence the check on col. A cell
		// without a tooltip shows its own text.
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
	// Sums the rows passed over. It is returned when the press lies below the last row; a press on
	// a row returns _press_row's result instead.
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
		// Climbs from the row to p_item. With a margin of 16, a grandchild of a visible root gets
		// 32; under a hidden root the step to the root is skipped and it gets 16.
		int x_ofs = p_x_ofs;
		for (TreeItem *up = it; up != p_item && up->parent; up = up->parent)
			if (!(hide_root && up->parent == root))
				x_ofs += cache.item_margin;
		return _press_row(pos, x_ofs, y_ofs, p_doubleclick, it, p_button, p_mod);
	}
	return total;
}

// p_pos.y is relative to the row's top, p_x_ofs is the row's indentation and p_y_ofs its top in
// content coordinates. The result is -1 on every path; what the press did is told through
// click_handled, pressing_for_editor and the click fields of the cache.
int Tree::_press_row(const Point2i &p_pos, int p_x_ofs, int p_y_ofs, bool p_doubleclick, TreeItem *p_item, int p_button, const InputModifierState &p_mod) {
	const int label_h = compute_item_height(p_item) + cache.vseparation;
	// While the repeat timer runs, only the row whose arrow was pressed reacts, so a held button
	// that slides onto another row does not change that one.
	if (range_click_timer->get_time_left() > 0 && p_item != range_item_last)
		return -1;

	// The strip one item_margin wide after the indentation belongs to the fold arrow. It swallows
	// the press even for a row without children, so the cell is not selected from there.
	if (!hide_folding && p_pos.x >= p_x_ofs && p_pos.x < p_x_ofs + cache.item_margin) {
		if (p_item->children)
			p_item->set_collapsed(!p_item->is_collapsed());
		return -1;
	}

	// Finds the column, leaving x relative to it and its left edge in col_ofs. With widths 100 and
	// 60, an x of 130 gives column 1, x 30 and col_ofs 100.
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
	// The first column also holds the indentation and the fold strip. After this step x and w are
	// both measured from the start of the cell's content.
	if (col == 0) {
		margin = p_x_ofs + cache.item_margin;
		col_ofs += margin;
	} else {
		margin = cache.hseparation;
	}
	int w = col_width - margin;
	x -= margin;

	// Both flags must be read before the selection code below, which changes the very state they
	// record. They decide later whether the press may open an editor.
	const bool already_selected = p_item->cells[col].selected;
	const bool already_cursor = p_item == selected_item && col == selected_col;

	const Vector<TreeItem::Cell::Button> &buttons = p_item->cells[col].buttons;
	// Buttons are laid out from the right edge, the last one outermost. With w 100, two buttons 20
	// wide and a margin of 2, the last is hit above 80 and the first above 58.
	for (int j = buttons.size() - 1; j >= 0; j--) {
		const int bw = to_int(buttons[j].texture->get_width() + cache.button_pressed->get_minimum_size().width);
		if (x > w - bw) {
			// A disabled button still ends the press here, so the cell under it is neither
			// selected nor edited.
			if (buttons[j].disabled) {
				pressed_button = -1;
				cache.click_type = Cache::CLICK_NONE;
			} else {
				// The button is merely remembered; _release emits button_pressed from these
				// fields.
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
		// A double click activates the item unless the cell can be edited in place. Icon and
		// custom cells activate even when editable; other editable cells go on to selection and
		// editing.
		if (p_doubleclick && (!c.editable || c.mode == TreeItem::CELL_MODE_ICON || c.mode == TreeItem::CELL_MODE_CUSTOM)) {
			// A false result from this call ends the press at the places below, because p_item and
			// its cells may no longer be valid after a handler ran.
			_emit_in_walk("item_activated");
			return -1;
		}
		if (select_mode == SELECT_MULTI && p_mod.control) {
			if (c.selectable) {
				// Only a left press toggles a selected cell off. A right press with Control
				// selects it and then also reports item_rmb_selected.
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
			// The range lies between the cursor row and the pressed row. Without a cursor, or on
			// the cursor's own row, Shift has no effect and the plain case below applies.
			bool in_range = false;
			if (!select_single_item(p_item, root, col, selected_item, &in_range))
				return -1;
			if (right && !_emit_in_walk("item_rmb_selected", get_local_mouse_pos()))
				return -1;
			update();
		} else if (c.selectable) {
			// With several cells selected the selection is left whole while the button is down;
			// _release then reduces it to this cell.
			if (select_mode == SELECT_MULTI && left && _count_selected_items(root) > 1) {
				single_select_defer = p_item;
				single_select_defer_column = col;
			} else if (right) {
				// A right press on a selected cell keeps the whole selection, so a handler of
				// item_rmb_selected finds all of it still in place.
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

	// Read after the selection step, so a first press that selects the cell may also edit it. The
	// option in the next line demands that it was selected before the press.
	bool bring_up = c.selected;
	if (single_select_cell_editing_only_when_already_selected)
		bring_up = c.selected && already_selected;
	const bool focus_press = get_tree() && get_tree()->get_last_event_id() == focus_in_id;
	const uint32_t id = get_instance_ID();
	const uint64_t version = structure_version;
	// The instance lookup must come first: structure_version is a member and can't be read once
	// the tree is freed. A changed version means that p_item may be gone although the tree lives.
	auto alive = [&]() { return ObjectDB::get_instance(id) && structure_version == version; };

	switch (c.mode) {
		case TreeItem::CELL_MODE_STRING:
			// In multi selection, text is edited only by a press on the cell that already holds
			// the cursor, and not by the event recorded in focus_in_id.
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
			// The text of such a cell lists its choices: "Low,Mid,High" fills the popup with ids
			// 0, 1 and 2. The popup opens below the row, with the scroll taken off again since
			// p_y_ofs is in content coordinates.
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
				// Left of the arrows, which take the last label_h / 2 pixels: with w 80 and a row
				// 24 high, x below 68 is the value. bring_up stays set here, so the release edits
				// the value or a drag changes it.
				if (select_mode == SELECT_MULTI && focus_press)
					bring_up = false;
				click_handled = true;
			} else {
				// The upper half raises the value and the lower half reduces it. From 5 with a
				// step of 0.5, a left press gives 5.5 or 4.5; a right press jumps to the maximum
				// or minimum.
				const bool upper = p_pos.y < label_h / 2;
				if (left) {
					// The first press starts a one-shot wait of 0.6 seconds, which
					// _range_click_timeout turns into a fast repeat. If the pointer has moved to
					// the other half by then, click_handled stays false and the repeat stops.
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
			// The item, column and popup rectangle are set before the signal, so its handler can
			// already use them. The argument tells whether the press was on the arrow at the right
			// end.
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

	// The editor is armed here and opened by _release, which leaves _motion_input time to turn a
	// press on a range cell into a drag.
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

// Moves the cursor without selecting, as multi selection needs. Both fields are set before the
// signal, so handlers see the new position. A false result means the tree was freed and the caller
// must return at once.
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
	// Shift passes only together with a character, so capitals reach the search while Shift with
	// an arrow key is ignored.
	if (!k.pressed || k.mod.alt || k.mod.control || k.mod.meta || (k.mod.shift && k.unicode == 0) || !root)
		return;
	if (hide_root && !root->get_next_visible())
		return;
	const bool multi = select_mode == SELECT_MULTI;
	const int col = selected_col < 0 ? 0 : selected_col;
	const uint32_t id = get_instance_ID();
	auto alive = [&]() { return ObjectDB::get_instance(id) != nullptr; };
	// At the border the key is consumed unless the cursor may leave the tree; then it stays
	// unhandled and can serve to move the focus.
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
				// A running search makes the arrows jump between matches instead of rows. When
				// there is no further match the key is consumed and the cursor stays.
				if (last_keypress != 0) {
					from = _search_item_text(from, incr_search, nullptr, true, up);
					if (!from) {
						accept_event();
						return;
					}
				}
			}
			// Read again instead of using col, because the branch for a missing cursor may have
			// just reset selected_col.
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
			// Outside multi selection the cursor and the selection move together, so rows that
			// can't be selected in this column are skipped.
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
			// A page is ten visible rows, or as many as are left. If none is left the key is not
			// consumed.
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
			// Goes on in the same direction past unselectable rows. If it runs out of rows the old
			// selection is kept.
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
					// A false result with the tree still alive does not end the key handling:
					// nothing after this touches the item, and the key must still be accepted.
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
			// A character extends the search. Any other key that gets here ends it by clearing
			// last_keypress, except Shift, which is pressed on the way to a capital letter.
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
	// With an interval of 2000, "a" at 5000 ms and "b" at 6500 ms search for "ab"; a "c" at 9000
	// ms comes 2500 ms later and starts afresh.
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

	// Hover is worked out anew on each motion and compared with the old values further down, so
	// leaving the titles also triggers a redraw.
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
		// A null item is stored too, which clears the mark once the pointer is below the rows.
		// Over the titles the mapping fails and the last target remains.
		if (it != drop_mode_over || section != drop_mode_section) {
			drop_mode_over = it;
			drop_mode_section = section;
			update();
		}
	}
	if (old_type != cache.hover_type || old_index != cache.hover_index)
		update();

	// The cells may have changed since the press, so the remembered column is checked again before
	// it is used.
	if (pressing_for_editor && popup_edited_item && popup_edited_item_col >= 0 && popup_edited_item_col < popup_edited_item->cells.size()) {
		const TreeItem::Cell &c = popup_edited_item->cells[popup_edited_item_col];
		if (c.mode == TreeItem::CELL_MODE_RANGE || c.mode == TreeItem::CELL_MODE_RANGE_EXPRESSION) {
			if (!range_drag_enabled) {
				// Movement of up to 2 pixels still counts as a click and leads to the editor.
				// Beyond that the mouse is captured, and its position is kept for _release to
				// restore.
				if (at.distance_to(pressing_pos) > 2) {
					range_drag_enabled = true;
					range_drag_capture_pos = at;
					range_drag_base = c.val;
					Input::get_singleton()->set_mouse_mode(Input::MOUSE_MODE_CAPTURED);
				}
			} else {
				// Moving up raises the value, and faster motion counts for more: 1 pixel is 0.1
				// steps, 10 pixels are about 6.3. range_drag_base carries the running value, so
				// small motions add up whatever set_range stores.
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
		// The scroll is computed from the value at the press plus the whole way since: a finger
		// that moved up by 30 scrolls 30 further down.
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
	// Cleared on a press that reaches this point, so that the release can't report a button left
	// from an earlier click.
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

	// A hidden root without children shows no row, so it counts as an empty tree.
	const bool usable_root = root && (root->children || !hide_root);
	if (usable_root) {
		blocked++;
		click_handled = false;
		pressing_for_editor = false;
		const uint32_t id = get_instance_ID();
		// The scroll is added here, so the walk below works in content coordinates from the first
		// row on.
		const Point2i at(to_int(p.x + cache.offset.x), to_int(p.y + cache.offset.y));
		propagate_mouse_event(at, 0, 0, b.doubleclick, root, b.button_index, b.mod);
		// Must come before blocked is lowered, since that is a member of the tree a handler may
		// have freed.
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
	// Touch scrolling starts only if no cell took the press; otherwise dragging on a range value
	// would scroll the rows as well.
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
		// Cleared before the call, so a handler that causes another release does not select the
		// same item twice.
		single_select_defer = nullptr;
		select_single_item(d, root, single_select_defer_column);
		if (!ObjectDB::get_instance(id))
			return;
	}
	range_click_timer->stop();

	if (pressing_for_editor) {
		pressing_for_editor = false;
		// After a drag the value is already set, so the pointer goes back to where it was captured
		// and no editor opens.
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
		// A finger that rested before lifting stops the scrolling at once. Otherwise the flag
		// marks the glide, during which _motion_input no longer moves the scroll bar.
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
	// The repeat replays the press at the pointer's present position, and only while the left
	// button is held and no value drag is running.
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
		// The first replay comes after the 0.6 second wait; from here the timer fires every 0.05
		// seconds until it is stopped.
		if (range_click_timer->is_one_shot()) {
			range_click_timer->set_wait_time(0.05);
			range_click_timer->set_one_shot(false);
			range_click_timer->start();
		}
		// Nothing reacted under the pointer, for instance because it left the arrow or the row, so
		// the repeat ends.
		if (!click_handled)
			range_click_timer->stop();
	} else {
		range_click_timer->stop();
	}
}
