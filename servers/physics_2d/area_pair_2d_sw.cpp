/* The area overlap pairs: the exact overlap test and what a change of it
 * tells the body and the areas. */
#include "servers/physics_2d/area_pair_2d_sw.h"

#include "servers/physics_2d/collision_solver_2d_sw.h"

/* Only the yes or no of the narrow phase counts: no contacts, no cache. */
static bool _shapes_overlap(const CollisionObject2DSW *p_a, int p_shape_a, const CollisionObject2DSW *p_b, int p_shape_b) {
	if (!p_a->test_collision_mask(p_b))
		return false;
	// A shape entry removed since the broad phase paired it overlaps nothing.
	if (p_shape_a >= p_a->get_shape_count() || p_shape_b >= p_b->get_shape_count())
		return false;
	return CollisionSolver2DSW::solve(p_a->get_shape(p_shape_a), p_a->get_transform() * p_a->get_shape_transform(p_shape_a), Vector2(),
	        p_b->get_shape(p_shape_b), p_b->get_transform() * p_b->get_shape_transform(p_shape_b), Vector2(), nullptr, nullptr, nullptr, 0, 0);
}

void AreaPair2DSW::_changed(bool p_colliding) {
	bool overrides = area->get_space_override_mode() != Physics2DServer::AREA_SPACE_OVERRIDE_DISABLED;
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

bool AreaPair2DSW::setup(float) {
	bool result = _shapes_overlap(body, body_shape, area, area_shape);
	if (result != colliding)
		_changed(result);
	return false;
}

AreaPair2DSW::AreaPair2DSW(Body2DSW *p_body, int p_body_shape, Area2DSW *p_area, int p_area_shape)
    : body(p_body), area(p_area), body_shape(p_body_shape), area_shape(p_area_shape) {
	body->add_constraint(this, 0);
	area->add_constraint(this);
	// A kinematic body is made to step so the pair is reached.
	if (body->get_mode() == Physics2DServer::BODY_MODE_KINEMATIC)
		body->set_active(true);
}

AreaPair2DSW::~AreaPair2DSW() {
	if (colliding)
		_changed(false);
	body->remove_constraint(this);
	area->remove_constraint(this);
}

void Area2Pair2DSW::_changed(bool p_colliding) {
	// Each area sees the other through its own monitor, and only a
	// monitorable other.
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

bool Area2Pair2DSW::setup(float) {
	bool result = _shapes_overlap(area_a, shape_a, area_b, shape_b);
	if (result != colliding)
		_changed(result);
	return false;
}

Area2Pair2DSW::Area2Pair2DSW(Area2DSW *p_area_a, int p_shape_a, Area2DSW *p_area_b, int p_shape_b)
    : area_a(p_area_a), area_b(p_area_b), shape_a(p_shape_a), shape_b(p_shape_b) {
	area_a->add_constraint(this);
	area_b->add_constraint(this);
}

Area2Pair2DSW::~Area2Pair2DSW() {
	if (colliding)
		_changed(false);
	area_a->remove_constraint(this);
	area_b->remove_constraint(this);
}
