// The 2D physics interface as scripts and the simulation see it: the
// enumerations and bindings against the interface's own lists, calls through
// the bindings reaching the server with their defaults, the singleton, the
// test-motion result, the default force integration and the callbacks held
// by instance id.
#include <gtest/gtest.h>

#include "servers/register_server_types.h"
#include "tests/servers/binding_check.h"
#include "tests/support/physics_2d_server_double.h"
#include "tests/support/report_capture.h"

namespace {

// This is 2^31 - 1, the largest value of a signed 32-bit int, so as a script default it stays
// positive.
const int MASK_ALL = 2147483647; // every layer bit but the highest
// 1 + 2 + 4 + 8, one bit for each body mode. The area bit, 16, is missing, so a script has to ask
// for areas.
const int COLLISION = 15; // the four body kinds

// The whole script interface of the server, one row for each method: name, argument types, and
// defaults for the last arguments. body_create without arguments thus gives mode 2,
// BODY_MODE_RIGID, and not sleeping set to false. A method added to the bindings needs a row here
// and a new total in the binding test.
std::vector<BoundMethod> server_2d_methods() {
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
		{ "area_add_shape", "RID, RID, Matrix32", { Matrix32() } },
		{ "area_set_shape", "RID, int, RID", {} },
		{ "area_set_shape_transform", "RID, int, Matrix32", {} },
		{ "area_get_shape_count", "RID", {} },
		{ "area_get_shape", "RID, int", {} },
		{ "area_get_shape_transform", "RID, int", {} },
		{ "area_remove_shape", "RID, int", {} },
		{ "area_clear_shapes", "RID", {} },
		{ "area_set_layer_mask", "RID, uint32", {} },
		{ "area_set_collision_mask", "RID, uint32", {} },
		{ "area_set_param", "RID, AreaParameter, Variant", {} },
		{ "area_set_transform", "RID, Matrix32", {} },
		{ "area_get_param", "RID, AreaParameter", {} },
		{ "area_get_transform", "RID", {} },
		{ "area_attach_object_instance_ID", "RID, uint32", {} },
		{ "area_get_object_instance_ID", "RID", {} },
		{ "area_set_monitor_callback", "RID, Object, StringName", {} },
		{ "body_create", "BodyMode, bool", { 2, false } },
		{ "body_set_space", "RID, RID", {} },
		{ "body_get_space", "RID", {} },
		{ "body_set_mode", "RID, BodyMode", {} },
		{ "body_get_mode", "RID", {} },
		{ "body_add_shape", "RID, RID, Matrix32", { Matrix32() } },
		{ "body_set_shape", "RID, int, RID", {} },
		{ "body_set_shape_transform", "RID, int, Matrix32", {} },
		{ "body_set_shape_metadata", "RID, int, Variant", {} },
		{ "body_get_shape_count", "RID", {} },
		{ "body_get_shape", "RID, int", {} },
		{ "body_get_shape_transform", "RID, int", {} },
		{ "body_get_shape_metadata", "RID, int", {} },
		{ "body_remove_shape", "RID, int", {} },
		{ "body_clear_shapes", "RID", {} },
		{ "body_set_shape_as_trigger", "RID, int, bool", {} },
		{ "body_is_shape_set_as_trigger", "RID, int", {} },
		{ "body_attach_object_instance_ID", "RID, uint32", {} },
		{ "body_get_object_instance_ID", "RID", {} },
		{ "body_set_continuous_collision_detection_mode", "RID, CCDMode", {} },
		{ "body_get_continuous_collision_detection_mode", "RID", {} },
		{ "body_set_layer_mask", "RID, uint32", {} },
		{ "body_get_layer_mask", "RID", {} },
		{ "body_set_collision_mask", "RID, uint32", {} },
		{ "body_get_collision_mask", "RID", {} },
		{ "body_set_param", "RID, BodyParameter, float", {} },
		{ "body_get_param", "RID, BodyParameter", {} },
		{ "body_set_state", "RID, BodyState, Variant", {} },
		{ "body_get_state", "RID, BodyState", {} },
		{ "body_apply_impulse", "RID, Vector2, Vector2", {} },
		{ "body_add_force", "RID, Vector2, Vector2", {} },
		{ "body_set_axis_velocity", "RID, Vector2", {} },
		{ "body_add_collision_exception", "RID, RID", {} },
		{ "body_remove_collision_exception", "RID, RID", {} },
		{ "body_set_max_contacts_reported", "RID, int", {} },
		{ "body_get_max_contacts_reported", "RID", {} },
		{ "body_set_one_way_collision_direction", "RID, Vector2", {} },
		{ "body_get_one_way_collision_direction", "RID", {} },
		{ "body_set_one_way_collision_max_depth", "RID, float", {} },
		{ "body_get_one_way_collision_max_depth", "RID", {} },
		{ "body_set_omit_force_integration", "RID, bool", {} },
		{ "body_is_omitting_force_integration", "RID", {} },
		{ "body_set_force_integration_callback", "RID, Object, StringName, Variant", { Variant() } },
		{ "body_test_motion", "RID, Matrix32, Vector2, float, Physics2DTestMotionResult", { 0.08, Variant() } },
		{ "joint_set_param", "RID, JointParam, float", {} },
		{ "joint_get_param", "RID, JointParam", {} },
		{ "pin_joint_create", "Vector2, RID, RID", { RID() } },
		{ "groove_joint_create", "Vector2, Vector2, Vector2, RID, RID", { RID(), RID() } },
		{ "damped_spring_joint_create", "Vector2, Vector2, RID, RID", { RID() } },
		{ "damped_string_joint_set_param", "RID, DampedStringParam, float", {} },
		{ "damped_string_joint_get_param", "RID, DampedStringParam", {} },
		{ "joint_get_type", "RID", {} },
		{ "free_rid", "RID", {} },
		{ "set_active", "bool", {} },
		{ "get_process_info", "ProcessInfo", {} },
	};
}

