// Start-up's module call list: after register_module_types every module's
// classes are in the class database and its library is up (an ENet host can
// be made); unregister_module_types takes the libraries down again.
#include <gtest/gtest.h>

#include "main/register_module_types.h"
#include "modules/enet/networked_multiplayer_enet.h"

TEST(RegisterModuleTypes, TheModulesComeUpAndGoDown) {
	register_module_types();
	EXPECT_TRUE(ObjectTypeDB::can_instance("NetworkedMultiplayerENet"));
	Ref<NetworkedMultiplayerENet> peer = Ref<NetworkedMultiplayerENet>(ObjectTypeDB::instance("NetworkedMultiplayerENet")->cast_to<NetworkedMultiplayerENet>());
	ASSERT_TRUE(peer.is_valid());
	peer->set_bind_ip(IP_Address(127, 0, 0, 1));
	EXPECT_EQ(peer->create_server(0), OK);
	peer->close_connection();
	unregister_module_types();
}
