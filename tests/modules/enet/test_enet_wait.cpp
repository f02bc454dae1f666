// The server's wait between polls, on loopback against raw libenet clients:
// it moves ENet's traffic (connections completed, packets acknowledged,
// answers sent) and delivers nothing; poll then hands out every event once,
// in the order ENet gave them, within its budget. A connection refused at
// poll takes what it sent during the wait with it; a departure held for
// poll keeps its peer's slot from a newcomer until poll has seen it.
#include "tests/modules/enet/enet_helpers.h"

namespace {

typedef NetworkedMultiplayerENet ENet;
typedef NetworkedMultiplayerENetSeam Seam;

/* A server with a signal log, and raw clients that each connect with their
 * own id. */
struct WaitGame {
	Ref<ENet> server;
	SignalLog *log = nullptr;
	std::vector<RawEnd *> raws;

	bool start(int p_clients, uint32_t p_first_id) {
		log = memnew(SignalLog);
		server = Ref<ENet>(memnew(ENet));
		server->set_bind_ip(loopback());
		if (server->create_server(0, 128) != OK)
			return false;
		log->watch(server.ptr(), "S");
		for (int i = 0; i < p_clients; i++) {
			RawEnd *raw = new RawEnd;
			raws.push_back(raw);
			if (!raw->connect_to(server_port(server), p_first_id + (uint32_t)i))
				return false;
		}
		return true;
	}
	/* Waits of the server, the clients serviced between them, until p_done
	 * holds or p_rounds waits have passed; never a poll. */
	bool waits(const std::function<bool()> &p_done, int p_rounds = 2000) {
		for (int i = 0; i < p_rounds; i++) {
			server->wait(2000);
			for (RawEnd *raw : raws)
				raw->service();
			if (p_done())
				return true;
		}
		return false;
	}
	uint32_t sent_datagrams() { return Seam::host_of(server.ptr())->totalSentPackets; }

	~WaitGame() {
		if (server.is_valid())
			server->close_connection();
		for (RawEnd *raw : raws)
			delete raw;
		if (log)
			memdelete(log);
	}
};

/* Queues p_count reliable packets from a raw client to the server, texts
 * "c:k" from p_first on, and flushes them. */
void send_numbered(RawEnd *p_raw, uint32_t p_id, int p_client, int p_first, int p_count) {
	for (int k = p_first; k < p_first + p_count; k++) {
		std::string bytes = game_packet(p_id, 1, ENET_PACKET_FLAG_RELIABLE, std::to_string(p_client) + ":" + std::to_string(k));
		ENetPacket *packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
		if (enet_peer_send(p_raw->peer, 1, packet) != 0)
			enet_packet_destroy(packet);
	}
	enet_host_flush(p_raw->host);
}

} // namespace

