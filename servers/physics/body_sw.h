/* BodySW: a simulated 3D body: a collision object with a mode (static,
 * kinematic, rigid or character), mass properties, velocities, damping, the
 * gravity and damping gathered from the areas it overlaps and from its
 * space's default area, a sleep state, its constraints, optional contact
 * report slots and an optional force-integration callback. Static and
 * kinematic bodies present zero inverse mass and inertia, character bodies
 * zero inverse inertia, so constraints never test a body's mode. The island
 * step integrates forces and velocities and asks the body whether it may
 * sleep; the query flush runs its callback, held by the receiver's instance
 * id so a receiver freed meanwhile is dropped, never called.
 *
 * PhysicsDirectBodyStateSW: the one object through which a callback reads
 * and changes the body whose callback runs. It keeps the last body served;
 * that body's destructor lets it go, and with no body every operation
 * reports and answers its default. */
#ifndef BODY_SW_H
#define BODY_SW_H

#include "core/map.h"
#include "core/self_list.h"
#include "core/variant.h"
#include "core/vset.h"
#include "servers/physics/area_sw.h"
#include "servers/physics/collision_object_sw.h"
#include "servers/physics/constraint_sw.h"
#include "servers/physics_common.h"
#include "servers/physics_server.h"

class BodySW : public CollisionObjectSW {
public:
	/* The body's constraints, each with the body's index in it, in the order
	 * they were made. */
	typedef Map<ConstraintSW *, int, ConstraintSW::CreationOrder> ConstraintMap;

	struct AreaCMP {
		AreaSW *area = nullptr;
		int use_count = 0;
		_FORCE_INLINE_ bool operator==(const AreaCMP &p_cmp) const { return area == p_cmp.area; }
		_FORCE_INLINE_ bool operator<(const AreaCMP &p_cmp) const { return area->get_priority() < p_cmp.area->get_priority(); }
		AreaCMP() {}
		AreaCMP(AreaSW *p_area)
		    : area(p_area), use_count(1) {}
	};

	/* One reported contact; positions are world-axis offsets from the
	 * origin of the first body of the reporting pair. */
	struct Contact {
		Vector3 local_pos;
		Vector3 local_normal;
		real_t depth = 0;
		int local_shape = 0;
		Vector3 collider_pos;
		int collider_shape = 0;
		uint32_t collider_instance_id = 0;
		RID collider;
		Vector3 collider_velocity_at_pos;
	};

private:
	PhysicsServer::BodyMode mode = PhysicsServer::BODY_MODE_RIGID;

	Vector3 linear_velocity;
	Vector3 angular_velocity;
	Vector3 bias_linear_velocity;
	Vector3 bias_angular_velocity;

	real_t mass = 1;
	real_t bounce = 0;
	real_t friction = 1;
	real_t linear_damp = -1;
	real_t angular_damp = -1;
	real_t gravity_scale = 1;
	PhysicsServer::BodyAxisLock axis_lock = PhysicsServer::BODY_AXIS_LOCK_DISABLED;

	real_t inverse_mass = 1;
	Vector3 inverse_inertia;
	Matrix3 inverse_inertia_tensor;

	Vector3 total_gravity;
	real_t still_time = 0;
	Vector3 applied_force;
	Vector3 applied_torque;
	real_t total_angular_damp = 0;
	real_t total_linear_damp = 0;

	SelfList<BodySW> active_list_entry;
	SelfList<BodySW> inertia_update_entry;
	SelfList<BodySW> state_query_entry;

	VSet<RID> collision_exceptions;
	// The bodies that hold this one among their exceptions, so that freeing
	// it can take it out of their lists.
	VSet<RID> excepted_by;
	bool omit_force_integration = false;
	bool active = true;
	bool just_entered_space = false;
	bool continuous_collision_detection = false;
	bool can_sleep = false;
	bool teleport_on_next_transform = false;
	Transform target_transform;

	ConstraintMap constraint_map;
	Vector<AreaCMP> areas;
	Vector<Contact> contacts;
	int contact_count = 0;

	PhysicsCallback force_integration_callback;
	Variant force_integration_user_data;

	uint64_t island_stamp = 0;
	BodySW *island_next = nullptr;
	BodySW *island_list_next = nullptr;

	void _area_gravity_and_damping(const AreaSW *p_area);
	void _update_inertia_tensor();
	/* Moves the body and its broad-phase boxes, keeping the inverse. */
	void _place(const Transform &p_transform);

protected:
	void _shapes_changed() override;

public:
	void set_space(SpaceSW *p_space) override;

	void set_mode(PhysicsServer::BodyMode p_mode);
	_FORCE_INLINE_ PhysicsServer::BodyMode get_mode() const { return mode; }

	void set_param(PhysicsServer::BodyParameter p_param, real_t p_value);
	real_t get_param(PhysicsServer::BodyParameter p_param) const;

	void set_state(PhysicsServer::BodyState p_state, const Variant &p_value);
	Variant get_state(PhysicsServer::BodyState p_state) const;

	/* Queues the inertia update for the space's next step. */
	void _update_inertia();
	void update_inertias();

