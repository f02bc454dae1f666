// The 3D physics interface as scripts and the simulation see it: the
// enumerations and bindings against the interface's own lists, calls through
// the bindings, the singleton that refuses a second server, the default
// force integration and the callbacks held by instance id.
#include <gtest/gtest.h>

#include "servers/register_server_types.h"
#include "tests/servers/binding_check.h"
#include "tests/support/physics_server_double.h"
#include "tests/support/report_capture.h"

namespace {

// Each row holds the method name, its argument types in order, and the default values for its
// trailing arguments. The 2 in body_create is BODY_MODE_RIGID, so a body created without arguments
// is rigid. A row added or removed here also changes the count of 101 checked in
// BindingsFollowTheInterfaceLists.
std::vector<BoundMethod> server_3d_methods() {
	return {
		{ "shape_create", "ShapeType", {} },
		{ "shape_set_data", "RID, Variant", {} },
		{ "shape_get_type", "RID", {} },
		{ "shape_get_data", "RID", {} },
		{ "space_create", "", {} },
		{ "space_set_active", "RID, bool", {} },
		{ "space_is_active", "RID", {} },
		{ "space_set_param", "RID, SpaceParameter, float", {} },
		{ "space_get_param", "RID, SpaceParameter", {} },
		{ "space_get_direct_state", "RID", {} },
		{ "area_create", "", {} },
		{ "area_set_space", "RID, RID", {} },
		{ "area_get_space", "RID", {} },
		{ "area_set_space_override_mode", "RID, AreaSpaceOverrideMode", {} },
		{ "area_get_space_override_mode", "RID", {} },
		{ "area_add_shape", "RID, RID, Transform", { Transform() } },
		{ "area_set_shape", "RID, int, RID", {} },
		{ "area_set_shape_transform", "RID, int, Transform", {} },
		{ "area_get_shape_count", "RID", {} },
		{ "area_get_shape", "RID, int", {} },
		{ "area_get_shape_transform", "RID, int", {} },
		{ "area_remove_shape", "RID, int", {} },
		{ "area_clear_shapes", "RID", {} },
		{ "area_set_layer_mask", "RID, uint32", {} },
		{ "area_set_collision_mask", "RID, uint32", {} },
		{ "area_set_param", "RID, AreaParameter, Variant", {} },
		{ "area_set_transform", "RID, Transform", {} },
		{ "area_get_param", "RID, AreaParameter", {} },
		{ "area_get_transform", "RID", {} },
		{ "area_attach_object_instance_ID", "RID, uint32", {} },
		{ "area_get_object_instance_ID", "RID", {} },
		{ "area_set_monitor_callback", "RID, Object, StringName", {} },
		{ "area_set_ray_pickable", "RID, bool", {} },
		{ "area_is_ray_pickable", "RID", {} },
		{ "body_create", "BodyMode, bool", { 2, false } },
		{ "body_set_space", "RID, RID", {} },
		{ "body_get_space", "RID", {} },
		{ "body_set_mode", "RID, BodyMode", {} },
		{ "body_get_mode", "RID", {} },
		{ "body_set_layer_mask", "RID, uint32", {} },
		{ "body_get_layer_mask", "RID, uint32", {} },
		{ "body_set_collision_mask", "RID, uint32", {} },
		{ "body_get_collision_mask", "RID, uint32", {} },
		{ "body_add_shape", "RID, RID, Transform", { Transform() } },
		{ "body_set_shape", "RID, int, RID", {} },
		{ "body_set_shape_transform", "RID, int, Transform", {} },
		{ "body_get_shape_count", "RID", {} },
		{ "body_get_shape", "RID, int", {} },
		{ "body_get_shape_transform", "RID, int", {} },
		{ "body_remove_shape", "RID, int", {} },
		{ "body_clear_shapes", "RID", {} },
		{ "body_attach_object_instance_ID", "RID, uint32", {} },
		{ "body_get_object_instance_ID", "RID", {} },
		{ "body_set_enable_continuous_collision_detection", "RID, bool", {} },
		{ "body_is_continuous_collision_detection_enabled", "RID", {} },
		{ "body_set_param", "RID, BodyParameter, float", {} },
		{ "body_get_param", "RID, BodyParameter", {} },
		{ "body_set_state", "RID, BodyState, Variant", {} },
		{ "body_get_state", "RID, BodyState", {} },
		{ "body_apply_impulse", "RID, Vector3, Vector3", {} },
		{ "body_set_axis_velocity", "RID, Vector3", {} },
		{ "body_set_axis_lock", "RID, BodyAxisLock", {} },
		{ "body_get_axis_lock", "RID", {} },
		{ "body_add_collision_exception", "RID, RID", {} },
		{ "body_remove_collision_exception", "RID, RID", {} },
		{ "body_set_max_contacts_reported", "RID, int", {} },
		{ "body_get_max_contacts_reported", "RID", {} },
		{ "body_set_omit_force_integration", "RID, bool", {} },
		{ "body_is_omitting_force_integration", "RID", {} },
		{ "body_set_force_integration_callback", "RID, Object, StringName, Variant", { Variant() } },
		{ "body_set_ray_pickable", "RID, bool", {} },
		{ "body_is_ray_pickable", "RID", {} },
		{ "joint_create_pin", "RID, Vector3, RID, Vector3", {} },
		{ "pin_joint_set_param", "RID, PinJointParam, float", {} },
		{ "pin_joint_get_param", "RID, PinJointParam", {} },
		{ "pin_joint_set_local_A", "RID, Vector3", {} },
		{ "pin_joint_get_local_A", "RID", {} },
		{ "pin_joint_set_local_B", "RID, Vector3", {} },
		{ "pin_joint_get_local_B", "RID", {} },
		{ "joint_create_hinge", "RID, Transform, RID, Transform", {} },
		{ "hinge_joint_set_param", "RID, HingeJointParam, float", {} },
		{ "hinge_joint_get_param", "RID, HingeJointParam", {} },
		{ "hinge_joint_set_flag", "RID, HingeJointFlag, bool", {} },
		{ "hinge_joint_get_flag", "RID, HingeJointFlag", {} },
		{ "joint_create_slider", "RID, Transform, RID, Transform", {} },
		{ "slider_joint_set_param", "RID, SliderJointParam, float", {} },
		{ "slider_joint_get_param", "RID, SliderJointParam", {} },
		{ "joint_create_cone_twist", "RID, Transform, RID, Transform", {} },
		{ "cone_twist_joint_set_param", "RID, ConeTwistJointParam, float", {} },
		{ "cone_twist_joint_get_param", "RID, ConeTwistJointParam", {} },
		{ "joint_get_type", "RID", {} },
		{ "joint_set_solver_priority", "RID, int", {} },
		{ "joint_get_solver_priority", "RID", {} },
		{ "joint_create_generic_6dof", "RID, Transform, RID, Transform", {} },
		{ "generic_6dof_joint_set_param", "RID, Vector3::Axis, G6DOFJointAxisParam, float", {} },
		{ "generic_6dof_joint_get_param", "RID, Vector3::Axis, G6DOFJointAxisParam", {} },
		{ "generic_6dof_joint_set_flag", "RID, Vector3::Axis, G6DOFJointAxisFlag, bool", {} },
		{ "generic_6dof_joint_get_flag", "RID, Vector3::Axis, G6DOFJointAxisFlag", {} },
		{ "free_rid", "RID", {} },
		{ "set_active", "bool", {} },
		{ "get_process_info", "ProcessInfo", {} },
	};
}

// Names on the interface that scripts must not find under PhysicsServer. The pieces are joined
// into one string with spaces between names, so each piece but the last must end with a space;
// without it two names would fuse into one that is never bound, and the check would pass for the
// wrong reason. The name free belongs here because scripts reach it as free_rid.
const char *const server_3d_unbound = "shape_set_custom_solver_bias shape_get_custom_solver_bias space_set_debug_contacts "
                                      "space_get_contacts space_get_contact_count area_set_monitorable area_set_area_monitor_callback "
                                      "body_set_shape_as_trigger body_is_shape_set_as_trigger body_set_user_flags body_get_user_flags "
                                      "body_set_applied_force body_get_applied_force body_set_applied_torque body_get_applied_torque "
                                      "body_get_collision_exceptions body_set_contacts_reported_depth_treshold "
                                      "body_get_contacts_reported_depth_treshold joint_create_hinge_simple free init step sync "
                                      "flush_queries finish end_sync body_test_motion";

// The velocity and transform entries come as setter and getter pairs, while the gravity, damping,
// mass and step values have getters alone. The contact getters other than the count take a contact
// index.
std::vector<BoundMethod> body_state_3d_methods() {
	return {
		{ "get_total_gravity", "", {} },
		{ "get_total_linear_damp", "", {} },
		{ "get_total_angular_damp", "", {} },
		{ "get_inverse_mass", "", {} },
		{ "get_inverse_inertia", "", {} },
		{ "set_linear_velocity", "Vector3", {} },
		{ "get_linear_velocity", "", {} },
		{ "set_angular_velocity", "Vector3", {} },
		{ "get_angular_velocity", "", {} },
		{ "set_transform", "Transform", {} },
		{ "get_transform", "", {} },
		{ "add_force", "Vector3, Vector3", {} },
		{ "apply_impulse", "Vector3, Vector3", {} },
		{ "set_sleep_state", "bool", {} },
		{ "is_sleeping", "", {} },
		{ "get_contact_count", "", {} },
		{ "get_contact_local_pos", "int", {} },
		{ "get_contact_local_normal", "int", {} },
		{ "get_contact_local_shape", "int", {} },
		{ "get_contact_collider", "int", {} },
		{ "get_contact_collider_pos", "int", {} },
		{ "get_contact_collider_id", "int", {} },
		{ "get_contact_collider_object", "int", {} },
		{ "get_contact_collider_shape", "int", {} },
		{ "get_contact_collider_velocity_at_pos", "int", {} },
		{ "get_step", "", {} },
		{ "integrate_forces", "", {} },
		{ "get_space_state", "", {} },
	};
}

// The ray's defaults are an empty exclude list, the layer mask 2147483647 and the type mask 15,
// the same values that the ray test over the fake space sees arrive. The two queries that return
// several results stop at 32 unless told otherwise.
std::vector<BoundMethod> space_state_3d_methods() {
	return {
		{ "intersect_ray", "Vector3, Vector3, Array, int, int", { Array(), 2147483647, 15 } },
		{ "intersect_shape", "PhysicsShapeQueryParameters, int", { 32 } },
		{ "cast_motion", "PhysicsShapeQueryParameters, Vector3", {} },
		{ "collide_shape", "PhysicsShapeQueryParameters, int", { 32 } },
		{ "get_rest_info", "PhysicsShapeQueryParameters", {} },
	};
}

// A shape can be given as a resource or as a RID, but it is read back as a RID, so set_shape has
// no getter of its own. The exclude list crosses the binding as a vector of RIDs.
std::vector<BoundMethod> query_parameters_3d_methods() {
	return {
		{ "set_shape", "Resource", {} },
		{ "set_shape_rid", "RID", {} },
		{ "get_shape_rid", "", {} },
		{ "set_transform", "Transform", {} },
		{ "get_transform", "", {} },
		{ "set_margin", "float", {} },
		{ "get_margin", "", {} },
		{ "set_layer_mask", "int", {} },
		{ "get_layer_mask", "", {} },
		{ "set_object_type_mask", "int", {} },
		{ "get_object_type_mask", "", {} },
		{ "set_exclude", "Vector of RID", {} },
		{ "get_exclude", "", {} },
	};
}

// All but the count take a record index.
std::vector<BoundMethod> query_result_3d_methods() {
	return {
		{ "get_result_count", "", {} },
		{ "get_result_rid", "int", {} },
		{ "get_result_object_id", "int", {} },
		{ "get_result_object", "int", {} },
		{ "get_result_object_shape", "int", {} },
	};
}

// Each entry is a list of names in declaration order, with a flag telling whether the names are
// registered as script constants. The two lists marked false, the space parameters and the axis
// locks, are not, so EnumerationsKeepTheirValues checks values from them directly in C++. As in
// the unbound list, pieces of one string need a space at each join.
const std::vector<EnumList> server_3d_enums = {
	{ "SHAPE_PLANE SHAPE_RAY SHAPE_SPHERE SHAPE_BOX SHAPE_CAPSULE SHAPE_CONVEX_POLYGON SHAPE_CONCAVE_POLYGON SHAPE_HEIGHTMAP SHAPE_CUSTOM", true },
	{ "SPACE_PARAM_CONTACT_RECYCLE_RADIUS SPACE_PARAM_CONTACT_MAX_SEPARATION SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION "
	  "SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_TRESHOLD SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_TRESHOLD "
	  "SPACE_PARAM_BODY_TIME_TO_SLEEP SPACE_PARAM_SPARE SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS",
	        false },
	{ "AREA_PARAM_GRAVITY AREA_PARAM_GRAVITY_VECTOR AREA_PARAM_GRAVITY_IS_POINT AREA_PARAM_GRAVITY_DISTANCE_SCALE "
	  "AREA_PARAM_GRAVITY_POINT_ATTENUATION AREA_PARAM_LINEAR_DAMP AREA_PARAM_ANGULAR_DAMP AREA_PARAM_PRIORITY",
	        true },
	{ "AREA_SPACE_OVERRIDE_DISABLED AREA_SPACE_OVERRIDE_COMBINE AREA_SPACE_OVERRIDE_COMBINE_REPLACE "
	  "AREA_SPACE_OVERRIDE_REPLACE AREA_SPACE_OVERRIDE_REPLACE_COMBINE",
	        true },
	{ "BODY_MODE_STATIC BODY_MODE_KINEMATIC BODY_MODE_RIGID BODY_MODE_CHARACTER", true },
	{ "BODY_PARAM_BOUNCE BODY_PARAM_FRICTION BODY_PARAM_MASS BODY_PARAM_GRAVITY_SCALE BODY_PARAM_LINEAR_DAMP "
	  "BODY_PARAM_ANGULAR_DAMP BODY_PARAM_MAX",
	        true },
	{ "BODY_STATE_TRANSFORM BODY_STATE_LINEAR_VELOCITY BODY_STATE_ANGULAR_VELOCITY BODY_STATE_SLEEPING BODY_STATE_CAN_SLEEP", true },
	{ "BODY_AXIS_LOCK_DISABLED BODY_AXIS_LOCK_X BODY_AXIS_LOCK_Y BODY_AXIS_LOCK_Z", false },
	{ "JOINT_PIN JOINT_HINGE JOINT_SLIDER JOINT_CONE_TWIST JOINT_6DOF", true },
	{ "PIN_JOINT_BIAS PIN_JOINT_DAMPING PIN_JOINT_IMPULSE_CLAMP", true },
	{ "HINGE_JOINT_BIAS HINGE_JOINT_LIMIT_UPPER HINGE_JOINT_LIMIT_LOWER HINGE_JOINT_LIMIT_BIAS HINGE_JOINT_LIMIT_SOFTNESS "
	  "HINGE_JOINT_LIMIT_RELAXATION HINGE_JOINT_MOTOR_TARGET_VELOCITY HINGE_JOINT_MOTOR_MAX_IMPULSE",
	        true },
	{ "HINGE_JOINT_FLAG_USE_LIMIT HINGE_JOINT_FLAG_ENABLE_MOTOR", true },
	{ "SLIDER_JOINT_LINEAR_LIMIT_UPPER SLIDER_JOINT_LINEAR_LIMIT_LOWER SLIDER_JOINT_LINEAR_LIMIT_SOFTNESS "
	  "SLIDER_JOINT_LINEAR_LIMIT_RESTITUTION SLIDER_JOINT_LINEAR_LIMIT_DAMPING SLIDER_JOINT_LINEAR_MOTION_SOFTNESS "
	  "SLIDER_JOINT_LINEAR_MOTION_RESTITUTION SLIDER_JOINT_LINEAR_MOTION_DAMPING SLIDER_JOINT_LINEAR_ORTHOGONAL_SOFTNESS "
	  "SLIDER_JOINT_LINEAR_ORTHOGONAL_RESTITUTION SLIDER_JOINT_LINEAR_ORTHOGONAL_DAMPING SLIDER_JOINT_ANGULAR_LIMIT_UPPER "
	  "SLIDER_JOINT_ANGULAR_LIMIT_LOWER SLIDER_JOINT_ANGULAR_LIMIT_SOFTNESS SLIDER_JOINT_ANGULAR_LIMIT_RESTITUTION "
	  "SLIDER_JOINT_ANGULAR_LIMIT_DAMPING SLIDER_JOINT_ANGULAR_MOTION_SOFTNESS SLIDER_JOINT_ANGULAR_MOTION_RESTITUTION "
	  "SLIDER_JOINT_ANGULAR_MOTION_DAMPING SLIDER_JOINT_ANGULAR_ORTHOGONAL_SOFTNESS "
	  "SLIDER_JOINT_ANGULAR_ORTHOGONAL_RESTITUTION SLIDER_JOINT_ANGULAR_ORTHOGONAL_DAMPING SLIDER_JOINT_MAX",
	        true },
	{ "CONE_TWIST_JOINT_SWING_SPAN CONE_TWIST_JOINT_TWIST_SPAN CONE_TWIST_JOINT_BIAS CONE_TWIST_JOINT_SOFTNESS "
	  "CONE_TWIST_JOINT_RELAXATION",
	        true },
	{ "G6DOF_JOINT_LINEAR_LOWER_LIMIT G6DOF_JOINT_LINEAR_UPPER_LIMIT G6DOF_JOINT_LINEAR_LIMIT_SOFTNESS "
	  "G6DOF_JOINT_LINEAR_RESTITUTION G6DOF_JOINT_LINEAR_DAMPING G6DOF_JOINT_ANGULAR_LOWER_LIMIT "
	  "G6DOF_JOINT_ANGULAR_UPPER_LIMIT G6DOF_JOINT_ANGULAR_LIMIT_SOFTNESS G6DOF_JOINT_ANGULAR_DAMPING "
	  "G6DOF_JOINT_ANGULAR_RESTITUTION G6DOF_JOINT_ANGULAR_FORCE_LIMIT G6DOF_JOINT_ANGULAR_ERP "
	  "G6DOF_JOINT_ANGULAR_MOTOR_TARGET_VELOCITY G6DOF_JOINT_ANGULAR_MOTOR_FORCE_LIMIT",
	        true },
	{ "G6DOF_JOINT_FLAG_ENABLE_LINEAR_LIMIT G6DOF_JOINT_FLAG_ENABLE_ANGULAR_LIMIT G6DOF_JOINT_FLAG_ENABLE_MOTOR", true },
	{ "AREA_BODY_ADDED AREA_BODY_REMOVED", true },
	{ "INFO_ACTIVE_OBJECTS INFO_COLLISION_PAIRS INFO_ISLAND_COUNT", true },
};

} // namespace

