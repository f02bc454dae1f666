/* The pin, groove and damped spring joints. */
#include "servers/physics_2d/joints_2d_sw.h"

#include "servers/physics_2d/space_2d_sw.h"

// The share of a groove joint's error recovered per step.
static constexpr float GROOVE_RECOVERY_RATE = 0.001f;

Joint2DSW::Joint2DSW(Body2DSW *p_A, Body2DSW *p_B)
    : Constraint2DSW(bodies, p_B ? 2 : 1) {
	bodies[0] = p_A;
	bodies[1] = p_B;
	p_A->add_constraint(this, 0);
	if (p_B)
		p_B->add_constraint(this, 1);
}

Joint2DSW::~Joint2DSW() {
	for (int i = 0; i < 2; i++) {
		if (bodies[i])
			bodies[i]->remove_constraint(this);
	}
}

/* Pin. */

bool PinJoint2DSW::setup(float p_step) {
	Body2DSW *A = bodies[0];
	Body2DSW *B = bodies[1];
	Space2DSW *space = A->get_space();
	ERR_FAIL_COND_V(!space, false);
	// A step that takes no time has no velocity to correct with.
	if (!(p_step > 0))
		return false;

	arm_a = A->get_transform().basis_xform(anchor_a);
	arm_b = B ? B->get_transform().basis_xform(anchor_b) : anchor_b;

	// The effective inverse mass of the two arms, softened.
	real_t inv_mass = A->get_inverse_mass() + (B ? B->get_inverse_mass() : 0);
	real_t i_A = A->get_inverse_inertia();
	real_t k11 = inv_mass + i_A * arm_a.y * arm_a.y;
	real_t k12 = -i_A * arm_a.x * arm_a.y;
	real_t k22 = inv_mass + i_A * arm_a.x * arm_a.x;
	if (B) {
		real_t i_B = B->get_inverse_inertia();
		k11 += i_B * arm_b.y * arm_b.y;
		k12 += -i_B * arm_b.x * arm_b.y;
		k22 += i_B * arm_b.x * arm_b.x;
	}
	k11 += softness;
	k22 += softness;
	Matrix32 K(k11, k12, k12, k22, 0, 0);
	mass_matrix = K.affine_inverse();

	Vector2 g_A = arm_a + A->get_transform().get_origin();
	Vector2 g_B = B ? arm_b + B->get_transform().get_origin() : arm_b;
	real_t bias = get_bias() != 0 ? get_bias() : space->get_constraint_default_bias();
	bias_velocity = (g_B - g_A) * -bias * (1.0f / p_step);

	A->apply_impulse(arm_a, -accumulated_impulse);
	if (B)
		B->apply_impulse(arm_b, accumulated_impulse);
	return true;
}

void PinJoint2DSW::solve(float) {
	Body2DSW *A = bodies[0];
	Body2DSW *B = bodies[1];
	Vector2 rel = (B ? B->get_velocity_at(arm_b) : Vector2()) - A->get_velocity_at(arm_a);
	Vector2 impulse = mass_matrix.basis_xform(bias_velocity - rel - Vector2(softness, softness) * accumulated_impulse);
	A->apply_impulse(arm_a, -impulse);
	if (B)
		B->apply_impulse(arm_b, impulse);
	accumulated_impulse += impulse;
}

void PinJoint2DSW::set_param(Physics2DServer::PinJointParam p_param, real_t p_value) {
	if (p_param == Physics2DServer::PIN_JOINT_SOFTNESS)
		softness = p_value;
}

real_t PinJoint2DSW::get_param(Physics2DServer::PinJointParam p_param) const {
	if (p_param == Physics2DServer::PIN_JOINT_SOFTNESS)
		return softness;
	ERR_FAIL_V(0);
}

PinJoint2DSW::PinJoint2DSW(const Vector2 &p_pos, Body2DSW *p_A, Body2DSW *p_B)
    : Joint2DSW(p_A, p_B) {
	anchor_a = p_A->get_inv_transform().xform(p_pos);
	anchor_b = p_B ? p_B->get_inv_transform().xform(p_pos) : p_pos;
}

