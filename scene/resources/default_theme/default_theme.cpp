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
	// make_stylebox looks textures up by this address, not by the bytes behind it. Two png() calls
	// on one array therefore give the same key, while two arrays with equal contents would count
	// as different images. The struct owns nothing; the pointer has to stay valid as long as the
	// struct is used.
	const unsigned char *data;
	int size;
};

// Taking the array by reference lets the compiler deduce N, so the length never has to be written
// beside the name and cannot drift from the data. A plain pointer does not match this parameter
// and fails to compile. Only the address and length are taken here; decoding waits until
// make_texture or make_font2.
template <size_t N>
EmbeddedPng png(const unsigned char (&p_data)[N]) {
	return EmbeddedPng{ p_data, (int)N };
}

// The factor the builders below read instead of taking it as a parameter. fill_default_theme
// writes it before the first builder runs, and it keeps its last value after the fill. make_font2
// does not read it: a font is handed over already made for its size.
float scale = 1.0f;
// Non-null only between the memnew and the memdelete in fill_default_theme. make_stylebox
// dereferences it without a check, so it may be called only in that span. The key holds no scale,
// which works because one fill uses one scale throughout and the next fill starts with an empty
// map.
Map<const void *, Ref<ImageTexture>> *tex_cache = nullptr;

// Decodes the PNG and brings it to the module's scale. At exactly 1 the decoded image goes to the
// texture with its format and size untouched. Above 1 it is doubled by the hq2x filter and then
// resized to the target if that is not the double; below 1 it is only resized.
Ref<ImageTexture> make_texture(const EmbeddedPng &p_png) {
	Image img(p_png.data, p_png.size);
	if (scale > 1) {
		// The size must be read before the doubling, because the final size is computed from it.
		// With a 16 pixel wide image and scale 1.5, the image grows to 32 and is then resized to
		// (int)(16 * 1.5) = 24. Read after expand_x2_hq2x, the width would be 32 and the result
		// 48.
		Size2i orig(img.get_width(), img.get_height());
		// Converting first means the filter and the resize both work on one four-channel format,
		// whatever format the PNG was decoded to.
		img.convert(Image::FORMAT_RGBA);
		img.expand_x2_hq2x();
		// The exact float comparison holds because make_default_theme passes the literal 2.0f,
		// which is representable exactly. The doubled image then already has its final size, and a
		// second, softening resample is skipped. For a scale above 2, say 3, a 16 pixel image goes
		// from 32 up to 48 with bilinear interpolation.
		if (scale != 2.0f)
			img.resize((int)(orig.x * scale), (int)(orig.y * scale), Image::INTERPOLATE_BILINEAR);
	} else if (scale < 1) {
		// Shrinking needs no doubling first. The sizes are cut to whole pixels: at scale 0.5 a 15
		// pixel wide image becomes 7 wide, not 8.
		Size2i orig(img.get_width(), img.get_height());
		img.convert(Image::FORMAT_RGBA);
		img.resize((int)(orig.x * scale), (int)(orig.y * scale), Image::INTERPOLATE_BILINEAR);
	}
	// The Ref owns the new object through its reference count, so nothing here or in the callers
	// deletes it; it goes when the last Ref to it goes. The other builders hand out their objects
	// in the same way.
	Ref<ImageTexture> texture = memnew(ImageTexture);
	// Only filtering is asked for here, whereas the font texture in make_font2 is created with
	// FLAGS_DEFAULT.
	texture->create_from_image(img, Texture::FLAG_FILTER);
	return texture;
}

// Goes past tex_cache, so it also works while that pointer is null, though the result still
// depends on scale. An image used by several icon rows is decoded once per row: checked_png, for
// example, ends up in three separate textures, for CheckBox, PopupMenu and Tree.
Ref<Texture> make_icon(const EmbeddedPng &p_png) {
	return make_texture(p_png);
}

// The first four numbers are the borders of the image that are not stretched, the next four the
// space kept free around the content; all are given in pixels of the unscaled image. A content
// margin of -1 means that none is given, and the box then falls back on its border size. Scaling
// keeps that meaning, since -1 at scale 2 becomes -2 and is still negative. A 0, in contrast, is a
// real margin of nothing.
Ref<StyleBoxTexture> make_stylebox(const EmbeddedPng &p_png, float p_left, float p_top, float p_right, float p_bottom, float p_margin_left = -1, float p_margin_top = -1, float p_margin_right = -1, float p_margin_bottom = -1, bool p_draw_center = true) {
	Ref<ImageTexture> texture;
	// A hit shares the texture only. The style box below is created anew on every call, so two
	// controls can use one image with different margins. button_pressed_png, for instance, serves
	// Button, ToolButton, Tree, Tabs and the button arrays, each with a box of its own, but is
	// decoded once for all of them.
	if (Map<const void *, Ref<ImageTexture>>::Element *cached = tex_cache->find(p_png.data)) {
		texture = cached->get();
	} else {
		texture = make_texture(p_png);
		tex_cache->insert(p_png.data, texture);
	}

	Ref<StyleBoxTexture> style = memnew(StyleBoxTexture);
	style->set_texture(texture);
	// Margins are multiplied by the same factor as the image, so they keep marking the same part
	// of the picture. Unlike image sizes and the results of sc(), they are not truncated: a margin
	// of 5 at scale 1.5 is stored as 7.5.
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

// Sets how far the box is drawn beyond the rectangle of its control, on each side. The Ref is
// passed by value but points to the caller's box, so the box itself is changed and returned, not a
// copy. That allows wrapping a make_stylebox call directly; applied to a box already set for
// several controls, it would change all of them.
Ref<StyleBoxTexture> sb_expand(Ref<StyleBoxTexture> p_sbox, float p_left, float p_top, float p_right, float p_bottom) {
	p_sbox->set_expand_margin_size(MARGIN_LEFT, p_left * scale);
	p_sbox->set_expand_margin_size(MARGIN_TOP, p_top * scale);
	p_sbox->set_expand_margin_size(MARGIN_RIGHT, p_right * scale);
	p_sbox->set_expand_margin_size(MARGIN_BOTTOM, p_bottom * scale);
	return p_sbox;
}

// A box that draws nothing but still holds content margins, for controls that need spacing without
// a background. It uses neither an image nor tex_cache. The arguments come in the order left, top,
// right, bottom, as in make_stylebox, although the setters below run in another order.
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
	// Builds the font from an image holding all glyphs and tables of plain integers. The module's
	// scale plays no part here; make_default_theme chooses between two ready-made fonts instead.
	Ref<BitmapFont> font = memnew(BitmapFont);

	// The image is decoded directly rather than through make_texture, because the character rows
	// give glyph positions in pixels of this very image. Resizing it by the module's scale would
	// leave every rectangle pointing at the wrong place.
	Image image(p_img.data, p_img.size);
	Ref<ImageTexture> texture = memnew(ImageTexture);
	texture->create_from_image(image, Texture::FLAGS_DEFAULT);
	// The texture is added before the characters because add_char refers to it by index; the 0
	// passed in the loop below is this first and only texture.
	font->add_texture(texture);

	for (int i = 0; i < p_charcount; i++) {
		// Each character takes eight integers: the character code, then x, y, width and height of
		// its rectangle in the image, then the vertical offset, the horizontal offset and the
		// advance. The vertical offset comes before the horizontal one, which is why c[6] is
		// passed ahead of c[5]. The row for i = 2 starts at integer 16, so p_chars must hold at
		// least 8 * p_charcount values.
		const int *c = &p_chars[i * 8];
		font->add_char(c[0], 0, Rect2(c[1], c[2], c[3], c[4]), Size2(c[6], c[5]), c[7]);
	}
	for (int i = 0; i < p_kerning_count; i++) {
		// Rows are three integers wide, so the row for i = 2 starts at integer 6. With a count of
		// zero the loop does not run and p_kernings is never read.
		const int *k = &p_kernings[i * 3];
		font->add_kerning_pair(k[0], k[1], k[2]);
	}

	font->set_height(p_height);
	font->set_ascent(p_ascent);
	return font;
}

