/* Stored properties of the 2D shape resources, the way a resource file hands
 * them over: the first byte picks the shape kind, the second the property,
 * the rest is decoded as the value (decode_variant, which never makes
 * objects). Whatever was set, the shape then reports its rectangle, draws,
 * collides with a circle through the software server and gives its property
 * back; the convex shape also takes the value as a point cloud. */
#include <cstdint>

#include "core/io/marshalls.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_scene.h"
#include "scene/resources/capsule_shape_2d.h"
#include "scene/resources/circle_shape_2d.h"
#include "scene/resources/concave_polygon_shape_2d.h"
#include "scene/resources/convex_polygon_shape_2d.h"
#include "scene/resources/rectangle_shape_2d.h"
#include "scene/resources/segment_shape_2d.h"
#include "scene/resources/shape_line_2d.h"
#include "servers/visual_server.h"

namespace {

struct Kind {
	const char *type;
	const char *properties[3];
};

const Kind KINDS[] = {
	{ "CircleShape2D", { "radius", "custom_solver_bias", nullptr } },
	{ "CapsuleShape2D", { "radius", "height", "custom_solver_bias" } },
	{ "SegmentShape2D", { "a", "b", "custom_solver_bias" } },
	{ "RayShape2D", { "length", "custom_solver_bias", nullptr } },
	{ "LineShape2D", { "normal", "d", "custom_solver_bias" } },
	{ "RectangleShape2D", { "extents", "custom_solver_bias", nullptr } },
	{ "ConvexPolygonShape2D", { "points", "custom_solver_bias", nullptr } },
	{ "ConcavePolygonShape2D", { "segments", "custom_solver_bias", nullptr } },
};
const int KIND_COUNT = sizeof(KINDS) / sizeof(KINDS[0]);

// Polygon queries cost per point; a few hundred reach every path.
const int MAX_FUZZ_POINTS = 512;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = (fuzz_scene_up(), _print_line_enabled = false, true);
	(void)ready;
	if (p_size < 2 || p_size > 8192)
		return 0;
	Variant value;
	if (decode_variant(value, p_data + 2, (int)p_size - 2) != OK)
		return 0;
	const Kind &kind = KINDS[p_data[0] % KIND_COUNT];
	int property_count = kind.properties[2] ? 3 : 2;
	const char *property = kind.properties[p_data[1] % property_count];

	Ref<Shape2D> shape = ObjectTypeDB::instance(kind.type)->cast_to<Shape2D>();
	shape->set(property, value);
	if (Ref<ConvexPolygonShape2D>(shape).is_valid() && value.get_type() == Variant::VECTOR2_ARRAY)
		Ref<ConvexPolygonShape2D>(shape)->set_point_cloud(value);
	Variant back = shape->get(property);
	(void)back;

	shape->get_rect();
	VisualServer *vs = VisualServer::get_singleton();
	RID item = vs->canvas_item_create();
	shape->draw(item, Color(1, 1, 1, 1));
	vs->free(item);

	DVector<Vector2> points = value;
	if (points.size() > MAX_FUZZ_POINTS)
		return 0;
	Ref<CircleShape2D> circle = memnew(CircleShape2D);
	shape->collide(Matrix32(), circle, Matrix32(0.5, Vector2(3, 4)));
	shape->collide_with_motion(Matrix32(), Vector2(10, 0), circle, Matrix32(), Vector2(0, -5));
	Variant contacts = circle->collide_and_get_contacts(Matrix32(), shape, Matrix32(0, Vector2(1, 1)));
	if (contacts.get_type() == Variant::ARRAY && (Array(contacts).size() > 32 || Array(contacts).size() % 2))
		__builtin_trap();
	return 0;
}
