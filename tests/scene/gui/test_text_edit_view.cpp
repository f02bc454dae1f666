/* The code editor's caret, selection and viewport, its caret blink, its
 * colouring scanner and its drawing pass, checked as the canvas-item
 * commands it records. */
#include "scene/gui/text_edit.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/os/main_loop.h"
#include "scene/gui/scroll_bar.h"
#include "scene/main/timer.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "tests/scene/gui/control_fixture.h"
#include "tests/scene/gui/even_font.h"
#include "tests/support/report_capture.h"

namespace {

std::string u8s(const String &p_text) {
	return p_text.utf8().get_data();
}

/* The theme colours, each distinct, with the letter a test prints. */
struct Swatch {
	const char *item;
	const char *letter;
	Color color;
};
const Swatch swatches[] = {
	{ "font_color", "F", Color(0.9, 0.9, 0.9, 1) },
	{ "font_selected_color", "Z", Color(0.05, 0.1, 0.1, 1) },
	{ "selection_color", "S", Color(0.5, 0.5, 0.5, 1) },
	{ "mark_color", "M", Color(1, 0.4, 0.4, 0.4) },
	{ "breakpoint_color", "B", Color(0.8, 0.8, 0.4, 0.5) },
	{ "current_line_color", "C", Color(0.25, 0.25, 0.26, 0.8) },
	{ "caret_color", "K", Color(0.7, 0.7, 0.71, 1) },
	{ "caret_background_color", "G", Color(0.01, 0.02, 0.03, 1) },
	{ "line_number_color", "L", Color(0.4, 0.6, 0.6, 1) },
	{ "search_result_color", "R", Color(0.05, 0.25, 0.05, 1) },
	{ "search_result_border_color", "D", Color(0.1, 0.45, 0.1, 1) },
	{ "word_highlighted_color", "W", Color(0.8, 0.9, 0.9, 0.15) },
	{ "number_color", "n", Color(0.92, 0.58, 0.2, 1) },
	{ "function_color", "u", Color(0.4, 0.64, 0.81, 1) },
	{ "member_variable_color", "m", Color(0.9, 0.31, 0.35, 1) },
	{ "symbol_color", "y", Color(0.94, 0.94, 0.95, 1) },
	{ "background_color", "A", Color(0.1, 0.1, 0.12, 1) },
};
const Color keyword_k(0.2, 0.8, 0.2, 1), keyword_q(0.3, 0.1, 0.9, 1);
const Color region_r(0.6, 0.3, 0.0, 1), region_s(0.0, 0.3, 0.6, 1);

std::string letter_of(const Color &p_color) {
	for (const Swatch &s : swatches)
		if (s.color == p_color)
			return s.letter;
	const Color b1(0.8, 0.8, 0.4, 1), guide(0.9, 0.9, 0.9, 0.25);
	if (p_color == b1)
		return "B1";
	if (p_color == guide)
		return "F/4";
	if (p_color == keyword_k)
		return "k";
	if (p_color == keyword_q)
		return "q";
	if (p_color == region_r)
		return "r";
	if (p_color == region_s)
		return "s";
	return "?";
}

std::string num(float p_v) {
	return std::to_string(int(p_v));
}

class TextEditViewTest : public ControlTest {
protected:
	TextEdit *edit = nullptr;
	Ref<StyleBoxEmpty> normal;

