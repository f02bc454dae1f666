// Node as scripts and scene files see it: its class-database entry checked
// against the registered table (methods with argument counts and defaults,
// the variadic remote-call forms, properties with their usages, signals,
// constants and the name-separator setting), and calls made by name.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/message_queue.h"
#include "core/method_bind.h"
#include "core/object_type_db.h"
#include "scene/main/node.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "tests/support/report_capture.h"

namespace {

// Checks the class database's view of Node, then drives real nodes through string-named calls. The
// first test walks the rows of node_methods(), compares each with its bound method, and finally
// compares the whole set of names, so a method missing on either side fails. The second does the
// same for properties, signals, constants and one project setting. The last two build small node
// trees and confirm that calls by name reach the same objects as typed calls, including a deferred
// free. The tests share no nodes; they have in common the registration done in SetUp() and any
// process-wide singletons already present.
struct MethodRow {
	const char *name;
	int args;
	// Defaults belong to the trailing arguments: find_node has 3 arguments and 2 defaults, so they
	// sit at argument indexes 1 and 2, and argument 0 must be given.
	std::vector<Variant> defaults; // first argument's default first
	// When true, args counts the fixed leading parameters alone: 1 for rpc, 2 for rpc_id. Further
	// arguments are not counted.
	bool vararg;
};

// The table is built on the first call and handed out by reference afterwards. Row order carries
// no meaning, since methods are looked up by name and compared as a set.
const std::vector<MethodRow> &node_methods() {
	static const std::vector<MethodRow> rows = {
		{ "_add_child_below_node", 3, { false }, false },
		{ "set_name", 1, {}, false },
		{ "get_name", 0, {}, false },
		{ "add_child", 2, { false }, false },
		{ "remove_child", 1, {}, false },
		{ "get_child_count", 0, {}, false },
		{ "get_children", 0, {}, false },
		{ "get_child", 1, {}, false },
		{ "has_node", 1, {}, false },
		{ "get_node", 1, {}, false },
		{ "get_parent", 0, {}, false },
		{ "find_node", 3, { true, true }, false },
		{ "has_node_and_resource", 1, {}, false },
		{ "get_node_and_resource", 1, {}, false },
		{ "is_inside_tree", 0, {}, false },
		{ "is_a_parent_of", 1, {}, false },
		{ "is_greater_than", 1, {}, false },
		{ "get_path", 0, {}, false },
		{ "get_path_to", 1, {}, false },
		{ "add_to_group", 2, { false }, false },
		{ "remove_from_group", 1, {}, false },
		{ "is_in_group", 1, {}, false },
		{ "move_child", 2, {}, false },
		{ "get_groups", 0, {}, false },
		{ "raise", 0, {}, false },
		{ "set_owner", 1, {}, false },
		{ "get_owner", 0, {}, false },
		{ "remove_and_skip", 0, {}, false },
		{ "get_index", 0, {}, false },
		{ "print_tree", 0, {}, false },
		{ "set_filename", 1, {}, false },
		{ "get_filename", 0, {}, false },
		{ "propagate_notification", 1, {}, false },
		{ "set_fixed_process", 1, {}, false },
		{ "get_fixed_process_delta_time", 0, {}, false },
		{ "is_fixed_processing", 0, {}, false },
		{ "set_process", 1, {}, false },
		{ "get_process_delta_time", 0, {}, false },
		{ "is_processing", 0, {}, false },
		{ "set_process_input", 1, {}, false },
		{ "is_processing_input", 0, {}, false },
		{ "set_process_unhandled_input", 1, {}, false },
		{ "is_processing_unhandled_input", 0, {}, false },
		{ "set_process_unhandled_key_input", 1, {}, false },
		{ "is_processing_unhandled_key_input", 0, {}, false },
		{ "set_pause_mode", 1, {}, false },
		{ "get_pause_mode", 0, {}, false },
		{ "can_process", 0, {}, false },
		{ "print_stray_nodes", 0, {}, false },
		{ "get_position_in_parent", 0, {}, false },
		{ "set_display_folded", 1, {}, false },
		{ "is_displayed_folded", 0, {}, false },
		{ "get_tree", 0, {}, false },
		{ "duplicate", 1, { false }, false },
		{ "replace_by", 2, { false }, false },
		{ "set_scene_instance_load_placeholder", 1, {}, false },
		{ "get_scene_instance_load_placeholder", 0, {}, false },
		{ "get_viewport", 0, {}, false },
		{ "queue_free", 0, {}, false },
		{ "set_network_mode", 1, {}, false },
		{ "get_network_mode", 0, {}, false },
		{ "is_network_master", 0, {}, false },
		{ "rpc_config", 2, {}, false },
		{ "rset_config", 2, {}, false },
		{ "rpc", 1, {}, true },
		{ "rpc_unreliable", 1, {}, true },
		{ "rpc_id", 2, {}, true },
		{ "rpc_unreliable_id", 2, {}, true },
		{ "rset", 2, {}, false },
		{ "rset_id", 3, {}, false },
		{ "rset_unreliable", 2, {}, false },
		{ "rset_unreliable_id", 3, {}, false },
	};
	return rows;
}

/* The results each method returns: those without one give NIL to scripts. */
const std::set<std::string> &returning_methods() {
	// Membership is compared with has_return() in both directions: a name listed here must return
	// a value and one left out must not. A newly bound method that returns something needs an
	// entry here as well as a row in node_methods().
	static const std::set<std::string> names = {
		"get_name", "get_child_count", "get_children", "get_child", "has_node", "get_node", "get_parent",
		"find_node", "has_node_and_resource", "get_node_and_resource", "is_inside_tree", "is_a_parent_of",
		"is_greater_than", "get_path", "get_path_to", "is_in_group", "get_groups", "get_owner", "get_index",
		"get_filename", "get_fixed_process_delta_time", "is_fixed_processing", "get_process_delta_time",
		"is_processing", "is_processing_input", "is_processing_unhandled_input",
		"is_processing_unhandled_key_input", "get_pause_mode", "can_process", "get_position_in_parent",
		"is_displayed_folded", "get_tree", "duplicate", "get_scene_instance_load_placeholder", "get_viewport",
		"get_network_mode", "is_network_master", "rpc", "rpc_unreliable", "rpc_id", "rpc_unreliable_id"
	};
	return names;
}

class NodeScriptInterface : public testing::Test {
protected:
	// Runs before each test of the fixture, so registration is requested again for every test in
	// the same process, and nothing here undoes it.
	void SetUp() override { register_scene_types(); }
};

} // namespace

