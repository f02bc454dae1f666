/* BoxShape: a box centred on the origin, given by its half extents and sent
 * to the server as that Vector3. */
#ifndef BOX_SHAPE_H
#define BOX_SHAPE_H

#include "scene/resources/shape.h"

class BoxShape : public Shape {
	OBJ_TYPE(BoxShape, Shape);

	Vector3 extents = Vector3(1, 1, 1);

protected:
	static void _bind_methods();
	virtual void _update_shape();

public:
	virtual Vector<Vector3> _gen_debug_mesh_lines() override;

	void set_extents(const Vector3 &p_extents);
	Vector3 get_extents() const { return extents; }

	BoxShape();
};

#endif // BOX_SHAPE_H
