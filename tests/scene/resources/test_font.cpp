// Fonts against the recording visual server: a bitmap font built here (two
// page textures, offsets, a kerning pair, an image-less character, a bad
// texture index) measured and drawn, the clip and alignment rules of string
// drawing, the fallback chain and its refused cycles, the stored arrays with
// their refusals, and a font saved as .tres and loaded back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "scene/register_scene_types.h"
#include "scene/resources/font.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/scene/resources/texture_calls.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace {

// A fixed 64 by 64 texture whose `rid` is public, so that page() can assign one the recorder has
// made and give it a readable name.
class PageTexture : public Texture {
	OBJ_TYPE(PageTexture, Texture);

public:
	RID rid;
	int get_width() const override { return 64; }
	int get_height() const override { return 64; }
	RID get_rid() const override { return rid; }
	bool has_alpha() const override { return true; }
	void set_flags(uint32_t p_flags) override { (void)p_flags; }
	uint32_t get_flags() const override { return 0; }
};

// The start of each expected draw text. The "C" is the name SetUp gives `canvas_item`; what
// follows is the target rect, the page's name, the source rect, the colour and a flag. Change the
// name in SetUp and this must change too.
const std::string DRAW = "canvas_item_add_texture_rect_region: C ";

class FontTest : public testing::Test {
protected:
	TextureCalls calls;
	RID canvas_item;
	Ref<BitmapFont> font;

	// The RID comes from the recorder itself, so its number is known to `calls.names` and draws
	// read "T0" or "P1" instead of a number. create() logs a call like any other; pop_back() must
	// follow it directly, while that call is still the last in the list.
	Ref<Texture> page(const char *p_name) {
		Ref<PageTexture> t = memnew(PageTexture);
		t->rid = scene_servers()->visual.rec.create("test_texture");
		calls.names[t->rid] = p_name;
		scene_servers()->visual.rec.calls.pop_back(); // the test's own call
		return t;
	}

	// Six characters cover the drawing cases: both pages, an offset, fractional widths, no image
	// and a page index out of range. The clear at the end keeps the set-up's own calls out of what
	// the tests compare.
	void SetUp() override {
		register_scene_types();
		canvas_item = scene_servers()->visual.rec.create("test_canvas_item");
		calls.names[canvas_item] = "C";
		font = Ref<BitmapFont>(memnew(BitmapFont));
		font->add_texture(page("T0"));
		font->add_texture(page("T1"));
		// Height 14 less ascent 11 leaves the descent of 3 that the metrics test expects.
		font->set_height(14);
		font->set_ascent(11);
		// Offset (1, 2) moves the image but not the pen: with the pen at 5 and the baseline at 20
		// the glyph lands at x 5 + 1 = 6 and y 20 - 11 + 2 = 11, and the pen goes on to 15.
		font->add_char('A', 0, Rect2(0, 0, 10, 12), Size2(1, 2), 10);
		font->add_char('B', 1, Rect2(10, 0, 8, 12)); // advance: the rect's width
		font->add_char('C', -1, Rect2(0, 0, 5, 12), Size2(), 5); // no image
		font->add_char('W', 0, Rect2(20, 0, 9.9, 12), Size2(), 9.9);
		font->add_char('i', 0, Rect2(40, 0, 0.5, 12), Size2(), 0.5);
		font->add_char('X', 3, Rect2(0, 0, 6, 12), Size2(), 6); // no such page
		// Kerning is subtracted from the first character's advance, so A before B moves the pen 10
		// - 3 = 7.
		font->add_kerning_pair('A', 'B', 3);
		scene_servers()->clear_calls();
	}
	void TearDown() override { scene_servers()->clear_calls(); }
};

} // namespace

