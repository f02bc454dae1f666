/* Empty for now: the module exists so that start-up calls it in its place. */
#include "modules/opus/register_types.h"

void register_opus_types() {
}

void unregister_opus_types() {
}
