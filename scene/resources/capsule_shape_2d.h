/* CapsuleShape2D: two caps of the given radius whose centres lie `height`
 * apart on the y axis, centred on the shape's origin. The server data is the
 * vector (radius, height). */
#ifndef CAPSULE_SHAPE_2D_H
#define CAPSULE_SHAPE_2D_H

#include "scene/resources/shape_2d.h"

class CapsuleShape2D : public Shape2D {
	OBJ_TYPE(CapsuleShape2D, Shape2D);

	real_t height = 20;
	real_t radius = 10;
	void _update_shape();

protected:
	static void _bind_methods();

public:
	void set_radius(real_t p_radius);
	real_t get_radius() const { return radius; }
	void set_height(real_t p_height);
	real_t get_height() const { return height; }

	/* The 26 points of the debug outline, top cap first. */
	Vector<Vector2> get_outline() const;

	void draw(const RID &p_canvas_item, const Color &p_color) override;
	Rect2 get_rect() const override;

	CapsuleShape2D();
};

#endif // CAPSULE_SHAPE_2D_H
