/* NavigationPolygon: walkable area in local coordinates, as a shared vertex
 * list with convex polygons given by indices into it, and the closed outlines
 * those polygons can be generated from. Every stored polygon indexes only
 * vertices that exist when it is stored, so a reader of the polygons never
 * reads past the vertices.
 * NavigationPolygonInstance: a node placing one such polygon under the nearest
 * Navigation2D reached through Node2D parents; it is registered exactly while
 * it is in the tree, enabled, has a polygon and found a navigation node. */
#ifndef NAVIGATION_POLYGON_H
#define NAVIGATION_POLYGON_H

#include "core/dvector.h"
#include "core/resource.h"
#include "core/vector.h"
#include "scene/2d/node_2d.h"

class NavigationPolygon : public Resource {
	OBJ_TYPE(NavigationPolygon, Resource);

public:
	struct Polygon {
		Vector<int> indices;
	};

private:
	DVector<Vector2> vertices;
	Vector<Polygon> polygons;
	Vector<DVector<Vector2>> outlines;

	bool _indices_in_range(const DVector<int> &p_polygon) const;

protected:
	static void _bind_methods();

	void _set_polygons(const Array &p_array);
	Array _get_polygons() const;
	void _set_outlines(const Array &p_array);
	Array _get_outlines() const;

public:
	void set_vertices(const DVector<Vector2> &p_vertices);
	DVector<Vector2> get_vertices() const { return vertices; }

	void add_polygon(const DVector<int> &p_polygon);
	int get_polygon_count() const { return polygons.size(); }
	DVector<int> get_polygon(int p_idx) const;
	void clear_polygons();

	void add_outline(const DVector<Vector2> &p_outline);
	void add_outline_at_index(const DVector<Vector2> &p_outline, int p_index);
	int get_outline_count() const { return outlines.size(); }
	void set_outline(int p_idx, const DVector<Vector2> &p_outline);
	DVector<Vector2> get_outline(int p_idx) const;
	void remove_outline(int p_idx);
	void clear_outlines();

	/* Rebuilds the vertices and polygons as a convex partition of the region
	 * the outlines enclose (an outline inside an odd number of others is a
	 * hole). A failed partition leaves everything as it was. */
	void make_polygons_from_outlines();

	NavigationPolygon() {}
};

class Navigation2D;

class NavigationPolygonInstance : public Node2D {
	OBJ_TYPE(NavigationPolygonInstance, Node2D);

	bool enabled = true;
	int registration_id = -1;
	Navigation2D *navigation_node = nullptr;
	Ref<NavigationPolygon> navpoly;

	bool _debug_drawing() const;
	void _register();
	void _unregister();
	void _draw();
	void _navpoly_changed();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_enabled(bool p_enabled);
	bool is_enabled() const { return enabled; }

	void set_navigation_polygon(const Ref<NavigationPolygon> &p_navpoly);
	Ref<NavigationPolygon> get_navigation_polygon() const { return navpoly; }

	String get_configuration_warning() const override { return String(); }

	NavigationPolygonInstance() {}
};

#endif // NAVIGATION_POLYGON_H
