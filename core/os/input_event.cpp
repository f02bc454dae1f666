/* InputEvent equality and hashing, kind by kind over the same fields, its
 * text form, the pressed and action queries and the transformation by a 2D
 * matrix. */
#include "core/os/input_event.h"

#include "core/error_macros.h"
#include "core/hashfuncs.h"
#include "core/input_map.h"
#include "core/math/math_2d.h"
#include "core/math/real_to_int.h"
#include "core/os/keyboard.h"
#include "core/ustring.h"

#include <initializer_list>

// Compares, hashes, prints, queries and transforms an event by switching on its type, which tells
// which union member holds the payload. Equality and hash() walk the same fields, so a field added
// to one has to be added to the other or equal events could hash apart. Flags are read through
// input_flag throughout, because a change of type leaves old bytes in the shared storage. The
// action queries and set_as_action depend on the InputMap singleton and handle its absence, while
// xform_by works on a copy through three small helpers for points, movements and speeds.
static bool _same_mod(const InputModifierState &p_a, const InputModifierState &p_b) {
	return input_flag(p_a.shift) == input_flag(p_b.shift) && input_flag(p_a.alt) == input_flag(p_b.alt) && input_flag(p_a.control) == input_flag(p_b.control) && input_flag(p_a.meta) == input_flag(p_b.meta);
}

// Types must match before any payload is read, since the same bytes mean different things under
// another type. Some payload fields are left out on purpose of the comparison: global positions,
// pointer_index, speeds, doubleclick and the relative movement of a drag. Two clicks differing
// only in doubleclick are therefore equal.
bool InputEvent::operator==(const InputEvent &p_event) const {
	if (type != p_event.type)
		return false;

	switch (type) {
		case NONE:
			return true;
		case KEY:
			return key.unicode == p_event.key.unicode && key.scancode == p_event.key.scancode && input_flag(key.echo) == input_flag(p_event.key.echo) && input_flag(key.pressed) == input_flag(p_event.key.pressed) && _same_mod(key.mod, p_event.key.mod);
		case MOUSE_MOTION:
			return mouse_motion.x == p_event.mouse_motion.x && mouse_motion.y == p_event.mouse_motion.y && mouse_motion.relative_x == p_event.mouse_motion.relative_x && mouse_motion.relative_y == p_event.mouse_motion.relative_y && mouse_motion.button_mask == p_event.mouse_motion.button_mask && _same_mod(mouse_motion.mod, p_event.mouse_motion.mod);
		case MOUSE_BUTTON:
			return input_flag(mouse_button.pressed) == input_flag(p_event.mouse_button.pressed) && mouse_button.x == p_event.mouse_button.x && mouse_button.y == p_event.mouse_button.y && mouse_button.button_index == p_event.mouse_button.button_index && mouse_button.button_mask == p_event.mouse_button.button_mask && _same_mod(mouse_button.mod, p_event.mouse_button.mod);
		case JOYSTICK_MOTION:
			// The axis value is compared exactly, without tolerance: 0.5 and 0.5001 make different
			// events.
			return joy_motion.axis == p_event.joy_motion.axis && joy_motion.axis_value == p_event.joy_motion.axis_value;
		case JOYSTICK_BUTTON:
			return input_flag(joy_button.pressed) == input_flag(p_event.joy_button.pressed) && joy_button.button_index == p_event.joy_button.button_index && joy_button.pressure == p_event.joy_button.pressure;
		case SCREEN_TOUCH:
			return input_flag(screen_touch.pressed) == input_flag(p_event.screen_touch.pressed) && screen_touch.index == p_event.screen_touch.index && screen_touch.x == p_event.screen_touch.x && screen_touch.y == p_event.screen_touch.y;
		case SCREEN_DRAG:
			return screen_drag.index == p_event.screen_drag.index && screen_drag.x == p_event.screen_drag.x && screen_drag.y == p_event.screen_drag.y;
		case ACTION:
			return action.action == p_event.action.action && input_flag(action.pressed) == input_flag(p_event.action.pressed);
		default:
			// type is a plain int, so a value outside the enum can arrive here. It is reported and
			// compares unequal, even between an event and its own copy.
			ERR_PRINT("No logic to compare InputEvents of this type, this shouldn't happen.");
	}
	return false;
}

