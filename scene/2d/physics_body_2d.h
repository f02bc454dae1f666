/* The 2D physics bodies. PhysicsBody2D is the base of every body node: a
 * collision object whose server object is a body, with its collision layer
 * and mask, exceptions against other bodies and one-way collision. The
 * exception list lives in the server body only. StaticBody2D is a body in the
 * server's static mode with constant velocities, friction and bounce; every
 * setting goes to the server as it is set. KinematicBody2D is moved only by
 * script calls, each one tested against the world by the server first; it
 * keeps the last collision by the collider's instance id, never a pointer.
 * RigidBody2D is simulated by the server and takes its state back after every
 * step; its optional contact monitor holds the touching bodies by instance id
 * and turns the contacts the server reports into per-body and per-shape
 * signals. */
#ifndef PHYSICS_BODY_2D_H
#define PHYSICS_BODY_2D_H

#include "core/math/finite.h"
#include "core/vset.h"
#include "scene/2d/collision_object_2d.h"
#include "servers/physics_2d_server.h"

class PhysicsBody2D : public CollisionObject2D {
	OBJ_TYPE(PhysicsBody2D, CollisionObject2D);

	uint32_t mask = 1;
	uint32_t collision_mask = 1;
	Vector2 one_way_collision_direction;
	float one_way_collision_max_depth = 0;

	/* The old single "layers" setting: both masks at once. */
	void _set_layers(uint32_t p_mask);
	uint32_t _get_layers() const { return mask; }

protected:
	void _notification(int p_what) { (void)p_what; }
	static void _bind_methods();
	PhysicsBody2D(Physics2DServer::BodyMode p_mode);

public:
	void set_layer_mask(uint32_t p_mask);
	uint32_t get_layer_mask() const { return mask; }
	void set_collision_mask(uint32_t p_mask);
	uint32_t get_collision_mask() const { return collision_mask; }

	void set_layer_mask_bit(int p_bit, bool p_value);
	bool get_layer_mask_bit(int p_bit) const;
	void set_collision_mask_bit(int p_bit, bool p_value);
	bool get_collision_mask_bit(int p_bit) const;

	/* (0, 0) turns one-way collision off. */
	void set_one_way_collision_direction(const Vector2 &p_dir);
	Vector2 get_one_way_collision_direction() const { return one_way_collision_direction; }
	void set_one_way_collision_max_depth(float p_depth);
	float get_one_way_collision_max_depth() const { return one_way_collision_max_depth; }

	/* Only other bodies; an area or a plain node is refused. */
	void add_collision_exception_with(Node *p_node);
	void remove_collision_exception_with(Node *p_node);
};

class StaticBody2D : public PhysicsBody2D {
	OBJ_TYPE(StaticBody2D, PhysicsBody2D);

	Vector2 constant_linear_velocity;
	real_t constant_angular_velocity = 0;
	real_t bounce = 0;
	real_t friction = 1;

protected:
	static void _bind_methods();

public:
	void set_constant_linear_velocity(const Vector2 &p_vel);
	Vector2 get_constant_linear_velocity() const { return constant_linear_velocity; }
	void set_constant_angular_velocity(real_t p_vel);
	real_t get_constant_angular_velocity() const { return constant_angular_velocity; }

	/* Both 0..1; a value outside is refused and the old one kept. */
	void set_friction(real_t p_friction);
	real_t get_friction() const { return friction; }
	void set_bounce(real_t p_bounce);
	real_t get_bounce() const { return bounce; }

	StaticBody2D();
};

class RigidBody2D : public PhysicsBody2D {
	OBJ_TYPE(RigidBody2D, PhysicsBody2D);

public:
	enum Mode : int {
		MODE_RIGID,
		MODE_STATIC,
		MODE_CHARACTER,
		MODE_KINEMATIC,
	};

