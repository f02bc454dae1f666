// A scene tree serving over ENet under load, against raw libenet clients that
// speak the remote-call packets: a backlog larger than a frame may take is
// drained over several frames while the tree's frames keep their process
// pass, every call answered in order; and a client flooding bad packets gets
// the first reports of the second and then a count, while an honest client
// on the same frames is answered and the server's own faults still show.
#include "tests/modules/enet/enet_helpers.h"

#include "core/message_queue.h"
#include "scene/main/node.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/scene_tree_network_seam.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "tests/support/peer_process.h"
#include "tests/support/software_servers.h"
#include "tests/support/test_os.h"

namespace {

typedef NetworkedMultiplayerENet ENet;

/* The game server's node: ping(x) answers pong(x + 1) to every peer; it
 * counts its pings and its process passes. */
class PingNode : public Node {
	OBJ_TYPE(PingNode, Node);

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method("ping", &PingNode::ping);
	}
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_PROCESS)
			processed++;
	}

public:
	int pings = 0;
	int processed = 0;

	void ping(int p_x) {
		pings++;
		rpc("pong", p_x + 1);
	}
	PingNode() { rpc_config("ping", RPC_MODE_REMOTE); }
};

/* A raw client of the game: sends pings to /root/Main without flushing each,
 * confirms the paths the server teaches it and keeps the pongs it gets. */
struct PingClient {
	RawEnd raw;
	uint32_t id = 0;
	std::vector<int> pongs;

	void queue(const std::string &p_payload) {
		std::string bytes = game_packet(id, 1, ENET_PACKET_FLAG_RELIABLE, p_payload);
		ENetPacket *packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
		if (enet_peer_send(raw.peer, 1, packet) != 0)
			enet_packet_destroy(packet);
	}
	void ping(int p_x) { queue(inline_call_packet("ping", p_x, "/root/Main")); }
	void flush() { enet_host_flush(raw.host); }

	void service() {
		raw.service();
		for (const RawEnd::Got &g : raw.got) {
			if (g.channel == 0 || g.bytes.size() < NetworkedMultiplayerENet::HEADER_SIZE)
				continue; // the server's add-peer and remove-peer messages
			const std::string p = g.bytes.substr(NetworkedMultiplayerENet::HEADER_SIZE);
			if (p.size() >= 6 && p[0] == SceneTree::NETWORK_COMMAND_SIMPLIFY_PATH) {
				queue(std::string(1, (char)SceneTree::NETWORK_COMMAND_CONFIRM_PATH) + p.substr(5));
				flush();
			} else if (p.size() > 5 && p[0] == SceneTree::NETWORK_COMMAND_CALL && p.compare(5, 5, std::string("pong\0", 5)) == 0 && p.size() >= 19) {
				pongs.push_back((int)decode_uint32((const uint8_t *)&p[15]));
			}
		}
		raw.got.clear();
	}
};

class SceneTreeEnetLoad : public testing::Test {
protected:
	SoftwareServers servers; // the tree's root viewport makes server objects
	MessageQueue *own_queue = nullptr;
	SceneTree *tree = nullptr;
	PingNode *main = nullptr;
	Ref<ENet> server;

	void SetUp() override {
		if (!MessageQueue::get_singleton())
			own_queue = memnew(MessageQueue);
		register_scene_types();
		ObjectTypeDB::register_type<PingNode>();
		tree = memnew(SceneTree);
		tree->init();
		main = memnew(PingNode);
		main->set_name("Main");
		tree->get_root()->add_child(main);
		main->set_process(true);
		server = Ref<ENet>(memnew(ENet));
		server->set_bind_ip(loopback());
		ASSERT_EQ(server->create_server(0, 16), OK);
		tree->set_network_peer(server);
	}
	void TearDown() override {
		tree->set_network_peer(Ref<NetworkedMultiplayerPeer>());
		tree->finish();
		memdelete(tree);
		server->close_connection();
		server.unref();
		MessageQueue::get_singleton()->flush();
		if (own_queue)
			memdelete(own_queue);
		unregister_scene_types();
	}

