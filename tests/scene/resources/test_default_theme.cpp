// The built-in default theme: every item checked against one table at both
// densities (values, style-box margins and textures, icon sizes, the shared
// objects), the shaders, every embedded image decoded with its real length to
// its size and colour form, the two font tables and what they draw, start-up
// with and without the theme settings, and the generator run again against
// the committed data.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/image.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "scene/register_scene_types.h"
#include "scene/resources/default_theme/default_theme.h"
#include "scene/resources/default_theme/theme_data.h"
#include "scene/resources/dynamic_font.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/scene/resources/png_decoder_once.h"
#include "tests/scene/resources/texture_calls.h"
#include "tests/support/peer_process.h"
#include "tests/support/temp_folder.h"

namespace {

// Two literal tables drive the checks: one lists the embedded PNG arrays, the other the theme
// items, whose value strings name their pictures as the first table does. Tests build a theme with
// make_default_theme, split the value strings and compare them, through check_style, check_icon or
// parse_color, with what the Theme getters return, allowing for the density. The defaults in Theme
// are process-wide state, so tests that replace them use a fixture that saves and restores them.
// The data tests read the arrays directly, and the last one also parses the header written by the
// generator script.
struct EmbeddedImage {
	const char *name;
	// Points straight at the embedded array, so a row owns nothing and needs no clean-up.
	const unsigned char *data;
	// Taken with sizeof on the array itself, which gives its full byte length. A pointer put there
	// instead would compile and give the size of a pointer.
	int size;
	// In pixels as stored, before the doubling at high density: popup_window is 42 by 70 here and
	// 84 by 140 in a theme built at scale 2.
	int width, height;
	const char *form; // "P1".."P8" palette bits, "L" grey, "LA" grey and alpha, "RGBA"
};

// The names are the array names without their _png ending, which the generator test puts back. The
// decoding test spells out the count, 91, both in an assertion and as a loop bound, so a row added
// or removed here means changing it there too. Names have to stay unique, because image_named
// stops at the first match.
const EmbeddedImage IMAGES[] = {
	{ "arrow_down", arrow_down_png, sizeof(arrow_down_png), 12, 12, "RGBA" },
	{ "arrow_right", arrow_right_png, sizeof(arrow_right_png), 12, 12, "RGBA" },
	{ "button_disabled", button_disabled_png, sizeof(button_disabled_png), 16, 16, "LA" },
	{ "button_focus", button_focus_png, sizeof(button_focus_png), 16, 16, "P4" },
	{ "button_hover", button_hover_png, sizeof(button_hover_png), 16, 16, "P8" },
	{ "button_normal", button_normal_png, sizeof(button_normal_png), 16, 16, "P8" },
	{ "button_pressed", button_pressed_png, sizeof(button_pressed_png), 16, 16, "P8" },
	{ "checked", checked_png, sizeof(checked_png), 16, 16, "P8" },
	{ "close", close_png, sizeof(close_png), 16, 16, "RGBA" },
	{ "close_hl", close_hl_png, sizeof(close_hl_png), 16, 16, "RGBA" },
	{ "dropdown", dropdown_png, sizeof(dropdown_png), 8, 8, "LA" },
	{ "error_icon", error_icon_png, sizeof(error_icon_png), 32, 32, "LA" },
	{ "focus", focus_png, sizeof(focus_png), 12, 12, "P4" },
	{ "full_panel_bg", full_panel_bg_png, sizeof(full_panel_bg_png), 32, 32, "P8" },
	{ "graph_node", graph_node_png, sizeof(graph_node_png), 16, 64, "RGBA" },
	{ "graph_node_breakpoint", graph_node_breakpoint_png, sizeof(graph_node_breakpoint_png), 16, 64, "RGBA" },
	{ "graph_node_close", graph_node_close_png, sizeof(graph_node_close_png), 12, 12, "RGBA" },
	{ "graph_node_comment", graph_node_comment_png, sizeof(graph_node_comment_png), 16, 64, "RGBA" },
	{ "graph_node_comment_focus", graph_node_comment_focus_png, sizeof(graph_node_comment_focus_png), 16, 64, "RGBA" },
	{ "graph_node_default", graph_node_default_png, sizeof(graph_node_default_png), 16, 16, "P8" },
	{ "graph_node_default_focus", graph_node_default_focus_png, sizeof(graph_node_default_focus_png), 16, 16, "LA" },
	{ "graph_node_position", graph_node_position_png, sizeof(graph_node_position_png), 16, 64, "RGBA" },
	{ "graph_node_selected", graph_node_selected_png, sizeof(graph_node_selected_png), 16, 64, "RGBA" },
	{ "graph_port", graph_port_png, sizeof(graph_port_png), 10, 10, "RGBA" },
	{ "hseparator", hseparator_png, sizeof(hseparator_png), 8, 8, "P2" },
	{ "hslider_bg", hslider_bg_png, sizeof(hslider_bg_png), 16, 16, "P8" },
	{ "hslider_grabber", hslider_grabber_png, sizeof(hslider_grabber_png), 16, 16, "LA" },
	{ "hslider_grabber_hl", hslider_grabber_hl_png, sizeof(hslider_grabber_hl_png), 16, 16, "P8" },
	{ "hslider_tick", hslider_tick_png, sizeof(hslider_tick_png), 4, 16, "P4" },
	{ "hsplit_bg", hsplit_bg_png, sizeof(hsplit_bg_png), 8, 8, "P1" },
	{ "hsplitter", hsplitter_png, sizeof(hsplitter_png), 8, 64, "L" },
	{ "icon_add", icon_add_png, sizeof(icon_add_png), 16, 16, "RGBA" },
	{ "icon_close", icon_close_png, sizeof(icon_close_png), 16, 16, "RGBA" },
	{ "icon_color_pick", icon_color_pick_png, sizeof(icon_color_pick_png), 16, 16, "RGBA" },
	{ "icon_folder", icon_folder_png, sizeof(icon_folder_png), 16, 16, "RGBA" },
	{ "icon_reload", icon_reload_png, sizeof(icon_reload_png), 16, 16, "RGBA" },
	{ "icon_snap", icon_snap_png, sizeof(icon_snap_png), 16, 16, "RGBA" },
	{ "icon_zoom_less", icon_zoom_less_png, sizeof(icon_zoom_less_png), 16, 16, "RGBA" },
	{ "icon_zoom_more", icon_zoom_more_png, sizeof(icon_zoom_more_png), 16, 16, "RGBA" },
	{ "icon_zoom_reset", icon_zoom_reset_png, sizeof(icon_zoom_reset_png), 16, 16, "RGBA" },
	{ "line_edit", line_edit_png, sizeof(line_edit_png), 10, 10, "P4" },
	{ "line_edit_disabled", line_edit_disabled_png, sizeof(line_edit_disabled_png), 10, 10, "LA" },
	{ "logo", logo_png, sizeof(logo_png), 128, 128, "RGBA" },
	{ "option_arrow", option_arrow_png, sizeof(option_arrow_png), 12, 12, "RGBA" },
	{ "option_button_disabled", option_button_disabled_png, sizeof(option_button_disabled_png), 32, 16, "P8" },
	{ "option_button_hover", option_button_hover_png, sizeof(option_button_hover_png), 32, 16, "P8" },
	{ "option_button_normal", option_button_normal_png, sizeof(option_button_normal_png), 32, 16, "P8" },
	{ "option_button_pressed", option_button_pressed_png, sizeof(option_button_pressed_png), 32, 16, "P8" },
	{ "panel_bg", panel_bg_png, sizeof(panel_bg_png), 8, 8, "P1" },
	{ "popup_bg", popup_bg_png, sizeof(popup_bg_png), 16, 16, "P8" },
	{ "popup_bg_disabled", popup_bg_disabled_png, sizeof(popup_bg_disabled_png), 16, 16, "P8" },
	{ "popup_window", popup_window_png, sizeof(popup_window_png), 42, 70, "P8" },
	{ "progress_bar", progress_bar_png, sizeof(progress_bar_png), 16, 16, "P8" },
	{ "progress_fill", progress_fill_png, sizeof(progress_fill_png), 16, 16, "LA" },
	{ "radio_checked", radio_checked_png, sizeof(radio_checked_png), 16, 16, "P8" },
	{ "radio_unchecked", radio_unchecked_png, sizeof(radio_unchecked_png), 16, 16, "P4" },
	{ "reference_border", reference_border_png, sizeof(reference_border_png), 16, 16, "P4" },
	{ "scroll_bg", scroll_bg_png, sizeof(scroll_bg_png), 12, 12, "P8" },
	{ "scroll_button_left", scroll_button_left_png, sizeof(scroll_button_left_png), 16, 16, "P4" },
	{ "scroll_button_left_hl", scroll_button_left_hl_png, sizeof(scroll_button_left_hl_png), 16, 16, "P8" },
	{ "scroll_button_right", scroll_button_right_png, sizeof(scroll_button_right_png), 16, 16, "P4" },
	{ "scroll_button_right_hl", scroll_button_right_hl_png, sizeof(scroll_button_right_hl_png), 16, 16, "P8" },
	{ "scroll_grabber", scroll_grabber_png, sizeof(scroll_grabber_png), 12, 12, "P8" },
	{ "scroll_grabber_hl", scroll_grabber_hl_png, sizeof(scroll_grabber_hl_png), 12, 12, "P8" },
	{ "selection", selection_png, sizeof(selection_png), 16, 16, "P4" },
	{ "selection_oof", selection_oof_png, sizeof(selection_oof_png), 16, 16, "P4" },
	{ "spinbox_updown", spinbox_updown_png, sizeof(spinbox_updown_png), 16, 16, "RGBA" },
	{ "submenu", submenu_png, sizeof(submenu_png), 8, 8, "RGBA" },
	{ "tab", tab_png, sizeof(tab_png), 8, 8, "LA" },
	{ "tab_behind", tab_behind_png, sizeof(tab_behind_png), 16, 16, "P8" },
	{ "tab_close", tab_close_png, sizeof(tab_close_png), 16, 16, "RGBA" },
	{ "tab_container_bg", tab_container_bg_png, sizeof(tab_container_bg_png), 16, 16, "P8" },
	{ "tab_current", tab_current_png, sizeof(tab_current_png), 16, 16, "P8" },
	{ "tab_menu", tab_menu_png, sizeof(tab_menu_png), 16, 16, "RGBA" },
	{ "tab_menu_hl", tab_menu_hl_png, sizeof(tab_menu_hl_png), 16, 16, "RGBA" },
	{ "toggle_off", toggle_off_png, sizeof(toggle_off_png), 64, 32, "P8" },
	{ "toggle_on", toggle_on_png, sizeof(toggle_on_png), 64, 32, "P8" },
	{ "tooltip_bg", tooltip_bg_png, sizeof(tooltip_bg_png), 16, 16, "P8" },
	{ "tree_bg", tree_bg_png, sizeof(tree_bg_png), 10, 10, "P4" },
	{ "tree_title", tree_title_png, sizeof(tree_title_png), 16, 16, "P1" },
	{ "tree_title_pressed", tree_title_pressed_png, sizeof(tree_title_pressed_png), 16, 16, "P1" },
	{ "unchecked", unchecked_png, sizeof(unchecked_png), 16, 16, "P8" },
	{ "updown", updown_png, sizeof(updown_png), 8, 16, "RGBA" },
	{ "vseparator", vseparator_png, sizeof(vseparator_png), 8, 8, "P2" },
	{ "vslider_bg", vslider_bg_png, sizeof(vslider_bg_png), 16, 16, "P8" },
	{ "vslider_grabber", vslider_grabber_png, sizeof(vslider_grabber_png), 16, 16, "LA" },
	{ "vslider_grabber_hl", vslider_grabber_hl_png, sizeof(vslider_grabber_hl_png), 16, 16, "P8" },
	{ "vslider_tick", vslider_tick_png, sizeof(vslider_tick_png), 16, 4, "P4" },
	{ "vsplit_bg", vsplit_bg_png, sizeof(vsplit_bg_png), 8, 8, "P1" },
	{ "vsplitter", vsplitter_png, sizeof(vsplitter_png), 64, 8, "L" },
	{ "window_resizer", window_resizer_png, sizeof(window_resizer_png), 16, 16, "RGBA" },
};

// Links a value string in ITEMS to its row in IMAGES by exact name, scanning from the top. The
// result points into the static table, so it stays valid for the whole run.
const EmbeddedImage *image_named(const std::string &p_name) {
	for (const EmbeddedImage &image : IMAGES) {
		if (p_name == image.name)
			return &image;
	}
	// A null result means the name is not in the table, for instance through a misspelling in
	// ITEMS. The callers assert on it before they read the size.
	return nullptr;
}

// Selects which Theme getter the item test calls and how it reads the value string. A new kind
// needs its own case in that test's switch, as there is no default branch.
enum Kind {
	STYLE,
	ICON,
	FONT,
	COLOR,
	CONST
};

/* A style box: its image (or "empty"), nine-patch margins l/t/r/b, then
 * "content l/t/r/b", "expand l/t/r/b" and "nocentre" where they apply. An icon:
 * its image, or "empty". A colour: "#html" or four floats. A constant: k, or
 * "k x" for k × scale. Items naming a shared object hold one object. */
struct Item {
	// Decides how value is read: the same text "4" would be a margin word, an image name or a
	// number depending on this.
	Kind kind;
	const char *type;
	const char *name;
	// Split on spaces by words() before use. For a constant the number of words matters: "2 x"
	// gives 2 and then 4 at the two densities, while "3" gives 3 at both.
	const char *value;
	// A label, not a theme name. Items with the same label must hold the same object, checked by
	// pointer. Null means that no sharing is checked, and for an icon it also means that the
	// object must not turn up in another such row.
	const char *shared;
};

// The order matters only in that the first row with a shared label supplies the object later rows
// are compared with. A type and name pair must appear once, because the test counts rows and
// compares the total with what the theme lists. Adding or removing a row therefore means updating
// the expected counts in EveryItemAtBothDensities: items, listed entries and, where they change,
// types, texture boxes, distinct boxes and textures.
const Item ITEMS[] = {
	{ STYLE, "Panel", "panel", "panel_bg 0/0/0/0", nullptr },
	{ STYLE, "Panel", "panelnc", "full_panel_bg 8/8/8/8 nocentre", nullptr },
	{ STYLE, "Panel", "panelf", "tab_container_bg 4/4/4/4 content 4/8/4/4 expand 3/2/3/3", "tab panel box" },
	{ STYLE, "Button", "normal", "button_normal 4/4/4/4 content 6/3/6/3 expand 2/2/2/2", "button normal box" },
	{ STYLE, "Button", "pressed", "button_pressed 4/4/4/4 content 6/3/6/3 expand 2/2/2/2", "button pressed box" },
	{ STYLE, "Button", "hover", "button_hover 4/4/4/4 content 6/2/6/2 expand 2/2/2/2", "button hover box" },
	{ STYLE, "Button", "disabled", "button_disabled 4/4/4/4 content 6/2/6/2 expand 2/2/2/2", "button disabled box" },
	{ STYLE, "Button", "focus", "button_focus 4/4/4/4 content 6/2/6/2 expand 2/2/2/2", "button focus box" },
	{ FONT, "Button", "font", "default", nullptr },
	{ COLOR, "Button", "font_color", "#e0e0e0", nullptr },
	{ COLOR, "Button", "font_color_pressed", "#ffffff", nullptr },
	{ COLOR, "Button", "font_color_hover", "#f0f0f0", nullptr },
	{ COLOR, "Button", "font_color_disabled", "0.9 0.9 0.9 0.2", nullptr },
	{ CONST, "Button", "hseparation", "2 x", nullptr },
	{ FONT, "LinkButton", "font", "default", nullptr },
	{ COLOR, "LinkButton", "font_color", "#e0e0e0", nullptr },
	{ COLOR, "LinkButton", "font_color_pressed", "#ffffff", nullptr },
	{ COLOR, "LinkButton", "font_color_hover", "#f0f0f0", nullptr },
	{ CONST, "LinkButton", "underline_spacing", "2 x", nullptr },
	{ STYLE, "ColorPickerButton", "normal", "button_normal 4/4/4/4 content 6/3/6/3 expand 2/2/2/2", "button normal box" },
	{ STYLE, "ColorPickerButton", "pressed", "button_pressed 4/4/4/4 content 6/3/6/3 expand 2/2/2/2", "button pressed box" },
	{ STYLE, "ColorPickerButton", "hover", "button_hover 4/4/4/4 content 6/2/6/2 expand 2/2/2/2", "button hover box" },
	{ STYLE, "ColorPickerButton", "disabled", "button_disabled 4/4/4/4 content 6/2/6/2 expand 2/2/2/2", "button disabled box" },
	{ STYLE, "ColorPickerButton", "focus", "button_focus 4/4/4/4 content 6/2/6/2 expand 2/2/2/2", "button focus box" },
	{ FONT, "ColorPickerButton", "font", "default", nullptr },
	{ COLOR, "ColorPickerButton", "font_color", "1 1 1 1", nullptr },
	{ COLOR, "ColorPickerButton", "font_color_pressed", "0.8 0.8 0.8 1", nullptr },
	{ COLOR, "ColorPickerButton", "font_color_hover", "1 1 1 1", nullptr },
	{ COLOR, "ColorPickerButton", "font_color_disabled", "0.9 0.9 0.9 0.3", nullptr },
	{ CONST, "ColorPickerButton", "hseparation", "2 x", nullptr },
	{ STYLE, "ToolButton", "normal", "empty content 6/4/6/4", nullptr },
	{ STYLE, "ToolButton", "pressed", "button_pressed 4/4/4/4", nullptr },
	{ STYLE, "ToolButton", "hover", "button_normal 4/4/4/4", nullptr },
	{ STYLE, "ToolButton", "disabled", "empty content 4/4/4/4", nullptr },
	{ STYLE, "ToolButton", "focus", "focus 5/5/5/5 content 4/4/22/5 expand 1/1/1/1", "focus box" },
	{ FONT, "ToolButton", "font", "default", nullptr },
	{ COLOR, "ToolButton", "font_color", "#e0e0e0", nullptr },
	{ COLOR, "ToolButton", "font_color_pressed", "#ffffff", nullptr },
	{ COLOR, "ToolButton", "font_color_hover", "#f0f0f0", nullptr },
	{ COLOR, "ToolButton", "font_color_disabled", "0.9 0.95 1 0.3", nullptr },
	{ CONST, "ToolButton", "hseparation", "3", nullptr },
	{ STYLE, "OptionButton", "normal", "option_button_normal 4/4/21/4 content 6/3/21/3 expand 2/2/2/2", nullptr },
	{ STYLE, "OptionButton", "pressed", "option_button_pressed 4/4/21/4 content 6/3/21/3 expand 2/2/2/2", nullptr },
	{ STYLE, "OptionButton", "hover", "option_button_hover 4/4/21/4 content 6/2/21/2 expand 2/2/2/2", nullptr },
	{ STYLE, "OptionButton", "disabled", "option_button_disabled 4/4/21/4 content 6/2/21/2 expand 2/2/2/2", nullptr },
	{ STYLE, "OptionButton", "focus", "button_focus 4/4/4/4 content 6/2/6/2 expand 2/2/2/2", "button focus box" },
	{ ICON, "OptionButton", "arrow", "option_arrow", nullptr },
	{ FONT, "OptionButton", "font", "default", nullptr },
	{ COLOR, "OptionButton", "font_color", "#e0e0e0", nullptr },
	{ COLOR, "OptionButton", "font_color_pressed", "#ffffff", nullptr },
	{ COLOR, "OptionButton", "font_color_hover", "#f0f0f0", nullptr },
	{ COLOR, "OptionButton", "font_color_disabled", "0.9 0.9 0.9 0.2", nullptr },
	{ CONST, "OptionButton", "hseparation", "2 x", nullptr },
	{ CONST, "OptionButton", "arrow_margin", "2 x", nullptr },
	{ STYLE, "MenuButton", "normal", "button_normal 4/4/4/4 content 6/3/6/3 expand 2/2/2/2", "button normal box" },
	{ STYLE, "MenuButton", "pressed", "button_pressed 4/4/4/4 content 6/3/6/3 expand 2/2/2/2", "button pressed box" },
	{ STYLE, "MenuButton", "hover", "button_pressed 4/4/4/4 content 6/3/6/3 expand 2/2/2/2", "button pressed box" },
	{ STYLE, "MenuButton", "disabled", "empty content 0/0/0/0", nullptr },
	{ STYLE, "MenuButton", "focus", "button_focus 4/4/4/4 content 6/2/6/2 expand 2/2/2/2", "button focus box" },
	{ FONT, "MenuButton", "font", "default", nullptr },
	{ COLOR, "MenuButton", "font_color", "#e0e0e0", nullptr },
	{ COLOR, "MenuButton", "font_color_pressed", "#ffffff", nullptr },
	{ COLOR, "MenuButton", "font_color_hover", "#f0f0f0", nullptr },
	{ COLOR, "MenuButton", "font_color_disabled", "1 1 1 0.3", nullptr },
	{ CONST, "MenuButton", "hseparation", "3 x", nullptr },
	{ STYLE, "ButtonGroup", "panel", "empty", nullptr },
	{ STYLE, "CheckBox", "normal", "empty content 22/4/4/5", "check box margin box" },
	{ STYLE, "CheckBox", "pressed", "empty content 22/4/4/5", "check box margin box" },
	{ STYLE, "CheckBox", "disabled", "empty content 22/4/4/5", "check box margin box" },
	{ STYLE, "CheckBox", "hover", "empty content 22/4/4/5", "check box margin box" },
	{ STYLE, "CheckBox", "focus", "focus 5/5/5/5 content 4/4/22/5 expand 1/1/1/1", "focus box" },
	{ ICON, "CheckBox", "checked", "checked", nullptr },
	{ ICON, "CheckBox", "unchecked", "unchecked", nullptr },
	{ ICON, "CheckBox", "radio_checked", "radio_checked", nullptr },
	{ ICON, "CheckBox", "radio_unchecked", "radio_unchecked", nullptr },
	{ FONT, "CheckBox", "font", "default", nullptr },
	{ COLOR, "CheckBox", "font_color", "#e0e0e0", nullptr },
	{ COLOR, "CheckBox", "font_color_pressed", "#ffffff", nullptr },
	{ COLOR, "CheckBox", "font_color_hover", "#f0f0f0", nullptr },
	{ COLOR, "CheckBox", "font_color_disabled", "0.9 0.9 0.9 0.2", nullptr },
	{ CONST, "CheckBox", "hseparation", "4 x", nullptr },
	{ CONST, "CheckBox", "check_vadjust", "0", nullptr },
	{ STYLE, "CheckButton", "normal", "empty content 6/4/70/4", "check button margin box" },
	{ STYLE, "CheckButton", "pressed", "empty content 6/4/70/4", "check button margin box" },
	{ STYLE, "CheckButton", "disabled", "empty content 6/4/70/4", "check button margin box" },
	{ STYLE, "CheckButton", "hover", "empty content 6/4/70/4", "check button margin box" },
	{ STYLE, "CheckButton", "focus", "focus 5/5/5/5 content 4/4/22/5 expand 1/1/1/1", "focus box" },
	{ ICON, "CheckButton", "on", "toggle_on", nullptr },
	{ ICON, "CheckButton", "off", "toggle_off", nullptr },
	{ FONT, "CheckButton", "font", "default", nullptr },
	{ COLOR, "CheckButton", "font_color", "#e0e0e0", nullptr },
	{ COLOR, "CheckButton", "font_color_pressed", "#ffffff", nullptr },
	{ COLOR, "CheckButton", "font_color_hover", "#f0f0f0", nullptr },
	{ COLOR, "CheckButton", "font_color_disabled", "0.9 0.9 0.9 0.2", nullptr },
	{ CONST, "CheckButton", "hseparation", "4 x", nullptr },
	{ CONST, "CheckButton", "check_vadjust", "0", nullptr },
	{ FONT, "Label", "font", "default", nullptr },
	{ COLOR, "Label", "font_color", "1 1 1 1", nullptr },
	{ COLOR, "Label", "font_color_shadow", "0 0 0 0", nullptr },
	{ CONST, "Label", "shadow_offset_x", "1 x", nullptr },
	{ CONST, "Label", "shadow_offset_y", "1 x", nullptr },
	{ CONST, "Label", "shadow_as_outline", "0", nullptr },
	{ CONST, "Label", "line_spacing", "3 x", nullptr },
	{ STYLE, "LineEdit", "normal", "line_edit 5/5/5/5", nullptr },
	{ STYLE, "LineEdit", "focus", "focus 5/5/5/5 content 4/4/22/5 expand 1/1/1/1", "focus box" },
	{ STYLE, "LineEdit", "read_only", "line_edit_disabled 6/6/6/6", nullptr },
	{ FONT, "LineEdit", "font", "default", nullptr },
	{ COLOR, "LineEdit", "font_color", "#e0e0e0", nullptr },
	{ COLOR, "LineEdit", "font_color_selected", "0 0 0 1", nullptr },
	{ COLOR, "LineEdit", "cursor_color", "#f0f0f0", nullptr },
	{ COLOR, "LineEdit", "selection_color", "#7d7d7d", nullptr },
	{ CONST, "LineEdit", "minimum_spaces", "12 x", nullptr },
	{ STYLE, "ProgressBar", "bg", "progress_bar 4/4/4/4 content 0/0/0/0", nullptr },
	{ STYLE, "ProgressBar", "fg", "progress_fill 6/6/6/6 content 2/1/2/1", nullptr },
	{ FONT, "ProgressBar", "font", "default", nullptr },
	{ COLOR, "ProgressBar", "font_color", "#f0f0f0", nullptr },
	{ COLOR, "ProgressBar", "font_color_shadow", "0 0 0 1", nullptr },
	{ STYLE, "TextEdit", "normal", "tree_bg 3/3/3/3", nullptr },
	{ STYLE, "TextEdit", "focus", "focus 5/5/5/5 content 4/4/22/5 expand 1/1/1/1", "focus box" },
	{ STYLE, "TextEdit", "completion", "tree_bg 3/3/3/3", nullptr },
	{ ICON, "TextEdit", "tab", "tab", nullptr },
	{ FONT, "TextEdit", "font", "default", nullptr },
	{ COLOR, "TextEdit", "background_color", "0 0 0 0", nullptr },
	{ COLOR, "TextEdit", "completion_background_color", "#2C2A32", nullptr },
	{ COLOR, "TextEdit", "completion_selected_color", "#434244", nullptr },
	{ COLOR, "TextEdit", "completion_existing_color", "#21dfdfdf", nullptr },
	{ COLOR, "TextEdit", "completion_scroll_color", "#ffffff", nullptr },
	{ COLOR, "TextEdit", "completion_font_color", "#aaaaaa", nullptr },
	{ COLOR, "TextEdit", "font_color", "#e0e0e0", nullptr },
	{ COLOR, "TextEdit", "font_color_selected", "0 0 0 1", nullptr },
	{ COLOR, "TextEdit", "selection_color", "#7d7d7d", nullptr },
	{ COLOR, "TextEdit", "mark_color", "1 0.4 0.4 0.4", nullptr },
	{ COLOR, "TextEdit", "breakpoint_color", "0.8 0.8 0.4 0.2", nullptr },
	{ COLOR, "TextEdit", "current_line_color", "0.25 0.25 0.26 0.8", nullptr },
	{ COLOR, "TextEdit", "caret_color", "#e0e0e0", nullptr },
	{ COLOR, "TextEdit", "caret_background_color", "#000000", nullptr },
	{ COLOR, "TextEdit", "symbol_color", "#f0f0f0", nullptr },
	{ COLOR, "TextEdit", "brace_mismatch_color", "1 0.2 0.2 1", nullptr },
	{ COLOR, "TextEdit", "line_number_color", "#66aaaaaa", nullptr },
	{ COLOR, "TextEdit", "function_color", "#66a2ce", nullptr },
	{ COLOR, "TextEdit", "member_variable_color", "#e64e59", nullptr },
	{ COLOR, "TextEdit", "number_color", "#EB9532", nullptr },
	{ COLOR, "TextEdit", "word_highlighted_color", "0.8 0.9 0.9 0.15", nullptr },
	{ CONST, "TextEdit", "completion_lines", "7", nullptr },
	{ CONST, "TextEdit", "completion_max_width", "50", nullptr },
	{ CONST, "TextEdit", "completion_scroll_width", "3", nullptr },
	{ CONST, "TextEdit", "line_spacing", "4 x", nullptr },
	{ STYLE, "HScrollBar", "scroll", "scroll_bg 5/5/5/5 content 0/0/0/0", nullptr },
	{ STYLE, "HScrollBar", "scroll_focus", "scroll_bg 5/5/5/5 content 0/0/0/0", nullptr },
	{ STYLE, "HScrollBar", "grabber", "scroll_grabber 5/5/5/5 content 2/2/2/2", nullptr },
	{ STYLE, "HScrollBar", "grabber_hilite", "scroll_grabber_hl 5/5/5/5 content 2/2/2/2", nullptr },
	{ ICON, "HScrollBar", "increment", "empty", "empty scroll icon" },
	{ ICON, "HScrollBar", "increment_hilite", "empty", "empty scroll icon" },
	{ ICON, "HScrollBar", "decrement", "empty", "empty scroll icon" },
	{ ICON, "HScrollBar", "decrement_hilite", "empty", "empty scroll icon" },
	{ STYLE, "VScrollBar", "scroll", "scroll_bg 5/5/5/5 content 0/0/0/0", nullptr },
	{ STYLE, "VScrollBar", "scroll_focus", "scroll_bg 5/5/5/5 content 0/0/0/0", nullptr },
	{ STYLE, "VScrollBar", "grabber", "scroll_grabber 5/5/5/5 content 2/2/2/2", nullptr },
	{ STYLE, "VScrollBar", "grabber_hilite", "scroll_grabber_hl 5/5/5/5 content 2/2/2/2", nullptr },
	{ ICON, "VScrollBar", "increment", "empty", "empty scroll icon" },
	{ ICON, "VScrollBar", "increment_hilite", "empty", "empty scroll icon" },
	{ ICON, "VScrollBar", "decrement", "empty", "empty scroll icon" },
	{ ICON, "VScrollBar", "decrement_hilite", "empty", "empty scroll icon" },
	{ STYLE, "HSlider", "slider", "hslider_bg 4/4/4/4", nullptr },
	{ STYLE, "HSlider", "grabber_hilite", "hslider_grabber_hl 6/6/6/6", nullptr },
	{ STYLE, "HSlider", "focus", "focus 5/5/5/5 content 4/4/22/5 expand 1/1/1/1", "focus box" },
	{ ICON, "HSlider", "grabber", "hslider_grabber", nullptr },
	{ ICON, "HSlider", "grabber_hilite", "hslider_grabber_hl", nullptr },
	{ ICON, "HSlider", "tick", "hslider_tick", nullptr },
	{ STYLE, "VSlider", "slider", "vslider_bg 4/4/4/4", nullptr },
	{ STYLE, "VSlider", "grabber_hilite", "vslider_grabber_hl 6/6/6/6", nullptr },
	{ STYLE, "VSlider", "focus", "focus 5/5/5/5 content 4/4/22/5 expand 1/1/1/1", "focus box" },
	{ ICON, "VSlider", "grabber", "vslider_grabber", nullptr },
	{ ICON, "VSlider", "grabber_hilite", "vslider_grabber_hl", nullptr },
	{ ICON, "VSlider", "tick", "vslider_tick", nullptr },
	{ ICON, "SpinBox", "updown", "spinbox_updown", nullptr },
	{ STYLE, "WindowDialog", "panel", "popup_window 10/30/10/8 expand 8/26/8/4", nullptr },
	{ ICON, "WindowDialog", "close", "close", nullptr },
	{ ICON, "WindowDialog", "close_hilite", "close_hl", nullptr },
	{ FONT, "WindowDialog", "title_font", "large", nullptr },
	{ COLOR, "WindowDialog", "title_color", "0 0 0 1", nullptr },
	{ CONST, "WindowDialog", "close_h_ofs", "22 x", nullptr },
	{ CONST, "WindowDialog", "close_v_ofs", "20 x", nullptr },
	{ CONST, "WindowDialog", "titlebar_height", "18 x", nullptr },
	{ CONST, "WindowDialog", "title_height", "20 x", nullptr },
	{ ICON, "FileDialog", "reload", "icon_reload", nullptr },
	{ ICON, "FileDialog", "folder", "icon_folder", nullptr },
	{ COLOR, "FileDialog", "files_disabled", "0 0 0 0.7", nullptr },
	{ STYLE, "PopupPanel", "panel", "popup_bg 5/5/5/5 content 4/4/4/4 expand 2/2/2/2", nullptr },
	{ STYLE, "PopupMenu", "panel", "popup_bg 4/4/4/4 content 10/10/10/10", nullptr },
	{ STYLE, "PopupMenu", "panel_disabled", "popup_bg_disabled 4/4/4/4", nullptr },
	{ STYLE, "PopupMenu", "hover", "selection 6/6/6/6 expand 2/2/2/2", nullptr },
	{ STYLE, "PopupMenu", "separator", "vseparator 3/3/3/3", nullptr },
	{ ICON, "PopupMenu", "checked", "checked", nullptr },
	{ ICON, "PopupMenu", "unchecked", "unchecked", nullptr },
	{ ICON, "PopupMenu", "submenu", "submenu", nullptr },
	{ FONT, "PopupMenu", "font", "default", nullptr },
	{ COLOR, "PopupMenu", "font_color", "#e0e0e0", nullptr },
	{ COLOR, "PopupMenu", "font_color_accel", "0.7 0.7 0.7 0.8", nullptr },
	{ COLOR, "PopupMenu", "font_color_disabled", "0.4 0.4 0.4 0.8", nullptr },
	{ COLOR, "PopupMenu", "font_color_hover", "#e0e0e0", nullptr },
	{ CONST, "PopupMenu", "hseparation", "4 x", nullptr },
	{ CONST, "PopupMenu", "vseparation", "4 x", nullptr },
	{ STYLE, "GraphNode", "frame", "graph_node 6/24/6/5 content 16/24/16/5", nullptr },
	{ STYLE, "GraphNode", "selectedframe", "graph_node_selected 6/24/6/5 content 16/24/16/5", nullptr },
	{ STYLE, "GraphNode", "defaultframe", "graph_node_default 4/4/4/4 content 6/4/4/4", nullptr },
	{ STYLE, "GraphNode", "defaultfocus", "graph_node_default_focus 4/4/4/4 content 6/4/4/4", nullptr },
	{ STYLE, "GraphNode", "comment", "graph_node_comment 6/24/6/5 content 16/24/16/5", nullptr },
	{ STYLE, "GraphNode", "commentfocus", "graph_node_comment_focus 6/24/6/5 content 16/24/16/5", nullptr },
	{ STYLE, "GraphNode", "breakpoint", "graph_node_breakpoint 6/24/6/5 content 16/24/16/5", nullptr },
	{ STYLE, "GraphNode", "position", "graph_node_position 6/24/6/5 content 16/24/16/5", nullptr },
	{ CONST, "GraphNode", "separation", "1 x", nullptr },
	{ CONST, "GraphNode", "title_offset", "20 x", nullptr },
	{ CONST, "GraphNode", "close_offset", "18 x", nullptr },
	{ CONST, "GraphNode", "port_offset", "3 x", nullptr },
	{ ICON, "GraphNode", "port", "graph_port", nullptr },
	{ ICON, "GraphNode", "close", "graph_node_close", nullptr },
	{ ICON, "GraphNode", "resizer", "window_resizer", nullptr },
	{ FONT, "GraphNode", "title_font", "default", nullptr },
	{ COLOR, "GraphNode", "title_color", "0 0 0 1", nullptr },
	{ STYLE, "Tree", "bg", "tree_bg 4/4/4/5", nullptr },
	{ STYLE, "Tree", "bg_focus", "focus 5/5/5/5 content 4/4/22/5 expand 1/1/1/1", "focus box" },
	{ STYLE, "Tree", "selected", "selection_oof 4/4/4/4 content 8/0/8/0", nullptr },
	{ STYLE, "Tree", "selected_focus", "selection 4/4/4/4 content 8/0/8/0", nullptr },
	{ STYLE, "Tree", "cursor", "focus 5/5/5/5 content 4/4/22/5 expand 1/1/1/1", "focus box" },
	{ STYLE, "Tree", "cursor_unfocused", "focus 5/5/5/5 content 4/4/22/5 expand 1/1/1/1", "focus box" },
	{ STYLE, "Tree", "button_pressed", "button_pressed 4/4/4/4", nullptr },
	{ STYLE, "Tree", "title_button_normal", "tree_title 4/4/4/4", nullptr },
	{ STYLE, "Tree", "title_button_pressed", "tree_title_pressed 4/4/4/4", nullptr },
	{ STYLE, "Tree", "title_button_hover", "tree_title 4/4/4/4", nullptr },
	{ ICON, "Tree", "checked", "checked", nullptr },
	{ ICON, "Tree", "unchecked", "unchecked", nullptr },
	{ ICON, "Tree", "updown", "updown", nullptr },
	{ ICON, "Tree", "select_arrow", "dropdown", nullptr },
	{ ICON, "Tree", "arrow", "arrow_down", nullptr },
	{ ICON, "Tree", "arrow_collapsed", "arrow_right", nullptr },
	{ FONT, "Tree", "title_button_font", "default", nullptr },
	{ FONT, "Tree", "font", "default", nullptr },
	{ COLOR, "Tree", "title_button_color", "#e0e0e0", nullptr },
	{ COLOR, "Tree", "font_color", "#b0b0b0", nullptr },
	{ COLOR, "Tree", "font_color_selected", "#ffffff", nullptr },
	{ COLOR, "Tree", "selection_color", "0.1 0.1 1 0.8", nullptr },
	{ COLOR, "Tree", "cursor_color", "0 0 0 1", nullptr },
	{ COLOR, "Tree", "guide_color", "0 0 0 0.1", nullptr },
	{ COLOR, "Tree", "drop_position_color", "1 0.3 0.2 1", nullptr },
	{ COLOR, "Tree", "relationship_line_color", "#464646", nullptr },
	{ CONST, "Tree", "hseparation", "4 x", nullptr },
	{ CONST, "Tree", "vseparation", "4 x", nullptr },
	{ CONST, "Tree", "guide_width", "2 x", nullptr },
	{ CONST, "Tree", "item_margin", "12 x", nullptr },
	{ CONST, "Tree", "button_margin", "4 x", nullptr },
	{ CONST, "Tree", "draw_relationship_lines", "0", nullptr },
	{ CONST, "Tree", "scroll_border", "4", nullptr },
	{ CONST, "Tree", "scroll_speed", "12", nullptr },
	{ STYLE, "ItemList", "bg", "tree_bg 4/4/4/5", nullptr },
	{ STYLE, "ItemList", "bg_focus", "focus 5/5/5/5 content 4/4/22/5 expand 1/1/1/1", "focus box" },
	{ STYLE, "ItemList", "selected", "selection_oof 4/4/4/4 content 8/2/8/2", nullptr },
	{ STYLE, "ItemList", "selected_focus", "selection 4/4/4/4 content 8/2/8/2", nullptr },
	{ STYLE, "ItemList", "cursor", "focus 5/5/5/5 content 4/4/22/5 expand 1/1/1/1", "focus box" },
	{ STYLE, "ItemList", "cursor_unfocused", "focus 5/5/5/5 content 4/4/22/5 expand 1/1/1/1", "focus box" },
	{ CONST, "ItemList", "hseparation", "4", nullptr },
	{ CONST, "ItemList", "vseparation", "2", nullptr },
	{ CONST, "ItemList", "icon_margin", "4", nullptr },
	{ CONST, "ItemList", "line_separation", "2 x", nullptr },
	{ FONT, "ItemList", "font", "default", nullptr },
	{ COLOR, "ItemList", "font_color", "#a0a0a0", nullptr },
	{ COLOR, "ItemList", "font_color_selected", "#ffffff", nullptr },
	{ COLOR, "ItemList", "guide_color", "0 0 0 0.1", nullptr },
	{ STYLE, "TabContainer", "tab_fg", "tab_current 4/4/4/1 content 16/4/16/4 expand 2/2/2/2", nullptr },
	{ STYLE, "TabContainer", "tab_bg", "tab_behind 5/5/5/1 content 16/6/16/4 expand 3/0/3/3", nullptr },
	{ STYLE, "TabContainer", "panel", "tab_container_bg 4/4/4/4 content 4/8/4/4 expand 3/2/3/3", "tab panel box" },
	{ ICON, "TabContainer", "increment", "scroll_button_right", nullptr },
	{ ICON, "TabContainer", "increment_hilite", "scroll_button_right_hl", nullptr },
	{ ICON, "TabContainer", "decrement", "scroll_button_left", nullptr },
	{ ICON, "TabContainer", "decrement_hilite", "scroll_button_left_hl", nullptr },
	{ ICON, "TabContainer", "menu", "tab_menu", nullptr },
	{ ICON, "TabContainer", "menu_hilite", "tab_menu_hl", nullptr },
	{ FONT, "TabContainer", "font", "default", nullptr },
	{ COLOR, "TabContainer", "font_color_fg", "#f0f0f0", nullptr },
	{ COLOR, "TabContainer", "font_color_bg", "#b0b0b0", nullptr },
	{ CONST, "TabContainer", "side_margin", "8 x", nullptr },
	{ CONST, "TabContainer", "top_margin", "24 x", nullptr },
	{ CONST, "TabContainer", "label_valign_fg", "0", nullptr },
	{ CONST, "TabContainer", "label_valign_bg", "2 x", nullptr },
	{ CONST, "TabContainer", "hseparation", "4 x", nullptr },
	{ STYLE, "Tabs", "tab_fg", "tab_current 4/3/4/1 content 16/3/16/2 expand 2/2/2/2", nullptr },
	{ STYLE, "Tabs", "tab_bg", "tab_behind 5/4/5/1 content 16/5/16/2 expand 3/3/3/3", nullptr },
	{ STYLE, "Tabs", "panel", "tab_container_bg 4/4/4/4 content 4/8/4/4 expand 3/2/3/3", "tab panel box" },
	{ STYLE, "Tabs", "button_pressed", "button_pressed 4/4/4/4", nullptr },
	{ STYLE, "Tabs", "button", "button_normal 4/4/4/4", nullptr },
	{ ICON, "Tabs", "increment", "scroll_button_right", nullptr },
	{ ICON, "Tabs", "increment_hilite", "scroll_button_right_hl", nullptr },
	{ ICON, "Tabs", "decrement", "scroll_button_left", nullptr },
	{ ICON, "Tabs", "decrement_hilite", "scroll_button_left_hl", nullptr },
	{ ICON, "Tabs", "close", "tab_close", nullptr },
	{ FONT, "Tabs", "font", "default", nullptr },
	{ COLOR, "Tabs", "font_color_fg", "#f0f0f0", nullptr },
	{ COLOR, "Tabs", "font_color_bg", "#b0b0b0", nullptr },
	{ CONST, "Tabs", "top_margin", "24 x", nullptr },
	{ CONST, "Tabs", "label_valign_fg", "0", nullptr },
	{ CONST, "Tabs", "label_valign_bg", "2 x", nullptr },
	{ CONST, "Tabs", "hseparation", "4 x", nullptr },
	{ STYLE, "HSeparator", "separator", "vseparator 3/3/3/3", nullptr },
	{ CONST, "HSeparator", "separation", "4 x", nullptr },
	{ STYLE, "VSeparator", "separator", "hseparator 3/3/3/3", nullptr },
	{ CONST, "VSeparator", "separation", "4 x", nullptr },
	{ ICON, "Icons", "close", "icon_close", nullptr },
	{ ICON, "Icons", "logo", "logo", nullptr },
	{ FONT, "Fonts", "normal", "default", nullptr },
	{ FONT, "Fonts", "large", "large", nullptr },
	{ CONST, "Dialogs", "margin", "8 x", nullptr },
	{ CONST, "Dialogs", "button_margin", "32 x", nullptr },
	{ CONST, "ColorPicker", "value_height", "23 x", nullptr },
	{ CONST, "ColorPicker", "value_width", "50 x", nullptr },
	{ CONST, "ColorPicker", "color_width", "100 x", nullptr },
	{ CONST, "ColorPicker", "label_width", "20 x", nullptr },
	{ CONST, "ColorPicker", "hseparator", "4 x", nullptr },
	{ ICON, "ColorPicker", "screen_picker", "icon_color_pick", nullptr },
	{ ICON, "ColorPicker", "add_preset", "icon_add", nullptr },
	{ STYLE, "TooltipPanel", "panel", "tooltip_bg 4/4/4/4 expand 4/4/4/4", nullptr },
	{ FONT, "TooltipLabel", "font", "default", nullptr },
	{ COLOR, "TooltipLabel", "font_color", "0 0 0 1", nullptr },
	{ COLOR, "TooltipLabel", "font_color_shadow", "0 0 0 0.1", nullptr },
	{ CONST, "TooltipLabel", "shadow_offset_x", "1", nullptr },
	{ CONST, "TooltipLabel", "shadow_offset_y", "1", nullptr },
	{ STYLE, "RichTextLabel", "focus", "focus 5/5/5/5 content 4/4/22/5 expand 1/1/1/1", "focus box" },
	{ FONT, "RichTextLabel", "normal_font", "default", nullptr },
	{ FONT, "RichTextLabel", "bold_font", "default", nullptr },
	{ FONT, "RichTextLabel", "italics_font", "default", nullptr },
	{ FONT, "RichTextLabel", "bold_italics_font", "default", nullptr },
	{ FONT, "RichTextLabel", "mono_font", "default", nullptr },
	{ COLOR, "RichTextLabel", "default_color", "#e0e0e0", nullptr },
	{ COLOR, "RichTextLabel", "font_color_selected", "#7d7d7d", nullptr },
	{ COLOR, "RichTextLabel", "selection_color", "0.1 0.1 1 0.8", nullptr },
	{ CONST, "RichTextLabel", "line_separation", "1 x", nullptr },
	{ CONST, "RichTextLabel", "table_hseparation", "3 x", nullptr },
	{ CONST, "RichTextLabel", "table_vseparation", "3 x", nullptr },
	{ STYLE, "VSplitContainer", "bg", "vsplit_bg 1/1/1/1", nullptr },
	{ ICON, "VSplitContainer", "grabber", "vsplitter", nullptr },
	{ CONST, "VSplitContainer", "separation", "12 x", nullptr },
	{ CONST, "VSplitContainer", "autohide", "1 x", nullptr },
	{ STYLE, "HSplitContainer", "bg", "hsplit_bg 1/1/1/1", nullptr },
	{ ICON, "HSplitContainer", "grabber", "hsplitter", nullptr },
	{ CONST, "HSplitContainer", "separation", "12 x", nullptr },
	{ CONST, "HSplitContainer", "autohide", "1 x", nullptr },
	{ CONST, "HBoxContainer", "separation", "4 x", nullptr },
	{ CONST, "VBoxContainer", "separation", "4 x", nullptr },
	{ CONST, "MarginContainer", "margin_left", "8 x", nullptr },
	{ CONST, "MarginContainer", "margin_top", "0", nullptr },
	{ CONST, "MarginContainer", "margin_right", "0", nullptr },
	{ CONST, "MarginContainer", "margin_bottom", "0", nullptr },
	{ CONST, "GridContainer", "hseparation", "4 x", nullptr },
	{ CONST, "GridContainer", "vseparation", "4 x", nullptr },
	{ STYLE, "HButtonArray", "normal", "button_normal 4/4/4/4 content 0/4/22/4", nullptr },
	{ STYLE, "HButtonArray", "selected", "button_pressed 4/4/4/4 content 0/4/22/4", nullptr },
	{ STYLE, "HButtonArray", "hover", "button_hover 4/4/4/4", nullptr },
	{ STYLE, "HButtonArray", "focus", "focus 5/5/5/5 content 4/4/22/5 expand 1/1/1/1", "focus box" },
	{ FONT, "HButtonArray", "font", "default", nullptr },
	{ FONT, "HButtonArray", "font_selected", "default", nullptr },
	{ COLOR, "HButtonArray", "font_color", "#b0b0b0", nullptr },
	{ COLOR, "HButtonArray", "font_color_selected", "#f0f0f0", nullptr },
	{ CONST, "HButtonArray", "icon_separator", "4 x", nullptr },
	{ CONST, "HButtonArray", "button_separator", "8 x", nullptr },
	{ STYLE, "VButtonArray", "normal", "button_normal 4/4/4/4 content 0/4/22/4", nullptr },
	{ STYLE, "VButtonArray", "selected", "button_pressed 4/4/4/4 content 0/4/22/4", nullptr },
	{ STYLE, "VButtonArray", "hover", "button_hover 4/4/4/4", nullptr },
	{ STYLE, "VButtonArray", "focus", "focus 5/5/5/5 content 4/4/22/5 expand 1/1/1/1", "focus box" },
	{ FONT, "VButtonArray", "font", "default", nullptr },
	{ FONT, "VButtonArray", "font_selected", "default", nullptr },
	{ COLOR, "VButtonArray", "font_color", "#b0b0b0", nullptr },
	{ COLOR, "VButtonArray", "font_color_selected", "#f0f0f0", nullptr },
	{ CONST, "VButtonArray", "icon_separator", "4 x", nullptr },
	{ CONST, "VButtonArray", "button_separator", "8 x", nullptr },
	{ STYLE, "ReferenceFrame", "border", "reference_border 4/4/4/4", nullptr },
	{ STYLE, "PanelContainer", "panel", "tab_container_bg 4/4/4/4 content 7/7/7/7", nullptr },
	{ ICON, "GraphEdit", "minus", "icon_zoom_less", nullptr },
	{ ICON, "GraphEdit", "reset", "icon_zoom_reset", nullptr },
	{ ICON, "GraphEdit", "more", "icon_zoom_more", nullptr },
	{ ICON, "GraphEdit", "snap", "icon_snap", nullptr },
	{ STYLE, "GraphEdit", "bg", "tree_bg 4/4/4/5", nullptr },
	{ COLOR, "GraphEdit", "grid_minor", "1 1 1 0.05", nullptr },
	{ COLOR, "GraphEdit", "grid_major", "1 1 1 0.2", nullptr },
	{ CONST, "GraphEdit", "bezier_len_pos", "80 x", nullptr },
	{ CONST, "GraphEdit", "bezier_len_neg", "160 x", nullptr },
};

/* A font of a kind the builder does not take in place of its own. */
class OtherFont : public Font {
	// Gives the class its own type in the engine's object system, so that a cast can tell it apart
	// from BitmapFont even though both derive from Font.
	OBJ_TYPE(OtherFont, Font);

public:
	// Chosen apart from 14 and 25, the heights of the two built-in fonts, so a test on the height
	// shows whether this font was wrongly taken. It equals the ascent of 30 plus the descent of
	// 10.
	float get_height() const override { return 40; }
	float get_ascent() const override { return 30; }
	float get_descent() const override { return 10; }
	// This and the next two overrides exist so that the class can be instantiated. They return
	// neutral values because the tests that use this font look at its identity and height and do
	// not draw with it.
	Size2 get_char_size(CharType, CharType) const override { return Size2(); }
	bool is_distance_field_hint() const override { return false; }
	float draw_char(RID, const Point2 &, CharType, CharType, const Color &) const override { return 0; }
};

// Splits on runs of white space, so "focus 5/5/5/5 content 4/4/22/5" becomes four words and each
// slash group stays whole for sides() to take apart. An empty text gives an empty list, and the
// callers index word 0 without checking, so a value string must hold at least one word.
std::vector<std::string> words(const char *p_text) {
	std::istringstream in(p_text);
	std::vector<std::string> out;
	std::string w;
	while (in >> w)
		out.push_back(w);
	return out;
}

// Reads four numbers in the order left, top, right, bottom, so "4/4/21/4" gives 21 for the right
// side. The result goes through an array because the ASSERT macros need a function that returns
// void. A text with fewer than four numbers records a failure with the text in the message, and
// the caller then carries on.
void sides(const std::string &p_text, float r_sides[4]) {
	ASSERT_EQ(sscanf(p_text.c_str(), "%f/%f/%f/%f", &r_sides[0], &r_sides[1], &r_sides[2], &r_sides[3]), 4) << p_text;
}

/* The current defaults, put back when the test ends. */
class DefaultThemeTest : public testing::Test {
protected:
	// These four references keep the earlier defaults alive while a test replaces or clears the
	// ones held by Theme. Without them the old objects could be freed and there would be nothing
	// to put back.
	Ref<Theme> saved_theme;
	Ref<Texture> saved_icon;
	Ref<StyleBox> saved_style;
	Ref<Font> saved_font;

