/* Test doubles of the 2D physics interface. Physics2DServerDouble records
 * every operation (CallRecord) and keeps the callbacks it is given the way a
 * server must, by instance id, delivering them from flush_queries.
 * FakeBodyState2D is a body state whose values a test sets. FakeSpaceState2D
 * answers the native queries from a list of objects with the three filters
 * every query applies (layer mask, type bit, exclude set), and remembers the
 * arguments of its last query. */
#ifndef PHYSICS_2D_SERVER_DOUBLE_H
#define PHYSICS_2D_SERVER_DOUBLE_H

#include <map>
#include <vector>

#include "servers/physics_2d_server.h"
#include "tests/support/call_record.h"

// Lets 2D physics code run without a simulation: a test sets the values, the code under test calls
// the interface, and the test reads back what was asked. The server double passes each call to its
// call record and answers from that or from fields the test filled in. Setting a callback only
// stores it; flush_queries later calls the stored area monitors, then the force integration
// callbacks, giving the latter the body state the test supplied. That body state can in turn hand
// out a space state, whose queries note their arguments before they search the list of entries.
class FakeBodyState2D : public Physics2DDirectBodyState {
public:
	// One contact as the get_contact_* methods report it. The fields are independent, so a test
	// sets only those its code reads; the rest keep their defaults, such as shape 0 and collider
	// id 0.
	struct Contact {
		Vector2 local_pos, local_normal, collider_pos, collider_velocity;
		int local_shape = 0, collider_shape = 0;
		RID collider;
		uint32_t collider_id = 0;
		Variant metadata;
	};

	Vector2 gravity;
	float linear_damp = 0, angular_damp = 0, inverse_mass = 1;
	real_t inverse_inertia = 1;
	Vector2 linear_velocity;
	real_t angular_velocity = 0;
	Matrix32 transform;
	bool sleeping = false;
	std::vector<Contact> contacts;
	// The time step reported to the callback, about 0.0167 s. It is a plain field, unconnected to
	// the value passed to the server double's step, so a test that needs another rate sets it
	// here.
	real_t step = 1.0 / 60.0;
	// Borrowed: nothing here deletes it, so the test keeps the space state alive for as long as a
	// callback may ask for it. It stays null until a test sets it.
	Physics2DDirectSpaceState *space = nullptr;
	// Only the two velocity setters append here, each before it stores its value. A callback that
	// sets the angular and then the linear velocity leaves set_angular_velocity,
	// set_linear_velocity, so a test can check order as well as final values.
	std::vector<std::string> writes; // the setters called, in order

	Vector2 get_total_gravity() const override { return gravity; }
	float get_total_linear_damp() const override { return linear_damp; }
	float get_total_angular_damp() const override { return angular_damp; }
	float get_inverse_mass() const override { return inverse_mass; }
	real_t get_inverse_inertia() const override { return inverse_inertia; }
	void set_linear_velocity(const Vector2 &p_velocity) override {
		writes.push_back("set_linear_velocity");
		linear_velocity = p_velocity;
	}
	Vector2 get_linear_velocity() const override { return linear_velocity; }
	void set_angular_velocity(real_t p_velocity) override {
		writes.push_back("set_angular_velocity");
		angular_velocity = p_velocity;
	}
	real_t get_angular_velocity() const override { return angular_velocity; }
	// Stores the value with no entry in writes, as set_sleep_state does too; a test sees these two
	// changes by reading transform and sleeping.
	void set_transform(const Matrix32 &p_transform) override { transform = p_transform; }
	Matrix32 get_transform() const override { return transform; }
	void set_sleep_state(bool p_enable) override { sleeping = p_enable; }
	bool is_sleeping() const override { return sleeping; }
	// The count is the size of the list, so valid indices run from 0 to one less. With two
	// contacts, 0 and 1 are valid.
	int get_contact_count() const override { return (int)contacts.size(); }
	// The contact getters index with at(), which checks the range: an index past the end, or a
	// negative one, which turns into a huge unsigned value, throws std::out_of_range instead of
	// reading stray memory. A loop that runs one contact too far therefore shows up at once.
	Vector2 get_contact_local_pos(int i) const override { return contacts.at(i).local_pos; }
	Vector2 get_contact_local_normal(int i) const override { return contacts.at(i).local_normal; }
	int get_contact_local_shape(int i) const override { return contacts.at(i).local_shape; }
	RID get_contact_collider(int i) const override { return contacts.at(i).collider; }
	Vector2 get_contact_collider_pos(int i) const override { return contacts.at(i).collider_pos; }
	uint32_t get_contact_collider_id(int i) const override { return contacts.at(i).collider_id; }
	int get_contact_collider_shape(int i) const override { return contacts.at(i).collider_shape; }
	Variant get_contact_collider_shape_metadata(int i) const override { return contacts.at(i).metadata; }
	Vector2 get_contact_collider_velocity_at_pos(int i) const override { return contacts.at(i).collider_velocity; }
	real_t get_step() const override { return step; }
	Physics2DDirectSpaceState *get_space_state() override { return space; }
};

