/* The 3D island step. */
#include "servers/physics/step_sw.h"

#include "core/os/os.h"
#include "servers/physics/area_sw.h"
#include "servers/physics/body_sw.h"
#include "servers/physics/space_sw.h"

/* Without an OS (a tool driving a space directly) the stages are not timed. */
static _FORCE_INLINE_ uint64_t _ticks() {
	OS *os = OS::get_singleton();
	return os ? os->get_ticks_usec() : 0;
}

/* The same visit order as a recursion over the bodies: a body is taken when
 * it is reached, each of its constraints in creation order is taken when the
 * walk comes to it, and each dynamic body of that constraint is walked to
 * the end before the next one. */
void StepSW::_populate_island(BodySW *p_body, BodySW **r_body_chain, ConstraintSW **r_constraint_chain) {
	int depth = 0;
	auto enter = [&](BodySW *p_b) {
		p_b->set_island_stamp(step_counter);
		p_b->set_island_next(*r_body_chain);
		*r_body_chain = p_b;
		if (depth == stack.size())
			stack.resize(MAX(16, depth * 2));
		stack[depth++] = Frame{ p_b, p_b->get_constraint_map().front(), -1 };
	};
	enter(p_body);

	Frame *frames = stack.ptr();
	while (depth) {
		Frame &f = frames[depth - 1];
		if (!f.constraint) {
			depth--;
			continue;
		}
		ConstraintSW *c = f.constraint->key();
		if (f.next_body < 0) {
			if (c->get_island_stamp() == step_counter) {
				f.constraint = f.constraint->next();
				continue;
			}
			c->set_island_stamp(step_counter);
			c->set_island_next(*r_constraint_chain);
			*r_constraint_chain = c;
			f.next_body = 0;
		}
		int own = f.constraint->get();
		int count = c->get_body_count();
		BodySW **bodies = c->get_bodies();
		BodySW *found = nullptr;
		while (f.next_body < count) {
			int j = f.next_body++;
			if (j == own)
				continue;
			BodySW *other = bodies[j];
			if (other->get_island_stamp() == step_counter || !other->links_islands())
				continue;
			found = other;
			break;
		}
		if (found) {
			enter(found); // the frames may have moved
			frames = stack.ptr();
			continue;
		}
		f.constraint = f.constraint->next();
		f.next_body = -1;
	}
}

void StepSW::_setup_island(ConstraintSW *p_island, float p_step) {
	for (ConstraintSW *c = p_island; c; c = c->get_island_next())
		c->setup(p_step);
}

void StepSW::_solve_island(ConstraintSW *p_island, int p_iterations, float p_step) {
	int level = 1;
	ConstraintSW *chain = p_island;
	while (chain) {
		level++;
		// The last pass notes the highest priority left, so an island whose
		// constraints all end at this level is not walked once more.
		int highest = 0;
		for (int i = 0; i < p_iterations; i++) {
			bool last = i == p_iterations - 1;
			for (ConstraintSW *c = chain; c;) {
				// The chain's constraints lie apart in memory: fetch the next
				// one while this one solves.
				ConstraintSW *next = c->get_island_next();
				if (next)
					__builtin_prefetch(next);
				if (last)
					highest = MAX(highest, c->get_priority());
				c->solve(p_step);
				c = next;
			}
		}
		if (highest < level)
			break;
		// Only the constraints of a higher priority take the next level.
		ConstraintSW *head = nullptr;
		ConstraintSW *tail = nullptr;
		for (ConstraintSW *c = chain; c; c = c->get_island_next()) {
			if (c->get_priority() < level)
				continue;
			if (tail)
				tail->set_island_next(c);
			else
				head = c;
			tail = c;
		}
		if (tail)
			tail->set_island_next(nullptr);
		chain = head;
	}
}

void StepSW::_check_suspend(BodySW *p_island, float p_step) {
	bool can_sleep = true;
	// Every body is asked: the test advances its own rest time.
	for (BodySW *b = p_island; b; b = b->get_island_next()) {
		if (b->links_islands() && !b->sleep_test(p_step))
			can_sleep = false;
	}
	for (BodySW *b = p_island; b; b = b->get_island_next()) {
		if (b->links_islands() && b->is_active() == can_sleep)
			b->set_active(!can_sleep);
	}
}

