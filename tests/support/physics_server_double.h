/* Test doubles of the 3D physics interface, the twins of the 2D ones:
 * PhysicsServerDouble records every operation (CallRecord) and keeps its
 * callbacks by instance id, delivering them from flush_queries;
 * FakeBodyState3D holds values a test sets; FakeSpaceState3D answers the
 * native queries from a list of objects with the 3D filters (a body by layer
 * mask and type bit, an area by the area bit alone, never an excluded RID). */
#ifndef PHYSICS_SERVER_DOUBLE_H
#define PHYSICS_SERVER_DOUBLE_H

#include <map>
#include <vector>

#include "servers/physics_server.h"
#include "tests/support/call_record.h"

// Lets tests drive code that talks to the 3D physics interface without running a simulation:
// answers come from plain fields a test fills in, and calls leave a trace it can check. The body
// and space fakes compute no physics; setters store or log, and queries pick from a prepared list.
// The server double turns calls into entries in one shared CallRecord and also stores callbacks.
// Those callbacks run when flush_queries is called, which hands the server's body_state pointer to
// the force integration ones. A test therefore fills the fields and queues events first, then
// calls the code or flush_queries, then reads the traces.
class FakeBodyState3D : public PhysicsDirectBodyState {
public:
	// One row behind the get_contact_* getters. The fields are independent of each other:
	// collider_velocity, for example, is returned as set and is not worked out from collider_pos.
	struct Contact {
		Vector3 local_pos, local_normal, collider_pos, collider_velocity;
		int local_shape = 0, collider_shape = 0;
		RID collider;
		uint32_t collider_id = 0;
	};

	Vector3 gravity;
	// The totals are returned as they stand, so changing gravity or a damp has no effect on the
	// velocities. The default inverse mass of 1 describes a body of mass 1.
	float linear_damp = 0, angular_damp = 0, inverse_mass = 1;
	Vector3 inverse_inertia;
	// Not derived from inverse_inertia. A test whose code reads both must set both to matching
	// values.
	Matrix3 inverse_inertia_tensor;
	Vector3 linear_velocity, angular_velocity;
	Transform transform;
	bool sleeping = false;
	std::vector<Contact> contacts;
	// Sixty steps a second, about 0.0167 s each. Code that multiplies by get_step sees this value
	// until a test changes it.
	real_t step = 1.0 / 60.0;
	// Borrowed, not owned: nothing here creates or deletes it. It is null until a test points it
	// at a space state, such as a FakeSpaceState3D that must outlive its use.
	PhysicsDirectSpaceState *space = nullptr;
	// Filled by the two velocity setters, add_force and apply_impulse. set_transform and
	// set_sleep_state change their field without adding a name, so check those through transform
	// and sleeping. Names pile up until the test clears the vector.
	std::vector<std::string> writes; // the setters called, in order

	Vector3 get_total_gravity() const override { return gravity; }
	float get_total_angular_damp() const override { return angular_damp; }
	float get_total_linear_damp() const override { return linear_damp; }
	float get_inverse_mass() const override { return inverse_mass; }
	Vector3 get_inverse_inertia() const override { return inverse_inertia; }
	Matrix3 get_inverse_inertia_tensor() const override { return inverse_inertia_tensor; }
	void set_linear_velocity(const Vector3 &p_velocity) override {
		writes.push_back("set_linear_velocity");
		linear_velocity = p_velocity;
	}
	Vector3 get_linear_velocity() const override { return linear_velocity; }
	void set_angular_velocity(const Vector3 &p_velocity) override {
		writes.push_back("set_angular_velocity");
		angular_velocity = p_velocity;
	}
	Vector3 get_angular_velocity() const override { return angular_velocity; }
	void set_transform(const Transform &p_transform) override { transform = p_transform; }
	Transform get_transform() const override { return transform; }
	// The vectors are dropped and linear_velocity stays as it was. A test can see that the call
	// came, and its place among the other writes, but not its values.
	void add_force(const Vector3 &p_force, const Vector3 &p_pos) override {
		(void)p_force;
		(void)p_pos;
		writes.push_back("add_force");
	}
	// Logged by name like add_force, with no change to either velocity, so code that applies an
	// impulse and then reads the velocity back gets the old one.
	void apply_impulse(const Vector3 &p_pos, const Vector3 &p_j) override {
		(void)p_pos;
		(void)p_j;
		writes.push_back("apply_impulse");
	}
	void set_sleep_state(bool p_enable) override { sleeping = p_enable; }
	bool is_sleeping() const override { return sleeping; }
	int get_contact_count() const override { return (int)contacts.size(); }
	// at() checks the index, so a contact past the end throws std::out_of_range instead of reading
	// stray memory. A negative i also throws, because it turns into a huge unsigned index. The
	// other contact getters work the same way.
	Vector3 get_contact_local_pos(int i) const override { return contacts.at(i).local_pos; }
	Vector3 get_contact_local_normal(int i) const override { return contacts.at(i).local_normal; }
	int get_contact_local_shape(int i) const override { return contacts.at(i).local_shape; }
	RID get_contact_collider(int i) const override { return contacts.at(i).collider; }
	Vector3 get_contact_collider_pos(int i) const override { return contacts.at(i).collider_pos; }
	uint32_t get_contact_collider_id(int i) const override { return contacts.at(i).collider_id; }
	int get_contact_collider_shape(int i) const override { return contacts.at(i).collider_shape; }
	Vector3 get_contact_collider_velocity_at_pos(int i) const override { return contacts.at(i).collider_velocity; }
	real_t get_step() const override { return step; }
	PhysicsDirectSpaceState *get_space_state() override { return space; }
};

