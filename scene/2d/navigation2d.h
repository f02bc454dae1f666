/* Navigation2D: registered navigation polygons joined into one walkable graph
 * in the node's local space, with path and nearest-point queries over it.
 * Vertices snap to a grid of unit cells; two polygon edges link when their
 * ends fall into the same two cells. Each edge key holds one connection of at
 * most two polygons, further edges with the key wait in first-in first-out
 * order for a free place. Polygons keep their address while linked (edges and
 * connections point at them), and registrations are visited by ascending id. */
#ifndef NAVIGATION2D_H
#define NAVIGATION2D_H

#include "scene/2d/navigation_polygon.h"
#include "scene/2d/node_2d.h"
#include "scene/main/navigation_links.h"
#include "scene/main/navigation_search.h"

class Navigation2D : public Node2D {
	OBJ_TYPE(Navigation2D, Node2D);

public:
	struct NavMesh;
	struct Polygon;
	typedef NavigationLinks<Polygon> Links;
	// Low 32 bits the cell's X, high 32 bits its Y (two's-complement patterns).
	typedef Links::VertexKey GridPoint;

	struct Polygon {
		typedef Links::Edge Edge;

		Vector<Edge> edges;
		Vector2 centroid;
		// Search scratch, kept between path queries.
		Vector2 entry_point; // where the search entered it (the start for the begin polygon)
		Vector2 step_point; // where the step just measured would enter it
		float cost = 0; // from the start, entry point to entry point
		float end_distance = 0; // centroid to the end point, set when the search opens the polygon
		int entry_edge = -1;
		bool clockwise = false;
		NavMesh *mesh = nullptr;
	};

	struct NavMesh {
		// Looked up at each use: a script's owner may be freed while registered.
		uint32_t owner = 0;
		Matrix32 transform;
		bool linked = false;
		Ref<NavigationPolygon> navigation_polygon;
		List<Polygon> polygons;
	};

private:
	NavigationSearch<Polygon> search;
	struct SearchOps;

	Links links;
	float cell_size = 1.0;
	Map<int, NavMesh> navpoly_map;
	int next_navpoly_id = 1;

	bool _snap(const Vector2 &p_point, GridPoint *r_point) const;
	Vector2 _grid_vertex(GridPoint p_point) const;
	Vector2 _edge_closest_point(const Polygon &p_polygon, int p_edge, const Vector2 &p_point) const;
	const Polygon *_find_containing(const Vector2 &p_point) const;
	const Polygon *_find_nearest_edge(const Vector2 &p_point, Vector2 *r_closest) const;

	void _navpoly_link(int p_id);
	void _navpoly_unlink(int p_id);

protected:
	static void _bind_methods();

public:
	int navpoly_create(const Ref<NavigationPolygon> &p_navpoly, const Matrix32 &p_xform, Object *p_owner = nullptr);
	void navpoly_set_transform(int p_id, const Matrix32 &p_xform);
	void navpoly_remove(int p_id);

	Vector<Vector2> get_simple_path(const Vector2 &p_start, const Vector2 &p_end, bool p_optimize = true);
	Vector2 get_closest_point(const Vector2 &p_point) const;
	Object *get_closest_point_owner(const Vector2 &p_point) const;

	Navigation2D() {}
};

#endif // NAVIGATION2D_H
