/* AStar: the graph edits, the nearest-point queries and the search. The open
 * list is an intrusive, unsorted list scanned in full for its cheapest point,
 * newest first, so nothing is allocated per point. A point's weight scale
 * multiplies the whole cost of reaching it, and once more in the choice of the
 * next point. */
#include "core/math/a_star.h"

namespace {

/* The squares summed in single precision, the root taken in double. */
_FORCE_INLINE_ real_t _distance(const Vector3 &p_a, const Vector3 &p_b) {
	return p_a.distance_to(p_b);
}

template <class T>
void _erase_first(Vector<T> &p_vector, const T &p_value) {
	int idx = p_vector.find(p_value);
	if (idx >= 0)
		p_vector.remove(idx);
}

} // namespace

int AStar::get_available_point_id() const {
	if (points.empty())
		return 1;
	// Past the largest id there is no next one: the unsigned step keeps the
	// arithmetic defined, and the negative result is refused by add_point.
	return (int)((uint32_t)points.back()->key() + 1u);
}

void AStar::add_point(int p_id, const Vector3 &p_pos, real_t p_weight_scale) {
	ERR_FAIL_COND(p_id<0);

	Map<int, Point *>::Element *E = points.find(p_id);
	if (E) {
		E->get()->pos = p_pos;
		E->get()->weight_scale = p_weight_scale;
		return;
	}

	Point *pt = memnew(Point);
	ERR_FAIL_COND(!pt);
	pt->id = p_id;
	pt->pos = p_pos;
	pt->weight_scale = p_weight_scale;
	pt->prev_point = nullptr;
	pt->last_pass = 0;
	points.insert(p_id, pt);
}

Vector3 AStar::get_point_pos(int p_id) const {
	ERR_FAIL_COND_V(!points.has(p_id), Vector3());
	return points.find(p_id)->get()->pos;
}

real_t AStar::get_point_weight_scale(int p_id) const {
	ERR_FAIL_COND_V(!points.has(p_id), 0);
	return points.find(p_id)->get()->weight_scale;
}

void AStar::remove_point(int p_id) {
	ERR_FAIL_COND(!points.has(p_id));

	Map<int, Point *>::Element *E = points.find(p_id);
	Point *p = E->get();
	for (int i = 0; i < p->neighbours.size(); i++) {
		Point *other = p->neighbours[i];
		segments.erase(Segment(p_id, other->id));
		_erase_first(other->neighbours, p);
	}

	memdelete(p);
	points.erase(E);
}

void AStar::connect_points(int p_id, int p_with_id) {
	ERR_FAIL_COND(!points.has(p_id));
	ERR_FAIL_COND(!points.has(p_with_id));
	ERR_FAIL_COND(p_id==p_with_id);

	Segment s(p_id, p_with_id);
	if (segments.has(s))
		return; // a second copy in the neighbour lists would outlive a disconnect

	Point *a = points.find(p_id)->get();
	Point *b = points.find(p_with_id)->get();
	a->neighbours.push_back(b);
	b->neighbours.push_back(a);

	s.from_point = s.from == p_id ? a : b;
	s.to_point = s.from == p_id ? b : a;
	segments.insert(s);
}

void AStar::disconnect_points(int p_id, int p_with_id) {
	Segment s(p_id, p_with_id);
	ERR_FAIL_COND(!segments.has(s));

	Set<Segment>::Element *E = segments.find(s);
	Point *a = E->get().from_point;
	Point *b = E->get().to_point;
	segments.erase(E);

	_erase_first(a->neighbours, b);
	_erase_first(b->neighbours, a);
}

bool AStar::are_points_connected(int p_id, int p_with_id) const {
	return segments.has(Segment(p_id, p_with_id));
}

void AStar::clear() {
	for (Map<int, Point *>::Element *E = points.front(); E; E = E->next())
		memdelete(E->get());
	segments.clear();
	points.clear();
}

int AStar::get_closest_point(const Vector3 &p_point) const {
	int closest_id = -1;
	real_t closest_dist = 1e20;

	for (const Map<int, Point *>::Element *E = points.front(); E; E = E->next()) {
		real_t d = p_point.distance_squared_to(E->get()->pos);
		if (closest_id < 0 || d < closest_dist) {
			closest_dist = d;
			closest_id = E->key();
		}
	}
	return closest_id;
}

Vector3 AStar::get_closest_pos_in_segment(const Vector3 &p_point) const {
	real_t closest_dist = 1e20;
	bool found = false;
	Vector3 closest_point;

	for (const Set<Segment>::Element *E = segments.front(); E; E = E->next()) {
		const Vector3 &a = E->get().from_point->pos;
		const Vector3 &b = E->get().to_point->pos;

		Vector3 p;
		real_t l = a.distance_to(b);
		if ((double)l < 1e-10) {
			p = a; // both ends in one place
		} else {
			Vector3 n = (b - a) * (1.0 / l);
			real_t d = n.dot(p_point - a);
			if (d <= 0.0)
				p = a;
			else if (d >= l)
				p = b;
			else
				p = a + n * d;
		}

		real_t dist = p_point.distance_squared_to(p);
		if (!found || dist < closest_dist) {
			closest_point = p;
			closest_dist = dist;
			found = true;
		}
	}
	return closest_point;
}

