/* The six-degrees-of-freedom joint and its linear and angular limit motors. */
#include "servers/physics/joints/generic_6dof_joint_sw.h"

#include "core/math/math_funcs.h"

// Runs the joint in two phases that share the joint object's state. Once per step setup places
// both frames in the world, derives the Euler angles, turning axes and anchor from them, and
// builds a row for each axis that acts. Solve then hands those axes one at a time to the linear
// and angular limit classes, which read the bodies' current velocities and apply equal and
// opposite impulses. Setup has to come first, because solve reuses its rows, axes, anchor and
// angular limit states without working them out again.
bool matrixToEulerXYZ(const Matrix3 &p_matrix, Vector3 &r_xyz) {
	// Element 2 is row 2 of column 0, the sine of y. Rounding that takes it to 1 or past it falls
	// into a pole case, so asin is reached only strictly between -1 and 1.
	real_t e2 = btGetMatrixElem(p_matrix, 2);
	if (e2 < real_t(1.0)) {
		if (e2 > real_t(-1.0)) {
			// Both arguments of each arctangent carry the factor cos y, which is positive here and
			// cancels. At a pole it is 0 and would leave atan2(0, 0), so the cases below read x
			// from column 1 instead.
			r_xyz.x = Math::atan2(-btGetMatrixElem(p_matrix, 5), btGetMatrixElem(p_matrix, 8));
			r_xyz.y = Math::asin(e2);
			r_xyz.z = Math::atan2(-btGetMatrixElem(p_matrix, 1), btGetMatrixElem(p_matrix, 0));
			return true;
		}
		r_xyz.x = -Math::atan2(btGetMatrixElem(p_matrix, 3), btGetMatrixElem(p_matrix, 4));
		r_xyz.y = -Math_PI * 0.5;
		r_xyz.z = 0;
		return false;
	}
	r_xyz.x = Math::atan2(btGetMatrixElem(p_matrix, 3), btGetMatrixElem(p_matrix, 4));
	r_xyz.y = Math_PI * 0.5;
	r_xyz.z = 0;
	return false;
}

int G6DOFRotationalLimitMotorSW::testLimitValue(real_t p_value) {
	// Crossed limits are tested first: with lower 1 and upper -1, an angle of 0 would otherwise
	// count as below the lower limit. m_limitError keeps its old value while the state is 0, so it
	// means something only with a non-zero state.
	if (m_lowerLimit > m_upperLimit) {
		m_limitState = 0;
		return 0;
	}
	if (p_value < m_lowerLimit) {
		m_limitState = 1;
		// The error is signed: a lower limit of -0.5 and an angle of -0.7 give -0.2, an upper
		// limit of 0.5 and an angle of 0.8 give 0.3. An angle exactly on a limit counts as inside.
		m_limitError = p_value - m_lowerLimit;
		return 1;
	}
	if (p_value > m_upperLimit) {
		m_limitState = 2;
		m_limitError = p_value - m_upperLimit;
		return 2;
	}
	m_limitState = 0;
	return 0;
}

real_t G6DOFRotationalLimitMotorSW::solveAngularLimits(real_t p_step, const Vector3 &p_axis, real_t p_jac_diag_AB_inv, BodySW *p_A, BodySW *p_B) {
	if (!needApplyTorques())
		return 0;

	real_t target_velocity = m_targetVelocity;
	real_t max_motor_force = m_maxMotorForce;
	// At a limit the motor's place is taken by the correction back inside.
	if (m_limitState != 0) {
		// With m_erp 0.5, an error of 0.3 and a step of 1/60 s the target is -0.5 * 0.3 * 60 = -9
		// rad/s, against the error.
		target_velocity = -m_erp * m_limitError / p_step;
		max_motor_force = m_maxLimitForce;
	}
	// Force times step is an impulse: a limit force of 300 at 1/60 s allows 5. The cap holds for
	// one pass, not for the accumulated sum.
	max_motor_force *= p_step;

	Vector3 vel_diff = p_A->get_angular_velocity() - p_B->get_angular_velocity();
	real_t rel_vel = p_axis.dot(vel_diff);
	real_t motor_relvel = m_limitSoftness * (target_velocity - m_damping * rel_vel);
	if (motor_relvel < JOINT_AXIS_EPSILON && motor_relvel > -JOINT_AXIS_EPSILON)
		return 0;

	real_t unclipped = (1 + m_restitution) * motor_relvel * p_jac_diag_AB_inv;
	real_t clipped = unclipped > 0 ? MIN(unclipped, max_motor_force) : MAX(unclipped, -max_motor_force);

	real_t old = m_accumulatedImpulse;
	real_t sum = old + clipped;
	// A sum beyond 1e30 either way restarts at 0. Taking the difference from the old sum
	// afterwards keeps the impulse applied in step with the one stored.
	m_accumulatedImpulse = sum > real_t(1e30) ? real_t(0.0) : sum < real_t(-1e30) ? real_t(0.0)
	                                                                              : sum;
	clipped = m_accumulatedImpulse - old;

	Vector3 impulse = p_axis * clipped;
	p_A->apply_angular_impulse(impulse);
	p_B->apply_angular_impulse(-impulse);
	return clipped;
}

