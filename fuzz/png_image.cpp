/* Outside PNG bytes, through Image's memory hook and through ImageLoaderPNG on
 * a file over the same bytes. Where both decode they agree, and whatever decodes must keep
 * Image's size rule; nothing may crash or read out of bounds. */
#include <cstdint>
#include <cstdlib>

#include "drivers/png/image_loader_png.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_core_up();
	static ImageLoaderPNG *loader = new ImageLoaderPNG; // installs the hooks; lives for the run
	if (p_size > (1 << 20))
		return 0;

	Image from_memory((const uint8_t *)p_data, (int)p_size);
	if (!from_memory.follows_size_rule())
		abort();

	MemoryFile file(p_data, p_size);
	Image from_file;
	Error err = loader->load_image(&from_file, &file);
	if (!from_file.follows_size_rule())
		abort();
	if (err == OK && !from_memory.empty() && from_file.get_data().size() != from_memory.get_data().size())
		abort();
	return 0;
}
