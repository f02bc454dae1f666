/* The sprite base's redraw coalescing, colour chain and quad building, and
 * the picture of each kind: Sprite3D's texture cell or region, and
 * AnimatedSprite3D's playback of a SpriteFrames animation. Sizes and offsets
 * become whole texels by truncation toward zero, and centring takes integer
 * halves, as the 2D sprites do. */
#include "scene/3d/sprite_3d.h"

#include <utility>

#include "core/core_string_names.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "scene/2d/sprite.h"
#include "scene/main/node_walk.h"
#include "scene/scene_string_names.h"

namespace {

/* Where the plane's x and y go for each axis the sprite faces, and their
 * signs: the picture reads upright and unmirrored from the positive side. */
struct PlaneAxes {
	// Index of the Vector3 component that takes the picture's horizontal coordinate; the facing
	// axis itself is not named by either index, so that component stays zero.
	int x_index;
	// Multiplies the horizontal coordinate; -1 reverses it where the world axis runs against the
	// picture's reading direction.
	float x_sign;
	int y_index;
	float y_sign;
};

// Indexed by Vector3::Axis, so the rows have to stay in X, Y, Z order. For the X row, a corner at
// (0.32, 0.16) becomes the vertex (0, 0.16, -0.32).
const PlaneAxes PLANE_AXES[3] = {
	{ Vector3::AXIS_Z, -1, Vector3::AXIS_Y, 1 }, // X: (0, y, -x)
	{ Vector3::AXIS_X, 1, Vector3::AXIS_Z, -1 }, // Y: (x, 0, -y)
	{ Vector3::AXIS_X, 1, Vector3::AXIS_Y, 1 }, // Z: (x, y, 0)
};

// Goes through SpritePixels::whole so that positions are cut to texels by the same rule as sizes:
// (3.7, -3.7) becomes (3, -3).
Point2 whole_point(const Point2 &p_point) {
	Size2i whole = SpritePixels::whole(Size2(p_point.x, p_point.y));
	return Point2(whole.x, whole.y);
}

} // namespace

/* SpriteBase3D */

SpriteBase3D::SpriteBase3D() {
	// The sprite owns this object from here until the destructor frees it; drawing refills the
	// same object, so the base set here stays valid throughout.
	immediate = VisualServer::get_singleton()->immediate_create();
	set_base(immediate);
}

SpriteBase3D::~SpriteBase3D() {
	VisualServer::get_singleton()->free(immediate);
}

// The call is queued by name, so _im_update has to stay bound in _bind_methods. pending_update
// marks a call as waiting, and _im_update clears it.
void SpriteBase3D::_queue_update() {
	MessageQueue::get_singleton()->push_update_call_once(this, SceneStringNames::get_singleton()->_im_update, pending_update);
}

// Reached from the message queue, and directly on entering the tree when no call is pending. The
// flag is cleared only after the drawing is done.
void SpriteBase3D::_im_update() {
	_draw();
	pending_update = false;
}

/* The sprites above whose colours are not known either are worked out
 * first, from the highest down, on a path of their own. */
Color SpriteBase3D::_get_color_accum() {
	// A clean sprite answers from its cache, so redraws that leave the colours alone cost no walk
	// up the chain.
	if (!color_dirty)
		return color_accum;
	auto dirty = [](SpriteBase3D *p_sprite) { return p_sprite->color_dirty; };
	auto parent = [](SpriteBase3D *p_sprite) { return p_sprite->parent_sprite; };
	auto update = [](SpriteBase3D *p_sprite) {
		// The parent's cached product is used as it stands, which is why the chain has to be
		// worked out from the top down. A top sprite multiplies by white. With (0.5, 1, 1, 1)
		// above and a modulate of (0.5, 0.5, 1, 1), the result is (0.25, 0.5, 1, 1).
		Color above = p_sprite->parent_sprite ? p_sprite->parent_sprite->color_accum : Color(1, 1, 1, 1);
		p_sprite->color_accum = Color(above.r * p_sprite->modulate.r, above.g * p_sprite->modulate.g, above.b * p_sprite->modulate.b, above.a * p_sprite->modulate.a);
		p_sprite->color_dirty = false;
	};
	update_stale_chain(this, dirty, parent, update);
	return color_accum;
}

