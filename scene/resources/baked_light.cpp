/* The baked light's server mirror, its lightmap list and its bindings.
 * Lightmap sizes from scripts and files become integers only through the
 * saturating conversion; the editor entries "lightmaps/N/gen_size" and
 * "lightmaps/N/texture" are never saved (the "lightmaps" array is). */
#include "scene/resources/baked_light.h"

#include "core/math/real_to_int.h"
#include "core/object_type_db.h"

// Keeps this resource and its counterpart in the rendering server in step. The octrees, the light
// data and the realtime values live in the server alone and are read back from there; mode and
// format are also kept here and answered from here. The lightmap list is edited here and sent anew
// as a whole by _update_lightmaps after each change. Values arrive in two ways: through the
// properties tabled in _bind_methods, and through the "lightmaps/N/..." names that _set and _get
// take apart. The server object lives from the constructor to the destructor, so the methods
// between can rely on its RID.
void BakedLight::set_mode(Mode p_mode) {
	mode = p_mode;
	// The cast carries the number over unchanged, so both enums must number their modes alike.
	VisualServer::get_singleton()->baked_light_set_mode(baked_light, VisualServer::BakedLightMode(p_mode));
}

BakedLight::Mode BakedLight::get_mode() const {
	return mode;
}

void BakedLight::set_octree(const DVector<uint8_t> &p_octree) {
	VisualServer::get_singleton()->baked_light_set_octree(baked_light, p_octree);
}

DVector<uint8_t> BakedLight::get_octree() const {
	return VisualServer::get_singleton()->baked_light_get_octree(baked_light);
}

void BakedLight::set_light(const DVector<uint8_t> &p_light) {
	// The size of this data follows from the octree's header, so the octree has to be set first.
	VisualServer::get_singleton()->baked_light_set_light(baked_light, p_light);
}

DVector<uint8_t> BakedLight::get_light() const {
	return VisualServer::get_singleton()->baked_light_get_light(baked_light);
}

void BakedLight::set_sampler_octree(const DVector<int> &p_sampler_octree) {
	VisualServer::get_singleton()->baked_light_set_sampler_octree(baked_light, p_sampler_octree);
}

DVector<int> BakedLight::get_sampler_octree() const {
	return VisualServer::get_singleton()->baked_light_get_sampler_octree(baked_light);
}

/* ------------------------------------------------------------ lightmaps */

void BakedLight::_update_lightmaps() {
	VisualServer *vs = VisualServer::get_singleton();
	// The server's list is rebuilt from nothing, which spares working out what changed. A method
	// that touches the list must end with this call, or the server goes on using the former
	// textures.
	vs->baked_light_clear_lightmaps(baked_light);
	for (int i = 0; i < lightmaps.size(); i++) {
		const Ref<Texture> &texture = lightmaps[i].texture;
		// The position in the list serves as the lightmap's id. An entry without a texture still
		// sends an empty RID, so that the ids of the entries after it do not move. Sizes are not
		// sent.
		vs->baked_light_add_lightmap(baked_light, texture.is_valid() ? texture->get_rid() : RID(), i);
	}
}

static void set_gen_size(int &r_width, int &r_height, const Size2 &p_size) {
	// A plain cast of a float beyond the int range is undefined in C++; saturating pins it to the
	// nearest limit instead. A width of 512.0 simply becomes 512.
	r_width = real_to_int32_saturate(p_size.width);
	r_height = real_to_int32_saturate(p_size.height);
}

// A null texture is accepted and the entry keeps its place, which lets the size and the texture
// arrive one after the other. Equal textures are not merged.
void BakedLight::add_lightmap(const Ref<Texture> &p_texture, Size2 p_gen_size) {
	LightMap lm;
	set_gen_size(lm.width, lm.height, p_gen_size);
	lm.texture = p_texture;
	lightmaps.push_back(lm);
	_update_lightmaps();
}

void BakedLight::set_lightmap_gen_size(int p_idx, const Size2 &p_size) {
	ERR_FAIL_INDEX(p_idx, lightmaps.size());
	set_gen_size(lightmaps[p_idx].width, lightmaps[p_idx].height, p_size);
	_update_lightmaps();
}

