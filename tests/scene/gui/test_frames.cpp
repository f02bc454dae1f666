// The picture controls: TextureFrame's seven stretch modes, ColorFrame's
// fill, Patch9Frame's style-box command, margins and texture signal, and
// the separators' theme-driven size and line, read from the commands the
// recording visual server keeps.
#include "scene/gui/color_rect.h"
#include "scene/gui/patch_9_frame.h"
#include "scene/gui/separator.h"
#include "scene/gui/texture_frame.h"

#include <string>
#include <vector>

#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "tests/scene/gui/control_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// A size of zero leaves the texture without an image, which is how the rows get a texture that is
// set but empty, as opposed to none at all.
Ref<ImageTexture> texture(int p_w, int p_h) {
	Ref<ImageTexture> t = memnew(ImageTexture);
	if (p_w > 0 && p_h > 0)
		t->create(p_w, p_h, Image::FORMAT_RGBA);
	return t;
}

class FramesTest : public ControlTest {
protected:
	/* Redraws p_item through the tree and returns its commands of that name. */
	std::vector<RecordedCall> drawn(CanvasItem *p_item, const char *p_name) {
		// The first flush lets redraws that are already pending happen before the record is
		// cleared, so the commands read afterwards come from this one update(). The name alone
		// would not do, since other items in the tree may draw too; the first argument is compared
		// with the item's own canvas RID.
		flush();
		s->clear_calls();
		p_item->update();
		flush();
		std::vector<RecordedCall> out;
		for (const RecordedCall &c : s->visual.rec.calls)
			if (c.name == p_name && RID(c.args[0]) == p_item->get_canvas_item())
				out.push_back(c);
		return out;
	}
};

// Each row gives the one command a mode should produce. Kept centred: (301 - 100) / 2 = 100.5 and
// (101 - 50) / 2 = 25.5, not rounded. Aspect: 100x50 in 300x100 fits by height to 200x100; in
// 100x100 that would be 200 wide, so it fits by width to 100x50. Centring adds (300 - 200) / 2 =
// 50 or (100 - 50) / 2 = 25. An empty texture has no ratio and draws nothing.
TEST_F(FramesTest, TextureFrameStretchModes) {
	const Color tint(0.5, 0.25, 1, 1);
	const Color white(1, 1, 1, 1);
	struct Row {
		const char *what;
		int mode;
		bool expand;
		Size2 size;
		int tex_w, tex_h;
		bool draws;
		Rect2 rect;
		bool tile;
		Color color;
	} rows[] = {
		{ "scale on expand, off", TextureFrame::STRETCH_SCALE_ON_EXPAND, false, Size2(300, 100), 100, 50, true, Rect2(0, 0, 100, 50), false, tint },
		{ "scale on expand, on", TextureFrame::STRETCH_SCALE_ON_EXPAND, true, Size2(300, 100), 100, 50, true, Rect2(0, 0, 300, 100), false, tint },
		{ "scale", TextureFrame::STRETCH_SCALE, true, Size2(300, 100), 100, 50, true, Rect2(0, 0, 300, 100), false, tint },
		{ "tile", TextureFrame::STRETCH_TILE, true, Size2(300, 100), 100, 50, true, Rect2(0, 0, 300, 100), true, tint },
		{ "keep", TextureFrame::STRETCH_KEEP, true, Size2(300, 100), 100, 50, true, Rect2(0, 0, 100, 50), false, tint },
		{ "keep centred, unrounded", TextureFrame::STRETCH_KEEP_CENTERED, true, Size2(301, 101), 100, 50, true, Rect2(100.5, 25.5, 100, 50), false, tint },
		{ "aspect by height", TextureFrame::STRETCH_KEEP_ASPECT, true, Size2(300, 100), 100, 50, true, Rect2(0, 0, 200, 100), false, white },
		{ "aspect by width", TextureFrame::STRETCH_KEEP_ASPECT, true, Size2(100, 100), 100, 50, true, Rect2(0, 0, 100, 50), false, white },
		{ "aspect centred by height", TextureFrame::STRETCH_KEEP_ASPECT_CENTERED, true, Size2(300, 100), 100, 50, true, Rect2(50, 0, 200, 100), false, white },
		{ "aspect centred by width", TextureFrame::STRETCH_KEEP_ASPECT_CENTERED, true, Size2(100, 100), 100, 50, true, Rect2(0, 25, 100, 50), false, white },
		{ "aspect of an empty texture", TextureFrame::STRETCH_KEEP_ASPECT, true, Size2(100, 100), 0, 0, false, Rect2(), false, white },
		{ "aspect centred of an empty texture", TextureFrame::STRETCH_KEEP_ASPECT_CENTERED, true, Size2(100, 100), 0, 0, false, Rect2(), false, white },
		{ "a mode out of range", 7, true, Size2(100, 100), 100, 50, false, Rect2(), false, white },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		TextureFrame *f = memnew(TextureFrame);
		root()->add_child(f);
		Ref<ImageTexture> t = texture(row.tex_w, row.tex_h);
		f->set_texture(t);
		f->set_modulate(tint);
		f->set_expand(row.expand);
		// The cast lets 7 through, one past the seven modes 0 to 6. It is stored and read back,
		// but draws nothing.
		f->set_stretch_mode(TextureFrame::StretchMode(row.mode));
		f->set_size(row.size);
		EXPECT_EQ(f->get_stretch_mode(), row.mode);
		std::vector<RecordedCall> calls = drawn(f, "canvas_item_add_texture_rect");
		// An ASSERT because calls[0] is read next; with no command that would read past the end.
		ASSERT_EQ(calls.size(), row.draws ? 1u : 0u);
		if (row.draws) {
			EXPECT_EQ(Rect2(calls[0].args[1]), row.rect);
			EXPECT_EQ(RID(calls[0].args[2]), t->get_rid());
			EXPECT_EQ(bool(calls[0].args[3]), row.tile);
			EXPECT_EQ(Color(calls[0].args[4]), row.color);
		}
		memdelete(f);
	}
}