real_t G6DOFTranslationalLimitMotorSW::solveLinearAxis(real_t p_step, real_t p_jac_diag_AB_inv, BodySW *p_A, const Vector3 &p_point_A, BodySW *p_B, const Vector3 &p_point_B, int p_limit_index, const Vector3 &p_axis_normal_on_A, const Vector3 &p_anchor_pos) {
	Vector3 rel_A = p_anchor_pos - p_A->get_transform().origin;
	Vector3 rel_B = p_anchor_pos - p_B->get_transform().origin;
	Vector3 vel = p_A->get_point_velocity(rel_A) - p_B->get_point_velocity(rel_B);
	real_t rel_vel = p_axis_normal_on_A.dot(vel);

	// How far B's pivot lies ahead of A's along the axis. A positive impulse pushes A along the
	// axis, so it shrinks a positive depth.
	real_t depth = -(p_point_A - p_point_B).dot(p_axis_normal_on_A);
	real_t lo = -JOINT_UNBOUNDED_IMPULSE;
	real_t hi = JOINT_UNBOUNDED_IMPULSE;
	real_t lower = m_lowerLimit[p_limit_index];
	real_t upper = m_upperLimit[p_limit_index];
	// Equal limits skip this: the axis is then pulled to offset 0.
	if (lower < upper) {
		// Only the part past the limit is corrected: upper 1 and depth 1.2 leave 0.2, and lo = 0
		// keeps the accumulated impulse from pushing the other way. Below the lower limit the
		// signs are mirrored.
		if (depth > upper) {
			depth -= upper;
			lo = 0;
		} else if (depth < lower) {
			depth -= lower;
			hi = 0;
		} else {
			return 0;
		}
	}

	// m_restitution acts as the share of the depth to correct in one step: 0.2 * 0.5 at 1/60 s
	// asks for a speed of 6, less the damped relative velocity.
	real_t impulse = (depth * m_restitution[p_limit_index] / p_step - rel_vel * m_damping[p_limit_index]) * p_jac_diag_AB_inv * m_limitSoftness[p_limit_index];

	real_t old = m_accumulatedImpulse[p_limit_index];
	real_t sum = old + impulse;
	// A sum past a bound goes to 0, not to the bound. With lo 0, an old sum of 2 and an impulse of
	// -3 store 0 and apply -2.
	m_accumulatedImpulse[p_limit_index] = sum > hi ? real_t(0.0) : sum < lo ? real_t(0.0)
	                                                                        : sum;
	impulse = m_accumulatedImpulse[p_limit_index] - old;

	Vector3 impulse_vector = p_axis_normal_on_A * impulse;
	p_A->apply_impulse(rel_A, impulse_vector);
	p_B->apply_impulse(rel_B, -impulse_vector);
	return impulse;
}

Generic6DOFJointSW::Generic6DOFJointSW(BodySW *p_body_A, BodySW *p_body_B, const Transform &p_frame_A, const Transform &p_frame_B, bool p_use_frame_A)
    : JointSW(p_body_A, p_body_B), m_frameA(p_frame_A), m_frameB(p_frame_B), m_useFrameA(p_use_frame_A) {}

void Generic6DOFJointSW::calculateAngleInfo() {
	Matrix3 relative_frame = m_worldFrameA.basis.inverse() * m_worldFrameB.basis;
	// A turn of B by +θ about a shared axis reads as -θ. The angles thus grow as A turns against
	// B, the same sense as the velocity difference in solveAngularLimits.
	matrixToEulerXYZ(relative_frame, m_eulerAngles);

	// Axes perpendicular to B's x and A's z: the rows of the Euler angles.
	Vector3 axis_0 = m_worldFrameB.basis.get_axis(0);
	Vector3 axis_2 = m_worldFrameA.basis.get_axis(2);
	// With the frames aligned these products give z × x = y, y × z = x and x × y = z. Axis 1 comes
	// first because the other two are built from it.
	m_solveAxes[1] = axis_2.cross(axis_0);
	m_solveAxes[0] = m_solveAxes[1].cross(axis_2);
	m_solveAxes[2] = axis_0.cross(m_solveAxes[1]);
}

