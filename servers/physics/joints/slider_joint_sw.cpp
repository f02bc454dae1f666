/* The slider joint. */
#include "servers/physics/joints/slider_joint_sw.h"

// The fields behind the server's parameters, in the enumeration's order.
real_t SliderJointSW::*const SliderJointSW::params[PhysicsServer::SLIDER_JOINT_MAX] = {
	&SliderJointSW::m_linearLimitUpper,
	&SliderJointSW::m_linearLimitLower,
	&SliderJointSW::m_linearLimitSoftness,
	&SliderJointSW::m_linearLimitRestitution,
	&SliderJointSW::m_linearLimitDamping,
	&SliderJointSW::m_linearMotionSoftness,
	&SliderJointSW::m_linearMotionRestitution,
	&SliderJointSW::m_linearMotionDamping,
	&SliderJointSW::m_linearOrthogonalSoftness,
	&SliderJointSW::m_linearOrthogonalRestitution,
	&SliderJointSW::m_linearOrthogonalDamping,
	&SliderJointSW::m_angularLimitUpper,
	&SliderJointSW::m_angularLimitLower,
	&SliderJointSW::m_angularLimitSoftness,
	&SliderJointSW::m_angularLimitRestitution,
	&SliderJointSW::m_angularLimitDamping,
	&SliderJointSW::m_angularMotionSoftness,
	&SliderJointSW::m_angularMotionRestitution,
	&SliderJointSW::m_angularMotionDamping,
	&SliderJointSW::m_angularOrthogonalSoftness,
	&SliderJointSW::m_angularOrthogonalRestitution,
	&SliderJointSW::m_angularOrthogonalDamping,
};

// The limits and zone settings have no initialisers in the class, so initParams has to run before
// anything reads them.
SliderJointSW::SliderJointSW(BodySW *p_body_A, BodySW *p_body_B, const Transform &p_frame_A, const Transform &p_frame_B)
    : JointSW(p_body_A, p_body_B), m_frameA(p_frame_A), m_frameB(p_frame_B) {
	initParams();
}

void SliderJointSW::initParams() {
	// Lower above upper: no linear limit. The angular limits hold the turn at 0.
	m_linearLimitLower = 1.0;
	m_linearLimitUpper = -1.0;
	// Equal limits still count as a limit, because testAngLimits compares with <=. Setting lower
	// above upper frees the turn.
	m_angularLimitLower = 0;
	m_angularLimitUpper = 0;

	m_linearMotionSoftness = 1.0;
	m_linearMotionRestitution = 0.7;
	m_linearMotionDamping = 0;
	m_angularMotionSoftness = 1.0;
	m_angularMotionRestitution = 0.7;
	m_angularMotionDamping = 0;
	m_linearLimitSoftness = 1.0;
	m_linearLimitRestitution = 0.7;
	m_linearLimitDamping = 1.0;
	m_angularLimitSoftness = 1.0;
	m_angularLimitRestitution = 0.7;
	m_angularLimitDamping = 1.0;
	m_linearOrthogonalSoftness = 1.0;
	m_linearOrthogonalRestitution = 0.7;
	m_linearOrthogonalDamping = 1.0;
	m_angularOrthogonalSoftness = 1.0;
	m_angularOrthogonalRestitution = 0.7;
	m_angularOrthogonalDamping = 1.0;
}

// Refreshes the world-space state that the limit tests and solve read, so it has to run first in a
// step. m_depth is B's pivot seen from A's pivot, in the axes of A's frame.
void SliderJointSW::calculateTransforms() {
	m_worldFrameA = bodies[0]->get_transform() * m_frameA;
	m_worldFrameB = bodies[1]->get_transform() * m_frameB;
	m_pivotAWorld = m_worldFrameA.origin;
	m_pivotBWorld = m_worldFrameB.origin;
	m_sliderAxis = m_worldFrameA.basis.get_axis(0);
	m_delta = m_pivotBWorld - m_pivotAWorld;
	// The point of the slide axis nearest B's pivot. With A's pivot at the origin, the axis along
	// x and B's pivot at (3, 1, 0), it is (3, 0, 0) and the depths are 3, 1 and 0.
	m_projectedPivot = m_pivotAWorld + m_sliderAxis.dot(m_delta) * m_sliderAxis;
	for (int i = 0; i < 3; i++)
		m_depth[i] = m_delta.dot(m_worldFrameA.basis.get_axis(i));
}