	// Types are registered and the PNG decoder is set up before anything is saved or built, since
	// building a theme turns embedded PNG data into textures. The defaults are read after that, so
	// what is saved is the state that start-up leaves and not the state before it.
	void SetUp() override {
		register_scene_types();
		png_decoder_once();
		saved_theme = Theme::get_default();
		saved_icon = Theme::get_default_icon();
		saved_style = Theme::get_default_style();
		saved_font = Theme::get_default_font();
	}
	// Runs after a failed assertion too, so a test that stops half way does not leave its own
	// theme to the next one. The four setters match the four getters in SetUp; a default added to
	// one side has to be added to the other.
	void TearDown() override {
		Theme::set_default(saved_theme);
		Theme::set_default_icon(saved_icon);
		Theme::set_default_style(saved_style);
		Theme::set_default_font(saved_font);
	}
};

// Parses one style value and compares the box with it. The first word picks the class: "empty"
// wants a StyleBoxEmpty, anything else names the image of a StyleBoxTexture and must be followed
// by its nine-patch margins. The numbers in the table are for scale 1 and are multiplied by
// p_scale here, so "button_normal 4/4/4/4 content 6/3/6/3" at scale 2 expects margins of 8 and
// content margins of 12, 6, 12 and 6.
void check_style(const Ref<StyleBox> &p_box, const std::vector<std::string> &p_value, float p_scale) {
	// Content starts at -1 to mean unset. Zero cannot serve for that, because "content 0/0/0/0" is
	// a real value: the bar of ProgressBar has margins of 4 and content margins of 0. Expand
	// margins that are not given are expected to be 0.
	float margin[4] = { 0, 0, 0, 0 }, content[4] = { -1, -1, -1, -1 }, expand[4] = { 0, 0, 0, 0 };
	bool centre = true;
	// Word 0 is the image. A texture box has its margins in word 1 and the line below steps past
	// them; an empty box has no such word, so its options begin at 1.
	size_t i = 1;
	if (p_value[0] != "empty")
		sides(p_value[i++], margin);
	// The options may come in any order. Those with numbers take the next word as well, through
	// the extra ++i, so that the loop does not look at the numbers as if they were an option.
	for (; i < p_value.size(); i++) {
		if (p_value[i] == "content")
			sides(p_value[++i], content);
		else if (p_value[i] == "expand")
			sides(p_value[++i], expand);
		else if (p_value[i] == "nocentre")
			centre = false;
	}
	ASSERT_TRUE(p_box.is_valid());
	// Relies on Margin counting left, top, right, bottom from 0, the same order as the numbers in
	// the table. The trace puts the side into a failure message.
	for (int side = 0; side < 4; side++) {
		SCOPED_TRACE(side);
		if (p_value[0] == "empty") {
			// The class is checked as well as the margins, since a texture box with matching
			// margins would otherwise pass for an empty one.
			ASSERT_NE(p_box->cast_to<StyleBoxEmpty>(), nullptr);
			// An empty box has no nine-patch margin to fall back on, so an unset side reads 0, as
			// for the ButtonGroup panel. With "empty content 22/4/4/5" the left side is 22 at
			// scale 1 and 44 at scale 2.
			EXPECT_EQ(p_box->get_margin(Margin(side)), content[side] < 0 ? 0 : content[side] * p_scale);
			continue;
		}
		// Asked for once per side; a box of the wrong class ends the helper at the first side and
		// saves the checks below from a null pointer.
		const StyleBoxTexture *box = p_box->cast_to<StyleBoxTexture>();
		ASSERT_NE(box, nullptr);
		EXPECT_EQ(box->get_margin_size(Margin(side)), margin[side] * p_scale);
		EXPECT_EQ(box->get_expand_margin_size(Margin(side)), expand[side] * p_scale);
		// an unset content margin reads as the nine-patch margin
		EXPECT_EQ(box->get_margin(Margin(side)), (content[side] < 0 ? margin[side] : content[side]) * p_scale);
	}
	// The cast gives null for an empty box, so the checks on centre and texture are skipped there.
	// They stand outside the loop because they do not depend on a side.
	if (const StyleBoxTexture *box = p_box->cast_to<StyleBoxTexture>()) {
		// The centre is drawn unless the value says "nocentre", which in the table is the case for
		// the panelnc box of Panel alone.
		EXPECT_EQ(box->get_draw_center(), centre);
		const EmbeddedImage *image = image_named(p_value[0]);
		// Guards the reads of width and height below and prints the name that could not be found.
		ASSERT_NE(image, nullptr) << p_value[0];
		Ref<Texture> texture = Ref<Texture>(box->get_texture());
		ASSERT_TRUE(texture.is_valid());
		// The texture itself must grow with the density, not only the margins. If the margins
		// alone were doubled, the nine-patch cuts would fall in the wrong place on the picture.
		EXPECT_EQ(texture->get_width(), image->width * p_scale);
		EXPECT_EQ(texture->get_height(), image->height * p_scale);
	}
}

// Compares an icon with the size of its row in IMAGES times the scale. It checks size, class and
// flags, not the pixels; the pixels are the concern of the generator test at the end.
void check_icon(const Ref<Texture> &p_icon, const std::string &p_image, float p_scale) {
	ASSERT_TRUE(p_icon.is_valid());
	ASSERT_NE(p_icon->cast_to<ImageTexture>(), nullptr);
	if (p_image == "empty") {
		// An empty icon is a real ImageTexture of size zero, not a null reference, so a control
		// can ask it for its size without a check. This is what the scroll bars hold in place of
		// arrows.
		EXPECT_EQ(p_icon->get_size(), Size2());
		return;
	}
	const EmbeddedImage *image = image_named(p_image);
	ASSERT_NE(image, nullptr) << p_image;
	EXPECT_EQ(p_icon->get_width(), image->width * p_scale);
	EXPECT_EQ(p_icon->get_height(), image->height * p_scale);
	// Filtering and nothing else: an equality test, so mipmaps or repeat switched on as well would
	// fail. The sheet of the built-in font is held to FLAGS_DEFAULT instead.
	EXPECT_EQ(p_icon->get_flags(), (uint32_t)Texture::FLAG_FILTER);
}

// Takes the two notations of the table. The leading # is cut off before Color::html sees the text;
// without it, four words are read as red, green, blue and alpha, so a colour such as "0 0 0 0.1"
// has to spell out its alpha.
Color parse_color(const std::vector<std::string> &p_value) {
	if (p_value[0][0] == '#')
		return Color::html(String(p_value[0].c_str() + 1));
	return Color(std::stof(p_value[0]), std::stof(p_value[1]), std::stof(p_value[2]), std::stof(p_value[3]));
}

} // namespace