// No geometry is worked out: an entry is found because it passes the filters, wherever the query's
// shape, point or ray lies. Each query calls ask first, then ask_shape if it takes a shape, and
// only then looks for an answer, so the arguments are kept even when the query finds nothing.
class FakeSpaceState2D : public Physics2DDirectSpaceState {
public:
	/* One shape of one object in the fake space. */
	struct Entry {
		// Also what the exclude set is compared with. An object with several shapes is several
		// entries with the same rid; excluding that rid drops all of them, and otherwise each one
		// counts as a hit of its own.
		RID rid;
		uint32_t collider_id = 0;
		Object *collider = nullptr;
		int shape = 0;
		Variant metadata;
		// With the defaults, an entry is found by a query whose layer mask has the lowest bit set
		// and whose type mask includes rigid bodies. To stand for another kind of object, the
		// entry needs another type_bit.
		uint32_t layer_mask = 1;
		uint32_t type_bit = TYPE_MASK_RIGID_BODY;
		// Looked at only when hits is called with p_pick set, which intersect_point does for a
		// pick query. For the other queries an entry with false here is found like any other.
		bool pickable = true;
		Vector2 point, normal, velocity; // the contact it reports
	};

	/* The arguments of the last query. */
	struct Asked {
		std::string query;
		Set<RID> exclude;
		uint32_t layer_mask = 0;
		uint32_t type_mask = 0;
		// The result limit the caller passed. It stays 0 for intersect_ray, cast_motion and
		// rest_info, which take no such limit.
		int capacity = 0;
		bool pick = false;
		RID shape;
		Matrix32 xform;
		Vector2 motion;
		float margin = 0;
	};

	std::vector<Entry> entries;
	Asked asked;
	// The cast's answer is set by these three fields alone; entries plays no part in it. With
	// cast_ok false, cast_motion returns false and leaves both output fractions as the caller had
	// them.
	bool cast_ok = true; // false: the shape starts inside something
	float cast_safe = 1, cast_unsafe = 1;

	bool considered(const Entry &p_entry, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_type_mask) const {
		// All three tests must pass, and one shared bit is enough for a mask. An entry on layers 6
		// (binary 110) matches a query mask of 2, since 6 & 2 is 2, but not a mask of 1, since 6 &
		// 1 is 0. A mask of 0 matches nothing.
		return (p_entry.layer_mask & p_layer_mask) && (p_entry.type_bit & p_type_mask) && !p_exclude.has(p_entry.rid);
	}

	void ask(const char *p_query, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_type_mask, int p_capacity = 0) {
		// Starts from a blank record so that nothing from an earlier query remains: a ray asked
		// after a shape query shows no shape, motion or margin. For the same reason ask must come
		// before ask_shape and before pick is set, or it would wipe them.
		asked = Asked();
		asked.query = p_query;
		asked.exclude = p_exclude;
		asked.layer_mask = p_layer_mask;
		asked.type_mask = p_type_mask;
		asked.capacity = p_capacity;
	}

	// Adds the shape arguments to the record that ask has just begun. It leaves the other fields
	// alone, so it must follow ask in the same query.
	void ask_shape(RID p_shape, const Matrix32 &p_xform, const Vector2 &p_motion, float p_margin) {
		asked.shape = p_shape;
		asked.xform = p_xform;
		asked.motion = p_motion;
		asked.margin = p_margin;
	}

	/* The considered entries, at most p_max of them. */
	std::vector<const Entry *> hits(const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_type_mask, int p_max, bool p_pick = false) const {
		// The pointers lead into entries, so they hold only until that list is changed. The
		// queries here use them up before they return.
		std::vector<const Entry *> out;
		for (const Entry &e : entries) {
			// Checked before an entry is looked at, so a limit of 0 or less gives no hits. The
			// order is that of the list, not of distance: with three matching entries and a limit
			// of 2, the first two are returned.
			if ((int)out.size() >= p_max)
				break;
			if (considered(e, p_exclude, p_layer_mask, p_type_mask) && (!p_pick || e.pickable))
				out.push_back(&e);
		}
		return out;
	}

