/* CapsuleShape: a capsule along the local Z axis, its height the length of
 * the cylinder between the two hemispheres' centres; sent to the server as a
 * dictionary of "radius" and "height". */
#ifndef CAPSULE_SHAPE_H
#define CAPSULE_SHAPE_H

#include "scene/resources/shape.h"

class CapsuleShape : public Shape {
	OBJ_TYPE(CapsuleShape, Shape);

	float radius = 1;
	float height = 1;

protected:
	static void _bind_methods();
	virtual void _update_shape();

public:
	virtual Vector<Vector3> _gen_debug_mesh_lines() override;

	void set_radius(float p_radius);
	float get_radius() const { return radius; }
	void set_height(float p_height);
	float get_height() const { return height; }

	CapsuleShape();
};

#endif // CAPSULE_SHAPE_H
