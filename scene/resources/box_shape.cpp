/* The box's server data and its outline: the twelve edges in the box's own
 * edge order. */
#include "scene/resources/box_shape.h"

#include "core/math/finite.h"

BoxShape::BoxShape()
    : Shape(_server_shape(PhysicsServer::SHAPE_BOX)) {
	_update_shape();
}

void BoxShape::_update_shape() {
	_send_data(extents);
}

void BoxShape::set_extents(const Vector3 &p_extents) {
	ERR_FAIL_NOT_FINITE(p_extents);
	extents = p_extents;
	_update_shape();
	notify_change_to_owners();
}

Vector<Vector3> BoxShape::_gen_debug_mesh_lines() {
	AABB box(-extents, extents * 2);
	Vector<Vector3> points;
	points.resize(24);
	for (int i = 0; i < 12; i++)
		box.get_edge(i, points[i * 2], points[i * 2 + 1]);
	return points;
}

void BoxShape::_bind_methods() {
	ObjectTypeDB::bind_method("set_extents", &BoxShape::set_extents);
	ObjectTypeDB::bind_method("get_extents", &BoxShape::get_extents);
	ObjectTypeDB::add_property("BoxShape", PropertyInfo(Variant::VECTOR3, "extents"), "set_extents", "get_extents");
}