	// Copies what identifies the object and its shape. The entry's point, normal and velocity are
	// left out here; they reach the caller through intersect_ray, collide_shape and rest_info.
	static void fill(ShapeResult &r_result, const Entry &p_entry) {
		r_result.rid = p_entry.rid;
		r_result.collider_id = p_entry.collider_id;
		r_result.collider = p_entry.collider;
		r_result.shape = p_entry.shape;
		r_result.metadata = p_entry.metadata;
	}

	bool intersect_ray(const Vector2 &p_from, const Vector2 &p_to, RayResult &r_result, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask) override {
		ask("intersect_ray", p_exclude, p_layer_mask, p_object_type_mask);
		// A ray of no length hits nothing, whatever the entries hold. The test comes after ask, so
		// the query is still on record.
		if (p_from == p_to)
			return false;
		// The limit of 1 takes the first matching entry in list order, not the one nearest to
		// p_from. A test with several objects on the ray puts the one it expects to be hit first.
		std::vector<const Entry *> found = hits(p_exclude, p_layer_mask, p_object_type_mask, 1);
		// On a miss r_result is left untouched, so a caller must go by the return value before it
		// reads any field.
		if (found.empty())
			return false;
		const Entry &e = *found[0];
		r_result.position = e.point;
		r_result.normal = e.normal;
		r_result.rid = e.rid;
		r_result.collider_id = e.collider_id;
		r_result.collider = e.collider;
		r_result.shape = e.shape;
		r_result.metadata = e.metadata;
		return true;
	}

	int intersect_point(const Vector2 &p_point, ShapeResult *r_results, int p_result_max, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask, bool p_pick_point) override {
		(void)p_point;
		ask("intersect_point", p_exclude, p_layer_mask, p_object_type_mask, p_result_max);
		// Set after ask, which resets it to false. The point itself is not kept, and it has no
		// influence on which entries are found.
		asked.pick = p_pick_point;
		// hits gives at most p_result_max entries, and the loop below writes one result for each,
		// so the caller's array needs room for p_result_max results and no more. Slots past the
		// returned count keep what they held.
		std::vector<const Entry *> found = hits(p_exclude, p_layer_mask, p_object_type_mask, p_result_max, p_pick_point);
		for (size_t i = 0; i < found.size(); i++)
			fill(r_results[i], *found[i]);
		return (int)found.size();
	}

	int intersect_shape(const RID &p_shape, const Matrix32 &p_xform, const Vector2 &p_motion, float p_margin, ShapeResult *r_results, int p_result_max, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask) override {
		ask("intersect_shape", p_exclude, p_layer_mask, p_object_type_mask, p_result_max);
		ask_shape(p_shape, p_xform, p_motion, p_margin);
		std::vector<const Entry *> found = hits(p_exclude, p_layer_mask, p_object_type_mask, p_result_max);
		for (size_t i = 0; i < found.size(); i++)
			fill(r_results[i], *found[i]);
		return (int)found.size();
	}

	bool cast_motion(const RID &p_shape, const Matrix32 &p_xform, const Vector2 &p_motion, float p_margin, float &r_closest_safe, float &r_closest_unsafe, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask) override {
		ask("cast_motion", p_exclude, p_layer_mask, p_object_type_mask);
		ask_shape(p_shape, p_xform, p_motion, p_margin);
		// ask and ask_shape have already run, so a refused cast still leaves its arguments to be
		// checked.
		if (!cast_ok)
			return false;
		// Handed out as set, without regard to p_motion or to each other. With the defaults of 1
		// and 1 the cast reports the same value for both; a test that wants a stop on the way sets
		// both, say 0.5 and 0.6.
		r_closest_safe = cast_safe;
		r_closest_unsafe = cast_unsafe;
		return true;
	}

	bool collide_shape(RID p_shape, const Matrix32 &p_shape_xform, const Vector2 &p_motion, float p_margin, Vector2 *r_results, int p_result_max, int &r_result_count, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask) override {
		ask("collide_shape", p_exclude, p_layer_mask, p_object_type_mask, p_result_max);
		ask_shape(p_shape, p_shape_xform, p_motion, p_margin);
		std::vector<const Entry *> found = hits(p_exclude, p_layer_mask, p_object_type_mask, p_result_max);
		// Counts pairs, not points: each hit fills two slots, so the caller's array must hold
		// twice p_result_max vectors. Two hits give a count of 2 and fill slots 0 to 3.
		r_result_count = (int)found.size();
		for (size_t i = 0; i < found.size(); i++) {
			r_results[i * 2 + 0] = found[i]->point; // on the query's shape
			// The second point is the first moved by the normal as it stands, so the normal's
			// length is the distance between the two. Point (3, 4) with normal (0, -1) gives the
			// pair (3, 4) and (3, 3); a normal of length 5 gives points 5 apart.
			r_results[i * 2 + 1] = found[i]->point + found[i]->normal; // on the other object
		}
		return !found.empty();
	}

