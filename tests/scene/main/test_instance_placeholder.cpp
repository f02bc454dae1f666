// InstancePlaceholder: the kept assignments (arrival order, the first read
// back, duplicates listed twice, the later one winning on the instance), the
// swap for the instance at the same name and index, a scene with a
// placeholder through the text format and back, and the swaps that are
// refused (outside a tree, a path that does not load, a scene that yields no
// node, a second call).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "scene/main/instance_placeholder.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/scene/resources/scene_probe.h"
#include "tests/support/report_capture.h"

namespace {

// The temporary utf8 buffer lives until the end of the return statement, long enough for
// std::string to copy it, so the result owns its text.
std::string str(const String &p_text) {
	return p_text.utf8().get_data();
}

// Without p_node a plain Node is made. The caller owns the result until it is added to a parent.
Node *named(const char *p_name, Node *p_node = nullptr) {
	Node *n = p_node ? p_node : memnew(Node);
	n->set_name(p_name);
	return n;
}

/* A scene of one ProbeNode p_root with a child "Inner". */
Ref<PackedScene> sub_scene(const char *p_root = "Sub") {
	ProbeNode *root = memnew(ProbeNode);
	root->set_name(p_root);
	Node *inner = named("Inner");
	root->add_child(inner);
	// The owner can only be an ancestor, so this comes after add_child. pack() stores just the
	// nodes owned by the root, so without it "Inner" would be missing from the scene.
	inner->set_owner(root);
	Ref<PackedScene> ps = memnew(PackedScene);
	// EXPECT rather than ASSERT, since a fatal assertion needs a function that returns void.
	EXPECT_EQ(ps->pack(root), OK);
	// Frees "Inner" along with the root. The packed scene keeps its own description of the nodes,
	// not the nodes themselves.
	memdelete(root);
	return ps;
}

/* The scene at p_path loaded past the cache and instanced (null on failure). */
Node *instance_anew(const char *p_path) {
	Ref<PackedScene> scene = ResourceLoader::load(p_path, "", true);
	return scene.is_valid() ? scene->instance() : nullptr;
}

/* The placeholder of the round-trip scene: it stands for the sub-scene and
 * keeps its stored value. */
void expect_kept_placeholder(InstancePlaceholder *p_placeholder) {
	// A failure here leaves only this helper, not the calling test. It keeps the two reads below
	// from going through a null pointer.
	ASSERT_NE(p_placeholder, nullptr);
	EXPECT_EQ(p_placeholder->get_instance_path(), "res://sub.tscn");
	EXPECT_EQ(int(p_placeholder->get("value")), 5);
}

/* A running tree over a project folder as res://. */
class InstancePlaceholderTest : public testing::Test {
protected:
	TempFolder tmp;
	TestGlobals *globals = nullptr;
	SceneTree *tree = nullptr;
	MessageQueue *own_queue = nullptr;

	void SetUp() override {
		// own_queue stays null when a queue already exists, so TearDown deletes only a queue that
		// this fixture made.
		if (!MessageQueue::get_singleton())
			own_queue = memnew(MessageQueue);
		scene_probe_setup();
		tmp.make_dir("project");
		globals = new TestGlobals(tmp.str("project"));
		tree = memnew(SceneTree);
		tree->init();
	}
	void TearDown() override {
		// Teardown runs in the reverse order of SetUp, so the tree goes while the globals and the
		// message queue still exist.
		tree->finish();
		memdelete(tree);
		delete globals;
		if (own_queue)
			memdelete(own_queue);
	}

	/* Three children A, P (a placeholder for p_path) and B under a node in
	 * the tree. */
	InstancePlaceholder *three_children(Node *&r_base, const char *p_path, int p_at = 1) {
		// The base is handed out through r_base with all three children beneath it. The test that
		// asked for it must take it off the root and delete it.
		r_base = named("Base");
		tree->get_root()->add_child(r_base);
		InstancePlaceholder *p = memnew(InstancePlaceholder);
		p->set_instance_path(p_path);
		p->set_name("P");
		const char *others[] = { "A", "B" };
		// Moves on only when an ordinary node is added, so the others keep their order around the
		// placeholder: p_at 0 gives P, A, B, the default 1 gives A, P, B and 2 gives A, B, P.
		int o = 0;
		for (int i = 0; i < 3; i++)
			r_base->add_child(i == p_at ? (Node *)p : named(others[o++]));
		return p;
	}
	std::vector<std::string> child_names(Node *p_base) {
		std::vector<std::string> out;
		for (int i = 0; i < p_base->get_child_count(); i++)
			out.push_back(str(p_base->get_child(i)->get_name()));
		return out;
	}
};

} // namespace

