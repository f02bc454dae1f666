/* ShortCut: a shareable resource holding one input event, answering whether
 * another event is the same shortcut (kind and that kind's identifying
 * fields; never the device, the pressed or the echo flag) and how to show
 * it. A new shortcut holds an event of kind NONE and is not valid. */
#ifndef SHORTCUT_H
#define SHORTCUT_H

#include "core/os/input_event.h"
#include "core/resource.h"

class ShortCut : public Resource {
	OBJ_TYPE(ShortCut, Resource);

	InputEvent shortcut;

protected:
	static void _bind_methods();

public:
	void set_shortcut(const InputEvent &p_shortcut);
	InputEvent get_shortcut() const { return shortcut; }
	bool is_valid() const { return shortcut.type != InputEvent::NONE; }
	/* Inline: menus and buttons test every unhandled event against theirs. */
	bool is_shortcut(const InputEvent &p_event) const {
		if (p_event.type != shortcut.type)
			return false;
		switch (shortcut.type) {
			case InputEvent::KEY: {
				const InputEventKey &a = shortcut.key;
				const InputEventKey &b = p_event.key;
				return a.scancode == b.scancode && a.mod.shift == b.mod.shift && a.mod.alt == b.mod.alt &&
				        a.mod.control == b.mod.control && a.mod.meta == b.mod.meta;
			}
			case InputEvent::MOUSE_BUTTON: return shortcut.mouse_button.button_index == p_event.mouse_button.button_index;
			case InputEvent::JOYSTICK_MOTION:
				return shortcut.joy_motion.axis == p_event.joy_motion.axis &&
				        (shortcut.joy_motion.axis_value < 0) == (p_event.joy_motion.axis_value < 0);
			case InputEvent::JOYSTICK_BUTTON: return shortcut.joy_button.button_index == p_event.joy_button.button_index;
			default: return false;
		}
	}
	String get_as_text() const;

	ShortCut() {}
};

#endif // SHORTCUT_H
