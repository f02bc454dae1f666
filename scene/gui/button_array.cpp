/* ButtonArray measuring, layout, drawing, input and stored properties.
 * "along" is x for a row and y for a column, "across" the other axis. The
 * selection is -1 only while there is no button (or after clear) and is
 * otherwise kept inside the list by every operation that changes it. */
#include "scene/gui/button_array.h"

#include <cmath>

#include "core/math/real_to_int.h"
#include "core/object_type_db.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"

ButtonArray::ButtonArray(Orientation p_orientation)
    : orientation(p_orientation) {
	set_focus_mode(FOCUS_ALL);
}

// Answers the button under a coordinate along the axis, or -1 for a gap or the room outside. It
// reads the positions stored by the last draw, so hits match what is on screen. Ranges are half
// open: a button at 0 of size 30 takes 0 to 29. The sum is 64 bit because both cached values may
// be saturated near the int limit.
int ButtonArray::_hit(int p_along) const {
	for (int i = 0; i < buttons.size(); i++) {
		const Button &b = buttons[i];
		if (p_along >= b.pos_cache && int64_t(p_along) < int64_t(b.pos_cache) + b.size_cache)
			return i;
	}
	return -1;
}

void ButtonArray::add_button(const String &p_text, const String &p_tooltip) {
	Button b;
	b.text = p_text;
	b.tooltip = p_tooltip;
	buttons.push_back(b);
	update();
	// The first button added to an empty list becomes the selected one, without a
	// "button_selected" signal.
	if (selected == -1)
		selected = 0;
	minimum_size_changed();
}

void ButtonArray::add_icon_button(const Ref<Texture> &p_icon, const String &p_text, const String &p_tooltip) {
	Button b;
	b.icon = p_icon;
	b.text = p_text;
	b.tooltip = p_tooltip;
	buttons.push_back(b);
	update();
	if (selected == -1)
		selected = 0;
	minimum_size_changed();
}

void ButtonArray::set_button_text(int p_button, const String &p_text) {
	ERR_FAIL_INDEX(p_button, buttons.size());
	buttons[p_button].text = p_text;
	update();
	minimum_size_changed();
}

void ButtonArray::set_button_tooltip(int p_button, const String &p_tooltip) {
	ERR_FAIL_INDEX(p_button, buttons.size());
	buttons[p_button].tooltip = p_tooltip;
}

void ButtonArray::set_button_icon(int p_button, const Ref<Texture> &p_icon) {
	ERR_FAIL_INDEX(p_button, buttons.size());
	buttons[p_button].icon = p_icon;
	update();
	minimum_size_changed();
}

String ButtonArray::get_button_text(int p_button) const {
	ERR_FAIL_INDEX_V(p_button, buttons.size(), "");
	return buttons[p_button].text;
}

String ButtonArray::get_button_tooltip(int p_button) const {
	ERR_FAIL_INDEX_V(p_button, buttons.size(), "");
	return buttons[p_button].tooltip;
}

Ref<Texture> ButtonArray::get_button_icon(int p_button) const {
	ERR_FAIL_INDEX_V(p_button, buttons.size(), Ref<Texture>());
	return buttons[p_button].icon;
}

// Changes the selection silently: "button_selected" is emitted by `_input_event` alone, after this
// call. An index outside the list is refused and the old selection stays.
void ButtonArray::set_selected(int p_selected) {
	ERR_FAIL_INDEX(p_selected, buttons.size());
	selected = p_selected;
	update();
}

void ButtonArray::erase_button(int p_button) {
	ERR_FAIL_INDEX(p_button, buttons.size());
	buttons.remove(p_button);
	// Keeps the same button selected when an earlier one goes, and moves to the previous one when
	// the selected button itself goes. With 2 selected, erasing 0 or 2 gives 1 and erasing 3
	// leaves 2. Erasing 0 while it is selected gives -1, which the next test lifts back to 0.
	if (p_button <= selected)
		selected--;
	if (selected < 0)
		selected = 0;
	if (selected >= buttons.size())
		selected = buttons.size() - 1; // -1 when none is left
	update();
	minimum_size_changed();
}

