/* Distance between two convex shapes by GJK over their support points, and
 * their penetration by EPA. */
#ifndef GJK_EPA_H
#define GJK_EPA_H

#include "servers/physics/collision_solver_sat.h"

/* True when the shapes are apart: r_result_A and r_result_B then hold the
 * closest points of A and of B in world space. False when they touch or
 * overlap, or the search gave up; the outputs are then left as they were. */
bool gjk_epa_calculate_distance(const ShapeSW *p_shape_a, const Transform &p_transform_a, const ShapeSW *p_shape_b, const Transform &p_transform_b, Vector3 &r_result_A, Vector3 &r_result_B);

/* True when the shapes overlap: the callback (may be null) then receives one
 * pair of witness points, the point on A first (on B first with p_swap),
 * whose difference is the shortest move that separates them. Nothing in the
 * narrow phase calls it; contacts come from the separating-axis test. */
bool gjk_epa_calculate_penetration(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B, const Transform &p_transform_B, ContactCallback p_result_callback, void *p_userdata, bool p_swap = false);

#endif // GJK_EPA_H
