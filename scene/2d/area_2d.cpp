/* The area node: settings forwarded to the server area, and the monitor that
 * turns per-shape overlap reports into records and signals. After every
 * emission the other object is looked up again (a handler may have freed it)
 * and the area checks that it still lives itself, returning at once if not. */
#include "scene/2d/area_2d.h"

#include "core/math/real_to_int.h"
#include "core/object_type_db.h"
#include "scene/scene_string_names.h"

// Keeps one record per overlapping object, in one map for bodies and one for areas, and drives
// both through the same code with a table of names for each kind. Physics server reports arrive in
// _body_inout and _area_inout, which find the record and hand it to _inout; there shape pairs are
// counted, and the object counts as overlapping from the first pair to the last. Tree signals of
// the other node lead to _tree_change, which replays the recorded pairs as enters or exits without
// touching the count. The flag locked is held during these emissions and makes calls that would
// empty the maps fail. Switching monitoring off or leaving the tree ends all records through
// _clear_map.
const Area2D::MonitorKind Area2D::BODY_KIND = { "body_enter", "body_exit", "body_enter_shape", "body_exit_shape", "_body_enter_tree", "_body_exit_tree" };
// Both tables are filled by position: object enter and exit, shape enter and exit, then the two
// methods to connect to the other node's tree signals. The strings must match the signals and
// methods registered in _bind_methods, because they are looked up by name at run time.
const Area2D::MonitorKind Area2D::AREA_KIND = { "area_enter", "area_exit", "area_enter_shape", "area_exit_shape", "_area_enter_tree", "_area_exit_tree" };

// Gives null both for an ID whose object is gone and for an object that is not a Node, so callers
// need only one test.
static Node *_live_node(uint32_t p_id) {
	Object *obj = ObjectDB::get_instance(p_id);
	return obj ? obj->cast_to<Node>() : nullptr;
}

bool Area2D::_emit(const StringName &p_signal, const Variant &p_arg1) {
	// The ID is taken before emitting because a handler may free this area; afterwards only the
	// local copy may be used. On false the caller must return without touching a member, not even
	// to reset locked.
	const uint32_t self = get_instance_ID();
	emit_signal(p_signal, p_arg1);
	return ObjectDB::get_instance(self) != nullptr;
}

// The shape form sends the ID next to the object, so a receiver can still tell which object is
// meant when p_obj is null.
bool Area2D::_emit(const StringName &p_signal, uint32_t p_id, Object *p_obj, int p_other_shape, int p_self_shape) {
	const uint32_t self = get_instance_ID();
	emit_signal(p_signal, p_id, p_obj, p_other_shape, p_self_shape);
	return ObjectDB::get_instance(self) != nullptr;
}