TEST_F(NodeScriptInterface, MethodsMatchTheRegisteredTable) {
	List<MethodInfo> list;
	// The final true leaves out inherited methods; otherwise those of Object would appear in the
	// list and the set comparison at the end would fail.
	ObjectTypeDB::get_method_list("Node", &list, true);
	std::set<std::string> registered;
	for (const List<MethodInfo>::Element *E = list.front(); E; E = E->next())
		registered.insert(String(E->get().name).utf8().get_data());

	std::set<std::string> expected;
	for (const MethodRow &row : node_methods()) {
		SCOPED_TRACE(row.name);
		expected.insert(row.name);
		MethodBind *mb = ObjectTypeDB::get_method("Node", row.name);
		// An assertion, not an expectation, because the lines below dereference mb. It ends the
		// whole test, so later rows go unchecked after a missing method.
		ASSERT_NE(mb, nullptr);
		EXPECT_EQ(String(mb->get_name()), row.name); // no ":Class" left in the name
		EXPECT_EQ(mb->get_argument_count(), row.args);
		EXPECT_EQ(mb->is_vararg(), row.vararg);
		EXPECT_EQ(mb->get_hint_flags(), (uint32_t)METHOD_FLAGS_DEFAULT);
		EXPECT_EQ(mb->has_return(), returning_methods().count(row.name) == 1);
		// The counts must agree before the loop below pairs the defaults by position.
		ASSERT_EQ(mb->get_default_argument_count(), (int)row.defaults.size());
		// Index of the first argument with a default: for add_child 2 - 1 = 1, for find_node 3 - 2
		// = 1. With no defaults it equals the argument count and the loop does not run.
		int first = row.args - (int)row.defaults.size();
		for (size_t i = 0; i < row.defaults.size(); i++)
			EXPECT_TRUE(mb->get_default_argument(first + (int)i) == row.defaults[i]);
	}
	EXPECT_EQ(node_methods().size(), 72u);
	// The loop above already catches a row without a method; this also catches a method registered
	// without a row.
	EXPECT_EQ(registered, expected);
	EXPECT_FALSE(ObjectTypeDB::has_method("Node", "queue_delete"));
}

