// The custom and sub-call nodes with their behaviour written in KX: the
// fallbacks, each kind of "_step" answer, pushes that come back with the
// continue mode, yields that resume with their working memory, hostile hook
// answers clamped, and sub-calls that pass their inputs through.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "modules/visual_script/register_types.h"
#include "modules/visual_script/visual_script_nodes.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/object_call.h"
#include "tests/support/props_resource.h"
#include "tests/support/report_capture.h"
#include "tests/support/visual_script_test_nodes.h"

namespace {

template <class T>
Ref<T> make() {
	return Ref<T>(memnew(T));
}

Object *obj_of(const Variant &p_value) {
	return p_value;
}

std::string text(const String &p_str) {
	return p_str.utf8().get_data();
}

/* The custom node of the table: its counts and its answer come from members
 * the test sets before the script instance is made. */
const char *const TABLE_NODE_KX = R"(extends VisualScriptCustomNode

var ins = 2
var outs = 2
var seq_outs = 2
var mem = 3
var kind = "int"
var answer = 0
var state = null
var modes = []

func _get_output_sequence_port_count():
	return seq_outs
func _has_input_sequence_port():
	return true
func _get_input_value_port_count():
	return ins
func _get_output_value_port_count():
	return outs
func _get_working_memory_size():
	return mem
func _get_caption():
	return "Table"
func _get_category():
	return "tests"
func _get_text():
	return kind
func _get_output_sequence_port_text(idx):
	return "out" + str(idx)
func _get_input_value_port_type(idx):
	return TYPE_INT
func _get_input_value_port_name(idx):
	return "in" + str(idx)

func _step(inputs, outputs, mode, memory):
	modes.append(mode)
	if kind == "int":
		outputs[0] = inputs[0]
		outputs[1] = inputs[1]
		return answer
	if kind == "real":
		outputs[0] = inputs[0]
		return 0.0
	if kind == "bool":
		return true
	if kind == "none":
		return
	if kind == "string":
		outputs[0] = "lost"
		return "my own error"
	if kind == "shrink":
		outputs[0] = inputs[0]
		outputs[1] = inputs[1]
		outputs.resize(1)
		return 0
	if kind == "grow":
		outputs[0] = inputs[0]
		outputs.append(99)
		memory.append(98)
		return 0
	if kind == "push":
		if mode == 0:
			memory[2] = inputs[0]
			return 1 | 16777216
		outputs[0] = memory[2] * 10 + mode
		return 0
	if kind == "yield":
		if mode == 0:
			memory[0] = state
			state = null
			memory[1] = inputs[0]
			return 268435456
		outputs[0] = [mode, memory[1]]
		return 0
	if kind == "exit":
		memory[0] = inputs[0] + inputs[1]
		return 134217728
	return "unknown kind"
)";

/* Before the KX language starts, so that its scripts may extend the node kinds. */
void register_custom_node_test_types() {
	register_visual_script_types();
	ObjectTypeDB::register_type<PropsResource>();
}

class VisualScriptCustomNodesTest : public KXSceneTest {
protected:
	Ref<VisualScript> vs;

	void SetUp() override {
		open_scene_project(register_custom_node_test_types);
		register_test_visual_script_nodes();
		vs = make<VisualScript>();
		vs->set_instance_base_type("Node");
	}
	void TearDown() override {
		vs = Ref<VisualScript>();
		unregister_visual_script_types();
		KXSceneTest::TearDown();
	}

	Ref<Script> load_kx(const char *p_file, const char *p_source) {
		tmp.write(std::string("project/") + p_file, p_source);
		return ResourceLoader::load(String("res://") + p_file);
	}

	/* f(a, b): the node on the flow with a and b on its first inputs, port 0
	 * going on to return its output p_result (port 1 leads nowhere). */
	void build_f(const Ref<VisualScriptNode> &p_node, int p_result, int p_inputs = 2) {
		struct G : TestVSGraph<G> {
			using TestVSGraph::TestVSGraph;
		} g(vs, "f", { "a", "b" });
		int n = g.add(p_node);
		int ret = g.add(make<TestVSReturn>());
		g.seq(g.entry, 0, n).seq(n, 0, ret);
		for (int i = 0; i < p_inputs; i++)
			g.data(g.entry, i, n, i);
		if (p_result >= 0)
			g.data(n, p_result, ret, 0);
	}
};

} // namespace

