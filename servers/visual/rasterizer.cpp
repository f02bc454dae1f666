/* The parts of the rasterizer that every implementation shares: the hooks a
 * back end without video memory or framebuffer choices leaves empty, and
 * fixed materials emulated on the ordinary material and shader operations.
 * A fixed material's shader is generated from its key and shared by every
 * fixed material with that key; a shader lives while some fixed material's
 * shader_key names it. Only the implementation decides when the dirty ones
 * are updated and when a freed material's record goes. */
#include "servers/visual/rasterizer.h"

#include "core/print_string.h"

void Rasterizer::flush_frame() {
}

void Rasterizer::reload_vram() {
}

void Rasterizer::set_force_16_bits_fbo(bool) {
}

/* The parameter names, by VisualServer::FixedMaterialParam, and the
 * texture-coordinate sources, by VisualServer::FixedMaterialTexCoordMode. */
static const char *fm_names[VisualServer::FIXED_MATERIAL_PARAM_MAX] = { "diffuse", "detail", "specular", "emission", "specular_exp", "glow", "normal", "shade_param" };
// The order must follow the texture-coordinate modes, since _create_shader indexes this with the
// mode taken from the key. "UV" and "UV2" are shader built-ins; "uv_xform" and "uv_sphere" are
// locals that the generated code declares only when some textured parameter uses that mode.
static const char *_uv_str[4] = { "UV", "uv_xform", "UV2", "uv_sphere" };

// Builds the uniform names once, so that the setters can index them by parameter: entry 0 gives
// "fmp_diffuse" and "fmp_diffuse_tex". _create_shader spells most of these names out in its shader
// text, so a change to the prefix, the suffix or fm_names has to be made there too.
Rasterizer::Rasterizer() {
	for (int i = 0; i < VisualServer::FIXED_MATERIAL_PARAM_MAX; i++) {
		param_uniform_names[i] = String("fmp_") + fm_names[i];
		texture_uniform_names[i] = String("fmp_") + fm_names[i] + "_tex";
	}
	uv_transform_uniform_name = "fmp_uv_xform";
	point_size_uniform_name = "fmp_point_size";
}

Rasterizer::~Rasterizer() {
	// A rasterizer that never updates or frees its fixed materials (the dummy)
	// still has them here; they go with it.
	for (const RID *rid = fixed_material_map.next(nullptr); rid; rid = fixed_material_map.next(rid)) {
		FixedMaterial *fm = fixed_material_map.get(*rid);
		// The dirty list links through a node inside the record, so the node has to leave the list
		// before the record's memory goes. The map itself is not changed in the loop, which keeps
		// next() valid.
		if (fm->dirty_node.in_list())
			dirty_fixed_materials.remove(&fm->dirty_node);
		memdelete(fm);
	}
}

/* Fixed materials. */

Rasterizer::FixedMaterial::FixedMaterial()
    : dirty_node(this) {
	// The Variant types matter as well as the values: diffuse, specular and emission are colours
	// and the rest are numbers, the same split that fixed_material_set_parameter enforces. White
	// diffuse leaves a diffuse texture unchanged when multiplied; black specular and emission add
	// nothing.
	param_values[VisualServer::FIXED_MATERIAL_PARAM_DIFFUSE] = Color(1, 1, 1, 1);
	param_values[VisualServer::FIXED_MATERIAL_PARAM_DETAIL] = 1.0;
	param_values[VisualServer::FIXED_MATERIAL_PARAM_SPECULAR] = Color(0, 0, 0, 1);
	param_values[VisualServer::FIXED_MATERIAL_PARAM_EMISSION] = Color(0, 0, 0, 1);
	param_values[VisualServer::FIXED_MATERIAL_PARAM_SPECULAR_EXP] = 40;
	param_values[VisualServer::FIXED_MATERIAL_PARAM_GLOW] = 0;
	param_values[VisualServer::FIXED_MATERIAL_PARAM_NORMAL] = 1;
	param_values[VisualServer::FIXED_MATERIAL_PARAM_SHADE_PARAM] = 0;
}

