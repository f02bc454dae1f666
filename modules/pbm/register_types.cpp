/* Empty for now: the module exists so that start-up calls it in its place. */
#include "modules/pbm/register_types.h"

void register_pbm_types() {
}

void unregister_pbm_types() {
}
