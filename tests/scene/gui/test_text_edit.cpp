/* The code editor's text store, its edits with undo and redo, its merged
 * change signals, its search, its line flags and its stored options. */
#include "scene/gui/text_edit.h"

#include <string>
#include <vector>

#include "core/globals.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/os/keyboard.h"
#include "core/os/os.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/scroll_bar.h"
#include "scene/main/timer.h"
#include "scene/resources/font.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/texture.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/scene/gui/control_fixture.h"
#include "tests/scene/gui/even_font.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/work_clock.h"

namespace {

// The returned std::string copies the bytes before the temporary that utf8() makes is destroyed at
// the end of the statement, so callers hold no dangling pointer.
std::string u8(const String &p_text) {
	return p_text.utf8().get_data();
}

/* Lines written with '|' between them. */
String lines(const char *p_text) {
	return String(p_text).replace("|", "\n");
}

// Tests the line store alone, without an editor: the fixture supplies the font and the region list
// that the store reads.
class TextEditStoreTest : public testing::Test {
protected:
	// Declared before the store, so it is destroyed after it: the store works from a pointer to
	// this list.
	Vector<TextEdit::ColorRegion> regions;
	TextEdit::Text store;
	void SetUp() override {
		// The store sees later changes to the list through this pointer, which is why region() may
		// add entries after SetUp.
		store.set_color_regions(&regions);
		store.set_font(even_font(8, 8));
		// Clearing leaves one empty line, not zero, so every test can call set(0, ...) at once.
		store.clear();
	}
	// Regions are numbered in the order they are added, from 0; markers() prints that number.
	void region(const char *p_begin, const char *p_end) {
		TextEdit::ColorRegion r;
		r.begin_key = p_begin;
		r.end_key = p_end;
		regions.push_back(r);
	}
	/* The markers of line 0 as "column:region:b|e". */
	std::string markers(const String &p_line) {
		// Setting the line replaces its cached markers, so each call sees the regions as they are
		// now.
		store.set(0, p_line);
		std::string out;
		const Map<int, TextEdit::Text::ColorRegionInfo> &info = store.get_color_region_info(0);
		// The map is ordered by its key, the column, so the markers come out from left to right.
		for (const Map<int, TextEdit::Text::ColorRegionInfo>::Element *e = info.front(); e; e = e->next())
			out += (out.empty() ? "" : " ") + std::to_string(e->key()) + ":" + std::to_string(e->get().region) + (e->get().end ? "e" : "b");
		return out;
	}
};

} // namespace

TEST_F(TextEditStoreTest, WidthsAddAdvancesAndTabStops) {
	// Characters advance 8 pixels and a tab stop is four spaces wide, 32 pixels at a space of 8.
	// For "ab\tc" that is 16, on to 32, then 8 more: 40. With a space of 0 the tab adds a single
	// pixel: 8 + 1 + 8 = 17.
	struct Case {
		const char *line;
		float space;
		int width;
	} cases[] = {
		{ "", 8, 0 },
		{ "ab\tc", 8, 40 }, // the tab advances to the stop at 32
		{ "abcd\tc", 8, 72 }, // a tab at a stop advances a whole stop
		{ "\t\t", 8, 64 },
		{ "a\tb", 0, 17 }, // a space of no width: a tab still advances a pixel
		{ "a\tb", 0.1f, 17 }, // narrower than a pixel per stop
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.line);
		// The font goes in before the text, because a line already measured keeps its old width
		// when the font changes.
		store.set_font(even_font(8, c.space));
		store.set(0, c.line);
		EXPECT_EQ(store.get_line_width(0), c.width);
	}
	// Too wide for the width field: saturated, never negative.
	std::u32string big(1 << 20, U'm');
	// Puts back the normal space width after the narrow one of the last case.
	store.set_font(even_font(8, 8));
	// 1048576 characters of 8 pixels come to 8388608 pixels, more than a line record keeps.
	store.set(0, String(reinterpret_cast<const CharType *>(big.c_str())));
	EXPECT_EQ(store.get_line_width(0), TextEdit::Text::MAX_WIDTH);
	EXPECT_EQ(store.get_max_width(), TextEdit::Text::MAX_WIDTH);
}

TEST_F(TextEditStoreTest, RegionMarkersPerLine) {
	// The expected string below counts columns from 0: "%%" begins at 2, "$$" at 7 and "#" at 10.
	// The "#" region has an empty end key and so gives no end marker.
	region("%%", "$$");
	region("#", "");
	region("", "!");
	EXPECT_EQ(markers("x %% y $$ # z"), "2:0b 7:0e 10:1b");
	EXPECT_EQ(markers("a ! b"), ""); // an empty begin key hides the end key too
	EXPECT_EQ(markers("x#y"), "1:1b");
	EXPECT_EQ(markers(""), "");
	// Emptying the list restarts the numbering, so the quote region below is region 0 again.
	regions.clear();
	region("'", "'");
	region("ab", "cd"); // starts with a letter: never found
	// With equal begin and end keys both quotes are recorded as begin markers; the marker alone
	// does not tell an opening quote from a closing one.
	EXPECT_EQ(markers("a 'b' c"), "2:0b 4:0b");
	// The line is a backslash, a quote, an x and a quote. The quote after the backslash is escaped
	// and gives no marker, so only the one at column 3 counts.
	EXPECT_EQ(markers("\\'x'"), "3:0b");
	EXPECT_EQ(markers(" ab cd"), "");
}

