// Nodes inside a tree: the enter, ready and exit walks in their orders, unique
// names in both forms, paths and their cache, tree order, owners, pause, the
// tree's groups with realtime, deferred and unique calls, and what happens
// when a callback frees or removes nodes during a walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "scene/main/node.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "scene/scene_string_names.h"
#include "tests/scene/scene_tree_fixture.h"
#include "tests/support/report_capture.h"

namespace {

std::vector<std::string> *event_log = nullptr;

enum {
	NOTIFY_ACT = 1000, // a group notification that runs the node's action
};

/* Logs (node, event) for the walk notifications and the calls it receives;
 * an action may run on entering or on NOTIFY_ACT. */
class RecNode : public Node {
	OBJ_TYPE(RecNode, Node);

public:
	enum Action {
		NONE,
		ADD_CHILD, // add `other` as a child
		FREE_OTHER, // memdelete `other`
		FREE_SELF,
		REMOVE_FROM_PARENT, // the parent's remove_child of this node
		REMOVE_OTHER, // the parent's remove_child of `other`
		JOIN_OTHER, // `other` joins group `group`
		NESTED, // notify_group of `group` again
	};
	Action on_enter = NONE;
	Action on_act = NONE;
	Action on_ready = NONE;
	Node *other = nullptr;
	StringName group;
	int renamed = 0;

	void act(Action p_action) {
		switch (p_action) {
			case NONE:
				break;
			case ADD_CHILD:
				add_child(other);
				break;
			case FREE_OTHER:
				memdelete(other);
				break;
			case FREE_SELF:
				memdelete(this);
				break;
			case REMOVE_FROM_PARENT:
				get_parent()->remove_child(this);
				break;
			case REMOVE_OTHER:
				get_parent()->remove_child(other);
				break;
			case JOIN_OTHER:
				other->add_to_group(group);
				break;
			case NESTED:
				get_tree()->notify_group(SceneTree::GROUP_CALL_REALTIME, group, NOTIFY_ACT + 1);
				break;
		}
	}

	void log(const std::string &p_what) {
		if (event_log)
			event_log->push_back(std::string(String(get_name()).utf8().get_data()) + ":" + p_what);
	}

	void _notification(int p_what) {
		switch (p_what) {
			case NOTIFICATION_ENTER_TREE:
				log("enter");
				act(on_enter);
				break;
			case NOTIFICATION_EXIT_TREE:
				log("exit");
				break;
			case NOTIFICATION_READY:
				log("ready");
				act(on_ready);
				break;
			case NOTIFICATION_MOVED_IN_PARENT:
				log("moved");
				break;
			case NOTIFICATION_PARENTED:
				log("parented");
				break;
			case NOTIFICATION_UNPARENTED:
				log("unparented");
				break;
			case NOTIFY_ACT:
				log("act");
				act(on_act);
				break;
			case NOTIFY_ACT + 1:
				log("nested");
				break;
		}
	}

	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		std::string entry = String(p_method).utf8().get_data();
		if (entry == "_renamed") {
			renamed++;
			r_error.error = Variant::CallError::CALL_OK;
			return Variant();
		}
		if (entry.rfind("hit", 0) == 0) {
			for (int i = 0; i < p_argcount; i++)
				entry += "," + std::string(String(*p_args[i]).utf8().get_data());
			log(entry);
			r_error.error = Variant::CallError::CALL_OK;
			return Variant();
		}
		return Node::call(p_method, p_args, p_argcount, r_error);
	}
	void call_multilevel(const StringName &p_method, const Variant **, int p_argcount) override {
		log("multi:" + std::string(String(p_method).utf8().get_data()) + ":" + std::to_string(p_argcount));
	}

	void set_speed(int p_speed) { log("speed=" + std::to_string(p_speed)); }
	int get_speed() const { return 0; }

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method("set_speed", &RecNode::set_speed);
		ObjectTypeDB::bind_method("get_speed", &RecNode::get_speed);
		ObjectTypeDB::add_property("RecNode", PropertyInfo(Variant::INT, "speed"), "set_speed", "get_speed");
	}
};

RecNode *rec(const char *p_name) {
	RecNode *n = memnew(RecNode);
	n->set_name(p_name);
	return n;
}

/* A running tree with the log attached; everything it holds is freed. */
class SceneTreeTest : public SceneTreeFixture {
protected:
	std::vector<std::string> events;

	void register_test_types() override { ObjectTypeDB::register_type<RecNode>(); }
	void SetUp() override {
		SceneTreeFixture::SetUp();
		event_log = &events;
	}
	void TearDown() override {
		event_log = nullptr;
		SceneTreeFixture::TearDown();
	}
};

} // namespace

TEST_F(SceneTreeTest, RootIsAViewportNamedRootThatEntersOnInit) {
	EXPECT_EQ(String(root()->get_name()), "root");
	EXPECT_TRUE(root()->is_inside_tree());
	EXPECT_EQ(root()->get_viewport(), tree->get_root());
	EXPECT_EQ(tree->get_node_count(), 1);
	ASSERT_NE(SceneStringNames::get_singleton(), nullptr);
}

TEST_F(SceneTreeTest, SubtreeEntersParentsFirstReadiesChildrenFirstExitsLastChildFirst) {
	RecNode *p = rec("P");
	RecNode *a = rec("A");
	RecNode *b = rec("B");
	RecNode *c = rec("C");
	p->add_child(a);
	p->add_child(b);
	b->add_child(c);
	events.clear();

	root()->add_child(p);
	EXPECT_EQ(events, (std::vector<std::string>{ "P:parented", "P:enter", "A:enter", "B:enter", "C:enter", "A:ready", "C:ready", "B:ready", "P:ready" }));
	EXPECT_EQ(tree->get_node_count(), 5);
	EXPECT_EQ(c->get_viewport(), tree->get_root());
	EXPECT_EQ(String(c->get_path()), "/root/P/B/C");

	events.clear();
	root()->remove_child(p);
	EXPECT_EQ(events, (std::vector<std::string>{ "C:exit", "B:exit", "A:exit", "P:exit", "P:unparented" }));
	EXPECT_EQ(tree->get_node_count(), 1);
	EXPECT_FALSE(c->is_inside_tree());
	EXPECT_EQ(c->get_viewport(), nullptr);
	EXPECT_EQ(p->get_child_count(), 2); // removed, not deleted

	events.clear();
	root()->add_child(p); // ready again on every entry
	EXPECT_EQ(events.back(), "P:ready");
	memdelete(p);
	EXPECT_EQ(tree->get_node_count(), 1);
}

