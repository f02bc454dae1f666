// Remote calls between two trees joined by a loopback peer in memory: the
// network modes and the local-call and acceptance rules of nodes and their
// scripts, the packets byte for byte, the path-id handshake, hostile packets
// taken apart by the receiver, the peer's events, what a handler may do
// to the peer in the middle of a poll, and what departed peers and freed
// nodes leave behind in the tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/io/marshalls.h"
#include "core/io/networked_multiplayer_peer.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/script_language.h"
#include "core/set.h"
#include "scene/main/node.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/scene_tree_network_seam.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "tests/support/loop_multiplayer_peer.h"
#include "tests/support/print_capture.h"
#include "tests/support/report_capture.h"
#include "tests/support/test_os.h"

namespace {

typedef NetworkedMultiplayerPeer NMP;

/* A script instance that declares modes and methods and logs its calls. */
class ProbeScript : public ScriptInstance {
public:
	Map<StringName, RPCMode> rpc_modes;
	Map<StringName, RPCMode> rset_modes;
	Set<StringName> methods;
	Map<StringName, Variant> values;
	std::vector<std::string> *log = nullptr;

	bool set(const StringName &p_name, const Variant &p_value) override {
		if (!values.has(p_name))
			return false;
		values[p_name] = p_value;
		return true;
	}
	bool get(const StringName &p_name, Variant &r_ret) const override {
		if (!values.has(p_name))
			return false;
		r_ret = values[p_name];
		return true;
	}
	void get_property_list(List<PropertyInfo> *) const override {}
	Variant::Type get_property_type(const StringName &, bool *r_is_valid) const override {
		if (r_is_valid)
			*r_is_valid = false;
		return Variant::NIL;
	}
	void get_method_list(List<MethodInfo> *) const override {}
	bool has_method(const StringName &p_method) const override { return methods.has(p_method); }
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		if (!methods.has(p_method)) {
			r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
			return Variant();
		}
		r_error.error = Variant::CallError::CALL_OK;
		std::string line = "script:" + std::string(String(p_method).utf8().get_data());
		for (int i = 0; i < p_argcount; i++)
			line += " " + std::string(String(*p_args[i]).utf8().get_data());
		log->push_back(line);
		return Variant();
	}
	void notification(int) override {}
	Ref<Script> get_script() const override { return Ref<Script>(); }
	RPCMode get_rpc_mode(const StringName &p_method) const override { return rpc_modes.has(p_method) ? rpc_modes[p_method] : RPC_MODE_DISABLED; }
	RPCMode get_rset_mode(const StringName &p_variable) const override { return rset_modes.has(p_variable) ? rset_modes[p_variable] : RPC_MODE_DISABLED; }
	ScriptLanguage *get_language() override { return nullptr; }
};

/* A node whose "hit" takes any arguments and logs them and whose "value"
 * is a property. */
class RpcNode : public Node {
	OBJ_TYPE(RpcNode, Node);

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "hit", &RpcNode::hit);
	}
	bool _set(const StringName &p_name, const Variant &p_value) {
		if (String(p_name) != "value")
			return false;
		value = p_value;
		if (is_inside_tree())
			senders.push_back(get_tree()->get_rpc_sender_id());
		if (on_set)
			on_set();
		return true;
	}
	bool _get(const StringName &p_name, Variant &r_ret) const {
		if (String(p_name) != "value")
			return false;
		r_ret = value;
		return true;
	}

public:
	std::vector<std::string> log;
	std::vector<int> senders; // the tree's sender id at each hit and set of "value"
	Variant value = 0;
	std::function<void()> on_hit;
	std::function<void()> on_set; // after a set of "value"

	Variant hit(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
		r_error.error = Variant::CallError::CALL_OK;
		std::string line = "node:hit";
		for (int i = 0; i < p_argcount; i++)
			line += " " + std::string(String(*p_args[i]).utf8().get_data());
		log.push_back(line);
		senders.push_back(get_tree()->get_rpc_sender_id());
		if (on_hit)
			on_hit();
		return Variant();
	}

	ProbeScript *attach_script() {
		ProbeScript *s = memnew(ProbeScript);
		s->log = &log;
		set_script_instance(s);
		return s;
	}
};

/* Records the tree's five network signals. */
class TreeWatch : public Object {
	OBJ_TYPE(TreeWatch, Object);

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "record", &TreeWatch::record);
	}

public:
	std::vector<std::string> lines;
	Variant record(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
		r_error.error = Variant::CallError::CALL_OK;
		std::string line = String(*p_args[p_argcount - 1]).utf8().get_data();
		for (int i = 0; i < p_argcount - 1; i++)
			line += " " + std::string(String(*p_args[i]).utf8().get_data());
		lines.push_back(line);
		return Variant();
	}
	void watch(SceneTree *p_tree) {
		static const char *const names[] = { "network_peer_connected", "network_peer_disconnected", "connected_to_server", "connection_failed", "server_disconnected" };
		for (const char *name : names) {
			Vector<Variant> binds;
			binds.push_back(String(name));
			p_tree->connect(name, this, "record", binds);
		}
	}
};

std::string hex(const std::vector<uint8_t> &p_bytes) {
	static const char digits[] = "0123456789abcdef";
	std::string s;
	for (uint8_t b : p_bytes) {
		if (!s.empty())
			s += ' ';
		s += digits[b >> 4];
		s += digits[b & 15];
	}
	return s;
}

/* The spec of arrays one inside another, one more than values may nest. */
std::string arrays_past_the_limit() {
	std::string spec;
	for (int i = 0; i <= MAX_NESTING_DEPTH; i++)
		spec += "15 00 00 00 01 00 00 00 ";
	return spec;
}

/* Bytes from a mix of hex pairs and quoted texts with their 0: ("00 'hit' 01"). */
std::vector<uint8_t> bytes(const std::string &p_spec) {
	std::vector<uint8_t> out;
	for (size_t i = 0; i < p_spec.size();) {
		char c = p_spec[i];
		if (c == ' ') {
			i++;
		} else if (c == '\'') {
			size_t end = p_spec.find('\'', i + 1);
			for (size_t k = i + 1; k < end; k++)
				out.push_back((uint8_t)p_spec[k]);
			out.push_back(0);
			i = end + 1;
		} else {
			out.push_back((uint8_t)std::stoi(p_spec.substr(i, 2), nullptr, 16));
			i += 2;
		}
	}
	return out;
}

/* Two running trees, A with id 1 (the server) and B with id 2, each with an
 * RpcNode "Main" under the root, their peers linked and connected. */
class NetworkTest : public testing::Test {
protected:
	MessageQueue *own_queue = nullptr;
	SceneTree *a = nullptr;
	SceneTree *b = nullptr;
	Ref<LoopMultiplayerPeer> pa;
	Ref<LoopMultiplayerPeer> pb;
	RpcNode *na = nullptr;
	RpcNode *nb = nullptr;

	void SetUp() override {
		if (!MessageQueue::get_singleton())
			own_queue = memnew(MessageQueue);
		register_scene_types();
		ObjectTypeDB::register_type<RpcNode>();
		ObjectTypeDB::register_type<LoopMultiplayerPeer>();
		ObjectTypeDB::register_type<TreeWatch>();
		a = make_tree(&na);
		b = make_tree(&nb);
		pa = Ref<LoopMultiplayerPeer>(memnew(LoopMultiplayerPeer));
		pb = Ref<LoopMultiplayerPeer>(memnew(LoopMultiplayerPeer));
		pa->id = 1;
		pb->id = 2;
		pa->links.push_back(pb.ptr());
		pb->links.push_back(pa.ptr());
		a->set_network_peer(pa);
		b->set_network_peer(pb);
		pa->emit_signal("peer_connected", 2);
		pb->emit_signal("peer_connected", 1);
	}
	void TearDown() override {
		for (SceneTree *t : { a, b }) {
			t->finish();
			memdelete(t);
		}
		pa->links.clear();
		pb->links.clear();
		pa = Ref<LoopMultiplayerPeer>();
		pb = Ref<LoopMultiplayerPeer>();
		MessageQueue::get_singleton()->flush();
		if (own_queue)
			memdelete(own_queue);
	}
	static SceneTree *make_tree(RpcNode **r_main) {
		SceneTree *t = memnew(SceneTree);
		t->init();
		*r_main = memnew(RpcNode);
		(*r_main)->set_name("Main");
		t->get_root()->add_child(*r_main);
		return t;
	}
	/* Delivers what is queued both ways until nothing moves. */
	void settle() {
		for (int i = 0; i < 8 && (pa->incoming.size() || pb->incoming.size()); i++) {
			b->_network_poll();
			a->_network_poll();
		}
	}
	/* A's node teaches B the path and B confirms it. */
	void handshake() {
		na->rpc_config("hit", Node::RPC_MODE_REMOTE);
		nb->rpc_config("hit", Node::RPC_MODE_REMOTE);
		na->rpc("hit");
		settle();
		nb->log.clear();
		pa->sent.clear();
		pb->sent.clear();
	}
	void receive(SceneTree *p_tree, int p_from, const std::vector<uint8_t> &p_packet) {
		p_tree->_network_process_packet(p_from, p_packet.data(), (int)p_packet.size());
	}
	/* An RpcNode open to "hit", named p_name, under p_parent. */
	static RpcNode *add_node(Node *p_parent, const String &p_name) {
		RpcNode *n = memnew(RpcNode);
		n->set_name(p_name);
		n->rpc_config("hit", Node::RPC_MODE_REMOTE);
		p_parent->add_child(n);
		return n;
	}
	static std::vector<int> ids(const Set<int> &p_ids) {
		std::vector<int> r;
		for (const Set<int>::Element *E = p_ids.front(); E; E = E->next())
			r.push_back(E->get());
		return r;
	}
	static std::vector<std::string> paths(const Set<String> &p_paths) {
		std::vector<std::string> r;
		for (const Set<String>::Element *E = p_paths.front(); E; E = E->next())
			r.push_back(E->get().utf8().get_data());
		return r;
	}
	/* A's simplify of path id p_id for p_path. */
	static std::vector<uint8_t> simplify(uint32_t p_id, const std::string &p_path) {
		std::vector<uint8_t> r = bytes("02 00 00 00 00 '" + p_path + "'");
		encode_uint32(p_id, &r[1]);
		return r;
	}
	static bool is_inline(const LoopMultiplayerPeer::Sent &p_sent) { return p_sent.bytes[0] == 0 && (p_sent.bytes[4] & 0x80); }
	/* p_count paths of A's, each sent from once, confirmed by B and left
	 * idle: B has no nodes there, and its reports of that are silenced. */
	void make_idle_paths(int p_count, const String &p_prefix) {
		ReportCapture silenced;
		for (int first = 0; first < p_count; first += SceneTree::PATH_TEACHINGS_PENDING_MAX) {
			std::vector<Node *> nodes;
			for (int i = first; i < std::min(p_count, first + (int)SceneTree::PATH_TEACHINGS_PENDING_MAX); i++)
				nodes.push_back(add_node(a->get_root(), p_prefix + itos(i)));
			for (Node *n : nodes)
				n->rpc("hit");
			settle();
			for (Node *n : nodes)
				memdelete(n);
		}
	}
};

} // namespace

