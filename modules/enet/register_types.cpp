/* Sets up the ENet library and registers NetworkedMultiplayerENet (and with
 * it its bases); the library is taken down only when it came up. */
#include "modules/enet/register_types.h"

#include "core/error_macros.h"
#include "modules/enet/networked_multiplayer_enet.h"

static bool enet_ok = false;

void register_enet_types() {
	if (enet_initialize() != 0) {
		ERR_PRINT("ENet initialization failure");
	} else {
		enet_ok = true;
	}

	ObjectTypeDB::register_type<NetworkedMultiplayerENet>();
}

void unregister_enet_types() {
	if (enet_ok)
		enet_deinitialize();
	enet_ok = false;
}
