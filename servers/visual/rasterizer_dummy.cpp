/* The resource store of the headless rasterizer. Every operation on a record
 * looks its RID up in the record's table first and reports a miss under the
 * record's name; getters then answer their default. A failed check changes
 * nothing. Materials set as owned on a surface or particles record are freed
 * when another material replaces them, never with the record. */
#include "servers/visual/rasterizer_dummy.h"

#include "core/math/math_funcs.h"

/* Textures. */

RID RasterizerDummy::texture_create() {
	// The record starts with the defaults of Texture and can be looked up at once, before
	// texture_allocate() gives it a size. The table holds the pointer until free() or the
	// destructor deletes it.
	return texture_owner.make_rid(memnew(Texture));
}

// Reserves no pixel memory: the size is only noted for texture_get_width() and
// texture_get_height(). The flags are taken whole here, the cube map bit included, unlike in
// texture_set_flags().
void RasterizerDummy::texture_allocate(RID p_texture, int p_width, int p_height, Image::Format p_format, uint32_t p_flags) {
	Texture *texture = texture_owner.get(p_texture);
	ERR_FAIL_COND(!texture);
	texture->width = p_width;
	texture->height = p_height;
	texture->format = p_format;
	texture->flags = p_flags;
}

void RasterizerDummy::texture_set_data(RID p_texture, const Image &p_image, VisualServer::CubeMapSide p_cube_side) {
	Texture *texture = texture_owner.get(p_texture);
	ERR_FAIL_COND(!texture);
	// The six slots are the sides of a cube map; a plain texture uses one of them. The check keeps
	// a bad side from writing outside the image array.
	ERR_FAIL_INDEX(p_cube_side, 6);
	// Only the format has to agree. An image of another format is reported and the one already
	// stored stays; the size is not compared with that of the texture.
	ERR_FAIL_COND(texture->format != p_image.get_format());
	texture->image[p_cube_side] = p_image;
}

// Answers what texture_set_data() stored for that side. A side that was never set still holds the
// empty Image it was built with, and that is no error.
Image RasterizerDummy::texture_get_data(RID p_texture, VisualServer::CubeMapSide p_cube_side) const {
	const Texture *texture = texture_owner.get(p_texture);
	ERR_FAIL_COND_V(!texture, Image());
	ERR_FAIL_INDEX_V(p_cube_side, 6, Image());
	return texture->image[p_cube_side];
}

// A texture allocated with the cube map bit and then given p_flags 0 still reads back with that
// bit set, while all its other flags are cleared.
void RasterizerDummy::texture_set_flags(RID p_texture, uint32_t p_flags) {
	Texture *texture = texture_owner.get(p_texture);
	ERR_FAIL_COND(!texture);
	// Whether a texture is a cube map is fixed when it is allocated.
	texture->flags = p_flags | (texture->flags & VisualServer::TEXTURE_FLAG_CUBEMAP);
}

uint32_t RasterizerDummy::texture_get_flags(RID p_texture) const {
	const Texture *texture = texture_owner.get(p_texture);
	ERR_FAIL_COND_V(!texture, 0);
	return texture->flags;
}

Image::Format RasterizerDummy::texture_get_format(RID p_texture) const {
	const Texture *texture = texture_owner.get(p_texture);
	// The answer for an unknown texture is also a format that a real one can have, so only the
	// error report tells the two apart. The zero of the size getters works the same way.
	ERR_FAIL_COND_V(!texture, Image::FORMAT_GRAYSCALE);
	return texture->format;
}

int RasterizerDummy::texture_get_width(RID p_texture) const {
	const Texture *texture = texture_owner.get(p_texture);
	ERR_FAIL_COND_V(!texture, 0);
	return texture->width;
}

int RasterizerDummy::texture_get_height(RID p_texture) const {
	const Texture *texture = texture_owner.get(p_texture);
	ERR_FAIL_COND_V(!texture, 0);
	return texture->height;
}

// Looks at neither the format nor the pixels: a known texture answers false too. The lookup is
// there only to report a bad RID.
bool RasterizerDummy::texture_has_alpha(RID p_texture) const {
	const Texture *texture = texture_owner.get(p_texture);
	ERR_FAIL_COND_V(!texture, 0);
	return false;
}

void RasterizerDummy::texture_set_size_override(RID p_texture, int p_width, int p_height) {
	Texture *texture = texture_owner.get(p_texture);
	ERR_FAIL_COND(!texture);
	// Accepts 1 to 4096 for both sides; 0 and 4097 are reported. The values are checked and then
	// dropped, so texture_get_width() goes on answering the allocated size.
	ERR_FAIL_COND_TEXT(p_width <= 0 || p_width > 4096, "p_width<=0 || p_width>4096");
	ERR_FAIL_COND_TEXT(p_height <= 0 || p_height > 4096, "p_height<=0 || p_height>4096");
}

// Reload hooks and paths are not kept. texture_get_path() therefore answers an empty string
// whatever was set, and none of the three looks the RID up or reports it.
void RasterizerDummy::texture_set_reload_hook(RID, uint32_t, const StringName &) const {}
void RasterizerDummy::texture_set_path(RID, const String &) {}
String RasterizerDummy::texture_get_path(RID) const {
	return String();
}
// Leaves the caller's list as it was passed in, so a usage listing shows no textures here even
// when some exist.
void RasterizerDummy::texture_debug_usage(List<VisualServer::TextureInfo> *) {}
void RasterizerDummy::texture_set_shrink_all_x2_on_set_data(bool) {}

/* Shaders. */

RID RasterizerDummy::shader_create(VisualServer::ShaderMode p_mode) {
	return shader_owner.make_rid(memnew(Shader(p_mode)));
}

void RasterizerDummy::shader_set_mode(RID p_shader, VisualServer::ShaderMode p_mode) {
	// Three modes exist. The check comes before the lookup, so when both the mode and the RID are
	// bad it is the mode that gets reported.
	ERR_FAIL_INDEX(p_mode, 3);
	Shader *shader = shader_owner.get(p_shader);
	ERR_FAIL_COND(!shader);
	shader->mode = p_mode;
}

VisualServer::ShaderMode RasterizerDummy::shader_get_mode(RID p_shader) const {
	const Shader *shader = shader_owner.get(p_shader);
	ERR_FAIL_COND_V(!shader, VisualServer::SHADER_MATERIAL);
	return shader->mode;
}

// Stores the texts without compiling them, so mistakes in shader code go unnoticed here. The three
// offsets have no use without a compiler and are left unnamed.
void RasterizerDummy::shader_set_code(RID p_shader, const String &p_vertex, const String &p_fragment, const String &p_light, int, int, int) {
	Shader *shader = shader_owner.get(p_shader);
	ERR_FAIL_COND(!shader);
	shader->vertex_code = p_vertex;
	shader->fragment_code = p_fragment;
	shader->light_code = p_light;
}

String RasterizerDummy::shader_get_fragment_code(RID p_shader) const {
	const Shader *shader = shader_owner.get(p_shader);
	ERR_FAIL_COND_V(!shader, String());
	return shader->fragment_code;
}

String RasterizerDummy::shader_get_vertex_code(RID p_shader) const {
	const Shader *shader = shader_owner.get(p_shader);
	ERR_FAIL_COND_V(!shader, String());
	return shader->vertex_code;
}

String RasterizerDummy::shader_get_light_code(RID p_shader) const {
	const Shader *shader = shader_owner.get(p_shader);
	ERR_FAIL_COND_V(!shader, String());
	return shader->light_code;
}

// Reports an unknown shader but never touches the list. As no code is compiled, no parameters are
// known, and the caller sees an empty answer.
void RasterizerDummy::shader_get_param_list(RID p_shader, List<PropertyInfo> *) const {
	const Shader *shader = shader_owner.get(p_shader);
	ERR_FAIL_COND(!shader);
}

// Default textures are not kept, so the matching getter answers an invalid RID whatever was set.
// shader_get_default_param() likewise answers NIL.
void RasterizerDummy::shader_set_default_texture_param(RID, const StringName &, RID) {}
RID RasterizerDummy::shader_get_default_texture_param(RID, const StringName &) const {
	return RID();
}
Variant RasterizerDummy::shader_get_default_param(RID, const StringName &) {
	return Variant();
}

/* Materials. */

RID RasterizerDummy::material_create() {
	return material_owner.make_rid(memnew(Material));
}

// Keeps the RID only. The material does not own its shader: freeing the material leaves the shader
// alive, and an invalid RID simply takes the shader away.
void RasterizerDummy::material_set_shader(RID p_material, RID p_shader) {
	Material *material = material_owner.get(p_material);
	ERR_FAIL_COND(!material);
	material->shader = p_shader;
}

RID RasterizerDummy::material_get_shader(RID p_material) const {
	const Material *material = material_owner.get(p_material);
	ERR_FAIL_COND_V(!material, RID());
	return material->shader;
}

