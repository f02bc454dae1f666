/* Tabs: layout by running totals in the draw pass, hit tests over what that
 * draw laid out, and the scroll kept so that no tab on the left that would
 * still fit stays hidden. */
#include "scene/gui/tabs.h"

#include "core/object_type_db.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"

// Under the active-only policy the answer follows current_tab, so a change of current tab moves
// the close button and changes the width of both tabs concerned.
bool Tabs::_shows_close(int p_idx) const {
	return close_display_policy == CLOSE_BUTTON_SHOW_ALWAYS || (close_display_policy == CLOSE_BUTTON_SHOW_ACTIVE_ONLY && p_idx == current_tab);
}

// The x where the arrows start and where tabs must end. A bar 300 wide with two 16-pixel arrow
// icons gives 268. The room is kept free even while no arrows are drawn, so the limit does not
// jump when they appear.
int Tabs::_arrow_limit() const {
	return _pixels(get_size().width - float(get_icon("increment")->get_width()) - float(get_icon("decrement")->get_width()));
}

// The width is 0 because tabs that do not fit are scrolled instead of widening the bar. With a
// 14-pixel font and boxes needing 8 and 10, h starts at 24; a shown 20-pixel close button then
// raises it to 20 + 8 = 28.
Size2 Tabs::get_minimum_size() const {
	const Ref<StyleBox> tab_bg = get_stylebox("tab_bg");
	const Ref<StyleBox> tab_fg = get_stylebox("tab_fg");
	const Ref<Font> font = get_font("font");
	const Ref<Texture> close = get_icon("close");
	float h = MAX(tab_bg->get_minimum_size().height, tab_fg->get_minimum_size().height) + font->get_height();
	const float bg_h = tab_bg->get_minimum_size().height;
	for (int i = 0; i < tabs.size(); i++) {
		const Tab &t = tabs[i];
		if (t.icon.is_valid() && t.icon->get_height() >= h)
			h = float(t.icon->get_height());
		if (t.right_button.is_valid() && t.right_button->get_height() + bg_h > h)
			h = t.right_button->get_height() + bg_h;
		if (_shows_close(i) && close->get_height() + bg_h > h)
			h = close->get_height() + bg_h;
	}
	return Size2(0, h);
}

// Everything that measures or scrolls tabs relies on this sum, so a part added to the drawing of a
// tab has to be added here too. A bad index reports an error and gives 0.
int Tabs::get_tab_width(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, tabs.size(), 0);
	const Tab &t = tabs[p_idx];
	const int hseparation = get_constant("hseparation");
	int w = 0;
	if (t.icon.is_valid()) {
		w += t.icon->get_width();
		if (!t.text.empty())
			w += hseparation;
	}
	// The fraction is cut after each addition, not once at the end: an icon and gap of 20 plus
	// text 33.7 gives 53, and a style box of 16.5 more gives 69.
	w = int(w + get_font("font")->get_string_size(t.text).width);
	// The current tab is measured with its own style box, so the result is right only once
	// current_tab is settled.
	w = int(w + get_stylebox(p_idx == current_tab ? "tab_fg" : "tab_bg")->get_minimum_size().width);
	if (t.right_button.is_valid())
		w += t.right_button->get_width() + hseparation;
	if (_shows_close(p_idx))
		w += get_icon("close")->get_width() + hseparation;
	return w;
}

// Brings hidden tabs back from the left, one at a time, while the run from that tab to the last
// one stays under the limit. With four tabs of 90, a limit of 300 and the first visible tab 2, the
// run from tab 1 is 270, so tab 1 returns; the run from tab 0 is 360, so it stays hidden.
void Tabs::_keep_scroll_in_range() {
	if (!is_inside_tree())
		return;
	const int limit = _arrow_limit();
	while (first_visible_tab > 0) {
		int total = 0;
		// The run starts one tab before the first visible one, since the question is whether that
		// hidden tab would fit along with all those after it.
		for (int i = first_visible_tab - 1; i < tabs.size(); i++)
			total += get_tab_width(i);
		if (total >= limit)
			break;
		first_visible_tab--;
		update();
	}
}

