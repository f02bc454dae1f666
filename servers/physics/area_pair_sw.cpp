/* Area pairs: overlap tests and the registrations they keep. */
#include "servers/physics/area_pair_sw.h"

#include "servers/physics/collision_solver_sw.h"
#include "servers/physics/space_sw.h"

/* Whether both shape indices name shapes of their objects. A pair whose
 * index went stale does nothing until the broad phase ends it. */
static bool _shapes_valid(const CollisionObjectSW *p_A, int p_shape_A, const CollisionObjectSW *p_B, int p_shape_B) {
	ERR_FAIL_INDEX_V(p_shape_A, p_A->get_shape_count(), false);
	ERR_FAIL_INDEX_V(p_shape_B, p_B->get_shape_count(), false);
	return true;
}

/* Whether shape p_shape_A of p_A overlaps shape p_shape_B of p_B. */
static bool _shapes_overlap(const CollisionObjectSW *p_A, int p_shape_A, const CollisionObjectSW *p_B, int p_shape_B, void *p_pair) {
	if (!p_A->layers_collide(p_B))
		return false;
	return CollisionSolverSW::solve_static(p_A->get_shape(p_shape_A), p_A->get_transform() * p_A->get_shape_transform(p_shape_A),
	        p_B->get_shape(p_shape_B), p_B->get_transform() * p_B->get_shape_transform(p_shape_B), nullptr, p_pair, nullptr, 0, 0);
}

void AreaPairSW::_enter() {
	if (area->get_space_override_mode() != PhysicsServer::AREA_SPACE_OVERRIDE_DISABLED)
		body->add_area(area);
	if (area->has_monitor_callback())
		area->record_body_enter(body, body_shape, area_shape);
}

void AreaPairSW::_exit() {
	if (area->get_space_override_mode() != PhysicsServer::AREA_SPACE_OVERRIDE_DISABLED)
		body->remove_area(area);
	if (area->has_monitor_callback())
		area->record_body_exit(body, body_shape, area_shape);
}

bool AreaPairSW::setup(float) {
	if (!_shapes_valid(body, body_shape, area, area_shape))
		return false;
	bool result = _shapes_overlap(body, body_shape, area, area_shape, this);
	if (result == colliding)
		return false;
	if (result)
		_enter();
	else
		_exit();
	colliding = result;
	return false;
}

void AreaPairSW::solve(float) {
}

AreaPairSW::AreaPairSW(BodySW *p_body, int p_body_shape, AreaSW *p_area, int p_area_shape)
    : body(p_body), area(p_area), body_shape(p_body_shape), area_shape(p_area_shape) {
	body->add_joint_link(this, 0);
	area->add_constraint(this);
	if (body->get_mode() == PhysicsServer::BODY_MODE_KINEMATIC)
		body->set_active(true);
}

AreaPairSW::~AreaPairSW() {
	if (colliding)
		_exit();
	body->remove_joint_link(this);
	area->remove_constraint(this);
}

void Area2PairSW::_report(bool p_enter) {
	if (area_b->has_area_monitor_callback() && area_a->is_monitorable()) {
		if (p_enter)
			area_b->record_area_enter(area_a, shape_a, shape_b);
		else
			area_b->record_area_exit(area_a, shape_a, shape_b);
	}
	if (area_a->has_area_monitor_callback() && area_b->is_monitorable()) {
		if (p_enter)
			area_a->record_area_enter(area_b, shape_b, shape_a);
		else
			area_a->record_area_exit(area_b, shape_b, shape_a);
	}
}

bool Area2PairSW::setup(float) {
	if (!_shapes_valid(area_a, shape_a, area_b, shape_b))
		return false;
	bool result = _shapes_overlap(area_a, shape_a, area_b, shape_b, this);
	if (result == colliding)
		return false;
	_report(result);
	colliding = result;
	return false;
}

void Area2PairSW::solve(float) {
}

Area2PairSW::Area2PairSW(AreaSW *p_area_a, int p_shape_a, AreaSW *p_area_b, int p_shape_b)
    : area_a(p_area_a), area_b(p_area_b), shape_a(p_shape_a), shape_b(p_shape_b) {
	area_a->add_constraint(this);
	area_b->add_constraint(this);
}

Area2PairSW::~Area2PairSW() {
	if (colliding)
		_report(false);
	area_a->remove_constraint(this);
	area_b->remove_constraint(this);
}