TEST_F(TextEditStoreTest, RecordsKeepTheirFlagsAndCachesStayLazy) {
	// An index equal to the size is allowed and appends, making a second line whose flags must
	// stay clear below.
	store.insert(1, "two");
	store.set_breakpoint(0, true);
	store.set_marked(0, true);
	// Changing the text of a line must not reset its flags, since they belong to the record and
	// not to the text.
	store.set(0, "one");
	EXPECT_TRUE(store.is_breakpoint(0));
	EXPECT_TRUE(store.is_marked(0));
	EXPECT_FALSE(store.is_breakpoint(1));
	EXPECT_FALSE(store.is_marked(1));
	EXPECT_EQ(store.get_line_width(0), 24);
	// A new font is used only once the line is set again.
	store.set_font(even_font(4, 4));
	EXPECT_EQ(store.get_line_width(0), 24);
	// Dropping the caches makes the next query measure again: three characters of 4 pixels are 12,
	// where the old font gave 24.
	store.clear_caches();
	EXPECT_EQ(store.get_line_width(0), 12);
	store.clear();
	EXPECT_EQ(store.size(), 1);
	EXPECT_EQ(store.get_max_width(), 0);
	ReportCapture reports;
	// The store has one line here. The write, the width query and the marker query each report
	// once, and the queries answer -1 and an empty map.
	store.set(3, "x");
	EXPECT_EQ(store.get_line_width(3), -1);
	EXPECT_TRUE(store.get_color_region_info(-1).empty());
	ASSERT_EQ(reports.count(), 3u);
	EXPECT_EQ(reports.last().error, "Index p_line out of size (text.size()).");
}

namespace {

// Runs an editor inside the tree, so that its timers and deferred signals work, with a log of its
// text_changed signals.
class TextEditTest : public ControlTest {
protected:
	TextEdit *edit = nullptr;
	void SetUp() override {
		ControlTest::SetUp();
		edit = memnew(TextEdit);
		root()->add_child(edit);
		// Sets the font on the store directly, so line widths do not depend on a theme.
		edit->get_text_store().set_font(even_font(8, 8));
		signals->listen(edit, "text_changed", "text");
		// Delivers whatever building the editor and adding it to the tree has queued, then empties
		// the log, so tests count signals from zero.
		flush();
		signals->entries.clear();
	}
	// The caret as "line:column", both from 0.
	std::string cursor() const { return std::to_string(edit->cursor_get_line()) + ":" + std::to_string(edit->cursor_get_column()); }
	// Counts closed steps only. An edit still open for merging is not on the stack until the idle
	// timeout, _push_current_op() or the end of a group puts it there.
	size_t steps() const { return edit->get_undo_stack().size(); }
};

} // namespace

TEST_F(TextEditTest, ConstructionMakesTheChildrenAndTheDefaults) {
	// This editor never enters the tree, so nothing else frees it; the test deletes it at its end.
	TextEdit *e = memnew(TextEdit);
	EXPECT_EQ(e->get_line_count(), 1);
	EXPECT_EQ(u8(e->get_text()), "");
	EXPECT_EQ(e->get_version(), 0u);
	EXPECT_EQ(e->get_saved_version(), 0u);
	EXPECT_TRUE(e->is_text_field());
	EXPECT_EQ(e->get_focus_mode(), Control::FOCUS_ALL);
	EXPECT_FALSE(e->is_cut_copy_line());
	EXPECT_FALSE(e->is_hint_below_cursor());
	EXPECT_EQ(e->get_search_flags(), 0u);
	EXPECT_EQ(e->get_search_result_line(), -1);
	EXPECT_EQ(e->get_search_result_col(), -1);
	EXPECT_EQ(e->get_tab_size(), 4);
	EXPECT_FALSE(e->cursor_get_blink_enabled());
	EXPECT_FLOAT_EQ(e->cursor_get_blink_speed(), 0.65f);
	// The order of the children is checked too: two scroll bars, three timers, then the menu at
	// index 5.
	ASSERT_EQ(e->get_child_count(), 6);
	EXPECT_NE(e->get_child(0)->cast_to<HScrollBar>(), nullptr);
	EXPECT_NE(e->get_child(1)->cast_to<VScrollBar>(), nullptr);
	EXPECT_EQ(e->get_child(2), e->get_caret_blink_timer());
	EXPECT_EQ(e->get_child(3), e->get_idle_timer());
	EXPECT_TRUE(e->get_idle_timer()->is_one_shot());
	EXPECT_FLOAT_EQ(e->get_idle_timer()->get_wait_time(), 3.0f);
	EXPECT_EQ(e->get_child(4), e->get_click_select_timer());
	EXPECT_FLOAT_EQ(e->get_click_select_timer()->get_wait_time(), 0.05f);
	Object *menu_object = e->call("get_menu");
	ASSERT_NE(menu_object, nullptr);
	PopupMenu *menu = menu_object->cast_to<PopupMenu>();
	ASSERT_EQ(menu, e->get_child(5));
	// The menu's rows in order, with -1 for a separator; the keys below stand at the same indexes,
	// with 0 for no accelerator.
	const int ids[] = { TextEdit::MENU_CUT, TextEdit::MENU_COPY, TextEdit::MENU_PASTE, -1, TextEdit::MENU_SELECT_ALL, TextEdit::MENU_CLEAR, -1, TextEdit::MENU_UNDO };
	const uint32_t keys[] = { KEY_X, KEY_C, KEY_V, 0, KEY_A, 0, 0, KEY_Z };
	ASSERT_EQ(menu->get_item_count(), 8);
	for (int i = 0; i < 8; i++) {
		SCOPED_TRACE(i);
		EXPECT_EQ(menu->is_item_separator(i), ids[i] < 0);
		if (ids[i] >= 0) {
			EXPECT_EQ(menu->get_item_ID(i), ids[i]);
		}
		EXPECT_EQ(menu->get_item_accelerator(i), keys[i] ? (KEY_MASK_CMD | keys[i]) : 0u);
	}
	// The menu's items run the editor's commands.
	e->set_text("abc");
	// activate_item takes a row, not an ID: row 4 selects everything and row 1 copies it.
	menu->activate_item(4);
	EXPECT_EQ(u8(e->get_selection_text()), "abc");
	menu->activate_item(1);
	EXPECT_EQ(u8(OS::get_singleton()->get_clipboard()), "abc");
	// The clipboard belongs to the shared OS object, so it is emptied to keep this text out of
	// other tests.
	OS::get_singleton()->set_clipboard(String());

	ReportCapture reports;
	// A size of zero is refused and the old one stays.
	e->set_tab_size(0);
	EXPECT_EQ(e->get_tab_size(), 4);
	EXPECT_EQ(reports.last().error, "Condition ' p_size <= 0 ' is true.");
	memdelete(e);
}

