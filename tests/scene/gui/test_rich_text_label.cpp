// RichTextLabel: markup and building calls against a dump of the item tree,
// layout against the recorded glyphs (a bitmap font of exact advances:
// letters 6, space 4, height 10, ascent 8; line separation 2, table
// separations 3), hit tests, links, selection and copying through the
// viewport, scrolling, following, search, and the limits that keep markup
// from players harmless.
#include "scene/gui/rich_text_label.h"

#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/os/keyboard.h"
#include "scene/resources/font.h"
#include "scene/resources/texture.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/scene/gui/control_fixture.h"
#include "tests/scene/gui/even_font.h"
#include "tests/scene/gui/rich_text_fixture.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace {

/* Letters and the tag characters 6 wide, the space 4. */
Ref<BitmapFont> rtl_exact_font() {
	// The fixed advances let positions be worked out by hand: "ab cd" is 6 + 6 + 4 + 6 + 6 = 28
	// wide. The brackets and signs are there because refused tags are drawn as text.
	GlyphFont f;
	f.glyphs('a', 'z', 6).glyphs('A', 'Z', 6).space(4);
	for (CharType c : { '[', ']', '/', '=', '#' })
		f.glyph(c, 6);
	return f;
}

/* Answers "Texture" for any .rtltex file and records the paths asked. */
class RtlTextureLoader : public ResourceFormatLoader {
public:
	// An empty list after a parse shows that the path was turned away before it reached a loader.
	std::vector<std::string> asked;
	// The file's content is not read. A texture of 8 by 8 comes back for whatever path arrives, so
	// a missing image in the tree means a refused path, not a bad file.
	RES load(const String &p_path, const String &, Error *r_error) override {
		asked.push_back(p_path.utf8().get_data());
		Ref<ImageTexture> t = memnew(ImageTexture);
		t->create(8, 8, Image::FORMAT_RGBA);
		if (r_error)
			*r_error = OK;
		return t;
	}
	void get_recognized_extensions(List<String> *p_extensions) const override { p_extensions->push_back("rtltex"); }
	// Fonts are not claimed, so a font tag with such a path does not get a font from here.
	bool handles_type(const String &p_type) const override { return p_type == "Texture"; }
	String get_resource_type(const String &) const override { return "ImageTexture"; }
};

typedef std::vector<std::string> Strings;

class RichTextTest : public ControlTest {
protected:
	RichTextLabel *rtl = nullptr;
	Ref<BitmapFont> fonts[5]; // normal, bold, italics, bold italics, mono

	void SetUp() override {
		ControlTest::SetUp();
		rtl = memnew(RichTextLabel);
		const char *names[] = { "normal_font", "bold_font", "italics_font", "bold_italics_font", "mono_font" };
		for (int i = 0; i < 5; i++) {
			// Five separate objects with the same metrics: dump() tells them apart by identity,
			// while a change of font leaves the positions as they are.
			fonts[i] = rtl_exact_font();
			rtl->add_font_override(names[i], fonts[i]);
		}
		rtl_lay_out(rtl, root());
	}
	void TearDown() override {
		for (Ref<BitmapFont> &f : fonts)
			f.unref();
		ControlTest::TearDown();
	}

	// Compares references, not content, since the five fonts are alike. A font that is not one of
	// them, null included, reads as "other".
	std::string font_name(const Ref<Font> &p_font) const {
		const char *names[] = { "normal", "bold", "italics", "bold_italics", "mono" };
		for (int i = 0; i < 5; i++)
			if (p_font == fonts[i])
				return names[i];
		return "other";
	}
	/* One token per item in document order; scopes list their children in braces. */
	std::string dump(const RichTextLabel::Item *p_item) const {
		std::string out;
		// Some types add a detail after a colon. "table:2*3" is a table of two columns with one
		// expanding column of ratio 3, and a colour is written without its alpha.
		switch (p_item->type) {
			case RichTextLabel::ITEM_FRAME: out = static_cast<const RichTextLabel::ItemFrame *>(p_item)->is_cell ? "cell" : "frame"; break;
			case RichTextLabel::ITEM_TEXT: out = "'" + std::string(static_cast<const RichTextLabel::ItemText *>(p_item)->text.utf8().get_data()) + "'"; break;
			case RichTextLabel::ITEM_IMAGE: out = "img"; break;
			case RichTextLabel::ITEM_NEWLINE: out = "nl"; break;
			case RichTextLabel::ITEM_FONT: out = "font:" + font_name(static_cast<const RichTextLabel::ItemFont *>(p_item)->font); break;
			case RichTextLabel::ITEM_COLOR: out = "color:" + std::string(static_cast<const RichTextLabel::ItemColor *>(p_item)->color.to_html(false).utf8().get_data()); break;
			case RichTextLabel::ITEM_UNDERLINE: out = "u"; break;
			case RichTextLabel::ITEM_ALIGN: out = "align:" + std::to_string(static_cast<const RichTextLabel::ItemAlign *>(p_item)->align); break;
			case RichTextLabel::ITEM_INDENT: out = "indent:" + std::to_string(static_cast<const RichTextLabel::ItemIndent *>(p_item)->level); break;
			case RichTextLabel::ITEM_LIST: out = "list:" + std::to_string(static_cast<const RichTextLabel::ItemList *>(p_item)->list_type); break;
			case RichTextLabel::ITEM_TABLE: {
				const RichTextLabel::ItemTable *t = static_cast<const RichTextLabel::ItemTable *>(p_item);
				out = "table:" + std::to_string(t->columns.size());
				for (const RichTextLabel::ItemTable::Column &c : t->columns)
					if (c.expand)
						out += "*" + std::to_string(c.expand_ratio);
			} break;
			case RichTextLabel::ITEM_META: out = "meta:" + std::string(String(static_cast<const RichTextLabel::ItemMeta *>(p_item)->meta).utf8().get_data()); break;
		}
		// An item without children gets no braces, so an empty cell reads "cell", not "cell{}".
		if (!p_item->subitems.empty()) {
			out += "{";
			for (size_t i = 0; i < p_item->subitems.size(); i++)
				out += (i ? " " : "") + dump(p_item->subitems[i]);
			out += "}";
		}
		return out;
	}
	std::string tree() const { return dump(rtl->get_root_frame()); }

