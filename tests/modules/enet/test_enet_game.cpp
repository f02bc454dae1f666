// An in-process game on loopback: a server and two clients. The signals of
// joining, the routing table of a client's targets, what the states and
// failures report, refusing connections, leaving, and closing the connection
// (and starting another) from inside a signal handler.
#include "tests/modules/enet/enet_helpers.h"

namespace {

typedef NetworkedMultiplayerPeer NMP;
typedef NetworkedMultiplayerENet ENet;

TEST(EnetGame, JoiningEmitsTheSignalsInOrderOnEveryEnd) {
	Game game;
	ASSERT_TRUE(game.start(2));
	std::string a = std::to_string(game.id(0)), b = std::to_string(game.id(1));
	EXPECT_EQ(game.log->of("A"), (std::vector<std::string>{ "A:peer_connected(1)", "A:connection_succeeded()", "A:peer_connected(" + b + ")" }));
	EXPECT_EQ(game.log->of("B"), (std::vector<std::string>{ "B:peer_connected(1)", "B:connection_succeeded()", "B:peer_connected(" + a + ")" }));
	EXPECT_EQ(game.log->of("S"), (std::vector<std::string>{ "S:peer_connected(" + a + ")", "S:peer_connected(" + b + ")" }));

	EXPECT_TRUE(game.server->is_server());
	EXPECT_FALSE(game.clients[0]->is_server());
	EXPECT_EQ(game.server->get_unique_id(), 1);
	for (int i = 0; i < 2; i++) {
		EXPECT_GE(game.id(i), 2);
		EXPECT_EQ(game.clients[i]->get_connection_status(), NMP::CONNECTION_CONNECTED);
	}
	EXPECT_NE(game.id(0), game.id(1));
}

/* Client A sends one packet with each target; a reliable broadcast from A
 * after it is a fence: once it is everywhere, the row's packet has been
 * everywhere it will go. */
TEST(EnetGame, ClientTargetsRouteThroughTheServer) {
	Game game;
	ASSERT_TRUE(game.start(2));
	int a = game.id(0), b = game.id(1);
	struct Row {
		int target;
		bool on_server, on_b;
	} rows[] = {
		{ 0, true, true },
		{ -b, true, false },
		{ -1, false, true },
		{ b, false, true },
		{ 1, true, false },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.target);
		ASSERT_EQ(send_text(game.clients[0], row.target, "row"), OK);
		ASSERT_EQ(send_text(game.clients[0], 0, "fence"), OK);
		std::vector<Received> s, rb, ra;
		auto fenced = [](const std::vector<Received> &p_got) {
			return !p_got.empty() && p_got.back().bytes == "fence";
		};
		ASSERT_TRUE(pump(game.all(), {}, [&]() {
			for (const Received &r : drain(game.server))
				s.push_back(r);
			for (const Received &r : drain(game.clients[1]))
				rb.push_back(r);
			for (const Received &r : drain(game.clients[0]))
				ra.push_back(r);
			return fenced(s) && fenced(rb);
		}));
		EXPECT_EQ(s.size(), row.on_server ? 2u : 1u);
		EXPECT_EQ(rb.size(), row.on_b ? 2u : 1u);
		EXPECT_TRUE(ra.empty()); // never back to the sender
		for (const std::vector<Received> *got : { &s, &rb })
			for (const Received &r : *got)
				EXPECT_EQ(r.from, a); // the relay keeps the sender's id
		if (row.on_server) {
			EXPECT_EQ(s.front().bytes, "row");
		}
		if (row.on_b) {
			EXPECT_EQ(rb.front().bytes, "row");
		}
	}
}

