/* IslandStep: advances one space by one fixed step, as 2D and 3D share it:
 * integrates forces, gathers the awake bodies and the constraints between
 * them into islands (every pair of a moved area an island of its own), sets
 * up every constraint, solves each island, integrates velocities, lets each
 * island sleep or wake as a whole and lets the broad phase update. Islands
 * are threaded through the bodies' and constraints' own link fields; a stamp
 * equal to the step counter means "already taken this step". Every walk goes
 * by the constraints' creation order, so islands and solve order repeat
 * exactly. The depth-first walk keeps its path on an explicit stack, kept
 * between steps, so a huge island cannot exhaust the thread's stack.
 *
 * The dimension comes in the traits struct D: D::Body, D::Constraint,
 * D::Space, D::Area; D::bodies_of (a constraint's body array) and
 * D::links_islands (whether a body joins islands: static and kinematic ones
 * end the walk). The two ways the dimensions step apart on purpose are
 * D::solves_by_priority (a constraint of priority p solves for p times the
 * iterations) and D::drops_failed_setup (a constraint whose set-up says it
 * does not act this step leaves its island before the solve). The member
 * functions are instantiated once, in the final class's source. */
#ifndef PHYSICS_COMMON_ISLAND_STEP_H
#define PHYSICS_COMMON_ISLAND_STEP_H

#include "core/map.h"
#include "core/os/os.h"
#include "core/self_list.h"
#include "core/set.h"
#include "core/vector.h"
#include "servers/physics_common.h"

// A body or constraint is made with stamp 0, "never taken": the first step's
// stamp is past it.
constexpr uint64_t ISLAND_STEP_FIRST_STAMP = 1;
// The walk's stack grows from this depth, doubling.
constexpr int ISLAND_WALK_FIRST_DEPTH = 16;

template <class D>
class IslandStep {
public:
	typedef typename D::Body Body;
	typedef typename D::Constraint Constraint;
	typedef typename D::Space Space;
	typedef typename D::Area Area;

private:
	uint64_t step_counter = ISLAND_STEP_FIRST_STAMP;

	struct Frame {
		Body *body;
		const typename Map<Constraint *, int, typename Constraint::CreationOrder>::Element *constraint;
		int next_body; // -1: the constraint is not yet taken
	};
	Vector<Frame> stack;
	// The pairs of a moved area, put in creation order before they are
	// listed (the area keeps them by address).
	Vector<Constraint *> area_pairs;

	/* Without an OS (a tool driving a space directly) the stages are not
	 * timed. */
	static _FORCE_INLINE_ uint64_t _ticks() {
		OS *os = OS::get_singleton();
		return os ? os->get_ticks_usec() : 0;
	}

	void _populate_island(Body *p_body, Body **r_body_chain, Constraint **r_constraint_chain);
	/* Whether the island's first constraint dropped out (it stays linked so
	 * the rest keep their chain). */
	bool _setup_island(Constraint *p_island, float p_step);
	void _setup_islands(Constraint *&r_constraint_island_list, float p_step);
	void _solve_island(Constraint *p_island, int p_iterations, float p_step);
	void _check_suspend(Body *p_island, float p_step);
	/* Lists every pair of each moved area not yet taken as an island of its
	 * own, in front of r_constraint_island_list, and empties the moved list. */
	void _take_moved_areas(Space *p_space, Constraint *&r_constraint_island_list);

public:
	void step(Space *p_space, float p_step, int p_iterations);
	/* The island stage of the step in progress: every body of the active
	 * list not yet taken starts an island; returns the number of islands
	 * with constraints. */
	int generate_islands(Space *p_space, Body **r_island_list, Constraint **r_constraint_island_list);
	/* Ends a step that ran only some stages, so the next one stamps anew. */
	_FORCE_INLINE_ void skip_step() { step_counter++; }
	_FORCE_INLINE_ uint64_t get_step_counter() const { return step_counter; }
};

/* The same visit order as a recursion over the bodies: a body is taken when
 * it is reached, each of its constraints in creation order is taken when the
 * walk comes to it, and each dynamic body of that constraint is walked to
 * the end before the next one. */
