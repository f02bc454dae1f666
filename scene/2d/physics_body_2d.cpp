/* The body base and the static body. Settings are sent as they are set;
 * entering and leaving the tree only moves the body in and out of its space,
 * so everything here survives a trip out of the tree. */
#include "scene/2d/physics_body_2d.h"

#include "core/math/finite.h"
#include "core/object_type_db.h"
#include "core/script_language.h"
#include "scene/scene_string_names.h"

// The server body is created first, because the base class takes its RID. The depth then goes
// through its setter so that the node's copy and the server start with the same value.
PhysicsBody2D::PhysicsBody2D(Physics2DServer::BodyMode p_mode)
    : CollisionObject2D(Physics2DServer::get_singleton()->body_create(p_mode, false), false) {
	set_one_way_collision_max_depth(0);
	set_pickable(false);
}

// The node's copy answers the getter and the server's copy does the work, so both are written
// together. The other setters that keep a member follow the same pattern.
void PhysicsBody2D::set_layer_mask(uint32_t p_mask) {
	mask = p_mask;
	Physics2DServer::get_singleton()->body_set_layer_mask(get_rid(), p_mask);
}

void PhysicsBody2D::set_collision_mask(uint32_t p_mask) {
	collision_mask = p_mask;
	Physics2DServer::get_singleton()->body_set_collision_mask(get_rid(), p_mask);
}

// One value overwrites both masks, so any difference between the layer and the collision mask is
// lost.
void PhysicsBody2D::_set_layers(uint32_t p_mask) {
	set_layer_mask(p_mask);
	set_collision_mask(p_mask);
}

// Bits 0 to 31; a shift past the word would be undefined, so others are refused.
void PhysicsBody2D::set_layer_mask_bit(int p_bit, bool p_value) {
	ERR_FAIL_INDEX(p_bit, 32);
	// The whole mask is read, changed and sent again, and the other bits keep their values: with
	// mask 1, switching bit 3 on gives 1 | 8 = 9, and switching it off gives 1 again.
	uint32_t m = get_layer_mask();
	if (p_value)
		m |= 1u << p_bit;
	else
		m &= ~(1u << p_bit);
	set_layer_mask(m);
}

bool PhysicsBody2D::get_layer_mask_bit(int p_bit) const {
	ERR_FAIL_INDEX_V(p_bit, 32, false);
	// The masked word becomes true when it is not zero: mask 9 and bit 3 leave 8, which is true,
	// while bit 1 leaves 0.
	return get_layer_mask() & (1u << p_bit);
}

void PhysicsBody2D::set_collision_mask_bit(int p_bit, bool p_value) {
	// The same index bound as for the layer bits; a refused bit leaves the mask unsent and
	// unchanged.
	ERR_FAIL_INDEX(p_bit, 32);
	uint32_t m = get_collision_mask();
	if (p_value)
		m |= 1u << p_bit;
	else
		m &= ~(1u << p_bit);
	set_collision_mask(m);
}

bool PhysicsBody2D::get_collision_mask_bit(int p_bit) const {
	ERR_FAIL_INDEX_V(p_bit, 32, false);
	return get_collision_mask() & (1u << p_bit);
}

void PhysicsBody2D::set_one_way_collision_direction(const Vector2 &p_dir) {
	ERR_FAIL_NOT_FINITE(p_dir);
	one_way_collision_direction = p_dir;
	Physics2DServer::get_singleton()->body_set_one_way_collision_direction(get_rid(), p_dir);
}

void PhysicsBody2D::set_one_way_collision_max_depth(float p_depth) {
	// Only NaN is refused here, so an infinite depth passes, unlike the direction above, which
	// must be finite.
	ERR_FAIL_NAN(p_depth);
	one_way_collision_max_depth = p_depth;
	Physics2DServer::get_singleton()->body_set_one_way_collision_max_depth(get_rid(), p_depth);
}

// The exception is entered under this body's RID and the node keeps no list of its own. A null
// node, or one that is not a physics body, is refused before the server is asked.
void PhysicsBody2D::add_collision_exception_with(Node *p_node) {
	ERR_FAIL_NULL(p_node);
	PhysicsBody2D *physics_body = p_node->cast_to<PhysicsBody2D>();
	ERR_FAIL_COND(!physics_body);
	Physics2DServer::get_singleton()->body_add_collision_exception(get_rid(), physics_body->get_rid());
}

void PhysicsBody2D::remove_collision_exception_with(Node *p_node) {
	ERR_FAIL_NULL(p_node);
	PhysicsBody2D *physics_body = p_node->cast_to<PhysicsBody2D>();
	ERR_FAIL_COND(!physics_body);
	Physics2DServer::get_singleton()->body_remove_collision_exception(get_rid(), physics_body->get_rid());
}

void PhysicsBody2D::_bind_methods() {
	ObjectTypeDB::bind_method("set_layer_mask", &PhysicsBody2D::set_layer_mask);
	ObjectTypeDB::bind_method("get_layer_mask", &PhysicsBody2D::get_layer_mask);
	ObjectTypeDB::bind_method("set_collision_mask", &PhysicsBody2D::set_collision_mask);
	ObjectTypeDB::bind_method("get_collision_mask", &PhysicsBody2D::get_collision_mask);
	ObjectTypeDB::bind_method("set_collision_mask_bit", &PhysicsBody2D::set_collision_mask_bit);
	ObjectTypeDB::bind_method("get_collision_mask_bit", &PhysicsBody2D::get_collision_mask_bit);
	ObjectTypeDB::bind_method("set_layer_mask_bit", &PhysicsBody2D::set_layer_mask_bit);
	ObjectTypeDB::bind_method("get_layer_mask_bit", &PhysicsBody2D::get_layer_mask_bit);
	ObjectTypeDB::bind_method("_set_layers", &PhysicsBody2D::_set_layers);
	ObjectTypeDB::bind_method("_get_layers", &PhysicsBody2D::_get_layers);
	ObjectTypeDB::bind_method("set_one_way_collision_direction", &PhysicsBody2D::set_one_way_collision_direction);
	ObjectTypeDB::bind_method("get_one_way_collision_direction", &PhysicsBody2D::get_one_way_collision_direction);
	ObjectTypeDB::bind_method("set_one_way_collision_max_depth", &PhysicsBody2D::set_one_way_collision_max_depth);
	ObjectTypeDB::bind_method("get_one_way_collision_max_depth", &PhysicsBody2D::get_one_way_collision_max_depth);
	ObjectTypeDB::bind_method("add_collision_exception_with", &PhysicsBody2D::add_collision_exception_with);
	ObjectTypeDB::bind_method("remove_collision_exception_with", &PhysicsBody2D::remove_collision_exception_with);

	// Usage 0 keeps this combined property out of the editor and out of saved scenes; the two
	// properties below carry the separate masks.
	ObjectTypeDB::add_property("PhysicsBody2D", PropertyInfo(Variant::INT, "layers", PROPERTY_HINT_ALL_FLAGS, "", 0), "_set_layers", "_get_layers");
	ObjectTypeDB::add_property("PhysicsBody2D", PropertyInfo(Variant::INT, "collision/layers", PROPERTY_HINT_ALL_FLAGS), "set_layer_mask", "get_layer_mask");
	ObjectTypeDB::add_property("PhysicsBody2D", PropertyInfo(Variant::INT, "collision/mask", PROPERTY_HINT_ALL_FLAGS), "set_collision_mask", "get_collision_mask");
	ObjectTypeDB::add_property("PhysicsBody2D", PropertyInfo(Variant::VECTOR2, "one_way_collision/direction", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONZERO), "set_one_way_collision_direction", "get_one_way_collision_direction");
	ObjectTypeDB::add_property("PhysicsBody2D", PropertyInfo(Variant::REAL, "one_way_collision/max_depth", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONZERO), "set_one_way_collision_max_depth", "get_one_way_collision_max_depth");
}

