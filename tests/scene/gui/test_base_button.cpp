// BaseButton through the viewport's real dispatch: the signal and script
// callback order of plain, toggle and click-on-press buttons, drags off the
// button, disabled buttons, "ui_accept" holds, shortcuts from unhandled
// input, the tooltip suffix, the draw mode and the hide and focus rules.
#include "scene/gui/button.h"

#include <string>
#include <vector>

#include "core/os/keyboard.h"
#include "tests/scene/gui/button_fixture.h"

namespace {

// Drives one real button with synthetic mouse and key events and compares the log that take()
// returns with an expected sequence, so both the entries and their order count. Most tests are
// tables: each row sets the button's modes, plays its events, then checks the log and the state
// left behind. The rows of a table share one button, so whatever a row leaves latched, held or
// hovered has to be undone before the next one. The remaining tests are single sequences in which
// each step starts from the state the previous one left.
typedef std::vector<std::string> Log;

class BaseButtonTest : public ButtonTest {
protected:
	Button *button = nullptr;

	// The base SetUp() comes first because root() needs its tree. The button covers x 10 to 110
	// and y 10 to 50, so the points (50, 30) and (60, 30) used below are inside it and (300, 200)
	// is outside; moving or resizing it breaks those steps.
	void SetUp() override {
		ButtonTest::SetUp();
		button = memnew(Button);
		button->set_name("B");
		button->set_pos(Point2(10, 10));
		button->set_size(Size2(100, 40));
		root()->add_child(button);
		flush();
		watch(button);
	}
	/* One input step by name: "press"/"release" inside, "out"/"in" motions,
	 * "release_out" outside, "right" clicks the right button inside,
	 * "key"/"key_up" a "ui_accept" key (Return), "key2"/"key2_up" another
	 * (Space), "echo" a repeat of Return. */
	void step_input(const std::string &p_step) {
		// An unknown name ends in ADD_FAILURE, which marks the test failed but lets it go on.
		// "right" is the one step that sends two events, a press and its release.
		if (p_step == "press")
			send(probe_button(50, 30, 1, true));
		else if (p_step == "release")
			send(probe_button(50, 30, 1, false));
		else if (p_step == "right") {
			send(probe_button(50, 30, 2, true));
			send(probe_button(50, 30, 2, false));
		} else if (p_step == "out")
			send(probe_motion(300, 200));
		else if (p_step == "in")
			send(probe_motion(60, 30));
		else if (p_step == "release_out")
			send(probe_button(300, 200, 1, false));
		else if (p_step == "key" || p_step == "key_up")
			send(probe_key(KEY_RETURN, p_step == "key"));
		else if (p_step == "key2" || p_step == "key2_up")
			send(probe_key(KEY_SPACE, p_step == "key2"));
		else if (p_step == "echo") {
			// The repeat is a pressed event with the echo flag set, so only that flag tells it
			// from a second press.
			InputEvent ev = probe_key(KEY_RETURN, true);
			ev.key.echo = true;
			send(ev);
		} else
			ADD_FAILURE() << "unknown step " << p_step;
	}
};

// The rows pin how the order changes with the mode. A plain click logs "button_up" before the
// press callbacks and "pressed"; with click-on-press they come right after "button_down", and a
// release inside adds "released". Dragging off matters only until the release: "press", "out",
// "in", "release" still clicks, while "release_out" gives just "button_down" and "button_up".
TEST_F(BaseButtonTest, ClickSequencesInSignalAndCallbackOrder) {
	// pressed_after is the state once all the steps have run. "toggle on and off" clicks twice,
	// logs toggled:1 and then toggled:0, and so ends at false.
	struct Row {
		const char *what;
		bool toggle, click_on_press, disabled;
		std::vector<std::string> steps;
		Log expected;
		bool pressed_after;
	} rows[] = {
		{ "plain click", false, false, false, { "press", "release" }, { "button_down", "button_up", "script:pressed", "script:_pressed", "pressed" }, false },
		{ "plain, dragged off and released outside", false, false, false, { "press", "out", "release_out" }, { "button_down", "button_up" }, false },
		{ "plain, dragged off and back", false, false, false, { "press", "out", "in", "release" }, { "button_down", "button_up", "script:pressed", "script:_pressed", "pressed" }, false },
		{ "toggle on", true, false, false, { "press", "release" }, { "button_down", "button_up", "script:pressed", "pressed", "script:toggled:1", "toggled:1", "script:_toggled:1" }, true },
		{ "toggle on and off", true, false, false, { "press", "release", "press", "release" }, { "button_down", "button_up", "script:pressed", "pressed", "script:toggled:1", "toggled:1", "script:_toggled:1", "button_down", "button_up", "script:pressed", "pressed", "script:toggled:0", "toggled:0", "script:_toggled:0" }, false },
		{ "toggle, dragged off", true, false, false, { "press", "out", "release_out" }, { "button_down", "button_up" }, false },
		{ "click on press", false, true, false, { "press", "release" }, { "button_down", "script:pressed", "script:_pressed", "pressed", "button_up", "released" }, false },
		{ "click on press, released outside", false, true, false, { "press", "out", "release_out" }, { "button_down", "script:pressed", "script:_pressed", "pressed", "button_up" }, false },
		{ "toggle with click on press", true, true, false, { "press", "release" }, { "button_down", "script:pressed", "script:_pressed", "pressed", "script:toggled:1", "toggled:1", "button_up" }, true },
		{ "the right button", false, false, false, { "right" }, {}, false },
		{ "disabled", false, false, true, { "press", "release", "key", "key_up" }, {}, false },
		{ "disabled toggle", true, true, true, { "press", "release" }, {}, false },
	};
	for (const Row &row : rows) {
		// Adds the row's name to any failure inside this pass, including one from step_input().
		SCOPED_TRACE(row.what);
		button->set_toggle_mode(row.toggle);
		button->set_click_on_press(row.click_on_press);
		button->set_disabled(row.disabled);
		for (const std::string &st : row.steps)
			step_input(st);
		EXPECT_EQ(take(), row.expected);
		EXPECT_EQ(button->is_pressed(), row.pressed_after);
		EXPECT_FALSE(button->is_pressing());
		// Back to a plain, released button for the next row.
		button->set_disabled(false);
		// set_pressed() has an effect only in toggle mode, so the mode is switched on just to
		// clear the state. Without this, a row such as "toggle on" would hand its latched state to
		// the next one.
		button->set_toggle_mode(true);
		button->set_pressed(false);
		button->set_toggle_mode(false);
		// Takes the pointer off the button so that the next row does not begin hovered.
		send(probe_motion(300, 200));
		// Discards anything logged so far, since the next row compares the whole log.
		take();
	}
	// The GUI sends no release without a press; one that arrives anyway
	// still reports "button_up".
	button->_input_event(probe_button(50, 30, 1, false));
	EXPECT_EQ(take(), Log({ "button_up" }));
}

// Keys share the press with the mouse but log differently: there is no "script:_pressed", and
// "script:_toggled:1" comes before "toggled:1" instead of after it. With two keys held there are
// two "button_down" entries but a single "button_up" and click. Whichever device starts the press
// owns it, and the other adds nothing until it ends.
TEST_F(BaseButtonTest, AcceptKeysPressWhileHeldAndIgnoreEchoes) {
	// Key events go to the focused control, so the focus taken here has to last through all the
	// rows.
	button->grab_focus();
	struct Row {
		const char *what;
		bool toggle;
		std::vector<std::string> steps;
		Log expected;
	} rows[] = {
		{ "one key", false, { "key", "key_up" }, { "button_down", "button_up", "script:pressed", "pressed" } },
		{ "an echo is ignored", false, { "key", "echo", "key_up" }, { "button_down", "button_up", "script:pressed", "pressed" } },
		{ "two keys held, the second release clicks", false, { "key", "key2", "key_up", "key2_up" }, { "button_down", "button_down", "button_up", "script:pressed", "pressed" } },
		{ "toggle", true, { "key", "key_up" }, { "button_down", "button_up", "script:pressed", "pressed", "script:toggled:1", "script:_toggled:1", "toggled:1" } },
		{ "a release with no press", false, { "key_up" }, {} },
		{ "mouse ignored while a key is held", false, { "key", "press", "release", "key_up" }, { "button_down", "button_up", "script:pressed", "pressed" } },
		{ "keys ignored while the mouse is down", false, { "press", "key", "key_up", "release" }, { "button_down", "button_up", "script:pressed", "script:_pressed", "pressed" } },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		// The reset runs at the start of each pass, in toggle mode because set_pressed() needs it,
		// and the row's own mode follows. It logs nothing, so no take() is needed: the row after
		// "toggle" expects an empty log.
		button->set_toggle_mode(true);
		button->set_pressed(false);
		button->set_toggle_mode(row.toggle);
		for (const std::string &st : row.steps)
			step_input(st);
		EXPECT_EQ(take(), row.expected);
		EXPECT_FALSE(button->is_pressing());
	}
}

TEST_F(BaseButtonTest, DrawModeFollowsPressPointerHoverAndDisabled) {
	EXPECT_EQ(button->get_draw_mode(), BaseButton::DRAW_NORMAL);
	send(probe_motion(50, 30));
	EXPECT_TRUE(button->is_hovered());
	EXPECT_EQ(button->get_draw_mode(), BaseButton::DRAW_HOVER);
	send(probe_button(50, 30, 1, true));
	EXPECT_EQ(button->get_draw_mode(), BaseButton::DRAW_PRESSED);
	// Leaving with the mouse button held changes only the look. The press goes on, which is why
	// coming back draws it pressed again without a new event.
	send(probe_motion(300, 200));
	EXPECT_EQ(button->get_draw_mode(), BaseButton::DRAW_NORMAL);
	EXPECT_TRUE(button->is_pressed()); // a plain button is pressed while pressing, pointer or not
	send(probe_motion(50, 30));
	EXPECT_EQ(button->get_draw_mode(), BaseButton::DRAW_PRESSED);
	// Disabling in the middle of a press wins over the pressed look and takes the focus mode away,
	// but does not end the press.
	button->set_disabled(true);
	EXPECT_EQ(button->get_draw_mode(), BaseButton::DRAW_DISABLED);
	EXPECT_EQ(button->get_focus_mode(), Control::FOCUS_NONE);
	send(probe_button(50, 30, 1, false)); // the release of the earlier press is ignored too
	EXPECT_TRUE(button->is_pressing());
	EXPECT_EQ(button->get_draw_mode(), BaseButton::DRAW_DISABLED);
	button->set_disabled(false);
	EXPECT_EQ(button->get_focus_mode(), Control::FOCUS_ALL);

	// A toggled-on button being pressed with the pointer inside looks released.
	Button *t = memnew(Button);
	// Toggle mode has to be on before set_pressed(true), which a plain button ignores.
	t->set_toggle_mode(true);
	t->set_pressed(true);
	t->set_size(Size2(50, 20));
	t->set_pos(Point2(200, 200));
	root()->add_child(t);
	EXPECT_EQ(t->get_draw_mode(), BaseButton::DRAW_PRESSED);
	send(probe_button(210, 210, 1, true));
	EXPECT_EQ(t->get_draw_mode(), BaseButton::DRAW_NORMAL);
	// This point is outside both buttons; once the pointer is off, the latched state shows again.
	send(probe_motion(10, 290));
	EXPECT_EQ(t->get_draw_mode(), BaseButton::DRAW_PRESSED);
	// A drag start ends the press.
	t->notification(Node::NOTIFICATION_DRAG_BEGIN);
	EXPECT_FALSE(t->is_pressing());
	memdelete(t);
}

TEST_F(BaseButtonTest, SetPressedOnlyInToggleModeAndSilently) {
	button->set_pressed(true);
	EXPECT_FALSE(button->is_pressed());
	button->set_toggle_mode(true);
	button->set_pressed(true);
	EXPECT_TRUE(button->is_pressed());
	EXPECT_TRUE(take().empty());
	// Hiding keeps a toggle state and clears a plain one.
	button->hide();
	EXPECT_TRUE(button->is_pressed());
	button->show();
	button->set_toggle_mode(false);
	// The release is deliberately not sent, so hide() meets a press still in progress and has to
	// end it itself.
	send(probe_button(50, 30, 1, true));
	EXPECT_TRUE(button->is_pressed());
	button->hide();
	EXPECT_FALSE(button->is_pressed());
	EXPECT_FALSE(button->is_pressing());
}

TEST_F(BaseButtonTest, ShortcutsFireFromUnhandledInput) {
	Ref<ShortCut> sc = memnew(ShortCut);
	InputEvent ctrl_s = probe_key(KEY_S);
	ctrl_s.key.mod.control = true;
	sc->set_shortcut(ctrl_s);
	button->set_shortcut(sc);
	EXPECT_TRUE(button->is_processing_unhandled_input());

	InputEvent plain_s = probe_key(KEY_S);
	// Each variant is a copy of the matching event with one field changed, so a row that stays
	// silent points at that one condition.
	InputEvent ctrl_shift_s = ctrl_s;
	ctrl_shift_s.key.mod.shift = true;
	InputEvent ctrl_s_up = ctrl_s;
	ctrl_s_up.key.pressed = false;
	InputEvent ctrl_s_echo = ctrl_s;
	ctrl_s_echo.key.echo = true;
	struct Row {
		const char *what;
		InputEvent ev;
		bool toggle;
		Log expected;
	} rows[] = {
		{ "the shortcut", ctrl_s, false, { "pressed" } },
		{ "without the modifier", plain_s, false, {} },
		{ "with one modifier too many", ctrl_shift_s, false, {} },
		{ "its release", ctrl_s_up, false, {} },
		{ "its echo", ctrl_s_echo, false, {} },
		{ "toggle mode", ctrl_s, true, { "toggled:1", "pressed" } },
	};
	// One event is enough for a row, as the shortcut fires on the key press and leaves nothing
	// held. In toggle mode "toggled:1" comes before "pressed", the reverse of a mouse click.
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		button->set_toggle_mode(row.toggle);
		send(row.ev);
		EXPECT_EQ(take(), row.expected); // no script callback on this path
		EXPECT_FALSE(button->is_pressing());
	}