// Builds the theme twice and walks the whole table each time, then turns the question round and
// counts what the theme holds. The walk finds items that are missing or wrong, the counts find
// items that the table does not know. Between the two, a change to the theme cannot pass without a
// change to the table or the numbers.
TEST_F(DefaultThemeTest, EveryItemAtBothDensities) {
	for (bool hidpi : { false, true }) {
		SCOPED_TRACE(hidpi ? "hidpi" : "lodpi");
		// Applies to style boxes, icons and the constants marked with x. Fonts do not follow it,
		// which is why their heights are given separately below.
		const float scale = hidpi ? 2 : 1;
		// A null font asks for the built-in one. The call replaces the four process-wide defaults,
		// so the theme and font are fetched from Theme afterwards.
		make_default_theme(hidpi, Ref<Font>());
		Ref<Theme> theme = Theme::get_default();
		ASSERT_TRUE(theme.is_valid());
		Ref<Font> font = Theme::get_default_font();
		ASSERT_TRUE(font.is_valid());
		// The two densities have their own font tables and sheets, so the larger height is 25 and
		// not twice 14.
		EXPECT_EQ(font->get_height(), hidpi ? 25 : 14);
		// The theme itself carries no default font; the font is found through the process-wide
		// default instead, as the look-up for an unknown type near the end of the loop shows.
		EXPECT_TRUE(theme->get_default_theme_font().is_null());

		// These collections live inside the density loop because the second build makes new
		// objects. Kept across builds, they would compare objects of one theme with those of the
		// other.
		std::map<std::string, Object *> shared;
		std::set<Object *> boxes, icons;
		// RIDs identify textures on the server side, so two style boxes that use one texture add a
		// single entry here.
		std::set<RID> box_textures;
		int texture_boxes = 0, items = 0;
		for (const Item &item : ITEMS) {
			SCOPED_TRACE(std::string(item.type) + "/" + item.name);
			std::vector<std::string> value = words(item.value);
			// Stays null for fonts, colours and constants. None of those rows has a shared label,
			// so the comparison further down is not reached with a null pointer.
			Object *held = nullptr;
			switch (item.kind) {
				case STYLE: {
					// Presence is asked for first in each case, because the getters answer with a
					// default for an item the theme lacks. A forgotten style box would otherwise
					// turn up as the default one and fail with a misleading message, or pass where
					// the values happen to agree.
					ASSERT_TRUE(theme->has_stylebox(item.name, item.type));
					Ref<StyleBox> box = theme->get_stylebox(item.name, item.type);
					check_style(box, value, scale);
					held = box.ptr();
					// Counts uses and distinct objects side by side: texture_boxes goes up for
					// each row, while the set takes a shared box once. Empty boxes are left out of
					// both.
					if (StyleBoxTexture *t = box->cast_to<StyleBoxTexture>()) {
						texture_boxes++;
						boxes.insert(held);
						box_textures.insert(Ref<Texture>(t->get_texture())->get_rid());
					}
				} break;
				case ICON: {
					ASSERT_TRUE(theme->has_icon(item.name, item.type));
					Ref<Texture> icon = theme->get_icon(item.name, item.type);
					check_icon(icon, value[0], scale);
					held = icon.ptr();
					// The arrows of the two scroll bars share one empty icon, eight rows in all,
					// so rows with a label are kept out of the uniqueness check.
					if (!item.shared) {
						EXPECT_TRUE(icons.insert(held).second); // every icon owns its texture
					}
				} break;
				case FONT:
					ASSERT_TRUE(theme->has_font(item.name, item.type));
					EXPECT_EQ(theme->get_font(item.name, item.type), font); // default and large are one font
					break;
				case COLOR:
					ASSERT_TRUE(theme->has_color(item.name, item.type));
					// An exact comparison of floats. It holds because the expected colour is
					// parsed from the same hex digits or decimal numbers that the theme is meant
					// to use.
					EXPECT_EQ(theme->get_color(item.name, item.type), parse_color(value));
					break;
				case CONST: {
					ASSERT_TRUE(theme->has_constant(item.name, item.type));
					int k = std::stoi(value[0]);
					// A second word, the x, means that the constant scales. For "22 x" the results
					// are 22 and 44; for "12" it is 12 at both densities, as with scroll_speed of
					// Tree, which sits among scaled neighbours.
					EXPECT_EQ(theme->get_constant(item.name, item.type), value.size() > 1 ? (int)(k * scale) : k);
				} break;
			}
			items++;
			if (item.shared) {
				// emplace leaves an existing entry alone and returns it, so the first row with a
				// label stores its object and compares it with itself, and later rows are compared
				// with that one. For "focus box" the first is ToolButton and 15 more rows follow.
				auto first = shared.emplace(item.shared, held).first;
				EXPECT_EQ(first->second, held) << item.shared;
			}
		}

		// Nothing more than the table: 386 items over 48 types, two of them shaders.
		List<StringName> types;
		theme->get_type_list(&types);
		EXPECT_EQ(types.size(), 48);
		int listed = 0;
		// Asks the theme for its own lists, type by type, so that an item added to the theme but
		// not to the table shows up in the total.
		for (const List<StringName>::Element *E = types.front(); E; E = E->next()) {
			// The six calls add their names to this one list, so its size is the number of items
			// of the type across the kinds. A name used for two kinds counts twice, as with
			// grabber_hilite of HSlider, which is both a style box and an icon.
			List<StringName> names;
			theme->get_stylebox_list(E->get(), &names);
			theme->get_icon_list(E->get(), &names);
			theme->get_font_list(E->get(), &names);
			theme->get_color_list(E->get(), &names);
			theme->get_constant_list(E->get(), &names);
			theme->get_shader_list(E->get(), &names);
			listed += names.size();
		}
		// The table has no rows for shaders, so its own count is two below the listed one. The two
		// shaders have a test to themselves.
		EXPECT_EQ(items, 384);
		EXPECT_EQ(listed, 386);
		// 104 texture boxes are 77 objects over 49 images, with the default style box.
		EXPECT_EQ(texture_boxes, 104);
		// The difference of 27 comes from the shared labels. The focus box has 16 rows and saves
		// 15 objects, the tab panel box has 3 and saves 2, and the button boxes save 2 for normal,
		// 3 for pressed, 1 for hover, 1 for disabled and 3 for focus: 15 + 2 + 10 = 27.
		EXPECT_EQ(boxes.size(), 77u);
		// The default style box is not an item of the theme, so its texture is added by hand. Its
		// image, error_icon, appears in no row of the table, which makes it the one texture on top
		// of 48.
		box_textures.insert(Ref<Texture>(Ref<StyleBoxTexture>(Theme::get_default_style())->get_texture())->get_rid());
		EXPECT_EQ(box_textures.size(), 49u);

		// The process-wide defaults, both from error_icon.
		check_icon(Theme::get_default_icon(), "error_icon", scale);
		check_style(Theme::get_default_style(), words("error_icon 2/2/2/2"), scale);
		// The default icon must be an object of its own. Were it also an item, a later change to
		// that item would alter what controls see for a missing icon.
		EXPECT_EQ(icons.count(Theme::get_default_icon().ptr()), 0u);
		// A control of a type the theme lacks finds them.
		EXPECT_EQ(theme->get_icon("x", "NoSuchType"), Theme::get_default_icon());
		// The type name is made up, so no item can match and the process-wide default is what
		// comes back. The font has the same fallback.
		EXPECT_EQ(theme->get_stylebox("x", "NoSuchType"), Theme::get_default_style());
		EXPECT_EQ(theme->get_font("x", "NoSuchType"), font);
	}
	// Clearing must drop the four defaults, not just the theme. TearDown restores them afterwards
	// from the references the fixture holds.
	clear_default_theme();
	EXPECT_TRUE(Theme::get_default().is_null());
	EXPECT_TRUE(Theme::get_default_icon().is_null());
	EXPECT_TRUE(Theme::get_default_style().is_null());
	EXPECT_TRUE(Theme::get_default_font().is_null());
}