template <class D>
void IslandStep<D>::_populate_island(Body *p_body, Body **r_body_chain, Constraint **r_constraint_chain) {
	int depth = 0;
	auto enter = [&](Body *p_b) {
		p_b->set_island_stamp(step_counter);
		p_b->set_island_next(*r_body_chain);
		*r_body_chain = p_b;
		if (depth == stack.size() && stack.resize(MAX(ISLAND_WALK_FIRST_DEPTH, depth * 2)) != OK) {
			// The body is in the island; what only it would lead to is not.
			PHYSICS_RAN_OUT("!frame");
			return;
		}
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
		Constraint *c = f.constraint->key();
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
		Body **bodies = D::bodies_of(c);
		Body *found = nullptr;
		while (f.next_body < count) {
			int j = f.next_body++;
			if (j == own)
				continue;
			Body *other = bodies[j];
			if (other->get_island_stamp() == step_counter || !D::links_islands(other))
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

template <class D>
bool IslandStep<D>::_setup_island(Constraint *p_island, float p_step) {
	if constexpr (!D::drops_failed_setup) {
		for (Constraint *c = p_island; c; c = c->get_island_next())
			c->setup(p_step);
		return false;
	} else {
		Constraint *kept = nullptr;
		bool first_removed = false;
		for (Constraint *c = p_island; c; c = c->get_island_next()) {
			if (c->setup(p_step)) {
				kept = c;
				continue;
			}
			if (kept) {
				kept->set_island_next(c->get_island_next());
			} else {
				first_removed = true;
				kept = c;
			}
		}
		return first_removed;
	}
}

template <class D>
void IslandStep<D>::_setup_islands(Constraint *&r_constraint_island_list, float p_step) {
	Constraint *prev_ci = nullptr;
	for (Constraint *ci = r_constraint_island_list; ci; ci = ci->get_island_list_next()) {
		if (!_setup_island(ci, p_step)) {
			prev_ci = ci;
			continue;
		}
		// The first constraint dropped out: the next one, if any, heads the
		// island in its place.
		Constraint *next = ci->get_island_next();
		if (next) {
			next->set_island_list_next(ci->get_island_list_next());
			if (prev_ci)
				prev_ci->set_island_list_next(next);
			else
				r_constraint_island_list = next;
			prev_ci = next;
		} else {
			if (prev_ci)
				prev_ci->set_island_list_next(ci->get_island_list_next());
			else
				r_constraint_island_list = ci->get_island_list_next();
		}
	}
}

template <class D>
void IslandStep<D>::_solve_island(Constraint *p_island, int p_iterations, float p_step) {
	if constexpr (!D::solves_by_priority) {
		for (int i = 0; i < p_iterations; i++) {
			for (Constraint *c = p_island; c; c = c->get_island_next())
				c->solve(p_step);
		}
	} else {
		int level = 1;
		Constraint *chain = p_island;
		while (chain) {
			level++;
			// The last pass notes the highest priority left, so an island
			// whose constraints all end at this level is not walked once more.
			int highest = 0;
			for (int i = 0; i < p_iterations; i++) {
				bool last = i == p_iterations - 1;
				for (Constraint *c = chain; c;) {
					// The chain's constraints lie apart in memory: fetch the
					// next one while this one solves.
					Constraint *next = c->get_island_next();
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
			Constraint *head = nullptr;
			Constraint *tail = nullptr;
			for (Constraint *c = chain; c; c = c->get_island_next()) {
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
}

template <class D>
void IslandStep<D>::_check_suspend(Body *p_island, float p_step) {
	bool can_sleep = true;
	// Every body is asked: the test advances its own rest time.
	for (Body *b = p_island; b; b = b->get_island_next()) {
		if (D::links_islands(b) && !b->sleep_test(p_step))
			can_sleep = false;
	}
	for (Body *b = p_island; b; b = b->get_island_next()) {
		if (D::links_islands(b) && b->is_active() == can_sleep)
			b->set_active(!can_sleep);
	}
}

template <class D>
int IslandStep<D>::generate_islands(Space *p_space, Body **r_island_list, Constraint **r_constraint_island_list) {
	const typename SelfList<Body>::List &body_list = p_space->get_active_body_list();
	Body *island_list = nullptr;
	Constraint *constraint_island_list = nullptr;
	int island_count = 0;
	for (const SelfList<Body> *b = body_list.first(); b; b = b->next()) {
		Body *body = b->owner();
		if (body->get_island_stamp() == step_counter)
			continue;
		Body *island = nullptr;
		Constraint *constraint_island = nullptr;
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

template <class D>
void IslandStep<D>::_take_moved_areas(Space *p_space, Constraint *&r_constraint_island_list) {
	const typename SelfList<Area>::List &area_list = p_space->get_moved_area_list();
	while (area_list.first()) {
		Area *area = area_list.first()->owner();
		area_pairs.clear();
		for (const typename Set<Constraint *>::Element *E = area->get_constraints().front(); E; E = E->next()) {
			if (E->get()->get_island_stamp() != step_counter)
				area_pairs.push_back(E->get());
		}
		area_pairs.template sort_custom<typename Constraint::CreationOrder>();
		// Listed in front, each an island of its own: the last made is
		// listed first, as for the bodies' islands.
		for (int i = 0; i < area_pairs.size(); i++) {
			Constraint *c = area_pairs[i];
			c->set_island_stamp(step_counter);
			c->set_island_next(nullptr);
			c->set_island_list_next(r_constraint_island_list);
			r_constraint_island_list = c;
		}
		p_space->area_remove_from_moved_list(&area->get_moved_list_entry());
	}
}

template <class D>
void IslandStep<D>::step(Space *p_space, float p_step, int p_iterations) {
	p_space->lock();
	p_space->setup();

	const typename SelfList<Body>::List &body_list = p_space->get_active_body_list();

	// A step of no time (a fixed rate of 0 or below reaches here unchanged)
	// moves nothing and solves nothing: the kinematic velocities, the
	// contact bias and the sweep slow-down divide by the step. The broad
	// phase still updates.
	if (!(p_step > 0)) {
		int active_count = 0;
		for (const SelfList<Body> *b = body_list.first(); b; b = b->next())
			active_count++;
		p_space->set_active_objects(active_count);
		p_space->set_island_count(0);
		for (int i = 0; i < Space::ELAPSED_TIME_MAX; i++)
			p_space->set_elapsed_time(typename Space::ElapsedTime(i), 0);
		p_space->update();
		p_space->unlock();
		step_counter++;
		return;
	}

	uint64_t begin = _ticks();
	uint64_t end = 0;

	int active_count = 0;
	for (const SelfList<Body> *b = body_list.first(); b; b = b->next()) {
		b->owner()->integrate_forces(p_step);
		active_count++;
	}
	p_space->set_active_objects(active_count);

	end = _ticks();
	p_space->set_elapsed_time(Space::ELAPSED_TIME_INTEGRATE_FORCES, end - begin);
	begin = end;

	Body *island_list = nullptr;
	Constraint *constraint_island_list = nullptr;
	p_space->set_island_count(generate_islands(p_space, &island_list, &constraint_island_list));
	_take_moved_areas(p_space, constraint_island_list);

	end = _ticks();
	p_space->set_elapsed_time(Space::ELAPSED_TIME_GENERATE_ISLANDS, end - begin);
	begin = end;

	_setup_islands(constraint_island_list, p_step);

	end = _ticks();
	p_space->set_elapsed_time(Space::ELAPSED_TIME_SETUP_CONSTRAINTS, end - begin);
	begin = end;

	// Solving by priority unlinks the lower priorities from each chain; the
	// island's head is read first.
	for (Constraint *ci = constraint_island_list; ci;) {
		Constraint *next = ci->get_island_list_next();
		_solve_island(ci, p_iterations, p_step);
		ci = next;
	}

	end = _ticks();
	p_space->set_elapsed_time(Space::ELAPSED_TIME_SOLVE_CONSTRAINTS, end - begin);
	begin = end;

	// A body may leave the active list while it moves.
	const SelfList<Body> *b = body_list.first();
	while (b) {
		const SelfList<Body> *n = b->next();
		b->owner()->integrate_velocities(p_step);
		b = n;
	}

	for (Body *island = island_list; island; island = island->get_island_list_next())
		_check_suspend(island, p_step);

	end = _ticks();
	p_space->set_elapsed_time(Space::ELAPSED_TIME_INTEGRATE_VELOCITIES, end - begin);

	p_space->update();
	p_space->unlock();
	step_counter++;
}

#endif // PHYSICS_COMMON_ISLAND_STEP_H
