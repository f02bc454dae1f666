/* PopupMenu rows, layout, drawing and input. Rows are laid out from the
 * "panel" offset down, each max(font, icon) tall with "vseparation" between;
 * the hit test, the drawing and the minimum size walk the same stack. The
 * accelerator search visits each menu at most once per event, so submenu
 * paths that lead back into the search end instead of recursing. */
#include "scene/gui/popup_menu.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "core/object_type_db.h"
#include "core/os/keyboard.h"
#include "scene/main/viewport.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"

namespace {

/* The theme item names, interned once: a menu reads them on every size and draw. */
struct MenuNames {
	StringName panel = "panel";
	StringName hover = "hover";
	StringName separator = "separator";
	StringName font = "font";
	StringName checked = "checked";
	StringName unchecked = "unchecked";
	StringName submenu = "submenu";
	StringName font_color = "font_color";
	StringName font_color_disabled = "font_color_disabled";
	StringName font_color_accel = "font_color_accel";
	StringName font_color_hover = "font_color_hover";
	StringName vseparation = "vseparation";
	StringName hseparation = "hseparation";
	// From here on these are signal and method names, not theme items: update is connected to a
	// shortcut's changed signal, and hide is called deferred from the motion handler.
	StringName item_pressed = "item_pressed";
	StringName update = "update";
	StringName changed = "changed";
	StringName hide = "hide";
};

// The static is built on the first call and not at program load, so no string name is interned
// before a menu asks for one.
const MenuNames &names() {
	static const MenuNames n;
	return n;
}

// The far edges are excluded, so two rects that share an edge never both claim a point: a rect
// from 0 to 100 holds 99 but not 100.
inline bool inside(const Rect2 &p_rect, const Point2 &p_point) {
	return p_point.x >= p_rect.pos.x && p_point.y >= p_rect.pos.y && p_point.x < p_rect.pos.x + p_rect.size.x &&
	        p_point.y < p_rect.pos.y + p_rect.size.y;
}

} // namespace

/* The menus one event's search has entered; entering one again is skipped. */
struct PopupMenu::AccelSearch {
	// Entries are never popped, so the size counts the menus entered in the whole search and not
	// the current depth.
	std::vector<const PopupMenu *> visited;
	// Set once the search has entered too many menus; each caller then unwinds instead of trying
	// its remaining rows.
	bool aborted = false;

	AccelSearch() { visited.reserve(8); }
};

/* ---- rows ---- */

void PopupMenu::add_icon_item(const Ref<Texture> &p_icon, const String &p_label, int p_ID, uint32_t p_accel) {
	// Like the other adders, this one fills a whole Item and appends it before calling _row_added,
	// which takes the last row as the new one.
	Item item;
	item.icon = p_icon;
	item.text = p_label;
	item.accel = p_accel;
	item.ID = p_ID;
	items.push_back(item);
	_row_added();
}

void PopupMenu::add_item(const String &p_label, int p_ID, uint32_t p_accel) {
	Item item;
	item.text = XL_MESSAGE(p_label);
	item.accel = p_accel;
	item.ID = p_ID;
	items.push_back(item);
	_row_added();
}

void PopupMenu::add_icon_check_item(const Ref<Texture> &p_icon, const String &p_label, int p_ID, uint32_t p_accel) {
	Item item;
	item.icon = p_icon;
	item.text = XL_MESSAGE(p_label);
	item.accel = p_accel;
	item.ID = p_ID;
	item.checkable = true;
	items.push_back(item);
	_row_added();
}

void PopupMenu::add_check_item(const String &p_label, int p_ID, uint32_t p_accel) {
	Item item;
	item.text = XL_MESSAGE(p_label);
	item.accel = p_accel;
	item.ID = p_ID;
	item.checkable = true;
	items.push_back(item);
	_row_added();
}

// The submenu is kept as a path and looked up only when it is opened or searched, so the node need
// not exist yet.
void PopupMenu::add_submenu_item(const String &p_label, const String &p_submenu, int p_ID) {
	Item item;
	item.text = XL_MESSAGE(p_label);
	item.ID = p_ID;
	item.submenu = p_submenu;
	items.push_back(item);
	_row_added();
}

void PopupMenu::add_icon_shortcut(const Ref<Texture> &p_icon, const Ref<ShortCut> &p_shortcut, int p_ID) {
	// A null shortcut is refused before anything is counted or appended. The row stores neither
	// text nor accelerator: both are asked of the shortcut when drawn, so a change in it shows
	// without touching the row.
	ERR_FAIL_COND(p_shortcut.is_null());
	_ref_shortcut(p_shortcut);
	Item item;
	item.ID = p_ID;
	item.icon = p_icon;
	item.shortcut = p_shortcut;
	items.push_back(item);
	_row_added();
}

void PopupMenu::add_shortcut(const Ref<ShortCut> &p_shortcut, int p_ID) {
	ERR_FAIL_COND(p_shortcut.is_null());
	_ref_shortcut(p_shortcut);
	Item item;
	item.ID = p_ID;
	item.shortcut = p_shortcut;
	items.push_back(item);
	_row_added();
}

void PopupMenu::add_icon_check_shortcut(const Ref<Texture> &p_icon, const Ref<ShortCut> &p_shortcut, int p_ID) {
	ERR_FAIL_COND(p_shortcut.is_null());
	_ref_shortcut(p_shortcut);
	Item item;
	item.ID = p_ID;
	item.shortcut = p_shortcut;
	item.icon = p_icon;
	item.checkable = true;
	items.push_back(item);
	_row_added();
}

