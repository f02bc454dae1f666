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
