/* TextEdit's input: mouse motion, buttons and keys turned into caret moves,
 * selections, edits, clipboard transfers, completion steps and the context
 * menu, and the editing operations only input reaches. Mouse events are
 * never accepted; a key is accepted only where a rule takes it, so keys no
 * rule takes travel on to the parents. Every text change goes through the
 * recording primitives, never the line store. */
#include "scene/gui/text_edit.h"

#include "core/os/keyboard.h"
#include "core/os/os.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/scroll_bar.h"
#include "scene/gui/text_context_menu.h"
#include "scene/main/timer.h"
#include "scene/main/viewport.h"

using text_context_menu::is_word_char;

namespace {

/* A keypad key typing no character (number lock off) acts as the key beside it. */
uint32_t keypad_as_key(uint32_t p_scancode, uint32_t p_unicode) {
	// A non-zero character means number lock is on, so the key keeps its code and is typed as
	// text: keypad 4 with '4' stays as it is, keypad 4 with 0 becomes KEY_LEFT.
	if (p_unicode != 0)
		return p_scancode;
	switch (p_scancode) {
		case KEY_KP_4: return KEY_LEFT;
		case KEY_KP_6: return KEY_RIGHT;
		case KEY_KP_8: return KEY_UP;
		case KEY_KP_2: return KEY_DOWN;
		case KEY_KP_9: return KEY_PAGEUP;
		case KEY_KP_3: return KEY_PAGEDOWN;
		case KEY_KP_7: return KEY_HOME;
		case KEY_KP_1: return KEY_END;
		default: return p_scancode;
	}
}

bool is_blank(CharType p_char) {
	return p_char == ' ' || p_char == '\t';
}

/* From column p_column: left over non-word characters, then over word characters. */
int word_start_before(const String &p_line, int p_column) {
	// In "ab cd  " from column 7 the first loop skips the blanks to 5 and the second walks over
	// "cd" to 3. With no word to the left the result is 0. p_column must not exceed the line's
	// length, since s[c - 1] is read unchecked.
	const CharType *s = p_line.c_str();
	int c = p_column;
	while (c > 0 && !is_word_char(s[c - 1]))
		c--;
	while (c > 0 && is_word_char(s[c - 1]))
		c--;
	return c;
}

// Mirror of word_start_before: the result is the column after the next word's last character, or
// the line's length when no word follows. In "ab  cd", column 2 gives 6.
int word_end_after(const String &p_line, int p_column) {
	const CharType *s = p_line.c_str();
	const int n = p_line.length();
	int c = p_column;
	while (c < n && !is_word_char(s[c]))
		c++;
	while (c < n && is_word_char(s[c]))
		c++;
	return c;
}

} // namespace

void TextEdit::_input_event(const InputEvent &p_event) {
	switch (p_event.type) {
		case InputEvent::MOUSE_MOTION:
			_input_mouse_motion(p_event.mouse_motion);
			break;
		case InputEvent::MOUSE_BUTTON:
			_input_mouse_button(p_event.mouse_button);
			break;
		case InputEvent::KEY:
			// A key may change the text beside a selection it keeps (Enter
			// types a line break and leaves the selection): the caret and the
			// selection are kept inside the text on both sides of the key.
			_fit_positions_to_text();
			_input_key(p_event.key);
			_fit_positions_to_text();
			break;
		default:
			break;
	}
}

/* The mouse. */

void TextEdit::_input_mouse_motion(const InputEventMouseMotion &p_motion) {
	if (select_identifiers_enabled) {
		if (p_motion.mod.control && p_motion.button_mask == 0) {
			const String word = get_word_at_pos(Vector2(p_motion.x, p_motion.y));
			// Motion events arrive in streams, so a redraw is asked for only when the word under
			// the pointer changes.
			if (word != highlighted_word) {
				highlighted_word = word;
				update();
			}
		} else if (!highlighted_word.empty()) {
			highlighted_word = "";
			update();
		}
	}
	// Selecting by drag needs the mode that a left click sets. An unmodified arrow key that drops
	// a selection resets it to none, which also ends a drag still being held.
	if (!(p_motion.button_mask & BUTTON_MASK_LEFT) || selection.mode == SELECTION_MODE_NONE)
		return;
	// While something is being dragged and dropped, the motion belongs to that drag and must not
	// change the selection.
	if (get_viewport() && get_viewport()->gui_get_drag_data().get_type() != Variant::NIL)
		return;
	_reset_caret_blink_timer();
	int row = 0, col = 0;
	_get_mouse_pos(Point2i(p_motion.x, p_motion.y), row, col);
	// The anchor stays where the click put it and only the other end follows the pointer, so the
	// drag can cross the anchor in either direction.
	select(selection.anchor_line, selection.anchor_column, row, col);
	cursor_set_line(row, true);
	cursor_set_column(col, true);
	update();
	click_select_timer->start();
}