// One list of names separated by spaces. The compiler joins the literals without adding anything,
// so each but the last has to end in a space; without it two names would run together and neither
// would be looked for. The plain free and _body_test_motion are here because scripts reach them as
// free_rid and body_test_motion.
const char *const server_2d_unbound = "shape_set_custom_solver_bias shape_get_custom_solver_bias shape_collide "
                                      "space_set_debug_contacts space_get_contacts space_get_contact_count area_set_monitorable "
                                      "area_set_pickable area_set_area_monitor_callback body_set_applied_force body_get_applied_force "
                                      "body_set_applied_torque body_get_applied_torque body_get_collision_exceptions "
                                      "body_set_contacts_reported_depth_treshold body_get_contacts_reported_depth_treshold "
                                      "body_collide_shape body_set_pickable _body_test_motion pin_joint_set_param pin_joint_get_param "
                                      "free init step sync flush_queries end_sync finish";

// What a force integration callback can call on the state it receives. The contact getters take
// the index of a contact, and get_contact_count takes nothing, as it gives the range for those
// indices.
std::vector<BoundMethod> body_state_2d_methods() {
	return {
		{ "get_total_gravity", "", {} },
		{ "get_total_linear_damp", "", {} },
		{ "get_total_angular_damp", "", {} },
		{ "get_inverse_mass", "", {} },
		{ "get_inverse_inertia", "", {} },
		{ "set_linear_velocity", "Vector2", {} },
		{ "get_linear_velocity", "", {} },
		{ "set_angular_velocity", "float", {} },
		{ "get_angular_velocity", "", {} },
		{ "set_transform", "Matrix32", {} },
		{ "get_transform", "", {} },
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
		{ "get_contact_collider_shape_metadata", "int", {} },
		{ "get_contact_collider_velocity_at_pos", "int", {} },
		{ "get_step", "", {} },
		{ "integrate_forces", "", {} },
		{ "get_space_state", "", {} },
	};
}

