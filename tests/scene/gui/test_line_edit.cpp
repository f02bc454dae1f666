// LineEdit: the editing model (insertion, deletion, the length limit, the
// selection, the clipboard, the one-step undo, the context menu's commands,
// the caret blink), the keys and the mouse through the viewport, the window
// of drawn characters, hit testing, the minimum size, the drawn commands,
// drag and drop, and the kept selection. Over a bitmap font of exact
// advances (letters, digits and '_' 6, space 4, '*' 5, height 10, ascent 8)
// and style boxes with margins of 3 across and 2 down.
#include "scene/gui/line_edit.h"

#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/os/keyboard.h"
#include "core/os/main_loop.h"
#include "scene/gui/label.h"
#include "scene/gui/popup_menu.h"
#include "scene/main/timer.h"
#include "scene/resources/font.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/scene/gui/control_fixture.h"
#include "tests/scene/gui/even_font.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace {

typedef std::vector<std::string> Log;

/* Letters, digits and '_' 6 wide, the secret character 5, the space 4. */
Ref<BitmapFont> exact_font() {
	return GlyphFont().glyphs('a', 'z', 6).glyphs('A', 'Z', 6).glyphs('0', '9', 6).glyph('_', 6).glyph('*', 5).space(4);
}

Ref<StyleBox> margins(float p_x, float p_y) {
	Ref<StyleBoxEmpty> box = memnew(StyleBoxEmpty);
	box->set_default_margin(MARGIN_LEFT, p_x);
	box->set_default_margin(MARGIN_RIGHT, p_x);
	box->set_default_margin(MARGIN_TOP, p_y);
	box->set_default_margin(MARGIN_BOTTOM, p_y);
	return box;
}

std::string utf8(const String &p_text) {
	return p_text.utf8().get_data();
}

/* Logs "changed:TEXT" and "entered:TEXT". */
class LineEditLog : public Object {
	OBJ_TYPE(LineEditLog, Object);

public:
	Log entries;
	void _changed(const String &p_text) { entries.push_back("changed:" + utf8(p_text)); }
	void _entered(const String &p_text) { entries.push_back("entered:" + utf8(p_text)); }
	Log take() {
		Log out;
		out.swap(entries);
		return out;
	}

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method("_changed", &LineEditLog::_changed);
		ObjectTypeDB::bind_method("_entered", &LineEditLog::_entered);
	}
};

/* A key event: p_mods holds 's', 'a', 'c' and 'm' for Shift, Alt, Control, Meta. */
InputEvent key(uint32_t p_code, uint32_t p_unicode = 0, const char *p_mods = "") {
	InputEvent ev = probe_key(p_code);
	ev.key.unicode = p_unicode;
	const std::string mods = p_mods;
	ev.key.mod.shift = mods.find('s') != std::string::npos;
	ev.key.mod.alt = mods.find('a') != std::string::npos;
	ev.key.mod.control = mods.find('c') != std::string::npos;
	ev.key.mod.meta = mods.find('m') != std::string::npos;
	return ev;
}

/* Typing a letter or digit. */
InputEvent typed(char p_char) {
	uint32_t code = p_char >= 'a' && p_char <= 'z' ? uint32_t(KEY_A + (p_char - 'a')) : uint32_t(p_char);
	return key(code, uint32_t(p_char));
}

class LineEditTest : public ControlTest {
protected:
	LineEdit *edit = nullptr;
	LineEditLog *signal_log = nullptr;
	ProbeInputNode *unhandled = nullptr;

	void SetUp() override {
		ControlTest::SetUp();
		ObjectTypeDB::register_type<LineEditLog>();
		signal_log = memnew(LineEditLog);
		unhandled = input_node(root(), "Unhandled");
		edit = make_edit(Rect2(10, 10, 100, 20));
		OS::get_singleton()->set_clipboard(String());
	}
	void TearDown() override {
		memdelete(signal_log);
		OS::get_singleton()->set_clipboard(String());
		test_os()->virtual_keyboard = false;
		test_os()->keyboard_calls.clear();
		ControlTest::TearDown();
	}
	LineEdit *make_edit(const Rect2 &p_rect) {
		LineEdit *e = memnew(LineEdit);
		e->add_font_override("font", exact_font());
		e->add_style_override("normal", margins(3, 2));
		e->add_style_override("read_only", margins(3, 2));
		e->add_style_override("focus", margins(0, 0));
		e->set_pos(p_rect.pos);
		e->set_size(p_rect.size);
		root()->add_child(e);
		e->connect("text_changed", signal_log, "_changed");
		e->connect("text_entered", signal_log, "_entered");
		return e;
	}
	/* A click of the left button at a point of the root. */
	void click(int p_x, int p_y, bool p_double = false, bool p_shift = false) {
		InputEvent press = probe_button(p_x, p_y, BUTTON_LEFT, true);
		press.mouse_button.doubleclick = p_double;
		press.mouse_button.mod.shift = p_shift;
		send(press);
		send(probe_button(p_x, p_y, BUTTON_LEFT, false));
	}
	std::string sel() const {
		const LineEdit::Selection &s = edit->get_selection();
		return s.active ? std::to_string(s.begin) + ".." + std::to_string(s.end) : "none";
	}
	/* Draws now and lists the glyphs ("c@x") and rectangles
	 * ("sel@x,w" and "caret@x") drawn into the edit's canvas item. */
	Log drawn() {
		s->clear_calls();
		edit->notification(CanvasItem::NOTIFICATION_DRAW);
		Log out;
		const Color caret = edit->get_color("cursor_color");
		for (const RecordedCall &c : s->visual.rec.calls) {
			if (c.args.empty() || RID(c.args[0]) != edit->get_canvas_item())
				continue;
			if (c.name == "canvas_item_add_texture_rect_region") {
				Rect2 at = c.args[1];
				Rect2 src = c.args[3];
				out.push_back(std::string(1, char(int(src.pos.x))) + "@" + std::to_string(int(at.pos.x)));
			} else if (c.name == "canvas_item_add_rect") {
				Rect2 r = c.args[1];
				const bool is_caret = Color(c.args[2]) == caret && r.size.width == 1;
				out.push_back(std::string(is_caret ? "caret@" : "sel@") + std::to_string(int(r.pos.x)) + (is_caret ? "" : "," + std::to_string(int(r.size.width))));
			}
		}
		return out;
	}
};

} // namespace

