/* Empty on purpose: the module exists so that start-up calls it in its place. */
#include "modules/freetype/register_types.h"

void register_freetype_types() {
}

void unregister_freetype_types() {
}
