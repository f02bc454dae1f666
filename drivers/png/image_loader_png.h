/* The PNG image decoder, registered with the image loader by the core driver
 * types. */
#ifndef IMAGE_LOADER_PNG_H
#define IMAGE_LOADER_PNG_H

#include "core/io/image_loader.h"

class ImageLoaderPNG : public ImageFormatLoader {
public:
	ImageLoaderPNG() {}
};

#endif // IMAGE_LOADER_PNG_H