// 48 clients connect and send 40 packets each while the server only waits:
// the waits complete the connections and acknowledge every packet, and
// deliver nothing. Then some send a few more and leave. Polls, with waits
// between them, hand out each client's connection, its packets in the order
// it sent them and its departure, each once, no poll more than its budget;
// more than a wait holds stays in ENet, behind what it holds. An answer put
// after a poll reaches its client during the next wait.
TEST(EnetWait, WaitsMoveTheTrafficAndPollsDeliverItInOrder) {
	const int CLIENTS = 48, PACKETS = 40, LEAVING = 5, LAST_WORDS = 3;
	const uint32_t FIRST = 100;
	WaitGame game;
	ASSERT_TRUE(game.start(CLIENTS, FIRST));
	auto all_acknowledged = [&]() {
		for (RawEnd *raw : game.raws)
			if (raw->peer->state == ENET_PEER_STATE_CONNECTED && !enet_list_empty(&raw->peer->sentReliableCommands))
				return false;
		return true;
	};
	ASSERT_TRUE(game.waits([&]() {
		for (RawEnd *raw : game.raws)
			if (raw->connects != 1)
				return false;
		return true;
	}));
	for (int c = 0; c < CLIENTS; c++)
		send_numbered(game.raws[c], FIRST + c, c, 0, PACKETS);
	uint32_t sent_before = game.sent_datagrams();
	ASSERT_TRUE(game.waits(all_acknowledged));
	EXPECT_GT(game.sent_datagrams(), sent_before); // the acknowledgements
	EXPECT_TRUE(game.log->lines.empty());
	EXPECT_EQ(game.server->get_available_packet_count(), 0);
	// Another wait takes events up to what it holds; the rest stay in ENet.
	ASSERT_TRUE(game.waits([&]() { return Seam::held(game.server.ptr()) == (int)ENet::MAX_HELD_EVENTS; }));

	// Per client: its signals, its packets, and the poll of each. Signals
	// fire inside poll and packets are read after it, so within one poll
	// only the polls' order is compared.
	std::vector<std::vector<std::string>> signals(CLIENTS), packets(CLIENTS);
	std::vector<std::vector<int>> signal_polls(CLIENTS), packet_polls(CLIENTS);
	int delivered = 0, polls = 0;
	size_t logged = 0;
	auto deliver = [&](int p_total) {
		while (delivered < p_total && polls < 200) {
			game.server->poll();
			polls++;
			int this_poll = 0;
			for (; logged < game.log->lines.size(); logged++, this_poll++) {
				const std::string &line = game.log->lines[logged];
				int id = std::stoi(line.substr(line.find('(') + 1));
				ASSERT_GE(id, (int)FIRST);
				ASSERT_LT(id, (int)FIRST + CLIENTS);
				signals[id - FIRST].push_back(line.substr(2, line.find('(') - 2));
				signal_polls[id - FIRST].push_back(polls);
			}
			for (const Received &r : drain(game.server)) {
				this_poll++;
				ASSERT_GE(r.from, (int)FIRST);
				ASSERT_LT(r.from, (int)FIRST + CLIENTS);
				packets[r.from - FIRST].push_back(r.bytes);
				packet_polls[r.from - FIRST].push_back(polls);
			}
			EXPECT_LE(this_poll, (int)ENet::MAX_EVENTS_PER_POLL);
			delivered += this_poll;
			game.waits([]() { return true; }, 1);
		}
	};
	const int first_part = CLIENTS + CLIENTS * PACKETS;
	deliver(first_part);
	EXPECT_EQ(delivered, first_part);
	EXPECT_GE(polls, (first_part + ENet::MAX_EVENTS_PER_POLL - 1) / ENet::MAX_EVENTS_PER_POLL);

	// Last words, acknowledged (so held) before the leavers go: a departure
	// drops what ENet still queues for the peer.
	for (int c = 0; c < LEAVING; c++)
		send_numbered(game.raws[c], FIRST + c, c, PACKETS, LAST_WORDS);
	ASSERT_TRUE(game.waits(all_acknowledged));
	for (int c = 0; c < LEAVING; c++) {
		enet_peer_disconnect(game.raws[c]->peer, 0);
		enet_host_flush(game.raws[c]->host);
	}
	ASSERT_TRUE(game.waits([&]() {
		for (int c = 0; c < LEAVING; c++)
			if (game.raws[c]->disconnects != 1)
				return false;
		return true;
	}));
	EXPECT_EQ(logged, game.log->lines.size()); // nothing new without a poll
	deliver(first_part + LEAVING * (LAST_WORDS + 1));
	EXPECT_EQ(delivered, first_part + LEAVING * (LAST_WORDS + 1));
	for (int c = 0; c < CLIENTS; c++) {
		SCOPED_TRACE(c);
		std::vector<std::string> expected_signals = { "peer_connected" }, expected_packets;
		if (c < LEAVING)
			expected_signals.push_back("peer_disconnected");
		for (int k = 0; k < PACKETS + (c < LEAVING ? LAST_WORDS : 0); k++)
			expected_packets.push_back(std::to_string(c) + ":" + std::to_string(k));
		EXPECT_EQ(signals[c], expected_signals);
		EXPECT_EQ(packets[c], expected_packets);
		if (signals[c].empty() || packets[c].empty())
			continue;
		EXPECT_LE(signal_polls[c].front(), packet_polls[c].front());
		EXPECT_TRUE(std::is_sorted(packet_polls[c].begin(), packet_polls[c].end()));
		if (c < LEAVING) {
			EXPECT_LE(packet_polls[c].back(), signal_polls[c].back());
		}
	}

	// An answer put after the poll leaves in the wait that follows.
	RawEnd *last = game.raws.back();
	last->got.clear();
	ASSERT_EQ(send_text(game.server, FIRST + CLIENTS - 1, "answer"), OK);
	sent_before = game.sent_datagrams();
	game.server->wait(2000);
	EXPECT_GT(game.sent_datagrams(), sent_before);
	last->service();
	ASSERT_EQ(last->got.size(), 1u);
	EXPECT_EQ(last->got[0].bytes, game_packet(1, FIRST + CLIENTS - 1, ENET_PACKET_FLAG_RELIABLE, "answer"));
}

