/* Step2DSW: advances one 2D space by one fixed step: integrates forces,
 * gathers the awake bodies and the constraints between them into islands,
 * sets up and solves the constraints island by island, integrates
 * velocities, lets each island sleep or wake as a whole, and lets the broad
 * phase update. Islands are threaded through the bodies' and constraints'
 * own link fields; a mark equal to the step number means "already taken
 * this step". Every walk goes by the constraints' creation order, so
 * islands and solve order repeat exactly. The depth-first walk keeps its path on an explicit stack,
 * kept between steps, so a huge island cannot exhaust the thread's stack. */
#ifndef STEP_2D_SW_H
#define STEP_2D_SW_H

#include "core/map.h"
#include "core/vector.h"
#include "servers/physics_2d/constraint_2d_sw.h"

class Body2DSW;
class Space2DSW;

class Step2DSW {
	uint64_t step_counter = 1;

	struct Frame {
		Body2DSW *body;
		const Map<Constraint2DSW *, int, Constraint2DSW::CreationOrder>::Element *constraint;
		int next_body; // -1: the constraint is not yet taken
	};
	Vector<Frame> stack;
	// The pairs of a moved area, put in creation order before they are
	// listed (the area keeps them by address).
	Vector<Constraint2DSW *> area_pairs;

	void _populate_island(Body2DSW *p_body, Body2DSW **p_island, Constraint2DSW **p_constraint_island);
	bool _setup_island(Constraint2DSW *p_island, float p_delta);
	void _solve_island(Constraint2DSW *p_island, int p_iterations, float p_delta);
	void _check_suspend(Body2DSW *p_island, float p_delta);

public:
	void step(Space2DSW *p_space, float p_delta, int p_iterations);
	/* The island phase of the step in progress: every body of the active
	 * list not yet taken starts an island; returns the number of islands
	 * with constraints. */
	int generate_islands(Space2DSW *p_space, Body2DSW **r_island_list, Constraint2DSW **r_constraint_island_list);
	/* Ends a step that ran only some phases, so the next one marks anew. */
	_FORCE_INLINE_ void skip_step() { step_counter++; }
	_FORCE_INLINE_ uint64_t get_step_counter() const { return step_counter; }

	Step2DSW() {}
};

#endif // STEP_2D_SW_H
