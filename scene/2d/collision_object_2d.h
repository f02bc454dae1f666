/* CollisionObject2D: the base of the 2D nodes that live in a physics space
 * (bodies and areas). For now what the viewport's picking reaches: the input
 * and mouse-over hooks, each telling the attached script and then emitting
 * its signal. Shapes and the server object come with the 2D physics nodes. */
#ifndef COLLISION_OBJECT_2D_H
#define COLLISION_OBJECT_2D_H

#include "core/os/input_event.h"
#include "scene/2d/node_2d.h"

class CollisionObject2D : public Node2D {
	OBJ_TYPE(CollisionObject2D, Node2D);

protected:
	static void _bind_methods();

public:
	/* Script "_input_event"(viewport, event, shape), then "input_event". */
	void _input_event(Node *p_viewport, const InputEvent &p_input_event, int p_shape);
	/* Script "_mouse_enter" or "_mouse_exit", then the signal of that name
	 * without the underscore. */
	void _mouse_enter();
	void _mouse_exit();

	CollisionObject2D() {}
};

#endif // COLLISION_OBJECT_2D_H