// Refused at poll: a connection and what it sent during the waits go
// together, with no signal, packet or report. Accepted again, the next
// connection's packets arrive as ever.
TEST(EnetWait, ARefusedConnectionTakesWhatItSentDuringTheWait) {
	WaitGame game;
	ASSERT_TRUE(game.start(1, 300));
	game.server->set_refuse_new_connections(true);
	RawEnd *raw = game.raws[0];
	ASSERT_TRUE(game.waits([&]() { return raw->connects == 1; }));
	raw->send(raw->peer, 1, game_packet(300, 1, ENET_PACKET_FLAG_RELIABLE, "early"));
	ASSERT_TRUE(game.waits([&]() { return enet_list_empty(&raw->peer->sentReliableCommands); }));
	ASSERT_EQ(Seam::held(game.server.ptr()), 2);
	{
		ReportCapture capture;
		game.server->poll();
		EXPECT_TRUE(capture.empty());
	}
	EXPECT_EQ(Seam::held(game.server.ptr()), 0);
	EXPECT_TRUE(game.log->lines.empty());
	EXPECT_EQ(game.server->get_available_packet_count(), 0);
	EXPECT_FALSE(Seam::knows(game.server.ptr(), 300));

	game.server->set_refuse_new_connections(false);
	RawEnd again;
	ASSERT_TRUE(again.connect_to(server_port(game.server), 301));
	game.raws.push_back(&again);
	ASSERT_TRUE(game.waits([&]() { return again.connects == 1; }));
	again.send(again.peer, 1, game_packet(301, 1, ENET_PACKET_FLAG_RELIABLE, "hello"));
	ASSERT_TRUE(game.waits([&]() { return enet_list_empty(&again.peer->sentReliableCommands); }));
	game.server->poll();
	game.raws.pop_back();
	EXPECT_EQ(game.log->lines, std::vector<std::string>{ "S:peer_connected(301)" });
	std::vector<Received> got = drain(game.server);
	ASSERT_EQ(got.size(), 1u);
	EXPECT_EQ(got[0].from, 301);
	EXPECT_EQ(got[0].bytes, "hello");
}

// A client leaves during a wait: until poll hands out the departure, what is
// sent to it is dropped quietly (as ENet drops what it had queued for it),
// and no newcomer is connected into its slot; after the poll the newcomer
// connects, and the leaver is unknown.
TEST(EnetWait, ADepartureHeldForPollKeepsThePeerSlot) {
	WaitGame game;
	ASSERT_TRUE(game.start(1, 400));
	RawEnd *leaver = game.raws[0];
	ASSERT_TRUE(game.waits([&]() { return leaver->connects == 1; }));
	game.server->poll();
	ASSERT_TRUE(Seam::knows(game.server.ptr(), 400));
	enet_peer_disconnect(leaver->peer, 0);
	enet_host_flush(leaver->host);
	ASSERT_TRUE(game.waits([&]() { return leaver->disconnects == 1; }));
	ASSERT_EQ(Seam::held(game.server.ptr()), 1);

	RawEnd newcomer;
	ASSERT_TRUE(newcomer.connect_to(server_port(game.server), 401));
	game.raws.push_back(&newcomer);
	{
		ReportCapture capture;
		EXPECT_EQ(send_text(game.server, 400, "too late"), OK);
		EXPECT_TRUE(capture.empty());
	}
	EXPECT_FALSE(game.waits([&]() { return newcomer.connects == 1; }, 20));

	game.server->poll();
	EXPECT_EQ(game.log->lines, (std::vector<std::string>{ "S:peer_connected(400)", "S:peer_disconnected(400)" }));
	EXPECT_FALSE(Seam::knows(game.server.ptr(), 400));
	ASSERT_TRUE(game.waits([&]() { return newcomer.connects == 1; }));
	game.server->poll();
	game.raws.pop_back();
	EXPECT_EQ(game.log->lines.back(), "S:peer_connected(401)");
	{
		ReportCapture capture;
		EXPECT_EQ(send_text(game.server, 400, "unknown"), ERR_INVALID_PARAMETER);
	}
}

// One client's backlog holds back no other: a client queues more than a wait
// holds, then another sends one packet. The next poll hands out the other's
// packet, and no more of the first's than its budget; the polls after it
// hand out the rest of the first's, in order.
TEST(EnetWait, OneClientsBacklogHoldsBackNoOther) {
	const int BACKLOG = 1500;
	WaitGame game;
	ASSERT_TRUE(game.start(2, 500));
	RawEnd *flooder = game.raws[0], *other = game.raws[1];
	ASSERT_TRUE(game.waits([&]() { return flooder->connects == 1 && other->connects == 1; }));
	game.server->poll();
	send_numbered(flooder, 500, 0, 0, BACKLOG);
	ASSERT_TRUE(game.waits([&]() { return Seam::held(game.server.ptr()) == (int)ENet::MAX_HELD_EVENTS; }));
	send_numbered(other, 501, 1, 0, 1);
	ASSERT_TRUE(game.waits([&]() { return enet_list_empty(&other->peer->sentReliableCommands); }));

	game.server->poll();
	std::vector<Received> got = drain(game.server);
	const long first = std::count_if(got.begin(), got.end(), [](const Received &r) { return r.from == 500; });
	EXPECT_EQ(first, (long)ENet::PEER_PACKETS_PER_POLL);
	ASSERT_EQ(got.size(), (size_t)first + 1);
	EXPECT_EQ(got.back().from, 501);
	EXPECT_EQ(got.back().bytes, "1:0");

	std::vector<std::string> texts;
	for (const Received &r : got)
		if (r.from == 500)
			texts.push_back(r.bytes);
	for (int polls = 0; polls < 100 && (int)texts.size() < BACKLOG; polls++) {
		game.waits([]() { return true; }, 1);
		game.server->poll();
		std::vector<Received> more = drain(game.server);
		EXPECT_LE(more.size(), (size_t)ENet::PEER_PACKETS_PER_POLL);
		for (const Received &r : more)
			texts.push_back(r.bytes);
	}
	std::vector<std::string> expected;
	for (int k = 0; k < BACKLOG; k++)
		expected.push_back("0:" + std::to_string(k));
	EXPECT_EQ(texts, expected);
}