// The defaults are the values the query tests see arriving at the native query: 32 results, no
// exclusions, every layer but the highest, and bodies without areas. cast_motion and get_rest_info
// have no limit, since they give one answer.
std::vector<BoundMethod> space_state_2d_methods() {
	return {
		{ "intersect_point", "Vector2, int, Array, int, int", { 32, Array(), MASK_ALL, COLLISION } },
		{ "intersect_ray", "Vector2, Vector2, Array, int, int", { Array(), MASK_ALL, COLLISION } },
		{ "intersect_shape", "Physics2DShapeQueryParameters, int", { 32 } },
		{ "cast_motion", "Physics2DShapeQueryParameters", {} },
		{ "collide_shape", "Physics2DShapeQueryParameters, int", { 32 } },
		{ "get_rest_info", "Physics2DShapeQueryParameters", {} },
	};
}

// The masks are plain int here, while the server's own layer methods take uint32, so a mask with
// its highest bit set reads back negative. The shape can be given as a resource or as an RID, but
// is read back only as an RID.
std::vector<BoundMethod> query_parameters_2d_methods() {
	return {
		{ "set_shape", "Resource", {} },
		{ "set_shape_rid", "RID", {} },
		{ "get_shape_rid", "", {} },
		{ "set_transform", "Matrix32", {} },
		{ "get_transform", "", {} },
		{ "set_motion", "Vector2", {} },
		{ "get_motion", "", {} },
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

// Only the count takes no argument. The other getters take an index, which has to be below that
// count.
std::vector<BoundMethod> query_result_2d_methods() {
	return {
		{ "get_result_count", "", {} },
		{ "get_result_rid", "int", {} },
		{ "get_result_object_id", "int", {} },
		{ "get_result_object", "int", {} },
		{ "get_result_object_shape", "int", {} },
	};
}

// Getters only: a script makes the object, passes it to body_test_motion and reads it afterwards.
// The collider can be read as RID, as object id and as the object itself.
std::vector<BoundMethod> motion_result_2d_methods() {
	return {
		{ "get_motion", "", {} },
		{ "get_motion_remainder", "", {} },
		{ "get_collision_point", "", {} },
		{ "get_collision_normal", "", {} },
		{ "get_collider_velocity", "", {} },
		{ "get_collider_id", "", {} },
		{ "get_collider_rid", "", {} },
		{ "get_collider", "", {} },
		{ "get_collider_shape", "", {} },
	};
}

// Each entry holds one enumeration in the order of its values, and a flag that says whether
// scripts see its constants. The joint parameters and the pin joint's softness are the two groups
// marked false. The others hold 60 names; without SHAPE_RAY that makes the 59 the enumeration test
// expects.
const std::vector<EnumList> server_2d_enums = {
	{ "SHAPE_LINE SHAPE_RAY SHAPE_SEGMENT SHAPE_CIRCLE SHAPE_RECTANGLE SHAPE_CAPSULE SHAPE_CONVEX_POLYGON SHAPE_CONCAVE_POLYGON SHAPE_CUSTOM", true },
	{ "SPACE_PARAM_CONTACT_RECYCLE_RADIUS SPACE_PARAM_CONTACT_MAX_SEPARATION SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION "
	  "SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_TRESHOLD SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_TRESHOLD "
	  "SPACE_PARAM_BODY_TIME_TO_SLEEP SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS",
	        true },
	{ "AREA_PARAM_GRAVITY AREA_PARAM_GRAVITY_VECTOR AREA_PARAM_GRAVITY_IS_POINT AREA_PARAM_GRAVITY_DISTANCE_SCALE "
	  "AREA_PARAM_GRAVITY_POINT_ATTENUATION AREA_PARAM_LINEAR_DAMP AREA_PARAM_ANGULAR_DAMP AREA_PARAM_PRIORITY",
	        true },
	{ "AREA_SPACE_OVERRIDE_DISABLED AREA_SPACE_OVERRIDE_COMBINE AREA_SPACE_OVERRIDE_COMBINE_REPLACE "
	  "AREA_SPACE_OVERRIDE_REPLACE AREA_SPACE_OVERRIDE_REPLACE_COMBINE",
	        true },
	{ "BODY_MODE_STATIC BODY_MODE_KINEMATIC BODY_MODE_RIGID BODY_MODE_CHARACTER", true },
	{ "BODY_PARAM_BOUNCE BODY_PARAM_FRICTION BODY_PARAM_MASS BODY_PARAM_INERTIA BODY_PARAM_GRAVITY_SCALE "
	  "BODY_PARAM_LINEAR_DAMP BODY_PARAM_ANGULAR_DAMP BODY_PARAM_MAX",
	        true },
	{ "BODY_STATE_TRANSFORM BODY_STATE_LINEAR_VELOCITY BODY_STATE_ANGULAR_VELOCITY BODY_STATE_SLEEPING BODY_STATE_CAN_SLEEP", true },
	{ "JOINT_PIN JOINT_GROOVE JOINT_DAMPED_SPRING", true },
	{ "JOINT_PARAM_BIAS JOINT_PARAM_MAX_BIAS JOINT_PARAM_MAX_FORCE", false },
	{ "PIN_JOINT_SOFTNESS", false },
	{ "DAMPED_STRING_REST_LENGTH DAMPED_STRING_STIFFNESS DAMPED_STRING_DAMPING", true },
	{ "CCD_MODE_DISABLED CCD_MODE_CAST_RAY CCD_MODE_CAST_SHAPE", true },
	{ "AREA_BODY_ADDED AREA_BODY_REMOVED", true },
	{ "INFO_ACTIVE_OBJECTS INFO_COLLISION_PAIRS INFO_ISLAND_COUNT", true },
};

} // namespace

TEST(Physics2DServer, BindingsFollowTheInterfaceLists) {
	// The double is made before any lookup, because the checks below ask the type database about
	// the server's class and about the helper classes that registration adds.
	Physics2DServerDouble *server = memnew(Physics2DServerDouble);
	register_server_types();

	EXPECT_EQ(ObjectTypeDB::type_inherits_from("Physics2DServer"), StringName("Object"));
	// Physics2DServer is an interface: scripts find its methods and constants by class name but
	// cannot create one.
	EXPECT_FALSE(ObjectTypeDB::can_instance("Physics2DServer"));
	expect_bound_methods("Physics2DServer", server_2d_methods());
	expect_not_bound("Physics2DServer", server_2d_unbound);
	expect_bound_methods("Physics2DDirectBodyState", body_state_2d_methods());
	expect_bound_methods("Physics2DDirectSpaceState", space_state_2d_methods());
	expect_bound_methods("Physics2DShapeQueryParameters", query_parameters_2d_methods());
	expect_bound_methods("Physics2DShapeQueryResult", query_result_2d_methods());
	expect_bound_methods("Physics2DTestMotionResult", motion_result_2d_methods());
	// Counts the expected list itself. A method removed from both the bindings and the list would
	// pass the comparison above, but not this total.
	EXPECT_EQ(server_2d_methods().size(), 87u);

	memdelete(server);
}

TEST(Physics2DServer, EnumerationsKeepTheirValues) {
	Physics2DServerDouble *server = memnew(Physics2DServerDouble);
	register_server_types();

	// The total leaves out SHAPE_RAY, the one name missing from a group that is otherwise visible
	// to scripts.
	expect_enumerations("Physics2DServer", server_2d_enums, "SHAPE_RAY", 59);

	// The values scripts do not see by name still keep their numbers.
	const struct {
		// Scripts have to pass these as bare numbers, as the shape_create row in the next test
		// does with 1 for a ray. No name shields them from a renumbering, so the numbers
		// themselves are the contract.
		int value, expected;
	} unbound[] = {
		{ Physics2DServer::SHAPE_RAY, 1 },
		{ Physics2DServer::JOINT_PARAM_BIAS, 0 },
		{ Physics2DServer::JOINT_PARAM_MAX_BIAS, 1 },
		{ Physics2DServer::JOINT_PARAM_MAX_FORCE, 2 },
		{ Physics2DServer::PIN_JOINT_SOFTNESS, 0 },
	};
	for (const auto &row : unbound)
		EXPECT_EQ(row.value, row.expected);

	// The first four rows must stay in the order of the body modes, because the loop at the end
	// uses the mode as an index: mode 3, BODY_MODE_CHARACTER, reads row 3 and expects 1 << 3 = 8.
	// The last row is the sum of these four.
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
		bool found = false;
		// The found flag tells a constant that is missing from one whose value happens to match
		// what a failed lookup returns.
		EXPECT_EQ(ObjectTypeDB::get_integer_constant("Physics2DDirectSpaceState", row.name, &found), row.value) << row.name;
		EXPECT_TRUE(found) << row.name;
	}
	// A body's type bit is its mode's bit.
	for (int mode = Physics2DServer::BODY_MODE_STATIC; mode <= Physics2DServer::BODY_MODE_CHARACTER; mode++)
		EXPECT_EQ(1 << mode, masks[mode].value);

	memdelete(server);
}

