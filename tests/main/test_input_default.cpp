// The input singleton's state: keys, mouse buttons and actions with the
// just-pressed rules against the OS's frame counters, touch emulation, the
// mouse speed, the custom cursor through the visual server, vibration
// requests, sensors, the lock held around the main loop, and the script
// interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "core/object_type_db.h"
#include "core/os/keyboard.h"
#include "scene/resources/texture.h"
#include "tests/main/input_fixture.h"
#include "tests/support/report_capture.h"
#include "tests/support/visual_server_double.h"

namespace {

/* A texture whose server texture is a given RID. */
class CursorTexture : public Texture {
	OBJ_TYPE(CursorTexture, Texture);

public:
	// The custom cursor test copies a RID of the server double in here by hand; a texture that is
	// not given one keeps a default RID.
	RID rid;
	// Neither size appears in the calls the cursor test expects: a texture used whole goes to the
	// visual server with the empty region (0, 0, 0, 0).
	int get_width() const override { return 16; }
	int get_height() const override { return 16; }
	RID get_rid() const override { return rid; }
	bool has_alpha() const override { return true; }
	void set_flags(uint32_t) override {}
	uint32_t get_flags() const override { return 0; }
};

} // namespace

// The fixture supplies `input`, `map`, the test OS and `loop`, whose `events` list what reached
// the main loop. A test that deletes `input` or `map` puts a new one in its place before it ends.
class InputDefaultTest : public InputFixture {};

// The rows are one history, not separate cases: each starts from the state the row above left, so
// a row put in or moved changes what the later ones must expect. The Escape key drives the action
// here as ui_cancel.
TEST_F(InputDefaultTest, JustPressedFollowsTheFrameCounters) {
	enum Op {
		NOTHING,
		PRESS,
		RELEASE,
		ECHO,
		ACTION_PRESS,
		ACTION_RELEASE,
	};
	// Fixed steps raise fixed_frames when they end and frames raise
	// idle_frames when they end; a state change records both counters.
	struct Step {
		const char *what;
		bool in_fixed;
		// Inside a fixed step only the fixed number is compared with the recorded one, outside
		// only the idle number. The press at (5, 9) is therefore new at fixed 5, old at fixed 6,
		// and new again in the idle half, where idle is still 9.
		uint64_t fixed, idle;
		Op op;
		// What the three queries answer after the row's operation, under the row's own counters. A
		// change made in an idle half still counts as new in the next fixed step: the release at
		// (8, 10) is seen at (8, 11), because no fixed step has ended in between.
		bool pressed, just_pressed, just_released;
	} steps[] = {
		{ "pressed between frames", false, 5, 9, PRESS, true, true, false },
		{ "the next fixed step", true, 5, 9, NOTHING, true, true, false },
		{ "the frame's second fixed step", true, 6, 9, NOTHING, true, false, false },
		{ "the frame's idle half", false, 7, 9, NOTHING, true, true, false },
		{ "the next frame's fixed step", true, 7, 10, NOTHING, true, false, false },
		{ "the next frame's idle half", false, 8, 10, NOTHING, true, false, false },
		{ "pressed again: the first press stays", false, 8, 10, PRESS, true, false, false },
		{ "an echo changes nothing", false, 8, 10, ECHO, true, false, false },
		{ "released in the idle half", false, 8, 10, RELEASE, false, false, true },
		{ "the next frame's first fixed step", true, 8, 11, NOTHING, false, false, true },
		{ "its idle half", false, 9, 11, NOTHING, false, false, false },
		{ "released again: nothing recorded", false, 9, 11, RELEASE, false, false, false },
		{ "action_press in a fixed step", true, 9, 11, ACTION_PRESS, true, true, false },
		{ "the rest of that step", true, 9, 11, NOTHING, true, true, false },
		{ "that frame's idle half", false, 10, 11, NOTHING, true, true, false },
		{ "the next fixed step", true, 10, 12, NOTHING, true, false, false },
		{ "action_press in the idle half, unchanged but recorded", false, 11, 12, ACTION_PRESS, true, true, false },
		{ "the next frame's first fixed step", true, 11, 13, NOTHING, true, true, false },
		{ "its second fixed step", true, 12, 13, NOTHING, true, false, false },
		{ "action_release", true, 12, 13, ACTION_RELEASE, false, false, true },
		{ "the idle half after", false, 13, 13, NOTHING, false, false, true },
	};
	OS_Test *os = test_os();
	for (const Step &step : steps) {
		SCOPED_TRACE(step.what);
		// The counters must stand before the operation, since a press or release records them as
		// they are at that moment, and the queries below compare against the same values.
		os->in_fixed = step.in_fixed;
		os->fixed_frames = step.fixed;
		os->idle_frames = step.idle;
		switch (step.op) {
			case PRESS:
				input->parse_input_event(key(KEY_ESCAPE, true));
				break;
			case RELEASE:
				input->parse_input_event(key(KEY_ESCAPE, false));
				break;
			case ECHO:
				input->parse_input_event(key(KEY_ESCAPE, true, true));
				break;
			case ACTION_PRESS:
				// Unlike a repeated key press, this records the counters even when the action is
				// already down, so the row at (11, 12) reads as just pressed again.
				input->action_press("ui_cancel");
				break;
			case ACTION_RELEASE:
				input->action_release("ui_cancel");
				break;
			case NOTHING:
				break;
		}
		EXPECT_EQ(input->is_action_pressed("ui_cancel"), step.pressed);
		EXPECT_EQ(input->is_action_just_pressed("ui_cancel"), step.just_pressed);
		EXPECT_EQ(input->is_action_just_released("ui_cancel"), step.just_released);
	}
}