TEST_F(NetworkTest, GoldenBytesAndTheConfirmSequence) {
	na->rpc_config("hit", Node::RPC_MODE_REMOTE);
	nb->rpc_config("hit", Node::RPC_MODE_REMOTE);
	na->rset_config("value", Node::RPC_MODE_REMOTE);
	nb->rset_config("value", Node::RPC_MODE_REMOTE);

	na->rpc("hit", 42); // taught, then inline
	b->_network_poll(); // runs it, confirms
	a->_network_poll(); // takes the confirmation
	na->rpc("hit", 42); // short form
	na->rset_unreliable("value", 7);
	b->_network_poll();

	struct Row {
		LoopMultiplayerPeer *from;
		size_t index;
		int target;
		NMP::TransferMode mode;
		const char *packet;
	};
	const Row rows[] = {
		{ pa.ptr(), 0, 2, NMP::TRANSFER_MODE_RELIABLE, "02 01 00 00 00 '/root/Main'" },
		{ pa.ptr(), 1, 2, NMP::TRANSFER_MODE_RELIABLE, "00 12 00 00 80 'hit' 01 02 00 00 00 2a 00 00 00 '/root/Main'" },
		{ pb.ptr(), 0, 1, NMP::TRANSFER_MODE_RELIABLE, "03 '/root/Main'" },
		{ pa.ptr(), 2, 0, NMP::TRANSFER_MODE_RELIABLE, "00 01 00 00 00 'hit' 01 02 00 00 00 2a 00 00 00" },
		{ pa.ptr(), 3, 0, NMP::TRANSFER_MODE_UNRELIABLE, "01 01 00 00 00 'value' 02 00 00 00 07 00 00 00" },
	};
	ASSERT_EQ(pa->sent.size(), 4u);
	ASSERT_EQ(pb->sent.size(), 1u);
	for (const Row &r : rows) {
		SCOPED_TRACE(r.packet);
		const LoopMultiplayerPeer::Sent &s = r.from->sent[r.index];
		EXPECT_EQ(s.target, r.target);
		EXPECT_EQ(s.mode, r.mode);
		EXPECT_EQ(hex(s.bytes), hex(bytes(r.packet)));
	}
	EXPECT_EQ(nb->log, (std::vector<std::string>{ "node:hit 42", "node:hit 42" }));
	EXPECT_EQ((int)nb->value, 7);
	EXPECT_TRUE(na->log.empty()); // remote: never run where it is made
}

TEST_F(NetworkTest, HostilePacketsAreDroppedWithTheirText) {
	handshake(); // B knows A's id 1 for /root/Main
	nb->rset_config("value", Node::RPC_MODE_REMOTE);
	nb->value = 5;

	struct Row {
		const char *name;
		int from;
		const char *packet;
		const char *text; // the last report, empty for none
	};
	const Row rows[] = {
		{ "four bytes", 1, "00 01 00 00", "Condition ' p_packet_len<5 ' is true." },
		{ "five bytes", 1, "00 01 00 00 00", "Condition ' p_packet_len<6 ' is true." },
		{ "offset at the end", 1, "00 07 00 00 80 61 00", "Condition ' ofs>=p_packet_len ' is true." },
		{ "offset past the end", 1, "00 ff ff ff ff 61 00", "Condition ' ofs>=p_packet_len ' is true." },
		{ "no 0 after the name", 1, "00 01 00 00 00 68 69 74", "Condition ' len_end>=p_packet_len ' is true." },
		{ "no argument count", 1, "00 01 00 00 00 'hit'", "Condition ' ofs>=p_packet_len ' is true." },
		{ "count above the arguments", 1, "00 01 00 00 00 'hit' 02 02 00 00 00 05 00 00 00", "Condition ' ofs>=p_packet_len ' is true." },
		{ "undecodable argument", 1, "00 01 00 00 00 'hit' 01 ff 00 00 00", "Condition ' err!=OK ' is true." },
		{ "truncated argument", 1, "00 01 00 00 00 'hit' 01 02 00 00 00 05", "Condition ' err!=OK ' is true." },
		{ "undecodable set value", 1, "01 01 00 00 00 'value' ff 00 00 00", "Condition ' err!=OK ' is true." },
		{ "set without a value", 1, "01 01 00 00 00 'value'", "Condition ' ofs>=p_packet_len ' is true." },
		{ "command 7", 1, "07 00 00 00 00 00", "" },
		{ "unknown id", 1, "00 09 00 00 00 'hit' 00", "Condition ' !F ' is true." },
		{ "unknown path", 1, "00 0a 00 00 80 'hit' 00 '/root/Nope'", "Condition ' node==__null ' is true." },
		{ "sender not connected", 5, "00 01 00 00 00 'hit' 00", "Condition ' !connected_peers.has(p_from) ' is true." },
		{ "simplify from a stranger", 5, "02 07 00 00 00 '/root/Main'", "Condition ' !connected_peers.has(p_from) ' is true." },
		{ "confirm of an unsent path", 1, "03 '/root/Other'", "Condition ' !psc ' is true." },
		{ "method not allowed", 1, "00 01 00 00 00 'queue_free' 00", "RPC on unauthorized method attempted: queue_free on base: [RpcNode:" },
		{ "property not allowed", 1, "01 01 00 00 00 'name' 04 00 00 00 01 00 00 00 78 00 00 00", "RSET on unauthorized property attempted: name on base: [RpcNode:" },
	};
	// A second apart, so that each row's report is within its sender's budget.
	struct ClockReset {
		~ClockReset() { test_os()->reset_ticks_usec(); }
	} clock_reset;
	// From past the moment after the peers' announcement when a call by an
	// id could be one sent before they knew this side.
	const uint64_t start = OS::get_singleton()->get_ticks_usec() + SceneTree::ARRIVED_PEER_USEC;
	uint64_t second = 0;
	for (const Row &r : rows) {
		SCOPED_TRACE(r.name);
		test_os()->set_ticks_usec(start + ++second * 1000000);
		ReportCapture capture;
		receive(b, r.from, bytes(r.packet));
		if (!*r.text) {
			EXPECT_TRUE(capture.empty());
		} else {
			ASSERT_FALSE(capture.empty());
			EXPECT_EQ(capture.last().error.compare(0, strlen(r.text), r.text), 0) << capture.last().error;
		}
		EXPECT_TRUE(nb->log.empty());
		EXPECT_EQ((int)nb->value, 5);
		EXPECT_TRUE(pb->sent.empty());
	}
	EXPECT_EQ(String(nb->get_name()), "Main"); // queue_free never ran
	EXPECT_TRUE(nb->is_inside_tree());
}

// What reading a peer's packet makes the engine report counts against that
// peer's budget, whatever reports it: text that is not UTF-8 (the decoder's
// complaint is a printed line), a value nested past the limit (one report
// for the depth, one for the value). A thousand such packets print the
// first lines of the second, then one count of the rest.
TEST_F(NetworkTest, WhatAPeersPacketsCauseIsReportedWithinItsBudget) {
	handshake(); // B knows A's id 1 for /root/Main
	const std::string deep = arrays_past_the_limit();
	struct Row {
		const char *name;
		std::vector<uint8_t> packet;
		std::vector<std::string> lines; // what one packet reports and prints
		size_t runs; // calls of the node by the thousand packets
	};
	const Row rows[] = {
		{ "inline path not UTF-8", bytes("00 0a 00 00 80 'hit' 00 ff fe 00"), { "unicode error: invalid skip", "RPC on unauthorized method attempted: hit on base: [Viewport:" }, 0 }, // the empty path: the root
		{ "name not UTF-8", bytes("00 01 00 00 00 ff 68 00 00"), { "unicode error: invalid skip", "RPC on unauthorized method attempted:  on base: [RpcNode:" }, 0 },
		{ "string argument not UTF-8", bytes("00 01 00 00 00 'hit' 01 04 00 00 00 02 00 00 00 ff fe 00 00"), { "unicode error: invalid skip" }, 1000 },
		{ "argument nested past the limit", bytes("00 01 00 00 00 'hit' 01 " + deep), { "Condition ' p_depth >= MAX_NESTING_DEPTH ' is true. returned: ERR_INVALID_DATA", "Condition ' err!=OK ' is true." }, 0 },
	};
	struct ClockReset {
		~ClockReset() { test_os()->reset_ticks_usec(); }
	} clock_reset;
	uint64_t now = 100 * PeerReportLimiter::WINDOW_USEC;
	for (const Row &r : rows) {
		SCOPED_TRACE(r.name);
		now += 2 * PeerReportLimiter::WINDOW_USEC;
		test_os()->set_ticks_usec(now);
		nb->log.clear();
		std::vector<std::string> seen; // reports and printed lines
		{
			ReportCapture capture;
			PrintCapture printed;
			for (int i = 0; i < 1000; i++)
				receive(b, 1, r.packet);
			seen = capture.texts();
			seen.insert(seen.end(), printed.lines.begin(), printed.lines.end());
		}
		EXPECT_EQ(seen.size(), (size_t)PeerReportLimiter::REPORTS_PER_SECOND);
		for (const std::string &line : seen) {
			bool known = false;
			for (const std::string &expected : r.lines)
				known |= line.compare(0, expected.size(), expected) == 0;
			EXPECT_TRUE(known) << line;
		}
		EXPECT_EQ(nb->log.size(), r.runs);
		test_os()->set_ticks_usec(now + PeerReportLimiter::WINDOW_USEC);
		ReportCapture capture;
		b->_network_poll(); // the second is over: the count
		EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "Reports caused by peer 1: " + std::to_string(1000 * r.lines.size() - PeerReportLimiter::REPORTS_PER_SECOND) + " more suppressed in the last second." }));
	}
}