TEST_F(TextEditTest, EditsAtPositionsUndoAndRedo) {
	// The columns fl, fc, tl and tc are the from and to positions. An insertion uses only the
	// first pair. The inserted text holds real line breaks, as only the before and after texts go
	// through lines().
	struct Case {
		const char *name;
		const char *before;
		bool insert;
		int fl, fc, tl, tc;
		const char *inserted;
		const char *after;
		const char *end; // the insertion's end
	} cases[] = {
		{ "inside a line", "hello", true, 0, 2, 0, 0, "XY", "heXYllo", "0:4" },
		{ "a line break", "ab|cd", true, 0, 1, 0, 0, "1\n2", "a1|2b|cd", "1:1" },
		{ "carriage returns dropped", "", true, 0, 0, 0, 0, "x\r\ny", "x|y", "1:1" },
		{ "past the end pads", "", true, 0, 5, 0, 0, "z", "     z", "0:6" },
		{ "new lines at the end", "a|b", true, 1, 1, 0, 0, "\n\n", "a|b||", "3:0" },
		{ "within a line", "hello", false, 0, 1, 0, 3, "", "hlo", "" },
		{ "across lines", "one|two|three", false, 0, 2, 2, 1, "", "onhree", "" },
		{ "a line break away", "ab|cd", false, 0, 2, 1, 0, "", "abcd", "" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// set_text also clears the history, so the undo below can reach only this case's edit.
		edit->set_text(lines(c.before));
		const String before = edit->get_text();
		if (c.insert) {
			int el = -1, ec = -1;
			// The end position comes back through the last two arguments. Inserting "1\n2" at 0:1
			// of "ab" ends at 1:1, just after the 2.
			edit->_insert_text(c.fl, c.fc, c.inserted, &el, &ec);
			EXPECT_EQ(std::to_string(el) + ":" + std::to_string(ec), c.end);
		} else {
			edit->_remove_text(c.fl, c.fc, c.tl, c.tc);
		}
		const String after = edit->get_text();
		EXPECT_EQ(u8(after), u8(lines(c.after)));
		// The edit is still open for merging here; undo takes it back without an explicit
		// _push_current_op().
		edit->undo();
		// An insertion past the end leaves the padding it made.
		if (std::string(c.name) == "past the end pads")
			EXPECT_EQ(u8(edit->get_text()), "     ");
		else
			EXPECT_EQ(u8(edit->get_text()), u8(before));
		edit->redo();
		EXPECT_EQ(u8(edit->get_text()), u8(after));
	}
	edit->set_text(lines("a||b"));
	// Line breaks count as characters: two letters and two breaks make 4.
	EXPECT_EQ(edit->get_char_count(), 4);
	// Reading a line outside the text, on either side, gives an empty string, and writing one
	// below changes nothing.
	EXPECT_EQ(u8(edit->get_line(-1)), "");
	EXPECT_EQ(u8(edit->get_line(3)), "");
	edit->set_line(3, "x");
	EXPECT_EQ(u8(edit->get_text()), u8(lines("a||b")));
	edit->cursor_set_line(2);
	edit->cursor_set_column(1);
	// The caret stood after the "b"; emptying its line pulls it back to column 0.
	edit->set_line(2, "");
	EXPECT_EQ(cursor(), "2:0");
	edit->insert_at("new", 1);
	EXPECT_EQ(u8(edit->get_text()), u8(lines("a|new||")));
	EXPECT_EQ(cursor(), "1:0");
}

TEST_F(TextEditTest, TypingMergesUntilTheIdleTimeoutAndBackspacesMerge) {
	edit->set_text("");
	EXPECT_EQ(edit->get_version(), 1u);
	EXPECT_EQ(edit->get_saved_version(), 0u);
	edit->undo(); // nothing to undo after set_text
	EXPECT_EQ(edit->get_version(), 1u);
	// Each insertion raises the version by one even when it merges into the open step, so after
	// four letters the version is 5.
	edit->insert_text_at_cursor("a");
	edit->insert_text_at_cursor("b");
	edit->insert_text_at_cursor("c");
	tree->idle(1.0f); // shorter than the idle time: the step stays open
	edit->insert_text_at_cursor("d");
	EXPECT_EQ(edit->get_current_op().type, TextEdit::TextOperation::TYPE_INSERT);
	tree->idle(3.5f); // the pause closes it
	EXPECT_EQ(edit->get_current_op().type, TextEdit::TextOperation::TYPE_NONE);
	EXPECT_EQ(steps(), 1u);
	// The earlier step is closed, so this letter starts a second one although it directly follows
	// the "d".
	edit->insert_text_at_cursor("e");
	EXPECT_EQ(edit->get_version(), 6u);
	edit->undo();
	EXPECT_EQ(u8(edit->get_text()), "abcd");
	EXPECT_EQ(edit->get_version(), 5u);
	// Undoing the merged step returns to the version from before its first letter, 5 back to 1 in
	// one go; the redo returns to 5.
	edit->undo();
	EXPECT_EQ(u8(edit->get_text()), "");
	EXPECT_EQ(cursor(), "0:0");
	EXPECT_EQ(edit->get_version(), 1u);
	edit->redo();
	EXPECT_EQ(u8(edit->get_text()), "abcd");
	EXPECT_EQ(cursor(), "0:4");
	EXPECT_EQ(edit->get_version(), 5u);
	edit->tag_saved_version();
	EXPECT_EQ(edit->get_saved_version(), 5u);

	// Backspaces merge; forward deletions all start at one place and do not.
	edit->set_text("abcdefgh");
	// Each of the first three removals ends where the one before began (7, then 6), so they join
	// into one step. The next three all start at 0 and stay separate, which gives 4 steps.
	edit->_remove_text(0, 7, 0, 8);
	edit->_remove_text(0, 6, 0, 7);
	edit->_remove_text(0, 5, 0, 6);
	edit->_remove_text(0, 0, 0, 1);
	edit->_remove_text(0, 0, 0, 1);
	edit->_remove_text(0, 0, 0, 1);
	// Closes the last removal, which steps() would otherwise leave out.
	edit->_push_current_op();
	EXPECT_EQ(steps(), 4u);
	EXPECT_EQ(u8(edit->get_text()), "de");
	// Three undos bring back "c", "b" and "a" one by one; the fourth brings back "fgh" at once.
	edit->undo();
	edit->undo();
	edit->undo();
	EXPECT_EQ(u8(edit->get_text()), "abcde");
	edit->undo();
	EXPECT_EQ(u8(edit->get_text()), "abcdefgh");
	EXPECT_EQ(cursor(), "0:8");
	// Undone steps go with the next edit.
	edit->redo();
	// The redo above left "abcde" with the caret at its end. This new edit discards the undone
	// single removals, so the redo after it changes nothing.
	edit->insert_text_at_cursor("!");
	edit->redo();
	EXPECT_EQ(u8(edit->get_text()), "abcde!");
	edit->undo();
	EXPECT_EQ(u8(edit->get_text()), "abcde");
	edit->undo();
	edit->undo(); // silent at the end
	EXPECT_EQ(u8(edit->get_text()), "abcdefgh");
}

TEST_F(TextEditTest, GroupsUndoAsOneStep) {
	edit->set_text("x");
	edit->begin_complex_operation();
	// The text goes from "x" to "xa", then "bxa", and the removal of the middle character leaves
	// "ba".
	edit->_insert_text(0, 1, "a");
	edit->_insert_text(0, 0, "b");
	edit->_remove_text(0, 1, 0, 2);
	edit->end_complex_operation();
	EXPECT_EQ(u8(edit->get_text()), "ba");
	ASSERT_EQ(steps(), 3u);
	// The group stays three steps on the stack, tied together by flags at its first and last step;
	// undo and redo follow them through all three.
	EXPECT_TRUE(edit->get_undo_stack().front()->get().chain_forward);
	EXPECT_TRUE(edit->get_undo_stack().back()->get().chain_backward);
	edit->undo();
	EXPECT_EQ(u8(edit->get_text()), "x");
	edit->redo();
	EXPECT_EQ(u8(edit->get_text()), "ba");

	// A group of one edit is an ordinary step.
	edit->begin_complex_operation();
	// This turns "ba" into "ba1". Its undo further down must stop at "ba" and not run on into the
	// group before it.
	edit->_insert_text(0, 2, "1");
	edit->end_complex_operation();
	EXPECT_FALSE(edit->get_undo_stack().back()->get().chain_forward);
	EXPECT_FALSE(edit->get_undo_stack().back()->get().chain_backward);

	// An empty group leaves the history as it was and closes itself.
	edit->begin_complex_operation();
	edit->end_complex_operation();
	EXPECT_FALSE(edit->is_next_op_complex());
	EXPECT_FALSE(edit->get_undo_stack().back()->get().chain_backward);
	// An edit after an empty group must not be drawn into a chain, so its undo takes back the "2"
	// alone.
	edit->_insert_text(0, 0, "2");
	edit->_push_current_op();
	EXPECT_FALSE(edit->get_undo_stack().back()->get().chain_forward);
	edit->undo();
	EXPECT_EQ(u8(edit->get_text()), "ba1");
	edit->undo();
	EXPECT_EQ(u8(edit->get_text()), "ba");
	edit->undo();
	EXPECT_EQ(u8(edit->get_text()), "x");

	ReportCapture reports;
	edit->clear_undo_history();
	// With the history cleared there is no step to close a group on, and the call reports instead.
	edit->end_complex_operation();
	EXPECT_EQ(reports.last().error, "Condition ' undo_stack.size() == 0 ' is true.");
}

TEST_F(TextEditTest, RefusedEditsAreNotRecorded) {
	// One line of two characters: columns 0 to 2 are valid, 2 being the end of the line, and 3 is
	// refused.
	edit->set_text("ab");
	ReportCapture reports;
	struct Case {
		int fl, fc, tl, tc;
		const char *error;
	} cases[] = {
		{ 1, 0, 0, 0, "Index p_from_line out of size (text.size())." },
		{ 0, 3, 0, 3, "Index p_from_column out of size (text[p_from_line].length()+1)." },
		{ 0, 0, 2, 0, "Index p_to_line out of size (text.size())." },
		{ 0, 0, 0, -1, "Index p_to_column out of size (text[p_to_line].length()+1)." },
		{ 0, 2, 0, 1, "Condition ' p_to_line == p_from_line && p_to_column<p_from_column ' is true." },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.error);
		edit->_remove_text(c.fl, c.fc, c.tl, c.tc);
		EXPECT_EQ(reports.last().error, c.error);
	}
	edit->_insert_text(4, 0, "x");
	EXPECT_EQ(reports.last().error, "Index p_line out of size (text.size()).");
	// A negative column is refused, unlike one past the end, which is padded with spaces.
	edit->_insert_text(0, -1, "x");
	EXPECT_EQ(reports.last().error, "Condition ' p_char<0 ' is true.");
	edit->insert_at("x", 7);
	EXPECT_EQ(u8(edit->get_text()), "ab");
	// A refused edit must stop before it opens a step or raises the version; otherwise undo would
	// replay something that never happened.
	EXPECT_EQ(edit->get_current_op().type, TextEdit::TextOperation::TYPE_NONE);
	EXPECT_EQ(steps(), 0u);
	EXPECT_EQ(edit->get_version(), 1u);
	const size_t before = reports.count();
	edit->undo();
	EXPECT_EQ(reports.count(), before); // nothing to replay, nothing reported
	EXPECT_EQ(u8(edit->get_text()), "ab");
}