void ButtonArray::clear() {
	buttons.clear();
	selected = -1;
	update();
	minimum_size_changed();
}

void ButtonArray::set_align(Align p_align) {
	align = p_align;
	update();
}

// Expects an index already checked by the caller, and answers false for an unknown field. A
// tooltip takes no room, so that branch asks for no new layout.
bool ButtonArray::_set_button_property(int p_idx, const String &p_field, const Variant &p_value) {
	Button &b = buttons[p_idx];
	if (p_field == "text") {
		b.text = p_value;
		minimum_size_changed();
	} else if (p_field == "tooltip") {
		b.tooltip = p_value;
	} else if (p_field == "icon") {
		// Anything but a texture clears it.
		b.icon = p_value.get_type() == Variant::OBJECT ? Ref<Texture>(p_value) : Ref<Texture>();
		minimum_size_changed();
	} else {
		return false;
	}
	update();
	return true;
}

// Takes "button/count", "button/min_button_size", "button/align", "button/selected" and
// "button/<index>/<field>"; false means the name was not handled here. `_get` parses names the
// same way, so a new property has to go into both and into `_get_property_list`.
bool ButtonArray::_set(const StringName &p_name, const Variant &p_value) {
	const String name = p_name;
	if (!name.begins_with("button/"))
		return false;
	if (name == "button/count") {
		const int count = p_value;
		// A negative or outsized count from a scene is refused whole: the
		// buttons and the selection stay as they were.
		ERR_FAIL_COND_V(count < 0, true);
		ERR_FAIL_COND_V(count > MAX_BUTTONS, true);
		// Both selection fixes compare with the old list, so they must run before the resize.
		// Growing from empty selects 0; shrinking from 5 to 3 with 4 selected selects 2; shrinking
		// to 0 gives -1.
		if (count > 0 && buttons.empty())
			selected = 0;
		if (count < buttons.size() && selected >= count)
			selected = count - 1;
		buttons.resize(count);
		minimum_size_changed();
		update();
		return true;
	}
	if (name == "button/min_button_size") {
		min_button_size = double(p_value);
		// The size is applied only while drawing and `get_minimum_size` does not read it, so no
		// layout is asked for.
		update();
		return true;
	}
	if (name == "button/align") {
		// Any integer is stored as it comes; the draw code has a default case for values outside
		// the enum.
		align = Align(int(p_value));
		update();
		return true;
	}
	if (name == "button/selected") {
		set_selected(p_value);
		update();
		return true;
	}
	if (name.get_slice_count("/") != 3)
		return false;
	const String index = name.get_slicec('/', 1);
	const String field = name.get_slicec('/', 2);
	if (!index.is_valid_integer() || (field != "text" && field != "tooltip" && field != "icon"))
		return false;
	// Nine digits always fit an int, while ten may not, so a longer index becomes -1 and fails the
	// range check instead of overflowing.
	const int idx = index.length() > 9 ? -1 : index.to_int();
	ERR_FAIL_INDEX_V(idx, buttons.size(), false);
	return _set_button_property(idx, field, p_value);
}

bool ButtonArray::_get(const StringName &p_name, Variant &r_ret) const {
	const String name = p_name;
	if (!name.begins_with("button/"))
		return false;
	if (name == "button/count") {
		// The count is derived from the list itself, so there is no separate number to keep in
		// step.
		r_ret = buttons.size();
		return true;
	}
	if (name == "button/min_button_size") {
		r_ret = min_button_size;
		return true;
	}
	if (name == "button/align") {
		r_ret = int(align);
		return true;
	}
	if (name == "button/selected") {
		r_ret = selected;
		return true;
	}
	if (name.get_slice_count("/") != 3)
		return false;
	const String index = name.get_slicec('/', 1);
	const String field = name.get_slicec('/', 2);
	if (!index.is_valid_integer() || (field != "text" && field != "tooltip" && field != "icon"))
		return false;
	const int idx = index.length() > 9 ? -1 : index.to_int();
	ERR_FAIL_INDEX_V(idx, buttons.size(), false);
	const Button &b = buttons[idx];
	if (field == "text")
		r_ret = b.text;
	else if (field == "tooltip")
		r_ret = b.tooltip;
	else
		r_ret = b.icon;
	return true;
}

