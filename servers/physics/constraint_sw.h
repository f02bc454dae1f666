/* ConstraintSW: whatever acts on 3D bodies through impulses in a step:
 * contact pairs, area pairs and joints. The derived class owns the array of
 * bodies and hands it to the base; the island fields are rewritten by every
 * step that reaches the constraint and compared by stamp, so stale values
 * are never read. Each constraint takes a creation number when it is made:
 * whatever walks constraints (a body's map of them, the islands and the
 * order they solve in) goes by that number and never by where the
 * constraint was allocated, so the same scene steps to the same result
 * whatever the heap held before. */
#ifndef CONSTRAINT_SW_H
#define CONSTRAINT_SW_H

#include <atomic>

#include "core/rid.h"

class BodySW;

class ConstraintSW {
	// What the solve passes read of every constraint of an island, first and
	// together: the link to the next one, the priority and whether there is
	// anything to solve.
	ConstraintSW *island_next = nullptr;
	int priority = 1;

protected:
	// Set by a constraint whose solve has nothing left to do in this step
	// (its setup found no touch, or every impulse has settled): its solve
	// returns at once, reading no more than these first bytes.
	bool solve_idle = false;

private:
	BodySW **_body_ptr;
	int _body_count;
	uint64_t island_stamp = 0;
	ConstraintSW *island_list_next = nullptr;

	RID self;
	uint64_t creation_id;

	static inline std::atomic<uint64_t> last_creation_id{ 0 };

protected:
	ConstraintSW(BodySW **p_body_ptr = nullptr, int p_body_count = 0)
	    : _body_ptr(p_body_ptr), _body_count(p_body_count), creation_id(last_creation_id.fetch_add(1, std::memory_order_relaxed) + 1) {}

public:
	/* Earlier made first. */
	struct CreationOrder {
		_FORCE_INLINE_ bool operator()(const ConstraintSW *p_a, const ConstraintSW *p_b) const { return p_a->creation_id < p_b->creation_id; }
	};

	_FORCE_INLINE_ uint64_t get_creation_id() const { return creation_id; }
	_FORCE_INLINE_ void set_self(const RID &p_self) { self = p_self; }
	_FORCE_INLINE_ RID get_self() const { return self; }

	_FORCE_INLINE_ uint64_t get_island_stamp() const { return island_stamp; }
	_FORCE_INLINE_ void set_island_stamp(uint64_t p_step) { island_stamp = p_step; }

	_FORCE_INLINE_ ConstraintSW *get_island_next() const { return island_next; }
	_FORCE_INLINE_ void set_island_next(ConstraintSW *p_next) { island_next = p_next; }

	_FORCE_INLINE_ ConstraintSW *get_island_list_next() const { return island_list_next; }
	_FORCE_INLINE_ void set_island_list_next(ConstraintSW *p_next) { island_list_next = p_next; }

	_FORCE_INLINE_ BodySW **get_bodies() const { return _body_ptr; }
	_FORCE_INLINE_ int get_body_count() const { return _body_count; }

	_FORCE_INLINE_ void set_priority(int p_priority) { priority = p_priority; }
	_FORCE_INLINE_ int get_priority() const { return priority; }

	/* Prepares the step's impulses; whether the constraint acts this step. */
	virtual bool setup(float p_step) = 0;
	/* One pass of impulse corrections. */
	virtual void solve(float p_step) = 0;

	virtual ~ConstraintSW() {}
};

#endif // CONSTRAINT_SW_H