	enum CCDMode : int {
		CCD_MODE_DISABLED,
		CCD_MODE_CAST_RAY,
		CCD_MODE_CAST_SHAPE,
	};

private:
	bool can_sleep = true;
	Physics2DDirectBodyState *state = nullptr; // the server's, only while _direct_state_changed runs
	Mode mode = MODE_RIGID;
	real_t bounce = 0;
	real_t mass = 1;
	real_t friction = 1;
	real_t gravity_scale = 1;
	real_t linear_damp = -1;
	real_t angular_damp = -1;
	Vector2 linear_velocity;
	real_t angular_velocity = 0;
	bool sleeping = false;
	int max_contacts_reported = 0;
	bool custom_integrator = false;
	CCDMode ccd_mode = CCD_MODE_DISABLED;

	/* body_shape is the other body's shape, local_shape ours; tagged is the
	 * contact update's scratch mark and takes no part in the order. */
	struct ShapePair {
		int body_shape;
		int local_shape;
		mutable bool tagged;
		bool operator<(const ShapePair &p_pair) const {
			return body_shape == p_pair.body_shape ? local_shape < p_pair.local_shape : body_shape < p_pair.body_shape;
		}
		bool operator==(const ShapePair &p_pair) const { return body_shape == p_pair.body_shape && local_shape == p_pair.local_shape; }
	};

	/* One touching node; the record ends with its last pair. */
	struct BodyState {
		bool in_scene = false;
		VSet<ShapePair> shapes;
	};

	struct ContactMonitor {
		bool locked = false;
		Map<uint32_t, BodyState> body_map;
	};

	ContactMonitor *contact_monitor = nullptr;

	/* Each returns false once a signal handler freed this body: nothing of it
	 * may be touched then. */
	bool _emit(const StringName &p_signal);
	bool _emit(const StringName &p_signal, Object *p_obj);
	bool _emit(const StringName &p_signal, uint32_t p_id, Object *p_obj, int p_body_shape, int p_local_shape);
	void _body_inout(int p_status, uint32_t p_instance, int p_body_shape, int p_local_shape);
	bool _update_contacts(Physics2DDirectBodyState *p_state);
	void _tree_change(uint32_t p_id, bool p_entered);
	void _disconnect_record(Node *p_node);

protected:
	static void _bind_methods();

public:
	/* The force-integration callback: the server passes its direct state. */
	void _direct_state_changed(Object *p_state);
	void _body_enter_tree(uint32_t p_id);
	void _body_exit_tree(uint32_t p_id);

	/* A value outside the four is kept and not sent. */
	void set_mode(Mode p_mode);
	Mode get_mode() const { return mode; }

	void set_mass(real_t p_mass);
	real_t get_mass() const { return mass; }
	void set_weight(real_t p_weight);
	real_t get_weight() const;
	/* Not kept here: the server's value is the one. */
	void set_inertia(real_t p_inertia);
	real_t get_inertia() const;
	void set_friction(real_t p_friction);
	real_t get_friction() const { return friction; }
	void set_bounce(real_t p_bounce);
	real_t get_bounce() const { return bounce; }
	void set_gravity_scale(real_t p_gravity_scale);
	real_t get_gravity_scale() const { return gravity_scale; }
	void set_linear_damp(real_t p_linear_damp);
	real_t get_linear_damp() const { return linear_damp; }
	void set_angular_damp(real_t p_angular_damp);
	real_t get_angular_damp() const { return angular_damp; }

	/* Inside _integrate_forces these write the direct state instead of the server. */
	void set_linear_velocity(const Vector2 &p_velocity);
	Vector2 get_linear_velocity() const { return linear_velocity; }
	void set_angular_velocity(real_t p_velocity);
	real_t get_angular_velocity() const { return angular_velocity; }
	/* Replaces the velocity's component along the axis by the axis vector. */
	void set_axis_velocity(const Vector2 &p_axis_velocity);

