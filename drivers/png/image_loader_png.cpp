/* PNG through libpng's callback interface: decoding straight into the pixel
 * buffer of an Image, and the lossless packing of an Image as a tagged PNG
 * stream. libpng leaves a failed step by jumping back to its recovery point,
 * which skips destructors: every object with one lives in a state struct
 * owned by the caller of the function that sets the recovery point. */
#include "drivers/png/image_loader_png.h"

#include <climits>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "core/error_macros.h"
#include "core/os/file_access.h"
#include "core/os/memory.h"

namespace {

/* A deflate match of 258 bytes costs at least two bits, so compressed data
 * never grows more than this many times; a header claiming more rows than
 * the bytes left could hold is refused before the buffer is sized. */
const int64_t MAX_INFLATE_RATIO = 1032;

const int PALETTE_BLOCK_SIZE = 768; // 256 entries of red, green, blue

/* Ancillary chunks the loader never reads. libpng would take each whole into
 * one buffer of the size its header claims, warning of a claim past its limit
 * but allocating it all the same (a 57-byte file can ask for 1 GiB); skipped,
 * a chunk is read in small pieces, so a claim past the data is a short read. */
const png_byte UNREAD_CHUNKS[] = "tEXt\0zTXt\0iTXt\0sPLT\0pCAL\0sCAL\0eXIf";
const int UNREAD_CHUNK_COUNT = 7;

/* The most libpng keeps of any one chunk (an inflated colour profile): its
 * own limit when it was built with one, set here because a build may have
 * none. Pictures need PLTE's 768 bytes and profiles of a few hundred KiB. */
const png_alloc_size_t CHUNK_MALLOC_MAX = 8000000;

struct PngDecode {
	DVector<uint8_t> pixels;
	DVector<uint8_t>::Write write;
	std::vector<png_bytep> rows;
	int width = 0;
	int height = 0;
	Image::Format format = Image::FORMAT_GRAYSCALE;
};

struct PngPack {
	Image image;
	DVector<uint8_t> source;
	DVector<uint8_t>::Read read;
	std::vector<png_bytep> rows;
	DVector<uint8_t> out; // grows by doubling; `used` bytes are the stream
	DVector<uint8_t>::Write write;
	int used = 0;
};

const uint8_t LOSSLESS_TAG[4] = { 'P', 'N', 'G', ' ' };

} // namespace

static void _png_error_function(png_structp p_png, png_const_charp p_text) {
	(void)p_png;
	ERR_PRINT(p_text);
}

static void _png_warn_function(png_structp p_png, png_const_charp p_text) {
	(void)p_png;
	WARN_PRINT(p_text);
}

static png_voidp _png_malloc_fn(png_structp p_png, png_alloc_size_t p_size) {
	(void)p_png;
	return Memory::alloc_static(p_size, "");
}

static void _png_free_fn(png_structp p_png, png_voidp p_ptr) {
	(void)p_png;
	Memory::free_static(p_ptr);
}

/* The steps libpng may leave by jumping back: the header, the transforms,
 * the buffer and the rows. False after any libpng error. */
