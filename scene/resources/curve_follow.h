/* What the 2D and 3D path followers share: where on the baked curve a follower
 * stands for its offset, and the range hint of its "offset" property. A curve of
 * baked length 0 (no points, one point, or all points equal) has nothing to wrap
 * around, so its offset is kept as it is rather than turned into NaN. */
#ifndef CURVE_FOLLOW_H
#define CURVE_FOLLOW_H

#include "core/math/math_funcs.h"
#include "core/ustring.h"

namespace CurveFollow {

/* The distance to sample for p_offset: with p_loop the non-negative remainder
 * modulo p_length, computed in double precision. */
inline float baked_offset(float p_offset, float p_length, bool p_loop) {
	if (!p_loop || p_length == 0)
		return p_offset;
	return Math::fposmod((double)p_offset, (double)p_length);
}

/* The "offset" property's range: up to the baked length, 10000 without a curve. */
inline String offset_hint(bool p_has_curve, float p_length) {
	return "0," + rtos(p_has_curve ? p_length : 10000) + ",0.01";
}

} // namespace CurveFollow

#endif // CURVE_FOLLOW_H