TEST_F(VisualScriptCustomNodesTest, WithoutAScriptTheNodeIsInert) {
	Ref<VisualScriptCustomNode> node = make<VisualScriptCustomNode>();
	EXPECT_EQ(text(node->get_caption()), "CustomNode");
	EXPECT_EQ(text(node->get_category()), "custom");
	EXPECT_EQ(text(node->get_text()), "");
	EXPECT_EQ(node->get_output_sequence_port_count(), 0);
	EXPECT_FALSE(node->has_input_sequence_port());
	EXPECT_EQ(node->get_input_value_port_count(), 0);
	EXPECT_EQ(node->get_output_value_port_count(), 0);

	// The start modes and step bits scripts need, as the class's own constants.
	const std::pair<const char *, int> constants[] = {
		{ "START_MODE_BEGIN_SEQUENCE", 0 }, { "START_MODE_CONTINUE_SEQUENCE", 1 }, { "START_MODE_RESUME_YIELD", 2 },
		{ "STEP_PUSH_STACK_BIT", 1 << 24 }, { "STEP_GO_BACK_BIT", 1 << 25 }, { "STEP_NO_ADVANCE_BIT", 1 << 26 },
		{ "STEP_EXIT_FUNCTION_BIT", 1 << 27 }, { "STEP_YIELD_BIT", 1 << 28 }
	};
	for (const auto &c : constants) {
		bool found = false;
		EXPECT_EQ(ObjectTypeDB::get_integer_constant("VisualScriptCustomNode", c.first, &found), c.second) << c.first;
		EXPECT_TRUE(found) << c.first;
	}

	// Without a script nothing wires to it, so its instance is stepped by hand.
	VisualScriptNodeInstance *instance = node->instance(nullptr);
	ASSERT_NE(instance, nullptr);
	EXPECT_EQ(instance->get_working_memory_size(), 0);
	Variant::CallError ce;
	String error;
	EXPECT_EQ(instance->step(nullptr, nullptr, VisualScriptNodeInstance::START_MODE_BEGIN_SEQUENCE, nullptr, ce, error), 0);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(text(error), "");
	memdelete(instance);
}

TEST_F(VisualScriptCustomNodesTest, HooksDescribeTheNodeAndEachIsLookedUpAlone) {
	Ref<Script> two = load_kx("two_inputs.kx", R"(extends VisualScriptCustomNode

var seen = null

func _get_input_value_port_count():
	return 2
func _get_output_value_port_type(idx):
	return TYPE_STRING
func _step(inputs, outputs, mode, memory):
	seen = inputs
	return 0
)");
	ASSERT_TRUE(two.is_valid());
	Ref<VisualScriptCustomNode> node = make<VisualScriptCustomNode>();
	node->set_script(two.get_ref_ptr());
	EXPECT_EQ(node->get_input_value_port_count(), 2);
	for (int i = 0; i < 2; i++) {
		PropertyInfo port = node->get_input_value_port_info(i);
		EXPECT_EQ(port.type, Variant::NIL);
		EXPECT_EQ(text(port.name), "");
		EXPECT_EQ(port.usage, uint32_t(PROPERTY_USAGE_DEFAULT));
	}
	EXPECT_EQ(node->get_output_value_port_info(0).type, Variant::STRING); // type without a name
	EXPECT_EQ(text(node->get_caption()), "CustomNode");

	// The script is stored with the node.
	List<PropertyInfo> props;
	node->get_property_list(&props);
	bool script_listed = false;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next())
		script_listed = script_listed || E->get().name == "script/script";
	EXPECT_TRUE(script_listed);

	// Its step receives the two input values (no sequence ports: pulled as data).
	struct G : TestVSGraph<G> {
		using TestVSGraph::TestVSGraph;
	} g(vs, "f", { "a", "b" });
	int n = g.add(node);
	int ret = g.add(make<TestVSReturn>());
	g.seq(g.entry, 0, ret).data(g.entry, 0, n, 0).data(g.entry, 1, n, 1);
	// A data node runs only when a value of it is needed: the script sees nothing yet.
	Node *owner = memnew(Node);
	owner->set_script(vs.get_ref_ptr());
	call(owner, "f", { 4, "x" });
	EXPECT_EQ(node->get("seen"), Variant());
	memdelete(owner);
}

