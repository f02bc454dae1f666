/* A navigation polygon's stored form from outside: the input is decoded as a
 * value (decode_variant, which never makes objects); a Dictionary gives
 * "vertices", "polygons" and "outlines", any other value is set as all three.
 * The outlines are then partitioned, and every polygon read back must index
 * only vertices that exist. */
#include <cstdint>

#include "core/io/marshalls.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/fuzz_scene.h"
#include "scene/2d/navigation_polygon.h"

namespace {

// The partition's ear clipping is cubic in the worst case.
const int MAX_FUZZ_OUTLINE_POINTS = 200;

void check_polygons(const Ref<NavigationPolygon> &p_nav) {
	int vertices = p_nav->get_vertices().size();
	for (int i = 0; i < p_nav->get_polygon_count(); i++) {
		DVector<int> indices = p_nav->get_polygon(i);
		for (int k = 0; k < indices.size(); k++)
			fuzz_check(indices[k] >= 0 && indices[k] < vertices);
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = (fuzz_scene_up(), _print_line_enabled = false, true);
	(void)ready;
	if (p_size > 8192)
		return 0;
	Variant value;
	if (decode_variant(value, p_data, (int)p_size) != OK)
		return 0;

	Ref<NavigationPolygon> nav = memnew(NavigationPolygon);
	if (value.get_type() == Variant::DICTIONARY) {
		Dictionary d = value;
		nav->set("vertices", d.get_valid("vertices"));
		nav->set("polygons", d.get_valid("polygons"));
		nav->set("outlines", d.get_valid("outlines"));
	} else {
		nav->set("vertices", value);
		nav->set("polygons", value);
		nav->set("outlines", value);
	}
	check_polygons(nav);
	nav->get("polygons");
	nav->get("outlines");

	int points = 0;
	for (int i = 0; i < nav->get_outline_count(); i++)
		points += nav->get_outline(i).size();
	if (points > MAX_FUZZ_OUTLINE_POINTS)
		return 0;
	nav->make_polygons_from_outlines();
	check_polygons(nav);
	for (int i = -1; i <= nav->get_outline_count(); i++)
		nav->get_outline(i);
	nav->get_polygon(nav->get_polygon_count());
	return 0;
}
