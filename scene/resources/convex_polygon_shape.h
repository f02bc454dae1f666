/* ConvexPolygonShape: the convex hull of a point cloud. The points are kept
 * here and sent to the server, which builds the hull; nothing is sent before
 * the first set_points. Each change is also emitted as "changed". */
#ifndef CONVEX_POLYGON_SHAPE_H
#define CONVEX_POLYGON_SHAPE_H

#include "scene/resources/shape.h"

class ConvexPolygonShape : public Shape {
	OBJ_TYPE(ConvexPolygonShape, Shape);

	DVector<Vector3> points;

protected:
	static void _bind_methods();
	virtual void _update_shape();

public:
	/* Two points per hull edge; empty for 3 points or fewer, or a failed hull. */
	virtual Vector<Vector3> _gen_debug_mesh_lines() override;

	void set_points(const DVector<Vector3> &p_points);
	DVector<Vector3> get_points() const { return points; }

	ConvexPolygonShape();
};

#endif // CONVEX_POLYGON_SHAPE_H