// The tree's relay check, which its peer asks as a server before passing a
// packet on: a packet is readable unless reading it from its bytes alone
// would make a receiver report; what depends on the receiver (its nodes,
// the ids taught it, what it allows) is left to it, and a later version's
// commands too. The check itself prints nothing.
TEST_F(NetworkTest, TheRelayCheckReadsAsAReceiverWould) {
	const std::string deep = arrays_past_the_limit();
	struct Row {
		const char *name;
		std::vector<uint8_t> packet;
		bool readable;
	};
	const Row rows[] = {
		{ "a call by an id", bytes("00 01 00 00 00 'hit' 01 02 00 00 00 2a 00 00 00"), true },
		{ "a call by an id no one taught", bytes("00 09 00 00 00 'hit' 00"), true },
		{ "a call by its path", bytes("00 0a 00 00 80 'hit' 00 '/root/Main'"), true },
		{ "a call to a path no one has", bytes("00 0a 00 00 80 'nope' 00 '/root/Nope'"), true },
		{ "a set", bytes("01 01 00 00 00 'value' 02 00 00 00 07 00 00 00"), true },
		{ "a simplify", bytes("02 07 00 00 00 '/root/Main'"), true },
		{ "a confirm", bytes("03 '/root/Main'"), true },
		{ "command 7", bytes("07 00 00 00 00 00"), true },
		{ "four bytes", bytes("00 01 00 00"), false },
		{ "five bytes", bytes("00 01 00 00 00"), false },
		{ "offset past the end", bytes("00 ff ff ff ff 61 00"), false },
		{ "no 0 after the name", bytes("00 01 00 00 00 68 69 74"), false },
		{ "no argument count", bytes("00 01 00 00 00 'hit'"), false },
		{ "count above the arguments", bytes("00 01 00 00 00 'hit' 02 02 00 00 00 05 00 00 00"), false },
		{ "undecodable argument", bytes("00 01 00 00 00 'hit' 01 ff 00 00 00"), false },
		{ "argument nested past the limit", bytes("00 01 00 00 00 'hit' 01 " + deep), false },
		{ "set without a value", bytes("01 01 00 00 00 'value'"), false },
		{ "inline path not UTF-8", bytes("00 0a 00 00 80 'hit' 00 ff fe 00"), false },
		{ "name not UTF-8", bytes("00 01 00 00 00 ff 68 00 00"), false },
		{ "string argument not UTF-8", bytes("00 01 00 00 00 'hit' 01 04 00 00 00 02 00 00 00 ff fe 00 00"), false },
		{ "simplified path not UTF-8", bytes("02 07 00 00 00 ff 00"), false },
		{ "confirmed path not UTF-8", bytes("03 ff 00"), false },
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.name);
		ReportCapture capture;
		PrintCapture printed;
		EXPECT_EQ(pb->relayable(r.packet), r.readable);
		EXPECT_TRUE(capture.empty()) << capture.last().error;
		EXPECT_TRUE(printed.lines.empty()) << printed.lines[0];
	}
	EXPECT_TRUE(nb->log.empty());
	EXPECT_TRUE(pb->sent.empty());

	// A peer the tree let go has no check, nor one that outlived its tree:
	// everything passes.
	b->set_network_peer(Ref<NetworkedMultiplayerPeer>());
	EXPECT_TRUE(pb->relayable(bytes("00 01 00 00")));
	RpcNode *nc = nullptr;
	SceneTree *c = make_tree(&nc);
	Ref<LoopMultiplayerPeer> pc = memnew(LoopMultiplayerPeer);
	c->set_network_peer(pc);
	EXPECT_FALSE(pc->relayable(bytes("00 01 00 00")));
	c->finish();
	memdelete(c);
	EXPECT_TRUE(pc->relayable(bytes("00 01 00 00")));
}

TEST_F(NetworkTest, ReceivedCallsAndSetsThatFailAfterAcceptance) {
	handshake();
	nb->rpc_config("missing", Node::RPC_MODE_REMOTE);
	nb->rset_config("nope", Node::RPC_MODE_REMOTE);
	struct Row {
		const char *packet;
		const char *text;
	};
	const Row rows[] = {
		{ "00 01 00 00 00 'missing' 01 02 00 00 00 05 00 00 00", "RPC - " },
		{ "01 01 00 00 00 'nope' 02 00 00 00 05 00 00 00", "Error setting remote property 'nope', not found in object of type RpcNode" },
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.packet);
		ReportCapture capture;
		receive(b, 1, bytes(r.packet));
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().error.compare(0, strlen(r.text), r.text), 0) << capture.last().error;
	}
	EXPECT_TRUE(nb->log.empty());
}

TEST_F(NetworkTest, LocalCallTable) {
	// A is the master of its nodes (the server, inherit), B is not.
	typedef Node::RPCMode M;
	const int none = -1;
	struct Row {
		bool on_master;
		int node_mode; // none: no entry
		int script_mode; // none: no script
		int to; // 0 all, 1 or 2 a peer, -1 or -2 all but
		const char *local; // the log line, empty for none
		bool sent;
	};
	const Row rows[] = {
		{ true, Node::RPC_MODE_REMOTE, none, 0, "", true },
		{ true, Node::RPC_MODE_SYNC, none, 0, "node:hit 1", true },
		{ true, Node::RPC_MODE_SYNC, none, 2, "", true }, // another peer: only sent
		{ true, Node::RPC_MODE_SYNC, none, 1, "node:hit 1", false }, // own id: local, refused send
		{ true, Node::RPC_MODE_SYNC, none, -1, "", false }, // all but this one: no local call, and this id is no connected peer
		{ true, Node::RPC_MODE_SYNC, none, -2, "node:hit 1", true },
		{ true, Node::RPC_MODE_MASTER, none, 0, "node:hit 1", false }, // master on the master: local only
		{ false, Node::RPC_MODE_MASTER, none, 0, "", true },
		{ true, Node::RPC_MODE_SLAVE, none, 0, "", true },
		{ false, Node::RPC_MODE_SLAVE, none, 0, "node:hit 1", true },
		{ true, none, Node::RPC_MODE_SYNC, 0, "script:hit 1", true },
		{ true, none, Node::RPC_MODE_MASTER, 0, "script:hit 1", false },
		{ false, none, Node::RPC_MODE_SLAVE, 0, "script:hit 1", true },
		{ true, none, Node::RPC_MODE_DISABLED, 0, "", true },
		{ true, Node::RPC_MODE_REMOTE, Node::RPC_MODE_SYNC, 0, "script:hit 1", true }, // the node's entry made no call
		{ true, Node::RPC_MODE_SYNC, Node::RPC_MODE_SYNC, 0, "script:hit 1", true }, // one call, through Object::call
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(testing::Message() << r.on_master << " node " << r.node_mode << " script " << r.script_mode << " to " << r.to);
		RpcNode *n = r.on_master ? na : nb;
		LoopMultiplayerPeer *p = r.on_master ? pa.ptr() : pb.ptr();
		n->set_script_instance(nullptr);
		n->rpc_config("hit", Node::RPC_MODE_DISABLED);
		if (r.node_mode != none)
			n->rpc_config("hit", (M)r.node_mode);
		if (r.script_mode != none) {
			ProbeScript *s = n->attach_script();
			s->methods.insert("hit");
			s->rpc_modes["hit"] = (ScriptInstance::RPCMode)r.script_mode;
		}
		n->log.clear();
		p->sent.clear();
		ReportCapture capture;
		n->rpc_id(r.to, "hit", 1);
		std::vector<std::string> expected;
		if (*r.local)
			expected.push_back(r.local);
		EXPECT_EQ(n->log, expected);
		EXPECT_EQ(!p->sent.empty(), r.sent);
		if (r.to == p->id || -r.to == p->id) {
			EXPECT_EQ(capture.last().error, "Method/Function Failed.");
		}
		n->set_script_instance(nullptr);
	}
}

TEST_F(NetworkTest, AcceptanceTableOnMasterAndNot) {
	const int none = -1;
	struct Row {
		int node_mode;
		int script_mode;
		bool runs_on_master;
		bool runs_elsewhere;
	};
	const Row rows[] = {
		{ Node::RPC_MODE_DISABLED, none, false, false }, // no entry, no script: reported
		{ Node::RPC_MODE_REMOTE, none, true, true },
		{ Node::RPC_MODE_SYNC, none, true, true },
		{ Node::RPC_MODE_MASTER, none, true, false },
		{ Node::RPC_MODE_SLAVE, none, false, true },
		{ none, Node::RPC_MODE_DISABLED, false, false },
		{ none, Node::RPC_MODE_REMOTE, true, true },
		{ none, Node::RPC_MODE_MASTER, true, false },
		{ none, Node::RPC_MODE_SLAVE, false, true },
		{ Node::RPC_MODE_REMOTE, Node::RPC_MODE_DISABLED, true, true }, // the node's entry alone decides
		{ Node::RPC_MODE_MASTER, Node::RPC_MODE_REMOTE, true, false },
	};
	for (const Row &r : rows) {
		for (bool master : { true, false }) {
			SCOPED_TRACE(testing::Message() << "node " << r.node_mode << " script " << r.script_mode << " master " << master);
			RpcNode *n = master ? na : nb;
			SceneTree *t = master ? a : b;
			int from = master ? 2 : 1;
			n->set_script_instance(nullptr);
			n->rpc_config("hit", Node::RPC_MODE_DISABLED);
			if (r.node_mode != none)
				n->rpc_config("hit", (Node::RPCMode)r.node_mode);
			if (r.script_mode != none) {
				ProbeScript *s = n->attach_script();
				s->rpc_modes["hit"] = (ScriptInstance::RPCMode)r.script_mode;
			}
			n->log.clear();
			ReportCapture capture;
			receive(t, from, bytes("00 0a 00 00 80 'hit' 00 '/root/Main'"));
			bool runs = master ? r.runs_on_master : r.runs_elsewhere;
			EXPECT_EQ(n->log.size(), runs ? 1u : 0u);
			// Only a node with neither entry nor script says why it refused.
			bool reported = r.node_mode == Node::RPC_MODE_DISABLED && r.script_mode == none;
			EXPECT_EQ(capture.count(), reported ? 1u : 0u);
			if (reported) {
				EXPECT_EQ(capture.last().error.compare(0, 38, "RPC on unauthorized method attempted: "), 0);
			}
			n->set_script_instance(nullptr);
		}
	}
}

// Calls and sets from two peers each see their sender while they run, and
// 0 after; a local call of a sync method or property sees 0, also when a
// remote call makes it, and the remote sender is back once it returns.
TEST_F(NetworkTest, RemoteCallsAndSetsSeeTheirSender) {
	pa->emit_signal("peer_connected", 3);
	na->rpc_config("hit", Node::RPC_MODE_REMOTE);
	na->rset_config("value", Node::RPC_MODE_REMOTE);
	struct Row {
		int from;
		const char *packet;
	};
	const Row rows[] = {
		{ 2, "00 0a 00 00 80 'hit' 00 '/root/Main'" },
		{ 3, "00 0a 00 00 80 'hit' 00 '/root/Main'" },
		{ 3, "01 13 00 00 80 'value' 02 00 00 00 07 00 00 00 '/root/Main'" },
		{ 2, "01 13 00 00 80 'value' 02 00 00 00 08 00 00 00 '/root/Main'" },
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.packet);
		na->senders.clear();
		receive(a, r.from, bytes(r.packet));
		EXPECT_EQ(na->senders, std::vector<int>{ r.from });
		EXPECT_EQ(a->get_rpc_sender_id(), 0);
	}
	EXPECT_EQ((int)na->value, 8);

	// Local calls: made by this side, and made inside a remote call.
	na->rpc_config("hit", Node::RPC_MODE_SYNC);
	na->rset_config("value", Node::RPC_MODE_SYNC);
	na->senders.clear();
	na->rpc("hit");
	na->rset("value", 1);
	EXPECT_EQ(na->senders, (std::vector<int>{ 0, 0 }));
	na->senders.clear();
	na->on_hit = [this]() {
		na->on_hit = nullptr;
		na->rset("value", 2); // local, from inside the remote call
		na->rpc("hit");
		na->senders.push_back(a->get_rpc_sender_id());
	};
	receive(a, 3, bytes("00 0a 00 00 80 'hit' 00 '/root/Main'"));
	EXPECT_EQ(na->senders, (std::vector<int>{ 3, 0, 0, 3 }));
	EXPECT_EQ(a->get_rpc_sender_id(), 0);
}

