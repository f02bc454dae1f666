/* StepSW: advances one 3D space by one fixed step: integrates forces,
 * gathers the awake bodies and the constraints between them into islands
 * (every pair of a moved area an island of its own), sets up every
 * constraint, solves each island by priority levels (a constraint of
 * priority p for p × iterations passes), integrates velocities and lets
 * each island sleep or wake as a whole. Islands are threaded through the
 * bodies' and constraints' own link fields; a stamp equal to the step
 * counter means "already taken this step". Every walk goes by the
 * constraints' creation order, so islands and solve order repeat exactly. The depth-first walk keeps its
 * path on an explicit stack, kept between steps, so a huge island cannot
 * exhaust the thread's stack. */
#ifndef STEP_SW_H
#define STEP_SW_H

#include "core/map.h"
#include "core/vector.h"
#include "servers/physics/constraint_sw.h"

class BodySW;
class SpaceSW;

class StepSW {
	uint64_t step_counter = 1;

	struct Frame {
		BodySW *body;
		const Map<ConstraintSW *, int, ConstraintSW::CreationOrder>::Element *constraint;
		int next_body; // -1: the constraint is not yet taken
	};
	Vector<Frame> stack;
	// The pairs of a moved area, put in creation order before they are
	// listed (the area keeps them by address).
	Vector<ConstraintSW *> area_pairs;

	void _populate_island(BodySW *p_body, BodySW **r_body_chain, ConstraintSW **r_constraint_chain);
	void _setup_island(ConstraintSW *p_island, float p_step);
	void _solve_island(ConstraintSW *p_island, int p_iterations, float p_step);
	void _check_suspend(BodySW *p_island, float p_step);

public:
	void step(SpaceSW *p_space, float p_step, int p_iterations);
	_FORCE_INLINE_ uint64_t get_step_counter() const { return step_counter; }

	StepSW() {}
};

#endif // STEP_SW_H