TEST_F(TextEditTest, OneTextChangedPerFlushAndOnEnteringTheTree) {
	// Three edits before one flush queue one signal between them, and nothing is emitted until the
	// flush.
	edit->set_text("a");
	edit->insert_text_at_cursor("b");
	edit->_remove_text(0, 0, 0, 1);
	EXPECT_TRUE(signals->entries.empty());
	flush();
	EXPECT_EQ(signals->entries.size(), 1u);
	flush();
	EXPECT_EQ(signals->entries.size(), 1u);

	// Outside the tree the edits emit nothing even when flushed. Going back in queues one signal
	// for both.
	root()->remove_child(edit);
	edit->insert_text_at_cursor("x");
	edit->insert_text_at_cursor("y");
	flush();
	EXPECT_EQ(signals->entries.size(), 1u);
	root()->add_child(edit);
	flush();
	EXPECT_EQ(signals->entries.size(), 2u);
}

TEST_F(TextEditTest, ManyLinesAreRemovedAndRestoredInLinearTime) {
	// Removing lines one at a time moved every later line each time: a
	// selection of 200,000 lines took half a minute to cut. At once, the
	// removal, its undo and its redo take a few tenths of a second even
	// here; the bound leaves a wide margin for a loaded machine.
	const int count = 200000;
	String many;
	for (int i = 0; i < count; i++)
		many += (i ? "\nline " : "line ") + itos(i);
	edit->set_text(many);
	// The flag on the last line shows whether the records below the cut move up along with their
	// text.
	edit->set_line_as_breakpoint(count - 1, true);
	// Started after the text is built, so the time covers the cut, its undo and its redo but not
	// the setup.
	const WorkClock work;
	edit->select(0, 2, count - 2, 0);
	edit->cut();
	EXPECT_EQ(edit->get_line_count(), 2);
	EXPECT_EQ(u8(edit->get_text()), "liline 199998\nline 199999");
	EXPECT_TRUE(edit->is_line_set_as_breakpoint(1)); // the record moved with its line
	edit->undo();
	EXPECT_EQ(edit->get_line_count(), count);
	EXPECT_EQ(edit->get_text(), many);
	edit->redo();
	EXPECT_EQ(edit->get_line_count(), 2);
	EXPECT_LT(work.seconds(), 10.0);
	OS::get_singleton()->set_clipboard(String());
}

