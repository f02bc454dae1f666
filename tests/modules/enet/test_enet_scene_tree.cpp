// Scene trees talking through real ENet peers on loopback: three trees (a
// server and two clients) with broadcasts, single and negative targets and
// the path-id handshake seen on the wire; the sender a called node sees,
// from raw libenet clients that may name anyone in their packets; a C++
// game server answering a raw libenet client that speaks the remote-call
// packets by hand; a player's node and records gone with the player; and
// broadcasts every frame while clients join and leave.
#include "tests/modules/enet/enet_helpers.h"

#include "core/message_queue.h"
#include "core/print_string.h"
#include "scene/main/node.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/scene_tree_network_seam.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "tests/support/print_capture.h"
#include "tests/support/software_servers.h"
#include "tests/support/test_os.h"

namespace {

typedef NetworkedMultiplayerPeer NMP;
typedef NetworkedMultiplayerENet ENet;

/* Stands between a tree and its ENet peer and logs the packets that pass
 * either way; the peer's signals are passed on as its own. */
class TapPeer : public NetworkedMultiplayerPeer {
	OBJ_TYPE(TapPeer, NetworkedMultiplayerPeer);

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "relay", &TapPeer::relay);
	}

public:
	struct Packet {
		int peer = 0; // the target of a sent packet, the sender of a received one
		std::string bytes;
	};
	Ref<ENet> inner;
	int target = 0;
	std::vector<Packet> sent;
	mutable std::vector<Packet> received;

	Variant relay(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
		r_error.error = Variant::CallError::CALL_OK;
		emit_signal(*p_args[p_argcount - 1], p_args, p_argcount - 1);
		return Variant();
	}
	void wrap(const Ref<ENet> &p_inner) {
		inner = p_inner;
		static const char *const names[] = { "peer_connected", "peer_disconnected", "server_disconnected", "connection_succeeded", "connection_failed" };
		for (const char *name : names) {
			Vector<Variant> binds;
			binds.push_back(String(name));
			inner->connect(name, this, "relay", binds);
		}
	}

	void set_transfer_mode(TransferMode p_mode) override { inner->set_transfer_mode(p_mode); }
	void set_target_peer(int p_peer) override {
		target = p_peer;
		inner->set_target_peer(p_peer);
	}
	int get_packet_peer() const override { return inner->get_packet_peer(); }
	bool is_server() const override { return inner->is_server(); }
	void poll() override { inner->poll(); }
	int get_unique_id() const override { return inner->get_unique_id(); }
	void set_refuse_new_connections(bool p_enable) override { inner->set_refuse_new_connections(p_enable); }
	bool is_refusing_new_connections() const override { return inner->is_refusing_new_connections(); }
	ConnectionStatus get_connection_status() const override { return inner->get_connection_status(); }
	int get_available_packet_count() const override { return inner->get_available_packet_count(); }
	int get_max_packet_size() const override { return inner->get_max_packet_size(); }
	Error get_packet(const uint8_t **r_buffer, int &r_size) const override {
		int from = inner->get_packet_peer();
		Error err = inner->get_packet(r_buffer, r_size);
		if (err == OK)
			received.push_back({ from, std::string((const char *)*r_buffer, r_size) });
		return err;
	}
	Error put_packet(const uint8_t *p_buffer, int p_size) override {
		sent.push_back({ target, std::string((const char *)p_buffer, p_size) });
		return inner->put_packet(p_buffer, p_size);
	}
};

/* A node whose "hit" logs its tree's label and the arguments. */
class HitNode : public Node {
	OBJ_TYPE(HitNode, Node);

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "hit", &HitNode::hit);
	}

public:
	std::string label;
	std::vector<std::string> *log = nullptr;
	std::vector<int> senders; // the tree's sender id at each hit

	Variant hit(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
		r_error.error = Variant::CallError::CALL_OK;
		std::string line = label;
		for (int i = 0; i < p_argcount; i++)
			line += " " + std::string(String(*p_args[i]).utf8().get_data());
		log->push_back(line);
		senders.push_back(get_tree()->get_rpc_sender_id());
		return Variant();
	}
};

