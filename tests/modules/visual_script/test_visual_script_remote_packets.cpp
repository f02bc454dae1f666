// The call node's remote calls on the wire: a stored visual script on the
// server's tree calls in each of the four remote-call modes, the trees of two
// clients are linked to it by an in-memory loopback peer, and every packet
// the server puts is taken apart field by field. A call carries the method's
// arguments only (never the "peer_id" input), goes to every client or only to
// the one named, unreliably only in the two unreliable modes, and the KX
// script of the clients' node runs it with those arguments; the emit node
// puts nothing on the wire. Delivery is by hand, a bounded number of rounds.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "core/io/networked_multiplayer_peer.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "modules/visual_script/register_types.h"
#include "modules/visual_script/visual_script_func_nodes.h"
#include "modules/visual_script/visual_script_nodes.h"
#include "scene/main/network_packet.h"
#include "scene/main/node.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/loop_multiplayer_peer.h"
#include "tests/support/report_capture.h"
#include "tests/support/visual_script_test_nodes.h"

namespace {

typedef VisualScriptFunctionCall VFC;
typedef NetworkedMultiplayerPeer NMP;

template <class T>
Ref<T> make() {
	return Ref<T>(memnew(T));
}

/* A call packet taken apart: command 0, the path id or the inline path's
 * offset (top bit set), the method, the argument count, the arguments and,
 * for an inline path, the path. */
struct DecodedCall {
	bool ok = false;
	std::string method;
	std::vector<Variant> args;
	std::string inline_path; // empty when the path goes by id
};

const uint8_t COMMAND_CALL = 0;
const uint32_t INLINE_PATH = 0x80000000u;

DecodedCall decode_call(const std::vector<uint8_t> &p_bytes) {
	DecodedCall d;
	NetworkPacketReader reader(p_bytes.data(), (int)p_bytes.size());
	uint8_t command = 0, argc = 0;
	uint32_t target = 0;
	String method;
	if (!reader.read_u8(command) || command != COMMAND_CALL || !reader.read_u32(target) || !reader.read_terminated_text(method) || !reader.read_u8(argc))
		return d;
	for (int i = 0; i < argc; i++) {
		Variant v;
		if (reader.read_variant(v) != OK)
			return d;
		d.args.push_back(v);
	}
	if (target & INLINE_PATH) {
		if (reader.get_position() != int(target & ~INLINE_PATH))
			return d;
		String path;
		if (!reader.read_terminated_text(path))
			return d;
		d.inline_path = path.utf8().get_data();
	}
	if (!reader.is_at_end())
		return d;
	d.method = method.utf8().get_data();
	d.ok = true;
	return d;
}

struct RemoteGraph : TestVSGraph<RemoteGraph> {
	using TestVSGraph::TestVSGraph;
};

const char *const KX_RECEIVER = "extends Node\nvar got = []\nremote func hit(a, b):\n\tgot.append([a, b])\n";

/* A server tree (id 1) whose node "Main" carries the visual script, and two
 * client trees (ids 2 and 3) whose "Main" carries the KX receiver. */
class VisualScriptRemotePacketsTest : public KXSceneTest {
protected:
	SceneTree *trees[3] = {};
	Ref<LoopMultiplayerPeer> peers[3];
	Node *mains[3] = {};

	void SetUp() override {
		open_scene_project([] { ObjectTypeDB::register_type<LoopMultiplayerPeer>(); });
		register_visual_script_types();
		register_test_visual_script_nodes();
	}
	void TearDown() override {
		for (int i = 0; i < 3; i++) {
			if (trees[i]) {
				trees[i]->set_network_peer(Ref<NMP>());
				trees[i]->finish();
				memdelete(trees[i]);
			}
			if (peers[i].is_valid())
				peers[i]->links.clear();
			peers[i] = Ref<LoopMultiplayerPeer>();
		}
		KXSceneTest::TearDown();
		unregister_visual_script_types();
	}

