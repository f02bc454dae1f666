// The joystick half of the input singleton: raw buttons, axes and hats of
// unmapped and mapped devices turned into numbered standard events, the
// mapping text, connections and their GUIDs, removal and fallback, the
// standard names, the environment's mappings, and the inputs a driver or a
// script may get wrong (numbers outside the device arrays, negative devices,
// short mapping lines, mapping indices left past the end).
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/object_type_db.h"
#include "tests/main/input_fixture.h"
#include "tests/support/report_capture.h"

namespace {

/* Receives the connection signal. */
class ConnectionLog : public Object {
	OBJ_TYPE(ConnectionLog, Object);

protected:
	// A signal reaches its target by method name, so changed has to be bound before connect() can
	// use it.
	static void _bind_methods() { ObjectTypeDB::bind_method("changed", &ConnectionLog::changed); }

public:
	// Device number and connected state, in the order the signals came.
	std::vector<std::pair<int, bool>> log;
	void changed(int p_index, bool p_connected) { log.push_back({ p_index, p_connected }); }
};

// Chooses the input call that run() makes. The two axis kinds go through the same call and differ
// only in range_min.
enum Raw {
	BUTTON,
	AXIS, // range -1 to 1
	// Stretched to -1..1 on an unmapped device: a reading of 0.25 comes out as 2 * 0.25 - 1 =
	// -0.5.
	AXIS_01, // range 0 to 1
	HAT,
};

/* A standard event: a button (value 1 pressed, 0 released) or an axis. */
struct Std {
	int type;
	int index;
	float value;
};

Std B(int p_index, bool p_pressed) {
	return { InputEvent::JOYSTICK_BUTTON, p_index, p_pressed ? 1.0f : 0.0f };
}

Std A(int p_index, float p_value) {
	return { InputEvent::JOYSTICK_MOTION, p_index, p_value };
}

struct Step {
	const char *what;
	Raw raw;
	int n; // raw button or axis; unused for hats
	// One float for three meanings: run() compares it with 0 for a button, passes it on for an
	// axis and casts it to int for a hat.
	float value; // pressed (0 or 1), reading, or hat mask
	// The exact events in order; an empty list means that the step must make none.
	std::vector<Std> made;
};

// Events are compared as text, which makes a failure readable. std::to_string writes six decimals,
// so rounding in the last bits of a float is not seen: 0.51f becomes "0.510000" on both sides.
std::string describe(const Std &p_ev) {
	return std::string(p_ev.type == InputEvent::JOYSTICK_BUTTON ? "B" : "A") + std::to_string(p_ev.index) + "=" + std::to_string(p_ev.value);
}

} // namespace

class JoystickTest : public InputFixture {
protected:
	// Starts away from 0 so that an id counted from zero would show. It is kept from one step to
	// the next, as a driver would keep it.
	uint32_t last_id = 100;

	/* Feeds each step to device p_device and checks the events it makes,
	 * numbered on from the last id, in order. */
	void run(int p_device, const std::vector<Step> &p_steps) {
		for (const Step &step : p_steps) {
			SCOPED_TRACE(step.what);
			// Only the events are dropped between steps. The device keeps its buttons, axes and
			// hat, so the steps of a list depend on each other and cannot be reordered freely.
			loop->events.clear();
			uint32_t id = 0;
			switch (step.raw) {
				case BUTTON:
					// last_id is still the id before this step; it moves on only as the events are
					// checked below.
					id = input->joy_button(last_id, p_device, step.n, step.value != 0);
					break;
				case AXIS:
				case AXIS_01: {
					InputDefault::JoyAxis reading;
					reading.range_min = step.raw == AXIS ? -1 : 0;
					reading.value = step.value;
					id = input->joy_axis(last_id, p_device, step.n, reading);
				} break;
				case HAT:
					id = input->joy_hat(last_id, p_device, (int)step.value);
					break;
			}
			std::vector<std::string> got, want;
			for (const InputEvent &ev : loop->events) {
				EXPECT_EQ(ev.device, p_device);
				// Each event must take the next number: the first one of a test is 101. EXPECT_EQ
				// evaluates its arguments once, so last_id goes up by one for every event.
				EXPECT_EQ(ev.ID, ++last_id);
				if (ev.type == InputEvent::JOYSTICK_BUTTON)
					got.push_back(describe(B(ev.joy_button.button_index, input_flag(ev.joy_button.pressed))));
				else
					got.push_back(describe(A(ev.joy_motion.axis, ev.joy_motion.axis_value)));
			}
			for (const Std &s : step.made)
				want.push_back(describe(s));
			EXPECT_EQ(got, want);
			// The call returns the id of its last event, or the id it was given if it made none.
			EXPECT_EQ(id, last_id);
		}
	}
};

