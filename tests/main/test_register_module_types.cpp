// Start-up's module call list: after register_module_types every module's
// classes are in the class database and its library is up (an ENet host can
// be made, a TLS stream instanced by name); unregister_module_types takes the
// libraries down again.
#include <gtest/gtest.h>

#include "core/io/stream_peer_ssl.h"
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
	// The TLS stream's implementation is installed as its factory.
	EXPECT_TRUE(StreamPeerSSL::is_available());
	Object *tls = ObjectTypeDB::instance("StreamPeerSSL");
	ASSERT_NE(tls, nullptr);
	EXPECT_EQ(tls->get_type(), "StreamPeerSSL");
	memdelete(tls);
	unregister_module_types();
}
