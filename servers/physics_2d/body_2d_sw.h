/* Body2DSW: a simulated 2D body: a collision object with a mode (static,
 * kinematic, rigid or character), mass properties, velocities, damping, the
 * gravity and damping gathered from the areas it overlaps and from its
 * space's default area, a sleep state, its constraints, optional contact
 * reporting and an optional force-integration callback. The island step
 * integrates its forces and velocities and asks it whether it may sleep; the
 * query flush runs its callback, which is held by the receiver's instance id
 * so a receiver freed meanwhile is dropped, never called.
 *
 * Physics2DDirectBodyStateSW: the one object through which a callback reads
 * and changes the body whose callback runs. It keeps the last body served;
 * that body's destructor lets it go, and with no body every operation
 * reports and answers its default. */
#ifndef BODY_2D_SW_H
#define BODY_2D_SW_H

#include "core/map.h"
#include "core/self_list.h"
#include "core/variant.h"
#include "core/vset.h"
#include "servers/physics_2d/area_2d_sw.h"
#include "servers/physics_2d/collision_object_2d_sw.h"
#include "servers/physics_2d/constraint_2d_sw.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_common.h"

class Physics2DDirectBodyStateSW;

class Body2DSW : public CollisionObject2DSW {
public:
	/* The body's constraints, each with the body's index in it, in the order
	 * they were made. */
	typedef Map<Constraint2DSW *, int, Constraint2DSW::CreationOrder> ConstraintMap;

	struct Contact {
		Vector2 local_pos;
		Vector2 local_normal;
		real_t depth = 0;
		int local_shape = 0;
		Vector2 collider_pos;
		int collider_shape = 0;
		uint32_t collider_instance_id = 0;
		RID collider;
		Vector2 collider_velocity_at_pos;
	};

	struct AreaCMP {
		Area2DSW *area = nullptr;
		int refCount = 0;
		_FORCE_INLINE_ bool operator==(const AreaCMP &p_cmp) const { return area->get_self() == p_cmp.area->get_self(); }
		_FORCE_INLINE_ bool operator<(const AreaCMP &p_cmp) const { return area->get_priority() < p_cmp.area->get_priority(); }
		AreaCMP() {}
		AreaCMP(Area2DSW *p_area)
		    : area(p_area), refCount(1) {}
	};

private:
	Physics2DServer::BodyMode mode = Physics2DServer::BODY_MODE_RIGID;

	Vector2 bias_linear_velocity;
	real_t bias_angular_velocity = 0;
	Vector2 linear_velocity;
	real_t angular_velocity = 0;
	real_t linear_damp = -1;
	real_t angular_damp = -1;
	real_t gravity_scale = 1;
	real_t mass = 1;
	real_t bounce = 0;
	real_t friction = 1;
	real_t inverse_mass = 1;
	real_t inverse_inertia = 0;
	bool user_inertia = false;
	Vector2 gravity;
	real_t area_linear_damp = 0;
	real_t area_angular_damp = 0;
	real_t still_time = 0;
	Vector2 applied_force;
	real_t applied_torque = 0;
	Vector2 one_way_collision_direction;
	real_t one_way_collision_max_depth = 0.1;

	SelfList<Body2DSW> active_list_entry;
	SelfList<Body2DSW> inertia_update_entry;
	SelfList<Body2DSW> state_query_entry;

	VSet<RID> collision_exceptions;
	// The bodies that hold this one among their exceptions, so that freeing
	// it can take it out of their lists.
	VSet<RID> excepted_by;
	Physics2DServer::CCDMode continuous_cd_mode = Physics2DServer::CCD_MODE_DISABLED;
	bool omit_force_integration = false;
	bool active = true;
	bool can_sleep = false;
	bool first_time_kinematic = false;
	bool using_one_way_cache = false;
	Matrix32 new_transform;