TEST_F(JoystickTest, UnmappedDevice) {
	// No mapping matches this device, so raw button and axis numbers pass through unchanged.
	input->joy_connection_changed(0, true, "Pad", "");
	EXPECT_FALSE(input->is_joy_mapped(0));
	// Raw buttons 0 to 34 and axes 0 to 7 are taken; numbers outside make no event. A small axis
	// change is swallowed: 0.5 to 0.505 gives nothing, while 0.98 to 1.0 does. A jump from -0.9 to
	// 0.9 first gives -0.1, a small value on the old side, and then 0.9. Hat masks add up 1 (up),
	// 2 (right), 4 (down) and 8 (left), and only directions that changed make events: 1 to 3
	// presses right alone, and 0 releases both.
	run(0, {
	               { "a press", BUTTON, 3, 1, { B(3, true) } },
	               { "the same state again", BUTTON, 3, 1, {} },
	               { "released", BUTTON, 3, 0, { B(3, false) } },
	               { "the last raw button", BUTTON, 34, 1, { B(34, true) } },
	               { "past the device's buttons", BUTTON, 35, 1, {} },
	               { "far past", BUTTON, INT_MAX, 1, {} },
	               { "negative", BUTTON, -1, 1, {} },
	               { "an axis", AXIS, 0, 0.5f, { A(0, 0.5f) } },
	               { "below the filter", AXIS, 0, 0.505f, {} },
	               { "below the filter, down", AXIS, 0, 0.4951f, {} },
	               { "from far out across the centre", AXIS, 1, -0.9f, { A(1, -0.9f) } },
	               { "the jump", AXIS, 1, 0.9f, { A(1, -0.1f), A(1, 0.9f) } },
	               { "a 0..1 axis", AXIS_01, 2, 0.25f, { A(2, -0.5f) } },
	               { "near the top", AXIS, 3, 0.995f, { A(3, 0.995f) } },
	               { "the top within the filter", AXIS, 3, 1.0f, {} },
	               { "further below the top", AXIS, 4, 0.98f, { A(4, 0.98f) } },
	               { "the top past the filter", AXIS, 4, 1.0f, { A(4, 1.0f) } },
	               { "the last raw axis", AXIS, 7, -1.0f, { A(7, -1.0f) } },
	               { "past the device's axes", AXIS, 8, 1.0f, {} },
	               { "negative axis", AXIS, -1, 1.0f, {} },
	               { "hat up", HAT, 0, 1, { B(JOY_DPAD_UP, true) } },
	               { "hat up and right", HAT, 0, 3, { B(JOY_DPAD_RIGHT, true) } },
	               { "hat centred", HAT, 0, 0, { B(JOY_DPAD_UP, false), B(JOY_DPAD_RIGHT, false) } },
	               { "hat down and left", HAT, 0, 12, { B(JOY_DPAD_DOWN, true), B(JOY_DPAD_LEFT, true) } },
	       });
	// The events went through the state.
	EXPECT_TRUE(input->is_joy_button_pressed(0, JOY_DPAD_LEFT));
	// Never released in the steps above, unlike button 3.
	EXPECT_TRUE(input->is_joy_button_pressed(0, 34));
	EXPECT_FALSE(input->is_joy_button_pressed(0, 3));
	// The state holds the last event of the jump, not the -0.1 sent before it.
	EXPECT_EQ(input->get_joy_axis(0, 1), 0.9f);
	EXPECT_EQ(input->get_joy_axis(0, 2), -0.5f);
	EXPECT_EQ(input->get_joy_axis(0, 6), 0.0f);
}