TEST_F(InputDefaultTest, KeysAndActions) {
	// Collects the engine's reports from here on, so that the check near the end covers every step
	// of the test.
	ReportCapture capture;
	// Never pressed or released, in the map or not: false, no report.
	EXPECT_FALSE(input->is_action_pressed("ui_accept"));
	EXPECT_FALSE(input->is_action_just_pressed("nothing"));
	EXPECT_FALSE(input->is_action_just_released("nothing"));

	// An echo press changes no key and no action but still arrives.
	input->parse_input_event(key(KEY_SPACE, true, true));
	EXPECT_FALSE(input->is_key_pressed(KEY_SPACE));
	EXPECT_FALSE(input->is_action_pressed("ui_accept"));
	ASSERT_EQ(loop->events.size(), 1u);
	EXPECT_TRUE(input_flag(loop->events[0].key.echo));

	// Scancode 0 holds no key, but the actions still see it.
	map->add_action("zero");
	// The map holds a released event, yet the press sent next matches it: an action is found by
	// the scancode, and the pressed state comes from the arriving event.
	map->action_add_event("zero", key(0, false));
	input->parse_input_event(key(0, true));
	EXPECT_FALSE(input->is_key_pressed(0));
	EXPECT_TRUE(input->is_action_pressed("zero"));
	EXPECT_EQ(loop->events.size(), 2u);

	// Space is bound to two actions: both follow it.
	input->parse_input_event(key(KEY_SPACE, true));
	EXPECT_TRUE(input->is_key_pressed(KEY_SPACE));
	EXPECT_TRUE(input->is_action_pressed("ui_accept"));
	EXPECT_TRUE(input->is_action_pressed("ui_select"));

	// Two keys on one action: the last change wins, whatever is still held.
	input->parse_input_event(key(KEY_RETURN, true));
	input->parse_input_event(key(KEY_RETURN, false));
	EXPECT_TRUE(input->is_key_pressed(KEY_SPACE));
	// An action keeps one state and no count of the keys holding it, so releasing Return lets
	// ui_accept go while Space is still down. ui_select, which Return does not touch here, stays
	// pressed.
	EXPECT_FALSE(input->is_action_pressed("ui_accept"));
	EXPECT_TRUE(input->is_action_pressed("ui_select"));

	// An ACTION event drives its action by id.
	InputEvent action;
	action.set_as_action("ui_accept", true);
	input->parse_input_event(action);
	EXPECT_TRUE(input->is_action_pressed("ui_accept"));

	// action_press works for names the map does not know, silently.
	input->action_press("free");
	EXPECT_TRUE(input->is_action_pressed("free"));
	input->action_release("free");
	// The counters have not moved since the release, so it still counts as just made.
	EXPECT_TRUE(input->is_action_just_released("free"));
	EXPECT_TRUE(capture.empty());
	// The echo, the zero key, Space, Return twice and the ACTION event make six. action_press and
	// action_release change the state without sending the main loop anything.
	EXPECT_EQ(loop->events.size(), 6u);
}