/* Parents first; a sprite marked already has its subtree marked too. */
void SpriteBase3D::_propagate_color_changed() {
	auto enter = [](SpriteBase3D *p_sprite) -> List<SpriteBase3D *> * {
		// Returning null keeps the walk out of this sprite's children, so repeated changes before
		// a redraw don't cross the same subtree again.
		if (p_sprite->color_dirty)
			return nullptr;
		p_sprite->color_dirty = true;
		// Each sprite below needs its own redraw, because the inherited colour is written into its
		// vertices.
		p_sprite->_queue_update();
		return &p_sprite->children;
	};
	walk_child_lists(this, enter);
}

void SpriteBase3D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			// Drawn before the link: a sprite with changes pending is drawn by
			// the deferred call, after it, with the colour it inherits.
			if (!pending_update)
				_im_update();
			// Only the direct parent is asked, so a node of another type between two sprites
			// breaks the colour chain and the lower sprite starts from white.
			parent_sprite = get_parent() ? get_parent()->cast_to<SpriteBase3D>() : nullptr;
			if (parent_sprite)
				parent_entry = parent_sprite->children.push_back(this);
		} break;
		case NOTIFICATION_EXIT_TREE: {
			// The erase needs both the parent and the stored entry, so it comes before they are
			// reset. Clearing them leaves the sprite unlinked until it enters a tree again.
			if (parent_sprite)
				parent_sprite->children.erase(parent_entry);
			parent_sprite = nullptr;
			parent_entry = nullptr;
		} break;
	}
}

