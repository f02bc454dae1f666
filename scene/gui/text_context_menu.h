/* What the text fields share: the word-character class of their word moves
 * and lookups, the filling of their context menu (cut, copy, paste, a
 * separator, select all, clear, a separator, undo; empty texts), whose
 * "item_pressed" reaches the field's "menu_option", and the caret blink
 * driven by the field's blink timer. The ids are the fields' MENU_
 * constants, which have the same values in each of them. */
#ifndef TEXT_CONTEXT_MENU_H
#define TEXT_CONTEXT_MENU_H

#include "core/os/keyboard.h"
#include "core/ustring.h"
#include "scene/gui/control.h"
#include "scene/gui/popup_menu.h"
#include "scene/main/timer.h"

namespace text_context_menu {

enum Id : int {
	CUT,
	COPY,
	PASTE,
	CLEAR,
	SELECT_ALL,
	UNDO,
};

inline void fill(PopupMenu *p_menu, Object *p_field) {
	p_menu->add_item("", CUT, KEY_MASK_CMD | KEY_X);
	p_menu->add_item("", COPY, KEY_MASK_CMD | KEY_C);
	p_menu->add_item("", PASTE, KEY_MASK_CMD | KEY_V);
	p_menu->add_separator();
	p_menu->add_item("", SELECT_ALL, KEY_MASK_CMD | KEY_A);
	p_menu->add_item("", CLEAR);
	p_menu->add_separator();
	p_menu->add_item("", UNDO, KEY_MASK_CMD | KEY_Z);
	p_menu->connect("item_pressed", p_field, "menu_option");
}

/* An ASCII letter, an ASCII digit or the underscore. */
inline bool is_word_char(CharType p_char) {
	return (p_char >= 'a' && p_char <= 'z') || (p_char >= 'A' && p_char <= 'Z') || (p_char >= '0' && p_char <= '9') || p_char == '_';
}

/* The caret blink of a field: its timer, whether blinking is on, whether
 * the caret is in its visible phase and whether the window has the focus. */
struct CaretBlink {
	Timer *timer = nullptr;
	bool enabled = false;
	bool draw_caret = true;
	bool window_has_focus = true;

	/* Makes the field's blink timer: 0.65 s, its timeout calling p_toggle. */
	void attach(Control *p_field, const StringName &p_toggle) {
		timer = memnew(Timer);
		p_field->add_child(timer);
		timer->set_wait_time(0.65);
		timer->connect("timeout", p_field, p_toggle);
	}
	/* The timer runs while blinking is on, focused or not; the caret shows. */
	void set_enabled(bool p_enabled) {
		enabled = p_enabled;
		if (p_enabled)
			timer->start();
		else
			timer->stop();
		draw_caret = true;
	}
	void set_speed(float p_speed) {
		ERR_FAIL_COND(p_speed <= 0);
		timer->set_wait_time(p_speed);
	}
	float get_speed() const { return timer->get_wait_time(); }
	/* The timer's timeout: the other phase, shown only where it can be seen. */
	void toggle(Control *p_field) {
		draw_caret = !draw_caret;
		if (p_field->is_visible() && p_field->has_focus() && window_has_focus)
			p_field->update();
	}
	/* After a key: a full visible period from now. */
	void reset(Control *p_field) {
		if (!enabled)
			return;
		timer->stop();
		timer->start();
		draw_caret = true;
		p_field->update();
	}
	/* The window gained or lost the focus: the caret shows or hides with it. */
	void window_focus(Control *p_field, bool p_in) {
		window_has_focus = p_in;
		draw_caret = p_in;
		p_field->update();
	}
	/* The field gained the focus: a caret that does not blink shows. */
	void focus_enter() {
		if (!enabled)
			draw_caret = true;
	}
};

} // namespace text_context_menu

#endif // TEXT_CONTEXT_MENU_H
