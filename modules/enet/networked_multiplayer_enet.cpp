/* NetworkedMultiplayerENet: hosts, events, routing and the datagram
 * compressors. Ownership of ENet packets: a received packet is ours until it
 * is queued, handed out as the current packet or released; a packet given to
 * an ENet send call is ENet's, unless ENet refuses it, in which case it is
 * released at once. Signals are emitted while the state for the event is
 * already updated; a handler may close the connection, and start another,
 * so after every emit nothing the close destroyed (host, peers, records) is
 * touched again, nor the new connection. Sends are only queued: the host is
 * flushed once a poll and once at the close, and serviced by wait, which the
 * main loop calls for the pause between frames, so that acknowledgements and
 * answers do not wait for a frame. */
#include "modules/enet/networked_multiplayer_enet.h"

#include <unistd.h>

#include "core/io/marshalls.h"
#include "core/method_bind.h"
#include "core/os/os.h"

/* A packet refused: reported with its condition (within the sender's
 * report budget), released, and the event is done. One that cannot be read
 * (cut short, forged, on no channel of ours, unreadable to its receivers)
 * also counts against its sender; one that is only refused (addressed to a
 * client that has just left) does not. */
/* m_text is the condition as the report shows it. */
#define ENET_REFUSE_IF_TEXT(m_cond, m_text, m_unreadable)     \
	if (unlikely(m_cond)) {                                   \
		if (_report_allowed(event))                           \
			ERR_PRINT_COND_TEXT(m_text, ERR_TAIL_CONTINUING); \
		if (m_unreadable)                                     \
			_count_unreadable(event);                         \
		enet_packet_destroy(event.packet);                    \
		return;                                               \
	}
#define ENET_DROP_IF_TEXT(m_cond, m_text) ENET_REFUSE_IF_TEXT(m_cond, m_text, true)
#define ENET_DROP_IF(m_cond) ENET_DROP_IF_TEXT(m_cond, _STR(m_cond))
#define ENET_REFUSE_IF(m_cond) ENET_REFUSE_IF_TEXT(m_cond, _STR(m_cond), false)

static void _mode_to_flags(NetworkedMultiplayerPeer::TransferMode p_mode, uint32_t &r_flags, uint8_t &r_channel) {
	switch (p_mode) {
		case NetworkedMultiplayerPeer::TRANSFER_MODE_UNRELIABLE:
			r_flags = ENET_PACKET_FLAG_UNSEQUENCED;
			r_channel = 2;
			return;
		case NetworkedMultiplayerPeer::TRANSFER_MODE_UNRELIABLE_ORDERED:
			r_flags = 0;
			r_channel = 2;
			return;
		case NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE:
			r_flags = ENET_PACKET_FLAG_RELIABLE;
			r_channel = 1;
			return;
	}
	r_flags = 0;
	r_channel = 1;
}

void NetworkedMultiplayerENet::set_transfer_mode(TransferMode p_mode) {
	transfer_mode = p_mode;
}

void NetworkedMultiplayerENet::set_target_peer(int p_peer) {
	target_peer = p_peer;
}

int NetworkedMultiplayerENet::get_packet_peer() const {
	ERR_FAIL_COND_V(!active, 1);
	ERR_FAIL_COND_V(incoming_packets.size()==0, 1);
	return incoming_packets.front()->get().from;
}

void NetworkedMultiplayerENet::_start_server(ENetHost *p_host) {
	host = p_host;
	_setup_compressor();
	active = true;
	server = true;
	refuse_connections = false;
	unique_id = 1;
	connection_status = CONNECTION_CONNECTED;
}

Error NetworkedMultiplayerENet::create_server(int p_port, int p_max_clients, int p_in_bandwidth, int p_out_bandwidth) {
	ERR_FAIL_COND_V(active, ERR_ALREADY_IN_USE);

	ENetAddress address;
	address.host = bind_ip;
	address.port = (uint16_t)p_port;

	ENetHost *host = enet_host_create(&address, (size_t)p_max_clients, CHANNEL_COUNT, (enet_uint32)p_in_bandwidth, (enet_uint32)p_out_bandwidth);
	ERR_FAIL_COND_V(!host, ERR_CANT_CREATE);
	// What the clients send while a frame runs waits in the socket: room
	// for a frame's datagrams of every client, beyond ENet's own size (the
	// system may cap it, net.core.rmem_max on Linux).
	if (p_max_clients > ENET_HOST_RECEIVE_BUFFER_SIZE / RECEIVE_BUFFER_PER_CLIENT)
		enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, p_max_clients * RECEIVE_BUFFER_PER_CLIENT);
	// What a client sends faster than its budget is handled, or behind one
	// of its packets that went missing, waits in ENet up to this much.
	host->maximumWaitingData = PEER_WAITING_BYTES;

	_start_server(host);
	return OK;
}

