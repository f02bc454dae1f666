// InputEvent as a value: equality kind by kind, the pressed and echo answers,
// the text form of every kind, the transformation by a 2D matrix and the
// action queries through the input map.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/input_map.h"
#include "core/math/math_2d.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "core/ustring.h"
#include "tests/support/report_capture.h"

namespace {

// The parameter is a String, so an InputEvent passed here is first turned into its text form;
// utf8(row.ev) below relies on that. The returned std::string is a copy made before the temporary
// UTF-8 buffer is destroyed at the end of the statement.
std::string utf8(const String &p_text) {
	return p_text.utf8().get_data();
}

// Sets only what a caller names; unicode, echo, the other modifiers, device and ID keep the zeros
// of a new event, so rows can build on them one field at a time.
InputEvent key(uint32_t p_scancode, bool p_pressed, bool p_shift = false) {
	InputEvent ev;
	ev.type = InputEvent::KEY;
	ev.key.scancode = p_scancode;
	ev.key.pressed = p_pressed;
	ev.key.mod.shift = p_shift;
	return ev;
}

// The global position repeats the local one, so the matrix test can expect both to land on the
// same point. The event is a release with no button mask until a caller changes it.
InputEvent mouse_button(int p_x, int p_y, int p_index = BUTTON_LEFT) {
	InputEvent ev;
	ev.type = InputEvent::MOUSE_BUTTON;
	ev.mouse_button.x = p_x;
	ev.mouse_button.y = p_y;
	ev.mouse_button.global_x = p_x;
	ev.mouse_button.global_y = p_y;
	ev.mouse_button.button_index = p_index;
	return ev;
}

// Takes a plain int rather than the enumeration so that tests can also make events of kinds that
// do not exist, such as -1, 42 or TYPE_MAX. Everything but the type stays zero.
InputEvent of_type(int p_type) {
	InputEvent ev;
	ev.type = p_type;
	return ev;
}

/* An event changed in place from a starting one. */
InputEvent changed(InputEvent p_ev, const std::function<void(InputEvent &)> &p_change) {
	// The event was passed by value, so the change touches a private copy; one const starting
	// event can serve many rows of a table.
	p_change(p_ev);
	return p_ev;
}

} // namespace

// The other tests lean on this: their helpers fill in a few fields and count on the rest being
// zero. The bytes are checked raw, so the storage shared by the kinds and any padding count too.
TEST(InputEvent, NewEventIsAllZero) {
	InputEvent ev;
	const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&ev);
	for (size_t i = 0; i < sizeof(ev); i++)
		ASSERT_EQ(bytes[i], 0) << i;
	EXPECT_EQ(ev.type, InputEvent::NONE);
}

