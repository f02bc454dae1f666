/* Dialogs loaded from scene text and opened by a KX script in a root of
 * 400 x 300: a confirmation with a name field registered for Enter and an
 * "apply" button, confirmed, cancelled and acted on by clicks on its real
 * buttons and by Enter through the viewport, with the script's log of
 * signals; confirmations the script makes under both button orders; and a
 * tool window dragged by its title bar. The scene lives in
 * tests/scene/gui/dialogs_scene. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/input_map.h"
#include "core/message_queue.h"
#include "core/os/keyboard.h"
#include "scene/gui/box_container.h"
#include "scene/gui/button.h"
#include "scene/gui/dialogs.h"
#include "scene/gui/line_edit.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/report_capture.h"
#include "tests/support/test_os.h"

namespace {

// Each test starts from a freshly opened scene, finds its dialogs by node path and drives them
// with synthetic clicks, keys and mouse motion. The script collects the signals it receives in its
// "events" property; log() copies that list so that a test can compare both content and order, and
// clear_log() starts it over. The order of OK and Cancel is static state of AcceptDialog, so the
// fixture saves it and puts it back around each test.
typedef std::vector<std::string> Strings;

class KXDialogsSceneTest : public KXGuiSceneTest {
protected:
	// Borrowed from the scene: the tests look it up but do not free it.
	ConfirmationDialog *ask = nullptr;
	bool saved_swap = false;

	void SetUp() override {
		// Read before anything can fail, because gtest runs TearDown even after a fatal failure in
		// SetUp, and TearDown writes this value back.
		saved_swap = AcceptDialog::get_swap_ok_cancel();
		open_gui_scene("tests/scene/gui/dialogs_scene", { "dialogs_scene.tscn", "dialogs.kx" }, "res://dialogs_scene.tscn");
		// A fatal assertion in a helper returns from that helper alone, so without this check the
		// lookup would go on after a failed load.
		if (HasFatalFailure())
			return;
		ask = main->get_node(NodePath("Ask"))->cast_to<ConfirmationDialog>();
		ASSERT_NE(ask, nullptr);
	}
	void TearDown() override {
		AcceptDialog::set_swap_ok_cancel(saved_swap);
		KXGuiSceneTest::TearDown();
	}

	Strings log() const {
		Strings out;
		Array a = main->get("events");
		for (int i = 0; i < a.size(); i++)
			out.push_back(String(a[i]).utf8().get_data());
		return out;
	}
	void clear_log() { main->set("events", Array()); }
	void click_on(Control *p_control) {
		MessageQueue::get_singleton()->flush(); // the button row sorts deferred
		// The centre of the control: one at (100, 60) with a size of 40 x 20 is clicked at (120,
		// 70).
		const Point2 at = p_control->get_global_rect().pos + p_control->get_size() / 2;
		click(int(at.x), int(at.y));
	}
	// Takes the first button whose label matches exactly; children of the row that are not buttons
	// fail the cast and are passed over.
	Button *button(AcceptDialog *p_dialog, const char *p_text) {
		HBoxContainer *row = p_dialog->get_button_row();
		for (int i = 0; i < row->get_child_count(); i++) {
			Button *b = row->get_child(i)->cast_to<Button>();
			if (b && b->get_text() == p_text)
				return b;
		}
		ADD_FAILURE() << "no button " << p_text;
		return nullptr;
	}
};

} // namespace

TEST_F(KXDialogsSceneTest, ClicksAndEnterReachTheScriptInOrder) {
	ReportCapture reports;
	// The argument sets hide-on-OK: with true the OK click below closes the dialog, with false the
	// Enter further down leaves it open.
	Array shown = main->call("open_ask", true);
	ASSERT_EQ(shown.size(), 4);
	EXPECT_EQ(String(shown[0]), String("Rename")) << "the stored title replaces the default";
	EXPECT_EQ(String(shown[1]), String("New name:"));
	EXPECT_EQ(String(shown[2]), String("OK"));
	EXPECT_EQ(String(shown[3]), String("Cancel"));

	click_on(button(ask, "Apply"));
	EXPECT_EQ(log(), Strings({ "action apply" }));
	EXPECT_TRUE(ask->is_visible()) << "an action leaves it open";
	click_on(ask->get_ok());
	// The log was not cleared, so the action is still first. The dialog hides before "confirmed"
	// is emitted.
	EXPECT_EQ(log(), Strings({ "action apply", "popup_hide", "confirmed" }));
	EXPECT_FALSE(ask->is_visible());

	clear_log();
	main->call("open_ask", true);
	click_on(ask->get_cancel());
	EXPECT_EQ(log(), Strings({ "popup_hide" })) << "a cancel emits no signal of its own";

	clear_log();
	main->call("open_ask", false);
	LineEdit *name = main->get_node(NodePath("Ask/Name"))->cast_to<LineEdit>();
	ASSERT_NE(name, nullptr);
	click_on(name);
	ASSERT_TRUE(name->has_focus());
	press(KEY_N, 'n');
	// Enter in the registered field acts as OK and adds nothing to the text, which stays "n".
	press(KEY_RETURN);
	EXPECT_EQ(log(), Strings({ "confirmed" })) << "kept open without hide-on-OK";
	EXPECT_TRUE(ask->is_visible());
	EXPECT_EQ(name->get_text(), String("n"));
	press(KEY_ESCAPE); // "ui_cancel" closes the modal dialog
	EXPECT_EQ(log(), Strings({ "confirmed", "popup_hide" }));
	EXPECT_TRUE(reports.empty()) << reports.last().error;
}

TEST_F(KXDialogsSceneTest, ConfirmationsTheScriptMakesFollowTheSwapSetting) {
	for (bool swap : { false, true }) {
		SCOPED_TRACE(swap);
		AcceptDialog::set_swap_ok_cancel(swap);
		clear_log();
		Object *made = main->call("make_confirmation");
		ConfirmationDialog *c = made ? made->cast_to<ConfirmationDialog>() : nullptr;
		ASSERT_NE(c, nullptr);
		MessageQueue::get_singleton()->flush();
		// One comparison covers both rounds: Cancel lies left of OK without the swap and right of
		// it with the swap.
		EXPECT_EQ(c->get_cancel()->get_global_rect().pos.x < c->get_ok()->get_global_rect().pos.x, !swap);
		click_on(c->get_ok());
		EXPECT_EQ(log(), Strings({ "made popup_hide", "made confirmed" }));
		// The test frees the dialog the script made, so the next round does not start with it
		// still on screen.
		memdelete(c);
	}
}

TEST_F(KXDialogsSceneTest, TheToolWindowDragsByItsTitleBar) {
	WindowDialog *w = main->get_node(NodePath("Drag"))->cast_to<WindowDialog>();
	ASSERT_NE(w, nullptr);
	EXPECT_EQ(Vector2(main->call("open_drag")), Vector2(100, 60));
	auto motion = [&](int p_x, int p_y, int p_rx, int p_ry) {
		InputEvent ev;
		ev.type = InputEvent::MOUSE_MOTION;
		ev.mouse_motion.x = ev.mouse_motion.global_x = p_x;
		ev.mouse_motion.y = ev.mouse_motion.global_y = p_y;
		ev.mouse_motion.relative_x = p_rx;
		ev.mouse_motion.relative_y = p_ry;
		// The left button stays in the mask even for the motion sent after the release, so it is
		// the release event that has to end the drag.
		ev.mouse_motion.button_mask = 1;
		send(ev);
	};
	send_button(150, 50, true); // 10 above the body
	// From (100, 60) the first motion leads to (120, 30). The second would lead to y = -70, but
	// the window stops at the top edge, at (120, 0).
	motion(170, 20, 20, -30);
	motion(170, 0, 0, -100);
	send_button(170, 0, false);
	EXPECT_EQ(w->get_pos(), Vector2(120, 0));
	motion(200, 100, 30, 100);
	EXPECT_EQ(w->get_pos(), Vector2(120, 0)) << "released, it stays";
}
