/* The ENet server's receive path without sockets: the input is a script of
 * events for up to six clients of an offline server (connect with an id,
 * packets on any channel with any bytes, disconnect, refusing connections),
 * with the queue drained between them, and datagrams for the decompressor
 * with any output limit. Whatever the events, the server keeps its
 * invariants: it is connected with id 1, every queued packet holds its
 * header and names a sender it accepted, and the decompressor writes nothing
 * past its limit. */
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/fuzz_input.h"
#include "modules/enet/networked_multiplayer_enet_seam.h"
#include "modules/enet/register_types.h"

namespace {

const int CLIENTS = 6;

bool connected(ENetPeer *p_peer) {
	return p_peer && p_peer->state == ENET_PEER_STATE_CONNECTED;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool up = false;
	if (!up) {
		fuzz_core_up();
		register_enet_types();
		up = true;
	}
	typedef NetworkedMultiplayerENetSeam Seam;

	FuzzInput in{ p_data, p_size };
	Ref<NetworkedMultiplayerENet> server = memnew(NetworkedMultiplayerENet);
	server->set_compression_mode((NetworkedMultiplayerENet::CompressionMode)(in.byte() & 3));
	if (Seam::serve_offline(server.ptr(), CLIENTS) != OK)
		__builtin_trap();

	ENetPeer *clients[CLIENTS] = {};
	bool announced[CLIENTS] = {}; // ENet reports a connection once
	std::vector<uint8_t> payload, out;
	int events = 0;
	while (in.more() && events++ < 256) {
		uint8_t op = in.byte();
		int k = (op >> 4) % CLIENTS;
		switch (op & 7) {
			case 0: { // a connection request with an id
				if (!connected(clients[k]) || announced[k]) {
					clients[k] = Seam::open_peer(server.ptr());
					announced[k] = false;
				}
				uint32_t id = in.u32();
				if (clients[k]) {
					Seam::connect(server.ptr(), clients[k], id);
					announced[k] = true;
				}
			} break;
			case 1:
			case 2: { // a packet: channel, flags, length, bytes
				uint8_t channel = in.byte() & 3;
				uint32_t flags = in.byte();
				size_t len = in.byte() | ((size_t)(in.byte() & 7) << 8);
				payload.assign(len, 0);
				for (size_t i = 0; i < len && in.more(); i++)
					payload[i] = in.byte();
				// Often a well-formed header naming the connection's own id.
				if ((op & 7) == 2 && len >= 4 && connected(clients[k]) && clients[k]->data)
					memcpy(payload.data(), clients[k]->data, 4);
				if (connected(clients[k]))
					Seam::receive(server.ptr(), clients[k], channel, payload.data(), payload.size(), flags);
			} break;
			case 3: { // the connection ends
				if (connected(clients[k]))
					Seam::disconnect(server.ptr(), clients[k]);
			} break;
			case 4: {
				server->set_refuse_new_connections(in.byte() & 1);
			} break;
			case 5: { // what the server queued so far
				while (server->get_available_packet_count() > 0) {
					int from = server->get_packet_peer();
					const uint8_t *buf;
					int size;
					if (server->get_packet(&buf, size) != OK || size < 0)
						__builtin_trap();
					if (from < 2 && from != 1)
						__builtin_trap();
					if (size > 0) {
						volatile uint8_t ends = buf[0] ^ buf[size - 1]; // both ends are readable
						(void)ends;
					}
				}
			} break;
			case 6: { // a datagram for the decompressor, with an output limit
				size_t limit = in.byte() | ((size_t)in.byte() << 8);
				size_t len = in.byte() | ((size_t)(in.byte() & 7) << 8);
				payload.assign(p_data + in.pos, p_data + in.pos + (len < in.size - in.pos ? len : in.size - in.pos));
				in.pos += payload.size();
				out.assign(limit + 16, 0x5A);
				size_t got = Seam::decompress(server.ptr(), payload.data(), payload.size(), out.data(), limit);
				if (got > limit)
					__builtin_trap();
				for (size_t i = limit; i < out.size(); i++)
					if (out[i] != 0x5A)
						__builtin_trap();
			} break;
			case 7: {
				server->set_compression_mode((NetworkedMultiplayerENet::CompressionMode)(in.byte() & 3));
			} break;
		}
		if (server->get_connection_status() != NetworkedMultiplayerPeer::CONNECTION_CONNECTED || server->get_unique_id() != 1)
			__builtin_trap();
	}
	server->close_connection();
	return 0;
}
