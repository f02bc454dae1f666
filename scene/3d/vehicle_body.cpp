/* The ray-cast vehicle's step, stage by stage as the force-integration
 * callback runs it: place the node, cast each wheel's ray, solve the
 * suspension, then the side friction with the engine and brake impulses,
 * spin the wheels and keep the chassis velocity for scripts. The friction
 * impulses are sized for how the chassis answers at each contact, moving and
 * turning, and a brake stops only its wheel's share of the motion, so that
 * the wheels together damp the chassis rather than throw it past rest. */
#include "scene/3d/vehicle_body.h"

#include "core/math/finite.h"

#include <cmath>

#include "core/object_type_db.h"

/* The wheel. */

void VehicleWheel::_notification(int p_what) {
	// The wheel signs itself on and off with its parent. Under any other kind of parent it stays
	// unregistered and no step touches it.
	if (p_what == NOTIFICATION_ENTER_TREE) {
		VehicleBody *cb = get_parent() ? get_parent()->cast_to<VehicleBody>() : nullptr;
		if (!cb)
			return;
		body = cb;
		cb->wheels.push_back(this);
		// The attachment frame is copied once, here, because each step overwrites this node's
		// transform with the rolling, steered pose. The suspension points down the node's -Y axis
		// and the axle lies along its X axis.
		const Transform t = get_transform();
		chassis_point = t.origin;
		direction_local = -t.basis.get_axis(1).normalized();
		axle_local = t.basis.get_axis(0).normalized();
	} else if (p_what == NOTIFICATION_EXIT_TREE) {
		VehicleBody *cb = get_parent() ? get_parent()->cast_to<VehicleBody>() : nullptr;
		if (!cb)
			return;
		const int idx = cb->wheels.find(this);
		if (idx >= 0)
			cb->wheels.remove(idx);
		body = nullptr;
	}
}

void VehicleWheel::set_radius(float p_radius) {
	ERR_FAIL_NOT_FINITE(p_radius);
	radius = p_radius;
	update_gizmo();
}

void VehicleWheel::set_suspension_rest_length(float p_length) {
	ERR_FAIL_NOT_FINITE(p_length);
	suspension_rest_length = p_length;
	// Until the first step the length follows the setting, so _update_wheel first places the wheel
	// at rest. From then on _ray_cast owns the length, and a new rest length shows up through the
	// next ray.
	if (!stepped)
		raycast_info.suspension_length = p_length;
	update_gizmo();
}