TEST(Physics2DServer, ScriptCallsReachTheServerWithTheirDefaults) {
	Physics2DServerDouble *server = memnew(Physics2DServerDouble);
	FakeSpaceState2D *space_state = memnew(FakeSpaceState2D);
	CallbackReceiver *receiver = memnew(CallbackReceiver);
	TestRIDs rids;
	RID body = rids.make(), shape = rids.make(), space = rids.make();
	Vector2 a(1, 2), b(3, 4), c(5, 6);

	// A row holds the script call and what the server must record for it. The arguments left out
	// appear in received with their defaults: groove_joint_create gets two empty RIDs, and
	// body_test_motion the margin 0.08. The last value recorded for body_test_motion is a bool for
	// whether a result record was passed, so a missing result object shows as false.
	const struct {
		const char *method;
		std::vector<Variant> args;
		const char *reached;
		std::vector<Variant> received;
	} rows[] = {
		{ "body_create", {}, "body_create", { 2, false } },
		{ "body_create", { 1, true }, "body_create", { 1, true } },
		{ "area_add_shape", { body, shape }, "area_add_shape", { body, shape, Matrix32() } },
		{ "body_add_shape", { body, shape }, "body_add_shape", { body, shape, Matrix32() } },
		{ "pin_joint_create", { a, body }, "pin_joint_create", { a, body, RID() } },
		{ "groove_joint_create", { a, b, c }, "groove_joint_create", { a, b, c, RID(), RID() } },
		{ "damped_spring_joint_create", { a, b, body }, "damped_spring_joint_create", { a, b, body, RID() } },
		{ "body_set_force_integration_callback", { body, receiver, "on_call" }, "body_set_force_integration_callback", { body, receiver, StringName("on_call"), Variant() } },
		{ "body_test_motion", { body, Matrix32(), a }, "body_test_motion", { body, Matrix32(), a, 0.08f, false } },
		{ "shape_create", { 1 }, "shape_create", { 1 } }, // the ray has no script name but is valid
		{ "space_set_param", { space, 6, 0.5 }, "space_set_param", { space, 6, 0.5f } },
		{ "free_rid", { body }, "free", { body } },
		{ "set_active", { false }, "set_active", { false } },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.method);
		// Only the calls are emptied; answers set on the record would stay.
		server->rec.calls.clear();
		script_call(server, row.method, row.args);
		// Exactly one call: the binding goes straight to the method of the server. It is an
		// assertion because the next lines read the last recorded call.
		ASSERT_EQ(server->rec.calls.size(), 1u);
		EXPECT_EQ(server->rec.last().name, row.reached);
		EXPECT_TRUE(same_values(server->rec.last().args, row.received));
	}

	// Results come back as script values: the direct state as an object, an
	// unsigned id of 2^31 and above as a negative int.
	server->rec.answers["space_get_direct_state"] = Variant(space_state);
	// The object comes back as a pointer inside a Variant, so comparing addresses shows that the
	// script gets the very state the server answered with.
	EXPECT_EQ((Object *)script_call(server, "space_get_direct_state", { space }), space_state);
	server->rec.answers["area_get_object_instance_ID"] = Variant(0x80000000u);
	// 0x80000000 is 2147483648, one more than a signed 32-bit int can hold, so it appears as
	// -2147483648. The bits are unchanged, and casting back to unsigned gives the id again.
	EXPECT_EQ((int)script_call(server, "area_get_object_instance_ID", { space }), (int)0x80000000u);
	// The enumeration arrives as a plain int, here 3 for BODY_MODE_CHARACTER.
	server->rec.answers["body_get_mode"] = 3;
	EXPECT_TRUE(same_value(script_call(server, "body_get_mode", { body }), 3));

	memdelete(receiver);
	memdelete(space_state);
	memdelete(server);
}