void TextEdit::_select_completion(int p_index) {
	const int count = completion_options.size();
	// The upper limit is applied before the lower one, so an empty list gives -1 and then 0, and
	// the test further down leaves completion_current alone. Callers may pass any index: with 5
	// options, 3 + 7 becomes 4 and 2 - 7 becomes 0.
	if (p_index >= count)
		p_index = count - 1;
	if (p_index < 0)
		p_index = 0;
	completion_index = p_index;
	if (p_index < count)
		completion_current = completion_options[p_index];
	update();
}

void TextEdit::_input_mouse_button(const InputEventMouseButton &p_button) {
	const float bx = float(p_button.x), by = float(p_button.y);
	// Inside the open list's rectangle every button event ends in this block, releases included,
	// so a click on an option never moves the caret in the text underneath.
	if (completion_active && bx >= float(completion_rect.x) && bx < float(completion_rect.x + completion_rect.width) && by >= float(completion_rect.y) && by < float(completion_rect.y + completion_rect.height)) {
		if (!p_button.pressed)
			return;
		switch (p_button.button_index) {
			case BUTTON_WHEEL_UP:
				if (completion_index > 0)
					_select_completion(completion_index - 1);
				break;
			case BUTTON_WHEEL_DOWN:
				if (completion_index < completion_options.size() - 1)
					_select_completion(completion_index + 1);
				break;
			case BUTTON_LEFT:
				// Rows are counted from the top of the list, then the first visible option is
				// added: 40 pixels down with 20 pixel rows and an offset of 3 picks option 5. MAX
				// prevents a division by zero, and an index past the last option is limited by
				// _select_completion.
				_select_completion((p_button.y - completion_rect.y) / MAX(get_row_height(), 1) + completion_line_ofs);
				// The click has already made the option current, so confirming takes the option
				// under the pointer.
				if (p_button.doubleclick)
					_confirm_completion();
				break;
			default:
				break;
		}
		return;
	}

	_cancel_completion();
	_cancel_code_hint();
	if (!p_button.pressed) {
		if (p_button.button_index == BUTTON_LEFT)
			click_select_timer->stop();
		notification(NOTIFICATION_FOCUS_ENTER);
		return;
	}
	switch (p_button.button_index) {
		case BUTTON_WHEEL_UP:
			if (!p_button.mod.control)
				v_scroll->set_val(v_scroll->get_val() - 3);
			break;
		case BUTTON_WHEEL_DOWN:
			if (!p_button.mod.control)
				v_scroll->set_val(v_scroll->get_val() + 3);
			break;
		case BUTTON_WHEEL_LEFT:
			h_scroll->set_val(h_scroll->get_val() - 3);
			break;
		case BUTTON_WHEEL_RIGHT:
			h_scroll->set_val(h_scroll->get_val() + 3);
			break;
		case BUTTON_LEFT:
			_input_left_click(p_button);
			break;
		case BUTTON_RIGHT:
			if (context_menu_enabled) {
				menu->set_pos(get_global_transform().xform(get_local_mouse_pos()));
				menu->set_size(Vector2(1, 1));
				menu->popup();
				grab_focus();
			}
			break;
		default:
			break;
	}
}

