/* Arbitrary stored surfaces: the bytes after the first one are decoded as a
 * value (decode_variant, which never makes objects) and set as a mesh's
 * "surfaces/0", a Dictionary as it is and any other value as its "arrays"
 * with the primitive the first byte picks. Whatever the mesh took is then read
 * back with SurfaceTool::create_from, indexed, given normals and tangents and
 * committed; every index stays inside the vertex list and a committed surface
 * reads back with as many vertices as it was committed with. */
#include <cstdint>

#include "core/io/marshalls.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/fuzz_scene.h"
#include "scene/resources/surface_tool.h"

namespace {

void check_indices(const SurfaceTool &p_tool) {
	const Vector<int> &indices = p_tool.get_index_array();
	for (int i = 0; i < indices.size(); i++)
		fuzz_check(indices[i] >= 0 && indices[i] < p_tool.get_vertex_array().size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = (fuzz_scene_up(), _print_line_enabled = false, true);
	(void)ready;
	if (p_size < 5 || p_size > 20000)
		return 0;
	Variant value;
	if (decode_variant(value, p_data + 1, (int)p_size - 1) != OK)
		return 0;
	Dictionary surface;
	if (value.get_type() == Variant::DICTIONARY) {
		surface = value;
	} else {
		surface["primitive"] = int(p_data[0] % 9) - 1; // one step outside the range on each side
		surface["arrays"] = value;
		surface["morph_arrays"] = Array();
	}

	Ref<Mesh> mesh = memnew(Mesh);
	mesh->set("surfaces/0", surface);
	if (mesh->get_surface_count() == 0)
		return 0;

	Ref<SurfaceTool> tool = memnew(SurfaceTool);
	tool->create_from(mesh, 0);
	check_indices(**tool);
	tool->index();
	check_indices(**tool);
	tool->generate_normals();
	check_indices(**tool);
	tool->generate_tangents();
	check_indices(**tool);
	tool->deindex();

	int count = tool->get_vertex_array().size();
	tool->commit(mesh);
	if (count > 0) {
		fuzz_check(mesh->get_surface_count() == 2);
		fuzz_check(mesh->surface_get_array_len(1) == count);
		tool->create_from(mesh, 1);
		fuzz_check(tool->get_vertex_array().size() == count);
	}
	return 0;
}
