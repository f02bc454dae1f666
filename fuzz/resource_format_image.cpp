/* Arbitrary bytes as the side files and lists the picture loader reads: the
 * first byte picks a ".flags" side file (read through `flags_for`), a ".cube"
 * list or a picture, each loaded from an absolute path. Nothing may crash,
 * hang or read out of bounds; the flags hold only texture flag bits, and a
 * list or picture that loads gives a texture with a size. */
#include <cstdint>
#include <cstdlib>

#include "core/io/resource_loader.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_file.h"
#include "fuzz/support/fuzz_scene.h"
#include "scene/io/resource_format_image.h"
#include "scene/resources/texture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = [] {
		fuzz_scene_up();
		_print_line_enabled = false;
		_print_error_enabled = false;
		return true;
	}();
	(void)ready;
	if (p_size < 1 || p_size > (1 << 16))
		return 0;

	const uint8_t kind = p_data[0] % 3;
	const uint8_t *body = p_data + 1;
	const size_t size = p_size - 1;
	if (kind == 0) {
		std::string flags = fuzz_write_file(body, size, "png.flags");
		String picture = String::utf8(flags.substr(0, flags.size() - 6).c_str());
		uint32_t value = ResourceFormatLoaderImage::flags_for(picture);
		if (value & ~uint32_t(Texture::FLAGS_DEFAULT | Texture::FLAG_ANISOTROPIC_FILTER | Texture::FLAG_CONVERT_TO_LINEAR | Texture::FLAG_MIRRORED_REPEAT))
			abort();
		return 0;
	}
	std::string path = fuzz_write_file(body, size, kind == 1 ? "cube" : "png");
	Error err = OK;
	Ref<Texture> texture = ResourceLoader::load(String::utf8(path.c_str()), "", true, &err);
	if (texture.is_null())
		return 0;
	if (err != OK || texture->get_width() < 0 || texture->get_height() < 0)
		abort();
	return 0;
}
