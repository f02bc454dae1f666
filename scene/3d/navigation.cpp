/* Navigation: vertex keys, linking registrations into the shared edge graph,
 * and the queries. The path query finds the begin and end polygons by their
 * nearest faces, runs a best-first search whose open list is scanned in full
 * for each pick and stops when the end polygon is first reached, then walks
 * the entry edges back from the end through midpoints or through a funnel
 * that clips the straight stretches against the portals it crosses. */
#include "scene/3d/navigation.h"

#include <cmath>

#include "core/object_type_db.h"
#include "core/print_string.h"

/* Vertex keys. Cell indices wrap into their fields, as far positions share
 * keys with near ones; a cell that is not finite makes no key. */

static bool _cell_bits(float p_coord, float p_cell_size, uint32_t *r_bits) {
	double c = Math::floor(double(p_coord / p_cell_size));
	if (!std::isfinite(c))
		return false;
	// Modulo 2^32 on the exact integer, so no float-to-int conversion overflows.
	double w = std::fmod(c, 4294967296.0);
	if (w < 0)
		w += 4294967296.0;
	*r_bits = uint32_t(w);
	return true;
}

static float _field(uint64_t p_bits, int p_width) {
	int64_t v = int64_t(p_bits & ((uint64_t(1) << p_width) - 1));
	if (v & (int64_t(1) << (p_width - 1)))
		v -= int64_t(1) << p_width;
	return float(v);
}

bool Navigation::_vertex_key(const Vector3 &p_point, VertexKey *r_key) const {
	uint32_t x, y, z;
	if (!_cell_bits(p_point.x, cell_size, &x) || !_cell_bits(p_point.y, cell_size, &y) || !_cell_bits(p_point.z, cell_size, &z))
		return false;
	*r_key = (uint64_t(x) & 0x1FFFFF) | ((uint64_t(y) & 0x3FFFFF) << 21) | (uint64_t(z) << 43);
	return true;
}

Vector3 Navigation::_vertex(const Polygon &p_polygon, int p_edge) const {
	VertexKey key = p_polygon.edges[p_edge].key;
	return Vector3(_field(key, 21) * cell_size, _field(key >> 21, 22) * cell_size, _field(key >> 43, 21) * cell_size);
}

/* The nearest face to one point, as a walk over every face would find it:
 * strictly nearer faces replace the best, so of equally near faces the first
 * in the walk wins. A polygon whose bounds are farther than the best so far
 * holds no face that could replace it (a face's closest point lies on the
 * face, within a rounding of its coordinates), so its faces are not
 * visited. */
void Navigation::NearestFace::visit(const Polygon &p_polygon) {
	const int n = p_polygon.edges.size();
	if (n < 3)
		return;
	const Vector3 &lo = p_polygon.bounds_min;
	const Vector3 &hi = p_polygon.bounds_max;
	double dx = MAX(MAX(double(lo.x) - point.x, double(point.x) - hi.x), 0.0);
	double dy = MAX(MAX(double(lo.y) - point.y, double(point.y) - hi.y), 0.0);
	double dz = MAX(MAX(double(lo.z) - point.z, double(point.z) - hi.z), 0.0);
	double reach = MAX(MAX(MAX(Math::abs(lo.x), Math::abs(hi.x)), MAX(Math::abs(lo.y), Math::abs(hi.y))), MAX(Math::abs(lo.z), Math::abs(hi.z)));
	double slack = 1e-5 * (1.0 + MAX(reach, magnitude));
	if (std::sqrt(dx * dx + dy * dy + dz * dz) - slack > double(best))
		return;
	Vector3 first = navigation->_vertex(p_polygon, 0);
	Vector3 previous = navigation->_vertex(p_polygon, 1);
	for (int i = 2; i < n; i++) {
		Vector3 current = navigation->_vertex(p_polygon, i);
		Face3 f(first, previous, current);
		previous = current;
		Vector3 c = f.get_closest_point_to(point);
		float d = point.distance_to(c);
		if (d < best) {
			best = d;
			closest = c;
			face = f;
			polygon = &p_polygon;
		}
	}
}

Navigation::NearestFace::NearestFace(const Navigation *p_navigation, const Vector3 &p_point) {
	navigation = p_navigation;
	point = p_point;
	magnitude = MAX(MAX(Math::abs(double(p_point.x)), Math::abs(double(p_point.y))), Math::abs(double(p_point.z)));
}

