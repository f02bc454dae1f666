/* The module call lists: one call per module, in the module order; the exit
 * points run in the same order as the entry points, not reversed. */
#include "main/register_module_types.h"

#include "modules/enet/register_types.h"
#include "modules/openssl/register_types.h"

void register_module_types() {
	register_enet_types();
	register_openssl_types();
}

void unregister_module_types() {
	unregister_enet_types();
	unregister_openssl_types();
}
