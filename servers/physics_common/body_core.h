/* BodyCore: a simulated body as 2D and 3D share it: its mode (static,
 * kinematic, rigid or character), mass, velocities and applied forces, its
 * damping and the gravity and damping it gathers from the areas it overlaps
 * and its space's default area, its sleep state and sleep test, its
 * constraints and collision exceptions, its optional contact report ring and
 * its optional force-integration callback with the link to the direct body
 * state that callback receives. Static and kinematic bodies present zero
 * inverse mass, so constraints never test a body's mode. A body that leaves
 * its space, or whose shapes change, wakes the bodies it touches.
 *
 * The dimension comes in the traits struct D: D::Body (the final class,
 * which derives from BodyCore<D> and befriends it), D::CollisionObject (its
 * base), D::Space, D::Area, D::Constraint, D::Server (the server interface,
 * for its enumerations), D::DirectBodyState (with its static singleton and
 * its body), D::Vec (a linear vector), D::Ang (an angular velocity or
 * torque), D::InverseInertia (about the body's own axes; the final class's
 * inertia update sets it), D::Xform (a placement), D::origin(),
 * D::angular_speed(), D::constraint_bodies() and
 * D::forces_wait_after_entering_space (the first step in a new space leaves
 * the velocities as they are). The final class keeps what differs: the
 * inertia update, the integration of forces and velocities, and _place(),
 * which moves the body and its broad-phase boxes. The member functions are
 * instantiated once, in the final class's source. */
#ifndef PHYSICS_COMMON_BODY_CORE_H
#define PHYSICS_COMMON_BODY_CORE_H

#include "core/map.h"
#include "core/self_list.h"
#include "core/sort.h"
#include "core/variant.h"
#include "core/vset.h"
#include "servers/physics_common.h"

template <class D>
class BodyCore : public D::CollisionObject {
public:
	typedef typename D::Body Body;
	typedef typename D::CollisionObject CollisionObject;
	typedef typename D::Space Space;
	typedef typename D::Area Area;
	typedef typename D::Constraint Constraint;
	typedef typename D::Server Server;
	typedef typename D::DirectBodyState DirectBodyState;
	typedef typename D::Vec Vec;
	typedef typename D::Ang Ang;
	typedef typename D::Xform Xform;
	typedef typename Server::BodyMode BodyMode;
	typedef typename Server::BodyParameter BodyParameter;
	typedef typename Server::BodyState BodyState;

	/* The body's constraints, each with the body's index in it, in the order
	 * they were made. */
	typedef Map<Constraint *, int, typename Constraint::CreationOrder> ConstraintMap;

	/* An overlapping area and the number of shape pairs through which it
	 * overlaps; ordered by the area's priority. */
	struct AreaCMP {
		Area *area = nullptr;
		int use_count = 0;
		_FORCE_INLINE_ bool operator==(const AreaCMP &p_cmp) const { return area == p_cmp.area; }
		_FORCE_INLINE_ bool operator<(const AreaCMP &p_cmp) const { return area->get_priority() < p_cmp.area->get_priority(); }
		AreaCMP() {}
		AreaCMP(Area *p_area)
		    : area(p_area), use_count(1) {}
	};

	/* One reported contact; positions are world-axis offsets from the
	 * origin of the first body of the reporting pair. */
	struct Contact {
		Vec local_pos;
		Vec local_normal;
		real_t depth = 0;
		int local_shape = 0;
		Vec collider_pos;
		int collider_shape = 0;
		uint32_t collider_instance_id = 0;
		RID collider;
		Vec collider_velocity_at_pos;
	};

private:
	// The rarely set parts, kept apart so a body without them carries one
	// pointer: the contact ring and the callback with its user data.
	struct Contacts {
		Vector<Contact> ring;
		int count = 0;
	};
	struct ForceIntegration {
		PhysicsCallback callback;
		Variant user_data;
	};
	Body *_body() { return active_list_entry.owner(); }

