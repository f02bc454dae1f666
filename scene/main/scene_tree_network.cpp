/* The scene tree's multiplayer transport: it keeps the network peer, relays
 * its connection events as the tree's signals, turns the calls and sets
 * nodes make into packets that name their node by path or by a short id the
 * receiver confirmed, and takes the packets that arrive apart, running only
 * what the receiving node allows, with the sender's id (as the peer checked
 * it) to be read while it runs. Every sender must be a connected peer (what
 * a peer sent just before it left is dropped quietly); what a sender may teach
 * this side is bounded; a received packet is read only within its length,
 * and whatever reading it reports counts against its sender's budget. The
 * peer, as a server, passes on only the packets this reading finds whole.
 * A peer that leaves takes its records in every table with it. A path's
 * entry outlives its node while a peer holds its id, so that a node there
 * later sends by that id again; past a number of such idle entries, and
 * past as many as nodes send, a new path takes over the id of the longest
 * idle one, so that what a peer holds is bounded by what is sent from at
 * once, not by all that ever was. A peer's confirmation counts only for the
 * teaching it answers, and an id is given to another path only when no call
 * by it can still arrive after the new teaching. */
#include "core/io/marshalls.h"
#include "core/object_type_db.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "scene/main/network_packet.h"
#include "scene/main/node.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"

namespace {

/* Every packet opens with its command byte and a 32-bit field: the path id
 * (with INLINE_PATH_FLAG, the offset of the path spelled out at the end) of a
 * call or set, the id being taught by a simplify. A confirm has the path
 * right after the command. */
const int HEADER_SIZE = 5;
const int TARGET_FIELD = 1;
const uint32_t INLINE_PATH_FLAG = 0x80000000;

/* The bytes of a node path as it travels: its text in UTF-8 and the 0. */
CharString path_text(const NodePath &p_path) {
	return String(p_path).utf8();
}

/* The connected peers a call addressed to p_to goes to, in turn: the one
 * named (checked connected by the caller), or, ascending, every one for 0
 * and every one but the one named for a negative target. A call to one peer
 * of many looks at that one alone. 0 ends the walk: no peer has id 0. */
class CallTargets {
	const Set<int>::Element *E = nullptr;
	int64_t excluded = 0;

	void _skip_excluded() {
		while (E && E->get() == excluded)
			E = E->next();
		peer = E ? E->get() : 0;
	}

public:
	int peer = 0;

	CallTargets(const Set<int> &p_peers, int64_t p_to) {
		if (p_to > 0) {
			peer = (int)p_to;
			return;
		}
		excluded = -p_to;
		E = p_peers.front();
		_skip_excluded();
	}
	void next() {
		if (!E) {
			peer = 0;
			return;
		}
		E = E->next();
		_skip_excluded();
	}
};

} // namespace

/* The peer and its events. */

void SceneTree::set_network_peer(const Ref<NetworkedMultiplayerPeer> &p_network_peer) {
	// Checked before the old peer is touched, so that a refused peer leaves
	// everything as it was.
	ERR_FAIL_COND_TEXT(p_network_peer.is_valid() && p_network_peer->get_connection_status() == NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED, "p_network_peer.is_valid() && p_network_peer->get_connection_status()==NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED");

	if (network_peer.is_valid()) {
		network_peer->release_relay_check(this);
		network_peer->disconnect("peer_connected", this, "_network_peer_connected");
		network_peer->disconnect("peer_disconnected", this, "_network_peer_disconnected");
		network_peer->disconnect("connection_succeeded", this, "_connected_to_server");
		network_peer->disconnect("connection_failed", this, "_connection_failed");
		network_peer->disconnect("server_disconnected", this, "_server_disconnected");
		connected_peers.clear();
		peer_reports.clear();
		for (DepartedPeer &departed : departed_peers)
			departed = DepartedPeer();
		departed_next = 0;
		path_get_cache.clear();
		path_send_cache.clear();
		last_send_cache_id = 1;
		sent_paths.clear();
		teachings_pending.clear();
		idle_paths.clear();
		held_paths.clear();
		free_path_ids.clear();
	}

	network_peer = p_network_peer;

	if (network_peer.is_valid()) {
		network_peer->connect("peer_connected", this, "_network_peer_connected");
		network_peer->connect("peer_disconnected", this, "_network_peer_disconnected");
		network_peer->connect("connection_succeeded", this, "_connected_to_server");
		network_peer->connect("connection_failed", this, "_connection_failed");
		network_peer->connect("server_disconnected", this, "_server_disconnected");
		network_peer->set_relay_check(_network_packet_readable, this);
	}
}