TEST_F(SceneTreeTest, NodeRemovedNamesEachLeavingNodeInExitOrder) {
	RecNode *listener = rec("L");
	tree->connect("node_removed", listener, "hit_removed");
	RecNode *p = rec("P");
	RecNode *a = rec("A");
	RecNode *b = rec("B");
	p->add_child(a);
	p->add_child(b);
	root()->add_child(p);
	events.clear();

	root()->remove_child(p);
	auto removed = [](Node *p_node) { return "L:hit_removed," + std::string(String(Variant(p_node)).utf8().get_data()); };
	EXPECT_EQ(events, (std::vector<std::string>{ "B:exit", removed(b), "A:exit", removed(a), "P:exit", removed(p), "P:unparented" }));

	tree->disconnect("node_removed", listener, "hit_removed");
	memdelete(p);
	memdelete(listener);
}

TEST_F(SceneTreeTest, ChildAddedInEnterIsEnteredOnceAndReadyBeforeItsParent) {
	RecNode *p = rec("P");
	RecNode *late = rec("Late");
	p->on_enter = RecNode::ADD_CHILD;
	p->other = late;
	root()->add_child(p);
	EXPECT_EQ(events, (std::vector<std::string>{ "P:parented", "P:enter", "Late:parented", "Late:enter", "Late:ready", "Late:ready", "P:ready" }));
	EXPECT_EQ(tree->get_node_count(), 3);
	memdelete(p);
}

TEST_F(SceneTreeTest, MoveChildRenumbersAndTellsEveryChild) {
	RecNode *p = rec("P");
	root()->add_child(p);
	RecNode *kids[3] = { rec("K0"), rec("K1"), rec("K2") };
	for (RecNode *k : kids)
		p->add_child(k);
	events.clear();

	p->move_child(kids[0], 3); // the count: last
	EXPECT_EQ(p->get_child(2), kids[0]);
	EXPECT_EQ(events, (std::vector<std::string>{ "K1:moved", "K2:moved", "K0:moved" }));
	for (int i = 0; i < p->get_child_count(); i++)
		EXPECT_EQ(p->get_child(i)->get_index(), i);

	ReportCapture reports;
	p->move_child(kids[0], 4);
	EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Index p_pos out of size (data.children.size()+1)." });
	kids[2]->raise();
	EXPECT_EQ(p->get_child(2), kids[2]);
	memdelete(p);
}

TEST_F(SceneTreeTest, PauseModesUnderStopAndProcessOwners) {
	Node *plain = memnew(Node);
	Node *proc = memnew(Node);
	Node *below = memnew(Node);
	root()->add_child(plain);
	root()->add_child(proc);
	proc->add_child(below);
	proc->set_pause_mode(Node::PAUSE_MODE_PROCESS);

	EXPECT_TRUE(plain->can_process());
	tree->set_pause(true);
	EXPECT_FALSE(plain->can_process()); // no pause owner: stops
	EXPECT_TRUE(proc->can_process());
	EXPECT_TRUE(below->can_process());
	proc->set_pause_mode(Node::PAUSE_MODE_STOP);
	EXPECT_FALSE(below->can_process());
	proc->set_pause_mode(Node::PAUSE_MODE_INHERIT);
	EXPECT_FALSE(below->can_process());
	tree->set_pause(false);
	EXPECT_TRUE(below->can_process());

	Node *outside = memnew(Node);
	ReportCapture reports;
	EXPECT_FALSE(outside->can_process());
	outside->queue_delete();
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' !is_inside_tree() ' is true. returned: false", "Condition ' !is_inside_tree() ' is true." }));
	memdelete(outside);
	memdelete(plain);
	memdelete(proc);
}

TEST_F(SceneTreeTest, FastUniqueNames) {
	uint64_t saved = Node::_get_node_hrcr_count();
	Node::_set_node_hrcr_count(1);
	Node *p = memnew(Node);
	struct Row {
		const char *name;
		const char *expected;
	} rows[] = {
		{ "Timer", "Timer" },
		{ "Timer", "@Timer@2" }, // the first generated name ends in 2
		{ "", "@@3" },
		{ "Other", "Other" },
	};
	for (const Row &row : rows) {
		Node *n = memnew(Node);
		n->_set_name_nocheck(row.name);
		p->add_child(n);
		EXPECT_EQ(String(n->get_name()), row.expected);
	}
	Node *at = memnew(Node);
	at->_set_name_nocheck("@Unique");
	p->add_child(at);
	EXPECT_EQ(String(at->get_name()), "@@Unique@4"); // a leading @ is always renamed

	// Past 32 bits the counter keeps counting; names never repeat.
	Node::_set_node_hrcr_count((uint64_t(1) << 32) + 5);
	Node *far = memnew(Node);
	far->_set_name_nocheck("Timer");
	p->add_child(far);
	EXPECT_EQ(String(far->get_name()), "@Timer@4294967302");
	Node::_set_node_hrcr_count(uint64_t(0xFFFFFFFF));
	Node *wrap = memnew(Node);
	wrap->_set_name_nocheck("Timer");
	p->add_child(wrap);
	EXPECT_EQ(String(wrap->get_name()), "@Timer@4294967296");
	Node::_set_node_hrcr_count(saved);
	memdelete(p);
}

