/* Tree's drawing: the rows with their cells, guides and buttons, the title
 * bar, the notifications that draw, and the touch scroll. Drawing stops as
 * soon as a callback freed the tree or changed its hierarchy. */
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

/* ---- Tree: drawing ---- */

Point2i Tree::_content_to_screen(const Point2 &p_pos, const Point2 &p_draw_ofs) const {
	// Each term becomes an integer on its own before the sum, so a fractional scroll offset shifts
	// every row by the same whole number of pixels. Content position 40 with offset 12 and draw
	// offset 5 lands at 40 - 12 + 5 = 33.
	return Point2i(to_int(p_pos.x) - to_int(cache.offset.x) + to_int(p_draw_ofs.x), to_int(p_pos.y) - to_int(cache.offset.y) + to_int(p_draw_ofs.y));
}

// Draws the icon at the left and the text with its suffix in the width that remains. The rectangle
// is in the tree's own drawing coordinates, with scrolling already applied. String cells, the
// label beside a check box and custom cells share this method.
void Tree::draw_item_rect(const TreeItem::Cell &p_cell, const Rect2 &p_rect, const Color &p_color) {
	Rect2 rect = p_rect;
	const RID ci = get_canvas_item();
	if (p_cell.icon.is_valid()) {
		const Size2 s = p_cell.get_icon_size();
		int64_t w = to_int(s.width);
		int64_t h = to_int(s.height);
		// The maximum width only shrinks an icon: 64x32 with a maximum of 16 gives h = 32 * 16 /
		// 64 = 8, then w = 16. The height has to be worked out first, while w still holds the old
		// width. The condition also guarantees that the divisor is above 0.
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
	// The font draws from its baseline, so the ascent is added to the centred top edge. In a
	// rectangle 24 high, a font of height 16 and ascent 12 has its baseline floor(4) + 12 = 16
	// below the top.
	const int y = to_int(rect.pos.y + Math::floor((rect.size.y - font->get_height()) * 0.5) + font->get_ascent());
	font->draw(ci, Point2(rect.pos.x, y), text, p_color, rect.size.x);
}

// Draws one cell by its mode, inside the rectangle left over after the row's buttons were placed.
// Only a custom cell runs foreign code, so only that case can return false; the caller must then
// leave without touching the tree or the item.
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
			// Both states are placed by the size of the checked texture, so toggling the cell
			// moves neither the box nor the label.
			draw_texture(box, Point2(p_rect.pos.x, p_rect.pos.y + (to_int(p_rect.size.y) - cache.checked->get_height()) / 2));
			Rect2 rest = p_rect;
			const int skip = cache.checked->get_width() + cache.hseparation;
			rest.pos.x += skip;
			rest.size.x -= skip;
			draw_item_rect(c, rest, p_color);
		} break;
		case TreeItem::CELL_MODE_RANGE:
		case TreeItem::CELL_MODE_RANGE_EXPRESSION: {
			// A range cell with text is a list of choices: the text is split at commas and the
			// value is the index, so "Low,Mid,High" with value 1 shows "Mid". Without text the
			// cell shows the number itself.
			if (!c.text.empty()) {
				if (!c.editable)
					break;
				String s = c.text.get_slicec(',', to_int(c.val));
				if (!c.suffix.empty())
					s += " " + c.suffix;
				font->draw(ci, Point2(p_rect.pos.x, text_y), s, p_color, p_rect.size.x - cache.select_arrow->get_width());
				draw_right(cache.select_arrow);
			} else {
				// The step decides the number of decimals, so a step of 0.01 shows two. The
				// arrow's width stays reserved in the text width below even when the cell is not
				// editable and no arrow is drawn.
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
			// The target is kept as an instance id, not a pointer, so an object freed in the
			// meantime is found as null and the cell is drawn without a callback.
			Object *target = c.custom_draw_obj ? ObjectDB::get_instance(c.custom_draw_obj) : nullptr;
			if (target) {
				// Copied because c refers into the item's cell array, which the script can change
				// while the call is running.
				const StringName callback = c.custom_draw_callback;
				Variant::CallError err;
				const Variant item = p_item;
				const Variant rect = Rect2(p_rect);
				const Variant *args[2] = { &item, &rect };
				// After this call the id has to be tested before structure_version, because the
				// version is a member of the tree and can't be read once the tree is gone.
				target->call(callback, args, 2, err);
				// The callback may have freed the tree or changed the items.
				if (!ObjectDB::get_instance(p_id) || structure_version != p_version)
					return false;
			}
			// The cell is looked up again, since the callback may have changed its contents or the
			// array that c points into. The item itself is still there: deleting it or changing
			// the columns would have raised structure_version.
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

// Draws one row, with p_pos in content coordinates before scrolling. Within a column the order is
// buttons, guide line, selection, background colour, drop marker, contents and cursor, and later
// steps paint over earlier ones. A false from a cell is passed up at once.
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
		// The indentation is taken out of the first column only: with a width of 100 and ofs at
		// 44, 56 remain. When the row is so deep that nothing remains, the cell is skipped and ofs
		// jumps to the second column's start, so the other columns stay aligned.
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

		// Collects the width taken by buttons, so that w + bw at the end of the loop is again the
		// full advance to the next column.
		int bw = 0;
		const Vector<TreeItem::Cell::Button> &buttons = p_item->cells[i].buttons;
		const Size2 bp_min = cache.button_pressed->get_minimum_size();
		// Buttons are placed from the right edge inwards, so the last one goes first. With w = 76,
		// two buttons 20 wide and a margin of 2, they start at ofs + 56 and ofs + 34, leaving w =
		// 32 and bw = 44.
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
		// Every column but the first gave up a separation at its left; cell_rect takes it back, so
		// that the guide line, drop marker and cursor cover that gap too.
		if (i != 0) {
			cell_rect.pos.x -= cache.hseparation;
			cell_rect.size.x += cache.hseparation;
		}
		VisualServer::get_singleton()->canvas_item_add_line(ci, Point2(cell_rect.pos.x, cell_rect.pos.y + cell_rect.size.y), Point2(cell_rect.pos.x + cell_rect.size.x, cell_rect.pos.y + cell_rect.size.y), cache.guide_color, 1);

		// In row mode a single box across the tree's inner width is drawn while the first column
		// is handled, so that the contents of all columns come on top of it.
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
			// An open text editor is a separate node and does not scroll with the canvas, so each
			// draw moves it to the selected cell. The box is relative to the tree, hence the added
			// global position.
			if (text_editor->is_visible())
				text_editor->set_pos(get_global_pos() + Point2(box.pos));
		}
		// Painted after the selection box and before the contents, so the colour lies over the one
		// and under the other. The outline form is four rectangles one pixel thick.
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
		// Section -1 marks a drop above the row with a top line, 1 a drop below it with a bottom
		// line, and 0 a drop on the item with all four sides.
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

		// The first column sets ofs instead of adding to it, because ofs began with the row's
		// indentation and not at the column's edge.
		if (i == 0)
			ofs = get_column_width(0);
		else
			ofs += w + bw;

		if (select_mode == SELECT_MULTI && selected_item == p_item && selected_col == i)
			draw_style_box(focused ? cache.cursor : cache.cursor_unfocused, Rect2(cell_rect));
	}
	return true;
}