// Answers queries by filtering entries and copying the fields of those that pass. No shape, ray or
// transform is tested against anything, so a test decides what is hit through the masks, the
// excluded set and the order of entries.
class FakeSpaceState3D : public PhysicsDirectSpaceState {
public:
	// One object that a query may find. The collider pointer is handed out as it is and not owned;
	// rid is what the excluded set is matched against.
	struct Entry {
		RID rid;
		uint32_t collider_id = 0;
		Object *collider = nullptr;
		int shape = 0;
		uint32_t layer_mask = 1;
		// Holds exactly one type bit, because considered compares it with TYPE_MASK_AREA by
		// equality. A value with the area bit and another bit together would be filtered by layer
		// as a body is.
		uint32_t type_bit = TYPE_MASK_RIGID_BODY;
		Vector3 point, normal, velocity;
	};

	// The arguments of the latest query, for a test to compare. Fields that a query does not take
	// keep these defaults, for instance capacity 0 after intersect_ray.
	struct Asked {
		std::string query;
		Set<RID> exclude;
		uint32_t layer_mask = 0;
		uint32_t type_mask = 0;
		int capacity = 0;
		bool pick = false;
		RID shape;
		Transform xform;
		Vector3 motion;
		float margin = 0;
		bool rest_info_given = false;
	};

	std::vector<Entry> entries;
	Asked asked;
	// cast_motion ignores entries and answers from these three values, so a blocked or failed cast
	// is set up here and not by adding an object.
	bool cast_ok = true;
	float cast_safe = 1, cast_unsafe = 1;

	/* Areas ignore the layer mask in 3D. */
	bool considered(const Entry &p_entry, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_type_mask) const {
		// Exclusion comes first and holds for areas and bodies alike. The type test needs at least
		// one shared bit, so a type mask of 0 finds nothing.
		if (p_exclude.has(p_entry.rid) || !(p_entry.type_bit & p_type_mask))
			return false;
		// Example: a query with layer mask 2 skips a body whose layer_mask is 1, since 1 & 2 is 0,
		// while an area with the same layer_mask passes.
		return p_entry.type_bit == TYPE_MASK_AREA || (p_entry.layer_mask & p_layer_mask);
	}

	void ask(const char *p_query, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_type_mask, int p_capacity = 0) {
		// Starts from a blank record so that nothing from an earlier query shows up in this one.
		// For the same reason ask must run before ask_shape and before pick, motion or
		// rest_info_given are set; called later, it would wipe them.
		asked = Asked();
		asked.query = p_query;
		asked.exclude = p_exclude;
		asked.layer_mask = p_layer_mask;
		asked.type_mask = p_type_mask;
		asked.capacity = p_capacity;
	}

	// Adds the shape arguments to the record that ask has just begun. It resets nothing itself.
	void ask_shape(RID p_shape, const Transform &p_xform, float p_margin) {
		asked.shape = p_shape;
		asked.xform = p_xform;
		asked.margin = p_margin;
	}

	// Returns matches in list order, not by distance. The pointers lead into entries, so they are
	// good only until that vector is changed; the queries use them up before returning.
	std::vector<const Entry *> hits(const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_type_mask, int p_max) const {
		std::vector<const Entry *> out;
		// Must stay a reference: the address of a copy would dangle as soon as the loop moved on.
		for (const Entry &e : entries) {
			// Tested before each entry, so a limit of 0 or less gives an empty result. With three
			// matching entries and a limit of 2, the third pass finds size 2 and stops.
			if ((int)out.size() >= p_max)
				break;
			if (considered(e, p_exclude, p_layer_mask, p_type_mask))
				out.push_back(&e);
		}
		return out;
	}

