/* The code editor's completion: the request rule, the filtering and
 * ranking of candidates against the typed text, the inserted text, call
 * hints and tooltips, and the completion box and hint as the canvas-item
 * commands the drawing pass records. The owner's side is driven through
 * the calls it would make. */
#include "scene/gui/text_edit.h"

#include <string>
#include <vector>

#include "core/os/main_loop.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "scene/resources/theme.h"
#include "tests/scene/gui/control_fixture.h"
#include "tests/scene/gui/even_font.h"
#include "tests/support/report_capture.h"

namespace {

std::string u8c(const String &p_text) {
	return p_text.utf8().get_data();
}

std::string joined(const Vector<String> &p_list) {
	std::string out;
	for (int i = 0; i < p_list.size(); i++)
		out += (i ? "," : "") + u8c(p_list[i]);
	return out;
}

Vector<String> split_list(const char *p_list) {
	Vector<String> out;
	if (*p_list)
		out = String::utf8(p_list).split(",");
	return out;
}

struct Paint {
	const char *item;
	const char *letter;
	Color color;
};
const Paint paints[] = {
	{ "completion_background_color", "B", Color(0.1, 0.1, 0.2, 1) },
	{ "completion_selected_color", "S", Color(0.3, 0.3, 0.4, 1) },
	{ "completion_existing_color", "E", Color(0.9, 0.9, 0.9, 0.2) },
	{ "completion_font_color", "F", Color(0.7, 0.7, 0.7, 1) },
	{ "completion_scroll_color", "Y", Color(1, 1, 0.5, 1) },
};
const Color frame_color(0.2, 0.6, 0.2, 1), panel_color(0.6, 0.2, 0.6, 1), hint_color(0.05, 0.05, 0.05, 1), region_color(0.8, 0.5, 0.1, 1);

std::string letter_of(const Color &p_color) {
	for (const Paint &p : paints)
		if (p.color == p_color)
			return p.letter;
	if (p_color == frame_color)
		return "X";
	if (p_color == panel_color)
		return "P";
	if (p_color == hint_color)
		return "T";
	if (p_color == region_color)
		return "r";
	return "?";
}

std::string num(float p_v) {
	return std::to_string(int(p_v));
}

/* A flat box of no border with p_margin on every side. */
Ref<StyleBoxFlat> flat_box(const Color &p_color, float p_margin) {
	Ref<StyleBoxFlat> sb = memnew(StyleBoxFlat);
	sb->set_border_size(0);
	sb->set_bg_color(p_color);
	for (int m = 0; m < 4; m++)
		sb->set_default_margin(Margin(m), p_margin);
	return sb;
}

/* Answers tooltip requests with the word and the extra argument. */
class TooltipReceiver : public Object {
	OBJ_TYPE(TooltipReceiver, Object);

public:
	String describe(const String &p_word, const Variant &p_udata) { return "about " + p_word + " " + String(p_udata); }

protected:
	static void _bind_methods() { ObjectTypeDB::bind_method("describe", &TooltipReceiver::describe); }
};

class TextEditCompletionTest : public ControlTest {
protected:
	TextEdit *edit = nullptr;

	void SetUp() override {
		ControlTest::SetUp();
		ObjectTypeDB::register_type<TooltipReceiver>();
		edit = memnew(TextEdit);
		Ref<StyleBoxEmpty> normal = memnew(StyleBoxEmpty);
		for (int m = 0; m < 4; m++)
			normal->set_default_margin(Margin(m), 2);
		edit->add_style_override("normal", normal);
		edit->add_style_override("focus", Ref<StyleBoxEmpty>(memnew(StyleBoxEmpty)));
		edit->add_style_override("completion", flat_box(frame_color, 3));
		edit->add_font_override("font", even_font(8, 8));
		edit->add_constant_override("line_spacing", 2); // rows of 12
		edit->add_constant_override("completion_lines", 7);
		edit->add_constant_override("completion_max_width", 10); // 80 pixels
		edit->add_constant_override("completion_scroll_width", 3);
		for (const Paint &p : paints)
			edit->add_color_override(p.item, p.color);
		Ref<Theme> tooltip = memnew(Theme);
		tooltip->set_stylebox("panel", "TooltipPanel", flat_box(panel_color, 4));
		tooltip->set_color("font_color", "TooltipLabel", hint_color);
		edit->set_theme(tooltip);
		root()->add_child(edit);
		edit->set_size(Size2(200, 100)); // 8 rows, text from x 2
		signals->listen(edit, "request_completion", "request");
		flush();
		signals->entries.clear();
	}