TEST_F(InstancePlaceholderTest, KeepsEveryAssignmentInArrivalOrder) {
	InstancePlaceholder *p = memnew(InstancePlaceholder);
	p->set("value", 3);
	p->set("other", String("x"));
	p->set("value", 4);
	p->set("process/pause_mode", Node::PAUSE_MODE_PROCESS); // Node's own: applied, not kept

	EXPECT_EQ(int(p->get("value")), 3); // the first
	EXPECT_EQ(str(p->get("other")), "x");
	EXPECT_EQ(p->get_pause_mode(), Node::PAUSE_MODE_PROCESS);
	// Starts as true, so a false afterwards can only have come from the get() call.
	bool valid = true;
	p->get("missing", &valid);
	EXPECT_FALSE(valid);

	List<PropertyInfo> props;
	p->get_property_list(&props);
	std::vector<std::pair<std::string, Variant::Type>> kept;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		// An exact match, not a bit test: entries that carry other flags beside STORAGE are passed
		// over, which leaves just the kept assignments.
		if (E->get().usage == PROPERTY_USAGE_STORAGE) {
			kept.push_back({ str(E->get().name), E->get().type });
			EXPECT_EQ(E->get().hint, PROPERTY_HINT_NONE);
			EXPECT_EQ(str(E->get().hint_string), "");
		}
	}
	// Only names and types are compared. The two "value" entries stand for the assignments of 3
	// and 4, in their places on either side of "other".
	const std::vector<std::pair<std::string, Variant::Type>> expected = { { "value", Variant::INT }, { "other", Variant::STRING }, { "value", Variant::INT } };
	EXPECT_EQ(kept, expected);

	// On the instance the later value wins; a name it does not take is dropped.
	Node *base = named("Base");
	tree->get_root()->add_child(base);
	// The swap needs a parent and a tree, so the placeholder joins the base first. It has no
	// instance path, which is why a scene is passed in below.
	base->add_child(p);
	p->replace_by_instance(sub_scene());
	ProbeNode *made = base->get_child(0)->cast_to<ProbeNode>();
	ASSERT_NE(made, nullptr);
	// The kept values are applied in arrival order, 3 and then 4, so the instance ends with 4.
	EXPECT_EQ(made->get_value(), 4);
	EXPECT_EQ(made->get_pause_mode(), Node::PAUSE_MODE_INHERIT); // not a kept value
	tree->get_root()->remove_child(base);
	memdelete(base);
}

TEST_F(InstancePlaceholderTest, SwapsForTheInstanceAtItsNameAndIndex) {
	Ref<PackedScene> saved = sub_scene();
	ASSERT_EQ(ResourceSaver::save("res://sub.tscn", saved), OK);
	// Never saved, so it has no path, and its instance is expected to report an empty filename
	// below.
	Ref<PackedScene> other = sub_scene("Other");
	struct Row {
		const char *name;
		int at;
		const char *path;
		bool custom; // the custom scene is given, the path ignored
		bool by_script;
	};
	const Row rows[] = {
		{ "first of three, from the path", 0, "res://sub.tscn", false, false },
		{ "middle, from the path by the script method", 1, "res://sub.tscn", false, true },
		{ "last, a custom scene beside a path that does not load", 2, "res://nowhere.tscn", true, false },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		Node *base = nullptr;
		InstancePlaceholder *p = three_children(base, row.path, row.at);
		p->set("value", 9);
		// Taken while the object is alive: after the deletion queue has run, the pointer can no
		// longer be used, but the ID can still be looked up.
		uint32_t pid = p->get_instance_ID();
		ReportCapture capture;
		if (row.by_script)
			p->call("replace_by_instance");
		else if (row.custom)
			p->replace_by_instance(other);
		else
			p->replace_by_instance();
		EXPECT_TRUE(capture.empty());

		Node *made = base->get_child(row.at);
		// The root's own name, "Sub" or "Other", gives way to the placeholder's. Siblings can't
		// share a name, so an exact "P" also shows that the placeholder no longer holds it here.
		EXPECT_EQ(str(made->get_name()), "P");
		EXPECT_EQ(made->get_type(), "ProbeNode");
		EXPECT_EQ(made->cast_to<ProbeNode>()->get_value(), 9);
		EXPECT_NE(made->_get_node(NodePath("Inner")), nullptr);
		EXPECT_EQ(made->get_owner(), nullptr);
		EXPECT_EQ(made->get_filename(), row.custom ? "" : "res://sub.tscn");
		EXPECT_EQ(base->get_child_count(), 3);

		// Out of the tree, waiting for the deletion queue.
		ASSERT_NE(ObjectDB::get_instance(pid), nullptr);
		EXPECT_FALSE(p->is_inside_tree());
		EXPECT_EQ(p->get_parent(), nullptr);
		// One idle step runs the deletion queue. From here p dangles, so the checks that read it
		// come before this line.
		tree->idle(0.016f);
		EXPECT_EQ(ObjectDB::get_instance(pid), nullptr);

		tree->get_root()->remove_child(base);
		memdelete(base);
	}
}