void VehicleWheel::_bind_methods() {
	ObjectTypeDB::bind_method("set_radius", &VehicleWheel::set_radius);
	ObjectTypeDB::bind_method("get_radius", &VehicleWheel::get_radius);
	ObjectTypeDB::bind_method("set_suspension_rest_length", &VehicleWheel::set_suspension_rest_length);
	ObjectTypeDB::bind_method("get_suspension_rest_length", &VehicleWheel::get_suspension_rest_length);
	ObjectTypeDB::bind_method("set_suspension_travel", &VehicleWheel::set_suspension_travel);
	ObjectTypeDB::bind_method("get_suspension_travel", &VehicleWheel::get_suspension_travel);
	ObjectTypeDB::bind_method("set_suspension_stiffness", &VehicleWheel::set_suspension_stiffness);
	ObjectTypeDB::bind_method("get_suspension_stiffness", &VehicleWheel::get_suspension_stiffness);
	ObjectTypeDB::bind_method("set_suspension_max_force", &VehicleWheel::set_suspension_max_force);
	ObjectTypeDB::bind_method("get_suspension_max_force", &VehicleWheel::get_suspension_max_force);
	ObjectTypeDB::bind_method("set_damping_compression", &VehicleWheel::set_damping_compression);
	ObjectTypeDB::bind_method("get_damping_compression", &VehicleWheel::get_damping_compression);
	ObjectTypeDB::bind_method("set_damping_relaxation", &VehicleWheel::set_damping_relaxation);
	ObjectTypeDB::bind_method("get_damping_relaxation", &VehicleWheel::get_damping_relaxation);
	ObjectTypeDB::bind_method("set_use_as_traction", &VehicleWheel::set_use_as_traction);
	ObjectTypeDB::bind_method("is_used_as_traction", &VehicleWheel::is_used_as_traction);
	ObjectTypeDB::bind_method("set_use_as_steering", &VehicleWheel::set_use_as_steering);
	ObjectTypeDB::bind_method("is_used_as_steering", &VehicleWheel::is_used_as_steering);
	ObjectTypeDB::bind_method("set_friction_slip", &VehicleWheel::set_friction_slip);
	ObjectTypeDB::bind_method("get_friction_slip", &VehicleWheel::get_friction_slip);

	// Setter and getter are given by name, so each must match a method bound above.
	ObjectTypeDB::add_property("VehicleWheel", PropertyInfo(Variant::BOOL, "type/traction"), "set_use_as_traction", "is_used_as_traction");
	ObjectTypeDB::add_property("VehicleWheel", PropertyInfo(Variant::BOOL, "type/steering"), "set_use_as_steering", "is_used_as_steering");
	ObjectTypeDB::add_property("VehicleWheel", PropertyInfo(Variant::REAL, "wheel/radius"), "set_radius", "get_radius");
	ObjectTypeDB::add_property("VehicleWheel", PropertyInfo(Variant::REAL, "wheel/rest_length"), "set_suspension_rest_length", "get_suspension_rest_length");
	ObjectTypeDB::add_property("VehicleWheel", PropertyInfo(Variant::REAL, "wheel/friction_slip"), "set_friction_slip", "get_friction_slip");
	ObjectTypeDB::add_property("VehicleWheel", PropertyInfo(Variant::REAL, "suspension/travel"), "set_suspension_travel", "get_suspension_travel");
	ObjectTypeDB::add_property("VehicleWheel", PropertyInfo(Variant::REAL, "suspension/stiffness"), "set_suspension_stiffness", "get_suspension_stiffness");
	ObjectTypeDB::add_property("VehicleWheel", PropertyInfo(Variant::REAL, "suspension/max_force"), "set_suspension_max_force", "get_suspension_max_force");
	ObjectTypeDB::add_property("VehicleWheel", PropertyInfo(Variant::REAL, "damping/compression"), "set_damping_compression", "get_damping_compression");
	ObjectTypeDB::add_property("VehicleWheel", PropertyInfo(Variant::REAL, "damping/relaxation"), "set_damping_relaxation", "get_damping_relaxation");
}

/* The body. */

/* The velocity along p_dir that a unit impulse along p_dir at p_rel (from the
 * chassis origin) gives that point by turning the chassis. */
static real_t _turning_inverse_mass(PhysicsDirectBodyState *p_state, const Vector3 &p_rel, const Vector3 &p_dir) {
	// The cross product is the angular impulse, the inverse inertia turns it into a spin, and the
	// spin crossed with p_rel is the point's velocity. For p_rel (0, 0, 2), p_dir (1, 0, 0) and an
	// inverse inertia of 0.1 about Y, the angular impulse is (0, 2, 0), the spin (0, 0.2, 0) and
	// the result 0.4.
	const Vector3 c0 = p_rel.cross(p_dir);
	// An inertia tensor is symmetric, so the transposed product of xform_inv equals the plain one.
	const Vector3 v = p_state->get_inverse_inertia_tensor().xform_inv(c0);
	return p_dir.dot(v.cross(p_rel));
}

VehicleBody::btVehicleWheelContactPoint::btVehicleWheelContactPoint(PhysicsDirectBodyState *p_state, PhysicsBody *p_ground, const Vector3 &p_pos, const Vector3 &p_dir, real_t p_max_impulse)
    : state(p_state), ground_body(p_ground), position(p_pos), direction(p_dir), max_impulse(p_max_impulse) {
	const Vector3 r0 = p_pos - p_state->get_transform().origin;
	// The sum is the speed gained at the contact per unit of impulse, and its inverse is the mass
	// felt there. An inverse mass of 0.025 (40 units) plus a turning part of 0.015 gives 0.04, so
	// the contact feels 25, not 40.
	const real_t denominator = p_state->get_inverse_mass() + _turning_inverse_mass(p_state, r0, p_dir);
	// A chassis without inverse mass or inertia (static, kinematic) gets no rolling friction.
	effective_mass = denominator == 0 ? 0 : 1 / denominator;
}