static bool _decode_png(png_structp p_png, png_infop p_info, int64_t p_available, PngDecode *r_decode) {
	if (setjmp(png_jmpbuf(p_png)))
		return false;

	png_read_info(p_png, p_info);
	png_uint_32 width = 0, height = 0;
	int depth = 0, color = 0;
	png_get_IHDR(p_png, p_info, &width, &height, &depth, &color, nullptr, nullptr, nullptr);

	int64_t packed_bits = (int64_t)width * height * png_get_channels(p_png, p_info) * depth;
	if (packed_bits / 8 > p_available * MAX_INFLATE_RATIO + MAX_INFLATE_RATIO)
		png_error(p_png, "Image data larger than the stream can hold");
	if (!ImageLoader::fits_pixel_budget(width, height))
		return false; // reported

	// One sample per byte, high bytes only, transparency as alpha, whole
	// pictures out of interlaced files; nothing else is changed.
	bool update = false;
	if (depth < 8)
		png_set_packing(p_png);
	if (depth > 8) {
		png_set_strip_16(p_png);
		update = true;
	}
	if (png_get_valid(p_png, p_info, PNG_INFO_tRNS)) {
		png_set_tRNS_to_alpha(p_png);
		update = true;
	}
	png_set_interlace_handling(p_png);
	if (update) {
		png_read_update_info(p_png, p_info);
		png_get_IHDR(p_png, p_info, &width, &height, &depth, &color, nullptr, nullptr, nullptr);
	}

	int pixel_size = 0;
	int palette_size = 0;
	switch (color) {
		case PNG_COLOR_TYPE_GRAY: r_decode->format = Image::FORMAT_GRAYSCALE, pixel_size = 1; break;
		case PNG_COLOR_TYPE_RGB: r_decode->format = Image::FORMAT_RGB, pixel_size = 3; break;
		case PNG_COLOR_TYPE_PALETTE:
			r_decode->format = Image::FORMAT_INDEXED, pixel_size = 1;
			palette_size = PALETTE_BLOCK_SIZE;
			break;
		case PNG_COLOR_TYPE_GRAY_ALPHA: r_decode->format = Image::FORMAT_GRAYSCALE_ALPHA, pixel_size = 2; break;
		case PNG_COLOR_TYPE_RGB_ALPHA: r_decode->format = Image::FORMAT_RGBA, pixel_size = 4; break;
		default: png_error(p_png, "Unsupported colour type");
	}

	int64_t row_size = (int64_t)width * pixel_size;
	int64_t size = row_size * height + palette_size;
	if (size > INT_MAX)
		png_error(p_png, "Image too large");
	if (r_decode->pixels.resize_for_overwrite((int)size) != OK)
		png_error(p_png, "Out of memory");
	r_decode->write = r_decode->pixels.write();
	uint8_t *base = r_decode->write.ptr();
	if (!base)
		png_error(p_png, "Out of memory");
	r_decode->rows.resize(height);
	for (png_uint_32 i = 0; i < height; i++)
		r_decode->rows[i] = base + i * row_size;
	png_read_image(p_png, r_decode->rows.data());

	if (palette_size) {
		uint8_t *block = base + row_size * height;
		memset(block, 0, palette_size);
		png_colorp palette = nullptr;
		int count = 0;
		if (png_get_PLTE(p_png, p_info, &palette, &count)) {
			for (int i = 0; i < count && i < 256; i++) {
				block[i * 3 + 0] = palette[i].red;
				block[i * 3 + 1] = palette[i].green;
				block[i * 3 + 2] = palette[i].blue;
			}
		}
	}
	r_decode->width = (int)width;
	r_decode->height = (int)height;
	return true;
}

Error ImageLoaderPNG::_load_image(void *p_source, png_rw_ptr p_read, int64_t p_available, Image *p_image) {
	png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, _png_error_function, _png_warn_function, nullptr, _png_malloc_fn, _png_free_fn);
	ERR_FAIL_COND_V(!png, ERR_OUT_OF_MEMORY);
	png_infop info = png_create_info_struct(png);
	if (!info) {
		png_destroy_read_struct(&png, nullptr, nullptr);
		ERR_PRINT("Out of Memory");
		return ERR_OUT_OF_MEMORY;
	}
	// The Image limit, so a larger header fails in libpng before any row.
	png_set_user_limits(png, Image::MAX_WIDTH, Image::MAX_HEIGHT);
	png_set_chunk_malloc_max(png, CHUNK_MALLOC_MAX);
	png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, UNREAD_CHUNKS, UNREAD_CHUNK_COUNT);
	png_set_read_fn(png, p_source, p_read);

	PngDecode decode;
	bool decoded = _decode_png(png, info, p_available, &decode);
	png_destroy_read_struct(&png, &info, nullptr);
	decode.write = DVector<uint8_t>::Write();
	decode.rows.clear();
	if (!decoded) {
		ERR_PRINT("PNG Corrupted");
		return ERR_FILE_CORRUPT;
	}

	Image image;
	image.create(decode.width, decode.height, 0, decode.format, decode.pixels);
	if (image.empty()) { // refused by Image, which has reported why
		ERR_PRINT("PNG Corrupted");
		return ERR_FILE_CORRUPT;
	}
	*p_image = image;
	return OK;
}