// Looks at the shader text at the point where it reaches the recording server, as an exact string.
// A change in spacing or in the order of statements counts as a failure even if the shader would
// behave the same.
TEST_F(DefaultThemeTest, ColorPickerShadersHoldTheirFragmentCode) {
	// Empties the record before the theme is built, so the calls searched below are those of this
	// build.
	scene_servers()->clear_calls();
	make_default_theme(false, Ref<Font>());
	// Both shaders contain the same three statements, which turn hue, saturation and value into a
	// colour. They read nd3sl0, so each of the first parts below has to define a variable of that
	// name.
	const char *const COMMON[] = { "vec3 c = nd3sl0;", "vec4 K = vec4(1.0, 2.0 / 3.0, 1.0 / 3.0, 3.0);", "vec3 p = abs(fract(c.xxx + K.xyz) * 6.0 - K.www);" };
	// Puts a tab before each shared statement and before the last part, and no line breaks. The
	// first part ends with an opening brace, so the text runs on as "{", tab, "vec3 c = nd3sl0;"
	// and so forth, and the last part brings the closing brace.
	auto joined = [&](const char *p_first, const char *p_last) {
		std::string code = p_first;
		for (const char *piece : COMMON)
			code += std::string("\t") + piece;
		return code + "\t" + p_last;
	};
	// The two rows differ in how they make the input colour. The first takes the hue from a
	// uniform and the other two values from the UV position; the second takes the hue from the
	// vertical position and sets saturation and value to 1.
	struct Row {
		const char *name;
		std::string fragment;
	} rows[] = {
		{ "uv_editor", joined("vec3 nd1sl2=vec3(UV,0);uniform float H=0;float nd4sl0=H;float nd7sl0=nd1sl2.x;float nd7sl1=nd1sl2.y;float nd7sl2=nd1sl2.z;float nd2sl1def=-1;float nd2sl0=nd7sl1*nd2sl1def;float nd6sl1def=1;float nd6sl0=nd2sl0+nd6sl1def;vec3 nd3sl0=vec3(nd4sl0,nd7sl0,nd6sl0);vec3 nd5sl0;{", "nd5sl0=c.z * mix(K.xxx, clamp(p - K.xxx, 0.0, 1.0), c.y);}COLOR.rgb=nd5sl0;") },
		{ "w_editor", joined("vec3 nd1sl2=vec3(UV,0);float nd2sl1=1-nd1sl2.y;vec3 nd3sl0=vec3(nd2sl1,1,1);vec3 nd6sl0;{", "nd6sl0=c.z * mix(K.xxx, clamp(p - K.xxx, 0.0, 1.0), c.y);}COLOR.rgb=nd6sl0;") },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		Ref<Shader> shader = Theme::get_default()->get_shader(row.name, "ColorPicker");
		ASSERT_TRUE(shader.is_valid());
		// The mode matters because the text uses UV and assigns COLOR, as a shader for 2D items
		// does.
		EXPECT_EQ(shader->get_mode(), Shader::MODE_CANVAS_ITEM);
		// The code went to the server once: fragment code only, no line offsets.
		int seen = 0;
		for (const RecordedCall &call : scene_servers()->visual.rec.calls) {
			// Other shaders may have been set during the same build, so a call counts only if both
			// its name and its first argument, the shader's RID, match.
			if (call.name != "shader_set_code" || RID(call.args[0]) != shader->get_rid())
				continue;
			seen++;
			// Checked before the arguments are indexed, since the last one read below is number 6.
			ASSERT_EQ(call.args.size(), 7u);
			EXPECT_EQ(String(call.args[1]), "");
			EXPECT_EQ(String(call.args[2]), String::utf8(row.fragment.c_str()));
			EXPECT_EQ(String(call.args[3]), "");
			// The three integers after the code texts must all be 0.
			for (int i = 4; i < 7; i++)
				EXPECT_EQ(int(call.args[i]), 0);
		}
		// Also catches the case where no call matched, in which the checks inside the loop would
		// not have run at all.
		EXPECT_EQ(seen, 1);
	}
	// Leaves an empty record for tests that follow and look at the same servers.
	scene_servers()->clear_calls();
}

