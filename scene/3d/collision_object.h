/* CollisionObject: the base of the 3D nodes that live in a physics space
 * (bodies and areas). For now what the viewport's picking reaches: the input
 * and mouse-over hooks (the script first, then the signal) and whether a
 * left press captures the pointer until its release, and the shape list the
 * mesh instance's collision builders fill (each shape with its transform
 * relative to the object). The server object, the stored shape properties
 * and the rest of the list's operations come with the 3D physics nodes. */
#ifndef COLLISION_OBJECT_H
#define COLLISION_OBJECT_H

#include "core/os/input_event.h"
#include "core/vector.h"
#include "scene/3d/spatial.h"
#include "scene/resources/shape.h"

class CollisionObject : public Spatial {
	OBJ_TYPE(CollisionObject, Spatial);

	struct ShapeData {
		Transform xform;
		Ref<Shape> shape;
		bool trigger = false;
	};

	bool capture_input_on_drag = false;
	Vector<ShapeData> shapes;

protected:
	static void _bind_methods();

public:
	/* Script "_input_event"(camera, event, position, normal, shape), then
	 * "input_event" with the same values. */
	virtual void _input_event(Node *p_camera, const InputEvent &p_input_event, const Vector3 &p_pos, const Vector3 &p_normal, int p_shape);
	virtual void _mouse_enter();
	virtual void _mouse_exit();

	void add_shape(const Ref<Shape> &p_shape, const Transform &p_transform = Transform());
	/* The shape at p_shape_idx; a bad index is reported and gives none. */
	Ref<Shape> get_shape(int p_shape_idx) const;

	void set_capture_input_on_drag(bool p_capture) { capture_input_on_drag = p_capture; }
	bool get_capture_input_on_drag() const { return capture_input_on_drag; }

	CollisionObject() {}
};

#endif // COLLISION_OBJECT_H
