/* Empty on purpose: the module exists so that start-up calls it in its place. */
#include "modules/ogg/register_types.h"

void register_ogg_types() {
}

void unregister_ogg_types() {
}