// Packs everything that changes the generated shader text into one integer, so equal keys mean
// interchangeable shaders. Parameter values, the UV transform and the point size stay out because
// they are uniforms. A new option that alters the text in _create_shader must get its bits here,
// or materials that differ would share one shader.
auto Rasterizer::FixedMaterial::get_key() const -> FixedMaterialShaderKey {
	FixedMaterialShaderKey k;
	k.key = FixedMaterialShaderKey::VALID | (uint32_t(light_shader & 3) << FixedMaterialShaderKey::LIGHT_SHADER_SHIFT);
	if (use_alpha)
		k.key |= FixedMaterialShaderKey::USE_ALPHA;
	if (use_color_array)
		k.key |= FixedMaterialShaderKey::USE_COLOR_ARRAY;
	if (use_point_size)
		k.key |= FixedMaterialShaderKey::USE_POINT_SIZE;
	if (discard_alpha)
		k.key |= FixedMaterialShaderKey::DISCARD_ALPHA;
	if (use_xy_normalmap)
		k.key |= FixedMaterialShaderKey::USE_XY_NORMALMAP;
	for (int i = 0; i < VisualServer::FIXED_MATERIAL_PARAM_MAX; i++) {
		// The mode of an untextured parameter is left out, so two materials that differ only in
		// such a mode still share a shader.
		if (!param_textures[i].is_valid())
			continue;
		k.key |= 1u << (FixedMaterialShaderKey::TEXTURED_PARAMS_SHIFT + i);
		// Parameter i keeps its mode in bits 2i and 2i+1. Specular is index 2, so the transformed
		// UV mode (1) gives 1 << 4 = 0x10; sphere mode (3) on the last parameter, index 7, gives 3
		// << 14 = 0xC000.
		k.key |= (uint32_t(param_texcoord_modes[i]) << (2 * i)) & FixedMaterialShaderKey::TEXCOORD_MODES;
	}
	return k;
}

// Queues the material for _update_fixed_materials. The in_list test makes repeated marking
// harmless: five setters called between two updates cost one pass over the material.
void Rasterizer::_fixed_material_mark_dirty(FixedMaterial *p_material) {
	if (!p_material->dirty_node.in_list())
		dirty_fixed_materials.add(&p_material->dirty_node);
}

// Makes an ordinary material and attaches a fixed-material record to it under the same RID. No
// shader is generated here: the record is only marked dirty, and the next _update_fixed_materials
// supplies the shader.
auto Rasterizer::fixed_material_create() -> RID {
	RID rid = material_create();
	if (fixed_material_map.has(rid)) {
		// A RID handed out again: the old record is not reachable any more.
		_free_fixed_material(rid);
	}
	FixedMaterial *fm = memnew(FixedMaterial);
	fm->material = rid;
	fixed_material_map.set(rid, fm);
	// The colour array is in sRGB; the flag has no script constant.
	material_set_flag(rid, VisualServer::MaterialFlag(6), true);
	// The defaults are sent directly to this rasterizer and not through _send_uniform, so they are
	// not counted as changes made by a user.
	for (int i = 0; i < VisualServer::FIXED_MATERIAL_PARAM_MAX; i++)
		material_set_param(rid, param_uniform_names[i], fm->param_values[i]);
	_fixed_material_mark_dirty(fm);
	return rid;
}
void Rasterizer::fixed_material_set_flag(RID p_material, VisualServer::FixedMaterialFlags p_flag, bool p_enabled) {
	FixedMaterial **E = fixed_material_map.getptr(p_material);
	ERR_FAIL_COND(!E);
	FixedMaterial &fm = **E;
	// Each of these flags is a bit of the shader key, so a change takes effect only at the next
	// update. A value outside the cases changes nothing; marking the material dirty then costs one
	// key comparison.
	switch (p_flag) {
		case VisualServer::FIXED_MATERIAL_FLAG_USE_ALPHA:
			fm.use_alpha = p_enabled;
			break;
		case VisualServer::FIXED_MATERIAL_FLAG_USE_COLOR_ARRAY:
			fm.use_color_array = p_enabled;
			break;
		case VisualServer::FIXED_MATERIAL_FLAG_USE_POINT_SIZE:
			fm.use_point_size = p_enabled;
			break;
		case VisualServer::FIXED_MATERIAL_FLAG_DISCARD_ALPHA:
			fm.discard_alpha = p_enabled;
			break;
		case VisualServer::FIXED_MATERIAL_FLAG_USE_XY_NORMALMAP:
			fm.use_xy_normalmap = p_enabled;
			break;
	}
	_fixed_material_mark_dirty(&fm);
}
auto Rasterizer::fixed_material_get_flag(RID p_material, VisualServer::FixedMaterialFlags p_flag) const -> bool {
	FixedMaterial *const *E = fixed_material_map.getptr(p_material);
	ERR_FAIL_COND_V(!E, false);
	const FixedMaterial &fm = **E;
	switch (p_flag) {
		case VisualServer::FIXED_MATERIAL_FLAG_USE_ALPHA:
			return fm.use_alpha;
		case VisualServer::FIXED_MATERIAL_FLAG_USE_COLOR_ARRAY:
			return fm.use_color_array;
		case VisualServer::FIXED_MATERIAL_FLAG_USE_POINT_SIZE:
			return fm.use_point_size;
		case VisualServer::FIXED_MATERIAL_FLAG_DISCARD_ALPHA:
			return fm.discard_alpha;
		case VisualServer::FIXED_MATERIAL_FLAG_USE_XY_NORMALMAP:
			return fm.use_xy_normalmap;
	}
	// Reached only for a flag value that none of the cases names.
	return false;
}
/* Uniforms sent as users set them go through the visual server, which
 * counts the change, or straight to this rasterizer when there is none. */
