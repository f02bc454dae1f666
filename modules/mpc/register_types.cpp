/* Empty for now: the module exists so that start-up calls it in its place. */
#include "modules/mpc/register_types.h"

void register_mpc_types() {
}

void unregister_mpc_types() {
}