// Outside the tree this does nothing and the request is not remembered, so a caller has to ask
// again once the bar is inside.
void Tabs::ensure_tab_visible(int p_idx) {
	if (!is_inside_tree())
		return;
	ERR_FAIL_INDEX(p_idx, tabs.size());
	// This may lower first_visible_tab, so it has to come before the comparison and the measuring
	// that start from it.
	_keep_scroll_in_range();
	// A tab at or before the scroll position becomes the first one drawn, and no widths are needed
	// for that.
	if (p_idx <= first_visible_tab) {
		first_visible_tab = p_idx;
		update();
		return;
	}
	// Positions here count from the first visible tab as 0 and are kept apart from layout_x, which
	// belongs to the draw pass. The scroll can therefore be worked out before the bar is drawn
	// again.
	int total = 0;
	for (int i = first_visible_tab; i < tabs.size(); i++) {
		tabs[i].scroll_x = total;
		tabs[i].scroll_width = get_tab_width(i);
		total += tabs[i].scroll_width;
	}
	const int limit = _arrow_limit();
	// Drops tabs from the left until the wanted one ends within the limit. With tabs of 100, a
	// limit of 250 and tab 3 wanted from scroll 0, the distance is 400, then 300, then 200, so the
	// scroll stops at 2. The size test comes first because it guards the index.
	while (first_visible_tab < tabs.size() && (tabs[p_idx].scroll_x + tabs[p_idx].scroll_width) - tabs[first_visible_tab].scroll_x > limit)
		first_visible_tab++;
	update();
}

// Places one button after r_x, moves r_x past it and hands back its hit rectangle. With r_x 100, a
// separation of 4, a 12-pixel icon and a button box needing 6, the rectangle spans 104 to 122
// while r_x becomes 116.
void Tabs::_draw_button(const Ref<Texture> &p_icon, int &r_x, const Ref<StyleBox> &p_box, int p_free, bool p_hovered, bool p_held, Rect2 &r_rect) {
	const Ref<StyleBox> button = get_stylebox("button");
	const int bx = r_x + get_constant("hseparation");
	Rect2 r;
	r.size = button->get_minimum_size() + p_icon->get_size();
	r.pos.x = float(bx);
	r.pos.y = p_box->get_margin(MARGIN_TOP) + (p_free - r.size.height) * 0.5f;
	// The box appears only under the mouse, but the rectangle is returned in either case, so that
	// the next mouse motion can find the button.
	if (p_hovered)
		draw_style_box(p_held ? get_stylebox("button_pressed") : button, r);
	draw_texture(p_icon, Point2(float(int(bx + button->get_margin(MARGIN_LEFT))), float(int(r.pos.y + button->get_margin(MARGIN_TOP)))));
	// The advance is the separation plus the icon width, the same amount get_tab_width counts for
	// a button.
	r_x = bx + p_icon->get_width();
	r_rect = r;
}