	void SetUp() override {
		ControlTest::SetUp();
		edit = memnew(TextEdit);
		normal = Ref<StyleBoxEmpty>(memnew(StyleBoxEmpty));
		for (int m = 0; m < 4; m++)
			normal->set_default_margin(Margin(m), 2);
		edit->add_style_override("normal", normal);
		edit->add_style_override("focus", Ref<StyleBoxEmpty>(memnew(StyleBoxEmpty)));
		edit->add_font_override("font", even_font(8, 8));
		edit->add_constant_override("line_spacing", 2); // rows of 12
		for (const Swatch &s : swatches)
			edit->add_color_override(s.item, s.color);
		root()->add_child(edit);
		edit->set_size(Size2(200, 100)); // 8 rows, text from x 2 to 198
		signals->listen(edit, "cursor_changed", "cursor");
		flush();
		signals->entries.clear();
	}
	void set_lines(const char *p_text) {
		edit->set_text(String(p_text).replace("|", "\n"));
		flush();
	}
	std::string caret() const { return std::to_string(edit->cursor_get_line()) + ":" + std::to_string(edit->cursor_get_column()); }
	std::string sel() const {
		const TextEdit::Selection &s = edit->get_selection();
		if (!s.active)
			return "none";
		return std::to_string(s.from_line) + ":" + std::to_string(s.from_column) + "-" + std::to_string(s.to_line) + ":" + std::to_string(s.to_column) + (s.left_to_right ? "" : " rtl");
	}
	std::string mouse(int p_x, int p_y) const {
		int row = -1, col = -1;
		edit->_get_mouse_pos(Point2i(p_x, p_y), row, col);
		return std::to_string(row) + ":" + std::to_string(col);
	}
	/* The commands of one drawing pass on the editor's own canvas item:
	 * rectangles, lines and glyphs, one per entry. */
	std::vector<std::string> draw() {
		flush();
		s->clear_calls();
		edit->update();
		flush();
		std::vector<std::string> out;
		for (const RecordedCall &c : s->visual.rec.calls) {
			if (c.args.empty() || RID(c.args[0]) != edit->get_canvas_item())
				continue;
			if (c.name == "canvas_item_add_rect") {
				const Rect2 r = c.args[1];
				out.push_back("rect " + num(r.pos.x) + "," + num(r.pos.y) + "," + num(r.size.x) + "," + num(r.size.y) + " " + letter_of(c.args[2]));
			} else if (c.name == "canvas_item_add_line") {
				const Point2 a = c.args[1], b = c.args[2];
				out.push_back("line " + num(a.x) + "," + num(a.y) + "-" + num(b.x) + "," + num(b.y) + " " + letter_of(c.args[3]));
			} else if (c.name == "canvas_item_add_texture_rect_region") {
				const Rect2 r = c.args[1], src = c.args[3];
				out.push_back(std::string("glyph ") + char(int(src.pos.x)) + "@" + num(r.pos.x) + "," + num(r.pos.y) + " " + letter_of(c.args[4]));
			}
		}
		return out;
	}
	/* The scanner's colour of every character from line p_first down,
	 * rows joined by "|"; with p_underline, "U" marks underlined ones. */
	std::string colors(const char *p_text, int p_first = 0, bool p_underline = false) {
		edit->set_text(String(p_text).replace("|", "\n"));
		std::string out;
		TextEdit::ColorScan scan = edit->_begin_scan(p_first);
		for (int line = p_first; line < edit->get_line_count(); line++) {
			const String &str = edit->get_text_store()[line];
			const Map<int, TextEdit::Text::ColorRegionInfo> &markers = edit->get_text_store().get_color_region_info(line);
			scan.begin_row(markers);
			if (line > p_first)
				out += "|";
			for (int j = 0; j < str.length(); j++) {
				edit->_scan_char(scan, str.c_str(), str.length(), j, markers);
				out += p_underline ? (scan.underlined ? "U" : "_") : letter_of(scan.color);
			}
		}
		return out;
	}
};

} // namespace

TEST_F(TextEditViewTest, CaretMovesClampAndKeepTheirX) {
	set_lines("0123456789abcdef|abc|0123456789abcdef");
	struct Step {
		int line, column; // -100: not set
		const char *caret;
	} steps[] = {
		{ -5, -100, "0:0" },
		{ 13, -100, "2:0" },
		{ -100, -1, "2:0" },
		{ -100, 99, "2:16" },
		{ 0, 10, "0:10" },
		{ 1, -100, "1:3" }, // the short line's end
		{ 2, -100, "2:10" }, // back at the remembered x
	};
	for (const Step &st : steps) {
		if (st.line != -100)
			edit->cursor_set_line(st.line);
		if (st.column != -100)
			edit->cursor_set_column(st.column);
		EXPECT_EQ(caret(), st.caret) << st.line << " " << st.column;
	}
	EXPECT_EQ(edit->get_last_fit_x(), 80);

	flush();
	signals->entries.clear();
	for (int i = 0; i < 10; i++)
		edit->cursor_set_column(i);
	EXPECT_TRUE(signals->entries.empty()); // never from inside the move
	flush();
	EXPECT_EQ(signals->entries, std::vector<std::string>({ "cursor" }));
}