TEST(Physics2DServer, ALaterServerTakesOverTheSingleton) {
	// The test needs a process without a server. The other tests therefore have to delete theirs
	// before they end; one left behind would fail this line rather than the test that caused it.
	ASSERT_EQ(Physics2DServer::get_singleton(), nullptr);
	// Set up before the first server is made, so that it covers both constructions: replacing a
	// living server is allowed and causes no error report.
	ReportCapture reports;
	Physics2DServerDouble *first = memnew(Physics2DServerDouble);
	EXPECT_EQ(Physics2DServer::get_singleton(), first);
	Physics2DServerDouble *second = memnew(Physics2DServerDouble);
	EXPECT_EQ(Physics2DServer::get_singleton(), second);
	EXPECT_TRUE(reports.empty());

	// Deleting the server that was taken over keeps its successor.
	memdelete(first);
	// The destructor may clear the singleton only if it still points to the server being
	// destroyed. Clearing it regardless would leave null here while the second server is alive.
	EXPECT_EQ(Physics2DServer::get_singleton(), second);
	memdelete(second);
	// Now the server destroyed is the current one, so the pointer has to become null instead of
	// dangling.
	EXPECT_EQ(Physics2DServer::get_singleton(), nullptr);
}

TEST(Physics2DServer, TestMotionFillsTheScriptResult) {
	Physics2DServerDouble *server = memnew(Physics2DServerDouble);
	CallbackReceiver *collider = memnew(CallbackReceiver);
	TestRIDs rids;
	RID body = rids.make(), hit = rids.make();

	Ref<Physics2DTestMotionResult> result;
	// instance() creates the object the Ref holds; before that the Ref is null and result.ptr()
	// could not be called.
	result.instance();
	// Unused, it reads all zero.
	const char *const vectors[] = { "get_motion", "get_motion_remainder", "get_collision_point", "get_collision_normal", "get_collider_velocity" };
	// The vector getters are looped over since they share the same start value; the id, RID,
	// object and shape are checked one by one below, as each has a type of its own.
	for (const char *getter : vectors)
		EXPECT_TRUE(same_value(script_call(result.ptr(), getter, {}), Vector2())) << getter;
	EXPECT_TRUE(same_value(script_call(result.ptr(), "get_collider_id", {}), 0));
	EXPECT_TRUE(same_value(script_call(result.ptr(), "get_collider_rid", {}), RID()));
	EXPECT_EQ((Object *)script_call(result.ptr(), "get_collider", {}), nullptr);
	EXPECT_TRUE(same_value(script_call(result.ptr(), "get_collider_shape", {}), 0));

	// Every field gets a value of its own, so a getter that reads its neighbour's field is caught:
	// the motions and points differ in x, and only the normal has a y.
	server->motion_answer.motion = Vector2(1, 0);
	server->motion_answer.remainder = Vector2(2, 0);
	server->motion_answer.collision_point = Vector2(3, 0);
	server->motion_answer.collision_normal = Vector2(0, -1);
	server->motion_answer.collider_velocity = Vector2(4, 0);
	// The record names the collider in two ways: collider_id is the object's instance id, while
	// the field collider holds an RID. The getter get_collider_rid returns the latter, and
	// get_collider goes through the id.
	server->motion_answer.collider_id = collider->get_instance_ID();
	server->motion_answer.collider = hit;
	server->motion_answer.collider_shape = 2;
	// The return value is set apart from the record: the server says whether the motion hit
	// something, and the details travel through the result object.
	server->rec.answers["body_test_motion"] = true;

	Variant ret = script_call(server, "body_test_motion", { body, Matrix32(), Vector2(10, 0), 0.5, result });
	EXPECT_TRUE(same_value(ret, true));
	// Given explicitly, the margin replaces the default 0.08. It is compared as a float because
	// the server takes it in single precision.
	EXPECT_TRUE(same_value(server->rec.last().args[3], 0.5f));
	EXPECT_TRUE(same_value(server->rec.last().args[4], true)); // a record was handed down

	const struct {
		const char *getter;
		Variant expected;
	} rows[] = {
		{ "get_motion", Vector2(1, 0) },
		{ "get_motion_remainder", Vector2(2, 0) },
		{ "get_collision_point", Vector2(3, 0) },
		{ "get_collision_normal", Vector2(0, -1) },
		{ "get_collider_velocity", Vector2(4, 0) },
		{ "get_collider_id", (int)collider->get_instance_ID() },
		{ "get_collider_rid", hit },
		{ "get_collider", collider },
		{ "get_collider_shape", 2 },
	};
	for (const auto &row : rows)
		EXPECT_TRUE(same_value(script_call(result.ptr(), row.getter, {}), row.expected)) << row.getter;

	// The collider is looked up by id: once freed, it reads null.
	memdelete(collider);
	// The result still holds the old id, as it was not reset. The getter must find no living
	// object for it and return null rather than the address of the deleted one.
	EXPECT_EQ(result->get_collider(), nullptr);
	memdelete(server);
}