// The pause between frames is the network peer's wait while the peer is
// connected; without one the tree sleeps as any main loop.
TEST_F(NetworkTest, ThePauseBetweenFramesIsThePeersWait) {
	a->delay_usec(1234);
	EXPECT_EQ(pa->waits, std::vector<uint32_t>{ 1234 });
	pa->status = NMP::CONNECTION_DISCONNECTED;
	a->delay_usec(10);
	pa->status = NMP::CONNECTION_CONNECTED;
	EXPECT_EQ(pa->waits.size(), 1u);
	b->set_network_peer(Ref<NetworkedMultiplayerPeer>());
	b->delay_usec(10);
	EXPECT_TRUE(pb->waits.empty());
}

TEST_F(NetworkTest, LocalSetsAndAbortedLocalCalls) {
	struct Row {
		int node_mode;
		int script_mode;
		bool rset;
		const char *name;
		const char *text;
	};
	const Row rows[] = {
		{ Node::RPC_MODE_SYNC, -1, false, "missing", "rpc() aborted in local call:  - " },
		{ -1, Node::RPC_MODE_SYNC, false, "missing", "rpc() aborted in script local call:  - " },
		{ Node::RPC_MODE_SYNC, -1, true, "nope", "rset() aborted in local set, property not found:  - nope" },
		{ -1, Node::RPC_MODE_SYNC, true, "nope", "rset() aborted in local script set, property not found:  - nope" },
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.text);
		na->set_script_instance(nullptr);
		if (r.node_mode != -1) {
			na->rpc_config(r.name, (Node::RPCMode)r.node_mode);
			na->rset_config(r.name, (Node::RPCMode)r.node_mode);
		}
		if (r.script_mode != -1) {
			ProbeScript *s = na->attach_script();
			s->rpc_modes[r.name] = (ScriptInstance::RPCMode)r.script_mode;
			s->rset_modes[r.name] = (ScriptInstance::RPCMode)r.script_mode;
		}
		pa->sent.clear();
		ReportCapture capture;
		if (r.rset)
			na->rset(r.name, 1);
		else
			na->rpc(r.name, 1);
		ASSERT_FALSE(capture.empty());
		EXPECT_EQ(capture.last().error.compare(0, strlen(r.text), r.text), 0) << capture.last().error;
		EXPECT_TRUE(pa->sent.empty());
		na->rpc_config(r.name, Node::RPC_MODE_DISABLED);
		na->rset_config(r.name, Node::RPC_MODE_DISABLED);
		na->set_script_instance(nullptr);
	}

	// A sync set runs here and is sent.
	na->rset_config("value", Node::RPC_MODE_SYNC);
	na->rset("value", 9);
	EXPECT_EQ((int)na->value, 9);
	EXPECT_FALSE(pa->sent.empty());
}

TEST_F(NetworkTest, NetworkModesInheritDownTheTree) {
	Node *mid = memnew(Node);
	mid->set_name("Mid");
	Node *leaf = memnew(Node);
	leaf->set_name("Leaf");
	mid->add_child(leaf);
	nb->add_child(mid);

	EXPECT_FALSE(leaf->is_network_master()); // B is no server
	nb->set_network_mode(Node::NETWORK_MODE_MASTER);
	EXPECT_TRUE(leaf->is_network_master());
	mid->set_network_mode(Node::NETWORK_MODE_SLAVE);
	EXPECT_FALSE(leaf->is_network_master());
	mid->set_network_mode(Node::NETWORK_MODE_INHERIT);
	EXPECT_TRUE(leaf->is_network_master());
	nb->set_network_mode(Node::NETWORK_MODE_INHERIT);
	EXPECT_FALSE(leaf->is_network_master()); // the tree's server flag again
	EXPECT_TRUE(na->is_network_master());

	// A subtree entering under a master owner follows it.
	nb->set_network_mode(Node::NETWORK_MODE_MASTER);
	nb->remove_child(mid);
	EXPECT_EQ(mid->get_network_mode(), Node::NETWORK_MODE_INHERIT);
	{
		ReportCapture capture;
		EXPECT_FALSE(leaf->is_network_master());
		EXPECT_EQ(capture.last().error, "Condition ' !is_inside_tree() ' is true. returned: false");
	}
	nb->add_child(mid);
	EXPECT_TRUE(leaf->is_network_master());
	nb->set_network_mode(Node::NETWORK_MODE_INHERIT);

	// A mode outside the three (a script's int) is refused from any mode:
	// the node would have been its own owner, asked without end.
	for (Node::NetworkMode from : { Node::NETWORK_MODE_INHERIT, Node::NETWORK_MODE_MASTER, Node::NETWORK_MODE_SLAVE }) {
		mid->set_network_mode(from);
		for (int bad : { -1, 3, 1 << 30 }) {
			ReportCapture capture;
			mid->call("set_network_mode", bad);
			EXPECT_EQ(capture.texts(), std::vector<std::string>{ "Index mode out of size (3)." }) << bad;
			EXPECT_EQ(mid->get_network_mode(), from) << bad;
			EXPECT_EQ(leaf->is_network_master(), from == Node::NETWORK_MODE_MASTER) << bad;
		}
	}
	mid->set_network_mode(Node::NETWORK_MODE_INHERIT);
}

TEST_F(NetworkTest, PeerEventsReachTheTreeSignals) {
	TreeWatch *w = memnew(TreeWatch);
	w->watch(a);
	pa->emit_signal("peer_connected", 3);
	pa->emit_signal("peer_disconnected", 3);
	pa->emit_signal("connection_succeeded");
	pa->emit_signal("connection_failed");
	pa->emit_signal("server_disconnected");
	EXPECT_EQ(w->lines, (std::vector<std::string>{ "network_peer_connected 3", "network_peer_disconnected 3", "connected_to_server", "connection_failed", "server_disconnected" }));
	memdelete(w);
}

TEST_F(NetworkTest, SetNetworkPeerRefusesADisconnectedPeerAndChangesNothing) {
	handshake();
	Ref<LoopMultiplayerPeer> dead = Ref<LoopMultiplayerPeer>(memnew(LoopMultiplayerPeer));
	dead->status = NMP::CONNECTION_DISCONNECTED;
	{
		ReportCapture capture;
		a->set_network_peer(dead);
		EXPECT_EQ(capture.last().error, "Condition ' p_network_peer.is_valid() && p_network_peer->get_connection_status()==NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED ' is true.");
	}
	EXPECT_EQ(a->get_network_peer().ptr(), pa.ptr());
	// Still listening and still holding the confirmed id: the short form.
	TreeWatch *w = memnew(TreeWatch);
	w->watch(a);
	pa->emit_signal("connection_failed");
	EXPECT_EQ(w->lines.size(), 1u);
	memdelete(w);
	na->rpc("hit");
	ASSERT_EQ(pa->sent.size(), 1u);
	EXPECT_EQ(pa->sent[0].bytes[1], 1);
	EXPECT_EQ(pa->sent[0].bytes[4], 0); // no inline flag

	// Another peer: everything learnt goes, ids restart at 1.
	Node *other = memnew(Node);
	other->set_name("Other");
	a->get_root()->add_child(other);
	other->rpc_config("x", Node::RPC_MODE_REMOTE);
	other->rpc("x"); // id 2 under the old peer
	Ref<LoopMultiplayerPeer> fresh = Ref<LoopMultiplayerPeer>(memnew(LoopMultiplayerPeer));
	a->set_network_peer(fresh);
	fresh->emit_signal("peer_connected", 2);
	other->rpc("x");
	ASSERT_EQ(fresh->sent.size(), 2u);
	EXPECT_EQ(hex(fresh->sent[0].bytes), hex(bytes("02 01 00 00 00 '/root/Other'")));
	// The old peer is no longer heard.
	pa->emit_signal("peer_connected", 9);
	{
		ReportCapture capture;
		other->rpc_id(9, "x");
		EXPECT_EQ(capture.last().error, "Method/Function Failed.");
	}
	a->set_network_peer(Ref<NetworkedMultiplayerPeer>());
	{
		ReportCapture capture;
		EXPECT_FALSE(a->is_network_server());
		EXPECT_EQ(a->get_network_unique_id(), 0);
		a->set_refuse_new_network_connections(true);
		EXPECT_FALSE(a->is_refusing_new_network_connections());
		other->rpc("x");
		EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "Condition ' !network_peer.is_valid() ' is true. returned: false", "Condition ' !network_peer.is_valid() ' is true. returned: 0", "Condition ' !network_peer.is_valid() ' is true.", "Condition ' !network_peer.is_valid() ' is true. returned: false", "Method/Function Failed." }));
	}
}

/* A peer that leaves takes every record of it along: what it taught this
 * side and what this side taught it. Back under the same id, or connected
 * again under an id still held, it is taught each path anew. */
TEST_F(NetworkTest, DisconnectDropsWhatEachSideTaughtThePeer) {
	struct ClockReset {
		~ClockReset() { test_os()->reset_ticks_usec(); }
	} clock_reset;
	const uint64_t start = 10 * 1000000;
	test_os()->set_ticks_usec(start);
	handshake();
	pb->emit_signal("peer_disconnected", 1);
	{
		ReportCapture capture;
		receive(b, 1, bytes("00 01 00 00 00 'hit' 00"));
		EXPECT_TRUE(capture.empty()) << capture.last().error; // it just left
		EXPECT_TRUE(nb->log.empty());
	}
	pb->emit_signal("peer_connected", 1);
	{
		// Past the moment when a call by the id could be one sent before
		// the peer knew this side.
		test_os()->set_ticks_usec(start + SceneTree::ARRIVED_PEER_USEC);
		ReportCapture capture;
		receive(b, 1, bytes("00 01 00 00 00 'hit' 00"));
		EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "Condition ' !F ' is true." }));
		EXPECT_TRUE(nb->log.empty());
	}
	pa->emit_signal("peer_disconnected", 2);
	EXPECT_TRUE(ids(SceneTreeNetworkSeam::peers_recorded(a)).empty());
	pa->emit_signal("peer_connected", 2);
	for (const char *how : { "back after leaving", "connected again without leaving" }) {
		SCOPED_TRACE(how);
		nb->log.clear();
		pa->sent.clear();
		na->rpc("hit", 5);
		ASSERT_EQ(pa->sent.size(), 2u);
		EXPECT_EQ(hex(pa->sent[0].bytes), hex(simplify(1, "/root/Main"))); // the node's id, taught again
		EXPECT_TRUE(is_inline(pa->sent[1]));
		settle();
		EXPECT_EQ(nb->log, (std::vector<std::string>{ "node:hit 5" }));
		pa->sent.clear();
		na->rpc("hit", 6);
		ASSERT_EQ(pa->sent.size(), 1u);
		EXPECT_EQ(hex(pa->sent[0].bytes), hex(bytes("00 01 00 00 00 'hit' 01 02 00 00 00 06 00 00 00")));
		settle();
		pa->emit_signal("peer_connected", 2);
	}
}

/* A client whose server went knows no peer: the server it connects to next
 * (on the same peer) is taught its paths anew, and the clients of the old
 * one get nothing. */
