// The ENet multiplayer peer on loopback beside raw libenet doing the same
// traffic in the same process: a round trip from one client through the
// server, a burst of packets from every client to the server (1, 8 and 32
// clients, reliable and unreliable), a relay from one client to another and
// a broadcast relayed to every other client. The raw side sends the same
// bytes (a 12-byte header in front of the payload), flushes after each send
// (as the peer did before it sent a frame's packets in one flush per poll;
// kept so these rows compare with the earlier measurements), and routes
// relays by reading the header as the peer does; the engine's side polls a
// sender after its sends, as its next frame does, for what it queued to
// leave. Then the cost per packet of each compression mode.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "core/io/marshalls.h"
#include "modules/enet/networked_multiplayer_enet.h"
#include "modules/enet/networked_multiplayer_enet_seam.h"
#include "modules/enet/register_types.h"

namespace {

typedef NetworkedMultiplayerPeer NMP;
typedef NetworkedMultiplayerENet ENet;

const int PAYLOAD = 64;
const int BURST = 4; // packets per client per round

void enet_up() {
	static bool up = false;
	if (!up) {
		register_enet_types();
		up = true;
	}
}

bool past(std::chrono::steady_clock::time_point p_deadline) {
	return std::chrono::steady_clock::now() > p_deadline;
}

std::chrono::steady_clock::time_point deadline() {
	return std::chrono::steady_clock::now() + std::chrono::seconds(2);
}

/* The engine: a server and n clients, all connected. */
struct EngineWorld {
	Ref<ENet> server;
	std::vector<Ref<ENet>> clients;

	bool start(int p_clients, ENet::CompressionMode p_mode = ENet::COMPRESS_NONE) {
		enet_up();
		server = Ref<ENet>(memnew(ENet));
		server->set_bind_ip(IP_Address(127, 0, 0, 1));
		server->set_compression_mode(p_mode);
		if (server->create_server(0, 64) != OK)
			return false;
		int port = NetworkedMultiplayerENetSeam::host_of(server.ptr())->address.port;
		for (int i = 0; i < p_clients; i++) {
			Ref<ENet> c = memnew(ENet);
			c->set_compression_mode(p_mode);
			if (c->create_client(IP_Address(127, 0, 0, 1), port) != OK)
				return false;
			clients.push_back(c);
		}
		auto until = deadline();
		while (true) {
			server->poll();
			bool all = true;
			for (Ref<ENet> &c : clients) {
				c->poll();
				all = all && c->get_connection_status() == NMP::CONNECTION_CONNECTED;
			}
			// every client has heard of every other one
			if (all) {
				for (Ref<ENet> &c : clients)
					for (Ref<ENet> &other : clients)
						if (c != other && !NetworkedMultiplayerENetSeam::knows(c.ptr(), other->get_unique_id()))
							all = false;
			}
			if (all)
				return true;
			if (past(until))
				return false;
		}
	}
	/* Polls p_peer until it holds p_count packets, then takes them. */
	static bool take(Ref<ENet> &p_peer, int p_count) {
		auto until = deadline();
		while (p_peer->get_available_packet_count() < p_count) {
			p_peer->poll();
			if (p_peer->get_available_packet_count() >= p_count)
				break;
			if (past(until))
				return false;
		}
		const uint8_t *data;
		int size;
		for (int i = 0; i < p_count; i++)
			p_peer->get_packet(&data, size);
		return true;
	}
	~EngineWorld() {
		for (Ref<ENet> &c : clients)
			c->close_connection();
		if (server.is_valid())
			server->close_connection();
	}
};

/* Raw libenet: the same star, with the header written and read by hand. */
struct RawWorld {
	ENetHost *server = nullptr;
	std::vector<ENetHost *> clients;
	std::vector<ENetPeer *> to_server;
	std::vector<uint32_t> ids;
	std::map<uint32_t, ENetPeer *> peers; // on the server, by id
	std::vector<int> received; // per client