StaticBody2D::StaticBody2D()
    : PhysicsBody2D(Physics2DServer::BODY_MODE_STATIC) {}

// The checks come before the assignment, so a refused velocity leaves both the node's copy and the
// server's state as they were. Finiteness is tested first, then the size.
void StaticBody2D::set_constant_linear_velocity(const Vector2 &p_vel) {
	ERR_FAIL_NOT_FINITE(p_vel);
	ERR_FAIL_COND(!physics_within_bound(p_vel));
	constant_linear_velocity = p_vel;
	Physics2DServer::get_singleton()->body_set_state(get_rid(), Physics2DServer::BODY_STATE_LINEAR_VELOCITY, constant_linear_velocity);
}

void StaticBody2D::set_constant_angular_velocity(real_t p_vel) {
	ERR_FAIL_NOT_FINITE(p_vel);
	ERR_FAIL_COND(!physics_within_bound(p_vel));
	constant_angular_velocity = p_vel;
	Physics2DServer::get_singleton()->body_set_state(get_rid(), Physics2DServer::BODY_STATE_ANGULAR_VELOCITY, constant_angular_velocity);
}

void StaticBody2D::set_friction(real_t p_friction) {
	ERR_FAIL_NOT_FINITE(p_friction);
	// Both ends are allowed: 0 and 1 pass, 1.01 is refused and the old friction stays.
	ERR_FAIL_COND_TEXT(p_friction < 0 || p_friction > 1, "p_friction<0 || p_friction>1");
	friction = p_friction;
	Physics2DServer::get_singleton()->body_set_param(get_rid(), Physics2DServer::BODY_PARAM_FRICTION, friction);
}

void StaticBody2D::set_bounce(real_t p_bounce) {
	ERR_FAIL_NOT_FINITE(p_bounce);
	ERR_FAIL_COND_TEXT(p_bounce < 0 || p_bounce > 1, "p_bounce<0 || p_bounce>1");
	bounce = p_bounce;
	Physics2DServer::get_singleton()->body_set_param(get_rid(), Physics2DServer::BODY_PARAM_BOUNCE, bounce);
}

