/* The module's one loader, appended to the registry at registration, and its
 * stream class, creatable by name. */
#include "modules/mpc/register_types.h"

#include "core/object_type_db.h"
#include "core/os/memory.h"
#include "modules/mpc/audio_stream_mpc.h"

static ResourceFormatLoaderAudioStreamMPC *mpc_stream_loader = nullptr;

void register_mpc_types() {
	mpc_stream_loader = memnew(ResourceFormatLoaderAudioStreamMPC);
	ResourceLoader::add_resource_format_loader(mpc_stream_loader, false);
	ObjectTypeDB::register_type<AudioStreamMPC>();
}

void unregister_mpc_types() {
	if (mpc_stream_loader) {
		ResourceLoader::remove_resource_format_loader(mpc_stream_loader);
		memdelete(mpc_stream_loader);
	}
	mpc_stream_loader = nullptr;
}
