// Label: the word cache, wrapping, alignment, skipped and limited lines,
// revealed characters and the drawn glyph positions, over a bitmap font of
// exact advances (letters 6, space 4, height 10, ascent 8) with a line
// spacing of 2; and the label without a usable font.
#include "scene/gui/label.h"

#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "scene/gui/box_container.h"
#include "scene/resources/font.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/texture.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/scene/gui/control_fixture.h"
#include "tests/scene/gui/even_font.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace {

/* Letters 6 wide, the space 4. */
Ref<BitmapFont> exact_font(float p_height = 10) {
	// The height is a parameter so that a test can ask for a font of height 0; the widths stay the
	// same.
	return GlyphFont(p_height).glyphs('a', 'z', 6).glyphs('A', 'Z', 6).space(4);
}

// Each test changes the label in place, calls glyphs() to force a draw, and compares the calls
// that the recording visual server behind s has logged. glyphs() empties that log first, and
// clipped() reads what it leaves there.
class LabelTest : public ControlTest {
protected:
	Label *label = nullptr;

	void SetUp() override {
		// The base fixture goes first, because root() is used below.
		ControlTest::SetUp();
		label = memnew(Label);
		label->add_font_override("font", exact_font());
		label->add_constant_override("line_spacing", 2);
		root()->add_child(label);
	}

	/* Draws now and lists "c@x,y" per glyph drawn (top-left corners). */
	std::vector<std::string> glyphs() {
		// Calls left from an earlier draw or a resize would otherwise be listed again.
		s->clear_calls();
		label->notification(CanvasItem::NOTIFICATION_DRAW);
		std::vector<std::string> out;
		for (const RecordedCall &c : s->visual.rec.calls) {
			// The log holds the calls for every canvas item, so those of other controls are passed
			// over.
			if (c.name != "canvas_item_add_texture_rect_region" || RID(c.args[0]) != label->get_canvas_item())
				continue;
			Rect2 at = c.args[1];
			Rect2 src = c.args[3];
			// The test font puts a character's code in the x of its source rectangle, so x = 97
			// reads back as 'a'. Positions are cut to whole pixels.
			out.push_back(std::string(1, char(int(src.pos.x))) + "@" + std::to_string(int(at.pos.x)) + "," + std::to_string(int(at.pos.y)));
		}
		return out;
	}
	// Searches the same log as glyphs(), so it answers for the draw made by the last glyphs() call
	// and has to come after it.
	bool clipped() const {
		for (const RecordedCall &c : s->visual.rec.calls)
			if (c.name == "canvas_item_set_clip" && RID(c.args[0]) == label->get_canvas_item() && bool(c.args[1]))
				return true;
		return false;
	}
};

// Written as Glyphs({ ... }), the parentheses keep the commas of the list within one macro
// argument.
typedef std::vector<std::string> Glyphs;