TEST(PhysicsServer, BindingsFollowTheInterfaceLists) {
	// The server registers itself as the singleton, so each test that makes one must delete it
	// before it ends. One left behind would make the next server a refused second one.
	PhysicsServerDouble *server = memnew(PhysicsServerDouble);
	register_server_types();

	// The type is registered as a direct child of Object and cannot be created by name, since it
	// is an abstract interface that a concrete server has to implement.
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("PhysicsServer"), StringName("Object"));
	EXPECT_FALSE(ObjectTypeDB::can_instance("PhysicsServer"));
	expect_bound_methods("PhysicsServer", server_3d_methods());
	expect_not_bound("PhysicsServer", server_3d_unbound);
	expect_bound_methods("PhysicsDirectBodyState", body_state_3d_methods());
	expect_not_bound("PhysicsDirectBodyState", "get_inverse_inertia_tensor get_contact_collider_shape_metadata");
	expect_bound_methods("PhysicsDirectSpaceState", space_state_3d_methods());
	// The 2D interface's point query has no 3D counterpart in the bindings, and the query object
	// likewise lacks the motion accessors.
	expect_not_bound("PhysicsDirectSpaceState", "intersect_point");
	expect_bound_methods("PhysicsShapeQueryParameters", query_parameters_3d_methods());
	expect_not_bound("PhysicsShapeQueryParameters", "set_motion get_motion");
	expect_bound_methods("PhysicsShapeQueryResult", query_result_3d_methods());
	// This counts the rows of the expected list itself, so a row lost from the table is noticed
	// even if its binding is lost with it.
	EXPECT_EQ(server_3d_methods().size(), 101u);

	memdelete(server);
}

