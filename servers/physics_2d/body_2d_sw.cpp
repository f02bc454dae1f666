/* 2D bodies: the body core over the 2D types, the mass properties and
 * the user's inertia, the integration of forces and velocities, and the
 * direct body state the force-integration callback receives. */
#include "servers/physics_2d/body_2d_sw.h"

#include "core/math/finite.h"
#include "servers/physics_2d/space_2d_sw.h"

// The header declares this instantiation extern, so the core's out-of-line members for the 2D
// types are generated here.
template class BodyCore<Body2DSWTraits>;

Body2DSW::Body2DSW()
    : BodyCore(this) {
}

// Takes the inverse as given and does not check it: the caller must pass the inverse of the same
// transform, or points mapped into the body's frame go astray.
void Body2DSW::_place(const Matrix32 &p_transform, const Matrix32 &p_inverse) {
	_set_transform(p_transform);
	_set_inv_transform(p_inverse);
}

// Inertia is stored as its inverse, the form the impulses multiply by: a value of 4 is kept as
// 0.25.
void Body2DSW::set_param(Physics2DServer::BodyParameter p_param, real_t p_value) {
	if (p_param != Physics2DServer::BODY_PARAM_INERTIA) {
		BodyCore::set_param(p_param, p_value);
		return;
	}
	if (p_value <= 0) {
		// The flag has to fall first, since update_inertias leaves the inertia alone while it is
		// set.
		user_inertia = false;
		_update_inertia();
	} else {
		user_inertia = true;
		inverse_inertia = 1.0 / p_value;
	}
}

real_t Body2DSW::get_param(Physics2DServer::BodyParameter p_param) const {
	// An inverse of 0 stands for a body that impulses cannot turn. It reads back as 0, which also
	// avoids the division.
	if (p_param == Physics2DServer::BODY_PARAM_INERTIA)
		return inverse_inertia == 0 ? 0 : real_t(1.0 / double(inverse_inertia));
	return BodyCore::get_param(p_param);
}

// Derives the inverses that apply_impulse scales by, so a 0 here makes the body ignore that part
// of an impulse.
void Body2DSW::update_inertias() {
	switch (mode) {
		case Physics2DServer::BODY_MODE_STATIC:
		case Physics2DServer::BODY_MODE_KINEMATIC: {
			if (!user_inertia)
				inverse_inertia = 0;
			inverse_mass = 0;
		} break;
		// A character is pushed like a rigid body but, unless the user gave it an inertia, never
		// turned.
		case Physics2DServer::BODY_MODE_CHARACTER: {
			if (!user_inertia)
				inverse_inertia = 0;
			inverse_mass = 1.0 / mass;
		} break;
		case Physics2DServer::BODY_MODE_RIGID: {
			// An inertia the user set stays in every mode; the mass still
			// follows its parameter.
			inverse_mass = mass != 0 ? 1.0f / mass : 0;
			if (user_inertia)
				break;
			int count = get_shape_count();
			real_t total_area = 0;
			for (int i = 0; i < count; i++)
				total_area += get_shape_aabb(i).get_area();
			// Boxes of no area (no space yet, or only segments and points
			// along an axis) share the mass equally.
			bool equal_shares = !(total_area > 0) || Math::is_inf(total_area);
			real_t inertia = 0;
			// Each shape takes mass by its box's area, and its distance from the body's origin
			// adds share times distance squared. With mass 2 and areas 1 and 3 the shares are 0.5
			// and 1.5; the second shape, 2 away from the origin, adds 1.5 * 4 = 6 to its own
			// moment. With no shapes the loop does not run, so the division by count is not
			// reached.
			for (int i = 0; i < count; i++) {
				real_t area = get_shape_aabb(i).get_area();
				real_t mass_share = equal_shares ? mass / count : area * ((1.0f / total_area) * mass);
				Vector2 scale = get_shape_transform(i).get_scale();
				Vector2 offset = get_shape_transform(i).get_origin();
				inertia += get_shape(i)->get_moment_of_inertia(mass_share, scale) + mass_share * offset.length_squared();
			}
			// A sum of 0, as for a body without shapes, gives an inverse of 0: the body does not
			// turn.
			inverse_inertia = inertia != 0 ? 1.0f / inertia : 0;
		} break;
	}
}