void TextEdit::_input_left_click(const InputEventMouseButton &p_button) {
	_reset_caret_blink_timer();
	int row = 0, col = 0;
	_get_mouse_pos(Point2i(p_button.x, p_button.y), row, col);

	// highlighted_word was filled by an earlier motion or by the control key itself. The lookup
	// returns before the caret or the selection is touched.
	if (p_button.mod.control && !highlighted_word.empty()) {
		emit_signal("symbol_lookup", highlighted_word, row, col);
		return;
	}
	if (draw_breakpoint_gutter) {
		const int g = int(cache.style_normal->get_margin(MARGIN_LEFT));
		// With a margin of 4 and a gutter 10 wide, x from 5 to 17 toggles the breakpoint. The
		// return keeps the caret where it was.
		if (p_button.x > g && p_button.x <= g + cache.breakpoint_gutter_width + 3) {
			set_line_as_breakpoint(row, !is_line_set_as_breakpoint(row));
			emit_signal("breakpoint_toggled", row);
			return;
		}
	}

	// Taken before the caret moves: a shift click uses this position as its anchor, and the triple
	// click test compares its line.
	const int prev_line = cursor.line, prev_column = cursor.column;
	cursor_set_line(row, true);
	cursor_set_column(col, true);

	// A shift click that leaves the caret in place goes to the other branch and acts as a plain
	// click, which drops the selection.
	if (p_button.mod.shift && (cursor.line != prev_line || cursor.column != prev_column)) {
		if (!selection.active) {
			selection.active = true;
			selection.mode = SELECTION_MODE_POINTER;
			selection.from_line = prev_line;
			selection.from_column = prev_column;
			selection.to_line = cursor.line;
			selection.to_column = cursor.column;
			const bool before = selection.to_line < selection.from_line || (selection.to_line == selection.from_line && selection.to_column < selection.from_column);
			if (before) {
				SWAP(selection.from_line, selection.to_line);
				SWAP(selection.from_column, selection.to_column);
			}
			selection.left_to_right = !before;
			selection.anchor_line = prev_line;
			selection.anchor_column = prev_column;
		} else if (cursor.line < selection.anchor_line || (cursor.line == selection.anchor_line && cursor.column < selection.anchor_column)) {
			// The click is before the anchor. If the selection ran to the right, its start was the
			// anchor and now becomes its end: anchor 4 with 4 to 9 selected, clicked at 1, turns
			// into 1 to 4.
			if (selection.left_to_right) {
				selection.left_to_right = false;
				selection.to_line = selection.from_line;
				selection.to_column = selection.from_column;
			}
			selection.from_line = cursor.line;
			selection.from_column = cursor.column;
		} else if (cursor.line > selection.anchor_line || cursor.column > selection.anchor_column) {
			// Mirror case, after the anchor. The branch above has already taken earlier lines and
			// smaller columns on the anchor's line, so a larger column here can only be on that
			// same line.
			if (!selection.left_to_right) {
				selection.left_to_right = true;
				selection.from_line = selection.to_line;
				selection.from_column = selection.to_column;
			}
			selection.to_line = cursor.line;
			selection.to_column = cursor.column;
		} else {
			// The click landed exactly on the anchor, which leaves nothing between the two ends.
			selection.active = false;
		}
		update();
	} else {
		// A plain click selects nothing yet. It records the anchor and the pointer mode that
		// _input_mouse_motion needs to start selecting.
		selection.active = false;
		selection.mode = SELECTION_MODE_POINTER;
		selection.anchor_line = row;
		selection.anchor_column = col;
	}

	// A click is a triple click only after a double click: last_dblclk is 0
	// before the first one, and ticks near the start of the process would
	// otherwise make the very first clicks select whole lines.
	const uint64_t now = OS::get_singleton()->get_ticks_msec();
	const String &line = text[cursor.line];
	if (!p_button.doubleclick) {
		// The third press arrives without the double click flag. After a double click at 5000 ms,
		// a press at 5400 on the same line selects the whole line, one at 5600 does not.
		if (last_dblclk != 0 && now - last_dblclk < 600 && cursor.line == prev_line) {
			select(cursor.line, 0, cursor.line, line.length());
			selection.anchor_column = 0;
			// Cleared so that a fourth quick click counts as a plain one.
			last_dblclk = 0;
		}
	} else if (line.length() > 0) {
		int begin = 0, end = 0;
		if (_get_word_span(line, cursor.column, begin, end)) {
			select(cursor.line, begin, cursor.line, end);
			// Dragging on after the double click then extends from the start of the word, not from
			// its middle.
			selection.anchor_column = begin;
		}
		// Set even if no word was found at the caret, so a third click still selects the line. An
		// empty line never gets here.
		last_dblclk = now;
	}
	update();
}

/* The keys. */

