/* The 2D joints, each a constraint between body A and body B driven by the
 * island step: a pin (a point of A held on a point of B, or on a fixed world
 * point without B), a groove (a point of B kept on a segment fixed in A, free
 * to slide along it) and a damped spring. All are impulse based: setup finds
 * the arms and effective masses and applies what earlier steps accumulated
 * (warm starting), solve applies one corrective impulse per iteration.
 * Joint2DSW holds the three generic parameters; which joint reads which is
 * said at each. Nothing here allocates after construction. */
#ifndef JOINTS_2D_SW_H
#define JOINTS_2D_SW_H

#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/constraint_2d_sw.h"

class Joint2DSW : public Constraint2DSW {
	real_t max_force = 3.40282e+38;
	real_t bias = 0;
	real_t max_bias = 3.40282e+38;

protected:
	// Body A first: the array the island step walks.
	Body2DSW *bodies[2] = {};

	/* Enters the joint in its bodies' constraint maps (A as 0, B as 1). */
	Joint2DSW(Body2DSW *p_A, Body2DSW *p_B);

public:
	_FORCE_INLINE_ void set_max_force(real_t p_force) { max_force = p_force; }
	_FORCE_INLINE_ real_t get_max_force() const { return max_force; }
	_FORCE_INLINE_ void set_bias(real_t p_bias) { bias = p_bias; }
	_FORCE_INLINE_ real_t get_bias() const { return bias; }
	_FORCE_INLINE_ void set_max_bias(real_t p_bias) { max_bias = p_bias; }
	_FORCE_INLINE_ real_t get_max_bias() const { return max_bias; }

	virtual Physics2DServer::JointType get_type() const = 0;

	~Joint2DSW();
};

/* Reads the bias (0 takes the space's default), not max bias or max force. */
class PinJoint2DSW : public Joint2DSW {
	Matrix32 mass_matrix;
	Vector2 arm_a, arm_b;
	Vector2 anchor_a;
	Vector2 anchor_b;
	Vector2 bias_velocity;
	Vector2 accumulated_impulse;
	real_t softness = 0;

public:
	Physics2DServer::JointType get_type() const override { return Physics2DServer::JOINT_PIN; }

	bool setup(float p_step) override;
	void solve(float p_step) override;

	void set_param(Physics2DServer::PinJointParam p_param, real_t p_value);
	real_t get_param(Physics2DServer::PinJointParam p_param) const;

	PinJoint2DSW(const Vector2 &p_pos, Body2DSW *p_A, Body2DSW *p_B = nullptr);
};

/* Reads max bias and max force; its bias factor is a fixed 0.001. */
class GrooveJoint2DSW : public Joint2DSW {
	Vector2 groove_start, groove_end;
	Vector2 anchor_b;
	Vector2 accumulated_impulse;
	Vector2 bias_velocity;
	real_t max_impulse = 0;
	real_t clamp_side = 0;
	Vector2 world_normal;
	Vector2 arm_a, arm_b;
	Vector2 mass_row_1, mass_row_2;

public:
	Physics2DServer::JointType get_type() const override { return Physics2DServer::JOINT_GROOVE; }

	bool setup(float p_step) override;
	void solve(float p_step) override;

	/* 1 past the groove's start, -1 past its end, 0 within it. */
	_FORCE_INLINE_ real_t get_clamp_side() const { return clamp_side; }

	GrooveJoint2DSW(const Vector2 &p_groove_a1, const Vector2 &p_groove_a2, const Vector2 &p_anchor_b, Body2DSW *p_A, Body2DSW *p_B);
};

/* Reads none of the generic parameters. The spring's impulse is applied
 * once per step in setup; solve only damps. */
class DampedSpringJoint2DSW : public Joint2DSW {
	Vector2 anchor_a;
	Vector2 anchor_b;
	real_t rest_length = 0;
	real_t damping = 1.5;
	real_t stiffness = 20;
	Vector2 arm_a, arm_b;
	Vector2 direction;
	real_t normal_mass = 0;
	real_t target_velocity = 0;
	real_t velocity_coefficient = 0;

public:
	Physics2DServer::JointType get_type() const override { return Physics2DServer::JOINT_DAMPED_SPRING; }

	bool setup(float p_step) override;
	void solve(float p_step) override;

	void set_param(Physics2DServer::DampedStringParam p_param, real_t p_value);
	real_t get_param(Physics2DServer::DampedStringParam p_param) const;

	DampedSpringJoint2DSW(const Vector2 &p_anchor_a, const Vector2 &p_anchor_b, Body2DSW *p_A, Body2DSW *p_B);
};

#endif // JOINTS_2D_SW_H
