/* The code editor driven as a user drives it: a TextEdit read from scene
 * text, focused in a running tree and fed keys and mouse events through the
 * viewport. The key table, indentation, the server clipboard, undo from
 * keys, multiple clicks, drag selection, the gutter, the wheel and the
 * context menu. */
#include "scene/gui/text_edit.h"

#include <string>
#include <vector>

#include "scene/gui/popup_menu.h"
#include "scene/gui/scroll_bar.h"
#include "scene/main/timer.h"
#include "tests/scene/gui/text_edit_input_fixture.h"
#include "tests/support/report_capture.h"

// Each row: the text, the caret, an optional selection, the options, the
// keys sent through the viewport; then the text, caret and selection after,
// how many keys went on unaccepted, and the clipboard (which starts "CLIP").
TEST_F(TextEditInputTest, TheKeyTable) {
	// Bit flags, tested one by one with a mask in the loop below. Each value is a separate power
	// of two, so a row may join several with |, and a new option needs the next free bit (16).
	enum Option {
		NONE = 0,
		READONLY = 1,
		INSERT_MODE = 2,
		AUTO_INDENT = 4,
		CUT_LINE = 8, // the clipboard holds a line cut without selection
	};
	struct Row {
		const char *what;
		const char *text;
		// Both count from 0, and a tab counts as one column: in "\t\tif x:" column 7 is the end,
		// two tabs and five characters on.
		int line, col;
		// A lone { -1 } leaves the other three at 0, which does no harm because the loop tests the
		// first value before it reads the rest. The selection need not touch the caret: one Enter
		// row has the caret at 1:0 inside 0:0-1:2.
		int sel[4]; // from line, from column, to line, to column; from line -1: none
		int options;
		// Sent in order with no check in between, so the expectations describe the state after the
		// last key. That is how undo steps are counted: x typed over a selected "abc" and then one
		// undo must give "abc" again, so the removal and the insertion form a single step.
		std::vector<InputEvent> keys;
		const char *result;
		const char *caret;
		// The earlier position comes first whichever way the selection was made: Shift+Left twice
		// from 0:3 reads "0:1-0:3" while the caret is at 0:1.
		const char *selection;
		// Tells a key that was taken without effect from one that was passed on. A read-only
		// control takes Enter and Backspace (0) but lets a typed letter through (1), though the
		// text stays the same in all three cases. Keys are counted one by one, so three refused
		// keys give 3.
		int unaccepted;
		// Since the clipboard starts as "CLIP", finding that value afterwards means the keys did
		// not write to it. A row that cuts or copies must therefore expect some other text.
		const char *clipboard;
	} rows[] = {
		// Typing.
		{ "a character at the caret", "ac", 0, 1, { -1 }, NONE, { type_key('b') }, "abc", "0:2", "none", 0, "CLIP" },
		{ "a character replaces the selection", "abc", 0, 3, { 0, 0, 0, 3 }, NONE, { type_key('x') }, "x", "0:1", "none", 0, "CLIP" },
		{ "one undo restores the replaced selection", "abc", 0, 3, { 0, 0, 0, 3 }, NONE, { type_key('x'), key_event(KEY_Z, 'z', "c") }, "abc", "0:3", "none", 0, "CLIP" },
		{ "redo after undo", "ab", 0, 2, { -1 }, NONE, { type_key('x'), key_event(KEY_Z, 'z', "c"), key_event(KEY_Z, 'z', "cs") }, "abx", "0:3", "none", 0, "CLIP" },
		{ "insert mode overwrites", "abc", 0, 1, { -1 }, INSERT_MODE, { type_key('z') }, "azc", "0:2", "none", 0, "CLIP" },
		{ "insert mode appends at the end", "abc", 0, 3, { -1 }, INSERT_MODE, { type_key('z') }, "abcz", "0:4", "none", 0, "CLIP" },
		{ "insert mode over a selection removes nothing more", "abcd", 0, 1, { 0, 0, 0, 1 }, INSERT_MODE, { type_key('z') }, "zbcd", "0:1", "none", 0, "CLIP" },
		{ "the Insert key toggles overwriting", "abc", 0, 0, { -1 }, NONE, { key_event(KEY_INSERT), type_key('z') }, "zbc", "0:1", "none", 0, "CLIP" },
		{ "read-only refuses typing", "abc", 0, 1, { -1 }, READONLY, { type_key('b') }, "abc", "0:1", "none", 1, "CLIP" },
		{ "command with a letter types nothing", "abc", 0, 1, { -1 }, NONE, { key_event(KEY_B, 'b', "c") }, "abc", "0:1", "none", 1, "CLIP" },
		{ "a key without a character", "abc", 0, 1, { -1 }, NONE, { key_event(KEY_F1) }, "abc", "0:1", "none", 1, "CLIP" },
		{ "a released key", "abc", 0, 1, { -1 }, NONE, { probe_key(KEY_BACKSPACE, false) }, "abc", "0:1", "none", 1, "CLIP" },
		{ "keypad 4 without a character moves", "abc", 0, 2, { -1 }, NONE, { key_event(KEY_KP_4) }, "abc", "0:1", "none", 0, "CLIP" },
		{ "keypad 4 with one types it", "abc", 0, 2, { -1 }, NONE, { key_event(KEY_KP_4, '4') }, "ab4c", "0:3", "none", 0, "CLIP" },
		// Enter and its indentation.
		{ "enter copies leading tabs and indents after a colon", "\t\tif x:", 0, 7, { -1 }, AUTO_INDENT, { key_event(KEY_RETURN, 13) }, "\t\tif x:|\t\t\t", "1:3", "none", 0, "CLIP" },
		{ "without auto-indent the colon adds nothing", "\t\tif x:", 0, 7, { -1 }, NONE, { key_event(KEY_ENTER, 13) }, "\t\tif x:|\t\t", "1:2", "none", 0, "CLIP" },
		{ "leading spaces are not copied", "  a", 0, 3, { -1 }, AUTO_INDENT, { key_event(KEY_RETURN, 13) }, "  a|", "1:0", "none", 0, "CLIP" },
		{ "command enter opens a line below", "abc", 0, 1, { -1 }, NONE, { key_event(KEY_RETURN, 13, "c") }, "abc|", "1:0", "none", 0, "CLIP" },
		{ "enter beside a selection keeps it inside the text", "ab|cd", 1, 0, { 0, 0, 1, 2 }, NONE, { key_event(KEY_RETURN, 13) }, "ab||cd", "2:0", "0:0-1:0", 0, "CLIP" },
		{ "command shift enter on line 0 opens one above", "abc", 0, 1, { -1 }, NONE, { key_event(KEY_RETURN, 13, "cs") }, "|abc", "0:0", "none", 0, "CLIP" },
		{ "command shift enter lower opens one above, indented", "\tx|\tyz", 1, 1, { -1 }, NONE, { key_event(KEY_RETURN, 13, "cs") }, "\tx|\t|\tyz", "1:1", "none", 0, "CLIP" },
		{ "each enter is its own undo step", "ab", 0, 2, { -1 }, NONE, { key_event(KEY_RETURN, 13), key_event(KEY_RETURN, 13), key_event(KEY_Z, 'z', "c") }, "ab|", "1:0", "none", 0, "CLIP" },
		{ "read-only enter", "ab", 0, 1, { -1 }, READONLY, { key_event(KEY_RETURN, 13) }, "ab", "0:1", "none", 0, "CLIP" },
		// Tab.
		{ "tab", "ab", 0, 1, { -1 }, NONE, { key_event(KEY_TAB, 9) }, "a\tb", "0:2", "none", 0, "CLIP" },
		{ "shift tab after a tab unindents", "\tab", 0, 1, { -1 }, NONE, { key_event(KEY_TAB, 9, "s") }, "ab", "0:0", "none", 0, "CLIP" },
		{ "shift tab after a letter", "ab", 0, 1, { -1 }, NONE, { key_event(KEY_TAB, 9, "s") }, "ab", "0:1", "none", 0, "CLIP" },
		{ "command tab", "ab", 0, 1, { -1 }, NONE, { key_event(KEY_TAB, 9, "c") }, "ab", "0:1", "none", 0, "CLIP" },
		{ "tab indents the selected lines", "a|b|c", 0, 0, { 0, 0, 2, 0 }, NONE, { key_event(KEY_TAB, 9) }, "\ta|\tb|c", "0:0", "0:0-2:1", 0, "CLIP" },
		{ "shift tab unindents a tab and four spaces", "\ta|    bcdefgh|c", 0, 0, { 0, 1, 1, 6 }, NONE, { key_event(KEY_TAB, 9, "s") }, "a|bcdefgh|c", "0:0", "0:1-1:5", 0, "CLIP" },
		{ "the end moved by one stays on its line", "\ta|    b|c", 0, 0, { 0, 1, 1, 5 }, NONE, { key_event(KEY_TAB, 9, "s") }, "a|b|c", "0:0", "0:1-1:1", 0, "CLIP" },
		{ "tab over a selection ending at an empty line", "a|", 0, 0, { 0, 0, 1, 0 }, NONE, { key_event(KEY_TAB, 9) }, "\ta|", "0:0", "0:0-1:0", 0, "CLIP" },
		{ "one undo takes back the indent", "ab|cd", 0, 0, { 0, 0, 1, 1 }, NONE, { key_event(KEY_TAB, 9), key_event(KEY_Z, 'z', "c") }, "ab|cd", "0:2", "0:0-1:2", 0, "CLIP" },
		// Backspace and Delete.
		{ "backspace", "abc", 0, 2, { -1 }, NONE, { key_event(KEY_BACKSPACE, 8) }, "ac", "0:1", "none", 0, "CLIP" },
		{ "backspace joins lines", "ab|cd", 1, 0, { -1 }, NONE, { key_event(KEY_BACKSPACE, 8) }, "abcd", "0:2", "none", 0, "CLIP" },
		{ "backspace at the start", "ab", 0, 0, { -1 }, NONE, { key_event(KEY_BACKSPACE, 8) }, "ab", "0:0", "none", 0, "CLIP" },
		{ "alt backspace", "ab", 0, 2, { -1 }, NONE, { key_event(KEY_BACKSPACE, 8, "a") }, "ab", "0:2", "none", 1, "CLIP" },
		{ "read-only backspace", "ab", 0, 2, { -1 }, READONLY, { key_event(KEY_BACKSPACE, 8) }, "ab", "0:2", "none", 0, "CLIP" },
		{ "backspace removes the selection", "abcd", 0, 3, { 0, 1, 0, 3 }, NONE, { key_event(KEY_BACKSPACE, 8) }, "ad", "0:1", "none", 0, "CLIP" },
		{ "command backspace removes a word", "foo bar", 0, 7, { -1 }, NONE, { key_event(KEY_BACKSPACE, 8, "c") }, "foo ", "0:4", "none", 0, "CLIP" },
		{ "command backspace over a blank line", "foo bar|   |", 2, 0, { -1 }, NONE, { key_event(KEY_BACKSPACE, 8, "c") }, "foo ", "0:4", "none", 0, "CLIP" },
		{ "delete", "abc", 0, 1, { -1 }, NONE, { key_event(KEY_DELETE) }, "ac", "0:1", "none", 0, "CLIP" },
		{ "delete joins lines", "ab|cd", 0, 2, { -1 }, NONE, { key_event(KEY_DELETE) }, "abcd", "0:2", "none", 0, "CLIP" },
		{ "delete at the end of the text", "ab", 0, 2, { -1 }, NONE, { key_event(KEY_DELETE) }, "ab", "0:2", "none", 0, "CLIP" },
		{ "alt delete", "ab", 0, 0, { -1 }, NONE, { key_event(KEY_DELETE, 0, "a") }, "ab", "0:0", "none", 1, "CLIP" },
		{ "command delete removes a word", "foo bar", 0, 0, { -1 }, NONE, { key_event(KEY_DELETE, 0, "c") }, " bar", "0:0", "none", 0, "CLIP" },
		{ "command delete over blank lines", "a|  |  bc d", 0, 1, { -1 }, NONE, { key_event(KEY_DELETE, 0, "c") }, "a d", "0:1", "none", 0, "CLIP" },
		{ "delete removes the selection", "abcd", 0, 3, { 0, 1, 0, 3 }, NONE, { key_event(KEY_DELETE) }, "ad", "0:1", "none", 0, "CLIP" },
		{ "shift delete cuts the selection", "abcd", 0, 3, { 0, 1, 0, 3 }, NONE, { key_event(KEY_DELETE, 0, "s") }, "ad", "0:1", "none", 0, "bc" },
		{ "command shift delete keeps the selection", "abcd", 0, 3, { 0, 1, 0, 3 }, NONE, { key_event(KEY_DELETE, 0, "cs") }, "abcd", "0:3", "0:1-0:3", 1, "CLIP" },
		{ "shift delete cuts the line, command V puts it back above", "one|two|three", 1, 1, { -1 }, NONE, { key_event(KEY_DELETE, 0, "s") }, "one|three", "1:3", "none", 0, "two" },
		{ "the cut line pasted above the caret line", "one|two|three", 1, 1, { -1 }, NONE, { key_event(KEY_DELETE, 0, "s"), key_event(KEY_V, 'v', "c") }, "one|two|three", "2:0", "none", 0, "two" },
		{ "cutting line 0 leaves it empty", "one|two", 0, 1, { -1 }, NONE, { key_event(KEY_X, 'x', "c") }, "|two", "1:0", "none", 0, "one" },
		// Caret moves.
		{ "left", "abc", 0, 2, { -1 }, NONE, { key_event(KEY_LEFT) }, "abc", "0:1", "none", 0, "CLIP" },
		{ "left at a line start", "ab|cd", 1, 0, { -1 }, NONE, { key_event(KEY_LEFT) }, "ab|cd", "0:2", "none", 0, "CLIP" },
		{ "left at the start of the text", "ab", 0, 0, { -1 }, NONE, { key_event(KEY_LEFT) }, "ab", "0:0", "none", 0, "CLIP" },
		{ "right at a line end", "ab|cd", 0, 2, { -1 }, NONE, { key_event(KEY_RIGHT) }, "ab|cd", "1:0", "none", 0, "CLIP" },
		{ "right at the end of the text", "ab", 0, 2, { -1 }, NONE, { key_event(KEY_RIGHT) }, "ab", "0:2", "none", 0, "CLIP" },
		{ "command left by words", "foo bar baz", 0, 7, { -1 }, NONE, { key_event(KEY_LEFT, 0, "c") }, "foo bar baz", "0:4", "none", 0, "CLIP" },
		{ "command left twice", "foo bar baz", 0, 7, { -1 }, NONE, { key_event(KEY_LEFT, 0, "c"), key_event(KEY_LEFT, 0, "c") }, "foo bar baz", "0:0", "none", 0, "CLIP" },
		{ "command right by words", "foo bar", 0, 3, { -1 }, NONE, { key_event(KEY_RIGHT, 0, "c") }, "foo bar", "0:7", "none", 0, "CLIP" },
		{ "shift left twice selects", "abcd", 0, 3, { -1 }, NONE, { key_event(KEY_LEFT, 0, "s"), key_event(KEY_LEFT, 0, "s") }, "abcd", "0:1", "0:1-0:3", 0, "CLIP" },
		{ "a plain move drops the selection", "abcd", 0, 3, { 0, 1, 0, 3 }, NONE, { key_event(KEY_LEFT) }, "abcd", "0:2", "none", 0, "CLIP" },
		{ "alt left is not taken", "abcd", 0, 3, { -1 }, NONE, { key_event(KEY_LEFT, 0, "a") }, "abcd", "0:3", "none", 1, "CLIP" },
		{ "up", "abc|d", 1, 1, { -1 }, NONE, { key_event(KEY_UP) }, "abc|d", "0:1", "none", 0, "CLIP" },
		{ "shift down selects", "abc|def", 0, 1, { -1 }, NONE, { key_event(KEY_DOWN, 0, "s") }, "abc|def", "1:1", "0:1-1:1", 0, "CLIP" },
		{ "home goes to the indentation, then to 0, then back", "   foo", 0, 6, { -1 }, NONE, { key_event(KEY_HOME) }, "   foo", "0:3", "none", 0, "CLIP" },
		{ "home twice", "   foo", 0, 6, { -1 }, NONE, { key_event(KEY_HOME), key_event(KEY_HOME) }, "   foo", "0:0", "none", 0, "CLIP" },
		{ "home three times", "   foo", 0, 6, { -1 }, NONE, { key_event(KEY_HOME), key_event(KEY_HOME), key_event(KEY_HOME) }, "   foo", "0:3", "none", 0, "CLIP" },
		{ "command home", "ab|cd", 1, 2, { -1 }, NONE, { key_event(KEY_HOME, 0, "c") }, "ab|cd", "0:0", "none", 0, "CLIP" },
		{ "shift home selects to the indentation", "  ab", 0, 4, { -1 }, NONE, { key_event(KEY_HOME, 0, "s") }, "  ab", "0:2", "0:2-0:4", 0, "CLIP" },
		{ "end", "abc|de", 0, 1, { -1 }, NONE, { key_event(KEY_END) }, "abc|de", "0:3", "none", 0, "CLIP" },
		{ "command end", "abc|de", 0, 1, { -1 }, NONE, { key_event(KEY_END, 0, "c") }, "abc|de", "1:2", "none", 0, "CLIP" },
		{ "read-only caret keys move", "abc", 0, 0, { -1 }, READONLY, { key_event(KEY_RIGHT), key_event(KEY_END) }, "abc", "0:3", "none", 0, "CLIP" },
		{ "read-only with a selection drops every key", "abcd", 0, 3, { 0, 1, 0, 3 }, READONLY, { key_event(KEY_RIGHT), key_event(KEY_C, 'c', "c"), key_event(KEY_Z, 'z', "c") }, "abcd", "0:3", "0:1-0:3", 3, "CLIP" },
		// Command letters.
		{ "command A", "ab|c", 0, 0, { -1 }, NONE, { key_event(KEY_A, 'a', "c") }, "ab|c", "1:1", "0:0-1:1", 0, "CLIP" },
		{ "command shift A", "ab", 0, 0, { -1 }, NONE, { key_event(KEY_A, 'a', "cs") }, "ab", "0:0", "none", 1, "CLIP" },
		{ "command C copies", "abcd", 0, 3, { 0, 1, 0, 3 }, NONE, { key_event(KEY_C, 'c', "c") }, "abcd", "0:3", "0:1-0:3", 0, "bc" },
		{ "command C without a selection", "abcd", 0, 3, { -1 }, NONE, { key_event(KEY_C, 'c', "c") }, "abcd", "0:3", "none", 0, "CLIP" },
		{ "command Insert copies", "abcd", 0, 3, { 0, 1, 0, 3 }, NONE, { key_event(KEY_INSERT, 0, "c") }, "abcd", "0:3", "0:1-0:3", 0, "bc" },
		{ "command shift C removes the selection and stops", "abcd", 0, 3, { 0, 1, 0, 3 }, NONE, { key_event(KEY_C, 'c', "cs") }, "ad", "0:1", "none", 1, "CLIP" },
		{ "and the removal is an undo step of its own", "abcd", 0, 3, { 0, 1, 0, 3 }, NONE, { key_event(KEY_C, 'c', "cs"), type_key('x'), key_event(KEY_Z, 'z', "c") }, "ad", "0:1", "none", 1, "CLIP" },
		{ "and redoing the removal redoes only the removal", "abcd", 0, 3, { 0, 1, 0, 3 }, NONE, { key_event(KEY_C, 'c', "cs"), type_key('x'), key_event(KEY_Z, 'z', "c"), key_event(KEY_Z, 'z', "c"), key_event(KEY_Z, 'z', "cs") }, "ad", "0:2", "none", 1, "CLIP" },
		{ "command X cuts", "abcd", 0, 3, { 0, 1, 0, 3 }, NONE, { key_event(KEY_X, 'x', "c") }, "ad", "0:1", "none", 0, "bc" },
		{ "read-only command X", "ab", 0, 1, { -1 }, READONLY, { key_event(KEY_X, 'x', "c") }, "ab", "0:1", "none", 0, "CLIP" },
		{ "command V", "ab", 0, 1, { -1 }, NONE, { key_event(KEY_V, 'v', "c") }, "aCLIPb", "0:5", "none", 0, "CLIP" },
		{ "command V over a selection", "abcd", 0, 3, { 0, 1, 0, 3 }, NONE, { key_event(KEY_V, 'v', "c") }, "aCLIPd", "0:5", "none", 0, "CLIP" },
		{ "shift Insert pastes", "ab", 0, 1, { -1 }, NONE, { key_event(KEY_INSERT, 0, "s") }, "aCLIPb", "0:5", "none", 0, "CLIP" },
		{ "read-only shift Insert", "ab", 0, 1, { -1 }, READONLY, { key_event(KEY_INSERT, 0, "s") }, "ab", "0:1", "none", 0, "CLIP" },
		{ "read-only command V", "ab", 0, 1, { -1 }, READONLY, { key_event(KEY_V, 'v', "c") }, "ab", "0:1", "none", 0, "CLIP" },
		{ "a cut line pastes above", "ab|cd", 1, 1, { -1 }, CUT_LINE, { key_event(KEY_V, 'v', "c") }, "ab|CLIP|cd", "2:0", "none", 0, "CLIP" },
		{ "command U uncomments selected lines, the end line too", "#a|#b|c", 0, 0, { 0, 0, 1, 0 }, NONE, { key_event(KEY_U, 'u', "c") }, "a|b|c", "0:0", "0:0-1:0", 0, "CLIP" },
		{ "command U on the caret line", "#a|#b", 1, 2, { -1 }, NONE, { key_event(KEY_U, 'u', "c") }, "#a|b", "1:1", "none", 0, "CLIP" },
		{ "command U leaves an empty line", "|#x", 0, 0, { 0, 0, 1, 2 }, NONE, { key_event(KEY_U, 'u', "c") }, "|x", "0:0", "0:0-1:1", 0, "CLIP" },
		{ "read-only command U", "#a", 0, 0, { -1 }, READONLY, { key_event(KEY_U, 'u', "c") }, "a", "0:0", "none", 0, "CLIP" },
		{ "command shift U", "#a", 0, 0, { -1 }, NONE, { key_event(KEY_U, 'u', "cs") }, "#a", "0:0", "none", 1, "CLIP" },
		{ "escape without a hint", "a", 0, 0, { -1 }, NONE, { key_event(KEY_ESCAPE, 27) }, "a", "0:0", "none", 1, "CLIP" },
		{ "command space without completion", "a", 0, 1, { -1 }, NONE, { key_event(KEY_SPACE, ' ', "c") }, "a", "0:1", "none", 1, "CLIP" },
		{ "space", "ab", 0, 1, { -1 }, NONE, { key_event(KEY_SPACE, ' ') }, "a b", "0:2", "none", 0, "CLIP" },
	};
	// The rows share one control, so whatever a row can leave behind has to be set again here
	// before the next one: read-only, insert mode, the whole-line mark, the text, the caret, the
	// selection and the clipboard.
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		// Lifted before anything else, because the row before may have left it on and a read-only
		// control refuses the cut that CUT_LINE rows need in their set-up.
		edit->set_readonly(false);
		// Set for each row and not only for those that ask for it: the row that presses the Insert
		// key ends with overwriting on, and the next row would inherit it.
		edit->set_insert_mode((row.options & INSERT_MODE) != 0);
		edit->set_auto_indent((row.options & AUTO_INDENT) != 0);
		// A copied selection clears the whole-line mark of earlier rows.
		edit->set_text("x");
		// The copy needs a selection, as a copy without one changes nothing. With the mark still
		// set from a row that cut a line, the "command V" row would paste a line above instead of
		// giving "aCLIPb".
		edit->select_all();
		edit->copy();
		// Replacing the text also drops the selection made for the copy. Rows without a selection
		// of their own rely on that, or their first typed letter would replace text.
		edit->set_text(lines(row.text));
		// The line goes before the column, which counts within the line the caret is on at that
		// moment.
		edit->cursor_set_line(row.line);
		edit->cursor_set_column(row.col);
		if (row.sel[0] >= 0)
			edit->select(row.sel[0], row.sel[1], row.sel[2], row.sel[3]);
		// Has to follow the copy above, which has just put "x" on the clipboard.
		OS::get_singleton()->set_clipboard("CLIP");
		// This branch sets the text a second time and restores the caret but not the selection, so
		// a row with CUT_LINE should have { -1 } as its selection.
		if (row.options & CUT_LINE) {
			// A line cut without selection marks the clipboard as a whole line.
			edit->set_text(lines("CLIP|x"));
			edit->cut();
			// The mark outlives a change of text. That is why "ab|cd" with the caret at 1:1
			// becomes "ab|CLIP|cd" on paste: the line goes in above the caret's line, not at
			// column 1.
			edit->set_text(lines(row.text));
			edit->cursor_set_line(row.line);
			edit->cursor_set_column(row.col);
		}
		// Switched on last, once the text, the caret and the cut are in place.
		edit->set_readonly((row.options & READONLY) != 0);
		// Emptied after the set-up so that the count covers this row's keys alone.
		unhandled->unhandled.clear();
		// Made anew for each row and only after the set-up, so an error reported here comes from
		// the row's keys or the checks after them.
		ReportCapture reports;
		for (const InputEvent &ev : row.keys)
			send(ev);
		// The message is evaluated only when the check fails, so last() is not called on an empty
		// list.
		EXPECT_TRUE(reports.empty()) << reports.last().error;
		EXPECT_EQ(text(), row.result);
		EXPECT_EQ(caret(), row.caret);
		EXPECT_EQ(sel(), row.selection);
		// The cast keeps the comparison between two signed values, as the table stores an int.
		EXPECT_EQ(int(unhandled->unhandled.size()), row.unaccepted);
		EXPECT_EQ(utf8_of(OS::get_singleton()->get_clipboard()), row.clipboard);
	}
}

