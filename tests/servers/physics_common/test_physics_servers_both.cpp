// What the 2D and the 3D physics servers do alike, written once and run for
// both: freeing bodies named in other bodies' exception lists, a change
// between two override modes of an area, the query flush when a callback
// deactivates or frees a space or frees an object the flush has not reached,
// the note finish gives of what callers left, and the destructor freeing it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/os/memory.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "tests/servers/physics_common/server_both_fixture.h"
#include "tests/support/print_capture.h"
#include "tests/support/report_capture.h"

namespace {

/* Each dimension's server, under the names the tests use. */
struct Dim2 {
	typedef Physics2DServerSW Server;
	typedef Physics2DServer PS;
	static constexpr const char *server_name = "Physics2DServer";
	// A space and its default area.
	static constexpr int objects_of_a_space = 2;
	static RID ball(Server *p_server) {
		RID shape = p_server->shape_create(PS::SHAPE_CIRCLE);
		p_server->shape_set_data(shape, 1.0);
		return shape;
	}
	static RID pin(Server *p_server, RID p_a, RID p_b) { return p_server->pin_joint_create(Vector2(), p_a, p_b); }
};

struct Dim3 {
	typedef PhysicsServerSW Server;
	typedef PhysicsServer PS;
	static constexpr const char *server_name = "PhysicsServer";
	// A space, its default area and its static body.
	static constexpr int objects_of_a_space = 3;
	static RID ball(Server *p_server) {
		RID shape = p_server->shape_create(PS::SHAPE_SPHERE);
		p_server->shape_set_data(shape, 1.0);
		return shape;
	}
	static RID pin(Server *p_server, RID p_a, RID p_b) { return p_server->joint_create_pin(p_a, Vector3(), p_b, Vector3()); }
};

template <typename D>
struct PhysicsServers : ServerBoth<D> {
	using ServerBoth<D>::server;
	std::vector<RID> exceptions_of(RID p_body) {
		List<RID> list;
		server->body_get_collision_exceptions(p_body, &list);
		std::vector<RID> out;
		for (const List<RID>::Element *E = list.front(); E; E = E->next())
			out.push_back(E->get());
		return out;
	}
};

typedef testing::Types<Dim2, Dim3> Dims;
TYPED_TEST_SUITE(PhysicsServers, Dims, ServerNames);

/* A freed body leaves every other body's exception list, whichever side
 * named it; removing an exception by hand first leaves nothing behind. */
TYPED_TEST(PhysicsServers, FreedBodiesLeaveOtherExceptionLists) {
	auto *server = this->server;
	RID a = server->body_create();
	RID b = server->body_create();
	RID c = server->body_create();
	RID area = server->area_create();
	server->body_add_collision_exception(a, b);
	server->body_add_collision_exception(c, b);
	server->body_add_collision_exception(b, a);
	server->body_add_collision_exception(a, c);
	server->body_add_collision_exception(b, b);
	server->body_add_collision_exception(c, area);
	server->body_remove_collision_exception(a, c);

	server->free(b);
	EXPECT_TRUE(this->exceptions_of(a).empty());
	EXPECT_EQ(this->exceptions_of(c), std::vector<RID>{ area });

	server->body_add_collision_exception(a, c);
	server->free(a);
	EXPECT_EQ(this->exceptions_of(c), std::vector<RID>{ area });
	ReportCapture reports;
	for (RID r : { c, area })
		server->free(r);
	EXPECT_TRUE(reports.empty());
}

/* A change between two enabled override modes is stored and answered, as
 * are the changes from and to disabled. */
TYPED_TEST(PhysicsServers, AreaOverrideModeChangesAreStored) {
	typedef typename TypeParam::PS PS;
	auto *server = this->server;
	RID space = server->space_create();
	RID area = server->area_create();
	server->area_set_space(area, space);
	const typename PS::AreaSpaceOverrideMode modes[] = {
		PS::AREA_SPACE_OVERRIDE_COMBINE,
		PS::AREA_SPACE_OVERRIDE_REPLACE,
		PS::AREA_SPACE_OVERRIDE_COMBINE_REPLACE,
		PS::AREA_SPACE_OVERRIDE_REPLACE_COMBINE,
		PS::AREA_SPACE_OVERRIDE_DISABLED,
		PS::AREA_SPACE_OVERRIDE_REPLACE,
	};
	for (typename PS::AreaSpaceOverrideMode mode : modes) {
		server->area_set_space_override_mode(area, mode);
		EXPECT_EQ(server->area_get_space_override_mode(area), mode);
	}
	server->free(area);
	server->free(space);
}

/* The flush serves each active space's queue once though a callback takes a
 * space out of the active set or frees it: a space taken out before its turn
 * is skipped, one taken out during its own turn is still served in full and
 * the flush goes on to the next. */
TYPED_TEST(PhysicsServers, FlushSurvivesCallbacksThatDropSpaces) {
	typedef typename TypeParam::PS PS;
	const struct {
		const char *name;
		bool own_space; // else the other space
		bool free_it; // else deactivate it
		int calls;
	} rows[] = {
		{ "deactivates its own space", true, false, 2 },
		{ "deactivates the other space", false, false, 1 },
		{ "frees the other space", false, true, 1 },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		auto *server = this->server;
		ReportCapture reports;
		int calls = 0;
		bool acted = false;
		bool freed[2] = {};
		RID spaces[2];
		RID bodies[2];
		CallReceiver *receivers[2];
		for (int i = 0; i < 2; i++) {
			receivers[i] = memnew(CallReceiver);
			receivers[i]->calls = &calls;
			// Whichever body is served first acts, once.
			receivers[i]->action = [&, i]() {
				if (acted)
					return;
				acted = true;
				int target = row.own_space ? i : 1 - i;
				if (row.free_it) {
					server->free(spaces[target]);
					freed[target] = true;
				} else {
					server->space_set_active(spaces[target], false);
				}
			};
			spaces[i] = server->space_create();
			server->space_set_active(spaces[i], true);
			bodies[i] = server->body_create(PS::BODY_MODE_RIGID);
			server->body_set_space(bodies[i], spaces[i]);
			server->body_set_force_integration_callback(bodies[i], receivers[i], "on_call");
		}
		server->step(1.0f / 60);
		server->flush_queries();
		EXPECT_EQ(calls, row.calls);
		EXPECT_TRUE(reports.empty()) << reports.last().error;
		for (int i = 0; i < 2; i++) {
			server->free(bodies[i]);
			if (!freed[i])
				server->free(spaces[i]);
			memdelete(receivers[i]);
		}
		EXPECT_TRUE(reports.empty()) << reports.last().error;
	}
}

/* A callback that frees the space being flushed ends that space's flush: no
 * object is served after it. One that frees a body or an area the flush has
 * not reached yet takes it out of the flush: it is never served. The first
 * object of the acting kind to be served frees the row's target; every
 * object is the sort the flush serves (a body with a force-integration
 * callback, an area with a monitor callback, all overlapping). */
TYPED_TEST(PhysicsServers, FlushStopsAtObjectsACallbackFrees) {
	enum {
		BODY_A,
		BODY_B,
		AREA_A,
		AREA_B,
		OBJECT_COUNT
	};
	// The targets besides the objects: the space, or the actor's other one
	// of its kind.
	const int SPACE = OBJECT_COUNT, OTHER = -1;
	const struct {
		const char *name;
		bool area_acts; // else a body acts
		int target; // unreached by the flush when the actor is served
	} rows[] = {
		{ "a body frees its space", false, SPACE },
		{ "a body frees the other body", false, OTHER },
		{ "a body frees an area", false, AREA_B },
		{ "an area frees its space", true, SPACE },
		{ "an area frees the other area", true, OTHER },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		auto *server = this->server;
		ReportCapture reports;
		RID space = server->space_create();
		server->space_set_active(space, true);
		RID shape = TypeParam::ball(server);
		RID objects[OBJECT_COUNT];
		bool freed[OBJECT_COUNT + 1] = {};
		std::vector<int> served;
		int calls[OBJECT_COUNT] = {};
		int actor = -1;
		CallReceiver *receivers[OBJECT_COUNT];
		for (int i = 0; i < OBJECT_COUNT; i++) {
			bool is_area = i >= AREA_A;
			receivers[i] = memnew(CallReceiver);
			receivers[i]->calls = &calls[i];
			receivers[i]->action = [&, i, is_area]() {
				served.push_back(i);
				if (actor != -1 || is_area != row.area_acts)
					return;
				actor = i;
				int target = row.target == OTHER ? (i ^ 1) : row.target;
				server->free(target == SPACE ? space : objects[target]);
				freed[target] = true;
			};
			objects[i] = this->watched(is_area, shape, space, receivers[i]);
		}
		// The areas see the bodies from the second step on.
		for (int frame = 0; frame < 3; frame++) {
			server->step(1.0f / 60);
			server->flush_queries();
		}
		if (actor == -1) {
			ADD_FAILURE() << "no callback was served";
		} else if (row.target == SPACE) {
			EXPECT_EQ(served.back(), actor);
		} else {
			EXPECT_EQ(std::count(served.begin(), served.end(), row.target == OTHER ? (actor ^ 1) : row.target), 0);
		}
		// Also a space freed while its areas overlap bodies: an area leaving
		// it is no longer queued there again by the exits it raises.
		EXPECT_TRUE(reports.empty()) << reports.last().error;
		for (int i = 0; i < OBJECT_COUNT; i++) {
			if (!freed[i])
				server->free(objects[i]);
			memdelete(receivers[i]);
		}
		server->free(shape);
		if (!freed[SPACE])
			server->free(space);
		EXPECT_TRUE(reports.empty()) << reports.last().error;
	}
}

/* finish tells of the handles callers left, as a plain line in verbose mode
 * only; it is no error. */
TYPED_TEST(PhysicsServers, FinishTellsOfOwnedHandlesWhenVerbose) {
	for (bool verbose : { false, true }) {
		SCOPED_TRACE(verbose);
		auto *server = this->server;
		RID space = server->space_create();
		RID body = server->body_create();
		server->body_set_space(body, space);
		ReportCapture reports;
		PrintCapture prints;
		{
			VerboseOutput output(verbose);
			server->finish();
		}
		EXPECT_TRUE(reports.empty());
		std::vector<std::string> expected;
		if (verbose)
			expected = { std::string(TypeParam::server_name) + ": " + std::to_string(TypeParam::objects_of_a_space + 1) + " RIDs still owned at finish." };
		EXPECT_EQ(prints.lines, expected);
		server->init();
		server->free(body);
		server->free(space);
		EXPECT_TRUE(reports.empty());
	}
}

/* The destructor frees whatever callers left in the tables: shapes, spaces
 * with their own objects, bodies with shapes in an active space, areas and
 * joints. The first round lets the engine make its lasting records (the
 * settings the spaces read); the second must give all its memory back. */
TYPED_TEST(PhysicsServers, DestructorFreesWhatCallersLeft) {
	typedef typename TypeParam::PS PS;
	this->server->finish();
	memdelete(this->server);
	this->server = nullptr;
	for (int round = 0; round < 2; round++) {
		SCOPED_TRACE(round);
		ReportCapture reports;
		size_t before = Memory::get_static_mem_usage();
		typename TypeParam::Server *server = memnew(typename TypeParam::Server);
		server->init();
		RID space = server->space_create();
		server->space_set_active(space, true);
		RID shape = TypeParam::ball(server);
		RID bodies[2];
		for (RID &body : bodies) {
			body = server->body_create(PS::BODY_MODE_RIGID);
			server->body_add_shape(body, shape);
			server->body_set_space(body, space);
		}
		server->body_add_collision_exception(bodies[0], bodies[1]);
		RID area = server->area_create();
		server->area_add_shape(area, shape);
		server->area_set_space(area, space);
		TypeParam::pin(server, bodies[0], bodies[1]);
		server->body_create(); // in no space
		server->step(1.0f / 60);
		server->flush_queries();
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

} // namespace
