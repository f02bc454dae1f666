// Remote calls on loopback beside raw libenet in the same process. Sending:
// a call with five arguments (an int, a real, a short string, a Vector3 and
// a small array) from Node::rpc_id to the bytes handed to ENet, in the short
// form with a warm path cache, beside enet_peer_send of the same prebuilt
// bytes (followed, as the engine's peer does, by a flush); and the inline
// form, for a peer that never confirms. Receiving: the tree's poll taking
// that packet from ENet, decoding it and calling the bound method, beside a
// raw ENet receive and a direct C++ call of the same method. Queues are
// drained every BATCH calls outside the timing.
#include <benchmark/benchmark.h>

#include "bench/support/scene_setup.h"

#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/io/marshalls.h"
#include "core/object_type_db.h"
#include "modules/enet/networked_multiplayer_enet.h"
#include "modules/enet/networked_multiplayer_enet_seam.h"
#include "modules/enet/register_types.h"
#include "scene/main/node.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"

namespace {

typedef NetworkedMultiplayerENet ENet;

const int BATCH = 64;
const uint32_t RAW_ID = 777;

class BenchNode : public Node {
	OBJ_TYPE(BenchNode, Node);

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method("hit", &BenchNode::hit);
	}

public:
	int64_t sum = 0;
	void hit(int p_a, float p_b, const String &p_c, const Vector3 &p_d, const Array &p_e) {
		sum += p_a + (int)p_b + p_c.length() + (int)p_d.x + p_e.size();
	}
};

void up() {
	static bool done = false;
	if (done)
		return;
	register_enet_types();
	bench_scene_setup();
	ObjectTypeDB::register_type<BenchNode>();
	done = true;
}

struct Args {
	Variant a = 12345;
	Variant b = 2.5;
	Variant c = String("hello");
	Variant d = Vector3(1, 2, 3);
	Variant e;
	Args() {
		Array arr;
		arr.push_back(1);
		arr.push_back(2);
		arr.push_back(3);
		e = arr;
	}
};

std::string u32(uint32_t p_value) {
	uint8_t b[4];
	encode_uint32(p_value, b);
	return std::string((const char *)b, 4);
}

/* The short-form call packet the engine sends for Args, path id 1. */
std::string short_call(const Args &p_args) {
	std::string s = std::string(1, '\0') + u32(1) + std::string("hit", 4) + std::string(1, '\5');
	const Variant *v[5] = { &p_args.a, &p_args.b, &p_args.c, &p_args.d, &p_args.e };
	for (const Variant *x : v) {
		int len = 0;
		encode_variant(*x, nullptr, len);
		std::string buf(len, '\0');
		encode_variant(*x, (uint8_t *)&buf[0], len);
		s += buf;
	}
	return s;
}

/* A libenet host and its one connected peer. */
struct RawHost {
	ENetHost *host = nullptr;
	ENetPeer *peer = nullptr;
	int received = 0;
	size_t last_size = 0;

	bool listen() {
		ENetAddress address;
		address.host = 0x0100007f;
		address.port = 0;
		host = enet_host_create(&address, 4, 3, 0, 0);
		return host;
	}
	bool connect_to(int p_port, uint32_t p_data) {
		host = enet_host_create(nullptr, 1, 3, 0, 0);
		ENetAddress address;
		address.host = 0x0100007f;
		address.port = (uint16_t)p_port;
		peer = enet_host_connect(host, &address, 3, p_data);
		return peer;
	}
	/* Services once; calls p_on for every packet received. */
	template <class F>
	void service(F p_on) {
		ENetEvent event;
		while (enet_host_service(host, &event, 0) > 0) {
			if (event.type == ENET_EVENT_TYPE_CONNECT) {
				peer = event.peer;
			} else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
				received++;
				last_size = event.packet->dataLength;
				p_on(event.packet);
				enet_packet_destroy(event.packet);
			}
		}
	}
	void service() {
		service([](ENetPacket *) {});
	}
	void send(const std::string &p_bytes) {
		ENetPacket *packet = enet_packet_create(p_bytes.data(), p_bytes.size(), ENET_PACKET_FLAG_RELIABLE);
		enet_peer_send(peer, 1, packet);
		enet_host_flush(host);
	}
	~RawHost() {
		if (host)
			enet_host_destroy(host);
	}
};