Error NetworkedMultiplayerENet::create_client(const IP_Address &p_ip, int p_port, int p_in_bandwidth, int p_out_bandwidth) {
	ERR_FAIL_COND_V(active, ERR_ALREADY_IN_USE);
	ERR_FAIL_COND_V(p_ip.type != IP_Address::TYPE_IPV4, ERR_INVALID_PARAMETER);

	host = enet_host_create(nullptr, 1, CHANNEL_COUNT, (enet_uint32)p_in_bandwidth, (enet_uint32)p_out_bandwidth);
	ERR_FAIL_COND_V(!host, ERR_CANT_CREATE);

	_setup_compressor();
	unique_id = _gen_unique_id();

	ENetAddress address;
	memcpy(&address.host, p_ip.field8, 4);
	address.port = (uint16_t)p_port;

	ENetPeer *peer = enet_host_connect(host, &address, CHANNEL_COUNT, unique_id);
	if (peer == nullptr) {
		enet_host_destroy(host);
		host = nullptr;
		ERR_FAIL_COND_V(!peer, ERR_CANT_CREATE);
	}

	connection_status = CONNECTION_CONNECTING;
	active = true;
	server = false;
	refuse_connections = false;
	return OK;
}

int NetworkedMultiplayerENet::_sender_of(const ENetEvent &event) {
	const uint32_t *id = (const uint32_t *)event.peer->data;
	return id ? (int)*id : 0; // peers without an id share one budget
}

bool NetworkedMultiplayerENet::_report_allowed(const ENetEvent &event) {
	return peer_reports.allow(_sender_of(event));
}

void NetworkedMultiplayerENet::_count_unreadable(const ENetEvent &event) {
	if (server)
		_count_unreadable((PeerRecord *)event.peer->data);
}

void NetworkedMultiplayerENet::_count_unreadable(PeerRecord *p_record) {
	if (!p_record)
		return;
	const uint64_t now = OS::get_singleton()->get_ticks_usec();
	if (p_record->unreadable == 0 || now - p_record->unreadable_since >= (uint64_t)PeerReportLimiter::WINDOW_USEC) {
		p_record->unreadable_since = now;
		p_record->unreadable = 0;
	}
	if (++p_record->unreadable >= PEER_UNREADABLE_MAX)
		unreadable_id = (int)p_record->id;
}

void NetworkedMultiplayerENet::packet_unreadable(int p_peer) {
	Map<int, ENetPeer *>::Element *E = server ? peer_map.find(p_peer) : nullptr;
	if (E && E->get())
		_count_unreadable((PeerRecord *)E->get()->data);
}

bool NetworkedMultiplayerENet::_drop_unreadable_peer() {
	Map<int, ENetPeer *>::Element *E = peer_map.find(unreadable_id);
	unreadable_id = 0;
	if (!E || !E->get() || !E->get()->data)
		return true; // gone meanwhile
	ENetPeer *peer = E->get();
	// Said once for each client, outside the budgets: the server's own
	// doing, as often as clients can connect at most.
	WARN_PRINT("Peer " + itos(E->key()) + " disconnected: " + itos(PEER_UNREADABLE_MAX) + " of its packets within a second could not be read.");
	// Told in order, without a flush of every peer's traffic as a
	// disconnection at once would make: ENet takes nothing more from the
	// peer meanwhile, and its own departure, later, finds no record.
	_forget_held(peer);
	enet_peer_disconnect(peer, 0);
	return _client_left(peer);
}

bool NetworkedMultiplayerENet::_send(ENetPeer *p_peer, uint8_t p_channel, ENetPacket *p_packet) {
	if (p_peer && enet_peer_send(p_peer, p_channel, p_packet) == 0)
		return true;
	// A refused packet stays ours; one ENet also holds elsewhere is released by ENet.
	if (p_packet->referenceCount == 0)
		enet_packet_destroy(p_packet);
	// A peer whose departure a wait holds for poll is reset already but
	// keeps its id record: what is sent to it is dropped, as ENet drops what
	// is queued for a peer that goes.
	return p_peer && p_peer->data && p_peer->state == ENET_PEER_STATE_DISCONNECTED;
}

void NetworkedMultiplayerENet::_send_system_message(ENetPeer *p_peer, uint32_t p_kind, uint32_t p_id) {
	ENetPacket *packet = enet_packet_create(nullptr, SYSTEM_MESSAGE_SIZE, ENET_PACKET_FLAG_RELIABLE);
	if (!packet)
		return;
	encode_uint32(p_kind, &packet->data[0]);
	encode_uint32(p_id, &packet->data[4]);
	_send(p_peer, SYSCH_CONFIG, packet);
}

void NetworkedMultiplayerENet::_refuse(ENetPeer *p_peer) {
	enet_peer_reset(p_peer);
	// What the connection sent during a wait goes with it.
	_forget_held(p_peer);
}

