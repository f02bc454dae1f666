/* Outside ETC1 blocks through the ETC1 decoder: the input's first bytes
 * choose the sides and the mipmaps, the rest is block data sized to Image's
 * rule. A decode gives an RGB image of the same
 * size that keeps the size rule; a refusal leaves the image as it was. */
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/image.h"
#include "fuzz/support/fuzz_core.h"
#include "modules/etc1/image_etc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_core_up();
	if (p_size < 5 || p_size > (1 << 16))
		return 0;
	static bool prepared = (_register_etc1_compress_func(), true); // the codec's tables, once
	(void)prepared;
	const Image::Format format = Image::FORMAT_ETC;
	int width = 1 + p_data[1] % 128;
	int height = 1 + p_data[2] % 128;
	int mipmaps = (p_data[3] & 1) ? Image::get_image_required_mipmaps(width, height, format) : 0;
	int size = Image::get_image_data_size(width, height, format, mipmaps);
	DVector<uint8_t> data;
	data.resize(size);
	{
		DVector<uint8_t>::Write w = data.write();
		const int blocks_bytes = (int)p_size - 4;
		for (int i = 0; i < size; i++)
			w[i] = p_data[4 + i % blocks_bytes] ^ (uint8_t)(i / blocks_bytes); // repeated, varied per pass
	}
	Image image(width, height, mipmaps, format, data);
	if (image.empty())
		return 0;
	Image kept = image;
	_decompress_etc(&image);
	if (!image.follows_size_rule())
		abort();
	if (image.get_format() == Image::FORMAT_RGB) {
		if (image.get_width() != width || image.get_height() != height)
			abort();
	} else if (!(image == kept)) {
		abort();
	}
	return 0;
}