void PopupMenu::add_check_shortcut(const Ref<ShortCut> &p_shortcut, int p_ID) {
	ERR_FAIL_COND(p_shortcut.is_null());
	_ref_shortcut(p_shortcut);
	Item item;
	item.ID = p_ID;
	item.shortcut = p_shortcut;
	item.checkable = true;
	items.push_back(item);
	_row_added();
}

/* One setter per field, each checking the index with the same report. */
#define MENU_SETTER(m_name, m_type, m_field)            \
	void PopupMenu::m_name(int p_idx, m_type p_value) { \
		ERR_FAIL_INDEX(p_idx, items.size());            \
		items[p_idx].m_field = p_value;                 \
		_rows_changed();                                \
	}

// Only fields without further bookkeeping go through the macro. The text is passed through
// XL_MESSAGE, while ID, checked state and shortcut each keep an index or a count in step, so those
// have setters of their own.
MENU_SETTER(set_item_icon, const Ref<Texture> &, icon)
MENU_SETTER(set_item_accelerator, uint32_t, accel)
MENU_SETTER(set_item_metadata, const Variant &, metadata)
MENU_SETTER(set_item_disabled, bool, disabled)
MENU_SETTER(set_item_submenu, const String &, submenu)
MENU_SETTER(set_item_as_separator, bool, separator)
MENU_SETTER(set_item_as_checkable, bool, checkable)
MENU_SETTER(set_item_tooltip, const String &, tooltip)
#undef MENU_SETTER

void PopupMenu::set_item_text(int p_idx, const String &p_text) {
	// On a row with a shortcut this text is stored but not displayed, because _get_display_text
	// prefers the shortcut's name.
	ERR_FAIL_INDEX(p_idx, items.size());
	items[p_idx].text = XL_MESSAGE(p_text);
	_rows_changed();
}

void PopupMenu::set_item_shortcut(int p_idx, const Ref<ShortCut> &p_shortcut) {
	ERR_FAIL_INDEX(p_idx, items.size());
	// The copy keeps the old one alive while it is counted out, so setting
	// the same one again ends with the same count.
	const Ref<ShortCut> old = items[p_idx].shortcut;
	if (old.is_valid())
		_unref_shortcut(old);
	items[p_idx].shortcut = p_shortcut;
	// A null shortcut just clears the field. If the same one is set again on its only row, its
	// count goes from 1 to 0 and back to 1, and the changed signal is disconnected and connected
	// again.
	if (p_shortcut.is_valid())
		_ref_shortcut(p_shortcut);
	_rows_changed();
}

void PopupMenu::_row_added() {
	const int last = items.size() - 1;
	// The ID index is extended only if a lookup has already built it; otherwise the next
	// get_item_index builds it from all rows. The const view reads the row without the copy of
	// shared storage that a writable access to a Vector can make.
	if (id_rows_kept)
		_id_row_join(static_cast<const Vector<Item> &>(items)[last].ID, last);
	_rows_changed();
}

// Records a row under its ID: id_rows holds the lowest row of each ID and id_later_rows the
// others, as pairs. If rows 2 and 5 have ID 7 and row 1 takes it, 1 becomes the first row and the
// swap leaves 2 to join 5 in the set.
void PopupMenu::_id_row_join(int p_ID, int p_idx) const {
	auto placed = id_rows.try_emplace(p_ID, p_idx);
	if (placed.second)
		return;
	int &first = placed.first->second;
	if (p_idx < first)
		std::swap(first, p_idx);
	id_later_rows.emplace(p_ID, p_idx);
}

// Undoes _id_row_join for one row. A row that is not the first of its ID just leaves the set; the
// first one is replaced by the next lowest, or the ID is dropped when no other row has it.
void PopupMenu::_id_row_leave(int p_ID, int p_idx) const {
	auto first = id_rows.find(p_ID);
	if (first == id_rows.end())
		return;
	if (first->second != p_idx) {
		id_later_rows.erase({ p_ID, p_idx });
		return;
	}
	// Pairs sort by ID and then by row, so this bound lands on the lowest later row of the ID.
	// With rows 1, 2 and 5 under ID 7, removing row 1 promotes 2 and leaves 5 in the set.
	auto next = id_later_rows.lower_bound({ p_ID, INT_MIN });
	if (next == id_later_rows.end() || next->first != p_ID) {
		id_rows.erase(first);
		return;
	}
	first->second = next->second;
	id_later_rows.erase(next);
}

void PopupMenu::set_item_checked(int p_idx, bool p_checked) {
	ERR_FAIL_INDEX(p_idx, items.size());
	// The flag is written through checked_rows, which is given the items as well; writing the
	// field directly would leave it out.
	checked_rows.set(items, p_idx, p_checked);
	_rows_changed();
}

void PopupMenu::toggle_item_checked(int p_idx) {
	ERR_FAIL_INDEX(p_idx, items.size());
	checked_rows.set(items, p_idx, !items[p_idx].checked);
	_rows_changed();
}

void PopupMenu::check_only(int p_idx) {
	ERR_FAIL_INDEX(p_idx, items.size());
	checked_rows.only(items, p_idx);
	_rows_changed();
}

void PopupMenu::set_item_ID(int p_idx, int p_ID) {
	ERR_FAIL_INDEX(p_idx, items.size());
	const int was = items[p_idx].ID;
	items[p_idx].ID = p_ID;
	// No row moves here, so the index can be patched for the two IDs concerned instead of being
	// rebuilt.
	if (id_rows_kept && was != p_ID) {
		_id_row_leave(was, p_idx);
		_id_row_join(p_ID, p_idx);
	}
	_rows_changed();
}

