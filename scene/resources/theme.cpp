/* Theme: the six item maps and their lookups, the counted fonts whose
 * "changed" the theme forwards, the "type/kind/name" property form and the
 * process-wide defaults. */
#include "scene/resources/theme.h"

#include "core/object_type_db.h"
#include "core/os/file_access.h"
#include "core/set.h"
#include "core/string_to_int_saturated.h"

// All four Refs start out null. get_icon, get_stylebox and get_font hand back the last three as
// they are, so those getters can return a null Ref as long as no default has been assigned.
Ref<Theme> Theme::default_theme;
Ref<Texture> Theme::default_icon;
Ref<StyleBox> Theme::default_style;
Ref<Font> Theme::default_font;

namespace {

/* Makes the text resource saver keep an object entry that holds null. */
const uint32_t PROPERTY_USAGE_STORE_NULL_OBJECT = 16384;

// Creates nothing: a missing type and a missing name both give nullptr. A non-null result can
// still point at a null Ref, since the setters store null too, which is why the object getters
// also test is_valid(). The pointer leads into the map itself, so it must not be kept across a
// change to that map.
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
		// The lookup is repeated after the insertion because the item has to go into the map held
		// by p_map, not into the temporary passed to set().
		p_map.set(p_type, HashMap<StringName, T>());
		names = p_map.getptr(p_type);
	}
	T *entry = names->getptr(p_name);
	if (entry) {
		// The old value must be read before it is overwritten; set_font relies on it to release
		// the count held by the replaced font.
		if (r_old)
			*r_old = *entry;
		*entry = p_value;
		return false;
	}
	names->set(p_name, p_value);
	// Most setters emit "changed" on this result, so replacing an item through them emits nothing
	// by itself; set_stylebox ignores the result and emits each time.
	return true;
}

// Appends without clearing p_list, and an unknown type adds nothing. Names whose entry holds a
// null Ref are listed as well, so a listed name can still fail has_icon and its siblings.
template <class T>
void list_items(const Theme::ItemMap<T> &p_map, const StringName &p_type, List<StringName> *p_list) {
	const HashMap<StringName, T> *names = p_map.getptr(p_type);
	if (!names)
		return;
	for (const StringName *k = names->next(nullptr); k; k = names->next(k))
		p_list->push_back(*k);
}

// Clearing items leaves their type in the map, so a type whose last item was cleared is still
// reported. The caller's Set absorbs types found in several maps.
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
	// Object entries carry a resource hint, for which p_hint_string names the accepted class;
	// colours and constants need no hint.
	const PropertyHint hint = p_type == Variant::OBJECT ? PROPERTY_HINT_RESOURCE_TYPE : PROPERTY_HINT_NONE;
	for (const StringName *t = p_map.next(nullptr); t; t = p_map.next(t)) {
		const HashMap<StringName, T> &names = p_map[*t];
		// For type "Button" and kind "colors" the prefix is "Button/colors/", so the item
		// "font_color" is described as "Button/colors/font_color", the form that split_item_path
		// takes apart again.
		const String prefix = String(*t) + "/" + p_kind + "/";
		for (const StringName *n = names.next(nullptr); n; n = names.next(n))
			r_list->push_back(PropertyInfo(p_type, prefix + String(*n), hint, p_hint_string, p_usage));
	}
}

} // namespace

void Theme::register_custom_data_to_otdb() {
	// "thm" is the extension registered for saved Theme resources; the text format with the
	// extension "theme" is read by ResourceFormatLoaderTheme below.
	ObjectTypeDB::add_resource_base_extension("thm", "Theme");
}

/* Counted fonts */

void Theme::_emit_theme_changed() {
	// Runs when a counted font changes and passes that on as the theme's own change, so users of
	// the theme need not connect to its fonts.
	emit_changed();
}

