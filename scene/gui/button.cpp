/* Button minimum size and drawing. Positions keep the truncations of the
 * layout: the clip width and the icon's vertical room are whole pixels, the
 * text lands on floor(offset). */
#include "scene/gui/button.h"

#include <cmath>

#include "core/object_type_db.h"

namespace {

/* The theme item names, interned once: sizes are asked for on every layout. */
struct ButtonItems {
	StringName font = "font";
	StringName normal = "normal";
	StringName icon = "icon";
	StringName hseparation = "hseparation";
};

// Built on the first call, when C++ initialises a function-local static exactly once, so no name
// is interned during static initialisation of the program.
const ButtonItems &items() {
	static const ButtonItems n;
	return n;
}

} // namespace

Ref<Texture> Button::_shown_icon() const {
	if (icon.is_valid())
		return icon;
	if (has_icon(items().icon))
		return Control::get_icon(items().icon);
	// A null reference is a normal answer here; both callers test it with `is_valid` before they
	// measure or draw.
	return Ref<Texture>();
}

// Adds text, icon and the margins of the "normal" box. Text 40x14, icon 16x20, separation 4 and a
// box minimum of 10x6 give 70x26. With `clip_text` the text adds height but no width, so the same
// button may shrink to 30x26.
Size2 Button::get_minimum_size() const {
	const ButtonItems &n = items();
	Size2 size = get_font(n.font)->get_string_size(text);
	if (clip_text)
		size.x = 0;
	const Ref<Texture> shown = _shown_icon();
	if (shown.is_valid()) {
		size.y = MAX(size.y, shown->get_height());
		size.x += shown->get_width();
		if (!text.empty())
			size.x += get_constant(n.hseparation);
	}
	return get_stylebox(n.normal)->get_minimum_size() + size;
}

// Paints back to front: the mode's box, the focus box, the text, then the icon.
void Button::_notification(int p_what) {
	if (p_what != NOTIFICATION_DRAW)
		return;
	const Size2 size = get_size();
	const Rect2 rect(Point2(), size);
	Color color;
	switch (get_draw_mode()) {
		// `flat` drops the box in this mode only; pressed, hovered and disabled buttons still draw
		// theirs.
		case DRAW_NORMAL:
			if (!flat)
				draw_style_box(get_stylebox("normal"), rect);
			color = get_color("font_color");
			break;
		case DRAW_PRESSED:
			draw_style_box(get_stylebox("pressed"), rect);
			// The pressed colour is optional in a theme, hence the test and the fall back to the
			// normal font colour.
			color = has_color("font_color_pressed") ? get_color("font_color_pressed") : get_color("font_color");
			break;
		case DRAW_HOVER:
			draw_style_box(get_stylebox("hover"), rect);
			color = get_color("font_color_hover");
			break;
		case DRAW_DISABLED:
			draw_style_box(get_stylebox("disabled"), rect);
			color = get_color("font_color_disabled");
			break;
	}
	if (has_focus())
		draw_style_box(get_stylebox("focus"), rect);

	// Offsets come from the "normal" box in every mode, the one `get_minimum_size` measures, so
	// the content does not jump when the mode changes.
	const Ref<StyleBox> style = get_stylebox("normal");
	const Ref<Font> font = get_font("font");
	const Ref<Texture> shown = _shown_icon();
	const Size2 style_min = style->get_minimum_size();
	const Size2 text_size = font->get_string_size(text);

	Point2 icon_ofs;
	if (shown.is_valid())
		icon_ofs.x = shown->get_width() + get_constant("hseparation");
	const int text_clip = _pixels(size.x - style_min.x - icon_ofs.x);
	// Half of the free room on each axis. Width 100, box minimum 10, icon with separation 20 and
	// text 40 leave 30, so x is 15; centred with a box offset of 5 the text starts at 15 + 20 + 5
	// = 40.
	Point2 text_ofs = (size - style_min - icon_ofs - text_size) / 2.0;
	switch (align) {
		case ALIGN_LEFT:
			text_ofs.x = style->get_margin(MARGIN_LEFT) + icon_ofs.x;
			text_ofs.y += style->get_offset().y;
			break;
		case ALIGN_CENTER:
			// Text wider than its room starts right after the icon instead of running over it to
			// the left.
			if (text_ofs.x < 0)
				text_ofs.x = 0;
			text_ofs += icon_ofs;
			text_ofs += style->get_offset();
			break;
		case ALIGN_RIGHT:
			text_ofs.x = size.x - style->get_margin(MARGIN_RIGHT) - text_size.x;
			text_ofs.y += style->get_offset().y;
			break;
	}
	// The font draws from the baseline, so the ascent moves the top edge down to it.
	text_ofs.y += font->get_ascent();
	font->draw(get_canvas_item(), Point2(std::floor(text_ofs.x), std::floor(text_ofs.y)), text, color, clip_text ? text_clip : -1);

	if (shown.is_valid()) {
		// Height 30 with a box minimum of 6 leaves 24; an icon 16 high then sits 4 below the box
		// offset.
		const int valign = int(size.y - style_min.y);
		const Point2 at = style->get_offset() + Point2(0, std::floor((valign - shown->get_height()) * 0.5));
		draw_texture(shown, at, is_disabled() ? Color(1, 1, 1, 0.4) : Color(1, 1, 1, 1));
	}
}

