/* The monitors: names, the table of sources with the servers of this build
 * and without them, the out-of-range answers, the node count of a scene
 * tree, and the script-facing method and constants with their order. */
#include <gtest/gtest.h>

#include <map>

#include "core/object_type_db.h"
#include "core/variant.h"
#include "main/performance.h"
#include "scene/main/node.h"
#include "scene/main/scene_main_loop.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/visual/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/support/report_capture.h"
#include "tests/support/software_servers.h"
#include "tests/support/test_os.h"

namespace {

struct PerformanceFixture : testing::Test {
	Performance *perf = nullptr;
	void SetUp() override { perf = memnew(Performance); }
	void TearDown() override { memdelete(perf); }
};

} // namespace

TEST_F(PerformanceFixture, NamesFollowTheTable) {
	const struct {
		int monitor;
		const char *name;
	} rows[] = {
		{ 0, "time/fps" },
		{ 7, "memory/msg_buf_max" },
		{ 10, "object/nodes" },
		{ 16, "raster/draw_calls" },
		{ 17, "video/video_mem" },
		{ 18, "video/texure_mem" },
		{ 20, "video/video_mem_max" },
		{ 23, "physics_2d/islands" },
		{ 26, "physics_3d/islands" },
	};
	ReportCapture reports;
	for (const auto &row : rows)
		EXPECT_EQ(perf->get_monitor_name((Performance::Monitor)row.monitor), row.name) << row.monitor;
	EXPECT_TRUE(reports.empty());
}

TEST_F(PerformanceFixture, OutOfRangeMonitors) {
	ReportCapture reports;
	for (int m : { 27, -1, 1000 }) {
		EXPECT_EQ(perf->get_monitor((Performance::Monitor)m), 0.0f) << m;
	}
	EXPECT_TRUE(reports.empty());
	for (int m : { 27, -1 }) {
		reports.clear();
		EXPECT_EQ(perf->get_monitor_name((Performance::Monitor)m), "") << m;
		ASSERT_EQ(reports.count(), 1u);
		EXPECT_EQ(reports.last().error, "Index p_monitor out of size (MONITOR_MAX).");
		EXPECT_EQ(reports.last().function, "get_monitor_name");
		EXPECT_EQ(reports.last().file, "main/performance.cpp");
	}
}

// Before the main loop's first second: no process times, the OS's initial
// frame rate of 1; the dynamic pool's available figure, not a peak.
TEST_F(PerformanceFixture, ReadingsBeforeTheFirstInterval) {
	EXPECT_EQ(perf->get_monitor(Performance::TIME_FPS), 1.0f);
	EXPECT_EQ(perf->get_monitor(Performance::TIME_PROCESS), 0.0f);
	EXPECT_EQ(perf->get_monitor(Performance::TIME_FIXED_PROCESS), 0.0f);
	EXPECT_EQ(perf->get_monitor(Performance::MEMORY_DYNAMIC_MAX), 4294967296.0f);
	EXPECT_EQ(perf->get_monitor(Performance::MEMORY_STATIC), 0.0f);
	EXPECT_EQ(perf->get_monitor(Performance::MEMORY_STATIC_MAX), 0.0f);
	EXPECT_EQ(perf->get_monitor(Performance::OBJECT_COUNT), (float)ObjectDB::get_object_count());
	EXPECT_GT(perf->get_monitor(Performance::OBJECT_COUNT), 0.0f); // the monitor itself
	perf->set_process_time(0.25f);
	perf->set_fixed_process_time(0.5f);
	EXPECT_EQ(perf->get_monitor(Performance::TIME_PROCESS), 0.25f);
	EXPECT_EQ(perf->get_monitor(Performance::TIME_FIXED_PROCESS), 0.5f);
}

// Every server monitor reads 0 with the servers of this build, and 0 while
// the server does not exist.
TEST_F(PerformanceFixture, ServerMonitorsReadZero) {
	for (int m = Performance::RENDER_OBJECTS_IN_FRAME; m < Performance::MONITOR_MAX; m++)
		EXPECT_EQ(perf->get_monitor((Performance::Monitor)m), 0.0f) << m;

	RasterizerDummy *rasterizer = memnew(RasterizerDummy);
	VisualServerRaster *vs = memnew(VisualServerRaster(rasterizer));
	PhysicsServerSW *ps = memnew(PhysicsServerSW);
	Physics2DServerSW *ps2d = memnew(Physics2DServerSW);
	for (int m = Performance::RENDER_OBJECTS_IN_FRAME; m < Performance::MONITOR_MAX; m++)
		EXPECT_EQ(perf->get_monitor((Performance::Monitor)m), 0.0f) << m;
	memdelete(ps2d);
	memdelete(ps);
	memdelete(vs);
	memdelete(rasterizer);
}