// The texture's size is the minimum until expanding is turned on, which lets the frame shrink
// below it.
TEST_F(FramesTest, TextureFrameMinimumSizeAndMouse) {
	TextureFrame *f = memnew(TextureFrame);
	root()->add_child(f);
	EXPECT_TRUE(f->is_ignoring_mouse());
	EXPECT_EQ(f->get_minimum_size(), Size2());
	EXPECT_TRUE(drawn(f, "canvas_item_add_texture_rect").empty());
	f->set_texture(texture(64, 32));
	EXPECT_EQ(f->get_minimum_size(), Size2(64, 32));
	f->set_expand(true);
	EXPECT_EQ(f->get_minimum_size(), Size2());
	EXPECT_EQ(f->get_modulate(), Color(1, 1, 1, 1));
}

// A new frame has size zero and still issues its rectangle, so the first check expects one empty
// command instead of none.
TEST_F(FramesTest, ColorFrameFillsEvenAtSizeZero) {
	ColorFrame *c = memnew(ColorFrame);
	root()->add_child(c);
	EXPECT_EQ(c->get_frame_color(), Color(1, 1, 1, 1));
	EXPECT_FALSE(c->is_ignoring_mouse());
	std::vector<RecordedCall> calls = drawn(c, "canvas_item_add_rect");
	ASSERT_EQ(calls.size(), 1u);
	EXPECT_EQ(Rect2(calls[0].args[1]), Rect2());
	// Goes through the property name, which is "color" although the getter is get_frame_color(),
	// so the binding is tested too.
	c->set("color", Color(1, 0, 0, 1));
	c->set_size(Size2(20, 10));
	calls = drawn(c, "canvas_item_add_rect");
	ASSERT_EQ(calls.size(), 1u);
	EXPECT_EQ(Rect2(calls[0].args[1]), Rect2(0, 0, 20, 10));
	EXPECT_EQ(Color(calls[0].args[2]), Color(1, 0, 0, 1));
}