bool SceneTree::is_network_server() const {
	ERR_FAIL_COND_V(!network_peer.is_valid(), false);
	return network_peer->is_server();
}

int SceneTree::get_network_unique_id() const {
	ERR_FAIL_COND_V(!network_peer.is_valid(), 0);
	return network_peer->get_unique_id();
}

void SceneTree::set_refuse_new_network_connections(bool p_refuse) {
	ERR_FAIL_COND(!network_peer.is_valid());
	network_peer->set_refuse_new_connections(p_refuse);
}

bool SceneTree::is_refusing_new_network_connections() const {
	ERR_FAIL_COND_V(!network_peer.is_valid(), false);
	return network_peer->is_refusing_new_connections();
}

void SceneTree::_network_peer_connected(int p_id) {
	// A connection under an id still held is a new peer all the same: it
	// knows none of the paths the old one was taught.
	if (connected_peers.has(p_id))
		_forget_taught_peer(p_id);
	connected_peers.insert(p_id);
	_forget_departed_peer(p_id);
	PathGetCache fresh;
	fresh.announced_usec = OS::get_singleton()->get_ticks_usec();
	path_get_cache[p_id] = fresh;
	emit_signal("network_peer_connected", p_id);
}

void SceneTree::_network_peer_disconnected(int p_id) {
	_drop_peer(p_id);
	emit_signal("network_peer_disconnected", p_id);
}

void SceneTree::_drop_peer(int p_id) {
	// Only a peer that was connected is remembered as gone (an announcement
	// of an id that never connected silences nothing), and only such a peer
	// was ever taught a path.
	if (connected_peers.erase(p_id)) {
		_forget_taught_peer(p_id);
		departed_peers[departed_next].id = p_id;
		departed_peers[departed_next].left_usec = OS::get_singleton()->get_ticks_usec();
		departed_next = (departed_next + 1) % DEPARTED_PEERS_MAX;
	}
	path_get_cache.erase(p_id);
	peer_reports.forget(p_id);
}

bool SceneTree::_peer_just_left(int p_id) const {
	if (p_id == 0)
		return false; // the id of a free slot, and of no peer
	const uint64_t now = OS::get_singleton()->get_ticks_usec();
	for (const DepartedPeer &departed : departed_peers) {
		if (departed.id == p_id)
			return now - departed.left_usec < (uint64_t)DEPARTED_PEER_USEC;
	}
	return false;
}

void SceneTree::_forget_departed_peer(int p_id) {
	for (DepartedPeer &departed : departed_peers) {
		if (departed.id == p_id)
			departed = DepartedPeer();
	}
}

/* What this side taught. Each entry of the send cache belongs to the node
 * that last sent from its path, and lets go when that node leaves the tree
 * or sends from another path (renamed, or an ancestor was). A peer answers
 * the teachings in the order they were sent, and only those it took, with
 * the path alone; so a path is never taught one peer under two ids at once,
 * and an entry stays while a peer's answer for it may come. */

void SceneTree::_forget_taught_peer(int p_id) {
	teachings_pending.erase(p_id);
	// One walk per departure over the entries; those it leaves idle or
	// empty are settled after it, which may erase them.
	Vector<NodePath> touched;
	for (const NodePath *K = path_send_cache.next(nullptr); K; K = path_send_cache.next(K)) {
		PathSentCache *psc = path_send_cache.getptr(*K);
		Map<int, PathTaught>::Element *E = psc->taught_peers.find(p_id);
		if (!E)
			continue;
		if (E->get() == PATH_TAUGHT_PENDING)
			psc->pending--;
		psc->taught_peers.erase(E);
		if (!psc->node)
			touched.push_back(*K);
	}
	for (int i = 0; i < touched.size(); i++) {
		PathSentCache *psc = path_send_cache.getptr(touched[i]);
		if (!psc)
			continue; // the oldest held entry, let go to make room for another
		if (psc->idle && psc->taught_peers.empty()) {
			(psc->unreliable_by_id ? held_paths : idle_paths).erase(psc->idle);
			psc->idle = nullptr;
		}
		_settle_sent_path(touched[i], psc);
	}
}