	// Hidden, disabled, or under a modal that is not an ancestor: nothing.
	button->hide();
	send(ctrl_s);
	button->show();
	button->set_disabled(true);
	send(ctrl_s);
	button->set_disabled(false);
	Control *holder = plain(root(), Rect2(300, 0, 10, 10));
	Control *modal = plain(holder, Rect2(0, 0, 10, 10));
	modal->set_as_toplevel(true);
	modal->show_modal();
	// Without a modal on the stack the silence below would prove nothing about modals, so the test
	// stops here if there is none.
	ASSERT_TRUE(root()->gui_has_modal_stack());
	send(ctrl_s);
	EXPECT_TRUE(take().empty());
	// Under a modal that is its ancestor, the shortcut fires.
	Control *modal_parent = plain(holder, Rect2(0, 0, 200, 200));
	modal_parent->set_as_toplevel(true);
	root()->remove_child(button);
	modal_parent->add_child(button);
	modal_parent->show_modal();
	button->set_toggle_mode(false);
	send(ctrl_s);
	EXPECT_EQ(take(), Log({ "pressed" }));
	// The button has to leave before holder is deleted, because deleting a node deletes its
	// children and the lines below still use the button.
	modal_parent->remove_child(button);
	root()->add_child(button);
	memdelete(holder);

