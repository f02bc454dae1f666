/* The line shape: server data [normal, d]; drawn as 200 units of the line
 * and 30 of its normal. */
#include "scene/resources/shape_line_2d.h"

#include "core/math/finite.h"
#include "core/object_type_db.h"
#include "servers/physics_2d_server.h"
#include "servers/visual_server.h"

// Keeps a line shape on the physics server in step with the two values that define it, and draws a
// finite piece of that line. The constructor creates the server shape, and each accepted change
// runs through _update_shape, which resends both values and then signals the change. Drawing and
// get_rect work from the same two fields, so a change to the drawn lengths has to be made in both.
LineShape2D::LineShape2D()
    : Shape2D(Physics2DServer::get_singleton()->shape_create(Physics2DServer::SHAPE_LINE)) {
	_update_shape();
}

void LineShape2D::_update_shape() {
	Array data;
	data.push_back(normal);
	data.push_back(d);
	Physics2DServer::get_singleton()->shape_set_data(get_rid(), data);
	emit_changed();
}

void LineShape2D::set_normal(const Vector2 &p_normal) {
	ERR_FAIL_NOT_FINITE(p_normal);
	normal = p_normal;
	_update_shape();
}

void LineShape2D::set_d(real_t p_d) {
	ERR_FAIL_NOT_FINITE(p_d);
	d = p_d;
	_update_shape();
}

void LineShape2D::draw(const RID &p_canvas_item, const Color &p_color) {
	Vector2 point = normal * d;
	Vector2 tangent(normal.y, -normal.x);
	VisualServer *vs = VisualServer::get_singleton();
	vs->canvas_item_add_line(p_canvas_item, point - tangent * 100, point + tangent * 100, p_color, 3);
	vs->canvas_item_add_line(p_canvas_item, point, point + normal * 30, p_color, 3);
}

Rect2 LineShape2D::get_rect() const {
	Vector2 point = normal * d;
	Vector2 tangent(normal.y, -normal.x);
	// Starts at one end with no size, since a default rectangle would pull in the origin. Normal
	// (0, -1) with d 0 gives position (-100, -30), size (200, 30).
	Rect2 rect(point - tangent * 100, Size2());
	rect.expand_to(point + tangent * 100);
	rect.expand_to(point);
	rect.expand_to(point + normal * 30);
	return rect;
}

void LineShape2D::_bind_methods() {
	ObjectTypeDB::bind_method("set_normal", &LineShape2D::set_normal);
	ObjectTypeDB::bind_method("get_normal", &LineShape2D::get_normal);
	ObjectTypeDB::bind_method("set_d", &LineShape2D::set_d);
	ObjectTypeDB::bind_method("get_d", &LineShape2D::get_d);
	ObjectTypeDB::add_property("LineShape2D", PropertyInfo(Variant::VECTOR2, "normal"), "set_normal", "get_normal");
	ObjectTypeDB::add_property("LineShape2D", PropertyInfo(Variant::REAL, "d"), "set_d", "get_d");
}
