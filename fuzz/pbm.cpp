/* Outside PBM files through the PBM loader: a result or a null with an error,
 * never both; a map that loads has a size within the image limits, and every
 * one of its cells reads without leaving the map's bytes. */
#include <cstdint>
#include <cstdlib>

#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/fuzz_file.h"
#include "modules/pbm/bitmap_loader_pbm.h"
#include "scene/resources/bit_mask.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_core_up();
	static ResourceFormatPBM *loader = new ResourceFormatPBM; // lives for the run
	if (p_size > (1 << 20))
		return 0;

	std::string path = fuzz_write_file(p_data, p_size, "pbm");
	Error err = FAILED;
	Ref<BitMap> map = loader->load(String::utf8(path.c_str()), "", &err);
	if ((err == OK) != map.is_valid())
		abort();
	if (map.is_null())
		return 0;
	Vector2 size = map->get_size();
	if (size.x < 1 || size.y < 1 || size.x > Image::MAX_WIDTH || size.y > Image::MAX_HEIGHT)
		abort();
	int set = 0;
	for (int y = 0; y < (int)size.y; y++) {
		for (int x = 0; x < (int)size.x; x++)
			set += map->get_bit(Vector2(x, y));
	}
	if (set > map->get_true_bit_count())
		abort();
	return 0;
}