void NetworkedMultiplayerENet::_forget_held(ENetPeer *p_peer) {
	// Each ring is read whole and written back: the others' events keep
	// their order.
	for (RingBuffer<ENetEvent> *ring : { &held_events, &deferred_events[0], &deferred_events[1] }) {
		for (int i = ring->data_left(); i > 0; i--) {
			ENetEvent held = {};
			ring->read(&held, 1);
			if (held.peer != p_peer) {
				ring->write(&held, 1);
				continue;
			}
			if (held.type == ENET_EVENT_TYPE_RECEIVE)
				enet_packet_destroy(held.packet);
			else if (held.type == ENET_EVENT_TYPE_DISCONNECT)
				held_departures--;
		}
	}
}

bool NetworkedMultiplayerENet::_holds_events_of(const ENetPeer *p_peer) const {
	for (const RingBuffer<ENetEvent> *ring : { &held_events, &deferred_events[0], &deferred_events[1] }) {
		for (int i = 0; i < ring->data_left(); i++) {
			ENetEvent held;
			ring->copy(&held, i, 1);
			if (held.peer == p_peer)
				return true;
		}
	}
	return false;
}

int NetworkedMultiplayerENet::_pending_events() const {
	return held_events.data_left() + deferred_events[0].data_left() + deferred_events[1].data_left();
}

bool NetworkedMultiplayerENet::_emit_keeping_connection(const char *p_signal, const Variant &p_arg) {
	const uint32_t connection = closed_connections;
	emit_signal(p_signal, p_arg);
	return closed_connections == connection;
}

bool NetworkedMultiplayerENet::_handle_connect(ENetEvent &event) {
	if (server && refuse_connections) {
		_refuse(event.peer);
		return true;
	}

	uint32_t remote = event.data ? event.data : 1;
	// Ids name participants in 31 bits; 1 is the server and 0 no one. A
	// client without every channel could be sent nothing on those it lacks.
	if (server && (remote < 2 || remote > (uint32_t)INT32_MAX || peer_map.has((int)remote) || event.peer->channelCount < CHANNEL_COUNT)) {
		_refuse(event.peer);
		return true;
	}
	int new_id = (int)remote;

	if (server) {
		PeerRecord *record = memnew(PeerRecord);
		record->id = remote;
		event.peer->data = record;
	} else {
		event.peer->data = memnew(uint32_t(remote));
	}
	peer_map.insert(new_id, event.peer);

	connection_status = CONNECTION_CONNECTED;

	if (!_emit_keeping_connection("peer_connected", new_id))
		return false; // closed by a handler, which may have started another

	if (!server) {
		emit_signal("connection_succeeded");
		return true;
	}
	// A handler that polled may have seen the peer leave already, its
	// departure told to the others: then its arrival is told to no one.
	Map<int, ENetPeer *>::Element *arrived = peer_map.find(new_id);
	if (!arrived || arrived->get() != event.peer)
		return true;
	for (Map<int, ENetPeer *>::Element *E = peer_map.front(); E; E = E->next()) {
		if (E->key() == new_id)
			continue;
		_send_system_message(event.peer, SYSMSG_ADD_PEER, (uint32_t)E->key());
		_send_system_message(E->get(), SYSMSG_ADD_PEER, (uint32_t)new_id);
	}
	return true;
}

bool NetworkedMultiplayerENet::_handle_disconnect(ENetEvent &event) {
	uint32_t *id = (uint32_t *)event.peer->data;

	if (!id) {
		if (!server)
			emit_signal("connection_failed");
		return true;
	}

	if (server)
		return _client_left(event.peer);

	// A handler may have closed it already, and connected again.
	if (_emit_keeping_connection("server_disconnected"))
		close_connection();
	return false;
}

bool NetworkedMultiplayerENet::_client_left(ENetPeer *p_peer) {
	PeerRecord *record = (PeerRecord *)p_peer->data;
	int gone = (int)record->id;
	for (Map<int, ENetPeer *>::Element *E = peer_map.front(); E; E = E->next()) {
		if (E->key() == gone)
			continue;
		_send_system_message(E->get(), SYSMSG_REMOVE_PEER, (uint32_t)gone);
	}
	// The record goes before the signal: a handler that polls may let a
	// new connection into the slot the peer left.
	peer_map.erase(gone);
	peer_reports.forget(gone);
	memdelete(record);
	p_peer->data = nullptr;

	return _emit_keeping_connection("peer_disconnected", gone);
}

void NetworkedMultiplayerENet::_handle_system_message(ENetEvent &event) {
	ENET_DROP_IF(event.packet->dataLength < 8);
	ENET_DROP_IF(server);

	uint32_t msg = decode_uint32(&event.packet->data[0]);
	uint32_t about = decode_uint32(&event.packet->data[4]);
	enet_packet_destroy(event.packet);

	// The server's own entry and this client's id are not the server's to
	// announce: an add would replace the server's peer by none.
	if (about == 1 || about == unique_id)
		return;

	switch (msg) {
		case SYSMSG_ADD_PEER: {
			peer_map.insert((int)about, nullptr);
			emit_signal("peer_connected", (int)about);
		} break;
		case SYSMSG_REMOVE_PEER: {
			peer_map.erase((int)about);
			emit_signal("peer_disconnected", (int)about);
		} break;
	}
}

