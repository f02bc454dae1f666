/* Empty for now: the module exists so that start-up calls it in its place. */
#include "modules/kxscript/register_types.h"

void register_kxscript_types() {
}

void unregister_kxscript_types() {
}
