// Style boxes against the recording visual server: the margins and their
// fallbacks for every kind, the flat box's rings for a table of rectangles
// and borders (exact blended colours, saturated coordinates, a clamped
// border), the nine-patch command with expand margins, the changes each
// setter tells, the image mask's hits, and the stored forms through .tres.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "scene/register_scene_types.h"
#include "scene/resources/style_box.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/scene/resources/signal_tally.h"
#include "tests/scene/resources/texture_calls.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace {

// Fed into rectangles and points below, to check that conversion to whole coordinates gives a
// settled result for it.
const float NaN = std::numeric_limits<float>::quiet_NaN();

/* A texture of a fixed size whose RID the test names. */
class FixedTexture : public Texture {
	OBJ_TYPE(FixedTexture, Texture);

public:
	// Filled in by the fixture's texture(), so that the recorded draw call can be recognised by
	// this RID.
	RID rid;
	int get_width() const override { return 32; }
	int get_height() const override { return 32; }
	RID get_rid() const override { return rid; }
	bool has_alpha() const override { return false; }
	void set_flags(uint32_t p_flags) override { (void)p_flags; }
	uint32_t get_flags() const override { return 0; }
};

// Shared ground of the tests: style boxes draw onto a made-up canvas item, the visual server
// records the commands, and calls turns them into text in which known RIDs appear as short names.
class StyleBoxTest : public testing::Test {
protected:
	TextureCalls calls;
	RID canvas_item;
	// Owned by the fixture: made in SetUp and deleted in TearDown. A test may have it watch
	// several boxes in turn, and take() then reads the changes seen since the last take.
	SignalTally *counter = nullptr;

	void SetUp() override {
		register_scene_types();
		ObjectTypeDB::register_type<SignalTally>();
		counter = memnew(SignalTally);
		// The RID comes from the recorder, and the record is cleared afterwards, so a test's first
		// take() holds only what the test itself drew.
		canvas_item = scene_servers()->visual.rec.create("test_canvas_item");
		calls.names[canvas_item] = "C";
		scene_servers()->clear_calls();
	}
	void TearDown() override {
		memdelete(counter);
		scene_servers()->clear_calls();
	}

	// Makes a 32 x 32 texture that shows as T in the recorded text. It also clears the record, so
	// commands drawn earlier must be taken before calling it.
	Ref<FixedTexture> texture() {
		Ref<FixedTexture> t = memnew(FixedTexture);
		t->rid = scene_servers()->visual.rec.create("test_texture");
		calls.names[t->rid] = "T";
		scene_servers()->clear_calls();
		return t;
	}
};

} // namespace

