/* 3D bodies: the body core over the 3D types, the inertia tensor, the
 * per-step integration, and the direct body state. */
#include "servers/physics/body_sw.h"

#include "core/math/finite.h"
#include "servers/physics/space_sw.h"

// Pairs with the extern template declaration in the header, which stops other sources from
// instantiating the core themselves; without this line their calls to its non-inline members would
// not link.
template class BodyCore<BodySWTraits>;

// The core receives the body's pointer before BodySW's own members, such as axis_lock, are
// initialised.
BodySW::BodySW()
    : BodyCore(this) {
}

// The transform has to be stored first, because _update_shapes computes each world box from it.
void BodySW::_place(const Transform &p_transform, const Transform &p_inverse) {
	_set_transform(p_transform);
	_set_inv_transform(p_inverse);
	_update_shapes();
}

// The result depends on the current basis as well as on inverse_inertia, so it has to be rebuilt
// whenever either changes. An inverse_inertia of zero gives a zero tensor at any orientation.
void BodySW::_update_inertia_tensor() {
	Matrix3 basis = get_transform().basis;
	inverse_inertia_tensor = basis.scaled(inverse_inertia) * basis.transposed();
}

// Mass is split among the shapes by the volume of the box last handed to the broad phase, margin
// included: with a mass of 6 and volumes of 1 and 2, the shares are 2 and 4. With no shapes both
// loops are skipped and the body gets an inverse mass but cannot be turned.
void BodySW::update_inertias() {
	switch (mode) {
		case PhysicsServer::BODY_MODE_RIGID: {
			int count = get_shape_count();
			real_t total = 0;
			for (int i = 0; i < count; i++)
				total += get_shape_aabb(i).get_area();

			Vector3 inertia;
			for (int i = 0; i < count; i++) {
				// Flat shapes only (a total volume of 0) share the mass equally,
				// so no 0 / 0 reaches the inertia.
				real_t share = total > 0 ? get_shape_aabb(i).get_area() * ((1 / total) * mass) : mass / count;
				// The parallel-axis term of the shape's offset from the body's origin.
				Vector3 r = get_shape_transform(i).origin;
				real_t r2 = r.length_squared();
				// For a share of 2 at offset (3, 0, 0), r2 is 9 and the added term is (0, 18, 18):
				// an offset along x adds nothing to turning about x.
				inertia += get_shape(i)->get_moment_of_inertia(share) + Vector3(r2 - r.x * r.x, r2 - r.y * r.y, r2 - r.z * r.z) * share;
			}
			// An axis without inertia is not turned about (a zero component
			// would make the tensor NaN).
			for (int i = 0; i < 3; i++)
				inverse_inertia[i] = inertia[i] > 0 ? 1 / inertia[i] : 0;
			inverse_mass = mass != 0 ? 1 / mass : 0;
		} break;
		case PhysicsServer::BODY_MODE_CHARACTER:
			// Impulses and torques cannot spin a character, while its inverse mass still lets them
			// push it.
			inverse_inertia = Vector3();
			inverse_mass = 1 / mass;
			break;
		// With both inverses zero, an impulse adds nothing to the velocities of a static or
		// kinematic body.
		default:
			inverse_inertia = Vector3();
			inverse_mass = 0;
			break;
	}
	_update_inertia_tensor();
}

// First half of a step: settles the velocities and, for swept bodies, the broad-phase boxes. The
// transform stays untouched until integrate_velocities.
void BodySW::integrate_forces(real_t p_step) {
	if (mode == PhysicsServer::BODY_MODE_STATIC)
		return;
	_gather_area_forces();

	Vector3 motion;
	bool sweep = false;
	if (mode == PhysicsServer::BODY_MODE_KINEMATIC) {
		// A kinematic body's velocities are derived from the way to its target, replacing whatever
		// was set: 0.5 units in a step of 0.02 gives a speed of 25. The step must not be zero.
		real_t inv = 1 / p_step;
		motion = target_transform.origin - get_transform().origin;
		linear_velocity = motion * inv;
		// Both bases lose their scale first, so the product is a pure rotation between them. Equal
		// rotations give an angle of 0 and no angular velocity.
		Matrix3 rot = target_transform.basis.orthonormalized().transposed() * get_transform().basis.orthonormalized();
		Vector3 axis;
		real_t angle = 0;
		rot.get_axis_and_angle(axis, angle);
		axis.normalize();
		angular_velocity = axis * (angle * inv);
		sweep = true;
	} else {
		if (!omit_force_integration && !just_entered_space) {
			// The clamp lets strong damping stop the body but not reverse it: a step of 0.02 with
			// a damp of 60 gives -0.2, which becomes 0.
			real_t ld = MAX(1 - p_step * total_linear_damp, real_t(0));
			real_t ad = MAX(1 - p_step * total_angular_damp, real_t(0));
			// Gravity is multiplied by mass and then by the inverse mass, so it accelerates light
			// and heavy bodies alike, while applied_force moves heavy ones less.
			linear_velocity = linear_velocity * ld + (total_gravity * mass + applied_force) * (inverse_mass * p_step);
			angular_velocity = angular_velocity * ad + inverse_inertia_tensor.xform(applied_torque) * p_step;
		}
		if (continuous_collision_detection) {
			motion = linear_velocity * p_step;
			sweep = true;
		}
	}

	// Applied forces last for one step and are dropped even if integration was omitted above.
	applied_force = Vector3();
	applied_torque = Vector3();
	just_entered_space = false;
	// Bias velocities start from zero each step; apply_bias_impulse fills them, and
	// integrate_velocities uses them to move the body without adding them to its real velocity.
	bias_linear_velocity = Vector3();
	bias_angular_velocity = Vector3();
	// The transform is still the starting one here, so the merged boxes cover both ends of the
	// motion.
	if (sweep)
		_update_shapes_with_motion(motion);
	_clear_contacts();
}

