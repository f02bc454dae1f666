/* SliderJointSW: body B slides along, and turns about, the first axis of
 * body A's joint frame, within optional linear and angular limits; every
 * other relative motion is removed. Each correction has a softness, a
 * restitution and a damping of its own zone: linear or angular, and
 * "motion" (inside the limits), "limit" (past one) or "orthogonal" (the
 * directions the joint removes). Limits, depths and rows are decided once
 * per step by setup; no impulse accumulates across the passes. */
#ifndef SLIDER_JOINT_SW_H
#define SLIDER_JOINT_SW_H

#include "servers/physics/joints/joint_sw.h"

class SliderJointSW : public JointSW {
	Transform m_frameA;
	Transform m_frameB;

	real_t m_linearLimitLower;
	real_t m_linearLimitUpper;
	real_t m_angularLimitLower;
	real_t m_angularLimitUpper;

	real_t m_linearMotionSoftness;
	real_t m_linearMotionRestitution;
	real_t m_linearMotionDamping;
	real_t m_angularMotionSoftness;
	real_t m_angularMotionRestitution;
	real_t m_angularMotionDamping;
	real_t m_linearLimitSoftness;
	real_t m_linearLimitRestitution;
	real_t m_linearLimitDamping;
	real_t m_angularLimitSoftness;
	real_t m_angularLimitRestitution;
	real_t m_angularLimitDamping;
	real_t m_linearOrthogonalSoftness;
	real_t m_linearOrthogonalRestitution;
	real_t m_linearOrthogonalDamping;
	real_t m_angularOrthogonalSoftness;
	real_t m_angularOrthogonalRestitution;
	real_t m_angularOrthogonalDamping;

	bool m_linearLimitActive = false;
	bool m_angularLimitActive = false;

	JacobianEntrySW m_linearRows[3];
	real_t m_linearRowInvDiag[3] = {};
	// Built for the diagonal check only; solve works on the velocities.
	JacobianEntrySW m_angularRows[3];

	Transform m_worldFrameA;
	Transform m_worldFrameB;

	Vector3 m_sliderAxis;
	Vector3 m_pivotAWorld;
	Vector3 m_pivotBWorld;
	Vector3 m_projectedPivot;
	Vector3 m_delta;
	Vector3 m_depth;
	Vector3 m_offsetA;
	Vector3 m_offsetB;

	real_t m_angularDepth = 0;
	real_t m_axisInvMass = 0;

	static real_t SliderJointSW::*const params[PhysicsServer::SLIDER_JOINT_MAX];

public:
	PhysicsServer::JointType get_type() const override { return PhysicsServer::JOINT_SLIDER; }

	bool setup(float p_step) override;
	void solve(float p_step) override;

	void initParams();
	void calculateTransforms();
	void testLinLimits();
	void testAngLimits();

	/* The middle of the linear limits on A's pivot, in A's local space. */
	Vector3 getAncorInA();
	Vector3 getAncorInB();

	_FORCE_INLINE_ bool is_linear_limit_active() const { return m_linearLimitActive; }
	_FORCE_INLINE_ bool is_angular_limit_active() const { return m_angularLimitActive; }
	_FORCE_INLINE_ const Vector3 &get_depth() const { return m_depth; }
	_FORCE_INLINE_ real_t get_angular_depth() const { return m_angularDepth; }

	void set_param(PhysicsServer::SliderJointParam p_param, real_t p_value);
	real_t get_param(PhysicsServer::SliderJointParam p_param) const;

	SliderJointSW(BodySW *p_body_A, BodySW *p_body_B, const Transform &p_frame_A, const Transform &p_frame_B);
};

#endif // SLIDER_JOINT_SW_H
