/* The members of an input event as values read and write them by name
 * ("type", "pressed", "pos", "scancode" ...): the fields of the event's kind,
 * read into a value or written from one, the name matched by the caller's
 * name type K (a text or an interned name with is(literal)). For the value
 * access of core/variant_access.cpp. */
#ifndef INPUT_EVENT_MEMBERS_H
#define INPUT_EVENT_MEMBERS_H

#include "core/os/input_event.h"
#include "core/variant.h"
#include "core/variant_operators.h"

// Maps member names to event fields in two mirrored halves: _get_event_member reads a field into a
// Variant, _set_event_member checks a Variant and writes it. Both try the names common to every
// event first, then switch on the event's current type, so a name is known only while the event
// has a kind that offers it. Setting "type" therefore has to come before setting the fields of the
// new kind. Reads finish through this macro, which returns from the enclosing function; writes
// finish through the small store helpers, which decide whether the value's type is accepted.
#define EVENT_GOT(m_value)                       \
	{                                            \
		VariantOperators::put(r_ret, (m_value)); \
		return true;                             \
	}

// Returns true once a modifier name matched and r_ret was filled; on false r_ret is untouched and
// the caller goes on with its own names. EVENT_GOT expands to a braced block, so the semicolon
// after it rules out a following else: hence the chain of separate ifs.
template <class K>
static bool _get_modifiers(const InputModifierState &p_mod, const K &p_name, Variant &r_ret) {
	if (p_name.is("shift"))
		EVENT_GOT(input_flag(p_mod.shift));
	if (p_name.is("alt"))
		EVENT_GOT(input_flag(p_mod.alt));
	if (p_name.is("control"))
		EVENT_GOT(input_flag(p_mod.control));
	if (p_name.is("meta"))
		EVENT_GOT(input_flag(p_mod.meta));
	return false;
}