// Each row pairs a starting event with a copy that differs in what the row's name says, and tells
// whether that difference matters to ==. Device and ID do not take part for the kinds tried here,
// nor do double click, global position, speeds and the movement of a drag, while the relative
// movement of a mouse motion does.
TEST(InputEvent, EqualityByKind) {
	const InputEvent a_key = changed(key(KEY_A, true), [](InputEvent &e) { e.key.unicode = 'a'; });
	const InputEvent motion = changed(of_type(InputEvent::MOUSE_MOTION), [](InputEvent &e) {
		e.mouse_motion.x = 1;
		e.mouse_motion.relative_x = 2;
		e.mouse_motion.button_mask = 1;
	});
	const InputEvent joy_axis = changed(of_type(InputEvent::JOYSTICK_MOTION), [](InputEvent &e) {
		e.joy_motion.axis = 1;
		// One half is exact in binary. The row that sets 0.50001 expects inequality, so axis
		// values are compared exactly, without a tolerance.
		e.joy_motion.axis_value = 0.5f;
	});
	const InputEvent joy_button = changed(of_type(InputEvent::JOYSTICK_BUTTON), [](InputEvent &e) {
		e.joy_button.button_index = 3;
		e.joy_button.pressed = true;
		e.joy_button.pressure = 0.25f;
	});
	const InputEvent touch = changed(of_type(InputEvent::SCREEN_TOUCH), [](InputEvent &e) {
		e.screen_touch.index = 1;
		e.screen_touch.x = 5;
	});
	const InputEvent drag = changed(of_type(InputEvent::SCREEN_DRAG), [](InputEvent &e) {
		e.screen_drag.index = 1;
		e.screen_drag.x = 5;
		e.screen_drag.relative_x = 3;
		e.screen_drag.speed_x = 2;
	});
	const InputEvent action = changed(of_type(InputEvent::ACTION), [](InputEvent &e) { e.action.action = 4; });

	struct Row {
		const char *what;
		InputEvent a, b;
		// Expected answer of a == b; the loop also derives from it the answers of b == a and a !=
		// b.
		bool equal;
	} rows[] = {
		{ "none, other devices", of_type(InputEvent::NONE), changed(of_type(InputEvent::NONE), [](InputEvent &e) { e.device = 3; }), true },
		{ "kinds differ", of_type(InputEvent::NONE), key(0, false), false },
		{ "key, other device and id", a_key, changed(a_key, [](InputEvent &e) { e.device = 2; e.ID = 9; }), true },
		{ "key, echo", a_key, changed(a_key, [](InputEvent &e) { e.key.echo = true; }), false },
		{ "key, unicode", a_key, changed(a_key, [](InputEvent &e) { e.key.unicode = 'b'; }), false },
		{ "key, pressed", a_key, changed(a_key, [](InputEvent &e) { e.key.pressed = false; }), false },
		{ "key, meta", a_key, changed(a_key, [](InputEvent &e) { e.key.mod.meta = true; }), false },
		{ "button, double click", mouse_button(1, 2), changed(mouse_button(1, 2), [](InputEvent &e) { e.mouse_button.doubleclick = true; }), true },
		{ "button, global position", mouse_button(1, 2), changed(mouse_button(1, 2), [](InputEvent &e) { e.mouse_button.global_x = 40; }), true },
		{ "button, pressed", mouse_button(1, 2), changed(mouse_button(1, 2), [](InputEvent &e) { e.mouse_button.pressed = true; }), false },
		{ "button, mask", mouse_button(1, 2), changed(mouse_button(1, 2), [](InputEvent &e) { e.mouse_button.button_mask = 2; }), false },
		{ "button, index", mouse_button(1, 2), mouse_button(1, 2, BUTTON_RIGHT), false },
		{ "motion, speed and global position", motion, changed(motion, [](InputEvent &e) { e.mouse_motion.speed_x = 9; e.mouse_motion.global_y = 8; }), true },
		{ "motion, relative", motion, changed(motion, [](InputEvent &e) { e.mouse_motion.relative_y = 1; }), false },
		{ "motion, alt", motion, changed(motion, [](InputEvent &e) { e.mouse_motion.mod.alt = true; }), false },
		{ "joystick axis, same value", joy_axis, joy_axis, true },
		{ "joystick axis, value just above", joy_axis, changed(joy_axis, [](InputEvent &e) { e.joy_motion.axis_value = 0.50001f; }), false },
		{ "joystick button, pressure", joy_button, changed(joy_button, [](InputEvent &e) { e.joy_button.pressure = 0.5f; }), false },
		{ "joystick button, device", joy_button, changed(joy_button, [](InputEvent &e) { e.device = 1; }), true },
		{ "touch, position", touch, changed(touch, [](InputEvent &e) { e.screen_touch.y = 1; }), false },
		{ "touch, pressed", touch, changed(touch, [](InputEvent &e) { e.screen_touch.pressed = true; }), false },
		{ "drag, movement and speed", drag, changed(drag, [](InputEvent &e) { e.screen_drag.relative_y = 7; e.screen_drag.speed_y = 1; }), true },
		{ "drag, index", drag, changed(drag, [](InputEvent &e) { e.screen_drag.index = 2; }), false },
		{ "action, id", action, changed(action, [](InputEvent &e) { e.action.action = 5; }), false },
		{ "action, pressed", action, changed(action, [](InputEvent &e) { e.action.pressed = true; }), false },
	};
	// Stays alive through the whole loop, to show that comparing known kinds, even two different
	// ones, reports nothing.
	ReportCapture capture;
	for (const Row &row : rows) {
		EXPECT_EQ(row.a == row.b, row.equal) << row.what;
		EXPECT_EQ(row.b == row.a, row.equal) << row.what;
		EXPECT_EQ(row.a != row.b, !row.equal) << row.what;
		// Equal events must have equal hashes, so hash() has to leave out the same fields that ==
		// ignores, such as the device or a double click. Unequal events may collide by chance, so
		// nothing is asked of them.
		if (row.equal) {
			EXPECT_EQ(row.a.hash(), row.b.hash()) << row.what;
		}
	}
	EXPECT_TRUE(capture.empty());
}