TEST_F(NetworkTest, AClientForgetsEveryPeerWithItsServer) {
	nb->rpc_config("hit", Node::RPC_MODE_REMOTE);
	pb->emit_signal("peer_connected", 3); // another client, announced
	nb->rpc("hit");
	EXPECT_EQ(ids(SceneTreeNetworkSeam::peers_recorded(b)), (std::vector<int>{ 1, 3 }));
	pb->emit_signal("server_disconnected");
	EXPECT_TRUE(ids(SceneTreeNetworkSeam::peers_recorded(b)).empty());
	pb->sent.clear();
	pb->emit_signal("peer_connected", 1);
	nb->rpc("hit");
	ASSERT_EQ(pb->sent.size(), 2u);
	EXPECT_EQ(pb->sent[0].target, 1);
	EXPECT_EQ(hex(pb->sent[0].bytes), hex(simplify(1, "/root/Main")));
	EXPECT_EQ(pb->sent[1].target, 1);
	EXPECT_TRUE(is_inline(pb->sent[1]));
}

/* Players join one after another, each taught its own node's path (and
 * teaching the server its own), each causing a report; they leave and
 * their nodes are freed. Then the server holds no departed id and no freed
 * node's path, and the one player tree, which never saw the server go,
 * keeps the paths it sent from, under the ids the server still holds. A player back under an old id, given a node at its old path, is
 * taught the path again (its new connection knows none), under an id that
 * no peer held any more. */
TEST_F(NetworkTest, ChurnLeavesNoRecordOfDepartedPeersOrFreedNodes) {
	const int rounds = 40;
	auto player_id = [](int p_round) { return 1000 + 7 * p_round; };
	auto player_name = [](int p_id) { return "P_" + itos(p_id); };
	int reports = 0;
	for (int i = 0; i < rounds; i++) {
		const int id = player_id(i);
		pb->id = id; // B plays each player in turn
		pa->emit_signal("peer_connected", id);
		RpcNode *there = add_node(na, player_name(id));
		RpcNode *here = add_node(nb, player_name(id));
		there->rpc_id(id, "hit", i);
		here->rpc_id(1, "hit", i);
		{
			ReportCapture capture;
			receive(a, id, bytes("00 0a 00 00 80 'hit' 00 '/root/Nope'")); // a node there is not
			reports += (int)capture.count();
		}
		settle();
		EXPECT_EQ(here->log.size(), 1u);
		EXPECT_EQ(there->log.size(), 1u);
		pa->emit_signal("peer_disconnected", id);
		memdelete(there);
		memdelete(here);
	}
	EXPECT_EQ(reports, rounds);
	EXPECT_EQ(ids(SceneTreeNetworkSeam::peers_recorded(a)), std::vector<int>{ 2 }); // connected in SetUp
	EXPECT_EQ(SceneTreeNetworkSeam::report_budgets(a), 0);
	EXPECT_TRUE(paths(SceneTreeNetworkSeam::paths_sent(a)).empty());
	EXPECT_EQ(SceneTreeNetworkSeam::paths_sent(b).size(), rounds);
	EXPECT_TRUE(SceneTreeNetworkSeam::paths_sent(b).has("/root/Main/P_" + itos(player_id(rounds - 1))));
	EXPECT_EQ(SceneTreeNetworkSeam::paths_taught_by(a, 1), 0);
	EXPECT_EQ(SceneTreeNetworkSeam::next_path_id(b), rounds + 1);
	for (SceneTree *t : { a, b })
		EXPECT_EQ(SceneTreeNetworkSeam::sending_nodes(t), 0);

	const int id = player_id(0);
	pb->id = id;
	pa->emit_signal("peer_connected", id);
	RpcNode *there = add_node(na, player_name(id));
	RpcNode *here = add_node(nb, player_name(id));
	pa->sent.clear();
	there->rpc_id(id, "hit", "again");
	ASSERT_EQ(pa->sent.size(), 2u);
	EXPECT_EQ(hex(pa->sent[0].bytes), hex(simplify(1, "/root/Main/P_1000")));
	EXPECT_EQ(SceneTreeNetworkSeam::next_path_id(a), 2);
	EXPECT_TRUE(is_inline(pa->sent[1]));
	settle();
	EXPECT_EQ(here->log, (std::vector<std::string>{ "node:hit again" }));
	pa->sent.clear();
	there->rpc_id(id, "hit", "short");
	ASSERT_EQ(pa->sent.size(), 1u);
	EXPECT_FALSE(is_inline(pa->sent[0]));
}

/* A path's entry is its node's while the node is in the tree and sends
 * from it, and stays when the node leaves (or moves on to another path)
 * while a peer holds its id or its answer is on the way: a node at the path
 * later sends by that id, taught nothing again. A new path takes over the
 * id of the entry idle the longest, and a peer that holds none of the
 * entry's id lets it go at once. */
TEST_F(NetworkTest, APathMadeAgainKeepsTheIdThePeerHolds) {
	struct Row {
		const char *name;
		bool confirmed_before_leaving;
		bool short_at_once; // the new node's first call goes by id
	};
	const Row rows[] = {
		{ "confirmed, freed, another node there", true, true },
		{ "freed before the confirmation, another node there", false, false },
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.name);
		a->set_network_peer(pa); // from id 1 again
		b->set_network_peer(pb);
		pa->emit_signal("peer_connected", 2);
		pb->emit_signal("peer_connected", 1);
		RpcNode *receiver = add_node(b->get_root(), "Shot");
		RpcNode *shot = add_node(a->get_root(), "Shot");
		pa->sent.clear();
		shot->rpc("hit", 1);
		if (r.confirmed_before_leaving)
			settle();
		memdelete(shot);
		EXPECT_EQ(SceneTreeNetworkSeam::sending_nodes(a), 0);
		EXPECT_EQ(paths(SceneTreeNetworkSeam::paths_sent(a)), std::vector<std::string>{ "/root/Shot" });
		shot = add_node(a->get_root(), "Shot");
		const size_t from = pa->sent.size();
		shot->rpc("hit", 2);
		ASSERT_EQ(pa->sent.size(), from + 1); // taught before: the call alone
		EXPECT_EQ(is_inline(pa->sent.back()), !r.short_at_once);
		{
			ReportCapture capture;
			settle();
			EXPECT_TRUE(capture.empty()) << capture.last().error;
		}
		pa->sent.clear();
		shot->rpc("hit", 3); // confirmed now: the short form
		ASSERT_EQ(pa->sent.size(), 1u);
		EXPECT_EQ(hex(pa->sent[0].bytes), hex(bytes("00 01 00 00 00 'hit' 01 02 00 00 00 03 00 00 00")));
		settle();
		EXPECT_EQ(receiver->log, (std::vector<std::string>{ "node:hit 1", "node:hit 2", "node:hit 3" }));
		memdelete(shot);
		EXPECT_EQ(SceneTreeNetworkSeam::paths_taught_by(b, 1), 1);
		memdelete(receiver);
	}

	// Renamed back and forth, one node sends from two paths by two ids.
	RpcNode *receivers[2] = { add_node(b->get_root(), "Shot"), add_node(b->get_root(), "Moved") };
	RpcNode *shot = add_node(a->get_root(), "Shot");
	for (int i = 0; i < 6; i++) {
		shot->set_name(i % 2 ? "Moved" : "Shot");
		shot->rpc("hit", i);
		settle();
	}
	for (RpcNode *receiver : receivers)
		EXPECT_EQ(receiver->log.size(), 3u);
	EXPECT_EQ(paths(SceneTreeNetworkSeam::paths_sent(a)), (std::vector<std::string>{ "/root/Moved", "/root/Shot" }));
	EXPECT_EQ(SceneTreeNetworkSeam::next_path_id(a), 3);
	EXPECT_EQ(SceneTreeNetworkSeam::paths_taught_by(b, 1), 2);

	// Beyond PATH_IDS_IDLE_KEPT idle entries, a new path takes over the id
	// of the one idle longest, which goes; B takes the new path in the old
	// one's place.
	memdelete(shot);
	const int shot_id = SceneTreeNetworkSeam::path_id(a, "/root/Shot");
	make_idle_paths(SceneTree::PATH_IDS_IDLE_KEPT - 2, "I");
	RpcNode *fresh = add_node(a->get_root(), "Fresh");
	RpcNode *fresh_there = add_node(b->get_root(), "Fresh");
	pa->sent.clear();
	fresh->rpc("hit", 7);
	EXPECT_EQ(SceneTreeNetworkSeam::path_id(a, "/root/Fresh"), SceneTree::PATH_IDS_IDLE_KEPT + 1); // not yet
	memdelete(fresh);
	settle();
	const int held = SceneTreeNetworkSeam::paths_taught_by(b, 1);
	fresh = add_node(a->get_root(), "Fresh2");
	RpcNode *fresh2_there = add_node(b->get_root(), "Fresh2");
	pa->sent.clear();
	fresh->rpc("hit", 8);
	ASSERT_EQ(pa->sent.size(), 2u);
	EXPECT_EQ(hex(pa->sent[0].bytes), hex(simplify(shot_id, "/root/Fresh2")));
	EXPECT_FALSE(SceneTreeNetworkSeam::paths_sent(a).has("/root/Shot"));
	settle();
	fresh->rpc("hit", 9);
	settle();
	EXPECT_EQ(fresh_there->log, (std::vector<std::string>{ "node:hit 7" }));
	EXPECT_EQ(fresh2_there->log, (std::vector<std::string>{ "node:hit 8", "node:hit 9" }));
	EXPECT_EQ(SceneTreeNetworkSeam::next_path_id(a), SceneTree::PATH_IDS_IDLE_KEPT + 2);
	EXPECT_EQ(SceneTreeNetworkSeam::paths_taught_by(b, 1), held);
	memdelete(fresh2_there);
	memdelete(fresh);
	memdelete(fresh_there);
	for (RpcNode *receiver : receivers)
		memdelete(receiver);

	// A peer that leaves lets go of what only it held; the ids are given again.
	pa->emit_signal("peer_disconnected", 2);
	EXPECT_TRUE(paths(SceneTreeNetworkSeam::paths_sent(a)).empty());
	pa->emit_signal("peer_connected", 2);
	RpcNode *next = add_node(a->get_root(), "Next");
	pa->sent.clear();
	next->rpc("hit");
	ASSERT_EQ(pa->sent.size(), 2u);
	const int id = SceneTreeNetworkSeam::path_id(a, "/root/Next");
	EXPECT_TRUE(id > 0 && id < SceneTree::PATH_IDS_IDLE_KEPT + 2) << id;
	EXPECT_EQ(SceneTreeNetworkSeam::next_path_id(a), SceneTree::PATH_IDS_IDLE_KEPT + 2);
	memdelete(next);
}

/* Every call and set from a node reaches the node at its path whatever the
 * bounds of the two path caches: the receiver's cache with room for all, for
 * one more path for each node below or for none (full of ids, or of text),
 * more paths waiting for the peer's answer than may wait, the node freed
 * before or after its path's answer, and a node at the path again: made
 * again after a free, renamed away and back, or another node there while
 * the first sends from elsewhere. */