Navigation::NearestFace Navigation::_nearest_face(const Vector3 &p_point) const {
	NearestFace nearest(this, p_point);
	for (const Map<int, NavMesh>::Element *M = navmesh_map.front(); M; M = M->next()) {
		if (!M->get().linked)
			continue;
		for (const List<Polygon>::Element *E = M->get().polygons.front(); E; E = E->next())
			nearest.visit(E->get());
	}
	return nearest;
}

/* Linking. */

void Navigation::_navmesh_link(int p_id) {
	ERR_FAIL_COND(!navmesh_map.has(p_id));
	NavMesh &nm = navmesh_map[p_id];
	ERR_FAIL_COND(nm.linked);

	print_line("LINK");

	DVector<Vector3> vertices = nm.mesh->get_vertices();
	const int vertex_count = vertices.size();
	if (vertex_count == 0)
		return;
	DVector<Vector3>::Read r = vertices.read();

	const int polygon_count = nm.mesh->get_polygon_count();
	for (int i = 0; i < polygon_count; i++) {
		Polygon &p = nm.polygons.push_back(Polygon())->get();
		p.record = &nm;

		Vector<int> indices = nm.mesh->get_polygon(i);
		const int n = indices.size();
		p.edges.resize(n);

		Vector3 sum;
		Vector3 before_previous;
		Vector3 previous;
		float winding = 0;
		bool valid = true;
		for (int j = 0; j < n; j++) {
			int idx = indices[j];
			if (idx < 0 || idx >= vertex_count) {
				valid = false;
				break;
			}
			Vector3 v = nm.transform.xform(r[idx]);
			if (!_vertex_key(v, &p.edges[j].key)) {
				valid = false;
				break;
			}
			sum += v;
			if (j >= 2)
				winding += up_vector.dot((previous - before_previous).cross(v - before_previous));
			before_previous = previous;
			previous = v;
		}
		if (!valid) {
			nm.polygons.erase(nm.polygons.back());
			ERR_CONTINUE(!valid);
		}
		p.counter_clockwise = winding > 0;
		if (n > 0) {
			p.bounds_min = p.bounds_max = _vertex(p, 0);
			for (int j = 1; j < n; j++) {
				Vector3 v = _vertex(p, j);
				p.bounds_min = Vector3(MIN(p.bounds_min.x, v.x), MIN(p.bounds_min.y, v.y), MIN(p.bounds_min.z, v.z));
				p.bounds_max = Vector3(MAX(p.bounds_max.x, v.x), MAX(p.bounds_max.y, v.y), MAX(p.bounds_max.z, v.z));
			}
		}
		if (n > 0)
			p.center = sum * (1.0f / n);

		links.link_polygon(&p);
	}
	nm.linked = true;
}

void Navigation::_navmesh_unlink(int p_id) {
	ERR_FAIL_COND(!navmesh_map.has(p_id));
	NavMesh &nm = navmesh_map[p_id];
	ERR_FAIL_COND(!nm.linked);

	print_line("UNLINK");

	for (List<Polygon>::Element *E = nm.polygons.front(); E; E = E->next())
		links.unlink_polygon(&E->get());
	nm.polygons.clear();
	nm.linked = false;
}

/* Registrations. */

int Navigation::navmesh_create(const Ref<NavigationMesh> &p_mesh, const Transform &p_xform, Object *p_owner) {
	// 0 names no record: ids start at 1.
	ERR_FAIL_COND_V(p_mesh.is_null(), 0);
	int id = next_id++;
	NavMesh nm;
	nm.owner = p_owner ? p_owner->get_instance_ID() : 0;
	nm.transform = p_xform;
	nm.mesh = p_mesh;
	navmesh_map.insert(id, nm);
	_navmesh_link(id);
	return id;
}

void Navigation::navmesh_set_transform(int p_id, const Transform &p_xform) {
	ERR_FAIL_COND(!navmesh_map.has(p_id));
	NavMesh &nm = navmesh_map[p_id];
	if (nm.transform == p_xform)
		return;
	_navmesh_unlink(p_id);
	nm.transform = p_xform;
	_navmesh_link(p_id);
}

void Navigation::navmesh_remove(int p_id) {
	ERR_FAIL_COND(!navmesh_map.has(p_id));
	_navmesh_unlink(p_id);
	navmesh_map.erase(p_id);
}

/* Queries. */

