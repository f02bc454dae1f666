/* Constraint2DSW: what couples 2D bodies (contact pairs, area overlap pairs,
 * joints), as the island step sees it: the bodies it couples, and the links
 * through which the step threads it into an island for one step. setup
 * returns false when there is nothing to solve this step; solve runs once
 * per solver iteration. A derived destructor takes the constraint out of its
 * bodies' constraint maps. Each constraint takes a creation number when it
 * is made: whatever walks constraints (a body's map of them, the islands and
 * the order they solve in) goes by that number and never by where the
 * constraint was allocated, so the same scene steps to the same result
 * whatever the heap held before. */
#ifndef CONSTRAINT_2D_SW_H
#define CONSTRAINT_2D_SW_H

#include <atomic>

#include "core/rid.h"

class Body2DSW;

class Constraint2DSW {
	Body2DSW **body_ptr;
	int body_count;
	uint64_t island_stamp = 0;
	Constraint2DSW *island_next = nullptr;
	Constraint2DSW *island_list_next = nullptr;
	RID self;
	uint64_t creation_id;

	static inline std::atomic<uint64_t> last_creation_id{ 0 };

protected:
	Constraint2DSW(Body2DSW **p_body_ptr = nullptr, int p_body_count = 0)
	    : body_ptr(p_body_ptr), body_count(p_body_count), creation_id(last_creation_id.fetch_add(1, std::memory_order_relaxed) + 1) {}

public:
	/* Earlier made first. */
	struct CreationOrder {
		_FORCE_INLINE_ bool operator()(const Constraint2DSW *p_a, const Constraint2DSW *p_b) const { return p_a->creation_id < p_b->creation_id; }
	};

	_FORCE_INLINE_ uint64_t get_creation_id() const { return creation_id; }
	_FORCE_INLINE_ void set_self(const RID &p_self) { self = p_self; }
	_FORCE_INLINE_ RID get_self() const { return self; }

	_FORCE_INLINE_ uint64_t get_island_stamp() const { return island_stamp; }
	_FORCE_INLINE_ void set_island_stamp(uint64_t p_step) { island_stamp = p_step; }
	_FORCE_INLINE_ Constraint2DSW *get_island_next() const { return island_next; }
	_FORCE_INLINE_ void set_island_next(Constraint2DSW *p_next) { island_next = p_next; }
	_FORCE_INLINE_ Constraint2DSW *get_island_list_next() const { return island_list_next; }
	_FORCE_INLINE_ void set_island_list_next(Constraint2DSW *p_next) { island_list_next = p_next; }

	_FORCE_INLINE_ Body2DSW **get_body_ptr() const { return body_ptr; }
	_FORCE_INLINE_ int get_body_count() const { return body_count; }

	virtual bool setup(float p_step) = 0;
	virtual void solve(float p_step) = 0;

	virtual ~Constraint2DSW() {}
};

#endif // CONSTRAINT_2D_SW_H
