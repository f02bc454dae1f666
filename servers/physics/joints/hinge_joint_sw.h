/* HingeJointSW: body B turns against body A about one axis only. Three
 * point rows hold the pivots together; the other two turning directions
 * are removed and the axes realigned directly on the angular velocities;
 * an optional limit (an accumulated impulse that only pushes back inside)
 * and an optional motor act about the hinge axis. Each frame's origin is
 * its pivot and its third column the axis (negated in B's frame). The
 * limit state is decided once per step, from the angle at its start. */
#ifndef HINGE_JOINT_SW_H
#define HINGE_JOINT_SW_H

#include "servers/physics/joints/joint_sw.h"

class HingeJointSW : public JointSW {
	JacobianEntrySW m_linearRows[3];
	// Built for the diagonal check only; solve works on the velocities.
	JacobianEntrySW m_angularRows[3];

	Transform m_frameA;
	Transform m_frameB;

	real_t m_motorTargetVelocity = 0;
	real_t m_motorMaxImpulse = 0;

	real_t m_limitSoftness = 0.9;
	real_t m_limitBias = 0.3;
	real_t m_limitRelaxation = 1.0;
	// Lower above upper, the defaults leave the hinge free.
	real_t m_limitLower = Math_PI;
	real_t m_limitUpper = -Math_PI;

	real_t m_hingeInvMass = 0;
	real_t m_limitSign = 0;
	real_t m_limitCorrection = 0;
	real_t m_limitAccumulatedImpulse = 0;

	real_t m_bias = 0.3;

	bool m_useLimit = false;
	bool m_motorEnabled = false;
	bool m_limitActive = false;

public:
	PhysicsServer::JointType get_type() const override { return PhysicsServer::JOINT_HINGE; }

	bool setup(float p_step) override;
	void solve(float p_step) override;

	/* The angle of B's reference about the axis, in radians. */
	real_t get_hinge_angle() const;

	void set_param(PhysicsServer::HingeJointParam p_param, real_t p_value);
	real_t get_param(PhysicsServer::HingeJointParam p_param) const;

	void set_flag(PhysicsServer::HingeJointFlag p_flag, bool p_value);
	bool get_flag(PhysicsServer::HingeJointFlag p_flag) const;

	_FORCE_INLINE_ const Transform &get_frame_A() const { return m_frameA; }
	_FORCE_INLINE_ const Transform &get_frame_B() const { return m_frameB; }

	HingeJointSW(BodySW *p_body_A, BodySW *p_body_B, const Transform &p_frame_A, const Transform &p_frame_B);
	/* Pivots and axes in the bodies' local spaces. */
	HingeJointSW(BodySW *p_body_A, BodySW *p_body_B, const Vector3 &p_pivot_A, const Vector3 &p_pivot_B, const Vector3 &p_axis_A, const Vector3 &p_axis_B);
};

#endif // HINGE_JOINT_SW_H
