/* Helpers of the ENet peer tests: the module registered for the whole test
 * executable, a signal log per peer, a loopback game (a server and clients
 * polled together until a condition holds or a deadline passes), and a raw
 * libenet end that the tests drive by hand, as a hostile or foreign peer. */
#ifndef ENET_HELPERS_H
#define ENET_HELPERS_H

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/io/marshalls.h"
#include "core/object.h"
#include "modules/enet/networked_multiplayer_enet.h"
#include "modules/enet/networked_multiplayer_enet_seam.h"
#include "modules/enet/register_types.h"
#include "tests/support/report_capture.h"

/* Records every signal of the peers it is attached to as "label:signal(args)";
 * an action may run after a given signal, to act from inside poll. */
class SignalLog : public Object {
	OBJ_TYPE(SignalLog, Object);

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "record", &SignalLog::record);
	}

public:
	std::vector<std::string> lines;
	std::string act_on; // "label:signal"
	std::function<void()> action;

	Variant record(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
		r_error.error = Variant::CallError::CALL_OK;
		// The binds come last: label and signal name.
		std::string label = String(*p_args[p_argcount - 2]).utf8().get_data();
		std::string name = String(*p_args[p_argcount - 1]).utf8().get_data();
		std::string line = label + ":" + name + "(";
		for (int i = 0; i < p_argcount - 2; i++)
			line += (i ? "," : "") + std::string(String(*p_args[i]).utf8().get_data());
		line += ")";
		lines.push_back(line);
		if (action && act_on == label + ":" + name)
			action();
		return Variant();
	}

	void watch(Object *p_peer, const char *p_label) {
		static const char *const names[] = { "peer_connected", "peer_disconnected", "server_disconnected", "connection_succeeded", "connection_failed" };
		for (const char *name : names) {
			Vector<Variant> binds;
			binds.push_back(String(p_label));
			binds.push_back(String(name));
			p_peer->connect(name, this, "record", binds);
		}
	}

	bool has(const std::string &p_line) const {
		for (const std::string &l : lines)
			if (l == p_line)
				return true;
		return false;
	}
	/* The lines of one label, in order. */
	std::vector<std::string> of(const std::string &p_label) const {
		std::vector<std::string> r;
		for (const std::string &l : lines)
			if (l.compare(0, p_label.size() + 1, p_label + ":") == 0)
				r.push_back(l);
		return r;
	}
};

inline IP_Address loopback() {
	return IP_Address(127, 0, 0, 1);
}

inline int server_port(Ref<NetworkedMultiplayerENet> p_server) {
	return NetworkedMultiplayerENetSeam::host_of(p_server.ptr())->address.port;
}

struct Received {
	int from = 0;
	std::string bytes;
};

/* Every packet waiting on p_peer, with its sender. */
inline std::vector<Received> drain(Ref<NetworkedMultiplayerENet> p_peer) {
	std::vector<Received> r;
	while (p_peer->get_available_packet_count() > 0) {
		Received got;
		got.from = p_peer->get_packet_peer();
		const uint8_t *data;
		int size;
		if (p_peer->get_packet(&data, size) != OK)
			break;
		got.bytes.assign((const char *)data, size);
		r.push_back(got);
	}
	return r;
}

inline Error send_text(Ref<NetworkedMultiplayerENet> p_peer, int p_target, const std::string &p_text, NetworkedMultiplayerPeer::TransferMode p_mode = NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE) {
	p_peer->set_target_peer(p_target);
	p_peer->set_transfer_mode(p_mode);
	return p_peer->put_packet((const uint8_t *)p_text.data(), (int)p_text.size());
}

/* A raw libenet host: what it receives and the events it saw, for the tests
 * that play a foreign or hostile end. */
struct RawEnd {
	struct Got {
		int channel = 0;
		uint32_t flags = 0; // the received packet's ENet flags
		std::string bytes;
	};

