/* A spin box loaded from scene text under a KX script that logs its
 * "value_changed": the stored properties arrive, a number typed into the
 * inner field through the viewport and entered, arrow clicks and the
 * script's own calls all reach the log, and a save and load of the scene
 * text keeps the spin box. The scene lives in tests/scene/gui/spin_box_scene. */
#include <gtest/gtest.h>

#include "core/input_map.h"
#include "core/io/resource_saver.h"
#include "core/os/keyboard.h"
#include "scene/gui/spin_box.h"
#include "scene/resources/texture.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/test_os.h"

namespace {

class KXSpinBoxSceneTest : public KXGuiSceneTest {
protected:
	void SetUp() override {
		open_gui_scene("tests/scene/gui/spin_box_scene", { "spin_box.tscn", "spin_box.kx" }, "res://spin_box.tscn");
		MessageQueue::get_singleton()->flush();
	}
	static std::string text(SpinBox *p_box) { return utf8_text(p_box->get_line_edit()->get_text()); }
};

} // namespace

TEST_F(KXSpinBoxSceneTest, TypingArrowsAndTheScriptReachTheLog) {
	SpinBox *spin = node<SpinBox>("Spin");
	ASSERT_NE(spin, nullptr);
	EXPECT_EQ(spin->get_min(), -10);
	EXPECT_EQ(spin->get_max(), 50);
	EXPECT_EQ(spin->get_val(), 4.5);
	EXPECT_EQ(text(spin), "# 4.5");

	// The project has no image loader for the theme's icon: give it one
	// 20 wide, drawn once, so the arrows are x 100..120.
	Ref<ImageTexture> updown = memnew(ImageTexture);
	updown->create(20, 20, Image::FORMAT_RGBA);
	spin->add_icon_override("updown", updown);
	spin->update();
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(spin->get_line_edit()->get_size().width, 100);

	// Typed through the viewport: focus the field, clear it, type, Enter.
	click(50, 15);
	ASSERT_TRUE(spin->get_line_edit()->has_focus());
	press(KEY_END);
	for (int i = 0; i < 5; i++)
		press(KEY_BACKSPACE);
	for (const char *c = "#-3.5"; *c; c++)
		press(uint32_t(*c), uint32_t(*c));
	press(KEY_RETURN);
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(spin->get_val(), -3.5);
	EXPECT_EQ(text(spin), "# -3.5");

	click(110, 5); // upper arrow
	click(110, 25); // lower arrow
	click(110, 25);
	EXPECT_EQ(spin->get_val(), -4);
	EXPECT_EQ(utf8_text(main->call("set_spin", 99)), "# 50");
	EXPECT_EQ(utf8_text(main->get("changes")), "[-3.5, -3, -3.5, -4, 50]");
	EXPECT_EQ(utf8_text(main->call("label", "", "kg")), "[, kg, 50 kg]");

	Ref<PackedScene> packed = memnew(PackedScene);
	ASSERT_EQ(packed->pack(main), OK);
	ASSERT_EQ(ResourceSaver::save("res://saved.tscn", packed), OK);
	Ref<PackedScene> loaded = ResourceLoader::load("res://saved.tscn");
	ASSERT_TRUE(loaded.is_valid());
	Node *copy = loaded->instance();
	ASSERT_NE(copy, nullptr);
	SpinBox *again = copy->get_node(NodePath("Spin"))->cast_to<SpinBox>();
	ASSERT_NE(again, nullptr);
	EXPECT_EQ(again->get_val(), 50);
	EXPECT_EQ(again->get_step(), 0.5);
	EXPECT_EQ(utf8_text(again->get_prefix()), "");
	EXPECT_EQ(utf8_text(again->get_suffix()), "kg");
	EXPECT_TRUE(again->is_editable());
	// The inner field and timer are the spin box's own, not stored children.
	EXPECT_EQ(again->get_child_count(), 2);
	memdelete(copy);
}
