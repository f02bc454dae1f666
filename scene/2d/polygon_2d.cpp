/* Polygon2D's redraw: the working outline (offset, and in invert mode the
 * border walk spliced in), its texture coordinates and colours, the ear
 * clipping triangulation, and the one triangle-array command. */
#include "scene/2d/polygon_2d.h"

#include <utility>

#include "core/math/triangulate.h"
#include "core/object_type_db.h"
#include "servers/visual_server.h"

/* Splices into r_points, after its lowest point (largest y, the first of
 * equals), a walk down to the far edge of the bounds grown by p_border,
 * around that rectangle against the outline's own direction and back up
 * through a slit 1e-5 wide: one outline whose inside is the rectangle minus
 * the polygon. */
static void splice_invert_border(Vector<Vector2> &r_points, float p_border) {
	// The caller has already turned away outlines below three points, and p[0] is read here
	// without a check, so r_points must not be empty.
	int n = r_points.size();
	const Vector2 *p = r_points.ptr();
	Rect2 bounds(p[0], Size2());
	int h = 0;
	float winding = 0;
	for (int i = 0; i < n; i++) {
		bounds.expand_to(p[i]);
		// The strict comparison keeps the first of several equally low points, so h is stable for
		// flat-bottomed outlines.
		if (p[i].y > p[h].y)
			h = i;
		const Vector2 &q = p[(i + 1) % n];
		// Twice the signed area, whose sign gives the direction. The square (0,0), (10,0),
		// (10,10), (0,10) sums to 0 + 0 - 200 + 0 = -200, which is clockwise on a screen with y
		// down; the same square listed backwards gives +200.
		winding += (q.x - p[i].x) * (q.y + p[i].y);
	}
	bounds = bounds.grow(p_border);

	// Copied by value, because the swap and the inserts below change the array that p points into.
	const Vector2 low = p[h];
	const float slit_x = (double)low.x - 1e-5;
	// The order suits an outline with winding at or below zero. For the square above with a border
	// of 5, h is 2 and the walk runs (10,15), (15,15), (15,-5), (-5,-5), (-5,15), then just left
	// of x = 10 from y 15 up to y 10, after which the outline goes on to (0,10). Four points
	// become eleven.
	Vector2 walk[7] = {
		Vector2(low.x, low.y + p_border),
		bounds.pos + bounds.size,
		bounds.pos + Vector2(bounds.size.x, 0),
		bounds.pos,
		bounds.pos + Vector2(0, bounds.size.y),
		Vector2(slit_x, low.y + p_border),
		Vector2(slit_x, low.y),
	};
	// For the other direction the rectangle has to be walked the other way round, so the corners
	// trade places in pairs. The two sides of the slit trade too: the outline now stops at the
	// left end of the slit, which takes the slot h, and resumes from the true low point at the end
	// of the walk. Without that the two slit sides would cross.
	if (winding > 0) {
		std::swap(walk[1], walk[4]);
		std::swap(walk[2], walk[3]);
		std::swap(walk[0], walk[5]);
		std::swap(walk[6], r_points[h]);
	}
	// Each point goes one slot further than the last, which keeps the order of the walk directly
	// behind point h.
	for (int i = 0; i < 7; i++)
		r_points.insert(h + 1 + i, walk[i]);
}