// Two separate parts on the same control. The first makes an edit while the control is writable,
// then undoes and redoes it while read-only. The second measures page moves against the number of
// rows the control reports, so it does not depend on the font or the control's height.
TEST_F(TextEditInputTest, ReadOnlyStillUndoesAndPagesMoveByTheVisibleRows) {
	edit->set_text("ab");
	edit->cursor_set_column(2);
	// Typed before read-only is set, because the control would refuse it afterwards and there
	// would be no step to undo.
	send(type_key('c'));
	edit->set_readonly(true);
	send(key_event(KEY_Z, 'z', "c"));
	EXPECT_EQ(text(), "ab");
	send(key_event(KEY_Z, 'z', "cs"));
	EXPECT_EQ(text(), "abc");
	edit->set_readonly(false);

	std::string many;
	for (int i = 0; i < 60; i++)
		many += (i ? "|" : "") + std::to_string(i);
	edit->set_text(lines(many.c_str()));
	const int rows = edit->get_visible_rows();
	ASSERT_GT(rows, 3);
	send(key_event(KEY_PAGEDOWN));
	EXPECT_EQ(edit->cursor_get_line(), rows);
	send(key_event(KEY_PAGEDOWN, 0, "s"));
	EXPECT_EQ(edit->cursor_get_line(), 2 * rows);
	EXPECT_EQ(sel(), std::to_string(rows) + ":0-" + std::to_string(2 * rows) + ":0");
	send(key_event(KEY_KP_9)); // the keypad's PageUp, which as a plain move drops the selection
	EXPECT_EQ(edit->cursor_get_line(), rows);
	EXPECT_EQ(sel(), "none");
	send(key_event(KEY_PAGEUP));
	EXPECT_EQ(edit->cursor_get_line(), 0);
}

