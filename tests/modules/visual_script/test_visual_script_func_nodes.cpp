// The call, property, signal and member-variable nodes: their descriptions
// per call mode over real classes, and their steps in a stored script that
// runs on a node in the scene tree, with the failures each step reports.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/io/networked_multiplayer_peer.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "modules/visual_script/register_types.h"
#include "modules/visual_script/visual_script_func_nodes.h"
#include "modules/visual_script/visual_script_nodes.h"
#include "scene/main/node.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/object_call.h"
#include "tests/support/report_capture.h"
#include "tests/support/visual_script_test_nodes.h"

namespace {

typedef VisualScriptFunctionCall VFC;
typedef VisualScriptPropertyBase VPB;

// Wraps the new object in a Ref at once, so the reference count owns it and the last Ref to go
// frees it. For reference-counted types only; the plain objects and tree nodes below use memnew
// and memdelete.
template <class T>
Ref<T> make() {
	return Ref<T>(memnew(T));
}

/* Counts "ports_changed" emissions of the node it watches. */
class FuncNodesPortsWatcher : public Object {
	OBJ_TYPE(FuncNodesPortsWatcher, Object);

public:
	int hits = 0;
	void _hit() { hits++; }
	// Signals reach their target by method name, so "_hit" has to be bound before a test can
	// connect to it. This runs through register_func_node_test_types.
	static void _bind_methods() { ObjectTypeDB::bind_method("_hit", &FuncNodesPortsWatcher::_hit); }
};

/* A connected peer that only records the target and transfer mode of
 * every packet the scene tree puts; nothing ever arrives. */
class FuncNodesRecordingPeer : public NetworkedMultiplayerPeer {
	OBJ_TYPE(FuncNodesRecordingPeer, NetworkedMultiplayerPeer);

public:
	// A snapshot of the peer's settings at the moment of a put, since the settings themselves are
	// overwritten by later packets.
	struct Sent {
		int target;
		TransferMode mode;
		int size;
	};
	// Sticky state: the setters below change it and it holds for whatever is put next. Target 0
	// addresses all peers.
	int target = 0;
	TransferMode mode = TRANSFER_MODE_RELIABLE;
	std::vector<Sent> sent;

	void set_transfer_mode(TransferMode p_mode) override { mode = p_mode; }
	void set_target_peer(int p_peer) override { target = p_peer; }
	int get_packet_peer() const override { return 0; }
	bool is_server() const override { return true; }
	void poll() override {}
	// Poses as the server under id 1, so the ids the tests announce as remote peers (7 and 8) have
	// to differ from it.
	int get_unique_id() const override { return 1; }
	void set_refuse_new_connections(bool) override {}
	bool is_refusing_new_connections() const override { return false; }
	// Connected from the start, with no handshake, because remote calls are only sent over a
	// connected peer.
	ConnectionStatus get_connection_status() const override { return CONNECTION_CONNECTED; }
	int get_available_packet_count() const override { return 0; }
	int get_max_packet_size() const override { return 1 << 24; }
	Error get_packet(const uint8_t **, int &) const override { return ERR_UNAVAILABLE; }
	Error put_packet(const uint8_t *, int p_size) override {
		// Stores the target and mode in force now. The sender must therefore set both before it
		// puts the packet; the bytes themselves are dropped and only their count is kept.
		sent.push_back({ target, mode, p_size });
		return OK;
	}
};

// Handed to open_scene_project as a callback. Registering a type also runs its _bind_methods,
// which the watcher's "_hit" depends on.
void register_func_node_test_types() {
	ObjectTypeDB::register_type<FuncNodesPortsWatcher>();
	ObjectTypeDB::register_type<FuncNodesRecordingPeer>();
}

// Ports are listed in index order as std::string, so that gtest can compare and print whole
// vectors. A port without a name gives "", which keeps it in the count: { "instance", "" } is a
// node with two inputs.
std::vector<std::string> port_names(const VisualScriptNode *p_node, bool p_inputs) {
	std::vector<std::string> out;
	int count = p_inputs ? p_node->get_input_value_port_count() : p_node->get_output_value_port_count();
	for (int i = 0; i < count; i++) {
		PropertyInfo pi = p_inputs ? p_node->get_input_value_port_info(i) : p_node->get_output_value_port_info(i);
		out.push_back(String(pi.name).utf8().get_data());
	}
	return out;
}

/* The usage of a property after validation (0: neither shown nor stored),
 * -1 when it is not listed at all. */
int usage_of(Object *p_obj, const char *p_name, PropertyInfo *r_info = nullptr) {
	// The list is built anew on each call, so it reflects the mode the object is in now. r_info is
	// written only on a match; a caller that reuses one PropertyInfo keeps its old contents when
	// the name is not listed.
	List<PropertyInfo> props;
	p_obj->get_property_list(&props);
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		if (E->get().name == p_name) {
			if (r_info)
				*r_info = E->get();
			return int(E->get().usage);
		}
	}
	return -1;
}

class VisualScriptFuncNodesTest : public KXTreeSceneTest {
protected:
	Ref<VisualScript> vs;

	// The project is opened before the visual script types are registered, and the script comes
	// last because it is an instance of one of those types.
	void SetUp() override {
		open_scene_project(register_func_node_test_types);
		register_visual_script_types();
		register_test_visual_script_nodes();
		vs = make<VisualScript>();
		vs->set_instance_base_type("Node");
	}
	void TearDown() override {
		// The script is let go first and the types are unregistered last, so whatever the base
		// fixture releases in between still finds its types registered.
		vs = Ref<VisualScript>();
		KXTreeSceneTest::TearDown();
		unregister_visual_script_types();
	}
};

