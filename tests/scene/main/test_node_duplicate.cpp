// Copies, replacement and removal of nodes: constructor children made once,
// persistent connections inside the copied subtree made once and without a
// report, re-owning through a map, replace_by keeping place, groups, owners
// and stored data (and refusing itself or an ancestor), remove_and_skip
// moving owned children up, and make_binds stopping at the first NIL.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object_type_db.h"
#include "scene/main/node.h"
#include "scene/register_scene_types.h"
#include "scene/resources/packed_scene.h"
#include "tests/scene/scene_tree_fixture.h"
#include "tests/support/report_capture.h"

namespace {

/* A node whose constructor adds a child, as many engine nodes do. */
class BuiltNode : public Node {
	OBJ_TYPE(BuiltNode, Node);

public:
	BuiltNode() {
		Node *part = memnew(Node);
		part->set_name("Part");
		add_child(part);
	}
};

/* A node whose constructor puts a part in a box of its own, as a dialog puts
 * its buttons in a row: both are parts of it. */
class BoxedNode : public Node {
	OBJ_TYPE(BoxedNode, Node);

public:
	Node *box;
	Node *inner;
	BoxedNode() {
		box = memnew(Node);
		box->set_name("Box");
		add_child(box);
		inner = memnew(Node);
		inner->set_name("Inner");
		box->add_child(inner);
	}
};

/* A node whose PREDELETE handler would put it under another node, or give
 * it a new child, as a script's handler may. */
class ReturningNode : public Node {
	OBJ_TYPE(ReturningNode, Node);

public:
	Node *holder = nullptr;
	void _notification(int p_what) {
		if (p_what != NOTIFICATION_PREDELETE || !holder)
			return;
		holder->add_child(this);
		Node *late = memnew(Node);
		add_child(late);
		if (!late->get_parent())
			memdelete(late);
	}
};

/* A node whose exit handler adds a child to it, as a script's may. */
class LateParent : public Node {
	OBJ_TYPE(LateParent, Node);

public:
	Node *late = nullptr;
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_EXIT_TREE && !late) {
			late = memnew(Node);
			add_child(late);
		}
	}
};

/* A node whose handler of its own arrival under a parent frees another. */
class FreeingChild : public Node {
	OBJ_TYPE(FreeingChild, Node);

public:
	Node *victim = nullptr;
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_PARENTED && victim) {
			Node *gone = victim;
			victim = nullptr;
			memdelete(gone);
		}
	}
};

Node *child(Node *p_parent, const char *p_name, Node *p_owner = nullptr) {
	Node *n = memnew(Node);
	n->set_name(p_name);
	p_parent->add_child(n);
	if (p_owner)
		n->set_owner(p_owner);
	return n;
}

int connection_count(Node *p_node) {
	List<Object::Connection> list;
	p_node->get_all_signal_connections(&list);
	return list.size();
}

class NodeDuplicate : public testing::Test {
protected:
	void SetUp() override {
		register_scene_types();
		ObjectTypeDB::register_type<BuiltNode>();
		ObjectTypeDB::register_type<BoxedNode>();
		ObjectTypeDB::register_type<ReturningNode>();
		ObjectTypeDB::register_type<FreeingChild>();
	}
};

} // namespace

TEST_F(NodeDuplicate, ConstructorChildIsMadeOnceAndOthersAreCopied) {
	BuiltNode *b = memnew(BuiltNode);
	b->set_name("B");
	child(b, "Extra", b);
	b->set_pause_mode(Node::PAUSE_MODE_STOP);
	b->add_to_group("g", true);

	Node *copy = b->duplicate();
	ASSERT_NE(copy, nullptr);
	ASSERT_NE(copy->cast_to<BuiltNode>(), nullptr);
	ASSERT_EQ(copy->get_child_count(), 2);
	EXPECT_EQ(String(copy->get_child(0)->get_name()), "Part");
	EXPECT_TRUE(copy->get_child(0)->is_owned_by_parent());
	EXPECT_EQ(String(copy->get_child(1)->get_name()), "Extra");
	EXPECT_EQ(copy->get_pause_mode(), Node::PAUSE_MODE_STOP);
	EXPECT_TRUE(copy->is_in_group("g"));
	EXPECT_EQ(String(copy->get_name()), "B");
	memdelete(copy);
	memdelete(b);
}

