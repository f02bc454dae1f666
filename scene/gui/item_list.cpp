/* ItemList: the model and its operations, the lazy layout and the draw pass,
 * hit testing and tooltips, and the input handling. Signal handlers may
 * change the list while input is handled, so after every emission the input
 * code re-checks the index it goes on with against the entry count. */
#include "scene/gui/item_list.h"

#include <cmath>

#include "core/globals.h"
#include "core/math/real_to_int.h"
#include "core/object_type_db.h"
#include "core/os/os.h"
#include "servers/visual_server.h"

// Project setting for the type-ahead pause. The arrow keys in _keys read it without defining it,
// and the first typed character defines it with the default below.
static const char *INCR_SEARCH_SETTING = "gui/incr_search_max_interval_msec";
static const int INCR_SEARCH_DEFAULT_MSEC = 2000;
// Share of a page that one wheel step scrolls: a page of 200 moves by 25.
static const double WHEEL_PAGE_FRACTION = 0.125;

// Every real-to-int truncation of the layout: defined for any input.
static inline int to_int(double p_value) {
	return real_to_int32_saturate(p_value);
}

// The size the entry's picture takes before scaling: nothing without an icon, the region's size
// when the region has an area, else the whole texture's size.
Size2 ItemList::Item::get_icon_size() const {
	if (icon.is_null())
		return Size2();
	if (icon_region.has_area())
		return icon_region.to_rect2().size;
	return icon->get_size();
}

/* ---- Entries ---- */

void ItemList::add_item(const String &p_item, const Ref<Texture> &p_texture, bool p_selectable) {
	// The new entry goes to the end, so existing indexes stay valid. No geometry is computed here:
	// layout_dirty makes the next draw run _layout, and update() asks for that draw. The other
	// setters that affect size use the same pair.
	Item item;
	item.icon = p_texture;
	item.text = p_item;
	item.selectable = p_selectable;
	items.push_back(item);
	update();
	layout_dirty = true;
}

void ItemList::add_icon_item(const Ref<Texture> &p_item, bool p_selectable) {
	add_item(String(), p_item, p_selectable);
}

// Both macros expect the caller's parameter to be named p_idx. On an index outside the list they
// report an error and return from the calling method, so the lines after them may index items
// directly.
#define CHECK_IDX() ERR_FAIL_INDEX_SQUEEZED(p_idx, items.size())
#define CHECK_IDX_V(m_ret) ERR_FAIL_INDEX_SQUEEZED_V(p_idx, items.size(), m_ret)

void ItemList::set_item_text(int p_idx, const String &p_text) {
	CHECK_IDX();
	items[p_idx].text = p_text;
	update();
	layout_dirty = true;
}

String ItemList::get_item_text(int p_idx) const {
	CHECK_IDX_V(String());
	return items[p_idx].text;
}

void ItemList::set_item_icon(int p_idx, const Ref<Texture> &p_icon) {
	CHECK_IDX();
	items[p_idx].icon = p_icon;
	update();
	layout_dirty = true;
}

Ref<Texture> ItemList::get_item_icon(int p_idx) const {
	CHECK_IDX_V(Ref<Texture>());
	return items[p_idx].icon;
}

void ItemList::set_item_icon_region(int p_idx, const Rect2 &p_region) {
	CHECK_IDX();
	// Each component is truncated separately, so a region at 1.9 with width 16.7 is stored as 1
	// and 16. Reading the region back gives the truncated numbers.
	IconRegion &r = items[p_idx].icon_region;
	r.x = to_int(p_region.pos.x);
	r.y = to_int(p_region.pos.y);
	r.width = to_int(p_region.size.x);
	r.height = to_int(p_region.size.y);
	update();
	layout_dirty = true;
}

Rect2 ItemList::get_item_icon_region(int p_idx) const {
	CHECK_IDX_V(Rect2());
	return items[p_idx].icon_region.to_rect2();
}

void ItemList::set_item_tag_icon(int p_idx, const Ref<Texture> &p_tag_icon) {
	CHECK_IDX();
	items[p_idx].tag_icon = p_tag_icon;
	update();
	layout_dirty = true;
}

Ref<Texture> ItemList::get_item_tag_icon(int p_idx) const {
	CHECK_IDX_V(Ref<Texture>());
	return items[p_idx].tag_icon;
}

void ItemList::set_item_selectable(int p_idx, bool p_selectable) {
	CHECK_IDX();
	// Drawing does not depend on this flag, so no redraw is asked for. An entry that is already
	// selected stays selected; only later calls to select refuse it.
	items[p_idx].selectable = p_selectable;
}

bool ItemList::is_item_selectable(int p_idx) const {
	CHECK_IDX_V(false);
	return items[p_idx].selectable;
}

void ItemList::set_item_disabled(int p_idx, bool p_disabled) {
	CHECK_IDX();
	// Disabling halves the opacity of the icon and text but leaves the entry's size alone, so a
	// redraw is enough. The selected flag is not touched.
	items[p_idx].disabled = p_disabled;
	update();
}

bool ItemList::is_item_disabled(int p_idx) const {
	CHECK_IDX_V(false);
	return items[p_idx].disabled;
}

void ItemList::set_item_metadata(int p_idx, const Variant &p_metadata) {
	CHECK_IDX();
	items[p_idx].metadata = p_metadata;
	update();
	layout_dirty = true;
}

Variant ItemList::get_item_metadata(int p_idx) const {
	CHECK_IDX_V(Variant());
	return items[p_idx].metadata;
}

void ItemList::set_item_custom_bg_color(int p_idx, const Color &p_custom_bg_color) {
	CHECK_IDX();
	items[p_idx].custom_bg_color = p_custom_bg_color;
}

Color ItemList::get_item_custom_bg_color(int p_idx) const {
	CHECK_IDX_V(Color(0, 0, 0, 1));
	return items[p_idx].custom_bg_color;
}

void ItemList::set_item_tooltip_enabled(int p_idx, bool p_enabled) {
	CHECK_IDX();
	items[p_idx].tooltip_enabled = p_enabled;
}

bool ItemList::is_item_tooltip_enabled(int p_idx) const {
	CHECK_IDX_V(false);
	return items[p_idx].tooltip_enabled;
}

