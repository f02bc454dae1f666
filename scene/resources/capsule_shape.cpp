/* The capsule's server data and its outline: per whole degree one step of the
 * two end circles and of the caps' outlines in the YZ and XZ planes, and the
 * four lines along the cylinder at 0, 90, 180 and 270 degrees. */
#include "scene/resources/capsule_shape.h"

#include "core/math/finite.h"
#include "core/math/math_funcs.h"

CapsuleShape::CapsuleShape()
    : Shape(_server_shape(PhysicsServer::SHAPE_CAPSULE)) {
	_update_shape();
}

void CapsuleShape::_update_shape() {
	Dictionary d;
	d["radius"] = radius;
	d["height"] = height;
	_send_data(d);
}

void CapsuleShape::set_radius(float p_radius) {
	ERR_FAIL_NOT_FINITE(p_radius);
	radius = p_radius;
	_update_shape();
	notify_change_to_owners();
}

void CapsuleShape::set_height(float p_height) {
	ERR_FAIL_NOT_FINITE(p_height);
	height = p_height;
	_update_shape();
	notify_change_to_owners();
}

Vector<Vector3> CapsuleShape::_gen_debug_mesh_lines() {
	float h = height * 0.5f;
	float r = radius;
	Vector<Vector3> points;
	points.resize(360 * 8 + 4 * 2);
	Vector3 *w = points.ptr();
	int k = 0;
	for (int i = 0; i < 360; i++) {
		float ra = Math::deg2rad((float)i);
		float rb = Math::deg2rad((float)i + 1);
		Point2 a = Vector2(Math::sin(ra), Math::cos(ra)) * r;
		Point2 b = Vector2(Math::sin(rb), Math::cos(rb)) * r;

		w[k++] = Vector3(a.x, a.y, h);
		w[k++] = Vector3(b.x, b.y, h);
		w[k++] = Vector3(a.x, a.y, -h);
		w[k++] = Vector3(b.x, b.y, -h);
		if (i % 90 == 0) {
			w[k++] = Vector3(a.x, a.y, h);
			w[k++] = Vector3(a.x, a.y, -h);
		}
		float e = i < 180 ? h : -h;
		w[k++] = Vector3(0, a.y, a.x + e);
		w[k++] = Vector3(0, b.y, b.x + e);
		w[k++] = Vector3(a.y, 0, a.x + e);
		w[k++] = Vector3(b.y, 0, b.x + e);
	}
	return points;
}

void CapsuleShape::_bind_methods() {
	ObjectTypeDB::bind_method("set_radius", &CapsuleShape::set_radius);
	ObjectTypeDB::bind_method("get_radius", &CapsuleShape::get_radius);
	ObjectTypeDB::bind_method("set_height", &CapsuleShape::set_height);
	ObjectTypeDB::bind_method("get_height", &CapsuleShape::get_height);
	ObjectTypeDB::add_property("CapsuleShape", PropertyInfo(Variant::REAL, "radius", PROPERTY_HINT_RANGE, "0.01,4096,0.01"), "set_radius", "get_radius");
	ObjectTypeDB::add_property("CapsuleShape", PropertyInfo(Variant::REAL, "height", PROPERTY_HINT_RANGE, "0.01,4096,0.01"), "set_height", "get_height");
}