TEST_F(InstancePlaceholderTest, RefusedSwapsLeaveItInPlace) {
	// A scene with nothing packed into it, so instancing it gives null.
	Ref<PackedScene> no_nodes = memnew(PackedScene);
	struct Row {
		const char *name;
		const char *path;
		bool in_tree;
		bool custom_without_nodes;
		const char *last_report; // "" when the placeholder says nothing itself
	};
	// The first two rows share a path that does not load and differ only in the tree, so the first
	// report must come from the tree check. In the third the given scene takes the path's place,
	// and the failure is the null instance.
	const Row rows[] = {
		{ "outside a tree", "res://nowhere.tscn", false, false, "Condition ' !is_inside_tree() ' is true." },
		{ "the path does not load", "res://nowhere.tscn", true, false, "" },
		{ "the scene yields no node", "res://nowhere.tscn", true, true, "Condition ' !instance ' is true." },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		Node *base = nullptr;
		InstancePlaceholder *p = three_children(base, row.path);
		// Removing the base takes the placeholder out of the tree with it, yet leaves it a child
		// of the base.
		if (!row.in_tree)
			tree->get_root()->remove_child(base);
		ReportCapture capture;
		if (row.custom_without_nodes)
			p->replace_by_instance(no_nodes);
		else
			p->replace_by_instance();
		if (row.last_report[0]) {
			ASSERT_FALSE(capture.empty());
			EXPECT_EQ(capture.last().error, row.last_report);
		} else {
			// The loader may report the failed load in its own words, so the reports are not
			// counted, only checked for not coming from the placeholder's source.
			for (const Report &r : capture.reports)
				EXPECT_EQ(r.file.find("instance_placeholder"), std::string::npos) << r.error;
		}
		EXPECT_EQ(child_names(base), (std::vector<std::string>{ "A", "P", "B" }));
		// The names alone could not tell the placeholder from an instance that took over its name,
		// so the pointer is compared too.
		EXPECT_EQ(base->get_child(1), p);
		// The row outside the tree has already had its base removed above.
		if (row.in_tree)
			tree->get_root()->remove_child(base);
		memdelete(base);
	}
}

TEST_F(InstancePlaceholderTest, SecondSwapBeforeTheQueueRunsIsRefused) {
	Node *base = nullptr;
	InstancePlaceholder *p = three_children(base, "res://nowhere.tscn");
	p->replace_by_instance(sub_scene());
	ReportCapture capture;
	// The object still exists because the queue has not run, so the call is valid. It is refused
	// because the first swap took the placeholder out of the tree.
	p->replace_by_instance(sub_scene());
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().error, "Condition ' !is_inside_tree() ' is true.");
	EXPECT_EQ(child_names(base), (std::vector<std::string>{ "A", "P", "B" }));
	tree->idle(0.016f);
	tree->get_root()->remove_child(base);
	memdelete(base);
}