void ImageLoaderPNG::_read_png_data(png_structp p_png, png_bytep p_data, png_size_t p_length) {
	FileAccess *f = (FileAccess *)png_get_io_ptr(p_png);
	if (p_length > (png_size_t)INT_MAX || f->get_buffer(p_data, (int)p_length) != (int)p_length)
		png_error(p_png, "Read Error");
}

Error ImageLoaderPNG::load_image(Image *p_image, FileAccess *f) {
	int64_t available = (int64_t)f->get_len() - (int64_t)f->get_pos();
	Error err = _load_image(f, _read_png_data, available, p_image);
	f->close();
	return err;
}

void ImageLoaderPNG::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("png");
}

/* A read past the end of the data ends the decode as an error at once, as
 * a short read of a file does: zeros handed out instead would let a chunk
 * that claims more bytes than there are be read to its claimed end. */
static void user_read_data(png_structp p_png, png_bytep p_data, png_size_t p_length) {
	PngMemoryCursor *cursor = (PngMemoryCursor *)png_get_io_ptr(p_png);
	size_t left = (size_t)(cursor->size - cursor->offset);
	if (p_length > left)
		png_error(p_png, "Read Error");
	memcpy(p_data, cursor->data + cursor->offset, p_length);
	cursor->offset += (int32_t)p_length;
}

/* Every caller knows how many bytes it hands over; a size below zero is a
 * fault of the caller, never read as "unbounded". */
