/* Sprite and ViewportSprite: their setters, drawing and item rectangles, and
 * the whole-pixel rules the sprite nodes share. A viewport sprite holds the
 * render-target texture by reference and the viewport by instance id only:
 * the texture outlives its viewport, so each use asks whether the viewport
 * still lives, and a redraw after it went drops the texture and its
 * connection. */
#include "scene/2d/sprite.h"

#include <cmath>

#include "core/core_string_names.h"
#include "core/math/real_to_int.h"
#include "core/object_type_db.h"
#include "core/os/os.h"
#include "scene/main/viewport.h"
#include "scene/scene_string_names.h"

/* SpritePixels */

Size2i SpritePixels::whole(const Size2 &p_size) {
	return Size2i(real_to_int32_saturate(p_size.x), real_to_int32_saturate(p_size.y));
}

// The halves are integer divisions: a 5x5 size with offset (0, 0) starts at (-2, -2), not (-2.5,
// -2.5), so a whole offset gives a whole position.
Point2 SpritePixels::origin(const Size2i &p_size, const Point2 &p_offset, bool p_centered) {
	if (!p_centered)
		return p_offset;
	return p_offset - Point2(p_size.x / 2, p_size.y / 2);
}

Rect2 SpritePixels::item_rect(const Size2i &p_size, const Point2 &p_offset, bool p_centered) {
	Point2 pos = origin(p_size, p_offset, p_centered);
	if (p_size.x == 0 && p_size.y == 0)
		return Rect2(pos, Size2(1, 1));
	return Rect2(pos, Size2(p_size.x, p_size.y));
}

// Floors instead of truncating, so positions left of or above the origin move the same way as the
// others: -0.5 becomes -1. Without an OS singleton the position comes back unchanged.
Point2 SpritePixels::snap(const Point2 &p_pos) {
	if (!OS::get_singleton() || !OS::get_singleton()->pixel_snap)
		return p_pos;
	return Point2(std::floor(p_pos.x), std::floor(p_pos.y));
}

// Only the sign of the size turns, and the position stays: (3, 4) sized 10x6 flipped horizontally
// becomes (3, 4) sized -10x6. The rectangle is taken by value, so the caller's own is untouched.
Rect2 SpritePixels::flipped(Rect2 p_rect, bool p_flip_h, bool p_flip_v) {
	if (p_flip_h)
		p_rect.size.x = -p_rect.size.x;
	if (p_flip_v)
		p_rect.size.y = -p_rect.size.y;
	return p_rect;
}

/* Sprite */

void Sprite::_notification(int p_what) {
	// Without a texture nothing is drawn. Otherwise the source rectangle is picked first, and its
	// size also serves as the size on screen, so the sprite is drawn unscaled in the node's space.
	if (p_what != NOTIFICATION_DRAW || texture.is_null())
		return;
	Size2 size;
	Rect2 source;
	if (region) {
		size = region_rect.size;
		source = region_rect;
	} else {
		// The division is in floating point, so a sheet that does not divide evenly gives
		// fractional cells. set_hframes and set_vframes refuse values below 1, which keeps both
		// divisors here from being zero.
		size = texture->get_size() / Size2(float(hframes), float(vframes));
		source.size = size;
		// Frames count along a row, then down. On a 64x32 sheet with hframes 4 and vframes 2 a
		// cell is 16x16, and frame 5 is column 1, row 1, so its source starts at (16, 16).
		source.pos = Point2(float(frame % hframes) * size.x, float(frame / hframes) * size.y);
	}
	Point2 pos = offset;
	if (centered)
		pos -= size / 2;
	// Snapping comes after centring, because halving an odd size leaves a fraction: a width of 5
	// gives -2.5, which the snap takes to -3.
	pos = SpritePixels::snap(pos);
	Rect2 dest = SpritePixels::flipped(Rect2(pos, size), hflip, vflip);
	texture->draw_rect_region(get_canvas_item(), dest, source, modulate, false);
}

// Setting the texture already held does nothing and sends no signal. For a new one the member is
// stored before the signal, so a listener that calls get_texture sees the new texture.
void Sprite::set_texture(const Ref<Texture> &p_texture) {
	if (p_texture == texture)
		return;
	texture = p_texture;
	update();
	emit_signal("texture_changed");
	item_rect_changed(true);
}

void Sprite::set_centered(bool p_center) {
	centered = p_center;
	update();
	item_rect_changed(true);
}

