/* RectangleShape2D: the axis-aligned rectangle from -extents to +extents in
 * the shape's space; the server data is the extents vector. */
#ifndef RECTANGLE_SHAPE_2D_H
#define RECTANGLE_SHAPE_2D_H

#include "scene/resources/shape_2d.h"

class RectangleShape2D : public Shape2D {
	OBJ_TYPE(RectangleShape2D, Shape2D);

	Vector2 extents = Vector2(10, 10);
	void _update_shape();

protected:
	static void _bind_methods();

public:
	void set_extents(const Vector2 &p_extents);
	Vector2 get_extents() const { return extents; }

	void draw(const RID &p_canvas_item, const Color &p_color) override;
	Rect2 get_rect() const override;

	RectangleShape2D();
};

#endif // RECTANGLE_SHAPE_2D_H