TEST_F(NodeScriptInterface, PropertiesSignalsConstantsAndTheSetting) {
	List<PropertyInfo> props;
	ObjectTypeDB::get_property_list("Node", &props, true);
	// front() and back() are dereferenced below, so the list must not be empty; with exactly two
	// entries they are also the first and second property in registration order.
	ASSERT_EQ(props.size(), 2);
	const PropertyInfo &pause = props.front()->get();
	EXPECT_EQ(String(pause.name), "process/pause_mode");
	EXPECT_EQ(pause.type, Variant::INT);
	EXPECT_EQ(pause.hint, PROPERTY_HINT_ENUM);
	EXPECT_EQ(pause.hint_string, "Inherit,Stop,Process");
	EXPECT_EQ(pause.usage, 7u);
	const PropertyInfo &folded = props.back()->get();
	EXPECT_EQ(String(folded.name), "editor/display_folded");
	EXPECT_EQ(folded.type, Variant::BOOL);
	// Usage 5 is 7 without the bit of value 2, so the two properties differ in exactly one usage
	// flag.
	EXPECT_EQ(folded.usage, 5u);

	List<MethodInfo> signals;
	ObjectTypeDB::get_signal_list("Node", &signals, true);
	std::set<std::string> signal_names;
	for (const List<MethodInfo>::Element *E = signals.front(); E; E = E->next()) {
		signal_names.insert(String(E->get().name).utf8().get_data());
		EXPECT_TRUE(E->get().arguments.empty());
	}
	// Compared as a set, so the order of registration is free but an extra or missing signal
	// fails.
	EXPECT_EQ(signal_names, (std::set<std::string>{ "renamed", "enter_tree", "exit_tree" }));

	const std::pair<const char *, int> constants[] = {
		{ "NOTIFICATION_ENTER_TREE", 10 },
		{ "NOTIFICATION_EXIT_TREE", 11 },
		{ "NOTIFICATION_MOVED_IN_PARENT", 12 },
		{ "NOTIFICATION_READY", 13 },
		{ "NOTIFICATION_FIXED_PROCESS", 16 },
		{ "NOTIFICATION_PROCESS", 17 },
		{ "NOTIFICATION_PARENTED", 18 },
		{ "NOTIFICATION_UNPARENTED", 19 },
		{ "NOTIFICATION_PAUSED", 14 },
		{ "NOTIFICATION_UNPAUSED", 15 },
		{ "NOTIFICATION_INSTANCED", 20 },
		{ "NOTIFICATION_DRAG_BEGIN", 21 },
		{ "NOTIFICATION_DRAG_END", 22 },
		{ "NOTIFICATION_PATH_CHANGED", 23 },
		{ "NETWORK_MODE_INHERIT", 0 },
		{ "NETWORK_MODE_MASTER", 1 },
		{ "NETWORK_MODE_SLAVE", 2 },
		{ "RPC_MODE_DISABLED", 0 },
		{ "RPC_MODE_REMOTE", 1 },
		{ "RPC_MODE_SYNC", 2 },
		{ "RPC_MODE_MASTER", 3 },
		{ "RPC_MODE_SLAVE", 4 },
		{ "PAUSE_MODE_INHERIT", 0 },
		{ "PAUSE_MODE_STOP", 1 },
		{ "PAUSE_MODE_PROCESS", 2 },
	};
	List<String> constant_list;
	ObjectTypeDB::get_integer_constant_list("Node", &constant_list, true);
	// The table above has 25 distinct names, so this count together with the look-ups below leaves
	// no room for a constant that is not in the table.
	EXPECT_EQ(constant_list.size(), 25);
	for (const auto &c : constants) {
		SCOPED_TRACE(c.first);
		// Three of the expected values are 0, so the value alone could not tell a real constant
		// from a failed look-up; the flag does.
		bool found = false;
		EXPECT_EQ(ObjectTypeDB::get_integer_constant("Node", c.first, &found), c.second);
		EXPECT_TRUE(found);
	}

	// Stays null when a Globals object already exists, so that the end of the test deletes only an
	// object made here.
	Globals *own = Globals::get_singleton() ? nullptr : memnew(Globals);
	Node::_define_settings();
	List<PropertyInfo> settings;
	Globals::get_singleton()->get_property_list(&settings);
	// The checks sit inside the loop and would silently be skipped if the setting were absent;
	// this flag turns that into a failure.
	bool seen = false;
	for (const List<PropertyInfo>::Element *E = settings.front(); E; E = E->next()) {
		if (String(E->get().name) != "node/name_num_separator")
			continue;
		seen = true;
		EXPECT_EQ(E->get().type, Variant::INT);
		EXPECT_EQ(E->get().hint, PROPERTY_HINT_ENUM);
		EXPECT_EQ(E->get().hint_string, "None,Space,Underscore,Dash");
		EXPECT_EQ(E->get().usage & PROPERTY_USAGE_DEFAULT, (uint32_t)(PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_EDITOR)); // the listing adds its own marks
	}
	EXPECT_TRUE(seen);
	// The default 0 selects the first entry of the hint string, "None".
	EXPECT_EQ(int(Globals::get_singleton()->get("node/name_num_separator")), 0);
	if (own)
		memdelete(own);
}