// Handles one shape pair starting or ending. For a body with two shapes, the first report inserts
// the record and emits enter and enter_shape (count 1), and the second emits only enter_shape
// (count 2). On leaving, 2 to 1 emits exit_shape; 1 to 0 emits exit, then exit_shape, and erases
// the record. E may be null only when p_added is true.
void Area2D::_inout(Map<uint32_t, ObjectState> &p_map, Map<uint32_t, ObjectState>::Element *E, const MonitorKind &p_kind, bool p_added, uint32_t p_instance, int p_other_shape, int p_self_shape) {
	Object *obj = ObjectDB::get_instance(p_instance);
	Node *node = obj ? obj->cast_to<Node>() : nullptr;

	// The map is not changed while locked, so E stays valid across the emissions.
	locked = true;
	const ShapePair pair = { p_other_shape, p_self_shape };
	if (p_added) {
		if (!E) {
			E = p_map.insert(p_instance, ObjectState());
			// A node outside the tree is recorded but not announced; its enter signals wait until
			// _tree_change sees it enter.
			E->get().in_tree = node && node->is_inside_tree();
			if (node) {
				Vector<Variant> binds;
				// The ID is bound to the connection so that the tree handlers know which record
				// they are called for.
				binds.push_back(p_instance);
				// Connected before the first emission, with the record already in the map: if an
				// enter handler takes the node out of the tree, _tree_change finds the record and
				// clears in_tree, and the enter_shape below is then skipped.
				node->connect(SceneStringNames::get_singleton()->enter_tree, this, p_kind.enter_tree_method, binds);
				node->connect(SceneStringNames::get_singleton()->exit_tree, this, p_kind.exit_tree_method, binds);
				if (E->get().in_tree) {
					if (!_emit(p_kind.enter, node))
						return;
					node = _live_node(p_instance);
				}
			}
		}
		// The count covers every reported pair, while the pair itself is kept only for a live
		// Node, since only nodes have tree changes to replay it for.
		E->get().ref_count++;
		if (node)
			E->get().shapes.insert(pair);
		// An object that is not a live Node has no tree state to wait for, so its shape signals go
		// out at once, with a null object here.
		if (!node || E->get().in_tree) {
			if (!_emit(p_kind.enter_shape, p_instance, node, p_other_shape, p_self_shape))
				return;
		}
	} else {
		E->get().ref_count--;
		if (node)
			E->get().shapes.erase(pair);
		// Kept in a local because the record has to outlive the emissions below; it is erased only
		// as the last step.
		const bool ended = E->get().ref_count == 0;
		if (ended && node) {
			// Disconnected before exit is emitted, so a handler that removes the node from the
			// tree does not trigger a second exit through _tree_change.
			node->disconnect(SceneStringNames::get_singleton()->enter_tree, this, p_kind.enter_tree_method);
			node->disconnect(SceneStringNames::get_singleton()->exit_tree, this, p_kind.exit_tree_method);
			if (E->get().in_tree) {
				if (!_emit(p_kind.exit, obj))
					return;
				obj = ObjectDB::get_instance(p_instance);
				node = obj ? obj->cast_to<Node>() : nullptr;
			}
		}
		// If the exit handler freed the object, node is now null and exit_shape is still sent,
		// with the ID and a null object.
		if (!node || E->get().in_tree) {
			if (!_emit(p_kind.exit_shape, p_instance, obj, p_other_shape, p_self_shape))
				return;
		}
		if (ended)
			p_map.erase(E);
	}
	locked = false;
}

void Area2D::_body_inout(int p_status, const RID &p_body, int p_instance, int p_body_shape, int p_area_shape) {
	(void)p_body;
	const bool body_in = p_status == Physics2DServer::AREA_BODY_ADDED;
	Map<uint32_t, ObjectState>::Element *E = body_map.find(p_instance);
	// An exit needs a record, because _inout uses E unchecked in that branch. An exit report that
	// comes after the maps were emptied stops here with an error.
	ERR_FAIL_COND(!body_in && !E);
	_inout(body_map, E, BODY_KIND, body_in, p_instance, p_body_shape, p_area_shape);
}

void Area2D::_area_inout(int p_status, const RID &p_area, int p_instance, int p_area_shape, int p_self_shape) {
	(void)p_area;
	// The same status constant serves both callbacks; whatever is not ADDED is taken as an exit.
	const bool area_in = p_status == Physics2DServer::AREA_BODY_ADDED;
	Map<uint32_t, ObjectState>::Element *E = area_map.find(p_instance);
	ERR_FAIL_COND(!area_in && !E);
	_inout(area_map, E, AREA_KIND, area_in, p_instance, p_area_shape, p_self_shape);
}

