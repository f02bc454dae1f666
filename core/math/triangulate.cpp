/* Triangulate: ear clipping over an index list that shrinks as ears are cut.
 * Each ear test scans every remaining vertex; the walk gives up after 2 * nv
 * failed tests in a row, which is what a self-intersecting polygon leads to.
 * triangulate_simple takes over where that walk's fixed area threshold
 * refuses a simple polygon. */
#include "core/math/triangulate.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>
#include <vector>

/* The least doubled area of a corner triangulate cuts. */
static const double EAR_AREA_MIN = 0.00001;
/* Up to this many points triangulate_simple takes triangulate's own walk,
 * which tests every vertex left at each corner; past it the walk that tests
 * only the vertices that can block a corner. */
static const int SCANNING_WALK_MAX = 2048;

real_t Triangulate::get_area(const Vector<Vector2> &p_contour) {
	int n = p_contour.size();
	const Vector2 *c = &p_contour[0]; // an empty contour reports here and sums nothing

	real_t A = 0.0;
	for (int p = n - 1, q = 0; q < n; p = q++)
		A += c[p].cross(c[q]);
	return A * 0.5;
}

bool Triangulate::is_inside_triangle(real_t p_ax, real_t p_ay, real_t p_bx, real_t p_by,
        real_t p_cx, real_t p_cy, real_t p_px, real_t p_py) {
	real_t ax = p_cx - p_bx, ay = p_cy - p_by;
	real_t bx = p_ax - p_cx, by = p_ay - p_cy;
	real_t cx = p_bx - p_ax, cy = p_by - p_ay;
	real_t apx = p_px - p_ax, apy = p_py - p_ay;
	real_t bpx = p_px - p_bx, bpy = p_py - p_by;
	real_t cpx = p_px - p_cx, cpy = p_py - p_cy;

	real_t a_cross_bp = ax * bpy - ay * bpx;
	real_t c_cross_ap = cx * apy - cy * apx;
	real_t b_cross_cp = bx * cpy - by * cpx;

	return a_cross_bp >= 0.0f && b_cross_cp >= 0.0f && c_cross_ap >= 0.0f;
}

bool Triangulate::snip(const Vector<Vector2> &p_contour, int p_u, int p_v, int p_w, int p_n, const Vector<int> &p_V) {
	const Vector2 *contour = p_contour.ptr();
	const int *V = p_V.ptr();

	real_t Ax = contour[V[p_u]].x, Ay = contour[V[p_u]].y;
	real_t Bx = contour[V[p_v]].x, By = contour[V[p_v]].y;
	real_t Cx = contour[V[p_w]].x, Cy = contour[V[p_w]].y;

	// Straight and nearly straight corners are refused too: cutting them would
	// leave slivers that later tests cannot tell from reflex corners.
	real_t doubled_area = (Bx - Ax) * (Cy - Ay) - (By - Ay) * (Cx - Ax);
	if ((double)doubled_area < EAR_AREA_MIN)
		return false;

	for (int p = 0; p < p_n; p++) {
		if (p == p_u || p == p_v || p == p_w)
			continue;
		const Vector2 &P = contour[V[p]];
		if (is_inside_triangle(Ax, Ay, Bx, By, Cx, Cy, P.x, P.y))
			return false;
	}
	return true;
}

bool Triangulate::triangulate(const Vector<Vector2> &p_contour, Vector<int> &r_result) {
	int n = p_contour.size();
	if (n < 3)
		return false;

	Vector<int> V;
	if (V.resize(n) != OK)
		return false;
	int *idx = V.ptr();
	// The walk below wants a counter-clockwise polygon.
	if (get_area(p_contour) > 0.0f) {
		for (int v = 0; v < n; v++)
			idx[v] = v;
	} else {
		for (int v = 0; v < n; v++)
			idx[v] = (n - 1) - v;
	}

	int nv = n;
	int count = 2 * nv; // failed ear tests left before giving up

	for (int v = nv - 1; nv > 2;) {
		if (0 >= (count--))
			return false;

		int u = v;
		if (nv <= u)
			u = 0;
		v = u + 1;
		if (nv <= v)
			v = 0;
		int w = v + 1;
		if (nv <= w)
			w = 0;

		if (snip(p_contour, u, v, w, nv, V)) {
			r_result.push_back(idx[u]);
			r_result.push_back(idx[v]);
			r_result.push_back(idx[w]);

			for (int s = v, t = v + 1; t < nv; s++, t++)
				idx[s] = idx[t];
			nv--;
			count = 2 * nv;
		}
	}
	return true;
}