// Runs one set of checks over all four kinds. A side without a default margin of its own uses the
// kind's margin: the border size for the flat box, the margin size for the textured one, and 0 for
// the other two.
TEST_F(StyleBoxTest, MarginsFallBackToEachKindsOwn) {
	Ref<StyleBoxEmpty> empty = memnew(StyleBoxEmpty);
	Ref<StyleBoxFlat> flat = memnew(StyleBoxFlat);
	Ref<StyleBoxTexture> textured = memnew(StyleBoxTexture);
	Ref<StyleBoxImageMask> mask = memnew(StyleBoxImageMask);
	flat->set_border_size(3);
	// Gives left 1, top 2, right 3 and bottom 4, all different, so that a mixed-up side changes
	// the sums: the minimum size is (1 + 3, 2 + 4) and the offset (1, 2).
	for (int side = 0; side < 4; side++)
		textured->set_margin_size((Margin)side, 1.0f + side);

	struct Row {
		// A plain pointer; the Refs above keep the boxes alive while the rows are in use.
		StyleBox *box;
		Vector2 minimum, offset;
	} rows[] = {
		{ empty.ptr(), Vector2(0, 0), Vector2(0, 0) },
		{ flat.ptr(), Vector2(6, 6), Vector2(3, 3) },
		{ textured.ptr(), Vector2(1 + 3, 2 + 4), Vector2(1, 2) },
		{ mask.ptr(), Vector2(0, 0), Vector2(0, 0) },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.box->get_type().utf8().get_data());
		// The stored default is -1 for "not set", and stays so even where get_margin would answer
		// with the kind's own margin.
		for (int side = 0; side < 4; side++)
			EXPECT_EQ(row.box->get_default_margin((Margin)side), -1);
		EXPECT_EQ(row.box->get_minimum_size(), row.minimum);
		EXPECT_EQ(row.box->get_offset(), row.offset);
		// The image mask is let through here because without an image it hits nothing, which is
		// checked after the loop.
		EXPECT_TRUE(row.box->test_mask(Point2(1, 1), Rect2(0, 0, 4, 4)) || row.box == mask.ptr());
		// Zero for the textured box too, as it has no texture yet to take a size from.
		EXPECT_EQ(row.box->get_center_size(), Vector2());
		EXPECT_EQ(row.box->get_save_type(), "StyleBox");
		EXPECT_EQ(row.box->get_base_extension(), "sbx");

		// An explicit 0 wins over the kind's margin; a negative one falls back.
		row.box->set_default_margin(MARGIN_LEFT, 0);
		EXPECT_EQ(row.box->get_margin(MARGIN_LEFT), 0);
		row.box->set_default_margin(MARGIN_LEFT, 10);
		// Only the left share is replaced. For the flat box the width goes from 6 to 6 + 10 - 3 =
		// 13, for the textured one from 4 to 4 + 10 - 1 = 13.
		EXPECT_EQ(row.box->get_minimum_size(), row.minimum + Vector2(10 - row.offset.x, 0));
		EXPECT_EQ(row.box->get_offset(), Vector2(10, row.offset.y));
		// Any negative value counts as not set, not just the initial -1.
		row.box->set_default_margin(MARGIN_LEFT, -5);
		EXPECT_EQ(row.box->get_offset(), row.offset);
	}
	EXPECT_FALSE(mask->test_mask(Point2(1, 1), Rect2(0, 0, 4, 4))); // no image

	// The kinds' registration records the family's extension, and the font's
	// and theme's their own.
	const std::pair<const char *, const char *> owners[] = { { "StyleBox", "sbx" }, { "BitmapFont", "fnt" }, { "Theme", "thm" } };
	for (const auto &owner : owners) {
		List<String> extensions;
		ObjectTypeDB::get_extensions_for_type(owner.first, &extensions);
		// Searches the whole list instead of comparing it, since a type may report other
		// extensions besides its own.
		bool found = false;
		for (const List<String>::Element *E = extensions.front(); E; E = E->next())
			found = found || E->get() == owner.second;
		EXPECT_TRUE(found) << owner.first;
	}
}

// Passes a side just below, just above and far above the valid range to each accessor that takes
// one. Setters must leave the box alone and getters must answer 0, with one report a call.
TEST_F(StyleBoxTest, SidesOutsideTheFourAreReportedAndTouchNothing) {
	Ref<StyleBoxTexture> textured = memnew(StyleBoxTexture);
	Ref<StyleBoxImageMask> mask = memnew(StyleBoxImageMask);
	counter->watch(textured.ptr());
	ReportCapture reports;
	for (int side : { -1, 4, 1 << 30 }) {
		SCOPED_TRACE(side);
		Margin m = (Margin)side;
		// The nine calls from here on match the nine messages below in order: five for p_margin,
		// then two on the textured box and two on the mask for p_expand_margin. get_margin reports
		// once, so it does not go on to the kind's own margin with a bad side.
		textured->set_default_margin(m, 7);
		EXPECT_EQ(textured->get_default_margin(m), 0);
		EXPECT_EQ(textured->get_margin(m), 0);
		textured->set_margin_size(m, 7);
		EXPECT_EQ(textured->get_margin_size(m), 0);
		textured->set_expand_margin_size(m, 7);
		EXPECT_EQ(textured->get_expand_margin_size(m), 0);
		mask->set_expand_margin_size(m, 7);
		EXPECT_EQ(mask->get_expand_margin_size(m), 0);
		EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Index p_margin out of size (4).", "Index p_margin out of size (4).", "Index p_margin out of size (4).", "Index p_margin out of size (4).", "Index p_margin out of size (4).", "Index p_expand_margin out of size (4).", "Index p_expand_margin out of size (4).", "Index p_expand_margin out of size (4).", "Index p_expand_margin out of size (4)." }));
		// Starts the next side with an empty list, as the comparison above covers all texts
		// captured so far.
		reports.clear();
	}
	// A refused setter must not announce a change either.
	EXPECT_EQ(counter->take(), 0);
	for (int side = 0; side < 4; side++) {
		EXPECT_EQ(textured->get_default_margin((Margin)side), -1);
		EXPECT_EQ(textured->get_margin_size((Margin)side), 0);
		EXPECT_EQ(textured->get_expand_margin_size((Margin)side), 0);
		EXPECT_EQ(mask->get_expand_margin_size((Margin)side), 0);
	}
}