	void _area_gravity_and_damping(const Area *p_area);

protected:
	// What the solver reads at every contact comes first, beside the
	// placement, so that a contact touches few lines of the record; the rest
	// follows largest first, so that the record packs without holes.
	Vec linear_velocity;
	Ang angular_velocity = Ang();
	Vec bias_linear_velocity;
	Ang bias_angular_velocity = Ang();
	real_t inverse_mass = 1;
	typename D::InverseInertia inverse_inertia = typename D::InverseInertia();
	real_t bounce = 0;
	real_t friction = 1;
	BodyMode mode = Server::BODY_MODE_RIGID;
	bool active = true;
	bool can_sleep = false;
	bool omit_force_integration = false;
	bool teleport_on_next_transform = false;
	bool just_entered_space = false;

private:
	Contacts *contacts = nullptr;
	ForceIntegration *force_integration = nullptr;

protected:
	ConstraintMap constraint_map;
	Vector<AreaCMP> areas;
	VSet<RID> collision_exceptions;
	// The bodies that hold this one among their exceptions, so that freeing
	// it can take it out of their lists.
	VSet<RID> excepted_by;

	SelfList<Body> active_list_entry;
	SelfList<Body> inertia_update_entry;
	SelfList<Body> state_query_entry;

	uint64_t island_stamp = 0;
	Body *island_next = nullptr;
	Body *island_list_next = nullptr;

	// Where a kinematic body goes at the next step; a moving body's
	// placement before its last move.
	Xform target_transform;

	Vec applied_force;
	Vec total_gravity;
	Ang applied_torque = Ang();

	real_t mass = 1;
	// Negative: the areas' damping applies; else the body's own replaces it.
	real_t linear_damp = -1;
	real_t angular_damp = -1;
	real_t gravity_scale = 1;
	real_t total_linear_damp = 0;
	real_t total_angular_damp = 0;
	real_t still_time = 0;

	/* A body's reaction to its shapes changing: new mass properties, and
	 * whatever rested on the old shapes moves again. */
	void _shapes_changed() override;

	/* Sums the gravity and damping of the overlapping areas by priority and
	 * override mode, then the default area's unless one stopped the sum;
	 * scales the gravity and lets the body's own damping replace the sums. */
	void _gather_area_forces();

	/* The last step's contacts are forgotten. */
	_FORCE_INLINE_ void _clear_contacts() {
		if (contacts)
			contacts->count = 0;
	}

	explicit BodyCore(Body *p_self);
	~BodyCore() override;

public:
	BodyCore(const BodyCore &) = delete;
	BodyCore &operator=(const BodyCore &) = delete;

	void set_space(Space *p_space) override;

	void set_mode(BodyMode p_mode);
	_FORCE_INLINE_ BodyMode get_mode() const { return mode; }

	void set_param(BodyParameter p_param, real_t p_value);
	real_t get_param(BodyParameter p_param) const;

	void set_state(BodyState p_state, const Variant &p_value);
	Variant get_state(BodyState p_state) const;

	/* Queues the inertia update for the space's next step. */
	void _update_inertia();

	void set_active(bool p_active);
	_FORCE_INLINE_ bool is_active() const { return active; }
	/* Only bodies that move by themselves wake. */
	_FORCE_INLINE_ void wake_up() {
		if (!this->get_space() || (mode != Server::BODY_MODE_RIGID && mode != Server::BODY_MODE_CHARACTER))
			return;
		set_active(true);
	}
	void wakeup_neighbours();
	bool sleep_test(real_t p_step);

	/* A null receiver clears the callback. */
	void set_force_integration_callback(Object *p_receiver, const StringName &p_method, const Variant &p_user_data = Variant());
	_FORCE_INLINE_ bool has_force_integration_callback() const { return force_integration != nullptr; }
	/* Queues the callback, if any, for the space's next query flush. */
	void queue_state_query();
	/* Runs the callback with the direct body state serving this body. */
	void call_queries();

	/* Keeps the p_size deepest contacts of each step; 0 reports none. A
	 * count past PHYSICS_MAX_CONTACTS_REPORTED, or one there is no room for, is
	 * refused and the body keeps the report it had. */
	void set_max_contacts_reported(int p_size);
	_FORCE_INLINE_ int get_max_contacts_reported() const { return contacts ? contacts->ring.size() : 0; }
	_FORCE_INLINE_ bool reports_contacts() const { return contacts != nullptr; }
	_FORCE_INLINE_ int get_contact_count() const { return contacts ? contacts->count : 0; }
	_FORCE_INLINE_ const Contact &get_contact(int p_index) const { return contacts->ring[p_index]; }
	/* Stored while there is room; when full it replaces the shallowest
	 * stored contact if it is deeper. */
	void report_contact(const Vec &p_local_pos, const Vec &p_local_normal, real_t p_depth, int p_local_shape, const Vec &p_collider_pos, int p_collider_shape, uint32_t p_collider_instance_id, const RID &p_collider, const Vec &p_collider_velocity_at_pos);