/* The walk of triangulate_simple: triangulate's walk in its order (the tip
 * after u is tried; a cut moves on to the corner after the tip, a refusal to
 * the tip), over a ring of the vertices left. In a simple polygon only a
 * vertex whose corner does not turn left (in double precision, where the
 * products of two floats are exact) can lie in an ear's triangle, so only
 * those are looked for, in a grid of them built again as they go. With its
 * rule a corner is an ear as snip decides, its area against the same
 * threshold; with any_turn, when it turns left at all and no vertex lies in
 * its triangle or on its edges, in double precision. */
namespace {

class SimpleWalk {
	std::vector<Vector2> points; // counter-clockwise
	std::vector<int> order; // the contour index of each point
	std::vector<int> prev, next;
	std::vector<uint8_t> left; // not yet cut
	std::vector<uint8_t> blocking; // left, and its corner does not turn left
	int blocking_count = 0;

	// The grid of the blocking vertices, as they were when it was built.
	double grid_x = 0, grid_y = 0, cell_w = 1, cell_h = 1;
	int columns = 0, rows = 0, built_count = 0;
	// A vertex turned blocking since the grid was built, which only an
	// outline that touches itself makes: the grid is built again.
	bool grid_missing = false;
	std::vector<int> cell_start, cell_items;

	bool any_turn = false;

	double cross(int p_a, int p_b, int p_c) const {
		const Vector2 &a = points[p_a], &b = points[p_b], &c = points[p_c];
		return ((double)b.x - a.x) * ((double)c.y - a.y) - ((double)b.y - a.y) * ((double)c.x - a.x);
	}
	/* Whether the corner at v may be an ear, before the look for vertices. */
	bool is_corner(int p_u, int p_v, int p_w) const {
		if (any_turn)
			return cross(p_u, p_v, p_w) > 0;
		const Vector2 &a = points[p_u], &b = points[p_v], &c = points[p_w];
		const real_t doubled_area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
		return !((double)doubled_area < EAR_AREA_MIN);
	}
	void classify(int p_v) {
		const bool was = blocking[p_v];
		blocking[p_v] = left[p_v] && !(cross(prev[p_v], p_v, next[p_v]) > 0);
		blocking_count += int(blocking[p_v]) - int(was);
		grid_missing = grid_missing || (blocking[p_v] && !was);
	}
	// Clamped before the conversion: a corner far outside the grid is past
	// what an int holds.
	int column(double p_x) const { return int(CLAMP((p_x - grid_x) / cell_w, 0.0, double(columns - 1))); }
	int row(double p_y) const { return int(CLAMP((p_y - grid_y) / cell_h, 0.0, double(rows - 1))); }

