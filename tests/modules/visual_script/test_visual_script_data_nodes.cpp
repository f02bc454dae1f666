// The data nodes of visual scripts: operators, the constant kinds, engine
// singletons, local variables, index get and set, construction and
// deconstruction of values, comments. Their descriptions as tables; their
// evaluation through the interpreter from the stored form, with KXScript as
// the reference for the operators; and the refusals of values outside their
// tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/global_constants.h"
#include "core/globals.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/resource.h"
#include "modules/visual_script/register_types.h"
#include "modules/visual_script/visual_script_flow_control.h"
#include "modules/visual_script/visual_script_nodes.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/report_capture.h"
#include "tests/support/visual_script_test_nodes.h"

namespace {

// Each test builds visual script nodes in memory and compares what they describe and compute with
// hand-written tables or with the engine's own value functions. Nodes are driven in two ways:
// step_node runs one node's instance with no script around it, while Graph adds functions to the
// fixture's shared script, stored_owner saves and reloads that script onto a Node, and vs_call
// runs a function by name. A graph must be complete before stored_owner is called, because the
// Node runs the reloaded copy and not the script in memory. Refusals and failures are read from a
// ReportCapture, which has to exist before the call it observes.
template <class T>
Ref<T> make() {
	return Ref<T>(memnew(T));
}

// Connected to a node's "ports_changed" signal, this counts how often the node announces a change.
// It is a plain Object without reference counting, so each test frees its counter with memdelete.
class DataNodesNoticeCounter : public Object {
	OBJ_TYPE(DataNodesNoticeCounter, Object);

public:
	int hits = 0;
	void _hit() { hits++; }
	// The connections name their target by the string "_hit", so the method has to be bound under
	// exactly that name.
	static void _bind_methods() { ObjectTypeDB::bind_method("_hit", &DataNodesNoticeCounter::_hit); }
};

/* A function of a script: an entry node with arguments and a returning node
 * whose value input is wired to a chosen output. */
struct Graph : TestVSGraph<Graph> {
	using TestVSGraph::TestVSGraph;
	/* A return node after p_from's sequence port, giving p_value_node's output. */
	int ret(int p_from, int p_value_node, int p_value_port = 0) {
		Ref<VisualScriptReturn> r = make<VisualScriptReturn>();
		// The value input is switched on before the wiring, since the data connection below ends
		// at input 0 of this node.
		r->set_enable_return_value(true);
		int id = add(r);
		// Only the sequence link decides when the return runs. The value node may stand outside
		// the sequence, as an operator or constant does, and is then evaluated because the return
		// asks for its output.
		vs->sequence_connect(name, p_from, 0, id);
		vs->data_connect(name, p_value_node, p_value_port, id, 0);
		return id;
	}
};

// The arguments are taken by value, so the pointers handed to call refer to copies that live until
// it returns. The call error is dropped here; callers notice a failed function through
// script_error or through the value returned.
Variant vs_call(Object *p_obj, const char *p_method, std::vector<Variant> p_args = {}) {
	std::vector<const Variant *> ptrs;
	for (const Variant &v : p_args)
		ptrs.push_back(&v);
	Variant::CallError ce;
	return p_obj->call(p_method, ptrs.data(), int(ptrs.size()), ce);
}

/* The text of the last script error, empty when none was reported. */
std::string script_error(const ReportCapture &p_capture) {
	std::string text;
	for (const Report &r : p_capture.reports) {
		if (r.type == ERR_HANDLER_SCRIPT)
			text = r.error;
	}
	return text;
}

// Counts plain errors alone. Script errors, which script_error reads, and reports of other kinds
// leave the number unchanged.
int error_count(const ReportCapture &p_capture) {
	int n = 0;
	for (const Report &r : p_capture.reports)
		n += r.type == ERR_HANDLER_ERROR ? 1 : 0;
	return n;
}

/* One step of a node's own instance, outside any script. */
struct Stepped {
	std::vector<Variant> outputs;
	Variant::CallError error;
	String error_text;
	int result = 0;
};

// Runs one step on a new instance and returns outputs, error and result together. Because each
// call makes its own instance, a property changed on the node between two calls is seen by the
// second one.
Stepped step_node(Ref<VisualScriptNode> p_node, std::vector<Variant> p_inputs, Variant p_memory = Variant()) {
	VisualScriptNodeInstance *inst = p_node->instance(nullptr);
	Stepped s;
	// Sizes the inputs to the node's ports: missing ones become Nil and surplus ones are dropped,
	// so callers may pass an empty list for nodes without inputs.
	p_inputs.resize(p_node->get_input_value_port_count());
	s.outputs.resize(p_node->get_output_value_port_count());
	// The pointers are collected after both vectors have their final size, since a later resize
	// could move the elements and leave the pointers dangling.
	std::vector<const Variant *> in;
	std::vector<Variant *> out;
	for (Variant &v : p_inputs)
		in.push_back(&v);
	for (Variant &v : s.outputs)
		out.push_back(&v);
	// One slot more than the node asks for, so data() points at a real element even when the node
	// needs no memory. Every slot starts as p_memory, which lets a test preset what a local
	// variable holds.
	std::vector<Variant> memory(inst->get_working_memory_size() + 1, p_memory);
	// Success is set beforehand, so a step that never touches the error reads as CALL_OK.
	s.error.error = Variant::CallError::CALL_OK;
	s.result = inst->step(in.data(), out.data(), VisualScriptNodeInstance::START_MODE_BEGIN_SEQUENCE, memory.data(), s.error, s.error_text);
	// The caller of instance owns the result. The outputs were written into the vector in s, so
	// they outlive it.
	memdelete(inst);
	return s;
}

// Builds a separate Array element by element, so a test can spoil the copy while the original
// stays intact as the reference.
Array copy_of(const Array &p_array) {
	Array out;
	for (int i = 0; i < p_array.size(); i++)
		out.push_back(p_array[i]);
	return out;
}

// Puts the type name before the text, so a failure message tells an int from a float that prints
// alike.
std::string str(const Variant &p_value) {
	return utf8_text(Variant::get_type_name(p_value.get_type())) + " " + utf8_text(p_value);
}

// The expected enum hint for a property that holds a type. The position of a name is the stored
// value, so the order has to match Variant::Type: p_first stands at 0 for Nil, "bool" at 1, and
// "ColorArray" at 28, which makes 29 the first value outside the table.
String type_names(const char *p_first) {
	return String(p_first) + ",bool,int,float,String,Vector2,Rect2,Vector3,Matrix32,Plane,Quat,AABB,Matrix3,Transform,Color,Image,NodePath,RID,Object,InputEvent,Dictionary,Array,RawArray,IntArray,RealArray,StringArray,Vector2Array,Vector3Array,ColorArray";
}

// Looks a property up in the list the object reports at this moment, so hints and usages that
// depend on other properties are current. A name that isn't listed gives a Nil entry called
// "<absent>" instead of stopping the test.
PropertyInfo find_property(Object *p_obj, const char *p_name) {
	List<PropertyInfo> props;
	p_obj->get_property_list(&props);
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		if (E->get().name == p_name)
			return E->get();
	}
	return PropertyInfo(Variant::NIL, "<absent>");
}

// Holds the one script that all graphs of a test add their functions to, and sets up the types
// those graphs need.
class VisualScriptDataNodesTest : public KXSceneTest {
protected:
	Ref<VisualScript> vs;

	void SetUp() override {
		open_scene_project();
		ObjectTypeDB::register_type<DataNodesNoticeCounter>();
		register_visual_script_types();
		register_test_visual_script_nodes();
		vs = make<VisualScript>();
		// The base type matches the plain Node that stored_owner attaches the script to.
		vs->set_instance_base_type("Node");
	}
	void TearDown() override {
		// The script and its nodes are released while their types are still registered; the base
		// fixture is torn down after that.
		vs = Ref<VisualScript>();
		unregister_visual_script_types();
		KXSceneTest::TearDown();
	}

	/* The script saved as a text resource, loaded back and set on a node. */
	Node *stored_owner(const char *p_file = "res://data.tres") {
		// EXPECT is used here and not ASSERT, because a fatal assertion returns without a value
		// and this method has to return a Node.
		EXPECT_EQ(ResourceSaver::save(p_file, vs), OK);
		// The last argument bypasses the resource cache, so the object that runs was really read
		// from the file and is not vs itself.
		Ref<VisualScript> loaded = ResourceLoader::load(p_file, "", true);
		EXPECT_TRUE(loaded.is_valid());
		// The caller owns this Node and frees it with memdelete. If loading failed it is still
		// returned, without a script, and the failed expectation above marks the test.
		Node *owner = memnew(Node);
		if (loaded.is_valid())
			owner->set_script(loaded.get_ref_ptr());
		return owner;
	}
	// Gives a Node running KXScript source, or null when the script doesn't load. The caller frees
	// the Node. The file name is fixed, so a second call within one test would overwrite the first
	// source.
	Node *load_kx_node(const std::string &p_source) {
		tmp.write("project/peer.kx", p_source.c_str());
		Ref<Script> script = ResourceLoader::load("res://peer.kx");
		if (script.is_null())
			return nullptr;
		Node *node = memnew(Node);
		node->set_script(script.get_ref_ptr());
		return node;
	}
};

