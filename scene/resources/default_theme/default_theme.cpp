/* The built-in default theme. The building blocks read the module's scale;
 * style boxes made from one image share one texture through tex_cache, which
 * lives only while a theme is filled, while every icon decodes its image and
 * owns its texture. Nothing here checks a result: an image that fails to
 * decode gives an empty texture and the theme is built all the same. */
#include "scene/resources/default_theme/default_theme.h"

#include "core/image.h"
#include "core/map.h"
#include "scene/resources/default_theme/theme_data.h"

namespace {

/* One embedded PNG file: its address keys tex_cache, its length bounds the decoder. */
struct EmbeddedPng {
	const unsigned char *data;
	int size;
};

template <size_t N>
EmbeddedPng png(const unsigned char (&p_data)[N]) {
	return EmbeddedPng{ p_data, (int)N };
}

float scale = 1.0f;
Map<const void *, Ref<ImageTexture>> *tex_cache = nullptr;

Ref<ImageTexture> make_texture(const EmbeddedPng &p_png) {
	Image img(p_png.data, p_png.size);
	if (scale > 1) {
		Size2i orig(img.get_width(), img.get_height());
		img.convert(Image::FORMAT_RGBA);
		img.expand_x2_hq2x();
		if (scale != 2.0f)
			img.resize((int)(orig.x * scale), (int)(orig.y * scale), Image::INTERPOLATE_BILINEAR);
	} else if (scale < 1) {
		Size2i orig(img.get_width(), img.get_height());
		img.convert(Image::FORMAT_RGBA);
		img.resize((int)(orig.x * scale), (int)(orig.y * scale), Image::INTERPOLATE_BILINEAR);
	}
	Ref<ImageTexture> texture = memnew(ImageTexture);
	texture->create_from_image(img, Texture::FLAG_FILTER);
	return texture;
}

Ref<Texture> make_icon(const EmbeddedPng &p_png) {
	return make_texture(p_png);
}

Ref<StyleBoxTexture> make_stylebox(const EmbeddedPng &p_png, float p_left, float p_top, float p_right, float p_bottom, float p_margin_left = -1, float p_margin_top = -1, float p_margin_right = -1, float p_margin_bottom = -1, bool p_draw_center = true) {
	Ref<ImageTexture> texture;
	if (Map<const void *, Ref<ImageTexture>>::Element *cached = tex_cache->find(p_png.data)) {
		texture = cached->get();
	} else {
		texture = make_texture(p_png);
		tex_cache->insert(p_png.data, texture);
	}

	Ref<StyleBoxTexture> style = memnew(StyleBoxTexture);
	style->set_texture(texture);
	style->set_margin_size(MARGIN_LEFT, p_left * scale);
	style->set_margin_size(MARGIN_RIGHT, p_right * scale);
	style->set_margin_size(MARGIN_BOTTOM, p_bottom * scale);
	style->set_margin_size(MARGIN_TOP, p_top * scale);
	style->set_default_margin(MARGIN_LEFT, p_margin_left * scale);
	style->set_default_margin(MARGIN_RIGHT, p_margin_right * scale);
	style->set_default_margin(MARGIN_BOTTOM, p_margin_bottom * scale);
	style->set_default_margin(MARGIN_TOP, p_margin_top * scale);
	style->set_draw_center(p_draw_center);
	return style;
}

Ref<StyleBoxTexture> sb_expand(Ref<StyleBoxTexture> p_sbox, float p_left, float p_top, float p_right, float p_bottom) {
	p_sbox->set_expand_margin_size(MARGIN_LEFT, p_left * scale);
	p_sbox->set_expand_margin_size(MARGIN_TOP, p_top * scale);
	p_sbox->set_expand_margin_size(MARGIN_RIGHT, p_right * scale);
	p_sbox->set_expand_margin_size(MARGIN_BOTTOM, p_bottom * scale);
	return p_sbox;
}

Ref<StyleBox> make_empty_stylebox(float p_margin_left = -1, float p_margin_top = -1, float p_margin_right = -1, float p_margin_bottom = -1) {
	Ref<StyleBox> style = memnew(StyleBoxEmpty);
	style->set_default_margin(MARGIN_LEFT, p_margin_left * scale);
	style->set_default_margin(MARGIN_RIGHT, p_margin_right * scale);
	style->set_default_margin(MARGIN_BOTTOM, p_margin_bottom * scale);
	style->set_default_margin(MARGIN_TOP, p_margin_top * scale);
	return style;
}

/* Kerning rows are first character, second character, amount; exactly
 * p_kerning_count of them are read. The glyph image's own size counts:
 * p_w and p_h only describe the data. */
Ref<BitmapFont> make_font2(int p_height, int p_ascent, int p_charcount, const int *p_chars, int p_kerning_count, const int *p_kernings, int p_w, int p_h, const EmbeddedPng &p_img) {
	(void)p_w;
	(void)p_h;
	Ref<BitmapFont> font = memnew(BitmapFont);

	Image image(p_img.data, p_img.size);
	Ref<ImageTexture> texture = memnew(ImageTexture);
	texture->create_from_image(image, Texture::FLAGS_DEFAULT);
	font->add_texture(texture);

	for (int i = 0; i < p_charcount; i++) {
		const int *c = &p_chars[i * 8];
		font->add_char(c[0], 0, Rect2(c[1], c[2], c[3], c[4]), Size2(c[6], c[5]), c[7]);
	}
	for (int i = 0; i < p_kerning_count; i++) {
		const int *k = &p_kernings[i * 3];
		font->add_kerning_pair(k[0], k[1], k[2]);
	}

	font->set_height(p_height);
	font->set_ascent(p_ascent);
	return font;
}

Ref<Shader> make_shader(const char *p_vertex_code, const char *p_fragment_code, const char *p_lighting_code) {
	Ref<Shader> shader = memnew(Shader(Shader::MODE_CANVAS_ITEM));
	shader->set_code(p_vertex_code, p_fragment_code, p_lighting_code, 0, 0);
	return shader;
}

// Pieces joined by one tab each, as the colour picker's editors were written.
const char *const uv_editor_code = "vec3 nd1sl2=vec3(UV,0);uniform float H=0;float nd4sl0=H;float nd7sl0=nd1sl2.x;float nd7sl1=nd1sl2.y;float nd7sl2=nd1sl2.z;float nd2sl1def=-1;float nd2sl0=nd7sl1*nd2sl1def;float nd6sl1def=1;float nd6sl0=nd2sl0+nd6sl1def;vec3 nd3sl0=vec3(nd4sl0,nd7sl0,nd6sl0);vec3 nd5sl0;{"
                                   "\t"
                                   "vec3 c = nd3sl0;"
                                   "\t"
                                   "vec4 K = vec4(1.0, 2.0 / 3.0, 1.0 / 3.0, 3.0);"
                                   "\t"
                                   "vec3 p = abs(fract(c.xxx + K.xyz) * 6.0 - K.www);"
                                   "\t"
                                   "nd5sl0=c.z * mix(K.xxx, clamp(p - K.xxx, 0.0, 1.0), c.y);}COLOR.rgb=nd5sl0;";

const char *const w_editor_code = "vec3 nd1sl2=vec3(UV,0);float nd2sl1=1-nd1sl2.y;vec3 nd3sl0=vec3(nd2sl1,1,1);vec3 nd6sl0;{"
                                  "\t"
                                  "vec3 c = nd3sl0;"
                                  "\t"
                                  "vec4 K = vec4(1.0, 2.0 / 3.0, 1.0 / 3.0, 3.0);"
                                  "\t"
                                  "vec3 p = abs(fract(c.xxx + K.xyz) * 6.0 - K.www);"
                                  "\t"
                                  "nd6sl0=c.z * mix(K.xxx, clamp(p - K.xxx, 0.0, 1.0), c.y);}COLOR.rgb=nd6sl0;";

/* k × scale, truncated. */
int sc(int p_k) {
	return (int)(p_k * scale);
}

/* The four font colours most buttons share. */
void button_colors(Ref<Theme> &t, const char *p_type, const Color &p_disabled) {
	t->set_color("font_color", p_type, Color::html("e0e0e0"));
	t->set_color("font_color_pressed", p_type, Color::html("ffffff"));
	t->set_color("font_color_hover", p_type, Color::html("f0f0f0"));
	t->set_color("font_color_disabled", p_type, p_disabled);
}

void fill_controls(Ref<Theme> &t, const Ref<Font> &default_font, const Ref<Font> &large_font) {
	// Panel
	Ref<StyleBoxTexture> tab_panel = sb_expand(make_stylebox(png(tab_container_bg_png), 4, 4, 4, 4, 4, 4, 4, 4), 3, 3, 3, 3);
	tab_panel->set_expand_margin_size(MARGIN_TOP, 2 * scale);
	tab_panel->set_default_margin(MARGIN_TOP, 8 * scale);
	t->set_stylebox("panel", "Panel", make_stylebox(png(panel_bg_png), 0, 0, 0, 0));
	t->set_stylebox("panelnc", "Panel", make_stylebox(png(full_panel_bg_png), 8, 8, 8, 8, -1, -1, -1, -1, false));
	t->set_stylebox("panelf", "Panel", tab_panel);

	// Focus
	Ref<StyleBoxTexture> focus = make_stylebox(png(focus_png), 5, 5, 5, 5);
	for (int i = 0; i < 4; i++)
		focus->set_expand_margin_size(Margin(i), 1 * scale);

	// Button
	Ref<StyleBox> sb_button_normal = sb_expand(make_stylebox(png(button_normal_png), 4, 4, 4, 4, 6, 3, 6, 3), 2, 2, 2, 2);
	Ref<StyleBox> sb_button_pressed = sb_expand(make_stylebox(png(button_pressed_png), 4, 4, 4, 4, 6, 3, 6, 3), 2, 2, 2, 2);
	Ref<StyleBox> sb_button_hover = sb_expand(make_stylebox(png(button_hover_png), 4, 4, 4, 4, 6, 2, 6, 2), 2, 2, 2, 2);
	Ref<StyleBox> sb_button_disabled = sb_expand(make_stylebox(png(button_disabled_png), 4, 4, 4, 4, 6, 2, 6, 2), 2, 2, 2, 2);
	Ref<StyleBox> sb_button_focus = sb_expand(make_stylebox(png(button_focus_png), 4, 4, 4, 4, 6, 2, 6, 2), 2, 2, 2, 2);

	t->set_stylebox("normal", "Button", sb_button_normal);
	t->set_stylebox("pressed", "Button", sb_button_pressed);
	t->set_stylebox("hover", "Button", sb_button_hover);
	t->set_stylebox("disabled", "Button", sb_button_disabled);
	t->set_stylebox("focus", "Button", sb_button_focus);
	t->set_font("font", "Button", default_font);
	button_colors(t, "Button", Color(0.9, 0.9, 0.9, 0.2));
	t->set_constant("hseparation", "Button", sc(2));

	// LinkButton
	t->set_font("font", "LinkButton", default_font);
	t->set_color("font_color", "LinkButton", Color::html("e0e0e0"));
	t->set_color("font_color_pressed", "LinkButton", Color::html("ffffff"));
	t->set_color("font_color_hover", "LinkButton", Color::html("f0f0f0"));
	t->set_constant("underline_spacing", "LinkButton", sc(2));

	// ColorPickerButton
	t->set_stylebox("normal", "ColorPickerButton", sb_button_normal);
	t->set_stylebox("pressed", "ColorPickerButton", sb_button_pressed);
	t->set_stylebox("hover", "ColorPickerButton", sb_button_hover);
	t->set_stylebox("disabled", "ColorPickerButton", sb_button_disabled);
	t->set_stylebox("focus", "ColorPickerButton", sb_button_focus);
	t->set_font("font", "ColorPickerButton", default_font);
	t->set_color("font_color", "ColorPickerButton", Color(1, 1, 1, 1));
	t->set_color("font_color_pressed", "ColorPickerButton", Color(0.8, 0.8, 0.8, 1));
	t->set_color("font_color_hover", "ColorPickerButton", Color(1, 1, 1, 1));
	t->set_color("font_color_disabled", "ColorPickerButton", Color(0.9, 0.9, 0.9, 0.3));
	t->set_constant("hseparation", "ColorPickerButton", sc(2));

	// ToolButton
	t->set_stylebox("normal", "ToolButton", make_empty_stylebox(6, 4, 6, 4));
	t->set_stylebox("pressed", "ToolButton", make_stylebox(png(button_pressed_png), 4, 4, 4, 4));
	t->set_stylebox("hover", "ToolButton", make_stylebox(png(button_normal_png), 4, 4, 4, 4));
	t->set_stylebox("disabled", "ToolButton", make_empty_stylebox(4, 4, 4, 4));
	t->set_stylebox("focus", "ToolButton", focus);
	t->set_font("font", "ToolButton", default_font);
	button_colors(t, "ToolButton", Color(0.9, 0.95, 1, 0.3));
	t->set_constant("hseparation", "ToolButton", 3);

	// OptionButton
	t->set_stylebox("normal", "OptionButton", sb_expand(make_stylebox(png(option_button_normal_png), 4, 4, 21, 4, 6, 3, 21, 3), 2, 2, 2, 2));
	t->set_stylebox("pressed", "OptionButton", sb_expand(make_stylebox(png(option_button_pressed_png), 4, 4, 21, 4, 6, 3, 21, 3), 2, 2, 2, 2));
	t->set_stylebox("hover", "OptionButton", sb_expand(make_stylebox(png(option_button_hover_png), 4, 4, 21, 4, 6, 2, 21, 2), 2, 2, 2, 2));
	t->set_stylebox("disabled", "OptionButton", sb_expand(make_stylebox(png(option_button_disabled_png), 4, 4, 21, 4, 6, 2, 21, 2), 2, 2, 2, 2));
	t->set_stylebox("focus", "OptionButton", sb_button_focus);
	t->set_icon("arrow", "OptionButton", make_icon(png(option_arrow_png)));
	t->set_font("font", "OptionButton", default_font);
	button_colors(t, "OptionButton", Color(0.9, 0.9, 0.9, 0.2));
	t->set_constant("hseparation", "OptionButton", sc(2));
	t->set_constant("arrow_margin", "OptionButton", sc(2));

	// MenuButton
	t->set_stylebox("normal", "MenuButton", sb_button_normal);
	t->set_stylebox("pressed", "MenuButton", sb_button_pressed);
	t->set_stylebox("hover", "MenuButton", sb_button_pressed);
	t->set_stylebox("disabled", "MenuButton", make_empty_stylebox(0, 0, 0, 0));
	t->set_stylebox("focus", "MenuButton", sb_button_focus);
	t->set_font("font", "MenuButton", default_font);
	button_colors(t, "MenuButton", Color(1, 1, 1, 0.3));
	t->set_constant("hseparation", "MenuButton", sc(3));

	// ButtonGroup
	t->set_stylebox("panel", "ButtonGroup", memnew(StyleBoxEmpty));

	// CheckBox; its content margins land on the shared focus box.
	Ref<StyleBox> cbx_empty = memnew(StyleBoxEmpty);
	cbx_empty->set_default_margin(MARGIN_LEFT, 22 * scale);
	cbx_empty->set_default_margin(MARGIN_RIGHT, 4 * scale);
	cbx_empty->set_default_margin(MARGIN_TOP, 4 * scale);
	cbx_empty->set_default_margin(MARGIN_BOTTOM, 5 * scale);
	Ref<StyleBox> cbx_focus = focus;
	cbx_focus->set_default_margin(MARGIN_LEFT, 4 * scale);
	cbx_focus->set_default_margin(MARGIN_RIGHT, 22 * scale);
	cbx_focus->set_default_margin(MARGIN_TOP, 4 * scale);
	cbx_focus->set_default_margin(MARGIN_BOTTOM, 5 * scale);
	t->set_stylebox("normal", "CheckBox", cbx_empty);
	t->set_stylebox("pressed", "CheckBox", cbx_empty);
	t->set_stylebox("disabled", "CheckBox", cbx_empty);
	t->set_stylebox("hover", "CheckBox", cbx_empty);
	t->set_stylebox("focus", "CheckBox", cbx_focus);
	t->set_icon("checked", "CheckBox", make_icon(png(checked_png)));
	t->set_icon("unchecked", "CheckBox", make_icon(png(unchecked_png)));
	t->set_icon("radio_checked", "CheckBox", make_icon(png(radio_checked_png)));
	t->set_icon("radio_unchecked", "CheckBox", make_icon(png(radio_unchecked_png)));
	t->set_font("font", "CheckBox", default_font);
	button_colors(t, "CheckBox", Color(0.9, 0.9, 0.9, 0.2));
	t->set_constant("hseparation", "CheckBox", sc(4));
	t->set_constant("check_vadjust", "CheckBox", 0);

	// CheckButton
	Ref<StyleBox> cb_empty = memnew(StyleBoxEmpty);
	cb_empty->set_default_margin(MARGIN_LEFT, 6 * scale);
	cb_empty->set_default_margin(MARGIN_RIGHT, 70 * scale);
	cb_empty->set_default_margin(MARGIN_TOP, 4 * scale);
	cb_empty->set_default_margin(MARGIN_BOTTOM, 4 * scale);
	t->set_stylebox("normal", "CheckButton", cb_empty);
	t->set_stylebox("pressed", "CheckButton", cb_empty);
	t->set_stylebox("disabled", "CheckButton", cb_empty);
	t->set_stylebox("hover", "CheckButton", cb_empty);
	t->set_stylebox("focus", "CheckButton", focus);
	t->set_icon("on", "CheckButton", make_icon(png(toggle_on_png)));
	t->set_icon("off", "CheckButton", make_icon(png(toggle_off_png)));
	t->set_font("font", "CheckButton", default_font);
	button_colors(t, "CheckButton", Color(0.9, 0.9, 0.9, 0.2));
	t->set_constant("hseparation", "CheckButton", sc(4));
	t->set_constant("check_vadjust", "CheckButton", 0);

	// Label
	t->set_font("font", "Label", default_font);
	t->set_color("font_color", "Label", Color(1, 1, 1, 1));
	t->set_color("font_color_shadow", "Label", Color(0, 0, 0, 0));
	t->set_constant("shadow_offset_x", "Label", sc(1));
	t->set_constant("shadow_offset_y", "Label", sc(1));
	t->set_constant("shadow_as_outline", "Label", 0);
	t->set_constant("line_spacing", "Label", sc(3));

	// LineEdit
	t->set_stylebox("normal", "LineEdit", make_stylebox(png(line_edit_png), 5, 5, 5, 5));
	t->set_stylebox("focus", "LineEdit", focus);
	t->set_stylebox("read_only", "LineEdit", make_stylebox(png(line_edit_disabled_png), 6, 6, 6, 6));
	t->set_font("font", "LineEdit", default_font);
	t->set_color("font_color", "LineEdit", Color::html("e0e0e0"));
	t->set_color("font_color_selected", "LineEdit", Color(0, 0, 0, 1));
	t->set_color("cursor_color", "LineEdit", Color::html("f0f0f0"));
	t->set_color("selection_color", "LineEdit", Color::html("7d7d7d"));
	t->set_constant("minimum_spaces", "LineEdit", sc(12));

	// ProgressBar
	t->set_stylebox("bg", "ProgressBar", make_stylebox(png(progress_bar_png), 4, 4, 4, 4, 0, 0, 0, 0));
	t->set_stylebox("fg", "ProgressBar", make_stylebox(png(progress_fill_png), 6, 6, 6, 6, 2, 1, 2, 1));
	t->set_font("font", "ProgressBar", default_font);
	t->set_color("font_color", "ProgressBar", Color::html("f0f0f0"));
	t->set_color("font_color_shadow", "ProgressBar", Color(0, 0, 0, 1));

	// TextEdit
	t->set_stylebox("normal", "TextEdit", make_stylebox(png(tree_bg_png), 3, 3, 3, 3));
	t->set_stylebox("focus", "TextEdit", focus);
	t->set_stylebox("completion", "TextEdit", make_stylebox(png(tree_bg_png), 3, 3, 3, 3));
	t->set_icon("tab", "TextEdit", make_icon(png(tab_png)));
	t->set_font("font", "TextEdit", default_font);
	t->set_color("background_color", "TextEdit", Color(0, 0, 0, 0));
	t->set_color("completion_background_color", "TextEdit", Color::html("2C2A32"));
	t->set_color("completion_selected_color", "TextEdit", Color::html("434244"));
	t->set_color("completion_existing_color", "TextEdit", Color::html("21dfdfdf"));
	t->set_color("completion_scroll_color", "TextEdit", Color::html("ffffff"));
	t->set_color("completion_font_color", "TextEdit", Color::html("aaaaaa"));
	t->set_color("font_color", "TextEdit", Color::html("e0e0e0"));
	t->set_color("font_color_selected", "TextEdit", Color(0, 0, 0, 1));
	t->set_color("selection_color", "TextEdit", Color::html("7d7d7d"));
	t->set_color("mark_color", "TextEdit", Color(1.0, 0.4, 0.4, 0.4));
	t->set_color("breakpoint_color", "TextEdit", Color(0.8, 0.8, 0.4, 0.2));
	t->set_color("current_line_color", "TextEdit", Color(0.25, 0.25, 0.26, 0.8));
	t->set_color("caret_color", "TextEdit", Color::html("e0e0e0"));
	t->set_color("caret_background_color", "TextEdit", Color::html("000000"));
	t->set_color("symbol_color", "TextEdit", Color::html("f0f0f0"));
	t->set_color("brace_mismatch_color", "TextEdit", Color(1, 0.2, 0.2, 1));
	t->set_color("line_number_color", "TextEdit", Color::html("66aaaaaa"));
	t->set_color("function_color", "TextEdit", Color::html("66a2ce"));
	t->set_color("member_variable_color", "TextEdit", Color::html("e64e59"));
	t->set_color("number_color", "TextEdit", Color::html("EB9532"));
	t->set_color("word_highlighted_color", "TextEdit", Color(0.8, 0.9, 0.9, 0.15));
	t->set_constant("completion_lines", "TextEdit", 7);
	t->set_constant("completion_max_width", "TextEdit", 50);
	t->set_constant("completion_scroll_width", "TextEdit", 3);
	t->set_constant("line_spacing", "TextEdit", sc(4));

	// HScrollBar, VScrollBar: their buttons draw nothing.
	Ref<Texture> empty_icon = memnew(ImageTexture);
	for (const char *type : { "HScrollBar", "VScrollBar" }) {
		t->set_stylebox("scroll", type, make_stylebox(png(scroll_bg_png), 5, 5, 5, 5, 0, 0, 0, 0));
		t->set_stylebox("scroll_focus", type, make_stylebox(png(scroll_bg_png), 5, 5, 5, 5, 0, 0, 0, 0));
		t->set_stylebox("grabber", type, make_stylebox(png(scroll_grabber_png), 5, 5, 5, 5, 2, 2, 2, 2));
		t->set_stylebox("grabber_hilite", type, make_stylebox(png(scroll_grabber_hl_png), 5, 5, 5, 5, 2, 2, 2, 2));
		t->set_icon("increment", type, empty_icon);
		t->set_icon("increment_hilite", type, empty_icon);
		t->set_icon("decrement", type, empty_icon);
		t->set_icon("decrement_hilite", type, empty_icon);
	}

	// HSlider
	t->set_stylebox("slider", "HSlider", make_stylebox(png(hslider_bg_png), 4, 4, 4, 4));
	t->set_stylebox("grabber_hilite", "HSlider", make_stylebox(png(hslider_grabber_hl_png), 6, 6, 6, 6));
	t->set_stylebox("focus", "HSlider", focus);
	t->set_icon("grabber", "HSlider", make_icon(png(hslider_grabber_png)));
	t->set_icon("grabber_hilite", "HSlider", make_icon(png(hslider_grabber_hl_png)));
	t->set_icon("tick", "HSlider", make_icon(png(hslider_tick_png)));

	// VSlider
	t->set_stylebox("slider", "VSlider", make_stylebox(png(vslider_bg_png), 4, 4, 4, 4));
	t->set_stylebox("grabber_hilite", "VSlider", make_stylebox(png(vslider_grabber_hl_png), 6, 6, 6, 6));
	t->set_stylebox("focus", "VSlider", focus);
	t->set_icon("grabber", "VSlider", make_icon(png(vslider_grabber_png)));
	t->set_icon("grabber_hilite", "VSlider", make_icon(png(vslider_grabber_hl_png)));
	t->set_icon("tick", "VSlider", make_icon(png(vslider_tick_png)));

	// SpinBox
	t->set_icon("updown", "SpinBox", make_icon(png(spinbox_updown_png)));

	// WindowDialog
	t->set_stylebox("panel", "WindowDialog", sb_expand(make_stylebox(png(popup_window_png), 10, 30, 10, 8), 8, 26, 8, 4));
	t->set_icon("close", "WindowDialog", make_icon(png(close_png)));
	t->set_icon("close_hilite", "WindowDialog", make_icon(png(close_hl_png)));
	t->set_font("title_font", "WindowDialog", large_font);
	t->set_color("title_color", "WindowDialog", Color(0, 0, 0, 1));
	t->set_constant("close_h_ofs", "WindowDialog", sc(22));
	t->set_constant("close_v_ofs", "WindowDialog", sc(20));
	t->set_constant("titlebar_height", "WindowDialog", sc(18));
	t->set_constant("title_height", "WindowDialog", sc(20));

	// FileDialog
	t->set_icon("reload", "FileDialog", make_icon(png(icon_reload_png)));
	t->set_icon("folder", "FileDialog", make_icon(png(icon_folder_png)));
	t->set_color("files_disabled", "FileDialog", Color(0, 0, 0, 0.7));

	// PopupPanel
	t->set_stylebox("panel", "PopupPanel", sb_expand(make_stylebox(png(popup_bg_png), 5, 5, 5, 5, 4, 4, 4, 4), 2, 2, 2, 2));

	// PopupMenu
	t->set_stylebox("panel", "PopupMenu", make_stylebox(png(popup_bg_png), 4, 4, 4, 4, 10, 10, 10, 10));
	t->set_stylebox("panel_disabled", "PopupMenu", make_stylebox(png(popup_bg_disabled_png), 4, 4, 4, 4));
	t->set_stylebox("hover", "PopupMenu", sb_expand(make_stylebox(png(selection_png), 6, 6, 6, 6), 2, 2, 2, 2));
	t->set_stylebox("separator", "PopupMenu", make_stylebox(png(vseparator_png), 3, 3, 3, 3));
	t->set_icon("checked", "PopupMenu", make_icon(png(checked_png)));
	t->set_icon("unchecked", "PopupMenu", make_icon(png(unchecked_png)));
	t->set_icon("submenu", "PopupMenu", make_icon(png(submenu_png)));
	t->set_font("font", "PopupMenu", default_font);
	t->set_color("font_color", "PopupMenu", Color::html("e0e0e0"));
	t->set_color("font_color_accel", "PopupMenu", Color(0.7, 0.7, 0.7, 0.8));
	t->set_color("font_color_disabled", "PopupMenu", Color(0.4, 0.4, 0.4, 0.8));
	t->set_color("font_color_hover", "PopupMenu", Color::html("e0e0e0"));
	t->set_constant("hseparation", "PopupMenu", sc(4));
	t->set_constant("vseparation", "PopupMenu", sc(4));

	// GraphNode
	t->set_stylebox("frame", "GraphNode", make_stylebox(png(graph_node_png), 6, 24, 6, 5, 16, 24, 16, 5));
	t->set_stylebox("selectedframe", "GraphNode", make_stylebox(png(graph_node_selected_png), 6, 24, 6, 5, 16, 24, 16, 5));
	t->set_stylebox("defaultframe", "GraphNode", make_stylebox(png(graph_node_default_png), 4, 4, 4, 4, 6, 4, 4, 4));
	t->set_stylebox("defaultfocus", "GraphNode", make_stylebox(png(graph_node_default_focus_png), 4, 4, 4, 4, 6, 4, 4, 4));
	t->set_stylebox("comment", "GraphNode", make_stylebox(png(graph_node_comment_png), 6, 24, 6, 5, 16, 24, 16, 5));
	t->set_stylebox("commentfocus", "GraphNode", make_stylebox(png(graph_node_comment_focus_png), 6, 24, 6, 5, 16, 24, 16, 5));
	t->set_stylebox("breakpoint", "GraphNode", make_stylebox(png(graph_node_breakpoint_png), 6, 24, 6, 5, 16, 24, 16, 5));
	t->set_stylebox("position", "GraphNode", make_stylebox(png(graph_node_position_png), 6, 24, 6, 5, 16, 24, 16, 5));
	t->set_constant("separation", "GraphNode", sc(1));
	t->set_constant("title_offset", "GraphNode", sc(20));
	t->set_constant("close_offset", "GraphNode", sc(18));
	t->set_constant("port_offset", "GraphNode", sc(3));
	t->set_icon("port", "GraphNode", make_icon(png(graph_port_png)));
	t->set_icon("close", "GraphNode", make_icon(png(graph_node_close_png)));
	t->set_icon("resizer", "GraphNode", make_icon(png(window_resizer_png)));
	t->set_font("title_font", "GraphNode", default_font);
	t->set_color("title_color", "GraphNode", Color(0, 0, 0, 1));

	// Tree
	t->set_stylebox("bg", "Tree", make_stylebox(png(tree_bg_png), 4, 4, 4, 5));
	t->set_stylebox("bg_focus", "Tree", focus);
	t->set_stylebox("selected", "Tree", make_stylebox(png(selection_oof_png), 4, 4, 4, 4, 8, 0, 8, 0));
	t->set_stylebox("selected_focus", "Tree", make_stylebox(png(selection_png), 4, 4, 4, 4, 8, 0, 8, 0));
	t->set_stylebox("cursor", "Tree", focus);
	t->set_stylebox("cursor_unfocused", "Tree", focus);
	t->set_stylebox("button_pressed", "Tree", make_stylebox(png(button_pressed_png), 4, 4, 4, 4));
	t->set_stylebox("title_button_normal", "Tree", make_stylebox(png(tree_title_png), 4, 4, 4, 4));
	t->set_stylebox("title_button_pressed", "Tree", make_stylebox(png(tree_title_pressed_png), 4, 4, 4, 4));
	t->set_stylebox("title_button_hover", "Tree", make_stylebox(png(tree_title_png), 4, 4, 4, 4));
	t->set_icon("checked", "Tree", make_icon(png(checked_png)));
	t->set_icon("unchecked", "Tree", make_icon(png(unchecked_png)));
	t->set_icon("updown", "Tree", make_icon(png(updown_png)));
	t->set_icon("select_arrow", "Tree", make_icon(png(dropdown_png)));
	t->set_icon("arrow", "Tree", make_icon(png(arrow_down_png)));
	t->set_icon("arrow_collapsed", "Tree", make_icon(png(arrow_right_png)));
	t->set_font("title_button_font", "Tree", default_font);
	t->set_font("font", "Tree", default_font);
	t->set_color("title_button_color", "Tree", Color::html("e0e0e0"));
	t->set_color("font_color", "Tree", Color::html("b0b0b0"));
	t->set_color("font_color_selected", "Tree", Color::html("ffffff"));
	t->set_color("selection_color", "Tree", Color(0.1, 0.1, 1, 0.8));
	t->set_color("cursor_color", "Tree", Color(0, 0, 0, 1));
	t->set_color("guide_color", "Tree", Color(0, 0, 0, 0.1));
	t->set_color("drop_position_color", "Tree", Color(1, 0.3, 0.2, 1));
	t->set_color("relationship_line_color", "Tree", Color::html("464646"));
	t->set_constant("hseparation", "Tree", sc(4));
	t->set_constant("vseparation", "Tree", sc(4));
	t->set_constant("guide_width", "Tree", sc(2));
	t->set_constant("item_margin", "Tree", sc(12));
	t->set_constant("button_margin", "Tree", sc(4));
	t->set_constant("draw_relationship_lines", "Tree", 0);
	t->set_constant("scroll_border", "Tree", 4);
	t->set_constant("scroll_speed", "Tree", 12);

	// ItemList
	t->set_stylebox("bg", "ItemList", make_stylebox(png(tree_bg_png), 4, 4, 4, 5));
	t->set_stylebox("bg_focus", "ItemList", focus);
	t->set_stylebox("selected", "ItemList", make_stylebox(png(selection_oof_png), 4, 4, 4, 4, 8, 2, 8, 2));
	t->set_stylebox("selected_focus", "ItemList", make_stylebox(png(selection_png), 4, 4, 4, 4, 8, 2, 8, 2));
	t->set_stylebox("cursor", "ItemList", focus);
	t->set_stylebox("cursor_unfocused", "ItemList", focus);
	t->set_constant("hseparation", "ItemList", 4);
	t->set_constant("vseparation", "ItemList", 2);
	t->set_constant("icon_margin", "ItemList", 4);
	t->set_constant("line_separation", "ItemList", sc(2));
	t->set_font("font", "ItemList", default_font);
	t->set_color("font_color", "ItemList", Color::html("a0a0a0"));
	t->set_color("font_color_selected", "ItemList", Color::html("ffffff"));
	t->set_color("guide_color", "ItemList", Color(0, 0, 0, 0.1));

	// TabContainer
	t->set_stylebox("tab_fg", "TabContainer", sb_expand(make_stylebox(png(tab_current_png), 4, 4, 4, 1, 16, 4, 16, 4), 2, 2, 2, 2));
	t->set_stylebox("tab_bg", "TabContainer", sb_expand(make_stylebox(png(tab_behind_png), 5, 5, 5, 1, 16, 6, 16, 4), 3, 0, 3, 3));
	t->set_stylebox("panel", "TabContainer", tab_panel);
	t->set_icon("increment", "TabContainer", make_icon(png(scroll_button_right_png)));
	t->set_icon("increment_hilite", "TabContainer", make_icon(png(scroll_button_right_hl_png)));
	t->set_icon("decrement", "TabContainer", make_icon(png(scroll_button_left_png)));
	t->set_icon("decrement_hilite", "TabContainer", make_icon(png(scroll_button_left_hl_png)));
	t->set_icon("menu", "TabContainer", make_icon(png(tab_menu_png)));
	t->set_icon("menu_hilite", "TabContainer", make_icon(png(tab_menu_hl_png)));
	t->set_font("font", "TabContainer", default_font);
	t->set_color("font_color_fg", "TabContainer", Color::html("f0f0f0"));
	t->set_color("font_color_bg", "TabContainer", Color::html("b0b0b0"));
	t->set_constant("side_margin", "TabContainer", sc(8));
	t->set_constant("top_margin", "TabContainer", sc(24));
	t->set_constant("label_valign_fg", "TabContainer", 0);
	t->set_constant("label_valign_bg", "TabContainer", sc(2));
	t->set_constant("hseparation", "TabContainer", sc(4));

	// Tabs
	t->set_stylebox("tab_fg", "Tabs", sb_expand(make_stylebox(png(tab_current_png), 4, 3, 4, 1, 16, 3, 16, 2), 2, 2, 2, 2));
	t->set_stylebox("tab_bg", "Tabs", sb_expand(make_stylebox(png(tab_behind_png), 5, 4, 5, 1, 16, 5, 16, 2), 3, 3, 3, 3));
	t->set_stylebox("panel", "Tabs", tab_panel);
	t->set_stylebox("button_pressed", "Tabs", make_stylebox(png(button_pressed_png), 4, 4, 4, 4));
	t->set_stylebox("button", "Tabs", make_stylebox(png(button_normal_png), 4, 4, 4, 4));
	t->set_icon("increment", "Tabs", make_icon(png(scroll_button_right_png)));
	t->set_icon("increment_hilite", "Tabs", make_icon(png(scroll_button_right_hl_png)));
	t->set_icon("decrement", "Tabs", make_icon(png(scroll_button_left_png)));
	t->set_icon("decrement_hilite", "Tabs", make_icon(png(scroll_button_left_hl_png)));
	t->set_icon("close", "Tabs", make_icon(png(tab_close_png)));
	t->set_font("font", "Tabs", default_font);
	t->set_color("font_color_fg", "Tabs", Color::html("f0f0f0"));
	t->set_color("font_color_bg", "Tabs", Color::html("b0b0b0"));
	t->set_constant("top_margin", "Tabs", sc(24));
	t->set_constant("label_valign_fg", "Tabs", 0);
	t->set_constant("label_valign_bg", "Tabs", sc(2));
	t->set_constant("hseparation", "Tabs", sc(4));

	// Separators: a horizontal one is drawn with the image of a vertical line's neighbour.
	t->set_stylebox("separator", "HSeparator", make_stylebox(png(vseparator_png), 3, 3, 3, 3));
	t->set_constant("separation", "HSeparator", sc(4));
	t->set_stylebox("separator", "VSeparator", make_stylebox(png(hseparator_png), 3, 3, 3, 3));
	t->set_constant("separation", "VSeparator", sc(4));

	// Icons, Fonts, Dialogs
	t->set_icon("close", "Icons", make_icon(png(icon_close_png)));
	t->set_icon("logo", "Icons", make_icon(png(logo_png)));
	t->set_font("normal", "Fonts", default_font);
	t->set_font("large", "Fonts", large_font);
	t->set_constant("margin", "Dialogs", sc(8));
	t->set_constant("button_margin", "Dialogs", sc(32));

	// ColorPicker
	t->set_constant("value_height", "ColorPicker", sc(23));
	t->set_constant("value_width", "ColorPicker", sc(50));
	t->set_constant("color_width", "ColorPicker", sc(100));
	t->set_constant("label_width", "ColorPicker", sc(20));
	t->set_constant("hseparator", "ColorPicker", sc(4));
	t->set_icon("screen_picker", "ColorPicker", make_icon(png(icon_color_pick_png)));
	t->set_icon("add_preset", "ColorPicker", make_icon(png(icon_add_png)));
	t->set_shader("uv_editor", "ColorPicker", make_shader("", uv_editor_code, ""));
	t->set_shader("w_editor", "ColorPicker", make_shader("", w_editor_code, ""));

	// Tooltips
	t->set_stylebox("panel", "TooltipPanel", sb_expand(make_stylebox(png(tooltip_bg_png), 4, 4, 4, 4), 4, 4, 4, 4));
	t->set_font("font", "TooltipLabel", default_font);
	t->set_color("font_color", "TooltipLabel", Color(0, 0, 0, 1));
	t->set_color("font_color_shadow", "TooltipLabel", Color(0, 0, 0, 0.1));
	t->set_constant("shadow_offset_x", "TooltipLabel", 1);
	t->set_constant("shadow_offset_y", "TooltipLabel", 1);

	// RichTextLabel
	t->set_stylebox("focus", "RichTextLabel", focus);
	t->set_font("normal_font", "RichTextLabel", default_font);
	t->set_font("bold_font", "RichTextLabel", default_font);
	t->set_font("italics_font", "RichTextLabel", default_font);
	t->set_font("bold_italics_font", "RichTextLabel", default_font);
	t->set_font("mono_font", "RichTextLabel", default_font);
	t->set_color("default_color", "RichTextLabel", Color::html("e0e0e0"));
	t->set_color("font_color_selected", "RichTextLabel", Color::html("7d7d7d"));
	t->set_color("selection_color", "RichTextLabel", Color(0.1, 0.1, 1, 0.8));
	t->set_constant("line_separation", "RichTextLabel", sc(1));
	t->set_constant("table_hseparation", "RichTextLabel", sc(3));
	t->set_constant("table_vseparation", "RichTextLabel", sc(3));

	// Containers
	t->set_stylebox("bg", "VSplitContainer", make_stylebox(png(vsplit_bg_png), 1, 1, 1, 1));
	t->set_icon("grabber", "VSplitContainer", make_icon(png(vsplitter_png)));
	t->set_constant("separation", "VSplitContainer", sc(12));
	t->set_constant("autohide", "VSplitContainer", sc(1));
	t->set_stylebox("bg", "HSplitContainer", make_stylebox(png(hsplit_bg_png), 1, 1, 1, 1));
	t->set_icon("grabber", "HSplitContainer", make_icon(png(hsplitter_png)));
	t->set_constant("separation", "HSplitContainer", sc(12));
	t->set_constant("autohide", "HSplitContainer", sc(1));
	t->set_constant("separation", "HBoxContainer", sc(4));
	t->set_constant("separation", "VBoxContainer", sc(4));
	t->set_constant("margin_left", "MarginContainer", sc(8));
	t->set_constant("margin_top", "MarginContainer", 0);
	t->set_constant("margin_right", "MarginContainer", 0);
	t->set_constant("margin_bottom", "MarginContainer", 0);
	t->set_constant("hseparation", "GridContainer", sc(4));
	t->set_constant("vseparation", "GridContainer", sc(4));

	// HButtonArray, VButtonArray
	for (const char *type : { "HButtonArray", "VButtonArray" }) {
		t->set_stylebox("normal", type, make_stylebox(png(button_normal_png), 4, 4, 4, 4, 0, 4, 22, 4));
		t->set_stylebox("selected", type, make_stylebox(png(button_pressed_png), 4, 4, 4, 4, 0, 4, 22, 4));
		t->set_stylebox("hover", type, make_stylebox(png(button_hover_png), 4, 4, 4, 4));
		t->set_stylebox("focus", type, focus);
		t->set_font("font", type, default_font);
		t->set_font("font_selected", type, default_font);
		t->set_color("font_color", type, Color::html("b0b0b0"));
		t->set_color("font_color_selected", type, Color::html("f0f0f0"));
		t->set_constant("icon_separator", type, sc(4));
		t->set_constant("button_separator", type, sc(8));
	}

	// ReferenceFrame, PanelContainer
	t->set_stylebox("border", "ReferenceFrame", make_stylebox(png(reference_border_png), 4, 4, 4, 4));
	t->set_stylebox("panel", "PanelContainer", make_stylebox(png(tab_container_bg_png), 4, 4, 4, 4, 7, 7, 7, 7));

	// GraphEdit
	t->set_icon("minus", "GraphEdit", make_icon(png(icon_zoom_less_png)));
	t->set_icon("reset", "GraphEdit", make_icon(png(icon_zoom_reset_png)));
	t->set_icon("more", "GraphEdit", make_icon(png(icon_zoom_more_png)));
	t->set_icon("snap", "GraphEdit", make_icon(png(icon_snap_png)));
	t->set_stylebox("bg", "GraphEdit", make_stylebox(png(tree_bg_png), 4, 4, 4, 5));
	t->set_color("grid_minor", "GraphEdit", Color(1, 1, 1, 0.05));
	t->set_color("grid_major", "GraphEdit", Color(1, 1, 1, 0.2));
	t->set_constant("bezier_len_pos", "GraphEdit", sc(80));
	t->set_constant("bezier_len_neg", "GraphEdit", sc(160));
}

} // namespace

