/* The property lists of values: the members a type answers by name, in
 * order, and an input event's by its kind. */
#include "core/variant.h"

#include <cstring>

#include "core/core_string_names.h"
#include "core/image.h"
#include "core/math/real_to_int.h"
#include "core/object.h"
#include "core/os/input_event.h"
#include "core/variant_operators.h"

/* --------------------------------------------------------- property lists */

static void _add_properties(List<PropertyInfo> *p_list, Variant::Type p_type, std::initializer_list<const char *> p_names) {
	// Appends behind whatever the list already holds, so the order of the calls, and of the names
	// inside the braces, is the order of the listing.
	for (const char *name : p_names)
		p_list->push_back(PropertyInfo(p_type, name));
}

// Builds the list in three steps: the members common to all kinds, the modifier keys, then the
// kind's own members. A KEY event gets 3 + 4 + 4 = 11 entries, from type to unicode.
static void _add_event_properties(const InputEvent &p_ev, List<PropertyInfo> *p_list) {
	_add_properties(p_list, Variant::INT, { "type", "device", "ID" });
	// The modifiers have a switch of their own because three kinds share them and they must come
	// before the members of the second switch. The joystick and screen kinds pass through with
	// nothing added.
	switch (p_ev.type) {
		case InputEvent::KEY:
		case InputEvent::MOUSE_MOTION:
		case InputEvent::MOUSE_BUTTON:
			_add_properties(p_list, Variant::BOOL, { "shift", "alt", "control", "meta" });
			break;
		default:
			break;
	}
	switch (p_ev.type) {
		case InputEvent::KEY:
			_add_properties(p_list, Variant::BOOL, { "pressed", "echo" });
			_add_properties(p_list, Variant::INT, { "scancode", "unicode" });
			break;
		case InputEvent::MOUSE_MOTION:
		case InputEvent::MOUSE_BUTTON:
			// One call declares one type, so a run of mixed types is split wherever the type
			// changes; merging the two INT calls would move global_x and global_y ahead of pos.
			_add_properties(p_list, Variant::INT, { "button_mask", "x", "y" });
			_add_properties(p_list, Variant::VECTOR2, { "pos" });
			_add_properties(p_list, Variant::INT, { "global_x", "global_y" });
			_add_properties(p_list, Variant::VECTOR2, { "global_pos" });
			// Both mouse kinds have 14 entries by now. Motion adds 6 more for 20 in all, a button
			// 3 more for 17.
			if (p_ev.type == InputEvent::MOUSE_MOTION) {
				_add_properties(p_list, Variant::INT, { "relative_x", "relative_y" });
				_add_properties(p_list, Variant::VECTOR2, { "relative_pos" });
				_add_properties(p_list, Variant::REAL, { "speed_x", "speed_y" });
				_add_properties(p_list, Variant::VECTOR2, { "speed" });
			} else {
				_add_properties(p_list, Variant::INT, { "button_index" });
				_add_properties(p_list, Variant::BOOL, { "pressed", "doubleclick" });
			}
			break;
		case InputEvent::JOYSTICK_MOTION:
			_add_properties(p_list, Variant::INT, { "axis" });
			_add_properties(p_list, Variant::REAL, { "value" });
			break;
		case InputEvent::JOYSTICK_BUTTON:
			_add_properties(p_list, Variant::INT, { "button_index" });
			_add_properties(p_list, Variant::BOOL, { "pressed" });
			_add_properties(p_list, Variant::REAL, { "pressure" });
			break;
		case InputEvent::SCREEN_TOUCH:
		case InputEvent::SCREEN_DRAG:
			_add_properties(p_list, Variant::INT, { "index" });
			// Declared as reals although get answers integers.
			_add_properties(p_list, Variant::REAL, { "x", "y" });
			_add_properties(p_list, Variant::VECTOR2, { "pos" });
			// A touch ends with 8 entries, a drag with 13: pressed belongs to the touch alone, the
			// relative and speed members to the drag alone.
			if (p_ev.type == InputEvent::SCREEN_TOUCH) {
				_add_properties(p_list, Variant::BOOL, { "pressed" });
			} else {
				_add_properties(p_list, Variant::REAL, { "relative_x", "relative_y" });
				_add_properties(p_list, Variant::VECTOR2, { "relative_pos" });
				_add_properties(p_list, Variant::REAL, { "speed_x", "speed_y" });
				_add_properties(p_list, Variant::VECTOR2, { "speed" });
			}
			break;
		default:
			break; // NONE and ACTION list only the common three
	}
}

// Adds to p_list without clearing it. For most types the names are fixed by the type alone; an
// object, an input event and a dictionary are asked for theirs, so two values of one such type can
// list differently.
void Variant::get_property_list(List<PropertyInfo> *p_list) const {
	switch (type) {
		case VECTOR2:
			_add_properties(p_list, REAL, { "x", "y", "width", "height" });
			break;
		case RECT2:
			_add_properties(p_list, VECTOR2, { "pos", "size", "end" });
			break;
		case VECTOR3:
			_add_properties(p_list, REAL, { "x", "y", "z" });
			break;
		case MATRIX32:
			_add_properties(p_list, VECTOR2, { "x", "y", "o" });
			break;
		case PLANE:
			_add_properties(p_list, VECTOR3, { "normal" });
			_add_properties(p_list, REAL, { "x", "y", "z", "d" });
			break;
		case QUAT:
			_add_properties(p_list, REAL, { "x", "y", "z", "w" });
			break;
		case _AABB:
			_add_properties(p_list, VECTOR3, { "pos", "size", "end" });
			break;
		case MATRIX3:
			_add_properties(p_list, VECTOR3, { "x", "y", "z" });
			break;
		case TRANSFORM:
			_add_properties(p_list, MATRIX3, { "basis" });
			_add_properties(p_list, VECTOR3, { "origin" });
			break;
		case COLOR:
			_add_properties(p_list, REAL, { "r", "g", "b", "a", "h", "s", "v" });
			_add_properties(p_list, INT, { "r8", "g8", "b8", "a8" });
			break;
		case OBJECT: {
			// When no live object comes back, the list stays as it was.
			Object *obj = _get_live_object();
			if (obj)
				obj->get_property_list(p_list, false);
			break;
		}
		case INPUT_EVENT:
			_add_event_properties(*_data._input_event, p_list);
			break;
		case DICTIONARY: {
			List<Variant> keys;
			_get<Dictionary>()->get_key_list(&keys);
			for (const List<Variant>::Element *E = keys.front(); E; E = E->next()) {
				// The type test must come first, since the next line reads the key as a String.
				// Keys of other types are left out, and values are not looked at: { "hp": 10, 3:
				// "x" } lists only hp, declared as STRING.
				if (E->get().type == STRING)
					p_list->push_back(PropertyInfo(STRING, *E->get()._get<String>()));
			}
			break;
		}
		default:
			break; // scalars, text, paths, ids, images and the arrays have no members
	}
}