void RasterizerDummy::material_set_param(RID p_material, const StringName &p_param, const Variant &p_value) {
	Material *material = material_owner.get(p_material);
	ERR_FAIL_COND(!material);
	// NIL means remove. Storing it instead would leave an entry in the map that
	// material_get_param() could not tell from a missing one, and the map would grow with dead
	// names.
	if (p_value.get_type() == Variant::NIL)
		material->shader_params.erase(p_param);
	else
		material->shader_params[p_param] = p_value;
}

Variant RasterizerDummy::material_get_param(RID p_material, const StringName &p_param) const {
	const Material *material = material_owner.get(p_material);
	ERR_FAIL_COND_V(!material, Variant());
	const Map<StringName, Variant>::Element *E = material->shader_params.find(p_param);
	// A parameter that was never set is no error: it answers NIL without a report, unlike an
	// unknown material.
	return E ? E->get() : Variant();
}

void RasterizerDummy::material_set_flag(RID p_material, VisualServer::MaterialFlag p_flag, bool p_enabled) {
	Material *material = material_owner.get(p_material);
	ERR_FAIL_COND(!material);
	// The flag is used as an array index on the next line, so MATERIAL_FLAG_MAX itself has to be
	// refused along with anything above it or below zero.
	ERR_FAIL_INDEX(p_flag, VisualServer::MATERIAL_FLAG_MAX);
	material->flags[p_flag] = p_enabled;
}

bool RasterizerDummy::material_get_flag(RID p_material, VisualServer::MaterialFlag p_flag) const {
	const Material *material = material_owner.get(p_material);
	ERR_FAIL_COND_V(!material, false);
	ERR_FAIL_INDEX_V(p_flag, VisualServer::MATERIAL_FLAG_MAX, false);
	return material->flags[p_flag];
}

void RasterizerDummy::material_set_depth_draw_mode(RID p_material, VisualServer::MaterialDepthDrawMode p_mode) {
	Material *material = material_owner.get(p_material);
	ERR_FAIL_COND(!material);
	material->depth_draw_mode = p_mode;
}

VisualServer::MaterialDepthDrawMode RasterizerDummy::material_get_depth_draw_mode(RID p_material) const {
	const Material *material = material_owner.get(p_material);
	ERR_FAIL_COND_V(!material, VisualServer::MATERIAL_DEPTH_DRAW_ALWAYS);
	return material->depth_draw_mode;
}

void RasterizerDummy::material_set_blend_mode(RID p_material, VisualServer::MaterialBlendMode p_mode) {
	Material *material = material_owner.get(p_material);
	ERR_FAIL_COND(!material);
	material->blend_mode = p_mode;
}

VisualServer::MaterialBlendMode RasterizerDummy::material_get_blend_mode(RID p_material) const {
	const Material *material = material_owner.get(p_material);
	ERR_FAIL_COND_V(!material, VisualServer::MATERIAL_BLEND_MODE_ADD);
	return material->blend_mode;
}

// Any width is accepted, zero and negative ones included, and read back unchanged; nothing is
// drawn with it here.
void RasterizerDummy::material_set_line_width(RID p_material, float p_line_width) {
	Material *material = material_owner.get(p_material);
	ERR_FAIL_COND(!material);
	material->line_width = p_line_width;
}

float RasterizerDummy::material_get_line_width(RID p_material) const {
	const Material *material = material_owner.get(p_material);
	ERR_FAIL_COND_V(!material, 0);
	return material->line_width;
}

/* Meshes. */

RID RasterizerDummy::mesh_create() {
	return mesh_owner.make_rid(memnew(Mesh));
}

// Works in two stages: it checks and measures into a local Surface, and only when all checks have
// passed puts a copy on the heap and adds it. An early return therefore leaves the mesh as it was
// and nothing to delete.
void RasterizerDummy::mesh_add_surface(RID p_mesh, VisualServer::PrimitiveType p_primitive, const Array &p_arrays, const Array &p_blend_shapes, bool p_alpha_sort) {
	Mesh *mesh = mesh_owner.get(p_mesh);
	ERR_FAIL_COND(!mesh);
	ERR_FAIL_INDEX(p_primitive, VisualServer::PRIMITIVE_MAX);
	// The loop below indexes p_arrays up to ARRAY_MAX, so a shorter list would be read past its
	// end. Slots without data have to be present and hold NIL.
	ERR_FAIL_COND_SQUEEZED(p_arrays.size() != VisualServer::ARRAY_MAX);

	Surface s;
	for (int i = 0; i < VisualServer::ARRAY_MAX; i++) {
		if (p_arrays[i].get_type() == Variant::NIL)
			continue;
		// Builds the format as one bit per filled slot: with only slots 0 and 1 filled it becomes
		// 1 | 2 = 3. mesh_surface_get_format() answers this word.
		s.format |= 1u << i;
		// Only the vertex array is opened, because the bounding box needs it. The contents and
		// lengths of the other arrays are not looked at.
		if (i != VisualServer::ARRAY_VERTEX)
			continue;
		DVector<Vector3> vertices = p_arrays[i];
		int len = vertices.size();
		// An empty vertex list has no first element to start the box from, and r[0] below would
		// read outside it.
		ERR_FAIL_COND_SQUEEZED(len == 0);
		DVector<Vector3>::Read r = vertices.read();
		// Starts as a box of zero size at the first vertex, so the origin is not pulled in.
		// Vertices (1,1,1) and (3,2,1) give position (1,1,1) and size (2,1,0); starting from an
		// empty box at the origin would give size (3,2,1).
		s.aabb = AABB(r[0], Vector3());
		for (int j = 1; j < len; j++)
			s.aabb.expand_to(r[j]);
	}
	// When the vertex slot was NIL the loop skipped it and never set the box. Refusing the surface
	// here also lets mesh_surface_get_array_len() rely on a vertex array being there.
	ERR_FAIL_COND_SQUEEZED((s.format & VisualServer::ARRAY_FORMAT_VERTEX) == 0);

	// The copy carries the format and the box over from the local record; the rest is filled in
	// below. From push_back() on, the mesh holds the pointer and mesh_remove_surface() deletes it.
	Surface *surface = memnew(Surface(s));
	surface->data = p_arrays;
	surface->morph_data = p_blend_shapes;
	surface->primitive = p_primitive;
	surface->alpha_sort = p_alpha_sort;
	// Taken from the mesh at this moment. It stays right because mesh_set_morph_target_count()
	// refuses to change the count while there are surfaces, so all surfaces of a mesh agree.
	surface->morph_target_count = mesh->morph_target_count;
	surface->morph_format = s.format;
	mesh->surfaces.push_back(surface);
}

Array RasterizerDummy::mesh_get_surface_arrays(RID p_mesh, int p_surface) const {
	const Mesh *mesh = mesh_owner.get(p_mesh);
	ERR_FAIL_COND_V(!mesh, Array());
	ERR_FAIL_INDEX_V(p_surface, mesh->surfaces.size(), Array());
	const Surface *surface = mesh->surfaces[p_surface];
	return surface->data;
}

// Answers the blend shapes just as they were passed to mesh_add_surface(), which is an empty Array
// when the argument was left out.
Array RasterizerDummy::mesh_get_surface_morph_arrays(RID p_mesh, int p_surface) const {
	const Mesh *mesh = mesh_owner.get(p_mesh);
	ERR_FAIL_COND_V(!mesh, Array());
	ERR_FAIL_INDEX_V(p_surface, mesh->surfaces.size(), Array());
	const Surface *surface = mesh->surfaces[p_surface];
	return surface->morph_data;
}

void RasterizerDummy::mesh_add_custom_surface(RID, const Variant &) {
	// Reported as a failure that returns nothing: custom surfaces need a device.
	ERR_FAIL_V();
}

void RasterizerDummy::mesh_set_morph_target_count(RID p_mesh, int p_amount) {
	Mesh *mesh = mesh_owner.get(p_mesh);
	ERR_FAIL_COND(!mesh);
	// Each surface has copied the count, so a change now would leave the mesh and its surfaces
	// with different numbers. Remove the surfaces first to change it.
	ERR_FAIL_COND_SQUEEZED(mesh->surfaces.size() != 0);
	ERR_FAIL_COND(p_amount < 0);
	mesh->morph_target_count = p_amount;
}

int RasterizerDummy::mesh_get_morph_target_count(RID p_mesh) const {
	const Mesh *mesh = mesh_owner.get(p_mesh);
	// -1 can't be a real count, as the setter refuses negative ones, so a caller can tell an
	// unknown mesh from one with 0 morph targets.
	ERR_FAIL_COND_V(!mesh, -1);
	return mesh->morph_target_count;
}

void RasterizerDummy::mesh_set_morph_target_mode(RID p_mesh, VisualServer::MorphTargetMode p_mode) {
	ERR_FAIL_INDEX(p_mode, 2);
	Mesh *mesh = mesh_owner.get(p_mesh);
	ERR_FAIL_COND(!mesh);
	mesh->morph_target_mode = p_mode;
}

VisualServer::MorphTargetMode RasterizerDummy::mesh_get_morph_target_mode(RID p_mesh) const {
	const Mesh *mesh = mesh_owner.get(p_mesh);
	ERR_FAIL_COND_V(!mesh, VisualServer::MORPH_MODE_NORMALIZED);
	return mesh->morph_target_mode;
}