TEST_F(TextEditViewTest, InsertAtLeavesTheCaretAtTheStartOfTheNewLine) {
	// U+200B has no glyph in the test font: a line starting with it has two
	// columns at x 0, and the remembered x alone would pick the second.
	const String zero_width = String::chr(0x200B);
	struct Row {
		const char *what;
		String before;
		int caret_line, caret_column;
		const char *inserted;
		int at;
		const char *caret;
	} rows[] = {
		{ "an empty line before a zero-width start", zero_width + "ab", 0, 3, "", 0, "0:0" },
		{ "a line before a zero-width start", String("x\n") + zero_width + "ab", 0, 1, "new", 1, "1:0" },
		{ "a line before a plain one", "abc", 0, 2, "new", 0, "0:0" },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		edit->set_text(row.before);
		edit->cursor_set_line(row.caret_line);
		edit->cursor_set_column(row.caret_column);
		edit->insert_at(row.inserted, row.at);
		EXPECT_EQ(caret(), row.caret);
		EXPECT_LE(edit->cursor_get_column(), edit->get_line(edit->cursor_get_line()).length());
		EXPECT_EQ(edit->get_line(row.at), String(row.inserted));
	}
}

TEST_F(TextEditViewTest, SelectionsAreClampedNormalisedAndQueried) {
	set_lines("abcdef|ghij|klmnop|q");
	struct Case {
		int fl, fc, tl, tc;
		const char *expect;
	} cases[] = {
		{ 2, 5, 2, 5, "none" },
		{ 3, 0, 1, 4, "1:4-3:0 rtl" },
		{ 0, 1, 0, 99, "0:1-0:6" },
		{ 0, 4, 0, 1, "0:1-0:4 rtl" },
		{ 9, 0, 0, 0, "0:0-3:0 rtl" },
		// Negative ends name the start of the text.
		{ -3, -2, 1, 2, "0:0-1:2" },
		{ 1, 2, -1, -7, "0:0-1:2 rtl" },
	};
	for (const Case &c : cases) {
		edit->select(c.fl, c.fc, c.tl, c.tc);
		EXPECT_EQ(sel(), c.expect) << c.fl << "," << c.fc << " " << c.tl << "," << c.tc;
	}

	// A held drag: the selection follows the pointer from the anchor
	// until the button is released.
	draw();
	edit->set_pos(Point2(10, 20));
	edit->cursor_set_line(0);
	edit->cursor_set_column(2);
	edit->_pre_shift_selection();
	input->held_buttons = 1;
	input->mouse_pos = Point2(10 + 2 + 8 * 3 + 1, 20 + 2 + 12 * 2 + 1); // line 2, column 3
	edit->_click_selection_held();
	EXPECT_EQ(sel(), "0:2-2:3");
	EXPECT_EQ(caret(), "2:3");
	EXPECT_GT(edit->get_click_select_timer()->get_time_left(), 0.0f);
	input->held_buttons = 0;
	edit->_click_selection_held();
	EXPECT_EQ(edit->get_click_select_timer()->get_time_left(), 0.0f);
	EXPECT_EQ(sel(), "0:2-2:3");
	edit->set_pos(Point2());

	edit->select(0, 1, 1, 2);
	EXPECT_EQ(edit->get_selection_from_line(), 0);
	EXPECT_EQ(edit->get_selection_from_column(), 1);
	EXPECT_EQ(edit->get_selection_to_line(), 1);
	EXPECT_EQ(edit->get_selection_to_column(), 2);
	EXPECT_EQ(u8s(edit->get_selection_text()), "bcdef\ngh");
	edit->deselect();
	{
		ReportCapture reports;
		EXPECT_EQ(edit->get_selection_from_line(), -1);
		EXPECT_EQ(edit->get_selection_from_column(), -1);
		EXPECT_EQ(edit->get_selection_to_line(), -1);
		EXPECT_EQ(edit->get_selection_to_column(), -1);
		ASSERT_EQ(reports.count(), 4u);
		EXPECT_EQ(reports.last().error, "Condition ' !selection.active ' is true. returned: -1");
	}

	set_lines("");
	edit->select_all();
	EXPECT_EQ(sel(), "none");
	EXPECT_EQ(edit->get_selection().mode, TextEdit::SELECTION_MODE_NONE);
	set_lines("ab|cd");
	edit->select_all();
	EXPECT_EQ(sel(), "0:0-1:2");
	EXPECT_EQ(caret(), "1:2");
	EXPECT_EQ(edit->get_selection().mode, TextEdit::SELECTION_MODE_SHIFT);
	edit->deselect();
	EXPECT_EQ(sel(), "none");
	EXPECT_EQ(edit->get_selection().mode, TextEdit::SELECTION_MODE_SHIFT); // the mode stays

	// Keyboard brackets: the anchor is taken once, then the caret extends.
	set_lines("abc|def");
	edit->cursor_set_column(1);
	edit->_pre_shift_selection();
	edit->cursor_set_line(1);
	edit->cursor_set_column(2);
	edit->_post_shift_selection();
	EXPECT_EQ(sel(), "0:1-1:2");
	edit->_pre_shift_selection();
	edit->cursor_set_line(0);
	edit->cursor_set_column(0);
	edit->_post_shift_selection();
	EXPECT_EQ(sel(), "0:0-0:1 rtl");
}

