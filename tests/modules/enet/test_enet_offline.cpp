// The server's receive path through the offline seam: the packets no
// well-behaved ENet peer can send (channels above 2, headers naming targets
// at the ends of 32 bits, relays to participants that are gone), each with
// its report, what is queued and what stays alive; and the server's own
// sends, which reach the announced clients alone.
#include <climits>

#include "tests/modules/enet/enet_helpers.h"

namespace {

typedef NetworkedMultiplayerENetSeam Seam;

struct Offline {
	Ref<NetworkedMultiplayerENet> server = memnew(NetworkedMultiplayerENet);
	ENetPeer *a = nullptr, *b = nullptr, *stranger = nullptr;

	bool start() {
		if (Seam::serve_offline(server.ptr(), 4) != OK)
			return false;
		a = Seam::open_peer(server.ptr());
		b = Seam::open_peer(server.ptr());
		stranger = Seam::open_peer(server.ptr()); // connected to ENet, never announced
		if (!a || !b || !stranger)
			return false;
		Seam::connect(server.ptr(), a, 100);
		Seam::connect(server.ptr(), b, 200);
		return Seam::peer_of(server.ptr(), 100) == a && Seam::peer_of(server.ptr(), 200) == b;
	}
	void receive(ENetPeer *p_from, uint8_t p_channel, const std::string &p_bytes) {
		Seam::receive(server.ptr(), p_from, p_channel, (const uint8_t *)p_bytes.data(), p_bytes.size());
	}
	/* The ENet commands queued to p_peer: what the server relayed or announced. */
	static size_t queued(ENetPeer *p_peer) {
		size_t n = 0;
		for (ENetListIterator it = enet_list_begin(&p_peer->outgoingCommands); it != enet_list_end(&p_peer->outgoingCommands); it = enet_list_next(it))
			n++;
		return n;
	}
};

/* A relay check that refuses the payloads that begin with "junk". */
bool refuse_junk(void *p_checked, const uint8_t *p_payload, int p_size) {
	(*static_cast<int *>(p_checked))++;
	return !(p_size >= 4 && memcmp(p_payload, "junk", 4) == 0);
}

TEST(EnetOffline, HostileHeadersAndChannels) {
	Offline o;
	ASSERT_TRUE(o.start());
	int checked = 0;
	o.server->set_relay_check(refuse_junk, &checked);
	struct Row {
		const char *what;
		ENetPeer *Offline::*from;
		uint8_t channel;
		std::string bytes;
		std::vector<std::string> reports;
		int queued_on_server;
		size_t relayed_to_b;
	} rows[] = {
		{ "channel 3", &Offline::a, 3, game_packet(100, 0, 1, "x"), { "Condition ' true ' is true. Continuing..:" }, 0, 0 },
		{ "no id record", &Offline::stranger, 1, game_packet(100, 0, 1, "x"), { "Condition ' !id ' is true. Continuing..:" }, 0, 0 },
		{ "target gone", &Offline::a, 1, game_packet(100, 300, 1, "x"), { "Condition ' !peer_map.has(target) ' is true. Continuing..:" }, 0, 0 },
		{ "target INT_MIN", &Offline::a, 2, game_packet(100, INT_MIN, 2, "x"), {}, 1, 1 },
		{ "target INT_MAX", &Offline::a, 1, game_packet(100, INT_MAX, 1, "x"), { "Condition ' !peer_map.has(target) ' is true. Continuing..:" }, 0, 0 },
		{ "everyone but b", &Offline::a, 1, game_packet(100, -200, 1, "x"), {}, 1, 0 },
		{ "everyone but the server", &Offline::a, 1, game_packet(100, -1, 1, "x"), {}, 0, 1 },
		{ "to b itself", &Offline::a, 1, game_packet(100, 200, 1, "x"), {}, 0, 1 },
		{ "header only", &Offline::b, 1, game_packet(200, 1, 0, ""), {}, 1, 0 },
		// What the relay check refuses is not passed on; the server keeps
		// what it is among the receivers of.
		{ "junk to everyone", &Offline::a, 1, game_packet(100, 0, 1, "junk"), {}, 1, 0 },
		{ "junk to all but a stranger", &Offline::a, 1, game_packet(100, -300, 1, "junk"), {}, 1, 0 },
		{ "junk to all but the server", &Offline::a, 1, game_packet(100, -1, 1, "junk"), { "Condition ' !readable ' is true. Continuing..:" }, 0, 0 },
		{ "junk to b", &Offline::a, 1, game_packet(100, 200, 1, "junk"), { "Condition ' !readable ' is true. Continuing..:" }, 0, 0 },
		{ "junk to the server", &Offline::a, 1, game_packet(100, 1, 1, "junk"), {}, 1, 0 },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		ReportCapture reports;
		size_t before = Offline::queued(o.b);
		o.receive(o.*row.from, row.channel, row.bytes);
		EXPECT_EQ(reports.texts(), row.reports);
		EXPECT_EQ(o.server->get_available_packet_count(), row.queued_on_server);
		EXPECT_EQ(Offline::queued(o.b) - before, row.relayed_to_b);
		drain(o.server);
	}
	EXPECT_EQ(checked, 8) << "only what would be relayed is checked";
	o.server->release_relay_check(&checked);
	size_t before = Offline::queued(o.b);
	o.receive(o.a, 1, game_packet(100, 200, 1, "junk"));
	EXPECT_EQ(checked, 8);
	EXPECT_EQ(Offline::queued(o.b) - before, 1u) << "with no check, everything is relayed";
}

// The server's own sends reach the announced clients alone: a connection
// ENet completed that poll has not announced (as a wait leaves one) is sent
// nothing, broadcast or not.
TEST(EnetOffline, ServerSendsReachOnlyAnnouncedClients) {
	Offline o;
	ASSERT_TRUE(o.start());
	struct Row {
		int target;
		size_t to_a, to_b;
	} rows[] = {
		{ 0, 1, 1 },
		{ -100, 0, 1 },
		{ -200, 1, 0 },
		{ 200, 0, 1 },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.target);
		size_t a = Offline::queued(o.a), b = Offline::queued(o.b), stranger = Offline::queued(o.stranger);
		ReportCapture reports;
		EXPECT_EQ(send_text(o.server, row.target, "to all"), OK);
		EXPECT_TRUE(reports.empty());
		EXPECT_EQ(Offline::queued(o.a) - a, row.to_a);
		EXPECT_EQ(Offline::queued(o.b) - b, row.to_b);
		EXPECT_EQ(Offline::queued(o.stranger), stranger);
	}
}