// Runs before the pairs are set up: they read the velocities, the motion and the cleared contact
// list this leaves behind.
void Body2DSW::integrate_forces(real_t p_step) {
	if (mode == Physics2DServer::BODY_MODE_STATIC)
		return;

	_gather_area_forces();

	Vector2 motion;
	bool do_motion = false;

	if (mode == Physics2DServer::BODY_MODE_KINEMATIC) {
		// The velocities that carry the body to its target in one step.
		linear_velocity = (target_transform.get_origin() - get_transform().get_origin()) / p_step;
		// The body's second axis seen from the target's frame; its angle is the turn still to be
		// made in this step.
		real_t rot = target_transform.affine_inverse().basis_xform(get_transform()[1]).angle();
		angular_velocity = rot / p_step;
		motion = target_transform.get_origin() - get_transform().get_origin();
		do_motion = true;
	} else {
		// Omitting the integration skips damping as well as gravity and the applied force and
		// torque, but the continuous-collision part below still runs.
		if (!omit_force_integration) {
			Vector2 force = total_gravity * mass;
			force += applied_force;
			// With a step of 0.02, a damping of 5 keeps 0.9 of the velocity. A damping of 60 would
			// give -0.2 and reverse the body, hence the floor at 0.
			real_t damp = 1.0f - p_step * total_linear_damp;
			if (damp < 0)
				damp = 0;
			real_t angular_damp_factor = 1.0f - p_step * total_angular_damp;
			if (angular_damp_factor < 0)
				angular_damp_factor = 0;
			// Damping comes before the forces, so what this step's forces add is not damped until
			// the next step.
			linear_velocity *= damp;
			angular_velocity *= angular_damp_factor;
			linear_velocity += inverse_mass * force * p_step;
			angular_velocity += p_step * applied_torque * inverse_inertia;
		}
		if (continuous_cd_mode != Physics2DServer::CCD_MODE_DISABLED) {
			// Where this step's velocity takes the body: the boxes cover the
			// whole path, so the broad phase pairs what the body would pass
			// through, and the pair's shape cast reads the same motion.
			target_transform = get_transform();
			target_transform.set_origin(get_transform().get_origin() + linear_velocity * p_step);
			motion = target_transform.get_origin() - get_transform().get_origin();
			do_motion = true;
		}
	}

	// The pairs gather their position correction in these two. They are added to the placement but
	// not to the real velocity, and start from zero so that one step's correction does not leak
	// into the next.
	bias_angular_velocity = 0;
	bias_linear_velocity = Vector2();
	if (do_motion)
		_update_shapes_with_motion(motion);
	// The pairs report their contacts anew during set-up, so the old ones must be gone by then.
	_clear_contacts();
}

void Body2DSW::integrate_velocities(real_t p_step) {
	if (mode == Physics2DServer::BODY_MODE_STATIC)
		return;

	queue_state_query();

	if (mode == Physics2DServer::BODY_MODE_KINEMATIC) {
		// Takes the target itself instead of integrating the velocity, so no rounding error builds
		// up. The boxes were already given this motion in integrate_forces.
		_set_transform(target_transform, false);
		_set_inv_transform(target_transform.affine_inverse());
		// On reaching its target the body still has the velocity that took it there, so it can
		// only go inactive in a later step that finds it at rest.
		if (!reports_contacts() && linear_velocity == Vector2() && angular_velocity == 0)
			set_active(false);
		return;
	}

	// The angle falls as the angular velocity is positive: at 1 over a step of 0.1 it drops by
	// 0.1.
	real_t angle = get_transform().get_rotation() - (angular_velocity + bias_angular_velocity) * p_step;
	Vector2 pos = get_transform().get_origin() + (linear_velocity + bias_linear_velocity) * p_step;
	bool ccd = continuous_cd_mode != Physics2DServer::CCD_MODE_DISABLED;
	_set_transform(Matrix32(angle, pos), !ccd);
	// The transform was just rebuilt from an angle and a position, so the plain inverse is enough;
	// a kinematic target may carry scale and needs the affine one.
	_set_inv_transform(get_transform().inverse());
	// With the target back on the body, get_motion answers zero until the next integrate_forces
	// looks ahead.
	if (ccd)
		target_transform = get_transform();
}

Vector2 Body2DSW::get_motion() const {
	switch (mode) {
		case Physics2DServer::BODY_MODE_RIGID:
		case Physics2DServer::BODY_MODE_CHARACTER:
			return target_transform.get_origin() - get_transform().get_origin();
		case Physics2DServer::BODY_MODE_KINEMATIC:
			return get_transform().get_origin() - target_transform.get_origin();
		default:
			return Vector2();
	}
}

/* The direct body state. */

Physics2DDirectBodyStateSW *Physics2DDirectBodyStateSW::singleton = nullptr;
Body2DSW *(*Physics2DDirectBodyStateSW::body_lookup)(const RID &p_rid) = nullptr;

// Returns from the calling getter when there is no body, so the lines after it may use the
// pointer.
#define BODY_OR(m_default) ERR_FAIL_COND_V(!body, m_default)

