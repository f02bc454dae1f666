/* 3D bodies: modes, parameters, states, inertia, the per-step integration
 * and sleep test, contact reports and the direct body state. */
#include "servers/physics/body_sw.h"

#include "core/sort.h"
#include "servers/physics/space_sw.h"

void BodySW::_place(const Transform &p_transform) {
	_set_transform(p_transform);
	_set_inv_transform(p_transform.affine_inverse());
	_update_shapes();
}

void BodySW::_update_inertia() {
	if (get_space() && !inertia_update_entry.in_list())
		get_space()->body_add_to_inertia_update_list(&inertia_update_entry);
}

void BodySW::_shapes_changed() {
	_update_inertia();
}

void BodySW::_update_inertia_tensor() {
	Matrix3 basis = get_transform().basis;
	inverse_inertia_tensor = basis.scaled(inverse_inertia) * basis.transposed();
}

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
				inertia += get_shape(i)->get_moment_of_inertia(share) + Vector3(r2 - r.x * r.x, r2 - r.y * r.y, r2 - r.z * r.z) * share;
			}
			// An axis without inertia is not turned about (a zero component
			// would make the tensor NaN).
			for (int i = 0; i < 3; i++)
				inverse_inertia[i] = inertia[i] > 0 ? 1 / inertia[i] : 0;
			inverse_mass = mass != 0 ? 1 / mass : 0;
		} break;
		case PhysicsServer::BODY_MODE_CHARACTER:
			inverse_inertia = Vector3();
			inverse_mass = 1 / mass;
			break;
		default:
			inverse_inertia = Vector3();
			inverse_mass = 0;
			break;
	}
	_update_inertia_tensor();
}

void BodySW::set_active(bool p_active) {
	if (active == p_active)
		return;
	active = p_active;
	if (!get_space())
		return;
	if (!p_active) {
		if (active_list_entry.in_list())
			get_space()->body_remove_from_active_list(&active_list_entry);
	} else if (mode != PhysicsServer::BODY_MODE_STATIC && !active_list_entry.in_list()) {
		get_space()->body_add_to_active_list(&active_list_entry);
	}
}

void BodySW::set_param(PhysicsServer::BodyParameter p_param, real_t p_value) {
	switch (p_param) {
		case PhysicsServer::BODY_PARAM_BOUNCE: bounce = p_value; break;
		case PhysicsServer::BODY_PARAM_FRICTION: friction = p_value; break;
		case PhysicsServer::BODY_PARAM_MASS:
			ERR_FAIL_COND_SQUEEZED(p_value <= 0);
			mass = p_value;
			_update_inertia();
			break;
		case PhysicsServer::BODY_PARAM_GRAVITY_SCALE: gravity_scale = p_value; break;
		case PhysicsServer::BODY_PARAM_LINEAR_DAMP: linear_damp = p_value; break;
		case PhysicsServer::BODY_PARAM_ANGULAR_DAMP: angular_damp = p_value; break;
		default: break;
	}
}

real_t BodySW::get_param(PhysicsServer::BodyParameter p_param) const {
	switch (p_param) {
		case PhysicsServer::BODY_PARAM_BOUNCE: return bounce;
		case PhysicsServer::BODY_PARAM_FRICTION: return friction;
		case PhysicsServer::BODY_PARAM_MASS: return mass;
		case PhysicsServer::BODY_PARAM_GRAVITY_SCALE: return gravity_scale;
		case PhysicsServer::BODY_PARAM_LINEAR_DAMP: return linear_damp;
		case PhysicsServer::BODY_PARAM_ANGULAR_DAMP: return angular_damp;
		default: return 0;
	}
}

