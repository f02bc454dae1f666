/* Empty for now: the module exists so that start-up calls it in its place. */
#include "modules/zarle/register_types.h"

void register_zarle_types() {
}

void unregister_zarle_types() {
}