TEST_F(LabelTest, LaysOutAlignsAndDrawsLines) {
	// The numbers come from "ab cd" being 12 + 4 + 12 = 28 wide. Centred in 101 it starts at 73 /
	// 2 = 36, and right-aligned in 100 at 72. Spaces that open a line are left out of the
	// centring: "c" goes to (100 - 6) / 2 = 47 and its two spaces then push it to 55.
	struct Row {
		const char *what;
		const char *text;
		float width;
		bool autowrap;
		// ALIGN_FILL widens the gaps between words: in 30 pixels "ab cd" has 30 - 24 = 6 for its
		// one gap, so "c" starts at 18 instead of 16. The last line keeps its normal spacing.
		Label::Align align;
		// Three lines take 3 x 10 + 2 x 2 = 34 of the 100 pixels, leaving 66: half of it, 33, goes
		// above for the centre and all of it for the bottom. VALIGN_FILL adds 66 / 2 = 33 to each
		// gap, a step of 45.
		Label::VAlign valign;
		// A skipped line gives back only its own 12 pixels. Under VALIGN_FILL the second line
		// therefore moves from 45 to 33, not to 0, and the third from 90 to 78.
		int lines_skipped;
		// Here -1 means no limit.
		int max_lines;
		// Counts all the lines of the text, including those that are skipped or over the limit.
		int line_count;
		Glyphs drawn;
	} rows[] = {
		{ "left", "ab cd", 100, false, Label::ALIGN_LEFT, Label::VALIGN_TOP, 0, -1, 1, { "a@0,0", "b@6,0", "c@16,0", "d@22,0" } },
		{ "centre halves with integer division", "ab cd", 101, false, Label::ALIGN_CENTER, Label::VALIGN_TOP, 0, -1, 1, { "a@36,0", "b@42,0", "c@52,0", "d@58,0" } },
		{ "right", "ab cd", 100, false, Label::ALIGN_RIGHT, Label::VALIGN_TOP, 0, -1, 1, { "a@72,0", "b@78,0", "c@88,0", "d@94,0" } },
		{ "wrap moves the word whole", "ab cd", 20, true, Label::ALIGN_LEFT, Label::VALIGN_TOP, 0, -1, 2, { "a@0,0", "b@6,0", "c@0,12", "d@6,12" } },
		{ "fill stretches a wrapped line only", "ab cd ef", 30, true, Label::ALIGN_FILL, Label::VALIGN_TOP, 0, -1, 2, { "a@0,0", "b@6,0", "c@18,0", "d@24,0", "e@0,12", "f@6,12" } },
		{ "width 0: a word per line and an empty last", "ab cd", 0, true, Label::ALIGN_LEFT, Label::VALIGN_TOP, 0, -1, 3, { "a@0,0", "b@6,0", "c@0,12", "d@6,12" } },
		{ "a wide word stays whole", "abcdefgh", 10, true, Label::ALIGN_LEFT, Label::VALIGN_TOP, 0, -1, 2, { "a@0,0", "b@6,0", "c@12,0", "d@18,0", "e@24,0", "f@30,0", "g@36,0", "h@42,0" } },
		{ "vcentre", "a\nb\nc", 100, false, Label::ALIGN_LEFT, Label::VALIGN_CENTER, 0, -1, 3, { "a@0,33", "b@0,45", "c@0,57" } },
		{ "vbottom", "a\nb\nc", 100, false, Label::ALIGN_LEFT, Label::VALIGN_BOTTOM, 0, -1, 3, { "a@0,66", "b@0,78", "c@0,90" } },
		{ "vfill", "a\nb\nc", 100, false, Label::ALIGN_LEFT, Label::VALIGN_FILL, 0, -1, 3, { "a@0,0", "b@0,45", "c@0,90" } },
		{ "skipped", "a\nb\nc", 100, false, Label::ALIGN_LEFT, Label::VALIGN_TOP, 1, -1, 3, { "b@0,0", "c@0,12" } },
		{ "vfill moves skipped lines down", "a\nb\nc", 100, false, Label::ALIGN_LEFT, Label::VALIGN_FILL, 1, -1, 3, { "b@0,33", "c@0,78" } },
		{ "all skipped", "a\nb\nc", 100, false, Label::ALIGN_LEFT, Label::VALIGN_TOP, 3, -1, 3, {} },
		{ "limited", "a\nb\nc", 100, false, Label::ALIGN_LEFT, Label::VALIGN_TOP, 0, 2, 3, { "a@0,0", "b@0,12" } },
		{ "limit 0 still draws one", "a\nb\nc", 100, false, Label::ALIGN_LEFT, Label::VALIGN_BOTTOM, 0, 0, 3, { "a@0,0" } },
		{ "empty line", "a\n\nb", 100, false, Label::ALIGN_LEFT, Label::VALIGN_TOP, 0, -1, 3, { "a@0,0", "b@0,24" } },
		{ "spaces after a newline shift, not centre", "ab\n  c", 100, false, Label::ALIGN_CENTER, Label::VALIGN_TOP, 0, -1, 2, { "a@44,0", "b@50,0", "c@55,12" } },
		{ "a tab separates and draws nothing", "a\tb", 100, false, Label::ALIGN_LEFT, Label::VALIGN_TOP, 0, -1, 1, { "a@0,0", "b@6,0" } },
	};
	// The rows share one label, so each row sets every property it depends on; one left out would
	// carry over from the row before.
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		label->set_autowrap(row.autowrap);
		label->set_text(row.text);
		label->set_align(row.align);
		label->set_valign(row.valign);
		label->set_lines_skipped(row.lines_skipped);
		label->set_max_lines_visible(row.max_lines);
		label->set_size(Size2(row.width, 100));
		EXPECT_EQ(label->get_line_count(), row.line_count);
		EXPECT_EQ(glyphs(), row.drawn);
		// Only the wrapping label turns clipping on. This reads the log of the glyphs() call just
		// above, so the two checks can't be swapped.
		EXPECT_EQ(clipped(), row.autowrap);
	}
}

