/*
 * Implements a one-line text field: typing, a scrolling view, selection, clipboard, one undo step,
 * drag and drop and drawing. Input enters through _input_event, which hands clicks to
 * _mouse_button and keys to _key; these change text, cursor_pos and selection through the editing
 * methods, and the draw notification reads the result. text_width is kept up to date piece by
 * piece as characters come and go, and window_pos is the index of the first drawn character. Code
 * that changes the text must settle the undo step first, adjust the width while the characters can
 * still be read, and only then place the cursor, because set_cursor_pos clamps to the new length.
 * append_at_cursor and set_text emit no text_changed, while delete_text, delete_char, clear and
 * undo do.
 */
#include "scene/gui/line_edit.h"

#include "core/os/keyboard.h"
#include "core/os/main_loop.h"
#include "core/os/os.h"
#include "core/translation.h"
#include "scene/gui/label.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/text_context_menu.h"
#include "scene/main/timer.h"
#include "servers/visual_server.h"

namespace {

/* The horizontal advance of p_char before p_next (0: without kerning). */
_FORCE_INLINE_ float advance(const Ref<Font> &p_font, CharType p_char, CharType p_next = 0) {
	return p_font->get_char_size(p_char, p_next).width;
}

using text_context_menu::is_word_char;

/* The width kept in whole pixels: every step adds in floating point on
 * the current value and truncates toward zero. */
_FORCE_INLINE_ int add_width(int p_width, float p_advance) {
	// Truncation happens at every step, so the total can differ from a sum truncated once: 10 plus
	// 7.6 gives 17, and another 7.6 gives 24, where the plain sum 25.2 would give 25.
	return int(float(p_width) + p_advance);
}

/* The theme items and signals every keystroke reaches, named once. */
struct LineEditNames {
	StringName font = "font";
	StringName normal = "normal";
	StringName text_changed = "text_changed";
	StringName text_entered = "text_entered";
};

const LineEditNames &names() {
	// Built on the first call rather than at program load, so no StringName is created during
	// static initialisation.
	static const LineEditNames n;
	return n;
}

} // namespace

/* Undo. */

void LineEdit::_save_undo() {
	// Takes a full snapshot. The -1 marks undo_text as complete, so _undo_text returns it as it
	// is.
	undo_text = text;
	undo_insert_at = -1;
}

// Returns the text of the undo step, rebuilding it first if the last change was an insertion known
// only by position and length. With "abXYc", position 2 and count 2, it joins "ab" and "c" into
// "abc". The rebuild reads the current text, so it has to run before that text changes again.
const String &LineEdit::_undo_text() const {
	if (undo_insert_at >= 0) {
		undo_text = text.left(undo_insert_at) + text.right(undo_insert_at + undo_insert_count);
		undo_insert_at = -1;
	}
	return undo_text;
}

/* Width accounting. */

void LineEdit::_measure_text_width() {
	// Measures the whole line again, for changes that replace the text outright, such as undo,
	// Ctrl+K and Ctrl+U. It leaves out kerning, as the step by step updates do, and gives 0
	// without a font.
	text_width = 0;
	Ref<Font> font = get_font(names().font);
	if (font.is_null())
		return;
	const CharType *c = text.c_str();
	for (int i = 0, n = text.length(); i < n; i++)
		text_width = add_width(text_width, advance(font, c[i]));
}

// The x at which the text begins, shared by drawing and hit testing so that clicks land on the
// drawn characters. For a width of 200 and a text of 80, centring gives 60, and right alignment
// with a style offset of 4 gives 116. Fill is treated as left.
int LineEdit::_content_offset(const Ref<StyleBox> &p_style) const {
	const float width = get_size().width;
	switch (align) {
		case ALIGN_CENTER:
			return real_to_int32_saturate(width - text_width) / 2;
		case ALIGN_RIGHT:
			return real_to_int32_saturate(width - (p_style.is_valid() ? p_style->get_offset().x : 0) - text_width);
		case ALIGN_LEFT:
		case ALIGN_FILL:
		default:
			return p_style.is_valid() ? real_to_int32_saturate(p_style->get_offset().x) : 0;
	}
}

/* Word moves: back over separators, then over the word before them; forward
 * over separators, then over the word after them. */

int LineEdit::_word_start(int p_from) const {
	// From the end of "foo bar  " (index 9) this passes the two spaces, then "bar", and stops at
	// 4, the space before it ending the walk. With no word before p_from it returns 0.
	bool seen = false;
	int cc = p_from;
	while (cc > 0) {
		if (is_word_char(text[cc - 1]))
			seen = true;
		else if (seen)
			break;
		cc--;
	}
	return cc;
}

int LineEdit::_word_end(int p_from) const {
	// From index 3 of "foo bar  " this passes the space, then "bar", and stops at 7. With no word
	// ahead it returns the length of the text.
	bool seen = false;
	int cc = p_from;
	const int len = text.length();
	while (cc < len) {
		if (is_word_char(text[cc]))
			seen = true;
		else if (seen)
			break;
		cc++;
	}
	return cc;
}

