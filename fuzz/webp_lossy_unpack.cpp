/* Outside lossy blobs (a "WEBP" tag and one WebP file, as binary resource
 * files hold them) through Image's lossy unpacker; what unpacks must pack
 * again and unpack to the same size and format. */
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <webp/decode.h>
#include <webp/encode.h>

#include "fuzz/support/fuzz_core.h"
#include "modules/webp/image_loader_webp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_core_up();
	static ImageLoaderWEBP *loader = new ImageLoaderWEBP; // installs the hooks; lives for the run
	(void)loader;
	if (p_size > (1 << 20))
		return 0;

	// A few bits can describe a huge lossless picture; decoding one only
	// takes time (the unpacker's limits are tested elsewhere).
	WebPBitstreamFeatures features;
	if (p_size > 4 && WebPGetFeatures(p_data + 4, p_size - 4, &features) == VP8_STATUS_OK && (int64_t)features.width * features.height > (1 << 22))
		return 0;

	DVector<uint8_t> blob;
	blob.resize((int)p_size);
	if (p_size) {
		DVector<uint8_t>::Write w = blob.write();
		memcpy(w.ptr(), p_data, p_size);
	}
	Image image = Image::lossy_unpacker(blob);
	if (!image.follows_size_rule())
		abort();
	if (image.empty() || image.get_width() * image.get_height() > 256 * 256)
		return 0; // packing a large picture again is slow, and proves no more
	// A lossless picture may be 16,384 wide; a lossy one holds at most
	// WEBP_MAX_DIMENSION a side, and the packer refuses more, with a report.
	if (image.get_width() > WEBP_MAX_DIMENSION || image.get_height() > WEBP_MAX_DIMENSION)
		return 0;
	Image again = Image::lossy_unpacker(Image::lossy_packer(image, 0.5f));
	if (again.get_width() != image.get_width() || again.get_height() != image.get_height())
		abort();
	if (again.get_format() != (image.detect_alpha() ? Image::FORMAT_RGBA : Image::FORMAT_RGB))
		abort();
	return 0;
}
