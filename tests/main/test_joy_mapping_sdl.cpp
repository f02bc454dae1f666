// Controller mapping lines read by the engine beside SDL2's own reader of the
// same format: for every raw button, axis and hat direction of a virtual SDL
// joystick, the standard inputs that SDL binds to it are the ones the engine
// makes from it.
#include <gtest/gtest.h>

#include <SDL.h>

#include <set>
#include <string>

#include "tests/main/input_fixture.h"

namespace {

/* The mapping targets both readers know, with the engine's standard input
 * for each ("B" button or "A" axis, and the number). */
const struct {
	const char *name;
	// Spelled as made() builds its strings, so that both sides of a comparison are plain sets of
	// text.
	const char *engine;
} targets[] = {
	{ "a", "B0" },
	{ "b", "B1" },
	{ "x", "B2" },
	{ "y", "B3" },
	{ "leftshoulder", "B4" },
	{ "rightshoulder", "B5" },
	{ "leftstick", "B8" },
	{ "rightstick", "B9" },
	{ "back", "B10" },
	{ "start", "B11" },
	{ "dpup", "B12" },
	{ "dpdown", "B13" },
	{ "dpleft", "B14" },
	{ "dpright", "B15" },
	{ "guide", "B16" },
	{ "leftx", "A0" },
	{ "lefty", "A1" },
	{ "rightx", "A2" },
	{ "righty", "A3" },
};

const int RAW_BUTTONS = 16;
const int RAW_AXES = 8;
// Single directions, one bit each; diagonals such as up with right are not tried here.
const int HAT_MASKS[] = { SDL_HAT_UP, SDL_HAT_RIGHT, SDL_HAT_DOWN, SDL_HAT_LEFT };

// SDL numbers buttons and axes in separate enums, so the name is tried as a button first and only
// then as an axis: "dpup" takes the first way, "leftx" the second.
SDL_GameControllerButtonBind sdl_bind(SDL_GameController *p_controller, const char *p_name) {
	SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(p_name);
	if (button != SDL_CONTROLLER_BUTTON_INVALID)
		return SDL_GameControllerGetBindForButton(p_controller, button);
	return SDL_GameControllerGetBindForAxis(p_controller, SDL_GameControllerGetAxisFromString(p_name));
}

} // namespace

class JoyMappingSDL : public InputFixture {
protected:
	// Turns the events since the last clear into names such as "B12" or "A0", then empties the
	// list for the next call. Releases and axis values of 0 are left out, and a set forgets order
	// and repeats, so only what became active is compared.
	std::set<std::string> made() {
		std::set<std::string> out;
		for (const InputEvent &ev : loop->events) {
			if (ev.type == InputEvent::JOYSTICK_BUTTON && input_flag(ev.joy_button.pressed))
				out.insert("B" + std::to_string(ev.joy_button.button_index));
			else if (ev.type == InputEvent::JOYSTICK_MOTION && ev.joy_motion.axis_value != 0)
				out.insert("A" + std::to_string(ev.joy_motion.axis));
		}
		loop->events.clear();
		return out;
	}
};

