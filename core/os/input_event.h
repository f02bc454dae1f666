/* InputEvent: one input event as a plain record, a header (serial number,
 * kind, device) and one payload per kind sharing the same storage. A new event
 * is all zero bytes, kind NONE, so equal contents mean equal bytes. */
#ifndef INPUT_EVENT_H
#define INPUT_EVENT_H

#include "core/typedefs.h"

#include <cstring>

class String;
struct Matrix32;

/* The kinds share one storage area, so after a change of kind a flag may hold
 * whatever byte the old kind left there (not a valid bool): flags are read
 * through this, as bytes, any non-zero byte being set. */
static _FORCE_INLINE_ bool input_flag(const bool &p_field) {
	uint8_t byte;
	memcpy(&byte, &p_field, 1);
	return byte != 0;
}

/* Mouse buttons by index, and their bits in an event's button_mask (bit i
 * for button i + 1). */
enum ButtonList {
	BUTTON_LEFT = 1,
	BUTTON_RIGHT = 2,
	BUTTON_MIDDLE = 3,
	BUTTON_WHEEL_UP = 4,
	BUTTON_WHEEL_DOWN = 5,
	BUTTON_WHEEL_LEFT = 6,
	BUTTON_WHEEL_RIGHT = 7,
	BUTTON_MASK_LEFT = (1 << (BUTTON_LEFT - 1)),
	BUTTON_MASK_RIGHT = (1 << (BUTTON_RIGHT - 1)),
	BUTTON_MASK_MIDDLE = (1 << (BUTTON_MIDDLE - 1)),
};

/* The standard joystick layout: buttons 0 to 15 (16, one past, is the guide
 * button of a controller mapping) and axes 0 to 7. */
enum JoyButtonList {
	JOY_BUTTON_0 = 0,
	JOY_BUTTON_1 = 1,
	JOY_BUTTON_2 = 2,
	JOY_BUTTON_3 = 3,
	JOY_BUTTON_4 = 4,
	JOY_BUTTON_5 = 5,
	JOY_BUTTON_6 = 6,
	JOY_BUTTON_7 = 7,
	JOY_BUTTON_8 = 8,
	JOY_BUTTON_9 = 9,
	JOY_BUTTON_10 = 10,
	JOY_BUTTON_11 = 11,
	JOY_BUTTON_12 = 12,
	JOY_BUTTON_13 = 13,
	JOY_BUTTON_14 = 14,
	JOY_BUTTON_15 = 15,
	JOY_BUTTON_MAX = 16,

	JOY_L = JOY_BUTTON_4,
	JOY_R = JOY_BUTTON_5,
	JOY_L2 = JOY_BUTTON_6,
	JOY_R2 = JOY_BUTTON_7,
	JOY_L3 = JOY_BUTTON_8,
	JOY_R3 = JOY_BUTTON_9,
	JOY_SELECT = JOY_BUTTON_10,
	JOY_START = JOY_BUTTON_11,
	JOY_DPAD_UP = JOY_BUTTON_12,
	JOY_DPAD_DOWN = JOY_BUTTON_13,
	JOY_DPAD_LEFT = JOY_BUTTON_14,
	JOY_DPAD_RIGHT = JOY_BUTTON_15,

	JOY_SNES_A = JOY_BUTTON_1,
	JOY_SNES_B = JOY_BUTTON_0,
	JOY_SNES_X = JOY_BUTTON_3,
	JOY_SNES_Y = JOY_BUTTON_2,
	JOY_SONY_CIRCLE = JOY_SNES_A,
	JOY_SONY_X = JOY_SNES_B,
	JOY_SONY_SQUARE = JOY_SNES_Y,
	JOY_SONY_TRIANGLE = JOY_SNES_X,
	JOY_SEGA_B = JOY_SNES_A,
	JOY_SEGA_A = JOY_SNES_B,
	JOY_SEGA_X = JOY_SNES_Y,
	JOY_SEGA_Y = JOY_SNES_X,
	JOY_XBOX_B = JOY_SEGA_B,
	JOY_XBOX_A = JOY_SEGA_A,
	JOY_XBOX_X = JOY_SEGA_X,
	JOY_XBOX_Y = JOY_SEGA_Y,
	JOY_DS_A = JOY_SNES_A,
	JOY_DS_B = JOY_SNES_B,
	JOY_DS_X = JOY_SNES_X,
	JOY_DS_Y = JOY_SNES_Y,
};

