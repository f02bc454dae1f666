/* Empty for now: the module exists so that start-up calls it in its place. */
#include "modules/etc1/register_types.h"

void register_etc1_types() {
}

void unregister_etc1_types() {
}
