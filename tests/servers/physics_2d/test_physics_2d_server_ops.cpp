// The 2D physics server's object operations by RID: the report and default
// of every operation given an unknown or wrong-kind RID, the shape index
// checks, shape creation, the velocity operations, collision exceptions
// (freeing a body named in them is tested for both servers in
// tests/servers/physics_common), joints, the contact collector of
// shape_collide, and freeing records that others still point at (mid-flush
// from a callback too).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/object_type_db.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "tests/support/print_capture.h"
#include "tests/support/report_capture.h"

namespace {

typedef Physics2DServer PS;

// Owns one physics server for the length of a test. The arrow operator passes calls on, so tests
// write server->free(...) on the wrapper itself, and use server.server where a plain pointer is
// needed, as in the OpRow calls and FreeingReceiver.
struct Server {
	Physics2DServerSW *server;
	Server() {
		server = memnew(Physics2DServerSW);
		server->init();
	}
	~Server() {
		// finish() undoes init() and comes before the delete. A test that calls finish() itself
		// must call init() again, as the last test here does, because this destructor runs it once
		// more.
		server->finish();
		memdelete(server);
	}
	Physics2DServerSW *operator->() { return server; }
};

// What a failed RID lookup reports, before the operation adds its own line. Tests compare the
// whole text, so the spaces inside the quotes count.
const std::string kElem = "Condition ' !elem ' is true. returned: __null";

// One operation as a table row. The RID is a parameter of the call, so the same row can run with
// the empty RID and with live RIDs of another kind.
struct OpRow {
	const char *name;
	std::function<Variant(Physics2DServerSW *, RID)> call;
	Variant expected;
	const char *report; // the operation's own report after the owner's
};

// m_expr is a whole statement with its return, and it may use only the names s and r since the
// lambda captures nothing. An operation without a result is written (call, Variant()): the comma
// operator runs it and yields an empty Variant, and the outer parentheses keep that comma from
// splitting the macro's arguments.
#define OP(m_name, m_expr, m_expected, m_report)                                             \
	OpRow {                                                                                  \
		m_name, [](Physics2DServerSW *s, RID r) -> Variant { m_expr; }, m_expected, m_report \
	}

/* Every operation with an RID that its owner does not hold: the owner's
 * report, the operation's own, and its default. */
TEST(Physics2DServerOps, UnknownRIDsReportAndAnswerTheDefault) {
	Server server;
	// Enum and ID results are cast to int, and so are the expected enums, so that both sides
	// compare as plain numbers.
	const std::vector<OpRow> rows = {
		OP("shape_set_data", return (s->shape_set_data(r, 1), Variant()), Variant(), "Condition ' !shape ' is true."),
		OP("shape_set_custom_solver_bias", return (s->shape_set_custom_solver_bias(r, 1), Variant()), Variant(), "Condition ' !shape ' is true."),
		OP("shape_get_type", return int(s->shape_get_type(r)), int(PS::SHAPE_CUSTOM), "Condition ' !shape ' is true. returned: SHAPE_CUSTOM"),
		OP("shape_get_data", return s->shape_get_data(r), Variant(), "Condition ' !shape ' is true. returned: Variant()"),
		OP("shape_get_custom_solver_bias", return s->shape_get_custom_solver_bias(r), 0.0, "Condition ' !shape ' is true. returned: 0"),
		OP("area_set_space", return (s->area_set_space(r, RID()), Variant()), Variant(), "Condition ' !area ' is true."),
		OP("area_get_space", return s->area_get_space(r), RID(), "Condition ' !area ' is true. returned: RID()"),
		OP("area_get_space_override_mode", return int(s->area_get_space_override_mode(r)), int(PS::AREA_SPACE_OVERRIDE_DISABLED), "Condition ' !area ' is true. returned: AREA_SPACE_OVERRIDE_DISABLED"),
		OP("area_get_shape_count", return s->area_get_shape_count(r), -1, "Condition ' !area ' is true. returned: -1"),
		OP("area_get_shape", return s->area_get_shape(r, 0), RID(), "Condition ' !area ' is true. returned: RID()"),
		OP("area_get_shape_transform", return s->area_get_shape_transform(r, 0), Matrix32(), "Condition ' !area ' is true. returned: Matrix32()"),
		OP("area_get_object_instance_ID", return int(s->area_get_object_instance_ID(r)), 0, "Condition ' !area ' is true. returned: 0"),
		OP("area_get_param", return s->area_get_param(r, PS::AREA_PARAM_GRAVITY), Variant(), "Condition ' !area ' is true. returned: Variant()"),
		OP("area_get_transform", return s->area_get_transform(r), Matrix32(), "Condition ' !area ' is true. returned: Matrix32()"),
		OP("area_clear_shapes", return (s->area_clear_shapes(r), Variant()), Variant(), "Condition ' !area ' is true."),
		OP("body_get_space", return s->body_get_space(r), RID(), "Condition ' !body ' is true. returned: RID()"),
		OP("body_get_mode", return int(s->body_get_mode(r)), int(PS::BODY_MODE_STATIC), "Condition ' !body ' is true. returned: BODY_MODE_STATIC"),
		OP("body_get_shape_count", return s->body_get_shape_count(r), -1, "Condition ' !body ' is true. returned: -1"),
		OP("body_get_shape", return s->body_get_shape(r, 0), RID(), "Condition ' !body ' is true. returned: RID()"),
		OP("body_get_shape_metadata", return s->body_get_shape_metadata(r, 0), Variant(), "Condition ' !body ' is true. returned: Variant()"),
		OP("body_is_shape_set_as_trigger", return s->body_is_shape_set_as_trigger(r, 0), false, "Condition ' !body ' is true. returned: false"),
		OP("body_get_layer_mask", return int(s->body_get_layer_mask(r)), 0, "Condition ' !body ' is true. returned: 0"),
		OP("body_get_param", return s->body_get_param(r, PS::BODY_PARAM_MASS), 0.0, "Condition ' !body ' is true. returned: 0"),
		OP("body_get_state", return s->body_get_state(r, PS::BODY_STATE_TRANSFORM), Variant(), "Condition ' !body ' is true. returned: Variant()"),
		OP("body_get_applied_force", return s->body_get_applied_force(r), Vector2(), "Condition ' !body ' is true. returned: Vector2()"),
		OP("body_get_max_contacts_reported", return s->body_get_max_contacts_reported(r), -1, "Condition ' !body ' is true. returned: -1"),
		OP("body_get_continuous_collision_detection_mode", return int(s->body_get_continuous_collision_detection_mode(r)), int(PS::CCD_MODE_DISABLED), "Condition ' !body ' is true. returned: CCD_MODE_DISABLED"),
		OP("body_set_axis_velocity", return (s->body_set_axis_velocity(r, Vector2(0, 1)), Variant()), Variant(), "Condition ' !body ' is true."),
		OP("body_add_collision_exception", return (s->body_add_collision_exception(r, RID()), Variant()), Variant(), "Condition ' !body ' is true."),
		OP("body_test_motion", return s->body_test_motion(r, Matrix32(), Vector2(1, 0), 0.08, nullptr), false, "Condition ' !body ' is true. returned: false"),
		OP("joint_get_param", return s->joint_get_param(r, PS::JOINT_PARAM_BIAS), -1.0, "Condition ' !joint ' is true. returned: -1"),
		OP("joint_get_type", return int(s->joint_get_type(r)), int(PS::JOINT_PIN), "Condition ' !joint ' is true. returned: JOINT_PIN"),
		OP("pin_joint_get_param", return s->pin_joint_get_param(r, PS::PIN_JOINT_SOFTNESS), 0.0, "Condition ' !j ' is true. returned: 0"),
		OP("damped_string_joint_set_param", return (s->damped_string_joint_set_param(r, PS::DAMPED_STRING_STIFFNESS, 1), Variant()), Variant(), "Condition ' !j ' is true."),
		OP("pin_joint_create", return s->pin_joint_create(Vector2(), r), RID(), "Condition ' !A ' is true. returned: RID()"),
	};
	// Wrong kinds: a body where a shape is asked for and so on; the empty RID.
	RID body = server->body_create();
	// Both records stay alive through the loop: their RIDs are valid, just held by another owner
	// than the one asked. Area and joint rows therefore run with all three RIDs.
	RID shape = server->shape_create(PS::SHAPE_CIRCLE);
	for (RID unknown : { RID(), shape, body }) {
		for (const OpRow &row : rows) {
			std::string name = row.name;
			// rfind with position 0 is a starts-with test, so the row's name decides which kind it
			// accepts. pin_joint_create is listed by hand because its RID argument is a body; a
			// new row that takes a body under another prefix needs the same.
			bool wants_body = name.rfind("body_", 0) == 0 || name == "pin_joint_create";
			bool wants_shape = name.rfind("shape_", 0) == 0;
			// Skips only the pairs that would succeed. body_get_space, for instance, is skipped
			// for the live body but still runs with the shape and with the empty RID.
			if ((unknown == body && wants_body) || (unknown == shape && wants_shape))
				continue;
			SCOPED_TRACE(row.name);
			// A new capture for each row, so the two texts below belong to this call alone, and
			// their order is checked too: the lookup first, then the operation.
			ReportCapture reports;
			EXPECT_EQ(row.call(server.server, unknown), row.expected);
			EXPECT_EQ(reports.texts(), (std::vector<std::string>{ kElem, row.report }));
		}
	}
	server->free(body);
	server->free(shape);
}

/* Every operation that takes a shape index checks it against the entries
 * and answers its default; nothing reads outside the list. */
TEST(Physics2DServerOps, ShapeIndicesAreChecked) {
	Server server;
	RID shape = server->shape_create(PS::SHAPE_CIRCLE);
	server->shape_set_data(shape, 2.0);
	RID body = server->body_create();
	RID area = server->area_create();
	server->body_add_shape(body, shape);
	server->area_add_shape(area, shape);
	// The report quotes the argument and the size expression as the operation spells them, hence
	// one text for bodies and another for areas.
	const std::string body_index = "Index p_shape_idx out of size (body->get_shape_count()).";
	const std::string area_index = "Index p_shape_idx out of size (area->get_shape_count()).";
	// The lambdas capture the RIDs and the server by reference and take only the index. Operations
	// without a result return an empty Variant, so one comparison serves setters and getters.
	const struct {
		const char *name;
		std::function<Variant(int)> call;
		Variant expected;
		std::string report;
	} rows[] = {
		{ "body_set_shape", [&](int i) { server->body_set_shape(body, i, shape); return Variant(); }, Variant(), body_index },
		{ "body_set_shape_transform", [&](int i) { server->body_set_shape_transform(body, i, Matrix32()); return Variant(); }, Variant(), body_index },
		{ "body_set_shape_metadata", [&](int i) { server->body_set_shape_metadata(body, i, 1); return Variant(); }, Variant(), body_index },
		{ "body_get_shape", [&](int i) { return Variant(server->body_get_shape(body, i)); }, RID(), body_index },
		{ "body_get_shape_transform", [&](int i) { return Variant(server->body_get_shape_transform(body, i)); }, Matrix32(), body_index },
		{ "body_get_shape_metadata", [&](int i) { return server->body_get_shape_metadata(body, i); }, Variant(), body_index },
		{ "body_set_shape_as_trigger", [&](int i) { server->body_set_shape_as_trigger(body, i, true); return Variant(); }, Variant(), body_index },
		{ "body_is_shape_set_as_trigger", [&](int i) { return Variant(server->body_is_shape_set_as_trigger(body, i)); }, false, body_index },
		{ "body_remove_shape", [&](int i) { server->body_remove_shape(body, i); return Variant(); }, Variant(), body_index },
		{ "area_set_shape", [&](int i) { server->area_set_shape(area, i, shape); return Variant(); }, Variant(), area_index },
		{ "area_set_shape_transform", [&](int i) { server->area_set_shape_transform(area, i, Matrix32()); return Variant(); }, Variant(), area_index },
		{ "area_get_shape", [&](int i) { return Variant(server->area_get_shape(area, i)); }, RID(), area_index },
		{ "area_get_shape_transform", [&](int i) { return Variant(server->area_get_shape_transform(area, i)); }, Matrix32(), area_index },
		{ "area_remove_shape", [&](int i) { server->area_remove_shape(area, i); return Variant(); }, Variant(), area_index },
	};
	for (const auto &row : rows) {
		// Each list holds one entry, so 0 is the only valid index: -1 lies just below it, 1 is the
		// first past the end, and 1 << 30 is far outside.
		for (int index : { -1, 1, 1 << 30 }) {
			SCOPED_TRACE(std::string(row.name) + " " + std::to_string(index));
			ReportCapture reports;
			EXPECT_EQ(row.call(index), row.expected);
			EXPECT_EQ(reports.texts(), std::vector<std::string>{ row.report });
		}
	}
	// The refused set and remove calls above must have left the lists alone: still one entry each,
	// and the body's is the same shape.
	EXPECT_EQ(server->body_get_shape_count(body), 1);
	EXPECT_EQ(server->area_get_shape_count(area), 1);
	EXPECT_EQ(server->body_get_shape(body, 0), shape);
	{
		ReportCapture reports;
		int count = 0;
		// Tested apart from the table because its index has another name in the report and it
		// takes a capacity and a count as well. The bad index is refused before the null result
		// array could matter.
		EXPECT_FALSE(server->body_collide_shape(body, 1, shape, Matrix32(), Vector2(), nullptr, 0, count));
		EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Index p_body_shape out of size (body->get_shape_count())." });
	}
	server->free(body);
	server->free(area);
	server->free(shape);
}

TEST(Physics2DServerOps, ShapesAreCreatedByTypeAndConfiguredByData) {
	Server server;
	// Walks the enum by value from SHAPE_LINE up to, but not including, SHAPE_CUSTOM, so each
	// value in between must be a type that shape_create can make.
	for (int type = PS::SHAPE_LINE; type < PS::SHAPE_CUSTOM; type++) {
		RID shape = server->shape_create(PS::ShapeType(type));
		ASSERT_TRUE(shape.is_valid());
		EXPECT_EQ(server->shape_get_type(shape), type);
		server->free(shape);
	}
	// SHAPE_CUSTOM is a named type but cannot be created; it fails just as numbers outside the
	// enum do, with one report and an empty RID.
	for (int type : { int(PS::SHAPE_CUSTOM), 9, -1 }) {
		ReportCapture reports;
		EXPECT_EQ(server->shape_create(PS::ShapeType(type)), RID());
		EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Method/Function Failed, returning: RID()" });
	}
	RID circle = server->shape_create(PS::SHAPE_CIRCLE);
	{
		ReportCapture reports;
		// The RID is known here, so there is no lookup report: the shape exists but has had no
		// data yet, which is a separate check.
		EXPECT_EQ(server->shape_get_data(circle), Variant());
		EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Condition ' !shape->is_configured() ' is true. returned: Variant()" });
	}
	// An area takes an unconfigured shape by add, not by set.
	RID area = server->area_create();
	RID other = server->shape_create(PS::SHAPE_CIRCLE);
	server->area_add_shape(area, other);
	{
		ReportCapture reports;
		server->area_set_shape(area, 0, circle);
		EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Condition ' !shape->is_configured() ' is true." });
	}
	// Setting the data is what configures the shape. The same area_set_shape call that was refused
	// above now goes through and replaces the entry at index 0.
	server->shape_set_data(circle, 3.0);
	EXPECT_EQ(server->shape_get_data(circle), Variant(3.0));
	server->area_set_shape(area, 0, circle);
	EXPECT_EQ(server->area_get_shape(area, 0), circle);
	server->shape_set_custom_solver_bias(circle, 0.5);
	EXPECT_EQ(server->shape_get_custom_solver_bias(circle), 0.5f);
	server->free(area);
	server->free(circle);
	server->free(other);
}

TEST(Physics2DServerOps, SpacesStandForTheirDefaultAreas) {
	Server server;
	RID space = server->space_create();
	// A space's RID is accepted where an area is expected and stands for the area that covers the
	// whole space. Its parameters and its instance ID can be reached this way.
	server->area_set_param(space, PS::AREA_PARAM_GRAVITY, 20);
	EXPECT_EQ(server->area_get_param(space, PS::AREA_PARAM_GRAVITY), Variant(20.0));
	// Nothing set this value: -1 is the priority a space's own area starts with.
	EXPECT_EQ(server->area_get_param(space, PS::AREA_PARAM_PRIORITY), Variant(-1));
	server->area_attach_object_instance_ID(space, 7);
	EXPECT_EQ(server->area_get_object_instance_ID(space), 7u);
	{
		ReportCapture reports;
		server->area_set_transform(space, Matrix32());
		EXPECT_EQ(reports.texts(), (std::vector<std::string>{ kElem, "Condition ' !area ' is true." }));
	}
	RID area = server->area_create();
	server->area_set_space(area, space);
	EXPECT_EQ(server->area_get_space(area), space);
	{
		ReportCapture reports;
		// The reverse does not work either: an area is no space. The refused call leaves the area
		// in the space it had, which the last line of this block checks.
		server->area_set_space(area, area);
		EXPECT_EQ(reports.texts(), (std::vector<std::string>{ kElem, "Condition ' !space ' is true." }));
		EXPECT_EQ(server->area_get_space(area), space);
	}
	// Unlike a wrong RID, the empty RID is a valid argument here and takes the area out of its
	// space.
	server->area_set_space(area, RID());
	EXPECT_EQ(server->area_get_space(area), RID());
	server->free(area);
	server->free(space);
}

TEST(Physics2DServerOps, VelocityForcesAndExceptions) {
	Server server;
	RID space = server->space_create();
	RID body = server->body_create();
	server->body_set_space(body, space);
	server->body_set_state(body, PS::BODY_STATE_LINEAR_VELOCITY, Vector2(3, -4));
	// Replaces only the part of the velocity that lies along the given vector and keeps the rest:
	// (3, -4) loses its -4 along y and gets 10 instead, giving (3, 10).
	server->body_set_axis_velocity(body, Vector2(0, 10));
	EXPECT_EQ(server->body_get_state(body, PS::BODY_STATE_LINEAR_VELOCITY), Variant(Vector2(3, 10)));

	// Put to sleep first, so that the last check of this group shows that adding a force wakes the
	// body.
	server->body_set_state(body, PS::BODY_STATE_SLEEPING, true);
	// The offset comes first, then the force. The torque is their cross product, 0 * 0 - 2 * 3 =
	// -6, while the force itself is added whole.
	server->body_add_force(body, Vector2(0, 2), Vector2(3, 0));
	EXPECT_EQ(server->body_get_applied_force(body), Vector2(3, 0));
	EXPECT_EQ(server->body_get_applied_torque(body), -6.0f);
	EXPECT_EQ(server->body_get_state(body, PS::BODY_STATE_SLEEPING), Variant(false));

	// Starts from zero so that the impulse alone gives the result. It is applied without an
	// offset, and 4 comes out as a velocity of 4 because the body's mass is 1 by default.
	server->body_set_state(body, PS::BODY_STATE_LINEAR_VELOCITY, Vector2());
	server->body_apply_impulse(body, Vector2(), Vector2(4, 0));
	EXPECT_EQ(server->body_get_state(body, PS::BODY_STATE_LINEAR_VELOCITY), Variant(Vector2(4, 0)));

	RID a = server->body_create();
	RID b = server->body_create();
	// Added in the order b, a, b. The list must come back as a, b: the repeated entry is dropped,
	// and the order is not that of the calls.
	server->body_add_collision_exception(body, b);
	server->body_add_collision_exception(body, a);
	server->body_add_collision_exception(body, b);
	List<RID> exceptions;
	server->body_get_collision_exceptions(body, &exceptions);
	ASSERT_EQ(exceptions.size(), 2);
	EXPECT_EQ(exceptions.front()->get(), a);
	EXPECT_EQ(exceptions.back()->get(), b);
	server->body_remove_collision_exception(body, a);
	// Emptied so that the size below counts only what the second query returns.
	exceptions.clear();
	server->body_get_collision_exceptions(body, &exceptions);
	EXPECT_EQ(exceptions.size(), 1);

	server->body_set_contacts_reported_depth_treshold(body, 5);
	EXPECT_EQ(server->body_get_contacts_reported_depth_treshold(body), 0);
	server->body_set_max_contacts_reported(body, 3);
	EXPECT_EQ(server->body_get_max_contacts_reported(body), 3);
	server->body_set_one_way_collision_direction(body, Vector2(0, 1));
	EXPECT_EQ(server->body_get_one_way_collision_direction(body), Vector2(0, 1));
	// Only the direction was set, so this is the default depth.
	EXPECT_EQ(server->body_get_one_way_collision_max_depth(body), 0.1f);
	server->body_set_layer_mask(body, 6);
	EXPECT_EQ(server->body_get_layer_mask(body), 6u);

	// The second argument makes the body start asleep, and it needs no space for that.
	RID sleeping = server->body_create(PS::BODY_MODE_CHARACTER, true);
	EXPECT_EQ(server->body_get_mode(sleeping), PS::BODY_MODE_CHARACTER);
	EXPECT_EQ(server->body_get_state(sleeping, PS::BODY_STATE_SLEEPING), Variant(true));
	for (RID r : { body, a, b, sleeping, space })
		server->free(r);
}

TEST(Physics2DServerOps, JointsAndTheirParameters) {
	Server server;
	RID a = server->body_create();
	RID b = server->body_create();
	// An empty second RID is allowed for a pin, which then ties a to a fixed point of the world.
	// Neither body is in a space: joints can be created and configured without one.
	RID pin = server->pin_joint_create(Vector2(), a, RID());
	ASSERT_TRUE(pin.is_valid());
	EXPECT_EQ(server->joint_get_type(pin), PS::JOINT_PIN);
	EXPECT_EQ(server->joint_get_param(pin, PS::JOINT_PARAM_BIAS), 0);
	EXPECT_EQ(server->joint_get_param(pin, PS::JOINT_PARAM_MAX_BIAS), 3.40282e+38f);
	EXPECT_EQ(server->joint_get_param(pin, PS::JOINT_PARAM_MAX_FORCE), 3.40282e+38f);
	EXPECT_EQ(server->joint_get_param(pin, PS::JointParam(3)), 0);
	server->joint_set_param(pin, PS::JOINT_PARAM_BIAS, 0.5);
	EXPECT_EQ(server->joint_get_param(pin, PS::JOINT_PARAM_BIAS), 0.5f);
	server->pin_joint_set_param(pin, PS::PIN_JOINT_SOFTNESS, 2);
	EXPECT_EQ(server->pin_joint_get_param(pin, PS::PIN_JOINT_SOFTNESS), 2);
	{
		ReportCapture reports;
		// A groove needs two bodies, so here the empty RID fails with the lookup's report and the
		// operation's own.
		EXPECT_EQ(server->groove_joint_create(Vector2(), Vector2(1, 0), Vector2(), a, RID()), RID());
		// The pin is a live joint, so the lookup succeeds and only the type check reports. That
		// makes three texts in all: two from the groove, one from this call.
		EXPECT_EQ(server->damped_string_joint_get_param(pin, PS::DAMPED_STRING_STIFFNESS), 0);
		EXPECT_EQ(reports.texts(), (std::vector<std::string>{ kElem, "Condition ' !B ' is true. returned: RID()", "Condition ' j->get_type()!=JOINT_DAMPED_SPRING ' is true. returned: 0" }));
	}
	RID spring = server->damped_spring_joint_create(Vector2(), Vector2(0, 5), a, b);
	EXPECT_EQ(server->joint_get_type(spring), PS::JOINT_DAMPED_SPRING);
	server->damped_string_joint_set_param(spring, PS::DAMPED_STRING_STIFFNESS, 4);
	EXPECT_EQ(server->damped_string_joint_get_param(spring, PS::DAMPED_STRING_STIFFNESS), 4);
	{
		ReportCapture reports;
		server->pin_joint_set_param(spring, PS::PIN_JOINT_SOFTNESS, 1);
		EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Condition ' j->get_type()!=JOINT_PIN ' is true." });
	}
	// Freeing a body frees its joints.
	server->free(a);
	// JOINT_PIN is also the answer for an unknown joint, so the types below prove nothing, least
	// of all for the pin. The reports do: two failed lookups with two texts each make 4.
	ReportCapture reports;
	EXPECT_EQ(server->joint_get_type(pin), PS::JOINT_PIN);
	EXPECT_EQ(server->joint_get_type(spring), PS::JOINT_PIN);
	EXPECT_EQ(reports.count(), 4u);
	reports.clear();
	// The pin went with the body, so its RID is stale. free() answers an RID that no owner holds
	// with a single report.
	server->free(pin);
	EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Method/Function Failed." });
	server->free(b);
}

/* shape_collide through the contact collector: capacity 0 asks only whether
 * the shapes touch; a full collector keeps the deepest pairs. */
TEST(Physics2DServerOps, ShapeCollideCollectsTheDeepestPairs) {
	Server server;
	RID segments = server->shape_create(PS::SHAPE_CONCAVE_POLYGON);
	Vector2Array points;
	// Five short segments at depths 0.1 to 0.5 into the box below.
	for (int i = 0; i < 5; i++) {
		// Consecutive points pair up into segments: x from 0 to 1, 3 to 4, up to 12 to 13. All lie
		// well within the box's half width of 20, so the shortest way out is through the edge at y
		// = 0, and a segment's depth is its distance from that edge.
		points.push_back(Vector2(i * 3, -0.1 * (i + 1)));
		points.push_back(Vector2(i * 3 + 1, -0.1 * (i + 1)));
	}
	server->shape_set_data(segments, points);
	RID box = server->shape_create(PS::SHAPE_RECTANGLE);
	server->shape_set_data(box, Vector2(20, 1));
	Matrix32 box_xform(0, Vector2(0, -1)); // top edge at y = 0
	// A value that no query would write. With capacity 0 the result array may be null and the
	// count must be left untouched, so it still reads -7.
	int count = -7;
	EXPECT_TRUE(server->shape_collide(segments, Matrix32(), Vector2(), box, box_xform, Vector2(), nullptr, 0, count));
	EXPECT_EQ(count, -7);

	// Each pair takes two entries, a point on either shape, so a capacity of 20 needs 40 vectors.
	Vector2 all[40];
	ASSERT_TRUE(server->shape_collide(segments, Matrix32(), Vector2(), box, box_xform, Vector2(), all, 20, count));
	// At least one pair for each segment; more are allowed, since a segment may touch with both
	// its ends.
	ASSERT_GE(count, 5);
	Vector2 two[4];
	ASSERT_TRUE(server->shape_collide(segments, Matrix32(), Vector2(), box, box_xform, Vector2(), two, 2, count));
	ASSERT_EQ(count, 2);
	// The distance between a pair's two points is its depth. The deepest segments lie at 0.5 and
	// 0.4, the next at 0.3, so the bound of 0.35 fails if a shallower pair has kept its place.
	// Both pairs may come from the same segment.
	for (int i = 0; i < 2; i++)
		EXPECT_GT(two[i * 2].distance_to(two[i * 2 + 1]), 0.35f) << i;

	ReportCapture reports;
	// Capacities outside 0 to PHYSICS_QUERY_MAX_RESULTS are refused with one report each and the
	// answer false.
	EXPECT_FALSE(server->shape_collide(segments, Matrix32(), Vector2(), box, box_xform, Vector2(), two, -1, count));
	EXPECT_FALSE(server->shape_collide(segments, Matrix32(), Vector2(), box, box_xform, Vector2(), two, PHYSICS_QUERY_MAX_RESULTS + 1, count));
	EXPECT_EQ(reports.count(), 2u);
	server->free(segments);
	server->free(box);
}

/* The one-way filter of the collector: sideways or too deep pairs drop. */
TEST(Physics2DServerOps, OneWayCollectorFilter) {
	// The filter looks at a less b. For the sideways row, (0.05, 0.01) has a length of about
	// 0.051, so its dot with (0, 1) is about 0.2, far below the 0.7071 needed, although its depth
	// would pass.
	const struct {
		Vector2 a, b;
		bool kept;
	} rows[] = {
		{ Vector2(0, 0.05), Vector2(0, 0), true },
		{ Vector2(0.05, 0.01), Vector2(0, 0), false }, // sideways
		{ Vector2(0, 0.5), Vector2(0, 0), false }, // deeper than 0.1
		{ Vector2(0, -0.05), Vector2(0, 0), false }, // against the direction
	};
	for (const auto &row : rows) {
		Vector2 results[2];
		// Calls the collector's callback directly, without shapes. The array holds exactly one
		// pair, so pair_count ends as 1 when the pair is kept and 0 when it is dropped.
		Physics2DServerSW::ContactCollector cc;
		cc.valid_dir = Vector2(0, 1);
		cc.valid_depth = 0.1;
		cc.max_pairs = 1;
		cc.results = results;
		Physics2DServerSW::_shape_col_cbk(row.a, row.b, &cc);
		EXPECT_EQ(cc.pair_count, row.kept ? 1 : 0) << row.a.x << "," << row.a.y;
	}
}

/* Freeing records others point at: a shape used by a body and an area, a
 * space holding objects, a body in contact with another, and a body freed
 * by a callback in the middle of the query flush (ASan sees any stale
 * pointer). */
class FreeingReceiver : public Object {
	OBJ_TYPE(FreeingReceiver, Object);