// Counts one use of a valid font, and connects to it on the first use alone. A font stored under
// two items and also set as the default has a count of 3 but one connection, so one font change
// makes the theme emit once. Each call needs a matching _unref_font.
void Theme::_ref_font(const Ref<Font> &p_sc) {
	if (Map<Ref<Font>, int>::Element *E = font_refcount.find(p_sc)) {
		E->get()++;
		return;
	}
	font_refcount[p_sc] = 1;
	Ref<Font> font = p_sc;
	font->connect("changed", this, "_emit_theme_changed");
}

// Gives back one use taken by _ref_font; a font that was not counted is reported and left alone.
// With a count of 2 the first call leaves 1 and keeps the connection, and the second reaches 0,
// disconnects and drops the entry.
void Theme::_unref_font(const Ref<Font> &p_sc) {
	ERR_FAIL_COND(!font_refcount.has(p_sc));
	Map<Ref<Font>, int>::Element *E = font_refcount.find(p_sc);
	if (--E->get() > 0)
		return;
	// The local Ref keeps the font alive while the signal is disconnected and the map entry, which
	// holds a Ref of its own, is erased.
	Ref<Font> font = p_sc;
	font->disconnect("changed", this, "_emit_theme_changed");
	font_refcount.erase(E);
}

// The default font takes part in the same counting as the font items, so the old one is released
// before the member is overwritten and the new one counted after. Setting the same font again does
// nothing and emits nothing; a null Ref removes the default.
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

// A missing item and an item that holds null both lead to default_icon; has_icon tells a real icon
// from this fallback.
Ref<Texture> Theme::get_icon(const StringName &p_name, const StringName &p_type) const {
	const Ref<Texture> *icon = find_item(icon_map, p_name, p_type);
	return icon && icon->is_valid() ? *icon : default_icon;
}

bool Theme::has_icon(const StringName &p_name, const StringName &p_type) const {
	const Ref<Texture> *icon = find_item(icon_map, p_name, p_type);
	return icon && icon->is_valid();
}

// Checks that the entry exists, not that it is valid, so an entry holding null can be cleared
// although has_icon returns false for it. A missing type or name is reported and nothing is
// emitted. The other clear methods keep the same rule.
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

// Appends each type key of style_map, including types whose boxes have all been cleared.
void Theme::get_stylebox_types(List<StringName> *p_list) const {
	for (const StringName *k = style_map.next(nullptr); k; k = style_map.next(k))
		p_list->push_back(*k);
}

/* Fonts */

void Theme::set_font(const StringName &p_name, const StringName &p_type, const Ref<Font> &p_font) {
	// Receives the replaced font, and stays null when the item is new or held null. It also keeps
	// that font alive until its count is released.
	Ref<Font> old;
	const bool added = store_item(font_map, p_name, p_type, p_font, &old);
	// Null fonts are stored but not counted, so both calls are guarded. Setting the same font
	// again releases one use and takes one, which leaves its count unchanged.
	if (old.is_valid())
		_unref_font(old);
	if (p_font.is_valid())
		_ref_font(p_font);
	if (added)
		emit_changed();
}

// Falls back in two steps: first the theme's own default_theme_font, then the process-wide
// default_font.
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
	// A copy, not a reference into the map: the font must outlive both the release of its count
	// and the erasure of the entry.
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

// Shaders have no process-wide fallback, so a missing one comes back as a null Ref.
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

// A missing colour reads as opaque black, the same as a stored opaque black; has_color tells them
// apart.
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

