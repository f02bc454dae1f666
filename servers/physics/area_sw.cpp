/* 3D areas: their overrides, the recording of overlap changes and the
 * report pass at the query flush. */
#include "servers/physics/area_sw.h"

#include "servers/physics/space_sw.h"

AreaSW::AreaSW()
    : CollisionObjectSW(TYPE_AREA), monitor_query_list(this), moved_list(this) {
	_set_static(true); // not monitorable
	set_ray_pickable(false);
}

AreaSW::~AreaSW() {
	// A report pass under way stops at once; the links leave their lists by themselves.
	if (reporting_alive)
		*reporting_alive = false;
}

void AreaSW::set_transform(const Transform &p_transform) {
	if (!moved_list.in_list() && get_space())
		get_space()->area_add_to_moved_list(&moved_list);
	_set_transform(p_transform);
	_update_shapes();
	_set_inv_transform(p_transform.affine_inverse());
}

void AreaSW::set_space(SpaceSW *p_space) {
	if (get_space()) {
		if (monitor_query_list.in_list())
			get_space()->area_remove_from_monitor_query_list(&monitor_query_list);
		if (moved_list.in_list())
			get_space()->area_remove_from_moved_list(&moved_list);
	}
	receivers_version++;
	monitored_bodies.clear();
	monitored_areas.clear();
	_set_space(p_space);
}

void AreaSW::set_monitor_callback(uint32_t p_id, const StringName &p_method) {
	if (p_id == monitor_callback.get_receiver_id()) {
		monitor_callback.set(ObjectDB::get_instance(p_id), p_method);
		return;
	}
	// The pairs go and count their exits under the old receiver; the maps
	// are then emptied, and the new pairs report every overlap as added.
	_unregister_shapes();
	receivers_version++;
	monitor_callback.set(ObjectDB::get_instance(p_id), p_method);
	monitored_bodies.clear();
	monitored_areas.clear();
	_shape_changed();
	if (!moved_list.in_list() && get_space())
		get_space()->area_add_to_moved_list(&moved_list);
}

void AreaSW::set_area_monitor_callback(uint32_t p_id, const StringName &p_method) {
	if (p_id == area_monitor_callback.get_receiver_id()) {
		area_monitor_callback.set(ObjectDB::get_instance(p_id), p_method);
		return;
	}
	_unregister_shapes();
	receivers_version++;
	area_monitor_callback.set(ObjectDB::get_instance(p_id), p_method);
	monitored_bodies.clear();
	monitored_areas.clear();
	_shape_changed();
	if (!moved_list.in_list() && get_space())
		get_space()->area_add_to_moved_list(&moved_list);
}

void AreaSW::set_space_override_mode(PhysicsServer::AreaSpaceOverrideMode p_mode) {
	bool do_override = p_mode != PhysicsServer::AREA_SPACE_OVERRIDE_DISABLED;
	if (do_override == (space_override_mode != PhysicsServer::AREA_SPACE_OVERRIDE_DISABLED)) {
		space_override_mode = p_mode;
		return;
	}
	// Starting or stopping to override: the pairs are made afresh, the old
	// ones leaving under the old mode.
	_unregister_shapes();
	space_override_mode = p_mode;
	_shape_changed();
}

void AreaSW::set_param(PhysicsServer::AreaParameter p_param, const Variant &p_value) {
	switch (p_param) {
		case PhysicsServer::AREA_PARAM_GRAVITY: gravity = p_value; break;
		case PhysicsServer::AREA_PARAM_GRAVITY_VECTOR: gravity_vector = p_value; break;
		case PhysicsServer::AREA_PARAM_GRAVITY_IS_POINT: gravity_is_point = p_value; break;
		case PhysicsServer::AREA_PARAM_GRAVITY_DISTANCE_SCALE: gravity_distance_scale = p_value; break;
		case PhysicsServer::AREA_PARAM_GRAVITY_POINT_ATTENUATION: point_attenuation = p_value; break;
		case PhysicsServer::AREA_PARAM_LINEAR_DAMP: linear_damp = p_value; break;
		case PhysicsServer::AREA_PARAM_ANGULAR_DAMP: angular_damp = p_value; break;
		case PhysicsServer::AREA_PARAM_PRIORITY: priority = p_value; break;
	}
}