TEST_F(FontTest, MetricsCharactersAndTextures) {
	EXPECT_EQ(font->get_height(), 14);
	EXPECT_EQ(font->get_ascent(), 11);
	EXPECT_EQ(font->get_descent(), 3);
	EXPECT_EQ(font->get_base_extension(), "fnt");
	EXPECT_EQ(font->get_character('B').advance, 8);
	EXPECT_EQ(font->get_character_count(), 6);

	// A negative advance stands for the rect's width, here 7. Zero is a real advance and is kept,
	// as the next add_char shows.
	font->add_char('Z', 0, Rect2(0, 0, 7, 3), Size2(), -1);
	EXPECT_EQ(font->get_character('Z').advance, 7);
	font->add_char('Z', 1, Rect2(1, 2, 3, 4), Size2(5, 6), 0); // replaces the whole record
	BitmapFont::Character z = font->get_character('Z');
	EXPECT_EQ(z.advance, 0);
	EXPECT_EQ(z.texture_idx, 1);
	EXPECT_EQ(z.rect, Rect2(1, 2, 3, 4));
	EXPECT_EQ(z.h_offset, 5);
	EXPECT_EQ(z.v_offset, 6);
	EXPECT_EQ(font->get_character_count(), 7);
	EXPECT_EQ(font->get_char_keys().size(), 7);

	ReportCapture reports;
	// The record for a missing character has texture index 0, which is also a valid page, so the
	// record alone does not tell that the character is absent.
	BitmapFont::Character missing = font->get_character('?');
	EXPECT_EQ(missing.texture_idx, 0);
	EXPECT_EQ(missing.advance, 0);
	EXPECT_EQ(missing.rect, Rect2());
	EXPECT_TRUE(font->get_texture(2).is_null());
	EXPECT_TRUE(font->get_texture(-1).is_null());
	font->add_texture(Ref<Texture>());
	EXPECT_EQ(font->get_texture_count(), 2);
	// One report for each refusal, in the order of the calls above: the missing character, the two
	// page indices just outside 0 to 1, and the null page.
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Method/Function Failed, returning: Character()", "Index p_idx out of size (textures.size()).", "Index p_idx out of size (textures.size()).", "Condition ' p_texture.is_null() ' is true." }));
	for (const Report &r : reports.reports)
		EXPECT_EQ(r.file, "scene/resources/font.cpp");

	Ref<BitmapFont> fallback = memnew(BitmapFont);
	// Set before clear() so that the checks below can tell what clear() resets, the hint among it,
	// from what it leaves alone. The height goes back to 1, not 0.
	font->set_fallback(fallback);
	font->set_distance_field_hint(true);
	font->clear();
	EXPECT_EQ(font->get_height(), 1);
	EXPECT_EQ(font->get_ascent(), 0);
	EXPECT_EQ(font->get_character_count(), 0);
	EXPECT_EQ(font->get_texture_count(), 0);
	EXPECT_EQ(font->get_kerning_pair_keys().size(), 0);
	EXPECT_FALSE(font->is_distance_field_hint());
	EXPECT_EQ(font->get_fallback(), fallback); // kept
}

TEST_F(FontTest, KerningPairs) {
	// A pair is ordered: A then B is 10 - 3 = 7, while B then A keeps B's full 8. A `next` of 0
	// means no following character. The height is that of the character's rect, 12, not the font's
	// 14.
	struct Row {
		CharType c, next;
		float width;
	} rows[] = { { 'A', 'B', 7 }, { 'A', 0, 10 }, { 'B', 'A', 8 }, { 'A', 'A', 10 }, { '?', 'A', 0 } };
	for (const Row &row : rows)
		EXPECT_EQ(font->get_char_size(row.c, row.next), Size2(row.width, row.c == '?' ? 0 : 12)) << (char)row.c << (char)row.next;

	font->add_kerning_pair('A', 'B', 0); // removes the pair
	EXPECT_EQ(font->get_char_size('A', 'B').x, 10);
	EXPECT_EQ(font->get_kerning_pair_keys().size(), 0);
	font->add_kerning_pair('A', 'B', 0); // an absent pair is stored with 0
	EXPECT_EQ(font->get_kerning_pair_keys().size(), 1);
	// The pair now exists with value 0, so this call removes it again. The stored array below must
	// hold just the three pairs that follow.
	font->add_kerning_pair('A', 'B', 0);

	font->add_kerning_pair(2, 1, 4);
	font->add_kerning_pair(1, 2, -5);
	font->add_kerning_pair(5, 1, 6);
	EXPECT_EQ(font->get_kerning_pair(1, 2), -5);
	EXPECT_EQ(font->get_kerning_pair(2, 9), 0);
	DVector<int> stored = font->get("kernings");
	std::vector<int> got;
	for (int i = 0; i < stored.size(); i++)
		got.push_back(stored[i]);
	// Triples of first character, second character and kerning, ordered by the second character
	// and then by the first: (2, 1) and (5, 1) come before (1, 2), although (2, 1) was added
	// first.
	EXPECT_EQ(got, (std::vector<int>{ 2, 1, 4, 5, 1, 6, 1, 2, -5 }));
}