void ItemList::set_item_tooltip(int p_idx, const String &p_tooltip) {
	CHECK_IDX();
	items[p_idx].tooltip = p_tooltip;
	update();
	layout_dirty = true;
}

String ItemList::get_item_tooltip(int p_idx) const {
	CHECK_IDX_V(String());
	return items[p_idx].tooltip;
}

Rect2 ItemList::get_item_layout_rect(int p_idx) const {
	CHECK_IDX_V(Rect2());
	// Geometry from the last layout, in content coordinates: without the background's offset and
	// the scroll position. Layout runs only while drawing, so after a change the old rectangle is
	// returned until the next draw.
	return items[p_idx].layout_rect;
}

/* ---- Selection ---- */

void ItemList::select(int p_idx, bool p_single) {
	// Neither select nor unselect emits a signal; the input code emits after calling them, so a
	// change made by a direct call is silent. Entries that are disabled or not selectable are
	// refused without an error.
	CHECK_IDX();
	if (p_single || select_mode == SELECT_SINGLE) {
		if (!items[p_idx].selectable || items[p_idx].disabled)
			return;
		// Exclusive selection moves current along and cancels a pending scroll request. Callers
		// that want to scroll to the entry must therefore set scroll_to_current after this call.
		selected_rows.only(items, p_idx);
		current = p_idx;
		scroll_to_current = false;
	} else if (items[p_idx].selectable && !items[p_idx].disabled) {
		// Adding to a multiple selection leaves current where it was. The shift range in _click
		// relies on this: current stays the fixed end of the range while the entries are selected
		// one by one.
		selected_rows.set(items, p_idx, true);
	}
	update();
}

void ItemList::unselect(int p_idx) {
	CHECK_IDX();
	selected_rows.set(items, p_idx, false);
	// In single mode current goes with the selection; in multi mode the cursor stays on the entry,
	// so it can be toggled again from the keyboard.
	if (select_mode == SELECT_SINGLE)
		current = -1;
	update();
}

bool ItemList::is_selected(int p_idx) const {
	CHECK_IDX_V(false);
	return items[p_idx].selected;
}

Vector<int> ItemList::get_selected_items() {
	Vector<int> selected;
	for (int i = 0; i < items.size(); i++) {
		if (!items[i].selected)
			continue;
		selected.push_back(i);
		// Single mode reports at most one index, the first selected one.
		if (select_mode == SELECT_SINGLE)
			break;
	}
	return selected;
}

void ItemList::set_current(int p_current) {
	ERR_FAIL_INDEX_SQUEEZED(p_current, items.size());
	// In single mode being current means being selected, so the call goes through select, and a
	// disabled or unselectable entry leaves the old current in place. In multi mode only the
	// cursor moves and the selection is kept.
	if (select_mode == SELECT_SINGLE) {
		select(p_current, true);
	} else {
		current = p_current;
		update();
	}
}

/* ---- Order ---- */

void ItemList::move_item(int p_item, int p_to_pos) {
	ERR_FAIL_INDEX_SQUEEZED(p_item, items.size());
	// The target is an insertion position in the list as it is before the move, so the entry count
	// itself is allowed and means the end.
	ERR_FAIL_INDEX_SQUEEZED(p_to_pos, items.size() + 1);
	const int from = p_item;
	int to = p_to_pos;
	// The entry is copied before the removal, because remove destroys the one in the list.
	Item item = items[from];
	items.remove(from);
	selected_rows.forget();
	// Removing the entry shifts all later positions down by one. With A B C D, moving 0 to
	// position 3 becomes an insert at 2 and gives B C A D; moving 0 to position 4 becomes 3, which
	// equals the shortened count, and appends.
	if (from < to)
		to--;
	if (to < items.size())
		items.insert(to, item);
	else
		items.push_back(item);

	// Keeps current on the same entry. If it is the moved one it follows to the new place; entries
	// between the two places shift by one towards the gap. Moving 0 to 2 turns a current of 1 into
	// 0 and of 2 into 1; moving 3 to 1 turns 1 into 2 and 2 into 3.
	if (current == from)
		current = to;
	else if (from < to && current > from && current <= to)
		current--;
	else if (to < from && current >= to && current < from)
		current++;
	update();
}

void ItemList::remove_item(int p_idx) {
	CHECK_IDX();
	items.remove(p_idx);
	// Every operation here that shifts or drops indexes calls forget once the list has changed;
	// add_item only appends and does not need it.
	selected_rows.forget();
	update();
	layout_dirty = true;
	// A click waiting for its button release holds an index, which may name another entry or none
	// after the removal, so it is dropped.
	pending_single_select = -1;
}

void ItemList::clear() {
	items.clear();
	selected_rows.forget();
	current = -1;
	scroll_to_current = false;
	pending_single_select = -1;
	update();
	layout_dirty = true;
}

struct ItemListTextLess {
	_FORCE_INLINE_ bool operator()(const ItemList::Item &p_a, const ItemList::Item &p_b) const { return p_a.text < p_b.text; }
};

void ItemList::sort_items_by_text() {
	items.sort_custom<ItemListTextLess>();
	selected_rows.forget();
	update();
	layout_dirty = true;
	// The selected flags travel with the entries, but current is a plain index and still names the
	// old position. In single mode selecting the first flagged entry again brings current back in
	// line.
	if (select_mode != SELECT_SINGLE)
		return;
	for (int i = 0; i < items.size(); i++) {
		if (items[i].selected) {
			select(i, true);
			return;
		}
	}
}

// Linear search: answers the first entry whose metadata compares equal, or -1.
int ItemList::find_metadata(const Variant &p_metadata) const {
	for (int i = 0; i < items.size(); i++)
		if (items[i].metadata == p_metadata)
			return i;
	return -1;
}

/* ---- Settings ---- */

void ItemList::set_fixed_column_width(int p_size) {
	// Zero turns the fixed width off and lets each entry keep its measured width; a negative width
	// is rejected and the old value stays.
	ERR_FAIL_COND_SQUEEZED(p_size < 0);
	fixed_column_width = p_size;
	update();
	layout_dirty = true;
}

void ItemList::set_same_column_width(bool p_enable) {
	same_column_width = p_enable;
	update();
	layout_dirty = true;
}