// Leaving out p_typed gives Nil, which the type hint lists as "Any": the operator then accepts
// whatever the evaluator can handle.
Ref<VisualScriptOperator> operator_node(Variant::Operator p_op, Variant::Type p_typed = Variant::NIL) {
	Ref<VisualScriptOperator> n = make<VisualScriptOperator>();
	n->set_operator(p_op);
	n->set_typed(p_typed);
	return n;
}

} // namespace

/* ---------------------------------------------------------------- operators */

TEST_F(VisualScriptDataNodesTest, OperatorDescriptionTable) {
	// N stands for the node's typed value.
	const Variant::Type N = Variant::VARIANT_MAX;
	// Rows are indexed by Variant::Operator, so their order is part of the test: "Add" in row 6
	// must be OP_ADD. The captions joined in this order also form the expected enum hint further
	// down. N is VARIANT_MAX because no real type, Nil included, can be mistaken for it.
	struct Row {
		const char *caption;
		const wchar_t *text;
		int inputs;
		Variant::Type in, out;
	} rows[Variant::OP_MAX] = {
		{ "Equal", L"A = B", 2, N, Variant::BOOL },
		{ "NotEqual", L"A \u2260 B", 2, N, Variant::BOOL },
		{ "Less", L"A < B", 2, N, Variant::BOOL },
		{ "LessEqual", L"A \u2264 B", 2, N, Variant::BOOL },
		{ "Greater", L"A > B", 2, N, Variant::BOOL },
		{ "GreaterEq", L"A \u2265 B", 2, N, Variant::BOOL },
		{ "Add", L"A + B", 2, N, N },
		{ "Subtract", L"A - B", 2, N, N },
		{ "Multiply", L"A x B", 2, N, N },
		{ "Divide", L"A \u00f7 B", 2, N, N },
		{ "Negate", L"\u00ac A", 1, N, N },
		{ "Positive", L"+ A", 1, N, N },
		{ "Remainder", L"A mod B", 2, Variant::INT, Variant::INT },
		{ "Concat", L"A .. B", 2, Variant::STRING, Variant::STRING },
		{ "ShiftLeft", L"A << B", 2, Variant::INT, Variant::INT },
		{ "ShiftRight", L"A >> B", 2, Variant::INT, Variant::INT },
		{ "BitAnd", L"A & B", 2, Variant::INT, Variant::INT },
		{ "BitOr", L"A | B", 2, Variant::INT, Variant::INT },
		{ "BitXor", L"A ^ B", 2, Variant::INT, Variant::INT },
		{ "BitNeg", L"~A", 1, Variant::INT, Variant::INT },
		{ "And", L"A and B", 2, Variant::BOOL, Variant::BOOL },
		{ "Or", L"A or B", 2, Variant::BOOL, Variant::BOOL },
		{ "Xor", L"A xor B", 2, Variant::BOOL, Variant::BOOL },
		{ "Not", L"not A", 1, Variant::BOOL, Variant::BOOL },
		{ "In", L"A in B", 2, N, Variant::BOOL },
	};
	// Nil is the untyped case; the other three show which ports follow the typed value and which
	// keep a fixed type.
	const Variant::Type typeds[] = { Variant::NIL, Variant::INT, Variant::STRING, Variant::BOOL };
	for (int op = 0; op < Variant::OP_MAX; op++) {
		for (Variant::Type typed : typeds) {
			SCOPED_TRACE(std::string(rows[op].caption) + " typed " + std::to_string(typed));
			Ref<VisualScriptOperator> n = operator_node(Variant::Operator(op), typed);
			const Row &row = rows[op];
			EXPECT_EQ(n->get_caption(), String(row.caption));
			EXPECT_EQ(n->get_text(), String(row.text));
			EXPECT_EQ(n->get_category(), String("operators"));
			EXPECT_EQ(n->get_output_sequence_port_count(), 0);
			EXPECT_FALSE(n->has_input_sequence_port());
			// A fatal check, because the loop below asks for each of these inputs by index.
			ASSERT_EQ(n->get_input_value_port_count(), row.inputs);
			ASSERT_EQ(n->get_output_value_port_count(), 1);
			// Resolves the N entries. "Less" typed String expects String inputs and a bool output,
			// "Add" typed int expects int throughout, and "ShiftLeft" typed String still expects
			// int on every port.
			Variant::Type in = row.in == N ? typed : row.in;
			Variant::Type out = row.out == N ? typed : row.out;
			const char *names[] = { "A", "B" };
			for (int i = 0; i < row.inputs; i++) {
				PropertyInfo p = n->get_input_value_port_info(i);
				EXPECT_EQ(p.name, String(names[i]));
				EXPECT_EQ(p.type, in);
				EXPECT_EQ(p.hint, PROPERTY_HINT_NONE);
				EXPECT_EQ(p.usage, uint32_t(PROPERTY_USAGE_DEFAULT));
			}
			PropertyInfo o = n->get_output_value_port_info(0);
			EXPECT_EQ(o.name, String());
			EXPECT_EQ(o.type, out);
		}
	}

	// A new node; the stored properties and their hints.
	Ref<VisualScriptOperator> fresh = make<VisualScriptOperator>();
	EXPECT_EQ(fresh->get_operator(), Variant::OP_ADD);
	EXPECT_EQ(fresh->get_typed(), Variant::NIL);
	PropertyInfo op_prop = find_property(fresh.ptr(), "operator_value/type");
	EXPECT_EQ(op_prop.hint, PROPERTY_HINT_ENUM);
	String captions;
	// The hint is rebuilt from the table, with a comma before every caption but the first. An enum
	// property stores the position, so a swapped pair would change the meaning of saved numbers.
	for (const Row &r : rows)
		captions += String(captions.empty() ? "" : ",") + r.caption;
	EXPECT_EQ(op_prop.hint_string, captions);
	PropertyInfo typed_prop = find_property(fresh.ptr(), "typed_value/typed");
	EXPECT_EQ(typed_prop.hint_string, type_names("Any"));

	// Notices only on a change.
	DataNodesNoticeCounter *counter = memnew(DataNodesNoticeCounter);
	fresh->connect("ports_changed", counter, "_hit");
	// Both setters get the values the node already has, ADD and Nil, so nothing may be announced.
	fresh->set_operator(Variant::OP_ADD);
	fresh->set_typed(Variant::NIL);
	EXPECT_EQ(counter->hits, 0);
	fresh->set_operator(Variant::OP_NOT);
	fresh->set_typed(Variant::INT);
	fresh->set_typed(Variant::INT);
	// Two notices from three calls: one for the operator, one for the type, and none for the
	// repeated int.
	EXPECT_EQ(counter->hits, 2);
	memdelete(counter);
}

TEST_F(VisualScriptDataNodesTest, OperatorRefusesValuesOutsideItsTables) {
	// Neither Subtract nor float is what a new node holds, so a refusal that reset the node to its
	// defaults would show up in the checks below.
	Ref<VisualScriptOperator> n = operator_node(Variant::OP_SUBTRACT, Variant::REAL);
	DataNodesNoticeCounter *counter = memnew(DataNodesNoticeCounter);
	n->connect("ports_changed", counter, "_hit");
	{
		// The capture has its own block, so that it counts the five refusals and nothing after
		// them.
		ReportCapture capture;
		// The table has 25 operators numbered 0 to 24, so 25 is the first value past the end; for
		// types it is 29. The calls through set take the property path, which has to be refused
		// just like the setters.
		n->set_operator(Variant::Operator(25));
		n->set_operator(Variant::Operator(-1));
		n->set("operator_value/type", 1000);
		n->set_typed(Variant::Type(29));
		n->set("typed_value/typed", -3);
		EXPECT_EQ(error_count(capture), 5);
	}
	// A refused value has to leave no trace: no notice, and the operator, type and caption as
	// before.
	EXPECT_EQ(counter->hits, 0);
	EXPECT_EQ(n->get_operator(), Variant::OP_SUBTRACT);
	EXPECT_EQ(n->get_typed(), Variant::REAL);
	EXPECT_EQ(n->get_caption(), String("Subtract"));
	memdelete(counter);

	// Port queries past the inputs: the empty description with a report.
	struct {
		Variant::Operator op;
		int idx;
	} queries[] = { { Variant::OP_ADD, 2 }, { Variant::OP_NOT, 1 }, { Variant::OP_ADD, -1 } };
	// The index is judged against the inputs of the operator at hand. Index 1 is valid for Add but
	// already past the end for Not, which has a single input. A new capture for each query keeps
	// the expected count at one.
	for (const auto &q : queries) {
		ReportCapture capture;
		PropertyInfo p = operator_node(q.op)->get_input_value_port_info(q.idx);
		EXPECT_EQ(p.name, String());
		EXPECT_EQ(p.type, Variant::NIL);
		EXPECT_EQ(error_count(capture), 1);
	}
}