/* One function graph being built: the entry node with the given arguments. */
struct Graph : TestVSGraph<Graph> {
	using TestVSGraph::TestVSGraph;
	/* return <node p_from's output p_port>, entered after p_after. */
	int ret(int p_after, int p_from, int p_port) {
		// With a negative p_from nothing is wired into the return node, and the function gives
		// back null. The new node's id is returned so that a caller can go on wiring it.
		int r = add(make<TestVSReturn>());
		seq(p_after, 0, r);
		if (p_from >= 0)
			data(p_from, p_port, r, 0);
		return r;
	}
};

Ref<VFC> call_node(VFC::CallMode p_mode, const char *p_function, const char *p_base = "Object") {
	Ref<VFC> n = make<VFC>();
	// The function name goes in last, after the mode and the base class it belongs to. Tests that
	// need a stored argument cache skip this helper, because they must set the cache before the
	// name.
	n->set_call_mode(p_mode);
	n->set_base_type(p_base);
	n->set_function(p_function);
	return n;
}

/* ------------------------------------------------------------ descriptions */

TEST_F(VisualScriptFuncNodesTest, CallNodePortsCaptionsAndTextsByMode) {
	struct Row {
		const char *what;
		Ref<VFC> node;
		std::vector<std::string> inputs, outputs;
		int sequence_outputs;
		const char *caption, *text;
	};
	Ref<VFC> basic = make<VFC>();
	basic->set_call_mode(VFC::CALL_MODE_BASIC_TYPE);
	basic->set_basic_type(Variant::VECTOR2);
	basic->set_function("rotated");
	Ref<VFC> path = call_node(VFC::CALL_MODE_NODE_PATH, "set_name", "Node");
	// The path holds a detour on purpose: the expected text is " [b].set_name()", so the node
	// shows the simplified path and not the one it was given.
	path->set_base_path(NodePath("a/../b"));
	path->set_rpc_call_mode(VFC::RPC_CALL_MODE_UNRELIABLE);
	Ref<VFC> to_id = call_node(VFC::CALL_MODE_INSTANCE, "set_name", "Node");
	// The two "to id" modes add a "peer_id" input ahead of the method's own arguments, which moves
	// those one port up.
	to_id->set_rpc_call_mode(VFC::RPC_CALL_MODE_RELIABLE_TO_ID);
	// A const method from the stored cache: a pure data node.
	Ref<VFC> pure = make<VFC>();
	pure->set_call_mode(VFC::CALL_MODE_NODE_PATH);
	MethodInfo const_info("peek");
	const_info.arguments.push_back(PropertyInfo(Variant::INT, "a"));
	// This flag alone decides that the node has no sequence ports. The "mystery" method below also
	// comes from a stored cache but lacks the flag, and it gets one.
	const_info.flags |= METHOD_FLAG_CONST;
	// The cache is stored as a Dictionary, so the MethodInfo is converted on the way in, in the
	// same form a saved script holds it.
	pure->set("function/argument_cache", Dictionary(const_info));
	pure->set_function("peek");
	// A method nobody knows: the ports come from the stored cache.
	Ref<VFC> unknown = make<VFC>();
	unknown->set_call_mode(VFC::CALL_MODE_NODE_PATH);
	MethodInfo mi("mystery");
	mi.arguments.push_back(PropertyInfo(Variant::INT, "a"));
	mi.arguments.push_back(PropertyInfo(Variant::INT, "b"));
	unknown->set("function/argument_cache", Dictionary(mi));
	unknown->set_function("mystery");

	// How to read the rows: argument ports are unnamed, even where the cache names them "a" and
	// "b". Instance mode puts the instance in front of the inputs and passes it on as output 0, so
	// a result moves to output 1: get_child_count has two outputs, set_name only the pass-through.
	// Basic mode names its first input after the type and has no pass-through.
	std::vector<Row> rows = {
		{ "const method", pure, { "" }, { "" }, 0, "CallNode", " [].peek()" },
		{ "self without script", call_node(VFC::CALL_MODE_SELF, "set_name", "Node"), { "" }, {}, 1, "CallSelf", "  set_name()" },
		// get_child_count is bound const: a pure data node.
		{ "instance returning", call_node(VFC::CALL_MODE_INSTANCE, "get_child_count", "Node"), { "instance" }, { "", "" }, 0, "CallInstance", "  Node.get_child_count()" },
		{ "instance not const", call_node(VFC::CALL_MODE_INSTANCE, "get_node_and_resource", "Node"), { "instance", "" }, { "", "" }, 1, "CallInstance", "  Node.get_node_and_resource()" },
		{ "instance without return", call_node(VFC::CALL_MODE_INSTANCE, "set_name", "Node"), { "instance", "" }, { "" }, 1, "CallInstance", "  Node.set_name()" },
		{ "basic", basic, { "vector2", "" }, { "" }, 0, "CallBasic", "Vector2.rotated()" },
		{ "node path rpc", path, { "" }, {}, 1, "CallNode (RPC)", " [b].set_name()" },
		{ "to id", to_id, { "instance", "peer_id", "" }, { "" }, 1, "CallInstance (RPC)", "  Node.set_name()" },
		{ "unknown", unknown, { "", "" }, { "" }, 1, "CallNode", " [].mystery()" },
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.what);
		EXPECT_EQ(port_names(r.node.ptr(), true), r.inputs);
		EXPECT_EQ(port_names(r.node.ptr(), false), r.outputs);
		EXPECT_EQ(r.node->get_output_sequence_port_count(), r.sequence_outputs);
		// Sequence ports come in pairs: a node that the flow does not leave cannot be entered by
		// it either, and is evaluated only when its output is needed.
		EXPECT_EQ(r.node->has_input_sequence_port(), r.sequence_outputs > 0);
		EXPECT_EQ(r.node->get_caption(), String(r.caption));
		EXPECT_EQ(r.node->get_text(), String(r.text));
		EXPECT_EQ(r.node->get_category(), String("functions"));
	}
	EXPECT_EQ(basic->get_input_value_port_info(0).type, Variant::VECTOR2);
	EXPECT_EQ(to_id->get_input_value_port_info(1).type, Variant::INT);

	// A vararg method: ten "arg" entries, none with a port at the computed
	// default count, one more port per decrement.
	Ref<VFC> var = call_node(VFC::CALL_MODE_INSTANCE, "emit_signal");
	// A reference into the node, not a copy. The eleven entries are the signal's name plus the ten
	// optional ones, "arg0" to "arg9".
	const MethodInfo &cache = var->get_method_cache();
	ASSERT_EQ(cache.arguments.size(), 11);
	EXPECT_EQ(cache.arguments.back()->get().name, "arg9");
	EXPECT_EQ(var->get_use_default_args(), 10);
	EXPECT_EQ(var->get_input_value_port_count(), 2);
	// Inputs are the instance plus the arguments not left to defaults. With 10 defaults that is 1
	// + 11 - 10 = 2, with 7 it is 1 + 11 - 7 = 5.
	var->set_use_default_args(7);
	EXPECT_EQ(var->get_input_value_port_count(), 5);
}