// Canvas item mode fits the fragment code passed in: it reads UV and writes COLOR, as shaders for
// 2D drawing do. Each call creates a new shader; nothing is cached.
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

// Draws a vertical hue strip. Hue is 1 - UV.y with saturation and value fixed at 1, and the block
// converts that to RGB. Halfway down, hue is 0.5: p becomes (0, 2, 2), the clamp gives (0, 1, 1),
// and the pixel is cyan. Top and bottom, hue 1 and 0, are both red. The code above uses the same
// conversion but takes hue from the uniform H, saturation from UV.x and value from 1 - UV.y,
// giving the square for one hue.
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
	// Theme constants are integers, hence the cast, which drops the fraction: 3 at scale 1.5 is
	// 4.5 and becomes 4, and 1 at scale 0.5 becomes 0.
	return (int)(p_k * scale);
}

/* The theme's colours, constants and icons as rows, each kind in the order
 * its items are set. A constant marked scaled follows the module's scale; an
 * icon without data is the shared empty texture the scroll bars' buttons
 * draw (nothing). */
struct ColorRow {
	// The rows put the control type before the item name so that a control's items read as a
	// group. Theme's setters take the name first, so the loops in fill_rows pass the two fields in
	// swapped order. The same goes for the other two row types.
	const char *type;
	const char *name;
	Color color;
};

struct ConstantRow {
	const char *type;
	const char *name;
	// The value at scale 1. When scaled is set, fill_rows passes it through sc(); otherwise it is
	// stored as written, which is what a count such as completion_lines or a switch such as
	// shadow_as_outline needs.
	int value;
	bool scaled;
};

struct IconRow {
	const char *type;
	const char *name;
	// A null data pointer marks a row without an image; size is not looked at in that case.
	EmbeddedPng png;
};

