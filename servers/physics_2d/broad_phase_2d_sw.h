/* BroadPhase2DSW: what a 2D space asks of its broad phase (see
 * servers/physics_common/broad_phase.h): one entry per shape of every body
 * and area, each with its world box. */
#ifndef BROAD_PHASE_2D_SW_H
#define BROAD_PHASE_2D_SW_H

#include "core/math/math_2d.h"
#include "servers/physics_common/broad_phase.h"

class CollisionObject2DSW;

class BroadPhase2DSW : public BroadPhaseInterface<CollisionObject2DSW, Vector2, Rect2> {
public:
	typedef BroadPhase2DSW *(*CreateFunction)();

	/* Set by the 2D server's constructor; every space makes its broad phase
	 * through it. */
	static CreateFunction create_func;
};

#endif // BROAD_PHASE_2D_SW_H