	/* The text ("|" between lines) with the caret on p_line (the last by
	 * default) at its end, or at p_column. */
	void set_lines(const char *p_text, int p_line = -1, int p_column = -1) {
		edit->set_text(String::utf8(p_text).replace("|", "\n"));
		const int line = p_line < 0 ? edit->get_line_count() - 1 : p_line;
		edit->cursor_set_line(line);
		edit->cursor_set_column(p_column < 0 ? edit->get_line(line).length() : p_column);
		flush();
	}
	/* The options the candidates give at the caret, or "closed". */
	std::string complete(const char *p_candidates) {
		edit->code_complete(split_list(p_candidates));
		return edit->is_completion_active() ? joined(edit->get_completion_options()) : "closed";
	}
	std::vector<std::vector<Variant>> z_calls() const {
		std::vector<std::vector<Variant>> out;
		for (const RecordedCall &c : s->visual.rec.calls)
			if (c.name == "canvas_item_set_z" && RID(c.args[0]) == edit->get_canvas_item())
				out.push_back({ c.args[1] });
		return out;
	}
	/* The commands of one drawing pass from the first one of the completion
	 * frame (p_from "X") or of the hint panel ("P") on; all when p_from is
	 * empty. */
	std::vector<std::string> draw(const std::string &p_from = "X") {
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
		if (p_from.empty())
			return out;
		for (size_t i = 0; i < out.size(); i++)
			if (out[i].rfind("rect", 0) == 0 && out[i].substr(out[i].size() - p_from.size()) == p_from)
				return std::vector<std::string>(out.begin() + long(i), out.end());
		return {};
	}
	static std::string rect_text(const Rect2 &p_rect) {
		return num(p_rect.pos.x) + "," + num(p_rect.pos.y) + "," + num(p_rect.size.x) + "," + num(p_rect.size.y);
	}
};

} // namespace

TEST_F(TextEditCompletionTest, RequestsOnlyWhereTheTextBeforeTheCaretAllows) {
	struct Case {
		const char *line;
		const char *prefixes;
		bool requested;
	} cases[] = {
		{ "", "", false },
		{ "pri", "", true },
		{ "a.", "", false }, // a symbol
		{ "a.", ".", true }, // unless it is a prefix
		{ "say(\"a ", "", true }, // inside a string, even after a space
		{ "say() ", "", false },
		{ "x = '", "", true }, // a quote itself is completable
		{ "ab cd\"x\" ", "", false }, // two quotes: outside again
	};
	for (const Case &c : cases) {
		set_lines(c.line);
		edit->set_completion(true, split_list(c.prefixes));
		signals->entries.clear();
		edit->query_code_comple();
		EXPECT_EQ(signals->entries.size(), c.requested ? 1u : 0u) << c.line << " / " << c.prefixes;
	}
	// The caret column limited to the line: at its start nothing is asked.
	set_lines("pri", 0, 0);
	signals->entries.clear();
	edit->query_code_comple();
	EXPECT_TRUE(signals->entries.empty());
	edit->set_completion(false, Vector<String>());
	EXPECT_FALSE(edit->is_completion_enabled());
}

