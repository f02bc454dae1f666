/* The 3D narrow phase's entry: contacts and distances of two shapes under
 * their transforms. Planes and rays have their own tests, concave shapes are
 * tested face by face, convex pairs go to the separating-axis test (contacts)
 * or to GJK (distances). */
#ifndef COLLISION_SOLVER_SW_H
#define COLLISION_SOLVER_SW_H

#include "servers/physics/collision_solver_sat.h"

class CollisionSolverSW {
	static bool solve_static_plane(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B, const Transform &p_transform_B, ContactCallback p_result_callback, void *p_userdata, bool p_swap_result);
	static bool solve_ray(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B, const Transform &p_transform_B, ContactCallback p_result_callback, void *p_userdata, bool p_swap_result);
	static bool solve_concave(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B, const Transform &p_transform_B, ContactCallback p_result_callback, void *p_userdata, bool p_swap_result, real_t p_margin_A, real_t p_margin_B);
	static bool solve_distance_plane(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B, const Transform &p_transform_B, Vector3 &r_point_A, Vector3 &r_point_B);
	static void concave_callback(void *p_userdata, ShapeSW *p_convex);
	static void concave_distance_callback(void *p_userdata, ShapeSW *p_convex);

public:
	/* True when the shapes touch; every contact has then gone to
	 * p_result_callback (may be null), the point on A first. */
	static bool solve_static(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B, const Transform &p_transform_B, ContactCallback p_result_callback, void *p_userdata, Vector3 *r_sep_axis = nullptr, real_t p_margin_A = 0, real_t p_margin_B = 0);
	/* True when the shapes are apart, with their closest points. p_concave_hint,
	 * a world box, stands for A when B is concave (all zero: none). */
	static bool solve_distance(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B, const Transform &p_transform_B, Vector3 &r_point_A, Vector3 &r_point_B, const AABB &p_concave_hint = AABB());
};

#endif // COLLISION_SOLVER_SW_H