	/* Draws now and lists "c@x,y" per glyph drawn (top-left corners). */
	Strings glyphs() {
		// The draw notification is sent directly, so layout and drawing are done when the call
		// returns, and the log then holds this one draw for count_calls() to read.
		s->clear_calls();
		rtl->notification(CanvasItem::NOTIFICATION_DRAW);
		Strings out;
		for (const RecordedCall &c : s->visual.rec.calls) {
			if (c.name != "canvas_item_add_texture_rect_region" || RID(c.args[0]) != rtl->get_canvas_item())
				continue;
			Rect2 at = c.args[1];
			Rect2 src = c.args[3];
			// This relies on the test font keeping a glyph at an x equal to its character code,
			// which turns the source region back into the letter. Text positions are cut to whole
			// pixels.
			out.push_back(std::string(1, char(int(src.pos.x))) + "@" + std::to_string(int(at.pos.x)) + "," + std::to_string(int(at.pos.y)));
		}
		return out;
	}
	// Counts in the log left by the last glyphs() call, so that has to come first. Commands of
	// other canvas items, such as the scroll bar's, are not counted.
	int count_calls(const char *p_name) const {
		int n = 0;
		for (const RecordedCall &c : s->visual.rec.calls)
			n += c.name == p_name && RID(c.args[0]) == rtl->get_canvas_item();
		return n;
	}
	/* Clicks and drags go through the root viewport's GUI dispatch. */
	void press(int p_x, int p_y, bool p_pressed = true) { send(probe_button(p_x, p_y, BUTTON_LEFT, p_pressed, p_pressed ? BUTTON_MASK_LEFT : 0)); }
	// The left button is held in the mask, which makes the motion a drag. Coordinates are the
	// viewport's, so tests add the label's position.
	void drag_to(int p_x, int p_y) { send(probe_motion(p_x, p_y, 1, 0, BUTTON_MASK_LEFT)); }
};

/* Logs the meta values "meta_clicked" carries. */
class RtlMetaLog : public Object {
	OBJ_TYPE(RtlMetaLog, Object);

public:
	Strings metas;
	// A meta value can be any Variant. It is kept as text so that the tests can compare plain
	// strings.
	void _on_meta(const Variant &p_meta) { metas.push_back(String(p_meta).utf8().get_data()); }

protected:
	static void _bind_methods() { ObjectTypeDB::bind_method("_on_meta", &RtlMetaLog::_on_meta); }
};

} // namespace

TEST_F(RichTextTest, MarkupBuildsTheItemTree) {
	// Some results worth knowing: bold inside italics, in either order, becomes the one bold
	// italics font. An inner indent takes the next level, not 1 again. Colour names are matched by
	// case, so "Red" falls back to white just as "nope" does. A column count or ratio of 0 is
	// raised to 1. Text placed directly in a table is dropped.
	struct Row {
		const char *markup;
		const char *tree;
	} rows[] = {
		{ "plain\ntext", "frame{'plain' nl 'text'}" },
		{ "[b]x[/b][i]y[/i][code]z[/code]", "frame{font:bold{'x'} font:italics{'y'} font:mono{'z'}}" },
		{ "[b][i]x[/i][/b]", "frame{font:bold{font:bold_italics{'x'}}}" },
		{ "[i][b]x[/b][/i]", "frame{font:italics{font:bold_italics{'x'}}}" },
		{ "[u]a[/u][s]b[/s]", "frame{u{'a'} u{'b'}}" },
		{ "[center]a[/center][fill]b[/fill][right]c[/right]", "frame{align:1{'a'} align:3{'b'} align:2{'c'}}" },
		{ "[ul]a[/ul][ol]b[/ol]", "frame{list:2{'a'} list:0{'b'}}" },
		{ "[indent]a[indent]b[/indent][/indent]", "frame{indent:1{'a' indent:2{'b'}}}" },
		{ "[url]http://x[/url]", "frame{meta:http://x{'http://x'}}" },
		{ "[url=go]there[/url]", "frame{meta:go{'there'}}" },
		{ "[color=#ff0000]a[/color][color=red]b[/color][color=nope]c[/color]", "frame{color:ff0000{'a'} color:ff0000{'b'} color:ffffff{'c'}}" },
		{ "[color=aqua][color=black][color=blue][color=fuchsia][color=gray][color=grey]", "frame{color:00ffff{color:000000{color:0000ff{color:ff00ff{color:808080{color:808080}}}}}}" },
		{ "[color=green][color=lime][color=maroon][color=navy][color=olive][color=purple]", "frame{color:008000{color:00ff00{color:800000{color:000080{color:808000{color:800080}}}}}}" },
		{ "[color=silver][color=teal][color=white][color=yellow][color=Red]", "frame{color:c0c0c0{color:008080{color:ffffff{color:ffff00{color:ffffff}}}}}" },
		{ "[table=2][cell]a[/cell][cell=3]b[/cell][/table]", "frame{table:2*3{cell{'a'} cell{'b'}}}" },
		{ "[table=0][cell=0]a[/cell][/table]", "frame{table:1*1{cell{'a'}}}" },
		{ "[table=2]text[/table]", "frame{table:2}" },
		// Unknown, empty and unclosed tags are text; "[" has no escape.
		{ "[foo]x", "frame{'[foo]x'}" },
		{ "a[]b", "frame{'a[]b'}" },
		{ "a[b", "frame{'a[b'}" },
		{ "[/b]x", "frame{'[/b]x'}" },
		// A mismatched close is text and still ends the bold state.
		{ "[b]x[/i][i]y", "frame{font:bold{'x[/i]' font:italics{'y'}}}" },
		{ "[b]open", "frame{font:bold{'open'}}" },
		// "img" hides its path; a path that does not load adds nothing.
		{ "a[img]res://missing.png[/img]b", "frame{'ab'}" },
		// A refused push still takes its closing tag, which pops the table.
		{ "[table=1][color=red]x[/color]y", "frame{table:1 'y'}" },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.markup);
		// Some rows report on purpose, such as the image that does not load. The capture keeps
		// these reports out of the way, and they are not checked here.
		ReportCapture quiet;
		rtl->parse_bbcode(row.markup);
		EXPECT_EQ(tree(), row.tree);
	}
	rtl->clear();
	rtl->add_text("plain\ntext");
	const std::string by_call = tree();
	rtl->parse_bbcode("plain\ntext");
	EXPECT_EQ(tree(), by_call) << "markup without tags is add_text";
	rtl->parse_bbcode("x");
	// The open bold item stays the place to build at after an append, while the list of open tags
	// starts empty with the next one. "[/b]" therefore matches nothing and lands as text inside
	// the bold item.
	rtl->append_bbcode("[b]y");
	rtl->append_bbcode("[/b]z");
	EXPECT_EQ(tree(), "frame{'x' font:bold{'y[/b]z'}}") << "a later append cannot close an earlier tag";
}