void BodySW::integrate_velocities(real_t p_step) {
	if (mode == PhysicsServer::BODY_MODE_STATIC)
		return;
	// Queued before the kinematic branch returns, so that those bodies are covered too.
	queue_state_query();

	if (mode == PhysicsServer::BODY_MODE_KINEMATIC) {
		// The sweep of integrate_forces already covered the path.
		_set_transform(target_transform);
		// The target's basis may carry scale, hence the full affine inverse.
		_set_inv_transform(target_transform.affine_inverse());
		// Both velocities are zero only when the target equalled the transform at
		// integrate_forces, so a body that has just arrived stays active for one more step.
		if (!reports_contacts() && linear_velocity == Vector3() && angular_velocity == Vector3())
			set_active(false);
		return;
	}

	// A lock confines the body to a plane: BODY_AXIS_LOCK_Z gives locked = 2, which stops movement
	// along z and leaves turning about z only.
	if (axis_lock >= PhysicsServer::BODY_AXIS_LOCK_X && axis_lock <= PhysicsServer::BODY_AXIS_LOCK_Z) {
		int locked = axis_lock - 1;
		for (int i = 0; i < 3; i++) {
			if (i == locked) {
				linear_velocity[i] = 0;
				bias_linear_velocity[i] = 0;
			} else {
				angular_velocity[i] = 0;
				bias_angular_velocity[i] = 0;
			}
		}
	}

	Vector3 w = angular_velocity + bias_angular_velocity;
	real_t a = w.length();
	Transform t = get_transform();
	// Skipping a zero speed avoids dividing by it.
	if (a != 0) {
		// The axis-and-angle constructor turns by the negated angle.
		t.basis = Matrix3(w / a, -a * p_step) * t.basis;
		// Repeated multiplication lets rounding errors skew the basis; this restores unit,
		// perpendicular axes.
		t.orthonormalize();
	}
	t.origin += (linear_velocity + bias_linear_velocity) * p_step;
	_set_transform(t);
	_set_inv_transform(t.inverse());
	_update_shapes_if_outgrown();
	// Must follow _set_transform, since the tensor is computed from the stored basis.
	_update_inertia_tensor();
}

/* The direct body state. */

PhysicsDirectBodyStateSW *PhysicsDirectBodyStateSW::singleton = nullptr;

// Has to come first in a method, as the lines after it dereference body.
#define BODY_OR(m_default) ERR_FAIL_COND_V(!body, m_default)

