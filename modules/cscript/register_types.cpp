/* Empty on purpose: the module exists so that start-up calls it in its place. */
#include "modules/cscript/register_types.h"

void register_cscript_types() {
}

void unregister_cscript_types() {
}
