/* PolygonPathFinder: the visibility graph, the inside test by crossings on the
 * way to the outside point, and a best-first search that stops when the end
 * is first reached (so the route is the first found, not always the
 * shortest). Loading checks every stored index before it takes anything, and
 * places the outside point again from the loaded points. */
#include "scene/resources/polygon_path_finder.h"

#include "core/math/geometry.h"
#include "core/object_type_db.h"
#include "core/print_string.h"

// Rebuilds segments from edges and the current point positions, one entry per edge in set order.
// The crossing tests read only this flat copy, so it must be made again whenever an edge is added
// or removed or a point moves; setup and _set_data both do so before they return.
void PolygonPathFinder::_flatten_edges() {
	segments.resize(edges.size());
	int i = 0;
	for (const Set<Edge>::Element *E = edges.front(); E; E = E->next(), i++) {
		Segment &s = segments[i];
		s.edge = E->get();
		s.from = points[s.edge.points[0]].pos;
		s.to = points[s.edge.points[1]].pos;
	}
}

static bool _crosses(const Vector2 &p_edge_from, const Vector2 &p_edge_to, const Vector2 &p_from, const Vector2 &p_to) {
	return Geometry::segment_intersects_segment_2d(p_edge_from, p_edge_to, p_from, p_to, nullptr);
}

// Counts how many edges the way from the point to outside_point crosses; an odd count means
// inside. For a square from (0, 0) to (10, 10) and an outside point at (35, 40), (5, 5) crosses
// the side y = 10 only, so it is inside; (-5, 5) crosses x = 0 and then y = 10, two in all, so it
// is outside.
bool PolygonPathFinder::is_point_inside(const Vector2 &p_point) const {
	int crosses = 0;
	const Segment *seg = segments.ptr();
	for (int i = 0; i < segments.size(); i++) {
		if (_crosses(seg[i].from, seg[i].to, p_point, outside_point))
			crosses++;
	}
	return crosses & 1;
}

// Takes the largest x and the largest y among the first p_point_count points and moves beyond
// both, so the result lies outside any outline drawn through them. The count leaves out the two
// scratch slots at the end of points. Positions must be in place before the call, and
// is_point_inside is of no use until after it.
void PolygonPathFinder::_place_outside_point(int p_point_count) {
	for (int i = 0; i < p_point_count; i++) {
		const Vector2 &p = points[i].pos;
		if (i == 0) {
			outside_point = p;
		} else {
			outside_point.x = MAX(p.x, outside_point.x);
			outside_point.y = MAX(p.y, outside_point.y);
		}
	}
	// Random, so that no vertex lies exactly on the way to it.
	outside_point.x = double(outside_point.x) + 20.451 + Math::randf() * 10.2039;
	outside_point.y = double(outside_point.y) + 21.193 + Math::randf() * 12.5412;
}

void PolygonPathFinder::setup(const Vector<Vector2> &p_points, const Vector<int> &p_connections) {
	// Checked before anything is cleared, so an odd list leaves the finder as it was.
	ERR_FAIL_COND_SQUEEZED(p_connections.size() & 1);

	points.clear();
	edges.clear();
	int point_count = p_points.size();
	// The two extra slots at the end stand for the start and the end of a search in find_path.
	// Given points keep their own indices, and everything that counts real points uses the size
	// less 2.
	points.resize(point_count + 2);
	bounds = Rect2();

	for (int i = 0; i < point_count; i++) {
		points[i].pos = p_points[i];
		points[i].penalty = 0;
		if (i == 0)
			bounds.pos = p_points[i];
		else
			bounds.expand_to(p_points[i]);
	}
	_place_outside_point(point_count);

	for (int i = 0; i < p_connections.size(); i += 2) {
		Edge e(p_connections[i], p_connections[i + 1]);
		if (e.points[0] < 0 || e.points[1] >= point_count)
			_flatten_edges(); // the pairs read so far stay
		ERR_FAIL_INDEX(e.points[0], point_count);
		ERR_FAIL_INDEX(e.points[1], point_count);
		points[e.points[0]].connections.insert(e.points[1]);
		points[e.points[1]].connections.insert(e.points[0]);
		edges.insert(e);
	}
	_flatten_edges();

	const Vector<Point> &held = points;
	const Segment *seg = segments.ptr();
	int segment_count = segments.size();
	// Links every pair of points that see each other, so that find_path only has to connect its
	// two ends. Pairs joined by an edge were linked above. In a square with edges 0-1, 1-2, 2-3
	// and 3-0, the pair 0 and 2 has its midpoint inside and every edge touches one of the two, so
	// the diagonal is linked.
	for (int i = 0; i < point_count - 1; i++) {
		for (int j = i + 1; j < point_count; j++) {
			if (edges.has(Edge(i, j)))
				continue;
			const Vector2 &a = held[i].pos;
			const Vector2 &b = held[j].pos;
			// A line across a notch in the outline may cross no edge and still run outside, which
			// the midpoint shows. Halving before adding keeps the sum of two large coordinates
			// from overflowing.
			if (!is_point_inside(a * 0.5 + b * 0.5))
				continue;
			bool valid = true;
			for (int k = 0; k < segment_count; k++) {
				const Edge &e = seg[k].edge;
				if (e.touches(i) || e.touches(j))
					continue;
				if (_crosses(seg[k].from, seg[k].to, a, b)) {
					valid = false;
					break;
				}
			}
			if (valid) {
				points[i].connections.insert(j);
				points[j].connections.insert(i);
			}
		}
	}
}

