/* CollisionShape: a 3D node giving its parent collision object one shape,
 * placed by the node's own local transform and optionally a trigger. Under
 * the editor hint any change rebuilds the parent's list from its children;
 * when a game runs the parent's stored list is authoritative and the node
 * only forwards its local-transform changes to the entry it recorded. */
#ifndef BODY_SHAPE_H
#define BODY_SHAPE_H

#include "core/object.h"
#include "scene/3d/spatial.h"
#include "scene/resources/shape.h"

class CollisionShape : public Spatial {
	OBJ_TYPE(CollisionShape, Spatial);

	Ref<Shape> shape;
	/* The debug mesh child, by instance id: a script may free it. */
	uint32_t debug_shape = 0;
	bool updating_body = true;
	bool unparenting = false;
	bool trigger = false;
	bool can_update_body = false;
	int update_shape_index = -1;

	void _update_body();
	void _create_debug_shape();
	void _free_debug_shape();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void resource_changed(const RES &p_res);

	void set_shape(const Ref<Shape> &p_shape);
	Ref<Shape> get_shape() const { return shape; }

	void set_trigger(bool p_trigger);
	bool is_trigger() const { return trigger; }

	void set_updating_body(bool p_update) { updating_body = p_update; }
	bool is_updating_body() const { return updating_body; }

	/* Appends this node's entry to p_obj, a CollisionObject. */
	void _add_to_collision_object(Object *p_obj);

	/* The shape of the last sibling MeshInstance with a mesh, made convex. */
	void make_convex_from_brothers();

	void _set_update_shape_index(int p_index) { update_shape_index = p_index; }
	int _get_update_shape_index() const { return update_shape_index; }
	int get_collision_object_shape_index() const { return update_shape_index; }

	String get_configuration_warning() const override { return String(); }

	CollisionShape() {}
	~CollisionShape();
};

#endif // BODY_SHAPE_H
