/* TabContainer paging, strip layout, drawing and clicks. The tabs are read
 * from the children through a record kept beside them, which says at each
 * use what a walk of the children would: the pages in child order, appended
 * as children arrive (before their arrival is announced too, for a handler
 * of theirs that asks), taken out once their removal is over (until then
 * they are children and count), and read again from the children after a
 * move or a change of a child's top-level flag; the pages shown follow the
 * pages' own hidden flags, and the strip height's icons are read again once
 * any metadata was written. So a page moved, renamed or retitled is seen at
 * once, and counting, looking up or switching tabs costs the same among
 * many as among few. The strip is laid out only by a draw; clicks and the
 * arrows read what that draw left in tabs_offset, last_tab and
 * arrows_visible. */
#include "scene/gui/tab_container.h"

#include <algorithm>
#include <vector>

#include "core/object_type_db.h"
#include "core/translation.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"

namespace {

const String &tab_icon_key() {
	static const String key = "_tab_icon";
	return key;
}

} // namespace

Control *TabContainer::_as_tab(Node *p_child) {
	Control *c = p_child->cast_to<Control>();
	if (!c || c->is_set_as_toplevel())
		return nullptr;
	return c;
}

/* ---- the record of the tabs ---- */

void TabContainer::_rebuild_pages() const {
	pages.clear();
	shown_pages.clear();
	icons_kept = false;
	for (int i = 0; i < get_child_count(); i++) {
		Control *c = _as_tab(get_child(i));
		if (!c)
			continue;
		pages.push_back(c);
		if (!c->is_hidden())
			shown_pages.insert(c);
	}
	synced_children = get_child_count();
	pages_kept = true;
}

void TabContainer::_page_joined(Control *p_page) const {
	pages.push_back(p_page);
	pages_changes++;
	if (!p_page->is_hidden())
		shown_pages.insert(p_page);
	if (icons_kept && icons_metadata_writes == ObjectMetadata::writes()) {
		const Ref<Texture> icon = _page_icon(p_page);
		if (icon.is_valid())
			_count_icon(icon, 1);
	} else {
		icons_kept = false;
	}
}

const std::deque<Control *> &TabContainer::_pages() const {
	const int count = get_child_count();
	if (!pages_kept || count < synced_children) {
		_rebuild_pages();
	} else if (count > synced_children) {
		// Children that arrived since: at the end, in order.
		for (int i = synced_children; i < count; i++)
			if (Control *c = _as_tab(get_child(i)))
				_page_joined(c);
		synced_children = count;
	}
	return pages;
}

int TabContainer::_tab_index(const Control *p_page) const {
	// The pages are in child order, and each is a child: halve by the index,
	// after the two ends, where pages usually leave (a container's freed
	// pages go first to last).
	if (pages.empty())
		return -1;
	if (pages.front() == p_page)
		return 0;
	if (pages.back() == p_page)
		return int(pages.size()) - 1;
	const int at = p_page->get_index();
	size_t lo = 0, hi = pages.size();
	while (lo < hi) {
		const size_t mid = lo + (hi - lo) / 2;
		if (pages[mid]->get_index() < at)
			lo = mid + 1;
		else
			hi = mid;
	}
	return lo < pages.size() && pages[lo] == p_page ? int(lo) : -1;
}

void TabContainer::_count_icon(const Ref<Texture> &p_icon, int p_pages) const {
	Icon &e = icons[p_icon.ptr()];
	if (e.pages == 0)
		e.texture = p_icon;
	e.pages += p_pages;
	if (e.pages <= 0)
		icons.erase(p_icon.ptr());
}

bool TabContainer::_icons_fresh() const {
	_pages();
	if (icons_kept && icons_metadata_writes == ObjectMetadata::writes())
		return true;
	icons.clear();
	for (Control *c : pages) {
		const Ref<Texture> icon = _page_icon(c);
		if (icon.is_valid())
			_count_icon(icon, 1);
	}
	icons_kept = true;
	icons_metadata_writes = ObjectMetadata::writes();
	return false;
}

