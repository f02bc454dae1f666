/* The cone-twist joint. */
#include "servers/physics/joints/cone_twist_joint_sw.h"

#include "core/math/quat.h"

// A swing span below this is too small to divide by: its direction leaves
// the ellipse.
static constexpr double MIN_SWING_SPAN = 0.05;
// The share of the pivots' separation recovered per step.
static constexpr double PIVOT_RECOVERY_BIAS = 0.3;

// Each frame is in its own body's space. Axis 0 is the twist axis and the origin is the pivot;
// setup carries both into the world through the body transforms.
ConeTwistJointSW::ConeTwistJointSW(BodySW *p_body_A, BodySW *p_body_B, const Transform &p_frame_A, const Transform &p_frame_B)
    : JointSW(p_body_A, p_body_B), m_frameA(p_frame_A), m_frameB(p_frame_B) {}

// Prepares the pivot rows, then measures swing and twist from the current transforms and switches
// on the limits that are reached. It must run before solve, which reads the axes, corrections and
// flags left here. It returns true even with no limit active, as the pivot rows still have to
// hold.
bool ConeTwistJointSW::setup(float) {
	const BodySW *A = bodies[0];
	const BodySW *B = bodies[1];
	m_swingCorrection = 0;
	m_swingLimitActive = false;
	m_twistLimitActive = false;
	// Accumulated impulses start from zero in each step, so the clamp in _solve_limit covers the
	// passes of this step alone.
	m_swingAccumulatedImpulse = 0;
	m_twistAccumulatedImpulse = 0;

	Vector3 pivot_A = A->get_transform().xform(m_frameA.origin);
	Vector3 pivot_B = B->get_transform().xform(m_frameB.origin);
	_setup_point_rows(m_linearRows, pivot_A, pivot_B);

	const Matrix3 &basis_A = A->get_transform().basis;
	const Matrix3 &basis_B = B->get_transform().basis;
	Vector3 b1_axis_1 = basis_A.xform(m_frameA.basis.get_axis(0));
	Vector3 b2_axis_1 = basis_B.xform(m_frameB.basis.get_axis(0));
	Vector3 b1_axis_2, b1_axis_3;
	real_t swing_1 = 0, swing_2 = 0;
	real_t term_1 = 0, term_2 = 0;

	// A span too small to divide by drops its direction from the ellipse.
	if (m_swingSpan1 >= real_t(MIN_SWING_SPAN)) {
		b1_axis_2 = basis_A.xform(m_frameA.basis.get_axis(1));
		real_t x = b2_axis_1.dot(b1_axis_1);
		real_t y = b2_axis_1.dot(b1_axis_2);
		swing_1 = approx_atan2(y, x);
		// Damps the angle when B's axis has little length in this plane, where its direction means
		// little. At full length 1 the factor is 100 / 101; at length 0.1 it is 1 / 2.
		real_t fact = (y * y + x * x) * real_t(100.0);
		swing_1 = swing_1 * fact / (fact + real_t(1.0));
		term_1 = swing_1 * swing_1 / (m_swingSpan1 * m_swingSpan1);
	}
	if (m_swingSpan2 >= real_t(MIN_SWING_SPAN)) {
		b1_axis_3 = basis_A.xform(m_frameA.basis.get_axis(2));
		real_t x = b2_axis_1.dot(b1_axis_1);
		real_t y = b2_axis_1.dot(b1_axis_3);
		swing_2 = approx_atan2(y, x);
		real_t fact = (y * y + x * x) * real_t(100.0);
		swing_2 = swing_2 * fact / (fact + real_t(1.0));
		term_2 = swing_2 * swing_2 / (m_swingSpan2 * m_swingSpan2);
	}

	// The two swings share one ellipse, so they can exceed it together while each is within its
	// span. With both spans 0.5 and both swings 0.4, the sum is 0.64 + 0.64 = 1.28 and the
	// correction is 0.28, a ratio and not an angle.
	real_t ellipse = term_1 + term_2;
	if (ellipse > real_t(1.0)) {
		m_swingCorrection = ellipse - real_t(1.0);
		m_swingLimitActive = true;
		m_swingAxis = b2_axis_1.cross(b1_axis_2 * b2_axis_1.dot(b1_axis_2) + b1_axis_3 * b2_axis_1.dot(b1_axis_3));
		m_swingAxis.normalize();
		// Past a right angle the cross product above changes sign; turning it back keeps the axis
		// on the side that closes the swing.
		if (b2_axis_1.dot(b1_axis_1) < 0)
			m_swingAxis = -m_swingAxis;
		m_swingInvMass = _angular_inv_mass(m_swingAxis);
	}

	// A negative span leaves the twist free.
	if (m_twistSpan >= 0) {
		Vector3 b2_axis_2 = basis_B.xform(m_frameB.basis.get_axis(1));
		// The shortest rotation from B's twist axis to A's takes the swing out, so the angle
		// measured next is twist alone.
		Quat rotation_arc(b2_axis_1, b1_axis_1);
		Vector3 twist_ref = rotation_arc.xform(b2_axis_2);
		real_t twist = approx_atan2(twist_ref.dot(b1_axis_3), twist_ref.dot(b1_axis_2));
		// The limit engages before the span is reached: with span 1 and softness 0.8 it starts at
		// 0.8. At a twist of 0.9 the correction is -0.1, which leaves room for some speed towards
		// the limit. Spans up to 0.05 use 0, so the limit is active at any angle.
		real_t lock_fraction = m_twistSpan > real_t(0.05) ? m_softness : real_t(0.0);
		if (twist <= -m_twistSpan * lock_fraction) {
			m_twistCorrection = -(twist + m_twistSpan);
			m_twistLimitActive = true;
			// The axis is reversed on the negative side so that a positive impulse pushes back
			// towards the middle on both sides.
			m_twistAxis = -((b2_axis_1 + b1_axis_1) * real_t(0.5)).normalized();
		} else if (twist > m_twistSpan * lock_fraction) {
			m_twistCorrection = twist - m_twistSpan;
			m_twistLimitActive = true;
			m_twistAxis = ((b2_axis_1 + b1_axis_1) * real_t(0.5)).normalized();
		}
		if (m_twistLimitActive)
			m_twistInvMass = _angular_inv_mass(m_twistAxis);
	}
	return true;
}

