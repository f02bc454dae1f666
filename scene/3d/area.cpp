/* The 3D area node: settings forwarded to the server area; the monitor that
 * turns per-shape overlap reports into records and signals is AreaMonitor's. */
#include "scene/3d/area.h"

#include "core/math/finite.h"
#include "core/math/real_to_int.h"
#include "core/object_type_db.h"
#include "scene/scene_string_names.h"

// Mirrors the area's settings in the physics server and tracks the bodies and areas that overlap
// it. While monitoring is on, the server calls _body_inout and _area_inout, which pass each report
// to the shared Monitor together with the map and the names for their kind. The overlap queries
// read those same two maps. Switching monitoring off or leaving the tree clears them, and both the
// clearing and the monitoring setters are refused while locked is set.
const AreaMonitorTypes::MonitorKind Area::BODY_KIND = { "body_enter", "body_exit", "body_enter_shape", "body_exit_shape", "_body_enter_tree", "_body_exit_tree", true };
// Same layout as the body kind: signals for the whole object, signals per shape, then the tree
// handlers. They are plain strings, so each must match a name registered in _bind_methods.
const AreaMonitorTypes::MonitorKind Area::AREA_KIND = { "area_enter", "area_exit", "area_enter_shape", "area_exit_shape", "_area_enter_tree", "_area_exit_tree", true };

// Converts both shape numbers through CollisionObject, each against its own node. The other
// object's shape comes first and this area's second, the order the shape signals use too.
Area::ShapePair Area::_shape_pair(Node *p_other, int p_other_shape, int p_self_shape) {
	return { CollisionObject::list_shape_index_of(p_other, p_other_shape), CollisionObject::list_shape_index_of(this, p_self_shape) };
}

void Area::_body_inout(int p_status, const RID &p_body, int p_instance, int p_body_shape, int p_area_shape) {
	(void)p_body;
	// Any status other than ADDED counts as a removal.
	const bool body_in = p_status == PhysicsServer::AREA_BODY_ADDED;
	ObjectMap::Element *E = body_map.find(p_instance);
	// A removal needs an existing record, while an addition may be the first report for its id. An
	// unknown id therefore passes with ADDED and is refused otherwise.
	ERR_FAIL_COND(!body_in && !E);
	Monitor::_inout(this, body_map, BODY_KIND, body_in, p_instance, p_body_shape, p_area_shape);
}

void Area::_area_inout(int p_status, const RID &p_area, int p_instance, int p_area_shape, int p_self_shape) {
	(void)p_area;
	// Area reports use the same status constant as body reports, despite its name.
	const bool area_in = p_status == PhysicsServer::AREA_BODY_ADDED;
	ObjectMap::Element *E = area_map.find(p_instance);
	ERR_FAIL_COND(!area_in && !E);
	Monitor::_inout(this, area_map, AREA_KIND, area_in, p_instance, p_area_shape, p_self_shape);
}

// Reached by name through BODY_KIND. The id, not a pointer, selects the record, and the final
// argument tells entering from leaving.
void Area::_body_enter_tree(uint32_t p_id) {
	Monitor::_tree_change(this, body_map, BODY_KIND, p_id, true);
}

void Area::_body_exit_tree(uint32_t p_id) {
	Monitor::_tree_change(this, body_map, BODY_KIND, p_id, false);
}

// The area counterparts differ from the body handlers only in the map and the kind they pass.
void Area::_area_enter_tree(uint32_t p_id) {
	Monitor::_tree_change(this, area_map, AREA_KIND, p_id, true);
}

void Area::_area_exit_tree(uint32_t p_id) {
	Monitor::_tree_change(this, area_map, AREA_KIND, p_id, false);
}

void Area::_clear_monitoring() {
	ERR_FAIL_COND(locked);
	// The area map is cleared only if clearing the body map returns true; a false result ends the
	// work there.
	if (Monitor::_clear_map(this, body_map, BODY_KIND))
		Monitor::_clear_map(this, area_map, AREA_KIND);
}