TEST_F(LineEditTest, ConstructionGivesTheTimerTheMenuAndTheFieldDefaults) {
	EXPECT_EQ(edit->get_focus_mode(), Control::FOCUS_ALL);
	EXPECT_EQ(edit->get_default_cursor_shape(), Control::CURSOR_IBEAM);
	EXPECT_TRUE(edit->is_stopping_mouse());
	EXPECT_TRUE(edit->is_text_field());
	EXPECT_TRUE(edit->is_editable());
	EXPECT_FLOAT_EQ(edit->get_placeholder_alpha(), 0.6f);
	EXPECT_FLOAT_EQ(edit->cursor_get_blink_speed(), 0.65f);
	EXPECT_FALSE(edit->cursor_get_blink_enabled());
	EXPECT_TRUE(edit->is_caret_drawn());

	ASSERT_EQ(edit->get_child_count(), 2);
	Timer *timer = edit->get_child(0)->cast_to<Timer>();
	ASSERT_NE(timer, nullptr);
	EXPECT_EQ(timer->get_time_left(), 0.0f); // stopped
	PopupMenu *menu = edit->get_menu();
	ASSERT_EQ(edit->get_child(1), menu);
	const struct {
		bool separator;
		int id;
		uint32_t accel;
	} items[] = {
		{ false, LineEdit::MENU_CUT, 0x10000058 },
		{ false, LineEdit::MENU_COPY, 0x10000043 },
		{ false, LineEdit::MENU_PASTE, 0x10000056 },
		{ true, -1, 0 },
		{ false, LineEdit::MENU_SELECT_ALL, 0x10000041 },
		{ false, LineEdit::MENU_CLEAR, 0 },
		{ true, -1, 0 },
		{ false, LineEdit::MENU_UNDO, 0x1000005A },
	};
	ASSERT_EQ(menu->get_item_count(), 8);
	for (int i = 0; i < 8; i++) {
		SCOPED_TRACE(i);
		EXPECT_EQ(menu->is_item_separator(i), items[i].separator);
		EXPECT_EQ(menu->get_item_ID(i), items[i].id);
		EXPECT_EQ(menu->get_item_accelerator(i), items[i].accel);
		EXPECT_EQ(menu->get_item_text(i), String());
	}
	// The script interface names the menu's class after the colon only.
	EXPECT_TRUE(ObjectTypeDB::has_method("LineEdit", "get_menu"));
	EXPECT_EQ(edit->call("get_menu").operator Object *(), menu);
}

TEST_F(LineEditTest, TheLengthLimitRefusesWholeInsertionsAndSetTextEmitsNothing) {
	edit->set_text("hello");
	EXPECT_EQ(utf8(edit->get_text()), "hello");
	EXPECT_EQ(edit->get_cursor_pos(), 0);
	edit->set_max_length(3); // applied to the text: too long, so it empties
	EXPECT_EQ(utf8(edit->get_text()), "");
	edit->set_text("hello"); // refused whole
	EXPECT_EQ(utf8(edit->get_text()), "");
	edit->set_text("abc");
	edit->set_cursor_pos(3);
	edit->append_at_cursor("d"); // would pass 3: nothing
	EXPECT_EQ(utf8(edit->get_text()), "abc");
	EXPECT_EQ(signal_log->take(), Log{});

	// A paste that passes the limit still deletes the selection and emits.
	OS::get_singleton()->set_clipboard("xyz");
	edit->select(0, 1);
	edit->paste_text();
	EXPECT_EQ(utf8(edit->get_text()), "bc");
	EXPECT_EQ(signal_log->take(), (Log{ "changed:bc", "changed:bc" }));

	ReportCapture reports;
	edit->set_max_length(-1);
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' p_max_length<0 ' is true." }));
	EXPECT_EQ(edit->get_max_length(), 3);
	edit->set_max_length(0);
	edit->set_text("longer than three");
	EXPECT_EQ(utf8(edit->get_text()), "longer than three");
	edit->clear();
	EXPECT_EQ(signal_log->take(), Log{ "changed:" });
}