TEST_F(SceneTreeTest, HumanReadableNamesForEverySeparator) {
	Globals *own = Globals::get_singleton() ? nullptr : memnew(Globals);
	Variant saved = Globals::get_singleton()->get("node/name_num_separator");
	struct Row {
		int separator;
		const char *existing;
		const char *added;
		const char *expected;
	} rows[] = {
		{ 0, "Sprite", "Sprite", "Sprite2" },
		{ 0, "Sprite0", "Sprite0", "Sprite1" },
		{ 0, "Enemy7", "Enemy7", "Enemy8" },
		{ 0, "X", "Sprite007", "Sprite7" },
		{ 0, "X", "  Pad  ", "Pad" },
		{ 0, "Node", "", "Node2" }, // the class name for an empty name
		{ 1, "Sprite", "Sprite", "Sprite 2" },
		{ 2, "Sprite", "Sprite", "Sprite_2" },
		{ 2, "Sprite2", "Sprite2", "Sprite2_2" },
		{ 2, "Sprite_4", "Sprite_4", "Sprite_5" },
		{ 3, "Sprite", "Sprite", "Sprite-2" },
		{ 7, "Sprite", "Sprite", "Sprite 2" },
		{ 0, "N99999999999999999999999", "N99999999999999999999999", "N100000000000000000000000" }, // of any length
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.expected);
		Globals::get_singleton()->set("node/name_num_separator", row.separator);
		Node *p = memnew(Node);
		Node *first = memnew(Node);
		first->_set_name_nocheck(row.existing);
		p->add_child(first);
		Node *n = memnew(Node);
		n->_set_name_nocheck(row.added);
		p->add_child(n, true);
		EXPECT_EQ(String(n->get_name()), row.expected);
		memdelete(p);
	}
	Globals::get_singleton()->set("node/name_num_separator", saved);
	if (own)
		memdelete(own);
}

TEST_F(SceneTreeTest, RenamingStripsValidatesAndEmitsOnce) {
	RecNode *p = rec("P");
	root()->add_child(p);
	RecNode *a = rec("A");
	RecNode *b = rec("B");
	p->add_child(a);
	p->add_child(b);
	b->connect("renamed", b, "_renamed");

	b->set_name("C:a/t@s");
	EXPECT_EQ(String(b->get_name()), "Cats");
	EXPECT_EQ(b->renamed, 1);
	b->set_name("A");
	EXPECT_EQ(String(b->get_name()).begins_with("@A@"), true);
	EXPECT_EQ(String(a->get_name()), "A");
	EXPECT_EQ(b->renamed, 2);

	ReportCapture reports;
	b->set_name(":/@");
	EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Condition ' name==\"\" ' is true." });
	EXPECT_EQ(b->renamed, 2);

	Node *loose = memnew(Node);
	loose->set_name("Loose"); // outside the tree: no signal, no tree call
	EXPECT_EQ(String(loose->get_name()), "Loose");
	memdelete(loose);
	memdelete(p);
}

/* A "renamed" handler that takes the renamed node out of the tree: set_name
 * goes on without the tree it was in, and the node ends where the handler
 * put it. */
TEST_F(SceneTreeTest, ARenamedHandlerMayTakeTheNodeOutOfTheTree) {
	enum Target {
		PARENT_WITH_NODE, // the parent's method, given the node
		NODE_WITH_OTHER, // the node's own method, given another node
		NODE_ALONE, // the node's own method
	};
	const struct {
		const char *method;
		Target target;
	} rows[] = {
		{ "remove_child", PARENT_WITH_NODE },
		{ "replace_by", NODE_WITH_OTHER },
		{ "remove_and_skip", NODE_ALONE },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.method);
		RecNode *p = rec("P");
		root()->add_child(p);
		RecNode *a = rec("A");
		p->add_child(a);
		RecNode *other = rec("Other");
		Vector<Variant> binds;
		if (row.target == PARENT_WITH_NODE)
			binds.push_back(a);
		else if (row.target == NODE_WITH_OTHER)
			binds.push_back(other);
		ASSERT_EQ(a->connect("renamed", row.target == PARENT_WITH_NODE ? (Object *)p : (Object *)a, row.method, binds), OK);

		ReportCapture reports;
		a->set_name("B");
		EXPECT_EQ(reports.texts(), std::vector<std::string>());
		EXPECT_FALSE(a->is_inside_tree());
		EXPECT_EQ(a->get_parent(), nullptr);
		EXPECT_EQ(String(a->get_name()), "B");
		EXPECT_EQ(other->get_parent(), row.target == NODE_WITH_OTHER ? p : nullptr);
		if (!other->get_parent())
			memdelete(other);
		memdelete(a);
		memdelete(p);
	}
}

TEST_F(SceneTreeTest, PathTable) {
	Node *main = memnew(Node);
	main->set_name("Main");
	Node *player = memnew(Node);
	player->set_name("Player");
	Node *gun = memnew(Node);
	gun->set_name("Gun");
	Node *level = memnew(Node);
	level->set_name("Level");
	root()->add_child(main);
	main->add_child(player);
	player->add_child(gun);
	main->add_child(level);

	struct Row {
		Node *from;
		const char *path;
		Node *expected;
	} rows[] = {
		{ gun, "/root/Main/Player", player },
		{ gun, "/root", tree->get_root() },
		{ level, "../Player/Gun", gun },
		{ level, "", level },
		{ level, ".", level },
		{ main, "Player/./Gun", gun },
		{ main, "/Main", nullptr }, // absolute paths name the root first
		{ main, "Nope", nullptr },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.path);
		EXPECT_EQ(row.from->_get_node(NodePath(row.path)), row.expected);
		EXPECT_EQ(row.from->has_node(NodePath(row.path)), row.expected != nullptr);
	}
	{
		ReportCapture reports;
		EXPECT_EQ(root()->get_node(NodePath("..")), nullptr);
		EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Condition ' !node ' is true. returned: __null" });
	}
	EXPECT_EQ(String(level->get_path_to(gun)), "../Player/Gun");
	EXPECT_EQ(String(gun->get_path_to(gun)), ".");

	EXPECT_EQ(String(gun->get_path()), "/root/Main/Player/Gun");
	main->set_name("Game"); // clears the cached paths below
	EXPECT_EQ(String(gun->get_path()), "/root/Game/Player/Gun");

	// Detached: relative paths resolve, absolute ones fail.
	main->remove_child(player);
	EXPECT_EQ(player->_get_node(NodePath("Gun")), gun);
	Node *lone = memnew(Node);
	{
		ReportCapture reports;
		EXPECT_EQ(player->_get_node(NodePath("/Player")), nullptr);
		EXPECT_EQ(String(lone->get_path_to(gun)), "");
		EXPECT_EQ(String(gun->get_path()), "");
		EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Method/Function Failed, returning: __null", "Condition ' !common_parent ' is true. returned: NodePath()", "Condition ' !is_inside_tree() ' is true. returned: NodePath()" }));
	}
	memdelete(lone);
	memdelete(player);
	memdelete(main);
}