TEST_F(NodeScriptInterface, CallsByName) {
	Node *top = memnew(Node);
	top->set_name("Top");
	Node *mid = memnew(Node);
	mid->set_name("Mid");
	Node *leaf = memnew(Node);
	leaf->set_name("Leaf");
	// One argument is passed for two parameters, so the registered default of false fills the
	// second.
	top->call("add_child", mid);
	mid->call("add_child", leaf);
	// Owners are set after the nodes are joined, because an owner must be an ancestor. find_node
	// below searches owned nodes by default and would miss leaf without this.
	leaf->set_owner(top);
	mid->set_owner(top);

	EXPECT_EQ(top->call("get_node", NodePath("Mid/Leaf")).operator Object *(), leaf);
	EXPECT_EQ(top->call("get_child", 0).operator Object *(), mid);
	EXPECT_EQ(leaf->call("get_parent").operator Object *(), mid);
	EXPECT_EQ(leaf->call("get_owner").operator Object *(), top);
	EXPECT_EQ(top->call("find_node", "Le*").operator Object *(), leaf); // recursive, owned only by default
	EXPECT_EQ(String(top->call("get_name")), "Top");
	// Direct children only: mid counts, leaf does not.
	EXPECT_EQ(Array(top->call("get_children")).size(), 1);

	Array nr = top->call("get_node_and_resource", NodePath("Mid"));
	// Guards the indexing below. The path names no resource, so the second element is NIL.
	ASSERT_EQ(nr.size(), 2);
	EXPECT_EQ(nr[0].operator Object *(), mid);
	EXPECT_EQ(nr[1].get_type(), Variant::NIL);

	EXPECT_EQ(int(top->get("process/pause_mode")), 0);
	// Written by property name and read back through the typed getter, which shows both reach the
	// same state. It is set before the duplicate so that the copy can be checked for it.
	top->set("process/pause_mode", 2);
	EXPECT_EQ(top->get_pause_mode(), Node::PAUSE_MODE_PROCESS);
	EXPECT_EQ(top->call("print_stray_nodes").get_type(), Variant::NIL);

	Node *copy = top->call("duplicate").operator Object *()->cast_to<Node>();
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(copy->get_pause_mode(), Node::PAUSE_MODE_PROCESS);
	EXPECT_NE(copy->get_node(NodePath("Mid/Leaf")), nullptr);
	// The copy has no parent, so nothing else frees it. Deleting either top node takes its
	// children along, hence no separate delete for mid and leaf.
	memdelete(copy);
	memdelete(top);
}

TEST_F(NodeScriptInterface, QueueFreeDefersToTheTree) {
	MessageQueue *own_queue = MessageQueue::get_singleton() ? nullptr : memnew(MessageQueue);
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	Node *n = memnew(Node);
	tree->get_root()->add_child(n);
	// Kept because the pointer n is invalid once the node is freed, while an ID can still be
	// looked up and then gives null.
	uint32_t id = n->get_instance_ID();
	n->call("queue_free");
	// The node must outlive the call itself; the get_tree call below still uses it.
	EXPECT_NE(ObjectDB::get_instance(id), nullptr);
	EXPECT_EQ(tree->call("get_root").operator Object *(), tree->get_root());
	EXPECT_EQ(n->call("get_tree").operator Object *(), tree);
	// The queued deletion is carried out during this frame step, so n must not be touched
	// afterwards.
	tree->idle(0.1f);
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
	// Delivers pending messages while the tree still exists, before it is finished and deleted.
	MessageQueue::get_singleton()->flush();
	tree->finish();
	memdelete(tree);
	// The queue goes last so that it outlives the tree, and only if this test created it.
	if (own_queue)
		memdelete(own_queue);
}
