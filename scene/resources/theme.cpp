/* Theme: the six item maps and their lookups, the counted fonts whose
 * "changed" the theme forwards, the "type/kind/name" property form and the
 * process-wide defaults. */
#include "scene/resources/theme.h"

#include "core/object_type_db.h"
#include "core/set.h"

Ref<Theme> Theme::default_theme;
Ref<Texture> Theme::default_icon;
Ref<StyleBox> Theme::default_style;
Ref<Font> Theme::default_font;

namespace {

/* Makes the text resource saver keep an object entry that holds null. */
const uint32_t PROPERTY_USAGE_STORE_NULL_OBJECT = 16384;

template <class T>
const T *find_item(const Theme::ItemMap<T> &p_map, const StringName &p_name, const StringName &p_type) {
	const HashMap<StringName, T> *names = p_map.getptr(p_type);
	return names ? names->getptr(p_name) : nullptr;
}

/* Stores the value, creating the type and the entry when absent; true when
 * the item is new. r_old receives the value replaced. */
template <class T>
bool store_item(Theme::ItemMap<T> &p_map, const StringName &p_name, const StringName &p_type, const T &p_value, T *r_old = nullptr) {
	HashMap<StringName, T> *names = p_map.getptr(p_type);
	if (!names) {
		p_map.set(p_type, HashMap<StringName, T>());
		names = p_map.getptr(p_type);
	}
	T *entry = names->getptr(p_name);
	if (entry) {
		if (r_old)
			*r_old = *entry;
		*entry = p_value;
		return false;
	}
	names->set(p_name, p_value);
	return true;
}

template <class T>
void list_items(const Theme::ItemMap<T> &p_map, const StringName &p_type, List<StringName> *p_list) {
	const HashMap<StringName, T> *names = p_map.getptr(p_type);
	if (!names)
		return;
	for (const StringName *k = names->next(nullptr); k; k = names->next(k))
		p_list->push_back(*k);
}

template <class T>
void list_types(const Theme::ItemMap<T> &p_map, Set<StringName> &r_types) {
	for (const StringName *k = p_map.next(nullptr); k; k = p_map.next(k))
		r_types.insert(*k);
}

struct PropertyNameLess {
	bool operator()(const PropertyInfo &p_a, const PropertyInfo &p_b) const { return p_a.name < p_b.name; }
};

DVector<String> to_strings(const List<StringName> &p_names) {
	DVector<String> out;
	out.resize(p_names.size());
	DVector<String>::Write w = out.write();
	int i = 0;
	for (const List<StringName>::Element *E = p_names.front(); E; E = E->next())
		w[i++] = E->get();
	return out;
}

/* One description per stored entry of the map, named "type/kind/name". */
template <class T>
void describe_items(const Theme::ItemMap<T> &p_map, const char *p_kind, Variant::Type p_type, const char *p_hint_string, uint32_t p_usage, List<PropertyInfo> *r_list) {
	const PropertyHint hint = p_type == Variant::OBJECT ? PROPERTY_HINT_RESOURCE_TYPE : PROPERTY_HINT_NONE;
	for (const StringName *t = p_map.next(nullptr); t; t = p_map.next(t)) {
		const HashMap<StringName, T> &names = p_map[*t];
		const String prefix = String(*t) + "/" + p_kind + "/";
		for (const StringName *n = names.next(nullptr); n; n = names.next(n))
			r_list->push_back(PropertyInfo(p_type, prefix + String(*n), hint, p_hint_string, p_usage));
	}
}

} // namespace

void Theme::register_custom_data_to_otdb() {
	ObjectTypeDB::add_resource_base_extension("thm", "Theme");
}

/* Counted fonts */

void Theme::_emit_theme_changed() {
	emit_changed();
}

void Theme::_ref_font(const Ref<Font> &p_sc) {
	if (Map<Ref<Font>, int>::Element *E = font_refcount.find(p_sc)) {
		E->get()++;
		return;
	}
	font_refcount[p_sc] = 1;
	Ref<Font> font = p_sc;
	font->connect("changed", this, "_emit_theme_changed");
}

