/* The uniform Catmull-Rom spline through p1 and p2, for any vector type with
 * the usual arithmetic (Vector2, Vector3): the one place its weights live, so
 * every vector type interpolates with the same operations in the same order. */
#ifndef CATMULL_ROM_H
#define CATMULL_ROM_H

#include "core/math/math_defs.h"
#include "core/typedefs.h"

template <class V>
_FORCE_INLINE_ V catmull_rom(const V &p0, const V &p1, const V &p2, const V &p3, real_t p_t) {
	real_t t = p_t;
	real_t t2 = t * t;
	real_t t3 = t2 * t;

	V out;
	out = ((p1 * 2.0f) +
	              (-p0 + p2) * t +
	              (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * t2 +
	              (-p0 + p1 * 3.0f - p2 * 3.0f + p3) * t3) *
	        0.5f;
	return out;
}

#endif // CATMULL_ROM_H