TEST_F(NodeDuplicate, WithInstancingTheCopyIsAFreshInstance) {
	// A scene in the resource cache: root Inst with an owned child Own.
	Node *model = memnew(Node);
	model->set_name("Inst");
	child(model, "Own", model);
	Ref<PackedScene> packed = memnew(PackedScene);
	ASSERT_EQ(packed->pack(model), OK);
	memdelete(model);
	packed->set_path("res://h42_duplicate_instance.tscn");

	Node *outer = memnew(Node);
	outer->set_name("Outer");
	Node *inst = packed->instance();
	ASSERT_NE(inst, nullptr);
	ASSERT_EQ(inst->get_filename(), "res://h42_duplicate_instance.tscn");
	outer->add_child(inst);
	inst->set_owner(outer);
	child(inst, "Later", outer); // added under the instance by the outer scene

	Node *copy = inst->duplicate(true);
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(copy->get_filename(), "res://h42_duplicate_instance.tscn");
	ASSERT_EQ(copy->get_child_count(), 2);
	EXPECT_EQ(String(copy->get_child(0)->get_name()), "Own");
	EXPECT_EQ(copy->get_child(0)->get_owner(), copy); // from the instance, not copied again
	EXPECT_EQ(String(copy->get_child(1)->get_name()), "Later");
	memdelete(copy);

	// Without instancing, the owned child is copied like any other.
	copy = inst->duplicate(false);
	ASSERT_EQ(copy->get_child_count(), 2);
	EXPECT_EQ(copy->get_child(0)->get_owner(), nullptr);
	memdelete(copy);

	// A scene file that does not load gives no copy.
	inst->set_filename("res://h42_missing_scene.tscn");
	{
		ReportCapture reports;
		EXPECT_EQ(inst->duplicate(true), nullptr);
		ASSERT_FALSE(reports.empty());
		EXPECT_EQ(reports.last().error, "Condition ' res.is_null() ' is true. returned: __null");
	}
	memdelete(outer);
}

TEST_F(NodeDuplicate, AutomaticNameLosesItsMarks) {
	Node *n = memnew(Node);
	n->_set_name_nocheck("@Timer@2");
	Node *copy = n->duplicate();
	EXPECT_EQ(String(copy->get_name()), "Timer2");
	memdelete(copy);
	memdelete(n);
}

TEST_F(NodeDuplicate, PersistentConnectionsInsideTheSubtreeAreMadeOnceWithoutReports) {
	Node *outside = memnew(Node);
	outside->set_name("Outside");
	Node *top = child(outside, "Top");
	Node *a = child(top, "A", top);
	Node *b = child(a, "B", top);

	a->connect("renamed", top, "print_stray_nodes", Vector<Variant>(), Object::CONNECT_PERSIST);
	b->connect("renamed", a, "raise", Node::make_binds(7), Object::CONNECT_PERSIST);
	b->connect("enter_tree", top, "raise"); // not persistent: not copied
	a->connect("exit_tree", outside, "raise", Vector<Variant>(), Object::CONNECT_PERSIST); // leaves the subtree

	ReportCapture reports;
	Node *copy = top->duplicate();
	EXPECT_TRUE(reports.empty()) << reports.texts().front();
	ASSERT_NE(copy, nullptr);
	Node *ca = copy->get_node(NodePath("A"));
	Node *cb = copy->get_node(NodePath("A/B"));
	ASSERT_NE(ca, nullptr);
	ASSERT_NE(cb, nullptr);
	EXPECT_TRUE(ca->is_connected("renamed", copy, "print_stray_nodes"));
	EXPECT_TRUE(cb->is_connected("renamed", ca, "raise"));
	EXPECT_FALSE(cb->is_connected("enter_tree", copy, "raise"));
	EXPECT_EQ(connection_count(ca), 1);
	EXPECT_EQ(connection_count(cb), 1);
	List<Object::Connection> conns;
	cb->get_all_signal_connections(&conns);
	EXPECT_EQ(conns.front()->get().flags, (uint32_t)Object::CONNECT_PERSIST);
	ASSERT_EQ(conns.front()->get().binds.size(), 1);
	EXPECT_EQ(int(conns.front()->get().binds[0]), 7);
	memdelete(copy);
	memdelete(outside);
}

