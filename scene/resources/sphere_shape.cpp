/* The sphere's server data and its outline: three circles about the origin,
 * in the XZ, YZ and XY planes, interleaved one degree at a time; the 361st
 * step lies on the first. */
#include "scene/resources/sphere_shape.h"

#include "core/math/finite.h"
#include "core/math/math_funcs.h"

SphereShape::SphereShape()
    : Shape(_server_shape(PhysicsServer::SHAPE_SPHERE)) {
	_update_shape();
	notify_change_to_owners();
}

void SphereShape::_update_shape() {
	_send_data(radius);
}

void SphereShape::set_radius(float p_radius) {
	ERR_FAIL_NOT_FINITE(p_radius);
	radius = p_radius;
	_update_shape();
	notify_change_to_owners();
}

Vector<Vector3> SphereShape::_gen_debug_mesh_lines() {
	float r = radius;
	Vector<Vector3> points;
	points.resize(361 * 6);
	Vector3 *w = points.ptr();
	for (int i = 0; i <= 360; i++) {
		float ra = Math::deg2rad((float)i);
		float rb = Math::deg2rad((float)i + 1);
		Point2 a = Vector2(Math::sin(ra), Math::cos(ra)) * r;
		Point2 b = Vector2(Math::sin(rb), Math::cos(rb)) * r;
		*w++ = Vector3(a.x, 0, a.y);
		*w++ = Vector3(b.x, 0, b.y);
		*w++ = Vector3(0, a.x, a.y);
		*w++ = Vector3(0, b.x, b.y);
		*w++ = Vector3(a.x, a.y, 0);
		*w++ = Vector3(b.x, b.y, 0);
	}
	return points;
}

void SphereShape::_bind_methods() {
	ObjectTypeDB::bind_method("set_radius", &SphereShape::set_radius);
	ObjectTypeDB::bind_method("get_radius", &SphereShape::get_radius);
	ObjectTypeDB::add_property("SphereShape", PropertyInfo(Variant::REAL, "radius", PROPERTY_HINT_RANGE, "0,4096,0.01"), "set_radius", "get_radius");
}