TEST_F(TextEditCompletionTest, CandidatesAreFilteredAndRanked) {
	edit->add_keyword_color("func", Color(1, 0, 0));
	struct Case {
		const char *line;
		const char *prefixes;
		const char *candidates;
		const char *options; // or "closed"
		const char *base;
	} cases[] = {
		{ "pri", "", "print,private,sprite", "print,private,sprite", "pri" }, // prefixes first, then similarity
		{ "a", "", "a1,a2,a3", "a1,a3,a2", "a" }, // equal scores: the first, then the rest from the last back
		{ "pt", "", "print,apt,pot,spy,spot", "apt,print,spot,pot", "pt" }, // by shared pairs; the zeros as equals
		{ "PR", "", "Sprite,print", "print,Sprite", "PR" }, // case is ignored
		{ "pr", "", "print,prone,print", "print,prone", "pr" }, // a typed text drops duplicates
		{ "x.", ".", "b,a,b", "b,b,a", "" }, // after a prefix: everything, duplicates kept
		{ "func ", "", "x,y,z", "x,z,y", "" }, // after a keyword and a space
		{ "foo ", "", "x,y", "closed", "" }, // after an ordinary word
		{ "foo ", " ", "x", "x", "" }, // unless the space is a prefix
		{ "pri", "", "print,pri", "closed", "" }, // typed in full
		{ "zz", "", "abc", "closed", "" }, // nothing matches
		{ "", "", "abc", "closed", "" }, // at the line's start
		{ "say(\"he", "", "\"hello\",\"help\",other", "\"hello\",\"help\"", "\"he" }, // from the open quote on
		{ "x = \"a\"", "", "\"a\"", "closed", "" }, // right after a closing quote
		{ "print(", "(", "a,b", "closed", "" }, // after '(' ...
		{ "print(", "(", "\"s\",a", "\"s\",a", "" }, // ... only for a string first
		{ "x\"a\"b", "", "\"bx,b", "\"bx", "\"b" }, // a quote in the word ends it, kept
	};
	for (const Case &c : cases) {
		set_lines(c.line);
		edit->set_completion(true, split_list(c.prefixes));
		EXPECT_EQ(complete(c.candidates), c.options) << c.line << " / " << c.candidates;
		if (edit->is_completion_active()) {
			EXPECT_EQ(u8c(edit->get_completion_base()), c.base) << c.line;
			EXPECT_EQ(edit->get_completion_index(), 0);
			EXPECT_EQ(edit->get_completion_current(), edit->get_completion_options()[0]);
		}
		edit->_cancel_completion();
	}

	// A candidate update that leaves options switches completion on.
	edit->set_completion(false, Vector<String>());
	set_lines("pri");
	complete("print");
	EXPECT_TRUE(edit->is_completion_enabled());
	// Each rebuild works from the caret as it is then.
	edit->insert_text_at_cursor("n");
	edit->_update_completion_candidates();
	EXPECT_EQ(joined(edit->get_completion_options()), "print");
	edit->insert_text_at_cursor("x");
	edit->_update_completion_candidates();
	EXPECT_FALSE(edit->is_completion_active());
}

TEST_F(TextEditCompletionTest, ConfirmingReplacesTheTypedTextInOneStep) {
	set_lines("a|x = pri");
	complete("sprite,print(");
	ASSERT_EQ(u8c(edit->get_completion_current()), "print(");
	edit->_confirm_completion();
	EXPECT_EQ(u8c(edit->get_text()), "a\nx = print(");
	EXPECT_EQ(edit->cursor_get_line(), 1);
	EXPECT_EQ(edit->cursor_get_column(), 10);
	EXPECT_FALSE(edit->is_completion_active());
	EXPECT_FALSE(edit->is_raised_for_popup());
	edit->undo();
	EXPECT_EQ(u8c(edit->get_text()), "a\nx = pri");

	// Inside a string the typed text includes its quote.
	set_lines("say(\"he");
	complete("\"hello\"");
	edit->_confirm_completion();
	EXPECT_EQ(u8c(edit->get_text()), "say(\"hello\"");

	// An answer that comes after the caret moved back never reaches before
	// the line's start.
	set_lines("pri");
	complete("print");
	edit->cursor_set_column(1);
	edit->_confirm_completion();
	EXPECT_EQ(u8c(edit->get_text()), "printri");
}