void ItemList::set_max_text_lines(int p_lines) {
	// At least one line is required: the draw pass sizes its line caches by this number, and
	// _draw_top_text reads the first element for any text that is not empty.
	ERR_FAIL_COND_SQUEEZED(p_lines < 1);
	max_text_lines = p_lines;
	update();
	layout_dirty = true;
}

void ItemList::set_max_columns(int p_amount) {
	// Zero means no limit: _layout then takes as many columns as fit the width.
	ERR_FAIL_COND_SQUEEZED(p_amount < 0);
	max_columns = p_amount;
	update();
}

void ItemList::set_select_mode(SelectMode p_mode) {
	select_mode = p_mode;
	update();
}

void ItemList::set_icon_mode(IconMode p_mode) {
	icon_mode = p_mode;
	update();
	layout_dirty = true;
}

void ItemList::set_fixed_icon_size(const Size2 &p_size) {
	fixed_icon_size = p_size;
	update();
}

void ItemList::ensure_current_is_visible() {
	// Only a request. The scrolling happens in the draw notification, after the layout, because
	// the entry's rectangle may be out of date until then.
	scroll_to_current = true;
	update();
}

void ItemList::_scroll_changed(double p_value) {
	(void)p_value;
	update();
}

/* ---- Layout and drawing ---- */

Size2 ItemList::_scaled_icon_size(const Item &p_item) const {
	// A fixed icon size replaces the picture's own size, and the scale applies to either one.
	// Layout and drawing both go through here, so the reserved and the drawn box agree.
	return (_fixed_icon() ? fixed_icon_size : p_item.get_icon_size()) * icon_scale;
}

// Places all entries and sets up the scroll bar. The first loop measures each entry by itself; the
// second fills rows from left to right and starts over with fewer columns whenever a row does not
// fit p_fit_size. p_page is the visible height, against which the content height decides whether
// the bar shows.
void ItemList::_layout(int p_fit_size, float p_page, int p_font_height) {
	const Ref<Font> font = get_font("font");
	const int hseparation = get_constant("hseparation");
	const int vseparation = get_constant("vseparation");
	const int icon_margin = get_constant("icon_margin");
	const int line_separation = get_constant("line_separation");

	float max_column_width = 0;
	for (int i = 0; i < items.size(); i++) {
		Item &item = items[i];
		Size2 minsize;
		if (item.icon.is_valid()) {
			minsize = _scaled_icon_size(item);
			// The margin separates icon and text, so an entry with only an icon gets none.
			if (!item.text.empty()) {
				if (icon_mode == ICON_MODE_TOP)
					minsize.y += icon_margin;
				else
					minsize.x += icon_margin;
			}
		}
		if (!item.text.empty() && font.is_valid()) {
			const Size2 s = font->get_string_size(item.text);
			if (icon_mode == ICON_MODE_TOP) {
				minsize.x = MAX(minsize.x, s.x);
				// With the text below the icon, height is reserved for the full number of lines
				// however short the text is. Two lines with a separation of 2 and a font height of
				// 14 reserve 32.
				minsize.y += max_text_lines * (line_separation + p_font_height);
			} else {
				minsize.y = MAX(minsize.y, s.y);
				minsize.x += s.x;
			}
		}
		if (fixed_column_width > 0)
			minsize.x = fixed_column_width;
		max_column_width = MAX(max_column_width, minsize.x);
		item.layout_rect.size = minsize;
		// natural_rect keeps the measured size, while layout_rect gets stretched to its row and
		// column. Each attempt below starts from natural_rect again, and drawing uses the
		// difference in height to place icon and text.
		item.natural_rect.size = minsize;
	}

	// Without a limit the count starts at the largest int. If everything fits in one row it keeps
	// that value, so code that calculates with column_count must not overflow on it.
	column_count = max_columns > 0 ? max_columns : 2147483647;
	const int count = items.size();
	for (;;) {
		row_separators.clear();
		Vector2 ofs;
		int col = 0;
		int max_h = 0;
		bool all_fit = true;
		for (int i = 0; i < count; i++) {
			Item &item = items[i];
			// An entry crossing the right edge ends the attempt, and the number already placed in
			// this row becomes the new column count. With a fit width of 100, widths of 40 and a
			// separation of 4, the third entry would end at 128, so the next attempt uses 2
			// columns. The count drops each time, and at 1 the test is off, so the loop ends even
			// for an entry wider than the list.
			if (column_count > 1 && ofs.x + item.layout_rect.size.x > p_fit_size) {
				column_count = MAX(col, 1);
				all_fit = false;
				break;
			}
			item.layout_rect = item.natural_rect;
			if (same_column_width)
				item.layout_rect.size.x = max_column_width;
			item.layout_rect.pos = ofs;
			max_h = MAX(max_h, to_int(item.layout_rect.size.y));
			col++;
			// The row is full. The separator goes halfway into the gap, except after the last
			// entry, and all entries of the row get the height of the tallest. A first row 20 high
			// with a separation of 5 puts the line at 22 and the next row at 25.
			if (col == column_count) {
				if (i < count - 1)
					row_separators.push_back(to_int(max_h + vseparation / 2 + ofs.y));
				for (int j = i; j > i - col; j--)
					items[j].layout_rect.size.y = max_h;
				ofs.x = 0;
				ofs.y += max_h + vseparation;
				col = 0;
				max_h = 0;
			} else {
				ofs.x += item.layout_rect.size.x + hseparation;
			}
		}
		// Evens out the heights of a last row that is not full. After an abandoned attempt this
		// may touch other entries, but the next attempt rebuilds their rectangles from
		// natural_rect.
		for (int j = count - 1; j >= 0 && j >= count - col; j--)
			items[j].layout_rect.size.y = max_h;
		if (!all_fit)
			continue;
		// The maximum is never below the page, so equality means that all content is visible. The
		// bar is then hidden and moved back to the top, or the content would stay shifted with no
		// bar to move it.
		v_scroll->set_max(MAX(p_page, ofs.y + max_h));
		if (v_scroll->get_max() <= p_page) {
			v_scroll->set_val(0);
			v_scroll->hide();
		} else {
			v_scroll->show();
		}
		return;
	}
}