// Each velocity v becomes (v + gravity * step) * max(0, 1 - damp * step), without the gravity term
// for the angular one. The rows check the two parts apart and then together.
TEST(Physics2DDirectBodyState, IntegrateForcesAppliesGravityThenClampedDamping) {
	const struct {
		// The first row has no damping: y goes from 0 to 10 * 0.5 = 5 and x stays 1. The third row
		// starts with gravity as well but must end at rest, which it does only if gravity is added
		// before the damping; added afterwards it would leave y at 5.
		Vector2 velocity, gravity;
		// In the second row the linear factor is 1 - 0.5 * 0.5 = 0.75, so 4 becomes 3, and the
		// angular factor is 1 - 1 * 0.5 = 0.5, so 2 becomes 1. In the third row they would be -1.5
		// and -1 and are raised to 0. The fourth row hits the limit exactly, with 1 - 2 * 0.5 = 0.
		real_t angular, linear_damp, angular_damp, step;
		Vector2 expected_velocity;
		real_t expected_angular;
	} rows[] = {
		{ Vector2(1, 0), Vector2(0, 10), 2, 0, 0, 0.5, Vector2(1, 5), 2 },
		{ Vector2(4, 0), Vector2(0, 0), 2, 0.5, 1, 0.5, Vector2(3, 0), 1 },
		// Damping stronger than the step stops the body instead of reversing it.
		{ Vector2(4, 2), Vector2(0, 10), 3, 5, 4, 0.5, Vector2(0, 0), 0 },
		{ Vector2(-2, 0), Vector2(0, -4), -1, 2, 2, 0.5, Vector2(0, 0), 0 },
	};
	for (const auto &row : rows) {
		// A new state for each row, so the list of writes starts empty and no velocity is carried
		// over.
		FakeBodyState2D *state = memnew(FakeBodyState2D);
		state->linear_velocity = row.velocity;
		state->gravity = row.gravity;
		state->angular_velocity = row.angular;
		state->linear_damp = row.linear_damp;
		state->angular_damp = row.angular_damp;
		state->step = row.step;
		script_call(state, "integrate_forces", {});
		EXPECT_FLOAT_EQ(state->linear_velocity.x, row.expected_velocity.x);
		EXPECT_FLOAT_EQ(state->linear_velocity.y, row.expected_velocity.y);
		EXPECT_FLOAT_EQ(state->angular_velocity, row.expected_angular);
		// Each velocity is written once, the linear one first. Gravity and damping are thus
		// combined before the write, and the state does not see the value in between.
		EXPECT_EQ(state->writes, std::vector<std::string>({ "set_linear_velocity", "set_angular_velocity" }));
		memdelete(state);
	}
}