TEST_F(SceneTreeTest, TreeOrderMatchesPreOrder) {
	std::mt19937 rng(7);
	std::vector<Node *> all;
	all.push_back(tree->get_root());
	Node *top = memnew(Node);
	root()->add_child(top);
	all.push_back(top);
	for (int i = 0; i < 300; i++) {
		Node *parent = all[1 + rng() % (all.size() - 1)];
		Node *n = memnew(Node);
		parent->add_child(n);
	}
	std::vector<Node *> preorder;
	std::vector<Node *> stack{ tree->get_root() };
	while (!stack.empty()) {
		Node *n = stack.back();
		stack.pop_back();
		preorder.push_back(n);
		for (int i = n->get_child_count() - 1; i >= 0; i--)
			stack.push_back(n->get_child(i));
	}
	std::vector<Node *> sorted = preorder;
	std::shuffle(sorted.begin(), sorted.end(), rng);
	std::sort(sorted.begin(), sorted.end(), [](Node *a, Node *b) { return b->is_greater_than(a); });
	EXPECT_EQ(sorted, preorder);
	EXPECT_FALSE(top->is_greater_than(top));

	// The group sort gives the same order.
	for (Node *n : sorted)
		n->add_to_group("all");
	List<Node *> members;
	tree->get_nodes_in_group("all", &members);
	std::vector<Node *> listed;
	for (List<Node *>::Element *E = members.front(); E; E = E->next())
		listed.push_back(E->get());
	EXPECT_EQ(listed, preorder);
	for (Node *n : sorted)
		n->remove_from_group("all");
	memdelete(top);
}

/* Members listed in tree order after any mix of joins, leaves (the holes
 * they leave closed at the next read) and moves of nodes with their
 * branches; the group goes with its last member. */
TEST_F(SceneTreeTest, GroupMembersStayInTreeOrderThroughJoinsLeavesAndMoves) {
	std::mt19937 rng(11);
	Node *top = memnew(Node);
	root()->add_child(top);
	std::vector<Node *> all{ top };
	for (int i = 0; i < 200; i++) {
		Node *n = memnew(Node);
		all[rng() % all.size()]->add_child(n);
		all.push_back(n);
	}
	auto preorder = [&]() {
		std::vector<Node *> order;
		std::vector<Node *> stack{ top };
		while (!stack.empty()) {
			Node *n = stack.back();
			stack.pop_back();
			order.push_back(n);
			for (int i = n->get_child_count() - 1; i >= 0; i--)
				stack.push_back(n->get_child(i));
		}
		return order;
	};
	for (int step = 0; step < 4000; step++) {
		Node *n = all[rng() % all.size()];
		switch (rng() % 9) {
			case 0:
			case 1:
			case 2:
				n->add_to_group("walked");
				break;
			case 6: // the first child goes to the end (leaves and enters again)
				if (n->get_child_count() > 1) {
					Node *first = n->get_child(0);
					n->remove_child(first);
					n->add_child(first);
				}
				break;
			case 3:
			case 4:
				if (n->is_in_group("walked"))
					n->remove_from_group("walked");
				break;
			case 5: // a move re-sorts the groups of the branch moved
				if (n != top)
					n->get_parent()->move_child(n, rng() % n->get_parent()->get_child_count());
				break;
			default: {
				std::vector<Node *> want;
				for (Node *m : preorder()) {
					if (m->is_in_group("walked"))
						want.push_back(m);
				}
				Array listed = tree->call("get_nodes_in_group", "walked");
				std::vector<Node *> got;
				for (int i = 0; i < listed.size(); i++)
					got.push_back(((Object *)listed[i])->cast_to<Node>());
				ASSERT_EQ(got, want) << "step " << step;
				for (Node *m : all) {
					for (int i = 0; i < m->get_child_count(); i++)
						ASSERT_EQ(m->get_child(i)->get_index(), i) << "step " << step;
				}
				EXPECT_EQ(tree->has_group("walked"), !want.empty());
			}
		}
	}
	// Most members leaving at once close their holes as they go.
	for (Node *n : all)
		n->add_to_group("walked");
	std::vector<Node *> kept;
	for (Node *n : preorder()) {
		if (rng() % 10 == 0)
			kept.push_back(n);
		else
			n->remove_from_group("walked");
	}
	List<Node *> members;
	tree->get_nodes_in_group("walked", &members);
	std::vector<Node *> listed;
	for (List<Node *>::Element *E = members.front(); E; E = E->next())
		listed.push_back(E->get());
	EXPECT_EQ(listed, kept);
	memdelete(top);
	EXPECT_FALSE(tree->has_group("walked"));
}

/* Members that leave and join again in random order, a few (merged into
 * the members still in order) or many (the whole group sorted), under one
 * parent and down a chain: the next read lists tree order, and each member
 * then leaves from the place the read gave it. */