// Callers clear the immediate object first, so an early return here leaves the sprite with no
// geometry. Texture coordinates are divided by p_texture_size, which therefore must not have a
// zero side.
void SpriteBase3D::_draw_texture_rect(const Ref<Texture> &p_texture, const Size2 &p_texture_size, const Rect2 &p_dest, const Rect2 &p_src) {
	Rect2 dest;
	Rect2 src;
	// The texture may replace both rectangles, so everything below uses dest and src, not the
	// parameters. Leaving here, before immediate_begin, keeps begin and end paired.
	if (!p_texture->get_rect_region(p_dest, p_src, dest, src) || dest.size.x == 0 || dest.size.y == 0)
		return;

	Color color = _get_color_accum();
	// Opacity scales a local copy, after the cached product. It therefore fades this sprite alone
	// and is not inherited by the sprites below, unlike the alpha of modulate.
	color.a *= opacity;

	const Point2 &d = dest.pos;
	const Size2 &z = dest.size;
	// Corners run top left, top right, bottom right, bottom left, with y pointing up, and are
	// scaled from texels to world units. A 64 by 64 rectangle at (-32, -32) with a pixel size of
	// 0.01 starts at (-0.32, 0.32) and has its third corner at (0.32, -0.32).
	const Vector2 corners[4] = {
		(d + Vector2(0, z.y)) * pixel_size,
		(d + z) * pixel_size,
		(d + Vector2(z.x, 0)) * pixel_size,
		d * pixel_size,
	};
	const Point2 &q = src.pos;
	const Size2 &w = src.size;
	// Same corner order as above, but v grows downward, so the source's own position belongs to
	// the top left corner. A 32 by 32 source at (64, 0) in a 128 by 64 texture spans (0.5, 0) to
	// (0.75, 0.5).
	Vector2 uvs[4] = {
		q / p_texture_size,
		(q + Vector2(w.x, 0)) / p_texture_size,
		(q + w) / p_texture_size,
		(q + Vector2(0, w.y)) / p_texture_size,
	};
	// Flips exchange texture coordinates and leave the vertices in place, so the outline, bounds
	// and winding don't change. This one swaps left and right within the top pair and the bottom
	// pair.
	if (hflip) {
		std::swap(uvs[0], uvs[1]);
		std::swap(uvs[2], uvs[3]);
	}
	// Swaps top and bottom on each side. Together with the horizontal flip, it turns the picture
	// by half a turn.
	if (vflip) {
		std::swap(uvs[0], uvs[3]);
		std::swap(uvs[1], uvs[2]);
	}

	Vector3 normal;
	normal[axis] = 1.0;

	VisualServer *vs = VisualServer::get_singleton();
	// The two alpha cut arguments come from one mode, so at most one of them is true, and both are
	// false when the cut is disabled.
	RID material = vs->material_2d_get(flags[FLAG_SHADED], flags[FLAG_TRANSPARENT], alpha_cut == ALPHA_CUT_DISCARD, alpha_cut == ALPHA_CUT_OPAQUE_PREPASS);
	vs->immediate_set_material(immediate, material);
	vs->immediate_begin(immediate, VisualServer::PRIMITIVE_TRIANGLE_FAN, p_texture->get_rid());

	const PlaneAxes &plane = PLANE_AXES[axis];
	AABB bounds;
	for (int i = 0; i < 4; i++) {
		Vector3 vertex;
		vertex[plane.x_index] = corners[i].x * plane.x_sign;
		vertex[plane.y_index] = corners[i].y * plane.y_sign;
		// Normal, colour and texture coordinate are set before immediate_vertex, which emits the
		// corner with the attributes current at that moment.
		vs->immediate_normal(immediate, normal);
		vs->immediate_color(immediate, color);
		vs->immediate_uv(immediate, uvs[i]);
		vs->immediate_vertex(immediate, vertex);
		// The box starts at the first corner rather than as an empty box at the origin. A sprite
		// offset to span 1 to 2 units thus gets bounds of 1 to 2, not 0 to 2.
		if (i == 0)
			bounds = AABB(vertex, Vector3());
		else
			bounds.expand_to(vertex);
	}
	// This is what get_aabb returns: bounds in the node's local units, with no thickness along the
	// facing axis.
	aabb = bounds;
	vs->immediate_end(immediate);
}

void SpriteBase3D::set_centered(bool p_center) {
	centered = p_center;
	_queue_update();
}

void SpriteBase3D::set_offset(const Point2 &p_offset) {
	offset = p_offset;
	_queue_update();
}

void SpriteBase3D::set_flip_h(bool p_flip) {
	hflip = p_flip;
	_queue_update();
}

void SpriteBase3D::set_flip_v(bool p_flip) {
	vflip = p_flip;
	_queue_update();
}

void SpriteBase3D::set_modulate(const Color &p_color) {
	modulate = p_color;
	// Marks this sprite and the sprites below it as needing a new colour product.
	_propagate_color_changed();
	// Needed when the colour was already marked dirty: the walk then stops at this sprite without
	// queuing anything.
	_queue_update();
}

// Needs no colour propagation, since opacity is applied while drawing and is not part of the
// cached product.
void SpriteBase3D::set_opacity(float p_amount) {
	opacity = p_amount;
	_queue_update();
}

void SpriteBase3D::set_pixel_size(float p_amount) {
	pixel_size = p_amount;
	_queue_update();
}

void SpriteBase3D::set_axis(Vector3::Axis p_axis) {
	// The axis indexes the normal and the plane table when drawing.
	ERR_FAIL_INDEX(p_axis, 3);
	axis = p_axis;
	_queue_update();
}

// The flag indexes a fixed array, so a value out of range, which a script could pass as a plain
// integer, is refused before the write.
void SpriteBase3D::set_draw_flag(DrawFlags p_flag, bool p_enable) {
	ERR_FAIL_INDEX(p_flag, FLAG_MAX);
	flags[p_flag] = p_enable;
	_queue_update();
}

