/* WebP files as Images (RGB, or RGBA when the file declares alpha) and the
 * engine's lossy image packing: a "WEBP" tag followed by one complete WebP
 * file, with no length of its own. Creating the loader installs Image's
 * lossy packer and unpacker. */
#ifndef IMAGE_LOADER_WEBP_H
#define IMAGE_LOADER_WEBP_H

#include "core/image.h"
#include "core/io/image_loader.h"

class ImageLoaderWEBP : public ImageFormatLoader {
public:
	/* Prints the picture's width, height and alpha for every file loaded.
	 * The file is left open when the picture loads; deleting it stays the
	 * caller's. */
	virtual Error load_image(Image *p_image, FileAccess *f) override;
	virtual void get_recognized_extensions(List<String> *p_extensions) const override;

	ImageLoaderWEBP();
};

/* The hooks ImageLoaderWEBP installs, callable directly. The quality is meant
 * in 0 to 1 and is clamped to it. */
DVector<uint8_t> _webp_lossy_pack(const Image &p_image, float p_quality);
Image _webp_lossy_unpack(const DVector<uint8_t> &p_buffer);

#endif // IMAGE_LOADER_WEBP_H
