/* Triangulate: ear clipping over an index list that shrinks as ears are cut.
 * Each ear test scans every remaining vertex; the walk gives up after 2 * nv
 * failed tests in a row, which is what a self-intersecting polygon leads to. */
#include "core/math/triangulate.h"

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
	if ((double)doubled_area < 0.00001)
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