/* The game server of the milestone: "ping" prints and answers with "pong". */
class Main : public Node {
	OBJ_TYPE(Main, Node);

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method("ping", &Main::ping);
	}

public:
	void ping(int p_x) {
		print_line("ping " + itos(p_x));
		rpc("pong", p_x + 1);
	}
	Main() { rpc_config("ping", RPC_MODE_REMOTE); }
};

/* A server's lobby: a node per connected player, "P_<id>", which greets its
 * player with welcome(id) and is freed when the player leaves. */
class Lobby : public Node {
	OBJ_TYPE(Lobby, Node);

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method("_joined", &Lobby::_joined);
		ObjectTypeDB::bind_method("_left", &Lobby::_left);
	}

public:
	void _joined(int p_id) {
		Node *player = memnew(Node);
		player->set_name("P_" + itos(p_id));
		add_child(player);
		player->rpc_id(p_id, "welcome", p_id);
	}
	void _left(int p_id) {
		Node *player = get_node(NodePath("P_" + itos(p_id)));
		if (player)
			memdelete(player);
	}
};

class SceneTreeEnet : public testing::Test {
protected:
	SoftwareServers servers; // the trees' root viewports make server objects
	MessageQueue *own_queue = nullptr;
	std::vector<SceneTree *> trees;
	std::vector<Ref<ENet>> enets;

	void SetUp() override {
		if (!MessageQueue::get_singleton())
			own_queue = memnew(MessageQueue);
		register_scene_types();
		ObjectTypeDB::register_type<TapPeer>();
		ObjectTypeDB::register_type<HitNode>();
		ObjectTypeDB::register_type<Main>();
		ObjectTypeDB::register_type<Lobby>();
	}
	void TearDown() override {
		drop_trees();
		MessageQueue::get_singleton()->flush();
		if (own_queue)
			memdelete(own_queue);
		unregister_scene_types(); // the default theme goes with the servers it was made on
	}
	/* Every tree and peer made so far goes. */
	void drop_trees() {
		for (SceneTree *t : trees) {
			t->set_network_peer(Ref<NMP>());
			t->finish();
			memdelete(t);
		}
		trees.clear();
		for (Ref<ENet> &e : enets)
			e->close_connection();
		enets.clear();
	}
	SceneTree *tree() {
		SceneTree *t = memnew(SceneTree);
		t->init();
		trees.push_back(t);
		return t;
	}
	Ref<ENet> enet() {
		Ref<ENet> e = memnew(ENet);
		enets.push_back(e);
		return e;
	}
	/* A tree whose HitNode "Main", open to "hit", logs into p_log as
	 * p_label, on a new ENet peer: a server on loopback, or with p_server a
	 * client of it. */
	HitNode *game(const std::string &p_label, std::vector<std::string> *p_log, Ref<ENet> &r_peer, const Ref<ENet> &p_server = Ref<ENet>()) {
		SceneTree *t = tree();
		HitNode *n = memnew(HitNode);
		n->set_name("Main");
		n->label = p_label;
		n->log = p_log;
		n->rpc_config("hit", Node::RPC_MODE_REMOTE);
		t->get_root()->add_child(n);
		r_peer = enet();
		if (p_server.is_null()) {
			r_peer->set_bind_ip(loopback());
			EXPECT_EQ(r_peer->create_server(0, 16), OK);
		} else {
			EXPECT_EQ(r_peer->create_client(loopback(), server_port(p_server)), OK);
		}
		t->set_network_peer(r_peer);
		return n;
	}
	/* Idle frames of every tree (the network poll) and the raw ends, until
	 * p_done holds or p_ms milliseconds pass. */
	bool frames(const std::vector<RawEnd *> &p_raw, const std::function<bool()> &p_done, int p_ms = 3000) {
		auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(p_ms);
		while (true) {
			for (SceneTree *t : trees)
				t->_network_poll();
			for (RawEnd *raw : p_raw)
				raw->service();
			if (p_done())
				return true;
			if (std::chrono::steady_clock::now() > deadline)
				return false;
			usleep(1000);
		}
	}
};

} // namespace