// Sets the items that need no objects shared between controls. It depends on scale, through sc()
// and make_icon, but not on tex_cache. A new item of these kinds needs only a new row, as the
// loops take their length from the arrays.
void fill_rows(Ref<Theme> &t) {
	// Color::html reads six digits as an opaque colour and eight digits with alpha in front.
	// "21dfdfdf" is thus a light grey with alpha 0x21, or 33 / 255, about 0.13, and "66aaaaaa" has
	// alpha 0x66, or 0.4. The array is an ordinary local, so the strings are parsed when the theme
	// is filled and not at program start.
	const ColorRow colors[] = {
		{ "Button", "font_color", Color::html("e0e0e0") },
		{ "Button", "font_color_pressed", Color::html("ffffff") },
		{ "Button", "font_color_hover", Color::html("f0f0f0") },
		{ "Button", "font_color_disabled", Color(0.9, 0.9, 0.9, 0.2) },
		{ "LinkButton", "font_color", Color::html("e0e0e0") },
		{ "LinkButton", "font_color_pressed", Color::html("ffffff") },
		{ "LinkButton", "font_color_hover", Color::html("f0f0f0") },
		{ "ColorPickerButton", "font_color", Color(1, 1, 1, 1) },
		{ "ColorPickerButton", "font_color_pressed", Color(0.8, 0.8, 0.8, 1) },
		{ "ColorPickerButton", "font_color_hover", Color(1, 1, 1, 1) },
		{ "ColorPickerButton", "font_color_disabled", Color(0.9, 0.9, 0.9, 0.3) },
		{ "ToolButton", "font_color", Color::html("e0e0e0") },
		{ "ToolButton", "font_color_pressed", Color::html("ffffff") },
		{ "ToolButton", "font_color_hover", Color::html("f0f0f0") },
		{ "ToolButton", "font_color_disabled", Color(0.9, 0.95, 1, 0.3) },
		{ "OptionButton", "font_color", Color::html("e0e0e0") },
		{ "OptionButton", "font_color_pressed", Color::html("ffffff") },
		{ "OptionButton", "font_color_hover", Color::html("f0f0f0") },
		{ "OptionButton", "font_color_disabled", Color(0.9, 0.9, 0.9, 0.2) },
		{ "MenuButton", "font_color", Color::html("e0e0e0") },
		{ "MenuButton", "font_color_pressed", Color::html("ffffff") },
		{ "MenuButton", "font_color_hover", Color::html("f0f0f0") },
		{ "MenuButton", "font_color_disabled", Color(1, 1, 1, 0.3) },
		{ "CheckBox", "font_color", Color::html("e0e0e0") },
		{ "CheckBox", "font_color_pressed", Color::html("ffffff") },
		{ "CheckBox", "font_color_hover", Color::html("f0f0f0") },
		{ "CheckBox", "font_color_disabled", Color(0.9, 0.9, 0.9, 0.2) },
		{ "CheckButton", "font_color", Color::html("e0e0e0") },
		{ "CheckButton", "font_color_pressed", Color::html("ffffff") },
		{ "CheckButton", "font_color_hover", Color::html("f0f0f0") },
		{ "CheckButton", "font_color_disabled", Color(0.9, 0.9, 0.9, 0.2) },
		{ "Label", "font_color", Color(1, 1, 1, 1) },
		{ "Label", "font_color_shadow", Color(0, 0, 0, 0) },
		{ "LineEdit", "font_color", Color::html("e0e0e0") },
		{ "LineEdit", "font_color_selected", Color(0, 0, 0, 1) },
		{ "LineEdit", "cursor_color", Color::html("f0f0f0") },
		{ "LineEdit", "selection_color", Color::html("7d7d7d") },
		{ "ProgressBar", "font_color", Color::html("f0f0f0") },
		{ "ProgressBar", "font_color_shadow", Color(0, 0, 0, 1) },
		{ "TextEdit", "background_color", Color(0, 0, 0, 0) },
		{ "TextEdit", "completion_background_color", Color::html("2C2A32") },
		{ "TextEdit", "completion_selected_color", Color::html("434244") },
		{ "TextEdit", "completion_existing_color", Color::html("21dfdfdf") },
		{ "TextEdit", "completion_scroll_color", Color::html("ffffff") },
		{ "TextEdit", "completion_font_color", Color::html("aaaaaa") },
		{ "TextEdit", "font_color", Color::html("e0e0e0") },
		{ "TextEdit", "font_color_selected", Color(0, 0, 0, 1) },
		{ "TextEdit", "selection_color", Color::html("7d7d7d") },
		{ "TextEdit", "mark_color", Color(1.0, 0.4, 0.4, 0.4) },
		{ "TextEdit", "breakpoint_color", Color(0.8, 0.8, 0.4, 0.2) },
		{ "TextEdit", "current_line_color", Color(0.25, 0.25, 0.26, 0.8) },
		{ "TextEdit", "caret_color", Color::html("e0e0e0") },
		{ "TextEdit", "caret_background_color", Color::html("000000") },
		{ "TextEdit", "symbol_color", Color::html("f0f0f0") },
		{ "TextEdit", "brace_mismatch_color", Color(1, 0.2, 0.2, 1) },
		{ "TextEdit", "line_number_color", Color::html("66aaaaaa") },
		{ "TextEdit", "function_color", Color::html("66a2ce") },
		{ "TextEdit", "member_variable_color", Color::html("e64e59") },
		{ "TextEdit", "number_color", Color::html("EB9532") },
		{ "TextEdit", "word_highlighted_color", Color(0.8, 0.9, 0.9, 0.15) },
		{ "WindowDialog", "title_color", Color(0, 0, 0, 1) },
		{ "FileDialog", "files_disabled", Color(0, 0, 0, 0.7) },
		{ "PopupMenu", "font_color", Color::html("e0e0e0") },
		{ "PopupMenu", "font_color_accel", Color(0.7, 0.7, 0.7, 0.8) },
		{ "PopupMenu", "font_color_disabled", Color(0.4, 0.4, 0.4, 0.8) },
		{ "PopupMenu", "font_color_hover", Color::html("e0e0e0") },
		{ "GraphNode", "title_color", Color(0, 0, 0, 1) },
		{ "Tree", "title_button_color", Color::html("e0e0e0") },
		{ "Tree", "font_color", Color::html("b0b0b0") },
		{ "Tree", "font_color_selected", Color::html("ffffff") },
		{ "Tree", "selection_color", Color(0.1, 0.1, 1, 0.8) },
		{ "Tree", "cursor_color", Color(0, 0, 0, 1) },
		{ "Tree", "guide_color", Color(0, 0, 0, 0.1) },
		{ "Tree", "drop_position_color", Color(1, 0.3, 0.2, 1) },
		{ "Tree", "relationship_line_color", Color::html("464646") },
		{ "ItemList", "font_color", Color::html("a0a0a0") },
		{ "ItemList", "font_color_selected", Color::html("ffffff") },
		{ "ItemList", "guide_color", Color(0, 0, 0, 0.1) },
		{ "TabContainer", "font_color_fg", Color::html("f0f0f0") },
		{ "TabContainer", "font_color_bg", Color::html("b0b0b0") },
		{ "Tabs", "font_color_fg", Color::html("f0f0f0") },
		{ "Tabs", "font_color_bg", Color::html("b0b0b0") },
		{ "TooltipLabel", "font_color", Color(0, 0, 0, 1) },
		{ "TooltipLabel", "font_color_shadow", Color(0, 0, 0, 0.1) },
		{ "RichTextLabel", "default_color", Color::html("e0e0e0") },
		{ "RichTextLabel", "font_color_selected", Color::html("7d7d7d") },
		{ "RichTextLabel", "selection_color", Color(0.1, 0.1, 1, 0.8) },
		{ "HButtonArray", "font_color", Color::html("b0b0b0") },
		{ "HButtonArray", "font_color_selected", Color::html("f0f0f0") },
		{ "VButtonArray", "font_color", Color::html("b0b0b0") },
		{ "VButtonArray", "font_color_selected", Color::html("f0f0f0") },
		{ "GraphEdit", "grid_minor", Color(1, 1, 1, 0.05) },
		{ "GraphEdit", "grid_major", Color(1, 1, 1, 0.2) }
	};
	for (const ColorRow &row : colors)
		t->set_color(row.name, row.type, row.color);

	// At scale 2, the "hseparation" of Button becomes 4 while that of ToolButton stays 3, because
	// its row is not marked as scaled.
	const ConstantRow constants[] = {
		{ "Button", "hseparation", 2, true },
		{ "LinkButton", "underline_spacing", 2, true },
		{ "ColorPickerButton", "hseparation", 2, true },
		{ "ToolButton", "hseparation", 3, false },
		{ "OptionButton", "hseparation", 2, true },
		{ "OptionButton", "arrow_margin", 2, true },
		{ "MenuButton", "hseparation", 3, true },
		{ "CheckBox", "hseparation", 4, true },
		{ "CheckBox", "check_vadjust", 0, false },
		{ "CheckButton", "hseparation", 4, true },
		{ "CheckButton", "check_vadjust", 0, false },
		{ "Label", "shadow_offset_x", 1, true },
		{ "Label", "shadow_offset_y", 1, true },
		{ "Label", "shadow_as_outline", 0, false },
		{ "Label", "line_spacing", 3, true },
		{ "LineEdit", "minimum_spaces", 12, true },
		{ "TextEdit", "completion_lines", 7, false },
		{ "TextEdit", "completion_max_width", 50, false },
		{ "TextEdit", "completion_scroll_width", 3, false },
		{ "TextEdit", "line_spacing", 4, true },
		{ "WindowDialog", "close_h_ofs", 22, true },
		{ "WindowDialog", "close_v_ofs", 20, true },
		{ "WindowDialog", "titlebar_height", 18, true },
		{ "WindowDialog", "title_height", 20, true },
		{ "PopupMenu", "hseparation", 4, true },
		{ "PopupMenu", "vseparation", 4, true },
		{ "GraphNode", "separation", 1, true },
		{ "GraphNode", "title_offset", 20, true },
		{ "GraphNode", "close_offset", 18, true },
		{ "GraphNode", "port_offset", 3, true },
		{ "Tree", "hseparation", 4, true },
		{ "Tree", "vseparation", 4, true },
		{ "Tree", "guide_width", 2, true },
		{ "Tree", "item_margin", 12, true },
		{ "Tree", "button_margin", 4, true },
		{ "Tree", "draw_relationship_lines", 0, false },
		{ "Tree", "scroll_border", 4, false },
		{ "Tree", "scroll_speed", 12, false },
		{ "ItemList", "hseparation", 4, false },
		{ "ItemList", "vseparation", 2, false },
		{ "ItemList", "icon_margin", 4, false },
		{ "ItemList", "line_separation", 2, true },
		{ "TabContainer", "side_margin", 8, true },
		{ "TabContainer", "top_margin", 24, true },
		{ "TabContainer", "label_valign_fg", 0, false },
		{ "TabContainer", "label_valign_bg", 2, true },
		{ "TabContainer", "hseparation", 4, true },
		{ "Tabs", "top_margin", 24, true },
		{ "Tabs", "label_valign_fg", 0, false },
		{ "Tabs", "label_valign_bg", 2, true },
		{ "Tabs", "hseparation", 4, true },
		{ "HSeparator", "separation", 4, true },
		{ "VSeparator", "separation", 4, true },
		{ "Dialogs", "margin", 8, true },
		{ "Dialogs", "button_margin", 32, true },
		{ "ColorPicker", "value_height", 23, true },
		{ "ColorPicker", "value_width", 50, true },
		{ "ColorPicker", "color_width", 100, true },
		{ "ColorPicker", "label_width", 20, true },
		{ "ColorPicker", "hseparator", 4, true },
		{ "TooltipLabel", "shadow_offset_x", 1, false },
		{ "TooltipLabel", "shadow_offset_y", 1, false },
		{ "RichTextLabel", "line_separation", 1, true },
		{ "RichTextLabel", "table_hseparation", 3, true },
		{ "RichTextLabel", "table_vseparation", 3, true },
		{ "VSplitContainer", "separation", 12, true },
		{ "VSplitContainer", "autohide", 1, true },
		{ "HSplitContainer", "separation", 12, true },
		{ "HSplitContainer", "autohide", 1, true },
		{ "HBoxContainer", "separation", 4, true },
		{ "VBoxContainer", "separation", 4, true },
		{ "MarginContainer", "margin_left", 8, true },
		{ "MarginContainer", "margin_top", 0, false },
		{ "MarginContainer", "margin_right", 0, false },
		{ "MarginContainer", "margin_bottom", 0, false },
		{ "GridContainer", "hseparation", 4, true },
		{ "GridContainer", "vseparation", 4, true },
		{ "HButtonArray", "icon_separator", 4, true },
		{ "HButtonArray", "button_separator", 8, true },
		{ "VButtonArray", "icon_separator", 4, true },
		{ "VButtonArray", "button_separator", 8, true },
		{ "GraphEdit", "bezier_len_pos", 80, true },
		{ "GraphEdit", "bezier_len_neg", 160, true }
	};
	for (const ConstantRow &row : constants)
		t->set_constant(row.name, row.type, row.scaled ? sc(row.value) : row.value);

	// Building this table decodes nothing, since png() only notes an address and a length. The
	// work is done row by row in the loop below, where make_icon is called.
	const IconRow icons[] = {
		{ "OptionButton", "arrow", png(option_arrow_png) },
		{ "CheckBox", "checked", png(checked_png) },
		{ "CheckBox", "unchecked", png(unchecked_png) },
		{ "CheckBox", "radio_checked", png(radio_checked_png) },
		{ "CheckBox", "radio_unchecked", png(radio_unchecked_png) },
		{ "CheckButton", "on", png(toggle_on_png) },
		{ "CheckButton", "off", png(toggle_off_png) },
		{ "TextEdit", "tab", png(tab_png) },
		{ "HScrollBar", "increment", EmbeddedPng{ nullptr, 0 } },
		{ "HScrollBar", "increment_hilite", EmbeddedPng{ nullptr, 0 } },
		{ "HScrollBar", "decrement", EmbeddedPng{ nullptr, 0 } },
		{ "HScrollBar", "decrement_hilite", EmbeddedPng{ nullptr, 0 } },
		{ "VScrollBar", "increment", EmbeddedPng{ nullptr, 0 } },
		{ "VScrollBar", "increment_hilite", EmbeddedPng{ nullptr, 0 } },
		{ "VScrollBar", "decrement", EmbeddedPng{ nullptr, 0 } },
		{ "VScrollBar", "decrement_hilite", EmbeddedPng{ nullptr, 0 } },
		{ "HSlider", "grabber", png(hslider_grabber_png) },
		{ "HSlider", "grabber_hilite", png(hslider_grabber_hl_png) },
		{ "HSlider", "tick", png(hslider_tick_png) },
		{ "VSlider", "grabber", png(vslider_grabber_png) },
		{ "VSlider", "grabber_hilite", png(vslider_grabber_hl_png) },
		{ "VSlider", "tick", png(vslider_tick_png) },
		{ "SpinBox", "updown", png(spinbox_updown_png) },
		{ "WindowDialog", "close", png(close_png) },
		{ "WindowDialog", "close_hilite", png(close_hl_png) },
		{ "FileDialog", "reload", png(icon_reload_png) },
		{ "FileDialog", "folder", png(icon_folder_png) },
		{ "PopupMenu", "checked", png(checked_png) },
		{ "PopupMenu", "unchecked", png(unchecked_png) },
		{ "PopupMenu", "submenu", png(submenu_png) },
		{ "GraphNode", "port", png(graph_port_png) },
		{ "GraphNode", "close", png(graph_node_close_png) },
		{ "GraphNode", "resizer", png(window_resizer_png) },
		{ "Tree", "checked", png(checked_png) },
		{ "Tree", "unchecked", png(unchecked_png) },
		{ "Tree", "updown", png(updown_png) },
		{ "Tree", "select_arrow", png(dropdown_png) },
		{ "Tree", "arrow", png(arrow_down_png) },
		{ "Tree", "arrow_collapsed", png(arrow_right_png) },
		{ "TabContainer", "increment", png(scroll_button_right_png) },
		{ "TabContainer", "increment_hilite", png(scroll_button_right_hl_png) },
		{ "TabContainer", "decrement", png(scroll_button_left_png) },
		{ "TabContainer", "decrement_hilite", png(scroll_button_left_hl_png) },
		{ "TabContainer", "menu", png(tab_menu_png) },
		{ "TabContainer", "menu_hilite", png(tab_menu_hl_png) },
		{ "Tabs", "increment", png(scroll_button_right_png) },
		{ "Tabs", "increment_hilite", png(scroll_button_right_hl_png) },
		{ "Tabs", "decrement", png(scroll_button_left_png) },
		{ "Tabs", "decrement_hilite", png(scroll_button_left_hl_png) },
		{ "Tabs", "close", png(tab_close_png) },
		{ "Icons", "close", png(icon_close_png) },
		{ "Icons", "logo", png(logo_png) },
		{ "ColorPicker", "screen_picker", png(icon_color_pick_png) },
		{ "ColorPicker", "add_preset", png(icon_add_png) },
		{ "VSplitContainer", "grabber", png(vsplitter_png) },
		{ "HSplitContainer", "grabber", png(hsplitter_png) },
		{ "GraphEdit", "minus", png(icon_zoom_less_png) },
		{ "GraphEdit", "reset", png(icon_zoom_reset_png) },
		{ "GraphEdit", "more", png(icon_zoom_more_png) },
		{ "GraphEdit", "snap", png(icon_snap_png) }
	};
	// One texture object without an image, shared by all eight scroll bar rows, so those items
	// hold a valid Ref rather than a null one. It is declared as Ref<Texture>, the type make_icon
	// returns, so both branches of the conditional in the loop have the same type.
	Ref<Texture> empty_icon = memnew(ImageTexture);
	for (const IconRow &row : icons)
		t->set_icon(row.name, row.type, row.png.data ? make_icon(row.png) : empty_icon);
}

