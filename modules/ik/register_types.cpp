/* Empty for now: the module exists so that start-up calls it in its place. */
#include "modules/ik/register_types.h"

void register_ik_types() {
}

void unregister_ik_types() {
}