TEST_F(VisualScriptCustomNodesTest, StepAnswersTable) {
	Ref<Script> script = load_kx("table_node.kx", TABLE_NODE_KX);
	ASSERT_TRUE(script.is_valid());
	struct Row {
		const char *kind;
		int answer;
		int result_port;
		Variant a, b;
		Variant expected;
		const char *error; // a part of the script error, or null for none
	} rows[] = {
		{ "int", 0, 0, 3, 4, 3, nullptr },
		{ "int", 0, 1, 3, 4, 4, nullptr },
		{ "int", 1, 0, 3, 4, Variant(), nullptr }, // port 1 leads nowhere
		{ "int", 2, 0, 3, 4, Variant(), "Node returned an invalid sequence output: 2" },
		{ "int", 0x800001, 0, 3, 4, Variant(), "Node returned an invalid sequence output: 8388609" },
		{ "real", 0, 0, 5, 0, 5, nullptr },
		{ "bool", 0, 0, 5, 0, Variant(), "Invalid return value from _step(), must be integer (seq out), or string (error)." },
		{ "none", 0, 0, 5, 0, Variant(), "Invalid return value from _step(), must be integer (seq out), or string (error)." },
		{ "string", 0, 0, 5, 0, Variant(), "my own error" },
		{ "shrink", 0, 0, 6, 7, 6, nullptr },
		{ "shrink", 0, 1, 6, 7, Variant(), nullptr }, // left unwritten
		{ "grow", 0, 0, 8, 0, 8, nullptr },
		{ "push", 0, 0, 4, 0, 41, nullptr }, // memory kept, continue mode 1
		{ "exit", 0, -1, 20, 22, 42, nullptr },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(std::string(row.kind) + " " + std::to_string(row.answer) + " port " + std::to_string(row.result_port));
		vs = make<VisualScript>();
		vs->set_instance_base_type("Node");
		Ref<VisualScriptCustomNode> node = make<VisualScriptCustomNode>();
		node->set_script(script.get_ref_ptr());
		node->set("kind", row.kind);
		node->set("answer", row.answer);
		EXPECT_EQ(text(node->get_text()), row.kind);
		build_f(node, row.result_port);
		Node *owner = memnew(Node);
		owner->set_script(vs.get_ref_ptr());
		ReportCapture capture;
		EXPECT_EQ(call(owner, "f", { row.a, row.b }), row.expected);
		std::vector<std::string> errors = capture.texts(ERR_HANDLER_SCRIPT);
		if (row.error) {
			ASSERT_EQ(errors.size(), 1u);
			EXPECT_NE(errors[0].find(row.error), std::string::npos) << errors[0];
		} else {
			EXPECT_TRUE(errors.empty()) << errors[0];
		}
		if (std::string(row.kind) == "push") {
			Array modes = node->get("modes");
			ASSERT_EQ(modes.size(), 2);
			EXPECT_EQ(int(modes[0]), VisualScriptNodeInstance::START_MODE_BEGIN_SEQUENCE);
			EXPECT_EQ(int(modes[1]), VisualScriptNodeInstance::START_MODE_CONTINUE_SEQUENCE);
		}
		memdelete(owner);
	}
}

