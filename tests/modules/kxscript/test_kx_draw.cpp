/* A KX script's "_draw" on a Node2D in a scene tree over the headless visual
 * server: its lines, rects, circles, style boxes, polygons, strings and
 * set-transform commands land in the item's command list at the redraw, and
 * once more after update(). */
#include <gtest/gtest.h>

#include "scene/2d/node_2d.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// Takes a script's drawing from source text to the commands recorded by the visual server. The
// script is written to the temporary project, loaded as a resource and set on a node, which then
// joins the tree. Redraws are deferred, so the message queue must be flushed before the item's
// record is read.
class KXDrawTest : public KXSceneTest {};

} // namespace

TEST_F(KXDrawTest, ScriptDrawIssuesCommands) {
	tmp.write("project/drawer.kx", "extends Node2D\n"
	                               "var draws = 0\n"
	                               "func _draw():\n"
	                               "\tdraws += 1\n"
	                               "\tdraw_line(Vector2(0, 0), Vector2(10, 0), Color(1, 0, 0))\n"
	                               "\tdraw_rect(Rect2(0, 0, 4, 4), Color(0, 1, 0))\n"
	                               "\tdraw_circle(Vector2(1, 1), 3, Color(0, 0, 1))\n"
	                               "\tvar box = StyleBoxFlat.new()\n"
	                               "\tbox.set_border_size(0)\n"
	                               "\tdraw_style_box(box, Rect2(0, 0, 8, 8))\n"
	                               "\tdraw_colored_polygon(Vector2Array([Vector2(0, 0), Vector2(1, 0), Vector2(0, 1)]), Color(1, 1, 1))\n"
	                               "\tvar f = BitmapFont.new()\n"
	                               "\tf.add_char(65, -1, Rect2(0, 0, 7, 9))\n"
	                               "\tdraw_string(f, Vector2(0, 10), \"A\")\n"
	                               "\tdraw_set_transform(Vector2(1, 0), 0, Vector2(1, 1))\n");
	ReportCapture reports;
	Ref<Script> script = ResourceLoader::load("res://drawer.kx");
	ASSERT_TRUE(script.is_valid());
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	Node2D *node = memnew(Node2D);
	node->set_script(script.get_ref_ptr());
	tree->get_root()->add_child(node);
	MessageQueue::get_singleton()->flush();

	// The cast is unchecked: it relies on the fixture having installed a raster server, whose
	// record of the item is read below.
	const VisualServerRaster *vs = static_cast<VisualServerRaster *>(VisualServer::get_singleton());
	// Looks the record up anew at each call, so the same lambda serves before and after the
	// redraw.
	auto kinds = [&] {
		std::vector<int> out;
		for (const auto *c : vs->get_canvas_item_record(node->get_canvas_item())->commands)
			out.push_back(c->type);
		return out;
	};
	using C = Rasterizer::CanvasItem::Command;
	// Seven draw calls give six commands. The borderless style box becomes the second rect, and
	// the string, whose one glyph was added with index -1, adds none.
	const std::vector<int> want = { C::TYPE_LINE, C::TYPE_RECT, C::TYPE_CIRCLE, C::TYPE_RECT, C::TYPE_POLYGON, C::TYPE_TRANSFORM };
	EXPECT_EQ(kinds(), want);
	EXPECT_EQ(int(node->get("draws")), 1);
	// Two requests before one flush are merged into a single redraw: "draws" goes from 1 to 2, not
	// to 3.
	node->update();
	node->update();
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(kinds(), want); // rebuilt, not appended
	EXPECT_EQ(int(node->get("draws")), 2);
	EXPECT_TRUE(reports.empty()) << reports.last().error;
	// The node is not deleted here, since it belongs to the tree's root from add_child on.
	tree->finish();
	memdelete(tree);
}
