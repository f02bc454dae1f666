/* The decoder table. */
#include "core/io/image_loader.h"

#include "core/error_macros.h"

ImageFormatLoader *ImageLoader::loader[MAX_LOADERS];
int ImageLoader::loader_count = 0;

void ImageLoader::add_image_format_loader(ImageFormatLoader *p_loader) {
	ERR_FAIL_COND(loader_count >=MAX_LOADERS);
	loader[loader_count++] = p_loader;
}