	/* Connects a raw client with id p_id; false when it is not known in time. */
	bool join(PingClient &r_client, uint32_t p_id) {
		r_client.id = p_id;
		if (!r_client.raw.connect_to(server_port(server), p_id))
			return false;
		return frames({ &r_client }, [&]() { return NetworkedMultiplayerENetSeam::knows(server.ptr(), (int)p_id); });
	}

	/* Whole frames of the tree (network poll and process pass), the clients
	 * serviced between them, until p_done holds or p_ms milliseconds pass. */
	int frame_count = 0;
	bool frames(const std::vector<PingClient *> &p_clients, const std::function<bool()> &p_done, int p_ms = 15000) {
		auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(p_ms);
		while (true) {
			tree->idle(1.0f / 60);
			frame_count++;
			for (PingClient *c : p_clients)
				c->service();
			if (p_done())
				return true;
			if (std::chrono::steady_clock::now() > deadline)
				return false;
			usleep(1000);
		}
	}
};

struct ClockReset {
	~ClockReset() { test_os()->reset_ticks_usec(); }
};

} // namespace

// Eight clients queue 400 pings each at once: more than one poll takes. The
// backlog is drained over several frames, no frame taking more than the
// budget, each frame with its process pass; every client gets the pongs of
// all its pings, in the order it sent them.
TEST_F(SceneTreeEnetLoad, BacklogIsDrainedOverFramesInOrder) {
	const int CLIENTS = 8, PINGS = 400;
	std::vector<PingClient> clients(CLIENTS);
	std::vector<PingClient *> all;
	for (int c = 0; c < CLIENTS; c++) {
		ASSERT_TRUE(join(clients[c], 100 + c));
		all.push_back(&clients[c]);
	}
	for (int c = 0; c < CLIENTS; c++) {
		for (int i = 0; i < PINGS; i++)
			clients[c].ping(c * 100000 + i);
		clients[c].flush();
	}

	int most_in_a_frame = 0, frames_with_pings = 0;
	int before = main->pings;
	main->processed = 0;
	frame_count = 0;
	bool answered = frames(all, [&]() {
		int got = main->pings - before;
		before = main->pings;
		most_in_a_frame = std::max(most_in_a_frame, got);
		frames_with_pings += got > 0;
		for (PingClient &c : clients)
			if (c.pongs.size() < (size_t)(CLIENTS * PINGS))
				return false;
		return true;
	});
	ASSERT_TRUE(answered) << main->pings << " pings answered";
	EXPECT_EQ(main->pings, CLIENTS * PINGS);
	EXPECT_LE(most_in_a_frame, (int)ENet::MAX_EVENTS_PER_POLL);
	EXPECT_GE(frames_with_pings, (CLIENTS * PINGS + ENet::MAX_EVENTS_PER_POLL - 1) / ENet::MAX_EVENTS_PER_POLL);
	EXPECT_EQ(main->processed, frame_count);
	for (int c = 0; c < CLIENTS; c++) {
		SCOPED_TRACE(c);
		std::vector<int> own;
		for (int x : clients[c].pongs)
			if ((x - 1) / 100000 == c)
				own.push_back(x - 1 - c * 100000);
		std::vector<int> expected(PINGS);
		for (int i = 0; i < PINGS; i++)
			expected[i] = i;
		EXPECT_EQ(own, expected);
	}
}