// A missing constant reads as 0, so has_constant is needed to tell it from a stored 0.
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
	// Collecting in a Set first lists a type once even when several maps hold it; a "Button" with
	// icons and colours gives one entry.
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
	// When this theme is itself the default there is nothing to copy, and when there is no default
	// the items stay as they are. The final emit_changed runs in these cases too.
	if (default_copy.is_valid() && default_copy.ptr() != this) {
		// Each valid font entry holds one count, so all of them are released while the old
		// font_map still says which fonts they are. After the assignment below they could no
		// longer be found and their connections would remain. The count of default_theme_font is
		// separate and is kept.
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
		// The assignment copied the entries but not their counts, so each valid font is now
		// counted for this theme, which also connects its "changed" signal here.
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
	// For "Button/colors/font_color" the slashes are at 6 and 13 and the end is 24, giving
	// "Button", then 6 characters from 7, "colors", then 10 from 14, "font_color". A fourth part
	// is dropped: "Button/icons/a/b" yields the name "a".
	int third = p_path.find("/", second + 1);
	if (third < 0)
		third = p_path.length();
	r_type = p_path.substr(0, first);
	r_kind = p_path.substr(first + 1, second - first - 1);
	r_name = p_path.substr(second + 1, third - second - 1);
	return true;
}

} // namespace

// Returning false leaves the property to other handlers; "default_font" has no slash, so it passes
// through here to its bound setter. A null value, or an object of the wrong class, becomes a null
// Ref and is still stored as an entry, which is how null items come back on loading.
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

// True means that the path has a known kind, not that the item exists: a missing object reads as
// null, a missing colour as opaque black and a missing constant as 0.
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
	// Built apart from p_list so that the sort does not move properties already in the caller's
	// list.
	List<PropertyInfo> items;
	// Entries holding null are described too, and with this flag the saver writes them, so they
	// are restored through _set.
	const uint32_t objects = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_NULL_OBJECT;
	describe_items(icon_map, "icons", Variant::OBJECT, "Texture", objects, &items);
	describe_items(style_map, "styles", Variant::OBJECT, "StyleBox", objects, &items);
	describe_items(font_map, "fonts", Variant::OBJECT, "Font", objects, &items);
	describe_items(color_map, "colors", Variant::COLOR, "", PROPERTY_USAGE_DEFAULT, &items);
	describe_items(constant_map, "constants", Variant::INT, "", PROPERTY_USAGE_DEFAULT, &items);
	// The maps are hash tables, whose iteration order says nothing useful; sorting by full path
	// keeps the listing, and so a saved file, in a steady order.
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
	// The part after the colon tells the binder the class of the returned object; scripts call the
	// method as get_icon.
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

	// The script names are shorter than the C++ ones, and the "default_font" property below refers
	// to these bound names, so they have to change together.
	ObjectTypeDB::bind_method("set_default_font", &Theme::set_default_theme_font);
	ObjectTypeDB::bind_method("get_default_font", &Theme::get_default_theme_font);

	ObjectTypeDB::bind_method("get_type_list", &Theme::_get_type_list);

	// Has to stay bound under exactly this name, because _ref_font and _unref_font connect and
	// disconnect the signal by it.
	ObjectTypeDB::bind_method("_emit_theme_changed", &Theme::_emit_theme_changed);

	ObjectTypeDB::bind_method("copy_default_theme", &Theme::copy_default_theme);

	ObjectTypeDB::add_property("Theme", PropertyInfo(Variant::OBJECT, "default_font", PROPERTY_HINT_RESOURCE_TYPE, "Font"), "set_default_font", "get_default_font");
}

/* ResourceFormatLoaderTheme */

