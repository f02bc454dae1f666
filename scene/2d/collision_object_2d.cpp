/* The 2D collision object's picking hooks. */
#include "scene/2d/collision_object_2d.h"

#include "core/object_type_db.h"
#include "core/script_language.h"
#include "scene/scene_string_names.h"

void CollisionObject2D::_input_event(Node *p_viewport, const InputEvent &p_input_event, int p_shape) {
	if (get_script_instance())
		get_script_instance()->call(SceneStringNames::get_singleton()->_input_event, p_viewport, p_input_event, p_shape);
	emit_signal(SceneStringNames::get_singleton()->input_event, p_viewport, p_input_event, p_shape);
}

void CollisionObject2D::_mouse_enter() {
	if (get_script_instance())
		get_script_instance()->call(SceneStringNames::get_singleton()->_mouse_enter);
	emit_signal(SceneStringNames::get_singleton()->mouse_enter);
}

void CollisionObject2D::_mouse_exit() {
	if (get_script_instance())
		get_script_instance()->call(SceneStringNames::get_singleton()->_mouse_exit);
	emit_signal(SceneStringNames::get_singleton()->mouse_exit);
}

void CollisionObject2D::_bind_methods() {
	ObjectTypeDB::add_signal("CollisionObject2D", MethodInfo("input_event", PropertyInfo(Variant::OBJECT, "viewport"), PropertyInfo(Variant::INPUT_EVENT, "event"), PropertyInfo(Variant::INT, "shape_idx")));
	ObjectTypeDB::add_signal("CollisionObject2D", MethodInfo("mouse_enter"));
	ObjectTypeDB::add_signal("CollisionObject2D", MethodInfo("mouse_exit"));
}