	void add_area(Area *p_area);
	void remove_area(Area *p_area);
	_FORCE_INLINE_ const Vector<AreaCMP> &get_areas() const { return areas; }
	_FORCE_INLINE_ int get_area_count() const { return areas.size(); }

	_FORCE_INLINE_ void add_constraint(Constraint *p_constraint, int p_index) { constraint_map[p_constraint] = p_index; }
	_FORCE_INLINE_ void remove_constraint(Constraint *p_constraint) { constraint_map.erase(p_constraint); }
	_FORCE_INLINE_ const ConstraintMap &get_constraint_map() const { return constraint_map; }

	_FORCE_INLINE_ void add_collision_exception(const RID &p_rid) { collision_exceptions.insert(p_rid); }
	_FORCE_INLINE_ void remove_collision_exception(const RID &p_rid) { collision_exceptions.erase(p_rid); }
	_FORCE_INLINE_ bool has_collision_exception(const RID &p_rid) const { return collision_exceptions.has(p_rid); }
	_FORCE_INLINE_ const VSet<RID> &get_collision_exceptions() const { return collision_exceptions; }
	_FORCE_INLINE_ void add_excepted_by(const RID &p_body) { excepted_by.insert(p_body); }
	_FORCE_INLINE_ void remove_excepted_by(const RID &p_body) { excepted_by.erase(p_body); }
	_FORCE_INLINE_ const VSet<RID> &get_excepted_by() const { return excepted_by; }

	_FORCE_INLINE_ void set_linear_velocity(const Vec &p_velocity) { linear_velocity = p_velocity; }
	_FORCE_INLINE_ const Vec &get_linear_velocity() const { return linear_velocity; }
	_FORCE_INLINE_ void set_angular_velocity(const Ang &p_velocity) { angular_velocity = p_velocity; }
	_FORCE_INLINE_ const Ang &get_angular_velocity() const { return angular_velocity; }
	_FORCE_INLINE_ const Vec &get_bias_linear_velocity() const { return bias_linear_velocity; }
	/* A position correction of this step by other means than the contacts'
	 * impulses (a sweep that stops the body at a face). */
	_FORCE_INLINE_ void set_bias_linear_velocity(const Vec &p_velocity) { bias_linear_velocity = p_velocity; }
	_FORCE_INLINE_ const Ang &get_bias_angular_velocity() const { return bias_angular_velocity; }
	_FORCE_INLINE_ void set_applied_force(const Vec &p_force) { applied_force = p_force; }
	_FORCE_INLINE_ const Vec &get_applied_force() const { return applied_force; }
	_FORCE_INLINE_ void set_applied_torque(const Ang &p_torque) { applied_torque = p_torque; }
	_FORCE_INLINE_ const Ang &get_applied_torque() const { return applied_torque; }
	/* Applies the impulse at the offset unless the velocities it leaves are
	 * past PHYSICS_MAX_MAGNITUDE (a light body, a long arm); false then, and
	 * the body keeps the velocities it had. */
	bool apply_impulse_within_bound(const Vec &p_offset, const Vec &p_impulse) {
		const Vec linear = linear_velocity;
		const Ang angular = angular_velocity;
		_body()->apply_impulse(p_offset, p_impulse);
		if (physics_within_bound(linear_velocity) && physics_within_bound(angular_velocity))
			return true;
		linear_velocity = linear;
		angular_velocity = angular;
		return false;
	}
	/* Force at an offset from the origin (world axes), for the next step. */
	_FORCE_INLINE_ void add_force(const Vec &p_force, const Vec &p_offset = Vec()) {
		applied_force += p_force;
		applied_torque += p_offset.cross(p_force);
	}

