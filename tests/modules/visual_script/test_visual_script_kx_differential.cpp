// The call, property, signal and member-variable nodes against KXScript: the
// same program written both ways, stored and loaded as resources, runs on
// two owners of the same shape in one scene tree. Every function must give
// the same value and the same kind of failure (one script error or none) in
// both languages, with the visual script's own error text; what the calls
// change in the tree and what a listener hears must be the same on both
// sides.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/os/keyboard.h"
#include "modules/visual_script/register_types.h"
#include "modules/visual_script/visual_script_func_nodes.h"
#include "modules/visual_script/visual_script_nodes.h"
#include "scene/main/node.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/report_capture.h"
#include "tests/support/visual_script_test_nodes.h"

namespace {

typedef VisualScriptFunctionCall VFC;
typedef VisualScriptPropertyBase VPB;

// The Ref owns the new object from the start, so callers neither free it nor keep the bare
// pointer.
template <class T>
Ref<T> make() {
	return Ref<T>(memnew(T));
}

// Passing itself to the base as the template argument lets seq() and data() hand back a DiffGraph,
// so a chain of connections can end in ret().
struct DiffGraph : TestVSGraph<DiffGraph> {
	using TestVSGraph::TestVSGraph;
	/* return <node p_from's output p_port> (NIL for p_from -1), after p_after. */
	void ret(int p_after, int p_from, int p_port, const Variant &p_value = Variant()) {
		// p_value becomes the return node's default input. It is what the function returns when no
		// data connection replaces it, as in ret(c, -1, 0, "reached").
		int r = add(make<TestVSReturn>(), { p_value });
		seq(p_after, 0, r);
		// With p_from -1 nothing is wired and p_port is ignored.
		if (p_from >= 0)
			data(p_from, p_port, r, 0);
	}
};

// Leaves the base path alone, so a caller using node-path mode has to set one on the returned
// node.
Ref<VFC> call_node(VFC::CallMode p_mode, const char *p_function) {
	Ref<VFC> n = make<VFC>();
	n->set_call_mode(p_mode);
	n->set_base_type("Node");
	n->set_function(p_function);
	return n;
}

// T is the set or the get node. Both share the configuration calls of the property base, so one
// helper serves both. An empty p_path leaves the base path untouched, which suits the modes that
// do not look a node up by path.
template <class T>
Ref<T> property_node(VPB::CallMode p_mode, const char *p_property, const char *p_path = "") {
	Ref<T> n = make<T>();
	n->set_call_mode(p_mode);
	n->set_base_type("Node");
	if (*p_path)
		n->set_base_path(NodePath(p_path));
	n->set_property(p_property);
	return n;
}

// KX_PROGRAM spells this name out in its own text, so a change here has to be made there as well.
// The slash keeps it from being written as a plain member access, hence set() and get() on the KX
// side.
const char *const PAUSE = "process/pause_mode";

/* The visual half of the program; each function is the KX one of the same
 * name below. */
Ref<VisualScript> visual_program() {
	Ref<VisualScript> vs = make<VisualScript>();
	// Matches "extends Node" in the KX half, so both scripts fit the same kind of owner.
	vs->set_instance_base_type("Node");
	// Lives in the script instance, not in a call, so bump counts on from one table row to the
	// next.
	vs->add_variable("count", 0);
	vs->add_custom_signal("hit");
	vs->custom_signal_add_argument("hit", Variant::INT, "amount");
	{
		// The getter is named once the node is in the script: the class
		// database's const binding makes it a data node, stored so.
		DiffGraph g(vs, "self_call", { "x" });
		int set = g.add(call_node(VFC::CALL_MODE_SELF, "set_pause_mode"));
		Ref<VFC> getter = make<VFC>();
		int get = g.add(getter);
		getter->set_function("get_pause_mode");
		// No sequence output means a data node: it has no place in the flow and is evaluated when
		// the return node needs its input.
		EXPECT_EQ(getter->get_output_sequence_port_count(), 0);
		// The flow is entry, setter, return. The getter hangs on the return alone, so it is read
		// after the setter has run and gives back the x just stored.
		g.seq(g.entry, 0, set).data(g.entry, 0, set, 0);
		g.ret(set, get, 0);
	}
	{
		// Node-path mode never learns constness from the class database: a
		// flow node.
		DiffGraph g(vs, "path_call");
		Ref<VFC> c = call_node(VFC::CALL_MODE_NODE_PATH, "get_child_count");
		c->set_base_path(NodePath("Child"));
		int id = g.add(c);
		g.seq(g.entry, 0, id).ret(id, id, 0);
	}
	{
		DiffGraph g(vs, "instance_call", { "o" });
		// Connected by data alone, so the return follows the entry directly. In instance mode the
		// object arrives at input 0 and the count is taken from output 1, whereas the path and
		// basic-type calls give their result at output 0.
		int c = g.add(call_node(VFC::CALL_MODE_INSTANCE, "get_child_count"));
		g.data(g.entry, 0, c, 0).ret(g.entry, c, 1);
	}
	{
		DiffGraph g(vs, "basic_call", { "v" });
		Ref<VFC> c = make<VFC>();
		c->set_call_mode(VFC::CALL_MODE_BASIC_TYPE);
		c->set_basic_type(Variant::VECTOR2);
		c->set_function("rotated");
		// Input 0 is the vector and gets its value from the entry, so its default is an empty
		// placeholder; 1.5 is the angle, never connected and therefore used as it stands.
		int id = g.add(c, { Variant(), 1.5 });
		g.data(g.entry, 0, id, 0).ret(g.entry, id, 0);
	}
	{
		DiffGraph g(vs, "self_set_get", { "x" });
		int set = g.add(property_node<VisualScriptPropertySet>(VPB::CALL_MODE_SELF, PAUSE));
		int get = g.add(property_node<VisualScriptPropertyGet>(VPB::CALL_MODE_SELF, PAUSE));
		// In self mode the setter's input 0 is the value, as there is no object to pass.
		g.seq(g.entry, 0, set).data(g.entry, 0, set, 0);
		g.ret(set, get, 0);
	}
	{
		DiffGraph g(vs, "path_set_get", { "x" });
		// Setter and getter each look up their node, so both need the path; without it on one of
		// them the two would not address the same Child.
		int set = g.add(property_node<VisualScriptPropertySet>(VPB::CALL_MODE_NODE_PATH, PAUSE, "Child"));
		int get = g.add(property_node<VisualScriptPropertyGet>(VPB::CALL_MODE_NODE_PATH, PAUSE, "Child"));
		g.seq(g.entry, 0, set).data(g.entry, 0, set, 0);
		g.ret(set, get, 0);
	}
	{
		DiffGraph g(vs, "instance_set_get", { "o", "x" });
		int set = g.add(property_node<VisualScriptPropertySet>(VPB::CALL_MODE_INSTANCE, PAUSE));
		int get = g.add(property_node<VisualScriptPropertyGet>(VPB::CALL_MODE_INSTANCE, PAUSE));
		// Instance mode puts the object at input 0 and moves the value to input 1. The entry's
		// output 0 (o) also feeds the getter, so it reads the object that was just written.
		g.seq(g.entry, 0, set).data(g.entry, 0, set, 0).data(g.entry, 1, set, 1).data(g.entry, 0, get, 0);
		g.ret(set, get, 0);
	}
	{
		DiffGraph g(vs, "basic_set", { "v" });
		Ref<VisualScriptPropertySet> set = make<VisualScriptPropertySet>();
		set->set_call_mode(VPB::CALL_MODE_BASIC_TYPE);
		set->set_basic_type(Variant::VECTOR2);
		set->set_property("x");
		// A Vector2 is a plain value, so there is nothing in the tree to change: the altered copy
		// comes out at output 0. With x defaulting to 5, (1, 2) becomes (5, 2). No flow connection
		// is needed.
		int id = g.add(set, { Variant(), 5 });
		g.data(g.entry, 0, id, 0).ret(g.entry, id, 0);
	}
	{
		DiffGraph g(vs, "event_get", { "ev" });
		Ref<VisualScriptPropertyGet> get = make<VisualScriptPropertyGet>();
		get->set_call_mode(VPB::CALL_MODE_BASIC_TYPE);
		get->set_basic_type(Variant::INPUT_EVENT);
		// scancode belongs to the key form of an input event, so the node has to be told which
		// form it reads.
		get->set_event_type(InputEvent::KEY);
		get->set_property("scancode");
		int id = g.add(get);
		g.data(g.entry, 0, id, 0).ret(g.entry, id, 0);
	}
	{
		DiffGraph g(vs, "bump");
		Ref<VisualScriptVariableGet> get = make<VisualScriptVariableGet>();
		get->set_variable("count");
		Ref<VisualScriptVariableSet> set = make<VisualScriptVariableSet>();
		set->set_variable("count");
		Ref<VisualScriptVariableGet> again = make<VisualScriptVariableGet>();
		again->set_variable("count");
		// Two getters of the same variable: vg supplies the old count to the sum, vg2 is read for
		// the return once the store is done. From 0 the first call stores 0 + 1 and returns 1, the
		// next returns 2.
		int vg = g.add(get), vset = g.add(set), vg2 = g.add(again);
		int add = g.add(make<TestVSAdd>(), { Variant(), 1 });
		g.seq(g.entry, 0, vset).data(vg, 0, add, 0).data(add, 0, vset, 0);
		g.ret(vset, vg2, 0);
	}
	{
		DiffGraph g(vs, "shout", { "n" });
		Ref<VisualScriptEmitSignal> e = make<VisualScriptEmitSignal>();
		e->set_signal("hit");
		int id = g.add(e);
		// The emit node's input 0 is the argument "amount" declared with the signal.
		g.seq(g.entry, 0, id).data(g.entry, 0, id, 0);
		// Returns null, which is also what the KX function gives by having no return statement.
		g.ret(id, -1, 0);
	}
	{
		DiffGraph g(vs, "missing_method");
		int c = g.add(call_node(VFC::CALL_MODE_SELF, "no_such_method"));
		// "reached" would come back if the flow went on past the failing call. The table expects
		// null, so it shows that the function stopped there. The next two functions use the same
		// marker.
		g.seq(g.entry, 0, c).ret(c, -1, 0, "reached");
	}
	{
		DiffGraph g(vs, "missing_node");
		Ref<VFC> c = call_node(VFC::CALL_MODE_NODE_PATH, "set_name");
		c->set_base_path(NodePath("Nowhere"));
		// The argument is one that would leave a visible trace: the test checks the owner's name
		// afterwards.
		int id = g.add(c, { "renamed" });
		g.seq(g.entry, 0, id).ret(id, -1, 0, "reached");
	}
	{
		DiffGraph g(vs, "refused_set");
		// The value 3 shows up again in the expected error text.
		int set = g.add(property_node<VisualScriptPropertySet>(VPB::CALL_MODE_SELF, "no_such_property"), { 3 });
		g.seq(g.entry, 0, set).ret(set, -1, 0, "reached");
	}
	{
		DiffGraph g(vs, "missing_get");
		// The path "." leads to the owner itself, so the node is found and it is the property that
		// fails. The error arises while the return node's input is being evaluated, with no flow
		// node involved.
		int get = g.add(property_node<VisualScriptPropertyGet>(VPB::CALL_MODE_NODE_PATH, "no_such_property", "."));
		g.ret(g.entry, get, 0);
	}
	return vs;
}

// run() calls by name, so function names and argument order must agree with visual_program().
// missing_method and refused_set go through the local "me", which leaves the unknown names to be
// looked up when the function runs; the script must load for these failures to be seen at all.
const char *const KX_PROGRAM = R"(extends Node
signal hit(amount)
var count = 0
func self_call(x):
	set_pause_mode(x)
	return get_pause_mode()
func path_call():
	return get_node("Child").get_child_count()
func instance_call(o):
	return o.get_child_count()
func basic_call(v):
	return v.rotated(1.5)
func self_set_get(x):
	set("process/pause_mode", x)
	return get("process/pause_mode")
func path_set_get(x):
	get_node("Child").set("process/pause_mode", x)
	return get_node("Child").get("process/pause_mode")
func instance_set_get(o, x):
	o.set("process/pause_mode", x)
	return o.get("process/pause_mode")
func basic_set(v):
	v.x = 5
	return v
func event_get(ev):
	return ev.scancode
func bump():
	count = count + 1
	return count
func shout(n):
	emit_signal("hit", n)
func missing_method():
	var me = self
	me.no_such_method()
	return "reached"
func missing_node():
	get_node("Nowhere").set_name("renamed")
	return "reached"
func refused_set():
	var me = self
	me.no_such_property = 3
	return "reached"
func missing_get():
	return get_node(".").no_such_property
)";