	/* Server functions, one per remote mode: f(a, b), or f(peer, a, b) in
	 * the modes that name a peer; each calls hit(a, b) on itself remotely.
	 * "shout" emits a declared signal. */
	static Ref<VisualScript> server_program() {
		Ref<VisualScript> vs = make<VisualScript>();
		vs->set_instance_base_type("Node");
		const struct {
			const char *name;
			VFC::RPCCallMode mode;
		} functions[] = {
			{ "reliable", VFC::RPC_CALL_MODE_RELIABLE },
			{ "unreliable", VFC::RPC_CALL_MODE_UNRELIABLE },
			{ "reliable_to", VFC::RPC_CALL_MODE_RELIABLE_TO_ID },
			{ "unreliable_to", VFC::RPC_CALL_MODE_UNRELIABLE_TO_ID },
		};
		MethodInfo hit("hit");
		hit.arguments.push_back(PropertyInfo(Variant::NIL, "a"));
		hit.arguments.push_back(PropertyInfo(Variant::NIL, "b"));
		for (const auto &f : functions) {
			const bool to_id = f.mode >= VFC::RPC_CALL_MODE_RELIABLE_TO_ID;
			RemoteGraph g(vs, f.name, to_id ? std::vector<const char *>{ "peer", "a", "b" } : std::vector<const char *>{ "a", "b" });
			Ref<VFC> call = make<VFC>();
			call->set_call_mode(VFC::CALL_MODE_SELF);
			call->set_base_type("Node");
			call->set("function/argument_cache", Dictionary(hit));
			call->set_function("hit");
			call->set_rpc_call_mode(f.mode);
			int c = g.add(call);
			int ret = g.add(make<TestVSReturn>(), { "sent" });
			g.seq(g.entry, 0, c).seq(c, 0, ret);
			for (int i = 0; i < (to_id ? 3 : 2); i++)
				g.data(g.entry, i, c, i);
		}
		vs->add_custom_signal("hit");
		vs->custom_signal_add_argument("hit", Variant::INT, "amount");
		RemoteGraph g(vs, "shout", { "n" });
		Ref<VisualScriptEmitSignal> e = make<VisualScriptEmitSignal>();
		e->set_signal("hit");
		int id = g.add(e);
		g.seq(g.entry, 0, id).data(g.entry, 0, id, 0);
		return vs;
	}

	void build() {
		ASSERT_EQ(ResourceSaver::save("res://server.tres", server_program()), OK);
		tmp.write("project/receiver.kx", KX_RECEIVER);
		Ref<Script> vs = ResourceLoader::load("res://server.tres", "", true);
		Ref<Script> kx = ResourceLoader::load("res://receiver.kx");
		ASSERT_TRUE(vs.is_valid() && kx.is_valid());
		for (int i = 0; i < 3; i++) {
			trees[i] = memnew(SceneTree);
			trees[i]->init();
			mains[i] = memnew(Node);
			mains[i]->set_name("Main");
			trees[i]->get_root()->add_child(mains[i]);
			mains[i]->set_script(i == 0 ? vs.get_ref_ptr() : kx.get_ref_ptr());
			ASSERT_NE(mains[i]->get_script_instance(), nullptr);
			peers[i] = make<LoopMultiplayerPeer>();
			peers[i]->id = i + 1;
		}
		for (int i = 1; i < 3; i++) {
			peers[0]->links.push_back(peers[i].ptr());
			peers[i]->links.push_back(peers[0].ptr());
		}
		for (int i = 0; i < 3; i++)
			trees[i]->set_network_peer(peers[i]);
		peers[0]->emit_signal("peer_connected", 2);
		peers[0]->emit_signal("peer_connected", 3);
		peers[1]->emit_signal("peer_connected", 1);
		peers[2]->emit_signal("peer_connected", 1);
	}

	/* Delivers what is queued, every way, for a few rounds at most. */
	void settle() {
		for (int round = 0; round < 8; round++) {
			bool moved = false;
			for (int i = 0; i < 3; i++) {
				if (!peers[i]->incoming.empty()) {
					moved = true;
					trees[i]->_network_poll();
				}
			}
			if (!moved)
				return;
		}
		ADD_FAILURE() << "packets still moving after 8 rounds";
	}