void Navigation::_clip_path(Vector<Vector3> &r_path, const Polygon *p_from_poly, const Vector3 &p_to_point, const Polygon *p_to_poly) const {
	Vector3 from = r_path[r_path.size() - 1];
	if (double(from.distance_to(p_to_point)) < 0.00001)
		return;
	Vector3 normal = (from - p_to_point).cross(up_vector);
	if (normal == Vector3())
		return;
	real_t length = normal.length();
	if (length != 0)
		normal *= 1.0f / length;
	Plane cut(normal, normal.dot(from));

	const Polygon *from_poly = p_from_poly;
	while (from_poly != p_to_poly) {
		int e = from_poly->entry_edge;
		int n = from_poly->edges.size();
		ERR_FAIL_INDEX(e, n);
		Vector3 a = _vertex(*from_poly, e);
		Vector3 b = _vertex(*from_poly, (e + 1) % n);
		from_poly = from_poly->edges[e].neighbor;
		ERR_FAIL_COND(!from_poly);
		Vector3 h;
		if (double(a.distance_to(b)) > 0.00001 && cut.intersects_segment(a, b, &h)) {
			if (double(h.distance_to(p_to_point)) > 0.00001 && double(h.distance_to(r_path[r_path.size() - 1])) > 0.00001)
				r_path.push_back(h);
		}
	}
}

/* The search's steps run center to center; the funnel turns about the up
 * vector, and each new apex first adds where the straight line to it crosses
 * the entry edges it passes. */
struct Navigation::SearchOps {
	const Navigation *navigation;
	Vector3 end_point;

	float step(const Polygon &p_from, int p_edge, Polygon &p_to) const {
		(void)p_edge;
		return p_from.center.distance_to(p_to.center) + p_from.cost;
	}
	void enter(Polygon &p_to) const { (void)p_to; }
	float end_distance(const Polygon &p_polygon) const { return p_polygon.center.distance_to(end_point); }

	Vector3 vertex(const Polygon &p_polygon, int p_edge) const { return navigation->_vertex(p_polygon, p_edge); }
	bool reversed(const Polygon &p_polygon) const { return p_polygon.counter_clockwise; }
	float turn(const Vector3 &p_a, const Vector3 &p_b, const Vector3 &p_c) const {
		return (p_a - p_c).cross(p_a - p_b).dot(navigation->up_vector);
	}
	bool is_apex(const Vector3 &p_point, const Vector3 &p_apex) const { return p_point == p_apex; }
	void add_apex(Vector<Vector3> &r_path, const Polygon *p_apex_poly, const Vector3 &p_apex, const Polygon *p_poly) const {
		navigation->_clip_path(r_path, p_apex_poly, p_apex, p_poly);
		r_path.push_back(p_apex);
	}
	bool ends_at(const Vector3 &p_last, const Vector3 &p_begin_point) const { return !(p_last != p_begin_point); }

	SearchOps(const Navigation *p_navigation, const Vector3 &p_end_point)
	    : navigation(p_navigation), end_point(p_end_point) {}
};

Vector<Vector3> Navigation::get_simple_path(const Vector3 &p_start, const Vector3 &p_end, bool p_optimize) {
	// The nearest faces to both ends; every polygon's search state is reset
	// on the way.
	NearestFace begin(this, p_start);
	NearestFace end(this, p_end);
	for (Map<int, NavMesh>::Element *M = navmesh_map.front(); M; M = M->next()) {
		if (!M->get().linked)
			continue;
		for (List<Polygon>::Element *E = M->get().polygons.front(); E; E = E->next()) {
			Polygon &p = E->get();
			begin.visit(p);
			end.visit(p);
			p.entry_edge = -1;
		}
	}
	// The walk hands out the polygons it was given, which it may change.
	Polygon *begin_poly = const_cast<Polygon *>(begin.polygon);
	Polygon *end_poly = const_cast<Polygon *>(end.polygon);
	const Vector3 begin_point = begin.closest;
	const Vector3 end_point = end.closest;

	if (!begin_poly || !end_poly)
		return Vector<Vector3>();
	if (begin_poly == end_poly) {
		Vector<Vector3> path;
		path.push_back(begin_point);
		path.push_back(end_point);
		return path;
	}

	const SearchOps ops(this, end_point);
	if (!search.search(begin_poly, end_poly, ops))
		return Vector<Vector3>();
	return NavigationSearch<Polygon>::path(begin_poly, begin_point, end_poly, end_point, p_optimize, ops);
}

/* The closest points between segments p1-p2 and q1-q2: a on the first, b on
 * the second. A parameter that is not a number clamps to 0. */