bool TextEdit::_input_completion_key(const InputEventKey &p_key) {
	// True means the key was used up by the list. False makes _input_key close the list and handle
	// the key as ordinary editing.
	const int count = completion_options.size();
	if (!p_key.mod.alt) {
		switch (p_key.scancode) {
			case KEY_UP:
				// At the first option the key is still accepted, so the caret does not move under
				// the open list. KEY_DOWN does the same at the last one.
				if (completion_index > 0)
					_select_completion(completion_index - 1);
				accept_event();
				return true;
			case KEY_DOWN:
				if (completion_index < count - 1)
					_select_completion(completion_index + 1);
				accept_event();
				return true;
			case KEY_PAGEUP:
				_select_completion(completion_index - get_constant("completion_lines", "TextEdit"));
				accept_event();
				return true;
			case KEY_PAGEDOWN:
				_select_completion(completion_index + get_constant("completion_lines", "TextEdit"));
				accept_event();
				return true;
			case KEY_HOME:
				// On the first option Home is not taken: having no character to type it ends in
				// false, the list closes and the caret moves instead. End works alike on the last
				// option.
				if (completion_index > 0) {
					_select_completion(0);
					accept_event();
					return true;
				}
				break;
			case KEY_END:
				if (completion_index < count - 1) {
					_select_completion(count - 1);
					accept_event();
					return true;
				}
				break;
			case KEY_RETURN:
			case KEY_ENTER:
			case KEY_TAB:
				_confirm_completion();
				accept_event();
				return true;
			case KEY_BACKSPACE:
				_reset_caret_blink_timer();
				// The text really changes here, so the candidates are worked out again for what is
				// left before the caret.
				backspace_at_cursor();
				_update_completion_candidates();
				accept_event();
				return true;
			// Taken so that pressing shift for a capital letter does not close the list.
			case KEY_SHIFT:
				accept_event();
				return true;
			default:
				break;
		}
	}
	// A space or a control character ends the completion, and the normal path then handles it.
	// Anything above 32 is typed here and the list is updated.
	if (p_key.unicode <= 32)
		return false;
	_reset_caret_blink_timer();
	if (insert_mode) {
		begin_complex_operation();
		// At the end of a line there is no character to overwrite, so the line break stays and the
		// text only grows.
		if (cursor.column < text[cursor.line].length())
			_remove_text(cursor.line, cursor.column, cursor.line, cursor.column + 1);
	}
	_insert_text_at_cursor(String::chr(CharType(p_key.unicode)));
	if (insert_mode)
		end_complex_operation();
	_update_completion_candidates();
	accept_event();
	return true;
}

void TextEdit::_remove_selection_for_key(bool p_group) {
	// With p_group the operation is left open on return, so that the character typed next shares
	// one undo step with the removal. The caller must remember this and see that it is closed.
	if (p_group)
		begin_complex_operation();
	// The range is copied and the selection switched off first, so no active selection covers text
	// that is being removed.
	const Selection s = selection;
	selection.active = false;
	update();
	_remove_text(s.from_line, s.from_column, s.to_line, s.to_column);
	cursor_set_line(s.from_line, true);
	cursor_set_column(s.from_column, true);
	update();
}

// The key is taken by value because its scancode and modifiers are rewritten below; the caller's
// event stays as it was.
void TextEdit::_input_key(InputEventKey p_key) {
	if (p_key.scancode == KEY_CONTROL && select_identifiers_enabled) {
		if (!p_key.pressed) {
			highlighted_word = "";
			update();
			return;
		}
		highlighted_word = get_word_at_pos(get_local_mouse_pos());
		update();
	}
	if (!p_key.pressed)
		return;

	if (completion_active) {
		if (readonly)
			return;
		// Shortcuts are not for the list: it closes and the key goes on to act on the text.
		if (p_key.mod.control || p_key.mod.meta)
			_cancel_completion();
		else if (_input_completion_key(p_key))
			return;
		else
			_cancel_completion();
	}

	InputModifierState &mod = p_key.mod;
	// Control with Insert becomes control with C, and shift with Insert becomes control with V, so
	// that the later switches need only one rule for each.
	if (p_key.scancode == KEY_INSERT && mod.control && !mod.shift && !mod.alt && !mod.meta) {
		p_key.scancode = KEY_C;
	} else if (p_key.scancode == KEY_INSERT && mod.shift && !mod.control && !mod.alt && !mod.meta) {
		p_key.scancode = KEY_V;
		mod.control = true;
		mod.shift = false;
		// Without a selection the paste is done at once. With one, the rewritten key travels on as
		// control with V, whose paste() replaces the selection.
		if (!selection.active) {
			if (!readonly)
				paste();
			accept_event();
			return;
		}
	}
	if (!mod.control)
		_reset_caret_blink_timer();
	// This must come before the selection switch, so that a keypad arrow drops a selection just as
	// the real arrow does.
	p_key.scancode = keypad_as_key(p_key.scancode, p_key.unicode);

	// Remembered now because the removal below clears selection.active, while _input_typed still
	// has to know that a selection was there.
	const bool had_selection = selection.active;
	bool group_open = false;
	if (had_selection) {
		if (readonly)
			return;
		switch (p_key.scancode) {
			// With a selection Tab shifts the selected lines instead of replacing them with a tab
			// character.
			case KEY_TAB:
				if (mod.shift)
					indent_selection_left();
				else
					indent_selection_right();
				accept_event();
				return;
			case KEY_X:
			case KEY_C:
				// Only control with X or C needs the selection intact for cut() or copy(). As
				// plain letters they replace it.
				if (!mod.control || mod.shift || mod.alt) {
					_remove_selection_for_key(true);
					group_open = true;
				}
				break;
			case KEY_DELETE:
				// Shift with Delete keeps the selection and goes on to cut() in _input_main_key.
				// With control or alt added it does nothing.
				if (!mod.shift) {
					accept_event();
					_remove_selection_for_key(false);
					return;
				}
				if (mod.control || mod.alt)
					return;
				break;
			case KEY_BACKSPACE:
				// Any modifiers are ignored here; deleting by word applies only when nothing is
				// selected.
				accept_event();
				_remove_selection_for_key(false);
				return;
			case KEY_LEFT:
			case KEY_RIGHT:
			case KEY_UP:
			case KEY_DOWN:
			case KEY_PAGEUP:
			case KEY_PAGEDOWN:
			case KEY_HOME:
			case KEY_END:
				// The caret then moves from where it stands. With shift held the selection is
				// kept, so that the movement can extend it.
				if (!mod.control && !mod.shift && !mod.alt) {
					selection.active = false;
					selection.mode = SELECTION_MODE_NONE;
					update();
				}
				break;
			default:
				// The modifier test keeps the selection for shortcuts such as control with V,
				// which handle it themselves.
				if (p_key.unicode >= 32 && !mod.control && !mod.alt && !mod.meta) {
					_remove_selection_for_key(true);
					group_open = true;
				}
				break;
		}
	}

	_input_main_key(p_key, had_selection, group_open);
	// A key that removed the selection and then typed nothing (command and
	// shift with X or C) still closes the group, so that later edits do not
	// join the removal's undo step.
	if (group_open)
		end_complex_operation();
}

