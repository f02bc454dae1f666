/* Navigation2D: linking registrations by shared grid edges, and the queries.
 * The path query places both ends (containing fan triangle first, nearest edge
 * otherwise), runs a best-first search over the polygon graph whose open list
 * is scanned in full for each step, and walks the arrival edges back from the
 * end, either through edge midpoints or through a funnel. Every geometric test
 * uses grid vertices, never the exact transformed ones. */
#include "scene/2d/navigation2d.h"

#include <cmath>

#include "core/math/geometry.h"

/* Grid points. A vertex whose cell is not a finite int32 pair makes no grid
 * point (its polygon is left out). */

bool Navigation2D::_snap(const Vector2 &p_point, GridPoint *r_point) const {
	// Rounds down rather than towards zero, so cells keep the same width across the origin. With a
	// cell size of 1 the point (2.7, -0.5) falls into cell (2, -1), whose key has 0x00000002 in
	// the low half and 0xFFFFFFFF in the high half.
	double x = Math::floor(double(p_point.x / cell_size));
	double y = Math::floor(double(p_point.y / cell_size));
	// The negated tests keep NaN out as well.
	if (!(x >= double(INT32_MIN) && x <= double(INT32_MAX)) || !(y >= double(INT32_MIN) && y <= double(INT32_MAX)))
		return false;
	*r_point = uint64_t(uint32_t(int32_t(x))) | (uint64_t(uint32_t(int32_t(y))) << 32);
	return true;
}

// Undoes the packing of _snap(), but returns the cell's lower corner and not the vertex that was
// snapped: (2.7, -0.5) comes back as (2, -1). The step through uint32_t to int32_t restores the
// sign, so 0xFFFFFFFF becomes -1.
Vector2 Navigation2D::_grid_vertex(GridPoint p_point) const {
	int32_t x = int32_t(uint32_t(p_point & 0xFFFFFFFF));
	int32_t y = int32_t(uint32_t(p_point >> 32));
	return Vector2(float(x), float(y)) * cell_size;
}

// Edge i runs from vertex i to vertex i + 1, and the modulo closes the ring: in a polygon of 4
// edges, edge 3 joins vertices 3 and 0.
Vector2 Navigation2D::_edge_closest_point(const Polygon &p_polygon, int p_edge, const Vector2 &p_point) const {
	int n = p_polygon.edges.size();
	Vector2 segment[2] = {
		_grid_vertex(p_polygon.edges[p_edge].key),
		_grid_vertex(p_polygon.edges[(p_edge + 1) % n].key),
	};
	return Geometry::get_closest_point_to_segment_2d(p_point, segment);
}

// The strict comparisons decide on which side a point on an edge falls.
static bool _is_point_in_triangle(const Vector2 &p_s, const Vector2 &p_a, const Vector2 &p_b, const Vector2 &p_c) {
	// An inside point lies on the same side of a-b and b-c and on the other side of a-c, which
	// runs against the ring. This holds for either winding. For a (0, 0), b (4, 0), c (0, 4) and s
	// (1, 1) the cross products are 4, -4 and 8, so s is inside. A triangle that snapping has
	// collapsed to a line or a point contains nothing.
	bool side = (p_b - p_a).cross(p_s - p_a) > 0;
	if (((p_c - p_a).cross(p_s - p_a) > 0) == side)
		return false;
	return ((p_c - p_b).cross(p_s - p_b) > 0) == side;
}

/* Linking. */