// For a kind that == does not know, an event is not even equal to itself: the answer is false and
// one report is made. The message, function name and file are part of what is checked, so
// rewording or moving that report means changing this test.
TEST(InputEvent, UnknownKindIsUnequalWithReport) {
	ReportCapture capture;
	InputEvent a = of_type(InputEvent::TYPE_MAX);
	EXPECT_FALSE(a == a);
	// An assertion rather than an expectation, because last() below needs a report to look at.
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().error, "No logic to compare InputEvents of this type, this shouldn't happen.");
	EXPECT_EQ(capture.last().function, "operator==");
	EXPECT_EQ(capture.last().file, "core/os/input_event.cpp");
}

// Only the key kind gives an echo here. A joystick axis counts as pressed when its value is more
// than 0.5 away from zero on either side: exactly 0.5 is not pressed, -0.51 is. A mouse motion is
// not pressed even with a button held in its mask, and an unknown kind answers false to both.
TEST(InputEvent, PressedAndEcho) {
	struct Row {
		const char *what;
		InputEvent ev;
		bool pressed;
		bool echo;
	} rows[] = {
		{ "none", of_type(InputEvent::NONE), false, false },
		{ "key pressed", key(KEY_A, true), true, false },
		{ "key echo", changed(key(KEY_A, true), [](InputEvent &e) { e.key.echo = true; }), true, true },
		{ "key released", key(KEY_A, false), false, false },
		{ "button pressed", changed(mouse_button(0, 0), [](InputEvent &e) { e.mouse_button.pressed = true; }), true, false },
		{ "motion", changed(of_type(InputEvent::MOUSE_MOTION), [](InputEvent &e) { e.mouse_motion.button_mask = 1; }), false, false },
		{ "axis at 0.5", changed(of_type(InputEvent::JOYSTICK_MOTION), [](InputEvent &e) { e.joy_motion.axis_value = 0.5f; }), false, false },
		{ "axis at -0.51", changed(of_type(InputEvent::JOYSTICK_MOTION), [](InputEvent &e) { e.joy_motion.axis_value = -0.51f; }), true, false },
		{ "joystick button", changed(of_type(InputEvent::JOYSTICK_BUTTON), [](InputEvent &e) { e.joy_button.pressed = true; }), true, false },
		{ "touch", changed(of_type(InputEvent::SCREEN_TOUCH), [](InputEvent &e) { e.screen_touch.pressed = true; }), true, false },
		{ "drag", of_type(InputEvent::SCREEN_DRAG), false, false },
		{ "action", changed(of_type(InputEvent::ACTION), [](InputEvent &e) { e.action.pressed = true; }), true, false },
		{ "unknown kind", of_type(42), false, false },
	};
	for (const Row &row : rows) {
		EXPECT_EQ(row.ev.is_pressed(), row.pressed) << row.what;
		EXPECT_EQ(row.ev.is_echo(), row.echo) << row.what;
	}
	// A flag left by another kind in the shared storage is any non-zero byte.
	InputEvent reused = of_type(InputEvent::KEY);
	memset((void *)&reused.key.pressed, 7, 1);
	EXPECT_TRUE(reused.is_pressed());
}

// The modifiers are combined into the scancode as mask bits, so one number can stand for a key
// with its modifiers.
TEST(InputEvent, ScancodeWithModifiers) {
	InputEvent ev = key(KEY_A, true, true);
	ev.key.mod.control = true;
	EXPECT_EQ(ev.key.get_scancode_with_modifiers(), (uint32_t)(KEY_A | KEY_MASK_SHIFT | KEY_MASK_CTRL));
	// Replaces the whole modifier state, so the shift and control set above are gone and only alt
	// and meta show up in the result.
	ev.key.mod = InputModifierState{ false, true, false, true };
	EXPECT_EQ(ev.key.get_scancode_with_modifiers(), (uint32_t)(KEY_A | KEY_MASK_ALT | KEY_MASK_META));
	// With no modifiers held the scancode comes back unchanged, and a released key answers just as
	// a pressed one would.
	EXPECT_EQ(key(KEY_F1, false).key.get_scancode_with_modifiers(), (uint32_t)KEY_F1);
}