TEST_F(LabelTest, TheWordCacheRecordsWordsSpacesAndBreaks) {
	struct Item {
		// Copies the fields of a Label::WordCache entry. A newline has an entry of its own with
		// first_char -1 and no width, while a space is only counted in the spaces_before of the
		// word after it.
		int first_char, char_count, width_px, spaces_before;
	};
	struct Row {
		const char *text;
		std::vector<Item> items;
		// Not the length of the text: "ab" gives 4 and "ab cd" gives 6. The visible fraction is
		// taken of this number.
		int total_characters;
		// The width is that of the widest line, 6 + 4 + 6 = 16 for "a b". Two lines are 10 + 2 +
		// 10 = 22 high, and an empty text still asks for one line.
		Size2 min_size;
	} rows[] = {
		{ "", {}, 1, Size2(0, 10) },
		{ "ab", { { 0, 2, 12, 0 } }, 4, Size2(12, 10) },
		{ "a b", { { 0, 1, 6, 0 }, { 2, 1, 6, 1 } }, 4, Size2(16, 10) },
		{ "a\nb", { { 0, 1, 6, 0 }, { -1, 0, 0, 0 }, { 2, 1, 6, 0 } }, 4, Size2(6, 22) },
		{ "a\tb", { { 0, 1, 6, 0 }, { 2, 1, 6, 0 } }, 5, Size2(12, 10) },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.text);
		label->set_text(row.text);
		EXPECT_EQ(label->get_minimum_size(), row.min_size);
		std::vector<Item> got;
		for (const Label::WordCache *wc = label->get_word_cache(); wc; wc = wc->next)
			got.push_back({ wc->first_char, wc->char_count, wc->width_px, wc->spaces_before });
		// Has to stop the test on a mismatch, since the loop indexes both lists by the size of
		// one.
		ASSERT_EQ(got.size(), row.items.size());
		for (size_t i = 0; i < got.size(); i++) {
			EXPECT_EQ(got[i].first_char, row.items[i].first_char) << i;
			EXPECT_EQ(got[i].char_count, row.items[i].char_count) << i;
			EXPECT_EQ(got[i].width_px, row.items[i].width_px) << i;
			EXPECT_EQ(got[i].spaces_before, row.items[i].spaces_before) << i;
		}
		EXPECT_EQ(label->get_total_character_count(), row.total_characters);
	}
	label->set_clip_text(true);
	EXPECT_EQ(label->get_minimum_size(), Size2(1, 10)) << "clipping keeps the height";
	// Clipping is still on here, so this checks both settings together: wrapping gives up the
	// height as well.
	label->set_autowrap(true);
	EXPECT_EQ(label->get_minimum_size(), Size2(1, 1));
}

