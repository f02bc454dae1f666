/* NetworkedMultiplayerENet: the multiplayer peer over ENet, a star of one
 * server (id 1) and clients that connect to it alone. Channel 0 carries the
 * server's add-peer and remove-peer messages, channels 1 and 2 game packets
 * behind a 12-byte header (sender, target, flags); the server relays what
 * clients address to each other. What arrives from the network is checked
 * before it is trusted: a client speaks only for its own id, relayed flags
 * keep only the reliable and unsequenced bits, only what the relay check
 * lets pass is relayed, and every refused send releases its packet. Between polls the host may be serviced by wait: the
 * events it takes from ENet are held, in order, for the next poll. */
#ifndef NETWORKED_MULTIPLAYER_ENET_H
#define NETWORKED_MULTIPLAYER_ENET_H

#include <enet/enet.h>

#include "core/io/compression.h"
#include "core/io/ip_address.h"
#include "core/io/networked_multiplayer_peer.h"
#include "core/io/peer_report_limiter.h"
#include "core/list.h"
#include "core/map.h"
#include "core/ring_buffer.h"

class NetworkedMultiplayerENet : public NetworkedMultiplayerPeer {
	OBJ_TYPE(NetworkedMultiplayerENet, NetworkedMultiplayerPeer);

public:
	enum CompressionMode : int {
		COMPRESS_NONE,
		COMPRESS_RANGE_CODER,
		COMPRESS_FASTLZ,
		COMPRESS_ZLIB
	};

	enum {
		HEADER_SIZE = 12,
		SYSTEM_MESSAGE_SIZE = 8,
		MAX_PACKET_SIZE = 1 << 24,
		// The largest payload put_packet takes: header and payload fit 16 MiB.
		MAX_PAYLOAD_SIZE = MAX_PACKET_SIZE - HEADER_SIZE,
		CHANNEL_COUNT = 3,
		// The events one poll handles at most; the rest wait for the next.
		MAX_EVENTS_PER_POLL = 1024,
		// What a server's poll handles of one client at most: this many
		// packets, or packets up to this many bytes (always one); the rest
		// wait, in order, for the next poll, so that no client holds back
		// the others.
		PEER_PACKETS_PER_POLL = 64,
		PEER_BYTES_PER_POLL = 256 * 1024,
		// A client of which this many packets within a second cannot be
		// read is disconnected.
		PEER_UNREADABLE_MAX = 20,
		// What ENet holds of one peer's packets not yet handled (beyond it
		// ENet takes nothing more from that peer, unacknowledged, so that
		// the peer sends it again), besides the one packet arriving.
		PEER_WAITING_BYTES = 64 * 1024,
		// The events a wait takes from ENet and holds for poll at most;
		// beyond them it still moves the traffic, leaving the events queued
		// in ENet.
		MAX_HELD_EVENTS = MAX_EVENTS_PER_POLL,
		// A server's socket receive buffer per client it takes.
		RECEIVE_BUFFER_PER_CLIENT = 4096,
		// The socket reads at the end of a poll at most, each of up to the
		// datagrams ENet reads in one go.
		DRAIN_BATCHES = 8,
		// A wait goes on servicing after this many failed service calls
		// (each a datagram ENet could not take) at most.
		MAX_SERVICE_FAILURES = 64
	};

private:
	friend class NetworkedMultiplayerENetSeam;

	enum {
		SYSMSG_ADD_PEER,
		SYSMSG_REMOVE_PEER
	};

	enum {
		SYSCH_CONFIG,
		SYSCH_RELIABLE,
		SYSCH_UNRELIABLE
	};

	// The only ENet flags a packet of this peer carries, on the wire or relayed.
	static const uint32_t PACKET_FLAGS_MASK = ENET_PACKET_FLAG_RELIABLE | ENET_PACKET_FLAG_UNSEQUENCED;

	struct Packet {
		ENetPacket *packet = nullptr;
		int from = 0;
	};

	/* What a server keeps of a connected client, as the ENet peer's data. */
	struct PeerRecord {
		uint32_t id = 0; // first: the id is read through the data alone
		uint32_t budget_poll = 0; // the poll the counts below belong to
		int budget_packets = 0;
		int budget_bytes = 0;
		uint64_t unreadable_since = 0; // the start of the second counted
		int unreadable = 0;
	};

	bool active = false;
	// The connections closed so far: after a signal, the handlers may have
	// closed the connection and started another, which the rest of the
	// event must leave alone.
	uint32_t closed_connections = 0;
	bool server = false;
	uint32_t unique_id = 0;
	int target_peer = 0;
	TransferMode transfer_mode = TRANSFER_MODE_RELIABLE;
	ENetHost *host = nullptr;
	bool refuse_connections = false;
	ConnectionStatus connection_status = CONNECTION_DISCONNECTED;
	Map<int, ENetPeer *> peer_map;
	CompressionMode compression_mode = COMPRESS_NONE;

	mutable List<Packet> incoming_packets;
	mutable Packet current_packet;

	// What wait took from ENet, for poll to handle first, in order. A
	// departure among them stops further service until poll has seen it:
	// ENet frees the peer's slot when it hands out the event, and a new
	// connection must not take the slot before the peer map lets it go.
	RingBuffer<ENetEvent> held_events;
	int held_departures = 0;
	// What a poll left of senders past their budget, in order, for the next
	// poll to handle before the held events; the two rings take turns.
	RingBuffer<ENetEvent> deferred_events[2];
	int deferring = 0; // the ring a poll defers into
	uint32_t poll_count = 0;
	// The client whose packets were found unreadable once too often, to be
	// disconnected once its event is done (or at the next poll); 0 for none.
	int unreadable_id = 0;

