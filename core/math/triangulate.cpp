/* Triangulate: ear clipping over an index list that shrinks as ears are cut.
 * Each ear test scans every remaining vertex; the walk gives up after 2 * nv
 * failed tests in a row, which is what a self-intersecting polygon leads to.
 * triangulate_simple takes over where that walk's fixed area threshold
 * refuses a simple polygon. */
#include "core/math/triangulate.h"

#include <cmath>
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
	}
	// Clamped before the conversion: a corner far outside the grid is past
	// what an int holds.
	int column(double p_x) const { return int(CLAMP((p_x - grid_x) / cell_w, 0.0, double(columns - 1))); }
	int row(double p_y) const { return int(CLAMP((p_y - grid_y) / cell_h, 0.0, double(rows - 1))); }

	void build_grid() {
		built_count = blocking_count;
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
		if (blocking_count * 2 < built_count)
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

} // namespace

bool Triangulate::triangulate_simple(const Vector<Vector2> &p_contour, Vector<int> &r_result, String *r_error) {
	const int n = p_contour.size();
	if (n < 3) {
		if (r_error)
			*r_error = "A polygon needs 3 points or more; " + itos(n) + " given.";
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