TEST_F(SceneTreeTest, MembersJoiningAgainOutOfOrderAreReadInTreeOrder) {
	std::mt19937 rng(3);
	for (bool chain : { false, true }) {
		for (int again : { 1, 2, 25, 26, 60 }) {
			Node *top = memnew(Node);
			root()->add_child(top);
			std::vector<Node *> members;
			Node *at = top;
			for (int i = 0; i < 100; i++) {
				Node *n = memnew(Node);
				at->add_child(n);
				if (chain)
					at = n;
				n->add_to_group("g");
				members.push_back(n);
			}
			List<Node *> read;
			tree->get_nodes_in_group("g", &read);
			std::vector<Node *> picked = members;
			std::shuffle(picked.begin(), picked.end(), rng);
			picked.resize(again);
			for (Node *n : picked)
				n->remove_from_group("g");
			for (Node *n : picked)
				n->add_to_group("g");
			read.clear();
			tree->get_nodes_in_group("g", &read);
			std::vector<Node *> listed;
			for (List<Node *>::Element *E = read.front(); E; E = E->next())
				listed.push_back(E->get());
			EXPECT_EQ(listed, members) << chain << " " << again;
			std::vector<Node *> leaving = members;
			std::shuffle(leaving.begin(), leaving.end(), rng);
			for (size_t i = 0; i < leaving.size(); i++) {
				leaving[i]->remove_from_group("g");
				if (i % 17 == 0) { // a read between the leaves closes the holes
					std::vector<Node *> left;
					for (Node *n : members) {
						if (n->is_in_group("g"))
							left.push_back(n);
					}
					read.clear();
					tree->get_nodes_in_group("g", &read);
					listed.clear();
					for (List<Node *>::Element *E = read.front(); E; E = E->next())
						listed.push_back(E->get());
					EXPECT_EQ(listed, left) << chain << " " << again << " " << i;
				}
			}
			EXPECT_FALSE(tree->has_group("g"));
			memdelete(top);
		}
	}
}

TEST_F(SceneTreeTest, OwnersAndFindNode) {
	Node *scene = memnew(Node);
	scene->set_name("Scene");
	Node *a = memnew(Node);
	a->set_name("A");
	Node *b = memnew(Node);
	b->set_name("Bee");
	Node *sib = memnew(Node);
	sib->set_name("Sib");
	scene->add_child(a);
	a->add_child(b);
	scene->add_child(sib);
	root()->add_child(scene);

	b->set_owner(scene);
	a->set_owner(scene);
	b->set_owner(scene); // again: moves to the end
	List<Node *> owned;
	scene->get_owned_by(scene, &owned);
	ASSERT_EQ(owned.size(), 2);
	EXPECT_EQ(owned.front()->get(), a); // walk order
	{
		ReportCapture reports;
		sib->set_owner(a); // not an ancestor
		b->set_owner(b);
		EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' !owner_valid ' is true.", "Condition ' p_owner==this ' is true." }));
	}
	EXPECT_EQ(sib->get_owner(), nullptr);
	EXPECT_EQ(b->get_owner(), nullptr);
	b->set_owner(scene);

	EXPECT_EQ(scene->find_node("B*"), b);
	EXPECT_EQ(scene->find_node("B*", false), nullptr);
	a->set_owner(nullptr); // unowned: nothing below it is searched
	EXPECT_EQ(scene->find_node("B*"), nullptr);
	EXPECT_EQ(scene->find_node("B*", true, false), b);

	// Detaching clears owners outside the detached subtree.
	a->set_owner(scene);
	Node *inner = memnew(Node);
	b->add_child(inner);
	inner->set_owner(a);
	scene->remove_child(a);
	EXPECT_EQ(a->get_owner(), nullptr);
	EXPECT_EQ(b->get_owner(), nullptr);
	EXPECT_EQ(inner->get_owner(), a);
	memdelete(a);
	memdelete(scene);
}

TEST_F(SceneTreeTest, GroupsOnTheNodeAndInTheTree) {
	Node *n = memnew(Node);
	n->add_to_group("g", true);
	n->add_to_group("g", false); // the first flag wins
	EXPECT_TRUE(n->has_persistent_groups());
	EXPECT_FALSE(tree->has_group("g"));
	root()->add_child(n);
	EXPECT_TRUE(tree->has_group("g"));
	root()->remove_child(n);
	EXPECT_TRUE(n->is_in_group("g"));
	EXPECT_FALSE(tree->has_group("g"));
	EXPECT_EQ(Array(tree->call("get_nodes_in_group", "g")).size(), 0);

	n->set_process(true);
	n->set_fixed_process(true);
	n->set_process_input(true); // outside the tree: only the flag
	root()->add_child(n);
	EXPECT_TRUE(tree->has_group("idle_process"));
	EXPECT_TRUE(tree->has_group("fixed_process"));
	String vp = "_vp_input" + itos(tree->get_root()->get_instance_ID());
	EXPECT_TRUE(tree->has_group(vp));
	n->set_process_input(false);
	EXPECT_FALSE(tree->has_group(vp));
	List<Node::GroupInfo> groups;
	n->get_groups(&groups);
	EXPECT_EQ(groups.size(), 3);

	ReportCapture reports;
	n->remove_from_group("none");
	n->add_to_group("");
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' !data.grouped.has(p_identifier) ' is true.", "Condition ' !p_identifier.operator String().length() ' is true." }));
	memdelete(n);
	EXPECT_FALSE(tree->has_group("idle_process"));
}

