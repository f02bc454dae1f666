/* Patch9Frame: the margins, region and centre flag handed to the visual
 * server's style-box command. */
#include "scene/gui/patch_9_frame.h"

#include "core/object_type_db.h"
#include "servers/visual_server.h"

void Patch9Frame::_notification(int p_what) {
	if (p_what != NOTIFICATION_DRAW || texture.is_null())
		return;
	// The four margins travel as two corners: left and top in the first vector, right and bottom
	// in the second.
	VisualServer::get_singleton()->canvas_item_add_style_box(get_canvas_item(), Rect2(Point2(), get_size()), region_rect, texture->get_rid(), Vector2(margin[MARGIN_LEFT], margin[MARGIN_TOP]), Vector2(margin[MARGIN_RIGHT], margin[MARGIN_BOTTOM]), draw_center, modulate);
}

Size2 Patch9Frame::get_minimum_size() const {
	// Only the margins count, not the texture's size. The sums are made in 64 bits because two
	// large int margins, such as 2000000000 each, would overflow an int.
	return Size2(float(int64_t(margin[MARGIN_LEFT]) + margin[MARGIN_RIGHT]), float(int64_t(margin[MARGIN_TOP]) + margin[MARGIN_BOTTOM]));
}

void Patch9Frame::set_texture(const Ref<Texture> &p_tex) {
	// Setting the same texture again causes no redraw and no "texture_changed"; for a real change
	// the signal comes last, when the new texture is already in place.
	if (texture == p_tex)
		return;
	texture = p_tex;
	update();
	minimum_size_changed();
	emit_signal("texture_changed");
}

void Patch9Frame::set_modulate(const Color &p_tex) {
	modulate = p_tex;
	update();
}

void Patch9Frame::set_patch_margin(Margin p_margin, int p_size) {
	// The margin number is used directly as an array index and can come from a script, so values
	// outside 0 to 3 are rejected here and in the getter.
	ERR_FAIL_INDEX_SQUEEZED(p_margin, 4);
	margin[p_margin] = p_size;
	update();
	minimum_size_changed();
}

int Patch9Frame::get_patch_margin(Margin p_margin) const {
	ERR_FAIL_INDEX_SQUEEZED_V(p_margin, 4, 0);
	return margin[p_margin];
}

void Patch9Frame::set_region_rect(const Rect2 &p_region_rect) {
	if (region_rect == p_region_rect)
		return;
	region_rect = p_region_rect;
	// The region does not enter get_minimum_size(), so no new minimum size is announced.
	item_rect_changed();
}

void Patch9Frame::set_draw_center(bool p_draw) {
	draw_center = p_draw;
	update();
}

void Patch9Frame::_bind_methods() {
	typedef ObjectTypeDB DB;
	DB::bind_method("set_texture", &Patch9Frame::set_texture);
	DB::bind_method("get_texture", &Patch9Frame::get_texture);
	DB::bind_method("set_modulate", &Patch9Frame::set_modulate);
	DB::bind_method("get_modulate", &Patch9Frame::get_modulate);
	DB::bind_method("set_patch_margin", &Patch9Frame::set_patch_margin);
	DB::bind_method("get_patch_margin", &Patch9Frame::get_patch_margin);
	DB::bind_method("set_region_rect", &Patch9Frame::set_region_rect);
	DB::bind_method("get_region_rect", &Patch9Frame::get_region_rect);
	DB::bind_method("set_draw_center", &Patch9Frame::set_draw_center);
	DB::bind_method("get_draw_center", &Patch9Frame::get_draw_center);

	DB::add_signal("Patch9Frame", MethodInfo("texture_changed"));

	// These flags leave a value out of the saved scene when it is zero, or one for the second
	// flag. A value left out loads as the member's default, so each flag must agree with that
	// default; changing a default means changing its flag as well.
	const uint32_t nonzero = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONZERO;
	const uint32_t nonone = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONONE;
	DB::add_property("Patch9Frame", PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture", nonzero), "set_texture", "get_texture");
	DB::add_property("Patch9Frame", PropertyInfo(Variant::COLOR, "modulate", PROPERTY_HINT_NONE, "", nonone), "set_modulate", "get_modulate");
	DB::add_property("Patch9Frame", PropertyInfo(Variant::BOOL, "draw_center", PROPERTY_HINT_NONE, "", nonone), "set_draw_center", "get_draw_center");
	DB::add_property("Patch9Frame", PropertyInfo(Variant::RECT2, "region_rect", PROPERTY_HINT_NONE, "", nonzero), "set_region_rect", "get_region_rect");
	// The position in this list is the Margin value handed to the shared setter and getter as
	// their first argument, so "right" at index 2 must match MARGIN_RIGHT. The range is a hint for
	// the editor; set_patch_margin() does not enforce it.
	static const char *const sides[4] = { "left", "top", "right", "bottom" };
	for (int i = 0; i < 4; i++)
		DB::add_property("Patch9Frame", PropertyInfo(Variant::INT, String("patch_margin/") + sides[i], PROPERTY_HINT_RANGE, "0,16384,1", nonzero), "set_patch_margin", "get_patch_margin", i);
}

Patch9Frame::Patch9Frame() {
	// The frame is only a picture, so mouse events are left to other controls.
	set_ignore_mouse(true);
}
