/* The ray's server data and its one-segment outline. */
#include "scene/resources/ray_shape.h"

#include "core/math/finite.h"

// Keeps a single number, the length, and pushes it to the physics server from the constructor,
// which sends the default 1.0, and from set_length. Owners are notified last, when the server
// already has the new value.
RayShape::RayShape()
    : Shape(_server_shape(PhysicsServer::SHAPE_RAY)) {
	_update_shape();
	notify_change_to_owners();
}

void RayShape::_update_shape() {
	_send_data(length);
	emit_changed();
}

void RayShape::set_length(float p_length) {
	ERR_FAIL_NOT_FINITE(p_length);
	length = p_length;
	_update_shape();
	notify_change_to_owners();
}

Vector<Vector3> RayShape::_gen_debug_mesh_lines() {
	Vector<Vector3> points;
	points.push_back(Vector3());
	// A length of 3 gives the pair (0, 0, 0) and (0, 0, 3).
	points.push_back(Vector3(0, 0, length));
	return points;
}

void RayShape::_bind_methods() {
	ObjectTypeDB::bind_method("set_length", &RayShape::set_length);
	ObjectTypeDB::bind_method("get_length", &RayShape::get_length);
	ObjectTypeDB::add_property("RayShape", PropertyInfo(Variant::REAL, "length", PROPERTY_HINT_RANGE, "0,4096,0.01"), "set_length", "get_length");
}