	Vector<uint8_t> src_compressor_mem;
	Vector<uint8_t> dst_compressor_mem;
	ENetCompressor enet_compressor;

	uint32_t bind_ip = 0; // network order; 0 = any local address

	// Reports a sender's packets cause, limited per sender.
	PeerReportLimiter peer_reports;

	uint32_t _gen_unique_id() const;
	void _pop_current_packet() const;
	void _setup_compressor();
	/* Sets the peer serving on p_host, which it now owns. */
	void _start_server(ENetHost *p_host);
	/* The participant an event comes from, 0 for a peer without an id. */
	static int _sender_of(const ENetEvent &event);
	/* Whether the sender of event may still cause a report. */
	bool _report_allowed(const ENetEvent &event);
	/* Counts a packet of event's sender that could not be read. */
	void _count_unreadable(const ENetEvent &event);
	/* Counts a packet of p_record's client that could not be read. */
	void _count_unreadable(PeerRecord *p_record);
	/* Disconnects the client unreadable_id names, if it is still there,
	 * with one report, as a departure. False when a handler closed the
	 * connection. */
	bool _drop_unreadable_peer();
	/* Whether ENet holds as much of p_peer's packets as it takes and none
	 * can ever be handed out: they wait behind one that is missing, which
	 * ENet would no longer take either. */
	bool _stalled(ENetPeer *p_peer) const;
	/* Disconnects the clients _stalled finds, with one report each; false
	 * when a handler closed the connection. */
	bool _drop_stalled_peers();
	/* Whether a server's poll may handle event now, counting it against
	 * its sender's budget; false when the sender's budget is spent. */
	bool _within_budget(const ENetEvent &event);
	/* Handles event now (counting it in r_handled), or defers it for the
	 * next poll (where there must be room); r_stop when poll must stop. A
	 * held or deferred departure is counted in held_departures. */
	void _take_or_defer(ENetEvent &event, int &r_handled, bool &r_stop);
	/* Removes every held and deferred event of p_peer, releasing its packets. */
	void _forget_held(ENetPeer *p_peer);
	/* Whether an event of p_peer is held or deferred. */
	bool _holds_events_of(const ENetPeer *p_peer) const;
	/* The events held and deferred. */
	int _pending_events() const;
	/* Queues p_packet to p_peer; a refused packet is released here. */
	static bool _send(ENetPeer *p_peer, uint8_t p_channel, ENetPacket *p_packet);
	void _send_system_message(ENetPeer *p_peer, uint32_t p_kind, uint32_t p_id);
	/* Handles one event of the host; false when poll must stop. */
	bool _handle_event(ENetEvent &event);
	/* The server's departure of a client: the others are told, its record
	 * goes and "peer_disconnected" is emitted; false when a handler closed
	 * the connection. */
	bool _client_left(ENetPeer *p_peer);
	/* Drops a connection at once: the peer is reset and what is held for
	 * it is released. */
	void _refuse(ENetPeer *p_peer);
	void _release_held_events();
	/* One service call of the host, its event held for poll (while there is
	 * room: beyond it ENet keeps its events queued); ENet's result: 1 an
	 * event, 0 none, below 0 a failure. */
	int _service_once(enet_uint32 p_timeout_ms);
	/* What the socket holds now is read and acknowledged, whatever the
	 * poll's budget left: a frame that runs long loses nothing to a full
	 * socket. */
	void _drain();
	/* Emits p_signal (with p_arg, unless empty); false when a handler closed
	 * the connection meanwhile (and may have started another). */
	bool _emit_keeping_connection(const char *p_signal, const Variant &p_arg = Variant());
	/* False when a handler closed the connection. */
	bool _handle_connect(ENetEvent &event);
	bool _handle_disconnect(ENetEvent &event);
	void _handle_system_message(ENetEvent &event);
	void _handle_game_packet(ENetEvent &event);
	void _handle_unknown_channel(ENetEvent &event);

	static size_t enet_compress(void *context, const ENetBuffer *inBuffers, size_t inBufferCount, size_t inLimit, enet_uint8 *outData, size_t outLimit);
	static size_t enet_decompress(void *context, const enet_uint8 *inData, size_t inLimit, enet_uint8 *outData, size_t outLimit);
	static void enet_compressor_destroy(void *context);

protected:
	static void _bind_methods();

public:
	void set_transfer_mode(TransferMode p_mode) override;
	void set_target_peer(int p_peer) override;

	int get_packet_peer() const override;

	Error create_server(int p_port, int p_max_clients = 32, int p_in_bandwidth = 0, int p_out_bandwidth = 0);
	Error create_client(const IP_Address &p_ip, int p_port, int p_in_bandwidth = 0, int p_out_bandwidth = 0);

	void close_connection();

	void poll() override;
	void wait(uint32_t p_usec) override;

	bool is_server() const override;

	int get_available_packet_count() const override;
	Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) const override;
	Error put_packet(const uint8_t *p_buffer, int p_buffer_size) override;

	int get_max_packet_size() const override;

	ConnectionStatus get_connection_status() const override;

	void packet_unreadable(int p_peer) override;

	void set_refuse_new_connections(bool p_enable) override;
	bool is_refusing_new_connections() const override;

	int get_unique_id() const override;

	void set_compression_mode(CompressionMode p_mode);
	CompressionMode get_compression_mode() const;

	void set_bind_ip(const IP_Address &p_ip);

	NetworkedMultiplayerENet();
	~NetworkedMultiplayerENet();
};

#endif // NETWORKED_MULTIPLAYER_ENET_H