void NetworkedMultiplayerENet::_handle_game_packet(ENetEvent &event) {
	ENET_DROP_IF_TEXT(event.packet->dataLength < 12, "event.packet->dataLength<12");

	uint32_t source = decode_uint32(&event.packet->data[0]);
	// 64-bit, so that negating any header value is defined.
	int64_t target = (int32_t)decode_uint32(&event.packet->data[4]);
	// Only the bits this peer itself writes may reach ENet from a client.
	uint32_t flags = decode_uint32(&event.packet->data[8]) & PACKET_FLAGS_MASK;

	Packet packet;
	packet.packet = event.packet;
	packet.from = (int)source;

	if (!server) {
		incoming_packets.push_back(packet);
		return;
	}

	uint32_t *id = (uint32_t *)event.peer->data;
	ENET_DROP_IF(!id);
	ENET_DROP_IF_TEXT(source != *id, "source!=*id");

	if (target == 1) {
		incoming_packets.push_back(packet);
		return;
	}
	// What the receivers could not read is not passed on: one bad packet is
	// one sender's fault, not a fault at every client. The server, when it
	// is among the receivers, reads it and reports it itself.
	const uint8_t *payload = &event.packet->data[HEADER_SIZE];
	const int payload_size = (int)event.packet->dataLength - HEADER_SIZE;
	if (target > 1) {
		ENET_REFUSE_IF(!peer_map.has(target));
		const bool readable = _relayable(payload, payload_size);
		ENET_DROP_IF(!readable);
		_send(peer_map[(int)target], event.channelID, event.packet);
		return;
	}

	int64_t exclude = -target; // 0 for a broadcast: no participant has id 0
	const bool readable = _relayable(payload, payload_size);
	if (exclude == 1)
		ENET_DROP_IF(!readable);
	for (Map<int, ENetPeer *>::Element *E = peer_map.front(); E && readable; E = E->next()) {
		if (E->key() == (int)source || E->key() == exclude)
			continue;
		ENetPacket *copy = enet_packet_create(event.packet->data, event.packet->dataLength, flags);
		if (copy)
			_send(E->get(), event.channelID, copy);
	}

	if (exclude == 1)
		enet_packet_destroy(event.packet);
	else
		incoming_packets.push_back(packet);
}

void NetworkedMultiplayerENet::_handle_unknown_channel(ENetEvent &event) {
	ENET_DROP_IF(true);
}

bool NetworkedMultiplayerENet::_handle_event(ENetEvent &event) {
	switch (event.type) {
		case ENET_EVENT_TYPE_CONNECT:
			return _handle_connect(event);
		case ENET_EVENT_TYPE_DISCONNECT:
			return _handle_disconnect(event);
		case ENET_EVENT_TYPE_RECEIVE: {
			if (event.channelID == SYSCH_CONFIG)
				_handle_system_message(event);
			else if (event.channelID < CHANNEL_COUNT)
				_handle_game_packet(event);
			else
				_handle_unknown_channel(event);
			return unreadable_id ? _drop_unreadable_peer() : true;
		}
		case ENET_EVENT_TYPE_NONE:
			return true;
	}
	return true;
}

bool NetworkedMultiplayerENet::_stalled(ENetPeer *p_peer) const {
	if (p_peer->totalWaitingData < host->maximumWaitingData || !enet_list_empty(&p_peer->dispatchedCommands))
		return false;
	// A channel whose next packet is there but not whole (fragments still
	// coming) is on its way; one whose first held packet comes after a
	// missing one is stuck.
	bool gap = false;
	for (size_t i = 0; i < p_peer->channelCount; i++) {
		ENetChannel *channel = &p_peer->channels[i];
		if (enet_list_empty(&channel->incomingReliableCommands))
			continue;
		const ENetIncomingCommand *first = (const ENetIncomingCommand *)enet_list_front(&channel->incomingReliableCommands);
		if (first->reliableSequenceNumber == (enet_uint16)(channel->incomingReliableSequenceNumber + 1))
			return false;
		gap = true;
	}
	return gap;
}

bool NetworkedMultiplayerENet::_drop_stalled_peers() {
	for (Map<int, ENetPeer *>::Element *E = peer_map.front(); E;) {
		Map<int, ENetPeer *>::Element *next = E->next();
		ENetPeer *peer = E->get();
		if (peer && peer->data && peer->state == ENET_PEER_STATE_CONNECTED && _stalled(peer)) {
			WARN_PRINT("Peer " + itos(E->key()) + " disconnected: " + itos(PEER_WAITING_BYTES) + " bytes of its packets wait behind one that never came.");
			const uint32_t connection = closed_connections;
			_forget_held(peer);
			enet_peer_disconnect(peer, 0);
			if (!_client_left(peer) || closed_connections != connection)
				return false;
			next = peer_map.front(); // the handlers may have changed the map
		}
		E = next;
	}
	return true;
}