void BodySW::set_mode(PhysicsServer::BodyMode p_mode) {
	PhysicsServer::BodyMode prev = mode;
	mode = p_mode;
	switch (p_mode) {
		case PhysicsServer::BODY_MODE_STATIC:
		case PhysicsServer::BODY_MODE_KINEMATIC:
			_set_inv_transform(get_transform().affine_inverse());
			inverse_mass = 0;
			_set_static(p_mode == PhysicsServer::BODY_MODE_STATIC);
			set_active(p_mode == PhysicsServer::BODY_MODE_KINEMATIC && !contacts.empty());
			linear_velocity = Vector3();
			angular_velocity = Vector3();
			if (p_mode == PhysicsServer::BODY_MODE_KINEMATIC && prev != p_mode)
				teleport_on_next_transform = true;
			break;
		case PhysicsServer::BODY_MODE_RIGID:
		case PhysicsServer::BODY_MODE_CHARACTER:
			inverse_mass = mass > 0 ? real_t(1.0 / double(mass)) : 0;
			_set_static(false);
			break;
		default:
			break;
	}
	_update_inertia();
}

void BodySW::set_state(PhysicsServer::BodyState p_state, const Variant &p_value) {
	switch (p_state) {
		case PhysicsServer::BODY_STATE_TRANSFORM: {
			if (mode == PhysicsServer::BODY_MODE_KINEMATIC) {
				target_transform = p_value;
				set_active(true);
				if (teleport_on_next_transform) {
					_place(p_value);
					teleport_on_next_transform = false;
				}
			} else if (mode == PhysicsServer::BODY_MODE_STATIC) {
				_place(p_value);
				wakeup_neighbours();
			} else {
				Transform t = p_value;
				t.orthonormalize();
				target_transform = get_transform();
				if (target_transform == t)
					return;
				_set_transform(t);
				_set_inv_transform(t.inverse());
				_update_shapes();
			}
			wake_up();
		} break;
		case PhysicsServer::BODY_STATE_LINEAR_VELOCITY:
			linear_velocity = p_value;
			wake_up();
			break;
		case PhysicsServer::BODY_STATE_ANGULAR_VELOCITY:
			angular_velocity = p_value;
			wake_up();
			break;
		case PhysicsServer::BODY_STATE_SLEEPING:
			if (mode == PhysicsServer::BODY_MODE_STATIC || mode == PhysicsServer::BODY_MODE_KINEMATIC)
				break;
			if (bool(p_value)) {
				linear_velocity = Vector3();
				angular_velocity = Vector3();
				set_active(false);
			} else {
				set_active(true);
			}
			break;
		case PhysicsServer::BODY_STATE_CAN_SLEEP:
			can_sleep = p_value;
			if (mode == PhysicsServer::BODY_MODE_RIGID && !active && !can_sleep)
				set_active(true);
			break;
		default:
			break;
	}
}

Variant BodySW::get_state(PhysicsServer::BodyState p_state) const {
	switch (p_state) {
		case PhysicsServer::BODY_STATE_TRANSFORM: return get_transform();
		case PhysicsServer::BODY_STATE_LINEAR_VELOCITY: return linear_velocity;
		case PhysicsServer::BODY_STATE_ANGULAR_VELOCITY: return angular_velocity;
		case PhysicsServer::BODY_STATE_SLEEPING: return !active;
		case PhysicsServer::BODY_STATE_CAN_SLEEP: return can_sleep;
		default: return Variant();
	}
}

void BodySW::set_space(SpaceSW *p_space) {
	if (get_space()) {
		if (inertia_update_entry.in_list())
			get_space()->body_remove_from_inertia_update_list(&inertia_update_entry);
		if (active_list_entry.in_list())
			get_space()->body_remove_from_active_list(&active_list_entry);
		if (state_query_entry.in_list())
			get_space()->body_remove_from_state_query_list(&state_query_entry);
	}
	_set_space(p_space);
	if (get_space()) {
		_update_inertia();
		if (active && mode != PhysicsServer::BODY_MODE_STATIC)
			get_space()->body_add_to_active_list(&active_list_entry);
	}
	just_entered_space = true;
}

