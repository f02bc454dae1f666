/* The separating-axis narrow phase for every pair of convex 2D shapes
 * (segment, circle, rectangle, capsule, convex polygon), each placed by its
 * transform, optionally swept along a motion and grown by a margin. */
#ifndef COLLISION_SOLVER_2D_SAT_H
#define COLLISION_SOLVER_2D_SAT_H

#include "servers/physics_2d/shape_2d_sw.h"

/* One contact: a world point on the caller's first shape, one on its second. */
typedef void (*CallbackResult)(const Vector2 &p_point_A, const Vector2 &p_point_B, void *p_userdata);

/* Tests two convex shapes and reports at most two contact pairs. p_sep_axis,
 * when given, is the caller's cached separating axis: (0, 0) is empty, it is
 * tried first, the axis that separated is written back, and it is cleared once
 * contacts have been reported. */
bool sat_2d_calculate_penetration(const Shape2DSW *p_shape_A, const Matrix32 &p_transform_A, const Vector2 &p_motion_A,
        const Shape2DSW *p_shape_B, const Matrix32 &p_transform_B, const Vector2 &p_motion_B,
        CallbackResult p_result_callback, void *p_userdata, bool p_swap, Vector2 *p_sep_axis = nullptr,
        real_t p_margin_A = 0, real_t p_margin_B = 0);

#endif // COLLISION_SOLVER_2D_SAT_H