bool NetworkedMultiplayerENet::_within_budget(const ENetEvent &event) {
	PeerRecord *record = server ? (PeerRecord *)event.peer->data : nullptr;
	if (!record)
		return true; // a connection being made, or no server's
	if (record->budget_poll != poll_count) {
		record->budget_poll = poll_count;
		record->budget_packets = 0;
		record->budget_bytes = 0;
	}
	// A departure or arrival behind packets left for later waits for them.
	if (record->budget_packets >= PEER_PACKETS_PER_POLL || (record->budget_packets > 0 && record->budget_bytes >= PEER_BYTES_PER_POLL))
		return false;
	if (event.type == ENET_EVENT_TYPE_RECEIVE) {
		record->budget_packets++;
		record->budget_bytes += (int)MIN(event.packet->dataLength, (size_t)PEER_BYTES_PER_POLL);
	}
	return true;
}

void NetworkedMultiplayerENet::_take_or_defer(ENetEvent &event, int &r_handled, bool &r_stop) {
	r_stop = false;
	if (!_within_budget(event)) {
		deferred_events[deferring].write(&event, 1);
		return;
	}
	r_handled++;
	if (event.type == ENET_EVENT_TYPE_DISCONNECT)
		held_departures--;
	r_stop = !_handle_event(event) || !host || !active;
}

void NetworkedMultiplayerENet::poll() {
	ERR_FAIL_COND(!active);

	_pop_current_packet();

	// What the last frame queued leaves in one datagram per peer.
	enet_host_flush(host);

	// At most a budget of events: under a steady stream the frame still ends,
	// and what is left stays queued, in order, for the next poll. What the
	// last poll deferred comes first, then what a wait held; ENet's own are
	// later ones. A client past its own budget has the rest of its events
	// deferred, in order, so that others' are handled meanwhile. An event is
	// taken only while a deferral has room.
	poll_count++;
	if (deferred_events[0].size() == 0) {
		for (RingBuffer<ENetEvent> &ring : deferred_events)
			ring.resize(nearest_shift((int)MAX_EVENTS_PER_POLL) + 1);
	}
	RingBuffer<ENetEvent> &earlier = deferred_events[deferring];
	deferring = 1 - deferring;
	RingBuffer<ENetEvent> &later = deferred_events[deferring];
	ENetEvent event;
	int handled = 0;
	bool stop = false;
	// A client the scene tree found unreadable too often since the last
	// poll goes first, and those whose packets can never come.
	if (unreadable_id && !_drop_unreadable_peer())
		return;
	if (server && !_drop_stalled_peers())
		return;
	while (handled < MAX_EVENTS_PER_POLL && earlier.read(&event, 1) == 1) {
		_take_or_defer(event, handled, stop);
		if (stop)
			return;
	}
	// Whatever the budget left of them keeps its place, ahead of the rest.
	while (earlier.read(&event, 1) == 1)
		later.write(&event, 1);
	while (handled < MAX_EVENTS_PER_POLL && later.space_left() > 0 && held_events.read(&event, 1) == 1) {
		_take_or_defer(event, handled, stop);
		if (stop)
			return;
	}
	for (int taken = 0; handled < MAX_EVENTS_PER_POLL && taken < MAX_EVENTS_PER_POLL && later.space_left() > 0 && held_events.data_left() == 0; taken++) {
		if (!host || !active)
			return;
		// A time-out of 0: the caller's frame never waits for the network.
		int ret = enet_host_service(host, &event, 0);
		if (ret == 0)
			break;
		if (ret < 0)
			continue; // a datagram ENet could not take; the next one may do
		if (event.type == ENET_EVENT_TYPE_DISCONNECT)
			held_departures++;
		_take_or_defer(event, handled, stop);
		if (stop)
			return;
	}
	if (!host || !active)
		return;
	peer_reports.flush();
	_drain();
}

int NetworkedMultiplayerENet::_service_once(enet_uint32 p_timeout_ms) {
	if (held_events.size() == 0)
		held_events.resize(nearest_shift((int)MAX_HELD_EVENTS) + 1); // a ring of 2^n holds 2^n - 1
	ENetEvent event;
	bool hold = _pending_events() < MAX_HELD_EVENTS;
	int ret = enet_host_service(host, hold ? &event : nullptr, p_timeout_ms);
	if (ret <= 0)
		return ret;
	// The departure of a client the server dropped itself (its record went
	// then, with what was held of it) has nothing left to hand out: it is
	// not held, so it stops no wait and no drain. A departure held stops
	// them, keeping the peer's slot from a newcomer until poll has seen it.
	if (event.type == ENET_EVENT_TYPE_DISCONNECT && server && !event.peer->data && !_holds_events_of(event.peer))
		return 1;
	held_events.write(&event, 1);
	if (event.type == ENET_EVENT_TYPE_DISCONNECT)
		held_departures++;
	return 1;
}

