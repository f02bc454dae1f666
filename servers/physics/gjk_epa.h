/* Distance between two convex shapes by GJK over their support points. */
#ifndef GJK_EPA_H
#define GJK_EPA_H

#include "servers/physics/shape_sw.h"

/* True when the shapes are apart: r_result_A and r_result_B then hold the
 * closest points of A and of B in world space. False when they touch or
 * overlap, or the search gave up; the outputs are then left as they were. */
bool gjk_epa_calculate_distance(const ShapeSW *p_shape_a, const Transform &p_transform_a, const ShapeSW *p_shape_b, const Transform &p_transform_b, Vector3 &r_result_A, Vector3 &r_result_B);

#endif // GJK_EPA_H