TEST_F(TextEditTest, ReplacingTheTextDropsTheSelection) {
	edit->set_text(lines("one|two|three"));
	edit->select(0, 1, 2, 3);
	ASSERT_TRUE(edit->is_selection_active());
	edit->set_text("x");
	EXPECT_FALSE(edit->is_selection_active());
	EXPECT_EQ(u8(edit->get_selection_text()), "");
	ReportCapture reports;
	// The caret is at the start after set_text, so the "y" lands before the "x".
	edit->insert_text_at_cursor("y");
	EXPECT_EQ(u8(edit->get_text()), "yx");
	edit->select(0, 0, 0, 1);
	edit->clear();
	EXPECT_FALSE(edit->is_selection_active());
	EXPECT_TRUE(reports.empty()) << reports.last().error;
	// A read-only editor still takes text from code.
	edit->set_readonly(true);
	edit->insert_text_at_cursor("z");
	EXPECT_EQ(u8(edit->get_text()), "z");
}

/* set_line and backspace_at_cursor place the caret themselves; the
 * selection they leave is clamped into the text, and dropped once empty. */
TEST_F(TextEditTest, LineEditsKeepTheSelectionInsideTheText) {
	// Clamping does not shift a selection along with its text. Cutting "abcd" to "ab" turns
	// 0:1-0:4 into 0:1-0:2, while 0:3-0:4 becomes 0:2-0:2 and is dropped. Likewise a backspace at
	// 0:1 of "abc" leaves the selected "c" at column 1, but 0:2-0:3 shrinks to nothing.
	struct Case {
		const char *name;
		const char *before;
		int fl, fc, tl, tc; // the selection
		int cl, cc; // the caret
		int line; // set_line's line, -1 for a backspace
		const char *new_line;
		const char *after;
		const char *selection; // "fl:fc-tl:tc", "" for none
		const char *caret;
	} cases[] = {
		{ "a one-character line emptied", "a", 0, 0, 0, 1, 0, 1, 0, "", "", "", "0:0" },
		{ "a line cut short", "abcd", 0, 1, 0, 4, 0, 4, 0, "ab", "ab", "0:1-0:2", "0:2" },
		{ "both ends past the new end", "abcd", 0, 3, 0, 4, 0, 0, 0, "ab", "ab", "", "0:0" },
		{ "the end on a later line", "abcd|efgh", 0, 3, 1, 2, 1, 2, 0, "a", "a|efgh", "0:1-1:2", "1:2" },
		{ "another line", "ab|cd", 1, 0, 1, 2, 1, 2, 0, "", "|cd", "1:0-1:2", "1:2" },
		{ "a longer line", "ab", 0, 0, 0, 2, 0, 2, 0, "abcd", "abcd", "0:0-0:2", "0:2" },
		{ "backspace on a selected character", "a", 0, 0, 0, 1, 0, 1, -1, "", "", "", "0:0" },
		{ "backspace at a selection's end", "abc", 0, 0, 0, 3, 0, 3, -1, "", "ab", "0:0-0:2", "0:2" },
		{ "backspace before a selection", "abc", 0, 2, 0, 3, 0, 1, -1, "", "bc", "", "0:0" },
		{ "backspace joining the selected line", "ab|c", 1, 0, 1, 1, 1, 0, -1, "", "abc", "", "0:2" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		edit->set_text(lines(c.before));
		edit->select(c.fl, c.fc, c.tl, c.tc);
		ASSERT_TRUE(edit->is_selection_active());
		// The caret is placed apart from the selection because some cases need it elsewhere. The
		// line comes first, since the column is limited by the length of the caret's line.
		edit->cursor_set_line(c.cl);
		edit->cursor_set_column(c.cc);
		ReportCapture reports;
		if (c.line >= 0)
			edit->set_line(c.line, c.new_line);
		else
			edit->backspace_at_cursor();
		EXPECT_EQ(u8(edit->get_text()), u8(lines(c.after)));
		std::string selection;
		if (edit->is_selection_active())
			selection = std::to_string(edit->get_selection_from_line()) + ":" + std::to_string(edit->get_selection_from_column()) + "-" +
			        std::to_string(edit->get_selection_to_line()) + ":" + std::to_string(edit->get_selection_to_column());
		EXPECT_EQ(selection, c.selection);
		EXPECT_EQ(cursor(), c.caret);
		EXPECT_TRUE(reports.empty()) << reports.last().error;
	}
	edit->deselect();
}

TEST_F(TextEditTest, SearchFindsWrapsAndRejectsPartWords) {
	// The line and column are where the search starts; a match behind that point is still found by
	// wrapping round. Looking for "aa" from column 1 of "aaa" answers 0, not the overlapping match
	// at 1.
	struct Case {
		const char *text;
		const char *key;
		int flags;
		int line, column;
		int found_line, found_column; // -1: not found
	} cases[] = {
		{ "xab|ab", "ab", 0, 0, 0, 0, 1 },
		{ "ab ab", "ab", 0, 0, 2, 0, 3 },
		{ "ab ab", "ab", 0, 0, 4, 0, 0 }, // back on its line in the last pass
		{ "ab|x", "ab", TextEdit::SEARCH_BACKWARDS, 1, 0, 0, 0 },
		{ "xab ab", "ab", TextEdit::SEARCH_WHOLE_WORDS, 0, 0, -1, -1 },
		{ "aaa", "aa", 0, 0, 1, 0, 0 },
		{ "AB|ab", "ab", TextEdit::SEARCH_MATCH_CASE, 0, 0, 1, 0 },
		{ "AB|ab", "ab", 0, 0, 0, 0, 0 },
		{ "x|y", "z", 0, 0, 0, -1, -1 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.text) + " / " + c.key);
		edit->set_text(lines(c.text));
		// The 7s show whether the results are written: an ordinary miss sets both to -1, while a
		// refused start position, at the end of this test, leaves them alone.
		int line = 7, column = 7;
		EXPECT_EQ(edit->search(c.key, c.flags, c.line, c.column, line, column), c.found_line >= 0);
		EXPECT_EQ(line, c.found_line);
		EXPECT_EQ(column, c.found_column);
	}
	edit->set_text("xab ab");
	// The "ab" at column 1 is rejected because a letter stands before it, so the answer is the one
	// at 4.
	EXPECT_EQ(edit->_get_column_pos_of_word("ab", "xab ab", TextEdit::SEARCH_WHOLE_WORDS, 0), 4);
	EXPECT_EQ(edit->_get_column_pos_of_word("", "xab ab", 0, 0), -1);
	// A start past the end of the six characters goes back to the first match, and without
	// SEARCH_MATCH_CASE the capitals match too.
	EXPECT_EQ(edit->_get_column_pos_of_word("AB", "xab ab", 0, 9), 1);

	// The script method answers {column, line}.
	edit->set_text(lines("xab|ab"));
	IntArray found = edit->call("search", "ab", 0, 0, 0);
	ASSERT_EQ(found.size(), 2);
	EXPECT_EQ(found[0], 1);
	EXPECT_EQ(found[1], 0);
	IntArray none = edit->call("search", "", 0, 0, 0);
	EXPECT_EQ(none.size(), 0);
	ReportCapture reports;
	int line = 7, column = 7;
	// "xab" has three characters, so 3 is the last valid start column and 4 is refused.
	EXPECT_FALSE(edit->search("ab", 0, 0, 4, line, column));
	EXPECT_EQ(reports.last().error, "Index p_from_column out of size (text[p_from_line].length()+1).");
	EXPECT_EQ(line, 7);
}