TEST_F(StyleBoxTest, FlatBoxDrawsItsRingsThenTheCentre) {
	// The light colour is half transparent, so the blended rows can show that a ring keeps its
	// border colour's alpha while red, green and blue move toward the background.
	const std::string light = "#1,1,1,0.5", dark = "#0,0,0,1", bg = "#0.5,0.5,0.5,1";
	// Builds the text the recorder gives for one rectangle drawn on the canvas item C.
	auto rect = [](const char *p_rect, const std::string &p_color) { return std::string("canvas_item_add_rect: C ") + p_rect + " " + p_color; };
	struct Row {
		// A ring is four one-pixel strips, sent as bottom, right, top, left, from the outside in,
		// with the centre last. For 10 x 6 and one ring these are (0 5 10 1), (9 0 1 6), (0 0 10
		// 1) and (0 0 1 6), leaving (1 1 8 4). Nothing is skipped when rings outgrow the box:
		// sizes turn zero or negative and are sent as they are.
		const char *what;
		Rect2 rect;
		// With blending, ring i of n takes (n - i) / n of the border colour and i / n of the
		// background. Of three rings the second has i = 1: dark becomes 0.5 / 3 = 0.166667 and
		// light 2 / 3 + 0.5 / 3 = 0.833333. The outermost ring keeps the pure colour.
		int border;
		bool blend, center;
		std::vector<std::string> expected;
	} rows[] = {
		{ "no border", Rect2(0, 0, 10, 6), 0, true, true, { rect("(0 0 10 6)", bg) } },
		{ "no border, no centre", Rect2(0, 0, 10, 6), 0, true, false, {} },
		{ "one ring", Rect2(0, 0, 10, 6), 1, false, true,
		        { rect("(0 5 10 1)", dark), rect("(9 0 1 6)", dark), rect("(0 0 10 1)", light), rect("(0 0 1 6)", light), rect("(1 1 8 4)", bg) } },
		{ "zero size", Rect2(0, 0, 0, 0), 1, false, true,
		        { rect("(0 -1 0 1)", dark), rect("(-1 0 1 0)", dark), rect("(0 0 0 1)", light), rect("(0 0 1 0)", light), rect("(1 1 -2 -2)", bg) } },
		{ "negative size", Rect2(5, 5, -4, -2), 0, true, true, { rect("(5 5 -4 -2)", bg) } },
		{ "fractions truncate", Rect2(10.7, 20.2, 30.9, 40.5), 0, true, true, { rect("(10 20 30 40)", bg) } },
		{ "negative fractions truncate toward zero", Rect2(-1.5, -2.7, 3.9, 2.2), 0, true, true, { rect("(-1 -2 3 2)", bg) } },
		{ "NaN and huge saturate", Rect2(NaN, 1e30, -1e30, 5), 0, true, true, { rect("(0 2.14748e+09 -2.14748e+09 5)", bg) } },
		{ "two blended rings", Rect2(0, 0, 6, 6), 2, true, false,
		        { rect("(0 5 6 1)", dark), rect("(5 0 1 6)", dark), rect("(0 0 6 1)", light), rect("(0 0 1 6)", light),
		                rect("(1 4 4 1)", "#0.25,0.25,0.25,1"), rect("(4 1 1 4)", "#0.25,0.25,0.25,1"), rect("(1 1 4 1)", "#0.75,0.75,0.75,0.5"), rect("(1 1 1 4)", "#0.75,0.75,0.75,0.5") } },
		{ "three blended rings", Rect2(0, 0, 8, 8), 3, true, true,
		        { rect("(0 7 8 1)", dark), rect("(7 0 1 8)", dark), rect("(0 0 8 1)", light), rect("(0 0 1 8)", light),
		                rect("(1 6 6 1)", "#0.166667,0.166667,0.166667,1"), rect("(6 1 1 6)", "#0.166667,0.166667,0.166667,1"),
		                rect("(1 1 6 1)", "#0.833333,0.833333,0.833333,0.5"), rect("(1 1 1 6)", "#0.833333,0.833333,0.833333,0.5"),
		                rect("(2 5 4 1)", "#0.333333,0.333333,0.333333,1"), rect("(5 2 1 4)", "#0.333333,0.333333,0.333333,1"),
		                rect("(2 2 4 1)", "#0.666667,0.666667,0.666667,0.5"), rect("(2 2 1 4)", "#0.666667,0.666667,0.666667,0.5"),
		                rect("(3 3 2 2)", bg) } },
		{ "three rings without blend", Rect2(0, 0, 8, 8), 3, false, false,
		        { rect("(0 7 8 1)", dark), rect("(7 0 1 8)", dark), rect("(0 0 8 1)", light), rect("(0 0 1 8)", light),
		                rect("(1 6 6 1)", dark), rect("(6 1 1 6)", dark), rect("(1 1 6 1)", light), rect("(1 1 1 6)", light),
		                rect("(2 5 4 1)", dark), rect("(5 2 1 4)", dark), rect("(2 2 4 1)", light), rect("(2 2 1 4)", light) } },
		{ "rings past the centre", Rect2(0, 0, 2, 2), 2, false, true,
		        { rect("(0 1 2 1)", dark), rect("(1 0 1 2)", dark), rect("(0 0 2 1)", light), rect("(0 0 1 2)", light),
		                rect("(1 0 0 1)", dark), rect("(0 1 1 0)", dark), rect("(1 1 0 1)", light), rect("(1 1 1 0)", light), rect("(2 2 -2 -2)", bg) } },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		// A new box for every row, so no setting carries over from the row before.
		Ref<StyleBoxFlat> flat = memnew(StyleBoxFlat);
		flat->set_light_color(Color(1, 1, 1, 0.5));
		flat->set_dark_color(Color(0, 0, 0, 1));
		flat->set_bg_color(Color(0.5, 0.5, 0.5, 1));
		flat->set_border_size(row.border);
		flat->set_border_blend(row.blend);
		flat->set_draw_center(row.center);
		flat->draw(canvas_item, row.rect);
		EXPECT_EQ(calls.take(), row.expected);
	}

	// The default colours, and the blend exact in single precision.
	Ref<StyleBoxFlat> flat = memnew(StyleBoxFlat);
	flat->draw(canvas_item, Rect2(0, 0, 10, 6));
	// Argument 2 of the command is the colour, after the canvas item and the rectangle. It is read
	// before take(), which empties the record.
	EXPECT_EQ(scene_servers()->visual.rec.last().args[2].operator Color(), Color(0.6f, 0.6f, 0.6f, 1));
	calls.take();
	flat->set_light_color(Color(1, 1, 1, 1));
	flat->set_bg_color(Color(0, 0, 0, 1));
	flat->set_border_size(4);
	flat->draw(canvas_item, Rect2(0, 0, 10, 10));
	const std::vector<RecordedCall> &recorded = scene_servers()->visual.rec.calls;
	// Four rings of four strips and the centre: 4 * 4 + 1 = 17. The record is read directly here
	// because the text form would round the colours.
	ASSERT_EQ(recorded.size(), 17u);
	for (int ring = 0; ring < 4; ring++) {
		// White fades to black over four rings as 1, 0.75, 0.5, 0.25, values a float holds
		// exactly, so plain equality is a fair test. Within a ring, index 2 is the top strip in
		// the light colour and index 1 the right strip in the dark one.
		float c = (4 - ring) * 0.25f;
		EXPECT_EQ(recorded[ring * 4 + 2].args[2].operator Color(), Color(c, c, c, 1)) << ring;
		EXPECT_EQ(recorded[ring * 4 + 1].args[2].operator Color(), Color(c * 0.8f, c * 0.8f, c * 0.8f, 1)) << ring; // dark 0.8 blends the same way
	}
	calls.take();
}

