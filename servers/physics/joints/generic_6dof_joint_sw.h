/* Generic6DOFJointSW: each of the six relative degrees of freedom of body
 * B's joint frame against body A's, constrained on its own. Along each
 * linear axis the offset is held between a lower and an upper limit (equal
 * limits lock it, upper below lower frees it); about each angular axis, the
 * XYZ Euler angle of the relative rotation, the angle is held between
 * limits or driven by a motor. Both kinds accumulate their impulse over the
 * passes of one step; setup clears it and decides each axis's state. */
#ifndef GENERIC_6DOF_JOINT_SW_H
#define GENERIC_6DOF_JOINT_SW_H

#include "servers/physics/joints/joint_sw.h"

/* The limit and motor of one angular axis. */
class G6DOFRotationalLimitMotorSW {
public:
	real_t m_lowerLimit = -1e30;
	real_t m_upperLimit = 1e30;
	real_t m_targetVelocity = 0;
	real_t m_maxMotorForce = 0.1;
	real_t m_maxLimitForce = 300.0;
	real_t m_damping = 1.0;
	real_t m_limitSoftness = 0.5;
	real_t m_erp = 0.5;
	real_t m_restitution = 0;
	bool m_enableMotor = false;
	bool m_enableLimit = false;

	real_t m_limitError = 0;
	// 0 free, 1 below the lower limit, 2 above the upper limit.
	int m_limitState = 0;
	real_t m_accumulatedImpulse = 0;

	/* Whether the axis acts this step at all. */
	_FORCE_INLINE_ bool needApplyTorques() const { return m_limitState != 0 || m_enableMotor; }

	/* Sets the limit state and error for the angle p_value. */
	int testLimitValue(real_t p_value);

	real_t solveAngularLimits(real_t p_step, const Vector3 &p_axis, real_t p_jac_diag_AB_inv, BodySW *p_A, BodySW *p_B);
};

/* The limits of the three linear axes. */
class G6DOFTranslationalLimitMotorSW {
public:
	Vector3 m_lowerLimit;
	Vector3 m_upperLimit;
	Vector3 m_accumulatedImpulse;
	Vector3 m_limitSoftness = Vector3(0.7, 0.7, 0.7);
	Vector3 m_damping = Vector3(1.0, 1.0, 1.0);
	Vector3 m_restitution = Vector3(0.5, 0.5, 0.5);
	bool m_enableLimit[3] = { true, true, true };

	/* Whether axis p_index is limited: upper below lower frees it. */
	_FORCE_INLINE_ bool isLimited(int p_index) const { return m_upperLimit[p_index] >= m_lowerLimit[p_index]; }

	real_t solveLinearAxis(real_t p_step, real_t p_jac_diag_AB_inv, BodySW *p_A, const Vector3 &p_point_A, BodySW *p_B, const Vector3 &p_point_B, int p_limit_index, const Vector3 &p_axis_normal_on_A, const Vector3 &p_anchor_pos);
};

class Generic6DOFJointSW : public JointSW {
protected:
	Transform m_frameA;
	Transform m_frameB;

	JacobianEntrySW m_linearRows[3];
	JacobianEntrySW m_angularRows[3];

	G6DOFTranslationalLimitMotorSW m_linearLimits;
	G6DOFRotationalLimitMotorSW m_angularLimits[3];

	real_t m_timeStep = 0;
	Transform m_worldFrameA;
	Transform m_worldFrameB;
	Vector3 m_eulerAngles;
	Vector3 m_solveAxes[3];
	Vector3 m_anchor;
	bool m_useFrameA;

	void calculateAngleInfo();
	bool testAngularLimitMotor(int p_axis_index);
	/* The linear axis i in world space, from the frame the joint follows. */
	_FORCE_INLINE_ Vector3 _linear_axis(int p_index) const { return (m_useFrameA ? m_worldFrameA : m_worldFrameB).basis.get_axis(p_index); }
	_FORCE_INLINE_ bool _linear_axis_acts(int p_index) const { return m_linearLimits.m_enableLimit[p_index] && m_linearLimits.isLimited(p_index); }

public:
	PhysicsServer::JointType get_type() const override { return PhysicsServer::JOINT_6DOF; }

	bool setup(float p_step) override;
	void solve(float p_step) override;

	void calculateTransforms();
	/* The world point the linear rows act at, weighted by inverse mass. */
	virtual void calcAnchorPos();
	void updateRHS(real_t) {}

	_FORCE_INLINE_ Vector3 getAxis(int p_axis_index) const { return m_solveAxes[p_axis_index]; }
	_FORCE_INLINE_ real_t getAngle(int p_axis_index) const { return m_eulerAngles[p_axis_index]; }
	_FORCE_INLINE_ const Vector3 &get_anchor() const { return m_anchor; }
	_FORCE_INLINE_ const G6DOFTranslationalLimitMotorSW &get_linear_limits() const { return m_linearLimits; }
	_FORCE_INLINE_ const G6DOFRotationalLimitMotorSW &get_angular_limit(int p_index) const { return m_angularLimits[p_index]; }

	void set_param(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisParam p_param, real_t p_value);
	real_t get_param(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisParam p_param) const;

	void set_flag(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisFlag p_flag, bool p_value);
	bool get_flag(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisFlag p_flag) const;

	Generic6DOFJointSW(BodySW *p_body_A, BodySW *p_body_B, const Transform &p_frame_A, const Transform &p_frame_B, bool p_use_frame_A);
};

/* Element k of p_matrix counted down the columns: row k mod 3, column k / 3. */
_FORCE_INLINE_ real_t btGetMatrixElem(const Matrix3 &p_matrix, int p_index) {
	return p_matrix[p_index % 3][p_index / 3];
}

/* The XYZ Euler angles of p_matrix; false at the poles (y = ±π/2), where x
 * takes the whole turn and z is 0. */
bool matrixToEulerXYZ(const Matrix3 &p_matrix, Vector3 &r_xyz);

#endif // GENERIC_6DOF_JOINT_SW_H