void BodySW::add_area(AreaSW *p_area) {
	AreaCMP cmp(p_area);
	int index = areas.find(cmp);
	if (index >= 0) {
		areas[index].use_count++;
		return;
	}
	int at = 0;
	while (at < areas.size() && !(cmp < areas[at]))
		at++;
	areas.insert(at, cmp);
}

void BodySW::remove_area(AreaSW *p_area) {
	int index = areas.find(AreaCMP(p_area));
	if (index < 0)
		return;
	if (--areas[index].use_count < 1)
		areas.remove(index);
}

void BodySW::_area_gravity_and_damping(const AreaSW *p_area) {
	real_t g = p_area->get_gravity();
	if (p_area->is_gravity_point()) {
		Vector3 v = p_area->get_transform().xform(p_area->get_gravity_vector()) - get_transform().origin;
		real_t d = v.length();
		if (d > 0) {
			if (p_area->get_gravity_distance_scale() > 0)
				total_gravity += (v / d) * real_t(g / Math::pow(double(d * p_area->get_gravity_distance_scale() + 1), 2.0));
			else
				total_gravity += (v / d) * g;
		}
	} else {
		total_gravity += p_area->get_gravity_vector() * g;
	}
	total_linear_damp += p_area->get_linear_damp();
	total_angular_damp += p_area->get_angular_damp();
}

void BodySW::integrate_forces(real_t p_step) {
	if (mode == PhysicsServer::BODY_MODE_STATIC)
		return;
	AreaSW *def_area = get_space()->get_default_area();
	ERR_FAIL_COND(!def_area);

	total_gravity = Vector3();
	total_linear_damp = 0;
	total_angular_damp = 0;

	bool stopped = false;
	if (!areas.empty()) {
		// In place and stable enough: the list is kept ordered on insert.
		SortArray<AreaCMP> sorter;
		sorter.sort(areas.ptr(), areas.size());
		for (int i = areas.size() - 1; i >= 0 && !stopped; i--) {
			const AreaSW *area = areas[i].area;
			switch (area->get_space_override_mode()) {
				case PhysicsServer::AREA_SPACE_OVERRIDE_COMBINE:
				case PhysicsServer::AREA_SPACE_OVERRIDE_COMBINE_REPLACE:
					_area_gravity_and_damping(area);
					stopped = area->get_space_override_mode() == PhysicsServer::AREA_SPACE_OVERRIDE_COMBINE_REPLACE;
					break;
				case PhysicsServer::AREA_SPACE_OVERRIDE_REPLACE:
				case PhysicsServer::AREA_SPACE_OVERRIDE_REPLACE_COMBINE:
					total_gravity = Vector3();
					total_linear_damp = 0;
					total_angular_damp = 0;
					_area_gravity_and_damping(area);
					stopped = area->get_space_override_mode() == PhysicsServer::AREA_SPACE_OVERRIDE_REPLACE;
					break;
				default:
					break;
			}
		}
	}
	if (!stopped)
		_area_gravity_and_damping(def_area);
	total_gravity *= gravity_scale;
	if (angular_damp >= 0)
		total_angular_damp = angular_damp;
	if (linear_damp >= 0)
		total_linear_damp = linear_damp;

	Vector3 motion;
	bool sweep = false;
	if (mode == PhysicsServer::BODY_MODE_KINEMATIC) {
		real_t inv = 1 / p_step;
		motion = target_transform.origin - get_transform().origin;
		linear_velocity = motion * inv;
		Matrix3 rot = target_transform.basis.orthonormalized().transposed() * get_transform().basis.orthonormalized();
		Vector3 axis;
		real_t angle = 0;
		rot.get_axis_and_angle(axis, angle);
		axis.normalize();
		angular_velocity = axis * (angle * inv);
		sweep = true;
	} else {
		if (!omit_force_integration && !just_entered_space) {
			real_t ld = MAX(1 - p_step * total_linear_damp, real_t(0));
			real_t ad = MAX(1 - p_step * total_angular_damp, real_t(0));
			linear_velocity = linear_velocity * ld + (total_gravity * mass + applied_force) * (inverse_mass * p_step);
			angular_velocity = angular_velocity * ad + inverse_inertia_tensor.xform(applied_torque) * p_step;
		}
		if (continuous_collision_detection) {
			motion = linear_velocity * p_step;
			sweep = true;
		}
	}

	applied_force = Vector3();
	applied_torque = Vector3();
	just_entered_space = false;
	bias_linear_velocity = Vector3();
	bias_angular_velocity = Vector3();
	if (sweep)
		_update_shapes_with_motion(motion);
	contact_count = 0;
}