// The order matters when properties are set back in turn: the count comes first so that the
// indexed names find their buttons, and the selection comes last because `set_selected` refuses an
// index outside the list.
void ButtonArray::_get_property_list(List<PropertyInfo> *p_list) const {
	p_list->push_back(PropertyInfo(Variant::INT, "button/count", PROPERTY_HINT_RANGE, "0,512,1"));
	p_list->push_back(PropertyInfo(Variant::INT, "button/min_button_size", PROPERTY_HINT_RANGE, "0,1024,1"));
	p_list->push_back(PropertyInfo(Variant::INT, "button/align", PROPERTY_HINT_ENUM, "Begin,Center,End,Fill,Expand"));
	for (int i = 0; i < buttons.size(); i++) {
		const String base = "button/" + itos(i) + "/";
		p_list->push_back(PropertyInfo(Variant::STRING, base + "text"));
		p_list->push_back(PropertyInfo(Variant::STRING, base + "tooltip"));
		p_list->push_back(PropertyInfo(Variant::OBJECT, base + "icon", PROPERTY_HINT_RESOURCE_TYPE, "Texture"));
	}
	if (buttons.size() > 0)
		p_list->push_back(PropertyInfo(Variant::INT, "button/selected", PROPERTY_HINT_RANGE, "0," + itos(buttons.size() - 1) + ",1"));
}

// Sums the buttons along the axis and takes the largest across it. Two buttons 30 and 50 wide with
// a separator of 4 give a row 84 wide. As a side effect it stores each button's own length in
// `ms_cache`, which the draw code builds on.
Size2 ButtonArray::get_minimum_size() const {
	const Ref<StyleBox> style_normal = get_stylebox("normal");
	const Ref<StyleBox> style_selected = get_stylebox("selected");
	const Ref<Font> font_normal = get_font("font");
	const Ref<Font> font_selected = get_font("font_selected");
	const int icon_sep = get_constant("icon_separator");
	const int button_sep = get_constant("button_separator");
	const int along = orientation == HORIZONTAL ? 0 : 1;

	Size2 minsize;
	for (int i = 0; i < buttons.size(); i++) {
		// The selected button is measured with its own font and box, as it is drawn.
		const bool sel = i == selected;
		const Button &b = buttons[i];
		Size2 ms = (sel ? font_selected : font_normal)->get_string_size(b.text);
		if (b.icon.is_valid()) {
			const Size2 is = b.icon->get_size();
			ms.y = MAX(ms.y, is.y);
			ms.x += is.x + icon_sep;
		}
		ms += (sel ? style_selected : style_normal)->get_minimum_size();
		b.ms_cache = real_to_int32_saturate(ms[along]);
		minsize[along] += ms[along];
		// Separators go between buttons only, so n buttons add n - 1 of them.
		if (i > 0)
			minsize[along] += button_sep;
		minsize[1 - along] = MAX(minsize[1 - along], ms[1 - along]);
	}
	return minsize;
}

