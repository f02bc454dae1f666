/* The 3D body base and the static body. Settings are sent as they are set,
 * in or out of the tree; the server body keeps them when the node later
 * enters a world. */
#include "scene/3d/physics_body.h"

#include "core/math/finite.h"

#include <cmath>

#include "core/object_type_db.h"
#include "core/script_language.h"
#include "scene/resources/world.h"
#include "scene/scene_string_names.h"

/* KinematicBody's recovery and motion. A contact pair shorter than
 * RECOVER_MIN_DEPTH gives no direction to push along; each pass pushes a
 * RECOVER_PUSH_SHARE of a pair's remaining depth; a motion that meets an
 * obstacle stops MOTION_BACKOFF of its length short of it. */
static constexpr float RECOVER_MIN_DEPTH = 1e-5f;
static constexpr float RECOVER_PUSH_SHARE = 0.4f;
static constexpr double MOTION_BACKOFF = 0.01;

// The server body is created here, before any setter can run, so get_rid() names a real body from
// the first setting on, whether or not the node is in a tree.
PhysicsBody::PhysicsBody(PhysicsServer::BodyMode p_mode)
    : CollisionObject(PhysicsServer::get_singleton()->body_create(p_mode, false), false) {
}

void PhysicsBody::set_layer_mask(uint32_t p_mask) {
	layer_mask = p_mask;
	PhysicsServer::get_singleton()->body_set_layer_mask(get_rid(), p_mask);
}

void PhysicsBody::set_collision_mask(uint32_t p_mask) {
	collision_mask = p_mask;
	PhysicsServer::get_singleton()->body_set_collision_mask(get_rid(), p_mask);
}

// Writes one value to both masks, so setting the combined "layers" property discards whatever
// difference the layer and collision masks had.
void PhysicsBody::_set_layers(uint32_t p_mask) {
	set_layer_mask(p_mask);
	set_collision_mask(p_mask);
}

// Returns the mask with one bit set or cleared. The bit number is cut to its low five bits so that
// the shift stays below 32, the width of the mask: bit 33 acts on bit 1, and -1 acts on bit 31.
static uint32_t with_bit(uint32_t p_mask, int p_bit, bool p_value) {
	const uint32_t bit = 1u << (uint32_t(p_bit) & 31u);
	return p_value ? (p_mask | bit) : (p_mask & ~bit);
}

static bool has_bit(uint32_t p_mask, int p_bit) {
	return p_mask & (1u << (uint32_t(p_bit) & 31u));
}

// Goes through set_layer_mask with the whole new mask, so the node's copy and the server's change
// together; the server is never sent a single bit.
void PhysicsBody::set_layer_mask_bit(int p_bit, bool p_value) {
	set_layer_mask(with_bit(layer_mask, p_bit, p_value));
}

bool PhysicsBody::get_layer_mask_bit(int p_bit) const {
	return has_bit(layer_mask, p_bit);
}

void PhysicsBody::set_collision_mask_bit(int p_bit, bool p_value) {
	set_collision_mask(with_bit(collision_mask, p_bit, p_value));
}

bool PhysicsBody::get_collision_mask_bit(int p_bit) const {
	return has_bit(collision_mask, p_bit);
}

// Takes a Node so that scripts can pass one, then refuses null and nodes that are not physics
// bodies. The exception is held by the server between the two body RIDs; the node keeps no list of
// its own.
void PhysicsBody::add_collision_exception_with(Node *p_node) {
	ERR_FAIL_NULL(p_node);
	PhysicsBody *physics_body = p_node->cast_to<PhysicsBody>();
	ERR_FAIL_COND(!physics_body);
	PhysicsServer::get_singleton()->body_add_collision_exception(get_rid(), physics_body->get_rid());
}

void PhysicsBody::remove_collision_exception_with(Node *p_node) {
	ERR_FAIL_NULL(p_node);
	PhysicsBody *physics_body = p_node->cast_to<PhysicsBody>();
	ERR_FAIL_COND(!physics_body);
	PhysicsServer::get_singleton()->body_remove_collision_exception(get_rid(), physics_body->get_rid());
}

void PhysicsBody::_bind_methods() {
	ObjectTypeDB::bind_method("set_layer_mask", &PhysicsBody::set_layer_mask);
	ObjectTypeDB::bind_method("get_layer_mask", &PhysicsBody::get_layer_mask);
	ObjectTypeDB::bind_method("set_collision_mask", &PhysicsBody::set_collision_mask);
	ObjectTypeDB::bind_method("get_collision_mask", &PhysicsBody::get_collision_mask);
	ObjectTypeDB::bind_method("set_collision_mask_bit", &PhysicsBody::set_collision_mask_bit);
	ObjectTypeDB::bind_method("get_collision_mask_bit", &PhysicsBody::get_collision_mask_bit);
	ObjectTypeDB::bind_method("set_layer_mask_bit", &PhysicsBody::set_layer_mask_bit);
	ObjectTypeDB::bind_method("get_layer_mask_bit", &PhysicsBody::get_layer_mask_bit);
	ObjectTypeDB::bind_method("_set_layers", &PhysicsBody::_set_layers);
	ObjectTypeDB::bind_method("_get_layers", &PhysicsBody::_get_layers);

	// Usage 0 leaves this combined entry out of both saving and the editor's list, while the name
	// can still be set. The two properties below carry the real masks.
	ObjectTypeDB::add_property("PhysicsBody", PropertyInfo(Variant::INT, "layers", PROPERTY_HINT_ALL_FLAGS, "", 0), "_set_layers", "_get_layers");
	ObjectTypeDB::add_property("PhysicsBody", PropertyInfo(Variant::INT, "collision/layers", PROPERTY_HINT_ALL_FLAGS), "set_layer_mask", "get_layer_mask");
	ObjectTypeDB::add_property("PhysicsBody", PropertyInfo(Variant::INT, "collision/mask", PROPERTY_HINT_ALL_FLAGS), "set_collision_mask", "get_collision_mask");
}

StaticBody::StaticBody()
    : PhysicsBody(PhysicsServer::BODY_MODE_STATIC) {
}

// A NaN would pass the range check, as neither comparison holds for it.
void StaticBody::set_friction(float p_friction) {
	ERR_FAIL_NOT_FINITE(p_friction);
	// Both ends are accepted, 0 and 1. The checks come before the assignment, so a refused value
	// leaves the node's field and the server as they were.
	ERR_FAIL_COND_TEXT(p_friction < 0 || p_friction > 1, "p_friction<0 || p_friction>1");
	friction = p_friction;
	PhysicsServer::get_singleton()->body_set_param(get_rid(), PhysicsServer::BODY_PARAM_FRICTION, p_friction);
}

void StaticBody::set_bounce(float p_bounce) {
	ERR_FAIL_NOT_FINITE(p_bounce);
	ERR_FAIL_COND_TEXT(p_bounce < 0 || p_bounce > 1, "p_bounce<0 || p_bounce>1");
	bounce = p_bounce;
	PhysicsServer::get_singleton()->body_set_param(get_rid(), PhysicsServer::BODY_PARAM_BOUNCE, p_bounce);
}

