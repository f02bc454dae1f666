/* Materials. Each setter checks, stores locally, then tells the server;
 * index checks compare as unsigned, so negative values are refused too. */
#include "scene/resources/material.h"

#include "servers/visual_server.h"

/* ------------------------------------------------------------------ Material */

Material::Material(const RID &p_material)
    : material(p_material) {
}

// The RID handed to the constructor belongs to this object from then on, and this is its one
// release. A subclass destructor runs before this one, so the server material still exists while
// ShaderMaterial disconnects from its shader and FixedMaterial lets go of its textures.
Material::~Material() {
	VisualServer::get_singleton()->free(material);
}

// The index check has to come first, because p_flag is used straight as a subscript into flags.
// The cast carries the number over unchanged, so Flag and the server's MaterialFlag must number
// the flags alike.
void Material::set_flag(Flag p_flag, bool p_enabled) {
	ERR_FAIL_INDEX(p_flag, FLAG_MAX);
	flags[p_flag] = p_enabled;
	VisualServer::get_singleton()->material_set_flag(material, VisualServer::MaterialFlag(p_flag), p_enabled);
}

// A refused index answers false, the same as a flag that is off.
bool Material::get_flag(Flag p_flag) const {
	ERR_FAIL_INDEX_V(p_flag, FLAG_MAX, false);
	return flags[p_flag];
}

void Material::set_blend_mode(BlendMode p_blend_mode) {
	// The premultiplied mode has no server counterpart for 3D materials.
	ERR_FAIL_INDEX(p_blend_mode, 4);
	// Only 0 to 3 get this far. As no other code writes blend_mode, get_blend_mode never answers
	// BLEND_MODE_PREMULT_ALPHA (4): asking for it leaves the earlier mode in place on both sides.
	blend_mode = p_blend_mode;
	VisualServer::get_singleton()->material_set_blend_mode(material, VisualServer::MaterialBlendMode(p_blend_mode));
}

// Any width is stored and sent as given. The 0.1 to 32 range in _bind_methods is a hint on the
// property and is not applied to callers of this setter.
void Material::set_line_width(float p_width) {
	line_width = p_width;
	VisualServer::get_singleton()->material_set_line_width(material, p_width);
}

void Material::set_depth_draw_mode(DepthDrawMode p_mode) {
	depth_draw_mode = p_mode;
	VisualServer::get_singleton()->material_set_depth_draw_mode(material, VisualServer::MaterialDepthDrawMode(p_mode));
}

// The extension must stay equal to what get_base_extension answers, since both name the file type
// of the same resource.
void Material::register_custom_data_to_otdb() {
	ObjectTypeDB::add_resource_base_extension("mtl", "Material");
}

