/* PolygonWalk2D: the world points of a convex polygon that goes round once,
 * projected on axis after axis by walking from where the least and the
 * greatest projection were on the last axis. The narrow phase's axes turn
 * round the shapes (a polygon's own edges in order, the other shape's
 * likewise), so each walk is short and a pair call costs the polygon's
 * points a few times over, not their square. A walk goes on past any point
 * within twice the rounding of the best so far and stops at the first one
 * beyond that on either side: every point past it lies further still, so
 * the walk finds the very value that a look at every point finds. */
#ifndef POLYGON_WALK_2D_H
#define POLYGON_WALK_2D_H

#include <vector>

#include "servers/physics_2d/shape_2d_sw.h"

struct PolygonWalk2D {
	// All set by build, before any use: the narrow phase makes a walk for
	// every polygon of a pair, and only the large ones build it.
	const Vector2 *points;
	int count;
	real_t scale; // the largest coordinate
	int least;
	int greatest;

	/* Whether the polygon walks: false leaves the points unread. */
	bool build(const ConvexPolygonShape2DSW *p_shape, const Matrix32 &p_transform, std::vector<Vector2> &r_buffer);
	/* The least and the greatest projection on p_axis. Out of line: the
	 * narrow phase inlines its projections into every axis test, and only
	 * large polygons walk. */
	void project(const Vector2 &p_axis, real_t &r_min, real_t &r_max);

private:
	/* The index of the least of p_sign times the projections, from p_from. */
	int _walk(const Vector2 &p_axis, real_t p_sign, real_t p_slack, int p_from, real_t &r_best) const;
};

#endif // POLYGON_WALK_2D_H