// Announces a recorded object again when it enters or leaves the tree while its shapes still
// overlap. The count and the pairs stay as they are, so an object that leaves and comes back gets
// its exits and then its enters from the same record. The new state must differ from the recorded
// one, which rejects a repeated notice.
void Area2D::_tree_change(Map<uint32_t, ObjectState> &p_map, const MonitorKind &p_kind, uint32_t p_id, bool p_entered) {
	Node *node = _live_node(p_id);
	ERR_FAIL_COND(!node);
	Map<uint32_t, ObjectState>::Element *E = p_map.find(p_id);
	ERR_FAIL_COND(!E);
	if (p_entered)
		ERR_FAIL_COND(E->get().in_tree);
	else
		ERR_FAIL_COND(!E->get().in_tree);

	// This can run inside an emission of _inout, when a handler moves the other node in or out of
	// the tree. Restoring the earlier value keeps the outer call's lock in place.
	const bool was_locked = locked;
	locked = true;
	// Set before emitting, so a handler that asks overlaps_body or overlaps_area already gets the
	// new state.
	E->get().in_tree = p_entered;
	if (!_emit(p_entered ? p_kind.enter : p_kind.exit, node))
		return;
	// Works on a copy of the set, so the loop does not depend on the record while handlers run.
	const VSet<ShapePair> shapes = E->get().shapes;
	for (int i = 0; i < shapes.size(); i++) {
		// The node is looked up for each pair: if a handler frees it halfway, the remaining pairs
		// are still reported, with a null object.
		if (!_emit(p_entered ? p_kind.enter_shape : p_kind.exit_shape, p_id, _live_node(p_id), shapes[i].other_shape, shapes[i].self_shape))
			return;
	}
	locked = was_locked;
}

void Area2D::_body_enter_tree(uint32_t p_id) {
	_tree_change(body_map, BODY_KIND, p_id, true);
}

void Area2D::_body_exit_tree(uint32_t p_id) {
	_tree_change(body_map, BODY_KIND, p_id, false);
}

void Area2D::_area_enter_tree(uint32_t p_id) {
	_tree_change(area_map, AREA_KIND, p_id, true);
}

void Area2D::_area_exit_tree(uint32_t p_id) {
	_tree_change(area_map, AREA_KIND, p_id, false);
}

/* Shape exits come before the object's exit here. False when the area is gone. */
bool Area2D::_clear_map(Map<uint32_t, ObjectState> &p_map, const MonitorKind &p_kind, bool p_report_dead) {
	// The records are moved to a local copy and the map is emptied first, so handlers find no
	// overlaps left and can't disturb the iteration.
	Map<uint32_t, ObjectState> records = p_map;
	p_map.clear();
	for (Map<uint32_t, ObjectState>::Element *E = records.front(); E; E = E->next()) {
		const uint32_t id = E->key();
		Node *node = _live_node(id);
		// A record whose node is gone has nobody to disconnect from and emits nothing. With
		// p_report_dead the macro prints an error and continues; otherwise the plain continue
		// skips it silently.
		if (!node) {
			if (p_report_dead)
				ERR_CONTINUE(!node);
			continue;
		}
		// An object outside the tree has had its exits from _tree_change or was never announced,
		// so it is only disconnected.
		if (E->get().in_tree) {
			const VSet<ShapePair> &shapes = E->get().shapes;
			for (int i = 0; i < shapes.size(); i++) {
				if (!_emit(p_kind.exit_shape, id, _live_node(id), shapes[i].other_shape, shapes[i].self_shape))
					return false;
			}
			if (!_emit(p_kind.exit, ObjectDB::get_instance(id)))
				return false;
			node = _live_node(id);
			if (!node)
				continue;
		}
		// Reached for nodes outside the tree as well, because _inout connects both signals
		// whatever the tree state.
		node->disconnect(SceneStringNames::get_singleton()->enter_tree, this, p_kind.enter_tree_method);
		node->disconnect(SceneStringNames::get_singleton()->exit_tree, this, p_kind.exit_tree_method);
	}
	return true;
}

void Area2D::_clear_monitoring() {
	// Refused during an emission, since _inout and _tree_change hold an element of one of these
	// maps.
	ERR_FAIL_COND(locked);
	// Bodies go first; the areas are handled only if this object survived the body handlers.
	if (_clear_map(body_map, BODY_KIND, true))
		_clear_map(area_map, AREA_KIND, false);
}

void Area2D::_notification(int p_what) {
	// Only the records are dropped. The monitoring flag and the server callbacks stay, so later
	// reports build new records.
	if (p_what == NOTIFICATION_EXIT_TREE)
		_clear_monitoring();
}