// Tests identity where the big table tests values. Two boxes with equal margins look alike in the
// table, but a change made through one item reaches another only if both hold the same object.
TEST_F(DefaultThemeTest, SharedObjectsTakeLaterChanges) {
	// Built at high density, so the margin numbers below are twice those in the table.
	make_default_theme(true, Ref<Font>());
	Ref<Theme> theme = Theme::get_default();
	// The focus box took CheckBox's content margins; ToolButton had it first.
	Ref<StyleBox> focus = theme->get_stylebox("focus", "ToolButton");
	EXPECT_EQ(focus, theme->get_stylebox("focus", "LineEdit"));
	// The right content margin of 22 doubled. The ToolButton item gets it because it holds the
	// same box as CheckBox, although its own rows suggest no need for such room.
	EXPECT_EQ(focus->get_margin(MARGIN_RIGHT), 44);
	// MenuButton's hover and pressed are one box; Tree's title boxes are two alike.
	EXPECT_EQ(theme->get_stylebox("hover", "MenuButton"), theme->get_stylebox("pressed", "MenuButton"));
	// Assigned to the derived type so that the textures can be read. The two boxes are separate,
	// so altering the margins of one leaves the other as it is.
	Ref<StyleBoxTexture> normal = theme->get_stylebox("title_button_normal", "Tree");
	Ref<StyleBoxTexture> hover = theme->get_stylebox("title_button_hover", "Tree");
	EXPECT_NE(normal, hover);
	EXPECT_EQ(normal->get_texture(), hover->get_texture()); // one image, one texture
	// One image used as three icons: three textures.
	EXPECT_NE(theme->get_icon("checked", "CheckBox"), theme->get_icon("checked", "PopupMenu"));
	// Together with the line above this covers CheckBox against PopupMenu and Tree against
	// PopupMenu. The remaining pair, CheckBox against Tree, is covered by the uniqueness check on
	// icons in EveryItemAtBothDensities.
	EXPECT_NE(theme->get_icon("checked", "Tree"), theme->get_icon("checked", "PopupMenu"));
}