void Area::_notification(int p_what) {
	// Only the overlap records go. The monitoring flag and the server callbacks stay as they were,
	// so no new set_enable_monitoring call is needed on return to the tree.
	if (p_what == NOTIFICATION_EXIT_TREE)
		_clear_monitoring();
}

void Area::set_enable_monitoring(bool p_enable) {
	// Switching off clears the maps, which must not happen while they are locked.
	ERR_FAIL_COND(locked);
	if (p_enable == monitoring)
		return;
	monitoring = p_enable;
	PhysicsServer *ps = PhysicsServer::get_singleton();
	if (monitoring) {
		// The server is given an object and a method name, which is why both inout methods are
		// bound.
		ps->area_set_monitor_callback(get_rid(), this, SceneStringNames::get_singleton()->_body_inout);
		ps->area_set_area_monitor_callback(get_rid(), this, SceneStringNames::get_singleton()->_area_inout);
	} else {
		// The callbacks are withdrawn before the maps are cleared, so no report arriving
		// afterwards can fill them again.
		ps->area_set_monitor_callback(get_rid(), nullptr, StringName());
		ps->area_set_area_monitor_callback(get_rid(), nullptr, StringName());
		_clear_monitoring();
	}
}

// Separate from monitoring: this governs whether other areas can detect this one, not what this
// one detects, so no records need clearing.
void Area::set_monitorable(bool p_enable) {
	ERR_FAIL_COND(locked);
	if (p_enable == monitorable)
		return;
	monitorable = p_enable;
	PhysicsServer::get_singleton()->area_set_monitorable(get_rid(), monitorable);
}

Array Area::get_overlapping_bodies() const {
	// With monitoring off the query is an error and yields an empty array, not a statement that
	// nothing overlaps.
	ERR_FAIL_COND_V(!monitoring, Array());
	return Monitor::_overlapping(body_map);
}

Array Area::get_overlapping_areas() const {
	ERR_FAIL_COND_V(!monitoring, Array());
	return Monitor::_overlapping(area_map);
}

// Unlike the list queries, this does not require monitoring; it just looks in the map. A null node
// gives an error and false.
bool Area::overlaps_body(Node *p_body) const {
	ERR_FAIL_NULL_V(p_body, false);
	return Monitor::_overlaps(body_map, p_body);
}

bool Area::overlaps_area(Node *p_area) const {
	ERR_FAIL_NULL_V(p_area, false);
	return Monitor::_overlaps(area_map, p_area);
}

void Area::set_space_override_mode(SpaceOverride p_mode) {
	space_override = p_mode;
	// The mode crosses over by its numeric value, so both enumerations must keep the same order,
	// as must the names in the space_override property hint.
	PhysicsServer::get_singleton()->area_set_space_override_mode(get_rid(), PhysicsServer::AreaSpaceOverrideMode(p_mode));
}

void Area::set_gravity_is_point(bool p_enabled) {
	gravity_is_point = p_enabled;
	PhysicsServer::get_singleton()->area_set_param(get_rid(), PhysicsServer::AREA_PARAM_GRAVITY_IS_POINT, p_enabled);
}

void Area::set_gravity_distance_scale(real_t p_scale) {
	// The checks come before the store, so a refused value leaves the node and the server both at
	// their previous setting. The gravity and damping setters below follow the same pattern.
	ERR_FAIL_NOT_FINITE(p_scale);
	ERR_FAIL_COND(!physics_within_bound(p_scale));
	gravity_distance_scale = p_scale;
	PhysicsServer::get_singleton()->area_set_param(get_rid(), PhysicsServer::AREA_PARAM_GRAVITY_DISTANCE_SCALE, p_scale);
}

void Area::set_gravity_vector(const Vector3 &p_vec) {
	ERR_FAIL_NOT_FINITE(p_vec);
	ERR_FAIL_COND(!physics_within_bound(p_vec));
	// Stored and sent as given, without normalizing, so get_gravity_vector returns the length the
	// caller chose.
	gravity_vec = p_vec;
	PhysicsServer::get_singleton()->area_set_param(get_rid(), PhysicsServer::AREA_PARAM_GRAVITY_VECTOR, p_vec);
}

