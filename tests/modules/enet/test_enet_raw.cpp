// The ENet peer against raw libenet ends written here: the mode table as it
// appears on the wire, a hostile client (forged sender ids, foreign flags,
// short packets, ids the server must refuse) and a hostile server (system
// messages about the server's own entry and the client's own id).
#include "tests/modules/enet/enet_helpers.h"

namespace {

typedef NetworkedMultiplayerPeer NMP;
typedef NetworkedMultiplayerENet ENet;

/* The engine client against a raw server: every mode's channel, ENet flags
 * and header, and the id announced in the connection request. */
TEST(EnetRaw, TransferModesOnTheWire) {
	RawEnd raw;
	ASSERT_TRUE(raw.listen());
	Ref<ENet> client = memnew(ENet);
	ASSERT_EQ(client->create_client(loopback(), raw.port()), OK);
	ASSERT_TRUE(pump({ client.ptr() }, { &raw }, [&]() { return client->get_connection_status() == NMP::CONNECTION_CONNECTED && raw.connects == 1; }));
	uint32_t id = (uint32_t)client->get_unique_id();
	EXPECT_EQ(raw.connect_data, std::vector<uint32_t>{ id });

	struct Row {
		int mode;
		int channel;
		uint32_t header_flags;
		uint32_t received_flags; // as ENet marks what it delivered
	} rows[] = {
		{ NMP::TRANSFER_MODE_UNRELIABLE, 2, 2, ENET_PACKET_FLAG_UNSEQUENCED },
		{ NMP::TRANSFER_MODE_UNRELIABLE_ORDERED, 2, 0, 0 },
		{ NMP::TRANSFER_MODE_RELIABLE, 1, 1, ENET_PACKET_FLAG_RELIABLE },
		{ 7, 1, 0, 0 },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.mode);
		raw.got.clear();
		ReportCapture reports;
		ASSERT_EQ(send_text(client, -5, "payload", (NMP::TransferMode)row.mode), ERR_INVALID_PARAMETER) << "5 is nobody";
		ASSERT_EQ(send_text(client, 0, "payload", (NMP::TransferMode)row.mode), OK);
		ASSERT_TRUE(pump({ client.ptr() }, { &raw }, [&]() { return !raw.got.empty(); }));
		EXPECT_EQ(raw.got[0].channel, row.channel);
		EXPECT_EQ(raw.got[0].flags, row.received_flags);
		EXPECT_EQ(raw.got[0].bytes, game_packet(id, 0, row.header_flags, "payload"));
	}
	raw.got.clear();
	ASSERT_EQ(send_text(client, 1, ""), OK);
	ASSERT_TRUE(pump({ client.ptr() }, { &raw }, [&]() { return !raw.got.empty(); }));
	EXPECT_EQ(raw.got[0].bytes, game_packet(id, 1, 1, ""));
}

/* A raw client with a valid id beside engine client A (and a raw watcher W
 * that sees what the server relays, with ENet's own flags). */
struct HostileGame {
	Game game;
	RawEnd raw, watcher;
	uint32_t raw_id = 77, watcher_id = 78;

	bool start() {
		if (!game.start(1))
			return false;
		if (!raw.connect_to(server_port(game.server), raw_id) || !watcher.connect_to(server_port(game.server), watcher_id))
			return false;
		return pump(game.all(), { &raw, &watcher }, [&]() {
			return game.log->has("S:peer_connected(77)") && game.log->has("S:peer_connected(78)") && game.log->has("A:peer_connected(78)") && watcher.got.size() >= 2; // W heard of A and 77
		});
	}
	/* A fence from the raw client to everyone; true once A and W have it. */
	bool fence(std::vector<Received> &r_a) {
		raw.send(raw.peer, 1, game_packet(raw_id, 0, 1, "fence"));
		return pump(game.all(), { &raw, &watcher }, [&]() {
			for (const Received &r : drain(game.clients[0]))
				r_a.push_back(r);
			return !r_a.empty() && r_a.back().bytes == "fence" && !watcher.got.empty() && watcher.got.back().bytes == game_packet(raw_id, 0, 1, "fence");
		});
	}
};