void Area2D::set_enable_monitoring(bool p_enable) {
	// Tested before the lock, so asking for the current state inside a handler does nothing and
	// raises no error; a real change there fails.
	if (p_enable == monitoring)
		return;
	ERR_FAIL_COND(locked);
	monitoring = p_enable;
	Physics2DServer *ps = Physics2DServer::get_singleton();
	if (monitoring) {
		ps->area_set_monitor_callback(get_rid(), this, SceneStringNames::get_singleton()->_body_inout);
		ps->area_set_area_monitor_callback(get_rid(), this, SceneStringNames::get_singleton()->_area_inout);
	} else {
		// The callbacks are taken away before the records are cleared, so the server stops
		// reporting to this area before its exit signals go out.
		ps->area_set_monitor_callback(get_rid(), nullptr, StringName());
		ps->area_set_area_monitor_callback(get_rid(), nullptr, StringName());
		_clear_monitoring();
	}
}

void Area2D::set_monitorable(bool p_enable) {
	// Here the lock is tested first, so during an emission even a call with the current value
	// fails.
	ERR_FAIL_COND(locked);
	if (p_enable == monitorable)
		return;
	monitorable = p_enable;
	Physics2DServer::get_singleton()->area_set_monitorable(get_rid(), monitorable);
}

Array Area2D::_overlapping(const Map<uint32_t, ObjectState> &p_map) const {
	Array ret;
	// Sized for the case that every object is alive, then cut to what was filled: three records
	// with one freed object give an array of two, without a null gap.
	ret.resize(p_map.size());
	int filled = 0;
	for (const Map<uint32_t, ObjectState>::Element *E = p_map.front(); E; E = E->next()) {
		Object *obj = ObjectDB::get_instance(E->key());
		if (obj)
			ret[filled++] = obj;
	}
	ret.resize(filled);
	return ret;
}

Array Area2D::get_overlapping_bodies() const {
	// With monitoring off this is an error and gives an empty array, unlike the overlaps queries,
	// which just return false once the maps are empty.
	ERR_FAIL_COND_V(!monitoring, Array());
	return _overlapping(body_map);
}

Array Area2D::get_overlapping_areas() const {
	ERR_FAIL_COND_V(!monitoring, Array());
	return _overlapping(area_map);
}

bool Area2D::overlaps_body(Node *p_body) const {
	ERR_FAIL_NULL_V(p_body, false);
	const Map<uint32_t, ObjectState>::Element *E = body_map.find(p_body->get_instance_ID());
	// A record alone is not enough: an object whose shapes overlap but which is outside the tree
	// gives false, in step with the enter and exit signals.
	return E && E->get().in_tree;
}

bool Area2D::overlaps_area(Node *p_area) const {
	ERR_FAIL_NULL_V(p_area, false);
	const Map<uint32_t, ObjectState>::Element *E = area_map.find(p_area->get_instance_ID());
	return E && E->get().in_tree;
}

void Area2D::set_space_override_mode(SpaceOverride p_mode) {
	space_override = p_mode;
	// The mode is cast by number, so SpaceOverride and the server's enum must keep the same values
	// in the same order.
	Physics2DServer::get_singleton()->area_set_space_override_mode(get_rid(), Physics2DServer::AreaSpaceOverrideMode(p_mode));
}

void Area2D::set_gravity_is_point(bool p_enabled) {
	// As in the setters that follow, the value is kept in the node and also sent to the server;
	// assigning the member alone would leave the simulation on the old value.
	gravity_is_point = p_enabled;
	Physics2DServer::get_singleton()->area_set_param(get_rid(), Physics2DServer::AREA_PARAM_GRAVITY_IS_POINT, p_enabled);
}

void Area2D::set_gravity_distance_scale(real_t p_scale) {
	gravity_distance_scale = p_scale;
	Physics2DServer::get_singleton()->area_set_param(get_rid(), Physics2DServer::AREA_PARAM_GRAVITY_DISTANCE_SCALE, p_scale);
}

void Area2D::set_gravity_vector(const Vector2 &p_vec) {
	gravity_vec = p_vec;
	Physics2DServer::get_singleton()->area_set_param(get_rid(), Physics2DServer::AREA_PARAM_GRAVITY_VECTOR, p_vec);
}

