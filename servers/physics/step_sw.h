/* StepSW: the island step (servers/physics_common/island_step.h) over the
 * 3D bodies, constraints and space. A 3D constraint solves by priority
 * levels, and every constraint set up stays in its island for the solve. */
#ifndef STEP_SW_H
#define STEP_SW_H

#include "servers/physics/constraint_sw.h"
#include "servers/physics_common/island_step.h"

class AreaSW;
class BodySW;
class SpaceSW;

struct StepSWTraits {
	typedef BodySW Body;
	typedef ConstraintSW Constraint;
	typedef SpaceSW Space;
	typedef AreaSW Area;

	static constexpr bool solves_by_priority = true;
	static constexpr bool drops_failed_setup = false;

	static _FORCE_INLINE_ BodySW **bodies_of(const ConstraintSW *p_constraint) { return p_constraint->get_bodies(); }
	// A template, so the body is complete where it is read.
	template <class B>
	static _FORCE_INLINE_ bool links_islands(const B *p_body) { return p_body->links_islands(); }
};

extern template class IslandStep<StepSWTraits>;

class StepSW : public IslandStep<StepSWTraits> {
public:
	StepSW() {}
};

#endif // STEP_SW_H
