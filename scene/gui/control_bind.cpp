/* What scripts and scenes reach of a control by name: the bound methods,
 * properties, signals and constants, and the dynamic properties through
 * which a scene stores the margins ("margin/left") and the control's own
 * theme overrides ("custom_colors/font_color"). A stored value of the wrong
 * type converts by the ordinary value rules; the setters it reaches refuse
 * what is out of range with their reports. */
#include "scene/gui/control.h"

#include "core/object_type_db.h"
#include "scene/main/viewport.h"

namespace {
// Position is meaning here: _set casts the found index to Margin and _get reads data.margin with
// it, so "top" is side 1 in both. The same words also end the "anchor/" and "focus_neighbour/"
// property names, so renaming or reordering them changes what a stored scene reaches.
const char *const side_names[4] = { "left", "top", "right", "bottom" };

/* The side an item names, or -1. */
int _side_of(const String &p_item) {
	// The match is exact and case-sensitive: "right" gives 2, while "Right" or a missing item
	// gives -1, which _set and _get turn into an unknown property.
	for (int i = 0; i < 4; i++) {
		if (p_item == side_names[i])
			return i;
	}
	return -1;
}

/* The six override kinds in listing order, with their property prefix and
 * how each lists its items. */
enum OverrideKind {
	// The values index override_properties, so a new kind goes before KIND_COUNT with its row at
	// the same position. It also needs a case in _list_items, _has_own_override, _get and both
	// switches of _set.
	KIND_ICON,
	KIND_SHADER,
	KIND_STYLE,
	KIND_FONT,
	KIND_COLOR,
	KIND_CONSTANT,
	KIND_COUNT,
};

// One row tells how a kind shows up in the property list; the item's name is appended to the
// prefix to form the full property name.
struct OverrideProperty {
	// Ends with the slash, so _kind_of matches a whole category name and _get_property_list can
	// append the item directly.
	const char *prefix;
	Variant::Type type;
	PropertyHint hint;
	const char *hint_string;
};

// The rows follow OverrideKind. The number range of the constants is a hint for the editor only:
// neither _set nor add_constant_override clamps to it.
const OverrideProperty override_properties[KIND_COUNT] = {
	{ "custom_icons/", Variant::OBJECT, PROPERTY_HINT_RESOURCE_TYPE, "Texture" },
	{ "custom_shaders/", Variant::OBJECT, PROPERTY_HINT_RESOURCE_TYPE, "CanvasItemShader,CanvasItemShaderGraph" },
	{ "custom_styles/", Variant::OBJECT, PROPERTY_HINT_RESOURCE_TYPE, "StyleBox" },
	{ "custom_fonts/", Variant::OBJECT, PROPERTY_HINT_RESOURCE_TYPE, "Font" },
	{ "custom_colors/", Variant::COLOR, PROPERTY_HINT_NONE, "" },
	{ "custom_constants/", Variant::INT, PROPERTY_HINT_RANGE, "-16384,16384" },
};

// Bridges the kind number to the theme's separate list getters, so callers can loop over kinds.
// p_theme is dereferenced unchecked, so callers test for a null theme first. A kind outside the
// enum adds nothing.
void _list_items(const Theme *p_theme, int p_kind, const StringName &p_type, List<StringName> *r_list) {
	switch (p_kind) {
		case KIND_ICON: p_theme->get_icon_list(p_type, r_list); break;
		case KIND_SHADER: p_theme->get_shader_list(p_type, r_list); break;
		case KIND_STYLE: p_theme->get_stylebox_list(p_type, r_list); break;
		case KIND_FONT: p_theme->get_font_list(p_type, r_list); break;
		case KIND_COLOR: p_theme->get_color_list(p_type, r_list); break;
		case KIND_CONSTANT: p_theme->get_constant_list(p_type, r_list); break;
	}
}

/* The kind a "custom_" name names, or -1. */
int _kind_of(const String &p_name) {
	// No prefix begins another one, so at most one row can match and the order of the test doesn't
	// matter. "custom_colors/font_color" stops at row 4, KIND_COLOR.
	for (int i = 0; i < KIND_COUNT; i++) {
		if (p_name.begins_with(override_properties[i].prefix))
			return i;
	}
	return -1;
}
} // namespace

