/* The control's theme: its own overrides (read only when no type is named),
 * the owner walk through the themes of its theme owners, and the default
 * theme behind both. Nothing is cached and a lookup allocates nothing; the
 * owner is held by id, so a freed owner reads as none. Propagation hands the
 * owner down depth first, each control told after its descendants. */
#include "scene/gui/control.h"

#include "core/object_type_db.h"
#include "scene/main/node_walk.h"
#include "scene/scene_string_names.h"

// Each specialisation tells the generic lookups how one kind of item works: where the control's
// overrides live, how to ask a theme, and what to answer when nothing is found. The C++ type alone
// selects the kind, so int always means a constant here, and two kinds could not share one value
// type.
template <>
struct Control::ThemeItem<Ref<Texture>> {
	static bool owner_default(const Theme *, Ref<Texture> &) { return false; }
	static const HashMap<StringName, Ref<Texture>> &own(const Data &p_data) { return p_data.icon_override; }
	static bool has(const Theme *p_theme, const StringName &p_name, const StringName &p_type) { return p_theme->has_icon(p_name, p_type); }
	static Ref<Texture> get(const Theme *p_theme, const StringName &p_name, const StringName &p_type) { return p_theme->get_icon(p_name, p_type); }
	// Used only when there is no default theme at all. If there is one, its own getter gives the
	// final answer, even for an item it lacks.
	static Ref<Texture> miss() { return Theme::get_default_icon(); }
};

template <>
struct Control::ThemeItem<Ref<StyleBox>> {
	static bool owner_default(const Theme *, Ref<StyleBox> &) { return false; }
	static const HashMap<StringName, Ref<StyleBox>> &own(const Data &p_data) { return p_data.style_override; }
	static bool has(const Theme *p_theme, const StringName &p_name, const StringName &p_type) { return p_theme->has_stylebox(p_name, p_type); }
	static Ref<StyleBox> get(const Theme *p_theme, const StringName &p_name, const StringName &p_type) { return p_theme->get_stylebox(p_name, p_type); }
	static Ref<StyleBox> miss() { return Theme::get_default_style(); }
};

template <>
struct Control::ThemeItem<Ref<Font>> {
	// A theme's own default font stands for any font it lacks, in lookups only.
	static bool owner_default(const Theme *p_theme, Ref<Font> &r_font) {
		// A valid default font ends the search at this theme, so a theme further up that does have
		// the named font isn't reached. When the result is false, r_font is null and the caller
		// drops it.
		r_font = p_theme->get_default_theme_font();
		return r_font.is_valid();
	}
	static const HashMap<StringName, Ref<Font>> &own(const Data &p_data) { return p_data.font_override; }
	static bool has(const Theme *p_theme, const StringName &p_name, const StringName &p_type) { return p_theme->has_font(p_name, p_type); }
	static Ref<Font> get(const Theme *p_theme, const StringName &p_name, const StringName &p_type) { return p_theme->get_font(p_name, p_type); }
	static Ref<Font> miss() { return Theme::get_default_font(); }
};

template <>
struct Control::ThemeItem<Color> {
	static bool owner_default(const Theme *, Color &) { return false; }
	static const HashMap<StringName, Color> &own(const Data &p_data) { return p_data.color_override; }
	static bool has(const Theme *p_theme, const StringName &p_name, const StringName &p_type) { return p_theme->has_color(p_name, p_type); }
	static Color get(const Theme *p_theme, const StringName &p_name, const StringName &p_type) { return p_theme->get_color(p_name, p_type); }
	// Opaque black, so text drawn in a missing color is still visible.
	static Color miss() { return Color(0, 0, 0, 1); }
};

template <>
struct Control::ThemeItem<int> {
	static bool owner_default(const Theme *, int &) { return false; }
	static const HashMap<StringName, int> &own(const Data &p_data) { return p_data.constant_override; }
	static bool has(const Theme *p_theme, const StringName &p_name, const StringName &p_type) { return p_theme->has_constant(p_name, p_type); }
	static int get(const Theme *p_theme, const StringName &p_name, const StringName &p_type) { return p_theme->get_constant(p_name, p_type); }
	static int miss() { return 0; }
};