// A client sends a flood of bad packets within one second (the clock stands
// still), then a good ping; an honest client pings on the same frames. The
// first reports of the second are printed, the rest counted in one warning
// once the second is over; both clients are answered; a fault of the
// server's own, made meanwhile, is reported. A thousand calls of a node the
// server does not have are the caller's mistake; forged packets, which
// cannot be read, stop short of the count that disconnects their sender.
TEST_F(SceneTreeEnetLoad, FloodOfBadPacketsIsReportedWithinABudget) {
	struct Row {
		const char *name;
		std::string bad; // the payload the flood repeats, or a whole game packet
		bool forged_sender; // the header names someone else
		const char *text;
		int flood;
	};
	const Row rows[] = {
		{ "unknown path", inline_call_packet("ping", 1, "/root/Nope"), false, "Condition ' node==__null ' is true.", 1000 },
		{ "forged sender", inline_call_packet("ping", 1, "/root/Main"), true, "Condition ' source!=*id ' is true. Continuing..:", ENet::PEER_UNREADABLE_MAX - 1 },
	};
	ClockReset clock_reset;
	uint64_t now = 1000000000;
	uint32_t next_id = 500;
	for (const Row &r : rows) {
		SCOPED_TRACE(r.name);
		test_os()->set_ticks_usec(now);
		PingClient flooder, honest;
		ASSERT_TRUE(join(flooder, next_id++));
		ASSERT_TRUE(join(honest, next_id++));
		ReportCapture capture;
		for (int i = 0; i < r.flood; i++) {
			if (r.forged_sender) {
				std::string bytes = game_packet(flooder.id + 1000, 1, ENET_PACKET_FLAG_RELIABLE, r.bad);
				ENetPacket *packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
				if (enet_peer_send(flooder.raw.peer, 1, packet) != 0)
					enet_packet_destroy(packet);
			} else {
				flooder.queue(r.bad);
			}
		}
		flooder.ping(7); // after the flood on the same channel: seen last
		flooder.flush();
		honest.ping(41);
		honest.flush();
		auto has = [](const PingClient &c, int x) { return std::find(c.pongs.begin(), c.pongs.end(), x) != c.pongs.end(); };
		ASSERT_TRUE(frames({ &flooder, &honest }, [&]() { return has(flooder, 8) && has(honest, 42); }));

		main->rpc_id(999, "pong", 1); // nobody: the server's own fault
		int printed = 0, faults = 0;
		for (const Report &rep : capture.reports) {
			printed += rep.error == r.text;
			faults += rep.error == "Method/Function Failed.";
		}
		EXPECT_EQ(printed, (int)PeerReportLimiter::REPORTS_PER_SECOND);
		EXPECT_EQ(faults, 1);
		EXPECT_EQ(capture.count(), (size_t)printed + 1) << "no count before the second is over";

		now += PeerReportLimiter::WINDOW_USEC;
		test_os()->set_ticks_usec(now);
		capture.clear();
		tree->idle(1.0f / 60);
		const std::string count = "Reports caused by peer " + std::to_string(flooder.id) + ": " + std::to_string(r.flood - PeerReportLimiter::REPORTS_PER_SECOND) + " more suppressed in the last second.";
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().error, count);
		EXPECT_EQ(capture.last().type, ERR_HANDLER_WARNING);
		now += PeerReportLimiter::WINDOW_USEC;
	}
}

namespace {

/* The junk peer's script: under TARVO_SOURCE_DIR (as CTest runs the tests),
 * or in a folder above the one the test runs in. */
std::string junk_peer_script() {
	const std::string script = "/tests/support/enet_junk_peer.py";
	const char *env = getenv("TARVO_SOURCE_DIR");
	if (env && *env)
		return env + script;
	std::string dir = ".";
	for (int i = 0; i < 6 && access((dir + script).c_str(), R_OK) != 0; i++)
		dir += "/..";
	return dir + script;
}

/* The number after p_word at the start of one of p_lines, -1 when none has it. */
int count_after(const std::vector<std::string> &p_lines, const std::string &p_word) {
	for (const std::string &line : p_lines)
		if (line.rfind(p_word + " ", 0) == 0)
			return std::stoi(line.substr(p_word.size() + 1));
	return -1;
}

} // namespace

