/* A slider, a progress bar and a texture progress loaded from scene text
 * with a KX script that mirrors the slider into the other two: the stored
 * properties arrive, presses and keys through the viewport and the script's
 * own calls reach "value_changed", and a save and load of the scene text
 * keeps them. The scene lives in tests/scene/gui/range_widgets_scene. */
#include <gtest/gtest.h>

#include "core/input_map.h"
#include "core/io/resource_saver.h"
#include "core/os/keyboard.h"
#include "scene/gui/progress_bar.h"
#include "scene/gui/slider.h"
#include "scene/gui/texture_progress.h"
#include "scene/resources/texture.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/test_os.h"

namespace {

class KXRangeWidgetsSceneTest : public KXGuiSceneTest {
protected:
	void SetUp() override {
		open_gui_scene("tests/scene/gui/range_widgets_scene", { "range_widgets.tscn", "range_widgets.kx" }, "res://range_widgets.tscn");
		MessageQueue::get_singleton()->flush();
	}
	void key(uint32_t p_key) { press(p_key); }
};

} // namespace

TEST_F(KXRangeWidgetsSceneTest, StoredPropertiesInputAndTheScriptMeet) {
	HSlider *slider = node<HSlider>("Slider");
	ProgressBar *bar = node<ProgressBar>("Bar");
	TextureProgress *dial = node<TextureProgress>("Dial");
	ASSERT_TRUE(slider && bar && dial);
	EXPECT_EQ(slider->get_max(), 50);
	EXPECT_EQ(slider->get_ticks(), 5);
	EXPECT_TRUE(slider->get_ticks_on_borders());
	EXPECT_FALSE(bar->is_percent_visible());
	EXPECT_EQ(dial->get_fill_mode(), TextureProgress::FILL_COUNTER_CLOCKWISE);
	EXPECT_EQ(dial->get_radial_initial_angle(), 90);
	EXPECT_EQ(dial->get_fill_degrees(), 180);
	EXPECT_EQ(dial->get_radial_center_offset(), Vector2(3, -4));

	// The project has no image loader for the theme's grabber: give it one
	// 20 wide, so a press at 110 of 200 is (110 - 10) / 180 of 50.
	Ref<ImageTexture> grabber = memnew(ImageTexture);
	grabber->create(20, 20, Image::FORMAT_RGBA);
	slider->add_icon_override("grabber", grabber);
	slider->add_icon_override("grabber_hilite", grabber);
	send_button(110, 8, true);
	send_button(110, 8, false);
	EXPECT_EQ(slider->get_val(), 28);
	EXPECT_EQ(bar->get_val(), 56);
	EXPECT_EQ(dial->get_val(), 56);
	key(KEY_RIGHT);
	key(KEY_END);
	EXPECT_EQ(utf8_text(main->get("changes")), "[28, 29, 50]");
	EXPECT_EQ(utf8_text(main->call("set_slider", 10)), "[20, 20]");

	Ref<PackedScene> packed = memnew(PackedScene);
	ASSERT_EQ(packed->pack(main), OK);
	ASSERT_EQ(ResourceSaver::save("res://saved.tscn", packed), OK);
	Ref<PackedScene> loaded = ResourceLoader::load("res://saved.tscn");
	ASSERT_TRUE(loaded.is_valid());
	Node *copy = loaded->instance();
	ASSERT_NE(copy, nullptr);
	for (const char *path : { "Slider", "Bar", "Dial" }) {
		Node *a = main->get_node(NodePath(path)), *b = copy->get_node(NodePath(path));
		for (const char *prop : { "range/value", "range/max", "tick_count", "ticks_on_borders", "percent/visible", "mode", "radial_fill/initial_angle", "radial_fill/fill_degrees", "radial_fill/center_offset" }) {
			bool valid = false;
			const Variant want = a->get(prop, &valid);
			if (!valid)
				continue;
			SCOPED_TRACE(std::string(path) + " " + prop);
			EXPECT_EQ(b->get(prop), want);
		}
	}
	memdelete(copy);
}