	void build_grid() {
		built_count = blocking_count;
		grid_missing = false;
		columns = rows = 0;
		if (!built_count)
			return;
		double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
		bool first = true;
		for (size_t i = 0; i < points.size(); i++) {
			if (!blocking[i])
				continue;
			const Vector2 &p = points[i];
			x0 = first ? p.x : MIN(x0, (double)p.x);
			y0 = first ? p.y : MIN(y0, (double)p.y);
			x1 = first ? p.x : MAX(x1, (double)p.x);
			y1 = first ? p.y : MAX(y1, (double)p.y);
			first = false;
		}
		// About two cells a vertex: few vertices share one.
		const int side = MAX(1, int(std::ceil(std::sqrt(2.0 * built_count))));
		columns = rows = side;
		grid_x = x0;
		grid_y = y0;
		cell_w = x1 > x0 ? (x1 - x0) / columns : 1.0;
		cell_h = y1 > y0 ? (y1 - y0) / rows : 1.0;
		cell_start.assign((size_t)columns * rows + 1, 0);
		for (size_t i = 0; i < points.size(); i++) {
			if (blocking[i])
				cell_start[(size_t)row(points[i].y) * columns + column(points[i].x) + 1]++;
		}
		for (size_t c = 1; c < cell_start.size(); c++)
			cell_start[c] += cell_start[c - 1];
		cell_items.resize(built_count);
		std::vector<int> fill(cell_start.begin(), cell_start.end() - 1);
		for (size_t i = 0; i < points.size(); i++) {
			if (blocking[i])
				cell_items[fill[(size_t)row(points[i].y) * columns + column(points[i].x)]++] = (int)i;
		}
	}

	/* Whether a blocking vertex other than the three lies in the triangle
	 * u, v, w (counter-clockwise) or on its edges. */
	bool blocked(int p_u, int p_v, int p_w) {
		if (!blocking_count)
			return false;
		if (grid_missing || blocking_count * 2 < built_count)
			build_grid();
		const Vector2 &a = points[p_u], &b = points[p_v], &c = points[p_w];
		const int c0 = column(MIN(a.x, MIN(b.x, c.x))), c1 = column(MAX(a.x, MAX(b.x, c.x)));
		const int r0 = row(MIN(a.y, MIN(b.y, c.y))), r1 = row(MAX(a.y, MAX(b.y, c.y)));
		for (int r = r0; r <= r1; r++) {
			for (int col = c0; col <= c1; col++) {
				const size_t cell = (size_t)r * columns + col;
				for (int k = cell_start[cell]; k < cell_start[cell + 1]; k++) {
					const int p = cell_items[k];
					if (!blocking[p] || p == p_u || p == p_v || p == p_w)
						continue;
					if (any_turn ? cross(p_u, p_v, p) >= 0 && cross(p_v, p_w, p) >= 0 && cross(p_w, p_u, p) >= 0
					             : Triangulate::is_inside_triangle(a.x, a.y, b.x, b.y, c.x, c.y, points[p].x, points[p].y))
						return true;
				}
			}
		}
		return false;
	}

public:
	/* p_reversed: the contour runs clockwise. */
	SimpleWalk(const Vector<Vector2> &p_contour, bool p_reversed, bool p_any_turn)
	    : any_turn(p_any_turn) {
		const int n = p_contour.size();
		points.resize(n);
		order.resize(n);
		prev.resize(n);
		next.resize(n);
		left.assign(n, 1);
		blocking.assign(n, 0);
		for (int i = 0; i < n; i++) {
			order[i] = p_reversed ? n - 1 - i : i;
			points[i] = p_contour[order[i]];
			prev[i] = (i + n - 1) % n;
			next[i] = (i + 1) % n;
		}
		for (int i = 0; i < n; i++)
			classify(i);
		build_grid();
	}

