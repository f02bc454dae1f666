/* The island step. */
#include "servers/physics_2d/step_2d_sw.h"

#include "core/os/os.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/space_2d_sw.h"

/* Without an OS (a tool driving a space directly) the phases are not timed. */
static _FORCE_INLINE_ uint64_t _ticks() {
	OS *os = OS::get_singleton();
	return os ? os->get_ticks_usec() : 0;
}

static _FORCE_INLINE_ bool _links_islands(const Body2DSW *p_body) {
	return p_body->get_mode() != Physics2DServer::BODY_MODE_STATIC && p_body->get_mode() != Physics2DServer::BODY_MODE_KINEMATIC;
}

/* The same visit order as a recursion over the bodies: a body is taken when
 * it is reached, each of its constraints in creation order is taken when the
 * walk comes to it, and each dynamic body of that constraint is walked to
 * the end before the next one. */
void Step2DSW::_populate_island(Body2DSW *p_body, Body2DSW **p_island, Constraint2DSW **p_constraint_island) {
	// The frames' storage is kept from walk to walk; only its use resets.
	int depth = 0;
	auto enter = [&](Body2DSW *p_b) {
		p_b->set_island_stamp(step_counter);
		p_b->set_island_next(*p_island);
		*p_island = p_b;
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
		Constraint2DSW *c = f.constraint->key();
		if (f.next_body < 0) {
			if (c->get_island_stamp() == step_counter) {
				f.constraint = f.constraint->next();
				continue;
			}
			c->set_island_stamp(step_counter);
			c->set_island_next(*p_constraint_island);
			*p_constraint_island = c;
			f.next_body = 0;
		}
		int own = f.constraint->get();
		int count = c->get_body_count();
		Body2DSW **bodies = c->get_body_ptr();
		Body2DSW *found = nullptr;
		while (f.next_body < count) {
			int j = f.next_body++;
			if (j == own)
				continue;
			Body2DSW *other = bodies[j];
			if (other->get_island_stamp() == step_counter || !_links_islands(other))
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

bool Step2DSW::_setup_island(Constraint2DSW *p_island, float p_delta) {
	Constraint2DSW *kept = nullptr;
	bool first_removed = false;
	for (Constraint2DSW *c = p_island; c; c = c->get_island_next()) {
		if (c->setup(p_delta)) {
			kept = c;
			continue;
		}
		if (kept) {
			kept->set_island_next(c->get_island_next());
		} else {
			// The first constraint stays linked so the rest keep their
			// chain; the step drops it from the island list.
			first_removed = true;
			kept = c;
		}
	}
	return first_removed;
}

void Step2DSW::_solve_island(Constraint2DSW *p_island, int p_iterations, float p_delta) {
	for (int i = 0; i < p_iterations; i++) {
		for (Constraint2DSW *c = p_island; c; c = c->get_island_next())
			c->solve(p_delta);
	}
}

void Step2DSW::_check_suspend(Body2DSW *p_island, float p_delta) {
	bool can_sleep = true;
	// Every body is asked: the test advances its own still time.
	for (Body2DSW *b = p_island; b; b = b->get_island_next()) {
		if (!_links_islands(b))
			continue;
		if (!b->sleep_test(p_delta))
			can_sleep = false;
	}
	for (Body2DSW *b = p_island; b; b = b->get_island_next()) {
		if (!_links_islands(b))
			continue;
		if (b->is_active() == can_sleep)
			b->set_active(!can_sleep);
	}
}

int Step2DSW::generate_islands(Space2DSW *p_space, Body2DSW **r_island_list, Constraint2DSW **r_constraint_island_list) {
	const SelfList<Body2DSW>::List &body_list = p_space->get_active_body_list();
	Body2DSW *island_list = nullptr;
	Constraint2DSW *constraint_island_list = nullptr;
	int island_count = 0;
	for (const SelfList<Body2DSW> *b = body_list.first(); b; b = b->next()) {
		Body2DSW *body = b->owner();
		if (body->get_island_stamp() == step_counter)
			continue;
		Body2DSW *island = nullptr;
		Constraint2DSW *constraint_island = nullptr;
		_populate_island(body, &island, &constraint_island);
		island->set_island_list_next(island_list);
		island_list = island;
		if (constraint_island) {
			constraint_island->set_island_list_next(constraint_island_list);
			constraint_island_list = constraint_island;
			island_count++;
		}
	}
	*r_island_list = island_list;
	*r_constraint_island_list = constraint_island_list;
	return island_count;
}

void Step2DSW::step(Space2DSW *p_space, float p_delta, int p_iterations) {
	p_space->lock();
	p_space->setup();

	const SelfList<Body2DSW>::List &body_list = p_space->get_active_body_list();

	// A paused step (no time passes) moves nothing and solves nothing: the
	// velocities a kinematic target or a constraint would divide by the
	// step are not computed. The broad phase still updates.
	if (!(p_delta > 0)) {
		int active_count = 0;
		for (const SelfList<Body2DSW> *b = body_list.first(); b; b = b->next())
			active_count++;
		p_space->set_active_objects(active_count);
		p_space->set_island_count(0);
		for (int i = 0; i < Space2DSW::ELAPSED_TIME_MAX; i++)
			p_space->set_elapsed_time(Space2DSW::ElapsedTime(i), 0);
		p_space->update();
		p_space->unlock();
		step_counter++;
		return;
	}

	uint64_t profile_begtime = _ticks();
	uint64_t profile_endtime = 0;

	int active_count = 0;
	for (const SelfList<Body2DSW> *b = body_list.first(); b; b = b->next()) {
		b->owner()->integrate_forces(p_delta);
		active_count++;
	}
	p_space->set_active_objects(active_count);

	profile_endtime = _ticks();
	p_space->set_elapsed_time(Space2DSW::ELAPSED_TIME_INTEGRATE_FORCES, profile_endtime - profile_begtime);
	profile_begtime = profile_endtime;

	Body2DSW *island_list = nullptr;
	Constraint2DSW *constraint_island_list = nullptr;
	p_space->set_island_count(generate_islands(p_space, &island_list, &constraint_island_list));

	const SelfList<Area2DSW>::List &area_list = p_space->get_moved_area_list();
	while (area_list.first()) {
		Area2DSW *area = area_list.first()->owner();
		area_pairs.clear();
		for (const Set<Constraint2DSW *>::Element *E = area->get_constraints().front(); E; E = E->next()) {
			if (E->get()->get_island_stamp() != step_counter)
				area_pairs.push_back(E->get());
		}
		area_pairs.sort_custom<Constraint2DSW::CreationOrder>();
		// Listed in front, each an island of its own: the last made is
		// listed first, as for the bodies' islands.
		for (int i = 0; i < area_pairs.size(); i++) {
			Constraint2DSW *c = area_pairs[i];
			c->set_island_stamp(step_counter);
			c->set_island_next(nullptr);
			c->set_island_list_next(constraint_island_list);
			constraint_island_list = c;
		}
		p_space->area_remove_from_moved_list(&area->get_moved_list_entry());
	}

	profile_endtime = _ticks();
	p_space->set_elapsed_time(Space2DSW::ELAPSED_TIME_GENERATE_ISLANDS, profile_endtime - profile_begtime);
	profile_begtime = profile_endtime;

	Constraint2DSW *ci = constraint_island_list;
	Constraint2DSW *prev_ci = nullptr;
	while (ci) {
		if (_setup_island(ci, p_delta)) {
			// The first constraint dropped out: the next one, if any, heads
			// the island in its place.
			Constraint2DSW *next = ci->get_island_next();
			if (next) {
				next->set_island_list_next(ci->get_island_list_next());
				if (prev_ci)
					prev_ci->set_island_list_next(next);
				else
					constraint_island_list = next;
				prev_ci = next;
			} else {
				if (prev_ci)
					prev_ci->set_island_list_next(ci->get_island_list_next());
				else
					constraint_island_list = ci->get_island_list_next();
			}
		} else {
			prev_ci = ci;
		}
		ci = ci->get_island_list_next();
	}

	profile_endtime = _ticks();
	p_space->set_elapsed_time(Space2DSW::ELAPSED_TIME_SETUP_CONSTRAINTS, profile_endtime - profile_begtime);
	profile_begtime = profile_endtime;

	for (ci = constraint_island_list; ci; ci = ci->get_island_list_next())
		_solve_island(ci, p_iterations, p_delta);

	profile_endtime = _ticks();
	p_space->set_elapsed_time(Space2DSW::ELAPSED_TIME_SOLVE_CONSTRAINTS, profile_endtime - profile_begtime);
	profile_begtime = profile_endtime;

	// A body may leave the active list while it moves.
	const SelfList<Body2DSW> *b = body_list.first();
	while (b) {
		const SelfList<Body2DSW> *n = b->next();
		b->owner()->integrate_velocities(p_delta);
		b = n;
	}

	for (Body2DSW *island = island_list; island; island = island->get_island_list_next())
		_check_suspend(island, p_delta);

	profile_endtime = _ticks();
	p_space->set_elapsed_time(Space2DSW::ELAPSED_TIME_INTEGRATE_VELOCITIES, profile_endtime - profile_begtime);

	p_space->update();
	p_space->unlock();
	step_counter++;
}
