/* Visual script files from arbitrary bytes: the bytes are a text resource
 * read as the project file res://fuzz.vs (the trusted case, in which script
 * classes may be created), polled to the end. A finished load that made a
 * visual script writes its stored form, which loads back into a fresh script.
 * Once dropped, nothing the input made is left (a node that holds itself
 * would be). */
#include <cstdint>
#include <cstdlib>

#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/fuzz_scene.h"
#include "fuzz/support/memory_file.h"
#include "modules/visual_script/register_types.h"
#include "modules/visual_script/visual_script.h"
#include "scene/resources/scene_format_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = [] {
		fuzz_scene_up();
		register_visual_script_types();
		_print_line_enabled = false;
		return true;
	}();
	(void)ready;
	if (p_size > (1 << 16))
		return 0;
	FuzzAllReleased released;

	Ref<ResourceInteractiveLoaderText> ril = memnew(ResourceInteractiveLoaderText);
	ril->set_restricted(false);
	ril->set_source_path("res://fuzz.vs");
	ril->open(memnew(MemoryFile(p_data, p_size)));
	Error err = OK;
	for (int i = 0; i < 1000000 && err == OK; i++)
		err = ril->poll();
	if (err == OK)
		abort(); // more steps than any file of this size holds
	Ref<VisualScript> vs = ril->get_resource();
	if (vs.is_valid()) {
		Dictionary stored = vs->call("_get_data");
		Ref<VisualScript> again = memnew(VisualScript);
		again->call("_set_data", stored);
		if (again->get_available_id() != vs->get_available_id())
			abort();
	}
	return 0;
}
