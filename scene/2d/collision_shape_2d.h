/* CollisionShape2D: gives one shape to its parent collision object. The
 * parent keeps the shape list and stores it; the node remembers which index
 * is its own. Under the editor hint every edit makes the parent rebuild its
 * list from its children; in a running game edits go to the recorded index
 * only. */
#ifndef COLLISION_SHAPE_2D_H
#define COLLISION_SHAPE_2D_H

#include "scene/2d/node_2d.h"
#include "scene/resources/shape_2d.h"

class CollisionShape2D : public Node2D {
	OBJ_TYPE(CollisionShape2D, Node2D);

	Ref<Shape2D> shape;
	Rect2 rect = Rect2(-Point2(10, 10), Point2(20, 20));
	bool trigger = false;
	bool unparenting = false;
	bool can_update_body = false;
	int update_shape_index = -1;

	void _shape_changed();
	void _update_parent();
	void _set_update_shape_index(int p_index) { update_shape_index = p_index; }
	int _get_update_shape_index() const { return update_shape_index; }

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void _add_to_collision_object(Object *p_obj);

	void set_shape(const Ref<Shape2D> &p_shape);
	Ref<Shape2D> get_shape() const { return shape; }
	void set_trigger(bool p_trigger);
	bool is_trigger() const { return trigger; }

	int get_collision_object_shape_index() const { return update_shape_index; }

	Rect2 get_item_rect() const override { return rect; }
	String get_configuration_warning() const override { return String(); }

	CollisionShape2D();
};

#endif // COLLISION_SHAPE_2D_H
