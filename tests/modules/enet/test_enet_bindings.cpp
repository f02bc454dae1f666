// Registration and the script face: the class and its bases in the class
// database, the bound methods with their defaults in order, the constants,
// the five signals, and a script's view
// (create_client with the address as text, errors as integers).
#include "tests/modules/enet/enet_helpers.h"

namespace {

// Keeps the list's own order, so callers sort the result before comparing it with a literal list.
// It serves methods and signals alike, since both are listed as MethodInfo.
std::vector<std::string> names(const List<MethodInfo> &p_list) {
	std::vector<std::string> r;
	for (const List<MethodInfo>::Element *E = p_list.front(); E; E = E->next())
		r.push_back(E->get().name.utf8().get_data());
	return r;
}

TEST(EnetBindings, ClassesMethodsConstantsAndSignals) {
	register_enet_types(); // a second registration changes nothing
	// The second test relies on this: it makes its server from the class name alone. The base is
	// known to the database but cannot be instanced.
	EXPECT_TRUE(ObjectTypeDB::can_instance("NetworkedMultiplayerENet"));
	EXPECT_FALSE(ObjectTypeDB::can_instance("NetworkedMultiplayerPeer"));
	// The answer is the direct parent, so two lookups walk the chain from NetworkedMultiplayerENet
	// up to PacketPeer.
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("NetworkedMultiplayerENet"), StringName("NetworkedMultiplayerPeer"));
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("NetworkedMultiplayerPeer"), StringName("PacketPeer"));

	List<MethodInfo> own, peer;
	// The last argument leaves out inherited methods. Without it, poll and the other base methods
	// would turn up in the ENet list too.
	ObjectTypeDB::get_method_list("NetworkedMultiplayerENet", &own, true);
	ObjectTypeDB::get_method_list("NetworkedMultiplayerPeer", &peer, true);
	std::vector<std::string> own_names = names(own), peer_names = names(peer);
	std::sort(own_names.begin(), own_names.end());
	std::sort(peer_names.begin(), peer_names.end());
	// The whole list is compared, so binding or dropping a method fails here. A new name must go
	// into the literal at its sorted place.
	EXPECT_EQ(own_names, (std::vector<std::string>{ "close_connection", "create_client", "create_server", "get_compression_mode", "set_bind_ip", "set_compression_mode" }));
	EXPECT_EQ(peer_names, (std::vector<std::string>{ "get_connection_status", "get_packet_peer", "get_unique_id", "is_refusing_new_connections", "poll", "set_refuse_new_connections", "set_target_peer", "set_transfer_mode" }));
	// C++ code can call is_server, but it is not bound, so a script cannot reach it by name.
	EXPECT_FALSE(ObjectTypeDB::has_method("NetworkedMultiplayerENet", "is_server"));

	MethodBind *create_server = ObjectTypeDB::get_method("NetworkedMultiplayerENet", "create_server");
	ASSERT_TRUE(create_server);
	EXPECT_EQ(create_server->get_argument_count(), 4);
	// Four arguments with three defaults leave only the first one required. The loop counts by
	// argument position: argument 1 defaults to 32, arguments 2 and 3 to 0. This is an ASSERT
	// because the loop reads those defaults.
	ASSERT_EQ(create_server->get_default_argument_count(), 3);
	for (int i = 1; i < 4; i++)
		EXPECT_EQ((int)create_server->get_default_argument(i), i == 1 ? 32 : 0);
	MethodBind *create_client = ObjectTypeDB::get_method("NetworkedMultiplayerENet", "create_client");
	ASSERT_TRUE(create_client);
	EXPECT_EQ(create_client->get_default_argument_count(), 2);

	struct Constant {
		const char *type, *name;
		int value;
	} constants[] = {
		{ "NetworkedMultiplayerPeer", "TRANSFER_MODE_UNRELIABLE", 0 },
		{ "NetworkedMultiplayerPeer", "TRANSFER_MODE_UNRELIABLE_ORDERED", 1 },
		{ "NetworkedMultiplayerPeer", "TRANSFER_MODE_RELIABLE", 2 },
		{ "NetworkedMultiplayerPeer", "CONNECTION_DISCONNECTED", 0 },
		{ "NetworkedMultiplayerPeer", "CONNECTION_CONNECTING", 1 },
		{ "NetworkedMultiplayerPeer", "CONNECTION_CONNECTED", 2 },
		{ "NetworkedMultiplayerPeer", "TARGET_PEER_BROADCAST", 0 },
		{ "NetworkedMultiplayerPeer", "TARGET_PEER_SERVER", 1 },
		{ "NetworkedMultiplayerENet", "COMPRESS_NONE", 0 },
		{ "NetworkedMultiplayerENet", "COMPRESS_RANGE_CODER", 1 },
		{ "NetworkedMultiplayerENet", "COMPRESS_FASTLZ", 2 },
		{ "NetworkedMultiplayerENet", "COMPRESS_ZLIB", 3 },
	};
	for (const Constant &c : constants) {
		bool found = false;
		// Rows such as COMPRESS_NONE expect 0, a value that alone would not prove the name is
		// registered, so found is checked as well.
		EXPECT_EQ(ObjectTypeDB::get_integer_constant(c.type, c.name, &found), c.value) << c.name;
		EXPECT_TRUE(found) << c.name;
	}

	List<MethodInfo> signals;
	ObjectTypeDB::get_signal_list("NetworkedMultiplayerPeer", &signals, true);
	std::vector<std::string> signal_names = names(signals); // the signal table is unordered
	std::sort(signal_names.begin(), signal_names.end());
	EXPECT_EQ(signal_names, (std::vector<std::string>{ "connection_failed", "connection_succeeded", "peer_connected", "peer_disconnected", "server_disconnected" }));
	for (const List<MethodInfo>::Element *E = signals.front(); E; E = E->next()) {
		const MethodInfo &signal = E->get();
		bool with_id = signal.name == "peer_connected" || signal.name == "peer_disconnected";
		// Only the two peer signals carry an argument, the other three none. A wrong count must
		// stop the test here, because front() is dereferenced below.
		ASSERT_EQ(signal.arguments.size(), with_id ? 1 : 0) << signal.name.utf8().get_data();
		if (with_id) {
			EXPECT_EQ(signal.arguments.front()->get().name, String("id"));
			EXPECT_EQ(signal.arguments.front()->get().type, Variant::INT);
		}
	}
}