TEST_F(TextEditTest, BreakpointsAndMarksMoveWithTheirLines) {
	edit->set_text(lines("l0|l1|l2|l3|l4|l5"));
	edit->set_line_as_breakpoint(5, true);
	edit->set_line_as_breakpoint(2, true);
	edit->set_line_as_marked(3, true);
	List<int> found;
	// The entry already in the list stays in front, showing that get_breakpoints appends. The
	// lines come in ascending order although 5 was set before 2.
	found.push_back(-1);
	edit->get_breakpoints(&found);
	ASSERT_EQ(found.size(), 3);
	EXPECT_EQ(found[1], 2);
	EXPECT_EQ(found[2], 5);
	edit->set_line_as_breakpoint(5, false);

	edit->set_line_as_breakpoint(3, true);
	edit->_insert_text(2, 2, "\n"); // at the end of line 2: the flags move down
	EXPECT_TRUE(edit->is_line_set_as_breakpoint(4));
	EXPECT_TRUE(edit->is_line_marked(4));
	EXPECT_FALSE(edit->is_line_set_as_breakpoint(3));
	edit->_insert_text(4, 0, "\n"); // at the start: the text moves, the flag stays
	EXPECT_TRUE(edit->is_line_set_as_breakpoint(4));
	EXPECT_FALSE(edit->is_line_set_as_breakpoint(5));
	EXPECT_EQ(u8(edit->get_line(5)), "l3");
	edit->_remove_text(3, 0, 4, 0); // joined to the line above: gone
	EXPECT_FALSE(edit->is_line_set_as_breakpoint(3));
	EXPECT_FALSE(edit->is_line_set_as_breakpoint(4));
	EXPECT_TRUE(edit->is_line_set_as_breakpoint(2));

	ReportCapture reports;
	edit->set_line_as_breakpoint(99, true);
	EXPECT_FALSE(edit->is_line_set_as_breakpoint(-1));
	edit->set_line_as_marked(99, true);
	// Both refused writes and the query for line -1 report once each.
	ASSERT_EQ(reports.count(), 3u);
	EXPECT_EQ(reports.last().error, "Index p_line out of size (text.size()).");
}