	Variant _on_state(const Variant **, int, Variant::CallError &r_error) {
		// A vararg method has to state its own outcome; the arguments are ignored, so every call
		// counts as a success.
		r_error.error = Variant::CallError::CALL_OK;
		calls++;
		// Frees the victim once. The RID is cleared straight after, so a later call through the
		// same receiver does not free it again.
		if (victim.is_valid()) {
			server->free(victim);
			victim = RID();
		}
		return Variant();
	}

protected:
	// Registers the method under the name the test passes to body_set_force_integration_callback;
	// the two strings must agree for the server to find it.
	static void _bind_methods() {
		MethodInfo mi;
		mi.name = "on_state";
		ObjectTypeDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "on_state", &FreeingReceiver::_on_state, mi);
	}

public:
	Physics2DServerSW *server = nullptr;
	RID victim;
	int calls = 0;
};

TEST(Physics2DServerOps, FreeingUnlinksEveryOwner) {
	Server server;
	RID space = server->space_create();
	server->space_set_active(space, true);
	RID circle = server->shape_create(PS::SHAPE_CIRCLE);
	server->shape_set_data(circle, 1.0);
	RID floor_shape = server->shape_create(PS::SHAPE_RECTANGLE);
	server->shape_set_data(floor_shape, Vector2(10, 1));
	RID floor = server->body_create(PS::BODY_MODE_STATIC);
	server->body_add_shape(floor, floor_shape);
	server->body_set_space(floor, space);
	server->body_set_state(floor, PS::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(0, 2)));
	RID a = server->body_create();
	RID b = server->body_create();
	// Each body carries the same circle twice, so freeing the shape has to remove every entry that
	// uses it and not just the first. b ends up one unit from a, close enough for their circles to
	// overlap.
	for (RID body : { a, b }) {
		server->body_add_shape(body, circle);
		server->body_add_shape(body, circle, Matrix32(0, Vector2(0.5, 0)));
		server->body_set_space(body, space);
	}
	server->body_set_state(b, PS::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(1, 0)));
	RID area = server->area_create();
	server->area_add_shape(area, circle);
	server->area_set_space(area, space);
	// The joint's RID is not kept: it goes when b is freed, which also tests that a does not hold
	// on to it.
	server->pin_joint_create(Vector2(), a, b);
	server->body_add_collision_exception(a, floor);

	// A few steps first, so that the overlapping shapes have been through the simulation by the
	// time the circle is freed.
	for (int i = 0; i < 3; i++)
		server->step(1.0f / 60);

	// The circle goes from both bodies and the area.
	server->free(circle);
	EXPECT_EQ(server->body_get_shape_count(a), 0);
	EXPECT_EQ(server->area_get_shape_count(area), 0);
	// The bodies get a shape again so that they can meet after losing the circles. At an offset of
	// -3 the boxes reach from about -4 to -2 and overlap each other, well clear of the floor,
	// whose top is at y = 1.
	server->body_add_shape(a, floor_shape, Matrix32(0, Vector2(0, -3)));
	server->body_add_shape(b, floor_shape, Matrix32(0, Vector2(0, -3)));
	server->step(1.0f / 60);

	FreeingReceiver &receiver = *memnew(FreeingReceiver);
	receiver.server = server.server;
	// Both bodies share the receiver and b is the victim. If b's callback runs first, b frees
	// itself from within it; if a's runs first, b goes while its own call may still be waiting.
	receiver.victim = b;
	server->body_set_force_integration_callback(a, &receiver, "on_state");
	server->body_set_force_integration_callback(b, &receiver, "on_state");
	// The step moves the bodies and flush_queries() makes the callbacks, so b is freed during the
	// flush and not during the step.
	server->step(1.0f / 60);
	server->flush_queries();
	// Which body is called first is left open, so one call is enough; the second may have been
	// dropped along with b.
	EXPECT_GE(receiver.calls, 1);
	{
		ReportCapture reports;
		EXPECT_EQ(server->body_get_space(b), RID());
		// The lookup and the operation each report, which shows that b is really gone: RID() alone
		// would also be the answer for a body in no space.
		EXPECT_EQ(reports.count(), 2u);
	}
	// Another full round after the free, to run into anything in the space that still refers to b.
	server->step(1.0f / 60);
	server->flush_queries();
	memdelete(&receiver);

	// A freed space leaves its objects registered and in no space.
	server->free(space);
	EXPECT_EQ(server->body_get_space(a), RID());
	EXPECT_EQ(server->area_get_space(area), RID());
	// With these four gone nothing is left: the circle, b and the space were freed above, and the
	// joint went with b.
	for (RID r : { a, floor, area, floor_shape })
		server->free(r);
	ReportCapture reports;
	PrintCapture prints;
	{
		// Verbose output is switched on for finish() alone, so that anything it has to say about
		// leftover records would reach the captures. Both must stay empty.
		VerboseOutput output(true);
		server->finish();
	}
	EXPECT_TRUE(reports.empty());
	EXPECT_TRUE(prints.lines.empty());
	// finish() was called by hand above, so the server is set up again for the wrapper's
	// destructor to finish.
	server->init();
}

} // namespace