// Works in a fixed order: the offset outline, the splice, then coordinates, colours and indices,
// all sized by the outline after the splice. On a false return r_data has not been touched.
bool Polygon2D::build_draw_data(DrawData &r_data) const {
	int len = polygon.size();
	if (len < 3)
		return false;

	Vector<Vector2> &points = r_data.points;
	points.resize(len);
	{
		// The read access lasts only for this block.
		DVector<Vector2>::Read r = polygon.read();
		Vector2 *w = points.ptr();
		for (int i = 0; i < len; i++)
			w[i] = r[i] + offset;
	}
	if (invert)
		splice_invert_border(points, invert_border);
	// Taken again after the splice, which adds seven points; len no longer fits in invert mode.
	int n = points.size();

	// A texture without area has no coordinate space: it is drawn as if
	// untextured rather than given non-finite coordinates.
	r_data.uvs.clear();
	Size2 tex_size = texture.is_valid() ? texture->get_size() : Size2();
	if (tex_size.x != 0 && tex_size.y != 0) {
		Matrix32 texmat(tex_rot, tex_ofs);
		texmat.scale(tex_scale);
		r_data.uvs.resize(n);
		Vector2 *w = r_data.uvs.ptr();
		// The uv list counts only when it has exactly one entry per final point, so a four-point
		// polygon in invert mode would need eleven. Otherwise the positions, with the offset
		// already added, serve as coordinates. Both are in texture pixels until the division: with
		// the default transform, (32,16) on a 64 by 64 texture becomes (0.5,0.25).
		if (uv.size() == n) {
			DVector<Vector2>::Read r = uv.read();
			for (int i = 0; i < n; i++)
				w[i] = texmat.xform(r[i]) / tex_size;
		} else {
			const Vector2 *p = points.ptr();
			for (int i = 0; i < n; i++)
				w[i] = texmat.xform(p[i]) / tex_size;
		}
	}

	r_data.colors.resize(n);
	{
		Color *w = r_data.colors.ptr();
		// The list may be shorter or longer than the outline. With two colours for five points,
		// points 0 and 1 take them and points 2 to 4 take the uniform colour; surplus entries are
		// ignored.
		int given = MIN(vertex_colors.size(), n);
		DVector<Color>::Read r = vertex_colors.read();
		for (int i = 0; i < given; i++)
			w[i] = r[i];
		for (int i = given; i < n; i++)
			w[i] = color;
	}

	// Emptied first, so a DrawData that is used again brings no old triangles into this run.
	r_data.indices.clear();
	// A failed run leaves the ears cut so far: send none of them.
	if (!Triangulate::triangulate(points, r_data.indices))
		r_data.indices.clear();
	// True even after a failed triangulation: the caller then still issues its command, with an
	// empty index list.
	return true;
}

void Polygon2D::_notification(int p_what) {
	if (p_what != NOTIFICATION_DRAW)
		return;
	// The data lives for this one draw only; nothing is kept between redraws, so a setter needs no
	// more than update() to take effect.
	DrawData data;
	if (!build_draw_data(data))
		return;
	RID tex = texture.is_valid() ? texture->get_rid() : RID();
	VisualServer::get_singleton()->canvas_item_add_triangle_array(get_canvas_item(), data.indices, data.points, data.colors, data.uvs, tex, -1);
}

// Computes on demand and stores the result in mutable fields, which is why a const getter may
// write them. The points (5,5), (15,5), (15,15) give position (5,5) and size (10,10), and after
// the margin (-15,-15) and (50,50).
Rect2 Polygon2D::get_item_rect() const {
	if (rect_cache_dirty) {
		int len = polygon.size();
		item_rect = Rect2();
		DVector<Vector2>::Read r = polygon.read();
		for (int i = 0; i < len; i++) {
			Vector2 pos = r[i] + offset;
			// The first point replaces the default rectangle instead of expanding it, since
			// otherwise the origin would be part of the bounds of every polygon.
			if (i == 0)
				item_rect.pos = pos;
			else
				item_rect.expand_to(pos);
		}
		// The margin is added for an empty polygon too, which so reports a 40 by 40 rectangle
		// around the origin.
		item_rect = item_rect.grow(20);
		rect_cache_dirty = false;
	}
	return item_rect;
}

void Polygon2D::set_polygon(const DVector<Vector2> &p_polygon) {
	polygon = p_polygon;
	// get_item_rect reads the polygon and the offset, so a setter of either must mark the cache;
	// the other setters leave it valid.
	rect_cache_dirty = true;
	update();
}

void Polygon2D::set_uv(const DVector<Vector2> &p_uv) {
	uv = p_uv;
	update();
}

void Polygon2D::set_color(const Color &p_color) {
	color = p_color;
	update();
}

void Polygon2D::set_vertex_colors(const DVector<Color> &p_colors) {
	vertex_colors = p_colors;
	update();
}

void Polygon2D::set_texture(const Ref<Texture> &p_texture) {
	texture = p_texture;
	update();
}

void Polygon2D::set_texture_offset(const Vector2 &p_offset) {
	tex_ofs = p_offset;
	update();
}

void Polygon2D::set_texture_rotation(float p_rot) {
	tex_rot = p_rot;
	update();
}

void Polygon2D::_set_texture_rotationd(float p_rot) {
	// The property shows degrees while tex_rot holds radians: 90 is stored as about 1.5708. Going
	// through the plain setter also brings the redraw.
	set_texture_rotation(Math::deg2rad(p_rot));
}

float Polygon2D::_get_texture_rotationd() const {
	return Math::rad2deg(get_texture_rotation());
}

void Polygon2D::set_texture_scale(const Size2 &p_scale) {
	tex_scale = p_scale;
	update();
}

void Polygon2D::set_invert(bool p_invert) {
	invert = p_invert;
	update();
}

void Polygon2D::set_invert_border(float p_border) {
	invert_border = p_border;
	update();
}