// False means the name does not exist for the event's present kind, and r_ret is then left alone.
// Flags go through input_flag, since after a change of type their bytes may not be valid bools.
template <class K>
static bool _get_event_member(const InputEvent &p_ev, const K &p_name, Variant &r_ret) {
	if (p_name.is("type"))
		EVENT_GOT(p_ev.type);
	if (p_name.is("device"))
		EVENT_GOT(p_ev.device);
	if (p_name.is("ID"))
		EVENT_GOT(p_ev.ID);

	// From here on only the union member that matches the type is read.
	switch (p_ev.type) {
		case InputEvent::KEY: {
			const InputEventKey &k = p_ev.key;
			if (_get_modifiers(k.mod, p_name, r_ret))
				return true;
			if (p_name.is("pressed"))
				EVENT_GOT(input_flag(k.pressed));
			if (p_name.is("scancode"))
				EVENT_GOT(k.scancode);
			if (p_name.is("unicode"))
				EVENT_GOT(k.unicode);
			if (p_name.is("echo"))
				EVENT_GOT(input_flag(k.echo));
			return false;
		}
		case InputEvent::MOUSE_MOTION:
		case InputEvent::MOUSE_BUTTON: {
			const bool motion = p_ev.type == InputEvent::MOUSE_MOTION;
			// The cast to the shared base gives both branches a common type; the two derived
			// structs do not convert to each other, so the expression would not compile without
			// it. The result is a reference into the event, not a copy.
			const InputEventMouse &m = motion ? static_cast<const InputEventMouse &>(p_ev.mouse_motion) : p_ev.mouse_button;
			if (_get_modifiers(m.mod, p_name, r_ret))
				return true;
			if (p_name.is("button_mask"))
				EVENT_GOT(m.button_mask);
			if (p_name.is("x"))
				EVENT_GOT(m.x);
			if (p_name.is("y"))
				EVENT_GOT(m.y);
			// The position is stored as two ints and put together as a vector only when asked for,
			// so "x", "y" and "pos" cannot disagree.
			if (p_name.is("pos"))
				EVENT_GOT(Vector2(m.x, m.y));
			if (p_name.is("global_x"))
				EVENT_GOT(m.global_x);
			if (p_name.is("global_y"))
				EVENT_GOT(m.global_y);
			if (p_name.is("global_pos"))
				EVENT_GOT(Vector2(m.global_x, m.global_y));
			// Past the shared mouse part, the motion and button structs use the same bytes for
			// different fields, so each one's names are offered only under its own type.
			if (motion) {
				const InputEventMouseMotion &mm = p_ev.mouse_motion;
				if (p_name.is("relative_x"))
					EVENT_GOT(mm.relative_x);
				if (p_name.is("relative_y"))
					EVENT_GOT(mm.relative_y);
				if (p_name.is("relative_pos"))
					EVENT_GOT(Vector2(mm.relative_x, mm.relative_y));
				if (p_name.is("speed_x"))
					EVENT_GOT(mm.speed_x);
				if (p_name.is("speed_y"))
					EVENT_GOT(mm.speed_y);
				if (p_name.is("speed"))
					EVENT_GOT(Vector2(mm.speed_x, mm.speed_y));
			} else {
				const InputEventMouseButton &mb = p_ev.mouse_button;
				if (p_name.is("button_index"))
					EVENT_GOT(mb.button_index);
				if (p_name.is("pressed"))
					EVENT_GOT(input_flag(mb.pressed));
				if (p_name.is("doubleclick"))
					EVENT_GOT(input_flag(mb.doubleclick));
			}
			return false;
		}
		case InputEvent::JOYSTICK_MOTION:
			if (p_name.is("axis"))
				EVENT_GOT(p_ev.joy_motion.axis);
			// The script-side name is "value", while the field is axis_value.
			if (p_name.is("value"))
				EVENT_GOT(p_ev.joy_motion.axis_value);
			return false;
		case InputEvent::JOYSTICK_BUTTON:
			if (p_name.is("button_index"))
				EVENT_GOT(p_ev.joy_button.button_index);
			if (p_name.is("pressed"))
				EVENT_GOT(input_flag(p_ev.joy_button.pressed));
			if (p_name.is("pressure"))
				EVENT_GOT(p_ev.joy_button.pressure);
			return false;
		case InputEvent::SCREEN_TOUCH: {
			const InputEventScreenTouch &t = p_ev.screen_touch;
			if (p_name.is("index"))
				EVENT_GOT(t.index);
			if (p_name.is("x"))
				EVENT_GOT(t.x);
			if (p_name.is("y"))
				EVENT_GOT(t.y);
			if (p_name.is("pos"))
				EVENT_GOT(Vector2(t.x, t.y));
			if (p_name.is("pressed"))
				EVENT_GOT(input_flag(t.pressed));
			return false;
		}
		case InputEvent::SCREEN_DRAG: {
			const InputEventScreenDrag &d = p_ev.screen_drag;
			if (p_name.is("index"))
				EVENT_GOT(d.index);
			if (p_name.is("x"))
				EVENT_GOT(d.x);
			if (p_name.is("y"))
				EVENT_GOT(d.y);
			if (p_name.is("pos"))
				EVENT_GOT(Vector2(d.x, d.y));
			if (p_name.is("relative_x"))
				EVENT_GOT(d.relative_x);
			if (p_name.is("relative_y"))
				EVENT_GOT(d.relative_y);
			if (p_name.is("relative_pos"))
				EVENT_GOT(Vector2(d.relative_x, d.relative_y));
			if (p_name.is("speed_x"))
				EVENT_GOT(d.speed_x);
			if (p_name.is("speed_y"))
				EVENT_GOT(d.speed_y);
			if (p_name.is("speed"))
				EVENT_GOT(Vector2(d.speed_x, d.speed_y));
			return false;
		}
		case InputEvent::ACTION:
			// Gives the numeric action id, not the action's name.
			if (p_name.is("action"))
				EVENT_GOT(p_ev.action.action);
			if (p_name.is("pressed"))
				EVENT_GOT(input_flag(p_ev.action.pressed));
			return false;
		// NONE ends here: it has only type, device and ID.
		default:
			return false;
	}
}

#undef EVENT_GOT

/* Writers of event fields. A number is an INT or a REAL, a truth a BOOL,
 * INT or REAL, a vector a VECTOR2; with p_any set every value is taken and
 * converted. Nothing is written when the value is refused. */