TEST_F(LineEditTest, SelectClampsItsRangeAndRefusesAnEmptyOne) {
	const struct {
		int from, to;
		const char *selection;
	} rows[] = {
		{ 5, 2, "none" },
		{ 3, -1, "none" },
		{ -3, 99, "0..3" },
		{ 1, -1, "1..3" },
		{ 0, 2, "0..2" },
		{ 0, 0, "none" },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(std::to_string(row.from) + "," + std::to_string(row.to));
		edit->set_text("abc");
		edit->select(row.from, row.to);
		EXPECT_EQ(sel(), row.selection);
	}
	edit->call("select"); // the defaults select everything
	EXPECT_EQ(sel(), "0..3");
	edit->set_text("");
	edit->select_all();
	EXPECT_EQ(sel(), "none");
}

TEST_F(LineEditTest, UndoIsOneStepWithoutRedo) {
	edit->set_text("abcd");
	edit->undo(); // right after set_text: the line empties
	EXPECT_EQ(utf8(edit->get_text()), "");
	EXPECT_EQ(signal_log->take(), Log{ "changed:" });

	edit->set_text("abcd");
	edit->set_cursor_pos(4);
	edit->append_at_cursor("ef");
	edit->undo();
	EXPECT_EQ(utf8(edit->get_text()), "abcd");
	EXPECT_EQ(edit->get_cursor_pos(), 4); // the old place, within the shorter text
	edit->undo(); // the step stays: the same text again
	EXPECT_EQ(utf8(edit->get_text()), "abcd");

	edit->set_cursor_pos(2);
	edit->append_at_cursor("XY"); // inserted in the middle
	EXPECT_EQ(utf8(edit->get_text()), "abXYcd");
	edit->undo();
	EXPECT_EQ(utf8(edit->get_text()), "abcd");

	// delete_char leaves the step to its callers; the keys save it first.
	edit->set_cursor_pos(4);
	edit->append_at_cursor("z");
	edit->delete_char();
	edit->delete_char();
	EXPECT_EQ(utf8(edit->get_text()), "abc");
	edit->undo();
	EXPECT_EQ(utf8(edit->get_text()), "abcd");

	edit->set_cursor_pos(0);
	edit->delete_char(); // at 0: nothing, no signal
	signal_log->take();
	edit->delete_char();
	EXPECT_EQ(signal_log->take(), Log{});
}

TEST_F(LineEditTest, TheClipboardCommandsAndTheMenuOptions) {
	edit->set_text("hello");
	edit->copy_text(); // no selection: the clipboard stays
	EXPECT_EQ(utf8(OS::get_singleton()->get_clipboard()), "");
	edit->select(1, 3);
	edit->copy_text();
	EXPECT_EQ(utf8(OS::get_singleton()->get_clipboard()), "el");
	edit->cut_text();
	EXPECT_EQ(utf8(edit->get_text()), "hlo");
	EXPECT_EQ(sel(), "none");
	edit->undo();
	EXPECT_EQ(utf8(edit->get_text()), "hello");

	edit->set_cursor_pos(5);
	edit->paste_text();
	EXPECT_EQ(utf8(edit->get_text()), "helloel");
	OS::get_singleton()->set_clipboard(String());
	signal_log->take();
	edit->paste_text(); // an empty clipboard pastes nothing
	EXPECT_EQ(signal_log->take(), Log{});

	// A control that is not editable copies, selects and undoes, no more.
	OS::get_singleton()->set_clipboard("X");
	edit->set_editable(false);
	edit->menu_option(LineEdit::MENU_SELECT_ALL);
	EXPECT_EQ(sel(), "0..7");
	edit->menu_option(LineEdit::MENU_CUT);
	edit->menu_option(LineEdit::MENU_PASTE);
	edit->menu_option(LineEdit::MENU_CLEAR);
	EXPECT_EQ(utf8(edit->get_text()), "helloel");
	edit->menu_option(LineEdit::MENU_COPY);
	EXPECT_EQ(utf8(OS::get_singleton()->get_clipboard()), "helloel");
	edit->menu_option(LineEdit::MENU_UNDO);
	EXPECT_EQ(utf8(edit->get_text()), "hello");
	edit->menu_option(99); // nothing
	edit->set_editable(true);
	edit->menu_option(LineEdit::MENU_CLEAR);
	EXPECT_EQ(utf8(edit->get_text()), "");
	EXPECT_EQ(signal_log->take(), (Log{ "changed:hello", "changed:" }));
}

TEST_F(LineEditTest, SettersRefuseWhatTheyCannotHold) {
	ReportCapture reports;
	edit->cursor_set_blink_speed(0);
	edit->set_align(LineEdit::Align(4));
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' p_speed <= 0 ' is true.", "Index p_align out of size (4)." }));
	EXPECT_FLOAT_EQ(edit->cursor_get_blink_speed(), 0.65f);
	EXPECT_EQ(edit->get_align(), LineEdit::ALIGN_LEFT);
	edit->set_window_pos(-4);
	EXPECT_EQ(edit->get_window_pos(), 0);
}

