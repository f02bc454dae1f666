// The nodes that reach what surrounds a running visual script (its owner, a
// scene node, the scene tree, a held resource, a resource path, an input
// action) through a real scene tree and the input singleton, and the custom
// and sub-call nodes whose behaviour KX scripts supply.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/input_map.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "main/input_default.h"
#include "modules/visual_script/register_types.h"
#include "modules/visual_script/visual_script_nodes.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/object_call.h"
#include "tests/support/print_capture.h"
#include "tests/support/report_capture.h"
#include "tests/support/visual_script_test_nodes.h"

namespace {

// Puts the new object under a reference count at once, so a node or resource made here frees
// itself when its last Ref goes and a test that stops at a failed ASSERT does not leak it.
template <class T>
Ref<T> make() {
	return Ref<T>(memnew(T));
}

// Leans on Variant's conversion to Object *. The pointer alone does not tell a null object from
// nil, so tests where that matters also check get_type() on the Variant.
Object *obj(const Variant &p_value) {
	return p_value;
}

std::string text(const String &p_str) {
	return p_str.utf8().get_data();
}

// Signal target for the ports_changed notices. connect() finds the handler by its name, so "_hit"
// has to be bound and the class registered before a test connects to it. The tests keep the
// counter on the stack and disconnect it before it goes out of scope.
class SceneNodesNoticeCounter : public Object {
	OBJ_TYPE(SceneNodesNoticeCounter, Object);

public:
	int hits = 0;
	void _hit() { hits++; }
	static void _bind_methods() { ObjectTypeDB::bind_method("_hit", &SceneNodesNoticeCounter::_hit); }
};

/* Before the KX language starts, so its scripts may extend the node kinds. */
void register_scene_nodes_test_types() {
	ObjectTypeDB::register_type<SceneNodesNoticeCounter>();
	register_visual_script_types();
}

/* One function "name" returning the first output of a data node. */
void returning(const Ref<VisualScript> &p_vs, const char *p_name, const Ref<VisualScriptNode> &p_node) {
	// The constructors are inherited, so G(p_vs, p_name) opens the function p_name in the script
	// and g.entry is its first node.
	struct G : TestVSGraph<G> {
		using TestVSGraph::TestVSGraph;
	} g(p_vs, p_name);
	int n = g.add(p_node);
	int ret = g.add(make<TestVSReturn>());
	// The return node alone is on the sequence. The tested node has just a data link, so it is
	// evaluated when the return asks for its input 0, and its output 0 becomes the result of the
	// call.
	g.seq(g.entry, 0, ret).data(n, 0, ret, 0);
}

// Searches the reports of every kind, unlike capture.texts(ERR_HANDLER_SCRIPT), which picks out
// the script errors. That is how a test finds an engine condition that was reported beside a
// script error.
bool has_report(const ReportCapture &p_capture, const std::string &p_part) {
	for (const Report &r : p_capture.reports) {
		if (r.error.find(p_part) != std::string::npos)
			return true;
	}
	return false;
}

// Runs every test in a temporary project with a live input map and input singleton and an empty
// visual script on base type Node. Set-up order matters: singletons, project with its type
// registration, test nodes, then the script. The scene tree is not started here; a test that needs
// it calls start_tree() itself.
class VisualScriptSceneNodesTest : public KXTreeSceneTest {
protected:
	InputMap *map = nullptr;
	InputDefault *input = nullptr;
	Ref<VisualScript> vs;

	void SetUp() override {
		// Before the project: the core singletons announce both to scripts.
		map = memnew(InputMap);
		map->load_default();
		input = memnew(InputDefault);
		open_scene_project(register_scene_nodes_test_types);
		register_test_visual_script_nodes();
		vs = make<VisualScript>();
		// Lets the script sit on a plain Node. The test with a Resource owner replaces this base
		// type before it attaches the script.
		vs->set_instance_base_type("Node");
	}
	void TearDown() override {
		// The script holds nodes whose classes are unregistered below, so this reference goes
		// first. After that the project closes, the types go, and the singletons are freed in the
		// reverse of their creation order.
		vs = Ref<VisualScript>();
		KXTreeSceneTest::TearDown();
		unregister_visual_script_types();
		memdelete(input);
		memdelete(map);
		OS_Test *os = test_os();
		// The frame test moves these counters and the flag on the shared test OS. Putting them
		// back keeps its last step from leaking into the next test.
		os->fixed_frames = 0;
		os->idle_frames = 0;
		os->in_fixed = false;
	}

