/* Meshes: surfaces added and removed on both sides at once, the arrays read
 * back from the server, and the stored form ("surfaces/N" dictionaries after
 * the morph targets, which a mesh accepts only while it has no surface). */
#include "scene/resources/mesh.h"

static AABB _vertex_box(const DVector<Vector3> &p_vertices) {
	int len = p_vertices.size();
	DVector<Vector3>::Read r = p_vertices.read();
	AABB box(r[0], Vector3());
	for (int i = 1; i < len; i++)
		box.expand_to(r[i]);
	return box;
}

void Mesh::_recompute_aabb() {
	aabb = AABB();
	for (int i = 0; i < surfaces.size(); i++) {
		if (i == 0)
			aabb = surfaces[i].aabb;
		else
			aabb.merge_with(surfaces[i].aabb);
	}
}

void Mesh::_surfaces_changed() {
	triangle_mesh = Ref<TriangleMesh>();
	_recompute_aabb();
	emit_changed();
}

/* ------------------------------------------------------------ morph targets */

void Mesh::add_morph_target(const StringName &p_name) {
	ERR_FAIL_COND(surfaces.size());
	StringName name = p_name;
	for (int count = 2; morph_targets.find(name) != -1; count++)
		name = String(p_name) + " " + itos(count);
	morph_targets.push_back(name);
	VisualServer::get_singleton()->mesh_set_morph_target_count(mesh, morph_targets.size());
}

StringName Mesh::get_morph_target_name(int p_index) const {
	ERR_FAIL_INDEX_V(p_index, morph_targets.size(), StringName());
	return morph_targets[p_index];
}

void Mesh::clear_morph_targets() {
	ERR_FAIL_COND(surfaces.size());
	morph_targets.clear();
}

void Mesh::set_morph_target_mode(MorphTargetMode p_mode) {
	morph_target_mode = p_mode;
	VisualServer::get_singleton()->mesh_set_morph_target_mode(mesh, (VisualServer::MorphTargetMode)p_mode);
}

/* ------------------------------------------------------------ surfaces */

void Mesh::add_surface(PrimitiveType p_primitive, const Array &p_arrays, const Array &p_morph_arrays, bool p_alphasort) {
	ERR_FAIL_COND_TEXT(p_arrays.size() != ARRAY_MAX, "p_arrays.size()!=ARRAY_MAX");
	DVector<Vector3> vertices = p_arrays[ARRAY_VERTEX];
	int len = vertices.size();
	ERR_FAIL_COND_TEXT(len == 0, "len==0");
	// The server refuses such a surface without answering; no record may stand for it.
	ERR_FAIL_INDEX(p_primitive, PRIMITIVE_MAX);

	VisualServer::get_singleton()->mesh_add_surface(mesh, (VisualServer::PrimitiveType)p_primitive, p_arrays, p_morph_arrays, p_alphasort);
	Surface s;
	s.aabb = _vertex_box(vertices);
	s.alphasort = p_alphasort;
	surfaces.push_back(s);
	_surfaces_changed();
}

void Mesh::surface_remove(int p_idx) {
	ERR_FAIL_INDEX(p_idx, surfaces.size());
	VisualServer::get_singleton()->mesh_remove_surface(mesh, p_idx);
	surfaces.remove(p_idx);
	_surfaces_changed();
}

Array Mesh::surface_get_arrays(int p_surface) const {
	ERR_FAIL_INDEX_V(p_surface, surfaces.size(), Array());
	return VisualServer::get_singleton()->mesh_get_surface_arrays(mesh, p_surface);
}

Array Mesh::surface_get_morph_arrays(int p_surface) const {
	ERR_FAIL_INDEX_V(p_surface, surfaces.size(), Array());
	return VisualServer::get_singleton()->mesh_get_surface_morph_arrays(mesh, p_surface);
}

int Mesh::surface_get_array_len(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, surfaces.size(), -1);
	return VisualServer::get_singleton()->mesh_surface_get_array_len(mesh, p_idx);
}

int Mesh::surface_get_array_index_len(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, surfaces.size(), -1);
	return VisualServer::get_singleton()->mesh_surface_get_array_index_len(mesh, p_idx);
}

uint32_t Mesh::surface_get_format(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, surfaces.size(), 0);
	return VisualServer::get_singleton()->mesh_surface_get_format(mesh, p_idx);
}

Mesh::PrimitiveType Mesh::surface_get_primitive_type(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, surfaces.size(), PRIMITIVE_LINES);
	return (PrimitiveType)VisualServer::get_singleton()->mesh_surface_get_primitive_type(mesh, p_idx);
}

void Mesh::surface_set_material(int p_idx, const Ref<Material> &p_material) {
	ERR_FAIL_INDEX(p_idx, surfaces.size());
	Surface &s = surfaces[p_idx];
	if (s.material == p_material)
		return;
	s.material = p_material;
	VisualServer::get_singleton()->mesh_surface_set_material(mesh, p_idx, p_material.is_null() ? RID() : p_material->get_rid(), false);
}