void Navigation2D::_navpoly_link(int p_id) {
	// Builds the search polygons from what the resource holds at this moment and enters them into
	// the shared links. The registration must exist and must not be linked yet, or its polygons
	// would be entered twice.
	ERR_FAIL_COND(!navpoly_map.has(p_id));
	NavMesh &nm = navpoly_map[p_id];
	ERR_FAIL_COND(nm.linked);

	DVector<Vector2> vertices = nm.navigation_polygon->get_vertices();
	int vertex_count = vertices.size();
	if (vertex_count == 0)
		return;
	DVector<Vector2>::Read r = vertices.read();

	int polygon_count = nm.navigation_polygon->get_polygon_count();
	for (int i = 0; i < polygon_count; i++) {
		// The polygon is built inside the list, not copied in afterwards, because the links keep
		// pointers to it and it must already have its final address.
		Polygon &p = nm.polygons.push_back(Polygon())->get();
		p.mesh = &nm;

		DVector<int> indices = nm.navigation_polygon->get_polygon(i);
		int n = indices.size();
		DVector<int>::Read ir = indices.read();
		p.edges.resize(n);

		Vector2 sum;
		float orientation = 0;
		bool valid = true;
		for (int j = 0; j < n; j++) {
			int idx = ir[j];
			int next = ir[(j + 1) % n];
			// The indices are tested again although add_polygon() tested them, since
			// set_vertices() can put in a shorter list later without looking at the polygons.
			if (idx < 0 || idx >= vertex_count || next < 0 || next >= vertex_count) {
				valid = false;
				break;
			}
			Vector2 v = nm.transform.xform(r[idx]);
			sum += v;
			if (!_snap(v, &p.edges[j].key)) {
				valid = false;
				break;
			}
			Vector2 w = nm.transform.xform(r[next]);
			// Sums twice the signed area, positive for a clockwise ring as seen with Y pointing
			// up. The ring (0, 0), (0, 1), (1, 1), (1, 0) adds 0, 2, 0 and 0, so it counts as
			// clockwise. The exact transformed vertices are used, not the snapped ones.
			orientation += (w.x - v.x) * (w.y + v.y);
		}
		p.clockwise = orientation > 0;

		// A rejected polygon is dropped before link_polygon() has seen it, so no link can point at
		// it. The loop goes on with the next polygon of the same resource.
		if (!valid) {
			nm.polygons.erase(nm.polygons.back());
			ERR_CONTINUE(!valid);
		}
		// The mean of the corners, not the centre of the area. The search uses it to estimate the
		// distance left to the end.
		p.centroid = sum / float(n);

		// Comes after the loop over the corners because linking pairs edges by their keys, which
		// must all be set.
		links.link_polygon(&p);
	}
	nm.linked = true;
}

void Navigation2D::_navpoly_unlink(int p_id) {
	ERR_FAIL_COND(!navpoly_map.has(p_id));
	NavMesh &nm = navpoly_map[p_id];
	ERR_FAIL_COND(!nm.linked);

	// Each polygon leaves the links before the list is cleared, since connections hold pointers
	// into these polygons.
	for (List<Polygon>::Element *E = nm.polygons.front(); E; E = E->next())
		links.unlink_polygon(&E->get());
	nm.polygons.clear();
	nm.linked = false;
}

/* Registrations. */

int Navigation2D::navpoly_create(const Ref<NavigationPolygon> &p_navpoly, const Matrix32 &p_xform, Object *p_owner) {
	// Returns the id to use in later calls, or -1 for a null resource. Ids start at 1 and count
	// upwards, and a removed one is not handed out again.
	ERR_FAIL_COND_V(p_navpoly.is_null(), -1);
	int id = next_navpoly_id++;
	NavMesh nm;
	nm.owner = p_owner ? p_owner->get_instance_ID() : 0;
	nm.transform = p_xform;
	nm.navigation_polygon = p_navpoly;
	// The registration goes into the map before it is linked, because each polygon stores a
	// pointer to its NavMesh and that must be the map's element, not this local copy.
	navpoly_map.insert(id, nm);
	_navpoly_link(id);
	return id;
}

void Navigation2D::navpoly_set_transform(int p_id, const Matrix32 &p_xform) {
	ERR_FAIL_COND(!navpoly_map.has(p_id));
	NavMesh &nm = navpoly_map[p_id];
	if (nm.transform == p_xform)
		return;
	// The links are keyed by transformed vertices, so the polygons have to leave under the old
	// transform and be built again under the new one. Linking reads the resource afresh, so edits
	// made to it since the last link take effect here too.
	_navpoly_unlink(p_id);
	nm.transform = p_xform;
	_navpoly_link(p_id);
}

void Navigation2D::navpoly_remove(int p_id) {
	ERR_FAIL_COND(!navpoly_map.has(p_id));
	// Has to come before the erase, which destroys the polygons that the links still point at.
	_navpoly_unlink(p_id);
	navpoly_map.erase(p_id);
}

/* Queries. */

const Navigation2D::Polygon *Navigation2D::_find_containing(const Vector2 &p_point) const {
	for (const Map<int, NavMesh>::Element *M = navpoly_map.front(); M; M = M->next()) {
		if (!M->get().linked)
			continue;
		for (const List<Polygon>::Element *E = M->get().polygons.front(); E; E = E->next()) {
			const Polygon &p = E->get();
			int n = p.edges.size();
			if (n < 3)
				continue;
			// Tests the polygon as a fan of triangles around vertex 0, which covers it exactly
			// when it is convex. The first hit in ascending id order wins where polygons overlap.
			Vector2 a = _grid_vertex(p.edges[0].key);
			for (int i = 2; i < n; i++) {
				if (_is_point_in_triangle(p_point, a, _grid_vertex(p.edges[i - 1].key), _grid_vertex(p.edges[i].key)))
					return &p;
			}
		}
	}
	return nullptr;
}

