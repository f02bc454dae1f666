/* CheckButton drawing: the switch goes on top of Button's drawing, right-
 * aligned by the width of the "on" icon (left of the origin when the
 * button is narrower). */
#include "scene/gui/check_button.h"

void CheckButton::_notification(int p_what) {
	if (p_what != NOTIFICATION_DRAW)
		return;
	const Ref<Texture> on = Control::get_icon("on");
	const Ref<Texture> off = Control::get_icon("off");
	if (on.is_null() || off.is_null())
		return;
	const Size2 size = get_size();
	const Point2 at(size.x - on->get_width(), real_to_int32_saturate((size.y - on->get_height()) * 0.5));
	draw_texture(is_pressed() ? on : off, at, Color(1, 1, 1, 1));
}

CheckButton::CheckButton() {
	set_toggle_mode(true);
	set_text_align(ALIGN_LEFT);
}
