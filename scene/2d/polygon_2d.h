/* Polygon2D: one filled polygon drawn through the node's canvas item: the
 * outline shifted by an offset, a uniform colour with optional per-vertex
 * colours, and an optional texture whose coordinates come from the uv list or
 * from the positions, both through the texture transform. In invert mode it
 * fills a rectangle grown by a border around the outline, minus the polygon.
 * Each redraw triangulates anew and issues one triangle-array command; the
 * node owns no server object. The item rectangle is cached until the polygon
 * or the offset changes. */
#ifndef POLYGON_2D_H
#define POLYGON_2D_H

#include "scene/2d/node_2d.h"
#include "scene/resources/texture.h"

class Polygon2D : public Node2D {
	OBJ_TYPE(Polygon2D, Node2D);

	DVector<Vector2> polygon;
	DVector<Vector2> uv;
	DVector<Color> vertex_colors;
	Color color = Color(1, 1, 1, 1);
	Ref<Texture> texture;
	Size2 tex_scale = Size2(1, 1);
	Vector2 tex_ofs;
	float tex_rot = 0;
	bool invert = false;
	float invert_border = 100;
	Vector2 offset;
	mutable bool rect_cache_dirty = true;
	mutable Rect2 item_rect;

	void _set_texture_rotationd(float p_rot);
	float _get_texture_rotationd() const;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	/* The points, colours and texture coordinates of one redraw, and the
	 * triangle indices (empty when the triangulation fails). */
	struct DrawData {
		Vector<Vector2> points;
		Vector<Color> colors;
		Vector<Vector2> uvs;
		Vector<int> indices;
	};
	/* Fills r_data for the current fields; false (nothing to draw) below three
	 * points. */
	bool build_draw_data(DrawData &r_data) const;

	void set_polygon(const DVector<Vector2> &p_polygon);
	DVector<Vector2> get_polygon() const { return polygon; }
	void set_uv(const DVector<Vector2> &p_uv);
	DVector<Vector2> get_uv() const { return uv; }
	void set_color(const Color &p_color);
	Color get_color() const { return color; }
	void set_vertex_colors(const DVector<Color> &p_colors);
	DVector<Color> get_vertex_colors() const { return vertex_colors; }
	void set_texture(const Ref<Texture> &p_texture);
	Ref<Texture> get_texture() const { return texture; }
	void set_texture_offset(const Vector2 &p_offset);
	Vector2 get_texture_offset() const { return tex_ofs; }
	void set_texture_rotation(float p_rot);
	float get_texture_rotation() const { return tex_rot; }
	void set_texture_scale(const Size2 &p_scale);
	Size2 get_texture_scale() const { return tex_scale; }
	void set_invert(bool p_invert);
	bool get_invert() const { return invert; }
	void set_invert_border(float p_border);
	float get_invert_border() const { return invert_border; }
	void set_offset(const Vector2 &p_offset);
	Vector2 get_offset() const { return offset; }

	void edit_set_pivot(const Point2 &p_pivot) override { set_offset(p_pivot); }
	Point2 edit_get_pivot() const override { return offset; }
	bool edit_has_pivot() const override { return true; }
	Rect2 get_item_rect() const override;

	Polygon2D() {}
};

#endif // POLYGON_2D_H