void Sprite::set_offset(const Point2 &p_offset) {
	offset = p_offset;
	update();
	item_rect_changed(true);
}

// No item rectangle change is announced: get_item_rect does not read the flips, since mirroring
// leaves the covered area the same.
void Sprite::set_flip_h(bool p_flip) {
	hflip = p_flip;
	update();
}

void Sprite::set_flip_v(bool p_flip) {
	vflip = p_flip;
	update();
}

void Sprite::set_region(bool p_region) {
	if (p_region == region)
		return;
	region = p_region;
	update();
}

void Sprite::set_region_rect(const Rect2 &p_region_rect) {
	if (region_rect.pos == p_region_rect.pos && region_rect.size == p_region_rect.size)
		return;
	region_rect = p_region_rect;
	// While region is off neither the drawing nor get_item_rect reads region_rect, so the new
	// value is just stored.
	if (region)
		item_rect_changed(true);
}

void Sprite::set_frame(int p_frame) {
	// The limit comes from the present grid: with 4 by 2 cells, 0 to 7 pass and 8 is refused. The
	// grid therefore has to be set before a frame that needs it.
	ERR_FAIL_INDEX_TEXT(p_frame, _frame_count(), "p_frame", "vframes*hframes");
	if (frame != p_frame)
		item_rect_changed(true);
	frame = p_frame;
	// Sent for each accepted call, even when the number is the same as before; the item rectangle
	// change above is announced only for a different frame.
	emit_signal(SceneStringNames::get_singleton()->frame_changed);
}

void Sprite::set_vframes(int p_amount) {
	// Drawing and get_item_rect divide by this count, so zero must never be stored.
	ERR_FAIL_COND_SQUEEZED(p_amount < 1);
	vframes = p_amount;
	update();
	item_rect_changed(true);
}

void Sprite::set_hframes(int p_amount) {
	ERR_FAIL_COND_SQUEEZED(p_amount < 1);
	hframes = p_amount;
	update();
	item_rect_changed(true);
}

void Sprite::set_modulate(const Color &p_color) {
	modulate = p_color;
	update();
}

// The whole-pixel counterpart of the drawing: the texture size is truncated first and then divided
// as integers, so a 65 pixel wide sheet with 4 columns reports 16 where the drawing uses 16.25.
// Without a texture a 1x1 rectangle at the origin is reported.
Rect2 Sprite::get_item_rect() const {
	if (texture.is_null())
		return Rect2(0, 0, 1, 1);
	Size2i size;
	if (region) {
		size = SpritePixels::whole(region_rect.size);
	} else {
		size = SpritePixels::whole(texture->get_size());
		size.x /= hframes;
		size.y /= vframes;
	}
	return SpritePixels::item_rect(size, offset, centered);
}

// Fills in the frame property's range from the grid at the time of asking: 4 by 2 cells give
// "0,7,1". Other properties pass through unchanged.
void Sprite::_validate_property(PropertyInfo &p_property) const {
	if (p_property.name != "frame")
		return;
	p_property.hint = PROPERTY_HINT_FRAME_INDEX;
	p_property.hint_string = "0," + itos(_frame_count() - 1) + ",1";
}