void TabContainer::_set_page_meta(Control *p_page, const String &p_name, const Variant &p_value) {
	const bool fresh = icons_kept && icons_metadata_writes == ObjectMetadata::writes();
	const bool icon = p_name == tab_icon_key();
	const Ref<Texture> was = fresh && icon ? _page_icon(p_page) : Ref<Texture>();
	p_page->set_meta(p_name, p_value);
	if (!fresh)
		return;
	if (ObjectMetadata::writes() != icons_metadata_writes + 1) {
		icons_kept = false; // written elsewhere too
		return;
	}
	icons_metadata_writes = ObjectMetadata::writes();
	if (!icon)
		return;
	if (was.is_valid())
		_count_icon(was, -1);
	const Ref<Texture> now = _page_icon(p_page);
	if (now.is_valid())
		_count_icon(now, 1);
}

void TabContainer::move_child_notify(Node *p_child) {
	Control::move_child_notify(p_child);
	pages_kept = false;
	pages_changes++;
}

void TabContainer::_child_own_flags_changed(Control *p_child, bool p_toplevel_changed) {
	if (p_toplevel_changed) {
		pages_kept = false;
		pages_changes++;
		return;
	}
	if (!pages_kept)
		return;
	_pages();
	if (_tab_index(p_child) < 0)
		return;
	const bool shown = !p_child->is_hidden();
	if (shown == (shown_pages.count(p_child) > 0))
		return;
	if (shown)
		shown_pages.insert(p_child);
	else
		shown_pages.erase(p_child);
	if (p_child != switching)
		pages_changes++;
}

/* ---- tabs ---- */

int TabContainer::get_tab_count() const {
	return int(_pages().size());
}

Control *TabContainer::_get_tab(int p_idx) const {
	const std::deque<Control *> &tabs = _pages();
	return p_idx >= 0 && p_idx < int(tabs.size()) ? tabs[p_idx] : nullptr;
}

Control *TabContainer::get_current_tab_control() const {
	return _get_tab(current_tab);
}

String TabContainer::_shown_title(Control *p_page) const {
	if (!p_page->has_meta("_tab_name"))
		return p_page->get_name();
	const String title = p_page->get_meta("_tab_name");
	// Interning the title only pays when there is something to translate it with.
	if (!can_translate_messages() || !TranslationServer::get_singleton())
		return title;
	return String(XL_MESSAGE(title));
}

Ref<Texture> TabContainer::_page_icon(Control *p_page) {
	if (!p_page->has_meta(tab_icon_key()))
		return Ref<Texture>();
	// A value of another kind gives no icon.
	return Ref<Texture>(p_page->get_meta(tab_icon_key()));
}

int TabContainer::_tab_width(const String &p_title, const Ref<Texture> &p_icon, const Ref<StyleBox> &p_style, const Ref<Font> &p_font, int p_hseparation) {
	int w = int(p_font->get_string_size(p_title).width);
	if (p_icon.is_valid()) {
		w += p_icon->get_width();
		if (!p_title.empty())
			w += p_hseparation;
	}
	return w + int(p_style->get_minimum_size().width);
}

int TabContainer::_get_top_margin() const {
	const Ref<StyleBox> tab_bg = get_stylebox("tab_bg");
	const Ref<StyleBox> tab_fg = get_stylebox("tab_fg");
	const int h = int(MAX(tab_bg->get_minimum_size().height, tab_fg->get_minimum_size().height));
	int content = int(get_font("font")->get_height());
	// Each icon once, whatever the number of tabs that show it: the result
	// is the tallest, in any order.
	_icons_fresh();
	for (const auto &e : icons) {
		const Ref<Texture> &icon = e.second.texture;
		if (float(content) <= icon->get_size().height)
			content = int(icon->get_size().height);
	}
	return h + content;
}

void TabContainer::_fit_page(Control *p_page) {
	p_page->set_area_as_parent_rect(0);
	if (tabs_visible)
		p_page->set_margin(MARGIN_TOP, _get_top_margin());
	const Ref<StyleBox> panel = get_stylebox("panel");
	for (int m = MARGIN_LEFT; m <= MARGIN_BOTTOM; m++)
		p_page->set_margin(Margin(m), p_page->get_margin(Margin(m)) + panel->get_margin(Margin(m)));
}

/* One page of a switch: shown and fitted, or hidden; false when a handler
 * freed the container (p_self). */
bool TabContainer::_show_if(Control *p_page, bool p_show, uint32_t p_self) {
	if (p_show) {
		p_page->show();
		_fit_page(p_page);
	} else {
		p_page->hide();
	}
	return ObjectDB::get_instance(p_self) == this;
}