// Returns the height in pixels of the item and its shown descendants, or -1 when drawing stopped
// early. Running past the bottom and being ended by a callback give the same -1, so a caller has
// to check the instance id and structure_version itself.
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
	// Row positions are integers, so y > 100.6 and y > 100 are the same test.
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
		// A hidden root takes no height and adds no indentation: its children start exactly where
		// it would have been.
		if (hide_root && p_it == root) {
			f.total = 0;
			f.child_pos = p_at;
		} else {
			// A row wholly above the visible area is not drawn, but its height still counts. With
			// y = 30, height 20 and scroll 60, 20 + 30 - 60 = -10, so only the total and the child
			// position advance.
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
	// With relationship lines on, the walk does not stop at the bottom edge, since a child below
	// it can still have a line running up to its parent through the visible rows.
	const bool lines = cache.draw_relationship_lines == 1;
	while (!frames.empty()) {
		Frame &f = frames.back();
		// All children are done, so the finished subtree's height moves the parent on to its next
		// child. For a row of 20 with two plain children of 20, total goes 20, 40, 60, and
		// child_pos.y advances by the same steps.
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
			// A child with children of its own has a folding arrow, so its line ends one arrow
			// width earlier. The connection is an elbow: across from the child to the parent's
			// arrow, then up to just below that arrow.
			if (c->children)
				anchor.x -= aw;
			const Point2i parent_at = _content_to_screen(Point2(f.pos.x + margin - aw / 2, f.pos.y + half + ah / 2), p_draw_ofs);
			VisualServer *vs = VisualServer::get_singleton();
			vs->canvas_item_add_line(ci, Point2(anchor), Point2(parent_at.x, anchor.y), cache.relationship_line_color, 1, false);
			vs->canvas_item_add_line(ci, Point2(parent_at.x, anchor.y), Point2(parent_at), cache.relationship_line_color, 1, false);
		}
		// Copied because enter may push a frame and make the vector reallocate, which would leave
		// f dangling. For the same reason the frame is fetched again below.
		const Point2i at = f.child_pos;
		entered = enter(at, c, result);
		if (entered == -2)
			return -1;
		// No frame was pushed for this child, so no later pop will advance the parent; it is done
		// here.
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

// The titles follow the horizontal scroll offset but not the vertical one, so they stay at the top
// while the rows move. A pressed title takes precedence over a hovered one.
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
			// Once a drag has begun, the press is no longer a click, so the postponed selection is
			// dropped.
			single_select_defer = nullptr;
			if (cache.scroll_speed > 0 && get_viewport()) {
				const Point2 mpos = get_viewport()->get_mouse_pos() - get_global_pos();
				// Automatic scrolling starts only for drags that begin with the pointer inside
				// this tree.
				if (Rect2(Point2(), get_size()).has_point(mpos)) {
					scrolling = true;
					set_fixed_process(true);
				}
			}
		} break;
		case NOTIFICATION_DRAG_END:
			// The flags last for a single drag and have to be set again for the next one.
			drop_mode_flags = 0;
			scrolling = false;
			set_fixed_process(false);
			update();
			break;
		case NOTIFICATION_FIXED_PROCESS:
			_fixed_process();
			break;
		case NOTIFICATION_DRAW: {
			// The cache comes first, because row heights, column drawing and the margins below all
			// read it.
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
				// The focus box may reach outside the item's clip rectangle, so clipping is
				// suspended for it and restored before the rows are drawn.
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
				// Both values are kept in locals because the tree may no longer exist when
				// draw_item returns. The id is again checked before the version member is read.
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
			// Drawn after the rows, so that a row scrolled partly under the title bar is covered
			// by it.
			if (show_column_titles)
				_draw_title_bar();
		} break;
	}
}

// Runs two independent jobs in each fixed step: the glide after a touch drag, and scrolling while
// something is dragged near an edge.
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
		// Sign and size are split so that the slowdown of 1000 pixels per second squared works
		// alike in both directions. At speed 300 and a step of 0.02 the list moves 6 pixels and
		// the speed falls to 280. A negative size means the movement has passed zero, which ends
		// the glide, as does reaching either end of the range.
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
		// Measures how far the pointer is into the border zone, negative towards the left or top
		// and positive towards the right or bottom. With a border of 20 and a length of 200,
		// position 5 gives -15, 195 gives 15 and 100 gives 0. The value keeps growing outside the
		// tree, so scrolling speeds up there.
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
		// The distance is scaled to this step before the current scroll position is added; the
		// other order would scale the position too.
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