void Sprite::_bind_methods() {
	ObjectTypeDB::bind_method("set_texture", &Sprite::set_texture);
	ObjectTypeDB::bind_method("get_texture:Texture", &Sprite::get_texture);
	ObjectTypeDB::bind_method("set_centered", &Sprite::set_centered);
	ObjectTypeDB::bind_method("is_centered", &Sprite::is_centered);
	ObjectTypeDB::bind_method("set_offset", &Sprite::set_offset);
	ObjectTypeDB::bind_method("get_offset", &Sprite::get_offset);
	ObjectTypeDB::bind_method("set_flip_h", &Sprite::set_flip_h);
	ObjectTypeDB::bind_method("is_flipped_h", &Sprite::is_flipped_h);
	ObjectTypeDB::bind_method("set_flip_v", &Sprite::set_flip_v);
	ObjectTypeDB::bind_method("is_flipped_v", &Sprite::is_flipped_v);
	ObjectTypeDB::bind_method("set_region", &Sprite::set_region);
	ObjectTypeDB::bind_method("is_region", &Sprite::is_region);
	ObjectTypeDB::bind_method("set_region_rect", &Sprite::set_region_rect);
	ObjectTypeDB::bind_method("get_region_rect", &Sprite::get_region_rect);
	ObjectTypeDB::bind_method("set_frame", &Sprite::set_frame);
	ObjectTypeDB::bind_method("get_frame", &Sprite::get_frame);
	ObjectTypeDB::bind_method("set_vframes", &Sprite::set_vframes);
	ObjectTypeDB::bind_method("get_vframes", &Sprite::get_vframes);
	ObjectTypeDB::bind_method("set_hframes", &Sprite::set_hframes);
	ObjectTypeDB::bind_method("get_hframes", &Sprite::get_hframes);
	ObjectTypeDB::bind_method("set_modulate", &Sprite::set_modulate);
	ObjectTypeDB::bind_method("get_modulate", &Sprite::get_modulate);

	ObjectTypeDB::add_signal("Sprite", MethodInfo("frame_changed"));
	ObjectTypeDB::add_signal("Sprite", MethodInfo("texture_changed"));

	// The order is the stored form's: the grid is set before the frame.
	const int nz = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONZERO;
	// The flag of each property has to match the member's initial value: those that start as true,
	// 1 or white take no, those that start empty, zero or false take nz. If a default changed
	// without its flag, a value left out on saving would come back as a different one.
	const int no = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONONE;
	ObjectTypeDB::add_property("Sprite", PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture", nz), "set_texture", "get_texture");
	ObjectTypeDB::add_property("Sprite", PropertyInfo(Variant::BOOL, "centered", PROPERTY_HINT_NONE, "", no), "set_centered", "is_centered");
	ObjectTypeDB::add_property("Sprite", PropertyInfo(Variant::VECTOR2, "offset", PROPERTY_HINT_NONE, "", nz), "set_offset", "get_offset");
	ObjectTypeDB::add_property("Sprite", PropertyInfo(Variant::BOOL, "flip_h", PROPERTY_HINT_NONE, "", nz), "set_flip_h", "is_flipped_h");
	ObjectTypeDB::add_property("Sprite", PropertyInfo(Variant::BOOL, "flip_v", PROPERTY_HINT_NONE, "", nz), "set_flip_v", "is_flipped_v");
	ObjectTypeDB::add_property("Sprite", PropertyInfo(Variant::INT, "vframes", PROPERTY_HINT_RANGE, "1,16384,1", no), "set_vframes", "get_vframes");
	ObjectTypeDB::add_property("Sprite", PropertyInfo(Variant::INT, "hframes", PROPERTY_HINT_RANGE, "1,16384,1", no), "set_hframes", "get_hframes");
	ObjectTypeDB::add_property("Sprite", PropertyInfo(Variant::INT, "frame", PROPERTY_HINT_FRAME_INDEX, "", nz), "set_frame", "get_frame");
	ObjectTypeDB::add_property("Sprite", PropertyInfo(Variant::COLOR, "modulate", PROPERTY_HINT_NONE, "", no), "set_modulate", "get_modulate");
	ObjectTypeDB::add_property("Sprite", PropertyInfo(Variant::BOOL, "region", PROPERTY_HINT_NONE, "", nz), "set_region", "is_region");
	ObjectTypeDB::add_property("Sprite", PropertyInfo(Variant::RECT2, "region_rect", PROPERTY_HINT_NONE, "", nz), "set_region_rect", "get_region_rect");
}

/* ViewportSprite */

void ViewportSprite::_resolve() {
	// Turns the path into a held texture and a viewport id. A path that names no node, or a node
	// that is not a Viewport, stops before either is set, so the sprite stays unresolved and draws
	// nothing.
	Node *n = get_node(viewport_path);
	ERR_FAIL_COND(!n);
	Viewport *vp = n->cast_to<Viewport>();
	ERR_FAIL_COND(!vp);
	texture = vp->get_render_target_texture();
	viewport_id = vp->get_instance_ID();
	// Each change of the texture now calls this node's update, which asks for a redraw. _unresolve
	// must name the same signal, target and method to undo it.
	texture->connect(CoreStringNames::get_singleton()->changed, this, SceneStringNames::get_singleton()->update);
	item_rect_changed(true);
}

void ViewportSprite::_unresolve() {
	// A null texture means nothing is connected, so this can be called repeatedly or after a
	// failed _resolve.
	if (texture.is_null())
		return;
	// Disconnecting needs the texture, so it comes before the reference is dropped; the texture
	// may live on elsewhere and would otherwise go on calling this node.
	texture->disconnect(CoreStringNames::get_singleton()->changed, this, SceneStringNames::get_singleton()->update);
	texture = Ref<Texture>();
	viewport_id = 0;
}

const Texture *ViewportSprite::_live_texture() const {
	if (texture.is_null() || !ObjectDB::get_instance(viewport_id))
		return nullptr;
	return texture.ptr();
}

// The path is resolved on entering the tree and the result dropped on leaving, so a sprite that is
// moved looks its viewport up again from its new place.
void ViewportSprite::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			if (!viewport_path.is_empty())
				_resolve();
		} break;
		case NOTIFICATION_EXIT_TREE: {
			_unresolve();
		} break;
		case NOTIFICATION_DRAW: {
			const Texture *t = _live_texture();
			if (!t) {
				_unresolve(); // the viewport went: this redraw is the one it asked for
				break;
			}
			Size2i size = SpritePixels::whole(t->get_size());
			// Centred by integer halves before the snap, the same position get_item_rect starts
			// from when pixel snap is off.
			Point2 pos = SpritePixels::snap(SpritePixels::origin(size, offset, centered));
			Size2 whole(size.x, size.y);
			// Source and destination have the same size, so the viewport's picture is drawn
			// unscaled.
			t->draw_rect_region(get_canvas_item(), Rect2(pos, whole), Rect2(Point2(), whole), modulate, false);
		} break;
	}
}