bool SpriteBase3D::get_draw_flag(DrawFlags p_flag) const {
	ERR_FAIL_INDEX_V(p_flag, FLAG_MAX, false);
	return flags[p_flag];
}

void SpriteBase3D::set_alpha_cut_mode(AlphaCutMode p_mode) {
	// The literal is the number of AlphaCutMode values; the enum has no closing count, so a new
	// mode has to raise it here too.
	ERR_FAIL_INDEX(p_mode, 3);
	alpha_cut = p_mode;
	_queue_update();
}

// Returns no triangles whatever usage is asked for, so code that collects geometry through this
// call gets nothing from a sprite.
DVector<Face3> SpriteBase3D::get_faces(uint32_t p_usage_flags) const {
	(void)p_usage_flags;
	return DVector<Face3>();
}

void SpriteBase3D::_bind_methods() {
	ObjectTypeDB::bind_method("set_centered", &SpriteBase3D::set_centered);
	ObjectTypeDB::bind_method("is_centered", &SpriteBase3D::is_centered);
	ObjectTypeDB::bind_method("set_offset", &SpriteBase3D::set_offset);
	ObjectTypeDB::bind_method("get_offset", &SpriteBase3D::get_offset);
	ObjectTypeDB::bind_method("set_flip_h", &SpriteBase3D::set_flip_h);
	ObjectTypeDB::bind_method("is_flipped_h", &SpriteBase3D::is_flipped_h);
	ObjectTypeDB::bind_method("set_flip_v", &SpriteBase3D::set_flip_v);
	ObjectTypeDB::bind_method("is_flipped_v", &SpriteBase3D::is_flipped_v);
	ObjectTypeDB::bind_method("set_modulate", &SpriteBase3D::set_modulate);
	ObjectTypeDB::bind_method("get_modulate", &SpriteBase3D::get_modulate);
	ObjectTypeDB::bind_method("set_opacity", &SpriteBase3D::set_opacity);
	ObjectTypeDB::bind_method("get_opacity", &SpriteBase3D::get_opacity);
	ObjectTypeDB::bind_method("set_pixel_size", &SpriteBase3D::set_pixel_size);
	ObjectTypeDB::bind_method("get_pixel_size", &SpriteBase3D::get_pixel_size);
	ObjectTypeDB::bind_method("set_axis", &SpriteBase3D::set_axis);
	ObjectTypeDB::bind_method("get_axis", &SpriteBase3D::get_axis);
	ObjectTypeDB::bind_method("set_draw_flag", &SpriteBase3D::set_draw_flag);
	ObjectTypeDB::bind_method("get_draw_flag", &SpriteBase3D::get_draw_flag);
	ObjectTypeDB::bind_method("set_alpha_cut_mode", &SpriteBase3D::set_alpha_cut_mode);
	ObjectTypeDB::bind_method("get_alpha_cut_mode", &SpriteBase3D::get_alpha_cut_mode);
	ObjectTypeDB::bind_method("get_item_rect", &SpriteBase3D::get_item_rect);
	// These two are bound because they are called by name: the texture's changed signal is
	// connected to the first, and the message queue calls the second.
	ObjectTypeDB::bind_method("_queue_update", &SpriteBase3D::_queue_update);
	ObjectTypeDB::bind_method("_im_update", &SpriteBase3D::_im_update);

	const char *type = "SpriteBase3D";
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "centered"), "set_centered", "is_centered");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::VECTOR2, "offset"), "set_offset", "get_offset");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "flip_h"), "set_flip_h", "is_flipped_h");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "flip_v"), "set_flip_v", "is_flipped_v");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::COLOR, "modulate"), "set_modulate", "get_modulate");
	// The range is a hint for editing the property; set_opacity itself stores the value without
	// clamping it.
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "opacity", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_opacity", "get_opacity");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "pixel_size", PROPERTY_HINT_RANGE, "0.0001,128,0.0001"), "set_pixel_size", "get_pixel_size");
	// The names are listed in the order of the Vector3::Axis values, because the property stores
	// the position in this list.
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::INT, "axis", PROPERTY_HINT_ENUM, "X-Axis,Y-Axis,Z-Axis"), "set_axis", "get_axis");
	// The last argument is the index handed to the accessors, which lets both flag properties
	// share set_draw_flag and get_draw_flag.
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "flags/transparent"), "set_draw_flag", "get_draw_flag", FLAG_TRANSPARENT);
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "flags/shaded"), "set_draw_flag", "get_draw_flag", FLAG_SHADED);
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::INT, "flags/alpha_cut", PROPERTY_HINT_ENUM, "Disabled,Discard,Opaque Pre-Pass"), "set_alpha_cut_mode", "get_alpha_cut_mode");

	BIND_CONSTANT(FLAG_TRANSPARENT);
	BIND_CONSTANT(FLAG_SHADED);
	BIND_CONSTANT(FLAG_MAX);
	BIND_CONSTANT(ALPHA_CUT_DISABLED);
	BIND_CONSTANT(ALPHA_CUT_DISCARD);
	BIND_CONSTANT(ALPHA_CUT_OPAQUE_PREPASS);
}