void Button::set_text(const String &p_text) {
	if (text == p_text)
		return;
	text = XL_MESSAGE(p_text);
	update();
	minimum_size_changed();
}

void Button::set_icon(const Ref<Texture> &p_icon) {
	if (icon == p_icon)
		return;
	icon = p_icon;
	update();
	minimum_size_changed();
}

// The minimum size counts the "normal" box whether or not it is drawn, so a redraw is enough.
void Button::set_flat(bool p_flat) {
	flat = p_flat;
	update();
}

void Button::set_clip_text(bool p_clip) {
	clip_text = p_clip;
	update();
	minimum_size_changed();
}

void Button::set_text_align(TextAlign p_align) {
	align = p_align;
	update();
}

void Button::_bind_methods() {
	typedef ObjectTypeDB DB;
	DB::bind_method("set_text", &Button::set_text);
	DB::bind_method("get_text", &Button::get_text);
	DB::bind_method("set_button_icon", &Button::set_icon);
	// `get_icon` is overloaded with the theme lookup from Control; the cast picks the one without
	// arguments.
	DB::bind_method("get_button_icon", static_cast<Ref<Texture> (Button::*)() const>(&Button::get_icon));
	DB::bind_method("set_flat", &Button::set_flat);
	DB::bind_method("set_clip_text", &Button::set_clip_text);
	DB::bind_method("get_clip_text", &Button::get_clip_text);
	DB::bind_method("set_text_align", &Button::set_text_align);
	DB::bind_method("get_text_align", &Button::get_text_align);
	DB::bind_method("is_flat", &Button::is_flat);

	BIND_CONSTANT(ALIGN_LEFT);
	BIND_CONSTANT(ALIGN_CENTER);
	BIND_CONSTANT(ALIGN_RIGHT);

	DB::add_property("Button", PropertyInfo(Variant::STRING, "text", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT_INTL), "set_text", "get_text");
	DB::add_property("Button", PropertyInfo(Variant::OBJECT, "icon", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_button_icon", "get_button_icon");
	DB::add_property("Button", PropertyInfo(Variant::BOOL, "flat"), "set_flat", "is_flat");
	DB::add_property("Button", PropertyInfo(Variant::BOOL, "clip_text"), "set_clip_text", "get_clip_text");
	// The hint names must stay in the order of `TextAlign`, since the property holds the enum's
	// integer.
	DB::add_property("Button", PropertyInfo(Variant::INT, "align", PROPERTY_HINT_ENUM, "Left,Center,Right"), "set_text_align", "get_text_align");
}

Button::Button(const String &p_text) {
	set_stop_mouse(true);
	set_text(p_text);
	align = ALIGN_CENTER;
}
