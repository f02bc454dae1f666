/* The control's position and size. */
#include "scene/gui/control.h"

#include "core/object_type_db.h"

void Control::set_pos(const Point2 &p_pos) {
	pos = p_pos;
	if (is_inside_tree())
		notification(NOTIFICATION_TRANSFORM_CHANGED);
}

void Control::set_size(const Size2 &p_size) {
	if (size == p_size)
		return;
	size = p_size;
	emit_signal("resized");
}

void Control::_bind_methods() {
	ObjectTypeDB::bind_method("set_pos", &Control::set_pos);
	ObjectTypeDB::bind_method("get_pos", &Control::get_pos);
	ObjectTypeDB::bind_method("set_size", &Control::set_size);
	ObjectTypeDB::bind_method("get_size", &Control::get_size);
	ObjectTypeDB::add_signal("Control", MethodInfo("resized"));
}