// Shared by mesh surfaces and particles. The old material is freed before the new one is stored,
// and only when it was owned, is valid and really differs from the new one.
void RasterizerDummy::_geometry_set_material(Geometry *p_geometry, RID p_material, bool p_owned) {
	// Setting the owned material again keeps it: freeing it would leave the
	// record holding a dead RID.
	if (p_geometry->material_owned && p_geometry->material.is_valid() && p_geometry->material != p_material)
		free(p_geometry->material);
	// Ownership always follows the last call. Set A as owned, then A again as not owned, then B:
	// the second call frees nothing but gives A up, so the third leaves A alive.
	p_geometry->material = p_material;
	p_geometry->material_owned = p_owned;
}

void RasterizerDummy::mesh_surface_set_material(RID p_mesh, int p_surface, RID p_material, bool p_owned) {
	Mesh *mesh = mesh_owner.get(p_mesh);
	ERR_FAIL_COND(!mesh);
	// Surfaces are addressed by position, so the index has to be below the present count. On a
	// mesh without surfaces every index is refused.
	ERR_FAIL_INDEX(p_surface, mesh->surfaces.size());
	_geometry_set_material(mesh->surfaces[p_surface], p_material, p_owned);
}

RID RasterizerDummy::mesh_surface_get_material(RID p_mesh, int p_surface) const {
	const Mesh *mesh = mesh_owner.get(p_mesh);
	ERR_FAIL_COND_V(!mesh, RID());
	ERR_FAIL_INDEX_V(p_surface, mesh->surfaces.size(), RID());
	const Surface *surface = mesh->surfaces[p_surface];
	return surface->material;
}

int RasterizerDummy::mesh_surface_get_array_len(RID p_mesh, int p_surface) const {
	const Mesh *mesh = mesh_owner.get(p_mesh);
	ERR_FAIL_COND_V(!mesh, -1);
	ERR_FAIL_INDEX_V(p_surface, mesh->surfaces.size(), -1);
	const Surface *surface = mesh->surfaces[p_surface];
	// Counts the vertices in the arrays that were kept, not from a stored number.
	// mesh_add_surface() has made sure that the slot holds at least one vertex.
	DVector<Vector3> vertices = surface->data[VisualServer::ARRAY_VERTEX];
	return vertices.size();
}

int RasterizerDummy::mesh_surface_get_array_index_len(RID p_mesh, int p_surface) const {
	const Mesh *mesh = mesh_owner.get(p_mesh);
	ERR_FAIL_COND_V(!mesh, -1);
	ERR_FAIL_INDEX_V(p_surface, mesh->surfaces.size(), -1);
	const Surface *surface = mesh->surfaces[p_surface];
	// A surface without an index array has NIL in this slot, which converts to an empty list, so
	// the answer is 0 and not an error.
	DVector<int> indices = surface->data[VisualServer::ARRAY_INDEX];
	return indices.size();
}

uint32_t RasterizerDummy::mesh_surface_get_format(RID p_mesh, int p_surface) const {
	const Mesh *mesh = mesh_owner.get(p_mesh);
	ERR_FAIL_COND_V(!mesh, 0);
	ERR_FAIL_INDEX_V(p_surface, mesh->surfaces.size(), 0);
	const Surface *surface = mesh->surfaces[p_surface];
	return surface->format;
}

VisualServer::PrimitiveType RasterizerDummy::mesh_surface_get_primitive_type(RID p_mesh, int p_surface) const {
	const Mesh *mesh = mesh_owner.get(p_mesh);
	ERR_FAIL_COND_V(!mesh, VisualServer::PRIMITIVE_POINTS);
	ERR_FAIL_INDEX_V(p_surface, mesh->surfaces.size(), VisualServer::PRIMITIVE_POINTS);
	const Surface *surface = mesh->surfaces[p_surface];
	return surface->primitive;
}

void RasterizerDummy::mesh_remove_surface(RID p_mesh, int p_index) {
	Mesh *mesh = mesh_owner.get(p_mesh);
	ERR_FAIL_COND(!mesh);
	ERR_FAIL_INDEX(p_index, mesh->surfaces.size());
	// The record is deleted first because remove() drops the only pointer to it. The later
	// surfaces then move down: removing 0 of three turns 1 and 2 into 0 and 1, so a loop that
	// removes all should keep removing index 0.
	memdelete(mesh->surfaces[p_index]);
	mesh->surfaces.remove(p_index);
}

int RasterizerDummy::mesh_get_surface_count(RID p_mesh) const {
	const Mesh *mesh = mesh_owner.get(p_mesh);
	ERR_FAIL_COND_V(!mesh, -1);
	return mesh->surfaces.size();
}

// Merges the boxes that mesh_add_surface() measured. The skeleton is ignored, so the answer is
// that of the unposed mesh, and the custom box is not part of it.
AABB RasterizerDummy::mesh_get_aabb(RID p_mesh, RID) const {
	const Mesh *mesh = mesh_owner.get(p_mesh);
	ERR_FAIL_COND_V(!mesh, AABB());
	AABB aabb;
	for (int i = 0; i < mesh->surfaces.size(); i++) {
		// The first box is copied and not merged. Merging it into the default box would drag in
		// the origin: one surface at (5,5,5) with size 1 would grow to a box from 0 to 6. A mesh
		// without surfaces answers the default box.
		if (i == 0)
			aabb = mesh->surfaces[i]->aabb;
		else
			aabb.merge_with(mesh->surfaces[i]->aabb);
	}
	return aabb;
}

// Only stored for mesh_get_custom_aabb(); the surfaces and their boxes stay as they are.
void RasterizerDummy::mesh_set_custom_aabb(RID p_mesh, const AABB &p_aabb) {
	Mesh *mesh = mesh_owner.get(p_mesh);
	ERR_FAIL_COND(!mesh);
	mesh->custom_aabb = p_aabb;
}

AABB RasterizerDummy::mesh_get_custom_aabb(RID p_mesh) const {
	const Mesh *mesh = mesh_owner.get(p_mesh);
	ERR_FAIL_COND_V(!mesh, AABB());
	return mesh->custom_aabb;
}

/* Multimeshes. */

RID RasterizerDummy::multimesh_create() {
	return multimesh_owner.make_rid(memnew(MultiMesh));
}

void RasterizerDummy::multimesh_set_instance_count(RID p_multimesh, int p_count) {
	MultiMesh *multimesh = multimesh_owner.get(p_multimesh);
	ERR_FAIL_COND(!multimesh);
	ERR_FAIL_COND(p_count < 0);
	// Emptied first, so even the current count resets every element.
	multimesh->elements.clear();
	// Every element is built anew, so going from 3 instances to 5 also loses the first 3
	// transforms and colours. A count of 0 is allowed and leaves none.
	multimesh->elements.resize(p_count);
}

int RasterizerDummy::multimesh_get_instance_count(RID p_multimesh) const {
	const MultiMesh *multimesh = multimesh_owner.get(p_multimesh);
	ERR_FAIL_COND_V(!multimesh, -1);
	return multimesh->elements.size();
}

// Keeps the RID without looking it up. The multimesh does not own its mesh, so freeing the
// multimesh leaves the mesh alive.
void RasterizerDummy::multimesh_set_mesh(RID p_multimesh, RID p_mesh) {
	MultiMesh *multimesh = multimesh_owner.get(p_multimesh);
	ERR_FAIL_COND(!multimesh);
	multimesh->mesh = p_mesh;
}

void RasterizerDummy::multimesh_set_aabb(RID p_multimesh, const AABB &p_aabb) {
	MultiMesh *multimesh = multimesh_owner.get(p_multimesh);
	ERR_FAIL_COND(!multimesh);
	multimesh->aabb = p_aabb;
}

void RasterizerDummy::multimesh_instance_set_transform(RID p_multimesh, int p_index, const Transform &p_transform) {
	MultiMesh *multimesh = multimesh_owner.get(p_multimesh);
	ERR_FAIL_COND(!multimesh);
	ERR_FAIL_INDEX(p_index, multimesh->elements.size());
	// ptr() gives the bare array, which has no bounds check of its own, so the index check above
	// has to stay in front of it. The color setter works the same way.
	multimesh->elements.ptr()[p_index].xform = p_transform;
}

void RasterizerDummy::multimesh_instance_set_color(RID p_multimesh, int p_index, const Color &p_color) {
	MultiMesh *multimesh = multimesh_owner.get(p_multimesh);
	ERR_FAIL_COND(!multimesh);
	ERR_FAIL_INDEX(p_index, multimesh->elements.size());
	multimesh->elements.ptr()[p_index].color = p_color;
}

RID RasterizerDummy::multimesh_get_mesh(RID p_multimesh) const {
	const MultiMesh *multimesh = multimesh_owner.get(p_multimesh);
	ERR_FAIL_COND_V(!multimesh, RID());
	return multimesh->mesh;
}