// Keys go through the viewport to the focused field. "unhandled" counts the
// events that were not accepted and so reached the unhandled input.
TEST_F(LineEditTest, KeysEditMoveAndSelect) {
	struct Row {
		const char *what;
		const char *text;
		int cursor;
		int sel_from, sel_to; // -2: no selection
		bool editable;
		std::vector<InputEvent> keys;
		const char *result;
		int cursor_after;
		const char *selection;
		Log signals;
		int unhandled;
		const char *clipboard; // after; starts as "CLIP"
	} rows[] = {
		{ "a character goes in at the cursor", "ac", 1, -2, 0, true, { typed('b') }, "abc", 2, "none", { "changed:abc" }, 0, "CLIP" },
		{ "typing over a selection emits twice", "abcd", 1, 1, 3, true, { typed('x') }, "axd", 2, "none", { "changed:ad", "changed:axd" }, 0, "CLIP" },
		{ "backspace", "abc", 3, -2, 0, true, { key(KEY_BACKSPACE) }, "ab", 2, "none", { "changed:ab" }, 0, "CLIP" },
		{ "backspace at the start", "abc", 0, -2, 0, true, { key(KEY_BACKSPACE) }, "abc", 0, "none", {}, 0, "CLIP" },
		{ "backspace deletes the selection", "abcd", 0, 1, 3, true, { key(KEY_BACKSPACE) }, "ad", 0, "none", { "changed:ad" }, 0, "CLIP" },
		{ "alt+backspace", "abc", 3, -2, 0, true, { key(KEY_BACKSPACE, 0, "a") }, "abc", 3, "none", {}, 1, "CLIP" },
		{ "ctrl+backspace, twice", "foo  bar", 8, -2, 0, true, { key(KEY_BACKSPACE, 0, "c"), key(KEY_BACKSPACE, 0, "c") }, "", 0, "none", { "changed:foo  ", "changed:" }, 0, "CLIP" },
		{ "delete", "abc", 1, -2, 0, true, { key(KEY_DELETE) }, "ac", 1, "none", { "changed:ac" }, 0, "CLIP" },
		{ "delete at the end", "abc", 3, -2, 0, true, { key(KEY_DELETE) }, "abc", 3, "none", {}, 0, "CLIP" },
		{ "ctrl+delete to the word's end", "  foo bar", 0, -2, 0, true, { key(KEY_DELETE, 0, "c") }, " bar", 0, "none", { "changed: bar" }, 0, "CLIP" },
		{ "shift+delete cuts", "abcd", 0, 1, 3, true, { key(KEY_DELETE, 0, "s") }, "ad", 0, "none", { "changed:ad" }, 0, "bc" },
		{ "shift+delete without a selection", "abcd", 1, -2, 0, true, { key(KEY_DELETE, 0, "s") }, "abcd", 1, "none", {}, 0, "CLIP" },
		{ "ctrl+right stops after the word", "  foo bar", 0, -2, 0, true, { key(KEY_RIGHT, 0, "c") }, "  foo bar", 5, "none", {}, 0, "CLIP" },
		{ "ctrl+left goes to the word's start", "foo bar", 6, -2, 0, true, { key(KEY_LEFT, 0, "c") }, "foo bar", 4, "none", {}, 0, "CLIP" },
		{ "shift+right twice selects", "abc", 0, -2, 0, true, { key(KEY_RIGHT, 0, "s"), key(KEY_RIGHT, 0, "s") }, "abc", 2, "0..2", {}, 0, "CLIP" },
		{ "shift+home selects back", "abc", 2, -2, 0, true, { key(KEY_HOME, 0, "s") }, "abc", 0, "0..2", {}, 0, "CLIP" },
		{ "a move without shift drops the selection", "abc", 1, 0, 2, true, { key(KEY_END) }, "abc", 3, "none", {}, 0, "CLIP" },
		{ "alt+left keeps the selection", "abc", 2, 0, 2, true, { key(KEY_LEFT, 0, "a") }, "abc", 2, "0..2", {}, 1, "CLIP" },
		{ "alt+right drops it and stays", "abc", 2, 0, 2, true, { key(KEY_RIGHT, 0, "a") }, "abc", 2, "none", {}, 1, "CLIP" },
		{ "keypad 4 without a character moves", "abc", 2, -2, 0, true, { key(KEY_KP_4) }, "abc", 1, "none", {}, 0, "CLIP" },
		{ "keypad 4 with one types it", "abc", 2, -2, 0, true, { key(KEY_KP_4, '4') }, "ab4c", 3, "none", { "changed:ab4c" }, 0, "CLIP" },
		{ "enter", "abc", 1, -2, 0, true, { key(KEY_RETURN) }, "abc", 1, "none", { "entered:abc" }, 1, "CLIP" },
		{ "enter when not editable", "abc", 1, -2, 0, false, { key(KEY_ENTER) }, "abc", 1, "none", { "entered:abc" }, 1, "CLIP" },
		{ "typing when not editable", "abc", 1, -2, 0, false, { typed('x') }, "abc", 1, "none", {}, 1, "CLIP" },
		{ "backspace and delete when not editable", "abc", 1, -2, 0, false, { key(KEY_BACKSPACE), key(KEY_DELETE) }, "abc", 1, "none", {}, 0, "CLIP" },
		{ "meta held does nothing", "abc", 1, -2, 0, true, { key(KEY_X, 'x', "m") }, "abc", 1, "none", {}, 1, "CLIP" },
		{ "ctrl+meta+c still copies", "abc", 1, 0, 2, true, { key(KEY_C, 0, "cm") }, "abc", 1, "0..2", {}, 0, "ab" },
		{ "ctrl+a", "abc", 1, -2, 0, true, { key(KEY_A, 0, "c") }, "abc", 1, "0..3", {}, 0, "CLIP" },
		{ "ctrl+x", "abcd", 0, 1, 3, true, { key(KEY_X, 0, "c") }, "ad", 0, "none", { "changed:ad" }, 0, "bc" },
		{ "ctrl+x when not editable", "abcd", 0, 1, 3, false, { key(KEY_X, 0, "c") }, "abcd", 0, "1..3", {}, 0, "CLIP" },
		{ "ctrl+v", "ab", 1, -2, 0, true, { key(KEY_V, 0, "c") }, "aCLIPb", 5, "none", { "changed:aCLIPb" }, 0, "CLIP" },
		{ "ctrl+y pastes too", "ab", 2, -2, 0, true, { key(KEY_Y, 0, "c") }, "abCLIP", 6, "none", { "changed:abCLIP" }, 0, "CLIP" },
		{ "ctrl+k kills to the end", "abcd", 1, -2, 0, true, { key(KEY_K, 0, "c") }, "a", 1, "none", { "changed:a" }, 0, "CLIP" },
		{ "ctrl+u kills to the start", "abcd", 3, -2, 0, true, { key(KEY_U, 0, "c") }, "d", 0, "none", { "changed:d" }, 0, "CLIP" },
		{ "ctrl+z after typing over a selection", "abcd", 1, 1, 3, true, { typed('x'), key(KEY_Z, 0, "c") }, "ad", 2, "none", { "changed:ad", "changed:axd", "changed:ad" }, 0, "CLIP" },
		{ "ctrl with another letter", "abc", 1, -2, 0, true, { key(KEY_B, 'b', "c") }, "abc", 1, "none", {}, 1, "CLIP" },
		{ "a control character", "abc", 1, -2, 0, true, { key(KEY_F1) }, "abc", 1, "none", {}, 1, "CLIP" },
		{ "a typed character the limit refuses", "abc", 3, -2, 0, true, { typed('d') }, "abc", 3, "none", { "changed:abc" }, 0, "CLIP" },
		{ "a released key", "abc", 1, -2, 0, true, { probe_key(KEY_BACKSPACE, false) }, "abc", 1, "none", {}, 1, "CLIP" },
	};
	click(100, 20); // focus
	ASSERT_TRUE(edit->has_focus());
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		edit->set_max_length(std::string(row.what) == "a typed character the limit refuses" ? 3 : 0);
		edit->set_editable(true);
		edit->set_text(row.text);
		edit->set_cursor_pos(row.cursor);
		if (row.sel_from != -2)
			edit->select(row.sel_from, row.sel_to);
		edit->set_editable(row.editable);
		OS::get_singleton()->set_clipboard("CLIP");
		signal_log->take();
		unhandled->unhandled.clear();
		for (const InputEvent &ev : row.keys)
			send(ev);
		EXPECT_EQ(utf8(edit->get_text()), row.result);
		EXPECT_EQ(edit->get_cursor_pos(), row.cursor_after);
		EXPECT_EQ(sel(), row.selection);
		EXPECT_EQ(signal_log->take(), row.signals);
		EXPECT_EQ((int)unhandled->unhandled.size(), row.unhandled);
		EXPECT_EQ(utf8(OS::get_singleton()->get_clipboard()), row.clipboard);
	}
}

