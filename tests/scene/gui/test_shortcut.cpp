// ShortCut: the match test by kind (never the device, pressed or echo
// flags), the display text of each kind, validity and the "changed" signal.
#include "scene/gui/shortcut.h"

#include <string>
#include <vector>

#include "core/os/keyboard.h"
#include "tests/scene/gui/button_fixture.h"

namespace {

// Builds input events and runs them through a ShortCut, checking which probes match a stored
// event, how each kind reads as text, and what a set does to validity and the signal. The small
// builders fill in a type and the fields that matter for it, so a table row shows just what
// differs between two events. The match and text tables make a new ShortCut for each row and need
// no scene, while the last test borrows a fixture whose receiver logs signals.
InputEvent key(uint32_t p_code, bool p_shift = false, bool p_alt = false, bool p_ctrl = false, bool p_meta = false) {
	InputEvent ev;
	ev.type = InputEvent::KEY;
	ev.key.scancode = p_code;
	ev.key.pressed = true;
	ev.key.mod.shift = p_shift;
	ev.key.mod.alt = p_alt;
	ev.key.mod.control = p_ctrl;
	ev.key.mod.meta = p_meta;
	return ev;
}

// The device can be set because the match has to ignore it while the text has to show it.
InputEvent mouse(int p_index, int p_device = 0) {
	InputEvent ev;
	ev.type = InputEvent::MOUSE_BUTTON;
	ev.device = p_device;
	ev.mouse_button.button_index = p_index;
	return ev;
}

InputEvent joy_button(int p_index, int p_device = 0) {
	InputEvent ev;
	ev.type = InputEvent::JOYSTICK_BUTTON;
	ev.device = p_device;
	ev.joy_button.button_index = p_index;
	return ev;
}

InputEvent joy_motion(int p_axis, float p_value, int p_device = 0) {
	InputEvent ev;
	ev.type = InputEvent::JOYSTICK_MOTION;
	ev.device = p_device;
	ev.joy_motion.axis = p_axis;
	ev.joy_motion.axis_value = p_value;
	return ev;
}

// Sets the type alone, for rows whose outcome must follow from the kind and not from other fields.
InputEvent of_kind(int p_type) {
	InputEvent ev;
	ev.type = p_type;
	return ev;
}

TEST(ShortCutMatch, ByKindAndItsIdentifyingFields) {
	// These two probes differ from the stored Ctrl+S just in fields the match must skip: pressed
	// for the release, echo and unicode for the repeat.
	InputEvent released = key(KEY_S, false, false, true);
	released.key.pressed = false;
	InputEvent echo = key(KEY_S, false, false, true);
	echo.key.echo = true;
	echo.key.unicode = 's';
	struct Row {
		const char *what;
		InputEvent stored, probe;
		bool matches;
	} rows[] = {
		{ "the same key with ctrl", key(KEY_S, false, false, true), key(KEY_S, false, false, true), true },
		{ "without ctrl", key(KEY_S, false, false, true), key(KEY_S), false },
		{ "with ctrl and shift", key(KEY_S, false, false, true), key(KEY_S, true, false, true), false },
		{ "alt differs", key(KEY_S, false, true), key(KEY_S), false },
		{ "meta differs", key(KEY_S, false, false, false, true), key(KEY_S), false },
		{ "another key", key(KEY_S), key(KEY_D), false },
		{ "its release", key(KEY_S, false, false, true), released, true },
		{ "its echo", key(KEY_S, false, false, true), echo, true },
		{ "a key against a joystick button of the same number", key(1), joy_button(1), false },
		{ "a key against a mouse button of the same number", key(1), mouse(1), false },
		{ "mouse button, other device", mouse(2, 0), mouse(2, 3), true },
		{ "mouse button, other index", mouse(2), mouse(1), false },
		{ "joystick button", joy_button(4, 1), joy_button(4, 2), true },
		{ "joystick button, other index", joy_button(4), joy_button(5), false },
		{ "axis, both positive", joy_motion(1, 0.7f), joy_motion(1, 0.1f, 5), true },
		{ "axis, positive and zero", joy_motion(1, 0.7f), joy_motion(1, 0.0f), true },
		{ "axis, positive and negative", joy_motion(1, 0.7f), joy_motion(1, -0.2f), false },
		{ "axis, both negative", joy_motion(1, -0.7f), joy_motion(1, -0.2f), true },
		{ "axis, other axis", joy_motion(1, 0.7f), joy_motion(2, 0.7f), false },
		{ "none", of_kind(InputEvent::NONE), of_kind(InputEvent::NONE), false },
		{ "mouse motion", of_kind(InputEvent::MOUSE_MOTION), of_kind(InputEvent::MOUSE_MOTION), false },
		{ "action", of_kind(InputEvent::ACTION), of_kind(InputEvent::ACTION), false },
		{ "screen touch", of_kind(InputEvent::SCREEN_TOUCH), of_kind(InputEvent::SCREEN_TOUCH), false },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		Ref<ShortCut> sc = memnew(ShortCut);
		sc->set_shortcut(row.stored);
		EXPECT_EQ(sc->is_shortcut(row.probe), row.matches);
		// Validity asks only whether the type is NONE. A stored mouse motion, action or screen
		// touch is therefore valid although it does not match even an identical event.
		EXPECT_EQ(sc->is_valid(), row.stored.type != InputEvent::NONE);
	}
}

// Modifiers appear in the fixed order Shift, Alt, Ctrl, Meta. Mouse buttons 1 to 5 have names, and
// other indexes such as 0 and 6 fall back to their number. The axis row stores -1.0 but its text
// carries no direction, so two shortcuts that match differently can read the same.
TEST(ShortCutText, EachKindShowsItself) {
	struct Row {
		InputEvent ev;
		const char *text;
	} rows[] = {
		{ of_kind(InputEvent::NONE), "None" },
		{ key(KEY_S), "S" },
		{ key(KEY_S, true, true, true, true), "Shift+Alt+Ctrl+Meta+S" },
		{ key(KEY_PAGEUP, false, false, true), "Ctrl+Pageup" },
		{ key(KEY_ESCAPE), "Escape" },
		{ mouse(1, 2), "Device 2, Left Button." },
		{ mouse(2), "Device 0, Right Button." },
		{ mouse(3), "Device 0, Middle Button." },
		{ mouse(4), "Device 0, Wheel Up." },
		{ mouse(5), "Device 0, Wheel Down." },
		{ mouse(0), "Device 0, Button 0." },
		{ mouse(6, 1), "Device 1, Button 6." },
		{ joy_motion(3, -1.0f, 1), "Device 1, Axis 3." },
		{ joy_button(7, 4), "Device 4, Button 7." },
		{ of_kind(InputEvent::MOUSE_MOTION), "" },
		{ of_kind(InputEvent::ACTION), "" },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.text);
		Ref<ShortCut> sc = memnew(ShortCut);
		sc->set_shortcut(row.ev);
		EXPECT_EQ(sc->get_as_text(), String(row.text));
	}
}

