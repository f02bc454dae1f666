/* A mesh library's saved keys from outside: the input is decoded as a value
 * (decode_variant, which never makes objects); a Dictionary's pairs are set
 * as properties in its order, an Array's elements as "item/N/..." names with
 * the next element as value. Then every getter runs over the items listed,
 * over the property list, and over ids no item has. */
#include <cstdint>

#include "core/io/marshalls.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/fuzz_scene.h"
#include "scene/resources/mesh_library.h"

namespace {

void read_item(const Ref<MeshLibrary> &p_lib, int p_id) {
	p_lib->get_item_name(p_id);
	p_lib->get_item_mesh(p_id);
	p_lib->get_item_shape(p_id);
	p_lib->get_item_navmesh(p_id);
	p_lib->get_item_preview(p_id);
	p_lib->has_item(p_id);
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

	Ref<MeshLibrary> lib = memnew(MeshLibrary);
	if (value.get_type() == Variant::DICTIONARY) {
		Dictionary d = value;
		Array keys = d.keys();
		for (int i = 0; i < keys.size(); i++)
			lib->set(String(keys[i]), d[keys[i]]);
	} else if (value.get_type() == Variant::ARRAY) {
		Array a = value;
		for (int i = 0; i + 1 < a.size(); i += 2) {
			lib->set(String(a[i]), a[i + 1]);
			lib->get(String(a[i]));
		}
	} else {
		lib->set(String(value), value);
		lib->get(String(value));
	}

	Vector<int> ids = lib->get_item_list();
	for (int i = 0; i < ids.size(); i++) {
		fuzz_check(ids[i] >= 0);
		fuzz_check(i == 0 || ids[i - 1] < ids[i]);
		read_item(lib, ids[i]);
		fuzz_check(lib->find_item_name(lib->get_item_name(ids[i])) <= ids[i]);
	}
	if (ids.size()) {
		// Above the largest id nothing is free: that id itself is answered.
		const int last = ids[ids.size() - 1];
		fuzz_check(lib->get_last_unused_item_id() == (last == INT32_MAX ? INT32_MAX : last + 1));
	}

	List<PropertyInfo> list;
	lib->get_property_list(&list);
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next())
		lib->get(E->get().name);

	const int strangers[] = { -1, INT32_MIN, INT32_MAX, lib->get_last_unused_item_id() };
	for (int id : strangers)
		read_item(lib, id);
	lib->remove_item(ids.size() ? ids[0] : -1);
	lib->clear();
	fuzz_check(lib->get_item_list().size() == 0);
	return 0;
}