// Carries the wheel's stored frame into world space from the chassis transform of the direct
// state. It also clears the contact flag, so after a call the wheel counts as airborne until
// _ray_cast finds ground; both _update_wheel and _ray_cast start here.
void VehicleBody::_update_wheel_transform(VehicleWheel &p_wheel, PhysicsDirectBodyState *p_state) {
	VehicleWheel::RaycastInfo &ri = p_wheel.raycast_info;
	ri.in_contact = false;
	const Transform chassis = p_state->get_transform();
	ri.hard_point = chassis.xform(p_wheel.chassis_point);
	ri.direction_world = chassis.basis.xform(p_wheel.direction_local).normalized();
	ri.axle_world = chassis.basis.xform(p_wheel.axle_local).normalized();
}

// Builds the wheel's world pose, from which the friction stage takes the axle and the step the
// node's transform. It runs before the step's ray, so the suspension length it uses is the one
// found in the previous step.
void VehicleBody::_update_wheel(int p_idx, PhysicsDirectBodyState *p_state) {
	VehicleWheel &wheel = *wheels[p_idx];
	_update_wheel_transform(wheel, p_state);
	const VehicleWheel::RaycastInfo &ri = wheel.raycast_info;
	const Vector3 up = -ri.direction_world;
	const Vector3 &right = ri.axle_world;
	const Vector3 fwd = up.cross(right).normalized();
	// A wheel not marked for steering gets angle 0, which makes steer_basis the identity.
	const real_t steer = wheel.use_as_steering ? steering : 0;

	const Matrix3 steer_basis(up, steer);
	const Matrix3 spin_basis(right, -wheel.rotation);
	Matrix3 frame;
	frame.set_axis(0, right);
	frame.set_axis(1, up);
	frame.set_axis(2, fwd);
	// The product acts from right to left: the unturned frame first, then the spin about the axle,
	// then the steering about the suspension axis. Steering last swings the axle round too, and
	// _update_friction relies on that to find the steered wheel's sideways direction.
	wheel.world_transform.basis = steer_basis * spin_basis * frame;
	wheel.world_transform.origin = ri.hard_point + ri.direction_world * ri.suspension_length;
}

static _FORCE_INLINE_ real_t _distance(const Vector3 &p_a, const Vector3 &p_b) {
	const Vector3 d = p_a - p_b;
	return real_t(std::sqrt(double(d.dot(d))));
}

