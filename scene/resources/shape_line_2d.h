/* LineShape2D: the infinite line through normal * d at right angles to
 * `normal`; the side the normal points to is outside. The normal is neither
 * checked nor normalised. */
#ifndef SHAPE_LINE_2D_H
#define SHAPE_LINE_2D_H

#include "scene/resources/shape_2d.h"

class LineShape2D : public Shape2D {
	OBJ_TYPE(LineShape2D, Shape2D);

	Vector2 normal = Vector2(0, -1);
	real_t d = 0;
	void _update_shape();

protected:
	static void _bind_methods();

public:
	void set_normal(const Vector2 &p_normal);
	Vector2 get_normal() const { return normal; }
	void set_d(real_t p_d);
	real_t get_d() const { return d; }

	void draw(const RID &p_canvas_item, const Color &p_color) override;
	Rect2 get_rect() const override;

	LineShape2D();
};

#endif // SHAPE_LINE_2D_H
