/* SphereShape: a sphere about the origin, sent to the server as its radius. */
#ifndef SPHERE_SHAPE_H
#define SPHERE_SHAPE_H

#include "scene/resources/shape.h"

class SphereShape : public Shape {
	OBJ_TYPE(SphereShape, Shape);

	float radius = 1.0;

protected:
	static void _bind_methods();
	virtual void _update_shape();

public:
	virtual Vector<Vector3> _gen_debug_mesh_lines() override;

	void set_radius(float p_radius);
	float get_radius() const { return radius; }

	SphereShape();
};

#endif // SPHERE_SHAPE_H