void Generic6DOFJointSW::calculateTransforms() {
	m_worldFrameA = bodies[0]->get_transform() * m_frameA;
	m_worldFrameB = bodies[1]->get_transform() * m_frameB;
	calculateAngleInfo();
}

void Generic6DOFJointSW::calcAnchorPos() {
	real_t imA = bodies[0]->get_inverse_mass();
	real_t imB = bodies[1]->get_inverse_mass();
	// Inverse masses 1 and 3 give 0.25, an anchor nearer the pivot of B, the lighter body. The
	// check matters when both bodies are immovable, where the division would be 0 / 0.
	real_t weight = imB == real_t(0.0) ? real_t(1.0) : imA / (imA + imB);
	const Vector3 &pA = m_worldFrameA.origin;
	const Vector3 &pB = m_worldFrameB.origin;
	m_anchor = pA * weight + pB * (real_t(1.0) - weight);
}

bool Generic6DOFJointSW::testAngularLimitMotor(int p_axis_index) {
	m_angularLimits[p_axis_index].testLimitValue(m_eulerAngles[p_axis_index]);
	return m_angularLimits[p_axis_index].needApplyTorques();
}

bool Generic6DOFJointSW::setup(float) {
	const BodySW *A = bodies[0];
	const BodySW *B = bodies[1];
	m_linearLimits.m_accumulatedImpulse = Vector3();
	for (int i = 0; i < 3; i++)
		m_angularLimits[i].m_accumulatedImpulse = 0;

	// The order matters: the anchor is taken from the world origins, and the rows below from the
	// anchor and the axes.
	calculateTransforms();
	calcAnchorPos();

	const Matrix3 &basis_A = A->get_transform().basis;
	const Matrix3 &basis_B = B->get_transform().basis;
	Vector3 rel_A = m_anchor - A->get_transform().origin;
	Vector3 rel_B = m_anchor - B->get_transform().origin;
	for (int i = 0; i < 3; i++) {
		if (_linear_axis_acts(i))
			m_linearRows[i] = JacobianEntrySW(basis_A, basis_B, rel_A, rel_B, _linear_axis(i), A->get_inverse_inertia(), A->get_inverse_mass(), B->get_inverse_inertia(), B->get_inverse_mass());
	}
	// Rows of axes that do not act this step keep their old contents unread.
	for (int i = 0; i < 3; i++) {
		// The flag is tested first, so an unflagged axis keeps an old limit state; solve checks
		// the same flag before it looks at that state.
		if (m_angularLimits[i].m_enableLimit && testAngularLimitMotor(i))
			m_angularRows[i] = JacobianEntrySW(getAxis(i), basis_A, basis_B, A->get_inverse_inertia(), B->get_inverse_inertia());
	}
	return true;
}

void Generic6DOFJointSW::solve(float p_step) {
	BodySW *A = bodies[0];
	BodySW *B = bodies[1];
	m_timeStep = p_step;
	const Vector3 point_A = m_worldFrameA.origin;
	const Vector3 point_B = m_worldFrameB.origin;

	for (int i = 0; i < 3; i++) {
		// A row that passes both tests was built by setup and has a positive diagonal, which the
		// reciprocal below needs.
		if (!_linear_axis_acts(i) || !m_linearRows[i].is_solvable())
			continue;
		m_linearLimits.solveLinearAxis(m_timeStep, real_t(1.0) / m_linearRows[i].m_Adiag, A, point_A, B, point_B, i, _linear_axis(i), m_anchor);
	}

	// The motor of an axis runs only while its angular limit flag is set.
	for (int i = 0; i < 3; i++) {
		G6DOFRotationalLimitMotorSW &motor = m_angularLimits[i];
		if (!motor.m_enableLimit || !motor.needApplyTorques() || !m_angularRows[i].is_solvable())
			continue;
		motor.solveAngularLimits(m_timeStep, getAxis(i), real_t(1.0) / m_angularRows[i].m_Adiag, A, B);
	}
}