TEST_F(SceneTreeEnet, ThreeTreesBroadcastTargetAndConfirm) {
	std::vector<std::string> log;
	Ref<TapPeer> taps[3];
	HitNode *nodes[3];
	for (int i = 0; i < 3; i++) {
		SceneTree *t = tree();
		nodes[i] = memnew(HitNode);
		nodes[i]->set_name("Main");
		nodes[i]->label = std::string(1, "SAB"[i]);
		nodes[i]->log = &log;
		nodes[i]->rpc_config("hit", Node::RPC_MODE_REMOTE);
		t->get_root()->add_child(nodes[i]);
		Ref<ENet> e = enet();
		if (i == 0) {
			e->set_bind_ip(loopback());
			ASSERT_EQ(e->create_server(0, 4), OK);
		} else {
			ASSERT_EQ(e->create_client(loopback(), server_port(taps[0]->inner)), OK);
		}
		taps[i] = Ref<TapPeer>(memnew(TapPeer));
		taps[i]->wrap(e);
		t->set_network_peer(taps[i]);
		if (i > 0) {
			ASSERT_TRUE(frames({}, [&]() { return taps[i]->get_connection_status() == NMP::CONNECTION_CONNECTED; }));
		}
	}
	int id_a = taps[1]->get_unique_id();
	int id_b = taps[2]->get_unique_id();
	// Both clients know each other once every add-peer message is in.
	auto knows = [&](int p_tree, int p_id) {
		return NetworkedMultiplayerENetSeam::knows(taps[p_tree]->inner.ptr(), p_id);
	};
	ASSERT_TRUE(frames({}, [&]() { return knows(1, id_b) && knows(2, id_a) && knows(0, id_a) && knows(0, id_b); }));

	// The server teaches A alone, then broadcasts: B is taught and both get
	// the call, each addressed singly, A in the short form.
	nodes[0]->rpc_id(id_a, "hit", 1);
	ASSERT_TRUE(frames({}, [&]() { return log.size() == 1 && !taps[0]->received.empty(); }));
	EXPECT_EQ(log[0], "A 1");
	EXPECT_EQ(taps[0]->received[0].bytes, std::string("\x03", 1) + text("/root/Main"));
	taps[0]->sent.clear();
	nodes[0]->rpc("hit", 2);
	int low = std::min(id_a, id_b), high = std::max(id_a, id_b);
	std::string short_form = call_packet(1, "hit", { 2 });
	std::string inline_form = call_packet((uint32_t)(short_form.size() | 0x80000000u), "hit", { 2 }, "/root/Main");
	std::vector<std::pair<int, std::string>> expected = {
		{ id_b, std::string("\x02", 1) + u32(1) + text("/root/Main") },
		{ low, low == id_a ? short_form : inline_form },
		{ high, high == id_a ? short_form : inline_form },
	};
	ASSERT_EQ(taps[0]->sent.size(), 3u);
	for (size_t i = 0; i < 3; i++) {
		EXPECT_EQ(taps[0]->sent[i].peer, expected[i].first);
		EXPECT_EQ(taps[0]->sent[i].bytes, expected[i].second);
	}
	ASSERT_TRUE(frames({}, [&]() { return log.size() == 3; }));
	std::sort(log.begin() + 1, log.end());
	EXPECT_EQ(log, (std::vector<std::string>{ "A 1", "A 2", "B 2" }));

	// Once both confirmed, one short broadcast.
	ASSERT_TRUE(frames({}, [&]() { return taps[0]->received.size() == 2; }));
	taps[0]->sent.clear();
	nodes[0]->rpc("hit", 3);
	ASSERT_EQ(taps[0]->sent.size(), 1u);
	EXPECT_EQ(taps[0]->sent[0].peer, 0);
	EXPECT_EQ(taps[0]->sent[0].bytes, call_packet(1, "hit", { 3 }));
	ASSERT_TRUE(frames({}, [&]() { return log.size() == 5; }));

	// A client to the other client, relayed; the receiver sees A as sender.
	log.clear();
	taps[2]->received.clear();
	nodes[1]->rpc_id(id_b, "hit", 4);
	ASSERT_TRUE(frames({}, [&]() { return log.size() == 1; }));
	EXPECT_EQ(log[0], "B 4");
	EXPECT_EQ(taps[2]->received[0].peer, id_a);

	// Negative targets: all but A from the server; all but the server from A.
	log.clear();
	nodes[0]->rpc_id(-id_a, "hit", 5);
	nodes[1]->rpc_id(-1, "hit", 6);
	ASSERT_TRUE(frames({}, [&]() { return log.size() == 2; }));
	// Nothing else arrives within a few more frames.
	frames(
	        {}, [&]() { return log.size() > 2; }, 100);
	std::sort(log.begin(), log.end());
	EXPECT_EQ(log, (std::vector<std::string>{ "B 5", "B 6" }));
}