void Theme::_unref_font(const Ref<Font> &p_sc) {
	ERR_FAIL_COND(!font_refcount.has(p_sc));
	Map<Ref<Font>, int>::Element *E = font_refcount.find(p_sc);
	if (--E->get() > 0)
		return;
	Ref<Font> font = p_sc;
	font->disconnect("changed", this, "_emit_theme_changed");
	font_refcount.erase(E);
}

void Theme::set_default_theme_font(const Ref<Font> &p_default_font) {
	if (default_theme_font == p_default_font)
		return;
	if (default_theme_font.is_valid())
		_unref_font(default_theme_font);
	default_theme_font = p_default_font;
	if (default_theme_font.is_valid())
		_ref_font(default_theme_font);
	emit_changed();
}

/* Icons */

void Theme::set_icon(const StringName &p_name, const StringName &p_type, const Ref<Texture> &p_icon) {
	if (store_item(icon_map, p_name, p_type, p_icon))
		emit_changed();
}

Ref<Texture> Theme::get_icon(const StringName &p_name, const StringName &p_type) const {
	const Ref<Texture> *icon = find_item(icon_map, p_name, p_type);
	return icon && icon->is_valid() ? *icon : default_icon;
}

bool Theme::has_icon(const StringName &p_name, const StringName &p_type) const {
	const Ref<Texture> *icon = find_item(icon_map, p_name, p_type);
	return icon && icon->is_valid();
}

void Theme::clear_icon(const StringName &p_name, const StringName &p_type) {
	ERR_FAIL_COND(!icon_map.has(p_type));
	ERR_FAIL_COND(!icon_map[p_type].has(p_name));
	icon_map[p_type].erase(p_name);
	emit_changed();
}

void Theme::get_icon_list(StringName p_type, List<StringName> *p_list) const {
	list_items(icon_map, p_type, p_list);
}

/* Style boxes */

void Theme::set_stylebox(const StringName &p_name, const StringName &p_type, const Ref<StyleBox> &p_style) {
	store_item(style_map, p_name, p_type, p_style);
	emit_changed(); // also for a replaced one
}

Ref<StyleBox> Theme::get_stylebox(const StringName &p_name, const StringName &p_type) const {
	const Ref<StyleBox> *style = find_item(style_map, p_name, p_type);
	return style && style->is_valid() ? *style : default_style;
}

bool Theme::has_stylebox(const StringName &p_name, const StringName &p_type) const {
	const Ref<StyleBox> *style = find_item(style_map, p_name, p_type);
	return style && style->is_valid();
}

void Theme::clear_stylebox(const StringName &p_name, const StringName &p_type) {
	ERR_FAIL_COND(!style_map.has(p_type));
	ERR_FAIL_COND(!style_map[p_type].has(p_name));
	style_map[p_type].erase(p_name);
	emit_changed();
}

void Theme::get_stylebox_list(StringName p_type, List<StringName> *p_list) const {
	list_items(style_map, p_type, p_list);
}

void Theme::get_stylebox_types(List<StringName> *p_list) const {
	for (const StringName *k = style_map.next(nullptr); k; k = style_map.next(k))
		p_list->push_back(*k);
}

/* Fonts */

void Theme::set_font(const StringName &p_name, const StringName &p_type, const Ref<Font> &p_font) {
	Ref<Font> old;
	const bool added = store_item(font_map, p_name, p_type, p_font, &old);
	if (old.is_valid())
		_unref_font(old);
	if (p_font.is_valid())
		_ref_font(p_font);
	if (added)
		emit_changed();
}

Ref<Font> Theme::get_font(const StringName &p_name, const StringName &p_type) const {
	const Ref<Font> *font = find_item(font_map, p_name, p_type);
	if (font && font->is_valid())
		return *font;
	return default_theme_font.is_valid() ? default_theme_font : default_font;
}

bool Theme::has_font(const StringName &p_name, const StringName &p_type) const {
	const Ref<Font> *font = find_item(font_map, p_name, p_type);
	return font && font->is_valid();
}