// Turns m_depth[0] from a position along the axis into the distance past a limit, in place. A
// second call without calculateTransforms between would subtract the limit again.
void SliderJointSW::testLinLimits() {
	m_linearLimitActive = false;
	if (m_linearLimitLower <= m_linearLimitUpper) {
		if (m_depth[0] > m_linearLimitUpper) {
			// The sign is kept: with limits -1 and 2, a position of 2.5 becomes 0.5 and one of
			// -1.5 becomes -0.5, so solve pulls back in the right direction from either end.
			m_depth[0] -= m_linearLimitUpper;
			m_linearLimitActive = true;
		} else if (m_depth[0] < m_linearLimitLower) {
			m_depth[0] -= m_linearLimitLower;
			m_linearLimitActive = true;
		} else {
			// Inside the limits there is no error to correct, which leaves solve with just the
			// damping term along the axis.
			m_depth[0] = 0;
		}
	} else {
		m_depth[0] = 0;
	}
}

// Needs the world frames from calculateTransforms. Lower above upper leaves the depth at 0 and the
// limit inactive.
void SliderJointSW::testAngLimits() {
	m_angularDepth = 0;
	m_angularLimitActive = false;
	if (m_angularLimitLower <= m_angularLimitUpper) {
		const Vector3 axis_A0 = m_worldFrameA.basis.get_axis(1);
		const Vector3 axis_A1 = m_worldFrameA.basis.get_axis(2);
		const Vector3 axis_B0 = m_worldFrameB.basis.get_axis(1);
		// The turn of B about the slide axis: the angle of B's second axis in the plane of A's
		// second and third axes, 0 when the two second axes coincide.
		real_t rot = approx_atan2(axis_B0.dot(axis_A1), axis_B0.dot(axis_A0));
		if (rot < m_angularLimitLower) {
			m_angularDepth = rot - m_angularLimitLower;
			m_angularLimitActive = true;
		} else if (rot > m_angularLimitUpper) {
			// With an upper limit of 0.5 and a turn of 0.7 the depth is 0.2; below the lower limit
			// the depth is negative.
			m_angularDepth = rot - m_angularLimitUpper;
			m_angularLimitActive = true;
		}
	}
}

Vector3 SliderJointSW::getAncorInA() {
	// Reads m_pivotAWorld and m_sliderAxis as calculateTransforms last left them. Limits of -1 and
	// 3 put the point 1 along the axis from A's pivot.
	Vector3 ancor = m_pivotAWorld + (m_linearLimitLower + m_linearLimitUpper) * real_t(0.5) * m_sliderAxis;
	return bodies[0]->get_transform().inverse().xform(ancor);
}

Vector3 SliderJointSW::getAncorInB() {
	return m_frameB.origin;
}

bool SliderJointSW::setup(float) {
	const BodySW *A = bodies[0];
	const BodySW *B = bodies[1];
	// Also the depth along each axis of A's frame.
	calculateTransforms();

	// A's arm reaches to the projected pivot instead of its own pivot, so the two arms end at the
	// same place along the slide and differ just by the sideways error.
	m_offsetA = m_projectedPivot - A->get_transform().origin;
	m_offsetB = m_pivotBWorld - B->get_transform().origin;
	const Matrix3 &basis_A = A->get_transform().basis;
	const Matrix3 &basis_B = B->get_transform().basis;
	for (int i = 0; i < 3; i++) {
		Vector3 axis = m_worldFrameA.basis.get_axis(i);
		m_linearRows[i] = JacobianEntrySW(basis_A, basis_B, m_offsetA, m_offsetB, axis, A->get_inverse_inertia(), A->get_inverse_mass(), B->get_inverse_inertia(), B->get_inverse_mass());
		// An inverse of 0 makes the row's impulse 0 in solve, so the loop there needs no test of
		// its own.
		m_linearRowInvDiag[i] = m_linearRows[i].is_solvable() ? real_t(1.0) / m_linearRows[i].m_Adiag : real_t(0.0);
	}
	// Runs after calculateTransforms has set the raw depth and before solve reads it as an error.
	testLinLimits();

	for (int i = 0; i < 3; i++)
		m_angularRows[i] = JacobianEntrySW(m_worldFrameA.basis.get_axis(i), basis_A, basis_B, A->get_inverse_inertia(), B->get_inverse_inertia());
	testAngLimits();

	// Worked out once per step, as the axis stays the same for all passes; solve scales the
	// impulse about the axis by it.
	m_axisInvMass = _angular_inv_mass(m_worldFrameA.basis.get_axis(0));
	return true;
}