// The plain click at 1:3 sets the anchor, and it stays there through the four Shift+clicks that
// follow. Each of them selects from the anchor to the clicked place, not from the end of the
// selection before it.
TEST_F(TextEditInputTest, ClicksPlaceTheCaretAndShiftClicksExtend) {
	edit->set_text(lines("hello world|second line"));
	click(1, 3);
	EXPECT_EQ(caret(), "1:3");
	EXPECT_EQ(sel(), "none");
	click(0, 2, false, "s");
	EXPECT_EQ(sel(), "0:2-1:3");
	// The range always reads from the earlier position to the later one, so this flag is what
	// tells which end is the anchor: false means the later end, here 1:3.
	EXPECT_FALSE(edit->get_selection().left_to_right);
	// Extending before the anchor keeps the anchor as the end.
	click(0, 0, false, "s");
	EXPECT_EQ(sel(), "0:0-1:3");
	// Past the anchor the selection flips to start there.
	click(1, 6, false, "s");
	EXPECT_EQ(sel(), "1:3-1:6");
	EXPECT_TRUE(edit->get_selection().left_to_right);
	// Back onto the anchor: no selection.
	click(1, 3, false, "s");
	// An empty range counts as no selection at all, not as 1:3-1:3.
	EXPECT_EQ(sel(), "none");
}