TEST_F(JoystickTest, MappedDevice) {
	// Besides good fields the line holds an empty one, an unknown target, a source letter other
	// than a, b or h, and a target without a colon. The steps show that these do not stop the
	// others from working. start:h0.3 names two directions at once, and no hat step makes start.
	// h3.2 still answers to mask 2, since joy_hat takes no hat number.
	input->add_joy_mapping("m1,Mapped,a:b0,b:b1,leftx:a0,dpup:h0.1,platform:Linux, x : b 2 ,lefttrigger:b6,righttrigger:a5,dpleft:a6,back:a7,y:h3.2,start:h0.3,rightx:b9,guide:b10,,nothing:b11,a:c4,lefty", false);
	input->joy_connection_changed(1, true, "Raw name", "m1");
	EXPECT_TRUE(input->is_joy_mapped(1));
	// On connection the mapping's name takes the place of the one the driver gives.
	EXPECT_EQ(input->get_joy_name(1), "Mapped");
	// A trigger axis is moved from -1..1 to 0..1 by (v + 1) / 2, and its button follows the half:
	// 0.02 gives 0.51 and a press, 0.5 gives 0.75 with no second press, and -0.5 gives 0.25 and a
	// release. An axis on the d-pad presses left below 0 and right above it, but only a reading of
	// exactly 0 releases them. A button that feeds an axis gives 1.0 when pressed. Hat mask 7 adds
	// down to 3, and as down is unmapped nothing follows.
	run(1, {
	               { "a:b0", BUTTON, 0, 1, { B(0, true) } },
	               { "b:b1", BUTTON, 1, 1, { B(1, true) } },
	               { "blanks removed", BUTTON, 2, 1, { B(2, true) } },
	               { "a trigger through a button", BUTTON, 6, 1, { A(JOY_ANALOG_L2, 1.0f), B(JOY_L2, true) } },
	               { "released", BUTTON, 6, 0, { A(JOY_ANALOG_L2, 0.0f), B(JOY_L2, false) } },
	               { "an axis through a button", BUTTON, 9, 1, { A(2, 1.0f) } },
	               { "guide is 16", BUTTON, 10, 1, { B(16, true) } },
	               { "an unknown target", BUTTON, 11, 1, {} },
	               { "a raw button the mapping leaves out", BUTTON, 4, 1, {} },
	               { "leftx:a0", AXIS, 0, 0.5f, { A(0, 0.5f) } },
	               { "a raw axis the mapping leaves out", AXIS, 1, 0.5f, {} },
	               { "a trigger axis just above the middle", AXIS, 5, 0.02f, { A(JOY_ANALOG_R2, 0.51f), B(JOY_R2, true) } },
	               { "further: the button is held already", AXIS, 5, 0.5f, { A(JOY_ANALOG_R2, 0.75f) } },
	               { "the trigger back", AXIS, 5, -0.5f, { A(JOY_ANALOG_R2, 0.25f), B(JOY_R2, false) } },
	               { "d-pad left through an axis", AXIS, 6, -1.0f, { B(JOY_DPAD_LEFT, true) } },
	               { "a jump across 0 leaves left held", AXIS, 6, 1.0f, { B(JOY_DPAD_RIGHT, true) } },
	               { "exactly 0 releases both", AXIS, 6, 0.0f, { B(JOY_DPAD_LEFT, false), B(JOY_DPAD_RIGHT, false) } },
	               { "a 0..1 axis as a button", AXIS_01, 7, 0.6f, { B(JOY_SELECT, true) } },
	               { "below half", AXIS_01, 7, 0.4f, { B(JOY_SELECT, false) } },
	               { "hat up", HAT, 0, 1, { B(JOY_DPAD_UP, true) } },
	               { "hat right from h3.2", HAT, 0, 3, { B(3, true) } },
	               { "hat down is not mapped", HAT, 0, 7, {} },
	               { "hat centred", HAT, 0, 0, { B(JOY_DPAD_UP, false), B(3, false) } },
	       });
	// 16 lies past the named standard buttons, yet its state is kept like the others.
	EXPECT_TRUE(input->is_joy_button_pressed(1, 16));
	EXPECT_FALSE(input->is_joy_button_pressed(1, JOY_DPAD_LEFT));
}