TEST_F(TextEditCompletionTest, TheCanvasItemIsRaisedWhileAPanelShows) {
	set_lines("pri");
	s->clear_calls();
	complete("print");
	edit->_cancel_completion();
	edit->_cancel_completion(); // lowered again though the list is closed
	edit->set_code_hint("f(a)");
	EXPECT_TRUE(edit->is_raised_for_popup());
	EXPECT_EQ(edit->get_code_hint_offset(), -65535);
	edit->_cancel_code_hint();
	EXPECT_EQ(z_calls(), (std::vector<std::vector<Variant>>{ { 1 }, { 0 }, { 0 }, { 1 }, { 0 } }));
	EXPECT_FALSE(edit->is_raised_for_popup());
	EXPECT_TRUE(edit->get_code_hint().empty());

	// Losing the focus lowers a raised item, gaining it raises it again.
	edit->grab_focus();
	complete("print");
	s->clear_calls();
	edit->release_focus();
	edit->grab_focus();
	EXPECT_EQ(z_calls(), (std::vector<std::vector<Variant>>{ { 0 }, { 1 } }));
	edit->_cancel_completion();
}

TEST_F(TextEditCompletionTest, TextWithTheCaretMarker) {
	set_lines("ab|cd", 1, 1);
	const String marker = String::chr(0xFFFF);
	EXPECT_EQ(edit->get_text_for_completion(), "ab\nc" + marker + "d");
	set_lines("ab|cd", 0, 0);
	EXPECT_EQ(edit->get_text_for_completion(), marker + "ab\ncd");
	// At the mouse: over the d of the second row.
	input->mouse_pos = Point2(10, 13 + 6);
	EXPECT_EQ(u8c(edit->get_text_for_lookup_completion()), u8c("ab\nc" + marker + "d")) << edit->get_local_mouse_pos().x << "," << edit->get_local_mouse_pos().y;
}

TEST_F(TextEditCompletionTest, TooltipsAskTheReceiverWhileItLives) {
	ReportCapture reports;
	edit->set_tooltip("plain");
	set_lines("foo bar||x");
	EXPECT_EQ(edit->get_tooltip(Point2(2 + 4 * 8 + 4, 5)), "plain"); // no receiver
	TooltipReceiver *receiver = memnew(TooltipReceiver);
	edit->set_tooltip_request_func(receiver, "describe", 7);
	struct Case {
		Point2 at;
		const char *tooltip;
	} cases[] = {
		{ Point2(2 + 4 * 8 + 4, 5), "about bar 7" },
		{ Point2(2 + 1, 5), "about foo 7" },
		{ Point2(24, 5), "plain" }, // the space between
		{ Point2(10, 13 + 6), "plain" }, // an empty line
		{ Point2(10, 25 + 6), "about x 7" },
	};
	for (const Case &c : cases)
		EXPECT_EQ(u8c(edit->get_tooltip(c.at)), c.tooltip) << c.at.x << "," << c.at.y;

	memdelete(receiver); // still registered
	EXPECT_EQ(edit->get_tooltip(Point2(2 + 1, 5)), "plain");
	TooltipReceiver *other = memnew(TooltipReceiver);
	edit->set_tooltip_request_func(other, "describe", "!");
	EXPECT_EQ(edit->get_tooltip(Point2(2 + 1, 5)), "about foo !");
	edit->set_tooltip_request_func(nullptr, "describe", Variant());
	EXPECT_EQ(edit->get_tooltip(Point2(2 + 1, 5)), "plain");
	memdelete(other);
	EXPECT_TRUE(reports.empty()) << reports.last().error;
}