TEST(EnetGame, ServerTargetsAndEmptyPayloads) {
	Game game;
	ASSERT_TRUE(game.start(2));
	int a = game.id(0), b = game.id(1);
	// 0 both, -a only b, a only a; an empty payload arrives as size 0.
	ASSERT_EQ(send_text(game.server, 0, ""), OK);
	ASSERT_EQ(send_text(game.server, -a, "not a"), OK);
	ASSERT_EQ(send_text(game.server, a, "to a"), OK);
	ASSERT_EQ(send_text(game.server, b, "end"), OK);
	ASSERT_EQ(send_text(game.server, a, "end"), OK);
	std::vector<Received> ra, rb;
	ASSERT_TRUE(pump(game.all(), {}, [&]() {
		for (const Received &r : drain(game.clients[0]))
			ra.push_back(r);
		for (const Received &r : drain(game.clients[1]))
			rb.push_back(r);
		return !ra.empty() && ra.back().bytes == "end" && !rb.empty() && rb.back().bytes == "end";
	}));
	ASSERT_EQ(ra.size(), 3u);
	EXPECT_EQ(ra[0].bytes, "");
	EXPECT_EQ(ra[1].bytes, "to a");
	ASSERT_EQ(rb.size(), 3u);
	EXPECT_EQ(rb[0].bytes, "");
	EXPECT_EQ(rb[1].bytes, "not a");
	for (const std::vector<Received> *got : { &ra, &rb })
		for (const Received &r : *got)
			EXPECT_EQ(r.from, 1);

	// A server cannot target itself, in either form.
	ReportCapture reports;
	EXPECT_EQ(send_text(game.server, 1, "x"), ERR_INVALID_PARAMETER);
	EXPECT_EQ(send_text(game.server, -1, "x"), ERR_INVALID_PARAMETER);
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Method/Function Failed, returning: ERR_INVALID_PARAMETER", "Method/Function Failed, returning: ERR_INVALID_PARAMETER" }));
}

TEST(EnetGame, IdleAndMisusedPeersReportTheirFaults) {
	Ref<ENet> peer = memnew(ENet);
	ReportCapture reports;
	uint8_t byte = 0;
	const uint8_t *data;
	int size;
	IP_Address v6("::1");

	EXPECT_EQ(peer->get_connection_status(), NMP::CONNECTION_DISCONNECTED);
	EXPECT_EQ(peer->put_packet(&byte, 1), ERR_UNCONFIGURED);
	peer->poll();
	EXPECT_EQ(peer->get_packet(&data, size), ERR_UNAVAILABLE);
	EXPECT_EQ(peer->get_packet_peer(), 1);
	EXPECT_FALSE(peer->is_server());
	EXPECT_EQ(peer->get_unique_id(), 0);
	EXPECT_EQ(peer->create_client(v6, 1234), ERR_INVALID_PARAMETER);
	peer->set_bind_ip(v6);
	EXPECT_EQ(peer->get_max_packet_size(), 16777216);
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{
	                                   "Condition ' !active ' is true. returned: ERR_UNCONFIGURED",
	                                   "Condition ' !active ' is true.",
	                                   "Condition ' incoming_packets.size()==0 ' is true. returned: ERR_UNAVAILABLE",
	                                   "Condition ' !active ' is true. returned: 1",
	                                   "Condition ' !active ' is true. returned: false",
	                                   "Condition ' !active ' is true. returned: 0",
	                                   "Condition ' p_ip.type != IP_Address::TYPE_IPV4 ' is true. returned: ERR_INVALID_PARAMETER",
	                                   "Condition ' p_ip.type != IP_Address::TYPE_IPV4 ' is true.",
	                           }));
	reports.clear();

	// A client still connecting (to a port where nobody answers).
	RawEnd silent;
	ASSERT_TRUE(silent.listen());
	int port = silent.port();
	enet_host_destroy(silent.host);
	silent.host = nullptr;
	ASSERT_EQ(peer->create_client(loopback(), port), OK);
	EXPECT_EQ(peer->get_connection_status(), NMP::CONNECTION_CONNECTING);
	EXPECT_EQ(peer->create_client(loopback(), port), ERR_ALREADY_IN_USE);
	EXPECT_EQ(peer->create_server(0), ERR_ALREADY_IN_USE);
	EXPECT_EQ(peer->put_packet(&byte, 1), ERR_UNCONFIGURED);
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{
	                                   "Condition ' active ' is true. returned: ERR_ALREADY_IN_USE",
	                                   "Condition ' active ' is true. returned: ERR_ALREADY_IN_USE",
	                                   "Condition ' connection_status!=CONNECTION_CONNECTED ' is true. returned: ERR_UNCONFIGURED",
	                           }));
	int id = peer->get_unique_id();
	EXPECT_GE(id, 2);
	peer->close_connection();
	peer->close_connection(); // harmless
	EXPECT_EQ(peer->get_connection_status(), NMP::CONNECTION_DISCONNECTED);

	// A server's payload limit: the 12-byte header and the payload fit 16 MiB.
	Game game;
	ASSERT_TRUE(game.start(1));
	reports.clear();
	std::vector<uint8_t> big(ENet::MAX_PAYLOAD_SIZE + 1);
	game.server->set_target_peer(0);
	EXPECT_EQ(game.server->put_packet(big.data(), (int)big.size()), ERR_INVALID_PARAMETER);
	EXPECT_EQ(game.server->put_packet(big.data(), -1), ERR_INVALID_PARAMETER);
	EXPECT_EQ(reports.texts(), (std::vector<std::string>(2, "Condition ' p_buffer_size < 0 || p_buffer_size > MAX_PAYLOAD_SIZE ' is true. returned: ERR_INVALID_PARAMETER")));
}