static void _send_uniform(Rasterizer *p_rasterizer, RID p_material, const StringName &p_name, const Variant &p_value) {
	if (VisualServer::get_singleton())
		VisualServer::get_singleton()->material_set_param(p_material, p_name, p_value);
	else
		p_rasterizer->material_set_param(p_material, p_name, p_value);
}
// Stores the value for the getter and for later shader changes, and sends it as a uniform at once.
// The material is not marked dirty, because no parameter value is part of the shader key.
void Rasterizer::fixed_material_set_parameter(RID p_material, VisualServer::FixedMaterialParam p_parameter, const Variant &p_value) {
	FixedMaterial **E = fixed_material_map.getptr(p_material);
	ERR_FAIL_COND(!E);
	ERR_FAIL_INDEX(p_parameter, VisualServer::FIXED_MATERIAL_PARAM_MAX);
	bool is_color = p_parameter == VisualServer::FIXED_MATERIAL_PARAM_DIFFUSE || p_parameter == VisualServer::FIXED_MATERIAL_PARAM_SPECULAR || p_parameter == VisualServer::FIXED_MATERIAL_PARAM_EMISSION;
	// The conditional reads as: colour parameters accept only COLOR, the others only INT or REAL.
	// A rejected value leaves both the record and the uniform as they were; a number given for
	// diffuse, for example, is refused and not widened to a grey.
	if (is_color ? p_value.get_type() != Variant::COLOR : p_value.get_type() != Variant::INT && p_value.get_type() != Variant::REAL) {
		ERR_FAIL();
	}
	(*E)->param_values[p_parameter] = p_value;
	_send_uniform(this, p_material, param_uniform_names[p_parameter], p_value);
}
auto Rasterizer::fixed_material_get_parameter(RID p_material, VisualServer::FixedMaterialParam p_parameter) const -> Variant {
	FixedMaterial *const *E = fixed_material_map.getptr(p_material);
	ERR_FAIL_COND_V(!E, Variant());
	ERR_FAIL_INDEX_V(p_parameter, VisualServer::FIXED_MATERIAL_PARAM_MAX, Variant());
	return (*E)->param_values[p_parameter];
}
// Swapping one valid texture for another changes only the uniform, since the key records just
// whether a texture is present. Going from none to one, or back by passing an invalid RID, changes
// the key and so the shader. The texture uniform is sent from here alone; the update pass does not
// repeat it.
void Rasterizer::fixed_material_set_texture(RID p_material, VisualServer::FixedMaterialParam p_parameter, RID p_texture) {
	FixedMaterial **E = fixed_material_map.getptr(p_material);
	// Prints the id first because the error check below reports the failed condition without
	// saying which material was asked for.
	if (!E)
		print_line("Not found: " + itos(p_material.get_id()));
	ERR_FAIL_COND(!E);
	ERR_FAIL_INDEX(p_parameter, VisualServer::FIXED_MATERIAL_PARAM_MAX);
	(*E)->param_textures[p_parameter] = p_texture;
	_send_uniform(this, p_material, texture_uniform_names[p_parameter], p_texture);
	_fixed_material_mark_dirty(*E);
}
auto Rasterizer::fixed_material_get_texture(RID p_material, VisualServer::FixedMaterialParam p_parameter) const -> RID {
	FixedMaterial *const *E = fixed_material_map.getptr(p_material);
	ERR_FAIL_COND_V(!E, RID());
	ERR_FAIL_INDEX_V(p_parameter, VisualServer::FIXED_MATERIAL_PARAM_MAX, RID());
	return (*E)->param_textures[p_parameter];
}
// The mode is remembered even while the parameter has no texture, and starts to count in the key
// once one is set.
void Rasterizer::fixed_material_set_texcoord_mode(RID p_material, VisualServer::FixedMaterialParam p_parameter, VisualServer::FixedMaterialTexCoordMode p_mode) {
	FixedMaterial **E = fixed_material_map.getptr(p_material);
	ERR_FAIL_COND(!E);
	ERR_FAIL_INDEX(p_parameter, VisualServer::FIXED_MATERIAL_PARAM_MAX);
	// Two bits each in the key: a wider mode would select another parameter's.
	ERR_FAIL_COND(p_mode < VisualServer::FIXED_MATERIAL_TEXCOORD_UV || p_mode > VisualServer::FIXED_MATERIAL_TEXCOORD_SPHERE);
	(*E)->param_texcoord_modes[p_parameter] = p_mode;
	_fixed_material_mark_dirty(*E);
}
auto Rasterizer::fixed_material_get_texcoord_mode(RID p_material, VisualServer::FixedMaterialParam p_parameter) const -> VisualServer::FixedMaterialTexCoordMode {
	FixedMaterial *const *E = fixed_material_map.getptr(p_material);
	ERR_FAIL_COND_V(!E, VisualServer::FIXED_MATERIAL_TEXCOORD_UV);
	ERR_FAIL_INDEX_V(p_parameter, VisualServer::FIXED_MATERIAL_PARAM_MAX, VisualServer::FIXED_MATERIAL_TEXCOORD_UV);
	return VisualServer::FixedMaterialTexCoordMode((*E)->param_texcoord_modes[p_parameter]);
}
// The transform is a plain uniform, so no new shader is needed. The stored copy serves the getter
// and is sent again by _update_fixed_materials whenever the material changes shader.
void Rasterizer::fixed_material_set_uv_transform(RID p_material, const Transform &p_transform) {
	FixedMaterial **E = fixed_material_map.getptr(p_material);
	ERR_FAIL_COND(!E);
	_send_uniform(this, p_material, uv_transform_uniform_name, p_transform);
	(*E)->uv_transform = p_transform;
}
auto Rasterizer::fixed_material_get_uv_transform(RID p_material) const -> Transform {
	FixedMaterial *const *E = fixed_material_map.getptr(p_material);
	ERR_FAIL_COND_V(!E, Transform());
	return (*E)->uv_transform;
}
void Rasterizer::fixed_material_set_light_shader(RID p_material, VisualServer::FixedMaterialLightShader p_shader) {
	FixedMaterial **E = fixed_material_map.getptr(p_material);
	ERR_FAIL_COND(!E);
	// Two bits in the key: a wider value would select another shader.
	ERR_FAIL_COND(p_shader < VisualServer::FIXED_MATERIAL_LIGHT_SHADER_LAMBERT || p_shader > VisualServer::FIXED_MATERIAL_LIGHT_SHADER_TOON);
	(*E)->light_shader = p_shader;
	_fixed_material_mark_dirty(*E);
}
auto Rasterizer::fixed_material_get_light_shader(RID p_material) const -> VisualServer::FixedMaterialLightShader {
	FixedMaterial *const *E = fixed_material_map.getptr(p_material);
	ERR_FAIL_COND_V(!E, VisualServer::FIXED_MATERIAL_LIGHT_SHADER_LAMBERT);
	return VisualServer::FixedMaterialLightShader((*E)->light_shader);
}
// Only the size is set here. It has an effect on the generated shader only while
// FIXED_MATERIAL_FLAG_USE_POINT_SIZE is on, because the vertex code that reads it is left out
// otherwise.
void Rasterizer::fixed_material_set_point_size(RID p_material, float p_size) {
	FixedMaterial **E = fixed_material_map.getptr(p_material);
	ERR_FAIL_COND(!E);
	_send_uniform(this, p_material, point_size_uniform_name, p_size);
	(*E)->point_size = p_size;
}
auto Rasterizer::fixed_material_get_point_size(RID p_material) const -> float {
	FixedMaterial *const *E = fixed_material_map.getptr(p_material);
	ERR_FAIL_COND_V(!E, 1.0);
	return (*E)->point_size;
}