/* The tab p_tab is shown and fitted, every other tab hidden, in tab order.
 * Hiding a hidden page does nothing, so only the pages shown are visited,
 * with p_tab among them; should a handler change the pages or show one
 * meanwhile, every tab after the one visited last is visited, as it would
 * have been. */
bool TabContainer::_show_only(int p_tab) {
	const std::deque<Control *> &tabs = _pages();
	std::vector<int> visits;
	visits.reserve(shown_pages.size() + 1);
	for (Control *c : shown_pages)
		visits.push_back(_tab_index(c));
	visits.push_back(p_tab);
	std::sort(visits.begin(), visits.end());
	visits.erase(std::unique(visits.begin(), visits.end()), visits.end());
	const uint32_t self = get_instance_ID();
	for (int k : visits) {
		if (k < 0)
			continue;
		Control *c = tabs[k];
		const int child = c->get_index();
		const uint64_t changes = pages_changes;
		switching = c;
		if (!_show_if(c, k == p_tab, self))
			return false;
		switching = nullptr;
		if (pages_changes != changes)
			return _show_only_from(p_tab, child + 1, k + 1);
	}
	return true;
}

bool TabContainer::_show_only_from(int p_tab, int p_child, int p_from_tab) {
	const uint32_t self = get_instance_ID();
	int tab = p_from_tab;
	for (int i = p_child; i < get_child_count(); i++) {
		Control *c = _as_tab(get_child(i));
		if (!c)
			continue;
		if (!_show_if(c, tab == p_tab, self))
			return false;
		tab++;
	}
	return true;
}

void TabContainer::set_current_tab(int p_current) {
	ERR_FAIL_INDEX(p_current, get_tab_count());
	current_tab = p_current;
	if (!_show_only(p_current))
		return;
	emit_signal("tab_changed", p_current);
	update();
}

void TabContainer::add_child_notify(Node *p_child) {
	Control::add_child_notify(p_child);
	_pages(); // every child is accounted for once it is announced
	Control *c = _as_tab(p_child);
	if (!c)
		return;
	const bool first = get_tab_count() == 1;
	if (first) {
		c->show();
		current_tab = 0;
	} else {
		c->hide();
	}
	_fit_page(c);
	update();
	c->connect("renamed", this, "_child_renamed_callback");
	if (first)
		emit_signal("tab_changed", 0);
}

/* A container being freed would never run the call: its pages leave it
 * first to last, each asking for one, and freeing 100,000 pages filled the
 * queue. */
void TabContainer::_show_current_later() {
	if (!_is_deletion_begun())
		call_deferred("set_current_tab", current_tab);
}

void TabContainer::remove_child_notify(Node *p_child) {
	Control::remove_child_notify(p_child);
	_pages();
	Control *c = _as_tab(p_child);
	if (!c)
		return;
	const int count = get_tab_count();
	const int leaving = _tab_index(c);
	leaving_tab = leaving;
	if (count == current_tab + 1) {
		// The current tab is the last: the new last one is shown once the
		// child is gone.
		current_tab = count - 2;
		if (current_tab < 0)
			current_tab = 0;
		else
			_show_current_later();
	} else if (leaving >= 0 && leaving < current_tab) {
		// An earlier tab leaves: the index follows the page that stays shown.
		current_tab--;
	} else if (leaving == current_tab) {
		// The shown page leaves: the one that takes its index is shown.
		_show_current_later();
	}
	c->disconnect("renamed", this, "_child_renamed_callback");
	update();
}

void TabContainer::removed_child_notify(Node *p_child) {
	Control::removed_child_notify(p_child);
	if (!pages_kept)
		return;
	if (synced_children != get_child_count() + 1) {
		pages_kept = false; // not the child the record counted: read them again
		pages_changes++;
		return;
	}
	synced_children--;
	Control *c = _as_tab(p_child);
	if (!c)
		return;
	// Where its removal began, unless a handler has changed the pages since;
	// else from both ends at once: a page freed with its container is the
	// first, one taken out of a list usually near an end.
	size_t at = pages.size();
	if (leaving_tab >= 0 && size_t(leaving_tab) < pages.size() && pages[leaving_tab] == c)
		at = size_t(leaving_tab);
	for (size_t a = 0, b = pages.size(); a < b && at == pages.size(); a++) {
		if (pages[a] == c)
			at = a;
		else if (pages[--b] == c)
			at = b;
	}
	leaving_tab = -1;
	if (at == pages.size())
		return;
	pages.erase(pages.begin() + long(at));
	shown_pages.erase(c);
	if (icons_kept && icons_metadata_writes == ObjectMetadata::writes()) {
		const Ref<Texture> icon = _page_icon(c);
		if (icon.is_valid())
			_count_icon(icon, -1);
	}
	pages_changes++;
}