void Tabs::_draw() {
	const Ref<StyleBox> tab_bg = get_stylebox("tab_bg");
	const Ref<StyleBox> tab_fg = get_stylebox("tab_fg");
	const Ref<Font> font = get_font("font");
	const Color color_fg = get_color("font_color_fg");
	const Color color_bg = get_color("font_color_bg");
	const Ref<Texture> close = get_icon("close");
	const Ref<Texture> incr = get_icon("increment");
	const Ref<Texture> decr = get_icon("decrement");
	const Ref<Texture> incr_hl = get_icon("increment_hilite");
	const Ref<Texture> decr_hl = get_icon("decrement_hilite");
	const int hseparation = get_constant("hseparation");
	const Size2 size = get_size();
	const int h = real_to_int32_saturate(size.height);

	// The first pass only needs the total width for the alignment; the tabs drawn below get their
	// real layout_x in the second pass.
	int mw = 0;
	for (int i = 0; i < tabs.size(); i++) {
		tabs[i].layout_x = mw;
		mw += get_tab_width(i);
	}

	int x = 0;
	if (tab_align == ALIGN_CENTER)
		x = real_to_int32_saturate((size.width - mw) * 0.5f);
	else if (tab_align == ALIGN_RIGHT)
		x = real_to_int32_saturate(size.width - mw);
	// Tabs wider than the bar would start at a negative x when centred or right-aligned, so they
	// start at the left edge instead.
	if (x < 0)
		x = 0;

	const int limit = _arrow_limit();
	more_on_right = false;
	// Reset before the loop, so a draw in which not even the first tab fits leaves no tab open to
	// the hit tests.
	laid_out_end = first_visible_tab;
	for (int i = first_visible_tab; i < tabs.size(); i++) {
		Tab &t = tabs[i];
		t.layout_x = x;
		const int lw = get_tab_width(i);
		const float sw = font->get_string_size(t.text).width;
		// The sum is taken in 64 bits because x may have been saturated near the top of the int
		// range. The first tab that does not fit ends the pass, even if a narrower one follows.
		if (int64_t(x) + lw > limit) {
			more_on_right = true;
			break;
		}
		const bool fg = i == current_tab;
		const Ref<StyleBox> &box = fg ? tab_fg : tab_bg;
		draw_style_box(box, Rect2(float(x), 0, float(lw), float(h)));
		x = int(x + box->get_margin(MARGIN_LEFT));
		const int mh = int(box->get_minimum_size().height);
		const int free = h - mh;
		if (t.icon.is_valid()) {
			draw_texture(t.icon, Point2(float(x), float(int(box->get_margin(MARGIN_TOP) + (free - t.icon->get_height()) * 0.5f))));
			if (!t.text.empty())
				x += t.icon->get_width() + hseparation;
		}
		// Text is placed by its baseline, hence the ascent. With a top margin of 4, 30 pixels
		// free, a font height of 14 and an ascent of 11, y is 4 + 8 + 11 = 23.
		font->draw(get_canvas_item(), Point2(float(x), float(int(box->get_margin(MARGIN_TOP) + (free - font->get_height()) * 0.5f + font->get_ascent()))), t.text, fg ? color_fg : color_bg);
		x += int(sw);
		if (t.right_button.is_valid())
			_draw_button(t.right_button, x, box, free, i == hovered_right_button, right_button_held, t.right_button_rect);
		if (_shows_close(i))
			_draw_button(close, x, box, free, i == hovered_close_button, close_button_held, t.close_rect);
		x = int(x + box->get_margin(MARGIN_RIGHT));
		// The clickable width is what the drawing really used, so the next tab begins exactly
		// where this one ends.
		t.layout_width = x - t.layout_x;
		laid_out_end = i + 1;
	}

	// Both arrows are drawn as soon as tabs are hidden on either side; the one that cannot scroll
	// is drawn at half opacity and ignores the hover.
	if (first_visible_tab > 0 || more_on_right) {
		const int vofs = real_to_int32_saturate((size.height - incr->get_height()) * 0.5f);
		const Color half(1, 1, 1, 0.5f);
		if (first_visible_tab > 0)
			draw_texture(hovered_arrow == 0 ? decr_hl : decr, Point2(float(limit), float(vofs)));
		else
			draw_texture(decr, Point2(float(limit), float(vofs)), half);
		const float ix = float(limit + decr->get_width());
		if (more_on_right)
			draw_texture(hovered_arrow == 1 ? incr_hl : incr, Point2(ix, float(vofs)));
		else
			draw_texture(incr, Point2(ix, float(vofs)), half);
		arrows_visible = true;
	} else {
		arrows_visible = false;
	}
}

// Whether the button is shown is asked first because the rectangles are not cleared when a button
// goes away and may still hold an earlier place.
int Tabs::_button_at(const Point2 &p_point, bool p_close) const {
	// Tabs may have been removed since the last draw, so its end is capped by the present count.
	const int end = MIN(laid_out_end, tabs.size());
	for (int i = first_visible_tab; i < end; i++) {
		const bool shown = p_close ? _shows_close(i) : tabs[i].right_button.is_valid();
		if (shown && (p_close ? tabs[i].close_rect : tabs[i].right_button_rect).has_point(p_point))
			return i;
	}
	return -1;
}