// Draws wrapped, centred text below an icon in two passes: the first finds where each line ends
// and how wide it is, the second draws. Lines break between any two characters, not at words. The
// caches must already hold max_text_lines elements, since they are written through raw pointers.
void ItemList::_draw_top_text(const Item &p_item, const Ref<Font> &p_font, const Point2 &p_at, int p_max_len, int p_font_height, const Color &p_color) {
	const int line_separation = get_constant("line_separation");
	const String &text = p_item.text;
	const int length = text.length();
	const CharType *chars = text.c_str();
	int *limits = line_limit_cache.ptr();
	int *sizes = line_size_cache.ptr();

	// Measuring stops once the reserved lines are full: what is past them is
	// never drawn, however long the text.
	int line = 0;
	int o = 0;
	for (int j = 0; j <= length && line < max_text_lines; j++) {
		const int cw = j < length ? to_int(p_font->get_char_size(chars[j], chars[j + 1]).width) : 0;
		// limits holds the index of the first character after the line, sizes the width up to
		// there. With a limit of 50 and characters 20 wide, the third one would reach 60, so the
		// first line gets limit 2 and width 40. The extra round at j == length closes the last
		// line.
		if (o + cw > p_max_len || j == length) {
			limits[line] = j;
			sizes[line] = o;
			line++;
			o = 0;
		} else {
			o += cw;
		}
	}

	const int lines = line;
	line = 0;
	float fo = 0;
	for (int j = 0; j < length; j++) {
		// Moves to the next line before drawing the character that starts it. Once all measured
		// lines are used the rest of the text is dropped.
		if (j == limits[line]) {
			line++;
			fo = 0;
			if (line >= lines)
				break;
		}
		// Each line is centred by half its unused width, halved as an integer: 5 spare pixels
		// shift it by 2. The floor keeps glyphs on whole pixels.
		const Point2 at = p_at + Vector2(fo + (p_max_len - sizes[line]) / 2, float(line * (p_font_height + line_separation))).floor();
		fo += p_font->draw_char(get_canvas_item(), at, chars[j], chars[j + 1], p_color);
	}
}

void ItemList::_draw_entries(const Ref<StyleBox> &p_bg, float p_width) {
	const bool focused = has_focus();
	const Ref<StyleBox> sbsel = get_stylebox(focused ? "selected_focus" : "selected");
	const Ref<StyleBox> cursor = get_stylebox(focused ? "cursor" : "cursor_unfocused");
	const Ref<Font> font = get_font("font");
	const Color font_color = get_color("font_color");
	const Color font_color_selected = get_color("font_color_selected");
	const int icon_margin = get_constant("icon_margin");
	const int font_height = font.is_valid() ? to_int(font->get_height()) : 0;
	const float ascent = font.is_valid() ? font->get_ascent() : 0;

	const Size2 size = get_size();
	const float scroll = float(v_scroll->get_val());
	Vector2 base_ofs = p_bg->get_offset();
	// The scroll offset is truncated so that entries move by whole pixels. base_ofs turns content
	// coordinates into control coordinates for everything drawn below.
	base_ofs.y -= to_int(scroll);
	// Right and bottom limit of the view in content coordinates: with a height of 200, a
	// background minimum of 10 and a scroll of 50, entries starting at 240 or below are skipped.
	const Size2 extent = size - p_bg->get_minimum_size() + Vector2(0, scroll);

	for (int i = 0; i < items.size(); i++) {
		const Item &item = items[i];
		Rect2 r = item.layout_rect;
		if (!(r.pos.x + r.size.x > 0 && r.pos.x < extent.x && r.pos.y + r.size.y > 0 && r.pos.y < extent.y))
			continue;
		// In a single column the highlight and the cursor span the whole row, not just the entry's
		// own width.
		if (column_count == 1)
			r.size.x = p_width - r.pos.x;

		Rect2 rcache = r;
		rcache.pos += base_ofs;
		// The selection box grows outwards by its own margins, so its inner area still matches the
		// entry. The custom background uses the same grown box, inset by 2 pixels on each side.
		if (sbsel.is_valid()) {
			rcache.pos.x -= sbsel->get_margin(MARGIN_LEFT);
			rcache.size.x += sbsel->get_margin(MARGIN_LEFT) + sbsel->get_margin(MARGIN_RIGHT);
			rcache.pos.y -= sbsel->get_margin(MARGIN_TOP);
			rcache.size.y += sbsel->get_margin(MARGIN_TOP) + sbsel->get_margin(MARGIN_BOTTOM);
			if (item.selected)
				draw_style_box(sbsel, rcache);
		}
		if (item.custom_bg_color.a > 0.001f)
			draw_rect(Rect2(rcache.pos + Vector2(2, 2), rcache.size - Vector2(4, 4)), item.custom_bg_color);

		const float h = item.layout_rect.size.y;
		const float w = item.layout_rect.size.x;
		const float nh = item.natural_rect.size.y;
		Vector2 text_ofs;
		if (item.icon.is_valid()) {
			const Size2 is = _scaled_icon_size(item);
			Vector2 p = item.layout_rect.pos + base_ofs;
			// h is the row's height and nh the entry's own. Spare height goes above the icon, but
			// never more than h - nh, so the text still fits below. With h 100, nh 80, an icon 40
			// high and a margin of 4, the icon starts at 20 and the text at 64.
			if (icon_mode == ICON_MODE_TOP) {
				p.x += std::floor((w - is.x) * 0.5f);
				p.y += MIN(std::floor((h - is.y) * 0.5f), h - nh);
				text_ofs.y = is.y + icon_margin + h - nh;
			} else {
				p.y += std::floor((h - is.y) * 0.5f);
				text_ofs.x = is.x + icon_margin;
			}
			Rect2 draw_at(p, is);
			// Fits the picture into the fixed box without distorting it: full height first, then
			// full width if that is too wide. A 64x16 picture in a 32x32 box would be 128 wide, so
			// it becomes 32x8 and is moved down by 12 to the middle.
			if (_fixed_icon()) {
				const Size2 a = item.get_icon_size() * icon_scale;
				int dw = to_int(is.y * a.x / a.y);
				int dh = to_int(is.y);
				if (dw > is.x) {
					dw = to_int(is.x);
					dh = to_int(a.y * dw / a.x);
				}
				draw_at.pos += Vector2(to_int((is.x - dw) * 0.5f), to_int((is.y - dh) * 0.5f));
				draw_at.size = Size2(dw, dh);
			}
			const Color modulate(1, 1, 1, item.disabled ? 0.5f : 1.0f);
			if (item.icon_region.has_area())
				draw_texture_rect_region(item.icon, draw_at, item.icon_region.to_rect2(), modulate);
			else
				draw_texture_rect(item.icon, draw_at, false, modulate);
		}
		if (item.tag_icon.is_valid())
			draw_texture(item.tag_icon, item.layout_rect.pos + base_ofs);

		if (!item.text.empty() && font.is_valid()) {
			// A string's measured height is the font's height: the width is
			// walked only when it is the clip length.
			Size2 s(0, font->get_height());
			int max_len;
			// max_len is the width the text may take: the fixed column width, the shared column
			// width, or else the text's own measured width.
			if (fixed_column_width > 0) {
				max_len = fixed_column_width;
			} else if (same_column_width) {
				max_len = to_int(item.layout_rect.size.x);
			} else {
				s = font->get_string_size(item.text);
				max_len = to_int(s.x);
			}
			Color modulate = item.selected ? font_color_selected : font_color;
			if (item.disabled)
				modulate.a *= 0.5f;
			if (icon_mode == ICON_MODE_TOP) {
				text_ofs.y += ascent;
				const Point2 at = text_ofs.floor() + base_ofs + item.layout_rect.pos;
				_draw_top_text(item, font, at, max_len, font_height, modulate);
			} else {
				text_ofs.y += (h - s.y) * 0.5f;
				text_ofs.y += ascent;
				const Point2 at = text_ofs.floor() + base_ofs + item.layout_rect.pos;
				// max_len lost its fraction in to_int: a text 57.6 wide gives 57, and the limit of
				// 58 covers it again.
				draw_string(font, at, item.text, modulate, max_len + 1);
			}
		}
		// In multi mode current can differ from the selected entries, so it gets a box of its own,
		// drawn over the entry.
		if (select_mode == SELECT_MULTI && i == current && cursor.is_valid())
			draw_style_box(cursor, Rect2(r.pos + base_ofs, r.size));
	}

	const Color guide_color = get_color("guide_color");
	const float left = p_bg->get_margin(MARGIN_LEFT);
	for (int i = 0; i < row_separators.size(); i++) {
		const float y = base_ofs.y + row_separators[i];
		draw_line(Point2(left, y), Point2(size.x - left, y), guide_color);
	}
}

