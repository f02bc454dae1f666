/* RayShape: a ray from the origin along +Z, sent to the server as its length;
 * each change is also emitted as "changed". */
#ifndef RAY_SHAPE_H
#define RAY_SHAPE_H

#include "scene/resources/shape.h"

class RayShape : public Shape {
	OBJ_TYPE(RayShape, Shape);

	float length = 1.0;

protected:
	static void _bind_methods();
	virtual void _update_shape();

public:
	virtual Vector<Vector3> _gen_debug_mesh_lines() override;

	void set_length(float p_length);
	float get_length() const { return length; }

	RayShape();
};

#endif // RAY_SHAPE_H
