/* Property names and values from the input set on a StaticBody the way a
 * scene file sets them (Object::set), then its property list read back and
 * every listed property read. The input is a run of records: a name length
 * byte, the name, a two-byte value length and the value (decode_variant,
 * which never makes objects); a value that does not decode stands for a box
 * shape, so that the "shapes/" keys reach real shapes. Each record is set on
 * the body and on its collision shape and polygon children. The body must
 * list "shape_count" and exactly three "shapes/" entries per list entry, and
 * the server must hold one shape per entry that has one. */
#include <cstdint>
#include <cstdlib>

#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/fuzz_scene.h"
#include "fuzz/support/property_records.h"
#include "scene/3d/body_shape.h"
#include "scene/3d/collision_polygon.h"
#include "scene/3d/physics_body.h"
#include "scene/resources/box_shape.h"

namespace {

Ref<BoxShape> *box = nullptr;

// Registered after the scene level's own exit handler, so it runs first.
void tear_down() {
	delete box;
}

void set_up() {
	fuzz_scene_up();
	box = new Ref<BoxShape>(memnew(BoxShape));
	atexit(tear_down);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = (set_up(), _print_line_enabled = false, true);
	(void)ready;
	if (p_size > 20000)
		return 0;

	StaticBody *body = memnew(StaticBody);
	CollisionShape *shape_node = memnew(CollisionShape);
	CollisionPolygon *polygon_node = memnew(CollisionPolygon);
	body->add_child(shape_node);
	body->add_child(polygon_node);

	for_each_property_record(p_data, p_size, *box, [&](const String &p_name, const Variant &p_value) {
		body->set(p_name, p_value);
		shape_node->set(p_name, p_value);
		polygon_node->set(p_name, p_value);
	});

	List<PropertyInfo> list;
	body->get_property_list(&list);
	int shape_keys = 0;
	bool counted = false;
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		String name = E->get().name;
		if (name.begins_with("shapes/"))
			shape_keys++;
		counted = counted || name == "shape_count";
		bool valid = false;
		body->get(name, &valid);
	}
	fuzz_check(counted);
	fuzz_check(shape_keys == body->get_shape_count() * 3);
	int held = 0;
	for (int i = 0; i < body->get_shape_count(); i++)
		held += body->get_shape(i).is_valid() ? 1 : 0;
	fuzz_check(PhysicsServer::get_singleton()->body_get_shape_count(body->get_rid()) == held);
	polygon_node->get_polygon();
	shape_node->get_shape();

	memdelete(body);
	return 0;
}
