/* Empty for now: the module exists so that start-up calls it in its place. */
#include "modules/gridmap/register_types.h"

void register_gridmap_types() {
}

void unregister_gridmap_types() {
}
