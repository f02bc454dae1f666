/* The 3D joint nodes. Joint names two bodies by path and, from ready until it
 * leaves the tree, owns the server joint binding them (or one body to the
 * world) at its own transform, read once when the joint is built. While a
 * two-body joint exists body A lists body B as a collision exception; at
 * tear-down "collision/exclude_nodes" decides whether the exception stays.
 * A body leaving the tree takes the server joint with it, so a freed body
 * never leaves the node holding a joint the server already dropped. Each kind
 * keeps its own copy of every parameter, sends them all when it builds, and
 * forwards each later change to a live joint; angles are stored in radians,
 * the degree properties convert on the way in and out. */
#ifndef PHYSICS_JOINT_H
#define PHYSICS_JOINT_H

#include "scene/3d/spatial.h"
#include "servers/physics_server.h"

class PhysicsBody;

class Joint : public Spatial {
	OBJ_TYPE(Joint, Spatial);

	RID joint;
	RID body_a_rid; // both recorded only for a two-body joint
	RID body_b_rid;
	NodePath node_a;
	NodePath node_b;
	int solver_priority = 1;
	bool exclude_nodes_from_collision = true;

	void _update_joint(bool p_only_free = false);

protected:
	void _notification(int p_what);
	static void _bind_methods();

	/* Where the joint sits in a body's space (the world's without a body),
	 * from the joint's global transform p_global. */
	static Vector3 _local_point(const Transform &p_global, const PhysicsBody *p_body);
	static Transform _local_frame(const Transform &p_global, const PhysicsBody *p_body);
	/* Creates the server joint and pushes every value; body B may be null.
	 * Returns what the server returned, empty when it refused. */
	virtual RID _configure_joint(PhysicsBody *p_body_a, PhysicsBody *p_body_b) = 0;

public:
	void set_node_a(const NodePath &p_node_a);
	NodePath get_node_a() const { return node_a; }
	void set_node_b(const NodePath &p_node_b);
	NodePath get_node_b() const { return node_b; }

	/* Stored and sent as given; never rebuilds. */
	void set_solver_priority(int p_priority);
	int get_solver_priority() const { return solver_priority; }

	void set_exclude_nodes_from_collision(bool p_enable);
	bool get_exclude_nodes_from_collision() const { return exclude_nodes_from_collision; }

	RID get_joint() const { return joint; }
};

class PinJoint : public Joint {
	OBJ_TYPE(PinJoint, Joint);

public:
	enum Param : int {
		PARAM_BIAS = PhysicsServer::PIN_JOINT_BIAS,
		PARAM_DAMPING = PhysicsServer::PIN_JOINT_DAMPING,
		PARAM_IMPULSE_CLAMP = PhysicsServer::PIN_JOINT_IMPULSE_CLAMP,
	};

private:
	float params[3];

protected:
	static void _bind_methods();
	RID _configure_joint(PhysicsBody *p_body_a, PhysicsBody *p_body_b) override;

public:
	void set_param(Param p_param, float p_value);
	float get_param(Param p_param) const;

	PinJoint();
};

class HingeJoint : public Joint {
	OBJ_TYPE(HingeJoint, Joint);

public:
	enum Param : int {
		PARAM_BIAS = PhysicsServer::HINGE_JOINT_BIAS,
		PARAM_LIMIT_UPPER = PhysicsServer::HINGE_JOINT_LIMIT_UPPER,
		PARAM_LIMIT_LOWER = PhysicsServer::HINGE_JOINT_LIMIT_LOWER,
		PARAM_LIMIT_BIAS = PhysicsServer::HINGE_JOINT_LIMIT_BIAS,
		PARAM_LIMIT_SOFTNESS = PhysicsServer::HINGE_JOINT_LIMIT_SOFTNESS,
		PARAM_LIMIT_RELAXATION = PhysicsServer::HINGE_JOINT_LIMIT_RELAXATION,
		PARAM_MOTOR_TARGET_VELOCITY = PhysicsServer::HINGE_JOINT_MOTOR_TARGET_VELOCITY,
		PARAM_MOTOR_MAX_IMPULSE = PhysicsServer::HINGE_JOINT_MOTOR_MAX_IMPULSE,
		PARAM_MAX = 8,
	};
	enum Flag : int {
		FLAG_USE_LIMIT = PhysicsServer::HINGE_JOINT_FLAG_USE_LIMIT,
		FLAG_ENABLE_MOTOR = PhysicsServer::HINGE_JOINT_FLAG_ENABLE_MOTOR,
		FLAG_MAX = 2,
	};

private:
	float params[PARAM_MAX];
	bool flags[FLAG_MAX];