	Ref<Script> load_kx(const char *p_file, const char *p_source) {
		tmp.write(std::string("project/") + p_file, p_source);
		return ResourceLoader::load(String("res://") + p_file);
	}
	// Gives a node outside the tree that the caller owns and must memdelete. It is nullptr when
	// the script did not load, so callers assert on it before use.
	Node *kx_node(const char *p_file, const char *p_source) {
		Ref<Script> script = load_kx(p_file, p_source);
		if (script.is_null())
			return nullptr;
		Node *node = memnew(Node);
		node->set_script(script.get_ref_ptr());
		return node;
	}
};

} // namespace

/* ---------------------------------------------------------------- scene */

TEST_F(VisualScriptSceneNodesTest, SelfSceneNodeAndSceneTreeInAndOutOfTheTree) {
	returning(vs, "self_", make<VisualScriptSelf>());
	returning(vs, "dot", make<VisualScriptSceneNode>());
	Ref<VisualScriptSceneNode> child_path = make<VisualScriptSceneNode>();
	child_path->set_node_path(NodePath("child"));
	returning(vs, "child", child_path);
	Ref<VisualScriptSceneNode> missing = make<VisualScriptSceneNode>();
	missing->set_node_path(NodePath("nobody/here"));
	returning(vs, "missing", missing);
	returning(vs, "tree", make<VisualScriptSceneTree>());
	// The functions are run from a saved and reloaded copy, so the test also covers that node
	// paths such as "child" survive storage.
	ASSERT_EQ(ResourceSaver::save("res://scene.tres", vs), OK);
	Ref<VisualScript> loaded = ResourceLoader::load("res://scene.tres", "", true);
	ASSERT_TRUE(loaded.is_valid());

	start_tree();
	Node *owner = memnew(Node);
	Node *child = memnew(Node);
	child->set_name("child");
	owner->add_child(child);
	owner->set_script(loaded.get_ref_ptr());
	ASSERT_NE(owner->get_script_instance(), nullptr);

	{
		// Outside the tree: the tree is refused after get_tree's own report.
		ReportCapture capture;
		EXPECT_EQ(call(owner, "tree"), Variant());
		std::vector<std::string> errors = capture.texts(ERR_HANDLER_SCRIPT);
		// Exactly one script error is expected. The engine's own condition report comes on top of
		// it and is looked up separately, since texts() was asked for script errors alone.
		ASSERT_EQ(errors.size(), 1u);
		EXPECT_NE(errors[0].find("Attempt to get SceneTree while node is not in the active tree."), std::string::npos) << errors[0];
		EXPECT_TRUE(has_report(capture, "Condition ' !data.tree ' is true."));
	}
	// From here on the owner is inside the active tree, and a fresh capture starts, so the errors
	// provoked above do not count against the calls below.
	tree->get_root()->add_child(owner);
	ReportCapture capture;
	EXPECT_EQ(obj(call(owner, "self_")), owner);
	EXPECT_EQ(obj(call(owner, "dot")), owner);
	EXPECT_EQ(obj(call(owner, "child")), child);
	EXPECT_EQ(obj(call(owner, "tree")), tree);
	EXPECT_TRUE(capture.texts(ERR_HANDLER_SCRIPT).empty());
	// A path to no node is get_node's report, not a failure of the step.
	const Variant none = call(owner, "missing");
	// The result is an object Variant holding null, not nil. A step that failed would have given
	// nil, as "tree" did above.
	EXPECT_EQ(none.get_type(), Variant::OBJECT);
	EXPECT_EQ(obj(none), nullptr);
	EXPECT_TRUE(capture.texts(ERR_HANDLER_SCRIPT).empty());
	EXPECT_FALSE(capture.empty());

	// The owner leaves the tree before it is deleted. Its child is freed along with it.
	tree->get_root()->remove_child(owner);
	memdelete(owner);
}