TEST_F(NodeDuplicate, ReownMapsOwnersAndSkipsOtherScenes) {
	// Top is a node inside a scene; its copy becomes the owner of the
	// copies of the scene's nodes below it.
	Node *scene = memnew(Node);
	scene->set_name("Scene");
	Node *top = child(scene, "Top", scene);
	Node *a = child(top, "A", scene);
	child(a, "B", scene);
	Node *foreign = child(a, "Foreign"); // another scene's node: owner differs

	Map<Node *, Node *> reown;
	reown[scene] = top;
	Node *copy = top->duplicate_and_reown(reown);
	ASSERT_NE(copy, nullptr);
	ASSERT_NE(copy->get_node(NodePath("A/B")), nullptr);
	EXPECT_FALSE(copy->has_node(NodePath("A/Foreign")));
	EXPECT_EQ(copy->get_node(NodePath("A"))->get_owner(), copy);
	EXPECT_EQ(copy->get_node(NodePath("A/B"))->get_owner(), copy);
	(void)foreign;
	memdelete(copy);

	top->set_filename("res://scene.tscn");
	{
		ReportCapture reports;
		EXPECT_EQ(top->duplicate_and_reown(reown), nullptr);
		EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Condition ' get_filename()!=\"\" ' is true. returned: __null" });
	}
	memdelete(scene);
}

TEST_F(NodeDuplicate, ReplaceByKeepsPlaceGroupsOwnersAndData) {
	Node *scene = memnew(Node);
	scene->set_name("Scene");
	child(scene, "First", scene);
	Node *old = child(scene, "Old", scene);
	child(scene, "Last", scene);
	Node *kid = child(old, "Kid", scene);
	Node *owned_by_old = child(kid, "Deep", old);
	old->add_to_group("keep", true);
	old->set_pause_mode(Node::PAUSE_MODE_PROCESS);
	old->set_filename("res://old.tscn");
	Node *watcher = child(scene, "Watcher", scene);
	watcher->connect("renamed", old, "raise", Vector<Variant>(), Object::CONNECT_PERSIST);

	Node *n = memnew(Node);
	old->replace_by(n, true);

	EXPECT_EQ(n->get_parent(), scene);
	EXPECT_EQ(n->get_index(), 1);
	EXPECT_EQ(n->get_owner(), scene);
	EXPECT_TRUE(n->is_in_group("keep"));
	EXPECT_EQ(n->get_pause_mode(), Node::PAUSE_MODE_PROCESS);
	EXPECT_EQ(n->get_filename(), "res://old.tscn");
	EXPECT_EQ(kid->get_parent(), n);
	EXPECT_EQ(kid->get_owner(), scene);
	EXPECT_EQ(owned_by_old->get_owner(), n);
	EXPECT_TRUE(watcher->is_connected("renamed", n, "raise"));
	EXPECT_FALSE(watcher->is_connected("renamed", old, "raise"));
	EXPECT_EQ(old->get_parent(), nullptr);
	EXPECT_EQ(old->get_child_count(), 0);
	EXPECT_EQ(old->get_owner(), nullptr);
	memdelete(old);
	memdelete(scene);
}

TEST_F(NodeDuplicate, ReplaceByRefusals) {
	Node *top = memnew(Node);
	Node *a = child(top, "A");
	Node *b = child(a, "B");
	Node *parented = child(top, "P");
	struct Row {
		Node *self;
		Node *by;
		const char *report;
	} rows[] = {
		{ a, nullptr, "Parameter ' p_node ' is null." },
		{ a, parented, "Condition ' p_node->data.parent ' is true." },
		{ top, top, "Condition ' p_node==this ' is true." },
		{ b, top, "Condition ' p_node->is_a_parent_of(this) ' is true." },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.report);
		ReportCapture reports;
		row.self->replace_by(row.by);
		EXPECT_EQ(reports.texts(), std::vector<std::string>{ row.report });
		EXPECT_EQ(b->get_parent(), a);
		EXPECT_EQ(a->get_parent(), top);
		EXPECT_EQ(top->get_child_count(), 2);
	}
	memdelete(top);
}

