/* The style boxes: content margins with their fallback, the nine-patch
 * command, the flat box's rings (bottom, right, top, left, then the centre)
 * and the image mask's hit test. */
#include "scene/resources/style_box.h"

#include "core/math/real_to_int.h"
#include "core/object_type_db.h"
#include "servers/visual_server.h"

/* StyleBox */

void StyleBox::register_custom_data_to_otdb() {
	ObjectTypeDB::add_resource_base_extension("sbx", "StyleBox");
}

bool StyleBox::test_mask(const Point2 &p_point, const Rect2 &p_rect) const {
	(void)p_point;
	(void)p_rect;
	// Neither argument is read, so a kind without a mask of its own accepts any point, even one
	// outside the rectangle.
	return true;
}

Size2 StyleBox::get_center_size() const {
	return Size2();
}

void StyleBox::set_default_margin(Margin p_margin, float p_value) {
	ERR_FAIL_INDEX(p_margin, 4);
	// Stored as given: a negative value is the way to return a side to the kind's own margin.
	margin[p_margin] = p_value;
	emit_changed();
}

float StyleBox::get_default_margin(Margin p_margin) const {
	ERR_FAIL_INDEX_V(p_margin, 4, 0);
	return margin[p_margin];
}

float StyleBox::get_margin(Margin p_margin) const {
	ERR_FAIL_INDEX_V(p_margin, 4, 0);
	// Only a negative value counts as unset, so 0 is a real margin. On a StyleBoxTexture whose
	// left border is 6, a content margin of -1 gives 6 and one of 0 gives 0.
	if (margin[p_margin] < 0)
		return get_style_margin(p_margin);
	return margin[p_margin];
}

Size2 StyleBox::get_minimum_size() const {
	// Each side goes through get_margin, so set and fallback margins can mix. With left set to 4,
	// right unset and a flat box's border_size of 2, the width is 4 + 2 = 6.
	float top = get_margin(MARGIN_TOP);
	float bottom = get_margin(MARGIN_BOTTOM);
	float left = get_margin(MARGIN_LEFT);
	float right = get_margin(MARGIN_RIGHT);
	return Size2(left + right, top + bottom);
}

Point2 StyleBox::get_offset() const {
	return Point2(get_margin(MARGIN_LEFT), get_margin(MARGIN_TOP));
}

void StyleBox::_bind_methods() {
	ObjectTypeDB::bind_method("test_mask", &StyleBox::test_mask);
	ObjectTypeDB::bind_method("set_default_margin", &StyleBox::set_default_margin);
	ObjectTypeDB::bind_method("get_default_margin", &StyleBox::get_default_margin);
	ObjectTypeDB::bind_method("get_margin", &StyleBox::get_margin);
	ObjectTypeDB::bind_method("get_minimum_size", &StyleBox::get_minimum_size);
	ObjectTypeDB::bind_method("get_center_size", &StyleBox::get_center_size);
	ObjectTypeDB::bind_method("get_offset", &StyleBox::get_offset);
	ObjectTypeDB::bind_method("draw", &StyleBox::draw);

	// names and sides run in step: entry i of sides is the index handed to the shared setter and
	// getter, so reordering one list alone would tie a name to the wrong side. The range starts at
	// -1 so that a side can be left unset.
	const char *names[4] = { "content_margin/left", "content_margin/right", "content_margin/top", "content_margin/bottom" };
	const Margin sides[4] = { MARGIN_LEFT, MARGIN_RIGHT, MARGIN_TOP, MARGIN_BOTTOM };
	for (int i = 0; i < 4; i++)
		ObjectTypeDB::add_property("StyleBox", PropertyInfo(Variant::REAL, names[i], PROPERTY_HINT_RANGE, "-1,2048,1"), "set_default_margin", "get_default_margin", sides[i]);
}

/* StyleBoxTexture */