// The texts are compared character by character, so the uneven spacing, the missing separator in
// "PressedTrue" and the trailing space after an empty "Mod: " are all part of the expected form.
// Kinds outside the known range give an empty text.
TEST(InputEvent, TextOfEveryKind) {
	struct Row {
		InputEvent ev;
		const char *text;
	} rows[] = {
		{ of_type(InputEvent::NONE), "Event: None" },
		{ changed(of_type(InputEvent::NONE), [](InputEvent &e) { e.device = 3; e.ID = 4; }), "Event: None" },
		{ key(KEY_A, true), "Device 0 ID 0 Event: Key Unicode:  Scan: 65 Echo: False PressedTrue Mod: " },
		{ changed(key(KEY_A, false), [](InputEvent &e) {
		     e.device = 2;
		     // The largest unsigned 32-bit value; printed through a signed type it would come out
		     // as -1.
		     e.ID = 4294967295u;
		     e.key.unicode = 'a';
		     e.key.echo = true;
		     // With all four modifiers held, the letters appear in the fixed order S, C, A, M.
		     e.key.mod = InputModifierState{ true, true, true, true };
		 }),
		        "Device 2 ID 4294967295 Event: Key Unicode: a Scan: 65 Echo: True PressedFalse Mod: SCAM" },
		{ changed(of_type(InputEvent::MOUSE_MOTION), [](InputEvent &e) {
		     e.ID = 7;
		     e.mouse_motion.x = 10;
		     e.mouse_motion.y = 20;
		     e.mouse_motion.relative_x = 1;
		     e.mouse_motion.relative_y = -2;
		     // The mask is written as the positions of its set bits, counted from 1: 5 is binary
		     // 101, so bits 0 and 2 give "13", not the number thirteen.
		     e.mouse_motion.button_mask = 5;
		     e.mouse_motion.mod.shift = true;
		     e.mouse_motion.mod.meta = true;
		 }),
		        "Device 0 ID 7 Event: Motion  Pos: 10,20 Rel: 1,-2 Mask: 13 Mod: SM" },
		{ changed(mouse_button(3, 4), [](InputEvent &e) {
		     e.device = 1;
		     e.ID = 2;
		     e.mouse_button.pressed = true;
		     e.mouse_button.button_mask = 0x1ff; // bit 8 is not written
		     e.mouse_button.mod.control = true;
		     e.mouse_button.doubleclick = true;
		 }),
		        "Device 1 ID 2 Event: Button Pressed: 1 Pos: 3,4 Button: 1 Mask: 12345678 Mod: C DoubleClick: Yes" },
		{ mouse_button(-3, 4, BUTTON_WHEEL_UP), "Device 0 ID 0 Event: Button Pressed: 0 Pos: -3,4 Button: 4 Mask:  Mod:  DoubleClick: No" },
		{ changed(of_type(InputEvent::JOYSTICK_MOTION), [](InputEvent &e) {
		     e.device = 2;
		     e.joy_motion.axis = 1;
		     e.joy_motion.axis_value = 0.5f;
		 }),
		        "Device 2 ID 0 Event: JoystickMotion Axis: 1 Value: 0.5" },
		{ changed(of_type(InputEvent::JOYSTICK_BUTTON), [](InputEvent &e) {
		     e.joy_button.pressed = true;
		     e.joy_button.button_index = 3;
		     e.joy_button.pressure = 0.25f;
		 }),
		        "Device 0 ID 0 Event: JoystickButton Pressed: 1 Index: 3 pressure 0.25" },
		{ changed(of_type(InputEvent::SCREEN_TOUCH), [](InputEvent &e) {
		     e.screen_touch.index = 2;
		     e.screen_touch.x = 12;
		     e.screen_touch.y = -3;
		 }),
		        "Device 0 ID 0 Event: ScreenTouch Pressed: 0 Index: 2 pos 12,-3" },
		{ changed(of_type(InputEvent::SCREEN_DRAG), [](InputEvent &e) {
		     e.screen_drag.index = 1;
		     e.screen_drag.x = 5;
		     e.screen_drag.y = 6;
		     e.screen_drag.relative_x = 9;
		 }),
		        "Device 0 ID 0 Event: ScreenDrag  Index: 1 pos 5,6" },
		{ of_type(InputEvent::TYPE_MAX), "" },
		{ of_type(-1), "" },
	};
	for (const Row &row : rows)
		EXPECT_EQ(utf8(row.ev), row.text);
}