// Turns the relative spin about the axis, plus a share of the error per second, into equal and
// opposite impulses. The running total, not the single impulse, is clamped at 0: with 2
// accumulated and -3 asked for, -2 is applied. Later passes can thus take back what earlier ones
// gave, but the limit never pulls. p_step must not be 0.
void ConeTwistJointSW::_solve_limit(const Vector3 &p_axis, real_t p_correction, real_t p_inv_mass, real_t &r_accumulated, const Vector3 &p_ang_vel_A, const Vector3 &p_ang_vel_B, real_t p_step) {
	real_t amplitude = (p_ang_vel_B - p_ang_vel_A).dot(p_axis) * m_relaxation * m_relaxation + p_correction * m_bias / p_step;
	real_t impulse = amplitude * p_inv_mass;
	real_t old = r_accumulated;
	r_accumulated = MAX(old + impulse, real_t(0.0));
	impulse = r_accumulated - old;
	Vector3 impulse_vector = p_axis * impulse;
	bodies[0]->apply_angular_impulse(impulse_vector);
	bodies[1]->apply_angular_impulse(-impulse_vector);
}

void ConeTwistJointSW::solve(float p_step) {
	BodySW *A = bodies[0];
	BodySW *B = bodies[1];

	// The point rows close a fixed 0.3 of the gap, whatever the limit bias.
	Vector3 pivot_A = A->get_transform().xform(m_frameA.origin);
	Vector3 pivot_B = B->get_transform().xform(m_frameB.origin);
	_solve_point_rows(m_linearRows, pivot_A, pivot_B, real_t(PIVOT_RECOVERY_BIAS), p_step);

	// Read after the pivot rows have changed the velocities. Both limits use these same copies, so
	// the twist limit doesn't see what the swing limit has just applied.
	const Vector3 ang_vel_A = A->get_angular_velocity();
	const Vector3 ang_vel_B = B->get_angular_velocity();
	if (m_swingLimitActive)
		_solve_limit(m_swingAxis, m_swingCorrection, m_swingInvMass, m_swingAccumulatedImpulse, ang_vel_A, ang_vel_B, p_step);
	if (m_twistLimitActive)
		_solve_limit(m_twistAxis, m_twistCorrection, m_twistInvMass, m_twistAccumulatedImpulse, ang_vel_A, ang_vel_B, p_step);
}

// Spans and softness take effect at the next setup, while bias and relaxation are read in each
// solve pass.
void ConeTwistJointSW::set_param(PhysicsServer::ConeTwistJointParam p_param, real_t p_value) {
	switch (p_param) {
		case PhysicsServer::CONE_TWIST_JOINT_SWING_SPAN:
			m_swingSpan1 = p_value;
			m_swingSpan2 = p_value;
			break;
		case PhysicsServer::CONE_TWIST_JOINT_TWIST_SPAN: m_twistSpan = p_value; break;
		case PhysicsServer::CONE_TWIST_JOINT_BIAS: m_bias = p_value; break;
		case PhysicsServer::CONE_TWIST_JOINT_SOFTNESS: m_softness = p_value; break;
		case PhysicsServer::CONE_TWIST_JOINT_RELAXATION: m_relaxation = p_value; break;
	}
}

real_t ConeTwistJointSW::get_param(PhysicsServer::ConeTwistJointParam p_param) const {
	switch (p_param) {
		// set_param writes one value to both spans, so the first stands for the pair.
		case PhysicsServer::CONE_TWIST_JOINT_SWING_SPAN: return m_swingSpan1;
		case PhysicsServer::CONE_TWIST_JOINT_TWIST_SPAN: return m_twistSpan;
		case PhysicsServer::CONE_TWIST_JOINT_BIAS: return m_bias;
		case PhysicsServer::CONE_TWIST_JOINT_SOFTNESS: return m_softness;
		case PhysicsServer::CONE_TWIST_JOINT_RELAXATION: return m_relaxation;
	}
	return 0;
}
