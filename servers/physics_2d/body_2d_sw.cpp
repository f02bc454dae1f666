/* The body's modes, parameters and states, its mass properties, the
 * integration of its forces and velocities, its sleep rule, its overriding
 * areas and reported contacts, its force-integration callback, and the
 * direct body state that callback receives. */
#include "servers/physics_2d/body_2d_sw.h"

#include "core/sort.h"
#include "servers/physics_2d/space_2d_sw.h"

// Deeper than any stored contact: the first one replaces it.
static constexpr double NO_DEPTH_YET = 1e20;

void Body2DSW::_update_inertia() {
	if (!user_inertia && get_space() && !inertia_update_entry.in_list())
		get_space()->body_add_to_inertia_update_list(&inertia_update_entry);
}

void Body2DSW::update_inertias() {
	switch (mode) {
		case Physics2DServer::BODY_MODE_STATIC:
		case Physics2DServer::BODY_MODE_KINEMATIC: {
			inverse_inertia = 0;
			inverse_mass = 0;
		} break;
		case Physics2DServer::BODY_MODE_CHARACTER: {
			inverse_inertia = 0;
			inverse_mass = 1.0 / mass;
		} break;
		case Physics2DServer::BODY_MODE_RIGID: {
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
			for (int i = 0; i < count; i++) {
				real_t area = get_shape_aabb(i).get_area();
				real_t mass_share = equal_shares ? mass / count : area * ((1.0f / total_area) * mass);
				Vector2 scale = get_shape_transform(i).get_scale();
				Vector2 offset = get_shape_transform(i).get_origin();
				inertia += get_shape(i)->get_moment_of_inertia(mass_share, scale) + mass_share * offset.length_squared();
			}
			inverse_inertia = inertia != 0 ? 1.0f / inertia : 0;
			inverse_mass = mass != 0 ? 1.0f / mass : 0;
		} break;
	}
}

void Body2DSW::set_active(bool p_active) {
	if (active == p_active)
		return;
	active = p_active;
	if (!p_active) {
		if (get_space() && active_list_entry.in_list())
			get_space()->body_remove_from_active_list(&active_list_entry);
	} else {
		if (mode == Physics2DServer::BODY_MODE_STATIC)
			return;
		if (get_space() && !active_list_entry.in_list())
			get_space()->body_add_to_active_list(&active_list_entry);
	}
}

void Body2DSW::set_param(Physics2DServer::BodyParameter p_param, real_t p_value) {
	switch (p_param) {
		case Physics2DServer::BODY_PARAM_BOUNCE: bounce = p_value; break;
		case Physics2DServer::BODY_PARAM_FRICTION: friction = p_value; break;
		case Physics2DServer::BODY_PARAM_MASS: {
			ERR_FAIL_COND_SQUEEZED(p_value <= 0);
			mass = p_value;
			_update_inertia();
		} break;
		case Physics2DServer::BODY_PARAM_INERTIA: {
			if (p_value <= 0) {
				user_inertia = false;
				_update_inertia();
			} else {
				user_inertia = true;
				inverse_inertia = 1.0 / p_value;
			}
		} break;
		case Physics2DServer::BODY_PARAM_GRAVITY_SCALE: gravity_scale = p_value; break;
		case Physics2DServer::BODY_PARAM_LINEAR_DAMP: linear_damp = p_value; break;
		case Physics2DServer::BODY_PARAM_ANGULAR_DAMP: angular_damp = p_value; break;
		default: break;
	}
}

real_t Body2DSW::get_param(Physics2DServer::BodyParameter p_param) const {
	switch (p_param) {
		case Physics2DServer::BODY_PARAM_BOUNCE: return bounce;
		case Physics2DServer::BODY_PARAM_FRICTION: return friction;
		case Physics2DServer::BODY_PARAM_MASS: return mass;
		case Physics2DServer::BODY_PARAM_INERTIA: return inverse_inertia == 0 ? 0 : real_t(1.0 / double(inverse_inertia));
		case Physics2DServer::BODY_PARAM_GRAVITY_SCALE: return gravity_scale;
		case Physics2DServer::BODY_PARAM_LINEAR_DAMP: return linear_damp;
		case Physics2DServer::BODY_PARAM_ANGULAR_DAMP: return angular_damp;
		default: break;
	}
	return 0;
}