TEST_F(LineEditTest, TheWindowFollowsTheCursorAndClicksHitCharacters) {
	// 60 wide with margins of 3: 54 pixels for characters of 6.
	edit->set_size(Size2(60, 20));
	edit->set_text("abcdefghijklmnopqrst"); // 20 characters
	EXPECT_EQ(edit->get_window_pos(), 0);
	edit->set_cursor_pos(20); // eight characters and a space's width fit before 54
	EXPECT_EQ(edit->get_window_pos(), 12);
	edit->set_cursor_pos(15); // still drawn: the window stays
	EXPECT_EQ(edit->get_window_pos(), 12);
	edit->set_cursor_pos(5); // left of the window: the cursor's character comes first
	EXPECT_EQ(edit->get_window_pos(), 5);
	edit->set_cursor_pos(-3);
	EXPECT_EQ(edit->get_cursor_pos(), 0);
	EXPECT_EQ(edit->get_window_pos(), 0);
	// Wider than an int counts (a script's size): every character fits, and
	// the field draws.
	edit->set_size(Size2(1e30, 20));
	edit->set_cursor_pos(20);
	EXPECT_EQ(edit->get_window_pos(), 0);
	edit->notification(CanvasItem::NOTIFICATION_DRAW);
	edit->set_size(Size2(60, 20));
	edit->set_cursor_pos(0);

	// The content starts at 3; a point over a character puts the cursor before it.
	const struct {
		int x;
		int cursor;
	} hits[] = { { 0, 0 }, { 8, 0 }, { 9, 1 }, { 19, 2 }, { 20, 2 }, { 21, 3 } };
	for (const auto &hit : hits) {
		SCOPED_TRACE(hit.x);
		edit->set_cursor_at_pixel_pos(hit.x);
		EXPECT_EQ(edit->get_cursor_pos(), hit.cursor);
	}
	edit->set_text("ab");
	edit->set_cursor_at_pixel_pos(500); // beyond the last character: the end
	EXPECT_EQ(edit->get_cursor_pos(), 2);

	// Clicks through the viewport land the same way, from the window's start.
	edit->set_text("abcdefghijklmnopqrst");
	edit->set_cursor_pos(20);
	click(10 + 3 + 6 + 1, 20); // over the window's second character
	EXPECT_EQ(edit->get_cursor_pos(), 13);
	send(key(KEY_HOME));
	EXPECT_EQ(edit->get_window_pos(), 0);

	// Too narrow for the style box (a negative count of spaces lets the
	// minimum size allow it): the window stays where it is.
	edit->add_constant_override("minimum_spaces", -10);
	edit->set_size(Size2(4, 20));
	edit->set_window_pos(2);
	edit->set_cursor_pos(10);
	EXPECT_EQ(edit->get_window_pos(), 2);
}