TEST(PhysicsServer, EnumerationsKeepTheirValues) {
	PhysicsServerDouble *server = memnew(PhysicsServerDouble);
	register_server_types();

	// The 106 is the number of names in the lists marked true: 9 shapes, 8 area parameters, 5
	// override modes, 4 body modes, 7 body parameters, 5 body states, 5 joint types, 3 pin, 8 + 2
	// hinge, 23 slider, 5 cone twist, 14 + 3 six-axis, 2 area events and 3 process infos. The 12
	// names in the lists marked false are not in it, so a new bound constant needs both its name
	// in the list and a higher total.
	expect_enumerations("PhysicsServer", server_3d_enums, "", 106);

	// The values scripts pass as numbers: the default bias is 7 in 3D.
	const struct {
		// These have no script constant to look up, so the C++ enumerators are compared with
		// literal numbers. SPACE_PARAM_SPARE holds place 6; removing it would move the default
		// bias to 6 and change what a script's 7 means.
		int value, expected;
	} unbound[] = {
		{ PhysicsServer::SPACE_PARAM_CONTACT_RECYCLE_RADIUS, 0 },
		{ PhysicsServer::SPACE_PARAM_BODY_TIME_TO_SLEEP, 5 },
		{ PhysicsServer::SPACE_PARAM_SPARE, 6 },
		{ PhysicsServer::SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS, 7 },
		{ PhysicsServer::BODY_AXIS_LOCK_DISABLED, 0 },
		{ PhysicsServer::BODY_AXIS_LOCK_Z, 3 },
		{ Vector3::AXIS_X, 0 },
		{ Vector3::AXIS_Z, 2 },
	};
	for (const auto &row : unbound)
		EXPECT_EQ(row.value, row.expected);

	// Each body type has its own bit, and TYPE_MASK_COLLISION is their sum, 1 + 2 + 4 + 8 = 15.
	// The area bit 16 stays outside it, which is why queries with the default mask do not return
	// areas.
	const struct {
		const char *name;
		int value;
	} masks[] = {
		{ "TYPE_MASK_STATIC_BODY", 1 },
		{ "TYPE_MASK_KINEMATIC_BODY", 2 },
		{ "TYPE_MASK_RIGID_BODY", 4 },
		{ "TYPE_MASK_CHARACTER_BODY", 8 },
		{ "TYPE_MASK_AREA", 16 },
		{ "TYPE_MASK_COLLISION", 15 },
	};
	for (const auto &row : masks) {
		// The flag separates a constant that is missing from one that has the wrong value, and it
		// starts false for each row so that an earlier success cannot carry over.
		bool found = false;
		EXPECT_EQ(ObjectTypeDB::get_integer_constant("PhysicsDirectSpaceState", row.name, &found), row.value) << row.name;
		EXPECT_TRUE(found) << row.name;
	}

	memdelete(server);
}