	bool rest_info(RID p_shape, const Matrix32 &p_shape_xform, const Vector2 &p_motion, float p_margin, ShapeRestInfo *r_info, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask) override {
		ask("rest_info", p_exclude, p_layer_mask, p_object_type_mask);
		ask_shape(p_shape, p_shape_xform, p_motion, p_margin);
		std::vector<const Entry *> found = hits(p_exclude, p_layer_mask, p_object_type_mask, 1);
		// As with the ray, only the first matching entry answers, and r_info is not written when
		// there is none.
		if (found.empty())
			return false;
		const Entry &e = *found[0];
		r_info->point = e.point;
		r_info->normal = e.normal;
		r_info->rid = e.rid;
		r_info->collider_id = e.collider_id;
		r_info->shape = e.shape;
		// The entry's velocity is used by this query alone; the others have no place for it.
		r_info->linear_velocity = e.velocity;
		r_info->metadata = e.metadata;
		return true;
	}
};

// Operations that make an object go through rec.create, and the others through rec.record, each
// with the operation's name and its inputs; output pointers and counts are left out of the record.
// What record returns is converted to the method's own return type, so the answers to getters come
// from the call record and not from values set earlier: body_set_mode does not change what
// body_get_mode gives.
class Physics2DServerDouble : public Physics2DServer {
public:
	CallRecord rec;
	// Two consecutive points make one contact. The list is read and never used up, so each
	// shape_collide call reports the same contacts, whichever shapes it is given.
	std::vector<Vector2> collide_results; // what shape_collide reports, in point pairs

	/* What a monitored area reports at the next flush_queries. */
	struct AreaEvent {
		// The area whose callback is to be called: its id is looked up in monitors when the
		// queries are flushed, so the event may be queued before or after the callback is set.
		RID area;
		AreaBodyStatus status = AREA_BODY_ADDED;
		RID other;
		uint32_t other_id = 0;
		int other_shape = 0, area_shape = 0;
	};
	// The user data is kept beside the callback because the server has to pass it back on each
	// call.
	struct ForceIntegration {
		PhysicsCallback callback;
		Variant user_data;
	};

	std::map<uint32_t, PhysicsCallback> monitors; // by area id
	std::map<uint32_t, PhysicsCallback> area_monitors;
	std::map<uint32_t, ForceIntegration> force_integrations; // by body id
	// Filled by the test and emptied by flush_queries, so each event is offered once.
	std::vector<AreaEvent> pending_area_events;
	// Given to every force integration callback in a flush, so several bodies with callbacks share
	// this one state. It is not deleted here, and the test sets it before the flush whose
	// callbacks read it.
	Physics2DDirectBodyState *body_state = nullptr;
	MotionResult motion_answer; // written by body_test_motion when it is asked for one
	// Grows over all flushes and is not reset here, so a test that checks a single flush compares
	// the count before and after it. A callback whose call returns false is not counted.
	int delivered = 0; // callbacks actually called

	RID shape_create(ShapeType p_shape) override { return rec.create("shape_create", { p_shape }); }
	void shape_set_data(RID p_shape, const Variant &p_data) override { rec.record("shape_set_data", { p_shape, p_data }); }
	void shape_set_custom_solver_bias(RID p_shape, real_t p_bias) override { rec.record("shape_set_custom_solver_bias", { p_shape, p_bias }); }
	ShapeType shape_get_type(RID p_shape) const override { return mut().record("shape_get_type", { p_shape }); }
	Variant shape_get_data(RID p_shape) const override { return mut().record("shape_get_data", { p_shape }); }
	real_t shape_get_custom_solver_bias(RID p_shape) const override { return mut().record("shape_get_custom_solver_bias", { p_shape }); }
	bool shape_collide(RID p_shape_A, const Matrix32 &p_xform_A, const Vector2 &p_motion_A, RID p_shape_B, const Matrix32 &p_xform_B, const Vector2 &p_motion_B, Vector2 *r_results, int p_result_max, int &r_result_count) override {
		// The stored contacts (point pairs), as many as the caller has room for.
		r_result_count = 0;
		// Stops at the stored pairs, at the caller's limit, or at once when r_results is null,
		// which leaves the count at 0. Comparing i + 1 with the size drops an odd last point and
		// is correct for an empty list: five points give two contacts, or one if p_result_max is
		// 1.
		for (size_t i = 0; r_results && i + 1 < collide_results.size() && r_result_count < p_result_max; i += 2) {
			r_results[r_result_count * 2] = collide_results[i];
			r_results[r_result_count * 2 + 1] = collide_results[i + 1];
			r_result_count++;
		}
		// The return value comes from the call record and does not follow from the number of
		// contacts written, so a test sets up the two separately.
		return rec.record("shape_collide", { p_shape_A, p_xform_A, p_motion_A, p_shape_B, p_xform_B, p_motion_B, p_result_max });
	}