Variant AreaSW::get_param(PhysicsServer::AreaParameter p_param) const {
	switch (p_param) {
		case PhysicsServer::AREA_PARAM_GRAVITY: return gravity;
		case PhysicsServer::AREA_PARAM_GRAVITY_VECTOR: return gravity_vector;
		case PhysicsServer::AREA_PARAM_GRAVITY_IS_POINT: return gravity_is_point;
		case PhysicsServer::AREA_PARAM_GRAVITY_DISTANCE_SCALE: return gravity_distance_scale;
		case PhysicsServer::AREA_PARAM_GRAVITY_POINT_ATTENUATION: return point_attenuation;
		case PhysicsServer::AREA_PARAM_LINEAR_DAMP: return linear_damp;
		case PhysicsServer::AREA_PARAM_ANGULAR_DAMP: return angular_damp;
		case PhysicsServer::AREA_PARAM_PRIORITY: return priority;
	}
	return Variant();
}

void AreaSW::set_monitorable(bool p_monitorable) {
	if (p_monitorable == monitorable)
		return;
	monitorable = p_monitorable;
	_set_static(!monitorable);
}

void AreaSW::_queue_monitor_update() {
	ERR_FAIL_COND(!get_space());
	if (!monitor_query_list.in_list())
		get_space()->area_add_to_monitor_query_list(&monitor_query_list);
}

void AreaSW::record_body_enter(CollisionObjectSW *p_body, uint32_t p_body_shape, uint32_t p_area_shape) {
	monitored_bodies[BodyKey(p_body, p_body_shape, p_area_shape)].inc();
	if (!monitor_query_list.in_list())
		_queue_monitor_update();
}

void AreaSW::record_body_exit(CollisionObjectSW *p_body, uint32_t p_body_shape, uint32_t p_area_shape) {
	monitored_bodies[BodyKey(p_body, p_body_shape, p_area_shape)].dec();
	if (!monitor_query_list.in_list())
		_queue_monitor_update();
}

void AreaSW::record_area_enter(AreaSW *p_area, uint32_t p_area_shape, uint32_t p_self_shape) {
	monitored_areas[BodyKey(p_area, p_area_shape, p_self_shape)].inc();
	if (!monitor_query_list.in_list())
		_queue_monitor_update();
}

void AreaSW::record_area_exit(AreaSW *p_area, uint32_t p_area_shape, uint32_t p_self_shape) {
	monitored_areas[BodyKey(p_area, p_area_shape, p_self_shape)].dec();
	if (!monitor_query_list.in_list())
		_queue_monitor_update();
}

bool AreaSW::_report(PhysicsCallback &p_callback, Map<BodyKey, BodyState> &p_pending) {
	if (p_pending.empty())
		return true;
	if (!p_callback.is_set()) {
		p_pending.clear();
		return true;
	}
	if (!p_callback.get_receiver()) {
		// The receiver is gone: that monitoring is switched off.
		p_callback.clear();
		p_pending.clear();
		return false;
	}

	// The changes leave the area before the first call, so whatever a
	// receiver does to the area can neither lose nor repeat them.
	Map<BodyKey, BodyState> pending = p_pending;
	p_pending.clear();
	PhysicsCallback callback = p_callback;

	bool alive = true;
	reporting_alive = &alive;
	uint64_t version = receivers_version;
	for (Map<BodyKey, BodyState>::Element *E = pending.front(); E; E = E->next()) {
		int state = E->get().state;
		if (state == 0)
			continue; // begun and ended since the last pass
		const BodyKey &key = E->key();
		int status = state > 0 ? PhysicsServer::AREA_BODY_ADDED : PhysicsServer::AREA_BODY_REMOVED;
		bool called = callback.call_area_monitor(status, key.rid, key.instance_id, key.body_shape, key.area_shape);
		if (!alive)
			return false; // the area was freed by the call
		if (version != receivers_version)
			break; // moved to another space or given other receivers
		if (!called) {
			p_callback.clear(); // the receiver went during the pass
			break;
		}
	}
	reporting_alive = nullptr;
	return version == receivers_version;
}

void AreaSW::call_queries() {
	if (!_report(monitor_callback, monitored_bodies))
		return;
	_report(area_monitor_callback, monitored_areas);
}
