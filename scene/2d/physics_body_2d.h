/* The 2D physics bodies. PhysicsBody2D is the base of every body node: a
 * collision object whose server object is a body, with its collision layer
 * and mask, exceptions against other bodies and one-way collision. The
 * exception list lives in the server body only. StaticBody2D is a body in the
 * server's static mode with constant velocities, friction and bounce; every
 * setting goes to the server as it is set. KinematicBody2D is moved only by
 * script calls, each one tested against the world by the server first; it
 * keeps the last collision by the collider's instance id, never a pointer. */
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

	void set_collision_margin(float p_margin) { margin = p_margin; }
	float get_collision_margin() const { return margin; }

	KinematicBody2D();
};

#endif // PHYSICS_BODY_2D_H
