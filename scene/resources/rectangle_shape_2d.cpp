/* The rectangle shape: extents pushed to the server on every set, drawn as
 * one filled rectangle. */
#include "scene/resources/rectangle_shape_2d.h"

#include "core/math/finite.h"
#include "core/object_type_db.h"
#include "servers/physics_2d_server.h"
#include "servers/visual_server.h"

// Holds the half sizes of a rectangle centred on the origin. The base class receives the new
// server shape first, and _update_shape then fills it, here with the default (10, 10) and later
// from set_extents. Drawing and get_rect work from the same field.
RectangleShape2D::RectangleShape2D()
    : Shape2D(Physics2DServer::get_singleton()->shape_create(Physics2DServer::SHAPE_RECTANGLE)) {
	_update_shape();
}

void RectangleShape2D::_update_shape() {
	Physics2DServer::get_singleton()->shape_set_data(get_rid(), extents);
	emit_changed();
}

void RectangleShape2D::set_extents(const Vector2 &p_extents) {
	ERR_FAIL_NOT_FINITE(p_extents);
	extents = p_extents;
	_update_shape();
}

void RectangleShape2D::draw(const RID &p_canvas_item, const Color &p_color) {
	VisualServer::get_singleton()->canvas_item_add_rect(p_canvas_item, get_rect(), p_color);
}

Rect2 RectangleShape2D::get_rect() const {
	// Extents of (10, 10) give position (-10, -10) and size (20, 20), hence the doubling.
	return Rect2(-extents, extents * 2.0);
}

void RectangleShape2D::_bind_methods() {
	ObjectTypeDB::bind_method("set_extents", &RectangleShape2D::set_extents);
	ObjectTypeDB::bind_method("get_extents", &RectangleShape2D::get_extents);
	ObjectTypeDB::add_property("RectangleShape2D", PropertyInfo(Variant::VECTOR2, "extents"), "set_extents", "get_extents");
}
