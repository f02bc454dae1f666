/* The 2D area pairs: the pair core over the 2D types, with the exact
 * overlap test it takes. */
#include "servers/physics_2d/area_pair_2d_sw.h"

#include "servers/physics_2d/collision_solver_2d_sw.h"

template class AreaPairCore<AreaPair2DSWTraits>;
template class Area2PairCore<AreaPair2DSWTraits>;

/* Only the yes or no of the narrow phase counts: no contacts, no cache. */
bool AreaPair2DSWTraits::shapes_overlap(const CollisionObject2DSW *p_a, int p_key_a, const CollisionObject2DSW *p_b, int p_key_b, void *) {
	if (!p_a->test_collision_mask(p_b))
		return false;
	// A key that names no shape entry overlaps nothing.
	if (p_a->get_shape_index_of_key(p_key_a) < 0 || p_b->get_shape_index_of_key(p_key_b) < 0)
		return false;
	return CollisionSolver2DSW::solve(p_a->get_shape_of_key(p_key_a), p_a->get_transform() * p_a->get_shape_transform_of_key(p_key_a), Vector2(),
	        p_b->get_shape_of_key(p_key_b), p_b->get_transform() * p_b->get_shape_transform_of_key(p_key_b), Vector2(), nullptr, nullptr, nullptr, 0, 0);
}
