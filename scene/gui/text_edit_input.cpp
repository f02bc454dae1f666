#include "scene/gui/text_edit.h"

#include "core/os/os.h"
#include "scene/gui/popup_menu.h"

/* The clipboard and the context menu. */

void TextEdit::copy() {
	if (!selection.active)
		return;
	OS::get_singleton()->set_clipboard(get_selection_text());
	cut_copy_line = false;
}

void TextEdit::cut() {
	if (!selection.active)
		return;
	copy();
	cursor_set_line(selection.from_line, true);
	cursor_set_column(selection.from_column, true);
	_remove_text(selection.from_line, selection.from_column, selection.to_line, selection.to_column);
	selection.mode = SELECTION_MODE_NONE;
	deselect();
}

void TextEdit::paste() {
	insert_text_at_cursor(OS::get_singleton()->get_clipboard());
}

void TextEdit::menu_option(int p_option) {
	switch (p_option) {
		case MENU_CUT:
			if (!readonly)
				cut();
			break;
		case MENU_COPY:
			copy();
			break;
		case MENU_PASTE:
			if (!readonly)
				paste();
			break;
		case MENU_CLEAR:
			if (!readonly)
				clear();
			break;
		case MENU_SELECT_ALL:
			select_all();
			break;
		case MENU_UNDO:
			undo();
			break;
		default:
			break;
	}
}

void TextEdit::_input_event(const InputEvent &p_event) {
	(void)p_event;
}

void TextEdit::backspace_at_cursor() {
}

void TextEdit::indent_selection_right() {
}

void TextEdit::indent_selection_left() {
}