TEST_F(NodeDuplicate, RemoveAndSkipMovesOwnedChildrenToTheEnd) {
	Node *scene = memnew(Node);
	scene->set_name("Scene");
	Node *mid = child(scene, "Mid", scene);
	child(scene, "After", scene);
	Node *o1 = child(mid, "O1", scene);
	Node *free_child = child(mid, "Free");
	Node *o2 = child(mid, "O2", mid);
	Node *under_o2 = child(o2, "U", mid);

	mid->remove_and_skip();

	ASSERT_EQ(scene->get_child_count(), 3);
	EXPECT_EQ(String(scene->get_child(0)->get_name()), "After");
	EXPECT_EQ(scene->get_child(1), o1);
	EXPECT_EQ(scene->get_child(2), o2);
	EXPECT_EQ(o1->get_owner(), scene);
	EXPECT_EQ(o2->get_owner(), scene);
	EXPECT_EQ(under_o2->get_owner(), scene);
	EXPECT_EQ(mid->get_parent(), nullptr);
	ASSERT_EQ(mid->get_child_count(), 1);
	EXPECT_EQ(mid->get_child(0), free_child);
	memdelete(mid);

	ReportCapture reports;
	scene->remove_and_skip();
	EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Condition ' !data.parent ' is true." });
	memdelete(scene);
}

TEST_F(NodeDuplicate, APartRefusesWhatWouldTakeItFromItsMaker) {
	Node *top = memnew(Node);
	BoxedNode *maker = memnew(BoxedNode);
	maker->set_name("Maker");
	top->add_child(maker);
	Node *extra = child(maker, "Extra"); // added after: no part
	struct Row {
		const char *what;
		void (*act)(Node *);
		const char *report; // "" where the part's name goes
	} rows[] = {
		{ "free", [](Node *p_part) { p_part->call("free"); }, "Condition ' data.blocked>0 ' is true." },
		{ "remove_child", [](Node *p_part) { p_part->get_parent()->remove_child(p_part); }, "' is a part of 'Maker', made with it: it keeps its place under it and is freed with it." },
		{ "replace_by", [](Node *p_part) {
		     Node *by = memnew(Node);
		     p_part->replace_by(by);
		     memdelete(by);
		 },
		        "' is a part of 'Maker', made with it: it keeps its place under it and is freed with it." },
		{ "remove_and_skip", [](Node *p_part) { p_part->remove_and_skip(); }, "' is a part of 'Maker', made with it: it keeps its place under it and is freed with it." },
	};
	for (Node *part : { maker->box, maker->inner }) {
		Node *parent = part->get_parent();
		const uint32_t id = part->get_instance_ID();
		for (const Row &row : rows) {
			SCOPED_TRACE(std::string(row.what) + " " + String(part->get_name()).utf8().get_data());
			ReportCapture reports;
			row.act(part);
			const std::string expected = row.report[0] == '\'' ? "Node '" + std::string(String(part->get_name()).utf8().get_data()) + row.report : row.report;
			EXPECT_EQ(reports.texts(), std::vector<std::string>{ expected });
			ASSERT_EQ(ObjectDB::get_instance(id), part);
			EXPECT_EQ(part->get_parent(), parent);
		}
	}
	EXPECT_EQ(maker->get_child_count(), 2);
	extra->call("free");
	EXPECT_EQ(maker->get_child_count(), 1);

	const uint32_t box = maker->box->get_instance_ID(), inner = maker->inner->get_instance_ID();
	memdelete(top);
	EXPECT_EQ(ObjectDB::get_instance(box), nullptr);
	EXPECT_EQ(ObjectDB::get_instance(inner), nullptr);
}