// Leaving the switch by break reaches accept_event() at the end, even if nothing was done, as for
// Enter in a read-only text. A plain return leaves the key to the parents, and after _input_typed
// that method has made the decision.
void TextEdit::_input_main_key(const InputEventKey &p_key, bool p_had_selection, bool &r_group_open) {
	const InputModifierState &mod = p_key.mod;
	const bool command = mod.control;
	// This names the line the caret was on when the key arrived. Code that has moved the caret to
	// another line must read text[cursor.line] again.
	const String &line = text[cursor.line];
	const int last_line = text.size() - 1;

	switch (p_key.scancode) {
		case KEY_RETURN:
		case KEY_ENTER: {
			if (readonly)
				break;
			// The new line repeats the leading tabs of the current one, and auto_indent adds one
			// more after a colon: in "\t\tfoo:" with the caret at the end, "\n\t\t\t" is inserted.
			// Leading spaces are not copied.
			String ins = "\n";
			for (int i = 0; i < line.length() && line[i] == '\t'; i++)
				ins += "\t";
			if (auto_indent && cursor.column > 0 && cursor.column <= line.length() && line[cursor.column - 1] == ':')
				ins += "\t";
			bool above_first = false;
			if (command && mod.shift) {
				if (cursor.line > 0) {
					cursor_set_line(cursor.line - 1);
					cursor_set_column(text[cursor.line].length());
				} else {
					cursor_set_column(0);
					above_first = true;
				}
			} else if (command) {
				// Moving to the end first opens a line below without splitting the current one.
				cursor_set_column(line.length());
			}
			_insert_text_at_cursor(ins);
			// Every new line is its own undo step.
			if (current_op.type != TextOperation::TYPE_NONE)
				_push_current_op();
			if (above_first)
				cursor_set_line(0);
		} break;
		case KEY_ESCAPE:
			// With no hint to close, Escape carries no printable character, so _input_typed leaves
			// it unaccepted for the parents.
			if (code_hint.empty()) {
				_input_typed(p_key, p_had_selection, r_group_open);
				return;
			}
			code_hint = "";
			update();
			break;
		case KEY_TAB:
			if (command || readonly)
				break;
			if (mod.shift) {
				// Only a tab directly left of the caret is removed; any other character stays.
				if (cursor.column > 0 && cursor.column <= line.length() && line[cursor.column - 1] == '\t')
					backspace_at_cursor();
			} else {
				_insert_text_at_cursor("\t");
			}
			break;
		case KEY_BACKSPACE:
			if (readonly)
				break;
			if (mod.alt) {
				_input_typed(p_key, p_had_selection, r_group_open);
				return;
			}
			if (command)
				_word_backspace();
			else
				backspace_at_cursor();
			break;
		case KEY_DELETE:
			if (readonly)
				break;
			if (mod.shift && !command && !mod.alt) {
				cut();
				break;
			}
			if (cursor.line == last_line && cursor.column == line.length())
				break;
			if (mod.alt) {
				_input_typed(p_key, p_had_selection, r_group_open);
				return;
			}
			if (command) {
				_word_delete();
			} else {
				// At the end of a line the range runs to column 0 of the next one, which removes
				// the break and joins the two. The end of text test above guarantees that a next
				// line exists.
				if (cursor.column < line.length())
					_remove_text(cursor.line, cursor.column, cursor.line, cursor.column + 1);
				else
					_remove_text(cursor.line, cursor.column, cursor.line + 1, 0);
				update();
			}
			break;
		case KEY_LEFT:
		case KEY_RIGHT: {
			const bool left = p_key.scancode == KEY_LEFT;
			// The shift calls must enclose the move: the first runs with the caret at its old
			// position, the second once it has reached the new one.
			if (mod.shift)
				_pre_shift_selection();
			else if (!mod.alt)
				deselect();
			if (mod.alt) {
				_input_typed(p_key, p_had_selection, r_group_open);
				return;
			}
			if (command) {
				// The jump stays on this line: at column 0 going left, or at the end going right,
				// the caret does not move.
				cursor_set_column(left ? word_start_before(line, cursor.column) : word_end_after(line, cursor.column));
			} else if (left) {
				if (cursor.column > 0) {
					cursor_set_column(cursor.column - 1);
				} else if (cursor.line > 0) {
					cursor_set_line(cursor.line - 1);
					cursor_set_column(text[cursor.line].length());
				}
			} else {
				if (cursor.column < line.length()) {
					cursor_set_column(cursor.column + 1);
				} else if (cursor.line < last_line) {
					cursor_set_line(cursor.line + 1);
					cursor_set_column(0);
				}
			}
			if (mod.shift)
				_post_shift_selection();
		} break;
		case KEY_UP:
		case KEY_DOWN: {
			const bool up = p_key.scancode == KEY_UP;
			if (mod.shift)
				_pre_shift_selection();
			if (mod.alt) {
				_input_typed(p_key, p_had_selection, r_group_open);
				return;
			}
			if (command) {
				if (up)
					_scroll_lines_up();
				else
					_scroll_lines_down();
				break;
			}
			// On the first line this asks for -1 and on the last for one past the end. Nothing
			// here limits the value, so that is left to cursor_set_line.
			cursor_set_line(cursor.line + (up ? -1 : 1));
			if (mod.shift)
				_post_shift_selection();
			_cancel_code_hint();
		} break;
		case KEY_PAGEUP:
		case KEY_PAGEDOWN:
			if (mod.shift)
				_pre_shift_selection();
			cursor_set_line(cursor.line + (p_key.scancode == KEY_PAGEUP ? -get_visible_rows() : get_visible_rows()));
			if (mod.shift)
				_post_shift_selection();
			_cancel_completion();
			code_hint = "";
			break;
		case KEY_HOME: {
			if (mod.shift)
				_pre_shift_selection();
			// Home switches between the first non-blank column and 0. In "\t\tfoo", column 5 goes
			// to 2, 2 goes to 0, and 0 goes back to 2.
			int blanks = 0;
			while (blanks < line.length() && is_blank(line[blanks]))
				blanks++;
			cursor_set_column(cursor.column == blanks ? 0 : blanks);
			if (command)
				cursor_set_line(0);
			if (mod.shift)
				_post_shift_selection();
			_cancel_completion();
			code_hint = "";
		} break;
		case KEY_END:
			if (mod.shift)
				_pre_shift_selection();
			// The line is set first because the column is taken from the length of the line
			// arrived at.
			if (command)
				cursor_set_line(last_line);
			cursor_set_column(text[cursor.line].length());
			if (mod.shift)
				_post_shift_selection();
			_cancel_completion();
			code_hint = "";
			break;
		case KEY_INSERT:
			insert_mode = !insert_mode;
			update();
			break;
		case KEY_A:
		case KEY_C:
		case KEY_X:
		case KEY_V: {
			const uint32_t code = p_key.scancode;
			if (readonly && (code == KEY_X || code == KEY_V))
				break;
			if (!command) {
				_input_typed(p_key, p_had_selection, r_group_open);
				return;
			}
			if (mod.shift || mod.alt)
				return;
			if (code == KEY_A)
				select_all();
			else if (code == KEY_C)
				copy();
			else if (code == KEY_X)
				cut();
			else
				paste();
		} break;
		case KEY_Z:
			if (!command) {
				_input_typed(p_key, p_had_selection, r_group_open);
				return;
			}
			if (mod.shift)
				redo();
			else
				undo();
			break;
		case KEY_U:
			if (!command) {
				_input_typed(p_key, p_had_selection, r_group_open);
				return;
			}
			if (mod.shift)
				return;
			_uncomment();
			break;
		case KEY_SPACE:
			// With completion disabled, control with space goes to _input_typed, which refuses
			// control keys and leaves it unaccepted.
			if (!command || !completion_enabled) {
				_input_typed(p_key, p_had_selection, r_group_open);
				return;
			}
			query_code_comple();
			break;
		default:
			_input_typed(p_key, p_had_selection, r_group_open);
			return;
	}
	accept_event();
}

