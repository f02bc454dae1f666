/* The separating-axis test between two convex shapes, with contact generation
 * from the two shapes' support features along the least-overlap axis. */
#ifndef COLLISION_SOLVER_SAT_H
#define COLLISION_SOLVER_SAT_H

#include "servers/physics/shape_sw.h"

/* One contact: the point on the caller's first shape, the point on its
 * second, both in world space. */
typedef void (*ContactCallback)(const Vector3 &p_point_A, const Vector3 &p_point_B, void *p_userdata);

/* True when the shapes touch; each contact has then gone to p_result_callback
 * (may be null). p_axis_hint (may be null) is tested first and receives the
 * contact axis, from B towards A, whenever the shapes touch. */
bool sat_calculate_penetration(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B, const Transform &p_transform_B, ContactCallback p_result_callback, void *p_userdata, bool p_swap = false, Vector3 *r_prev_axis = nullptr, real_t p_margin_a = 0, real_t p_margin_b = 0);

#endif // COLLISION_SOLVER_SAT_H
