// RichTextLabel's placed runs: drawing and hit testing read the same runs
// (every glyph drawn is found again at its place), runs follow what changed
// since they were placed (an append, a theme font set without a re-measure),
// and lines never drawn are placed when first hit.
#include "scene/gui/rich_text_label.h"

#include <string>
#include <vector>

#include "scene/resources/font.h"
#include "tests/scene/gui/control_fixture.h"
#include "tests/scene/gui/even_font.h"
#include "tests/scene/gui/rich_text_fixture.h"

namespace {

typedef std::vector<std::string> Strings;

struct Glyph {
	char c;
	int x;
	int y;
	int width;
};

class RichTextRunsTest : public ControlTest {
protected:
	RichTextLabel *rtl = nullptr;
	Ref<BitmapFont> normal;
	Ref<BitmapFont> bold;

	void SetUp() override {
		ControlTest::SetUp();
		rtl = memnew(RichTextLabel);
		normal = GlyphFont(10, 8).glyphs('a', 'z', 6).space(4);
		bold = GlyphFont(14, 11).glyphs('a', 'z', 9).space(5);
		rtl->add_font_override("normal_font", normal);
		rtl->add_font_override("bold_font", bold);
		rtl_lay_out(rtl, root());
	}
	void TearDown() override {
		normal.unref();
		bold.unref();
		ControlTest::TearDown();
	}

	/* Draws now; the glyphs drawn with their top-left corners. */
	std::vector<Glyph> draw() {
		s->clear_calls();
		rtl->notification(CanvasItem::NOTIFICATION_DRAW);
		std::vector<Glyph> out;
		for (const RecordedCall &c : s->visual.rec.calls) {
			if (c.name != "canvas_item_add_texture_rect_region" || RID(c.args[0]) != rtl->get_canvas_item())
				continue;
			const Rect2 at = c.args[1];
			const Rect2 src = c.args[3];
			out.push_back({ char(int(src.pos.x)), int(at.pos.x), int(at.pos.y), int(at.size.x) });
		}
		return out;
	}
	Strings drawn() {
		Strings out;
		for (const Glyph &g : draw())
			out.push_back(std::string(1, g.c) + "@" + std::to_string(g.x) + "," + std::to_string(g.y));
		return out;
	}
	/* The character find_click names at p_point, "" for none or outside. */
	std::string char_at(const Point2i &p_point) {
		int ch = -1;
		bool outside = true;
		const RichTextLabel::Item *item = rtl->find_click(p_point, &ch, &outside);
		if (!item || outside || item->type != RichTextLabel::ITEM_TEXT)
			return "";
		const String &text = static_cast<const RichTextLabel::ItemText *>(item)->text;
		return ch >= 0 && ch < text.length() ? std::string(1, char(text[ch])) : "";
	}
};

} // namespace

TEST_F(RichTextRunsTest, EveryGlyphDrawnIsHitAtItsPlace) {
	// Each letter once, so a glyph names the item and character it came from;
	// rows wrap, cut long words, mix fonts and heights, align and indent.
	struct Row {
		const char *what;
		const char *markup;
		int width;
	} rows[] = {
		{ "left, wrapping", "abc def ghi jkl mno pqr", 40 },
		{ "centred", "[center]abc def ghi jkl mno[/center]", 50 },
		{ "right", "[right]abc def[/right]\nghi jkl", 45 },
		{ "a word cut over rows", "abcdefghijklmnop", 30 },
		{ "bold among normal", "ab [b]cdef[/b] gh [b]ij[/b] klm", 48 },
		{ "indented", "[indent]abc def ghi[/indent]", 60 },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		rtl->set_size(Size2(row.width, 300));
		rtl->parse_bbcode(row.markup);
		const std::vector<Glyph> glyphs = draw();
		ASSERT_FALSE(glyphs.empty());
		for (const Glyph &g : glyphs) {
			SCOPED_TRACE(std::string(1, g.c) + "@" + std::to_string(g.x) + "," + std::to_string(g.y));
			// Just past the glyph's middle, below its top.
			EXPECT_EQ(char_at(Point2i(g.x + g.width / 2 + 1, g.y + 4)), std::string(1, g.c));
		}
	}
}

TEST_F(RichTextRunsTest, RunsFollowWhatChangedSinceTheyWerePlaced) {
	rtl->add_text("ab");
	EXPECT_EQ(drawn(), Strings({ "a@0,0", "b@6,0" }));
	rtl->add_text("cd"); // grows the same text item
	EXPECT_EQ(drawn(), Strings({ "a@0,0", "b@6,0", "c@12,0", "d@18,0" }));
	EXPECT_EQ(char_at(Point2i(22, 4)), "d");

	// A theme font set without a re-measure: the rows keep their measured
	// height, the glyphs take the new font's advances.
	const Ref<BitmapFont> wider = GlyphFont(10, 8).glyphs('a', 'z', 8).space(5);
	rtl->add_font_override("normal_font", wider);
	EXPECT_EQ(drawn(), Strings({ "a@0,0", "b@8,0", "c@16,0", "d@24,0" }));
	EXPECT_EQ(char_at(Point2i(29, 4)), "d");
	rtl->add_constant_override("line_separation", 6);
	rtl->add_text("\nef");
	EXPECT_EQ(drawn(), Strings({ "a@0,0", "b@8,0", "c@16,0", "d@24,0", "e@0,16", "f@8,16" }));
}

TEST_F(RichTextRunsTest, LinesNeverDrawnArePlacedWhenFirstHit) {
	rtl->set_size(Size2(100, 30));
	rtl->set_scroll_active(true);
	std::string markup;
	for (char c = 'a'; c <= 'z'; c++)
		markup += std::string(2, c) + (c < 'z' ? "\n" : "");
	rtl->parse_bbcode(markup.c_str());
	draw(); // lays out the first rows only as far as they show
	rtl->scroll_to_line(20);
	EXPECT_EQ(char_at(Point2i(2, 4)), "u") << "the line scrolled to, never drawn";
	EXPECT_EQ(char_at(Point2i(8, 16)), "v");
	bool drawn_at_top = false;
	for (const Glyph &g : draw())
		drawn_at_top = drawn_at_top || (g.c == 'u' && g.x == 0 && g.y == 0);
	EXPECT_TRUE(drawn_at_top);
}