TEST_F(NetworkTest, NoCallIsLostAtTheBoundsOfThePathCaches) {
	enum Fill { ROOMY,
		ROOM_FOR_ONE_EACH,
		FULL_OF_IDS,
		FULL_OF_TEXT };
	static const char *const fill_names[] = { "roomy", "room for one each", "full of ids", "full of text" };
	const int pending_max = SceneTree::PATH_TEACHINGS_PENDING_MAX;
	struct Row {
		Fill fill;
		int others; // nodes that sent just before the three and are freed after them
		bool others_answered; // their paths confirmed before the three send
		bool answered; // the three's paths confirmed before they leave them
	};
	std::vector<Row> rows;
	for (Fill fill : { ROOMY, ROOM_FOR_ONE_EACH, FULL_OF_IDS, FULL_OF_TEXT })
		for (int others : { 3, pending_max + 76 })
			for (bool others_answered : { true, false })
				for (bool answered : { true, false })
					rows.push_back({ fill, others, others_answered, answered });

	// B's nodes, at every path A sends from.
	std::map<std::string, RpcNode *> receivers;
	auto receiver_at = [&](const String &p_name) {
		RpcNode *n = add_node(b->get_root(), p_name);
		n->rset_config("value", Node::RPC_MODE_REMOTE);
		receivers[String(n->get_path()).utf8().get_data()] = n;
	};
	for (const char *name : { "made", "back", "away", "back_w", "away_w" })
		receiver_at(name);
	for (int i = 0; i < pending_max + 76; i++)
		receiver_at("O" + itos(i));

	for (const Row &r : rows) {
		SCOPED_TRACE(std::string(fill_names[r.fill]) + ", " + std::to_string(r.others) + " others " + (r.others_answered ? "answered" : "waiting") + ", the three " + (r.answered ? "answered" : "waiting"));
		a->set_network_peer(pa);
		b->set_network_peer(pb);
		pa->emit_signal("peer_connected", 2);
		pb->emit_signal("peer_connected", 1);
		pa->sent.clear();
		for (auto &receiver : receivers) {
			receiver.second->log.clear();
			receiver.second->value = 0;
		}

		std::map<std::string, std::vector<std::string>> expected; // path: the hits sent from it
		int hit = 0;
		auto send = [&](RpcNode *p_node) {
			expected[String(p_node->get_path()).utf8().get_data()].push_back("node:hit " + std::to_string(hit));
			p_node->rpc("hit", hit++);
		};
		std::vector<RpcNode *> others;
		for (int i = 0; i < r.others; i++) {
			others.push_back(add_node(a->get_root(), "O" + itos(i)));
			send(others.back());
		}
		if (r.others_answered)
			settle();

		// B's cache, filled by A under ids A does not reach here, with room
		// left for the three's paths alone, or for none.
		if (r.fill == ROOM_FOR_ONE_EACH || r.fill == FULL_OF_IDS) {
			int taught = 0;
			for (const LoopMultiplayerPeer::Sent &sent : pa->sent)
				taught += sent.bytes[0] == SceneTree::NETWORK_COMMAND_SIMPLIFY_PATH;
			const int room = r.fill == ROOM_FOR_ONE_EACH ? 3 : 0;
			SceneTreeNetworkSeam::fill_taught_paths(b, 1, 0x40000000, SceneTree::PATH_GET_CACHE_MAX_IDS - taught - room, "/root/F");
		} else if (r.fill == FULL_OF_TEXT) {
			pb->links.clear();
			std::vector<uint8_t> big(5 + SceneTree::PATH_GET_CACHE_MAX_TEXT / 16 + 1, 'a');
			big[0] = SceneTree::NETWORK_COMMAND_SIMPLIFY_PATH;
			big[5] = '/';
			big.back() = 0;
			for (uint32_t i = 0; i < 16; i++) {
				encode_uint32(0x40000000 + i, &big[1]);
				receive(b, 1, big);
			}
			pb->links.push_back(pa.ptr());
			pb->sent.clear();
		}

		// Made again after a free; renamed away and back; renamed away, and
		// another node made at its path.
		ReportCapture capture;
		RpcNode *made = add_node(a->get_root(), "made");
		RpcNode *back = add_node(a->get_root(), "back");
		RpcNode *away = add_node(a->get_root(), "away");
		for (RpcNode *n : { made, back, away }) {
			send(n);
			send(n);
		}
		if (r.answered)
			settle();
		memdelete(made);
		back->set_name("back_w");
		away->set_name("away_w");
		send(back);
		send(away);
		for (RpcNode *other : others)
			memdelete(other);
		made = add_node(a->get_root(), "made");
		back->set_name("back");
		RpcNode *second = add_node(a->get_root(), "away");
		for (int round = 0; round < 3; round++) {
			for (RpcNode *n : { made, back, away, second })
				send(n);
			if (round == 1) {
				for (RpcNode *n : { made, back, away, second })
					n->rset("value", 100 + round);
			}
			settle();
		}

		for (const auto &receiver : receivers) {
			SCOPED_TRACE(receiver.first);
			EXPECT_EQ(receiver.second->log, expected[receiver.first]);
		}
		for (RpcNode *n : { made, back, away, second })
			EXPECT_EQ((int)receivers[String(n->get_path()).utf8().get_data()]->value, 101) << String(n->get_path()).utf8().get_data();
		// Only B's refusals of what would not fit are reported, and the
		// counts of those held back (peer 1's, and all peers' when a run
		// slower than a second, a sanitizer's, passes the window).
		for (const std::string &text : capture.texts())
			EXPECT_TRUE(text.rfind("Path cache of peer 1 is full", 0) == 0 || text.rfind("Reports caused by peer 1:", 0) == 0 || text.rfind("Reports caused by peers:", 0) == 0) << text;
		EXPECT_EQ(SceneTreeNetworkSeam::report_budgets(a), 0);
		for (RpcNode *n : { made, back, away, second })
			memdelete(n);
	}
	for (const auto &receiver : receivers)
		memdelete(receiver.second);
}

/* However many nodes send and leave before a peer answers, the peer is
 * taught at most PATH_TEACHINGS_PENDING_MAX paths meanwhile; the others reach
 * it inline. Every answer that comes after its node left finds its entry:
 * none is reported, none opens a report budget, and the paths the peer took
 * are sent by their ids when nodes come back to them. */
TEST_F(NetworkTest, AnswersForNodesThatLeftAreNoFault) {
	const int count = SceneTree::PATH_TEACHINGS_PENDING_MAX + 76;
	std::vector<RpcNode *> receivers;
	for (int i = 0; i < count; i++)
		receivers.push_back(add_node(b->get_root(), "N" + itos(i)));
	for (int i = 0; i < count; i++) {
		Node *n = add_node(a->get_root(), "N" + itos(i));
		n->rpc("hit");
		memdelete(n);
	}
	int taught = 0;
	for (const LoopMultiplayerPeer::Sent &sent : pa->sent)
		taught += sent.bytes[0] == SceneTree::NETWORK_COMMAND_SIMPLIFY_PATH;
	EXPECT_EQ(taught, SceneTree::PATH_TEACHINGS_PENDING_MAX);
	{
		ReportCapture capture;
		settle();
		EXPECT_EQ(capture.texts(), std::vector<std::string>{});
	}
	EXPECT_EQ(SceneTreeNetworkSeam::report_budgets(a), 0);
	EXPECT_EQ(SceneTreeNetworkSeam::paths_taught_by(b, 1), SceneTree::PATH_TEACHINGS_PENDING_MAX);
	// Kept while B holds their ids; the paths never taught are not.
	EXPECT_EQ((int)SceneTreeNetworkSeam::paths_sent(a).size(), SceneTree::PATH_TEACHINGS_PENDING_MAX);

	// Nodes at the same paths again: the ones B holds go by id at once,
	// the rest are taught now.
	pa->sent.clear();
	for (int i = 0; i < count; i++) {
		Node *n = add_node(a->get_root(), "N" + itos(i));
		n->rpc("hit");
		memdelete(n);
	}
	int short_form = 0;
	taught = 0;
	for (const LoopMultiplayerPeer::Sent &sent : pa->sent) {
		taught += sent.bytes[0] == SceneTree::NETWORK_COMMAND_SIMPLIFY_PATH;
		short_form += sent.bytes[0] == SceneTree::NETWORK_COMMAND_CALL && !is_inline(sent);
	}
	EXPECT_EQ(short_form, SceneTree::PATH_TEACHINGS_PENDING_MAX);
	EXPECT_EQ(taught, count - SceneTree::PATH_TEACHINGS_PENDING_MAX);
	{
		ReportCapture capture;
		settle();
		EXPECT_EQ(capture.texts(), std::vector<std::string>{});
	}
	EXPECT_EQ(SceneTreeNetworkSeam::paths_taught_by(b, 1), count);
	EXPECT_EQ(SceneTreeNetworkSeam::next_path_id(a), count + 1);
	for (RpcNode *receiver : receivers) {
		EXPECT_EQ(receiver->log.size(), 2u);
		memdelete(receiver);
	}

	// A confirmation of a path never sent, or never taught that peer, is
	// still the peer's fault.
	ReportCapture capture;
	receive(a, 2, bytes("03 '/root/Nowhere'"));
	pa->emit_signal("peer_connected", 3);
	na->rpc_id(2, "hit");
	receive(a, 3, bytes("03 '/root/Main'"));
	EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "Condition ' !psc ' is true.", "Condition ' !E ' is true." }));
}

/* A peer answers the paths it is taught in the order it was taught them,
 * and only those it took: a confirmation counts for that teaching alone. A
 * path taught before it and not answered was refused, and reaches that peer
 * inline from then on, never taught again; a confirmation said again, or
 * one for a refused path, changes nothing and is no fault. */
TEST_F(NetworkTest, APeersAnswersCountForWhatItWasTaught) {
	RpcNode *here[2] = { add_node(a->get_root(), "P1"), add_node(a->get_root(), "P2") };
	RpcNode *there[2] = { add_node(b->get_root(), "P1"), add_node(b->get_root(), "P2") };
	for (RpcNode *n : here)
		n->rpc("hit", 1);
	// B takes no teaching of P1 (as when its cache is full).
	ASSERT_EQ(pb->incoming.size(), 4u);
	pb->incoming.erase(pb->incoming.begin());
	ReportCapture capture;
	settle();
	for (int round = 2; round <= 3; round++) {
		pa->sent.clear();
		for (RpcNode *n : here)
			n->rpc("hit", round);
		ASSERT_EQ(pa->sent.size(), 2u);
		EXPECT_TRUE(is_inline(pa->sent[0]));
		EXPECT_FALSE(is_inline(pa->sent[1]));
		settle();
		// Said again, and said of the refused path: nothing changes.
		receive(a, 2, bytes("03 '/root/P2'"));
		receive(a, 2, bytes("03 '/root/P1'"));
	}
	EXPECT_TRUE(capture.empty()) << capture.last().error;
	for (RpcNode *n : there)
		EXPECT_EQ(n->log, (std::vector<std::string>{ "node:hit 1", "node:hit 2", "node:hit 3" }));
	for (RpcNode *n : here)
		memdelete(n);
	for (RpcNode *n : there)
		memdelete(n);
}

