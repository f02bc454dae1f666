/* The module's one loader, appended to the registry at registration, and its
 * stream class, creatable by name. */
#include "modules/theora/register_types.h"

#include "core/object_type_db.h"
#include "core/os/memory.h"
#include "modules/theora/video_stream_theora.h"

static ResourceFormatLoaderVideoStreamTheora *theora_stream_loader = nullptr;

void register_theora_types() {
	theora_stream_loader = memnew(ResourceFormatLoaderVideoStreamTheora);
	ResourceLoader::add_resource_format_loader(theora_stream_loader, false);
	ObjectTypeDB::register_type<VideoStreamTheora>();
}

void unregister_theora_types() {
	if (theora_stream_loader) {
		ResourceLoader::remove_resource_format_loader(theora_stream_loader);
		memdelete(theora_stream_loader);
	}
	theora_stream_loader = nullptr;
}