// The steps share one frame and each expectation counts on the margins set before it, so their
// order matters.
TEST_F(FramesTest, Patch9FrameDrawsOneStyleBoxCommand) {
	Patch9Frame *p = memnew(Patch9Frame);
	root()->add_child(p);
	EXPECT_TRUE(p->is_ignoring_mouse());
	EXPECT_EQ(p->get_minimum_size(), Size2());
	EXPECT_TRUE(drawn(p, "canvas_item_add_style_box").empty());

	// Both signals are recorded into one list, so the exact comparisons also show that a new
	// texture does not report a changed rectangle, nor a new region a changed texture.
	signals->listen(p, "texture_changed", "texture_changed");
	signals->listen(p, "item_rect_changed", "item_rect_changed");
	Ref<ImageTexture> t = texture(32, 32);
	p->set_texture(t);
	// Setting the same texture again is no change, so there is one entry, not two. The repeated
	// region rectangle further down works the same way.
	p->set_texture(t);
	EXPECT_EQ(signals->entries, std::vector<std::string>{ "texture_changed" });
	const int margins[4] = { 8, 4, 8, 4 };
	for (int i = 0; i < 4; i++)
		p->set_patch_margin(Margin(i), margins[i]);
	// Opposite margins add up: 8 + 8 across and 4 + 4 down. Raising the top to 5 later makes the
	// height 9.
	EXPECT_EQ(p->get_minimum_size(), Size2(16, 8));
	p->set("patch_margin/top", 5);
	EXPECT_EQ(p->get_patch_margin(MARGIN_TOP), 5);
	EXPECT_EQ(p->get_patch_margin(MARGIN_BOTTOM), 4);

	signals->entries.clear();
	p->set_region_rect(Rect2(1, 2, 30, 20));
	p->set_region_rect(Rect2(1, 2, 30, 20));
	EXPECT_EQ(signals->entries, std::vector<std::string>{ "item_rect_changed" });
	p->set_draw_center(false);
	p->set_size(Size2(50, 40));
	std::vector<RecordedCall> calls = drawn(p, "canvas_item_add_style_box");
	ASSERT_EQ(calls.size(), 1u);
	EXPECT_EQ(Rect2(calls[0].args[1]), Rect2(0, 0, 50, 40));
	EXPECT_EQ(Rect2(calls[0].args[2]), Rect2(1, 2, 30, 20));
	EXPECT_EQ(RID(calls[0].args[3]), t->get_rid());
	// The margins travel as two corners, left and top (8, 5), then right and bottom (8, 4). The
	// top set to 5 makes the two differ, so swapped corners would be noticed.
	EXPECT_EQ(Vector2(calls[0].args[4]), Vector2(8, 5));
	EXPECT_EQ(Vector2(calls[0].args[5]), Vector2(8, 4));
	EXPECT_FALSE(bool(calls[0].args[6]));
	EXPECT_EQ(Color(calls[0].args[7]), Color(1, 1, 1, 1));

	// Tries both ends of the valid 0 to 3. Each call reports once; the getter answers 0 and the
	// setter changes nothing, so the minimum stays 16 by 9.
	ReportCapture reports;
	EXPECT_EQ(p->get_patch_margin(Margin(4)), 0);
	p->set_patch_margin(Margin(-1), 3);
	ASSERT_EQ(reports.count(), 2u);
	EXPECT_NE(reports.last().error.find("Index p_margin out of size (4)."), std::string::npos) << reports.last().error;
	EXPECT_EQ(p->get_minimum_size(), Size2(16, 9));

	// Not clamped: -10 + 8 gives a minimum width of -2.
	p->set_patch_margin(MARGIN_LEFT, -10);
	EXPECT_EQ(p->get_minimum_size(), Size2(-2, 9)) << "a negative margin is kept";
	signals->entries.clear();
	p->set_texture(Ref<Texture>());
	EXPECT_EQ(signals->entries, std::vector<std::string>{ "texture_changed" });
}

// The line is centred across the separator in whole numbers: (7 - 1) / 2 = 3, and (8 - 1) / 2 is
// also 3. The width 9.9 is cut to 9 first, giving (9 - 2) / 2 = 3. A style thicker than the
// control gives (3 - 6) / 2 = -1, where rounding down would give -2.
TEST_F(FramesTest, SeparatorsSizeAndDrawFromTheTheme) {
	EXPECT_TRUE(ObjectTypeDB::can_instance("HSeparator"));
	EXPECT_TRUE(ObjectTypeDB::can_instance("VSeparator"));
	EXPECT_FALSE(ObjectTypeDB::can_instance("Separator"));
	struct Row {
		const char *what;
		bool vertical;
		Size2 size;
		int style_w, style_h;
		Rect2 line;
	} rows[] = {
		{ "horizontal", false, Size2(100, 7), 1, 1, Rect2(0, 3, 100, 1) },
		{ "horizontal, even height", false, Size2(100, 8), 1, 1, Rect2(0, 3, 100, 1) },
		{ "vertical truncates its width", true, Size2(9.9, 50), 2, 1, Rect2(3, 0, 2, 50) },
		{ "lower than the style rounds toward zero", false, Size2(10, 3), 1, 6, Rect2(0, -1, 10, 6) },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		// The casts give both branches the common base type, which the conditional operator needs.
		Separator *sep = row.vertical ? (Separator *)memnew(VSeparator) : (Separator *)memnew(HSeparator);
		Ref<StyleBoxTexture> style = memnew(StyleBoxTexture);
		style->set_texture(texture(row.style_w, row.style_h));
		// The style takes its thickness from the texture's size, and both overrides are set on the
		// control itself, so the expected numbers don't hang on the default theme.
		sep->add_style_override("separator", style);
		sep->add_constant_override("separation", 4);
		root()->add_child(sep);
		EXPECT_EQ(sep->get_minimum_size(), row.vertical ? Size2(3, 4) : Size2(4, 3));
		sep->set_size(row.size);
		std::vector<RecordedCall> calls = drawn(sep, "canvas_item_add_style_box");
		ASSERT_EQ(calls.size(), 1u);
		EXPECT_EQ(Rect2(calls[0].args[1]), row.line);
		memdelete(sep);
	}
}

} // namespace