/* Sprite3D */

void Sprite3D::_cell(Size2i &r_size, Point2 &r_pos) const {
	// A region takes the place of the frame grid: frame, hframes and vframes play no part while it
	// is on.
	if (region) {
		r_size = SpritePixels::whole(region_rect.size);
		r_pos = whole_point(region_rect.pos);
		return;
	}
	// This branch reads the texture, so callers check for null first. Integer division drops
	// leftover texels: a width of 100 in 3 columns gives cells of 33, and the last column of
	// texels is never shown. Frames count along rows, so in a 256 by 128 texture with 4 columns
	// and 2 rows, frame 5 is the 64 by 64 cell at (64, 64).
	r_size = SpritePixels::whole(texture->get_size());
	r_size.x /= hframes;
	r_size.y /= vframes;
	// In 64 bits: a frame left past a grid made smaller reaches far.
	r_pos = Point2(double(int64_t(r_size.x) * (frame % hframes)), double(int64_t(r_size.y) * (frame / hframes)));
}

void Sprite3D::_draw() {
	// Clearing comes before the checks, so a sprite whose texture was removed or has no size shows
	// nothing instead of its last picture.
	VisualServer::get_singleton()->immediate_clear(_get_immediate());
	if (texture.is_null())
		return;
	Size2 texture_size = texture->get_size();
	if (texture_size.x == 0 || texture_size.y == 0)
		return;
	Size2i size;
	Point2 pos;
	_cell(size, pos);
	// The origin is in texels. The destination has the size of the source cell, so one texel
	// covers one pixel_size in the world.
	Point2 origin = SpritePixels::origin(size, whole_point(get_offset()), is_centered());
	_draw_texture_rect(texture, texture_size, Rect2(origin, Size2(size.x, size.y)), Rect2(pos, Size2(size.x, size.y)));
}

// Works in texels and ignores pixel_size, unlike get_aabb. Without a texture, it returns a one by
// one rectangle so that there is still an area to work with.
Rect2 Sprite3D::get_item_rect() const {
	if (texture.is_null())
		return Rect2(0, 0, 1, 1);
	Size2i size;
	Point2 pos;
	_cell(size, pos);
	return SpritePixels::item_rect(size, whole_point(get_offset()), is_centered());
}

void Sprite3D::set_texture(const Ref<Texture> &p_texture) {
	// Setting the same texture again stops here, so the signal is never connected twice.
	if (p_texture == texture)
		return;
	const StringName &changed = CoreStringNames::get_singleton()->changed;
	// The old texture is disconnected while the reference still points to it; otherwise its later
	// changes would go on queuing redraws of this sprite.
	if (texture.is_valid())
		texture->disconnect(changed, this, SceneStringNames::get_singleton()->_queue_update);
	texture = p_texture;
	if (texture.is_valid())
		texture->connect(changed, this, SceneStringNames::get_singleton()->_queue_update);
	_queue_update();
}