	ConstraintMap constraint_map;
	Vector<AreaCMP> areas;
	Vector<Contact> contacts;
	int contact_count = 0;

	PhysicsCallback force_integration_callback;
	Variant force_integration_user_data;

	uint64_t island_stamp = 0;
	Body2DSW *island_next = nullptr;
	Body2DSW *island_list_next = nullptr;

	void _update_inertia();
	void _area_gravity_and_damping(const Area2DSW *p_area);

protected:
	void _shapes_changed() override;

public:
	void set_space(Space2DSW *p_space) override;

	void set_mode(Physics2DServer::BodyMode p_mode);
	_FORCE_INLINE_ Physics2DServer::BodyMode get_mode() const { return mode; }

	void set_param(Physics2DServer::BodyParameter p_param, real_t p_value);
	real_t get_param(Physics2DServer::BodyParameter p_param) const;

	void set_state(Physics2DServer::BodyState p_state, const Variant &p_value);
	Variant get_state(Physics2DServer::BodyState p_state) const;

	void set_active(bool p_active);
	_FORCE_INLINE_ bool is_active() const { return active; }
	_FORCE_INLINE_ void wake_up() {
		if (!get_space() || mode == Physics2DServer::BODY_MODE_STATIC || mode == Physics2DServer::BODY_MODE_KINEMATIC)
			return;
		set_active(true);
	}
	void wakeup_neighbours();

	/* A null receiver clears the callback. */
	void set_force_integration_callback(Object *p_receiver, const StringName &p_method, const Variant &p_udata = Variant());
	_FORCE_INLINE_ bool has_force_integration_callback() const { return force_integration_callback.is_set(); }

	/* Queues the state callback for the space's next query flush. */
	void queue_state_query();

	void update_inertias();
	void integrate_forces(real_t p_step);
	void integrate_velocities(real_t p_step);
	bool sleep_test(real_t p_step);
	void call_queries();

	_FORCE_INLINE_ real_t get_inverse_mass() const { return inverse_mass; }
	_FORCE_INLINE_ real_t get_inverse_inertia() const { return inverse_inertia; }
	_FORCE_INLINE_ real_t get_friction() const { return friction; }
	_FORCE_INLINE_ real_t get_bounce() const { return bounce; }
	_FORCE_INLINE_ const Vector2 &get_gravity() const { return gravity; }
	_FORCE_INLINE_ real_t get_area_linear_damp() const { return area_linear_damp; }
	_FORCE_INLINE_ real_t get_area_angular_damp() const { return area_angular_damp; }
	_FORCE_INLINE_ real_t get_still_time() const { return still_time; }

	_FORCE_INLINE_ void set_linear_velocity(const Vector2 &p_velocity) { linear_velocity = p_velocity; }
	_FORCE_INLINE_ const Vector2 &get_linear_velocity() const { return linear_velocity; }
	_FORCE_INLINE_ void set_angular_velocity(real_t p_velocity) { angular_velocity = p_velocity; }
	_FORCE_INLINE_ real_t get_angular_velocity() const { return angular_velocity; }
	_FORCE_INLINE_ void set_biased_linear_velocity(const Vector2 &p_velocity) { bias_linear_velocity = p_velocity; }
	_FORCE_INLINE_ const Vector2 &get_bias_linear_velocity() const { return bias_linear_velocity; }
	_FORCE_INLINE_ void set_biased_angular_velocity(real_t p_velocity) { bias_angular_velocity = p_velocity; }
	_FORCE_INLINE_ real_t get_bias_angular_velocity() const { return bias_angular_velocity; }