	// On a miss r_result is left untouched, so callers must look at the returned bool before
	// reading it.
	bool intersect_ray(const Vector3 &p_from, const Vector3 &p_to, RayResult &r_result, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask, bool p_pick_ray) override {
		ask("intersect_ray", p_exclude, p_layer_mask, p_object_type_mask);
		// Noted for the test but not used as a filter: a pick ray and a plain ray find the same
		// entries.
		asked.pick = p_pick_ray;
		// A ray of zero length hits nothing, whatever the entries hold. The check comes after ask,
		// so the query is still recorded.
		if (p_from == p_to)
			return false;
		// A limit of 1 makes the first matching entry the hit. To stand for the nearest object, an
		// entry must come earlier in the list, whatever its point is.
		std::vector<const Entry *> found = hits(p_exclude, p_layer_mask, p_object_type_mask, 1);
		if (found.empty())
			return false;
		const Entry &e = *found[0];
		r_result.position = e.point;
		r_result.normal = e.normal;
		r_result.rid = e.rid;
		r_result.collider_id = e.collider_id;
		r_result.collider = e.collider;
		r_result.shape = e.shape;
		return true;
	}

	// The caller's array needs room for p_result_max results. Slots past the returned count are
	// not written and keep their old content.
	int intersect_shape(const RID &p_shape, const Transform &p_xform, float p_margin, ShapeResult *r_results, int p_result_max, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask) override {
		ask("intersect_shape", p_exclude, p_layer_mask, p_object_type_mask, p_result_max);
		ask_shape(p_shape, p_xform, p_margin);
		std::vector<const Entry *> found = hits(p_exclude, p_layer_mask, p_object_type_mask, p_result_max);
		for (size_t i = 0; i < found.size(); i++) {
			r_results[i].rid = found[i]->rid;
			r_results[i].collider_id = found[i]->collider_id;
			r_results[i].collider = found[i]->collider;
			r_results[i].shape = found[i]->shape;
		}
		return (int)found.size();
	}

	// A failing cast leaves both output fractions as the caller had them, but the query is
	// recorded either way.
	bool cast_motion(const RID &p_shape, const Transform &p_xform, const Vector3 &p_motion, float p_margin, float &r_closest_safe, float &r_closest_unsafe, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask, ShapeRestInfo *r_info) override {
		ask("cast_motion", p_exclude, p_layer_mask, p_object_type_mask);
		ask_shape(p_shape, p_xform, p_margin);
		asked.motion = p_motion;
		// Tells a test whether the caller asked for rest info. The struct itself is not filled,
		// even when the cast succeeds.
		asked.rest_info_given = r_info != nullptr;
		if (!cast_ok)
			return false;
		r_closest_safe = cast_safe;
		r_closest_unsafe = cast_unsafe;
		return true;
	}

	// Each hit takes two vectors, so r_results needs room for twice p_result_max.
	bool collide_shape(RID p_shape, const Transform &p_shape_xform, float p_margin, Vector3 *r_results, int p_result_max, int &r_result_count, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask) override {
		ask("collide_shape", p_exclude, p_layer_mask, p_object_type_mask, p_result_max);
		ask_shape(p_shape, p_shape_xform, p_margin);
		std::vector<const Entry *> found = hits(p_exclude, p_layer_mask, p_object_type_mask, p_result_max);
		// Counts pairs, not vectors, and is written even when it is 0, so the caller can rely on
		// it after a false return.
		r_result_count = (int)found.size();
		for (size_t i = 0; i < found.size(); i++) {
			// Hit i fills slots 2i and 2i + 1. With point (1, 0, 0) and normal (0, 1, 0), the
			// first hit writes (1, 0, 0) and then (1, 1, 0), so the gap between the two points
			// equals the normal.
			r_results[i * 2 + 0] = found[i]->point;
			r_results[i * 2 + 1] = found[i]->point + found[i]->normal;
		}
		return !found.empty();
	}

	// Like intersect_ray, takes the first match in list order. r_info must point to a real struct
	// when something matches, and is left alone when nothing does.
	bool rest_info(RID p_shape, const Transform &p_shape_xform, float p_margin, ShapeRestInfo *r_info, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask) override {
		ask("rest_info", p_exclude, p_layer_mask, p_object_type_mask);
		ask_shape(p_shape, p_shape_xform, p_margin);
		std::vector<const Entry *> found = hits(p_exclude, p_layer_mask, p_object_type_mask, 1);
		if (found.empty())
			return false;
		const Entry &e = *found[0];
		r_info->point = e.point;
		r_info->normal = e.normal;
		r_info->rid = e.rid;
		r_info->collider_id = e.collider_id;
		r_info->shape = e.shape;
		// The velocity comes straight from the entry, so a moving floor or platform is imitated by
		// setting that field.
		r_info->linear_velocity = e.velocity;
		return true;
	}
};