#define MENU_GETTER(m_name, m_type, m_field, m_default)   \
	m_type PopupMenu::m_name(int p_idx) const {           \
		ERR_FAIL_INDEX_V(p_idx, items.size(), m_default); \
		return items[p_idx].m_field;                      \
	}

// A bad index is reported and yields the default, so an ID of 0 or an empty text alone does not
// prove that the row exists. The row offset is whatever the last _draw stored.
MENU_GETTER(get_item_text, String, text, "")
MENU_GETTER(get_item_icon, Ref<Texture>, icon, Ref<Texture>())
MENU_GETTER(is_item_checked, bool, checked, false)
MENU_GETTER(get_item_ID, int, ID, 0)
MENU_GETTER(get_item_accelerator, uint32_t, accel, 0)
MENU_GETTER(get_item_metadata, Variant, metadata, Variant())
MENU_GETTER(is_item_disabled, bool, disabled, false)
MENU_GETTER(get_item_submenu, String, submenu, "")
MENU_GETTER(is_item_separator, bool, separator, false)
MENU_GETTER(is_item_checkable, bool, checkable, false)
MENU_GETTER(get_item_tooltip, String, tooltip, "")
MENU_GETTER(get_item_shortcut, Ref<ShortCut>, shortcut, Ref<ShortCut>())
MENU_GETTER(get_item_row_offset, int, row_offset, 0)
#undef MENU_GETTER

int PopupMenu::get_item_index(int p_ID) const {
	// Builds the ID index on first use and again after a removal. IDs 4, 9, 4 give first rows 0
	// for 4 and 1 for 9, with row 2 kept as a later one, so asking for 4 returns 0. Separators
	// have ID -1 and are indexed like other rows, so asking for -1 can return one; an unknown ID
	// also returns -1.
	if (!id_rows_kept) {
		id_rows.clear();
		std::vector<std::pair<int, int>> later;
		for (int i = 0; i < items.size(); i++)
			if (!id_rows.try_emplace(items[i].ID, i).second)
				later.emplace_back(items[i].ID, i); // the first row of an id stays
		// In order, each joins the set at its end.
		std::sort(later.begin(), later.end());
		id_later_rows = std::set<std::pair<int, int>>(later.begin(), later.end());
		id_rows_kept = true;
	}
	auto found = id_rows.find(p_ID);
	return found == id_rows.end() ? -1 : found->second;
}

void PopupMenu::remove_item(int p_idx) {
	ERR_FAIL_INDEX(p_idx, items.size());
	// The shortcut is counted out while p_idx still names this row; after the removal the index
	// belongs to the next one.
	if (items[p_idx].shortcut.is_valid())
		_unref_shortcut(items[p_idx].shortcut);
	items.remove(p_idx);
	// Every row behind the removed one shifts down by one, so the index is dropped as a whole and
	// rebuilt by the next lookup.
	id_rows_kept = false;
	checked_rows.forget();
	_rows_changed();
}

void PopupMenu::add_separator() {
	Item sep;
	sep.separator = true;
	sep.ID = -1;
	items.push_back(sep);
	_row_added();
}

void PopupMenu::clear() {
	for (int i = 0; i < items.size(); i++)
		if (items[i].shortcut.is_valid())
			_unref_shortcut(items[i].shortcut);
	items.clear();
	// id_rows_kept is left alone: if it was set, the emptied index is correct for a menu without
	// rows, and later additions extend it.
	id_rows.clear();
	id_later_rows.clear();
	checked_rows.forget();
	mouse_over = -1;
	_rows_changed();
}

// Counts the rows that use a shortcut. Only the first use connects its changed signal to update,
// so a shortcut shared by three rows still causes one call per change.
void PopupMenu::_ref_shortcut(Ref<ShortCut> p_sc) {
	Map<Ref<ShortCut>, int>::Element *e = shortcut_refcount.find(p_sc);
	if (e) {
		e->get()++;
		return;
	}
	shortcut_refcount.insert(p_sc, 1);
	p_sc->connect(names().changed, this, names().update);
}

// The counterpart of _ref_shortcut: the connection is dropped with the last row that uses the
// shortcut. The argument is taken by value, which holds the shortcut alive even if the caller's
// reference goes away.
void PopupMenu::_unref_shortcut(Ref<ShortCut> p_sc) {
	ERR_FAIL_COND(!shortcut_refcount.has(p_sc));
	Map<Ref<ShortCut>, int>::Element *e = shortcut_refcount.find(p_sc);
	e->get()--;
	if (e->get() == 0) {
		p_sc->disconnect(names().changed, this, names().update);
		shortcut_refcount.erase(e);
	}
}

int PopupMenu::get_shortcut_refcount(const Ref<ShortCut> &p_sc) const {
	const Map<Ref<ShortCut>, int>::Element *e = shortcut_refcount.find(p_sc);
	return e ? e->get() : 0;
}

// A shortcut's name is translated here at each display, whereas a row's own text is returned as
// stored.
String PopupMenu::_get_display_text(int p_item) const {
	ERR_FAIL_INDEX_V(p_item, items.size(), "");
	const Item &item = items[p_item];
	if (item.shortcut.is_valid())
		return tr(item.shortcut->get_name());
	return item.text;
}

// The shortcut's key text hides a plain accelerator set on the same row, although
// _activate_by_event accepts either of them.
String PopupMenu::_get_accel_text(int p_item) const {
	ERR_FAIL_INDEX_V(p_item, items.size(), "");
	const Item &item = items[p_item];
	if (item.shortcut.is_valid())
		return item.shortcut->get_as_text();
	if (item.accel)
		return keycode_get_string(item.accel);
	return "";
}