void ButtonArray::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_MOUSE_EXIT:
			// No motion event follows once the pointer has left, so the hover mark is dropped
			// here.
			hover = -1;
			update();
			break;
		case NOTIFICATION_READY:
			// Ready again each time it enters the tree.
			if (!_has_user_signal("mouse_sub_enter"))
				add_user_signal(MethodInfo("mouse_sub_enter"));
			break;
		case NOTIFICATION_DRAW: {
			const Size2 size = get_size();
			const Size2 minsize = get_combined_minimum_size(); // refreshes ms_cache
			const int along = orientation == HORIZONTAL ? 0 : 1;
			const int count = buttons.size();
			// The room beyond the minimum, negative when the control is smaller than that.
			const double leftover = double(size[along]) - double(minsize[along]);
			const int button_sep = get_constant("button_separator");
			double sep = button_sep;
			double start = 0;
			int expand = 0;
			switch (align) {
				case ALIGN_BEGIN: break;
				case ALIGN_CENTER: start = std::floor(leftover * 0.5); break;
				case ALIGN_END: start = std::floor(leftover); break;
				// The spare room widens the gaps. With 4 buttons, a separator of 4 and 10 left
				// over, each of the 3 gaps becomes 4 + 3 = 7, and the odd pixel stays at the end.
				// A single button has no gap, and the test also avoids a division by zero.
				case ALIGN_FILL:
					if (count > 1)
						sep = button_sep + std::floor(leftover / (count - 1));
					break;
				case ALIGN_EXPAND_FILL: expand = real_to_int32_saturate(leftover); break;
				// A stored value outside the enum lays out like ALIGN_BEGIN.
				default: break;
			}

			const Ref<StyleBox> style_normal = get_stylebox("normal");
			const Ref<StyleBox> style_selected = get_stylebox("selected");
			const Ref<StyleBox> style_focus = get_stylebox("focus");
			const Ref<StyleBox> style_hover = get_stylebox("hover");
			const Ref<Font> font_normal = get_font("font");
			const Ref<Font> font_selected = get_font("font_selected");
			const int icon_sep = get_constant("icon_separator");
			const Color color_normal = get_color("font_color");
			const Color color_selected = get_color("font_color_selected");
			const int across = real_to_int32_saturate(size[1 - along]);

			double pos = start;
			for (int i = 0; i < count; i++) {
				Button &b = buttons[i];
				// The length starts at the measured minimum, grows by an equal whole share under
				// ALIGN_EXPAND_FILL, then is raised to `min_button_size` unless that is -1. A
				// minimum of 20 with 10 left over for 3 buttons gives 23; a `min_button_size` of
				// 40 makes it 40.
				int s = b.ms_cache;
				if (expand > 0)
					s = real_to_int32_saturate(double(s) + expand / count);
				// A stored size from a scene may be any real: saturated, never
				// converted out of range.
				if (min_button_size != -1 && min_button_size > s)
					s = real_to_int32_saturate(min_button_size);

				Rect2 r;
				r.pos[along] = float(pos);
				r.size[along] = float(s);
				r.size[1 - along] = float(across);

				Ref<Font> f;
				Color c;
				Point2 sbsize, sbofs;
				// Selection wins over hover: the selected button keeps its look under the pointer.
				if (i == selected) {
					draw_style_box(style_selected, r);
					sbsize = style_selected->get_minimum_size();
					sbofs = style_selected->get_offset();
					f = font_selected;
					c = color_selected;
					if (has_focus())
						draw_style_box(style_focus, r);
				} else {
					draw_style_box(i == hover ? style_hover : style_normal, r);
					// A hovered button still takes its margins and offset from the normal box, so
					// its content does not shift when the pointer enters.
					sbsize = style_normal->get_minimum_size();
					sbofs = style_normal->get_offset();
					f = font_normal;
					c = color_normal;
				}

				Size2 ssize = f->get_string_size(b.text);
				if (b.icon.is_valid())
					ssize.x += b.icon->get_width();
				// Centres icon and text as one block, with y on the text baseline. In a button 100
				// wide, text 40, icon 16 and a box minimum of 10 leave 34, so half is 17; a box
				// offset of 5 puts the icon at 22.
				Point2 text_ofs = ((r.size - ssize - sbsize) / 2.0 + Point2(0, f->get_ascent())).floor() + sbofs;
				if (b.icon.is_valid()) {
					// The icon is centred on the full button height by itself, because
					// `text_ofs.y` is a baseline and not a top edge.
					draw_texture(b.icon, r.pos + Point2(text_ofs.x, std::floor((r.size.y - b.icon->get_height()) * 0.5f)));
					text_ofs.x += b.icon->get_width() + icon_sep;
				}
				draw_string(f, r.pos + text_ofs, b.text, c);
				// Stores the final place for `_hit`, which mouse input and tooltips use until the
				// next draw.
				b.pos_cache = real_to_int32_saturate(pos);
				b.size_cache = s;
				pos += s + sep;
			}
		} break;
	}
}

