/* What the text fields share: the word-character class of their word moves
 * and lookups, and the filling of their context menu (cut, copy, paste, a
 * separator, select all, clear, a separator, undo; empty texts), whose
 * "item_pressed" reaches the field's "menu_option". The ids are the fields'
 * MENU_ constants, which have the same values in each of them. */
#ifndef TEXT_CONTEXT_MENU_H
#define TEXT_CONTEXT_MENU_H

#include "core/os/keyboard.h"
#include "core/ustring.h"
#include "scene/gui/popup_menu.h"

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

} // namespace text_context_menu

#endif // TEXT_CONTEXT_MENU_H
