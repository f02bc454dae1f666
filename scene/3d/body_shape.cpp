/* The collision shape node and its two ways of reaching the parent: a full
 * rebuild from the children under the editor hint, an edit of its one
 * recorded index otherwise. With collision debugging on it shows its shape
 * as a child mesh instance made on entering the tree. */
#include "scene/3d/body_shape.h"

#include "core/object_type_db.h"
#include "scene/3d/collision_object.h"
#include "scene/3d/mesh_instance.h"
#include "scene/main/scene_main_loop.h"

CollisionShape::~CollisionShape() {
	// set_shape() registered this node as an owner; without this the shape would keep an owner
	// that no longer exists.
	if (shape.is_valid())
		shape->unregister_owner(this);
}

static CollisionObject *_parent_object(const Node *p_node) {
	return p_node->get_parent() ? p_node->get_parent()->cast_to<CollisionObject>() : nullptr;
}

void CollisionShape::_update_body() {
	// Without the editor hint this returns before touching the parent, so in a running game
	// set_shape() and set_trigger() change this node alone and the parent's entry stays as it was.
	if (!is_inside_tree() || !can_update_body || !get_tree()->is_editor_hint())
		return;
	if (CollisionObject *co = _parent_object(this))
		co->_update_shapes_from_children();
}

void CollisionShape::_free_debug_shape() {
	if (!debug_shape)
		return;
	// A script may have freed the child already. On leaving the tree the
	// child has left it first, so the tree's queue is asked directly.
	Object *obj = ObjectDB::get_instance(debug_shape);
	// Forgotten before the object is tested, so an id whose child is already gone is not looked up
	// again.
	debug_shape = 0;
	if (!obj)
		return;
	// Inside the tree the deletion is queued, because this can run in the middle of a tree
	// notification. Outside it there is no queue to use and the child is freed at once.
	if (is_inside_tree())
		get_tree()->queue_delete(obj);
	else
		memdelete(obj);
}

void CollisionShape::_create_debug_shape() {
	// Dropping the previous child first keeps the node at one debug mesh at most.
	_free_debug_shape();
	if (shape.is_null())
		return;
	MeshInstance *mi = memnew(MeshInstance);
	mi->set_mesh(shape->get_debug_mesh());
	add_child(mi);
	debug_shape = mi->get_instance_ID();
}

void CollisionShape::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			unparenting = false;
			// True only between entering and leaving a tree that has the editor hint.
			// Local-transform notices are switched the opposite way: in the editor a move leads to
			// a full rebuild, in a game it edits the one recorded entry.
			can_update_body = get_tree()->is_editor_hint();
			set_notify_local_transform(!can_update_body);
			if (get_tree()->is_debugging_collisions_hint())
				_create_debug_shape();
		} break;
		case NOTIFICATION_EXIT_TREE: {
			can_update_body = false;
			set_notify_local_transform(false);
			_free_debug_shape();
		} break;
		case NOTIFICATION_UNPARENTED: {
			// Still listed as the parent's child: the flag keeps it out of the rebuild.
			unparenting = true;
			if (can_update_body && updating_body)
				_update_body();
		} break;
		case NOTIFICATION_PARENTED:
		case NOTIFICATION_TRANSFORM_CHANGED: {
			if (can_update_body && updating_body)
				_update_body();
		} break;
		case NOTIFICATION_LOCAL_TRANSFORM_CHANGED: {
			// An index below 0 means the node has no entry in the parent's list, so there is
			// nothing to move.
			if (can_update_body || update_shape_index < 0)
				break;
			if (CollisionObject *co = _parent_object(this))
				co->set_shape_transform(update_shape_index, get_transform());
		} break;
	}
}

void CollisionShape::resource_changed(const RES &p_res) {
	(void)p_res;
}

