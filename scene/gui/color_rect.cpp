/* ColorFrame drawing: one rect command per draw, even at size zero. */
#include "scene/gui/color_rect.h"

#include "core/object_type_db.h"

// Stores the colour before asking for the redraw, in which _notification paints the whole rect
// with it. Nothing compares the old and new colours, so setting the same one redraws too.
void ColorFrame::set_frame_color(const Color &p_color) {
	color = p_color;
	update();
}

void ColorFrame::_notification(int p_what) {
	if (p_what == NOTIFICATION_DRAW)
		draw_rect(Rect2(Point2(), get_size()), color);
}

void ColorFrame::_bind_methods() {
	ObjectTypeDB::bind_method("set_frame_color", &ColorFrame::set_frame_color);
	ObjectTypeDB::bind_method("get_frame_color", &ColorFrame::get_frame_color);
	ObjectTypeDB::add_property("ColorFrame", PropertyInfo(Variant::COLOR, "color"), "set_frame_color", "get_frame_color");
}
