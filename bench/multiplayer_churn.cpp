// A game server under join-and-leave churn, and the memory it keeps: 100,000
// players join one after another, at most 64 at a time, the oldest leaving
// as each new one comes. Each player teaches the server its path to the
// server's "Game" node and pings it there; the server answers pong from Game
// to that player alone (as the example server does), gives each player a node
// of its own (Game/P_<id>) that sends it one rpc_id, and frees that node when
// the player leaves. The players are played by an in-process peer of this
// benchmark's own, which delivers the packets in memory and confirms every
// path the server teaches, so the churn runs through the SceneTree's whole
// multiplayer layer (the peer's events, its packets, the path caches of both
// directions) without ENet's timing. The run reports the allocator's bytes in
// use (glibc's mallinfo2) and the resident set after 10,000 and after
// 100,000 joins, and what each join left behind between the two. There is no
// peer to run beside: the figure is the engine's own growth.
//
// Beside it, a server and one client, two trees joined by the tests' loop
// peer, one frame (a poll of each) at a time: one node renamed back and
// forth 100,000 times with an rpc after each rename, and 100,000 nodes made
// at one of 100 paths, a hundred a frame, each sending once and freed. The
// paths the client is taught are what could grow; the runs report the
// memory in use after 10,000 and 100,000 calls, the ids the server taught,
// and whether every call arrived.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/memory_footprint.h"
#include "bench/support/scene_setup.h"
#include "core/io/marshalls.h"
#include "core/io/networked_multiplayer_peer.h"
#include "core/object_type_db.h"
#include "scene/main/node.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "tests/support/loop_multiplayer_peer.h"

namespace {

const int CONCURRENT = 64; // players connected at once
const int JOINS_EARLY = 10000;
const int JOINS_LATE = 100000;

/* The server's end of the link, playing every player: their joins and
 * departures come out of poll as an ENet server's would, a player's first
 * packets (its path to Game taught, then a ping by that id) arrive with its
 * join, and each path the server teaches a player is confirmed at once. */
class ChurnPeer : public NetworkedMultiplayerPeer {
	OBJ_TYPE(ChurnPeer, NetworkedMultiplayerPeer);

	struct Event {
		int id = 0;
		bool joins = false;
	};
	std::deque<Event> events;
	mutable std::deque<std::pair<int, std::vector<uint8_t>>> incoming;
	mutable std::vector<uint8_t> current;
	int target = 0;

	void _queue(int p_from, const uint8_t *p_bytes, size_t p_size) {
		incoming.emplace_back(p_from, std::vector<uint8_t>(p_bytes, p_bytes + p_size));
	}

public:
	int64_t calls_received = 0; // the server's calls and sets, in either form

	void join(int p_id) { events.push_back({ p_id, true }); }
	void leave(int p_id) { events.push_back({ p_id, false }); }

	void set_transfer_mode(TransferMode) override {}
	void set_target_peer(int p_peer) override { target = p_peer; }
	int get_packet_peer() const override { return incoming.empty() ? 0 : incoming.front().first; }
	bool is_server() const override { return true; }
	void poll() override {
		while (!events.empty()) {
			Event e = events.front();
			events.pop_front();
			if (!e.joins) {
				emit_signal("peer_disconnected", e.id);
				continue;
			}
			emit_signal("peer_connected", e.id);
			// Path id 1 is /root/Game on the player's side; then ping(e.id).
			static const char path[] = "/root/Game";
			uint8_t teach[5 + sizeof(path)] = { SceneTree::NETWORK_COMMAND_SIMPLIFY_PATH };
			encode_uint32(1, &teach[1]);
			memcpy(&teach[5], path, sizeof(path));
			_queue(e.id, teach, sizeof(teach));
			uint8_t ping[32] = { SceneTree::NETWORK_COMMAND_CALL };
			encode_uint32(1, &ping[1]);
			memcpy(&ping[5], "ping", 5);
			ping[10] = 1;
			int len = 0;
			encode_variant(Variant(e.id), &ping[11], len);
			_queue(e.id, ping, 11 + len);
		}
	}
	int get_unique_id() const override { return 1; }
	void set_refuse_new_connections(bool) override {}
	bool is_refusing_new_connections() const override { return false; }
	ConnectionStatus get_connection_status() const override { return CONNECTION_CONNECTED; }
	int get_available_packet_count() const override { return (int)incoming.size(); }
	int get_max_packet_size() const override { return 1 << 24; }
	Error get_packet(const uint8_t **r_buffer, int &r_size) const override {
		if (incoming.empty())
			return ERR_UNAVAILABLE;
		current.swap(incoming.front().second);
		incoming.pop_front();
		*r_buffer = current.data();
		r_size = (int)current.size();
		return OK;
	}
	Error put_packet(const uint8_t *p_buffer, int p_size) override {
		if (p_size < 5 || target <= 0)
			return OK;
		switch (p_buffer[0]) {
			case SceneTree::NETWORK_COMMAND_SIMPLIFY_PATH: {
				// The confirm names the path: command, then the taught text.
				std::vector<uint8_t> confirm(p_buffer + 4, p_buffer + p_size);
				confirm[0] = SceneTree::NETWORK_COMMAND_CONFIRM_PATH;
				incoming.emplace_back(target, std::move(confirm));
			} break;
			case SceneTree::NETWORK_COMMAND_CALL:
			case SceneTree::NETWORK_COMMAND_SET:
				calls_received++;
				break;
		}
		return OK;
	}
};

/* The node a player gets: it greets its player once. */
class ChurnPlayer : public Node {
	OBJ_TYPE(ChurnPlayer, Node);
};

/* The server's Game: answers ping(x) with pong(x + 1) to the caller alone,
 * and keeps a node per connected player. */
class ChurnGame : public Node {
	OBJ_TYPE(ChurnGame, Node);

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method("ping", &ChurnGame::ping);
		ObjectTypeDB::bind_method("_joined", &ChurnGame::_joined);
		ObjectTypeDB::bind_method("_left", &ChurnGame::_left);
	}

public:
	int64_t pings = 0;