// Sets the style boxes, fonts and shaders of each control, then leaves the rest to fill_rows. The
// theme keeps references to the boxes: one passed to several set_stylebox calls remains a single
// object, and a later change to it shows in every control that uses it. A control that needs
// different margins must get a box of its own from make_stylebox, which costs no extra texture.
void fill_controls(Ref<Theme> &t, const Ref<Font> &default_font, const Ref<Font> &large_font) {
	// Panel
	Ref<StyleBoxTexture> tab_panel = sb_expand(make_stylebox(png(tab_container_bg_png), 4, 4, 4, 4, 4, 4, 4, 4), 3, 3, 3, 3);
	// The top side differs from the other three, so the two values set while the box was built are
	// replaced: the expand margin of 3 becomes 2 and the content margin of 4 becomes 8. The result
	// is shared by "panelf" of Panel and by the panels of TabContainer and Tabs. PanelContainer
	// uses the same image but builds its own box.
	tab_panel->set_expand_margin_size(MARGIN_TOP, 2 * scale);
	tab_panel->set_default_margin(MARGIN_TOP, 8 * scale);
	// With all four borders at 0, no part of the image is protected and the whole of it stretches
	// with the panel.
	t->set_stylebox("panel", "Panel", make_stylebox(png(panel_bg_png), 0, 0, 0, 0));
	// The four -1 values are the defaults, spelled out only to reach the last argument. Passing
	// false there leaves the middle of the box undrawn, so just the border of 8 shows.
	t->set_stylebox("panelnc", "Panel", make_stylebox(png(full_panel_bg_png), 8, 8, 8, 8, -1, -1, -1, -1, false));
	t->set_stylebox("panelf", "Panel", tab_panel);

	// Focus
	Ref<StyleBoxTexture> focus = make_stylebox(png(focus_png), 5, 5, 5, 5);
	// Margin's four sides are numbered 0 to 3, so the loop covers each of them once.
	for (int i = 0; i < 4; i++)
		focus->set_expand_margin_size(Margin(i), 1 * scale);

	// Button
	Ref<StyleBox> sb_button_normal = sb_expand(make_stylebox(png(button_normal_png), 4, 4, 4, 4, 6, 3, 6, 3), 2, 2, 2, 2);
	// Held as plain StyleBox, since from here on the boxes are only passed to set_stylebox. These
	// button boxes also serve ColorPickerButton and, in part, MenuButton and OptionButton, so a
	// changed margin here reaches those controls too.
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

	// LinkButton
	t->set_font("font", "LinkButton", default_font);

	// ColorPickerButton
	t->set_stylebox("normal", "ColorPickerButton", sb_button_normal);
	t->set_stylebox("pressed", "ColorPickerButton", sb_button_pressed);
	t->set_stylebox("hover", "ColorPickerButton", sb_button_hover);
	t->set_stylebox("disabled", "ColorPickerButton", sb_button_disabled);
	t->set_stylebox("focus", "ColorPickerButton", sb_button_focus);
	t->set_font("font", "ColorPickerButton", default_font);

	// ToolButton
	t->set_stylebox("normal", "ToolButton", make_empty_stylebox(6, 4, 6, 4));
	// The same image as Button's pressed state, but a separate box: it has no content margins of
	// its own and does not expand beyond the control, so sb_button_pressed could not be reused.
	t->set_stylebox("pressed", "ToolButton", make_stylebox(png(button_pressed_png), 4, 4, 4, 4));
	t->set_stylebox("hover", "ToolButton", make_stylebox(png(button_normal_png), 4, 4, 4, 4));
	t->set_stylebox("disabled", "ToolButton", make_empty_stylebox(4, 4, 4, 4));
	// This stores a reference, not a snapshot. Whatever is set on focus further down, after this
	// call, applies here as well, and to every other control that is given the same box.
	t->set_stylebox("focus", "ToolButton", focus);
	t->set_font("font", "ToolButton", default_font);

	// OptionButton
	t->set_stylebox("normal", "OptionButton", sb_expand(make_stylebox(png(option_button_normal_png), 4, 4, 21, 4, 6, 3, 21, 3), 2, 2, 2, 2));
	t->set_stylebox("pressed", "OptionButton", sb_expand(make_stylebox(png(option_button_pressed_png), 4, 4, 21, 4, 6, 3, 21, 3), 2, 2, 2, 2));
	t->set_stylebox("hover", "OptionButton", sb_expand(make_stylebox(png(option_button_hover_png), 4, 4, 21, 4, 6, 2, 21, 2), 2, 2, 2, 2));
	t->set_stylebox("disabled", "OptionButton", sb_expand(make_stylebox(png(option_button_disabled_png), 4, 4, 21, 4, 6, 2, 21, 2), 2, 2, 2, 2));
	t->set_stylebox("focus", "OptionButton", sb_button_focus);
	t->set_font("font", "OptionButton", default_font);

	// MenuButton
	t->set_stylebox("normal", "MenuButton", sb_button_normal);
	t->set_stylebox("pressed", "MenuButton", sb_button_pressed);
	t->set_stylebox("hover", "MenuButton", sb_button_pressed);
	t->set_stylebox("disabled", "MenuButton", make_empty_stylebox(0, 0, 0, 0));
	t->set_stylebox("focus", "MenuButton", sb_button_focus);
	t->set_font("font", "MenuButton", default_font);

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
	// One box for all four states means that the content keeps its place when the state changes.
	// CheckButton does the same with cb_empty.
	t->set_stylebox("normal", "CheckBox", cbx_empty);
	t->set_stylebox("pressed", "CheckBox", cbx_empty);
	t->set_stylebox("disabled", "CheckBox", cbx_empty);
	t->set_stylebox("hover", "CheckBox", cbx_empty);
	t->set_stylebox("focus", "CheckBox", cbx_focus);
	t->set_font("font", "CheckBox", default_font);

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
	t->set_font("font", "CheckButton", default_font);

	// Label
	t->set_font("font", "Label", default_font);

	// LineEdit
	t->set_stylebox("normal", "LineEdit", make_stylebox(png(line_edit_png), 5, 5, 5, 5));
	t->set_stylebox("focus", "LineEdit", focus);
	t->set_stylebox("read_only", "LineEdit", make_stylebox(png(line_edit_disabled_png), 6, 6, 6, 6));
	t->set_font("font", "LineEdit", default_font);

	// ProgressBar
	t->set_stylebox("bg", "ProgressBar", make_stylebox(png(progress_bar_png), 4, 4, 4, 4, 0, 0, 0, 0));
	t->set_stylebox("fg", "ProgressBar", make_stylebox(png(progress_fill_png), 6, 6, 6, 6, 2, 1, 2, 1));
	t->set_font("font", "ProgressBar", default_font);

	// TextEdit
	t->set_stylebox("normal", "TextEdit", make_stylebox(png(tree_bg_png), 3, 3, 3, 3));
	t->set_stylebox("focus", "TextEdit", focus);
	// A second box with the same image and margins as "normal". The texture comes from tex_cache,
	// but the margins of the two can be changed independently.
	t->set_stylebox("completion", "TextEdit", make_stylebox(png(tree_bg_png), 3, 3, 3, 3));
	t->set_font("font", "TextEdit", default_font);

	// HScrollBar, VScrollBar
	for (const char *type : { "HScrollBar", "VScrollBar" }) {
		// The body runs once per type and creates new boxes each time: eight boxes in all, drawn
		// from only three textures, as both background items use the same image.
		t->set_stylebox("scroll", type, make_stylebox(png(scroll_bg_png), 5, 5, 5, 5, 0, 0, 0, 0));
		t->set_stylebox("scroll_focus", type, make_stylebox(png(scroll_bg_png), 5, 5, 5, 5, 0, 0, 0, 0));
		t->set_stylebox("grabber", type, make_stylebox(png(scroll_grabber_png), 5, 5, 5, 5, 2, 2, 2, 2));
		t->set_stylebox("grabber_hilite", type, make_stylebox(png(scroll_grabber_hl_png), 5, 5, 5, 5, 2, 2, 2, 2));
	}

	// HSlider
	t->set_stylebox("slider", "HSlider", make_stylebox(png(hslider_bg_png), 4, 4, 4, 4));
	// This name also appears among the HSlider icons in fill_rows. The two do not collide, because
	// style boxes and icons are set as separate kinds. The image is decoded for each: here through
	// tex_cache, there by make_icon. VSlider follows the same pattern.
	t->set_stylebox("grabber_hilite", "HSlider", make_stylebox(png(hslider_grabber_hl_png), 6, 6, 6, 6));
	t->set_stylebox("focus", "HSlider", focus);

	// VSlider
	t->set_stylebox("slider", "VSlider", make_stylebox(png(vslider_bg_png), 4, 4, 4, 4));
	t->set_stylebox("grabber_hilite", "VSlider", make_stylebox(png(vslider_grabber_hl_png), 6, 6, 6, 6));
	t->set_stylebox("focus", "VSlider", focus);

	// WindowDialog
	t->set_stylebox("panel", "WindowDialog", sb_expand(make_stylebox(png(popup_window_png), 10, 30, 10, 8), 8, 26, 8, 4));
	t->set_font("title_font", "WindowDialog", large_font);

	// PopupPanel
	t->set_stylebox("panel", "PopupPanel", sb_expand(make_stylebox(png(popup_bg_png), 5, 5, 5, 5, 4, 4, 4, 4), 2, 2, 2, 2));

	// PopupMenu
	t->set_stylebox("panel", "PopupMenu", make_stylebox(png(popup_bg_png), 4, 4, 4, 4, 10, 10, 10, 10));
	t->set_stylebox("panel_disabled", "PopupMenu", make_stylebox(png(popup_bg_disabled_png), 4, 4, 4, 4));
	t->set_stylebox("hover", "PopupMenu", sb_expand(make_stylebox(png(selection_png), 6, 6, 6, 6), 2, 2, 2, 2));
	t->set_stylebox("separator", "PopupMenu", make_stylebox(png(vseparator_png), 3, 3, 3, 3));
	t->set_font("font", "PopupMenu", default_font);

	// GraphNode
	t->set_stylebox("frame", "GraphNode", make_stylebox(png(graph_node_png), 6, 24, 6, 5, 16, 24, 16, 5));
	t->set_stylebox("selectedframe", "GraphNode", make_stylebox(png(graph_node_selected_png), 6, 24, 6, 5, 16, 24, 16, 5));
	t->set_stylebox("defaultframe", "GraphNode", make_stylebox(png(graph_node_default_png), 4, 4, 4, 4, 6, 4, 4, 4));
	t->set_stylebox("defaultfocus", "GraphNode", make_stylebox(png(graph_node_default_focus_png), 4, 4, 4, 4, 6, 4, 4, 4));
	t->set_stylebox("comment", "GraphNode", make_stylebox(png(graph_node_comment_png), 6, 24, 6, 5, 16, 24, 16, 5));
	t->set_stylebox("commentfocus", "GraphNode", make_stylebox(png(graph_node_comment_focus_png), 6, 24, 6, 5, 16, 24, 16, 5));
	t->set_stylebox("breakpoint", "GraphNode", make_stylebox(png(graph_node_breakpoint_png), 6, 24, 6, 5, 16, 24, 16, 5));
	t->set_stylebox("position", "GraphNode", make_stylebox(png(graph_node_position_png), 6, 24, 6, 5, 16, 24, 16, 5));
	t->set_font("title_font", "GraphNode", default_font);

	// Tree
	t->set_stylebox("bg", "Tree", make_stylebox(png(tree_bg_png), 4, 4, 4, 5));
	t->set_stylebox("bg_focus", "Tree", focus);
	// The two selected boxes have equal margins and differ only in the image, so gaining or losing
	// focus does not move an item's text. ItemList keeps the same rule with its own margins.
	t->set_stylebox("selected", "Tree", make_stylebox(png(selection_oof_png), 4, 4, 4, 4, 8, 0, 8, 0));
	t->set_stylebox("selected_focus", "Tree", make_stylebox(png(selection_png), 4, 4, 4, 4, 8, 0, 8, 0));
	t->set_stylebox("cursor", "Tree", focus);
	t->set_stylebox("cursor_unfocused", "Tree", focus);
	t->set_stylebox("button_pressed", "Tree", make_stylebox(png(button_pressed_png), 4, 4, 4, 4));
	t->set_stylebox("title_button_normal", "Tree", make_stylebox(png(tree_title_png), 4, 4, 4, 4));
	t->set_stylebox("title_button_pressed", "Tree", make_stylebox(png(tree_title_pressed_png), 4, 4, 4, 4));
	t->set_stylebox("title_button_hover", "Tree", make_stylebox(png(tree_title_png), 4, 4, 4, 4));
	t->set_font("title_button_font", "Tree", default_font);
	t->set_font("font", "Tree", default_font);

	// ItemList
	t->set_stylebox("bg", "ItemList", make_stylebox(png(tree_bg_png), 4, 4, 4, 5));
	t->set_stylebox("bg_focus", "ItemList", focus);
	t->set_stylebox("selected", "ItemList", make_stylebox(png(selection_oof_png), 4, 4, 4, 4, 8, 2, 8, 2));
	t->set_stylebox("selected_focus", "ItemList", make_stylebox(png(selection_png), 4, 4, 4, 4, 8, 2, 8, 2));
	t->set_stylebox("cursor", "ItemList", focus);
	t->set_stylebox("cursor_unfocused", "ItemList", focus);
	t->set_font("font", "ItemList", default_font);

	// TabContainer
	t->set_stylebox("tab_fg", "TabContainer", sb_expand(make_stylebox(png(tab_current_png), 4, 4, 4, 1, 16, 4, 16, 4), 2, 2, 2, 2));
	t->set_stylebox("tab_bg", "TabContainer", sb_expand(make_stylebox(png(tab_behind_png), 5, 5, 5, 1, 16, 6, 16, 4), 3, 0, 3, 3));
	t->set_stylebox("panel", "TabContainer", tab_panel);
	t->set_font("font", "TabContainer", default_font);

	// Tabs
	t->set_stylebox("tab_fg", "Tabs", sb_expand(make_stylebox(png(tab_current_png), 4, 3, 4, 1, 16, 3, 16, 2), 2, 2, 2, 2));
	t->set_stylebox("tab_bg", "Tabs", sb_expand(make_stylebox(png(tab_behind_png), 5, 4, 5, 1, 16, 5, 16, 2), 3, 3, 3, 3));
	t->set_stylebox("panel", "Tabs", tab_panel);
	t->set_stylebox("button_pressed", "Tabs", make_stylebox(png(button_pressed_png), 4, 4, 4, 4));
	t->set_stylebox("button", "Tabs", make_stylebox(png(button_normal_png), 4, 4, 4, 4));
	t->set_font("font", "Tabs", default_font);

	// Separators: a horizontal one is drawn with the image of a vertical line's neighbour.
	t->set_stylebox("separator", "HSeparator", make_stylebox(png(vseparator_png), 3, 3, 3, 3));
	t->set_stylebox("separator", "VSeparator", make_stylebox(png(hseparator_png), 3, 3, 3, 3));

	// Icons, Fonts, Dialogs
	t->set_font("normal", "Fonts", default_font);
	t->set_font("large", "Fonts", large_font);

	// ColorPicker
	t->set_shader("uv_editor", "ColorPicker", make_shader("", uv_editor_code, ""));
	t->set_shader("w_editor", "ColorPicker", make_shader("", w_editor_code, ""));

	// Tooltips
	t->set_stylebox("panel", "TooltipPanel", sb_expand(make_stylebox(png(tooltip_bg_png), 4, 4, 4, 4), 4, 4, 4, 4));
	t->set_font("font", "TooltipLabel", default_font);

	// RichTextLabel
	t->set_stylebox("focus", "RichTextLabel", focus);
	// All five styles get the same font object, so bold, italic and monospaced text looks like
	// normal text unless a control or another theme supplies its own fonts.
	t->set_font("normal_font", "RichTextLabel", default_font);
	t->set_font("bold_font", "RichTextLabel", default_font);
	t->set_font("italics_font", "RichTextLabel", default_font);
	t->set_font("bold_italics_font", "RichTextLabel", default_font);
	t->set_font("mono_font", "RichTextLabel", default_font);

	// Containers
	t->set_stylebox("bg", "VSplitContainer", make_stylebox(png(vsplit_bg_png), 1, 1, 1, 1));
	t->set_stylebox("bg", "HSplitContainer", make_stylebox(png(hsplit_bg_png), 1, 1, 1, 1));

	// HButtonArray, VButtonArray
	for (const char *type : { "HButtonArray", "VButtonArray" }) {
		// Both array types get the same items, with new boxes on each pass. The content margins
		// are uneven on purpose of layout: 0 on the left against 22 on the right, in "normal" and
		// "selected" alike, so selecting a button does not move its content.
		t->set_stylebox("normal", type, make_stylebox(png(button_normal_png), 4, 4, 4, 4, 0, 4, 22, 4));
		t->set_stylebox("selected", type, make_stylebox(png(button_pressed_png), 4, 4, 4, 4, 0, 4, 22, 4));
		t->set_stylebox("hover", type, make_stylebox(png(button_hover_png), 4, 4, 4, 4));
		t->set_stylebox("focus", type, focus);
		t->set_font("font", type, default_font);
		t->set_font("font_selected", type, default_font);
	}

	// ReferenceFrame, PanelContainer
	t->set_stylebox("border", "ReferenceFrame", make_stylebox(png(reference_border_png), 4, 4, 4, 4));
	t->set_stylebox("panel", "PanelContainer", make_stylebox(png(tab_container_bg_png), 4, 4, 4, 4, 7, 7, 7, 7));

	// GraphEdit
	t->set_stylebox("bg", "GraphEdit", make_stylebox(png(tree_bg_png), 4, 4, 4, 5));
	// The rows set other kinds of items than the calls above, so their place in the order is free,
	// as long as scale has been set.
	fill_rows(t);
}

} // namespace