// Finds the ground under one wheel and fills in everything the suspension and friction stages
// read. It returns the hit's fraction along the ray, or -1 for no hit.
real_t VehicleBody::_ray_cast(int p_idx, PhysicsDirectBodyState *p_state) {
	VehicleWheel &wheel = *wheels[p_idx];
	_update_wheel_transform(wheel, p_state);
	VehicleWheel::RaycastInfo &ri = wheel.raycast_info;
	wheel.stepped = true;

	// The ray reaches the bottom of a wheel hanging at rest length, and starts one radius above
	// the attachment point so that ground pushed up past that point is still found. With rest
	// length 0.15 and radius 0.5 it spans 1.15.
	const real_t ray_length = wheel.suspension_rest_length + wheel.radius;
	const Vector3 target = ri.hard_point + ri.direction_world * ray_length;
	const Vector3 source = ri.hard_point - ri.direction_world * wheel.radius;
	// The ray's end stands in as contact point, so a wheel that hits nothing still reports a
	// defined one.
	ri.contact_point = target;
	ri.ground_body = nullptr;

	// A ray of no length (no direction, or rest length + 2 radii of 0) would
	// give the hit fraction 0/0: such a wheel touches nothing.
	const real_t ray_span = _distance(target, source);
	PhysicsDirectSpaceState::RayResult rr;
	bool hit = false;
	if (ray_span > 0) {
		PhysicsDirectSpaceState *ss = p_state->get_space_state();
		// The exclusions hold the chassis's own RID. Without them the ray, which starts by the
		// chassis, could hit the vehicle itself.
		hit = ss && ss->intersect_ray(source, target, rr, ray_exclusions, 0xFFFFFFFF, PhysicsDirectSpaceState::TYPE_MASK_COLLISION, false);
	}

	// In the air the wheel drops to its rest length, and its speed, normal and contact factor go
	// back to neutral values, so nothing from the last contact leaks into later stages.
	if (!hit) {
		ri.in_contact = false;
		ri.suspension_length = wheel.suspension_rest_length;
		wheel.suspension_velocity = 0;
		ri.contact_normal = -ri.direction_world;
		wheel.inverse_contact_dot = 1;
		return -1;
	}

	// The distance from the attachment point: the ray starts one radius above
	// it, so its fraction scales the whole span, not the rest length + radius.
	const real_t fraction = _distance(rr.position, source) / ray_span;
	const real_t hit_distance = ray_span * fraction - wheel.radius;
	ri.contact_normal = rr.normal;
	ri.in_contact = true;
	// Ground that is no PhysicsBody leaves ground_body null; the friction stage then treats it as
	// unmoving and of infinite mass.
	if (rr.collider)
		ri.ground_body = rr.collider->cast_to<PhysicsBody>();

	// The travel is kept in centimetres: the default 500 becomes 5 units either way.
	const real_t travel = wheel.suspension_travel * 0.01;
	// The radius comes off again because the hit is at the tyre's bottom, while the length is
	// measured to the wheel's centre. With rest length 0.15 and radius 0.5, a hit 1.1 along the
	// ray is 0.6 from the attachment point and leaves a length of 0.1, a compression of 0.05.
	ri.suspension_length = hit_distance - wheel.radius;
	const real_t min_length = wheel.suspension_rest_length - travel;
	const real_t max_length = wheel.suspension_rest_length + travel;
	if (ri.suspension_length < min_length)
		ri.suspension_length = min_length;
	if (ri.suspension_length > max_length)
		ri.suspension_length = max_length;

	ri.contact_point = rr.position;
	// The denominator is -1 when the ground faces the ray squarely and nears 0 as the ray grazes
	// it.
	const real_t denominator = ri.contact_normal.dot(ri.direction_world);
	const Vector3 chassis_origin = p_state->get_transform().origin;
	// The velocity of the chassis at the contact point, turning included; a negative part along
	// the normal means the suspension is being pressed together.
	const Vector3 vel = p_state->get_linear_velocity() + p_state->get_angular_velocity().cross(ri.contact_point - chassis_origin);
	const real_t proj_vel = ri.contact_normal.dot(vel);
	// The factor -1/denominator converts from the contact normal to the suspension axis: a
	// denominator of -0.5 gives 2. From -0.1 upwards it is held at 10 and the speed at 0, since
	// the division would otherwise blow up or change sign.
	if (denominator >= real_t(-0.1)) {
		wheel.suspension_velocity = 0;
		wheel.inverse_contact_dot = real_t(1) / real_t(0.1);
	} else {
		const real_t inv = real_t(-1) / denominator;
		wheel.suspension_velocity = proj_vel * inv;
		wheel.inverse_contact_dot = inv;
	}
	return fraction;
}

