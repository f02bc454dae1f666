/* PlaneShape: an infinite plane, sent to the server as the Plane itself. */
#ifndef PLANE_SHAPE_H
#define PLANE_SHAPE_H

#include "scene/resources/shape.h"

class PlaneShape : public Shape {
	OBJ_TYPE(PlaneShape, Shape);

	Plane plane = Plane(0, 1, 0, 0);

protected:
	static void _bind_methods();
	virtual void _update_shape();

public:
	virtual Vector<Vector3> _gen_debug_mesh_lines() override;

	void set_plane(const Plane &p_plane);
	Plane get_plane() const { return plane; }

	PlaneShape();
};

#endif // PLANE_SHAPE_H