// The clock is set by hand through at_ms, so the times between clicks are exact. A click turns
// into a triple click when it follows a double click on the same line soon enough: 500 ms after is
// accepted here, 600 ms after is not.
TEST_F(TextEditInputTest, DoubleAndTripleClicks) {
	edit->set_text(lines("foo.bar baz|next"));
	at_ms(10000);
	click(0, 4);
	click(0, 5, true);
	// The word under column 5 of "foo.bar baz" is "bar", columns 4 to 7. The dot ends a word just
	// as the space does.
	EXPECT_EQ(sel(), "0:4-0:7");
	// The anchor is the start of the word and not the clicked column 5.
	EXPECT_EQ(edit->get_selection().anchor_column, 4);
	at_ms(10500);
	click(0, 5);
	// The whole line, 11 characters, without its line break.
	EXPECT_EQ(sel(), "0:0-0:11");
	// A fourth quick click is an ordinary click again.
	at_ms(10600);
	click(0, 5);
	EXPECT_EQ(sel(), "none");
	EXPECT_EQ(caret(), "0:5");

	// On the dot, the dot alone.
	at_ms(20000);
	click(0, 3, true);
	EXPECT_EQ(sel(), "0:3-0:4");
	// The next click on another line is a plain click.
	at_ms(20100);
	// Only 100 ms after the double click, so it is the change of line, not the time, that prevents
	// a triple click.
	click(1, 2);
	EXPECT_EQ(sel(), "none");
	EXPECT_EQ(caret(), "1:2");
	// Too late for a triple click.
	at_ms(30000);
	click(1, 2, true);
	EXPECT_EQ(sel(), "1:0-1:4");
	at_ms(30600);
	click(1, 2);
	EXPECT_EQ(sel(), "none");

	// The first clicks of a process are no triple clicks, however low the tick count.
	at_ms(5);
	// Neither click below is flagged as a double click, so at this low tick count both must simply
	// place the caret, first at 0:1 and then at 0:2.
	edit->set_text("abc");
	click(0, 1);
	click(0, 2);
	EXPECT_EQ(sel(), "none");
	EXPECT_EQ(caret(), "0:2");
}