TEST_F(LabelTest, VisibleCharactersAndPercentStepTheDrawnGlyphs) {
	label->set_size(Size2(100, 20));
	label->set_text("ab");
	// "ab" counts as 4 characters, so 0.5 reveals 2 and 0.25 reveals 1.
	label->set_percent_visible(0.5);
	EXPECT_EQ(label->get_visible_characters(), 2);
	EXPECT_EQ(glyphs(), Glyphs({ "a@0,0", "b@6,0" }));
	label->set_percent_visible(0.25);
	EXPECT_EQ(label->get_visible_characters(), 1);
	EXPECT_EQ(glyphs(), Glyphs({ "a@0,0" }));

	label->set_text("ab cd");
	EXPECT_EQ(label->get_visible_characters(), 1) << "a new text keeps the fraction: trunc(6 x 0.25)";
	// Indexed by the number of visible characters. The third step already shows "c", so the space
	// between the words takes no step.
	const Glyphs steps[] = { {}, { "a@0,0" }, { "a@0,0", "b@6,0" }, { "a@0,0", "b@6,0", "c@16,0" } };
	for (int n = 0; n < 4; n++) {
		label->set_visible_characters(n);
		EXPECT_FLOAT_EQ(label->get_percent_visible(), n / 6.0f);
		EXPECT_EQ(glyphs(), steps[n]) << n;
	}
	// One, a negative fraction and a fraction above one all end as "everything": -1 characters and
	// a fraction of exactly 1. The four glyphs are the letters, as a space draws none.
	for (float all : { 1.0f, -0.5f, 7.0f }) {
		label->set_percent_visible(all);
		EXPECT_EQ(label->get_visible_characters(), -1);
		EXPECT_EQ(label->get_percent_visible(), 1.0f);
		EXPECT_EQ(glyphs().size(), 4u);
	}
}

TEST_F(LabelTest, UppercaseShadowAndOutline) {
	label->set_size(Size2(100, 20));
	label->set_text("ab");
	label->set_uppercase(true);
	EXPECT_EQ(glyphs(), Glyphs({ "A@0,0", "B@6,0" }));
	label->set_uppercase(false);
	label->add_color_override("font_color_shadow", Color(0, 0, 0, 1));
	label->add_constant_override("shadow_offset_x", 1);
	label->add_constant_override("shadow_offset_y", 2);
	// The shadow of the whole text comes before the text itself, so no shadow covers a letter.
	EXPECT_EQ(glyphs(), Glyphs({ "a@1,2", "b@7,2", "a@0,0", "b@6,0" }));
	label->add_constant_override("shadow_as_outline", 1);
	// As an outline, each glyph is drawn four times, at plus and minus both offsets, before the
	// next glyph follows: "b" at 6 gives x = 7 and 5, y = 2 and -2.
	EXPECT_EQ(glyphs(), Glyphs({ "a@1,2", "a@-1,2", "a@1,-2", "a@-1,-2", "b@7,2", "b@5,2", "b@7,-2", "b@5,-2", "a@0,0", "b@6,0" }));
}

TEST_F(LabelTest, SettersReportAndKeepTheirRules) {
	ReportCapture reports;
	// One past the last value and one below the first. Two setters refuse each of them, which
	// makes the four reports counted below.
	for (int bad : { 4, -1 }) {
		// A value other than the first one, so that a refused call can be told from a reset to 0.
		label->set_align(Label::ALIGN_RIGHT);
		label->set_align(Label::Align(bad));
		label->set_valign(Label::VAlign(bad));
		EXPECT_EQ(label->get_align(), Label::ALIGN_RIGHT);
		EXPECT_EQ(label->get_valign(), Label::VALIGN_TOP);
	}
	ASSERT_EQ(reports.count(), 4u);
	EXPECT_NE(reports.last().error.find("Index p_align out of size (4)."), std::string::npos) << reports.last().error;

	Label *outside = memnew(Label("a\nb"));
	EXPECT_EQ(outside->get_line_count(), 1) << "outside the tree";
	EXPECT_TRUE(outside->is_ignoring_mouse());
	EXPECT_EQ(outside->get_v_size_flags(), 0);
	// It never got a parent, so the test has to delete it.
	memdelete(outside);

	// Creates the label by class name and goes through set and get, which exercises the registered
	// properties instead of the C++ setters.
	Label *made = ObjectTypeDB::instance("Label")->cast_to<Label>();
	ASSERT_NE(made, nullptr);
	made->set("text", "x y");
	made->set("max_lines_visible", 3);
	EXPECT_EQ(made->get("text"), Variant("x y"));
	EXPECT_EQ(int(made->get("max_lines_visible")), 3);
	memdelete(made);
}

