/* The separating-axis pair functions of the 2D narrow phase, in four tables
 * by which shapes are cast (neither, the first, the second, both), each with
 * and without margins: one pair function a table entry, each cast variant
 * instantiated in a source of its own so that the four compile side by side. */
#ifndef COLLISION_SOLVER_2D_SAT_TABLES_H
#define COLLISION_SOLVER_2D_SAT_TABLES_H

#include "servers/physics_2d/collision_solver_2d_sat.h"
#include "servers/physics_common/collision_dispatch.h"

struct _CollectorCallback2D {
	CallbackResult result_callback = nullptr;
	void *user_data = nullptr;
	bool swapped = false;
	bool overlapped = false;
	Vector2 contact_normal;
	Vector2 *cached_axis = nullptr;

	_FORCE_INLINE_ void call(const Vector2 &p_point_A, const Vector2 &p_point_B) {
		if (swapped)
			result_callback(p_point_B, p_point_A, user_data);
		else
			result_callback(p_point_A, p_point_B, user_data);
	}
};

#define SAT_PAIR_ARGS const Shape2DSW *p_a, const Matrix32 &p_xform_a, const Shape2DSW *p_b, const Matrix32 &p_xform_b, _CollectorCallback2D *p_collector, const Vector2 &p_motion_a, const Vector2 &p_motion_b, real_t p_margin_A, real_t p_margin_B

typedef void (*CollisionFunc)(SAT_PAIR_ARGS);

// The convex kinds, segment to convex polygon: rays and custom shapes have no
// pair functions.
constexpr int FIRST_CONVEX_SHAPE = Physics2DServer::SHAPE_SEGMENT;
constexpr int CONVEX_SHAPE_COUNT = Physics2DServer::SHAPE_CONVEX_POLYGON - FIRST_CONVEX_SHAPE + 1;
typedef ConvexPairTable<CollisionFunc, FIRST_CONVEX_SHAPE, CONVEX_SHAPE_COUNT> SAT2DPairTable;
typedef ConvexPairTables<SAT2DPairTable> SAT2DTables;

extern const SAT2DTables sat_2d_tables_still;
extern const SAT2DTables sat_2d_tables_cast_a;
extern const SAT2DTables sat_2d_tables_cast_b;
extern const SAT2DTables sat_2d_tables_cast_both;

#endif // COLLISION_SOLVER_2D_SAT_TABLES_H