TEST(InputEvent, TextOfActionNamesIt) {
	// The event stores just a number for its action; the name is looked up in the current input
	// map when the text is made.
	InputEvent ev = of_type(InputEvent::ACTION);
	ev.action.pressed = true;
	{
		// No input map: no name, no report.
		ReportCapture capture;
		EXPECT_EQ(utf8(ev), "Device 0 ID 0 Event: Action:  Pressed: 1");
		EXPECT_TRUE(capture.empty());
	}
	// Creating the map is enough to make it the current one: it is never handed to the event, yet
	// the name is found. It has to be deleted at the end, since another test requires that no map
	// exists.
	InputMap *map = memnew(InputMap);
	map->add_action("jump");
	ev.action.action = map->get_action_id("jump");
	EXPECT_EQ(utf8(ev), "Device 0 ID 0 Event: Action: jump Pressed: 1");
	{
		ReportCapture capture;
		// An id that the map does not hold. The text is still built, with an empty name, but
		// unlike the case without a map the failed lookup is reported once.
		ev.action.action = -5;
		EXPECT_EQ(utf8(ev), "Device 0 ID 0 Event: Action:  Pressed: 1");
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' !input_id_map.has(p_id) ' is true. returned: StringName()" }));
	}
	memdelete(map);
}

// Checks which fields a matrix moves and how the results return to whole numbers: the fraction is
// cut off toward zero, not rounded or floored.
TEST(InputEvent, TransformByMatrix) {
	const Matrix32 half(1, 0, 0, 1, 0.5, 0.5); // a translation
	const Matrix32 scaled(2, 0, 0, 3, 10, 20);

	struct Point {
		int x, y;
	};
	struct Row {
		// Worked through: half takes 1 to 1.5, stored as 1, and -1 to -0.5, stored as 0 where
		// flooring would give -1. The scaled row takes (1, -1) to 1 * 2 + 10 = 12 and -1 * 3 + 20
		// = 17.
		const char *what;
		Matrix32 m;
		Point in, out;
	} rows[] = {
		{ "translation, positive", half, { 1, 1 }, { 1, 1 } },
		{ "translation, toward zero", half, { -1, -1 }, { 0, 0 } },
		{ "scale and move", scaled, { 1, -1 }, { 12, 17 } },
	};
	for (const Row &row : rows) {
		InputEvent ev = mouse_button(row.in.x, row.in.y);
		ev.ID = 3;
		ev.device = 4;
		// The result is a new event that keeps the ID and device; the source must stay unchanged,
		// as the last check of the loop confirms.
		InputEvent out = ev.xform_by(row.m);
		EXPECT_EQ(out.mouse_button.x, row.out.x) << row.what;
		EXPECT_EQ(out.mouse_button.y, row.out.y) << row.what;
		EXPECT_EQ(out.mouse_button.global_x, row.out.x) << row.what;
		EXPECT_EQ(out.mouse_button.global_y, row.out.y) << row.what;
		EXPECT_EQ(out.ID, 3u);
		EXPECT_EQ(out.device, 4);
		EXPECT_EQ(ev.mouse_button.x, row.in.x) << "the original stays";
	}

	// Movements and speeds take the basis only.
	InputEvent motion = of_type(InputEvent::MOUSE_MOTION);
	// The position gives 1 * 2 + 10 = 12 and 1 * 3 + 20 = 23, and the global position, left at
	// zero, becomes the bare offset 10, 20. The relative movement is scaled without the offset: 3
	// * 2 = 6 and -1 * 3 = -3. The speeds are exact in binary before and after, so plain equality
	// is enough for them.
	motion.mouse_motion.x = 1;
	motion.mouse_motion.y = 1;
	motion.mouse_motion.relative_x = 3;
	motion.mouse_motion.relative_y = -1;
	motion.mouse_motion.speed_x = 0.25f;
	motion.mouse_motion.speed_y = 1.5f;
	InputEvent m = motion.xform_by(scaled);
	EXPECT_EQ(m.mouse_motion.x, 12);
	EXPECT_EQ(m.mouse_motion.y, 23);
	EXPECT_EQ(m.mouse_motion.global_x, 10);
	EXPECT_EQ(m.mouse_motion.global_y, 20);
	EXPECT_EQ(m.mouse_motion.relative_x, 6);
	EXPECT_EQ(m.mouse_motion.relative_y, -3);
	EXPECT_EQ(m.mouse_motion.speed_x, 0.5f);
	EXPECT_EQ(m.mouse_motion.speed_y, 4.5f);

	const Matrix32 shrink(0.5, 0, 0, 0.5, 0, 0);
	InputEvent drag = of_type(InputEvent::SCREEN_DRAG);
	// Halving gives -1.5 and 2.5 for the position, stored as -1 and 2, and -0.5 and 1.5 for the
	// movement, stored as 0 and 1. A movement of one unit can therefore vanish, while the speed is
	// a real number and keeps its 1.5.
	drag.screen_drag.x = -3;
	drag.screen_drag.y = 5;
	drag.screen_drag.relative_x = -1;
	drag.screen_drag.relative_y = 3;
	drag.screen_drag.speed_x = 3;
	InputEvent d = drag.xform_by(shrink);
	EXPECT_EQ(d.screen_drag.x, -1);
	EXPECT_EQ(d.screen_drag.y, 2);
	EXPECT_EQ(d.screen_drag.relative_x, 0);
	EXPECT_EQ(d.screen_drag.relative_y, 1);
	EXPECT_EQ(d.screen_drag.speed_x, 1.5f);

	InputEvent touch = of_type(InputEvent::SCREEN_TOUCH);
	// 7.5 becomes 7 and -6.5 becomes -6, again cut toward zero.
	touch.screen_touch.x = 7;
	touch.screen_touch.y = -7;
	InputEvent t = touch.xform_by(half);
	EXPECT_EQ(t.screen_touch.x, 7);
	EXPECT_EQ(t.screen_touch.y, -6);

	// Far outside the integers: wrapped as every conversion does, not undefined.
	const Matrix32 huge(1e12, 0, 0, 1e12, 0, 0);
	InputEvent far = mouse_button(3, 3).xform_by(huge);
	// Positions are reals of 32 bits: 3 * 1e12 is 3000000053248 there.
	EXPECT_EQ(3.0f * 1e12f, 3000000053248.0f);
	// The expected value keeps the low 32 bits: 3000000053248 minus 698 times 2^32 is 2112880640.
	// Working in 64-bit reals would start from 3000000000000 and end in different low bits.
	EXPECT_EQ(far.mouse_button.x, (int32_t)(uint32_t)(uint64_t)3000000053248ull);

	// Every other kind comes back as it was.
	InputEvent k = key(KEY_A, true);
	k.key.unicode = 'a';
	InputEvent kx = k.xform_by(scaled);
	// Compared byte for byte because == skips fields such as device and ID, and a change to one of
	// those would go unnoticed.
	EXPECT_EQ(memcmp(&k, &kx, sizeof(k)), 0);
	InputEvent joy = of_type(InputEvent::JOYSTICK_MOTION);
	joy.joy_motion.axis_value = 0.75f;
	InputEvent jx = joy.xform_by(scaled);
	EXPECT_EQ(memcmp(&joy, &jx, sizeof(joy)), 0);
}