TEST(PhysicsServer, ScriptCallsReachTheServerWithTheirDefaults) {
	PhysicsServerDouble *server = memnew(PhysicsServerDouble);
	CallbackReceiver *receiver = memnew(CallbackReceiver);
	TestRIDs rids;
	RID body = rids.make(), shape = rids.make(), space = rids.make(), joint = rids.make();

	// Each row gives the script method and its arguments, then the C++ method that must be reached
	// and the arguments it must receive. Where the received list is longer, the binding has filled
	// in the defaults: body_create with no arguments arrives as 2 and false. Values are also
	// converted on the way, such as the name "on_call" to a StringName and 0.25 to a float.
	const struct {
		const char *method;
		std::vector<Variant> args;
		// Differs from the script name in one row: free_rid reaches the server's free.
		const char *reached;
		std::vector<Variant> received;
	} rows[] = {
		{ "body_create", {}, "body_create", { 2, false } },
		{ "area_add_shape", { body, shape }, "area_add_shape", { body, shape, Transform() } },
		{ "body_add_shape", { body, shape }, "body_add_shape", { body, shape, Transform() } },
		// The second argument of the mask getters is passed and ignored.
		{ "body_get_layer_mask", { body, 0 }, "body_get_layer_mask", { body, 0 } },
		{ "body_get_layer_mask", { body, 12345 }, "body_get_layer_mask", { body, 12345 } },
		{ "body_set_force_integration_callback", { body, receiver, "on_call" }, "body_set_force_integration_callback", { body, receiver, StringName("on_call"), Variant() } },
		{ "space_set_param", { space, 7, 0.25 }, "space_set_param", { space, 7, 0.25f } },
		{ "generic_6dof_joint_set_param", { joint, 1, 11, 0.5 }, "generic_6dof_joint_set_param", { joint, 1, 11, 0.5f } },
		{ "generic_6dof_joint_get_flag", { joint, 2, 2 }, "generic_6dof_joint_get_flag", { joint, 2, 2 } },
		{ "body_set_axis_lock", { body, 2 }, "body_set_axis_lock", { body, 2 } },
		{ "free_rid", { joint }, "free", { joint } },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.method);
		// The double records each call, so the list is emptied per row. Otherwise the check for
		// exactly one call would fail from the second row on.
		server->rec.calls.clear();
		script_call(server, row.method, row.args);
		// Stops the test on a wrong count, because last() below needs a recorded call to read.
		ASSERT_EQ(server->rec.calls.size(), 1u);
		EXPECT_EQ(server->rec.last().name, row.reached);
		EXPECT_TRUE(same_values(server->rec.last().args, row.received));
	}

	memdelete(receiver);
	memdelete(server);
}

