/* Outside WebP bytes through ImageLoaderWEBP on a file over them: whatever
 * decodes keeps Image's size rule, and a refusal leaves the target as it
 * was; nothing may crash or read out of bounds. */
#include <cstdint>
#include <cstdlib>

#include <webp/decode.h>

#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/memory_file.h"
#include "modules/webp/image_loader_webp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_core_up();
	static ImageLoaderWEBP *loader = new ImageLoaderWEBP; // installs the hooks; lives for the run
	_print_line_enabled = false; // the loader prints the size of every file
	if (p_size > (1 << 20))
		return 0;

	// A few bits can describe a huge lossless picture; decoding one only
	// takes time (the loader's limits are tested elsewhere).
	WebPBitstreamFeatures features;
	if (WebPGetFeatures(p_data, p_size, &features) == VP8_STATUS_OK && (int64_t)features.width * features.height > (1 << 22))
		return 0;

	MemoryFile file(p_data, p_size);
	Image kept(2, 2, false, Image::FORMAT_RGB);
	Image image = kept;
	Error err = loader->load_image(&image, &file);
	if (!image.follows_size_rule())
		abort();
	if (err != OK && !(image == kept))
		abort();
	if (err == OK && image.get_format() != Image::FORMAT_RGB && image.get_format() != Image::FORMAT_RGBA)
		abort();
	return 0;
}