TEST_F(RichTextTest, BuildingCallsKeepLinesAndRefuse) {
	rtl->clear();
	rtl->add_text("ab\ncd");
	const RichTextLabel::ItemFrame *root_frame = rtl->get_root_frame();
	ASSERT_EQ(root_frame->lines.size(), 2u);
	EXPECT_EQ(tree(), "frame{'ab' nl 'cd'}");
	EXPECT_EQ(root_frame->lines[0].first_item, root_frame->subitems[0]);
	EXPECT_EQ(root_frame->lines[1].first_item, root_frame->subitems[1]);
	EXPECT_EQ(root_frame->subitems[1]->line, 1);

	rtl->clear();
	rtl->add_text("\nab");
	EXPECT_EQ(root_frame->lines[0].first_item, nullptr);
	EXPECT_EQ(root_frame->lines[1].first_item, root_frame->subitems[0]);
	rtl->add_text("cd");
	// Text added right after text is joined to the item before it, so "ab" and "cd" become one
	// item.
	EXPECT_EQ(tree(), "frame{nl 'abcd'}");
	EXPECT_EQ(root_frame->subitems[0]->index, 1) << "clear hands out indexes from 1 again";

	rtl->clear();
	rtl->add_text("a");
	rtl->push_indent(3);
	rtl->add_text("b");
	rtl->pop();
	rtl->add_image(Ref<Texture>(memnew(ImageTexture)));
	// An indent adds a single tab to the plain text whatever its level, and an image adds nothing.
	EXPECT_EQ(rtl->get_text(), "a\tb");

	// A new label keeps its first line for the root frame: a push that
	// starts a line opens a second one. After clear it uses the first.
	RichTextLabel *fresh = memnew(RichTextLabel);
	fresh->push_align(RichTextLabel::ALIGN_CENTER);
	EXPECT_EQ(fresh->get_line_count(), 2);
	fresh->clear();
	fresh->push_align(RichTextLabel::ALIGN_CENTER);
	EXPECT_EQ(fresh->get_line_count(), 1);
	memdelete(fresh);

	rtl->clear();
	rtl->push_table(3);
	// The pop closes the cell and makes the table current again, without which the next push_cell
	// would be refused.
	for (int i = 0; i < 2; i++) {
		rtl->push_cell();
		rtl->pop();
	}
	// The column is the number of cells modulo the column count: two cells give 2, and the third
	// gives 3 % 3 = 0.
	EXPECT_EQ(rtl->get_current_table_column(), 2);
	rtl->push_cell();
	rtl->pop();
	EXPECT_EQ(rtl->get_current_table_column(), 0);

	// The table pushed above is still open, and these calls run inside it. The null font is
	// refused here for the table, not for being null, which shows the order of the two checks.
	struct Refusal {
		const char *what;
		void (*call)(RichTextLabel *);
		const char *report;
	} refusals[] = {
		{ "color in a table", [](RichTextLabel *r) { r->push_color(Color()); }, "Condition ' current->type==ITEM_TABLE ' is true." },
		{ "font in a table", [](RichTextLabel *r) { r->push_font(Ref<Font>()); }, "Condition ' current->type==ITEM_TABLE ' is true." },
		{ "underline in a table", [](RichTextLabel *r) { r->push_underline(); }, "Condition ' current->type==ITEM_TABLE ' is true." },
		{ "meta in a table", [](RichTextLabel *r) { r->push_meta(1); }, "Condition ' current->type==ITEM_TABLE ' is true." },
		{ "bad column", [](RichTextLabel *r) { r->set_table_column_expand(3, true, 1); }, "Index p_column out of size (table->columns.size())." },
		{ "no columns", [](RichTextLabel *r) { r->push_table(0); }, "Condition ' p_columns < 1 ' is true." },
		{ "too many columns", [](RichTextLabel *r) { r->push_table(257); }, "Condition ' p_columns > MAX_TABLE_COLUMNS ' is true." },
	};
	for (const Refusal &r : refusals) {
		SCOPED_TRACE(r.what);
		const std::string before = tree();
		ReportCapture reports;
		r.call(rtl);
		// The whole list of reports is compared, so a refusal has to report exactly once, and it
		// must leave the tree as it was.
		EXPECT_EQ(reports.texts(), Strings({ r.report }));
		EXPECT_EQ(tree(), before);
	}
	// The table is still current here, so these three calls are aimed at it and not at a cell.
	const std::string in_table = tree();
	rtl->add_text("dropped");
	rtl->add_newline();
	rtl->add_image(Ref<Texture>(memnew(ImageTexture)));
	EXPECT_EQ(tree(), in_table) << "text, breaks and images drop silently in a table";

	rtl->clear();
	// The label has just been cleared, so the root frame is current, there is a single line and
	// selection is off. Each call breaks one of these preconditions or passes a bad argument.
	struct Outside {
		const char *what;
		void (*call)(RichTextLabel *);
		const char *report;
	} outside[] = {
		{ "cell outside a table", [](RichTextLabel *r) { r->push_cell(); }, "Condition ' current->type!=ITEM_TABLE ' is true." },
		{ "column outside a table", [](RichTextLabel *r) { (void)r->get_current_table_column(); }, "Condition ' current->type!=ITEM_TABLE ' is true. returned: -1" },
		{ "list type", [](RichTextLabel *r) { r->push_list(RichTextLabel::ListType(3)); }, "Index p_list out of size (3)." },
		{ "negative indent", [](RichTextLabel *r) { r->push_indent(-1); }, "Condition ' p_level<0 ' is true." },
		{ "null font", [](RichTextLabel *r) { r->push_font(Ref<Font>()); }, "Condition ' p_font.is_null() ' is true." },
		{ "null image", [](RichTextLabel *r) { r->add_image(Ref<Texture>()); }, "Condition ' p_image.is_null() ' is true." },
		{ "pop at the root", [](RichTextLabel *r) { r->pop(); }, "Condition ' !current->parent ' is true." },
		{ "search without selection", [](RichTextLabel *r) { (void)r->search("x"); }, "Condition ' !selection.enabled ' is true. returned: false" },
		{ "scroll to a missing line", [](RichTextLabel *r) { r->scroll_to_line(5); }, "Index p_line out of size (main->lines.size())." },
	};
	for (const Outside &r : outside) {
		SCOPED_TRACE(r.what);
		ReportCapture reports;
		r.call(rtl);
		EXPECT_EQ(reports.texts(), Strings({ r.report }));
		// Nothing may have been added before a check failed: the root frame has to stay without
		// children.
		EXPECT_EQ(tree(), "frame");
	}
}