// Adds nothing of its own; it gives this suite the receiver and take() of the button fixture.
class ShortCutResourceTest : public ButtonTest {};

TEST_F(ShortCutResourceTest, NewIsInvalidAndEverySetEmitsChanged) {
	Ref<ShortCut> sc = memnew(ShortCut);
	EXPECT_FALSE(sc->is_valid());
	EXPECT_EQ(sc->get_as_text(), String("None"));
	EXPECT_FALSE(sc->is_shortcut(key(KEY_S)));
	sc->connect("changed", receiver, "_on", varray("changed"));
	// The same key is set twice on purpose: two log entries show that the setter emits without
	// comparing the new event with the old one.
	sc->set_shortcut(key(KEY_S));
	sc->set_shortcut(key(KEY_S));
	EXPECT_EQ(take(), std::vector<std::string>({ "changed", "changed" }));
	EXPECT_TRUE(sc->get_shortcut() == key(KEY_S));
	// Through the class database, as a scene file sets it.
	InputEvent f1 = key(KEY_F1);
	// The event has to survive the trip through a Variant property both ways, so the value read
	// back is converted to an InputEvent before comparing.
	sc->set("shortcut", f1);
	EXPECT_TRUE(InputEvent(sc->get("shortcut")) == f1);
	sc->disconnect("changed", receiver, "_on");
}

} // namespace