bool until(const std::function<void()> &p_step, const std::function<bool()> &p_done) {
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
	while (!p_done()) {
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		p_step();
	}
	return true;
}

/* A game server tree with "Main" and a raw client with id 777. */
struct EngineServer {
	SceneTree *tree = nullptr;
	BenchNode *main = nullptr;
	Ref<ENet> enet;
	RawHost client;

	bool start(bool p_confirm) {
		up();
		tree = memnew(SceneTree);
		tree->init();
		main = memnew(BenchNode);
		main->set_name("Main");
		main->rpc_config("hit", Node::RPC_MODE_REMOTE);
		tree->get_root()->add_child(main);
		enet = Ref<ENet>(memnew(ENet));
		enet->set_bind_ip(IP_Address(127, 0, 0, 1));
		if (enet->create_server(0, 4) != OK)
			return false;
		tree->set_network_peer(enet);
		client.connect_to(NetworkedMultiplayerENetSeam::host_of(enet.ptr())->address.port, RAW_ID);
		if (!until([&]() { tree->_network_poll(); client.service(); }, [&]() { return NetworkedMultiplayerENetSeam::knows(enet.ptr(), RAW_ID) && client.peer && client.peer->state == ENET_PEER_STATE_CONNECTED; }))
			return false;
		// The first call teaches the path; the client confirms when asked to.
		main->rpc_id(RAW_ID, "hit", 0, 0.0, String(), Vector3(), Array());
		// The peer only queues what the tree sends; its poll flushes.
		if (!until([&]() { enet->poll(); client.service(); }, [&]() { return client.received >= 2; }))
			return false;
		if (p_confirm) {
			std::string confirm = u32(RAW_ID) + u32(1) + u32(1) + std::string("\3/root/Main", 12);
			client.send(confirm);
			// Probe until a call arrives in the short form.
			Args args;
			const size_t short_size = 12 + short_call(args).size();
			bool is_short = false;
			for (int i = 0; i < 100 && !is_short; i++) {
				tree->_network_poll();
				int before = client.received;
				main->rpc_id(RAW_ID, "hit", args.a, args.b, args.c, args.d, args.e);
				if (!until([&]() { enet->poll(); client.service(); }, [&]() { return client.received > before; }))
					return false;
				is_short = client.last_size == short_size;
			}
			if (!is_short)
				return false;
		}
		return true;
	}
	void drain(int p_expected) {
		until([&]() { enet->poll(); client.service(); }, [&]() { return client.received >= p_expected; });
	}
	~EngineServer() {
		if (tree) {
			tree->set_network_peer(Ref<NetworkedMultiplayerPeer>());
			tree->finish();
			memdelete(tree);
		}
		if (enet.is_valid())
			enet->close_connection();
	}
};

void send_engine(benchmark::State &state, bool p_confirm) {
	EngineServer world;
	if (!world.start(p_confirm)) {
		state.SkipWithError("no loopback game");
		return;
	}
	Args args;
	int sent = 0;
	int base = world.client.received;
	for (auto _ : state) {
		world.main->rpc_id(RAW_ID, "hit", args.a, args.b, args.c, args.d, args.e);
		if (++sent % BATCH == 0) {
			state.PauseTiming();
			world.drain(base + sent);
			state.ResumeTiming();
		}
	}
	world.drain(base + sent);
	state.SetItemsProcessed(state.iterations());
	state.counters["bytes"] = (double)world.client.last_size;
}