/* Editing. */

void LineEdit::_text_changed() {
	// The minimum size depends on the text only in this mode, so other fields spare their
	// container a new layout on each keystroke.
	if (expand_to_text_length)
		minimum_size_changed();
	emit_signal(names().text_changed, text);
}

// Inserts the whole of p_text or nothing: with max_length 5 and "abc" in the field, "de" goes in
// and "def" is refused, leaving text, cursor and undo step untouched. A max_length of 0 means no
// limit. Callers emit text_changed themselves.
void LineEdit::append_at_cursor(String p_text) {
	const int add = p_text.length();
	if (max_length > 0 && text.length() + add > max_length)
		return;

	// The text before the insertion is the text after it without the run.
	undo_text = String();
	// Position and length are enough for _undo_text to rebuild the earlier text, so typing copies
	// no line. The snapshot emptied above also stops sharing the buffer of text, which the
	// in-place append below depends on.
	undo_insert_at = cursor_pos;
	undo_insert_count = add;

	Ref<Font> font = get_font(names().font);
	if (font.is_valid()) {
		const CharType *c = p_text.c_str();
		for (int i = 0; i < add; i++)
			text_width = add_width(text_width, advance(font, c[i]));
	} else {
		text_width = 0;
	}

	if (cursor_pos >= text.length())
		text += p_text; // in place while the line's buffer is its own
	else
		text = text.insert(cursor_pos, p_text);
	// Comes after the text has grown, since the position is clamped to the current length.
	set_cursor_pos(cursor_pos + add);
}

// Removes the characters from p_from up to but not including p_to, after saving the undo step. The
// range is not clamped here, so callers pass one inside the text; selection_delete runs
// _clamp_selection for that.
void LineEdit::delete_text(int p_from, int p_to) {
	_save_undo();
	const bool was_empty = text.empty();
	Ref<Font> font = get_font(names().font);
	if (was_empty) {
		text_width = 0;
	} else if (font.is_valid()) {
		// Has to run before the erase, while the characters to subtract are still there.
		for (int i = p_from; i < p_to; i++)
			text_width = add_width(text_width, -advance(font, text[i]));
	}
	text.erase(p_from, p_to - p_from);

	// Moves the cursor left by the number of removed characters that stood before it. Removing 2
	// to 5 takes a cursor at 7 to 4 and one at 3 to 2, and leaves one at 1 alone.
	cursor_pos -= CLAMP(cursor_pos - p_from, 0, p_to - p_from);
	if (cursor_pos >= text.length())
		cursor_pos = text.length();
	// Drawing starts at window_pos, so a window beginning after the cursor would hide the caret.
	if (window_pos > cursor_pos)
		window_pos = cursor_pos;
	_text_changed();
}

// Removes the character before the cursor. The snapshot for undo is left to the caller; _key takes
// it, and uses this method for the Delete key too by first stepping the cursor one to the right.
void LineEdit::delete_char() {
	if (text.empty() || cursor_pos == 0)
		return;
	_undo_text(); // the undo step is about the text before this change
	Ref<Font> font = get_font(names().font);
	if (font.is_valid())
		text_width = add_width(text_width, -advance(font, text[cursor_pos - 1]));
	text.erase(cursor_pos - 1, 1);
	set_cursor_pos(cursor_pos - 1);
	_text_changed();
}

// Resets the text together with everything that indexes into it or is derived from it: width,
// cursor, window, undo step and selection. It emits nothing, so set_text can use it silently while
// clear adds the signal.
void LineEdit::clear_internal() {
	text_width = 0;
	cursor_pos = 0;
	window_pos = 0;
	undo_text = String();
	undo_insert_at = -1;
	text = String();
	// The old selection would reach into a text that is gone.
	selection_clear();
	update();
}

void LineEdit::clear() {
	clear_internal();
	_text_changed();
}

// The text goes through append_at_cursor, so max_length applies, and a text over the limit is
// refused as a whole. Taking p_text by value matters: set_max_length passes the member text
// itself, which clear_internal empties before the append reads the argument.
void LineEdit::set_text(String p_text) {
	clear_internal();
	append_at_cursor(p_text);
	update();
	// The append left the cursor at the end; both are put back so the field shows the beginning of
	// the text.
	cursor_pos = 0;
	window_pos = 0;
}

void LineEdit::set_max_length(int p_max_length) {
	ERR_FAIL_COND(p_max_length<0);
	max_length = p_max_length;
	// Sets the current text again so the new limit also applies to what is already in the field.
	set_text(text);
}

void LineEdit::undo() {
	// Undo is one level deep: the step stays in undo_text, so a second undo sets the same text
	// again. The width is measured afresh because any part of the line may have changed.
	const int old_cursor = cursor_pos;
	text = _undo_text();
	_measure_text_width();
	set_cursor_pos(MIN(old_cursor, text.length()));
	_text_changed();
}

