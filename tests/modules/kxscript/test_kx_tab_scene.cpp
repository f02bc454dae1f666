/* A tab container and a button array loaded from scene text with a KX
 * script in a root of 400 x 300, driven through the viewport's input
 * dispatch: titles from node names and "_tab_name" metadata, an icon set
 * by the script, clicks on titles, the popup button before and after the
 * script frees the popup, the overflow arrows; the array's stored buttons,
 * clicks, edits from the script and a save and load of the scene text.
 * The scene lives in tests/scene/gui/tab_scene. */
#include <gtest/gtest.h>

#include "core/input_map.h"
#include "core/io/resource_saver.h"
#include "scene/gui/button_array.h"
#include "scene/gui/popup.h"
#include "scene/gui/tab_container.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/report_capture.h"
#include "tests/support/test_os.h"

namespace {

class KXTabSceneTest : public KXGuiSceneTest {
protected:
	TabContainer *tabs = nullptr;
	ButtonArray *array = nullptr;

	void SetUp() override {
		open_gui_scene("tests/scene/gui/tab_scene", { "tabs.tscn", "tabs.kx" }, "res://tabs.tscn");
		if (HasFatalFailure())
			return;
		MessageQueue::get_singleton()->flush(); // first draws
		tabs = node<TabContainer>("Tabs");
		array = node<ButtonArray>("Array");
		ASSERT_NE(tabs, nullptr);
		ASSERT_NE(array, nullptr);
	}
	void click(float p_x, float p_y) {
		for (bool pressed : { true, false }) {
			InputEvent ev;
			ev.type = InputEvent::MOUSE_BUTTON;
			ev.mouse_button.x = ev.mouse_button.global_x = int(p_x);
			ev.mouse_button.y = ev.mouse_button.global_y = int(p_y);
			ev.mouse_button.button_index = BUTTON_LEFT;
			ev.mouse_button.pressed = pressed;
			if (pressed)
				ev.mouse_button.button_mask = 1;
			tree->input_event(ev);
		}
		MessageQueue::get_singleton()->flush();
	}
	/* Where tab p_tab starts in the strip as last drawn (all from the first). */
	float tab_x(int p_tab) {
		float x = float(tabs->get_tabs_offset());
		const Ref<Font> font = tabs->get_font("font");
		for (int i = 0; i < p_tab; i++) {
			const Ref<StyleBox> style = tabs->get_stylebox(i == tabs->get_current_tab() ? "tab_fg" : "tab_bg");
			x += int(font->get_string_size(tabs->get_tab_title(i)).width) + int(style->get_minimum_size().width);
			if (tabs->get_tab_icon(i).is_valid())
				x += tabs->get_tab_icon(i)->get_width() + tabs->get_constant("hseparation");
		}
		return x;
	}
	std::string log(const char *p_name) const { return utf8_text(main->get(p_name)); }
	std::string shown() const {
		std::string out;
		for (int i = 0; i < tabs->get_tab_count(); i++)
			if (!tabs->get_tab_control(i)->is_hidden())
				out += String(tabs->get_tab_control(i)->get_name()).utf8().get_data();
		return out;
	}
};

} // namespace