void Area::set_gravity(real_t p_gravity) {
	ERR_FAIL_NOT_FINITE(p_gravity);
	ERR_FAIL_COND(!physics_within_bound(p_gravity));
	gravity = p_gravity;
	PhysicsServer::get_singleton()->area_set_param(get_rid(), PhysicsServer::AREA_PARAM_GRAVITY, p_gravity);
}

void Area::set_angular_damp(real_t p_angular_damp) {
	ERR_FAIL_NOT_FINITE(p_angular_damp);
	ERR_FAIL_COND(!physics_within_bound(p_angular_damp));
	angular_damp = p_angular_damp;
	PhysicsServer::get_singleton()->area_set_param(get_rid(), PhysicsServer::AREA_PARAM_ANGULAR_DAMP, p_angular_damp);
}

void Area::set_linear_damp(real_t p_linear_damp) {
	ERR_FAIL_NOT_FINITE(p_linear_damp);
	ERR_FAIL_COND(!physics_within_bound(p_linear_damp));
	linear_damp = p_linear_damp;
	PhysicsServer::get_singleton()->area_set_param(get_rid(), PhysicsServer::AREA_PARAM_LINEAR_DAMP, p_linear_damp);
}

void Area::set_priority(real_t p_priority) {
	ERR_FAIL_NOT_FINITE(p_priority);
	// Converting a real beyond the integer range is undefined in C++, so the stored copy goes
	// through a saturating conversion. That is also why finiteness is the only check made here.
	priority = real_to_int32_saturate(p_priority);
	PhysicsServer::get_singleton()->area_set_param(get_rid(), PhysicsServer::AREA_PARAM_PRIORITY, p_priority);
}

void Area::set_collision_mask(uint32_t p_mask) {
	collision_mask = p_mask;
	PhysicsServer::get_singleton()->area_set_collision_mask(get_rid(), p_mask);
}

void Area::set_layer_mask(uint32_t p_mask) {
	layer_mask = p_mask;
	PhysicsServer::get_singleton()->area_set_layer_mask(get_rid(), p_mask);
}

// Returns the mask with one bit changed and the others kept: from binary 0101, setting bit 1 gives
// 0111 and clearing bit 0 gives 0100.
static uint32_t _with_bit(uint32_t p_mask, int p_bit, bool p_value) {
	// The index wraps to 0 through 31, which keeps the shift defined for any int: 33 selects bit
	// 1, and -1 selects bit 31.
	const uint32_t bit = 1u << (uint32_t(p_bit) & 31u);
	return p_value ? p_mask | bit : p_mask & ~bit;
}

void Area::set_collision_mask_bit(int p_bit, bool p_value) {
	// Goes through the full setter so that the member and the server receive the same complete
	// mask.
	set_collision_mask(_with_bit(collision_mask, p_bit, p_value));
}

bool Area::get_collision_mask_bit(int p_bit) const {
	// Wraps the index just as _with_bit does, so a bit set through index 33 is read back through
	// 33 or 1.
	return collision_mask & (1u << (uint32_t(p_bit) & 31u));
}

void Area::set_layer_mask_bit(int p_bit, bool p_value) {
	set_layer_mask(_with_bit(layer_mask, p_bit, p_value));
}

bool Area::get_layer_mask_bit(int p_bit) const {
	return layer_mask & (1u << (uint32_t(p_bit) & 31u));
}

