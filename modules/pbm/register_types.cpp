/* The module's one loader, created at registration. */
#include "modules/pbm/register_types.h"

#include "core/os/memory.h"
#include "modules/pbm/bitmap_loader_pbm.h"

static ResourceFormatPBM *pbm_loader = nullptr;

void register_pbm_types() {
	pbm_loader = memnew(ResourceFormatPBM);
	ResourceLoader::add_resource_format_loader(pbm_loader);
}

// The loader leaves ResourceLoader's table before it is deleted, and the null stored at the end
// makes a second call do nothing.
void unregister_pbm_types() {
	if (pbm_loader) {
		ResourceLoader::remove_resource_format_loader(pbm_loader);
		memdelete(pbm_loader);
	}
	pbm_loader = nullptr;
}