TEST_F(SceneTreeTest, GroupWalksSurviveFreesAddsAndNesting) {
	RecNode *m[4] = { rec("M0"), rec("M1"), rec("M2"), rec("M3") };
	for (RecNode *n : m) {
		root()->add_child(n);
		n->add_to_group("g");
	}
	RecNode *newcomer = rec("New");
	root()->add_child(newcomer);
	m[0]->on_act = RecNode::FREE_OTHER;
	m[0]->other = m[2];
	m[1]->on_act = RecNode::FREE_SELF; // being called: its deletion waits for the walk's end
	const uint32_t m1_id = m[1]->get_instance_ID();
	m[3]->on_act = RecNode::JOIN_OTHER;
	m[3]->other = newcomer;
	m[3]->group = "g";
	events.clear();

	tree->notify_group(SceneTree::GROUP_CALL_REALTIME, "g", NOTIFY_ACT);
	std::vector<std::string> acts;
	for (const std::string &e : events)
		if (e.find(":act") != std::string::npos)
			acts.push_back(e);
	EXPECT_EQ(acts, (std::vector<std::string>{ "M0:act", "M1:act", "M3:act" })); // M2 freed, New added meanwhile
	EXPECT_EQ(ObjectDB::get_instance(m1_id), nullptr); // gone once the walk returned

	events.clear();
	tree->notify_group(SceneTree::GROUP_CALL_REALTIME | SceneTree::GROUP_CALL_REVERSE, "g", NOTIFY_ACT + 1);
	EXPECT_EQ(events, (std::vector<std::string>{ "New:nested", "M3:nested", "M0:nested" }));

	// A walk inside a walk.
	m[0]->on_act = RecNode::NESTED;
	m[0]->group = "inner";
	m[3]->on_act = RecNode::NONE;
	RecNode *killer = rec("Killer");
	root()->add_child(killer);
	killer->add_to_group("inner");
	killer->on_act = RecNode::NONE;
	events.clear();
	tree->notify_group(SceneTree::GROUP_CALL_REALTIME, "g", NOTIFY_ACT);
	EXPECT_EQ(events, (std::vector<std::string>{ "M0:act", "Killer:nested", "M3:act", "New:act" }));
	memdelete(killer);
	memdelete(m[0]);
	memdelete(m[3]);
	memdelete(newcomer);
}

TEST_F(SceneTreeTest, CallsSetsDeferredAndUnique) {
	RecNode *a = rec("A");
	RecNode *b = rec("B");
	root()->add_child(a);
	root()->add_child(b);
	a->add_to_group("g");
	b->add_to_group("g");
	events.clear();

	tree->call_group(SceneTree::GROUP_CALL_REALTIME, "g", "hit", 1, Variant(), 3); // ends at the first NIL
	tree->call_group(SceneTree::GROUP_CALL_REALTIME | SceneTree::GROUP_CALL_MULTILEVEL, "g", "hit", 5);
	tree->set_group(SceneTree::GROUP_CALL_REALTIME | SceneTree::GROUP_CALL_REVERSE, "g", "speed", 4);
	EXPECT_EQ(events, (std::vector<std::string>{ "A:hit,1", "B:hit,1", "A:multi:hit:1", "B:multi:hit:1", "B:speed=4", "A:speed=4" }));

	events.clear();
	tree->call_group(0, "g", "hit", 9);
	tree->notify_group(0, "g", NOTIFY_ACT + 1);
	EXPECT_TRUE(events.empty());
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(events, (std::vector<std::string>{ "A:hit,9", "B:hit,9", "A:nested", "B:nested" }));

	// Unique calls fold to the first arguments and run forward at the flush.
	events.clear();
	tree->call_group(SceneTree::GROUP_CALL_UNIQUE | SceneTree::GROUP_CALL_REVERSE, "g", "hit", 1);
	tree->call_group(SceneTree::GROUP_CALL_UNIQUE, "g", "hit", 2);
	tree->call_group(SceneTree::GROUP_CALL_UNIQUE | SceneTree::GROUP_CALL_REALTIME, "g", "hit_now");
	EXPECT_EQ(events, (std::vector<std::string>{ "A:hit_now", "B:hit_now" }));
	events.clear();
	tree->_flush_ugc();
	EXPECT_EQ(events, (std::vector<std::string>{ "A:hit,1", "B:hit,1" }));
	events.clear();
	tree->_flush_ugc();
	EXPECT_TRUE(events.empty());

	// Pending calls run in key order: interned-name identity, not text.
	StringName m1 = "hit_x";
	StringName m2 = "hit_y";
	tree->call_group(SceneTree::GROUP_CALL_UNIQUE, "g", m2);
	tree->call_group(SceneTree::GROUP_CALL_UNIQUE, "g", m1);
	events.clear();
	tree->_flush_ugc();
	bool x_first = m1 < m2;
	ASSERT_EQ(events.size(), 4u);
	EXPECT_EQ(events[0], x_first ? "A:hit_x" : "A:hit_y");
	memdelete(a);
	memdelete(b);
}

/* A group's deferred work is queued for all its members together: a group
 * of more members than one message each would leave room for in the
 * default queue (26,214 calls with an argument) reaches every member, in
 * tree order, with nothing reported. */
TEST_F(SceneTreeTest, DeferredGroupWorkReachesEveryMemberOfALargeGroup) {
	const int count = 30000;
	Node *top = memnew(Node);
	root()->add_child(top);
	std::vector<Node *> members;
	for (int i = 0; i < count; i++) {
		members.push_back(memnew(Node));
		top->add_child(members.back());
		members.back()->add_to_group("many");
	}
	ReportCapture reports;
	tree->call_group(0, "many", "set_pause_mode", Node::PAUSE_MODE_STOP);
	tree->set_group(SceneTree::GROUP_CALL_REVERSE, "many", "editor/display_folded", true);
	members[7]->set_pause_mode(Node::PAUSE_MODE_PROCESS); // before the flush: the call sets it again
	MessageQueue::get_singleton()->flush();
	int stopped = 0, folded = 0;
	for (Node *n : members) {
		stopped += n->get_pause_mode() == Node::PAUSE_MODE_STOP;
		folded += n->is_displayed_folded();
	}
	EXPECT_EQ(stopped, count);
	EXPECT_EQ(folded, count);
	EXPECT_EQ(reports.texts(), std::vector<std::string>());
	memdelete(top);
}