TEST_F(InputDefaultTest, HeldKeysOfEveryRange) {
	// The values sit on both sides of likely borders, such as 0xff and 0x100, and at the ends of
	// the 32-bit range. KEY_A with and without the shift bit are two different keys here, so
	// modifier bits must not be stripped.
	const uint32_t codes[] = { 1, KEY_A, 0xff, 0x100, KEY_ESCAPE, SPKEY + 0xff, SPKEY + 0x100, SPKEY - 1, KEY_UNKNOWN, KEY_A | KEY_MASK_SHIFT, 0xffffffffu, 0x80000000u };
	for (uint32_t code : codes) {
		SCOPED_TRACE(code);
		input->parse_input_event(key(code, true));
		// Each press is checked against every code of the list, so two codes that shared a place
		// in the key storage would show up as a wrong true.
		for (uint32_t other : codes)
			EXPECT_EQ(input->is_key_pressed((int)other), other == code) << other;
		// The key must be up before the next code's turn, or it would still read as pressed in
		// that code's comparison.
		input->parse_input_event(key(code, false));
		EXPECT_FALSE(input->is_key_pressed((int)code));
	}
}

TEST_F(InputDefaultTest, EventsWithoutAMainLoopOrAMap) {
	// Only the link is cut: the fixture's loop lives on, and its empty event list at the end
	// proves that nothing was sent to it. Touch emulation is on so that the left press below also
	// takes the path that makes a touch event.
	input->set_main_loop(nullptr);
	input->set_emulate_touch(true);
	input->parse_input_event(mouse_button(BUTTON_LEFT, true));
	EXPECT_TRUE(input->is_mouse_button_pressed(BUTTON_LEFT));
	memdelete(map);
	map = nullptr;
	input->parse_input_event(key(KEY_ESCAPE, true)); // keys only
	EXPECT_TRUE(input->is_key_pressed(KEY_ESCAPE));
	EXPECT_TRUE(loop->events.empty());
	// Gives the fixture member a live map again in place of the one deleted above.
	map = memnew(InputMap);
}

TEST_F(InputDefaultTest, MouseButtonsAndTheirMask) {
	test_os()->set_mouse_button_state(5);
	input->parse_input_event(mouse_button(BUTTON_LEFT, true));
	input->parse_input_event(mouse_button(BUTTON_WHEEL_DOWN, true));
	EXPECT_TRUE(input->is_mouse_button_pressed(BUTTON_LEFT)); // bit 1 of the stored mask
	// The OS's mask of 5 has bit 0 set, so a false here shows that this query reads the buttons
	// gathered from events and not the OS's mask.
	EXPECT_FALSE(input->is_mouse_button_pressed(0));
	EXPECT_TRUE(input->is_mouse_button_pressed(BUTTON_WHEEL_DOWN));
	EXPECT_EQ(input->get_mouse_button_mask(), 5); // the OS's answer
	input->parse_input_event(mouse_button(BUTTON_WHEEL_DOWN, false));
	EXPECT_FALSE(input->is_mouse_button_pressed(BUTTON_WHEEL_DOWN));
	// A double click changes nothing.
	input->parse_input_event(mouse_button(BUTTON_LEFT, false, true));
	// The event was a release marked as a double click; a plain release would have cleared the
	// button.
	EXPECT_TRUE(input->is_mouse_button_pressed(BUTTON_LEFT));

	// Indices without a bit change none and are never pressed.
	input->parse_input_event(mouse_button(31, true));
	EXPECT_TRUE(input->is_mouse_button_pressed(31));
	// None of these may be shifted into the 32-bit mask. Taken modulo 32, 33 would land on the
	// held left button, and 63 and -1 on the held button 31. The last entry is the lowest int,
	// written as a difference because 2147483648 does not fit an int.
	for (int index : std::initializer_list<int>{ 32, 33, 63, 64, 1000, -1, -32, -2147483647 - 1 }) {
		input->parse_input_event(mouse_button(index, true));
		EXPECT_FALSE(input->is_mouse_button_pressed(index)) << index;
	}
	// After all the refused indices the mask still holds exactly the two buttons pressed before
	// them.
	for (int bit = 0; bit < 32; bit++)
		EXPECT_EQ(input->is_mouse_button_pressed(bit), bit == BUTTON_LEFT || bit == 31) << bit;
	// Five events before the loop and eight within it: a button index without a bit changes no
	// state, but its event is still passed on.
	EXPECT_EQ(loop->events.size(), 13u);
}