	RID space_create() override { return rec.create("space_create"); }
	void space_set_active(RID p_space, bool p_active) override { rec.record("space_set_active", { p_space, p_active }); }
	bool space_is_active(RID p_space) const override { return mut().record("space_is_active", { p_space }); }
	void space_set_param(RID p_space, SpaceParameter p_param, real_t p_value) override { rec.record("space_set_param", { p_space, p_param, p_value }); }
	real_t space_get_param(RID p_space, SpaceParameter p_param) const override { return mut().record("space_get_param", { p_space, p_param }); }
	// The double has no space state of its own; the pointer is the call record's answer. A
	// FakeSpaceState2D reaches the caller only if the test arranges it there.
	Physics2DDirectSpaceState *space_get_direct_state(RID p_space) override { return rec.record("space_get_direct_state", { p_space }); }
	void space_set_debug_contacts(RID p_space, int p_max_contacts) override { rec.record("space_set_debug_contacts", { p_space, p_max_contacts }); }
	Vector<Vector2> space_get_contacts(RID p_space) const override { return mut().record("space_get_contacts", { p_space }); }
	int space_get_contact_count(RID p_space) const override { return mut().record("space_get_contact_count", { p_space }); }

	RID area_create() override { return rec.create("area_create"); }
	void area_set_space(RID p_area, RID p_space) override { rec.record("area_set_space", { p_area, p_space }); }
	RID area_get_space(RID p_area) const override { return mut().record("area_get_space", { p_area }); }
	void area_set_space_override_mode(RID p_area, AreaSpaceOverrideMode p_mode) override { rec.record("area_set_space_override_mode", { p_area, p_mode }); }
	AreaSpaceOverrideMode area_get_space_override_mode(RID p_area) const override { return mut().record("area_get_space_override_mode", { p_area }); }
	void area_add_shape(RID p_area, RID p_shape, const Matrix32 &p_transform) override { rec.record("area_add_shape", { p_area, p_shape, p_transform }); }
	void area_set_shape(RID p_area, int p_shape_idx, RID p_shape) override { rec.record("area_set_shape", { p_area, p_shape_idx, p_shape }); }
	void area_set_shape_transform(RID p_area, int p_shape_idx, const Matrix32 &p_transform) override { rec.record("area_set_shape_transform", { p_area, p_shape_idx, p_transform }); }
	int area_get_shape_count(RID p_area) const override { return mut().record("area_get_shape_count", { p_area }); }
	RID area_get_shape(RID p_area, int p_shape_idx) const override { return mut().record("area_get_shape", { p_area, p_shape_idx }); }
	Matrix32 area_get_shape_transform(RID p_area, int p_shape_idx) const override { return mut().record("area_get_shape_transform", { p_area, p_shape_idx }); }
	void area_remove_shape(RID p_area, int p_shape_idx) override { rec.record("area_remove_shape", { p_area, p_shape_idx }); }
	void area_clear_shapes(RID p_area) override { rec.record("area_clear_shapes", { p_area }); }
	void area_attach_object_instance_ID(RID p_area, uint32_t p_ID) override { rec.record("area_attach_object_instance_ID", { p_area, p_ID }); }
	uint32_t area_get_object_instance_ID(RID p_area) const override { return mut().record("area_get_object_instance_ID", { p_area }); }
	void area_set_param(RID p_area, AreaParameter p_param, const Variant &p_value) override { rec.record("area_set_param", { p_area, p_param, p_value }); }
	void area_set_transform(RID p_area, const Matrix32 &p_transform) override { rec.record("area_set_transform", { p_area, p_transform }); }
	Variant area_get_param(RID p_area, AreaParameter p_param) const override { return mut().record("area_get_param", { p_area, p_param }); }
	Matrix32 area_get_transform(RID p_area) const override { return mut().record("area_get_transform", { p_area }); }
	void area_set_collision_mask(RID p_area, uint32_t p_mask) override { rec.record("area_set_collision_mask", { p_area, p_mask }); }
	void area_set_layer_mask(RID p_area, uint32_t p_mask) override { rec.record("area_set_layer_mask", { p_area, p_mask }); }
	void area_set_monitorable(RID p_area, bool p_monitorable) override { rec.record("area_set_monitorable", { p_area, p_monitorable }); }
	void area_set_pickable(RID p_area, bool p_pickable) override { rec.record("area_set_pickable", { p_area, p_pickable }); }
	void area_set_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override {
		rec.record("area_set_monitor_callback", { p_area, p_receiver, p_method });
		// Keyed by the area's id, so setting a callback again replaces the earlier one for that
		// area. Nothing is called here, even if events are already waiting.
		monitors[p_area.get_id()].set(p_receiver, p_method);
	}
	void area_set_area_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override {
		rec.record("area_set_area_monitor_callback", { p_area, p_receiver, p_method });
		area_monitors[p_area.get_id()].set(p_receiver, p_method);
	}

