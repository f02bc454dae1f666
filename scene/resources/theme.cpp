/* Theme: the process-wide default. */
#include "scene/resources/theme.h"

Ref<Theme> Theme::default_theme;
Ref<Font> Theme::default_font;

void Theme::set_stylebox(const StringName &p_name, const StringName &p_type, const Ref<StyleBox> &p_style) {
	style_map[p_type][p_name] = p_style;
	emit_changed();
}

Ref<StyleBox> Theme::get_stylebox(const StringName &p_name, const StringName &p_type) const {
	const Map<StringName, Map<StringName, Ref<StyleBox>>>::Element *T = style_map.find(p_type);
	if (!T)
		return Ref<StyleBox>();
	const Map<StringName, Ref<StyleBox>>::Element *N = T->get().find(p_name);
	return N ? N->get() : Ref<StyleBox>();
}

bool Theme::has_stylebox(const StringName &p_name, const StringName &p_type) const {
	return get_stylebox(p_name, p_type).is_valid();
}

void make_default_theme(bool p_hidpi, const Ref<Font> &p_font) {
	(void)p_hidpi; // chooses the scale of the built-in items, which come later
	Ref<Theme> t = memnew(Theme);
	Theme::set_default(t);
	Theme::set_default_font(p_font);
}

void clear_default_theme() {
	Theme::set_default(Ref<Theme>());
	Theme::set_default_font(Ref<Font>());
}
