/* The PNG image decoder, registered with the image loader by the core driver
 * types. It recognises PNG files; decoding them comes with the PNG codec, and
 * until then a PNG file is answered with ERR_UNAVAILABLE. */
#ifndef IMAGE_LOADER_PNG_H
#define IMAGE_LOADER_PNG_H

#include "core/io/image_loader.h"

class ImageLoaderPNG : public ImageFormatLoader {
public:
	virtual Error load_image(Image *, FileAccess *) override { return ERR_UNAVAILABLE; }
	virtual void get_recognized_extensions(List<String> *p_extensions) const override { p_extensions->push_back("png"); }

	ImageLoaderPNG() {}
};

#endif // IMAGE_LOADER_PNG_H