	/* Appends the triangles; false when 2 * nv tries in a row cut nothing. */
	bool run(Vector<int> &r_result) {
		int nv = (int)points.size();
		int count = 2 * nv;
		int u = nv - 1;
		while (nv > 2) {
			if (0 >= (count--))
				return false;
			const int v = next[u], w = next[v];
			if (!is_corner(u, v, w) || blocked(u, v, w)) {
				u = v;
				continue;
			}
			r_result.push_back(order[u]);
			r_result.push_back(order[v]);
			r_result.push_back(order[w]);
			next[u] = w;
			prev[w] = u;
			left[v] = 0;
			classify(v);
			classify(u);
			classify(w);
			nv--;
			count = 2 * nv;
			u = w;
		}
		return true;
	}
};

/* The first pair of edges found that cross each other at a point inside
 * both (each edge's ends strictly on either side of the other's line), by
 * a sweep over the vertices from the least x: the edges under the sweep are
 * kept in their order from below, and any two that come next to each other
 * are tested, which meets the first crossing before the sweep passes it.
 * Edges that touch, meet at a vertex or overlap on one line do not cross:
 * a cut to a hole traced both ways is no crossing. The tests are in double
 * precision, where the products of two floats are exact. */
class CrossingSearch {
	struct Point {
		double x, y;
		bool operator<(const Point &p_o) const { return x < p_o.x || (x == p_o.x && y < p_o.y); }
		bool operator==(const Point &p_o) const { return x == p_o.x && y == p_o.y; }
	};
	/* Edge index runs from point index to the next; low and high are its
	 * ends in the sweep's order. */
	struct Edge {
		int index;
		Point low, high;
	};
	// Read from the outline as the sweep goes: a copy of 100,000 points took
	// longer to reach than to read.
	const Vector2 *outline = nullptr;
	int n = 0;

	Point point(int p_i) const { return { (double)outline[p_i].x, (double)outline[p_i].y }; }

	static int side(const Point &p_a, const Point &p_b, const Point &p_p) {
		const double c = (p_b.x - p_a.x) * (p_p.y - p_a.y) - (p_b.y - p_a.y) * (p_p.x - p_a.x);
		return (c > 0) - (c < 0);
	}
	/* Where p_e lies against p_under, which the sweep holds at p_e's low
	 * end: 1 above, -1 below. */
	static int place(const Edge &p_e, const Edge &p_under) {
		int s = side(p_under.low, p_under.high, p_e.low);
		if (!s)
			s = side(p_under.low, p_under.high, p_e.high);
		return s ? s : (p_e.index < p_under.index ? -1 : 1); // on one line: by their index
	}
	struct Below {
		bool operator()(const Edge &p_a, const Edge &p_b) const {
			if (p_a.index == p_b.index)
				return false;
			// The edge that began later is placed against the other.
			if (p_a.low < p_b.low)
				return place(p_b, p_a) > 0;
			return place(p_a, p_b) < 0;
		}
	};
	static bool cross(const Edge &p_a, const Edge &p_b) {
		return side(p_a.low, p_a.high, p_b.low) * side(p_a.low, p_a.high, p_b.high) < 0 &&
		        side(p_b.low, p_b.high, p_a.low) * side(p_b.low, p_b.high, p_a.high) < 0;
	}

	/* The vertices in the sweep's order: the outline's runs that go one way
	 * in that order, merged in pairs (a circle is two runs, so its sort
	 * takes one pass, where a sort of its points took the most time). */
	std::vector<int> sweep_order() const {
		std::vector<int> order(n), merged(n);
		std::vector<int> runs; // where each run begins
		for (int i = 0; i < n; i++)
			order[i] = i;
		auto less = [this](int p_a, int p_b) { return point(p_a) < point(p_b); };
		for (int i = 0; i < n;) {
			runs.push_back(i);
			int j = i + 1;
			const bool down = j < n && less(j, i);
			while (j < n && !(down ? less(j - 1, j) : less(j, j - 1)))
				j++;
			if (down)
				std::reverse(order.begin() + i, order.begin() + j);
			i = j;
		}
		while (runs.size() > 1) {
			std::vector<int> joined;
			for (size_t r = 0; r < runs.size(); r += 2) {
				const int from = runs[r];
				const int mid = r + 1 < runs.size() ? runs[r + 1] : n;
				const int to = r + 2 < runs.size() ? runs[r + 2] : n;
				std::merge(order.begin() + from, order.begin() + mid, order.begin() + mid, order.begin() + to, merged.begin() + from, less);
				joined.push_back(from);
			}
			order.swap(merged);
			runs.swap(joined);
		}
		return order;
	}

public:
	explicit CrossingSearch(const Vector<Vector2> &p_contour)
	    : outline(p_contour.ptr()), n(p_contour.size()) {}