void TabContainer::_child_renamed_callback() {
	update();
}

void TabContainer::set_tab_align(TabAlign p_align) {
	ERR_FAIL_INDEX(p_align, 3);
	tab_align = p_align;
	update();
}

void TabContainer::set_tabs_visible(bool p_visible) {
	if (p_visible == tabs_visible)
		return;
	tabs_visible = p_visible;
	const int top = (tabs_visible ? _get_top_margin() : 0) + int(get_stylebox("panel")->get_margin(MARGIN_TOP));
	const std::deque<Control *> tabs = _pages(); // a handler of the margins may change the tabs
	for (Control *c : tabs)
		c->set_margin(MARGIN_TOP, top);
	update();
}

void TabContainer::set_tab_title(int p_tab, const String &p_title) {
	Control *child = _get_tab(p_tab);
	ERR_FAIL_COND(!child);
	_set_page_meta(child, "_tab_name", p_title);
	update();
}

String TabContainer::get_tab_title(int p_tab) const {
	Control *child = _get_tab(p_tab);
	ERR_FAIL_COND_V(!child, "");
	if (child->has_meta("_tab_name"))
		return String(child->get_meta("_tab_name"));
	return child->get_name();
}

void TabContainer::set_tab_icon(int p_tab, const Ref<Texture> &p_icon) {
	Control *child = _get_tab(p_tab);
	ERR_FAIL_COND(!child);
	_set_page_meta(child, tab_icon_key(), p_icon);
	update();
}

Ref<Texture> TabContainer::get_tab_icon(int p_tab) const {
	Control *child = _get_tab(p_tab);
	ERR_FAIL_COND_V(!child, Ref<Texture>());
	return _page_icon(child);
}

void TabContainer::set_popup(Node *p_popup) {
	ERR_FAIL_NULL(p_popup);
	Popup *pop = p_popup->cast_to<Popup>();
	popup_id = pop ? pop->get_instance_ID() : 0;
	update();
}

Popup *TabContainer::get_popup() const {
	if (!popup_id)
		return nullptr;
	Object *obj = ObjectDB::get_instance(popup_id);
	return obj ? obj->cast_to<Popup>() : nullptr;
}

void TabContainer::get_translatable_strings(List<String> *p_strings) const {
	for (Control *c : _pages()) {
		if (!c->has_meta("_tab_name"))
			continue;
		const String name = c->get_meta("_tab_name");
		if (!name.empty())
			p_strings->push_back(name);
	}
}

Size2 TabContainer::get_minimum_size() const {
	Size2 ms;
	// Only a page that is not hidden itself can be visible: those, in tab order.
	_pages();
	std::vector<std::pair<int, Control *>> shown; // a page's minimum size may be a script's
	shown.reserve(shown_pages.size());
	for (Control *c : shown_pages)
		shown.emplace_back(_tab_index(c), c);
	std::sort(shown.begin(), shown.end());
	for (const std::pair<int, Control *> &e : shown) {
		Control *c = e.second;
		if (!c->is_visible())
			continue;
		const Size2 cms = c->get_combined_minimum_size();
		ms.x = MAX(ms.x, cms.x);
		ms.y = MAX(ms.y, cms.y);
	}
	const Ref<StyleBox> tab_bg = get_stylebox("tab_bg");
	const Ref<StyleBox> tab_fg = get_stylebox("tab_fg");
	ms.y += MAX(tab_bg->get_minimum_size().height, tab_fg->get_minimum_size().height) + get_font("font")->get_height();
	return ms + get_stylebox("panel")->get_minimum_size();
}

