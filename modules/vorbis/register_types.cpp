/* Empty for now: the module exists so that start-up calls it in its place. */
#include "modules/vorbis/register_types.h"

void register_vorbis_types() {
}

void unregister_vorbis_types() {
}
