/* The scene tree's receive path for remote calls, without sockets: the input
 * is a list of (sender, bytes) records handed to the tree's packet reader on
 * a small tree whose nodes allow a few calls and sets, beside a peer that
 * keeps what the tree answers. Senders 1 to 3 are connected, 9 is not; now
 * and then the tree calls out itself, so that confirmations find paths it
 * sent, a node calls out and is freed (its path's entry kept, or gone,
 * while confirmations of it may still come, in or out of the order it was
 * taught), and a sender leaves and comes back. Each packet is also put to
 * the tree's relay check, as a server's peer puts what it would pass on. Whatever arrives, the nodes stay in the tree, nothing is queued for
 * deletion, and every answer the tree sends is a confirmation. */
#include <cstdint>
#include <cstring>

#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/fuzz_scene.h"
#include "scene/main/node.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"

namespace {

/* Takes whatever the tree sends and remembers its first byte. */
class SinkPeer : public NetworkedMultiplayerPeer {
	OBJ_TYPE(SinkPeer, NetworkedMultiplayerPeer);

public:
	bool only_confirms = true;
	bool calling = false; // the tree's own calls are under way

	/* What the tree's relay check says of a packet, as a server asks it. */
	bool relayable(const uint8_t *p_packet, int p_size) const { return _relayable(p_packet, p_size); }

	void set_transfer_mode(TransferMode) override {}
	void set_target_peer(int) override {}
	int get_packet_peer() const override { return 0; }
	bool is_server() const override { return true; }
	void poll() override {}
	int get_unique_id() const override { return 1; }
	void set_refuse_new_connections(bool) override {}
	bool is_refusing_new_connections() const override { return false; }
	ConnectionStatus get_connection_status() const override { return CONNECTION_CONNECTED; }
	int get_available_packet_count() const override { return 0; }
	int get_max_packet_size() const override { return 1 << 24; }
	Error get_packet(const uint8_t **, int &) const override { return ERR_UNAVAILABLE; }
	Error put_packet(const uint8_t *p_buffer, int p_size) override {
		if (!calling && (p_size < 2 || p_buffer[0] != SceneTree::NETWORK_COMMAND_CONFIRM_PATH || p_buffer[p_size - 1] != 0))
			only_confirms = false;
		return OK;
	}
};

class FuzzNode : public Node {
	OBJ_TYPE(FuzzNode, Node);

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "hit", &FuzzNode::hit);
	}
	bool _set(const StringName &p_name, const Variant &p_value) {
		if (String(p_name) != "value")
			return false;
		value = p_value;
		return true;
	}
	bool _get(const StringName &p_name, Variant &r_ret) const {
		if (String(p_name) != "value")
			return false;
		r_ret = value;
		return true;
	}

public:
	Variant value;
	Variant hit(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
		r_error.error = Variant::CallError::CALL_OK;
		for (int i = 0; i < p_argcount; i++)
			value = *p_args[i];
		return Variant();
	}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool up = false;
	if (!up) {
		fuzz_core_up();
		if (!MessageQueue::get_singleton())
			memnew(MessageQueue);
		fuzz_scene_up(); // viewports need the servers
		ObjectTypeDB::register_type<SinkPeer>();
		ObjectTypeDB::register_type<FuzzNode>();
		up = true;
	}

	SceneTree *tree = memnew(SceneTree);
	tree->init();
	FuzzNode *main = memnew(FuzzNode);
	main->set_name("Main");
	FuzzNode *child = memnew(FuzzNode);
	child->set_name("Child");
	main->add_child(child);
	tree->get_root()->add_child(main);
	main->rpc_config("hit", Node::RPC_MODE_REMOTE);
	main->rset_config("value", Node::RPC_MODE_SYNC);
	child->rpc_config("hit", Node::RPC_MODE_MASTER);
	child->rset_config("value", Node::RPC_MODE_SLAVE);
	child->set_network_mode(Node::NETWORK_MODE_SLAVE);

	Ref<SinkPeer> peer = memnew(SinkPeer);
	tree->set_network_peer(peer);
	for (int id = 1; id <= 3; id++)
		peer->emit_signal("peer_connected", id);

	static const int senders[4] = { 1, 2, 3, 9 };
	size_t pos = 0;
	int records = 0;
	while (pos + 3 <= p_size && records++ < 256) {
		uint8_t head = p_data[pos];
		size_t len = p_data[pos + 1] | ((size_t)p_data[pos + 2] << 8);
		pos += 3;
		if (len > p_size - pos)
			len = p_size - pos;
		// An exact copy, so that reading past the record is caught.
		uint8_t *packet = (uint8_t *)malloc(len ? len : 1);
		memcpy(packet, p_data + pos, len);
		pos += len;
		peer->relayable(packet, (int)len);
		tree->_network_process_packet(senders[head & 3], packet, (int)len);
		free(packet);
		if (head & 4) {
			peer->calling = true;
			(head & 8 ? child : main)->rpc("hit", (int)head);
			peer->calling = false;
		}
		if (head & 16) {
			FuzzNode *shot = memnew(FuzzNode);
			shot->set_name(head & 64 ? "Shot" : "Spark");
			main->add_child(shot);
			peer->calling = true;
			shot->rpc("hit", (int)head);
			peer->calling = false;
			memdelete(shot);
		}
		if ((head & 32) && (head & 3) != 3) {
			peer->emit_signal("peer_disconnected", senders[head & 3]);
			peer->emit_signal("peer_connected", senders[head & 3]);
		}
	}

	if (!main->is_inside_tree() || !child->is_inside_tree() || main->is_queued_for_deletion() || child->is_queued_for_deletion())
		__builtin_trap();
	if (!peer->only_confirms)
		__builtin_trap();

	tree->set_network_peer(Ref<NetworkedMultiplayerPeer>());
	tree->finish();
	memdelete(tree);
	MessageQueue::get_singleton()->flush();
	return 0;
}
