/* SegmentShape2D, the segment from `a` to `b`, and RayShape2D, the ray from
 * the shape's origin to (0, length). Neither checks its values. */
#ifndef SEGMENT_SHAPE_2D_H
#define SEGMENT_SHAPE_2D_H

#include "scene/resources/shape_2d.h"

class SegmentShape2D : public Shape2D {
	OBJ_TYPE(SegmentShape2D, Shape2D);

	Vector2 a;
	Vector2 b = Vector2(0, 10);
	void _update_shape();

protected:
	static void _bind_methods();

public:
	void set_a(const Vector2 &p_a);
	Vector2 get_a() const { return a; }
	void set_b(const Vector2 &p_b);
	Vector2 get_b() const { return b; }

	void draw(const RID &p_canvas_item, const Color &p_color) override;
	Rect2 get_rect() const override;

	SegmentShape2D();
};

class RayShape2D : public Shape2D {
	OBJ_TYPE(RayShape2D, Shape2D);

	real_t length = 20;
	void _update_shape();

protected:
	static void _bind_methods();

public:
	void set_length(real_t p_length);
	real_t get_length() const { return length; }

	void draw(const RID &p_canvas_item, const Color &p_color) override;
	Rect2 get_rect() const override;

	RayShape2D();
};

#endif // SEGMENT_SHAPE_2D_H