// Junk from connected clients: a dozen Python peers connect as ENet clients
// do, then send reliable commands of random bytes (150 a second each, for two
// seconds, on after they are dropped), beside two honest clients pinging
// every few frames. Each junk peer is disconnected with one report once
// PEER_UNREADABLE_MAX of its packets within a second could not be read; what
// they caused besides stays within the bound of all peers' reports; the
// honest clients stay connected and are answered every ping, in order.
TEST_F(SceneTreeEnetLoad, ClientsSendingJunkAreDisconnectedAndTheOthersServed) {
	const int JUNK = 12;
	const uint32_t FIRST_JUNK = 100000;
	PingClient a, b;
	ASSERT_TRUE(join(a, 700));
	ASSERT_TRUE(join(b, 701));
	ReportCapture capture;
	PeerOptions options;
	options.limit_seconds = 30;
	PeerProcess junk({ "python3", junk_peer_script(), std::to_string(server_port(server)), std::to_string(JUNK), "150", "2", std::to_string(FIRST_JUNK) }, options);
	ASSERT_TRUE(junk.started());

	// Pings of a are even, b's odd; the node answers every peer.
	int sent = 0;
	const auto junk_over = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
	frames({ &a, &b }, [&]() {
		if (frame_count % 4 == 0) {
			a.ping(2 * sent);
			b.ping(2 * sent + 1);
			a.flush();
			b.flush();
			sent++;
		}
		return std::chrono::steady_clock::now() > junk_over;
	});
	const PeerResult &run = junk.finish();
	const std::vector<std::string> said = run.lines();
	EXPECT_EQ(count_after(said, "connected"), JUNK) << run.out << run.err;
	EXPECT_EQ(count_after(said, "disconnected"), JUNK);

	auto own = [](const PingClient &p_client, int p_parity) {
		std::vector<int> xs;
		for (int x : p_client.pongs)
			if ((x - 1) % 2 == p_parity)
				xs.push_back((x - 1) / 2);
		return xs;
	};
	ASSERT_TRUE(frames(
	        { &a, &b }, [&]() { return (int)own(a, 0).size() == sent && (int)own(b, 1).size() == sent; }, 5000));
	std::vector<int> expected(sent);
	for (int i = 0; i < sent; i++)
		expected[i] = i;
	EXPECT_EQ(own(a, 0), expected);
	EXPECT_EQ(own(b, 1), expected);
	EXPECT_TRUE(NetworkedMultiplayerENetSeam::knows(server.ptr(), 700));
	EXPECT_TRUE(NetworkedMultiplayerENetSeam::knows(server.ptr(), 701));

	int dropped = 0, others = 0;
	for (const Report &r : capture.reports) {
		if (r.error.find(" disconnected: " + std::to_string(ENet::PEER_UNREADABLE_MAX) + " of its packets within a second could not be read.") != std::string::npos)
			dropped++;
		else
			others++;
	}
	EXPECT_EQ(dropped, JUNK) << "one report for each";
	// Three seconds at most, each with its share of reports and the counts
	// of the bound of all peers and of one second's peers.
	EXPECT_LE(others, 3 * (PeerReportLimiter::REPORTS_IN_ALL_PER_SECOND + 1) + JUNK);
}

