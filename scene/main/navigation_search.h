/* NavigationSearch: the path query the 2D and 3D navigation nodes share, over
 * the polygons NavigationLinks joins. An A* walk from the begin polygon to the
 * end polygon, then either the entry edges' midpoints or a funnel from the end
 * back to the begin point. What differs by dimension comes from the node's
 * Ops: how far a step between polygons costs, a polygon's distance to the end
 * point, its vertices and winding, the turn of three points, and what a new
 * apex of the funnel adds to the path.
 *
 * P is the node's polygon type. It holds `Vector<Edge> edges` (with
 * `neighbor` and `neighbor_edge`) and the search scratch, kept between
 * queries: `float cost` (from the begin polygon), `float end_distance` (to
 * the end point, taken once, when the polygon opens) and `int entry_edge`
 * (the edge it was entered by, -1 while unvisited; the caller resets it on
 * every polygon before a query). */
#ifndef NAVIGATION_SEARCH_H
#define NAVIGATION_SEARCH_H

#include <vector>

#include "core/vector.h"

template <class P>
class NavigationSearch {
	// Kept in the node for its capacity: a query allocates only while the
	// open list grows past the longest so far.
	std::vector<P *> open_list;

public:
	/* The A* walk. The open list keeps insertion order (the earliest of equal
	 * costs wins); a polygon may be in it more than once. Ops gives
	 *   float step(const P &from, int edge, P &to) const: the cost of `to`
	 *     when entered from `from` by its edge `edge`, as `from`'s cost plus
	 *     the step; it may note in `to` what the step would set (see enter);
	 *   void enter(P &to) const: `to` is entered by the step just measured;
	 *   float end_distance(const P &p) const.
	 * True when the end polygon was reached; the entry edges then lead back
	 * from it to the begin polygon. */
	template <class Ops>
	bool search(P *p_begin, P *p_end, const Ops &p_ops) {
		open_list.clear();
		bool found = false;
		p_begin->cost = 0;
		for (int i = 0; i < p_begin->edges.size(); i++) {
			const typename P::Edge &edge = p_begin->edges[i];
			P *N = edge.neighbor;
			if (!N)
				continue;
			N->cost = p_ops.step(*p_begin, i, *N);
			p_ops.enter(*N);
			N->entry_edge = edge.neighbor_edge;
			N->end_distance = p_ops.end_distance(*N);
			open_list.push_back(N);
			if (N == p_end)
				found = true;
		}

		while (!found) {
			const size_t open_count = open_list.size();
			if (open_count == 0)
				return false;

			P *const *open = open_list.data();
			size_t least = open_count;
			float least_cost = 1e30;
			for (size_t k = 0; k < open_count; k++) {
				const float cost = open[k]->cost + open[k]->end_distance;
				if (cost < least_cost) {
					least_cost = cost;
					least = k;
				}
			}
			if (least == open_count) // every cost NaN or beyond 1e30: nothing can be picked
				return false;
			P *from = open[least];

			for (int i = 0; i < from->edges.size(); i++) {
				const typename P::Edge &edge = from->edges[i];
				P *N = edge.neighbor;
				if (!N)
					continue;
				const float cost = p_ops.step(*from, i, *N);
				if (N->entry_edge == -1) {
					N->entry_edge = edge.neighbor_edge;
					N->cost = cost;
					p_ops.enter(*N);
					N->end_distance = p_ops.end_distance(*N);
					open_list.push_back(N);
					if (N == p_end) {
						found = true;
						break;
					}
				} else if (N->cost > cost) {
					N->entry_edge = edge.neighbor_edge;
					N->cost = cost;
					p_ops.enter(*N);
				}
			}
			if (!found)
				open_list.erase(open_list.begin() + least);
		}
		return true;
	}

	/* The path after a search that reached the end. Ops gives
	 *   V vertex(const P &p, int i) const; bool reversed(const P &p) const
	 *     (the entry edge's ends are swapped to make the portal's left and
	 *     right);
	 *   float turn(const V &a, const V &b, const V &c) const: which side of
	 *     a-b c lies on;
	 *   bool is_apex(const V &p, const V &apex) const;
	 *   void add_apex(Vector<V> &path, const P *apex_poly, const V &apex,
	 *     const P *poly) const: the funnel moved its apex to `apex`, in `poly`;
	 *   bool ends_at(const V &last, const V &begin_point) const.
	 * Without p_optimize the path runs through the entry edges' midpoints. */
	template <class V, class Ops>
	static Vector<V> path(P *p_begin, const V &p_begin_point, P *p_end, const V &p_end_point, bool p_optimize, const Ops &p_ops) {
		Vector<V> path;
		path.push_back(p_end_point);
		if (!p_optimize) {
			for (P *p = p_end; p != p_begin;) {
				const int e = p->entry_edge;
				const int k = (e + 1) % p->edges.size();
				path.push_back((p_ops.vertex(*p, e) + p_ops.vertex(*p, k)) * 0.5);
				p = p->edges[e].neighbor;
			}
			path.push_back(p_begin_point);
			path.invert();
			return path;
		}

		// Funnel from the end back to the begin point.
		V apex = p_end_point;
		V portal_left = apex;
		V portal_right = apex;
		P *apex_poly = p_end;
		P *left_poly = p_end;
		P *right_poly = p_end;
		P *p = p_end;
		while (p) {
			V left;
			V right;
			if (p == p_begin) {
				left = p_begin_point;
				right = p_begin_point;
			} else {
				const int e = p->entry_edge;
				left = p_ops.vertex(*p, e);
				right = p_ops.vertex(*p, (e + 1) % p->edges.size());
				if (p_ops.reversed(*p)) {
					const V swap = left;
					left = right;
					right = swap;
				}
			}

			bool skip_right = false;
			if (p_ops.turn(apex, portal_left, left) >= 0) {
				if (p_ops.is_apex(portal_left, apex) || p_ops.turn(apex, left, portal_right) > 0) {
					left_poly = p;
					portal_left = left;
				} else {
					p_ops.add_apex(path, apex_poly, portal_right, right_poly);
					apex = portal_right;
					p = right_poly;
					left_poly = p;
					apex_poly = p;
					portal_left = apex;
					portal_right = apex;
					skip_right = true;
				}
			}
			if (!skip_right && p_ops.turn(apex, portal_right, right) <= 0) {
				if (p_ops.is_apex(portal_right, apex) || p_ops.turn(apex, right, portal_left) < 0) {
					right_poly = p;
					portal_right = right;
				} else {
					p_ops.add_apex(path, apex_poly, portal_left, left_poly);
					apex = portal_left;
					p = left_poly;
					right_poly = p;
					apex_poly = p;
					portal_right = apex;
					portal_left = apex;
				}
			}

			if (p == p_begin)
				p = nullptr;
			else
				p = p->edges[p->entry_edge].neighbor;
		}
		if (!p_ops.ends_at(path[path.size() - 1], p_begin_point))
			path.push_back(p_begin_point);
		path.invert();
		return path;
	}
};

#endif // NAVIGATION_SEARCH_H