// Shows which fonts the builder accepts and that a given font does not influence the scale. A
// BitmapFont is used as it stands, another kind is passed over for the built-in font, and so is a
// null reference.
TEST_F(DefaultThemeTest, GivenFontsAndTheScale) {
	Ref<BitmapFont> own = memnew(BitmapFont);
	// A height that neither built-in font has, so the number alone tells which font ended up as
	// the default.
	own->set_height(30);
	Ref<Font> other = memnew(OtherFont);
	struct Row {
		bool hidpi;
		Ref<Font> given;
		// Whether the default font is the very object that was given. It is false for the null row
		// as well, because the default is then the built-in font and not null.
		bool kept;
		float height; // of the default font
	} rows[] = {
		{ false, own, true, 30 },
		{ true, own, true, 30 },
		{ false, other, false, 14 },
		{ true, other, false, 25 },
		{ true, Ref<Font>(), false, 25 },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.hidpi);
		// Two traces, because the density alone does not identify a row: three rows have it
		// switched on.
		SCOPED_TRACE(row.height);
		make_default_theme(row.hidpi, row.given);
		Ref<Font> font = Theme::get_default_font();
		ASSERT_TRUE(font.is_valid());
		// Compares object with object, then with the expected truth value, so one line serves for
		// fonts that are kept and fonts that are replaced.
		EXPECT_EQ(font == row.given, row.kept);
		EXPECT_EQ(font->get_height(), row.height);
		EXPECT_EQ(Theme::get_default()->get_font("title_font", "WindowDialog"), font); // the large font
		// The marker for the density: 24 in the table, so 48 when scaled. It has to follow the
		// flag also in the rows where the font was supplied by the caller.
		EXPECT_EQ(Theme::get_default()->get_constant("top_margin", "Tabs"), row.hidpi ? 48 : 24);
	}
}

