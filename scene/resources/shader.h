/* Shaders: the resource around one server shader, whose three texts live in
 * the server and are read back from it, and the loader of ".shd" text files.
 * The resource keeps what materials need beside the texts: a cache from the
 * "shader_param/" property names to uniform names, rebuilt from the server
 * whenever the uniforms are listed, and a default texture per uniform. */
#ifndef SHADER_H
#define SHADER_H

#include "core/io/resource_loader.h"
#include "core/resource.h"
#include "scene/resources/texture.h"

class Shader : public Resource {
	OBJ_TYPE(Shader, Resource);

public:
	enum Mode : int {
		MODE_MATERIAL = 0,
		MODE_CANVAS_ITEM = 1,
		MODE_POST_PROCESS = 2,
	};

private:
	RID shader;
	Mode mode;
	// The uniforms change only with the code, so the cache is marked dirty
	// there and refreshed on the next look-up.
	mutable bool params_cache_dirty = true;
	mutable Map<StringName, StringName> params_cache;
	Map<StringName, Ref<Texture>> default_textures;

protected:
	static void _bind_methods();

public:
	Mode get_mode() const { return mode; }

	void set_code(const String &p_vertex, const String &p_fragment, const String &p_light, int p_fragment_ofs = 0, int p_light_ofs = 0);
	String get_vertex_code() const;
	String get_fragment_code() const;
	String get_light_code() const;

	/* Asks the server for the uniforms on every call, refilling the cache;
	 * p_params, when given, receives them as "shader_param/" properties. */
	void get_param_list(List<PropertyInfo> *p_params) const;
	bool has_param(const StringName &p_param) const;
	/* The uniform a "shader_param/" property stands for, or the empty name. */
	StringName get_param_uniform(const StringName &p_property) const;
	bool is_params_cache_dirty() const { return params_cache_dirty; }

	void set_default_texture_param(const StringName &p_param, const Ref<Texture> &p_texture);
	Ref<Texture> get_default_texture_param(const StringName &p_param) const;
	void get_default_texture_param_list(List<StringName> *r_params) const;

	Dictionary _get_code();
	void _set_code(const Dictionary &p_string);

	virtual String get_base_extension() const override { return "shd"; }
	virtual String get_save_type() const override { return "Shader"; }
	virtual RID get_rid() const override { return shader; }

	explicit Shader(Mode p_mode = MODE_MATERIAL);
	~Shader();
};

class MaterialShader : public Shader {
	OBJ_TYPE(MaterialShader, Shader);

public:
	static void register_custom_data_to_otdb();
	MaterialShader()
	    : Shader(MODE_MATERIAL) {}
};

class CanvasItemShader : public Shader {
	OBJ_TYPE(CanvasItemShader, Shader);

public:
	static void register_custom_data_to_otdb();
	CanvasItemShader()
	    : Shader(MODE_CANVAS_ITEM) {}
};

/* Reads a ".shd" file: an optional "[params]" section whose lines are
 * checked (and whose textures are loaded) but not kept, then "[vertex]" and
 * "[fragment]" code. Each text gets one line per line of the file, so line n
 * of either text is line n of the file. */
class ResourceFormatLoaderShader : public ResourceFormatLoader {
public:
	virtual RES load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
	virtual void get_recognized_extensions(List<String> *p_extensions) const override;
	virtual bool handles_type(const String &p_type) const override;
	virtual String get_resource_type(const String &p_path) const override;
};

#endif // SHADER_H
