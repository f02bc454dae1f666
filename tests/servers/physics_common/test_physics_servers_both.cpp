// What the 2D and the 3D physics servers do alike, written once and run for
// both: freeing bodies named in other bodies' exception lists and the note
// finish gives of what callers left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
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
};

struct Dim3 {
	typedef PhysicsServerSW Server;
	typedef PhysicsServer PS;
	static constexpr const char *server_name = "PhysicsServer";
	// A space, its default area and its static body.
	static constexpr int objects_of_a_space = 3;
};

template <typename D>
struct PhysicsServers : testing::Test {
	typename D::Server *server = nullptr;
	void SetUp() override {
		server = memnew(typename D::Server);
		server->init();
	}
	void TearDown() override {
		server->finish();
		memdelete(server);
	}
	std::vector<RID> exceptions_of(RID p_body) {
		List<RID> list;
		server->body_get_collision_exceptions(p_body, &list);
		std::vector<RID> out;
		for (const List<RID>::Element *E = list.front(); E; E = E->next())
			out.push_back(E->get());
		return out;
	}
};

struct DimNames {
	template <typename D>
	static std::string GetName(int) { return D::server_name; }
};

typedef testing::Types<Dim2, Dim3> Dims;
TYPED_TEST_SUITE(PhysicsServers, Dims, DimNames);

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

} // namespace