// Two raw clients call the server's node and, relayed by the server, a
// client tree's node: each call sees the id of the connection it came on.
// A packet whose header names the other client is dropped by the server,
// so the sender cannot be forged; the server's own call is from 1.
TEST_F(SceneTreeEnet, CallsSeeTheSenderTheServerChecked) {
	std::vector<std::string> log;
	HitNode *nodes[2];
	Ref<ENet> peers[2];
	nodes[0] = game("S", &log, peers[0]);
	nodes[1] = game("C", &log, peers[1], peers[0]);
	RawEnd raw[2];
	const uint32_t ids[2] = { 777, 778 };
	for (int i = 0; i < 2; i++)
		ASSERT_TRUE(raw[i].connect_to(server_port(peers[0]), ids[i], 3));
	const int client = peers[1]->get_unique_id();
	auto knows = [&](int p_peer, int p_id) { return NetworkedMultiplayerENetSeam::knows(peers[p_peer].ptr(), p_id); };
	ASSERT_TRUE(frames({ &raw[0], &raw[1] }, [&]() { return knows(0, 777) && knows(0, 778) && knows(0, client) && knows(1, 777) && knows(1, 778); }));

	struct Row {
		int raw; // the client that sends
		uint32_t named; // the sender its header names
		int target; // 1 the server's node, else the client tree's
		const char *seen; // the node that runs it, or none
	};
	const Row rows[] = {
		{ 0, 777, 1, "S" },
		{ 1, 778, 1, "S" },
		{ 0, 778, 1, nullptr },
		{ 0, 777, client, "C" },
		{ 1, 778, client, "C" },
		{ 1, 777, client, nullptr },
	};
	std::string call = inline_call_packet("hit", 1, "/root/Main");
	for (const Row &r : rows) {
		SCOPED_TRACE(testing::Message() << "from " << ids[r.raw] << " naming " << r.named << " to " << r.target);
		for (HitNode *n : nodes)
			n->senders.clear();
		ReportCapture capture;
		raw[r.raw].send(raw[r.raw].peer, 1, game_packet(r.named, r.target, ENET_PACKET_FLAG_RELIABLE, call));
		// A second, honest call after it on the same channel: once it has
		// run, the first was handled.
		uint32_t own = ids[r.raw];
		raw[r.raw].send(raw[r.raw].peer, 1, game_packet(own, r.target, ENET_PACKET_FLAG_RELIABLE, call));
		HitNode *at = nodes[r.target == 1 ? 0 : 1];
		ASSERT_TRUE(frames({ &raw[0], &raw[1] }, [&]() { return !at->senders.empty() && at->senders.back() == (int)own; }));
		std::vector<int> expected;
		if (r.seen)
			expected.push_back((int)own);
		expected.push_back((int)own);
		EXPECT_EQ(at->senders, expected);
		if (!r.seen) {
			ASSERT_FALSE(capture.empty());
			EXPECT_EQ(capture.texts()[0], "Condition ' source!=*id ' is true. Continuing..:");
		}
	}
	for (SceneTree *t : trees)
		EXPECT_EQ(t->get_rpc_sender_id(), 0);

	nodes[1]->senders.clear();
	nodes[0]->rpc_id(client, "hit", 2);
	ASSERT_TRUE(frames({ &raw[0], &raw[1] }, [&]() { return !nodes[1]->senders.empty(); }));
	EXPECT_EQ(nodes[1]->senders, std::vector<int>{ 1 });
}