// A font whose height plus spacing is 0 or less counts lines of height 1.
TEST_F(LabelTest, ADegenerateLineHeightCountsLinesOfOnePixel) {
	label->add_font_override("font", exact_font(0));
	// 0 - 3 would put the second line above the first; with the height of 1 it lands at y = 1.
	label->add_constant_override("line_spacing", -3);
	label->set_text("a\nb");
	label->set_size(Size2(100, 10));
	EXPECT_EQ(label->get_line_count(), 2);
	// Ten such lines would fit in the 10 pixels, but the count stops at the two that exist.
	EXPECT_EQ(label->get_visible_line_count(), 2);
	EXPECT_EQ(glyphs(), Glyphs({ "a@0,0", "b@0,1" }));
}

// Without any font the label lays out and draws nothing, and it lays out
// once a font is there.
TEST_F(LabelTest, WithoutAFontNothingIsLaidOutUntilOneArrives) {
	// The default theme and font are global. These references keep them alive while they are
	// replaced, and the test uses only EXPECT checks, so a failed one still reaches the lines that
	// put them back.
	Ref<Theme> saved_theme = Theme::get_default();
	Ref<Font> saved_font = Theme::get_default_font();
	Theme::set_default(Ref<Theme>(memnew(Theme)));
	Theme::set_default_font(Ref<Font>());
	Label *bare = memnew(Label);
	root()->add_child(bare);
	bare->set_text("ab cd");
	bare->set_size(Size2(50, 50));
	EXPECT_EQ(bare->get_minimum_size(), Size2());
	s->clear_calls();
	bare->notification(CanvasItem::NOTIFICATION_DRAW);
	bool drew = false;
	for (const RecordedCall &c : s->visual.rec.calls)
		drew |= c.name == "canvas_item_add_texture_rect_region";
	EXPECT_FALSE(drew);
	// The count is 1 although nothing was laid out.
	EXPECT_EQ(bare->get_visible_line_count(), 1);

	bare->add_font_override("font", exact_font());
	// 12 + 4 + 12 wide and one line high: the new font alone brings the layout, without setting
	// the text again.
	EXPECT_EQ(bare->get_minimum_size(), Size2(28, 10));
	memdelete(bare);
	Theme::set_default(saved_theme);
	Theme::set_default_font(saved_font);
}

TEST_F(LabelTest, AContainerResizeRewrapsOnce) {
	VBoxContainer *box = memnew(VBoxContainer);
	root()->add_child(box);
	// A node has one parent at a time, so it leaves the root before it joins the box.
	label->get_parent()->remove_child(label);
	box->add_child(label);
	label->set_autowrap(true);
	label->set_text("ab cd ef");
	box->set_size(Size2(30, 100));
	flush();
	EXPECT_EQ(label->get_size().x, 30);
	// "ab cd" is 28 wide and fits in 30; " ef" would make it 44.
	EXPECT_EQ(label->get_line_count(), 2);
	box->set_size(Size2(100, 100));
	flush();
	EXPECT_EQ(label->get_size().x, 100);
	EXPECT_EQ(label->get_line_count(), 1) << "the resize re-wraps";
	memdelete(box);
	// Deleting the box deleted the label with it, so the fixture's pointer must not be used again.
	label = nullptr;
}