// Fills a theme the caller has created, with fonts the caller has chosen, and returns the fallback
// icon and style through the two r_ references, replacing what they held. It works through the
// module's scale and tex_cache, so one fill must end before another begins.
void fill_default_theme(Ref<Theme> &p_theme, const Ref<Font> &p_default_font, const Ref<Font> &p_large_font, Ref<Texture> &r_default_icon, Ref<StyleBox> &r_default_style, float p_scale) {
	// Has to come first: every builder called below multiplies by it, and a texture cached at
	// another scale would not fit the margins.
	scale = p_scale;
	// memnew is a macro, and the comma between the two template arguments would split its
	// parameter in two. The extra parentheses keep the type together.
	tex_cache = memnew((Map<const void *, Ref<ImageTexture>>));

	fill_controls(p_theme, p_default_font, p_large_font);
	// The icon and the style below come from the same PNG but do not share a texture: make_icon
	// decodes it for itself, and make_stylebox then decodes it again for the cache.
	r_default_icon = make_icon(png(error_icon_png));
	// This is the last use of tex_cache and must stay above the memdelete, since make_stylebox
	// looks the image up there.
	r_default_style = make_stylebox(png(error_icon_png), 2, 2, 2, 2);

	// Deleting the map drops only its own references. The textures live on through the style boxes
	// that hold them.
	memdelete(tex_cache);
	tex_cache = nullptr;
}