// Answers the box the caller set with multimesh_set_aabb(). It is not worked out from the mesh and
// the transforms, so moving instances does not change it.
AABB RasterizerDummy::multimesh_get_aabb(RID p_multimesh) const {
	const MultiMesh *multimesh = multimesh_owner.get(p_multimesh);
	ERR_FAIL_COND_V(!multimesh, AABB());
	return multimesh->aabb;
}

Transform RasterizerDummy::multimesh_instance_get_transform(RID p_multimesh, int p_index) const {
	const MultiMesh *multimesh = multimesh_owner.get(p_multimesh);
	ERR_FAIL_COND_V(!multimesh, Transform());
	ERR_FAIL_INDEX_V(p_index, multimesh->elements.size(), Transform());
	return multimesh->elements[p_index].xform;
}

Color RasterizerDummy::multimesh_instance_get_color(RID p_multimesh, int p_index) const {
	const MultiMesh *multimesh = multimesh_owner.get(p_multimesh);
	ERR_FAIL_COND_V(!multimesh, Color());
	ERR_FAIL_INDEX_V(p_index, multimesh->elements.size(), Color());
	return multimesh->elements[p_index].color;
}

// The value is stored as given and not compared with the instance count, so setting the count
// later does not change it either.
void RasterizerDummy::multimesh_set_visible_instances(RID p_multimesh, int p_visible) {
	MultiMesh *multimesh = multimesh_owner.get(p_multimesh);
	ERR_FAIL_COND(!multimesh);
	multimesh->visible = p_visible;
}

int RasterizerDummy::multimesh_get_visible_instances(RID p_multimesh) const {
	const MultiMesh *multimesh = multimesh_owner.get(p_multimesh);
	ERR_FAIL_COND_V(!multimesh, -1);
	return multimesh->visible;
}

/* Immediate geometry: only the material is kept. */

RID RasterizerDummy::immediate_create() {
	return immediate_owner.make_rid(memnew(Immediate));
}

// The vertices and their attributes are dropped, and none of these calls looks its RID up. Their
// order therefore has no effect here, and immediate_clear() has nothing to empty.
void RasterizerDummy::immediate_begin(RID, VisualServer::PrimitiveType, RID) {}
void RasterizerDummy::immediate_vertex(RID, const Vector3 &) {}
void RasterizerDummy::immediate_normal(RID, const Vector3 &) {}
void RasterizerDummy::immediate_tangent(RID, const Plane &) {}
void RasterizerDummy::immediate_color(RID, const Color &) {}
void RasterizerDummy::immediate_uv(RID, const Vector2 &) {}
void RasterizerDummy::immediate_uv2(RID, const Vector2 &) {}
void RasterizerDummy::immediate_end(RID) {}
void RasterizerDummy::immediate_clear(RID) {}

AABB RasterizerDummy::immediate_get_aabb(RID) const {
	// A fixed box from (-1,-1,-1) to (1,1,1), the same for every RID, because there are no
	// vertices to measure.
	return AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2));
}

// Unlike surfaces and particles, an immediate never owns its material: replacing it frees nothing.
void RasterizerDummy::immediate_set_material(RID p_immediate, RID p_material) {
	Immediate *im = immediate_owner.get(p_immediate);
	ERR_FAIL_COND(!im);
	im->material = p_material;
}

RID RasterizerDummy::immediate_get_material(RID p_immediate) const {
	const Immediate *im = immediate_owner.get(p_immediate);
	ERR_FAIL_COND_V(!im, RID());
	return im->material;
}

/* Particles: the parameters live in the record's particle system. */

RID RasterizerDummy::particles_create() {
	return particles_owner.make_rid(memnew(Particles));
}

void RasterizerDummy::particles_set_amount(RID p_particles, int p_amount) {
	// At least one particle is required, so 0 is refused; to stop a system, use
	// particles_set_emitting(). The amount is checked before the RID.
	ERR_FAIL_COND_SQUEEZED(p_amount < 1);
	Particles *particles = particles_owner.get(p_particles);
	ERR_FAIL_COND(!particles);
	particles->data.amount = p_amount;
}

int RasterizerDummy::particles_get_amount(RID p_particles) const {
	const Particles *particles = particles_owner.get(p_particles);
	ERR_FAIL_COND_V(!particles, -1);
	return particles->data.amount;
}

// Only the flag changes. No particle is simulated here, so the record answers what was set and
// nothing moves over time.
void RasterizerDummy::particles_set_emitting(RID p_particles, bool p_emitting) {
	Particles *particles = particles_owner.get(p_particles);
	ERR_FAIL_COND(!particles);
	particles->data.emitting = p_emitting;
}

bool RasterizerDummy::particles_is_emitting(RID p_particles) const {
	const Particles *particles = particles_owner.get(p_particles);
	ERR_FAIL_COND_V(!particles, false);
	return particles->data.emitting;
}

void RasterizerDummy::particles_set_visibility_aabb(RID p_particles, const AABB &p_visibility) {
	Particles *particles = particles_owner.get(p_particles);
	ERR_FAIL_COND(!particles);
	particles->data.visibility_aabb = p_visibility;
}

AABB RasterizerDummy::particles_get_visibility_aabb(RID p_particles) const {
	const Particles *particles = particles_owner.get(p_particles);
	ERR_FAIL_COND_V(!particles, AABB());
	return particles->data.visibility_aabb;
}

void RasterizerDummy::particles_set_emission_half_extents(RID p_particles, const Vector3 &p_half_extents) {
	Particles *particles = particles_owner.get(p_particles);
	ERR_FAIL_COND(!particles);
	particles->data.emission_half_extents = p_half_extents;
}

Vector3 RasterizerDummy::particles_get_emission_half_extents(RID p_particles) const {
	const Particles *particles = particles_owner.get(p_particles);
	ERR_FAIL_COND_V(!particles, Vector3());
	return particles->data.emission_half_extents;
}

void RasterizerDummy::particles_set_emission_base_velocity(RID p_particles, const Vector3 &p_base_velocity) {
	Particles *particles = particles_owner.get(p_particles);
	ERR_FAIL_COND(!particles);
	particles->data.emission_base_velocity = p_base_velocity;
}

Vector3 RasterizerDummy::particles_get_emission_base_velocity(RID p_particles) const {
	const Particles *particles = particles_owner.get(p_particles);
	ERR_FAIL_COND_V(!particles, Vector3());
	return particles->data.emission_base_velocity;
}

// The points are kept as given, and an empty list is accepted. They can be read back, but nothing
// here emits from them.
void RasterizerDummy::particles_set_emission_points(RID p_particles, const DVector<Vector3> &p_points) {
	Particles *particles = particles_owner.get(p_particles);
	ERR_FAIL_COND(!particles);
	particles->data.emission_points = p_points;
}

DVector<Vector3> RasterizerDummy::particles_get_emission_points(RID p_particles) const {
	const Particles *particles = particles_owner.get(p_particles);
	ERR_FAIL_COND_V(!particles, DVector<Vector3>());
	return particles->data.emission_points;
}

void RasterizerDummy::particles_set_gravity_normal(RID p_particles, const Vector3 &p_normal) {
	Particles *particles = particles_owner.get(p_particles);
	ERR_FAIL_COND(!particles);
	particles->data.gravity_normal = p_normal;
}

Vector3 RasterizerDummy::particles_get_gravity_normal(RID p_particles) const {
	const Particles *particles = particles_owner.get(p_particles);
	ERR_FAIL_COND_V(!particles, Vector3());
	return particles->data.gravity_normal;
}

void RasterizerDummy::particles_set_variable(RID p_particles, VisualServer::ParticleVariable p_variable, float p_value) {
	// The variable is used as an index into particle_vars, so it is checked before anything else.
	// A record is touched only after both checks have passed.
	ERR_FAIL_INDEX(p_variable, VisualServer::PARTICLE_VAR_MAX);
	Particles *particles = particles_owner.get(p_particles);
	ERR_FAIL_COND(!particles);
	particles->data.particle_vars[p_variable] = p_value;
}

float RasterizerDummy::particles_get_variable(RID p_particles, VisualServer::ParticleVariable p_variable) const {
	ERR_FAIL_INDEX_V(p_variable, VisualServer::PARTICLE_VAR_MAX, -1);
	const Particles *particles = particles_owner.get(p_particles);
	// -1 is also a value that a variable may hold, so it does not prove a failure by itself; the
	// error report does.
	ERR_FAIL_COND_V(!particles, -1);
	return particles->data.particle_vars[p_variable];
}

void RasterizerDummy::particles_set_randomness(RID p_particles, VisualServer::ParticleVariable p_variable, float p_randomness) {
	ERR_FAIL_INDEX(p_variable, VisualServer::PARTICLE_VAR_MAX);
	Particles *particles = particles_owner.get(p_particles);
	ERR_FAIL_COND(!particles);
	particles->data.particle_randomness[p_variable] = p_randomness;
}

float RasterizerDummy::particles_get_randomness(RID p_particles, VisualServer::ParticleVariable p_variable) const {
	ERR_FAIL_INDEX_V(p_variable, VisualServer::PARTICLE_VAR_MAX, -1);
	const Particles *particles = particles_owner.get(p_particles);
	ERR_FAIL_COND_V(!particles, -1);
	return particles->data.particle_randomness[p_variable];
}

