/* Outside lossless blobs (a "PNG " tag and a PNG stream, as binary resource
 * files hold them) through Image's unpacker; what unpacks must pack again and
 * come back with the same pixels. */
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "drivers/png/image_loader_png.h"
#include "fuzz/support/fuzz_core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_core_up();
	static ImageLoaderPNG *loader = new ImageLoaderPNG; // installs the hooks; lives for the run
	(void)loader;
	if (p_size > (1 << 20))
		return 0;

	DVector<uint8_t> blob;
	blob.resize((int)p_size);
	if (p_size) {
		DVector<uint8_t>::Write w = blob.write();
		memcpy(w.ptr(), p_data, p_size);
	}
	Image image = Image::lossless_unpacker(blob);
	if (!image.follows_size_rule())
		abort();
	if (image.empty() || image.get_format() == Image::FORMAT_INDEXED)
		return 0; // indexed pictures pack as RGB
	Image again = Image::lossless_unpacker(Image::lossless_packer(image));
	DVector<uint8_t> a = image.get_data(), b = again.get_data();
	if (again.get_format() != image.get_format() || a.size() != b.size() || memcmp(a.read().ptr(), b.read().ptr(), a.size()) != 0)
		abort();
	return 0;
}