int SceneTree::_take_path_id() {
	if (free_path_ids.size()) {
		const int id = free_path_ids[free_path_ids.size() - 1];
		free_path_ids.resize(free_path_ids.size() - 1);
		return id;
	}
	// Up to a point the idle entries keep their ids for their paths' return;
	// past it they are taken over, so that what a peer holds stays bounded
	// by what is sent from, and so is any id never given before.
	const bool ids_left = last_send_cache_id != 0;
	if (idle_paths.front() && (!ids_left || idle_paths.size() > MAX((int)PATH_IDS_IDLE_KEPT, sent_paths.size()))) {
		// Peers holding the id for the old path take the new one in its place;
		// what was sent by it before arrives before that teaching.
		const NodePath oldest = idle_paths.front()->get();
		idle_paths.erase(idle_paths.front());
		const int id = path_send_cache.getptr(oldest)->id;
		path_send_cache.erase(oldest);
		return id;
	}
	// Ids stop below the inline flag; a path that comes after the last is
	// spelled out in every packet.
	const int id = last_send_cache_id;
	if (last_send_cache_id)
		last_send_cache_id = last_send_cache_id < INT32_MAX ? last_send_cache_id + 1 : 0;
	return id;
}

// Out of line: a call from the entry's own node, the common case, reads
// straight through _rpc.
_NO_INLINE_ SceneTree::PathSentCache *SceneTree::_claim_sent_path(const NodePath &p_path, const Node *p_node) {
	PathSentCache *psc = path_send_cache.getptr(p_path);
	if (!psc) {
		PathSentCache fresh;
		fresh.id = _take_path_id();
		path_send_cache.set(p_path, fresh);
		psc = path_send_cache.getptr(p_path);
	} else if (psc->idle) {
		(psc->unreliable_by_id ? held_paths : idle_paths).erase(psc->idle);
		psc->idle = nullptr;
	}
	// Owned first, so that the release below cannot settle the entry. A node
	// that sent from the path before and moved on without sending since
	// finds the entry no longer its own when it leaves.
	psc->node = p_node;
	NodePath *held = sent_paths.getptr(p_node);
	if (!held) {
		sent_paths.set(p_node, p_path);
	} else if (*held != p_path) {
		_release_sent_path(*held, p_node);
		*held = p_path;
	}
	return psc;
}

void SceneTree::_release_sent_path(const NodePath &p_path, const Node *p_node) {
	PathSentCache *psc = path_send_cache.getptr(p_path);
	if (!psc || psc->node != p_node)
		return;
	psc->node = nullptr;
	_settle_sent_path(p_path, psc);
}

void SceneTree::_settle_sent_path(const NodePath &p_path, PathSentCache *p_psc) {
	if (p_psc->node || p_psc->pending || p_psc->idle)
		return;
	if (!p_psc->id || p_psc->taught_peers.empty()) {
		// No peer holds the id. One that went out unreliably stays unused:
		// the peer that held it may have been taken back without leaving.
		if (p_psc->id && !p_psc->unreliable_by_id)
			free_path_ids.push_back(p_psc->id);
		path_send_cache.erase(p_path);
		return;
	}
	if (!p_psc->unreliable_by_id) {
		p_psc->idle = idle_paths.push_back(p_path);
		return;
	}
	if (held_paths.size() >= PATH_IDS_HELD_MAX) {
		const NodePath oldest = held_paths.front()->get();
		held_paths.erase(held_paths.front());
		path_send_cache.erase(oldest);
	}
	p_psc->idle = held_paths.push_back(p_path);
}