void StepSW::step(SpaceSW *p_space, float p_step, int p_iterations) {
	p_space->lock();
	p_space->setup();

	const SelfList<BodySW>::List &body_list = p_space->get_active_body_list();

	// A step of no time (a fixed rate of 0 or below reaches here unchanged)
	// moves nothing and solves nothing: the kinematic velocities, the
	// contact bias and the sweep slow-down divide by the step.
	if (!(p_step > 0)) {
		int active_count = 0;
		for (const SelfList<BodySW> *b = body_list.first(); b; b = b->next())
			active_count++;
		p_space->set_active_objects(active_count);
		p_space->set_island_count(0);
		for (int i = 0; i < SpaceSW::ELAPSED_TIME_MAX; i++)
			p_space->set_elapsed_time(SpaceSW::ElapsedTime(i), 0);
		p_space->update();
		p_space->unlock();
		step_counter++;
		return;
	}

	uint64_t begin = _ticks();
	uint64_t end = 0;

	int active_count = 0;
	for (const SelfList<BodySW> *b = body_list.first(); b; b = b->next()) {
		b->owner()->integrate_forces(p_step);
		active_count++;
	}
	p_space->set_active_objects(active_count);

	end = _ticks();
	p_space->set_elapsed_time(SpaceSW::ELAPSED_TIME_INTEGRATE_FORCES, end - begin);
	begin = end;

	BodySW *island_list = nullptr;
	ConstraintSW *constraint_island_list = nullptr;
	int island_count = 0;
	for (const SelfList<BodySW> *b = body_list.first(); b; b = b->next()) {
		BodySW *body = b->owner();
		if (body->get_island_stamp() == step_counter)
			continue;
		BodySW *island = nullptr;
		ConstraintSW *constraint_island = nullptr;
		_populate_island(body, &island, &constraint_island);
		island->set_island_list_next(island_list);
		island_list = island;
		if (constraint_island) {
			constraint_island->set_island_list_next(constraint_island_list);
			constraint_island_list = constraint_island;
			island_count++;
		}
	}
	p_space->set_island_count(island_count);

	const SelfList<AreaSW>::List &area_list = p_space->get_moved_area_list();
	while (area_list.first()) {
		AreaSW *area = area_list.first()->owner();
		area_pairs.clear();
		for (const Set<ConstraintSW *>::Element *E = area->get_constraints().front(); E; E = E->next()) {
			if (E->get()->get_island_stamp() != step_counter)
				area_pairs.push_back(E->get());
		}
		area_pairs.sort_custom<ConstraintSW::CreationOrder>();
		// Listed in front, each an island of its own: the last made is
		// listed first, as for the bodies' islands.
		for (int i = 0; i < area_pairs.size(); i++) {
			ConstraintSW *c = area_pairs[i];
			c->set_island_stamp(step_counter);
			c->set_island_next(nullptr);
			c->set_island_list_next(constraint_island_list);
			constraint_island_list = c;
		}
		p_space->area_remove_from_moved_list(&area->get_moved_list_entry());
	}

	end = _ticks();
	p_space->set_elapsed_time(SpaceSW::ELAPSED_TIME_GENERATE_ISLANDS, end - begin);
	begin = end;

	for (ConstraintSW *ci = constraint_island_list; ci; ci = ci->get_island_list_next())
		_setup_island(ci, p_step);

	end = _ticks();
	p_space->set_elapsed_time(SpaceSW::ELAPSED_TIME_SETUP_CONSTRAINTS, end - begin);
	begin = end;

	// Solving unlinks the lower priorities from each chain; the island's
	// head is read first.
	for (ConstraintSW *ci = constraint_island_list; ci;) {
		ConstraintSW *next = ci->get_island_list_next();
		_solve_island(ci, p_iterations, p_step);
		ci = next;
	}

	end = _ticks();
	p_space->set_elapsed_time(SpaceSW::ELAPSED_TIME_SOLVE_CONSTRAINTS, end - begin);
	begin = end;

	// A body may leave the active list while it moves.
	const SelfList<BodySW> *b = body_list.first();
	while (b) {
		const SelfList<BodySW> *n = b->next();
		b->owner()->integrate_velocities(p_step);
		b = n;
	}

	for (BodySW *island = island_list; island; island = island->get_island_list_next())
		_check_suspend(island, p_step);

	end = _ticks();
	p_space->set_elapsed_time(SpaceSW::ELAPSED_TIME_INTEGRATE_VELOCITIES, end - begin);

	p_space->update();
	p_space->unlock();
	step_counter++;
}