// Returns the nearest point on any edge, the earlier segment winning a tie. r_edge may be null and
// is left alone when nothing is found; r_distance must be given and receives the squared distance.
// Without a segment closer than the starting limit it stays exactly 1e20f, which get_closest_point
// tests for.
Vector2 PolygonPathFinder::_closest_edge_point(const Vector2 &p_point, Edge *r_edge, float *r_distance) const {
	float closest_dist = 1e20f;
	Vector2 closest;
	for (int i = 0; i < segments.size(); i++) {
		const Segment &s = segments[i];
		Vector2 segment[2] = { s.from, s.to };
		Vector2 c = Geometry::get_closest_point_to_segment_2d(p_point, segment);
		float d = p_point.distance_squared_to(c);
		if (d < closest_dist) {
			closest_dist = d;
			closest = c;
			if (r_edge)
				*r_edge = s.edge;
		}
	}
	*r_distance = closest_dist;
	return closest;
}

// Tells whether an edge must not block the sight of an end that was moved onto p_landed: the
// landed edge itself, or, when the end fell exactly on one of its corners, the other edges meeting
// at that corner. An end that was not moved has negative indices in p_landed, which the loop
// passes over.
bool PolygonPathFinder::_holds_end(const Edge &p_edge, const Vector2 &p_end, const Edge &p_landed) const {
	if (p_edge == p_landed)
		return true;
	for (int point : p_landed.points) {
		if (point >= 0 && p_edge.touches(point) && points[point].pos == p_end)
			return true;
	}
	return false;
}

