/* A menu button, its submenu and an option button loaded from scene text
 * with a KX script that logs what they report, driven through the
 * viewport's own dispatch in a root of 400 x 300: the menu opened by a
 * click and walked by the arrow keys past its separator and disabled row,
 * the submenu opened once the tree has run past the timer's wait,
 * accelerators from unhandled key presses, and the option button chosen by
 * mouse and by keyboard. The scene lives in tests/scene/gui/menu_scene. */
#include <gtest/gtest.h>

#include "core/input_map.h"
#include "core/message_queue.h"
#include "core/os/keyboard.h"
#include "scene/gui/menu_button.h"
#include "scene/gui/option_button.h"
#include "scene/main/scene_main_loop.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/report_capture.h"
#include "tests/support/test_os.h"

namespace {

class KXMenuSceneTest : public KXGuiSceneTest {
protected:
	PopupMenu *menu = nullptr;
	PopupMenu *sub = nullptr;
	OptionButton *choice = nullptr;

	void SetUp() override {
		open_gui_scene("tests/scene/gui/menu_scene", { "menus.tscn", "menus.kx" }, "res://menus.tscn");
		if (HasFatalFailure())
			return;
		menu = main->get_node(NodePath("Menu"))->cast_to<MenuButton>()->get_popup();
		sub = main->get_node(NodePath("Sub"))->cast_to<PopupMenu>();
		choice = main->get_node(NodePath("Choice"))->cast_to<OptionButton>();
		ASSERT_TRUE(menu && sub && choice);
		MessageQueue::get_singleton()->flush();
	}
	void next_frame() { test_os()->set_frames_drawn(test_os()->get_frames_drawn() + 1); }
	void button(const Point2 &p_at, bool p_pressed) {
		InputEvent ev;
		ev.type = InputEvent::MOUSE_BUTTON;
		ev.mouse_button.x = ev.mouse_button.global_x = int(p_at.x);
		ev.mouse_button.y = ev.mouse_button.global_y = int(p_at.y);
		ev.mouse_button.button_index = BUTTON_LEFT;
		ev.mouse_button.pressed = p_pressed;
		tree->input_event(ev);
	}
	void click(const Point2 &p_at) {
		next_frame();
		button(p_at, true);
		MessageQueue::get_singleton()->flush();
		next_frame();
		button(p_at, false);
	}
	void motion(const Point2 &p_at) {
		InputEvent ev;
		ev.type = InputEvent::MOUSE_MOTION;
		ev.mouse_motion.x = ev.mouse_motion.global_x = int(p_at.x);
		ev.mouse_motion.y = ev.mouse_motion.global_y = int(p_at.y);
		tree->input_event(ev);
	}
	void key(uint32_t p_code, bool p_ctrl = false) {
		for (bool pressed : { true, false }) {
			InputEvent ev;
			ev.type = InputEvent::KEY;
			ev.key.scancode = p_code;
			ev.key.pressed = pressed;
			ev.key.mod.control = p_ctrl;
			tree->input_event(ev);
		}
	}
	/* The middle of row p_row of an open menu, in the viewport. */
	Point2 row(PopupMenu *p_menu, int p_row) {
		p_menu->notification(CanvasItem::NOTIFICATION_DRAW);
		return p_menu->get_global_pos() + Point2(15, p_menu->get_item_row_offset(p_row) + 4);
	}
	std::string state() { return String(main->call("choice_state")).utf8().get_data(); }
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

TEST_F(KXMenuSceneTest, TheMenuOpensByAClickAndIsWalkedByKeysAndThePointer) {
	ASSERT_EQ(menu->get_item_count(), 5);
	EXPECT_TRUE(menu->is_item_checkable(0));
	EXPECT_TRUE(menu->is_item_separator(1));
	EXPECT_TRUE(menu->is_item_disabled(2));
	EXPECT_EQ(menu->get_item_submenu(3), "../../Sub");

	click(Point2(50, 20));
	ASSERT_TRUE(menu->is_visible()) << "the release of the opening click leaves it open";
	EXPECT_EQ(menu->get_global_pos(), Point2(10, 30));
	const struct {
		uint32_t key;
		int over;
	} keys[] = { { KEY_DOWN, 0 }, { KEY_DOWN, 3 }, { KEY_DOWN, 4 }, { KEY_DOWN, 4 }, { KEY_UP, 3 }, { KEY_UP, 0 } };
	for (const auto &k : keys) {
		key(k.key);
		EXPECT_EQ(menu->get_mouse_over(), k.over);
	}
	key(KEY_RETURN);
	EXPECT_EQ(take_log(), Log({ "menu:1" }));
	EXPECT_FALSE(menu->is_visible());

	// Resting on "More" opens the submenu once the timer's wait has passed.
	click(Point2(50, 20));
	ASSERT_TRUE(menu->is_visible());
	const Point2 more = row(menu, 3);
	motion(more);
	EXPECT_EQ(menu->get_mouse_over(), 3);
	tree->idle(0.2f);
	EXPECT_FALSE(sub->is_visible());
	tree->idle(0.2f);
	ASSERT_TRUE(sub->is_visible());
	EXPECT_EQ(sub->get_global_pos().x, menu->get_global_pos().x + menu->get_size().width);
	click(row(sub, 1));
	EXPECT_EQ(take_log(), Log({ "sub:41" }));
	EXPECT_FALSE(sub->is_visible());
}

TEST_F(KXMenuSceneTest, UnhandledKeyPressesFireAcceleratorsThroughTheSubmenu) {
	ReportCapture reports;
	key(KEY_W, true);
	key(KEY_D, true);
	key(KEY_D);
	EXPECT_EQ(take_log(), Log({ "menu:1", "sub:40" }));
	EXPECT_FALSE(menu->is_visible());
	EXPECT_TRUE(reports.empty()) << reports.last().error;
}

TEST_F(KXMenuSceneTest, TheOptionButtonIsChosenByMouseAndByKeyboard) {
	EXPECT_EQ(state(), "1 Green 1 ") << "the stored selection";
	EXPECT_TRUE(choice->get_popup()->is_item_checked(1));
	const Point2 face(250, 20);
	click(face);
	ASSERT_TRUE(choice->get_popup()->is_visible());
	EXPECT_EQ(choice->get_popup()->get_global_pos(), Point2(200, 30));
	const Point2 grey = row(choice->get_popup(), 3);
	motion(grey);
	click(grey);
	EXPECT_EQ(take_log(), Log({ "selected:3 Grey" }));
	EXPECT_EQ(state(), "3 Grey 3 grey");

	// By keyboard: "ui_accept" on the focused button opens it, the arrows
	// skip the disabled "Blue", and "ui_accept" chooses.
	choice->grab_focus();
	key(KEY_RETURN);
	ASSERT_TRUE(choice->get_popup()->is_visible());
	key(KEY_UP);
	key(KEY_UP);
	key(KEY_RETURN);
	EXPECT_EQ(take_log(), Log({ "selected:0 Red" }));
	EXPECT_FALSE(choice->get_popup()->is_visible());
	// The selected row chosen again reports nothing.
	choice->grab_focus();
	key(KEY_RETURN);
	key(KEY_RETURN);
	EXPECT_TRUE(take_log().empty());
}