void TabContainer::_input_event(const InputEvent &p_event) {
	if (p_event.type != InputEvent::MOUSE_BUTTON || !p_event.mouse_button.pressed || p_event.mouse_button.button_index != BUTTON_LEFT || !tabs_visible)
		return;
	const float x = p_event.mouse_button.x;
	const float y = p_event.mouse_button.y;
	if (y > _get_top_margin() || x < tabs_offset)
		return;
	const float width = get_size().width;

	Popup *pop = get_popup();
	const Ref<Texture> menu = get_icon("menu");
	if (pop && x > width - menu->get_width()) {
		emit_signal("pre_popup_pressed");
		// The handler may have freed it.
		pop = get_popup();
		if (!pop)
			return;
		Vector2 at = get_global_pos();
		at.x += width - pop->get_size().width;
		at.y += menu->get_height();
		pop->set_global_pos(at);
		pop->popup();
		return;
	}

	const Ref<StyleBox> tab_fg = get_stylebox("tab_fg");
	const Ref<StyleBox> tab_bg = get_stylebox("tab_bg");
	const Ref<Font> font = get_font("font");
	const int hseparation = get_constant("hseparation");
	float rest = x - tabs_offset;
	int found = -1;
	bool beyond = false;
	const std::deque<Control *> &tabs = _pages();
	for (int tab = MAX(first_tab, 0); tab < int(tabs.size()); tab++) {
		Control *c = tabs[tab];
		if (tab > last_tab) {
			beyond = true;
			break;
		}
		const int tw = _tab_width(_shown_title(c), _page_icon(c), tab == current_tab ? tab_fg : tab_bg, font, hseparation);
		if (tw > rest) {
			found = tab;
			break;
		}
		rest -= tw;
	}

	if (arrows_visible) {
		const int inc_w = get_icon("increment")->get_width();
		const int dec_w = get_icon("decrement")->get_width();
		if (x > width - inc_w) {
			if (beyond) {
				first_tab++;
				update();
			}
		} else if (x > width - inc_w - dec_w && first_tab > 0) {
			first_tab--;
			update();
		}
	}
	if (found >= 0)
		set_current_tab(found);
}

void TabContainer::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_THEME_CHANGED:
			if (get_tab_count() > 0)
				call_deferred("set_current_tab", current_tab);
			break;
		case NOTIFICATION_DRAW: {
			const Size2 size = get_size();
			const Ref<StyleBox> panel = get_stylebox("panel");
			if (!tabs_visible) {
				draw_style_box(panel, Rect2(Point2(), size));
				break;
			}
			const Ref<StyleBox> tab_fg = get_stylebox("tab_fg");
			const Ref<StyleBox> tab_bg = get_stylebox("tab_bg");
			const Ref<Texture> increment = get_icon("increment");
			const Ref<Texture> decrement = get_icon("decrement");
			const Ref<Texture> menu = get_icon("menu");
			const Ref<Texture> menu_hl = get_icon("menu_hl");
			const Ref<Font> font = get_font("font");
			const Color color_fg = get_color("font_color_fg");
			const Color color_bg = get_color("font_color_bg");
			const int side_margin = get_constant("side_margin");
			const int hseparation = get_constant("hseparation");
			const int header = _get_top_margin();
			Popup *pop = get_popup();
			int64_t limit = real_to_int32_saturate(size.width);
			if (pop)
				limit -= menu->get_width();

			// Lay the strip out from first_tab while the width before a tab
			// is inside the control.
			// Each laid-out tab keeps its title, icon and width for the drawing.
			struct Laid {
				int tab;
				int offset;
				int width;
				String title;
				Ref<Texture> icon;
			};
			std::vector<Laid> laid;
			last_tab = -1;
			int w = 0;
			bool overflow = false;
			const std::deque<Control *> &tabs = _pages();
			const int skipped = MIN(MAX(first_tab, 0), int(tabs.size())); // the tabs before first_tab
			for (int tab = skipped; tab < int(tabs.size()); tab++) {
				Control *c = tabs[tab];
				if (float(w) >= size.width) {
					arrows_visible = true;
					overflow = true;
					break;
				}
				laid.emplace_back();
				Laid &t = laid.back();
				t.tab = tab;
				t.offset = w;
				t.title = _shown_title(c);
				t.icon = _page_icon(c);
				t.width = _tab_width(t.title, t.icon, tab == current_tab ? tab_fg : tab_bg, font, hseparation);
				w += t.width;
				last_tab = tab;
			}

			switch (tab_align) {
				case ALIGN_LEFT: tabs_offset = side_margin; break;
				case ALIGN_CENTER: tabs_offset = real_to_int32_saturate(double((limit - w) / 2)); break;
				case ALIGN_RIGHT: tabs_offset = real_to_int32_saturate(double(limit - w - side_margin)); break;
			}

			// The current tab overlaps its neighbours: drawn last unless it
			// already is.
			const int n = int(laid.size());
			const bool lift = current_tab >= skipped && current_tab < skipped + n - 1;
			for (int j = 0; j < n; j++) {
				int pick = j;
				if (lift) {
					if (j == n - 1)
						pick = current_tab - skipped;
					else if (skipped + j >= current_tab)
						pick = j + 1;
				}
				const Laid &t = laid[pick];
				const bool fg = t.tab == current_tab;
				const Ref<StyleBox> &style = fg ? tab_fg : tab_bg;
				const Rect2 r(float(int64_t(tabs_offset) + t.offset), 0, float(t.width), float(header));
				draw_style_box(style, r);
				int x = int(r.pos.x);
				x = int(x + style->get_margin(MARGIN_LEFT));
				const int msh = int(style->get_minimum_size().height);
				if (t.icon.is_valid()) {
					const int iy = int(style->get_margin(MARGIN_TOP) + 0.5 * (header - msh - t.icon->get_height()));
					draw_texture(t.icon, Point2(float(x), float(iy)));
					if (!t.title.empty())
						x += t.icon->get_width() + hseparation;
				}
				const int ty = int(font->get_ascent() + style->get_margin(MARGIN_TOP) + 0.5 * (header - msh - font->get_height()));
				font->draw(get_canvas_item(), Point2(float(x), float(ty)), t.title, fg ? color_fg : color_bg);
			}

			if (arrows_visible) {
				// Over their click regions: increment at the right edge,
				// decrement just left of it.
				const int ay = (header - increment->get_height()) / 2;
				const float inc_x = size.width - increment->get_width();
				const float dec_x = inc_x - decrement->get_width();
				draw_texture(decrement, Point2(dec_x, float(ay)), Color(1, 1, 1, first_tab == 0 ? 0.5f : 1.0f));
				draw_texture(increment, Point2(inc_x, float(ay)), Color(1, 1, 1, overflow ? 1.0f : 0.5f));
			}
			if (pop) {
				const int mx = int(size.width - menu->get_width());
				draw_texture(mx < 0 ? menu_hl : menu, Point2(float(mx), 0));
			}
			draw_style_box(panel, Rect2(0, float(header), size.width, size.height - header));
		} break;
	}
}

