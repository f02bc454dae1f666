/* JPEG files and JPEG bytes in memory as Images, through JpegDecoder: grey
 * files as FORMAT_GRAYSCALE, colour files as FORMAT_RGBA with alpha 255.
 * Creating the loader installs Image's JPEG memory hook. */
#ifndef IMAGE_LOADER_JPEGD_H
#define IMAGE_LOADER_JPEGD_H

#include "core/image.h"
#include "core/io/image_loader.h"

class ImageLoaderJPG : public ImageFormatLoader {
public:
	/* Reads the whole file and closes it; deleting it stays the caller's. */
	virtual Error load_image(Image *p_image, FileAccess *f) override;
	virtual void get_recognized_extensions(List<String> *p_extensions) const override;

	ImageLoaderJPG();
};

/* The one decoder behind both entry points: the target changes only on OK.
 * ERR_CANT_OPEN when the headers are refused, ERR_FILE_CORRUPT when the
 * picture is too large or decoding fails. */
Error jpeg_load_image_from_buffer(Image *p_image, const uint8_t *p_buffer, int p_buffer_len);
Image _jpegd_mem_loader_func(const uint8_t *p_jpg, int p_size);

#endif // IMAGE_LOADER_JPEGD_H
