/* Triangulate: ear clipping of a simple 2D polygon given in either orientation.
 * Stateless static functions; the polygon is walked counter-clockwise, so every
 * emitted triangle (three indices into the contour) has positive orientation.
 * A failed run leaves the triangles cut before the failure in the result. */
#ifndef TRIANGULATE_H
#define TRIANGULATE_H

#include "core/math/math_2d.h"
#include "core/ustring.h"
#include "core/vector.h"

class Triangulate {
public:
	/* Positive when the contour runs counter-clockwise (x right, y up). */
	static real_t get_area(const Vector<Vector2> &p_contour);

	/* Points on an edge or a corner count as inside; meant for triangles of
	 * positive orientation. */
	static bool is_inside_triangle(real_t p_ax, real_t p_ay, real_t p_bx, real_t p_by,
	        real_t p_cx, real_t p_cy, real_t p_px, real_t p_py);

	/* Whether position p_v of p_V is an ear between positions p_u and p_w. */
	static bool snip(const Vector<Vector2> &p_contour, int p_u, int p_v, int p_w, int p_n, const Vector<int> &p_V);

	/* Appends three contour indices per triangle; false when fewer than three
	 * vertices are given or no ear is found for 2 * nv attempts. */
	static bool triangulate(const Vector<Vector2> &p_contour, Vector<int> &r_result);

	/* Triangulates any simple polygon, in either orientation, at any size and
	 * scale: as triangulate does where it succeeds (its own walk up to 2,048
	 * points; past that the same walk testing only the vertices that can lie
	 * in an ear of a simple polygon, so that it costs about the same a point
	 * at 100,000 as at 1,000); where it refuses (its fixed area threshold
	 * refuses every corner of a polygon whose points lie close together, as
	 * those of a large circle of 100,000 do), the same walk cutting every
	 * corner of positive area. False, with the reason in r_error, when the
	 * polygon has fewer than 3 points, no area, or no corner that can be cut
	 * (it crosses or touches itself). */
	static bool triangulate_simple(const Vector<Vector2> &p_contour, Vector<int> &r_result, String *r_error);
};

#endif // TRIANGULATE_H