TEST_F(StyleBoxTest, FlatBorderPastItsRangeIsDrawnAtIt) {
	Ref<StyleBoxFlat> flat = memnew(StyleBoxFlat);
	flat->set_border_size(0x7fffffff);
	// The setter stores the value untouched; the limit applies only while drawing.
	EXPECT_EQ(flat->get_border_size(), 0x7fffffff);
	ReportCapture reports;
	flat->draw(canvas_item, Rect2(0, 0, 10, 10));
	// One warning for the whole draw, not one for each ring left out.
	EXPECT_EQ(reports.count(), 1u);
	EXPECT_EQ(reports.last().type, ERR_HANDLER_WARNING);
	const std::vector<RecordedCall> &recorded = scene_servers()->visual.rec.calls;
	ASSERT_EQ(recorded.size(), 4u * StyleBoxFlat::MAX_BORDER_SIZE + 1);
	// The centre shows how many rings were drawn: 4096 pixels in from every side of a 10 x 10 box
	// gives a size of 10 - 2 * 4096.
	EXPECT_EQ(recorded.back().args[1].operator Rect2(), Rect2(4096, 4096, 10 - 8192, 10 - 8192));
	// Empties the record, so the comparison below sees only the second draw.
	calls.take();

	flat->set_border_size(-3); // no rings at all
	flat->draw(canvas_item, Rect2(0, 0, 10, 10));
	// The centre covers the full rectangle: a negative border does not push it outward by 3.
	EXPECT_EQ(calls.take(), (std::vector<std::string>{ "canvas_item_add_rect: C (0 0 10 10) #0.6,0.6,0.6,1" }));
}