// Chooses a font, fills a new theme at scale 2 or 1, and makes the results the global defaults.
// The theme is complete before Theme::set_default is called, so a half-filled one is never
// installed.
void make_default_theme(bool p_hidpi, const Ref<Font> &p_font) {
	Ref<Theme> t = memnew(Theme);

	Ref<Font> default_font;
	// The validity test must come first, as the cast goes through the pointer; && stops there for
	// a null Ref. A font that is not a BitmapFont is passed over, and one of the built-in fonts is
	// used as if none had been given. An accepted font is used as it is, in high density mode too.
	if (p_font.is_valid() && p_font->cast_to<BitmapFont>())
		default_font = p_font;
	else if (p_hidpi)
		default_font = make_font2(25, 19, 191, &_hidpi_font_charrects[0][0], 0, &_hidpi_font_kerning_pairs[0][0], 256, 512, png(_hidpi_font_img_data));
	else
		default_font = make_font2(14, 11, 191, &_lodpi_font_charrects[0][0], 0, &_lodpi_font_kerning_pairs[0][0], 128, 256, png(_lodpi_font_img_data));
	// A second reference to the same font, so window titles and the "large" entry of Fonts appear
	// in the default size. The separate parameter of fill_default_theme allows for a different
	// one.
	Ref<Font> large_font = default_font;

	Ref<Texture> default_icon;
	Ref<StyleBox> default_style;
	fill_default_theme(t, default_font, large_font, default_icon, default_style, p_hidpi ? 2.0f : 1.0f);

	// These four hand the objects over to Theme, whose references keep them alive once the local
	// Refs go out of scope at the end of this function.
	Theme::set_default(t);
	Theme::set_default_icon(default_icon);
	Theme::set_default_style(default_style);
	Theme::set_default_font(default_font);
}

// The counterpart of make_default_theme: it replaces the same four defaults with null Refs. An
// object is freed at that point only if nothing else refers to it; a control that still holds the
// font, for example, keeps it alive. A default added there needs its line here too.
void clear_default_theme() {
	Theme::set_default(Ref<Theme>());
	Theme::set_default_icon(Ref<Texture>());
	Theme::set_default_style(Ref<StyleBox>());
	Theme::set_default_font(Ref<Font>());
}
