/* The plane's server data and its outline: a 20 by 20 square about the point
 * nearest the origin and a normal indicator of length 3. */
#include "scene/resources/plane_shape.h"

#include "core/math/finite.h"

// Sends the default plane at once, so the server's shape matches this object before set_plane is
// first called.
PlaneShape::PlaneShape()
    : Shape(_server_shape(PhysicsServer::SHAPE_PLANE)) {
	_update_shape();
}

void PlaneShape::_update_shape() {
	_send_data(plane);
}

void PlaneShape::set_plane(const Plane &p_plane) {
	// A refused plane leaves both the old one here and the server's copy as they were.
	ERR_FAIL_NOT_FINITE(p_plane);
	plane = p_plane;
	_update_shape();
	notify_change_to_owners();
}

Vector<Vector3> PlaneShape::_gen_debug_mesh_lines() {
	Vector3 n = plane.normal;
	Vector3 o = n * plane.d;
	Vector3 u = plane.get_any_perpendicular_normal();
	Vector3 v = n.cross(u).normalized();
	u *= 10;
	v *= 10;
	const Vector3 corners[4] = { o + u + v, o + u - v, o - u - v, o - u + v };

	Vector<Vector3> points;
	points.resize(10);
	// The corners run round the square, so each one and the next make a side; the modulo closes
	// the outline, i = 3 writing corners[3] and corners[0] to points 6 and 7.
	for (int i = 0; i < 4; i++) {
		points[i * 2] = corners[i];
		points[i * 2 + 1] = corners[(i + 1) % 4];
	}
	points[8] = o;
	points[9] = n * (plane.d + 3);
	return points;
}

void PlaneShape::_bind_methods() {
	ObjectTypeDB::bind_method("set_plane", &PlaneShape::set_plane);
	ObjectTypeDB::bind_method("get_plane", &PlaneShape::get_plane);
	ObjectTypeDB::add_property("PlaneShape", PropertyInfo(Variant::PLANE, "plane"), "set_plane", "get_plane");
}