// Reads the stored form from the PNG header first and then decodes the picture, so that a wrong
// array length, a wrong picture under a name and a wrong colour form fail in different places.
TEST(DefaultThemeData, EveryImageDecodesToItsSizeAndForm) {
	// This test does not use the fixture, so it has to see to the decoder itself before the first
	// Image is made from PNG data.
	png_decoder_once();
	// Ties the table to the literal 91 used as a loop bound below. With a different number of rows
	// that loop would miss some or run past the end.
	ASSERT_EQ(sizeof(IMAGES) / sizeof(IMAGES[0]), 91u);
	// The two font sheets are kept out of IMAGES because no theme item names them and their arrays
	// have no _png ending.
	const EmbeddedImage FONTS[] = {
		{ "_lodpi_font_img_data", _lodpi_font_img_data, sizeof(_lodpi_font_img_data), 128, 256, "RGBA" },
		{ "_hidpi_font_img_data", _hidpi_font_img_data, sizeof(_hidpi_font_img_data), 256, 512, "RGBA" },
	};
	std::set<std::string> forms;
	// In this list the two arrays turn into plain pointers and lose their lengths, hence the
	// choice of count by comparing the pointer.
	for (const EmbeddedImage *list : { IMAGES, FONTS }) {
		size_t count = list == IMAGES ? 91 : 2;
		for (size_t i = 0; i < count; i++) {
			const EmbeddedImage &e = list[i];
			SCOPED_TRACE(e.name);
			// The header's colour type (byte 25) and bit depth (byte 24).
			ASSERT_GT(e.size, 26);
			// A PNG file starts with 8 signature bytes, then 8 for the length and name of the
			// header chunk, then width and height at 4 bytes each, which puts the depth at 24 and
			// the colour type at 25. The assertion above makes both indexes valid.
			const int depth = e.data[24], colour = e.data[25];
			// Only palette images carry their depth in the form, as in "P4" for 16 possible
			// colours. A colour type not listed becomes "?", which equals no form in the tables
			// and so fails the next check.
			std::string form = colour == 3 ? "P" + std::to_string(depth) : colour == 0 ? "L"
			        : colour == 4                                                      ? "LA"
			        : colour == 6                                                      ? "RGBA"
			                                                                           : "?";
			EXPECT_EQ(form, e.form);
			// Images without a palette must have 8 bits per channel. Those with one are let
			// through by putting 8 in place of their depth, since the form has already pinned it.
			EXPECT_EQ(colour == 3 ? 8 : depth, 8);
			// Gathers the forms met, for the check on coverage after the loops.
			forms.insert(form);

			// Decodes with the length from the table, so this is also the test that the length
			// covers the whole picture.
			Image image(e.data, e.size);
			EXPECT_EQ(image.get_width(), e.width);
			EXPECT_EQ(image.get_height(), e.height);
			const std::map<std::string, std::set<int>> decoded = {
				{ "L", { Image::FORMAT_GRAYSCALE } },
				{ "LA", { Image::FORMAT_GRAYSCALE_ALPHA } },
				{ "RGBA", { Image::FORMAT_RGBA } },
			};
			// A decoder may keep the palette or expand it to RGBA, and either is accepted. For the
			// other forms the decoded format has to match the stored one.
			std::set<int> allowed = colour == 3 ? std::set<int>{ Image::FORMAT_INDEXED, Image::FORMAT_RGBA } : decoded.at(form);
			EXPECT_EQ(allowed.count(image.get_format()), 1u);
			// Doubled as at high density.
			image.convert(Image::FORMAT_RGBA);
			// The conversion goes first so that the scaler is given RGBA pixels whatever format
			// the decoder returned. A 12 by 12 picture must come out as 24 by 24.
			image.expand_x2_hq2x();
			EXPECT_EQ(image.get_width(), 2 * e.width);
			EXPECT_EQ(image.get_height(), 2 * e.height);
		}
	}
	// The set must match exactly, so the embedded data has to go on exercising these seven stored
	// forms. Replacing the last image of one form by another form would fail here even with its
	// row corrected.
	EXPECT_EQ(forms, (std::set<std::string>{ "P1", "P2", "P4", "P8", "L", "LA", "RGBA" }));
}

namespace {

// What is expected of one built-in font. A row in rows holds eight integers: the character code, x
// and y in the sheet, width, height, vertical offset, horizontal offset and advance. The tests
// below show these meanings, as they check the rectangle against the sheet and compute the drawing
// position from the offsets.
struct FontTable {
	const char *name;
	// Points to the first row of the embedded table. The length is lost with it, so count has to
	// travel alongside.
	const int (*rows)[8];
	int count;
	int height, ascent, space_advance;
	int image_width, image_height;
	// Smallest and largest value allowed, both included, for the two offsets and the advance. The
	// offsets can be negative: a glyph may start left of the pen.
	int v_range[2], h_range[2], advance_range[2];
	// Two full rows known in advance. The range checks would let through a table whose glyphs had
	// been swapped; these would not.
	int fixed[2][8]; // A and g
};

// The count comes from the arrays by sizeof, so the assertion on 191 tests the embedded data and
// not a number typed here.
const FontTable FONT_TABLES[] = {
	{ "lodpi", _lodpi_font_charrects, (int)(sizeof(_lodpi_font_charrects) / sizeof(_lodpi_font_charrects[0])), 14, 11, 4, 128, 256, { -3, 12 }, { -2, 3 }, { 3, 13 }, { { 65, 2, 16, 11, 10, 1, -1, 9 }, { 103, 13, 107, 7, 11, 3, 1, 7 } } },
	{ "hidpi", _hidpi_font_charrects, (int)(sizeof(_hidpi_font_charrects) / sizeof(_hidpi_font_charrects[0])), 25, 19, 6, 256, 512, { -4, 21 }, { -2, 6 }, { 5, 22 }, { { 65, 163, 23, 16, 17, 2, -1, 15 }, { 103, 159, 67, 13, 19, 6, 0, 13 } } },
};

// Prints without needless zeros: 20 becomes "20" and not "20.000000", as std::to_string would have
// it. The drawing test builds its expected texts with it, and they must match the recorded ones
// character for character.
std::string num(float p_v) {
	char buf[32];
	snprintf(buf, sizeof(buf), "%g", p_v);
	return buf;
}

} // namespace

// Works on the integers alone, so it needs neither the decoder nor a theme. It checks each row by
// itself and the set of codes as a whole.
TEST(DefaultThemeData, FontTablesHoldEveryCharacterOnce) {
	for (const FontTable &table : FONT_TABLES) {
		SCOPED_TRACE(table.name);
		// The allowed codes are 32 to 126, which is 95, and 160 to 255, which is 96, together 191.
		// With this count, no repeats and no code outside the two ranges, every character must be
		// present.
		ASSERT_EQ(table.count, 191);
		std::set<int> codes;
		for (int i = 0; i < table.count; i++) {
			const int *r = table.rows[i];
			SCOPED_TRACE(r[0]);
			// The second part of what insert returns is false for a code already in the set, so a
			// repeated character fails at its own row.
			EXPECT_TRUE(codes.insert(r[0]).second);
			EXPECT_TRUE((r[0] >= 32 && r[0] <= 126) || (r[0] >= 160 && r[0] <= 255));
			EXPECT_GE(r[1], 0);
			EXPECT_GE(r[2], 0);
			// The right and lower edges may touch the border of the sheet but not cross it. For
			// the A of the small font that is 2 + 11 = 13 against a width of 128.
			EXPECT_LE(r[1] + r[3], table.image_width);
			EXPECT_LE(r[2] + r[4], table.image_height);
			EXPECT_GE(r[5], table.v_range[0]);
			EXPECT_LE(r[5], table.v_range[1]);
			EXPECT_GE(r[6], table.h_range[0]);
			EXPECT_LE(r[6], table.h_range[1]);
			EXPECT_GE(r[7], table.advance_range[0]);
			EXPECT_LE(r[7], table.advance_range[1]);
			// The space and the no-break space draw nothing, so their size is 0 by 0. Their
			// vertical offset equals the ascent, which puts the empty rectangle on the baseline,
			// and the advance is what moves the pen. Where they lie in the sheet is left open.
			if (r[0] == 32 || r[0] == 160) {
				EXPECT_EQ(std::vector<int>(r + 3, r + 8), (std::vector<int>{ 0, 0, table.ascent, 0, table.space_advance }));
			}
			// Compared in full, code included, when the row for A or g comes by. That both do come
			// by follows from the check on the codes.
			for (const int *fixed : table.fixed) {
				if (fixed[0] == r[0]) {
					EXPECT_EQ(std::vector<int>(r, r + 8), std::vector<int>(fixed, fixed + 8));
				}
			}
		}
		EXPECT_EQ(codes.size(), 191u);
		// Names the neighbours just outside the two ranges, so a table shifted by one at either
		// end is reported directly.
		EXPECT_EQ(codes.count(31) + codes.count(127) + codes.count(159) + codes.count(256), 0u);
	}
	// Takes the first triple of each kerning table. It is all zeros, and the drawing test shows
	// that the font built from it has no kerning pairs.
	const int *kernings[] = { _lodpi_font_kerning_pairs[0], _hidpi_font_kerning_pairs[0] };
	for (const int *k : kernings)
		EXPECT_EQ(std::vector<int>(k, k + 3), (std::vector<int>{ 0, 0, 0 }));
}