// The signal's own argument comes first and the one bound at connect() second. A hit(7) from the
// owner VS is thus stored as ["VS", 7].
const char *const KX_LISTENER = "extends Node\nvar heard = []\nfunc _on_hit(n, who):\n\theard.append([who, n])\n";

/* What one call came to: its value, the outer call's error and the texts of
 * the script errors it reported. */
struct Outcome {
	Variant value;
	int call_error = 0;
	std::vector<std::string> script_errors;
};

// Goes through Object::call, the same entry for both languages, so the outcomes can be compared
// field by field.
Outcome run(Object *p_owner, const char *p_function, const std::vector<Variant> &p_args) {
	// The pointers refer to p_args' own elements, which stay in place for the whole call.
	std::vector<const Variant *> ptrs;
	for (const Variant &v : p_args)
		ptrs.push_back(&v);
	// Has to exist before the call, as it gathers what is reported while it is alive.
	ReportCapture capture;
	Outcome out;
	Variant::CallError ce;
	out.value = p_owner->call(p_function, ptrs.data(), int(ptrs.size()), ce);
	out.call_error = int(ce.error);
	for (const Report &r : capture.reports) {
		// Reports of other kinds are left out, so the count compared between the languages is of
		// script errors alone.
		if (r.type == ERR_HANDLER_SCRIPT)
			out.script_errors.push_back(r.error);
	}
	return out;
}