TEST(PhysicsServer, ASecondServerIsRefused) {
	// Needs a clean start: a server left alive by an earlier test in the same process would fail
	// here, before the refusal is tried.
	ASSERT_EQ(PhysicsServer::get_singleton(), nullptr);
	PhysicsServerDouble *first = memnew(PhysicsServerDouble);
	EXPECT_EQ(PhysicsServer::get_singleton(), first);

	// Started after the first server is made, so the one report counted below has to come from the
	// second.
	ReportCapture reports;
	PhysicsServerDouble *second = memnew(PhysicsServerDouble);
	EXPECT_EQ(PhysicsServer::get_singleton(), first);
	ASSERT_EQ(reports.count(), 1u);
	// The text is the condition after macro expansion, with NULL shown as __null, so the match
	// depends on how the toolchain defines NULL.
	EXPECT_EQ(reports.last().error, "Condition ' singleton!=__null ' is true.");
	EXPECT_EQ(reports.last().file, "servers/physics_server.cpp");

	// The refused server is still an object; deleting it keeps the first.
	memdelete(second);
	// Destroying the refused server must not clear the singleton pointer, since that pointer never
	// referred to it. Destroying the first one must.
	EXPECT_EQ(PhysicsServer::get_singleton(), first);
	memdelete(first);
	EXPECT_EQ(PhysicsServer::get_singleton(), nullptr);
}

