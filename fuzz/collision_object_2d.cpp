/* Property names and values from the input set on a StaticBody2D the way a
 * scene file sets them (Object::set), then its property list read back and
 * every listed property read. The input is a run of records: a name length
 * byte, the name, a two-byte value length and the value (decode_variant,
 * which never makes objects); a value that does not decode stands for a
 * circle shape, so that the "shapes/" keys reach real shapes. Each record is
 * set on the body and on its collision shape and polygon children. The body
 * must list exactly three "shapes/" entries per shape it holds. */
#include <cstdint>
#include <cstdlib>

#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/fuzz_scene.h"
#include "fuzz/support/property_records.h"
#include "scene/2d/collision_polygon_2d.h"
#include "scene/2d/collision_shape_2d.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/resources/circle_shape_2d.h"

namespace {

Ref<CircleShape2D> *circle = nullptr;

// Registered after the scene level's own exit handler, so it runs first.
void tear_down() {
	delete circle;
}

void set_up() {
	fuzz_scene_up();
	circle = new Ref<CircleShape2D>(memnew(CircleShape2D));
	atexit(tear_down);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = (set_up(), _print_line_enabled = false, true);
	(void)ready;
	if (p_size > 20000)
		return 0;

	StaticBody2D *body = memnew(StaticBody2D);
	CollisionShape2D *shape_node = memnew(CollisionShape2D);
	CollisionPolygon2D *polygon_node = memnew(CollisionPolygon2D);
	body->add_child(shape_node);
	body->add_child(polygon_node);

	for_each_property_record(p_data, p_size, *circle, [&](const String &p_name, const Variant &p_value) {
		body->set(p_name, p_value);
		shape_node->set(p_name, p_value);
		polygon_node->set(p_name, p_value);
	});

	List<PropertyInfo> list;
	body->get_property_list(&list);
	int shape_keys = 0;
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		if (String(E->get().name).begins_with("shapes/"))
			shape_keys++;
		bool valid = false;
		body->get(E->get().name, &valid);
	}
	fuzz_check(shape_keys == body->get_shape_count() * 3);
	for (int i = 0; i < body->get_shape_count(); i++)
		fuzz_check(body->get_shape(i).is_valid());
	polygon_node->get_polygon();
	shape_node->get_shape();

	memdelete(body);
	return 0;
}
