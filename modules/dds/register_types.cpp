/* Empty for now: the module exists so that start-up calls it in its place. */
#include "modules/dds/register_types.h"

void register_dds_types() {
}

void unregister_dds_types() {
}