void Area2D::set_gravity(real_t p_gravity) {
	gravity = p_gravity;
	Physics2DServer::get_singleton()->area_set_param(get_rid(), Physics2DServer::AREA_PARAM_GRAVITY, p_gravity);
}

void Area2D::set_linear_damp(real_t p_linear_damp) {
	linear_damp = p_linear_damp;
	Physics2DServer::get_singleton()->area_set_param(get_rid(), Physics2DServer::AREA_PARAM_LINEAR_DAMP, p_linear_damp);
}

void Area2D::set_angular_damp(real_t p_angular_damp) {
	angular_damp = p_angular_damp;
	Physics2DServer::get_singleton()->area_set_param(get_rid(), Physics2DServer::AREA_PARAM_ANGULAR_DAMP, p_angular_damp);
}

void Area2D::set_priority(real_t p_priority) {
	// The member is an integer, so a real beyond the int32 range is clamped for storage, while the
	// server receives p_priority unchanged.
	priority = real_to_int32_saturate(p_priority);
	Physics2DServer::get_singleton()->area_set_param(get_rid(), Physics2DServer::AREA_PARAM_PRIORITY, p_priority);
}

void Area2D::set_collision_mask(uint32_t p_mask) {
	collision_mask = p_mask;
	Physics2DServer::get_singleton()->area_set_collision_mask(get_rid(), p_mask);
}

void Area2D::set_layer_mask(uint32_t p_mask) {
	layer_mask = p_mask;
	Physics2DServer::get_singleton()->area_set_layer_mask(get_rid(), p_mask);
}

// The bit number is taken modulo 32, so every int names a bit.
static uint32_t _with_bit(uint32_t p_mask, int p_bit, bool p_value) {
	// For p_bit 33, 33 & 31 is 1 and the bit is 2: setting it turns mask 5 into 7, clearing it
	// turns 7 back into 5. The masking also keeps the shift below the word's width, and -1 names
	// bit 31.
	const uint32_t bit = 1u << (p_bit & 31);
	return p_value ? p_mask | bit : p_mask & ~bit;
}

void Area2D::set_collision_mask_bit(int p_bit, bool p_value) {
	// Goes through the full setter so that the server gets the new mask too.
	set_collision_mask(_with_bit(collision_mask, p_bit, p_value));
}

bool Area2D::get_collision_mask_bit(int p_bit) const {
	return collision_mask & (1u << (p_bit & 31));
}

void Area2D::set_layer_mask_bit(int p_bit, bool p_value) {
	set_layer_mask(_with_bit(layer_mask, p_bit, p_value));
}

bool Area2D::get_layer_mask_bit(int p_bit) const {
	return layer_mask & (1u << (p_bit & 31));
}