/* An unreliable call may arrive after anything sent later: an id that went
 * out by one stays its path's, never given to another path, so that a late
 * one reaches the node at its own path; a node at that path takes the id
 * back. Only the last PATH_IDS_HELD_MAX such paths are kept. */
TEST_F(NetworkTest, AnIdSentUnreliablyStaysItsPaths) {
	RpcNode *there[2] = { add_node(b->get_root(), "Shot"), add_node(b->get_root(), "Other") };
	RpcNode *shot = add_node(a->get_root(), "Shot");
	shot->rpc("hit", "taught");
	settle();
	shot->rpc_unreliable("hit", "late");
	ASSERT_EQ(pb->incoming.size(), 1u);
	const std::vector<uint8_t> late = pb->incoming.front().second;
	EXPECT_EQ(late[1], 1); // by the id
	pb->incoming.clear();
	const int id = SceneTreeNetworkSeam::path_id(a, "/root/Shot");
	memdelete(shot);
	// Idle paths enough for a new one to take over the oldest's id: Shot's
	// is older than all of them, yet not taken.
	make_idle_paths(SceneTree::PATH_IDS_IDLE_KEPT + 1, "I");
	RpcNode *other = add_node(a->get_root(), "Other");
	other->rpc("hit", "other");
	settle();
	EXPECT_NE(SceneTreeNetworkSeam::path_id(a, "/root/Other"), id);
	EXPECT_FALSE(SceneTreeNetworkSeam::paths_sent(a).has("/root/I0")); // taken over instead
	receive(b, 1, late);
	EXPECT_EQ(there[0]->log, (std::vector<std::string>{ "node:hit taught", "node:hit late" }));
	EXPECT_EQ(there[1]->log, (std::vector<std::string>{ "node:hit other" }));
	shot = add_node(a->get_root(), "Shot");
	pa->sent.clear();
	shot->rpc("hit", "again");
	ASSERT_EQ(pa->sent.size(), 1u);
	EXPECT_EQ(pa->sent[0].bytes[1], id); // by the id B holds
	memdelete(shot);
	memdelete(other);
	for (RpcNode *n : there)
		memdelete(n);

	// Held paths beyond the bound: the oldest is forgotten, and no new
	// path takes a held id.
	const int held = SceneTree::PATH_IDS_HELD_MAX + 1;
	const int batch = SceneTree::PATH_TEACHINGS_PENDING_MAX;
	for (int first = 0; first < held; first += batch) {
		std::vector<RpcNode *> nodes;
		for (int i = first; i < std::min(held, first + batch); i++)
			nodes.push_back(add_node(a->get_root(), "H" + itos(i)));
		for (RpcNode *n : nodes)
			n->rpc("hit");
		settle();
		for (RpcNode *n : nodes) {
			n->rpc_unreliable("hit");
			memdelete(n);
		}
		settle();
	}
	Set<String> kept = SceneTreeNetworkSeam::paths_sent(a);
	int kept_held = 0;
	for (const Set<String>::Element *E = kept.front(); E; E = E->next())
		kept_held += E->get().begins_with("/root/H");
	EXPECT_EQ(kept_held, SceneTree::PATH_IDS_HELD_MAX);
	EXPECT_FALSE(kept.has("/root/Shot"));
	EXPECT_FALSE(kept.has("/root/H0"));
	EXPECT_TRUE(kept.has("/root/H1"));
	const int next = SceneTreeNetworkSeam::next_path_id(a);
	RpcNode *fresh = add_node(a->get_root(), "Fresh");
	fresh->rpc("hit");
	EXPECT_EQ(SceneTreeNetworkSeam::path_id(a, "/root/Fresh"), next);
	memdelete(fresh);
}

/* Path ids stop below the inline flag: the last one is taught, and a path
 * after it travels inline in every call, never taught. */
TEST_F(NetworkTest, PathsAfterTheLastIdTravelInline) {
	SceneTreeNetworkSeam::set_next_path_id(a, INT32_MAX);
	RpcNode *last = add_node(a->get_root(), "Last");
	RpcNode *beyond = add_node(a->get_root(), "Beyond");
	RpcNode *last_there = add_node(b->get_root(), "Last");
	RpcNode *beyond_there = add_node(b->get_root(), "Beyond");
	last->rpc("hit");
	ASSERT_EQ(pa->sent.size(), 2u);
	EXPECT_EQ(hex(pa->sent[0].bytes), hex(bytes("02 ff ff ff 7f '/root/Last'")));
	for (int i = 0; i < 2; i++) {
		SCOPED_TRACE(i);
		pa->sent.clear();
		beyond->rpc("hit");
		ASSERT_EQ(pa->sent.size(), 1u);
		EXPECT_TRUE(is_inline(pa->sent[0]));
		settle();
	}
	pa->sent.clear();
	last->rpc("hit");
	ASSERT_EQ(pa->sent.size(), 1u);
	EXPECT_EQ(hex(pa->sent[0].bytes), hex(bytes("00 ff ff ff 7f 'hit' 00")));
	settle();
	EXPECT_EQ(last_there->log.size(), 2u);
	EXPECT_EQ(beyond_there->log.size(), 2u);
}

/* In a running game peers leave with packets still on the way; those arrive
 * after the peer's departure and are dropped without a report. Ids that never
 * connected, and peers that left long ago, are reported as before. */
TEST_F(NetworkTest, PacketsFromPeersThatJustLeftAreDroppedQuietly) {
	handshake();
	struct ClockReset {
		~ClockReset() { test_os()->reset_ticks_usec(); }
	} clock_reset;
	const uint64_t start = 10 * 1000000;
	test_os()->set_ticks_usec(start);
	const std::vector<uint8_t> call = bytes("00 0a 00 00 80 'hit' 00 '/root/Main'");
	const std::string refused = "Condition ' !connected_peers.has(p_from) ' is true.";

	// Peer 3 joins, sends, and leaves in the poll that reads what it sent;
	// 7 never connected.
	pb->emit_signal("peer_connected", 3);
	pb->incoming.push_back({ 3, call });
	pb->incoming.push_back({ 7, call });
	pb->incoming.push_back({ 3, call });
	pb->on_poll = [this]() { pb->emit_signal("peer_disconnected", 3); };
	{
		ReportCapture capture;
		b->_network_poll();
		EXPECT_EQ(capture.texts(), (std::vector<std::string>{ refused }));
	}
	pb->on_poll = nullptr;
	EXPECT_TRUE(nb->log.empty());

	// An announced departure of an id that never connected silences nothing.
	pb->emit_signal("peer_disconnected", 9);
	// A peer that came back is heard again, and remembered again when it
	// leaves once more.
	pb->emit_signal("peer_connected", 4);
	pb->emit_signal("peer_disconnected", 4);
	pb->emit_signal("peer_connected", 4);

	struct Row {
		const char *name;
		int from;
		uint64_t at; // microseconds after the departures
		bool reported;
		bool runs;
	};
	const Row rows[] = {
		{ "left just now", 3, 0, false, false },
		{ "never connected", 7, 0, true, false },
		{ "gone without having come", 9, 0, true, false },
		{ "back again", 4, 0, false, true },
		{ "left a moment ago", 3, SceneTree::DEPARTED_PEER_USEC - 1, false, false },
		{ "left long enough ago", 3, SceneTree::DEPARTED_PEER_USEC, true, false },
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.name);
		test_os()->set_ticks_usec(start + r.at);
		nb->log.clear();
		ReportCapture capture;
		receive(b, r.from, call);
		if (r.reported) {
			ASSERT_FALSE(capture.empty());
			EXPECT_EQ(capture.last().error, refused);
		} else {
			EXPECT_TRUE(capture.empty()) << capture.last().error;
		}
		EXPECT_EQ(nb->log.size(), r.runs ? 1u : 0u);
	}

	// Dropped quietly: with verbose output, one line says so.
	test_os()->set_ticks_usec(start);
	pb->emit_signal("peer_disconnected", 4);
	{
		VerboseOutput verbose(true);
		PrintCapture printed;
		ReportCapture capture;
		receive(b, 4, call);
		EXPECT_TRUE(capture.empty());
		EXPECT_EQ(printed.lines, (std::vector<std::string>{ "Dropped a packet from peer 4, which has left." }));
	}
	{
		PrintCapture printed;
		receive(b, 4, call);
		EXPECT_TRUE(printed.lines.empty());
	}
}

// A call by a path id its sender never taught, from a peer announced a
// moment ago, was sent to everyone before the sender knew this side (the
// server passed it on): a client drops it without a report. From a peer
// known longer, or at the server, it is the sender's fault.
TEST_F(NetworkTest, CallsByAnUntaughtIdFromAPeerJustAnnouncedAreDroppedQuietly) {
	struct ClockReset {
		~ClockReset() { test_os()->reset_ticks_usec(); }
	} clock_reset;
	const uint64_t start = 10 * 1000000;
	test_os()->set_ticks_usec(start);
	pb->emit_signal("peer_connected", 3);
	nb->rpc_config("hit", Node::RPC_MODE_REMOTE);
	const std::vector<uint8_t> by_id = bytes("00 01 00 00 00 'hit' 00");
	const std::vector<uint8_t> by_path = bytes("00 0a 00 00 80 'hit' 00 '/root/Main'");
	struct Row {
		const char *name;
		uint64_t at; // microseconds after the announcement
		const std::vector<uint8_t> *packet;
		bool reported;
		bool runs;
	};
	const Row rows[] = {
		{ "by an id, just announced", 0, &by_id, false, false },
		{ "by an id, a moment after", SceneTree::ARRIVED_PEER_USEC - 1, &by_id, false, false },
		{ "by an id, known long enough", SceneTree::ARRIVED_PEER_USEC, &by_id, true, false },
		{ "by its path, just announced", 0, &by_path, false, true },
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.name);
		test_os()->set_ticks_usec(start + r.at);
		nb->log.clear();
		ReportCapture capture;
		receive(b, 3, *r.packet);
		if (r.reported) {
			EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "Condition ' !F ' is true." }));
		} else {
			EXPECT_TRUE(capture.empty()) << capture.last().error;
		}
		EXPECT_EQ(nb->log.size(), r.runs ? 1u : 0u);
	}

	// The server hears each sender itself, which teaches it a path before
	// calling by its id: from a peer just announced, the call is its fault.
	test_os()->set_ticks_usec(start);
	pa->emit_signal("peer_connected", 3);
	na->rpc_config("hit", Node::RPC_MODE_REMOTE);
	{
		ReportCapture capture;
		receive(a, 3, by_id);
		EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "Condition ' !F ' is true." }));
		EXPECT_TRUE(na->log.empty());
	}

	// Dropped quietly: with verbose output, one line says so.
	VerboseOutput verbose(true);
	PrintCapture printed;
	receive(b, 3, by_id);
	EXPECT_EQ(printed.lines, (std::vector<std::string>{ "Dropped a call from peer 3, sent before it knew this side." }));
}

/* However many peers come and go, only the last DEPARTED_PEERS_MAX are
 * remembered; a new network peer forgets them all. */