void Area::_bind_methods() {
	// The tree handlers are called by name from signals, so they need binding although scripts
	// have no use for them.
	ObjectTypeDB::bind_method("_body_enter_tree", &Area::_body_enter_tree);
	ObjectTypeDB::bind_method("_body_exit_tree", &Area::_body_exit_tree);
	ObjectTypeDB::bind_method("_area_enter_tree", &Area::_area_enter_tree);
	ObjectTypeDB::bind_method("_area_exit_tree", &Area::_area_exit_tree);
	ObjectTypeDB::bind_method("set_space_override_mode", &Area::set_space_override_mode);
	ObjectTypeDB::bind_method("get_space_override_mode", &Area::get_space_override_mode);
	ObjectTypeDB::bind_method("set_gravity_is_point", &Area::set_gravity_is_point);
	ObjectTypeDB::bind_method("is_gravity_a_point", &Area::is_gravity_a_point);
	ObjectTypeDB::bind_method("set_gravity_distance_scale", &Area::set_gravity_distance_scale);
	ObjectTypeDB::bind_method("get_gravity_distance_scale", &Area::get_gravity_distance_scale);
	ObjectTypeDB::bind_method("set_gravity_vector", &Area::set_gravity_vector);
	ObjectTypeDB::bind_method("get_gravity_vector", &Area::get_gravity_vector);
	ObjectTypeDB::bind_method("set_gravity", &Area::set_gravity);
	ObjectTypeDB::bind_method("get_gravity", &Area::get_gravity);
	ObjectTypeDB::bind_method("set_angular_damp", &Area::set_angular_damp);
	ObjectTypeDB::bind_method("get_angular_damp", &Area::get_angular_damp);
	ObjectTypeDB::bind_method("set_linear_damp", &Area::set_linear_damp);
	ObjectTypeDB::bind_method("get_linear_damp", &Area::get_linear_damp);
	ObjectTypeDB::bind_method("set_priority", &Area::set_priority);
	ObjectTypeDB::bind_method("get_priority", &Area::get_priority);
	ObjectTypeDB::bind_method("set_collision_mask", &Area::set_collision_mask);
	ObjectTypeDB::bind_method("get_collision_mask", &Area::get_collision_mask);
	ObjectTypeDB::bind_method("set_layer_mask", &Area::set_layer_mask);
	ObjectTypeDB::bind_method("get_layer_mask", &Area::get_layer_mask);
	ObjectTypeDB::bind_method("set_collision_mask_bit", &Area::set_collision_mask_bit);
	ObjectTypeDB::bind_method("get_collision_mask_bit", &Area::get_collision_mask_bit);
	ObjectTypeDB::bind_method("set_layer_mask_bit", &Area::set_layer_mask_bit);
	ObjectTypeDB::bind_method("get_layer_mask_bit", &Area::get_layer_mask_bit);
	ObjectTypeDB::bind_method("set_monitorable", &Area::set_monitorable);
	ObjectTypeDB::bind_method("is_monitorable", &Area::is_monitorable);
	ObjectTypeDB::bind_method("set_enable_monitoring", &Area::set_enable_monitoring);
	ObjectTypeDB::bind_method("is_monitoring_enabled", &Area::is_monitoring_enabled);
	ObjectTypeDB::bind_method("get_overlapping_bodies", &Area::get_overlapping_bodies);
	ObjectTypeDB::bind_method("get_overlapping_areas", &Area::get_overlapping_areas);
	ObjectTypeDB::bind_method("overlaps_body", &Area::overlaps_body);
	ObjectTypeDB::bind_method("overlaps_area", &Area::overlaps_area);
	// Without these two bindings the server's monitor callbacks would not find their methods.
	ObjectTypeDB::bind_method("_body_inout", &Area::_body_inout);
	ObjectTypeDB::bind_method("_area_inout", &Area::_area_inout);

	const PropertyInfo body(Variant::OBJECT, "body");
	const PropertyInfo area(Variant::OBJECT, "area", PROPERTY_HINT_RESOURCE_TYPE, "Area");
	// The arguments run id, object, the other's shape, own shape. Mind the name area_shape: in the
	// body signals it is this area's shape, but in the area signals it is the other area's, and
	// this area's is self_shape.
	ObjectTypeDB::add_signal("Area", MethodInfo("body_enter_shape", PropertyInfo(Variant::INT, "body_id"), body, PropertyInfo(Variant::INT, "body_shape"), PropertyInfo(Variant::INT, "area_shape")));
	ObjectTypeDB::add_signal("Area", MethodInfo("body_exit_shape", PropertyInfo(Variant::INT, "body_id"), body, PropertyInfo(Variant::INT, "body_shape"), PropertyInfo(Variant::INT, "area_shape")));
	ObjectTypeDB::add_signal("Area", MethodInfo("body_enter", body));
	ObjectTypeDB::add_signal("Area", MethodInfo("body_exit", body));
	ObjectTypeDB::add_signal("Area", MethodInfo("area_enter_shape", PropertyInfo(Variant::INT, "area_id"), area, PropertyInfo(Variant::INT, "area_shape"), PropertyInfo(Variant::INT, "self_shape")));
	ObjectTypeDB::add_signal("Area", MethodInfo("area_exit_shape", PropertyInfo(Variant::INT, "area_id"), area, PropertyInfo(Variant::INT, "area_shape"), PropertyInfo(Variant::INT, "self_shape")));
	ObjectTypeDB::add_signal("Area", MethodInfo("area_enter", area));
	ObjectTypeDB::add_signal("Area", MethodInfo("area_exit", area));

	ObjectTypeDB::add_property("Area", PropertyInfo(Variant::INT, "space_override", PROPERTY_HINT_ENUM, "Disabled,Combine,Combine-Replace,Replace,Replace-Combine"), "set_space_override_mode", "get_space_override_mode");
	ObjectTypeDB::add_property("Area", PropertyInfo(Variant::BOOL, "gravity_point"), "set_gravity_is_point", "is_gravity_a_point");
	// The range hints guide the editor's fields; the setters apply their own checks to values set
	// from code.
	ObjectTypeDB::add_property("Area", PropertyInfo(Variant::REAL, "gravity_distance_scale", PROPERTY_HINT_RANGE, "0,1024,0.001"), "set_gravity_distance_scale", "get_gravity_distance_scale");
	ObjectTypeDB::add_property("Area", PropertyInfo(Variant::VECTOR3, "gravity_vec"), "set_gravity_vector", "get_gravity_vector");
	ObjectTypeDB::add_property("Area", PropertyInfo(Variant::REAL, "gravity", PROPERTY_HINT_RANGE, "-1024,1024,0.01"), "set_gravity", "get_gravity");
	ObjectTypeDB::add_property("Area", PropertyInfo(Variant::REAL, "linear_damp", PROPERTY_HINT_RANGE, "0,1024,0.001"), "set_linear_damp", "get_linear_damp");
	ObjectTypeDB::add_property("Area", PropertyInfo(Variant::REAL, "angular_damp", PROPERTY_HINT_RANGE, "0,1024,0.001"), "set_angular_damp", "get_angular_damp");
	ObjectTypeDB::add_property("Area", PropertyInfo(Variant::INT, "priority", PROPERTY_HINT_RANGE, "0,128,1"), "set_priority", "get_priority");
	ObjectTypeDB::add_property("Area", PropertyInfo(Variant::BOOL, "monitoring"), "set_enable_monitoring", "is_monitoring_enabled");
	ObjectTypeDB::add_property("Area", PropertyInfo(Variant::BOOL, "monitorable"), "set_monitorable", "is_monitorable");
	ObjectTypeDB::add_property("Area", PropertyInfo(Variant::INT, "collision/layers", PROPERTY_HINT_ALL_FLAGS, ""), "set_layer_mask", "get_layer_mask");
	ObjectTypeDB::add_property("Area", PropertyInfo(Variant::INT, "collision/mask", PROPERTY_HINT_ALL_FLAGS, ""), "set_collision_mask", "get_collision_mask");
}

// The server area is created first and its RID handed to the base class, so get_rid() is valid for
// the setters in the body.
Area::Area()
    : CollisionObject(PhysicsServer::get_singleton()->area_create(), true) {
	// The defaults go through the setters because assigning the members alone would not reach the
	// server. Together these two give 9.8 along negative Y.
	set_gravity(9.8);
	set_gravity_vector(Vector3(0, -1, 0));
	set_ray_pickable(false);
	// Installs the callbacks only if the member starts out false, since the setter returns early
	// when the value is unchanged. The same holds for set_monitorable below.
	set_enable_monitoring(true);
	set_monitorable(true);
}