/* Deferred group work meets each member as it is when the work is
 * delivered: one still inside gets it; one that left the tree meanwhile is
 * refused a notification its handlers need the tree for, with the report a
 * script's notification() gives, and gets the rest; one freed meanwhile is
 * passed over. */
TEST_F(SceneTreeTest, DeferredGroupWorkIsCheckedAsItIsDelivered) {
	enum State {
		INSIDE,
		REMOVED,
		FREED,
	};
	const std::string ready_refused = "Notification 13 not sent: the RecNode is outside the tree, and its handlers of the notification need the tree.";
	const struct {
		State state;
		const char *work; // "ready", "nested" (a notification no handler needs the tree for), "hit" or "speed"
		std::vector<std::string> log;
		std::vector<std::string> reports;
	} rows[] = {
		{ INSIDE, "ready", { "A:ready" }, {} },
		{ INSIDE, "nested", { "A:nested" }, {} },
		{ INSIDE, "hit", { "A:hit,1" }, {} },
		{ INSIDE, "speed", { "A:speed=2" }, {} },
		{ REMOVED, "ready", {}, { ready_refused } },
		{ REMOVED, "nested", { "A:nested" }, {} },
		{ REMOVED, "hit", { "A:hit,1" }, {} },
		{ REMOVED, "speed", { "A:speed=2" }, {} },
		{ FREED, "ready", {}, {} },
		{ FREED, "nested", {}, {} },
		{ FREED, "hit", {}, {} },
		{ FREED, "speed", {}, {} },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(std::to_string(row.state) + " " + row.work);
		RecNode *a = rec("A");
		root()->add_child(a);
		a->add_to_group("g");
		const std::string work = row.work;
		if (work == "ready")
			tree->notify_group(0, "g", Node::NOTIFICATION_READY);
		else if (work == "nested")
			tree->notify_group(0, "g", NOTIFY_ACT + 1);
		else if (work == "hit")
			tree->call_group(0, "g", "hit", 1);
		else
			tree->set_group(0, "g", "speed", 2);
		if (row.state == REMOVED)
			root()->remove_child(a);
		else if (row.state == FREED)
			memdelete(a);
		events.clear();
		ReportCapture reports;
		MessageQueue::get_singleton()->flush();
		EXPECT_EQ(events, row.log);
		EXPECT_EQ(reports.texts(), row.reports);
		if (!row.reports.empty()) {
			EXPECT_EQ(reports.reports[0].function, "notify_group");
		}
		if (row.state != FREED)
			memdelete(a);
	}

	// A member that an earlier member's handler takes out of the tree as the
	// work is delivered is refused the rest of it.
	RecNode *first = rec("First");
	RecNode *second = rec("Second");
	root()->add_child(first);
	root()->add_child(second);
	first->add_to_group("g");
	second->add_to_group("g");
	first->on_ready = RecNode::REMOVE_OTHER;
	first->other = second;
	tree->notify_group(0, "g", Node::NOTIFICATION_READY);
	events.clear();
	ReportCapture reports;
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(events, (std::vector<std::string>{ "First:ready", "Second:exit", "Second:unparented" }));
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ ready_refused }));
	memdelete(first);
	memdelete(second);
}

TEST_F(SceneTreeTest, ScriptCallGroupArguments) {
	RecNode *a = rec("A");
	root()->add_child(a);
	a->add_to_group("g");
	struct Row {
		std::vector<Variant> args;
		const char *report; // empty: the call runs
	} rows[] = {
		{ { 2, "g" }, "Condition ' p_argcount<3 ' is true. returned: Variant()" },
		{ { "x", "g", "hit" }, "Condition ' !p_args[0]->is_num() ' is true. returned: Variant()" },
		{ { 2, 7, "hit" }, "Condition ' p_args[1]->get_type()!=Variant::STRING ' is true. returned: Variant()" },
		{ { 2, "g", 5 }, "Condition ' p_args[2]->get_type()!=Variant::STRING ' is true. returned: Variant()" },
		{ { 2.0, "g", "hit", 1, 2, 3, 4, 5, 6 }, "" },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.report);
		std::vector<const Variant *> ptrs;
		for (const Variant &v : row.args)
			ptrs.push_back(&v);
		events.clear();
		ReportCapture reports;
		Variant::CallError ce;
		Variant ret = tree->call("call_group", ptrs.data(), (int)ptrs.size(), ce);
		EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
		EXPECT_EQ(ret.get_type(), Variant::NIL);
		if (row.report[0]) {
			EXPECT_EQ(reports.texts(), std::vector<std::string>{ row.report });
			EXPECT_TRUE(events.empty());
		} else {
			EXPECT_TRUE(reports.empty());
			EXPECT_EQ(events, std::vector<std::string>{ "A:hit,1,2,3,4,5" });
		}
	}
	memdelete(a);
}

TEST_F(SceneTreeTest, PauseWalksPassOverStoppedMembers) {
	RecNode *a = rec("A");
	RecNode *b = rec("B");
	root()->add_child(a);
	root()->add_child(b);
	b->set_pause_mode(Node::PAUSE_MODE_PROCESS);
	a->add_to_group("g");
	b->add_to_group("g");
	tree->set_pause(true);
	events.clear();
	tree->notify_group(SceneTree::GROUP_CALL_REALTIME, "g", NOTIFY_ACT + 1);
	tree->_notify_group_pause("g", NOTIFY_ACT + 1);
	tree->_call_input_pause("g", "_input", InputEvent());
	EXPECT_EQ(events, (std::vector<std::string>{ "A:nested", "B:nested", "B:nested", "B:multi:_input:1" }));
	tree->set_pause(false);
	events.clear();
	tree->set_input_as_handled();
	tree->_call_input_pause("g", "_input", InputEvent());
	EXPECT_TRUE(events.empty());
	memdelete(a);
	memdelete(b);
}

/* A node without a parent is refused below a node of its own subtree and
 * taken below any other, whether its subtree or the other's branch is the
 * longer to walk, inside the tree and out. */