TEST_F(InputDefaultTest, TouchEmulation) {
	InputEvent motion;
	motion.type = InputEvent::MOUSE_MOTION;
	motion.mouse_motion.x = 4;
	motion.mouse_motion.y = 5;
	motion.mouse_motion.relative_x = -2;
	motion.mouse_motion.relative_y = 3;
	motion.mouse_motion.speed_x = 1.5f;
	motion.mouse_motion.speed_y = -0.5f;
	InputEvent motion_held = motion;
	// Right is held as well, so the drag must come from testing the left bit and not from
	// comparing the whole mask with it.
	motion_held.mouse_motion.button_mask = BUTTON_MASK_LEFT | BUTTON_MASK_RIGHT;
	InputEvent motion_right = motion;
	motion_right.mouse_motion.button_mask = BUTTON_MASK_RIGHT;

	InputEvent touch_pressed;
	touch_pressed.type = InputEvent::SCREEN_TOUCH;
	touch_pressed.screen_touch.x = 12;
	touch_pressed.screen_touch.y = -7;
	touch_pressed.screen_touch.pressed = true;
	// A copy, so the release is expected at the same position as the press.
	InputEvent touch_released = touch_pressed;
	touch_released.screen_touch.pressed = false;
	InputEvent drag;
	drag.type = InputEvent::SCREEN_DRAG;
	drag.screen_drag.x = 4;
	drag.screen_drag.y = 5;
	drag.screen_drag.relative_x = -2;
	drag.screen_drag.relative_y = 3;
	drag.screen_drag.speed_x = 1.5f;
	drag.screen_drag.speed_y = -0.5f;

	struct Row {
		const char *what;
		bool emulate;
		InputEvent in;
		// The touch events emulation must add, in order. The main loop gets them ahead of the
		// mouse event they were made from, which follows unchanged.
		std::vector<InputEvent> made; // before the event itself
	} rows[] = {
		{ "left press", true, mouse_button(BUTTON_LEFT, true), { touch_pressed } },
		{ "left release", true, mouse_button(BUTTON_LEFT, false), { touch_released } },
		{ "right press", true, mouse_button(BUTTON_RIGHT, true), {} },
		{ "double click", true, mouse_button(BUTTON_LEFT, true, true), {} },
		{ "motion with left held", true, motion_held, { drag } },
		{ "motion with right held", true, motion_right, {} },
		{ "motion, nothing held", true, motion, {} },
		{ "left press, not emulating", false, mouse_button(BUTTON_LEFT, true), {} },
		{ "motion, not emulating", false, motion_held, {} },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		// All rows share one loop, so the events of the row before must go first.
		loop->events.clear();
		input->set_emulate_touch(row.emulate);
		EXPECT_EQ(input->is_emulating_touchscreen(), row.emulate);
		EXPECT_EQ(OS::get_singleton()->has_touchscreen_ui_hint(), row.emulate);
		input->parse_input_event(row.in);
		// Stops the test on a mismatch, because the loop below indexes `events` by the expected
		// count.
		ASSERT_EQ(loop->events.size(), row.made.size() + 1);
		for (size_t i = 0; i < row.made.size(); i++) {
			// Made from nothing: every other field, the ID and the device zero.
			EXPECT_EQ(memcmp(&loop->events[i], &row.made[i], sizeof(InputEvent)), 0) << i;
		}
		// The whole event is compared byte for byte, so emulation may not alter any field of the
		// mouse event it copies from.
		EXPECT_EQ(memcmp(&loop->events.back(), &row.in, sizeof(InputEvent)), 0);
	}
	input->set_emulate_touch(false);
}

TEST_F(InputDefaultTest, TouchHintNeedsAnInputSingleton) {
	input->set_emulate_touch(true);
	EXPECT_TRUE(OS::get_singleton()->has_touchscreen_ui_hint());
	// The OS's hint asks the input singleton, which is gone after this. The answer must then be
	// false, not a use of the deleted object.
	memdelete(input);
	EXPECT_EQ(Input::get_singleton(), nullptr);
	EXPECT_FALSE(OS::get_singleton()->has_touchscreen_ui_hint());
	input = memnew(InputDefault);
	EXPECT_EQ(Input::get_singleton(), input);
}

