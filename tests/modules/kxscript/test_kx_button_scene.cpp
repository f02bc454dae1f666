/* Buttons loaded from scene text in a vertical box and driven through the
 * viewport by mouse presses, releases, motion and "ui_accept": a script on
 * the box logs the signals, a script on each button its "pressed",
 * "toggled", "_pressed" and "_toggled" callbacks, in one log. A disabled
 * button and a drag off a button log nothing; a check box group keeps the
 * last clicked member pressed. The scene lives in tests/scene/gui/button_scene. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/input_map.h"
#include "core/os/keyboard.h"
#include "scene/gui/button_group.h"
#include "scene/gui/check_box.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/world.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"

namespace {

class KXButtonSceneTest : public KXTreeSceneTest {
protected:
	InputMap *own_map = nullptr;

	void SetUp() override {
		if (!InputMap::get_singleton()) {
			own_map = memnew(InputMap);
			own_map->load_default();
		}
		open_scene_project();
		copy_into_project("tests/scene/gui/button_scene", { "buttons.tscn", "buttons.kx", "button.kx" });
		start_tree(true, Size2(400, 300));
		add_main("res://buttons.tscn");
		MessageQueue::get_singleton()->flush(); // the box lays its buttons out
	}
	void TearDown() override {
		KXTreeSceneTest::TearDown();
		if (own_map)
			memdelete(own_map);
	}
	Control *control(const char *p_path) const { return main->get_node(NodePath(p_path))->cast_to<Control>(); }
	Point2 middle(const char *p_path) const {
		const Rect2 r = control(p_path)->get_global_rect();
		return r.pos + r.size / 2;
	}
	void mouse(const Point2 &p_at, bool p_pressed) {
		InputEvent ev;
		ev.type = InputEvent::MOUSE_BUTTON;
		ev.mouse_button.x = ev.mouse_button.global_x = int(p_at.x);
		ev.mouse_button.y = ev.mouse_button.global_y = int(p_at.y);
		ev.mouse_button.button_index = 1;
		ev.mouse_button.pressed = p_pressed;
		tree->input_event(ev);
	}
	void motion(const Point2 &p_at) {
		InputEvent ev;
		ev.type = InputEvent::MOUSE_MOTION;
		ev.mouse_motion.x = ev.mouse_motion.global_x = int(p_at.x);
		ev.mouse_motion.y = ev.mouse_motion.global_y = int(p_at.y);
		tree->input_event(ev);
	}
	void key(uint32_t p_code, bool p_pressed) {
		InputEvent ev;
		ev.type = InputEvent::KEY;
		ev.key.scancode = p_code;
		ev.key.pressed = p_pressed;
		tree->input_event(ev);
	}
	std::vector<std::string> take_log() {
		Array events = main->get("events");
		std::vector<std::string> out;
		for (int i = 0; i < events.size(); i++)
			out.push_back(String(events[i]).utf8().get_data());
		main->set("events", Array());
		return out;
	}
};

typedef std::vector<std::string> Log;

} // namespace

TEST_F(KXButtonSceneTest, ClicksLogSignalsAndScriptCallbacksInOrder) {
	ASSERT_TRUE(take_log().empty());
	struct Row {
		const char *button;
		Log expected;
	} rows[] = {
		{ "Plain", { "Plain pressed()", "Plain _pressed", "Plain pressed" } },
		{ "Toggle", { "Toggle pressed()", "Toggle pressed", "Toggle toggled() on", "Toggle toggled on", "Toggle _toggled on" } },
		{ "Toggle", { "Toggle pressed()", "Toggle pressed", "Toggle toggled() off", "Toggle toggled off", "Toggle _toggled off" } },
		{ "Press", { "Press pressed()", "Press _pressed", "Press pressed", "Press released" } },
		{ "Off", {} },
		{ "Check", { "Check pressed", "Check toggled on" } },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.button);
		mouse(middle(row.button), true);
		mouse(middle(row.button), false);
		EXPECT_EQ(take_log(), row.expected);
	}

	// A drag off before the release clicks nothing; a click-on-press button
	// has fired on the press already, and does not report the release.
	mouse(middle("Plain"), true);
	motion(Point2(390, 290));
	mouse(Point2(390, 290), false);
	mouse(middle("Press"), true);
	motion(Point2(390, 290));
	mouse(Point2(390, 290), false);
	EXPECT_EQ(take_log(), Log({ "Press pressed()", "Press _pressed", "Press pressed" }));

	// "ui_accept" on the focused button: no "_pressed" on this path.
	control("Plain")->grab_focus();
	key(KEY_RETURN, true);
	EXPECT_TRUE(main->get_node(NodePath("Plain"))->call("is_pressed"));
	key(KEY_RETURN, false);
	EXPECT_EQ(take_log(), Log({ "Plain pressed()", "Plain pressed" }));
}

TEST_F(KXButtonSceneTest, TheGroupKeepsTheLastClickedMemberPressed) {
	ButtonGroup *group = main->get_node(NodePath("Group"))->cast_to<ButtonGroup>();
	ASSERT_NE(group, nullptr);
	CheckBox *one = main->get_node(NodePath("Group/One"))->cast_to<CheckBox>();
	CheckBox *two = main->get_node(NodePath("Group/Two"))->cast_to<CheckBox>();
	EXPECT_TRUE(one->is_radio());
	EXPECT_TRUE(two->is_pressed()); // stored pressed, kept on joining
	EXPECT_EQ(group->get_pressed_button(), two);
	mouse(middle("Group/One"), true);
	mouse(middle("Group/One"), false);
	EXPECT_EQ(take_log(), Log({ "selected One" }));
	EXPECT_TRUE(one->is_pressed());
	EXPECT_FALSE(two->is_pressed());
	EXPECT_EQ(int(group->call("get_pressed_button_index")), 0);
	mouse(middle("Group/Two"), true);
	mouse(middle("Group/Two"), false);
	EXPECT_EQ(take_log(), Log({ "selected Two" }));
	EXPECT_EQ(group->get_pressed_button(), two);
}