// Folds the flag as 1 or 0 rather than as its raw byte, so leftover bytes 1 and 7, both set for
// _same_mod and operator==, give the same hash.
static _FORCE_INLINE_ uint32_t _hash_flag(const bool &p_flag, uint32_t p_hash) {
	return hash_djb2_one_32(input_flag(p_flag) ? 1 : 0, p_hash);
}

static uint32_t _hash_mod(const InputModifierState &p_mod, uint32_t p_hash) {
	p_hash = _hash_flag(p_mod.shift, p_hash);
	p_hash = _hash_flag(p_mod.alt, p_hash);
	p_hash = _hash_flag(p_mod.control, p_hash);
	return _hash_flag(p_mod.meta, p_hash);
}

// Each value is mixed into the running hash in list order, so callers must keep a fixed field
// order. Negative values are cast modulo 2^32, -1 becoming 4294967295.
static _FORCE_INLINE_ uint32_t _hash_ints(std::initializer_list<int> p_values, uint32_t p_hash) {
	for (int v : p_values)
		p_hash = hash_djb2_one_32((uint32_t)v, p_hash);
	return p_hash;
}

// Starts from the type, so payloads with the same numbers under different kinds start from
// different input, then chains each field through h. Dropping h from one step would lose
// everything hashed before it.
uint32_t InputEvent::hash() const {
	uint32_t h = hash_djb2_one_32((uint32_t)type);
	switch (type) {
		case KEY:
			h = _hash_ints({ (int)key.unicode, (int)key.scancode }, h);
			// The inner call runs first: pressed is folded before echo.
			h = _hash_flag(key.echo, _hash_flag(key.pressed, h));
			return _hash_mod(key.mod, h);
		case MOUSE_MOTION:
			h = _hash_ints({ mouse_motion.x, mouse_motion.y, mouse_motion.relative_x, mouse_motion.relative_y, mouse_motion.button_mask }, h);
			return _hash_mod(mouse_motion.mod, h);
		case MOUSE_BUTTON:
			h = _hash_flag(mouse_button.pressed, h);
			h = _hash_ints({ mouse_button.x, mouse_button.y, mouse_button.button_index, mouse_button.button_mask }, h);
			return _hash_mod(mouse_button.mod, h);
		case JOYSTICK_MOTION:
			return hash_djb2_one_32(hash_float_bits(joy_motion.axis_value), _hash_ints({ joy_motion.axis }, h));
		case JOYSTICK_BUTTON:
			h = _hash_flag(joy_button.pressed, _hash_ints({ joy_button.button_index }, h));
			return hash_djb2_one_32(hash_float_bits(joy_button.pressure), h);
		case SCREEN_TOUCH:
			return _hash_flag(screen_touch.pressed, _hash_ints({ screen_touch.index, screen_touch.x, screen_touch.y }, h));
		case SCREEN_DRAG:
			return _hash_ints({ screen_drag.index, screen_drag.x, screen_drag.y }, h);
		case ACTION:
			return _hash_flag(action.pressed, _hash_ints({ action.action }, h));
		default:
			return h; // NONE, and kinds that compare unequal to everything
	}
}

// Letters come in the fixed order S, C, A, M whatever was pressed first: shift with alt gives
// "SA", no modifier gives an empty text.
static String _mod_text(const InputModifierState &p_mod) {
	String text;
	if (input_flag(p_mod.shift))
		text += "S";
	if (input_flag(p_mod.control))
		text += "C";
	if (input_flag(p_mod.alt))
		text += "A";
	if (input_flag(p_mod.meta))
		text += "M";
	return text;
}

// Lists the one-based numbers of the set bits, lowest first and without separators: mask 5 has
// bits 0 and 2 set and gives "13", the left and middle buttons. Bits above the eighth are not
// shown.
static String _mask_text(int p_mask) {
	String text;
	for (int i = 0; i < 8; i++) {
		if ((1 << i) & p_mask)
			text += itos(i + 1);
	}
	return text;
}