void SceneTree::_refuse_taught_path(int p_id, const NodePath &p_path) {
	PathSentCache *psc = path_send_cache.getptr(p_path);
	Map<int, PathTaught>::Element *E = psc ? psc->taught_peers.find(p_id) : nullptr;
	if (!E || E->get() != PATH_TAUGHT_PENDING)
		return;
	E->get() = PATH_TAUGHT_REFUSED;
	psc->pending--;
	_settle_sent_path(p_path, psc);
}

void SceneTree::_network_node_removed(const Node *p_node) {
	NodePath *path = sent_paths.getptr(p_node);
	if (!path)
		return;
	_release_sent_path(*path, p_node);
	sent_paths.erase(p_node);
}

void SceneTree::_connected_to_server() {
	emit_signal("connected_to_server");
}

void SceneTree::_connection_failed() {
	emit_signal("connection_failed");
}

void SceneTree::_server_disconnected() {
	// Every peer went with the server: a server the peer connects to next,
	// and the clients it announces, are new peers.
	while (connected_peers.size())
		_drop_peer(connected_peers.front()->get());
	emit_signal("server_disconnected");
}

void SceneTree::_network_poll() {
	if (!network_peer.is_valid() || network_peer->get_connection_status() == NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED)
		return;

	// Held here, so that a handler or a call that replaces or clears the peer
	// frees it neither inside its own poll nor under the bytes being read.
	Ref<NetworkedMultiplayerPeer> peer = network_peer;
	peer->poll();

	// A peer replaced meanwhile is polled from the next frame on; the old
	// one's packets belong to caches that are gone.
	while (network_peer == peer) {
		int available = peer->get_available_packet_count();
		if (available <= 0)
			break;
		int sender = peer->get_packet_peer();
		const uint8_t *packet = nullptr;
		int len = 0;
		if (peer->get_packet(&packet, len) != OK) {
			ERR_PRINT("Error getting packet!");
			if (peer->get_available_packet_count() >= available)
				break; // the packet could not be skipped: left for the next frame
			continue;
		}
		// Only a packet whose reading reported something is read again, to
		// tell the peer what it could not read from what this side refused.
		if (_network_process_packet(sender, packet, len) && network_peer == peer && !_network_packet_readable(this, packet, len))
			peer->packet_unreadable(sender);
	}
	peer_reports.flush();
}

/* The pause between frames moves the peer's own traffic (acknowledgements,
 * what this frame sent, datagrams read into its queues); what arrives reaches
 * the scene at the next frame's poll. */
void SceneTree::delay_usec(uint32_t p_usec) {
	if (!network_peer.is_valid() || network_peer->get_connection_status() == NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED) {
		MainLoop::delay_usec(p_usec);
		return;
	}
	Ref<NetworkedMultiplayerPeer> peer = network_peer;
	peer->wait(p_usec);
}

/* Sending. */

void SceneTree::_network_send(int p_target, NetworkedMultiplayerPeer::TransferMode p_mode, const uint8_t *p_packet, int p_len) {
	network_peer->set_transfer_mode(p_mode);
	network_peer->set_target_peer(p_target);
	network_peer->put_packet(p_packet, p_len);
}