namespace {

/* One value of a ".theme" line, or of a library name. */
struct ThemeValue {
	enum Kind {
		INTEGER,
		COLOR,
		RESOURCE,
		DEFAULT, // the matching item of the default theme
	};
	// Selects which of the fields below counts; DEFAULT uses none of them, as its item is looked
	// up when the value is applied.
	Kind kind = INTEGER;
	int integer = 0;
	Color color;
	RES resource;
};

/* The resource a constructor names: relative paths from the theme's folder.
 * A theme from outside the project loads only the type it asks for. */
RES load_theme_resource(const String &p_path, const String &p_base_dir, const char *p_type, bool p_restricted) {
	String path = p_path.is_abs_path() ? p_path : p_base_dir + "/" + p_path;
	return ResourceLoader::load(path, p_restricted ? p_type : "");
}

// Checks the half-open range from p_from up to but not including p_to, which must not exceed the
// size. An empty range passes.
bool all_integers(const Vector<String> &p_args, int p_from, int p_to) {
	for (int i = p_from; i < p_to; i++) {
		if (!p_args[i].is_valid_integer())
			return false;
	}
	return true;
}

/* "sboxt(path,l,t,r,b[,l,t,r,b])": expand margins, then nine-patch margins. */
RES make_sboxt(const Vector<String> &p_args, const String &p_base_dir, bool p_restricted) {
	// Nine arguments such as "a.png,1,2,3,4,5,6,7,8" set the expand margins to 1, 2, 3, 4 and the
	// nine-patch margins to 5, 6, 7, 8, each in the order left, top, right, bottom. With five, the
	// nine-patch margins keep their defaults. Arguments arrive from split untrimmed.
	if (p_args.size() != 5 && p_args.size() != 9)
		return RES();
	Ref<Texture> tex = load_theme_resource(p_args[0], p_base_dir, "Texture", p_restricted);
	if (tex.is_null() || !all_integers(p_args, 1, p_args.size()))
		return RES();
	Ref<StyleBoxTexture> sbt;
	sbt.instance();
	sbt->set_texture(tex);
	for (int i = 0; i < 4; i++)
		sbt->set_expand_margin_size(Margin(i), (float)string_to_int_saturated(p_args[1 + i]));
	if (p_args.size() == 9) {
		for (int i = 0; i < 4; i++)
			sbt->set_margin_size(Margin(i), (float)string_to_int_saturated(p_args[5 + i]));
	}
	return sbt;
}

/* "sboxf(border,c1[,c2[,c3]][,i,i,i,i])": the four integers are checked and
 * set nothing. */
RES make_sboxf(const Vector<String> &p_args) {
	if (p_args.size() < 2 || !p_args[0].is_valid_integer())
		return RES();
	Color colors[3];
	int color_count = 0;
	// Takes colours greedily, up to three, and stops at the first argument that is not one. Six
	// digits such as "112233" also form a valid colour, so here they are read as a colour and not
	// as one of the trailing integers.
	while (color_count < 3 && 1 + color_count < p_args.size() && Color::html_is_valid(p_args[1 + color_count])) {
		colors[color_count] = Color::html(p_args[1 + color_count]);
		color_count++;
	}
	if (color_count == 0)
		return RES();
	// For "2,#ff0000,#00ff00,0,0,0,0" there are 7 arguments and 2 colours, so 7 - 1 - 2 = 4
	// remain, which is accepted. A misspelt second colour ends the loop early and is caught here
	// as a wrong rest.
	const int rest = p_args.size() - 1 - color_count;
	if (rest != 0 && (rest != 4 || !all_integers(p_args, 1 + color_count, p_args.size())))
		return RES();

	Ref<StyleBoxFlat> sbf;
	sbf.instance();
	sbf->set_border_size(string_to_int_saturated(p_args[0]));
	// One colour serves for all three roles; with two, the second is both light and dark; with
	// three, they are background, light and dark in turn.
	sbf->set_bg_color(colors[0]);
	sbf->set_light_color(colors[color_count > 1 ? 1 : 0]);
	sbf->set_dark_color(colors[color_count == 3 ? 2 : color_count - 1]);
	return sbf;
}

/* Reads a trimmed, non-empty value by the rules in their order; false when
 * it names nothing. */
bool parse_theme_value(const String &p_value, const Map<String, ThemeValue> &p_library, const String &p_base_dir, bool p_restricted, ThemeValue &r_value) {
	// Integers are tried before colours, so "112233" is a constant; a colour made up of digits
	// alone needs the form "#112233".
	if (p_value.is_valid_integer()) {
		r_value.kind = ThemeValue::INTEGER;
		r_value.integer = string_to_int_saturated(p_value);
		return true;
	}
	if (Color::html_is_valid(p_value)) {
		r_value.kind = ThemeValue::COLOR;
		r_value.color = Color::html(p_value);
		return true;
	}
	// A library entry must stand above its first use, since lines are resolved as they are read.
	// The entry is copied already parsed, so its resource is shared and not loaded again.
	if (p_value.begins_with("@")) {
		const Map<String, ThemeValue>::Element *E = p_library.find(p_value.substr(1, p_value.length() - 1));
		if (!E)
			return false;
		r_value = E->get();
		return true;
	}
	// Records just the kind, because the type and name are not known here. A library entry "d =
	// default" therefore means a different item for each line that uses "@d".
	if (p_value.begins_with("default")) {
		r_value.kind = ThemeValue::DEFAULT;
		return true;
	}

	// Pairs the first "(" with the last ")", so paths may contain brackets: in "icon(a(1).png)"
	// they are at 4 and 13, and the argument is the 8 characters "a(1).png".
	const int open = p_value.find("(");
	const int close = p_value.rfind(")");
	if (open == -1 || close == -1 || close < open)
		return false;
	const String name = p_value.substr(0, open);
	const String args = p_value.substr(open + 1, close - open - 1);
	r_value.kind = ThemeValue::RESOURCE;
	if (name == "icon") {
		// Converting to the typed Ref gives null when the loaded resource is of another class, so
		// the check at the end rejects it. That check also catches unknown constructor names,
		// which leave resource null because the caller passes a fresh ThemeValue.
		Ref<Texture> tex = load_theme_resource(args, p_base_dir, "Texture", p_restricted);
		r_value.resource = tex;
	} else if (name == "sbox") {
		Ref<StyleBox> sb = load_theme_resource(args, p_base_dir, "StyleBox", p_restricted);
		r_value.resource = sb;
	} else if (name == "sboxt") {
		r_value.resource = make_sboxt(args.split(","), p_base_dir, p_restricted);
	} else if (name == "sboxf") {
		r_value.resource = make_sboxf(args.split(","));
	}
	return r_value.resource.is_valid();
}

/* Files one value under (type, name); false when there is nothing to file. */
bool apply_theme_value(Ref<Theme> p_theme, const StringName &p_type, const StringName &p_name, const ThemeValue &p_value) {
	switch (p_value.kind) {
		case ThemeValue::INTEGER: p_theme->set_constant(p_name, p_type, p_value.integer); return true;
		case ThemeValue::COLOR: p_theme->set_color(p_name, p_type, p_value.color); return true;
		case ThemeValue::DEFAULT: {
			Ref<Theme> def = Theme::get_default();
			if (def.is_null())
				return false;
			// The first kind with a valid item under this type and name wins, in the order style
			// box, font, icon, colour, constant. Objects are shared with the default theme, not
			// duplicated. Finding nothing returns false, which makes the whole load fail.
			if (def->has_stylebox(p_name, p_type))
				p_theme->set_stylebox(p_name, p_type, def->get_stylebox(p_name, p_type));
			else if (def->has_font(p_name, p_type))
				p_theme->set_font(p_name, p_type, def->get_font(p_name, p_type));
			else if (def->has_icon(p_name, p_type))
				p_theme->set_icon(p_name, p_type, def->get_icon(p_name, p_type));
			else if (def->has_color(p_name, p_type))
				p_theme->set_color(p_name, p_type, def->get_color(p_name, p_type));
			else if (def->has_constant(p_name, p_type))
				p_theme->set_constant(p_name, p_type, def->get_constant(p_name, p_type));
			else
				return false;
			return true;
		}
		case ThemeValue::RESOURCE: {
			if (p_value.resource.is_null())
				return false;
			// Each conversion gives a null Ref if the resource is not of that class, so the class
			// of the resource decides which map it is filed in.
			if (Ref<StyleBox> sb = p_value.resource; sb.is_valid())
				p_theme->set_stylebox(p_name, p_type, sb);
			else if (Ref<Font> font = p_value.resource; font.is_valid())
				p_theme->set_font(p_name, p_type, font);
			else if (Ref<Texture> tex = p_value.resource; tex.is_valid())
				p_theme->set_icon(p_name, p_type, tex);
			else
				return false;
			return true;
		}
	}
	return false;
}

/* One line, stripped and with its comment cut; false on any fault. */
bool read_theme_line(const String &p_line, bool &r_library, Map<String, ThemeValue> &r_library_values, Ref<Theme> p_theme, const String &p_base_dir, bool p_restricted) {
	if (p_line.begins_with("[")) {
		if (p_line == "[library]")
			r_library = true;
		else if (p_line == "[theme]")
			r_library = false;
		else
			return false;
		return true;
	}

	// Splits at the first "=", so the value itself may contain more of them.
	const int eq = p_line.find("=");
	if (eq == -1)
		return false;
	const String key = p_line.substr(0, eq);
	const String text = p_line.substr(eq + 1, p_line.length()).strip_edges();
	if (text == "")
		return false;
	ThemeValue value;
	if (!parse_theme_value(text, r_library_values, p_base_dir, p_restricted, value))
		return false;

	if (r_library) {
		const String name = key.strip_edges();
		// Defining a name twice is a fault, not an override, so the meaning of "@name" cannot
		// change further down the file.
		if (!name.is_valid_identifier() || r_library_values.has(name))
			return false;
		r_library_values[name] = value;
		return true;
	}

	// "Button.font_color = #ffffff" gives the type "Button" and the item "font_color". A second
	// dot would end up in the item, which is then no valid identifier and fails.
	const int dot = key.find(".");
	if (dot == -1)
		return false;
	const String type = key.substr(0, dot).strip_edges();
	const String item = key.substr(dot + 1, key.length()).strip_edges();
	if (!type.is_valid_identifier() || !item.is_valid_identifier())
		return false;
	return apply_theme_value(p_theme, type, item, value);
}

} // namespace

