/* Navigation2D fed from outside: the input is decoded as a value
 * (decode_variant, which never makes objects); a Dictionary gives a navigation
 * polygon's "vertices" and "polygons", registered several times under
 * transforms drawn from the input's own bytes (scales, turns and offsets up
 * to far beyond the int grid), moved, queried and removed in turn. */
#include <cstdint>

#include "core/io/marshalls.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_scene.h"
#include "scene/2d/navigation2d.h"

namespace {

// Each query scans every polygon and the search is quadratic in them.
const int MAX_FUZZ_VERTICES = 256;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = (fuzz_scene_up(), _print_line_enabled = false, true);
	(void)ready;
	if (p_size > 8192)
		return 0;
	Variant value;
	if (decode_variant(value, p_data, (int)p_size) != OK || value.get_type() != Variant::DICTIONARY)
		return 0;
	Dictionary d = value;
	Ref<NavigationPolygon> poly = memnew(NavigationPolygon);
	poly->set("vertices", d.get_valid("vertices"));
	if (poly->get_vertices().size() > MAX_FUZZ_VERTICES)
		return 0;
	poly->set("polygons", d.get_valid("polygons"));
	// A shrunk vertex list leaves polygons that index past it, which only the
	// link step can catch.
	int keep = int(d.get_valid("keep"));
	DVector<Vector2> vertices = poly->get_vertices();
	if (keep >= 0 && keep < vertices.size()) {
		vertices.resize(keep);
		poly->set_vertices(vertices);
	}

	uint32_t seed = 2166136261u;
	for (size_t i = 0; i < p_size; i++)
		seed = (seed ^ p_data[i]) * 16777619u;
	const float scales[] = { 1, 0.5, 3, -1, 1e-20f, 1e20f };
	const float offsets[] = { 0, 0.5, -7.25, 100, 3e9f, -1e38f };

	Navigation2D *nav = memnew(Navigation2D);
	int ids[4];
	for (int &id : ids) {
		seed = seed * 1664525u + 1013904223u;
		float s = scales[(seed >> 8) % 6];
		float angle = float((seed >> 12) % 8) * 0.7853982f;
		Matrix32 xform(angle, Vector2(offsets[(seed >> 16) % 6], offsets[(seed >> 20) % 6]));
		xform.scale_basis(Vector2(s, s));
		id = nav->navpoly_create(poly, xform, nav);
	}
	const Vector2 points[] = { Vector2(0, 0), Vector2(3.5, 2.25), Vector2(-10, 40), Vector2(1e9, -1e9) };
	for (int round = 0; round < 3; round++) {
		for (const Vector2 &a : points) {
			nav->get_closest_point(a);
			nav->get_closest_point_owner(a);
			for (const Vector2 &b : points) {
				nav->get_simple_path(a, b, true);
				nav->get_simple_path(a, b, false);
			}
		}
		nav->navpoly_set_transform(ids[round], Matrix32(0, Vector2(round, -round)));
		nav->navpoly_remove(ids[(round + 2) % 4]);
	}
	memdelete(nav);
	return 0;
}