/* Groove. */

/* The two rows of the inverse effective mass of the arms; false, with the
 * rows untouched, when it has no inverse. */
static bool _k_tensor(const Body2DSW *p_A, const Body2DSW *p_B, const Vector2 &p_arm_a, const Vector2 &p_arm_b, Vector2 &r_row_1, Vector2 &r_row_2) {
	real_t inv_mass = p_A->get_inverse_mass() + p_B->get_inverse_mass();
	real_t i_A = p_A->get_inverse_inertia();
	real_t i_B = p_B->get_inverse_inertia();
	real_t k11 = inv_mass + i_A * p_arm_a.y * p_arm_a.y + i_B * p_arm_b.y * p_arm_b.y;
	real_t k12 = -i_A * p_arm_a.x * p_arm_a.y - i_B * p_arm_b.x * p_arm_b.y;
	real_t k22 = inv_mass + i_A * p_arm_a.x * p_arm_a.x + i_B * p_arm_b.x * p_arm_b.x;
	real_t determinant = k11 * k22 - k12 * k12;
	ERR_FAIL_COND_TEXT_V(determinant == 0, "determinant== 0.0", false);
	real_t det_inv = 1.0f / determinant;
	r_row_1 = Vector2(k22 * det_inv, -k12 * det_inv);
	r_row_2 = Vector2(-k12 * det_inv, k11 * det_inv);
	return true;
}

bool GrooveJoint2DSW::setup(float p_step) {
	Body2DSW *A = bodies[0];
	Body2DSW *B = bodies[1];
	if (!(p_step > 0))
		return false;

	const Matrix32 &xform_A = A->get_transform();
	const Vector2 &origin_A = xform_A.get_origin();
	const Vector2 &origin_B = B->get_transform().get_origin();
	Vector2 ta = xform_A.xform(groove_start);
	Vector2 tb = xform_A.xform(groove_end);
	Vector2 n = -shape_normalized((tb - ta).tangent());
	real_t d = shape_dot(ta, n);
	world_normal = n;

	arm_b = B->get_transform().basis_xform(anchor_b);
	// Where B's anchor lies along the groove, and the groove point that holds it.
	real_t td = shape_cross(origin_B + arm_b, n);
	if (td <= shape_cross(ta, n)) {
		clamp_side = 1;
		arm_a = ta - origin_A;
	} else if (td >= shape_cross(tb, n)) {
		clamp_side = -1;
		arm_a = tb - origin_A;
	} else {
		clamp_side = 0;
		arm_a = -n.tangent() * -td + n * d - origin_A;
	}

	// Two immovable bodies: the rows of the last step stay.
	_k_tensor(A, B, arm_a, arm_b, mass_row_1, mass_row_2);

	max_impulse = get_max_force() * p_step;

	Vector2 delta = (origin_B + arm_b) - (origin_A + arm_a);
	bias_velocity = (delta * -GROOVE_RECOVERY_RATE * (1.0f / p_step)).clamped(get_max_bias());

	A->apply_impulse(arm_a, -accumulated_impulse);
	B->apply_impulse(arm_b, accumulated_impulse);
	return true;
}

void GrooveJoint2DSW::solve(float) {
	Body2DSW *A = bodies[0];
	Body2DSW *B = bodies[1];
	Vector2 rel = B->get_velocity_at(arm_b) - A->get_velocity_at(arm_a);
	Vector2 v = bias_velocity - rel;
	Vector2 j(shape_dot(mass_row_1, v), shape_dot(mass_row_2, v));

	// Within the groove only the normal part holds; past an end, a push
	// back towards the groove is kept too. A groove that rounds to a point
	// where body A stands has no normal: it holds B's anchor there, as a pin.
	Vector2 old = accumulated_impulse;
	Vector2 acc = old + j;
	if (!(shape_cross(acc, world_normal) * clamp_side > 0) && world_normal != Vector2())
		acc = world_normal.project(acc);
	acc = acc.clamped(max_impulse);
	accumulated_impulse = acc;

	j = acc - old;
	A->apply_impulse(arm_a, -j);
	B->apply_impulse(arm_b, j);
}