void ItemList::_notification(int p_what) {
	if (p_what == NOTIFICATION_RESIZED) {
		layout_dirty = true;
		update();
		return;
	}
	if (p_what != NOTIFICATION_DRAW)
		return;

	VisualServer::get_singleton()->canvas_item_set_clip(get_canvas_item(), true);
	// With no background style an empty one stands in, so the margin and offset calls below need
	// no null check.
	Ref<StyleBox> bg = get_stylebox("bg");
	if (bg.is_null())
		bg = Ref<StyleBox>(memnew(StyleBoxEmpty));
	const int mw = to_int(v_scroll->get_minimum_size().x);
	v_scroll->set_anchor_and_margin(MARGIN_LEFT, ANCHOR_END, mw + bg->get_margin(MARGIN_RIGHT));
	v_scroll->set_anchor_and_margin(MARGIN_RIGHT, ANCHOR_END, bg->get_margin(MARGIN_RIGHT));
	v_scroll->set_anchor_and_margin(MARGIN_TOP, ANCHOR_BEGIN, bg->get_margin(MARGIN_TOP));
	v_scroll->set_anchor_and_margin(MARGIN_BOTTOM, ANCHOR_END, bg->get_margin(MARGIN_BOTTOM));

	const Size2 size = get_size();
	// The page must be set before _layout, which compares the content height with it, and before
	// the scroll request, which reads it back.
	const float page = size.y - bg->get_minimum_size().y;
	int width = to_int(size.x - bg->get_minimum_size().x);
	if (!v_scroll->is_hidden())
		width = to_int(width - mw - bg->get_margin(MARGIN_RIGHT));
	v_scroll->set_page(page);

	draw_style_box(bg, Rect2(Point2(), size));

	const Ref<Font> font = get_font("font");
	const int font_height = font.is_valid() ? to_int(font->get_height()) : 0;
	// Sized before any entry is drawn, because _draw_top_text does not check the bounds itself.
	line_limit_cache.resize(max_text_lines);
	line_size_cache.resize(max_text_lines);

	if (has_focus()) {
		// The focus frame is drawn with clipping suspended, so it may reach beyond the control's
		// rectangle.
		VisualServer::get_singleton()->canvas_item_add_clip_ignore(get_canvas_item(), true);
		draw_style_box(get_stylebox("bg_focus"), Rect2(Point2(), size));
		VisualServer::get_singleton()->canvas_item_add_clip_ignore(get_canvas_item(), false);
	}

	if (layout_dirty) {
		// The bar's width is taken off whether or not the bar is shown. The column count therefore
		// does not depend on its visibility, and showing it cannot force another layout.
		_layout(to_int(size.x - bg->get_minimum_size().x - mw), page, font_height);
		layout_dirty = false;
	}

	// Scrolls by the least amount that shows the entry. With a page of 100 at position 40 the view
	// ends at 140; an entry at 130 with height 20 ends at 150, so the new position is 50. An entry
	// above the view is put at its top edge.
	if (scroll_to_current && current >= 0 && current < items.size()) {
		const Rect2 &r = items[current].layout_rect;
		const int from = to_int(v_scroll->get_val());
		const int to = to_int(v_scroll->get_page() + from);
		if (from > r.pos.y)
			v_scroll->set_val(r.pos.y);
		else if (r.pos.y + r.size.y > to)
			v_scroll->set_val(r.pos.y + r.size.y - (to - from));
	}
	scroll_to_current = false;

	_draw_entries(bg, float(width));
}