class VisualScriptKXDifferentialTest : public KXTreeSceneTest {
protected:
	// These four are set by build_scene() and belong to the tree through their parents; the
	// fixture does not free them itself.
	Node *vs_owner = nullptr;
	Node *kx_owner = nullptr;
	Node *target = nullptr;
	Node *listener = nullptr;

	void SetUp() override {
		open_scene_project();
		register_visual_script_types();
		register_test_visual_script_nodes();
	}
	void TearDown() override {
		// The scene is taken down before the types are unregistered, because one owner carries an
		// instance of a visual script, which must not outlive its language.
		KXTreeSceneTest::TearDown();
		unregister_visual_script_types();
	}

	/* An owner named p_name with a child "Child" of two children. */
	static Node *make_owner(Node *p_parent, const char *p_name) {
		Node *owner = memnew(Node);
		owner->set_name(p_name);
		Node *child = memnew(Node);
		child->set_name("Child");
		owner->add_child(child);
		// Two grandchildren give path_call its expected 2; the target gets three, so a call on the
		// wrong node would show in the number.
		for (int i = 0; i < 2; i++)
			child->add_child(memnew(Node));
		p_parent->add_child(owner);
		return owner;
	}

	// The ASSERT macros return from the function they stand in, which is why this returns void.
	void build_scene() {
		Ref<VisualScript> built = visual_program();
		// The program that runs is the one read back from disk, so storing is part of what is
		// tested. The "true" in the load below keeps the resource cache from answering with an
		// object already in memory.
		ASSERT_EQ(ResourceSaver::save("res://program.tres", built), OK);
		tmp.write("project/program.kx", KX_PROGRAM);
		tmp.write("project/listener.kx", KX_LISTENER);
		Ref<Script> vs = ResourceLoader::load("res://program.tres", "", true);
		Ref<Script> kx = ResourceLoader::load("res://program.kx");
		Ref<Script> heard = ResourceLoader::load("res://listener.kx");
		ASSERT_TRUE(vs.is_valid() && kx.is_valid() && heard.is_valid());

		start_tree(false);
		main = memnew(Node);
		main->set_name("Main");
		tree->get_root()->add_child(main);
		vs_owner = make_owner(main, "VS");
		kx_owner = make_owner(main, "KX");
		target = memnew(Node);
		target->set_name("Target");
		for (int i = 0; i < 3; i++)
			target->add_child(memnew(Node));
		main->add_child(target);
		listener = memnew(Node);
		listener->set_name("Listener");
		listener->set_script(heard.get_ref_ptr());
		main->add_child(listener);
		// Scripts go on before the signals are connected: "hit" is declared by the scripts, and a
		// bare Node has no such signal.
		vs_owner->set_script(vs.get_ref_ptr());
		kx_owner->set_script(kx.get_ref_ptr());
		// A script that cannot run leaves its owner without an instance; the rows would then fail
		// for a reason that has nothing to do with them.
		ASSERT_NE(vs_owner->get_script_instance(), nullptr);
		ASSERT_NE(kx_owner->get_script_instance(), nullptr);
		for (Node *owner : { vs_owner, kx_owner }) {
			Vector<Variant> binds;
			// The bound name tells the listener which side emitted, since both owners share one
			// listener method.
			binds.push_back(String(owner->get_name()));
			ASSERT_EQ(owner->connect("hit", listener, "_on_hit", binds), OK);
		}
	}
};