	RID body_create(BodyMode p_mode, bool p_init_sleeping) override { return rec.create("body_create", { p_mode, p_init_sleeping }); }
	void body_set_space(RID p_body, RID p_space) override { rec.record("body_set_space", { p_body, p_space }); }
	RID body_get_space(RID p_body) const override { return mut().record("body_get_space", { p_body }); }
	void body_set_mode(RID p_body, BodyMode p_mode) override { rec.record("body_set_mode", { p_body, p_mode }); }
	BodyMode body_get_mode(RID p_body) const override { return mut().record("body_get_mode", { p_body }); }
	void body_add_shape(RID p_body, RID p_shape, const Matrix32 &p_transform) override { rec.record("body_add_shape", { p_body, p_shape, p_transform }); }
	void body_set_shape(RID p_body, int p_shape_idx, RID p_shape) override { rec.record("body_set_shape", { p_body, p_shape_idx, p_shape }); }
	void body_set_shape_transform(RID p_body, int p_shape_idx, const Matrix32 &p_transform) override { rec.record("body_set_shape_transform", { p_body, p_shape_idx, p_transform }); }
	void body_set_shape_metadata(RID p_body, int p_shape_idx, const Variant &p_metadata) override { rec.record("body_set_shape_metadata", { p_body, p_shape_idx, p_metadata }); }
	int body_get_shape_count(RID p_body) const override { return mut().record("body_get_shape_count", { p_body }); }
	RID body_get_shape(RID p_body, int p_shape_idx) const override { return mut().record("body_get_shape", { p_body, p_shape_idx }); }
	Matrix32 body_get_shape_transform(RID p_body, int p_shape_idx) const override { return mut().record("body_get_shape_transform", { p_body, p_shape_idx }); }
	Variant body_get_shape_metadata(RID p_body, int p_shape_idx) const override { return mut().record("body_get_shape_metadata", { p_body, p_shape_idx }); }
	void body_set_shape_as_trigger(RID p_body, int p_shape_idx, bool p_enable) override { rec.record("body_set_shape_as_trigger", { p_body, p_shape_idx, p_enable }); }
	bool body_is_shape_set_as_trigger(RID p_body, int p_shape_idx) const override { return mut().record("body_is_shape_set_as_trigger", { p_body, p_shape_idx }); }
	void body_remove_shape(RID p_body, int p_shape_idx) override { rec.record("body_remove_shape", { p_body, p_shape_idx }); }
	void body_clear_shapes(RID p_body) override { rec.record("body_clear_shapes", { p_body }); }
	void body_attach_object_instance_ID(RID p_body, uint32_t p_ID) override { rec.record("body_attach_object_instance_ID", { p_body, p_ID }); }
	uint32_t body_get_object_instance_ID(RID p_body) const override { return mut().record("body_get_object_instance_ID", { p_body }); }
	void body_set_continuous_collision_detection_mode(RID p_body, CCDMode p_mode) override { rec.record("body_set_continuous_collision_detection_mode", { p_body, p_mode }); }
	CCDMode body_get_continuous_collision_detection_mode(RID p_body) const override { return mut().record("body_get_continuous_collision_detection_mode", { p_body }); }
	void body_set_layer_mask(RID p_body, uint32_t p_mask) override { rec.record("body_set_layer_mask", { p_body, p_mask }); }
	uint32_t body_get_layer_mask(RID p_body) const override { return mut().record("body_get_layer_mask", { p_body }); }
	void body_set_collision_mask(RID p_body, uint32_t p_mask) override { rec.record("body_set_collision_mask", { p_body, p_mask }); }
	uint32_t body_get_collision_mask(RID p_body) const override { return mut().record("body_get_collision_mask", { p_body }); }
	void body_set_param(RID p_body, BodyParameter p_param, real_t p_value) override { rec.record("body_set_param", { p_body, p_param, p_value }); }
	real_t body_get_param(RID p_body, BodyParameter p_param) const override { return mut().record("body_get_param", { p_body, p_param }); }
	void body_set_state(RID p_body, BodyState p_state, const Variant &p_variant) override { rec.record("body_set_state", { p_body, p_state, p_variant }); }
	Variant body_get_state(RID p_body, BodyState p_state) const override { return mut().record("body_get_state", { p_body, p_state }); }
	void body_set_applied_force(RID p_body, const Vector2 &p_force) override { rec.record("body_set_applied_force", { p_body, p_force }); }
	Vector2 body_get_applied_force(RID p_body) const override { return mut().record("body_get_applied_force", { p_body }); }
	void body_set_applied_torque(RID p_body, real_t p_torque) override { rec.record("body_set_applied_torque", { p_body, p_torque }); }
	real_t body_get_applied_torque(RID p_body) const override { return mut().record("body_get_applied_torque", { p_body }); }
	void body_add_force(RID p_body, const Vector2 &p_offset, const Vector2 &p_force) override { rec.record("body_add_force", { p_body, p_offset, p_force }); }
	void body_apply_impulse(RID p_body, const Vector2 &p_pos, const Vector2 &p_impulse) override { rec.record("body_apply_impulse", { p_body, p_pos, p_impulse }); }
	void body_set_axis_velocity(RID p_body, const Vector2 &p_axis_velocity) override { rec.record("body_set_axis_velocity", { p_body, p_axis_velocity }); }
	void body_add_collision_exception(RID p_body, RID p_body_b) override { rec.record("body_add_collision_exception", { p_body, p_body_b }); }
	void body_remove_collision_exception(RID p_body, RID p_body_b) override { rec.record("body_remove_collision_exception", { p_body, p_body_b }); }
	void body_get_collision_exceptions(RID p_body, List<RID> *p_exceptions) override {
		(void)p_exceptions;
		// The caller's list is left as it was; the call is only recorded.
		rec.record("body_get_collision_exceptions", { p_body });
	}
	void body_set_max_contacts_reported(RID p_body, int p_contacts) override { rec.record("body_set_max_contacts_reported", { p_body, p_contacts }); }
	int body_get_max_contacts_reported(RID p_body) const override { return mut().record("body_get_max_contacts_reported", { p_body }); }
	void body_set_one_way_collision_direction(RID p_body, const Vector2 &p_direction) override { rec.record("body_set_one_way_collision_direction", { p_body, p_direction }); }
	Vector2 body_get_one_way_collision_direction(RID p_body) const override { return mut().record("body_get_one_way_collision_direction", { p_body }); }
	void body_set_one_way_collision_max_depth(RID p_body, float p_max_depth) override { rec.record("body_set_one_way_collision_max_depth", { p_body, p_max_depth }); }
	float body_get_one_way_collision_max_depth(RID p_body) const override { return mut().record("body_get_one_way_collision_max_depth", { p_body }); }
	void body_set_contacts_reported_depth_treshold(RID p_body, float p_treshold) override { rec.record("body_set_contacts_reported_depth_treshold", { p_body, p_treshold }); }
	float body_get_contacts_reported_depth_treshold(RID p_body) const override { return mut().record("body_get_contacts_reported_depth_treshold", { p_body }); }
	void body_set_omit_force_integration(RID p_body, bool p_omit) override { rec.record("body_set_omit_force_integration", { p_body, p_omit }); }
	bool body_is_omitting_force_integration(RID p_body) const override { return mut().record("body_is_omitting_force_integration", { p_body }); }
	void body_set_force_integration_callback(RID p_body, Object *p_receiver, const StringName &p_method, const Variant &p_udata) override {
		rec.record("body_set_force_integration_callback", { p_body, p_receiver, p_method, p_udata });
		// The index operator makes the entry on first use and finds the same one later, so a
		// second call replaces both the callback and its user data. An entry stays in the map and
		// is tried on every flush.
		ForceIntegration &fi = force_integrations[p_body.get_id()];
		fi.callback.set(p_receiver, p_method);
		fi.user_data = p_udata;
	}
	bool body_collide_shape(RID p_body, int p_body_shape, RID p_shape, const Matrix32 &p_shape_xform, const Vector2 &p_motion, Vector2 *r_results, int p_result_max, int &r_result_count) override {
		(void)r_results;
		// No contacts are ever reported here, so the count is cleared for a caller that loops over
		// it, whatever the return value says.
		r_result_count = 0;
		return rec.record("body_collide_shape", { p_body, p_body_shape, p_shape, p_shape_xform, p_motion, p_result_max });
	}
	void body_set_pickable(RID p_body, bool p_pickable) override { rec.record("body_set_pickable", { p_body, p_pickable }); }
	bool body_test_motion(RID p_body, const Matrix32 &p_from, const Vector2 &p_motion, float p_margin, MotionResult *r_result) override {
		// The result is optional. The record notes only whether one was asked for, as a true or
		// false that a test can compare, unlike the address of a caller's local variable.
		if (r_result)
			*r_result = motion_answer;
		return rec.record("body_test_motion", { p_body, p_from, p_motion, p_margin, r_result != nullptr });
	}