TEST_F(NetworkTest, DepartedPeersAreRememberedBoundedInNumber) {
	handshake();
	const std::vector<uint8_t> call = bytes("00 0a 00 00 80 'hit' 00 '/root/Main'");
	const int churn = SceneTree::DEPARTED_PEERS_MAX + 3;
	for (int i = 0; i < churn; i++) {
		pb->emit_signal("peer_connected", 100 + i);
		pb->emit_signal("peer_disconnected", 100 + i);
	}
	struct Row {
		int from;
		bool reported;
	};
	const Row rows[] = {
		{ 100, true },
		{ 102, true },
		{ 103, false }, // the oldest still remembered
		{ 100 + churn - 1, false },
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.from);
		ReportCapture capture;
		receive(b, r.from, call);
		EXPECT_EQ(!capture.empty(), r.reported);
	}

	b->set_network_peer(pb);
	pb->emit_signal("peer_connected", 1);
	ReportCapture capture;
	receive(b, 100 + churn - 1, call);
	EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "Condition ' !connected_peers.has(p_from) ' is true." }));
	EXPECT_TRUE(nb->log.empty());
}

TEST_F(NetworkTest, TargetsAreCheckedInSixtyFourBits) {
	na->rpc_config("hit", Node::RPC_MODE_SYNC);
	struct Row {
		int to;
		bool local;
	};
	const Row rows[] = { { INT_MIN, true }, { INT_MAX, false }, { -INT_MAX, true }, { 7, false } };
	for (const Row &r : rows) {
		SCOPED_TRACE(r.to);
		na->log.clear();
		ReportCapture capture;
		na->rpc_id(r.to, "hit");
		EXPECT_EQ(na->log.size(), r.local ? 1u : 0u);
		EXPECT_EQ(capture.last().error, "Method/Function Failed.");
		EXPECT_TRUE(pa->sent.empty());
	}
}

TEST_F(NetworkTest, PollHoldsThePeerWhileHandlersDropIt) {
	handshake();
	// A call that clears the peer mid-dispatch: the packets after it wait
	// for a peer that is gone, and the bytes being read stay alive.
	nb->on_hit = [this]() { b->set_network_peer(Ref<NetworkedMultiplayerPeer>()); };
	na->rpc("hit", 1);
	na->rpc("hit", 2);
	LoopMultiplayerPeer *raw = pb.ptr();
	pb = Ref<LoopMultiplayerPeer>(); // the tree holds the only reference
	b->_network_poll();
	EXPECT_EQ(nb->log, (std::vector<std::string>{ "node:hit 1" }));
	EXPECT_FALSE(b->get_network_peer().is_valid());
	(void)raw;
	nb->on_hit = nullptr;

	// A handler inside poll that replaces the peer: nothing else is read.
	pb = Ref<LoopMultiplayerPeer>(memnew(LoopMultiplayerPeer));
	pb->id = 2;
	pb->links.push_back(pa.ptr());
	pa->links.clear();
	pa->links.push_back(pb.ptr());
	b->set_network_peer(pb);
	pb->emit_signal("peer_connected", 1);
	pb->incoming.push_back({ 1, bytes("00 0a 00 00 80 'hit' 00 '/root/Main'") });
	pb->on_poll = [this]() { b->set_network_peer(Ref<NetworkedMultiplayerPeer>()); };
	b->_network_poll();
	EXPECT_EQ(nb->log.size(), 1u);
	EXPECT_EQ(pb->incoming.size(), 1u); // left unread
	pb->on_poll = nullptr;
	pb->incoming.clear();

	// A packet that cannot be taken is reported and the poll goes on.
	b->set_network_peer(pb);
	pb->emit_signal("peer_connected", 1);
	pb->incoming.push_back({ 1, bytes("00 0a 00 00 80 'hit' 00 '/root/Main'") });
	pb->incoming.push_back({ 1, bytes("00 0a 00 00 80 'hit' 00 '/root/Main'") });
	pb->fail_next_get = true;
	nb->log.clear();
	{
		ReportCapture capture;
		b->_network_poll();
		EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "Error getting packet!" }));
	}
	EXPECT_EQ(nb->log.size(), 1u);
}

TEST_F(NetworkTest, EachSenderTeachesABoundedPathCache) {
	// Up to the id bound every simplify is confirmed; the next is not.
	std::vector<uint8_t> packet = bytes("02 00 00 00 00 '/root/Main'");
	int confirmed = 0;
	{
		ReportCapture capture;
		for (uint32_t id = 1; id <= SceneTree::PATH_GET_CACHE_MAX_IDS + 1; id++) {
			encode_uint32(id, &packet[1]);
			receive(b, 1, packet);
		}
		confirmed = (int)pb->sent.size();
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().error, "Path cache of peer 1 is full: path id 16385 not confirmed.");
	}
	EXPECT_EQ(confirmed, SceneTree::PATH_GET_CACHE_MAX_IDS);
	// Teaching an id again replaces it, within the bound.
	encode_uint32(5, &packet[1]);
	receive(b, 1, packet);
	EXPECT_EQ((int)pb->sent.size(), confirmed + 1);
	// The inline form still reaches the node.
	nb->rpc_config("hit", Node::RPC_MODE_REMOTE);
	receive(b, 1, bytes("00 0a 00 00 80 'hit' 00 '/root/Main'"));
	EXPECT_EQ(nb->log.size(), 1u);

	// The text bound: long paths fill 1 MiB before the id bound.
	pa->emit_signal("peer_connected", 3);
	std::vector<uint8_t> big(5 + 65536 + 1, 'a');
	big[0] = 2;
	big[5] = '/';
	big.back() = 0;
	pa->sent.clear();
	ReportCapture capture;
	for (uint32_t id = 1; id <= 17; id++) {
		encode_uint32(id, &big[1]);
		receive(a, 3, big);
	}
	EXPECT_EQ(pa->sent.size(), 16u); // 16 x 65536 bytes fill 1 MiB exactly
	EXPECT_EQ(capture.count(), 1u);
}

TEST_F(NetworkTest, VariadicBindsCheckTheirLeadingArguments) {
	na->rpc_config("hit", Node::RPC_MODE_SYNC);
	Variant name = "hit";
	Variant one = 1;
	Variant peer = 2;
	struct Row {
		bool with_id;
		std::vector<const Variant *> args;
		Variant::CallError::Error error;
		int argument;
		Variant::Type expected;
	};
	const Row rows[] = {
		{ false, {}, Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS, 1, Variant::NIL },
		{ false, { &one }, Variant::CallError::CALL_ERROR_BAD_ARGUMENT, 0, Variant::STRING },
		{ false, { &name, &one }, Variant::CallError::CALL_OK, 0, Variant::NIL },
		{ true, { &peer }, Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS, 2, Variant::NIL },
		{ true, { &name, &name }, Variant::CallError::CALL_ERROR_BAD_ARGUMENT, 0, Variant::INT },
		{ true, { &peer, &one }, Variant::CallError::CALL_ERROR_BAD_ARGUMENT, 1, Variant::STRING },
		{ true, { &peer, &name, &one }, Variant::CallError::CALL_OK, 0, Variant::NIL },
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.args.size());
		for (bool unreliable : { false, true }) {
			na->log.clear();
			pa->sent.clear();
			Variant::CallError ce;
			const Variant **args = const_cast<const Variant **>(r.args.data());
			int count = (int)r.args.size();
			if (r.with_id)
				unreliable ? na->_rpc_unreliable_id_bind(args, count, ce) : na->_rpc_id_bind(args, count, ce);
			else
				unreliable ? na->_rpc_unreliable_bind(args, count, ce) : na->_rpc_bind(args, count, ce);
			EXPECT_EQ(ce.error, r.error);
			if (ce.error != Variant::CallError::CALL_OK) {
				EXPECT_EQ(ce.argument, r.argument);
				EXPECT_EQ(ce.expected, r.expected);
				EXPECT_TRUE(pa->sent.empty());
				continue;
			}
			EXPECT_EQ(na->log.size(), r.with_id ? 0u : 1u); // to peer 2: only sent
			ASSERT_FALSE(pa->sent.empty());
			EXPECT_EQ(pa->sent.back().mode, unreliable ? NMP::TRANSFER_MODE_UNRELIABLE : NMP::TRANSFER_MODE_RELIABLE);
		}
	}
}

TEST_F(NetworkTest, CallsOutsideTheTreeAreRefused) {
	RpcNode *loose = memnew(RpcNode);
	loose->rpc_config("hit", Node::RPC_MODE_SYNC);
	ReportCapture capture;
	loose->rpc("hit");
	loose->rset("value", 1);
	EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "Condition ' !is_inside_tree() ' is true.", "Condition ' !is_inside_tree() ' is true." }));
	EXPECT_TRUE(loose->log.empty());
	memdelete(loose);
}

TEST_F(NetworkTest, ALocalPartThatTakesItsNodeOutOfTheTreeSendsNothing) {
	// A sync call or set runs here first; its function or setter may take
	// the node out of the tree, and the send then has no path to go from.
	struct Row {
		bool rset;
		int to;
	};
	const Row rows[] = { { false, 0 }, { false, -2 }, { true, 0 }, { true, -2 } };
	for (const Row &r : rows) {
		SCOPED_TRACE(testing::Message() << (r.rset ? "rset" : "rpc") << " to " << r.to);
		RpcNode *n = add_node(a->get_root(), "Leaving");
		n->rpc_config("hit", Node::RPC_MODE_SYNC);
		n->rset_config("value", Node::RPC_MODE_SYNC);
		std::function<void()> leave = [n]() { n->get_parent()->remove_child(n); };
		(r.rset ? n->on_set : n->on_hit) = leave;
		pa->sent.clear();
		ReportCapture capture;
		if (r.rset)
			n->rset_id(r.to, "value", 5);
		else
			n->rpc_id(r.to, "hit", 5);
		EXPECT_FALSE(n->is_inside_tree());
		EXPECT_EQ(r.rset ? (int)n->value : (int)n->log.size(), r.rset ? 5 : 1); // the local part ran
		EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "Condition ' !is_inside_tree() ' is true." }));
		EXPECT_TRUE(pa->sent.empty());
		memdelete(n);
	}
}

TEST_F(NetworkTest, ValuesThatTogetherPassAnIntAreRefusedBeforeTheyAreWritten) {
	// Each argument encodes to 1.1 GB, within an int; the two together are
	// not. One array of 100 MB, held eleven times by each argument, is all
	// the memory it takes: the call is refused once they are measured.
	DVector<uint8_t> block;
	block.resize(100 * 1000 * 1000);
	Array eleven;
	for (int i = 0; i < 11; i++)
		eleven.push_back(block);
	int one = 0;
	ASSERT_EQ(encode_variant(eleven, nullptr, one), OK);
	ASSERT_GT((int64_t)one * 2, (int64_t)INT32_MAX);
	na->rpc_config("hit", Node::RPC_MODE_REMOTE);
	pa->sent.clear();
	ReportCapture capture;
	na->rpc("hit", eleven, eleven);
	EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "Condition ' size > INT32_MAX ' is true." }));
	EXPECT_TRUE(pa->sent.empty());
}
