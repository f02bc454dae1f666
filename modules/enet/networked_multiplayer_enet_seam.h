/* A way into NetworkedMultiplayerENet for the tests and the fuzz target: a
 * server on a host whose socket is closed at once, so nothing is sent or
 * received, with events handed to the peer by hand exactly as poll hands
 * them over; and the compressor callbacks and internals the tests check.
 * Nothing in the engine calls it. */
#ifndef NETWORKED_MULTIPLAYER_ENET_SEAM_H
#define NETWORKED_MULTIPLAYER_ENET_SEAM_H

#include "modules/enet/networked_multiplayer_enet.h"

class NetworkedMultiplayerENetSeam {
public:
	/* Serves with room for p_max_clients, on no socket. */
	static Error serve_offline(NetworkedMultiplayerENet *p_enet, int p_max_clients);
	/* A free peer of the offline host, connected at the ENet level with the
	 * three channels, so sends to it are queued (and never leave); null
	 * when every peer is taken. */
	static ENetPeer *open_peer(NetworkedMultiplayerENet *p_enet);

	/* The events ENet would deliver for p_peer. */
	static void connect(NetworkedMultiplayerENet *p_enet, ENetPeer *p_peer, uint32_t p_data);
	static void receive(NetworkedMultiplayerENet *p_enet, ENetPeer *p_peer, uint8_t p_channel, const uint8_t *p_data, size_t p_size, uint32_t p_flags = ENET_PACKET_FLAG_RELIABLE);
	static void disconnect(NetworkedMultiplayerENet *p_enet, ENetPeer *p_peer);

	/* The ENet peer the peer map holds for p_id, or null. */
	static ENetPeer *peer_of(NetworkedMultiplayerENet *p_enet, int p_id);
	/* Whether the peer map has an entry for p_id (a client's entries for
	 * the other clients hold no ENet peer). */
	static bool knows(NetworkedMultiplayerENet *p_enet, int p_id);
	static ENetHost *host_of(NetworkedMultiplayerENet *p_enet);
	/* The events a wait took from ENet that poll has not handled yet, and
	 * those a poll left of clients past their budget. */
	static int held(NetworkedMultiplayerENet *p_enet);

	static size_t compress(NetworkedMultiplayerENet *p_enet, const ENetBuffer *p_buffers, size_t p_count, size_t p_total, uint8_t *r_out, size_t p_out_limit);
	static size_t decompress(NetworkedMultiplayerENet *p_enet, const uint8_t *p_in, size_t p_in_size, uint8_t *r_out, size_t p_out_limit);
};

#endif // NETWORKED_MULTIPLAYER_ENET_SEAM_H