void CollisionShape::set_shape(const Ref<Shape> &p_shape) {
	// Unregistering comes before the assignment, while the old shape is still at hand. Setting the
	// same shape again therefore also ends with one registration.
	if (shape.is_valid())
		shape->unregister_owner(this);
	shape = p_shape;
	if (shape.is_valid())
		shape->register_owner(this);
	update_gizmo();
	// With updating_body on, the parent is rebuilt and reads the new shape from this node. With it
	// off, the entry at the recorded index is replaced in place, still only under the editor hint.
	if (updating_body) {
		_update_body();
	} else if (can_update_body && update_shape_index >= 0 && is_inside_tree()) {
		if (CollisionObject *co = _parent_object(this))
			co->set_shape(update_shape_index, shape);
	}
}

void CollisionShape::set_trigger(bool p_trigger) {
	trigger = p_trigger;
	if (updating_body) {
		_update_body();
	} else if (can_update_body && update_shape_index >= 0 && is_inside_tree()) {
		if (CollisionObject *co = _parent_object(this))
			co->set_shape_as_trigger(update_shape_index, trigger);
	}
}

void CollisionShape::_add_to_collision_object(Object *p_obj) {
	if (unparenting)
		return;
	CollisionObject *co = p_obj ? p_obj->cast_to<CollisionObject>() : nullptr;
	ERR_FAIL_COND(!co);
	// A node without a shape adds no entry. The -1 also turns off the in-place edits, which all
	// require an index of 0 or more.
	if (shape.is_null()) {
		update_shape_index = -1;
		return;
	}
	// Read before the append, the count is the index the new entry will get: with 2 shapes present
	// the index is 2, the count becomes 3 and the trigger flag goes to entry 3 - 1 = 2.
	update_shape_index = co->get_shape_count();
	co->add_shape(shape, get_transform());
	if (trigger)
		co->set_shape_as_trigger(co->get_shape_count() - 1, true);
}

void CollisionShape::make_convex_from_brothers() {
	Node *p = get_parent();
	if (!p)
		return;
	// The loop does not stop at a match: each sibling mesh replaces the shape set by the one
	// before, and each set_shape() call may rebuild the parent.
	for (int i = 0; i < p->get_child_count(); i++) {
		MeshInstance *mi = p->get_child(i)->cast_to<MeshInstance>();
		if (!mi)
			continue;
		Ref<Mesh> mesh = mi->get_mesh();
		if (mesh.is_valid())
			set_shape(mesh->create_convex_shape());
	}
}

void CollisionShape::_bind_methods() {
	ObjectTypeDB::bind_method("resource_changed", &CollisionShape::resource_changed);
	ObjectTypeDB::bind_method("set_shape", &CollisionShape::set_shape);
	ObjectTypeDB::bind_method("get_shape", &CollisionShape::get_shape);
	ObjectTypeDB::bind_method("_add_to_collision_object", &CollisionShape::_add_to_collision_object);
	ObjectTypeDB::bind_method("set_trigger", &CollisionShape::set_trigger);
	ObjectTypeDB::bind_method("is_trigger", &CollisionShape::is_trigger);
	ObjectTypeDB::bind_method("make_convex_from_brothers", &CollisionShape::make_convex_from_brothers)->set_hint_flags(METHOD_FLAG_NORMAL | METHOD_FLAG_EDITOR);
	ObjectTypeDB::bind_method("_set_update_shape_index", &CollisionShape::_set_update_shape_index);
	ObjectTypeDB::bind_method("_get_update_shape_index", &CollisionShape::_get_update_shape_index);
	ObjectTypeDB::bind_method("get_collision_object_shape_index", &CollisionShape::get_collision_object_shape_index);

	ObjectTypeDB::add_property("CollisionShape", PropertyInfo(Variant::OBJECT, "shape", PROPERTY_HINT_RESOURCE_TYPE, "Shape"), "set_shape", "get_shape");
	ObjectTypeDB::add_property("CollisionShape", PropertyInfo(Variant::BOOL, "trigger"), "set_trigger", "is_trigger");
	// Kept out of the inspector but saved with the scene: a running game does no rebuild, so the
	// stored index is how the node finds its entry.
	ObjectTypeDB::add_property("CollisionShape", PropertyInfo(Variant::INT, "_update_shape_index", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_update_shape_index", "_get_update_shape_index");
}