TEST_F(JoystickTest, ConnectionsAndMappings) {
	// Owned by this test: it is disconnected and deleted at the end.
	ConnectionLog *log = memnew(ConnectionLog);
	input->connect("joy_connection_changed", log, "changed");
	// Gathers the engine's error reports, so that the steps below can show which calls complain
	// and which stay quiet.
	ReportCapture capture;

	input->add_joy_mapping("dup,First,a:b1");
	input->add_joy_mapping("dup,Second,a:b2");
	input->add_joy_mapping("fb,Fallback,a:b3");
	// Connected as 4, 2, 3 so that the list of devices below shows its order comes from the
	// numbers, not from the connections.
	input->joy_connection_changed(4, true, "Pad", "");
	input->joy_connection_changed(2, true, "Twice", "dup");
	input->joy_connection_changed(3, true, "Twice", "dup");
	// The bytes of "Pad" in hex: P is 50, a is 61 and d is 64.
	EXPECT_EQ(input->get_joy_guid_remapped(4), "506164"); // made from the name
	EXPECT_EQ(input->get_joy_name(4), "Pad");
	EXPECT_FALSE(input->is_joy_mapped(4)); // no fallback yet
	EXPECT_EQ(input->get_joy_name(2), "Second"); // the later mapping wins
	EXPECT_TRUE(input->is_joy_mapped(2));
	loop->events.clear();
	// Raw 2 is "a" in the second line only; under the first it would have been raw 1.
	input->joy_button(0, 2, 2, true);
	ASSERT_EQ(loop->events.size(), 1u);
	EXPECT_EQ(loop->events[0].joy_button.button_index, 0);

	Array connected = input->get_connected_joysticks();
	ASSERT_EQ(connected.size(), 3);
	EXPECT_EQ(int(connected[0]), 2);
	EXPECT_EQ(int(connected[1]), 3);
	EXPECT_EQ(int(connected[2]), 4);

	// The fallback serves devices that match nothing, and counts as unmapped.
	input->set_fallback_mapping("none such");
	// The unknown GUID tried just before this makes no report, as the empty capture further down
	// confirms.
	input->set_fallback_mapping("fb");
	input->joy_connection_changed(5, true, "Other", "zz");
	EXPECT_FALSE(input->is_joy_mapped(5));
	loop->events.clear();
	// Raw 3 comes out as standard 0 through the fallback's a:b3, although the device counts as
	// unmapped.
	input->joy_button(0, 5, 3, true);
	ASSERT_EQ(loop->events.size(), 1u);
	EXPECT_EQ(loop->events[0].joy_button.button_index, 0);

	// Removal resets every device of that GUID and leaves the fallback.
	input->remove_joy_mapping("dup");
	EXPECT_FALSE(input->is_joy_mapped(2));
	EXPECT_FALSE(input->is_joy_mapped(3));
	// Device 5's fallback index now lies past the end of the one mapping
	// left: it counts as unmapped rather than reading past the end.
	loop->events.clear();
	// Raw button 3 went down while the fallback still served the device, so letting go is a change
	// and makes an event. It is numbered 3 now, where the press was numbered 0.
	input->joy_button(0, 5, 3, false);
	input->joy_button(0, 3, 7, true); // unmapped now: the raw number
	ASSERT_EQ(loop->events.size(), 2u);
	EXPECT_EQ(loop->events[0].device, 5);
	EXPECT_EQ(loop->events[0].joy_button.button_index, 3);
	EXPECT_EQ(loop->events[1].device, 3);
	EXPECT_EQ(loop->events[1].joy_button.button_index, 7);

	// So does a device connected on that fallback.
	input->joy_connection_changed(6, true, "Late", "yy");
	loop->events.clear();
	input->joy_button(0, 6, 9, true);
	input->joy_hat(0, 6, 1);
	// Two axis readings are sent, but only one axis event is expected among the three.
	input->joy_axis(0, 6, 1, InputDefault::JoyAxis());
	InputDefault::JoyAxis reading;
	reading.value = 0.5f;
	input->joy_axis(0, 6, 1, reading);
	ASSERT_EQ(loop->events.size(), 3u);
	EXPECT_EQ(loop->events[0].joy_button.button_index, 9);
	EXPECT_EQ(loop->events[1].joy_button.button_index, JOY_DPAD_UP);
	EXPECT_EQ(loop->events[2].joy_motion.axis, 1);
	EXPECT_FALSE(input->is_joy_mapped(6));

	// Disconnecting clears the device's buttons and axes without events.
	loop->events.clear();
	// On disconnection the name and GUID arguments are not stored: both read back empty below.
	input->joy_connection_changed(6, false, "ignored", "ignored");
	EXPECT_TRUE(loop->events.empty());
	EXPECT_FALSE(input->is_joy_button_pressed(6, 9));
	EXPECT_FALSE(input->is_joy_button_pressed(6, JOY_DPAD_UP));
	EXPECT_EQ(input->get_joy_axis(6, 1), 0.0f);
	EXPECT_EQ(input->get_joy_name(6), "");
	EXPECT_EQ(input->get_joy_guid_remapped(6), "");
	// Has to stand before the next call, which reports on purpose. Up to here nothing did, and
	// that includes the lookups on the disconnected device 6.
	EXPECT_TRUE(capture.empty());

	EXPECT_EQ(input->get_joy_guid_remapped(40), "");
	// The text quotes the engine's condition as written in its source, so rewording that condition
	// means changing this string as well.
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' !joy_names.has(p_device) ' is true. returned: \"\"" }));
	EXPECT_EQ(input->get_joy_name(41), ""); // a default entry, no report
	EXPECT_EQ(capture.texts().size(), 1u);

	// One signal for each connection change, in call order. Adding or removing mappings and
	// setting the fallback send none.
	EXPECT_EQ(log->log, (std::vector<std::pair<int, bool>>({ { 4, true }, { 2, true }, { 3, true }, { 5, true }, { 6, true }, { 6, false } })));
	// Before the delete, so that the input singleton keeps no connection to a freed object.
	input->disconnect("joy_connection_changed", log, "changed");
	memdelete(log);
}