RES ResourceFormatLoaderTheme::load(const String &p_path, const String &p_original_path, Error *r_error) {
	(void)p_original_path;
	// The error is set ahead of each stage, cannot open first and then corrupt, so every early
	// return already leaves the right code; OK is written once the whole file has been read.
	if (r_error)
		*r_error = ERR_CANT_OPEN;
	Error err;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	ERR_FAIL_COND_V(err, RES());

	const String base_dir = p_path.get_base_dir();
	const bool restricted = ResourceLoader::is_load_restricted();
	Ref<Theme> theme;
	theme.instance();
	Map<String, ThemeValue> library;
	// Lines before any section header count as theme items. The sections may alternate, and
	// library entries stay known throughout the file.
	bool in_library = false;
	if (r_error)
		*r_error = ERR_FILE_CORRUPT;

	bool failed = false;
	while (!failed && !f->eof_reached()) {
		String line = f->get_line().strip_edges();
		// A ";" ends the content wherever it stands, so neither a value nor a path can contain
		// one.
		const int comment = line.find(";");
		if (comment != -1)
			line = line.substr(0, comment);
		if (line == "")
			continue;
		// A fault ends the loop instead of returning at once, so that the file is closed and freed
		// on both outcomes. The partly filled theme is then dropped and a null resource returned.
		failed = !read_theme_line(line, in_library, library, theme, base_dir, restricted);
	}
	f->close();
	memdelete(f);
	if (failed)
		ERR_FAIL_V(RES());
	if (r_error)
		*r_error = OK;
	return theme;
}

void ResourceFormatLoaderTheme::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("theme");
}

bool ResourceFormatLoaderTheme::handles_type(const String &p_type) const {
	return p_type == "Theme";
}

String ResourceFormatLoaderTheme::get_resource_type(const String &p_path) const {
	// The extension is compared in lower case, so "UI.THEME" is recognised too.
	return p_path.extension().to_lower() == "theme" ? "Theme" : "";
}