void Sprite3D::set_region(bool p_region) {
	if (p_region == region)
		return;
	region = p_region;
	_queue_update();
}

void Sprite3D::set_region_rect(const Rect2 &p_region_rect) {
	bool changed = region_rect != p_region_rect;
	region_rect = p_region_rect;
	// The rectangle is stored even while regions are off, but a redraw is queued only if the
	// change can be seen.
	if (region && changed)
		_queue_update();
}

void Sprite3D::set_frame(int p_frame) {
	// With 2 rows and 4 columns, frames 0 to 7 are accepted; others are refused rather than
	// clamped. Setting the current frame again still redraws and emits the signal.
	ERR_FAIL_INDEX_TEXT(p_frame, _frame_count(), "p_frame", "vframes*hframes");
	frame = p_frame;
	_queue_update();
	emit_signal(SceneStringNames::get_singleton()->frame_changed);
}

void Sprite3D::set_vframes(int p_amount) {
	// _cell divides by both grid counts, so neither may fall below 1. The current frame is left as
	// it is when the grid changes.
	ERR_FAIL_COND_SQUEEZED(p_amount < 1);
	vframes = p_amount;
	_queue_update();
}

void Sprite3D::set_hframes(int p_amount) {
	ERR_FAIL_COND_SQUEEZED(p_amount < 1);
	hframes = p_amount;
	_queue_update();
}

void Sprite3D::_validate_property(PropertyInfo &p_property) const {
	if (p_property.name != "frame")
		return;
	p_property.hint = PROPERTY_HINT_FRAME_INDEX;
	// The upper end follows the grid: 2 rows of 4 columns give "0,7,1".
	p_property.hint_string = "0," + itos(_frame_count() - 1) + ",1";
}

void Sprite3D::_bind_methods() {
	ObjectTypeDB::bind_method("set_texture", &Sprite3D::set_texture);
	ObjectTypeDB::bind_method("get_texture:Texture", &Sprite3D::get_texture);
	ObjectTypeDB::bind_method("set_region", &Sprite3D::set_region);
	ObjectTypeDB::bind_method("is_region", &Sprite3D::is_region);
	ObjectTypeDB::bind_method("set_region_rect", &Sprite3D::set_region_rect);
	ObjectTypeDB::bind_method("get_region_rect", &Sprite3D::get_region_rect);
	ObjectTypeDB::bind_method("set_frame", &Sprite3D::set_frame);
	ObjectTypeDB::bind_method("get_frame", &Sprite3D::get_frame);
	ObjectTypeDB::bind_method("set_vframes", &Sprite3D::set_vframes);
	ObjectTypeDB::bind_method("get_vframes", &Sprite3D::get_vframes);
	ObjectTypeDB::bind_method("set_hframes", &Sprite3D::set_hframes);
	ObjectTypeDB::bind_method("get_hframes", &Sprite3D::get_hframes);

	const char *type = "Sprite3D";
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_texture", "get_texture");
	// Both grid sizes are listed before the frame, so when properties are applied in this order,
	// set_frame checks against the final grid.
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::INT, "vframes", PROPERTY_HINT_RANGE, "1,16384,1"), "set_vframes", "get_vframes");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::INT, "hframes", PROPERTY_HINT_RANGE, "1,16384,1"), "set_hframes", "get_hframes");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::INT, "frame", PROPERTY_HINT_FRAME_INDEX), "set_frame", "get_frame");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "region"), "set_region", "is_region");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::RECT2, "region_rect"), "set_region_rect", "get_region_rect");

	ObjectTypeDB::add_signal(type, MethodInfo("frame_changed"));
}

/* AnimatedSprite3D */

