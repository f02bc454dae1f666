/* The 3D physics bodies. PhysicsBody is the base of every body kind: a
 * collision object whose server object is a body of a fixed mode, with its
 * two collision masks and the velocity and mass queries other code uses to
 * treat any body alike. StaticBody is the body the simulation never moves,
 * with its surface friction and bounce and the constant velocities handed to
 * the server as its velocity state. RigidBody is the simulated body: its
 * settings go to the server as they are set, and the server's state of each
 * step comes back through its force-integration callback, with the contact
 * monitor turning reported contacts into signals. KinematicBody is moved by
 * scripts through direct space queries. */
#ifndef PHYSICS_BODY_H
#define PHYSICS_BODY_H

#include "core/map.h"
#include "core/math/finite.h"
#include "core/vset.h"
#include "scene/3d/collision_object.h"
#include "servers/physics_server.h"

class PhysicsBody : public CollisionObject {
	OBJ_TYPE(PhysicsBody, CollisionObject);

	uint32_t layer_mask = 1;
	uint32_t collision_mask = 1;

	/* The old single "layers" setting: both masks at once. */
	void _set_layers(uint32_t p_mask);
	uint32_t _get_layers() const { return layer_mask; }

protected:
	static void _bind_methods();
	PhysicsBody(PhysicsServer::BodyMode p_mode);

public:
	virtual Vector3 get_linear_velocity() const { return Vector3(); }
	virtual Vector3 get_angular_velocity() const { return Vector3(); }
	virtual float get_inverse_mass() const { return 0; }

	void set_layer_mask(uint32_t p_mask);
	uint32_t get_layer_mask() const { return layer_mask; }
	void set_collision_mask(uint32_t p_mask);
	uint32_t get_collision_mask() const { return collision_mask; }

	/* The bit number is taken modulo 32. */
	void set_layer_mask_bit(int p_bit, bool p_value);
	bool get_layer_mask_bit(int p_bit) const;
	void set_collision_mask_bit(int p_bit, bool p_value);
	bool get_collision_mask_bit(int p_bit) const;

	/* Only other bodies; an area or a plain node is refused. The exception
	 * lives in this body's server object. */
	void add_collision_exception_with(Node *p_node);
	void remove_collision_exception_with(Node *p_node);
};

class StaticBody : public PhysicsBody {
	OBJ_TYPE(StaticBody, PhysicsBody);

	Vector3 constant_linear_velocity;
	Vector3 constant_angular_velocity;
	float friction = 1;
	float bounce = 0;

protected:
	static void _bind_methods();

public:
	/* Both refuse values outside 0 to 1. */
	void set_friction(float p_friction);
	float get_friction() const { return friction; }
	void set_bounce(float p_bounce);
	float get_bounce() const { return bounce; }

	void set_constant_linear_velocity(const Vector3 &p_vel);
	void set_constant_angular_velocity(const Vector3 &p_vel);
	Vector3 get_constant_linear_velocity() const { return constant_linear_velocity; }
	Vector3 get_constant_angular_velocity() const { return constant_angular_velocity; }

	StaticBody();
};

class RigidBody : public PhysicsBody {
	OBJ_TYPE(RigidBody, PhysicsBody);

public:
	enum Mode : int {
		MODE_RIGID,
		MODE_STATIC,
		MODE_CHARACTER,
		MODE_KINEMATIC,
	};

	enum AxisLock : int {
		AXIS_LOCK_DISABLED,
		AXIS_LOCK_X,
		AXIS_LOCK_Y,
		AXIS_LOCK_Z,
	};

	/* Shape indices are list indices of the two collision objects. */
	struct ShapePair {
		int body_shape = 0;
		int local_shape = 0;
		/* A mark of one contact update; no part of order or equality. */
		mutable bool touching = false;

		bool operator<(const ShapePair &p_other) const {
			return body_shape == p_other.body_shape ? local_shape < p_other.local_shape : body_shape < p_other.body_shape;
		}
		bool operator==(const ShapePair &p_other) const {
			return body_shape == p_other.body_shape && local_shape == p_other.local_shape;
		}
	};

	struct BodyState {
		bool in_tree = false;
		VSet<ShapePair> shapes;
	};

	/* One entry per touching body, by instance id. While locked (its signals
	 * are being emitted) monitoring cannot be turned off. */
	struct ContactMonitor {
		bool locked = false;
		Map<uint32_t, BodyState> body_map;
	};

private:
	Mode mode = MODE_RIGID;
	float mass = 1;
	float friction = 1;
	float bounce = 0;
	float gravity_scale = 1;
	float linear_damp = -1;
	float angular_damp = -1;
	Vector3 linear_velocity;
	Vector3 angular_velocity;
	bool sleeping = false;
	bool can_sleep = true;
	bool continuous_cd = false;
	AxisLock axis_lock = AXIS_LOCK_DISABLED;
	int max_contacts_reported = 0;
	bool custom_integrator = false;
	ContactMonitor *contact_monitor = nullptr;
	/* The server's state of this body, set only while the callback runs. */
	PhysicsDirectBodyState *direct_state = nullptr;