TEST(EnetRaw, ForgedSendersAndShortPacketsAreDropped) {
	HostileGame h;
	ASSERT_TRUE(h.start());
	ReportCapture reports;
	int a = h.game.id(0);
	h.raw.send(h.raw.peer, 1, game_packet((uint32_t)a, 0, 1, "forged")); // speaks for A
	h.raw.send(h.raw.peer, 1, game_packet(1, 0, 1, "forged")); // for the server
	h.raw.send(h.raw.peer, 1, std::string(11, '\0'));
	h.raw.send(h.raw.peer, 2, std::string(3, '\1'), 0);
	h.raw.send(h.raw.peer, 0, std::string(7, '\0'));
	h.raw.send(h.raw.peer, 0, system_message(0, 99)); // only the server announces
	h.watcher.got.clear();
	std::vector<Received> on_a;
	ASSERT_TRUE(h.fence(on_a));
	EXPECT_EQ(on_a.size(), 1u);
	EXPECT_EQ(h.watcher.got.size(), 1u);
	std::vector<Received> on_s = drain(h.game.server);
	ASSERT_EQ(on_s.size(), 1u);
	EXPECT_EQ(on_s[0].from, 77);
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{
	                                   "Condition ' source!=*id ' is true. Continuing..:",
	                                   "Condition ' source!=*id ' is true. Continuing..:",
	                                   "Condition ' event.packet->dataLength<12 ' is true. Continuing..:",
	                                   "Condition ' event.packet->dataLength<12 ' is true. Continuing..:",
	                                   "Condition ' event.packet->dataLength < 8 ' is true. Continuing..:",
	                                   "Condition ' server ' is true. Continuing..:",
	                           }));
	EXPECT_FALSE(h.game.log->has("S:peer_connected(99)"));
}

/* Flags the peer never writes: the relayed copies carry only the reliable and
 * unsequenced bits; with flag 4 (ENet's no-allocate) a copy would otherwise
 * point into the packet the server releases (target -1) while ENet sends it. */
TEST(EnetRaw, RelayedFlagsKeepOnlyReliableAndUnsequenced) {
	HostileGame h;
	ASSERT_TRUE(h.start());
	struct Row {
		uint32_t flags;
		int target;
		int size; // above the MTU the relayed copy is sent in fragments
		uint32_t watcher_sees;
	} rows[] = {
		{ 4, -1, 100, 0 },
		{ 4 | 1, -1, 100, ENET_PACKET_FLAG_RELIABLE },
		{ 4 | 1, -1, 3000, ENET_PACKET_FLAG_RELIABLE },
		{ 8, 0, 100, 0 },
		{ 8 | 2, -1, 100, ENET_PACKET_FLAG_UNSEQUENCED },
		{ 256 | 1, 0, 100, ENET_PACKET_FLAG_RELIABLE },
		{ 0xFFFFFFFF, -1, 100, ENET_PACKET_FLAG_RELIABLE | ENET_PACKET_FLAG_UNSEQUENCED },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.flags);
		h.watcher.got.clear();
		std::string sent = game_packet(h.raw_id, row.target, row.flags, std::string(row.size, 'f'));
		h.raw.send(h.raw.peer, 1, sent);
		std::vector<Received> on_a;
		ASSERT_TRUE(h.fence(on_a));
		ASSERT_EQ(h.watcher.got.size(), 2u);
		EXPECT_EQ(h.watcher.got[0].bytes, sent); // the header is passed on unchanged
		// ENet delivers unreliable commands with no flag and reliable ones as reliable.
		uint32_t seen = h.watcher.got[0].flags;
		EXPECT_EQ(seen & ENET_PACKET_FLAG_RELIABLE, row.watcher_sees & ENET_PACKET_FLAG_RELIABLE);
		ASSERT_EQ(on_a.size(), 2u);
		EXPECT_EQ(on_a[0].from, 77);
		EXPECT_EQ(drain(h.game.server).size(), row.target == -1 ? 1u : 2u);
	}
}