// Turns each wheel's compression and speed into a force by a damped spring. It needs the rays of
// this step and must come before _update_friction, whose grip limit is proportional to this force.
void VehicleBody::_update_suspension(PhysicsDirectBodyState *p_state) {
	(void)p_state;
	for (int i = 0; i < wheels.size(); i++) {
		VehicleWheel &wheel = *wheels[i];
		if (!wheel.raycast_info.in_contact) {
			wheel.suspension_force = 0;
			continue;
		}
		real_t force = wheel.suspension_stiffness * wheel.inverse_contact_dot * (wheel.suspension_rest_length - wheel.raycast_info.suspension_length);
		// A negative speed means compression, so pressing in and springing back can be damped
		// differently.
		const real_t damping = wheel.suspension_velocity < 0 ? wheel.damping_compression : wheel.damping_relaxation;
		force -= damping * wheel.suspension_velocity;
		// Scaling by the mass lets the same stiffness suit light and heavy chassis. With stiffness
		// 5.88, compression 0.05, speed -0.1 and compression damping 0.83 on flat ground, the sum
		// is 0.294 + 0.083 = 0.377, and a mass of 40 makes it 15.08.
		wheel.suspension_force = force * mass;
		// A spring extending quickly can come out negative; it is cut to 0, because the ground can
		// push a wheel but not pull it down.
		if (wheel.suspension_force < 0)
			wheel.suspension_force = 0;
	}
}

// Finds the impulse along p_normal that takes away 40% of the sliding speed between chassis and
// ground at the contact. It only computes; _update_friction limits the result and applies it to
// the chassis.
void VehicleBody::_resolve_single_bilateral(PhysicsDirectBodyState *p_state, const Vector3 &p_pos1, PhysicsBody *p_body2, const Vector3 &p_pos2, const Vector3 &p_normal, real_t &r_impulse) {
	// The formula holds for a unit direction only, so a clearly longer one yields no impulse.
	if (p_normal.length_squared() > real_t(1.1)) {
		r_impulse = 0;
		return;
	}
	const Vector3 rel1 = p_pos1 - p_state->get_transform().origin;
	const Vector3 rel2 = p_body2 ? p_pos2 - p_body2->get_global_transform().origin : Vector3();
	const Vector3 vel1 = p_state->get_linear_velocity() + p_state->get_angular_velocity().cross(rel1);
	// The ground's own motion is subtracted, so a wheel on a moving or turning platform is held to
	// the platform and not to the world.
	const Vector3 vel2 = p_body2 ? p_body2->get_linear_velocity() + p_body2->get_angular_velocity().cross(rel2) : Vector3();
	const real_t inv_mass2 = p_body2 ? p_body2->get_inverse_mass() : 0;
	const real_t rel_vel = p_normal.dot(vel1 - vel2);
	// The chassis answers an impulse at the contact by moving and by turning.
	// Sized for its mass alone, the impulses of the wheels in front of and
	// behind the centre overturn a short chassis's yaw, a little further at
	// each step, until the tyres slip: the car then turns in place.
	const double denominator = 1.0 / double(mass) + double(inv_mass2) + double(_turning_inverse_mass(p_state, rel1, p_normal));
	// At a sliding speed of 2 and a denominator of 0.04 the impulse is -0.4 * 2 / 0.04 = -20,
	// which changes the speed by -0.8.
	r_impulse = denominator == 0 ? 0 : real_t(-0.4) * rel_vel * real_t(1.0 / denominator);
}

// The impulse that brakes one wheel's rolling, kept within plus or minus max_impulse. The count
// divides, so it must be at least 1; the caller asks only for wheels in contact, which are
// themselves counted.
real_t VehicleBody::_calc_rolling_friction(btVehicleWheelContactPoint &p_contact, int p_wheels_on_ground) {
	const Vector3 rel1 = p_contact.position - p_contact.state->get_transform().origin;
	const Vector3 rel2 = p_contact.ground_body ? p_contact.position - p_contact.ground_body->get_global_transform().origin : Vector3();
	const Vector3 vel1 = p_contact.state->get_linear_velocity() + p_contact.state->get_angular_velocity().cross(rel1);
	const Vector3 vel2 = p_contact.ground_body ? p_contact.ground_body->get_linear_velocity() + p_contact.ground_body->get_angular_velocity().cross(rel2) : Vector3();
	// Each wheel on the ground stops its share of the motion: wheels that
	// each stopped all of it would together throw the chassis back past rest,
	// further at every step, and a braked car would never come to a stop.
	const real_t j = -(p_contact.direction.dot(vel1 - vel2)) * p_contact.effective_mass / real_t(p_wheels_on_ground);
	if (j < -p_contact.max_impulse)
		return -p_contact.max_impulse;
	return MIN(p_contact.max_impulse, j);
}

