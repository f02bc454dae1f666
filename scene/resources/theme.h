/* Theme: the resource controls take their look from, and the process-wide
 * default theme with its default font. For now the default, its font and
 * style boxes by name and type: the built-in theme is an empty theme
 * carrying the custom font until the theme's items land. The theme loader
 * recognises no extension until its reader lands. */
#ifndef THEME_H
#define THEME_H

#include "core/map.h"
#include "core/resource.h"
#include "scene/io/resource_format_stand_in.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"

class Theme : public Resource {
	OBJ_TYPE(Theme, Resource);

	static Ref<Theme> default_theme;
	static Ref<Font> default_font;

	Map<StringName, Map<StringName, Ref<StyleBox>>> style_map; // type, then name

public:
	void set_stylebox(const StringName &p_name, const StringName &p_type, const Ref<StyleBox> &p_style);
	/* The style box of that name and type; null when the theme has none. */
	Ref<StyleBox> get_stylebox(const StringName &p_name, const StringName &p_type) const;
	bool has_stylebox(const StringName &p_name, const StringName &p_type) const;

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
