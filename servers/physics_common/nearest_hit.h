/* The nearest of the hits a sweep's rays find, in either dimension: each hit
 * is offered with its distance along the motion, and the first of the
 * nearest is kept. */
#ifndef PHYSICS_COMMON_NEAREST_HIT_H
#define PHYSICS_COMMON_NEAREST_HIT_H

#include "core/math/math_defs.h"
#include "core/typedefs.h"

template <class V>
struct NearestHit {
	bool found = false;
	real_t along = 0;
	V point;
	V normal;

	_FORCE_INLINE_ void offer(real_t p_along, const V &p_point, const V &p_normal) {
		if (found && !(p_along < along))
			return;
		found = true;
		along = p_along;
		point = p_point;
		normal = p_normal;
	}
};

#endif // PHYSICS_COMMON_NEAREST_HIT_H
