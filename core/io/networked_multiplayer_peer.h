/* NetworkedMultiplayerPeer: this process's end of a network game, a packet
 * peer that addresses participants by id (the server is always 1). Callers
 * choose the destination and delivery guarantee of the packets they send
 * next, ask who sent the packet they take next, and call poll, the only
 * place where the connection signals are emitted. A server passes on only
 * what the packets' user says a receiver could read. */
#ifndef NETWORKED_MULTIPLAYER_PEER_H
#define NETWORKED_MULTIPLAYER_PEER_H

#include "core/io/packet_peer.h"

class NetworkedMultiplayerPeer : public PacketPeer {
	OBJ_TYPE(NetworkedMultiplayerPeer, PacketPeer);

protected:
	static void _bind_methods();

public:
	enum {
		TARGET_PEER_BROADCAST = 0,
		TARGET_PEER_SERVER = 1
	};

	enum TransferMode : int {
		TRANSFER_MODE_UNRELIABLE,
		TRANSFER_MODE_UNRELIABLE_ORDERED,
		TRANSFER_MODE_RELIABLE,
	};

	enum ConnectionStatus : int {
		CONNECTION_DISCONNECTED,
		CONNECTION_CONNECTING,
		CONNECTION_CONNECTED,
	};

	virtual void set_transfer_mode(TransferMode p_mode) = 0;
	/* 0 everyone, 1 the server, above 1 one participant, -N everyone but N. */
	virtual void set_target_peer(int p_peer_id) = 0;

	/* The sender of the packet the next get_packet returns. */
	virtual int get_packet_peer() const = 0;

	virtual bool is_server() const = 0;

	virtual void poll() = 0;
	/* Waits p_usec, keeping the transport's own traffic moving meanwhile
	 * (what was queued leaves; what arrives is read and acknowledged) while
	 * delivering nothing: signals and packets still come only from poll, in
	 * the order they arrived. The default only sleeps. */
	virtual void wait(uint32_t p_usec);

	virtual int get_unique_id() const = 0;

	virtual void set_refuse_new_connections(bool p_enable) = 0;
	virtual bool is_refusing_new_connections() const = 0;

	virtual ConnectionStatus get_connection_status() const = 0;

	/* What a server passes on from one client to others: the user of the
	 * packets (the scene tree) says from a packet's bytes alone whether a
	 * receiver could read it, and what it could not is not passed on. With
	 * none set every packet is. A check that goes with its user is released
	 * by it (release_relay_check with the same p_userdata). */
	typedef bool (*RelayCheck)(void *p_userdata, const uint8_t *p_payload, int p_size);
	void set_relay_check(RelayCheck p_check, void *p_userdata) {
		relay_check = p_check;
		relay_check_userdata = p_userdata;
	}
	void release_relay_check(void *p_userdata) {
		if (relay_check_userdata == p_userdata)
			set_relay_check(nullptr, nullptr);
	}

	/* The user of the packets could not read one that p_peer sent (by the
	 * same judgement as the relay check's). A server counts it with the
	 * packets it could not read itself, and disconnects a client that sends
	 * too many (at its next poll). The default does nothing. */
	virtual void packet_unreadable(int p_peer) { (void)p_peer; }

	NetworkedMultiplayerPeer() {}

protected:
	/* Whether the check lets p_payload be passed on. */
	bool _relayable(const uint8_t *p_payload, int p_size) const {
		return !relay_check || relay_check(relay_check_userdata, p_payload, p_size);
	}

private:
	RelayCheck relay_check = nullptr;
	void *relay_check_userdata = nullptr;
};

#endif // NETWORKED_MULTIPLAYER_PEER_H
