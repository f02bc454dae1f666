/* WebP through libwebp's simple calls. Decoding goes straight into the
 * picture's pixel array at its own stride; the size the header gives is
 * checked against Image's limits, against what an int can index and against
 * the pixel budget of pictures from outside the project before that array is
 * sized. */
#include "modules/webp/image_loader_webp.h"

#include <climits>
#include <cstring>

#include <webp/decode.h>
#include <webp/encode.h>

#include "core/error_macros.h"
#include "core/os/file_access.h"
#include "core/print_string.h"

namespace {

const uint8_t LOSSY_TAG[4] = { 'W', 'E', 'B', 'P' };

// A file is read into one array, whose size is a 32-bit int.
const uint64_t MAX_SOURCE_SIZE = INT_MAX;

/* The pixel array a header asks for, or 0 when it is too large to size. */
int64_t pixel_array_size(const WebPBitstreamFeatures &p_features) {
	if (p_features.width <= 0 || p_features.height <= 0 || p_features.width > Image::MAX_WIDTH || p_features.height > Image::MAX_HEIGHT)
		return 0;
	int64_t size = (int64_t)p_features.width * p_features.height * (p_features.has_alpha ? 4 : 3);
	return size > INT_MAX ? 0 : size;
}

/* Decodes into r_image; false when the array cannot be sized or libwebp
 * fails, r_image then untouched. */
bool decode_into(const uint8_t *p_data, size_t p_size, const WebPBitstreamFeatures &p_features, Image *r_image) {
	int64_t size = pixel_array_size(p_features);
	if (!size || !ImageLoader::fits_pixel_budget(p_features.width, p_features.height))
		return false;
	DVector<uint8_t> pixels;
	if (pixels.resize_for_overwrite((int)size) != OK)
		return false;
	bool decoded;
	{
		DVector<uint8_t>::Write w = pixels.write();
		int width = p_features.width;
		if (p_features.has_alpha)
			decoded = WebPDecodeRGBAInto(p_data, p_size, w.ptr(), (size_t)size, width * 4) != nullptr;
		else
			decoded = WebPDecodeRGBInto(p_data, p_size, w.ptr(), (size_t)size, width * 3) != nullptr;
	}
	if (decoded)
		r_image->create(p_features.width, p_features.height, 0, p_features.has_alpha ? Image::FORMAT_RGBA : Image::FORMAT_RGB, pixels);
	return decoded;
}

} // namespace

Error ImageLoaderWEBP::load_image(Image *p_image, FileAccess *f) {
	uint64_t len = f->get_len();
	ERR_FAIL_COND_V(len > MAX_SOURCE_SIZE, ERR_FILE_CORRUPT);
	DVector<uint8_t> src_image;
	if (src_image.resize_for_overwrite((int)len) != OK)
		return ERR_OUT_OF_MEMORY;
	DVector<uint8_t>::Write w = src_image.write();
	f->get_buffer(w.ptr(), (int)len);
	ERR_FAIL_COND_V(f->eof_reached(), ERR_FILE_EOF);

	WebPBitstreamFeatures features;
	if (WebPGetFeatures(w.ptr(), len, &features) != VP8_STATUS_OK) {
		f->close();
		ERR_FAIL_V(ERR_FILE_CORRUPT);
	}
	print_line("width: " + itos(features.width));
	print_line("height: " + itos(features.height));
	print_line("alpha: " + itos(features.has_alpha));

	ERR_FAIL_COND_V(!pixel_array_size(features), ERR_FILE_CORRUPT);
	bool errdec = !decode_into(w.ptr(), len, features, p_image);
	ERR_FAIL_COND_V(errdec, ERR_FILE_CORRUPT);
	return OK;
}

void ImageLoaderWEBP::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("webp");
}

DVector<uint8_t> _webp_lossy_pack(const Image &p_image, float p_quality) {
	ERR_FAIL_COND_V(p_image.empty(), DVector<uint8_t>());

	Image img = p_image;
	img.convert(img.detect_alpha() ? Image::FORMAT_RGBA : Image::FORMAT_RGB);
	double factor = p_quality * 100.0;
	factor = factor < 0 ? 0 : (factor > 100 ? 100 : factor);

	// The base level only: mipmaps are not encoded.
	int width = img.get_width();
	int height = img.get_height();
	DVector<uint8_t> data = img.get_data();
	DVector<uint8_t>::Read r = data.read();
	uint8_t *dst = nullptr;
	size_t dst_size;
	if (img.get_format() == Image::FORMAT_RGB)
		dst_size = WebPEncodeRGB(r.ptr(), width, height, width * 3, (float)factor, &dst);
	else
		dst_size = WebPEncodeRGBA(r.ptr(), width, height, width * 4, (float)factor, &dst);
	if (dst_size == 0)
		WebPFree(dst);
	ERR_FAIL_COND_SQUEEZED_V(dst_size == 0, DVector<uint8_t>());

	DVector<uint8_t> blob;
	if (dst_size > (size_t)(INT_MAX - sizeof(LOSSY_TAG)) || blob.resize_for_overwrite((int)(dst_size + sizeof(LOSSY_TAG))) != OK) {
		WebPFree(dst);
		ERR_FAIL_V(DVector<uint8_t>());
	}
	DVector<uint8_t>::Write w = blob.write();
	memcpy(w.ptr(), LOSSY_TAG, sizeof(LOSSY_TAG));
	memcpy(w.ptr() + sizeof(LOSSY_TAG), dst, dst_size);
	WebPFree(dst);
	return blob;
}

Image _webp_lossy_unpack(const DVector<uint8_t> &p_buffer) {
	int size = p_buffer.size() - 4;
	ERR_FAIL_COND_SQUEEZED_V(size <= 0, Image());
	DVector<uint8_t>::Read r = p_buffer.read();
	ERR_FAIL_COND_TEXT_V(r[0] != 'W' || r[1] != 'E' || r[2] != 'B' || r[3] != 'P', "r[0]!='W' || r[1]!='E' || r[2]!='B' || r[3]!='P'", Image());

	WebPBitstreamFeatures features;
	if (WebPGetFeatures(r.ptr() + 4, size, &features) != VP8_STATUS_OK)
		ERR_FAIL_V(Image());
	ERR_FAIL_COND_V(!pixel_array_size(features), Image());
	Image image;
	bool errdec = !decode_into(r.ptr() + 4, size, features, &image);
	ERR_FAIL_COND_V(errdec, Image());
	return image;
}

ImageLoaderWEBP::ImageLoaderWEBP() {
	Image::lossy_packer = _webp_lossy_pack;
	Image::lossy_unpacker = _webp_lossy_unpack;
}
