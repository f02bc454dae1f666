/* The 3D physics bodies. PhysicsBody is the base of every body kind: a
 * collision object whose server object is a body of a fixed mode, with its
 * two collision masks and the velocity and mass queries other code uses to
 * treat any body alike. StaticBody is the body the simulation never moves,
 * with its surface friction and bounce and the constant velocities handed to
 * the server as its velocity state. */
#ifndef PHYSICS_BODY_H
#define PHYSICS_BODY_H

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

#endif // PHYSICS_BODY_H