void RasterizerDummy::particles_set_color_phase_pos(RID p_particles, int p_phase, float p_pos) {
	// Checked against the fixed maximum and not against the phase count in use, so phases can be
	// filled in before particles_set_color_phases() raises the count.
	ERR_FAIL_INDEX(p_phase, VisualServer::MAX_PARTICLE_COLOR_PHASES);
	Particles *particles = particles_owner.get(p_particles);
	ERR_FAIL_COND(!particles);
	// Out-of-range positions are pulled in and not refused: 1.5 is stored as 1 and -0.2 as 0.
	// Phases are not sorted or compared with each other.
	particles->data.color_phases[p_phase].pos = CLAMP(p_pos, 0.0f, 1.0f);
}

float RasterizerDummy::particles_get_color_phase_pos(RID p_particles, int p_phase) const {
	ERR_FAIL_INDEX_V(p_phase, VisualServer::MAX_PARTICLE_COLOR_PHASES, -1);
	const Particles *particles = particles_owner.get(p_particles);
	ERR_FAIL_COND_V(!particles, -1);
	return particles->data.color_phases[p_phase].pos;
}

void RasterizerDummy::particles_set_color_phases(RID p_particles, int p_phases) {
	Particles *particles = particles_owner.get(p_particles);
	ERR_FAIL_COND(!particles);
	// This is a count and not an index, so the maximum itself is allowed and so is 0. Both strings
	// repeat the condition for the report and have to be changed along with it.
	ERR_FAIL_COND_TEXT(p_phases < 0 || p_phases > VisualServer::MAX_PARTICLE_COLOR_PHASES,
	        "p_phases<0 || p_phases>VisualServer::MAX_PARTICLE_COLOR_PHASES");
	particles->data.color_phase_count = p_phases;
}

int RasterizerDummy::particles_get_color_phases(RID p_particles) const {
	const Particles *particles = particles_owner.get(p_particles);
	ERR_FAIL_COND_V(!particles, -1);
	return particles->data.color_phase_count;
}

void RasterizerDummy::particles_set_color_phase_color(RID p_particles, int p_phase, const Color &p_color) {
	ERR_FAIL_INDEX(p_phase, VisualServer::MAX_PARTICLE_COLOR_PHASES);
	Particles *particles = particles_owner.get(p_particles);
	ERR_FAIL_COND(!particles);
	particles->data.color_phases[p_phase].color = p_color;
	// Worked out afresh each time, because the phase that was just made opaque may have been the
	// only transparent one. Just setting the flag to true when needed could never clear it again.
	particles->has_alpha = false;
	for (int i = 0; i < VisualServer::MAX_PARTICLE_COLOR_PHASES; i++) {
		// Every slot is looked at, also those above the phase count in use. An alpha of 0.5 in any
		// slot turns the flag on, while 0.995 still counts as opaque.
		if (particles->data.color_phases[i].color.a < 0.99)
			particles->has_alpha = true;
	}
}

Color RasterizerDummy::particles_get_color_phase_color(RID p_particles, int p_phase) const {
	ERR_FAIL_INDEX_V(p_phase, VisualServer::MAX_PARTICLE_COLOR_PHASES, Color());
	const Particles *particles = particles_owner.get(p_particles);
	ERR_FAIL_COND_V(!particles, Color());
	return particles->data.color_phases[p_phase].color;
}

void RasterizerDummy::particles_set_attractors(RID p_particles, int p_attractors) {
	Particles *particles = particles_owner.get(p_particles);
	ERR_FAIL_COND(!particles);
	// As with colour phases, 0 and the maximum itself are both allowed counts.
	ERR_FAIL_COND_TEXT(p_attractors < 0 || p_attractors > VisualServer::MAX_PARTICLE_ATTRACTORS,
	        "p_attractors<0 || p_attractors>VisualServer::MAX_PARTICLE_ATTRACTORS");
	// Only the count changes. Lowering it from 3 to 1 puts attractors 1 and 2 out of reach, but
	// their positions and strengths stay in the record and come back when the count is raised
	// again.
	particles->data.attractor_count = p_attractors;
}

int RasterizerDummy::particles_get_attractors(RID p_particles) const {
	const Particles *particles = particles_owner.get(p_particles);
	ERR_FAIL_COND_V(!particles, -1);
	return particles->data.attractor_count;
}

void RasterizerDummy::particles_set_attractor_pos(RID p_particles, int p_attractor, const Vector3 &p_pos) {
	Particles *particles = particles_owner.get(p_particles);
	ERR_FAIL_COND(!particles);
	// Checked against the count in use, not the fixed maximum, so particles_set_attractors() has
	// to come first. While the count is 0, every index is refused.
	ERR_FAIL_INDEX(p_attractor, particles->data.attractor_count);
	particles->data.attractors[p_attractor].pos = p_pos;
}

Vector3 RasterizerDummy::particles_get_attractor_pos(RID p_particles, int p_attractor) const {
	const Particles *particles = particles_owner.get(p_particles);
	ERR_FAIL_COND_V(!particles, Vector3());
	ERR_FAIL_INDEX_V(p_attractor, particles->data.attractor_count, Vector3());
	return particles->data.attractors[p_attractor].pos;
}

void RasterizerDummy::particles_set_attractor_strength(RID p_particles, int p_attractor, float p_force) {
	Particles *particles = particles_owner.get(p_particles);
	ERR_FAIL_COND(!particles);
	ERR_FAIL_INDEX(p_attractor, particles->data.attractor_count);
	particles->data.attractors[p_attractor].force = p_force;
}

float RasterizerDummy::particles_get_attractor_strength(RID p_particles, int p_attractor) const {
	const Particles *particles = particles_owner.get(p_particles);
	ERR_FAIL_COND_V(!particles, 0);
	ERR_FAIL_INDEX_V(p_attractor, particles->data.attractor_count, 0);
	return particles->data.attractors[p_attractor].force;
}

void RasterizerDummy::particles_set_material(RID p_particles, RID p_material, bool p_owned) {
	Particles *particles = particles_owner.get(p_particles);
	ERR_FAIL_COND(!particles);
	// Particles go through the same ownership rule as mesh surfaces, so an owned material is freed
	// when a different one takes its place.
	_geometry_set_material(particles, p_material, p_owned);
}

RID RasterizerDummy::particles_get_material(RID p_particles) const {
	const Particles *particles = particles_owner.get(p_particles);
	ERR_FAIL_COND_V(!particles, RID());
	return particles->material;
}

AABB RasterizerDummy::particles_get_aabb(RID p_particles) const {
	const Particles *particles = particles_owner.get(p_particles);
	ERR_FAIL_COND_V(!particles, AABB());
	// The same box as particles_get_visibility_aabb(): it is what the caller set and not measured
	// from particles, as none are simulated.
	return particles->data.visibility_aabb;
}

void RasterizerDummy::particles_set_height_from_velocity(RID p_particles, bool p_enable) {
	Particles *particles = particles_owner.get(p_particles);
	ERR_FAIL_COND(!particles);
	particles->data.height_from_velocity = p_enable;
}

bool RasterizerDummy::particles_has_height_from_velocity(RID p_particles) const {
	const Particles *particles = particles_owner.get(p_particles);
	ERR_FAIL_COND_V(!particles, false);
	return particles->data.height_from_velocity;
}

// The flag is only kept for its getter; switching it converts no positions.
void RasterizerDummy::particles_set_use_local_coordinates(RID p_particles, bool p_enable) {
	Particles *particles = particles_owner.get(p_particles);
	ERR_FAIL_COND(!particles);
	particles->data.local_coordinates = p_enable;
}

bool RasterizerDummy::particles_is_using_local_coordinates(RID p_particles) const {
	const Particles *particles = particles_owner.get(p_particles);
	ERR_FAIL_COND_V(!particles, false);
	return particles->data.local_coordinates;
}

/* Skeletons. */

RID RasterizerDummy::skeleton_create() {
	return skeleton_owner.make_rid(memnew(Skeleton));
}

void RasterizerDummy::skeleton_resize(RID p_skeleton, int p_bones) {
	Skeleton *skeleton = skeleton_owner.get(p_skeleton);
	ERR_FAIL_COND(!skeleton);
	ERR_FAIL_COND(p_bones < 0);
	// An equal count leaves the poses alone, in contrast to multimesh_set_instance_count(), which
	// resets its elements in that case.
	if (p_bones == skeleton->bones.size())
		return;
	// Bones below both the old and the new count keep their transforms: going from 4 to 6 keeps
	// the first four, going back to 2 drops the rest for good.
	skeleton->bones.resize(p_bones);
}

int RasterizerDummy::skeleton_get_bone_count(RID p_skeleton) const {
	const Skeleton *skeleton = skeleton_owner.get(p_skeleton);
	ERR_FAIL_COND_V(!skeleton, -1);
	return skeleton->bones.size();
}