void StaticBody2D::_bind_methods() {
	ObjectTypeDB::bind_method("set_constant_linear_velocity", &StaticBody2D::set_constant_linear_velocity);
	ObjectTypeDB::bind_method("set_constant_angular_velocity", &StaticBody2D::set_constant_angular_velocity);
	ObjectTypeDB::bind_method("get_constant_linear_velocity", &StaticBody2D::get_constant_linear_velocity);
	ObjectTypeDB::bind_method("get_constant_angular_velocity", &StaticBody2D::get_constant_angular_velocity);
	ObjectTypeDB::bind_method("set_friction", &StaticBody2D::set_friction);
	ObjectTypeDB::bind_method("get_friction", &StaticBody2D::get_friction);
	ObjectTypeDB::bind_method("set_bounce", &StaticBody2D::set_bounce);
	ObjectTypeDB::bind_method("get_bounce", &StaticBody2D::get_bounce);

	ObjectTypeDB::add_property("StaticBody2D", PropertyInfo(Variant::VECTOR2, "constant_linear_velocity"), "set_constant_linear_velocity", "get_constant_linear_velocity");
	ObjectTypeDB::add_property("StaticBody2D", PropertyInfo(Variant::REAL, "constant_angular_velocity"), "set_constant_angular_velocity", "get_constant_angular_velocity");
	ObjectTypeDB::add_property("StaticBody2D", PropertyInfo(Variant::REAL, "friction", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_friction", "get_friction");
	ObjectTypeDB::add_property("StaticBody2D", PropertyInfo(Variant::REAL, "bounce", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_bounce", "get_bounce");
}

// Gives null both for an id whose object has been freed and for an object that is not a node. Code
// that runs after an emission uses this instead of a kept pointer, because a handler may have
// freed the node.
static Node *_live_node(uint32_t p_id) {
	Object *obj = ObjectDB::get_instance(p_id);
	return obj ? obj->cast_to<Node>() : nullptr;
}

RigidBody2D::RigidBody2D()
    : PhysicsBody2D(Physics2DServer::BODY_MODE_RIGID) {
	// A server body starts unable to sleep; the node's flag says it may.
	Physics2DServer::get_singleton()->body_set_state(get_rid(), Physics2DServer::BODY_STATE_CAN_SLEEP, can_sleep);
	// The callback is found by name, so the string must match the one bound in _bind_methods. From
	// here on the server reports this body's steps through _direct_state_changed.
	Physics2DServer::get_singleton()->body_set_force_integration_callback(get_rid(), this, "_direct_state_changed");
}

RigidBody2D::~RigidBody2D() {
	if (contact_monitor)
		memdelete(contact_monitor);
}

// The id is taken before the signal goes out, since a handler may free this body and no member may
// be read after that. False means the body is gone: the caller must return at once without
// touching a field, not even to release the lock. The two overloads below differ only in the
// arguments they send.
bool RigidBody2D::_emit(const StringName &p_signal) {
	const uint32_t self = get_instance_ID();
	emit_signal(p_signal);
	return ObjectDB::get_instance(self) != nullptr;
}

bool RigidBody2D::_emit(const StringName &p_signal, Object *p_obj) {
	const uint32_t self = get_instance_ID();
	emit_signal(p_signal, p_obj);
	return ObjectDB::get_instance(self) != nullptr;
}

bool RigidBody2D::_emit(const StringName &p_signal, uint32_t p_id, Object *p_obj, int p_body_shape, int p_local_shape) {
	const uint32_t self = get_instance_ID();
	emit_signal(p_signal, p_id, p_obj, p_body_shape, p_local_shape);
	return ObjectDB::get_instance(self) != nullptr;
}

// Undoes exactly the two connections that _body_inout makes for a new record. The caller must hold
// a live node, and must call this once for each record.
void RigidBody2D::_disconnect_record(Node *p_node) {
	p_node->disconnect(SceneStringNames::get_singleton()->enter_tree, this, SceneStringNames::get_singleton()->_body_enter_tree);
	p_node->disconnect(SceneStringNames::get_singleton()->exit_tree, this, SceneStringNames::get_singleton()->_body_exit_tree);
}

/* Only nodes get records: an object that is no node never could be told
 * leaving, and a record of a node that died is dropped with its last pair,
 * so the map holds nothing the contact reports cannot end. The caller looks
 * this body up again afterwards: a handler may have freed it. */
void RigidBody2D::_body_inout(int p_status, uint32_t p_instance, int p_body_shape, int p_local_shape) {
	const SceneStringNames *names = SceneStringNames::get_singleton();
	Object *obj = ObjectDB::get_instance(p_instance);
	Node *node = obj ? obj->cast_to<Node>() : nullptr;
	const bool body_in = p_status == 1;
	// The reference stays good across the emissions because the caller has locked the monitor, and
	// a locked monitor cannot be deleted by set_contact_monitor.
	Map<uint32_t, BodyState> &body_map = contact_monitor->body_map;
	// The map changes only here, and never during the emissions, so E stays valid across them.
	Map<uint32_t, BodyState>::Element *E = body_map.find(p_instance);
	// An ending for a body without a record has nothing to end, so it is reported and dropped.
	ERR_FAIL_COND(!body_in && !E);

	const ShapePair pair = { p_body_shape, p_local_shape, false };
	if (body_in) {
		if (!E) {
			if (!node)
				return;
			E = body_map.insert(p_instance, BodyState());
			// Remembers whether the node is in the tree. Contacts with a node outside it are still
			// recorded, but without signals, until _tree_change announces them.
			E->get().in_scene = node->is_inside_tree();
			Vector<Variant> binds;
			// The id is bound to both connections because one pair of methods serves all touching
			// nodes and has to learn which one moved.
			binds.push_back(p_instance);
			node->connect(names->enter_tree, this, names->_body_enter_tree, binds);
			node->connect(names->exit_tree, this, names->_body_exit_tree, binds);
			if (E->get().in_scene) {
				if (!_emit(names->body_enter, node))
					return;
				// The handler of body_enter may have freed the node, so the pointer is fetched
				// again before it is used.
				node = _live_node(p_instance);
			}
		}
		if (node)
			E->get().shapes.insert(pair);
		// in_scene is read afresh: if the body_enter handler took the node out of the tree,
		// _tree_change has already cleared it, and no shape signal may follow the exit. A node
		// that was freed is sent as null along with its id.
		if (E->get().in_scene && !_emit(names->body_enter_shape, p_instance, node, p_body_shape, p_local_shape))
			return;
		if (!node && E->get().shapes.empty())
			body_map.erase(E); // a handler freed the node before it had a pair
		return;
	}

	E->get().shapes.erase(pair);
	// Copied now because the record may be erased before the last test below needs it.
	const bool in_scene = E->get().in_scene;
	// The record lives as long as its last shape pair. With two pairs the first ending sends just
	// body_exit_shape; the second also disconnects the node, sends body_exit and erases the
	// record.
	if (E->get().shapes.empty()) {
		if (node) {
			_disconnect_record(node);
			if (in_scene && !_emit(names->body_exit, obj))
				return;
		}
		body_map.erase(E);
	}
	// node is only compared with null here, not followed, since a body_exit handler may have freed
	// it; the argument is looked up again by id. For the last pair this signal therefore comes
	// after body_exit.
	if (node && in_scene)
		_emit(names->body_exit_shape, p_instance, ObjectDB::get_instance(p_instance), p_body_shape, p_local_shape);
}

// Compares the contacts of this step with the recorded pairs in three passes: clear the tags, tag
// what is still touching, collect what is not. Only then are the differences sent, as _body_inout
// changes the map that the passes walk. If A(0, 0) is recorded and the step reports just B(0, 0),
// A becomes a removal and B an addition. Returns false when a handler freed this body.
bool RigidBody2D::_update_contacts(Physics2DDirectBodyState *p_state) {
	// A script calling the bound callback from a contact handler would change the records under the walk.
	ERR_FAIL_COND_V(contact_monitor->locked, true);
	const uint32_t self = get_instance_ID();
	// While locked, the monitor refuses to be switched off, which would delete the map under the
	// loops below.
	contact_monitor->locked = true;

	int pair_count = 0;
	for (Map<uint32_t, BodyState>::Element *E = contact_monitor->body_map.front(); E; E = E->next()) {
		const VSet<ShapePair> &shapes = E->get().shapes;
		for (int i = 0; i < shapes.size(); i++)
			shapes[i].tagged = false;
		pair_count += shapes.size();
	}

	struct Addition {
		uint32_t id;
		int body_shape;
		int local_shape;
	};
	struct Removal {
		uint32_t id;
		ShapePair pair;
	};
	// A negative count would make no valid array size, so it is treated as no contacts.
	const int contact_count = MAX(p_state->get_contact_count(), 0);
	Vector<Addition> additions;
	additions.resize(contact_count);
	Vector<Removal> removals;
	// Every recorded pair may have ended, so the pair count is the most that can be needed.
	// removed counts the slots really filled.
	removals.resize(pair_count);
	int added = 0, removed = 0;

	for (int i = 0; i < contact_count; i++) {
		// All contact data is read before the first signal goes out, so the handlers have no
		// influence on which differences are found.
		const uint32_t id = p_state->get_contact_collider_id(i);
		const int local_shape = p_state->get_contact_local_shape(i);
		const int body_shape = p_state->get_contact_collider_shape(i);
		Map<uint32_t, BodyState>::Element *E = contact_monitor->body_map.find(id);
		if (E) {
			const VSet<ShapePair> &shapes = E->get().shapes;
			// The pair is always body shape first, local shape second. Swapping them would make a
			// lasting contact look like one ending and one new contact at each step.
			const int found = shapes.find(ShapePair{ body_shape, local_shape, false });
			if (found != -1) {
				shapes[found].tagged = true;
				continue;
			}
		}
		additions.ptr()[added++] = Addition{ id, body_shape, local_shape };
	}

	for (Map<uint32_t, BodyState>::Element *E = contact_monitor->body_map.front(); E; E = E->next()) {
		const VSet<ShapePair> &shapes = E->get().shapes;
		for (int i = 0; i < shapes.size(); i++) {
			// The id and the pair are copied, since the entry they come from may be erased before
			// its turn comes.
			if (!shapes[i].tagged)
				removals.ptr()[removed++] = Removal{ E->key(), shapes[i] };
		}
	}

	// Endings go out before beginnings, so a handler that counts contacts sees the old ones leave
	// first. After each call the body is looked up by id, because _body_inout does not tell
	// whether a handler freed it.
	for (int i = 0; i < removed; i++) {
		const Removal &r = removals[i];
		_body_inout(0, r.id, r.pair.body_shape, r.pair.local_shape);
		if (!ObjectDB::get_instance(self))
			return false;
	}
	for (int i = 0; i < added; i++) {
		const Addition &a = additions[i];
		_body_inout(1, a.id, a.body_shape, a.local_shape);
		if (!ObjectDB::get_instance(self))
			return false;
	}
	// Reached only while the body lives. On the early returns the monitor has gone with the body,
	// and there is no lock left to release.
	contact_monitor->locked = false;
	return true;
}

// The server's step callback. The order matters: state is set first so that velocity setters
// called from handlers reach the running step, the node's copies are refreshed next so that
// getters agree with it, then come the sleep signal, the script and at last the contacts. state is
// cleared at the end because it is meant for this call only.
void RigidBody2D::_direct_state_changed(Object *p_state) {
	Physics2DDirectBodyState *direct_state = p_state ? p_state->cast_to<Physics2DDirectBodyState>() : nullptr;
	ERR_FAIL_COND(!direct_state);
	// Any call below may free this body; its id tells whether it still lives.
	const uint32_t self = get_instance_ID();

	state = direct_state;
	// Transform notifications stay blocked while the node takes over the server's transform and
	// while the script runs. The matching false has to come before the contact handlers, which may
	// move the node themselves.
	set_block_transform_notify(true);
	// In kinematic mode the node's own transform leads, so the server's is not copied back over
	// it.
	if (mode != MODE_KINEMATIC)
		set_global_transform(direct_state->get_transform());
	linear_velocity = direct_state->get_linear_velocity();
	angular_velocity = direct_state->get_angular_velocity();
	// The signal is sent on a change against the node's flag. set_sleeping writes that flag
	// itself, so a later report of the same value sends nothing.
	if (sleeping != direct_state->is_sleeping()) {
		// Updated before the signal so that a handler asking is_sleeping gets the new value.
		sleeping = direct_state->is_sleeping();
		if (!_emit(SceneStringNames::get_singleton()->sleeping_state_changed))
			return;
	}
	if (ScriptInstance *script = get_script_instance()) {
		// args holds a pointer to this Variant, which must therefore live until the call is over.
		const Variant arg = direct_state;
		const Variant *args[1] = { &arg };
		Variant::CallError error; // a script without the method is the common case
		script->call("_integrate_forces", args, 1, error);
		if (!ObjectDB::get_instance(self))
			return;
	}
	set_block_transform_notify(false);
	// Contacts are compared only while monitoring is on. A false result means that this body is
	// gone, and then even state may not be cleared.
	if (contact_monitor && !_update_contacts(direct_state))
		return;
	state = nullptr;
}

// Announces a touching node that enters or leaves the tree while the contact itself goes on. The
// pairs stay recorded, so coming back announces them again: a node with two pairs sends body_exit
// once and body_exit_shape twice on leaving, and the matching enter signals on its return.
void RigidBody2D::_tree_change(uint32_t p_id, bool p_entered) {
	const SceneStringNames *names = SceneStringNames::get_singleton();
	Node *node = _live_node(p_id);
	ERR_FAIL_COND(!node);
	if (!contact_monitor)
		return;
	Map<uint32_t, BodyState>::Element *E = contact_monitor->body_map.find(p_id);
	ERR_FAIL_COND(!E);
	if (p_entered)
		ERR_FAIL_COND(E->get().in_scene);
	else
		ERR_FAIL_COND(!E->get().in_scene);

	// This may run inside a handler that _update_contacts is waiting for. Restoring the earlier
	// value, not plain false, keeps the monitor locked until that outer walk is done.
	const bool was_locked = contact_monitor->locked;
	contact_monitor->locked = true;
	// Set before the signals, as _body_inout reads the flag again after its own emission and must
	// see the change.
	E->get().in_scene = p_entered;
	if (!_emit(p_entered ? names->body_enter : names->body_exit, node))
		return;
	// A copy of the pairs is walked, so the loop does not depend on the record while handlers run.
	const VSet<ShapePair> shapes = E->get().shapes;
	for (int i = 0; i < shapes.size(); i++) {
		// The node is looked up for each pair because any earlier handler may have freed it; the
		// id still tells which body is meant.
		if (!_emit(p_entered ? names->body_enter_shape : names->body_exit_shape, p_id, _live_node(p_id), shapes[i].body_shape, shapes[i].local_shape))
			return;
	}
	contact_monitor->locked = was_locked;
}

void RigidBody2D::_body_enter_tree(uint32_t p_id) {
	_tree_change(p_id, true);
}

void RigidBody2D::_body_exit_tree(uint32_t p_id) {
	_tree_change(p_id, false);
}

void RigidBody2D::set_mode(Mode p_mode) {
	mode = p_mode;
	Physics2DServer::BodyMode server_mode;
	switch (p_mode) {
		case MODE_RIGID:
			server_mode = Physics2DServer::BODY_MODE_RIGID;
			break;
		case MODE_STATIC:
			server_mode = Physics2DServer::BODY_MODE_STATIC;
			break;
		case MODE_CHARACTER:
			server_mode = Physics2DServer::BODY_MODE_CHARACTER;
			break;
		case MODE_KINEMATIC:
			server_mode = Physics2DServer::BODY_MODE_KINEMATIC;
			break;
		default:
			return;
	}
	// Sends the server's own constant, which the switch picks by name, so the two enumerations
	// need not share their numeric values.
	Physics2DServer::get_singleton()->body_set_mode(get_rid(), server_mode);
}

void RigidBody2D::set_mass(real_t p_mass) {
	ERR_FAIL_NOT_FINITE(p_mass);
	ERR_FAIL_COND(!physics_within_bound(p_mass));
	// Zero is refused as well as negative values, so the mass sent is above zero.
	ERR_FAIL_COND_SQUEEZED(p_mass <= 0);
	mass = p_mass;
	Physics2DServer::get_singleton()->body_set_param(get_rid(), Physics2DServer::BODY_PARAM_MASS, mass);
}

// Reports with its own argument, then sends the mass the weight gives.
void RigidBody2D::set_weight(real_t p_weight) {
	ERR_FAIL_NOT_FINITE(p_weight);
	ERR_FAIL_COND_SQUEEZED(p_weight <= 0);
	ERR_FAIL_COND(!physics_within_bound(p_weight));
	// A weight of 98 gives a mass of about 10. The product is formed in double to lose little
	// before the result is narrowed to real_t.
	set_mass(real_t(double(p_weight) * (1.0 / 9.8)));
}

real_t RigidBody2D::get_weight() const {
	// Derived from the mass each time, so it follows set_mass too; the node stores no weight.
	return real_t(double(mass) * 9.8);
}

// No copy is kept in the node: the getter asks the server, which therefore holds the single value.
void RigidBody2D::set_inertia(real_t p_inertia) {
	ERR_FAIL_NOT_FINITE(p_inertia);
	ERR_FAIL_COND(!physics_within_bound(p_inertia));
	ERR_FAIL_COND_SQUEEZED(p_inertia <= 0);
	Physics2DServer::get_singleton()->body_set_param(get_rid(), Physics2DServer::BODY_PARAM_INERTIA, p_inertia);
}

real_t RigidBody2D::get_inertia() const {
	return Physics2DServer::get_singleton()->body_get_param(get_rid(), Physics2DServer::BODY_PARAM_INERTIA);
}

void RigidBody2D::set_friction(real_t p_friction) {
	ERR_FAIL_NOT_FINITE(p_friction);
	// The limits are part of the allowed range, as for the static body, and a refused value leaves
	// the old one in force.
	ERR_FAIL_COND_TEXT(p_friction < 0 || p_friction > 1, "p_friction<0 || p_friction>1");
	friction = p_friction;
	Physics2DServer::get_singleton()->body_set_param(get_rid(), Physics2DServer::BODY_PARAM_FRICTION, friction);
}

void RigidBody2D::set_bounce(real_t p_bounce) {
	ERR_FAIL_NOT_FINITE(p_bounce);
	ERR_FAIL_COND_TEXT(p_bounce < 0 || p_bounce > 1, "p_bounce<0 || p_bounce>1");
	bounce = p_bounce;
	Physics2DServer::get_singleton()->body_set_param(get_rid(), Physics2DServer::BODY_PARAM_BOUNCE, bounce);
}

void RigidBody2D::set_gravity_scale(real_t p_gravity_scale) {
	ERR_FAIL_NOT_FINITE(p_gravity_scale);
	ERR_FAIL_COND(!physics_within_bound(p_gravity_scale));
	gravity_scale = p_gravity_scale;
	Physics2DServer::get_singleton()->body_set_param(get_rid(), Physics2DServer::BODY_PARAM_GRAVITY_SCALE, gravity_scale);
}

void RigidBody2D::set_linear_damp(real_t p_linear_damp) {
	ERR_FAIL_NOT_FINITE(p_linear_damp);
	ERR_FAIL_COND(!physics_within_bound(p_linear_damp));
	// -1 itself is accepted and is also the lower end of the editor's range; anything below it is
	// refused.
	ERR_FAIL_COND_SQUEEZED(p_linear_damp < -1);
	linear_damp = p_linear_damp;
	Physics2DServer::get_singleton()->body_set_param(get_rid(), Physics2DServer::BODY_PARAM_LINEAR_DAMP, linear_damp);
}

void RigidBody2D::set_angular_damp(real_t p_angular_damp) {
	ERR_FAIL_NOT_FINITE(p_angular_damp);
	ERR_FAIL_COND(!physics_within_bound(p_angular_damp));
	ERR_FAIL_COND_SQUEEZED(p_angular_damp < -1);
	angular_damp = p_angular_damp;
	Physics2DServer::get_singleton()->body_set_param(get_rid(), Physics2DServer::BODY_PARAM_ANGULAR_DAMP, angular_damp);
}

// Inside the step callback the value goes to the direct state, so it belongs to the running step;
// at any other time it goes to the body through the server. The node's copy is set either way, and
// the getter agrees at once.
void RigidBody2D::set_linear_velocity(const Vector2 &p_velocity) {
	ERR_FAIL_NOT_FINITE(p_velocity);
	ERR_FAIL_COND(!physics_within_bound(p_velocity));
	linear_velocity = p_velocity;
	if (state)
		state->set_linear_velocity(linear_velocity);
	else
		Physics2DServer::get_singleton()->body_set_state(get_rid(), Physics2DServer::BODY_STATE_LINEAR_VELOCITY, linear_velocity);
}

void RigidBody2D::set_angular_velocity(real_t p_velocity) {
	ERR_FAIL_NOT_FINITE(p_velocity);
	ERR_FAIL_COND(!physics_within_bound(p_velocity));
	angular_velocity = p_velocity;
	if (state)
		state->set_angular_velocity(angular_velocity);
	else
		Physics2DServer::get_singleton()->body_set_state(get_rid(), Physics2DServer::BODY_STATE_ANGULAR_VELOCITY, angular_velocity);
}

// Replaces the part of the velocity along the given axis and leaves the part across it. With
// velocity (3, 4) and argument (0, 10) the axis is (0, 1), the part (0, 4) is taken away and the
// result is (3, 10).
void RigidBody2D::set_axis_velocity(const Vector2 &p_axis_velocity) {
	ERR_FAIL_NOT_FINITE(p_axis_velocity);
	ERR_FAIL_COND(!physics_within_bound(p_axis_velocity));
	// During a step the direct state is asked, as it holds the velocity of that step; otherwise
	// the node's last copy has to serve.
	Vector2 v = state ? state->get_linear_velocity() : linear_velocity;
	const Vector2 axis = p_axis_velocity.normalized();
	v -= axis * axis.dot(v);
	v += p_axis_velocity;
	if (state) {
		set_linear_velocity(v);
	} else {
		// The server is given the axis velocity and not v, so it can apply it to its own current
		// velocity, which may be newer than the node's copy. v is merely the node's estimate until
		// the next step report.
		Physics2DServer::get_singleton()->body_set_axis_velocity(get_rid(), p_axis_velocity);
		linear_velocity = v;
	}
}

void RigidBody2D::set_sleeping(bool p_sleeping) {
	sleeping = p_sleeping;
	Physics2DServer::get_singleton()->body_set_state(get_rid(), Physics2DServer::BODY_STATE_SLEEPING, sleeping);
}

void RigidBody2D::set_can_sleep(bool p_can_sleep) {
	can_sleep = p_can_sleep;
	Physics2DServer::get_singleton()->body_set_state(get_rid(), Physics2DServer::BODY_STATE_CAN_SLEEP, can_sleep);
}

// The body keeps every slot from step to step: the server refuses a count
// past the bound, and so does the node, keeping the count it had.
void RigidBody2D::set_max_contacts_reported(int p_amount) {
	ERR_FAIL_COND(p_amount > PHYSICS_MAX_CONTACTS_REPORTED);
	// The contact monitor works from the contacts reported to this body, so this count also limits
	// how many it can notice in a step.
	max_contacts_reported = p_amount;
	Physics2DServer::get_singleton()->body_set_max_contacts_reported(get_rid(), p_amount);
}

void RigidBody2D::set_use_custom_integrator(bool p_enable) {
	if (custom_integrator == p_enable)
		return;
	custom_integrator = p_enable;
	Physics2DServer::get_singleton()->body_set_omit_force_integration(get_rid(), p_enable);
}

void RigidBody2D::set_continuous_collision_detection_mode(CCDMode p_mode) {
	ccd_mode = p_mode;
	// The value is passed on by number, so the node's and the server's CCD constants must keep the
	// same numeric values. set_mode does not have this need.
	Physics2DServer::get_singleton()->body_set_continuous_collision_detection_mode(get_rid(), Physics2DServer::CCDMode(int(p_mode)));
}

// A null contact_monitor is what the other methods take as monitoring off. A new monitor starts
// empty, so contacts that already exist are announced as new at the next step report. Switching
// off sends no exit signals; the records are just dropped.
void RigidBody2D::set_contact_monitor(bool p_enabled) {
	if (p_enabled == is_contact_monitor_enabled())
		return;
	if (p_enabled) {
		contact_monitor = memnew(ContactMonitor);
		return;
	}
	// Refused from inside contact handlers, where the map is still in use by a caller further up.
	ERR_FAIL_COND(contact_monitor->locked);
	for (Map<uint32_t, BodyState>::Element *E = contact_monitor->body_map.front(); E; E = E->next()) {
		// The connections must go before the records, which hold the only list of connected nodes.
		// A node that was freed has none left to undo.
		if (Node *node = _live_node(E->key()))
			_disconnect_record(node);
	}
	memdelete(contact_monitor);
	contact_monitor = nullptr;
}

// Forces, impulses and torque are handed straight to the server and leave no copy in the node, so
// the getters below ask the server as well.
void RigidBody2D::apply_impulse(const Vector2 &p_pos, const Vector2 &p_impulse) {
	Physics2DServer::get_singleton()->body_apply_impulse(get_rid(), p_pos, p_impulse);
}

void RigidBody2D::add_force(const Vector2 &p_offset, const Vector2 &p_force) {
	Physics2DServer::get_singleton()->body_add_force(get_rid(), p_offset, p_force);
}

void RigidBody2D::set_applied_force(const Vector2 &p_force) {
	Physics2DServer::get_singleton()->body_set_applied_force(get_rid(), p_force);
}

Vector2 RigidBody2D::get_applied_force() const {
	return Physics2DServer::get_singleton()->body_get_applied_force(get_rid());
}

void RigidBody2D::set_applied_torque(real_t p_torque) {
	Physics2DServer::get_singleton()->body_set_applied_torque(get_rid(), p_torque);
}

real_t RigidBody2D::get_applied_torque() const {
	return Physics2DServer::get_singleton()->body_get_applied_torque(get_rid());
}

/* The result object's record is the server's to fill, so a call with one goes
 * through the server's own script entry. */
bool RigidBody2D::test_motion(const Vector2 &p_motion, float p_margin, const Ref<Physics2DTestMotionResult> &p_result) {
	Physics2DServer *ps = Physics2DServer::get_singleton();
	if (p_result.is_null())
		return ps->body_test_motion(get_rid(), get_global_transform(), p_motion, p_margin, nullptr);
	// The order must match the parameters of the server's bound method. The values stay in args
	// while argptrs points at them, so both arrays have to last until the call returns.
	const Variant args[5] = { get_rid(), get_global_transform(), p_motion, p_margin, p_result };
	const Variant *argptrs[5] = { &args[0], &args[1], &args[2], &args[3], &args[4] };
	Variant::CallError error;
	const Variant hit = ps->call("body_test_motion", argptrs, 5, error);
	// A call that could not be made counts as no hit, and the error is reported.
	ERR_FAIL_COND_V(error.error != Variant::CallError::CALL_OK, false);
	return hit;
}

// Needs the monitor, otherwise it reports an error and gives an empty array. A recorded node
// counts even while it is outside the tree.
Array RigidBody2D::get_colliding_bodies() const {
	ERR_FAIL_COND_V(!contact_monitor, Array());
	Array ret;
	// Sized for every record and then cut to what was filled, as a freed node keeps its record
	// until its pairs end: three records with one freed node give two entries.
	ret.resize(contact_monitor->body_map.size());
	int filled = 0;
	for (const Map<uint32_t, BodyState>::Element *E = contact_monitor->body_map.front(); E; E = E->next()) {
		if (Object *obj = ObjectDB::get_instance(E->key()))
			ret[filled++] = obj;
	}
	ret.resize(filled);
	return ret;
}

void RigidBody2D::_bind_methods() {
	ObjectTypeDB::bind_method("set_mode", &RigidBody2D::set_mode);
	ObjectTypeDB::bind_method("get_mode", &RigidBody2D::get_mode);
	ObjectTypeDB::bind_method("set_mass", &RigidBody2D::set_mass);
	ObjectTypeDB::bind_method("get_mass", &RigidBody2D::get_mass);
	ObjectTypeDB::bind_method("get_inertia", &RigidBody2D::get_inertia);
	ObjectTypeDB::bind_method("set_inertia", &RigidBody2D::set_inertia);
	ObjectTypeDB::bind_method("set_weight", &RigidBody2D::set_weight);
	ObjectTypeDB::bind_method("get_weight", &RigidBody2D::get_weight);
	ObjectTypeDB::bind_method("set_friction", &RigidBody2D::set_friction);
	ObjectTypeDB::bind_method("get_friction", &RigidBody2D::get_friction);
	ObjectTypeDB::bind_method("set_bounce", &RigidBody2D::set_bounce);
	ObjectTypeDB::bind_method("get_bounce", &RigidBody2D::get_bounce);
	ObjectTypeDB::bind_method("set_gravity_scale", &RigidBody2D::set_gravity_scale);
	ObjectTypeDB::bind_method("get_gravity_scale", &RigidBody2D::get_gravity_scale);
	ObjectTypeDB::bind_method("set_linear_damp", &RigidBody2D::set_linear_damp);
	ObjectTypeDB::bind_method("get_linear_damp", &RigidBody2D::get_linear_damp);
	ObjectTypeDB::bind_method("set_angular_damp", &RigidBody2D::set_angular_damp);
	ObjectTypeDB::bind_method("get_angular_damp", &RigidBody2D::get_angular_damp);
	ObjectTypeDB::bind_method("set_linear_velocity", &RigidBody2D::set_linear_velocity);
	ObjectTypeDB::bind_method("get_linear_velocity", &RigidBody2D::get_linear_velocity);
	ObjectTypeDB::bind_method("set_angular_velocity", &RigidBody2D::set_angular_velocity);
	ObjectTypeDB::bind_method("get_angular_velocity", &RigidBody2D::get_angular_velocity);
	ObjectTypeDB::bind_method("set_max_contacts_reported", &RigidBody2D::set_max_contacts_reported);
	ObjectTypeDB::bind_method("get_max_contacts_reported", &RigidBody2D::get_max_contacts_reported);
	ObjectTypeDB::bind_method("set_use_custom_integrator", &RigidBody2D::set_use_custom_integrator);
	ObjectTypeDB::bind_method("is_using_custom_integrator", &RigidBody2D::is_using_custom_integrator);
	ObjectTypeDB::bind_method("set_contact_monitor", &RigidBody2D::set_contact_monitor);
	ObjectTypeDB::bind_method("is_contact_monitor_enabled", &RigidBody2D::is_contact_monitor_enabled);
	ObjectTypeDB::bind_method("set_continuous_collision_detection_mode", &RigidBody2D::set_continuous_collision_detection_mode);
	ObjectTypeDB::bind_method("get_continuous_collision_detection_mode", &RigidBody2D::get_continuous_collision_detection_mode);
	ObjectTypeDB::bind_method("set_axis_velocity", &RigidBody2D::set_axis_velocity);
	ObjectTypeDB::bind_method("apply_impulse", &RigidBody2D::apply_impulse);
	ObjectTypeDB::bind_method("set_applied_force", &RigidBody2D::set_applied_force);
	ObjectTypeDB::bind_method("get_applied_force", &RigidBody2D::get_applied_force);
	ObjectTypeDB::bind_method("set_applied_torque", &RigidBody2D::set_applied_torque);
	ObjectTypeDB::bind_method("get_applied_torque", &RigidBody2D::get_applied_torque);
	ObjectTypeDB::bind_method("add_force", &RigidBody2D::add_force);
	ObjectTypeDB::bind_method("set_sleeping", &RigidBody2D::set_sleeping);
	ObjectTypeDB::bind_method("is_sleeping", &RigidBody2D::is_sleeping);
	ObjectTypeDB::bind_method("set_can_sleep", &RigidBody2D::set_can_sleep);
	ObjectTypeDB::bind_method("is_able_to_sleep", &RigidBody2D::is_able_to_sleep);
	// The defaults belong to the last two parameters: a margin of 0.08 and no result object, which
	// takes the direct route in test_motion.
	ObjectTypeDB::bind_method("test_motion", &RigidBody2D::test_motion, 0.08, Variant());
	// These three are called by name, by the server's callback and by the tree signals of touching
	// nodes, so the strings must match those used when connecting.
	ObjectTypeDB::bind_method("_direct_state_changed", &RigidBody2D::_direct_state_changed);
	ObjectTypeDB::bind_method("_body_enter_tree", &RigidBody2D::_body_enter_tree);
	ObjectTypeDB::bind_method("_body_exit_tree", &RigidBody2D::_body_exit_tree);
	ObjectTypeDB::bind_method("get_colliding_bodies", &RigidBody2D::get_colliding_bodies);

	const PropertyInfo body(Variant::OBJECT, "body");
	// The arguments are declared in the order in which _emit sends them: id, node, the other
	// body's shape, then this body's shape.
	ObjectTypeDB::add_signal("RigidBody2D", MethodInfo("body_enter_shape", PropertyInfo(Variant::INT, "body_id"), body, PropertyInfo(Variant::INT, "body_shape"), PropertyInfo(Variant::INT, "local_shape")));
	ObjectTypeDB::add_signal("RigidBody2D", MethodInfo("body_exit_shape", PropertyInfo(Variant::INT, "body_id"), body, PropertyInfo(Variant::INT, "body_shape"), PropertyInfo(Variant::INT, "local_shape")));
	ObjectTypeDB::add_signal("RigidBody2D", MethodInfo("body_enter", body));
	ObjectTypeDB::add_signal("RigidBody2D", MethodInfo("body_exit", body));
	ObjectTypeDB::add_signal("RigidBody2D", MethodInfo("sleeping_state_changed"));

	BIND_CONSTANT(MODE_STATIC);
	BIND_CONSTANT(MODE_KINEMATIC);
	BIND_CONSTANT(MODE_RIGID);
	BIND_CONSTANT(MODE_CHARACTER);
	BIND_CONSTANT(CCD_MODE_DISABLED);
	BIND_CONSTANT(CCD_MODE_CAST_RAY);
	BIND_CONSTANT(CCD_MODE_CAST_SHAPE);

	const char *type = "RigidBody2D";
	// An enumeration hint matches its names to values by position, so the order here must follow
	// the numeric order of the modes.
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::INT, "mode", PROPERTY_HINT_ENUM, "Rigid,Static,Character,Kinematic"), "set_mode", "get_mode");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "mass", PROPERTY_HINT_EXP_RANGE, "0.01,65535,0.01"), "set_mass", "get_mass");
	// Editor only: the mass is what gets saved, and storing the weight too would set the same
	// quantity twice on loading.
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "weight", PROPERTY_HINT_EXP_RANGE, "0.01,65535,0.01", PROPERTY_USAGE_EDITOR), "set_weight", "get_weight");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "friction", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_friction", "get_friction");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "bounce", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_bounce", "get_bounce");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "gravity_scale", PROPERTY_HINT_RANGE, "-128,128,0.01"), "set_gravity_scale", "get_gravity_scale");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "custom_integrator"), "set_use_custom_integrator", "is_using_custom_integrator");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::INT, "continuous_cd", PROPERTY_HINT_ENUM, "Disabled,Cast Ray,Cast Shape"), "set_continuous_collision_detection_mode", "get_continuous_collision_detection_mode");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::INT, "contacts_reported"), "set_max_contacts_reported", "get_max_contacts_reported");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "contact_monitor"), "set_contact_monitor", "is_contact_monitor_enabled");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "sleeping"), "set_sleeping", "is_sleeping");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "can_sleep"), "set_can_sleep", "is_able_to_sleep");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::VECTOR2, "velocity/linear"), "set_linear_velocity", "get_linear_velocity");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "velocity/angular"), "set_angular_velocity", "get_angular_velocity");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "damp_override/linear", PROPERTY_HINT_RANGE, "-1,128,0.01"), "set_linear_damp", "get_linear_damp");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "damp_override/angular", PROPERTY_HINT_RANGE, "-1,128,0.01"), "set_angular_damp", "get_angular_damp");
}