void Tabs::_input_event(const InputEvent &p_event) {
	if (p_event.type == InputEvent::MOUSE_MOTION) {
		const Point2 pos(float(p_event.mouse_motion.x), float(p_event.mouse_motion.y));
		// The values are -1 for none, 0 for the decrement arrow and 1 for the increment arrow, as
		// _draw reads them.
		hovered_arrow = -1;
		if (arrows_visible) {
			const int limit = _arrow_limit();
			if (pos.x > limit + get_icon("decrement")->get_width())
				hovered_arrow = 1;
			else if (pos.x > limit)
				hovered_arrow = 0;
		}
		hovered_right_button = -1;
		hovered_close_button = -1;
		// Within each tab the right button is tested before the close button.
		const int end = MIN(laid_out_end, tabs.size());
		for (int i = first_visible_tab; i < end; i++) {
			if (tabs[i].right_button.is_valid() && tabs[i].right_button_rect.has_point(pos)) {
				hovered_right_button = i;
				break;
			}
			if (_shows_close(i) && tabs[i].close_rect.has_point(pos)) {
				hovered_close_button = i;
				break;
			}
		}
		update();
		return;
	}
	if (p_event.type != InputEvent::MOUSE_BUTTON)
		return;
	const InputEventMouseButton &mb = p_event.mouse_button;
	const bool left = mb.button_index == BUTTON_LEFT;
	// The index sent is the button under the mouse at release, as left by the last motion. Letting
	// go away from the buttons leaves -1 and sends nothing, which lets the user cancel a press.
	if (right_button_held && left && !mb.pressed) {
		if (hovered_right_button != -1)
			emit_signal("right_button_pressed", hovered_right_button);
		right_button_held = false;
		update();
	}
	if (close_button_held && left && !mb.pressed) {
		if (hovered_close_button != -1)
			emit_signal("tab_close", hovered_close_button);
		close_button_held = false;
		update();
	}
	if (!left || !mb.pressed)
		return;
	const Point2 pos(float(mb.x), float(mb.y));
	// The arrow area is tested before the tabs and swallows the press even when that arrow has
	// nothing to scroll to.
	if (arrows_visible) {
		const int limit = _arrow_limit();
		if (pos.x > limit + get_icon("decrement")->get_width()) {
			if (more_on_right) {
				first_visible_tab++;
				update();
			}
			return;
		}
		if (pos.x > limit) {
			if (first_visible_tab > 0) {
				first_visible_tab--;
				update();
			}
			return;
		}
	}
	const int end = MIN(laid_out_end, tabs.size());
	for (int i = first_visible_tab; i < end; i++) {
		const Tab &t = tabs[i];
		// The buttons lie within the tab's own span, so they must be tested before it, or pressing
		// one would select the tab.
		if (t.right_button.is_valid() && t.right_button_rect.has_point(pos)) {
			right_button_held = true;
			update();
			return;
		}
		if (_shows_close(i) && t.close_rect.has_point(pos)) {
			close_button_held = true;
			update();
			return;
		}
		// The span is half open: a tab at 50 with width 100 takes 50 up to but not including 150,
		// where its neighbour starts.
		if (pos.x >= t.layout_x && pos.x < t.layout_x + t.layout_width) {
			set_current_tab(i);
			// Sent for a press on the tab that is already current as well. Handlers may change the
			// tabs, so nothing reads t after this.
			emit_signal("tab_changed", i);
			return;
		}
	}
}

void Tabs::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_MOUSE_EXIT:
			hovered_right_button = -1;
			hovered_close_button = -1;
			update();
			break;
		case NOTIFICATION_RESIZED:
			// A wider bar may have room again for tabs hidden on the left.
			_keep_scroll_in_range();
			break;
		case NOTIFICATION_DRAW:
			_draw();
			break;
	}
}

// Neither the current tab nor the scroll moves, so the first tab added to a new bar is the current
// one.
void Tabs::add_tab(const String &p_str, const Ref<Texture> &p_icon) {
	Tab t;
	t.text = p_str;
	t.icon = p_icon;
	tabs.push_back(t);
	update();
	minimum_size_changed();
}

void Tabs::remove_tab(int p_idx) {
	ERR_FAIL_INDEX(p_idx, tabs.size());
	tabs.remove(p_idx);
	// Keeps the same tab current when an earlier one goes; when the current one goes, its left
	// neighbour takes over. No tab_changed is sent.
	if (current_tab >= p_idx)
		current_tab--;
	update();
	minimum_size_changed();
	// The lower clamp must come before the upper one. Removing the only tab takes current_tab from
	// 0 to -1, back to 0, and then to -1 because the size is 0, so -1 marks a bar emptied this
	// way.
	if (current_tab < 0)
		current_tab = 0;
	if (current_tab >= tabs.size())
		current_tab = tabs.size() - 1;
	// Comes last because the widths it adds up depend on the final current_tab.
	_keep_scroll_in_range();
}

void Tabs::clear_tabs() {
	tabs.clear();
	current_tab = 0;
	update();
}