void Theme::clear_font(const StringName &p_name, const StringName &p_type) {
	ERR_FAIL_COND(!font_map.has(p_type));
	ERR_FAIL_COND(!font_map[p_type].has(p_name));
	Ref<Font> old = font_map[p_type][p_name];
	if (old.is_valid())
		_unref_font(old);
	font_map[p_type].erase(p_name);
	emit_changed();
}

void Theme::get_font_list(StringName p_type, List<StringName> *p_list) const {
	list_items(font_map, p_type, p_list);
}

/* Shaders */

void Theme::set_shader(const StringName &p_name, const StringName &p_type, const Ref<Shader> &p_shader) {
	if (store_item(shader_map, p_name, p_type, p_shader))
		emit_changed();
}

Ref<Shader> Theme::get_shader(const StringName &p_name, const StringName &p_type) const {
	const Ref<Shader> *shader = find_item(shader_map, p_name, p_type);
	return shader && shader->is_valid() ? *shader : Ref<Shader>();
}

bool Theme::has_shader(const StringName &p_name, const StringName &p_type) const {
	const Ref<Shader> *shader = find_item(shader_map, p_name, p_type);
	return shader && shader->is_valid();
}

void Theme::clear_shader(const StringName &p_name, const StringName &p_type) {
	ERR_FAIL_COND(!shader_map.has(p_type));
	ERR_FAIL_COND(!shader_map[p_type].has(p_name));
	shader_map[p_type].erase(p_name);
	emit_changed();
}

void Theme::get_shader_list(const StringName &p_type, List<StringName> *p_list) const {
	list_items(shader_map, p_type, p_list);
}

/* Colours */

void Theme::set_color(const StringName &p_name, const StringName &p_type, const Color &p_color) {
	if (store_item(color_map, p_name, p_type, p_color))
		emit_changed();
}

Color Theme::get_color(const StringName &p_name, const StringName &p_type) const {
	const Color *color = find_item(color_map, p_name, p_type);
	return color ? *color : Color(0, 0, 0, 1);
}

bool Theme::has_color(const StringName &p_name, const StringName &p_type) const {
	return find_item(color_map, p_name, p_type) != nullptr;
}

void Theme::clear_color(const StringName &p_name, const StringName &p_type) {
	ERR_FAIL_COND(!color_map.has(p_type));
	ERR_FAIL_COND(!color_map[p_type].has(p_name));
	color_map[p_type].erase(p_name);
	emit_changed();
}

void Theme::get_color_list(StringName p_type, List<StringName> *p_list) const {
	list_items(color_map, p_type, p_list);
}

/* Constants */

void Theme::set_constant(const StringName &p_name, const StringName &p_type, int p_constant) {
	if (store_item(constant_map, p_name, p_type, p_constant))
		emit_changed();
}

int Theme::get_constant(const StringName &p_name, const StringName &p_type) const {
	const int *constant = find_item(constant_map, p_name, p_type);
	return constant ? *constant : 0;
}

bool Theme::has_constant(const StringName &p_name, const StringName &p_type) const {
	return find_item(constant_map, p_name, p_type) != nullptr;
}

void Theme::clear_constant(const StringName &p_name, const StringName &p_type) {
	ERR_FAIL_COND(!constant_map.has(p_type));
	ERR_FAIL_COND(!constant_map[p_type].has(p_name));
	constant_map[p_type].erase(p_name);
	emit_changed();
}

void Theme::get_constant_list(StringName p_type, List<StringName> *p_list) const {
	list_items(constant_map, p_type, p_list);
}

/* The whole theme */

void Theme::get_type_list(List<StringName> *p_list) const {
	Set<StringName> types;
	list_types(icon_map, types);
	list_types(style_map, types);
	list_types(font_map, types);
	list_types(color_map, types);
	list_types(constant_map, types);
	for (Set<StringName>::Element *E = types.front(); E; E = E->next())
		p_list->push_back(E->get());
}