TEST_F(SceneTreeEnet, GameServerAnswersARawClient) {
	struct Printed {
		PrintHandlerList handler;
		std::vector<std::string> lines;
		static void record(void *p_self, const String &p_line) { static_cast<Printed *>(p_self)->lines.push_back(p_line.utf8().get_data()); }
		Printed() {
			handler.printfunc = record;
			handler.userdata = this;
			add_print_handler(&handler);
		}
		~Printed() { remove_print_handler(&handler); }
	} printed;

	SceneTree *t = tree();
	Main *main = memnew(Main);
	main->set_name("Main");
	t->get_root()->add_child(main);
	Ref<ENet> server = enet();
	server->set_bind_ip(loopback());
	ASSERT_EQ(server->create_server(0, 4), OK);
	Ref<TapPeer> tap = memnew(TapPeer);
	tap->wrap(server);
	t->set_network_peer(tap);

	RawEnd raw;
	ASSERT_TRUE(raw.connect_to(server_port(server), 777, 3));
	ASSERT_TRUE(frames({ &raw }, [&]() { return raw.connects == 1 && NetworkedMultiplayerENetSeam::knows(server.ptr(), 777); }));

	const std::string header = u32(777) + u32(1) + u32(1);
	std::string ping = std::string("\x00\x13\x00\x00\x80", 5) + text("ping") + std::string("\x01\x02\x00\x00\x00\x2a\x00\x00\x00", 9) + text("/root/Main");
	ASSERT_EQ(ping, call_packet(0x80000013, "ping", { 42 }, "/root/Main"));
	raw.send(raw.peer, 1, header + ping);
	ASSERT_TRUE(frames({ &raw }, [&]() { return raw.got.size() >= 2; }));
	EXPECT_EQ(printed.lines, std::vector<std::string>{ "ping 42" });
	// From the server (1) to this client: the path's id, reliably, then the
	// pong with the path inline.
	EXPECT_EQ(raw.got[0].channel, 1);
	EXPECT_EQ(raw.got[0].flags, (uint32_t)ENET_PACKET_FLAG_RELIABLE);
	EXPECT_EQ(raw.got[0].bytes, game_packet(1, 777, 1, std::string("\x02", 1) + u32(1) + text("/root/Main")));
	EXPECT_EQ(raw.got[1].bytes, game_packet(1, 777, 1, call_packet(0x80000013, "pong", { 43 }, "/root/Main")));

	// Confirmed: the next pong is short, to everyone.
	raw.got.clear();
	raw.send(raw.peer, 1, header + std::string("\x03", 1) + text("/root/Main"));
	ASSERT_TRUE(frames({ &raw }, [&]() { return !tap->received.empty() && tap->received.back().bytes[0] == 3; }));
	raw.send(raw.peer, 1, header + ping);
	ASSERT_TRUE(frames({ &raw }, [&]() { return !raw.got.empty(); }));
	EXPECT_EQ(raw.got[0].bytes, game_packet(1, 0, 1, call_packet(1, "pong", { 43 })));

	// A call of anything not configured is refused; the node lives.
	{
		ReportCapture capture;
		size_t before = tap->received.size();
		raw.send(raw.peer, 1, header + call_packet(0x80000011, "queue_free", {}, "/root/Main"));
		ASSERT_TRUE(frames({ &raw }, [&]() { return tap->received.size() > before; }));
		ASSERT_FALSE(capture.empty());
		EXPECT_EQ(capture.last().error.rfind("RPC on unauthorized method attempted: queue_free on base: [Main:", 0), 0u) << capture.last().error;
	}
	EXPECT_FALSE(main->is_queued_for_deletion());
	EXPECT_TRUE(main->is_inside_tree());
}