float StyleBoxTexture::get_style_margin(Margin p_margin) const {
	// This reads the class's own margin array, the nine-patch borders. The array of the same name
	// in StyleBox holds the content margins, is private there and is reached through
	// get_default_margin and get_margin.
	return get_margin_size(p_margin);
}

Size2 StyleBoxTexture::get_center_size() const {
	if (texture.is_null())
		return Size2();
	// What is left of the texture inside the content margins, fallbacks included: a 64 by 64
	// texture with four borders of 8 and no content margins set gives 48 by 48.
	return texture->get_size() - get_minimum_size();
}

void StyleBoxTexture::draw(RID p_canvas_item, const Rect2 &p_rect) const {
	if (texture.is_null())
		return;
	// Works on a copy that grows outwards by the expand margins. They change only what is painted,
	// not get_minimum_size or get_offset. A rectangle at x 10, 100 wide, with 4 on the left and 6
	// on the right is drawn from x 6, 110 wide.
	Rect2 r = p_rect;
	r.pos.x -= expand_margin[MARGIN_LEFT];
	r.pos.y -= expand_margin[MARGIN_TOP];
	r.size.x += expand_margin[MARGIN_LEFT] + expand_margin[MARGIN_RIGHT];
	r.size.y += expand_margin[MARGIN_TOP] + expand_margin[MARGIN_BOTTOM];
	// The borders go over as two corners, (left, top) and then (right, bottom), and come from the
	// nine-patch array, not from the content margins.
	VisualServer::get_singleton()->canvas_item_add_style_box(p_canvas_item, r, region_rect, texture->get_rid(),
	        Vector2(margin[MARGIN_LEFT], margin[MARGIN_TOP]), Vector2(margin[MARGIN_RIGHT], margin[MARGIN_BOTTOM]), draw_center, modulate);
}

void StyleBoxTexture::set_texture(const Ref<Resource> &p_texture) {
	// The comparison is made after the conversion, so a resource that is not a texture counts as
	// null, and setting one while no texture is held returns without a signal.
	Ref<Texture> t = p_texture;
	if (t == texture)
		return;
	texture = t;
	// The field is assigned before either signal goes out, so a listener that asks for the texture
	// gets the new one.
	emit_signal("texture_changed");
	emit_changed();
}

void StyleBoxTexture::set_margin_size(Margin p_margin, float p_size) {
	ERR_FAIL_INDEX(p_margin, 4);
	// Besides the drawn borders this moves the content on a side whose content margin is negative,
	// because get_margin then falls back to this value.
	margin[p_margin] = p_size;
	emit_changed();
}

float StyleBoxTexture::get_margin_size(Margin p_margin) const {
	ERR_FAIL_INDEX_V(p_margin, 4, 0);
	return margin[p_margin];
}

void StyleBoxTexture::set_expand_margin_size(Margin p_expand_margin, float p_size) {
	ERR_FAIL_INDEX(p_expand_margin, 4);
	expand_margin[p_expand_margin] = p_size;
	emit_changed();
}

float StyleBoxTexture::get_expand_margin_size(Margin p_expand_margin) const {
	ERR_FAIL_INDEX_V(p_expand_margin, 4, 0);
	return expand_margin[p_expand_margin];
}

void StyleBoxTexture::set_region_rect(const Rect2 &p_region_rect) {
	// An unchanged region returns early, so listeners are not told of a change that did not
	// happen.
	if (region_rect == p_region_rect)
		return;
	region_rect = p_region_rect;
	emit_changed();
}

void StyleBoxTexture::set_draw_center(bool p_draw) {
	draw_center = p_draw;
	emit_changed();
}

void StyleBoxTexture::set_modulate(const Color &p_modulate) {
	if (modulate == p_modulate)
		return;
	modulate = p_modulate;
	emit_changed();
}