// Brings the shader of each dirty material in line with its settings and empties the list. Setters
// only mark materials, so an implementation has to call this before it relies on a fixed
// material's shader.
void Rasterizer::_update_fixed_materials() {
	while (dirty_fixed_materials.first()) {
		FixedMaterial &fm = *dirty_fixed_materials.first()->owner();
		FixedMaterialShaderKey key = fm.get_key();
		// A material can be dirty with an unchanged key, for instance after a flag was switched on
		// and off again; it then keeps its shader and its user count.
		if (key != fm.shader_key) {
			if (fm.shader_key.is_valid())
				_free_shader(fm.shader_key);
			// The count taken by _create_shader belongs to this key, so shader_key has to record
			// the same key: it is what _free_shader is later given to release that count.
			RID shader = _create_shader(key);
			fm.shader_key = key;
			material_set_shader(fm.material, shader);
			// What only the new shader may read.
			if (fm.param_textures[VisualServer::FIXED_MATERIAL_PARAM_DETAIL].is_valid())
				material_set_param(fm.material, param_uniform_names[VisualServer::FIXED_MATERIAL_PARAM_DETAIL], fm.param_values[VisualServer::FIXED_MATERIAL_PARAM_DETAIL]);
			if (fm.param_textures[VisualServer::FIXED_MATERIAL_PARAM_NORMAL].is_valid())
				material_set_param(fm.material, param_uniform_names[VisualServer::FIXED_MATERIAL_PARAM_NORMAL], fm.param_values[VisualServer::FIXED_MATERIAL_PARAM_NORMAL]);
			material_set_param(fm.material, uv_transform_uniform_name, fm.uv_transform);
			if (fm.use_point_size)
				material_set_param(fm.material, point_size_uniform_name, fm.point_size);
		}
		// Done for unchanged keys as well. The loop always takes the first entry, so it would
		// never end if a material stayed in the list.
		dirty_fixed_materials.remove(&fm.dirty_node);
	}
}

