/* Ranges, scroll bars and the grid, split and scroll containers loaded from
 * scene text and driven by a KX script: the stored properties come back as
 * saved, the script's setters re-lay out the containers, shared ranges
 * signal together, and a NaN from the script is refused with a report and
 * changes nothing. */
#include <gtest/gtest.h>

#include <cmath>

#include "scene/gui/grid_container.h"
#include "scene/gui/range.h"
#include "scene/gui/scroll_bar.h"
#include "scene/gui/scroll_container.h"
#include "scene/gui/split_container.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// The sizes are chosen so that each layout rule shows in a number. C, the widest child, sets the
// width of the first of two columns, and the vertical separation of 0 puts the second row straight
// at y = 10. The numbers here and the rects the test expects have to change together.
const char *const SCENE =
        "[kx_scene load_steps=2 format=1]\n\n"
        "[ext_resource path=\"res://main.kx\" type=\"Script\" id=1]\n\n"
        "[node name=\"Main\" type=\"Control\"]\n\n"
        "margin/right = 400.0\nmargin/bottom = 300.0\nscript/script = ExtResource( 1 )\n\n"
        "[node name=\"Grid\" type=\"GridContainer\" parent=\".\"]\n\n"
        "margin/right = 200.0\nmargin/bottom = 100.0\ncolumns = 2\n"
        "custom_constants/hseparation = 5\ncustom_constants/vseparation = 0\n\n"
        "[node name=\"A\" type=\"Control\" parent=\"Grid\"]\n\nrect/min_size = Vector2( 20, 10 )\n\n"
        "[node name=\"B\" type=\"Control\" parent=\"Grid\"]\n\nrect/min_size = Vector2( 30, 10 )\n\n"
        "[node name=\"C\" type=\"Control\" parent=\"Grid\"]\n\nrect/min_size = Vector2( 40, 10 )\n\n"
        "[node name=\"Split\" type=\"HSplitContainer\" parent=\".\"]\n\n"
        "margin/top = 100.0\nmargin/right = 300.0\nmargin/bottom = 140.0\nsplit/offset = 30\n"
        "custom_constants/separation = 12\n\n"
        "[node name=\"L\" type=\"Control\" parent=\"Split\"]\n\nrect/min_size = Vector2( 50, 0 )\n\n"
        "[node name=\"R\" type=\"Control\" parent=\"Split\"]\n\nrect/min_size = Vector2( 50, 0 )\n\n"
        "[node name=\"Bar\" type=\"HScrollBar\" parent=\".\"]\n\n"
        "margin/top = 150.0\nmargin/right = 200.0\nmargin/bottom = 162.0\n"
        "range/min = 10.0\nrange/max = 200.0\nrange/step = 0.5\nrange/page = 20.0\nrange/value = 42.0\n"
        "range/rounded = true\ncustom_step = 4.0\n\n"
        "[node name=\"Scroll\" type=\"ScrollContainer\" parent=\".\"]\n\n"
        "margin/top = 170.0\nmargin/right = 100.0\nmargin/bottom = 270.0\nscroll/vertical = false\n\n"
        "[node name=\"Range\" type=\"Range\" parent=\".\"]\n\n"
        "range/exp_edit = true\nrange/min = 1.0\nrange/max = 1024.0\n";

// One list collects both signals: _on_range negates its value, so the sign tells which range was
// heard. The square root of -1 supplies the NaN. Both bad writes come after share() and the good
// write, so a value or maximum that got through would show in the returned array, which the test
// reads by index.
const char *const SCRIPT =
        "extends Control\n"
        "var seen = []\n"
        "func _on_bar(v):\n"
        "\tseen.append(v)\n"
        "func _on_range(v):\n"
        "\tseen.append(-v)\n"
        "func drive():\n"
        "\tvar bar = get_node(\"Bar\")\n"
        "\tvar rng = get_node(\"Range\")\n"
        "\tbar.connect(\"value_changed\", self, \"_on_bar\")\n"
        "\trng.connect(\"value_changed\", self, \"_on_range\")\n"
        "\tvar minus = -1.0\n"
        "\tvar bad = sqrt(minus)\n"
        "\tbar.share(rng)\n"
        "\tbar.set_val(60.4)\n"
        "\trng.set_val(bad)\n"
        "\tbar.set(\"range/max\", bad)\n"
        "\tget_node(\"Grid\").set_columns(3)\n"
        "\tget_node(\"Split\").set_split_offset(-40)\n"
        "\tget_node(\"Scroll\").set_enable_v_scroll(true)\n"
        "\treturn [seen, bar.get_val(), rng.get_val(), rng.get_max(), rng.get_unit_value(), bar.get_custom_step()]\n";

class KXRangeSceneTest : public KXSceneTest {};

} // namespace