// Answers whether the name belongs to this class, not whether the value was accepted. For
// "margin/top" with 12 the side is 1, and set_margin gets side 1 and the value; "margin/middle"
// gives false and changes nothing.
bool Control::_set(const StringName &p_name, const Variant &p_value) {
	String name = p_name;
	// A coarse split between the two families. A name such as "customer" passes it too, and is
	// turned away by _kind_of below.
	if (!name.begins_with("custom")) {
		if (!name.begins_with("margin/"))
			return false;
		// Slice 1 is the text between the first and the second slash: "left" in "margin/left".
		int side = _side_of(name.get_slicec('/', 1));
		if (side < 0)
			return false;
		set_margin(Margin(side), p_value);
		return true;
	}
	int kind = _kind_of(name);
	if (kind < 0)
		return false;
	StringName item = name.get_slicec('/', 1);
	// Null means "no override", the same value _get reports for an item that has none. Reading a
	// property and writing it back therefore restores either state.
	if (p_value.get_type() == Variant::NIL) {
		switch (kind) {
			case KIND_ICON: data.icon_override.erase(item); break;
			case KIND_SHADER: data.shader_override.erase(item); break;
			case KIND_STYLE: data.style_override.erase(item); break;
			case KIND_FONT: {
				// Fonts can't simply be erased like the rest, because each stored name holds a
				// count on the font's "changed" connection. The check also keeps _unref_font from
				// being called for a name that was never overridden, which it would report as an
				// error.
				if (const Ref<Font> *font = data.font_override.getptr(item)) {
					// Must come before the erase: the pointer leads into the map's own entry,
					// which the next line destroys.
					_unref_font(*font);
					data.font_override.erase(item);
				}
			} break;
			case KIND_COLOR: data.color_override.erase(item); break;
			case KIND_CONSTANT: data.constant_override.erase(item); break;
		}
		// Erasing from the maps bypasses the add methods, which do their own notifying and
		// redrawing, so both are done here. They happen even when there was nothing to erase.
		notification(NOTIFICATION_THEME_CHANGED);
		update();
		return true;
	}
	// Each setter takes its own parameter type, so the value is converted in the call. An object
	// override that the add method refuses as null still returns true, since the name itself was
	// recognised.
	switch (kind) {
		case KIND_ICON: {
			notification(NOTIFICATION_THEME_CHANGED);
			add_icon_override(item, p_value);
			return true;
		}
		case KIND_SHADER: add_shader_override(item, p_value); break;
		case KIND_STYLE: add_style_override(item, p_value); break;
		case KIND_FONT: add_font_override(item, p_value); break;
		case KIND_COLOR: add_color_override(item, p_value); break;
		case KIND_CONSTANT: add_constant_override(item, p_value); break;
	}
	notification(NOTIFICATION_THEME_CHANGED);
	return true;
}

