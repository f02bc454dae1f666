/* Text resources and scenes from untrusted bytes. The first byte picks the
 * trust: odd bytes load as a file from outside the project (restricted), even
 * ones as a project file. The rest is opened and polled to the end, and its
 * dependencies, the files a load of it loads (as the savers list them) and
 * its type are asked for. Nothing may crash or hang; a load
 * either finishes or fails with an error that every later poll repeats, and a
 * finished scene's tables pass the whole check and instance. Once dropped,
 * nothing the input made is left (a file whose resources refer to themselves
 * would leave them). */
#include <cstdint>
#include <cstdlib>

#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/fuzz_scene.h"
#include "fuzz/support/memory_file.h"
#include "scene/main/node.h"
#include "scene/register_scene_types.h"
#include "scene/resources/scene_format_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = [] {
		fuzz_scene_up(); // scene nodes need the servers
		_print_line_enabled = false;
		return true;
	}();
	(void)ready;
	if (p_size < 1 || p_size > (1 << 16))
		return 0;
	FuzzAllReleased released;
	bool restricted = p_data[0] & 1;
	const uint8_t *text = p_data + 1;
	size_t size = p_size - 1;
	String path = restricted ? "user://fuzz.tscn" : "res://fuzz.tscn";

	{
		Ref<ResourceInteractiveLoaderText> ril = memnew(ResourceInteractiveLoaderText);
		ril->set_restricted(restricted);
		ril->set_source_path(path);
		ril->open(memnew(MemoryFile(text, size)));
		Error err = OK;
		for (int i = 0; i < 1000000 && err == OK; i++)
			err = ril->poll();
		if (err == OK)
			abort(); // more steps than any file of this size holds
		if (ril->poll() != err)
			abort();
		if (err != ERR_FILE_EOF && ril->get_resource().is_valid())
			abort();
		Ref<PackedScene> scene = ril->get_resource();
		if (scene.is_valid()) {
			if (!scene->get_state()->is_valid())
				abort();
			Node *node = scene->can_instance() ? scene->instance() : nullptr;
			if (node)
				memdelete(node);
		}
	}
	{
		Ref<ResourceInteractiveLoaderText> ril = memnew(ResourceInteractiveLoaderText);
		ril->set_restricted(restricted);
		ril->set_source_path(path);
		List<String> deps;
		ril->get_dependencies(memnew(MemoryFile(text, size)), &deps, true);
	}
	{
		Ref<ResourceInteractiveLoaderText> ril = memnew(ResourceInteractiveLoaderText);
		ril->set_restricted(restricted);
		ril->set_source_path(path);
		List<String> loaded;
		ril->get_loaded_files(memnew(MemoryFile(text, size)), &loaded);
	}
	{
		Ref<ResourceInteractiveLoaderText> ril = memnew(ResourceInteractiveLoaderText);
		ril->set_restricted(restricted);
		ril->set_source_path(path);
		ril->recognize(memnew(MemoryFile(text, size)));
	}
	return 0;
}