TEST_F(InputDefaultTest, MouseSpeedInSlices) {
	OS_Test *os = test_os();
	// The tick has to be set before the new tracker is made: it measures its first interval from
	// its creation, here the 0.25 s up to tick 1250000.
	os->set_ticks_usec(1000000);
	memdelete(input);
	input = memnew(InputDefault); // the tracker at rest from this tick

	// The speed after the first 0.1 s slice. Each slice leaves a third of the gap between the old
	// speed and its own: 4 units in 0.1 s are 40 per second, so from rest 40 - 40 / 3 = 26.667.
	// The second slice gives 40 + (26.667 - 40) / 3 = 35.556.
	const float first = 40.0f - 40.0f / 3.0f;
	struct Row {
		uint64_t tick;
		Vector2 pos;
		Vector2 speed;
	} rows[] = {
		// 10 units in 0.25 s: two slices of 4 units; 2 units wait with 0.05 s.
		{ 1250000, Vector2(10, 0), Vector2(40.0f + (first - 40.0f) / 3.0f, 0) },
		// 0.05 s more without movement: the waiting 2 units make one slice.
		{ 1300000, Vector2(10, 0), Vector2(20.0f + (40.0f + (first - 40.0f) / 3.0f - 20.0f) / 3.0f, 0) },
		// Less than a slice: the speed stays.
		{ 1350000, Vector2(10, 30), Vector2(20.0f + (40.0f + (first - 40.0f) / 3.0f - 20.0f) / 3.0f, 0) },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.tick);
		os->set_ticks_usec(row.tick);
		// The tracker reads the clock inside this call, so the row's tick must already be set. The
		// third row moves 30 units in 0.05 s, which leaves the speed at 25.185 and the units
		// waiting for the check after the loop.
		input->set_mouse_pos(row.pos);
		EXPECT_EQ(input->get_mouse_pos(), row.pos);
		EXPECT_NEAR(input->get_mouse_speed().x, row.speed.x, 1e-3);
		EXPECT_NEAR(input->get_mouse_speed().y, row.speed.y, 1e-3);
	}
	// Checks the expected value itself: the formula in the first row against the number worked out
	// by hand.
	EXPECT_NEAR(rows[0].speed.x, 35.556f, 1e-3);

	// A long pause counts as three seconds at most: 30 slices of the 30
	// waiting units (1 unit per slice, 10 per second) nearly reach 10.
	os->set_ticks_usec(1350000 + 60000000);
	input->set_mouse_pos(Vector2(10, 30));
	// Every slice cuts the gap to a third, so after 30 of them the distance from 10 is far below
	// the tolerance. In the same way the old x speed of about 25 fades to nearly nothing.
	EXPECT_NEAR(input->get_mouse_speed().y, 10.0f, 1e-3);
	EXPECT_LT(input->get_mouse_speed().x, 1e-3);
}