// Each override forwards its name and arguments to rec; creators go through create and the rest
// through record. Beyond that log, it keeps state only for callbacks, so setting a value does not
// change what this class itself does later.
class PhysicsServerDouble : public PhysicsServer {
public:
	// One log for setters, getters and creators together, so the order between different kinds of
	// call can be checked.
	CallRecord rec;

	// A body event waiting for flush_queries. area selects the callback; the remaining fields
	// become its arguments, and the test supplies them all, since no overlap is detected here.
	struct AreaEvent {
		RID area;
		AreaBodyStatus status = AREA_BODY_ADDED;
		RID other;
		uint32_t other_id = 0;
		int other_shape = 0, area_shape = 0;
	};
	struct ForceIntegration {
		PhysicsCallback callback;
		Variant user_data;
	};

	// Keyed by the id of the area's RID. Each area has one slot, so setting a callback again
	// replaces the earlier one.
	std::map<uint32_t, PhysicsCallback> monitors;
	// Separate from monitors, so one area can hold a body callback and an area callback at the
	// same time.
	std::map<uint32_t, PhysicsCallback> area_monitors;
	std::map<uint32_t, ForceIntegration> force_integrations;
	// Queued by the test and emptied by each flush_queries, including events that reached no
	// callback.
	std::vector<AreaEvent> pending_area_events;
	// The same pointer goes to every force integration callback, whichever body it was registered
	// for. It is not owned and is null until the test sets it.
	PhysicsDirectBodyState *body_state = nullptr;
	// Counts callback calls that reported success, of both kinds. It runs on over several flushes,
	// so compare against an earlier value or reset it in the test.
	int delivered = 0;

	RID shape_create(ShapeType p_shape) override { return rec.create("shape_create", { p_shape }); }
	void shape_set_data(RID p_shape, const Variant &p_data) override { rec.record("shape_set_data", { p_shape, p_data }); }
	void shape_set_custom_solver_bias(RID p_shape, real_t p_bias) override { rec.record("shape_set_custom_solver_bias", { p_shape, p_bias }); }
	// Const getters log through mut, because recording changes rec. The value returned by record
	// is converted to the return type of the getter.
	ShapeType shape_get_type(RID p_shape) const override { return mut().record("shape_get_type", { p_shape }); }
	Variant shape_get_data(RID p_shape) const override { return mut().record("shape_get_data", { p_shape }); }
	real_t shape_get_custom_solver_bias(RID p_shape) const override { return mut().record("shape_get_custom_solver_bias", { p_shape }); }

	RID space_create() override { return rec.create("space_create"); }
	void space_set_active(RID p_space, bool p_active) override { rec.record("space_set_active", { p_space, p_active }); }
	bool space_is_active(RID p_space) const override { return mut().record("space_is_active", { p_space }); }
	void space_set_param(RID p_space, SpaceParameter p_param, real_t p_value) override { rec.record("space_set_param", { p_space, p_param, p_value }); }
	real_t space_get_param(RID p_space, SpaceParameter p_param) const override { return mut().record("space_get_param", { p_space, p_param }); }
	PhysicsDirectSpaceState *space_get_direct_state(RID p_space) override { return rec.record("space_get_direct_state", { p_space }); }
	void space_set_debug_contacts(RID p_space, int p_max_contacts) override { rec.record("space_set_debug_contacts", { p_space, p_max_contacts }); }
	Vector<Vector3> space_get_contacts(RID p_space) const override { return mut().record("space_get_contacts", { p_space }); }
	int space_get_contact_count(RID p_space) const override { return mut().record("space_get_contact_count", { p_space }); }