TEST_F(RichTextTest, LaysOutWrapsAlignsAndDraws) {
	// Rows of text are 10 + 2 = 12 apart. "ab cd" is 28 wide, so it starts at 36 when centred in
	// 100 and at 72 on the right. A word is measured with its trailing space: "ab cd ef " needs
	// 48, so at 46 "ef" wraps, and the 46 - 32 = 14 left over widen the gap before "cd". The last
	// row of a fill is not stretched. An indent level is 4 spaces of 4, and levels 1 and 2 nested
	// add up to 48.
	struct Row {
		const char *what;
		const char *markup;
		int width;
		Strings drawn;
	} rows[] = {
		{ "left", "ab cd", 100, { "a@0,0", "b@6,0", "c@16,0", "d@22,0" } },
		{ "a word moves whole to the next row", "ab cd", 20, { "a@0,0", "b@6,0", "c@0,12", "d@6,12" } },
		{ "a line break", "ab\ncd", 100, { "a@0,0", "b@6,0", "c@0,12", "d@6,12" } },
		{ "centre", "[center]ab cd[/center]", 100, { "a@36,0", "b@42,0", "c@52,0", "d@58,0" } },
		{ "right", "[right]ab cd[/right]", 100, { "a@72,0", "b@78,0", "c@88,0", "d@94,0" } },
		{ "right keeps the trailing space", "[right]ab [/right]", 100, { "a@84,0", "b@90,0" } },
		{ "fill stretches to the edge", "[fill]ab cd ef gh[/fill]", 46, { "a@0,0", "b@6,0", "c@30,0", "d@36,0", "e@0,12", "f@6,12", "g@16,12", "h@22,12" } },
		{ "indent by tab size spaces", "[indent]ab[/indent]", 100, { "a@16,0", "b@22,0" } },
		{ "nested indents add, each on a line of its own", "[indent][indent]a[/indent][/indent]", 100, { "a@48,12" } },
		{ "a list adds no margin", "[ul]ab[/ul]", 100, { "a@0,0", "b@6,0" } },
		{ "a long word is cut", "abcdefgh", 20, { "a@0,0", "b@6,0", "c@12,0", "d@0,12", "e@6,12", "f@12,12", "g@0,24", "h@6,24" } },
		{ "a character wider than the row overflows alone", "ab", 4, { "a@0,12", "b@0,24" } },
		{ "two columns, the second expanding", "[table=2][cell]ab[/cell][cell=1]cd[/cell][/table]\nx", 100, { "a@3,3", "b@9,3", "c@18,3", "d@24,3", "x@0,20" } },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		// The height of 300 is far more than these rows need, so no scroll bar comes into play and
		// the width is the only limit.
		rtl->set_size(Size2(row.width, 300));
		rtl->parse_bbcode(row.markup);
		EXPECT_EQ(glyphs(), row.drawn);
	}

	// The two columns: the first at its widest line, the second the rest.
	rtl->set_size(Size2(100, 300));
	rtl->parse_bbcode("[table=2][cell]ab[/cell][cell=1]cd[/cell][/table]");
	// Called for its layout, not its result: the column widths below are filled in while drawing.
	glyphs();
	const RichTextLabel::ItemTable *table = static_cast<const RichTextLabel::ItemTable *>(rtl->get_root_frame()->subitems[0]);
	// The first column is as wide as "ab", 2 * 6 = 12. The expanding one takes what is left of 100
	// after one separation and that column, which is 85.
	EXPECT_EQ(table->columns[0].width, 12);
	EXPECT_EQ(table->columns[1].width, 100 - 3 - 12);
	EXPECT_EQ(table->total_width, 100 + 2 * 3);
	// A separation above the cell, its 12 high line, a separation below and the line separation
	// make 20, which is why "x" starts at y 20 in the last row of the table above.
	EXPECT_EQ(rtl->get_root_frame()->lines[0].height, 3 + 12 + 3 + 2) << "the table's height is the row height";

	// Visible characters count from the top, images as one, spaces too.
	rtl->parse_bbcode("ab cd\nef");
	// The space takes one of the five characters, so four glyphs are drawn. The line break counts
	// for nothing: 5 + 2 = 7 in total.
	rtl->set_visible_characters(5);
	EXPECT_EQ(glyphs(), Strings({ "a@0,0", "b@6,0", "c@16,0", "d@22,0" }));
	rtl->set_visible_characters(-1);
	EXPECT_EQ(rtl->get_total_character_count(), 7);

	// Meta text is underlined whatever meta_underline says; "u" too.
	rtl->parse_bbcode("[url=x]ab[/url] cd [u]e[/u]");
	rtl->set_meta_underline(false);
	glyphs();
	// Underlines are drawn glyph by glyph: a, b and e make three lines.
	EXPECT_EQ(count_calls("canvas_item_add_line"), 3);
	EXPECT_EQ(count_calls("canvas_item_set_clip"), 1);

	// An alignment out of range records no offsets; drawing skips the line.
	rtl->clear();
	// The alignment is stored unchecked, so the bad value shows its effect at drawing time. The
	// line is then left out with one report instead of being drawn from offsets that do not exist.
	rtl->push_align(RichTextLabel::Align(7));
	rtl->add_text("ab");
	ReportCapture reports;
	EXPECT_EQ(glyphs(), Strings());
	EXPECT_EQ(reports.texts(), Strings({ "Index line out of size (l.offset_caches.size())." }));
}

