// The tree's scene-tree reporter behind the remote debugger: an editor on
// loopback asks with "request_scene_tree" and receives "message:scene_tree",
// four values per node in depth-first order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/message_queue.h"
#include "core/os/os.h"
#include "core/script_debugger_remote.h"
#include "scene/main/node.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "tests/core/debugger_editor.h"

using namespace debugger_editor;

TEST(SceneTreeRemoteDebugger, EditorAsksForTheTree) {
	MessageQueue *own_queue = MessageQueue::get_singleton() ? nullptr : memnew(MessageQueue);
	register_scene_types();
	Editor editor(R"({"send": [["request_scene_tree"], ["breakpoint", "res://done.kx", 1, true]]})");
	std::string expected;
	{
		ScriptDebuggerRemote debugger;
		ASSERT_EQ(debugger.connect_to_host("127.0.0.1", editor.port), OK);
		SceneTree *tree = memnew(SceneTree); // registers its reporter with the debugger
		tree->init();
		Node *child = memnew(Node);
		child->set_name("Child");
		tree->get_root()->add_child(child);
		expected = "[0, \"root\", \"Viewport\", " + std::to_string(tree->get_root()->get_instance_ID()) + ", 1, \"Child\", \"Node\", " +
		        std::to_string(child->get_instance_ID()) + "]";

		for (int i = 0; i < 500 && !debugger.is_breakpoint(1, StringName("res://done.kx")); i++) {
			debugger.idle_poll();
			OS::get_singleton()->delay_usec(10000);
		}
		debugger.idle_poll(); // the message goes out with the next flush
		MessageQueue::get_singleton()->flush();
		tree->finish();
		memdelete(tree);
	}
	EXPECT_EQ(lines_named(editor.finish(), "message:scene_tree"), std::vector<std::string>{ expected });
	if (own_queue)
		memdelete(own_queue);
}
