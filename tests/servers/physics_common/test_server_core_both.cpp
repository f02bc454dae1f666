// The server core the 2D and 3D physics servers share, run for both: the
// reports and defaults of its operations on unknown handles, the shape
// kinds it refuses, a space's handle standing for its default area, clearing
// shapes, the bounds it puts on what callers pass, the query window, the
// frame before init and twice initialised, the process counters, the
// profiling frame and the contact pair store of the shape queries.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/os/memory.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "tests/servers/physics_common/server_both_fixture.h"
#include "tests/support/profiling_debugger.h"
#include "tests/support/report_capture.h"

namespace {

/* Each dimension's server, under the names the tests use. */
struct Dim2 {
	typedef Physics2DServerSW Server;
	typedef Physics2DServer PS;
	typedef Vector2 Vec;
	typedef Matrix32 Xform;
	static constexpr const char *server_name = "Physics2DServer";
	static constexpr const char *profile_name = "physics_2d";
	// With the single-threaded model scripts may query between step and
	// flush.
	static constexpr bool queries_closed_after_step = false;
	static RID ball(Server *p_server) {
		RID shape = p_server->shape_create(PS::SHAPE_CIRCLE);
		p_server->shape_set_data(shape, 1.0);
		return shape;
	}
	static Xform moved(real_t p_x) { return Matrix32(0, Vector2(p_x, 0)); }
};

struct Dim3 {
	typedef PhysicsServerSW Server;
	typedef PhysicsServer PS;
	typedef Vector3 Vec;
	typedef Transform Xform;
	static constexpr const char *server_name = "PhysicsServer";
	static constexpr const char *profile_name = "physics";
	static constexpr bool queries_closed_after_step = true;
	static RID ball(Server *p_server) {
		RID shape = p_server->shape_create(PS::SHAPE_SPHERE);
		p_server->shape_set_data(shape, 1.0);
		return shape;
	}
	static Xform moved(real_t p_x) { return Transform(Matrix3(), Vector3(p_x, 0, 0)); }
};

template <typename D>
struct ServerCore : ServerBoth<D> {
	using ServerBoth<D>::server;
	/* A rigid body with a unit ball, at p_x in p_space. */
	static RID ball_body(typename D::Server *p_server, RID p_space, RID p_shape, real_t p_x) {
		RID body = p_server->body_create(D::PS::BODY_MODE_RIGID);
		p_server->body_add_shape(body, p_shape);
		p_server->body_set_state(body, D::PS::BODY_STATE_TRANSFORM, D::moved(p_x));
		p_server->body_set_space(body, p_space);
		return body;
	}
};

typedef testing::Types<Dim2, Dim3> Dims;
TYPED_TEST_SUITE(ServerCore, Dims, ServerNames);

/* One row: an operation called with a handle its table does not hold, and
 * the text of its own report after the table's. */
template <typename D>
struct UnknownRow {
	const char *text;
	std::function<void(typename D::Server *, RID)> call;
};

TYPED_TEST(ServerCore, UnknownHandlesReportAndAnswerTheDefault) {
	typedef typename TypeParam::PS PS;
	typedef typename TypeParam::Server S;
	typedef typename TypeParam::Vec Vec;
	const std::string elem = "Condition ' !elem ' is true. returned: __null";
	const UnknownRow<TypeParam> rows[] = {
		{ "Condition ' !shape ' is true. returned: SHAPE_CUSTOM", [](S *s, RID r) { EXPECT_EQ(s->shape_get_type(r), PS::SHAPE_CUSTOM); } },
		{ "Condition ' !shape ' is true. returned: Variant()", [](S *s, RID r) { EXPECT_EQ(s->shape_get_data(r).get_type(), Variant::NIL); } },
		{ "Condition ' !shape ' is true. returned: 0", [](S *s, RID r) { EXPECT_EQ(s->shape_get_custom_solver_bias(r), 0); } },
		{ "Condition ' !shape ' is true.", [](S *s, RID r) { s->shape_set_data(r, 1.0); } },
		{ "Condition ' !space ' is true. returned: false", [](S *s, RID r) { EXPECT_FALSE(s->space_is_active(r)); } },
		{ "Condition ' !space ' is true. returned: 0", [](S *s, RID r) { EXPECT_EQ(s->space_get_param(r, PS::SPACE_PARAM_CONTACT_RECYCLE_RADIUS), 0); } },
		{ "Condition ' !space ' is true. returned: __null", [](S *s, RID r) { EXPECT_EQ(s->space_get_direct_state(r), nullptr); } },
		{ "Condition ' !space ' is true. returned: 0", [](S *s, RID r) { EXPECT_EQ(s->space_get_contact_count(r), 0); } },
		{ "Condition ' !space ' is true.", [](S *s, RID r) { s->space_set_debug_contacts(r, 4); } },
		{ "Condition ' !area ' is true. returned: RID()", [](S *s, RID r) { EXPECT_FALSE(s->area_get_space(r).is_valid()); } },
		{ "Condition ' !area ' is true. returned: RID()", [](S *s, RID r) { EXPECT_FALSE(s->area_get_shape(r, 0).is_valid()); } },
		{ "Condition ' !area ' is true. returned: -1", [](S *s, RID r) { EXPECT_EQ(s->area_get_shape_count(r), -1); } },
		{ "Condition ' !area ' is true. returned: AREA_SPACE_OVERRIDE_DISABLED", [](S *s, RID r) { EXPECT_EQ(s->area_get_space_override_mode(r), PS::AREA_SPACE_OVERRIDE_DISABLED); } },
		{ "Condition ' !area ' is true. returned: 0", [](S *s, RID r) { EXPECT_EQ(s->area_get_object_instance_ID(r), 0u); } },
		{ "Condition ' !area ' is true.", [](S *s, RID r) { s->area_clear_shapes(r); } },
		{ "Condition ' !area ' is true.", [](S *s, RID r) { s->area_set_monitorable(r, true); } },
		{ "Condition ' !body ' is true. returned: BODY_MODE_STATIC", [](S *s, RID r) { EXPECT_EQ(s->body_get_mode(r), PS::BODY_MODE_STATIC); } },
		{ "Condition ' !body ' is true. returned: RID()", [](S *s, RID r) { EXPECT_FALSE(s->body_get_space(r).is_valid()); } },
		{ "Condition ' !body ' is true. returned: -1", [](S *s, RID r) { EXPECT_EQ(s->body_get_shape_count(r), -1); } },
		{ "Condition ' !body ' is true. returned: false", [](S *s, RID r) { EXPECT_FALSE(s->body_is_shape_set_as_trigger(r, 0)); } },
		{ "Condition ' !body ' is true. returned: 0", [](S *s, RID r) { EXPECT_EQ(s->body_get_param(r, PS::BODY_PARAM_MASS), 0); } },
		{ "Condition ' !body ' is true. returned: Variant()", [](S *s, RID r) { EXPECT_EQ(s->body_get_state(r, PS::BODY_STATE_TRANSFORM).get_type(), Variant::NIL); } },
		{ "Condition ' !body ' is true. returned: 0", [](S *s, RID r) { EXPECT_EQ(s->body_get_contacts_reported_depth_treshold(r), 0); } },
		{ "Condition ' !body ' is true. returned: false", [](S *s, RID r) { EXPECT_FALSE(s->body_is_omitting_force_integration(r)); } },
		{ "Condition ' !body ' is true.", [](S *s, RID r) { s->body_set_applied_force(r, Vec()); } },
		{ "Condition ' !body ' is true.", [](S *s, RID r) { s->body_add_collision_exception(r, RID()); } },
		{ "Condition ' !body ' is true.", [](S *s, RID r) { s->body_clear_shapes(r); } },
		{ "Condition ' !joint ' is true. returned: JOINT_PIN", [](S *s, RID r) { EXPECT_EQ(s->joint_get_type(r), PS::JOINT_PIN); } },
	};
	auto *server = this->server;
	RID shape = TypeParam::ball(server);
	// A shape's handle is a wrong kind for every other table.
	for (const auto &row : rows) {
		for (RID rid : { RID(), shape }) {
			if (rid == shape && std::string(row.text).find("!shape") != std::string::npos)
				continue;
			ReportCapture reports;
			row.call(server, rid);
			EXPECT_EQ(reports.texts(), std::vector<std::string>({ elem, row.text })) << row.text;
		}
	}
	ReportCapture reports;
	server->free(RID());
	EXPECT_EQ(reports.texts(), std::vector<std::string>({ "Method/Function Failed." }));
	server->free(shape);
}

/* The custom kind and any value outside the enumeration (a script passes an
 * int) make no shape; a made one keeps its solver bias. */
TYPED_TEST(ServerCore, ShapeKindsOutsideTheTableMakeNoShape) {
	typedef typename TypeParam::PS PS;
	auto *server = this->server;
	for (int kind : { int(PS::SHAPE_CUSTOM), -1, 12 }) {
		ReportCapture reports;
		EXPECT_FALSE(server->shape_create(typename PS::ShapeType(kind)).is_valid()) << kind;
		EXPECT_EQ(reports.texts(), std::vector<std::string>({ "Method/Function Failed, returning: RID()" })) << kind;
	}
	RID shape = TypeParam::ball(server);
	server->shape_set_custom_solver_bias(shape, 0.25);
	EXPECT_EQ(server->shape_get_custom_solver_bias(shape), 0.25f);
	server->free(shape);
}

/* The instance id and the parameters of a space's default area are reached
 * through the space's handle; the area's own operations take only an area. */
TYPED_TEST(ServerCore, SpaceHandleStandsForItsDefaultArea) {
	typedef typename TypeParam::PS PS;
	auto *server = this->server;
	RID space = server->space_create();
	ReportCapture reports;
	server->area_set_param(space, PS::AREA_PARAM_GRAVITY, 3.5);
	EXPECT_EQ(float(server->area_get_param(space, PS::AREA_PARAM_GRAVITY)), 3.5f);
	server->area_attach_object_instance_ID(space, 42);
	EXPECT_EQ(server->area_get_object_instance_ID(space), 42u);
	// The default area sits below every area a caller makes.
	EXPECT_EQ(int(server->area_get_param(space, PS::AREA_PARAM_PRIORITY)), -1);
	EXPECT_TRUE(reports.empty());
	EXPECT_EQ(server->area_get_shape_count(space), -1);
	EXPECT_EQ(reports.texts(), std::vector<std::string>({ "Condition ' !elem ' is true. returned: __null", "Condition ' !area ' is true. returned: -1" }));
	server->free(space);
}

/* Clearing an area's or a body's shapes empties it and lets the shape go
 * without a report; a cleared object takes shapes again. */
TYPED_TEST(ServerCore, ClearShapesEmptiesAreasAndBodies) {
	auto *server = this->server;
	RID space = server->space_create();
	RID shape = TypeParam::ball(server);
	RID area = server->area_create();
	RID body = server->body_create();
	server->area_set_space(area, space);
	server->body_set_space(body, space);
	for (int i = 0; i < 3; i++) {
		server->area_add_shape(area, shape, TypeParam::moved(i));
		server->body_add_shape(body, shape, TypeParam::moved(i));
	}
	ReportCapture reports;
	server->area_clear_shapes(area);
	server->body_clear_shapes(body);
	EXPECT_EQ(server->area_get_shape_count(area), 0);
	EXPECT_EQ(server->body_get_shape_count(body), 0);
	server->body_add_shape(body, shape);
	EXPECT_EQ(server->body_get_shape(body, 0), shape);
	server->body_clear_shapes(body);
	server->free(shape);
	server->free(area);
	server->free(body);
	server->free(space);
	EXPECT_TRUE(reports.empty()) << reports.last().error;
}

/* What a caller passes is checked before it sizes anything or is written
 * through: the debug contact count against the query bound, the exception
 * list against null. */
TYPED_TEST(ServerCore, CallerCountsAndListsAreChecked) {
	auto *server = this->server;
	RID space = server->space_create();
	const std::string bound = "Condition ' p_max_contacts < 0 || p_max_contacts > PHYSICS_QUERY_MAX_RESULTS ' is true.";
	const struct {
		int count;
		bool accepted;
	} rows[] = {
		{ -1, false },
		{ 0, true },
		{ 16, true },
		{ PHYSICS_QUERY_MAX_RESULTS, true },
		{ PHYSICS_QUERY_MAX_RESULTS + 1, false },
		{ 0x7fffffff, false },
	};
	for (const auto &row : rows) {
		ReportCapture reports;
		server->space_set_debug_contacts(space, row.count);
		std::vector<std::string> expected;
		if (!row.accepted)
			expected = { bound };
		EXPECT_EQ(reports.texts(), expected) << row.count;
		EXPECT_EQ(server->space_get_contact_count(space), 0);
	}
	RID body = server->body_create();
	server->body_add_collision_exception(body, space);
	ReportCapture reports;
	server->body_get_collision_exceptions(body, nullptr);
	EXPECT_EQ(reports.texts(), std::vector<std::string>({ "Parameter ' p_exceptions ' is null." }));
	server->free(body);
	server->free(space);
}

/* Scripts reach a space's direct state after init and after each flush;
 * the 3D server closes the window from the step to the flush. */
TYPED_TEST(ServerCore, DirectStateFollowsTheQueryWindow) {
	auto *server = this->server;
	RID space = server->space_create();
	server->space_set_active(space, true);
	EXPECT_NE(server->space_get_direct_state(space), nullptr);
	server->step(1.0f / 60);
	{
		ReportCapture reports;
		bool closed = server->space_get_direct_state(space) == nullptr;
		EXPECT_EQ(closed, TypeParam::queries_closed_after_step);
		std::vector<std::string> expected;
		if (TypeParam::queries_closed_after_step)
			expected = { "Method/Function Failed, returning: __null" };
		EXPECT_EQ(reports.texts(), expected);
	}
	server->flush_queries();
	EXPECT_NE(server->space_get_direct_state(space), nullptr);
	server->free(space);
}

/* A freed space takes its query object with it: a server that makes and
 * frees spaces (a world a match) keeps nothing of them, and a script that
 * held the object finds it freed. */
TYPED_TEST(ServerCore, FreedSpaceTakesItsQueryObject) {
	auto *server = this->server;
	const int objects = ObjectDB::get_object_count();
	for (int i = 0; i < 3; i++) {
		RID space = server->space_create();
		server->space_set_active(space, true);
		Object *state = server->space_get_direct_state(space);
		ASSERT_NE(state, nullptr);
		const uint32_t id = state->get_instance_ID();
		server->free(space);
		EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
		EXPECT_EQ(ObjectDB::get_object_count(), objects);
	}
}

/* Before init the frame calls step and flush nothing; a second init keeps
 * the first one's solver and state, so the server gives all its memory back
 * at the end. The first round lets the engine make its lasting records. */
TYPED_TEST(ServerCore, FrameBeforeInitAndInitTwice) {
	typedef typename TypeParam::PS PS;
	// One server at a time: the interface is a singleton.
	this->server->finish();
	memdelete(this->server);
	this->server = nullptr;
	for (int round = 0; round < 2; round++) {
		SCOPED_TRACE(round);
		ReportCapture reports;
		size_t before = Memory::get_static_mem_usage();
		typename TypeParam::Server *server = memnew(typename TypeParam::Server);
		RID space = server->space_create();
		server->space_set_active(space, true);
		RID shape = TypeParam::ball(server);
		this->ball_body(server, space, shape, 0);
		server->step(1.0f / 60);
		server->flush_queries();
		EXPECT_EQ(server->get_process_info(PS::INFO_ACTIVE_OBJECTS), 0);
		server->init();
		server->init();
		server->step(1.0f / 60);
		server->flush_queries();
		EXPECT_EQ(server->get_process_info(PS::INFO_ACTIVE_OBJECTS), 1);
		server->finish();
		memdelete(server);
		EXPECT_TRUE(reports.empty()) << reports.last().error;
		if (round == 1) {
			EXPECT_EQ(Memory::get_static_mem_usage(), before);
		}
	}
	this->server = memnew(typename TypeParam::Server);
	this->server->init();
}

/* The counters tell of the last step over every active space; a server set
 * inactive steps nothing and keeps them. */
TYPED_TEST(ServerCore, ProcessInfoCountsTheLastStep) {
	typedef typename TypeParam::PS PS;
	auto *server = this->server;
	RID shape = TypeParam::ball(server);
	RID spaces[2];
	std::vector<RID> bodies;
	for (RID &space : spaces) {
		space = server->space_create();
		server->space_set_active(space, true);
		// Two overlapping balls: one pair, one island.
		bodies.push_back(this->ball_body(server, space, shape, 0));
		bodies.push_back(this->ball_body(server, space, shape, 0.5));
	}
	server->step(1.0f / 60);
	server->flush_queries();
	EXPECT_EQ(server->get_process_info(PS::INFO_ACTIVE_OBJECTS), 4);
	EXPECT_EQ(server->get_process_info(PS::INFO_ISLAND_COUNT), 2);
	EXPECT_GE(server->get_process_info(PS::INFO_COLLISION_PAIRS), 2);
	int pairs = server->get_process_info(PS::INFO_COLLISION_PAIRS);
	EXPECT_EQ(server->get_process_info(typename PS::ProcessInfo(3)), 0);

	server->space_set_active(spaces[1], false);
	server->set_active(false);
	server->step(1.0f / 60);
	EXPECT_EQ(server->get_process_info(PS::INFO_ACTIVE_OBJECTS), 4);
	EXPECT_EQ(server->get_process_info(PS::INFO_COLLISION_PAIRS), pairs);
	server->set_active(true);
	server->step(1.0f / 60);
	EXPECT_EQ(server->get_process_info(PS::INFO_ACTIVE_OBJECTS), 2);
	EXPECT_EQ(server->get_process_info(PS::INFO_ISLAND_COUNT), 1);
	for (RID body : bodies)
		server->free(body);
	for (RID space : spaces)
		server->free(space);
	server->free(shape);
}

/* A profiling debugger gets one frame per flush under the dimension's name:
 * each stage's label and seconds, then the flush's own time. */
TYPED_TEST(ServerCore, FlushHandsAProfilingFrame) {
	const char *const stages[] = { "integrate_forces", "generate_islands", "setup_constraints", "solve_constraints", "integrate_velocities", "flush_queries" };
	auto *server = this->server;
	RID space = server->space_create();
	server->space_set_active(space, true);
	ProfilingDebugger debugger;
	server->step(1.0f / 60);
	server->flush_queries();
	ASSERT_EQ(debugger.frames.size(), 1u);
	EXPECT_EQ(debugger.frames[0].first, StringName(TypeParam::profile_name));
	const Array &values = debugger.frames[0].second;
	ASSERT_EQ(values.size(), 12);
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(String(values[i * 2]), String(stages[i])) << i;
		EXPECT_EQ(values[i * 2 + 1].get_type(), Variant::REAL) << i;
		EXPECT_GE(double(values[i * 2 + 1]), 0.0) << i;
	}
	debugger.profiling = false;
	server->flush_queries();
	EXPECT_EQ(debugger.frames.size(), 1u);
	// An inactive server flushes nothing and hands no frame.
	debugger.profiling = true;
	server->set_active(false);
	server->flush_queries();
	EXPECT_EQ(debugger.frames.size(), 1u);
	server->set_active(true);
	server->free(space);
}

