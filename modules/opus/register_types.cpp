/* The module's one loader, appended to the registry at registration, and its
 * stream class, creatable by name. */
#include "modules/opus/register_types.h"

#include "core/object_type_db.h"
#include "core/os/memory.h"
#include "modules/opus/audio_stream_opus.h"

static ResourceFormatLoaderAudioStreamOpus *opus_stream_loader = nullptr;

void register_opus_types() {
	opus_stream_loader = memnew(ResourceFormatLoaderAudioStreamOpus);
	ResourceLoader::add_resource_format_loader(opus_stream_loader, false);
	ObjectTypeDB::register_type<AudioStreamOpus>();
}

void unregister_opus_types() {
	if (opus_stream_loader) {
		ResourceLoader::remove_resource_format_loader(opus_stream_loader);
		memdelete(opus_stream_loader);
	}
	opus_stream_loader = nullptr;
}
