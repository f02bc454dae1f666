/* One end of an in-memory multiplayer link for tests: what is put is logged
 * with its target and transfer mode and queued at once on every linked end
 * the target names (0 every end, a negative id every end but that one), to be
 * read when the receiving tree polls its peer. */
#ifndef LOOP_MULTIPLAYER_PEER_H
#define LOOP_MULTIPLAYER_PEER_H

#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "core/io/networked_multiplayer_peer.h"

class LoopMultiplayerPeer : public NetworkedMultiplayerPeer {
	OBJ_TYPE(LoopMultiplayerPeer, NetworkedMultiplayerPeer);

public:
	struct Sent {
		int target = 0;
		TransferMode mode = TRANSFER_MODE_RELIABLE;
		std::vector<uint8_t> bytes;
	};
	int id = 1;
	ConnectionStatus status = CONNECTION_CONNECTED;
	int target = 0;
	TransferMode mode = TRANSFER_MODE_RELIABLE;
	std::vector<Sent> sent;
	std::vector<LoopMultiplayerPeer *> links;
	mutable std::deque<std::pair<int, std::vector<uint8_t>>> incoming;
	mutable std::vector<uint8_t> current;
	mutable bool fail_next_get = false; // the next get_packet reports ERR_INVALID_DATA
	std::function<void()> on_poll;

	void set_transfer_mode(TransferMode p_mode) override { mode = p_mode; }
	void set_target_peer(int p_peer) override { target = p_peer; }
	int get_packet_peer() const override { return incoming.empty() ? 0 : incoming.front().first; }
	bool is_server() const override { return id == 1; }
	void poll() override {
		if (on_poll)
			on_poll();
	}
	std::vector<uint32_t> waits; // the waits asked of this end, none slept
	void wait(uint32_t p_usec) override { waits.push_back(p_usec); }
	int get_unique_id() const override { return id; }
	void set_refuse_new_connections(bool) override {}
	bool is_refusing_new_connections() const override { return false; }
	ConnectionStatus get_connection_status() const override { return status; }
	int get_available_packet_count() const override { return (int)incoming.size(); }
	int get_max_packet_size() const override { return 1 << 24; }
	Error get_packet(const uint8_t **r_buffer, int &r_size) const override {
		if (incoming.empty())
			return ERR_UNAVAILABLE;
		current = incoming.front().second;
		incoming.pop_front();
		if (fail_next_get) {
			fail_next_get = false;
			return ERR_INVALID_DATA;
		}
		*r_buffer = current.data();
		r_size = (int)current.size();
		return OK;
	}
	/* What the relay check of this end's user says of p_bytes. */
	bool relayable(const std::vector<uint8_t> &p_bytes) const { return _relayable(p_bytes.data(), (int)p_bytes.size()); }
	Error put_packet(const uint8_t *p_buffer, int p_size) override {
		Sent s;
		s.target = target;
		s.mode = mode;
		s.bytes.assign(p_buffer, p_buffer + p_size);
		sent.push_back(s);
		for (LoopMultiplayerPeer *l : links) {
			int64_t t = target;
			if (t == 0 || t == l->id || (t < 0 && -t != l->id))
				l->incoming.push_back({ id, s.bytes });
		}
		return OK;
	}
};

#endif // LOOP_MULTIPLAYER_PEER_H