// Follows the one command a textured box sends: rectangle grown by the expand margins, source
// region, texture, the two margin pairs, the centre flag and the modulate colour.
TEST_F(StyleBoxTest, TextureBoxSendsOneNinePatchCommand) {
	Ref<StyleBoxTexture> box = memnew(StyleBoxTexture);
	box->draw(canvas_item, Rect2(10, 20, 100, 50));
	EXPECT_EQ(calls.take(), std::vector<std::string>{}); // no texture, nothing drawn
	EXPECT_EQ(box->get_center_size(), Vector2());

	box->set_texture(texture());
	for (int side = 0; side < 4; side++)
		box->set_margin_size((Margin)side, 4);
	EXPECT_EQ(box->get_minimum_size(), Vector2(8, 8));
	// The centre is the texture less the minimum size: 32 - (4 + 4) = 24 each way.
	EXPECT_EQ(box->get_center_size(), Vector2(24, 24));
	box->set_default_margin(MARGIN_LEFT, 10);
	// The default margin takes the place of the left 4 in the minimum size, so the width left is
	// 32 - (10 + 4) = 18. The nine-patch margins in the commands below remain 4, as they come from
	// the margin sizes alone.
	EXPECT_EQ(box->get_center_size(), Vector2(18, 24));

	struct Row {
		// Moves each edge outward. With 2, 3, 4, 5 the rectangle (10 20 100 50) starts at (10 - 2,
		// 20 - 3) and measures (100 + 2 + 4, 50 + 3 + 5), that is (8 17 106 58). Fractions are
		// kept, unlike in the flat box: 0.5 on the left gives 9.5 and 100.5.
		float expand[4]; // left, top, right, bottom
		// An empty region is passed on as it stands and not replaced by the texture's size.
		Rect2 region;
		bool center;
		Color modulate;
		std::string expected;
	} rows[] = {
		{ { 0, 0, 0, 0 }, Rect2(), true, Color(1, 1, 1, 1), "(10 20 100 50) (0 0 0 0) T (4 4) (4 4) true #1,1,1,1" },
		{ { 2, 3, 4, 5 }, Rect2(), true, Color(1, 1, 1, 1), "(8 17 106 58) (0 0 0 0) T (4 4) (4 4) true #1,1,1,1" },
		{ { 0.5, 0, 0, 0 }, Rect2(1, 2, 3, 4), false, Color(1, 0, 0, 0.5), "(9.5 20 100.5 50) (1 2 3 4) T (4 4) (4 4) false #1,0,0,0.5" },
	};
	for (const Row &row : rows) {
		for (int side = 0; side < 4; side++)
			box->set_expand_margin_size((Margin)side, row.expand[side]);
		box->set_region_rect(row.region);
		box->set_draw_center(row.center);
		box->set_modulate(row.modulate);
		box->draw(canvas_item, Rect2(10, 20, 100, 50));
		EXPECT_EQ(calls.take(), std::vector<std::string>{ "canvas_item_add_style_box: C " + row.expected });
	}

	// The nine-patch margins go in left/top and right/bottom pairs.
	box->set_margin_size(MARGIN_LEFT, 1);
	box->set_margin_size(MARGIN_TOP, 2);
	box->set_margin_size(MARGIN_RIGHT, 3);
	box->set_margin_size(MARGIN_BOTTOM, 5);
	// The box still has the last row's settings, which is why the expected text shows the half
	// pixel on the left, the region (1 2 3 4), no centre and the red tint.
	box->draw(canvas_item, Rect2(0, 0, 10, 10));
	EXPECT_EQ(calls.take(), std::vector<std::string>{ "canvas_item_add_style_box: C (-0.5 0 10.5 10) (1 2 3 4) T (1 2) (3 5) false #1,0,0,0.5" });
}

