// The system name service: only "localhost" and numeric addresses are
// resolved, so no name server is ever asked. Also the machine's own
// addresses, the queue over the real resolver, the script-facing connect by
// name, and the class the database knows the implementation by.
#include <gtest/gtest.h>

#include <string>

#include "core/io/ip.h"
#include "core/io/stream_peer_tcp.h"
#include "core/object_type_db.h"
#include "tests/drivers/unix/net_fixture.h"

namespace {

// Checks the resolver through the process-wide IP singleton, both directly and by script-style
// calls. Addresses are compared in printed form, which this helper turns into std::string. The
// resolver's cache outlives a test, so the tests that resolve a name clear it when they finish.
std::string text(const String &p_string) {
	return p_string.utf8().get_data();
}

} // namespace

TEST(IP_Unix, LocalhostAndNumericAddressesResolve) {
	IP *ip = IP::get_singleton();
	ASSERT_NE(ip, nullptr);
	EXPECT_EQ(ip->get_type(), "IP_Unix");
	EXPECT_TRUE(ObjectTypeDB::type_exists("IP_Unix"));
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("IP_Unix"), StringName("IP"));
	EXPECT_FALSE(ObjectTypeDB::can_instance("IP_Unix"));

	ip->clear_cache();
	EXPECT_EQ(text(ip->resolve_hostname("localhost", IP_Address::TYPE_IPV4)), "127.0.0.1");
	// Either family is right here, depending on how the host maps localhost.
	std::string any = text(ip->resolve_hostname("localhost", IP_Address::TYPE_ANY));
	EXPECT_TRUE(any == "127.0.0.1" || any == "0:0:0:0:0:0:0:1") << any;
	EXPECT_EQ(text(ip->resolve_hostname("127.0.0.1", IP_Address::TYPE_ANY)), "127.0.0.1");
	// IPv6 prints as eight full groups, so "::1" does not come back in its short form.
	EXPECT_EQ(text(ip->resolve_hostname("::1", IP_Address::TYPE_ANY)), "0:0:0:0:0:0:0:1");
	EXPECT_EQ(text(ip->resolve_hostname("::1", IP_Address::TYPE_IPV6)), "0:0:0:0:0:0:0:1");

	int id = ip->resolve_hostname_queue_item("localhost", IP_Address::TYPE_IPV4);
	ASSERT_NE(id, IP::RESOLVER_INVALID_ID);
	// Checked without waiting: the same name and type were resolved above and the cache has not
	// been cleared since.
	EXPECT_EQ(ip->get_resolve_item_status(id), IP::RESOLVER_STATUS_DONE);
	EXPECT_EQ(text(ip->get_resolve_item_address(id)), "127.0.0.1");
	ip->erase_resolve_item(id);
	ip->clear_cache();
}

TEST(IP_Unix, TheLocalAddressesIncludeLoopback) {
	List<IP_Address> addresses;
	IP::get_singleton()->get_local_addresses(&addresses);
	bool loopback = false;
	for (const List<IP_Address>::Element *E = addresses.front(); E; E = E->next())
		loopback = loopback || text(E->get()) == "127.0.0.1";
	EXPECT_TRUE(loopback);
	// The script form takes no list and returns an Array; only the counts are compared.
	Array listed = IP::get_singleton()->call("get_local_addresses");
	EXPECT_EQ(listed.size(), addresses.size());
}

TEST(IP_Unix, ScriptsConnectToLocalhostByName) {
	PythonPeer peer("tcp_send_close 4 1");
	ASSERT_GT(peer.port, 0);
	Ref<StreamPeerTCP> tcp = StreamPeerTCP::create_ref();
	ASSERT_EQ((int)tcp->call("connect", "localhost", peer.port, (int)IP_Address::TYPE_IPV4), OK);
	EXPECT_EQ(text(tcp->get_connected_host()), "127.0.0.1");
	// Starts nonzero so that the expected 0 can only come from the peer.
	uint8_t byte = 0xff;
	EXPECT_EQ(tcp->get_data(&byte, 1), OK);
	EXPECT_EQ(byte, 0);
	tcp->disconnect();
	IP::get_singleton()->clear_cache();
}