template <>
struct Control::ThemeItem<Ref<Shader>> {
	static bool owner_default(const Theme *, Ref<Shader> &) { return false; }
	static const HashMap<StringName, Ref<Shader>> &own(const Data &p_data) { return p_data.shader_override; }
	static bool has(const Theme *p_theme, const StringName &p_name, const StringName &p_type) { return p_theme->has_shader(p_name, p_type); }
	static Ref<Shader> get(const Theme *p_theme, const StringName &p_name, const StringName &p_type) { return p_theme->get_shader(p_name, p_type); }
	// The result can be null here, so a caller of get_shader has to test it.
	static Ref<Shader> miss() { return Ref<Shader>(); }
};

/* An empty name is always the null one: no text comparison needed. */
static bool _is_empty(const StringName &p_name) {
	return p_name == StringName();
}

// Steps from one themed ancestor to the next by asking the owner's parent for its own owner, which
// skips the unthemed controls between them. A parent that isn't a control ends the walk, even if
// there are themed controls above it.
Control *Control::_next_theme_owner(const Control *p_owner) {
	Node *parent = p_owner->get_parent();
	Control *c = parent ? parent->cast_to<Control>() : nullptr;
	return c ? c->_get_theme_owner() : nullptr;
}

// The nearest answer wins: own override, then the theme of each owner going up, then the default
// theme. _theme_has follows the same path and must be changed together with it.
template <class T>
T Control::_theme_get(const StringName &p_name, const StringName &p_type) const {
	typedef ThemeItem<T> Kind;
	bool untyped = _is_empty(p_type);
	// Overrides belong to the control's own type. A lookup that names a type skips them, as
	// WindowDialog does with get_icon("close", "WindowDialog"), so overriding "close" on that
	// dialog has no effect on it.
	if (untyped) {
		if (const T *own = Kind::own(data).getptr(p_name))
			return *own;
	}
	const StringName &type = untyped ? get_type_name() : p_type;
	for (Control *owner = _get_theme_owner(); owner; owner = _next_theme_owner(owner)) {
		const Theme *theme = owner->data.theme.ptr();
		// An owner without a theme is passed over, and the search goes on above it.
		if (!theme)
			continue;
		if (Kind::has(theme, p_name, type))
			return Kind::get(theme, p_name, type);
		// Asked only after the theme turned out to lack the item, so a font the theme does name is
		// preferred to its default font.
		T theme_default = T();
		if (Kind::owner_default(theme, theme_default))
			return theme_default;
	}
	// The default theme is asked without a has test, since nothing is left to search after it.
	const Theme *fallback = Theme::get_default().ptr();
	return fallback ? Kind::get(fallback, p_name, type) : Kind::miss();
}

// Doesn't count a theme's default font. has_font can therefore be false while get_font returns a
// usable font from an owner's theme.
template <class T>
bool Control::_theme_has(const StringName &p_name, const StringName &p_type) const {
	typedef ThemeItem<T> Kind;
	bool untyped = _is_empty(p_type);
	if (untyped && Kind::own(data).has(p_name))
		return true;
	const StringName &type = untyped ? get_type_name() : p_type;
	for (Control *owner = _get_theme_owner(); owner; owner = _next_theme_owner(owner)) {
		const Theme *theme = owner->data.theme.ptr();
		if (theme && Kind::has(theme, p_name, type))
			return true;
	}
	const Theme *fallback = Theme::get_default().ptr();
	return fallback && Kind::has(fallback, p_name, type);
}

// The public getters and has methods only pick the value type; the search itself is the same for
// all kinds.
Ref<Texture> Control::get_icon(const StringName &p_name, const StringName &p_type) const {
	return _theme_get<Ref<Texture>>(p_name, p_type);
}

