/* The module's one loader, appended to the registry at registration, and its
 * stream class, creatable by name. */
#include "modules/vorbis/register_types.h"

#include "core/object_type_db.h"
#include "core/os/memory.h"
#include "modules/vorbis/audio_stream_ogg_vorbis.h"

static ResourceFormatLoaderAudioStreamOGGVorbis *vorbis_stream_loader = nullptr;

void register_vorbis_types() {
	vorbis_stream_loader = memnew(ResourceFormatLoaderAudioStreamOGGVorbis);
	ResourceLoader::add_resource_format_loader(vorbis_stream_loader, false);
	ObjectTypeDB::register_type<AudioStreamOGGVorbis>();
}

void unregister_vorbis_types() {
	if (vorbis_stream_loader) {
		ResourceLoader::remove_resource_format_loader(vorbis_stream_loader);
		memdelete(vorbis_stream_loader);
	}
	vorbis_stream_loader = nullptr;
}