TEST_F(RichTextTest, OnlyInvalidLinesAreMeasuredAgain) {
	// The trailing break opens a third, empty line. An index equal to the line count, 3, means
	// that no line is waiting to be measured.
	rtl->parse_bbcode("ab\ncd\n");
	glyphs();
	const RichTextLabel::ItemFrame *root_frame = rtl->get_root_frame();
	EXPECT_EQ(root_frame->first_invalid_line, 3);
	rtl->add_text("ef");
	EXPECT_EQ(root_frame->first_invalid_line, 2) << "an append invalidates the last line only";
	// The tab size can change the indent of any line, so the whole frame has to be measured again.
	rtl->set_tab_size(2);
	EXPECT_EQ(root_frame->first_invalid_line, 0);
	EXPECT_EQ(rtl->get_tab_size(), 2);

	// Items added to an open cell after a layout re-measure the table's line.
	rtl->clear();
	// The cell is left open across the first draw, so the later calls build inside a table that
	// has already been measured.
	rtl->push_table(1);
	rtl->push_cell();
	rtl->add_text("a");
	glyphs();
	rtl->push_color(Color(1, 0, 0));
	rtl->add_text("bcdef");
	EXPECT_EQ(glyphs(), Strings({ "a@3,3", "b@9,3", "c@15,3", "d@21,3", "e@27,3", "f@33,3" }));
	// Six glyphs of 6 make 36. A stale measurement would have kept the 6 of the single "a".
	EXPECT_EQ(static_cast<const RichTextLabel::ItemTable *>(root_frame->subitems[0])->columns[0].width, 36);
}

TEST_F(RichTextTest, ClicksFindItemsAndLinksThroughTheViewport) {
	// The label is moved off the origin to tell local points from viewport points: find_click
	// takes local ones, press() needs 10 and 20 added.
	rtl->set_pos(Point2(10, 20));
	rtl->parse_bbcode("ab [url=target]cd[/url]\nef");
	glyphs();
	RtlMetaLog *metas = memnew(RtlMetaLog);
	ObjectTypeDB::register_type<RtlMetaLog>();
	rtl->connect("meta_clicked", metas, "_on_meta");

	int ch = -1;
	bool outside = true;
	// "b" covers 6 to 12, so x 10 lies in its right half, and the character found is still index
	// 1.
	const RichTextLabel::Item *item = rtl->find_click(Point2i(10, 5), &ch, &outside);
	ASSERT_NE(item, nullptr);
	EXPECT_EQ(item->type, RichTextLabel::ITEM_TEXT);
	EXPECT_EQ(ch, 1) << "past the middle of 'b'";
	EXPECT_FALSE(outside);
	item = rtl->find_click(Point2i(5, 200), &ch, &outside);
	ASSERT_NE(item, nullptr);
	EXPECT_TRUE(outside) << "below the text: the last item, outside";
	EXPECT_EQ(String(static_cast<const RichTextLabel::ItemText *>(item)->text), "ef");
	// "cd" starts at 12 + 4 = 16, so x 18 is on the link and x 2 on plain text.
	EXPECT_EQ(rtl->get_cursor_shape(Point2(18, 5)), Control::CURSOR_POINTING_HAND);
	EXPECT_EQ(rtl->get_cursor_shape(Point2(2, 5)), Control::CURSOR_ARROW);

	press(10 + 18, 20 + 5);
	press(10 + 18, 20 + 5, false);
	EXPECT_EQ(metas->metas, Strings({ "target" }));
	press(10 + 2, 20 + 5);
	press(10 + 2, 20 + 5, false);
	EXPECT_EQ(metas->metas.size(), 1u) << "plain text is no link";
	EXPECT_FALSE(rtl->is_selection_active());

	// A cell of a table followed by more content reports its own item.
	rtl->parse_bbcode("[table=1][cell]ab[/cell][/table]\nzz");
	glyphs();
	item = rtl->find_click(Point2i(5, 6), &ch, &outside);
	ASSERT_NE(item, nullptr);
	EXPECT_EQ(item->type, RichTextLabel::ITEM_TEXT);
	EXPECT_FALSE(outside);
	rtl->parse_bbcode("[table=1][cell]ab[/cell][/table]");
	glyphs();
	item = rtl->find_click(Point2i(5, 6), &ch, &outside);
	ASSERT_NE(item, nullptr);
	EXPECT_EQ(item->type, RichTextLabel::ITEM_TABLE) << "the last item of its frame";
	EXPECT_TRUE(outside);
	memdelete(metas);
}