Ref<StyleBox> Control::get_stylebox(const StringName &p_name, const StringName &p_type) const {
	return _theme_get<Ref<StyleBox>>(p_name, p_type);
}

Ref<Font> Control::get_font(const StringName &p_name, const StringName &p_type) const {
	return _theme_get<Ref<Font>>(p_name, p_type);
}

Color Control::get_color(const StringName &p_name, const StringName &p_type) const {
	return _theme_get<Color>(p_name, p_type);
}

int Control::get_constant(const StringName &p_name, const StringName &p_type) const {
	return _theme_get<int>(p_name, p_type);
}

Ref<Shader> Control::get_shader(const StringName &p_name, const StringName &p_type) const {
	return _theme_get<Ref<Shader>>(p_name, p_type);
}

bool Control::has_icon(const StringName &p_name, const StringName &p_type) const {
	return _theme_has<Ref<Texture>>(p_name, p_type);
}

bool Control::has_stylebox(const StringName &p_name, const StringName &p_type) const {
	return _theme_has<Ref<StyleBox>>(p_name, p_type);
}

bool Control::has_font(const StringName &p_name, const StringName &p_type) const {
	return _theme_has<Ref<Font>>(p_name, p_type);
}

bool Control::has_color(const StringName &p_name, const StringName &p_type) const {
	return _theme_has<Color>(p_name, p_type);
}

bool Control::has_constant(const StringName &p_name, const StringName &p_type) const {
	return _theme_has<int>(p_name, p_type);
}

bool Control::has_shader(const StringName &p_name, const StringName &p_type) const {
	return _theme_has<Ref<Shader>>(p_name, p_type);
}

/* Overrides tell their own control only. */

template <class T>
void Control::_add_override(const StringName &p_name, const T &p_value) {
	// own() hands out a const map because the const lookups share it. The cast is valid since this
	// method isn't const, and so data isn't either. An existing override of the same name is
	// replaced.
	const_cast<HashMap<StringName, T> &>(ThemeItem<T>::own(data))[p_name] = p_value;
	notification(NOTIFICATION_THEME_CHANGED);
	update();
}

void Control::add_icon_override(const StringName &p_name, const Ref<Texture> &p_icon) {
	// A null override must not get into the map: the lookup would find it first and return null
	// instead of falling back to the theme. Overrides are removed by setting the "custom_icons/"
	// property to null.
	ERR_FAIL_COND(p_icon.is_null());
	_add_override(p_name, p_icon);
}

void Control::add_shader_override(const StringName &p_name, const Ref<Shader> &p_shader) {
	ERR_FAIL_COND(p_shader.is_null());
	_add_override(p_name, p_shader);
}

void Control::add_style_override(const StringName &p_name, const Ref<StyleBox> &p_style) {
	ERR_FAIL_COND(p_style.is_null());
	_add_override(p_name, p_style);
}

// Doesn't go through _add_override, because the map and the count of font connections have to
// change together.
void Control::add_font_override(const StringName &p_name, const Ref<Font> &p_font) {
	ERR_FAIL_COND(p_font.is_null());
	// The old font is released while its map entry still exists. Setting the same font again is
	// fine: its count goes from 1 to 0 and disconnects, then _ref_font connects it anew and the
	// count is back at 1.
	if (const Ref<Font> *old = data.font_override.getptr(p_name))
		_unref_font(*old);
	data.font_override[p_name] = p_font;
	_ref_font(p_font);
	notification(NOTIFICATION_THEME_CHANGED);
	update();
}

void Control::add_color_override(const StringName &p_name, const Color &p_color) {
	_add_override(p_name, p_color);
}

void Control::add_constant_override(const StringName &p_name, int p_constant) {
	_add_override(p_name, p_constant);
}

/* One "changed" connection per distinct font, however many names hold it. */

