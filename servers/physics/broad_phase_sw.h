/* BroadPhaseSW: what a 3D space asks of its broad phase (see
 * servers/physics_common/broad_phase.h). The server installs the factory
 * once; every new space asks it for its own. */
#ifndef BROAD_PHASE_SW_H
#define BROAD_PHASE_SW_H

#include "core/math/aabb.h"
#include "servers/physics_common/broad_phase.h"

class CollisionObjectSW;

class BroadPhaseSW : public BroadPhaseInterface<CollisionObjectSW, Vector3, AABB> {
public:
	typedef BroadPhaseSW *(*CreateFunction)();

	static CreateFunction create_func;
};

#endif // BROAD_PHASE_SW_H
