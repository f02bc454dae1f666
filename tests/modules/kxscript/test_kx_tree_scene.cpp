/* A tree loaded from scene text and driven by a KX script: the script fills
 * it, selects in multi mode and walks the selection, frees an item from a
 * "cell_selected" handler, and frees the tree while an item it detached
 * lives on; the line editor's commit arrives as an Enter key through the
 * viewport. The scene lives in tests/scene/gui/tree_scene. */
#include <gtest/gtest.h>

#include "core/input_map.h"
#include "core/os/keyboard.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/tree.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/test_os.h"

namespace {

class KXTreeScriptSceneTest : public KXGuiSceneTest {
protected:
	void SetUp() override {
		open_gui_scene("tests/scene/gui/tree_scene", { "tree.tscn", "tree.kx" }, "res://tree.tscn");
		MessageQueue::get_singleton()->flush();
	}
	void key(uint32_t p_key) { press(p_key); }
};

} // namespace

TEST_F(KXTreeScriptSceneTest, ScriptFillsSelectsWalksAndFrees) {
	Tree *t = node<Tree>("Tree");
	ASSERT_NE(t, nullptr);
	EXPECT_EQ(utf8_text(main->call("build")), "[2, 3.5, bb]");
	EXPECT_EQ(utf8_text(main->call("walk")), "[a, c]");
	EXPECT_EQ(utf8_text(main->get("events")), "[]"); // select in multi mode is silent

	// The string editor commits with Enter fed through the viewport.
	TreeItem *a = t->get_root()->get_children();
	a->set_meta("__focus_rect", Rect2(0, 0, 100, 16));
	a->deselect(0); // still multi: a plain pick of a selected cell moves nothing
	t->set_select_mode(Tree::SELECT_SINGLE);
	a->select(0);
	ASSERT_TRUE(t->edit_selected());
	LineEdit *le = t->get_text_editor();
	EXPECT_TRUE(le->has_focus());
	le->set_text("typed");
	main->set("events", Array());
	key(KEY_RETURN);
	EXPECT_EQ(a->get_text(0), "typed");
	EXPECT_EQ(utf8_text(main->get("events")), "[edited typed]");

	EXPECT_EQ(utf8_text(main->call("free_from_handler")), "[typed, c]");
	EXPECT_EQ(t->get_selected()->get_text(0), "c");
	EXPECT_EQ(utf8_text(main->call("detach_and_free_tree")), "orphan");
	EXPECT_FALSE(main->has_node(NodePath("Tree")));
}

TEST_F(KXTreeScriptSceneTest, CustomCellCallsTheScriptWhileDrawingAndMayFreeTheTree) {
	Tree *t = node<Tree>("Tree");
	ASSERT_NE(t, nullptr);
	main->call("build");
	main->call("custom_cells");
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(utf8_text(main->get("events")), "[[paint, c, True, True]]");
	main->set("paint_frees", true);
	t->update();
	MessageQueue::get_singleton()->flush();
	EXPECT_FALSE(main->has_node(NodePath("Tree")));
	EXPECT_EQ(utf8_text(main->get("events")), "[[paint, c, True, True], [paint, c, True, True]]");
}