void BM_RpcSend_Engine(benchmark::State &state) {
	send_engine(state, true);
}

void BM_RpcSendInline_Engine(benchmark::State &state) {
	send_engine(state, false);
}

void BM_RpcSend_RawENet(benchmark::State &state) {
	up();
	RawHost server, client;
	server.listen();
	client.connect_to(server.host->address.port, RAW_ID);
	if (!until([&]() { server.service(); client.service(); }, [&]() { return server.peer && client.peer->state == ENET_PEER_STATE_CONNECTED; })) {
		state.SkipWithError("no loopback pair");
		return;
	}
	Args args;
	const std::string bytes = u32(1) + u32(RAW_ID) + u32(1) + short_call(args);
	int sent = 0;
	for (auto _ : state) {
		ENetPacket *packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
		enet_peer_send(server.peer, 1, packet);
		enet_host_flush(server.host);
		if (++sent % BATCH == 0) {
			state.PauseTiming();
			until([&]() { server.service(); client.service(); }, [&]() { return client.received >= sent; });
			state.ResumeTiming();
		}
	}
	until([&]() { server.service(); client.service(); }, [&]() { return client.received >= sent; });
	state.SetItemsProcessed(state.iterations());
}

void BM_RpcReceive_Engine(benchmark::State &state) {
	EngineServer world;
	if (!world.start(false)) {
		state.SkipWithError("no loopback game");
		return;
	}
	Args args;
	// The client teaches the server its own path id 1, then calls in the short form.
	const std::string header = u32(RAW_ID) + u32(1) + u32(1);
	world.client.send(header + std::string("\2", 1) + u32(1) + std::string("/root/Main", 11));
	const std::string call = header + short_call(args);
	int64_t before = world.main->sum;
	int64_t per_call = 12345 + 2 + 5 + 1 + 3;
	int64_t calls = 0;
	for (auto _ : state) {
		state.PauseTiming();
		world.client.service(); // the acknowledgements, which keep the window open
		for (int i = 0; i < BATCH; i++)
			world.client.send(call);
		calls += BATCH;
		// Wait until ENet has the datagrams, untimed.
		usleep(200);
		state.ResumeTiming();
		while (world.main->sum - before < calls * per_call)
			world.tree->_network_poll();
	}
	state.SetItemsProcessed(state.iterations() * BATCH);
}

void BM_RpcReceive_RawENet(benchmark::State &state) {
	up();
	BenchNode *node = memnew(BenchNode);
	RawHost server, client;
	server.listen();
	client.connect_to(server.host->address.port, RAW_ID);
	if (!until([&]() { server.service(); client.service(); }, [&]() { return server.peer && client.peer->state == ENET_PEER_STATE_CONNECTED; })) {
		state.SkipWithError("no loopback pair");
		memdelete(node);
		return;
	}
	Args args;
	const std::string call = u32(RAW_ID) + u32(1) + u32(1) + short_call(args);
	int64_t per_call = 12345 + 2 + 5 + 1 + 3;
	int64_t calls = 0;
	Array arr = args.e;
	for (auto _ : state) {
		state.PauseTiming();
		client.service(); // the acknowledgements, which keep the window open
		for (int i = 0; i < BATCH; i++)
			client.send(call);
		calls += BATCH;
		usleep(200);
		state.ResumeTiming();
		while (node->sum < calls * per_call) {
			server.service([&](ENetPacket *p_packet) {
				benchmark::DoNotOptimize(p_packet->data);
				node->hit(12345, 2.5, "hello", Vector3(1, 2, 3), arr);
			});
		}
	}
	state.SetItemsProcessed(state.iterations() * BATCH);
	memdelete(node);
}

} // namespace

BENCHMARK(BM_RpcSend_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RpcSend_RawENet)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RpcSendInline_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RpcReceive_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RpcReceive_RawENet)->Unit(benchmark::kMicrosecond);
