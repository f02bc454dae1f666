/* The built-in default theme: every icon, style box, font, colour, constant
 * and shader the controls look up, made from the images and font tables of
 * theme_data.h at normal (scale 1) or double density (scale 2), and the
 * process-wide default theme, icon, style box and font it installs. */
#ifndef DEFAULT_THEME_H
#define DEFAULT_THEME_H

#include "scene/resources/theme.h"

/* Builds the theme and installs it with the default icon, style box and
 * font. A BitmapFont given here replaces the built-in font; the scale follows
 * p_hidpi whichever font is used. */
void make_default_theme(bool p_hidpi, const Ref<Font> &p_font);
/* Installs empty references as the default theme, icon, style box and font. */
void clear_default_theme();
/* Puts every built-in item into p_theme and returns the default icon and
 * style box. Sets the module's scale to p_scale, which it keeps afterwards. */
void fill_default_theme(Ref<Theme> &p_theme, const Ref<Font> &p_default_font, const Ref<Font> &p_large_font, Ref<Texture> &r_default_icon, Ref<StyleBox> &r_default_style, float p_scale);

#endif // DEFAULT_THEME_H