namespace {

/* The user-interface actions of a new input map, removed afterwards. */
class InputEventActions : public testing::Test {
protected:
	// Owned by the fixture. The events in these tests find it as the current map, without being
	// given it; the pointer is kept for looking up ids and for deletion.
	InputMap *map = nullptr;

	void SetUp() override {
		map = memnew(InputMap);
		map->load_default();
	}
	// Leaves no current map behind, which ActionQueriesWithoutAMap asserts before it starts.
	void TearDown() override { memdelete(map); }
};

} // namespace

// is_action asks only whether the event belongs to the action, whether pressed, echoed or
// released. is_action_pressed also refuses echoes, so a held key counts once, and
// is_action_released wants the release. Modifiers matter for a press: escape with shift is not
// "ui_cancel".
TEST_F(InputEventActions, QueriesGoThroughTheMap) {
	InputEvent escape = key(KEY_ESCAPE, true);
	InputEvent echo = escape;
	echo.key.echo = true;
	InputEvent release = key(KEY_ESCAPE, false);
	release.key.mod.shift = true; // a release matches whatever is held

	struct Row {
		const char *what;
		InputEvent ev;
		bool is, pressed, released;
	} rows[] = {
		{ "press", escape, true, true, false },
		{ "echo press", echo, true, false, false },
		{ "release with shift", release, true, false, true },
		{ "press with shift", key(KEY_ESCAPE, true, true), false, false, false },
		{ "other key", key(KEY_A, true), false, false, false },
	};
	ReportCapture capture;
	for (const Row &row : rows) {
		EXPECT_EQ(row.ev.is_action("ui_cancel"), row.is) << row.what;
		EXPECT_EQ(row.ev.is_action_pressed("ui_cancel"), row.pressed) << row.what;
		EXPECT_EQ(row.ev.is_action_released("ui_cancel"), row.released) << row.what;
	}
	// Has to come before the lookups of "missing", which add their reports to the same capture.
	EXPECT_TRUE(capture.empty());

	// An action the map does not define is its report and false.
	EXPECT_FALSE(escape.is_action("missing"));
	EXPECT_FALSE(escape.is_action_pressed("missing"));
	EXPECT_FALSE(release.is_action_released("missing"));
	// One identical report from each of the three queries, so none of them fails silently or
	// reports twice.
	EXPECT_EQ(capture.texts(), std::vector<std::string>(3, "Condition ' !E ' is true. returned: false"));
	EXPECT_EQ(capture.last().file, "core/input_map.cpp");
}