// Drags are a press, motions that carry the left button in their mask, and a release. The press
// fixes the anchor and each motion selects anew from it, so moving from 0:4 to 1:2 turns 0:1-0:4
// into 0:1-1:2.
TEST_F(TextEditInputTest, DraggingSelectsFromThePressAndTheReleaseStopsTheTimer) {
	edit->set_text(lines("abcdef|ghijkl"));
	press(0, 1);
	send(probe_motion(col_x(4), row_y(0), 0, 0, BUTTON_MASK_LEFT));
	EXPECT_EQ(sel(), "0:1-0:4");
	// The timer runs for as long as the drag lasts. The check after the release expects 0, which
	// is what a stopped timer reports.
	EXPECT_GT(edit->get_click_select_timer()->get_time_left(), 0);
	send(probe_motion(col_x(2), row_y(1), 0, 0, BUTTON_MASK_LEFT));
	EXPECT_EQ(sel(), "0:1-1:2");
	EXPECT_EQ(caret(), "1:2");
	release(1, 2);
	EXPECT_EQ(edit->get_click_select_timer()->get_time_left(), 0);
	// Motion without the button leaves the selection.
	send(probe_motion(col_x(0), row_y(0)));
	EXPECT_EQ(sel(), "0:1-1:2");
	// A drag back before the anchor.
	press(1, 3);
	// The new press at 1:3 replaced the old anchor, so the range runs from the mouse at 0:0 up to
	// 1:3 and nothing of the first drag remains.
	send(probe_motion(col_x(0), row_y(0), 0, 0, BUTTON_MASK_LEFT));
	EXPECT_EQ(sel(), "0:0-1:3");
	release(0, 0);
}