void Control::_ref_font(const Ref<Font> &p_sc) {
	// A font stored under two names has count 2 but a single connection. A second connect to the
	// same target would be reported as an error, and the control would gain nothing from it.
	if (Map<Ref<Font>, int>::Element *E = data.font_refcount.find(p_sc)) {
		E->get()++;
		return;
	}
	data.font_refcount[p_sc] = 1;
	Ref<Font> font = p_sc;
	font->connect(SceneStringNames::get_singleton()->changed, this, SceneStringNames::get_singleton()->_font_changed);
}

void Control::_unref_font(const Ref<Font> &p_sc) {
	// Each call must pair with an earlier _ref_font for the same font.
	ERR_FAIL_COND(!data.font_refcount.has(p_sc));
	Map<Ref<Font>, int>::Element *E = data.font_refcount.find(p_sc);
	// With a count of 2, releasing one name leaves 1 and the connection stays; releasing the other
	// reaches 0, and the control stops listening.
	if (--E->get() > 0)
		return;
	Ref<Font> font = p_sc;
	font->disconnect(SceneStringNames::get_singleton()->changed, this, SceneStringNames::get_singleton()->_font_changed);
	data.font_refcount.erase(E);
}

// An edit inside the font can change the size of text with no call made on this control, so the
// minimum size is announced as stale along with the redraw.
void Control::_font_changed() {
	update();
	notification(NOTIFICATION_THEME_CHANGED);
	minimum_size_changed();
}

/* The theme and its owners. */

void Control::set_theme(const Ref<Theme> &p_theme) {
	// Setting the same theme again is no change. Edits inside the theme arrive through
	// _theme_changed instead.
	if (data.theme == p_theme)
		return;
	const SceneStringNames *ssn = SceneStringNames::get_singleton();
	// Done while data.theme still holds the old theme; after the assignment it couldn't be reached
	// to disconnect.
	if (data.theme.is_valid())
		data.theme->disconnect(ssn->changed, this, ssn->_theme_changed);
	data.theme = p_theme;
	// A control with a theme owns itself. One that loses its theme falls back to its parent's
	// owner, or to none if it has no parent or the parent isn't a control.
	Control *owner = nullptr;
	if (p_theme.is_valid()) {
		owner = this;
	} else if (Control *parent = get_parent() ? get_parent()->cast_to<Control>() : nullptr) {
		owner = parent->_get_theme_owner();
	}
	// data.theme is already the new value here, because both the walk and the lookups made by
	// notification handlers read it.
	_propagate_theme_changed(this, owner, true);
	if (p_theme.is_valid())
		data.theme->connect(ssn->changed, this, ssn->_theme_changed);
}

/* Children first, over the canvas items below p_at; a themed control other
 * than the owner keeps its own subtree. Each control is told once its
 * subtree is, and the lists the walk reads hold still. */
void Control::_propagate_theme_changed(CanvasItem *p_at, Control *p_owner, bool p_assign) {
	// Returning false leaves out a node with all that lies below it. That happens at a node that
	// isn't a canvas item, and at a control with its own theme. The starting control gets through
	// either way: with a new theme it is the owner, and with its theme removed data.theme is null.
	auto enter = [p_owner](Node *p_node) {
		if (!p_node->cast_to<CanvasItem>())
			return false;
		Control *c = p_node->cast_to<Control>();
		return !(c && c != p_owner && c->data.theme.is_valid());
	};
	auto leave = [p_owner, p_assign](Node *p_node) {
		// Canvas items that aren't controls are walked through to reach controls beneath them, but
		// have no owner to set and aren't notified.
		Control *c = p_node->cast_to<Control>();
		if (!c)
			return;
		// Owners are written only when they change. An edit inside the theme leaves them as they
		// are and just notifies.
		if (p_assign)
			c->data.theme_owner = p_owner ? HeldObject<Control>(p_owner) : HeldObject<Control>();
		c->notification(NOTIFICATION_THEME_CHANGED);
		c->update();
	};
	p_at->_walk_holding<false>(enter, leave);
}

// Passes itself as the owner so that the walk doesn't stop at this control for having a theme.
void Control::_theme_changed() {
	_propagate_theme_changed(this, this, false);
}