void Material::_bind_methods() {
	// The add_property calls further down find their setters and getters by these strings, so a
	// name changed here has to change there too.
	ObjectTypeDB::bind_method("set_flag", &Material::set_flag);
	ObjectTypeDB::bind_method("get_flag", &Material::get_flag);
	ObjectTypeDB::bind_method("set_blend_mode", &Material::set_blend_mode);
	ObjectTypeDB::bind_method("get_blend_mode", &Material::get_blend_mode);
	ObjectTypeDB::bind_method("set_line_width", &Material::set_line_width);
	ObjectTypeDB::bind_method("get_line_width", &Material::get_line_width);
	ObjectTypeDB::bind_method("set_depth_draw_mode", &Material::set_depth_draw_mode);
	ObjectTypeDB::bind_method("get_depth_draw_mode", &Material::get_depth_draw_mode);

	// The position of a name is the flag number passed to set_flag and get_flag: i = 4 makes
	// "flags/on_top", which is FLAG_ONTOP. A new flag needs its name at the matching place, and a
	// reordered list would tie names to the wrong flags.
	static const char *flag_names[FLAG_MAX] = { "visible", "double_sided", "invert_faces", "unshaded", "on_top", "lightmap_on_uv2", "colarray_is_srgb" };
	for (int i = 0; i < FLAG_MAX; i++)
		ObjectTypeDB::add_property("Material", PropertyInfo(Variant::BOOL, String("flags/") + flag_names[i]), "set_flag", "get_flag", i);
	ObjectTypeDB::add_property("Material", PropertyInfo(Variant::INT, "params/blend_mode", PROPERTY_HINT_ENUM, "Mix,Add,Sub,PMAlpha"), "set_blend_mode", "get_blend_mode");
	// The choices are listed in the order of DepthDrawMode, because the position of a choice is
	// the number handed to the setter: "Never" is the fourth and stands for 3.
	ObjectTypeDB::add_property("Material", PropertyInfo(Variant::INT, "params/depth_draw", PROPERTY_HINT_ENUM, "Always,Opaque Only,Pre-Pass Alpha,Never"), "set_depth_draw_mode", "get_depth_draw_mode");
	ObjectTypeDB::add_property("Material", PropertyInfo(Variant::REAL, "params/line_width", PROPERTY_HINT_RANGE, "0.1,32.0,0.1"), "set_line_width", "get_line_width");

	BIND_CONSTANT(FLAG_VISIBLE);
	BIND_CONSTANT(FLAG_DOUBLE_SIDED);
	BIND_CONSTANT(FLAG_INVERT_FACES);
	BIND_CONSTANT(FLAG_UNSHADED);
	BIND_CONSTANT(FLAG_ONTOP);
	BIND_CONSTANT(FLAG_LIGHTMAP_ON_UV2);
	BIND_CONSTANT(FLAG_COLOR_ARRAY_SRGB);
	BIND_CONSTANT(FLAG_MAX);
	BIND_CONSTANT(DEPTH_DRAW_ALWAYS);
	BIND_CONSTANT(DEPTH_DRAW_OPAQUE_ONLY);
	BIND_CONSTANT(DEPTH_DRAW_OPAQUE_PRE_PASS_ALPHA);
	BIND_CONSTANT(DEPTH_DRAW_NEVER);
	BIND_CONSTANT(BLEND_MODE_MIX);
	BIND_CONSTANT(BLEND_MODE_ADD);
	BIND_CONSTANT(BLEND_MODE_SUB);
	BIND_CONSTANT(BLEND_MODE_MUL);
	BIND_CONSTANT(BLEND_MODE_PREMULT_ALPHA);
}

/* ------------------------------------------------------------- FixedMaterial */

FixedMaterial::FixedMaterial()
    : Material(VisualServer::get_singleton()->fixed_material_create()) {
	// These defaults go into the local copy without a server call. They have to agree with the
	// values the server gives a new fixed material, or get_parameter would report something other
	// than what is drawn.
	param[PARAM_DIFFUSE] = Color(1, 1, 1, 1);
	param[PARAM_DETAIL] = 1.0;
	param[PARAM_SPECULAR] = Color(0, 0, 0, 1);
	param[PARAM_EMISSION] = Color(0, 0, 0, 1);
	param[PARAM_SPECULAR_EXP] = 40;
	param[PARAM_GLOW] = 0;
	param[PARAM_NORMAL] = 1;
	param[PARAM_SHADE_PARAM] = 0.5;
	// The array has no initialiser in the class, and set_texcoord_mode compares against it before
	// writing, so each slot needs a value before the first call.
	for (int i = 0; i < PARAM_MAX; i++)
		texture_texcoord[i] = TEXCOORD_UV;
	// This one goes through the setter, unlike the parameters above, because it departs from the
	// default in Material's flags array (false) and the server has to hear of it.
	set_flag(FLAG_COLOR_ARRAY_SRGB, true);
}

// The texture references and values are dropped here, before the base destructor frees the server
// material that was using them.
FixedMaterial::~FixedMaterial() {
	for (int i = 0; i < PARAM_MAX; i++) {
		texture_param[i].unref();
		param[i] = Variant();
	}
}

