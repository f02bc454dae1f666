/* Empty for now: the module exists so that start-up calls it in its place. */
#include "modules/webp/register_types.h"

void register_webp_types() {
}

void unregister_webp_types() {
}
