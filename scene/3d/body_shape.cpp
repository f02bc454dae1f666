/* The collision shape node's script face. */
#include "scene/3d/body_shape.h"

#include "core/object_type_db.h"

void CollisionShape::_bind_methods() {
	ObjectTypeDB::bind_method("set_shape", &CollisionShape::set_shape);
	ObjectTypeDB::bind_method("get_shape", &CollisionShape::get_shape);

	ObjectTypeDB::add_property("CollisionShape", PropertyInfo(Variant::OBJECT, "shape", PROPERTY_HINT_RESOURCE_TYPE, "Shape"), "set_shape", "get_shape");
}