TEST_F(VisualScriptFuncNodesTest, CallNodePropertyListFollowsTheMode) {
	// One node goes through all the modes in turn, so a property left visible by the mode before
	// would show up in the next row.
	Ref<VFC> n = call_node(VFC::CALL_MODE_SELF, "set_name", "Node");
	struct Row {
		VFC::CallMode mode;
		int base_type, base_script, basic_type, singleton, node_path, rpc;
	};
	// D is shown and stored, E is stored but kept out of the editor, and 0 is neither. The base
	// type drops to E outside instance mode rather than to 0, so it is still saved.
	const int D = PROPERTY_USAGE_DEFAULT, E = PROPERTY_USAGE_NOEDITOR;
	const Row rows[] = {
		{ VFC::CALL_MODE_SELF, E, 0, 0, 0, 0, D },
		{ VFC::CALL_MODE_NODE_PATH, E, 0, 0, 0, D, D },
		{ VFC::CALL_MODE_INSTANCE, D, D, 0, 0, 0, D },
		{ VFC::CALL_MODE_BASIC_TYPE, E, 0, D, 0, 0, 0 },
		{ VFC::CALL_MODE_SINGLETON, E, 0, 0, D, 0, D },
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(int(r.mode));
		n->set_call_mode(r.mode);
		EXPECT_EQ(usage_of(n.ptr(), "function/base_type"), r.base_type);
		EXPECT_EQ(usage_of(n.ptr(), "function/base_script"), r.base_script);
		EXPECT_EQ(usage_of(n.ptr(), "function/basic_type"), r.basic_type);
		EXPECT_EQ(usage_of(n.ptr(), "function/singleton"), r.singleton);
		EXPECT_EQ(usage_of(n.ptr(), "function/node_path"), r.node_path);
		EXPECT_EQ(usage_of(n.ptr(), "rpc/call_mode"), r.rpc);
		EXPECT_EQ(usage_of(n.ptr(), "function/argument_cache"), E);
	}
	PropertyInfo pi;
	n->set_call_mode(VFC::CALL_MODE_INSTANCE);
	usage_of(n.ptr(), "function/function", &pi);
	EXPECT_EQ(pi.hint, PROPERTY_HINT_METHOD_OF_CLASS);
	EXPECT_EQ(pi.hint_string, "Node");
	// set_name has no default arguments: the count is not offered.
	EXPECT_EQ(usage_of(n.ptr(), "function/use_default_args"), 0);
	// In instance mode this property is hidden, with usage 0, yet it stays in the list and its
	// hint can be read. The 29 names stand for the type values 0 to 28, which makes 29 the first
	// value that is out of range.
	usage_of(n.ptr(), "function/basic_type", &pi);
	EXPECT_EQ(pi.hint_string.get_slice_count(","), 29);

	// Restoring the same function name neither rebuilds nor notifies.
	FuncNodesPortsWatcher watcher;
	n->connect("ports_changed", &watcher, "_hit");
	n->set_function("set_name");
	EXPECT_EQ(watcher.hits, 0);
	n->set_function("get_child_count");
	EXPECT_EQ(watcher.hits, 1);
	// The watcher lives on the stack and is gone when the test ends, so the connection is cut
	// while both objects exist.
	n->disconnect("ports_changed", &watcher, "_hit");
}