// The same layout from scene text: a box holding an autowrapping label whose
// font (the exact advances, glyphs without a texture) is stored with it.
// Each resize of the box re-lays the label out and redraws it once.
TEST_F(LabelTest, ALabelLoadedFromASceneRewrapsOnceAtEachResize) {
	TempFolder tmp("tarvo-label-scene");
	tmp.make_dir("project");
	TestGlobals globals(tmp.str("project"));
	// Nine integers per character, the code first and the advance last: 6 for the letters "a" to
	// "f" that the text uses, 4 for the space (32). The space closes the list, without a trailing
	// comma.
	std::string chars;
	for (char c = 'a'; c <= 'f'; c++)
		chars += std::to_string(int(c)) + ", -1, 0, 0, 6, 10, 0, 0, 6, ";
	chars += "32, -1, 0, 0, 0, 0, 0, 0, 4";
	tmp.write("project/label.tscn",
	        "[kx_scene load_steps=2 format=1]\n\n"
	        "[sub_resource type=\"BitmapFont\" id=1]\n\n"
	        "chars = IntArray( " +
	                chars + " )\nheight = 10.0\nascent = 8.0\n\n"
	                        "[node name=\"Box\" type=\"VBoxContainer\"]\n\n"
	                        "margin/right = 30.0\nmargin/bottom = 100.0\n\n"
	                        "[node name=\"Text\" type=\"Label\" parent=\".\"]\n\n"
	                        "custom_fonts/font = SubResource( 1 )\n"
	                        "custom_constants/line_spacing = 2\n"
	                        "text = \"ab cd ef\"\nautowrap = true\n");
	ReportCapture reports;
	Ref<PackedScene> scene = ResourceLoader::load("res://label.tscn", "", true);
	ASSERT_TRUE(scene.is_valid());
	Node *made = scene->instance(false);
	ASSERT_NE(made, nullptr);
	Control *box = made->cast_to<Control>();
	Label *text = made->get_node(NodePath("Text"))->cast_to<Label>();
	ASSERT_NE(text, nullptr);
	EXPECT_TRUE(text->has_autowrap());
	root()->add_child(box);
	flush();
	EXPECT_EQ(text->get_size().x, 30);
	EXPECT_EQ(text->get_line_count(), 2) << "\"ab cd\" is 28 wide, \"ab cd ef\" 44";

	// Each width differs from the one before it, starting from the 30 of the scene, so every row
	// is a real resize. At 18 no two words fit together, as "ab cd" needs 28.
	const struct {
		float width;
		int lines;
	} rows[] = { { 100, 1 }, { 18, 3 }, { 45, 1 }, { 44, 2 } }; // a line as wide as the label wraps
	for (const auto &row : rows) {
		SCOPED_TRACE(row.width);
		// Drops the calls of the previous row, so that the count below covers this resize alone.
		s->clear_calls();
		box->set_size(Size2(row.width, 100));
		flush(); // the box sorts its children, resizing the label
		EXPECT_EQ(text->get_size().x, row.width);
		// Asked before get_line_count, so that a layout done by that call could not hide a stale
		// cache.
		EXPECT_FALSE(text->is_cache_dirty()) << "the redraw laid it out again";
		EXPECT_EQ(text->get_line_count(), row.lines);
		// Each clear of the label's own canvas item counts as one redraw; a second one would mean
		// that the resize drew it twice.
		int redraws = 0;
		for (const RecordedCall &c : s->visual.rec.calls)
			redraws += c.name == "canvas_item_clear" && RID(c.args[0]) == text->get_canvas_item();
		EXPECT_EQ(redraws, 1);
	}
	EXPECT_TRUE(reports.empty()) << reports.last().error;
	// The same node as box, so the label inside goes with it.
	memdelete(made);
}

} // namespace
