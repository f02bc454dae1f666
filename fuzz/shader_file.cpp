/* Arbitrary bytes as a ".shd" file, loaded through the resource loader from
 * an absolute path (so its "tex(...)" lines load as an outside file's do).
 * Nothing may crash, hang or read out of bounds; a load that succeeds gives a
 * shader whose texts hold one line break at most per line read, and every
 * line but the last takes at least one byte of the file. */
#include <cstdint>
#include <cstdlib>

#include "core/io/resource_loader.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_file.h"
#include "fuzz/support/fuzz_scene.h"
#include "scene/resources/shader.h"

static int line_breaks(const String &p_text) {
	int count = 0;
	for (int i = 0; i < p_text.length(); i++)
		count += p_text[i] == '\n';
	return count;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = [] {
		fuzz_scene_up();
		_print_line_enabled = false;
		return true;
	}();
	(void)ready;
	if (p_size > (1 << 16))
		return 0;

	std::string path = fuzz_write_file(p_data, p_size, "shd");
	Error err = OK;
	Ref<Shader> shader = ResourceLoader::load(String::utf8(path.c_str()), "", true, &err);
	if (shader.is_null())
		return 0;
	if (err != OK)
		abort();
	int lines = (int)p_size + 1;
	if (line_breaks(shader->get_vertex_code()) > lines || line_breaks(shader->get_fragment_code()) > lines)
		abort();
	return 0;
}