Size2 BakedLight::get_lightmap_gen_size(int p_idx) const {
	// A bad index answers a zero size, the same as an entry whose size was never set;
	// get_lightmaps_count tells the two apart.
	ERR_FAIL_INDEX_V(p_idx, lightmaps.size(), Size2());
	return Size2(lightmaps[p_idx].width, lightmaps[p_idx].height);
}

void BakedLight::set_lightmap_texture(int p_idx, const Ref<Texture> &p_texture) {
	ERR_FAIL_INDEX(p_idx, lightmaps.size());
	lightmaps[p_idx].texture = p_texture;
	_update_lightmaps();
}

Ref<Texture> BakedLight::get_lightmap_texture(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, lightmaps.size(), Ref<Texture>());
	return lightmaps[p_idx].texture;
}

void BakedLight::erase_lightmap(int p_idx) {
	ERR_FAIL_INDEX(p_idx, lightmaps.size());
	// Later entries move down by one, and so do their ids in the server: with three lightmaps,
	// erasing 0 turns 1 and 2 into 0 and 1.
	lightmaps.remove(p_idx);
	_update_lightmaps();
}

int BakedLight::get_lightmaps_count() const {
	return lightmaps.size();
}

void BakedLight::clear_lightmaps() {
	lightmaps.clear();
	_update_lightmaps();
}

void BakedLight::_set_lightmap_data(Array p_array) {
	// The array replaces the list rather than adding to it, so an empty array leaves no lightmaps.
	lightmaps.clear();
	// The array alternates size and texture, and the bound i + 1 keeps the second read of a pair
	// inside it. Five elements give the pairs at 0 and 2; at 4 the test 5 < 5 fails and the loop
	// ends.
	for (int i = 0; i + 1 < p_array.size(); i += 2) {
		LightMap lm;
		set_gen_size(lm.width, lm.height, p_array[i]);
		lm.texture = p_array[i + 1];
		// Entries are pushed directly instead of through add_lightmap, which would send the whole
		// growing list to the server once per entry.
		lightmaps.push_back(lm);
	}
	// Comes before the check below, which returns early: the complete pairs must reach the server
	// even when the array has an odd length.
	_update_lightmaps();
	// A last size without its texture is left out, and said so.
	ERR_FAIL_COND(p_array.size() % 2 != 0);
}

Array BakedLight::_get_lightmap_data() const {
	Array ret;
	// Two elements per lightmap, in the order _set_lightmap_data reads: entry 1 has its size at 2
	// and its texture at 3. Both methods must change together, as saved files hold this layout.
	ret.resize(lightmaps.size() * 2);
	for (int i = 0; i < lightmaps.size(); i++) {
		ret[i * 2 + 0] = Vector2(lightmaps[i].width, lightmaps[i].height);
		ret[i * 2 + 1] = lightmaps[i].texture.get_ref_ptr();
	}
	return ret;
}

/* ------------------------------------------------------------ settings */

void BakedLight::set_bake_flag(BakeFlags p_flag, bool p_enable) {
	// Guards the fixed flags array against a number from a script. BAKE_MAX is bound as a constant
	// too, but it is the count and is refused here.
	ERR_FAIL_INDEX(p_flag, BAKE_MAX);
	flags[p_flag] = p_enable;
}

bool BakedLight::get_bake_flag(BakeFlags p_flag) const {
	ERR_FAIL_INDEX_V(p_flag, BAKE_MAX, false);
	return flags[p_flag];
}

void BakedLight::set_realtime_color_enabled(bool p_enabled) {
	VisualServer::get_singleton()->baked_light_set_realtime_color_enabled(baked_light, p_enabled);
}

bool BakedLight::get_realtime_color_enabled() const {
	return VisualServer::get_singleton()->baked_light_get_realtime_color_enabled(baked_light);
}

void BakedLight::set_realtime_color(const Color &p_color) {
	VisualServer::get_singleton()->baked_light_set_realtime_color(baked_light, p_color);
}

Color BakedLight::get_realtime_color() const {
	return VisualServer::get_singleton()->baked_light_get_realtime_color(baked_light);
}

void BakedLight::set_realtime_energy(float p_energy) {
	VisualServer::get_singleton()->baked_light_set_realtime_energy(baked_light, p_energy);
}