TEST_F(InputDefaultTest, CustomCursorThroughTheVisualServer) {
	OS_Test *os = test_os();
	os->keep_mouse_mode(true);
	ReportCapture capture;

	// Without a visual server only the mouse mode changes.
	ASSERT_EQ(VisualServer::get_singleton(), nullptr);
	Ref<CursorTexture> early = memnew(CursorTexture);
	input->set_custom_mouse_cursor(early, Vector2(1, 1));
	// A custom cursor takes the place of the system's pointer, which is why setting one hides the
	// latter.
	EXPECT_EQ(input->get_mouse_mode(), Input::MOUSE_MODE_HIDDEN);
	input->set_mouse_pos(Vector2(3, 3));
	input->set_mouse_in_window(false);
	// Outside the window the system's pointer has to come back, even though the custom cursor is
	// still set.
	EXPECT_EQ(input->get_mouse_mode(), Input::MOUSE_MODE_VISIBLE);
	input->set_custom_mouse_cursor(RES(), Vector2());
	EXPECT_EQ(input->get_mouse_mode(), Input::MOUSE_MODE_VISIBLE);

	VisualServerDouble *vs = memnew(VisualServerDouble);
	Ref<CursorTexture> texture = memnew(CursorTexture);
	texture->rid = vs->texture_create();
	Ref<AtlasTexture> atlas = memnew(AtlasTexture);
	atlas->set_atlas(texture);
	atlas->set_region(Rect2(2, 4, 8, 8));
	// Drops the calls made while preparing the textures, so the first list compared holds only
	// what `input` asked for.
	vs->rec.calls.clear();

	// Turns the recorded calls into one line each and empties the record, so every comparison sees
	// just the calls since the one before it.
	const auto calls = [&]() {
		std::vector<std::string> out;
		for (const RecordedCall &c : vs->rec.calls) {
			std::string text = c.name;
			for (const Variant &arg : c.args) {
				// A RID has no fixed text to compare with, so it is written as whether it is the
				// test texture's.
				if (arg.get_type() == Variant::_RID)
					text += RID(arg) == texture->rid ? " texture" : " other";
				else
					text += " " + std::string(String(arg).utf8().get_data());
			}
			out.push_back(text);
		}
		vs->rec.calls.clear();
		return out;
	};

	input->set_mouse_pos(Vector2(5, 6)); // no cursor yet: nothing drawn
	input->set_custom_mouse_cursor(texture, Vector2(7, 8));
	EXPECT_EQ(input->get_mouse_mode(), Input::MOUSE_MODE_HIDDEN);
	// The position (5, 6) was set before there was a cursor. It is kept and sent along with the
	// new cursor, which so appears under the mouse without waiting for a movement.
	EXPECT_EQ(calls(), std::vector<std::string>({ "cursor_set_visible True 0", "cursor_set_texture texture (7, 8) 0 (0, 0, 0, 0)", "cursor_set_pos (5, 6) 0" }));
	// Only the texture decides whether this is a change: the hot spot differs from the one before,
	// and still no call is made.
	input->set_custom_mouse_cursor(texture, Vector2(1, 1)); // the same: nothing
	EXPECT_TRUE(calls().empty());

	input->set_mouse_pos(Vector2(9, 10));
	EXPECT_EQ(calls(), std::vector<std::string>({ "cursor_set_pos (9, 10) 0" }));
	input->set_mouse_in_window(false);
	EXPECT_EQ(input->get_mouse_mode(), Input::MOUSE_MODE_VISIBLE);
	input->set_mouse_in_window(true);
	EXPECT_EQ(input->get_mouse_mode(), Input::MOUSE_MODE_HIDDEN);
	// Leaving and entering only switch the visibility; the server keeps the texture and position
	// in the meantime.
	EXPECT_EQ(calls(), std::vector<std::string>({ "cursor_set_visible False 0", "cursor_set_visible True 0" }));

	// An atlas texture shows its region of the atlas's server texture.
	input->set_custom_mouse_cursor(atlas, Vector2(0, 1));
	// The server is given the RID of the texture behind the atlas, with the region picking out the
	// part. The mouse position sent is the last one set, (9, 10).
	EXPECT_EQ(calls(), std::vector<std::string>({ "cursor_set_visible True 0", "cursor_set_texture texture (0, 1) 0 (2, 4, 8, 8)", "cursor_set_pos (9, 10) 0" }));

	input->set_custom_mouse_cursor(RES(), Vector2());
	EXPECT_EQ(input->get_mouse_mode(), Input::MOUSE_MODE_VISIBLE);
	EXPECT_EQ(calls(), std::vector<std::string>({ "cursor_set_visible False 0" }));
	input->set_mouse_in_window(true); // no cursor: nothing
	input->set_mouse_pos(Vector2(1, 1));
	EXPECT_TRUE(calls().empty());
	EXPECT_EQ(input->get_mouse_mode(), Input::MOUSE_MODE_VISIBLE);

	// The test's references to the two textures go while the server double that made the RID still
	// exists.
	atlas.unref();
	texture.unref();
	memdelete(vs);
	EXPECT_TRUE(capture.empty());
}

TEST_F(InputDefaultTest, MouseModeGoesToTheOS) {
	test_os()->keep_mouse_mode(true);
	ReportCapture capture;
	input->set_mouse_mode(Input::MOUSE_MODE_CAPTURED);
	EXPECT_EQ(input->get_mouse_mode(), Input::MOUSE_MODE_CAPTURED);
	EXPECT_EQ(OS::get_singleton()->get_mouse_mode(), OS::MOUSE_MODE_CAPTURED);
	// 3 is one past the last mode. It and the -1 sent through the script call are both refused
	// with a report, and the mode set before stays.
	input->set_mouse_mode((Input::MouseMode)3);
	input->call("set_mouse_mode", -1);
	EXPECT_EQ(input->get_mouse_mode(), Input::MOUSE_MODE_CAPTURED);
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Index p_mode out of size (3).", "Index p_mode out of size (3)." }));
	// Scripts get the mode as a plain integer, 2 for captured.
	EXPECT_EQ(int(input->call("get_mouse_mode")), 2);
}