TEST_F(VisualScriptFuncNodesTest, PropertyNodeDescriptions) {
	Ref<VisualScriptPropertySet> set = make<VisualScriptPropertySet>();
	Ref<VisualScriptPropertyGet> get = make<VisualScriptPropertyGet>();
	struct Row {
		VPB::CallMode mode;
		std::vector<std::string> set_in, set_out, get_in;
		const char *set_caption, *get_caption, *text;
	};
	// The set node has an output only where the caller may need the object afterwards: "pass"
	// hands on the instance, and "out" carries the changed value of a basic type. Self and
	// node-path modes have none.
	const Row rows[] = {
		{ VPB::CALL_MODE_SELF, { "value" }, {}, {}, "SelfSet", "SelfGet", "x" },
		{ VPB::CALL_MODE_NODE_PATH, { "value" }, {}, {}, "NodeSet", "NodeGet", "p:x" },
		{ VPB::CALL_MODE_INSTANCE, { "instance", "value" }, { "pass" }, { "instance" }, "InstanceSet", "InstanceGet", "Object:x" },
		{ VPB::CALL_MODE_BASIC_TYPE, { "vector2", "value" }, { "out" }, { "vector2" }, "BasicSet", "BasicGet", "Vector2.x" },
	};
	// Type, path and property are set once and must survive the mode changes below; each mode
	// picks from them what its text needs, such as "p:x" or "Vector2.x".
	for (VisualScriptPropertyBase *n : { (VPB *)set.ptr(), (VPB *)get.ptr() }) {
		n->set_basic_type(Variant::VECTOR2);
		n->set_base_path(NodePath("p"));
		n->set_property("x");
	}
	for (const Row &r : rows) {
		SCOPED_TRACE(int(r.mode));
		set->set_call_mode(r.mode);
		get->set_call_mode(r.mode);
		EXPECT_EQ(port_names(set.ptr(), true), r.set_in);
		EXPECT_EQ(port_names(set.ptr(), false), r.set_out);
		EXPECT_EQ(port_names(get.ptr(), true), r.get_in);
		EXPECT_EQ(port_names(get.ptr(), false), std::vector<std::string>{ "value" });
		EXPECT_EQ(set->get_caption(), String(r.set_caption));
		EXPECT_EQ(get->get_caption(), String(r.get_caption));
		EXPECT_EQ(set->get_text(), String(r.text));
		EXPECT_EQ(get->get_text(), String(r.text));
		// Setting a field of a basic type changes a copy and touches no object, so that mode is a
		// plain data node without flow. In the other modes the set has an effect and needs its
		// place in the sequence.
		EXPECT_EQ(set->get_output_sequence_port_count(), r.mode == VPB::CALL_MODE_BASIC_TYPE ? 0 : 1);
		EXPECT_EQ(get->get_output_sequence_port_count(), 0);
		EXPECT_EQ(usage_of(set.ptr(), "property/node_path"), r.mode == VPB::CALL_MODE_NODE_PATH ? 7 : 0);
		EXPECT_EQ(usage_of(get.ptr(), "property/event_type"), 0);
	}
	// Basic-type get over an input event: the type comes from the field of
	// the chosen event kind; a field the kind lacks keeps the cache.
	get->set_basic_type(Variant::INPUT_EVENT);
	get->set_event_type(InputEvent::KEY);
	get->set_property("scancode");
	EXPECT_EQ(get->get_type_cache(), Variant::INT);
	EXPECT_EQ(usage_of(get.ptr(), "property/event_type"), 7);
	// Mouse motion has no "scancode", so the INT found for the key event stays in the cache and is
	// not reset to NIL.
	get->set_event_type(InputEvent::MOUSE_MOTION);
	EXPECT_EQ(get->get_type_cache(), Variant::INT);
	get->set_basic_type(Variant::VECTOR2);
	get->set_property("y");
	EXPECT_EQ(get->get_type_cache(), Variant::REAL);

	// The set node keeps its stored cache outside the editor.
	set->set_call_mode(VPB::CALL_MODE_BASIC_TYPE);
	set->set_property("y");
	// Choosing "y" does not look its type up here, unlike on the get node above, which found REAL
	// by itself. The type arrives only with the stored cache set next.
	EXPECT_EQ(set->get_type_cache().type, Variant::NIL);
	Dictionary cache = PropertyInfo(Variant::REAL, "y");
	set->set("property/type_cache", cache);
	EXPECT_EQ(set->get_input_value_port_info(1).type, Variant::REAL);
	PropertyInfo pi;
	usage_of(set.ptr(), "property/base_script", &pi);
	EXPECT_EQ(usage_of(set.ptr(), "property/type_cache"), int(PROPERTY_USAGE_NOEDITOR));
	usage_of(set.ptr(), "property/property", &pi);
	EXPECT_EQ(pi.hint, PROPERTY_HINT_PROPERTY_OF_VALUE_TYPE);
	EXPECT_EQ(pi.hint_string, "Vector2");
}

