// ColorPicker and ColorPickerButton loaded from scene text with the default
// theme: HSV against Python's colorsys, the sliders in RGB and raw mode, the
// text field in and out (HTML and Color(...)), the square and the strip,
// presets added, chosen and removed through presses on the strip, the
// "color_changed" counts, the button's popup following its colour, and
// screen picking on the headless viewport leaving the colour alone.
#include "scene/gui/color_picker.h"

#include <fstream>
#include <sstream>

#include "tests/scene/gui/composite_fixture.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/report_capture.h"

namespace {

typedef std::vector<std::string> Cmds;

const char *const picker_scene =
        "[kx_scene load_steps=1 format=1]\n\n"
        "[node name=\"Main\" type=\"Control\"]\n\n"
        "margin/right = 400.0\nmargin/bottom = 300.0\n\n"
        "[node name=\"Picker\" type=\"ColorPicker\" parent=\".\"]\n\n"
        "margin/right = 300.0\nmargin/bottom = 280.0\n\n"
        "[node name=\"Button\" type=\"ColorPickerButton\" parent=\".\"]\n\n"
        "margin/left = 320.0\nmargin/top = 250.0\nmargin/right = 360.0\nmargin/bottom = 270.0\n"
        "color = Color( 0.2, 0.4, 0.6, 1 )\nedit_alpha = false\n";

/* Logs "tag:colour" for each "color_changed". */
class ColorLog : public Object {
	OBJ_TYPE(ColorLog, Object);

public:
	std::vector<std::string> entries;
	void _on_color(const Color &p_color, const String &p_tag) { entries.push_back(std::string((p_tag + ":" + String(p_color).replace(" ", "")).utf8().get_data())); }

protected:
	static void _bind_methods() { ObjectTypeDB::bind_method("_on_color", &ColorLog::_on_color); }
};

class ColorPickerTest : public CompositeTest {
protected:
	ColorLog colors;
	Node *scene = nullptr;
	ColorPicker *picker = nullptr;
	ColorPickerButton *button = nullptr;

