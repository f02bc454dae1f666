/* The area pairs as 2D and 3D share them: the constraints a space makes for
 * every broad-phase pair in which an area takes part, AreaPairCore for one
 * shape of a body against one shape of an area, Area2PairCore for one shape
 * of each of two areas. They apply no impulse. Each set-up tests whether the
 * two shapes overlap, and only when the answer changes the pair registers the
 * overlap (the area among the body's overriding areas, the enter and exit
 * counts of monitoring areas) or takes it back. A pair still overlapping when
 * it is destroyed takes its registration back as if the overlap had ended.
 * Every condition is read with the objects' settings at the moment of the
 * change.
 *
 * The dimension comes in the traits struct P: P::Constraint, P::Body, P::Area,
 * P::Server (for its enumerations); P::link_body and P::unlink_body, which
 * enter the pair in the body's constraints and take it out; P::shapes_valid,
 * false when a shape index went stale (the pair then changes nothing until the
 * broad phase ends it); and P::shapes_overlap, the exact test. The member
 * functions are instantiated once, in the final classes' source. */
#ifndef PHYSICS_COMMON_AREA_PAIR_CORE_H
#define PHYSICS_COMMON_AREA_PAIR_CORE_H

#include "core/typedefs.h"

template <class P>
class AreaPairCore : public P::Constraint {
	typedef typename P::Body Body;
	typedef typename P::Area Area;
	typedef typename P::Server Server;

	Body *body;
	Area *area;
	int body_shape;
	int area_shape;
	bool colliding = false;

	/* The overlap began (true) or ended. */
	void _changed(bool p_colliding);

public:
	bool setup(float p_step) override;
	void solve(float) override {}

	_FORCE_INLINE_ bool is_colliding() const { return colliding; }

	AreaPairCore(Body *p_body, int p_body_shape, Area *p_area, int p_area_shape);
	~AreaPairCore();
};

template <class P>
class Area2PairCore : public P::Constraint {
	typedef typename P::Area Area;

	Area *area_a;
	Area *area_b;
	int shape_a;
	int shape_b;
	bool colliding = false;

	/* Each area sees the other through its own monitor, and only a
	 * monitorable other. */
	void _changed(bool p_colliding);

public:
	bool setup(float p_step) override;
	void solve(float) override {}

	_FORCE_INLINE_ bool is_colliding() const { return colliding; }

	Area2PairCore(Area *p_area_a, int p_shape_a, Area *p_area_b, int p_shape_b);
	~Area2PairCore();
};

template <class P>
void AreaPairCore<P>::_changed(bool p_colliding) {
	bool overrides = area->get_space_override_mode() != Server::AREA_SPACE_OVERRIDE_DISABLED;
	if (p_colliding) {
		if (overrides)
			body->add_area(area);
		if (area->has_monitor_callback())
			area->record_body_enter(body, body_shape, area_shape);
	} else {
		if (overrides)
			body->remove_area(area);
		if (area->has_monitor_callback())
			area->record_body_exit(body, body_shape, area_shape);
	}
	colliding = p_colliding;
}

template <class P>
bool AreaPairCore<P>::setup(float) {
	if (!P::shapes_valid(body, body_shape, area, area_shape))
		return false;
	bool result = P::shapes_overlap(body, body_shape, area, area_shape, this);
	if (result != colliding)
		_changed(result);
	return false;
}

template <class P>
AreaPairCore<P>::AreaPairCore(Body *p_body, int p_body_shape, Area *p_area, int p_area_shape)
    : body(p_body), area(p_area), body_shape(p_body_shape), area_shape(p_area_shape) {
	P::link_body(body, this);
	area->add_constraint(this);
	// A kinematic body is made to step so the pair is reached.
	if (body->get_mode() == Server::BODY_MODE_KINEMATIC)
		body->set_active(true);
}

template <class P>
AreaPairCore<P>::~AreaPairCore() {
	if (colliding)
		_changed(false);
	P::unlink_body(body, this);
	area->remove_constraint(this);
}

template <class P>
void Area2PairCore<P>::_changed(bool p_colliding) {
	if (area_b->has_area_monitor_callback() && area_a->is_monitorable()) {
		if (p_colliding)
			area_b->record_area_enter(area_a, shape_a, shape_b);
		else
			area_b->record_area_exit(area_a, shape_a, shape_b);
	}
	if (area_a->has_area_monitor_callback() && area_b->is_monitorable()) {
		if (p_colliding)
			area_a->record_area_enter(area_b, shape_b, shape_a);
		else
			area_a->record_area_exit(area_b, shape_b, shape_a);
	}
	colliding = p_colliding;
}

template <class P>
bool Area2PairCore<P>::setup(float) {
	if (!P::shapes_valid(area_a, shape_a, area_b, shape_b))
		return false;
	bool result = P::shapes_overlap(area_a, shape_a, area_b, shape_b, this);
	if (result != colliding)
		_changed(result);
	return false;
}

template <class P>
Area2PairCore<P>::Area2PairCore(Area *p_area_a, int p_shape_a, Area *p_area_b, int p_shape_b)
    : area_a(p_area_a), area_b(p_area_b), shape_a(p_shape_a), shape_b(p_shape_b) {
	area_a->add_constraint(this);
	area_b->add_constraint(this);
}

template <class P>
Area2PairCore<P>::~Area2PairCore() {
	if (colliding)
		_changed(false);
	area_a->remove_constraint(this);
	area_b->remove_constraint(this);
}

#endif // PHYSICS_COMMON_AREA_PAIR_CORE_H
