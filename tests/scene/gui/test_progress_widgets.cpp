// ProgressBar and TextureProgress over the recording visual server: the bar's
// minimum size, fill and percentage at several values and with max = min;
// the texture progress's minimum size, every fill mode at several values
// against the recorded texture regions and polygons, the setters' wrapping,
// clamping and refused modes, the clamped centre, the editor marker, and a
// progress texture without area.
#include "scene/gui/progress_bar.h"
#include "scene/gui/texture_progress.h"

#include "tests/scene/gui/tab_fixture.h"
#include "tests/support/report_capture.h"

namespace {

typedef std::vector<std::string> Cmds;

// The bar test reads its drawing through the inherited drawn(); texture_cmds() here serves the two
// texture progress tests, whose polygons and texture regions are written out as text.
class ProgressWidgetsTest : public TabFixtureTest {
protected:
	// Puts a bar of 100 by 20 under the root with styles and a text colour that carry names, so
	// that a drawn command reads as "bg", "fg" or ":text". The caller frees the bar with
	// memdelete.
	ProgressBar *bar() {
		ProgressBar *b = memnew(ProgressBar);
		b->add_style_override("bg", box("bg", 2, 2, 2, 2));
		b->add_style_override("fg", box("fg", 2, 1, 2, 1));
		b->add_font_override("font", exact_font());
		b->add_color_override("font_color", Color(0, 0, 1, 1));
		color_names.push_back({ Color(0, 0, 1, 1), "text" });
		root()->add_child(b);
		b->set_size(Size2(100, 20));
		return b;
	}
	/* The texture commands of a redraw: regions, polygons, lines, textures. */
	Cmds texture_cmds(CanvasItem *p_item) {
		// The first flush gets pending redraws out of the way before the log is cleared. Without
		// it, commands from earlier setter calls could mix with the single redraw requested here.
		flush();
		s->clear_calls();
		p_item->update();
		flush();
		Cmds out;
		for (const RecordedCall &c : s->visual.rec.calls) {
			// Argument 0 of an add command is the canvas item, so commands of other items in the
			// tree are dropped here.
			if (c.name.rfind("canvas_item_add_", 0) != 0 || RID(c.args[0]) != p_item->get_canvas_item())
				continue;
			if (c.name == "canvas_item_add_texture_rect_region") {
				const Rect2 at = c.args[1], src = c.args[3];
				// The source region is written only when it differs from the target.
				// "bar@0,0,50,20" thus also states that the texture is cut, not scaled.
				out.push_back(texture_name(c.args[2]) + "@" + rect_text(at) + (at == src ? "" : " from " + rect_text(src)));
			} else if (c.name == "canvas_item_add_texture_rect") {
				out.push_back(texture_name(c.args[2]) + "@" + rect_text(c.args[1]));
			} else if (c.name == "canvas_item_add_polygon") {
				const Vector<Point2> points = c.args[1];
				const Vector<Point2> uvs = c.args[3];
				std::string text = texture_name(c.args[4]) + " fan";
				// Rounding to three decimals hides float noise, so a computed 69.99999 still
				// compares as 70.
				for (int i = 0; i < points.size(); i++)
					text += " " + num(std::round(points[i].x * 1000) / 1000) + "," + num(std::round(points[i].y * 1000) / 1000);
				text += " uv";
				for (int i = 0; i < uvs.size(); i++)
					text += " " + num(std::round(uvs[i].x * 1000) / 1000) + "," + num(std::round(uvs[i].y * 1000) / 1000);
				// No expected string ends in "coloured", so a polygon that arrives with vertex
				// colours fails the comparison.
				if (Vector<Color>(c.args[2]).size())
					text += " coloured";
				out.push_back(text);
			} else if (c.name == "canvas_item_add_line") {
				const Point2 a = c.args[1], b = c.args[2];
				out.push_back("line " + num(a.x) + "," + num(a.y) + "-" + num(b.x) + "," + num(b.y) + " w" + num(float(c.args[4])));
			} else {
				// An add command of another kind enters under its bare name, which makes
				// unexpected drawing fail the test instead of passing unnoticed.
				out.push_back(c.name);
			}
		}
		return out;
	}
};

TEST_F(ProgressWidgetsTest, ProgressBarFillsAndShowsTheTruncatedPercentage) {
	ProgressBar *b = bar();
	// "bg" 4 x 4 (no centre); the text needs bg's height + the font's.
	EXPECT_EQ(b->get_minimum_size(), Size2(4, 14));
	EXPECT_EQ(b->get_v_size_flags(), 0);
	// The fill is the value's share of 100 pixels, cut to whole pixels: 99.9 gives 99, and the
	// text is cut to "99%" in the same way. The text is centred: "0%" is 12 wide, so it starts at
	// (100 - 12) / 2 = 44, and one more digit of 6 moves the start back by 3.
	const struct {
		double value;
		Cmds drawn;
	} rows[] = {
		{ 0, { "bg@0,0,100,20", "\"0%\"@44,5:text" } },
		{ 4, { "bg@0,0,100,20", "\"4%\"@44,5:text" } }, // not past the fill's own 4
		{ 5, { "bg@0,0,100,20", "fg@0,0,5,20", "\"5%\"@44,5:text" } },
		{ 50, { "bg@0,0,100,20", "fg@0,0,50,20", "\"50%\"@41,5:text" } },
		{ 99.9, { "bg@0,0,100,20", "fg@0,0,99,20", "\"99%\"@41,5:text" } },
		{ 100, { "bg@0,0,100,20", "fg@0,0,100,20", "\"100%\"@38,5:text" } },
	};
	b->set_step(0);
	for (const auto &row : rows) {
		SCOPED_TRACE(row.value);
		b->set_val(row.value);
		EXPECT_EQ(drawn(b), row.drawn);
	}
	// max = min: an empty fill and 0%.
	b->set_val(0);
	// With min at 0 the span is now 0, and a plain ratio would be 0 / 0. The unit value has to
	// come out as 0, not NaN.
	b->set_max(0);
	EXPECT_EQ(b->get_unit_value(), 0);
	EXPECT_EQ(drawn(b), Cmds({ "bg@0,0,100,20", "\"0%\"@44,5:text" }));
	// Hiding the percentage also takes the font's 10 out of the minimum height, leaving the 4 of
	// the background style.
	b->set_percent_visible(false);
	EXPECT_EQ(drawn(b), Cmds({ "bg@0,0,100,20" }));
	EXPECT_EQ(b->get_minimum_size(), Size2(4, 4));
	memdelete(b);
}

TEST_F(ProgressWidgetsTest, TextureProgressFillsByModeAndValue) {
	TextureProgress *tp = memnew(TextureProgress);
	root()->add_child(tp);
	EXPECT_EQ(tp->get_minimum_size(), Size2(1, 1));
	// The textures are set from the lowest precedence to the highest: the progress texture gives
	// the size until an over texture is set, and the under texture outranks both, even though it
	// is the smallest.
	tp->set_progress_texture(named_texture("bar", 200, 20));
	EXPECT_EQ(tp->get_minimum_size(), Size2(200, 20));
	tp->set_over_texture(named_texture("over", 30, 30));
	EXPECT_EQ(tp->get_minimum_size(), Size2(30, 30));
	tp->set_under_texture(named_texture("under", 10, 10));
	EXPECT_EQ(tp->get_minimum_size(), Size2(10, 10));

	// A quarter of the 200 by 20 texture is 50 wide or 5 high. The reversed modes start at 200 -
	// 50 = 150 and 20 - 5 = 15. At 0 a linear mode still emits its region, with no width.
	const struct {
		int mode;
		double value;
		const char *region;
	} linear[] = {
		{ TextureProgress::FILL_LEFT_TO_RIGHT, 25, "bar@0,0,50,20" },
		{ TextureProgress::FILL_RIGHT_TO_LEFT, 25, "bar@150,0,50,20" },
		{ TextureProgress::FILL_TOP_TO_BOTTOM, 25, "bar@0,0,200,5" },
		{ TextureProgress::FILL_BOTTOM_TO_TOP, 25, "bar@0,15,200,5" },
		{ TextureProgress::FILL_LEFT_TO_RIGHT, 0, "bar@0,0,0,20" },
		{ TextureProgress::FILL_BOTTOM_TO_TOP, 100, "bar@0,0,200,20" },
	};
	for (const auto &row : linear) {
		SCOPED_TRACE(std::to_string(row.mode) + " at " + std::to_string(row.value));
		tp->set_fill_mode(row.mode);
		tp->set_val(row.value);
		// The list is compared in order, so this also fixes the layering: under, then progress,
		// then over.
		EXPECT_EQ(texture_cmds(tp), Cmds({ "under@0,0,10,10", row.region, "over@0,0,30,30" }));
	}

	tp->set_under_texture(Ref<Texture>());
	tp->set_over_texture(Ref<Texture>());
	tp->set_progress_texture(named_texture("disc", 100, 100));
	// The value runs along the texture's outline from the top middle, not by angle: 0.3 of the 400
	// pixel outline is 120, which is 50 to the corner and 70 down the right side.
	// Counter-clockwise 0.25 lists its points clockwise too, from 0.75 up to the start. An initial
	// angle of 315 begins at 0.875 and ends past 1 at 0.125, both corners, and the top middle
	// between them needs no vertex.
	const struct {
		const char *what;
		int mode;
		double value;
		float degrees, angle;
		const char *drawn; // null: nothing
	} radial[] = {
		{ "clockwise 0.3", TextureProgress::FILL_CLOCKWISE, 30, 360, 0, "disc fan 50,50 50,0 100,0 100,70 uv 0.5,0.5 0.5,0 1,0 1,0.7" },
		{ "counter-clockwise 0.25", TextureProgress::FILL_COUNTER_CLOCKWISE, 25, 360, 0, "disc fan 50,50 0,50 0,0 50,0 uv 0.5,0.5 0,0.5 0,0 0.5,0" },
		{ "half the perimeter at 1", TextureProgress::FILL_CLOCKWISE, 100, 180, 0, "disc fan 50,50 50,0 100,0 100,100 50,100 uv 0.5,0.5 0.5,0 1,0 1,1 0.5,1" },
		{ "across the top point: corner to corner", TextureProgress::FILL_CLOCKWISE, 25, 360, 315, "disc fan 50,50 0,0 100,0 uv 0.5,0.5 0,0 1,0" },
		{ "whole at 1", TextureProgress::FILL_CLOCKWISE, 100, 360, 0, "disc@0,0,100,100" },
		{ "nothing at 0", TextureProgress::FILL_COUNTER_CLOCKWISE, 0, 360, 0, nullptr },
	};
	for (const auto &row : radial) {
		SCOPED_TRACE(row.what);
		tp->set_fill_mode(row.mode);
		tp->set_fill_degrees(row.degrees);
		tp->set_radial_initial_angle(row.angle);
		tp->set_val(row.value);
		// A row without a string expects an empty list, so a degenerate polygon at value 0 would
		// fail.
		EXPECT_EQ(texture_cmds(tp), row.drawn ? Cmds({ row.drawn }) : Cmds());
	}

	// The editor marks the centre, in the radial modes only.
	tree->set_editor_hint(true);
	// The mode is still the counter-clockwise one of the last row. At 100 the disc is whole, and
	// the cross reaches 8 pixels to each side of the centre at 50,50.
	tp->set_val(100);
	EXPECT_EQ(texture_cmds(tp), Cmds({ "disc@0,0,100,100", "line 42,50-58,50 w2", "line 50,42-50,58 w2" }));
	tp->set_fill_mode(TextureProgress::FILL_LEFT_TO_RIGHT);
	EXPECT_EQ(texture_cmds(tp), Cmds({ "disc@0,0,100,100" }));
	tree->set_editor_hint(false);
	memdelete(tp);
}

TEST_F(ProgressWidgetsTest, TextureProgressSettersAndATextureWithoutArea) {
	TextureProgress *tp = memnew(TextureProgress);
	root()->add_child(tp);
	// Whole turns are taken off until the angle lies within 0 to 360, and 360 itself stays: 720
	// becomes 360, 370 becomes 10 and -90 becomes 270.
	const struct {
		float in, angle;
	} angles[] = { { -90, 270 }, { 360, 360 }, { 720, 360 }, { -360, 0 }, { 370, 10 }, { 1e30f, 0 }, { NAN, 0 } };
	for (const auto &row : angles) {
		SCOPED_TRACE(row.in);
		tp->set_radial_initial_angle(row.in);
		EXPECT_GE(tp->get_radial_initial_angle(), 0);
		EXPECT_LE(tp->get_radial_initial_angle(), 360);
		// For 1e30 and NaN only the bounds are checked, and the angle column of those rows is not
		// read. A stored NaN would already fail the two bounds, since it compares false with both.
		if (std::isfinite(row.in) && std::fabs(row.in) < 1000) {
			EXPECT_EQ(tp->get_radial_initial_angle(), row.angle);
		}
	}
	// The fill degrees are clamped, not wrapped like the angle: 400 gives 360, where wrapping
	// would give 40.
	tp->set_fill_degrees(400);
	EXPECT_EQ(tp->get_fill_degrees(), 360);
	tp->set_fill_degrees(-5);
	EXPECT_EQ(tp->get_fill_degrees(), 0);
	{
		ReportCapture reports;
		// The modes run from 0 to 5, so 6 and -1 lie just outside on either side. Both report, and
		// the mode held before stays.
		tp->set_fill_mode(6);
		tp->set_fill_mode(-1);
		EXPECT_EQ(reports.texts(), std::vector<std::string>({ "Index p_fill out of size (6).", "Index p_fill out of size (6)." }));
		EXPECT_EQ(tp->get_fill_mode(), TextureProgress::FILL_LEFT_TO_RIGHT);
	}
	tp->set_progress_texture(named_texture("disc", 100, 100));
	EXPECT_EQ(tp->get_relative_center(), Point2(0.5, 0.5));
	// An offset of 1000 on a texture 100 wide would put the centre at 10.5. It is held at the
	// right edge, 1.
	tp->set_radial_center_offset(Vector2(1000, 0));
	EXPECT_EQ(tp->get_relative_center(), Point2(1, 0.5));
	// Values past 1 wrap round the outline: 1.125 counts as 0.125, which is the top right corner.
	EXPECT_EQ(tp->unit_val_to_uv(1.125f), Point2(1, 0));

	// A progress texture without area counts as none, in every mode.
	color_names.push_back({ Color(1, 1, 1, 1), "white" });
	Ref<ImageTexture> empty = memnew(ImageTexture);
	// The name makes the texture show up as "empty" in the output if some mode draws it after all.
	texture_names.push_back({ empty->get_rid(), "empty" });
	tp->set_progress_texture(empty);
	tp->set_under_texture(named_texture("under", 10, 10));
	tp->set_over_texture(named_texture("over", 30, 30));
	tp->set_val(50);
	for (int mode = 0; mode < 6; mode++) {
		SCOPED_TRACE(mode);
		tp->set_fill_mode(mode);
		EXPECT_EQ(texture_cmds(tp), Cmds({ "under@0,0,10,10", "over@0,0,30,30" }));
	}
	// The centre is relative to the texture's size, which is 0 here, so both calls have to answer
	// the origin instead of dividing by it.
	EXPECT_EQ(tp->get_relative_center(), Point2());
	EXPECT_EQ(tp->unit_val_to_uv(0.3f), Point2());
	memdelete(tp);
}

} // namespace