TEST_F(TextEditViewTest, PixelsMapToTextPositionsAndWords) {
	set_lines("abcd|ef|\tx");
	draw(); // the gutter widths of a pass without line numbers
	struct Case {
		int x, y;
		const char *pos;
	} cases[] = {
		{ 2, 5, "0:0" },
		{ 5, 5, "0:0" }, // left half of a
		{ 6, 5, "0:1" }, // right half of a
		{ 102, 5, "0:4" },
		{ 10, 15, "1:1" },
		{ 17, 27, "2:0" }, // left half of the tab
		{ 18, 27, "2:1" },
		{ 5, 62, "2:2" }, // below the text: its end
		{ 5, -30, "0:0" }, // above it: never before line 0
	};
	for (const Case &c : cases)
		EXPECT_EQ(mouse(c.x, c.y), c.pos) << c.x << "," << c.y;
	edit->set_v_scroll(1); // the bar is hidden: the first line is stored only
	EXPECT_EQ(mouse(5, -10), "0:0");
	EXPECT_EQ(mouse(5, 3), "1:0");
	edit->set_v_scroll(0);

	struct Span {
		const char *line;
		int column;
		const char *word; // nullptr: no word there
	} spans[] = {
		{ "a+=b", 1, "+=" },
		{ "a+=b", 0, "a" },
		{ "foo(bar)", 4, "bar" },
		{ "x  y", 1, nullptr },
		{ "abc ", 4, "" },
		{ "abc", 3, "abc" },
	};
	for (const Span &sp : spans) {
		int b = -1, e = -1;
		const bool found = TextEdit::_get_word_span(sp.line, sp.column, b, e);
		EXPECT_EQ(found, sp.word != nullptr) << sp.line << " " << sp.column;
		if (found && sp.word) {
			EXPECT_EQ(u8s(String(sp.line).substr(b, e - b)), sp.word) << sp.line << " " << sp.column;
		}
	}
	set_lines("foo(bar)|");
	EXPECT_EQ(u8s(edit->get_word_at_pos(Vector2(36, 5))), "bar");
	EXPECT_EQ(u8s(edit->get_word_at_pos(Vector2(36, 17))), ""); // the empty line

	set_lines("foo_bar baz");
	const struct {
		int column;
		const char *word;
	} under[] = { { 3, "foo_bar" }, { 0, "" }, { 7, "" }, { 9, "baz" } };
	for (const auto &u : under) {
		edit->cursor_set_column(u.column);
		EXPECT_EQ(u8s(edit->get_word_under_cursor()), u.word) << u.column;
	}
}

TEST_F(TextEditViewTest, RowsOfNoHeightCountAsAPixel) {
	set_lines("ab|cd|ef");
	edit->add_constant_override("line_spacing", -12); // font of 10: rows of -2
	EXPECT_EQ(edit->get_row_height(), -2);
	EXPECT_EQ(edit->get_visible_rows(), 96);
	EXPECT_EQ(mouse(5, 3), "1:0");
	EXPECT_EQ(mouse(5, 40), "2:2");
	draw(); // and the pass divides by nothing either
	edit->add_constant_override("line_spacing", -10);
	EXPECT_EQ(edit->get_row_height(), 0);
	EXPECT_EQ(edit->get_visible_rows(), 96);
	edit->center_viewport_to_cursor();
	draw();
}