	void joint_set_param(RID p_joint, JointParam p_param, real_t p_value) override { rec.record("joint_set_param", { p_joint, p_param, p_value }); }
	real_t joint_get_param(RID p_joint, JointParam p_param) const override { return mut().record("joint_get_param", { p_joint, p_param }); }
	RID pin_joint_create(const Vector2 &p_anchor, RID p_body_a, RID p_body_b) override { return rec.create("pin_joint_create", { p_anchor, p_body_a, p_body_b }); }
	RID groove_joint_create(const Vector2 &p_a_groove1, const Vector2 &p_a_groove2, const Vector2 &p_b_anchor, RID p_body_a, RID p_body_b) override { return rec.create("groove_joint_create", { p_a_groove1, p_a_groove2, p_b_anchor, p_body_a, p_body_b }); }
	RID damped_spring_joint_create(const Vector2 &p_anchor_a, const Vector2 &p_anchor_b, RID p_body_a, RID p_body_b) override { return rec.create("damped_spring_joint_create", { p_anchor_a, p_anchor_b, p_body_a, p_body_b }); }
	void pin_joint_set_param(RID p_joint, PinJointParam p_param, real_t p_value) override { rec.record("pin_joint_set_param", { p_joint, p_param, p_value }); }
	real_t pin_joint_get_param(RID p_joint, PinJointParam p_param) const override { return mut().record("pin_joint_get_param", { p_joint, p_param }); }
	void damped_string_joint_set_param(RID p_joint, DampedStringParam p_param, real_t p_value) override { rec.record("damped_string_joint_set_param", { p_joint, p_param, p_value }); }
	real_t damped_string_joint_get_param(RID p_joint, DampedStringParam p_param) const override { return mut().record("damped_string_joint_get_param", { p_joint, p_param }); }
	JointType joint_get_type(RID p_joint) const override { return mut().record("joint_get_type", { p_joint }); }