Ref<Material> Mesh::surface_get_material(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, surfaces.size(), Ref<Material>());
	return surfaces[p_idx].material;
}

void Mesh::surface_set_name(int p_idx, const String &p_name) {
	ERR_FAIL_INDEX(p_idx, surfaces.size());
	surfaces[p_idx].name = p_name;
}

String Mesh::surface_get_name(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, surfaces.size(), String());
	return surfaces[p_idx].name;
}

bool Mesh::surface_is_alpha_sorting_enabled(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, surfaces.size(), false);
	return surfaces[p_idx].alphasort;
}

void Mesh::surface_set_custom_aabb(int p_idx, const AABB &p_aabb) {
	ERR_FAIL_INDEX(p_idx, surfaces.size());
	surfaces[p_idx].aabb = p_aabb;
}

void Mesh::set_custom_aabb(const AABB &p_custom) {
	custom_aabb = p_custom;
	VisualServer::get_singleton()->mesh_set_custom_aabb(mesh, custom_aabb);
}

/* ------------------------------------------------------------ stored form */

/* "surface_M/WHAT": M counts surfaces from 1. False when the key has no '/'. */
static bool _surface_key(const String &p_name, int &r_idx, String &r_what) {
	int slash = p_name.find("/");
	if (slash == -1)
		return false;
	r_idx = p_name.substr(8, slash - 8).to_int() - 1;
	r_what = p_name.get_slicec('/', 1);
	return true;
}

bool Mesh::_set(const StringName &p_name, const Variant &p_value) {
	String name = p_name;
	if (name == "morph_target/names") {
		DVector<String> names = p_value;
		for (int i = 0; i < names.size(); i++)
			add_morph_target(names[i]);
		return true;
	}
	if (name == "morph_target/mode") {
		set_morph_target_mode((MorphTargetMode)(int)p_value);
		return true;
	}
	if (name.begins_with("surface_")) {
		int idx;
		String what;
		if (!_surface_key(name, idx, what))
			return false;
		if (what == "material")
			surface_set_material(idx, p_value);
		else if (what == "name")
			surface_set_name(idx, p_value);
		return true;
	}
	if (name == "custom_aabb/custom_aabb") {
		set_custom_aabb(p_value);
		return true;
	}
	if (!name.begins_with("surfaces"))
		return false;

	int idx = name.get_slicec('/', 1).to_int();
	String what = name.get_slicec('/', 2);
	if (idx != surfaces.size())
		return false; // surfaces load in order, each as the next one
	if (what == "custom")
		return false; // the server keeps no custom surface, so no record may stand for one
	Dictionary d = p_value;
	ERR_FAIL_COND_V(!d.has("primitive"), false);
	ERR_FAIL_COND_V(!d.has("arrays"), false);
	ERR_FAIL_COND_V(!d.has("morph_arrays"), false);
	bool alphasort = d.has("alphasort") ? (bool)d["alphasort"] : false;
	add_surface((PrimitiveType)(int)d["primitive"], d["arrays"], d["morph_arrays"], alphasort);
	if (d.has("material"))
		surface_set_material(idx, d["material"]);
	if (d.has("name"))
		surface_set_name(idx, d["name"]);
	return true;
}

bool Mesh::_get(const StringName &p_name, Variant &r_ret) const {
	String name = p_name;
	if (name == "morph_target/names") {
		DVector<String> names;
		for (int i = 0; i < morph_targets.size(); i++)
			names.push_back(morph_targets[i]);
		r_ret = names;
		return true;
	}
	if (name == "morph_target/mode") {
		r_ret = morph_target_mode;
		return true;
	}
	if (name.begins_with("surface_")) {
		int idx;
		String what;
		if (!_surface_key(name, idx, what))
			return false;
		if (what == "material")
			r_ret = surface_get_material(idx);
		else if (what == "name")
			r_ret = surface_get_name(idx);
		return true;
	}
	if (name == "custom_aabb/custom_aabb") {
		r_ret = custom_aabb;
		return true;
	}
	if (!name.begins_with("surfaces"))
		return false;

	int idx = name.get_slicec('/', 1).to_int();
	ERR_FAIL_INDEX_V(idx, surfaces.size(), false);
	Dictionary d;
	d["primitive"] = surface_get_primitive_type(idx);
	d["arrays"] = surface_get_arrays(idx);
	d["morph_arrays"] = surface_get_morph_arrays(idx);
	d["alphasort"] = surface_is_alpha_sorting_enabled(idx);
	Ref<Material> m = surface_get_material(idx);
	if (m.is_valid())
		d["material"] = m;
	String n = surface_get_name(idx);
	if (n != "")
		d["name"] = n;
	r_ret = d;
	return true;
}

