/*
 * Turns a pair of convex shapes into one call of a pair function. Unsupported types are refused
 * first, then the pair is sorted by type, and the motions and margins choose the table to look in.
 * The pair function returns nothing, so the answer and the contacts travel through the collector.
 */
#include "servers/physics_2d/collision_solver_2d_sat.h"

#include "servers/physics_2d/collision_solver_2d_sat_tables.h"

// The tables by which shapes are cast: the first adds one, the second two.
static const SAT2DTables *const sat_2d_tables_by_cast[4] = { &sat_2d_tables_still, &sat_2d_tables_cast_a, &sat_2d_tables_cast_b, &sat_2d_tables_cast_both };

bool sat_2d_calculate_penetration(const Shape2DSW *p_shape_A, const Matrix32 &p_transform_A, const Vector2 &p_motion_A,
        const Shape2DSW *p_shape_B, const Matrix32 &p_transform_B, const Vector2 &p_motion_B,
        CallbackResult p_result_callback, void *p_userdata, bool p_swap, Vector2 *p_sep_axis,
        real_t p_margin_A, real_t p_margin_B) {
	Physics2DServer::ShapeType type_A = p_shape_A->get_type();
	ERR_FAIL_COND_SQUEEZED_V(type_A == Physics2DServer::SHAPE_LINE, false);
	ERR_FAIL_COND_V(p_shape_A->is_concave(), false);
	Physics2DServer::ShapeType type_B = p_shape_B->get_type();
	ERR_FAIL_COND_SQUEEZED_V(type_B == Physics2DServer::SHAPE_LINE, false);
	ERR_FAIL_COND_V(p_shape_B->is_concave(), false);
	// Rays and custom shapes have no pair functions; they never index the tables.
	ERR_FAIL_COND_V(type_A < Physics2DServer::SHAPE_SEGMENT || type_A > Physics2DServer::SHAPE_CONVEX_POLYGON, false);
	ERR_FAIL_COND_V(type_B < Physics2DServer::SHAPE_SEGMENT || type_B > Physics2DServer::SHAPE_CONVEX_POLYGON, false);

	_CollectorCallback2D callback;
	callback.result_callback = p_result_callback;
	callback.user_data = p_userdata;
	callback.swapped = p_swap;
	// Needs no flip when the shapes swap: an axis and its negative separate the same pairs.
	callback.cached_axis = p_sep_axis;

	const Shape2DSW *A = p_shape_A;
	const Shape2DSW *B = p_shape_B;
	const Matrix32 *transform_A = &p_transform_A;
	const Matrix32 *transform_B = &p_transform_B;
	const Vector2 *motion_A = &p_motion_A;
	const Vector2 *motion_B = &p_motion_B;
	real_t margin_A = p_margin_A;
	real_t margin_B = p_margin_B;

	// The tables hold functions only for type_A <= type_B. A polygon against a circle runs as
	// circle against polygon, with swapped inverted so that points still reach the caller in its
	// own order.
	if (type_A > type_B) {
		SWAP(A, B);
		SWAP(transform_A, transform_B);
		SWAP(type_A, type_B);
		SWAP(motion_A, motion_B);
		SWAP(margin_A, margin_B);
		callback.swapped = !p_swap;
	}

	// Read after the sort, so the bits follow the sorted shapes: a moving polygon given first
	// against a still circle becomes B, giving index 2.
	const bool cast_A = *motion_A != Vector2();
	const bool cast_B = *motion_B != Vector2();
	const SAT2DTables &tables = *sat_2d_tables_by_cast[(cast_A ? 1 : 0) | (cast_B ? 2 : 0)];
	const CollisionFunc collision_func = tables.select(margin_A, margin_B).find(type_A, type_B);
	ERR_FAIL_COND_V(!collision_func, false);

	collision_func(A, *transform_A, B, *transform_B, &callback, *motion_A, *motion_B, margin_A, margin_B);
	return callback.overlapped;
}