TEST_F(KXRangeSceneTest, ScriptDrivesRangesBarsAndContainersFromAScene) {
	tmp.write("project/main.kx", SCRIPT);
	tmp.write("project/ui.tscn", SCENE);
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	{
		ReportCapture reports;
		Ref<PackedScene> scene = ResourceLoader::load("res://ui.tscn");
		ASSERT_TRUE(scene.is_valid());
		Node *main = scene->instance(false);
		ASSERT_NE(main, nullptr);
		tree->get_root()->add_child(main);
		// Containers place their children in deferred calls, so the rects below are settled only
		// once the queue is flushed; the same holds after drive().
		MessageQueue::get_singleton()->flush();
		auto node = [&](const char *p_path) { return main->get_node(NodePath(p_path))->cast_to<Control>(); };

		// As stored.
		ScrollBar *bar = node("Bar")->cast_to<ScrollBar>();
		ASSERT_NE(bar, nullptr);
		EXPECT_EQ(bar->get_min(), 10);
		EXPECT_EQ(bar->get_max(), 200);
		EXPECT_EQ(bar->get_step(), 0.5);
		EXPECT_EQ(bar->get_page(), 20);
		EXPECT_EQ(bar->get_val(), 42);
		EXPECT_TRUE(bar->is_rounded_values());
		EXPECT_EQ(node("Grid/C")->get_rect(), Rect2(0, 10, 40, 10)) << "two columns: C starts the second row";
		// A asks for 20, but C below it in the same column asks for 40.
		EXPECT_EQ(node("Grid/A")->get_rect(), Rect2(0, 0, 40, 10)) << "as wide as its column";
		// x is the first column's 40 plus the separation of 5.
		EXPECT_EQ(node("Grid/B")->get_rect(), Rect2(45, 0, 30, 10));
		// The minimum of 50 plus the stored offset of 30.
		EXPECT_EQ(node("Split/L")->get_rect(), Rect2(0, 0, 80, 40));
		EXPECT_FALSE(node("Scroll")->cast_to<ScrollContainer>()->is_v_scroll_enabled());
		// Nothing reported up to here, so the count taken after drive() belongs to the script
		// alone.
		EXPECT_TRUE(reports.empty()) << reports.last().error;

		Array got = main->call("drive");
		MessageQueue::get_singleton()->flush();
		// The elements are read by index below, so an answer of another length ends the test here,
		// with the nodes and the tree freed by hand.
		if (got.size() != 6) {
			ADD_FAILURE() << "drive answered " << got.size() << " values";
			memdelete(main);
			tree->finish();
			memdelete(tree);
			return;
		}
		// The bar rounds 60.4; both members signal, by address.
		Array seen = got[0];
		ASSERT_EQ(seen.size(), 3) << "the join signals the joining range, a change both";
		// On joining, the Range takes over the bar's 42 and its handler records it negated.
		EXPECT_EQ(double(seen[0]), -42.0);
		// Which member signals first depends on their addresses, so the pair may be 60, -60 or
		// -60, 60. The magnitude and the zero sum hold for both orders.
		EXPECT_EQ(std::abs(double(seen[1])), 60.0);
		EXPECT_EQ(double(seen[1]) + double(seen[2]), 0.0);
		// On the 0.5 step alone the nearest value to 60.4 would be 60.5; 60 shows that the stored
		// rounding applies.
		EXPECT_EQ(double(got[1]), 60.0);
		EXPECT_EQ(double(got[2]), 60.0) << "the NaN changed nothing";
		// The bar's maximum, read through the Range: sharing replaced its own 1024.
		EXPECT_EQ(double(got[3]), 200.0);
		// The ratio is worked out from the value and the limits, so a NaN kept in one of them
		// would surface here.
		EXPECT_TRUE(std::isfinite(double(got[4])));
		EXPECT_EQ(double(got[5]), 4.0);
		EXPECT_EQ(reports.count(), 2u) << "one report for each NaN";

		// Each column now holds one child: 20 + 5 + 30 + 5 puts C at 60.
		EXPECT_EQ(node("Grid/C")->get_rect(), Rect2(60, 0, 40, 10)) << "three columns";
		EXPECT_EQ(node("Split/L")->get_rect(), Rect2(0, 0, 50, 40)) << "the offset clamped to 0";
		// The clamp is written back: the property reads 0, not the -40 the script set, which would
		// have left L narrower than its minimum of 50.
		EXPECT_EQ(node("Split")->get("split/offset").operator int(), 0);
		EXPECT_TRUE(node("Scroll")->cast_to<ScrollContainer>()->is_v_scroll_enabled());
		// The scene goes while its tree is still running; the tree is finished and freed after it.
		memdelete(main);
	}
	tree->finish();
	memdelete(tree);
}
