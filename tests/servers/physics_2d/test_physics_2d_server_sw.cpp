// The 2D physics server's frame: the direct-state window under each thread
// model, spaces made active and inactive, the space parameters through the
// server, the process counters, the "physics_2d" profiling frame, freeing a
// space with its objects, and the reports for unknown spaces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/globals.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "tests/support/print_capture.h"
#include "tests/support/profiling_debugger.h"
#include "tests/support/report_capture.h"

namespace {

typedef Physics2DServer PS;

/* A server made and initialised as start-up does, taken down at the end. */
struct Server {
	Physics2DServerSW *server;
	Server() {
		server = memnew(Physics2DServerSW);
		server->init();
	}
	~Server() {
		server->finish();
		memdelete(server);
	}
	Physics2DServerSW *operator->() { return server; }
};

/* Whether scripts reach a space's direct state at each point of the frame:
 * the multi-threaded model allows it only between sync and end_sync (a step
 * also closes the window); the others at any time. */
TEST(Physics2DServerSW, DirectStateWindowByThreadModel) {
	ASSERT_EQ(Globals::get_singleton(), nullptr);
	enum Call { NONE,
		SYNC,
		FLUSH,
		END_SYNC,
		STEP };
	const Call frame[] = { NONE, SYNC, FLUSH, END_SYNC, SYNC, STEP };
	const struct {
		const char *name;
		Variant model; // NIL: no setting
		bool reachable[6];
	} rows[] = {
		{ "no setting", Variant(), { true, true, true, true, true, true } },
		{ "single-unsafe", 0, { true, true, true, true, true, true } },
		{ "single-safe", 1, { true, true, true, true, true, true } },
		{ "multi-threaded", 2, { false, true, true, false, true, false } },
		{ "multi-threaded as text", "2", { false, true, true, false, true, false } },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		Globals globals;
		if (row.model.get_type() != Variant::NIL)
			globals.set("physics_2d/thread_model", row.model);
		Server server;
		RID space = server->space_create();
		server->space_set_active(space, true);
		for (int i = 0; i < 6; i++) {
			SCOPED_TRACE(i);
			switch (frame[i]) {
				case NONE:
					break;
				case SYNC:
					server->sync();
					break;
				case FLUSH:
					server->flush_queries();
					break;
				case END_SYNC:
					server->end_sync();
					break;
				case STEP:
					server->step(1.0f / 60);
					break;
			}
			ReportCapture reports;
			Physics2DDirectSpaceState *state = server->space_get_direct_state(space);
			EXPECT_EQ(state != nullptr, row.reachable[i]);
			if (!row.reachable[i]) {
				EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Method/Function Failed, returning: __null" });
			}
		}
		// The model registers no default of its own.
		EXPECT_EQ(globals.has("physics_2d/thread_model"), row.model.get_type() != Variant::NIL);
		server->free(space);
	}
}

TEST(Physics2DServerSW, SpacesActiveParametersAndFreeing) {
	Server server;
	RID a = server->space_create();
	RID b = server->space_create();
	EXPECT_FALSE(server->space_is_active(a));
	server->space_set_active(a, true);
	server->space_set_active(a, true);
	EXPECT_TRUE(server->space_is_active(a));
	EXPECT_FALSE(server->space_is_active(b));
	server->space_set_active(a, false);
	server->space_set_active(a, false);
	EXPECT_FALSE(server->space_is_active(a));

	EXPECT_EQ(server->space_get_param(a, PS::SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_TRESHOLD), 2.0f);
	EXPECT_EQ(server->space_get_param(a, PS::SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_TRESHOLD), float(0.13962634015954636));
	server->space_set_param(a, PS::SPACE_PARAM_CONTACT_MAX_SEPARATION, 4);
	EXPECT_EQ(server->space_get_param(a, PS::SPACE_PARAM_CONTACT_MAX_SEPARATION), 4);
	EXPECT_EQ(server->space_get_param(b, PS::SPACE_PARAM_CONTACT_MAX_SEPARATION), 1.5f);
	server->space_set_debug_contacts(a, 4);
	server->space_set_active(a, true);
	server->step(1.0f / 60);
	EXPECT_EQ(server->space_get_contact_count(a), 0);
	EXPECT_EQ(server->space_get_contacts(a).size(), 4);

	// Freed with what it holds (its default area); a freed space is neither
	// stepped nor flushed, and nothing is left owned at finish.
	server->free(a);
	server->free(b);
	server->step(1.0f / 60);
	server->flush_queries();
	ReportCapture reports;
	PrintCapture prints;
	{
		VerboseOutput output(true);
		server->finish();
	}
	EXPECT_TRUE(reports.empty()) << reports.last().error;
	EXPECT_TRUE(prints.lines.empty());
	server->init();

	reports.clear();
	server->space_set_active(a, true);
	EXPECT_FALSE(server->space_is_active(a));
	server->space_set_param(a, PS::SPACE_PARAM_CONTACT_MAX_SEPARATION, 1);
	EXPECT_EQ(server->space_get_param(a, PS::SPACE_PARAM_CONTACT_MAX_SEPARATION), 0);
	EXPECT_EQ(server->space_get_direct_state(a), nullptr);
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{
	                                   "Condition ' !elem ' is true. returned: __null",
	                                   "Condition ' !space ' is true.",
	                                   "Condition ' !elem ' is true. returned: __null",
	                                   "Condition ' !space ' is true. returned: false",
	                                   "Condition ' !elem ' is true. returned: __null",
	                                   "Condition ' !space ' is true.",
	                                   "Condition ' !elem ' is true. returned: __null",
	                                   "Condition ' !space ' is true. returned: 0",
	                                   "Condition ' !elem ' is true. returned: __null",
	                                   "Condition ' !space ' is true. returned: __null",
	                           }));
}