const Navigation2D::Polygon *Navigation2D::_find_nearest_edge(const Vector2 &p_point, Vector2 *r_closest) const {
	const Polygon *best = nullptr;
	// Holds a squared distance, so edges 1e10 units away or farther are not found. The strict
	// comparison below keeps the first of several equally near edges.
	float best_d = 1e20;
	*r_closest = Vector2();
	for (const Map<int, NavMesh>::Element *M = navpoly_map.front(); M; M = M->next()) {
		if (!M->get().linked)
			continue;
		for (const List<Polygon>::Element *E = M->get().polygons.front(); E; E = E->next()) {
			const Polygon &p = E->get();
			for (int i = 0; i < p.edges.size(); i++) {
				Vector2 c = _edge_closest_point(p, i, p_point);
				float d = c.distance_squared_to(p_point);
				if (d < best_d) {
					best_d = d;
					best = &p;
					*r_closest = c;
				}
			}
		}
	}
	return best;
}

/* The search's steps run from a polygon's entry point to the closest point of
 * the edge it leaves by; the funnel adds each new apex once. */
struct Navigation2D::SearchOps {
	const Navigation2D *navigation;
	Vector2 end_point;

	// Returns what reaching p_to over this edge would cost and leaves the crossing point in
	// p_to.step_point, which enter() makes the entry point once the step is accepted. From entry
	// point (1, 1) at cost 3, a nearest edge point (4, 1) gives 3 + 3 = 6.
	float step(const Polygon &p_from, int p_edge, Polygon &p_to) const {
		p_to.step_point = navigation->_edge_closest_point(p_from, p_edge, p_from.entry_point);
		return p_from.entry_point.distance_to(p_to.step_point) + p_from.cost;
	}
	void enter(Polygon &p_to) const { p_to.entry_point = p_to.step_point; }
	float end_distance(const Polygon &p_polygon) const { return p_polygon.centroid.distance_to(end_point); }

	Vector2 vertex(const Polygon &p_polygon, int p_edge) const { return navigation->_grid_vertex(p_polygon.edges[p_edge].key); }
	bool reversed(const Polygon &p_polygon) const { return p_polygon.clockwise; }
	// Positive when c lies to one side of the line a-b, negative on the other.
	float turn(const Vector2 &p_a, const Vector2 &p_b, const Vector2 &p_c) const {
		return (p_a.x - p_c.x) * (p_b.y - p_c.y) - (p_b.x - p_c.x) * (p_a.y - p_c.y);
	}
	// The limit applies to the squared distance, so points closer than about 0.003 count as the
	// same apex.
	bool is_apex(const Vector2 &p_point, const Vector2 &p_apex) const { return p_point.distance_squared_to(p_apex) < 1e-5; }
	void add_apex(Vector<Vector2> &r_path, const Polygon *p_apex_poly, const Vector2 &p_apex, const Polygon *p_poly) const {
		(void)p_apex_poly;
		(void)p_poly;
		// Reads the last point of the path, so the path must already hold one.
		if (r_path[r_path.size() - 1].distance_to(p_apex) > 1e-5)
			r_path.push_back(p_apex);
	}
	// Written as a negation so that a NaN distance also counts as arrived.
	bool ends_at(const Vector2 &p_last, const Vector2 &p_begin_point) const { return !(p_last.distance_to(p_begin_point) > 1e-5); }

	SearchOps(const Navigation2D *p_navigation, const Vector2 &p_end_point)
	    : navigation(p_navigation), end_point(p_end_point) {}
};

