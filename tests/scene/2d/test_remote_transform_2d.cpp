// RemoteTransform2D: the push of its global transform under rotated and
// scaled parents on both sides, at the transform flush only; the targets it
// refuses (itself, an ancestor, a descendant, nothing); a target that is
// re-parented, taken out of the tree or freed.
#include <gtest/gtest.h>

#include "scene/2d/remote_transform_2d.h"
#include "tests/scene/2d/canvas_probe.h"
#include "tests/support/report_capture.h"

namespace {

using RemoteTransform2DTest = CanvasFixture;

template <class T = Node2D>
T *named(Node *p_parent, const char *p_name) {
	T *n = memnew(T);
	n->set_name(p_name);
	if (p_parent)
		p_parent->add_child(n);
	return n;
}

void expect_near(const Matrix32 &p_got, const Matrix32 &p_want) {
	for (int i = 0; i < 3; i++) {
		EXPECT_NEAR(p_got.elements[i].x, p_want.elements[i].x, 1e-4) << i;
		EXPECT_NEAR(p_got.elements[i].y, p_want.elements[i].y, 1e-4) << i;
	}
}

} // namespace

TEST_F(RemoteTransform2DTest, PushesUnderRotatedAndScaledParents) {
	ReportCapture reports; // nothing here reports
	Node2D *main = named(nullptr, "Main");
	Node2D *arm = named(main, "Arm");
	RemoteTransform2D *remote = named<RemoteTransform2D>(arm, "Remote");
	Node2D *holder = named(main, "Holder");
	Node2D *target = named(holder, "Target");
	main->set_scale(Size2(2, 2));
	arm->set_pos(Vector2(10, 5));
	arm->set_rot(0.5);
	arm->set_scale(Size2(1, 3));
	remote->set_pos(Vector2(4, 0));
	remote->set_rot(-0.25);
	holder->set_pos(Vector2(-7, 2));
	holder->set_rot(1.25);
	holder->set_scale(Size2(0.5, 0.5));
	remote->set_remote_node(NodePath("../../Holder/Target")); // outside the tree: stored only
	EXPECT_EQ(remote->get("remote_path"), Variant(NodePath("../../Holder/Target")));
	root()->add_child(main);
	Matrix32 before = target->get_global_transform();
	EXPECT_NE(before, remote->get_global_transform()); // not before the flush
	frame();
	expect_near(target->get_global_transform(), remote->get_global_transform());

	arm->set_rot(-1);
	holder->set_pos(Vector2(30, 30)); // the target's own parent moves too
	frame();
	expect_near(target->get_global_transform(), remote->get_global_transform());

	// Moving the target itself is not undone until the remote moves.
	target->set_pos(Vector2(100, 100));
	frame();
	EXPECT_EQ(target->get_pos(), Vector2(100, 100));
	remote->translate(Vector2(1, 0));
	frame();
	expect_near(target->get_global_transform(), remote->get_global_transform());

	// Re-parented, the target is still found by its id and placed through
	// its new parent.
	holder->remove_child(target);
	arm->add_child(target);
	remote->translate(Vector2(1, 0));
	frame();
	expect_near(target->get_global_transform(), remote->get_global_transform());
	EXPECT_TRUE(reports.empty());
	memdelete(main);
}

TEST_F(RemoteTransform2DTest, RefusedTargetsNeverMove) {
	ReportCapture reports;
	Node2D *main = named(nullptr, "Main");
	Node2D *arm = named(main, "Arm");
	RemoteTransform2D *remote = named<RemoteTransform2D>(arm, "Remote");
	Node2D *below = named(remote, "Below");
	Node2D *other = named(main, "Other");
	Node *plain = named<Node>(main, "Plain");
	root()->add_child(main);
	remote->set_pos(Vector2(3, 3));
	frame();
	// A plain node is taken but never pushed to; the rest are refused.
	const char *paths[] = { "..", "../..", "Below", ".", "../Nowhere", "../../Plain", "" };
	for (const char *path : paths) {
		SCOPED_TRACE(path);
		remote->set_remote_node(NodePath(path));
		Matrix32 arm_before = arm->get_transform(), main_before = main->get_transform();
		Matrix32 below_before = below->get_transform(), other_before = other->get_transform();
		remote->translate(Vector2(1, 0));
		frame();
		EXPECT_EQ(arm->get_transform(), arm_before);
		EXPECT_EQ(main->get_transform(), main_before);
		EXPECT_EQ(below->get_transform(), below_before);
		EXPECT_EQ(other->get_transform(), other_before);
	}
	(void)plain;
	EXPECT_TRUE(reports.empty());
	memdelete(main);
}

TEST_F(RemoteTransform2DTest, ATargetAwayOrFreedIsSkipped) {
	ReportCapture reports;
	Node2D *main = named(nullptr, "Main");
	RemoteTransform2D *remote = named<RemoteTransform2D>(main, "Remote");
	Node2D *target = named(main, "Target");
	remote->set_remote_node(NodePath("../Target"));
	root()->add_child(main);
	remote->set_pos(Vector2(5, 6));
	frame();
	EXPECT_EQ(target->get_pos(), Vector2(5, 6));

	main->remove_child(target);
	remote->set_pos(Vector2(7, 8));
	frame();
	EXPECT_EQ(target->get_pos(), Vector2(5, 6));
	main->add_child(target); // back under the same path: followed again
	remote->set_pos(Vector2(9, 9));
	frame();
	EXPECT_EQ(target->get_pos(), Vector2(9, 9));

	memdelete(target);
	remote->set_pos(Vector2(1, 1));
	frame();
	EXPECT_TRUE(reports.empty());
	EXPECT_EQ(remote->get_configuration_warning(), String());
	memdelete(main);
}