TEST_F(RichTextTest, DraggingSelectsAndCopyGoesToTheClipboard) {
	// The clipboard belongs to the OS object and outlives this test, so its content is saved here
	// and put back at the end.
	const String saved_clipboard = OS::get_singleton()->get_clipboard();
	rtl->set_pos(Point2(10, 20));
	rtl->set_selection_enabled(true);
	// Enabling selection also makes the label focusable, which the copy by keys further down
	// depends on.
	EXPECT_EQ(rtl->get_focus_mode(), Control::FOCUS_ALL);
	rtl->parse_bbcode("ab cd\nef gh");
	glyphs();
	OS::get_singleton()->set_clipboard("before");

	// Point 20,5 is past the middle of "c", character 3 of the first line, and 10,17 is past the
	// middle of "f", character 1 of the second. The ends are ordered by place in the text, so both
	// drags give the same selection.
	struct Row {
		const char *what;
		Point2i from, to;
	} rows[] = {
		{ "left to right", Point2i(20, 5), Point2i(10, 17) },
		{ "right to left", Point2i(10, 17), Point2i(20, 5) },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		press(10 + row.from.x, 20 + row.from.y);
		drag_to(10 + row.to.x, 20 + row.to.y);
		press(10 + row.to.x, 20 + row.to.y, false);
		ASSERT_TRUE(rtl->is_selection_active());
		EXPECT_EQ(rtl->get_selection_from_char(), 3);
		EXPECT_EQ(rtl->get_selection_to_char(), 1);
		rtl->selection_copy();
		// Both ends are part of the selection, and the line break between the two items is copied
		// as well.
		EXPECT_EQ(OS::get_singleton()->get_clipboard(), "cd\nef");
	}
	// The selected glyphs draw over a selection rectangle each.
	glyphs();
	EXPECT_EQ(count_calls("canvas_item_add_rect"), 4) << "c, d, e and f";

	// A press and release without a move keeps the selection.
	press(10 + 2, 20 + 5);
	press(10 + 2, 20 + 5, false);
	EXPECT_TRUE(rtl->is_selection_active());
	// Ctrl+C copies through the keys; without Ctrl nothing is copied.
	OS::get_singleton()->set_clipboard("other");
	rtl->grab_focus();
	InputEvent c = probe_key(KEY_C);
	// The same event is sent twice, first without and then with Ctrl, so the difference in the
	// clipboard comes from the modifier alone.
	send(c);
	EXPECT_EQ(OS::get_singleton()->get_clipboard(), "other");
	c.key.mod.control = true;
	send(c);
	EXPECT_EQ(OS::get_singleton()->get_clipboard(), "cd\nef");

	// Back to one point: no selection, and copying leaves the clipboard.
	press(10 + 2, 20 + 5);
	// A motion to the point of the press makes both ends equal and drops the selection. The press
	// and release above had no motion, and there it was kept.
	drag_to(10 + 2, 20 + 5);
	press(10 + 2, 20 + 5, false);
	EXPECT_FALSE(rtl->is_selection_active());
	OS::get_singleton()->set_clipboard("kept");
	rtl->selection_copy();
	EXPECT_EQ(OS::get_singleton()->get_clipboard(), "kept");

	rtl->set_selection_enabled(false);
	EXPECT_EQ(rtl->get_focus_mode(), Control::FOCUS_NONE);
	OS::get_singleton()->set_clipboard(saved_clipboard);
}

TEST_F(RichTextTest, SearchSelectsEachMatchInTurn) {
	rtl->set_selection_enabled(true);
	rtl->parse_bbcode("ab cd ab\nxx ab");
	// "ab" stands at 0 and 6 of the first line and at 3 of the second, and the end is the last
	// matched character, so 0 to 1. Searching from the selection goes on after the current match.
	// When nothing more is found the last match stays selected, and a search without that flag
	// starts again at the top.
	struct Row {
		bool from_selection;
		bool found;
		int line, from, to;
	} rows[] = {
		{ false, true, 0, 0, 1 },
		{ true, true, 0, 6, 7 },
		{ true, true, 1, 3, 4 },
		{ true, false, 1, 3, 4 },
		{ false, true, 0, 0, 1 },
	};
	for (const Row &row : rows) {
		EXPECT_EQ(rtl->search("ab", row.from_selection), row.found);
		ASSERT_TRUE(rtl->is_selection_active());
		EXPECT_EQ(rtl->get_selection_from_item()->line, row.line);
		EXPECT_EQ(rtl->get_selection_from_char(), row.from);
		EXPECT_EQ(rtl->get_selection_to_char(), row.to);
	}
	EXPECT_FALSE(rtl->search("zz"));
}