TEST_F(TextEditViewTest, TheViewportFollowsTheCaret) {
	String many;
	for (int i = 0; i < 1000; i++)
		many += i ? "\nx" : "x";
	edit->set_size(Size2(200, 244)); // 20 rows
	edit->set_text(many);
	draw();
	ASSERT_FALSE(edit->get_v_scroll_bar()->is_hidden());
	ASSERT_TRUE(edit->get_h_scroll_bar()->is_hidden());
	ASSERT_EQ(edit->get_visible_rows(), 20);

	struct Case {
		int line;
		bool center;
		int first_from, first;
	} cases[] = {
		{ 100, true, 0, 90 },
		{ 3, true, 50, 0 },
		{ 995, true, 0, 980 },
		{ 50, false, 0, 31 }, // below the view: the last row
		{ 10, false, 31, 10 }, // above it: the first row
		{ 20, false, 10, 10 }, // inside: unchanged
	};
	for (const Case &c : cases) {
		edit->set_v_scroll(c.first_from);
		edit->cursor_set_line(c.line);
		if (c.center)
			edit->center_viewport_to_cursor();
		else
			edit->adjust_viewport_to_cursor();
		EXPECT_EQ(edit->get_first_visible_line(), c.first) << c.line;
	}

	// To the right: the text width less the bar and the 20-pixel margin.
	String wide;
	for (int i = 0; i < 100; i++)
		wide += "w";
	edit->set_text(wide + many);
	draw();
	const int w = int(196 - edit->get_v_scroll_bar()->get_combined_minimum_size().x) - 20;
	edit->cursor_set_column(50);
	edit->adjust_viewport_to_cursor();
	EXPECT_EQ(edit->get_x_ofs(), 400 - w + 1);
	edit->cursor_set_column(2);
	edit->adjust_viewport_to_cursor();
	EXPECT_EQ(edit->get_x_ofs(), 16);
	edit->cursor_set_column(50, true);
	EXPECT_EQ(edit->get_x_ofs(), 400 - w + 1);
	// A view wider than an int counts (a script's size) holds the caret.
	edit->set_size(Size2(1e30, 244));
	draw();
	edit->cursor_set_column(60);
	edit->adjust_viewport_to_cursor();
	EXPECT_EQ(edit->get_x_ofs(), 400 - w + 1);
	edit->cursor_set_column(50);
	edit->set_size(Size2(200, 244));
	draw();

	// Everything fits: both bars go, the first line is reset, x_ofs stays.
	draw(); // the bars take the view (a bar's move reads both)
	edit->set_v_scroll(3);
	EXPECT_EQ(edit->get_x_ofs(), 400 - w + 1);
	edit->set_line(0, "short");
	ASSERT_TRUE(edit->_base_remove_text(0, 5, edit->get_line_count() - 1, 1));
	draw();
	EXPECT_TRUE(edit->get_v_scroll_bar()->is_hidden());
	EXPECT_TRUE(edit->get_h_scroll_bar()->is_hidden());
	EXPECT_EQ(edit->get_first_visible_line(), 0);
	EXPECT_EQ(edit->get_x_ofs(), 400 - w + 1);
}

TEST_F(TextEditViewTest, LineScrollingAndTheStoredFirstLine) {
	String thirty;
	for (int i = 0; i < 30; i++)
		thirty += i ? "\nx" : "x";
	edit->set_size(Size2(200, 124)); // 10 rows
	edit->set_text(thirty);
	draw();
	ASSERT_FALSE(edit->get_v_scroll_bar()->is_hidden());
	for (int i = 0; i < 25; i++)
		edit->_scroll_lines_down();
	EXPECT_EQ(edit->get_v_scroll(), 20);
	EXPECT_EQ(edit->get_first_visible_line(), 20);
	EXPECT_EQ(caret(), "20:0"); // pulled down to the first row
	edit->cursor_set_line(29);
	edit->_scroll_lines_up();
	EXPECT_EQ(edit->get_first_visible_line(), 19);
	EXPECT_EQ(caret(), "28:0"); // pulled up to the last row
	edit->select(28, 0, 29, 1);
	for (int i = 0; i < 5; i++)
		edit->_scroll_lines_up();
	EXPECT_EQ(caret(), "28:0"); // a selection keeps it
	EXPECT_EQ(edit->get_first_visible_line(), 14);

	edit->set_v_scroll(1000);
	EXPECT_EQ(edit->get_v_scroll(), 20); // the bar shows its limit
	EXPECT_EQ(edit->get_first_visible_line(), 1000);
	EXPECT_TRUE(draw().empty()); // rows past the text are skipped
	EXPECT_EQ(edit->get_first_visible_line(), 1000);

	// The bars' own moves reach the view while they are shown.
	edit->get_v_scroll_bar()->set_val(7);
	EXPECT_EQ(edit->get_first_visible_line(), 7);
}