	RID area_create() override { return rec.create("area_create"); }
	void area_set_space(RID p_area, RID p_space) override { rec.record("area_set_space", { p_area, p_space }); }
	RID area_get_space(RID p_area) const override { return mut().record("area_get_space", { p_area }); }
	void area_set_space_override_mode(RID p_area, AreaSpaceOverrideMode p_mode) override { rec.record("area_set_space_override_mode", { p_area, p_mode }); }
	AreaSpaceOverrideMode area_get_space_override_mode(RID p_area) const override { return mut().record("area_get_space_override_mode", { p_area }); }
	void area_add_shape(RID p_area, RID p_shape, const Transform &p_transform) override { rec.record("area_add_shape", { p_area, p_shape, p_transform }); }
	void area_set_shape(RID p_area, int p_shape_idx, RID p_shape) override { rec.record("area_set_shape", { p_area, p_shape_idx, p_shape }); }
	void area_set_shape_transform(RID p_area, int p_shape_idx, const Transform &p_transform) override { rec.record("area_set_shape_transform", { p_area, p_shape_idx, p_transform }); }
	int area_get_shape_count(RID p_area) const override { return mut().record("area_get_shape_count", { p_area }); }
	RID area_get_shape(RID p_area, int p_shape_idx) const override { return mut().record("area_get_shape", { p_area, p_shape_idx }); }
	Transform area_get_shape_transform(RID p_area, int p_shape_idx) const override { return mut().record("area_get_shape_transform", { p_area, p_shape_idx }); }
	void area_remove_shape(RID p_area, int p_shape_idx) override { rec.record("area_remove_shape", { p_area, p_shape_idx }); }
	void area_clear_shapes(RID p_area) override { rec.record("area_clear_shapes", { p_area }); }
	void area_attach_object_instance_ID(RID p_area, uint32_t p_ID) override { rec.record("area_attach_object_instance_ID", { p_area, p_ID }); }
	// The id passed to area_attach_object_instance_ID is not stored in a field here; the answer is
	// whatever record returns for this call.
	uint32_t area_get_object_instance_ID(RID p_area) const override { return mut().record("area_get_object_instance_ID", { p_area }); }
	void area_set_param(RID p_area, AreaParameter p_param, const Variant &p_value) override { rec.record("area_set_param", { p_area, p_param, p_value }); }
	void area_set_transform(RID p_area, const Transform &p_transform) override { rec.record("area_set_transform", { p_area, p_transform }); }
	Variant area_get_param(RID p_area, AreaParameter p_param) const override { return mut().record("area_get_param", { p_area, p_param }); }
	Transform area_get_transform(RID p_area) const override { return mut().record("area_get_transform", { p_area }); }
	void area_set_collision_mask(RID p_area, uint32_t p_mask) override { rec.record("area_set_collision_mask", { p_area, p_mask }); }
	void area_set_layer_mask(RID p_area, uint32_t p_mask) override { rec.record("area_set_layer_mask", { p_area, p_mask }); }
	// Has no bearing on delivery: flush_queries passes on a queued event whatever was set here.
	void area_set_monitorable(RID p_area, bool p_monitorable) override { rec.record("area_set_monitorable", { p_area, p_monitorable }); }
	void area_set_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override {
		rec.record("area_set_monitor_callback", { p_area, p_receiver, p_method });
		// The index operator makes the slot on first use, and set then fills it in place.
		monitors[p_area.get_id()].set(p_receiver, p_method);
	}
	void area_set_area_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override {
		rec.record("area_set_area_monitor_callback", { p_area, p_receiver, p_method });
		area_monitors[p_area.get_id()].set(p_receiver, p_method);
	}
	void area_set_ray_pickable(RID p_area, bool p_enable) override { rec.record("area_set_ray_pickable", { p_area, p_enable }); }
	bool area_is_ray_pickable(RID p_area) const override { return mut().record("area_is_ray_pickable", { p_area }); }