TEST_F(RichTextTest, ScrollingFollowingAndTheScrollBar) {
	// At 12 a line, a height of 30 holds two lines in full, so one line needs no bar and six do.
	rtl->set_size(Size2(100, 30));
	rtl->set_scroll_follow(true);
	EXPECT_TRUE(rtl->is_following_at_bottom());
	rtl->parse_bbcode("ab");
	glyphs();
	EXPECT_FALSE(rtl->is_scroll_bar_shown());
	for (int i = 0; i < 5; i++)
		rtl->add_text("\nab");
	glyphs();
	VScrollBar *bar = rtl->get_v_scroll();
	ASSERT_TRUE(rtl->is_scroll_bar_shown());
	EXPECT_TRUE(bar->is_visible());
	// The maximum is the full text height, 72, and the page is the visible 30, so the end is in
	// view at 42.
	EXPECT_EQ(bar->get_max(), 6 * 12);
	EXPECT_EQ(bar->get_page(), 30);
	EXPECT_EQ(bar->get_val(), 6 * 12 - 30) << "following keeps the end in view";
	rtl->add_text("\nab");
	glyphs();
	EXPECT_EQ(bar->get_val(), 7 * 12 - 30);

	// The user scrolls up: appending no longer moves the view.
	bar->set_val(0);
	EXPECT_FALSE(rtl->is_following_at_bottom());
	rtl->add_text("\nab");
	glyphs();
	EXPECT_EQ(bar->get_val(), 0);

	// Keys (with the focus) and the wheel move the bar, clamped.
	rtl->set_selection_enabled(true);
	rtl->grab_focus();
	// The value carries over from one key to the next. A page is the visible height of 30 and an
	// arrow moves by 10. Shift, Alt or Meta held makes the key do nothing. There are eight lines
	// by now, so End stops at 96 - 30 = 66.
	struct Key {
		uint32_t code;
		bool shift, alt, meta;
		double val;
	} keys[] = {
		{ KEY_PAGEDOWN, false, false, false, 30 },
		{ KEY_DOWN, false, false, false, 40 },
		{ KEY_UP, false, false, false, 30 },
		{ KEY_PAGEDOWN, true, false, false, 30 },
		{ KEY_UP, false, true, false, 30 },
		{ KEY_HOME, false, false, true, 30 },
		{ KEY_END, false, false, false, 8 * 12 - 30 },
		{ KEY_HOME, false, false, false, 0 },
		{ KEY_PAGEUP, false, false, false, 0 },
	};
	for (const Key &k : keys) {
		InputEvent ev = probe_key(k.code);
		ev.key.mod.shift = k.shift;
		ev.key.mod.alt = k.alt;
		ev.key.mod.meta = k.meta;
		send(ev);
		EXPECT_EQ(bar->get_val(), k.val) << k.code;
	}
	// Sent straight to the label in local coordinates, past the viewport's dispatch. One notch is
	// an eighth of a page, 3.75 here, counted from the 0 that the keys left behind.
	rtl->_input_event(probe_button(5, 5, BUTTON_WHEEL_DOWN, true));
	EXPECT_EQ(bar->get_val(), 30 * 0.125);
	rtl->set_scroll_active(false);
	rtl->_input_event(probe_button(5, 5, BUTTON_WHEEL_DOWN, true));
	EXPECT_EQ(bar->get_val(), 30 * 0.125) << "the wheel is off with scrolling";
	// The bar's visibility is settled while drawing, so a draw has to come between the setter and
	// the check.
	glyphs();
	EXPECT_FALSE(rtl->is_scroll_bar_shown()) << "inactive scrolling hides the bar";
	rtl->set_scroll_active(true);
	glyphs();
	EXPECT_TRUE(rtl->is_scroll_bar_shown());

	rtl->scroll_to_line(3);
	EXPECT_EQ(bar->get_val(), 3 * 12);
	// With the text gone the bar has to go too, both in the label's own state and as a visible
	// control.
	rtl->clear();
	glyphs();
	EXPECT_FALSE(rtl->is_scroll_bar_shown());
	EXPECT_FALSE(bar->is_visible());
}

TEST_F(RichTextTest, BbcodePropertyAppliesInTheTree) {
	RichTextLabel *outside_tree = memnew(RichTextLabel);
	outside_tree->set_use_bbcode(true);
	outside_tree->set_bbcode("[b]x[/b]");
	EXPECT_EQ(outside_tree->get_text(), "[b]x[/b]") << "raw until it enters the tree";
	// Entering the tree is what parses the stored markup: the visible text loses its tags while
	// get_bbcode() keeps them.
	root()->add_child(outside_tree);
	EXPECT_EQ(outside_tree->get_text(), "x");
	EXPECT_EQ(outside_tree->get_bbcode(), "[b]x[/b]");
	// Switching markup off inside the tree rebuilds the content at once from the same string, now
	// as plain text.
	outside_tree->set_use_bbcode(false);
	EXPECT_EQ(outside_tree->get_text(), "[b]x[/b]");
	EXPECT_EQ(int(outside_tree->get("visible_characters")), -1);
	memdelete(outside_tree);

	// Content built before entering survives an empty bbcode.
	RichTextLabel *built = memnew(RichTextLabel);
	built->add_text("kept");
	// The bbcode string is empty here, and parsing it on entry would wipe what was built by calls.
	root()->add_child(built);
	EXPECT_EQ(built->get_text(), "kept");
	memdelete(built);
}

