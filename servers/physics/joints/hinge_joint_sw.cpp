/* The hinge joint. */
#include "servers/physics/joints/hinge_joint_sw.h"

#include "core/math/quat.h"

// Beyond this cosine the hinge axis is taken as A's first axis (or its
// opposite) when the reference axes are chosen.
static constexpr double PARALLEL_AXIS_COSINE = 0.99999;

// Keeps two bodies turning about one shared axis. Both constructors store B's axis negated, a sign
// that solve's realignment relies on. Setup measures the angle, decides from it whether a limit
// acts and on which side, and stores the mass factor that the limit and the motor share, so it
// must run before the step's first solve. Each solve pass then treats the pivots, the tilt, the
// limit and the motor in that order; the last three work from velocities read once, after the
// pivots.
HingeJointSW::HingeJointSW(BodySW *p_body_A, BodySW *p_body_B, const Transform &p_frame_A, const Transform &p_frame_B)
    : JointSW(p_body_A, p_body_B), m_frameA(p_frame_A), m_frameB(p_frame_B) {
	// B's axis points the other way, so the two meet head to head.
	m_frameB.basis[0][2] *= real_t(-1.0);
	m_frameB.basis[1][2] *= real_t(-1.0);
	m_frameB.basis[2][2] *= real_t(-1.0);
}

HingeJointSW::HingeJointSW(BodySW *p_body_A, BodySW *p_body_B, const Vector3 &p_pivot_A, const Vector3 &p_pivot_B, const Vector3 &p_axis_A, const Vector3 &p_axis_B)
    : JointSW(p_body_A, p_body_B) {
	m_frameA.origin = p_pivot_A;

	// A reference perpendicular to the axis, from A's current basis.
	const Matrix3 &basis_A = p_body_A->get_transform().basis;
	Vector3 ref_1 = basis_A.get_axis(0);
	Vector3 ref_2;
	real_t projection = p_axis_A.dot(ref_1);
	// This close to the first column, the cross products of the last branch would shrink to almost
	// nothing (a sine of about 0.0045), so the other two columns serve instead. Their signs keep
	// ref_2 pointing along p_axis_A × ref_1, as in that branch.
	if (projection >= PARALLEL_AXIS_COSINE) {
		ref_1 = -basis_A.get_axis(2);
		ref_2 = basis_A.get_axis(1);
	} else if (projection <= -PARALLEL_AXIS_COSINE) {
		ref_1 = basis_A.get_axis(2);
		ref_2 = basis_A.get_axis(1);
	} else {
		ref_2 = p_axis_A.cross(ref_1);
		// Removes from ref_1 its part along the axis. Both references end up equally long, so
		// their length cancels in the ratio get_hinge_angle takes.
		ref_1 = ref_2.cross(p_axis_A);
	}
	m_frameA.basis = Matrix3(ref_1.x, ref_2.x, p_axis_A.x,
	        ref_1.y, ref_2.y, p_axis_A.y,
	        ref_1.z, ref_2.z, p_axis_A.z);

	// B's reference is A's carried by the turn from axis A onto axis B.
	Quat rotation(p_axis_A, p_axis_B);
	Vector3 ref_B_1 = rotation.xform(ref_1);
	Vector3 ref_B_2 = p_axis_B.cross(ref_B_1);
	m_frameB.origin = p_pivot_B;
	m_frameB.basis = Matrix3(ref_B_1.x, ref_B_2.x, -p_axis_B.x,
	        ref_B_1.y, ref_B_2.y, -p_axis_B.y,
	        ref_B_1.z, ref_B_2.z, -p_axis_B.z);
}

