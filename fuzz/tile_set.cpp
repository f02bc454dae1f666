/* Tile set properties as a resource file carries them: the input is decoded
 * as a value (decode_variant, which never makes objects); a Dictionary gives
 * "<id>/<key>" names and their values, an Array gives them in pairs. Every
 * property is set, then every getter runs on every tile and every listed
 * property reads back; the ids listed must be the ids the set holds. */
#include <cstdint>

#include "core/io/marshalls.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/fuzz_scene.h"
#include "scene/resources/tile_set.h"

namespace {

void read_tile(const Ref<TileSet> &p_set, int p_id) {
	p_set->tile_get_name(p_id);
	p_set->tile_get_texture(p_id);
	p_set->tile_get_texture_offset(p_id);
	p_set->tile_get_material(p_id);
	p_set->tile_get_shape_offset(p_id);
	p_set->tile_get_region(p_id);
	p_set->tile_get_shape(p_id);
	Vector<Ref<Shape2D>> shapes = p_set->tile_get_shapes(p_id);
	for (int i = 0; i < shapes.size(); i++)
		fuzz_check(shapes[i].is_null() || shapes[i]->is_type("Shape2D"));
	p_set->tile_get_light_occluder(p_id);
	p_set->tile_get_occluder_offset(p_id);
	p_set->tile_get_navigation_polygon(p_id);
	p_set->tile_get_navigation_polygon_offset(p_id);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = (fuzz_scene_up(), _print_line_enabled = false, true);
	(void)ready;
	if (p_size > 16384)
		return 0;
	Variant value;
	if (decode_variant(value, p_data, (int)p_size) != OK)
		return 0;

	Ref<TileSet> set = memnew(TileSet);
	if (value.get_type() == Variant::DICTIONARY) {
		Dictionary d = value;
		List<Variant> keys;
		d.get_key_list(&keys);
		for (List<Variant>::Element *E = keys.front(); E; E = E->next())
			set->set(String(E->get()), d[E->get()]);
	} else if (value.get_type() == Variant::ARRAY) {
		Array a = value;
		for (int i = 0; i + 1 < a.size(); i += 2)
			set->set(String(a[i]), a[i + 1]);
	} else {
		return 0;
	}

	List<int> ids;
	set->get_tile_list(&ids);
	for (List<int>::Element *E = ids.front(); E; E = E->next()) {
		fuzz_check(set->has_tile(E->get()));
		read_tile(set, E->get());
	}
	List<PropertyInfo> props;
	set->get_property_list(&props);
	for (List<PropertyInfo>::Element *E = props.front(); E; E = E->next())
		set->get(E->get().name);
	int next = set->get_last_unused_tile_id();
	if (!set->has_tile(next))
		set->create_tile(next);
	set->find_tile_by_name("a");
	set->clear();
	return 0;
}