static void _segment_closest_points(const Vector3 &p_p1, const Vector3 &p_p2, const Vector3 &p_q1, const Vector3 &p_q2, Vector3 *r_a, Vector3 *r_b) {
	auto D = [](const Vector3 &w, const Vector3 &x, const Vector3 &y, const Vector3 &z) { return (w - x).dot(y - z); };
	float d_pq_qq = D(p_p1, p_q1, p_q2, p_q1);
	float d_qq_pp = D(p_q2, p_q1, p_p2, p_p1);
	float d_pq_pp = D(p_p1, p_q1, p_p2, p_p1);
	float d_qq_qq = D(p_q2, p_q1, p_q2, p_q1);
	float d_pp_pp = D(p_p2, p_p1, p_p2, p_p1);
	float mua = (d_pq_qq * d_qq_pp - d_pq_pp * d_qq_qq) / (d_pp_pp * d_qq_qq - d_qq_pp * d_qq_pp);
	float mub = (d_pq_qq + mua * d_qq_pp) / d_qq_qq;
	mua = mua > 0 ? mua : 0;
	mua = mua < 1 ? mua : 1;
	mub = mub > 0 ? mub : 0;
	mub = mub < 1 ? mub : 1;
	*r_a = p_p1 + (p_p2 - p_p1) * mua;
	*r_b = p_q1 + (p_q2 - p_q1) * mub;
}

Vector3 Navigation::get_closest_point_to_segment(const Vector3 &p_from, const Vector3 &p_to, bool p_use_collision) const {
	bool hit = p_use_collision;
	float best = 1e20;
	Vector3 result;
	for (const Map<int, NavMesh>::Element *M = navmesh_map.front(); M; M = M->next()) {
		if (!M->get().linked)
			continue;
		for (const List<Polygon>::Element *E = M->get().polygons.front(); E; E = E->next()) {
			const Polygon &p = E->get();
			const int n = p.edges.size();
			for (int i = 2; i < n; i++) {
				Face3 face(_vertex(p, 0), _vertex(p, i - 1), _vertex(p, i));
				Vector3 h;
				if (!face.intersects_segment(p_from, p_to, &h))
					continue;
				float d = p_from.distance_to(h);
				if (!hit) {
					result = h;
					best = d;
					hit = true;
				} else if (d < best) {
					result = h;
					best = d;
				}
			}
			if (hit)
				continue;
			for (int j = 0; j < n; j++) {
				Vector3 a, b;
				_segment_closest_points(p_from, p_to, _vertex(p, j), _vertex(p, (j + 1) % n), &a, &b);
				float d = a.distance_to(b);
				if (d < best) {
					best = d;
					result = b;
				}
			}
		}
	}
	return result;
}

Vector3 Navigation::get_closest_point(const Vector3 &p_point) const {
	return _nearest_face(p_point).closest;
}

Vector3 Navigation::get_closest_point_normal(const Vector3 &p_point) const {
	NearestFace nearest = _nearest_face(p_point);
	return nearest.polygon ? nearest.face.get_plane(CLOCKWISE).normal : Vector3();
}

Object *Navigation::get_closest_point_owner(const Vector3 &p_point) const {
	NearestFace nearest = _nearest_face(p_point);
	if (!nearest.polygon || !nearest.polygon->record->owner)
		return nullptr;
	return ObjectDB::get_instance(nearest.polygon->record->owner);
}

void Navigation::set_up_vector(const Vector3 &p_up) {
	up_vector = p_up;
}

Vector3 Navigation::get_up_vector() const {
	return up_vector;
}

void Navigation::_bind_methods() {
	ObjectTypeDB::bind_method("navmesh_create", &Navigation::navmesh_create, Variant());
	ObjectTypeDB::bind_method("navmesh_set_transform", &Navigation::navmesh_set_transform);
	ObjectTypeDB::bind_method("navmesh_remove", &Navigation::navmesh_remove);
	ObjectTypeDB::bind_method("get_simple_path", &Navigation::get_simple_path, true);
	ObjectTypeDB::bind_method("get_closest_point_to_segment", &Navigation::get_closest_point_to_segment, false);
	ObjectTypeDB::bind_method("get_closest_point", &Navigation::get_closest_point);
	ObjectTypeDB::bind_method("get_closest_point_normal", &Navigation::get_closest_point_normal);
	ObjectTypeDB::bind_method("get_closest_point_owner", &Navigation::get_closest_point_owner);
	ObjectTypeDB::bind_method("set_up_vector", &Navigation::set_up_vector);
	ObjectTypeDB::bind_method("get_up_vector", &Navigation::get_up_vector);

	ObjectTypeDB::add_property("Navigation", PropertyInfo(Variant::VECTOR3, "up_vector"), "set_up_vector", "get_up_vector");
}