// Strengths from 0 to 1 are taken, both ends included. One out of range, or not a number, discards
// the whole request without a report.
TEST_F(InputDefaultTest, VibrationRequestsAndSensors) {
	OS_Test *os = test_os();
	EXPECT_EQ(input->get_joy_vibration_strength(0), Vector2());
	EXPECT_EQ(input->get_joy_vibration_duration(0), 0.0f);
	EXPECT_EQ(input->get_joy_vibration_timestamp(0), 0u);

	struct Row {
		uint64_t tick;
		float weak, strong, duration;
		// The rows build on each other: after a refused request strength, duration and timestamp
		// are all still those of the last accepted one. The row at 200 asks for 1.5, so the values
		// of tick 100 stand; the zeros at 500 are a valid request and replace them.
		Vector2 strength; // what stands afterwards
		float stands_duration;
		uint64_t stands_tick;
	} rows[] = {
		{ 100, 0.5f, 1.0f, 2.0f, Vector2(0.5f, 1.0f), 2.0f, 100 },
		{ 200, 1.5f, 0.5f, 3.0f, Vector2(0.5f, 1.0f), 2.0f, 100 },
		{ 300, 0.5f, -0.1f, 3.0f, Vector2(0.5f, 1.0f), 2.0f, 100 },
		{ 400, NAN, 0.5f, 3.0f, Vector2(0.5f, 1.0f), 2.0f, 100 },
		{ 500, 0.0f, 0.0f, 0.0f, Vector2(), 0.0f, 500 },
		{ 600, 1.0f, 0.25f, 0.0f, Vector2(1.0f, 0.25f), 0.0f, 600 },
	};
	ReportCapture capture;
	for (const Row &row : rows) {
		SCOPED_TRACE(row.tick);
		// An accepted request is stamped with this tick, so it is set before the request is made.
		os->set_ticks_usec(row.tick);
		input->start_joy_vibration(2, row.weak, row.strong, row.duration);
		EXPECT_EQ(input->get_joy_vibration_strength(2), row.strength);
		EXPECT_EQ(input->get_joy_vibration_duration(2), row.stands_duration);
		EXPECT_EQ(input->get_joy_vibration_timestamp(2), row.stands_tick);
	}
	os->set_ticks_usec(700);
	input->stop_joy_vibration(2);
	EXPECT_EQ(input->get_joy_vibration_strength(2), Vector2());
	// Stopping is recorded like a request: the strength goes to zero and the timestamp moves on.
	EXPECT_EQ(input->get_joy_vibration_timestamp(2), 700u);
	input->call("start_joy_vibration", 5, 0.5, 0.5); // the duration defaults to 0
	EXPECT_EQ(input->get_joy_vibration_strength(5), Vector2(0.5f, 0.5f));
	EXPECT_TRUE(capture.empty());

	input->set_accelerometer(Vector3(1, 2, 3));
	input->set_magnetometer(Vector3(4, 5, 6));
	input->set_gyroscope(Vector3(7, 8, 9));
	EXPECT_EQ(input->get_accelerometer(), Vector3(1, 2, 3));
	EXPECT_EQ(input->get_magnetometer(), Vector3(4, 5, 6));
	EXPECT_EQ(input->get_gyroscope(), Vector3(7, 8, 9));
}

TEST_F(InputDefaultTest, TheLockIsHeldWhileTheMainLoopHandlesAnEvent) {
	std::atomic<bool> other_done(false);
	std::thread other;
	// Both flags start with the value that fails the test, so it cannot pass if the handler never
	// runs.
	bool was_done_inside = true;
	bool reentered = false;
	// The handler may run only once, as assigning to a std::thread that is still joinable ends the
	// program. It also refers to locals of this test, so no event may be sent through it after the
	// test body.
	loop->on_event = [&](const InputEvent &) {
		// The same thread takes the lock again; another waits for it.
		reentered = input->is_key_pressed(KEY_A);
		// The thread is kept outside the handler because it cannot be joined in here: it waits for
		// the lock that this thread holds until parse_input_event returns, and both would wait
		// forever. `reentered` also shows that the key is marked as held before the main loop gets
		// the event.
		other = std::thread([&]() {
			input->is_key_pressed(KEY_A);
			other_done = true;
		});
		// Gives the other thread time to get through if the lock were free; with the lock held it
		// is still waiting when the flag is read.
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
		was_done_inside = other_done;
	};
	input->parse_input_event(key(KEY_A, true));
	// The lock has been released by now, so the other thread can finish, and after the join its
	// flag is certain to be set.
	other.join();
	EXPECT_TRUE(reentered);
	EXPECT_FALSE(was_done_inside);
	EXPECT_TRUE(other_done);
}