KinematicBody2D::KinematicBody2D()
    : PhysicsBody2D(Physics2DServer::BODY_MODE_KINEMATIC) {}

// The collider is kept as an id and looked up on each request, so one freed since the move gives
// null and not a stale pointer.
Object *KinematicBody2D::_get_collider() const {
	return collider == 0 ? nullptr : ObjectDB::get_instance(collider);
}

/* The server's test starts from the transform it is given, so several moves in
 * one step each start where the last one left the node, before the server body
 * hears of the new transform. A refused test leaves the zeroed result: no move. */
Vector2 KinematicBody2D::move(const Vector2 &p_motion) {
	Matrix32 gt = get_global_transform();
	Physics2DServer::MotionResult result;
	colliding = Physics2DServer::get_singleton()->body_test_motion(get_rid(), gt, p_motion, margin, &result);

	collider_metadata = result.collider_metadata;
	collider_shape = result.collider_shape;
	collider_vel = result.collider_velocity;
	collision_pos = result.collision_point;
	collision_normal = result.collision_normal;
	collider = result.collider_id;

	// elements[2] is the origin of the transform, so the node is shifted in global coordinates
	// without being turned or scaled.
	gt.elements[2] += result.motion;
	set_global_transform(gt);
	// Kept for revert_motion and for the slope test in move_and_slide.
	travel = result.motion;
	return result.remainder;
}