TEST_F(VisualScriptCustomNodesTest, AYieldResumesWithItsWorkingMemory) {
	Ref<Script> script = load_kx("yield_node.kx", TABLE_NODE_KX);
	ASSERT_TRUE(script.is_valid());
	Ref<VisualScriptCustomNode> node = make<VisualScriptCustomNode>();
	node->set_script(script.get_ref_ptr());
	node->set("kind", "yield");
	node->set("state", Ref<VisualScriptFunctionState>(memnew(VisualScriptFunctionState)));
	build_f(node, 0);
	Node *owner = memnew(Node);
	owner->set_script(vs.get_ref_ptr());
	ReportCapture capture;
	Variant state = call(owner, "f", { "kept", 0 });
	ASSERT_NE(obj_of(state), nullptr);
	EXPECT_TRUE(bool(call(obj_of(state), "is_valid")));
	Variant resumed = call(obj_of(state), "resume");
	ASSERT_EQ(resumed.get_type(), Variant::ARRAY);
	Array pair = resumed;
	EXPECT_EQ(int(pair[0]), VisualScriptNodeInstance::START_MODE_RESUME_YIELD);
	EXPECT_EQ(pair[1], Variant("kept"));
	EXPECT_TRUE(capture.texts(ERR_HANDLER_SCRIPT).empty());
	memdelete(owner);
}

TEST_F(VisualScriptCustomNodesTest, AYieldOutlivedByItsStateStepsNoFreedNode) {
	Ref<Script> script = load_kx("yield_free.kx", TABLE_NODE_KX);
	ASSERT_TRUE(script.is_valid());
	Variant state;
	{
		Ref<VisualScriptCustomNode> node = make<VisualScriptCustomNode>();
		node->set_script(script.get_ref_ptr());
		node->set("kind", "yield");
		node->set("state", Ref<VisualScriptFunctionState>(memnew(VisualScriptFunctionState)));
		build_f(node, 0); // the node hands its state over: the suspended call alone holds it
	}
	Node *owner = memnew(Node);
	owner->set_script(vs.get_ref_ptr());
	vs = Ref<VisualScript>();
	ReportCapture capture;
	state = call(owner, "f", { 1, 2 });
	ASSERT_NE(obj_of(state), nullptr);
	memdelete(owner); // the script instance, the script and the node go
	EXPECT_TRUE(capture.texts(ERR_HANDLER_SCRIPT).empty());
	// Refused before any step: a step would reach the freed node.
	EXPECT_EQ(call(obj_of(state), "resume"), Variant());
	ASSERT_FALSE(capture.empty());
	EXPECT_EQ(capture.last().error, "Cannot resume: the object or the script of this function is gone.");
}

TEST_F(VisualScriptCustomNodesTest, HostileCountsAreClamped) {
	Ref<Script> script = load_kx("hostile.kx", TABLE_NODE_KX);
	ASSERT_TRUE(script.is_valid());
	struct Row {
		Variant count;
		int clamped;
	} rows[] = { { -5, 0 }, { 1000000000, 256 }, { 2147483647, 256 }, { 256, 256 }, { "12", 12 }, { Variant(), 0 } };
	for (const Row &row : rows) {
		SCOPED_TRACE(text(String(row.count)));
		ReportCapture capture; // the core reports the defaults a hostile count leaves out
		vs = make<VisualScript>();
		vs->set_instance_base_type("Node");
		Ref<VisualScriptCustomNode> node = make<VisualScriptCustomNode>();
		node->set_script(script.get_ref_ptr());
		node->set("ins", row.count);
		node->set("outs", row.count);
		node->set("seq_outs", row.count);
		node->set("mem", row.count);
		EXPECT_EQ(node->get_input_value_port_count(), row.clamped);
		EXPECT_EQ(node->get_output_value_port_count(), row.clamped);
		EXPECT_EQ(node->get_output_sequence_port_count(), row.clamped);
		EXPECT_EQ(node->get_script_working_memory_size(), row.clamped);
		build_f(node, -1, 0);
		Node *owner = memnew(Node);
		owner->set_script(vs.get_ref_ptr());
		ASSERT_NE(owner->get_script_instance(), nullptr);
		node->set("kind", "grow");
		call(owner, "f", { 1, 2 });
		memdelete(owner);
	}
	// A port type outside the value types reads as NIL.
	Ref<Script> odd = load_kx("odd_type.kx", R"(extends VisualScriptCustomNode

func _get_input_value_port_count():
	return 1
func _get_input_value_port_type(idx):
	return 4000
)");
	Ref<VisualScriptCustomNode> node = make<VisualScriptCustomNode>();
	node->set_script(odd.get_ref_ptr());
	EXPECT_EQ(node->get_input_value_port_info(0).type, Variant::NIL);
}

