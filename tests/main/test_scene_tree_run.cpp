/* The scene tree as the program's main loop, in one process from start-up to
 * clean-up: the empty project runs headless until a node asks to quit, and
 * every server handle the tree made (the root's world) is freed again, so no
 * server reports one left at its finish. */
#include <gtest/gtest.h>

#include "core/object_type_db.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "servers/physics_server.h"
#include "servers/visual_server.h"
#include "tests/main/startup_fixture.h"
#include "tests/support/report_capture.h"

namespace {

int quit_node_frames = 0;

/* Asks to end the run in its tenth idle frame. */
class QuitNode : public Node {
	OBJ_TYPE(QuitNode, Node);

public:
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_READY)
			set_process(true);
		if (p_what == NOTIFICATION_PROCESS && ++quit_node_frames == 10)
			get_tree()->quit();
	}
};

} // namespace

TEST(SceneTreeRun, EmptyProjectRunsUntilANodeQuits) {
	EXPECT_IN_BARE_PROCESS({
		OS_ServerTest os;
		std::vector<std::string> texts;
		uint64_t idle_frames = 0;
		int64_t fixed_passes = -1;
		bool world_made = false;
		{
			ReportCapture reports;
			ASSERT_EQ(startup_setup({ "-path", startup_fixture("empty_project") }), OK);
			ASSERT_TRUE(Main::start());
			SceneTree *tree = os.get_main_loop()->cast_to<SceneTree>();
			ASSERT_NE(tree, nullptr);
			Ref<World> world = tree->get_root()->get_world();
			world_made = world.is_valid() && world->get_space().is_valid() && world->get_scenario().is_valid() && world->get_sound_space().is_valid();
			world = Ref<World>();
			tree->get_root()->add_child(memnew(QuitNode));
			os.run();
			idle_frames = os.idle_frames;
			fixed_passes = tree->get_frame();
			EXPECT_EQ(tree->get_root(), nullptr); // finish took the scene down
			Main::cleanup();
			texts = reports.texts();
		}
		EXPECT_TRUE(world_made);
		// The quit is seen by the next fixed step, which ends the run after
		// its frame's idle half; the OS does not count that step as done.
		EXPECT_EQ(quit_node_frames, (int)idle_frames);
		EXPECT_GT(idle_frames, 10u);
		EXPECT_LE(idle_frames, 12u);
		EXPECT_EQ(fixed_passes, (int64_t)os.fixed_frames + 1);
		EXPECT_EQ(texts, std::vector<std::string>());
		EXPECT_EQ(VisualServer::get_singleton(), nullptr);
		EXPECT_EQ(PhysicsServer::get_singleton(), nullptr);
	});
}