TEST(PhysicsDirectBodyState, IntegrateForcesAppliesGravityThenClampedDamping) {
	// Gravity times step is added first, then the velocity is scaled by 1 - step * damp, held at
	// zero or above. Row 1 has no damping: 0 + -10 * 0.5 = -5. Row 2 scales linear velocity by 1 -
	// 0.5 * 0.5 = 0.75, so 4 becomes 3 and 2 becomes 1.5, and angular velocity by 1 - 0.5 * 1 =
	// 0.5. Row 3 gives -0.5 and -1.5, both clamped to 0. It also fixes the order: gravity added
	// after the damping would leave -5 on the y axis.
	const struct {
		Vector3 velocity, gravity, angular;
		real_t linear_damp, angular_damp, step;
		Vector3 expected_velocity, expected_angular;
	} rows[] = {
		{ Vector3(1, 0, 0), Vector3(0, -10, 0), Vector3(0, 2, 0), 0, 0, 0.5, Vector3(1, -5, 0), Vector3(0, 2, 0) },
		{ Vector3(4, 0, 2), Vector3(), Vector3(2, 0, 0), 0.5, 1, 0.5, Vector3(3, 0, 1.5), Vector3(1, 0, 0) },
		// Damping stronger than the step stops the body instead of reversing it.
		{ Vector3(4, 2, 1), Vector3(0, -10, 0), Vector3(1, 1, 1), 3, 5, 0.5, Vector3(), Vector3() },
	};
	for (const auto &row : rows) {
		// A fresh state per row starts with an empty list of writes, which the comparison below
		// relies on.
		FakeBodyState3D *state = memnew(FakeBodyState3D);
		state->linear_velocity = row.velocity;
		state->gravity = row.gravity;
		state->angular_velocity = row.angular;
		state->linear_damp = row.linear_damp;
		state->angular_damp = row.angular_damp;
		state->step = row.step;
		script_call(state, "integrate_forces", {});
		for (int axis = 0; axis < 3; axis++) {
			EXPECT_FLOAT_EQ(state->linear_velocity[axis], row.expected_velocity[axis]);
			EXPECT_FLOAT_EQ(state->angular_velocity[axis], row.expected_angular[axis]);
		}
		// Gravity and damping are worked out together and stored with one call per velocity,
		// linear before angular. A separate write for gravity would show up here as an extra
		// entry.
		EXPECT_EQ(state->writes, std::vector<std::string>({ "set_linear_velocity", "set_angular_velocity" }));
		memdelete(state);
	}
}