/* A node whose port-count hook, once armed, changes the script holding it
 * by the KX call in "edit" (on "vs", the node's visual script). */
const char *const EDITING_NODE_KX = R"(extends VisualScriptCustomNode

var edit = ""
var armed = false

func _get_output_sequence_port_count():
	if armed:
		armed = false
		var vs = get_visual_script()
		if edit == "clear":
			vs.set("data", {})
		elif edit == "remove_function":
			vs.remove_function("f")
		elif edit == "remove_node":
			vs.remove_node("f", 1)
		elif edit == "entry_arguments":
			vs.get_node("f", 2).set("argument_count", 4)
	return 1
func _has_input_sequence_port():
	return true
func _step(inputs, outputs, mode, memory):
	return 0
)";

TEST_F(VisualScriptCustomNodesTest, AHookThatChangesTheScriptChangesNothingUnderItsWalk) {
	// Instancing asks each node for its ports while it walks the functions and
	// their nodes; pruning links after a node's ports changed asks the node
	// while it holds the function. Both walks hear the hook's edit out.
	Ref<Script> script = load_kx("editing.kx", EDITING_NODE_KX);
	ASSERT_TRUE(script.is_valid());
	struct Row {
		const char *edit;
		bool by_instancing;
		const char *report; // the edit's refusal, or none
		bool f_stays;
	} rows[] = {
		{ "clear", true, "Condition ' instances.size() ' is true.", true },
		{ "remove_function", true, "Condition ' instances.size() ' is true.", true },
		{ "remove_node", true, "Condition ' instances.size() ' is true.", true },
		{ "remove_function", false, nullptr, false },
		{ "remove_node", false, nullptr, true },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(std::string(row.edit) + (row.by_instancing ? " by instancing" : " by ports changed"));
		vs = make<VisualScript>();
		vs->set_instance_base_type("Node");
		Ref<VisualScriptCustomNode> node = make<VisualScriptCustomNode>();
		node->set_script(script.get_ref_ptr());
		node->set("edit", row.edit);
		build_f(node, -1, 0);
		ReportCapture capture;
		node->set("armed", true);
		Node *owner = memnew(Node);
		if (row.by_instancing)
			owner->set_script(vs.get_ref_ptr());
		else
			node->emit_signal("ports_changed");
		EXPECT_FALSE(bool(node->get("armed")));
		std::vector<std::string> texts = capture.texts();
		if (row.report) {
			ASSERT_FALSE(texts.empty());
			EXPECT_EQ(texts[0], row.report);
		} else {
			EXPECT_TRUE(texts.empty()) << texts[0];
		}
		EXPECT_EQ(vs->has_function("f"), row.f_stays);
		if (row.by_instancing) {
			const VisualScriptInstance *instance = static_cast<VisualScriptInstance *>(owner->get_script_instance());
			ASSERT_NE(instance, nullptr);
			EXPECT_NE(instance->get_function_record("f"), nullptr);
		}
		memdelete(owner);
	}
}