// Self needs no more than an owner of some kind, while the scene node and scene tree steps need a
// Node. On a Resource those two fail with the same script error and return nil, which makes two
// errors for three calls.
TEST_F(VisualScriptSceneNodesTest, OnANonNodeOwnerSelfWorksAndSceneAccessFails) {
	vs->set_instance_base_type("Resource");
	returning(vs, "self_", make<VisualScriptSelf>());
	returning(vs, "dot", make<VisualScriptSceneNode>());
	returning(vs, "tree", make<VisualScriptSceneTree>());
	Ref<Resource> owner = make<Resource>();
	owner->set_script(vs.get_ref_ptr());
	ASSERT_NE(owner->get_script_instance(), nullptr);
	ReportCapture capture;
	EXPECT_EQ(obj(call(owner.ptr(), "self_")), owner.ptr());
	EXPECT_EQ(call(owner.ptr(), "dot"), Variant());
	EXPECT_EQ(call(owner.ptr(), "tree"), Variant());
	std::vector<std::string> errors = capture.texts(ERR_HANDLER_SCRIPT);
	ASSERT_EQ(errors.size(), 2u);
	for (const std::string &e : errors)
		EXPECT_NE(e.find("Base object is not a Node!"), std::string::npos) << e;
	owner->set_script(RefPtr());
}

TEST_F(VisualScriptSceneNodesTest, DescriptionsTextsAndNotices) {
	Ref<VisualScriptSelf> self_node = make<VisualScriptSelf>();
	// A node that belongs to no script has no base type to show, so the text is empty and the
	// guess falls back to Object. Once added to vs it takes the script's base type, Node, and the
	// guess also names the script itself.
	EXPECT_EQ(text(self_node->get_text()), "");
	EXPECT_EQ(text(self_node->guess_output_type(nullptr, 0).obj_type), "Object");
	struct G : TestVSGraph<G> {
		using TestVSGraph::TestVSGraph;
	} g(vs, "f");
	g.add(self_node);
	EXPECT_EQ(text(self_node->get_text()), "Node");
	VisualScriptNode::TypeGuess guess = self_node->guess_output_type(nullptr, 0);
	EXPECT_EQ(text(guess.obj_type), "Node");
	EXPECT_EQ(guess.script, Ref<Script>(vs));

	Ref<VisualScriptSceneNode> scene_node = make<VisualScriptSceneNode>();
	EXPECT_EQ(text(scene_node->get_text()), ".");
	EXPECT_EQ(scene_node->get_node_path(), NodePath("."));
	scene_node->set_node_path(NodePath("a/../b"));
	// The text shows the path in simplified form: "a/../b" goes into a and back out, which leaves
	// "b".
	EXPECT_EQ(text(scene_node->get_text()), "b");
	EXPECT_EQ(text(scene_node->guess_output_type(nullptr, 0).obj_type), "Node");
	EXPECT_EQ(text(make<VisualScriptSceneTree>()->guess_output_type(nullptr, 0).obj_type), "SceneTree");

	// Preload texts: none, a file path, a sub-resource's name, a class name.
	Ref<VisualScriptPreload> preload = make<VisualScriptPreload>();
	EXPECT_EQ(text(preload->get_text()), "<empty>");
	EXPECT_EQ(preload->get_output_value_port_info(0).hint, PROPERTY_HINT_NONE);
	Ref<Resource> res = make<Resource>();
	preload->set_preload(res);
	EXPECT_EQ(text(preload->get_text()), "Resource");
	res->set_name("named");
	EXPECT_EQ(text(preload->get_text()), "named");
	// A path with "::" points inside another file, so the resource's name is preferred to it. A
	// plain file path, set next, wins over the name. With neither name nor path, the class name
	// was shown above.
	res->set_path("res://pack.tres::3");
	EXPECT_EQ(text(preload->get_text()), "named");
	res->set_path("res://things/one.tres");
	EXPECT_EQ(text(preload->get_text()), "res://things/one.tres");
	PropertyInfo port = preload->get_output_value_port_info(0);
	// With a resource held, the output port carries its class as a type hint. The empty preload
	// above had no hint.
	EXPECT_EQ(port.hint, PROPERTY_HINT_RESOURCE_TYPE);
	EXPECT_EQ(text(port.hint_string), "Resource");

	Ref<VisualScriptResourcePath> path = make<VisualScriptResourcePath>();
	path->set_resource_path("res://nowhere.png");
	EXPECT_EQ(text(path->get_text()), "res://nowhere.png");

	// Notices: path setters on every call, the preload only on a change.
	SceneNodesNoticeCounter counter;
	// One setter call and the number of ports_changed notices it should cause. Row order matters:
	// the third row sets the resource that the preload still holds and expects none, and the
	// fourth then clears it, which is a real change and expects one.
	struct Row {
		Ref<VisualScriptNode> node;
		std::function<void()> same;
		int notices;
	} rows[] = {
		{ scene_node, [&] { scene_node->set_node_path(scene_node->get_node_path()); }, 1 },
		{ path, [&] { path->set_resource_path(path->get_resource_path()); }, 1 },
		{ preload, [&] { preload->set_preload(res); }, 0 },
		{ preload, [&] { preload->set_preload(Ref<Resource>()); }, 1 },
	};
	for (Row &row : rows) {
		counter.hits = 0;
		// Connected just around the one call, because the two preload rows share a node and would
		// otherwise be connected twice.
		row.node->connect("ports_changed", &counter, "_hit");
		row.same();
		row.node->disconnect("ports_changed", &counter, "_hit");
		EXPECT_EQ(counter.hits, row.notices);
	}
}