void TabContainer::_bind_methods() {
	typedef ObjectTypeDB DB;
	DB::bind_method("_input_event", &TabContainer::_input_event);
	DB::bind_method("get_tab_count", &TabContainer::get_tab_count);
	DB::bind_method("set_current_tab", &TabContainer::set_current_tab);
	DB::bind_method("get_current_tab", &TabContainer::get_current_tab);
	DB::bind_method("get_current_tab_control:Control", &TabContainer::get_current_tab_control);
	DB::bind_method("get_tab_control:Control", &TabContainer::get_tab_control);
	DB::bind_method("set_tab_align", &TabContainer::set_tab_align);
	DB::bind_method("get_tab_align", &TabContainer::get_tab_align);
	DB::bind_method("set_tabs_visible", &TabContainer::set_tabs_visible);
	DB::bind_method("are_tabs_visible", &TabContainer::are_tabs_visible);
	DB::bind_method("set_tab_title", &TabContainer::set_tab_title);
	DB::bind_method("get_tab_title", &TabContainer::get_tab_title);
	DB::bind_method("set_tab_icon", &TabContainer::set_tab_icon);
	DB::bind_method("get_tab_icon:Texture", &TabContainer::get_tab_icon);
	DB::bind_method("set_popup", &TabContainer::set_popup);
	DB::bind_method("get_popup:Popup", &TabContainer::get_popup);
	DB::bind_method("_child_renamed_callback", &TabContainer::_child_renamed_callback);

	DB::add_signal("TabContainer", MethodInfo("tab_changed", PropertyInfo(Variant::INT, "tab")));
	DB::add_signal("TabContainer", MethodInfo("pre_popup_pressed"));

	DB::add_property("TabContainer", PropertyInfo(Variant::INT, "tab_align", PROPERTY_HINT_ENUM, "Left,Center,Right"), "set_tab_align", "get_tab_align");
	DB::add_property("TabContainer", PropertyInfo(Variant::INT, "current_tab", PROPERTY_HINT_RANGE, "-1,4096,1", PROPERTY_USAGE_EDITOR), "set_current_tab", "get_current_tab");
	DB::add_property("TabContainer", PropertyInfo(Variant::BOOL, "tabs_visible"), "set_tabs_visible", "are_tabs_visible");
}