void BodySW::integrate_velocities(real_t p_step) {
	if (mode == PhysicsServer::BODY_MODE_STATIC)
		return;
	if (force_integration_callback.is_set() && !state_query_entry.in_list())
		get_space()->body_add_to_state_query_list(&state_query_entry);

	if (mode == PhysicsServer::BODY_MODE_KINEMATIC) {
		// The sweep of integrate_forces already covered the path.
		_set_transform(target_transform);
		_set_inv_transform(target_transform.affine_inverse());
		if (contacts.empty() && linear_velocity == Vector3() && angular_velocity == Vector3())
			set_active(false);
		return;
	}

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
	if (a != 0) {
		// The axis-and-angle constructor turns by the negated angle.
		t.basis = Matrix3(w / a, -a * p_step) * t.basis;
		t.orthonormalize();
	}
	t.origin += (linear_velocity + bias_linear_velocity) * p_step;
	_set_transform(t);
	_set_inv_transform(t.inverse());
	_update_shapes_if_outgrown();
	_update_inertia_tensor();
}

bool BodySW::sleep_test(real_t p_step) {
	if (mode == PhysicsServer::BODY_MODE_STATIC || mode == PhysicsServer::BODY_MODE_KINEMATIC)
		return true;
	if (mode == PhysicsServer::BODY_MODE_CHARACTER)
		return !active;
	if (!can_sleep)
		return false;
	const SpaceSW *space = get_space();
	real_t lin = space->get_body_linear_velocity_sleep_threshold();
	if (Math::abs(angular_velocity.length()) < space->get_body_angular_velocity_sleep_threshold() && linear_velocity.length_squared() < lin * lin) {
		still_time += p_step;
		return still_time > space->get_body_time_to_sleep();
	}
	still_time = 0;
	return false;
}

void BodySW::wakeup_neighbours() {
	for (const ConstraintMap::Element *E = constraint_map.front(); E; E = E->next()) {
		const ConstraintSW *c = E->key();
		BodySW **bodies = c->get_bodies();
		for (int i = 0; i < c->get_body_count(); i++) {
			if (i == E->get())
				continue;
			BodySW *other = bodies[i];
			if (other->mode == PhysicsServer::BODY_MODE_RIGID && !other->active)
				other->set_active(true);
		}
	}
}

void BodySW::set_max_contacts_reported(int p_size) {
	// A script passes the count; a negative one sizes nothing.
	ERR_FAIL_COND(p_size < 0);
	contacts.resize(p_size);
	contact_count = 0;
	if (mode == PhysicsServer::BODY_MODE_KINEMATIC && p_size)
		set_active(true);
}

void BodySW::report_contact(const Vector3 &p_local_pos, const Vector3 &p_local_normal, real_t p_depth, int p_local_shape, const Vector3 &p_collider_pos, int p_collider_shape, uint32_t p_collider_instance_id, const RID &p_collider, const Vector3 &p_collider_velocity_at_pos) {
	int n = contacts.size();
	if (n == 0)
		return;
	Contact *c = contacts.ptr();
	int idx;
	if (contact_count < n) {
		idx = contact_count++;
	} else {
		idx = 0;
		real_t least = c[0].depth;
		for (int i = 1; i < n; i++) {
			if (c[i].depth < least) {
				least = c[i].depth;
				idx = i;
			}
		}
		if (!(p_depth > least))
			return;
	}
	c[idx].local_pos = p_local_pos;
	c[idx].local_normal = p_local_normal;
	c[idx].depth = p_depth;
	c[idx].local_shape = p_local_shape;
	c[idx].collider_pos = p_collider_pos;
	c[idx].collider_shape = p_collider_shape;
	c[idx].collider_instance_id = p_collider_instance_id;
	c[idx].collider = p_collider;
	c[idx].collider_velocity_at_pos = p_collider_velocity_at_pos;
}