void Theme::copy_default_theme() {
	Ref<Theme> default_copy = get_default();
	if (default_copy.is_valid() && default_copy.ptr() != this) {
		for (const StringName *t = font_map.next(nullptr); t; t = font_map.next(t)) {
			const HashMap<StringName, Ref<Font>> &names = font_map[*t];
			for (const StringName *n = names.next(nullptr); n; n = names.next(n)) {
				if (names[*n].is_valid())
					_unref_font(names[*n]);
			}
		}
		icon_map = default_copy->icon_map;
		style_map = default_copy->style_map;
		font_map = default_copy->font_map;
		color_map = default_copy->color_map;
		constant_map = default_copy->constant_map;
		for (const StringName *t = font_map.next(nullptr); t; t = font_map.next(t)) {
			const HashMap<StringName, Ref<Font>> &names = font_map[*t];
			for (const StringName *n = names.next(nullptr); n; n = names.next(n)) {
				if (names[*n].is_valid())
					_ref_font(names[*n]);
			}
		}
	}
	emit_changed();
}

/* The property form: "type/kind/name", where kind is one of the five words
 * below (shaders have none). */

namespace {

/* Splits a theme item path; false when it has fewer than three parts. */
bool split_item_path(const String &p_path, StringName &r_type, String &r_kind, StringName &r_name) {
	const int first = p_path.find("/");
	if (first < 0)
		return false;
	const int second = p_path.find("/", first + 1);
	if (second < 0)
		return false; // "type/kind" names no item
	int third = p_path.find("/", second + 1);
	if (third < 0)
		third = p_path.length();
	r_type = p_path.substr(0, first);
	r_kind = p_path.substr(first + 1, second - first - 1);
	r_name = p_path.substr(second + 1, third - second - 1);
	return true;
}

} // namespace

bool Theme::_set(const StringName &p_name, const Variant &p_value) {
	StringName type, name;
	String kind;
	if (!split_item_path(p_name, type, kind, name))
		return false;
	if (kind == "icons")
		set_icon(name, type, Ref<Texture>(p_value));
	else if (kind == "styles")
		set_stylebox(name, type, Ref<StyleBox>(p_value));
	else if (kind == "fonts")
		set_font(name, type, Ref<Font>(p_value));
	else if (kind == "colors")
		set_color(name, type, p_value);
	else if (kind == "constants")
		set_constant(name, type, p_value);
	else
		return false;
	return true;
}

bool Theme::_get(const StringName &p_name, Variant &r_ret) const {
	StringName type, name;
	String kind;
	if (!split_item_path(p_name, type, kind, name))
		return false;
	// The objects as stored: the process-wide fallbacks are not the theme's.
	if (kind == "icons")
		r_ret = has_icon(name, type) ? Variant(get_icon(name, type)) : Variant((Object *)nullptr);
	else if (kind == "styles")
		r_ret = has_stylebox(name, type) ? Variant(get_stylebox(name, type)) : Variant((Object *)nullptr);
	else if (kind == "fonts")
		r_ret = has_font(name, type) ? Variant(get_font(name, type)) : Variant((Object *)nullptr);
	else if (kind == "colors")
		r_ret = get_color(name, type);
	else if (kind == "constants")
		r_ret = get_constant(name, type);
	else
		return false;
	return true;
}

void Theme::_get_property_list(List<PropertyInfo> *p_list) const {
	List<PropertyInfo> items;
	const uint32_t objects = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_NULL_OBJECT;
	describe_items(icon_map, "icons", Variant::OBJECT, "Texture", objects, &items);
	describe_items(style_map, "styles", Variant::OBJECT, "StyleBox", objects, &items);
	describe_items(font_map, "fonts", Variant::OBJECT, "Font", objects, &items);
	describe_items(color_map, "colors", Variant::COLOR, "", PROPERTY_USAGE_DEFAULT, &items);
	describe_items(constant_map, "constants", Variant::INT, "", PROPERTY_USAGE_DEFAULT, &items);
	items.sort_custom<PropertyNameLess>();
	for (const List<PropertyInfo>::Element *E = items.front(); E; E = E->next())
		p_list->push_back(E->get());
}

/* Script lists */