/* Selection. */

void LineEdit::_clamp_selection() {
	// The stored range can outlive the text it was made for, as after an undo, so it is cut to
	// size before use as a substring or erase range. begin goes first because end is clamped
	// against it: with length 4, 3 to 9 becomes 3 to 4, and 6 to 9 becomes 4 to 4.
	const int len = text.length();
	selection.begin = CLAMP(selection.begin, 0, len);
	selection.end = CLAMP(selection.end, selection.begin, len);
}

// A p_to that is negative or past the end means the end of the text, so on five characters (2, -1)
// selects 2 to 5. The pair (0, 0) clears the selection, while another empty or reversed range,
// such as (4, 2), keeps the old one.
void LineEdit::select(int p_from, int p_to) {
	if (p_from == 0 && p_to == 0) {
		selection_clear();
		return;
	}
	const int len = text.length();
	p_from = CLAMP(p_from, 0, len);
	if (p_to < 0 || p_to > len)
		p_to = len;
	if (p_from >= p_to)
		return;
	selection.begin = p_from;
	selection.end = p_to;
	selection.active = true;
	selection.dragging = false;
	selection.double_clicked = false;
	update();
}

void LineEdit::select_all() {
	if (text.empty())
		return;
	selection.begin = 0;
	selection.end = text.length();
	selection.active = true;
	update();
}

void LineEdit::selection_clear() {
	selection.begin = 0;
	selection.end = 0;
	selection.anchor = 0;
	selection.active = false;
	selection.dragging = false;
	selection.double_clicked = false;
	update();
}

// Without an active selection the text is left alone, so callers need not test for one. With one,
// delete_text saves the undo step and emits text_changed.
void LineEdit::selection_delete() {
	if (selection.active) {
		_clamp_selection();
		delete_text(selection.begin, selection.end);
	}
	selection_clear();
}

void LineEdit::selection_fill_at_cursor() {
	// The anchor is the fixed end and the cursor the moving one. With the anchor at 5, a cursor at
	// 2 selects 2 to 5 and one at 8 selects 5 to 8; back at 5 the selection becomes inactive.
	selection.begin = MIN(selection.anchor, cursor_pos);
	selection.end = MAX(selection.anchor, cursor_pos);
	selection.active = cursor_pos != selection.anchor;
}

// Call before moving the cursor: with shift held and nothing selected, the old cursor position
// becomes the anchor. A selection already active keeps its anchor and is extended. Without shift
// the move drops the selection.
void LineEdit::shift_selection_check_pre(bool p_shift) {
	if (p_shift) {
		if (!selection.active)
			selection.anchor = cursor_pos;
	} else {
		selection_clear();
	}
}

// Call after moving the cursor, so the selection spans from the anchor to the new position.
void LineEdit::shift_selection_check_post(bool p_shift) {
	if (p_shift)
		selection_fill_at_cursor();
}

/* Clipboard. */

void LineEdit::copy_text() {
	if (!selection.active)
		return;
	_clamp_selection();
	OS::get_singleton()->set_clipboard(text.substr(selection.begin, selection.end - selection.begin));
}

void LineEdit::cut_text() {
	if (!selection.active)
		return;
	_clamp_selection();
	_save_undo();
	// The clipboard is filled first, since selection_delete erases the characters and resets the
	// range.
	OS::get_singleton()->set_clipboard(text.substr(selection.begin, selection.end - selection.begin));
	selection_delete();
}

void LineEdit::paste_text() {
	const String paste = OS::get_singleton()->get_clipboard();
	// Checked before the selection is deleted, so pasting an empty clipboard does not erase it.
	if (paste.empty())
		return;
	if (selection.active)
		selection_delete();
	append_at_cursor(paste);
	// append_at_cursor is silent, so the signal is sent here. Pasting over a selection emits
	// text_changed twice, the first time from delete_text.
	_text_changed();
}

