/* Meshes: surfaces checked by index. */
#include "scene/resources/mesh.h"

void Mesh::add_surface(PrimitiveType p_primitive, const Array &p_arrays, const Array &p_blend_shapes, bool p_alphasort) {
	(void)p_alphasort;
	ERR_FAIL_COND(p_arrays.size() != ARRAY_MAX);
	Surface s;
	s.primitive = p_primitive;
	s.arrays = p_arrays;
	s.blend_shapes = p_blend_shapes;
	surfaces.push_back(s);
}

Mesh::PrimitiveType Mesh::surface_get_primitive_type(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, surfaces.size(), PRIMITIVE_POINTS);
	return surfaces[p_idx].primitive;
}

Array Mesh::surface_get_arrays(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, surfaces.size(), Array());
	return surfaces[p_idx].arrays;
}

void Mesh::surface_set_material(int p_idx, const Ref<Material> &p_material) {
	ERR_FAIL_INDEX(p_idx, surfaces.size());
	surfaces.ptr()[p_idx].material = p_material;
}

Ref<Material> Mesh::surface_get_material(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, surfaces.size(), Ref<Material>());
	return surfaces[p_idx].material;
}
