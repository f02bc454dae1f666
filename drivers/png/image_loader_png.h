/* The PNG decoder behind ImageLoader and Image's memory hook, and the lossless
 * packer and unpacker of Image (a "PNG " tag followed by one PNG stream). The
 * decoder keeps PNG's own rows: eight bits per sample, grey below eight bits
 * unscaled, a transparency chunk turned into alpha, a palette kept as indexes
 * with the palette appended. Creating the loader installs the three hooks. */
#ifndef IMAGE_LOADER_PNG_H
#define IMAGE_LOADER_PNG_H

#include <png.h>

#include <vector>

#include "core/image.h"
#include "core/io/image_loader.h"

class ImageLoaderPNG : public ImageFormatLoader {
	static void _read_png_data(png_structp p_png, png_bytep p_data, png_size_t p_length);

public:
	/* Decodes from any source through a libpng read callback; p_available is
	 * the byte count the source still holds, which bounds the picture a
	 * header may claim before any pixel buffer is sized. */
	static Error _load_image(void *p_source, png_rw_ptr p_read, int64_t p_available, Image *p_image);

	/* Closes the file whatever the outcome; deleting it stays the caller's. */
	virtual Error load_image(Image *p_image, FileAccess *f) override;
	virtual void get_recognized_extensions(List<String> *p_extensions) const override;

	ImageLoaderPNG();
};

/* The byte source of a decode from memory; the bytes are not owned. */
struct PngMemoryCursor {
	int32_t offset = 0;
	int32_t size = 0;
	const uint8_t *data = nullptr;
};

/* The steps the lossless packer and the PNG saver share. png_color_type_for
 * gives the colour type and bytes per pixel an image of a format up to
 * FORMAT_INDEXED_ALPHA is written with, converting intensity and indexed
 * images in place (to RGBA when they have transparency, else RGB).
 * png_encode_rows writes the header, the rows and the end through the write
 * function already installed; false after a libpng error. */
int png_color_type_for(Image &r_image, int *r_pixel_size);
void png_row_pointers(const uint8_t *p_base, int p_width, int p_height, int p_pixel_size, std::vector<png_bytep> *r_rows);
bool png_encode_rows(png_structp p_png, png_infop p_info, int p_width, int p_height, int p_color, png_bytep *p_rows);

/* The hooks ImageLoaderPNG installs, callable directly. */
Image _load_mem_png(const uint8_t *p_png, int p_size);
DVector<uint8_t> _lossless_pack_png(const Image &p_image);
Image _lossless_unpack_png(const DVector<uint8_t> &p_data);

#endif // IMAGE_LOADER_PNG_H