void fill_default_theme(Ref<Theme> &p_theme, const Ref<Font> &p_default_font, const Ref<Font> &p_large_font, Ref<Texture> &r_default_icon, Ref<StyleBox> &r_default_style, float p_scale) {
	scale = p_scale;
	tex_cache = memnew((Map<const void *, Ref<ImageTexture>>));

	fill_controls(p_theme, p_default_font, p_large_font);
	r_default_icon = make_icon(png(error_icon_png));
	r_default_style = make_stylebox(png(error_icon_png), 2, 2, 2, 2);

	memdelete(tex_cache);
	tex_cache = nullptr;
}

void make_default_theme(bool p_hidpi, const Ref<Font> &p_font) {
	Ref<Theme> t = memnew(Theme);

	Ref<Font> default_font;
	if (p_font.is_valid() && p_font->cast_to<BitmapFont>())
		default_font = p_font;
	else if (p_hidpi)
		default_font = make_font2(25, 19, 191, &_hidpi_font_charrects[0][0], 0, &_hidpi_font_kerning_pairs[0][0], 256, 512, png(_hidpi_font_img_data));
	else
		default_font = make_font2(14, 11, 191, &_lodpi_font_charrects[0][0], 0, &_lodpi_font_kerning_pairs[0][0], 128, 256, png(_lodpi_font_img_data));
	Ref<Font> large_font = default_font;

	Ref<Texture> default_icon;
	Ref<StyleBox> default_style;
	fill_default_theme(t, default_font, large_font, default_icon, default_style, p_hidpi ? 2.0f : 1.0f);

	Theme::set_default(t);
	Theme::set_default_icon(default_icon);
	Theme::set_default_style(default_style);
	Theme::set_default_font(default_font);
}

void clear_default_theme() {
	Theme::set_default(Ref<Theme>());
	Theme::set_default_icon(Ref<Texture>());
	Theme::set_default_style(Ref<StyleBox>());
	Theme::set_default_font(Ref<Font>());
}
