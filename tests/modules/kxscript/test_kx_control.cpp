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
	EXPECT_EQ(c->get_combined_minimum_size(), Size2(30, 50));
	EXPECT_EQ(c->get_size(), Size2(30, 50)) << "the rectangle never falls below the minimum";
	c->set("wide", 70);
	c->minimum_size_changed();
	EXPECT_EQ(c->get_size(), Size2(30, 50)) << "the update is deferred";
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(c->get_size(), Size2(70, 50));
	EXPECT_TRUE(c->has_point(Point2(4, 500)));
	EXPECT_FALSE(c->has_point(Point2(6, 1)));
	EXPECT_TRUE(reports.empty()) << reports.last().error;
	tree->finish();
	memdelete(tree);
}
