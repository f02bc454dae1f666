/* ConeTwistJointSW: a ball joint with limits. Three point rows hold the
 * pivots together; B's twist axis (each frame's first column) is kept in an
 * elliptic cone about A's, with the spans towards the second and third
 * columns, and the turn about the twist axis within the twist span. Both
 * limits act on the angular velocities with an impulse accumulated over one
 * step's passes, which only ever pushes back into the allowed region; their
 * state is decided once per step by setup. */
#ifndef CONE_TWIST_JOINT_SW_H
#define CONE_TWIST_JOINT_SW_H

#include "servers/physics/joints/joint_sw.h"

class ConeTwistJointSW : public JointSW {
	JacobianEntrySW m_linearRows[3];

	Transform m_frameA;
	Transform m_frameB;

	// The fraction of the twist span at which the twist limit engages.
	real_t m_softness = 1.0;
	real_t m_bias = 0.3;
	real_t m_relaxation = 1.0;

	real_t m_swingSpan1 = Math_PI / 4.0;
	real_t m_swingSpan2 = Math_PI / 4.0;
	real_t m_twistSpan = Math_PI * 2.0;

	Vector3 m_swingAxis;
	Vector3 m_twistAxis;

	real_t m_swingInvMass = 0;
	real_t m_twistInvMass = 0;

	real_t m_swingCorrection = 0;
	real_t m_twistCorrection = 0;

	real_t m_swingAccumulatedImpulse = 0;
	real_t m_twistAccumulatedImpulse = 0;

	bool m_twistLimitActive = false;
	bool m_swingLimitActive = false;

	/* One limit's pass: the accumulated impulse never drops below 0. */
	void _solve_limit(const Vector3 &p_axis, real_t p_correction, real_t p_inv_mass, real_t &r_accumulated, const Vector3 &p_ang_vel_A, const Vector3 &p_ang_vel_B, real_t p_step);

public:
	PhysicsServer::JointType get_type() const override { return PhysicsServer::JOINT_CONE_TWIST; }

	bool setup(float p_step) override;
	void solve(float p_step) override;

	void set_param(PhysicsServer::ConeTwistJointParam p_param, real_t p_value);
	real_t get_param(PhysicsServer::ConeTwistJointParam p_param) const;

	_FORCE_INLINE_ const Transform &get_frame_A() const { return m_frameA; }
	_FORCE_INLINE_ const Transform &get_frame_B() const { return m_frameB; }
	_FORCE_INLINE_ bool is_swing_limit_active() const { return m_swingLimitActive; }
	_FORCE_INLINE_ bool is_twist_limit_active() const { return m_twistLimitActive; }
	_FORCE_INLINE_ real_t get_swing_accumulated_impulse() const { return m_swingAccumulatedImpulse; }
	_FORCE_INLINE_ real_t get_twist_accumulated_impulse() const { return m_twistAccumulatedImpulse; }

	ConeTwistJointSW(BodySW *p_body_A, BodySW *p_body_B, const Transform &p_frame_A, const Transform &p_frame_B);
};

#endif // CONE_TWIST_JOINT_SW_H
