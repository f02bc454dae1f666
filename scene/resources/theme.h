/* Theme: icons, style boxes, fonts, colours, constants and shaders filed
 * under (item name, theme type), looked up on interned names with no text
 * comparison and no allocation, with the process-wide default theme, icon,
 * style box and font behind every miss. A type once created stays in its map.
 * Each font the theme holds is counted once per place holding it and, while
 * counted, its "changed" is forwarded as the theme's own. The built-in theme
 * is built in scene/resources/default_theme; ResourceFormatLoaderTheme reads
 * the ".theme" text files. */
#ifndef THEME_H
#define THEME_H

#include "core/hash_map.h"
#include "core/io/resource_loader.h"
#include "core/map.h"
#include "core/resource.h"
#include "scene/resources/font.h"
#include "scene/resources/shader.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"

class Theme : public Resource {
	OBJ_TYPE(Theme, Resource);

public:
	/* Type, then item name. */
	template <class T>
	using ItemMap = HashMap<StringName, HashMap<StringName, T>>;

private:
	static Ref<Theme> default_theme;
	static Ref<Texture> default_icon;
	static Ref<StyleBox> default_style;
	static Ref<Font> default_font;

	ItemMap<Ref<Texture>> icon_map;
	ItemMap<Ref<StyleBox>> style_map;
	ItemMap<Ref<Font>> font_map;
	ItemMap<Ref<Shader>> shader_map;
	ItemMap<Color> color_map;
	ItemMap<int> constant_map;

	Map<Ref<Font>, int> font_refcount;
	Ref<Font> default_theme_font;

	void _ref_font(const Ref<Font> &p_sc);
	void _unref_font(const Ref<Font> &p_sc);
	void _emit_theme_changed();

	DVector<String> _get_icon_list(const String &p_type) const;
	DVector<String> _get_stylebox_list(const String &p_type) const;
	DVector<String> _get_stylebox_types() const;
	DVector<String> _get_font_list(const String &p_type) const;
	DVector<String> _get_color_list(const String &p_type) const;
	DVector<String> _get_constant_list(const String &p_type) const;
	DVector<String> _get_type_list(const String &p_type) const;

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	static void _bind_methods();

public:
	static Ref<Theme> get_default() { return default_theme; }
	static void set_default(const Ref<Theme> &p_default) { default_theme = p_default; }
	/* The process-wide icon and style box behind a miss. */
	static Ref<Texture> get_default_icon() { return default_icon; }
	static void set_default_icon(const Ref<Texture> &p_icon) { default_icon = p_icon; }
	static Ref<StyleBox> get_default_style() { return default_style; }
	static void set_default_style(const Ref<StyleBox> &p_style) { default_style = p_style; }
	/* The process-wide font behind a miss of a theme without its own. */
	static Ref<Font> get_default_font() { return default_font; }
	static void set_default_font(const Ref<Font> &p_font) { default_font = p_font; }

	static void register_custom_data_to_otdb();
	virtual String get_base_extension() const override { return "thm"; }

	void set_default_theme_font(const Ref<Font> &p_default_font);
	Ref<Font> get_default_theme_font() const { return default_theme_font; }

	void set_icon(const StringName &p_name, const StringName &p_type, const Ref<Texture> &p_icon);
	Ref<Texture> get_icon(const StringName &p_name, const StringName &p_type) const;
	bool has_icon(const StringName &p_name, const StringName &p_type) const;
	void clear_icon(const StringName &p_name, const StringName &p_type);
	void get_icon_list(StringName p_type, List<StringName> *p_list) const;

	void set_stylebox(const StringName &p_name, const StringName &p_type, const Ref<StyleBox> &p_style);
	Ref<StyleBox> get_stylebox(const StringName &p_name, const StringName &p_type) const;
	bool has_stylebox(const StringName &p_name, const StringName &p_type) const;
	void clear_stylebox(const StringName &p_name, const StringName &p_type);
	void get_stylebox_list(StringName p_type, List<StringName> *p_list) const;
	void get_stylebox_types(List<StringName> *p_list) const;

	void set_font(const StringName &p_name, const StringName &p_type, const Ref<Font> &p_font);
	Ref<Font> get_font(const StringName &p_name, const StringName &p_type) const;
	bool has_font(const StringName &p_name, const StringName &p_type) const;
	void clear_font(const StringName &p_name, const StringName &p_type);
	void get_font_list(StringName p_type, List<StringName> *p_list) const;

	void set_shader(const StringName &p_name, const StringName &p_type, const Ref<Shader> &p_shader);
	Ref<Shader> get_shader(const StringName &p_name, const StringName &p_type) const;
	bool has_shader(const StringName &p_name, const StringName &p_type) const;
	void clear_shader(const StringName &p_name, const StringName &p_type);
	void get_shader_list(const StringName &p_type, List<StringName> *p_list) const;

	void set_color(const StringName &p_name, const StringName &p_type, const Color &p_color);
	Color get_color(const StringName &p_name, const StringName &p_type) const;
	bool has_color(const StringName &p_name, const StringName &p_type) const;
	void clear_color(const StringName &p_name, const StringName &p_type);
	void get_color_list(StringName p_type, List<StringName> *p_list) const;

	void set_constant(const StringName &p_name, const StringName &p_type, int p_constant);
	int get_constant(const StringName &p_name, const StringName &p_type) const;
	bool has_constant(const StringName &p_name, const StringName &p_type) const;
	void clear_constant(const StringName &p_name, const StringName &p_type);
	void get_constant_list(StringName p_type, List<StringName> *p_list) const;

	/* Every type holding any item but shaders, each once. */
	void get_type_list(List<StringName> *p_list) const;

	/* This theme's items but shaders become the default theme's. */
	void copy_default_theme();

	Theme() {}
	~Theme() {}
};

/* ".theme" text files: an optional "[library]" of named values, then
 * "Type.item = value" lines. Fails whole on the first bad line. */
class ResourceFormatLoaderTheme : public ResourceFormatLoader {
public:
	virtual RES load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
	virtual void get_recognized_extensions(List<String> *p_extensions) const override;
	virtual bool handles_type(const String &p_type) const override;
	virtual String get_resource_type(const String &p_path) const override;
};

#endif // THEME_H
