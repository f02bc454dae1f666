/* JointSW: a constraint of the island step between body A and body B, two
 * different bodies (B is a space's static body for a joint to the world).
 * The joint enters itself in both bodies' constraint maps when built and
 * leaves them when deleted, so a body never points at a joint that is gone.
 * Joints never test a body's mode: static and kinematic bodies present zero
 * inverse mass and inertia and are simply not moved. Shared here: the three
 * point rows that hold a pivot of A on a pivot of B (hinge, cone twist) and
 * the guarded inverse of an angular denominator. */
#ifndef JOINT_SW_H
#define JOINT_SW_H

#include "servers/physics/body_sw.h"
#include "servers/physics/constraint_sw.h"
#include "servers/physics/joints/jacobian_entry_sw.h"
#include "servers/physics_server.h"

// Below this length (or squared length) a joint's axis, error or motor
// velocity is none and takes no impulse.
constexpr double JOINT_AXIS_EPSILON = 0.00001;
// An unbounded row's impulse limits.
constexpr double JOINT_UNBOUNDED_IMPULSE = 1e30;

class JointSW : public ConstraintSW {
protected:
	// Body A first: the array the island step walks.
	BodySW *bodies[2] = {};

	JointSW(BodySW *p_A, BodySW *p_B);

	/* 1 / (A's + B's angular denominator about p_axis), or 0 when neither
	 * body can turn about it: an impulse scaled by 0 leaves both alone,
	 * where the infinite reciprocal would carry NaN into the velocities. */
	_FORCE_INLINE_ real_t _angular_inv_mass(const Vector3 &p_axis) const {
		real_t d = bodies[0]->angular_impulse_denominator(p_axis) + bodies[1]->angular_impulse_denominator(p_axis);
		return d > 0 ? 1.0f / d : 0;
	}

	/* Three linear rows through the world pivots p_pivot_A and p_pivot_B:
	 * along the direction between them (x when they nearly coincide) and
	 * two axes perpendicular to it. */
	void _setup_point_rows(JacobianEntrySW *r_rows, const Vector3 &p_pivot_A, const Vector3 &p_pivot_B) const;
	/* One pass over those rows with the velocity read once before the
	 * first: each closes p_factor of the pivots' gap per step. */
	void _solve_point_rows(const JacobianEntrySW *p_rows, const Vector3 &p_pivot_A, const Vector3 &p_pivot_B, real_t p_factor, real_t p_step);

public:
	_FORCE_INLINE_ BodySW *get_body_A() const { return bodies[0]; }
	_FORCE_INLINE_ BodySW *get_body_B() const { return bodies[1]; }

	virtual PhysicsServer::JointType get_type() const = 0;

	~JointSW() override;
};

#endif // JOINT_SW_H