// Datagrams larger than ENet reads (from anyone: here a plain UDP socket),
// each before one of a client's packets: each fails the service call that
// read it alone, so one wait and one poll still take every packet.
TEST(EnetWait, DatagramsTooLargeForENetStopNoWait) {
	const int ROUNDS = 20;
	WaitGame game;
	ASSERT_TRUE(game.start(1, 600));
	RawEnd *raw = game.raws[0];
	ASSERT_TRUE(game.waits([&]() { return raw->connects == 1; }));
	game.server->poll();

	ENetSocket udp = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
	ASSERT_NE(udp, ENET_SOCKET_NULL);
	ENetAddress to;
	to.host = 0x0100007f;
	to.port = (uint16_t)server_port(game.server);
	std::string big(ENET_PROTOCOL_MAXIMUM_MTU + 1000, 'x');
	ENetBuffer buffer = { (void *)big.data(), big.size() };
	for (int k = 0; k < ROUNDS; k++) {
		ASSERT_EQ(enet_socket_send(udp, &to, &buffer, 1), (int)big.size());
		send_numbered(raw, 600, 0, k, 1);
	}
	enet_socket_destroy(udp);
	usleep(20000); // every datagram in the server's socket

	game.server->wait(2000);
	game.server->poll();
	std::vector<Received> got = drain(game.server);
	std::vector<std::string> texts, expected;
	for (const Received &r : got)
		texts.push_back(r.bytes);
	for (int k = 0; k < ROUNDS; k++)
		expected.push_back("0:" + std::to_string(k));
	EXPECT_EQ(texts, expected);
}

// A client the server drops itself (here for packets it cannot read)
// acknowledges its disconnection during a wait. Its departure was handed out
// when it was dropped and has nothing left to hand out, so it stops no wait:
// the other client's packets that follow are acknowledged by the waits, and
// the next poll hands out those packets alone.
TEST(EnetWait, ADroppedClientsDepartureStopsNoWait) {
	const int PACKETS = 10;
	WaitGame game;
	ASSERT_TRUE(game.start(2, 700));
	RawEnd *dropped = game.raws[0], *other = game.raws[1];
	ASSERT_TRUE(game.waits([&]() { return dropped->connects == 1 && other->connects == 1; }));
	game.server->poll();

	const uint8_t SHORT[4] = { 1, 2, 3, 4 }; // shorter than a game packet's header
	for (int k = 0; k < (int)ENet::PEER_UNREADABLE_MAX; k++) {
		ENetPacket *packet = enet_packet_create(SHORT, sizeof(SHORT), ENET_PACKET_FLAG_RELIABLE);
		if (enet_peer_send(dropped->peer, 1, packet) != 0)
			enet_packet_destroy(packet);
	}
	enet_host_flush(dropped->host);
	ASSERT_TRUE(game.waits([&]() { return Seam::held(game.server.ptr()) == (int)ENet::PEER_UNREADABLE_MAX; }));
	{
		ReportCapture capture;
		game.server->poll();
	}
	EXPECT_FALSE(Seam::knows(game.server.ptr(), 700));
	ASSERT_TRUE(game.waits([&]() { return dropped->disconnects == 1; }));

	send_numbered(other, 701, 1, 0, PACKETS);
	EXPECT_TRUE(game.waits([&]() { return enet_list_empty(&other->peer->sentReliableCommands); }, 50));
	EXPECT_EQ(Seam::held(game.server.ptr()), PACKETS);

	game.server->poll();
	std::vector<Received> got = drain(game.server);
	std::vector<std::string> texts, expected;
	for (const Received &r : got)
		texts.push_back(r.bytes);
	for (int k = 0; k < PACKETS; k++)
		expected.push_back("1:" + std::to_string(k));
	EXPECT_EQ(texts, expected);
	EXPECT_EQ(std::count(game.log->lines.begin(), game.log->lines.end(), "S:peer_disconnected(700)"), 1);
}