DVector<String> Theme::_get_icon_list(const String &p_type) const {
	List<StringName> names;
	get_icon_list(p_type, &names);
	return to_strings(names);
}

DVector<String> Theme::_get_stylebox_list(const String &p_type) const {
	List<StringName> names;
	get_stylebox_list(p_type, &names);
	return to_strings(names);
}

DVector<String> Theme::_get_stylebox_types() const {
	List<StringName> types;
	get_stylebox_types(&types);
	return to_strings(types);
}

DVector<String> Theme::_get_font_list(const String &p_type) const {
	List<StringName> names;
	get_font_list(p_type, &names);
	return to_strings(names);
}

DVector<String> Theme::_get_color_list(const String &p_type) const {
	List<StringName> names;
	get_color_list(p_type, &names);
	return to_strings(names);
}

DVector<String> Theme::_get_constant_list(const String &p_type) const {
	List<StringName> names;
	get_constant_list(p_type, &names);
	return to_strings(names);
}

DVector<String> Theme::_get_type_list(const String &p_type) const {
	(void)p_type; // every type is listed
	List<StringName> types;
	get_type_list(&types);
	return to_strings(types);
}

void Theme::_bind_methods() {
	ObjectTypeDB::bind_method("set_icon", &Theme::set_icon);
	ObjectTypeDB::bind_method("get_icon:Texture", &Theme::get_icon);
	ObjectTypeDB::bind_method("has_icon", &Theme::has_icon);
	ObjectTypeDB::bind_method("clear_icon", &Theme::clear_icon);
	ObjectTypeDB::bind_method("get_icon_list", &Theme::_get_icon_list);

	ObjectTypeDB::bind_method("set_stylebox", &Theme::set_stylebox);
	ObjectTypeDB::bind_method("get_stylebox:StyleBox", &Theme::get_stylebox);
	ObjectTypeDB::bind_method("has_stylebox", &Theme::has_stylebox);
	ObjectTypeDB::bind_method("clear_stylebox", &Theme::clear_stylebox);
	ObjectTypeDB::bind_method("get_stylebox_list", &Theme::_get_stylebox_list);
	ObjectTypeDB::bind_method("get_stylebox_types", &Theme::_get_stylebox_types);

	ObjectTypeDB::bind_method("set_font", &Theme::set_font);
	ObjectTypeDB::bind_method("get_font:Font", &Theme::get_font);
	ObjectTypeDB::bind_method("has_font", &Theme::has_font);
	ObjectTypeDB::bind_method("clear_font", &Theme::clear_font);
	ObjectTypeDB::bind_method("get_font_list", &Theme::_get_font_list);

	ObjectTypeDB::bind_method("set_color", &Theme::set_color);
	ObjectTypeDB::bind_method("get_color", &Theme::get_color);
	ObjectTypeDB::bind_method("has_color", &Theme::has_color);
	ObjectTypeDB::bind_method("clear_color", &Theme::clear_color);
	ObjectTypeDB::bind_method("get_color_list", &Theme::_get_color_list);

	ObjectTypeDB::bind_method("set_constant", &Theme::set_constant);
	ObjectTypeDB::bind_method("get_constant", &Theme::get_constant);
	ObjectTypeDB::bind_method("has_constant", &Theme::has_constant);
	ObjectTypeDB::bind_method("clear_constant", &Theme::clear_constant);
	ObjectTypeDB::bind_method("get_constant_list", &Theme::_get_constant_list);

	ObjectTypeDB::bind_method("set_default_font", &Theme::set_default_theme_font);
	ObjectTypeDB::bind_method("get_default_font", &Theme::get_default_theme_font);

	ObjectTypeDB::bind_method("get_type_list", &Theme::_get_type_list);

	ObjectTypeDB::bind_method("_emit_theme_changed", &Theme::_emit_theme_changed);

	ObjectTypeDB::bind_method("copy_default_theme", &Theme::copy_default_theme);

	ObjectTypeDB::add_property("Theme", PropertyInfo(Variant::OBJECT, "default_font", PROPERTY_HINT_RESOURCE_TYPE, "Font"), "set_default_font", "get_default_font");
}
