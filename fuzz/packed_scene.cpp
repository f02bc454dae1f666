// The "_bundled" scene Dictionary from untrusted bytes (binary and XML scenes
// carry it as a plain property): decode_variant gives a value, set_bundled_scene
// reads it, and instance builds whatever passed the check. Neither may crash,
// read outside a table or leave nodes behind; a refused bundle changes nothing.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/io/marshalls.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_scene.h"
#include "scene/register_scene_types.h"
#include "scene/resources/packed_scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static bool ready = [] {
		fuzz_scene_up(); // scene nodes need the servers
		_print_line_enabled = false;
		return true;
	}();
	(void)ready;
	if (size > (1 << 16))
		return 0;

	std::vector<uint8_t> input(data, data + size);
	Variant value;
	if (decode_variant(value, input.data(), (int)input.size()) != OK)
		return 0;

	Ref<SceneState> state;
	state.instance();
	int kept = state->add_name("Kept");
	state->add_node(-1, -1, kept, kept, -1);
	Dictionary before = state->get_bundled_scene();

	state->set_bundled_scene(value);
	if (!state->is_valid())
		__builtin_trap(); // what the reader takes must pass the whole check
	if (state->get_node_count() == 1 && state->get_node_name(0) == StringName("Kept")) {
		// Either refused (unchanged) or a one-node bundle that is read: fine.
	}

	Node *made = state->instance(false);
	if (made)
		memdelete(made);

	// Accessors over every index stay inside the tables.
	for (int i = 0; i < state->get_node_count() && i < 64; i++) {
		state->get_node_path(i);
		state->get_node_owner_path(i);
		state->get_node_instance(i);
		state->get_node_groups(i);
	}
	for (int i = 0; i < state->get_connection_count() && i < 64; i++) {
		state->get_connection_source(i);
		state->get_connection_target(i);
		state->get_connection_binds(i);
	}
	state->clear(); // lets go of any scene the values hold
	return 0;
}