TEST(EnetGame, AFragmentedMebibyteArrivesWhole) {
	Game game;
	ASSERT_TRUE(game.start(1));
	std::string big(1 << 20, 'x');
	for (size_t i = 0; i < big.size(); i++)
		big[i] = (char)(i * 131 >> 3);
	ASSERT_EQ(send_text(game.clients[0], 1, big), OK);
	std::vector<Received> got;
	ASSERT_TRUE(pump(game.all(), {}, [&]() {
		for (const Received &r : drain(game.server))
			got.push_back(r);
		return !got.empty();
	}));
	EXPECT_TRUE(got[0].bytes == big);
}

TEST(EnetGame, LeavingIsAnnouncedAndTargetsToTheLeaverFail) {
	Game game;
	ASSERT_TRUE(game.start(2));
	int a = game.id(0), b = game.id(1);
	game.clients[1]->close_connection();
	ASSERT_TRUE(pump(game.all(), {}, [&]() {
		return game.log->has("A:peer_disconnected(" + std::to_string(b) + ")") && game.log->has("S:peer_disconnected(" + std::to_string(b) + ")");
	}));
	ReportCapture reports;
	EXPECT_EQ(send_text(game.clients[0], b, "gone"), ERR_INVALID_PARAMETER);
	EXPECT_EQ(send_text(game.server, b, "gone"), ERR_INVALID_PARAMETER);
	EXPECT_EQ(reports.count(), 2u);
	// The setting stays: the server still sends to a with it changed back.
	EXPECT_EQ(send_text(game.server, a, "here"), OK);

	// The server goes away: the client says so once and is idle again.
	game.server->close_connection();
	ASSERT_TRUE(pump({ game.clients[0].ptr() }, {}, [&]() {
		return game.clients[0]->get_connection_status() == NMP::CONNECTION_DISCONNECTED;
	}));
	std::vector<std::string> a_lines = game.log->of("A");
	EXPECT_EQ(std::count(a_lines.begin(), a_lines.end(), "A:server_disconnected()"), 1);
	reports.clear();
	EXPECT_EQ(game.clients[0]->get_packet_peer(), 1);
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' !active ' is true. returned: 1" }));
}

TEST(EnetGame, ARefusingServerResetsNewcomersWithoutSignals) {
	Game game;
	ASSERT_TRUE(game.start(1));
	game.server->set_refuse_new_connections(true);
	EXPECT_TRUE(game.server->is_refusing_new_connections());
	Ref<ENet> late = memnew(ENet);
	ASSERT_EQ(late->create_client(loopback(), server_port(game.server)), OK);
	size_t before = game.log->lines.size();
	std::vector<NetworkedMultiplayerENet *> peers = game.all();
	peers.push_back(late.ptr());
	pump(peers, {}, nullptr, 400);
	EXPECT_EQ(game.log->lines.size(), before);
	EXPECT_EQ(game.server->get_available_packet_count(), 0);
	late->close_connection();
}

/* What sets off the signal a handler acts on in the tests below. */
enum Trigger {
	JOIN, // one more client joins, labelled after those at the start
	A_LEAVES,
	SERVER_LEAVES
};