/* "@child" in a row's arguments stands for the calling owner's own child. */
const char *const OWN_CHILD = "@child";

TEST_F(VisualScriptKXDifferentialTest, SameProgramSameValuesAndFailures) {
	build_scene();
	InputEvent key;
	key.type = InputEvent::KEY;
	key.key.scancode = KEY_A;
	key.key.pressed = true;

	// The rows run in order on the same two owners and build on each other: bump expects 1, 2 and,
	// after the four failing rows, 3, which shows that those left the count alone.
	struct Row {
		const char *function;
		std::vector<Variant> args;
		Variant expected;
		const char *vs_error; // a part of the visual script's error text; null: none
	};
	const int PROCESS = Node::PAUSE_MODE_PROCESS, STOP = Node::PAUSE_MODE_STOP;
	const std::vector<Row> rows = {
		{ "self_call", { PROCESS }, PROCESS, nullptr },
		{ "path_call", {}, 2, nullptr },
		{ "instance_call", { Variant(target) }, 3, nullptr },
		{ "basic_call", { Vector2(1, 2) }, Vector2(1, 2).rotated(1.5), nullptr },
		{ "self_set_get", { STOP }, STOP, nullptr },
		{ "path_set_get", { PROCESS }, PROCESS, nullptr },
		{ "instance_set_get", { OWN_CHILD, STOP }, STOP, nullptr },
		{ "basic_set", { Vector2(1, 2) }, Vector2(5, 2), nullptr },
		{ "event_get", { key }, int(KEY_A), nullptr },
		{ "bump", {}, 1, nullptr },
		{ "bump", {}, 2, nullptr },
		{ "shout", { 7 }, Variant(), nullptr },
		{ "shout", { 9 }, Variant(), nullptr },
		{ "missing_method", {}, Variant(), "Invalid Call." },
		{ "missing_node", {}, Variant(), "Node not found at path: Nowhere" },
		{ "refused_set", {}, Variant(), "Invalid set value '3' on property 'no_such_property' of type Node" },
		{ "missing_get", {}, Variant(), "Invalid index property name 'no_such_property' in node VS." },
		{ "bump", {}, 3, nullptr },
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.function);
		Outcome got[2];
		Node *owners[2] = { vs_owner, kx_owner };
		for (int side = 0; side < 2; side++) {
			// A fresh copy for each side, since "@child" is replaced by a different node for each
			// owner.
			std::vector<Variant> args = r.args;
			for (Variant &a : args) {
				// The type is checked first so that just real strings are compared with the
				// marker, not other values turned into text.
				if (a.get_type() == Variant::STRING && String(a) == OWN_CHILD)
					a = owners[side]->get_node(NodePath("Child"));
			}
			// The visual side runs first in each row; the order of the listener's entries below
			// depends on it.
			got[side] = run(owners[side], r.function, args);
		}
		const Outcome &vs = got[0], &kx = got[1];
		EXPECT_EQ(vs.value, r.expected);
		EXPECT_EQ(vs.value, kx.value);
		// Needed besides the value check, because Variant's equality lets an int equal a real of
		// the same size.
		EXPECT_EQ(vs.value.get_type(), kx.value.get_type());
		// The same kind: one script error or none. A failed visual function
		// keeps its node's call error; KX's run-time errors end the call
		// without one.
		EXPECT_EQ(vs.script_errors.size(), kx.script_errors.size());
		// The four failing rows share this code, the two property rows included.
		EXPECT_EQ(vs.call_error, r.vs_error ? int(Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND) : int(Variant::CallError::CALL_OK));
		EXPECT_EQ(kx.call_error, int(Variant::CallError::CALL_OK));
		if (r.vs_error) {
			// Must stop here on a mismatch, as the next line reads element 0.
			ASSERT_EQ(vs.script_errors.size(), 1u);
			EXPECT_NE(vs.script_errors[0].find(r.vs_error), std::string::npos) << vs.script_errors[0];
		} else {
			// The streamed text is evaluated when the check fails, and then the vector has an
			// element 0.
			EXPECT_TRUE(vs.script_errors.empty()) << vs.script_errors[0];
		}
	}

	// What the calls left in the tree: the same on both sides, and neither
	// failed call renamed anything.
	for (const char *path : { ".", "Child" }) {
		SCOPED_TRACE(path);
		EXPECT_EQ(vs_owner->get_node(NodePath(path))->get_pause_mode(), kx_owner->get_node(NodePath(path))->get_pause_mode());
	}
	// The owner was set to PROCESS by self_call and then to STOP by self_set_get. Its Child went
	// the same way through path_set_get and instance_set_get, so the last write wins on both
	// nodes.
	EXPECT_EQ(vs_owner->get_pause_mode(), Node::PAUSE_MODE_STOP);
	EXPECT_EQ(vs_owner->get_node(NodePath("Child"))->get_pause_mode(), Node::PAUSE_MODE_STOP);
	EXPECT_EQ(vs_owner->get_name(), StringName("VS"));
	EXPECT_EQ(vs_owner->get("count"), kx_owner->get("count"));

	// The listener heard both sides say the same, in call order.
	Array heard = listener->get("heard");
	// Two shout rows on two sides. The size is asserted because the loop below indexes up to 3.
	ASSERT_EQ(heard.size(), 4);
	const char *who[] = { "VS", "KX", "VS", "KX" };
	const int amount[] = { 7, 7, 9, 9 };
	for (int i = 0; i < 4; i++) {
		SCOPED_TRACE(i);
		Array entry = heard[i];
		ASSERT_EQ(entry.size(), 2);
		EXPECT_EQ(String(entry[0]), String(who[i]));
		EXPECT_EQ(entry[1], Variant(amount[i]));
	}
}

} // namespace