	_FORCE_INLINE_ real_t get_inverse_mass() const { return inverse_mass; }
	_FORCE_INLINE_ real_t get_friction() const { return friction; }
	_FORCE_INLINE_ real_t get_bounce() const { return bounce; }
	_FORCE_INLINE_ const Vec &get_total_gravity() const { return total_gravity; }
	_FORCE_INLINE_ real_t get_total_linear_damp() const { return total_linear_damp; }
	_FORCE_INLINE_ real_t get_total_angular_damp() const { return total_angular_damp; }
	_FORCE_INLINE_ real_t get_still_time() const { return still_time; }

	_FORCE_INLINE_ void set_omit_force_integration(bool p_omit) { omit_force_integration = p_omit; }
	_FORCE_INLINE_ bool is_omitting_force_integration() const { return omit_force_integration; }

	/* Static and kinematic bodies carry no island across them. */
	_FORCE_INLINE_ bool links_islands() const { return mode != Server::BODY_MODE_STATIC && mode != Server::BODY_MODE_KINEMATIC; }

	_FORCE_INLINE_ uint64_t get_island_stamp() const { return island_stamp; }
	_FORCE_INLINE_ void set_island_stamp(uint64_t p_stamp) { island_stamp = p_stamp; }
	_FORCE_INLINE_ Body *get_island_next() const { return island_next; }
	_FORCE_INLINE_ void set_island_next(Body *p_next) { island_next = p_next; }
	_FORCE_INLINE_ Body *get_island_list_next() const { return island_list_next; }
	_FORCE_INLINE_ void set_island_list_next(Body *p_next) { island_list_next = p_next; }

	_FORCE_INLINE_ SelfList<Body> &get_active_list_entry() { return active_list_entry; }
	_FORCE_INLINE_ SelfList<Body> &get_inertia_update_entry() { return inertia_update_entry; }
	_FORCE_INLINE_ SelfList<Body> &get_state_query_entry() { return state_query_entry; }
};

template <class D>
BodyCore<D>::BodyCore(Body *p_self)
    : CollisionObject(CollisionObject::TYPE_BODY), active_list_entry(p_self), inertia_update_entry(p_self), state_query_entry(p_self) {
	this->_set_static(false);
}

template <class D>
BodyCore<D>::~BodyCore() {
	// A state object kept by a script must not reach a freed body.
	if (DirectBodyState::singleton && DirectBodyState::singleton->body == _body())
		DirectBodyState::singleton->body = nullptr;
	if (this->get_space())
		set_space(nullptr);
	memdelete_notnull(contacts);
	memdelete_notnull(force_integration);
}

template <class D>
void BodyCore<D>::_update_inertia() {
	if (this->get_space() && !inertia_update_entry.in_list())
		this->get_space()->body_add_to_inertia_update_list(&inertia_update_entry);
}

template <class D>
void BodyCore<D>::_shapes_changed() {
	_update_inertia();
	wakeup_neighbours();
}

template <class D>
void BodyCore<D>::set_space(Space *p_space) {
	if (this->get_space()) {
		// What rests on the body falls once it is gone.
		wakeup_neighbours();
		if (inertia_update_entry.in_list())
			this->get_space()->body_remove_from_inertia_update_list(&inertia_update_entry);
		if (active_list_entry.in_list())
			this->get_space()->body_remove_from_active_list(&active_list_entry);
		if (state_query_entry.in_list())
			this->get_space()->body_remove_from_state_query_list(&state_query_entry);
	}
	this->_set_space(p_space);
	if (this->get_space()) {
		_update_inertia();
		// A pair made as the shapes joined may have listed the body already
		// (an area over a kinematic body wakes it).
		if (active && mode != Server::BODY_MODE_STATIC && !active_list_entry.in_list())
			this->get_space()->body_add_to_active_list(&active_list_entry);
	}
	if (D::forces_wait_after_entering_space)
		just_entered_space = true;
}

