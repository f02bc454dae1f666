// The node stand-in: child order and lookup by relative paths, the owner's
// list of owned nodes, groups, editable instances by relative path, and
// deletion taking the children along.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "scene/main/instance_placeholder.h"
#include "scene/main/node.h"
#include "tests/support/report_capture.h"

namespace {

Node *add(Node *p_parent, const char *p_name) {
	Node *n = memnew(Node);
	p_parent->_add_child_nocheck(n, p_name);
	return n;
}

/* On leaving its parent, checks that every child of that parent still
 * answers its own place. */
class PlaceProbe : public Node {
public:
	int *mismatches = nullptr;

	void _notificationv(int p_notification, bool p_reversed) override {
		Node::_notificationv(p_notification, p_reversed);
		if (p_notification != NOTIFICATION_UNPARENTED || !get_parent())
			return;
		Node *parent = get_parent();
		for (int i = 0; i < parent->get_child_count(); i++) {
			if (parent->get_child(i)->get_index() != i)
				(*mismatches)++;
		}
	}
};

std::vector<Node *> children_of(Node *p_parent) {
	std::vector<Node *> list;
	for (int i = 0; i < p_parent->get_child_count(); i++)
		list.push_back(p_parent->get_child(i));
	return list;
}

} // namespace

/* Every child knows its place after removals at the front, the middle and
 * the end, moves and additions in any mix, and while the parent frees them
 * first to last. */
TEST(Node, ChildPlacesThroughRemovalsMovesAndFreeing) {
	int mismatches = 0;
	Node *root = memnew(Node);
	std::vector<Node *> expect;
	for (int i = 0; i < 12; i++) {
		PlaceProbe *p = memnew(PlaceProbe);
		p->mismatches = &mismatches;
		root->_add_child_nocheck(p, String("P") + itos(i));
		expect.push_back(p);
	}
	auto check = [&](const char *p_step) {
		ASSERT_EQ(children_of(root), expect) << p_step;
		for (int i = 0; i < (int)expect.size(); i++) {
			EXPECT_EQ(expect[i]->get_index(), i) << p_step;
			EXPECT_EQ(expect[i]->get_position_in_parent(), i) << p_step;
		}
	};
	Node *first = expect[0];
	root->remove_child(first);
	expect.erase(expect.begin());
	check("first removed");
	EXPECT_EQ(first->get_index(), -1);
	Node *gone = expect[0];
	root->remove_child(gone);
	memdelete(gone);
	expect.erase(expect.begin());
	check("first removed again");
	gone = expect[4];
	root->remove_child(gone);
	memdelete(gone);
	expect.erase(expect.begin() + 4);
	check("middle removed");
	gone = expect.back();
	root->remove_child(gone);
	memdelete(gone);
	expect.pop_back();
	check("last removed");
	root->_add_child_nocheck(first, "again");
	expect.push_back(first);
	check("added after front removals");
	root->move_child(first, 0);
	expect.pop_back();
	expect.insert(expect.begin(), first);
	check("moved to the front");
	Node *moved = expect[2];
	root->move_child(moved, 5);
	expect.erase(expect.begin() + 2);
	expect.insert(expect.begin() + 5, moved);
	check("moved to the middle");
	memdelete(expect[0]); // a child freeing itself leaves from the front
	expect.erase(expect.begin());
	check("first freed");
	EXPECT_EQ(mismatches, 0);

	memdelete(root); // the children leave first to last
	EXPECT_EQ(mismatches, 0);
}

TEST(Node, PathsBetweenNodes) {
	Node *root = memnew(Node);
	root->_set_name_nocheck("Root");
	Node *a = add(root, "A");
	Node *b = add(a, "B");
	Node *c = add(root, "C");

	struct Row {
		Node *from;
		Node *to;
		const char *path;
	} rows[] = {
		{ root, root, "." },
		{ root, b, "A/B" },
		{ b, c, "../../C" },
		{ c, root, ".." },
		{ b, a, ".." },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.path);
		EXPECT_EQ(String(row.from->get_path_to(row.to)), row.path);
		EXPECT_EQ(row.from->_get_node(NodePath(row.path)), row.to);
	}
	EXPECT_EQ(root->_get_node(NodePath("./A/B")), b);
	EXPECT_EQ(root->_get_node(NodePath("A/Missing")), nullptr);
	{
		ReportCapture reports;
		EXPECT_EQ(root->_get_node(NodePath("/root/A")), nullptr); // no tree: absolute paths lead nowhere
		EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Method/Function Failed, returning: __null" });
	}

	EXPECT_EQ(b->find_common_parent_with(c), root);
	EXPECT_EQ(b->find_common_parent_with(b), b);
	EXPECT_EQ(a->find_common_parent_with(b), a);
	Node *lone = memnew(Node);
	EXPECT_EQ(lone->find_common_parent_with(b), nullptr);
	memdelete(lone);

	EXPECT_TRUE(root->is_a_parent_of(b));
	EXPECT_FALSE(b->is_a_parent_of(root));
	EXPECT_EQ(root->get_child_count(), 2);
	EXPECT_EQ(root->get_child(1), c);
	EXPECT_EQ(root->_get_child_by_name("C"), c);
	memdelete(root);
}

