/* Outside JPEG bytes through Image's memory hook and through ImageLoaderJPG on
 * a file over the same bytes. Both must agree, whatever decodes must keep
 * Image's size rule, and nothing may crash, read out of bounds or size a
 * buffer the bytes cannot fill. */
#include <cstdint>
#include <cstdlib>

#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/memory_file.h"
#include "modules/jpg/image_loader_jpegd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_core_up();
	static ImageLoaderJPG *loader = new ImageLoaderJPG; // installs the hook; lives for the run
	if (p_size > (1 << 20))
		return 0;

	Image from_memory = _jpegd_mem_loader_func(p_data, (int)p_size);
	if (!from_memory.follows_size_rule())
		abort();

	MemoryFile file(p_data, p_size);
	Image from_file;
	Error err = loader->load_image(&from_file, &file);
	if (!from_file.follows_size_rule())
		abort();
	if ((err == OK) == from_memory.empty())
		abort();
	if (err == OK && (from_file.get_format() != from_memory.get_format() || from_file.get_data().size() != from_memory.get_data().size()))
		abort();
	return 0;
}