// Works in separate passes: side impulses, forward impulses with the grip limit, scaling, then
// application. The second pass needs the full count of touching wheels from the first, and
// applying last lets every wheel be solved from the same chassis motion.
void VehicleBody::_update_friction(PhysicsDirectBodyState *p_state) {
	const int count = wheels.size();
	if (count == 0)
		return;
	// The arrays are members so their storage can be reused between steps; the pointers are taken
	// after resizing, which may move the data.
	forward_dirs.resize(count);
	axles.resize(count);
	forward_impulses.resize(count);
	side_impulses.resize(count);
	Vector3 *fwd = forward_dirs.ptr();
	Vector3 *axle = axles.ptr();
	real_t *fwd_imp = forward_impulses.ptr();
	real_t *side_imp = side_impulses.ptr();
	VehicleWheel *const *w = wheels.ptr();
	const real_t step = p_state->get_step();

	// Wheels in the air are skipped below, and the last pass applies whatever is not 0, so
	// leftovers from the previous step must go.
	for (int i = 0; i < count; i++) {
		fwd_imp[i] = 0;
		side_imp[i] = 0;
	}

	// Side impulses: the ground's resistance across each touching wheel.
	int wheels_on_ground = 0;
	for (int i = 0; i < count; i++) {
		const VehicleWheel::RaycastInfo &ri = w[i]->raycast_info;
		if (!ri.in_contact)
			continue;
		wheels_on_ground++;
		const Vector3 &n = ri.contact_normal;
		axle[i] = w[i]->world_transform.basis.get_axis(0);
		// Takes the part along the normal out of the axle so that it lies in the ground plane; the
		// cross product then gives a rolling direction in that plane too.
		axle[i] -= n * axle[i].dot(n);
		axle[i].normalize();
		fwd[i] = n.cross(axle[i]).normalized();
		_resolve_single_bilateral(p_state, ri.contact_point, ri.ground_body, ri.contact_point, axle[i], side_imp[i]);
	}

	// Engine or rolling impulses, and how far each wheel slips.
	const real_t side_factor = 1;
	const real_t fwd_factor = 0.5;
	bool sliding = false;
	for (int i = 0; i < count; i++) {
		VehicleWheel &wheel = *w[i];
		const VehicleWheel::RaycastInfo &ri = wheel.raycast_info;
		real_t rolling = 0;
		if (ri.in_contact) {
			if (engine_force != 0) {
				// With the axle along +X and the ground facing +Y, fwd points along -Z. The minus
				// sign therefore makes a positive engine force push the chassis towards +Z, the
				// direction the spin at the end of the step also counts as forward.
				rolling = -engine_force * step;
			} else {
				// The brake is heard only while the engine force is 0. The larger of the wheel's
				// and the vehicle's setting caps the impulse of one step.
				const real_t max_imp = MAX(wheel.wheel_brake, brake);
				btVehicleWheelContactPoint contact(p_state, ri.ground_body, ri.contact_point, fwd[i], max_imp);
				rolling = _calc_rolling_friction(contact, wheels_on_ground);
			}
		}
		fwd_imp[i] = 0;
		wheel.skid_factor = 1;
		if (ri.in_contact) {
			// The grip limit grows with the load on the wheel. The forward impulse counts by half
			// against it: with load 100, friction slip 10.5 and step 0.01 the limit is 10.5, and
			// impulses of 20 forward and 10 sideways measure 14.14, for a skid factor of about
			// 0.74.
			const real_t limit = wheel.suspension_force * wheel.friction_slip * step;
			fwd_imp[i] = rolling;
			const real_t x = fwd_imp[i] * fwd_factor;
			const real_t y = side_imp[i] * side_factor;
			const real_t sq = x * x + y * y;
			if (sq > limit * limit) {
				sliding = true;
				wheel.skid_factor *= real_t(double(limit) / std::sqrt(double(sq)));
			}
		}
	}

	if (sliding) {
		for (int i = 0; i < count; i++) {
			if (side_imp[i] != 0 && w[i]->skid_factor < 1) {
				// Both impulses shrink by the same factor, which keeps their direction and brings
				// the weighted sum back to the limit.
				fwd_imp[i] *= w[i]->skid_factor;
				side_imp[i] *= w[i]->skid_factor;
			}
		}
	}

	// Apply them; the side impulse acts nearer the chassis's height to roll it less.
	for (int i = 0; i < count; i++) {
		const VehicleWheel &wheel = *w[i];
		const Transform chassis = p_state->get_transform();
		Vector3 rel = wheel.raycast_info.contact_point - chassis.origin;
		if (fwd_imp[i] != 0)
			p_state->apply_impulse(rel, fwd[i] * fwd_imp[i]);
		if (side_imp[i] != 0) {
			const Vector3 side = axle[i] * side_imp[i];
			const Vector3 up = chassis.basis.get_axis(1);
			// Only the height of the lever arm shrinks: at a roll influence of 0.1, a contact 1
			// unit below the origin acts as if 0.1 below. The forward impulse has already used the
			// full arm.
			rel -= up * (up.dot(rel) * (1 - wheel.roll_influence));
			p_state->apply_impulse(rel, side);
		}
	}
}