template <class D>
void BodyCore<D>::set_mode(BodyMode p_mode) {
	BodyMode prev = mode;
	mode = p_mode;
	switch (p_mode) {
		case Server::BODY_MODE_STATIC:
		case Server::BODY_MODE_KINEMATIC:
			this->_set_inv_transform(this->get_transform().affine_inverse());
			inverse_mass = 0;
			this->_set_static(p_mode == Server::BODY_MODE_STATIC);
			set_active(p_mode == Server::BODY_MODE_KINEMATIC && contacts != nullptr);
			linear_velocity = Vec();
			angular_velocity = Ang();
			if (p_mode == Server::BODY_MODE_KINEMATIC && prev != p_mode)
				teleport_on_next_transform = true;
			break;
		case Server::BODY_MODE_RIGID:
		case Server::BODY_MODE_CHARACTER:
			inverse_mass = mass > 0 ? real_t(1.0 / double(mass)) : 0;
			this->_set_static(false);
			break;
		default:
			break;
	}
	_update_inertia();
}

template <class D>
void BodyCore<D>::set_param(BodyParameter p_param, real_t p_value) {
	switch (p_param) {
		case Server::BODY_PARAM_BOUNCE: bounce = p_value; break;
		case Server::BODY_PARAM_FRICTION:
			// Below 0 friction pushes along the surface, harder the harder the
			// contact: a body gains speed at every step.
			ERR_FAIL_COND_SQUEEZED(p_value < 0);
			friction = p_value;
			break;
		case Server::BODY_PARAM_MASS:
			ERR_FAIL_COND_SQUEEZED(p_value <= 0);
			mass = p_value;
			_update_inertia();
			break;
		case Server::BODY_PARAM_GRAVITY_SCALE: gravity_scale = p_value; break;
		case Server::BODY_PARAM_LINEAR_DAMP: linear_damp = p_value; break;
		case Server::BODY_PARAM_ANGULAR_DAMP: angular_damp = p_value; break;
		default: break;
	}
}

template <class D>
real_t BodyCore<D>::get_param(BodyParameter p_param) const {
	switch (p_param) {
		case Server::BODY_PARAM_BOUNCE: return bounce;
		case Server::BODY_PARAM_FRICTION: return friction;
		case Server::BODY_PARAM_MASS: return mass;
		case Server::BODY_PARAM_GRAVITY_SCALE: return gravity_scale;
		case Server::BODY_PARAM_LINEAR_DAMP: return linear_damp;
		case Server::BODY_PARAM_ANGULAR_DAMP: return angular_damp;
		default: return 0;
	}
}

template <class D>
void BodyCore<D>::set_state(BodyState p_state, const Variant &p_value) {
	switch (p_state) {
		case Server::BODY_STATE_TRANSFORM: {
			if (mode == Server::BODY_MODE_KINEMATIC) {
				// It goes there at the next step, unless it has only just
				// become kinematic: then it is put there at once.
				target_transform = p_value;
				set_active(true);
				if (teleport_on_next_transform) {
					Xform t = p_value;
					_body()->_place(t, t.affine_inverse());
					teleport_on_next_transform = false;
				}
			} else if (mode == Server::BODY_MODE_STATIC) {
				Xform t = p_value;
				_body()->_place(t, t.affine_inverse());
				wakeup_neighbours();
			} else {
				Xform t = p_value;
				t.orthonormalize();
				target_transform = this->get_transform();
				// The same transform again is no change and wakes nothing.
				if (target_transform == t)
					return;
				_body()->_place(t, t.inverse());
			}
			wake_up();
		} break;
		case Server::BODY_STATE_LINEAR_VELOCITY:
			linear_velocity = p_value;
			wake_up();
			break;
		case Server::BODY_STATE_ANGULAR_VELOCITY:
			angular_velocity = p_value;
			wake_up();
			break;
		case Server::BODY_STATE_SLEEPING:
			if (mode == Server::BODY_MODE_STATIC || mode == Server::BODY_MODE_KINEMATIC)
				break;
			if (bool(p_value)) {
				linear_velocity = Vec();
				angular_velocity = Ang();
				set_active(false);
			} else {
				set_active(true);
			}
			break;
		case Server::BODY_STATE_CAN_SLEEP:
			can_sleep = p_value;
			if (mode == Server::BODY_MODE_RIGID && !active && !can_sleep)
				set_active(true);
			break;
		default:
			break;
	}
}

