/* The capsule shape: server data (radius, height), a bounding box over both
 * caps and a 26-point outline that walks the top cap, crosses to the bottom
 * one and closes back to the top. */
#include "scene/resources/capsule_shape_2d.h"

#include "core/math/finite.h"
#include "core/math/math_funcs.h"
#include "core/object_type_db.h"
#include "servers/physics_2d_server.h"
#include "servers/visual_server.h"

CapsuleShape2D::CapsuleShape2D()
    : Shape2D(Physics2DServer::get_singleton()->shape_create(Physics2DServer::SHAPE_CAPSULE)) {
	_update_shape();
}

void CapsuleShape2D::_update_shape() {
	Physics2DServer::get_singleton()->shape_set_data(get_rid(), Vector2(radius, height));
	emit_changed();
}

void CapsuleShape2D::set_radius(real_t p_radius) {
	ERR_FAIL_NOT_FINITE(p_radius);
	radius = p_radius;
	_update_shape();
}

void CapsuleShape2D::set_height(real_t p_height) {
	ERR_FAIL_NOT_FINITE(p_height);
	height = p_height;
	_update_shape();
}

Vector<Vector2> CapsuleShape2D::get_outline() const {
	Vector<Vector2> points;
	for (int i = 0; i < 24; i++) {
		double a = i * Math_PI / 12.0;
		Vector2 v = Vector2(::sin(a), ::cos(a)) * radius;
		// Angles 105 to 270 degrees lie on the bottom cap.
		Vector2 ofs = Vector2(0, (i > 6 && i <= 18) ? -height * 0.5 : height * 0.5);
		points.push_back(v + ofs);
		if (i == 6 || i == 18)
			points.push_back(v - ofs);
	}
	return points;
}

void CapsuleShape2D::draw(const RID &p_canvas_item, const Color &p_color) {
	Vector<Color> colors;
	colors.push_back(p_color);
	VisualServer::get_singleton()->canvas_item_add_polygon(p_canvas_item, get_outline(), colors, Vector<Point2>(), RID());
}

Rect2 CapsuleShape2D::get_rect() const {
	Vector2 e(radius, height * 0.5 + radius);
	return Rect2(-e, e * 2.0);
}

void CapsuleShape2D::_bind_methods() {
	ObjectTypeDB::bind_method("set_radius", &CapsuleShape2D::set_radius);
	ObjectTypeDB::bind_method("get_radius", &CapsuleShape2D::get_radius);
	ObjectTypeDB::bind_method("set_height", &CapsuleShape2D::set_height);
	ObjectTypeDB::bind_method("get_height", &CapsuleShape2D::get_height);
	ObjectTypeDB::add_property("CapsuleShape2D", PropertyInfo(Variant::REAL, "radius"), "set_radius", "get_radius");
	ObjectTypeDB::add_property("CapsuleShape2D", PropertyInfo(Variant::REAL, "height"), "set_height", "get_height");
}