// Puts one function per operator into a single visual script and a function of the same name into
// a KXScript file. Each pair is called with every combination of the seven values, 49 per
// operator. Variant::evaluate decides what the graph has to return or report, and KXScript is then
// held against that result.
TEST_F(VisualScriptDataNodesTest, OperatorsAgreeWithKXScriptThroughStoredGraphs) {
	// KX spells each operator it has; Concat and Xor have no KX form and are
	// compared with the value evaluator directly.
	struct Op {
		Variant::Operator op;
		const char *kx;
	} ops[] = {
		{ Variant::OP_EQUAL, "a == b" },
		{ Variant::OP_NOT_EQUAL, "a != b" },
		{ Variant::OP_LESS, "a < b" },
		{ Variant::OP_LESS_EQUAL, "a <= b" },
		{ Variant::OP_GREATER, "a > b" },
		{ Variant::OP_GREATER_EQUAL, "a >= b" },
		{ Variant::OP_ADD, "a + b" },
		{ Variant::OP_SUBTRACT, "a - b" },
		{ Variant::OP_MULTIPLY, "a * b" },
		{ Variant::OP_DIVIDE, "a / b" },
		{ Variant::OP_NEGATE, "-a" },
		{ Variant::OP_POSITIVE, "+a" },
		{ Variant::OP_MODULO, "a % b" },
		{ Variant::OP_STRING_CONCAT, nullptr },
		{ Variant::OP_SHIFT_LEFT, "a << b" },
		{ Variant::OP_SHIFT_RIGHT, "a >> b" },
		{ Variant::OP_BIT_AND, "a & b" },
		{ Variant::OP_BIT_OR, "a | b" },
		{ Variant::OP_BIT_XOR, "a ^ b" },
		{ Variant::OP_BIT_NEGATE, "~a" },
		{ Variant::OP_AND, "a and b" },
		{ Variant::OP_OR, "a or b" },
		{ Variant::OP_XOR, nullptr },
		{ Variant::OP_NOT, "not a" },
		{ Variant::OP_IN, "a in b" },
	};
	Dictionary dict;
	dict[1] = 2;
	// Chosen to reach both good and failing combinations: 0 as the right operand of a division by
	// 7, an int beside a float, and types such as a Vector2 and a dictionary that many operators
	// can't combine.
	const Variant values[] = { Variant(7), Variant(0), Variant(2.5), Variant("ab"), Variant(Vector2(1, 2)), Variant(dict), Variant() };

	std::string kx = "extends Node\n";
	for (const Op &o : ops) {
		// The name is "op" plus the operator's number on both sides, so one string finds the
		// function in the graph and in the KX peer. Both take a and b even for a unary operator,
		// which lets the calls below treat all operators alike.
		Graph g(vs, ("op" + std::to_string(o.op)).c_str(), { "a", "b" });
		int n = g.add(operator_node(o.op));
		g.data(g.entry, 0, n, 0);
		// A unary operator has no input 1 to connect; its b argument goes nowhere.
		if (operator_node(o.op)->get_input_value_port_count() == 2)
			g.data(g.entry, 1, n, 1);
		g.ret(g.entry, n);
		if (o.kx)
			kx += "func op" + std::to_string(o.op) + "(a, b):\n\treturn " + o.kx + "\n";
	}
	// Saved once, after all the functions are in place.
	Node *owner = stored_owner();
	Node *peer = load_kx_node(kx);
	ASSERT_NE(peer, nullptr);
	int compared = 0, failures = 0;
	for (const Op &o : ops) {
		const bool unary = operator_node(o.op)->get_input_value_port_count() == 1;
		const String caption = operator_node(o.op)->get_caption();
		for (const Variant &a : values) {
			for (const Variant &b : values) {
				SCOPED_TRACE(utf8_text(caption) + " " + str(a) + " , " + str(b));
				// A new capture for each pair, since an error left over from an earlier pair would
				// otherwise be taken for this one's.
				ReportCapture capture;
				Variant got = vs_call(owner, ("op" + std::to_string(o.op)).c_str(), { a, b });
				std::string error = script_error(capture);

				Variant expect;
				bool valid = false;
				// The reference result. For a unary operator b is replaced by Nil, because the
				// node never sees it and the outcome mustn't depend on it.
				Variant::evaluate(o.op, a, unary ? Variant() : b, expect, valid);
				if (valid) {
					EXPECT_EQ(error, "");
					EXPECT_EQ(got, expect) << str(got) << " / " << str(expect);
				} else {
					// Two forms of message are possible. When the evaluator leaves a string in the
					// result, as with "Division By Zero" for 1 / 0, the node must pass it on.
					// Otherwise the message is made of the caption and the type names, such as
					// "Add: Invalid arguments: A: bool  B: Dictionary".
					failures++;
					std::string want = expect.get_type() == Variant::STRING ? utf8_text(expect) : unary ? utf8_text(caption + ": Invalid argument of type: " + Variant::get_type_name(a.get_type()))
					                                                                                    : utf8_text(caption + ": Invalid arguments: A: " + Variant::get_type_name(a.get_type()) + "  B: " + Variant::get_type_name(b.get_type()));
					EXPECT_EQ(error, want);
					// A function that fails hands Nil back to its caller.
					EXPECT_EQ(got, Variant());
				}
				if (!o.kx)
					continue;
				// The graph's error was read before this point, so the KX call can't alter it.
				ReportCapture kx_capture;
				Variant kx_value = vs_call(peer, ("op" + std::to_string(o.op)).c_str(), { a, b });
				bool kx_failed = !script_error(kx_capture).empty();
				// KX's "and", "or" and "not" take the truth of any value; the
				// graph's operators take only what the evaluator accepts.
				const bool logical = o.op == Variant::OP_AND || o.op == Variant::OP_OR || o.op == Variant::OP_NOT;
				// Skips just the pairs that one side accepts and the other refuses. When both
				// accept the values, the results of the logical operators are compared like any
				// others.
				if (logical && valid != !kx_failed)
					continue;
				EXPECT_EQ(valid, !kx_failed) << script_error(kx_capture);
				if (valid && !kx_failed) {
					EXPECT_EQ(got, kx_value) << str(got) << " / " << str(kx_value);
					compared++;
				}
			}
		}
	}
	// Lower bounds that keep the loops honest: if nearly every pair failed, or nearly none did,
	// the comparisons above would pass while proving little.
	EXPECT_GT(compared, 300);
	EXPECT_GT(failures, 100);
	memdelete(peer);
	memdelete(owner);

	// The worked failures.
	ReportCapture capture;
	// Stepping the node directly shows the error code and text that a script call turns into a
	// script error.
	Stepped div = step_node(operator_node(Variant::OP_DIVIDE), { 1, 0 });
	EXPECT_EQ(div.error.error, Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND);
	EXPECT_EQ(div.error_text, String("Division By Zero"));
	Stepped add = step_node(operator_node(Variant::OP_ADD), { true, dict });
	EXPECT_EQ(add.error_text, String("Add: Invalid arguments: A: bool  B: Dictionary"));
	Stepped neg = step_node(operator_node(Variant::OP_NOT), { Vector2() });
	EXPECT_EQ(neg.error_text, String("Not: Invalid argument of type: Vector2"));
	EXPECT_EQ(step_node(operator_node(Variant::OP_NOT), { false }).outputs[0], Variant(true));
}

/* ---------------------------------------------------------------- constants */