TEST_F(TextEditViewTest, TheCaretBlinksThroughTheTree) {
	Timer *timer = edit->get_caret_blink_timer();
	ASSERT_FALSE(edit->has_focus());
	edit->cursor_set_blink_enabled(true);
	EXPECT_GT(timer->get_time_left(), 0.0f); // started without focus
	{
		ReportCapture reports;
		edit->cursor_set_blink_speed(0);
		ASSERT_EQ(reports.count(), 1u);
		EXPECT_EQ(reports.last().error, "Condition ' p_speed <= 0 ' is true.");
	}
	EXPECT_FLOAT_EQ(edit->cursor_get_blink_speed(), 0.65f);
	edit->cursor_set_blink_speed(0.5f);
	edit->grab_focus();
	edit->cursor_set_blink_enabled(true);
	flush();
	ASSERT_TRUE(edit->is_caret_drawn());

	const struct {
		float step;
		bool drawn;
	} steps[] = { { 0.3f, true }, { 0.3f, false }, { 0.6f, true }, { 0.6f, false } };
	for (const auto &st : steps) {
		tree->idle(st.step);
		flush();
		EXPECT_EQ(edit->is_caret_drawn(), st.drawn);
	}
	std::vector<std::string> cmds = draw();
	for (const std::string &c : cmds)
		EXPECT_EQ(c.find(" K"), std::string::npos) << c; // hidden phase: no caret
	edit->_reset_caret_blink_timer(); // a key: a full visible period
	EXPECT_TRUE(edit->is_caret_drawn());
	tree->idle(0.3f);
	EXPECT_TRUE(edit->is_caret_drawn());

	edit->notification(MainLoop::NOTIFICATION_WM_FOCUS_OUT);
	EXPECT_FALSE(edit->is_caret_drawn());
	edit->notification(MainLoop::NOTIFICATION_WM_FOCUS_IN);
	EXPECT_TRUE(edit->is_caret_drawn());
	edit->cursor_set_blink_enabled(false);
	EXPECT_EQ(timer->get_time_left(), 0.0f);
}

TEST_F(TextEditViewTest, ColouringTables) {
	edit->set_syntax_coloring(false);
	edit->add_keyword_color("if", keyword_k);
	EXPECT_EQ(colors("if x: 1"), "FFFFFFF"); // off: plain throughout
	edit->set_syntax_coloring(true);
	struct Case {
		const char *text;
		const char *expect;
	} cases[] = {
		{ "if x:", "kkyFy" },
		{ "iffy", "FFFF" },
		{ "if(x)", "kkyFy" },
		{ "x.if", "Fykk" },
		{ "print(1)", "uuuuuyny" },
		{ "print  (1)", "uuuuuyyyny" },
		{ "x.y = 2.5", "Fymyyynnn" },
		{ "1.2.3", "nnnnn" },
		{ "0x1F", "nnnn" },
		{ "0xZ", "nnF" },
		{ "1e5", "nFF" },
		{ "a1 2d", "FFynF" },
		{ "a.b(c)", "FyuyFy" }, // a member followed by '(' is a function
		{ "abc.def ghi(j)", "FFFymmmyuuuyFy" },
		{ "a.bc.de f", "FymmymmyF" },
		{ "\x01"
		  "ab",
		        "FFF" },
	};
	for (const Case &c : cases)
		EXPECT_EQ(colors(c.text), c.expect) << c.text;

	edit->add_keyword_color("if", keyword_q); // the later colour wins
	edit->add_keyword_color("", keyword_k); // stored, never matched
	EXPECT_EQ(colors("if x"), "qqyF");
	EXPECT_EQ(colors("a"), "F");

	edit->add_color_region("'", "'", region_r);
	edit->add_color_region("/*", "*/", region_s);
	edit->add_color_region("#", "", region_r);
	struct Region {
		const char *text;
		int first;
		const char *expect;
	} regions[] = {
		{ "a = 'b' + c", 0, "FyyyrrryyyF" },
		{ "'if'", 0, "rrrr" },
		{ "a /* b */ c", 0, "Fysssssssyf" },
		{ "a # b|c", 0, "Fyrrr|F" },
		{ "/* a|b c|d */ e", 1, "sss|ssssyF" },
		{ "/* a|b c|d */ e", 0, "ssss|sss|ssssyF" },
		{ "'a|b'", 0, "rr|rr" }, // an open quote runs on
	};
	for (const Region &r : regions) {
		std::string expect = r.expect;
		for (char &ch : expect)
			if (ch == 'f')
				ch = 'F';
		EXPECT_EQ(colors(r.text, r.first), expect) << r.text << " from " << r.first;
	}
	// The pre-scan's walk is kept while the text stands, and only then.
	edit->set_text(String("x|/* a|b|c */|d").replace("|", "\n"));
	EXPECT_EQ(edit->_begin_scan(3).in_region, 1);
	EXPECT_EQ(edit->_begin_scan(2).in_region, 1);
	EXPECT_EQ(edit->_begin_scan(1).in_region, -1);
	EXPECT_EQ(edit->_begin_scan(4).in_region, -1);
	edit->set_line(1, "a");
	EXPECT_EQ(edit->_begin_scan(3).in_region, -1);
	edit->set_line(2, "/*");
	EXPECT_EQ(edit->_begin_scan(3).in_region, 1);
	EXPECT_EQ(edit->_begin_scan(-4).in_region, -1);
	EXPECT_EQ(edit->_begin_scan(99).in_region, -1);

	edit->clear_colors();
	edit->add_color_region("#", "!", region_r, true); // line-only: the end key is not one
	EXPECT_EQ(colors("# a ! b|c"), "rrrrrrr|F");

	edit->clear_colors();
	edit->set_select_identifiers_on_hover(true);
	edit->set_highlighted_word("foo");
	EXPECT_EQ(colors("foo.bar foo food", 0, true), "UUU_____UUU_____");
	edit->set_select_identifiers_on_hover(false);
	EXPECT_EQ(colors("foo", 0, true), "___");
}