TEST_F(LineEditTest, AlignmentOffsetsPlaceTheWholeTextByItsKeptWidth) {
	edit->set_size(Size2(61, 20));
	edit->set_text("ab c"); // 6 + 6 + 4 + 6
	EXPECT_EQ(edit->get_text_width(), 22);
	const struct {
		LineEdit::Align align;
		int first_x;
	} rows[] = {
		{ LineEdit::ALIGN_LEFT, 3 },
		{ LineEdit::ALIGN_FILL, 3 },
		{ LineEdit::ALIGN_CENTER, 19 }, // trunc(61 - 22) / 2
		{ LineEdit::ALIGN_RIGHT, 36 }, // 61 - 3 - 22
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.align);
		edit->set_align(row.align);
		Log d = drawn();
		ASSERT_FALSE(d.empty());
		EXPECT_EQ(d[0], "a@" + std::to_string(row.first_x));
		edit->set_cursor_at_pixel_pos(row.first_x + 7); // over the second character
		EXPECT_EQ(edit->get_cursor_pos(), 1);
	}
	// Every edit keeps the width: typing, deleting, undo, the line kills.
	edit->set_cursor_pos(4);
	edit->append_at_cursor("de");
	EXPECT_EQ(edit->get_text_width(), 34);
	edit->delete_text(0, 3);
	EXPECT_EQ(edit->get_text_width(), 18);
	edit->undo();
	EXPECT_EQ(edit->get_text_width(), 34);
	edit->set_cursor_pos(2);
	edit->delete_char();
	EXPECT_EQ(edit->get_text_width(), 28);
}

TEST_F(LineEditTest, TheMinimumSizeCountsSpacesAndFollowsTheTextWhenAsked) {
	// The style box asks 6 x 4, the font 10 high, twelve spaces of 4 by default.
	EXPECT_EQ(edit->get_minimum_size(), Size2(6 + 48, 14));
	edit->add_constant_override("minimum_spaces", 2);
	EXPECT_EQ(edit->get_minimum_size(), Size2(6 + 8, 14));
	edit->set_expand_to_text_length(true);
	edit->set_text("abc"); // 18 + a space
	EXPECT_EQ(edit->get_minimum_size(), Size2(6 + 22, 14));
	edit->set_text("");
	EXPECT_EQ(edit->get_minimum_size(), Size2(6 + 8, 14)); // the spaces win
}

TEST_F(LineEditTest, DrawingShowsTextSelectionCaretPlaceholderAndSecrets) {
	edit->add_constant_override("minimum_spaces", 0);
	edit->set_size(Size2(40, 20)); // 34 pixels: five letters, not six
	click(30, 20);
	edit->set_text("abcdefg");
	edit->set_cursor_pos(1);
	edit->select(1, 3);
	EXPECT_EQ(drawn(), (Log{ "a@3", "sel@9,6", "b@9", "caret@9", "sel@15,6", "c@15", "d@21", "e@27" }));

	edit->selection_clear();
	edit->set_secret(true); // asterisks of 5, the real text behind them
	EXPECT_EQ(drawn(), (Log{ "*@3", "*@8", "caret@8", "*@13", "*@18", "*@23", "*@28" }));
	edit->set_cursor_at_pixel_pos(10); // measured on the real 6-wide letters
	EXPECT_EQ(edit->get_cursor_pos(), 1);
	edit->set_secret(false);

	// The placeholder is drawn with the font colour's alpha scaled.
	edit->set_text("");
	edit->set_placeholder("hi");
	s->clear_calls();
	edit->notification(CanvasItem::NOTIFICATION_DRAW);
	float alpha = -1;
	for (const RecordedCall &c : s->visual.rec.calls)
		if (c.name == "canvas_item_add_texture_rect_region" && RID(c.args[0]) == edit->get_canvas_item())
			alpha = Color(c.args[4]).a;
	EXPECT_FLOAT_EQ(alpha, edit->get_color("font_color").a * 0.6f);
	EXPECT_EQ(drawn(), (Log{ "h@3", "caret@3", "i@9" }));

	// Without the keyboard focus there is no caret.
	edit->release_focus();
	EXPECT_EQ(drawn(), (Log{ "h@3", "i@9" }));
}