TEST_F(VisualScriptSceneNodesTest, PreloadAndPathInstancesKeepWhatTheyCopied) {
	Ref<Resource> res = make<Resource>();
	Ref<VisualScriptPreload> preload = make<VisualScriptPreload>();
	preload->set_preload(res);
	returning(vs, "res", preload);
	returning(vs, "empty", make<VisualScriptPreload>());
	Ref<VisualScriptResourcePath> path = make<VisualScriptResourcePath>();
	path->set_resource_path("res://absent.png");
	returning(vs, "path", path);
	Node *owner = memnew(Node);
	// Attaching the script creates the instance, which takes its copies of the resource and the
	// path now. The edits to the graph nodes below come later and must not show in the calls.
	owner->set_script(vs.get_ref_ptr());
	preload->set_preload(Ref<Resource>());
	path->set_resource_path("res://other.png");
	// Kept as a raw pointer so that it adds no reference. Once res is dropped below and the
	// preload node is already cleared, the instance is what still holds the resource.
	Object *held = call(owner, "res");
	EXPECT_EQ(held, res.ptr());
	res = Ref<Resource>();
	EXPECT_NE(obj(call(owner, "res")), nullptr); // the instance keeps it alive
	const Variant empty = call(owner, "empty");
	// An empty preload yields a null object and not nil, so the port keeps its object type.
	EXPECT_EQ(empty.get_type(), Variant::OBJECT);
	EXPECT_EQ(obj(empty), nullptr);
	EXPECT_EQ(call(owner, "path"), Variant("res://absent.png"));
	memdelete(owner);
}

/* ---------------------------------------------------------------- input */

TEST_F(VisualScriptSceneNodesTest, InputActionHintTextsAndNotices) {
	// The action property builds its list of choices from the input/ settings. They are set here
	// as jump, then fire, and expected as "fire,jump", so the list has to be sorted.
	globals->set("input/jump", Array());
	globals->set("input/fire", Array());
	Ref<VisualScriptInputAction> action = make<VisualScriptInputAction>();
	List<PropertyInfo> props;
	action->get_property_list(&props);
	bool seen = false;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		if (E->get().name != "action")
			continue;
		seen = true;
		EXPECT_EQ(E->get().hint, PROPERTY_HINT_ENUM);
		// The project's own actions: whatever else the test project defines sorts around them.
		std::string hint = text(E->get().hint_string);
		EXPECT_NE(hint.find("fire,jump"), std::string::npos) << hint;
	}
	EXPECT_TRUE(seen);

	struct Row {
		// Mode 7 lies outside the enum and must give an empty text instead of an error.
		int mode;
		const char *text;
	} rows[] = { { 0, "jump" }, { 1, "not jump" }, { 2, "jump " }, { 3, "jump " }, { 7, "" } };
	action->set_action_name("jump");
	for (const Row &row : rows) {
		action->set_action_mode(VisualScriptInputAction::Mode(row.mode));
		EXPECT_EQ(text(action->get_text()), row.text) << row.mode;
	}
	SceneNodesNoticeCounter counter;
	action->connect("ports_changed", &counter, "_hit");
	// Setting the current mode or name again gives no notice, unlike the path setters. The mode is
	// 7 after the loop, so MODE_PRESSED below is a change, and with jump to fire that makes two
	// notices.
	action->set_action_mode(action->get_action_mode());
	action->set_action_name("jump");
	EXPECT_EQ(counter.hits, 0);
	action->set_action_mode(VisualScriptInputAction::MODE_PRESSED);
	action->set_action_name("fire");
	EXPECT_EQ(counter.hits, 2);
	action->disconnect("ports_changed", &counter, "_hit");
}

