/* The 3D area pairs (servers/physics_common/area_pair_core.h): AreaPairSW
 * for one shape of an area against one shape of a body, Area2PairSW for one
 * shape of an area against one shape of another. A key that names no shape
 * is reported and the pair does nothing until the broad phase ends it. */
#ifndef AREA_PAIR_SW_H
#define AREA_PAIR_SW_H

#include "servers/physics/area_sw.h"
#include "servers/physics/body_sw.h"
#include "servers/physics/constraint_sw.h"
#include "servers/physics_common/area_pair_core.h"

struct AreaPairSWTraits {
	typedef ConstraintSW Constraint;
	typedef BodySW Body;
	typedef AreaSW Area;
	typedef PhysicsServer Server;

	static void link_body(BodySW *p_body, ConstraintSW *p_pair) { p_body->add_joint_link(p_pair, 0); }
	static void unlink_body(BodySW *p_body, ConstraintSW *p_pair) { p_body->remove_joint_link(p_pair); }
	static bool shapes_valid(const CollisionObjectSW *p_A, int p_shape_A, const CollisionObjectSW *p_B, int p_shape_B);
	static bool shapes_overlap(const CollisionObjectSW *p_A, int p_key_A, const CollisionObjectSW *p_B, int p_key_B, void *p_pair);
};

extern template class AreaPairCore<AreaPairSWTraits>;
extern template class Area2PairCore<AreaPairSWTraits>;

class AreaPairSW : public AreaPairCore<AreaPairSWTraits> {
public:
	using AreaPairCore::AreaPairCore;
};

class Area2PairSW : public Area2PairCore<AreaPairSWTraits> {
public:
	using Area2PairCore::Area2PairCore;
};

#endif // AREA_PAIR_SW_H
