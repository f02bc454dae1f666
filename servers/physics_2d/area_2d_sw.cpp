/* The area's pending overlap changes and their report at the query flush. */
#include "servers/physics_2d/area_2d_sw.h"

#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/space_2d_sw.h"

void Area2DSW::set_space(Space2DSW *p_space) {
	if (get_space()) {
		if (monitor_query_list.in_list())
			get_space()->area_remove_from_monitor_query_list(&monitor_query_list);
		if (moved_list.in_list())
			get_space()->area_remove_from_moved_list(&moved_list);
	}
	// Changes pending for the old space are not reported in the new one.
	monitored_bodies.clear();
	monitored_areas.clear();

	_set_space(p_space);
}

void Area2DSW::set_param(Physics2DServer::AreaParameter p_param, const Variant &p_value) {
	switch (p_param) {
		case Physics2DServer::AREA_PARAM_GRAVITY: gravity = p_value; break;
		case Physics2DServer::AREA_PARAM_GRAVITY_VECTOR: gravity_vector = p_value; break;
		case Physics2DServer::AREA_PARAM_GRAVITY_IS_POINT: gravity_is_point = p_value; break;
		case Physics2DServer::AREA_PARAM_GRAVITY_DISTANCE_SCALE: gravity_distance_scale = p_value; break;
		case Physics2DServer::AREA_PARAM_GRAVITY_POINT_ATTENUATION: point_attenuation = p_value; break;
		case Physics2DServer::AREA_PARAM_LINEAR_DAMP: linear_damp = p_value; break;
		case Physics2DServer::AREA_PARAM_ANGULAR_DAMP: angular_damp = p_value; break;
		case Physics2DServer::AREA_PARAM_PRIORITY: priority = p_value; break;
	}
}

Variant Area2DSW::get_param(Physics2DServer::AreaParameter p_param) const {
	switch (p_param) {
		case Physics2DServer::AREA_PARAM_GRAVITY: return gravity;
		case Physics2DServer::AREA_PARAM_GRAVITY_VECTOR: return gravity_vector;
		case Physics2DServer::AREA_PARAM_GRAVITY_IS_POINT: return gravity_is_point;
		case Physics2DServer::AREA_PARAM_GRAVITY_DISTANCE_SCALE: return gravity_distance_scale;
		case Physics2DServer::AREA_PARAM_GRAVITY_POINT_ATTENUATION: return point_attenuation;
		case Physics2DServer::AREA_PARAM_LINEAR_DAMP: return linear_damp;
		case Physics2DServer::AREA_PARAM_ANGULAR_DAMP: return angular_damp;
		case Physics2DServer::AREA_PARAM_PRIORITY: return priority;
	}
	return Variant();
}

void Area2DSW::set_transform(const Matrix32 &p_transform) {
	if (!moved_list.in_list() && get_space())
		get_space()->area_add_to_moved_list(&moved_list);
	_set_transform(p_transform);
	_set_inv_transform(p_transform.affine_inverse());
}

void Area2DSW::set_monitor_callback(Object *p_receiver, const StringName &p_method) {
	monitor_callback.set(p_receiver, p_method);
}

void Area2DSW::set_area_monitor_callback(Object *p_receiver, const StringName &p_method) {
	area_monitor_callback.set(p_receiver, p_method);
}

void Area2DSW::_queue_monitor_update() {
	ERR_FAIL_COND(!get_space());
	if (!monitor_query_list.in_list())
		get_space()->area_add_to_monitor_query_list(&monitor_query_list);
}

void Area2DSW::add_body_to_query(Body2DSW *p_body, uint32_t p_body_shape, uint32_t p_area_shape) {
	monitored_bodies[BodyKey(p_body, p_body_shape, p_area_shape)].inc();
	_queue_monitor_update();
}

void Area2DSW::remove_body_from_query(Body2DSW *p_body, uint32_t p_body_shape, uint32_t p_area_shape) {
	monitored_bodies[BodyKey(p_body, p_body_shape, p_area_shape)].dec();
	_queue_monitor_update();
}

void Area2DSW::add_area_to_query(Area2DSW *p_area, uint32_t p_area_shape, uint32_t p_self_shape) {
	monitored_areas[BodyKey(p_area, p_area_shape, p_self_shape)].inc();
	_queue_monitor_update();
}

void Area2DSW::remove_area_from_query(Area2DSW *p_area, uint32_t p_area_shape, uint32_t p_self_shape) {
	monitored_areas[BodyKey(p_area, p_area_shape, p_self_shape)].dec();
	_queue_monitor_update();
}

void Area2DSW::_report(PhysicsCallback &p_callback, const Map<BodyKey, BodyState> &p_pending) {
	if (!p_callback.is_set())
		return;
	for (const Map<BodyKey, BodyState>::Element *E = p_pending.front(); E; E = E->next()) {
		int state = E->get().state;
		if (state == 0)
			continue;
		const BodyKey &key = E->key();
		int status = state > 0 ? Physics2DServer::AREA_BODY_ADDED : Physics2DServer::AREA_BODY_REMOVED;
		if (!p_callback.call_area_monitor(status, key.rid, key.instance_id, key.body_shape, key.area_shape))
			return;
	}
}

void Area2DSW::call_queries() {
	// A receiver that is gone drops its pending changes and its callback;
	// a missing body receiver also leaves the area changes for later.
	if (monitor_callback.is_set() && !monitored_bodies.empty() && !monitor_callback.get_receiver()) {
		monitored_bodies.clear();
		monitor_callback.clear();
		return;
	}
	if (area_monitor_callback.is_set() && !monitored_areas.empty() && !area_monitor_callback.get_receiver()) {
		monitored_areas.clear();
		area_monitor_callback.clear();
	}

	// Everything the reports need leaves the area before the first call: a
	// callback may free the area or change its overlaps, and what it changes
	// is reported at the next flush.
	Map<BodyKey, BodyState> bodies, areas;
	SWAP(bodies, monitored_bodies);
	SWAP(areas, monitored_areas);
	PhysicsCallback body_callback = monitor_callback;
	PhysicsCallback area_callback = area_monitor_callback;
	_report(body_callback, bodies);
	_report(area_callback, areas);
}

Area2DSW::Area2DSW()
    : CollisionObject2DSW(TYPE_AREA), monitor_query_list(this), moved_list(this) {
}

Area2DSW::~Area2DSW() {
	if (get_space())
		set_space(nullptr);
}