	/* A null receiver clears the callback. */
	void set_force_integration_callback(Object *p_receiver, const StringName &p_method, const Variant &p_user_data = Variant());
	_FORCE_INLINE_ bool has_force_integration_callback() const { return force_integration_callback.is_set(); }

	void set_max_contacts_reported(int p_size);
	_FORCE_INLINE_ int get_max_contacts_reported() const { return contacts.size(); }
	_FORCE_INLINE_ bool reports_contacts() const { return !contacts.empty(); }
	_FORCE_INLINE_ int get_contact_count() const { return contact_count; }
	_FORCE_INLINE_ const Contact &get_contact(int p_index) const { return contacts[p_index]; }
	void report_contact(const Vector3 &p_local_pos, const Vector3 &p_local_normal, real_t p_depth, int p_local_shape, const Vector3 &p_collider_pos, int p_collider_shape, uint32_t p_collider_instance_id, const RID &p_collider, const Vector3 &p_collider_velocity_at_pos);

	void integrate_forces(real_t p_step);
	void integrate_velocities(real_t p_step);
	bool sleep_test(real_t p_step);
	void call_queries();

	void set_active(bool p_active);
	_FORCE_INLINE_ bool is_active() const { return active; }
	_FORCE_INLINE_ void wake_up() {
		if (!get_space() || (mode != PhysicsServer::BODY_MODE_RIGID && mode != PhysicsServer::BODY_MODE_CHARACTER))
			return;
		set_active(true);
	}
	void wakeup_neighbours();

	_FORCE_INLINE_ void apply_impulse(const Vector3 &p_offset, const Vector3 &p_impulse) {
		linear_velocity += p_impulse * inverse_mass;
		angular_velocity += inverse_inertia_tensor.xform(p_offset.cross(p_impulse));
	}
	_FORCE_INLINE_ void apply_bias_impulse(const Vector3 &p_offset, const Vector3 &p_impulse) {
		bias_linear_velocity += p_impulse * inverse_mass;
		bias_angular_velocity += inverse_inertia_tensor.xform(p_offset.cross(p_impulse));
	}
	_FORCE_INLINE_ void apply_angular_impulse(const Vector3 &p_impulse) {
		angular_velocity += inverse_inertia_tensor.xform(p_impulse);
	}
	_FORCE_INLINE_ Vector3 get_point_velocity(const Vector3 &p_offset) const {
		return linear_velocity + angular_velocity.cross(p_offset);
	}
	_FORCE_INLINE_ real_t angular_impulse_denominator(const Vector3 &p_axis) const {
		return p_axis.dot(inverse_inertia_tensor.xform_inv(p_axis));
	}
	/* Force at an offset from the origin (world axes), for the next step. */
	_FORCE_INLINE_ void add_force(const Vector3 &p_force, const Vector3 &p_offset) {
		applied_force += p_force;
		applied_torque += p_offset.cross(p_force);
	}

	_FORCE_INLINE_ void add_joint_link(ConstraintSW *p_constraint, int p_index) { constraint_map[p_constraint] = p_index; }
	_FORCE_INLINE_ void remove_joint_link(ConstraintSW *p_constraint) { constraint_map.erase(p_constraint); }
	_FORCE_INLINE_ const ConstraintMap &get_constraint_map() const { return constraint_map; }

	void add_area(AreaSW *p_area);
	void remove_area(AreaSW *p_area);
	_FORCE_INLINE_ const Vector<AreaCMP> &get_areas() const { return areas; }

	_FORCE_INLINE_ void add_collision_exception(const RID &p_rid) { collision_exceptions.insert(p_rid); }
	_FORCE_INLINE_ void remove_collision_exception(const RID &p_rid) { collision_exceptions.erase(p_rid); }
	_FORCE_INLINE_ bool has_collision_exception(const RID &p_rid) const { return collision_exceptions.has(p_rid); }
	_FORCE_INLINE_ const VSet<RID> &get_collision_exceptions() const { return collision_exceptions; }
	_FORCE_INLINE_ void add_excepted_by(const RID &p_body) { excepted_by.insert(p_body); }
	_FORCE_INLINE_ void remove_excepted_by(const RID &p_body) { excepted_by.erase(p_body); }
	_FORCE_INLINE_ const VSet<RID> &get_excepted_by() const { return excepted_by; }

	_FORCE_INLINE_ void set_linear_velocity(const Vector3 &p_velocity) { linear_velocity = p_velocity; }
	_FORCE_INLINE_ const Vector3 &get_linear_velocity() const { return linear_velocity; }
	_FORCE_INLINE_ void set_angular_velocity(const Vector3 &p_velocity) { angular_velocity = p_velocity; }
	_FORCE_INLINE_ const Vector3 &get_angular_velocity() const { return angular_velocity; }
	_FORCE_INLINE_ const Vector3 &get_bias_linear_velocity() const { return bias_linear_velocity; }
	_FORCE_INLINE_ const Vector3 &get_bias_angular_velocity() const { return bias_angular_velocity; }
	_FORCE_INLINE_ void set_applied_force(const Vector3 &p_force) { applied_force = p_force; }
	_FORCE_INLINE_ const Vector3 &get_applied_force() const { return applied_force; }
	_FORCE_INLINE_ void set_applied_torque(const Vector3 &p_torque) { applied_torque = p_torque; }
	_FORCE_INLINE_ const Vector3 &get_applied_torque() const { return applied_torque; }

