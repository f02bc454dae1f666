/* The module's one loader, created at registration; its hook stays set. */
#include "modules/jpg/register_types.h"

#include "core/os/memory.h"
#include "modules/jpg/image_loader_jpegd.h"

static ImageLoaderJPG *image_loader_jpg = nullptr;

void register_jpg_types() {
	image_loader_jpg = memnew(ImageLoaderJPG);
	ImageLoader::add_image_format_loader(image_loader_jpg);
}

void unregister_jpg_types() {
	if (image_loader_jpg) {
		ImageLoader::remove_image_format_loader(image_loader_jpg);
		memdelete(image_loader_jpg);
	}
	image_loader_jpg = nullptr;
}