// The width is the sum of the kerned advances and the height is the font's own, even for an empty
// string. "AB" is 7 + 8 = 15, "ABA" is 7 + 8 + 10 = 25, and in "A?C" the missing character adds
// nothing: 10 + 0 + 5 = 15.
TEST_F(FontTest, StringsMeasureAndDrawCharacterByCharacter) {
	EXPECT_EQ(font->get_string_size(""), Size2(0, 14));
	EXPECT_EQ(font->get_string_size("AB"), Size2(15, 14));
	EXPECT_EQ(font->get_string_size("ABA"), Size2(25, 14)); // the last one unkerned
	EXPECT_EQ(font->get_string_size("A?C"), Size2(15, 14));

	font->draw(canvas_item, Point2(5, 20), "");
	EXPECT_EQ(calls.take(), std::vector<std::string>{});

	font->draw(canvas_item, Point2(5, 20), "ABCA", Color(1, 0, 0, 1));
	// The pen starts at 5. A is drawn at 5 + 1 = 6 and moves it 7 to 12, B is drawn there and
	// moves it 8 to 20, C draws nothing but moves it 5 to 25, and the last A lands at 26.
	EXPECT_EQ(calls.take(), (std::vector<std::string>{ DRAW + "(6 11 10 12) T0 (0 0 10 12) #1,0,0,1 false", DRAW + "(12 9 8 12) T1 (10 0 8 12) #1,0,0,1 false", DRAW + "(26 11 10 12) T0 (0 0 10 12) #1,0,0,1 false" }));

	// A page that is not there draws nothing and advances nothing.
	ReportCapture reports;
	EXPECT_EQ(font->draw_char(canvas_item, Point2(), 'X'), 0);
	font->draw(canvas_item, Point2(0, 11), "XB");
	EXPECT_EQ(calls.take(), std::vector<std::string>{ DRAW + "(0 0 8 12) T1 (10 0 8 12) #1,1,1,1 false" });
	// Two reports, one for each attempt to draw X. B starts at 0 because the refused X left the
	// pen where it was.
	EXPECT_EQ(reports.texts(), (std::vector<std::string>(2, "Condition ' c->texture_idx<-1 || c->texture_idx>=textures.size() ' is true. returned: 0")));

	// Index -1 is the mark for a character without an image and passes the range check that
	// refuses X; it still moves the pen by its advance.
	EXPECT_EQ(font->draw_char(canvas_item, Point2(), 'C', 0), 5); // advances, draws nothing
	EXPECT_EQ(font->draw_char(canvas_item, Point2(0, 11), 'A', 'B'), 7);
	EXPECT_EQ(font->draw_char(canvas_item, Point2(), '?'), 0);
	EXPECT_EQ(calls.take(), std::vector<std::string>{ DRAW + "(1 2 10 12) T0 (0 0 10 12) #1,1,1,1 false" });
}

