/* The tracker module installs its sample store, song resource class and
 * loader at start-up and removes them at shutdown. */
#include "modules/zarle/register_types.h"

#include "modules/zarle/event_stream_zarle.h"

void register_zarle_types() {
	initialize_zarle();
}

void unregister_zarle_types() {
	finalize_zarle();
}