	ENetHost *host = nullptr;
	ENetPeer *peer = nullptr; // the last peer that connected, or the one connected to
	std::vector<ENetPeer *> peers;
	std::vector<uint32_t> connect_data;
	int connects = 0;
	int disconnects = 0;
	std::vector<Got> got;

	void service() {
		if (!host)
			return;
		ENetEvent event;
		while (enet_host_service(host, &event, 0) > 0) {
			switch (event.type) {
				case ENET_EVENT_TYPE_CONNECT:
					connects++;
					peer = event.peer;
					peers.push_back(event.peer);
					connect_data.push_back(event.data);
					break;
				case ENET_EVENT_TYPE_DISCONNECT:
					disconnects++;
					break;
				case ENET_EVENT_TYPE_RECEIVE: {
					Got g;
					g.channel = event.channelID;
					g.flags = event.packet->flags & (ENET_PACKET_FLAG_RELIABLE | ENET_PACKET_FLAG_UNSEQUENCED);
					g.bytes.assign((const char *)event.packet->data, event.packet->dataLength);
					got.push_back(g);
					enet_packet_destroy(event.packet);
				} break;
				default:
					break;
			}
		}
	}

	/* Sends raw bytes (a header of our choosing included) to p_to. */
	void send(ENetPeer *p_to, uint8_t p_channel, const std::string &p_bytes, uint32_t p_flags = ENET_PACKET_FLAG_RELIABLE) {
		ENetPacket *packet = enet_packet_create(p_bytes.data(), p_bytes.size(), p_flags);
		if (enet_peer_send(p_to, p_channel, packet) != 0)
			enet_packet_destroy(packet);
		enet_host_flush(host);
	}

	bool listen() {
		ENetAddress address;
		address.host = 0x0100007f;
		address.port = 0;
		host = enet_host_create(&address, 8, 3, 0, 0);
		return host != nullptr;
	}
	bool connect_to(int p_port, uint32_t p_data, size_t p_channels = 3) {
		host = enet_host_create(nullptr, 1, p_channels, 0, 0);
		if (!host)
			return false;
		// libenet seeds a host's connection ids from its address and the
		// clock's second, so a client made where the last one was freed
		// offers that one's id; should the system also give it the same
		// port, a server still holding the old client ignores the connect as
		// a repeat. The ids of the raw clients differ within the process.
		static std::atomic<uint32_t> hosts{ 0 };
		host->randomSeed = (hosts.fetch_add(1) + 1) * 2654435761u;
		ENetAddress address;
		address.host = 0x0100007f;
		address.port = (uint16_t)p_port;
		peer = enet_host_connect(host, &address, p_channels, p_data);
		return peer != nullptr;
	}
	int port() const { return host->address.port; }

	RawEnd() {}
	RawEnd(const RawEnd &) = delete;
	~RawEnd() {
		if (host)
			enet_host_destroy(host);
	}
};

/* 12-byte game header and payload, as a peer writes them. */
inline std::string game_packet(uint32_t p_sender, int32_t p_target, uint32_t p_flags, const std::string &p_payload) {
	uint8_t header[12];
	encode_uint32(p_sender, header);
	encode_uint32((uint32_t)p_target, header + 4);
	encode_uint32(p_flags, header + 8);
	return std::string((const char *)header, 12) + p_payload;
}

inline std::string system_message(uint32_t p_kind, uint32_t p_id) {
	uint8_t msg[8];
	encode_uint32(p_kind, msg);
	encode_uint32(p_id, msg + 4);
	return std::string((const char *)msg, 8);
}

/* The pieces of the scene tree's remote-call packets, as a foreign peer
 * writes them: a text with its 0, a little-endian uint32. */
inline std::string text(const char *p_text) {
	return std::string(p_text, strlen(p_text) + 1);
}

inline std::string u32(uint32_t p_value) {
	uint8_t b[4];
	encode_uint32(p_value, b);
	return std::string((const char *)b, 4);
}