	_FORCE_INLINE_ void apply_impulse(const Vector2 &p_pos, const Vector2 &p_j) {
		linear_velocity += p_j * inverse_mass;
		angular_velocity += inverse_inertia * shape_cross(p_pos, p_j);
	}
	_FORCE_INLINE_ void apply_bias_impulse(const Vector2 &p_pos, const Vector2 &p_j) {
		bias_linear_velocity += p_j * inverse_mass;
		bias_angular_velocity += inverse_inertia * shape_cross(p_pos, p_j);
	}
	/* The velocity of the body's point at arm p_arm from its origin. */
	_FORCE_INLINE_ Vector2 get_velocity_at(const Vector2 &p_arm) const {
		return linear_velocity + Vector2(-angular_velocity * p_arm.y, angular_velocity * p_arm.x);
	}
	_FORCE_INLINE_ Vector2 get_biased_velocity_at(const Vector2 &p_arm) const {
		return bias_linear_velocity + Vector2(-bias_angular_velocity * p_arm.y, bias_angular_velocity * p_arm.x);
	}
	_FORCE_INLINE_ void add_force(const Vector2 &p_force, const Vector2 &p_pos = Vector2()) {
		applied_force += p_force;
		applied_torque += p_pos.cross(p_force);
	}
	_FORCE_INLINE_ void set_applied_force(const Vector2 &p_force) { applied_force = p_force; }
	_FORCE_INLINE_ const Vector2 &get_applied_force() const { return applied_force; }
	_FORCE_INLINE_ void set_applied_torque(real_t p_torque) { applied_torque = p_torque; }
	_FORCE_INLINE_ real_t get_applied_torque() const { return applied_torque; }

	Vector2 get_motion() const;

	_FORCE_INLINE_ void add_constraint(Constraint2DSW *p_constraint, int p_index) { constraint_map[p_constraint] = p_index; }
	_FORCE_INLINE_ void remove_constraint(Constraint2DSW *p_constraint) { constraint_map.erase(p_constraint); }
	_FORCE_INLINE_ const ConstraintMap &get_constraint_map() const { return constraint_map; }

	_FORCE_INLINE_ void add_collision_exception(const RID &p_exception) { collision_exceptions.insert(p_exception); }
	_FORCE_INLINE_ void remove_collision_exception(const RID &p_exception) { collision_exceptions.erase(p_exception); }
	_FORCE_INLINE_ bool has_collision_exception(const RID &p_exception) const { return collision_exceptions.has(p_exception); }
	_FORCE_INLINE_ const VSet<RID> &get_collision_exceptions() const { return collision_exceptions; }
	_FORCE_INLINE_ void add_excepted_by(const RID &p_body) { excepted_by.insert(p_body); }
	_FORCE_INLINE_ void remove_excepted_by(const RID &p_body) { excepted_by.erase(p_body); }
	_FORCE_INLINE_ const VSet<RID> &get_excepted_by() const { return excepted_by; }

	void add_area(Area2DSW *p_area);
	void remove_area(Area2DSW *p_area);
	_FORCE_INLINE_ int get_area_count() const { return areas.size(); }

	_FORCE_INLINE_ bool can_report_contacts() const { return !contacts.empty(); }
	void report_contact(const Vector2 &p_local_pos, const Vector2 &p_local_normal, real_t p_depth, int p_local_shape, const Vector2 &p_collider_pos, int p_collider_shape, uint32_t p_collider_instance_id, const RID &p_collider, const Vector2 &p_collider_velocity_at_pos);
	void set_max_contacts_reported(int p_size);
	_FORCE_INLINE_ int get_max_contacts_reported() const { return contacts.size(); }
	_FORCE_INLINE_ int get_contact_count() const { return contact_count; }
	_FORCE_INLINE_ const Contact &get_contact(int p_index) const { return contacts[p_index]; }