TEST_F(JoyMappingSDL, PlainLinesReadAlike) {
	const char *const lines[] = {
		"a:b0,leftx:a0,dpup:h0.1",
		"a:b0,b:b1,x:b2,y:b3,leftshoulder:b4,rightshoulder:b5,back:b6,start:b7,guide:b8,leftstick:b9,rightstick:b10,leftx:a0,lefty:a1,rightx:a3,righty:a4,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2",
		"a:b1,b:b0,x:b3,y:b2,leftx:a1,lefty:a0,dpup:b12,dpdown:b13,dpleft:b14,dpright:b15,start:b9",
		"x:b3,y:b2,rightx:a2,righty:a5,dpup:h0.1,dpright:h0.2,platform:Linux,",
		"back:b15,guide:b14,leftx:a7,rightx:a6,dpleft:h0.8,dpdown:h0.4",
	};

	ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
	// Returns a device index, or a negative number on failure; the index serves for opening and
	// detaching below. The last argument gives the device one hat.
	int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, RAW_AXES, RAW_BUTTONS, 1);
	ASSERT_GE(device, 0) << SDL_GetError();
	// Mappings name a device without the name checksum SDL puts in its GUID.
	SDL_JoystickGUID guid = SDL_JoystickGetDeviceGUID(device);
	guid.data[2] = guid.data[3] = 0;
	// 16 bytes written as 32 hex digits, and the closing null.
	char guid_text[33];
	SDL_JoystickGetGUIDString(guid, guid_text, sizeof(guid_text));

	for (const char *fields : lines) {
		SCOPED_TRACE(fields);
		const std::string line = std::string(guid_text) + ",Virtual pad," + fields;
		// SDL answers 1 for a new mapping, 0 for one that replaces a mapping of the same GUID and
		// -1 for an error. Every line uses the same GUID, so 0 is a success too.
		ASSERT_GE(SDL_GameControllerAddMapping(line.c_str()), 0) << SDL_GetError();
		// Opened after the line is added and closed at the end of each pass, so the binds asked
		// for belong to this line.
		SDL_GameController *controller = SDL_GameControllerOpen(device);
		ASSERT_NE(controller, nullptr) << SDL_GetError();

		// With false the line is only stored; the connection that follows finds it by the GUID.
		input->add_joy_mapping(String::utf8(line.c_str()), false);
		input->joy_connection_changed(0, true, "Virtual pad", guid_text);
		ASSERT_TRUE(input->is_joy_mapped(0));

		// What SDL binds to one raw input, in the engine's standard terms.
		const auto sdl_made = [&](int p_type, int p_raw, int p_hat_mask) {
			// SDL answers from target to raw input, so the search runs backwards: every target is
			// asked for its bind, and those bound to this raw input are kept. With "dpup:h0.1",
			// hat mask 1 gives {"B12"} and mask 2 an empty set, which means the engine must make
			// nothing either.
			std::set<std::string> out;
			for (const auto &t : targets) {
				SDL_GameControllerButtonBind bind = sdl_bind(controller, t.name);
				// The bind's value is a union, so the type has to match before a member of it is
				// read.
				if (bind.bindType != p_type)
					continue;
				if ((p_type == SDL_CONTROLLER_BINDTYPE_BUTTON && bind.value.button == p_raw) || (p_type == SDL_CONTROLLER_BINDTYPE_AXIS && bind.value.axis == p_raw) || (p_type == SDL_CONTROLLER_BINDTYPE_HAT && bind.value.hat.hat == 0 && bind.value.hat.hat_mask == p_hat_mask))
					out.insert(t.engine);
			}
			return out;
		};

		uint32_t id = 0;
		for (int raw = 0; raw < RAW_BUTTONS; raw++) {
			id = input->joy_button(id, 0, raw, true);
			EXPECT_EQ(made(), sdl_made(SDL_CONTROLLER_BINDTYPE_BUTTON, raw, 0)) << "button " << raw;
			// Let go again and the events dropped, so that each raw input is tried with nothing
			// else held.
			id = input->joy_button(id, 0, raw, false);
			loop->events.clear();
		}
		for (int raw = 0; raw < RAW_AXES; raw++) {
			InputDefault::JoyAxis reading;
			// The far positive end; made() notes any value but 0, so the sign and size are not
			// compared.
			reading.value = 1.0f;
			id = input->joy_axis(id, 0, raw, reading);
			EXPECT_EQ(made(), sdl_made(SDL_CONTROLLER_BINDTYPE_AXIS, raw, 0)) << "axis " << raw;
			reading.value = 0.0f;
			id = input->joy_axis(id, 0, raw, reading);
			loop->events.clear();
		}
		for (int mask : HAT_MASKS) {
			id = input->joy_hat(id, 0, mask);
			EXPECT_EQ(made(), sdl_made(SDL_CONTROLLER_BINDTYPE_HAT, 0, mask)) << "hat " << mask;
			id = input->joy_hat(id, 0, 0);
			loop->events.clear();
		}

		SDL_GameControllerClose(controller);
		// Leaves the next line as the engine's only mapping for this GUID.
		input->remove_joy_mapping(guid_text);
	}

	SDL_JoystickDetachVirtual(device);
	SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}