// The setters fall into three groups: texture, modulate and region announce only a real change,
// the other textured and flat setters announce every call, and the image mask's setters announce
// nothing.
TEST_F(StyleBoxTest, SettersTellTheirChanges) {
	Ref<StyleBoxTexture> box = memnew(StyleBoxTexture);
	SignalTally *texture_changed = memnew(SignalTally);
	counter->watch(box.ptr());
	// A second tally for the separate signal, so that a change of texture can be seen to send
	// both, once each.
	texture_changed->watch(box.ptr(), "texture_changed");

	box->set_texture(Ref<Texture>()); // none held: nothing changes
	EXPECT_EQ(counter->take() + texture_changed->take(), 0);
	Ref<FixedTexture> t = texture();
	box->set_texture(t);
	// Setting the same texture again is silent, so both tallies below stand at 1 and not 2.
	box->set_texture(t);
	EXPECT_EQ(counter->take(), 1);
	EXPECT_EQ(texture_changed->take(), 1);
	box->set_texture(Ref<Resource>(memnew(StyleBoxEmpty))); // not a texture: cleared
	EXPECT_TRUE(box->get_texture().is_null());
	EXPECT_EQ(counter->take(), 1);
	EXPECT_EQ(texture_changed->take(), 1);

	// Both values equal what a new box already holds, so neither call is a change.
	box->set_modulate(Color(1, 1, 1, 1));
	box->set_region_rect(Rect2());
	EXPECT_EQ(counter->take(), 0);
	box->set_modulate(Color(1, 1, 1, 0.5));
	box->set_region_rect(Rect2(0, 0, 1, 1));
	EXPECT_EQ(counter->take(), 2);
	for (int i = 0; i < 2; i++) { // every call, also with the same value
		box->set_draw_center(true);
		box->set_margin_size(MARGIN_TOP, 2);
		box->set_expand_margin_size(MARGIN_TOP, 2);
		box->set_default_margin(MARGIN_TOP, 2);
	}
	// Two rounds of four setters. The second round repeats the same values and still counts.
	EXPECT_EQ(counter->take(), 8);
	memdelete(texture_changed);

	Ref<StyleBoxFlat> flat = memnew(StyleBoxFlat);
	counter->watch(flat.ptr());
	// Writes back the colour just read, so the six signals counted below cannot depend on the
	// value being new.
	flat->set_bg_color(flat->get_bg_color());
	flat->set_light_color(flat->get_light_color());
	flat->set_dark_color(flat->get_dark_color());
	flat->set_border_size(0);
	flat->set_border_blend(true);
	flat->set_draw_center(true);
	EXPECT_EQ(counter->take(), 6);

	Ref<StyleBoxImageMask> mask = memnew(StyleBoxImageMask);
	// The tally goes on watching the earlier boxes, but nothing below touches them, so the 0
	// speaks for the mask alone.
	counter->watch(mask.ptr());
	mask->set_image(Image(2, 2, false, Image::FORMAT_RGB));
	mask->set_expand(false);
	mask->set_expand_margin_size(MARGIN_LEFT, 1);
	EXPECT_EQ(counter->take(), 0);
}

namespace {

/* A w x h mask whose pixel (x, y) is white when p_white says so. */
template <class F>
Image mask_image(int p_width, int p_height, F p_white) {
	// Both kinds of pixel are opaque and differ only in colour, so a hit depends on brightness
	// alone.
	Image image(p_width, p_height, false, Image::FORMAT_RGBA);
	for (int y = 0; y < p_height; y++) {
		for (int x = 0; x < p_width; x++)
			image.put_pixel(x, y, p_white(x, y) ? Color(1, 1, 1, 1) : Color(0, 0, 0, 1));
	}
	return image;
}

} // namespace