TEST_F(VisualScriptFuncNodesTest, EmitAndVariableNodesFollowTheirScript) {
	// Added as "hit" and then "able", while the hint expected further down is "able,hit": the
	// choices are sorted by name, not kept in the order of adding.
	vs->add_custom_signal("hit");
	vs->custom_signal_add_argument("hit", Variant::INT, "amount");
	vs->custom_signal_add_argument("hit", Variant::OBJECT, "source");
	vs->add_custom_signal("able");
	vs->add_variable("count", 0);
	vs->set_variable_info("count", PropertyInfo(Variant::INT, "count", PROPERTY_HINT_RANGE, "0,10"));
	vs->add_variable("label", "x");
	Graph g(vs, "f");

	Ref<VisualScriptEmitSignal> emit = make<VisualScriptEmitSignal>();
	PropertyInfo pi;
	// The node belongs to no script yet, so there are no signals to offer. Adding it to the graph
	// below is what gives it a script to ask.
	usage_of(emit.ptr(), "signal/signal", &pi);
	EXPECT_EQ(pi.hint_string, "");
	g.add(emit);
	FuncNodesPortsWatcher watcher;
	emit->connect("ports_changed", &watcher, "_hit");
	emit->set_signal("hit");
	EXPECT_EQ(watcher.hits, 1);
	// Setting the same name again must not notify: the count stays at 1.
	emit->set_signal("hit");
	EXPECT_EQ(watcher.hits, 1);
	EXPECT_EQ(port_names(emit.ptr(), true), (std::vector<std::string>{ "amount", "source" }));
	EXPECT_EQ(emit->get_input_value_port_info(1).type, Variant::OBJECT);
	EXPECT_EQ(emit->get_text(), "emit hit");
	usage_of(emit.ptr(), "signal/signal", &pi);
	EXPECT_EQ(pi.hint, PROPERTY_HINT_ENUM);
	EXPECT_EQ(pi.hint_string, "able,hit");
	// A signal the script does not have is accepted as a name. The node then has no inputs, and
	// since its ports changed, the watcher hears of it.
	emit->set_signal("other");
	EXPECT_EQ(emit->get_input_value_port_count(), 0);
	EXPECT_EQ(watcher.hits, 2);
	emit->disconnect("ports_changed", &watcher, "_hit");

	Ref<VisualScriptVariableGet> vget = make<VisualScriptVariableGet>();
	Ref<VisualScriptVariableSet> vset = make<VisualScriptVariableSet>();
	usage_of(vget.ptr(), "variable/name", &pi);
	EXPECT_EQ(pi.hint, PROPERTY_HINT_NONE);
	g.add(vget);
	g.add(vset);
	vget->set_variable("count");
	vset->set_variable("count");
	PropertyInfo out = vget->get_output_value_port_info(0);
	EXPECT_EQ(out.name, "value");
	EXPECT_EQ(out.type, Variant::INT);
	EXPECT_EQ(out.hint, PROPERTY_HINT_RANGE);
	EXPECT_EQ(vset->get_input_value_port_info(0).name, "set");
	EXPECT_EQ(vget->get_caption(), "Variable");
	EXPECT_EQ(vset->get_caption(), "VariableSet");
	EXPECT_EQ(vget->get_text(), "count");
	EXPECT_EQ(vget->get_category(), "data");
	EXPECT_EQ(vset->get_output_sequence_port_count(), 1);
	EXPECT_EQ(vget->get_output_sequence_port_count(), 0);
	usage_of(vset.ptr(), "variable/name", &pi);
	EXPECT_EQ(pi.hint, PROPERTY_HINT_ENUM);
	EXPECT_EQ(pi.hint_string, "count,label");
	// An unknown variable is no error while the graph is being edited: the output falls back to
	// NIL. The failure comes when the step runs, as the "ghost" rows below show.
	vget->set_variable("nothing");
	EXPECT_EQ(vget->get_output_value_port_info(0).type, Variant::NIL);
}

/* ------------------------------------------------------------ steps */

class FuncNodesRunTest : public VisualScriptFuncNodesTest {
protected:
	// Both hang below the tree's root once build_and_attach has run, so the tests using them do
	// not delete them.
	Node *owner = nullptr;
	Node *peer = nullptr;

	/* Builds the script, stores it as text, loads it back and runs it on a
	 * node in the tree with a child "Child" and a KX peer that hears "hit". */
	void build_and_attach() {
		// The variable and the signal come before the graphs whose nodes refer to them by name.
		// The helper returns void because the ASSERT macros in it need that.
		vs->add_variable("count", 0);
		vs->add_custom_signal("hit");
		vs->custom_signal_add_argument("hit", Variant::INT, "amount");
		{
			// bump(): count = count + 1; return count
			Graph g(vs, "bump");
			Ref<VisualScriptVariableGet> get = make<VisualScriptVariableGet>();
			get->set_variable("count");
			Ref<VisualScriptVariableSet> set = make<VisualScriptVariableSet>();
			set->set_variable("count");
			// The return reads the variable through a second get node, pulled only after the set
			// has run. On the first call the first get gives 0, the add makes it 1, the set stores
			// it, and this one reads 1.
			Ref<VisualScriptVariableGet> again = make<VisualScriptVariableGet>();
			again->set_variable("count");
			int vg = g.add(get), vset = g.add(set), vg2 = g.add(again);
			// The first input's default is a placeholder, as a wire replaces it; the second has no
			// wire, so its default 1 is the step that is added.
			int add = g.add(make<TestVSAdd>(), { Variant(), 1 });
			g.seq(g.entry, 0, vset).data(vg, 0, add, 0).data(add, 0, vset, 0);
			g.ret(vset, vg2, 0);
		}
		{
			// pause(x): self.set_pause_mode(x); return self.process/pause_mode
			Graph g(vs, "pause", { "x" });
			int c = g.add(call_node(VFC::CALL_MODE_SELF, "set_pause_mode", "Node"));
			Ref<VisualScriptPropertyGet> get = make<VisualScriptPropertyGet>();
			get->set_property("process/pause_mode");
			int p = g.add(get);
			g.seq(g.entry, 0, c).data(g.entry, 0, c, 0);
			// The get node has no place in the flow. The return pulls it after the call has run,
			// so it sees the new pause mode.
			g.ret(c, p, 0);
		}
		{
			// child(): return get_node("Child").get_name() (node-path mode)
			Graph g(vs, "child");
			Ref<VFC> c = call_node(VFC::CALL_MODE_NODE_PATH, "get_name", "Node");
			// The path is resolved from the node that runs the script, and finds the child added
			// to the owner further down.
			c->set_base_path(NodePath("Child"));
			int id = g.add(c);
			g.seq(g.entry, 0, id);
			g.ret(id, id, 0);
		}
		{
			// scaled(v): v.x = 5 on a copy, then the copy's length (basic modes)
			Graph g(vs, "scaled", { "v" });
			Ref<VisualScriptPropertySet> set = make<VisualScriptPropertySet>();
			set->set_call_mode(VPB::CALL_MODE_BASIC_TYPE);
			set->set_basic_type(Variant::VECTOR2);
			set->set_property("x");
			int s = g.add(set, { Variant(), 5.0 });
			Ref<VFC> len = make<VFC>();
			len->set_call_mode(VFC::CALL_MODE_BASIC_TYPE);
			len->set_basic_type(Variant::VECTOR2);
			len->set_function("length");
			int l = g.add(len);
			g.data(g.entry, 0, s, 0).data(s, 0, l, 0);
			// The flow goes straight from entry to return, because both steps are data nodes. The
			// return pulls the length, which pulls the set: (1, 0) becomes (5, 0), with length 5.
			g.ret(g.entry, l, 0);
		}
		{
			// of(o): o.get_child_count() and o.name, instance modes; returns count
			Graph g(vs, "of", { "o" });
			int c = g.add(call_node(VFC::CALL_MODE_INSTANCE, "get_child_count", "Node"));
			g.data(g.entry, 0, c, 0);
			// Output 1 is the count; output 0 of an instance call is the instance passed through.
			g.ret(g.entry, c, 1);
		}
		{
			// shout(n): emit hit(n); return 0
			Graph g(vs, "shout", { "n" });
			Ref<VisualScriptEmitSignal> e = make<VisualScriptEmitSignal>();
			e->set_signal("hit");
			int id = g.add(e);
			g.seq(g.entry, 0, id).data(g.entry, 0, id, 0);
			// No value is wired into this return, so the call gives null once the signal is out.
			g.ret(id, -1, 0);
		}
		ASSERT_EQ(ResourceSaver::save("res://func.tres", vs), OK);
		// The last argument bypasses the resource cache. Without it the loader could hand back the
		// script just saved from memory, and the stored text would not be tested.
		Ref<VisualScript> loaded = ResourceLoader::load("res://func.tres", "", true);
		ASSERT_TRUE(loaded.is_valid());

		start_tree(false);
		owner = memnew(Node);
		owner->set_name("Owner");
		Node *child = memnew(Node);
		child->set_name("Child");
		owner->add_child(child);
		// The peer records what it hears in a script variable, which the test reads back through
		// get("heard").
		tmp.write("project/peer.kx", "extends Node\nvar heard = []\nfunc _on_hit(n):\n\theard.append(n)\n");
		Ref<Script> kx = ResourceLoader::load("res://peer.kx");
		ASSERT_TRUE(kx.is_valid());
		peer = memnew(Node);
		peer->set_script(kx.get_ref_ptr());
		owner->add_child(peer);
		tree->get_root()->add_child(owner);
		owner->set_script(loaded.get_ref_ptr());
		ASSERT_NE(owner->get_script_instance(), nullptr);
		// This has to follow set_script: "hit" is a signal of the script, so the owner has it only
		// once the script is attached.
		owner->connect("hit", peer, "_on_hit");
	}
};