bool HingeJointSW::setup(float) {
	const BodySW *A = bodies[0];
	const BodySW *B = bodies[1];
	const Matrix3 &basis_A = A->get_transform().basis;
	const Matrix3 &basis_B = B->get_transform().basis;

	Vector3 pivot_A = A->get_transform().xform(m_frameA.origin);
	Vector3 pivot_B = B->get_transform().xform(m_frameB.origin);
	_setup_point_rows(m_linearRows, pivot_A, pivot_B);

	Vector3 joint_axis_0, joint_axis_1;
	plane_space(m_frameA.basis.get_axis(2), joint_axis_0, joint_axis_1);
	joint_axis_0 = basis_A.xform(joint_axis_0);
	joint_axis_1 = basis_A.xform(joint_axis_1);
	Vector3 hinge_axis = basis_A.xform(m_frameA.basis.get_axis(2));
	m_angularRows[0] = JacobianEntrySW(joint_axis_0, basis_A, basis_B, A->get_inverse_inertia(), B->get_inverse_inertia());
	m_angularRows[1] = JacobianEntrySW(joint_axis_1, basis_A, basis_B, A->get_inverse_inertia(), B->get_inverse_inertia());
	m_angularRows[2] = JacobianEntrySW(hinge_axis, basis_A, basis_B, A->get_inverse_inertia(), B->get_inverse_inertia());

	real_t angle = get_hinge_angle();
	m_limitCorrection = 0;
	m_limitSign = 0;
	m_limitActive = false;
	m_limitAccumulatedImpulse = 0;
	if (m_useLimit && m_limitLower <= m_limitUpper) {
		// Lower -0.5 and angle -0.7 give a correction of 0.2 and sign 1; upper 0.5 and angle 0.8
		// give -0.3 and sign -1. An angle exactly on a limit is active with correction 0, so only
		// the velocity is then resisted.
		if (angle <= m_limitLower) {
			m_limitCorrection = m_limitLower - angle;
			m_limitSign = 1.0;
			m_limitActive = true;
		} else if (angle >= m_limitUpper) {
			m_limitCorrection = m_limitUpper - angle;
			m_limitSign = -1.0;
			m_limitActive = true;
		}
	}

	m_hingeInvMass = _angular_inv_mass(hinge_axis);
	return true;
}

void HingeJointSW::solve(float p_step) {
	BodySW *A = bodies[0];
	BodySW *B = bodies[1];

	Vector3 pivot_A = A->get_transform().xform(m_frameA.origin);
	Vector3 pivot_B = B->get_transform().xform(m_frameB.origin);
	_solve_point_rows(m_linearRows, pivot_A, pivot_B, m_bias, p_step);

	Vector3 axis_A = A->get_transform().basis.xform(m_frameA.basis.get_axis(2));
	// This column is the negated axis. It makes -axis_A × axis_B below equal to A's axis × B's
	// true axis, the turn that carries A's axis onto B's; without the negation the axes would be
	// driven apart.
	Vector3 axis_B = B->get_transform().basis.xform(m_frameB.basis.get_axis(2));
	const Vector3 ang_vel_A = A->get_angular_velocity();
	const Vector3 ang_vel_B = B->get_angular_velocity();
	Vector3 ang_vel_around_A = axis_A * axis_A.dot(ang_vel_A);
	Vector3 ang_vel_around_B = axis_B * axis_B.dot(ang_vel_B);

	// The turning off the axis is removed...
	Vector3 vel_ortho = (ang_vel_A - ang_vel_around_A) - (ang_vel_B - ang_vel_around_B);
	real_t len = vel_ortho.length();
	// Too short a vector has no reliable direction to normalize, so it passes on unscaled and
	// hardly matters. m_limitRelaxation scales this term whether or not a limit is in use.
	if (len > real_t(JOINT_AXIS_EPSILON))
		vel_ortho = vel_ortho * _angular_inv_mass(vel_ortho.normalized()) * m_limitRelaxation;

	// ...and the axes turned back together.
	Vector3 align = -axis_A.cross(axis_B) * (1.0f / p_step);
	len = align.length();
	if (len > real_t(JOINT_AXIS_EPSILON))
		align = align * _angular_inv_mass(align.normalized());

	A->apply_angular_impulse(align - vel_ortho);
	B->apply_angular_impulse(vel_ortho - align);

	if (m_limitActive) {
		// The sign makes a positive amplitude mean back inside on either side. A correction of
		// -0.3 at 1/60 s with bias 0.3 gives -5.4, which sign -1 turns into 5.4.
		real_t amplitude = ((ang_vel_B - ang_vel_A).dot(axis_A) * m_limitRelaxation + m_limitCorrection * (1.0f / p_step) * m_limitBias) * m_limitSign;
		real_t impulse = amplitude * m_hingeInvMass;
		// Only ever pushing back inside.
		real_t old = m_limitAccumulatedImpulse;
		m_limitAccumulatedImpulse = MAX(old + impulse, real_t(0.0));
		impulse = m_limitAccumulatedImpulse - old;
		Vector3 impulse_vector = axis_A * impulse * m_limitSign;
		A->apply_angular_impulse(impulse_vector);
		B->apply_angular_impulse(-impulse_vector);
	}

	if (m_motorEnabled) {
		real_t rel = (ang_vel_around_A - ang_vel_around_B).dot(axis_A);
		// A positive target turns A forwards about the axis relative to B, which raises the hinge
		// angle. The clamp below applies to each pass separately, and with the default maximum of
		// 0 the motor does nothing.
		real_t impulse = m_hingeInvMass * (m_motorTargetVelocity - rel);
		impulse = MIN(impulse, m_motorMaxImpulse);
		impulse = MAX(impulse, -m_motorMaxImpulse);
		Vector3 impulse_vector = axis_A * impulse;
		A->apply_angular_impulse(impulse_vector);
		B->apply_angular_impulse(-impulse_vector);
	}
}

