/* Navigation: registered navigation meshes joined into one walkable graph in
 * the node's own local space, with path and closest-point queries over it.
 * Vertices quantise to cells of `cell_size`; two polygon edges link when their
 * ends fall into the same two cells (NavigationLinks keeps the connections).
 * Polygons keep their address while linked, registrations are visited by
 * ascending id, and the queries see the cells' lower corners, never the
 * registered positions. */
#ifndef NAVIGATION_H
#define NAVIGATION_H

#include "scene/3d/navigation_mesh.h"
#include "scene/3d/spatial.h"
#include "scene/main/navigation_links.h"
#include "scene/main/navigation_search.h"

class Navigation : public Spatial {
	OBJ_TYPE(Navigation, Spatial);

public:
	struct NavMesh;
	struct Polygon;
	typedef NavigationLinks<Polygon> Links;
	// x in bits 0-20, y in bits 21-42, z in bits 43-63, each two's complement.
	typedef Links::VertexKey VertexKey;
	typedef Links::EdgeKey EdgeKey;
	typedef Links::Connection Connection;
	typedef Links::ConnectionPending ConnectionPending;

	struct Polygon {
		typedef Links::Edge Edge;

		Vector<Edge> edges;
		Vector3 center; // mean of the transformed, unquantised vertices
		Vector3 bounds_min; // of the decoded corners
		Vector3 bounds_max;
		// Search scratch, kept between path queries.
		float cost = 0; // from the begin polygon's center, center to center
		float end_distance = 0; // center to the end point, set when the search appends it
		int entry_edge = 0;
		bool counter_clockwise = false;
		NavMesh *record = nullptr;
	};

	struct NavMesh {
		// Looked up at each use: an owner may be freed while registered.
		uint32_t owner = 0;
		Transform transform;
		bool linked = false;
		Ref<NavigationMesh> mesh;
		List<Polygon> polygons;
	};

private:
	NavigationSearch<Polygon> search;
	struct SearchOps;

	Links links;
	float cell_size = 0.01;
	Map<int, NavMesh> navmesh_map;
	int next_id = 1;
	Vector3 up_vector = Vector3(0, 1, 0);

	struct NearestFace {
		const Navigation *navigation = nullptr;
		Vector3 point;
		double magnitude = 0; // of point's largest coordinate
		float best = 1e20;
		Vector3 closest;
		Face3 face;
		const Polygon *polygon = nullptr;

		void visit(const Polygon &p_polygon);
		NearestFace(const Navigation *p_navigation, const Vector3 &p_point);
	};

	bool _vertex_key(const Vector3 &p_point, VertexKey *r_key) const;
	Vector3 _vertex(const Polygon &p_polygon, int p_edge) const;
	NearestFace _nearest_face(const Vector3 &p_point) const;

	void _navmesh_link(int p_id);
	void _navmesh_unlink(int p_id);
	void _clip_path(Vector<Vector3> &r_path, const Polygon *p_from_poly, const Vector3 &p_to_point, const Polygon *p_to_poly) const;

protected:
	static void _bind_methods();

public:
	int navmesh_create(const Ref<NavigationMesh> &p_mesh, const Transform &p_xform, Object *p_owner = nullptr);
	void navmesh_set_transform(int p_id, const Transform &p_xform);
	void navmesh_remove(int p_id);

	Vector<Vector3> get_simple_path(const Vector3 &p_start, const Vector3 &p_end, bool p_optimize = true);
	Vector3 get_closest_point_to_segment(const Vector3 &p_from, const Vector3 &p_to, bool p_use_collision = false) const;
	Vector3 get_closest_point(const Vector3 &p_point) const;
	Vector3 get_closest_point_normal(const Vector3 &p_point) const;
	Object *get_closest_point_owner(const Vector3 &p_point) const;

	void set_up_vector(const Vector3 &p_up);
	Vector3 get_up_vector() const;

	Navigation() {}
};

#endif // NAVIGATION_H