// Returns the shader for a key and counts the caller as a user. A cached shader is handed out
// again; otherwise the code is assembled as text from the key alone. Every successful call needs
// one matching _free_shader with the same key.
RID Rasterizer::_create_shader(const FixedMaterialShaderKey &p_key) {
	ERR_FAIL_COND_TEXT_V(!p_key.is_valid(), "!p_key.valid", RID());
	Map<FixedMaterialShaderKey, FixedMaterialShader>::Element *E = fixed_shader_cache.find(p_key);
	if (E) {
		E->get().users++;
		return E->get().shader;
	}
	RID shader = shader_create(VisualServer::SHADER_MATERIAL);

	// Only modes of textured parameters count, so the helper coordinates below are declared
	// exactly when some texture lookup may name them.
	bool mode_in_use[4] = { false, false, false, false };
	for (int i = 0; i < VisualServer::FIXED_MATERIAL_PARAM_MAX; i++) {
		if (p_key.is_textured(i))
			mode_in_use[p_key.texcoord_mode(i)] = true;
	}
	auto uv = [&p_key](int p_param) { return String(_uv_str[p_key.texcoord_mode(p_param)]); };
	auto textured = [&p_key](VisualServer::FixedMaterialParam p_param) { return p_key.is_textured(p_param); };

	// The pieces are appended in dependency order, as each statement may read variables declared
	// by an earlier one. UV is replaced by the point coordinate first, so that the transformed UV
	// and every plain UV lookup are derived from it.
	String fragment;
	if (p_key.has(FixedMaterialShaderKey::USE_POINT_SIZE))
		fragment += "UV=POINT_COORD;\n";
	if (mode_in_use[VisualServer::FIXED_MATERIAL_TEXCOORD_UV_TRANSFORM]) {
		fragment += "uniform mat4 fmp_uv_xform;\n";
		fragment += "vec2 uv_xform = (fmp_uv_xform * vec4(UV,0,1)).xy;\n";
	}
	if (textured(VisualServer::FIXED_MATERIAL_PARAM_NORMAL)) {
		fragment += "uniform float fmp_normal;\n";
		fragment += "uniform texture fmp_normal_tex;\n";
		// Sphere coordinates are made below the normal map: it reads "uv".
		int mode = p_key.texcoord_mode(VisualServer::FIXED_MATERIAL_PARAM_NORMAL);
		String n = mode == VisualServer::FIXED_MATERIAL_TEXCOORD_SPHERE ? String("uv") : uv(VisualServer::FIXED_MATERIAL_PARAM_NORMAL);
		if (p_key.has(FixedMaterialShaderKey::USE_XY_NORMALMAP)) {
			// Takes x from the w channel and y from the y channel, and expands 0..1 to -1..1. The
			// third component is rebuilt from unit length: samples of 0.8 and 0.5 give x = 0.6 and
			// y = 0, hence z = sqrt(1 - 0.36) = 0.8.
			fragment += "vec2 ywnormal=tex( fmp_normal_tex," + n + ").wy * vec2(2.0,2.0) - vec2(1.0,1.0);\n";
			fragment += "NORMALMAP=vec3(ywnormal,sqrt(1 - (ywnormal.x * ywnormal.x) - (ywnormal.y * ywnormal.y) ));\n";
		} else {
			// Only x and y are expanded to -1..1; z is used as sampled. A texel of (0.5, 0.5, 1)
			// therefore gives the undisturbed normal (0, 0, 1).
			fragment += "NORMALMAP=tex( fmp_normal_tex," + n + ").xyz * vec3(2.0,2.0,1.0) - vec3(1.0,1.0,0.0);\n";
		}
		fragment += "NORMALMAP_DEPTH=fmp_normal;\n";
	}
	if (mode_in_use[VisualServer::FIXED_MATERIAL_TEXCOORD_SPHERE]) {
		// Reflects the view direction about the normal and uses the reflection's x and y as
		// coordinates. A surface facing the viewer, with eye_normal (0, 0, -1) and NORMAL (0, 0,
		// 1), reflects to (0, 0, 1) and samples at (0.5, -0.5); v is flipped and runs from 0 to
		// -1.
		fragment += "vec3 eye_normal = normalize(VERTEX);\n";
		fragment += "vec3 ref = (eye_normal - 2.0*dot(NORMAL, eye_normal)*NORMAL);\n";
		fragment += "ref.z+=1.0;\n";
		fragment += "vec2 uv_sphere = ref.xy*vec2(0.5,0.0-0.5)+vec2(0.5,0.0-0.5);\n";
	}
	fragment += "uniform color fmp_diffuse;\n";
	fragment += "color diffuse=fmp_diffuse;\n";
	if (p_key.has(FixedMaterialShaderKey::USE_COLOR_ARRAY))
		fragment += "diffuse*=COLOR;\n";
	if (textured(VisualServer::FIXED_MATERIAL_PARAM_DIFFUSE)) {
		fragment += "uniform texture fmp_diffuse_tex;\n";
		fragment += "diffuse*=tex( fmp_diffuse_tex," + uv(VisualServer::FIXED_MATERIAL_PARAM_DIFFUSE) + ");\n";
	}
	if (textured(VisualServer::FIXED_MATERIAL_PARAM_DETAIL)) {
		fragment += "uniform texture fmp_detail_tex;\n";
		fragment += "uniform float fmp_detail;\n";
		fragment += "color detail=tex( fmp_detail_tex," + uv(VisualServer::FIXED_MATERIAL_PARAM_DETAIL) + ");\n";
		// The detail texture's alpha, scaled by fmp_detail, sets how much of its colour replaces
		// the diffuse: alpha 0.5 with fmp_detail 1 mixes half and half. The diffuse alpha is
		// carried over, so detail never changes transparency.
		fragment += "diffuse=vec4(mix(diffuse.rgb,detail.rgb,detail.a*fmp_detail),diffuse.a);\n";
	}
	// Discarding is nested in the alpha case: DISCARD_ALPHA without USE_ALPHA emits no extra code.
	// With both on, a fragment of alpha 0.49 is dropped and one of 0.5 is kept.
	if (p_key.has(FixedMaterialShaderKey::USE_ALPHA)) {
		fragment += "DIFFUSE_ALPHA=diffuse;\n";
		if (p_key.has(FixedMaterialShaderKey::DISCARD_ALPHA))
			fragment += "DISCARD=diffuse.a<0.5;\n";
	} else {
		fragment += "DIFFUSE=diffuse.rgb;\n";
	}
	fragment += "uniform color fmp_specular;\n";
	fragment += "color specular=fmp_specular;\n";
	if (textured(VisualServer::FIXED_MATERIAL_PARAM_SPECULAR)) {
		fragment += "uniform texture fmp_specular_tex;\n";
		fragment += "specular*=tex( fmp_specular_tex," + uv(VisualServer::FIXED_MATERIAL_PARAM_SPECULAR) + ");\n";
	}
	fragment += "SPECULAR=specular.rgb;\n";
	fragment += "uniform float fmp_specular_exp;\n";
	fragment += "float specular_exp=fmp_specular_exp;\n";
	if (textured(VisualServer::FIXED_MATERIAL_PARAM_SPECULAR_EXP)) {
		fragment += "uniform texture fmp_specular_exp_tex;\n";
		// The red channel scales the exponent, so the default 40 with a texel of 0.5 gives 20.
		fragment += "specular_exp*=tex( fmp_specular_exp_tex," + uv(VisualServer::FIXED_MATERIAL_PARAM_SPECULAR_EXP) + ").r;\n";
	}
	fragment += "SPEC_EXP=specular_exp;\n";
	fragment += "uniform color fmp_emission;\n";
	fragment += "color emission=fmp_emission;\n";
	if (textured(VisualServer::FIXED_MATERIAL_PARAM_EMISSION)) {
		fragment += "uniform texture fmp_emission_tex;\n";
		fragment += "emission*=tex( fmp_emission_tex," + uv(VisualServer::FIXED_MATERIAL_PARAM_EMISSION) + ");\n";
	}
	fragment += "EMISSION=emission.rgb;\n";
	fragment += "uniform float fmp_glow;\n";
	fragment += "float glow=fmp_glow;\n";
	if (textured(VisualServer::FIXED_MATERIAL_PARAM_GLOW)) {
		fragment += "uniform texture fmp_glow_tex;\n";
		fragment += "glow*=tex( fmp_glow_tex," + uv(VisualServer::FIXED_MATERIAL_PARAM_GLOW) + ").r;\n";
	}
	fragment += "GLOW=glow;\n";
	// Unlike the other parameters, the texture here replaces the uniform instead of multiplying
	// it, so the parameter's value has no influence on a textured shader.
	if (textured(VisualServer::FIXED_MATERIAL_PARAM_SHADE_PARAM)) {
		fragment += "uniform texture fmp_shade_param_tex;\n";
		fragment += "SHADE_PARAM=tex( fmp_shade_param_tex," + uv(VisualServer::FIXED_MATERIAL_PARAM_SHADE_PARAM) + ").r;\n";
	} else {
		fragment += "uniform float fmp_shade_param;\n";
		fragment += "SHADE_PARAM=fmp_shade_param;\n";
	}

	// The vertex code declares the exponent under the same uniform name as the fragment code, so
	// one material parameter feeds both stages.
	const String specular_exp = param_uniform_names[VisualServer::FIXED_MATERIAL_PARAM_SPECULAR_EXP];
	String vertex = "uniform float " + specular_exp + ";\n";
	vertex += "SPEC_EXP=" + specular_exp + ";\n";
	if (p_key.has(FixedMaterialShaderKey::USE_POINT_SIZE)) {
		const String point_size = point_size_uniform_name;
		vertex += "uniform float " + point_size + ";\n";
		vertex += "POINT_SIZE=" + point_size + ";\n";
	}

	// Lambert leaves the light code empty; the other models write their own LIGHT. These pieces
	// are joined without line breaks, so each statement has to end in its own semicolon and a line
	// comment inside one would swallow the rest.
	String light;
	switch (p_key.light_shader()) {
		case VisualServer::FIXED_MATERIAL_LIGHT_SHADER_LAMBERT:
			break;
		case VisualServer::FIXED_MATERIAL_LIGHT_SHADER_WRAP:
			// Wrap lighting lets light reach past the terminator. With SHADE_PARAM 0.5, a surface
			// at right angles to the light gets 0.5 / 1.5 = 0.33 instead of 0, and darkness begins
			// at a dot product of -0.5.
			light += "float NdotL = max(0.0,((dot( NORMAL, LIGHT_DIR )+SHADE_PARAM)/(1.0+SHADE_PARAM)));";
			light += "vec3 half_vec = normalize(LIGHT_DIR + EYE_VEC);";
			light += "float eye_light = max(dot(NORMAL, half_vec),0.0);";
			light += "LIGHT = LIGHT_DIFFUSE * DIFFUSE * NdotL;";
			light += "if (NdotL > 0.0) {";
			light += "\tLIGHT+=LIGHT_SPECULAR * SPECULAR * pow( eye_light, SPECULAR_EXP );";
			light += "};";
			break;
		case VisualServer::FIXED_MATERIAL_LIGHT_SHADER_VELVET:
			light += "float NdotL = max(0.0,dot( NORMAL, LIGHT_DIR ));";
			light += "vec3 half_vec = normalize(LIGHT_DIR + EYE_VEC);";
			light += "float eye_light = max(dot(NORMAL, half_vec),0.0);";
			light += "LIGHT = LIGHT_DIFFUSE * DIFFUSE * NdotL;";
			// The rim term grows as the normal turns away from the z axis: 0 when it points along
			// z, the full SHADE_PARAM when it is perpendicular. It is added whatever NdotL is, so
			// it also shows on the unlit side.
			light += "float rim = (1.0-abs(dot(NORMAL,vec3(0,0,1))))*SHADE_PARAM;";
			light += "LIGHT += LIGHT_DIFFUSE * DIFFUSE * rim;";
			light += "if (NdotL > 0.0) {";
			light += "\tLIGHT+=LIGHT_SPECULAR * SPECULAR * pow( eye_light, SPECULAR_EXP );";
			light += "};";
			break;
		case VisualServer::FIXED_MATERIAL_LIGHT_SHADER_TOON:
			light += "float NdotL = dot( NORMAL, LIGHT_DIR );";
			light += "vec3 light_ref = reflect( LIGHT_DIR, NORMAL );";
			light += "float eye_light = clamp( dot( light_ref, vec3(0,0,0)-EYE_VEC), 0.0, 1.0 );";
			// Turns the smooth falloff into a narrow step around SHADE_PARAM. At the default 0 the
			// diffuse light climbs from none to full between dot products of -0.05 and 0.05.
			light += "float NdotL_diffuse = smoothstep( max( SHADE_PARAM-0.05, 0.0-1.0), min( SHADE_PARAM+0.05, 1.0), NdotL );";
			light += "float spec_radius=clamp((1.0-(SPECULAR_EXP/64.0)),0.0,1.0);";
			light += "float NdotL_specular = smoothstep( max( spec_radius-0.05, 0.0), min( spec_radius+0.05, 1.0), eye_light )*max(NdotL,0);";
			light += "LIGHT = NdotL_diffuse * LIGHT_DIFFUSE*DIFFUSE + NdotL_specular * LIGHT_SPECULAR*SPECULAR;";
			break;
	}

	shader_set_code(shader, vertex, fragment, light, 0, 0, 0);
	FixedMaterialShader entry;
	// The caller is the first user. Later calls with this key find the entry and raise the count
	// instead of generating the code again.
	entry.users = 1;
	entry.shader = shader;
	fixed_shader_cache[p_key] = entry;
	return shader;
}

