/* The scene tree as it stands: its root, the node count, the current scene,
 * the start-up settings it keeps, and a main loop that never asks to end. */
#include <gtest/gtest.h>

#include "scene/main/node.h"
#include "scene/main/scene_main_loop.h"
#include "tests/support/report_capture.h"

TEST(SceneTree, RootCountAndCurrentScene) {
	SceneTree *tree = memnew(SceneTree);
	EXPECT_EQ(SceneTree::get_singleton(), tree);
	ASSERT_NE(tree->get_root(), nullptr);
	EXPECT_EQ(String(tree->get_root()->get_name()), "root");
	EXPECT_EQ(tree->get_node_count(), 1);
	EXPECT_TRUE(tree->is_type("MainLoop"));

	Node *scene = memnew(Node);
	scene->set_name("Main");
	Node *child = memnew(Node);
	child->set_name("Child");
	scene->add_child(child);
	tree->add_current_scene(scene);
	EXPECT_EQ(tree->get_current_scene(), scene);
	EXPECT_EQ(scene->get_parent(), tree->get_root());
	EXPECT_EQ(String(child->get_name()), "Child");
	EXPECT_EQ(tree->get_node_count(), 3);

	tree->init();
	for (int i = 0; i < 3; i++) {
		EXPECT_FALSE(tree->iteration(1.0f / 60));
		EXPECT_FALSE(tree->idle(1.0f / 60));
	}
	tree->finish();

	// the tree deletes its nodes with it
	uint64_t before = ObjectDB::get_object_count();
	memdelete(tree);
	EXPECT_EQ(ObjectDB::get_object_count(), before - 4);
	EXPECT_EQ(SceneTree::get_singleton(), nullptr);
}

TEST(SceneTree, KeepsTheStartupSettings) {
	SceneTree *tree = memnew(SceneTree);
	EXPECT_TRUE(tree->is_auto_accept_quit());
	tree->set_debug_collisions_hint(true);
	tree->set_debug_navigation_hint(true);
	tree->set_screen_stretch(SceneTree::STRETCH_MODE_2D, SceneTree::STRETCH_ASPECT_KEEP_HEIGHT, Size2(640, 480));
	tree->set_auto_accept_quit(false);
	EXPECT_TRUE(tree->is_debugging_collisions_hint());
	EXPECT_TRUE(tree->is_debugging_navigation_hint());
	EXPECT_EQ(tree->get_stretch_mode(), SceneTree::STRETCH_MODE_2D);
	EXPECT_EQ(tree->get_stretch_aspect(), SceneTree::STRETCH_ASPECT_KEEP_HEIGHT);
	EXPECT_EQ(tree->get_stretch_min(), Size2(640, 480));
	EXPECT_FALSE(tree->is_auto_accept_quit());
	memdelete(tree);
}

// add_child refuses what would break the tree, reporting each.
TEST(SceneTree, AddChildRefusals) {
	Node *a = memnew(Node);
	Node *b = memnew(Node);
	Node *c = memnew(Node);
	a->add_child(b);
	b->add_child(c);
	Node *other = memnew(Node);
	{
		ReportCapture reports;
		a->add_child(nullptr); // nothing
		c->add_child(c); // itself
		other->add_child(b); // already has a parent
		c->add_child(a); // an ancestor: a cycle
		EXPECT_EQ(reports.count(), 4u);
	}
	EXPECT_EQ(a->get_child_count(), 1);
	EXPECT_EQ(c->get_child_count(), 0);
	EXPECT_EQ(other->get_child_count(), 0);
	EXPECT_EQ(a->get_parent(), nullptr);
	EXPECT_EQ(a->get_subtree_node_count(), 3);
	memdelete(other);
	memdelete(a);
}
