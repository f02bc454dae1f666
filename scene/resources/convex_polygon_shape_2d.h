/* ConvexPolygonShape2D: a polygon given by its corners, kept here and sent to
 * the server on every change. Neither convexity nor winding is checked;
 * set_point_cloud stores the hull of a cloud, closing repeat included. */
#ifndef CONVEX_POLYGON_SHAPE_2D_H
#define CONVEX_POLYGON_SHAPE_2D_H

#include "core/vector.h"
#include "scene/resources/shape_2d.h"

class ConvexPolygonShape2D : public Shape2D {
	OBJ_TYPE(ConvexPolygonShape2D, Shape2D);

	Vector<Vector2> points;
	void _update_shape();

protected:
	static void _bind_methods();

public:
	void set_point_cloud(const Vector<Vector2> &p_points);
	void set_points(const Vector<Vector2> &p_points);
	Vector<Vector2> get_points() const { return points; }

	void draw(const RID &p_canvas_item, const Color &p_color) override;
	Rect2 get_rect() const override;

	ConvexPolygonShape2D();
};

#endif // CONVEX_POLYGON_SHAPE_2D_H
