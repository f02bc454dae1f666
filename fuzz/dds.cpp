/* Outside DDS files through the DDS loader: a texture or a null with an
 * error, never both; a texture's image keeps Image's size rule. */
#include <cstdint>
#include <cstdlib>

#include "fuzz/support/fuzz_file.h"
#include "fuzz/support/fuzz_scene.h"
#include "modules/dds/texture_loader_dds.h"
#include "scene/resources/texture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_scene_up();
	static ResourceFormatDDS *loader = new ResourceFormatDDS; // lives for the run
	if (p_size > (1 << 20))
		return 0;

	std::string path = fuzz_write_file(p_data, p_size, "dds");
	Error err = FAILED;
	Ref<ImageTexture> texture = loader->load(String::utf8(path.c_str()), "", &err);
	if ((err == OK) != texture.is_valid())
		abort();
	if (texture.is_valid() && !texture->get_data().follows_size_rule())
		abort();
	return 0;
}
