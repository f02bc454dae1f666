/* Binary resources from untrusted bytes: the step loader opens them as a file
 * (plain or compressed) and is polled to the end, in restricted mode as for a
 * file from outside the project, and the same bytes are listed for the files
 * a load of them loads (as the savers list them). Nothing may crash, hang or allocate what the
 * bytes do not hold; a load either finishes with a resource or fails with an
 * error that every later poll repeats, and once dropped leaves no object
 * behind (a file whose resources refer to themselves would). */
#include <cstdint>
#include <cstdlib>

#include "core/io/resource_format_binary.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_core_up();
	_print_line_enabled = false;
	if (p_size > (1 << 20))
		return 0;
	FuzzAllReleased released;

	Ref<ResourceInteractiveLoaderBinary> ril = memnew(ResourceInteractiveLoaderBinary);
	ril->set_restricted(true);
	ril->set_local_path("user://fuzz.res");
	ril->open(memnew(MemoryFile(p_data, p_size)));
	Error err = OK;
	for (int i = 0; i < 100000 && err == OK; i++)
		err = ril->poll();
	if (err == OK)
		abort(); // more stages than any file of this size can list
	if (ril->poll() != err)
		abort();
	if ((err == ERR_FILE_EOF) != ril->get_resource().is_valid())
		abort();

	Ref<ResourceInteractiveLoaderBinary> listing = memnew(ResourceInteractiveLoaderBinary);
	listing->set_restricted(true);
	listing->set_local_path("user://fuzz.res");
	List<String> files;
	listing->get_loaded_files(memnew(MemoryFile(p_data, p_size)), &files);
	return 0;
}