void TextEdit::_input_typed(const InputEventKey &p_key, bool p_had_selection, bool &r_group_open) {
	const uint32_t c = p_key.unicode;
	// Returning without accept_event() is what lets keys that type nothing reach the parents. Alt
	// is not tested, so a character produced with alt held is typed.
	if (c < 32 || p_key.mod.control || readonly)
		return;
	// A replaced selection already made room, so no further character is overwritten: typing x
	// over "bc" in "abcd" gives "axd". It also means that this group and the caller's are never
	// open together.
	const bool overwrite = insert_mode && !p_had_selection;
	if (overwrite) {
		begin_complex_operation();
		if (cursor.column < text[cursor.line].length())
			_remove_text(cursor.line, cursor.column, cursor.line, cursor.column + 1);
	}
	if (!code_hint.empty() && c == ')')
		code_hint = "";
	_insert_text_at_cursor(String::chr(CharType(c)));
	if (overwrite)
		end_complex_operation();
	// Clearing the flag tells _input_key that the group is closed, so it is not ended twice.
	if (r_group_open) {
		end_complex_operation();
		r_group_open = false;
	}
	accept_event();
}

void TextEdit::_word_backspace() {
	int l = cursor.line, c = cursor.column;
	while (l > 0) {
		const String &s = text[l];
		while (c > 0 && is_blank(s[c - 1]))
			c--;
		if (c > 0)
			break;
		l--;
		c = text[l].length();
	}
	c = word_start_before(text[l], c);
	// The old caret position is the end of the range, so the caret may move only after the
	// removal.
	_remove_text(l, c, cursor.line, cursor.column);
	cursor_set_line(l, true);
	cursor_set_column(c, true);
}