template <class D>
Variant BodyCore<D>::get_state(BodyState p_state) const {
	switch (p_state) {
		case Server::BODY_STATE_TRANSFORM: return this->get_transform();
		case Server::BODY_STATE_LINEAR_VELOCITY: return linear_velocity;
		case Server::BODY_STATE_ANGULAR_VELOCITY: return angular_velocity;
		case Server::BODY_STATE_SLEEPING: return !active;
		case Server::BODY_STATE_CAN_SLEEP: return can_sleep;
		default: return Variant();
	}
}

template <class D>
void BodyCore<D>::set_active(bool p_active) {
	if (active == p_active)
		return;
	active = p_active;
	if (!this->get_space())
		return;
	if (!p_active) {
		if (active_list_entry.in_list())
			this->get_space()->body_remove_from_active_list(&active_list_entry);
	} else if (mode != Server::BODY_MODE_STATIC && !active_list_entry.in_list()) {
		this->get_space()->body_add_to_active_list(&active_list_entry);
	}
}

template <class D>
void BodyCore<D>::wakeup_neighbours() {
	for (const typename ConstraintMap::Element *E = constraint_map.front(); E; E = E->next()) {
		const Constraint *c = E->key();
		Body **bodies = D::constraint_bodies(c);
		int count = c->get_body_count();
		for (int i = 0; i < count; i++) {
			if (i == E->get())
				continue;
			Body *other = bodies[i];
			if (other->get_mode() == Server::BODY_MODE_RIGID && !other->is_active())
				other->set_active(true);
		}
	}
}

template <class D>
bool BodyCore<D>::sleep_test(real_t p_step) {
	if (mode == Server::BODY_MODE_STATIC || mode == Server::BODY_MODE_KINEMATIC)
		return true;
	if (mode == Server::BODY_MODE_CHARACTER)
		return !active;
	if (!can_sleep)
		return false;
	const Space *space = this->get_space();
	real_t lin = space->get_body_linear_velocity_sleep_threshold();
	if (D::angular_speed(angular_velocity) < space->get_body_angular_velocity_sleep_threshold() && linear_velocity.length_squared() < lin * lin) {
		still_time += p_step;
		return still_time > space->get_body_time_to_sleep();
	}
	still_time = 0;
	return false;
}

template <class D>
void BodyCore<D>::add_area(Area *p_area) {
	AreaCMP cmp(p_area);
	int index = areas.find(cmp);
	if (index >= 0) {
		areas[index].use_count++;
		return;
	}
	// After every entry of the same or a lower priority.
	int at = 0;
	while (at < areas.size() && !(cmp < areas[at]))
		at++;
	areas.insert(at, cmp);
}

template <class D>
void BodyCore<D>::remove_area(Area *p_area) {
	int index = areas.find(AreaCMP(p_area));
	if (index < 0)
		return;
	if (--areas[index].use_count < 1)
		areas.remove(index);
}

template <class D>
void BodyCore<D>::_area_gravity_and_damping(const Area *p_area) {
	real_t g = p_area->get_gravity();
	if (p_area->is_gravity_point()) {
		Vec v = p_area->get_transform().xform(p_area->get_gravity_vector()) - D::origin(this->get_transform());
		real_t d = v.length();
		// At the point itself there is no direction to fall in.
		if (d > 0) {
			if (p_area->get_gravity_distance_scale() > 0) {
				real_t falloff = d * p_area->get_gravity_distance_scale() + 1;
				total_gravity += (v / d) * real_t(double(g) / (double(falloff) * double(falloff)));
			} else {
				total_gravity += (v / d) * g;
			}
		}
	} else {
		total_gravity += p_area->get_gravity_vector() * g;
	}
	total_linear_damp += p_area->get_linear_damp();
	total_angular_damp += p_area->get_angular_damp();
}