/* The pair store keeps the deepest pairs once full: a new pair replaces the
 * shallowest stored one when it is at least as deep; with no room asked for
 * it stores nothing. Depth is the distance between a pair's points. */
TYPED_TEST(ServerCore, ContactPairStoreKeepsTheDeepest) {
	typedef typename TypeParam::Vec Vec;
	const struct {
		int max;
		std::vector<real_t> depths; // fed in order
		std::vector<real_t> kept; // in slot order
	} rows[] = {
		{ 0, { 1, 2 }, {} },
		{ 3, { 1, 2 }, { 1, 2 } },
		{ 2, { 1, 3, 2 }, { 2, 3 } },
		{ 2, { 1, 3, 0.5 }, { 1, 3 } },
		{ 2, { 2, 1, 1 }, { 2, 1 } },
		{ 1, { 4, 5, 3, 6 }, { 6 } },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(testing::PrintToString(row.depths));
		Vec pairs[8];
		int count = 0;
		for (real_t depth : row.depths) {
			Vec a, b;
			b.x = depth;
			physics_store_contact_pair(pairs, row.max, count, a, b);
		}
		ASSERT_EQ(count, int(row.kept.size()));
		for (int i = 0; i < count; i++) {
			EXPECT_EQ(pairs[i * 2 + 0], Vec()) << i;
			EXPECT_EQ(pairs[i * 2 + 1].x, row.kept[i]) << i;
		}
	}
}

} // namespace