TEST_F(KXTabSceneTest, TitlesClicksAndAPopupFreedByTheScript) {
	// The project has no image loader for the default theme's icons: these
	// give the popup button and the arrows their click regions.
	for (const char *name : { "menu", "increment", "decrement" }) {
		Ref<ImageTexture> icon = memnew(ImageTexture);
		icon->create(12, 10, Image::FORMAT_RGBA);
		tabs->add_icon_override(name, icon);
	}
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(tabs->get_tab_count(), 3);
	EXPECT_EQ(tabs->get_tab_title(0), "First");
	EXPECT_EQ(tabs->get_tab_title(1), "Named");
	EXPECT_EQ(tabs->get_tab_icon(2)->get_size(), Size2(16, 20));
	EXPECT_EQ(tabs->get_tab_align(), TabContainer::ALIGN_LEFT);
	EXPECT_EQ(shown(), "First");
	// The icon, taller than the font, sets the strip's height.
	EXPECT_GE(tabs->_get_top_margin(), 20);

	click(tab_x(1) + 2, 5);
	EXPECT_EQ(shown(), "Second");
	click(tab_x(2) + 2, 5);
	click(tab_x(1) + 2, 5);
	// Each theme override re-selected the current tab once (deferred).
	EXPECT_EQ(log("tabs_changed"), "[0, 0, 0, 1, 2, 1]");
	EXPECT_EQ(shown(), "Second");

	// The popup button opens the popup at the container's right edge.
	Popup *pop = node<Popup>("Pop");
	click(298, 5);
	EXPECT_EQ(log("popups"), "1");
	EXPECT_TRUE(pop->is_visible());
	EXPECT_EQ(pop->get_global_pos().x, 300 - 60);
	pop->hide();

	// Freed by the script: no button and nothing opened (clean under ASan).
	main->call("free_popup");
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(tabs->get_popup(), nullptr);
	click(298, 5);
	EXPECT_EQ(log("popups"), "1");

	// Too narrow for the titles: the arrows come and the increment scrolls.
	tabs->set_tab_align(TabContainer::ALIGN_RIGHT);
	tabs->set_size(Size2(100, 200));
	MessageQueue::get_singleton()->flush();
	EXPECT_TRUE(tabs->are_arrows_visible());
	ASSERT_LT(tabs->get_last_tab(), 2);
	click(99, 5);
	EXPECT_EQ(tabs->get_first_tab(), 1);
	EXPECT_EQ(log("tabs_changed"), "[0, 0, 0, 1, 2, 1]");
}

TEST_F(KXTabSceneTest, TheArrayKeepsItsStoredButtonsAndTheScriptEditsThem) {
	EXPECT_EQ(array->get_button_count(), 2);
	EXPECT_EQ(array->get_button_text(0), "Left");
	EXPECT_EQ(array->get_button_tooltip(0), "the left one");
	EXPECT_EQ(array->get_selected(), 1);
	EXPECT_EQ(array->get_align(), ButtonArray::ALIGN_BEGIN);

	click(2, 225);
	EXPECT_EQ(log("selections"), "[0]");
	EXPECT_EQ(array->get_selected(), 0);

	// Saved as scene text and loaded again, the buttons come back.
	Ref<PackedScene> packed = memnew(PackedScene);
	ASSERT_EQ(packed->pack(main), OK);
	ASSERT_EQ(ResourceSaver::save("res://saved.tscn", packed), OK);
	Ref<PackedScene> loaded = ResourceLoader::load("res://saved.tscn");
	ASSERT_TRUE(loaded.is_valid());
	Node *copy = loaded->instance();
	ASSERT_NE(copy, nullptr);
	ButtonArray *again = copy->get_node(NodePath("Array"))->cast_to<ButtonArray>();
	ASSERT_NE(again, nullptr);
	for (const char *name : { "button/count", "button/0/text", "button/0/tooltip", "button/1/text", "button/selected", "button/align" }) {
		SCOPED_TRACE(name);
		EXPECT_EQ(again->get(name), array->get(name));
	}
	TabContainer *tabs_again = copy->get_node(NodePath("Tabs"))->cast_to<TabContainer>();
	ASSERT_NE(tabs_again, nullptr);
	EXPECT_EQ(tabs_again->get_tab_title(1), "Named");
	EXPECT_EQ(tabs_again->get_tab_align(), TabContainer::ALIGN_LEFT);
	memdelete(copy);

	// Added, erased and selected by the script; its negative count refused.
	ReportCapture reports;
	EXPECT_EQ(utf8_text(main->call("edit_array")), "[2, 1, Right, Third, tip]");
	ASSERT_EQ(reports.count(), 1u);
	EXPECT_EQ(reports.last().error, "Condition ' count < 0 ' is true. returned: true");
}