TEST_F(TextEditCompletionTest, DrawsTheBoxBelowTheCaret) {
	edit->grab_focus();
	set_lines("ab");
	complete("abc,abde,abfgh");
	ASSERT_EQ(joined(edit->get_completion_options()), "abc,abfgh,abde");
	// The caret at (18, 1); rows of 12, three of them; the widest is 40.
	EXPECT_EQ(draw(), std::vector<std::string>({
	                          "rect -1,13,48,42 X", // the frame, its margins of 3 outside the list
	                          "rect 2,16,42,36 B",
	                          "rect 2,16,42,12 S", // the selected row
	                          "rect 2,16,16,36 E", // the typed part, under the typed text
	                          "glyph a@2,16 F",
	                          "glyph b@10,16 F",
	                          "glyph c@18,16 F",
	                          "glyph a@2,28 F",
	                          "glyph b@10,28 F",
	                          "glyph f@18,28 F",
	                          "glyph g@26,28 F",
	                          "glyph h@34,28 F",
	                          "glyph a@2,40 F",
	                          "glyph b@10,40 F",
	                          "glyph d@18,40 F",
	                          "glyph e@26,40 F",
	                  }));
	EXPECT_EQ(rect_text(edit->get_completion_rect()), "2,16,42,36");
	EXPECT_EQ(edit->get_completion_line_ofs(), 0);
	EXPECT_EQ(edit->get_cursor_shape(Point2(3, 17)), Control::CURSOR_ARROW);

	// A see-through background is not drawn; a candidate beginning with a
	// region's key takes its colour.
	edit->add_color_override("completion_background_color", Color(0, 0, 0, 0));
	edit->add_color_region("\"", "\"", region_color);
	set_lines("\"s");
	complete("\"sx\",\"sy");
	std::vector<std::string> cmds = draw();
	ASSERT_GE(cmds.size(), 4u);
	EXPECT_EQ(cmds[1], "rect 2,16,34,12 S"); // the widest is 32
	EXPECT_EQ(cmds[3], "glyph \"@2,16 r");
	EXPECT_EQ(cmds.back(), "glyph y@18,28 r");
	edit->_cancel_completion();
}

TEST_F(TextEditCompletionTest, LongListsScrollAndTakeTheMaximumWidth) {
	edit->set_size(Size2(200, 300));
	edit->grab_focus();
	set_lines("w");
	std::string twenty;
	for (int i = 0; i < 20; i++)
		twenty += std::string(i ? "," : "") + (i < 10 ? "w0" : "w") + std::to_string(i);
	complete(twenty.c_str());
	ASSERT_EQ(edit->get_completion_options().size(), 20);
	edit->set_completion_index(19);
	// Seven rows from option 13 (19 - 3 clamped to 20 - 7); the scroll
	// indicator 3 wide right of the list, at 13/20 of it and 7/20 tall.
	std::vector<std::string> cmds = draw();
	std::vector<std::string> frame(cmds.begin(), cmds.begin() + 4);
	EXPECT_EQ(frame, std::vector<std::string>({ "rect -1,13,35,90 X", "rect 2,16,29,84 B", "rect 2,88,26,12 S", "rect 2,16,8,84 E" }));
	EXPECT_EQ(cmds[4], "glyph w@2,16 F");
	EXPECT_EQ(cmds[6], "glyph 7@18,16 F"); // option 13 is w07 (w00, then w19 down)
	EXPECT_EQ(cmds.back(), "rect 28,70,3,29 Y");
	EXPECT_EQ(cmds.size(), 4u + 7 * 3 + 1);
	EXPECT_EQ(edit->get_completion_line_ofs(), 13);

	// Fifty or more: the full width, whatever the candidates measure.
	std::string sixty;
	for (int i = 0; i < 60; i++)
		sixty += std::string(i ? "," : "") + "w" + std::to_string(100 + i);
	complete(sixty.c_str());
	draw();
	EXPECT_EQ(rect_text(edit->get_completion_rect()), "2,16,82,84");
	edit->_cancel_completion();
}