// Does not check the index; callers pass rows from their own loops. A shortcut counts only if it
// is itself valid, so a row whose shortcut has no usable key reserves no accelerator width.
bool PopupMenu::_has_accel(int p_item) const {
	const Item &item = items[p_item];
	return item.accel != 0 || (item.shortcut.is_valid() && item.shortcut->is_valid());
}

void PopupMenu::get_translatable_strings(List<String> *p_strings) const {
	for (int i = 0; i < items.size(); i++)
		if (items[i].text != "")
			p_strings->push_back(items[i].text);
}

/* ---- storage form ---- */

Array PopupMenu::_get_items() const {
	// Writes ten values per row in the order _set_items reads them, so both must change together.
	// The accelerator goes out as a signed int and is cast back on reading, which preserves its
	// modifier bits.
	Array a;
	for (int i = 0; i < items.size(); i++) {
		a.push_back(get_item_text(i));
		a.push_back(get_item_icon(i));
		a.push_back(is_item_checkable(i));
		a.push_back(is_item_checked(i));
		a.push_back(is_item_disabled(i));
		a.push_back(get_item_ID(i));
		a.push_back(int(get_item_accelerator(i)));
		a.push_back(get_item_metadata(i));
		a.push_back(get_item_submenu(i));
		a.push_back(is_item_separator(i));
	}
	return a;
}

void PopupMenu::_set_items(const Array &p_items) {
	// Checked before clear, so an array that is not a whole number of rows leaves the menu as it
	// was.
	ERR_FAIL_COND(p_items.size() % 10);
	clear();
	// The row count is the array's own: each row is read from values that are there.
	for (int i = 0; i + 10 <= p_items.size(); i += 10) {
		const String text = p_items[i + 0];
		// Anything other than a texture, null included, gives the row no icon.
		Object *obj = p_items[i + 1];
		Texture *tex = obj ? obj->cast_to<Texture>() : nullptr;
		const Ref<Texture> icon = tex ? Ref<Texture>(tex) : Ref<Texture>();
		const bool checkable = p_items[i + 2];
		const bool checked = p_items[i + 3];
		const bool disabled = p_items[i + 4];
		const int id = p_items[i + 5];
		const int accel = p_items[i + 6];
		const Variant meta = p_items[i + 7];
		const String submenu = p_items[i + 8];
		const bool separator = p_items[i + 9];

		// The index the new row will get; it must be read before add_item, since the setters below
		// address the row by it.
		const int n = items.size();
		add_item(text, id, 0);
		set_item_icon(n, icon);
		set_item_as_checkable(n, checkable);
		set_item_checked(n, checked);
		set_item_disabled(n, disabled);
		set_item_ID(n, id);
		set_item_metadata(n, meta);
		set_item_as_separator(n, separator);
		set_item_accelerator(n, uint32_t(accel));
		set_item_submenu(n, submenu);
	}
}

/* ---- layout and drawing ---- */

Size2 PopupMenu::get_minimum_size() const {
	// The width is the widest label part plus the widest accelerator part, which may come from
	// different rows because accelerators align in a column of their own. Labels of 80 and 120
	// with one accelerator of 50 and an hsep of 4 need 120 + 58 = 178 plus the panel. The height
	// is the sum of the rows: three of 14 with a vsep of 4 take 14 + 18 + 18 = 50 plus the panel.
	const MenuNames &n = names();
	const int vsep = get_constant(n.vseparation);
	const int hsep = get_constant(n.hseparation);
	Size2 minsize = get_stylebox(n.panel)->get_minimum_size();
	const Ref<Font> font = get_font(n.font);
	const int fh = int(font->get_height());
	// Added in 64 bits, so a very large theme constant cannot overflow the sum.
	const float cw = float(int64_t(get_icon(n.checked)->get_width()) + hsep);

	float widest = 0;
	int accel_width = 0;
	for (int i = 0; i < items.size(); i++) {
		const Item &item = items[i];
		float w = 0;
		float h = fh;
		if (item.icon.is_valid()) {
			w = item.icon->get_width() + hsep;
			h = MAX(fh, item.icon->get_height());
		}
		if (item.checkable)
			w += cw;
		w += font->get_string_size(_get_display_text(i)).width;
		if (i > 0)
			h += vsep;
		if (_has_accel(i))
			accel_width = MAX(accel_width, int(font->get_string_size(_get_accel_text(i)).width + 2 * hsep));
		minsize.height += h;
		widest = MAX(widest, w);
	}
	minsize.width += widest + accel_width;
	return minsize;
}

// Finds the row under a local point, or -1 outside the rows. Separators and disabled rows are
// returned as well, so callers must filter them.
int PopupMenu::_get_mouse_over(const Point2 &p_over) const {
	if (p_over.x < 0 || p_over.x >= get_size().width)
		return -1;
	const MenuNames &n = names();
	float y = get_stylebox(n.panel)->get_offset().y;
	if (p_over.y < y)
		return -1;
	const int vsep = get_constant(n.vseparation);
	const float fh = get_font(n.font)->get_height();
	for (int i = 0; i < items.size(); i++) {
		// The gap above a row counts as part of it, leaving no dead strip between rows. With an
		// offset of 4, rows of 14 and a vsep of 4, row 0 covers 4 to 18 and row 1 covers 18 to 36,
		// though it is drawn from 22.
		if (i > 0)
			y += vsep;
		float h = fh;
		if (items[i].icon.is_valid())
			h = MAX(h, items[i].icon->get_height());
		y += h;
		if (p_over.y < y)
			return i;
	}
	return -1;
}