TEST_F(VisualScriptSceneNodesTest, InputActionsAgreeWithKXOverFrames) {
	map->add_action("jump");
	// Serves as the binding of the action and as the template for the events sent later, where the
	// pressed flag alone is changed.
	InputEvent space;
	space.type = InputEvent::KEY;
	space.key.scancode = KEY_SPACE;
	map->action_add_event("jump", space);
	// The index is the mode number and also the column in expected[]. The KX peer has functions of
	// the same names, so one loop can call both sides.
	const char *names[] = { "pressed", "released", "just_pressed", "just_released" };
	for (int m = 0; m < 4; m++) {
		Ref<VisualScriptInputAction> action = make<VisualScriptInputAction>();
		action->set_action_name("jump");
		action->set_action_mode(VisualScriptInputAction::Mode(m));
		returning(vs, names[m], action);
	}
	// Released is the opposite of pressed, so an action that the map does not know counts as
	// released and gives true, without a script error.
	Ref<VisualScriptInputAction> undefined = make<VisualScriptInputAction>();
	undefined->set_action_name("nothing_like_it");
	undefined->set_action_mode(VisualScriptInputAction::MODE_RELEASED);
	returning(vs, "undefined_released", undefined);
	returning(vs, "unnamed", make<VisualScriptInputAction>());
	Ref<VisualScriptInputAction> odd = make<VisualScriptInputAction>();
	// For a mode outside the enum the step writes no output, so the function returns nil where the
	// other modes return a bool.
	odd->set_action_mode(VisualScriptInputAction::Mode(9));
	{
		struct G : TestVSGraph<G> {
			using TestVSGraph::TestVSGraph;
		} g(vs, "odd_mode");
		int n = g.add(odd);
		int ret = g.add(make<TestVSReturn>());
		g.seq(g.entry, 0, ret).data(n, 0, ret, 0);
	}
	Node *owner = memnew(Node);
	owner->set_script(vs.get_ref_ptr());
	Node *peer = kx_node("input_peer.kx", R"(extends Node

func pressed():
	return Input.is_action_pressed("jump")
func released():
	return not Input.is_action_pressed("jump")
func just_pressed():
	return Input.is_action_just_pressed("jump")
func just_released():
	return Input.is_action_just_released("jump")
)");
	ASSERT_NE(peer, nullptr);

	ReportCapture capture;
	EXPECT_EQ(call(owner, "unnamed"), Variant(false));
	EXPECT_EQ(call(owner, "undefined_released"), Variant(true));
	EXPECT_EQ(call(owner, "odd_mode"), Variant()); // nothing written, nothing reported
	EXPECT_TRUE(capture.texts(ERR_HANDLER_SCRIPT).empty());

	// Fixed and idle halves of frames, with the space key pressed and released between them.
	enum Op { NOTHING,
		PRESS,
		RELEASE };
	// One moment in the run: which half of a frame it is, both counters, an optional key event,
	// and the results of the four modes after it. An event belongs to the fixed frame and the idle
	// frame current when it arrives, and the "just" modes compare with the counter of the half
	// that asks. Pressed at fixed 5, idle 9: at fixed 6 it is no longer just pressed, yet an idle
	// call still at 9 says it is, until idle reaches 10.
	struct Step {
		bool in_fixed;
		uint64_t fixed, idle;
		Op op;
		bool expected[4];
	} steps[] = {
		{ false, 5, 9, PRESS, { true, false, true, false } },
		{ true, 5, 9, NOTHING, { true, false, true, false } },
		{ true, 6, 9, NOTHING, { true, false, false, false } },
		{ false, 7, 9, NOTHING, { true, false, true, false } },
		{ true, 7, 10, NOTHING, { true, false, false, false } },
		{ false, 8, 10, NOTHING, { true, false, false, false } },
		{ false, 8, 10, RELEASE, { false, true, false, true } },
		{ true, 8, 11, NOTHING, { false, true, false, true } },
		{ false, 9, 11, NOTHING, { false, true, false, false } },
		{ true, 9, 11, PRESS, { true, false, true, false } },
		{ false, 10, 11, NOTHING, { true, false, true, false } },
		{ true, 10, 12, RELEASE, { false, true, false, true } },
	};
	OS_Test *os = test_os();
	for (size_t s = 0; s < sizeof(steps) / sizeof(steps[0]); s++) {
		const Step &step = steps[s];
		SCOPED_TRACE(s);
		// Flag and counters are set before the event is parsed, because the event is tied to the
		// frame they describe.
		os->in_fixed = step.in_fixed;
		os->fixed_frames = step.fixed;
		os->idle_frames = step.idle;
		if (step.op != NOTHING) {
			InputEvent ev = space;
			ev.key.pressed = step.op == PRESS;
			input->parse_input_event(ev);
		}
		for (int m = 0; m < 4; m++) {
			EXPECT_EQ(call(owner, names[m]), Variant(step.expected[m])) << names[m];
			// The first check pins the value and this one the agreement with KX, so a wrong row in
			// the table can be told from a difference between the two languages.
			EXPECT_EQ(call(owner, names[m]), call(peer, names[m])) << names[m];
		}
	}
	EXPECT_TRUE(capture.texts(ERR_HANDLER_SCRIPT).empty());
	memdelete(peer);
	memdelete(owner);
}