TEST_F(VisualScriptDataNodesTest, ConstantDescriptionsAndHints) {
	// What a newly made node of each kind must report before any property is set.
	struct Row {
		Ref<VisualScriptNode> node;
		const char *port;
		Variant::Type type;
		String caption, text, category;
	};
	// "Nil." and "Object." are a type name, a dot and a constant name that is still empty; once a
	// constant is chosen the text becomes, for example, "Vector3.AXIS_Z". The global constant
	// starts at entry 0, so its text is taken from the engine's table.
	Row rows[] = {
		{ make<VisualScriptConstant>(), "get", Variant::NIL, "Constant", "", "constants" },
		{ make<VisualScriptBasicTypeConstant>(), "value", Variant::INT, "BasicConst", "Nil.", "constants" },
		{ make<VisualScriptMathConstant>(), "value", Variant::REAL, "MathConst", "One", "constants" },
		{ make<VisualScriptGlobalConstant>(), "value", Variant::REAL, "GlobalConst", GlobalConstants::get_global_constant_name(0), "constants" },
		{ make<VisualScriptClassConstant>(), "value", Variant::INT, "ClassConst", "Object.", "constants" },
		{ make<VisualScriptEngineSingleton>(), "instance", Variant::OBJECT, "EngineSingleton", "", "data" },
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(utf8_text(r.caption));
		EXPECT_EQ(r.node->get_input_value_port_count(), 0);
		EXPECT_EQ(r.node->get_output_value_port_count(), 1);
		// With no sequence port on either side, these nodes run when another node asks for their
		// output.
		EXPECT_EQ(r.node->get_output_sequence_port_count(), 0);
		EXPECT_FALSE(r.node->has_input_sequence_port());
		PropertyInfo p = r.node->get_output_value_port_info(0);
		EXPECT_EQ(p.name, String(r.port));
		EXPECT_EQ(p.type, r.type);
		EXPECT_EQ(r.node->get_caption(), r.caption);
		EXPECT_EQ(r.node->get_text(), r.text);
		EXPECT_EQ(r.node->get_category(), r.category);
	}

	// Hint strings and usages of the stored properties.
	Ref<VisualScriptConstant> c = make<VisualScriptConstant>();
	EXPECT_EQ(find_property(c.ptr(), "constant/type").hint_string, type_names("Null"));
	// A usage of 0 keeps the property out of both the editor and saved files. It applies while the
	// type is Nil, when there is no value to edit; choosing a type brings the property back.
	EXPECT_EQ(find_property(c.ptr(), "constant/value").usage, 0u);
	Ref<VisualScriptBasicTypeConstant> b = make<VisualScriptBasicTypeConstant>();
	EXPECT_EQ(find_property(b.ptr(), "basic_type").hint_string, type_names("Null"));
	EXPECT_EQ(find_property(b.ptr(), "constant").usage, 0u);
	// Nil has no named constants, so the choice was hidden. Vector3 has three, and the property
	// must now appear with their names.
	b->set_basic_type(Variant::VECTOR3);
	PropertyInfo bc = find_property(b.ptr(), "constant");
	EXPECT_EQ(bc.usage, uint32_t(PROPERTY_USAGE_DEFAULT));
	EXPECT_EQ(bc.hint_string, String("AXIS_X,AXIS_Y,AXIS_Z"));
	Ref<VisualScriptMathConstant> m = make<VisualScriptMathConstant>();
	// The order is that of the MathConstant enum, since the position is the value stored.
	EXPECT_EQ(find_property(m.ptr(), "constant").hint_string, String("One,PI,PIx2,PI/2,E,Sqrt2"));
	Ref<VisualScriptGlobalConstant> g = make<VisualScriptGlobalConstant>();
	String globals_hint = find_property(g.ptr(), "constant").hint_string;
	// One name per constant, so the number of comma-separated pieces must equal the size of the
	// engine's table.
	EXPECT_EQ(globals_hint.get_slice_count(","), GlobalConstants::get_global_constant_count());
	EXPECT_EQ(globals_hint.get_slice(",", 0), String(GlobalConstants::get_global_constant_name(0)));
	Ref<VisualScriptClassConstant> k = make<VisualScriptClassConstant>();
	PropertyInfo base = find_property(k.ptr(), "base_type");
	EXPECT_EQ(base.hint, PROPERTY_HINT_TYPE_NAME);
	EXPECT_EQ(base.hint_string, String("Object"));
	String object_constants = find_property(k.ptr(), "constant").hint_string;
	EXPECT_NE(object_constants.find("CONNECT_DEFERRED"), -1);
	// The list of choices follows the base type. CONNECT_DEFERRED belongs to Object and drops out
	// of the list for Node, although a node set to it by name still finds it when stepped.
	k->set_base_type("Node");
	String node_constants = find_property(k.ptr(), "constant").hint_string;
	EXPECT_NE(node_constants, String());
	EXPECT_EQ(node_constants.find("CONNECT_DEFERRED"), -1); // its own only
	Ref<VisualScriptEngineSingleton> e = make<VisualScriptEngineSingleton>();
	PropertyInfo choices = find_property(e.ptr(), "constant");
	EXPECT_EQ(choices.hint, PROPERTY_HINT_ENUM);
	// Split into whole names first, because a plain text search for a short name such as "AS"
	// could match inside a longer one.
	Vector<String> names = choices.hint_string.split(",");
	for (const char *hidden : { "VS", "PS", "PS2D", "AS", "TS", "SS", "SS2D" })
		EXPECT_EQ(names.find(hidden), -1) << hidden;
}

