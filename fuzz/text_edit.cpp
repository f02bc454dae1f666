/* The code editor's text store from a byte stream read as edit commands: each
 * command is a byte naming a row of the table below, followed by the bytes its
 * row reads (positions, lengths, text). Edits at positions, selections, undo
 * and redo come through the editor's calls; the indent, comment, clipboard
 * and caret keys as key events through its input handler. After every
 * command the caret and an active selection must lie on the text's lines;
 * after undo, redo and keys, inside the text too. A fresh editor serves each
 * input. */
#include <cstddef>
#include <cstdint>

#include "core/message_queue.h"
#include "core/os/keyboard.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_scene.h"
#include "scene/gui/text_edit.h"

namespace {

/* The input, with its texts. */
struct Reader : FuzzInput {
	/* Up to p_most characters, each a byte: line breaks, tabs and '#' are as
	 * likely as letters, so that lines split, indent and comment. */
	String text(int p_most) {
		static const char alphabet[] = "\n\t# ab:";
		const int n = byte() % (p_most + 1);
		String s;
		for (int i = 0; i < n; i++) {
			const uint8_t b = byte();
			s += b < 128 ? CharType(alphabet[b % (sizeof(alphabet) - 1)]) : CharType(b);
		}
		return s;
	}
};

/* A line index: mostly one of the text's, sometimes one past or before. */
int line_of(TextEdit *p_edit, Reader &r_in) {
	return int(r_in.byte() % (p_edit->get_line_count() + 2)) - 1;
}

/* A column on p_line: mostly within it, sometimes one past its end. */
int column_of(TextEdit *p_edit, int p_line, Reader &r_in) {
	return int(r_in.byte() % (p_edit->get_line(p_line).length() + 2));
}

InputEvent key(uint32_t p_code, uint32_t p_unicode = 0, bool p_shift = false, bool p_control = false) {
	InputEvent ev;
	ev.type = InputEvent::KEY;
	ev.key.pressed = true;
	ev.key.scancode = p_code;
	ev.key.unicode = p_unicode;
	ev.key.mod.shift = p_shift;
	ev.key.mod.control = p_control;
	return ev;
}

/* The keys a user edits with: indentation, comments, the clipboard, the
 * history, removal and the caret. */
const InputEvent KEYS[] = {
	key(KEY_TAB, 9),
	key(KEY_TAB, 9, true),
	key(KEY_U, 'u', false, true),
	key(KEY_BACKSPACE),
	key(KEY_DELETE),
	key(KEY_RETURN, 13),
	key(KEY_A, 'a'),
	key(KEY_A, 'a', false, true),
	key(KEY_X, 'x', false, true),
	key(KEY_C, 'c', false, true),
	key(KEY_V, 'v', false, true),
	key(KEY_Z, 'z', false, true),
	key(KEY_Z, 'z', true, true),
	key(KEY_LEFT, 0, true),
	key(KEY_RIGHT, 0, true),
	key(KEY_UP, 0, true),
	key(KEY_DOWN),
	key(KEY_HOME),
	key(KEY_END, 0, true),
	key(KEY_BACKSPACE, 0, false, true),
	key(KEY_DELETE, 0, false, true),
};
const int KEY_COUNT = int(sizeof(KEYS) / sizeof(KEYS[0]));

/* One command: what it does, and whether the editor keeps the caret and the
 * selection inside the text across it (undo, redo and keys do; the editing
 * primitives leave them to their callers, and the setters of one leave the
 * other as it was). */
struct Command {
	void (*run)(TextEdit *, Reader &);
	bool fits;
};

const Command COMMANDS[] = {
	{ [](TextEdit *e, Reader &in) {
	     const int line = line_of(e, in);
	     const int column = column_of(e, line, in);
	     e->_insert_text(line, column, in.text(64));
	 },
	        false },
	{ [](TextEdit *e, Reader &in) {
	     const int from_line = line_of(e, in);
	     const int from_column = column_of(e, from_line, in);
	     const int to_line = line_of(e, in);
	     e->_remove_text(from_line, from_column, to_line, column_of(e, to_line, in));
	 },
	        false },
	{ [](TextEdit *e, Reader &in) {
	     const String text = in.text(16);
	     e->insert_at(text, line_of(e, in));
	 },
	        false },
	{ [](TextEdit *e, Reader &in) {
	     const String text = in.text(16);
	     e->set_line(line_of(e, in), text);
	 },
	        false },
	{ [](TextEdit *e, Reader &in) {
	     const int from_line = line_of(e, in);
	     const int from_column = column_of(e, from_line, in);
	     const int to_line = line_of(e, in);
	     e->select(from_line, from_column, to_line, column_of(e, to_line, in));
	 },
	        false },
	{ [](TextEdit *e, Reader &) { e->select_all(); }, false },
	{ [](TextEdit *e, Reader &) { e->deselect(); }, false },
	{ [](TextEdit *e, Reader &) { e->undo(); }, true },
	{ [](TextEdit *e, Reader &) { e->redo(); }, true },
	{ [](TextEdit *e, Reader &) { e->_push_current_op(); }, false }, // the pause that ends a merged step
	{ [](TextEdit *e, Reader &in) { e->_input_event(KEYS[in.byte() % KEY_COUNT]); }, true },
	{ [](TextEdit *e, Reader &in) {
	     const int line = line_of(e, in);
	     e->cursor_set_line(line);
	     e->cursor_set_column(column_of(e, line, in));
	 },
	        false },
	{ [](TextEdit *e, Reader &in) { e->insert_text_at_cursor(in.text(64)); }, false },
};
const int COMMAND_COUNT = int(sizeof(COMMANDS) / sizeof(COMMANDS[0]));

/* Pastes double the text: past this many characters an input stops. */
const int MAX_CHARS = 1 << 16;

void check_positions(TextEdit *p_edit, bool p_columns_too) {
	const int lines = p_edit->get_line_count();
	fuzz_check(lines >= 1);
	const int line = p_edit->cursor_get_line();
	fuzz_check(line >= 0 && line < lines);
	const TextEdit::Selection &s = p_edit->get_selection();
	fuzz_check(!s.active || (s.from_line >= 0 && s.to_line < lines && s.from_line <= s.to_line));
	if (!p_columns_too)
		return;
	const int column = p_edit->cursor_get_column();
	fuzz_check(column >= 0 && column <= p_edit->get_line(line).length());
	if (!s.active)
		return;
	fuzz_check(s.from_column >= 0 && s.from_column <= p_edit->get_line(s.from_line).length());
	fuzz_check(s.to_column >= 0 && s.to_column <= p_edit->get_line(s.to_line).length());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = [] {
		fuzz_scene_up();
		if (!MessageQueue::get_singleton())
			memnew(MessageQueue);
		_print_line_enabled = false;
		_print_error_enabled = false;
		return true;
	}();
	(void)ready;
	if (p_size > 4096)
		return 0;

	TextEdit *edit = memnew(TextEdit);
	Reader in{ { p_data, p_size } };
	while (in.more() && edit->get_char_count() < MAX_CHARS) {
		const Command &command = COMMANDS[in.byte() % COMMAND_COUNT];
		command.run(edit, in);
		check_positions(edit, command.fits);
	}
	// The text reads back whole, line by line.
	String joined;
	for (int i = 0; i < edit->get_line_count(); i++)
		joined += (i ? "\n" : "") + edit->get_line(i);
	fuzz_check(joined == edit->get_text());
	memdelete(edit);
	MessageQueue::get_singleton()->flush();
	OS::get_singleton()->set_clipboard(String());
	return 0;
}