// Three parts that share one control: clicks at the edge of the breakpoint gutter, wheel steps,
// and the lookup of a word with the control key held. Each part switches off what it turned on,
// since the gutter and the hover option change what the mouse does.
TEST_F(TextEditInputTest, GutterWheelAndSymbolLookup) {
	// Sixty lines, the first of 80 characters and the others of one, so that there is room to
	// scroll both down and to the right.
	std::string many;
	for (int i = 0; i < 60; i++)
		many += (i ? "|" : "") + std::string(i == 0 ? 80 : 1, 'x');
	edit->set_text(lines(many.c_str()));
	edit->set_draw_breakpoint_gutter(true);
	edit->set_breakpoint_gutter_width(10);
	// A drawing pass runs before the width is read back, so the clicks below are aimed with the
	// width in force after drawing.
	edit->notification(CanvasItem::NOTIFICATION_DRAW);
	// The gutter spans local x from 3 to 2 + its width + 3.
	const int g = 10 + 2, w = edit->get_breakpoint_gutter_width();
	ASSERT_GT(w, 0);
	// The last pixel of the gutter. With g at 12 this is 12 + w + 3, which is local x 2 + w + 3
	// for a control whose left edge is at 10.
	send(probe_button(g + w + 3, row_y(1), BUTTON_LEFT, true, BUTTON_MASK_LEFT));
	send(probe_button(g + w + 3, row_y(1), BUTTON_LEFT, false));
	EXPECT_TRUE(edit->is_line_set_as_breakpoint(1));
	// A press and its release toggle the breakpoint once, so there is one entry and not two.
	EXPECT_EQ(events->entries, (std::vector<std::string>{ "breakpoint:1" }));
	EXPECT_EQ(caret(), "0:0");
	send(probe_button(g + w + 4, row_y(1), BUTTON_LEFT, true, BUTTON_MASK_LEFT));
	send(probe_button(g + w + 4, row_y(1), BUTTON_LEFT, false));
	EXPECT_EQ(edit->cursor_get_line(), 1);
	EXPECT_EQ(events->entries.size(), 1u);
	edit->set_draw_breakpoint_gutter(false);
	edit->set_breakpoint_gutter_width(0);

	VScrollBar *v = edit->get_v_scroll_bar();
	HScrollBar *h = edit->get_h_scroll_bar();
	// Kept as the base of the comparisons, so that the checks hold wherever the earlier clicks
	// left the view. One wheel step is then worth 3 in either direction.
	const double v0 = v->get_val(), h0 = h->get_val();
	send(probe_button(col_x(1), row_y(1), BUTTON_WHEEL_DOWN, true));
	EXPECT_EQ(v->get_val(), v0 + 3);
	// The modifier is set by hand on the event. With it held the wheel must leave the scroll
	// position alone, hence the same v0 + 3 as before.
	InputEvent command_wheel = probe_button(col_x(1), row_y(1), BUTTON_WHEEL_DOWN, true);
	command_wheel.mouse_button.mod.control = true;
	send(command_wheel);
	EXPECT_EQ(v->get_val(), v0 + 3);
	send(probe_button(col_x(1), row_y(1), BUTTON_WHEEL_UP, true));
	EXPECT_EQ(v->get_val(), v0);
	send(probe_button(col_x(1), row_y(1), BUTTON_WHEEL_RIGHT, true));
	EXPECT_EQ(h->get_val(), h0 + 3);

	// Command held over a word highlights it; command-click looks it up.
	edit->set_text("alpha beta");
	edit->set_select_identifiers_on_hover(true);
	// Column 7 lies inside "beta", which covers columns 6 to 10. The same event is sent again
	// further down to bring the highlight back.
	InputEvent hover = probe_motion(col_x(7), row_y(0));
	hover.mouse_motion.mod.control = true;
	send(hover);
	EXPECT_EQ(utf8_of(edit->get_highlighted_word()), "beta");
	click(0, 7, false, "c");
	// The entry holds the word and the clicked line and column, not the column where the word
	// starts.
	EXPECT_EQ(events->entries.back(), "lookup:beta@0:7");
	EXPECT_EQ(caret(), "0:0"); // the lookup does not move the caret
	// Motion without the control key clears the highlight even though the mouse is now over
	// another word, "alpha".
	send(probe_motion(col_x(1), row_y(0)));
	EXPECT_EQ(utf8_of(edit->get_highlighted_word()), "");
	// Releasing the control key clears the highlight.
	send(hover);
	send(key_event(KEY_CONTROL, 0, "c"));
	InputEvent up = key_event(KEY_CONTROL);
	// The release is built from a press and carries no modifier, since the control key is no
	// longer held when it arrives.
	up.key.pressed = false;
	send(up);
	EXPECT_EQ(utf8_of(edit->get_highlighted_word()), "");
	edit->set_select_identifiers_on_hover(false);
}