void Area2D::_bind_methods() {
	// These four handlers must be bound under exactly the names in BODY_KIND and AREA_KIND, since
	// connect is given the method by name.
	ObjectTypeDB::bind_method("_body_enter_tree", &Area2D::_body_enter_tree);
	ObjectTypeDB::bind_method("_body_exit_tree", &Area2D::_body_exit_tree);
	ObjectTypeDB::bind_method("_area_enter_tree", &Area2D::_area_enter_tree);
	ObjectTypeDB::bind_method("_area_exit_tree", &Area2D::_area_exit_tree);
	ObjectTypeDB::bind_method("set_space_override_mode", &Area2D::set_space_override_mode);
	ObjectTypeDB::bind_method("get_space_override_mode", &Area2D::get_space_override_mode);
	ObjectTypeDB::bind_method("set_gravity_is_point", &Area2D::set_gravity_is_point);
	ObjectTypeDB::bind_method("is_gravity_a_point", &Area2D::is_gravity_a_point);
	ObjectTypeDB::bind_method("set_gravity_distance_scale", &Area2D::set_gravity_distance_scale);
	ObjectTypeDB::bind_method("get_gravity_distance_scale", &Area2D::get_gravity_distance_scale);
	ObjectTypeDB::bind_method("set_gravity_vector", &Area2D::set_gravity_vector);
	ObjectTypeDB::bind_method("get_gravity_vector", &Area2D::get_gravity_vector);
	ObjectTypeDB::bind_method("set_gravity", &Area2D::set_gravity);
	ObjectTypeDB::bind_method("get_gravity", &Area2D::get_gravity);
	ObjectTypeDB::bind_method("set_linear_damp", &Area2D::set_linear_damp);
	ObjectTypeDB::bind_method("get_linear_damp", &Area2D::get_linear_damp);
	ObjectTypeDB::bind_method("set_angular_damp", &Area2D::set_angular_damp);
	ObjectTypeDB::bind_method("get_angular_damp", &Area2D::get_angular_damp);
	ObjectTypeDB::bind_method("set_priority", &Area2D::set_priority);
	ObjectTypeDB::bind_method("get_priority", &Area2D::get_priority);
	ObjectTypeDB::bind_method("set_collision_mask", &Area2D::set_collision_mask);
	ObjectTypeDB::bind_method("get_collision_mask", &Area2D::get_collision_mask);
	ObjectTypeDB::bind_method("set_layer_mask", &Area2D::set_layer_mask);
	ObjectTypeDB::bind_method("get_layer_mask", &Area2D::get_layer_mask);
	ObjectTypeDB::bind_method("set_collision_mask_bit", &Area2D::set_collision_mask_bit);
	ObjectTypeDB::bind_method("get_collision_mask_bit", &Area2D::get_collision_mask_bit);
	ObjectTypeDB::bind_method("set_layer_mask_bit", &Area2D::set_layer_mask_bit);
	ObjectTypeDB::bind_method("get_layer_mask_bit", &Area2D::get_layer_mask_bit);
	ObjectTypeDB::bind_method("set_enable_monitoring", &Area2D::set_enable_monitoring);
	ObjectTypeDB::bind_method("is_monitoring_enabled", &Area2D::is_monitoring_enabled);
	ObjectTypeDB::bind_method("set_monitorable", &Area2D::set_monitorable);
	ObjectTypeDB::bind_method("is_monitorable", &Area2D::is_monitorable);
	ObjectTypeDB::bind_method("get_overlapping_bodies", &Area2D::get_overlapping_bodies);
	ObjectTypeDB::bind_method("get_overlapping_areas", &Area2D::get_overlapping_areas);
	ObjectTypeDB::bind_method("overlaps_body", &Area2D::overlaps_body);
	ObjectTypeDB::bind_method("overlaps_area", &Area2D::overlaps_area);
	// Bound because the server is given these two callbacks by name in set_enable_monitoring.
	ObjectTypeDB::bind_method("_body_inout", &Area2D::_body_inout);
	ObjectTypeDB::bind_method("_area_inout", &Area2D::_area_inout);

	const PropertyInfo body(Variant::OBJECT, "body", PROPERTY_HINT_RESOURCE_TYPE, "PhysicsBody2D");
	const PropertyInfo area(Variant::OBJECT, "area", PROPERTY_HINT_RESOURCE_TYPE, "Area2D");
	// The arguments follow the order in which _emit passes them: ID, object, the other object's
	// shape, this area's shape. The object can be null, so receivers should be ready to use the
	// ID.
	ObjectTypeDB::add_signal("Area2D", MethodInfo("body_enter_shape", PropertyInfo(Variant::INT, "body_id"), body, PropertyInfo(Variant::INT, "body_shape"), PropertyInfo(Variant::INT, "area_shape")));
	ObjectTypeDB::add_signal("Area2D", MethodInfo("body_exit_shape", PropertyInfo(Variant::INT, "body_id"), body, PropertyInfo(Variant::INT, "body_shape"), PropertyInfo(Variant::INT, "area_shape")));
	ObjectTypeDB::add_signal("Area2D", MethodInfo("body_enter", body));
	ObjectTypeDB::add_signal("Area2D", MethodInfo("body_exit", body));
	ObjectTypeDB::add_signal("Area2D", MethodInfo("area_enter_shape", PropertyInfo(Variant::INT, "area_id"), area, PropertyInfo(Variant::INT, "area_shape"), PropertyInfo(Variant::INT, "self_shape")));
	ObjectTypeDB::add_signal("Area2D", MethodInfo("area_exit_shape", PropertyInfo(Variant::INT, "area_id"), area, PropertyInfo(Variant::INT, "area_shape"), PropertyInfo(Variant::INT, "self_shape")));
	ObjectTypeDB::add_signal("Area2D", MethodInfo("area_enter", area));
	ObjectTypeDB::add_signal("Area2D", MethodInfo("area_exit", area));

	// These flags leave a property out of saved data when it is zero, or one. That only works
	// where a new node starts with the same value, so changing a default means checking its flag;
	// monitoring and monitorable use the second because the constructor turns them on.
	const int store_if_nonzero = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONZERO;
	const int store_if_nonone = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONONE;
	// The hint lists the modes by position, so its order must follow the numeric values of
	// SpaceOverride.
	ObjectTypeDB::add_property("Area2D", PropertyInfo(Variant::INT, "space_override", PROPERTY_HINT_ENUM, "Disabled,Combine,Combine-Replace,Replace,Replace-Combine", store_if_nonzero), "set_space_override_mode", "get_space_override_mode");
	ObjectTypeDB::add_property("Area2D", PropertyInfo(Variant::BOOL, "gravity_point", PROPERTY_HINT_NONE, "", store_if_nonzero), "set_gravity_is_point", "is_gravity_a_point");
	ObjectTypeDB::add_property("Area2D", PropertyInfo(Variant::REAL, "gravity_distance_scale", PROPERTY_HINT_RANGE, "0,1024,0.001", store_if_nonzero), "set_gravity_distance_scale", "get_gravity_distance_scale");
	ObjectTypeDB::add_property("Area2D", PropertyInfo(Variant::VECTOR2, "gravity_vec"), "set_gravity_vector", "get_gravity_vector");
	ObjectTypeDB::add_property("Area2D", PropertyInfo(Variant::REAL, "gravity", PROPERTY_HINT_RANGE, "-1024,1024,0.001"), "set_gravity", "get_gravity");
	ObjectTypeDB::add_property("Area2D", PropertyInfo(Variant::REAL, "linear_damp", PROPERTY_HINT_RANGE, "0,100,0.01"), "set_linear_damp", "get_linear_damp");
	ObjectTypeDB::add_property("Area2D", PropertyInfo(Variant::REAL, "angular_damp", PROPERTY_HINT_RANGE, "0,100,0.01"), "set_angular_damp", "get_angular_damp");
	ObjectTypeDB::add_property("Area2D", PropertyInfo(Variant::INT, "priority", PROPERTY_HINT_RANGE, "0,128,1", store_if_nonzero), "set_priority", "get_priority");
	ObjectTypeDB::add_property("Area2D", PropertyInfo(Variant::BOOL, "monitoring", PROPERTY_HINT_NONE, "", store_if_nonone), "set_enable_monitoring", "is_monitoring_enabled");
	ObjectTypeDB::add_property("Area2D", PropertyInfo(Variant::BOOL, "monitorable", PROPERTY_HINT_NONE, "", store_if_nonone), "set_monitorable", "is_monitorable");
	ObjectTypeDB::add_property("Area2D", PropertyInfo(Variant::INT, "collision/layers", PROPERTY_HINT_ALL_FLAGS, "", store_if_nonone), "set_layer_mask", "get_layer_mask");
	ObjectTypeDB::add_property("Area2D", PropertyInfo(Variant::INT, "collision/mask", PROPERTY_HINT_ALL_FLAGS, "", store_if_nonone), "set_collision_mask", "get_collision_mask");
}

Area2D::Area2D()
    : CollisionObject2D(Physics2DServer::get_singleton()->area_create(), true) {
	// The defaults go through the setters so that the server area made above receives them as
	// well. The vector (0, 1) points down, as y grows downwards in 2D.
	set_gravity(98);
	set_gravity_vector(Vector2(0, 1));
	// The setter returns early on an equal value, so the callbacks are registered here only
	// because monitoring is still false at this point.
	set_enable_monitoring(true);
	set_monitorable(true);
}