Vector3 PhysicsDirectBodyStateSW::get_total_gravity() const {
	BODY_OR(Vector3());
	return body->get_total_gravity();
}
float PhysicsDirectBodyStateSW::get_total_angular_damp() const {
	BODY_OR(0);
	return body->get_total_angular_damp();
}
float PhysicsDirectBodyStateSW::get_total_linear_damp() const {
	BODY_OR(0);
	return body->get_total_linear_damp();
}
float PhysicsDirectBodyStateSW::get_inverse_mass() const {
	BODY_OR(0);
	return body->get_inverse_mass();
}
Vector3 PhysicsDirectBodyStateSW::get_inverse_inertia() const {
	BODY_OR(Vector3());
	return body->get_inverse_inertia();
}
Matrix3 PhysicsDirectBodyStateSW::get_inverse_inertia_tensor() const {
	BODY_OR(Matrix3());
	return body->get_inverse_inertia_tensor();
}
// A refused value leaves the body's velocity as it was.
void PhysicsDirectBodyStateSW::set_linear_velocity(const Vector3 &p_velocity) {
	ERR_FAIL_COND(!body);
	ERR_FAIL_NOT_FINITE(p_velocity);
	ERR_FAIL_COND(!physics_within_bound(p_velocity));
	body->set_linear_velocity(p_velocity);
}
Vector3 PhysicsDirectBodyStateSW::get_linear_velocity() const {
	BODY_OR(Vector3());
	return body->get_linear_velocity();
}
void PhysicsDirectBodyStateSW::set_angular_velocity(const Vector3 &p_velocity) {
	ERR_FAIL_COND(!body);
	ERR_FAIL_NOT_FINITE(p_velocity);
	ERR_FAIL_COND(!physics_within_bound(p_velocity));
	body->set_angular_velocity(p_velocity);
}
Vector3 PhysicsDirectBodyStateSW::get_angular_velocity() const {
	BODY_OR(Vector3());
	return body->get_angular_velocity();
}
void PhysicsDirectBodyStateSW::set_transform(const Transform &p_transform) {
	ERR_FAIL_COND(!body);
	ERR_FAIL_NOT_FINITE(p_transform);
	body->set_state(PhysicsServer::BODY_STATE_TRANSFORM, p_transform);
}
Transform PhysicsDirectBodyStateSW::get_transform() const {
	BODY_OR(Transform());
	return body->get_transform();
}
void PhysicsDirectBodyStateSW::add_force(const Vector3 &p_force, const Vector3 &p_pos) {
	ERR_FAIL_COND(!body);
	ERR_FAIL_NOT_FINITE(p_force);
	ERR_FAIL_NOT_FINITE(p_pos);
	ERR_FAIL_COND(!physics_within_bound(p_force));
	ERR_FAIL_COND(!physics_within_bound(p_pos));
	body->add_force(p_force, p_pos);
}
void PhysicsDirectBodyStateSW::apply_impulse(const Vector3 &p_pos, const Vector3 &p_j) {
	ERR_FAIL_COND(!body);
	ERR_FAIL_NOT_FINITE(p_pos);
	ERR_FAIL_NOT_FINITE(p_j);
	ERR_FAIL_COND(!physics_within_bound(p_pos));
	// The call inside the condition also applies the impulse; it is not a mere test, so it cannot
	// be dropped along with the check.
	ERR_FAIL_COND(!body->apply_impulse_within_bound(p_pos, p_j));
}
void PhysicsDirectBodyStateSW::set_sleep_state(bool p_enable) {
	ERR_FAIL_COND(!body);
	body->set_active(!p_enable);
}
bool PhysicsDirectBodyStateSW::is_sleeping() const {
	BODY_OR(false);
	return !body->is_active();
}
int PhysicsDirectBodyStateSW::get_contact_count() const {
	BODY_OR(0);
	return body->get_contact_count();
}

// The body is tested before the index because the count is read through it. Expects the calling
// method's parameter to be named p_contact_idx; with 2 contacts, index 2 already yields the
// default.
#define CONTACT_OR(m_default)          \
	ERR_FAIL_COND_V(!body, m_default); \
	ERR_FAIL_INDEX_TEXT_V(p_contact_idx, body->get_contact_count(), "p_contact_idx", "body->contact_count", m_default)

Vector3 PhysicsDirectBodyStateSW::get_contact_local_pos(int p_contact_idx) const {
	CONTACT_OR(Vector3());
	return body->get_contact(p_contact_idx).local_pos;
}
Vector3 PhysicsDirectBodyStateSW::get_contact_local_normal(int p_contact_idx) const {
	CONTACT_OR(Vector3());
	return body->get_contact(p_contact_idx).local_normal;
}
int PhysicsDirectBodyStateSW::get_contact_local_shape(int p_contact_idx) const {
	// -1 cannot be mistaken for a real shape index.
	CONTACT_OR(-1);
	return body->get_contact(p_contact_idx).local_shape;
}
RID PhysicsDirectBodyStateSW::get_contact_collider(int p_contact_idx) const {
	CONTACT_OR(RID());
	return body->get_contact(p_contact_idx).collider;
}
Vector3 PhysicsDirectBodyStateSW::get_contact_collider_pos(int p_contact_idx) const {
	CONTACT_OR(Vector3());
	return body->get_contact(p_contact_idx).collider_pos;
}
uint32_t PhysicsDirectBodyStateSW::get_contact_collider_id(int p_contact_idx) const {
	CONTACT_OR(0);
	return body->get_contact(p_contact_idx).collider_instance_id;
}
int PhysicsDirectBodyStateSW::get_contact_collider_shape(int p_contact_idx) const {
	CONTACT_OR(0);
	return body->get_contact(p_contact_idx).collider_shape;
}
Vector3 PhysicsDirectBodyStateSW::get_contact_collider_velocity_at_pos(int p_contact_idx) const {
	CONTACT_OR(Vector3());
	return body->get_contact(p_contact_idx).collider_velocity_at_pos;
}
PhysicsDirectSpaceState *PhysicsDirectBodyStateSW::get_space_state() {
	BODY_OR(nullptr);
	SpaceSW *space = body->get_space();
	// A body can exist outside any space, and then has no space state to offer.
	ERR_FAIL_COND_V(!space, nullptr);
	return space->get_direct_state();
}

PhysicsDirectBodyStateSW::PhysicsDirectBodyStateSW() {
	// The object constructed last becomes the singleton.
	singleton = this;
}

PhysicsDirectBodyStateSW::~PhysicsDirectBodyStateSW() {
	// Destroying an older object leaves a newer singleton in place.
	if (singleton == this)
		singleton = nullptr;
}