/* The bytes of a call of p_method with INT arguments. */
inline std::string call_packet(uint32_t p_target, const char *p_method, std::vector<int> p_args, const char *p_path = nullptr) {
	std::string s = std::string(1, '\0') + u32(p_target) + text(p_method) + std::string(1, (char)p_args.size());
	for (int a : p_args)
		s += u32(2) + u32((uint32_t)a);
	if (p_path)
		s += text(p_path);
	return s;
}

/* A call of p_method with one INT argument on the node at p_path, the path
 * spelled out after the call. */
inline std::string inline_call_packet(const char *p_method, int p_arg, const char *p_path) {
	uint32_t path_at = (uint32_t)call_packet(0, p_method, { p_arg }).size();
	return call_packet(path_at | 0x80000000u, p_method, { p_arg }, p_path);
}

/* Polls the active peers and services the raw ends every millisecond until
 * p_done holds or p_ms milliseconds pass; true when it held. */
inline bool pump(const std::vector<NetworkedMultiplayerENet *> &p_peers, const std::vector<RawEnd *> &p_raw, const std::function<bool()> &p_done, int p_ms = 5000) {
	auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(p_ms);
	while (true) {
		for (NetworkedMultiplayerENet *peer : p_peers)
			if (peer->get_connection_status() != NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED)
				peer->poll();
		for (RawEnd *raw : p_raw)
			raw->service();
		if (p_done && p_done())
			return true;
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		usleep(1000);
	}
}

/* A server on 127.0.0.1 and clients that connect to it in turn, each with a
 * signal log label ("S", "A", "B", ...). */
struct Game {
	Ref<NetworkedMultiplayerENet> server;
	std::vector<Ref<NetworkedMultiplayerENet>> clients;
	SignalLog *log = nullptr;

	std::vector<NetworkedMultiplayerENet *> all() {
		std::vector<NetworkedMultiplayerENet *> r;
		r.push_back(server.ptr());
		for (Ref<NetworkedMultiplayerENet> &c : clients)
			r.push_back(c.ptr());
		return r;
	}

	/* Starts the server and connects p_clients clients, each once the last is
	 * known everywhere; false when something did not come up in time. */
	bool start(int p_clients, NetworkedMultiplayerENet::CompressionMode p_mode = NetworkedMultiplayerENet::COMPRESS_NONE) {
		log = memnew(SignalLog);
		server = Ref<NetworkedMultiplayerENet>(memnew(NetworkedMultiplayerENet));
		server->set_bind_ip(loopback());
		server->set_compression_mode(p_mode);
		if (server->create_server(0, 32) != OK)
			return false;
		log->watch(server.ptr(), "S");
		for (int i = 0; i < p_clients; i++) {
			Ref<NetworkedMultiplayerENet> c = memnew(NetworkedMultiplayerENet);
			c->set_compression_mode(p_mode);
			if (c->create_client(loopback(), server_port(server)) != OK)
				return false;
			std::string label(1, (char)('A' + i));
			log->watch(c.ptr(), label.c_str());
			clients.push_back(c);
			size_t expected = (size_t)(i + 1);
			bool up = pump(all(), {}, [&]() {
				// every client so far knows the server and every other client
				for (const Ref<NetworkedMultiplayerENet> &k : clients)
					if (k->get_connection_status() != NetworkedMultiplayerPeer::CONNECTION_CONNECTED)
						return false;
				size_t known = 0;
				for (const std::string &l : log->lines)
					if (l.find(":peer_connected(") != std::string::npos)
						known++;
				// server: n, each client: 1 + others
				return known == expected + expected * expected;
			});
			if (!up)
				return false;
		}
		return true;
	}
	int id(int p_client) const { return clients[p_client]->get_unique_id(); }

	~Game() {
		for (Ref<NetworkedMultiplayerENet> &c : clients)
			c->close_connection();
		if (server.is_valid())
			server->close_connection();
		clients.clear();
		server.unref();
		if (log)
			memdelete(log);
	}
};

#endif // ENET_HELPERS_H