	void _update_contacts(PhysicsDirectBodyState *p_state);
	/* false when this body was freed by a handler. */
	bool _body_inout(int p_status, uint32_t p_instance, int p_body_shape, int p_local_shape);
	void _body_tree_change(uint32_t p_instance, bool p_entered);
	bool _emit(const StringName &p_signal, const Variant &p_body);
	bool _emit(const StringName &p_signal, uint32_t p_id, Object *p_body, int p_body_shape, int p_local_shape);

protected:
	static void _bind_methods();

public:
	void _direct_state_changed(Object *p_state);
	void _body_enter_tree(uint32_t p_instance) { _body_tree_change(p_instance, true); }
	void _body_exit_tree(uint32_t p_instance) { _body_tree_change(p_instance, false); }

	Vector3 get_linear_velocity() const override { return linear_velocity; }
	Vector3 get_angular_velocity() const override { return angular_velocity; }
	float get_inverse_mass() const override { return 1.0f / mass; }

	void set_mode(Mode p_mode);
	Mode get_mode() const { return mode; }
	void set_mass(float p_mass);
	float get_mass() const { return mass; }
	/* The mass times 9.8. */
	void set_weight(float p_weight);
	float get_weight() const;
	void set_friction(float p_friction);
	float get_friction() const { return friction; }
	void set_bounce(float p_bounce);
	float get_bounce() const { return bounce; }
	void set_gravity_scale(float p_gravity_scale);
	float get_gravity_scale() const { return gravity_scale; }
	/* -1 leaves the damping to areas and the space. */
	void set_linear_damp(float p_linear_damp);
	float get_linear_damp() const { return linear_damp; }
	void set_angular_damp(float p_angular_damp);
	float get_angular_damp() const { return angular_damp; }

	/* Inside the callback these act on the step through the body state. */
	void set_linear_velocity(const Vector3 &p_velocity);
	void set_angular_velocity(const Vector3 &p_velocity);
	/* Replaces the velocity along the argument's direction by the argument. */
	void set_axis_velocity(const Vector3 &p_axis_velocity);
	/* p_pos is an offset from the body's origin along the world axes. */
	void apply_impulse(const Vector3 &p_pos, const Vector3 &p_impulse);

	void set_max_contacts_reported(int p_amount);
	int get_max_contacts_reported() const { return max_contacts_reported; }
	void set_use_custom_integrator(bool p_enable);
	bool is_using_custom_integrator() const { return custom_integrator; }
	void set_use_continuous_collision_detection(bool p_enable);
	bool is_using_continuous_collision_detection() const { return continuous_cd; }
	void set_sleeping(bool p_sleeping);
	bool is_sleeping() const { return sleeping; }
	void set_can_sleep(bool p_can_sleep);
	bool is_able_to_sleep() const { return can_sleep; }
	void set_axis_lock(AxisLock p_lock);
	AxisLock get_axis_lock() const { return axis_lock; }

	void set_contact_monitor(bool p_enabled);
	bool is_contact_monitor_enabled() const { return contact_monitor != nullptr; }
	const ContactMonitor *get_contact_monitor() const { return contact_monitor; }
	/* The live touching bodies in ascending instance id, in the tree or not. */
	Array get_colliding_bodies() const;

	RigidBody();
	~RigidBody();
};

class KinematicBody : public PhysicsBody {
	OBJ_TYPE(KinematicBody, PhysicsBody);

	float collision_margin = 0.001f;
	bool collide_with_static = true;
	bool collide_with_rigid = true;
	bool collide_with_kinematic = true;
	bool collide_with_character = true;

	bool colliding = false;
	Vector3 collision_pos;
	Vector3 collision_normal;
	Vector3 collider_velocity;
	uint32_t collider = 0;
	int collider_shape = 0;

	uint32_t _type_mask() const;
	PhysicsDirectSpaceState *_space_state() const;
	/* Pushes the body out of what its shapes overlap. */
	void _recover(PhysicsDirectSpaceState *p_dss, const Set<RID> &p_exclude, uint32_t p_mask);

protected:
	static void _bind_methods();

public:
	/* Only from fixed processing, while the space state is handed out.
	 * Returns the part of the motion not made; a failure returns zero. */
	Vector3 move(const Vector3 &p_motion);
	Vector3 move_to(const Vector3 &p_position);
	/* Whether the shapes would overlap nothing at p_position. */
	bool can_teleport_to(const Vector3 &p_position);

	bool is_colliding() const;
	Vector3 get_collision_pos() const;
	Vector3 get_collision_normal() const;
	/* Unchecked: the velocity of the last recorded collision. */
	Vector3 get_collider_velocity() const { return collider_velocity; }
	Object *get_collider() const;
	uint32_t get_collider_id() const;
	int get_collider_shape() const;

	void set_collide_with_static_bodies(bool p_enable) { collide_with_static = p_enable; }
	bool can_collide_with_static_bodies() const { return collide_with_static; }
	void set_collide_with_kinematic_bodies(bool p_enable) { collide_with_kinematic = p_enable; }
	bool can_collide_with_kinematic_bodies() const { return collide_with_kinematic; }
	void set_collide_with_rigid_bodies(bool p_enable) { collide_with_rigid = p_enable; }
	bool can_collide_with_rigid_bodies() const { return collide_with_rigid; }
	void set_collide_with_character_bodies(bool p_enable) { collide_with_character = p_enable; }
	bool can_collide_with_character_bodies() const { return collide_with_character; }
	void set_collision_margin(float p_margin) {
		ERR_FAIL_NOT_FINITE(p_margin);
		collision_margin = p_margin;
	}
	float get_collision_margin() const { return collision_margin; }

	KinematicBody();
};

#endif // PHYSICS_BODY_H