// Linear limits are compared in every solve pass, angular ones only in setup, so new angular
// bounds wait for the next step.
void Generic6DOFJointSW::set_param(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisParam p_param, real_t p_value) {
	ERR_FAIL_INDEX(p_axis, 3);
	G6DOFRotationalLimitMotorSW &motor = m_angularLimits[p_axis];
	switch (p_param) {
		case PhysicsServer::G6DOF_JOINT_LINEAR_LOWER_LIMIT: m_linearLimits.m_lowerLimit[p_axis] = p_value; break;
		case PhysicsServer::G6DOF_JOINT_LINEAR_UPPER_LIMIT: m_linearLimits.m_upperLimit[p_axis] = p_value; break;
		case PhysicsServer::G6DOF_JOINT_LINEAR_LIMIT_SOFTNESS: m_linearLimits.m_limitSoftness[p_axis] = p_value; break;
		case PhysicsServer::G6DOF_JOINT_LINEAR_RESTITUTION: m_linearLimits.m_restitution[p_axis] = p_value; break;
		case PhysicsServer::G6DOF_JOINT_LINEAR_DAMPING: m_linearLimits.m_damping[p_axis] = p_value; break;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_LOWER_LIMIT: motor.m_lowerLimit = p_value; break;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_UPPER_LIMIT: motor.m_upperLimit = p_value; break;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_LIMIT_SOFTNESS: motor.m_limitSoftness = p_value; break;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_DAMPING: motor.m_damping = p_value; break;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_RESTITUTION: motor.m_restitution = p_value; break;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_FORCE_LIMIT: motor.m_maxLimitForce = p_value; break;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_ERP: motor.m_erp = p_value; break;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_MOTOR_TARGET_VELOCITY: motor.m_targetVelocity = p_value; break;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_MOTOR_FORCE_LIMIT: motor.m_maxMotorForce = p_value; break;
	}
}

real_t Generic6DOFJointSW::get_param(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisParam p_param) const {
	ERR_FAIL_INDEX_V(p_axis, 3, 0);
	const G6DOFRotationalLimitMotorSW &motor = m_angularLimits[p_axis];
	switch (p_param) {
		case PhysicsServer::G6DOF_JOINT_LINEAR_LOWER_LIMIT: return m_linearLimits.m_lowerLimit[p_axis];
		case PhysicsServer::G6DOF_JOINT_LINEAR_UPPER_LIMIT: return m_linearLimits.m_upperLimit[p_axis];
		case PhysicsServer::G6DOF_JOINT_LINEAR_LIMIT_SOFTNESS: return m_linearLimits.m_limitSoftness[p_axis];
		case PhysicsServer::G6DOF_JOINT_LINEAR_RESTITUTION: return m_linearLimits.m_restitution[p_axis];
		case PhysicsServer::G6DOF_JOINT_LINEAR_DAMPING: return m_linearLimits.m_damping[p_axis];
		case PhysicsServer::G6DOF_JOINT_ANGULAR_LOWER_LIMIT: return motor.m_lowerLimit;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_UPPER_LIMIT: return motor.m_upperLimit;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_LIMIT_SOFTNESS: return motor.m_limitSoftness;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_DAMPING: return motor.m_damping;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_RESTITUTION: return motor.m_restitution;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_FORCE_LIMIT: return motor.m_maxLimitForce;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_ERP: return motor.m_erp;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_MOTOR_TARGET_VELOCITY: return motor.m_targetVelocity;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_MOTOR_FORCE_LIMIT: return motor.m_maxMotorForce;
	}
	return 0;
}

void Generic6DOFJointSW::set_flag(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisFlag p_flag, bool p_value) {
	ERR_FAIL_INDEX(p_axis, 3);
	switch (p_flag) {
		case PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_LINEAR_LIMIT: m_linearLimits.m_enableLimit[p_axis] = p_value; break;
		case PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_ANGULAR_LIMIT: m_angularLimits[p_axis].m_enableLimit = p_value; break;
		// For a motor without stops, leave the angular limit flag on and set the lower limit above
		// the upper: the limit state is then 0 and needApplyTorques holds through this flag alone.
		case PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_MOTOR: m_angularLimits[p_axis].m_enableMotor = p_value; break;
	}
}

bool Generic6DOFJointSW::get_flag(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisFlag p_flag) const {
	ERR_FAIL_INDEX_V(p_axis, 3, false);
	switch (p_flag) {
		case PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_LINEAR_LIMIT: return m_linearLimits.m_enableLimit[p_axis];
		case PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_ANGULAR_LIMIT: return m_angularLimits[p_axis].m_enableLimit;
		case PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_MOTOR: return m_angularLimits[p_axis].m_enableMotor;
	}
	return false;
}