	// Default arguments follow the static type of the call, and none are given here, so a call
	// made through PhysicsServerDouble itself must pass both values.
	RID body_create(BodyMode p_mode, bool p_init_sleeping) override { return rec.create("body_create", { p_mode, p_init_sleeping }); }
	void body_set_space(RID p_body, RID p_space) override { rec.record("body_set_space", { p_body, p_space }); }
	RID body_get_space(RID p_body) const override { return mut().record("body_get_space", { p_body }); }
	void body_set_mode(RID p_body, BodyMode p_mode) override { rec.record("body_set_mode", { p_body, p_mode }); }
	BodyMode body_get_mode(RID p_body) const override { return mut().record("body_get_mode", { p_body }); }
	void body_add_shape(RID p_body, RID p_shape, const Transform &p_transform) override { rec.record("body_add_shape", { p_body, p_shape, p_transform }); }
	void body_set_shape(RID p_body, int p_shape_idx, RID p_shape) override { rec.record("body_set_shape", { p_body, p_shape_idx, p_shape }); }
	void body_set_shape_transform(RID p_body, int p_shape_idx, const Transform &p_transform) override { rec.record("body_set_shape_transform", { p_body, p_shape_idx, p_transform }); }
	int body_get_shape_count(RID p_body) const override { return mut().record("body_get_shape_count", { p_body }); }
	RID body_get_shape(RID p_body, int p_shape_idx) const override { return mut().record("body_get_shape", { p_body, p_shape_idx }); }
	Transform body_get_shape_transform(RID p_body, int p_shape_idx) const override { return mut().record("body_get_shape_transform", { p_body, p_shape_idx }); }
	void body_set_shape_as_trigger(RID p_body, int p_shape_idx, bool p_enable) override { rec.record("body_set_shape_as_trigger", { p_body, p_shape_idx, p_enable }); }
	bool body_is_shape_set_as_trigger(RID p_body, int p_shape_idx) const override { return mut().record("body_is_shape_set_as_trigger", { p_body, p_shape_idx }); }
	void body_remove_shape(RID p_body, int p_shape_idx) override { rec.record("body_remove_shape", { p_body, p_shape_idx }); }
	void body_clear_shapes(RID p_body) override { rec.record("body_clear_shapes", { p_body }); }
	void body_attach_object_instance_ID(RID p_body, uint32_t p_ID) override { rec.record("body_attach_object_instance_ID", { p_body, p_ID }); }
	uint32_t body_get_object_instance_ID(RID p_body) const override { return mut().record("body_get_object_instance_ID", { p_body }); }
	void body_set_enable_continuous_collision_detection(RID p_body, bool p_enable) override { rec.record("body_set_enable_continuous_collision_detection", { p_body, p_enable }); }
	bool body_is_continuous_collision_detection_enabled(RID p_body) const override { return mut().record("body_is_continuous_collision_detection_enabled", { p_body }); }
	void body_set_layer_mask(RID p_body, uint32_t p_mask) override { rec.record("body_set_layer_mask", { p_body, p_mask }); }
	// The getter takes a mask as well, and it is logged as a second argument, so an expected call
	// must list both.
	uint32_t body_get_layer_mask(RID p_body, uint32_t p_mask) const override { return mut().record("body_get_layer_mask", { p_body, p_mask }); }
	void body_set_collision_mask(RID p_body, uint32_t p_mask) override { rec.record("body_set_collision_mask", { p_body, p_mask }); }
	uint32_t body_get_collision_mask(RID p_body, uint32_t p_mask) const override { return mut().record("body_get_collision_mask", { p_body, p_mask }); }
	void body_set_user_flags(RID p_body, uint32_t p_flags) override { rec.record("body_set_user_flags", { p_body, p_flags }); }
	uint32_t body_get_user_flags(RID p_body, uint32_t p_flags) const override { return mut().record("body_get_user_flags", { p_body, p_flags }); }
	void body_set_param(RID p_body, BodyParameter p_param, float p_value) override { rec.record("body_set_param", { p_body, p_param, p_value }); }
	float body_get_param(RID p_body, BodyParameter p_param) const override { return mut().record("body_get_param", { p_body, p_param }); }
	// Does not touch body_state; what a force integration callback sees must be set on that object
	// directly.
	void body_set_state(RID p_body, BodyState p_state, const Variant &p_variant) override { rec.record("body_set_state", { p_body, p_state, p_variant }); }
	Variant body_get_state(RID p_body, BodyState p_state) const override { return mut().record("body_get_state", { p_body, p_state }); }
	void body_set_applied_force(RID p_body, const Vector3 &p_force) override { rec.record("body_set_applied_force", { p_body, p_force }); }
	Vector3 body_get_applied_force(RID p_body) const override { return mut().record("body_get_applied_force", { p_body }); }
	void body_set_applied_torque(RID p_body, const Vector3 &p_torque) override { rec.record("body_set_applied_torque", { p_body, p_torque }); }
	Vector3 body_get_applied_torque(RID p_body) const override { return mut().record("body_get_applied_torque", { p_body }); }
	void body_apply_impulse(RID p_body, const Vector3 &p_pos, const Vector3 &p_impulse) override { rec.record("body_apply_impulse", { p_body, p_pos, p_impulse }); }
	void body_set_axis_velocity(RID p_body, const Vector3 &p_axis_velocity) override { rec.record("body_set_axis_velocity", { p_body, p_axis_velocity }); }
	void body_set_axis_lock(RID p_body, BodyAxisLock p_lock) override { rec.record("body_set_axis_lock", { p_body, p_lock }); }
	BodyAxisLock body_get_axis_lock(RID p_body) const override { return mut().record("body_get_axis_lock", { p_body }); }
	void body_add_collision_exception(RID p_body, RID p_body_b) override { rec.record("body_add_collision_exception", { p_body, p_body_b }); }
	void body_remove_collision_exception(RID p_body, RID p_body_b) override { rec.record("body_remove_collision_exception", { p_body, p_body_b }); }
	// The list is left as the caller passed it, so code under test sees no exceptions added by
	// this call.
	void body_get_collision_exceptions(RID p_body, List<RID> *p_exceptions) override {
		(void)p_exceptions;
		rec.record("body_get_collision_exceptions", { p_body });
	}
	void body_set_max_contacts_reported(RID p_body, int p_contacts) override { rec.record("body_set_max_contacts_reported", { p_body, p_contacts }); }
	int body_get_max_contacts_reported(RID p_body) const override { return mut().record("body_get_max_contacts_reported", { p_body }); }
	void body_set_contacts_reported_depth_treshold(RID p_body, float p_treshold) override { rec.record("body_set_contacts_reported_depth_treshold", { p_body, p_treshold }); }
	float body_get_contacts_reported_depth_treshold(RID p_body) const override { return mut().record("body_get_contacts_reported_depth_treshold", { p_body }); }
	// Recorded only. A force integration callback registered for the body still runs on each
	// flush.
	void body_set_omit_force_integration(RID p_body, bool p_omit) override { rec.record("body_set_omit_force_integration", { p_body, p_omit }); }
	bool body_is_omitting_force_integration(RID p_body) const override { return mut().record("body_is_omitting_force_integration", { p_body }); }
	void body_set_force_integration_callback(RID p_body, Object *p_receiver, const StringName &p_method, const Variant &p_udata) override {
		rec.record("body_set_force_integration_callback", { p_body, p_receiver, p_method, p_udata });
		// A reference to the slot, so callback and user data are replaced together and
		// flush_queries cannot pair a new callback with old data.
		ForceIntegration &fi = force_integrations[p_body.get_id()];
		fi.callback.set(p_receiver, p_method);
		fi.user_data = p_udata;
	}
	void body_set_ray_pickable(RID p_body, bool p_enable) override { rec.record("body_set_ray_pickable", { p_body, p_enable }); }
	bool body_is_ray_pickable(RID p_body) const override { return mut().record("body_is_ray_pickable", { p_body }); }