TEST_F(LineEditTest, TheCaretBlinksOnItsTimerAndKeysRestartIt) {
	click(30, 20);
	edit->cursor_set_blink_speed(0.5);
	edit->cursor_set_blink_enabled(true);
	Timer *timer = edit->get_child(0)->cast_to<Timer>();
	ASSERT_NE(timer, nullptr);
	EXPECT_GT(timer->get_time_left(), 0.0f); // running
	EXPECT_TRUE(edit->is_caret_drawn());
	tree->idle(0.3f);
	EXPECT_TRUE(edit->is_caret_drawn());
	tree->idle(0.3f); // past 0.5: the caret hides
	EXPECT_FALSE(edit->is_caret_drawn());
	send(typed('a')); // a key shows it and restarts the period
	EXPECT_TRUE(edit->is_caret_drawn());
	tree->idle(0.3f);
	EXPECT_TRUE(edit->is_caret_drawn());
	tree->idle(0.3f);
	EXPECT_FALSE(edit->is_caret_drawn());
	edit->cursor_set_blink_enabled(false);
	EXPECT_EQ(timer->get_time_left(), 0.0f); // stopped
	EXPECT_TRUE(edit->is_caret_drawn());

	// Losing and finding the window's focus hides and shows the caret.
	edit->notification(MainLoop::NOTIFICATION_WM_FOCUS_OUT);
	EXPECT_FALSE(edit->is_caret_drawn());
	edit->notification(MainLoop::NOTIFICATION_WM_FOCUS_IN);
	EXPECT_TRUE(edit->is_caret_drawn());
}

TEST_F(LineEditTest, TheMouseSelectsAndADoubleClickSelectsEverything) {
	edit->set_text("abcdef");
	click(10 + 3 + 6 + 1, 20); // before 'b'
	EXPECT_EQ(edit->get_cursor_pos(), 1);
	EXPECT_EQ(sel(), "none");

	// A press, a drag and a release select from the press.
	send(probe_button(10 + 3 + 1, 20, BUTTON_LEFT, true));
	send(probe_motion(10 + 3 + 18 + 1, 20, 18, 0, BUTTON_MASK_LEFT));
	send(probe_button(10 + 3 + 18 + 1, 20, BUTTON_LEFT, false));
	EXPECT_EQ(sel(), "0..3");
	EXPECT_EQ(edit->get_cursor_pos(), 3);

	// Shift and a click extend it from the anchor.
	click(10 + 3 + 30 + 1, 20, false, true);
	EXPECT_EQ(sel(), "0..5");

	// A double click selects the whole line, even an empty one.
	click(10 + 3 + 1, 20, true);
	EXPECT_EQ(sel(), "0..6");
	edit->set_text("");
	click(10 + 3 + 1, 20, true);
	EXPECT_TRUE(edit->get_selection().active);
	EXPECT_EQ(edit->get_selection().begin, 0);
	EXPECT_EQ(edit->get_selection().end, 0);
}

TEST_F(LineEditTest, TheRightButtonOpensTheMenuWhichRunsItsCommands) {
	edit->set_text("abc");
	edit->set_editable(false);
	input->mouse_pos = Point2(40, 25);
	send(probe_button(40, 25, BUTTON_RIGHT, true));
	PopupMenu *menu = edit->get_menu();
	EXPECT_TRUE(menu->is_visible());
	EXPECT_TRUE(edit->has_focus());

	// Chosen by the keyboard once the focus is in the menu: down to the
	// fifth row (select all), then Enter.
	test_os()->set_frames_drawn(101);
	menu->grab_focus();
	for (int i = 0; i < 4; i++)
		send(key(KEY_DOWN));
	send(key(KEY_RETURN));
	EXPECT_FALSE(menu->is_visible());
	EXPECT_EQ(sel(), "0..3");
}

TEST_F(LineEditTest, VirtualKeyboardFollowsFocusAndEnter) {
	test_os()->virtual_keyboard = true;
	edit->set_text("abc");
	click(30, 20);
	send(key(KEY_RETURN));
	edit->release_focus();
	EXPECT_EQ(test_os()->keyboard_calls, (std::vector<std::string>{ "show:abc", "show:abc", "hide", "hide" }));
}

TEST_F(LineEditTest, ADoubleClickedLineDragsIntoAnotherField) {
	LineEdit *other = make_edit(Rect2(10, 100, 100, 20));
	other->set_text("123456");
	other->select(1, 3);
	edit->set_text("abc");

	// Double click, then a drag past the threshold carries the whole text.
	InputEvent press = probe_button(20, 20, BUTTON_LEFT, true);
	press.mouse_button.doubleclick = true;
	send(press);
	EXPECT_TRUE(edit->get_selection().drag_pending);
	send(probe_motion(20, 60, 0, 40, BUTTON_MASK_LEFT));
	EXPECT_EQ(root()->gui_get_drag_data(), Variant("abc"));
	send(probe_motion(10 + 3 + 24 + 1, 110, 0, 50, BUTTON_MASK_LEFT));
	send(probe_button(10 + 3 + 24 + 1, 110, BUTTON_LEFT, false));

	// The drop point was taken before the selection went: 4, then at the end.
	EXPECT_EQ(utf8(other->get_text()), "1456abc");
	EXPECT_EQ(other->get_selection().begin, 5); // the end less the removed two
	EXPECT_EQ(other->get_selection().end, 7);
	EXPECT_EQ(utf8(edit->get_text()), "abc");
	other->undo(); // the step is the text after the removal
	EXPECT_EQ(utf8(other->get_text()), "1456");

	EXPECT_FALSE(other->can_drop_data(Point2(), 5));
	other->drop_data(Point2(), 5); // ignored
	EXPECT_EQ(utf8(other->get_text()), "1456");
	EXPECT_EQ(other->get_drag_data(Point2()), Variant()); // no drag pending there
}

