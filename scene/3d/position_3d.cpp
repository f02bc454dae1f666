/* Position3D's axis cross: three coloured segments of half-length 0.25 in
 * one line surface, unshaded. */
#include "scene/3d/position_3d.h"

#include "scene/resources/material.h"
#include "scene/resources/mesh.h"

// Builds a new mesh at each call. Every axis gives one segment from +0.25 to -0.25, 0.5 long and
// centred on the node.
RES Position3D::_get_gizmo_geometry() const {
	DVector<Vector3> points;
	DVector<Color> colors;
	const struct {
		Vector3 axis;
		Color color;
	} axes[3] = {
		{ Vector3(0.25, 0, 0), Color(1, 0.5, 0.5, 1) },
		{ Vector3(0, 0.25, 0), Color(0.5, 1, 0.5, 1) },
		{ Vector3(0, 0, 0.25), Color(0.5, 0.5, 1, 1) },
	};
	for (const auto &a : axes) {
		points.push_back(a.axis);
		points.push_back(-a.axis);
		// The colour goes in twice because colours are per vertex: both arrays must end with 6
		// entries.
		colors.push_back(a.color);
		colors.push_back(a.color);
	}
	Array arrays;
	arrays.resize(Mesh::ARRAY_MAX);
	arrays[Mesh::ARRAY_VERTEX] = points;
	arrays[Mesh::ARRAY_COLOR] = colors;

	Ref<Mesh> mesh = memnew(Mesh);
	mesh->add_surface(Mesh::PRIMITIVE_LINES, arrays);
	Ref<FixedMaterial> material = memnew(FixedMaterial);
	material->set_flag(Material::FLAG_UNSHADED, true);
	material->set_line_width(3.0);
	// Surface 0 is the one just added, so the material has to follow add_surface.
	mesh->surface_set_material(0, material);
	return mesh;
}