void Mesh::_get_property_list(List<PropertyInfo> *p_list) const {
	if (morph_targets.size()) {
		p_list->push_back(PropertyInfo(Variant::STRING_ARRAY, "morph_target/names", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR));
		p_list->push_back(PropertyInfo(Variant::INT, "morph_target/mode", PROPERTY_HINT_ENUM, "Normalized,Relative"));
	}
	for (int i = 0; i < surfaces.size(); i++) {
		String editor_key = "surface_" + itos(i + 1);
		p_list->push_back(PropertyInfo(Variant::DICTIONARY, "surfaces/" + itos(i), PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR));
		p_list->push_back(PropertyInfo(Variant::STRING, editor_key + "/name", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR));
		p_list->push_back(PropertyInfo(Variant::OBJECT, editor_key + "/material", PROPERTY_HINT_RESOURCE_TYPE, "Material", PROPERTY_USAGE_EDITOR));
	}
	p_list->push_back(PropertyInfo(Variant::_AABB, "custom_aabb/custom_aabb"));
}

/* ------------------------------------------------------------ bindings */

void Mesh::register_custom_data_to_otdb() {
	ObjectTypeDB::add_resource_base_extension("msh", "Mesh");
}

void Mesh::_bind_methods() {
	ObjectTypeDB::bind_method("add_morph_target", &Mesh::add_morph_target);
	ObjectTypeDB::bind_method("get_morph_target_count", &Mesh::get_morph_target_count);
	ObjectTypeDB::bind_method("get_morph_target_name", &Mesh::get_morph_target_name);
	ObjectTypeDB::bind_method("clear_morph_targets", &Mesh::clear_morph_targets);
	ObjectTypeDB::bind_method("set_morph_target_mode", &Mesh::set_morph_target_mode);
	ObjectTypeDB::bind_method("get_morph_target_mode", &Mesh::get_morph_target_mode);

	ObjectTypeDB::bind_method("add_surface", &Mesh::add_surface, Array(), false);
	ObjectTypeDB::bind_method("get_surface_count", &Mesh::get_surface_count);
	ObjectTypeDB::bind_method("surface_remove", &Mesh::surface_remove);
	ObjectTypeDB::bind_method("surface_get_array_len", &Mesh::surface_get_array_len);
	ObjectTypeDB::bind_method("surface_get_array_index_len", &Mesh::surface_get_array_index_len);
	ObjectTypeDB::bind_method("surface_get_format", &Mesh::surface_get_format);
	ObjectTypeDB::bind_method("surface_get_primitive_type", &Mesh::surface_get_primitive_type);
	ObjectTypeDB::bind_method("surface_set_material", &Mesh::surface_set_material);
	ObjectTypeDB::bind_method("surface_get_material:Material", &Mesh::surface_get_material);
	ObjectTypeDB::bind_method("surface_set_name", &Mesh::surface_set_name);
	ObjectTypeDB::bind_method("surface_get_name", &Mesh::surface_get_name);
	ObjectTypeDB::bind_method("set_custom_aabb", &Mesh::set_custom_aabb);
	ObjectTypeDB::bind_method("get_custom_aabb", &Mesh::get_custom_aabb);

	BIND_CONSTANT(NO_INDEX_ARRAY);
	BIND_CONSTANT(ARRAY_WEIGHTS_SIZE);
	BIND_CONSTANT(ARRAY_VERTEX);
	BIND_CONSTANT(ARRAY_NORMAL);
	BIND_CONSTANT(ARRAY_TANGENT);
	BIND_CONSTANT(ARRAY_COLOR);
	BIND_CONSTANT(ARRAY_TEX_UV);
	BIND_CONSTANT(ARRAY_TEX_UV2);
	BIND_CONSTANT(ARRAY_BONES);
	BIND_CONSTANT(ARRAY_WEIGHTS);
	BIND_CONSTANT(ARRAY_INDEX);
	BIND_CONSTANT(ARRAY_FORMAT_VERTEX);
	BIND_CONSTANT(ARRAY_FORMAT_NORMAL);
	BIND_CONSTANT(ARRAY_FORMAT_TANGENT);
	BIND_CONSTANT(ARRAY_FORMAT_COLOR);
	BIND_CONSTANT(ARRAY_FORMAT_TEX_UV);
	BIND_CONSTANT(ARRAY_FORMAT_TEX_UV2);
	BIND_CONSTANT(ARRAY_FORMAT_BONES);
	BIND_CONSTANT(ARRAY_FORMAT_WEIGHTS);
	BIND_CONSTANT(ARRAY_FORMAT_INDEX);
	BIND_CONSTANT(PRIMITIVE_POINTS);
	BIND_CONSTANT(PRIMITIVE_LINES);
	BIND_CONSTANT(PRIMITIVE_LINE_STRIP);
	BIND_CONSTANT(PRIMITIVE_LINE_LOOP);
	BIND_CONSTANT(PRIMITIVE_TRIANGLES);
	BIND_CONSTANT(PRIMITIVE_TRIANGLE_STRIP);
	BIND_CONSTANT(PRIMITIVE_TRIANGLE_FAN);
}

Mesh::Mesh() {
	mesh = VisualServer::get_singleton()->mesh_create();
}

Mesh::~Mesh() {
	VisualServer::get_singleton()->free(mesh);
}