void VehicleBody::_direct_state_changed(Object *p_state) {
	PhysicsDirectBodyState *state = p_state ? p_state->cast_to<PhysicsDirectBodyState>() : nullptr;
	if (!state)
		return;

	// This transform comes from the simulation, so the node takes it with its own transform
	// notification held off, then listens again for later moves.
	set_ignore_transform_notification(true);
	set_global_transform(state->get_transform());
	set_ignore_transform_notification(false);

	const real_t step = state->get_step();
	const int count = wheels.size();

	// Poses first, rays second: the poses use the last step's lengths and the friction stage needs
	// the new axles.
	for (int i = 0; i < count; i++)
		_update_wheel(i, state);

	for (int i = 0; i < count; i++) {
		_ray_cast(i, state);
		// The wheel is a child of the chassis, so its world pose is brought back into chassis
		// space.
		wheels[i]->set_transform(state->get_transform().inverse() * wheels[i]->world_transform);
	}

	_update_suspension(state);

	for (int i = 0; i < count; i++) {
		const VehicleWheel &wheel = *wheels[i];
		real_t force = wheel.suspension_force;
		// The cap applies to a local copy; the grip limit in _update_friction reads the uncapped
		// force. A wheel in the air has force 0 and adds nothing.
		if (force > wheel.suspension_max_force)
			force = wheel.suspension_max_force;
		const Vector3 impulse = wheel.raycast_info.contact_normal * force * step;
		state->apply_impulse(wheel.raycast_info.contact_point - state->get_transform().origin, impulse);
	}

	_update_friction(state);

	for (int i = 0; i < count; i++) {
		VehicleWheel &wheel = *wheels[i];
		const Transform chassis = state->get_transform();
		// The spin follows the chassis's speed at the attachment point, along its own Z axis laid
		// into the ground plane. At speed 10, step 0.01 and radius 0.5 the wheel turns 0.2
		// radians.
		const Vector3 rel = wheel.raycast_info.hard_point - chassis.origin;
		const Vector3 vel = state->get_linear_velocity() + state->get_angular_velocity().cross(rel);
		if (wheel.raycast_info.in_contact) {
			const Vector3 &n = wheel.raycast_info.contact_normal;
			Vector3 fwd = chassis.basis.get_axis(2);
			fwd -= n * fwd.dot(n);
			// A wheel of radius 0 would spin infinitely fast: it does not spin.
			wheel.delta_rotation = wheel.radius == 0 ? 0 : fwd.dot(vel) * step / wheel.radius;
		}
		wheel.rotation += wheel.delta_rotation;
		// A wheel that has left the ground keeps its last turn per step, fading by 1% each time;
		// in contact the value is computed afresh.
		wheel.delta_rotation *= real_t(0.99);
	}

	linear_velocity = state->get_linear_velocity();
}