// What counts towards a client's disconnection: packets that cannot be read,
// whichever side finds it (the peer: a header cut short or naming another
// sender; the tree: a call whose name is not UTF-8, one to everyone that no
// one could read). PEER_UNREADABLE_MAX - 1 of them within a second leave the
// client connected; one more disconnects it, with one report, as a departure
// the tree hears of. Packets that are read but refused (a call of a node the
// server does not have, a packet for a client that is not there) never count.
TEST_F(SceneTreeEnetLoad, UnreadablePacketsDisconnectTheirSender) {
	struct Row {
		const char *name;
		std::function<std::string(uint32_t)> packet; // the whole game packet from the id
		bool unreadable;
	};
	const Row rows[] = {
		{ "cut short", [](uint32_t p_id) { return u32(p_id).substr(0, 3); }, true },
		{ "another sender", [](uint32_t p_id) { return game_packet(p_id + 1, 1, ENET_PACKET_FLAG_RELIABLE, inline_call_packet("ping", 1, "/root/Main")); }, true },
		{ "a name not UTF-8", [](uint32_t p_id) { return game_packet(p_id, 1, ENET_PACKET_FLAG_RELIABLE, call_packet(1, "p\xff", {})); }, true },
		{ "to everyone, unreadable", [](uint32_t p_id) { return game_packet(p_id, 0, ENET_PACKET_FLAG_RELIABLE, std::string("\x00\x01", 2)); }, true },
		{ "a node not there", [](uint32_t p_id) { return game_packet(p_id, 1, ENET_PACKET_FLAG_RELIABLE, inline_call_packet("ping", 1, "/root/Nope")); }, false },
		{ "for a client not there", [](uint32_t p_id) { return game_packet(p_id, 999, ENET_PACKET_FLAG_RELIABLE, inline_call_packet("ping", 1, "/root/Main")); }, false },
	};
	ClockReset clock_reset;
	uint64_t now = 2000000000;
	uint32_t next_id = 800;
	for (const Row &r : rows) {
		SCOPED_TRACE(r.name);
		test_os()->set_ticks_usec(now); // one second for the whole row
		PingClient client;
		ASSERT_TRUE(join(client, next_id++));
		auto send = [&](int p_count) {
			for (int i = 0; i < p_count; i++)
				client.raw.send(client.raw.peer, 1, r.packet(client.id));
			client.ping(7); // read once the ones before it are
			client.flush();
			const size_t pongs = client.pongs.size();
			return frames(
			        { &client }, [&]() { return client.pongs.size() > pongs || !NetworkedMultiplayerENetSeam::knows(server.ptr(), (int)client.id); }, 5000);
		};
		ReportCapture capture;
		ASSERT_TRUE(send(ENet::PEER_UNREADABLE_MAX - 1));
		EXPECT_TRUE(NetworkedMultiplayerENetSeam::knows(server.ptr(), (int)client.id));
		capture.clear();
		ASSERT_TRUE(send(r.unreadable ? 1 : 1000));
		const std::string report = "Peer " + std::to_string(client.id) + " disconnected: " + std::to_string(ENet::PEER_UNREADABLE_MAX) + " of its packets within a second could not be read.";
		const long said = std::count_if(capture.reports.begin(), capture.reports.end(), [&](const Report &p_report) { return p_report.error == report; });
		EXPECT_EQ(NetworkedMultiplayerENetSeam::knows(server.ptr(), (int)client.id), !r.unreadable);
		EXPECT_EQ(SceneTreeNetworkSeam::peers_recorded(tree).has((int)client.id), !r.unreadable);
		EXPECT_EQ(said, r.unreadable ? 1 : 0);
		client.raw.service();
		now += 10 * PeerReportLimiter::WINDOW_USEC;
	}
}

// Junk that can never be delivered: two Python peers each skip their first
// sequence number, as if that datagram were lost, and never send it, while
// they send a thousand commands a second. ENet holds their packets behind
// the missing one up to PEER_WAITING_BYTES, and then each is disconnected
// with one report; the honest client is answered meanwhile.
TEST_F(SceneTreeEnetLoad, ClientsWhosePacketsCanNeverComeAreDisconnected) {
	PingClient honest;
	ASSERT_TRUE(join(honest, 700));
	ReportCapture capture;
	PeerOptions options;
	options.limit_seconds = 30;
	PeerProcess junk({ "python3", junk_peer_script(), std::to_string(server_port(server)), "2", "1000", "3", "100000", "0", "gap" }, options);
	ASSERT_TRUE(junk.started());
	int sent = 0;
	const auto junk_over = std::chrono::steady_clock::now() + std::chrono::milliseconds(3500);
	frames({ &honest }, [&]() {
		if (frame_count % 8 == 0) {
			honest.ping(sent++);
			honest.flush();
		}
		return std::chrono::steady_clock::now() > junk_over;
	});
	const PeerResult &run = junk.finish();
	EXPECT_EQ(count_after(run.lines(), "connected"), 2) << run.out << run.err;
	EXPECT_EQ(count_after(run.lines(), "disconnected"), 2);
	ASSERT_TRUE(frames(
	        { &honest }, [&]() { return (int)honest.pongs.size() == sent; }, 5000));
	const std::string tail = " disconnected: " + std::to_string(ENet::PEER_WAITING_BYTES) + " bytes of its packets wait behind one that never came.";
	std::vector<std::string> said;
	for (const Report &r : capture.reports)
		if (r.error.find(tail) != std::string::npos)
			said.push_back(r.error);
	std::sort(said.begin(), said.end());
	EXPECT_EQ(said, (std::vector<std::string>{ "Peer 100000" + tail, "Peer 100001" + tail }));
}