	_FORCE_INLINE_ void set_continuous_collision_detection_mode(Physics2DServer::CCDMode p_mode) { continuous_cd_mode = p_mode; }
	_FORCE_INLINE_ Physics2DServer::CCDMode get_continuous_collision_detection_mode() const { return continuous_cd_mode; }
	_FORCE_INLINE_ void set_omit_force_integration(bool p_omit) { omit_force_integration = p_omit; }
	_FORCE_INLINE_ bool get_omit_force_integration() const { return omit_force_integration; }
	_FORCE_INLINE_ void set_one_way_collision_direction(const Vector2 &p_direction) {
		one_way_collision_direction = p_direction;
		using_one_way_cache = p_direction != Vector2();
	}
	_FORCE_INLINE_ const Vector2 &get_one_way_collision_direction() const { return one_way_collision_direction; }
	_FORCE_INLINE_ void set_one_way_collision_max_depth(real_t p_depth) { one_way_collision_max_depth = p_depth; }
	_FORCE_INLINE_ real_t get_one_way_collision_max_depth() const { return one_way_collision_max_depth; }
	_FORCE_INLINE_ bool is_using_one_way_collision() const { return using_one_way_cache; }

	_FORCE_INLINE_ uint64_t get_island_stamp() const { return island_stamp; }
	_FORCE_INLINE_ void set_island_stamp(uint64_t p_step) { island_stamp = p_step; }
	_FORCE_INLINE_ Body2DSW *get_island_next() const { return island_next; }
	_FORCE_INLINE_ void set_island_next(Body2DSW *p_next) { island_next = p_next; }
	_FORCE_INLINE_ Body2DSW *get_island_list_next() const { return island_list_next; }
	_FORCE_INLINE_ void set_island_list_next(Body2DSW *p_next) { island_list_next = p_next; }

	_FORCE_INLINE_ SelfList<Body2DSW> &get_active_list_entry() { return active_list_entry; }
	_FORCE_INLINE_ SelfList<Body2DSW> &get_inertia_update_entry() { return inertia_update_entry; }
	_FORCE_INLINE_ SelfList<Body2DSW> &get_state_query_entry() { return state_query_entry; }

	Body2DSW();
	~Body2DSW();
};

class Physics2DDirectBodyStateSW : public Physics2DDirectBodyState {
	OBJ_TYPE(Physics2DDirectBodyStateSW, Physics2DDirectBodyState);

public:
	static Physics2DDirectBodyStateSW *singleton;

	Body2DSW *body = nullptr;
	real_t step = 0;

	Vector2 get_total_gravity() const override;
	float get_total_linear_damp() const override;
	float get_total_angular_damp() const override;
	float get_inverse_mass() const override;
	real_t get_inverse_inertia() const override;
	void set_linear_velocity(const Vector2 &p_velocity) override;
	Vector2 get_linear_velocity() const override;
	void set_angular_velocity(real_t p_velocity) override;
	real_t get_angular_velocity() const override;
	void set_transform(const Matrix32 &p_transform) override;
	Matrix32 get_transform() const override;
	void set_sleep_state(bool p_enable) override;
	bool is_sleeping() const override;
	int get_contact_count() const override;
	Vector2 get_contact_local_pos(int p_contact_idx) const override;
	Vector2 get_contact_local_normal(int p_contact_idx) const override;
	int get_contact_local_shape(int p_contact_idx) const override;
	RID get_contact_collider(int p_contact_idx) const override;
	Vector2 get_contact_collider_pos(int p_contact_idx) const override;
	uint32_t get_contact_collider_id(int p_contact_idx) const override;
	int get_contact_collider_shape(int p_contact_idx) const override;
	Variant get_contact_collider_shape_metadata(int p_contact_idx) const override;
	Vector2 get_contact_collider_velocity_at_pos(int p_contact_idx) const override;
	real_t get_step() const override { return step; }
	Physics2DDirectSpaceState *get_space_state() override;

	/* Finds the body of a collider's RID for the shape metadata; unset
	 * until the server keeps its bodies. */
	static Body2DSW *(*body_lookup)(const RID &p_rid);

	Physics2DDirectBodyStateSW();
	~Physics2DDirectBodyStateSW();
};

#endif // BODY_2D_SW_H