TEST_F(FuncNodesRunTest, StoredScriptCallsSetsGetsEmitsAndCounts) {
	build_and_attach();
	// Capturing starts after the build, so the empty check at the end covers the calls alone.
	ReportCapture capture;
	EXPECT_EQ(call(owner, "bump"), Variant(1));
	EXPECT_EQ(call(owner, "bump"), Variant(2));
	EXPECT_EQ(call(owner, "pause", { int(Node::PAUSE_MODE_PROCESS) }), Variant(int(Node::PAUSE_MODE_PROCESS)));
	EXPECT_EQ(owner->get_pause_mode(), Node::PAUSE_MODE_PROCESS);
	EXPECT_EQ(call(owner, "child"), Variant(String("Child")));
	EXPECT_EQ(call(owner, "scaled", { Vector2(1, 0) }), Variant(Vector2(5, 0).length()));
	// The owner's two children are "Child" and the listening peer.
	EXPECT_EQ(call(owner, "of", { Variant(owner) }), Variant(2));
	EXPECT_EQ(call(owner, "shout", { 7 }), Variant(Variant()));
	EXPECT_EQ(call(owner, "shout", { 9 }), Variant(Variant()));
	Array heard = peer->get("heard");
	ASSERT_EQ(heard.size(), 2);
	EXPECT_EQ(heard[0], Variant(7));
	EXPECT_EQ(heard[1], Variant(9));
	// The variable belongs to the instance and lasts between calls: after 1 and 2, and with the
	// other functions run in between, the next value is 3.
	EXPECT_EQ(call(owner, "bump"), Variant(3));
	EXPECT_TRUE(capture.texts(ERR_HANDLER_SCRIPT).empty());
}

