/* JacobianEntrySW: one constraint row between two 3D bodies, a plain value
 * rebuilt in place by a joint's setup and read by every solver pass: the
 * row's linear direction (zero for an angular row), each body's angular
 * Jacobian in its own axes, those weighted by the principal inverse inertia,
 * and the diagonal, the inverse effective mass along the row. A diagonal of
 * 0 or less is reported; the joints skip such a row rather than divide by
 * it. Also the two helpers every joint shares: plane_space and the fast
 * approx_atan2. */
#ifndef JACOBIAN_ENTRY_SW_H
#define JACOBIAN_ENTRY_SW_H

#include "core/error_macros.h"
#include "core/math/matrix3.h"
#include "core/math/vector3.h"

class JacobianEntrySW {
public:
	Vector3 m_linearAxis;
	Vector3 m_angularA;
	Vector3 m_angularB;
	Vector3 m_weightedAngularA;
	Vector3 m_weightedAngularB;
	real_t m_Adiag = 0;

	JacobianEntrySW() {}

	/* A linear row along world axis p_axis through the offsets p_rel_A and
	 * p_rel_B from the bodies' origins. The bases are the bodies' world
	 * bases; their transposes carry the arms into the bodies' axes. */
	JacobianEntrySW(const Matrix3 &p_basis_A, const Matrix3 &p_basis_B, const Vector3 &p_rel_A, const Vector3 &p_rel_B, const Vector3 &p_axis, const Vector3 &p_inertia_inv_A, real_t p_mass_inv_A, const Vector3 &p_inertia_inv_B, real_t p_mass_inv_B)
	    : m_linearAxis(p_axis) {
		m_angularA = p_basis_A.xform_inv(p_rel_A.cross(m_linearAxis));
		m_angularB = p_basis_B.xform_inv(p_rel_B.cross(-m_linearAxis));
		m_weightedAngularA = p_inertia_inv_A * m_angularA;
		m_weightedAngularB = p_inertia_inv_B * m_angularB;
		m_Adiag = p_mass_inv_A + m_weightedAngularA.dot(m_angularA) + p_mass_inv_B + m_weightedAngularB.dot(m_angularB);
		ERR_FAIL_COND(m_Adiag <= real_t(0.0));
	}

	/* An angular row about world axis p_axis. */
	JacobianEntrySW(const Vector3 &p_axis, const Matrix3 &p_basis_A, const Matrix3 &p_basis_B, const Vector3 &p_inertia_inv_A, const Vector3 &p_inertia_inv_B) {
		m_angularA = p_basis_A.xform_inv(p_axis);
		m_angularB = p_basis_B.xform_inv(-p_axis);
		m_weightedAngularA = p_inertia_inv_A * m_angularA;
		m_weightedAngularB = p_inertia_inv_B * m_angularB;
		m_Adiag = m_weightedAngularA.dot(m_angularA) + m_weightedAngularB.dot(m_angularB);
		ERR_FAIL_COND(m_Adiag <= real_t(0.0));
	}

	/* Whether the row can carry an impulse: both bodies immovable along it
	 * leave a diagonal of 0, whose reciprocal would be infinite. */
	_FORCE_INLINE_ bool is_solvable() const { return m_Adiag > 0; }
};

/* Two unit vectors perpendicular to unit vector p_n and to each other. */
void plane_space(const Vector3 &p_n, Vector3 &r_p, Vector3 &r_q);

/* A fast arctangent of y / x in the quadrant of (x, y), good to about
 * 0.07 radians; the hinge, slider and cone-twist angles are measured by it. */
real_t approx_atan2(real_t p_y, real_t p_x);

#endif // JACOBIAN_ENTRY_SW_H