void Body2DSW::set_mode(Physics2DServer::BodyMode p_mode) {
	Physics2DServer::BodyMode prev = mode;
	mode = p_mode;
	switch (p_mode) {
		case Physics2DServer::BODY_MODE_STATIC:
		case Physics2DServer::BODY_MODE_KINEMATIC: {
			_set_inv_transform(get_transform().affine_inverse());
			inverse_mass = 0;
			_set_static(p_mode == Physics2DServer::BODY_MODE_STATIC);
			set_active(p_mode == Physics2DServer::BODY_MODE_KINEMATIC && !contacts.empty());
			linear_velocity = Vector2();
			angular_velocity = 0;
			if (p_mode == Physics2DServer::BODY_MODE_KINEMATIC && prev != p_mode)
				first_time_kinematic = true;
		} break;
		case Physics2DServer::BODY_MODE_RIGID:
		case Physics2DServer::BODY_MODE_CHARACTER: {
			inverse_mass = mass > 0 ? real_t(1.0 / double(mass)) : 0;
			_set_static(false);
		} break;
	}
	_update_inertia();
}

void Body2DSW::_shapes_changed() {
	_update_inertia();
	wakeup_neighbours();
}

void Body2DSW::set_state(Physics2DServer::BodyState p_state, const Variant &p_value) {
	switch (p_state) {
		case Physics2DServer::BODY_STATE_TRANSFORM: {
			if (mode == Physics2DServer::BODY_MODE_KINEMATIC) {
				new_transform = p_value;
				set_active(true);
				if (first_time_kinematic) {
					_set_transform(p_value);
					_set_inv_transform(get_transform().affine_inverse());
					first_time_kinematic = false;
				}
			} else if (mode == Physics2DServer::BODY_MODE_STATIC) {
				_set_transform(p_value);
				_set_inv_transform(get_transform().affine_inverse());
				wakeup_neighbours();
			} else {
				Matrix32 t = p_value;
				t.orthonormalize();
				new_transform = get_transform();
				// The same transform again is no change and wakes nothing.
				if (new_transform == t)
					break;
				_set_transform(t);
				_set_inv_transform(get_transform().inverse());
			}
			wake_up();
		} break;
		case Physics2DServer::BODY_STATE_LINEAR_VELOCITY: {
			linear_velocity = p_value;
			wake_up();
		} break;
		case Physics2DServer::BODY_STATE_ANGULAR_VELOCITY: {
			angular_velocity = p_value;
			wake_up();
		} break;
		case Physics2DServer::BODY_STATE_SLEEPING: {
			if (mode == Physics2DServer::BODY_MODE_STATIC || mode == Physics2DServer::BODY_MODE_KINEMATIC)
				break;
			bool sleeping = p_value;
			if (sleeping) {
				linear_velocity = Vector2();
				angular_velocity = 0;
				set_active(false);
			} else {
				set_active(true);
			}
		} break;
		case Physics2DServer::BODY_STATE_CAN_SLEEP: {
			can_sleep = p_value;
			if (mode == Physics2DServer::BODY_MODE_RIGID && !active && !can_sleep)
				set_active(true);
		} break;
	}
}

Variant Body2DSW::get_state(Physics2DServer::BodyState p_state) const {
	switch (p_state) {
		case Physics2DServer::BODY_STATE_TRANSFORM: return get_transform();
		case Physics2DServer::BODY_STATE_LINEAR_VELOCITY: return linear_velocity;
		case Physics2DServer::BODY_STATE_ANGULAR_VELOCITY: return angular_velocity;
		case Physics2DServer::BODY_STATE_SLEEPING: return !active;
		case Physics2DServer::BODY_STATE_CAN_SLEEP: return can_sleep;
	}
	return Variant();
}

void Body2DSW::set_space(Space2DSW *p_space) {
	if (get_space()) {
		wakeup_neighbours();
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
		if (active)
			get_space()->body_add_to_active_list(&active_list_entry);
	}
}

