/* Theme: the resource controls take their look from, and the process-wide
 * default theme with its default font. For now the default and its font
 * alone: the built-in theme is an empty theme carrying the custom font
 * until the theme's items land. The theme loader recognises no extension
 * until its reader lands. */
#ifndef THEME_H
#define THEME_H

#include "core/resource.h"
#include "scene/io/resource_format_stand_in.h"
#include "scene/resources/font.h"

class Theme : public Resource {
	OBJ_TYPE(Theme, Resource);

	static Ref<Theme> default_theme;
	static Ref<Font> default_font;

public:
	static Ref<Theme> get_default() { return default_theme; }
	static void set_default(const Ref<Theme> &p_default) { default_theme = p_default; }
	static Ref<Font> get_default_font() { return default_font; }
	static void set_default_font(const Ref<Font> &p_font) { default_font = p_font; }
};

class ResourceFormatLoaderTheme : public ResourceFormatLoaderStandIn {};

/* Builds the built-in theme (with p_font as its font when given) and
 * installs it as the default. */
void make_default_theme(bool p_hidpi, const Ref<Font> &p_font);
/* Drops the default theme and font. */
void clear_default_theme();

#endif // THEME_H