TEST_F(TextEditViewTest, DrawsGutterNumbersBandsSearchSelectionTextAndCaret) {
	set_lines("ab|cd");
	edit->set_line_as_breakpoint(1, true);
	edit->set_draw_breakpoint_gutter(true);
	edit->set_show_line_numbers(true);
	edit->set_search_text("c");
	edit->set_current_search_result(1, 0);
	edit->select(0, 1, 1, 1);
	edit->cursor_set_line(1);
	edit->cursor_set_column(1);
	edit->grab_focus();
	EXPECT_EQ(draw(), std::vector<std::string>({
	                          "glyph 1@8,1 L", // numbers after the 6-pixel gutter, 16 wide
	                          "glyph a@24,1 F",
	                          "rect 32,1,8,12 S",
	                          "glyph b@32,1 Z",
	                          "rect 24,13,174,12 B", // breakpoint band
	                          "rect 0,13,198,12 C", // current line
	                          "rect 1,17,4,4 B1", // the gutter's marker
	                          "glyph 2@8,13 L",
	                          "rect 24,13,8,12 R", // search result
	                          "rect 24,13,8,12 S",
	                          "rect 24,13,8,1 F", // current result: bordered in the font colour
	                          "rect 24,24,8,1 F",
	                          "rect 24,13,1,12 F",
	                          "rect 31,13,1,12 F",
	                          "glyph c@24,13 Z",
	                          "rect 32,13,1,12 K", // caret bar
	                          "glyph d@32,13 F",
	                  }));
	EXPECT_EQ(edit->get_breakpoint_gutter_width(), 6);
	EXPECT_EQ(edit->get_cursor_pos().x, 32);
	EXPECT_EQ(edit->get_cursor_shape(Point2(23, 5)), Control::CURSOR_ARROW);
	EXPECT_EQ(edit->get_cursor_shape(Point2(24, 5)), Control::CURSOR_IBEAM);
	edit->set_highlighted_word("ab");
	EXPECT_EQ(edit->get_cursor_shape(Point2(23, 5)), Control::CURSOR_POINTING_HAND);
	edit->set_highlighted_word("");

	// Another result, marks, highlighted occurrences and the block caret.
	set_lines("ab ab ab|c");
	edit->set_line_as_marked(0, true);
	edit->set_draw_breakpoint_gutter(false);
	edit->set_show_line_numbers(false);
	edit->set_search_text("c");
	edit->set_current_search_result(5, 5);
	edit->set_highlight_all_occurrences(true);
	edit->select(0, 0, 0, 2);
	edit->cursor_set_column(1);
	edit->cursor_set_block_mode(true);
	std::vector<std::string> cmds = draw();
	const std::vector<std::string> expect = {
		"rect 2,1,196,12 M",
		"rect 0,1,198,12 C",
		"rect 2,1,8,12 S",
		"glyph a@2,1 Z",
		"rect 10,1,8,12 S",
		"rect 10,1,8,12 K", // block caret over a selected b
		"glyph b@10,1 Z",
		"rect 26,1,8,12 W", // the other occurrences, not the caret's
		"glyph a@26,1 F",
		"rect 34,1,8,12 W",
		"glyph b@34,1 F",
		"rect 50,1,8,12 W",
		"glyph a@50,1 F",
		"rect 58,1,8,12 W",
		"glyph b@58,1 F",
		"rect 2,13,8,12 R",
		"rect 2,13,8,1 D",
		"rect 2,24,8,1 D",
		"rect 2,13,1,12 D",
		"rect 9,13,1,12 D",
		"glyph c@2,13 F",
	};
	EXPECT_EQ(cmds, expect);
	EXPECT_EQ(edit->get_breakpoint_gutter_width(), 0);

	edit->deselect();
	edit->set_highlight_all_occurrences(false);
	edit->set_line_as_marked(0, false);
	edit->set_search_text("");
	cmds = draw();
	EXPECT_EQ(std::vector<std::string>(cmds.begin(), cmds.begin() + 4), std::vector<std::string>({ "rect 0,1,198,12 C", "glyph a@2,1 F", "rect 10,1,8,12 K", "glyph b@10,1 G" }));
	EXPECT_EQ(cmds[4], "glyph a@26,1 F"); // after the block, normal colours again
}