// Saved with its kept values through the text format, loaded back as a
// placeholder, swapped for the sub-scene.
TEST_F(InstancePlaceholderTest, TextSceneRoundTripThenSwap) {
	Ref<PackedScene> sub = sub_scene();
	ASSERT_EQ(ResourceSaver::save("res://sub.tscn", sub), OK);
	// Loaded back so that the scene carries its path, which its instance takes as filename and the
	// saved placeholder header names.
	sub = ResourceLoader::load("res://sub.tscn");
	ASSERT_TRUE(sub.is_valid());

	Node *root = named("Root");
	Node *first = named("First");
	root->add_child(first);
	first->set_owner(root);
	Node *ph = sub->instance();
	ASSERT_NE(ph, nullptr);
	ph->set_name("Later");
	// Makes the packer store this node as a placeholder for its scene instead of an ordinary
	// instance.
	ph->set_scene_instance_load_placeholder(true);
	ph->cast_to<ProbeNode>()->set_value(5);
	root->add_child(ph);
	ph->set_owner(root);
	Ref<PackedScene> main = memnew(PackedScene);
	ASSERT_EQ(main->pack(root), OK);
	memdelete(root);
	ASSERT_EQ(ResourceSaver::save("res://main.tscn", main), OK);
	std::string text = tmp.read("project/main.tscn");
	// The closing bracket and line break in the search text require the attribute to be the last
	// one on the node's header line.
	size_t later = text.find(" instance_placeholder=\"res://sub.tscn\"]\n");
	ASSERT_NE(later, std::string::npos) << text;
	// Searching from the header onwards keeps a "value" line of an earlier node from matching.
	EXPECT_NE(text.find("\nvalue = 5\n", later), std::string::npos) << text;

	Node *made = instance_anew("res://main.tscn");
	ASSERT_NE(made, nullptr);
	InstancePlaceholder *p = made->get_child(1)->cast_to<InstancePlaceholder>();
	expect_kept_placeholder(p);
	EXPECT_TRUE(p->get_scene_instance_load_placeholder());
	EXPECT_EQ(p->get_owner(), made);

	// Packed and saved again, the kept value is written back.
	Ref<PackedScene> again = memnew(PackedScene);
	ASSERT_EQ(again->pack(made), OK);
	ASSERT_EQ(ResourceSaver::save("res://again.tscn", again), OK);
	std::string again_text = tmp.read("project/again.tscn");
	// The placeholder stays one, standing for the same scene.
	size_t again_later = again_text.find("[node name=\"Later\"");
	ASSERT_NE(again_later, std::string::npos) << again_text;
	// Cuts out the header line from its opening bracket up to, but not including, the line break.
	std::string header = again_text.substr(again_later, again_text.find('\n', again_later) - again_later);
	const std::string tail = " instance_placeholder=\"res://sub.tscn\"]";
	// An ends-with test. The size comparison comes first because the unsigned subtraction would
	// wrap around if the header were shorter than the tail.
	EXPECT_TRUE(header.size() > tail.size() && header.compare(header.size() - tail.size(), tail.size(), tail) == 0) << header;
	{
		Node *made_again = instance_anew("res://again.tscn");
		ASSERT_NE(made_again, nullptr);
		expect_kept_placeholder(made_again->get_child(1)->cast_to<InstancePlaceholder>());
		memdelete(made_again);
	}
	EXPECT_NE(again_text.find("\nvalue = 5\n", again_text.find("[node name=\"Later\"")), std::string::npos) << again_text;

	// So far the loaded scene has stood outside the tree, where a swap is refused.
	tree->get_root()->add_child(made);
	ReportCapture capture;
	p->replace_by_instance();
	EXPECT_TRUE(capture.empty());
	ProbeNode *swapped = made->get_child(1)->cast_to<ProbeNode>();
	ASSERT_NE(swapped, nullptr);
	EXPECT_EQ(str(swapped->get_name()), "Later");
	EXPECT_EQ(swapped->get_value(), 5);
	// The placeholder was owned by the scene root, but the instance does not inherit that owner.
	EXPECT_EQ(swapped->get_owner(), nullptr);
	EXPECT_NE(swapped->_get_node(NodePath("Inner")), nullptr);
	EXPECT_EQ(str(made->get_child(0)->get_name()), "First");
	tree->idle(0.016f);
	tree->get_root()->remove_child(made);
	memdelete(made);
}

TEST_F(InstancePlaceholderTest, CannotBeCreatedByNameButDuplicates) {
	EXPECT_TRUE(ObjectTypeDB::type_exists("InstancePlaceholder"));
	// The type is registered, with its parent and methods known, but not open to creation by name.
	EXPECT_FALSE(ObjectTypeDB::can_instance("InstancePlaceholder"));
	EXPECT_EQ(str(ObjectTypeDB::type_inherits_from("InstancePlaceholder")), "Node");
	EXPECT_TRUE(ObjectTypeDB::has_method("InstancePlaceholder", "get_instance_path"));
	EXPECT_TRUE(ObjectTypeDB::has_method("InstancePlaceholder", "replace_by_instance"));
	{
		// Catches whatever the refused creation reports, without requiring a particular message.
		ReportCapture capture;
		EXPECT_EQ(ObjectTypeDB::instance("InstancePlaceholder"), nullptr);
	}
	InstancePlaceholder *p = memnew(InstancePlaceholder);
	p->set_name("P");
	p->set_instance_path("res://x.tscn");
	// Duplication works although creation by name is refused, and the instance path is carried
	// over to the copy.
	Node *copy = p->duplicate();
	ASSERT_NE(copy, nullptr);
	ASSERT_NE(copy->cast_to<InstancePlaceholder>(), nullptr);
	EXPECT_EQ(copy->cast_to<InstancePlaceholder>()->get_instance_path(), "res://x.tscn");
	// Neither node ever gets a parent, so each is deleted by hand.
	memdelete(copy);
	memdelete(p);
}