// The reading side of _set, splitting names in the same way; a change to one has to be made in the
// other, or scenes would store what they can't load.
bool Control::_get(const StringName &p_name, Variant &r_ret) const {
	String name = p_name;
	if (!name.begins_with("custom")) {
		if (!name.begins_with("margin/"))
			return false;
		int side = _side_of(name.get_slicec('/', 1));
		if (side < 0)
			return false;
		r_ret = data.margin[side];
		return true;
	}
	int kind = _kind_of(name);
	if (kind < 0)
		return false;
	StringName item = name.get_slicec('/', 1);
	// Cleared first so that a known kind without an override for the item answers true with null.
	// False is kept for names that aren't handled here at all.
	r_ret = Variant();
	// Only the control's own overrides are read, never a value found in a theme; get_color and its
	// siblings give the effective value. getptr looks without inserting, so asking for an unknown
	// item leaves the map as it was.
	switch (kind) {
		case KIND_ICON: {
			if (const Ref<Texture> *v = data.icon_override.getptr(item))
				r_ret = *v;
		} break;
		case KIND_SHADER: {
			if (const Ref<Shader> *v = data.shader_override.getptr(item))
				r_ret = *v;
		} break;
		case KIND_STYLE: {
			if (const Ref<StyleBox> *v = data.style_override.getptr(item))
				r_ret = *v;
		} break;
		case KIND_FONT: {
			if (const Ref<Font> *v = data.font_override.getptr(item))
				r_ret = *v;
		} break;
		case KIND_COLOR: {
			if (const Color *v = data.color_override.getptr(item))
				r_ret = *v;
		} break;
		case KIND_CONSTANT: {
			if (const int *v = data.constant_override.getptr(item))
				r_ret = *v;
		} break;
	}
	return true;
}

// Takes the bare item name, without the category prefix. _get_property_list uses it to tell items
// the control overrides itself from those merely offered by the theme.
bool Control::_has_own_override(int p_kind, const StringName &p_item) const {
	switch (p_kind) {
		case KIND_ICON: return data.icon_override.has(p_item);
		case KIND_SHADER: return data.shader_override.has(p_item);
		case KIND_STYLE: return data.style_override.has(p_item);
		case KIND_FONT: return data.font_override.has(p_item);
		case KIND_COLOR: return data.color_override.has(p_item);
		case KIND_CONSTANT: return data.constant_override.has(p_item);
	}
	// Reached only by a number outside the six kinds.
	return false;
}

// The list depends on the control's state: the anchors decide the type of the margins, the theme
// decides which override items appear, and the overrides decide which of those are stored.
void Control::_get_property_list(List<PropertyInfo> *p_list) const {
	for (int i = 0; i < 4; i++) {
		// A side with a ratio anchor is offered as a real number in steps of 0.001, the others as
		// whole numbers. Setting "anchor/top" to Ratio thus changes the listed type of
		// "margin/top" alone.
		bool ratio = data.anchor[i] == ANCHOR_RATIO;
		p_list->push_back(PropertyInfo(ratio ? Variant::REAL : Variant::INT, String("margin/") + side_names[i], PROPERTY_HINT_RANGE, ratio ? "-4096,4096,0.001" : "-4096,4096"));
	}
	// The control's own theme, not its owner's: what the inspector offers.
	Ref<Theme> theme = data.theme.is_valid() ? data.theme : Theme::get_default();
	// Without a theme there are no item names to offer, but the margins are already listed.
	if (theme.is_null())
		return;
	// The same type name that an untyped theme lookup uses, so the items offered are ones whose
	// override such a lookup will find.
	const StringName type = get_type_name();
	for (int kind = 0; kind < KIND_COUNT; kind++) {
		const OverrideProperty &row = override_properties[kind];
		List<StringName> items;
		_list_items(theme.ptr(), kind, type, &items);
		for (const List<StringName>::Element *e = items.front(); e; e = e->next()) {
			// An item starts out visible but not stored. Only an override adds the storage flag,
			// so a saved scene holds the control's own choices and doesn't freeze the theme's
			// values into them.
			uint32_t usage = PROPERTY_USAGE_EDITOR | PROPERTY_USAGE_CHECKABLE;
			if (_has_own_override(kind, e->get()))
				usage |= PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_CHECKED;
			// For KIND_COLOR and the item "font_color" the name becomes
			// "custom_colors/font_color", which _set and _get take apart again at the slash.
			p_list->push_back(PropertyInfo(row.type, String(row.prefix) + String(e->get()), row.hint, row.hint_string, usage));
		}
	}
}