static bool _store(int &r_field, const Variant &p_value, bool p_any) {
	// With p_any false, a BOOL is refused for a number field, just as a text is, and the old
	// content stays.
	if (!p_any && !p_value.is_num())
		return false;
	r_field = p_value;
	return true;
}
static bool _store(uint32_t &r_field, const Variant &p_value, bool p_any) {
	if (!p_any && !p_value.is_num())
		return false;
	r_field = p_value;
	return true;
}
static bool _store(float &r_field, const Variant &p_value, bool p_any) {
	if (!p_any && !p_value.is_num())
		return false;
	r_field = p_value;
	return true;
}
static bool _storeinput_flag(bool &r_field, const Variant &p_value, bool p_any) {
	// Numbers are accepted beside BOOL, unlike the number writers above, which do not take a BOOL
	// in return.
	if (!p_any && !p_value.is_num() && p_value.get_type() != Variant::BOOL)
		return false;
	// booleanize needs this out-argument; acceptance was already settled by the type test above.
	// The assignment stores a real bool, replacing any leftover byte.
	bool valid;
	r_field = p_value.booleanize(valid);
	return true;
}
/* An integer pair: each component truncated toward zero. */
static bool _store_point(int &r_x, int &r_y, const Variant &p_value, bool p_any) {
	if (!p_any && p_value.get_type() != Variant::VECTOR2)
		return false;
	// The value is converted once and both components are written together, so a refused value
	// never leaves half a point. (3.7, -2.2) is stored as 3 and -2.
	Vector2 v = p_value;
	r_x = real_to_int32_wrap(v.x);
	r_y = real_to_int32_wrap(v.y);
	return true;
}
// The float counterpart of _store_point, used for speeds: the same type test, but the fraction is
// kept.
static bool _store_vector(float &r_x, float &r_y, const Variant &p_value, bool p_any) {
	if (!p_any && p_value.get_type() != Variant::VECTOR2)
		return false;
	Vector2 v = p_value;
	r_x = v.x;
	r_y = v.y;
	return true;
}

// Two answers come back: r_done says whether the name was a modifier, the return value whether it
// was written. "shift" with a vector value gives r_done true and false returned, so the caller
// stops there instead of trying the name against its other fields.
template <class K>
static bool _set_modifiers(InputModifierState &r_mod, const K &p_name, const Variant &p_value, bool &r_done) {
	r_done = true;
	if (p_name.is("shift"))
		return _storeinput_flag(r_mod.shift, p_value, false);
	if (p_name.is("alt"))
		return _storeinput_flag(r_mod.alt, p_value, false);
	if (p_name.is("control"))
		return _storeinput_flag(r_mod.control, p_value, false);
	if (p_name.is("meta"))
		return _storeinput_flag(r_mod.meta, p_value, false);
	r_done = false;
	return false;
}

