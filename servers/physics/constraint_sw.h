/* ConstraintSW: whatever acts on 3D bodies through impulses in a step:
 * contact pairs, area pairs and joints. The derived class owns the array of
 * bodies and hands it to the base; the island fields are rewritten by every
 * step that reaches the constraint and compared by stamp, so stale values
 * are never read. */
#ifndef CONSTRAINT_SW_H
#define CONSTRAINT_SW_H

#include "core/rid.h"

class BodySW;

class ConstraintSW {
	BodySW **_body_ptr;
	int _body_count;
	uint64_t island_stamp = 0;
	ConstraintSW *island_next = nullptr;
	ConstraintSW *island_list_next = nullptr;
	int priority = 1;

	RID self;

protected:
	ConstraintSW(BodySW **p_body_ptr = nullptr, int p_body_count = 0)
	    : _body_ptr(p_body_ptr), _body_count(p_body_count) {}

public:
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