void TextEdit::_word_delete() {
	int l = cursor.line, c = cursor.column;
	const int last_line = text.size() - 1;
	// Same search forwards, with the caret as the fixed start. From column 3 of "foo  " followed
	// by "bar baz", the range ends at column 3 of the second line, and "foo baz" remains.
	while (l < last_line) {
		const String &s = text[l];
		while (c < s.length() && is_blank(s[c]))
			c++;
		if (c < s.length())
			break;
		l++;
		c = 0;
	}
	c = word_end_after(text[l], c);
	_remove_text(cursor.line, cursor.column, l, c);
	update();
}

void TextEdit::_uncomment() {
	const int from = selection.active ? selection.from_line : cursor.line;
	const int to = selection.active ? selection.to_line : cursor.line;
	ERR_FAIL_INDEX(from, text.size());
	ERR_FAIL_INDEX(to, text.size());
	// Positions on an uncommented line move left with its text, so that
	// neither the caret nor a selection end is left past the line's end.
	auto shift_left = [](int p_line, int p_on_line, int &r_column) {
		if (p_line == p_on_line && r_column > 0)
			r_column--;
	};
	for (int l = from; l <= to; l++) {
		// Only a '#' in column 0 counts, so indented ones stay. One character is removed: "# foo"
		// becomes " foo".
		if (text[l].length() == 0 || text[l][0] != '#')
			continue;
		_remove_text(l, 0, l, 1);
		shift_left(l, cursor.line, cursor.column);
		if (selection.active) {
			shift_left(l, selection.from_line, selection.from_column);
			shift_left(l, selection.to_line, selection.to_column);
		}
	}
	update();
}

/* Editing that input reaches. */