Vector2 KinematicBody2D::move_to(const Vector2 &p_position) {
	// The target is a global position. The result is what move could not cover, not the place that
	// was reached.
	return move(p_position - get_global_pos());
}

// Asks whether the motion would hit something from p_from, which need not be the node's own place.
// Neither the node nor its collision fields change.
bool KinematicBody2D::test_move(const Matrix32 &p_from, const Vector2 &p_motion) {
	ERR_FAIL_COND_V(!is_inside_tree(), false);
	return Physics2DServer::get_singleton()->body_test_motion(get_rid(), p_from, p_motion, margin, nullptr);
}

void KinematicBody2D::revert_motion() {
	Matrix32 gt = get_global_transform();
	gt.elements[2] -= travel;
	// Cleared so that a second call has nothing more to take back. The collision fields still
	// describe the move that was undone.
	travel = Vector2();
	set_global_transform(gt);
}

Vector2 KinematicBody2D::move_and_slide(const Vector2 &p_linear_velocity, const Vector2 &p_floor_direction, float p_slope_stop_min_velocity, int p_max_bounces) {
	// Within 45 degrees of the floor direction is floor, of its opposite ceiling.
	const float floor_threshold = Math::cos(Math::deg2rad(45));

	// Uses the floor velocity that the last call found, so it must be read before the reset below;
	// that is how a moving floor carries the body. With velocity 120, a floor at 30 and a step of
	// 0.02 seconds, the motion is 150 * 0.02 = 3.
	Vector2 motion = (move_and_slide_floor_velocity + p_linear_velocity) * get_fixed_process_delta_time();
	// Kept apart from the floor's share, so the returned velocity can be fed into the next call
	// without adding the floor twice.
	Vector2 lv = p_linear_velocity;

	move_and_slide_on_floor = false;
	move_and_slide_on_ceiling = false;
	move_and_slide_on_wall = false;
	move_and_slide_colliders.clear();
	move_and_slide_floor_velocity = Vector2();

	// Each pass is one move and at most one slide. A limit of zero or less makes no move and hands
	// the velocity back as it came.
	for (int bounces = MAX(p_max_bounces, 0); bounces > 0; bounces--) {
		// The motion left over from one move is the start of the next, which keeps the total
		// within the distance of this step.
		motion = move(motion);
		if (!colliding)
			break;

		const Vector2 n = collision_normal;
		// Without a floor direction there is nothing to tell floor from ceiling, so every hit
		// counts as a wall.
		if (p_floor_direction == Vector2()) {
			// The flags add up over the passes: a body that slides from the floor into a corner
			// ends with both floor and wall set.
			move_and_slide_on_wall = true;
		} else if (n.dot(p_floor_direction) > floor_threshold) {
			move_and_slide_on_floor = true;
			move_and_slide_floor_velocity = collider_vel;
			// Standing on a slope: a short move with little own speed along the floor stays put.
			if (travel.length() < 1 && ABS(lv.x - move_and_slide_floor_velocity.x) < p_slope_stop_min_velocity) {
				// Takes back the move of this pass alone; what earlier passes covered stays. The
				// floor flag and the floor velocity are already set, so the body still counts as
				// standing.
				revert_motion();
				return Vector2();
			}
		} else if (n.dot(p_floor_direction) < -floor_threshold) {
			move_and_slide_on_ceiling = true;
		} else {
			move_and_slide_on_wall = true;
		}

		// Sliding removes the part along the normal: (3, 4) against (0, -1) becomes (3, 0). Motion
		// and velocity are both slid, so the returned velocity no longer points into the surface
		// that was hit.
		motion = n.slide(motion);
		lv = n.slide(lv);

		// A collider that can no longer be found is left out, so the list holds no nulls. One that
		// is hit in two passes appears twice.
		if (Object *c = _get_collider())
			move_and_slide_colliders.push_back(c);

		if (motion == Vector2())
			break;
	}
	return lv;
}