/* A game driven by name, as a script drives it. */
TEST(EnetBindings, AScriptPlaysThroughTheBoundMethods) {
	Object *server_object = ObjectTypeDB::instance("NetworkedMultiplayerENet");
	ASSERT_TRUE(server_object);
	// The Ref takes over the raw instance and releases it, so server_object must not be deleted by
	// hand.
	Ref<NetworkedMultiplayerENet> server = Ref<NetworkedMultiplayerENet>(server_object->cast_to<NetworkedMultiplayerENet>());
	Ref<NetworkedMultiplayerENet> client = memnew(NetworkedMultiplayerENet);
	server->call("set_bind_ip", "127.0.0.1");
	server->call("set_compression_mode", NetworkedMultiplayerENet::COMPRESS_ZLIB);
	EXPECT_EQ((int)server->call("get_compression_mode"), 2 + 1);
	// Port 0 lets the system pick a free port; server_port reads the real one for the client
	// below.
	EXPECT_EQ((int)server->call("create_server", 0), (int)OK);
	{
		ReportCapture reports;
		// The refused second call must leave the first server running, because the client connects
		// to it afterwards.
		EXPECT_EQ((int)server->call("create_server", 0), (int)ERR_ALREADY_IN_USE);
		EXPECT_EQ(reports.count(), 1u);
	}
	// Both ends need the same mode, or the server would drop the client's compressed datagrams and
	// the wait below would time out.
	client->call("set_compression_mode", NetworkedMultiplayerENet::COMPRESS_ZLIB);
	EXPECT_EQ((int)client->call("create_client", "127.0.0.1", server_port(server)), (int)OK);
	ASSERT_TRUE(pump({ server.ptr(), client.ptr() }, {}, [&]() { return (int)client->call("get_connection_status") == NetworkedMultiplayerPeer::CONNECTION_CONNECTED; }));
	client->call("set_target_peer", 1);
	client->call("set_transfer_mode", NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE);
	EXPECT_EQ(client->put_var(Variant("hello")), OK);
	ASSERT_TRUE(pump({ server.ptr(), client.ptr() }, {}, [&]() { return server->get_available_packet_count() == 1; }));
	// Asked while the packet is still queued, since this names the sender of the next packet to be
	// read; get_var then takes it off the queue.
	EXPECT_EQ((int)server->call("get_packet_peer"), (int)client->call("get_unique_id"));
	Variant got;
	EXPECT_EQ(server->get_var(got), OK);
	EXPECT_EQ(String(got), String("hello"));
	server->call("set_refuse_new_connections", true);
	EXPECT_TRUE((bool)server->call("is_refusing_new_connections"));
	server->call("close_connection");
	client->call("close_connection");
}

} // namespace