void NetworkedMultiplayerENet::_drain() {
	// Bounded: every event ENet still queues may be taken, then the socket
	// is read until it is empty, a few batches at most. A datagram ENet
	// could not take (one larger than its buffer) fails the call that read
	// it, and only that datagram is lost: the reading goes on, up to as
	// many failures as batches.
	int failures = 0;
	for (int i = 0; i < MAX_HELD_EVENTS + DRAIN_BATCHES && held_departures == 0; i++) {
		enet_uint32 received = host->totalReceivedPackets;
		int ret = _service_once(0);
		if (ret < 0 && ++failures <= DRAIN_BATCHES)
			continue;
		if (ret < 0 || (ret == 0 && host->totalReceivedPackets == received))
			return;
	}
}

void NetworkedMultiplayerENet::wait(uint32_t p_usec) {
	OS *os = OS::get_singleton();
	uint64_t now = os->get_ticks_usec();
	const uint64_t end = now + p_usec;
	// ENet waits in whole milliseconds and returns at each event; the rest
	// of the last millisecond is slept. A datagram ENet could not take fails
	// the call that read it alone, and the servicing goes on; a socket that
	// keeps failing ends it (poll finds out).
	int failures = 0;
	while (active && host && held_departures == 0 && now + 1000 <= end) {
		uint64_t before = now;
		int ret = _service_once((enet_uint32)((end - now) / 1000));
		now = os->get_ticks_usec();
		if (ret < 0 && ++failures <= MAX_SERVICE_FAILURES)
			continue;
		if (ret < 0 || (ret == 0 && now == before))
			break; // a clock that stands still (a test's) ends the wait too
	}
	now = os->get_ticks_usec();
	if (now < end)
		os->delay_usec((uint32_t)(end - now));
}

void NetworkedMultiplayerENet::_release_held_events() {
	ENetEvent event;
	for (RingBuffer<ENetEvent> *ring : { &held_events, &deferred_events[0], &deferred_events[1] })
		while (ring->read(&event, 1) == 1)
			if (event.type == ENET_EVENT_TYPE_RECEIVE)
				enet_packet_destroy(event.packet);
	held_departures = 0;
	unreadable_id = 0;
}

bool NetworkedMultiplayerENet::is_server() const {
	ERR_FAIL_COND_V(!active, false);
	return server;
}

void NetworkedMultiplayerENet::close_connection() {
	if (!active)
		return;

	_pop_current_packet();

	// What was queued since the last poll leaves before the disconnections,
	// which drop what a peer still has queued.
	enet_host_flush(host);

	bool peers_disconnected = false;
	for (Map<int, ENetPeer *>::Element *E = peer_map.front(); E; E = E->next()) {
		ENetPeer *peer = E->get();
		if (!peer)
			continue;
		if (server && peer->data)
			memdelete((PeerRecord *)peer->data);
		else if (peer->data)
			memdelete((uint32_t *)peer->data);
		peer->data = nullptr;
		enet_peer_disconnect_now(peer, unique_id);
		peers_disconnected = true;
	}

	if (peers_disconnected) {
		enet_host_flush(host);
		OS::get_singleton()->delay_usec(100); // let the notices leave
	}

	enet_host_destroy(host);
	host = nullptr;
	active = false;

	_release_held_events();
	while (incoming_packets.size()) {
		enet_packet_destroy(incoming_packets.front()->get().packet);
		incoming_packets.erase(incoming_packets.front());
	}
	peer_map.clear();
	peer_reports.clear();

	unique_id = 1;
	connection_status = CONNECTION_DISCONNECTED;
	closed_connections++;
}

int NetworkedMultiplayerENet::get_available_packet_count() const {
	return incoming_packets.size();
}

Error NetworkedMultiplayerENet::get_packet(const uint8_t **r_buffer, int &r_buffer_size) const {
	ERR_FAIL_COND_V(incoming_packets.size()==0, ERR_UNAVAILABLE);

	_pop_current_packet();

	current_packet = incoming_packets.front()->get();
	incoming_packets.erase(incoming_packets.front());

	*r_buffer = (const uint8_t *)&current_packet.packet->data[HEADER_SIZE];
	r_buffer_size = (int)current_packet.packet->dataLength - HEADER_SIZE;
	return OK;
}