TEST(Physics2DServerSW, ProcessInformation) {
	Server server;
	RID a = server->space_create();
	RID b = server->space_create();
	server->space_set_active(a, true);
	server->space_set_active(b, true);
	server->step(1.0f / 60);
	for (PS::ProcessInfo info : { PS::INFO_ACTIVE_OBJECTS, PS::INFO_COLLISION_PAIRS, PS::INFO_ISLAND_COUNT, PS::ProcessInfo(3) })
		EXPECT_EQ(server->get_process_info(info), 0);
	// Inactive, the server neither steps nor closes the window.
	server->set_active(false);
	server->sync();
	server->step(1.0f / 60);
	EXPECT_NE(server->space_get_direct_state(a), nullptr);
	server->set_active(true);
	server->free(a);
	server->free(b);
}

/* While the debugger profiles, each flush hands it one "physics_2d" frame:
 * the five phase totals of the active spaces and the flush's own time. */
TEST(Physics2DServerSW, ProfilingFrame) {
	Server server;
	RID a = server->space_create();
	RID b = server->space_create();
	server->space_set_active(a, true);
	server->space_set_active(b, true);
	{
		ProfilingDebugger debugger;
		server->step(1.0f / 60);
		server->flush_queries();
		ASSERT_EQ(debugger.frames.size(), 1u);
		EXPECT_EQ(String(debugger.frames[0].first), "physics_2d");
		const Array &values = debugger.frames[0].second;
		const char *labels[] = { "integrate_forces", "generate_islands", "setup_constraints", "solve_constraints", "integrate_velocities", "flush_queries" };
		ASSERT_EQ(values.size(), 12);
		for (int i = 0; i < 6; i++) {
			SCOPED_TRACE(labels[i]);
			EXPECT_EQ(values[i * 2].get_type(), Variant::STRING);
			EXPECT_EQ(String(values[i * 2]), labels[i]);
			EXPECT_EQ(values[i * 2 + 1].get_type(), Variant::REAL);
			// The phases now run (over empty spaces): only their sign is
			// certain on a busy machine.
			EXPECT_GE(double(values[i * 2 + 1]), 0.0);
		}

		debugger.profiling = false;
		server->flush_queries();
		server->set_active(false);
		debugger.profiling = true;
		server->flush_queries();
		EXPECT_EQ(debugger.frames.size(), 1u);
		server->set_active(true);
	}
	server->flush_queries(); // no debugger
	server->free(a);
	server->free(b);
}

} // namespace