	bool start(int p_clients) {
		enet_up();
		ENetAddress address;
		address.host = 0x0100007f;
		address.port = 0;
		server = enet_host_create(&address, 64, 3, 0, 0);
		if (!server)
			return false;
		address.port = server->address.port;
		for (int i = 0; i < p_clients; i++) {
			ENetHost *c = enet_host_create(nullptr, 1, 3, 0, 0);
			if (!c)
				return false;
			clients.push_back(c);
			ids.push_back(1000 + i);
			to_server.push_back(enet_host_connect(c, &address, 3, 1000 + i));
			received.push_back(0);
		}
		auto until = deadline();
		while ((int)peers.size() < p_clients || !all_connected()) {
			ENetEvent event;
			while (enet_host_service(server, &event, 0) > 0)
				if (event.type == ENET_EVENT_TYPE_CONNECT)
					peers[event.data] = event.peer;
			for (ENetHost *c : clients)
				while (enet_host_service(c, &event, 0) > 0) {
				}
			if (past(until))
				return false;
		}
		return true;
	}
	bool all_connected() const {
		for (ENetPeer *p : to_server)
			if (p->state != ENET_PEER_STATE_CONNECTED)
				return false;
		return true;
	}
	static ENetPacket *make(uint32_t p_from, int32_t p_target, uint32_t p_flags, const uint8_t *p_payload, int p_size) {
		ENetPacket *packet = enet_packet_create(nullptr, p_size + 12, p_flags);
		encode_uint32(p_from, &packet->data[0]);
		encode_uint32((uint32_t)p_target, &packet->data[4]);
		encode_uint32(p_flags, &packet->data[8]);
		memcpy(&packet->data[12], p_payload, p_size);
		return packet;
	}
	void send(int p_client, int32_t p_target, uint32_t p_flags, uint8_t p_channel, const uint8_t *p_payload, int p_size) {
		ENetPacket *packet = make(ids[p_client], p_target, p_flags, p_payload, p_size);
		if (enet_peer_send(to_server[p_client], p_channel, packet) != 0)
			enet_packet_destroy(packet);
		enet_host_flush(clients[p_client]);
	}
	/* Services the server until p_count packets arrived; relays what is
	 * addressed to a client, as the peer's server does; an echo sends each
	 * back to its sender. */
	bool serve(int p_count, bool p_echo) {
		auto until = deadline();
		int got = 0;
		while (got < p_count) {
			ENetEvent event;
			while (got < p_count && enet_host_service(server, &event, 0) > 0) {
				if (event.type != ENET_EVENT_TYPE_RECEIVE)
					continue;
				int32_t target = (int32_t)decode_uint32(&event.packet->data[4]);
				if (target > 1) {
					auto it = peers.find((uint32_t)target);
					if (it == peers.end() || enet_peer_send(it->second, event.channelID, event.packet) != 0)
						enet_packet_destroy(event.packet);
				} else if (target == 0) {
					uint32_t from = decode_uint32(&event.packet->data[0]);
					uint32_t flags = decode_uint32(&event.packet->data[8]) & 3;
					for (auto &entry : peers) {
						if (entry.first == from)
							continue;
						ENetPacket *copy = enet_packet_create(event.packet->data, event.packet->dataLength, flags);
						if (enet_peer_send(entry.second, event.channelID, copy) != 0)
							enet_packet_destroy(copy);
					}
					enet_packet_destroy(event.packet);
				} else if (p_echo) {
					ENetPacket *back = make(1, 0, event.packet->flags & 3, &event.packet->data[12], (int)event.packet->dataLength - 12);
					if (enet_peer_send(event.peer, event.channelID, back) != 0)
						enet_packet_destroy(back);
					enet_host_flush(server);
					enet_packet_destroy(event.packet);
				} else {
					enet_packet_destroy(event.packet);
				}
				got++;
			}
			if (past(until))
				return false;
		}
		return true;
	}
	/* Services client p_client until it received p_count packets. */
	bool take(int p_client, int p_count) {
		auto until = deadline();
		int got = 0;
		while (got < p_count) {
			ENetEvent event;
			// The relays the server queued leave with its next service call.
			enet_host_service(server, &event, 0);
			while (got < p_count && enet_host_service(clients[p_client], &event, 0) > 0) {
				if (event.type == ENET_EVENT_TYPE_RECEIVE) {
					enet_packet_destroy(event.packet);
					got++;
				}
			}
			if (past(until))
				return false;
		}
		return true;
	}
	~RawWorld() {
		for (ENetHost *c : clients)
			enet_host_destroy(c);
		if (server)
			enet_host_destroy(server);
	}
};

uint8_t payload[PAYLOAD] = { 1, 2, 3 };

void mode_of(bool p_reliable, NMP::TransferMode &r_mode, uint32_t &r_flags, uint8_t &r_channel) {
	r_mode = p_reliable ? NMP::TRANSFER_MODE_RELIABLE : NMP::TRANSFER_MODE_UNRELIABLE;
	r_flags = p_reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED;
	r_channel = p_reliable ? 1 : 2;
}

/* Args: clients, reliable. */
void BM_RoundTrip_Engine(benchmark::State &state) {
	EngineWorld w;
	if (!w.start((int)state.range(0)))
		return state.SkipWithError("no game");
	NMP::TransferMode mode;
	uint32_t flags;
	uint8_t channel;
	mode_of(state.range(1), mode, flags, channel);
	Ref<ENet> &c = w.clients[0];
	c->set_transfer_mode(mode);
	c->set_target_peer(1);
	w.server->set_transfer_mode(mode);
	for (auto _ : state) {
		c->put_packet(payload, PAYLOAD);
		c->poll(); // what the frame queued leaves
		auto until = deadline();
		while (w.server->get_available_packet_count() == 0 && !past(until))
			w.server->poll();
		if (w.server->get_available_packet_count() == 0)
			return state.SkipWithError("lost");
		w.server->set_target_peer(w.server->get_packet_peer());
		const uint8_t *data;
		int size;
		w.server->get_packet(&data, size);
		w.server->put_packet(data, size);
		w.server->poll();
		if (!EngineWorld::take(c, 1))
			return state.SkipWithError("lost");
	}
}

void BM_RoundTrip_RawENet(benchmark::State &state) {
	RawWorld w;
	if (!w.start((int)state.range(0)))
		return state.SkipWithError("no game");
	NMP::TransferMode mode;
	uint32_t flags;
	uint8_t channel;
	mode_of(state.range(1), mode, flags, channel);
	for (auto _ : state) {
		w.send(0, 1, flags, channel, payload, PAYLOAD);
		if (!w.serve(1, true) || !w.take(0, 1))
			return state.SkipWithError("lost");
	}
}

/* Every client sends BURST packets to the server, which takes them all. */
void BM_Burst_Engine(benchmark::State &state) {
	EngineWorld w;
	int n = (int)state.range(0);
	if (!w.start(n))
		return state.SkipWithError("no game");
	NMP::TransferMode mode;
	uint32_t flags;
	uint8_t channel;
	mode_of(state.range(1), mode, flags, channel);
	for (Ref<ENet> &c : w.clients) {
		c->set_transfer_mode(mode);
		c->set_target_peer(1);
	}
	for (auto _ : state) {
		for (Ref<ENet> &c : w.clients) {
			for (int k = 0; k < BURST; k++)
				c->put_packet(payload, PAYLOAD);
			c->poll(); // the client's frame: its packets leave in one flush
		}
		if (!EngineWorld::take(w.server, n * BURST))
			return state.SkipWithError("lost");
		for (Ref<ENet> &c : w.clients)
			c->poll(); // acknowledgements, as the raw side's clients get them
	}
	state.SetItemsProcessed(state.iterations() * n * BURST);
}

void BM_Burst_RawENet(benchmark::State &state) {
	RawWorld w;
	int n = (int)state.range(0);
	if (!w.start(n))
		return state.SkipWithError("no game");
	NMP::TransferMode mode;
	uint32_t flags;
	uint8_t channel;
	mode_of(state.range(1), mode, flags, channel);
	for (auto _ : state) {
		for (int i = 0; i < n; i++)
			for (int k = 0; k < BURST; k++)
				w.send(i, 1, flags, channel, payload, PAYLOAD);
		if (!w.serve(n * BURST, false))
			return state.SkipWithError("lost");
		ENetEvent event;
		for (ENetHost *c : w.clients)
			while (enet_host_service(c, &event, 0) > 0) {
			}
	}
	state.SetItemsProcessed(state.iterations() * n * BURST);
}

/* Client 0 to client 1 through the server; Args: clients, broadcast. A
 * broadcast reaches every other client, and the server too. */
void BM_Relay_Engine(benchmark::State &state) {
	EngineWorld w;
	int n = (int)state.range(0);
	bool broadcast = state.range(1);
	if (!w.start(n))
		return state.SkipWithError("no game");
	Ref<ENet> &from = w.clients[0];
	from->set_transfer_mode(NMP::TRANSFER_MODE_RELIABLE);
	from->set_target_peer(broadcast ? 0 : w.clients[1]->get_unique_id());
	for (auto _ : state) {
		from->put_packet(payload, PAYLOAD);
		from->poll();
		if (broadcast) {
			if (!EngineWorld::take(w.server, 1))
				return state.SkipWithError("lost");
			for (int i = 1; i < n; i++) {
				w.server->poll(); // the copies leave with the next service
				if (!EngineWorld::take(w.clients[i], 1))
					return state.SkipWithError("lost");
			}
		} else {
			auto until = deadline();
			while (w.clients[1]->get_available_packet_count() == 0 && !past(until)) {
				w.server->poll();
				w.clients[1]->poll();
			}
			if (!EngineWorld::take(w.clients[1], 1))
				return state.SkipWithError("lost");
		}
		from->poll();
	}
}

void BM_Relay_RawENet(benchmark::State &state) {
	RawWorld w;
	int n = (int)state.range(0);
	bool broadcast = state.range(1);
	if (!w.start(n))
		return state.SkipWithError("no game");
	int32_t target = broadcast ? 0 : (int32_t)w.ids[1];
	for (auto _ : state) {
		w.send(0, target, ENET_PACKET_FLAG_RELIABLE, 1, payload, PAYLOAD);
		if (!w.serve(1, false))
			return state.SkipWithError("lost");
		for (int i = 1; i < (broadcast ? n : 2); i++)
			if (!w.take(i, 1))
				return state.SkipWithError("lost");
		ENetEvent event;
		while (enet_host_service(w.clients[0], &event, 0) > 0) {
		}
	}
}

/* A 1 KiB compressible packet, client to server, per compression mode. */
void BM_Compression_Engine(benchmark::State &state) {
	EngineWorld w;
	if (!w.start(1, (ENet::CompressionMode)state.range(0)))
		return state.SkipWithError("no game");
	std::string text;
	while (text.size() < 1024)
		text += "position 12 velocity 0.25 0.5 health 100; ";
	text.resize(1024);
	Ref<ENet> &c = w.clients[0];
	c->set_transfer_mode(NMP::TRANSFER_MODE_RELIABLE);
	c->set_target_peer(1);
	for (auto _ : state) {
		c->put_packet((const uint8_t *)text.data(), (int)text.size());
		c->poll();
		if (!EngineWorld::take(w.server, 1))
			return state.SkipWithError("lost");
		c->poll();
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)text.size());
}

} // namespace

BENCHMARK(BM_RoundTrip_Engine)->ArgsProduct({ { 1, 8, 32 }, { 1, 0 } })->ArgNames({ "clients", "reliable" })->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoundTrip_RawENet)->ArgsProduct({ { 1, 8, 32 }, { 1, 0 } })->ArgNames({ "clients", "reliable" })->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Burst_Engine)->ArgsProduct({ { 1, 8, 32 }, { 1, 0 } })->ArgNames({ "clients", "reliable" })->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Burst_RawENet)->ArgsProduct({ { 1, 8, 32 }, { 1, 0 } })->ArgNames({ "clients", "reliable" })->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Relay_Engine)->ArgsProduct({ { 2, 8, 32 }, { 0, 1 } })->ArgNames({ "clients", "broadcast" })->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Relay_RawENet)->ArgsProduct({ { 2, 8, 32 }, { 0, 1 } })->ArgNames({ "clients", "broadcast" })->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Compression_Engine)->DenseRange(0, 3)->ArgName("mode")->Unit(benchmark::kMicrosecond);
