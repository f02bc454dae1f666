/* AreaSW: a 3D area. It holds gravity and damping that overlapping bodies
 * may take over (by mode and priority; the bodies combine them), and it
 * monitors bodies and other areas: its pairs count each shape against shape
 * overlap that begins or ends into one of two maps, and at its space's query
 * flush the counts that did not cancel out are reported to the receivers
 * (AREA_BODY_ADDED or AREA_BODY_REMOVED, the other object's RID, its
 * instance id, its shape, the area's shape), in key order, and the maps
 * start again empty. The area is in its space's monitor query list only
 * while it has changes waiting. */
#ifndef AREA_SW_H
#define AREA_SW_H

#include "core/map.h"
#include "core/self_list.h"
#include "core/set.h"
#include "servers/physics/collision_object_sw.h"
#include "servers/physics_common.h"
#include "servers/physics_server.h"

class SpaceSW;
class ConstraintSW;

class AreaSW : public CollisionObjectSW {
	PhysicsServer::AreaSpaceOverrideMode space_override_mode = PhysicsServer::AREA_SPACE_OVERRIDE_DISABLED;
	float gravity = 9.80665;
	Vector3 gravity_vector = Vector3(0, -1, 0);
	bool gravity_is_point = false;
	float gravity_distance_scale = 0;
	float point_attenuation = 1;
	float linear_damp = 0.1;
	float angular_damp = 1;
	int priority = 0;
	bool monitorable = false;

	PhysicsCallback monitor_callback;
	PhysicsCallback area_monitor_callback;

	SelfList<AreaSW> monitor_query_list;
	SelfList<AreaSW> moved_list;

public:
	/* One shape against shape overlap with another object. */
	struct BodyKey {
		RID rid;
		uint32_t instance_id = 0;
		uint32_t body_shape = 0;
		uint32_t area_shape = 0;

		_FORCE_INLINE_ bool operator<(const BodyKey &p_key) const {
			if (rid.get_id() != p_key.rid.get_id())
				return rid.get_id() < p_key.rid.get_id();
			if (body_shape != p_key.body_shape)
				return body_shape < p_key.body_shape;
			return area_shape < p_key.area_shape;
		}

		BodyKey() {}
		BodyKey(CollisionObjectSW *p_object, uint32_t p_body_shape, uint32_t p_area_shape)
		    : rid(p_object->get_self()), instance_id(p_object->get_instance_id()), body_shape(p_body_shape), area_shape(p_area_shape) {}
	};

	/* Overlaps begun minus overlaps ended since the last report. */
	struct BodyState {
		int state = 0;
		_FORCE_INLINE_ void inc() { state++; }
		_FORCE_INLINE_ void dec() { state--; }
	};

private:
	Map<BodyKey, BodyState> monitored_bodies;
	Map<BodyKey, BodyState> monitored_areas;

	Set<ConstraintSW *> constraints;

	// While a report pass runs: cleared when the area goes, and the count of
	// changes to its space or receivers, so the pass can stop touching it.
	bool *reporting_alive = nullptr;
	uint64_t receivers_version = 0;

	void _shapes_changed() override {}
	void _queue_monitor_update();
	/* Reports and empties p_pending; false when the pass must end. */
	bool _report(PhysicsCallback &p_callback, Map<BodyKey, BodyState> &p_pending);

public:
	void set_transform(const Transform &p_transform);

	void set_space(SpaceSW *p_space) override;

	void set_monitor_callback(uint32_t p_id, const StringName &p_method);
	_FORCE_INLINE_ bool has_monitor_callback() const { return monitor_callback.is_set(); }
	void set_area_monitor_callback(uint32_t p_id, const StringName &p_method);
	_FORCE_INLINE_ bool has_area_monitor_callback() const { return area_monitor_callback.is_set(); }
	_FORCE_INLINE_ uint32_t get_monitor_callback_id() const { return monitor_callback.get_receiver_id(); }
	_FORCE_INLINE_ uint32_t get_area_monitor_callback_id() const { return area_monitor_callback.get_receiver_id(); }

	void record_body_enter(CollisionObjectSW *p_body, uint32_t p_body_shape, uint32_t p_area_shape);
	void record_body_exit(CollisionObjectSW *p_body, uint32_t p_body_shape, uint32_t p_area_shape);
	void record_area_enter(AreaSW *p_area, uint32_t p_area_shape, uint32_t p_self_shape);
	void record_area_exit(AreaSW *p_area, uint32_t p_area_shape, uint32_t p_self_shape);

	void set_param(PhysicsServer::AreaParameter p_param, const Variant &p_value);
	Variant get_param(PhysicsServer::AreaParameter p_param) const;

	void set_space_override_mode(PhysicsServer::AreaSpaceOverrideMode p_mode);
	PhysicsServer::AreaSpaceOverrideMode get_space_override_mode() const { return space_override_mode; }

	_FORCE_INLINE_ float get_gravity() const { return gravity; }
	_FORCE_INLINE_ Vector3 get_gravity_vector() const { return gravity_vector; }
	_FORCE_INLINE_ bool is_gravity_point() const { return gravity_is_point; }
	_FORCE_INLINE_ float get_gravity_distance_scale() const { return gravity_distance_scale; }
	_FORCE_INLINE_ float get_point_attenuation() const { return point_attenuation; }
	_FORCE_INLINE_ float get_linear_damp() const { return linear_damp; }
	_FORCE_INLINE_ float get_angular_damp() const { return angular_damp; }
	_FORCE_INLINE_ int get_priority() const { return priority; }

	_FORCE_INLINE_ void add_constraint(ConstraintSW *p_constraint) { constraints.insert(p_constraint); }
	_FORCE_INLINE_ void remove_constraint(ConstraintSW *p_constraint) { constraints.erase(p_constraint); }
	_FORCE_INLINE_ const Set<ConstraintSW *> &get_constraints() const { return constraints; }
	_FORCE_INLINE_ SelfList<AreaSW> &get_moved_list_entry() { return moved_list; }

	void set_monitorable(bool p_monitorable);
	_FORCE_INLINE_ bool is_monitorable() const { return monitorable; }

	/* Delivers the changes waiting in the maps to the receivers. */
	void call_queries();

	AreaSW();
	~AreaSW();
};

#endif // AREA_SW_H