TEST_F(JoystickTest, AddingAMappingToConnectedDevices) {
	ReportCapture capture;
	input->joy_connection_changed(0, true, "A", "g1");
	// Shares its GUID with device 0, so one mapping has to reach both; device 3 has another GUID
	// and must stay as it is.
	input->joy_connection_changed(7, true, "B", "g1");
	input->joy_connection_changed(3, true, "C", "g2");
	input->add_joy_mapping("g1,Later,a:b5", false);
	EXPECT_FALSE(input->is_joy_mapped(0)); // not applied
	// With true the line is stored and also applied to the connected devices of its GUID.
	input->add_joy_mapping("g1,Applied,a:b6", true);
	EXPECT_TRUE(input->is_joy_mapped(0));
	EXPECT_TRUE(input->is_joy_mapped(7));
	EXPECT_FALSE(input->is_joy_mapped(3));
	loop->events.clear();
	input->joy_button(0, 7, 6, true);
	// Raw 5 belongs to the line stored earlier with false. Had the two lines been merged, there
	// would be two events here.
	input->joy_button(0, 7, 5, true); // the applied mapping has no raw 5
	ASSERT_EQ(loop->events.size(), 1u);
	EXPECT_EQ(loop->events[0].joy_button.button_index, 0);
	EXPECT_TRUE(capture.empty());

	// A line without a name field is refused: nothing is appended.
	input->call("add_joy_mapping", "g2", true);
	input->add_joy_mapping("", true);
	input->parse_mapping("g2");
	// One report for each refused line: through the bound method as a script calls it, through a
	// direct call and through parse_mapping.
	EXPECT_EQ(capture.texts().size(), 3u);
	EXPECT_FALSE(input->is_joy_mapped(3));
	input->add_joy_mapping("g2,", true); // an empty name is a name
	EXPECT_TRUE(input->is_joy_mapped(3));
	// A mapping's name is taken when a device connects, not when the mapping is applied to one
	// already there.
	EXPECT_EQ(input->get_joy_name(3), "C"); // the device keeps its own name
}

