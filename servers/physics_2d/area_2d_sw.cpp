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
	receivers_version++;
	monitored_bodies.clear();
	monitored_areas.clear();

	_set_space(p_space);
}

void Area2DSW::set_space_override_mode(Physics2DServer::AreaSpaceOverrideMode p_mode) {
	bool do_override = p_mode != Physics2DServer::AREA_SPACE_OVERRIDE_DISABLED;
	if (do_override == (space_override_mode != Physics2DServer::AREA_SPACE_OVERRIDE_DISABLED)) {
		// Between two enabled modes (or two disabled ones) only the mode
		// changes: the bodies read it at every force integration.
		space_override_mode = p_mode;
		return;
	}
	// Starting or stopping to override: the pairs are made afresh, the old
	// ones leaving under the old mode.
	_unregister_shapes();
	space_override_mode = p_mode;
	_shape_changed();
}

void Area2DSW::set_monitorable(bool p_monitorable) {
	if (p_monitorable == monitorable)
		return;
	monitorable = p_monitorable;
	_set_static(!monitorable);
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

void Area2DSW::_set_receiver(PhysicsCallback &p_callback, uint32_t p_id, const StringName &p_method) {
	if (p_id == p_callback.get_receiver_id()) {
		p_callback.set(ObjectDB::get_instance(p_id), p_method);
		return;
	}
	// The pairs go and count their ends under the old receiver; the maps
	// are then emptied, and the new pairs report every overlap as added.
	_unregister_shapes();
	receivers_version++;
	p_callback.set(ObjectDB::get_instance(p_id), p_method);
	monitored_bodies.clear();
	monitored_areas.clear();
	_shape_changed();
	if (!moved_list.in_list() && get_space())
		get_space()->area_add_to_moved_list(&moved_list);
}

void Area2DSW::set_monitor_callback(uint32_t p_id, const StringName &p_method) {
	_set_receiver(monitor_callback, p_id, p_method);
}

void Area2DSW::set_area_monitor_callback(uint32_t p_id, const StringName &p_method) {
	_set_receiver(area_monitor_callback, p_id, p_method);
}

void Area2DSW::_queue_monitor_update() {
	ERR_FAIL_COND(!get_space());
	if (!monitor_query_list.in_list())
		get_space()->area_add_to_monitor_query_list(&monitor_query_list);
}

void Area2DSW::record_body_enter(Body2DSW *p_body, uint32_t p_body_shape, uint32_t p_area_shape) {
	monitored_bodies[BodyKey(p_body, p_body_shape, p_area_shape)].inc();
	_queue_monitor_update();
}

void Area2DSW::record_body_exit(Body2DSW *p_body, uint32_t p_body_shape, uint32_t p_area_shape) {
	monitored_bodies[BodyKey(p_body, p_body_shape, p_area_shape)].dec();
	_queue_monitor_update();
}

void Area2DSW::record_area_enter(Area2DSW *p_area, uint32_t p_area_shape, uint32_t p_self_shape) {
	monitored_areas[BodyKey(p_area, p_area_shape, p_self_shape)].inc();
	_queue_monitor_update();
}

void Area2DSW::record_area_exit(Area2DSW *p_area, uint32_t p_area_shape, uint32_t p_self_shape) {
	monitored_areas[BodyKey(p_area, p_area_shape, p_self_shape)].dec();
	_queue_monitor_update();
}

bool Area2DSW::_report(PhysicsCallback &p_callback, Map<BodyKey, BodyState> &p_pending) {
	if (p_pending.empty())
		return true;
	if (!p_callback.is_set()) {
		p_pending.clear();
		return true;
	}
	if (!p_callback.get_receiver()) {
		// The receiver is gone: that monitoring is switched off, and the
		// other kind waits for the next flush.
		p_callback.clear();
		p_pending.clear();
		return false;
	}

	// The changes leave the area before the first call, so whatever a
	// receiver does to the area can neither lose nor repeat them, nor make
	// the pass walk a map it changed.
	Map<BodyKey, BodyState> pending;
	SWAP(pending, p_pending);
	PhysicsCallback callback = p_callback;

	bool alive = true;
	reporting_alive = &alive;
	uint64_t version = receivers_version;
	for (const Map<BodyKey, BodyState>::Element *E = pending.front(); E; E = E->next()) {
		int state = E->get().state;
		if (state == 0)
			continue; // begun and ended since the last flush
		const BodyKey &key = E->key();
		int status = state > 0 ? Physics2DServer::AREA_BODY_ADDED : Physics2DServer::AREA_BODY_REMOVED;
		bool called = callback.call_area_monitor(status, key.rid, key.instance_id, key.body_shape, key.area_shape);
		if (!alive)
			return false; // the call freed the area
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

void Area2DSW::call_queries() {
	if (!_report(monitor_callback, monitored_bodies))
		return;
	_report(area_monitor_callback, monitored_areas);
}

Area2DSW::Area2DSW()
    : CollisionObject2DSW(TYPE_AREA), monitor_query_list(this), moved_list(this) {
}

Area2DSW::~Area2DSW() {
	// A report pass under way stops at once.
	if (reporting_alive)
		*reporting_alive = false;
	if (get_space())
		set_space(nullptr);
}
