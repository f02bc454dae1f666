/* The JPEG image loader. Every size a header claims is checked before a
 * buffer is sized from it: against Image's limits, against what an int can
 * index, against the bytes that are there, since entropy-coded data cannot
 * describe more than a bounded number of pixels per byte, and against the
 * pixel budget of pictures from outside the project. */
#include "modules/jpg/image_loader_jpegd.h"

#include <climits>

#include "core/error_macros.h"
#include "core/os/file_access.h"
#include "modules/jpg/jpeg_decoder.h"

namespace {

/* Huffman coding spends at least two bits (a DC code and an end-of-block
 * code) on each 8 x 8 block of a component: at most 256 pixels a byte for
 * grey, fewer for colour. The bound leaves four times that room. Arithmetic
 * coding can go below a bit per block, so its bound is much looser. */
const int64_t MAX_PIXELS_PER_BYTE_HUFFMAN = 1024;
const int64_t MAX_PIXELS_PER_BYTE_ARITHMETIC = 65536;

// The decode calls take the byte count as a 32-bit int.
const uint64_t MAX_SOURCE_SIZE = INT_MAX;

} // namespace

Error jpeg_load_image_from_buffer(Image *p_image, const uint8_t *p_buffer, int p_buffer_len) {
	JpegDecoder decoder(p_buffer, p_buffer_len);
	if (decoder.get_status() != JpegDecoder::STATUS_OK)
		return ERR_CANT_OPEN;

	int width = decoder.get_width();
	int height = decoder.get_height();
	int pixel_size = decoder.get_pixel_size();
	ERR_FAIL_COND_V(width > Image::MAX_WIDTH || height > Image::MAX_HEIGHT, ERR_FILE_CORRUPT);
	int64_t pixel_count = (int64_t)width * height;
	int64_t size = pixel_count * pixel_size;
	ERR_FAIL_COND_V(size > INT_MAX, ERR_FILE_CORRUPT);
	int64_t per_byte = decoder.is_arithmetic_coded() ? MAX_PIXELS_PER_BYTE_ARITHMETIC : MAX_PIXELS_PER_BYTE_HUFFMAN;
	ERR_FAIL_COND_V(pixel_count > (int64_t)p_buffer_len * per_byte, ERR_FILE_CORRUPT);
	if (!ImageLoader::fits_pixel_budget(width, height))
		return ERR_FILE_CORRUPT; // reported

	if (decoder.begin_decoding() != JpegDecoder::STATUS_OK)
		return ERR_FILE_CORRUPT;
	DVector<uint8_t> pixels;
	if (pixels.resize_for_overwrite((int)size) != OK)
		return ERR_OUT_OF_MEMORY;
	{
		DVector<uint8_t>::Write w = pixels.write();
		if (decoder.decode(w.ptr()) != JpegDecoder::STATUS_OK)
			return ERR_FILE_CORRUPT;
	}

	Image::Format format = pixel_size == 1 ? Image::FORMAT_GRAYSCALE : Image::FORMAT_RGBA;
	p_image->create(width, height, 0, format, pixels);
	return OK;
}

Error ImageLoaderJPG::load_image(Image *p_image, FileAccess *f) {
	uint64_t src_image_len = f->get_len();
	ERR_FAIL_COND_V(src_image_len == 0, ERR_FILE_CORRUPT);
	ERR_FAIL_COND_V(src_image_len > MAX_SOURCE_SIZE, ERR_FILE_CORRUPT);
	DVector<uint8_t> src_image;
	if (src_image.resize_for_overwrite((int)src_image_len) != OK) {
		f->close();
		return ERR_OUT_OF_MEMORY;
	}
	DVector<uint8_t>::Write w = src_image.write();
	int read = f->get_buffer(w.ptr(), (int)src_image_len);
	f->close();
	return jpeg_load_image_from_buffer(p_image, w.ptr(), read);
}

void ImageLoaderJPG::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("jpg");
	p_extensions->push_back("jpeg");
}

Image _jpegd_mem_loader_func(const uint8_t *p_jpg, int p_size) {
	Image img;
	Error err = jpeg_load_image_from_buffer(&img, p_jpg, p_size);
	if (err != OK)
		ERR_PRINT("Couldn't initialize ImageLoaderJPG with the given resource.");
	return img;
}

ImageLoaderJPG::ImageLoaderJPG() {
	Image::_jpg_mem_loader_func = _jpegd_mem_loader_func;
}