void RasterizerDummy::skeleton_bone_set_transform(RID p_skeleton, int p_bone, const Transform &p_transform) {
	Skeleton *skeleton = skeleton_owner.get(p_skeleton);
	ERR_FAIL_COND(!skeleton);
	// The skeleton has to be resized before bones are set, because a new one gives no bone to
	// write to until then.
	ERR_FAIL_INDEX(p_bone, skeleton->bones.size());
	skeleton->bones.ptr()[p_bone] = p_transform;
}

Transform RasterizerDummy::skeleton_bone_get_transform(RID p_skeleton, int p_bone) {
	const Skeleton *skeleton = skeleton_owner.get(p_skeleton);
	ERR_FAIL_COND_V(!skeleton, Transform());
	ERR_FAIL_INDEX_V(p_bone, skeleton->bones.size(), Transform());
	return skeleton->bones[p_bone];
}

/* Lights. */

RID RasterizerDummy::light_create(VisualServer::LightType p_type) {
	// The type is given to the record when it is built and no operation changes it later;
	// light_get_aabb() picks its shape by it.
	return light_owner.make_rid(memnew(Light(p_type)));
}

VisualServer::LightType RasterizerDummy::light_get_type(RID p_light) const {
	const Light *light = light_owner.get(p_light);
	ERR_FAIL_COND_V(!light, VisualServer::LIGHT_OMNI);
	return light->type;
}

void RasterizerDummy::light_set_color(RID p_light, VisualServer::LightColor p_type, const Color &p_color) {
	Light *light = light_owner.get(p_light);
	ERR_FAIL_COND(!light);
	// There are three colours per light, and the kind is the index into them.
	ERR_FAIL_INDEX(p_type, 3);
	light->colors[p_type] = p_color;
}

Color RasterizerDummy::light_get_color(RID p_light, VisualServer::LightColor p_type) const {
	const Light *light = light_owner.get(p_light);
	ERR_FAIL_COND_V(!light, Color());
	ERR_FAIL_INDEX_V(p_type, 3, Color());
	return light->colors[p_type];
}

void RasterizerDummy::light_set_shadow(RID p_light, bool p_enabled) {
	Light *light = light_owner.get(p_light);
	ERR_FAIL_COND(!light);
	// The wish is remembered for light_has_shadow(), but no shadow follows from it:
	// light_instance_get_shadow_type() answers SHADOW_NONE either way.
	light->shadow_enabled = p_enabled;
}

bool RasterizerDummy::light_has_shadow(RID p_light) const {
	const Light *light = light_owner.get(p_light);
	ERR_FAIL_COND_V(!light, false);
	return light->shadow_enabled;
}

void RasterizerDummy::light_set_volumetric(RID p_light, bool p_enabled) {
	Light *light = light_owner.get(p_light);
	ERR_FAIL_COND(!light);
	light->volumetric_enabled = p_enabled;
}

bool RasterizerDummy::light_is_volumetric(RID p_light) const {
	const Light *light = light_owner.get(p_light);
	ERR_FAIL_COND_V(!light, false);
	return light->volumetric_enabled;
}

void RasterizerDummy::light_set_projector(RID p_light, RID p_texture) {
	Light *light = light_owner.get(p_light);
	ERR_FAIL_COND(!light);
	// Keeps the RID only; the light does not own the texture, and an invalid RID takes the
	// projector away.
	light->projector = p_texture;
}

RID RasterizerDummy::light_get_projector(RID p_light) const {
	const Light *light = light_owner.get(p_light);
	ERR_FAIL_COND_V(!light, RID());
	return light->projector;
}

void RasterizerDummy::light_set_var(RID p_light, VisualServer::LightParam p_var, float p_value) {
	Light *light = light_owner.get(p_light);
	ERR_FAIL_COND(!light);
	ERR_FAIL_INDEX(p_var, VisualServer::LIGHT_PARAM_MAX);
	// Stored without a range check. The radius and the spot angle among these values also shape
	// the box of light_get_aabb(), so changing them changes that answer from the next call on.
	light->vars[p_var] = p_value;
}

float RasterizerDummy::light_get_var(RID p_light, VisualServer::LightParam p_var) const {
	const Light *light = light_owner.get(p_light);
	ERR_FAIL_COND_V(!light, 0);
	ERR_FAIL_INDEX_V(p_var, VisualServer::LIGHT_PARAM_MAX, 0);
	return light->vars[p_var];
}

// Reports an unknown light but drops the operator, so the getter below answers the enum's zero
// value whatever was set.
void RasterizerDummy::light_set_operator(RID p_light, VisualServer::LightOp) {
	const Light *light = light_owner.get(p_light);
	ERR_FAIL_COND(!light);
}

VisualServer::LightOp RasterizerDummy::light_get_operator(RID) const {
	return VisualServer::LightOp(0);
}

// Shadow modes and shadow parameters are not kept, as no shadow is drawn. The getters answer zero
// values without looking the light up.
void RasterizerDummy::light_omni_set_shadow_mode(RID, VisualServer::LightOmniShadowMode) {}

VisualServer::LightOmniShadowMode RasterizerDummy::light_omni_get_shadow_mode(RID) const {
	return VisualServer::LightOmniShadowMode(0);
}

void RasterizerDummy::light_directional_set_shadow_mode(RID, VisualServer::LightDirectionalShadowMode) {}

VisualServer::LightDirectionalShadowMode RasterizerDummy::light_directional_get_shadow_mode(RID) const {
	return VisualServer::LightDirectionalShadowMode(0);
}

void RasterizerDummy::light_directional_set_shadow_param(RID, VisualServer::LightDirectionalShadowParam, float) {}

float RasterizerDummy::light_directional_get_shadow_param(RID, VisualServer::LightDirectionalShadowParam) const {
	return 0.0;
}

// The box is in the light's own space, with the light at the origin and before any instance
// transform. It is worked out anew on each call from the current parameters.
AABB RasterizerDummy::light_get_aabb(RID p_light) const {
	const Light *light = light_owner.get(p_light);
	ERR_FAIL_COND_V(!light, AABB());
	float r = light->vars[VisualServer::LIGHT_PARAM_RADIUS];
	switch (light->type) {
		case VisualServer::LIGHT_OMNI:
			// A cube around the light: radius 2 gives a corner at (-2,-2,-2) and a size of 4 along
			// each axis.
			return AABB(Vector3(-r, -r, -r), Vector3(r, r, r) * 2);
		case VisualServer::LIGHT_SPOT: {
			// The angle is measured from the axis to the edge of the cone, in degrees, so h is
			// half the width at distance r. With 45 degrees and radius 2, h is 2. The width grows
			// without limit as the angle nears 90 degrees.
			double h = Math::tan(Math::deg2rad((double)light->vars[VisualServer::LIGHT_PARAM_SPOT_ANGLE])) * r;
			// The cone opens toward -z, so the box ends at the light: for h = 2 and r = 2 it
			// starts at (-2,-2,-2) with size (4,4,2) and covers z from -2 to 0.
			return AABB(Vector3(-h, -h, -r), Vector3(h * 2, h * 2, r));
		}
		case VisualServer::LIGHT_DIRECTIONAL:
			// A directional light has no place or reach that a box could enclose, so an empty one
			// is the regular answer and nothing is reported.
			return AABB();
	}
	// Reached only for a type outside the three cases, which counts as an error. The cases all
	// return, so a new light type has to get a case of its own.
	ERR_FAIL_V(AABB());
}

/* Light instances and shadows: no shadow is ever allocated. */

RID RasterizerDummy::light_instance_create(RID p_light) {
	// Looked up first, because the instance is built from both the RID and the record it names. An
	// unknown light gives an invalid RID, and no instance is made.
	Light *light = light_owner.get(p_light);
	ERR_FAIL_COND_V(!light, RID());
	return light_instance_owner.make_rid(memnew(LightInstance(p_light, light)));
}

void RasterizerDummy::light_instance_set_transform(RID p_light_instance, const Transform &p_transform) {
	LightInstance *lighti = light_instance_owner.get(p_light_instance);
	ERR_FAIL_COND(!lighti);
	lighti->transform = p_transform;
}

// The same answer for every light instance, known or not. By the contract of ShadowType the server
// then draws no shadow pass, which fits the pass count of 0 below.
Rasterizer::ShadowType RasterizerDummy::light_instance_get_shadow_type(RID, bool) const {
	return SHADOW_NONE;
}

int RasterizerDummy::light_instance_get_shadow_passes(RID) const {
	return 0;
}

void RasterizerDummy::light_instance_set_shadow_transform(RID, int, const CameraMatrix &, const Transform &, float, float) {}

int RasterizerDummy::light_instance_get_shadow_size(RID, int) const {
	// A constant that stands for no real buffer; the RID and the pass index are not looked at.
	return 1;
}

bool RasterizerDummy::light_instance_get_pssm_shadow_overlap(RID) const {
	return false;
}

void RasterizerDummy::shadow_clear_near() {}
// Always false, so a caller never gets a near or far shadow map from here, and shadow_clear_near()
// has none to give back.
bool RasterizerDummy::shadow_allocate_near(RID) {
	return false;
}
bool RasterizerDummy::shadow_allocate_far(RID) {
	return false;
}

