/* Empty for now: the module exists so that start-up calls it in its place. */
#include "modules/webm/register_types.h"

void register_webm_types() {
}

void unregister_webm_types() {
}