// Tries the straight line first, then searches the links made by setup or _set_data. The search
// keeps its state in points itself, so two calls on one finder must not overlap, and the links to
// the scratch slots have to be taken out again before returning. The result runs from start to
// end, both possibly moved, and is empty when there is no route.
Vector<Vector2> PolygonPathFinder::find_path(const Vector2 &p_from, const Vector2 &p_to) {
	Vector<Vector2> path;

	// Ends outside the region move onto the outline. The edges they then lie
	// on do not block their sight; every other edge does, those meeting
	// theirs at a concave corner too, or the sight line would cut the corner
	// outside the region.
	Vector2 from = p_from;
	Vector2 to = p_to;
	Edge ignore_from_edge;
	Edge ignore_to_edge;
	float unused;
	if (!is_point_inside(from))
		from = _closest_edge_point(from, &ignore_from_edge, &unused);
	if (!is_point_inside(to))
		to = _closest_edge_point(to, &ignore_to_edge, &unused);
	const bool from_moved = ignore_from_edge.points[0] >= 0;
	const bool to_moved = ignore_to_edge.points[0] >= 0;

	bool can_see_eachother = true;
	const Segment *seg = segments.ptr();
	int segment_count = segments.size();
	for (int k = 0; k < segment_count; k++) {
		const Edge &e = seg[k].edge;
		if (_holds_end(e, from, ignore_from_edge) || _holds_end(e, to, ignore_to_edge))
			continue;
		if (_crosses(seg[k].from, seg[k].to, from, to)) {
			can_see_eachother = false;
			break;
		}
	}
	// Two ends on different edges of the outline can see each other across
	// the outside as well, crossing no edge: the way between must lie inside.
	if (can_see_eachother && from_moved && to_moved && !(ignore_from_edge == ignore_to_edge))
		can_see_eachother = is_point_inside(from * 0.5 + to * 0.5);
	if (can_see_eachother) {
		path.push_back(from);
		path.push_back(to);
		return path;
	}

	int point_count = points.size() - 2;
	const int aidx = point_count;
	const int bidx = point_count + 1;
	// Stays good for the whole search because points is not resized before the return.
	Point *w = points.ptr();
	w[aidx].pos = from;
	w[bidx].pos = to;
	w[aidx].distance = 0;
	w[bidx].distance = 0;
	w[aidx].prev = -1;
	w[bidx].prev = -1;
	w[aidx].penalty = 0;
	w[bidx].penalty = 0;

	for (int i = 0; i < point_count; i++) {
		w[i].prev = -1;
		w[i].distance = 0;
		// An end moved onto an edge reaches that edge's two points along it,
		// whatever the inside test makes of a midpoint on the outline.
		const bool along_a = ignore_from_edge.touches(i);
		const bool along_b = ignore_to_edge.touches(i);
		bool valid_a = along_a || is_point_inside(from * 0.5 + w[i].pos * 0.5);
		bool valid_b = along_b || is_point_inside(to * 0.5 + w[i].pos * 0.5);
		// Edges that end at point i are passed over, since the sight line ends there too and would
		// meet them at that point.
		for (int k = 0; k < segment_count; k++) {
			const Edge &e = seg[k].edge;
			if (e.touches(i))
				continue;
			if (!valid_a && !valid_b)
				break;
			if (valid_a && !along_a && !_holds_end(e, from, ignore_from_edge) && _crosses(seg[k].from, seg[k].to, from, w[i].pos))
				valid_a = false;
			if (valid_b && !along_b && !_holds_end(e, to, ignore_to_edge) && _crosses(seg[k].from, seg[k].to, to, w[i].pos))
				valid_b = false;
		}
		// The two scratch slots are never linked to each other, direct sight having been settled
		// above, so a route found below passes through at least one stored point.
		if (valid_a) {
			w[i].connections.insert(aidx);
			w[aidx].connections.insert(i);
		}
		if (valid_b) {
			w[i].connections.insert(bidx);
			w[bidx].connections.insert(i);
		}
	}

	// The start's predecessor is itself, so it is never reached again.
	Set<int> open_list;
	w[aidx].distance = 0;
	w[aidx].prev = aidx;
	for (const Set<int>::Element *E = w[aidx].connections.front(); E; E = E->next()) {
		int c = E->get();
		open_list.insert(c);
		w[c].distance = from.distance_to(w[c].pos);
		w[c].prev = aidx;
	}

	bool found_route = false;
	while (!found_route) {
		if (open_list.empty()) {
			print_line("open list empty");
			break;
		}

		int least_cost_point = -1;
		float least_cost = 1e30;
		for (const Set<int>::Element *E = open_list.front(); E; E = E->next()) {
			const Point &p = w[E->get()];
			// Straight distance to the end, plus the way so far, plus the penalty. A point 3 from
			// the start and 4 from the end with penalty 2 costs 9, so one at 3 and 5 without
			// penalty, costing 8, is taken first. The penalty is not added to distance, so it is
			// not carried on to later points.
			float cost = p.pos.distance_to(to) + p.distance + p.penalty;
			if (cost < least_cost) {
				least_cost_point = E->get();
				least_cost = cost;
			}
		}
		if (least_cost_point == -1) // every open cost NaN or beyond 1e30: no route
			break;

		const Point &np = w[least_cost_point];
		for (const Set<int>::Element *E = np.connections.front(); E; E = E->next()) {
			int c = E->get();
			Point &cp = w[c];
			float distance = np.pos.distance_to(cp.pos) + np.distance;
			// A prev of -1 marks a point not reached yet. Only such points enter the open list, so
			// each is taken from it at most once and the loop ends; a shorter way to a reached
			// point only changes its distance and predecessor.
			if (cp.prev != -1) {
				if (distance < cp.distance) {
					cp.prev = least_cost_point;
					cp.distance = distance;
				}
			} else {
				cp.prev = least_cost_point;
				cp.distance = distance;
				open_list.insert(c);
				if (c == bidx) {
					found_route = true;
					break;
				}
			}
		}
		open_list.erase(least_cost_point);
	}

	if (found_route) {
		int at = bidx;
		path.push_back(w[at].pos);
		// Follows the predecessors back from the end, so the points come out in reverse: end, 4,
		// 2, start becomes start, 2, 4, end after the inversion.
		do {
			at = w[at].prev;
			path.push_back(w[at].pos);
		} while (at != aidx);
		path.invert();
	}

	// Links to the scratch slots left behind would offer the next search ways that belong to this
	// one, and _get_data would store indices that _set_data refuses.
	for (int i = 0; i < point_count; i++) {
		w[i].connections.erase(aidx);
		w[i].connections.erase(bidx);
		w[i].prev = -1;
		w[i].distance = 0;
	}
	for (int slot : { aidx, bidx }) {
		w[slot].connections.clear();
		w[slot].prev = -1;
		w[slot].distance = 0;
	}
	return path;
}