	void _set_upper_limit(float p_degrees);
	float _get_upper_limit() const;
	void _set_lower_limit(float p_degrees);
	float _get_lower_limit() const;

protected:
	static void _bind_methods();
	RID _configure_joint(PhysicsBody *p_body_a, PhysicsBody *p_body_b) override;

public:
	void set_param(Param p_param, float p_value);
	float get_param(Param p_param) const;
	void set_flag(Flag p_flag, bool p_value);
	bool get_flag(Flag p_flag) const;

	HingeJoint();
};

class SliderJoint : public Joint {
	OBJ_TYPE(SliderJoint, Joint);

public:
	enum Param : int {
		PARAM_LINEAR_LIMIT_UPPER = PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_UPPER,
		PARAM_LINEAR_LIMIT_LOWER = PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_LOWER,
		PARAM_LINEAR_LIMIT_SOFTNESS = PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_SOFTNESS,
		PARAM_LINEAR_LIMIT_RESTITUTION = PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_RESTITUTION,
		PARAM_LINEAR_LIMIT_DAMPING = PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_DAMPING,
		PARAM_LINEAR_MOTION_SOFTNESS = PhysicsServer::SLIDER_JOINT_LINEAR_MOTION_SOFTNESS,
		PARAM_LINEAR_MOTION_RESTITUTION = PhysicsServer::SLIDER_JOINT_LINEAR_MOTION_RESTITUTION,
		PARAM_LINEAR_MOTION_DAMPING = PhysicsServer::SLIDER_JOINT_LINEAR_MOTION_DAMPING,
		PARAM_LINEAR_ORTHOGONAL_SOFTNESS = PhysicsServer::SLIDER_JOINT_LINEAR_ORTHOGONAL_SOFTNESS,
		PARAM_LINEAR_ORTHOGONAL_RESTITUTION = PhysicsServer::SLIDER_JOINT_LINEAR_ORTHOGONAL_RESTITUTION,
		PARAM_LINEAR_ORTHOGONAL_DAMPING = PhysicsServer::SLIDER_JOINT_LINEAR_ORTHOGONAL_DAMPING,
		PARAM_ANGULAR_LIMIT_UPPER = PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_UPPER,
		PARAM_ANGULAR_LIMIT_LOWER = PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_LOWER,
		PARAM_ANGULAR_LIMIT_SOFTNESS = PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_SOFTNESS,
		PARAM_ANGULAR_LIMIT_RESTITUTION = PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_RESTITUTION,
		PARAM_ANGULAR_LIMIT_DAMPING = PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_DAMPING,
		PARAM_ANGULAR_MOTION_SOFTNESS = PhysicsServer::SLIDER_JOINT_ANGULAR_MOTION_SOFTNESS,
		PARAM_ANGULAR_MOTION_RESTITUTION = PhysicsServer::SLIDER_JOINT_ANGULAR_MOTION_RESTITUTION,
		PARAM_ANGULAR_MOTION_DAMPING = PhysicsServer::SLIDER_JOINT_ANGULAR_MOTION_DAMPING,
		PARAM_ANGULAR_ORTHOGONAL_SOFTNESS = PhysicsServer::SLIDER_JOINT_ANGULAR_ORTHOGONAL_SOFTNESS,
		PARAM_ANGULAR_ORTHOGONAL_RESTITUTION = PhysicsServer::SLIDER_JOINT_ANGULAR_ORTHOGONAL_RESTITUTION,
		PARAM_ANGULAR_ORTHOGONAL_DAMPING = PhysicsServer::SLIDER_JOINT_ANGULAR_ORTHOGONAL_DAMPING,
		PARAM_MAX = PhysicsServer::SLIDER_JOINT_MAX,
	};

private:
	float params[PARAM_MAX];

	void _set_upper_limit_angular(float p_degrees);
	float _get_upper_limit_angular() const;
	void _set_lower_limit_angular(float p_degrees);
	float _get_lower_limit_angular() const;

protected:
	static void _bind_methods();
	RID _configure_joint(PhysicsBody *p_body_a, PhysicsBody *p_body_b) override;

public:
	void set_param(Param p_param, float p_value);
	float get_param(Param p_param) const;

	SliderJoint();
};

class ConeTwistJoint : public Joint {
	OBJ_TYPE(ConeTwistJoint, Joint);

public:
	enum Param : int {
		PARAM_SWING_SPAN = PhysicsServer::CONE_TWIST_JOINT_SWING_SPAN,
		PARAM_TWIST_SPAN = PhysicsServer::CONE_TWIST_JOINT_TWIST_SPAN,
		PARAM_BIAS = PhysicsServer::CONE_TWIST_JOINT_BIAS,
		PARAM_SOFTNESS = PhysicsServer::CONE_TWIST_JOINT_SOFTNESS,
		PARAM_RELAXATION = PhysicsServer::CONE_TWIST_JOINT_RELAXATION,
		PARAM_MAX = 5,
	};

private:
	float params[PARAM_MAX];