	JointType joint_get_type(RID p_joint) const override { return mut().record("joint_get_type", { p_joint }); }
	void joint_set_solver_priority(RID p_joint, int p_priority) override { rec.record("joint_set_solver_priority", { p_joint, p_priority }); }
	int joint_get_solver_priority(RID p_joint) const override { return mut().record("joint_get_solver_priority", { p_joint }); }
	RID joint_create_pin(RID p_body_A, const Vector3 &p_local_A, RID p_body_B, const Vector3 &p_local_B) override { return rec.create("joint_create_pin", { p_body_A, p_local_A, p_body_B, p_local_B }); }
	void pin_joint_set_param(RID p_joint, PinJointParam p_param, float p_value) override { rec.record("pin_joint_set_param", { p_joint, p_param, p_value }); }
	float pin_joint_get_param(RID p_joint, PinJointParam p_param) const override { return mut().record("pin_joint_get_param", { p_joint, p_param }); }
	void pin_joint_set_local_A(RID p_joint, const Vector3 &p_A) override { rec.record("pin_joint_set_local_A", { p_joint, p_A }); }
	Vector3 pin_joint_get_local_A(RID p_joint) const override { return mut().record("pin_joint_get_local_A", { p_joint }); }
	void pin_joint_set_local_B(RID p_joint, const Vector3 &p_B) override { rec.record("pin_joint_set_local_B", { p_joint, p_B }); }
	Vector3 pin_joint_get_local_B(RID p_joint) const override { return mut().record("pin_joint_get_local_B", { p_joint }); }
	RID joint_create_hinge(RID p_body_A, const Transform &p_hinge_A, RID p_body_B, const Transform &p_hinge_B) override { return rec.create("joint_create_hinge", { p_body_A, p_hinge_A, p_body_B, p_hinge_B }); }
	RID joint_create_hinge_simple(RID p_body_A, const Vector3 &p_pivot_A, const Vector3 &p_axis_A, RID p_body_B, const Vector3 &p_pivot_B, const Vector3 &p_axis_B) override { return rec.create("joint_create_hinge_simple", { p_body_A, p_pivot_A, p_axis_A, p_body_B, p_pivot_B, p_axis_B }); }
	void hinge_joint_set_param(RID p_joint, HingeJointParam p_param, float p_value) override { rec.record("hinge_joint_set_param", { p_joint, p_param, p_value }); }
	float hinge_joint_get_param(RID p_joint, HingeJointParam p_param) const override { return mut().record("hinge_joint_get_param", { p_joint, p_param }); }
	void hinge_joint_set_flag(RID p_joint, HingeJointFlag p_flag, bool p_value) override { rec.record("hinge_joint_set_flag", { p_joint, p_flag, p_value }); }
	bool hinge_joint_get_flag(RID p_joint, HingeJointFlag p_flag) const override { return mut().record("hinge_joint_get_flag", { p_joint, p_flag }); }
	RID joint_create_slider(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B, const Transform &p_local_frame_B) override { return rec.create("joint_create_slider", { p_body_A, p_local_frame_A, p_body_B, p_local_frame_B }); }
	void slider_joint_set_param(RID p_joint, SliderJointParam p_param, float p_value) override { rec.record("slider_joint_set_param", { p_joint, p_param, p_value }); }
	float slider_joint_get_param(RID p_joint, SliderJointParam p_param) const override { return mut().record("slider_joint_get_param", { p_joint, p_param }); }
	RID joint_create_cone_twist(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B, const Transform &p_local_frame_B) override { return rec.create("joint_create_cone_twist", { p_body_A, p_local_frame_A, p_body_B, p_local_frame_B }); }
	void cone_twist_joint_set_param(RID p_joint, ConeTwistJointParam p_param, float p_value) override { rec.record("cone_twist_joint_set_param", { p_joint, p_param, p_value }); }
	float cone_twist_joint_get_param(RID p_joint, ConeTwistJointParam p_param) const override { return mut().record("cone_twist_joint_get_param", { p_joint, p_param }); }
	RID joint_create_generic_6dof(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B, const Transform &p_local_frame_B) override { return rec.create("joint_create_generic_6dof", { p_body_A, p_local_frame_A, p_body_B, p_local_frame_B }); }
	void generic_6dof_joint_set_param(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisParam p_param, float p_value) override { rec.record("generic_6dof_joint_set_param", { p_joint, p_axis, p_param, p_value }); }
	// Not const in the interface, unlike the other joint getters, so it reaches rec without mut.
	float generic_6dof_joint_get_param(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisParam p_param) override { return rec.record("generic_6dof_joint_get_param", { p_joint, p_axis, p_param }); }
	void generic_6dof_joint_set_flag(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisFlag p_flag, bool p_enable) override { rec.record("generic_6dof_joint_set_flag", { p_joint, p_axis, p_flag, p_enable }); }
	bool generic_6dof_joint_get_flag(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisFlag p_flag) override { return rec.record("generic_6dof_joint_get_flag", { p_joint, p_axis, p_flag }); }