// Takes content coordinates and answers the entry under the point, or -1. Without p_exact a miss
// answers the nearest entry instead, and -1 is left for an empty list.
int ItemList::_hit(const Point2 &p_pos, bool p_exact) const {
	const float control_width = get_size().x;
	int closest = -1;
	int closest_dist = 2147483647;
	// The column is counted along instead of taken modulo: this loop is the
	// whole cost of a hit test.
	const Item *entries = items.ptr();
	const int count = items.size();
	int column = 0;
	for (int i = 0; i < count; i++) {
		Rect2 r = entries[i].layout_rect;
		// The last column is widened so that the space to its right still belongs to the row. With
		// 3 columns this applies to entries 2, 5, 8 and so on; in a single column it is every
		// entry.
		if (column == column_count - 1) {
			r.size.x = control_width;
			column = 0;
		} else {
			column++;
		}
		const float right = r.pos.x + r.size.x;
		const float bottom = r.pos.y + r.size.y;
		if (r.pos.x <= p_pos.x && p_pos.x < right && r.pos.y <= p_pos.y && p_pos.y < bottom)
			return i;
		if (p_exact)
			continue;
		// Distance is the smallest gap along one axis, not the straight line: a point 3 left of an
		// entry and 40 above it counts as 3 away. On equal distances the earlier entry wins.
		float dist = 1e20f;
		if (p_pos.x < r.pos.x)
			dist = MIN(dist, r.pos.x - p_pos.x);
		if (p_pos.y < r.pos.y)
			dist = MIN(dist, r.pos.y - p_pos.y);
		if (p_pos.x >= right)
			dist = MIN(dist, p_pos.x - right);
		if (p_pos.y >= bottom)
			dist = MIN(dist, p_pos.y - bottom);
		// For ordinary numbers one of the four tests has held by now. Comparisons with NaN are all
		// false, so such a point counts as distance 0.
		if (dist == 1e20f)
			dist = 0;
		if (dist < closest_dist) {
			closest = i;
			closest_dist = to_int(dist);
		}
	}
	return closest;
}

int ItemList::get_item_at_pos(const Point2 &p_pos, bool p_exact) const {
	const Ref<StyleBox> bg = get_stylebox("bg");
	Vector2 pos = p_pos;
	// Undoes the shift used for drawing: the background's offset is removed and the scroll
	// position added. A y of 30 with an offset of 5 and a scroll of 100 looks up 125.
	if (bg.is_valid())
		pos -= bg->get_offset();
	pos.y += float(v_scroll->get_val());
	return _hit(pos, p_exact);
}

String ItemList::get_tooltip(const Point2 &p_pos) const {
	const int closest = get_item_at_pos(p_pos);
	if (closest == -1)
		return Control::get_tooltip(p_pos);
	const Item &item = items[closest];
	// Turning the tooltip off gives an empty string at once. Otherwise the entry's own tooltip
	// comes first, then its text, then the control's tooltip.
	if (!item.tooltip_enabled)
		return String();
	if (!item.tooltip.empty())
		return item.tooltip;
	if (!item.text.empty())
		return item.text;
	return Control::get_tooltip(p_pos);
}

/* ---- Input ---- */

bool ItemList::_click(const InputEvent &p_event) {
	// Handles a left or right press and answers whether it hit an entry. atpos stays in control
	// coordinates for the signals, while pos is converted for the hit test. Any click also ends a
	// running type-ahead.
	const InputEventMouseButton &b = p_event.mouse_button;
	const bool right = b.button_index == BUTTON_RIGHT;
	const Vector2 atpos(b.x, b.y);
	type_ahead = String();

	Vector2 pos = atpos;
	const Ref<StyleBox> bg = get_stylebox("bg");
	if (bg.is_valid())
		pos -= bg->get_offset();
	pos.y += float(v_scroll->get_val());
	const int i = _hit(pos, true);

	if (i < 0) {
		// A press on empty space clears the selection without a signal. It works on a copy of the
		// indexes, as unselect changes the flags.
		const Vector<int> selected = get_selected_items();
		for (int j = 0; j < selected.size(); j++)
			if (selected[j] < items.size())
				unselect(selected[j]);
		return false;
	}

	if (select_mode == SELECT_MULTI) {
		// Control on a selected entry takes just that entry out; control on an unselected one
		// passes the branches below and is added by the select call near the end.
		if (items[i].selected && b.mod.control) {
			unselect(i);
			emit_signal("multi_selected", i, false);
			return true;
		}
		// Shift selects everything between current and the clicked entry, both included and in
		// either direction. Both ends are fixed before the first signal, so a handler that moves
		// current does not change the range.
		if (b.mod.shift && current >= 0 && current < items.size() && current != i) {
			const int from = MIN(i, current);
			const int to = MAX(i, current);
			for (int j = from; j <= to; j++) {
				if (j >= items.size())
					return true; // a handler shortened the list
				const bool was_selected = items[j].selected;
				select(j, false);
				if (!was_selected)
					emit_signal("multi_selected", j, true);
			}
			if (right && i < items.size())
				emit_signal("item_rmb_selected", i, atpos);
			return true;
		}
		// A plain left press on a selected entry does not reduce the selection yet. _input_event
		// does so when the button is released, while mouse motion in between cancels it, which
		// leaves a multiple selection whole for dragging.
		if (!b.doubleclick && !b.mod.control && !right && items[i].selectable && !items[i].disabled && items[i].selected) {
			pending_single_select = i;
			return true;
		}
	}

	// A right click inside the selection keeps it as it is, so the signal's receiver can act on
	// all selected entries.
	if (items[i].selected && right) {
		emit_signal("item_rmb_selected", i, atpos);
		return true;
	}
	const bool was_selected = items[i].selected;
	// Without control the entry replaces the selection; with control in multi mode it is added.
	select(i, select_mode == SELECT_SINGLE || !b.mod.control);
	if (!was_selected) {
		if (select_mode == SELECT_SINGLE)
			emit_signal("item_selected", i);
		else
			emit_signal("multi_selected", i, true);
		if (i >= items.size())
			return true; // a handler shortened the list
	}
	if (right)
		emit_signal("item_rmb_selected", i, atpos);
	else if (b.doubleclick)
		emit_signal("item_activated", i);
	return true;
}

// Common step of the navigation keys. Callers may pass an index that is out of range, such as -2
// when nothing is current; it is answered with false and nothing changes.
bool ItemList::_move_to(int p_index) {
	if (p_index < 0 || p_index >= items.size())
		return false;
	set_current(p_index);
	// Must follow set_current: in single mode that goes through select, which clears the flag.
	scroll_to_current = true;
	update();
	accept_event();
	if (select_mode == SELECT_SINGLE)
		emit_signal("item_selected", current);
	return true;
}

