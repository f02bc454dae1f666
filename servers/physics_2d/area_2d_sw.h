/* Area2DSW: a region of a 2D space that collides with nothing. It holds
 * gravity and damping that the bodies overlapping it take over by its mode
 * and priority, and it monitors: its overlap pairs count each start and end
 * of a shape against shape overlap into two maps (bodies, areas), so a pair
 * that began and ended between two flushes cancels out, and at the space's
 * query flush what is left is reported to the receivers in key order. The
 * receivers are held by instance id. The area waits in its space's monitor
 * query list only while it has changes pending, and in its moved list from a
 * move until the next step sets up its pairs. */
#ifndef AREA_2D_SW_H
#define AREA_2D_SW_H

#include "core/map.h"
#include "core/self_list.h"
#include "core/set.h"
#include "servers/physics_2d/collision_object_2d_sw.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_common.h"

class Body2DSW;
class Constraint2DSW;

class Area2DSW : public CollisionObject2DSW {
	Physics2DServer::AreaSpaceOverrideMode space_override_mode = Physics2DServer::AREA_SPACE_OVERRIDE_DISABLED;
	real_t gravity = 9.80665;
	Vector2 gravity_vector = Vector2(0, -1);
	bool gravity_is_point = false;
	real_t gravity_distance_scale = 0;
	real_t point_attenuation = 1;
	real_t linear_damp = 0.1;
	real_t angular_damp = 1;
	int priority = 0;
	bool monitorable = false;

	SelfList<Area2DSW> monitor_query_list;
	SelfList<Area2DSW> moved_list;

	PhysicsCallback monitor_callback;
	PhysicsCallback area_monitor_callback;

	struct BodyKey {
		RID rid;
		uint32_t instance_id = 0;
		uint32_t body_shape = 0;
		uint32_t area_shape = 0;

		bool operator<(const BodyKey &p_key) const {
			if (rid == p_key.rid) {
				if (body_shape == p_key.body_shape)
					return area_shape < p_key.area_shape;
				return body_shape < p_key.body_shape;
			}
			return rid < p_key.rid;
		}

		BodyKey() {}
		BodyKey(CollisionObject2DSW *p_object, uint32_t p_body_shape, uint32_t p_area_shape)
		    : rid(p_object->get_self()), instance_id(p_object->get_instance_id()), body_shape(p_body_shape), area_shape(p_area_shape) {}
	};

	struct BodyState {
		int state = 0;
		_FORCE_INLINE_ void inc() { state++; }
		_FORCE_INLINE_ void dec() { state--; }
	};

	Map<BodyKey, BodyState> monitored_bodies;
	Map<BodyKey, BodyState> monitored_areas;

	Set<Constraint2DSW *> constraints;

	// While a report pass runs: cleared when the area goes, and the count of
	// changes to its space or receivers, so the pass can stop touching it.
	bool *reporting_alive = nullptr;
	uint64_t receivers_version = 0;

	void _queue_monitor_update();
	/* Reports and empties p_pending; false when the pass must end. */
	bool _report(PhysicsCallback &p_callback, Map<BodyKey, BodyState> &p_pending);
	/* Replaces a receiver: the pairs go and come back, so every current
	 * overlap is reported to the new one as added. */
	void _set_receiver(PhysicsCallback &p_callback, uint32_t p_id, const StringName &p_method);

protected:
	/* An area's reaction to its shapes changing is in its pairs. */
	void _shapes_changed() override {}

public:
	void set_space(Space2DSW *p_space) override;

	void set_param(Physics2DServer::AreaParameter p_param, const Variant &p_value);
	Variant get_param(Physics2DServer::AreaParameter p_param) const;
	/* Only a switch between disabled and overriding changes anything: the
	 * pairs are made afresh, the old ones leaving under the old mode. */
	void set_space_override_mode(Physics2DServer::AreaSpaceOverrideMode p_mode);
	_FORCE_INLINE_ Physics2DServer::AreaSpaceOverrideMode get_space_override_mode() const { return space_override_mode; }
	_FORCE_INLINE_ int get_priority() const { return priority; }
	_FORCE_INLINE_ real_t get_gravity() const { return gravity; }
	_FORCE_INLINE_ const Vector2 &get_gravity_vector() const { return gravity_vector; }
	_FORCE_INLINE_ bool is_gravity_point() const { return gravity_is_point; }
	_FORCE_INLINE_ real_t get_gravity_distance_scale() const { return gravity_distance_scale; }
	_FORCE_INLINE_ real_t get_linear_damp() const { return linear_damp; }
	_FORCE_INLINE_ real_t get_angular_damp() const { return angular_damp; }
	/* Places the area; its shape boxes follow. */
	void set_transform(const Matrix32 &p_transform);

	/* A monitorable area is seen by other areas' monitors; it is then not
	 * static in the broad phase, which pairs no two static elements. */
	void set_monitorable(bool p_monitorable);
	_FORCE_INLINE_ bool is_monitorable() const { return monitorable; }

	/* The receivers by instance id; 0 for none. The same receiver with
	 * another method only renames the method. */
	void set_monitor_callback(uint32_t p_id, const StringName &p_method);
	void set_area_monitor_callback(uint32_t p_id, const StringName &p_method);
	_FORCE_INLINE_ bool has_monitor_callback() const { return monitor_callback.is_set(); }
	_FORCE_INLINE_ bool has_area_monitor_callback() const { return area_monitor_callback.is_set(); }
	_FORCE_INLINE_ uint32_t get_monitor_callback_id() const { return monitor_callback.get_receiver_id(); }
	_FORCE_INLINE_ uint32_t get_area_monitor_callback_id() const { return area_monitor_callback.get_receiver_id(); }

	/* The overlap of an other object's shape with one of this area's shapes
	 * began (add) or ended (remove). */
	void record_body_enter(Body2DSW *p_body, uint32_t p_body_shape, uint32_t p_area_shape);
	void record_body_exit(Body2DSW *p_body, uint32_t p_body_shape, uint32_t p_area_shape);
	void record_area_enter(Area2DSW *p_area, uint32_t p_area_shape, uint32_t p_self_shape);
	void record_area_exit(Area2DSW *p_area, uint32_t p_area_shape, uint32_t p_self_shape);

	void call_queries();

	/* The overlap pairs that involve this area, by address. */
	_FORCE_INLINE_ void add_constraint(Constraint2DSW *p_constraint) { constraints.insert(p_constraint); }
	_FORCE_INLINE_ void remove_constraint(Constraint2DSW *p_constraint) { constraints.erase(p_constraint); }
	_FORCE_INLINE_ const Set<Constraint2DSW *> &get_constraints() const { return constraints; }

	_FORCE_INLINE_ SelfList<Area2DSW> &get_monitor_query_list_entry() { return monitor_query_list; }
	_FORCE_INLINE_ SelfList<Area2DSW> &get_moved_list_entry() { return moved_list; }

	Area2DSW();
	~Area2DSW();
};

#endif // AREA_2D_SW_H