// Gives back one use of a key's shader. With two materials on the same key, the first call only
// lowers the count to 1 and the second frees the shader and drops the entry. An invalid key,
// meaning that no shader was taken, is ignored.
void Rasterizer::_free_shader(const FixedMaterialShaderKey &p_key) {
	if (!p_key.is_valid())
		return;
	Map<FixedMaterialShaderKey, FixedMaterialShader>::Element *E = fixed_shader_cache.find(p_key);
	ERR_FAIL_COND(!E);
	E->get().users--;
	if (E->get().users == 0) {
		// This is the rasterizer's own free, which takes a RID, and not the C library's. It has to
		// come before the erase, because the RID is read from the entry.
		free(E->get().shader);
		fixed_shader_cache.erase(E);
	}
}

// Removes the fixed-material record and its use of a shader, but not the underlying material. A
// RID without a record is passed over silently, so ordinary materials may be given too. The
// argument must not refer to the record's own material field, as it is read again after the record
// is deleted.
void Rasterizer::_free_fixed_material(const RID &p_material) {
	FixedMaterial **E = fixed_material_map.getptr(p_material);
	if (!E)
		return;
	FixedMaterial *fm = *E;
	if (fm->shader_key.is_valid())
		_free_shader(fm->shader_key);
	if (fm->dirty_node.in_list())
		dirty_fixed_materials.remove(&fm->dirty_node);
	memdelete(fm);
	fixed_material_map.erase(p_material);
}