TEST_F(VisualScriptCustomNodesTest, AHookThatChangesTheEntryWhileItIsWiredLeavesTheFunctionOut) {
	// The node (1) is wired before the entry (2), whose arguments it changes
	// from none to four: the count the call checks and the count the entry
	// copies would differ.
	Ref<Script> script = load_kx("editing_entry.kx", EDITING_NODE_KX);
	ASSERT_TRUE(script.is_valid());
	Ref<VisualScriptCustomNode> node = make<VisualScriptCustomNode>();
	node->set_script(script.get_ref_ptr());
	node->set("edit", "entry_arguments");
	vs->add_function("f");
	vs->add_node("f", 1, node);
	vs->add_node("f", 2, make<VisualScriptFunction>());
	vs->add_node("f", 3, make<TestVSReturn>());
	vs->sequence_connect("f", 2, 0, 3);
	vs->data_connect("f", 2, 3, 3, 0);
	node->set("armed", true);
	ReportCapture capture;
	Node *owner = memnew(Node);
	owner->set_script(vs.get_ref_ptr());
	EXPECT_FALSE(bool(node->get("armed")));
	const VisualScriptInstance *instance = static_cast<VisualScriptInstance *>(owner->get_script_instance());
	ASSERT_NE(instance, nullptr);
	EXPECT_EQ(instance->get_function_record("f"), nullptr);
	std::vector<std::string> texts = capture.texts();
	ASSERT_EQ(texts.size(), 1u);
	EXPECT_EQ(texts[0], "Condition ' !entry || entry->output_port_count != function.argument_count ' is true. Continuing..:");
	EXPECT_EQ(call(owner, "f"), Variant());
	EXPECT_EQ(call(owner, "f", { 1, 2, 3, 4 }), Variant());
	memdelete(owner);
}

/* A node that holds its visual script ("vs") and, as it is freed, changes
 * it by the KX call in "edit". */
const char *const DELETION_EDITING_NODE_KX = R"(extends VisualScriptCustomNode

var vs = null
var edit = ""

func _notification(what):
	if what != NOTIFICATION_PREDELETE or vs == null:
		return
	var script = vs
	vs = null
	if edit == "remove_function":
		script.remove_function("b")
	elif edit == "clear":
		script.set("data", {})
	elif edit == "add":
		script.add_function("c")
)";

TEST_F(VisualScriptCustomNodesTest, ANodeWhoseDeletionEditsTheScriptGoesOnceItsFunctionIsOut) {
	Ref<Script> script = load_kx("deletion_editing.kx", DELETION_EDITING_NODE_KX);
	ASSERT_TRUE(script.is_valid());
	struct Row {
		bool by_data; // else by remove_function("f")
		const char *edit;
		std::vector<const char *> left;
	} rows[] = {
		{ false, "remove_function", {} },
		{ false, "clear", {} },
		{ false, "add", { "b", "c" } },
		{ true, "clear", { "b" } },
		{ true, "add", { "b" } },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(std::string(row.edit) + (row.by_data ? " by data" : " by remove_function"));
		vs = make<VisualScript>();
		{
			Ref<VisualScriptCustomNode> node = make<VisualScriptCustomNode>();
			node->set_script(script.get_ref_ptr());
			node->set("vs", vs);
			node->set("edit", row.edit);
			build_f(node, -1, 0);
		}
		vs->add_function("b");
		if (row.by_data) {
			// What a stored script of one function "b" holds.
			Array functions;
			Dictionary b;
			b["name"] = "b";
			functions.push_back(b);
			Dictionary data;
			data["functions"] = functions;
			vs->set("data", data);
		} else {
			vs->remove_function("f");
		}
		List<StringName> left;
		vs->get_function_list(&left);
		std::vector<std::string> names;
		for (const List<StringName>::Element *E = left.front(); E; E = E->next())
			names.push_back(text(E->get()));
		EXPECT_EQ(names, std::vector<std::string>(row.left.begin(), row.left.end()));
	}
}

/* ---------------------------------------------------------------- sub-call */