void Body2DSW::wakeup_neighbours() {
	for (const ConstraintMap::Element *E = constraint_map.front(); E; E = E->next()) {
		const Constraint2DSW *c = E->key();
		Body2DSW **bodies = c->get_body_ptr();
		int count = c->get_body_count();
		for (int i = 0; i < count; i++) {
			if (i == E->get())
				continue;
			Body2DSW *other = bodies[i];
			if (other->mode == Physics2DServer::BODY_MODE_RIGID && !other->active)
				other->set_active(true);
		}
	}
}

void Body2DSW::_area_gravity_and_damping(const Area2DSW *p_area) {
	if (p_area->is_gravity_point()) {
		Vector2 v = p_area->get_transform().xform(p_area->get_gravity_vector()) - get_transform().get_origin();
		if (p_area->get_gravity_distance_scale() > 0) {
			real_t falloff = v.length() * p_area->get_gravity_distance_scale() + 1;
			gravity += v.normalized() * real_t(double(p_area->get_gravity()) / (double(falloff) * double(falloff)));
		} else {
			gravity += v.normalized() * p_area->get_gravity();
		}
	} else {
		gravity += p_area->get_gravity_vector() * p_area->get_gravity();
	}
	area_linear_damp += p_area->get_linear_damp();
	area_angular_damp += p_area->get_angular_damp();
}

void Body2DSW::integrate_forces(real_t p_step) {
	if (mode == Physics2DServer::BODY_MODE_STATIC)
		return;

	Area2DSW *def_area = get_space()->get_default_area();
	ERR_FAIL_COND(!def_area);

	gravity = Vector2();
	area_linear_damp = 0;
	area_angular_damp = 0;
	bool stopped = false;

	int ac = areas.size();
	if (ac) {
		SortArray<AreaCMP> sorter;
		sorter.sort(areas.ptr(), ac);
		const AreaCMP *aa = areas.ptr();
		for (int i = ac - 1; i >= 0 && !stopped; i--) {
			const Area2DSW *area = aa[i].area;
			switch (area->get_space_override_mode()) {
				case Physics2DServer::AREA_SPACE_OVERRIDE_COMBINE:
					_area_gravity_and_damping(area);
					break;
				case Physics2DServer::AREA_SPACE_OVERRIDE_COMBINE_REPLACE:
					_area_gravity_and_damping(area);
					stopped = true;
					break;
				case Physics2DServer::AREA_SPACE_OVERRIDE_REPLACE:
					gravity = Vector2();
					area_linear_damp = 0;
					area_angular_damp = 0;
					_area_gravity_and_damping(area);
					stopped = true;
					break;
				case Physics2DServer::AREA_SPACE_OVERRIDE_REPLACE_COMBINE:
					gravity = Vector2();
					area_linear_damp = 0;
					area_angular_damp = 0;
					_area_gravity_and_damping(area);
					break;
				default:
					break;
			}
		}
	}
	if (!stopped)
		_area_gravity_and_damping(def_area);

	gravity *= gravity_scale;

	// The body's own damping, 0 included, replaces what the areas give.
	if (angular_damp >= 0)
		area_angular_damp = angular_damp;
	if (linear_damp >= 0)
		area_linear_damp = linear_damp;

	Vector2 motion;
	bool do_motion = false;

	if (mode == Physics2DServer::BODY_MODE_KINEMATIC) {
		// The velocities that carry the body to its target in one step.
		linear_velocity = (new_transform.get_origin() - get_transform().get_origin()) / p_step;
		real_t rot = new_transform.affine_inverse().basis_xform(get_transform()[1]).angle();
		angular_velocity = rot / p_step;
		motion = new_transform.get_origin() - get_transform().get_origin();
		do_motion = true;
	} else {
		if (!omit_force_integration) {
			Vector2 force = gravity * mass;
			force += applied_force;
			real_t damp = 1.0f - p_step * area_linear_damp;
			if (damp < 0)
				damp = 0;
			real_t angular_damp_factor = 1.0f - p_step * area_angular_damp;
			if (angular_damp_factor < 0)
				angular_damp_factor = 0;
			linear_velocity *= damp;
			angular_velocity *= angular_damp_factor;
			linear_velocity += inverse_mass * force * p_step;
			angular_velocity += p_step * applied_torque * inverse_inertia;
		}
		if (continuous_cd_mode != Physics2DServer::CCD_MODE_DISABLED) {
			// Where this step's velocity takes the body: the boxes cover the
			// whole path, so the broad phase pairs what the body would pass
			// through, and the pair's shape cast reads the same motion.
			new_transform = get_transform();
			new_transform.set_origin(get_transform().get_origin() + linear_velocity * p_step);
			motion = new_transform.get_origin() - get_transform().get_origin();
			do_motion = true;
		}
	}

	bias_angular_velocity = 0;
	bias_linear_velocity = Vector2();
	if (do_motion)
		_update_shapes_with_motion(motion);
	contact_count = 0;
}