void LineEdit::menu_option(int p_option) {
	switch (p_option) {
		case MENU_CUT:
			if (editable)
				cut_text();
			break;
		case MENU_COPY:
			copy_text();
			break;
		case MENU_PASTE:
			if (editable)
				paste_text();
			break;
		case MENU_CLEAR:
			if (editable) {
				clear_internal();
				_text_changed();
			}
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

/* Caret blink. */

void LineEdit::cursor_set_blink_enabled(bool p_enabled) {
	caret_blink.set_enabled(p_enabled);
}

void LineEdit::cursor_set_blink_speed(float p_speed) {
	caret_blink.set_speed(p_speed);
}

float LineEdit::cursor_get_blink_speed() const {
	return caret_blink.get_speed();
}

void LineEdit::_toggle_draw_caret() {
	// Reached by name: the constructor passes "_toggle_draw_caret" to caret_blink, so the method
	// has to stay bound in _bind_methods under that name.
	caret_blink.toggle(this);
}

void LineEdit::_reset_caret_blink_timer() {
	caret_blink.reset(this);
}

/* Other setters. */

void LineEdit::set_align(Align p_align) {
	ERR_FAIL_INDEX(p_align, 4);
	align = p_align;
	update();
}

void LineEdit::set_placeholder(String p_text) {
	placeholder = XL_MESSAGE(p_text);
	update();
}

void LineEdit::set_placeholder_alpha(float p_alpha) {
	placeholder_alpha = p_alpha;
	update();
}

void LineEdit::set_window_pos(int p_pos) {
	window_pos = p_pos < 0 ? 0 : p_pos;
}

void LineEdit::set_expand_to_text_length(bool p_enabled) {
	expand_to_text_length = p_enabled;
	minimum_size_changed();
}

void LineEdit::set_editable(bool p_editable) {
	editable = p_editable;
	update();
}

void LineEdit::set_secret(bool p_secret) {
	secret = p_secret;
	update();
}

/* The window of drawn characters and hit testing. */

void LineEdit::set_cursor_pos(int p_pos) {
	// The one place that both clamps the cursor and scrolls the window to keep it visible; the
	// resize notification calls it with an unchanged position just for the scrolling.
	const int len = text.length();
	cursor_pos = MAX(MIN(p_pos, len), 0);

	// Outside the tree the theme and size are not consulted, so the window simply starts at the
	// cursor.
	if (!is_inside_tree()) {
		window_pos = cursor_pos;
		return;
	}

	Ref<StyleBox> style = get_stylebox(names().normal);
	Ref<Font> font = get_font(names().font);

	if (cursor_pos < window_pos) {
		set_window_pos(cursor_pos);
	} else if (cursor_pos > window_pos) {
		const int available = _pixels(get_size().width - (style.is_valid() ? style->get_minimum_size().width : 0));
		if (available < 0)
			return;
		if (font.is_valid()) {
			// Back from the cursor while the characters still fit.
			const CharType *c = text.c_str();
			int acc = 0;
			int wp = window_pos;
			// With 50 pixels available, characters 10 wide, the window at 0 and the cursor at 12,
			// the sum reaches 50 at index 8, so the window moves to 9. If everything back to
			// window_pos fits, the window stays put.
			for (int i = cursor_pos; i >= window_pos; i--) {
				// At the end of the text no character stands under the cursor, so the width of a
				// space keeps room for the caret.
				if (i >= len)
					acc = int(advance(font, ' '));
				else
					acc = add_width(acc, advance(font, c[i], i + 1 < len ? c[i + 1] : 0));
				if (acc >= available)
					break;
				wp = i;
			}
			if (wp != window_pos)
				set_window_pos(wp);
		}
	}
	update();
}

void LineEdit::set_cursor_at_pixel_pos(int p_x) {
	Ref<Font> font = get_font(names().font);
	int ofs = window_pos;
	// Starts where drawing starts and walks the visible characters until one ends past p_x; the
	// cursor goes before that one. With an offset of 5 and characters 10 wide, x 18 falls in the
	// second, giving window_pos + 1. A click beyond the last character gives the end of the text.
	int pos = _content_offset(get_stylebox(names().normal));
	const int len = text.length();
	while (ofs < len) {
		if (font.is_valid())
			pos = add_width(pos, advance(font, text[ofs]));
		if (pos > p_x)
			break;
		ofs++;
	}
	set_cursor_pos(ofs);
}

Size2 LineEdit::get_minimum_size() const {
	Ref<StyleBox> style = get_stylebox(names().normal);
	Ref<Font> font = get_font(names().font);
	Size2 min = style.is_valid() ? style->get_minimum_size() : Size2();
	if (font.is_valid())
		min.height += font->get_height();

	const int space = font.is_valid() ? int(advance(font, ' ')) : 0;
	// Multiplied as a double and saturated, so a large theme constant cannot overflow the integer.
	int m = real_to_int32_saturate(double(get_constant("minimum_spaces")) * space);
	if (expand_to_text_length) {
		const float s = font.is_valid() ? font->get_string_size(text).width : 0.0f;
		// The text width plus one space, which leaves room for the caret after the last character,
		// replaces the themed minimum unless that is larger. With a minimum of 48, a space of 4
		// and a text of 60, the result is 64.
		if (!(float(m) > s + space))
			m = int(s + space);
	}
	min.width += m;
	return min;
}

/* Input. */

void LineEdit::_input_event(InputEvent p_event) {
	switch (p_event.type) {
		case InputEvent::MOUSE_BUTTON:
			_mouse_button(p_event.mouse_button);
			break;
		case InputEvent::MOUSE_MOTION:
			// Only a drag begun by a left press in _mouse_button extends the selection; the anchor
			// set there stays fixed while the cursor follows the mouse.
			if ((p_event.mouse_motion.button_mask & BUTTON_MASK_LEFT) && selection.dragging) {
				set_cursor_at_pixel_pos(p_event.mouse_motion.x);
				selection_fill_at_cursor();
			}
			break;
		case InputEvent::KEY:
			if (p_event.key.pressed)
				_key(p_event.key);
			break;
		default:
			break;
	}
}

void LineEdit::_mouse_button(const InputEventMouseButton &p_button) {
	if (p_button.button_index == BUTTON_RIGHT) {
		if (!p_button.pressed)
			return;
		menu->set_pos(get_global_transform().xform(get_local_mouse_pos()));
		menu->set_size(Vector2(1, 1));
		menu->popup();
		grab_focus();
		return;
	}
	if (p_button.button_index != BUTTON_LEFT)
		return;

	_reset_caret_blink_timer();
	if (p_button.pressed) {
		if (p_button.mod.shift) {
			// Records the old cursor as the anchor, so it has to precede the move to the clicked
			// position.
			shift_selection_check_pre(true);
			set_cursor_at_pixel_pos(p_button.x);
			selection_fill_at_cursor();
			selection.dragging = true;
		} else {
			selection_clear();
			set_cursor_at_pixel_pos(p_button.x);
			if (p_button.doubleclick) {
				selection.active = true;
				selection.begin = 0;
				selection.end = text.length();
				selection.double_clicked = true;
			}
			selection.drag_pending = false;
			// After a single click the selection is inactive here, so a new one starts at the
			// cursor and follows the mouse. After a double click the whole text is selected and
			// the cursor lies within it, so drag_pending is set instead and get_drag_data can hand
			// out the text.
			if (cursor_pos < selection.begin || cursor_pos > selection.end || !selection.active) {
				selection_clear();
				selection.anchor = cursor_pos;
				selection.dragging = true;
			} else {
				selection.drag_pending = true;
			}
		}
	} else {
		// A double click does not set dragging, so double_clicked is what lets its selection
		// survive the release of the button.
		if (!selection.dragging && !selection.double_clicked)
			selection_clear();
		selection.dragging = false;
		selection.double_clicked = false;
		if (OS::get_singleton()->has_virtual_keyboard())
			OS::get_singleton()->show_virtual_keyboard(text, get_global_rect());
	}
	update();
}

void LineEdit::_key(const InputEventKey &p_key) {
	const InputModifierState &mod = p_key.mod;
	const uint32_t code = p_key.scancode;

	if (mod.control) {
		// A shortcut listed here is accepted even when a read-only field ignores it. Other Control
		// combinations fall through to the second switch, where Control turns moves and deletions
		// into whole-word ones.
		bool bound = true;
		switch (code) {
			case KEY_A:
				select(0, -1);
				break;
			case KEY_C:
				copy_text();
				break;
			case KEY_X:
				if (editable)
					cut_text();
				break;
			case KEY_V:
			case KEY_Y:
				if (editable)
					paste_text();
				break;
			case KEY_Z:
				if (editable)
					undo();
				break;
			case KEY_K:
				if (editable) {
					selection_clear();
					_save_undo();
					// Ctrl+K keeps what stands before the cursor, so the cursor is already at the
					// new end and need not move.
					text = text.left(cursor_pos);
					_measure_text_width();
					_text_changed();
				}
				break;
			case KEY_U:
				if (editable) {
					selection_clear();
					_save_undo();
					// Ctrl+U keeps what stands from the cursor on, so the cursor goes to 0 to stay
					// in front of the same character.
					text = text.right(cursor_pos);
					_measure_text_width();
					set_cursor_pos(0);
					_text_changed();
				}
				break;
			default:
				bound = false;
				break;
		}
		if (bound) {
			accept_event();
			return;
		}
	}

	_reset_caret_blink_timer();
	if (mod.meta)
		return;

	// A keypad key that typed a character is a character, not a move.
	uint32_t key = code;
	if ((code == KEY_KP_4 || code == KEY_KP_6 || code == KEY_KP_7 || code == KEY_KP_1) && p_key.unicode != 0)
		key = 0;

	bool handled = true;
	switch (key) {
		case KEY_RETURN:
		case KEY_ENTER:
			// This branch returns before accept_event, so the key event is left unaccepted after
			// text_entered is emitted.
			emit_signal(names().text_entered, text);
			if (OS::get_singleton()->has_virtual_keyboard())
				OS::get_singleton()->hide_virtual_keyboard();
			return;

		case KEY_BACKSPACE:
			if (!editable)
				break;
			if (selection.active) {
				_save_undo();
				selection_delete();
			} else if (mod.alt) {
				handled = false;
			} else if (mod.control) {
				const int cc = _word_start(cursor_pos);
				delete_text(cc, cursor_pos);
				set_cursor_pos(cc);
			} else {
				_save_undo();
				delete_char();
			}
			break;

		case KEY_DELETE:
			if (!editable)
				break;
			if (mod.shift && !mod.control && !mod.alt) {
				cut_text();
			} else if (selection.active) {
				_save_undo();
				selection_delete();
			} else if (cursor_pos == text.length()) {
				// nothing to delete
			} else if (mod.alt) {
				handled = false;
			} else if (mod.control) {
				delete_text(cursor_pos, _word_end(cursor_pos));
			} else {
				_save_undo();
				// Delete is a step to the right followed by a backspace; the check above for the
				// end of the text ensures there is a character to step over.
				set_cursor_pos(cursor_pos + 1);
				delete_char();
			}
			break;

		case KEY_KP_4:
		case KEY_LEFT:
			if (mod.alt) {
				handled = false;
				break;
			}
			shift_selection_check_pre(mod.shift);
			set_cursor_pos(mod.control ? _word_start(cursor_pos) : cursor_pos - 1);
			shift_selection_check_post(mod.shift);
			break;

		case KEY_KP_6:
		case KEY_RIGHT:
			shift_selection_check_pre(mod.shift);
			if (mod.alt) {
				handled = false;
				break;
			}
			set_cursor_pos(mod.control ? _word_end(cursor_pos) : cursor_pos + 1);
			shift_selection_check_post(mod.shift);
			break;

		case KEY_KP_7:
		case KEY_HOME:
			shift_selection_check_pre(mod.shift);
			set_cursor_pos(0);
			shift_selection_check_post(mod.shift);
			break;

		case KEY_KP_1:
		case KEY_END:
			shift_selection_check_pre(mod.shift);
			set_cursor_pos(text.length());
			shift_selection_check_post(mod.shift);
			break;

		default:
			if (mod.control || mod.alt) {
				handled = false;
			} else if (p_key.unicode < 32) {
				return; // no character: not even a redraw
			} else if (!editable) {
				handled = false;
			} else {
				// Typing replaces the selection; without one this changes no text.
				selection_delete();
				append_at_cursor(String::chr((CharType)p_key.unicode));
				_text_changed();
			}
			break;
	}

	// Keys the field does not use, such as Alt combinations or typing in a read-only field, stay
	// unaccepted for other handlers.
	if (handled)
		accept_event();
	update();
}

/* Drag and drop. */

Variant LineEdit::get_drag_data(const Point2 &p_point) {
	(void)p_point;
	// drag_pending is set by a double click in _mouse_button; otherwise the nil result means there
	// is nothing to drag.
	if (!selection.drag_pending || !selection.active)
		return Variant();
	_clamp_selection();
	const String dragged = text.substr(selection.begin, selection.end - selection.begin);
	Label *preview = memnew(Label);
	preview->set_text(dragged);
	set_drag_preview(preview);
	return dragged;
}

bool LineEdit::can_drop_data(const Point2 &p_point, const Variant &p_data) const {
	(void)p_point;
	return p_data.get_type() == Variant::STRING;
}

void LineEdit::drop_data(const Point2 &p_point, const Variant &p_data) {
	if (p_data.get_type() != Variant::STRING)
		return;
	set_cursor_at_pixel_pos(int(p_point.x));
	_clamp_selection();
	const int removed = selection.end - selection.begin;
	_undo_text(); // a refused insertion leaves the step as it was
	Ref<Font> font = get_font(names().font);
	if (font.is_valid()) {
		// The width is reduced before the erase, while the removed characters can still be read.
		// With nothing selected the range is empty and the drop is a plain insertion.
		for (int i = selection.begin; i < selection.end; i++)
			text_width = add_width(text_width, -advance(font, text[i]));
	}
	text.erase(selection.begin, removed);
	// The cursor index was taken on the text before the removal.
	cursor_pos = MIN(cursor_pos, text.length());
	append_at_cursor(p_data);
	// Selects as many characters as were removed, ending at the cursor; for text dragged within
	// this field that is the moved run.
	selection.begin = cursor_pos - removed;
	selection.end = cursor_pos;
	_clamp_selection();
}

/* Notifications and drawing. */

void LineEdit::_notification(int p_what) {
	switch (p_what) {
		case MainLoop::NOTIFICATION_WM_FOCUS_IN:
		case MainLoop::NOTIFICATION_WM_FOCUS_OUT:
			caret_blink.window_focus(this, p_what == MainLoop::NOTIFICATION_WM_FOCUS_IN);
			break;
		case NOTIFICATION_RESIZED:
			// A new size changes how many characters fit, so the window is worked out again around
			// the same cursor.
			set_cursor_pos(cursor_pos);
			break;
		case NOTIFICATION_FOCUS_ENTER:
			caret_blink.focus_enter();
			if (OS::get_singleton()->has_virtual_keyboard())
				OS::get_singleton()->show_virtual_keyboard(text, get_global_rect());
			break;
		case NOTIFICATION_FOCUS_EXIT:
			if (OS::get_singleton()->has_virtual_keyboard())
				OS::get_singleton()->hide_virtual_keyboard();
			break;
		case NOTIFICATION_DRAW: {
			// Focus on the context menu counts as focus on the field, so opening the menu does not
			// hide the caret.
			if ((!has_focus() && !menu->has_focus()) || !caret_blink.window_has_focus)
				caret_blink.draw_caret = false;

			const Size2 size = get_size();
			const int width = _pixels(size.width);
			const int height = _pixels(size.height);
			const RID ci = get_canvas_item();

			Ref<StyleBox> style = get_stylebox(editable ? "normal" : "read_only");
			Ref<Font> font = get_font(names().font);
			if (style.is_valid())
				style->draw(ci, Rect2(Point2(), size));
			if (has_focus()) {
				Ref<StyleBox> focus = get_stylebox("focus");
				if (focus.is_valid())
					focus->draw(ci, Rect2(Point2(), size));
			}
			if (font.is_null())
				break;

			int x = _content_offset(style);
			const Size2 style_min = style.is_valid() ? style->get_minimum_size() : Size2();
			const int limit = int(width - style_min.width);
			const int y_area = int(height - style_min.height);
			const int y = style.is_valid() ? int(style->get_offset().y) : 0;
			const int ascent = int(font->get_ascent());

			const Color selection_color = get_color("selection_color");
			Color font_color = get_color("font_color");
			const Color font_color_selected = get_color("font_color_selected");
			const Color cursor_color = get_color("cursor_color");

			const String &t = text.empty() ? placeholder : text;
			if (text.empty())
				font_color.a *= placeholder_alpha;

			const int caret_height = font->get_height() > y_area ? y_area : int(font->get_height());
			VisualServer *vs = VisualServer::get_singleton();
			const int len = t.length();
			const CharType *chars = t.c_str();
			int i = window_pos;
			for (; i < len; i++) {
				CharType c = chars[i];
				CharType n = i + 1 < len ? chars[i + 1] : 0;
				// The kerning partner is replaced too, so the spacing is that of asterisks and
				// does not depend on the real characters.
				if (secret)
					c = n = '*';
				const int cw = int(advance(font, c, n));
				// Only whole characters are drawn: with a limit of 100, one 8 wide at x 95 would
				// reach 103 and ends the loop. The sum is 64-bit because a saturated x can be near
				// the integer maximum.
				if (int64_t(x) + cw > limit)
					break;
				const bool selected = selection.active && i >= selection.begin && i < selection.end;
				if (selected)
					vs->canvas_item_add_rect(ci, Rect2(x, y, cw, caret_height), selection_color);
				font->draw_char(ci, Point2(x, y + ascent), c, n, selected ? font_color_selected : font_color);
				if (i == cursor_pos && caret_blink.draw_caret)
					vs->canvas_item_add_rect(ci, Rect2(x, y, 1, caret_height), cursor_color);
				x += cw;
			}
			// Here i is either the length or the first character that did not fit, so this draws
			// the caret the loop could not reach, such as the one after the last character.
			if (i == cursor_pos && caret_blink.draw_caret)
				vs->canvas_item_add_rect(ci, Rect2(x, y, 1, caret_height), cursor_color);
		} break;
		default:
			break;
	}
}

void LineEdit::_bind_methods() {
	typedef ObjectTypeDB DB;
	DB::bind_method("_toggle_draw_caret", &LineEdit::_toggle_draw_caret);
	DB::bind_method("set_align", &LineEdit::set_align);
	DB::bind_method("get_align", &LineEdit::get_align);
	DB::bind_method("_input_event", &LineEdit::_input_event);
	DB::bind_method("clear", &LineEdit::clear);
	DB::bind_method("select_all", &LineEdit::select_all);
	DB::bind_method("set_text", &LineEdit::set_text);
	DB::bind_method("get_text", &LineEdit::get_text);
	DB::bind_method("set_placeholder", &LineEdit::set_placeholder);
	DB::bind_method("get_placeholder", &LineEdit::get_placeholder);
	DB::bind_method("set_placeholder_alpha", &LineEdit::set_placeholder_alpha);
	DB::bind_method("get_placeholder_alpha", &LineEdit::get_placeholder_alpha);
	DB::bind_method("set_cursor_pos", &LineEdit::set_cursor_pos);
	DB::bind_method("get_cursor_pos", &LineEdit::get_cursor_pos);
	DB::bind_method("set_expand_to_text_length", &LineEdit::set_expand_to_text_length);
	DB::bind_method("get_expand_to_text_length", &LineEdit::get_expand_to_text_length);
	DB::bind_method("cursor_set_blink_enabled", &LineEdit::cursor_set_blink_enabled);
	DB::bind_method("cursor_get_blink_enabled", &LineEdit::cursor_get_blink_enabled);
	DB::bind_method("cursor_set_blink_speed", &LineEdit::cursor_set_blink_speed);
	DB::bind_method("cursor_get_blink_speed", &LineEdit::cursor_get_blink_speed);
	DB::bind_method("set_max_length", &LineEdit::set_max_length);
	DB::bind_method("get_max_length", &LineEdit::get_max_length);
	DB::bind_method("append_at_cursor", &LineEdit::append_at_cursor);
	DB::bind_method("set_editable", &LineEdit::set_editable);
	DB::bind_method("is_editable", &LineEdit::is_editable);
	DB::bind_method("set_secret", &LineEdit::set_secret);
	DB::bind_method("is_secret", &LineEdit::is_secret);
	DB::bind_method("select", &LineEdit::select, 0, -1);
	DB::bind_method("menu_option", &LineEdit::menu_option);
	DB::bind_method("get_menu:PopupMenu", &LineEdit::get_menu);

	DB::add_signal("LineEdit", MethodInfo("text_changed", PropertyInfo(Variant::STRING, "text")));
	DB::add_signal("LineEdit", MethodInfo("text_entered", PropertyInfo(Variant::STRING, "text")));

	BIND_CONSTANT(ALIGN_LEFT);
	BIND_CONSTANT(ALIGN_CENTER);
	BIND_CONSTANT(ALIGN_RIGHT);
	BIND_CONSTANT(ALIGN_FILL);
	BIND_CONSTANT(MENU_CUT);
	BIND_CONSTANT(MENU_COPY);
	BIND_CONSTANT(MENU_PASTE);
	BIND_CONSTANT(MENU_CLEAR);
	BIND_CONSTANT(MENU_SELECT_ALL);
	BIND_CONSTANT(MENU_UNDO);
	BIND_CONSTANT(MENU_MAX);

	// These flags leave a property out of saved data when it holds zero, false or an empty value,
	// or when it holds one. The second suits "editable", which starts out true.
	const uint32_t nonzero = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONZERO;
	const uint32_t nonone = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONONE;
	DB::add_property("LineEdit", PropertyInfo(Variant::STRING, "text", PROPERTY_HINT_NONE, "", nonzero), "set_text", "get_text");
	DB::add_property("LineEdit", PropertyInfo(Variant::STRING, "placeholder/text", PROPERTY_HINT_NONE, "", nonzero), "set_placeholder", "get_placeholder");
	DB::add_property("LineEdit", PropertyInfo(Variant::REAL, "placeholder/alpha", PROPERTY_HINT_RANGE, "0,1,0.001", nonzero), "set_placeholder_alpha", "get_placeholder_alpha");
	DB::add_property("LineEdit", PropertyInfo(Variant::INT, "align", PROPERTY_HINT_ENUM, "Left,Center,Right,Fill", nonzero), "set_align", "get_align");
	DB::add_property("LineEdit", PropertyInfo(Variant::INT, "max_length", PROPERTY_HINT_NONE, "", nonzero), "set_max_length", "get_max_length");
	DB::add_property("LineEdit", PropertyInfo(Variant::BOOL, "editable", PROPERTY_HINT_NONE, "", nonone), "set_editable", "is_editable");
	DB::add_property("LineEdit", PropertyInfo(Variant::BOOL, "secret", PROPERTY_HINT_NONE, "", nonzero), "set_secret", "is_secret");
	// Left out while false: leaving it out while true, as "editable" is,
	// would lose a true value at the next load, the default being false.
	DB::add_property("LineEdit", PropertyInfo(Variant::BOOL, "expand_to_len", PROPERTY_HINT_NONE, "", nonzero), "set_expand_to_text_length", "get_expand_to_text_length");
	DB::add_property("LineEdit", PropertyInfo(Variant::INT, "focus_mode", PROPERTY_HINT_ENUM, "None,Click,All"), "set_focus_mode", "get_focus_mode");
	DB::add_property("LineEdit", PropertyInfo(Variant::BOOL, "caret/caret_blink"), "cursor_set_blink_enabled", "cursor_get_blink_enabled");
	DB::add_property("LineEdit", PropertyInfo(Variant::REAL, "caret/caret_blink_speed", PROPERTY_HINT_RANGE, "0.1,10,0.1", nonzero), "cursor_set_blink_speed", "cursor_get_blink_speed");
}

LineEdit::LineEdit() {
	selection_clear();
	set_focus_mode(FOCUS_ALL);
	editable = true;
	set_default_cursor_shape(CURSOR_IBEAM);
	set_stop_mouse(true);

	caret_blink.attach(this, "_toggle_draw_caret");
	cursor_set_blink_enabled(false);

	// Drawing and the right click use menu without a null test, so it has to exist from
	// construction on. As a child node it is freed together with the field.
	menu = memnew(PopupMenu);
	add_child(menu);
	text_context_menu::fill(menu, this);

	expand_to_text_length = false;
}