void FixedMaterial::set_parameter(Parameter p_parameter, const Variant &p_value) {
	ERR_FAIL_INDEX(p_parameter, PARAM_MAX);
	// The three colour parameters take a COLOR and nothing else; the other five take an INT or a
	// REAL. A Color given for PARAM_GLOW or a number given for PARAM_DIFFUSE is refused, and both
	// the copy and the server keep the old value.
	bool colour = p_parameter == PARAM_DIFFUSE || p_parameter == PARAM_SPECULAR || p_parameter == PARAM_EMISSION;
	if (colour ? p_value.get_type() != Variant::COLOR : p_value.get_type() != Variant::INT && p_value.get_type() != Variant::REAL)
		ERR_FAIL();
	param[p_parameter] = p_value;
	VisualServer::get_singleton()->fixed_material_set_param(server_material(), VisualServer::FixedMaterialParam(p_parameter), p_value);
}

// A refused index answers a nil Variant, which no accepted parameter can hold, so a caller can
// tell the two apart.
Variant FixedMaterial::get_parameter(Parameter p_parameter) const {
	ERR_FAIL_INDEX_V(p_parameter, PARAM_MAX, Variant());
	return param[p_parameter];
}

void FixedMaterial::set_texture(Parameter p_parameter, const Ref<Texture> &p_texture) {
	ERR_FAIL_INDEX(p_parameter, PARAM_MAX);
	texture_param[p_parameter] = p_texture;
	// A null texture is a valid argument: it is sent as an empty RID, which takes the texture off
	// the slot.
	RID rid = p_texture.is_valid() ? p_texture->get_rid() : RID();
	VisualServer::get_singleton()->fixed_material_set_texture(server_material(), VisualServer::FixedMaterialParam(p_parameter), rid);
}

Ref<Texture> FixedMaterial::get_texture(Parameter p_parameter) const {
	ERR_FAIL_INDEX_V(p_parameter, PARAM_MAX, Ref<Texture>());
	return texture_param[p_parameter];
}

void FixedMaterial::set_texcoord_mode(Parameter p_parameter, TexCoordMode p_mode) {
	ERR_FAIL_INDEX(p_parameter, PARAM_MAX);
	ERR_FAIL_INDEX(p_mode, 4);
	// An unchanged mode sends nothing. On a new material each slot already holds TEXCOORD_UV, so
	// setting that mode first makes no server call.
	if (p_mode == texture_texcoord[p_parameter])
		return;
	texture_texcoord[p_parameter] = p_mode;
	VisualServer::get_singleton()->fixed_material_set_texcoord_mode(server_material(), VisualServer::FixedMaterialParam(p_parameter), VisualServer::FixedMaterialTexCoordMode(p_mode));
}

FixedMaterial::TexCoordMode FixedMaterial::get_texcoord_mode(Parameter p_parameter) const {
	ERR_FAIL_INDEX_V(p_parameter, PARAM_MAX, TEXCOORD_UV);
	return texture_texcoord[p_parameter];
}

void FixedMaterial::set_fixed_flag(FixedFlag p_flag, bool p_enabled) {
	// The 5 is the length of fixed_flags, which is FixedMaterial's own FLAG_MAX; a new FixedFlag
	// means raising this bound and the one in get_fixed_flag.
	ERR_FAIL_INDEX(p_flag, 5);
	fixed_flags[p_flag] = p_enabled;
	VisualServer::get_singleton()->fixed_material_set_flag(server_material(), VisualServer::FixedMaterialFlags(p_flag), p_enabled);
}

bool FixedMaterial::get_fixed_flag(FixedFlag p_flag) const {
	ERR_FAIL_INDEX_V(p_flag, 5, false);
	return fixed_flags[p_flag];
}