void SceneTree::_rpc(Node *p_from, int p_to, bool p_unreliable, bool p_set, const StringName &p_name, const Variant **p_arg, int p_argcount) {
	if (network_peer.is_null()) {
		ERR_FAIL();
	}
	NetworkedMultiplayerPeer::ConnectionStatus status = network_peer->get_connection_status();
	if (status == NetworkedMultiplayerPeer::CONNECTION_CONNECTING || status == NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED) {
		ERR_FAIL();
	}
	if (p_argcount > 255) {
		ERR_FAIL();
	}
	// 64 bits: the absolute value of the lowest int is no int.
	const int64_t to = p_to;
	const int64_t named = to < 0 ? -to : to;
	if (to != 0 && (named > INT32_MAX || !connected_peers.has((int)named))) {
		ERR_FAIL();
	}

	NodePath from_path = p_from->get_path();
	ERR_FAIL_COND(from_path.is_empty());

	PathSentCache *psc = path_send_cache.getptr(from_path);
	if (!psc || psc->node != p_from)
		psc = _claim_sent_path(from_path, p_from);

	// The packet: command, target field, name, then the arguments or value.
	// Every value is measured first, so that the buffer grows once. Values
	// that each fit an int may not together: the sum is taken in 64 bits.
	CharString name = String(p_name).utf8();
	int64_t size = HEADER_SIZE + name.length() + 1 + (p_set ? 0 : 1);
	int values = p_set ? 1 : p_argcount;
	int sizes[256];
	for (int i = 0; i < values; i++) {
		Error err = encode_variant(*p_arg[i], nullptr, sizes[i]);
		ERR_FAIL_COND_SQUEEZED(err != OK);
		size += sizes[i];
	}
	ERR_FAIL_COND_TEXT(size > INT32_MAX, "size > INT32_MAX");
	NetworkPacketWriter packet(packet_cache);
	packet.reserve((int)size);
	packet.put_u8(p_set ? NETWORK_COMMAND_SET : NETWORK_COMMAND_CALL);
	packet.put_u32((uint32_t)psc->id);
	packet.put_terminated_text(name);
	if (!p_set)
		packet.put_u8((uint8_t)p_argcount);
	for (int i = 0; i < values; i++) {
		Error err = packet.put_variant(*p_arg[i], sizes[i]);
		ERR_FAIL_COND_SQUEEZED(err != OK);
	}
	const int ofs = packet.get_size();

	// Each targeted peer that was never taught the id is taught it now,
	// reliably, before the call.
	bool all_confirmed = true;
	Vector<uint8_t> simplify;
	for (CallTargets T(connected_peers, to); T.peer; T.next()) {
		int peer = T.peer;
		Map<int, PathTaught>::Element *F = psc->taught_peers.find(peer);
		if (F) {
			if (F->get() != PATH_TAUGHT_CONFIRMED)
				all_confirmed = false;
			continue;
		}
		all_confirmed = false;
		if (!psc->id)
			continue; // none to teach: the path goes inline
		List<NodePath> &pending = teachings_pending[peer];
		if (pending.size() >= PATH_TEACHINGS_PENDING_MAX)
			continue; // taught at a later call, once the peer has answered
		if (simplify.empty()) {
			NetworkPacketWriter teach(simplify);
			teach.put_u8(NETWORK_COMMAND_SIMPLIFY_PATH);
			teach.put_u32((uint32_t)psc->id);
			teach.put_terminated_text(path_text(from_path));
		}
		_network_send(peer, NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE, simplify.ptr(), simplify.size());
		psc->taught_peers.insert(peer, PATH_TAUGHT_PENDING);
		psc->pending++;
		pending.push_back(from_path);
	}

	NetworkedMultiplayerPeer::TransferMode mode = p_unreliable ? NetworkedMultiplayerPeer::TRANSFER_MODE_UNRELIABLE : NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE;

	if (all_confirmed) {
		psc->unreliable_by_id |= p_unreliable && psc->id;
		_network_send(p_to, mode, packet.get_data(), ofs);
		return;
	}

	// Peers that have not confirmed get the path spelled out after the
	// call; each peer is then addressed on its own.
	const CharString path = path_text(from_path);
	ERR_FAIL_COND_TEXT(ofs > INT32_MAX - path.length() - 1, "ofs > INT32_MAX - path.length() - 1");
	packet.put_terminated_text(path);
	const int total = packet.get_size();
	const uint8_t *buf = packet.get_data();

	for (CallTargets T(connected_peers, to); T.peer; T.next()) {
		int peer = T.peer;
		Map<int, PathTaught>::Element *F = psc->taught_peers.find(peer);
		if (F && F->get() == PATH_TAUGHT_CONFIRMED) {
			psc->unreliable_by_id |= p_unreliable;
			packet.set_u32_at(TARGET_FIELD, (uint32_t)psc->id);
			_network_send(peer, mode, buf, ofs);
		} else {
			packet.set_u32_at(TARGET_FIELD, (uint32_t)ofs | INLINE_PATH_FLAG);
			_network_send(peer, mode, buf, total);
		}
	}
}