// Offers item names as completions for the first argument of the theme methods, after whatever the
// base class offers. Options are appended, so r_options keeps what it held.
void Control::get_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const {
	Node::get_argument_options(p_function, p_idx, r_options);
	if (p_idx != 0)
		return;
	// Maps method names to the kind whose items they take. A method not listed here gets only the
	// options of the base class.
	static const struct {
		int kind;
		const char *functions[4];
	} groups[] = {
		{ KIND_COLOR, { "add_color_override", "has_color", "has_color_override", "get_color" } },
		{ KIND_STYLE, { "add_style_override", "has_stylebox", "has_stylebox_override", "get_stylebox" } },
		{ KIND_FONT, { "add_font_override", "has_font", "has_font_override", "get_font" } },
		{ KIND_CONSTANT, { "add_constant_override", "has_constant", "has_constant_override", "get_constant" } },
	};
	String function = p_function;
	int kind = -1;
	// Each method name stands in one group only, so running on after a match can't change the
	// kind.
	for (const auto &group : groups) {
		for (const char *f : group.functions) {
			if (function == f)
				kind = group.kind;
		}
	}
	// The names come from the default theme, unlike in _get_property_list, which prefers the
	// control's own theme.
	Ref<Theme> theme = Theme::get_default();
	if (kind < 0 || theme.is_null())
		return;
	// The names are copied into strings so that they sort as text, and quoted on output so that an
	// option is a complete string literal, as in "font_color" with its quotes.
	List<StringName> items;
	_list_items(theme.ptr(), kind, get_type_name(), &items);
	Vector<String> names;
	for (const List<StringName>::Element *e = items.front(); e; e = e->next())
		names.push_back(e->get());
	names.sort();
	for (int i = 0; i < names.size(); i++)
		r_options->push_back("\"" + names[i] + "\"");
}