// Sends points through the mapping from box to image and checks which pixel answers. Each image is
// white in one known place, so a hit or a miss tells the column reached.
TEST_F(StyleBoxTest, ImageMaskHitsTheMappedPixel) {
	// Left half white: a hit tells column < 2 (of 4).
	Image halves = mask_image(4, 4, [](int x, int) { return x < 2; });
	// Only column 5 (of 10) white.
	Image column5 = mask_image(10, 1, [](int x, int) { return x == 5; });
	// Only pixel (2, 1) white.
	Image dot = mask_image(4, 4, [](int x, int y) { return x == 2 && y == 1; });
	Image empty;

	struct Row {
		const char *what;
		const Image *image;
		// When true the image is stretched over the rectangle: a box 8 wide over 4 columns puts x
		// = 1 at 1 * 4 / 8 = 0 and x = 5 at column 2. When false the pixel is the point less the
		// rectangle's position: (12, 11) - (10, 10) = (2, 1).
		bool expand;
		// Bands at the sides that are not stretched. With 2 and 2 on a 10-column image in a box 20
		// wide, the middle 6 columns spread over 16 pixels: x = 10 gives 2 + (10 - 2) * 6 / 16 =
		// 5. In the right band the column counts back from the image's end: x = 19 is 1 from the
		// edge, so 10 - 1 = 9.
		float left, right;
		Point2 point;
		Rect2 rect;
		// A point outside the rectangle clamps to the nearest column when stretched, and a NaN
		// point lands on pixel 0, so both can hit. Unscaled, a point beyond the image is a plain
		// miss.
		bool hit;
		// Null where no report is expected. A band wider than the image leads to a column outside
		// it: in a 4-column image, left 10 with x = 5 asks for column 5, and right 10 with x = 15
		// asks for 4 - 5 = -1. Both are reported by the pixel read and count as a miss.
		const char *report;
	} rows[] = {
		{ "empty image", &empty, true, 0, 0, Point2(1, 1), Rect2(0, 0, 8, 8), false, nullptr },
		{ "rect under a pixel wide", &halves, true, 0, 0, Point2(0.2, 1), Rect2(0, 0, 0.5, 8), false, nullptr },
		{ "NaN rect", &halves, true, 0, 0, Point2(1, 1), Rect2(0, 0, NaN, 8), false, nullptr },
		{ "stretched, column 0", &halves, true, 0, 0, Point2(1, 1), Rect2(0, 0, 8, 8), true, nullptr },
		{ "stretched, column 2", &halves, true, 0, 0, Point2(5, 1), Rect2(0, 0, 8, 8), false, nullptr },
		{ "before the rect clamps to column 0", &halves, true, 0, 0, Point2(-3, 1), Rect2(0, 0, 8, 8), true, nullptr },
		{ "past the rect clamps to the last column", &halves, true, 0, 0, Point2(8, 1), Rect2(0, 0, 8, 8), false, nullptr },
		{ "left band: column 1", &column5, true, 2, 2, Point2(1, 0), Rect2(0, 0, 20, 1), false, nullptr },
		{ "centre: 2 + 3 * 6 / 16 = 3", &column5, true, 2, 2, Point2(5, 0), Rect2(0, 0, 20, 1), false, nullptr },
		{ "centre: 2 + 8 * 6 / 16 = 5", &column5, true, 2, 2, Point2(10, 0), Rect2(0, 0, 20, 1), true, nullptr },
		{ "right band: 10 - 1 = 9", &column5, true, 2, 2, Point2(19, 0), Rect2(0, 0, 20, 1), false, nullptr },
		{ "unscaled", &dot, false, 0, 0, Point2(12, 11), Rect2(10, 10, 100, 100), true, nullptr },
		{ "unscaled past the image", &dot, false, 0, 0, Point2(50, 50), Rect2(10, 10, 100, 100), false, nullptr },
		{ "band wider than the image", &halves, true, 10, 0, Point2(5, 1), Rect2(0, 0, 20, 20), false, "Index p_x out of size (w)." },
		{ "right band wider than the image", &halves, true, 0, 10, Point2(15, 1), Rect2(0, 0, 20, 20), false, "Index p_x out of size (w)." },
		{ "NaN point", &halves, true, 0, 0, Point2(NaN, NaN), Rect2(0, 0, 8, 8), true, nullptr },
		{ "huge point", &halves, false, 0, 0, Point2(3e38, -3e38), Rect2(0, 0, 8, 8), false, nullptr },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		Ref<StyleBoxImageMask> mask = memnew(StyleBoxImageMask);
		mask->set_image(*row.image);
		mask->set_expand(row.expand);
		mask->set_expand_margin_size(MARGIN_LEFT, row.left);
		mask->set_expand_margin_size(MARGIN_RIGHT, row.right);
		// Made anew in each row, after the mask is set up, so it holds only what test_mask
		// reports.
		ReportCapture reports;
		EXPECT_EQ(mask->test_mask(row.point, row.rect), row.hit);
		EXPECT_EQ(reports.texts(), row.report ? std::vector<std::string>{ row.report } : std::vector<std::string>{});
	}

	// Grey just under half is no hit, pure red (grey 1/3) neither; alpha plays no part.
	struct Pixel {
		// The threshold lies at one half of the average of red, green and blue: 127 / 255 is about
		// 0.498 and misses, 128 / 255 about 0.502 and hits.
		Color color;
		bool hit;
	} pixels[] = { { Color(127 / 255.0f, 127 / 255.0f, 127 / 255.0f, 1), false }, { Color(128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1), true }, { Color(1, 0, 0, 1), false }, { Color(1, 1, 1, 0), true } };
	for (const Pixel &p : pixels) {
		// With a single pixel and a 1 x 1 rectangle the mapping has no choice of pixel, so only
		// the colour decides.
		Image one(1, 1, false, Image::FORMAT_RGBA);
		one.put_pixel(0, 0, p.color);
		Ref<StyleBoxImageMask> mask = memnew(StyleBoxImageMask);
		mask->set_image(one);
		EXPECT_EQ(mask->test_mask(Point2(0, 0), Rect2(0, 0, 1, 1)), p.hit) << p.color.r << "," << p.color.a;
	}
}

