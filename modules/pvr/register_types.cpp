/* Empty for now: the module exists so that start-up calls it in its place. */
#include "modules/pvr/register_types.h"

void register_pvr_types() {
}

void unregister_pvr_types() {
}