TEST_F(JoystickTest, DevicesADriverOrScriptGetsWrong) {
	ReportCapture capture;
	loop->events.clear();
	// A refused call hands back the id it was given, so the caller's numbering goes on unbroken.
	EXPECT_EQ(input->joy_button(9, -1, 0, true), 9u);
	EXPECT_EQ(input->joy_axis(9, -5, 0, InputDefault::JoyAxis()), 9u);
	EXPECT_EQ(input->joy_hat(9, INT_MIN, 1), 9u);
	// Dropped as a whole: the device count below stays 0.
	input->joy_connection_changed(-1, true, "Neg", "n");
	input->set_joy_axis(-1, 0, 0.5f);
	// Reads from a negative device give the defaults, without a report.
	EXPECT_EQ(input->get_joy_axis(-1, 0), 0.0f);
	EXPECT_EQ(input->get_joy_name(-1), "");
	EXPECT_FALSE(input->is_joy_mapped(-1));
	EXPECT_EQ(input->get_connected_joysticks().size(), 0);
	EXPECT_TRUE(loop->events.empty());

	// A JOYSTICK_BUTTON event from a negative device holds nothing; the
	// largest device numbers and button numbers keep their own state.
	InputEvent ev;
	ev.type = InputEvent::JOYSTICK_BUTTON;
	ev.device = -1;
	ev.joy_button.button_index = 2;
	ev.joy_button.pressed = true;
	// Handed straight to the state, past joy_button and its limits on raw numbers.
	input->parse_input_event(ev);
	EXPECT_FALSE(input->is_joy_button_pressed(-1, 2));
	ev.device = INT_MAX;
	input->parse_input_event(ev);
	EXPECT_TRUE(input->is_joy_button_pressed(INT_MAX, 2));
	// The neighbouring number must not share the entry of INT_MAX.
	EXPECT_FALSE(input->is_joy_button_pressed(INT_MAX - 1, 2));
	ev.device = 1;
	ev.joy_button.button_index = 0;
	input->parse_input_event(ev);
	EXPECT_TRUE(input->is_joy_button_pressed(1, 0));
	// Button 0 of device 1 is held. A key packed as device * (1 << 20) + button would be 1048576
	// for that and also for button 1 << 20 of device 0, so this checks that the two stay apart.
	EXPECT_FALSE(input->is_joy_button_pressed(0, 1 << 20));
	ev.joy_button.button_index = -1;
	input->parse_input_event(ev);
	// Unlike a negative device, a negative button number does keep state, and only for its own
	// device.
	EXPECT_TRUE(input->is_joy_button_pressed(1, -1));
	EXPECT_FALSE(input->is_joy_button_pressed(2, -1));
	input->set_joy_axis(INT_MAX, INT_MAX, 0.25f);
	// 0.25 is exact in binary, so plain equality holds.
	EXPECT_EQ(input->get_joy_axis(INT_MAX, INT_MAX), 0.25f);
	EXPECT_EQ(input->get_joy_axis(INT_MAX, 0), 0.0f);

	// A driver's device number is not a count of entries: adding a mapping
	// for existing devices walks only the devices there are.
	input->joy_connection_changed(INT_MAX, true, "Big", "big");
	// Counting up to the device number would take over two billion rounds here.
	input->add_joy_mapping("big,Big mapped,a:b0", true);
	EXPECT_TRUE(input->is_joy_mapped(INT_MAX));
	input->remove_joy_mapping("big");
	EXPECT_FALSE(input->is_joy_mapped(INT_MAX));
	// None of the wrong numbers above is reported; they are ignored in silence.
	EXPECT_TRUE(capture.empty());
}

