// SceneTree as scripts see it and its scene changes: the method names with
// their argument counts, a change that waits for the message-queue flush,
// reloading, and the refusals.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/message_queue.h"
#include "core/method_bind.h"
#include "core/object_type_db.h"
#include "scene/main/node.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "scene/resources/packed_scene.h"
#include "tests/support/report_capture.h"

namespace {

class SceneTreeScript : public testing::Test {
protected:
	SceneTree *tree = nullptr;
	MessageQueue *own_queue = nullptr;

	void SetUp() override {
		if (!MessageQueue::get_singleton())
			own_queue = memnew(MessageQueue);
		register_scene_types();
		tree = memnew(SceneTree);
		tree->init();
	}
	void TearDown() override {
		MessageQueue::get_singleton()->flush();
		tree->finish();
		memdelete(tree);
		if (own_queue)
			memdelete(own_queue);
	}
};

} // namespace

TEST_F(SceneTreeScript, MethodsMatchTheRegisteredTable) {
	const std::pair<const char *, int> rows[] = {
		{ "notify_group", 3 },
		{ "set_group", 4 },
		{ "get_nodes_in_group", 1 },
		{ "get_root", 0 },
		{ "has_group", 1 },
		{ "set_auto_accept_quit", 1 },
		{ "set_editor_hint", 1 },
		{ "is_editor_hint", 0 },
		{ "set_debug_collisions_hint", 1 },
		{ "is_debugging_collisions_hint", 0 },
		{ "set_debug_navigation_hint", 1 },
		{ "is_debugging_navigation_hint", 0 },
		{ "set_pause", 1 },
		{ "is_paused", 0 },
		{ "set_input_as_handled", 0 },
		{ "create_timer", 1 },
		{ "get_node_count", 0 },
		{ "get_frame", 0 },
		{ "quit", 0 },
		{ "set_screen_stretch", 3 },
		{ "queue_delete", 1 },
		{ "call_group", 3 },
		{ "set_current_scene", 1 },
		{ "get_current_scene", 0 },
		{ "change_scene", 1 },
		{ "change_scene_to", 1 },
		{ "reload_current_scene", 0 },
		{ "_change_scene", 1 },
		{ "set_network_peer", 1 },
		{ "is_network_server", 0 },
		{ "get_network_unique_id", 0 },
		{ "set_refuse_new_network_connections", 1 },
		{ "is_refusing_new_network_connections", 0 },
		{ "_network_peer_connected", 1 },
		{ "_network_peer_disconnected", 1 },
		{ "_connected_to_server", 0 },
		{ "_connection_failed", 0 },
		{ "_server_disconnected", 0 },
	};
	std::set<std::string> expected;
	for (const auto &row : rows) {
		SCOPED_TRACE(row.first);
		expected.insert(row.first);
		MethodBind *mb = ObjectTypeDB::get_method("SceneTree", row.first);
		ASSERT_NE(mb, nullptr);
		EXPECT_EQ(mb->get_argument_count(), row.second);
		EXPECT_EQ(mb->get_default_argument_count(), 0);
	}
	List<MethodInfo> list;
	ObjectTypeDB::get_method_list("SceneTree", &list, true);
	std::set<std::string> registered;
	for (const List<MethodInfo>::Element *E = list.front(); E; E = E->next())
		registered.insert(String(E->get().name).utf8().get_data());
	EXPECT_EQ(registered, expected);

	List<MethodInfo> signals;
	ObjectTypeDB::get_signal_list("SceneTree", &signals, true);
	EXPECT_EQ(signals.size(), 12);
	List<String> constants;
	ObjectTypeDB::get_integer_constant_list("SceneTree", &constants, true);
	EXPECT_EQ(constants.size(), 11);
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("SceneTree", "STRETCH_ASPECT_KEEP_HEIGHT"), 3);
}

TEST_F(SceneTreeScript, SceneChangesAtTheFlushAndReloads) {
	Node *first = memnew(Node);
	first->set_name("First");
	tree->add_current_scene(first);

	Node *model = memnew(Node);
	model->set_name("Second");
	Ref<PackedScene> packed = memnew(PackedScene);
	ASSERT_EQ(packed->pack(model), OK);
	memdelete(model);

	EXPECT_EQ(int(tree->call("change_scene_to", packed)), OK);
	EXPECT_EQ(tree->get_current_scene(), first); // the old scene until the flush
	MessageQueue::get_singleton()->flush();
	Node *second = tree->get_current_scene();
	ASSERT_NE(second, nullptr);
	EXPECT_EQ(String(second->get_name()), "Second");
	EXPECT_EQ(second->get_parent(), tree->get_root());
	EXPECT_EQ(tree->get_root()->get_child_count(), 1);

	// Not loaded from a file: nothing to reload from.
	EXPECT_EQ(tree->reload_current_scene(), ERR_CANT_OPEN);
	EXPECT_EQ(tree->change_scene("res://missing_scene_h42.tscn"), ERR_CANT_OPEN);

	// An invalid packed scene clears the current scene.
	EXPECT_EQ(tree->change_scene_to(Ref<PackedScene>()), OK);
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(tree->get_current_scene(), nullptr);
	EXPECT_EQ(tree->get_root()->get_child_count(), 0);

	ReportCapture reports;
	EXPECT_EQ(tree->reload_current_scene(), ERR_UNCONFIGURED);
	Node *stray = memnew(Node);
	tree->set_current_scene(stray);
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' !current_scene ' is true. returned: ERR_UNCONFIGURED", "Condition ' p_scene && p_scene->get_parent()!=root ' is true." }));
	EXPECT_EQ(tree->get_current_scene(), nullptr);
	memdelete(stray);
}

TEST_F(SceneTreeScript, StretchStoresWholeSizesAndZeroSizesPassThrough) {
	tree->set_screen_stretch(SceneTree::STRETCH_MODE_2D, SceneTree::STRETCH_ASPECT_KEEP, Size2(1024.9, 600.5));
	EXPECT_EQ(tree->get_stretch_min(), Size2(1024, 600));
	tree->set_screen_stretch(SceneTree::STRETCH_MODE_2D, SceneTree::STRETCH_ASPECT_KEEP, Size2(0, 0)); // no division by zero
	EXPECT_EQ(tree->get_stretch_min(), Size2(0, 0));
	tree->set_screen_stretch(SceneTree::STRETCH_MODE_DISABLED, SceneTree::STRETCH_ASPECT_IGNORE, Size2());
}