TEST_F(VisualScriptDataNodesTest, ConstantValuesAndNotices) {
	Ref<VisualScriptConstant> c = make<VisualScriptConstant>();
	DataNodesNoticeCounter *counter = memnew(DataNodesNoticeCounter);
	c->connect("ports_changed", counter, "_hit");
	c->set_constant_type(Variant::INT);
	c->set_constant_type(Variant::INT);
	// The first call changes Nil to int; the second changes nothing and stays silent.
	EXPECT_EQ(counter->hits, 1);
	// A change of type gives the constant the default value of the new type, here 0.
	EXPECT_EQ(c->get_constant_value(), Variant(0));
	EXPECT_EQ(c->get_output_value_port_info(0).type, Variant::INT);
	c->set_constant_value(5);
	EXPECT_EQ(c->get_text(), String("5"));
	// Setting the type it already has must not reset the value, so 5 survives.
	c->set_constant_type(Variant::INT);
	EXPECT_EQ(c->get_constant_value(), Variant(5));
	PropertyInfo value_prop = find_property(c.ptr(), "constant/value");
	EXPECT_EQ(value_prop.type, Variant::INT);
	EXPECT_EQ(value_prop.usage, uint32_t(PROPERTY_USAGE_DEFAULT));
	// The value setter doesn't convert. The port goes on declaring int while the step delivers the
	// string unchanged.
	c->set_constant_value("text");
	EXPECT_EQ(c->get_output_value_port_info(0).type, Variant::INT);
	EXPECT_EQ(step_node(c, {}).outputs[0], Variant("text"));

	Ref<VisualScriptBasicTypeConstant> b = make<VisualScriptBasicTypeConstant>();
	b->connect("ports_changed", counter, "_hit");
	counter->hits = 0;
	b->set_basic_type(Variant::VECTOR3);
	b->set_basic_type(Variant::VECTOR3);
	// Unlike the plain constant, this setter announces every call, even one that repeats the
	// current type, hence two.
	EXPECT_EQ(counter->hits, 2);
	memdelete(counter);

	// Steps, each value captured when the instance is made.
	Ref<VisualScriptMathConstant> m = make<VisualScriptMathConstant>();
	// These are single-precision values written out as doubles, such as 3.1415927410125732 for PI
	// and not 3.14159265358979. That is why the exact comparison below holds; more precise figures
	// would fail it.
	const double math[] = { 1.0, 3.1415927410125732, 6.2831854820251465, 1.5707963705062866, 2.7182817459106445, 1.4142135381698608 };
	for (int i = 0; i < 6; i++) {
		m->set_math_constant(VisualScriptMathConstant::MathConstant(i));
		Variant v = step_node(m, {}).outputs[0];
		EXPECT_EQ(v.get_type(), Variant::REAL);
		EXPECT_EQ(double(v), math[i]) << i;
	}
	// A new node has no constant chosen. It can still be instanced, and the error appears when it
	// is stepped.
	Stepped bad_basic = step_node(make<VisualScriptBasicTypeConstant>(), {});
	EXPECT_EQ(bad_basic.error_text, String("Invalid constant name, pick a valid basic type constant."));
	// The type is still Vector3 from the calls above, which AXIS_Z needs in order to be found.
	b->set_basic_type_constant("AXIS_Z");
	EXPECT_EQ(b->get_text(), String("Vector3.AXIS_Z"));
	Stepped axis = step_node(b, {});
	EXPECT_EQ(axis.error.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(axis.outputs[0], Variant(2));

	Ref<VisualScriptGlobalConstant> g = make<VisualScriptGlobalConstant>();
	g->set_global_constant(2);
	Variant gv = step_node(g, {}).outputs[0];
	// The step delivers an int, although the port of this node declares float.
	EXPECT_EQ(gv.get_type(), Variant::INT);
	EXPECT_EQ(gv, Variant(GlobalConstants::get_global_constant_value(2)));

	Ref<VisualScriptClassConstant> k = make<VisualScriptClassConstant>();
	EXPECT_EQ(step_node(k, {}).error_text, String("Invalid constant name, pick a valid class constant."));
	k->set_base_type("Node");
	k->set_class_constant("CONNECT_DEFERRED"); // inherited from Object
	Stepped inherited = step_node(k, {});
	EXPECT_EQ(inherited.error.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(inherited.outputs[0], Variant(int(Object::CONNECT_DEFERRED)));

	Ref<VisualScriptEngineSingleton> e = make<VisualScriptEngineSingleton>();
	// An unknown name is no error. The step succeeds with a value of type Object that holds null,
	// so a graph can test for it.
	e->set_singleton("NoSuchSingleton");
	Stepped none = step_node(e, {});
	EXPECT_EQ(none.error.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(none.outputs[0].get_type(), Variant::OBJECT);
	EXPECT_EQ(none.outputs[0].operator Object *(), nullptr);
}

TEST_F(VisualScriptDataNodesTest, ConstantSettersRefuseRowsOutsideTheirTables) {
	Ref<VisualScriptMathConstant> m = make<VisualScriptMathConstant>();
	// E and entry 3 are not the defaults, which makes a refusal that resets the node
	// distinguishable from one that leaves it alone.
	m->set_math_constant(VisualScriptMathConstant::MATH_CONSTANT_E);
	Ref<VisualScriptGlobalConstant> g = make<VisualScriptGlobalConstant>();
	g->set_global_constant(3);
	{
		ReportCapture capture;
		// The math constants are numbered 0 to 5, so 6 is the first one outside. Each node is
		// tried once through its setter and once through the property, which gives the four
		// reports.
		m->set_math_constant(VisualScriptMathConstant::MathConstant(6));
		m->set("constant", -1);
		g->set_global_constant(GlobalConstants::get_global_constant_count());
		g->set("constant", -1);
		EXPECT_EQ(error_count(capture), 4);
	}
	EXPECT_EQ(m->get_text(), String("E"));
	EXPECT_EQ(g->get_text(), String(GlobalConstants::get_global_constant_name(3)));

	// A stored file naming rows that do not exist loads with the defaults.
	Graph graph(vs, "f");
	// Nodes get their ids in the order they are added, so the math constant is 1 and the global
	// constant 2 when they are fetched after loading.
	graph.add(make<VisualScriptMathConstant>());
	graph.add(make<VisualScriptGlobalConstant>());
	ASSERT_EQ(ResourceSaver::save("res://rows.tres", vs), OK);
	String text = String::utf8(tmp.read("project/rows.tres").c_str());
	// Makes sure the default is really written to the file. If it were left out, the replacement
	// below would change nothing and the test would check an untouched file.
	ASSERT_NE(text.find("constant = 0"), -1);
	// Replaces every occurrence, so the math node and the global node both end up with a row that
	// doesn't exist.
	text = text.replace("constant = 0", "constant = 99999");
	tmp.write("project/rows.tres", text.utf8().get_data());
	ReportCapture capture;
	Ref<VisualScript> loaded = ResourceLoader::load("res://rows.tres", "", true);
	ASSERT_TRUE(loaded.is_valid());
	// At least one report for each of the two nodes. The check is a minimum, so further reports
	// during loading don't break it.
	EXPECT_GE(error_count(capture), 2);
	Ref<VisualScriptMathConstant> lm = loaded->get_node("f", 1);
	Ref<VisualScriptGlobalConstant> lg = loaded->get_node("f", 2);
	ASSERT_TRUE(lm.is_valid() && lg.is_valid());
	// The refused values never reach the nodes, which keep what they had when made: "One" and
	// entry 0.
	EXPECT_EQ(lm->get_math_constant(), VisualScriptMathConstant::MATH_CONSTANT_ONE);
	EXPECT_EQ(lg->get_global_constant(), 0);
	EXPECT_EQ(double(step_node(lm, {}).outputs[0]), 1.0);
}

TEST_F(VisualScriptDataNodesTest, EngineSingletonFreedAfterInstancingGivesNull) {
	Object *obj = memnew(Object);
	Globals::get_singleton()->add_singleton(Globals::Singleton("DataNodesProbe", obj));
	Ref<VisualScriptEngineSingleton> e = make<VisualScriptEngineSingleton>();
	e->set_singleton("DataNodesProbe");
	VisualScriptNode::TypeGuess guess = e->guess_output_type(nullptr, 0);
	EXPECT_EQ(guess.type, Variant::OBJECT);
	// The guess gives the class of the registered object, more than the bare Object type the port
	// declares.
	EXPECT_EQ(guess.obj_type, StringName("Object"));

	// The instance is made by hand and kept for both steps. step_node would make a new one each
	// time and so never hold an instance across the freeing of the object.
	VisualScriptNodeInstance *inst = e->instance(nullptr);
	Variant out;
	Variant *outs[] = { &out };
	Variant::CallError ce;
	String text;
	// The node has no inputs, so null stands for the inputs here, and no working memory is passed
	// either.
	inst->step(nullptr, outs, VisualScriptNodeInstance::START_MODE_BEGIN_SEQUENCE, nullptr, ce, text);
	EXPECT_EQ(out.operator Object *(), obj);
	// The instance made above now outlives the object it first delivered, and its next step must
	// notice that.
	memdelete(obj);
	// Registers the name again with null, so that a lookup by name doesn't lead to the freed
	// object.
	Globals::get_singleton()->add_singleton(Globals::Singleton("DataNodesProbe", nullptr));
	// Reset to Nil, so that a step which wrote nothing would fail the type check below and not
	// pass on the old value.
	out = Variant();
	inst->step(nullptr, outs, VisualScriptNodeInstance::START_MODE_BEGIN_SEQUENCE, nullptr, ce, text);
	// The result is a null of type Object, not Nil, the same as for a name that was never
	// registered.
	EXPECT_EQ(out.get_type(), Variant::OBJECT);
	EXPECT_EQ(out.operator Object *(), nullptr);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
	memdelete(inst);
}

TEST_F(VisualScriptDataNodesTest, ConstantsThroughAStoredGraph) {
	Graph g(vs, "pi");
	Ref<VisualScriptMathConstant> m = make<VisualScriptMathConstant>();
	m->set_math_constant(VisualScriptMathConstant::MATH_CONSTANT_PI);
	int mid = g.add(m);
	g.ret(g.entry, mid);
	Graph c(vs, "five");
	Ref<VisualScriptConstant> k = make<VisualScriptConstant>();
	// The type goes first. Changing it replaces the value with the type's default, so in the
	// reverse order the 5 would be lost.
	k->set_constant_type(Variant::INT);
	k->set_constant_value(5);
	int kid = c.add(k);
	c.ret(c.entry, kid);
	Node *owner = stored_owner();
	// The same single-precision figure as in the table of math constants, now after saving,
	// loading and a run through the interpreter.
	EXPECT_EQ(vs_call(owner, "pi"), Variant(3.1415927410125732));
	EXPECT_EQ(vs_call(owner, "five"), Variant(5));
	memdelete(owner);
}

/* ---------------------------------------------------------------- local variables */

TEST_F(VisualScriptDataNodesTest, LocalVariablesShareASlotByStrippedNamePerFunction) {
	// f(a): set " x " = a, then return get "x".
	Graph f(vs, "f", { "a" });
	Ref<VisualScriptLocalVarSet> set = make<VisualScriptLocalVarSet>();
	// The spaces are deliberate: the name has to be stripped to "x" before it is matched with the
	// getter's slot.
	set->set_var_name(" x ");
	set->set_var_type(Variant::INT);
	int sid = f.add(set);
	Ref<VisualScriptLocalVar> get = make<VisualScriptLocalVar>();
	get->set_var_name("x");
	int gid = f.add(get);
	// The setter has to stand in the sequence to run at all; its data input takes the argument.
	f.seq(f.entry, 0, sid).data(f.entry, 0, sid, 0);
	// The return follows the setter, so the getter is read after the assignment. Hung directly on
	// the entry, it would never see the value.
	f.ret(sid, gid);
	// g(): return get "x" (no assignment in this function).
	Graph g(vs, "g");
	Ref<VisualScriptLocalVar> gget = make<VisualScriptLocalVar>();
	gget->set_var_name("x");
	// Shares the name "x" with f but not its slot, so the result is Nil.
	g.ret(g.entry, g.add(gget));
	// once(): set "seen" = (get "seen" == null); each call starts with NIL.
	Graph o(vs, "once");
	Ref<VisualScriptLocalVar> seen = make<VisualScriptLocalVar>();
	seen->set_var_name("seen");
	Ref<VisualScriptLocalVarSet> mark = make<VisualScriptLocalVarSet>();
	mark->set_var_name("seen");
	int seen_id = o.add(seen);
	// Input 0 is wired to the getter below. Input 1 stays unconnected and uses the Nil given here,
	// which turns the operator into a test for null.
	int eq = o.add(operator_node(Variant::OP_EQUAL), { Variant(), Variant() });
	int mark_id = o.add(mark);
	// The comparison feeds the setter, so it reads "seen" before the setter writes it: Nil == Nil
	// gives true.
	o.data(seen_id, 0, eq, 0).data(eq, 0, mark_id, 0).seq(o.entry, 0, mark_id);
	// The setter also has an output carrying the value it stored, so it serves as both the step
	// before the return and the value returned.
	o.ret(mark_id, mark_id);

	Node *owner = stored_owner();
	EXPECT_EQ(vs_call(owner, "f", { 3 }), Variant(3));
	EXPECT_EQ(vs_call(owner, "f", { "a string" }), Variant("a string")); // kept whatever the type
	EXPECT_EQ(vs_call(owner, "g"), Variant());
	EXPECT_EQ(vs_call(owner, "once"), Variant(true));
	// If the slot outlived the first call, it would now hold true, and true == Nil would make this
	// false.
	EXPECT_EQ(vs_call(owner, "once"), Variant(true));
	memdelete(owner);
}

TEST_F(VisualScriptDataNodesTest, LocalVariableDescriptionsAndNotices) {
	Ref<VisualScriptLocalVar> get = make<VisualScriptLocalVar>();
	Ref<VisualScriptLocalVarSet> set = make<VisualScriptLocalVarSet>();
	EXPECT_EQ(get->get_var_name(), StringName("new_local"));
	EXPECT_EQ(get->get_var_type(), Variant::NIL);
	EXPECT_EQ(get->get_caption(), String("LocalVarGet"));
	EXPECT_EQ(set->get_caption(), String("LocalVarSet"));
	EXPECT_EQ(get->get_text(), String("new_local"));
	EXPECT_EQ(get->get_input_value_port_count(), 0);
	EXPECT_EQ(set->get_input_value_port_count(), 1);
	EXPECT_EQ(set->get_output_sequence_port_count(), 1);
	EXPECT_TRUE(set->has_input_sequence_port());
	EXPECT_EQ(find_property(get.ptr(), "variable/type").hint_string, type_names("Any"));
	EXPECT_EQ(find_property(set.ptr(), "variable/name").type, Variant::STRING);
	set->set_var_type(Variant::REAL);
	// The setter's input is named "set" and its output "get"; both carry the variable's type.
	EXPECT_EQ(set->get_input_value_port_info(0).name, String("set"));
	EXPECT_EQ(set->get_input_value_port_info(0).type, Variant::REAL);
	EXPECT_EQ(set->get_output_value_port_info(0).name, String("get"));

	DataNodesNoticeCounter *counter = memnew(DataNodesNoticeCounter);
	get->connect("ports_changed", counter, "_hit");
	get->set_var_name("new_local");
	EXPECT_EQ(counter->hits, 0);
	// The type setter announces each call even when the type stays Nil, whereas the name setter
	// above is silent for an unchanged name. That makes two notices.
	get->set_var_type(Variant::NIL);
	get->set_var_type(Variant::NIL);
	EXPECT_EQ(counter->hits, 2);
	memdelete(counter);

	Stepped s = step_node(set, { "v" });
	EXPECT_EQ(s.outputs[0], Variant("v"));
	// The 42 is placed in the node's working memory by step_node, so this shows the getter
	// returning whatever its slot holds.
	EXPECT_EQ(step_node(get, {}, 42).outputs[0], Variant(42));
}

/* ---------------------------------------------------------------- index get and set */

TEST_F(VisualScriptDataNodesTest, IndexGetAndSetThroughStoredGraphs) {
	Graph get(vs, "get", { "base", "index" });
	// Reading an index needs no place in the sequence; the return asks for the value.
	int gid = get.add(make<VisualScriptIndexGet>());
	get.data(get.entry, 0, gid, 0).data(get.entry, 1, gid, 1);
	get.ret(get.entry, gid);
	Graph set(vs, "set", { "base", "index", "value" });
	int sid = set.add(make<VisualScriptIndexSet>());
	// Writing has an effect of its own, so this node sits in the sequence between the entry and
	// the return.
	set.seq(set.entry, 0, sid).data(set.entry, 0, sid, 0).data(set.entry, 1, sid, 1).data(set.entry, 2, sid, 2);
	// Returns the function's own base argument and not an output of the setter, so a test can see
	// whether the caller's value was changed.
	set.ret(sid, set.entry, 0);

	Node *owner = stored_owner();
	// Shared containers: a set through any holder is seen by all.
	Array array(true);
	array.push_back(10);
	array.push_back(20);
	array.push_back(30);
	Dictionary dict(true);
	dict["k"] = "v";
	Ref<Resource> named = make<Resource>();
	named->set_name("Named");
	// A row with an error text is checked for that message alone; its expected value is not looked
	// at.
	struct GetRow {
		Variant base, index, expect;
		// A failed read names the base: index 0 of 7 gives "Invalid get: 7". The setter's message
		// further down names the index instead.
		std::string error;
	} gets[] = {
		{ array, 1, 20, "" },
		{ array, 5, Variant(), "Invalid get: " + utf8_text(Variant(array).get_construct_string()) },
		{ dict, "k", "v", "" },
		{ dict, "missing", Variant(), "Invalid get: " + utf8_text(Variant(dict).get_construct_string()) },
		{ Vector2(3, 4), "y", 4.0, "" },
		{ Variant(named), "resource/name", "Named", "" },
		{ 7, 0, Variant(), "Invalid get: 7" },
	};
	for (const GetRow &r : gets) {
		SCOPED_TRACE(str(r.base) + "[" + str(r.index) + "]");
		ReportCapture capture;
		Variant got = vs_call(owner, "get", { r.base, r.index });
		EXPECT_EQ(script_error(capture), r.error);
		if (r.error.empty()) {
			EXPECT_EQ(got, r.expect) << str(got);
		}
	}

	// A dictionary base changes for every holder; a Vector2 only in the step.
	ReportCapture capture;
	vs_call(owner, "set", { dict, "n", 1 });
	// Read from the test's own dictionary, which shows that the step wrote to the shared contents
	// and not to a copy.
	EXPECT_EQ(dict["n"], Variant(1));
	vs_call(owner, "set", { array, 0, "first" });
	EXPECT_EQ(array[0], Variant("first"));
	vs_call(owner, "set", { Variant(named), "resource/name", "Renamed" });
	EXPECT_EQ(String(named->get_name()), String("Renamed"));
	// A Vector2 is passed by value, so setting x to 9 affects the step's copy and the returned
	// argument is still (1, 2).
	EXPECT_EQ(vs_call(owner, "set", { Vector2(1, 2), "x", 9 }), Variant(Vector2(1, 2)));
	EXPECT_EQ(script_error(capture), "");
	vs_call(owner, "set", { 5, 0, 1 });
	// The message names the index, 0, and not the base, 5.
	EXPECT_EQ(script_error(capture), "Invalid set: 0");
	vs_call(owner, "set", { array, 9, 1 });
	// The capture now holds two script errors, and script_error returns the later one.
	EXPECT_EQ(script_error(capture), "Invalid set: 9");
	memdelete(owner);

	// Descriptions.
	Ref<VisualScriptIndexGet> ig = make<VisualScriptIndexGet>();
	Ref<VisualScriptIndexSet> is = make<VisualScriptIndexSet>();
	EXPECT_EQ(ig->get_input_value_port_info(0).name, String("base"));
	EXPECT_EQ(ig->get_input_value_port_info(1).name, String("index"));
	EXPECT_EQ(is->get_input_value_port_info(2).name, String("value"));
	EXPECT_EQ(ig->get_caption() + ig->get_text() + is->get_caption() + is->get_text(), String("IndexGetgetIndexSetset"));
	EXPECT_EQ(is->get_output_sequence_port_count(), 1);
	EXPECT_EQ(ig->get_output_sequence_port_count(), 0);
}

/* ---------------------------------------------------------------- construct and deconstruct */

TEST_F(VisualScriptDataNodesTest, DeconstructElementTable) {
	const Variant::Type R = Variant::REAL, V2 = Variant::VECTOR2, V3 = Variant::VECTOR3;
	// The elements stand in port order, which connections in a graph refer to by number. Vector2
	// lists four names for its two numbers: width and height read the same values as x and y. The
	// types at the end of the table have no members to take apart and must offer no outputs.
	struct Row {
		Variant::Type type;
		std::vector<std::pair<const char *, Variant::Type>> elements;
	} rows[] = {
		{ Variant::VECTOR2, { { "x", R }, { "y", R }, { "width", R }, { "height", R } } },
		{ Variant::RECT2, { { "pos", V2 }, { "size", V2 }, { "end", V2 } } },
		{ Variant::VECTOR3, { { "x", R }, { "y", R }, { "z", R } } },
		{ Variant::MATRIX32, { { "x", V2 }, { "y", V2 }, { "o", V2 } } },
		{ Variant::PLANE, { { "normal", V3 }, { "x", R }, { "y", R }, { "z", R }, { "d", R } } },
		{ Variant::QUAT, { { "x", R }, { "y", R }, { "z", R }, { "w", R } } },
		{ Variant::_AABB, { { "pos", V3 }, { "size", V3 }, { "end", V3 } } },
		{ Variant::MATRIX3, { { "x", V3 }, { "y", V3 }, { "z", V3 } } },
		{ Variant::TRANSFORM, { { "basis", Variant::MATRIX3 }, { "origin", V3 } } },
		{ Variant::COLOR, { { "r", R }, { "g", R }, { "b", R }, { "a", R }, { "h", R }, { "s", R }, { "v", R }, { "r8", Variant::INT }, { "g8", Variant::INT }, { "b8", Variant::INT }, { "a8", Variant::INT } } },
		{ Variant::INT, {} },
		{ Variant::OBJECT, {} },
		{ Variant::DICTIONARY, {} },
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(utf8_text(Variant::get_type_name(r.type)));
		Ref<VisualScriptDeconstruct> d = make<VisualScriptDeconstruct>();
		d->set_deconstruct_type(r.type);
		EXPECT_EQ(d->get_text(), "from " + Variant::get_type_name(r.type) + ":");
		ASSERT_EQ(d->get_output_value_port_count(), int(r.elements.size()));
		for (size_t i = 0; i < r.elements.size(); i++) {
			PropertyInfo p = d->get_output_value_port_info(int(i));
			EXPECT_EQ(p.name, String(r.elements[i].first));
			EXPECT_EQ(p.type, r.elements[i].second);
		}
		EXPECT_EQ(d->get_input_value_port_info(0).name, String("value"));
		EXPECT_EQ(d->get_input_value_port_info(0).type, r.type);
		// The kind of input event matters for that one type, so the property stays hidden for all
		// the types in this table.
		EXPECT_EQ(find_property(d.ptr(), "input_type").usage, 0u);
	}

	// Input events: the three common members, then the kind's own.
	Ref<VisualScriptDeconstruct> d = make<VisualScriptDeconstruct>();
	EXPECT_EQ(d->get_text(), String("from Nil:"));
	EXPECT_EQ(d->get_output_value_port_count(), 0);
	d->set_deconstruct_type(Variant::INPUT_EVENT);
	EXPECT_EQ(find_property(d.ptr(), "input_type").usage, uint32_t(PROPERTY_USAGE_DEFAULT));
	EXPECT_EQ(find_property(d.ptr(), "input_type").hint_string, String("None,Key,MouseMotion,MouseButton,JoystickMotion,JoystickButton,ScreenTouch,ScreenDrag,Action"));
	for (int kind = 0; kind < InputEvent::TYPE_MAX; kind++) {
		SCOPED_TRACE(kind);
		d->set_deconstruct_input_type(kind);
		// Setting the kind on an empty event makes it list the members of that kind, which gives
		// the expected number of ports without a second table.
		InputEvent sample;
		sample.type = kind;
		List<PropertyInfo> members;
		Variant(sample).get_property_list(&members);
		// Has to hold before the three common ports are asked for by index.
		ASSERT_GE(d->get_output_value_port_count(), 3);
		EXPECT_EQ(d->get_output_value_port_count(), members.size());
		const char *common[] = { "type", "device", "ID" };
		for (int i = 0; i < 3; i++) {
			EXPECT_EQ(d->get_output_value_port_info(i).name, String(common[i]));
			EXPECT_EQ(d->get_output_value_port_info(i).type, Variant::INT);
		}
		// None and Action are exempt: they may have nothing beyond the common three.
		if (kind != InputEvent::NONE && kind != InputEvent::ACTION) {
			EXPECT_GT(d->get_output_value_port_count(), 3);
		}
		// Every member reads from an event of that kind.
		Stepped s = step_node(d, { Variant(sample) });
		EXPECT_EQ(s.error.error, Variant::CallError::CALL_OK) << utf8_text(s.error_text);
	}

	// The cache: names as StringNames, types as integers; odd sizes refused.
	Ref<VisualScriptDeconstruct> v3 = make<VisualScriptDeconstruct>();
	v3->set_deconstruct_type(Variant::VECTOR3);
	Array cache = v3->_get_elem_cache();
	// The cache is a flat list of name and type in turn, so the three elements of a Vector3 take
	// six entries: names at 0, 2 and 4, types at 1, 3 and 5.
	ASSERT_EQ(cache.size(), 6);
	EXPECT_EQ(String(cache[0]), String("x"));
	EXPECT_EQ(String(cache[2]), String("y"));
	EXPECT_EQ(cache[5], Variant(int(Variant::REAL)));
	Array odd = copy_of(cache);
	// Seven entries leave a name without a type. The whole list has to be refused, not just the
	// last entry.
	odd.push_back("w");
	ReportCapture capture;
	v3->_set_elem_cache(odd);
	ASSERT_EQ(capture.reports.size(), 1u);
	EXPECT_EQ(capture.last().error, "Condition ' p_elements.size()%2==1 ' is true.");
	Array bad_type = copy_of(cache);
	// Entry 1 is the type of "x", and 77 is no Variant type. The size is even here, so it is the
	// check of the types that must refuse it.
	bad_type[1] = 77;
	v3->_set_elem_cache(bad_type);
	// Compared as text, so the contents count and not which Array object holds them. Both refused
	// lists must have left the elements as they were.
	EXPECT_EQ(Variant(v3->_get_elem_cache()).get_construct_string(), Variant(cache).get_construct_string());

	// Past the ports: the empty description with a report.
	ReportCapture past;
	EXPECT_EQ(v3->get_output_value_port_info(3).name, String());
	EXPECT_EQ(v3->get_output_value_port_info(-1).name, String());
	EXPECT_EQ(error_count(past), 2);
}

// Runs every constructor with arguments that the engine lists, so a new one is covered without a
// change here. The node's result is compared with a direct Variant::construct call, then taken
// apart and compared member by member.
TEST_F(VisualScriptDataNodesTest, ConstructAndDeconstructRoundTripEveryConstructor) {
	int constructors = 0;
	// Starts at 1 to leave out Nil.
	for (int t = 1; t < Variant::VARIANT_MAX; t++) {
		Variant::Type type = Variant::Type(t);
		List<MethodInfo> list;
		Variant::get_constructor_list(type, &list);
		for (const List<MethodInfo>::Element *E = list.front(); E; E = E->next()) {
			const MethodInfo &mi = E->get();
			if (mi.arguments.empty())
				continue;
			SCOPED_TRACE(utf8_text(Variant::get_type_name(type)) + " from " + std::to_string(mi.arguments.size()));
			constructors++;
			Ref<VisualScriptConstructor> c = make<VisualScriptConstructor>();
			c->set_constructor_type(type);
			c->set_constructor(mi);
			EXPECT_EQ(c->get_text(), "new " + Variant::get_type_name(type) + "()");
			EXPECT_EQ(c->get_caption(), String("Construct"));
			ASSERT_EQ(c->get_input_value_port_count(), mi.arguments.size());
			std::vector<Variant> args;
			int i = 0;
			for (const List<PropertyInfo>::Element *A = mi.arguments.front(); A; A = A->next(), i++) {
				PropertyInfo p = c->get_input_value_port_info(i);
				EXPECT_EQ(p.name, A->get().name);
				EXPECT_EQ(p.type, A->get().type);
				// A value of the argument's type that is not its default.
				Variant::CallError ce;
				Variant arg = Variant::construct(A->get().type, nullptr, 0, ce);
				// Numbers depend on the position, 2 for the first argument and 3 for the second,
				// so two arguments passed in the wrong order would give a different value. Other
				// types keep their default.
				if (A->get().type == Variant::REAL || A->get().type == Variant::INT)
					arg = 2 + i;
				args.push_back(arg);
			}
			EXPECT_EQ(c->get_output_value_port_info(0).name, String("value"));
			EXPECT_EQ(c->get_output_value_port_info(0).type, type);
			{
				ReportCapture past;
				EXPECT_EQ(c->get_input_value_port_info(int(mi.arguments.size())).name, String());
				EXPECT_EQ(error_count(past), 1);
			}

			std::vector<const Variant *> ptrs;
			for (const Variant &a : args)
				ptrs.push_back(&a);
			Variant::CallError ce;
			// The reference result, built from the same arguments with strict matching. Its error
			// code is what the node must report as well.
			Variant expect = Variant::construct(type, ptrs.data(), int(ptrs.size()), ce, true);
			Stepped built = step_node(c, args);
			EXPECT_EQ(built.error.error, ce.error);
			// Some constructors refuse these sample arguments. Then the equal error codes are the
			// whole check, as there is no value to take apart.
			if (ce.error != Variant::CallError::CALL_OK)
				continue;
			EXPECT_EQ(built.outputs[0].get_type(), type);
			if (type != Variant::IMAGE) { // images compare by identity
				EXPECT_EQ(built.outputs[0], expect) << str(built.outputs[0]);
			}

			// Taken apart again, member by member.
			Ref<VisualScriptDeconstruct> d = make<VisualScriptDeconstruct>();
			d->set_deconstruct_type(type);
			Stepped parts = step_node(d, { built.outputs[0] });
			EXPECT_EQ(parts.error.error, Variant::CallError::CALL_OK);
			// The port's name is used to read the member straight from the reference value. Types
			// without members have no ports, so the loop is skipped for them.
			for (int k = 0; k < d->get_output_value_port_count(); k++)
				EXPECT_EQ(parts.outputs[k], expect.get(d->get_output_value_port_info(k).name));
		}
	}
	// Guards against an empty constructor list, with which the loops would pass without checking
	// anything.
	EXPECT_GT(constructors, 40);

	// A Vector2 from two numbers and back, through a stored graph.
	Graph g(vs, "round", { "x", "y" });
	Ref<VisualScriptConstructor> c = make<VisualScriptConstructor>();
	c->set_constructor_type(Variant::VECTOR2);
	// Written by hand with the names and types of the arguments, which is what the node takes its
	// input ports from.
	MethodInfo two("Vector2", PropertyInfo(Variant::REAL, "x"), PropertyInfo(Variant::REAL, "y"));
	c->set_constructor(two);
	Ref<VisualScriptDeconstruct> d = make<VisualScriptDeconstruct>();
	d->set_deconstruct_type(Variant::VECTOR2);
	int cid = g.add(c), did = g.add(d);
	g.data(g.entry, 0, cid, 0).data(g.entry, 1, cid, 1).data(cid, 0, did, 0);
	int sum = g.add(operator_node(Variant::OP_ADD));
	g.data(did, 1, sum, 0).data(did, 3, sum, 1); // y + height
	g.ret(g.entry, sum);
	Graph bad(vs, "bad", { "x" });
	Ref<VisualScriptConstructor> c2 = make<VisualScriptConstructor>();
	c2->set_constructor_type(Variant::VECTOR2);
	c2->set_constructor(two);
	int bcid = bad.add(c2);
	// Input y is left unconnected on purpose; the call already fails on x.
	bad.data(bad.entry, 0, bcid, 0);
	bad.ret(bad.entry, bcid);
	Node *owner = stored_owner();
	// The inputs are 1.5 and 2.5. Port 1 is y and port 3 is height, both 2.5, so the sum is 5.0; x
	// and y together would give 4.0.
	EXPECT_EQ(vs_call(owner, "round", { 1.5, 2.5 }), Variant(5.0));
	ReportCapture capture;
	vs_call(owner, "bad", { Dictionary() });
	// The message counts arguments from 1, so this is x, where a dictionary can't become a float.
	EXPECT_EQ(script_error(capture), "Invalid arguments for constructor Cannot convert argument 1 to float.");
	memdelete(owner);

	// The wrong type: the members before the failing one are read.
	Stepped wrong = step_node(d, { Vector3(1, 2, 3) });
	EXPECT_EQ(wrong.error.error, Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND);
	EXPECT_EQ(wrong.error_text, String("Can't obtain element 'width' from Vector3"));
	EXPECT_EQ(wrong.outputs[1], Variant(2.0));
}

TEST_F(VisualScriptDataNodesTest, DeconstructRestoresTheSavedElements) {
	// Type first (rebuilding the elements), then the stored cache.
	Graph g(vs, "f");
	Ref<VisualScriptDeconstruct> d = make<VisualScriptDeconstruct>();
	d->set_deconstruct_type(Variant::INPUT_EVENT);
	d->set_deconstruct_input_type(InputEvent::KEY);
	// A single element, fewer than the three any event has. If loading rebuilt the elements and
	// didn't apply the saved list, the difference would show.
	Array cache;
	cache.push_back(StringName("scancode"));
	cache.push_back(int(Variant::INT));
	// Set after the type and the kind, since changing those rebuilds the elements and would
	// discard this list.
	d->_set_elem_cache(cache);
	int id = g.add(d);
	// Title and size differ from the defaults, so reading them back proves they were stored.
	Ref<VisualScriptComment> note = make<VisualScriptComment>();
	note->set_title("Note");
	note->set_size(Vector2(200, 80));
	int nid = g.add(note);
	ASSERT_EQ(ResourceSaver::save("res://d.tres", vs), OK);
	Ref<VisualScript> loaded = ResourceLoader::load("res://d.tres", "", true);
	ASSERT_TRUE(loaded.is_valid());
	Ref<VisualScriptDeconstruct> ld = loaded->get_node("f", id);
	ASSERT_TRUE(ld.is_valid());
	EXPECT_EQ(ld->get_deconstruct_type(), Variant::INPUT_EVENT);
	EXPECT_EQ(ld->get_deconstruct_input_type(), InputEvent::KEY);
	EXPECT_EQ(Variant(ld->_get_elem_cache()).get_construct_string(), Variant(cache).get_construct_string());
	Ref<VisualScriptComment> ln = loaded->get_node("f", nid);
	ASSERT_TRUE(ln.is_valid());
	EXPECT_EQ(ln->get_title(), String("Note"));
	EXPECT_EQ(ln->get_size(), Vector2(200, 80));
}

/* ---------------------------------------------------------------- comments */

TEST_F(VisualScriptDataNodesTest, CommentNodeDescribesAndDoesNothing) {
	Ref<VisualScriptComment> c = make<VisualScriptComment>();
	EXPECT_EQ(c->get_caption(), String("Comment"));
	EXPECT_EQ(c->get_text(), String());
	EXPECT_EQ(c->get_size(), Vector2(150, 150));
	EXPECT_EQ(c->get_category(), String("data"));
	EXPECT_EQ(c->get_input_value_port_count() + c->get_output_value_port_count() + c->get_output_sequence_port_count(), 0);
	EXPECT_EQ(find_property(c.ptr(), "description").hint, PROPERTY_HINT_MULTILINE_TEXT);
	DataNodesNoticeCounter *counter = memnew(DataNodesNoticeCounter);
	c->connect("ports_changed", counter, "_hit");
	// All three calls repeat the defaults, so none of them may be announced.
	c->set_title("Comment");
	c->set_description("");
	c->set_size(Vector2(150, 150));
	EXPECT_EQ(counter->hits, 0);
	c->set_title("Why");
	c->set_description("because");
	c->set_size(Vector2(1, 2));
	// One notice for each of the three properties that really changed.
	EXPECT_EQ(counter->hits, 3);
	// The caption is the title itself, which is "Comment" until it is changed.
	EXPECT_EQ(c->get_caption(), String("Why"));
	memdelete(counter);
	// With no ports there is nothing to read or write; the step just reports 0.
	EXPECT_EQ(step_node(c, {}).result, 0);

	// A comment placed in a function leaves it as it was.
	Graph g(vs, "f", { "a" });
	// Added without any connection, so neither the sequence nor a data link reaches it.
	g.add(c);
	// The entry serves as both the step before and the source of the value, so the function
	// returns its argument: 11 goes in and 11 comes out.
	g.ret(g.entry, g.entry, 0);
	Node *owner = stored_owner();
	ReportCapture capture;
	EXPECT_EQ(vs_call(owner, "f", { 11 }), Variant(11));
	EXPECT_EQ(script_error(capture), "");
	memdelete(owner);
}