void PopupMenu::_draw() {
	const MenuNames &n = names();
	const RID ci = get_canvas_item();
	const Size2 size = get_size();
	const Ref<StyleBox> style = get_stylebox(n.panel);
	const Ref<StyleBox> hover = get_stylebox(n.hover);
	const Ref<StyleBox> separator = get_stylebox(n.separator);
	const Ref<Font> font = get_font(n.font);
	const Ref<Texture> check = get_icon(n.checked);
	const Ref<Texture> uncheck = get_icon(n.unchecked);
	const Ref<Texture> submenu = get_icon(n.submenu);
	const Color font_color = get_color(n.font_color);
	const Color font_color_disabled = get_color(n.font_color_disabled);
	const Color font_color_accel = get_color(n.font_color_accel);
	const Color font_color_hover = get_color(n.font_color_hover);
	const int vsep = get_constant(n.vseparation);
	const int hsep = get_constant(n.hseparation);
	const Color white(1, 1, 1, 1);

	style->draw(ci, Rect2(Point2(), size));
	Point2 ofs = style->get_offset();
	const float fh = font->get_height();
	const float ascent = font->get_ascent();
	const float inner_width = size.width - style->get_minimum_size().width;
	// Submenu arrows and accelerator texts end at this edge, just inside the panel's right margin.
	const float right = size.width - style->get_margin(MARGIN_RIGHT);

	for (int i = 0; i < items.size(); i++) {
		Item &item = items[i];
		if (i > 0)
			ofs.y += vsep;
		Point2 pos = ofs;
		float h = fh;
		if (item.icon.is_valid())
			h = MAX(fh, item.icon->get_height());
		const float text_dy = std::floor((h - fh) / 2);

		// Drawn before the rest of the row so that the label lies on top, and widened by the
		// separations on every side so that it fills the gaps around the row.
		if (i == mouse_over)
			hover->draw(ci, Rect2(ofs + Point2(-hsep, -vsep), Size2(inner_width + hsep * 2, h + vsep * 2)));
		if (item.separator) {
			const int sh = int(separator->get_center_size().height + separator->get_minimum_size().height);
			separator->draw(ci, Rect2(ofs + Point2(0, std::floor((h - sh) / 2)), Size2(inner_width, sh)));
		}
		if (item.checkable) {
			const Ref<Texture> &box = item.checked ? check : uncheck;
			// Both boxes are placed by the size of the checked one, so toggling a row does not
			// shift its box or its label.
			box->draw(ci, pos + Point2(0, std::floor((h - check->get_height()) / 2)), white);
			pos.x += check->get_width() + hsep;
		}
		if (item.icon.is_valid()) {
			item.icon->draw(ci, pos + Point2(0, std::floor((h - item.icon->get_height()) / 2)), white);
			pos.x += item.icon->get_width() + hsep;
		}
		if (item.submenu != "")
			submenu->draw(ci, Point2(right - submenu->get_width(), pos.y + std::floor(h - submenu->get_height()) / 2), white);
		// Fonts draw from the baseline, so the text starts one ascent below the top of the row;
		// text_dy then centres it beside a taller icon.
		pos.y += ascent;
		if (!item.separator) {
			// Disabled wins over hover, so a disabled row does not light up even while mouse_over
			// points at it.
			const Color &c = item.disabled ? font_color_disabled : (i == mouse_over ? font_color_hover : font_color);
			font->draw(ci, pos + Point2(0, text_dy), _get_display_text(i), c);
		}
		if (_has_accel(i)) {
			const String text = _get_accel_text(i);
			pos.x = right - font->get_string_size(text).width;
			font->draw(ci, pos + Point2(0, text_dy), text, i == mouse_over ? font_color_hover : font_color_accel);
		}
		// Kept for _activate_submenu, which places the submenu and its autohide areas by these
		// offsets. They are current only after a draw.
		item.row_offset = int(ofs.y);
		ofs.y += h;
	}
}

// Points outside the menu also count as hits when they lie in parent_rect or an autohide area.
// Without this, motion over an autohide area would not reach _input_event, which hides the menu
// there.
bool PopupMenu::has_point(const Point2 &p_point) const {
	if (inside(parent_rect, p_point))
		return true;
	for (const List<Rect2>::Element *e = autohide_areas.front(); e; e = e->next())
		if (inside(e->get(), p_point))
			return true;
	return Control::has_point(p_point);
}

String PopupMenu::get_tooltip(const Point2 &p_pos) const {
	const int over = _get_mouse_over(p_pos);
	if (over < 0 || over >= items.size())
		return "";
	return items[over].tooltip;
}

/* ---- input ---- */

void PopupMenu::set_invalidate_click_until_motion() {
	// The next left release is swallowed unless the mouse first travels more than 4 pixels. The
	// motion handler sums the relative moves as a vector, so 3 and then 2 to the right re-enable
	// clicks, while 3 right and 3 left cancel out.
	click_invalidated = true;
	invalidation_motion = Vector2();
}

// Moves the whole menu and then replays the pointer as a motion event, so the highlight follows
// the row now beneath it. A menu moved down by 54 puts a pointer at local y 100 over local y 46.
void PopupMenu::_scroll(int p_step, const InputEvent &p_event) {
	set_pos(get_pos() + Vector2(0, p_step));
	InputEvent motion;
	motion.type = InputEvent::MOUSE_MOTION;
	motion.mouse_motion.x = p_event.mouse_button.x;
	motion.mouse_motion.y = p_event.mouse_button.y - p_step;
	_input_event(motion);
}