// Works from the frames, arms, depths and limit states left by setup; just the velocities are read
// afresh in each pass.
void SliderJointSW::solve(float p_step) {
	BodySW *A = bodies[0];
	BodySW *B = bodies[1];
	real_t inv_step = real_t(1.0) / p_step;

	// Linear: along the axis by the motion or limit zone, across it by the
	// orthogonal zone. A row without a diagonal has an inverse of 0.
	Vector3 vel = A->get_point_velocity(m_offsetA) - B->get_point_velocity(m_offsetB);
	for (int i = 0; i < 3; i++) {
		const Vector3 &normal = m_linearRows[i].m_linearAxis;
		real_t rel_vel = normal.dot(vel);
		real_t softness, restitution, damping;
		if (i > 0) {
			softness = m_linearOrthogonalSoftness;
			restitution = m_linearOrthogonalRestitution;
			damping = m_linearOrthogonalDamping;
		} else if (m_linearLimitActive) {
			softness = m_linearLimitSoftness;
			restitution = m_linearLimitRestitution;
			damping = m_linearLimitDamping;
		} else {
			softness = m_linearMotionSoftness;
			restitution = m_linearMotionRestitution;
			damping = m_linearMotionDamping;
		}
		// With depth 0.1, a step of 1/60 and restitution 0.7 the wanted speed is 4.2; damping 1
		// and a relative speed of 1.2 leave 3, which softness and the inverse diagonal turn into
		// an impulse.
		real_t impulse = softness * (m_depth[i] * inv_step * restitution - damping * rel_vel) * m_linearRowInvDiag[i];
		Vector3 impulse_vector = normal * impulse;
		A->apply_impulse(m_offsetA, impulse_vector);
		B->apply_impulse(m_offsetB, -impulse_vector);
	}

	Vector3 axis_A = m_worldFrameA.basis.get_axis(0);
	Vector3 axis_B = m_worldFrameB.basis.get_axis(0);
	// Read after the linear rows, whose off-centre impulses can change the spin. The copies are
	// not refreshed below, so the turn about the axis is judged by the spin before the alignment
	// impulse.
	const Vector3 ang_vel_A = A->get_angular_velocity();
	const Vector3 ang_vel_B = B->get_angular_velocity();
	Vector3 ang_vel_around_A = axis_A * axis_A.dot(ang_vel_A);
	Vector3 ang_vel_around_B = axis_B * axis_B.dot(ang_vel_B);

	// What remains once each body's spin about its own slide axis is taken out: the relative
	// tilting that the joint has to stop.
	Vector3 vel_ortho = (ang_vel_A - ang_vel_around_A) - (ang_vel_B - ang_vel_around_B);
	// Normalising a vector near zero would give no dependable axis. One below the threshold is
	// applied unscaled, and is too small to matter.
	if (vel_ortho.length() > real_t(JOINT_AXIS_EPSILON))
		vel_ortho = vel_ortho * _angular_inv_mass(vel_ortho.normalized()) * m_angularOrthogonalDamping * m_angularOrthogonalSoftness;

	// The cross product is the axis that turns A's slide axis towards B's, with the sine of the
	// angle between them as its length; dividing by the step makes it a speed.
	Vector3 align = axis_A.cross(axis_B) * inv_step;
	if (align.length() > real_t(JOINT_AXIS_EPSILON))
		align = align * _angular_inv_mass(align.normalized()) * m_angularOrthogonalRestitution * m_angularOrthogonalSoftness;

	// A turns towards B and B towards A by opposite impulses, so the pair adds no angular
	// momentum.
	A->apply_angular_impulse(align - vel_ortho);
	B->apply_angular_impulse(vel_ortho - align);

	// About the axis, every pass, by the limit or the motion zone.
	real_t rel_turn = (ang_vel_B - ang_vel_A).dot(axis_A);
	real_t impulse;
	// The motion branch differs in effect as well as in settings: m_angularDepth is 0 there, so
	// its restitution term vanishes and just damping acts.
	if (m_angularLimitActive)
		impulse = (rel_turn * m_angularLimitDamping + m_angularDepth * m_angularLimitRestitution / p_step) * m_axisInvMass * m_angularLimitSoftness;
	else
		impulse = (rel_turn * m_angularMotionDamping + m_angularDepth * m_angularMotionRestitution / p_step) * m_axisInvMass * m_angularMotionSoftness;
	Vector3 impulse_vector = axis_A * impulse;
	A->apply_angular_impulse(impulse_vector);
	B->apply_angular_impulse(-impulse_vector);
}

// A parameter outside the table is ignored without a report. A new limit value reaches solve after
// the next setup, while softness, restitution and damping are read in the next pass.
void SliderJointSW::set_param(PhysicsServer::SliderJointParam p_param, real_t p_value) {
	if (p_param < 0 || p_param >= PhysicsServer::SLIDER_JOINT_MAX)
		return;
	this->*params[p_param] = p_value;
}

real_t SliderJointSW::get_param(PhysicsServer::SliderJointParam p_param) const {
	if (p_param < 0 || p_param >= PhysicsServer::SLIDER_JOINT_MAX)
		return 0;
	return this->*params[p_param];
}