float BakedLight::get_realtime_energy() const {
	return VisualServer::get_singleton()->baked_light_get_realtime_energy(baked_light);
}

void BakedLight::set_format(Format p_format) {
	format = p_format;
	// The server learns of the format only through this multiplier: 8 for FORMAT_HDR8 and 1 for
	// the others. The format itself is kept here for get_format.
	VisualServer::get_singleton()->baked_light_set_lightmap_multiplier(baked_light, format == FORMAT_HDR8 ? 8.0 : 1.0);
}

BakedLight::Format BakedLight::get_format() const {
	return format;
}

/* ------------------------------------------------------------ editor entries */

bool BakedLight::_set(const StringName &p_name, const Variant &p_value) {
	String name = p_name;
	// The prefix is deliberately checked loosely, since the slice count below sorts out the rest;
	// false leaves a name to the other properties.
	if (!name.begins_with("lightmap"))
		return false;
	// "lightmaps/0/texture" has three parts and is handled here. The bound properties "lightmaps"
	// and "lightmap/use_only_uv2" share the prefix but have one and two parts, so they must fall
	// through.
	if (name.get_slice_count("/") < 3)
		return false;
	int idx = name.get_slice("/", 1).to_int();
	String what = name.get_slice("/", 2);
	ERR_FAIL_COND_SQUEEZED_V(idx < 0, false);
	// An index equal to the size is let through, as it means the spare entry: with two lightmaps,
	// 0 and 1 change an entry, 2 appends one and 3 is refused.
	ERR_FAIL_COND_SQUEEZED_V(idx > lightmaps.size(), false);

	// At most one of these is filled, according to the last part of the name; the other stays
	// empty, and the branches below tell by that which one was given.
	Ref<Texture> texture;
	Size2 size;
	if (what == "texture")
		texture = p_value;
	else if (what == "gen_size")
		size = p_value;

	if (idx == lightmaps.size()) {
		// A blank value written to the spare entry adds nothing, so the list does not grow when an
		// editor writes back what it read there. A texture set on the spare entry creates it with
		// size 0 x 0, and the size can follow under the same index.
		if (texture.is_valid() || size != Size2())
			add_lightmap(texture, size);
	} else if (texture.is_valid())
		set_lightmap_texture(idx, texture);
	else if (size != Size2())
		set_lightmap_gen_size(idx, size);
	return true;
}

bool BakedLight::_get(const StringName &p_name, Variant &r_ret) const {
	String name = p_name;
	if (!name.begins_with("lightmap"))
		return false;
	// The same tests as in _set, so that both methods claim the same names and leave the bound
	// properties to their own getters.
	if (name.get_slice_count("/") < 3)
		return false;
	int idx = name.get_slice("/", 1).to_int();
	String what = name.get_slice("/", 2);
	ERR_FAIL_COND_SQUEEZED_V(idx < 0, false);
	ERR_FAIL_COND_SQUEEZED_V(idx > lightmaps.size(), false);

	if (what == "texture") {
		// The spare entry has no element behind it, so its index is tested before the list is
		// read; it shows an empty texture, and an empty size below.
		r_ret = idx == lightmaps.size() ? RefPtr() : lightmaps[idx].texture.get_ref_ptr();
		return true;
	}
	if (what == "gen_size") {
		r_ret = idx == lightmaps.size() ? Size2() : Size2(lightmaps[idx].width, lightmaps[idx].height);
		return true;
	}
	// An unknown last part is not answered, so the name counts as not found here.
	return false;
}

void BakedLight::_get_property_list(List<PropertyInfo> *p_list) const {
	// One entry past the end, for the editor to add a lightmap with.
	for (int i = 0; i <= lightmaps.size(); i++) {
		// With two lightmaps this lists N = 0, 1 and 2. The editor-only usage keeps these entries
		// out of saved files, where they would repeat the "lightmaps" array.
		p_list->push_back(PropertyInfo(Variant::VECTOR2, "lightmaps/" + itos(i) + "/gen_size", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR));
		p_list->push_back(PropertyInfo(Variant::OBJECT, "lightmaps/" + itos(i) + "/texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture", PROPERTY_USAGE_EDITOR));
	}
}