TEST(EnetOffline, DisconnectsAndCloseReleaseEverything) {
	Offline o;
	ASSERT_TRUE(o.start());
	// Queued and current packets, then b and an unannounced peer leave.
	o.receive(o.a, 1, game_packet(100, 1, 1, "one"));
	o.receive(o.a, 1, game_packet(100, 0, 1, "two"));
	const uint8_t *data;
	int size;
	ASSERT_EQ(o.server->get_packet(&data, size), OK);
	EXPECT_EQ(std::string((const char *)data, size), "one");
	size_t before = Offline::queued(o.a);
	Seam::disconnect(o.server.ptr(), o.b);
	Seam::disconnect(o.server.ptr(), o.stranger); // no record: nothing happens
	EXPECT_EQ(Offline::queued(o.a) - before, 1u); // a hears that 200 left
	EXPECT_EQ(Seam::peer_of(o.server.ptr(), 200), nullptr);
	// A new connection may take the id that left.
	ENetPeer *again = Seam::open_peer(o.server.ptr());
	ASSERT_TRUE(again);
	Seam::connect(o.server.ptr(), again, 200);
	EXPECT_EQ(Seam::peer_of(o.server.ptr(), 200), again);
	EXPECT_EQ(o.server->get_available_packet_count(), 1);
	o.server->close_connection(); // LeakSanitizer: the queue, the current packet and the records go
	EXPECT_EQ(o.server->get_available_packet_count(), 0);
}

} // namespace