	std::vector<std::string> received(int p_client) const {
		std::vector<std::string> out;
		Array got = mains[p_client]->get("got");
		for (int i = 0; i < got.size(); i++) {
			Array pair = got[i];
			out.push_back(String(Variant(pair)).utf8().get_data());
		}
		return out;
	}
};

Variant call(Object *p_obj, const char *p_method, std::vector<Variant> p_args) {
	std::vector<const Variant *> ptrs;
	for (const Variant &v : p_args)
		ptrs.push_back(&v);
	Variant::CallError ce;
	return p_obj->call(p_method, ptrs.data(), int(ptrs.size()), ce);
}

TEST_F(VisualScriptRemotePacketsTest, EachModeSendsTheArgumentsOnlyToItsPeers) {
	build();
	struct Row {
		const char *function;
		int peer; // 0: every client
		NMP::TransferMode transfer;
	};
	// Twice through: first with the path spelled out inline (the clients
	// have not confirmed it yet), then by its confirmed id.
	const Row rows[] = {
		{ "reliable", 0, NMP::TRANSFER_MODE_RELIABLE },
		{ "unreliable", 0, NMP::TRANSFER_MODE_UNRELIABLE },
		{ "reliable_to", 3, NMP::TRANSFER_MODE_RELIABLE },
		{ "unreliable_to", 2, NMP::TRANSFER_MODE_UNRELIABLE },
		{ "reliable", 0, NMP::TRANSFER_MODE_RELIABLE },
		{ "unreliable", 0, NMP::TRANSFER_MODE_UNRELIABLE },
		{ "reliable_to", 2, NMP::TRANSFER_MODE_RELIABLE },
		{ "unreliable_to", 3, NMP::TRANSFER_MODE_UNRELIABLE },
	};
	std::vector<std::string> expected[3];
	int round = 0;
	for (const Row &r : rows) {
		SCOPED_TRACE(std::string(r.function) + " round " + std::to_string(round));
		const Variant a = round * 10 + 1;
		const Variant b = String("b") + itos(round);
		std::vector<Variant> args = { a, b };
		if (r.peer)
			args.insert(args.begin(), r.peer);
		round++;
		peers[0]->sent.clear();
		ReportCapture capture;
		EXPECT_EQ(call(mains[0], r.function, args), Variant("sent"));
		settle();
		EXPECT_TRUE(capture.empty()) << capture.reports[0].error;

		// The server's call packets: one per reached client, or one for all
		// once every client has confirmed the path.
		std::vector<int> reached;
		for (const LoopMultiplayerPeer::Sent &s : peers[0]->sent) {
			if (s.bytes.empty() || s.bytes[0] != COMMAND_CALL)
				continue;
			DecodedCall d = decode_call(s.bytes);
			ASSERT_TRUE(d.ok);
			EXPECT_EQ(d.method, "hit");
			ASSERT_EQ(d.args.size(), 2u); // "peer_id" is no argument
			EXPECT_EQ(d.args[0], a);
			EXPECT_EQ(d.args[1], b);
			if (!d.inline_path.empty()) {
				EXPECT_EQ(d.inline_path, "/root/Main");
			}
			EXPECT_EQ(s.mode, r.transfer);
			if (s.target == 0) {
				reached.push_back(2);
				reached.push_back(3);
			} else {
				reached.push_back(s.target);
			}
		}
		const std::vector<int> want = r.peer ? std::vector<int>{ r.peer } : std::vector<int>{ 2, 3 };
		EXPECT_EQ(reached, want);

		// The clients ran it with those arguments; nothing ran on the server.
		Array pair;
		pair.push_back(a);
		pair.push_back(b);
		const std::string line = String(Variant(pair)).utf8().get_data();
		for (int client = 1; client < 3; client++) {
			if (!r.peer || r.peer == client + 1)
				expected[client].push_back(line);
			EXPECT_EQ(received(client), expected[client]) << "client " << client + 1;
		}
	}

	// Emitting a declared signal is local: no packet.
	peers[0]->sent.clear();
	call(mains[0], "shout", { 5 });
	EXPECT_TRUE(peers[0]->sent.empty());
}

} // namespace