TEST(Physics2DDirectBodyState, ContactColliderObjectIsLookedUpById) {
	FakeBodyState2D *state = memnew(FakeBodyState2D);
	CallbackReceiver *collider = memnew(CallbackReceiver);
	// Two contacts: one whose collider is alive, and one with id 0, for a collider that has no
	// object attached.
	state->contacts.resize(2);
	state->contacts[0].collider_id = collider->get_instance_ID();
	state->contacts[1].collider_id = 0;
	state->contacts[0].metadata = "meta";

	EXPECT_EQ((Object *)script_call(state, "get_contact_collider_object", { 0 }), collider);
	// Id 0 matches no object, so the lookup gives null for a contact that is otherwise valid.
	EXPECT_EQ(state->get_contact_collider_object(1), nullptr);
	EXPECT_TRUE(same_value(script_call(state, "get_contact_collider_shape_metadata", { 0 }), "meta"));
	memdelete(collider);
	// The contact keeps its id after the collider is gone. The lookup takes place at each call, so
	// the answer changes from the object to null although the contact was not touched.
	EXPECT_EQ(state->get_contact_collider_object(0), nullptr);
	memdelete(state);
}

// Runs the same flush twice, first with all receivers alive and then with two of them freed, and
// counts what was delivered.
TEST(Physics2DServer, CallbacksFindTheirReceiverByIdAndSkipAFreedOne) {
	Physics2DServerDouble *server = memnew(Physics2DServerDouble);
	FakeBodyState2D *state = memnew(FakeBodyState2D);
	// This is the state the double passes to the force integration callbacks, and so the first
	// argument both receivers expect.
	server->body_state = state;
	TestRIDs rids;
	RID area = rids.make(), body = rids.make(), other_body = rids.make(), other = rids.make();

	CallbackReceiver *monitor = memnew(CallbackReceiver);
	CallbackReceiver *plain = memnew(CallbackReceiver);
	CallbackReceiver *with_data = memnew(CallbackReceiver);
	// All three receivers are registered through the script binding, which takes an object and a
	// method name. Only the third passes user data, the 7; for the second the default, an empty
	// Variant, applies.
	script_call(server, "area_set_monitor_callback", { area, monitor, "on_call" });
	script_call(server, "body_set_force_integration_callback", { body, plain, "on_call" });
	script_call(server, "body_set_force_integration_callback", { other_body, with_data, "on_call", 7 });

	// The event names the area it belongs to first; that part only selects the monitor and is not
	// passed on. The remaining five values arrive in this order, with AREA_BODY_REMOVED as the
	// number 1.
	server->pending_area_events.push_back({ area, Physics2DServer::AREA_BODY_REMOVED, other, 99, 2, 1 });
	server->flush_queries();
	// One area event and two force integrations. The integrations run on each flush and need no
	// queued event.
	EXPECT_EQ(server->delivered, 3);
	// The sizes are asserted first because the next line reads the first received call.
	ASSERT_EQ(monitor->received.size(), 1u);
	EXPECT_TRUE(same_values(monitor->received[0], { 1, other, 99, 2, 1 }));
	// Null user data gives the state alone; any other, the state and the data.
	ASSERT_EQ(plain->received.size(), 1u);
	EXPECT_TRUE(same_values(plain->received[0], { Variant(state) }));
	ASSERT_EQ(with_data->received.size(), 1u);
	EXPECT_TRUE(same_values(with_data->received[0], { Variant(state), 7 }));

	// Freed receivers are skipped (and dropped), not called through a stale pointer.
	memdelete(monitor);
	memdelete(plain);
	// Reset so that the count below covers the second flush alone.
	server->delivered = 0;
	server->pending_area_events.push_back({ area, Physics2DServer::AREA_BODY_ADDED, other, 99, 0, 0 });
	server->flush_queries();
	// Of the same three callbacks only the one with user data still has a living receiver. The
	// event queued for the area finds its monitor gone and is not counted.
	EXPECT_EQ(server->delivered, 1);
	// Two calls in total, one from each flush: skipping the freed receivers must not stop the
	// delivery to the one that is left.
	EXPECT_EQ(with_data->received.size(), 2u);
	// The flush also unset the callbacks whose receivers were gone, so later flushes do not look
	// them up again. The entries themselves can still be indexed by the RID's id.
	EXPECT_FALSE(server->monitors[area.get_id()].is_set());
	EXPECT_FALSE(server->force_integrations[body.get_id()].callback.is_set());

	// The last receiver is deleted while its callback is still registered. No flush follows, and
	// the server holds receivers by id, so the order of these deletions does not matter to it.
	memdelete(with_data);
	memdelete(state);
	memdelete(server);
}