bool trigger(Game &r_game, Trigger p_trigger, int p_clients) {
	switch (p_trigger) {
		case JOIN: {
			Ref<ENet> c = memnew(ENet);
			std::string label(1, (char)('A' + p_clients));
			r_game.log->watch(c.ptr(), label.c_str());
			r_game.clients.push_back(c);
			return c->create_client(loopback(), server_port(r_game.server)) == OK;
		}
		case A_LEAVES:
			r_game.clients[0]->close_connection();
			return true;
		case SERVER_LEAVES:
			r_game.server->close_connection();
			return true;
	}
	return false;
}

/* A handler that closes the connection: poll finishes the event at hand and
 * stops; nothing the close freed is touched again (the suite runs under
 * ASan), and the peer can start a new game afterwards. */
TEST(EnetGame, SignalHandlersMayCloseTheConnection) {
	struct Row {
		const char *act; // the closing end and the signal it closes on
		int clients;
		Trigger trigger;
	} rows[] = {
		{ "A:peer_connected", 0, JOIN },
		{ "A:connection_succeeded", 0, JOIN },
		{ "S:peer_connected", 1, JOIN },
		{ "S:peer_disconnected", 2, A_LEAVES },
		{ "B:peer_disconnected", 2, A_LEAVES },
		{ "A:server_disconnected", 1, SERVER_LEAVES },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.act);
		Game game;
		ASSERT_TRUE(game.start(row.clients));
		game.log->act_on = row.act;
		Ref<ENet> closer;
		game.log->action = [&]() { closer->close_connection(); };
		ASSERT_TRUE(trigger(game, row.trigger, row.clients));
		closer = row.act[0] == 'S' ? game.server : game.clients[row.act[0] - 'A'];
		EXPECT_TRUE(pump(game.all(), {}, [&]() { return closer->get_connection_status() == NMP::CONNECTION_DISCONNECTED; }));
		bool seen = false;
		for (const std::string &line : game.log->lines)
			seen |= line.compare(0, strlen(row.act), row.act) == 0;
		EXPECT_TRUE(seen);
		EXPECT_EQ(closer->get_available_packet_count(), 0);
		game.log->action = nullptr;
		EXPECT_EQ(closer->create_server(0), OK);
		closer->close_connection();
	}
}

/* A handler that closes the connection and starts another, a server serving
 * again or a client connecting to another server: the rest of the event
 * leaves the new connection alone (no signal of the old one is emitted from
 * it, nothing of it is closed or freed), and the new one comes up. */
TEST(EnetGame, SignalHandlersMayCloseTheConnectionAndStartAnother) {
	struct Row {
		const char *act; // the restarting end and the signal it restarts on
		int clients;
		Trigger trigger;
	} rows[] = {
		{ "S:peer_connected", 1, JOIN },
		{ "S:peer_disconnected", 2, A_LEAVES },
		{ "A:peer_connected", 0, JOIN }, // before its connection_succeeded
		{ "A:server_disconnected", 1, SERVER_LEAVES },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.act);
		Ref<ENet> other = memnew(ENet);
		other->set_bind_ip(loopback());
		ASSERT_EQ(other->create_server(0), OK);
		Game game;
		ASSERT_TRUE(game.start(row.clients));
		Ref<ENet> restarter;
		bool restarted = false;
		game.log->act_on = row.act;
		game.log->action = [&]() {
			if (restarted)
				return;
			restarted = true;
			restarter->close_connection();
			if (row.act[0] == 'S') {
				restarter->set_bind_ip(loopback());
				EXPECT_EQ(restarter->create_server(0), OK);
			} else {
				EXPECT_EQ(restarter->create_client(loopback(), server_port(other)), OK);
			}
		};
		ASSERT_TRUE(trigger(game, row.trigger, row.clients));
		restarter = row.act[0] == 'S' ? game.server : game.clients[0];
		std::vector<ENet *> peers = game.all();
		peers.push_back(other.ptr());
		EXPECT_TRUE(pump(peers, {}, [&]() { return restarted && restarter->get_connection_status() == NMP::CONNECTION_CONNECTED; }));
		pump(peers, {}, nullptr, 200);
		EXPECT_EQ(restarter->get_connection_status(), NMP::CONNECTION_CONNECTED);
		if (row.act[0] == 'A') {
			// One success for each connection that was made, none for the one closed before it was.
			std::vector<std::string> a = game.log->of("A");
			EXPECT_EQ(std::count(a.begin(), a.end(), "A:connection_succeeded()"), row.clients + 1);
		}
		game.log->action = nullptr;
		other->close_connection();
	}
}