Error NetworkedMultiplayerENet::put_packet(const uint8_t *p_buffer, int p_buffer_size) {
	ERR_FAIL_COND_V(!active, ERR_UNCONFIGURED);
	ERR_FAIL_COND_V(connection_status!=CONNECTION_CONNECTED, ERR_UNCONFIGURED);
	ERR_FAIL_COND_V(p_buffer_size < 0 || p_buffer_size > MAX_PAYLOAD_SIZE, ERR_INVALID_PARAMETER);

	uint32_t packet_flags;
	uint8_t channel;
	_mode_to_flags(transfer_mode, packet_flags, channel);

	int64_t target = target_peer;
	int64_t wanted = target < 0 ? -target : target;
	if (target != 0 && (wanted > INT32_MAX || !peer_map.has((int)wanted))) {
		ERR_FAIL_V(ERR_INVALID_PARAMETER);
	}
	if (!server) {
		ERR_FAIL_COND_V(!peer_map.has(1), ERR_BUG);
		ERR_FAIL_COND_V(!peer_map[1], ERR_BUG);
	}

	ENetPacket *packet = enet_packet_create(nullptr, (size_t)p_buffer_size + HEADER_SIZE, packet_flags);
	ERR_FAIL_COND_V(!packet, ERR_OUT_OF_MEMORY);
	encode_uint32(unique_id, &packet->data[0]);
	encode_uint32((uint32_t)target_peer, &packet->data[4]);
	encode_uint32(packet_flags, &packet->data[8]);
	if (p_buffer_size)
		memcpy(&packet->data[HEADER_SIZE], p_buffer, p_buffer_size);

	bool sent = true;
	if (server) {
		if (target == 0) {
			// The announced clients share the one packet, as they would in
			// the host's broadcast; that would also reach a connection ENet
			// completed during a wait and poll has not announced yet, which
			// is no participant yet. As there, a peer ENet no longer holds
			// connected (its departure held for poll) is passed over.
			for (Map<int, ENetPeer *>::Element *E = peer_map.front(); E; E = E->next())
				enet_peer_send(E->get(), channel, packet);
			if (packet->referenceCount == 0)
				enet_packet_destroy(packet);
		} else if (target < 0) {
			for (Map<int, ENetPeer *>::Element *E = peer_map.front(); E; E = E->next()) {
				if (E->key() == wanted)
					continue;
				ENetPacket *copy = enet_packet_create(packet->data, packet->dataLength, packet_flags);
				if (!copy || !_send(E->get(), channel, copy))
					sent = false;
			}
			enet_packet_destroy(packet);
		} else {
			sent = _send(peer_map[(int)wanted], channel, packet);
		}
	} else {
		sent = _send(peer_map[1], channel, packet); // the server routes it
	}

	// Queued only: the next poll (or the close) flushes the frame's sends.
	ERR_FAIL_COND_V(!sent, ERR_CONNECTION_ERROR);
	return OK;
}

int NetworkedMultiplayerENet::get_max_packet_size() const {
	return MAX_PACKET_SIZE;
}

void NetworkedMultiplayerENet::_pop_current_packet() const {
	if (current_packet.packet) {
		enet_packet_destroy(current_packet.packet);
		current_packet.packet = nullptr;
		current_packet.from = 0;
	}
}

NetworkedMultiplayerPeer::ConnectionStatus NetworkedMultiplayerENet::get_connection_status() const {
	return connection_status;
}

uint32_t NetworkedMultiplayerENet::_gen_unique_id() const {
	// From the system's random source: an id is sent to every participant,
	// so it must say nothing about this process.
	uint32_t hash = 0;
	while (hash < 2) {
		if (getentropy(&hash, sizeof(hash)) != 0) {
			ERR_PRINT("The system's random source failed; the id is derived from the clock");
			hash = 5381;
			hash = hash * 33 + (uint32_t)OS::get_singleton()->get_ticks_usec();
			hash = hash * 33 + (uint32_t)OS::get_singleton()->get_unix_time();
		}
		hash &= 0x7FFFFFFF;
	}
	return hash;
}

int NetworkedMultiplayerENet::get_unique_id() const {
	ERR_FAIL_COND_V(!active, 0);
	return (int)unique_id;
}

void NetworkedMultiplayerENet::set_refuse_new_connections(bool p_enable) {
	refuse_connections = p_enable;
}

bool NetworkedMultiplayerENet::is_refusing_new_connections() const {
	return refuse_connections;
}

void NetworkedMultiplayerENet::set_compression_mode(CompressionMode p_mode) {
	compression_mode = p_mode;
}

NetworkedMultiplayerENet::CompressionMode NetworkedMultiplayerENet::get_compression_mode() const {
	return compression_mode;
}