	_FORCE_INLINE_ real_t get_inverse_mass() const { return inverse_mass; }
	_FORCE_INLINE_ const Vector3 &get_inverse_inertia() const { return inverse_inertia; }
	_FORCE_INLINE_ const Matrix3 &get_inverse_inertia_tensor() const { return inverse_inertia_tensor; }
	_FORCE_INLINE_ const Vector3 &get_total_gravity() const { return total_gravity; }
	_FORCE_INLINE_ real_t get_total_linear_damp() const { return total_linear_damp; }
	_FORCE_INLINE_ real_t get_total_angular_damp() const { return total_angular_damp; }
	_FORCE_INLINE_ real_t get_friction() const { return friction; }
	_FORCE_INLINE_ real_t get_bounce() const { return bounce; }
	_FORCE_INLINE_ real_t get_still_time() const { return still_time; }

	_FORCE_INLINE_ void set_omit_force_integration(bool p_omit) { omit_force_integration = p_omit; }
	_FORCE_INLINE_ bool is_omitting_force_integration() const { return omit_force_integration; }
	_FORCE_INLINE_ void set_continuous_collision_detection(bool p_enable) { continuous_collision_detection = p_enable; }
	_FORCE_INLINE_ bool is_continuous_collision_detection_enabled() const { return continuous_collision_detection; }
	_FORCE_INLINE_ void set_axis_lock(PhysicsServer::BodyAxisLock p_lock) { axis_lock = p_lock; }
	_FORCE_INLINE_ PhysicsServer::BodyAxisLock get_axis_lock() const { return axis_lock; }

	/* Static and kinematic bodies carry no island across them. */
	_FORCE_INLINE_ bool links_islands() const { return mode != PhysicsServer::BODY_MODE_STATIC && mode != PhysicsServer::BODY_MODE_KINEMATIC; }

	_FORCE_INLINE_ uint64_t get_island_stamp() const { return island_stamp; }
	_FORCE_INLINE_ void set_island_stamp(uint64_t p_stamp) { island_stamp = p_stamp; }
	_FORCE_INLINE_ BodySW *get_island_next() const { return island_next; }
	_FORCE_INLINE_ void set_island_next(BodySW *p_next) { island_next = p_next; }
	_FORCE_INLINE_ BodySW *get_island_list_next() const { return island_list_next; }
	_FORCE_INLINE_ void set_island_list_next(BodySW *p_next) { island_list_next = p_next; }

	_FORCE_INLINE_ SelfList<BodySW> &get_active_list_entry() { return active_list_entry; }
	_FORCE_INLINE_ SelfList<BodySW> &get_inertia_update_entry() { return inertia_update_entry; }
	_FORCE_INLINE_ SelfList<BodySW> &get_state_query_entry() { return state_query_entry; }

	BodySW();
	~BodySW() override;
};

class PhysicsDirectBodyStateSW : public PhysicsDirectBodyState {
	OBJ_TYPE(PhysicsDirectBodyStateSW, PhysicsDirectBodyState);

public:
	static PhysicsDirectBodyStateSW *singleton;

	BodySW *body = nullptr;
	real_t step = 0;

	Vector3 get_total_gravity() const override;
	float get_total_angular_damp() const override;
	float get_total_linear_damp() const override;
	float get_inverse_mass() const override;
	Vector3 get_inverse_inertia() const override;
	Matrix3 get_inverse_inertia_tensor() const override;
	void set_linear_velocity(const Vector3 &p_velocity) override;
	Vector3 get_linear_velocity() const override;
	void set_angular_velocity(const Vector3 &p_velocity) override;
	Vector3 get_angular_velocity() const override;
	void set_transform(const Transform &p_transform) override;
	Transform get_transform() const override;
	void add_force(const Vector3 &p_force, const Vector3 &p_pos) override;
	void apply_impulse(const Vector3 &p_pos, const Vector3 &p_j) override;
	void set_sleep_state(bool p_enable) override;
	bool is_sleeping() const override;
	int get_contact_count() const override;
	Vector3 get_contact_local_pos(int p_contact_idx) const override;
	Vector3 get_contact_local_normal(int p_contact_idx) const override;
	int get_contact_local_shape(int p_contact_idx) const override;
	RID get_contact_collider(int p_contact_idx) const override;
	Vector3 get_contact_collider_pos(int p_contact_idx) const override;
	uint32_t get_contact_collider_id(int p_contact_idx) const override;
	int get_contact_collider_shape(int p_contact_idx) const override;
	Vector3 get_contact_collider_velocity_at_pos(int p_contact_idx) const override;
	real_t get_step() const override { return step; }
	PhysicsDirectSpaceState *get_space_state() override;

	PhysicsDirectBodyStateSW();
	~PhysicsDirectBodyStateSW() override;
};

#endif // BODY_SW_H
