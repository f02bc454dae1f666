/* A polygon path finder's stored "data" from outside: the input is decoded as
 * a value (decode_variant, which never makes objects); a Dictionary is loaded
 * with _set_data, first into a fresh finder and then into one already set up
 * with a larger outline (loading adds to what is held). Every query then runs
 * on fixed points; none may reach a point that does not exist. */
#include <cstdint>

#include "core/io/marshalls.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_scene.h"
#include "scene/resources/polygon_path_finder.h"

namespace {

// setup and find_path are cubic in the outline's points at worst.
const int MAX_FUZZ_POINTS = 64;

void query(PolygonPathFinder *p_finder) {
	const Vector2 points[] = { Vector2(0, 0), Vector2(5, 5), Vector2(-3, 7), Vector2(12, -1), Vector2(1e30, -1e30) };
	for (const Vector2 &a : points) {
		p_finder->is_point_inside(a);
		p_finder->get_closest_point(a);
		for (const Vector2 &b : points) {
			p_finder->find_path(a, b);
			p_finder->get_intersections(a, b);
		}
	}
	for (int i = -1; i < 3; i++) {
		p_finder->set_point_penalty(i, 1);
		p_finder->get_point_penalty(i);
	}
	p_finder->call("_get_data");
}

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
	if (DVector<Vector2>(d.get_valid("points")).size() > MAX_FUZZ_POINTS)
		return 0;

	Ref<PolygonPathFinder> fresh = memnew(PolygonPathFinder);
	fresh->call("_set_data", d);
	query(fresh.ptr());

	Ref<PolygonPathFinder> held = memnew(PolygonPathFinder);
	Vector<Vector2> outline;
	Vector<int> segments;
	for (int i = 0; i < 12; i++) {
		float a = Math_PI * 2 * i / 12;
		outline.push_back(Vector2(Math::cos(a), Math::sin(a)) * (i & 1 ? 6 : 10));
		segments.push_back(i);
		segments.push_back((i + 1) % 12);
	}
	held->setup(outline, segments);
	held->call("_set_data", d);
	query(held.ptr());
	return 0;
}
