/* The collision shape node and its two ways of reaching the parent: a full
 * rebuild from the children under the editor hint, an edit of its one
 * recorded index otherwise. The debug view draws the shape into the node's
 * canvas item only under the editor hint or with collision debugging on. */
#include "scene/2d/collision_shape_2d.h"

#include "core/object_type_db.h"
#include "scene/2d/collision_object_2d.h"
#include "scene/main/scene_main_loop.h"
#include "scene/scene_string_names.h"

CollisionShape2D::CollisionShape2D() {
	set_notify_local_transform(true);
}

void CollisionShape2D::_update_parent() {
	CollisionObject2D *co = get_parent() ? get_parent()->cast_to<CollisionObject2D>() : nullptr;
	if (co)
		co->_update_shapes_from_children();
}

/* The parent's collision object, when the recorded index may be edited. */
static CollisionObject2D *_indexed_parent(Node *p_node, int p_index) {
	if (!p_node->is_inside_tree() || p_index < 0 || !p_node->get_parent())
		return nullptr;
	return p_node->get_parent()->cast_to<CollisionObject2D>();
}

void CollisionShape2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			unparenting = false;
			can_update_body = get_tree()->is_editor_hint();
			if (!can_update_body) {
				set_z_as_relative(false);
				set_z(4095);
			}
		} break;
		case NOTIFICATION_EXIT_TREE: {
			can_update_body = false;
		} break;
		case NOTIFICATION_UNPARENTED: {
			// Still listed as the parent's child: the flag keeps it out of the rebuild.
			unparenting = true;
			_update_parent();
		} break;
		case NOTIFICATION_LOCAL_TRANSFORM_CHANGED: {
			if (!is_inside_tree())
				break;
			if (can_update_body) {
				_update_parent();
			} else if (CollisionObject2D *co = _indexed_parent(this, update_shape_index)) {
				co->set_shape_transform(update_shape_index, get_transform());
			}
		} break;
		case NOTIFICATION_DRAW: {
			if (!get_tree()->is_editor_hint() && !get_tree()->is_debugging_collisions_hint())
				break;
			if (shape.is_null())
				break;
			rect = Rect2();
			shape->draw(get_canvas_item(), get_tree()->get_debug_collisions_color());
			rect = shape->get_rect();
			rect = rect.grow(3);
		} break;
	}
}

void CollisionShape2D::set_shape(const Ref<Shape2D> &p_shape) {
	const StringName &changed = SceneStringNames::get_singleton()->changed;
	if (shape.is_valid())
		shape->disconnect(changed, this, "_shape_changed");
	shape = p_shape;
	update();
	if (is_inside_tree() && can_update_body)
		_update_parent();
	else if (CollisionObject2D *co = _indexed_parent(this, update_shape_index))
		co->set_shape(update_shape_index, p_shape);
	if (shape.is_valid())
		shape->connect(changed, this, "_shape_changed");
}

void CollisionShape2D::set_trigger(bool p_trigger) {
	trigger = p_trigger;
	if (can_update_body)
		_update_parent();
	else if (CollisionObject2D *co = _indexed_parent(this, update_shape_index))
		co->set_shape_as_trigger(update_shape_index, p_trigger);
}

void CollisionShape2D::_shape_changed() {
	update();
	_update_parent();
}

void CollisionShape2D::_add_to_collision_object(Object *p_obj) {
	if (unparenting)
		return;
	CollisionObject2D *co = p_obj ? p_obj->cast_to<CollisionObject2D>() : nullptr;
	ERR_FAIL_COND(!co);
	if (shape.is_null()) {
		update_shape_index = -1;
		return;
	}
	update_shape_index = co->get_shape_count();
	co->add_shape(shape, get_transform());
	if (trigger)
		co->set_shape_as_trigger(update_shape_index, true);
}

void CollisionShape2D::_bind_methods() {
	ObjectTypeDB::bind_method("set_shape", &CollisionShape2D::set_shape);
	ObjectTypeDB::bind_method("get_shape", &CollisionShape2D::get_shape);
	ObjectTypeDB::bind_method("_shape_changed", &CollisionShape2D::_shape_changed);
	ObjectTypeDB::bind_method("_add_to_collision_object", &CollisionShape2D::_add_to_collision_object);
	ObjectTypeDB::bind_method("set_trigger", &CollisionShape2D::set_trigger);
	ObjectTypeDB::bind_method("is_trigger", &CollisionShape2D::is_trigger);
	ObjectTypeDB::bind_method("_set_update_shape_index", &CollisionShape2D::_set_update_shape_index);
	ObjectTypeDB::bind_method("_get_update_shape_index", &CollisionShape2D::_get_update_shape_index);
	ObjectTypeDB::bind_method("get_collision_object_shape_index", &CollisionShape2D::get_collision_object_shape_index);

	ObjectTypeDB::add_property("CollisionShape2D", PropertyInfo(Variant::OBJECT, "shape", PROPERTY_HINT_RESOURCE_TYPE, "Shape2D", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONZERO), "set_shape", "get_shape");
	ObjectTypeDB::add_property("CollisionShape2D", PropertyInfo(Variant::BOOL, "trigger"), "set_trigger", "is_trigger");
	ObjectTypeDB::add_property("CollisionShape2D", PropertyInfo(Variant::INT, "_update_shape_index", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_update_shape_index", "_get_update_shape_index");
}
