/* ShortCut matching and its display text. The fixed words of the text go
 * through the interface translation one by one; separators and numbers do not. */
#include "scene/gui/shortcut.h"

#include "core/object_type_db.h"
#include "core/os/keyboard.h"

void ShortCut::set_shortcut(const InputEvent &p_shortcut) {
	shortcut = p_shortcut;
	emit_changed();
}

String ShortCut::get_as_text() const {
	switch (shortcut.type) {
		case InputEvent::NONE: return "None";
		case InputEvent::KEY: {
			String text;
			if (shortcut.key.mod.shift)
				text += RTR("Shift+");
			if (shortcut.key.mod.alt)
				text += RTR("Alt+");
			if (shortcut.key.mod.control)
				text += RTR("Ctrl+");
			if (shortcut.key.mod.meta)
				text += RTR("Meta+");
			return text + keycode_get_string(shortcut.key.scancode).capitalize();
		}
		case InputEvent::MOUSE_BUTTON: {
			static const char *names[] = { "Left Button.", "Right Button.", "Middle Button.", "Wheel Up.", "Wheel Down." };
			const int index = shortcut.mouse_button.button_index;
			String text = RTR("Device") + " " + itos(shortcut.device) + ", ";
			if (index >= 1 && index <= 5)
				return text + RTR(names[index - 1]);
			return text + RTR("Button") + " " + itos(index) + ".";
		}
		case InputEvent::JOYSTICK_MOTION:
			return RTR("Device") + " " + itos(shortcut.device) + ", " + RTR("Axis") + " " + itos(shortcut.joy_motion.axis) + ".";
		case InputEvent::JOYSTICK_BUTTON:
			return RTR("Device") + " " + itos(shortcut.device) + ", " + RTR("Button") + " " + itos(shortcut.joy_button.button_index) + ".";
		default: return String();
	}
}

void ShortCut::_bind_methods() {
	typedef ObjectTypeDB DB;
	DB::bind_method("set_shortcut", &ShortCut::set_shortcut);
	DB::bind_method("get_shortcut", &ShortCut::get_shortcut);
	DB::bind_method("is_valid", &ShortCut::is_valid);
	DB::bind_method("is_shortcut", &ShortCut::is_shortcut);
	DB::bind_method("get_as_text", &ShortCut::get_as_text);
	DB::add_property("ShortCut", PropertyInfo(Variant::INPUT_EVENT, "shortcut"), "set_shortcut", "get_shortcut");
}
