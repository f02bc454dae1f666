/* The circle shape: its server data is the radius; its debug outline a
 * 24-sided polygon. */
#include "scene/resources/circle_shape_2d.h"

#include "core/math/finite.h"
#include "core/math/math_funcs.h"
#include "core/object_type_db.h"
#include "servers/physics_2d_server.h"
#include "servers/visual_server.h"

CircleShape2D::CircleShape2D()
    : Shape2D(Physics2DServer::get_singleton()->shape_create(Physics2DServer::SHAPE_CIRCLE)) {
	_update_shape();
}

void CircleShape2D::_update_shape() {
	Physics2DServer::get_singleton()->shape_set_data(get_rid(), radius);
	emit_changed();
}

void CircleShape2D::set_radius(real_t p_radius) {
	ERR_FAIL_NOT_FINITE(p_radius);
	radius = p_radius;
	_update_shape();
}

Rect2 CircleShape2D::get_rect() const {
	return Rect2(-Point2(radius, radius), Size2(radius, radius) * 2.0);
}

void CircleShape2D::draw(const RID &p_canvas_item, const Color &p_color) {
	Vector<Vector2> points;
	points.resize(24);
	for (int i = 0; i < 24; i++) {
		double a = i * Math_PI / 12.0;
		points[i] = Vector2(::cos(a), ::sin(a)) * radius;
	}
	Vector<Color> colors;
	colors.push_back(p_color);
	VisualServer::get_singleton()->canvas_item_add_polygon(p_canvas_item, points, colors, Vector<Point2>(), RID());
}

void CircleShape2D::_bind_methods() {
	ObjectTypeDB::bind_method("set_radius", &CircleShape2D::set_radius);
	ObjectTypeDB::bind_method("get_radius", &CircleShape2D::get_radius);
	ObjectTypeDB::add_property("CircleShape2D", PropertyInfo(Variant::REAL, "radius", PROPERTY_HINT_RANGE, "0.01,16384,0.5"), "set_radius", "get_radius");
}
