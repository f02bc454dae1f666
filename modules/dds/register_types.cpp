/* The module's one loader, created at registration. */
#include "modules/dds/register_types.h"

#include "core/os/memory.h"
#include "modules/dds/texture_loader_dds.h"

// Null except between registration and clean-up, so an unmatched or repeated unregister_dds_types
// does nothing.
static ResourceFormatDDS *resource_loader_dds = nullptr;

void register_dds_types() {
	resource_loader_dds = memnew(ResourceFormatDDS);
	ResourceLoader::add_resource_format_loader(resource_loader_dds);
}

void unregister_dds_types() {
	if (resource_loader_dds) {
		// Deregistered while still alive; freeing it first would hand ResourceLoader a dangling
		// pointer.
		ResourceLoader::remove_resource_format_loader(resource_loader_dds);
		memdelete(resource_loader_dds);
	}
	resource_loader_dds = nullptr;
}
