/* The convex shape's server data and its outline: the edges of the hull the
 * points make, in the hull's edge order. */
#include "scene/resources/convex_polygon_shape.h"

#include "core/math/finite.h"
#include "core/math/quick_hull.h"

// set_points stores the cloud and _update_shape passes it to the server. The outline does not ask
// the server: it runs QuickHull over the stored points on each call.
ConvexPolygonShape::ConvexPolygonShape()
    : Shape(_server_shape(PhysicsServer::SHAPE_CONVEX_POLYGON)) {
}

void ConvexPolygonShape::_update_shape() {
	_send_data(points);
	emit_changed();
}

void ConvexPolygonShape::set_points(const DVector<Vector3> &p_points) {
	ERR_FAIL_NOT_FINITE(p_points);
	// The member is assigned first because _update_shape sends the member, not the argument;
	// owners are told last, once the new data has gone out.
	points = p_points;
	_update_shape();
	notify_change_to_owners();
}

Vector<Vector3> ConvexPolygonShape::_gen_debug_mesh_lines() {
	// Three points or fewer enclose no volume, so no hull is attempted.
	if (points.size() <= 3)
		return Vector<Vector3>();

	Vector<Vector3> cloud;
	cloud.resize(points.size());
	{
		DVector<Vector3>::Read r = points.read();
		for (int i = 0; i < cloud.size(); i++)
			cloud[i] = r[i];
	}
	Geometry::MeshData hull;
	if (QuickHull::build(cloud, hull) != OK)
		return Vector<Vector3>();

	Vector<Vector3> lines;
	lines.resize(hull.edges.size() * 2);
	for (int i = 0; i < hull.edges.size(); i++) {
		// Edges hold indices into hull.vertices. Edge i fills slots 2i and 2i + 1, so a
		// tetrahedron's 6 edges give 12 points.
		lines[i * 2] = hull.vertices[hull.edges[i].a];
		lines[i * 2 + 1] = hull.vertices[hull.edges[i].b];
	}
	return lines;
}

void ConvexPolygonShape::_bind_methods() {
	ObjectTypeDB::bind_method("set_points", &ConvexPolygonShape::set_points);
	ObjectTypeDB::bind_method("get_points", &ConvexPolygonShape::get_points);
	ObjectTypeDB::add_property("ConvexPolygonShape", PropertyInfo(Variant::ARRAY, "points"), "set_points", "get_points");
}