static Error _load_mem(const uint8_t *p_png, int p_size, Image *r_image) {
	ERR_FAIL_COND_V(p_size < 0, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(p_size > 0 && !p_png, ERR_INVALID_PARAMETER);
	PngMemoryCursor cursor;
	cursor.size = p_size;
	cursor.data = p_png;
	return ImageLoaderPNG::_load_image(&cursor, user_read_data, p_size, r_image);
}

Image _load_mem_png(const uint8_t *p_png, int p_size) {
	Image image;
	Error err = _load_mem(p_png, p_size, &image);
	ERR_FAIL_COND_V(err, Image());
	return image;
}

static void _write_png_data(png_structp p_png, png_bytep p_data, png_size_t p_length) {
	PngPack *pack = (PngPack *)png_get_io_ptr(p_png);
	if (p_length > (png_size_t)(INT_MAX - pack->used))
		png_error(p_png, "Stream too large");
	int need = pack->used + (int)p_length;
	if (need > pack->out.size()) {
		pack->write = DVector<uint8_t>::Write();
		int capacity = pack->out.size() > INT_MAX / 2 ? INT_MAX : pack->out.size() * 2;
		if (pack->out.resize_for_overwrite(capacity > need ? capacity : need) != OK)
			png_error(p_png, "Out of memory");
		pack->write = pack->out.write();
	}
	memcpy(pack->write.ptr() + pack->used, p_data, p_length);
	pack->used = need;
}

bool png_encode_rows(png_structp p_png, png_infop p_info, int p_width, int p_height, int p_color, png_bytep *p_rows) {
	if (setjmp(png_jmpbuf(p_png)))
		return false;
	png_set_IHDR(p_png, p_info, p_width, p_height, 8, p_color, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
	png_write_info(p_png, p_info);
	png_write_image(p_png, p_rows);
	png_write_end(p_png, nullptr);
	return true;
}

int png_color_type_for(Image &r_image, int *r_pixel_size) {
	switch (r_image.get_format()) {
		case Image::FORMAT_GRAYSCALE: *r_pixel_size = 1; return PNG_COLOR_TYPE_GRAY;
		case Image::FORMAT_GRAYSCALE_ALPHA: *r_pixel_size = 2; return PNG_COLOR_TYPE_GRAY_ALPHA;
		case Image::FORMAT_RGB: *r_pixel_size = 3; return PNG_COLOR_TYPE_RGB;
		case Image::FORMAT_RGBA: *r_pixel_size = 4; return PNG_COLOR_TYPE_RGB_ALPHA;
		default: // intensity and the indexed formats
			if (r_image.detect_alpha() != Image::ALPHA_NONE) {
				r_image.convert(Image::FORMAT_RGBA);
				*r_pixel_size = 4;
				return PNG_COLOR_TYPE_RGB_ALPHA;
			}
			r_image.convert(Image::FORMAT_RGB);
			*r_pixel_size = 3;
			return PNG_COLOR_TYPE_RGB;
	}
}

void png_row_pointers(const uint8_t *p_base, int p_width, int p_height, int p_pixel_size, std::vector<png_bytep> *r_rows) {
	r_rows->resize(p_height);
	for (int i = 0; i < p_height; i++)
		(*r_rows)[i] = (png_bytep)p_base + (size_t)i * p_width * p_pixel_size;
}

DVector<uint8_t> _lossless_pack_png(const Image &p_image) {
	PngPack pack;
	pack.image = p_image;
	Image &img = pack.image;
	if (img.get_format() > Image::FORMAT_INDEXED_ALPHA)
		img.decompress();
	ERR_FAIL_COND_V(img.get_format() > Image::FORMAT_INDEXED_ALPHA, DVector<uint8_t>());
	int pixel_size = 0;
	int color = png_color_type_for(img, &pixel_size);

	png_structp png_ptr = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
	ERR_FAIL_COND_V(!png_ptr, DVector<uint8_t>());
	png_infop info_ptr = png_create_info_struct(png_ptr);
	if (!info_ptr)
		png_destroy_write_struct(&png_ptr, nullptr);
	ERR_FAIL_COND_V(!info_ptr, DVector<uint8_t>());

	// A first guess of a quarter of the pixels keeps the doublings few.
	int64_t guess = (int64_t)img.get_width() * img.get_height() * pixel_size / 4 + 1024;
	pack.out.resize_for_overwrite((int)(guess < INT_MAX / 2 ? guess : INT_MAX / 2));
	pack.write = pack.out.write();
	memcpy(pack.write.ptr(), LOSSLESS_TAG, sizeof(LOSSLESS_TAG));
	pack.used = sizeof(LOSSLESS_TAG);
	pack.source = img.get_data();
	pack.read = pack.source.read();

	// The base level only: mipmaps are not stored.
	png_set_write_fn(png_ptr, &pack, _write_png_data, nullptr);
	png_row_pointers(pack.read.ptr(), img.get_width(), img.get_height(), pixel_size, &pack.rows);
	bool encoded = png_encode_rows(png_ptr, info_ptr, img.get_width(), img.get_height(), color, pack.rows.data());
	png_destroy_write_struct(&png_ptr, &info_ptr);
	pack.write = DVector<uint8_t>::Write();
	if (!encoded)
		ERR_FAIL_V(DVector<uint8_t>());
	pack.out.resize(pack.used);
	return pack.out;
}

Image _lossless_unpack_png(const DVector<uint8_t> &p_data) {
	int len = p_data.size();
	DVector<uint8_t>::Read r = p_data.read();
	ERR_FAIL_COND_TEXT_V(len < 4 || r[0] != 'P' || r[1] != 'N' || r[2] != 'G' || r[3] != ' ', "r[0]!='P' || r[1]!='N' || r[2]!='G' || r[3]!=' '", Image());
	return _load_mem_png(r.ptr() + 4, len - 4);
}

ImageLoaderPNG::ImageLoaderPNG() {
	Image::_png_mem_loader_func = _load_mem_png;
	Image::lossless_unpacker = _lossless_unpack_png;
	Image::lossless_packer = _lossless_pack_png;
}
