/* The module's one loader, created at registration, and the ETC1 hooks of
 * Image, installed then and never cleared. */
#include "modules/etc1/register_types.h"

#include "core/os/memory.h"
#include "modules/etc1/image_etc.h"
#include "modules/etc1/texture_loader_pkm.h"

static ResourceFormatPKM *resource_loader_pkm = nullptr;

void register_etc1_types() {
	resource_loader_pkm = memnew(ResourceFormatPKM);
	ResourceLoader::add_resource_format_loader(resource_loader_pkm);
	_register_etc1_compress_func();
}

void unregister_etc1_types() {
	if (resource_loader_pkm) {
		ResourceLoader::remove_resource_format_loader(resource_loader_pkm);
		memdelete(resource_loader_pkm);
	}
	resource_loader_pkm = nullptr;
}