void AnimatedSprite3D::_reset_timeout() {
	if (!playing)
		return;
	// A missing resource or animation counts as speed 0 and gives a timeout of 0. A speed of 5
	// frames per second gives 0.2 seconds. The comparison also turns a speed that is not a number
	// into 0.
	float speed = frames.is_valid() && frames->has_animation(animation) ? frames->get_animation_speed(animation) : 0;
	timeout = speed > 0 ? 1 / speed : 0;
}

void AnimatedSprite3D::set_frame(int p_frame) {
	// Without a resource there is nothing to clamp against, so the call is ignored and the frame
	// keeps its value.
	if (frames.is_null())
		return;
	if (frames->has_animation(animation)) {
		int count = frames->get_frame_count(animation);
		// The upper limit is applied before the lower one, which matters for an empty animation.
		// With 4 frames, a request for 9 becomes 3; with none, it becomes -1 and the next check
		// raises it to 0.
		if (p_frame >= count)
			p_frame = count - 1;
	}
	if (p_frame < 0)
		p_frame = 0;
	// Asking for the frame already shown changes nothing: the time left on it runs on and no
	// signal is sent.
	if (frame == p_frame)
		return;
	frame = p_frame;
	_reset_timeout();
	_queue_update();
	emit_signal(SceneStringNames::get_singleton()->frame_changed);
}

void AnimatedSprite3D::set_animation(const StringName &p_animation) {
	if (animation == p_animation)
		return;
	animation = p_animation;
	// Done here as well as in set_frame, which returns early when the frame is already 0 and would
	// leave the old animation's timing in place. The redraw below is queued for the same reason.
	_reset_timeout();
	set_frame(0);
	_queue_update();
}

void AnimatedSprite3D::_set_playing(bool p_playing) {
	if (playing == p_playing)
		return;
	// Set before the timeout is worked out, because _reset_timeout does nothing while playing is
	// false. Stopping therefore leaves the timeout alone, and starting gives the current frame a
	// full period.
	playing = p_playing;
	_reset_timeout();
	set_process(playing);
}

void AnimatedSprite3D::play(const StringName &p_animation) {
	// An empty name keeps the current animation. Naming the one already selected doesn't rewind
	// it, as set_animation returns early.
	if (p_animation != StringName())
		set_animation(p_animation);
	_set_playing(true);
}

void AnimatedSprite3D::stop() {
	_set_playing(false);
}

void AnimatedSprite3D::set_sprite_frames(const Ref<SpriteFrames> &p_frames) {
	const StringName &changed = CoreStringNames::get_singleton()->changed;
	if (frames.is_valid())
		frames->disconnect(changed, this, "_res_changed");
	frames = p_frames;
	if (frames.is_valid()) {
		frames->connect(changed, this, "_res_changed");
		// Fits the current frame into the new resource. With no resource, set_frame would ignore
		// the call, so the other branch resets the field directly.
		set_frame(frame);
	} else {
		frame = 0;
	}
	_reset_timeout();
	// Queued even if the frame number stayed the same, since the new resource may hold a different
	// picture under it.
	_queue_update();
	update_configuration_warning();
}

// The resource may have lost frames, so the current one is clamped again. The redraw is queued
// regardless, because a picture can change while its number stays.
void AnimatedSprite3D::_res_changed() {
	set_frame(frame);
	_queue_update();
}

void AnimatedSprite3D::_notification(int p_what) {
	// The playback step: a speed at or below zero or not finite never
	// advances (a resource read from a file may carry one), so it always ends.
	if (p_what == NOTIFICATION_PROCESS && frames.is_valid() && frames->advance(animation, get_process_delta_time(), frame, timeout))
		_queue_update();
}

Ref<Texture> AnimatedSprite3D::_current_texture() const {
	// The checks run in order: the frame count is read only once the animation is known to exist.
	// This also covers a frame number kept from before, as set_frame can't apply an upper limit to
	// an unknown animation.
	if (frames.is_null() || frame < 0 || !frames->has_animation(animation) || frame >= frames->get_frame_count(animation))
		return Ref<Texture>();
	return frames->get_frame(animation, frame);
}