// The event is converted in place: its kind, action id and pressed state are replaced, while ID
// and device survive. From then on is_action matches by the stored action, so the key it came from
// no longer counts.
TEST_F(InputEventActions, SetAsActionChangesTheEventItself) {
	InputEvent ev = key(KEY_A, false);
	ev.ID = 11;
	ev.device = 2;
	ev.set_as_action("ui_cancel", true);
	EXPECT_EQ(ev.type, InputEvent::ACTION);
	EXPECT_EQ(ev.action.action, map->get_action_id("ui_cancel"));
	EXPECT_TRUE(ev.is_pressed());
	EXPECT_EQ(ev.ID, 11u);
	EXPECT_EQ(ev.device, 2);
	EXPECT_TRUE(ev.is_action("ui_cancel"));
	EXPECT_FALSE(ev.is_action("ui_accept"));
	EXPECT_EQ(utf8(ev), "Device 2 ID 11 Event: Action: ui_cancel Pressed: 1");

	ReportCapture capture;
	// An unknown name does not leave the event as it was: it is still an action event, now with id
	// -1 and the pressed state that was passed, and the map makes one report.
	ev.set_as_action("missing", false);
	EXPECT_EQ(ev.type, InputEvent::ACTION);
	EXPECT_EQ(ev.action.action, -1);
	EXPECT_FALSE(ev.is_pressed());
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' !input_map.has(p_action) ' is true. returned: -1" }));
}

TEST(InputEvent, ActionQueriesWithoutAMap) {
	// Guards the premise of the test: a map left over from an earlier test in the same process
	// would change every answer below.
	ASSERT_EQ(InputMap::get_singleton(), nullptr);
	ReportCapture capture;
	EXPECT_FALSE(key(KEY_A, true).is_action("ui_accept"));
	InputEvent ev = key(KEY_A, true);
	ev.set_as_action("ui_accept", true);
	EXPECT_EQ(ev.action.action, -1);
	// One report from is_action and one from set_as_action. Making the text of an action without a
	// map, by contrast, reports nothing.
	EXPECT_EQ(capture.count(), 2u);
}