/* Receiving. Every report reading a packet causes is its sender's: the
 * packet is read in the sender's report scope, which puts whatever the
 * engine reports meanwhile (the text decoder's complaints too) through the
 * sender's budget; the node a call or set runs speaks for itself. The texts
 * keep the conditions' own spelling. */

int SceneTree::_peer_report_key(int p_from) const {
	// Senders that are not connected share one budget, so that forged ids
	// cannot open a budget each.
	return connected_peers.has(p_from) ? p_from : 0;
}

int SceneTree::_network_process_packet(int p_from, const uint8_t *p_packet, int p_packet_len) {
	PeerReportScope reports(&peer_reports, _peer_report_key(p_from));
	_network_read_packet(p_from, p_packet, p_packet_len);
	return reports.reports_made();
}

void SceneTree::_network_read_packet(int p_from, const uint8_t *p_packet, int p_packet_len) {
	ERR_FAIL_COND_TEXT(p_packet_len < HEADER_SIZE, "p_packet_len<5");

	uint8_t command = p_packet[0];
	if (command > NETWORK_COMMAND_CONFIRM_PATH)
		return; // unknown commands are ignored

	// Only a connected peer speaks; on a client the server is one, and the
	// clients the server announced. A peer that just left still has packets
	// on the way, sent before it left: they are no fault of anyone's.
	const bool connected = connected_peers.has(p_from);
	if (!connected && _peer_just_left(p_from)) {
		if (OS::get_singleton()->is_stdout_verbose())
			print_line("Dropped a packet from peer " + itos(p_from) + ", which has left.");
		return;
	}
	ERR_FAIL_COND_TEXT(!connected, "!connected_peers.has(p_from)");

	switch (command) {
		case NETWORK_COMMAND_CALL:
		case NETWORK_COMMAND_SET:
			_network_process_call_or_set(p_from, p_packet, p_packet_len, true);
			break;
		case NETWORK_COMMAND_SIMPLIFY_PATH:
			_network_simplify_path(p_from, p_packet, p_packet_len);
			break;
		case NETWORK_COMMAND_CONFIRM_PATH:
			_network_confirm_path(p_from, p_packet, p_packet_len);
			break;
	}
}

namespace {

/* Counts the reports made while it is the thread's gate, and holds them back. */
struct ReportCounter {
	int count = 0;

	static bool _allow(void *p_self) {
		static_cast<ReportCounter *>(p_self)->count++;
		return false;
	}
	ReportGateScope scope{ _allow, this };
};

} // namespace

bool SceneTree::_network_packet_readable(void *p_tree, const uint8_t *p_packet, int p_packet_len) {
	if (p_packet_len < HEADER_SIZE)
		return false;
	// Commands after the ones known here may be a later version's: the
	// receivers judge them.
	const uint8_t command = p_packet[0];
	if (command > NETWORK_COMMAND_CONFIRM_PATH)
		return true;
	// Whatever a receiver would report, reading the packet in the same way,
	// makes it unreadable; what refers to a receiver's own state (its
	// nodes, the paths taught it, what it allows) is its own to judge.
	ReportCounter reports;
	switch (command) {
		case NETWORK_COMMAND_CALL:
		case NETWORK_COMMAND_SET:
			static_cast<SceneTree *>(p_tree)->_network_process_call_or_set(0, p_packet, p_packet_len, false);
			break;
		case NETWORK_COMMAND_SIMPLIFY_PATH:
			NetworkPacketReader(p_packet, p_packet_len).path_at(HEADER_SIZE);
			break;
		case NETWORK_COMMAND_CONFIRM_PATH:
			NetworkPacketReader(p_packet, p_packet_len).path_at(1);
			break;
	}
	return reports.count == 0;
}

