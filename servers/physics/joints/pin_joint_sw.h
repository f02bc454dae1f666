/* PinJointSW: holds a point of body A on a point of body B, each given in
 * its body's local space, with one linear row per world axis. Bias closes
 * that fraction of the gap per step, damping scales the relative velocity
 * the rows remove, and a positive impulse clamp bounds each row impulse. */
#ifndef PIN_JOINT_SW_H
#define PIN_JOINT_SW_H

#include "servers/physics/joints/joint_sw.h"

class PinJointSW : public JointSW {
	real_t m_bias = 0.3;
	real_t m_damping = 1.0;
	real_t m_impulseClamp = 0;

	JacobianEntrySW m_linearRows[3];

	Vector3 m_pivotA;
	Vector3 m_pivotB;

public:
	PhysicsServer::JointType get_type() const override { return PhysicsServer::JOINT_PIN; }

	bool setup(float p_step) override;
	void solve(float p_step) override;

	void set_param(PhysicsServer::PinJointParam p_param, real_t p_value);
	real_t get_param(PhysicsServer::PinJointParam p_param) const;

	void set_pos_A(const Vector3 &p_pos) { m_pivotA = p_pos; }
	void set_pos_B(const Vector3 &p_pos) { m_pivotB = p_pos; }
	Vector3 get_pos_A() const { return m_pivotA; }
	Vector3 get_pos_B() const { return m_pivotB; }

	PinJointSW(BodySW *p_body_A, const Vector3 &p_pos_A, BodySW *p_body_B, const Vector3 &p_pos_B);
};

#endif // PIN_JOINT_SW_H
