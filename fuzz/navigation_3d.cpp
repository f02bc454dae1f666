/* Navigation fed from outside: the input is decoded as a value
 * (decode_variant, which never makes objects); a Dictionary gives a navigation
 * mesh's "vertices" and "polygons" (its indices unchecked until linking),
 * registered several times under transforms drawn from the input's own bytes
 * (scales, turns and offsets up to far beyond the exact key range and to
 * infinity), moved, queried and removed in turn. */
#include <cstdint>

#include "core/io/marshalls.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_scene.h"
#include "scene/3d/navigation.h"

namespace {

// Each query scans every face and the search is quadratic in the polygons.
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
	Ref<NavigationMesh> mesh = memnew(NavigationMesh);
	mesh->set("vertices", d.get_valid("vertices"));
	if (mesh->get_vertices().size() > MAX_FUZZ_VERTICES || d.size() > 16)
		return 0;
	mesh->set("polygons", d.get_valid("polygons"));
	if (mesh->get_polygon_count() > MAX_FUZZ_VERTICES)
		return 0;

	uint32_t seed = 2166136261u;
	for (size_t i = 0; i < p_size; i++)
		seed = (seed ^ p_data[i]) * 16777619u;
	const float scales[] = { 1, 0.5, 3, -1, 1e-20f, 1e20f };
	const float offsets[] = { 0, 0.5, -7.25, 20971.52f, 1e30f, -INFINITY };

	Navigation *nav = memnew(Navigation);
	int ids[4];
	for (int &id : ids) {
		seed = seed * 1664525u + 1013904223u;
		float s = scales[(seed >> 8) % 6];
		float angle = float((seed >> 12) % 8) * 0.7853982f;
		Transform xform(Matrix3(Vector3(0, 1, 0), angle).scaled(Vector3(s, s, s)), Vector3(offsets[(seed >> 16) % 6], offsets[(seed >> 20) % 6], offsets[(seed >> 24) % 6]));
		id = nav->navmesh_create(mesh, xform, nav);
	}
	const Vector3 points[] = { Vector3(0, 0, 0), Vector3(3.5, 1, 2.25), Vector3(-10, 0, 40), Vector3(1e9, 5, -1e9) };
	for (int round = 0; round < 3; round++) {
		for (const Vector3 &a : points) {
			nav->get_closest_point(a);
			nav->get_closest_point_normal(a);
			nav->get_closest_point_owner(a);
			for (const Vector3 &b : points) {
				nav->get_simple_path(a, b, true);
				nav->get_simple_path(a, b, false);
				nav->get_closest_point_to_segment(a, b, round == 1);
			}
		}
		nav->set_up_vector(round == 1 ? Vector3(0, 0, 1) : Vector3(0, 1, 0));
		nav->navmesh_set_transform(ids[round], Transform(Matrix3(), Vector3(round, -round, 0)));
		nav->navmesh_remove(ids[(round + 2) % 4]);
	}
	memdelete(nav);
	return 0;
}
