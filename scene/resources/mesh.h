/* Meshes. For now the surfaces are kept as the arrays they were given, with
 * their primitive and material, for the visual server's mesh to take once it
 * lands; an arrays list has one entry per array type. */
#ifndef MESH_H
#define MESH_H

#include "core/resource.h"
#include "scene/resources/material.h"

class Mesh : public Resource {
	OBJ_TYPE(Mesh, Resource);

public:
	enum ArrayType : int {
		ARRAY_VERTEX = 0,
		ARRAY_NORMAL = 1,
		ARRAY_TANGENT = 2,
		ARRAY_COLOR = 3,
		ARRAY_TEX_UV = 4,
		ARRAY_TEX_UV2 = 5,
		ARRAY_BONES = 6,
		ARRAY_WEIGHTS = 7,
		ARRAY_INDEX = 8,
		ARRAY_MAX = 9,
	};

	enum PrimitiveType : int {
		PRIMITIVE_POINTS = 0,
		PRIMITIVE_LINES = 1,
		PRIMITIVE_LINE_STRIP = 2,
		PRIMITIVE_LINE_LOOP = 3,
		PRIMITIVE_TRIANGLES = 4,
		PRIMITIVE_TRIANGLE_STRIP = 5,
		PRIMITIVE_TRIANGLE_FAN = 6,
	};

private:
	struct Surface {
		PrimitiveType primitive = PRIMITIVE_TRIANGLES;
		Array arrays;
		Array blend_shapes;
		Ref<Material> material;
	};
	Vector<Surface> surfaces;

public:
	/* p_arrays must hold ARRAY_MAX entries. */
	void add_surface(PrimitiveType p_primitive, const Array &p_arrays, const Array &p_blend_shapes = Array(), bool p_alphasort = false);
	int get_surface_count() const { return surfaces.size(); }
	PrimitiveType surface_get_primitive_type(int p_idx) const;
	Array surface_get_arrays(int p_idx) const;
	void surface_set_material(int p_idx, const Ref<Material> &p_material);
	Ref<Material> surface_get_material(int p_idx) const;
};

#endif // MESH_H