// The limits that keep player markup harmless: column counts, nesting, paths.
TEST_F(RichTextTest, HostileMarkupIsBounded) {
	{
		ReportCapture reports;
		rtl->parse_bbcode("[table=2000000000][cell]a[/cell][/table]");
		// Markup is cut to the limit of 256 columns with a warning and the table is still built,
		// whereas push_table() refuses 257 outright.
		EXPECT_EQ(tree(), "frame{table:256{cell{'a'}}}");
		ASSERT_EQ(reports.count(), 1u);
		EXPECT_EQ(reports.last().type, ERR_HANDLER_WARNING);
		glyphs();
	}
	{
		std::string deep;
		// 200 open tags go well past the nesting limit, and none is closed, so the deepest item
		// stays current after the parse.
		for (int i = 0; i < 200; i++)
			deep += "[b]";
		ReportCapture reports;
		rtl->parse_bbcode(String::utf8((deep + "x").c_str()));
		// The parser checks the depth before it pushes, so it stays silent. The direct push below
		// goes one level too deep and does report.
		EXPECT_TRUE(reports.empty());
		int depth = 0;
		const RichTextLabel::Item *it = rtl->get_root_frame();
		// Follows the first child for as long as it is a font item. The count is therefore the
		// number of bold tags that were accepted.
		while (!it->subitems.empty() && it->subitems[0]->type == RichTextLabel::ITEM_FONT) {
			it = it->subitems[0];
			depth++;
		}
		EXPECT_EQ(depth, MAX_NESTING_DEPTH);
		std::string literal;
		for (int i = MAX_NESTING_DEPTH; i < 200; i++)
			literal += "[b]";
		EXPECT_EQ(rtl->get_text(), String::utf8((literal + "x").c_str())) << "refused tags show as text";
		rtl->push_color(Color());
		EXPECT_EQ(reports.texts(), Strings({ "Condition ' current_depth >= MAX_NESTING_DEPTH ' is true." }));
	}
	{
		// Tables inside cells: at most MAX_TABLE_NESTING, then text; laid out.
		std::string nested;
		// Tables have a tighter limit of their own, since a layout has to go through the cells of
		// each nested table.
		for (int i = 0; i < 50; i++)
			nested += "[table=2][cell]";
		ReportCapture reports;
		rtl->parse_bbcode(String::utf8((nested + "deep").c_str()));
		int tables = 0;
		for (const RichTextLabel::Item *it = rtl->get_root_frame(); !it->subitems.empty(); it = it->subitems[0])
			tables += it->type == RichTextLabel::ITEM_TABLE;
		EXPECT_EQ(tables, RichTextLabel::MAX_TABLE_NESTING);
		// Layout and a hit test both walk down through the nested tables, so they have to finish
		// and find an item at the full permitted depth.
		glyphs();
		EXPECT_FALSE(rtl->find_click(Point2i(50, 50)) == nullptr);
	}
	{
		// A table of expanding columns whose ratios add up to 0 expands none.
		rtl->clear();
		rtl->push_table(2);
		// The ratios 1 and -1 sum to 0, which would be the divisor when the free width is shared
		// out. Both columns keep the width of their text instead.
		rtl->set_table_column_expand(0, true, 1);
		rtl->set_table_column_expand(1, true, -1);
		for (const char *text : { "ab", "cd" }) {
			rtl->push_cell();
			rtl->add_text(text);
			rtl->pop();
		}
		rtl->pop();
		EXPECT_EQ(glyphs(), Strings({ "a@3,3", "b@9,3", "c@18,3", "d@24,3" }));
		const RichTextLabel::ItemTable *table = static_cast<const RichTextLabel::ItemTable *>(rtl->get_root_frame()->subitems[0]);
		// Two columns of 12 with a separation before, between and after them: 33.
		EXPECT_EQ(table->total_width, 3 + 12 + 3 + 12 + 3);
	}
	{
		// An incomplete last row still counts the rows above it.
		rtl->parse_bbcode("[table=2][cell]a[/cell][cell]b[/cell][cell]c[/cell][/table]\nx");
		// "c" begins a second row at 3 + 12 + 3 = 18. The table then ends at 18 + 12 + 3 = 33, and
		// the line separation puts "x" at 35.
		EXPECT_EQ(glyphs(), Strings({ "a@3,3", "b@12,3", "c@3,18", "x@0,35" }));
	}
}

TEST_F(RichTextTest, MarkupLoadsProjectResourcesOnly) {
	TempFolder tmp("tarvo-rich-text");
	tmp.make_dir("project");
	// The same file name exists in the project and next to it, so the absolute path and the one
	// with ".." point at a real file. They have to be refused for where they lead, not because
	// nothing is there.
	tmp.write("project/pic.rtltex", "x");
	tmp.write("pic.rtltex", "x");
	TestGlobals globals(tmp.str("project"));
	RtlTextureLoader loader;
	// The loader lives on the stack, so it has to be removed again at the end of the test, or the
	// resource loader would keep a pointer to a dead object.
	ResourceLoader::add_resource_format_loader(&loader, true);
	struct Row {
		std::string path;
		bool loads;
	} rows[] = {
		{ "res://pic.rtltex", true },
		{ "user://pic.rtltex", false },
		{ tmp.at("pic.rtltex"), false },
		{ "res://../pic.rtltex", false },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.path);
		loader.asked.clear();
		ReportCapture reports;
		rtl->parse_bbcode(String::utf8(("a[img]" + row.path + "[/img]b").c_str()));
		// A refused image leaves no item behind, so the text on both sides joins into 'ab'.
		EXPECT_EQ(tree(), row.loads ? "frame{'a' img 'b'}" : "frame{'ab'}");
		// A refused path must not get as far as the loader, and it gives exactly one report.
		EXPECT_EQ(loader.asked.empty(), !row.loads);
		EXPECT_EQ(reports.count(), row.loads ? 0u : 1u);
		rtl->parse_bbcode(String::utf8(("[font=" + row.path + "]x[/font]").c_str()));
		EXPECT_EQ(tree(), "frame{font:normal{'x'}}") << "not a font either way: the normal font";
	}
	rtl->parse_bbcode("a[img]res://pic.rtltex[/img]");
	// Characters are counted during layout, so the total is 0 until the first draw.
	EXPECT_EQ(rtl->get_total_character_count(), 0);
	glyphs();
	EXPECT_EQ(rtl->get_total_character_count(), 2) << "an image counts as a character";
	// An image is drawn with the plain texture command and not the region command of the glyphs,
	// so glyphs() does not list it.
	EXPECT_EQ(count_calls("canvas_item_add_texture_rect"), 1);
	rtl->clear();
	ResourceLoader::remove_resource_format_loader(&loader);
}