	// Leaves the callback maps alone: a callback registered for the freed RID can still be run by
	// a later flush_queries.
	void free(RID p_rid) override { rec.record("free", { p_rid }); }
	void set_active(bool p_active) override { rec.record("set_active", { p_active }); }
	void init() override { rec.record("init"); }
	// Advances nothing and calls no callbacks. Neither does sync, so a test must call
	// flush_queries itself to have them delivered.
	void step(float p_step) override { rec.record("step", { p_step }); }
	void sync() override { rec.record("sync"); }
	// Area events go first, in the order queued, then force integrations in rising order of RID
	// id, as std::map sorts its keys. Area events are delivered once, while force callbacks stay
	// registered and run again on every flush.
	void flush_queries() override {
		rec.record("flush_queries");
		// Callbacks must not add to pending_area_events while this loop runs, since a growing
		// vector invalidates the iteration.
		for (const AreaEvent &event : pending_area_events) {
			auto found = monitors.find(event.area.get_id());
			// An area without a monitor is skipped; find is used so that looking it up adds no
			// empty slot. With three events queued, one of them for such an area, and both other
			// calls succeeding, delivered rises by 2.
			if (found != monitors.end() && found->second.call_area_monitor(event.status, event.other, event.other_id, event.other_shape, event.area_shape))
				delivered++;
		}
		pending_area_events.clear();
		// A callback may register another body during this loop, because inserting into a std::map
		// keeps iterators valid. The new one runs in the same pass if its id sorts after the
		// current one.
		for (auto &entry : force_integrations) {
			if (entry.second.callback.call_force_integration(body_state, entry.second.user_data))
				delivered++;
		}
	}
	void finish() override { rec.record("finish"); }
	int get_process_info(ProcessInfo p_info) override { return rec.record("get_process_info", { p_info }); }

private:
	// Casting const away is valid as long as the double itself was not created as a const object;
	// writing to rec would otherwise be undefined behaviour.
	CallRecord &mut() const { return const_cast<CallRecord &>(rec); }
};

#endif // PHYSICS_SERVER_DOUBLE_H