real_t HingeJointSW::get_hinge_angle() const {
	const Matrix3 &basis_A = bodies[0]->get_transform().basis;
	Vector3 ref_0 = basis_A.xform(m_frameA.basis.get_axis(0));
	Vector3 ref_1 = basis_A.xform(m_frameA.basis.get_axis(1));
	Vector3 swing = bodies[1]->get_transform().basis.xform(m_frameB.basis.get_axis(1));
	// With B's second axis on ref_1 the angle is 0. A quarter turn of B forwards about A's axis
	// brings it to -ref_0, which reads as -π/2. Results stay within -π to π, so a limit outside
	// that range is not reached.
	return approx_atan2(swing.dot(ref_0), swing.dot(ref_1));
}

// The two limit angles are read by setup and take effect at the next step; the biases, the
// relaxation and the motor values are read by each solve pass.
void HingeJointSW::set_param(PhysicsServer::HingeJointParam p_param, real_t p_value) {
	switch (p_param) {
		case PhysicsServer::HINGE_JOINT_BIAS: m_bias = p_value; break;
		case PhysicsServer::HINGE_JOINT_LIMIT_UPPER: m_limitUpper = p_value; break;
		case PhysicsServer::HINGE_JOINT_LIMIT_LOWER: m_limitLower = p_value; break;
		case PhysicsServer::HINGE_JOINT_LIMIT_BIAS: m_limitBias = p_value; break;
		case PhysicsServer::HINGE_JOINT_LIMIT_SOFTNESS: m_limitSoftness = p_value; break;
		case PhysicsServer::HINGE_JOINT_LIMIT_RELAXATION: m_limitRelaxation = p_value; break;
		case PhysicsServer::HINGE_JOINT_MOTOR_TARGET_VELOCITY: m_motorTargetVelocity = p_value; break;
		case PhysicsServer::HINGE_JOINT_MOTOR_MAX_IMPULSE: m_motorMaxImpulse = p_value; break;
	}
}

real_t HingeJointSW::get_param(PhysicsServer::HingeJointParam p_param) const {
	switch (p_param) {
		case PhysicsServer::HINGE_JOINT_BIAS: return m_bias;
		case PhysicsServer::HINGE_JOINT_LIMIT_UPPER: return m_limitUpper;
		case PhysicsServer::HINGE_JOINT_LIMIT_LOWER: return m_limitLower;
		case PhysicsServer::HINGE_JOINT_LIMIT_BIAS: return m_limitBias;
		case PhysicsServer::HINGE_JOINT_LIMIT_SOFTNESS: return m_limitSoftness;
		case PhysicsServer::HINGE_JOINT_LIMIT_RELAXATION: return m_limitRelaxation;
		case PhysicsServer::HINGE_JOINT_MOTOR_TARGET_VELOCITY: return m_motorTargetVelocity;
		case PhysicsServer::HINGE_JOINT_MOTOR_MAX_IMPULSE: return m_motorMaxImpulse;
	}
	return 0;
}

// Clearing the limit flag between setup and solve leaves a limit already found active working
// until the next setup, while the motor flag counts from the next pass.
void HingeJointSW::set_flag(PhysicsServer::HingeJointFlag p_flag, bool p_value) {
	switch (p_flag) {
		case PhysicsServer::HINGE_JOINT_FLAG_USE_LIMIT: m_useLimit = p_value; break;
		case PhysicsServer::HINGE_JOINT_FLAG_ENABLE_MOTOR: m_motorEnabled = p_value; break;
	}
}

bool HingeJointSW::get_flag(PhysicsServer::HingeJointFlag p_flag) const {
	switch (p_flag) {
		case PhysicsServer::HINGE_JOINT_FLAG_USE_LIMIT: return m_useLimit;
		case PhysicsServer::HINGE_JOINT_FLAG_ENABLE_MOTOR: return m_motorEnabled;
	}
	return false;
}