TEST_F(TextEditViewTest, DrawingEdgeCases) {
	edit->grab_focus();
	// Line numbers: 9 lines give 2 digits, padded with a space or a zero.
	set_lines("a|b|c|d|e|f|g|h|i");
	edit->set_show_line_numbers(true);
	std::vector<std::string> cmds = draw();
	EXPECT_EQ(cmds[1], "glyph 1@10,1 L");
	EXPECT_EQ(cmds[2], "rect 26,1,1,12 K"); // three widths of the digit 0
	EXPECT_EQ(cmds[3], "glyph a@26,1 F");
	edit->set_line_numbers_zero_padded(true);
	cmds = draw();
	EXPECT_EQ(cmds[1], "glyph 0@2,1 L");
	EXPECT_EQ(cmds[2], "glyph 1@10,1 L");
	edit->set_show_line_numbers(false);

	// The guideline at a text column, not drawn at or past the right margin.
	set_lines("a");
	edit->set_show_line_length_guideline(true);
	edit->set_line_length_guideline_column(10);
	cmds = draw();
	ASSERT_FALSE(cmds.empty());
	EXPECT_EQ(cmds[0], "line 82,0-82,100 F/4");
	edit->set_line_length_guideline_column(80);
	cmds = draw();
	EXPECT_EQ(cmds[0].rfind("line", 0), std::string::npos);
	edit->set_show_line_length_guideline(false);

	// A long row: the caret at its end sits where the first character that
	// did not fit would have started.
	String wide;
	for (int i = 0; i < 40; i++)
		wide += "w";
	edit->set_text(wide);
	edit->cursor_set_column(40);
	cmds = draw();
	EXPECT_EQ(edit->get_x_ofs(), 0);
	EXPECT_EQ(edit->get_cursor_pos().x, 194);
	EXPECT_EQ(cmds.back(), "rect 194,1,1,12 K");
	int glyphs = 0;
	for (const std::string &c : cmds)
		glyphs += c.rfind("glyph", 0) == 0;
	EXPECT_EQ(glyphs, 24);

	// Insert mode: a bar under the character (the space's width for a tab).
	set_lines("\ta");
	edit->set_insert_mode(true);
	edit->cursor_set_block_mode(false);
	cmds = draw();
	EXPECT_EQ(cmds[1], "rect 2,10,8,1 K");
	EXPECT_EQ(edit->get_cursor_pos().y, 10);
	edit->cursor_set_block_mode(true);
	cmds = draw();
	EXPECT_EQ(cmds[1], "rect 2,10,8,4 K");
	edit->set_insert_mode(false);
	edit->cursor_set_block_mode(false);

	// A space of no width: each tab still advances a pixel.
	edit->add_font_override("font", even_font(8, 0));
	set_lines("\t\ta");
	EXPECT_EQ(edit->get_column_x_offset(2, "\t\ta"), 2);
	EXPECT_EQ(edit->get_char_pos_for(2, "\t\ta"), 2);
	cmds = draw();
	EXPECT_EQ(cmds.back(), "glyph a@4,1 F");

	// With colouring on: the background and the pre-scan's region.
	edit->add_font_override("font", even_font(8, 8));
	edit->set_syntax_coloring(true);
	edit->add_color_region("/*", "*/", region_s);
	set_lines("/*|a*/b");
	cmds = draw();
	EXPECT_EQ(cmds[0], "rect 1,1,197,97 A");
	EXPECT_EQ(cmds.back(), "glyph b@26,13 F");

	// The gutter from a font of 14 and spacing 4.
	edit->add_font_override("font", even_font(8, 8, 14, 11));
	edit->add_constant_override("line_spacing", 4);
	edit->set_syntax_coloring(false);
	set_lines("x");
	edit->set_line_as_breakpoint(0, true);
	edit->set_draw_breakpoint_gutter(true);
	edit->set_breakpoint_gutter_width(40); // stored, never used
	cmds = draw();
	EXPECT_EQ(edit->get_row_height(), 18);
	EXPECT_EQ(edit->get_breakpoint_gutter_width(), 9);
	EXPECT_NE(std::find(cmds.begin(), cmds.end(), "rect 2,9,5,4 B1"), cmds.end());
}
