/* CircleShape2D: a circle of the given radius about the shape's origin. The
 * radius is sent to the server as it is, negative values included. */
#ifndef CIRCLE_SHAPE_2D_H
#define CIRCLE_SHAPE_2D_H

#include "scene/resources/shape_2d.h"

class CircleShape2D : public Shape2D {
	OBJ_TYPE(CircleShape2D, Shape2D);

	real_t radius = 10;
	void _update_shape();

protected:
	static void _bind_methods();

public:
	void set_radius(real_t p_radius);
	real_t get_radius() const { return radius; }

	void draw(const RID &p_canvas_item, const Color &p_color) override;
	Rect2 get_rect() const override;

	CircleShape2D();
};

#endif // CIRCLE_SHAPE_2D_H