bool AStar::_solve(Point *p_begin_point, Point *p_end_point) {
	pass++;

	SelfList<Point>::List open_list;
	bool found_route = false;

	for (int i = 0; i < p_begin_point->neighbours.size() && !found_route; i++) {
		Point *n = p_begin_point->neighbours[i];
		n->prev_point = p_begin_point;
		n->distance = _distance(p_begin_point->pos, n->pos) * n->weight_scale;
		n->last_pass = pass;
		open_list.add(&n->list);
		found_route = n == p_end_point;
	}

	while (!found_route && open_list.first()) {
		// The cheapest open point; among equal costs the newest.
		SelfList<Point> *cheapest = nullptr;
		real_t cheapest_cost = 1e30;
		for (SelfList<Point> *E = open_list.first(); E; E = E->next()) {
			Point *p = E->owner();
			real_t cost = (p->distance + _distance(p->pos, p_end_point->pos)) * p->weight_scale;
			if (cost < cheapest_cost) {
				cheapest = E;
				cheapest_cost = cost;
			}
		}
		if (!cheapest)
			break; // every cost is beyond the start value or not a number: no way on

		Point *p = cheapest->owner();
		for (int i = 0; i < p->neighbours.size(); i++) {
			Point *e = p->neighbours[i];
			real_t cost = (_distance(p->pos, e->pos) + p->distance) * e->weight_scale;

			if (e->last_pass == pass) {
				// Reached before in this search, open or closed: only a cheaper
				// route changes it, and it is not opened again.
				if (e->distance > cost) {
					e->prev_point = p;
					e->distance = cost;
				}
				continue;
			}

			e->prev_point = p;
			e->distance = cost;
			e->last_pass = pass;
			open_list.add(&e->list);
			if (e == p_end_point) {
				found_route = true;
				break;
			}
		}

		if (!found_route)
			open_list.remove(cheapest);
	}

	while (open_list.first())
		open_list.remove(open_list.first());

	return found_route;
}

template <class R, class Value>
DVector<R> AStar::_route(Point *p_begin_point, Point *p_end_point, const Value &p_value) const {
	// With weight scales below 1 a cheaper route found later can turn the
	// predecessor links into a loop that misses the start: the walk is
	// bounded by the number of points.
	int pc = 1;
	for (Point *p = p_end_point; p != p_begin_point; p = p->prev_point) {
		pc++;
		ERR_FAIL_COND_V(pc > points.size() || !p->prev_point, DVector<R>());
	}

	DVector<R> path;
	ERR_FAIL_COND_V(path.resize(pc) != OK, DVector<R>());
	{
		typename DVector<R>::Write w = path.write();
		Point *p = p_end_point;
		for (int idx = pc - 1; idx > 0; idx--) {
			w[idx] = p_value(p);
			p = p->prev_point;
		}
		w[0] = p_value(p_begin_point);
	}
	return path;
}

DVector<Vector3> AStar::get_point_path(int p_from_id, int p_to_id) {
	ERR_FAIL_COND_V(!points.has(p_from_id), DVector<Vector3>());
	ERR_FAIL_COND_V(!points.has(p_to_id), DVector<Vector3>());

	pass++;

	Point *a = points.find(p_from_id)->get();
	Point *b = points.find(p_to_id)->get();

	// From a point to itself the route is that point alone: nothing to solve.
	if (a != b && !_solve(a, b))
		return DVector<Vector3>();

	return _route<Vector3>(a, b, [](const Point *p_point) { return p_point->pos; });
}

DVector<int> AStar::get_id_path(int p_from_id, int p_to_id) {
	ERR_FAIL_COND_V(!points.has(p_from_id), DVector<int>());
	ERR_FAIL_COND_V(!points.has(p_to_id), DVector<int>());

	pass++;

	Point *a = points.find(p_from_id)->get();
	Point *b = points.find(p_to_id)->get();

	// From a point to itself the route is that point alone: nothing to solve.
	if (a != b && !_solve(a, b))
		return DVector<int>();

	return _route<int>(a, b, [](const Point *p_point) { return p_point->id; });
}

void AStar::_bind_methods() {
	ObjectTypeDB::bind_method("get_available_point_id", &AStar::get_available_point_id);
	ObjectTypeDB::bind_method("add_point", &AStar::add_point, 1.0);
	ObjectTypeDB::bind_method("get_point_pos", &AStar::get_point_pos);
	ObjectTypeDB::bind_method("get_point_weight_scale", &AStar::get_point_weight_scale);
	ObjectTypeDB::bind_method("remove_point", &AStar::remove_point);
	ObjectTypeDB::bind_method("connect_points", &AStar::connect_points);
	ObjectTypeDB::bind_method("disconnect_points", &AStar::disconnect_points);
	ObjectTypeDB::bind_method("are_points_connected", &AStar::are_points_connected);
	ObjectTypeDB::bind_method("clear", &AStar::clear);
	ObjectTypeDB::bind_method("get_closest_point", &AStar::get_closest_point);
	ObjectTypeDB::bind_method("get_closest_pos_in_segment", &AStar::get_closest_pos_in_segment);
	ObjectTypeDB::bind_method("get_point_path", &AStar::get_point_path);
	ObjectTypeDB::bind_method("get_id_path", &AStar::get_id_path);
}

AStar::AStar() {
	pass = 1;
}

AStar::~AStar() {
	pass = 1;
	clear();
}