	/* True with the two edges when some cross. */
	bool find(int &r_a, int &r_b) const {
		const std::vector<int> order = sweep_order();
		typedef std::set<Edge, Below> Sweep;
		Sweep sweep;
		std::vector<Sweep::iterator> held(n, sweep.end());
		Sweep::node_type spare; // a node let go, for the next edge to arrive
		std::vector<Edge> arriving;
		auto crossing = [&](Sweep::iterator p_a, Sweep::iterator p_b) {
			if (p_a == sweep.end() || p_b == sweep.end() || !cross(*p_a, *p_b))
				return false;
			r_a = MIN(p_a->index, p_b->index);
			r_b = MAX(p_a->index, p_b->index);
			return true;
		};
		for (int g = 0; g < n;) {
			// The vertices at one point: the edges that end there leave first,
			// then those that begin there arrive.
			const Point at = point(order[g]);
			arriving.clear();
			for (; g < n && point(order[g]) == at; g++) {
				const int v = order[g];
				for (int e : { v == 0 ? n - 1 : v - 1, v }) {
					const Point other = point(e == v ? (v + 1 == n ? 0 : v + 1) : e);
					if (other == at)
						continue; // no length: crosses nothing
					if (at < other) {
						arriving.push_back({ e, at, other });
					} else if (held[e] != sweep.end()) {
						Sweep::iterator next = std::next(held[e]);
						Sweep::iterator prev = held[e] == sweep.begin() ? sweep.end() : std::prev(held[e]);
						spare = sweep.extract(held[e]);
						held[e] = sweep.end();
						if (crossing(prev, next))
							return true;
					}
				}
			}
			for (const Edge &e : arriving) {
				Sweep::iterator &at_e = held[e.index];
				if (spare) {
					spare.value() = e;
					at_e = sweep.insert(std::move(spare)).position;
					spare = Sweep::node_type();
				} else {
					at_e = sweep.insert(e).first;
				}
				Sweep::iterator prev = at_e == sweep.begin() ? sweep.end() : std::prev(at_e);
				if (crossing(prev, at_e) || crossing(at_e, std::next(at_e)))
					return true;
			}
		}
		return false;
	}
};

} // namespace

bool Triangulate::triangulate_simple(const Vector<Vector2> &p_contour, Vector<int> &r_result, String *r_error) {
	const int n = p_contour.size();
	if (n < 3) {
		if (r_error)
			*r_error = "A polygon needs 3 points or more; " + itos(n) + " given.";
		return false;
	}
	// The walks cut some outlines that cross themselves into triangles that
	// overlap.
	int a = 0, b = 0;
	if (CrossingSearch(p_contour).find(a, b)) {
		if (r_error)
			*r_error = "The polygon of " + itos(n) + " points is not simple: its edges " + itos(a) + "-" + itos((a + 1) % n) + " and " + itos(b) + "-" + itos((b + 1) % n) + " cross.";
		return false;
	}
	const int kept = r_result.size();
	if (n <= SCANNING_WALK_MAX && triangulate(p_contour, r_result))
		return true;
	r_result.resize(kept);
	const real_t area = get_area(p_contour);
	if (area == 0) {
		if (r_error)
			*r_error = "The polygon of " + itos(n) + " points has no area: its points lie on one line, or it crosses itself.";
		return false;
	}
	if (n > SCANNING_WALK_MAX) {
		SimpleWalk walk(p_contour, !(area > 0), false);
		if (walk.run(r_result))
			return true;
		r_result.resize(kept);
	}
	SimpleWalk walk(p_contour, !(area > 0), true);
	if (walk.run(r_result))
		return true;
	if (r_error)
		*r_error = "The polygon of " + itos(n) + " points is not simple: no corner of those left can be cut (its edges cross or touch).";
	return false;
}
