/* LinkButton drawing: the text from x = 0 at the font's ascent, unclipped;
 * the underline at the truncated baseline plus "underline_spacing", as wide
 * as the truncated text width. */
#include "scene/gui/link_button.h"

#include "core/object_type_db.h"

// The box is exactly the measured text in the theme font, with no padding, so set_text() has to
// announce a new minimum size whenever the text changes.
Size2 LinkButton::get_minimum_size() const {
	return get_font("font")->get_string_size(text);
}

void LinkButton::_notification(int p_what) {
	if (p_what != NOTIFICATION_DRAW)
		return;
	Color color;
	bool underline = false;
	switch (get_draw_mode()) {
		case DRAW_NORMAL:
			color = get_color("font_color");
			// UNDERLINE_MODE_ON_HOVER gives no line here or when disabled; it takes effect only in
			// the pressed and hover cases, which test for "not never" instead.
			underline = underline_mode == UNDERLINE_MODE_ALWAYS;
			break;
		case DRAW_PRESSED:
			// The pressed colour is optional in a theme and falls back to the normal one; the
			// hover and disabled colours are read without such a check.
			color = has_color("font_color_pressed") ? get_color("font_color_pressed") : get_color("font_color");
			underline = underline_mode != UNDERLINE_MODE_NEVER;
			break;
		case DRAW_HOVER:
			color = get_color("font_color_hover");
			underline = underline_mode != UNDERLINE_MODE_NEVER;
			break;
		case DRAW_DISABLED:
			color = get_color("font_color_disabled");
			underline = underline_mode == UNDERLINE_MODE_ALWAYS;
			break;
	}
	if (has_focus())
		draw_style_box(get_stylebox("focus"), Rect2(Point2(), get_size()));

	const Ref<Font> font = get_font("font");
	const float ascent = font->get_ascent();
	draw_string(font, Point2(0, ascent), text, color);
	if (underline) {
		// Whole coordinates keep the line on one pixel row: an ascent of 11.6 with a spacing of 2
		// gives 13.6, so y is 13.
		const int y = real_to_int32_saturate(ascent + get_constant("underline_spacing"));
		const int width = real_to_int32_saturate(font->get_string_size(text).x);
		draw_line(Point2(0, y), Point2(width, y), color, 1.0, false);
	}
}

void LinkButton::set_text(const String &p_text) {
	text = p_text;
	update();
	minimum_size_changed();
}

void LinkButton::set_underline_mode(UnderlineMode p_mode) {
	underline_mode = p_mode;
	// A redraw is enough, because the underline takes no part in get_minimum_size().
	update();
}

void LinkButton::_bind_methods() {
	typedef ObjectTypeDB DB;
	DB::bind_method("set_text", &LinkButton::set_text);
	DB::bind_method("get_text", &LinkButton::get_text);
	DB::bind_method("set_underline_mode", &LinkButton::set_underline_mode);
	DB::bind_method("get_underline_mode", &LinkButton::get_underline_mode);

	BIND_CONSTANT(UNDERLINE_MODE_ALWAYS);
	BIND_CONSTANT(UNDERLINE_MODE_ON_HOVER);
	BIND_CONSTANT(UNDERLINE_MODE_NEVER);

	DB::add_property("LinkButton", PropertyInfo(Variant::STRING, "text"), "set_text", "get_text");
	// The hint's labels are matched by position to the values 0, 1 and 2 of UnderlineMode, so both
	// lists must keep the same order.
	DB::add_property("LinkButton", PropertyInfo(Variant::INT, "underline", PROPERTY_HINT_ENUM, "Always,On Hover,Never"), "set_underline_mode", "get_underline_mode");
}

LinkButton::LinkButton() {
	set_enabled_focus_mode(FOCUS_NONE);
	set_default_cursor_shape(CURSOR_POINTING_HAND);
}
