/* The stored properties of a GridMap from the input, set on a fresh grid the
 * way a scene file sets them: records of a name and a decoded value
 * (decode_variant, which never makes objects), typically "data" and the
 * "areas/" entries. A baked entry whose value is nil stands for a small mesh,
 * so that the baked path is reached. Then the grid enters a tree, its one
 * deferred update runs, and every cell must lie in exactly one octant entry
 * of its own item; its "data" is read back and must hold three ints a cell. */
#include <cstdint>
#include <cstdlib>

#include "core/message_queue.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/fuzz_scene.h"
#include "fuzz/support/property_records.h"
#include "modules/gridmap/grid_map.h"
#include "modules/gridmap/register_types.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/world.h"

namespace {

Ref<Mesh> *mesh = nullptr;
SceneTree *tree = nullptr;
MessageQueue *queue = nullptr; // the deferred update goes through it

// Registered after the scene level's own exit handler, so it runs first.
void tear_down() {
	tree->finish();
	memdelete(tree);
	MessageQueue::get_singleton()->flush();
	delete mesh;
	if (queue)
		memdelete(queue);
}

void set_up() {
	fuzz_scene_up();
	if (!MessageQueue::get_singleton())
		queue = memnew(MessageQueue);
	register_gridmap_types();
	mesh = new Ref<Mesh>(memnew(Mesh));
	tree = memnew(SceneTree);
	tree->init();
	tree->get_root()->set_world(Ref<World>(memnew(World)));
	atexit(tear_down);
}

Variant with_meshes(const Variant &p_value) {
	if (p_value.get_type() != Variant::DICTIONARY)
		return p_value;
	Dictionary d = p_value;
	if (!d.has("baked") || d["baked"].get_type() != Variant::DICTIONARY)
		return d;
	Dictionary baked = d["baked"];
	Array keys = baked.keys();
	for (int i = 0; i < keys.size(); i++) {
		if (baked[keys[i]].get_type() == Variant::NIL)
			baked[keys[i]] = *mesh;
	}
	return d;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = (set_up(), _print_line_enabled = false, true);
	(void)ready;
	if (p_size > 60000)
		return 0;

	GridMap *grid = memnew(GridMap);
	for_each_property_record(p_data, p_size, Variant(), [&](const String &p_name, const Variant &p_value) {
		grid->set(p_name, p_name == "data" ? with_meshes(p_value) : p_value);
	});
	tree->get_root()->add_child(grid);
	MessageQueue::get_singleton()->flush();

	int filed = 0;
	for (const Map<GridMap::OctantKey, GridMap::Octant *>::Element *E = grid->get_octant_map().front(); E; E = E->next()) {
		fuzz_check(!E->get()->items.empty());
		for (const Map<int, GridMap::Octant::ItemInstances>::Element *I = E->get()->items.front(); I; I = I->next()) {
			for (const Set<GridMap::IndexKey>::Element *C = I->get().cells.front(); C; C = C->next()) {
				const Map<GridMap::IndexKey, GridMap::Cell>::Element *cell = grid->get_cell_map().find(C->get());
				fuzz_check(cell && int(cell->get().item) == I->key());
				filed++;
			}
		}
	}
	fuzz_check(filed == grid->get_cell_map().size());
	DVector<int> cells = Dictionary(grid->get("data"))["cells"];
	fuzz_check(cells.size() == grid->get_cell_map().size() * 3);

	tree->get_root()->remove_child(grid);
	memdelete(grid);
	return 0;
}
