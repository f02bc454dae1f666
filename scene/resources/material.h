/* Materials: each owns one server material from construction to destruction
 * and keeps a local copy of everything it sends there. A setter that passes
 * its checks changes the copy, then the server; a refused one changes
 * neither. The getters answer from the copy and never ask the server. */
#ifndef MATERIAL_H
#define MATERIAL_H

#include "core/resource.h"
#include "scene/resources/shader.h"
#include "scene/resources/texture.h"

class Material : public Resource {
	OBJ_TYPE(Material, Resource);

public:
	enum Flag : int {
		FLAG_VISIBLE = 0,
		FLAG_DOUBLE_SIDED = 1,
		FLAG_INVERT_FACES = 2,
		FLAG_UNSHADED = 3,
		FLAG_ONTOP = 4,
		FLAG_LIGHTMAP_ON_UV2 = 5,
		FLAG_COLOR_ARRAY_SRGB = 6,
		FLAG_MAX = 7,
	};

	enum BlendMode : int {
		BLEND_MODE_MIX = 0,
		BLEND_MODE_ADD = 1,
		BLEND_MODE_SUB = 2,
		BLEND_MODE_MUL = 3,
		BLEND_MODE_PREMULT_ALPHA = 4,
	};

	enum DepthDrawMode : int {
		DEPTH_DRAW_ALWAYS = 0,
		DEPTH_DRAW_OPAQUE_ONLY = 1,
		DEPTH_DRAW_OPAQUE_PRE_PASS_ALPHA = 2,
		DEPTH_DRAW_NEVER = 3,
	};

private:
	BlendMode blend_mode = BLEND_MODE_MIX;
	bool flags[FLAG_MAX] = { true, false, false, false, false, true, false };
	float line_width = 1.0;
	DepthDrawMode depth_draw_mode = DEPTH_DRAW_OPAQUE_ONLY;
	RID material;

protected:
	static void _bind_methods();
	explicit Material(const RID &p_material);
	// The subclasses' setters reach the server material without a virtual call.
	const RID &server_material() const { return material; }

public:
	void set_flag(Flag p_flag, bool p_enabled);
	bool get_flag(Flag p_flag) const;
	void set_blend_mode(BlendMode p_blend_mode);
	BlendMode get_blend_mode() const { return blend_mode; }
	void set_line_width(float p_width);
	float get_line_width() const { return line_width; }
	void set_depth_draw_mode(DepthDrawMode p_mode);
	DepthDrawMode get_depth_draw_mode() const { return depth_draw_mode; }

	virtual RID get_rid() const override { return material; }
	virtual String get_base_extension() const override { return "mtl"; }
	virtual String get_save_type() const override { return "Material"; }

	static void register_custom_data_to_otdb();

	~Material();
};

class FixedMaterial : public Material {
	OBJ_TYPE(FixedMaterial, Material);

public:
	enum Parameter : int {
		PARAM_DIFFUSE = 0,
		PARAM_DETAIL = 1,
		PARAM_SPECULAR = 2,
		PARAM_EMISSION = 3,
		PARAM_SPECULAR_EXP = 4,
		PARAM_GLOW = 5,
		PARAM_NORMAL = 6,
		PARAM_SHADE_PARAM = 7,
		PARAM_MAX = 8,
	};

	enum TexCoordMode : int {
		TEXCOORD_UV = 0,
		TEXCOORD_UV_TRANSFORM = 1,
		TEXCOORD_UV2 = 2,
		TEXCOORD_SPHERE = 3,
	};

	enum FixedFlag : int {
		FLAG_USE_ALPHA = 0,
		FLAG_USE_COLOR_ARRAY = 1,
		FLAG_USE_POINT_SIZE = 2,
		FLAG_DISCARD_ALPHA = 3,
		FLAG_USE_XY_NORMALMAP = 4,
		FLAG_MAX = 5,
	};

	enum LightShader : int {
		LIGHT_SHADER_LAMBERT = 0,
		LIGHT_SHADER_WRAP = 1,
		LIGHT_SHADER_VELVET = 2,
		LIGHT_SHADER_TOON = 3,
	};

private:
	Variant param[PARAM_MAX];
	Ref<Texture> texture_param[PARAM_MAX];
	TexCoordMode texture_texcoord[PARAM_MAX];
	LightShader light_shader = LIGHT_SHADER_LAMBERT;
	bool fixed_flags[FLAG_MAX] = {};
	float point_size = 1.0;
	Transform uv_transform;

protected:
	static void _bind_methods();

public:
	void set_parameter(Parameter p_parameter, const Variant &p_value);
	Variant get_parameter(Parameter p_parameter) const;
	void set_texture(Parameter p_parameter, const Ref<Texture> &p_texture);
	Ref<Texture> get_texture(Parameter p_parameter) const;
	void set_texcoord_mode(Parameter p_parameter, TexCoordMode p_mode);
	TexCoordMode get_texcoord_mode(Parameter p_parameter) const;
	void set_fixed_flag(FixedFlag p_flag, bool p_enabled);
	bool get_fixed_flag(FixedFlag p_flag) const;
	void set_uv_transform(const Transform &p_transform);
	Transform get_uv_transform() const { return uv_transform; }
	void set_light_shader(LightShader p_shader);
	LightShader get_light_shader() const { return light_shader; }
	void set_point_size(float p_size);
	float get_point_size() const { return point_size; }

	FixedMaterial();
	~FixedMaterial();
};

/* A plain server material drawn with a shader of MODE_MATERIAL. The uniform
 * values live in the server only; they are offered as "shader_param/"
 * properties named after the shader's uniforms. The material follows its
 * shader's "changed" signal while it holds the shader, and lets go of that
 * connection whenever the shader is replaced or the material dies. */
class ShaderMaterial : public Material {
	OBJ_TYPE(ShaderMaterial, Material);

	Ref<Shader> shader;
	/* Every uniform value set or loaded, in the order first set: a server
	 * that lists no uniforms (this build's) still gets them stored again. */
	struct Param {
		StringName uniform;
		Variant value;
	};
	Vector<Param> params;

	void _shader_changed() {}
	void _keep_param(const StringName &p_uniform, const Variant &p_value);
	const Param *_find_param(const StringName &p_uniform) const;

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	static void _bind_methods();

public:
	void set_shader(const Ref<Shader> &p_shader);
	Ref<Shader> get_shader() const { return shader; }
	void set_shader_param(const StringName &p_param, const Variant &p_value);
	Variant get_shader_param(const StringName &p_param) const;

	virtual void get_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const override;

	ShaderMaterial();
	~ShaderMaterial();
};

#endif // MATERIAL_H