size_t NetworkedMultiplayerENet::enet_compress(void *context, const ENetBuffer *inBuffers, size_t inBufferCount, size_t inLimit, enet_uint8 *outData, size_t outLimit) {
	NetworkedMultiplayerENet *enet = (NetworkedMultiplayerENet *)context;

	if (inLimit > (size_t)INT32_MAX / 2)
		return 0;
	int total = (int)inLimit;
	if (enet->src_compressor_mem.size() < total && enet->src_compressor_mem.resize(total) != OK)
		return 0;

	int ofs = 0;
	for (size_t i = 0; i < inBufferCount && ofs < total; i++) {
		int piece = (int)MIN(inBuffers[i].dataLength, (size_t)(total - ofs));
		memcpy(&enet->src_compressor_mem.ptr()[ofs], inBuffers[i].data, piece);
		ofs += piece;
	}

	Compression::Mode mode;
	switch (enet->compression_mode) {
		case COMPRESS_FASTLZ:
			mode = Compression::MODE_FASTLZ;
			break;
		case COMPRESS_ZLIB:
			mode = Compression::MODE_DEFLATE;
			break;
		default:
			ERR_FAIL_V(0);
	}

	int req_size = Compression::get_max_compressed_buffer_size(ofs, mode);
	if (req_size < 0)
		return 0;
	if (enet->dst_compressor_mem.size() < req_size && enet->dst_compressor_mem.resize(req_size) != OK)
		return 0;

	int ret = Compression::compress(enet->dst_compressor_mem.ptr(), enet->src_compressor_mem.ptr(), ofs, mode);
	if (ret < 0 || (size_t)ret > outLimit)
		return 0; // ENet sends the datagram as it is

	memcpy(outData, enet->dst_compressor_mem.ptr(), ret);
	return (size_t)ret;
}

size_t NetworkedMultiplayerENet::enet_decompress(void *context, const enet_uint8 *inData, size_t inLimit, enet_uint8 *outData, size_t outLimit) {
	NetworkedMultiplayerENet *enet = (NetworkedMultiplayerENet *)context;

	Compression::Mode mode;
	switch (enet->compression_mode) {
		case COMPRESS_FASTLZ:
			mode = Compression::MODE_FASTLZ;
			break;
		case COMPRESS_ZLIB:
			mode = Compression::MODE_DEFLATE;
			break;
		default:
			return 0;
	}
	if (inLimit > (size_t)INT32_MAX)
		return 0;
	int limit = (int)MIN(outLimit, (size_t)INT32_MAX);

	int ret;
	if (mode == Compression::MODE_FASTLZ && limit < 16) {
		// A FastLZ block holds at least 16 bytes; Compression would cut it to
		// the limit, which must instead refuse the datagram.
		uint8_t block[16];
		ret = Compression::decompress(block, 16, inData, (int)inLimit, mode);
		if (ret > limit)
			return 0;
		if (ret > 0)
			memcpy(outData, block, ret);
	} else {
		ret = Compression::decompress(outData, limit, inData, (int)inLimit, mode);
	}
	// 0 tells ENet the datagram does not decompress; it is then dropped.
	return ret > 0 ? (size_t)ret : 0;
}

void NetworkedMultiplayerENet::enet_compressor_destroy(void *context) {
	(void)context; // the scratch buffers belong to the peer
}

void NetworkedMultiplayerENet::_setup_compressor() {
	switch (compression_mode) {
		case COMPRESS_NONE: {
			enet_host_compress(host, nullptr);
		} break;
		case COMPRESS_RANGE_CODER: {
			enet_host_compress_with_range_coder(host);
		} break;
		case COMPRESS_FASTLZ:
		case COMPRESS_ZLIB: {
			enet_host_compress(host, &enet_compressor);
		} break;
	}
}

void NetworkedMultiplayerENet::set_bind_ip(const IP_Address &p_ip) {
	ERR_FAIL_COND(p_ip.type != IP_Address::TYPE_IPV4);
	memcpy(&bind_ip, p_ip.field8, 4);
}

void NetworkedMultiplayerENet::_bind_methods() {
	ObjectTypeDB::bind_method("create_server", &NetworkedMultiplayerENet::create_server, 32, 0, 0);
	ObjectTypeDB::bind_method("create_client", &NetworkedMultiplayerENet::create_client, 0, 0);
	ObjectTypeDB::bind_method("close_connection", &NetworkedMultiplayerENet::close_connection);
	ObjectTypeDB::bind_method("set_compression_mode", &NetworkedMultiplayerENet::set_compression_mode);
	ObjectTypeDB::bind_method("get_compression_mode", &NetworkedMultiplayerENet::get_compression_mode);
	ObjectTypeDB::bind_method("set_bind_ip", &NetworkedMultiplayerENet::set_bind_ip);

	BIND_CONSTANT(COMPRESS_NONE);
	BIND_CONSTANT(COMPRESS_RANGE_CODER);
	BIND_CONSTANT(COMPRESS_FASTLZ);
	BIND_CONSTANT(COMPRESS_ZLIB);
}

NetworkedMultiplayerENet::NetworkedMultiplayerENet() {
	enet_compressor.context = this;
	enet_compressor.compress = enet_compress;
	enet_compressor.decompress = enet_decompress;
	enet_compressor.destroy = enet_compressor_destroy;
}

NetworkedMultiplayerENet::~NetworkedMultiplayerENet() {
	if (active)
		close_connection();
}

#undef ENET_DROP_IF
#undef ENET_DROP_IF_TEXT
