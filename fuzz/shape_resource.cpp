/* Stored shape data as a file gives it: the first byte picks a shape class
 * and its stored property (ray length, sphere radius, box extents, capsule
 * radius or height, plane, convex "points", concave "data"); the rest is
 * decoded as a value (decode_variant, which never makes objects) and set
 * through that property, as a resource loader does, onto the software physics
 * server. The property is read back, and the outline drawn into an array and
 * a debug mesh: the outline holds whole segments, a concave shape's faces
 * whole triangles. */
#include <cstdint>

#include "core/io/marshalls.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/fuzz_scene.h"
#include "scene/resources/box_shape.h"
#include "scene/resources/capsule_shape.h"
#include "scene/resources/concave_polygon_shape.h"
#include "scene/resources/convex_polygon_shape.h"
#include "scene/resources/mesh.h"
#include "scene/resources/plane_shape.h"
#include "scene/resources/ray_shape.h"
#include "scene/resources/sphere_shape.h"

namespace {

struct Stored {
	Shape *(*make)();
	const char *property;
};

const Stored STORED[] = {
	{ [] { return (Shape *)memnew(RayShape); }, "length" },
	{ [] { return (Shape *)memnew(SphereShape); }, "radius" },
	{ [] { return (Shape *)memnew(BoxShape); }, "extents" },
	{ [] { return (Shape *)memnew(CapsuleShape); }, "radius" },
	{ [] { return (Shape *)memnew(CapsuleShape); }, "height" },
	{ [] { return (Shape *)memnew(PlaneShape); }, "plane" },
	{ [] { return (Shape *)memnew(ConvexPolygonShape); }, "points" },
	{ [] { return (Shape *)memnew(ConcavePolygonShape); }, "data" },
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = (fuzz_scene_up(), _print_line_enabled = false, true);
	(void)ready;
	if (p_size < 5 || p_size > 20000)
		return 0;
	Variant value;
	if (decode_variant(value, p_data + 1, (int)p_size - 1) != OK)
		return 0;
	const Stored &stored = STORED[p_data[0] % (sizeof(STORED) / sizeof(STORED[0]))];
	Ref<Shape> shape = stored.make();
	shape->set(stored.property, value);
	Variant back = shape->get(stored.property);

	ConcavePolygonShape *concave = shape->cast_to<ConcavePolygonShape>();
	if (concave)
		fuzz_check(concave->get_faces().size() % 3 == 0);

	DVector<Vector3> lines;
	shape->add_vertices_to_array(lines, Transform());
	fuzz_check(lines.size() % 2 == 0);
	Ref<Mesh> debug = shape->get_debug_mesh();
	fuzz_check(debug.is_valid() && debug->get_surface_count() == (lines.size() ? 1 : 0));
	return 0;
}