// Saves one box of each kind that has settings, then loads it into a second object and compares.
// The text is also searched for stored names, since files already written depend on them.
TEST_F(StyleBoxTest, StoredFormsRoundTripThroughTres) {
	TempFolder tmp;
	tmp.make_dir("project");
	TestGlobals globals(tmp.str("project"));

	Ref<StyleBoxFlat> flat = memnew(StyleBoxFlat);
	flat->set_border_size(3);
	flat->set_draw_center(false);
	flat->set_default_margin(MARGIN_BOTTOM, 6);
	ASSERT_EQ(ResourceSaver::save("res://flat.tres", flat), OK);
	std::string text = tmp.read("project/flat.tres");
	// The stored name differs from the accessor's: set_draw_center is written as draw_bg.
	EXPECT_NE(text.find("draw_bg = false"), std::string::npos) << text;
	EXPECT_NE(text.find("content_margin/bottom = 6"), std::string::npos) << text;
	// The last argument asks for a load that bypasses the cache, so the checks see what the file
	// says and not an object kept in memory.
	Ref<StyleBoxFlat> flat_back = ResourceLoader::load("res://flat.tres", "", true);
	ASSERT_TRUE(flat_back.is_valid());
	EXPECT_EQ(flat_back->get_border_size(), 3);
	EXPECT_FALSE(flat_back->get_draw_center());
	EXPECT_EQ(flat_back->get_default_margin(MARGIN_BOTTOM), 6);
	// A side never set comes back as not set, so loading does not turn the fallback into an
	// explicit margin.
	EXPECT_EQ(flat_back->get_default_margin(MARGIN_TOP), -1);

	Ref<StyleBoxTexture> box = memnew(StyleBoxTexture);
	box->set_margin_size(MARGIN_RIGHT, 5);
	box->set_expand_margin_size(MARGIN_TOP, 2);
	box->set_modulate(Color(1, 0, 0, 1));
	ASSERT_EQ(ResourceSaver::save("res://box.tres", box), OK);
	text = tmp.read("project/box.tres");
	EXPECT_EQ(text.find("region_rect"), std::string::npos) << text; // all zero: left out
	Ref<StyleBoxTexture> box_back = ResourceLoader::load("res://box.tres", "", true);
	ASSERT_TRUE(box_back.is_valid());
	// One value of each sort is compared: a margin, an expand margin and the tint, with different
	// sides and numbers so that swapped properties would show.
	EXPECT_EQ(box_back->get_margin_size(MARGIN_RIGHT), 5);
	EXPECT_EQ(box_back->get_expand_margin_size(MARGIN_TOP), 2);
	EXPECT_EQ(box_back->get_modulate(), Color(1, 0, 0, 1));

	Ref<StyleBoxImageMask> mask = memnew(StyleBoxImageMask);
	// White only in the right column. With stretching off and a rectangle at the origin, points
	// equal pixel coordinates, so the two hits checked below tell whether the image itself
	// survived the trip.
	mask->set_image(mask_image(2, 2, [](int x, int) { return x == 1; }));
	mask->set_expand(false);
	ASSERT_EQ(ResourceSaver::save("res://mask.tres", mask), OK);
	Ref<StyleBoxImageMask> mask_back = ResourceLoader::load("res://mask.tres", "", true);
	ASSERT_TRUE(mask_back.is_valid());
	EXPECT_FALSE(mask_back->get_expand());
	EXPECT_TRUE(mask_back->test_mask(Point2(1, 0), Rect2(0, 0, 2, 2)));
	EXPECT_FALSE(mask_back->test_mask(Point2(0, 0), Rect2(0, 0, 2, 2)));
}