Vector2 Physics2DDirectBodyStateSW::get_total_gravity() const {
	BODY_OR(Vector2());
	return body->get_total_gravity();
}
float Physics2DDirectBodyStateSW::get_total_linear_damp() const {
	BODY_OR(0);
	return body->get_total_linear_damp();
}
float Physics2DDirectBodyStateSW::get_total_angular_damp() const {
	BODY_OR(0);
	return body->get_total_angular_damp();
}
float Physics2DDirectBodyStateSW::get_inverse_mass() const {
	BODY_OR(0);
	return body->get_inverse_mass();
}
real_t Physics2DDirectBodyStateSW::get_inverse_inertia() const {
	BODY_OR(0);
	return body->get_inverse_inertia();
}
void Physics2DDirectBodyStateSW::set_linear_velocity(const Vector2 &p_velocity) {
	ERR_FAIL_COND(!body);
	// A velocity that is not finite or is out of bounds is reported and dropped; the body keeps
	// the one it had.
	ERR_FAIL_NOT_FINITE(p_velocity);
	ERR_FAIL_COND(!physics_within_bound(p_velocity));
	body->set_linear_velocity(p_velocity);
}
Vector2 Physics2DDirectBodyStateSW::get_linear_velocity() const {
	BODY_OR(Vector2());
	return body->get_linear_velocity();
}
void Physics2DDirectBodyStateSW::set_angular_velocity(real_t p_velocity) {
	ERR_FAIL_COND(!body);
	ERR_FAIL_NOT_FINITE(p_velocity);
	ERR_FAIL_COND(!physics_within_bound(p_velocity));
	body->set_angular_velocity(p_velocity);
}
real_t Physics2DDirectBodyStateSW::get_angular_velocity() const {
	BODY_OR(0);
	return body->get_angular_velocity();
}
void Physics2DDirectBodyStateSW::set_transform(const Matrix32 &p_transform) {
	ERR_FAIL_COND(!body);
	ERR_FAIL_NOT_FINITE(p_transform);
	body->set_state(Physics2DServer::BODY_STATE_TRANSFORM, p_transform);
}
Matrix32 Physics2DDirectBodyStateSW::get_transform() const {
	BODY_OR(Matrix32());
	return body->get_transform();
}
void Physics2DDirectBodyStateSW::set_sleep_state(bool p_enable) {
	ERR_FAIL_COND(!body);
	body->set_active(!p_enable);
}
bool Physics2DDirectBodyStateSW::is_sleeping() const {
	BODY_OR(false);
	return !body->is_active();
}
int Physics2DDirectBodyStateSW::get_contact_count() const {
	BODY_OR(0);
	return body->get_contact_count();
}

// The body is tested first because the index check reads its contact count.
#define CONTACT_OR(m_default)          \
	ERR_FAIL_COND_V(!body, m_default); \
	ERR_FAIL_INDEX_TEXT_V(p_contact_idx, body->get_contact_count(), "p_contact_idx", "body->contact_count", m_default)

Vector2 Physics2DDirectBodyStateSW::get_contact_local_pos(int p_contact_idx) const {
	CONTACT_OR(Vector2());
	return body->get_contact(p_contact_idx).local_pos;
}
Vector2 Physics2DDirectBodyStateSW::get_contact_local_normal(int p_contact_idx) const {
	CONTACT_OR(Vector2());
	return body->get_contact(p_contact_idx).local_normal;
}
int Physics2DDirectBodyStateSW::get_contact_local_shape(int p_contact_idx) const {
	CONTACT_OR(-1);
	return body->get_contact(p_contact_idx).local_shape;
}
RID Physics2DDirectBodyStateSW::get_contact_collider(int p_contact_idx) const {
	CONTACT_OR(RID());
	return body->get_contact(p_contact_idx).collider;
}
Vector2 Physics2DDirectBodyStateSW::get_contact_collider_pos(int p_contact_idx) const {
	CONTACT_OR(Vector2());
	return body->get_contact(p_contact_idx).collider_pos;
}
uint32_t Physics2DDirectBodyStateSW::get_contact_collider_id(int p_contact_idx) const {
	CONTACT_OR(0);
	return body->get_contact(p_contact_idx).collider_instance_id;
}
int Physics2DDirectBodyStateSW::get_contact_collider_shape(int p_contact_idx) const {
	CONTACT_OR(0);
	return body->get_contact(p_contact_idx).collider_shape;
}
Variant Physics2DDirectBodyStateSW::get_contact_collider_shape_metadata(int p_contact_idx) const {
	CONTACT_OR(Variant());
	const Body2DSW::Contact &c = body->get_contact(p_contact_idx);
	// An area or a freed collider has no metadata to give.
	Body2DSW *other = body_lookup ? body_lookup(c.collider) : nullptr;
	// The index dates from when the contact was reported, and the collider may have lost shapes
	// since.
	if (!other || c.collider_shape < 0 || c.collider_shape >= other->get_shape_count())
		return Variant();
	return other->get_shape_metadata(c.collider_shape);
}
Vector2 Physics2DDirectBodyStateSW::get_contact_collider_velocity_at_pos(int p_contact_idx) const {
	// This is the velocity recorded during the pair's set-up, before the solver's iterations, not
	// the collider's present one.
	CONTACT_OR(Vector2());
	return body->get_contact(p_contact_idx).collider_velocity_at_pos;
}
Physics2DDirectSpaceState *Physics2DDirectBodyStateSW::get_space_state() {
	BODY_OR(nullptr);
	ERR_FAIL_COND_V(!body->get_space(), nullptr);
	return body->get_space()->get_direct_state();
}

Physics2DDirectBodyStateSW::Physics2DDirectBodyStateSW() {
	singleton = this;
}

Physics2DDirectBodyStateSW::~Physics2DDirectBodyStateSW() {
	// A newer object may have taken the place since; destroying an older one must not unset it.
	if (singleton == this)
		singleton = nullptr;
}