enum JoyAxisList {
	JOY_AXIS_0 = 0,
	JOY_AXIS_1 = 1,
	JOY_AXIS_2 = 2,
	JOY_AXIS_3 = 3,
	JOY_AXIS_4 = 4,
	JOY_AXIS_5 = 5,
	JOY_AXIS_6 = 6,
	JOY_AXIS_7 = 7,
	JOY_AXIS_MAX = 8,

	JOY_ANALOG_0_X = JOY_AXIS_0,
	JOY_ANALOG_0_Y = JOY_AXIS_1,
	JOY_ANALOG_1_X = JOY_AXIS_2,
	JOY_ANALOG_1_Y = JOY_AXIS_3,
	JOY_ANALOG_2_X = JOY_AXIS_4,
	JOY_ANALOG_2_Y = JOY_AXIS_5,
	JOY_ANALOG_L2 = JOY_AXIS_6,
	JOY_ANALOG_R2 = JOY_AXIS_7,
};

struct InputModifierState {
	bool shift;
	bool alt;
	bool control;
	bool meta;
};

struct InputEventKey {
	InputModifierState mod;
	bool pressed;
	uint32_t scancode; // the key code without modifier bits
	uint32_t unicode; // the character produced, 0 when none
	bool echo; // a repeat of a key held down

	/* scancode with the modifier bits of the keys held. */
	uint32_t get_scancode_with_modifiers() const;
};

struct InputEventMouse {
	InputModifierState mod;
	int button_mask;
	int x, y;
	int global_x, global_y;
	int pointer_index;
};

struct InputEventMouseButton : public InputEventMouse {
	int button_index;
	bool pressed;
	bool doubleclick;
};

struct InputEventMouseMotion : public InputEventMouse {
	int relative_x, relative_y;
	float speed_x, speed_y;
};

struct InputEventJoystickMotion {
	int axis;
	float axis_value;
};

struct InputEventJoystickButton {
	int button_index;
	bool pressed;
	float pressure;
};

struct InputEventScreenTouch {
	int index;
	int x, y;
	bool pressed;
};

struct InputEventScreenDrag {
	int index;
	int x, y;
	int relative_x, relative_y;
	float speed_x, speed_y;
};

struct InputEventAction {
	int action;
	bool pressed;
};

struct InputEvent {
	enum Type {
		NONE,
		KEY,
		MOUSE_MOTION,
		MOUSE_BUTTON,
		JOYSTICK_MOTION,
		JOYSTICK_BUTTON,
		SCREEN_TOUCH,
		SCREEN_DRAG,
		ACTION,
		TYPE_MAX
	};

	uint32_t ID;
	int type;
	int device;

	union {
		InputEventMouseMotion mouse_motion;
		InputEventMouseButton mouse_button;
		InputEventJoystickMotion joy_motion;
		InputEventJoystickButton joy_button;
		InputEventKey key;
		InputEventScreenTouch screen_touch;
		InputEventScreenDrag screen_drag;
		InputEventAction action;
	};

	/* By kind and that kind's fields; ID and device never count. */
	bool operator==(const InputEvent &p_event) const;
	bool operator!=(const InputEvent &p_event) const { return !(*this == p_event); }
	/* Over what operator== compares, from the seed 5381: equal events hash
	 * alike whatever their ids, devices and unused bytes hold. */
	uint32_t hash() const;
	operator String() const;

	/* KEY, MOUSE_BUTTON, JOYSTICK_BUTTON, SCREEN_TOUCH and ACTION: pressed;
	 * JOYSTICK_MOTION: |value| above 0.5; every other kind: false. */
	bool is_pressed() const;
	/* A key event's repeat flag; false for every other kind. */
	bool is_echo() const;
	/* The action queries go through the input map; an action it does not
	 * define is reported by it and answers false. A repeated key press is
	 * never a fresh press of its action. */
	bool is_action(const String &p_action) const;
	bool is_action_pressed(const String &p_action) const;
	bool is_action_released(const String &p_action) const;
	/* Turns this very event into an ACTION event of the named action (id -1,
	 * with the input map's report, when it has none); ID and device stay. */
	void set_as_action(const String &p_action, bool p_pressed);
	/* A copy with its positions, movements and speeds moved by p_xform
	 * (positions whole, truncated toward zero); kinds without them unchanged. */
	InputEvent xform_by(const Matrix32 &p_xform) const;

	InputEvent() { __builtin_memset((void *)this, 0, sizeof(InputEvent)); }
};

#endif // INPUT_EVENT_H
