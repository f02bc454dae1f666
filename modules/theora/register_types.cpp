/* Empty for now: the module exists so that start-up calls it in its place. */
#include "modules/theora/register_types.h"

void register_theora_types() {
}

void unregister_theora_types() {
}