/* The pause since the last typed character, in the tick count's width. */
static uint64_t since_msec(uint64_t p_then) {
	// The tick count is cut to 32 bits but subtracted in 64. When it starts over, now is smaller
	// than p_then and the difference wraps to a huge value, so the pause counts as expired.
	const uint64_t now = uint32_t(OS::get_singleton()->get_ticks_msec());
	return now - p_then;
}

void ItemList::_keys(const InputEvent &p_event) {
	const int count = items.size();
	if (p_event.is_action("ui_up") || p_event.is_action("ui_down")) {
		const bool up = p_event.is_action("ui_up");
		// Read, not defined: before any list was typed into it counts as 0.
		const Globals *globals = Globals::get_singleton();
		// Twice the typing interval, so a setting of 2000 leaves 4000 milliseconds in which the
		// arrows step between matches. The product is taken in 64 bits so that it cannot overflow.
		const int64_t search_window = globals ? int64_t(int(globals->get(INCR_SEARCH_SETTING))) * 2 : 0;
		// While the typed text is recent, up and down jump to the previous or next entry starting
		// with it, and the key is consumed even without a match. The arrows do not renew the time,
		// which counts from the last typed character.
		if (!type_ahead.empty() && search_window > 0 && since_msec(type_ahead_msec) < uint64_t(search_window)) {
			if (up) {
				// The start is limited to the list, as current may lie past its end. The loop
				// stops right after _move_to, whose signal may have changed the entries.
				for (int i = MIN(current - 1, count - 1); i >= 0; i--) {
					if (items[i].text.begins_with(type_ahead)) {
						_move_to(i);
						break;
					}
				}
			} else {
				for (int i = MAX(current + 1, 0); i < count; i++) {
					if (items[i].text.begins_with(type_ahead)) {
						_move_to(i);
						break;
					}
				}
			}
			accept_event();
			return;
		}
		// Up and down move by a whole row. When all entries share one row column_count may be the
		// largest int; both tests then fail, and the sum is never formed.
		if (up && current >= column_count)
			_move_to(current - column_count);
		else if (!up && current < count - column_count)
			_move_to(current + column_count);
		return;
	}
	if (p_event.is_action("ui_page_up") || p_event.is_action("ui_page_down")) {
		const int sign = p_event.is_action("ui_page_up") ? -1 : 1;
		type_ahead = String();
		// Tries a jump of four rows, then three, two and one, and takes the first that stays in
		// the list. With 3 columns, 10 entries and current 4, page down rejects 16, 13 and 10 and
		// lands on 7. The 64-bit product holds even the largest column count.
		for (int i = 4; i > 0; i--) {
			const int64_t index = int64_t(current) + sign * int64_t(i) * column_count;
			if (index >= 0 && index < count) {
				_move_to(int(index));
				return;
			}
		}
		return;
	}
	if (p_event.is_action("ui_left")) {
		type_ahead = String();
		// Left and right stay inside the row: the first column does not go left and the last does
		// not go right.
		if (current % column_count != 0)
			_move_to(current - 1);
		return;
	}
	if (p_event.is_action("ui_right")) {
		type_ahead = String();
		if (current % column_count != column_count - 1)
			_move_to(current + 1);
		return;
	}
	if (p_event.is_action("ui_cancel")) {
		type_ahead = String();
		return;
	}
	if (p_event.is_action("ui_select")) {
		// Only multi mode toggles by key. Deselecting works for a disabled entry too; selecting
		// one does not.
		if (select_mode != SELECT_MULTI || current < 0 || current >= count)
			return;
		const Item &item = items[current];
		if (item.selectable && !item.disabled && !item.selected) {
			select(current, false);
			emit_signal("multi_selected", current, true);
		} else if (item.selected) {
			unselect(current);
			emit_signal("multi_selected", current, false);
		}
		return;
	}
	if (p_event.is_action("ui_accept")) {
		type_ahead = String();
		if (current >= 0 && current < count)
			emit_signal("item_activated", current);
		return;
	}
	// The action branches above all return, so a character whose key is bound to one of those
	// actions never becomes part of the typed text.
	if (p_event.type != InputEvent::KEY || p_event.key.unicode == 0)
		return;

	// Going through int64_t keeps the sign before the unsigned conversion: a negative setting
	// becomes a huge interval, and the typed text then never expires by time.
	const uint64_t interval = uint64_t(int64_t(int(GLOBAL_DEF(INCR_SEARCH_SETTING, INCR_SEARCH_DEFAULT_MSEC))));
	const uint64_t now = uint32_t(OS::get_singleton()->get_ticks_msec());
	if (now - type_ahead_msec > interval)
		type_ahead = String();
	type_ahead_msec = now;
	type_ahead += String::chr(CharType(p_event.key.unicode));
	// Each character searches again from the top with the longer prefix: with apple and apricot,
	// "ap" finds the first and "apr" the second. Without a match current stays, and the text is
	// kept until it expires or another key or click resets it.
	for (int i = 0; i < count; i++) {
		if (!items[i].text.begins_with(type_ahead))
			continue;
		set_current(i);
		scroll_to_current = true;
		update();
		if (select_mode == SELECT_SINGLE)
			emit_signal("item_selected", current);
		return;
	}
}

void ItemList::_input_event(const InputEvent &p_event) {
	// Settles a press that _click put off. Motion drops it; the release of the left button makes
	// that entry the only selected one. Both end the event here.
	if (pending_single_select >= 0) {
		if (p_event.type == InputEvent::MOUSE_MOTION) {
			pending_single_select = -1;
			return;
		}
		if (p_event.type == InputEvent::MOUSE_BUTTON && p_event.mouse_button.button_index == BUTTON_LEFT && !p_event.mouse_button.pressed) {
			const int index = pending_single_select;
			select(index, true);
			emit_signal("multi_selected", index, true);
			pending_single_select = -1;
			return;
		}
	}

	if (p_event.type == InputEvent::MOUSE_BUTTON && p_event.mouse_button.pressed) {
		const int button = p_event.mouse_button.button_index;
		if (button == BUTTON_LEFT || (button == BUTTON_RIGHT && allow_rmb_select)) {
			// A click that hit an entry ends here; one on empty space goes on.
			if (_click(p_event))
				return;
		}
		if (button == BUTTON_WHEEL_UP)
			v_scroll->set_val(v_scroll->get_val() - v_scroll->get_page() * WHEEL_PAGE_FRACTION);
		else if (button == BUTTON_WHEEL_DOWN)
			v_scroll->set_val(v_scroll->get_val() + v_scroll->get_page() * WHEEL_PAGE_FRACTION);
	}

	// Presses that were not used up by an entry also get here, so actions bound to them still
	// work. An empty list skips the key handling altogether.
	if (p_event.is_pressed() && items.size() > 0)
		_keys(p_event);
}