void SceneTree::_network_process_call_or_set(int p_from, const uint8_t *p_packet, int p_packet_len, bool p_run) {
	// The header was checked whole by the caller. Without p_run the packet
	// is only read, and nothing of this tree's is looked at: a fault it
	// finds is one of its reports.
	NetworkPacketReader packet(p_packet, p_packet_len);
	uint8_t command = 0;
	uint32_t target = 0;
	packet.read_u8(command);
	packet.read_u32(target);
	Node *node = nullptr;

	if (target & INLINE_PATH_FLAG) {
		int ofs = (int)(target & ~INLINE_PATH_FLAG);
		ERR_FAIL_COND_TEXT(ofs >= p_packet_len, "ofs>=p_packet_len");
		NodePath path = packet.path_at(ofs);
		if (p_run) {
			node = root->_get_node(path);
			ERR_FAIL_COND_TEXT(node == nullptr, _STR(node==NULL));
		}
	} else if (p_run) {
		Map<int, PathGetCache>::Element *E = path_get_cache.find(p_from);
		ERR_FAIL_COND_TEXT(!E, "!E");
		Map<int, PathGetCache::NodeInfo>::Element *F = E->get().nodes.find((int)target);
		if (!F && !network_peer->is_server() && OS::get_singleton()->get_ticks_usec() - E->get().announced_usec < (uint64_t)ARRIVED_PEER_USEC) {
			// Sent to everyone before the sender knew this side: the
			// server passed it on to a client that had just joined (the
			// server hears each sender itself, which taught it first).
			if (OS::get_singleton()->is_stdout_verbose())
				print_line("Dropped a call from peer " + itos(p_from) + ", sent before it knew this side.");
			return;
		}
		ERR_FAIL_COND_TEXT(!F, "!F");
		node = root->_get_node(F->get().path);
		ERR_FAIL_COND_TEXT(node == nullptr, _STR(node==NULL));
	}

	ERR_FAIL_COND_TEXT(packet.is_at_end(), "p_packet_len<6");
	String name_text;
	ERR_FAIL_COND_TEXT(!packet.read_terminated_text(name_text), "len_end>=p_packet_len");
	StringName name = name_text;

	if (command == NETWORK_COMMAND_SET) {
		bool unconfigured = false;
		if (p_run && !node->can_call_rset(name, &unconfigured)) {
			if (unconfigured)
				ERR_PRINT("RSET on unauthorized property attempted: " + String(name) + " on base: " + String(Variant(node)));
			return;
		}
		ERR_FAIL_COND_TEXT(packet.is_at_end(), "ofs>=p_packet_len");
		Variant value;
		Error err = packet.read_variant(value);
		ERR_FAIL_COND_TEXT(err != OK, "err!=OK");
		if (!p_run)
			return;
		bool valid = false;
		{
			RPCSenderScope sender(this, p_from);
			PeerReportScope own(nullptr, 0);
			node->set(name, value, &valid);
		}
		if (!valid)
			ERR_PRINT("Error setting remote property '" + String(name) + "', not found in object of type " + node->get_type());
		return;
	}

	bool unconfigured = false;
	if (p_run && !node->can_call_rpc(name, &unconfigured)) {
		if (unconfigured)
			ERR_PRINT("RPC on unauthorized method attempted: " + String(name) + " on base: " + String(Variant(node)));
		return;
	}
	uint8_t argc = 0;
	ERR_FAIL_COND_TEXT(!packet.read_u8(argc), "ofs>=p_packet_len");

	// Most calls fit the inline slots; beyond them the store grows with the
	// values actually read, never with the count the packet claims.
	Variant inline_args[8];
	Vector<Variant> more_args;
	for (int i = 0; i < argc; i++) {
		ERR_FAIL_COND_TEXT(packet.is_at_end(), "ofs>=p_packet_len");
		Variant value;
		Error err = packet.read_variant(i < 8 ? inline_args[i] : value);
		ERR_FAIL_COND_TEXT(err != OK, "err!=OK");
		if (i >= 8)
			more_args.push_back(value);
	}
	if (!p_run)
		return;
	const Variant *argp[255];
	for (int i = 0; i < argc; i++)
		argp[i] = i < 8 ? &inline_args[i] : &more_args[i - 8];

	Variant::CallError ce;
	{
		RPCSenderScope sender(this, p_from);
		PeerReportScope own(nullptr, 0);
		node->call(name, argp, argc, ce);
	}
	if (ce.error != Variant::CallError::CALL_OK)
		ERR_PRINT("RPC - " + Variant::get_call_error_text(node, name, argp, argc, ce));
}

