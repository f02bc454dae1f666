/* The area pairs as 2D and 3D share them: the constraints a space makes for
 * every broad-phase pair in which an area takes part, AreaPairCore for one
 * shape of a body against one shape of an area, Area2PairCore for one shape
 * of each of two areas. They apply no impulse. Each set-up tests whether the
 * two shapes overlap, and only when the answer changes the pair registers the
 * overlap (the area among the body's overriding areas, the enter and exit
 * counts of monitoring areas) or takes it back. A pair still overlapping when
 * it is destroyed takes its registration back as if the overlap had ended.
 * Every condition is read with the objects' settings at the moment of the
 * change. A pair knows its shapes by their keys; what it reports names them
 * by the indices they had then, and while the overlap holds it is linked to
 * both objects, so that a removal moving one of its shapes down an index has
 * the monitors told of the old index's end and the new one's start.
 *
 * The dimension comes in the traits struct P: P::Constraint, P::Body, P::Area,
 * P::Server (for its enumerations); P::link_body and P::unlink_body, which
 * enter the pair in the body's constraints and take it out; P::shapes_valid,
 * false when a key names no shape (index -1: the pair then changes nothing
 * until the broad phase ends it); and P::shapes_overlap, the exact test of the
 * shapes under two keys in use. The member
 * functions are instantiated once, in the final classes' source. */
#ifndef PHYSICS_COMMON_AREA_PAIR_CORE_H
#define PHYSICS_COMMON_AREA_PAIR_CORE_H

#include "core/typedefs.h"
#include "servers/physics_common/shape_entries.h"

template <class P>
class AreaPairCore : public P::Constraint, public ShapeOverlap {
	typedef typename P::Body Body;
	typedef typename P::Area Area;
	typedef typename P::Server Server;

	Body *body;
	Area *area;
	int body_key;
	int area_key;
	// The indices the overlap was reported under, while it holds.
	int body_shape = 0;
	int area_shape = 0;
	bool colliding = false;
	ShapeOverlap::Link body_link;
	ShapeOverlap::Link area_link;

	/* The overlap began (true) or ended. */
	void _changed(bool p_colliding);

public:
	bool setup(float p_step) override;
	void solve(float) override {}
	void entries_renumbered() override;

	_FORCE_INLINE_ bool is_colliding() const { return colliding; }

	AreaPairCore(Body *p_body, int p_body_shape, Area *p_area, int p_area_shape);
	~AreaPairCore();
};

template <class P>
class Area2PairCore : public P::Constraint, public ShapeOverlap {
	typedef typename P::Area Area;

	Area *area_a;
	Area *area_b;
	int key_a;
	int key_b;
	// The indices the overlap was reported under, while it holds.
	int shape_a = 0;
	int shape_b = 0;
	bool colliding = false;
	ShapeOverlap::Link link_a;
	ShapeOverlap::Link link_b;

	/* Each area sees the other through its own monitor, and only a
	 * monitorable other. */
	void _changed(bool p_colliding);
	/* What each monitor records of the overlap under the given indices. */
	void _record(bool p_enter, int p_shape_a, int p_shape_b);

public:
	bool setup(float p_step) override;
	void solve(float) override {}
	void entries_renumbered() override;

	_FORCE_INLINE_ bool is_colliding() const { return colliding; }

	Area2PairCore(Area *p_area_a, int p_shape_a, Area *p_area_b, int p_shape_b);
	~Area2PairCore();
};

template <class P>
void AreaPairCore<P>::_changed(bool p_colliding) {
	bool overrides = area->get_space_override_mode() != Server::AREA_SPACE_OVERRIDE_DISABLED;
	if (p_colliding) {
		body_shape = body->get_shape_index_of_key(body_key);
		area_shape = area->get_shape_index_of_key(area_key);
		body->get_overlaps().add(&body_link);
		area->get_overlaps().add(&area_link);
		if (overrides)
			body->add_area(area);
		if (area->has_monitor_callback())
			area->record_body_enter(body, body_shape, area_shape);
	} else {
		body->get_overlaps().remove(&body_link);
		area->get_overlaps().remove(&area_link);
		if (overrides)
			body->remove_area(area);
		if (area->has_monitor_callback())
			area->record_body_exit(body, body_shape, area_shape);
	}
	colliding = p_colliding;
}