// Returns false both for a name the present kind lacks and for a value that the field refuses; the
// caller cannot tell them apart. Names must stay in step with _get_event_member, or a member could
// be read but not written.
template <class K>
static bool _set_event_member(InputEvent &r_ev, const K &p_name, const Variant &p_value) {
	if (p_name.is("type")) {
		if (!p_value.is_num())
			return false;
		int kind = p_value;
		// Kinds 0 (NONE) to 8 (ACTION) pass; 9, TYPE_MAX itself, is refused. The check precedes
		// the write, so a bad number leaves the event's kind unchanged.
		if (kind < 0 || kind >= InputEvent::TYPE_MAX)
			return false;
		// Reading the new kind's fields before writing them yields old bytes: a KEY event turned
		// into an ACTION has an action id made of the bytes that held the modifier flags.
		r_ev.type = kind; // the fields of the old kind stay as they are
		return true;
	}
	if (p_name.is("device"))
		return _store(r_ev.device, p_value, false);
	if (p_name.is("ID"))
		return _store(r_ev.ID, p_value, false);

	// Left unset here because _set_modifiers assigns it on every path before it is tested.
	bool done;
	switch (r_ev.type) {
		case InputEvent::KEY: {
			InputEventKey &k = r_ev.key;
			bool ok = _set_modifiers(k.mod, p_name, p_value, done);
			if (done)
				return ok;
			if (p_name.is("pressed"))
				return _storeinput_flag(k.pressed, p_value, false);
			if (p_name.is("scancode"))
				return _store(k.scancode, p_value, false);
			if (p_name.is("unicode"))
				return _store(k.unicode, p_value, false);
			if (p_name.is("echo"))
				return _storeinput_flag(k.echo, p_value, false);
			return false;
		}
		case InputEvent::MOUSE_MOTION:
		case InputEvent::MOUSE_BUTTON: {
			const bool motion = r_ev.type == InputEvent::MOUSE_MOTION;
			// Same choice of base as in the reader, but through a mutable reference, so the writes
			// below land in the event itself.
			InputEventMouse &m = motion ? static_cast<InputEventMouse &>(r_ev.mouse_motion) : r_ev.mouse_button;
			bool ok = _set_modifiers(m.mod, p_name, p_value, done);
			if (done)
				return ok;
			if (p_name.is("button_mask"))
				return _store(m.button_mask, p_value, false);
			if (p_name.is("x"))
				return _store(m.x, p_value, false);
			if (p_name.is("y"))
				return _store(m.y, p_value, false);
			// Writes x and y in one step, dropping fractions; "global_pos" is separate and does
			// not follow it.
			if (p_name.is("pos"))
				return _store_point(m.x, m.y, p_value, false);
			if (p_name.is("global_x"))
				return _store(m.global_x, p_value, false);
			if (p_name.is("global_y"))
				return _store(m.global_y, p_value, false);
			if (p_name.is("global_pos"))
				return _store_point(m.global_x, m.global_y, p_value, false);
			// As in the reader, the kind picks the names, so a write cannot put a speed over the
			// bytes of a button index.
			if (motion) {
				InputEventMouseMotion &mm = r_ev.mouse_motion;
				if (p_name.is("relative_x"))
					return _store(mm.relative_x, p_value, false);
				if (p_name.is("relative_y"))
					return _store(mm.relative_y, p_value, false);
				if (p_name.is("relative_pos"))
					return _store_point(mm.relative_x, mm.relative_y, p_value, false);
				if (p_name.is("speed_x"))
					return _store(mm.speed_x, p_value, false);
				if (p_name.is("speed_y"))
					return _store(mm.speed_y, p_value, false);
				if (p_name.is("speed"))
					return _store_vector(mm.speed_x, mm.speed_y, p_value, false);
			} else {
				InputEventMouseButton &mb = r_ev.mouse_button;
				if (p_name.is("button_index"))
					return _store(mb.button_index, p_value, false);
				if (p_name.is("pressed"))
					return _storeinput_flag(mb.pressed, p_value, false);
				if (p_name.is("doubleclick"))
					return _storeinput_flag(mb.doubleclick, p_value, false);
			}
			return false;
		}
		// Joystick fields take numbers only, with no range check: an axis or pressure is stored as
		// converted.
		case InputEvent::JOYSTICK_MOTION:
			if (p_name.is("axis"))
				return _store(r_ev.joy_motion.axis, p_value, false);
			if (p_name.is("value"))
				return _store(r_ev.joy_motion.axis_value, p_value, false);
			return false;
		case InputEvent::JOYSTICK_BUTTON:
			if (p_name.is("button_index"))
				return _store(r_ev.joy_button.button_index, p_value, false);
			if (p_name.is("pressed"))
				return _storeinput_flag(r_ev.joy_button.pressed, p_value, false);
			if (p_name.is("pressure"))
				return _store(r_ev.joy_button.pressure, p_value, false);
			return false;
		// From this kind down to ACTION the helpers get p_any true, so a value of another type is
		// converted instead of refused. For these kinds false can then only mean an unknown name.
		// Index and coordinates thus accept a BOOL, which the mouse fields above refuse.
		case InputEvent::SCREEN_TOUCH: {
			InputEventScreenTouch &t = r_ev.screen_touch;
			if (p_name.is("index"))
				return _store(t.index, p_value, true);
			if (p_name.is("x"))
				return _store(t.x, p_value, true);
			if (p_name.is("y"))
				return _store(t.y, p_value, true);
			if (p_name.is("pos"))
				return _store_point(t.x, t.y, p_value, true);
			if (p_name.is("pressed"))
				return _storeinput_flag(t.pressed, p_value, true);
			return false;
		}
		case InputEvent::SCREEN_DRAG: {
			InputEventScreenDrag &d = r_ev.screen_drag;
			if (p_name.is("index"))
				return _store(d.index, p_value, true);
			if (p_name.is("x"))
				return _store(d.x, p_value, true);
			if (p_name.is("y"))
				return _store(d.y, p_value, true);
			if (p_name.is("pos"))
				return _store_point(d.x, d.y, p_value, true);
			if (p_name.is("relative_x"))
				return _store(d.relative_x, p_value, true);
			if (p_name.is("relative_y"))
				return _store(d.relative_y, p_value, true);
			// Movement is kept as whole numbers, the speed further down as floats, so the two
			// pairs need different helpers.
			if (p_name.is("relative_pos"))
				return _store_point(d.relative_x, d.relative_y, p_value, true);
			if (p_name.is("speed_x"))
				return _store(d.speed_x, p_value, true);
			if (p_name.is("speed_y"))
				return _store(d.speed_y, p_value, true);
			if (p_name.is("speed"))
				return _store_vector(d.speed_x, d.speed_y, p_value, true);
			return false;
		}
		case InputEvent::ACTION:
			// Stores an id directly and does not look up a name; InputEvent::set_as_action is the
			// way from a name to an id.
			if (p_name.is("action"))
				return _store(r_ev.action.action, p_value, true);
			if (p_name.is("pressed"))
				return _storeinput_flag(r_ev.action.pressed, p_value, true);
			return false;
		// An event of kind NONE accepts only the three common names; its type has to be set before
		// any payload can be written.
		default:
			return false;
	}
}

#endif // INPUT_EVENT_MEMBERS_H