	void SetUp() override {
		CompositeTest::SetUp();
		scene = load_scene(picker_scene, "picker.tscn");
		ASSERT_NE(scene, nullptr);
		picker = scene->get_node(NodePath("Picker"))->cast_to<ColorPicker>();
		button = scene->get_node(NodePath("Button"))->cast_to<ColorPickerButton>();
		ASSERT_NE(picker, nullptr);
		ASSERT_NE(button, nullptr);
		ObjectTypeDB::register_type<ColorLog>();
		picker->connect("color_changed", &colors, "_on_color", varray("picker"));
		button->connect("color_changed", &colors, "_on_color", varray("button"));
	}
	int changes() {
		const int n = (int)colors.entries.size();
		colors.entries.clear();
		return n;
	}
	/* A press and release of p_index at p_local of p_on, through the viewport. */
	void click_on(Control *p_on, const Point2 &p_local, int p_index = BUTTON_LEFT) {
		const Point2 at = p_on->get_global_pos() + p_local;
		send(probe_motion(int(at.x), int(at.y)));
		send(probe_button(int(at.x), int(at.y), p_index, true, p_index == BUTTON_LEFT ? 1 : 2));
		send(probe_button(int(at.x), int(at.y), p_index, false));
		flush();
	}
	void press_on(Control *p_on, const Point2 &p_local, bool p_pressed) {
		const Point2 at = p_on->get_global_pos() + p_local;
		send(probe_button(int(at.x), int(at.y), BUTTON_LEFT, p_pressed, p_pressed ? 1 : 0));
		flush();
	}
	void drag_on(Control *p_on, const Point2 &p_local) {
		const Point2 at = p_on->get_global_pos() + p_local;
		send(probe_motion(int(at.x), int(at.y), 1, 1, 1));
		flush();
	}
	/* The value last given to p_param of p_material, as the visual server saw it. */
	float last_param(const Ref<CanvasItemMaterial> &p_material, const char *p_param) {
		float v = -1;
		for (const RecordedCall &c : s->visual.rec.calls)
			if (c.name == "canvas_item_material_set_shader_param" && RID(c.args[0]) == p_material->get_rid() && String(c.args[1]) == p_param)
				v = c.args[2];
		return v;
	}
	std::string text() const { return picker->get_text_field()->get_text().utf8().get_data(); }
};

TEST_F(ColorPickerTest, HueSaturationAndValueAgreeWithPythonColorsys) {
	const Color table[] = { Color(1, 0, 0), Color(0, 1, 0), Color(0, 0, 1), Color(1, 1, 0), Color(0.2f, 0.4f, 0.6f), Color(0.9f, 0.1f, 0.5f),
		Color(0.5f, 0.5f, 0.5f), Color(0, 0, 0), Color(1, 1, 1), Color(0.3f, 0.7f, 0.1f), Color(0.75f, 0.25f, 0.25f), Color(0.1f, 0.2f, 0.15f) };
	std::vector<std::string> args = { tmp->at("hsv.txt") };
	for (const Color &c : table) {
		char buf[96];
		snprintf(buf, sizeof(buf), "%.9g,%.9g,%.9g", c.r, c.g, c.b);
		args.push_back(buf);
	}
	ASSERT_TRUE(run_fixture_script("scene/gui/color_picker_scene/hsv_reference.py", args));
	std::ifstream in(tmp->at("hsv.txt"));
	for (const Color &c : table) {
		SCOPED_TRACE(std::string(String(c).utf8().get_data()));
		double ref[9];
		for (double &v : ref)
			ASSERT_TRUE(bool(in >> v));
		picker->set_color(c);
		EXPECT_NEAR(picker->get_cached_h(), ref[0], 1e-5);
		EXPECT_NEAR(picker->get_cached_s(), ref[1], 1e-5);
		EXPECT_NEAR(picker->get_cached_v(), ref[2], 1e-5);
		// The square makes colours of the cached hue: the top-right corner
		// is (nearly) full saturation and full value, the middle of the left half a dimmer
		// paler one.
		click_on(picker->get_sv_square(), Point2(255, 0));
		EXPECT_NEAR(picker->get_color().r, ref[3], 1e-5);
		EXPECT_NEAR(picker->get_color().g, ref[4], 1e-5);
		EXPECT_NEAR(picker->get_color().b, ref[5], 1e-5);
		click_on(picker->get_sv_square(), Point2(128, 192));
		EXPECT_NEAR(picker->get_color().r, ref[6], 1e-5);
		EXPECT_NEAR(picker->get_color().g, ref[7], 1e-5);
		EXPECT_NEAR(picker->get_color().b, ref[8], 1e-5);
	}
}

TEST_F(ColorPickerTest, TextShowsAndTakesTheColour) {
	EXPECT_EQ(picker->get_color(), Color(1, 1, 1, 1));
	EXPECT_TRUE(picker->is_editing_alpha());
	EXPECT_FALSE(picker->is_raw_mode());
	EXPECT_EQ(text(), "ffffff");

	picker->set_color(Color(1, 0, 0, 0.5f));
	EXPECT_EQ(text(), Color(0, 0, 0, 0.5f).to_html(true).substr(0, 2).utf8().get_data() + std::string("ff0000"));
	EXPECT_EQ(text().size(), 8u);
	picker->set_edit_alpha(false);
	EXPECT_EQ(text(), "ff0000");
	EXPECT_TRUE(picker->get_slider(3)->is_hidden());
	EXPECT_TRUE(picker->get_spin_box(3)->is_hidden());
	EXPECT_TRUE(picker->get_channel_label(3)->is_hidden());
	EXPECT_EQ(picker->get_color().a, 0.5f);
	picker->set_edit_alpha(true);
	EXPECT_FALSE(picker->get_slider(3)->is_hidden());
	EXPECT_EQ(changes(), 0); // nothing the user did

	// Enter in the field: HTML in, with or without "#"; the text entry does
	// not go through set_color, so the cached hue stays.
	const float hue = picker->get_cached_h();
	picker->set_focus_on_line_edit();
	picker->get_text_field()->set_text("#336699");
	send(probe_key(KEY_RETURN));
	send(probe_key(KEY_RETURN, false));
	flush();
	EXPECT_EQ(picker->get_color(), Color::html("336699"));
	EXPECT_EQ(picker->get_cached_h(), hue);
	EXPECT_EQ(text(), "336699");
	EXPECT_EQ(changes(), 1);
	{
		ReportCapture reports;
		picker->_html_entered("zz");
		EXPECT_EQ(reports.count(), 1u);
	}
	EXPECT_EQ(picker->get_color(), Color(0, 0, 0, 1));
	picker->set_color(Color(1, 1, 1));
	{
		ReportCapture reports;
		picker->_html_entered("");
		EXPECT_EQ(reports.count(), 0u);
	}
	EXPECT_EQ(picker->get_color(), Color(0, 0, 0, 1));
	EXPECT_EQ(changes(), 2);

	// The Color(...) form, switched to only in the editor.
	picker->_text_type_toggled();
	EXPECT_EQ(picker->get_text_mode_button()->get_text(), "#");
	tree->set_editor_hint(true);
	picker->_text_type_toggled();
	tree->set_editor_hint(false);
	EXPECT_EQ(picker->get_text_mode_button()->get_text(), "");
	picker->set_color(Color(1, 0.5f, 0, 1));
	EXPECT_EQ(text(), "Color(1,0.5,0)");
	picker->set_color(Color(1, 0.5f, 0, 0.25f));
	EXPECT_EQ(text(), "Color(1,0.5,0,0.25)");
	tree->set_editor_hint(true);
	picker->_text_type_toggled();
	tree->set_editor_hint(false);
	EXPECT_EQ(picker->get_text_mode_button()->get_text(), "#");
}

TEST_F(ColorPickerTest, SlidersInRgbAndRawMode) {
	HSlider *r = picker->get_slider(0);
	EXPECT_EQ(r->get_max(), 255);
	EXPECT_EQ(r->get_val(), 255);
	EXPECT_EQ(picker->get_spin_box(0)->get_val(), 255); // one value for both
	r->set_val(51);
	flush();
	EXPECT_FLOAT_EQ(picker->get_color().r, 0.2f);
	EXPECT_EQ(text(), "33ffff");
	EXPECT_EQ(changes(), 1);
	picker->get_spin_box(2)->set_val(0);
	EXPECT_FLOAT_EQ(picker->get_color().b, 0);
	EXPECT_EQ(changes(), 1);

	// Raw: channel values as they are; R, G and B keep the 255 maximum so
	// over-bright values can be entered, the alpha slider stops at 1.
	click_on(picker->get_raw_mode_button(), Point2(4, 4));
	EXPECT_TRUE(picker->is_raw_mode());
	EXPECT_FLOAT_EQ(r->get_val(), 0.2f);
	EXPECT_EQ(picker->get_slider(3)->get_max(), 1);
	EXPECT_EQ(changes(), 0);
	r->set_val(255);
	EXPECT_EQ(picker->get_color().r, 255);
	picker->get_slider(3)->set_val(0.5);
	EXPECT_EQ(picker->get_color().a, 0.5f);
	picker->get_slider(3)->set_val(5);
	EXPECT_EQ(picker->get_color().a, 1);
	EXPECT_EQ(changes(), 3);
	picker->set_raw_mode(false);
	EXPECT_FALSE(picker->get_raw_mode_button()->is_pressed());
	EXPECT_EQ(picker->get_slider(3)->get_max(), 255);
}

TEST_F(ColorPickerTest, SquareAndStripPickByHueSaturationAndValue) {
	TextureFrame *square = picker->get_sv_square();
	TextureFrame *strip = picker->get_hue_strip();
	picker->set_color(Color(0.2f, 0.4f, 0.6f));
	const float hue = picker->get_cached_h();
	// A drag to the grey left edge keeps the hue for the next pick.
	press_on(square, Point2(100, 100), true);
	EXPECT_EQ(changes(), 1);
	drag_on(square, Point2(0, 64));
	EXPECT_EQ(changes(), 1);
	EXPECT_EQ(picker->get_color(), Color(0.75f, 0.75f, 0.75f));
	press_on(square, Point2(0, 64), false); // a release over the square emits nothing
	EXPECT_EQ(changes(), 0);
	drag_on(square, Point2(50, 50)); // not dragging: ignored
	EXPECT_EQ(changes(), 0);
	EXPECT_EQ(picker->get_cached_h(), hue);
	click_on(square, Point2(255, 0));
	EXPECT_NEAR(picker->get_color().b, 1, 1e-6);
	EXPECT_NEAR(picker->get_cached_h(), hue, 1e-6);
	EXPECT_EQ(changes(), 1);

	// The strip: the top is hue 1, a release there emits too.
	click_on(strip, Point2(7, 0));
	EXPECT_EQ(picker->get_cached_h(), 1.0f);
	EXPECT_EQ(changes(), 2);
	press_on(strip, Point2(7, 255), true);
	EXPECT_NEAR(picker->get_cached_h(), 1.0f / 256, 1e-6);
	press_on(strip, Point2(7, 255), false);
	EXPECT_EQ(changes(), 2);

	// The shader parameters follow the cached values.
	EXPECT_NEAR(last_param(picker->get_square_material(), "H"), picker->get_cached_h(), 1e-6);
	EXPECT_NEAR(last_param(picker->get_strip_material(), "V"), picker->get_cached_v(), 1e-6);
}

TEST_F(ColorPickerTest, PresetsAreAddedChosenAndRemovedOnTheStrip) {
	Button *add = picker->get_add_preset_button();
	TextureFrame *strip = picker->get_preset_strip();
	const float cell = add->get_size().width;
	ASSERT_GT(cell, 0);
	picker->set_color(Color(1, 0, 0));
	click_on(add, Point2(2, 2));
	picker->add_preset(Color(0, 1, 0));
	picker->add_preset(Color(1, 0, 0)); // already there: moves to the end
	ASSERT_EQ(picker->get_presets().size(), 2);
	EXPECT_EQ(picker->get_presets()[0], Color(0, 1, 0));
	EXPECT_EQ(picker->get_presets()[1], Color(1, 0, 0));
	flush();
	EXPECT_EQ(strip->get_custom_minimum_size(), Size2(cell * 2, add->get_size().height));
	changes();

	send(probe_motion(int(strip->get_global_pos().x + cell * 1.5f), int(strip->get_global_pos().y + 2)));
	EXPECT_EQ(strip->_get_tooltip(), "Color: #ff0000\nLMB: Set color\nRMB: Remove preset");
	click_on(strip, Point2(cell * 0.5f, 2));
	EXPECT_EQ(picker->get_color(), Color(0, 1, 0));
	EXPECT_EQ(changes(), 2); // the press and the release
	click_on(strip, Point2(cell * 1.5f, 2), BUTTON_RIGHT);
	ASSERT_EQ(picker->get_presets().size(), 1);
	EXPECT_EQ(picker->get_presets()[0], Color(0, 1, 0));
	EXPECT_EQ(picker->get_color(), Color(0, 1, 0));
	EXPECT_EQ(changes(), 2);

	// The tenth preset hides the add button; a removal shows it again.
	for (int i = 1; i < 10; i++)
		picker->add_preset(Color(0, 0, i / 10.0f));
	EXPECT_TRUE(add->is_hidden());
	picker->add_preset(Color(0, 0, 0.5f));
	EXPECT_EQ(picker->get_presets().size(), 10);
	flush();
	click_on(strip, Point2(cell * 0.5f, 2), BUTTON_RIGHT);
	EXPECT_FALSE(add->is_hidden());
	EXPECT_EQ(picker->get_presets().size(), 9);
}

TEST_F(ColorPickerTest, TheButtonOpensThePickerAndFollowsItsColour) {
	EXPECT_EQ(button->get_color(), Color(0.2f, 0.4f, 0.6f, 1));
	EXPECT_FALSE(button->is_editing_alpha());
	button->set_color(Color(1, 0, 0, 0.5f));
	EXPECT_EQ(button->get_picker()->get_color(), Color(1, 0, 0, 0.5f));
	EXPECT_EQ(changes(), 0);

	// The swatch inside the "normal" box's margins, alpha included.
	button->add_style_override("normal", box("normal", 4, 4, 4, 4));
	color_names.push_back({ Color(1, 0, 0, 0.5f), "swatch" });
	const Cmds cmds = drawn(button);
	EXPECT_NE(std::find(cmds.begin(), cmds.end(), "swatch@4,4,32,12"), cmds.end());

	click_on(button, Point2(10, 10));
	PopupPanel *popup = button->get_popup();
	EXPECT_TRUE(popup->is_visible());
	const float h = button->get_picker()->get_combined_minimum_size().height + 10;
	EXPECT_EQ(popup->get_size(), Size2(300, h));
	// Placed above the button, then kept on screen by the popup.
	EXPECT_EQ(popup->get_global_pos(), Point2(100, 0));
	EXPECT_TRUE(button->get_picker()->get_text_field()->has_focus());

	button->get_picker()->get_slider(1)->set_val(255);
	EXPECT_EQ(button->get_color(), Color(1, 1, 0, 0.5f));
	EXPECT_EQ(colors.entries, Cmds({ "button:1,1,0,0.5" }));
}

TEST_F(ColorPickerTest, ScreenPickingOnTheHeadlessViewportKeepsTheColour) {
	picker->set_color(Color(0.1f, 0.2f, 0.3f));
	click_on(picker->get_pick_button(), Point2(2, 2));
	Control *overlay = picker->get_screen_overlay();
	ASSERT_NE(overlay, nullptr);
	EXPECT_EQ(overlay->get_parent(), root());
	EXPECT_TRUE(overlay->is_visible());
	send(probe_motion(200, 150));
	send(probe_motion(210, 160));
	flush();
	EXPECT_EQ(picker->get_color(), Color(0.1f, 0.2f, 0.3f));
	EXPECT_EQ(changes(), 0);
	send(probe_button(210, 160, BUTTON_LEFT, true, 1));
	send(probe_button(210, 160, BUTTON_LEFT, false));
	flush();
	EXPECT_EQ(changes(), 1);
	EXPECT_FALSE(overlay->is_visible());
	EXPECT_EQ(picker->get_color(), Color(0.1f, 0.2f, 0.3f));
	// A second pick reuses the overlay.
	click_on(picker->get_pick_button(), Point2(2, 2));
	EXPECT_EQ(picker->get_screen_overlay(), overlay);
}

} // namespace
