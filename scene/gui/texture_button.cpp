/* TextureButton drawing, minimum size and the mask test. The drawn size
 * keeps the scale's sign; the minimum size and the mask use its absolute
 * value; a zero or NaN scale component makes nothing clickable (and is
 * never divided by). */
#include "scene/gui/texture_button.h"

#include <cmath>

#include "core/object_type_db.h"

// Picks the texture for the button's current mode, paints it, and decides which points count as on
// the button. Drawing asks _mode_texture for the mode's texture and lays the focused one over it;
// layout and hit testing read the same members but share no cached result, so setters only store a
// value and ask for a redraw or a new layout. The switch applies the fallbacks at each call, so a
// texture cleared later needs no clean-up. Binding at the end ties the setters and getters to
// property names.
Ref<Texture> TextureButton::_mode_texture(DrawMode p_mode) const {
	switch (p_mode) {
		case DRAW_NORMAL: return normal;
		case DRAW_PRESSED:
			if (pressed.is_valid())
				return pressed;
			// Pressed borrows the hover look before the normal one: with only normal and hover
			// set, a press shows hover.
			return hover.is_valid() ? hover : normal;
		case DRAW_HOVER: return hover.is_valid() ? hover : normal;
		case DRAW_DISABLED: return disabled.is_valid() ? disabled : normal;
	}
	// Reached for a value that matches no case; the null reference makes the draw step skip the
	// texture.
	return Ref<Texture>();
}

void TextureButton::_notification(int p_what) {
	if (p_what != NOTIFICATION_DRAW)
		return;
	const Ref<Texture> shown = _mode_texture(get_draw_mode());
	// The signed scale goes straight into the rectangle: a 64x32 texture at scale (-2, 1) is drawn
	// with size (-128, 32).
	if (shown.is_valid())
		draw_texture_rect(shown, Rect2(Point2(), shown->get_size() * scale), false, modulate);
	// Tested apart from the mode's texture, so focus still shows when that one is null. It is
	// sized from its own texture and drawn second, to lie on top.
	if (has_focus() && focused.is_valid())
		draw_texture_rect(focused, Rect2(Point2(), focused->get_size() * scale), false, modulate);
}

Size2 TextureButton::get_minimum_size() const {
	Size2 base;
	// The first texture that is set decides alone; sizes are not merged. The disabled and focused
	// textures are not asked, so a larger one does not widen the minimum.
	if (normal.is_valid())
		base = normal->get_size();
	else if (pressed.is_valid())
		base = pressed->get_size();
	else if (hover.is_valid())
		base = hover->get_size();
	else if (click_mask.is_valid())
		base = click_mask->get_size();
	// A 64x32 base at scale (-2, 0.5) asks for 128x16.
	return base * scale.abs();
}

bool TextureButton::has_point(const Point2 &p_point) const {
	// `!(x != 0)` also holds for NaN.
	if (!(scale.x != 0) || !(scale.y != 0))
		return false;
	// Without a mask the inherited test decides, but a zero scale has already been turned down
	// above.
	if (click_mask.is_null())
		return Control::has_point(p_point);
	// Brings the point back to mask pixels: at scale (2, 2) the point (10, 7) becomes (5, 3.5) and
	// reads bit (5, 3).
	const Vector2 at = p_point / scale.abs();
	const Size2 mask = click_mask->get_size();
	// Compared as reals first: a huge or infinite coordinate never reaches
	// the conversion to int.
	const double x = std::trunc(at.x);
	const double y = std::trunc(at.y);
	// Written as a negated conjunction so that NaN, which fails every comparison, is turned away
	// too. The upper bounds are exclusive: a mask 16 wide accepts 0 to 15.
	if (!(x >= 0 && x < mask.x && y >= 0 && y < mask.y))
		return false;
	return click_mask->get_bit(Vector2(int(x), int(y)));
}

// The normal texture comes first in get_minimum_size, so replacing it must also tell the layout.
void TextureButton::set_normal_texture(const Ref<Texture> &p_normal) {
	normal = p_normal;
	update();
	minimum_size_changed();
}

void TextureButton::set_pressed_texture(const Ref<Texture> &p_pressed) {
	pressed = p_pressed;
	update();
}

void TextureButton::set_hover_texture(const Ref<Texture> &p_hover) {
	hover = p_hover;
	update();
}

