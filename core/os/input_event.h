/* InputEvent: one input event as a plain record, a header (serial number,
 * kind, device) and one payload per kind sharing the same storage. A new event
 * is all zero bytes, kind NONE, so equal contents mean equal bytes. */
#ifndef INPUT_EVENT_H
#define INPUT_EVENT_H

#include "core/typedefs.h"

#include <cstring>

class String;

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

	InputEvent() { __builtin_memset((void *)this, 0, sizeof(InputEvent)); }
};

#endif // INPUT_EVENT_H
