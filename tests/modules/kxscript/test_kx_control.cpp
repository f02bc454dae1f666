/* A KX script on a Control answering the control's script hooks: its
 * "get_minimum_size" joins the custom minimum and grows the rectangle at the
 * deferred update, and its "has_point" decides the hit test. */
#include <gtest/gtest.h>

#include "core/message_queue.h"
#include "scene/gui/control.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// Each test writes a script into the fixture's project, loads it through ResourceLoader, puts it
// on a control and adds that control under the root of a SceneTree it builds itself. Size and
// layout changes wait in the message queue, so a test flushes the queue before it checks their
// result. Engine reports are captured throughout and must stay empty.
class KXControlTest : public KXSceneTest {};

} // namespace

TEST_F(KXControlTest, ScriptMinimumSizeAndHitShape) {
	tmp.write("project/sized.kx", "extends Control\n"
	                              "var wide = 30\n"
	                              "func get_minimum_size():\n"
	                              "\treturn Vector2(wide, 40)\n"
	                              "func has_point(p):\n"
	                              "\treturn p.x < 5\n");
	ReportCapture reports;
	Ref<Script> script = ResourceLoader::load("res://sized.kx");
	ASSERT_TRUE(script.is_valid());
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	Control *c = memnew(Control);
	c->set_script(script.get_ref_ptr());
	c->set_custom_minimum_size(Vector2(10, 50));
	tree->get_root()->add_child(c);
	// The two minimums combine per axis, not as a whole: the script's (30, 40) and the custom (10,
	// 50) give max(30, 10) by max(40, 50), so 30 by 50.
	EXPECT_EQ(c->get_combined_minimum_size(), Size2(30, 50));
	EXPECT_EQ(c->get_size(), Size2(30, 50)) << "the rectangle never falls below the minimum";
	c->set("wide", 70);
	// Setting the script variable alone tells the control nothing; this call queues the update
	// that asks the script again.
	c->minimum_size_changed();
	EXPECT_EQ(c->get_size(), Size2(30, 50)) << "the update is deferred";
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(c->get_size(), Size2(70, 50));
	// Both points contradict the 70 by 50 rectangle: (4, 500) lies below it yet hits because 4 <
	// 5, while (6, 1) lies inside it yet misses.
	EXPECT_TRUE(c->has_point(Point2(4, 500)));
	EXPECT_FALSE(c->has_point(Point2(6, 1)));
	EXPECT_TRUE(reports.empty()) << reports.last().error;
	tree->finish();
	memdelete(tree);
}

/* A script on an HBoxContainer sets its "separation" override by name and
 * reads the rectangles of the children after the re-layout. */
TEST_F(KXControlTest, ScriptSetsABoxSeparationAndReadsTheRelaidOutRects) {
	tmp.write("project/row.kx", "extends HBoxContainer\n"
	                            "func spread(sep):\n"
	                            "\tset(\"custom_constants/separation\", sep)\n"
	                            "func rects():\n"
	                            "\tvar out = []\n"
	                            "\tfor c in get_children():\n"
	                            "\t\tout.append(c.get_rect())\n"
	                            "\treturn out\n");
	ReportCapture reports;
	Ref<Script> script = ResourceLoader::load("res://row.kx");
	ASSERT_TRUE(script.is_valid());
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	Object *made = ObjectTypeDB::instance("HBoxContainer");
	ASSERT_NE(made, nullptr);
	Control *box = made->cast_to<Control>();
	box->set_script(script.get_ref_ptr());
	box->set_size(Size2(200, 30));
	for (int i = 0; i < 3; i++) {
		Control *c = memnew(Control);
		c->set_custom_minimum_size(Size2(20, 10));
		box->add_child(c);
	}
	tree->get_root()->add_child(box);
	box->call("spread", 10);
	EXPECT_EQ(int(box->get("custom_constants/separation")), 10);
	// The new separation moves the children only once the queued re-layout has run, so the
	// rectangles are read after this.
	MessageQueue::get_singleton()->flush();
	Array rects = box->call("rects");
	ASSERT_EQ(rects.size(), 3);
	// Each child starts its own width plus the separation after the one before, 20 + 10, giving x
	// = 0, 30, 60. The height is the box's 30, not the child's minimum of 10, and the spare width
	// stays unused.
	const Rect2 expected[] = { Rect2(0, 0, 20, 30), Rect2(30, 0, 20, 30), Rect2(60, 0, 20, 30) };
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(Rect2(rects[i]), expected[i]) << i;
	EXPECT_TRUE(reports.empty()) << reports.last().error;
	tree->finish();
	memdelete(tree);
}
