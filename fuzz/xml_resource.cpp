/* XML resources from untrusted bytes: the step loader opens them as a file
 * and is polled to the end, in restricted mode as for a file from outside the
 * project, and the same bytes are listed for their dependencies and for the
 * files a load of them loads (as the savers list them). Nothing may
 * crash, hang or allocate what the bytes do not hold; a load either finishes
 * or fails with an error that every later poll repeats, and once dropped
 * leaves no object behind (a file whose resources refer to themselves would). */
#include <cstdint>
#include <cstdlib>

#include "core/io/resource_format_xml.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_core_up();
	_print_line_enabled = false;
	if (p_size > (1 << 20))
		return 0;
	FuzzAllReleased released;

	Ref<ResourceInteractiveLoaderXML> ril = memnew(ResourceInteractiveLoaderXML);
	ril->set_restricted(true);
	ril->set_local_path("user://fuzz.xml");
	ril->open(memnew(MemoryFile(p_data, p_size)));
	Error err = OK;
	for (int i = 0; i < 100000 && err == OK; i++)
		err = ril->poll();
	if (err == OK)
		abort(); // more steps than any file of this size holds
	if (ril->poll() != err)
		abort();
	if (ril->get_resource().is_valid() && err != ERR_FILE_EOF)
		abort();

	Ref<ResourceInteractiveLoaderXML> deps = memnew(ResourceInteractiveLoaderXML);
	deps->set_restricted(true);
	List<String> list;
	deps->get_dependencies(memnew(MemoryFile(p_data, p_size)), &list, true);

	Ref<ResourceInteractiveLoaderXML> loaded = memnew(ResourceInteractiveLoaderXML);
	loaded->set_restricted(true);
	List<String> files;
	loaded->get_loaded_files(memnew(MemoryFile(p_data, p_size)), &files);
	return 0;
}