/* ------------------------------------------------------------ bindings */

void BakedLight::_bind_methods() {
	ObjectTypeDB::bind_method("set_mode", &BakedLight::set_mode);
	ObjectTypeDB::bind_method("get_mode", &BakedLight::get_mode);
	ObjectTypeDB::bind_method("set_octree", &BakedLight::set_octree);
	ObjectTypeDB::bind_method("get_octree", &BakedLight::get_octree);
	ObjectTypeDB::bind_method("set_light", &BakedLight::set_light);
	ObjectTypeDB::bind_method("get_light", &BakedLight::get_light);
	ObjectTypeDB::bind_method("set_sampler_octree", &BakedLight::set_sampler_octree);
	ObjectTypeDB::bind_method("get_sampler_octree", &BakedLight::get_sampler_octree);
	// Of the lightmap methods, scripts get only add, erase, clear and the array pair below; a
	// single entry is changed through its "lightmaps/N/..." names.
	ObjectTypeDB::bind_method("add_lightmap", &BakedLight::add_lightmap);
	ObjectTypeDB::bind_method("erase_lightmap", &BakedLight::erase_lightmap);
	ObjectTypeDB::bind_method("clear_lightmaps", &BakedLight::clear_lightmaps);
	// Bound despite the underscore because the "lightmaps" property names its setter and getter by
	// these strings, and the table further down depends on them.
	ObjectTypeDB::bind_method("_set_lightmap_data", &BakedLight::_set_lightmap_data);
	ObjectTypeDB::bind_method("_get_lightmap_data", &BakedLight::_get_lightmap_data);
	ObjectTypeDB::bind_method("set_cell_subdivision", &BakedLight::set_cell_subdivision);
	ObjectTypeDB::bind_method("get_cell_subdivision", &BakedLight::get_cell_subdivision);
	ObjectTypeDB::bind_method("set_initial_lattice_subdiv", &BakedLight::set_initial_lattice_subdiv);
	ObjectTypeDB::bind_method("get_initial_lattice_subdiv", &BakedLight::get_initial_lattice_subdiv);
	ObjectTypeDB::bind_method("set_plot_size", &BakedLight::set_plot_size);
	ObjectTypeDB::bind_method("get_plot_size", &BakedLight::get_plot_size);
	ObjectTypeDB::bind_method("set_bounces", &BakedLight::set_bounces);
	ObjectTypeDB::bind_method("get_bounces", &BakedLight::get_bounces);
	ObjectTypeDB::bind_method("set_cell_extra_margin", &BakedLight::set_cell_extra_margin);
	ObjectTypeDB::bind_method("get_cell_extra_margin", &BakedLight::get_cell_extra_margin);
	ObjectTypeDB::bind_method("set_edge_damp", &BakedLight::set_edge_damp);
	ObjectTypeDB::bind_method("get_edge_damp", &BakedLight::get_edge_damp);
	ObjectTypeDB::bind_method("set_normal_damp", &BakedLight::set_normal_damp);
	ObjectTypeDB::bind_method("get_normal_damp", &BakedLight::get_normal_damp);
	ObjectTypeDB::bind_method("set_tint", &BakedLight::set_tint);
	ObjectTypeDB::bind_method("get_tint", &BakedLight::get_tint);
	ObjectTypeDB::bind_method("set_saturation", &BakedLight::set_saturation);
	ObjectTypeDB::bind_method("get_saturation", &BakedLight::get_saturation);
	ObjectTypeDB::bind_method("set_ao_radius", &BakedLight::set_ao_radius);
	ObjectTypeDB::bind_method("get_ao_radius", &BakedLight::get_ao_radius);
	ObjectTypeDB::bind_method("set_ao_strength", &BakedLight::set_ao_strength);
	ObjectTypeDB::bind_method("get_ao_strength", &BakedLight::get_ao_strength);
	ObjectTypeDB::bind_method("set_realtime_color_enabled", &BakedLight::set_realtime_color_enabled);
	ObjectTypeDB::bind_method("get_realtime_color_enabled", &BakedLight::get_realtime_color_enabled);
	ObjectTypeDB::bind_method("set_realtime_color", &BakedLight::set_realtime_color);
	ObjectTypeDB::bind_method("get_realtime_color", &BakedLight::get_realtime_color);
	ObjectTypeDB::bind_method("set_realtime_energy", &BakedLight::set_realtime_energy);
	ObjectTypeDB::bind_method("get_realtime_energy", &BakedLight::get_realtime_energy);
	ObjectTypeDB::bind_method("set_format", &BakedLight::set_format);
	ObjectTypeDB::bind_method("get_format", &BakedLight::get_format);
	ObjectTypeDB::bind_method("set_transfer_lightmaps_only_to_uv2", &BakedLight::set_transfer_lightmaps_only_to_uv2);
	ObjectTypeDB::bind_method("get_transfer_lightmaps_only_to_uv2", &BakedLight::get_transfer_lightmaps_only_to_uv2);
	ObjectTypeDB::bind_method("set_energy_multiplier", &BakedLight::set_energy_multiplier);
	ObjectTypeDB::bind_method("get_energy_multiplier", &BakedLight::get_energy_multiplier);
	ObjectTypeDB::bind_method("set_gamma_adjust", &BakedLight::set_gamma_adjust);
	ObjectTypeDB::bind_method("get_gamma_adjust", &BakedLight::get_gamma_adjust);
	// One pair serves all five "baking_flags/..." properties, each of which supplies its flag
	// through the index column of the table.
	ObjectTypeDB::bind_method("set_bake_flag", &BakedLight::set_bake_flag);
	ObjectTypeDB::bind_method("get_bake_flag", &BakedLight::get_bake_flag);

	// One property per row. The setter and getter are names, not pointers, so each has to match a
	// bind_method call above letter for letter.
	struct Row {
		Variant::Type type;
		const char *name;
		PropertyHint hint;
		const char *hint_string;
		const char *setter;
		const char *getter;
		// The first argument handed to the setter and getter, or -1 for a pair that takes none:
		// BAKE_SPECULAR here turns a write into set_bake_flag(BAKE_SPECULAR, value).
		int index;
		int usage;
	};
	// D rows are saved and shown in the inspector; N rows are saved but not shown, which suits the
	// bulk arrays.
	const int D = PROPERTY_USAGE_DEFAULT, N = PROPERTY_USAGE_NOEDITOR;
	const PropertyHint NONE = PROPERTY_HINT_NONE, RANGE = PROPERTY_HINT_RANGE;
	// The order of the property list and of saved files: "octree" comes
	// before "light", whose size the octree's header gives.
	const Row rows[] = {
		{ Variant::INT, "mode/mode", PROPERTY_HINT_ENUM, "Octree,Lightmaps", "set_mode", "get_mode", -1, D },
		{ Variant::INT, "baking/format", PROPERTY_HINT_ENUM, "RGB,HDR8,HDR16", "set_format", "get_format", -1, D },
		{ Variant::INT, "baking/cell_subdiv", RANGE, "4,14,1", "set_cell_subdivision", "get_cell_subdivision", -1, D },
		{ Variant::INT, "baking/lattice_subdiv", RANGE, "1,5,1", "set_initial_lattice_subdiv", "get_initial_lattice_subdiv", -1, D },
		{ Variant::INT, "baking/light_bounces", RANGE, "0,3,1", "set_bounces", "get_bounces", -1, D },
		{ Variant::REAL, "baking/plot_size", RANGE, "1.0,16.0,0.01", "set_plot_size", "get_plot_size", -1, D },
		{ Variant::REAL, "baking/energy_mult", RANGE, "0.01,4096.0,0.01", "set_energy_multiplier", "get_energy_multiplier", -1, D },
		{ Variant::REAL, "baking/gamma_adjust", PROPERTY_HINT_EXP_EASING, "", "set_gamma_adjust", "get_gamma_adjust", -1, D },
		{ Variant::REAL, "baking/saturation", RANGE, "0,8,0.01", "set_saturation", "get_saturation", -1, D },
		{ Variant::BOOL, "baking_flags/diffuse", NONE, "", "set_bake_flag", "get_bake_flag", BAKE_DIFFUSE, D },
		{ Variant::BOOL, "baking_flags/specular", NONE, "", "set_bake_flag", "get_bake_flag", BAKE_SPECULAR, D },
		{ Variant::BOOL, "baking_flags/translucent", NONE, "", "set_bake_flag", "get_bake_flag", BAKE_TRANSLUCENT, D },
		{ Variant::BOOL, "baking_flags/conserve_energy", NONE, "", "set_bake_flag", "get_bake_flag", BAKE_CONSERVE_ENERGY, D },
		{ Variant::BOOL, "baking_flags/linear_color", NONE, "", "set_bake_flag", "get_bake_flag", BAKE_LINEAR_COLOR, D },
		{ Variant::BOOL, "lightmap/use_only_uv2", NONE, "", "set_transfer_lightmaps_only_to_uv2", "get_transfer_lightmaps_only_to_uv2", -1, D },
		{ Variant::RAW_ARRAY, "octree", NONE, "", "set_octree", "get_octree", -1, N },
		{ Variant::RAW_ARRAY, "light", NONE, "", "set_light", "get_light", -1, N },
		{ Variant::INT_ARRAY, "sampler_octree", NONE, "", "set_sampler_octree", "get_sampler_octree", -1, N },
		{ Variant::ARRAY, "lightmaps", NONE, "", "_set_lightmap_data", "_get_lightmap_data", -1, N },
		{ Variant::REAL, "advanced/cell_margin", RANGE, "0.01,0.8,0.01", "set_cell_extra_margin", "get_cell_extra_margin", -1, D },
		{ Variant::REAL, "advanced/edge_damp", RANGE, "0.0,8.0,0.1", "set_edge_damp", "get_edge_damp", -1, D },
		{ Variant::REAL, "advanced/normal_damp", RANGE, "0.0,1.0,0.01", "set_normal_damp", "get_normal_damp", -1, D },
		{ Variant::REAL, "advanced/light_tint", RANGE, "0.0,1.0,0.01", "set_tint", "get_tint", -1, D },
		{ Variant::REAL, "advanced/ao_radius", RANGE, "0.0,16.0,0.01", "set_ao_radius", "get_ao_radius", -1, D },
		{ Variant::REAL, "advanced/ao_strength", RANGE, "0.0,1.0,0.01", "set_ao_strength", "get_ao_strength", -1, D },
		{ Variant::BOOL, "realtime/enabled", NONE, "", "set_realtime_color_enabled", "get_realtime_color_enabled", -1, D },
		{ Variant::COLOR, "realtime/color", PROPERTY_HINT_COLOR_NO_ALPHA, "", "set_realtime_color", "get_realtime_color", -1, D },
		{ Variant::REAL, "realtime/energy", RANGE, "0.01,4096.0,0.01", "set_realtime_energy", "get_realtime_energy", -1, D },
	};
	// Registers the rows from top to bottom, so moving a row moves its property in saved files as
	// well.
	for (const Row &r : rows)
		ObjectTypeDB::add_property("BakedLight", PropertyInfo(r.type, r.name, r.hint, r.hint_string, r.usage), r.setter, r.getter, r.index);

	// Scripts can use these names for set_mode and set_bake_flag. The formats get no constants, so
	// set_format takes a plain number from a script.
	BIND_CONSTANT(MODE_OCTREE);
	BIND_CONSTANT(MODE_LIGHTMAPS);

	// BAKE_LINEAR_COLOR has no constant: "baking_flags/linear_color" reaches it.
	BIND_CONSTANT(BAKE_DIFFUSE);
	BIND_CONSTANT(BAKE_SPECULAR);
	BIND_CONSTANT(BAKE_TRANSLUCENT);
	BIND_CONSTANT(BAKE_CONSERVE_ENERGY);
	BIND_CONSTANT(BAKE_MAX);
}

/* ------------------------------------------------------------ life cycle */

BakedLight::BakedLight() {
	// The server's new baked light already is in mode 0 with multiplier 1,
	// which the defaults above match: nothing else is sent.
	baked_light = VisualServer::get_singleton()->baked_light_create();
}

BakedLight::~BakedLight() {
	// The RID is a bare handle that nothing else here releases; without this call the server would
	// keep the baked light. The textures are let go by their own references.
	VisualServer::get_singleton()->free(baked_light);
}