// This and the getters below describe a hit, so they report an error and give an empty value when
// the last move met nothing. Ask is_colliding first.
Vector2 KinematicBody2D::get_collision_pos() const {
	ERR_FAIL_COND_V(!colliding, Vector2());
	return collision_pos;
}

Vector2 KinematicBody2D::get_collision_normal() const {
	ERR_FAIL_COND_V(!colliding, Vector2());
	return collision_normal;
}

Object *KinematicBody2D::get_collider() const {
	ERR_FAIL_COND_V(!colliding, 0); // the report reads "returned: 0", as for the other getters
	return _get_collider();
}

int KinematicBody2D::get_collider_shape() const {
	ERR_FAIL_COND_V(!colliding, 0);
	return collider_shape;
}

Variant KinematicBody2D::get_collider_metadata() const {
	ERR_FAIL_COND_V(!colliding, 0);
	return collider_metadata;
}

void KinematicBody2D::_bind_methods() {
	ObjectTypeDB::bind_method("move", &KinematicBody2D::move);
	ObjectTypeDB::bind_method("move_to", &KinematicBody2D::move_to);
	// The defaults fill the last three parameters: no floor direction, 5 for the slope stop speed
	// and 4 passes. A script that leaves out the direction therefore gets walls only.
	ObjectTypeDB::bind_method("move_and_slide", &KinematicBody2D::move_and_slide, Vector2(), 5, 4);
	ObjectTypeDB::bind_method("test_move", &KinematicBody2D::test_move);
	ObjectTypeDB::bind_method("get_travel", &KinematicBody2D::get_travel);
	ObjectTypeDB::bind_method("revert_motion", &KinematicBody2D::revert_motion);
	ObjectTypeDB::bind_method("is_colliding", &KinematicBody2D::is_colliding);
	ObjectTypeDB::bind_method("get_collision_pos", &KinematicBody2D::get_collision_pos);
	ObjectTypeDB::bind_method("get_collision_normal", &KinematicBody2D::get_collision_normal);
	ObjectTypeDB::bind_method("get_collider_velocity", &KinematicBody2D::get_collider_velocity);
	ObjectTypeDB::bind_method("get_collider:Object", &KinematicBody2D::get_collider);
	ObjectTypeDB::bind_method("get_collider_shape", &KinematicBody2D::get_collider_shape);
	ObjectTypeDB::bind_method("get_collider_metadata:Variant", &KinematicBody2D::get_collider_metadata);
	ObjectTypeDB::bind_method("get_move_and_slide_colliders", &KinematicBody2D::get_move_and_slide_colliders);
	ObjectTypeDB::bind_method("is_move_and_slide_on_floor", &KinematicBody2D::is_move_and_slide_on_floor);
	ObjectTypeDB::bind_method("is_move_and_slide_on_ceiling", &KinematicBody2D::is_move_and_slide_on_ceiling);
	ObjectTypeDB::bind_method("is_move_and_slide_on_wall", &KinematicBody2D::is_move_and_slide_on_wall);
	ObjectTypeDB::bind_method("set_collision_margin", &KinematicBody2D::set_collision_margin);
	ObjectTypeDB::bind_method("get_collision_margin", &KinematicBody2D::get_collision_margin);

	ObjectTypeDB::add_property("KinematicBody2D", PropertyInfo(Variant::REAL, "collision/margin", PROPERTY_HINT_RANGE, "0.001,256,0.001"), "set_collision_margin", "get_collision_margin");
}