Vector<Vector2> PolygonPathFinder::get_intersections(const Vector2 &p_from, const Vector2 &p_to) const {
	Vector<Vector2> inters;
	// The crossings come in the order of the edges, not by their distance from p_from.
	for (int i = 0; i < segments.size(); i++) {
		Vector2 r;
		if (Geometry::segment_intersects_segment_2d(segments[i].from, segments[i].to, p_from, p_to, &r))
			inters.push_back(r);
	}
	return inters;
}

Vector2 PolygonPathFinder::get_closest_point(const Vector2 &p_point) const {
	float closest_dist;
	Vector2 closest = _closest_edge_point(p_point, nullptr, &closest_dist);
	ERR_FAIL_COND_TEXT_V(closest_dist == 1e20f, "closest_dist==1e20", Vector2());
	return closest;
}

void PolygonPathFinder::set_point_penalty(int p_point, float p_penalty) {
	// The limit keeps callers off the scratch slots. setup puts every penalty back to 0, so
	// penalties have to be set after it.
	ERR_FAIL_INDEX_SQUEEZED(p_point, points.size() - 2);
	points[p_point].penalty = p_penalty;
}

float PolygonPathFinder::get_point_penalty(int p_point) const {
	ERR_FAIL_INDEX_SQUEEZED_V(p_point, points.size() - 2, 0);
	return points[p_point].penalty;
}

/* The stored form. */

void PolygonPathFinder::_set_data(const Dictionary &p_data) {
	ERR_FAIL_COND(!p_data.has("points"));
	ERR_FAIL_COND(!p_data.has("connections"));
	ERR_FAIL_COND(!p_data.has("segments"));
	ERR_FAIL_COND(!p_data.has("bounds"));

	DVector<Vector2> p = p_data["points"];
	Array c = p_data["connections"];
	// Each point has its own list of linked points, at the same index.
	ERR_FAIL_COND_SQUEEZED(c.size() != p.size());
	DVector<int> segs = p_data["segments"];

	// Every index must name a loaded point before anything is taken.
	int point_count = p.size();
	Vector<DVector<int>> connections;
	connections.resize(point_count);
	for (int i = 0; i < point_count; i++) {
		connections[i] = c[i];
		DVector<int>::Read cr = connections[i].read();
		for (int j = 0; j < connections[i].size(); j++) {
			int point = cr[j];
			ERR_FAIL_INDEX(point, point_count);
		}
	}
	{
		DVector<int>::Read sr = segs.read();
		for (int i = 0; i < segs.size(); i++) {
			int point = sr[i];
			ERR_FAIL_INDEX(point, point_count);
		}
	}

	// What the finder already holds stays, except what names a point that
	// is gone or is now a scratch slot.
	points.resize(point_count + 2);
	for (int i = 0; i < points.size(); i++) {
		Set<int> &held = points[i].connections;
		if (i >= point_count) {
			held.clear();
			continue;
		}
		// The set is sorted, so only its back needs looking at: with 5 points loaded, { 1, 4, 7 }
		// loses 7 and stops at 4.
		while (!held.empty() && held.back()->get() >= point_count)
			held.erase(held.back());
	}
	for (Set<Edge>::Element *E = edges.front(); E;) {
		// Taken before the erase, which frees the element E points to.
		Set<Edge>::Element *next = E->next();
		if (E->get().points[1] >= point_count)
			edges.erase(E);
		E = next;
	}

	DVector<Vector2>::Read pr = p.read();
	for (int i = 0; i < point_count; i++) {
		points[i].pos = pr[i];
		DVector<int>::Read cr = connections[i].read();
		for (int j = 0; j < connections[i].size(); j++)
			points[i].connections.insert(cr[j]);
	}
	_place_outside_point(point_count);

	if (p_data.has("penalties")) {
		DVector<float> penalties = p_data["penalties"];
		// A list of another length is passed over and the points keep the penalties they had.
		if (penalties.size() == point_count) {
			DVector<float>::Read r = penalties.read();
			for (int i = 0; i < point_count; i++)
				points[i].penalty = r[i];
		}
	}

	int sc = segs.size();
	// Has to come before the check below, which may return early with the points already moved.
	_flatten_edges(); // the positions may have moved under the edges held
	ERR_FAIL_COND_SQUEEZED(sc & 1);
	DVector<int>::Read sr = segs.read();
	for (int i = 0; i < sc; i += 2)
		edges.insert(Edge(sr[i], sr[i + 1]));
	_flatten_edges();
	bounds = p_data["bounds"];
}