/* ---------------------------------------------------------------- a whole program */

namespace {

/* main(): ten prints on one flow, each fed by nodes made from registry paths;
 * custom and sub-call nodes on the flow between them. */
struct ProgramGraph : TestVSGraph<ProgramGraph> {
	using TestVSGraph::TestVSGraph;
	// Id of the node at the end of the flow, or -1 while there is none. flow() links the first
	// node to the entry and later ones to sequence output 0 of this node.
	int last = -1;

	static Ref<VisualScriptNode> node(const char *p_path) {
		Ref<VisualScriptNode> n = VisualScriptLanguage::singleton->create_node_from_name(p_path);
		// An EXPECT, since an ASSERT cannot be used in a function that returns a value. A wrong
		// path is recorded as a failure, with the path in the message, and the null node is still
		// returned.
		EXPECT_TRUE(n.is_valid()) << p_path;
		return n;
	}
	// p_defaults fill the value inputs in order and are used where no data link is made, so
	// "operators/math/add" with { 1, 2 } gives 3 by itself.
	int path(const char *p_path, std::vector<Variant> p_defaults = {}) { return add(node(p_path), p_defaults); }
	/* A node on the flow after the last one. */
	int flow(int p_id) {
		seq(last < 0 ? entry : last, 0, p_id);
		last = p_id;
		return p_id;
	}
	/* print(output p_port of p_from) on the flow. */
	void print(int p_from, int p_port = 0) {
		int p = flow(path("functions/built_in/print"));
		data(p_from, p_port, p, 0);
	}
	/* p_method of the object on output 0 of p_instance, called on the flow,
	 * or pulled as data when the method is const (such a call has no
	 * sequence ports). */
	int call_method(int p_instance, const char *p_method) {
		Ref<VisualScriptNode> c = node("functions/call");
		c->set("function/call_mode", 2);
		c->set("function/base_type", "Node");
		c->set("function/function", p_method);
		int id = add(c);
		// Has to be asked after the method name is set, because the choice of method decides
		// whether the call has sequence ports.
		if (c->has_input_sequence_port())
			flow(id);
		data(p_instance, 0, id, 0);
		return id;
	}
};

// The port functions declare one sequence input and output, two value inputs and one value output.
// _step puts the sum in outputs[0] and returns 0 to leave by the first sequence output. With the
// defaults 20 and 22 it yields 42.
const char *const PROGRAM_CUSTOM_KX = R"(extends VisualScriptCustomNode

func _has_input_sequence_port():
	return true
func _get_output_sequence_port_count():
	return 1
func _get_input_value_port_count():
	return 2
func _get_output_value_port_count():
	return 1
func _step(inputs, outputs, mode, memory):
	outputs[0] = inputs[0] + inputs[1]
	return 0
)";