TEST(Node, OwnersAndDeletion) {
	Node *root = memnew(Node);
	Node *a = add(root, "A");
	Node *b = add(a, "B");
	a->_set_owner_nocheck(root);
	b->_set_owner_nocheck(root);
	EXPECT_EQ(b->get_owner(), root);
	b->set_owner(a); // moving to another owner leaves the first one's list
	EXPECT_EQ(b->get_owner(), a);

	// Deleting the owner first leaves the owned node without an owner.
	Node *other = memnew(Node);
	Node *x = add(root, "X");
	x->_set_owner_nocheck(other);
	memdelete(other);
	EXPECT_EQ(x->get_owner(), nullptr);

	uint32_t bid = b->get_instance_ID();
	memdelete(a); // leaves its parent and takes B along
	EXPECT_EQ(ObjectDB::get_instance(bid), nullptr);
	EXPECT_EQ(root->get_child_count(), 1);
	EXPECT_EQ(root->get_child(0), x);
	memdelete(root);
}

TEST(Node, GroupsAndPlaceholderFlag) {
	Node *n = memnew(Node);
	n->add_to_group("kept", true);
	n->add_to_group("live");
	n->add_to_group("kept", false); // already in: unchanged
	List<Node::GroupInfo> groups;
	n->get_groups(&groups);
	ASSERT_EQ(groups.size(), 2);
	// Groups are kept by interned name, so their order is not the order added.
	std::map<std::string, bool> persistent;
	for (const List<Node::GroupInfo>::Element *E = groups.front(); E; E = E->next())
		persistent[String(E->get().name).utf8().get_data()] = E->get().persistent;
	EXPECT_EQ(persistent, (std::map<std::string, bool>{ { "kept", true }, { "live", false } }));
	EXPECT_FALSE(n->get_scene_instance_load_placeholder());
	n->set_scene_instance_load_placeholder(true);
	EXPECT_TRUE(n->get_scene_instance_load_placeholder());
	memdelete(n);
}

TEST(Node, EditableInstances) {
	Node *root = memnew(Node);
	Node *sub = add(root, "Sub");
	Node *outside = memnew(Node);
	EXPECT_FALSE(root->is_editable_instance(sub));
	root->set_editable_instance(sub, true);
	EXPECT_TRUE(root->is_editable_instance(sub));
	root->set_editable_instance(sub, false);
	EXPECT_FALSE(root->is_editable_instance(sub));
	EXPECT_FALSE(root->is_editable_instance(nullptr));

	ReportCapture reports;
	EXPECT_FALSE(root->is_editable_instance(outside));
	root->set_editable_instance(outside, true);
	root->set_editable_instance(nullptr, true);
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{
	                                   "Condition ' !is_a_parent_of(p_node) ' is true. returned: false",
	                                   "Condition ' !is_a_parent_of(p_node) ' is true.",
	                                   "Parameter ' p_node ' is null.",
	                           }));
	memdelete(outside);
	memdelete(root);
}

TEST(InstancePlaceholder, KeepsEveryAssignment) {
	InstancePlaceholder *ip = memnew(InstancePlaceholder);
	ip->set_instance_path("res://sub.scn");
	EXPECT_EQ(ip->get_instance_path(), "res://sub.scn");
	ip->set("speed", 3);
	ip->set("speed", 4);
	EXPECT_EQ(int(ip->get("speed")), 3); // the first pair answers
	List<PropertyInfo> list;
	ip->get_property_list(&list);
	int listed = 0;
	for (List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		if (E->get().name == "speed") {
			listed++;
			EXPECT_EQ(E->get().usage, (uint32_t)PROPERTY_USAGE_STORAGE);
		}
	}
	EXPECT_EQ(listed, 2);
	memdelete(ip);
}