void FixedMaterial::set_uv_transform(const Transform &p_transform) {
	uv_transform = p_transform;
	VisualServer::get_singleton()->fixed_material_set_uv_transform(server_material(), p_transform);
}

void FixedMaterial::set_light_shader(LightShader p_shader) {
	light_shader = p_shader;
	VisualServer::get_singleton()->fixed_material_set_light_shader(server_material(), VisualServer::FixedMaterialLightShader(p_shader));
}

void FixedMaterial::set_point_size(float p_size) {
	// Zero passes; a negative size such as -1 is refused before either side changes.
	ERR_FAIL_COND_SQUEEZED(p_size < 0);
	point_size = p_size;
	VisualServer::get_singleton()->fixed_material_set_point_size(server_material(), p_size);
}

void FixedMaterial::_bind_methods() {
	ObjectTypeDB::bind_method("set_parameter", &FixedMaterial::set_parameter);
	ObjectTypeDB::bind_method("get_parameter", &FixedMaterial::get_parameter);
	ObjectTypeDB::bind_method("set_texture", &FixedMaterial::set_texture);
	// The part after the colon tells the binding the type of the result; the method's name is what
	// stands before it.
	ObjectTypeDB::bind_method("get_texture:Texture", &FixedMaterial::get_texture);
	ObjectTypeDB::bind_method("set_texcoord_mode", &FixedMaterial::set_texcoord_mode);
	ObjectTypeDB::bind_method("get_texcoord_mode", &FixedMaterial::get_texcoord_mode);
	ObjectTypeDB::bind_method("set_fixed_flag", &FixedMaterial::set_fixed_flag);
	ObjectTypeDB::bind_method("get_fixed_flag", &FixedMaterial::get_fixed_flag);
	ObjectTypeDB::bind_method("set_uv_transform", &FixedMaterial::set_uv_transform);
	ObjectTypeDB::bind_method("get_uv_transform", &FixedMaterial::get_uv_transform);
	ObjectTypeDB::bind_method("set_light_shader", &FixedMaterial::set_light_shader);
	ObjectTypeDB::bind_method("get_light_shader", &FixedMaterial::get_light_shader);
	ObjectTypeDB::bind_method("set_point_size", &FixedMaterial::set_point_size);
	ObjectTypeDB::bind_method("get_point_size", &FixedMaterial::get_point_size);

	// Inside this class FLAG_MAX is FixedMaterial's 5, which hides the 7 of Material. As with the
	// base flags, the position of a name is the flag number, so i = 3 makes
	// "fixed_flags/discard_alpha" for FLAG_DISCARD_ALPHA.
	static const char *fixed_flag_names[FLAG_MAX] = { "use_alpha", "use_color_array", "use_point_size", "discard_alpha", "use_xy_normalmap" };
	for (int i = 0; i < FLAG_MAX; i++)
		ObjectTypeDB::add_property("FixedMaterial", PropertyInfo(Variant::BOOL, String("fixed_flags/") + fixed_flag_names[i]), "set_fixed_flag", "get_fixed_flag", i);

	struct ParamProperty {
		Variant::Type type;
		const char *name;
		PropertyHint hint;
		const char *hint_string;
		int index; // -1 for the light shader and point size, set on their own
	};
	// The rows are in the order the properties are to be listed, not in enum order, so each row
	// carries its Parameter number itself.
	static const ParamProperty params[] = {
		{ Variant::COLOR, "params/diffuse", PROPERTY_HINT_NONE, "", PARAM_DIFFUSE },
		{ Variant::COLOR, "params/specular", PROPERTY_HINT_COLOR_NO_ALPHA, "", PARAM_SPECULAR },
		{ Variant::COLOR, "params/emission", PROPERTY_HINT_COLOR_NO_ALPHA, "", PARAM_EMISSION },
		{ Variant::REAL, "params/specular_exp", PROPERTY_HINT_RANGE, "1,64,0.01", PARAM_SPECULAR_EXP },
		{ Variant::REAL, "params/detail_mix", PROPERTY_HINT_RANGE, "0,1,0.01", PARAM_DETAIL },
		{ Variant::REAL, "params/normal_depth", PROPERTY_HINT_RANGE, "-4,4,0.01", PARAM_NORMAL },
		{ Variant::INT, "params/shader", PROPERTY_HINT_ENUM, "Lambert,Wrap,Velvet,Toon", -1 },
		{ Variant::REAL, "params/shader_param", PROPERTY_HINT_RANGE, "0,1,0.01", PARAM_SHADE_PARAM },
		{ Variant::REAL, "params/glow", PROPERTY_HINT_RANGE, "0,8,0.01", PARAM_GLOW },
		{ Variant::REAL, "params/point_size", PROPERTY_HINT_RANGE, "0,1024,1", -1 },
	};
	// A row with an index goes through set_parameter with that number. A row with -1 is told apart
	// by type alone: INT means the light shader, anything else the point size. A further -1 row
	// would therefore need a new way to choose.
	for (const ParamProperty &p : params) {
		PropertyInfo info(p.type, p.name, p.hint, p.hint_string);
		if (p.index >= 0)
			ObjectTypeDB::add_property("FixedMaterial", info, "set_parameter", "get_parameter", p.index);
		else if (p.type == Variant::INT)
			ObjectTypeDB::add_property("FixedMaterial", info, "set_light_shader", "get_light_shader");
		else
			ObjectTypeDB::add_property("FixedMaterial", info, "set_point_size", "get_point_size");
	}
	ObjectTypeDB::add_property("FixedMaterial", PropertyInfo(Variant::TRANSFORM, "uv_xform"), "set_uv_transform", "get_uv_transform");

	// The names must follow the order of Parameter, because i is passed on as the parameter. For i
	// = 4 the loop makes "textures/specular_exp" for the texture and "textures/specular_exp_tc"
	// for its texcoord mode.
	static const char *param_names[PARAM_MAX] = { "diffuse", "detail", "specular", "emission", "specular_exp", "glow", "normal", "shade_param" };
	for (int i = 0; i < PARAM_MAX; i++) {
		String texture = String("textures/") + param_names[i];
		ObjectTypeDB::add_property("FixedMaterial", PropertyInfo(Variant::OBJECT, texture, PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_texture", "get_texture", i);
		ObjectTypeDB::add_property("FixedMaterial", PropertyInfo(Variant::INT, texture + "_tc", PROPERTY_HINT_ENUM, "UV,UV Xform,UV2,Sphere"), "set_texcoord_mode", "get_texcoord_mode", i);
	}

	BIND_CONSTANT(PARAM_DIFFUSE);
	BIND_CONSTANT(PARAM_DETAIL);
	BIND_CONSTANT(PARAM_SPECULAR);
	BIND_CONSTANT(PARAM_EMISSION);
	BIND_CONSTANT(PARAM_SPECULAR_EXP);
	BIND_CONSTANT(PARAM_GLOW);
	BIND_CONSTANT(PARAM_NORMAL);
	BIND_CONSTANT(PARAM_SHADE_PARAM);
	BIND_CONSTANT(PARAM_MAX);
	BIND_CONSTANT(TEXCOORD_UV);
	BIND_CONSTANT(TEXCOORD_UV_TRANSFORM);
	BIND_CONSTANT(TEXCOORD_UV2);
	BIND_CONSTANT(TEXCOORD_SPHERE);
	BIND_CONSTANT(FLAG_USE_ALPHA);
	BIND_CONSTANT(FLAG_USE_COLOR_ARRAY);
	BIND_CONSTANT(FLAG_USE_POINT_SIZE);
	BIND_CONSTANT(FLAG_DISCARD_ALPHA);
	BIND_CONSTANT(LIGHT_SHADER_LAMBERT);
	BIND_CONSTANT(LIGHT_SHADER_WRAP);
	BIND_CONSTANT(LIGHT_SHADER_VELVET);
	BIND_CONSTANT(LIGHT_SHADER_TOON);
}

/* ------------------------------------------------------------ ShaderMaterial */

ShaderMaterial::ShaderMaterial()
    : Material(VisualServer::get_singleton()->material_create()) {
}

// The connection exists just as long as shader is held, so one valid reference means one
// connection to undo.
ShaderMaterial::~ShaderMaterial() {
	// The shader may outlive this material: it must not call back into it.
	if (shader.is_valid())
		shader->disconnect("changed", this, "_shader_changed");
}

void ShaderMaterial::set_shader(const Ref<Shader> &p_shader) {
	// A null shader passes, as the mode is looked at only when there is one; that is how a shader
	// is taken off. A shader of another mode is refused before the disconnect, so the old one
	// stays connected and in use.
	ERR_FAIL_COND_TEXT(p_shader.is_valid() && p_shader->get_mode() != Shader::MODE_MATERIAL, "p_shader.is_valid() && p_shader->get_mode()!=Shader::MODE_MATERIAL");
	// The old shader has to be disconnected while shader still refers to it. Setting the same
	// shader again also works out: it is disconnected here and connected once more below, leaving
	// one connection. The values in params are not touched, so they outlast a change of shader.
	if (shader.is_valid())
		shader->disconnect("changed", this, "_shader_changed");
	shader = p_shader;
	VisualServer::get_singleton()->material_set_shader(server_material(), shader.is_valid() ? shader->get_rid() : RID());
	if (shader.is_valid())
		shader->connect("changed", this, "_shader_changed");
}

/* A nil value is no value: the server forgets it too. */
void ShaderMaterial::_keep_param(const StringName &p_uniform, const Variant &p_value) {
	// A uniform has at most one entry, since one is added only after the search finds none.
	// Setting a = 1, b = 2, then a = 3 leaves a: 3, b: 2, with a still in first place.
	for (int i = 0; i < params.size(); i++) {
		if (params[i].uniform != p_uniform)
			continue;
		if (p_value.get_type() == Variant::NIL)
			params.remove(i);
		else
			params[i].value = p_value;
		// Leaving at once matters after a removal, which has shifted the later entries down and
		// shortened the list the loop walks.
		return;
	}
	// Forgetting a value that was never kept adds nothing, so no entry ever holds nil and
	// _get_property_list can rely on each having a real type.
	if (p_value.get_type() != Variant::NIL)
		params.push_back({ p_uniform, p_value });
}

// The pointer goes into params itself and holds only until the list next changes, so use it before
// any further _keep_param.
auto ShaderMaterial::_find_param(const StringName &p_uniform) const -> const Param * {
	for (int i = 0; i < params.size(); i++) {
		if (params[i].uniform == p_uniform)
			return &params[i];
	}
	return nullptr;
}

// The name is not checked against the shader. The value is kept here so it can be stored again,
// and sent to the server, nil included.
void ShaderMaterial::set_shader_param(const StringName &p_param, const Variant &p_value) {
	_keep_param(p_param, p_value);
	VisualServer::get_singleton()->material_set_param(server_material(), p_param, p_value);
}

Variant ShaderMaterial::get_shader_param(const StringName &p_param) const {
	return VisualServer::get_singleton()->material_get_param(server_material(), p_param);
}

bool ShaderMaterial::_set(const StringName &p_name, const Variant &p_value) {
	if (p_name == "shader/shader") {
		// An object of another class, like no object at all, ends up as a null reference and takes
		// the shader off.
		Object *object = p_value;
		set_shader(Ref<Shader>(object ? object->cast_to<Shader>() : nullptr));
		return true;
	}
	// A uniform the shader does not list (or a value loaded before any
	// shader) is kept all the same, under its stored name.
	StringName uniform = shader.is_valid() ? shader->get_param_uniform(p_name) : StringName();
	// The shader's own naming has first say; the prefixes are tried only when it does not know the
	// name. "shader_param/tint" is cut after its 13 characters and "param/tint" after its 6, both
	// giving tint. The short prefix is understood only here, not in _get.
	if (uniform == StringName()) {
		String name = p_name;
		if (name.begins_with("shader_param/"))
			uniform = name.substr(13, name.length());
		else if (name.begins_with("param/"))
			uniform = name.substr(6, name.length());
	}
	// A name in none of these forms is not this class's property, and false says so.
	if (uniform == StringName())
		return false;
	set_shader_param(uniform, p_value);
	return true;
}

bool ShaderMaterial::_get(const StringName &p_name, Variant &r_ret) const {
	if (p_name == "shader/shader") {
		r_ret = shader;
		return true;
	}
	// A uniform the shader lists is read from the server; any other is looked up among the kept
	// values. A name that is in neither place answers false.
	StringName uniform = shader.is_valid() ? shader->get_param_uniform(p_name) : StringName();
	if (uniform == StringName()) {
		String name = p_name;
		if (!name.begins_with("shader_param/"))
			return false;
		const Param *kept = _find_param(name.substr(13, name.length()));
		if (!kept)
			return false;
		r_ret = kept->value;
		return true;
	}
	r_ret = VisualServer::get_singleton()->material_get_param(server_material(), uniform);
	return true;
}

void ShaderMaterial::_get_property_list(List<PropertyInfo> *p_list) const {
	p_list->push_back(PropertyInfo(Variant::OBJECT, "shader/shader", PROPERTY_HINT_RESOURCE_TYPE, "MaterialShader,MaterialShaderGraph"));
	if (shader.is_valid())
		shader->get_param_list(p_list);
	// Then the kept values the shader does not list, as their values' types.
	for (int i = 0; i < params.size(); i++) {
		String name = "shader_param/" + String(params[i].uniform);
		// The shader's own list has already named this one, so adding it again would show the
		// property twice.
		if (shader.is_valid() && shader->get_param_uniform(name) != StringName())
			continue;
		const Variant &value = params[i].value;
		if (value.get_type() == Variant::OBJECT)
			p_list->push_back(PropertyInfo(Variant::OBJECT, name, PROPERTY_HINT_RESOURCE_TYPE, "Resource"));
		else
			p_list->push_back(PropertyInfo(value.get_type(), name));
	}
}

void ShaderMaterial::get_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const {
	String function = p_function;
	if ((function == "get_shader_param" || function == "set_shader_param") && p_idx == 0 && shader.is_valid()) {
		// This local list hides the member params: the options are the uniforms the shader lists,
		// not the values kept here.
		List<PropertyInfo> params;
		shader->get_param_list(&params);
		// The prefix is taken off and quotes are put on, so "shader_param/tint" is offered as a
		// string literal holding tint, ready to stand as the first argument.
		for (const List<PropertyInfo>::Element *E = params.front(); E; E = E->next())
			r_options->push_back("\"" + E->get().name.replace_first("shader_param/", "") + "\"");
	}
	Material::get_argument_options(p_function, p_idx, r_options);
}

void ShaderMaterial::_bind_methods() {
	ObjectTypeDB::bind_method("set_shader", &ShaderMaterial::set_shader);
	ObjectTypeDB::bind_method("get_shader:Shader", &ShaderMaterial::get_shader);
	ObjectTypeDB::bind_method("set_shader_param", &ShaderMaterial::set_shader_param);
	ObjectTypeDB::bind_method("get_shader_param:Variant", &ShaderMaterial::get_shader_param);
	// The handler does nothing, but set_shader connects to it by name, so it has to be bound.
	ObjectTypeDB::bind_method("_shader_changed", &ShaderMaterial::_shader_changed);
}
