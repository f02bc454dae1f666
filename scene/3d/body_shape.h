/* CollisionShape: a 3D node carrying one shape for its parent collision
 * object. For now it only holds the shape ("shape"), which is what the mesh
 * instance's collision builders give it; passing it to the parent, the
 * trigger flag and the debug mesh come with the 3D physics nodes. */
#ifndef BODY_SHAPE_H
#define BODY_SHAPE_H

#include "scene/3d/spatial.h"
#include "scene/resources/shape.h"

class CollisionShape : public Spatial {
	OBJ_TYPE(CollisionShape, Spatial);

	Ref<Shape> shape;

protected:
	static void _bind_methods();

public:
	void set_shape(const Ref<Shape> &p_shape) { shape = p_shape; }
	Ref<Shape> get_shape() const { return shape; }

	CollisionShape() {}
};

#endif // BODY_SHAPE_H