// A glyph is drawn while the pen plus its unkerned width, cut to an integer, is at most the clip;
// the first that fails ends the string. For "WW" the second W needs 9.9 + 9 = 18.9, so it fits in
// 19 and not in 18. A clip of -1 means no limit.
TEST_F(FontTest, TheClipCountsWholeUnkernedWidths) {
	struct Row {
		const char *text;
		int clip;
		// These are the x positions of the recorded target rects, so A's offset is in them: A at
		// pen 0 reads 1.
		std::vector<float> pens; // where each drawn glyph starts
	} rows[] = {
		{ "WWW", -1, { 0, 9.9f, 19.8f } },
		{ "WWW", 10, { 0 } }, // 9.9 counts as 9; the pen moves 9.9
		{ "WW", 19, { 0, 9.9f } },
		{ "WW", 18, { 0 } },
		{ "ii", 0, { 0 } }, // under a pixel wide: 0 does not pass 0
		{ "W", 0, {} },
		{ "AB", 15, { 1, 7 } }, // B's 8 at pen 7 fits
		{ "AB", 14, { 1 } },
		{ "AB", 9, {} }, // A counts as 10, not kerned 7
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(std::string(row.text) + " " + std::to_string(row.clip));
		font->draw(canvas_item, Point2(0, 11), row.text, Color(1, 1, 1, 1), row.clip);
		std::vector<float> pens;
		// The rects are read straight from the recorder, and this must come before take(), which
		// empties it for the next row.
		for (const RecordedCall &c : scene_servers()->visual.rec.calls)
			pens.push_back(c.args[1].operator Rect2().pos.x);
		calls.take();
		EXPECT_EQ(pens, row.pens);
	}
}

// Spare width turns into an offset of the whole string: "AB" is 15 wide, so centred in 20 it moves
// floor(5 / 2) = 2 and A reads 2 + 1 = 3. Right alignment is not rounded: in 20.5 the offset is
// 5.5. With no spare width the string starts at the left and is clipped to the width.
TEST_F(FontTest, AlignedDrawingOffsetsAndClips) {
	struct Row {
		const char *text;
		// An int rather than the enum, so that rows can pass values such as 3 and -1 through the
		// cast below.
		int align;
		float width;
		std::vector<float> pens;
	} rows[] = {
		{ "AB", HALIGN_LEFT, 20, { 1, 7 } },
		{ "AB", HALIGN_CENTER, 20, { 3, 9 } }, // floor(2.5)
		{ "B", HALIGN_CENTER, 11, { 1 } }, // floor(1.5)
		{ "AB", HALIGN_RIGHT, 20.5, { 6.5, 12.5 } },
		{ "AB", 3, 20, { 1, 7 } }, // fill and anything else: left
		{ "AB", -1, 20, { 1, 7 } },
		{ "AB", HALIGN_RIGHT, 15, { 1, 7 } }, // exactly as wide: no offset, clipped to 15
		{ "AB", HALIGN_CENTER, 12.9f, { 1 } }, // wider: clipped to 12
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(std::string(row.text) + " " + std::to_string(row.align) + " " + std::to_string(row.width));
		font->draw_halign(canvas_item, Point2(0, 11), (HAlign)row.align, row.width, row.text);
		std::vector<float> pens;
		for (const RecordedCall &c : scene_servers()->visual.rec.calls)
			pens.push_back(c.args[1].operator Rect2().pos.x);
		calls.take();
		EXPECT_EQ(pens, row.pens);
	}
}