/* ---- Construction and registration ---- */

ItemList::ItemList() {
	// The bar is added as a child, so the node tree frees it and the destructor has nothing to do.
	v_scroll = memnew(VScrollBar);
	v_scroll->set_h_size_flags(0);
	add_child(v_scroll);
	layout_dirty = true;
	// Connected by name, which works because _bind_methods registers _scroll_changed. Each scroll
	// step then only asks for a redraw; the layout is not rebuilt.
	v_scroll->connect("value_changed", this, "_scroll_changed");
	set_focus_mode(FOCUS_ALL);
}

ItemList::~ItemList() {
}

void ItemList::_bind_methods() {
	typedef ObjectTypeDB DB;
	// Values after the method pointer are defaults for the last parameters, in order: here an
	// empty texture and selectable set to true.
	DB::bind_method("add_item", &ItemList::add_item, Variant(), true);
	DB::bind_method("add_icon_item", &ItemList::add_icon_item, true);
	DB::bind_method("set_item_text", &ItemList::set_item_text);
	DB::bind_method("get_item_text", &ItemList::get_item_text);
	DB::bind_method("set_item_icon", &ItemList::set_item_icon);
	DB::bind_method("get_item_icon:Texture", &ItemList::get_item_icon);
	DB::bind_method("set_item_icon_region", &ItemList::set_item_icon_region);
	DB::bind_method("get_item_icon_region", &ItemList::get_item_icon_region);
	DB::bind_method("set_item_selectable", &ItemList::set_item_selectable);
	DB::bind_method("is_item_selectable", &ItemList::is_item_selectable);
	DB::bind_method("set_item_disabled", &ItemList::set_item_disabled);
	DB::bind_method("is_item_disabled", &ItemList::is_item_disabled);
	DB::bind_method("set_item_metadata", &ItemList::set_item_metadata);
	DB::bind_method("get_item_metadata", &ItemList::get_item_metadata);
	DB::bind_method("set_item_custom_bg_color", &ItemList::set_item_custom_bg_color);
	DB::bind_method("get_item_custom_bg_color", &ItemList::get_item_custom_bg_color);
	DB::bind_method("set_item_tooltip_enabled", &ItemList::set_item_tooltip_enabled);
	DB::bind_method("is_item_tooltip_enabled", &ItemList::is_item_tooltip_enabled);
	DB::bind_method("set_item_tooltip", &ItemList::set_item_tooltip);
	DB::bind_method("get_item_tooltip", &ItemList::get_item_tooltip);
	DB::bind_method("select", &ItemList::select, true);
	DB::bind_method("unselect", &ItemList::unselect);
	DB::bind_method("is_selected", &ItemList::is_selected);
	DB::bind_method("get_selected_items", &ItemList::get_selected_items);
	DB::bind_method("get_item_count", &ItemList::get_item_count);
	DB::bind_method("remove_item", &ItemList::remove_item);
	DB::bind_method("clear", &ItemList::clear);
	DB::bind_method("sort_items_by_text", &ItemList::sort_items_by_text);
	DB::bind_method("set_fixed_column_width", &ItemList::set_fixed_column_width);
	DB::bind_method("get_fixed_column_width", &ItemList::get_fixed_column_width);
	DB::bind_method("set_same_column_width", &ItemList::set_same_column_width);
	DB::bind_method("is_same_column_width", &ItemList::is_same_column_width);
	DB::bind_method("set_max_text_lines", &ItemList::set_max_text_lines);
	DB::bind_method("get_max_text_lines", &ItemList::get_max_text_lines);
	DB::bind_method("set_max_columns", &ItemList::set_max_columns);
	DB::bind_method("get_max_columns", &ItemList::get_max_columns);
	DB::bind_method("set_select_mode", &ItemList::set_select_mode);
	DB::bind_method("get_select_mode", &ItemList::get_select_mode);
	DB::bind_method("set_icon_mode", &ItemList::set_icon_mode);
	DB::bind_method("get_icon_mode", &ItemList::get_icon_mode);
	DB::bind_method("set_fixed_icon_size", &ItemList::set_fixed_icon_size);
	DB::bind_method("get_fixed_icon_size", &ItemList::get_fixed_icon_size);
	DB::bind_method("set_icon_scale", &ItemList::set_icon_scale);
	DB::bind_method("get_icon_scale", &ItemList::get_icon_scale);
	DB::bind_method("set_allow_rmb_select", &ItemList::set_allow_rmb_select);
	DB::bind_method("get_allow_rmb_select", &ItemList::get_allow_rmb_select);
	DB::bind_method("get_item_at_pos", &ItemList::get_item_at_pos, false);
	DB::bind_method("ensure_current_is_visible", &ItemList::ensure_current_is_visible);
	DB::bind_method("get_v_scroll", &ItemList::get_v_scroll);
	// These two are registered because they are called by name, by the scroll bar's signal and by
	// the engine's input dispatch.
	DB::bind_method("_scroll_changed", &ItemList::_scroll_changed);
	DB::bind_method("_input_event", &ItemList::_input_event);

	BIND_CONSTANT(ICON_MODE_TOP);
	BIND_CONSTANT(ICON_MODE_LEFT);
	BIND_CONSTANT(SELECT_SINGLE);
	BIND_CONSTANT(SELECT_MULTI);

	DB::add_signal("ItemList", MethodInfo("item_selected", PropertyInfo(Variant::INT, "index")));
	DB::add_signal("ItemList", MethodInfo("item_rmb_selected", PropertyInfo(Variant::INT, "index"), PropertyInfo(Variant::VECTOR2, "atpos")));
	DB::add_signal("ItemList", MethodInfo("multi_selected", PropertyInfo(Variant::INT, "index"), PropertyInfo(Variant::BOOL, "selected")));
	DB::add_signal("ItemList", MethodInfo("item_activated", PropertyInfo(Variant::INT, "index")));
}
