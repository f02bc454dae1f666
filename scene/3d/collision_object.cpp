/* The 3D collision object's picking hooks and shape list. */
#include "scene/3d/collision_object.h"

#include "core/object_type_db.h"
#include "core/script_language.h"
#include "scene/scene_string_names.h"

void CollisionObject::_input_event(Node *p_camera, const InputEvent &p_input_event, const Vector3 &p_pos, const Vector3 &p_normal, int p_shape) {
	if (get_script_instance())
		get_script_instance()->call(SceneStringNames::get_singleton()->_input_event, p_camera, p_input_event, p_pos, p_normal, p_shape);
	emit_signal(SceneStringNames::get_singleton()->input_event, p_camera, p_input_event, p_pos, p_normal, p_shape);
}

void CollisionObject::_mouse_enter() {
	if (get_script_instance())
		get_script_instance()->call(SceneStringNames::get_singleton()->_mouse_enter);
	emit_signal(SceneStringNames::get_singleton()->mouse_enter);
}

void CollisionObject::_mouse_exit() {
	if (get_script_instance())
		get_script_instance()->call(SceneStringNames::get_singleton()->_mouse_exit);
	emit_signal(SceneStringNames::get_singleton()->mouse_exit);
}

void CollisionObject::add_shape(const Ref<Shape> &p_shape, const Transform &p_transform) {
	ShapeData data;
	data.xform = p_transform;
	data.shape = p_shape;
	shapes.push_back(data);
}

Ref<Shape> CollisionObject::get_shape(int p_shape_idx) const {
	ERR_FAIL_INDEX_V(p_shape_idx, shapes.size(), Ref<Shape>());
	return shapes[p_shape_idx].shape;
}

void CollisionObject::_bind_methods() {
	ObjectTypeDB::bind_method("set_capture_input_on_drag", &CollisionObject::set_capture_input_on_drag);
	ObjectTypeDB::bind_method("get_capture_input_on_drag", &CollisionObject::get_capture_input_on_drag);
	ObjectTypeDB::add_property("CollisionObject", PropertyInfo(Variant::BOOL, "input/capture_on_drag"), "set_capture_input_on_drag", "get_capture_input_on_drag");
	ObjectTypeDB::add_signal("CollisionObject", MethodInfo("input_event", PropertyInfo(Variant::OBJECT, "camera"), PropertyInfo(Variant::INPUT_EVENT, "event"), PropertyInfo(Variant::VECTOR3, "click_pos"), PropertyInfo(Variant::VECTOR3, "click_normal"), PropertyInfo(Variant::INT, "shape_idx")));
	ObjectTypeDB::add_signal("CollisionObject", MethodInfo("mouse_enter"));
	ObjectTypeDB::add_signal("CollisionObject", MethodInfo("mouse_exit"));
}