/* Particles instances. */

RID RasterizerDummy::particles_instance_create(RID p_particles) {
	// Only the existence of the particles matters, so owns() is enough. The check comes before
	// memnew, so a refused call leaves nothing to delete.
	ERR_FAIL_COND_V(!particles_owner.owns(p_particles), RID());
	ParticlesInstance *particles_instance = memnew(ParticlesInstance);
	// The instance refers to its particles by RID and does not own them. Each instance has its own
	// transform, so one particles record can be shown in several places.
	particles_instance->particles = p_particles;
	return particles_instance_owner.make_rid(particles_instance);
}

void RasterizerDummy::particles_instance_set_transform(RID p_particles_instance, const Transform &p_transform) {
	ParticlesInstance *particles_instance = particles_instance_owner.get(p_particles_instance);
	ERR_FAIL_COND(!particles_instance);
	particles_instance->transform = p_transform;
}

/* Viewport data and render targets are not kept. */

RID RasterizerDummy::viewport_data_create() {
	// An invalid RID is the regular answer and not a failure. Handing it to free() later does no
	// harm, as no table owns it.
	return RID();
}
RID RasterizerDummy::render_target_create() {
	return RID();
}
// Sizes are dropped, as there is no target to give them to, and the texture below is an invalid
// RID too. Code that reads a render target back has to cope with that.
void RasterizerDummy::render_target_set_size(RID, int, int) {}
RID RasterizerDummy::render_target_get_texture(RID) const {
	return RID();
}
bool RasterizerDummy::render_target_renedered_in_frame(RID) {
	return false;
}

/* Frame, scene and shadow pass: nothing is drawn. */

void RasterizerDummy::begin_frame() {}
void RasterizerDummy::set_viewport(const VisualServer::ViewportRect &) {}
void RasterizerDummy::set_render_target(RID, bool, bool) {}
void RasterizerDummy::clear_viewport(const Color &) {}
// Leaves the caller's image as it was, so what it holds after the call is what it held before.
void RasterizerDummy::capture_viewport(Image *) {}
// Begin and end calls keep no state, so nothing here notices a missing end call or a wrong order;
// only an implementation that draws would.
void RasterizerDummy::begin_scene(RID, RID, VisualServer::ScenarioDebugMode) {}
void RasterizerDummy::begin_shadow_map(RID, int) {}
void RasterizerDummy::set_camera(const Transform &, const CameraMatrix &, bool) {}
void RasterizerDummy::add_light(RID) {}
// The geometry calls never look at the RID or the instance record, so a stale RID causes no report
// here.
void RasterizerDummy::add_mesh(const RID &, const InstanceData *) {}
void RasterizerDummy::add_multimesh(const RID &, const InstanceData *) {}
void RasterizerDummy::add_immediate(const RID &, const InstanceData *) {}
void RasterizerDummy::add_particles(const RID &, const InstanceData *) {}
void RasterizerDummy::end_scene() {}
void RasterizerDummy::end_shadow_map() {}
void RasterizerDummy::end_frame() {}

/* Canvas. */

void RasterizerDummy::begin_canvas_bg() {}
void RasterizerDummy::canvas_begin() {}
void RasterizerDummy::canvas_disable_blending() {}
void RasterizerDummy::canvas_set_opacity(float) {}
void RasterizerDummy::canvas_set_blend_mode(VisualServer::MaterialBlendMode) {}
void RasterizerDummy::canvas_begin_rect(const Matrix32 &) {}
void RasterizerDummy::canvas_set_clip(bool, const Rect2 &) {}
void RasterizerDummy::canvas_end_rect() {}
void RasterizerDummy::canvas_draw_line(const Point2 &, const Point2 &, const Color &, float, bool) {}
// The canvas drawing calls drop their arguments without reading them, pointers included.
void RasterizerDummy::canvas_draw_rect(const Rect2 &, int, const Rect2 &, RID, const Color &) {}
void RasterizerDummy::canvas_draw_style_box(const Rect2 &, const Rect2 &, RID, const float *, bool, const Color &) {}
void RasterizerDummy::canvas_draw_primitive(const Vector<Point2> &, const Vector<Color> &, const Vector<Point2> &, RID, float) {}
void RasterizerDummy::canvas_draw_polygon(int, const int *, const Vector2 *, const Vector2 *, const Color *, const RID &, bool) {}
void RasterizerDummy::canvas_set_transform(const Matrix32 &) {}
void RasterizerDummy::canvas_render_items(CanvasItem *, int, const Color &, CanvasLight *) {}
void RasterizerDummy::canvas_debug_viewport_shadows(CanvasLight *) {}
RID RasterizerDummy::canvas_light_occluder_create() {
	// No occluder record exists, which is why is_canvas_light_occluder() can answer false without
	// a lookup.
	return RID();
}
void RasterizerDummy::canvas_light_occluder_set_polylines(RID, const DVector<Vector2> &) {}
RID RasterizerDummy::canvas_light_shadow_buffer_create(int) {
	return RID();
}
// Writes nothing to the caller's matrix cache, which keeps the values it had before the call.
void RasterizerDummy::canvas_light_shadow_buffer_update(RID, const Matrix32 &, int, float, float, CanvasLightOccluderInstance *, CameraMatrix *) {}

/* Environments. */

RasterizerDummy::Environment::Environment() {
	// The slots hold values of mixed types: a colour, RIDs and numbers. Filling them here means
	// that a getter answers a value of the expected type, and not NIL, before anything is set.
	bg_param[VisualServer::ENV_BG_PARAM_COLOR] = Color(0, 0, 0, 1);
	// An invalid RID stands for no texture; the slot still has the RID type that a reader expects.
	bg_param[VisualServer::ENV_BG_PARAM_TEXTURE] = RID();
	bg_param[VisualServer::ENV_BG_PARAM_CUBEMAP] = RID();
	bg_param[VisualServer::ENV_BG_PARAM_ENERGY] = 1.0;

	// Written as an integer because it counts passes, while most of its neighbours are real
	// numbers. The stored type follows the literal, so 1 and 1.0 are not the same default here.
	fx_param[VisualServer::ENV_FX_PARAM_GLOW_BLUR_PASSES] = 1;
	fx_param[VisualServer::ENV_FX_PARAM_GLOW_BLOOM] = 0.0;
	fx_param[VisualServer::ENV_FX_PARAM_GLOW_BLOOM_TRESHOLD] = 0.5;
	fx_param[VisualServer::ENV_FX_PARAM_DOF_BLUR_PASSES] = 1;
	fx_param[VisualServer::ENV_FX_PARAM_DOF_BLUR_BEGIN] = 100.0;
	fx_param[VisualServer::ENV_FX_PARAM_DOF_BLUR_RANGE] = 10.0;
	fx_param[VisualServer::ENV_FX_PARAM_HDR_EXPOSURE] = 0.4;
	fx_param[VisualServer::ENV_FX_PARAM_HDR_WHITE] = 1.0;
	fx_param[VisualServer::ENV_FX_PARAM_HDR_GLOW_TRESHOLD] = 0.95;
	fx_param[VisualServer::ENV_FX_PARAM_HDR_GLOW_SCALE] = 0.2;
	fx_param[VisualServer::ENV_FX_PARAM_HDR_MIN_LUMINANCE] = 0.4;
	fx_param[VisualServer::ENV_FX_PARAM_HDR_MAX_LUMINANCE] = 8.0;
	fx_param[VisualServer::ENV_FX_PARAM_HDR_EXPOSURE_ADJUST_SPEED] = 0.5;
	fx_param[VisualServer::ENV_FX_PARAM_FOG_BEGIN] = 100.0;
	// Fog starts and ends in the same opaque black, so the two colours make no gradient until one
	// of them is changed.
	fx_param[VisualServer::ENV_FX_PARAM_FOG_BEGIN_COLOR] = Color(0, 0, 0, 1);
	fx_param[VisualServer::ENV_FX_PARAM_FOG_END_COLOR] = Color(0, 0, 0, 1);
	fx_param[VisualServer::ENV_FX_PARAM_FOG_ATTENUATION] = 1.0;
	fx_param[VisualServer::ENV_FX_PARAM_FOG_BG] = true;
	// Brightness, contrast and saturation start at 1, the value that leaves a picture unchanged.
	fx_param[VisualServer::ENV_FX_PARAM_BCS_BRIGHTNESS] = 1.0;
	fx_param[VisualServer::ENV_FX_PARAM_BCS_CONTRAST] = 1.0;
	fx_param[VisualServer::ENV_FX_PARAM_BCS_SATURATION] = 1.0;
}

RID RasterizerDummy::environment_create() {
	return environment_owner.make_rid(memnew(Environment));
}

void RasterizerDummy::environment_set_background(RID p_env, VisualServer::EnvironmentBG p_bg) {
	// ENV_BG_MAX is refused as a mode, which leaves it free to be the failure answer of the getter
	// below.
	ERR_FAIL_INDEX(p_bg, VisualServer::ENV_BG_MAX);
	Environment *env = environment_owner.get(p_env);
	ERR_FAIL_COND(!env);
	env->bg_mode = p_bg;
}