TEST_F(VisualScriptFuncNodesTest, RemoteCallModesReachTheirPeers) {
	struct Row {
		VFC::RPCCallMode mode;
		int target;
		NetworkedMultiplayerPeer::TransferMode transfer;
	};
	// Target 0 stands for a call to all connected peers; 7 is the id the "to id" modes are given.
	const Row rows[] = {
		{ VFC::RPC_CALL_MODE_RELIABLE, 0, NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE },
		{ VFC::RPC_CALL_MODE_UNRELIABLE, 0, NetworkedMultiplayerPeer::TRANSFER_MODE_UNRELIABLE },
		{ VFC::RPC_CALL_MODE_RELIABLE_TO_ID, 7, NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE },
		{ VFC::RPC_CALL_MODE_UNRELIABLE_TO_ID, 7, NetworkedMultiplayerPeer::TRANSFER_MODE_UNRELIABLE },
	};
	start_tree(false);
	Ref<FuncNodesRecordingPeer> peer = make<FuncNodesRecordingPeer>();
	tree->set_network_peer(peer);
	// The tree learns its peers from this signal, so it is emitted by hand, and only after
	// set_network_peer has made the tree listen. Two peers are needed to tell "all" from "only 7".
	peer->emit_signal("peer_connected", 7);
	peer->emit_signal("peer_connected", 8);
	for (const Row &r : rows) {
		SCOPED_TRACE(int(r.mode));
		Ref<VisualScript> script = make<VisualScript>();
		script->set_instance_base_type("Node");
		Graph g(script, "f", { "x" });
		Ref<VFC> n = call_node(VFC::CALL_MODE_SELF, "set_name", "Node");
		n->set_rpc_call_mode(r.mode);
		bool to_id = r.target != 0;
		// In the "to id" modes input 0 is the peer id, given here as the default 7, and the name
		// argument moves to input 1. Otherwise the name is on input 0, as self mode has no
		// instance port.
		int id = g.add(n, to_id ? std::vector<Variant>{ 7 } : std::vector<Variant>{});
		g.seq(g.entry, 0, id).data(g.entry, 0, id, to_id ? 1 : 0);
		g.ret(id, -1, 0);
		Node *owner = memnew(Node);
		owner->set_name("Remote");
		tree->get_root()->add_child(owner);
		owner->set_script(script.get_ref_ptr());
		// Cleared right before the call, so that only this row's packets are looked at.
		peer->sent.clear();
		call(owner, "f", { "Renamed" });
		// Sent, and not run here: the local name stays.
		// Every connected peer, or only the one named on "peer_id".
		std::set<int> targets;
		// The targets go into a set because a call may take more than one packet per peer. How
		// many there are is left open, and only the last one's mode is checked.
		for (const FuncNodesRecordingPeer::Sent &sent : peer->sent)
			targets.insert(sent.target);
		const std::set<int> expected = r.target ? std::set<int>{ 7 } : std::set<int>{ 7, 8 };
		EXPECT_EQ(targets, expected);
		ASSERT_FALSE(peer->sent.empty());
		EXPECT_EQ(peer->sent.back().mode, r.transfer);
		EXPECT_EQ(owner->get_name(), StringName("Remote"));
		// Also takes the node out of the tree. The next row adds a sibling with the same name,
		// which would be renamed if this one were still there.
		memdelete(owner);
	}
	tree->set_network_peer(Ref<NetworkedMultiplayerPeer>());
}

/* ------------------------------------------------------------ failures */

struct FailureRow {
	const char *what;
	// A plain function pointer, which the lambdas in the table convert to because they capture
	// nothing. The node is made only when its row runs.
	Ref<VisualScriptNode> (*make_node)();
	bool on_flow; // a flow node, else a data node feeding the return
	const char *text;
};

TEST_F(VisualScriptFuncNodesTest, FailedStepsEndTheFunctionWithTheirText) {
	const FailureRow rows[] = {
		{ "missing node", []() -> Ref<VisualScriptNode> {
			 Ref<VFC> n = call_node(VFC::CALL_MODE_NODE_PATH, "get_name", "Node");
			 n->set_base_path(NodePath("Nowhere"));
			 // Switching validation off hides errors of the call itself, but not a missing target:
			 // this row and the next still expect their report.
			 n->set_validate(false);
			 return n; },
		        true, "Node not found at path: Nowhere" },
		{ "unknown singleton", []() -> Ref<VisualScriptNode> {
			 Ref<VFC> n = make<VFC>();
			 n->set_call_mode(VFC::CALL_MODE_SINGLETON);
			 n->set_singleton("Nobody");
			 n->set_function("has");
			 n->set_validate(false);
			 return n; },
		        true, "Invalid singleton name: 'Nobody'" },
		{ "missing method", []() -> Ref<VisualScriptNode> { return call_node(VFC::CALL_MODE_SELF, "no_such_method", "Node"); }, true, "Invalid Call." },
		{ "refused set", []() -> Ref<VisualScriptNode> {
			 Ref<VisualScriptPropertySet> n = make<VisualScriptPropertySet>();
			 n->set_property("no_such_property");
			 // The value port stays unwired, so the step uses this default, and the message quotes
			 // it as '3'.
			 n->set_default_input_value(0, 3);
			 return n; },
		        true, "Invalid set value '3' on property 'no_such_property' of type Node" },
		{ "missing property by path", []() -> Ref<VisualScriptNode> {
			 Ref<VisualScriptPropertyGet> n = make<VisualScriptPropertyGet>();
			 n->set_call_mode(VPB::CALL_MODE_NODE_PATH);
			 // "." is the node that runs the script, so the lookup by path succeeds and only the
			 // property is missing. That is why the message names "Owner".
			 n->set_base_path(NodePath("."));
			 n->set_property("no_such_property");
			 return n; },
		        false, "Invalid index property name 'no_such_property' in node Owner." },
		{ "missing variable", []() -> Ref<VisualScriptNode> {
			 Ref<VisualScriptVariableSet> n = make<VisualScriptVariableSet>();
			 n->set_variable("ghost");
			 return n; },
		        true, "VariableSet not found in script: 'ghost'" },
		{ "missing variable get", []() -> Ref<VisualScriptNode> {
			 Ref<VisualScriptVariableGet> n = make<VisualScriptVariableGet>();
			 n->set_variable("ghost");
			 return n; },
		        false, "VariableGet not found in script: 'ghost'" },
	};
	for (const FailureRow &r : rows) {
		SCOPED_TRACE(r.what);
		Ref<VisualScript> script = make<VisualScript>();
		script->set_instance_base_type("Node");
		Graph g(script, "f");
		int id = g.add(r.make_node());
		// A marker: should the flow get past a failed step, the call would return "reached"
		// instead of the null expected below.
		int ret = g.add(make<TestVSReturn>(), { "reached" });
		if (r.on_flow) {
			g.seq(g.entry, 0, id).seq(id, 0, ret);
		} else {
			// The data node is not in the flow. It runs when the return asks for its input, and
			// its failure ends the function there.
			g.seq(g.entry, 0, ret).data(id, 0, ret, 0);
		}
		Node *owner = memnew(Node);
		owner->set_name("Owner");
		owner->set_script(script.get_ref_ptr());
		ReportCapture capture;
		EXPECT_EQ(call(owner, "f"), Variant());
		std::vector<std::string> errors = capture.texts(ERR_HANDLER_SCRIPT);
		// Exactly one report: the failed step must end the function without further errors
		// following from it. Only part of the text is compared, since the report may hold more
		// around it.
		ASSERT_EQ(errors.size(), 1u);
		EXPECT_NE(errors[0].find(r.text), std::string::npos) << errors[0];
		EXPECT_EQ(owner->get_name(), StringName("Owner"));
		memdelete(owner);
	}

	// validate false erases the call's own error: the function goes on.
	Ref<VisualScript> script = make<VisualScript>();
	script->set_instance_base_type("Node");
	Graph g(script, "f");
	Ref<VFC> n = call_node(VFC::CALL_MODE_SELF, "no_such_method", "Node");
	n->set_validate(false);
	int id = g.add(n);
	g.seq(g.entry, 0, id);
	// An unknown method still has a result port, as the "mystery" row showed. The return reads it
	// and gets null, this time with no report.
	g.ret(id, id, 0);
	Node *owner = memnew(Node);
	owner->set_script(script.get_ref_ptr());
	ReportCapture capture;
	EXPECT_EQ(call(owner, "f"), Variant());
	EXPECT_TRUE(capture.texts(ERR_HANDLER_SCRIPT).empty());
	memdelete(owner);

	// The owner is no Node: node-path steps fail without touching it.
	Ref<VisualScript> plain = make<VisualScript>();
	plain->set_instance_base_type("Object");
	Graph pg(plain, "f");
	Ref<VFC> pn = call_node(VFC::CALL_MODE_NODE_PATH, "get_name", "Node");
	// Off here too, which shows that an owner of the wrong kind is reported whatever this setting
	// is.
	pn->set_validate(false);
	int pid = pg.add(pn);
	pg.seq(pg.entry, 0, pid);
	pg.ret(pid, -1, 0);
	Object *obj = memnew(Object);
	obj->set_script(plain.get_ref_ptr());
	ReportCapture capture2;
	EXPECT_EQ(call(obj, "f"), Variant());
	std::vector<std::string> errors = capture2.texts(ERR_HANDLER_SCRIPT);
	ASSERT_EQ(errors.size(), 1u);
	EXPECT_NE(errors[0].find("Base object is not a Node!"), std::string::npos) << errors[0];
	// A plain Object is not reference counted and sits in no tree, so it is deleted by hand.
	memdelete(obj);
}