// The velocity is sent as body state, where friction and bounce are body params. Non-finite or
// out-of-bound vectors are refused before either copy changes.
void StaticBody::set_constant_linear_velocity(const Vector3 &p_vel) {
	ERR_FAIL_NOT_FINITE(p_vel);
	ERR_FAIL_COND(!physics_within_bound(p_vel));
	constant_linear_velocity = p_vel;
	PhysicsServer::get_singleton()->body_set_state(get_rid(), PhysicsServer::BODY_STATE_LINEAR_VELOCITY, p_vel);
}

void StaticBody::set_constant_angular_velocity(const Vector3 &p_vel) {
	ERR_FAIL_NOT_FINITE(p_vel);
	ERR_FAIL_COND(!physics_within_bound(p_vel));
	constant_angular_velocity = p_vel;
	PhysicsServer::get_singleton()->body_set_state(get_rid(), PhysicsServer::BODY_STATE_ANGULAR_VELOCITY, p_vel);
}

void StaticBody::_bind_methods() {
	ObjectTypeDB::bind_method("set_constant_linear_velocity", &StaticBody::set_constant_linear_velocity);
	ObjectTypeDB::bind_method("set_constant_angular_velocity", &StaticBody::set_constant_angular_velocity);
	ObjectTypeDB::bind_method("get_constant_linear_velocity", &StaticBody::get_constant_linear_velocity);
	ObjectTypeDB::bind_method("get_constant_angular_velocity", &StaticBody::get_constant_angular_velocity);
	ObjectTypeDB::bind_method("set_friction", &StaticBody::set_friction);
	ObjectTypeDB::bind_method("get_friction", &StaticBody::get_friction);
	ObjectTypeDB::bind_method("set_bounce", &StaticBody::set_bounce);
	ObjectTypeDB::bind_method("get_bounce", &StaticBody::get_bounce);
	// Bound as the static body's own, so that only its script table has them.
	void (StaticBody::*add_exception)(Node *) = &StaticBody::add_collision_exception_with;
	// Both functions are inherited, so naming them through StaticBody still gives pointers to
	// PhysicsBody members. Assigning them to StaticBody pointer types converts them, and
	// bind_method then sees StaticBody as the owner.
	void (StaticBody::*remove_exception)(Node *) = &StaticBody::remove_collision_exception_with;
	ObjectTypeDB::bind_method("add_collision_exception_with", add_exception);
	ObjectTypeDB::bind_method("remove_collision_exception_with", remove_exception);

	// The range hint repeats the limits that set_friction enforces; change the two together, or
	// the editor will offer values that the setter refuses.
	ObjectTypeDB::add_property("StaticBody", PropertyInfo(Variant::REAL, "friction", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_friction", "get_friction");
	ObjectTypeDB::add_property("StaticBody", PropertyInfo(Variant::REAL, "bounce", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_bounce", "get_bounce");
	ObjectTypeDB::add_property("StaticBody", PropertyInfo(Variant::VECTOR3, "constant_linear_velocity"), "set_constant_linear_velocity", "get_constant_linear_velocity");
	ObjectTypeDB::add_property("StaticBody", PropertyInfo(Variant::VECTOR3, "constant_angular_velocity"), "set_constant_angular_velocity", "get_constant_angular_velocity");
}

/* The server mode of each RigidBody::Mode. */
static const PhysicsServer::BodyMode RIGID_BODY_SERVER_MODES[] = {
	PhysicsServer::BODY_MODE_RIGID,
	PhysicsServer::BODY_MODE_STATIC,
	PhysicsServer::BODY_MODE_CHARACTER,
	PhysicsServer::BODY_MODE_KINEMATIC,
};

RigidBody::RigidBody()
    : PhysicsBody(PhysicsServer::BODY_MODE_RIGID) {
	// A server body starts unable to sleep; the node's flag says it may.
	PhysicsServer::get_singleton()->body_set_state(get_rid(), PhysicsServer::BODY_STATE_CAN_SLEEP, can_sleep);
	// The callback is given by name, so "_direct_state_changed" must stay bound in _bind_methods
	// under exactly this spelling.
	PhysicsServer::get_singleton()->body_set_force_integration_callback(get_rid(), this, "_direct_state_changed", Variant());
}

// The node owns its contact monitor. When a signal handler frees the node, the monitor goes with
// it, which is why the contact code stops at once when _emit returns false.
RigidBody::~RigidBody() {
	if (contact_monitor)
		memdelete(contact_monitor);
}

void RigidBody::set_mode(Mode p_mode) {
	mode = p_mode;
	// The mode indexes the table directly, so RigidBody::Mode must run in the table's order, from
	// MODE_RIGID at 0 to MODE_KINEMATIC at 3. The bounds test keeps the read inside the table.
	if (p_mode >= MODE_RIGID && p_mode <= MODE_KINEMATIC)
		PhysicsServer::get_singleton()->body_set_mode(get_rid(), RIGID_BODY_SERVER_MODES[p_mode]);
}

// Zero and negative masses are refused, as are non-finite ones and those past the physics bound.
// Weight has no field of its own: set_weight ends up here.
void RigidBody::set_mass(float p_mass) {
	ERR_FAIL_NOT_FINITE(p_mass);
	ERR_FAIL_COND(!physics_within_bound(p_mass));
	ERR_FAIL_COND_SQUEEZED(p_mass <= 0);
	mass = p_mass;
	PhysicsServer::get_singleton()->body_set_param(get_rid(), PhysicsServer::BODY_PARAM_MASS, p_mass);
}

// Reports with its own argument, then sends the mass the weight gives.
void RigidBody::set_weight(float p_weight) {
	ERR_FAIL_NOT_FINITE(p_weight);
	ERR_FAIL_COND_SQUEEZED(p_weight <= 0);
	ERR_FAIL_COND(!physics_within_bound(p_weight));
	// The factor is 1 / 9.8, worked out in double and rounded to float once: a weight of 19.6
	// gives a mass of 2. set_mass repeats its own checks on the result.
	set_mass(float(double(p_weight) * 0.1020408163265306));
}

// Derived from the mass at each call, so it follows set_mass without any syncing: a mass of 2
// gives 19.6.
float RigidBody::get_weight() const {
	return float(double(mass) * 9.8);
}

void RigidBody::set_friction(float p_friction) {
	ERR_FAIL_NOT_FINITE(p_friction);
	ERR_FAIL_COND_TEXT(p_friction < 0 || p_friction > 1, "p_friction<0 || p_friction>1");
	friction = p_friction;
	PhysicsServer::get_singleton()->body_set_param(get_rid(), PhysicsServer::BODY_PARAM_FRICTION, p_friction);
}

void RigidBody::set_bounce(float p_bounce) {
	ERR_FAIL_NOT_FINITE(p_bounce);
	ERR_FAIL_COND_TEXT(p_bounce < 0 || p_bounce > 1, "p_bounce<0 || p_bounce>1");
	bounce = p_bounce;
	PhysicsServer::get_singleton()->body_set_param(get_rid(), PhysicsServer::BODY_PARAM_BOUNCE, p_bounce);
}

void RigidBody::set_gravity_scale(float p_gravity_scale) {
	ERR_FAIL_NOT_FINITE(p_gravity_scale);
	ERR_FAIL_COND(!physics_within_bound(p_gravity_scale));
	gravity_scale = p_gravity_scale;
	PhysicsServer::get_singleton()->body_set_param(get_rid(), PhysicsServer::BODY_PARAM_GRAVITY_SCALE, p_gravity_scale);
}

// -1 is the lowest value accepted, so a damp may be negative but not below that. The property hint
// at the end of _bind_methods starts at the same -1.
void RigidBody::set_linear_damp(float p_linear_damp) {
	ERR_FAIL_NOT_FINITE(p_linear_damp);
	ERR_FAIL_COND(!physics_within_bound(p_linear_damp));
	ERR_FAIL_COND_SQUEEZED(p_linear_damp < -1);
	linear_damp = p_linear_damp;
	PhysicsServer::get_singleton()->body_set_param(get_rid(), PhysicsServer::BODY_PARAM_LINEAR_DAMP, p_linear_damp);
}

void RigidBody::set_angular_damp(float p_angular_damp) {
	ERR_FAIL_NOT_FINITE(p_angular_damp);
	ERR_FAIL_COND(!physics_within_bound(p_angular_damp));
	ERR_FAIL_COND_SQUEEZED(p_angular_damp < -1);
	angular_damp = p_angular_damp;
	PhysicsServer::get_singleton()->body_set_param(get_rid(), PhysicsServer::BODY_PARAM_ANGULAR_DAMP, p_angular_damp);
}

// Two routes lead to the server. While _direct_state_changed runs, direct_state is set and the
// velocity is written straight into the state being reported; at other times it goes through
// body_set_state. The cached field is updated on both routes.
void RigidBody::set_linear_velocity(const Vector3 &p_velocity) {
	ERR_FAIL_NOT_FINITE(p_velocity);
	ERR_FAIL_COND(!physics_within_bound(p_velocity));
	linear_velocity = p_velocity;
	if (direct_state)
		direct_state->set_linear_velocity(p_velocity);
	else
		PhysicsServer::get_singleton()->body_set_state(get_rid(), PhysicsServer::BODY_STATE_LINEAR_VELOCITY, p_velocity);
}

void RigidBody::set_angular_velocity(const Vector3 &p_velocity) {
	ERR_FAIL_NOT_FINITE(p_velocity);
	ERR_FAIL_COND(!physics_within_bound(p_velocity));
	angular_velocity = p_velocity;
	if (direct_state)
		direct_state->set_angular_velocity(p_velocity);
	else
		PhysicsServer::get_singleton()->body_set_state(get_rid(), PhysicsServer::BODY_STATE_ANGULAR_VELOCITY, p_velocity);
}

// Replaces the part of the linear velocity that lies along the given vector and keeps the rest.
// With a velocity of (3, 5, 0) and an argument of (0, 10, 0), the axis is (0, 1, 0), the old part
// along it is 5, and the result is (3, 10, 0).
void RigidBody::set_axis_velocity(const Vector3 &p_axis_velocity) {
	ERR_FAIL_NOT_FINITE(p_axis_velocity);
	ERR_FAIL_COND(!physics_within_bound(p_axis_velocity));
	// During the callback the state holds the live velocity; outside it the cached one from the
	// last report or setter is the best the node has.
	Vector3 v = direct_state ? direct_state->get_linear_velocity() : linear_velocity;
	const Vector3 axis = p_axis_velocity.normalized();
	v += p_axis_velocity - axis * axis.dot(v);
	if (direct_state) {
		set_linear_velocity(v);
	} else {
		// Outside the callback the server gets only the axis velocity and applies it to its own
		// current velocity. The node's copy is worked out separately, so that it shows the change
		// before the next report overwrites it.
		PhysicsServer::get_singleton()->body_set_axis_velocity(get_rid(), p_axis_velocity);
		linear_velocity = v;
	}
}

// Nothing is cached here: the effect on the velocity shows in linear_velocity only when the server
// next reports the body through _direct_state_changed.
void RigidBody::apply_impulse(const Vector3 &p_pos, const Vector3 &p_impulse) {
	PhysicsServer::get_singleton()->body_apply_impulse(get_rid(), p_pos, p_impulse);
}

// The body keeps every slot from step to step: the server refuses a count
// past the bound, and so does the node, keeping the count it had.
void RigidBody::set_max_contacts_reported(int p_amount) {
	ERR_FAIL_COND(p_amount > PHYSICS_MAX_CONTACTS_REPORTED);
	max_contacts_reported = p_amount;
	PhysicsServer::get_singleton()->body_set_max_contacts_reported(get_rid(), p_amount);
}

void RigidBody::set_use_custom_integrator(bool p_enable) {
	// An unchanged value sends nothing to the server.
	if (custom_integrator == p_enable)
		return;
	custom_integrator = p_enable;
	PhysicsServer::get_singleton()->body_set_omit_force_integration(get_rid(), p_enable);
}

void RigidBody::set_use_continuous_collision_detection(bool p_enable) {
	continuous_cd = p_enable;
	PhysicsServer::get_singleton()->body_set_enable_continuous_collision_detection(get_rid(), p_enable);
}

// The field is changed here without a signal. If the server later reports the same value,
// _direct_state_changed sees no difference and stays silent too, so sleeping_state_changed tells
// only of changes that the node did not already hold.
void RigidBody::set_sleeping(bool p_sleeping) {
	sleeping = p_sleeping;
	PhysicsServer::get_singleton()->body_set_state(get_rid(), PhysicsServer::BODY_STATE_SLEEPING, p_sleeping);
}

void RigidBody::set_can_sleep(bool p_can_sleep) {
	can_sleep = p_can_sleep;
	PhysicsServer::get_singleton()->body_set_state(get_rid(), PhysicsServer::BODY_STATE_CAN_SLEEP, p_can_sleep);
}

void RigidBody::set_axis_lock(AxisLock p_lock) {
	axis_lock = p_lock;
	// The cast carries the bare number across, so the values of AxisLock must match those of
	// PhysicsServer::BodyAxisLock.
	PhysicsServer::get_singleton()->body_set_axis_lock(get_rid(), PhysicsServer::BodyAxisLock(p_lock));
}

/* The server calls this after each step in which it reports the body. A
 * handler or the script may free this node: its id is checked after each
 * call out, and nothing of it is touched once it is gone. */
void RigidBody::_direct_state_changed(Object *p_state) {
	PhysicsDirectBodyState *state = p_state ? p_state->cast_to<PhysicsDirectBodyState>() : nullptr;
	ERR_FAIL_NULL(state);
	// Taken while the node surely exists: after a handler has freed it, even asking for its id
	// would touch freed memory.
	const uint32_t self = get_instance_ID();

	// Set before anything is called out to, so that velocities set by handlers or the script reach
	// this state directly. It is cleared on the last line; the early returns skip that only
	// because the node, and the field with it, is gone.
	direct_state = state;
	// The transform came from the server, so the node takes it without handling it as a move of
	// its own. The setting stays on through the sleeping signal and the script call below.
	set_ignore_transform_notification(true);
	set_global_transform(state->get_transform());
	linear_velocity = state->get_linear_velocity();
	angular_velocity = state->get_angular_velocity();
	// The field is updated before the signal goes out, so a handler that asks the node sees the
	// new state.
	if (sleeping != state->is_sleeping()) {
		sleeping = state->is_sleeping();
		emit_signal(SceneStringNames::get_singleton()->sleeping_state_changed);
		if (!ObjectDB::get_instance(self))
			return;
	}
	if (get_script_instance()) {
		// args holds a pointer to this Variant, so it must live as long as the call; a temporary
		// would be gone by then.
		const Variant arg = state;
		const Variant *args[1] = { &arg };
		Variant::CallError ce;
		get_script_instance()->call("_integrate_forces", args, 1, ce);
		if (!ObjectDB::get_instance(self))
			return;
	}
	set_ignore_transform_notification(false);
	// Tested only now, because the handlers and the script above may have switched the monitor on
	// or off. From here on the lock refuses switching it off.
	if (contact_monitor) {
		_update_contacts(state);
		if (!ObjectDB::get_instance(self))
			return;
	}
	direct_state = nullptr;
}

/* The changes are listed before any signal goes out and applied from those
 * lists, entries being looked up again by id at each change, so handlers
 * that free bodies or change the map leave nothing dangling. */
void RigidBody::_update_contacts(PhysicsDirectBodyState *p_state) {
	// Holds ids and numbers only, with no pointers to nodes or map entries, so a listed change
	// stays readable whatever the handlers do.
	struct Change {
		uint32_t id;
		int body_shape;
		int local_shape;
	};
	// While locked, set_contact_monitor(false) is refused, so the monitor and its map outlive the
	// handlers called below unless the whole node is freed.
	contact_monitor->locked = true;

	// The mark is changed in place inside a sorted set, so the order of ShapePair must not depend
	// on touching; otherwise find() below would miss pairs.
	for (Map<uint32_t, BodyState>::Element *E = contact_monitor->body_map.front(); E; E = E->next()) {
		const VSet<ShapePair> &pairs = E->get().shapes;
		for (int i = 0; i < pairs.size(); i++)
			pairs[i].touching = false;
	}

	const int contact_count = p_state->get_contact_count();
	Vector<Change> added;
	for (int i = 0; i < contact_count; i++) {
		const uint32_t id = p_state->get_contact_collider_id(i);
		ShapePair pair;
		// Both shape numbers pass through list_shape_index_of before the lookup. The map and the
		// signals use these converted numbers, so a raw server number must not be compared with a
		// stored pair.
		pair.body_shape = CollisionObject::list_shape_index_of(ObjectDB::get_instance(id), p_state->get_contact_collider_shape(i));
		pair.local_shape = CollisionObject::list_shape_index_of(this, p_state->get_contact_local_shape(i));
		Map<uint32_t, BodyState>::Element *E = contact_monitor->body_map.find(id);
		// -1 stands for both an unknown body and a new pair of a known one; _body_inout tells the
		// two apart when the change is applied.
		const int found = E ? E->get().shapes.find(pair) : -1;
		if (found < 0)
			added.push_back({ id, pair.body_shape, pair.local_shape });
		else
			E->get().shapes[found].touching = true;
	}

	Vector<Change> removed;
	for (Map<uint32_t, BodyState>::Element *E = contact_monitor->body_map.front(); E; E = E->next()) {
		const VSet<ShapePair> &pairs = E->get().shapes;
		for (int i = 0; i < pairs.size(); i++) {
			if (!pairs[i].touching)
				removed.push_back({ E->key(), pairs[i].body_shape, pairs[i].local_shape });
		}
	}

	// Ends are applied before starts. A body in the tree whose only pair changes from (0,0) to
	// (1,0) in one step therefore leaves and comes back: body_exit, body_exit_shape, body_enter,
	// body_enter_shape.
	for (int i = 0; i < removed.size(); i++) {
		const Change &c = removed[i];
		// False means that this node was freed by a handler, and the monitor with it, so the
		// function returns without unlocking.
		if (!_body_inout(0, c.id, c.body_shape, c.local_shape))
			return;
	}
	for (int i = 0; i < added.size(); i++) {
		const Change &c = added[i];
		if (!_body_inout(1, c.id, c.body_shape, c.local_shape))
			return;
	}
	contact_monitor->locked = false;
}

// Sends the signal and tells whether this node survived it. The id is taken beforehand and the
// check is a lookup by that id, so nothing of the node is read afterwards. A caller that gets
// false must return without touching any member.
bool RigidBody::_emit(const StringName &p_signal, const Variant &p_body) {
	const uint32_t self = get_instance_ID();
	emit_signal(p_signal, p_body);
	return ObjectDB::get_instance(self) != nullptr;
}

// The same for the two shape signals. The argument order here must match their declarations in
// _bind_methods. The body may be null, as the id is passed next to it.
bool RigidBody::_emit(const StringName &p_signal, uint32_t p_id, Object *p_body, int p_body_shape, int p_local_shape) {
	const uint32_t self = get_instance_ID();
	emit_signal(p_signal, p_id, p_body, p_body_shape, p_local_shape);
	return ObjectDB::get_instance(self) != nullptr;
}

// Gives null both for an object that has been freed and for one that is not a Node. It is called
// again after each signal, as a pointer fetched earlier may no longer be valid.
static Node *live_node(uint32_t p_id) {
	Object *obj = ObjectDB::get_instance(p_id);
	return obj ? obj->cast_to<Node>() : nullptr;
}

// Applies one pair's start (status 1) or end (any other status) to the map and sends the signals
// that follow. Returns false only when a handler freed this node; true also covers cases where
// nothing was sent.
bool RigidBody::_body_inout(int p_status, uint32_t p_instance, int p_body_shape, int p_local_shape) {
	const SceneStringNames *names = SceneStringNames::get_singleton();
	const bool body_in = p_status == 1;
	Node *node = live_node(p_instance);
	Map<uint32_t, BodyState>::Element *E = contact_monitor->body_map.find(p_instance);
	// An end for a body that has no entry is reported as an error, yet returns true, so
	// _update_contacts goes on with its remaining changes.
	ERR_FAIL_COND_TEXT_V(!body_in && !E, "!body_in && !E", true);

	ShapePair pair;
	pair.body_shape = p_body_shape;
	pair.local_shape = p_local_shape;
	if (body_in) {
		// Only a body's first pair creates an entry, connects to its tree signals and sends
		// body_enter. Later pairs skip this block and are just added to the set.
		if (!E) {
			E = contact_monitor->body_map.insert(p_instance, BodyState());
			if (node) {
				E->get().in_tree = node->is_inside_tree();
				// The id is bound to both connections, so the handlers can tell which entry a tree
				// signal belongs to without keeping a node pointer.
				Vector<Variant> binds;
				binds.push_back(p_instance);
				node->connect(names->enter_tree, this, names->_body_enter_tree, binds);
				node->connect(names->exit_tree, this, names->_body_exit_tree, binds);
				// The entry is in the map before body_enter goes out, but its first pair is not:
				// during that signal its set is still empty.
				if (E->get().in_tree) {
					if (!_emit(names->body_enter, node))
						return false;
					// A handler may have freed the other body.
					node = live_node(p_instance);
					// The old element pointer is not trusted after the signal. If the entry has
					// gone meanwhile, there is nothing left to add the pair to, but this node is
					// alive, hence true.
					E = contact_monitor->body_map.find(p_instance);
					if (!E)
						return true;
				}
			}
		}
		// The pair is kept also without a node, so that its end ends the
		// entry; only a node in the tree hears of it.
		E->get().shapes.insert(pair);
		// A body outside the tree is tracked in silence; if it enters later, _body_tree_change
		// reports its pairs then.
		if (node && E->get().in_tree)
			return _emit(names->body_enter_shape, p_instance, node, p_body_shape, p_local_shape);
		return true;
	}

	// An entry whose object is gone loses its pairs all the same, silently:
	// there is no node to pass, and keeping them would keep the entry forever.
	E->get().shapes.erase(pair);
	// Copied because the entry may be erased below, while the shape signal at the end still needs
	// the answer.
	const bool in_tree = E->get().in_tree;
	// Reached when the last pair ends. Of two pairs, the first to end sends only body_exit_shape;
	// the second sends body_exit and then body_exit_shape.
	if (E->get().shapes.empty()) {
		if (node) {
			// Disconnected before body_exit goes out, so a handler that removes the body from the
			// tree does not set off _body_tree_change for an entry that is already ending.
			node->disconnect(names->enter_tree, this, names->_body_enter_tree);
			node->disconnect(names->exit_tree, this, names->_body_exit_tree);
			if (in_tree) {
				if (!_emit(names->body_exit, node))
					return false;
				node = live_node(p_instance);
			}
		}
		// Looked up anew after the signal, and erased only if still empty, so an entry that a
		// handler ended is not erased twice and one that gained a pair is kept.
		E = contact_monitor->body_map.find(p_instance);
		if (E && E->get().shapes.empty())
			contact_monitor->body_map.erase(E);
	}
	// If the body_exit handler freed the other body, node is null by now and the shape signal is
	// left out.
	if (node && in_tree)
		return _emit(names->body_exit_shape, p_instance, node, p_body_shape, p_local_shape);
	return true;
}

// Handles a touching body that enters or leaves the scene tree while the contact itself goes on.
// Its pairs stay in the map, but the signals are sent as if each contact had begun or ended, and
// in_tree records which of the two was told last.
void RigidBody::_body_tree_change(uint32_t p_instance, bool p_entered) {
	const SceneStringNames *names = SceneStringNames::get_singleton();
	ERR_FAIL_NULL(contact_monitor);
	Node *node = live_node(p_instance);
	ERR_FAIL_COND(!node);
	Map<uint32_t, BodyState>::Element *E = contact_monitor->body_map.find(p_instance);
	ERR_FAIL_COND(!E);
	// The flag must really change. A repeated enter or exit is refused, so listeners do not get
	// the same signals twice in a row.
	if (p_entered) {
		ERR_FAIL_COND(E->get().in_tree);
	} else {
		ERR_FAIL_COND(!E->get().in_tree);
	}
	E->get().in_tree = p_entered;

	// The pairs are copied: a handler may change or end the entry.
	const VSet<ShapePair> pairs = E->get().shapes;
	// This may run inside _update_contacts, when a handler there moves a body in or out of the
	// tree. The earlier value is restored at the end, as plainly clearing it would unlock the
	// monitor while the outer loop still uses it.
	const bool was_locked = contact_monitor->locked;
	contact_monitor->locked = true;
	if (!_emit(p_entered ? names->body_enter : names->body_exit, node))
		return;
	for (int i = 0; i < pairs.size(); i++) {
		// Fetched for each pair, as the handler before may have freed the body. The remaining
		// pairs are then still sent, with the id and a null body.
		node = live_node(p_instance);
		if (!_emit(p_entered ? names->body_enter_shape : names->body_exit_shape, p_instance, node, pairs[i].body_shape, pairs[i].local_shape))
			return;
	}
	contact_monitor->locked = was_locked;
}

// Switching on starts with an empty map, so bodies already touching are reported as entering at
// the next step the server reports. Switching off drops all entries without sending any exit
// signals.
void RigidBody::set_contact_monitor(bool p_enabled) {
	if (p_enabled == (contact_monitor != nullptr))
		return;
	if (p_enabled) {
		contact_monitor = memnew(ContactMonitor);
		return;
	}
	// Refused while contacts are being processed, because the callers up the stack go on using the
	// monitor after the handler returns.
	ERR_FAIL_COND(contact_monitor->locked);
	const SceneStringNames *names = SceneStringNames::get_singleton();
	for (Map<uint32_t, BodyState>::Element *E = contact_monitor->body_map.front(); E; E = E->next()) {
		Node *node = live_node(E->key());
		// A freed body has no connections left to undo.
		if (!node)
			continue;
		// Without this, a body's later tree signals would still reach this node and fail in
		// _body_tree_change for want of a monitor.
		node->disconnect(names->enter_tree, this, names->_body_enter_tree);
		node->disconnect(names->exit_tree, this, names->_body_exit_tree);
	}
	memdelete(contact_monitor);
	contact_monitor = nullptr;
}

Array RigidBody::get_colliding_bodies() const {
	// With no monitor there is no record of contacts: the call reports an error and gives an empty
	// array.
	ERR_FAIL_COND_TEXT_RETURNED_V(!contact_monitor, "!contact_monitor", "Array()", Array());
	Array bodies;
	// The list comes from the map, so it is as old as the last reported step. Bodies outside the
	// tree are included, since in_tree is not asked; freed ones are skipped.
	for (const Map<uint32_t, BodyState>::Element *E = contact_monitor->body_map.front(); E; E = E->next()) {
		Object *obj = ObjectDB::get_instance(E->key());
		if (obj)
			bodies.push_back(obj);
	}
	return bodies;
}

void RigidBody::_bind_methods() {
	ObjectTypeDB::bind_method("set_mode", &RigidBody::set_mode);
	ObjectTypeDB::bind_method("get_mode", &RigidBody::get_mode);
	ObjectTypeDB::bind_method("set_mass", &RigidBody::set_mass);
	ObjectTypeDB::bind_method("get_mass", &RigidBody::get_mass);
	ObjectTypeDB::bind_method("set_weight", &RigidBody::set_weight);
	ObjectTypeDB::bind_method("get_weight", &RigidBody::get_weight);
	ObjectTypeDB::bind_method("set_friction", &RigidBody::set_friction);
	ObjectTypeDB::bind_method("get_friction", &RigidBody::get_friction);
	ObjectTypeDB::bind_method("set_bounce", &RigidBody::set_bounce);
	ObjectTypeDB::bind_method("get_bounce", &RigidBody::get_bounce);
	ObjectTypeDB::bind_method("set_linear_velocity", &RigidBody::set_linear_velocity);
	ObjectTypeDB::bind_method("get_linear_velocity", &RigidBody::get_linear_velocity);
	ObjectTypeDB::bind_method("set_angular_velocity", &RigidBody::set_angular_velocity);
	ObjectTypeDB::bind_method("get_angular_velocity", &RigidBody::get_angular_velocity);
	ObjectTypeDB::bind_method("set_gravity_scale", &RigidBody::set_gravity_scale);
	ObjectTypeDB::bind_method("get_gravity_scale", &RigidBody::get_gravity_scale);
	ObjectTypeDB::bind_method("set_linear_damp", &RigidBody::set_linear_damp);
	ObjectTypeDB::bind_method("get_linear_damp", &RigidBody::get_linear_damp);
	ObjectTypeDB::bind_method("set_angular_damp", &RigidBody::set_angular_damp);
	ObjectTypeDB::bind_method("get_angular_damp", &RigidBody::get_angular_damp);
	ObjectTypeDB::bind_method("set_max_contacts_reported", &RigidBody::set_max_contacts_reported);
	ObjectTypeDB::bind_method("get_max_contacts_reported", &RigidBody::get_max_contacts_reported);
	ObjectTypeDB::bind_method("set_use_custom_integrator", &RigidBody::set_use_custom_integrator);
	ObjectTypeDB::bind_method("is_using_custom_integrator", &RigidBody::is_using_custom_integrator);
	ObjectTypeDB::bind_method("set_contact_monitor", &RigidBody::set_contact_monitor);
	ObjectTypeDB::bind_method("is_contact_monitor_enabled", &RigidBody::is_contact_monitor_enabled);
	ObjectTypeDB::bind_method("set_use_continuous_collision_detection", &RigidBody::set_use_continuous_collision_detection);
	ObjectTypeDB::bind_method("is_using_continuous_collision_detection", &RigidBody::is_using_continuous_collision_detection);
	ObjectTypeDB::bind_method("set_axis_velocity", &RigidBody::set_axis_velocity);
	ObjectTypeDB::bind_method("apply_impulse", &RigidBody::apply_impulse);
	ObjectTypeDB::bind_method("set_sleeping", &RigidBody::set_sleeping);
	ObjectTypeDB::bind_method("is_sleeping", &RigidBody::is_sleeping);
	ObjectTypeDB::bind_method("set_can_sleep", &RigidBody::set_can_sleep);
	ObjectTypeDB::bind_method("is_able_to_sleep", &RigidBody::is_able_to_sleep);
	// This method and the two below it are bound because they are reached by name, from the server
	// callback and from the connections made in _body_inout, not because scripts are meant to call
	// them.
	ObjectTypeDB::bind_method("_direct_state_changed", &RigidBody::_direct_state_changed);
	ObjectTypeDB::bind_method("_body_enter_tree", &RigidBody::_body_enter_tree);
	ObjectTypeDB::bind_method("_body_exit_tree", &RigidBody::_body_exit_tree);
	ObjectTypeDB::bind_method("set_axis_lock", &RigidBody::set_axis_lock);
	ObjectTypeDB::bind_method("get_axis_lock", &RigidBody::get_axis_lock);
	ObjectTypeDB::bind_method("get_colliding_bodies", &RigidBody::get_colliding_bodies);

	const char *const rigid = "RigidBody";
	const int editor_only = PROPERTY_USAGE_EDITOR;
	// The names are matched to values by position, so they must keep the order of RigidBody::Mode,
	// which is also that of RIGID_BODY_SERVER_MODES.
	ObjectTypeDB::add_property(rigid, PropertyInfo(Variant::INT, "mode", PROPERTY_HINT_ENUM, "Rigid,Static,Character,Kinematic"), "set_mode", "get_mode");
	ObjectTypeDB::add_property(rigid, PropertyInfo(Variant::REAL, "mass", PROPERTY_HINT_EXP_RANGE, "0.01,65535,0.01"), "set_mass", "get_mass");
	// Shown in the editor but not saved: the weight is only another view of the mass, which is
	// stored by the property above.
	ObjectTypeDB::add_property(rigid, PropertyInfo(Variant::REAL, "weight", PROPERTY_HINT_EXP_RANGE, "0.01,65535,0.01", editor_only), "set_weight", "get_weight");
	ObjectTypeDB::add_property(rigid, PropertyInfo(Variant::REAL, "friction", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_friction", "get_friction");
	ObjectTypeDB::add_property(rigid, PropertyInfo(Variant::REAL, "bounce", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_bounce", "get_bounce");
	ObjectTypeDB::add_property(rigid, PropertyInfo(Variant::REAL, "gravity_scale", PROPERTY_HINT_RANGE, "-128,128,0.01"), "set_gravity_scale", "get_gravity_scale");
	ObjectTypeDB::add_property(rigid, PropertyInfo(Variant::BOOL, "custom_integrator"), "set_use_custom_integrator", "is_using_custom_integrator");
	ObjectTypeDB::add_property(rigid, PropertyInfo(Variant::BOOL, "continuous_cd"), "set_use_continuous_collision_detection", "is_using_continuous_collision_detection");
	ObjectTypeDB::add_property(rigid, PropertyInfo(Variant::INT, "contacts_reported"), "set_max_contacts_reported", "get_max_contacts_reported");
	ObjectTypeDB::add_property(rigid, PropertyInfo(Variant::BOOL, "contact_monitor"), "set_contact_monitor", "is_contact_monitor_enabled");
	ObjectTypeDB::add_property(rigid, PropertyInfo(Variant::BOOL, "sleeping"), "set_sleeping", "is_sleeping");
	ObjectTypeDB::add_property(rigid, PropertyInfo(Variant::BOOL, "can_sleep"), "set_can_sleep", "is_able_to_sleep");
	ObjectTypeDB::add_property(rigid, PropertyInfo(Variant::INT, "axis_lock", PROPERTY_HINT_ENUM, "Disabled,Lock X,Lock Y,Lock Z"), "set_axis_lock", "get_axis_lock");
	ObjectTypeDB::add_property(rigid, PropertyInfo(Variant::VECTOR3, "velocity/linear"), "set_linear_velocity", "get_linear_velocity");
	ObjectTypeDB::add_property(rigid, PropertyInfo(Variant::VECTOR3, "velocity/angular"), "set_angular_velocity", "get_angular_velocity");
	ObjectTypeDB::add_property(rigid, PropertyInfo(Variant::REAL, "damp_override/linear", PROPERTY_HINT_RANGE, "-1,128,0.01"), "set_linear_damp", "get_linear_damp");
	ObjectTypeDB::add_property(rigid, PropertyInfo(Variant::REAL, "damp_override/angular", PROPERTY_HINT_RANGE, "-1,128,0.01"), "set_angular_damp", "get_angular_damp");

	const PropertyInfo body(Variant::OBJECT, "body");
	const PropertyInfo body_id(Variant::INT, "body_id");
	const PropertyInfo body_shape(Variant::INT, "body_shape");
	const PropertyInfo local_shape(Variant::INT, "local_shape");
	// The arguments are declared in the order in which _emit passes them: id, body, the other
	// body's shape, this body's shape.
	ObjectTypeDB::add_signal(rigid, MethodInfo("body_enter_shape", body_id, body, body_shape, local_shape));
	ObjectTypeDB::add_signal(rigid, MethodInfo("body_exit_shape", body_id, body, body_shape, local_shape));
	ObjectTypeDB::add_signal(rigid, MethodInfo("body_enter", body));
	ObjectTypeDB::add_signal(rigid, MethodInfo("body_exit", body));
	ObjectTypeDB::add_signal(rigid, MethodInfo("sleeping_state_changed"));

	BIND_CONSTANT(MODE_STATIC);
	BIND_CONSTANT(MODE_KINEMATIC);
	BIND_CONSTANT(MODE_RIGID);
	BIND_CONSTANT(MODE_CHARACTER);
}

KinematicBody::KinematicBody()
    : PhysicsBody(PhysicsServer::BODY_MODE_KINEMATIC) {
}

// Builds the set of body types that queries may hit from the four flags. It is worked out anew for
// each move or test, so a changed flag counts from the next call; with all four off the mask is 0.
uint32_t KinematicBody::_type_mask() const {
	uint32_t mask = 0;
	if (collide_with_static)
		mask |= PhysicsDirectSpaceState::TYPE_MASK_STATIC_BODY;
	if (collide_with_kinematic)
		mask |= PhysicsDirectSpaceState::TYPE_MASK_KINEMATIC_BODY;
	if (collide_with_rigid)
		mask |= PhysicsDirectSpaceState::TYPE_MASK_RIGID_BODY;
	if (collide_with_character)
		mask |= PhysicsDirectSpaceState::TYPE_MASK_CHARACTER_BODY;
	return mask;
}

// Needs the node to be in a world, so callers check is_inside_tree() first. The result may be
// null, which they check as well.
PhysicsDirectSpaceState *KinematicBody::_space_state() const {
	return PhysicsServer::get_singleton()->space_get_direct_state(get_world()->get_space());
}

/* Each attempt gathers the contact pairs of all solid shapes into one buffer
 * (pairs past its room are dropped) and pushes the body along them; it stops
 * once nothing overlaps, the push is zero or every pair is within half the
 * margin. */
void KinematicBody::_recover(PhysicsDirectSpaceState *p_dss, const Set<RID> &p_exclude, uint32_t p_mask) {
	const int MAX_ATTEMPTS = 4;
	const int PASSES = 8;
	const int MAX_PAIRS = 32;
	// Each pair takes two neighbouring points: pair j is points[2j] and points[2j + 1], and the
	// body is pushed in the direction from the first to the second.
	Vector3 points[MAX_PAIRS * 2];
	const uint32_t layer_mask = get_layer_mask();
	bool overlapped = false;

	for (int attempt = 0; attempt < MAX_ATTEMPTS; attempt++) {
		// Read again at each attempt, since the one before has moved the body.
		const Transform xform = get_global_transform();
		int pair_count = 0;
		for (int i = 0; i < get_shape_count(); i++) {
			if (is_shape_set_as_trigger(i))
				continue;
			Ref<Shape> shape = get_shape(i);
			if (shape.is_null())
				continue;
			int got = 0;
			// Each shape writes behind the pairs already gathered and is told how much room is
			// left: after 3 pairs, the next shape starts at points[6] with room for 29.
			if (p_dss->collide_shape(shape->get_rid(), xform * get_shape_transform(i), collision_margin, points + pair_count * 2, MAX_PAIRS - pair_count, got, p_exclude, layer_mask, p_mask))
				overlapped = true;
			pair_count += got;
		}
		if (!overlapped)
			return;

		Vector3 push;
		bool close = true;
		// Each pass closes 40 percent of what is left of each pair, which lets pairs with
		// different directions settle against each other. A single pair of depth 1 gets 0.4, then
		// 0.64, then 0.784, and about 0.98 after eight passes.
		for (int pass = 0; pass < PASSES; pass++) {
			for (int j = 0; j < pair_count; j++) {
				const Vector3 d = points[j * 2 + 1] - points[j * 2];
				const float dist = float(std::sqrt(double(d.length_squared())));
				// Also keeps the division below away from zero.
				if (dist <= RECOVER_MIN_DEPTH)
					continue;
				const Vector3 n = d / dist;
				// Judged by the depth as measured, not by what remains after the push. With a
				// margin of 0.04, any pair deeper than 0.02 asks for another attempt.
				if (double(dist) > double(collision_margin) * 0.5)
					close = false;
				// How far the push so far already goes along this pair's normal. Only the missing
				// part is added, so two pairs facing the same way do not push twice as far; the
				// floor of 0 keeps a pair that is already cleared from pulling the body back.
				const float advance = n.dot(push);
				push += n * (MAX(dist - advance, 0.0f) * RECOVER_PUSH_SHARE);
			}
		}
		if (push == Vector3())
			return;
		Transform moved = get_global_transform();
		moved.origin += push;
		set_global_transform(moved);
		// Tested after the move, so even a last small push is applied before stopping.
		if (close)
			return;
	}
}

// Frees the body from overlaps, casts each solid shape along the motion, goes as far as the most
// hindered shape allows and returns the part of the motion not made. The collision fields then
// describe what stopped it.
Vector3 KinematicBody::move(const Vector3 &p_motion) {
	// Cleared before the checks, so a refused move does not leave the collision of an earlier one
	// standing.
	colliding = false;
	ERR_FAIL_COND_V(!is_inside_tree(), Vector3());
	PhysicsDirectSpaceState *dss = _space_state();
	ERR_FAIL_COND_V(!dss, Vector3());

	Set<RID> exclude;
	// The body's own shapes would otherwise count as obstacles to it.
	exclude.insert(get_rid());
	const uint32_t mask = _type_mask();
	const uint32_t layer_mask = get_layer_mask();
	// Must come before the transform is read below, because it may move the node; the cast then
	// starts from the corrected place.
	_recover(dss, exclude, mask);

	// Fractions of the motion, from 0 to 1: safe is how far the body may go, unsafe is where the
	// contact is looked up. Both stay 1 when nothing is in the way.
	float safe = 1, unsafe = 1;
	int best_shape = -1;
	const Transform xform = get_global_transform();
	for (int i = 0; i < get_shape_count(); i++) {
		if (is_shape_set_as_trigger(i))
			continue;
		Ref<Shape> shape = get_shape(i);
		if (shape.is_null())
			continue;
		float lsafe = 1, lunsafe = 1;
		PhysicsDirectSpaceState::ShapeRestInfo ignored;
		// A failed cast is taken as no room to move at all. The loop ends there, as no other shape
		// could lower the fraction below 0.
		if (!dss->cast_motion(shape->get_rid(), xform * get_shape_transform(i), p_motion, 0, lsafe, lunsafe, exclude, layer_mask, mask, &ignored)) {
			safe = 0;
			unsafe = 0;
			best_shape = i;
			break;
		}
		if (lsafe == 1)
			continue;
		// Keeps the shape that is stopped earliest. An lsafe of 0.5 becomes 0.49, and one of 0.005
		// becomes 0, so the back-off never turns into a step backwards.
		if (lsafe < safe) {
			// Kept a little short of the obstacle.
			safe = lsafe >= float(MOTION_BACKOFF) ? float(double(lsafe) - MOTION_BACKOFF) : 0.0f;
			unsafe = lunsafe;
			best_shape = i;
		}
	}

	if (safe < 1) {
		colliding = true;
		Transform at = xform;
		// The contact is looked up at the unsafe fraction, where the shape meets the obstacle, and
		// not at the place where the body will stop, which is short of it.
		at.origin += p_motion * unsafe;
		PhysicsDirectSpaceState::ShapeRestInfo rest;
		if (dss->rest_info(get_shape(best_shape)->get_rid(), at * get_shape_transform(best_shape), collision_margin, &rest, exclude, layer_mask, mask)) {
			collision_pos = rest.point;
			collision_normal = rest.normal;
			collider = rest.collider_id;
			collider_velocity = rest.linear_velocity;
			collider_shape = rest.shape;
		} else {
			// The motion stays cut short even if no contact was found. A remainder can thus be
			// returned while is_colliding() says false.
			colliding = false;
		}
	}

	// With a motion of (10, 0, 0) and a safe fraction of 0.49, the body goes (4.9, 0, 0) and (5.1,
	// 0, 0) is returned. A push made by _recover is not counted in either.
	const Vector3 made = p_motion * safe;
	Transform moved = xform;
	moved.origin += made;
	set_global_transform(moved);
	return p_motion - made;
}

// Sweeps towards the position, so anything in between can stop the body. The return value is what
// move() gives: the part of the way not made.
Vector3 KinematicBody::move_to(const Vector3 &p_position) {
	return move(p_position - get_global_transform().origin);
}

// Tests only the end position, not the way there, and neither moves the node nor changes the
// collision fields. A body without solid shapes fits anywhere.
bool KinematicBody::can_teleport_to(const Vector3 &p_position) {
	ERR_FAIL_COND_V(!is_inside_tree(), false);
	PhysicsDirectSpaceState *dss = _space_state();
	ERR_FAIL_COND_V(!dss, false);

	Set<RID> exclude;
	exclude.insert(get_rid());
	const uint32_t mask = _type_mask();
	Transform xform = get_global_transform();
	// Only the position is replaced; the body is tested with its present rotation and scale.
	xform.origin = p_position;
	for (int i = 0; i < get_shape_count(); i++) {
		if (is_shape_set_as_trigger(i))
			continue;
		Ref<Shape> shape = get_shape(i);
		if (shape.is_null())
			continue;
		// One hit settles the answer, so the query is limited to one result and given no buffer to
		// fill.
		if (dss->intersect_shape(shape->get_rid(), xform * get_shape_transform(i), 0, nullptr, 1, exclude, get_layer_mask(), mask) > 0)
			return false;
	}
	return true;
}

// Tells of the last move() or move_to(), not of what touches the body now.
bool KinematicBody::is_colliding() const {
	ERR_FAIL_COND_V(!is_inside_tree(), false);
	return colliding;
}

Vector3 KinematicBody::get_collision_pos() const {
	// The field keeps its value from an earlier collision, so the flag decides whether it may be
	// read; the getters below do the same.
	ERR_FAIL_COND_V(!colliding, Vector3());
	return collision_pos;
}

Vector3 KinematicBody::get_collision_normal() const {
	ERR_FAIL_COND_V(!colliding, Vector3());
	return collision_normal;
}

uint32_t KinematicBody::get_collider_id() const {
	ERR_FAIL_COND_V(!colliding, 0);
	return collider;
}

Object *KinematicBody::get_collider() const {
	ERR_FAIL_COND_TEXT_RETURNED_V(!colliding, "!colliding", "0", nullptr);
	// Looked up by id at each call, so a collider freed since the move gives null instead of a
	// dangling pointer.
	return ObjectDB::get_instance(collider);
}

int KinematicBody::get_collider_shape() const {
	// -1 rather than 0 marks the failure, as 0 is a valid shape index.
	ERR_FAIL_COND_V(!colliding, -1);
	return collider_shape;
}

void KinematicBody::_bind_methods() {
	ObjectTypeDB::bind_method("move", &KinematicBody::move);
	ObjectTypeDB::bind_method("move_to", &KinematicBody::move_to);
	ObjectTypeDB::bind_method("can_teleport_to", &KinematicBody::can_teleport_to);
	ObjectTypeDB::bind_method("is_colliding", &KinematicBody::is_colliding);
	ObjectTypeDB::bind_method("get_collision_pos", &KinematicBody::get_collision_pos);
	ObjectTypeDB::bind_method("get_collision_normal", &KinematicBody::get_collision_normal);
	ObjectTypeDB::bind_method("get_collider_velocity", &KinematicBody::get_collider_velocity);
	ObjectTypeDB::bind_method("get_collider:Object", &KinematicBody::get_collider);
	ObjectTypeDB::bind_method("get_collider_shape", &KinematicBody::get_collider_shape);
	ObjectTypeDB::bind_method("set_collide_with_static_bodies", &KinematicBody::set_collide_with_static_bodies);
	ObjectTypeDB::bind_method("can_collide_with_static_bodies", &KinematicBody::can_collide_with_static_bodies);
	ObjectTypeDB::bind_method("set_collide_with_kinematic_bodies", &KinematicBody::set_collide_with_kinematic_bodies);
	ObjectTypeDB::bind_method("can_collide_with_kinematic_bodies", &KinematicBody::can_collide_with_kinematic_bodies);
	ObjectTypeDB::bind_method("set_collide_with_rigid_bodies", &KinematicBody::set_collide_with_rigid_bodies);
	ObjectTypeDB::bind_method("can_collide_with_rigid_bodies", &KinematicBody::can_collide_with_rigid_bodies);
	ObjectTypeDB::bind_method("set_collide_with_character_bodies", &KinematicBody::set_collide_with_character_bodies);
	ObjectTypeDB::bind_method("can_collide_with_character_bodies", &KinematicBody::can_collide_with_character_bodies);
	ObjectTypeDB::bind_method("set_collision_margin", &KinematicBody::set_collision_margin);
	ObjectTypeDB::bind_method("get_collision_margin", &KinematicBody::get_collision_margin);

	const char *const kinematic = "KinematicBody";
	ObjectTypeDB::add_property(kinematic, PropertyInfo(Variant::BOOL, "collide_with/static"), "set_collide_with_static_bodies", "can_collide_with_static_bodies");
	ObjectTypeDB::add_property(kinematic, PropertyInfo(Variant::BOOL, "collide_with/kinematic"), "set_collide_with_kinematic_bodies", "can_collide_with_kinematic_bodies");
	ObjectTypeDB::add_property(kinematic, PropertyInfo(Variant::BOOL, "collide_with/rigid"), "set_collide_with_rigid_bodies", "can_collide_with_rigid_bodies");
	ObjectTypeDB::add_property(kinematic, PropertyInfo(Variant::BOOL, "collide_with/character"), "set_collide_with_character_bodies", "can_collide_with_character_bodies");
	ObjectTypeDB::add_property(kinematic, PropertyInfo(Variant::REAL, "collision/margin", PROPERTY_HINT_RANGE, "0.001,256,0.001"), "set_collision_margin", "get_collision_margin");
}