TEST_F(InputDefaultTest, ScriptInterface) {
	List<MethodInfo> list;
	ObjectTypeDB::get_method_list("Input", &list, true);
	std::vector<std::pair<int, std::string>> numbered;
	for (const List<MethodInfo>::Element *E = list.front(); E; E = E->next())
		numbered.push_back({ ObjectTypeDB::get_method("Input", E->get().name)->get_method_id(), E->get().name.utf8().get_data() });
	// Pairs compare by their first member, so this puts the methods in the order of their ids,
	// whatever order the class database lists them in.
	std::sort(numbered.begin(), numbered.end());
	std::vector<std::string> names;
	for (const auto &n : numbered)
		names.push_back(n.second);
	// The comparison is exact: a method that is added, removed, renamed or given another place
	// among the ids needs a change here too.
	EXPECT_EQ(names, std::vector<std::string>({ "is_key_pressed", "is_mouse_button_pressed", "is_joy_button_pressed", "is_action_pressed", "is_action_just_pressed", "is_action_just_released", "add_joy_mapping", "remove_joy_mapping", "is_joy_known", "get_joy_axis", "get_joy_name", "get_joy_guid", "get_connected_joysticks", "get_joy_vibration_strength", "get_joy_vibration_duration", "get_joy_button_string", "get_joy_button_index_from_string", "get_joy_axis_string", "get_joy_axis_index_from_string", "start_joy_vibration", "stop_joy_vibration", "get_accelerometer", "get_magnetometer", "get_gyroscope", "get_mouse_speed", "get_mouse_button_mask", "set_mouse_mode", "get_mouse_mode", "warp_mouse_pos", "action_press", "action_release", "set_custom_mouse_cursor" }));

	const struct {
		const char *method;
		// How many trailing arguments have a default, followed by the default of the last one. The
		// row with 0 has none, and its empty Variant is not compared.
		int defaults;
		Variant last;
	} defaults[] = { { "add_joy_mapping", 1, false }, { "start_joy_vibration", 1, 0 }, { "set_custom_mouse_cursor", 1, Vector2() }, { "is_key_pressed", 0, Variant() } };
	for (const auto &d : defaults) {
		MethodBind *bind = ObjectTypeDB::get_method("Input", d.method);
		// Stops before the missing method would be used through a null pointer.
		ASSERT_NE(bind, nullptr) << d.method;
		EXPECT_EQ(bind->get_default_argument_count(), d.defaults) << d.method;
		if (d.defaults) {
			// The default is asked for by the argument's own index, so the last argument is the
			// count less one.
			EXPECT_EQ(bind->get_default_argument(bind->get_argument_count() - 1), d.last) << d.method;
		}
	}

	const char *const constants[] = { "MOUSE_MODE_VISIBLE", "MOUSE_MODE_HIDDEN", "MOUSE_MODE_CAPTURED" };
	// The names are listed in the order of their values, so each one's place in the array is the
	// integer a script must see.
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(ObjectTypeDB::get_integer_constant("Input", constants[i]), i);
	MethodInfo signal;
	ASSERT_TRUE(ObjectTypeDB::get_signal("Input", "joy_connection_changed", &signal));
	// Both arguments are reached through front() and back(), which is sound only once the list is
	// known to hold two.
	ASSERT_EQ(signal.arguments.size(), 2);
	EXPECT_EQ(signal.arguments.front()->get().name, "index");
	EXPECT_EQ(signal.arguments.front()->get().type, Variant::INT);
	EXPECT_EQ(signal.arguments.back()->get().name, "connected");
	EXPECT_EQ(signal.arguments.back()->get().type, Variant::BOOL);
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("InputDefault"), StringName("Input"));

	// The calls reach the state.
	input->parse_input_event(key(KEY_Q, true));
	EXPECT_TRUE(bool(input->call("is_key_pressed", KEY_Q)));
	input->call("action_press", "ui_up");
	EXPECT_TRUE(bool(input->call("is_action_just_pressed", "ui_up")));
	// Compared with what the OS answers for the same device, so the test does not depend on the id
	// the test OS gives.
	EXPECT_EQ(String(input->call("get_joy_guid", 0)), String(OS::get_singleton()->get_joy_guid(0)));
}