void AnimatedSprite3D::_draw() {
	VisualServer::get_singleton()->immediate_clear(_get_immediate());
	Ref<Texture> texture = _current_texture();
	if (texture.is_null())
		return;
	Size2 texture_size = texture->get_size();
	// The texture coordinates are divided by this size, so a texture with a zero side is not
	// drawn.
	if (texture_size.x == 0 || texture_size.y == 0)
		return;
	Size2i size = SpritePixels::whole(texture_size);
	Point2 origin = SpritePixels::origin(size, whole_point(get_offset()), is_centered());
	// Each frame is a texture of its own, so the source starts at (0, 0) and spans the whole
	// picture.
	_draw_texture_rect(texture, texture_size, Rect2(origin, Size2(size.x, size.y)), Rect2(Point2(), Size2(size.x, size.y)));
}

Rect2 AnimatedSprite3D::get_item_rect() const {
	Ref<Texture> texture = animation == StringName() ? Ref<Texture>() : _current_texture();
	if (texture.is_null())
		return Rect2(0, 0, 1, 1);
	return SpritePixels::item_rect(SpritePixels::whole(texture->get_size()), get_offset(), is_centered());
}

void AnimatedSprite3D::_validate_property(PropertyInfo &p_property) const {
	// Both hints are built from the resource; without one, the properties keep the hints they were
	// registered with.
	if (frames.is_null())
		return;
	if (p_property.name == "animation") {
		p_property.hint = PROPERTY_HINT_ENUM;
		p_property.hint_string = frames->get_animation_hint(animation);
	} else if (p_property.name == "frame") {
		p_property.hint = PROPERTY_HINT_RANGE;
		p_property.hint_string = frames->get_frame_range_hint(animation);
	}
}

void AnimatedSprite3D::_bind_methods() {
	ObjectTypeDB::bind_method("set_sprite_frames", &AnimatedSprite3D::set_sprite_frames);
	ObjectTypeDB::bind_method("get_sprite_frames:SpriteFrames", &AnimatedSprite3D::get_sprite_frames);
	ObjectTypeDB::bind_method("set_animation", &AnimatedSprite3D::set_animation);
	ObjectTypeDB::bind_method("get_animation", &AnimatedSprite3D::get_animation);
	ObjectTypeDB::bind_method("_set_playing", &AnimatedSprite3D::_set_playing);
	ObjectTypeDB::bind_method("_is_playing", &AnimatedSprite3D::_is_playing);
	// The default argument lets scripts call play without a name, which resumes the current
	// animation.
	ObjectTypeDB::bind_method("play", &AnimatedSprite3D::play, StringName());
	ObjectTypeDB::bind_method("stop", &AnimatedSprite3D::stop);
	ObjectTypeDB::bind_method("is_playing", &AnimatedSprite3D::is_playing);
	ObjectTypeDB::bind_method("set_frame", &AnimatedSprite3D::set_frame);
	ObjectTypeDB::bind_method("get_frame", &AnimatedSprite3D::get_frame);
	// Bound because set_sprite_frames connects the resource's changed signal to it by name.
	ObjectTypeDB::bind_method("_res_changed", &AnimatedSprite3D::_res_changed);

	const char *type = "AnimatedSprite3D";
	ObjectTypeDB::add_signal(type, MethodInfo("frame_changed"));

	// The resource is listed before the animation and the frame. Applied in this order, the frame
	// is set once there is something to clamp it against, and after set_animation has reset it to
	// 0.
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::OBJECT, "frames", PROPERTY_HINT_RESOURCE_TYPE, "SpriteFrames"), "set_sprite_frames", "get_sprite_frames");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::STRING, "animation"), "set_animation", "get_animation");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::INT, "frame", PROPERTY_HINT_FRAME_INDEX), "set_frame", "get_frame");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "playing"), "_set_playing", "_is_playing");
}