/* Connection requests announcing ids the server refuses: 0, 1, one above
 * 31 bits, one in use. The server resets them without a signal; a request
 * with the largest id is taken. */
TEST(EnetRaw, ServerRefusesIdsOutsideTheRangeOrInUse) {
	Game game;
	ASSERT_TRUE(game.start(1));
	uint32_t taken = (uint32_t)game.id(0);
	const uint32_t refused[] = { 0, 1, 0x80000000u, 0xFFFFFFFFu, taken };
	std::vector<RawEnd> ends(6);
	std::vector<RawEnd *> raw;
	for (int i = 0; i < 5; i++) {
		ASSERT_TRUE(ends[i].connect_to(server_port(game.server), refused[i]));
		raw.push_back(&ends[i]);
	}
	ASSERT_TRUE(ends[5].connect_to(server_port(game.server), 0x7FFFFFFF));
	raw.push_back(&ends[5]);
	size_t before = game.log->lines.size();
	ASSERT_TRUE(pump(game.all(), raw, [&]() { return game.log->has("S:peer_connected(2147483647)"); }));
	pump(game.all(), raw, nullptr, 300); // the refused requests have been seen by now
	std::vector<std::string> added(game.log->lines.begin() + before, game.log->lines.end());
	EXPECT_EQ(added, (std::vector<std::string>{ "S:peer_connected(2147483647)", "A:peer_connected(2147483647)" }));
	// The client holding the id still works.
	ASSERT_EQ(send_text(game.clients[0], 1, "still"), OK);
	ASSERT_TRUE(pump(game.all(), raw, [&]() { return game.server->get_available_packet_count() == 1; }));
	EXPECT_EQ(game.server->get_packet_peer(), (int)taken);
}

/* A client that asks for fewer than the three channels (the server's
 * messages, reliable and unreliable game packets) could be sent nothing
 * over the missing ones: it is refused as it connects, as a bad id is, and
 * never joins; one with all three joins. */
TEST(EnetRaw, ServerRefusesClientsWithoutEveryChannel) {
	Game game;
	ASSERT_TRUE(game.start(1));
	const size_t channels[] = { 1, 2, 3 };
	std::vector<RawEnd> ends(3);
	std::vector<RawEnd *> raw;
	for (int i = 0; i < 3; i++) {
		ASSERT_TRUE(ends[i].connect_to(server_port(game.server), 101 + i, channels[i]));
		raw.push_back(&ends[i]);
	}
	size_t before = game.log->lines.size();
	ASSERT_TRUE(pump(game.all(), raw, [&]() { return game.log->has("S:peer_connected(103)"); }));
	pump(game.all(), raw, nullptr, 300); // the refused requests have been seen by now
	std::vector<std::string> added(game.log->lines.begin() + before, game.log->lines.end());
	EXPECT_EQ(added, (std::vector<std::string>{ "S:peer_connected(103)", "A:peer_connected(103)" }));
	ReportCapture capture;
	EXPECT_EQ(send_text(game.server, 103, "to all three"), OK);
	EXPECT_TRUE(capture.empty());
}

/* A raw server that announces its own id and the client's id, removes id 1,
 * and sends a short system message: the client keeps the server's entry and
 * can still send to it. */
