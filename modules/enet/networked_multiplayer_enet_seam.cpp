/* The offline host is made by ENet itself (so every field is as ENet sets
 * it) and then loses its socket; ENet's sends on it fail quietly and its
 * destruction frees what was queued. */
#include "modules/enet/networked_multiplayer_enet_seam.h"

Error NetworkedMultiplayerENetSeam::serve_offline(NetworkedMultiplayerENet *p_enet, int p_max_clients) {
	ERR_FAIL_COND_V(p_enet->active, ERR_ALREADY_IN_USE);
	ENetHost *host = enet_host_create(nullptr, (size_t)p_max_clients, NetworkedMultiplayerENet::CHANNEL_COUNT, 0, 0);
	ERR_FAIL_COND_V(!host, ERR_CANT_CREATE);
	enet_socket_destroy(host->socket);
	host->socket = ENET_SOCKET_NULL;
	p_enet->_start_server(host);
	return OK;
}

ENetPeer *NetworkedMultiplayerENetSeam::open_peer(NetworkedMultiplayerENet *p_enet) {
	ENetHost *host = p_enet->host;
	if (!host)
		return nullptr;
	ENetAddress address;
	address.host = 0x0100007f; // 127.0.0.1 in network order; never reached
	address.port = 1;
	ENetPeer *peer = enet_host_connect(host, &address, NetworkedMultiplayerENet::CHANNEL_COUNT, 0);
	if (!peer)
		return nullptr;
	enet_peer_on_connect(peer);
	peer->state = ENET_PEER_STATE_CONNECTED;
	return peer;
}

void NetworkedMultiplayerENetSeam::connect(NetworkedMultiplayerENet *p_enet, ENetPeer *p_peer, uint32_t p_data) {
	ENetEvent event = {};
	event.type = ENET_EVENT_TYPE_CONNECT;
	event.peer = p_peer;
	event.data = p_data;
	p_enet->_handle_event(event);
}

void NetworkedMultiplayerENetSeam::receive(NetworkedMultiplayerENet *p_enet, ENetPeer *p_peer, uint8_t p_channel, const uint8_t *p_data, size_t p_size, uint32_t p_flags) {
	ENetEvent event = {};
	event.type = ENET_EVENT_TYPE_RECEIVE;
	event.peer = p_peer;
	event.channelID = p_channel;
	// As ENet makes a received packet: its own copy of the bytes.
	event.packet = enet_packet_create(p_data, p_size, p_flags & NetworkedMultiplayerENet::PACKET_FLAGS_MASK);
	if (!event.packet)
		return;
	p_enet->_handle_event(event);
}

void NetworkedMultiplayerENetSeam::disconnect(NetworkedMultiplayerENet *p_enet, ENetPeer *p_peer) {
	// ENet resets the peer before it hands out the event; the user data stays.
	enet_peer_reset(p_peer);
	ENetEvent event = {};
	event.type = ENET_EVENT_TYPE_DISCONNECT;
	event.peer = p_peer;
	p_enet->_handle_event(event);
}

ENetPeer *NetworkedMultiplayerENetSeam::peer_of(NetworkedMultiplayerENet *p_enet, int p_id) {
	Map<int, ENetPeer *>::Element *E = p_enet->peer_map.find(p_id);
	return E ? E->get() : nullptr;
}

bool NetworkedMultiplayerENetSeam::knows(NetworkedMultiplayerENet *p_enet, int p_id) {
	return p_enet->peer_map.has(p_id);
}

ENetHost *NetworkedMultiplayerENetSeam::host_of(NetworkedMultiplayerENet *p_enet) {
	return p_enet->host;
}

int NetworkedMultiplayerENetSeam::held(NetworkedMultiplayerENet *p_enet) {
	return p_enet->_pending_events();
}

size_t NetworkedMultiplayerENetSeam::compress(NetworkedMultiplayerENet *p_enet, const ENetBuffer *p_buffers, size_t p_count, size_t p_total, uint8_t *r_out, size_t p_out_limit) {
	return NetworkedMultiplayerENet::enet_compress(p_enet, p_buffers, p_count, p_total, r_out, p_out_limit);
}

size_t NetworkedMultiplayerENetSeam::decompress(NetworkedMultiplayerENet *p_enet, const uint8_t *p_in, size_t p_in_size, uint8_t *r_out, size_t p_out_limit) {
	return NetworkedMultiplayerENet::enet_decompress(p_enet, p_in, p_in_size, r_out, p_out_limit);
}
