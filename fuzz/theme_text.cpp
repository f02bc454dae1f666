/* Outside ".theme" text files through the theme loader: a theme or a null
 * with an error, never both; the file lies outside the project, so the paths
 * it names load as textures and style boxes only. */
#include <cstdint>
#include <cstdlib>

#include "core/print_string.h"
#include "fuzz/support/fuzz_file.h"
#include "fuzz/support/fuzz_scene.h"
#include "scene/resources/theme.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = [] {
		fuzz_scene_up();
		_print_line_enabled = false;
		_print_error_enabled = false;
		return true;
	}();
	(void)ready;
	if (p_size > (1 << 16))
		return 0;

	std::string path = fuzz_write_file(p_data, p_size, "theme");
	Error err = FAILED;
	Ref<Theme> theme = ResourceLoader::load(String::utf8(path.c_str()), "", true, &err);
	if ((err == OK) != theme.is_valid())
		abort();
	return 0;
}