// Draws a short text with the font of each density and compares the recorded calls with positions
// worked out from the embedded rows. This ties the meaning of the eight columns to what appears on
// the screen.
TEST_F(DefaultThemeTest, BuiltInFontsDrawTheirRows) {
	TextureCalls calls;
	// Stands in as the target of the drawing. It and the font sheet get short labels, C and F, so
	// that the expected texts do not depend on the RIDs handed out in this run.
	RID canvas_item = scene_servers()->visual.rec.create("test_canvas_item");
	calls.names[canvas_item] = "C";
	for (const FontTable &table : FONT_TABLES) {
		SCOPED_TRACE(table.name);
		make_default_theme(std::string(table.name) == "hidpi", Ref<Font>());
		// The reference stays null if the default font is not a BitmapFont, and the assertion
		// after it stops the test there.
		Ref<BitmapFont> font = Theme::get_default_font();
		ASSERT_TRUE(font.is_valid());
		EXPECT_EQ(font->get_height(), table.height);
		EXPECT_EQ(font->get_ascent(), table.ascent);
		EXPECT_EQ(font->get_character_count(), 191);
		EXPECT_EQ(font->get_kerning_pair_keys().size(), 0);
		ASSERT_EQ(font->get_texture_count(), 1);
		Ref<Texture> sheet = font->get_texture(0);
		// The size as stored at both densities. The large font has its own 256 by 512 sheet, so
		// the doubling used for the other images must not be applied to it.
		EXPECT_EQ(sheet->get_size(), Size2(table.image_width, table.image_height));
		EXPECT_EQ(sheet->get_flags(), (uint32_t)Texture::FLAGS_DEFAULT);
		calls.names[sheet->get_rid()] = "F";

		// Drops what building the theme has recorded. After this, the calls to compare are those
		// of the one draw below.
		scene_servers()->clear_calls();
		const float x0 = 5, baseline = 30;
		font->draw(canvas_item, Point2(x0, baseline), "A g");
		std::vector<std::string> expected;
		// Follows the pen. For the small font it starts at 5, and the advances 9, 4 and 7 of A,
		// space and g take it to 14, 18 and 25.
		float pen = x0;
		for (char c : std::string("A g")) {
			const int *r = nullptr;
			for (int i = 0; i < table.count; i++) {
				if (table.rows[i][0] == c)
					r = table.rows[i];
			}
			// Without a row for the character the expected text could not be built, and r is read
			// right below.
			ASSERT_NE(r, nullptr);
			// The glyph lies at the pen plus the horizontal offset, and at the baseline less the
			// ascent plus the vertical offset. For the small A: x is 5 - 1 = 4 and y is 30 - 11 +
			// 1 = 20, with size 11 by 10. The g follows at x 18 + 1 = 19 and y 30 - 11 + 3 = 22.
			// The space is expected as a call too, with an empty rectangle.
			expected.push_back("canvas_item_add_texture_rect_region: C (" + num(pen + r[6]) + " " + num(baseline - table.ascent + r[5]) + " " + num(r[3]) + " " + num(r[4]) + ") F (" + num(r[1]) + " " + num(r[2]) + " " + num(r[3]) + " " + num(r[4]) + ") #1,1,1,1 false");
			pen += r[7];
		}
		EXPECT_EQ(calls.take(), expected);
		// The measured width must equal the distance the pen moved, 20 for the small font and 15 +
		// 6 + 13 = 34 for the large one, so measuring and drawing agree.
		EXPECT_EQ(font->get_string_size("A g").x, pen - x0);
	}
	scene_servers()->visual.rec.calls.clear();
}

// Runs start-up once per row with different settings, after writing the resources they refer to. A
// custom theme takes the place of everything built in, while a custom font replaces just the font
// in the built-in theme.
TEST_F(DefaultThemeTest, StartUpFollowsTheThemeSettings) {
	{
		// The block ends the life of the temporary project and its globals before the shutdown
		// check after it.
		TempFolder tmp;
		tmp.make_dir("project");
		TestGlobals globals(tmp.str("project"));
		Ref<Theme> custom = memnew(Theme);
		// The one item of the custom theme, red where the built-in theme has light grey, so the
		// colour of Button tells which of the two was installed.
		custom->set_color("font_color", "Button", Color(1, 0, 0, 1));
		ASSERT_EQ(ResourceSaver::save("res://custom.tres", custom), OK);
		Ref<BitmapFont> own = memnew(BitmapFont);
		// Differs from 14 and 25, so a loaded font is recognised by its height after the round
		// trip through the file.
		own->set_height(33);
		own->add_char('A', -1, Rect2(0, 0, 7, 9));
		ASSERT_EQ(ResourceSaver::save("res://own.fnt", own), OK);
		// A resource that saves and loads properly but is no font. It tests that start-up looks at
		// the kind of what it loaded and falls back to the built-in font.
		ASSERT_EQ(ResourceSaver::save("res://not_a_font.tres", Ref<StyleBox>(memnew(StyleBoxEmpty))), OK);

		// In the custom theme row both the density and the font are set as well, to show that they
		// have no effect there: no default font, icon or style box is expected. Its two numbers
		// are not read.
		struct Row {
			const char *label;
			bool hidpi;
			const char *theme, *font;
			bool built; // the built-in theme, else the custom one with no defaults
			float font_height;
			// The left margin of the normal button box, 4 at scale 1 and 8 at scale 2. It shows
			// the density even where a custom font hides it from the font height.
			int button_margin;
		} rows[] = {
			{ "no settings", false, "", "", true, 14, 4 },
			{ "hidpi", true, "", "", true, 25, 8 },
			{ "custom theme", true, "res://custom.tres", "res://own.fnt", false, 0, 0 },
			{ "custom BitmapFont", false, "", "res://own.fnt", true, 33, 4 },
			{ "custom font at hidpi", true, "", "res://own.fnt", true, 33, 8 },
			{ "not a font", false, "", "res://not_a_font.tres", true, 14, 4 },
		};
		for (const Row &row : rows) {
			SCOPED_TRACE(row.label);
			// Each row starts from nothing. Otherwise the row that expects null defaults would
			// find those of the row before, and a start-up that did nothing could pass on
			// leftovers.
			clear_default_theme();
			Globals::get_singleton()->set("display/use_hidpi_theme", row.hidpi);
			Globals::get_singleton()->set("display/custom_theme", row.theme);
			Globals::get_singleton()->set("display/custom_theme_font", row.font);
			// Has to come after the three settings, as it is the call that acts on them.
			register_scene_types();
			Ref<Theme> theme = Theme::get_default();
			ASSERT_TRUE(theme.is_valid());
			if (!row.built) {
				EXPECT_EQ(theme->get_color("font_color", "Button"), Color(1, 0, 0, 1));
				// A style box of the built-in theme must be absent, which shows that the custom
				// theme stands alone and was not merged with it.
				EXPECT_FALSE(theme->has_stylebox("normal", "Button"));
				EXPECT_TRUE(Theme::get_default_icon().is_null());
				EXPECT_TRUE(Theme::get_default_style().is_null());
				EXPECT_TRUE(Theme::get_default_font().is_null());
				continue;
			}
			ASSERT_TRUE(Theme::get_default_font().is_valid());
			EXPECT_EQ(Theme::get_default_font()->get_height(), row.font_height);
			EXPECT_TRUE(Theme::get_default_icon().is_valid());
			EXPECT_TRUE(Theme::get_default_style().is_valid());
			Ref<StyleBoxTexture> normal = theme->get_stylebox("normal", "Button");
			ASSERT_TRUE(normal.is_valid());
			EXPECT_EQ(normal->get_margin_size(MARGIN_LEFT), row.button_margin);
			EXPECT_EQ(theme->get_color("font_color", "Button"), Color::html("e0e0e0"));
		}
		// Puts the settings back to those of the first row, so that start-up later in the process
		// is not pointed at files in a folder that is gone.
		Globals::get_singleton()->set("display/use_hidpi_theme", false);
		Globals::get_singleton()->set("display/custom_theme", "");
		Globals::get_singleton()->set("display/custom_theme_font", "");
	}
	// Shutdown lets go of all four.
	unregister_scene_types();
	EXPECT_TRUE(Theme::get_default().is_null());
	EXPECT_TRUE(Theme::get_default_icon().is_null());
	EXPECT_TRUE(Theme::get_default_style().is_null());
	EXPECT_TRUE(Theme::get_default_font().is_null());
	// Brings the types back after the shutdown above, for TearDown and for the tests that run
	// after this one. The saved defaults are then put back over whatever this call installs.
	register_scene_types();
}

namespace {

/* The integers of the array NAME in a generated header, in order. */
std::vector<int> array_in(const std::string &p_text, const std::string &p_name) {
	// Stays empty when the name is not found, which the callers notice by an assertion or a failed
	// comparison.
	std::vector<int> out;
	// The space before and the bracket after make the match exact. Searching for plain
	// "checked_png" would also hit radio_checked_png and unchecked_png.
	size_t at = p_text.find(" " + p_name + "[");
	if (at == std::string::npos)
		return out;
	at = p_text.find('{', at);
	// Only a brace followed by a semicolon ends the array. The inner braces of a table of rows are
	// passed over, so its numbers come out as one flat list, row after row.
	const size_t end = p_text.find("};", at);
	for (size_t i = at; i < end;) {
		// A minus sign belongs to the number, as the offsets in the font tables can be negative.
		// For "{ 65, -1 }" the result is 65 and -1. Numbers are read in base 10, so the generated
		// header has to be written in decimal.
		if (p_text[i] == '-' || isdigit((unsigned char)p_text[i])) {
			char *next = nullptr;
			out.push_back((int)strtol(p_text.c_str() + i, &next, 10));
			// Continues right after the digits that strtol used, so that 128 is read once and not
			// again as 28 and 8.
			i = next - p_text.c_str();
		} else {
			i++;
		}
	}
	return out;
}

} // namespace

// Runs the generator script into a temporary folder and compares its result with the header
// compiled into this test. Images are compared by their decoded pixels and not by PNG bytes, so a
// different compression of the same picture is accepted; the font tables must agree number for
// number.
TEST(DefaultThemeData, TheGeneratorGivesTheCommittedData) {
	png_decoder_once();
	// The test needs to know where the source tree is and fails, rather than being skipped, when
	// the variable is not set.
	const char *source = getenv("TARVO_SOURCE_DIR");
	ASSERT_NE(source, nullptr);
	TempFolder tmp;
	const std::string out = tmp.at("theme_data.h");
	// The script takes the output path as its one argument, so the committed header is not
	// touched. On failure its error output is shown.
	const PeerResult made = run_peer({ "/usr/bin/python3", std::string(source) + "/tools/make_default_theme_data.py", out });
	ASSERT_EQ(made.exit_code, 0) << made.err;
	std::ifstream in(out);
	std::stringstream text;
	text << in.rdbuf();
	const std::string generated = text.str();

	// A copy of the table with the two font sheets added, 93 entries, so that a single loop
	// handles them all.
	std::vector<EmbeddedImage> images(std::begin(IMAGES), std::end(IMAGES));
	images.push_back({ "_lodpi_font_img_data", _lodpi_font_img_data, sizeof(_lodpi_font_img_data), 128, 256, "RGBA" });
	images.push_back({ "_hidpi_font_img_data", _hidpi_font_img_data, sizeof(_hidpi_font_img_data), 256, 512, "RGBA" });
	for (const EmbeddedImage &e : images) {
		SCOPED_TRACE(e.name);
		std::string name = e.name;
		// Names from IMAGES need the ending back, so "close" becomes "close_png". The font sheets
		// start with an underscore and already are full array names.
		if (name[0] != '_')
			name += "_png";
		std::vector<int> bytes = array_in(generated, name);
		ASSERT_FALSE(bytes.empty());
		// The numbers were read as int and are narrowed to bytes here, because the decoder wants a
		// byte buffer. The buffer outlives the construction of the image that reads it.
		std::vector<uint8_t> png(bytes.begin(), bytes.end());
		Image made(png.data(), (int)png.size());
		Image committed(e.data, e.size);
		// Without this, two pictures that both failed to decode would be equally empty and pass as
		// equal.
		ASSERT_FALSE(committed.empty());
		EXPECT_EQ(made.get_width(), committed.get_width());
		EXPECT_EQ(made.get_height(), committed.get_height());
		EXPECT_EQ(made.get_format(), committed.get_format());
		DVector<uint8_t> a = made.get_data(), b = committed.get_data();
		// Equal sizes are required before the comparison, since memcmp reads a.size() bytes from
		// both sides.
		ASSERT_EQ(a.size(), b.size());
		EXPECT_EQ(memcmp(a.read().ptr(), b.read().ptr(), a.size()), 0);
	}
	for (const FontTable &table : FONT_TABLES) {
		SCOPED_TRACE(table.name);
		std::vector<int> rows = array_in(generated, std::string("_") + table.name + "_font_charrects");
		// The embedded rows lie one after another in memory, so they can be read as one list of
		// 191 × 8 = 1528 integers, the same shape array_in gives.
		EXPECT_EQ(rows, std::vector<int>(&table.rows[0][0], &table.rows[0][0] + table.count * 8));
		// The whole kerning array is one triple of zeros. Here its full length is checked, where
		// the earlier test looked at the first triple only.
		EXPECT_EQ(array_in(generated, std::string("_") + table.name + "_font_kerning_pairs"), (std::vector<int>{ 0, 0, 0 }));
	}
}