void BodySW::set_force_integration_callback(Object *p_receiver, const StringName &p_method, const Variant &p_user_data) {
	force_integration_callback.set(p_receiver, p_method);
	force_integration_user_data = force_integration_callback.is_set() ? p_user_data : Variant();
	if (!force_integration_callback.is_set() && state_query_entry.in_list() && get_space())
		get_space()->body_remove_from_state_query_list(&state_query_entry);
}

void BodySW::call_queries() {
	if (!force_integration_callback.is_set())
		return;
	if (!force_integration_callback.get_receiver()) {
		set_force_integration_callback(nullptr, StringName());
		return;
	}
	if (PhysicsDirectBodyStateSW::singleton)
		PhysicsDirectBodyStateSW::singleton->body = this;
	// The call works on copies: the receiver may free this body.
	PhysicsCallback callback = force_integration_callback;
	Variant user_data = force_integration_user_data;
	callback.call_force_integration(PhysicsDirectBodyStateSW::singleton, user_data);
}

BodySW::BodySW()
    : CollisionObjectSW(TYPE_BODY), active_list_entry(this), inertia_update_entry(this), state_query_entry(this) {
	_set_static(false);
}

BodySW::~BodySW() {
	// A state object kept by a script must not reach a freed body.
	if (PhysicsDirectBodyStateSW::singleton && PhysicsDirectBodyStateSW::singleton->body == this)
		PhysicsDirectBodyStateSW::singleton->body = nullptr;
	if (get_space())
		set_space(nullptr);
}

/* The direct body state. */

PhysicsDirectBodyStateSW *PhysicsDirectBodyStateSW::singleton = nullptr;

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
void PhysicsDirectBodyStateSW::set_linear_velocity(const Vector3 &p_velocity) {
	ERR_FAIL_COND(!body);
	body->set_linear_velocity(p_velocity);
}
Vector3 PhysicsDirectBodyStateSW::get_linear_velocity() const {
	BODY_OR(Vector3());
	return body->get_linear_velocity();
}
void PhysicsDirectBodyStateSW::set_angular_velocity(const Vector3 &p_velocity) {
	ERR_FAIL_COND(!body);
	body->set_angular_velocity(p_velocity);
}
Vector3 PhysicsDirectBodyStateSW::get_angular_velocity() const {
	BODY_OR(Vector3());
	return body->get_angular_velocity();
}
void PhysicsDirectBodyStateSW::set_transform(const Transform &p_transform) {
	ERR_FAIL_COND(!body);
	body->set_state(PhysicsServer::BODY_STATE_TRANSFORM, p_transform);
}
Transform PhysicsDirectBodyStateSW::get_transform() const {
	BODY_OR(Transform());
	return body->get_transform();
}
void PhysicsDirectBodyStateSW::add_force(const Vector3 &p_force, const Vector3 &p_pos) {
	ERR_FAIL_COND(!body);
	body->add_force(p_force, p_pos);
}
void PhysicsDirectBodyStateSW::apply_impulse(const Vector3 &p_pos, const Vector3 &p_j) {
	ERR_FAIL_COND(!body);
	body->apply_impulse(p_pos, p_j);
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
	ERR_FAIL_COND_V(!space, nullptr);
	return space->get_direct_state();
}

PhysicsDirectBodyStateSW::PhysicsDirectBodyStateSW() {
	singleton = this;
}

PhysicsDirectBodyStateSW::~PhysicsDirectBodyStateSW() {
	if (singleton == this)
		singleton = nullptr;
}
