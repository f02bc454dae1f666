/* Shaders and the ".shd" loader. The texts go to the server and are read
 * back from it; the uniform cache is refilled on every listing; the loader
 * reads line by line and builds nothing but the two code texts. */
#include "scene/resources/shader.h"

#include "core/os/file_access.h"
#include "servers/visual_server.h"

// Turns a uniform name into the property name a material exposes: "tint" becomes
// "shader_param/tint". get_param_list builds the cache keys with it, so look-ups must carry the
// prefix too.
static const char *PARAM_PREFIX = "shader_param/";

Shader::Shader(Mode p_mode)
    : mode(p_mode) {
	// The mode reaches the server by its number, so Mode and VisualServer::ShaderMode have to
	// count alike.
	shader = VisualServer::get_singleton()->shader_create(VisualServer::ShaderMode(p_mode));
}

Shader::~Shader() {
	VisualServer::get_singleton()->free(shader);
}

void Shader::set_code(const String &p_vertex, const String &p_fragment, const String &p_light, int p_fragment_ofs, int p_light_ofs) {
	VisualServer::get_singleton()->shader_set_code(shader, p_vertex, p_fragment, p_light, 0, p_fragment_ofs, p_light_ofs);
	// Set before the signal: a listener that answers it by calling has_param or get_param_uniform
	// then gets the uniforms of the new code instead of the old cache.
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

	// Cleared first, or uniforms that the new code no longer has would stay findable.
	params_cache.clear();
	params_cache_dirty = false;
	for (const List<PropertyInfo>::Element *E = uniforms.front(); E; E = E->next()) {
		PropertyInfo info = E->get();
		String property = PARAM_PREFIX + info.name;
		params_cache[property] = info.name;
		// has_param and get_param_uniform pass null: they want the cache filled and no list built.
		if (!p_params)
			continue;
		info.name = property;
		// A uniform the server types as an RID is listed as an object property; the other types
		// pass unchanged.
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

// The look-up key is the prefixed property name: "shader_param/tint" can be found, a bare "tint"
// is not a key.
bool Shader::has_param(const StringName &p_param) const {
	if (params_cache_dirty)
		get_param_list(nullptr);
	return params_cache.has(p_param);
}

void Shader::set_default_texture_param(const StringName &p_param, const Ref<Texture> &p_texture) {
	// The Ref kept here holds the texture alive while the server is given its RID. Map and server
	// are changed together so that they agree; an invalid Ref removes the entry from both.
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
	// Written as a flat list of name, texture, name, texture. The key is left out when there are
	// none, which _set_code accepts.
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

// Restores what _get_code wrote. The vertex and fragment texts are required and the light text may
// be absent. The stored offsets are not read: zeros go to set_code instead.
void Shader::_set_code(const Dictionary &p_string) {
	ERR_FAIL_COND(!p_string.has("fragment"));
	ERR_FAIL_COND(!p_string.has("vertex"));
	String light = p_string.has("light") ? String(p_string["light"]) : String();
	set_code(p_string["vertex"], p_string["fragment"], light, 0, 0);

	if (!p_string.has("default_tex"))
		return;
	Array textures = p_string["default_tex"];
	// An odd count cannot be split into pairs of name and texture, so the textures are skipped
	// while the code set above stays.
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

/* ---------------------------------------------------------------- the loader */

namespace {

/* The texture a "tex(...)" argument names, loaded relative to the shader's
 * folder. A file from outside the project loads it as a texture only, and
 * may not climb out of its own folder with "..". */
bool load_param_texture(const String &p_argument, const String &p_base_dir, bool p_restricted) {
	if (p_argument.is_abs_path()) {
		if (!p_restricted)
			return Ref<Texture>(ResourceLoader::load(p_argument)).is_valid();
		return Ref<Texture>(ResourceLoader::load(p_argument, "Texture")).is_valid();
	}
	String path = p_base_dir.ends_with("/") ? p_base_dir + p_argument : p_base_dir + "/" + p_argument;
	if (!p_restricted)
		return Ref<Texture>(ResourceLoader::load(path)).is_valid();

	// Depth below the shader's folder, part by part: "a/../b.png" goes 1, 0, 1 and passes, while
	// "a/../../b.png" reaches -1 and is refused before anything is loaded. The test sits inside
	// the loop because a later folder name could bring the total back up.
	int depth = 0;
	Vector<String> parts = p_argument.replace("\\", "/").split("/");
	for (int i = 0; i < parts.size(); i++) {
		if (parts[i] == "..")
			depth--;
		else if (parts[i] != "" && parts[i] != ".")
			depth++;
		if (depth < 0)
			return false;
	}
	return Ref<Texture>(ResourceLoader::load(path, "Texture")).is_valid();
}

/* Whether one line of the "[params]" section (stripped, comment cut) has a
 * value of one of the known forms. */
bool check_param_line(const String &p_line, const String &p_base_dir, bool p_restricted) {
	int eq = p_line.find("=");
	if (eq == -1)
		return false;
	String value = p_line.substr(eq + 1, p_line.length()).strip_edges();
	if (value == "")
		return false;
	if (value == "true" || value == "false" || value.is_valid_float() || value.is_valid_html_color())
		return true;

	int open = value.find("(");
	if (open == -1)
		return false;
	// For "vec3(1,2,3)" open is 4 and close is 10, so the argument is the 5 characters between
	// them. With no ")" close is -1 and the test below refuses the line.
	int close = value.find_last(")");
	if (close < open)
		return false;
	String type = value.substr(0, open);
	String argument = value.substr(open + 1, close - open - 1).strip_edges();
	if (type == "tex")
		return argument == "" || load_param_texture(argument, p_base_dir, p_restricted);
	if (type == "vec3")
		return argument == "" || argument.split(",").size() == 3;
	if (type == "xform")
		return argument == "" || argument.split(",").size() == 12;
	return false;
}

} // namespace

RES ResourceFormatLoaderShader::load(const String &p_path, const String &p_original_path, Error *r_error) {
	(void)p_original_path;
	// The error is set ahead of each stage, so an early return leaves the fitting one behind:
	// cannot open, then corrupt, and OK once the shader is built.
	if (r_error)
		*r_error = ERR_FILE_CANT_OPEN;
	Error err;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	ERR_FAIL_COND_V(err, RES());
	if (r_error)
		*r_error = ERR_FILE_CORRUPT;

	enum Section {
		SECTION_NONE,
		SECTION_PARAMS,
		SECTION_VERTEX,
		SECTION_FRAGMENT,
	};

	String base_dir = p_path.get_base_dir();
	bool restricted = ResourceLoader::is_load_restricted();
	Section section = SECTION_NONE;
	String vertex_code, fragment_code;
	bool failed = false;

	while (!failed && !f->eof_reached()) {
		String line = f->get_line();
		if (section == SECTION_NONE || section == SECTION_PARAMS) {
			line = line.strip_edges();
			// A semicolon starts a comment in these sections, while in the code sections it is
			// kept as part of the code. Cutting after the strip can leave a trailing space, which
			// is why a header is stripped again below.
			int comment = line.find(";");
			if (comment != -1)
				line = line.substr(0, comment);
			vertex_code += "\n";
			fragment_code += "\n";
			if (line == "")
				continue;
		} else if (section == SECTION_VERTEX) {
			// The fragment text keeps pace while vertex code is read; without this its line
			// numbers would fall short by the length of the vertex section.
			fragment_code += "\n";
		}

		// Code lines are not stripped, so in a code section a bracket opens a header in the first
		// column and an indented one is taken as code.
		if (line.begins_with("[")) {
			String header = line.strip_edges();
			// Sections may be left out but not go back: "[params]" has to be the first header, and
			// "[vertex]" cannot follow "[fragment]".
			if (header == "[params]" && section == SECTION_NONE)
				section = SECTION_PARAMS;
			else if (header == "[vertex]" && (section == SECTION_NONE || section == SECTION_PARAMS))
				section = SECTION_VERTEX;
			else if (header == "[fragment]")
				section = SECTION_FRAGMENT;
			else
				failed = true;
			continue;
		}

		switch (section) {
			case SECTION_PARAMS: failed = !check_param_line(line, base_dir, restricted); break;
			case SECTION_VERTEX: vertex_code += line + "\n"; break;
			case SECTION_FRAGMENT: fragment_code += line + "\n"; break;
			case SECTION_NONE: break;
		}
	}

	// Closed before the failure check, so the file is released when its text is refused as well.
	f->close();
	memdelete(f);
	if (failed)
		ERR_FAIL_V(RES());
	Ref<Shader> shader = memnew(Shader);
	shader->set_code(vertex_code, fragment_code, String(), 0, 0);
	if (r_error)
		*r_error = OK;
	return shader;
}

void ResourceFormatLoaderShader::get_recognized_extensions(List<String> *p_extensions) const {
	ObjectTypeDB::get_extensions_for_type("Shader", p_extensions);
}

bool ResourceFormatLoaderShader::handles_type(const String &p_type) const {
	return ObjectTypeDB::is_type(p_type, "Shader");
}

// Judged by the extension alone, in any letter case; the file is not opened.
String ResourceFormatLoaderShader::get_resource_type(const String &p_path) const {
	return p_path.extension().to_lower() == "shd" ? "Shader" : "";
}