template <class P>
void AreaPairCore<P>::entries_renumbered() {
	int now_body = body->get_shape_index_of_key(body_key);
	int now_area = area->get_shape_index_of_key(area_key);
	if (now_body == body_shape && now_area == area_shape)
		return;
	if (area->has_monitor_callback()) {
		area->record_body_exit(body, body_shape, area_shape);
		area->record_body_enter(body, now_body, now_area);
	}
	body_shape = now_body;
	area_shape = now_area;
}

template <class P>
bool AreaPairCore<P>::setup(float) {
	int shape_of_body = body->get_shape_index_of_key(body_key);
	int shape_of_area = area->get_shape_index_of_key(area_key);
	if (!P::shapes_valid(body, shape_of_body, area, shape_of_area))
		return false;
	bool result = P::shapes_overlap(body, body_key, area, area_key, this);
	if (result != colliding)
		_changed(result);
	return false;
}

template <class P>
AreaPairCore<P>::AreaPairCore(Body *p_body, int p_body_shape, Area *p_area, int p_area_shape)
    : body(p_body), area(p_area), body_key(p_body_shape), area_key(p_area_shape), body_link(this), area_link(this) {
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
void Area2PairCore<P>::_record(bool p_enter, int p_shape_a, int p_shape_b) {
	if (area_b->has_area_monitor_callback() && area_a->is_monitorable()) {
		if (p_enter)
			area_b->record_area_enter(area_a, p_shape_a, p_shape_b);
		else
			area_b->record_area_exit(area_a, p_shape_a, p_shape_b);
	}
	if (area_a->has_area_monitor_callback() && area_b->is_monitorable()) {
		if (p_enter)
			area_a->record_area_enter(area_b, p_shape_b, p_shape_a);
		else
			area_a->record_area_exit(area_b, p_shape_b, p_shape_a);
	}
}

template <class P>
void Area2PairCore<P>::_changed(bool p_colliding) {
	if (p_colliding) {
		shape_a = area_a->get_shape_index_of_key(key_a);
		shape_b = area_b->get_shape_index_of_key(key_b);
		area_a->get_overlaps().add(&link_a);
		area_b->get_overlaps().add(&link_b);
	} else {
		area_a->get_overlaps().remove(&link_a);
		area_b->get_overlaps().remove(&link_b);
	}
	_record(p_colliding, shape_a, shape_b);
	colliding = p_colliding;
}

template <class P>
void Area2PairCore<P>::entries_renumbered() {
	int now_a = area_a->get_shape_index_of_key(key_a);
	int now_b = area_b->get_shape_index_of_key(key_b);
	if (now_a == shape_a && now_b == shape_b)
		return;
	_record(false, shape_a, shape_b);
	_record(true, now_a, now_b);
	shape_a = now_a;
	shape_b = now_b;
}

template <class P>
bool Area2PairCore<P>::setup(float) {
	int now_a = area_a->get_shape_index_of_key(key_a);
	int now_b = area_b->get_shape_index_of_key(key_b);
	if (!P::shapes_valid(area_a, now_a, area_b, now_b))
		return false;
	bool result = P::shapes_overlap(area_a, key_a, area_b, key_b, this);
	if (result != colliding)
		_changed(result);
	return false;
}

template <class P>
Area2PairCore<P>::Area2PairCore(Area *p_area_a, int p_shape_a, Area *p_area_b, int p_shape_b)
    : area_a(p_area_a), area_b(p_area_b), key_a(p_shape_a), key_b(p_shape_b), link_a(this), link_b(this) {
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