void StyleBoxTexture::_bind_methods() {
	ObjectTypeDB::bind_method("set_texture", &StyleBoxTexture::set_texture);
	ObjectTypeDB::bind_method("get_texture:Texture", &StyleBoxTexture::get_texture);
	ObjectTypeDB::bind_method("set_margin_size", &StyleBoxTexture::set_margin_size);
	ObjectTypeDB::bind_method("get_margin_size", &StyleBoxTexture::get_margin_size);
	ObjectTypeDB::bind_method("set_expand_margin_size", &StyleBoxTexture::set_expand_margin_size);
	ObjectTypeDB::bind_method("get_expand_margin_size", &StyleBoxTexture::get_expand_margin_size);
	ObjectTypeDB::bind_method("set_region_rect", &StyleBoxTexture::set_region_rect);
	ObjectTypeDB::bind_method("get_region_rect", &StyleBoxTexture::get_region_rect);
	ObjectTypeDB::bind_method("set_draw_center", &StyleBoxTexture::set_draw_center);
	ObjectTypeDB::bind_method("get_draw_center", &StyleBoxTexture::get_draw_center);
	ObjectTypeDB::bind_method("set_modulate", &StyleBoxTexture::set_modulate);
	ObjectTypeDB::bind_method("get_modulate", &StyleBoxTexture::get_modulate);

	ObjectTypeDB::add_signal("StyleBoxTexture", MethodInfo("texture_changed"));

	ObjectTypeDB::add_property("StyleBoxTexture", PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_texture", "get_texture");
	ObjectTypeDB::add_property("StyleBoxTexture", PropertyInfo(Variant::RECT2, "region_rect", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONZERO), "set_region_rect", "get_region_rect");
	// sides and margins must keep the same order; both loops below pair a property name with its
	// index through them.
	const char *sides[4] = { "left", "right", "top", "bottom" };
	const Margin margins[4] = { MARGIN_LEFT, MARGIN_RIGHT, MARGIN_TOP, MARGIN_BOTTOM };
	for (int i = 0; i < 4; i++)
		ObjectTypeDB::add_property("StyleBoxTexture", PropertyInfo(Variant::REAL, String("margin/") + sides[i], PROPERTY_HINT_RANGE, "0,2048,1"), "set_margin_size", "get_margin_size", margins[i]);
	for (int i = 0; i < 4; i++)
		ObjectTypeDB::add_property("StyleBoxTexture", PropertyInfo(Variant::REAL, String("expand_margin/") + sides[i], PROPERTY_HINT_RANGE, "0,2048,1"), "set_expand_margin_size", "get_expand_margin_size", margins[i]);
	ObjectTypeDB::add_property("StyleBoxTexture", PropertyInfo(Variant::COLOR, "modulate/color"), "set_modulate", "get_modulate");
	ObjectTypeDB::add_property("StyleBoxTexture", PropertyInfo(Variant::BOOL, "draw_center"), "set_draw_center", "get_draw_center");
}

/* StyleBoxFlat */

float StyleBoxFlat::get_style_margin(Margin p_margin) const {
	(void)p_margin;
	// One width serves all four sides, so the side asked for makes no difference.
	return (float)border_size;
}

void StyleBoxFlat::draw(RID p_canvas_item, const Rect2 &p_rect) const {
	VisualServer *vs = VisualServer::get_singleton();
	// Whole pixels: a huge or non-finite coordinate saturates (NaN gives 0),
	// and the sums below are done wide so they cannot overflow.
	const int64_t x = real_to_int32_saturate(p_rect.pos.x);
	const int64_t y = real_to_int32_saturate(p_rect.pos.y);
	const int64_t w = real_to_int32_saturate(p_rect.size.x);
	const int64_t h = real_to_int32_saturate(p_rect.size.y);
	// right and bottom are the last column and row inside the box, not the edges past it: x 10
	// with width 5 gives 14. The one-pixel strips below are placed on them directly.
	const int64_t right = x + w - 1;
	const int64_t bottom = y + h - 1;

	// A zero or negative size draws no ring, and the centre then covers the whole rectangle.
	int rings = border_size > 0 ? border_size : 0;
	if (rings > MAX_BORDER_SIZE) {
		WARN_PRINT("border_size is past its range: drawn as 4096.");
		// Each ring queues four rectangles, so the cap holds the border to 16384 commands.
		rings = MAX_BORDER_SIZE;
	}
	// The test keeps a box without a border from dividing by zero.
	const float step = rings > 0 ? 1.0f / (float)rings : 0.0f;
	for (int i = 0; i < rings; i++) {
		Color light = light_color;
		Color dark = dark_color;
		// Fades from the border colour on the outermost ring towards the background. With 4 rings
		// the border colour's share is 1, 3/4, 1/2 and 1/4, so the innermost ring still differs
		// from the centre. Alpha is not mixed: it stays that of the light or dark colour.
		if (border_blend) {
			const float keep = (float)(rings - i);
			const float toward = (float)i;
			light.r = (light_color.r * keep + bg_color.r * toward) * step;
			light.g = (light_color.g * keep + bg_color.g * toward) * step;
			light.b = (light_color.b * keep + bg_color.b * toward) * step;
			dark.r = (dark_color.r * keep + bg_color.r * toward) * step;
			dark.g = (dark_color.g * keep + bg_color.g * toward) * step;
			dark.b = (dark_color.b * keep + bg_color.b * toward) * step;
		}
		// Ring i lies i pixels in from every edge and so loses 2 * i from each dimension: a box 10
		// wide has a ring 2 that is 6 wide.
		const float xi = (float)(x + i);
		const float yi = (float)(y + i);
		const float wi = (float)(w - 2 * (int64_t)i);
		const float hi = (float)(h - 2 * (int64_t)i);
		// The strips of a ring overlap at its corners, so their order shows. The light top and
		// left strips come after the dark ones and take the top-right and bottom-left corners;
		// only the bottom-right corner stays dark.
		vs->canvas_item_add_rect(p_canvas_item, Rect2(xi, (float)(bottom - i), wi, 1), dark);
		vs->canvas_item_add_rect(p_canvas_item, Rect2((float)(right - i), yi, 1, hi), dark);
		vs->canvas_item_add_rect(p_canvas_item, Rect2(xi, yi, wi, 1), light);
		vs->canvas_item_add_rect(p_canvas_item, Rect2(xi, yi, 1, hi), light);
	}
	if (draw_center) {
		// Uses the capped ring count, not border_size, so the centre begins right where the last
		// drawn ring ends. A 100 by 50 box with 3 rings gets a 94 by 44 centre, offset by 3.
		const int64_t b = rings;
		vs->canvas_item_add_rect(p_canvas_item, Rect2((float)(x + b), (float)(y + b), (float)(w - 2 * b), (float)(h - 2 * b)), bg_color);
	}
}

void StyleBoxFlat::set_bg_color(const Color &p_color) {
	bg_color = p_color;
	emit_changed();
}

void StyleBoxFlat::set_light_color(const Color &p_color) {
	light_color = p_color;
	emit_changed();
}

void StyleBoxFlat::set_dark_color(const Color &p_color) {
	dark_color = p_color;
	emit_changed();
}

void StyleBoxFlat::set_border_size(int p_size) {
	// Stored without a limit, and get_border_size returns it unchanged; draw applies the bounds on
	// its own copy.
	border_size = p_size;
	emit_changed();
}

void StyleBoxFlat::set_border_blend(bool p_blend) {
	border_blend = p_blend;
	emit_changed();
}

void StyleBoxFlat::set_draw_center(bool p_draw) {
	draw_center = p_draw;
	emit_changed();
}

void StyleBoxFlat::_bind_methods() {
	ObjectTypeDB::bind_method("set_bg_color", &StyleBoxFlat::set_bg_color);
	ObjectTypeDB::bind_method("get_bg_color", &StyleBoxFlat::get_bg_color);
	ObjectTypeDB::bind_method("set_light_color", &StyleBoxFlat::set_light_color);
	ObjectTypeDB::bind_method("get_light_color", &StyleBoxFlat::get_light_color);
	ObjectTypeDB::bind_method("set_dark_color", &StyleBoxFlat::set_dark_color);
	ObjectTypeDB::bind_method("get_dark_color", &StyleBoxFlat::get_dark_color);
	ObjectTypeDB::bind_method("set_border_size", &StyleBoxFlat::set_border_size);
	ObjectTypeDB::bind_method("get_border_size", &StyleBoxFlat::get_border_size);
	ObjectTypeDB::bind_method("set_border_blend", &StyleBoxFlat::set_border_blend);
	ObjectTypeDB::bind_method("get_border_blend", &StyleBoxFlat::get_border_blend);
	ObjectTypeDB::bind_method("set_draw_center", &StyleBoxFlat::set_draw_center);
	ObjectTypeDB::bind_method("get_draw_center", &StyleBoxFlat::get_draw_center);

	ObjectTypeDB::add_property("StyleBoxFlat", PropertyInfo(Variant::COLOR, "bg_color"), "set_bg_color", "get_bg_color");
	ObjectTypeDB::add_property("StyleBoxFlat", PropertyInfo(Variant::COLOR, "light_color"), "set_light_color", "get_light_color");
	ObjectTypeDB::add_property("StyleBoxFlat", PropertyInfo(Variant::COLOR, "dark_color"), "set_dark_color", "get_dark_color");
	// The upper bound repeats MAX_BORDER_SIZE as text, so the two have to be changed together.
	ObjectTypeDB::add_property("StyleBoxFlat", PropertyInfo(Variant::INT, "border_size", PROPERTY_HINT_RANGE, "0,4096"), "set_border_size", "get_border_size");
	ObjectTypeDB::add_property("StyleBoxFlat", PropertyInfo(Variant::BOOL, "border_blend"), "set_border_blend", "get_border_blend");
	// The property is called draw_bg here, while StyleBoxTexture calls its own draw_center;
	// whatever sets it by name depends on that spelling.
	ObjectTypeDB::add_property("StyleBoxFlat", PropertyInfo(Variant::BOOL, "draw_bg"), "set_draw_center", "get_draw_center");
}

/* StyleBoxImageMask */

namespace {

/* The image column (or row) a point's coordinate lands on; see test_mask. A
 * non-finite coordinate saturates like any other, and the caller checks the
 * answer against the image before reading. */
int mask_index(bool p_expand, float p_point, float p_pos, float p_size, float p_before, float p_after, int p_image_size, int p_rect_center, int p_image_center) {
	// A point before the rectangle takes the first column instead of missing, just as one past the
	// far end takes the last.
	if (p_point < p_pos)
		return 0;
	const float d = p_point - p_pos;
	if (!p_expand) {
		// Without expand the mask is not scaled: one unit is one image pixel, and a point beyond
		// the image is held at its last column. For an image 16 wide, 20 gives 15.
		int i = real_to_int32_saturate(d);
		return i >= p_image_size ? p_image_size - 1 : i;
	}
	// Has to come before the far band below, which relies on the point being short of the far
	// edge.
	if (p_point >= p_pos + p_size)
		return p_image_size - 1;
	// The near band maps one to one, so the mask's edge keeps its size however wide the rectangle
	// is.
	if (d < p_before)
		return real_to_int32_saturate(d);
	// The far band counts back from the image's end. In a rectangle 100 wide with an image 16 wide
	// and a band of 4, a point at 98 has e = 2 and gives 14.
	const float e = (p_pos + p_size) - p_point;
	if (e < p_after)
		return real_to_int32_saturate((float)p_image_size - e);
	// Between the bands the rectangle's centre is scaled onto the image's. With bands of 4, a
	// rectangle of 100 and an image of 16 the centres are 92 and 8, so a point at 50 gives 4 + 46
	// * 8 / 92 = 8.
	return real_to_int32_saturate(p_before + (d - p_before) * (float)p_image_center / (float)p_rect_center);
}

} // namespace

bool StyleBoxImageMask::test_mask(const Point2 &p_point, const Rect2 &p_rect) const {
	if (image.empty())
		return false;
	// Written as a negated >= so that a NaN size, for which every comparison is false, is turned
	// away along with sizes below 1.
	if (!(p_rect.size.x >= 1) || !(p_rect.size.y >= 1))
		return false;
	const int w = image.get_width();
	const int h = image.get_height();
	if (w <= 0 || h <= 0)
		return false;

	// The bands matter only with expand on; otherwise mask_index returns before it reads them.
	const float left = expand_margin[MARGIN_LEFT];
	const float top = expand_margin[MARGIN_TOP];
	const float right = expand_margin[MARGIN_RIGHT];
	const float bottom = expand_margin[MARGIN_BOTTOM];
	// The rectangle's centre is a divisor in mask_index, so it is raised to at least 1 below when
	// the bands use up the whole rectangle. The image's centre is only a factor and needs no such
	// floor.
	int rect_center_w = real_to_int32_saturate(p_rect.size.x - left - right);
	int rect_center_h = real_to_int32_saturate(p_rect.size.y - top - bottom);
	if (rect_center_w < 1)
		rect_center_w = 1;
	if (rect_center_h < 1)
		rect_center_h = 1;
	const int image_center_w = real_to_int32_saturate((float)w - left - right);
	const int image_center_h = real_to_int32_saturate((float)h - top - bottom);

	// The two axes are mapped independently, each with its own pair of bands and centres.
	const int x = mask_index(expand, p_point.x, p_rect.pos.x, p_rect.size.x, left, right, w, rect_center_w, image_center_w);
	const int y = mask_index(expand, p_point.y, p_rect.pos.y, p_rect.size.y, top, bottom, h, rect_center_h, image_center_h);
	// get_pixel checks both against the image and reports a miss.
	return image.get_pixel(x, y).gray() > 0.5f;
}

void StyleBoxImageMask::set_expand_margin_size(Margin p_expand_margin, float p_size) {
	ERR_FAIL_INDEX(p_expand_margin, 4);
	expand_margin[p_expand_margin] = p_size;
}

float StyleBoxImageMask::get_expand_margin_size(Margin p_expand_margin) const {
	ERR_FAIL_INDEX_V(p_expand_margin, 4, 0);
	return expand_margin[p_expand_margin];
}

void StyleBoxImageMask::_bind_methods() {
	ObjectTypeDB::bind_method("set_image", &StyleBoxImageMask::set_image);
	ObjectTypeDB::bind_method("get_image", &StyleBoxImageMask::get_image);
	ObjectTypeDB::bind_method("set_expand", &StyleBoxImageMask::set_expand);
	ObjectTypeDB::bind_method("get_expand", &StyleBoxImageMask::get_expand);
	ObjectTypeDB::bind_method("set_expand_margin_size", &StyleBoxImageMask::set_expand_margin_size);
	ObjectTypeDB::bind_method("get_expand_margin_size", &StyleBoxImageMask::get_expand_margin_size);

	ObjectTypeDB::add_property("StyleBoxImageMask", PropertyInfo(Variant::IMAGE, "image"), "set_image", "get_image");
	ObjectTypeDB::add_property("StyleBoxImageMask", PropertyInfo(Variant::BOOL, "expand"), "set_expand", "get_expand");
	// The same pairing as in the other kinds: names and sides must stay in one order.
	const char *names[4] = { "expand_margin/left", "expand_margin/right", "expand_margin/top", "expand_margin/bottom" };
	const Margin sides[4] = { MARGIN_LEFT, MARGIN_RIGHT, MARGIN_TOP, MARGIN_BOTTOM };
	for (int i = 0; i < 4; i++)
		ObjectTypeDB::add_property("StyleBoxImageMask", PropertyInfo(Variant::REAL, names[i], PROPERTY_HINT_RANGE, "0,2048,1"), "set_expand_margin_size", "get_expand_margin_size", sides[i]);
}