// Checks the menu's rows against two parallel arrays, then chooses an item with the keyboard, then
// calls the menu's actions directly, and last turns the menu off.
TEST_F(TextEditInputTest, TheContextMenuChosenByKeyboard) {
	PopupMenu *menu = edit->get_menu();
	// An assertion, so the test stops here on a mismatch: the loop and both arrays below count on
	// exactly eight rows.
	ASSERT_EQ(menu->get_item_count(), 8);
	// In the order of the rows, with -1 for a separator. The IDs of separators are not compared.
	const int ids[] = { TextEdit::MENU_CUT, TextEdit::MENU_COPY, TextEdit::MENU_PASTE, -1, TextEdit::MENU_SELECT_ALL, TextEdit::MENU_CLEAR, -1, TextEdit::MENU_UNDO };
	const uint32_t accels[] = { KEY_MASK_CMD | KEY_X, KEY_MASK_CMD | KEY_C, KEY_MASK_CMD | KEY_V, 0, KEY_MASK_CMD | KEY_A, 0, 0, KEY_MASK_CMD | KEY_Z };
	for (int i = 0; i < 8; i++) {
		SCOPED_TRACE(i);
		EXPECT_EQ(menu->is_item_separator(i), ids[i] == -1);
		if (ids[i] != -1) {
			EXPECT_EQ(menu->get_item_ID(i), ids[i]);
		}
		EXPECT_EQ(menu->get_item_accelerator(i), accels[i]);
		EXPECT_EQ(utf8_of(menu->get_item_text(i)), "");
	}

	// Copy from a read-only control, chosen by keyboard: down to the second
	// row, then Enter. The right click leaves the caret where it was.
	edit->set_text("abcd");
	edit->cursor_set_column(1);
	edit->select(0, 1, 0, 3);
	edit->set_readonly(true);
	OS::get_singleton()->set_clipboard("CLIP");
	// The pointer position is given to the input as well as in the event, and both name the same
	// point, which is where the menu is expected to open.
	input->mouse_pos = Point2(col_x(3), row_y(0));
	send(probe_button(col_x(3), row_y(0), BUTTON_RIGHT, true));
	EXPECT_TRUE(menu->is_visible());
	EXPECT_TRUE(edit->has_focus());
	EXPECT_EQ(caret(), "0:1");
	EXPECT_EQ(menu->get_pos(), Point2(col_x(3), row_y(0)));
	test_os()->set_frames_drawn(101);
	// The keys go to the control that has the focus. The right click left it with the editor,
	// where Down would move the caret.
	menu->grab_focus();
	// The first Down reaches Cut, the second Copy, which Enter then chooses. Copy works on a
	// read-only control, so columns 1 to 3 of "abcd" end up on the clipboard.
	for (int i = 0; i < 2; i++)
		send(key_event(KEY_DOWN));
	send(key_event(KEY_RETURN, 13));
	EXPECT_FALSE(menu->is_visible());
	EXPECT_EQ(utf8_of(OS::get_singleton()->get_clipboard()), "bc");

	// Cut, paste and clear are refused on a read-only control; undo is not.
	edit->set_readonly(false);
	edit->set_text("ab");
	edit->cursor_set_column(2);
	edit->insert_text_at_cursor("c");
	edit->set_readonly(true);
	// Gives cut and clear something they could remove, so an unchanged text shows that they were
	// refused. MENU_MAX and -1 are no menu items and must do nothing either.
	edit->select_all();
	for (int option : { int(TextEdit::MENU_CUT), int(TextEdit::MENU_PASTE), int(TextEdit::MENU_CLEAR), int(TextEdit::MENU_MAX), -1 })
		edit->menu_option(option);
	EXPECT_EQ(text(), "abc");
	edit->menu_option(TextEdit::MENU_UNDO);
	EXPECT_EQ(text(), "ab");
	edit->set_readonly(false);
	// With a selection the cut takes plain text and not a whole line, so two pastes join up as
	// "abab" on one line instead of adding lines.
	edit->select_all();
	edit->menu_option(TextEdit::MENU_CUT);
	EXPECT_EQ(text(), "");
	edit->menu_option(TextEdit::MENU_PASTE);
	edit->menu_option(TextEdit::MENU_PASTE);
	EXPECT_EQ(text(), "abab");
	edit->menu_option(TextEdit::MENU_CLEAR);
	EXPECT_EQ(text(), "");

	// With the context menu disabled a right click opens nothing.
	menu->hide();
	edit->set_context_menu_enabled(false);
	send(probe_button(col_x(1), row_y(0), BUTTON_RIGHT, true));
	EXPECT_FALSE(menu->is_visible());
	edit->set_context_menu_enabled(true);
}

