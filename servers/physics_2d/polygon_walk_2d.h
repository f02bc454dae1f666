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

#include <cmath>
#include <limits>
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
	bool build(const ConvexPolygonShape2DSW *p_shape, const Matrix32 &p_transform, std::vector<Vector2> &r_buffer) {
		points = nullptr;
		count = p_shape->get_point_count();
		scale = 0;
		least = 0;
		greatest = 0;
		if (!p_shape->does_go_round_once())
			return false;
		r_buffer.resize(count);
		real_t largest = 0;
		for (int i = 0; i < count; i++) {
			const Vector2 p = p_transform.xform(p_shape->get_point(i));
			r_buffer[i] = p;
			largest = MAX(largest, MAX(std::fabs(p.x), std::fabs(p.y)));
		}
		// Points not finite have no order to walk by.
		if (!std::isfinite(largest))
			return false;
		points = r_buffer.data();
		scale = largest;
		return true;
	}

	/* The index of the least of p_sign times the projections, from p_from. */
	_FORCE_INLINE_ int _walk(const Vector2 &p_axis, real_t p_sign, real_t p_slack, int p_from, real_t &r_best) const {
		real_t best = p_sign * shape_dot(p_axis, points[p_from]);
		int found = p_from;
		for (int step = -1; step <= 1; step += 2) {
			int i = p_from;
			for (int n = 1; n < count; n++) {
				i += step;
				if (i == count)
					i = 0;
				else if (i < 0)
					i = count - 1;
				const real_t d = p_sign * shape_dot(p_axis, points[i]);
				if (d < best) {
					best = d;
					found = i;
				} else if (d > best + p_slack) {
					break;
				}
			}
		}
		r_best = best;
		return found;
	}

	_FORCE_INLINE_ void project(const Vector2 &p_axis, real_t &r_min, real_t &r_max) {
		// A dot product of points this large is this near its exact value;
		// twice it on top of the points' own rounding.
		const real_t slack = (std::fabs(p_axis.x) + std::fabs(p_axis.y)) * scale * std::numeric_limits<real_t>::epsilon() * 16;
		real_t low, high;
		least = _walk(p_axis, 1, slack, least, low);
		greatest = _walk(p_axis, -1, slack, greatest, high);
		r_min = low;
		r_max = -high;
	}
};

#endif // POLYGON_WALK_2D_H