	// Only recorded: callbacks stored under this id stay in the maps, and a later flush still
	// finds them.
	void free(RID p_rid) override { rec.record("free", { p_rid }); }
	void set_active(bool p_active) override { rec.record("set_active", { p_active }); }
	void init() override { rec.record("init"); }
	// Nothing moves and no callback runs here; those wait for flush_queries. A test that plays a
	// frame must therefore flush explicitly.
	void step(float p_step) override { rec.record("step", { p_step }); }
	void sync() override { rec.record("sync"); }
	void flush_queries() override {
		// Recorded before any callback runs, so whatever the callbacks call on this double appears
		// after it in the record.
		rec.record("flush_queries");
		for (const AreaEvent &event : pending_area_events) {
			auto found = monitors.find(event.area.get_id());
			// Events are delivered in the order they were queued. One for an area with no monitor
			// callback is passed over without being counted, and is still dropped by the clear
			// below.
			if (found != monitors.end() && found->second.call_area_monitor(event.status, event.other, event.other_id, event.other_shape, event.area_shape))
				delivered++;
		}
		pending_area_events.clear();
		// Runs after all area events, in rising order of body id, since the map is sorted by its
		// key. Unlike the events, these entries remain, so two flushes call each callback twice.
		for (auto &entry : force_integrations) {
			if (entry.second.callback.call_force_integration(body_state, entry.second.user_data))
				delivered++;
		}
	}
	void end_sync() override { rec.record("end_sync"); }
	void finish() override { rec.record("finish"); }
	int get_process_info(ProcessInfo p_info) override { return rec.record("get_process_info", { p_info }); }

private:
	// Getters are const in the interface, yet they too must be recorded. Casting const away is
	// well defined as long as the double itself is not created as a const object.
	CallRecord &mut() const { return const_cast<CallRecord &>(rec); }
};

#endif // PHYSICS_2D_SERVER_DOUBLE_H