	void _set_swing_span(float p_degrees);
	float _get_swing_span() const;
	void _set_twist_span(float p_degrees);
	float _get_twist_span() const;

protected:
	static void _bind_methods();
	RID _configure_joint(PhysicsBody *p_body_a, PhysicsBody *p_body_b) override;

public:
	void set_param(Param p_param, float p_value);
	float get_param(Param p_param) const;

	ConeTwistJoint();
};

class Generic6DOFJoint : public Joint {
	OBJ_TYPE(Generic6DOFJoint, Joint);

public:
	enum Param : int {
		PARAM_LINEAR_LOWER_LIMIT = PhysicsServer::G6DOF_JOINT_LINEAR_LOWER_LIMIT,
		PARAM_LINEAR_UPPER_LIMIT = PhysicsServer::G6DOF_JOINT_LINEAR_UPPER_LIMIT,
		PARAM_LINEAR_LIMIT_SOFTNESS = PhysicsServer::G6DOF_JOINT_LINEAR_LIMIT_SOFTNESS,
		PARAM_LINEAR_RESTITUTION = PhysicsServer::G6DOF_JOINT_LINEAR_RESTITUTION,
		PARAM_LINEAR_DAMPING = PhysicsServer::G6DOF_JOINT_LINEAR_DAMPING,
		PARAM_ANGULAR_LOWER_LIMIT = PhysicsServer::G6DOF_JOINT_ANGULAR_LOWER_LIMIT,
		PARAM_ANGULAR_UPPER_LIMIT = PhysicsServer::G6DOF_JOINT_ANGULAR_UPPER_LIMIT,
		PARAM_ANGULAR_LIMIT_SOFTNESS = PhysicsServer::G6DOF_JOINT_ANGULAR_LIMIT_SOFTNESS,
		PARAM_ANGULAR_DAMPING = PhysicsServer::G6DOF_JOINT_ANGULAR_DAMPING,
		PARAM_ANGULAR_RESTITUTION = PhysicsServer::G6DOF_JOINT_ANGULAR_RESTITUTION,
		PARAM_ANGULAR_FORCE_LIMIT = PhysicsServer::G6DOF_JOINT_ANGULAR_FORCE_LIMIT,
		PARAM_ANGULAR_ERP = PhysicsServer::G6DOF_JOINT_ANGULAR_ERP,
		PARAM_ANGULAR_MOTOR_TARGET_VELOCITY = PhysicsServer::G6DOF_JOINT_ANGULAR_MOTOR_TARGET_VELOCITY,
		PARAM_ANGULAR_MOTOR_FORCE_LIMIT = PhysicsServer::G6DOF_JOINT_ANGULAR_MOTOR_FORCE_LIMIT,
		PARAM_MAX = 14,
	};
	enum Flag : int {
		FLAG_ENABLE_LINEAR_LIMIT = PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_LINEAR_LIMIT,
		FLAG_ENABLE_ANGULAR_LIMIT = PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_ANGULAR_LIMIT,
		FLAG_ENABLE_MOTOR = PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_MOTOR,
		FLAG_MAX = 3,
	};

private:
	float params[3][PARAM_MAX]; // per axis: x, y, z
	bool flags[3][FLAG_MAX];

	void _store_param(int p_axis, Param p_param, float p_value);
	void _store_flag(int p_axis, Flag p_flag, bool p_value);

	void _set_angular_hi_limit_x(float p_degrees);
	float _get_angular_hi_limit_x() const;
	void _set_angular_lo_limit_x(float p_degrees);
	float _get_angular_lo_limit_x() const;
	void _set_angular_hi_limit_y(float p_degrees);
	float _get_angular_hi_limit_y() const;
	void _set_angular_lo_limit_y(float p_degrees);
	float _get_angular_lo_limit_y() const;
	void _set_angular_hi_limit_z(float p_degrees);
	float _get_angular_hi_limit_z() const;
	void _set_angular_lo_limit_z(float p_degrees);
	float _get_angular_lo_limit_z() const;

protected:
	static void _bind_methods();
	RID _configure_joint(PhysicsBody *p_body_a, PhysicsBody *p_body_b) override;

public:
	void set_param_x(Param p_param, float p_value);
	float get_param_x(Param p_param) const;
	void set_param_y(Param p_param, float p_value);
	float get_param_y(Param p_param) const;
	void set_param_z(Param p_param, float p_value);
	float get_param_z(Param p_param) const;

	void set_flag_x(Flag p_flag, bool p_value);
	bool get_flag_x(Flag p_flag) const;
	void set_flag_y(Flag p_flag, bool p_value);
	bool get_flag_y(Flag p_flag) const;
	void set_flag_z(Flag p_flag, bool p_value);
	bool get_flag_z(Flag p_flag) const;

	Generic6DOFJoint();
};

#endif // PHYSICS_JOINT_H