TEST(PhysicsServer, CallbacksFindTheirReceiverByIdAndSkipAFreedOne) {
	PhysicsServerDouble *server = memnew(PhysicsServerDouble);
	FakeBodyState3D *state = memnew(FakeBodyState3D);
	CallbackReceiver *collider = memnew(CallbackReceiver);
	state->contacts.resize(1);
	// The contact stores the collider's instance id, not a pointer, which is what lets the lookup
	// at the end notice that the object is gone.
	state->contacts[0].collider_id = collider->get_instance_ID();
	// The server hands this state to the force integration callback, but the test still owns it
	// and deletes it at the end.
	server->body_state = state;
	TestRIDs rids;
	RID area = rids.make(), body = rids.make(), other = rids.make();

	CallbackReceiver *monitor = memnew(CallbackReceiver);
	CallbackReceiver *integrator = memnew(CallbackReceiver);
	// Both registrations name the receiver's on_call method. The last argument of the second one
	// is user data, handed back with each call.
	script_call(server, "area_set_monitor_callback", { area, monitor, "on_call" });
	script_call(server, "body_set_force_integration_callback", { body, integrator, "on_call", "data" });

	// The leading area picks which monitor callback to run and is not passed on. The monitor gets
	// the remaining five values, with AREA_BODY_ADDED arriving as 0. The flush delivers this event
	// and runs the force integration callback as well.
	server->pending_area_events.push_back({ area, PhysicsServer::AREA_BODY_ADDED, other, 5, 1, 0 });
	server->flush_queries();
	ASSERT_EQ(monitor->received.size(), 1u);
	EXPECT_TRUE(same_values(monitor->received[0], { 0, other, 5, 1, 0 }));
	ASSERT_EQ(integrator->received.size(), 1u);
	// The integrator receives the body state first and then the user data given at registration.
	EXPECT_TRUE(same_values(integrator->received[0], { Variant(state), "data" }));
	EXPECT_EQ(state->get_contact_collider_object(0), collider);

	// The receivers are freed while their callbacks are still registered, so the server now holds
	// ids that no longer lead to a live object. From here on the test must not touch these three
	// pointers.
	memdelete(monitor);
	memdelete(integrator);
	memdelete(collider);
	// The first flush already delivered calls, so the counter is reset to measure the second flush
	// alone. Zero then means that both the area event and the force integration found no receiver
	// and were skipped.
	server->delivered = 0;
	server->pending_area_events.push_back({ area, PhysicsServer::AREA_BODY_REMOVED, other, 5, 1, 0 });
	server->flush_queries();
	EXPECT_EQ(server->delivered, 0);
	// The contact is still there with its old id, but the id no longer resolves, so the getter
	// returns null instead of a dangling pointer.
	EXPECT_EQ(state->get_contact_collider_object(0), nullptr);

	memdelete(state);
	memdelete(server);
}