TEST_F(JoystickTest, StandardNames) {
	// The place in the array is the standard number: "L2" is button 6 and "Start" is button 11.
	const char *const buttons[] = { "Face Button Bottom", "Face Button Right", "Face Button Left", "Face Button Top", "L", "R", "L2", "R2", "L3", "R3", "Select", "Start", "DPAD Up", "DPAD Down", "DPAD Left", "DPAD Right" };
	// Axes 4 and 5 exist but have no name, so asking for them returns an empty string without
	// being an error.
	const char *const axes[] = { "Left Stick X", "Left Stick Y", "Right Stick X", "Right Stick Y", "", "", "L2", "R2" };
	for (int i = 0; i < 16; i++)
		EXPECT_EQ(input->get_joy_button_string(i), buttons[i]) << i;
	for (int i = 0; i < 8; i++)
		EXPECT_EQ(input->get_joy_axis_string(i), axes[i]) << i;

	struct Row {
		const char *name;
		// -1 where the name is not in that table. "L2" and "R2" are in both, under the same
		// numbers.
		int button, axis;
	} rows[] = { { "L2", 6, 6 }, { "Start", 11, -1 }, { "", -1, 4 }, { "R2", 7, 7 }, { "Left Stick Y", -1, 1 } };
	ReportCapture capture;
	for (const Row &row : rows) {
		EXPECT_EQ(input->get_joy_button_index_from_string(row.name), row.button) << row.name;
		// The empty name finds axis 4, the first of the two unnamed axes; no button has an empty
		// name.
		EXPECT_EQ(input->get_joy_axis_index_from_string(row.name), row.axis) << row.name;
	}
	// "Start" as an axis, and the empty name and "Left Stick Y" as buttons.
	EXPECT_EQ(capture.texts().size(), 3u); // the three failures
	capture.clear();
	// Names are matched with their case, so "start" is not "Start".
	EXPECT_EQ(input->get_joy_button_index_from_string("start"), -1);
	EXPECT_EQ(input->get_joy_button_string(16), "");
	EXPECT_EQ(input->get_joy_axis_string(-1), "");
	// The reports come in the order of the three calls above: an unknown name, then the two
	// numbers just outside their tables.
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Method/Function Failed, returning: -1", "Index p_button out of size (JOY_BUTTON_MAX).", "Index p_axis out of size (JOY_AXIS_MAX)." }));
}

TEST_F(JoystickTest, MappingsFromTheEnvironment) {
	// The variable is read while the object is built, so the fixture's instance goes and a new one
	// is made once the variable is set.
	memdelete(input);
	// Every non-empty line, as it is: a carriage return stays in the name.
	setenv("SDL_GAMECONTROLLERCONFIG", "e1,Env one,a:b4\n\ne2,Env two\r\n", 1);
	input = memnew(InputDefault);
	// The lines are loaded by now; unsetting it keeps them out of later tests in the same process.
	unsetenv("SDL_GAMECONTROLLERCONFIG");
	// The new instance does not know the fixture's loop yet, and the events below are read from
	// there.
	input->set_main_loop(loop);
	input->joy_connection_changed(0, true, "x", "e1");
	input->joy_connection_changed(1, true, "y", "e2");
	EXPECT_TRUE(input->is_joy_mapped(0));
	// Lines are split at \n alone, so the \r before it ends up in the name.
	EXPECT_EQ(input->get_joy_name(1), "Env two\r");
	loop->events.clear();
	// The first line's a:b4 turns raw 4 into standard 0.
	input->joy_button(0, 0, 4, true);
	ASSERT_EQ(loop->events.size(), 1u);
	EXPECT_EQ(loop->events[0].joy_button.button_index, 0);
}

TEST_F(JoystickTest, JoystickEventsDriveActions) {
	map->add_action("jump");
	// The device is left at its default, which the last check shows to match device 0 and not
	// device 1.
	InputEvent bound;
	bound.type = InputEvent::JOYSTICK_BUTTON;
	bound.joy_button.button_index = 0;
	map->action_add_event("jump", bound);
	input->joy_connection_changed(0, true, "Pad", "");
	// The pad is unmapped, so raw 0 goes out as button 0, the one bound to the action.
	input->joy_button(0, 0, 0, true);
	EXPECT_TRUE(input->is_action_pressed("jump"));
	input->joy_button(0, 0, 0, false);
	EXPECT_FALSE(input->is_action_pressed("jump"));
	// Same button number, so only the device can keep the action from being pressed.
	input->joy_button(0, 1, 0, true); // another device: not bound
	EXPECT_FALSE(input->is_action_pressed("jump"));
}