TEST_F(TextEditCompletionTest, TheBoxKeepsInsideTheControl) {
	edit->grab_focus();
	struct Case {
		const char *text;
		int line;
		const char *candidates;
		const char *rect;
	} cases[] = {
		{ "a|a|a|a|a|a|ab", 6, "abc,abde,abfgh", "2,31,42,36" }, // near the bottom: above the caret's row
		{ "               ab", 0, "abcdefghij", "117,16,82,12" }, // near the right edge, the indicator's room kept
	};
	for (const Case &c : cases) {
		set_lines(c.text, c.line);
		complete(c.candidates);
		draw();
		EXPECT_EQ(rect_text(edit->get_completion_rect()), c.rect) << c.text;
	}
	// The caret's row out of view: placed from the control's corner.
	set_lines("a|a|a|a|a|a|a|a|a|a|a|ab", 11);
	edit->set_v_scroll(0);
	complete("abc");
	draw();
	EXPECT_EQ(edit->get_cursor_pos(), Point2i());
	EXPECT_EQ(rect_text(edit->get_completion_rect()), "-16,15,26,12");
	edit->_cancel_completion();
}

TEST_F(TextEditCompletionTest, DrawsTheCallHint) {
	edit->grab_focus();
	const String m = String::chr(0xFFFF);
	set_lines("x|x|x|f(a, ");
	edit->set_code_hint("f(a, " + m + "b" + m + ")");
	// The caret at (42, 37). The marked b starts at the caret's x plus the
	// panel's left margin; the panel (margins of 4) sits above the row.
	EXPECT_EQ(draw("P"), std::vector<std::string>({
	                             "rect 2,15,64,18 P", "glyph f@6,19 T", "glyph (@14,19 T", "glyph a@22,19 T", "glyph ,@30,19 T", "glyph b@46,19 T", "glyph )@54,19 T",
	                             "line 46,28-54,28 T", // the underline of b
	                     }));
	EXPECT_EQ(edit->get_code_hint_offset(), 2);
	// It stays where it was first drawn while the caret moves.
	edit->cursor_set_column(0);
	EXPECT_EQ(draw("P").front(), "rect 2,15,64,18 P");

	// Below the row; two lines apart by the line spacing; no marker, no line.
	edit->set_hint_below_cursor(true);
	edit->set_hint_offset(Vector2(1, 0));
	edit->set_code_hint("ab\nc");
	std::vector<std::string> cmds = draw("P");
	EXPECT_EQ(cmds, std::vector<std::string>({ "rect 3,53,24,30 P", "glyph a@7,57 T", "glyph b@15,57 T", "glyph c@7,69 T" }));

	// Never on the side of a shown completion box.
	set_lines("x|x|x|ab");
	edit->set_code_hint("hint");
	complete("abc");
	cmds = draw("");
	bool panel = false;
	for (const std::string &c : cmds)
		panel = panel || c.find(" P") != std::string::npos;
	EXPECT_FALSE(panel); // the box is below, so is the hint
	edit->set_hint_below_cursor(false);
	edit->set_hint_offset(Vector2());
	EXPECT_FALSE(draw("P").empty());
	edit->_cancel_completion();
	edit->_cancel_code_hint();
	EXPECT_TRUE(draw("P").empty());
}

TEST_F(TextEditCompletionTest, CharactersThatTakePartInAWord) {
	struct Case {
		CharType c;
		bool completable;
	} cases[] = { { 'a', true }, { '_', true }, { '7', true }, { '"', true }, { '\'', true }, { '.', false }, { ' ', false }, { '(', false }, { 0xE9, true } };
	for (const Case &c : cases)
		EXPECT_EQ(TextEdit::_is_completable(c.c), c.completable) << int(c.c);
}
