/* The 2D area pairs (servers/physics_common/area_pair_core.h): AreaPair2DSW
 * joins one shape of a body with one shape of an area, Area2Pair2DSW one
 * shape of each of two areas. They link no bodies into islands; a key that
 * names no shape entry overlaps nothing. */
#ifndef AREA_PAIR_2D_SW_H
#define AREA_PAIR_2D_SW_H

#include "servers/physics_2d/area_2d_sw.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/constraint_2d_sw.h"
#include "servers/physics_common/area_pair_core.h"

struct AreaPair2DSWTraits {
	typedef Constraint2DSW Constraint;
	typedef Body2DSW Body;
	typedef Area2DSW Area;
	typedef Physics2DServer Server;

	static void link_body(Body2DSW *p_body, Constraint2DSW *p_pair) { p_body->add_constraint(p_pair, 0); }
	static void unlink_body(Body2DSW *p_body, Constraint2DSW *p_pair) { p_body->remove_constraint(p_pair); }
	static bool shapes_valid(const CollisionObject2DSW *, int, const CollisionObject2DSW *, int) { return true; }
	static bool shapes_overlap(const CollisionObject2DSW *p_a, int p_key_a, const CollisionObject2DSW *p_b, int p_key_b, void *p_pair);
};

extern template class AreaPairCore<AreaPair2DSWTraits>;
extern template class Area2PairCore<AreaPair2DSWTraits>;

class AreaPair2DSW : public AreaPairCore<AreaPair2DSWTraits> {
public:
	using AreaPairCore::AreaPairCore;
};

class Area2Pair2DSW : public Area2PairCore<AreaPair2DSWTraits> {
public:
	using Area2PairCore::Area2PairCore;
};

#endif // AREA_PAIR_2D_SW_H