	void set_sleeping(bool p_sleeping);
	bool is_sleeping() const { return sleeping; }
	void set_can_sleep(bool p_can_sleep);
	bool is_able_to_sleep() const { return can_sleep; }

	void set_max_contacts_reported(int p_amount);
	int get_max_contacts_reported() const { return max_contacts_reported; }
	void set_use_custom_integrator(bool p_enable);
	bool is_using_custom_integrator() const { return custom_integrator; }
	void set_continuous_collision_detection_mode(CCDMode p_mode);
	CCDMode get_continuous_collision_detection_mode() const { return ccd_mode; }

	/* Refused from a handler of the monitor's own signals. */
	void set_contact_monitor(bool p_enabled);
	bool is_contact_monitor_enabled() const { return contact_monitor != nullptr; }

	void apply_impulse(const Vector2 &p_pos, const Vector2 &p_impulse);
	void add_force(const Vector2 &p_offset, const Vector2 &p_force);
	void set_applied_force(const Vector2 &p_force);
	Vector2 get_applied_force() const;
	void set_applied_torque(real_t p_torque);
	real_t get_applied_torque() const;

	bool test_motion(const Vector2 &p_motion, float p_margin = 0.08, const Ref<Physics2DTestMotionResult> &p_result = Ref<Physics2DTestMotionResult>());

	/* The live bodies in contact, by ascending instance id. */
	Array get_colliding_bodies() const;

	RigidBody2D();
	~RigidBody2D();
};

class KinematicBody2D : public PhysicsBody2D {
	OBJ_TYPE(KinematicBody2D, PhysicsBody2D);

	float margin = 0.08;
	bool colliding = false;
	Vector2 collision_pos;
	Vector2 collision_normal;
	Vector2 collider_vel;
	uint32_t collider = 0;
	int collider_shape = 0;
	Variant collider_metadata;
	Vector2 travel;

	Vector2 move_and_slide_floor_velocity;
	bool move_and_slide_on_floor = false;
	bool move_and_slide_on_ceiling = false;
	bool move_and_slide_on_wall = false;
	Array move_and_slide_colliders{ true }; // shared: the caller of the getter sees the next refill

	Object *_get_collider() const;

protected:
	static void _bind_methods();

public:
	/* Each returns the part of the motion that was not made. */
	Vector2 move(const Vector2 &p_motion);
	Vector2 move_to(const Vector2 &p_position);
	/* A negative p_max_bounces counts as 0, so the slide loop is always bounded. */
	Vector2 move_and_slide(const Vector2 &p_linear_velocity, const Vector2 &p_floor_direction = Vector2(), float p_slope_stop_min_velocity = 5, int p_max_bounces = 4);

	bool test_move(const Matrix32 &p_from, const Vector2 &p_motion);
	void revert_motion();
	Vector2 get_travel() const { return travel; }

	bool is_colliding() const { return colliding; }
	Vector2 get_collision_pos() const;
	Vector2 get_collision_normal() const;
	Vector2 get_collider_velocity() const { return collider_vel; }
	/* The live collider, or null once it is freed. */
	Object *get_collider() const;
	/* The bare instance id of the last collider, alive or not. */
	uint32_t get_collider_instance_id() const { return collider; }
	int get_collider_shape() const;
	Variant get_collider_metadata() const;

	Array get_move_and_slide_colliders() const { return move_and_slide_colliders; }
	bool is_move_and_slide_on_floor() const { return move_and_slide_on_floor; }
	bool is_move_and_slide_on_ceiling() const { return move_and_slide_on_ceiling; }
	bool is_move_and_slide_on_wall() const { return move_and_slide_on_wall; }

	void set_collision_margin(float p_margin) {
		ERR_FAIL_NOT_FINITE(p_margin);
		margin = p_margin;
	}
	float get_collision_margin() const { return margin; }

	KinematicBody2D();
};

#endif // PHYSICS_BODY_2D_H