// The parameters of _subcall become the node's value inputs and its return value the output, so
// the defaults 2 and 3 print as [2, 3].
const char *const PROGRAM_SUB_KX = R"(extends VisualScriptSubCall

func _subcall(a, b):
	return [a, b]
)";

// The same ten prints in the same order as the graph. Where the graph uses a custom or sub-call
// node, plain expressions give the same result. pre is filled in by the test and stands in for the
// preload node.
const char *const PROGRAM_PEER_KX = R"(extends Node

var pre

func main():
	print(get_node("child").get_name())
	print(self == get_node("."))
	print("res://missing.png")
	print(typeof(pre))
	print(not Input.is_action_pressed("jump"))
	print(typeof(get_tree()))
	print(Vector2(3, 4).length())
	print(20 + 22)
	print([2, 3])
	print(1 + 2)
)";

} // namespace

// Builds one large function from registry paths, stores and reloads the script, runs it beside the
// KX peer in a live tree, and compares the printed lines. A second function, never called, carries
// a node of every registered class through the same saving, loading and instancing.
TEST_F(VisualScriptSceneNodesTest, AProgramOfEveryKindLoadsAndPrintsLikeKX) {
	// The action exists but no event is ever sent, so the released check prints True on both
	// sides.
	map->add_action("jump");
	Ref<Script> custom_script = load_kx("program_custom.kx", PROGRAM_CUSTOM_KX);
	Ref<Script> sub_script = load_kx("program_sub.kx", PROGRAM_SUB_KX);
	ASSERT_TRUE(custom_script.is_valid() && sub_script.is_valid());
	Ref<Resource> pre = make<Resource>();
	pre->set_name("pre");
	// Kept so that the sub-call node can be found again in the loaded copy, where it needs its
	// script set once more.
	int sub_id = -1;
	{
		ProgramGraph g(vs, "main");
		Ref<VisualScriptNode> child = ProgramGraph::node("data/scene_node");
		child->set("node_path", NodePath("child"));
		g.print(g.call_method(g.add(child), "get_name"), 1); // output 0 passes the instance on
		int same = g.path("operators/compare/equal");
		// Self against a scene node with its default path ".". Both resolve to the owner, so the
		// comparison prints True.
		g.data(g.path("data/self"), 0, same, 0).data(g.path("data/scene_node"), 0, same, 1);
		g.print(same);
		Ref<VisualScriptNode> res_path = ProgramGraph::node("data/resource_path");
		res_path->set("path", "res://missing.png");
		g.print(g.add(res_path));
		Ref<VisualScriptNode> preload = ProgramGraph::node("data/preload");
		preload->set("resource", pre);
		// The type number is printed instead of the object. Both typeof lines come out as 18,
		// since the preloaded resource and the scene tree are both objects.
		int type_of = g.path("functions/built_in/typeof");
		g.data(g.add(preload), 0, type_of, 0);
		g.print(type_of);
		Ref<VisualScriptNode> action = ProgramGraph::node("data/action");
		action->set("action", "jump");
		action->set("mode", VisualScriptInputAction::MODE_RELEASED);
		g.print(g.add(action));
		int tree_type = g.path("functions/built_in/typeof");
		g.data(g.path("data/scene_tree"), 0, tree_type, 0);
		g.print(tree_type);
		// The path has to match the registered name exactly, spaces included. The defaults 3 and 4
		// make a vector of length 5.
		int vec = g.path("functions/constructors/Vector2 ( x, y) ", { 3.0, 4.0 });
		int length = g.path("functions/by_type/Vector2/length");
		g.data(vec, 0, length, 0);
		g.print(length);
		Ref<VisualScriptNode> custom = ProgramGraph::node("custom/custom_node");
		// The script decides how many ports the node has, so it is attached first. The default
		// values are then fitted to those ports, and only after that can 20 and 22 be given to
		// them.
		custom->set_script(custom_script.get_ref_ptr());
		custom->validate_input_default_values();
		int c = g.flow(g.add(custom, { 20, 22 }));
		g.print(c);
		Ref<VisualScriptNode> sub = ProgramGraph::node("custom/sub_call");
		sub->set_script(sub_script.get_ref_ptr());
		sub->validate_input_default_values();
		int s = g.flow(g.add(sub, { 2, 3 }));
		sub_id = s;
		g.print(s);
		g.print(g.path("operators/math/add", { 1, 2 }));
		g.flow(g.path("flow_control/return"));
	}
	{
		// One node of every registered class, made from its first path: all are
		// stored, loaded and instanced with the script.
		TestVSGraph<ProgramGraph> all(vs, "all_kinds");
		List<String> names;
		VisualScriptLanguage::singleton->get_registered_node_names(&names);
		Set<StringName> classes;
		for (const List<String>::Element *E = names.front(); E; E = E->next()) {
			Ref<VisualScriptNode> n = VisualScriptLanguage::singleton->create_node_from_name(E->get());
			ASSERT_TRUE(n.is_valid());
			// Many paths lead to the same class, for example one for each built-in function, so a
			// class already seen is skipped.
			if (classes.has(n->get_type()))
				continue;
			classes.insert(n->get_type());
			all.add(n);
		}
		// A lower bound, so registering further node classes does not break the test.
		EXPECT_GE(classes.size(), 38);
	}
	ASSERT_EQ(ResourceSaver::save("res://program.tres", vs), OK);
	Ref<VisualScript> loaded = ResourceLoader::load("res://program.tres", "", true);
	ASSERT_TRUE(loaded.is_valid());
	// The custom node's script is stored with it; the sub-call node's is not.
	Ref<VisualScriptNode> loaded_sub = loaded->get_node("main", sub_id);
	ASSERT_TRUE(loaded_sub.is_valid());
	EXPECT_TRUE(loaded_sub->get_script().is_null());
	// Done before the owner gets the script, because the instance is built from the nodes as they
	// are at that moment.
	loaded_sub->set_script(sub_script.get_ref_ptr());

	start_tree();
	Node *owner = memnew(Node);
	Node *child = memnew(Node);
	child->set_name("child");
	owner->add_child(child);
	// The owner has to be in the tree before main runs, or the scene tree step would fail as it
	// does for a node outside it.
	tree->get_root()->add_child(owner);
	owner->set_script(loaded.get_ref_ptr());
	ASSERT_NE(owner->get_script_instance(), nullptr);
	Node *peer = kx_node("program_peer.kx", PROGRAM_PEER_KX);
	ASSERT_NE(peer, nullptr);
	Node *peer_child = memnew(Node);
	peer_child->set_name("child");
	peer->add_child(peer_child);
	tree->get_root()->add_child(peer);
	peer->set("pre", pre);

	const std::vector<std::string> expected = { "child", "True", "res://missing.png", "18", "True", "18", "5", "42", "[2, 3]", "3" };
	std::vector<std::string> visual_lines, kx_lines;
	ReportCapture capture;
	// Keeps the printed lines out of the test's own output. The text caught here is thrown away
	// below; the lines compared are those from PrintCapture.
	testing::internal::CaptureStdout();
	{
		// Each run has its own capture in its own scope, so the first one has ended before the
		// peer prints and the lines do not mix.
		PrintCapture printed;
		call(owner, "main");
		visual_lines = printed.lines;
	}
	{
		PrintCapture printed;
		call(peer, "main");
		kx_lines = printed.lines;
	}
	testing::internal::GetCapturedStdout();
	EXPECT_EQ(visual_lines, expected);
	EXPECT_EQ(visual_lines, kx_lines);
	// The message is evaluated only when the check fails, and then there is at least one error, so
	// index 0 is valid.
	EXPECT_TRUE(capture.texts(ERR_HANDLER_SCRIPT).empty()) << capture.texts(ERR_HANDLER_SCRIPT)[0];

	// Both nodes leave the tree before they are deleted, and their children are freed with them.
	tree->get_root()->remove_child(owner);
	tree->get_root()->remove_child(peer);
	memdelete(owner);
	memdelete(peer);
}
