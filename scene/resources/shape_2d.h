/* Shape2D: the base of the 2D collision shape resources. It owns one shape of
 * the 2D physics server from construction (the concrete shape creates it) to
 * destruction, mirrors the solver bias to it, and answers the direct
 * shape-against-shape queries through the server with this shape first. */
#ifndef SHAPE_2D_H
#define SHAPE_2D_H

#include "core/color.h"
#include "core/math/math_2d.h"
#include "core/resource.h"

class Shape2D : public Resource {
	OBJ_TYPE(Shape2D, Resource);

	RID shape;
	real_t custom_bias = 0;

	Variant _contacts(const Matrix32 &p_local_xform, const Vector2 &p_local_motion, const Ref<Shape2D> &p_shape, const Matrix32 &p_shape_xform, const Vector2 &p_shape_motion);

protected:
	static void _bind_methods();
	explicit Shape2D(const RID &p_rid);

public:
	/* Every 2D shape kind is saved under the base's name when referred to. */
	String get_save_type() const override { return "Shape2D"; }
	RID get_rid() const override { return shape; }

	virtual void draw(const RID &, const Color &) {}
	virtual Rect2 get_rect() const { return Rect2(); }

	void set_custom_solver_bias(real_t p_bias);
	real_t get_custom_solver_bias() const { return custom_bias; }

	bool collide(const Matrix32 &p_local_xform, const Ref<Shape2D> &p_shape, const Matrix32 &p_shape_xform);
	bool collide_with_motion(const Matrix32 &p_local_xform, const Vector2 &p_local_motion, const Ref<Shape2D> &p_shape, const Matrix32 &p_shape_xform, const Vector2 &p_shape_motion);
	Variant collide_and_get_contacts(const Matrix32 &p_local_xform, const Ref<Shape2D> &p_shape, const Matrix32 &p_shape_xform);
	Variant collide_with_motion_and_get_contacts(const Matrix32 &p_local_xform, const Vector2 &p_local_motion, const Ref<Shape2D> &p_shape, const Matrix32 &p_shape_xform, const Vector2 &p_shape_motion);

	~Shape2D();
};

#endif // SHAPE_2D_H