void Body2DSW::integrate_velocities(real_t p_step) {
	if (mode == Physics2DServer::BODY_MODE_STATIC)
		return;

	if (force_integration_callback.is_set())
		get_space()->body_add_to_state_query_list(&state_query_entry);

	if (mode == Physics2DServer::BODY_MODE_KINEMATIC) {
		_set_transform(new_transform, false);
		_set_inv_transform(new_transform.affine_inverse());
		if (contacts.empty() && linear_velocity == Vector2() && angular_velocity == 0)
			set_active(false);
		return;
	}

	real_t angle = get_transform().get_rotation() - (angular_velocity + bias_angular_velocity) * p_step;
	Vector2 pos = get_transform().get_origin() + (linear_velocity + bias_linear_velocity) * p_step;
	bool ccd = continuous_cd_mode != Physics2DServer::CCD_MODE_DISABLED;
	_set_transform(Matrix32(angle, pos), !ccd);
	_set_inv_transform(get_transform().inverse());
	if (ccd)
		new_transform = get_transform();
}

bool Body2DSW::sleep_test(real_t p_step) {
	if (mode == Physics2DServer::BODY_MODE_STATIC || mode == Physics2DServer::BODY_MODE_KINEMATIC)
		return true;
	if (mode == Physics2DServer::BODY_MODE_CHARACTER)
		return !active;
	if (!can_sleep)
		return false;

	real_t lv = get_space()->get_body_linear_velocity_sleep_threshold();
	if (Math::abs(angular_velocity) < get_space()->get_body_angular_velocity_sleep_threshold() && linear_velocity.length_squared() < lv * lv) {
		still_time += p_step;
		return still_time > get_space()->get_body_time_to_sleep();
	}
	still_time = 0;
	return false;
}

Vector2 Body2DSW::get_motion() const {
	switch (mode) {
		case Physics2DServer::BODY_MODE_RIGID:
		case Physics2DServer::BODY_MODE_CHARACTER:
			return new_transform.get_origin() - get_transform().get_origin();
		case Physics2DServer::BODY_MODE_KINEMATIC:
			return get_transform().get_origin() - new_transform.get_origin();
		default:
			return Vector2();
	}
}

void Body2DSW::add_area(Area2DSW *p_area) {
	AreaCMP cmp(p_area);
	int count = areas.size();
	for (int i = 0; i < count; i++) {
		if (areas[i] == cmp) {
			areas[i].refCount++;
			return;
		}
	}
	// After every entry of the same or a lower priority.
	int pos = 0;
	while (pos < count && !(cmp < areas[pos]))
		pos++;
	areas.insert(pos, cmp);
}

void Body2DSW::remove_area(Area2DSW *p_area) {
	AreaCMP cmp(p_area);
	int count = areas.size();
	for (int i = 0; i < count; i++) {
		if (areas[i] == cmp) {
			if (--areas[i].refCount < 1)
				areas.remove(i);
			return;
		}
	}
}