VisualServer::EnvironmentBG RasterizerDummy::environment_get_background(RID p_env) const {
	const Environment *env = environment_owner.get(p_env);
	// Not a mode that can be set, so here, unlike in many other getters, a caller can tell an
	// unknown environment from the answer alone.
	ERR_FAIL_COND_V(!env, VisualServer::ENV_BG_MAX);
	return env->bg_mode;
}

void RasterizerDummy::environment_set_background_param(RID p_env, VisualServer::EnvironmentBGParam p_param, const Variant &p_value) {
	ERR_FAIL_INDEX(p_param, VisualServer::ENV_BG_PARAM_MAX);
	Environment *env = environment_owner.get(p_env);
	ERR_FAIL_COND(!env);
	// The type of the value is not checked. Whatever is stored replaces the default, and a NIL
	// stays in the slot and does not bring the default back.
	env->bg_param[p_param] = p_value;
}

Variant RasterizerDummy::environment_get_background_param(RID p_env, VisualServer::EnvironmentBGParam p_param) const {
	ERR_FAIL_INDEX_V(p_param, VisualServer::ENV_BG_PARAM_MAX, Variant());
	const Environment *env = environment_owner.get(p_env);
	ERR_FAIL_COND_V(!env, Variant());
	return env->bg_param[p_param];
}

void RasterizerDummy::environment_set_enable_fx(RID p_env, VisualServer::EnvironmentFx p_effect, bool p_enabled) {
	ERR_FAIL_INDEX(p_effect, VisualServer::ENV_FX_MAX);
	Environment *env = environment_owner.get(p_env);
	ERR_FAIL_COND(!env);
	// Switching an effect on or off leaves its parameters alone, so they can be set before and
	// survive being switched off.
	env->fx_enabled[p_effect] = p_enabled;
}

bool RasterizerDummy::environment_is_fx_enabled(RID p_env, VisualServer::EnvironmentFx p_effect) const {
	ERR_FAIL_INDEX_V(p_effect, VisualServer::ENV_FX_MAX, false);
	const Environment *env = environment_owner.get(p_env);
	ERR_FAIL_COND_V(!env, false);
	return env->fx_enabled[p_effect];
}

void RasterizerDummy::environment_fx_set_param(RID p_env, VisualServer::EnvironmentFxParam p_param, const Variant &p_value) {
	ERR_FAIL_INDEX(p_param, VisualServer::ENV_FX_PARAM_MAX);
	Environment *env = environment_owner.get(p_env);
	ERR_FAIL_COND(!env);
	env->fx_param[p_param] = p_value;
}

Variant RasterizerDummy::environment_fx_get_param(RID p_env, VisualServer::EnvironmentFxParam p_param) const {
	ERR_FAIL_INDEX_V(p_param, VisualServer::ENV_FX_PARAM_MAX, Variant());
	const Environment *env = environment_owner.get(p_env);
	ERR_FAIL_COND_V(!env, Variant());
	return env->fx_param[p_param];
}

/* Sampled light: a record that keeps nothing. */

RID RasterizerDummy::sampled_light_dp_create(int, int) {
	// The size and the colours are dropped, but a record is made all the same, so the caller gets
	// a valid RID that free() knows how to release.
	return sampled_light_owner.make_rid(memnew(SampledLight));
}

void RasterizerDummy::sampled_light_dp_update(RID, const Color *, float) {}

/* Kind queries: each answers for its own table only. */

bool RasterizerDummy::is_texture(const RID &p_rid) const {
	return texture_owner.owns(p_rid);
}
// Fixed materials answer true here as well, because each of them is an ordinary material
// underneath.
bool RasterizerDummy::is_material(const RID &p_rid) const {
	return material_owner.owns(p_rid);
}
bool RasterizerDummy::is_mesh(const RID &p_rid) const {
	return mesh_owner.owns(p_rid);
}
bool RasterizerDummy::is_multimesh(const RID &p_rid) const {
	return multimesh_owner.owns(p_rid);
}
bool RasterizerDummy::is_immediate(const RID &p_rid) const {
	return immediate_owner.owns(p_rid);
}
bool RasterizerDummy::is_particles(const RID &p_rid) const {
	return particles_owner.owns(p_rid);
}
bool RasterizerDummy::is_light(const RID &p_rid) const {
	return light_owner.owns(p_rid);
}
bool RasterizerDummy::is_light_instance(const RID &p_rid) const {
	return light_instance_owner.owns(p_rid);
}
bool RasterizerDummy::is_particles_instance(const RID &p_rid) const {
	return particles_instance_owner.owns(p_rid);
}
bool RasterizerDummy::is_skeleton(const RID &p_rid) const {
	return skeleton_owner.owns(p_rid);
}
bool RasterizerDummy::is_environment(const RID &p_rid) const {
	return environment_owner.owns(p_rid);
}
bool RasterizerDummy::is_shader(const RID &p_rid) const {
	return shader_owner.owns(p_rid);
}
bool RasterizerDummy::is_canvas_light_occluder(const RID &) const {
	return false;
}

/* Life and miscellany. */

template <class T>
static bool _free_from(RID_Owner<T> &p_owner, const RID &p_rid) {
	// Tested first so that a RID of another kind is passed over in silence and free() can try the
	// next table.
	if (!p_owner.owns(p_rid))
		return false;
	T *record = p_owner.get(p_rid);
	// The pointer was fetched before, since the RID no longer leads to it after this. Taking the
	// RID out before the deletion means that the table never names a deleted record.
	p_owner.free(p_rid);
	memdelete(record);
	return true;
}

// Tries one table after the other. Each || stops at the first table that owned the RID, so at most
// one record is deleted. A new kind of record needs a link in this chain, or freeing it would do
// nothing; the destructor depends on this too.
void RasterizerDummy::free(const RID &p_rid) {
	// A RID that no table owns is ignored without a report: the visual server
	// hands this free every RID that is not one of its own records.
	static_cast<void>(_free_from(texture_owner, p_rid) || _free_from(shader_owner, p_rid) || _free_from(material_owner, p_rid) ||
	        _free_from(mesh_owner, p_rid) || _free_from(multimesh_owner, p_rid) || _free_from(immediate_owner, p_rid) ||
	        _free_from(particles_owner, p_rid) || _free_from(particles_instance_owner, p_rid) || _free_from(skeleton_owner, p_rid) ||
	        _free_from(light_owner, p_rid) || _free_from(light_instance_owner, p_rid) || _free_from(environment_owner, p_rid) ||
	        _free_from(sampled_light_owner, p_rid));
}

// There is no device to open or close. finish() leaves the records alone, so RIDs can still be
// looked up and freed until the destructor runs.
void RasterizerDummy::init() {}
void RasterizerDummy::finish() {}
// Nothing changes on its own here, so no further frame is ever asked for.
bool RasterizerDummy::needs_to_draw_next_frame() const {
	return false;
}
// Every feature is denied, so callers that ask first take the path that does without it.
bool RasterizerDummy::has_feature(VisualServer::Features) const {
	return false;
}
void RasterizerDummy::restore_framebuffer() {}
// All counters read 0, as nothing is drawn or loaded to a device.
int RasterizerDummy::get_render_info(VisualServer::RenderInfo) {
	return 0;
}

RasterizerDummy::RasterizerDummy() {
}

// Deletes through free() and not through the table, so there is one place that knows how a record
// goes. p_owner is const here but still shrinks, because free() works on the same table as a
// member.
template <class T>
static void _free_all(RasterizerDummy *p_rasterizer, const RID_Owner<T> &p_owner) {
	List<RID> owned;
	// The RIDs are copied into a list of their own first. Each free() takes an entry out of the
	// table, which would upset a walk over the table itself.
	p_owner.get_owned_list(&owned);
	for (const List<RID>::Element *E = owned.front(); E; E = E->next())
		p_rasterizer->free(E->get());
}

RasterizerDummy::~RasterizerDummy() {
	// Records still registered are deleted with the tables, so nothing a
	// caller forgot to free outlives the rasterizer.
	_free_all(this, texture_owner);
	// The call to free() is virtual, but while this destructor runs it resolves to
	// RasterizerDummy::free(), so the tables it uses are still there.
	_free_all(this, shader_owner);
	// Materials can go before the meshes and particles that use them: those keep only the RID and
	// don't free a material when they are deleted, so none is freed twice.
	_free_all(this, material_owner);
	_free_all(this, mesh_owner);
	_free_all(this, multimesh_owner);
	_free_all(this, immediate_owner);
	_free_all(this, particles_owner);
	_free_all(this, particles_instance_owner);
	_free_all(this, skeleton_owner);
	_free_all(this, environment_owner);
	// Each table needs a line here. One that is left out would drop its entries without deleting
	// the records behind them.
	_free_all(this, sampled_light_owner);
	_free_all(this, light_owner);
	_free_all(this, light_instance_owner);
}