// A plain material without a fixed-material record, so the fixed_material_* calls fail on its RID.
RID Rasterizer::create_default_material() {
	return material_create();
}

// Unshaded and additive, so each layer drawn over a pixel adds (0.1, 0.1, 0.2). Over black, five
// layers reach (0.5, 0.5, 1) and ten reach white, which makes the brightness a measure of
// overdraw. As a fixed material it gets its shader only at the next _update_fixed_materials.
RID Rasterizer::create_overdraw_debug_material() {
	RID rid = fixed_material_create();
	fixed_material_set_parameter(rid, VisualServer::FIXED_MATERIAL_PARAM_SPECULAR, Color(0, 0, 0, 1));
	fixed_material_set_parameter(rid, VisualServer::FIXED_MATERIAL_PARAM_DIFFUSE, Color(0.1, 0.1, 0.2, 1));
	fixed_material_set_parameter(rid, VisualServer::FIXED_MATERIAL_PARAM_EMISSION, Color(0, 0, 0, 1));
	fixed_material_set_flag(rid, VisualServer::FIXED_MATERIAL_FLAG_USE_ALPHA, true);
	material_set_flag(rid, VisualServer::MATERIAL_FLAG_UNSHADED, true);
	material_set_blend_mode(rid, VisualServer::MATERIAL_BLEND_MODE_ADD);
	return rid;
}