TEST_F(VisualScriptCustomNodesTest, SubCallPassesItsInputsAndTheFlowGoesOn) {
	Ref<VisualScriptSubCall> node = make<VisualScriptSubCall>();
	EXPECT_EQ(node->get_input_value_port_count(), 0);
	EXPECT_EQ(node->get_output_value_port_count(), 1);
	EXPECT_EQ(node->get_output_value_port_info(0).type, Variant::NIL);
	EXPECT_EQ(text(node->get_text()), "");
	EXPECT_EQ(text(node->get_caption()), "SubCall");
	EXPECT_EQ(text(node->get_category()), "custom");
	{
		// Without a script every step fails with the untranslated text.
		build_f(node, 0, 0);
		Node *owner = memnew(Node);
		owner->set_script(vs.get_ref_ptr());
		ReportCapture capture;
		EXPECT_EQ(call(owner, "f", { 1, 2 }), Variant());
		std::vector<std::string> errors = capture.texts(ERR_HANDLER_SCRIPT);
		ASSERT_EQ(errors.size(), 1u);
		EXPECT_NE(errors[0].find("Node requires a script with a _subcall(<args>) method to work."), std::string::npos) << errors[0];
		memdelete(owner);
	}

	Ref<Script> sub = load_kx("sub.kx", R"(extends VisualScriptSubCall

func _subcall(first, second):
	return [first, second]
)");
	ASSERT_TRUE(sub.is_valid());
	node = make<VisualScriptSubCall>();
	node->set_script(sub.get_ref_ptr());
	ASSERT_EQ(node->get_input_value_port_count(), 2);
	// KX describes its arguments without names or types, and its result as
	// "Variant": the ports take the description unchanged.
	for (int i = 0; i < 2; i++) {
		EXPECT_EQ(text(node->get_input_value_port_info(i).name), "");
		EXPECT_EQ(node->get_input_value_port_info(i).type, Variant::NIL);
	}
	EXPECT_EQ(text(node->get_output_value_port_info(0).name), "Variant");
	EXPECT_EQ(text(node->get_text()), "sub.kx");
	sub->set_name("Named");
	EXPECT_EQ(text(node->get_text()), "Named");
	sub->set_name("");

	// The script is not stored with the node.
	List<PropertyInfo> props;
	node->get_property_list(&props);
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next())
		EXPECT_NE(text(E->get().name), "script/script");

	vs = make<VisualScript>();
	vs->set_instance_base_type("Node");
	build_f(node, 0);
	Node *owner = memnew(Node);
	owner->set_script(vs.get_ref_ptr());
	ReportCapture capture;
	Array both;
	both.push_back(Variant());
	both.push_back("b");
	EXPECT_EQ(call(owner, "f", { Variant(), "b" }), Variant(both)); // NIL passed in its place

	// A later script whose _subcall takes three: the call fails, NIL, and the flow goes on.
	Ref<Script> three = load_kx("sub3.kx", R"(extends VisualScriptSubCall

func _subcall(a, b, c):
	return 1
)");
	node->set_script(three.get_ref_ptr());
	EXPECT_EQ(call(owner, "f", { 1, 2 }), Variant());
	EXPECT_TRUE(capture.texts(ERR_HANDLER_SCRIPT).empty());
	memdelete(owner);
}

/* ---------------------------------------------------------------- trust by source */

TEST_F(VisualScriptCustomNodesTest, ACustomNodeFromOutsideTheProjectGetsNoScript) {
	ASSERT_TRUE(load_kx("trusted.kx", TABLE_NODE_KX).is_valid());
	const char *file = "[kx_resource type=\"PropsResource\" load_steps=3 format=1]\n\n"
	                   "[ext_resource path=\"res://trusted.kx\" type=\"Script\" id=1]\n\n"
	                   "[sub_resource type=\"VisualScriptCustomNode\" id=1]\n\nscript/script = ExtResource( 1 )\n\n"
	                   "[resource]\n\nv = SubResource( 1 )\n";
	tmp.write("project/inside.tres", file);
	tmp.make_dir("user");
	DataDirOverride data_dir(tmp.str("user"));
	tmp.write("user/outside.tres", file);

	// From the project the stored script comes with the node and answers its hooks.
	Error err = ERR_BUG;
	RES inside = ResourceLoader::load("res://inside.tres", "", true, &err);
	ASSERT_EQ(err, OK);
	Ref<VisualScriptCustomNode> trusted = Ref<PropsResource>(inside)->value("v");
	ASSERT_TRUE(trusted.is_valid());
	EXPECT_EQ(text(trusted->get_caption()), "Table");

	// From user:// the file is refused whole: it would make a script class.
	ReportCapture capture;
	RES outside = ResourceLoader::load("user://outside.tres", "", true, &err);
	EXPECT_TRUE(outside.is_null());
	EXPECT_NE(err, OK);
}
