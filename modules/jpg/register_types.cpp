/* Empty for now: the module exists so that start-up calls it in its place. */
#include "modules/jpg/register_types.h"

void register_jpg_types() {
}

void unregister_jpg_types() {
}