GrooveJoint2DSW::GrooveJoint2DSW(const Vector2 &p_groove_a1, const Vector2 &p_groove_a2, const Vector2 &p_anchor_b, Body2DSW *p_A, Body2DSW *p_B)
    : Joint2DSW(p_A, p_B) {
	groove_start = p_A->get_inv_transform().xform(p_groove_a1);
	groove_end = p_A->get_inv_transform().xform(p_groove_a2);
	anchor_b = p_B->get_inv_transform().xform(p_anchor_b);
}

/* Damped spring. */

bool DampedSpringJoint2DSW::setup(float p_step) {
	Body2DSW *A = bodies[0];
	Body2DSW *B = bodies[1];
	arm_a = A->get_transform().basis_xform(anchor_a);
	arm_b = B->get_transform().basis_xform(anchor_b);

	Vector2 delta = (B->get_transform().get_origin() + arm_b) - (A->get_transform().get_origin() + arm_a);
	real_t dist = shape_length(delta);
	direction = dist != 0 ? delta / dist : Vector2();

	real_t cross_A = shape_cross(arm_a, direction);
	real_t cross_B = shape_cross(arm_b, direction);
	real_t k = A->get_inverse_mass() + A->get_inverse_inertia() * cross_A * cross_A + B->get_inverse_mass() + B->get_inverse_inertia() * cross_B * cross_B;
	// Between two immovable bodies the spring moves nothing, and its
	// damping must not turn into infinities.
	normal_mass = k != 0 ? 1.0f / k : 0;
	target_velocity = 0;
	velocity_coefficient = real_t(1.0 - ::exp(-double(damping) * double(p_step) * double(k)));

	Vector2 j = direction * ((rest_length - dist) * stiffness) * p_step;
	A->apply_impulse(arm_a, -j);
	B->apply_impulse(arm_b, j);
	return true;
}

void DampedSpringJoint2DSW::solve(float) {
	Body2DSW *A = bodies[0];
	Body2DSW *B = bodies[1];
	// Each iteration damps what is left of the step's share: the target is
	// the relative velocity after damping, so later iterations add nothing
	// and the damping does not grow with the iteration count.
	real_t relative = shape_dot(B->get_velocity_at(arm_b) - A->get_velocity_at(arm_a), direction);
	real_t vrn = relative - target_velocity;
	real_t v_damp = -vrn * velocity_coefficient;
	target_velocity = relative + v_damp;
	Vector2 j = direction * (v_damp * normal_mass);
	A->apply_impulse(arm_a, -j);
	B->apply_impulse(arm_b, j);
}

void DampedSpringJoint2DSW::set_param(Physics2DServer::DampedStringParam p_param, real_t p_value) {
	switch (p_param) {
		case Physics2DServer::DAMPED_STRING_REST_LENGTH: rest_length = p_value; break;
		case Physics2DServer::DAMPED_STRING_STIFFNESS: stiffness = p_value; break;
		case Physics2DServer::DAMPED_STRING_DAMPING: damping = p_value; break;
	}
}

real_t DampedSpringJoint2DSW::get_param(Physics2DServer::DampedStringParam p_param) const {
	switch (p_param) {
		case Physics2DServer::DAMPED_STRING_REST_LENGTH: return rest_length;
		case Physics2DServer::DAMPED_STRING_STIFFNESS: return stiffness;
		case Physics2DServer::DAMPED_STRING_DAMPING: return damping;
	}
	ERR_FAIL_V(0);
}

DampedSpringJoint2DSW::DampedSpringJoint2DSW(const Vector2 &p_anchor_a, const Vector2 &p_anchor_b, Body2DSW *p_A, Body2DSW *p_B)
    : Joint2DSW(p_A, p_B) {
	anchor_a = p_A->get_inv_transform().xform(p_anchor_a);
	anchor_b = p_B->get_inv_transform().xform(p_anchor_b);
	rest_length = shape_length(p_anchor_a - p_anchor_b);
}
