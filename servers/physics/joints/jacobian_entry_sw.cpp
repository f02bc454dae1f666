/* plane_space and approx_atan2, shared by the joints. */
#include "servers/physics/joints/jacobian_entry_sw.h"

#include "core/math/math_funcs.h"

// Beyond this z (the sine of 45 degrees) the normal lies near the z axis and
// its plane is built in the y-z plane.
static constexpr double NEAR_Z_AXIS = 0.7071067811865476;

void plane_space(const Vector3 &p_n, Vector3 &r_p, Vector3 &r_q) {
	if (Math::abs(p_n.z) > NEAR_Z_AXIS) {
		// In the y-z plane.
		real_t a = p_n.y * p_n.y + p_n.z * p_n.z;
		real_t k = 1.0 / Math::sqrt(a);
		r_p = Vector3(0, -p_n.z * k, p_n.y * k);
		r_q = Vector3(a * k, -p_n.x * r_p.z, p_n.x * r_p.y);
	} else {
		// In the x-y plane.
		real_t a = p_n.x * p_n.x + p_n.y * p_n.y;
		real_t k = 1.0 / Math::sqrt(a);
		r_p = Vector3(-p_n.y * k, p_n.x * k, 0);
		r_q = Vector3(-p_n.z * r_p.y, p_n.z * r_p.x, a * k);
	}
}

real_t approx_atan2(real_t p_y, real_t p_x) {
	const real_t coeff_1 = 0.7853982f;
	const real_t coeff_2 = 2.3561945f;
	real_t abs_y = Math::abs(p_y);
	real_t angle;
	if (p_x >= 0) {
		real_t r = (p_x - abs_y) / (p_x + abs_y);
		angle = (1 - r) * coeff_1;
	} else {
		real_t r = (p_x + abs_y) / (abs_y - p_x);
		angle = coeff_2 - r * coeff_1;
	}
	return p_y < 0 ? -angle : angle;
}