void TextEdit::backspace_at_cursor() {
	if (readonly || (cursor.line == 0 && cursor.column == 0))
		return;
	int prev_line = cursor.line, prev_column = cursor.column - 1;
	if (cursor.column == 0) {
		prev_line = cursor.line - 1;
		prev_column = text[prev_line].length();
	}
	_remove_text(prev_line, prev_column, cursor.line, cursor.column);
	cursor_set_line(prev_line, true);
	cursor_set_column(prev_column, true);
	_fit_selection_to_text(); // the removed character may have been inside it
}

void TextEdit::indent_selection_right() {
	if (!selection.active)
		return;
	ERR_FAIL_INDEX(selection.from_line, text.size());
	ERR_FAIL_INDEX(selection.to_line, text.size());
	begin_complex_operation();
	const int start = selection.from_line;
	const int end = selection.to_column == 0 ? selection.to_line - 1 : selection.to_line;
	for (int l = start; l <= end; l++)
		_replace_line(l, "\t" + text[l]);
	// One column further, but never past the end of its line.
	selection.to_column = MIN(selection.to_column + 1, text[selection.to_line].length());
	end_complex_operation();
	update();
}

void TextEdit::indent_selection_left() {
	if (!selection.active)
		return;
	ERR_FAIL_INDEX(selection.from_line, text.size());
	ERR_FAIL_INDEX(selection.to_line, text.size());
	begin_complex_operation();
	const int start = selection.from_line;
	const int end = selection.to_column == 0 ? selection.to_line - 1 : selection.to_line;
	// Kept to tell afterwards whether the last line lost its indentation. A selection that is
	// empty at the very start of the text makes end -1, hence the tests.
	const String last = end >= 0 ? text[end] : String();
	for (int l = start; l <= end; l++) {
		const String &s = text[l];
		// One level is a single tab or, failing that, four spaces. Lines with neither are left as
		// they are.
		if (s.begins_with("\t"))
			_replace_line(l, s.substr(1, s.length() - 1));
		else if (s.begins_with("    "))
			_replace_line(l, s.substr(4, s.length() - 4));
	}
	// For "    foo" selected up to column 7, this gives 6 and the limit below brings it to 3, the
	// new length.
	if (end >= 0 && text[end] != last && selection.to_column > 0)
		selection.to_column--;
	// Four spaces removed move the text by four: the end stays on its line.
	selection.to_column = MIN(selection.to_column, text[selection.to_line].length());
	end_complex_operation();
	update();
}

/* The clipboard and the context menu. */

void TextEdit::copy() {
	if (!selection.active)
		return;
	OS::get_singleton()->set_clipboard(_base_get_text(selection.from_line, selection.from_column, selection.to_line, selection.to_column));
	// Tells paste() that the clipboard holds a piece of text, not a whole line. With nothing
	// selected, both the clipboard and this flag keep their state.
	cut_copy_line = false;
}

void TextEdit::cut() {
	if (selection.active) {
		const Selection s = selection;
		OS::get_singleton()->set_clipboard(_base_get_text(s.from_line, s.from_column, s.to_line, s.to_column));
		cursor_set_line(s.from_line, true);
		cursor_set_column(s.from_column, true);
		_remove_text(s.from_line, s.from_column, s.to_line, s.to_column);
		selection.active = false;
		selection.mode = SELECTION_MODE_NONE;
		update();
		cut_copy_line = false;
		return;
	}
	const int line = cursor.line;
	// Without a selection the whole line is cut. It is stored without its line break, which
	// paste() adds back when cut_copy_line is set.
	OS::get_singleton()->set_clipboard(text[line]);
	cursor_set_line(line, true);
	cursor_set_column(0, true);
	_remove_text(line, 0, line, text[line].length());
	if (!readonly)
		backspace_at_cursor();
	update();
	cursor_set_line(cursor.line + 1);
	cut_copy_line = true;
}

void TextEdit::paste() {
	String s = OS::get_singleton()->get_clipboard();
	// A selection takes priority over pasting by line: it is removed first and the text goes in
	// where it began.
	if (selection.active) {
		const Selection sel = selection;
		selection.active = false;
		selection.mode = SELECTION_MODE_NONE;
		_remove_text(sel.from_line, sel.from_column, sel.to_line, sel.to_column);
		cursor_set_line(sel.from_line, true);
		cursor_set_column(sel.from_column, true);
	} else if (cut_copy_line) {
		// At column 0 with a break added, the cut line lands as a line of its own above the
		// caret's line. The flag stays set, so pasting again inserts another line.
		cursor_set_column(0, true);
		s += "\n";
	}
	_insert_text_at_cursor(s);
	update();
}

// The methods behind the keys serve the menu too. In a read-only text cut, paste and clear are
// ignored, while copy and select all still work.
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