void SceneTree::_network_simplify_path(int p_from, const uint8_t *p_packet, int p_packet_len) {
	NetworkPacketReader packet(p_packet, p_packet_len);
	uint8_t command = 0;
	uint32_t id_field = 0;
	packet.read_u8(command);
	packet.read_u32(id_field); // the header was checked whole by the caller
	int id = (int)id_field;
	NodePath path = packet.path_at(HEADER_SIZE);
	int text_size = packet.text_length_at(HEADER_SIZE);

	Map<int, PathGetCache>::Element *E = path_get_cache.find(p_from);
	if (!E)
		E = path_get_cache.insert(p_from, PathGetCache());
	PathGetCache &cache = E->get();
	Map<int, PathGetCache::NodeInfo>::Element *F = cache.nodes.find(id);

	// Past the bound the path goes unconfirmed: the sender keeps the inline
	// form for it, and its share of this side's memory stays bounded.
	int ids = cache.nodes.size() + (F ? 0 : 1);
	int text = cache.text_size - (F ? F->get().text_size : 0) + text_size;
	if (ids > PATH_GET_CACHE_MAX_IDS || text > PATH_GET_CACHE_MAX_TEXT) {
		ERR_PRINT("Path cache of peer " + itos(p_from) + " is full: path id " + itos(id) + " not confirmed.");
		return;
	}
	PathGetCache::NodeInfo info;
	info.path = path;
	info.text_size = text_size;
	cache.nodes[id] = info;
	cache.text_size = text;

	if (!network_peer.is_valid())
		return;
	Vector<uint8_t> reply;
	NetworkPacketWriter confirm(reply);
	confirm.put_u8(NETWORK_COMMAND_CONFIRM_PATH);
	confirm.put_terminated_text(path_text(path));
	_network_send(p_from, NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE, confirm.get_data(), confirm.get_size());
}

void SceneTree::_network_confirm_path(int p_from, const uint8_t *p_packet, int p_packet_len) {
	NodePath path = NetworkPacketReader(p_packet, p_packet_len).path_at(1);
	PathSentCache *psc = path_send_cache.getptr(path);
	ERR_FAIL_COND_TEXT(!psc, "!psc");
	Map<int, PathTaught>::Element *E = psc->taught_peers.find(p_from);
	ERR_FAIL_COND_TEXT(!E, "!E");
	if (E->get() != PATH_TAUGHT_PENDING)
		return; // said again: the first one counted
	// The peer answers in the order it was taught: what it was taught
	// before this path and has not answered for, it did not take.
	List<NodePath> &pending = teachings_pending[p_from];
	while (pending.front() && pending.front()->get() != path) {
		const NodePath refused = pending.front()->get();
		pending.erase(pending.front());
		_refuse_taught_path(p_from, refused);
	}
	if (pending.front())
		pending.erase(pending.front());
	// Still there: a refusal above settles other entries only, and entries
	// never move.
	E->get() = PATH_TAUGHT_CONFIRMED;
	psc->pending--;
	_settle_sent_path(path, psc);
}

void SceneTree::_bind_network_methods() {
	ObjectTypeDB::bind_method("_network_peer_connected", &SceneTree::_network_peer_connected);
	ObjectTypeDB::bind_method("_network_peer_disconnected", &SceneTree::_network_peer_disconnected);
	ObjectTypeDB::bind_method("_connected_to_server", &SceneTree::_connected_to_server);
	ObjectTypeDB::bind_method("_connection_failed", &SceneTree::_connection_failed);
	ObjectTypeDB::bind_method("_server_disconnected", &SceneTree::_server_disconnected);

	ObjectTypeDB::add_signal("SceneTree", MethodInfo("network_peer_connected", PropertyInfo(Variant::INT, "id")));
	ObjectTypeDB::add_signal("SceneTree", MethodInfo("network_peer_disconnected", PropertyInfo(Variant::INT, "id")));
	ObjectTypeDB::add_signal("SceneTree", MethodInfo("connected_to_server"));
	ObjectTypeDB::add_signal("SceneTree", MethodInfo("connection_failed"));
	ObjectTypeDB::add_signal("SceneTree", MethodInfo("server_disconnected"));
}