// The node count is the scene tree's; any other main loop counts no nodes.
TEST_F(PerformanceFixture, NodeCountComesFromTheSceneTree) {
	EXPECT_EQ(perf->get_monitor(Performance::OBJECT_NODE_COUNT), 0.0f);

	SoftwareServers servers; // the root viewport makes its server objects
	SceneTree *tree = memnew(SceneTree);
	test_os()->set_main_loop(tree);
	tree->init();
	EXPECT_EQ(perf->get_monitor(Performance::OBJECT_NODE_COUNT), (float)tree->get_node_count());
	EXPECT_EQ(perf->get_monitor(Performance::OBJECT_NODE_COUNT), 1.0f); // the root
	Node *scene = memnew(Node);
	scene->add_child(memnew(Node));
	tree->add_current_scene(scene);
	EXPECT_EQ(perf->get_monitor(Performance::OBJECT_NODE_COUNT), 3.0f);
	tree->finish();
	test_os()->set_main_loop(nullptr);
	memdelete(tree);

	MainLoop *plain = memnew(MainLoop);
	test_os()->set_main_loop(plain);
	EXPECT_EQ(perf->get_monitor(Performance::OBJECT_NODE_COUNT), 0.0f);
	test_os()->set_main_loop(nullptr);
	memdelete(plain);
}

// Scripts call "get_monitor" (the other operations are not bound) and read
// the 28 constants.
TEST_F(PerformanceFixture, ScriptFacingMethodAndConstants) {
	Variant::CallError ce;
	Variant arg = (int)Performance::TIME_FPS;
	const Variant *args[] = { &arg };
	Variant r = perf->call("get_monitor", args, 1, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(r.get_type(), Variant::REAL);
	EXPECT_EQ((float)r, 1.0f);
	EXPECT_EQ(ObjectTypeDB::get_method("Performance", "get_monitor_name"), nullptr);
	EXPECT_EQ(ObjectTypeDB::get_method("Performance", "set_process_time"), nullptr);

	// The class's list comes in the interned names' order, so it is compared
	// as a table of names and values.
	List<String> constants;
	ObjectTypeDB::get_integer_constant_list("Performance", &constants, true);
	std::map<std::string, int> got;
	for (const List<String>::Element *E = constants.front(); E; E = E->next())
		got[E->get().utf8().get_data()] = ObjectTypeDB::get_integer_constant("Performance", E->get());
	const std::map<std::string, int> expected = { { "TIME_FPS", 0 }, { "TIME_PROCESS", 1 }, { "TIME_FIXED_PROCESS", 2 },
		{ "MEMORY_STATIC", 3 }, { "MEMORY_DYNAMIC", 4 }, { "MEMORY_STATIC_MAX", 5 }, { "MEMORY_DYNAMIC_MAX", 6 },
		{ "MEMORY_MESSAGE_BUFFER_MAX", 7 }, { "OBJECT_COUNT", 8 }, { "OBJECT_RESOURCE_COUNT", 9 },
		{ "OBJECT_NODE_COUNT", 10 }, { "RENDER_OBJECTS_IN_FRAME", 11 }, { "RENDER_VERTICES_IN_FRAME", 12 },
		{ "RENDER_MATERIAL_CHANGES_IN_FRAME", 13 }, { "RENDER_SHADER_CHANGES_IN_FRAME", 14 },
		{ "RENDER_SURFACE_CHANGES_IN_FRAME", 15 }, { "RENDER_DRAW_CALLS_IN_FRAME", 16 },
		{ "RENDER_VIDEO_MEM_USED", 17 }, { "RENDER_TEXTURE_MEM_USED", 18 }, { "RENDER_VERTEX_MEM_USED", 19 },
		{ "RENDER_USAGE_VIDEO_MEM_TOTAL", 20 }, { "PHYSICS_2D_ACTIVE_OBJECTS", 21 },
		{ "PHYSICS_2D_COLLISION_PAIRS", 22 }, { "PHYSICS_2D_ISLAND_COUNT", 23 }, { "PHYSICS_3D_ACTIVE_OBJECTS", 24 },
		{ "PHYSICS_3D_COLLISION_PAIRS", 25 }, { "PHYSICS_3D_ISLAND_COUNT", 26 }, { "MONITOR_MAX", 27 } };
	EXPECT_EQ(got, expected);
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("Performance", "RENDER_USAGE_VIDEO_MEM_TOTAL"), 20);
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("Performance", "RENDER_VIDEO_MEM_USED"), 17);
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("Performance", "MONITOR_MAX"), 27);
	// the remote debugger reads MONITOR_MAX as a property of the object
	EXPECT_EQ((int)perf->get("MONITOR_MAX"), 27);
}