void Body2DSW::report_contact(const Vector2 &p_local_pos, const Vector2 &p_local_normal, real_t p_depth, int p_local_shape, const Vector2 &p_collider_pos, int p_collider_shape, uint32_t p_collider_instance_id, const RID &p_collider, const Vector2 &p_collider_velocity_at_pos) {
	int c_max = contacts.size();
	if (c_max == 0)
		return;
	Contact *c = contacts.ptr();
	int idx = -1;
	if (contact_count < c_max) {
		idx = contact_count++;
	} else {
		// The shallowest stored contact makes room for a deeper one.
		real_t least_depth = NO_DEPTH_YET;
		int least_deep = -1;
		for (int i = 0; i < c_max; i++) {
			if (i == 0 || c[i].depth < least_depth) {
				least_deep = i;
				least_depth = c[i].depth;
			}
		}
		if (least_deep >= 0 && least_depth < p_depth)
			idx = least_deep;
		if (idx == -1)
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

void Body2DSW::set_max_contacts_reported(int p_size) {
	// A script passes the count; a negative one sizes nothing.
	ERR_FAIL_COND(p_size < 0);
	contacts.resize(p_size);
	contact_count = 0;
	if (mode == Physics2DServer::BODY_MODE_KINEMATIC && p_size)
		set_active(true);
}

void Body2DSW::set_force_integration_callback(Object *p_receiver, const StringName &p_method, const Variant &p_udata) {
	force_integration_callback.set(p_receiver, p_method);
	force_integration_user_data = force_integration_callback.is_set() ? p_udata : Variant();
	if (!force_integration_callback.is_set() && state_query_entry.in_list() && get_space())
		get_space()->body_remove_from_state_query_list(&state_query_entry);
}

void Body2DSW::queue_state_query() {
	if (force_integration_callback.is_set() && get_space() && !state_query_entry.in_list())
		get_space()->body_add_to_state_query_list(&state_query_entry);
}

void Body2DSW::call_queries() {
	if (!force_integration_callback.is_set())
		return;
	if (!force_integration_callback.get_receiver()) {
		set_force_integration_callback(nullptr, StringName());
		return;
	}
	if (Physics2DDirectBodyStateSW::singleton)
		Physics2DDirectBodyStateSW::singleton->body = this;
	// The call works on copies: the receiver may free this body.
	PhysicsCallback callback = force_integration_callback;
	Variant udata = force_integration_user_data;
	callback.call_force_integration(Physics2DDirectBodyStateSW::singleton, udata);
}

Body2DSW::Body2DSW()
    : CollisionObject2DSW(TYPE_BODY), active_list_entry(this), inertia_update_entry(this), state_query_entry(this) {
	_set_static(false);
}

Body2DSW::~Body2DSW() {
	// A state object kept by a script must not reach a freed body.
	if (Physics2DDirectBodyStateSW::singleton && Physics2DDirectBodyStateSW::singleton->body == this)
		Physics2DDirectBodyStateSW::singleton->body = nullptr;
	if (get_space())
		set_space(nullptr);
}

/* The direct body state. */

Physics2DDirectBodyStateSW *Physics2DDirectBodyStateSW::singleton = nullptr;
Body2DSW *(*Physics2DDirectBodyStateSW::body_lookup)(const RID &p_rid) = nullptr;

#define BODY_OR(m_default) ERR_FAIL_COND_V(!body, m_default)

Vector2 Physics2DDirectBodyStateSW::get_total_gravity() const {
	BODY_OR(Vector2());
	return body->get_gravity();
}
float Physics2DDirectBodyStateSW::get_total_linear_damp() const {
	BODY_OR(0);
	return body->get_area_linear_damp();
}
float Physics2DDirectBodyStateSW::get_total_angular_damp() const {
	BODY_OR(0);
	return body->get_area_angular_damp();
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
	body->set_linear_velocity(p_velocity);
}
Vector2 Physics2DDirectBodyStateSW::get_linear_velocity() const {
	BODY_OR(Vector2());
	return body->get_linear_velocity();
}
void Physics2DDirectBodyStateSW::set_angular_velocity(real_t p_velocity) {
	ERR_FAIL_COND(!body);
	body->set_angular_velocity(p_velocity);
}
real_t Physics2DDirectBodyStateSW::get_angular_velocity() const {
	BODY_OR(0);
	return body->get_angular_velocity();
}
void Physics2DDirectBodyStateSW::set_transform(const Matrix32 &p_transform) {
	ERR_FAIL_COND(!body);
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
	if (!other || c.collider_shape < 0 || c.collider_shape >= other->get_shape_count())
		return Variant();
	return other->get_shape_metadata(c.collider_shape);
}
Vector2 Physics2DDirectBodyStateSW::get_contact_collider_velocity_at_pos(int p_contact_idx) const {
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
	if (singleton == this)
		singleton = nullptr;
}