TEST_F(FontTest, FallbacksAnswerMissingCharactersAndNeverCycle) {
	Ref<BitmapFont> second = memnew(BitmapFont);
	second->add_texture(page("S0"));
	second->set_ascent(4);
	second->add_char('Q', 0, Rect2(0, 0, 6, 9), Size2(), 6);
	// A is in both fonts. If the fallback were asked first, "AQ" would measure 1 + 6 = 7 rather
	// than the 10 + 6 = 16 expected below.
	second->add_char('A', 0, Rect2(0, 0, 1, 1), Size2(), 1); // shadowed by the first font's
	scene_servers()->clear_calls();

	EXPECT_EQ(font->get_char_size('Q'), Size2());
	EXPECT_EQ(font->draw_char(canvas_item, Point2(0, 10), 'Q'), 0);
	EXPECT_EQ(calls.take(), std::vector<std::string>{});

	font->set_fallback(second);
	EXPECT_EQ(font->get_char_size('Q'), Size2(6, 9));
	EXPECT_EQ(font->get_string_size("AQ").x, 16);
	EXPECT_EQ(font->draw_char(canvas_item, Point2(0, 10), 'Q'), 6);
	// The glyph's top is the baseline 10 less the second font's ascent 4, which is 6. The first
	// font's ascent of 11 would put it at -1.
	EXPECT_EQ(calls.take(), std::vector<std::string>{ DRAW + "(0 6 6 9) S0 (0 0 6 9) #1,1,1,1 false" }); // its own ascent

	Ref<BitmapFont> third = memnew(BitmapFont);
	third->add_char('R', -1, Rect2(0, 0, 2, 2), Size2(), 2);
	second->set_fallback(third);
	// R is two links away, in the third font.
	EXPECT_EQ(font->get_char_size('R'), Size2(2, 2));

	ReportCapture reports;
	// Each of these four calls would close a loop, of three fonts, of two, of one font on itself,
	// and of three again through the property. Such a loop would leave the search for a missing
	// character without an end.
	third->set_fallback(font); // font -> second -> third -> font
	second->set_fallback(font);
	font->set_fallback(font);
	third->set("fallback", font); // the stored form takes the same road
	EXPECT_EQ(reports.count(), 4u);
	for (const Report &r : reports.reports)
		EXPECT_EQ(r.explanation, "A font's fallback chain must not lead back to the font itself.");
	// A refused call leaves the previous link as it was, so the chain is still font, second,
	// third.
	EXPECT_TRUE(third->get_fallback().is_null());
	EXPECT_EQ(second->get_fallback(), third);
	EXPECT_EQ(font->get_fallback(), second);

	// A missing character walks the whole chain and ends.
	EXPECT_EQ(font->get_char_size('?'), Size2());
	EXPECT_EQ(font->draw_char(canvas_item, Point2(), '?'), 0);
	EXPECT_EQ(calls.take(), std::vector<std::string>{});

	// With the first link cut, the chain from `font` no longer reaches `third`, and the call
	// refused above is now accepted.
	font->set_fallback(Ref<BitmapFont>());
	EXPECT_TRUE(font->get_fallback().is_null());
	third->set_fallback(font); // no cycle any more
	EXPECT_EQ(third->get_fallback(), font);
	third->set_fallback(Ref<BitmapFont>()); // the fonts hold each other no longer
	second->set_fallback(Ref<BitmapFont>());
}

