/* The module's one loader, created at registration; its hooks stay set. */
#include "modules/webp/register_types.h"

#include "core/os/memory.h"
#include "modules/webp/image_loader_webp.h"

static ImageLoaderWEBP *image_loader_webp = nullptr;

void register_webp_types() {
	image_loader_webp = memnew(ImageLoaderWEBP);
	ImageLoader::add_image_format_loader(image_loader_webp);
}

void unregister_webp_types() {
	if (image_loader_webp) {
		ImageLoader::remove_image_format_loader(image_loader_webp);
		memdelete(image_loader_webp);
	}
	image_loader_webp = nullptr;
}