// The disabled texture has no part in the minimum size, so a redraw is enough.
void TextureButton::set_disabled_texture(const Ref<Texture> &p_disabled) {
	disabled = p_disabled;
	update();
}

void TextureButton::set_focused_texture(const Ref<Texture> &p_focused) {
	focused = p_focused;
	update();
}

// A null mask is accepted and hands hit testing back to Control::has_point.
void TextureButton::set_click_mask(const Ref<BitMap> &p_click_mask) {
	click_mask = p_click_mask;
	update();
}

// Stored unchecked; has_point copes with zero and NaN itself. Drawing and minimum size both depend
// on it, hence the two calls.
void TextureButton::set_texture_scale(const Vector2 &p_scale) {
	scale = p_scale;
	minimum_size_changed();
	update();
}

void TextureButton::set_modulate(const Color &p_modulate) {
	modulate = p_modulate;
	update();
}

void TextureButton::_bind_methods() {
	typedef ObjectTypeDB DB;
	DB::bind_method("set_normal_texture", &TextureButton::set_normal_texture);
	DB::bind_method("set_pressed_texture", &TextureButton::set_pressed_texture);
	DB::bind_method("set_hover_texture", &TextureButton::set_hover_texture);
	DB::bind_method("set_disabled_texture", &TextureButton::set_disabled_texture);
	DB::bind_method("set_focused_texture", &TextureButton::set_focused_texture);
	DB::bind_method("set_click_mask", &TextureButton::set_click_mask);
	DB::bind_method("set_texture_scale", &TextureButton::set_texture_scale);
	DB::bind_method("set_modulate", &TextureButton::set_modulate);
	DB::bind_method("get_normal_texture:Texture", &TextureButton::get_normal_texture);
	DB::bind_method("get_pressed_texture:Texture", &TextureButton::get_pressed_texture);
	DB::bind_method("get_hover_texture:Texture", &TextureButton::get_hover_texture);
	DB::bind_method("get_disabled_texture:Texture", &TextureButton::get_disabled_texture);
	DB::bind_method("get_focused_texture:Texture", &TextureButton::get_focused_texture);
	DB::bind_method("get_click_mask:BitMap", &TextureButton::get_click_mask);
	DB::bind_method("get_texture_scale", &TextureButton::get_texture_scale);
	DB::bind_method("get_modulate", &TextureButton::get_modulate);

	// The flags match the members' defaults: null textures use the nonzero one, while scale and
	// modulate start as all ones.
	const uint32_t nonzero = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONZERO;
	const uint32_t nonone = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONONE;
	const char *type = "TextureButton";
	// The setter and getter are given by name and must be spelled as in the bind_method calls
	// above.
	DB::add_property(type, PropertyInfo(Variant::OBJECT, "textures/normal", PROPERTY_HINT_RESOURCE_TYPE, "Texture", nonzero), "set_normal_texture", "get_normal_texture");
	DB::add_property(type, PropertyInfo(Variant::OBJECT, "textures/pressed", PROPERTY_HINT_RESOURCE_TYPE, "Texture", nonzero), "set_pressed_texture", "get_pressed_texture");
	DB::add_property(type, PropertyInfo(Variant::OBJECT, "textures/hover", PROPERTY_HINT_RESOURCE_TYPE, "Texture", nonzero), "set_hover_texture", "get_hover_texture");
	DB::add_property(type, PropertyInfo(Variant::OBJECT, "textures/disabled", PROPERTY_HINT_RESOURCE_TYPE, "Texture", nonzero), "set_disabled_texture", "get_disabled_texture");
	DB::add_property(type, PropertyInfo(Variant::OBJECT, "textures/focused", PROPERTY_HINT_RESOURCE_TYPE, "Texture", nonzero), "set_focused_texture", "get_focused_texture");
	DB::add_property(type, PropertyInfo(Variant::OBJECT, "textures/click_mask", PROPERTY_HINT_RESOURCE_TYPE, "BitMap", nonzero), "set_click_mask", "get_click_mask");
	// The range is a hint on the property; set_texture_scale does not clamp to it.
	DB::add_property(type, PropertyInfo(Variant::VECTOR2, "params/scale", PROPERTY_HINT_RANGE, "0.01,1024,0.01", nonone), "set_texture_scale", "get_texture_scale");
	DB::add_property(type, PropertyInfo(Variant::COLOR, "params/modulate", PROPERTY_HINT_NONE, "", nonone), "set_modulate", "get_modulate");
}
