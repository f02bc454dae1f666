/* The walk over a large convex polygon's world points (see the header): building
 * it once a pair call, and projecting on an axis from the last extremes. */
#include "servers/physics_2d/polygon_walk_2d.h"

#include <cmath>
#include <limits>

bool PolygonWalk2D::build(const ConvexPolygonShape2DSW *p_shape, const Matrix32 &p_transform, std::vector<Vector2> &r_buffer) {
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

int PolygonWalk2D::_walk(const Vector2 &p_axis, real_t p_sign, real_t p_slack, int p_from, real_t &r_best) const {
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

void PolygonWalk2D::project(const Vector2 &p_axis, real_t &r_min, real_t &r_max) {
	// A dot product of points this large is this near its exact value;
	// twice it on top of the points' own rounding.
	const real_t slack = (std::fabs(p_axis.x) + std::fabs(p_axis.y)) * scale * std::numeric_limits<real_t>::epsilon() * 16;
	real_t low, high;
	least = _walk(p_axis, 1, slack, least, low);
	greatest = _walk(p_axis, -1, slack, greatest, high);
	r_min = low;
	r_max = -high;
}
