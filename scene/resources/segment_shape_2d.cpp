/* The segment and ray shapes. The segment's server data is a Rect2 whose
 * position is `a` and whose size field holds `b` itself (not b - a): that is
 * how the server reads it. */
#include "scene/resources/segment_shape_2d.h"

#include "core/math/finite.h"
#include "core/object_type_db.h"
#include "servers/physics_2d_server.h"
#include "servers/visual_server.h"

// Half the width of the ray's arrow head, and the margin of its rectangle.
static const real_t RAY_HEAD = 2.828;

SegmentShape2D::SegmentShape2D()
    : Shape2D(Physics2DServer::get_singleton()->shape_create(Physics2DServer::SHAPE_SEGMENT)) {
	_update_shape();
}

void SegmentShape2D::_update_shape() {
	Rect2 data;
	data.pos = a;
	data.size = b;
	Physics2DServer::get_singleton()->shape_set_data(get_rid(), data);
	emit_changed();
}

void SegmentShape2D::set_a(const Vector2 &p_a) {
	ERR_FAIL_NOT_FINITE(p_a);
	a = p_a;
	_update_shape();
}

void SegmentShape2D::set_b(const Vector2 &p_b) {
	ERR_FAIL_NOT_FINITE(p_b);
	b = p_b;
	_update_shape();
}

void SegmentShape2D::draw(const RID &p_canvas_item, const Color &p_color) {
	VisualServer::get_singleton()->canvas_item_add_line(p_canvas_item, a, b, p_color, 3);
}

Rect2 SegmentShape2D::get_rect() const {
	Rect2 rect(a, Size2());
	rect.expand_to(b);
	return rect;
}

void SegmentShape2D::_bind_methods() {
	ObjectTypeDB::bind_method("set_a", &SegmentShape2D::set_a);
	ObjectTypeDB::bind_method("get_a", &SegmentShape2D::get_a);
	ObjectTypeDB::bind_method("set_b", &SegmentShape2D::set_b);
	ObjectTypeDB::bind_method("get_b", &SegmentShape2D::get_b);
	ObjectTypeDB::add_property("SegmentShape2D", PropertyInfo(Variant::VECTOR2, "a"), "set_a", "get_a");
	ObjectTypeDB::add_property("SegmentShape2D", PropertyInfo(Variant::VECTOR2, "b"), "set_b", "get_b");
}

RayShape2D::RayShape2D()
    : Shape2D(Physics2DServer::get_singleton()->shape_create(Physics2DServer::SHAPE_RAY)) {
	_update_shape();
}

void RayShape2D::_update_shape() {
	Physics2DServer::get_singleton()->shape_set_data(get_rid(), length);
	emit_changed();
}

void RayShape2D::set_length(real_t p_length) {
	ERR_FAIL_NOT_FINITE(p_length);
	length = p_length;
	_update_shape();
}

void RayShape2D::draw(const RID &p_canvas_item, const Color &p_color) {
	Vector2 tip(0, length);
	VisualServer *vs = VisualServer::get_singleton();
	vs->canvas_item_add_line(p_canvas_item, Vector2(), tip, p_color, 3);
	// The arrow head points towards +y whatever the sign of the length.
	Vector<Vector2> head;
	head.push_back(tip + Vector2(0, 4));
	head.push_back(tip + Vector2(RAY_HEAD, 0));
	head.push_back(tip + Vector2(-RAY_HEAD, 0));
	Vector<Color> colors;
	for (int i = 0; i < 3; i++)
		colors.push_back(p_color);
	vs->canvas_item_add_primitive(p_canvas_item, head, colors, Vector<Point2>(), RID(), 1);
}

Rect2 RayShape2D::get_rect() const {
	Rect2 rect;
	rect.expand_to(Vector2(0, length));
	return rect.grow(RAY_HEAD);
}

void RayShape2D::_bind_methods() {
	ObjectTypeDB::bind_method("set_length", &RayShape2D::set_length);
	ObjectTypeDB::bind_method("get_length", &RayShape2D::get_length);
	ObjectTypeDB::add_property("RayShape2D", PropertyInfo(Variant::REAL, "length"), "set_length", "get_length");
}