InputEvent::operator String() const {
	// NONE and out-of-range types return before the device and ID prefix is built, so the switch
	// below sees only kinds it has a case for.
	if (type == NONE)
		return "Event: None";
	if (type < 0 || type >= TYPE_MAX)
		return "";

	String str = "Device " + itos(device) + " ID " + itos(ID) + " ";

	switch (type) {
		case KEY:
			str += "Event: Key ";
			// A unicode of 0 means no character was produced, so an empty text stands in for it
			// instead of a zero character.
			str += "Unicode: " + (key.unicode ? String::chr((CharType)key.unicode) : String()) + " Scan: " + itos(key.scancode) + " Echo: " + String(input_flag(key.echo) ? "True" : "False") + " Pressed" + String(input_flag(key.pressed) ? "True" : "False") + " Mod: " + _mod_text(key.mod);
			break;
		case MOUSE_MOTION:
			str += "Event: Motion ";
			str += " Pos: " + itos(mouse_motion.x) + "," + itos(mouse_motion.y) + " Rel: " + itos(mouse_motion.relative_x) + "," + itos(mouse_motion.relative_y) + " Mask: " + _mask_text(mouse_motion.button_mask) + " Mod: " + _mod_text(mouse_motion.mod);
			break;
		case MOUSE_BUTTON:
			str += "Event: Button ";
			str += "Pressed: " + itos(input_flag(mouse_button.pressed)) + " Pos: " + itos(mouse_button.x) + "," + itos(mouse_button.y) + " Button: " + itos(mouse_button.button_index) + " Mask: " + _mask_text(mouse_button.button_mask) + " Mod: " + _mod_text(mouse_button.mod) + " DoubleClick: " + String(input_flag(mouse_button.doubleclick) ? "Yes" : "No");
			break;
		case JOYSTICK_MOTION:
			str += "Event: JoystickMotion ";
			str += "Axis: " + itos(joy_motion.axis) + " Value: " + rtos(joy_motion.axis_value);
			break;
		case JOYSTICK_BUTTON:
			str += "Event: JoystickButton ";
			str += "Pressed: " + itos(input_flag(joy_button.pressed)) + " Index: " + itos(joy_button.button_index) + " pressure " + rtos(joy_button.pressure);
			break;
		case SCREEN_TOUCH:
			str += "Event: ScreenTouch ";
			str += "Pressed: " + itos(input_flag(screen_touch.pressed)) + " Index: " + itos(screen_touch.index) + " pos " + rtos(screen_touch.x) + "," + rtos(screen_touch.y);
			break;
		case SCREEN_DRAG:
			str += "Event: ScreenDrag ";
			str += " Index: " + itos(screen_drag.index) + " pos " + rtos(screen_drag.x) + "," + rtos(screen_drag.y);
			break;
		case ACTION: {
			// The event stores only the numeric action id, so the name is looked up here; without
			// an input map the name stays empty and the rest is still printed.
			InputMap *map = InputMap::get_singleton();
			String name = map ? String(map->get_action_from_id(action.action)) : String();
			str += "Event: Action: " + name + " Pressed: " + itos(input_flag(action.pressed));
		} break;
	}
	return str;
}

// The modifier bits are OR-ed into a local copy, leaving scancode itself bare, as the equality and
// hash of key events read it.
uint32_t InputEventKey::get_scancode_with_modifiers() const {
	uint32_t sc = scancode;
	if (input_flag(mod.control))
		sc |= KEY_MASK_CTRL;
	if (input_flag(mod.alt))
		sc |= KEY_MASK_ALT;
	if (input_flag(mod.shift))
		sc |= KEY_MASK_SHIFT;
	if (input_flag(mod.meta))
		sc |= KEY_MASK_META;
	return sc;
}

bool InputEvent::is_pressed() const {
	switch (type) {
		case KEY:
			return input_flag(key.pressed);
		case MOUSE_BUTTON:
			return input_flag(mouse_button.pressed);
		case JOYSTICK_BUTTON:
			return input_flag(joy_button.pressed);
		case SCREEN_TOUCH:
			return input_flag(screen_touch.pressed);
		case JOYSTICK_MOTION:
			// Strictly above half travel in either direction: -0.6 counts as pressed, 0.5 does
			// not.
			return Math::abs(joy_motion.axis_value) > 0.5f;
		case ACTION:
			return input_flag(action.pressed);
		default:
			return false;
	}
}