// Outside the tree the path is just stored and entering resolves it. Inside, the old texture is
// released first, so its connection does not stay behind and a new path that fails leaves the
// sprite empty, not showing the old viewport.
void ViewportSprite::set_viewport_path(const NodePath &p_viewport) {
	viewport_path = p_viewport;
	update();
	if (!is_inside_tree())
		return;
	_unresolve();
	if (!viewport_path.is_empty())
		_resolve();
}

void ViewportSprite::set_centered(bool p_center) {
	centered = p_center;
	update();
	item_rect_changed(true);
}

void ViewportSprite::set_offset(const Point2 &p_offset) {
	offset = p_offset;
	update();
	item_rect_changed(true);
}

void ViewportSprite::set_modulate(const Color &p_color) {
	modulate = p_color;
	update();
}

// Reports 1x1 when the viewport is gone, but leaves the dead texture in place: this method is
// const, and dropping it is the redraw's job.
Rect2 ViewportSprite::get_item_rect() const {
	const Texture *t = _live_texture();
	if (!t)
		return Rect2(0, 0, 1, 1);
	return SpritePixels::item_rect(SpritePixels::whole(t->get_size()), offset, centered);
}

void ViewportSprite::_bind_methods() {
	ObjectTypeDB::bind_method("set_viewport_path", &ViewportSprite::set_viewport_path);
	ObjectTypeDB::bind_method("get_viewport_path", &ViewportSprite::get_viewport_path);
	ObjectTypeDB::bind_method("set_centered", &ViewportSprite::set_centered);
	ObjectTypeDB::bind_method("is_centered", &ViewportSprite::is_centered);
	ObjectTypeDB::bind_method("set_offset", &ViewportSprite::set_offset);
	ObjectTypeDB::bind_method("get_offset", &ViewportSprite::get_offset);
	ObjectTypeDB::bind_method("set_modulate", &ViewportSprite::set_modulate);
	ObjectTypeDB::bind_method("get_modulate", &ViewportSprite::get_modulate);

	const int nz = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONZERO;
	// As in Sprite, no marks the members that start as true or white and nz those that start empty
	// or zero.
	const int no = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONONE;
	ObjectTypeDB::add_property("ViewportSprite", PropertyInfo(Variant::NODE_PATH, "viewport", PROPERTY_HINT_NONE, "", nz), "set_viewport_path", "get_viewport_path");
	ObjectTypeDB::add_property("ViewportSprite", PropertyInfo(Variant::BOOL, "centered", PROPERTY_HINT_NONE, "", no), "set_centered", "is_centered");
	ObjectTypeDB::add_property("ViewportSprite", PropertyInfo(Variant::VECTOR2, "offset", PROPERTY_HINT_NONE, "", nz), "set_offset", "get_offset");
	ObjectTypeDB::add_property("ViewportSprite", PropertyInfo(Variant::COLOR, "modulate", PROPERTY_HINT_NONE, "", no), "set_modulate", "get_modulate");
}