Vector<Vector2> Navigation2D::get_simple_path(const Vector2 &p_start, const Vector2 &p_end, bool p_optimize) {
	Polygon *begin_poly = nullptr;
	Polygon *end_poly = nullptr;
	Vector2 begin_point;
	Vector2 end_point;
	// A distance of 0 doubles as the mark that this end is settled. Later tests skip a settled
	// end.
	float begin_d = 1e20;
	float end_d = 1e20;

	// Containment: the first fan triangle in visiting order wins; every
	// polygon's search state is reset on the way.
	for (Map<int, NavMesh>::Element *M = navpoly_map.front(); M; M = M->next()) {
		if (!M->get().linked)
			continue;
		for (List<Polygon>::Element *E = M->get().polygons.front(); E; E = E->next()) {
			Polygon &p = E->get();
			if (begin_d != 0 || end_d != 0) {
				const Vector<Polygon::Edge> &edges = p.edges;
				int n = edges.size();
				Vector2 a = n ? _grid_vertex(edges[0].key) : Vector2();
				for (int i = 2; i < n; i++) {
					Vector2 b = _grid_vertex(edges[i - 1].key);
					Vector2 c = _grid_vertex(edges[i].key);
					if (begin_d > 0 && _is_point_in_triangle(p_start, a, b, c)) {
						begin_poly = &p;
						begin_point = p_start;
						begin_d = 0;
						if (end_d == 0)
							break;
					}
					if (end_d > 0 && _is_point_in_triangle(p_end, a, b, c)) {
						end_poly = &p;
						end_point = p_end;
						end_d = 0;
						if (begin_d == 0)
							break;
					}
				}
			}
			// Clears the arrival edge left by the previous query. Once both ends are found the
			// loop still runs on for this reset, and the breaks above leave only the fan loop.
			p.entry_edge = -1;
		}
	}

	// An end outside every polygon moves onto the nearest edge.
	if (begin_d != 0 || end_d != 0) {
		// Handles just the ends that no polygon contains. Each moves to the nearest point on any
		// edge, and the first edge wins a tie.
		for (Map<int, NavMesh>::Element *M = navpoly_map.front(); M; M = M->next()) {
			if (!M->get().linked)
				continue;
			for (List<Polygon>::Element *E = M->get().polygons.front(); E; E = E->next()) {
				Polygon &p = E->get();
				for (int i = 0; i < p.edges.size(); i++) {
					if (begin_d > 0) {
						Vector2 c = _edge_closest_point(p, i, p_start);
						float d = c.distance_to(p_start);
						if (d < begin_d) {
							begin_d = d;
							begin_poly = &p;
							begin_point = c;
						}
					}
					if (end_d > 0) {
						Vector2 c = _edge_closest_point(p, i, p_end);
						float d = c.distance_to(p_end);
						if (d < end_d) {
							end_d = d;
							end_poly = &p;
							end_point = c;
						}
					}
				}
			}
		}
	}

	if (!begin_poly || !end_poly)
		return Vector<Vector2>();
	// Inside one convex polygon the straight line is walkable, so no search is needed. The path
	// begins and ends at the points as moved, not as given.
	if (begin_poly == end_poly) {
		Vector<Vector2> path;
		path.push_back(begin_point);
		path.push_back(end_point);
		return path;
	}

	// The search measures from the given start, also when it was moved.
	begin_poly->entry_point = p_start;
	const SearchOps ops(this, end_point);
	// Fails when no chain of linked edges joins the two polygons. The caller then gets an empty
	// path, the same result as with nothing registered.
	if (!search.search(begin_poly, end_poly, ops))
		return Vector<Vector2>();
	return NavigationSearch<Polygon>::path(begin_poly, begin_point, end_poly, end_point, p_optimize, ops);
}

Vector2 Navigation2D::get_closest_point(const Vector2 &p_point) const {
	// A covered point is its own closest point and comes back unchanged. Otherwise the answer lies
	// on a grid edge, or is the zero vector when no polygon is linked.
	if (_find_containing(p_point))
		return p_point;
	Vector2 closest;
	_find_nearest_edge(p_point, &closest);
	return closest;
}

Object *Navigation2D::get_closest_point_owner(const Vector2 &p_point) const {
	// Picks the polygon in the same order as get_closest_point(), containing first and nearest
	// edge second, so both methods answer for the same polygon.
	const Polygon *p = _find_containing(p_point);
	if (!p) {
		Vector2 closest;
		p = _find_nearest_edge(p_point, &closest);
	}
	if (!p || !p->mesh->owner)
		return nullptr;
	// The stored value is an instance ID, so an owner that has been freed since yields null
	// instead of a dangling pointer.
	return ObjectDB::get_instance(p->mesh->owner);
}

void Navigation2D::_bind_methods() {
	// The empty default lets scripts leave out the owner, which is then stored as 0.
	ObjectTypeDB::bind_method("navpoly_create", &Navigation2D::navpoly_create, Variant());
	ObjectTypeDB::bind_method("navpoly_set_transform", &Navigation2D::navpoly_set_transform);
	ObjectTypeDB::bind_method("navpoly_remove", &Navigation2D::navpoly_remove);
	ObjectTypeDB::bind_method("get_simple_path", &Navigation2D::get_simple_path, true);
	ObjectTypeDB::bind_method("get_closest_point", &Navigation2D::get_closest_point);
	ObjectTypeDB::bind_method("get_closest_point_owner", &Navigation2D::get_closest_point_owner);
}
