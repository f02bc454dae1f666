/* The pin joint. */
#include "servers/physics/joints/pin_joint_sw.h"

PinJointSW::PinJointSW(BodySW *p_body_A, const Vector3 &p_pos_A, BodySW *p_body_B, const Vector3 &p_pos_B)
    : JointSW(p_body_A, p_body_B), m_pivotA(p_pos_A), m_pivotB(p_pos_B) {}

// Builds the rows from the pivots and poses of this moment. solve reads the pivots again, so a
// pivot moved between the two calls shifts the anchor at once but leaves the row diagonals as they
// were until the next setup.
bool PinJointSW::setup(float) {
	const BodySW *A = bodies[0];
	const BodySW *B = bodies[1];
	const Matrix3 &basis_A = A->get_transform().basis;
	const Matrix3 &basis_B = B->get_transform().basis;
	// Only the basis is applied, not the origin: the rows take the arm from the body's origin to
	// the pivot, turned into world axes.
	Vector3 rel_A = basis_A.xform(m_pivotA);
	Vector3 rel_B = basis_B.xform(m_pivotB);
	for (int i = 0; i < 3; i++) {
		Vector3 normal;
		normal[i] = 1;
		m_linearRows[i] = JacobianEntrySW(basis_A, basis_B, rel_A, rel_B, normal, A->get_inverse_inertia(), A->get_inverse_mass(), B->get_inverse_inertia(), B->get_inverse_mass());
	}
	return true;
}

void PinJointSW::solve(float p_step) {
	BodySW *A = bodies[0];
	BodySW *B = bodies[1];
	Vector3 pivot_A = A->get_transform().xform(m_pivotA);
	Vector3 pivot_B = B->get_transform().xform(m_pivotB);
	Vector3 rel_A = pivot_A - A->get_transform().origin;
	Vector3 rel_B = pivot_B - B->get_transform().origin;
	real_t inv_step = 1.0f / p_step;

	// Each row sees the velocities the rows before it changed.
	for (int i = 0; i < 3; i++) {
		// Guards the division by m_Adiag below.
		if (!m_linearRows[i].is_solvable())
			continue;
		Vector3 normal;
		normal[i] = 1;
		Vector3 vel = A->get_point_velocity(rel_A) - B->get_point_velocity(rel_B);
		real_t depth = -(pivot_A - pivot_B).dot(normal);
		// A gap of 0.1 with bias 0.3 and a step of 1/60 asks for a speed of 1.8; at damping 1 the
		// present relative velocity along the axis is taken off in full before the division.
		real_t impulse = (depth * m_bias * inv_step - m_damping * normal.dot(vel)) / m_linearRows[i].m_Adiag;
		// Zero or a negative clamp means no bound. The bound holds for one row in one pass, not
		// for the sum over passes.
		if (m_impulseClamp > 0)
			impulse = CLAMP(impulse, -m_impulseClamp, m_impulseClamp);
		A->apply_impulse(rel_A, normal * impulse);
		B->apply_impulse(rel_B, -normal * impulse);
	}
}

void PinJointSW::set_param(PhysicsServer::PinJointParam p_param, real_t p_value) {
	switch (p_param) {
		case PhysicsServer::PIN_JOINT_BIAS: m_bias = p_value; break;
		case PhysicsServer::PIN_JOINT_DAMPING: m_damping = p_value; break;
		case PhysicsServer::PIN_JOINT_IMPULSE_CLAMP: m_impulseClamp = p_value; break;
	}
}

real_t PinJointSW::get_param(PhysicsServer::PinJointParam p_param) const {
	switch (p_param) {
		case PhysicsServer::PIN_JOINT_BIAS: return m_bias;
		case PhysicsServer::PIN_JOINT_DAMPING: return m_damping;
		case PhysicsServer::PIN_JOINT_IMPULSE_CLAMP: return m_impulseClamp;
	}
	return 0;
}