// Stores the links between points that see each other as well as the edges, so loading does not
// have to work them out again. The MAX covers a finder without points, whose size less 2 would be
// negative.
Dictionary PolygonPathFinder::_get_data() const {
	Dictionary d;
	int point_count = MAX(points.size() - 2, 0);
	DVector<Vector2> p;
	DVector<float> penalties;
	Array connections;
	// With no room left in the pool nothing is handed out: the loader
	// reports a dictionary without points, where a part would load silently.
	ERR_FAIL_COND_V(p.resize(point_count) != OK || penalties.resize(point_count) != OK, Dictionary());
	{
		DVector<Vector2>::Write pw = p.write();
		DVector<float>::Write penw = penalties.write();
		for (int i = 0; i < point_count; i++) {
			pw[i] = points[i].pos;
			penw[i] = points[i].penalty;
			DVector<int> c;
			ERR_FAIL_COND_V(c.resize(points[i].connections.size()) != OK, Dictionary());
			DVector<int>::Write cw = c.write();
			int idx = 0;
			for (const Set<int>::Element *E = points[i].connections.front(); E; E = E->next())
				cw[idx++] = E->get();
			// Ends the write access to c before the array takes it.
			cw = DVector<int>::Write();
			connections.push_back(c);
		}
	}
	DVector<int> segs;
	ERR_FAIL_COND_V(segs.resize(edges.size() * 2) != OK, Dictionary());
	{
		// Two indices per edge, the flat form that setup takes as well: edges 0-1 and 1-2 give 0,
		// 1, 1, 2.
		DVector<int>::Write sw = segs.write();
		int idx = 0;
		for (const Set<Edge>::Element *E = edges.front(); E; E = E->next()) {
			sw[idx++] = E->get().points[0];
			sw[idx++] = E->get().points[1];
		}
	}
	d["bounds"] = bounds;
	d["points"] = p;
	d["penalties"] = penalties;
	d["connections"] = connections;
	d["segments"] = segs;
	return d;
}

void PolygonPathFinder::_bind_methods() {
	ObjectTypeDB::bind_method("setup", &PolygonPathFinder::setup);
	ObjectTypeDB::bind_method("find_path", &PolygonPathFinder::find_path);
	ObjectTypeDB::bind_method("get_intersections", &PolygonPathFinder::get_intersections);
	ObjectTypeDB::bind_method("get_closest_point", &PolygonPathFinder::get_closest_point);
	ObjectTypeDB::bind_method("is_point_inside", &PolygonPathFinder::is_point_inside);
	ObjectTypeDB::bind_method("set_point_penalty", &PolygonPathFinder::set_point_penalty);
	ObjectTypeDB::bind_method("get_point_penalty", &PolygonPathFinder::get_point_penalty);
	ObjectTypeDB::bind_method("get_bounds", &PolygonPathFinder::get_bounds);
	ObjectTypeDB::bind_method("_set_data", &PolygonPathFinder::_set_data);
	ObjectTypeDB::bind_method("_get_data", &PolygonPathFinder::_get_data);

	// Saved with the resource but not shown in the editor.
	ObjectTypeDB::add_property("PolygonPathFinder", PropertyInfo(Variant::DICTIONARY, "data", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_data", "_get_data");
}