void ButtonArray::_input_event(const InputEvent &p_event) {
	const bool row = orientation == HORIZONTAL;
	// The selection does not wrap. At the first button the test fails and the event is left
	// unaccepted for others to use. The bounds tests also cover an empty list, where the selection
	// is -1.
	if (p_event.is_action(row ? "ui_left" : "ui_up") && p_event.is_pressed() && selected > 0) {
		set_selected(selected - 1);
		accept_event();
		// Emitted after the selection is set, so a handler that asks for it gets the new index.
		emit_signal("button_selected", selected);
		return;
	}
	if (p_event.is_action(row ? "ui_right" : "ui_down") && p_event.is_pressed() && selected < buttons.size() - 1) {
		set_selected(selected + 1);
		accept_event();
		emit_signal("button_selected", selected);
		return;
	}
	if (p_event.type == InputEvent::MOUSE_BUTTON && p_event.mouse_button.pressed && p_event.mouse_button.button_index == BUTTON_LEFT) {
		const int ofs = row ? p_event.mouse_button.x : p_event.mouse_button.y;
		const int hit = _hit(ofs);
		// A press in a gap changes nothing. A press on the button already selected emits the
		// signal again.
		if (hit >= 0) {
			set_selected(hit);
			emit_signal("button_selected", hit);
		}
		return;
	}
	if (p_event.type == InputEvent::MOUSE_MOTION) {
		const int ofs = row ? p_event.mouse_motion.x : p_event.mouse_motion.y;
		const int hit = _hit(ofs);
		// Motion inside one button costs neither a signal nor a redraw; only a change of the
		// hovered index does.
		if (hit != hover) {
			hover = hit;
			emit_signal("mouse_sub_enter");
			update();
		}
	}
}

String ButtonArray::get_tooltip(const Point2 &p_pos) const {
	const int hit = _hit(real_to_int32_saturate(orientation == HORIZONTAL ? p_pos.x : p_pos.y));
	if (hit >= 0)
		return buttons[hit].tooltip;
	// Between or beyond the buttons the tooltip of the whole control applies.
	return Control::get_tooltip(p_pos);
}

// Collects text and tooltip for each button in list order; the strings are the ones stored,
// untranslated by this class.
void ButtonArray::get_translatable_strings(List<String> *p_strings) const {
	for (int i = 0; i < buttons.size(); i++) {
		p_strings->push_back(buttons[i].text);
		p_strings->push_back(buttons[i].tooltip);
	}
}

// "mouse_sub_enter" is not among the class signals below: each instance adds it for itself on
// NOTIFICATION_READY. The stored "button/" properties need no binding here, as they go through
// `_set` and `_get`.
void ButtonArray::_bind_methods() {
	typedef ObjectTypeDB DB;
	DB::bind_method("add_button", &ButtonArray::add_button, String());
	DB::bind_method("add_icon_button", &ButtonArray::add_icon_button, String(), String());
	DB::bind_method("set_button_text", &ButtonArray::set_button_text);
	DB::bind_method("set_button_tooltip", &ButtonArray::set_button_tooltip);
	DB::bind_method("set_button_icon", &ButtonArray::set_button_icon);
	DB::bind_method("get_button_text", &ButtonArray::get_button_text);
	DB::bind_method("get_button_tooltip", &ButtonArray::get_button_tooltip);
	DB::bind_method("get_button_icon:Texture", &ButtonArray::get_button_icon);
	DB::bind_method("get_button_count", &ButtonArray::get_button_count);
	DB::bind_method("get_selected", &ButtonArray::get_selected);
	DB::bind_method("get_hovered", &ButtonArray::get_hovered);
	DB::bind_method("set_selected", &ButtonArray::set_selected);
	DB::bind_method("erase_button", &ButtonArray::erase_button);
	DB::bind_method("clear", &ButtonArray::clear);
	DB::bind_method("_input_event", &ButtonArray::_input_event);

	BIND_CONSTANT(ALIGN_BEGIN);
	BIND_CONSTANT(ALIGN_CENTER);
	BIND_CONSTANT(ALIGN_END);
	BIND_CONSTANT(ALIGN_FILL);
	BIND_CONSTANT(ALIGN_EXPAND_FILL);

	DB::add_signal("ButtonArray", MethodInfo("button_selected", PropertyInfo(Variant::INT, "button_idx")));
}
