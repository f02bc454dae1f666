/* The convex polygon shape: a default triangle of radius 10, the hull of a
 * point cloud, the debug polygon and the bounding rectangle of the points.
 * Non-finite points never reach the hull: NaN breaks the order its sort
 * relies on. */
#include "scene/resources/convex_polygon_shape_2d.h"

#include "core/math/finite.h"
#include "core/math/geometry.h"
#include "core/math/math_funcs.h"
#include "core/object_type_db.h"
#include "servers/physics_2d_server.h"
#include "servers/visual_server.h"

// Both setters end in _update_shape, which sends the stored corners to the server and emits the
// change; set_point_cloud gets there through set_points after reducing its input to a hull.
// Drawing and the rectangle use the stored corners without asking the server.
ConvexPolygonShape2D::ConvexPolygonShape2D()
    : Shape2D(Physics2DServer::get_singleton()->shape_create(Physics2DServer::SHAPE_CONVEX_POLYGON)) {
	for (int i = 0; i < 3; i++) {
		// Steps of 120 degrees starting at (0, -10), then about (8.66, 5) and (-8.66, 5).
		double a = i * Math_PI * 2.0 / 3.0;
		points.push_back(Vector2(::sin(a), -::cos(a)) * 10);
	}
	_update_shape();
}

void ConvexPolygonShape2D::_update_shape() {
	Physics2DServer::get_singleton()->shape_set_data(get_rid(), points);
	emit_changed();
}

void ConvexPolygonShape2D::set_point_cloud(const Vector<Vector2> &p_points) {
	Vector<Vector2> cloud;
	int dropped = 0;
	for (int i = 0; i < p_points.size(); i++) {
		// Bad points are dropped one by one here, while set_points refuses a whole list that
		// contains one.
		if (is_finite(p_points[i]))
			cloud.push_back(p_points[i]);
		else
			dropped++;
	}
	if (dropped > 0)
		ERR_PRINTS("set_point_cloud: dropped " + itos(dropped) + " point(s) that are not finite.");
	Vector<Vector2> hull = Geometry::convex_hull_2d(cloud);
	// Returning before set_points keeps the previous polygon, on the server as well as here.
	ERR_FAIL_COND_SQUEEZED(hull.size() < 3);
	set_points(hull);
}

void ConvexPolygonShape2D::set_points(const Vector<Vector2> &p_points) {
	ERR_FAIL_NOT_FINITE(p_points);
	points = p_points;
	_update_shape();
}

void ConvexPolygonShape2D::draw(const RID &p_canvas_item, const Color &p_color) {
	// The colour list has one entry however many corners there are.
	Vector<Color> colors;
	colors.push_back(p_color);
	VisualServer::get_singleton()->canvas_item_add_polygon(p_canvas_item, points, colors, Vector<Point2>(), RID());
}

Rect2 ConvexPolygonShape2D::get_rect() const {
	Rect2 rect;
	for (int i = 0; i < points.size(); i++) {
		// Seeding from the first point keeps the origin out unless the corners span it. The
		// default triangle starts at (0, -10) and grows to position (-8.66, -10), size (17.32,
		// 15).
		if (i == 0)
			rect.pos = points[i];
		else
			rect.expand_to(points[i]);
	}
	return rect;
}

void ConvexPolygonShape2D::_bind_methods() {
	ObjectTypeDB::bind_method("set_point_cloud", &ConvexPolygonShape2D::set_point_cloud);
	ObjectTypeDB::bind_method("set_points", &ConvexPolygonShape2D::set_points);
	ObjectTypeDB::bind_method("get_points", &ConvexPolygonShape2D::get_points);
	ObjectTypeDB::add_property("ConvexPolygonShape2D", PropertyInfo(Variant::VECTOR2_ARRAY, "points"), "set_points", "get_points");
}
