/* The module's one loader, appended to the registry at registration, and its
 * stream class, creatable by name. */
#include "modules/webm/register_types.h"

#include "core/object_type_db.h"
#include "core/os/memory.h"
#include "modules/webm/video_stream_webm.h"

static ResourceFormatLoaderVideoStreamWebm *webm_stream_loader = nullptr;

void register_webm_types() {
	webm_stream_loader = memnew(ResourceFormatLoaderVideoStreamWebm);
	ResourceLoader::add_resource_format_loader(webm_stream_loader, false);
	ObjectTypeDB::register_type<VideoStreamWebm>();
}

void unregister_webm_types() {
	if (webm_stream_loader) {
		ResourceLoader::remove_resource_format_loader(webm_stream_loader);
		memdelete(webm_stream_loader);
	}
	webm_stream_loader = nullptr;
}