// Methods are bound before the properties, because a property names its setter and getter by their
// bound names. Renaming a bound method means changing those strings as well.
void Control::_bind_methods() {
	typedef ObjectTypeDB DB;
	DB::bind_method("_size_changed", &Control::_size_changed);
	DB::bind_method("_update_minimum_size", &Control::_update_minimum_size);
	DB::bind_method("accept_event", &Control::accept_event);
	DB::bind_method("get_minimum_size", &Control::get_minimum_size);
	DB::bind_method("get_combined_minimum_size", &Control::get_combined_minimum_size);
	// Values after the method pointer are defaults for the last parameters, so a script may leave
	// that argument out.
	DB::bind_method("set_anchor", &Control::set_anchor, false);
	// Bound as the setter of the four "anchor/" properties, which call it with a side and a value.
	DB::bind_method("_set_anchor", &Control::_set_anchor);
	DB::bind_method("get_anchor", &Control::get_anchor);
	DB::bind_method("set_margin", &Control::set_margin);
	DB::bind_method("set_anchor_and_margin", &Control::set_anchor_and_margin);
	DB::bind_method("set_begin", &Control::set_begin);
	DB::bind_method("set_end", &Control::set_end);
	DB::bind_method("set_pos", &Control::set_pos);
	DB::bind_method("set_size", &Control::set_size);
	DB::bind_method("set_custom_minimum_size", &Control::set_custom_minimum_size);
	DB::bind_method("set_global_pos", &Control::set_global_pos);
	DB::bind_method("set_rotation", &Control::set_rotation);
	DB::bind_method("set_rotation_deg", &Control::set_rotation_deg);
	DB::bind_method("_set_rotation_deg", &Control::_set_rotation_deg);
	DB::bind_method("set_scale", &Control::set_scale);
	DB::bind_method("get_margin", &Control::get_margin);
	DB::bind_method("get_begin", &Control::get_begin);
	DB::bind_method("get_end", &Control::get_end);
	DB::bind_method("get_pos", &Control::get_pos);
	DB::bind_method("get_size", &Control::get_size);
	DB::bind_method("get_rotation", &Control::get_rotation);
	DB::bind_method("get_rotation_deg", &Control::get_rotation_deg);
	DB::bind_method("_get_rotation_deg", &Control::_get_rotation_deg);
	DB::bind_method("get_scale", &Control::get_scale);
	DB::bind_method("get_custom_minimum_size", &Control::get_custom_minimum_size);
	DB::bind_method("get_parent_area_size", &Control::get_parent_area_size);
	DB::bind_method("get_global_pos", &Control::get_global_pos);
	DB::bind_method("get_rect", &Control::get_rect);
	DB::bind_method("get_global_rect", &Control::get_global_rect);
	DB::bind_method("set_area_as_parent_rect", &Control::set_area_as_parent_rect, 0);
	DB::bind_method("show_modal", &Control::show_modal, false);
	DB::bind_method("set_focus_mode", &Control::set_focus_mode);
	DB::bind_method("get_focus_mode", &Control::get_focus_mode);
	DB::bind_method("has_focus", &Control::has_focus);
	DB::bind_method("grab_focus", &Control::grab_focus);
	DB::bind_method("release_focus", &Control::release_focus);
	// The part after the colon only names the class of the result; scripts call the method as
	// get_focus_owner.
	DB::bind_method("get_focus_owner:Control", &Control::get_focus_owner);
	DB::bind_method("set_h_size_flags", &Control::set_h_size_flags);
	DB::bind_method("get_h_size_flags", &Control::get_h_size_flags);
	DB::bind_method("set_stretch_ratio", &Control::set_stretch_ratio);
	DB::bind_method("get_stretch_ratio", &Control::get_stretch_ratio);
	DB::bind_method("set_v_size_flags", &Control::set_v_size_flags);
	DB::bind_method("get_v_size_flags", &Control::get_v_size_flags);
	DB::bind_method("set_theme", &Control::set_theme);
	DB::bind_method("get_theme:Theme", &Control::get_theme);
	DB::bind_method("add_icon_override", &Control::add_icon_override);
	DB::bind_method("add_shader_override", &Control::add_shader_override);
	DB::bind_method("add_style_override", &Control::add_style_override);
	DB::bind_method("add_font_override", &Control::add_font_override);
	DB::bind_method("add_color_override", &Control::add_color_override);
	DB::bind_method("add_constant_override", &Control::add_constant_override);
	// Leaving out the type makes a lookup untyped: it then considers the control's own overrides
	// and searches under the control's own type name.
	const Variant no_type = String();
	DB::bind_method("get_icon:Texture", &Control::get_icon, no_type);
	DB::bind_method("get_stylebox:StyleBox", &Control::get_stylebox, no_type);
	DB::bind_method("get_font:Font", &Control::get_font, no_type);
	DB::bind_method("get_color", &Control::get_color, no_type);
	DB::bind_method("get_constant", &Control::get_constant, no_type);
	DB::bind_method("has_icon_override", &Control::has_icon_override);
	DB::bind_method("has_stylebox_override", &Control::has_stylebox_override);
	DB::bind_method("has_font_override", &Control::has_font_override);
	DB::bind_method("has_color_override", &Control::has_color_override);
	DB::bind_method("has_constant_override", &Control::has_constant_override);
	DB::bind_method("has_icon", &Control::has_icon, no_type);
	DB::bind_method("has_stylebox", &Control::has_stylebox, no_type);
	DB::bind_method("has_font", &Control::has_font, no_type);
	DB::bind_method("has_color", &Control::has_color, no_type);
	DB::bind_method("has_constant", &Control::has_constant, no_type);
	DB::bind_method("get_parent_control:Control", &Control::get_parent_control);
	DB::bind_method("set_tooltip", &Control::set_tooltip);
	DB::bind_method("get_tooltip", &Control::get_tooltip, Vector2());
	// Serves as the getter of "hint/tooltip"; the public get_tooltip takes a point as well.
	DB::bind_method("_get_tooltip", &Control::_get_tooltip);
	DB::bind_method("set_default_cursor_shape", &Control::set_default_cursor_shape);
	DB::bind_method("get_default_cursor_shape", &Control::get_default_cursor_shape);
	DB::bind_method("get_cursor_shape", &Control::get_cursor_shape, Vector2());
	DB::bind_method("set_focus_neighbour", &Control::set_focus_neighbour);
	DB::bind_method("get_focus_neighbour", &Control::get_focus_neighbour);
	DB::bind_method("set_ignore_mouse", &Control::set_ignore_mouse);
	DB::bind_method("is_ignoring_mouse", &Control::is_ignoring_mouse);
	DB::bind_method("force_drag", &Control::force_drag);
	DB::bind_method("set_stop_mouse", &Control::set_stop_mouse);
	DB::bind_method("is_stopping_mouse", &Control::is_stopping_mouse);
	DB::bind_method("grab_click_focus", &Control::grab_click_focus);
	DB::bind_method("set_drag_forwarding", &Control::set_drag_forwarding);
	DB::bind_method("set_drag_preview", &Control::set_drag_preview);
	DB::bind_method("warp_mouse", &Control::warp_mouse);
	DB::bind_method("minimum_size_changed", &Control::minimum_size_changed);
	// This method and the next are the targets of "changed" signals from the theme and the fonts.
	// Connections find their target by name, so both must stay bound.
	DB::bind_method("_theme_changed", &Control::_theme_changed);
	DB::bind_method("_font_changed", &Control::_font_changed);

	// An enum hint numbers its entries from 0 in the order written, so the words must keep the
	// order of the anchor constants' values.
	const char *const anchors = "Begin,End,Ratio,Center";
	// The trailing index is passed ahead of the value, so setting "anchor/top" calls _set_anchor
	// with side 1. One setter and getter pair serves all four sides.
	for (int i = 0; i < 4; i++)
		DB::add_property("Control", PropertyInfo(Variant::INT, String("anchor/") + side_names[i], PROPERTY_HINT_ENUM, anchors), "_set_anchor", "get_anchor", i);
	// Position and size are for the editor only. They follow from the anchors and margins, which a
	// scene does store, so storing them too would keep the same placement twice.
	DB::add_property("Control", PropertyInfo(Variant::VECTOR2, "rect/pos", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR), "set_pos", "get_pos");
	DB::add_property("Control", PropertyInfo(Variant::VECTOR2, "rect/size", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR), "set_size", "get_size");
	DB::add_property("Control", PropertyInfo(Variant::VECTOR2, "rect/min_size"), "set_custom_minimum_size", "get_custom_minimum_size");
	DB::add_property("Control", PropertyInfo(Variant::REAL, "rect/rotation", PROPERTY_HINT_RANGE, "-1080,1080,0.01"), "set_rotation_deg", "get_rotation_deg");
	DB::add_property("Control", PropertyInfo(Variant::VECTOR2, "rect/scale"), "set_scale", "get_scale");
	DB::add_property("Control", PropertyInfo(Variant::STRING, "hint/tooltip", PROPERTY_HINT_MULTILINE_TEXT), "set_tooltip", "_get_tooltip");
	// Indexed like the anchors, with the side names giving both the property name and the side
	// number.
	for (int i = 0; i < 4; i++)
		DB::add_property("Control", PropertyInfo(Variant::NODE_PATH, String("focus_neighbour/") + side_names[i]), "set_focus_neighbour", "get_focus_neighbour", i);
	DB::add_property("Control", PropertyInfo(Variant::BOOL, "focus/ignore_mouse"), "set_ignore_mouse", "is_ignoring_mouse");
	DB::add_property("Control", PropertyInfo(Variant::BOOL, "focus/stop_mouse"), "set_stop_mouse", "is_stopping_mouse");
	// In a flags hint the first entry is bit value 1 and the second 2, so ticking both gives 3.
	// The order has to agree with SIZE_EXPAND and SIZE_FILL.
	DB::add_property("Control", PropertyInfo(Variant::INT, "size_flags/horizontal", PROPERTY_HINT_FLAGS, "Expand,Fill"), "set_h_size_flags", "get_h_size_flags");
	DB::add_property("Control", PropertyInfo(Variant::INT, "size_flags/vertical", PROPERTY_HINT_FLAGS, "Expand,Fill"), "set_v_size_flags", "get_v_size_flags");
	// The range guides the editor's input; the bound setter is called directly by scripts and gets
	// whatever they pass.
	DB::add_property("Control", PropertyInfo(Variant::REAL, "size_flags/stretch_ratio", PROPERTY_HINT_RANGE, "1,128,0.01"), "set_stretch_ratio", "get_stretch_ratio");
	DB::add_property("Control", PropertyInfo(Variant::OBJECT, "theme/theme", PROPERTY_HINT_RESOURCE_TYPE, "Theme"), "set_theme", "get_theme");

	// Constants are published under the very identifiers used here, so renaming one in C++ also
	// renames it for scripts.
	BIND_CONSTANT(ANCHOR_BEGIN);
	BIND_CONSTANT(ANCHOR_END);
	BIND_CONSTANT(ANCHOR_RATIO);
	BIND_CONSTANT(ANCHOR_CENTER);
	BIND_CONSTANT(FOCUS_NONE);
	BIND_CONSTANT(FOCUS_CLICK);
	BIND_CONSTANT(FOCUS_ALL);
	BIND_CONSTANT(NOTIFICATION_RESIZED);
	BIND_CONSTANT(NOTIFICATION_MOUSE_ENTER);
	BIND_CONSTANT(NOTIFICATION_MOUSE_EXIT);
	BIND_CONSTANT(NOTIFICATION_FOCUS_ENTER);
	BIND_CONSTANT(NOTIFICATION_FOCUS_EXIT);
	BIND_CONSTANT(NOTIFICATION_THEME_CHANGED);
	BIND_CONSTANT(NOTIFICATION_MODAL_CLOSE);
	BIND_CONSTANT(CURSOR_ARROW);
	BIND_CONSTANT(CURSOR_IBEAM);
	BIND_CONSTANT(CURSOR_POINTING_HAND);
	BIND_CONSTANT(CURSOR_CROSS);
	BIND_CONSTANT(CURSOR_WAIT);
	BIND_CONSTANT(CURSOR_BUSY);
	BIND_CONSTANT(CURSOR_DRAG);
	BIND_CONSTANT(CURSOR_CAN_DROP);
	BIND_CONSTANT(CURSOR_FORBIDDEN);
	BIND_CONSTANT(CURSOR_VSIZE);
	BIND_CONSTANT(CURSOR_HSIZE);
	BIND_CONSTANT(CURSOR_BDIAGSIZE);
	BIND_CONSTANT(CURSOR_FDIAGSIZE);
	BIND_CONSTANT(CURSOR_MOVE);
	BIND_CONSTANT(CURSOR_VSPLIT);
	BIND_CONSTANT(CURSOR_HSPLIT);
	BIND_CONSTANT(CURSOR_HELP);
	BIND_CONSTANT(SIZE_EXPAND);
	BIND_CONSTANT(SIZE_FILL);
	BIND_CONSTANT(SIZE_EXPAND_FILL);

	// This declares the names and arguments that can be connected to; nothing is emitted here.
	DB::add_signal("Control", MethodInfo("resized"));
	DB::add_signal("Control", MethodInfo("input_event", PropertyInfo(Variant::INPUT_EVENT, "ev")));
	DB::add_signal("Control", MethodInfo("mouse_enter"));
	DB::add_signal("Control", MethodInfo("mouse_exit"));
	DB::add_signal("Control", MethodInfo("focus_enter"));
	DB::add_signal("Control", MethodInfo("focus_exit"));
	DB::add_signal("Control", MethodInfo("size_flags_changed"));
	// Shares its name with a bound method. The two don't clash, since connecting looks among
	// signals and calling among methods.
	DB::add_signal("Control", MethodInfo("minimum_size_changed"));
	DB::add_signal("Control", MethodInfo("modal_close"));
}
