/* The joint base: body links and the shared point rows. */
#include "servers/physics/joints/joint_sw.h"

// The base receives the address of bodies before that member is initialised, so the entries are
// filled in here, ahead of the links. The number passed with each link is the body's index in the
// array.
JointSW::JointSW(BodySW *p_A, BodySW *p_B)
    : ConstraintSW(bodies, 2) {
	bodies[0] = p_A;
	bodies[1] = p_B;
	p_A->add_joint_link(this, 0);
	p_B->add_joint_link(this, 1);
}

JointSW::~JointSW() {
	bodies[0]->remove_joint_link(this);
	bodies[1]->remove_joint_link(this);
}

void JointSW::_setup_point_rows(JacobianEntrySW *r_rows, const Vector3 &p_pivot_A, const Vector3 &p_pivot_B) const {
	const BodySW *A = bodies[0];
	const BodySW *B = bodies[1];
	Vector3 d = p_pivot_B - p_pivot_A;
	Vector3 axes[3];
	// The test is on the squared gap: pivots 0.004 apart (0.000016) give their own direction,
	// while 0.003 apart (0.000009) falls back to x, as a gap near zero has no dependable
	// direction.
	axes[0] = double(d.length_squared()) > JOINT_AXIS_EPSILON ? d.normalized() : Vector3(1, 0, 0);
	plane_space(axes[0], axes[1], axes[2]);
	const Matrix3 &basis_A = A->get_transform().basis;
	const Matrix3 &basis_B = B->get_transform().basis;
	Vector3 rel_A = p_pivot_A - A->get_transform().origin;
	Vector3 rel_B = p_pivot_B - B->get_transform().origin;
	for (int i = 0; i < 3; i++)
		r_rows[i] = JacobianEntrySW(basis_A, basis_B, rel_A, rel_B, axes[i], A->get_inverse_inertia(), A->get_inverse_mass(), B->get_inverse_inertia(), B->get_inverse_mass());
}

void JointSW::_solve_point_rows(const JacobianEntrySW *p_rows, const Vector3 &p_pivot_A, const Vector3 &p_pivot_B, real_t p_factor, real_t p_step) {
	BodySW *A = bodies[0];
	BodySW *B = bodies[1];
	Vector3 rel_A = p_pivot_A - A->get_transform().origin;
	Vector3 rel_B = p_pivot_B - B->get_transform().origin;
	Vector3 vel = A->get_point_velocity(rel_A) - B->get_point_velocity(rel_B);
	// With a factor of 0.3 and a step of 1/60 the bias is 18, so a gap of 0.1 along a row asks for
	// a closing speed of 1.8.
	real_t bias = (1.0f / p_step) * p_factor;
	for (int i = 0; i < 3; i++) {
		if (!p_rows[i].is_solvable())
			continue;
		const Vector3 &normal = p_rows[i].m_linearAxis;
		real_t depth = -(p_pivot_A - p_pivot_B).dot(normal);
		real_t impulse = (depth * bias - normal.dot(vel)) / p_rows[i].m_Adiag;
		Vector3 impulse_vector = normal * impulse;
		A->apply_impulse(rel_A, impulse_vector);
		B->apply_impulse(rel_B, -impulse_vector);
	}
}