	// A second shortcut does not replace the first; clearing does.
	Ref<ShortCut> other = memnew(ShortCut);
	other->set_shortcut(plain_s);
	// While a shortcut is set, another one is ignored; changing it means clearing it with a null
	// reference first.
	button->set_shortcut(other);
	EXPECT_EQ(button->get_shortcut(), sc);
	button->set_shortcut(Ref<ShortCut>());
	EXPECT_TRUE(button->get_shortcut().is_null());
	EXPECT_FALSE(button->is_processing_unhandled_input());
	send(ctrl_s);
	EXPECT_TRUE(take().empty());
}

// The first "$sc" is replaced by the shortcut text and later ones stay as written. With no "$sc"
// the text is appended after a space, so an empty tooltip becomes " (Ctrl+S)" with its leading
// space.
TEST_F(BaseButtonTest, TooltipShowsTheShortcut) {
	Ref<ShortCut> sc = memnew(ShortCut);
	InputEvent ctrl_s = probe_key(KEY_S);
	ctrl_s.key.mod.control = true;
	sc->set_shortcut(ctrl_s);
	struct Row {
		const char *tooltip;
		bool with_shortcut;
		const char *expected;
	} rows[] = {
		{ "Save $sc now $sc", true, "Save (Ctrl+S) now $sc" },
		{ "Save", true, "Save (Ctrl+S)" },
		{ "", true, " (Ctrl+S)" },
		{ "Save $sc", false, "Save $sc" },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.tooltip);
		// Clearing first keeps the shortcut of an earlier row out of the row that has none.
		button->set_shortcut(Ref<ShortCut>());
		if (row.with_shortcut)
			button->set_shortcut(sc);
		button->set_tooltip(row.tooltip);
		EXPECT_EQ(button->get_tooltip(Point2()), String(row.expected));
	}
	// An empty shortcut adds nothing.
	button->set_shortcut(Ref<ShortCut>());
	button->set_shortcut(Ref<ShortCut>(memnew(ShortCut)));
	button->set_tooltip("Save");
	EXPECT_EQ(button->get_tooltip(Point2()), String("Save"));
}

// Focus alone makes the button count as hovered, with no pointer over it. Losing focus drops both
// the hover and the press without logging "button_up", and the key release that follows finds no
// press to finish, so "button_down" stays the only entry.
TEST_F(BaseButtonTest, FocusLossEndsAKeyPress) {
	button->grab_focus();
	EXPECT_TRUE(button->is_hovered());
	send(probe_key(KEY_RETURN, true));
	EXPECT_TRUE(button->is_pressing());
	button->release_focus();
	EXPECT_FALSE(button->is_pressing());
	EXPECT_FALSE(button->is_hovered());
	send(probe_key(KEY_RETURN, false));
	EXPECT_EQ(take(), Log({ "button_down" }));
}

} // namespace