void PopupMenu::_input_event(const InputEvent &p_event) {
	switch (p_event.type) {
		case InputEvent::KEY: {
			if (!p_event.key.pressed)
				break;
			const uint32_t key = p_event.key.scancode;
			if (key == KEY_DOWN || key == KEY_UP) {
				const int dir = key == KEY_DOWN ? 1 : -1;
				// Steps over separators and disabled rows and stops at the ends without wrapping;
				// if no row qualifies, the highlight stays. With nothing highlighted, down starts
				// at row 0, while up starts at -2 and finds nothing.
				for (int i = mouse_over + dir; i >= 0 && i < items.size(); i += dir) {
					if (items[i].separator || items[i].disabled)
						continue;
					mouse_over = i;
					update();
					break;
				}
				accept_event();
			} else if (key == KEY_RETURN || key == KEY_ENTER) {
				accept_event();
				if (mouse_over >= 0 && mouse_over < items.size() && !items[mouse_over].separator)
					activate_item(mouse_over);
			}
		} break;
		case InputEvent::MOUSE_BUTTON: {
			const InputEventMouseButton &b = p_event.mouse_button;
			// Buttons act on release, so a press does nothing in this handler.
			if (b.pressed)
				break;
			switch (b.button_index) {
				case BUTTON_WHEEL_UP:
					// Scrolls only while the menu's top lies above the viewport, by three text
					// rows: a font height of 14 and a vsep of 4 give 54 pixels. The wheel-down
					// case mirrors this at the bottom edge.
					if (get_global_pos().y < 0)
						_scroll(int((get_font(names().font)->get_height() + get_constant(names().vseparation)) * 3), p_event);
					break;
				case BUTTON_WHEEL_DOWN:
					if (get_global_pos().y + get_size().y > get_viewport_rect().size.y)
						_scroll(-int((get_font(names().font)->get_height() + get_constant(names().vseparation)) * 3), p_event);
					break;
				case BUTTON_LEFT: {
					const int over = _get_mouse_over(Point2(b.x, b.y));
					// Consumes the block set by set_invalidate_click_until_motion, so exactly one
					// release is ignored, wherever it falls.
					if (click_invalidated) {
						click_invalidated = false;
						break;
					}
					// A release that hits no row closes the menu, whereas one on a separator or a
					// disabled row leaves it open.
					if (over < 0) {
						hide();
						break;
					}
					if (items[over].separator || items[over].disabled)
						break;
					// A click opens the submenu at once, without waiting for the hover timer.
					if (items[over].submenu != "") {
						_activate_submenu(over);
						break;
					}
					activate_item(over);
				} break;
				default: break;
			}
		} break;
		case InputEvent::MOUSE_MOTION: {
			const InputEventMouseMotion &m = p_event.mouse_motion;
			if (click_invalidated) {
				invalidation_motion += Vector2(m.relative_x, m.relative_y);
				if (invalidation_motion.length() > 4)
					click_invalidated = false;
			}
			const Point2 at(m.x, m.y);
			const Rect2 own(Point2(), get_size());
			for (const List<Rect2>::Element *e = autohide_areas.front(); e; e = e->next()) {
				// The menu's own rect takes precedence where the two overlap. The hide is deferred
				// so that the menu is not hidden in the middle of handling its own event.
				if (!inside(own, at) && inside(e->get(), at)) {
					call_deferred(names().hide);
					return;
				}
			}
			const int over = _get_mouse_over(at);
			if (over < 0 || items[over].separator || items[over].disabled) {
				mouse_over = -1;
				update();
				break;
			}
			// The timer is started on reaching the row and not by each further motion within it;
			// restarting it every time would keep the submenu closed while the mouse moves.
			if (items[over].submenu != "" && over != submenu_over) {
				submenu_over = over;
				submenu_timer->start();
			}
			if (over != mouse_over) {
				mouse_over = over;
				update();
			}
		} break;
		default: break;
	}
}

Node *PopupMenu::_submenu_node(int p_idx) const {
	const String &path = items[p_idx].submenu;
	if (path == "")
		return nullptr;
	return _get_node(NodePath(path));
}

// Opens the submenu of a row beside this menu and tells it which parts of this menu should close
// it. A path that leads to no node, or to one that is not a Popup, is reported and nothing opens;
// a submenu already visible is left in place.
void PopupMenu::_activate_submenu(int p_over) {
	Node *n = has_node(NodePath(items[p_over].submenu)) ? _submenu_node(p_over) : nullptr;
	ERR_FAIL_COND(!n);
	Popup *pm = n->cast_to<Popup>();
	ERR_FAIL_COND(!pm);
	if (pm->is_visible())
		return;

	const Point2 g = get_global_pos();
	Rect2 pr(g, get_size());
	const int row_offset = items[p_over].row_offset;
	// row_offset includes the panel's top offset, so taking that off lines up the submenu's first
	// row with this one when both use the same panel. A menu at (100, 50), 150 wide, with a row
	// offset of 22 and a panel offset of 4 opens its submenu at (250, 68).
	Point2 pos = g + Point2(get_size().width, row_offset - get_stylebox(names().panel)->get_offset().y);
	// Without room on the right the submenu goes to the left side. That may give a negative x,
	// which popup then clamps to 0.
	if (pos.x + pm->get_size().width > get_viewport_rect().size.width)
		pos.x = g.x - pm->get_size().width;
	pm->set_pos(pos);
	pm->popup();

	PopupMenu *menu = pm->cast_to<PopupMenu>();
	if (!menu)
		return;
	// Converts this menu's rect into the submenu's local coordinates. It must follow popup, whose
	// clamping may have moved the submenu.
	pr.pos -= menu->get_global_pos();
	menu->clear_autohide_areas();
	// One area covers this menu above the row and the other covers it from the next row down. The
	// row itself stays free, so the pointer can cross from it into the submenu. With a height of
	// 100 and offsets of 22 and 40, the areas are 0 to 22 and 40 to 100; a last row has only the
	// upper one.
	menu->add_autohide_area(Rect2(pr.pos.x, pr.pos.y, pr.size.x, row_offset));
	if (p_over < items.size() - 1) {
		const int from = items[p_over + 1].row_offset;
		menu->add_autohide_area(Rect2(pr.pos.x, pr.pos.y + from, pr.size.x, pr.size.y - from));
	}
}