TEST_F(NodeDuplicate, ReplaceByAndRemoveAndSkipLeaveAMakersPartsWithIt) {
	Node *scene = memnew(Node);
	BoxedNode *maker = memnew(BoxedNode);
	scene->add_child(maker);
	maker->set_owner(scene);
	Node *extra = child(maker, "Extra", scene);
	maker->box->set_owner(scene);

	BoxedNode *other = memnew(BoxedNode);
	maker->replace_by(other);
	ASSERT_EQ(other->get_child_count(), 2); // its own box, and the other child
	EXPECT_EQ(other->get_child(0), other->box);
	EXPECT_EQ(other->get_child(1), extra);
	ASSERT_EQ(maker->get_child_count(), 1);
	EXPECT_EQ(maker->get_child(0), maker->box);
	EXPECT_EQ(maker->inner->get_parent(), maker->box);
	memdelete(maker);

	other->box->set_owner(scene);
	ReportCapture reports;
	other->remove_and_skip();
	EXPECT_TRUE(reports.empty());
	EXPECT_EQ(extra->get_parent(), scene);
	ASSERT_EQ(other->get_child_count(), 1);
	EXPECT_EQ(other->get_child(0), other->box);
	memdelete(other);
	memdelete(scene);
}

TEST_F(NodeDuplicate, ANodeBeingFreedTakesNoParentAndNoChild) {
	Node *holder = memnew(Node);
	holder->set_name("Holder");
	ReturningNode *node = memnew(ReturningNode);
	node->set_name("Going"); // without a parent, as after the node's own handler
	node->holder = holder;
	ReportCapture reports;
	memdelete(node);
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Node 'Going' is being freed: it takes no parent and no new child.", "Node 'Going' is being freed: it takes no parent and no new child." }));
	EXPECT_EQ(holder->get_child_count(), 0);
	memdelete(holder);
}

/* add_child_below_node: the child's handlers, run by the add, may free the
 * node it was to go below, or the child itself. */
TEST_F(NodeDuplicate, AddChildBelowANodeTheAddFreed) {
	for (bool frees_itself : { false, true }) {
		SCOPED_TRACE(frees_itself ? "the child" : "the node below");
		Node *parent = memnew(Node);
		Node *below = child(parent, "Below");
		child(parent, "After");
		FreeingChild *added = memnew(FreeingChild);
		added->victim = frees_itself ? (Node *)added : below;
		const uint32_t added_id = added->get_instance_ID();
		ReportCapture reports;
		parent->add_child_below_node(below, added);
		EXPECT_TRUE(reports.empty());
		if (frees_itself) {
			EXPECT_EQ(ObjectDB::get_instance(added_id), nullptr);
			EXPECT_EQ(parent->get_child_count(), 2);
		} else {
			ASSERT_EQ(parent->get_child_count(), 2);
			EXPECT_EQ(parent->get_child(1), added); // left where add_child put it
		}
		memdelete(parent);
	}
}

/* A child added by a node's own exit handler, once its subtree has left,
 * stays out of the tree with it, where it was left inside a tree its
 * parent had left (with the tree's and the viewport's pointers). */
class NodeDuplicateInTree : public SceneTreeFixture {
protected:
	void register_test_types() override { ObjectTypeDB::register_type<LateParent>(); }
};

TEST_F(NodeDuplicateInTree, AChildAddedAsItsParentLeavesLeavesWithIt) {
	LateParent *parent = memnew(LateParent);
	root()->add_child(parent);
	root()->remove_child(parent);
	ASSERT_NE(parent->late, nullptr);
	EXPECT_EQ(parent->late->get_parent(), parent);
	EXPECT_FALSE(parent->is_inside_tree());
	EXPECT_FALSE(parent->late->is_inside_tree());
	EXPECT_EQ(parent->late->get_tree(), nullptr);
	root()->add_child(parent);
	EXPECT_TRUE(parent->late->is_inside_tree());
	root()->remove_child(parent);
	memdelete(parent);
}

TEST_F(NodeDuplicate, MakeBindsStopsAtTheFirstNil) {
	struct Row {
		std::vector<Variant> args;
		int size;
	} rows[] = {
		{ { Variant(), 2, 3, 4, 5 }, 0 },
		{ { 1, Variant(), 3, 4, 5 }, 1 },
		{ { 1, 2, 3, 4, 5 }, 5 },
	};
	for (const Row &row : rows) {
		Vector<Variant> binds = Node::make_binds(row.args[0], row.args[1], row.args[2], row.args[3], row.args[4]);
		ASSERT_EQ(binds.size(), row.size);
		for (int i = 0; i < row.size; i++)
			EXPECT_TRUE(binds[i] == row.args[i]);
	}
}