TEST_F(LineEditTest, TheSelectionStaysWithinTheText) {
	// A long selection, then a shorter text, then Delete: nothing read outside.
	click(30, 20);
	edit->set_text("abcdefghij");
	edit->select(2, 10);
	edit->set_text("ab");
	EXPECT_EQ(sel(), "none");
	edit->set_cursor_pos(0);
	send(key(KEY_DELETE));
	EXPECT_EQ(utf8(edit->get_text()), "b");

	// A drop shorter than the selection it replaces keeps it inside.
	edit->set_text("abcdefgh");
	edit->select(2, 8);
	edit->drop_data(Point2(3 + 1, 5), "X"); // before 'a'
	EXPECT_EQ(utf8(edit->get_text()), "Xab");
	const LineEdit::Selection &s = edit->get_selection();
	EXPECT_GE(s.begin, 0);
	EXPECT_LE(s.end, 3);
	EXPECT_LE(s.begin, s.end);
	send(key(KEY_BACKSPACE));
	EXPECT_LE(edit->get_text().length(), 3);

	// A dragged selection is read within the text too.
	edit->set_text("abc");
	click(20, 20, true);
	Variant dragged = edit->get_drag_data(Point2());
	EXPECT_EQ(dragged, Variant("abc"));
}

// Every stored property of a field read from scene text, saved again with
// the usage rules (zero or empty values left out, "editable" left out while
// true) and read back; "expand_to_len" is left out while false, so that a
// true one survives.
TEST_F(LineEditTest, TheStoredPropertiesSurviveASceneRoundTrip) {
	TempFolder tmp("tarvo-line-edit-scene");
	tmp.make_dir("project");
	TestGlobals globals(tmp.str("project"));
	tmp.write("project/field.tscn",
	        "[kx_scene load_steps=1 format=1]\n\n"
	        "[node name=\"Field\" type=\"LineEdit\"]\n\n"
	        "margin/right = 200.0\nmargin/bottom = 24.0\n"
	        "text = \"hello\"\nplaceholder/text = \"your name\"\nplaceholder/alpha = 0.25\n"
	        "align = 2\nmax_length = 12\neditable = false\nsecret = true\nexpand_to_len = true\n"
	        "focus_mode = 1\ncaret/caret_blink = true\ncaret/caret_blink_speed = 0.5\n");
	auto check = [](Node *p_node, const char *p_what) {
		LineEdit *e = p_node->cast_to<LineEdit>();
		ASSERT_NE(e, nullptr) << p_what;
		EXPECT_EQ(utf8(e->get_text()), "hello") << p_what;
		EXPECT_EQ(utf8(e->get_placeholder()), "your name") << p_what;
		EXPECT_FLOAT_EQ(e->get_placeholder_alpha(), 0.25f) << p_what;
		EXPECT_EQ(e->get_align(), LineEdit::ALIGN_RIGHT) << p_what;
		EXPECT_EQ(e->get_max_length(), 12) << p_what;
		EXPECT_FALSE(e->is_editable()) << p_what;
		EXPECT_TRUE(e->is_secret()) << p_what;
		EXPECT_TRUE(e->get_expand_to_text_length()) << p_what;
		EXPECT_EQ(e->get_focus_mode(), Control::FOCUS_CLICK) << p_what;
		EXPECT_TRUE(e->cursor_get_blink_enabled()) << p_what;
		EXPECT_FLOAT_EQ(e->cursor_get_blink_speed(), 0.5f) << p_what;
	};
	ReportCapture reports;
	Ref<PackedScene> loaded = ResourceLoader::load("res://field.tscn", "", true);
	ASSERT_TRUE(loaded.is_valid());
	Node *field = loaded->instance(false);
	ASSERT_NE(field, nullptr);
	check(field, "loaded");

	Ref<PackedScene> packed = memnew(PackedScene);
	ASSERT_EQ(packed->pack(field), OK);
	ASSERT_EQ(ResourceSaver::save("res://again.tscn", packed), OK);
	const std::string text = tmp.read("project/again.tscn");
	EXPECT_NE(text.find("editable = false"), std::string::npos) << text;
	EXPECT_NE(text.find("expand_to_len = true"), std::string::npos) << text;
	memdelete(field);
	Ref<PackedScene> back = ResourceLoader::load("res://again.tscn", "", true);
	ASSERT_TRUE(back.is_valid());
	Node *again = back->instance(false);
	ASSERT_NE(again, nullptr);
	check(again, "saved and loaded");
	memdelete(again);

	// A fresh field stores only what is not at its usage default.
	LineEdit *plain = memnew(LineEdit);
	plain->set_name("Plain");
	ASSERT_EQ(packed->pack(plain), OK);
	ASSERT_EQ(ResourceSaver::save("res://plain.tscn", packed), OK);
	const std::string plain_text = tmp.read("project/plain.tscn");
	for (const char *left_out : { "text =", "placeholder/text", "align", "max_length", "editable", "secret", "expand_to_len" })
		EXPECT_EQ(plain_text.find(left_out), std::string::npos) << left_out << "\n"
		                                                        << plain_text;
	EXPECT_NE(plain_text.find("caret/caret_blink = false"), std::string::npos) << plain_text;
	memdelete(plain);
	EXPECT_TRUE(reports.empty()) << reports.last().error;
}
