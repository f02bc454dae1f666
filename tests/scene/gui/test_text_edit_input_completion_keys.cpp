/* The code editor's keys and clicks while the completion list is open or a
 * call hint shows: moving the highlight, confirming, typing on with the list
 * open, the keys that close it, command with Space asking for candidates,
 * and Escape, ')' and the caret keys clearing the hint. */
#include "scene/gui/text_edit.h"

#include <string>
#include <vector>

#include "tests/scene/gui/text_edit_input_fixture.h"

namespace {

class TextEditInputCompletionKeysTest : public TextEditInputTest {
protected:
	/* "x pr" with the caret at its end and the list open over four
	 * candidates, ranked print, prod, private, sprite. */
	void open_list() {
		edit->set_readonly(false);
		edit->set_text("x pr");
		edit->cursor_set_column(4);
		edit->set_completion(true, Vector<String>());
		Vector<String> candidates;
		for (const char *c : { "print", "private", "prod", "sprite" })
			candidates.push_back(c);
		edit->code_complete(candidates);
	}
	InputEvent ret() { return key_event(KEY_RETURN, 13); }
};

} // namespace

TEST_F(TextEditInputCompletionKeysTest, KeysMoveConfirmAndCloseTheList) {
	struct Row {
		const char *what;
		std::vector<InputEvent> keys;
		const char *result;
		int unaccepted;
	} rows[] = {
		{ "return confirms the first option", { ret() }, "x print", 0 },
		{ "down", { key_event(KEY_DOWN), ret() }, "x prod", 0 },
		{ "down twice", { key_event(KEY_DOWN), key_event(KEY_DOWN), ret() }, "x private", 0 },
		{ "down stops at the last", { key_event(KEY_DOWN), key_event(KEY_DOWN), key_event(KEY_DOWN), key_event(KEY_DOWN), key_event(KEY_ENTER, 13) }, "x sprite", 0 },
		{ "up stops at the first", { key_event(KEY_UP), ret() }, "x print", 0 },
		{ "down, down, up, tab", { key_event(KEY_DOWN), key_event(KEY_DOWN), key_event(KEY_UP), key_event(KEY_TAB, 9) }, "x prod", 0 },
		{ "end", { key_event(KEY_END), ret() }, "x sprite", 0 },
		{ "end, home", { key_event(KEY_END), key_event(KEY_HOME), ret() }, "x print", 0 },
		{ "page down clamps to the last", { key_event(KEY_PAGEDOWN), ret() }, "x sprite", 0 },
		{ "page down, page up", { key_event(KEY_PAGEDOWN), key_event(KEY_PAGEUP), ret() }, "x print", 0 },
		{ "shift alone is taken", { key_event(KEY_SHIFT, 0, "s"), ret() }, "x print", 0 },
		{ "typing filters again", { type_key('i'), key_event(KEY_DOWN), ret() }, "x private", 0 },
		{ "backspace filters again", { key_event(KEY_BACKSPACE, 8), key_event(KEY_DOWN), ret() }, "x prod", 0 },
		{ "a fully typed candidate closes the list", { type_key('o'), type_key('d'), ret() }, "x prod|", 0 },
		{ "escape closes the list and types nothing", { key_event(KEY_ESCAPE, 27), ret() }, "x pr|", 1 },
		{ "space closes the list and is typed", { key_event(KEY_SPACE, ' '), ret() }, "x pr |", 0 },
		{ "home at the first option moves the caret", { key_event(KEY_HOME), ret() }, "|x pr", 0 },
		{ "command closes the list and goes on", { key_event(KEY_LEFT, 0, "c"), ret() }, "x |pr", 0 },
		{ "alt with up types nothing and closes the list", { key_event(KEY_UP, 0, "a"), ret() }, "x pr|", 1 },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		open_list();
		unhandled->unhandled.clear();
		for (const InputEvent &ev : row.keys)
			send(ev);
		EXPECT_EQ(text(), row.result);
		EXPECT_EQ(int(unhandled->unhandled.size()), row.unaccepted);
	}
}

TEST_F(TextEditInputCompletionKeysTest, ReadOnlyHoldsTheListAndClicksOutsideCloseIt) {
	open_list();
	edit->set_readonly(true);
	unhandled->unhandled.clear();
	send(key_event(KEY_DOWN));
	send(type_key('z'));
	EXPECT_EQ(unhandled->unhandled.size(), 2u);
	EXPECT_EQ(text(), "x pr");
	edit->set_readonly(false);
	send(ret());
	EXPECT_EQ(text(), "x print");

	open_list();
	click(0, 0);
	send(ret());
	EXPECT_EQ(text(), "|x pr");
}

TEST_F(TextEditInputCompletionKeysTest, CommandSpaceRequestsCompletion) {
	signals->listen(edit, "request_completion", "request");
	edit->set_text("x pr");
	edit->cursor_set_column(4);
	edit->set_completion(false, Vector<String>());
	unhandled->unhandled.clear();
	send(key_event(KEY_SPACE, ' ', "c"));
	EXPECT_TRUE(signals->entries.empty());
	EXPECT_EQ(unhandled->unhandled.size(), 1u);
	edit->set_completion(true, Vector<String>());
	send(key_event(KEY_SPACE, ' ', "c"));
	EXPECT_EQ(signals->entries, (std::vector<std::string>{ "request" }));
	EXPECT_EQ(unhandled->unhandled.size(), 1u);
	// At the start of a line there is nothing to complete, but the key is taken.
	edit->cursor_set_column(0);
	send(key_event(KEY_SPACE, ' ', "c"));
	EXPECT_EQ(signals->entries.size(), 1u);
	EXPECT_EQ(unhandled->unhandled.size(), 1u);
	EXPECT_EQ(text(), "x pr");
}

// Escape is taken only while a hint shows, so a second Escape tells whether
// the hint is gone.
TEST_F(TextEditInputCompletionKeysTest, TheHintIsClearedByEscapeParenthesisAndCaretKeys) {
	struct Row {
		const char *what;
		bool list;
		std::vector<InputEvent> keys;
		int unaccepted; // counting a last Escape
	} rows[] = {
		{ "escape clears the hint", false, { key_event(KEY_ESCAPE, 27) }, 1 },
		{ "a typed ')' clears it", false, { type_key(')') }, 1 },
		{ "another character keeps it", false, { type_key('q') }, 0 },
		{ "up clears it", false, { key_event(KEY_UP) }, 1 },
		{ "end clears it", false, { key_event(KEY_END) }, 1 },
		{ "escape closes the list first, then clears the hint", true, { key_event(KEY_ESCAPE, 27) }, 1 },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		if (row.list)
			open_list();
		else
			edit->set_text("f(");
		edit->cursor_set_column(edit->get_line(0).length());
		edit->set_code_hint("f(a, b)");
		unhandled->unhandled.clear();
		for (const InputEvent &ev : row.keys)
			send(ev);
		send(key_event(KEY_ESCAPE, 27));
		EXPECT_EQ(int(unhandled->unhandled.size()), row.unaccepted);
	}
	// A click clears it too.
	edit->set_text("f(");
	edit->set_code_hint("f(a, b)");
	click(0, 1);
	unhandled->unhandled.clear();
	send(key_event(KEY_ESCAPE, 27));
	EXPECT_EQ(unhandled->unhandled.size(), 1u);
}
