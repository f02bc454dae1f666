/* Theme: the process-wide default. */
#include "scene/resources/theme.h"

Ref<Theme> Theme::default_theme;
Ref<Font> Theme::default_font;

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