// The server, or a client through the server, broadcasts a call every
// frame while clients join and leave; the server pauses between its frames
// as the main loop has it, so that connections complete while it waits, and
// the calls are made before the frame's poll.
// Every joining client comes to hear the calls, and no end reports anything:
// a joining client is sent nothing it cannot read.
TEST_F(SceneTreeEnet, BroadcastsEveryFrameWhileClientsJoinAndLeave) {
	for (bool from_client : { false, true }) {
		SCOPED_TRACE(from_client ? "a client broadcasts" : "the server broadcasts");
		std::vector<std::string> log;
		std::vector<HitNode *> nodes;
		std::vector<Ref<ENet>> peers;
		auto join = [&](bool p_server) {
			Ref<ENet> e;
			nodes.push_back(game(std::to_string(nodes.size()), &log, e, p_server ? Ref<ENet>() : peers[0]));
			peers.push_back(e);
		};
		join(true);
		if (from_client) {
			join(false);
			ASSERT_TRUE(frames({}, [&]() { return NetworkedMultiplayerENetSeam::knows(peers[0].ptr(), peers[1]->get_unique_id()); }));
		}
		HitNode *caller = nodes[from_client ? 1 : 0];
		int sent = 0;
		auto heard = [&](size_t p_node) {
			int n = 0;
			for (const std::string &l : log)
				n += l.compare(0, nodes[p_node]->label.size() + 1, nodes[p_node]->label + " ") == 0;
			return n;
		};

		ReportCapture capture;
		for (int j = 0; j < 6; j++) {
			join(false);
			const size_t joiner = nodes.size() - 1;
			auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
			while (heard(joiner) < 3 && std::chrono::steady_clock::now() < deadline) {
				// Called before the frame's poll, as a main script's _idle
				// calls: what the wait took is not handled yet.
				caller->rpc("hit", ++sent);
				for (SceneTree *t : trees)
					t->_network_poll();
				trees[0]->delay_usec(1000);
			}
			EXPECT_GE(heard(joiner), 3) << "joiner " << j;
			if (j % 2) // every other one leaves again, the one before it
				peers[joiner - 1]->close_connection();
		}
		EXPECT_TRUE(capture.empty()) << capture.texts()[0];
		drop_trees();
	}
}

// A raw client floods packets to everyone that no tree can read (names and
// paths that are not UTF-8, values nested past the limit, bytes too short
// for a call; fewer than disconnect their sender), then makes one good call
// to everyone. The server does not
// pass the junk on: the other client reads only the good call and reports
// nothing, and the server's reports of the flood, its text decoder's lines
// among them, are the first of the flooder's second and then one count.
TEST_F(SceneTreeEnet, JunkToEveryoneIsNotPassedOnAndCostsTheSendersBudget) {
	struct ClockReset {
		~ClockReset() { test_os()->reset_ticks_usec(); }
	} clock_reset;
	uint64_t now = 1000 * PeerReportLimiter::WINDOW_USEC; // the limiters' clock; ENet keeps its own
	test_os()->set_ticks_usec(now);
	std::vector<std::string> log;
	HitNode *nodes[2];
	Ref<ENet> peers[2];
	nodes[0] = game("server", &log, peers[0]);
	nodes[1] = game("client", &log, peers[1], peers[0]);
	RawEnd raw;
	const uint32_t flooder = 777;
	ASSERT_TRUE(raw.connect_to(server_port(peers[0]), flooder, 3));
	ASSERT_TRUE(frames({ &raw }, [&]() { return NetworkedMultiplayerENetSeam::knows(peers[1].ptr(), flooder); }));

	std::string deep;
	for (int i = 0; i <= MAX_NESTING_DEPTH; i++)
		deep += u32(Variant::ARRAY) + u32(1);
	const std::string junk[] = {
		call_packet(1, "h\xff", {}), // the name
		std::string("\x00", 1) + u32((uint32_t)call_packet(0, "hit", {}).size() | 0x80000000u) + text("hit") + std::string(1, '\0') + text("/root/\xfe"),
		std::string("\x00", 1) + u32((uint32_t)(10 + deep.size()) | 0x80000000u) + text("hit") + std::string(1, '\1') + deep + text("/root/Main"),
		std::string("\x00\x01", 2),
	};
	const int rounds = (ENet::PEER_UNREADABLE_MAX - 1) / 4;
	ReportCapture capture;
	PrintCapture printed;
	for (int i = 0; i < rounds; i++)
		for (const std::string &j : junk)
			raw.send(raw.peer, 1, game_packet(flooder, 0, 1, j));
	raw.send(raw.peer, 1, game_packet(flooder, 0, 1, inline_call_packet("hit", 5, "/root/Main")));
	ASSERT_TRUE(frames({ &raw }, [&]() { return log.size() == 2; }));
	std::sort(log.begin(), log.end());
	EXPECT_EQ(log, (std::vector<std::string>{ "client 5", "server 5" }));
	EXPECT_EQ(nodes[1]->senders, std::vector<int>{ (int)flooder });
	EXPECT_EQ(capture.count() + printed.lines.size(), (size_t)PeerReportLimiter::REPORTS_PER_SECOND) << "the server's budget for the flooder, and nothing on the client";

	// Once the second is over, the count of the rest.
	capture.clear();
	test_os()->set_ticks_usec(now + PeerReportLimiter::WINDOW_USEC);
	frames(
	        { &raw }, [&]() { return capture.count() > 0; }, 200);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().error.rfind("Reports caused by peer 777: ", 0), 0u) << capture.last().error;
}