// Characters are stored nine integers to a record and kerning pairs three. An array of any other
// length is refused whole, whereas a bad entry among the textures is skipped by itself.
TEST_F(FontTest, StoredArraysAddWhatTheyHoldAndRefuseTheRest) {
	Ref<BitmapFont> f = memnew(BitmapFont);
	ReportCapture reports;
	DVector<int> ten;
	for (int i = 0; i < 10; i++)
		ten.push_back(i);
	f->set("chars", ten);
	EXPECT_EQ(f->get_character_count(), 0);
	DVector<int> four;
	for (int i = 0; i < 4; i++)
		four.push_back(i);
	f->set("kernings", four);
	EXPECT_EQ(f->get_kerning_pair_keys().size(), 0);
	Array pages;
	pages.push_back(page("P0"));
	pages.push_back(Variant());
	pages.push_back(Ref<Resource>(memnew(BitmapFont)));
	pages.push_back(page("P1"));
	f->set("textures", pages);
	EXPECT_EQ(f->get_texture_count(), 2);
	// Skipped entries leave no gap: P1 was fourth in the array and becomes page 1. Page indices in
	// "chars" count the pages that were accepted.
	EXPECT_EQ(calls.names[f->get_texture(1)->get_rid()], "P1");
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' len%9 ' is true.", "Condition ' len%3 ' is true.", "Condition ' !tex.is_valid() ' is true. Continuing..:", "Condition ' !tex.is_valid() ' is true. Continuing..:" }));
	reports.clear();

	// Huge and negative numbers are only stored; a bad page is refused when drawn.
	const int chars[] = { 'a', 1, 2, 3, 4, 5, 6, 7, -1, 'b', 2000000000, 0, 0, -5, -2000000000, 0, 0, 3 };
	DVector<int> records;
	for (int v : chars)
		records.push_back(v);
	// A record is the code, page, rect x, y, width and height, the two offsets and the advance.
	// For 'a' that is page 1, rect (2, 3, 4, 5), offsets 6 and 7, and advance -1, which becomes
	// the width 4.
	f->set("chars", records);
	EXPECT_EQ(f->get_character_count(), 2);
	EXPECT_EQ(f->get_character('a').advance, 4); // negative: the rect's width
	EXPECT_EQ(f->get_char_size('b'), Size2(3, -2000000000));
	EXPECT_EQ(f->draw_char(canvas_item, Point2(), 'b'), 0);
	EXPECT_EQ(reports.count(), 1u);
	EXPECT_EQ(f->draw_char(canvas_item, Point2(), 'a'), 4);
	EXPECT_EQ(calls.take(), std::vector<std::string>{ DRAW + "(6 7 4 5) P1 (2 3 4 5) #1,1,1,1 false" });

	// The stored form truncates toward zero.
	Ref<BitmapFont> g = memnew(BitmapFont);
	// Truncation and rounding down differ below zero: -1.5 is stored as -1 and -0.5 as 0, where
	// rounding down would give -2 and -1.
	g->add_char('c', 0, Rect2(2.7, -1.5, 3.2, 4.9), Size2(0.5, -0.5), 6.5);
	DVector<int> stored = g->get("chars");
	std::vector<int> got;
	for (int i = 0; i < stored.size(); i++)
		got.push_back(stored[i]);
	EXPECT_EQ(got, (std::vector<int>{ 'c', 0, 2, -1, 3, 4, 0, 0, 6 }));
}

TEST_F(FontTest, FontsRoundTripThroughTres) {
	TempFolder tmp;
	tmp.make_dir("project");
	TestGlobals globals(tmp.str("project"));

	Ref<BitmapFont> f = memnew(BitmapFont);
	f->set_height(14);
	f->set_ascent(11);
	// Index -1 lets the characters be saved and measured without any page texture.
	f->add_char('A', -1, Rect2(1, 2, 10, 12), Size2(1, 2), 9);
	f->add_char('B', -1, Rect2(0, 0, 8, 12));
	f->add_kerning_pair('A', 'B', 3);
	Ref<BitmapFont> fallback = memnew(BitmapFont);
	fallback->add_char('Q', -1, Rect2(0, 0, 6, 9));
	f->set_fallback(fallback);
	ASSERT_EQ(ResourceSaver::save("res://font.tres", f), OK);

	// The last argument asks the loader to bypass its cache, so that the values checked come from
	// the file and not from `f`, which is still alive.
	Ref<BitmapFont> back = ResourceLoader::load("res://font.tres", "", true);
	ASSERT_TRUE(back.is_valid());
	EXPECT_EQ(back->get_height(), 14);
	EXPECT_EQ(back->get_ascent(), 11);
	EXPECT_EQ(back->get_character_count(), 2);
	EXPECT_EQ(back->get_character('A').rect, Rect2(1, 2, 10, 12));
	// A moves 9 - 3 = 6 before B and B moves its rect's width 8, so the kerning pair must have
	// survived the round trip.
	EXPECT_EQ(back->get_string_size("AB").x, 6 + 8);
	ASSERT_TRUE(back->get_fallback().is_valid());
	EXPECT_EQ(back->get_char_size('Q'), Size2(6, 9));
}