bool InputEvent::is_echo() const {
	// The type test must come first: under another kind the echo byte belongs to that kind's
	// payload.
	return type == KEY && input_flag(key.echo);
}

bool InputEvent::is_action(const String &p_action) const {
	InputMap *map = InputMap::get_singleton();
	// Without an input map the error is reported and the answer is false, so both queries below
	// answer false as well.
	ERR_FAIL_NULL_V(map, false);
	return map->event_is_action(*this, p_action);
}

bool InputEvent::is_action_pressed(const String &p_action) const {
	return is_action(p_action) && is_pressed() && !is_echo();
}

// Released means the event matches the action and is_pressed() is false. A matching joystick
// motion at 0.3 thus counts as released, even if the axis never passed 0.5 before.
bool InputEvent::is_action_released(const String &p_action) const {
	return is_action(p_action) && !is_pressed();
}

// Looks up the id, then rewrites this event in place. Only the action's own two fields are
// written; other payload bytes keep what the old kind left, which neither equality nor hash()
// reads for an ACTION.
void InputEvent::set_as_action(const String &p_action, bool p_pressed) {
	InputMap *map = InputMap::get_singleton();
	int id = -1;
	if (map)
		id = map->get_action_id(p_action);
	else
		ERR_PRINT("No input map: the action id is -1.");
	type = ACTION;
	action.action = id;
	action.pressed = p_pressed;
}

/* Whole positions truncate toward zero; out-of-range results wrap as every
 * real-to-int conversion of the engine does. */
static _FORCE_INLINE_ void _xform_point(const Matrix32 &p_xform, int &r_x, int &r_y) {
	// Both coordinates are read into the vector before either is overwritten, as each result may
	// depend on both inputs. With a shift of 10.5 on x, a point at x 3 goes to 13.5 and is stored
	// as 13.
	Vector2 v = p_xform.xform(Vector2(r_x, r_y));
	r_x = real_to_int32_wrap(v.x);
	r_y = real_to_int32_wrap(v.y);
}

static _FORCE_INLINE_ void _xform_movement(const Matrix32 &p_xform, int &r_x, int &r_y) {
	// Movements use the basis alone, without the matrix's translation. Under a scale of 2 and a
	// shift of 100, a movement of 3 becomes 6, while a point at 3 becomes 106.
	Vector2 v = p_xform.basis_xform(Vector2(r_x, r_y));
	r_x = real_to_int32_wrap(v.x);
	r_y = real_to_int32_wrap(v.y);
}

// Also without translation, but speeds are floats and keep their fraction.
static _FORCE_INLINE_ void _xform_speed(const Matrix32 &p_xform, float &r_x, float &r_y) {
	Vector2 v = p_xform.basis_xform(Vector2(r_x, r_y));
	r_x = v.x;
	r_y = v.y;
}

InputEvent InputEvent::xform_by(const Matrix32 &p_xform) const {
	// All changes go to this copy; the source event stays as it was, and ID, device and flags are
	// carried over.
	InputEvent ev = *this;
	switch (ev.type) {
		case MOUSE_BUTTON:
			// Global and local positions go through the same matrix, separately.
			_xform_point(p_xform, ev.mouse_button.global_x, ev.mouse_button.global_y);
			_xform_point(p_xform, ev.mouse_button.x, ev.mouse_button.y);
			break;
		case MOUSE_MOTION:
			_xform_point(p_xform, ev.mouse_motion.global_x, ev.mouse_motion.global_y);
			_xform_point(p_xform, ev.mouse_motion.x, ev.mouse_motion.y);
			_xform_movement(p_xform, ev.mouse_motion.relative_x, ev.mouse_motion.relative_y);
			_xform_speed(p_xform, ev.mouse_motion.speed_x, ev.mouse_motion.speed_y);
			break;
		case SCREEN_TOUCH:
			_xform_point(p_xform, ev.screen_touch.x, ev.screen_touch.y);
			break;
		case SCREEN_DRAG:
			_xform_point(p_xform, ev.screen_drag.x, ev.screen_drag.y);
			_xform_movement(p_xform, ev.screen_drag.relative_x, ev.screen_drag.relative_y);
			_xform_speed(p_xform, ev.screen_drag.speed_x, ev.screen_drag.speed_y);
			break;
		default:
			break;
	}
	return ev;
}