void PopupMenu::_submenu_timeout() {
	// The row is looked up now: a submenu freed while the timer ran is not there.
	if (mouse_over == submenu_over && mouse_over >= 0 && mouse_over < items.size()) {
		_activate_submenu(mouse_over);
		// Forgets the row so that hovering it again can start the timer anew.
		submenu_over = -1;
	}
}

void PopupMenu::activate_item(int p_item) {
	ERR_FAIL_INDEX(p_item, items.size());
	ERR_FAIL_COND(items[p_item].separator);
	// A negative ID means none was given, so receivers get the row index: the third row without an
	// ID reports 2.
	const int id = items[p_item].ID >= 0 ? items[p_item].ID : p_item;
	// Copied to a local before the signal, because a freed menu's members cannot be read
	// afterwards. Looking the ID up then tells whether this object still exists.
	const uint32_t self = get_instance_ID();
	emit_signal(names().item_pressed, id);
	// A receiver may free the menu; then nothing is left to hide.
	if (ObjectDB::get_instance(self) != this)
		return;
	// Closes the whole chain of directly nested menus, stopping at the first parent that is not a
	// PopupMenu.
	for (Node *next = get_parent(); next;) {
		PopupMenu *pm = next->cast_to<PopupMenu>();
		if (!pm)
			break;
		// Read before hiding pm, since that can run popup_hide handlers that change the tree.
		next = next->get_parent();
		pm->hide();
	}
	hide();
}

// Searches this menu's rows in order and goes down into submenus as it meets them, so the first
// match in that order wins. It returns true only after activating a row.
bool PopupMenu::_activate_by_event(const InputEvent &p_event, uint32_t p_code, AccelSearch &r_search) {
	for (const PopupMenu *seen : r_search.visited)
		if (seen == this)
			return false;
	// Since visited never shrinks, this limits a search to MAX_NESTING_DEPTH + 1 menus in total,
	// however they are nested.
	if (r_search.visited.size() > size_t(MAX_NESTING_DEPTH)) {
		r_search.aborted = true;
		ERR_FAIL_COND_V(r_search.visited.size() > size_t(MAX_NESTING_DEPTH), false);
	}
	r_search.visited.push_back(this);

	// The search reads a compact copy of what it tests, rebuilt after any
	// row changed: menus are searched on every unhandled key press.
	if (accel_rows_dirty) {
		accel_rows.resize(items.size());
		const Vector<Item> &rows = items;
		for (int i = 0; i < rows.size(); i++) {
			const Item &item = rows[i];
			accel_rows[i].accel = item.accel;
			// The path is parsed here once per rebuild and not on every key press.
			accel_rows[i].submenu = item.submenu.empty() ? NodePath() : NodePath(item.submenu);
			accel_rows[i].flags = (item.disabled ? ACCEL_DISABLED : 0) | (item.shortcut.is_valid() ? ACCEL_SHORTCUT : 0) |
			        (item.submenu.empty() ? 0 : ACCEL_SUBMENU);
		}
		accel_rows_dirty = false;
	}
	// Nothing changes the rows while the search only reads them, and every
	// activation ends it: the view can be held across the loop.
	const AccelRow *rows = accel_rows.data();
	const size_t count = accel_rows.size();
	for (size_t i = 0; i < count; i++) {
		const AccelRow &row = rows[i];
		// Rejects a plain row in one test. A code of 0 must match nothing, because 0 is also the
		// accelerator of rows that have none.
		if (row.flags == 0 && (p_code == 0 || row.accel != p_code))
			continue;
		// This also skips the submenu of a disabled row, so nothing inside it can be triggered
		// from here.
		if (row.flags & ACCEL_DISABLED)
			continue;
		// The shortcut is tested on the event itself, so it can match even when p_code is 0. The
		// loop must end after activate_item, because receivers may change the rows or free the
		// menu.
		if (row.flags & ACCEL_SHORTCUT && items[i].shortcut->is_shortcut(p_event)) {
			activate_item(i);
			return true;
		}
		if (p_code != 0 && row.accel == p_code) {
			activate_item(i);
			return true;
		}
		if (!(row.flags & ACCEL_SUBMENU))
			continue;
		// A path that leads to nothing, or to a node that is not a PopupMenu, is passed over
		// without an error and the search goes on with the next row.
		Node *n = _get_node(row.submenu);
		PopupMenu *pm = n ? n->cast_to<PopupMenu>() : nullptr;
		if (pm && pm->_activate_by_event(p_event, p_code, r_search))
			return true;
		if (r_search.aborted)
			return false;
	}
	return false;
}

// Turns a key event into the form accelerators are stored in and starts a fresh search with it.
// Other event types keep code 0, so only shortcuts can match them.
bool PopupMenu::activate_item_by_event(const InputEvent &p_event) {
	uint32_t code = 0;
	if (p_event.type == InputEvent::KEY) {
		const InputEventKey &k = p_event.key;
		// Keys without a scancode fall back to their character. The modifiers are then added as
		// mask bits and compared as a whole: Ctrl+Shift+S matches only an accelerator with both
		// masks, not one for Ctrl+S.
		code = k.scancode ? k.scancode : k.unicode;
		if (k.mod.control)
			code |= KEY_MASK_CTRL;
		if (k.mod.alt)
			code |= KEY_MASK_ALT;
		if (k.mod.meta)
			code |= KEY_MASK_META;
		if (k.mod.shift)
			code |= KEY_MASK_SHIFT;
	}
	AccelSearch search;
	return _activate_by_event(p_event, code, search);
}

