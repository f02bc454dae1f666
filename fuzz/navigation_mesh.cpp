/* A navigation mesh's stored form from outside: the input is decoded as a
 * value (decode_variant, which never makes objects); a Dictionary gives
 * "vertices" and "polygons", any other value is set as both. Then the
 * polygons are read back and the debug outline is built, which reads the
 * vertices through every stored index. */
#include <cstdint>

#include "core/io/marshalls.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/fuzz_scene.h"
#include "scene/3d/navigation_mesh.h"

namespace {

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = (fuzz_scene_up(), _print_line_enabled = false, true);
	(void)ready;
	if (p_size > 8192)
		return 0;
	Variant value;
	if (decode_variant(value, p_data, (int)p_size) != OK)
		return 0;

	Ref<NavigationMesh> nav = memnew(NavigationMesh);
	if (value.get_type() == Variant::DICTIONARY) {
		Dictionary d = value;
		nav->set("vertices", d.get_valid("vertices"));
		nav->set("polygons", d.get_valid("polygons"));
	} else {
		nav->set("vertices", value);
		nav->set("polygons", value);
	}
	Array stored = nav->get("polygons");
	fuzz_check(stored.size() == nav->get_polygon_count());
	for (int i = -1; i <= nav->get_polygon_count(); i++)
		nav->get_polygon(i);

	Ref<Mesh> outline = nav->get_debug_mesh();
	fuzz_check(outline.is_valid());
	fuzz_check(nav->get_debug_mesh() == outline);
	if (outline->get_surface_count() == 1) {
		DVector<Vector3> lines = outline->surface_get_arrays(0)[Mesh::ARRAY_VERTEX];
		fuzz_check(lines.size() % 2 == 0);
	}

	// Rebuilt from its own outline mesh: lines only, so nothing is kept.
	nav->create_from_mesh(outline);
	fuzz_check(nav->get_polygon_count() == 0);
	return 0;
}