TEST_F(SceneTreeTest, ANodeIsRefusedBelowItsOwnSubtreeOnly) {
	// Outside the tree: a chain T-C1-..-C6, a fan F with leaves F1..F4 and
	// F4-G1-G2, and Q with Q1-Q2 and Q3; inside it, the root's R-R1-R2.
	auto chain = [](Node *p_top, int p_length) {
		Node *at = p_top;
		for (int i = 0; i < p_length; i++) {
			Node *n = memnew(Node);
			at->add_child(n);
			at = n;
		}
		return at;
	};
	Node *t = memnew(Node);
	Node *c6 = chain(t, 6);
	Node *c1 = t->get_child(0);
	Node *f = memnew(Node);
	for (int i = 0; i < 4; i++)
		f->add_child(memnew(Node));
	Node *g2 = chain(f->get_child(3), 2);
	Node *q = memnew(Node);
	chain(q, 2);
	q->add_child(memnew(Node));
	Node *r2 = chain(tree->get_root(), 3);
	struct Row {
		const char *what;
		Node *child;
		Node *under;
		bool refused;
	} rows[] = {
		{ "its chain's end", t, c6, true },
		{ "its chain's first", t, c1, true },
		{ "its fan's far leaf", f, g2, true },
		{ "its fan's first leaf", f, f->get_child(0), true },
		{ "another chain's end", q, c6, false },
		{ "another chain's first", f, c1, false },
		{ "a fan's far leaf", t, g2, false },
		{ "the root below its own", tree->get_root(), r2, true },
		{ "a tree's node below one", q, r2, false },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		ReportCapture reports;
		row.under->add_child(row.child);
		EXPECT_EQ(reports.count(), row.refused ? 1u : 0u);
		EXPECT_EQ(row.child->get_parent(), row.refused ? nullptr : row.under);
		if (!row.refused)
			row.under->remove_child(row.child);
	}
	memdelete(tree->get_root()->get_child(tree->get_root()->get_child_count() - 1));
	memdelete(t);
	memdelete(f);
	memdelete(q);
}

TEST_F(SceneTreeTest, CyclesAndNullsAreRefused) {
	Node *a = memnew(Node);
	Node *b = memnew(Node);
	a->add_child(b);
	ReportCapture reports;
	b->add_child(a);
	a->add_child(a);
	Node *c = memnew(Node);
	a->add_child_below_node(nullptr, c);
	a->call("_add_child_below_node", b, Variant(), false); // a script's null child: it read the child after refusing it
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' p_child->is_a_parent_of(this) ' is true.", "Condition ' p_child==this ' is true.", "Parameter ' p_node ' is null.", "Parameter ' p_child ' is null." }));
	EXPECT_EQ(a->get_child_count(), 1);
	EXPECT_EQ(b->get_child_count(), 0);
	memdelete(a);
	memdelete(c);
	EXPECT_EQ(reports.count(), 4u);
}

/* A free inside a walk waits for the walk (the node is busy, or its parent
 * walks its children) and is made once the outermost call returns: nothing
 * is reported and nothing is left behind. A removal inside a walk is still
 * refused. */
TEST_F(SceneTreeTest, FreesInsideWalksWaitForThemAndRemovalsAreRefused) {
	const std::string held = "Node 'N' keeps its place in the tree while add_child runs on it or on a node below it: change it once add_child has returned (with call_deferred, say).";
	const std::string blocked = "Condition ' data.blocked>0 ' is true.";
	struct Row {
		const char *label;
		RecNode::Action on_enter;
		RecNode::Action on_ready;
		RecNode::Action on_act;
		std::vector<std::string> reports;
		bool n_kept, sib_kept;
	} rows[] = {
		{ "free self in enter", RecNode::FREE_SELF, RecNode::NONE, RecNode::NONE, {}, false, true },
		{ "free self in ready", RecNode::NONE, RecNode::FREE_SELF, RecNode::NONE, {}, false, true },
		{ "remove self in enter", RecNode::REMOVE_FROM_PARENT, RecNode::NONE, RecNode::NONE, { held }, true, true },
		{ "free self in a notification walk", RecNode::NONE, RecNode::NONE, RecNode::FREE_SELF, {}, false, true },
		{ "free a sibling in a notification walk", RecNode::NONE, RecNode::NONE, RecNode::FREE_OTHER, {}, true, false },
		{ "remove a sibling in a notification walk", RecNode::NONE, RecNode::NONE, RecNode::REMOVE_OTHER, { blocked }, true, true },
	};
	const int objects_before = ObjectDB::get_object_count();
	for (const Row &row : rows) {
		SCOPED_TRACE(row.label);
		RecNode *parent = rec("Parent");
		root()->add_child(parent);
		RecNode *n = rec("N");
		RecNode *sib = rec("Sib");
		parent->add_child(sib);
		n->on_enter = row.on_enter;
		n->on_ready = row.on_ready;
		n->on_act = row.on_act;
		n->other = sib;
		uint32_t nid = n->get_instance_ID();
		uint32_t sid = sib->get_instance_ID();
		ReportCapture reports;
		parent->add_child(n); // a free in enter or ready is made when this returns
		if (ObjectDB::get_instance(nid)) {
			n->on_enter = n->on_ready = RecNode::NONE;
			parent->propagate_notification(NOTIFY_ACT);
			if (ObjectDB::get_instance(nid))
				n->on_act = RecNode::NONE;
		}
		EXPECT_EQ(reports.texts(), row.reports);
		EXPECT_EQ(ObjectDB::get_instance(nid) != nullptr, row.n_kept);
		EXPECT_EQ(ObjectDB::get_instance(sid) != nullptr, row.sib_kept);
		EXPECT_EQ(parent->get_child_count(), int(row.n_kept) + int(row.sib_kept));
		memdelete(parent);
	}
	EXPECT_EQ(ObjectDB::get_object_count(), objects_before);
}