	static String player_name(int p_id) { return "P_" + itos(p_id); }
	void ping(int p_x) {
		pings++;
		rpc_id(get_tree()->get_rpc_sender_id(), "pong", p_x + 1);
	}
	void _joined(int p_id) {
		ChurnPlayer *player = memnew(ChurnPlayer);
		player->set_name(player_name(p_id));
		add_child(player);
		player->rpc_id(p_id, "welcome", p_id);
	}
	void _left(int p_id) {
		Node *player = get_node(NodePath(player_name(p_id)));
		if (player)
			memdelete(player);
	}
};

void BM_ServerJoinLeaveChurn(benchmark::State &state) {
	static bool registered = false;
	bench_scene_setup();
	if (!registered) {
		ObjectTypeDB::register_type<ChurnPeer>();
		ObjectTypeDB::register_type<ChurnPlayer>();
		ObjectTypeDB::register_type<ChurnGame>();
		registered = true;
	}
	for (auto _ : state) {
		SceneTree *tree = memnew(SceneTree);
		tree->init();
		ChurnGame *game = memnew(ChurnGame);
		game->set_name("Game");
		game->rpc_config("ping", Node::RPC_MODE_REMOTE);
		tree->get_root()->add_child(game);
		Ref<ChurnPeer> peer = Ref<ChurnPeer>(memnew(ChurnPeer));
		tree->set_network_peer(peer);
		tree->connect("network_peer_connected", game, "_joined");
		tree->connect("network_peer_disconnected", game, "_left");

		// Ids as ENet's clients pick them: random, from 2 to 2^31 - 1.
		std::mt19937 random(20240611);
		std::uniform_int_distribution<int> pick(2, 0x7fffffff);
		std::set<int> connected;
		std::deque<int> order;
		MemoryFootprint early, late;
		for (int joins = 1; joins <= JOINS_LATE; joins++) {
			int id = pick(random);
			while (connected.count(id))
				id = pick(random);
			connected.insert(id);
			order.push_back(id);
			peer->join(id);
			if ((int)order.size() > CONCURRENT) {
				peer->leave(order.front());
				connected.erase(order.front());
				order.pop_front();
			}
			tree->_network_poll();
			if (joins == JOINS_EARLY) {
				state.PauseTiming();
				early = memory_footprint();
				state.ResumeTiming();
			}
		}
		state.PauseTiming();
		late = memory_footprint();
		const int64_t pings = game->pings;
		const int64_t calls = peer->calls_received;
		tree->set_network_peer(Ref<NetworkedMultiplayerPeer>());
		tree->finish();
		memdelete(tree);
		state.ResumeTiming();

		const int later_joins = JOINS_LATE - JOINS_EARLY;
		state.counters["in_use_10k_kib"] = early.in_use_kib;
		state.counters["in_use_100k_kib"] = late.in_use_kib;
		state.counters["in_use_bytes_per_join"] = (late.in_use_kib - early.in_use_kib) * 1024.0 / later_joins;
		state.counters["rss_10k_kib"] = early.rss_kib;
		state.counters["rss_100k_kib"] = late.rss_kib;
		// Every ping answered and every player greeted: pong and welcome.
		state.counters["answered"] = pings == JOINS_LATE && calls == 2 * (int64_t)JOINS_LATE ? 1 : 0;
	}
	state.SetItemsProcessed(state.iterations() * JOINS_LATE);
}

/* A client's node at a path the server sends from: it counts the calls. */
class PathReceiver : public Node {
	OBJ_TYPE(PathReceiver, Node);

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method("hit", &PathReceiver::hit);
	}

public:
	static int64_t heard;
	void hit(int) { heard++; }
};

int64_t PathReceiver::heard = 0;

/* A server (id 1) and a client (id 2), each with a "Game" under its root,
 * through two linked loop peers; frame() polls each tree once. The ids the
 * server teaches are read off the wire. */
class TwoTrees {
	Ref<LoopMultiplayerPeer> server_peer, client_peer;
	std::vector<bool> taught; // by path id, sized up front: not part of the growth

