/* Shaders. The texts go to the server and are read back from it; the
 * uniform cache is refilled on every listing. */
#include "scene/resources/shader.h"

#include "servers/visual_server.h"

static const char *PARAM_PREFIX = "shader_param/";

Shader::Shader(Mode p_mode)
    : mode(p_mode) {
	shader = VisualServer::get_singleton()->shader_create(VisualServer::ShaderMode(p_mode));
}

Shader::~Shader() {
	VisualServer::get_singleton()->free(shader);
}

void Shader::set_code(const String &p_vertex, const String &p_fragment, const String &p_light, int p_fragment_ofs, int p_light_ofs) {
	VisualServer::get_singleton()->shader_set_code(shader, p_vertex, p_fragment, p_light, 0, p_fragment_ofs, p_light_ofs);
	params_cache_dirty = true;
	emit_changed();
}

String Shader::get_vertex_code() const {
	return VisualServer::get_singleton()->shader_get_vertex_code(shader);
}

String Shader::get_fragment_code() const {
	return VisualServer::get_singleton()->shader_get_fragment_code(shader);
}

String Shader::get_light_code() const {
	return VisualServer::get_singleton()->shader_get_light_code(shader);
}

void Shader::get_param_list(List<PropertyInfo> *p_params) const {
	List<PropertyInfo> uniforms;
	VisualServer::get_singleton()->shader_get_param_list(shader, &uniforms);

	params_cache.clear();
	params_cache_dirty = false;
	for (const List<PropertyInfo>::Element *E = uniforms.front(); E; E = E->next()) {
		PropertyInfo info = E->get();
		String property = PARAM_PREFIX + info.name;
		params_cache[property] = info.name;
		if (!p_params)
			continue;
		info.name = property;
		if (info.type == Variant::_RID)
			info.type = Variant::OBJECT;
		p_params->push_back(info);
	}
}

StringName Shader::get_param_uniform(const StringName &p_property) const {
	if (params_cache_dirty)
		get_param_list(nullptr);
	const Map<StringName, StringName>::Element *E = params_cache.find(p_property);
	return E ? E->get() : StringName();
}

bool Shader::has_param(const StringName &p_param) const {
	if (params_cache_dirty)
		get_param_list(nullptr);
	return params_cache.has(p_param);
}

void Shader::set_default_texture_param(const StringName &p_param, const Ref<Texture> &p_texture) {
	if (p_texture.is_valid()) {
		default_textures[p_param] = p_texture;
		VisualServer::get_singleton()->shader_set_default_texture_param(shader, p_param, p_texture->get_rid());
	} else {
		default_textures.erase(p_param);
		VisualServer::get_singleton()->shader_set_default_texture_param(shader, p_param, RID());
	}
}

Ref<Texture> Shader::get_default_texture_param(const StringName &p_param) const {
	const Map<StringName, Ref<Texture>>::Element *E = default_textures.find(p_param);
	return E ? E->get() : Ref<Texture>();
}

void Shader::get_default_texture_param_list(List<StringName> *r_params) const {
	for (const Map<StringName, Ref<Texture>>::Element *E = default_textures.front(); E; E = E->next())
		r_params->push_back(E->key());
}

Dictionary Shader::_get_code() {
	String fragment = get_fragment_code();
	String vertex = get_vertex_code();
	String light = get_light_code();

	Dictionary code;
	code["vertex"] = vertex;
	code["fragment"] = fragment;
	code["light"] = light;
	code["vertex_ofs"] = 0;
	code["fragment_ofs"] = 0;
	code["light_ofs"] = 0;
	if (!default_textures.empty()) {
		Array textures;
		for (const Map<StringName, Ref<Texture>>::Element *E = default_textures.front(); E; E = E->next()) {
			textures.push_back(String(E->key()));
			textures.push_back(E->get());
		}
		code["default_tex"] = textures;
	}
	return code;
}

void Shader::_set_code(const Dictionary &p_string) {
	ERR_FAIL_COND(!p_string.has("fragment"));
	ERR_FAIL_COND(!p_string.has("vertex"));
	String light = p_string.has("light") ? String(p_string["light"]) : String();
	set_code(p_string["vertex"], p_string["fragment"], light, 0, 0);

	if (!p_string.has("default_tex"))
		return;
	Array textures = p_string["default_tex"];
	if (textures.size() % 2)
		return;
	for (int i = 0; i < textures.size(); i += 2)
		set_default_texture_param(StringName(String(textures[i])), Ref<Texture>(textures[i + 1]));
}

void Shader::_bind_methods() {
	ObjectTypeDB::bind_method("get_mode", &Shader::get_mode);
	ObjectTypeDB::bind_method("set_code", &Shader::set_code, 0, 0);
	ObjectTypeDB::bind_method("get_vertex_code", &Shader::get_vertex_code);
	ObjectTypeDB::bind_method("get_fragment_code", &Shader::get_fragment_code);
	ObjectTypeDB::bind_method("get_light_code", &Shader::get_light_code);
	ObjectTypeDB::bind_method("set_default_texture_param", &Shader::set_default_texture_param);
	ObjectTypeDB::bind_method("get_default_texture_param:Texture", &Shader::get_default_texture_param);
	ObjectTypeDB::bind_method("has_param", &Shader::has_param);
	ObjectTypeDB::bind_method("_set_code", &Shader::_set_code);
	ObjectTypeDB::bind_method("_get_code", &Shader::_get_code);

	ObjectTypeDB::add_property("Shader", PropertyInfo(Variant::DICTIONARY, "_code", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_code", "_get_code");

	BIND_CONSTANT(MODE_MATERIAL);
	BIND_CONSTANT(MODE_CANVAS_ITEM);
	BIND_CONSTANT(MODE_POST_PROCESS);
}

void MaterialShader::register_custom_data_to_otdb() {
	ObjectTypeDB::add_resource_base_extension("shd", "Shader");
}

void CanvasItemShader::register_custom_data_to_otdb() {
	ObjectTypeDB::add_resource_base_extension("shd", "Shader");
}
