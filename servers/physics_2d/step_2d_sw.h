/* Step2DSW: the island step (servers/physics_common/island_step.h) over the
 * 2D bodies, constraints and space. Every constraint solves for the same
 * iterations, and one whose set-up says it does not act this step leaves its
 * island before the solve. */
#ifndef STEP_2D_SW_H
#define STEP_2D_SW_H

#include "servers/physics_2d/constraint_2d_sw.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_common/island_step.h"

class Area2DSW;
class Body2DSW;
class Space2DSW;

struct Step2DSWTraits {
	typedef Body2DSW Body;
	typedef Constraint2DSW Constraint;
	typedef Space2DSW Space;
	typedef Area2DSW Area;

	static constexpr bool solves_by_priority = false;
	static constexpr bool drops_failed_setup = true;

	static _FORCE_INLINE_ Body2DSW **bodies_of(const Constraint2DSW *p_constraint) { return p_constraint->get_body_ptr(); }
	// A template, so the body is complete where it is read.
	template <class B>
	static _FORCE_INLINE_ bool links_islands(const B *p_body) {
		return p_body->get_mode() != Physics2DServer::BODY_MODE_STATIC && p_body->get_mode() != Physics2DServer::BODY_MODE_KINEMATIC;
	}
};

extern template class IslandStep<Step2DSWTraits>;

class Step2DSW : public IslandStep<Step2DSWTraits> {
public:
	Step2DSW() {}
};

#endif // STEP_2D_SW_H