	static SceneTree *_tree(Ref<LoopMultiplayerPeer> &r_peer, int p_id, Node **r_game) {
		SceneTree *tree = memnew(SceneTree);
		tree->init();
		*r_game = memnew(Node);
		(*r_game)->set_name("Game");
		tree->get_root()->add_child(*r_game);
		r_peer = Ref<LoopMultiplayerPeer>(memnew(LoopMultiplayerPeer));
		r_peer->id = p_id;
		return tree;
	}

public:
	SceneTree *server = nullptr, *client = nullptr;
	Node *server_game = nullptr, *client_game = nullptr;
	int ids_taught = 0;

	TwoTrees()
	    : taught(1 << 18, false) {
		server = _tree(server_peer, 1, &server_game);
		client = _tree(client_peer, 2, &client_game);
		server_peer->links.push_back(client_peer.ptr());
		client_peer->links.push_back(server_peer.ptr());
		server->set_network_peer(server_peer);
		client->set_network_peer(client_peer);
		server_peer->emit_signal("peer_connected", 2);
		client_peer->emit_signal("peer_connected", 1);
	}
	~TwoTrees() {
		for (SceneTree *t : { server, client }) {
			t->set_network_peer(Ref<NetworkedMultiplayerPeer>());
			t->finish();
			memdelete(t);
		}
		server_peer->links.clear();
		client_peer->links.clear();
	}
	void receiver(const String &p_name) {
		PathReceiver *n = memnew(PathReceiver);
		n->set_name(p_name);
		n->rpc_config("hit", Node::RPC_MODE_REMOTE);
		client_game->add_child(n);
	}
	void frame() {
		for (const LoopMultiplayerPeer::Sent &sent : server_peer->sent) {
			if (sent.bytes[0] != SceneTree::NETWORK_COMMAND_SIMPLIFY_PATH)
				continue;
			const uint32_t id = decode_uint32(&sent.bytes[1]);
			if (id < taught.size() && !taught[id]) {
				taught[id] = true;
				ids_taught++;
			}
		}
		server_peer->sent.clear();
		client_peer->sent.clear();
		client->_network_poll();
		server->_network_poll();
	}
};

const int CALLS_EARLY = 10000;
const int CALLS_LATE = 100000;

/* Runs p_step (which makes one call per count it is given) until
 * CALLS_LATE calls, taking the footprint after CALLS_EARLY. */
template <class Step>
void path_reuse_run(benchmark::State &state, TwoTrees &p_trees, int p_calls_per_frame, Step p_step) {
	MemoryFootprint early, late;
	int calls = 0;
	PathReceiver::heard = 0;
	while (calls < CALLS_LATE) {
		for (int i = 0; i < p_calls_per_frame; i++)
			p_step(calls++);
		p_trees.frame();
		if (calls == CALLS_EARLY) {
			state.PauseTiming();
			early = memory_footprint();
			state.ResumeTiming();
		}
	}
	p_trees.frame();
	state.PauseTiming();
	late = memory_footprint();
	state.ResumeTiming();
	state.counters["in_use_10k_kib"] = early.in_use_kib;
	state.counters["in_use_100k_kib"] = late.in_use_kib;
	state.counters["growth_kib"] = late.in_use_kib - early.in_use_kib;
	state.counters["ids_taught"] = p_trees.ids_taught;
	state.counters["arrived"] = PathReceiver::heard == CALLS_LATE ? 1 : 0;
}

void path_reuse_setup() {
	static bool registered = false;
	bench_scene_setup();
	if (!registered) {
		ObjectTypeDB::register_type<PathReceiver>();
		ObjectTypeDB::register_type<LoopMultiplayerPeer>();
		registered = true;
	}
}

void BM_RenamedBackAndForth(benchmark::State &state) {
	path_reuse_setup();
	for (auto _ : state) {
		TwoTrees trees;
		trees.receiver("a");
		trees.receiver("b");
		Node *mover = memnew(Node);
		mover->set_name("a");
		trees.server_game->add_child(mover);
		path_reuse_run(state, trees, 1, [mover](int p_call) {
			mover->set_name(p_call % 2 ? "a" : "b");
			mover->rpc("hit", p_call);
		});
	}
	state.SetItemsProcessed(state.iterations() * CALLS_LATE);
}

void BM_MadeAgainAtOneOfAHundredPaths(benchmark::State &state) {
	path_reuse_setup();
	const int paths = 100;
	for (auto _ : state) {
		TwoTrees trees;
		std::vector<String> names;
		for (int i = 0; i < paths; i++) {
			names.push_back("S" + itos(i));
			trees.receiver(names.back());
		}
		Node *game = trees.server_game;
		path_reuse_run(state, trees, paths, [&names, game](int p_call) {
			Node *n = memnew(Node);
			n->set_name(names[p_call % paths]);
			game->add_child(n);
			n->rpc("hit", p_call);
			memdelete(n);
		});
	}
	state.SetItemsProcessed(state.iterations() * CALLS_LATE);
}

} // namespace

BENCHMARK(BM_ServerJoinLeaveChurn)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenamedBackAndForth)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MadeAgainAtOneOfAHundredPaths)->Iterations(1)->Unit(benchmark::kMillisecond);
