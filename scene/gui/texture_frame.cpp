/* TextureFrame drawing: one texture-rect command per draw, none without a
 * texture, for a mode out of range, or for a keep-aspect mode whose texture
 * has no area to scale from. */
#include "scene/gui/texture_frame.h"

#include "core/math/real_to_int.h"
#include "core/object_type_db.h"

// Paints the texture by turning the stretch mode into one destination rectangle, computed afresh
// from the control's and the texture's current sizes at each draw. The setters keep no derived
// state: they store the value, ask for a redraw, and also announce a new minimum size where
// get_minimum_size depends on it. The two keep-aspect modes share one branch that fits the height
// first and falls back to the width.
void TextureFrame::_notification(int p_what) {
	if (p_what != NOTIFICATION_DRAW || texture.is_null())
		return;
	const Size2 size = get_size();
	const Size2 tex = texture->get_size();
	switch (stretch_mode) {
		// Here `expand` picks the size: the control's when on, the texture's own when off.
		case STRETCH_SCALE_ON_EXPAND: draw_texture_rect(texture, Rect2(Point2(), expand ? size : tex), false, modulate); break;
		case STRETCH_SCALE: draw_texture_rect(texture, Rect2(Point2(), size), false, modulate); break;
		// The true argument repeats the texture over the control's rectangle; the other modes pass
		// false.
		case STRETCH_TILE: draw_texture_rect(texture, Rect2(Point2(), size), true, modulate); break;
		case STRETCH_KEEP: draw_texture_rect(texture, Rect2(Point2(), tex), false, modulate); break;
		// The offset may be negative: a texture 140 wide in a control 100 wide starts at -20 and
		// overhangs both sides equally.
		case STRETCH_KEEP_CENTERED: draw_texture_rect(texture, Rect2((size - tex) / 2, tex), false, modulate); break;
		case STRETCH_KEEP_ASPECT:
		case STRETCH_KEEP_ASPECT_CENTERED: {
			const int tw = texture->get_width();
			const int th = texture->get_height();
			// Both are divisors below, so a texture without area has to leave here.
			if (tw <= 0 || th <= 0)
				return; // no aspect to keep
			// Fits the height first. A 200x100 texture in a 100x100 control gives w = 200 and h =
			// 100. The product is taken in double, so it cannot overflow an int before the
			// saturating conversion.
			int w = real_to_int32_saturate((double)tw * size.y / th);
			int h = real_to_int32_saturate(size.y);
			// Too wide, so the width rules instead: in the same example w = 100 and h = 100 * 100
			// / 200 = 50. The 64-bit product keeps th * w from overflowing.
			if (w > size.x) {
				w = real_to_int32_saturate(size.x);
				h = (int)((int64_t)th * w / tw);
			}
			// Stays at the origin for the plain keep-aspect mode; centred, the 100x50 result gets
			// offset (0, 25).
			Point2 ofs;
			if (stretch_mode == STRETCH_KEEP_ASPECT_CENTERED)
				ofs = Point2(real_to_int32_saturate((size.x - w) * 0.5), real_to_int32_saturate((size.y - h) * 0.5));
			draw_texture_rect(texture, Rect2(ofs, Size2(w, h)), false);
		} break;
	}
}

Size2 TextureFrame::get_minimum_size() const {
	// With `expand` on, the texture no longer holds the control open and it may shrink below the
	// texture's size.
	if (!expand && texture.is_valid())
		return texture->get_size();
	return Size2();
}

void TextureFrame::set_texture(const Ref<Texture> &p_tex) {
	// The same texture is not assigned again, yet the redraw and the layout notice still go out.
	if (texture != p_tex)
		texture = p_tex;
	update();
	minimum_size_changed();
}

void TextureFrame::set_modulate(const Color &p_tex) {
	modulate = p_tex;
	update();
}

// Changes both the minimum size and the STRETCH_SCALE_ON_EXPAND rectangle, so layout and drawing
// must both hear of it.
void TextureFrame::set_expand(bool p_expand) {
	expand = p_expand;
	update();
	minimum_size_changed();
}

void TextureFrame::set_stretch_mode(StretchMode p_mode) {
	stretch_mode = p_mode;
	update();
}

void TextureFrame::_bind_methods() {
	typedef ObjectTypeDB DB;
	DB::bind_method("set_texture", &TextureFrame::set_texture);
	DB::bind_method("get_texture", &TextureFrame::get_texture);
	DB::bind_method("set_modulate", &TextureFrame::set_modulate);
	DB::bind_method("get_modulate", &TextureFrame::get_modulate);
	DB::bind_method("set_expand", &TextureFrame::set_expand);
	DB::bind_method("has_expand", &TextureFrame::has_expand);
	DB::bind_method("set_stretch_mode", &TextureFrame::set_stretch_mode);
	DB::bind_method("get_stretch_mode", &TextureFrame::get_stretch_mode);

	const uint32_t nonzero = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONZERO;
	DB::add_property("TextureFrame", PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture", nonzero), "set_texture", "get_texture");
	DB::add_property("TextureFrame", PropertyInfo(Variant::COLOR, "modulate", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONONE), "set_modulate", "get_modulate");
	DB::add_property("TextureFrame", PropertyInfo(Variant::BOOL, "expand", PROPERTY_HINT_NONE, "", nonzero), "set_expand", "has_expand");
	// The hint's names stand in StretchMode order, since the position is the stored value: "Keep
	// Aspect" is entry 5, counted from 0. A new mode must go into the enum and this list at the
	// same place.
	DB::add_property("TextureFrame", PropertyInfo(Variant::INT, "stretch_mode", PROPERTY_HINT_ENUM, "Scale On Expand (Compat),Scale,Tile,Keep,Keep Centered,Keep Aspect,Keep Aspect Centered", nonzero), "set_stretch_mode", "get_stretch_mode");

	BIND_CONSTANT(STRETCH_SCALE_ON_EXPAND);
	BIND_CONSTANT(STRETCH_SCALE);
	BIND_CONSTANT(STRETCH_TILE);
	BIND_CONSTANT(STRETCH_KEEP);
	BIND_CONSTANT(STRETCH_KEEP_CENTERED);
	BIND_CONSTANT(STRETCH_KEEP_ASPECT);
	BIND_CONSTANT(STRETCH_KEEP_ASPECT_CENTERED);
}

TextureFrame::TextureFrame() {
	set_ignore_mouse(true);
}