/* ------------------------------------------------------------ mends */

TEST_F(VisualScriptFuncNodesTest, OutOfRangeSettingsAreRefusedAndDefaultCountsClamped) {
	Ref<VFC> c = call_node(VFC::CALL_MODE_INSTANCE, "get_child_count", "Node");
	Ref<VisualScriptPropertyGet> g = make<VisualScriptPropertyGet>();
	g->set_call_mode(VPB::CALL_MODE_INSTANCE);
	{
		ReportCapture capture;
		// Five settings beyond their ranges, with one report expected for each. They go through
		// set() by property name, the way a stored script restores them, and the old values must
		// remain: instance mode and NIL.
		c->set("function/call_mode", 5);
		c->set("function/basic_type", 29);
		g->set("property/set_mode", 4);
		g->set("property/basic_type", -1);
		g->set("property/event_type", 9);
		EXPECT_EQ(capture.reports.size(), 5u);
	}
	EXPECT_EQ(c->get_call_mode(), VFC::CALL_MODE_INSTANCE);
	EXPECT_EQ(c->get_basic_type(), Variant::NIL);
	EXPECT_EQ(g->get_call_mode(), VPB::CALL_MODE_INSTANCE);
	EXPECT_EQ(g->get_basic_type(), Variant::NIL);
	EXPECT_EQ(g->get_event_type(), 0);
	EXPECT_EQ(c->get_caption(), "CallInstance");

	// use_default_args is stored as given; the ports stay within the method.
	Ref<VFC> n = call_node(VFC::CALL_MODE_SELF, "set_name", "Node");
	// set_name takes one argument. The count used for the ports is held between 0 and 1: -3 counts
	// as 0 and leaves 1 - 0 = 1 port, 99 counts as 1 and leaves none. The getter still returns the
	// raw number.
	n->set_use_default_args(-3);
	EXPECT_EQ(n->get_use_default_args(), -3);
	EXPECT_EQ(n->get_input_value_port_count(), 1);
	n->set_use_default_args(99);
	EXPECT_EQ(n->get_input_value_port_count(), 0);

	// And the function still runs with the clamped count.
	Ref<VisualScript> script = make<VisualScript>();
	script->set_instance_base_type("Node");
	Graph graph(script, "f", { "x" });
	Ref<VFC> call_n = call_node(VFC::CALL_MODE_SELF, "set_name", "Node");
	// Taken as it is, -3 would ask for 1 + 3 = 4 arguments where the method has one. The rename
	// below shows that the step passes just the one that is wired.
	call_n->set_use_default_args(-3);
	int id = graph.add(call_n);
	graph.seq(graph.entry, 0, id).data(graph.entry, 0, id, 0);
	graph.ret(id, -1, 0);
	Node *owner = memnew(Node);
	owner->set_script(script.get_ref_ptr());
	ReportCapture capture;
	call(owner, "f", { "Renamed" });
	EXPECT_EQ(owner->get_name(), StringName("Renamed"));
	EXPECT_TRUE(capture.texts(ERR_HANDLER_SCRIPT).empty());
	memdelete(owner);
}

} // namespace