TEST_F(TextEditTest, TheScriptInterfaceAndStoredOptions) {
	for (const char *m : { "_input_event", "cut", "copy", "paste", "menu_option", "_scroll_moved", "_toggle_draw_caret", "_click_selection_held", "select_all", "cursor_set_column", "cursor_set_line", "cursor_get_column", "cursor_get_line", "cursor_set_blink_enabled", "cursor_get_blink_enabled", "cursor_set_blink_speed", "cursor_get_blink_speed", "cursor_set_block_mode", "cursor_is_block_mode", "select", "is_selection_active", "get_selection_from_line", "get_selection_from_column", "get_selection_to_line", "get_selection_to_column", "get_word_under_cursor", "_cursor_changed_emit", "_text_changed_emit", "_push_current_op", "set_text", "insert_text_at_cursor", "get_line_count", "get_text", "get_line", "get_selection_text", "undo", "redo", "clear_undo_history", "set_show_line_numbers", "is_show_line_numbers_enabled", "set_highlight_all_occurrences", "is_highlight_all_occurrences_enabled", "set_syntax_coloring", "is_syntax_coloring_enabled", "add_keyword_color", "add_color_region", "clear_colors", "set_readonly", "set_wrap", "set_max_chars", "search", "get_menu" })
		EXPECT_TRUE(ObjectTypeDB::has_method("TextEdit", m)) << m;
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("TextEdit", "SEARCH_BACKWARDS"), 4);
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("TextEdit", "MENU_MAX"), 6);
	for (const char *sig : { "cursor_changed", "text_changed", "request_completion", "breakpoint_toggled", "symbol_lookup" })
		EXPECT_TRUE(ObjectTypeDB::has_signal("TextEdit", sig)) << sig;
	// Default arguments: the viewport flag and the region's line-only flag.
	edit->set_text(lines("abc|de"));
	edit->call("cursor_set_line", 1);
	// The line "de" has two characters, so column 9 becomes 2.
	edit->call("cursor_set_column", 9);
	EXPECT_EQ(cursor(), "1:2");
	edit->call("add_color_region", "#", "", Color());
	// The text is set after the region is added, so its markers are worked out with the region
	// present. An empty end key gives only the begin marker at the "#".
	edit->set_text("a # b");
	EXPECT_EQ(edit->get_text_store().get_color_region_info(0).size(), 1);

	TempFolder tmp("tarvo-text-edit-scene");
	tmp.make_dir("project");
	TestGlobals globals(tmp.str("project"));
	tmp.write("project/editor.tscn",
	        "[kx_scene load_steps=1 format=1]\n\n"
	        "[node name=\"Editor\" type=\"TextEdit\"]\n\n"
	        "syntax_highlighting = true\nshow_line_numbers = true\nhighlight_all_occurrences = true\n"
	        "caret/block_caret = true\ncaret/caret_blink = true\ncaret/caret_blink_speed = 0.5\n");
	// An ASSERT inside the lambda returns from the lambda only, so the test goes on after a failed
	// check.
	auto check = [](Node *p_node, const char *p_what) {
		TextEdit *e = p_node->cast_to<TextEdit>();
		ASSERT_NE(e, nullptr) << p_what;
		EXPECT_TRUE(e->is_syntax_coloring_enabled()) << p_what;
		EXPECT_TRUE(e->is_show_line_numbers_enabled()) << p_what;
		EXPECT_TRUE(e->is_highlight_all_occurrences_enabled()) << p_what;
		EXPECT_TRUE(e->cursor_is_block_mode()) << p_what;
		EXPECT_TRUE(e->cursor_get_blink_enabled()) << p_what;
		EXPECT_FLOAT_EQ(e->cursor_get_blink_speed(), 0.5f) << p_what;
	};
	ReportCapture reports;
	Ref<PackedScene> loaded = ResourceLoader::load("res://editor.tscn", "", true);
	ASSERT_TRUE(loaded.is_valid());
	// The instance is not added to a tree, so the test owns it and must delete it.
	Node *node = loaded->instance(false);
	ASSERT_NE(node, nullptr);
	check(node, "loaded");
	Ref<PackedScene> packed = memnew(PackedScene);
	ASSERT_EQ(packed->pack(node), OK);
	ASSERT_EQ(ResourceSaver::save("res://again.tscn", packed), OK);
	// The first instance goes before the saved file is read back, so the second check rests on
	// what was stored.
	memdelete(node);
	Ref<PackedScene> back = ResourceLoader::load("res://again.tscn", "", true);
	ASSERT_TRUE(back.is_valid());
	Node *again = back->instance(false);
	ASSERT_NE(again, nullptr);
	check(again, "saved and loaded");
	// The children made by the constructor are not stored as nodes.
	EXPECT_EQ(again->get_child_count(), 6);
	memdelete(again);
	EXPECT_TRUE(reports.empty()) << reports.last().error;
}