// Sends no signal; tab_changed comes from a mouse press alone. An index outside the tabs, -1
// included, is refused and leaves the current tab as it was.
void Tabs::set_current_tab(int p_current) {
	ERR_FAIL_INDEX(p_current, get_tab_count());
	current_tab = p_current;
	update();
}

void Tabs::set_tab_title(int p_tab, const String &p_title) {
	ERR_FAIL_INDEX(p_tab, tabs.size());
	tabs[p_tab].text = p_title;
	update();
	minimum_size_changed();
}

String Tabs::get_tab_title(int p_tab) const {
	ERR_FAIL_INDEX_V(p_tab, tabs.size(), "");
	return tabs[p_tab].text;
}

void Tabs::set_tab_icon(int p_tab, const Ref<Texture> &p_icon) {
	ERR_FAIL_INDEX(p_tab, tabs.size());
	tabs[p_tab].icon = p_icon;
	update();
	minimum_size_changed();
}

Ref<Texture> Tabs::get_tab_icon(int p_tab) const {
	ERR_FAIL_INDEX_V(p_tab, tabs.size(), Ref<Texture>());
	return tabs[p_tab].icon;
}

// An empty reference takes the button away, since drawing, measuring and hit tests all ask whether
// it is valid.
void Tabs::set_tab_right_button(int p_tab, const Ref<Texture> &p_right_button) {
	ERR_FAIL_INDEX(p_tab, tabs.size());
	tabs[p_tab].right_button = p_right_button;
	update();
	minimum_size_changed();
}

Ref<Texture> Tabs::get_tab_right_button(int p_tab) const {
	ERR_FAIL_INDEX_V(p_tab, tabs.size(), Ref<Texture>());
	return tabs[p_tab].right_button;
}

void Tabs::set_tab_align(TabAlign p_align) {
	tab_align = p_align;
	update();
}

void Tabs::set_tab_close_display_policy(CloseButtonDisplayPolicy p_policy) {
	close_display_policy = p_policy;
	update();
}

void Tabs::_bind_methods() {
	typedef ObjectTypeDB DB;
	DB::bind_method("_input_event", &Tabs::_input_event);
	DB::bind_method("get_tab_count", &Tabs::get_tab_count);
	DB::bind_method("set_current_tab", &Tabs::set_current_tab);
	DB::bind_method("get_current_tab", &Tabs::get_current_tab);
	DB::bind_method("set_tab_title", &Tabs::set_tab_title);
	DB::bind_method("get_tab_title", &Tabs::get_tab_title);
	DB::bind_method("set_tab_icon", &Tabs::set_tab_icon);
	DB::bind_method("get_tab_icon:Texture", &Tabs::get_tab_icon);
	DB::bind_method("remove_tab", &Tabs::remove_tab);
	DB::bind_method("add_tab", &Tabs::add_tab);
	DB::bind_method("set_tab_align", &Tabs::set_tab_align);
	DB::bind_method("get_tab_align", &Tabs::get_tab_align);
	DB::bind_method("ensure_tab_visible", &Tabs::ensure_tab_visible);

	// The names and the single int argument have to agree with the emit_signal calls in
	// _input_event.
	DB::add_signal("Tabs", MethodInfo("tab_changed", PropertyInfo(Variant::INT, "tab")));
	DB::add_signal("Tabs", MethodInfo("right_button_pressed", PropertyInfo(Variant::INT, "tab")));
	DB::add_signal("Tabs", MethodInfo("tab_close", PropertyInfo(Variant::INT, "tab")));

	// Editor usage alone shows the value in the inspector without saving it with the scene.
	DB::add_property("Tabs", PropertyInfo(Variant::INT, "current_tab", PROPERTY_HINT_RANGE, "-1,4096,1", PROPERTY_USAGE_EDITOR), "set_current_tab", "get_current_tab");

	BIND_CONSTANT(ALIGN_LEFT);
	BIND_CONSTANT(ALIGN_CENTER);
	BIND_CONSTANT(ALIGN_RIGHT);
	BIND_CONSTANT(CLOSE_BUTTON_SHOW_NEVER);
	BIND_CONSTANT(CLOSE_BUTTON_SHOW_ACTIVE_ONLY);
	BIND_CONSTANT(CLOSE_BUTTON_SHOW_ALWAYS);
}
