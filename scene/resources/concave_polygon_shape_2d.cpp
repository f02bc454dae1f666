/* The concave polygon shape: segments set on and read back from the server;
 * an empty or odd list draws nothing. */
#include "scene/resources/concave_polygon_shape_2d.h"

#include "core/math/finite.h"
#include "core/object_type_db.h"
#include "servers/physics_2d_server.h"
#include "servers/visual_server.h"

// The constructor creates the server shape and hands its RID to the base class; the other methods
// reach the data through that RID. Elements 2k and 2k + 1 of the flat list are the ends of one
// segment.
ConcavePolygonShape2D::ConcavePolygonShape2D()
    : Shape2D(Physics2DServer::get_singleton()->shape_create(Physics2DServer::SHAPE_CONCAVE_POLYGON)) {
}

void ConcavePolygonShape2D::set_segments(const DVector<Vector2> &p_segments) {
	// Checked before anything is sent, so a refused list leaves the server's segments alone and
	// emits no change.
	ERR_FAIL_NOT_FINITE(p_segments);
	Physics2DServer::get_singleton()->shape_set_data(get_rid(), p_segments);
	emit_changed();
}

DVector<Vector2> ConcavePolygonShape2D::get_segments() const {
	return Physics2DServer::get_singleton()->shape_get_data(get_rid());
}

void ConcavePolygonShape2D::draw(const RID &p_canvas_item, const Color &p_color) {
	DVector<Vector2> segments = get_segments();
	int count = segments.size();
	// & binds tighter than ||, so the odd test is count & 1. An even count is what keeps r[i + 1]
	// in range below.
	if (count == 0 || count & 1)
		return;
	DVector<Vector2>::Read r = segments.read();
	VisualServer *vs = VisualServer::get_singleton();
	for (int i = 0; i < count; i += 2)
		vs->canvas_item_add_line(p_canvas_item, r[i], r[i + 1], p_color, 2);
}

Rect2 ConcavePolygonShape2D::get_rect() const {
	DVector<Vector2> segments = get_segments();
	int count = segments.size();
	Rect2 rect;
	DVector<Vector2>::Read r = segments.read();
	for (int i = 0; i < count; i++) {
		// The first point places the rectangle; growing the default one would pull in the origin.
		// Points (5, 5) and (8, 9) give position (5, 5) and size (3, 4). An empty list returns the
		// default Rect2.
		if (i == 0)
			rect.pos = r[i];
		else
			rect.expand_to(r[i]);
	}
	return rect;
}

void ConcavePolygonShape2D::_bind_methods() {
	ObjectTypeDB::bind_method("set_segments", &ConcavePolygonShape2D::set_segments);
	ObjectTypeDB::bind_method("get_segments", &ConcavePolygonShape2D::get_segments);
	ObjectTypeDB::add_property("ConcavePolygonShape2D", PropertyInfo(Variant::VECTOR2_ARRAY, "segments"), "set_segments", "get_segments");
}