void PopupMenu::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_DRAW: _draw(); break;
		// Focus follows the mouse, so the arrow and return keys go to the menu under the pointer.
		case NOTIFICATION_MOUSE_ENTER: grab_focus(); break;
		case NOTIFICATION_MOUSE_EXIT:
			if (mouse_over >= 0) {
				// With the highlight gone, the down key starts again from the first row.
				mouse_over = -1;
				update();
			}
			break;
		default: break;
	}
}

void PopupMenu::_bind_methods() {
	typedef ObjectTypeDB DB;
	// Signals and deferred calls find methods by name, so a handler such as _submenu_timeout must
	// be bound although it is internal. Trailing values are defaults for script callers: -1 for no
	// ID and 0 for no accelerator.
	DB::bind_method("_input_event", &PopupMenu::_input_event);
	DB::bind_method("add_icon_item", &PopupMenu::add_icon_item, -1, 0);
	DB::bind_method("add_item", &PopupMenu::add_item, -1, 0);
	DB::bind_method("add_icon_check_item", &PopupMenu::add_icon_check_item, -1, 0);
	DB::bind_method("add_check_item", &PopupMenu::add_check_item, -1, 0);
	DB::bind_method("add_submenu_item", &PopupMenu::add_submenu_item, -1);
	DB::bind_method("add_icon_shortcut", &PopupMenu::add_icon_shortcut, -1);
	DB::bind_method("add_shortcut", &PopupMenu::add_shortcut, -1);
	DB::bind_method("add_icon_check_shortcut", &PopupMenu::add_icon_check_shortcut, -1);
	DB::bind_method("add_check_shortcut", &PopupMenu::add_check_shortcut, -1);
	DB::bind_method("set_item_text", &PopupMenu::set_item_text);
	DB::bind_method("set_item_icon", &PopupMenu::set_item_icon);
	DB::bind_method("set_item_checked", &PopupMenu::set_item_checked);
	DB::bind_method("set_item_ID", &PopupMenu::set_item_ID);
	DB::bind_method("set_item_accelerator", &PopupMenu::set_item_accelerator);
	DB::bind_method("set_item_metadata", &PopupMenu::set_item_metadata);
	DB::bind_method("set_item_disabled", &PopupMenu::set_item_disabled);
	DB::bind_method("set_item_submenu", &PopupMenu::set_item_submenu);
	DB::bind_method("set_item_as_separator", &PopupMenu::set_item_as_separator);
	DB::bind_method("set_item_as_checkable", &PopupMenu::set_item_as_checkable);
	DB::bind_method("set_item_tooltip", &PopupMenu::set_item_tooltip);
	DB::bind_method("set_item_shortcut", &PopupMenu::set_item_shortcut);
	DB::bind_method("toggle_item_checked", &PopupMenu::toggle_item_checked);
	DB::bind_method("get_item_text", &PopupMenu::get_item_text);
	DB::bind_method("get_item_icon", &PopupMenu::get_item_icon);
	DB::bind_method("is_item_checked", &PopupMenu::is_item_checked);
	DB::bind_method("get_item_ID", &PopupMenu::get_item_ID);
	DB::bind_method("get_item_index", &PopupMenu::get_item_index);
	DB::bind_method("get_item_accelerator", &PopupMenu::get_item_accelerator);
	DB::bind_method("get_item_metadata", &PopupMenu::get_item_metadata);
	DB::bind_method("is_item_disabled", &PopupMenu::is_item_disabled);
	DB::bind_method("get_item_submenu", &PopupMenu::get_item_submenu);
	DB::bind_method("is_item_separator", &PopupMenu::is_item_separator);
	DB::bind_method("is_item_checkable", &PopupMenu::is_item_checkable);
	DB::bind_method("get_item_tooltip", &PopupMenu::get_item_tooltip);
	DB::bind_method("get_item_shortcut:ShortCut", &PopupMenu::get_item_shortcut);
	DB::bind_method("get_item_count", &PopupMenu::get_item_count);
	DB::bind_method("remove_item", &PopupMenu::remove_item);
	DB::bind_method("add_separator", &PopupMenu::add_separator);
	DB::bind_method("clear", &PopupMenu::clear);
	DB::bind_method("_set_items", &PopupMenu::_set_items);
	DB::bind_method("_get_items", &PopupMenu::_get_items);
	DB::bind_method("_submenu_timeout", &PopupMenu::_submenu_timeout);

	// Saves the rows with the scene through the flat array form without showing them in the
	// editor's inspector.
	DB::add_property("PopupMenu", PropertyInfo(Variant::ARRAY, "items", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_items", "_get_items");
	DB::add_signal("PopupMenu", MethodInfo("item_pressed", PropertyInfo(Variant::INT, "ID")));
}

PopupMenu::PopupMenu() {
	// Needed for the grab_focus on mouse enter, and so for keyboard navigation.
	set_focus_mode(FOCUS_ALL);
	set_as_toplevel(true);
	submenu_timer = memnew(Timer);
	submenu_timer->set_wait_time(0.3);
	// One start gives one timeout; a repeating timer would keep calling _submenu_timeout after the
	// pointer settled.
	submenu_timer->set_one_shot(true);
	submenu_timer->connect("timeout", this, "_submenu_timeout");
	// As a child the timer is freed with the menu, and a Timer counts only while it is inside the
	// scene tree. Not being a control, it adds nothing to _children_minsize.
	add_child(submenu_timer);
}