// A selection made before an undo or redo that removes lines is kept inside
// the text, so the keys that work on the selected lines (Tab, Shift+Tab,
// Ctrl+U) find every line they name. Each row starts from its text with the
// caret at its end and an empty history, and sends its keys.
TEST_F(TextEditInputTest, KeysAfterAnUndoOrRedoThatRemovedSelectedLines) {
	const InputEvent select_all = key_event(KEY_A, 'a', "c");
	const InputEvent undo = key_event(KEY_Z, 'z', "c");
	const InputEvent redo = key_event(KEY_Z, 'z', "cs");
	const InputEvent enter = key_event(KEY_RETURN, 13);
	const InputEvent tab = key_event(KEY_TAB, 9);
	const InputEvent shift_tab = key_event(KEY_TAB, 9, "s");
	const InputEvent uncomment = key_event(KEY_U, 'u', "c");
	struct Row {
		const char *what;
		const char *text;
		// In the first row two Enters give three lines and Ctrl+A selects 0:0-2:0. The two undos
		// leave "#a" alone, so the selection must shrink to 0:0-0:2. Tab then gives "\t#a" and
		// moves the end to 0:3, while the caret stays at 0:2. When a redo empties the text no
		// selection is left, so Tab simply inserts a tab.
		std::vector<InputEvent> keys;
		const char *result;
		const char *caret;
		const char *selection;
	} rows[] = {
		{ "undo of two new lines, then tab", "#a", { enter, enter, select_all, undo, undo, tab }, "\t#a", "0:2", "0:0-0:3" },
		{ "undo of two new lines, then shift tab", "\ta", { enter, enter, select_all, undo, undo, shift_tab }, "a", "0:1", "0:0-0:1" },
		{ "undo of two new lines, then uncomment", "#a", { enter, enter, select_all, undo, undo, uncomment }, "a", "0:1", "0:0-0:1" },
		{ "redo of a removal, then tab", "#a|b|c", { select_all, key_event(KEY_BACKSPACE), undo, select_all, redo, tab }, "\t", "0:1", "none" },
		{ "redo of a removal, then uncomment", "#a|b|c", { select_all, key_event(KEY_BACKSPACE), undo, select_all, redo, uncomment }, "", "0:0", "none" },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		edit->set_text(lines(row.text));
		// The caret goes to the very end so that the Enters add new lines after the text instead
		// of splitting it.
		edit->cursor_set_line(edit->get_line_count() - 1);
		edit->cursor_set_column(edit->get_line(edit->get_line_count() - 1).length());
		// Catches an access to a line that no longer exists even where the resulting text happens
		// to be right.
		ReportCapture reports;
		for (const InputEvent &ev : row.keys)
			send(ev);
		EXPECT_TRUE(reports.empty()) << reports.last().error;
		EXPECT_EQ(text(), row.result);
		EXPECT_EQ(caret(), row.caret);
		EXPECT_EQ(sel(), row.selection);
	}
}

TEST_F(TextEditInputTest, EditingCallsWithoutASelectionDoNothing) {
	edit->set_text(lines("ab|cd"));
	edit->cursor_set_line(1);
	OS::get_singleton()->set_clipboard("CLIP");
	// Taken after the text is set, so the comparison at the end covers the refused calls alone.
	const size_t steps = edit->get_undo_stack().size();
	edit->copy();
	edit->indent_selection_right();
	edit->indent_selection_left();
	edit->set_readonly(true);
	edit->backspace_at_cursor();
	edit->set_readonly(false);
	edit->cursor_set_line(0);
	edit->cursor_set_column(0);
	edit->backspace_at_cursor();
	EXPECT_EQ(text(), "ab|cd");
	EXPECT_EQ(utf8_of(OS::get_singleton()->get_clipboard()), "CLIP");
	EXPECT_EQ(edit->get_undo_stack().size(), steps);
	// An edit still being gathered would not show in the size of the undo stack, so the current
	// operation is checked as well.
	EXPECT_EQ(edit->get_current_op().type, TextEdit::TextOperation::TYPE_NONE);
	// A cut of a selection clears the whole-line mark a cut without one set.
	edit->cut();
	EXPECT_TRUE(edit->is_cut_copy_line());
	edit->set_text("xy");
	// A real selection of one character, because a copy without one would leave the mark as it is.
	edit->select(0, 0, 0, 1);
	edit->copy();
	EXPECT_FALSE(edit->is_cut_copy_line());
}