void Polygon2D::set_offset(const Vector2 &p_offset) {
	offset = p_offset;
	rect_cache_dirty = true;
	update();
}

void Polygon2D::_bind_methods() {
	ObjectTypeDB::bind_method("set_polygon", &Polygon2D::set_polygon);
	ObjectTypeDB::bind_method("get_polygon", &Polygon2D::get_polygon);
	ObjectTypeDB::bind_method("set_uv", &Polygon2D::set_uv);
	ObjectTypeDB::bind_method("get_uv", &Polygon2D::get_uv);
	ObjectTypeDB::bind_method("set_color", &Polygon2D::set_color);
	ObjectTypeDB::bind_method("get_color", &Polygon2D::get_color);
	ObjectTypeDB::bind_method("set_vertex_colors", &Polygon2D::set_vertex_colors);
	ObjectTypeDB::bind_method("get_vertex_colors", &Polygon2D::get_vertex_colors);
	ObjectTypeDB::bind_method("set_texture", &Polygon2D::set_texture);
	ObjectTypeDB::bind_method("get_texture", &Polygon2D::get_texture);
	ObjectTypeDB::bind_method("set_texture_offset", &Polygon2D::set_texture_offset);
	ObjectTypeDB::bind_method("get_texture_offset", &Polygon2D::get_texture_offset);
	ObjectTypeDB::bind_method("set_texture_rotation", &Polygon2D::set_texture_rotation);
	ObjectTypeDB::bind_method("get_texture_rotation", &Polygon2D::get_texture_rotation);
	ObjectTypeDB::bind_method("_set_texture_rotationd", &Polygon2D::_set_texture_rotationd);
	ObjectTypeDB::bind_method("_get_texture_rotationd", &Polygon2D::_get_texture_rotationd);
	ObjectTypeDB::bind_method("set_texture_scale", &Polygon2D::set_texture_scale);
	ObjectTypeDB::bind_method("get_texture_scale", &Polygon2D::get_texture_scale);
	ObjectTypeDB::bind_method("set_invert", &Polygon2D::set_invert);
	ObjectTypeDB::bind_method("get_invert", &Polygon2D::get_invert);
	ObjectTypeDB::bind_method("set_invert_border", &Polygon2D::set_invert_border);
	ObjectTypeDB::bind_method("get_invert_border", &Polygon2D::get_invert_border);
	ObjectTypeDB::bind_method("set_offset", &Polygon2D::set_offset);
	ObjectTypeDB::bind_method("get_offset", &Polygon2D::get_offset);

	// Setters and getters are given by their bound names, so a name changed in the bindings above
	// must change in this table as well. The rotation row uses the pair that works in degrees.
	const struct {
		Variant::Type type;
		const char *name;
		PropertyHint hint;
		const char *hint_string;
		const char *setter;
		const char *getter;
	} properties[] = {
		{ Variant::VECTOR2_ARRAY, "polygon", PROPERTY_HINT_NONE, "", "set_polygon", "get_polygon" },
		{ Variant::VECTOR2_ARRAY, "uv", PROPERTY_HINT_NONE, "", "set_uv", "get_uv" },
		{ Variant::COLOR, "color", PROPERTY_HINT_NONE, "", "set_color", "get_color" },
		{ Variant::COLOR_ARRAY, "vertex_colors", PROPERTY_HINT_NONE, "", "set_vertex_colors", "get_vertex_colors" },
		{ Variant::VECTOR2, "offset", PROPERTY_HINT_NONE, "", "set_offset", "get_offset" },
		{ Variant::OBJECT, "texture/texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture", "set_texture", "get_texture" },
		{ Variant::VECTOR2, "texture/offset", PROPERTY_HINT_NONE, "", "set_texture_offset", "get_texture_offset" },
		{ Variant::VECTOR2, "texture/scale", PROPERTY_HINT_NONE, "", "set_texture_scale", "get_texture_scale" },
		{ Variant::REAL, "texture/rotation", PROPERTY_HINT_RANGE, "-1440,1440,0.1", "_set_texture_rotationd", "_get_texture_rotationd" },
		{ Variant::BOOL, "invert/enable", PROPERTY_HINT_NONE, "", "set_invert", "get_invert" },
		{ Variant::REAL, "invert/border", PROPERTY_HINT_RANGE, "0.1,16384,0.1", "set_invert_border", "get_invert_border" },
	};
	for (const auto &p : properties)
		ObjectTypeDB::add_property("Polygon2D", PropertyInfo(p.type, p.name, p.hint, p.hint_string), p.setter, p.getter);
}