// A raw client joins, is given a node that greets it, teaches the server a
// path and leaves; the node goes and the server keeps no record of either.
// Back under the same id, the client's new node at the old path is taught
// again on the wire, under the id it had: no peer holds it any more.
TEST_F(SceneTreeEnet, APlayerBackUnderItsIdIsTaughtItsNodeAgain) {
	SceneTree *t = tree();
	Lobby *lobby = memnew(Lobby);
	lobby->set_name("Lobby");
	t->get_root()->add_child(lobby);
	Ref<ENet> server = enet();
	server->set_bind_ip(loopback());
	ASSERT_EQ(server->create_server(0, 4), OK);
	t->set_network_peer(server);
	t->connect("network_peer_connected", lobby, "_joined");
	t->connect("network_peer_disconnected", lobby, "_left");

	const char *path = "/root/Lobby/P_777";
	const uint32_t inline_at = (uint32_t)call_packet(0, "welcome", { 777 }).size() | 0x80000000u;
	for (uint32_t visit = 1; visit <= 2; visit++) {
		SCOPED_TRACE(visit);
		RawEnd raw;
		ASSERT_TRUE(raw.connect_to(server_port(server), 777, 3));
		ASSERT_TRUE(frames({ &raw }, [&]() { return raw.got.size() >= 2; }));
		EXPECT_EQ(raw.got[0].bytes, game_packet(1, 777, 1, std::string("\x02", 1) + u32(1) + text(path)));
		EXPECT_EQ(raw.got[1].bytes, game_packet(1, 777, 1, call_packet(inline_at, "welcome", { 777 }, path)));
		// Confirmed, and a path of the client's taught; the server's
		// confirmation of that says both were read.
		raw.send(raw.peer, 1, game_packet(777, 1, 1, std::string("\x03", 1) + text(path)));
		raw.send(raw.peer, 1, game_packet(777, 1, 1, std::string("\x02", 1) + u32(1) + text("/root/Lobby")));
		ASSERT_TRUE(frames({ &raw }, [&]() { return raw.got.size() >= 3; }));
		EXPECT_EQ(raw.got[2].bytes, game_packet(1, 777, 1, std::string("\x03", 1) + text("/root/Lobby")));
		EXPECT_EQ(SceneTreeNetworkSeam::paths_sent(t).size(), 1);

		enet_peer_disconnect(raw.peer, 0);
		ASSERT_TRUE(frames({ &raw }, [&]() { return lobby->get_child_count() == 0; }));
		EXPECT_TRUE(SceneTreeNetworkSeam::peers_recorded(t).empty());
		EXPECT_TRUE(SceneTreeNetworkSeam::paths_sent(t).empty());
		EXPECT_EQ(SceneTreeNetworkSeam::sending_nodes(t), 0);
	}
}
