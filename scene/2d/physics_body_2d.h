/* The 2D physics bodies. PhysicsBody2D is the base of every body node: a
 * collision object whose server object is a body, with its collision layer
 * and mask, exceptions against other bodies and one-way collision. The
 * exception list lives in the server body only. StaticBody2D is a body in the
 * server's static mode with constant velocities, friction and bounce; every
 * setting goes to the server as it is set. */
#ifndef PHYSICS_BODY_2D_H
#define PHYSICS_BODY_2D_H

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

#endif // PHYSICS_BODY_2D_H