TEST(EnetRaw, ClientIgnoresAnnouncementsAboutTheServerOrItself) {
	RawEnd raw;
	ASSERT_TRUE(raw.listen());
	SignalLog *log = memnew(SignalLog);
	Ref<ENet> client = memnew(ENet);
	log->watch(client.ptr(), "C");
	ASSERT_EQ(client->create_client(loopback(), raw.port()), OK);
	ASSERT_TRUE(pump({ client.ptr() }, { &raw }, [&]() { return client->get_connection_status() == NMP::CONNECTION_CONNECTED && raw.connects == 1; }));
	uint32_t own = (uint32_t)client->get_unique_id();

	ReportCapture reports;
	raw.send(raw.peer, 0, system_message(0, 1));
	raw.send(raw.peer, 0, system_message(0, own));
	raw.send(raw.peer, 0, system_message(1, 1));
	raw.send(raw.peer, 0, system_message(1, own));
	raw.send(raw.peer, 0, std::string(5, '\0'));
	raw.send(raw.peer, 0, system_message(7, 9)); // unknown kind
	raw.send(raw.peer, 0, system_message(0, 5));
	raw.send(raw.peer, 1, game_packet(5, (int32_t)own, 1, "from five"));
	ASSERT_TRUE(pump({ client.ptr() }, { &raw }, [&]() { return client->get_available_packet_count() == 1; }));
	EXPECT_EQ(log->of("C"), (std::vector<std::string>{ "C:peer_connected(1)", "C:connection_succeeded()", "C:peer_connected(5)" }));
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' event.packet->dataLength < 8 ' is true. Continuing..:" }));
	EXPECT_EQ(client->get_packet_peer(), 5);

	raw.got.clear();
	ASSERT_EQ(send_text(client, 1, "to server"), OK);
	ASSERT_EQ(send_text(client, 5, "to five"), OK);
	ASSERT_TRUE(pump({ client.ptr() }, { &raw }, [&]() { return raw.got.size() == 2; }));
	EXPECT_EQ(raw.got[0].bytes, game_packet(own, 1, 1, "to server"));
	EXPECT_EQ(raw.got[1].bytes, game_packet(own, 5, 1, "to five"));

	client->close_connection();
	memdelete(log);
}

/* Sends ENet refuses (the peer is leaving) release their packet and give
 * ERR_CONNECTION_ERROR; LeakSanitizer checks nothing is left behind. */
TEST(EnetRaw, RefusedSendsReleaseTheirPacket) {
	Game game;
	ASSERT_TRUE(game.start(2));
	int a = game.id(0), b = game.id(1);
	ENetPeer *to_a = NetworkedMultiplayerENetSeam::peer_of(game.server.ptr(), a);
	ASSERT_TRUE(to_a);
	enet_peer_disconnect(to_a, 0); // no longer connected: ENet refuses sends to it
	ReportCapture reports;
	EXPECT_EQ(send_text(game.server, a, "x"), ERR_CONNECTION_ERROR);
	EXPECT_EQ(send_text(game.server, -b, "x"), ERR_CONNECTION_ERROR);
	EXPECT_EQ(send_text(game.server, 0, "x"), OK); // a broadcast skips it
	EXPECT_EQ(reports.texts(), (std::vector<std::string>(2, "Condition ' !sent ' is true. returned: ERR_CONNECTION_ERROR")));
	// B still hears from the server.
	ASSERT_EQ(send_text(game.server, b, "y"), OK);
	ASSERT_TRUE(pump(game.all(), {}, [&]() { return game.clients[1]->get_available_packet_count() == 2; }));
}

} // namespace

/* A frame's sends are queued and leave with the next poll, all of them and
 * in order. */
TEST(EnetRaw, SendsLeaveWithTheNextPoll) {
	RawEnd raw;
	ASSERT_TRUE(raw.listen());
	Ref<ENet> client = memnew(ENet);
	ASSERT_EQ(client->create_client(loopback(), raw.port()), OK);
	ASSERT_TRUE(pump({ client.ptr() }, { &raw }, [&]() { return client->get_connection_status() == NMP::CONNECTION_CONNECTED && raw.connects == 1; }));
	uint32_t id = (uint32_t)client->get_unique_id();

	std::vector<std::string> expected;
	for (int i = 0; i < 50; i++) {
		expected.push_back(game_packet(id, 1, 1, "packet " + std::to_string(i)));
		ASSERT_EQ(send_text(client, 1, "packet " + std::to_string(i)), OK);
	}
	for (int i = 0; i < 20; i++) {
		raw.service();
		usleep(1000);
	}
	EXPECT_TRUE(raw.got.empty()) << "sent before the poll";
	client->poll();
	ASSERT_TRUE(pump({}, { &raw }, [&]() { return raw.got.size() >= expected.size(); }));
	std::vector<std::string> got;
	for (const RawEnd::Got &g : raw.got)
		got.push_back(g.bytes);
	EXPECT_EQ(got, expected);
}