void VehicleBody::set_mass(real_t p_mass) {
	ERR_FAIL_NOT_FINITE(p_mass);
	// The side friction divides by the mass, so 0 must not get in. A refused value leaves both the
	// field and the server as they were.
	ERR_FAIL_COND_SQUEEZED(p_mass <= 0);
	ERR_FAIL_COND(!physics_within_bound(p_mass));
	// The suspension and side friction read this copy, so it has to stay equal to the server's
	// value.
	mass = p_mass;
	PhysicsServer::get_singleton()->body_set_param(get_rid(), PhysicsServer::BODY_PARAM_MASS, p_mass);
}

// The server takes no friction below 0, which would push the chassis along
// what it presses.
void VehicleBody::set_friction(real_t p_friction) {
	ERR_FAIL_NOT_FINITE(p_friction);
	ERR_FAIL_COND_SQUEEZED(p_friction < 0);
	ERR_FAIL_COND(!physics_within_bound(p_friction));
	// This is the friction of the chassis body itself; the grip of the tyres comes from each
	// wheel's friction_slip.
	friction = p_friction;
	PhysicsServer::get_singleton()->body_set_param(get_rid(), PhysicsServer::BODY_PARAM_FRICTION, p_friction);
}

void VehicleBody::_bind_methods() {
	ObjectTypeDB::bind_method("set_engine_force", &VehicleBody::set_engine_force);
	ObjectTypeDB::bind_method("get_engine_force", &VehicleBody::get_engine_force);
	ObjectTypeDB::bind_method("set_brake", &VehicleBody::set_brake);
	ObjectTypeDB::bind_method("get_brake", &VehicleBody::get_brake);
	ObjectTypeDB::bind_method("set_steering", &VehicleBody::set_steering);
	ObjectTypeDB::bind_method("get_steering", &VehicleBody::get_steering);
	ObjectTypeDB::bind_method("set_mass", &VehicleBody::set_mass);
	ObjectTypeDB::bind_method("get_mass", &VehicleBody::get_mass);
	ObjectTypeDB::bind_method("set_friction", &VehicleBody::set_friction);
	ObjectTypeDB::bind_method("get_friction", &VehicleBody::get_friction);
	ObjectTypeDB::bind_method("get_linear_velocity", &VehicleBody::get_linear_velocity);
	// Bound because the constructor hands this method to the physics server by name.
	ObjectTypeDB::bind_method("_direct_state_changed", &VehicleBody::_direct_state_changed);

	ObjectTypeDB::add_property("VehicleBody", PropertyInfo(Variant::REAL, "motion/engine_force", PROPERTY_HINT_RANGE, "0.00,1024.0,0.01"), "set_engine_force", "get_engine_force");
	ObjectTypeDB::add_property("VehicleBody", PropertyInfo(Variant::REAL, "motion/brake", PROPERTY_HINT_RANGE, "0.0,1.0,0.01"), "set_brake", "get_brake");
	ObjectTypeDB::add_property("VehicleBody", PropertyInfo(Variant::REAL, "motion/steering", PROPERTY_HINT_RANGE, "-180,180.0,0.01"), "set_steering", "get_steering");
	ObjectTypeDB::add_property("VehicleBody", PropertyInfo(Variant::REAL, "body/mass", PROPERTY_HINT_RANGE, "0.01,65536,0.01"), "set_mass", "get_mass");
	ObjectTypeDB::add_property("VehicleBody", PropertyInfo(Variant::REAL, "body/friction", PROPERTY_HINT_RANGE, "0.01,1,0.01"), "set_friction", "get_friction");
}

VehicleBody::VehicleBody()
    : PhysicsBody(PhysicsServer::BODY_MODE_RIGID) {
	// Keeps the wheels' rays from hitting the vehicle's own body.
	ray_exclusions.insert(get_rid());
	PhysicsServer::get_singleton()->body_set_force_integration_callback(get_rid(), this, "_direct_state_changed", Variant());
	// The field already holds 40; the call is what tells the server.
	set_mass(40);
}