/* A handler of peer_disconnected that polls, as one waiting there for the
 * next player would: a client that joins meanwhile takes the slot the
 * departed one left (the server has one) and keeps its record once the
 * handler returns: what it sends arrives, and its departure is told. */
TEST(EnetGame, AClientThatJoinsInsideADepartureKeepsItsRecord) {
	Ref<ENet> server = memnew(ENet);
	server->set_bind_ip(loopback());
	ASSERT_EQ(server->create_server(0, 1), OK);
	SignalLog *log = memnew(SignalLog);
	log->watch(server.ptr(), "S");
	Ref<ENet> a = memnew(ENet);
	Ref<ENet> b = memnew(ENet);
	ASSERT_EQ(a->create_client(loopback(), server_port(server)), OK);
	EXPECT_TRUE(pump({ server.ptr(), a.ptr() }, {}, [&]() { return log->lines.size() == 1; }));
	std::string b_id;
	log->act_on = "S:peer_disconnected";
	log->action = [&]() {
		if (!b_id.empty())
			return;
		ASSERT_EQ(b->create_client(loopback(), server_port(server)), OK);
		b_id = std::to_string(b->get_unique_id());
		EXPECT_TRUE(pump({ server.ptr(), b.ptr() }, {}, [&]() { return log->has("S:peer_connected(" + b_id + ")"); }));
	};
	a->close_connection();
	EXPECT_TRUE(pump({ server.ptr(), b.ptr() }, {}, [&]() { return !b_id.empty(); }));
	log->action = nullptr;

	ASSERT_EQ(send_text(b, 1, "after"), OK);
	EXPECT_TRUE(pump({ server.ptr(), b.ptr() }, {}, [&]() { return server->get_available_packet_count() > 0; }));
	std::vector<Received> got = drain(server);
	ASSERT_EQ(got.size(), 1u);
	EXPECT_EQ(std::to_string(got[0].from), b_id);
	b->close_connection();
	EXPECT_TRUE(pump({ server.ptr() }, {}, [&]() { return log->has("S:peer_disconnected(" + b_id + ")"); }));
	server->close_connection();
	memdelete(log);
}

/* A handler of peer_connected that polls while the new client leaves again:
 * the client that was there hears of the newcomer at most as having left,
 * and keeps no record of it. */
TEST(EnetGame, AClientThatLeavesInsideItsArrivalIsAnnouncedToNoOne) {
	Game game;
	ASSERT_TRUE(game.start(1));
	Ref<ENet> b = memnew(ENet);
	std::string b_left;
	game.log->act_on = "S:peer_connected";
	game.log->action = [&]() {
		if (!b_left.empty())
			return;
		b_left = "S:peer_disconnected(" + std::to_string(b->get_unique_id()) + ")";
		b->close_connection();
		EXPECT_TRUE(pump({ game.server.ptr() }, {}, [&]() { return game.log->has(b_left); }));
	};
	ASSERT_EQ(b->create_client(loopback(), server_port(game.server)), OK);
	const int b_id = b->get_unique_id();
	std::vector<ENet *> peers = game.all();
	peers.push_back(b.ptr());
	EXPECT_TRUE(pump(peers, {}, [&]() { return !b_left.empty() && game.log->has(b_left); }));
	game.log->action = nullptr;
	pump(game.all(), {}, nullptr, 300); // what the server sent about it has arrived
	ReportCapture capture;
	EXPECT_EQ(send_text(game.clients[0], b_id, "to the one that left"), ERR_INVALID_PARAMETER);
	std::vector<std::string> a = game.log->of("A");
	EXPECT_EQ(std::count(a.begin(), a.end(), "A:peer_connected(" + std::to_string(b_id) + ")"), 0);
}

} // namespace
