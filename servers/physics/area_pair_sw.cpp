/* The 3D area pairs: the pair core over the 3D types, with the overlap test
 * and the check of shape indices it takes. */
#include "servers/physics/area_pair_sw.h"

#include "servers/physics/collision_solver_sw.h"
#include "servers/physics/space_sw.h"

template class AreaPairCore<AreaPairSWTraits>;
template class Area2PairCore<AreaPairSWTraits>;

/* Whether both shape indices name shapes of their objects. */
static bool _shapes_valid(const CollisionObjectSW *p_A, int p_shape_A, const CollisionObjectSW *p_B, int p_shape_B) {
	ERR_FAIL_INDEX_V(p_shape_A, p_A->get_shape_count(), false);
	ERR_FAIL_INDEX_V(p_shape_B, p_B->get_shape_count(), false);
	return true;
}

bool AreaPairSWTraits::shapes_valid(const CollisionObjectSW *p_A, int p_shape_A, const CollisionObjectSW *p_B, int p_shape_B) {
	return _shapes_valid(p_A, p_shape_A, p_B, p_shape_B);
}

bool AreaPairSWTraits::shapes_overlap(const CollisionObjectSW *p_A, int p_key_A, const CollisionObjectSW *p_B, int p_key_B, void *p_pair) {
	if (!p_A->layers_collide(p_B))
		return false;
	return CollisionSolverSW::solve_static(p_A->get_shape_of_key(p_key_A), p_A->get_transform() * p_A->get_shape_transform_of_key(p_key_A),
	        p_B->get_shape_of_key(p_key_B), p_B->get_transform() * p_B->get_shape_transform_of_key(p_key_B), nullptr, p_pair, nullptr, 0, 0);
}