template <class D>
void BodyCore<D>::_gather_area_forces() {
	Area *def_area = this->get_space()->get_default_area();
	ERR_FAIL_COND(!def_area);

	total_gravity = Vec();
	total_linear_damp = 0;
	total_angular_damp = 0;

	bool stopped = false;
	if (!areas.empty()) {
		// In place and stable enough: the list is kept ordered on insert,
		// and only a priority changed since then moves an entry.
		SortArray<AreaCMP> sorter;
		sorter.sort(areas.ptr(), areas.size());
		for (int i = areas.size() - 1; i >= 0 && !stopped; i--) {
			const Area *area = areas[i].area;
			switch (area->get_space_override_mode()) {
				case Server::AREA_SPACE_OVERRIDE_COMBINE:
				case Server::AREA_SPACE_OVERRIDE_COMBINE_REPLACE:
					_area_gravity_and_damping(area);
					stopped = area->get_space_override_mode() == Server::AREA_SPACE_OVERRIDE_COMBINE_REPLACE;
					break;
				case Server::AREA_SPACE_OVERRIDE_REPLACE:
				case Server::AREA_SPACE_OVERRIDE_REPLACE_COMBINE:
					total_gravity = Vec();
					total_linear_damp = 0;
					total_angular_damp = 0;
					_area_gravity_and_damping(area);
					stopped = area->get_space_override_mode() == Server::AREA_SPACE_OVERRIDE_REPLACE;
					break;
				default:
					break;
			}
		}
	}
	if (!stopped)
		_area_gravity_and_damping(def_area);
	total_gravity *= gravity_scale;
	// The body's own damping, 0 included, replaces what the areas give.
	if (angular_damp >= 0)
		total_angular_damp = angular_damp;
	if (linear_damp >= 0)
		total_linear_damp = linear_damp;
}

template <class D>
void BodyCore<D>::set_max_contacts_reported(int p_size) {
	// A script passes the count; a negative one sizes nothing, and every
	// slot is kept from step to step.
	ERR_FAIL_COND(p_size < 0);
	ERR_FAIL_COND(p_size > PHYSICS_MAX_CONTACTS_REPORTED);
	if (p_size == 0) {
		memdelete_notnull(contacts);
		contacts = nullptr;
		return;
	}
	Contacts *report = contacts ? contacts : memnew(Contacts);
	ERR_FAIL_NULL(report);
	const Error resized = report->ring.resize(p_size);
	if (resized != OK && report != contacts)
		memdelete(report);
	// Without room for the new count the body keeps the report it had.
	ERR_FAIL_COND(resized != OK);
	contacts = report;
	contacts->count = 0;
	if (mode == Server::BODY_MODE_KINEMATIC)
		set_active(true);
}

template <class D>
void BodyCore<D>::report_contact(const Vec &p_local_pos, const Vec &p_local_normal, real_t p_depth, int p_local_shape, const Vec &p_collider_pos, int p_collider_shape, uint32_t p_collider_instance_id, const RID &p_collider, const Vec &p_collider_velocity_at_pos) {
	if (!contacts)
		return;
	int n = contacts->ring.size();
	Contact *c = contacts->ring.ptr();
	int idx;
	if (contacts->count < n) {
		idx = contacts->count++;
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

template <class D>
void BodyCore<D>::set_force_integration_callback(Object *p_receiver, const StringName &p_method, const Variant &p_user_data) {
	PhysicsCallback callback;
	callback.set(p_receiver, p_method);
	if (callback.is_set()) {
		if (!force_integration)
			force_integration = memnew(ForceIntegration);
		force_integration->callback = callback;
		force_integration->user_data = p_user_data;
		return;
	}
	memdelete_notnull(force_integration);
	force_integration = nullptr;
	if (state_query_entry.in_list() && this->get_space())
		this->get_space()->body_remove_from_state_query_list(&state_query_entry);
}

template <class D>
void BodyCore<D>::queue_state_query() {
	if (force_integration && this->get_space() && !state_query_entry.in_list())
		this->get_space()->body_add_to_state_query_list(&state_query_entry);
}

template <class D>
void BodyCore<D>::call_queries() {
	if (!force_integration)
		return;
	if (!force_integration->callback.get_receiver()) {
		set_force_integration_callback(nullptr, StringName());
		return;
	}
	if (DirectBodyState::singleton)
		DirectBodyState::singleton->body = _body();
	// The call works on copies: the receiver may free this body, or set
	// another callback.
	PhysicsCallback callback = force_integration->callback;
	Variant user_data = force_integration->user_data;
	callback.call_force_integration(DirectBodyState::singleton, user_data);
}

#endif // PHYSICS_COMMON_BODY_CORE_H
