// The flow-control, type-cast and input-filter nodes of visual scripts: each
// step result as graphs run it (the visited order recorded by a marking test
// node), the nodes' ports and stored properties, and their registry paths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/message_queue.h"
#include "core/os/keyboard.h"
#include "modules/visual_script/register_types.h"
#include "modules/visual_script/visual_script_flow_control.h"
#include "modules/visual_script/visual_script_nodes.h"
#include "scene/gui/button.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/timer.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/texture.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/report_capture.h"
#include "tests/support/visual_script_test_nodes.h"

namespace {

// Hands a freshly allocated object straight to a Ref, so its lifetime follows the reference count
// and no test has to memdelete what comes from here.
template <class T>
Ref<T> make() {
	return Ref<T>(memnew(T));
}

/* The marks of the running test, in visiting order. */
Array &flow_trace() {
	// A function-local static is shared by the mark instances, the fixture and the test bodies. It
	// outlives a single call, so whoever compares it must clear it before the run being measured.
	static Array trace;
	return trace;
}

/* Appends in0 to the trace and goes on through its one output. */
class TestVSFlowMark : public TestVSNode {
	OBJ_TYPE(TestVSFlowMark, TestVSNode);

	// The instance holds no state of its own: the value arrives through input port 0 and the
	// result goes to the shared trace. Returning a plain 0 means "go on through output 0" with no
	// push, exit or no-advance bit set.
	class Instance : public VisualScriptNodeInstance {
	public:
		virtual int step(const Variant **p_inputs, Variant **, StartMode, Variant *, Variant::CallError &, String &) override {
			flow_trace().push_back(*p_inputs[0]);
			return 0;
		}
	};

public:
	// One value port has to be declared, because step reads p_inputs[0] without checking.
	virtual int get_input_value_port_count() const override { return 1; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *) override { return memnew(Instance); }
};

// Builds one function inside a shared script. The constructor creates the function and its entry
// node, the adding helpers return node ids, and seq and data join those ids, returning the graph
// itself so that connections can be chained. Several graphs may be built on the same script as
// long as their names differ.
struct FlowGraph {
	Ref<VisualScript> vs;
	StringName name;
	int entry = -1;

	// The function has to exist under its name before a node can be added to it. The arguments
	// become the value outputs of the entry node in the order given, so data(entry, 0, ...)
	// carries the first one.
	FlowGraph(const Ref<VisualScript> &p_vs, const char *p_name, std::vector<const char *> p_args = {}, bool p_stack_less = false)
	    : vs(p_vs), name(p_name) {
		vs->add_function(name);
		Ref<VisualScriptFunction> f = make<VisualScriptFunction>();
		for (const char *a : p_args)
			f->add_argument(Variant::NIL, a);
		f->set_stack_less(p_stack_less);
		entry = add(f);
	}
	// The id is asked for right before the node goes in, so two nodes of the script do not get the
	// same one. Default number i lands on input value port i; ports that are fed by a data
	// connection can be left out or hold a placeholder.
	int add(Ref<VisualScriptNode> p_node, std::vector<Variant> p_defaults = {}) {
		int id = vs->get_available_id();
		vs->add_node(name, id, p_node);
		for (size_t i = 0; i < p_defaults.size(); i++)
			p_node->set_default_input_value(int(i), p_defaults[i]);
		return id;
	}
	// Makes the node through its registry path, as a path lookup rather than a class. A path that
	// yields no node gives -1 instead of an id.
	int node(const char *p_path, std::vector<Variant> p_defaults = {}) {
		Ref<VisualScriptNode> n = VisualScriptLanguage::singleton->create_node_from_name(p_path);
		return n.is_valid() ? add(n, p_defaults) : -1;
	}
	// Shorthand for node classes that need no setup before they join the graph. A node whose port
	// count depends on a property is made by hand instead, so the property is set before its
	// defaults.
	template <class T>
	int add(std::vector<Variant> p_defaults = {}) { return add(make<T>(), p_defaults); }
	// The value is stored as the default of port 0, so a mark needs only a sequence connection.
	// Marks that should record a computed value are added without a default and wired with data.
	int mark(const Variant &p_value) { return add(make<TestVSFlowMark>(), { p_value }); }
	// p_output counts the sequence outputs of the source node, for instance 0 "true", 1 "false"
	// and 2 "done" on a condition.
	FlowGraph &seq(int p_from, int p_output, int p_to) {
		vs->sequence_connect(name, p_from, p_output, p_to);
		return *this;
	}
	// p_port counts value outputs and p_to_port value inputs; both are numbered apart from the
	// sequence ports.
	FlowGraph &data(int p_from, int p_port, int p_to, int p_to_port) {
		vs->data_connect(name, p_from, p_port, p_to, p_to_port);
		return *this;
	}
};

// Calls by name with a pointer array, as the engine does. The pointers refer to elements of
// p_args, which is a by-value parameter and is not changed after they are taken, so they stay
// valid through the call. The call error is copied out only when the caller asks for it.
Variant vs_call(Object *p_obj, const char *p_method, std::vector<Variant> p_args = {}, Variant::CallError *r_error = nullptr) {
	std::vector<const Variant *> ptrs;
	for (const Variant &v : p_args)
		ptrs.push_back(&v);
	Variant::CallError ce;
	Variant ret = p_obj->call(p_method, ptrs.data(), int(ptrs.size()), ce);
	if (r_error)
		*r_error = ce;
	return ret;
}

// Keeps the reports raised as script errors and drops the other kinds, so that an unrelated engine
// warning does not change the count a test expects.
std::vector<Report> flow_script_errors(const ReportCapture &p_capture) {
	std::vector<Report> out;
	for (const Report &r : p_capture.reports) {
		if (r.type == ERR_HANDLER_SCRIPT)
			out.push_back(r);
	}
	return out;
}

/* Object::set with its answer. */
bool set_ok(Object *p_node, const char *p_name, const Variant &p_value) {
	// Starts as false, so a set that never touches the flag counts as refused.
	bool valid = false;
	p_node->set(p_name, p_value, &valid);
	return valid;
}

Array arr(std::vector<Variant> p_values) {
	Array a;
	for (const Variant &v : p_values)
		a.push_back(v);
	return a;
}

// Gives each test newly registered node types, an empty script based on Node and an empty trace.
// Tests fill vs through FlowGraph and then either step node instances directly or run the stored
// script on a node.
class VisualScriptFlowControlTest : public KXSceneTest {
protected:
	Ref<VisualScript> vs;

	void SetUp() override {
		open_scene_project();
		register_visual_script_types();
		register_test_visual_script_nodes();
		// The marking node needs a registered class as well, since loading a stored graph
		// recreates its nodes by class name.
		ObjectTypeDB::register_type<TestVSFlowMark>();
		vs = make<VisualScript>();
		vs->set_instance_base_type("Node");
		flow_trace().clear();
	}
	void TearDown() override {
		// The trace and the script are released while the visual script types are still
		// registered; the base fixture goes last.
		flow_trace().clear();
		vs = Ref<VisualScript>();
		unregister_visual_script_types();
		KXSceneTest::TearDown();
	}

	/* The script through its stored form, set on a fresh node. */
	Node *stored_owner() {
		// Saving and reloading means the graphs run from what the file holds, so a property or
		// connection that is not stored shows up as a wrong trace. The final argument of load asks
		// it to bypass the cache, which could otherwise hand back the script just saved.
		EXPECT_EQ(ResourceSaver::save("res://flow.tres", vs), OK);
		Ref<VisualScript> loaded = ResourceLoader::load("res://flow.tres", "", true);
		EXPECT_TRUE(loaded.is_valid());
		// The node is not put into a tree, so the caller owns it and must memdelete it.
		Node *owner = memnew(Node);
		owner->set_script(loaded.get_ref_ptr());
		return owner;
	}
};

} // namespace

/* ---------------------------------------------------------------- graphs */

TEST_F(VisualScriptFlowControlTest, GraphsFollowEachStepResult) {
	{
		// A sequence of three, each step marking "current".
		FlowGraph g(vs, "sequence3");
		Ref<VisualScriptSequence> s = make<VisualScriptSequence>();
		// The count is set before any connection is made, because outputs 1 and 2 exist only with
		// three steps.
		s->set_steps(3);
		int seq = g.add(s);
		g.seq(g.entry, 0, seq);
		for (int i = 0; i < 3; i++) {
			int m = g.add(make<TestVSFlowMark>());
			// All three marks read the same value output. The expected trace 0, 1, 2 therefore
			// holds only if the output is rewritten before each step's branch runs and the marks
			// fetch it then.
			g.seq(seq, i, m).data(seq, 0, m, 0);
		}
	}
	{
		// Condition with its taken branch unconnected: "done" at once.
		FlowGraph g(vs, "condition", { "c" });
		int cond = g.node("flow_control/condition");
		int f = g.mark("false");
		int done = g.mark("done");
		g.seq(g.entry, 0, cond).seq(cond, 1, f).seq(cond, 2, done).data(g.entry, 0, cond, 0);
	}
	{
		// While on the argument: false on entry takes "exit" only.
		FlowGraph g(vs, "while_arg", { "c" });
		int loop = g.node("flow_control/while");
		int body = g.mark("body");
		int exit = g.mark("exit");
		// Nothing leads from the body back to the loop. When the body's chain ends, control
		// returns to the while node, because its "repeat" result also pushes it on the stack.
		g.seq(g.entry, 0, loop).seq(loop, 0, body).seq(loop, 1, exit).data(g.entry, 0, loop, 0);
	}
	{
		// While on a member the body clears: one round, the cond fetched afresh.
		vs->add_variable("go", true);
		FlowGraph g(vs, "while_member");
		int loop = g.node("flow_control/while");
		int get = g.add<TestVSGetMember>({ "go" });
		int body = g.mark("body");
		// Clears "go" on the instance, not on the script. The change lasts as long as the owner,
		// so a second call of while_member on the same node would mark "exit" alone.
		int clear = g.add<TestVSSetMember>({ "go", false });
		int exit = g.mark("exit");
		g.seq(g.entry, 0, loop).seq(loop, 0, body).seq(body, 0, clear).seq(loop, 1, exit).data(get, 0, loop, 0);
	}
	{
		FlowGraph g(vs, "iterate", { "input" });
		int it = g.node("flow_control/iterator");
		int m = g.add(make<TestVSFlowMark>());
		int exit = g.mark("exit");
		// Value output 0 is the current element and sequence output 0 the loop body, so the mark
		// records each element as it is visited.
		g.seq(g.entry, 0, it).seq(it, 0, m).seq(it, 1, exit).data(g.entry, 0, it, 0).data(it, 0, m, 0);
	}
	{
		// Switch over cases 1 and 2 on the argument.
		FlowGraph g(vs, "switch", { "v" });
		Ref<VisualScriptSwitch> sw = make<VisualScriptSwitch>();
		// Must come before the node is added: the two cases create value ports 0 and 1, which
		// receive the defaults 1 and 2, and they push the tested input to port 2. The sequence
		// outputs shift the same way, with "done" at 2.
		sw->set("case_count", 2);
		int s = g.add(sw, { 1, 2 });
		int c0 = g.mark("case0");
		int c1 = g.mark("case1");
		int done = g.mark("done");
		g.seq(g.entry, 0, s).seq(s, 0, c0).seq(s, 1, c1).seq(s, 2, done).data(g.entry, 0, s, 2);
	}
	{
		// Return inside the first step of a sequence of two.
		FlowGraph g(vs, "early", { "v" });
		Ref<VisualScriptSequence> s = make<VisualScriptSequence>();
		s->set_steps(2);
		int seq = g.add(s);
		int ret = g.node("flow_control/return_with_value");
		int later = g.mark("later");
		// The return ends the whole function and not just the first step. The pending second step
		// is dropped, which is why the expected trace is empty and the result is 42.
		g.seq(g.entry, 0, seq).seq(seq, 0, ret).seq(seq, 1, later).data(g.entry, 0, ret, 0);
	}
	{
		// Stack-less: neither the condition's "done" nor the second step runs.
		FlowGraph g(vs, "stackless", { "c" }, true);
		int cond = g.node("flow_control/condition");
		int t = g.mark("true");
		int done = g.mark("done");
		// The same wiring idea as "condition", but with no stack there is nothing to come back to
		// after the "true" branch, so the trace ends there.
		g.seq(g.entry, 0, cond).seq(cond, 0, t).seq(cond, 2, done).data(g.entry, 0, cond, 0);
	}
	{
		FlowGraph g(vs, "stackless_iterate", { "input" }, true);
		int it = g.node("flow_control/iterator");
		int m = g.add(make<TestVSFlowMark>());
		// The loop body runs for the first element and the function ends with it: [1, 2, 3] leaves
		// just 1 in the trace.
		g.seq(g.entry, 0, it).seq(it, 0, m).data(g.entry, 0, it, 0).data(it, 0, m, 0);
	}

	Node *owner = stored_owner();
	ASSERT_NE(owner->get_script_instance(), nullptr);
	// One call of a graph: its arguments, the marks it should leave, its return value and the
	// script error it should raise, where an empty text means none.
	struct Row {
		const char *method;
		std::vector<Variant> args;
		Array trace;
		Variant result;
		const char *error;
	};
	// The less obvious rows: a String iterates by character; 2.0 does not match the integer case 2
	// and falls through to "done"; a value that cannot be iterated leaves no mark at all, not even
	// "exit", and raises an error instead. The rows share one owner, so member changes carry over
	// from row to row.
	const Row rows[] = {
		{ "sequence3", {}, arr({ 0, 1, 2 }), Variant(), "" },
		{ "condition", { true }, arr({ "done" }), Variant(), "" },
		{ "condition", { false }, arr({ "false", "done" }), Variant(), "" },
		{ "while_arg", { false }, arr({ "exit" }), Variant(), "" },
		{ "while_member", {}, arr({ "body", "exit" }), Variant(), "" },
		{ "iterate", { arr({ 1, 2, 3 }) }, arr({ 1, 2, 3, "exit" }), Variant(), "" },
		{ "iterate", { Array() }, arr({ "exit" }), Variant(), "" },
		{ "iterate", { String("ab") }, arr({ "a", "b", "exit" }), Variant(), "" },
		{ "iterate", { 5 }, Array(), Variant(), "Input type not iterable: int" },
		{ "switch", { 2 }, arr({ "case1", "done" }), Variant(), "" },
		{ "switch", { 2.0 }, arr({ "done" }), Variant(), "" },
		{ "switch", { 7 }, arr({ "done" }), Variant(), "" },
		{ "early", { 42 }, Array(), 42, "" },
		{ "stackless", { true }, arr({ "true" }), Variant(), "" },
		{ "stackless_iterate", { arr({ 1, 2, 3 }) }, arr({ 1 }), Variant(), "" },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(std::string(row.method) + " " + std::string(String(Variant(arr(row.args))).utf8().get_data()));
		// Both the trace and the capture start afresh for each row, so neither marks nor errors
		// leak into the next one.
		flow_trace().clear();
		ReportCapture capture;
		Variant got = vs_call(owner, row.method, row.args);
		EXPECT_EQ(got, row.result);
		EXPECT_EQ(Variant(flow_trace()), Variant(row.trace)) << String(Variant(flow_trace())).utf8().get_data();
		std::vector<Report> errors = flow_script_errors(capture);
		// The number of errors is asserted before the first is read, since indexing an empty
		// vector would be undefined.
		if (row.error[0]) {
			ASSERT_EQ(errors.size(), 1u);
			EXPECT_EQ(errors[0].error, row.error);
			EXPECT_EQ(errors[0].function, row.method);
		} else {
			// The streamed text is evaluated only when the expectation fails, and then the vector
			// has at least one entry.
			EXPECT_TRUE(errors.empty()) << errors[0].error;
		}
	}
	memdelete(owner);
}

TEST_F(VisualScriptFlowControlTest, StepResultsOfTheInstances) {
	Variant in[4], out[2], mem[2];
	// The pointer arrays are set up once; later assignments to in[] change what the next step call
	// sees. mem stands for the working memory that a running function would keep for the node
	// between steps.
	const Variant *inputs[4] = { &in[0], &in[1], &in[2], &in[3] };
	Variant *outputs[2] = { &out[0], &out[1] };
	Variant::CallError ce;
	String text;
	typedef VisualScriptNodeInstance NI;

	Ref<VisualScriptSequence> seq = make<VisualScriptSequence>();
	NI *one = seq->instance(nullptr);
	// A single step is also the last one, so the result is the bare port 0: there is nothing to
	// return for and no push bit.
	EXPECT_EQ(one->step(inputs, outputs, NI::START_MODE_BEGIN_SEQUENCE, mem, ce, text), 0);
	EXPECT_EQ(out[0], Variant(0));
	seq->set_steps(3);
	NI *three = seq->instance(nullptr);
	// While further steps remain, the result is the port number combined with the push bit, which
	// brings control back in continue mode. For three steps that gives 0 with the bit, 1 with the
	// bit, then a plain 2. The position between calls travels in mem, so the same array must be
	// passed on.
	EXPECT_EQ(three->step(inputs, outputs, NI::START_MODE_BEGIN_SEQUENCE, mem, ce, text), 0 | NI::STEP_PUSH_STACK_BIT);
	EXPECT_EQ(three->step(inputs, outputs, NI::START_MODE_CONTINUE_SEQUENCE, mem, ce, text), 1 | NI::STEP_PUSH_STACK_BIT);
	EXPECT_EQ(three->step(inputs, outputs, NI::START_MODE_CONTINUE_SEQUENCE, mem, ce, text), 2);
	EXPECT_EQ(out[0], Variant(2));
	// An instance keeps the count it was made with.
	mem[0] = Variant();
	EXPECT_EQ(one->step(inputs, outputs, NI::START_MODE_BEGIN_SEQUENCE, mem, ce, text), 0);
	memdelete(one);
	memdelete(three);

	Ref<VisualScriptSwitch> sw = make<VisualScriptSwitch>();
	NI *empty = sw->instance(nullptr);
	// With no cases the one sequence output is "done" and the one value input is the tested value.
	// "done" sits at the index equal to the case count, so the step answers 0.
	EXPECT_EQ(sw->get_output_sequence_port_count(), 1);
	EXPECT_EQ(sw->get_input_value_port_count(), 1);
	EXPECT_EQ(empty->step(inputs, outputs, NI::START_MODE_BEGIN_SEQUENCE, mem, ce, text), 0);
	memdelete(empty);
	sw->set("case_count", 2);
	NI *two = sw->instance(nullptr);
	// Ports 0 and 1 hold the case values and port 2 the tested value. All are 5, so both cases
	// match: the first one wins with 0 and the push bit, and the continuing call goes to "done" at
	// 2 without trying case 1.
	in[0] = 5, in[1] = 5, in[2] = 5;
	EXPECT_EQ(two->step(inputs, outputs, NI::START_MODE_BEGIN_SEQUENCE, mem, ce, text), 0 | NI::STEP_PUSH_STACK_BIT);
	EXPECT_EQ(two->step(inputs, outputs, NI::START_MODE_CONTINUE_SEQUENCE, mem, ce, text), 2);
	memdelete(two);

	Ref<VisualScriptReturn> ret = make<VisualScriptReturn>();
	NI *plain = ret->instance(nullptr);
	// The first instance was made before the switch and the second after it, and each keeps the
	// setting it was created with.
	ret->set_enable_return_value(true);
	NI *valued = ret->instance(nullptr);
	in[0] = String("kept");
	EXPECT_EQ(plain->step(inputs, outputs, NI::START_MODE_BEGIN_SEQUENCE, mem, ce, text), int(NI::STEP_EXIT_FUNCTION_BIT));
	EXPECT_EQ(mem[0], Variant());
	EXPECT_EQ(valued->step(inputs, outputs, NI::START_MODE_BEGIN_SEQUENCE, mem, ce, text), int(NI::STEP_EXIT_FUNCTION_BIT));
	// The return value is handed over through the first working memory slot; without the option
	// that slot ends up nil.
	EXPECT_EQ(mem[0], Variant("kept"));
	memdelete(plain);
	memdelete(valued);

	Ref<VisualScriptWhile> wh = make<VisualScriptWhile>();
	NI *w = wh->instance(nullptr);
	in[0] = true;
	// The loop decides by its condition and not by the start mode: continue mode with true repeats
	// and pushes, while begin mode with the integer 0, which counts as false, takes "exit" at port
	// 1 without pushing.
	EXPECT_EQ(w->step(inputs, outputs, NI::START_MODE_CONTINUE_SEQUENCE, mem, ce, text), 0 | NI::STEP_PUSH_STACK_BIT);
	in[0] = 0;
	EXPECT_EQ(w->step(inputs, outputs, NI::START_MODE_BEGIN_SEQUENCE, mem, ce, text), 1);
	memdelete(w);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
}

TEST_F(VisualScriptFlowControlTest, PortsTextsAndProperties) {
	// What a node straight from the registry shows. The size of outputs is also the expected
	// number of sequence outputs.
	struct Row {
		const char *path;
		const char *type;
		const char *caption;
		const char *text;
		std::vector<const char *> outputs;
	};
	// These are defaults: a new sequence has one step, labelled "1" although its value output
	// counts from 0, a new switch has only "done", and an input filter has no outputs until
	// filters are added.
	const Row rows[] = {
		{ "flow_control/return", "VisualScriptReturn", "Return", "", {} },
		{ "flow_control/condition", "VisualScriptCondition", "Condition", "if (cond) is:  ", { "true", "false", "done" } },
		{ "flow_control/while", "VisualScriptWhile", "While", "while (cond): ", { "repeat", "exit" } },
		{ "flow_control/iterator", "VisualScriptIterator", "Iterator", "for (elem) in (input): ", { "each", "exit" } },
		{ "flow_control/sequence", "VisualScriptSequence", "Sequence", "in order: ", { "1" } },
		{ "flow_control/switch", "VisualScriptSwitch", "Switch", "'input' is:", { "done" } },
		{ "flow_control/input_filter", "VisualScriptInputFilter", "InputFilter", "", {} },
		{ "flow_control/type_cast", "VisualScriptTypeCast", "TypeCast", "Is Object?", { "yes", "no" } },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.path);
		Ref<VisualScriptNode> n = VisualScriptLanguage::singleton->create_node_from_name(row.path);
		ASSERT_TRUE(n.is_valid());
		EXPECT_EQ(n->get_type(), row.type);
		EXPECT_EQ(n->get_caption(), row.caption);
		EXPECT_EQ(n->get_text(), row.text);
		EXPECT_EQ(n->get_category(), "flow_control");
		EXPECT_TRUE(n->has_input_sequence_port());
		ASSERT_EQ(n->get_output_sequence_port_count(), int(row.outputs.size()));
		for (size_t i = 0; i < row.outputs.size(); i++)
			EXPECT_EQ(n->get_output_sequence_port_text(int(i)), row.outputs[i]);
		// By class name too, as stored files make them.
		Object *by_name = ObjectTypeDB::instance(row.type);
		ASSERT_NE(by_name, nullptr);
		// The object was never placed in a Ref, so it has to be deleted by hand.
		memdelete(by_name);
	}
	// This path makes the same class as "flow_control/return" but with the value option already
	// on, which is what gives the node its "result" port.
	Ref<VisualScriptReturn> with_value = VisualScriptLanguage::singleton->create_node_from_name("flow_control/return_with_value");
	ASSERT_TRUE(with_value.is_valid());
	EXPECT_TRUE(with_value->is_return_value_enabled());
	EXPECT_EQ(with_value->get_input_value_port_info(0).name, "result");

	List<PropertyInfo> props;
	with_value->get_property_list(&props);
	bool found = false;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		const PropertyInfo &p = E->get();
		if (p.name == "return_value/type") {
			found = true;
			EXPECT_TRUE(p.hint_string.begins_with("Any,bool,int,float,String,Vector2,"));
			EXPECT_TRUE(p.hint_string.ends_with(",Vector3Array,ColorArray"));
		}
	}
	// Without this check a missing property would pass unnoticed, since the expectations inside
	// the loop would never run.
	EXPECT_TRUE(found);

	ReportCapture capture;
	Ref<VisualScriptSequence> seq = make<VisualScriptSequence>();
	// A refused count leaves the old one in place: 1 stays 1 after both 0 and one more than the
	// maximum.
	seq->set_steps(0);
	EXPECT_EQ(seq->get_steps(), 1);
	EXPECT_EQ(capture.last().error, "Condition ' p_steps<1 ' is true.");
	seq->set_steps(VisualScriptSequence::MAX_STEPS + 1);
	EXPECT_EQ(seq->get_steps(), 1);

	// Switch counts beyond the 8-bit value ports are refused; indices checked.
	Ref<VisualScriptSwitch> sw = make<VisualScriptSwitch>();
	capture.clear();
	EXPECT_FALSE(set_ok(sw.ptr(), "case_count", 256));
	EXPECT_EQ(sw->get_input_value_port_count(), 1);
	EXPECT_FALSE(capture.empty());
	// A negative count must not create or remove ports; the tested input remains the only one.
	sw->set("case_count", -1);
	EXPECT_EQ(sw->get_input_value_port_count(), 1);
	sw->set("case_count", 2);
	// Sets the type of the second case, which is value port 1. With two cases the tested input
	// follows at port 2.
	sw->set("case/1", int(Variant::STRING));
	EXPECT_EQ(sw->get_input_value_port_info(1).type, Variant::STRING);
	EXPECT_EQ(sw->get_input_value_port_info(1).name, " =");
	EXPECT_EQ(sw->get_input_value_port_info(2).name, "input");
	EXPECT_TRUE(sw->has_mixed_input_and_sequence_ports());
	capture.clear();
	bool valid = true;
	// Two cases allow the indices 0 and 1, so 2 is the first one out of range.
	sw->get("case/2", &valid);
	EXPECT_EQ(capture.last().error, "Index idx out of size (case_values.size()).");
	List<PropertyInfo> sprops;
	sw->get_property_list(&sprops);
	std::vector<std::string> names;
	for (const List<PropertyInfo>::Element *E = sprops.front(); E; E = E->next()) {
		const PropertyInfo &p = E->get();
		std::string name = String(p.name).utf8().get_data();
		// The list also holds properties the node inherits, so the rest are skipped. rfind with
		// position 0 can match only at the start, which makes it a prefix test.
		if (name == "case_count" || name.rfind("case/", 0) == 0)
			names.push_back(name);
	}
	// The order matters as well as the names: with the count ahead of the cases, restoring the
	// properties in list order creates the cases before they are assigned.
	EXPECT_EQ(names, (std::vector<std::string>{ "case_count", "case/0", "case/1" }));
}

/* ---------------------------------------------------------------- type cast */

TEST_F(VisualScriptFlowControlTest, TypeCastByClassAndScript) {
	// Two KX scripts, one extending the other, and a sibling.
	tmp.write("project/base.kx", "extends Node\nfunc f():\n\treturn 1\n");
	tmp.write("project/mid.kx", "extends \"res://base.kx\"\n");
	tmp.write("project/leaf.kx", "extends \"res://mid.kx\"\n");
	tmp.write("project/other.kx", "extends Node\n");
	// Loading the leaf brings in mid.kx and base.kx through its extends chain. The references stay
	// in scope for the whole test, so the paths in the rows below still lead to loaded scripts.
	Ref<Script> leaf = ResourceLoader::load("res://leaf.kx");
	Ref<Script> other = ResourceLoader::load("res://other.kx");
	ASSERT_TRUE(leaf.is_valid());
	ASSERT_TRUE(other.is_valid());
	Ref<ImageTexture> texture = make<ImageTexture>();
	// No file is written for this path. Naming a live texture is enough for the path to resolve to
	// a resource that is not a script, which the last row needs.
	texture->set_path("res://icon.tex");

	Node *node = memnew(Node);
	Button *button = memnew(Button);
	Node *scripted = memnew(Node);
	scripted->set_script(leaf.get_ref_ptr());
	Button *wrong_class = memnew(Button);
	wrong_class->set_script(other.get_ref_ptr());

	struct Row {
		const char *base_type;
		const char *script;
		Variant input;
		int port;
		const char *error;
	};
	// Port 0 is "yes" and port 1 "no", but port 0 by itself does not prove a match: the plain
	// number 3 also gives 0, together with an error text. An unknown class is a quiet "no", and so
	// is a script path that nobody has loaded.
	const Row rows[] = {
		{ "Object", "", Variant(node), 0, "" },
		{ "Control", "", Variant(node), 1, "" },
		{ "Control", "", Variant(button), 0, "" },
		{ "Button", "", Variant(button), 0, "" },
		{ "NoSuchClass", "", Variant(button), 1, "" },
		{ "Object", "", Variant(3), 0, "Instance is null" },
		{ "Node", "res://base.kx", Variant(scripted), 0, "" }, // two levels up the chain
		{ "Node", "res://leaf.kx", Variant(scripted), 0, "" },
		{ "Node", "res://other.kx", Variant(scripted), 1, "" },
		{ "Control", "res://other.kx", Variant(wrong_class), 0, "" }, // base type ignored
		{ "Node", "res://base.kx", Variant(node), 1, "" }, // no script
		{ "Node", "res://never_loaded.kx", Variant(scripted), 1, "" },
		{ "Node", "res://icon.tex", Variant(scripted), 1, "Script path is not a script: res://icon.tex" },
	};
	typedef VisualScriptNodeInstance NI;
	for (const Row &row : rows) {
		SCOPED_TRACE(std::string(row.base_type) + " " + row.script);
		Ref<VisualScriptTypeCast> cast = make<VisualScriptTypeCast>();
		cast->set_base_type(row.base_type);
		cast->set_base_script(row.script);
		NI *inst = cast->instance(nullptr);
		// Starts with a leftover value so that the check below can tell a cleared output from an
		// untouched one.
		Variant out = String("stale");
		Variant *outputs[1] = { &out };
		const Variant *inputs[1] = { &row.input };
		Variant::CallError ce;
		String text;
		EXPECT_EQ(inst->step(inputs, outputs, NI::START_MODE_BEGIN_SEQUENCE, nullptr, ce, text), row.port);
		EXPECT_EQ(text, row.error);
		EXPECT_EQ(ce.error, row.error[0] ? Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND : Variant::CallError::CALL_OK);
		// The condition covers both tests before the question mark: the input is passed on only
		// for a match without an error, and in the other cases the output must be nil.
		EXPECT_EQ(out, row.port == 0 && !row.error[0] ? row.input : Variant());
		memdelete(inst);
	}

	// A freed object counts as no object.
	Node *gone = memnew(Node);
	// The Variant goes on holding the old pointer after the delete, so the step has to notice that
	// the object is gone before using it.
	Variant freed = gone;
	memdelete(gone);
	Ref<VisualScriptTypeCast> cast = make<VisualScriptTypeCast>();
	NI *inst = cast->instance(nullptr);
	Variant out;
	Variant *outputs[1] = { &out };
	const Variant *inputs[1] = { &freed };
	Variant::CallError ce;
	String text;
	inst->step(inputs, outputs, NI::START_MODE_BEGIN_SEQUENCE, nullptr, ce, text);
	EXPECT_EQ(text, "Instance is null");
	memdelete(inst);

	cast->set_base_script("res://some/folder/leaf.kx");
	// With a script set, the text shows just the file name of its path, and the script need not
	// exist. Once the script is cleared, the text falls back to the base type.
	EXPECT_EQ(cast->get_text(), "Is leaf.kx?");
	cast->set_base_script("");
	cast->set_base_type("Node");
	EXPECT_EQ(cast->get_text(), "Is Node?");

	// None of these nodes was added to a tree or given a parent, so the test frees them itself.
	memdelete(node);
	memdelete(button);
	memdelete(scripted);
	memdelete(wrong_class);
}

/* ---------------------------------------------------------------- input filter */

namespace {

// Builds a key event with the fields the filter rows vary. Shift is the one modifier that can be
// set here.
InputEvent key_event(uint32_t p_scancode, uint32_t p_unicode, bool p_pressed, bool p_echo = false, bool p_shift = false) {
	InputEvent e;
	e.type = InputEvent::KEY;
	e.key.scancode = p_scancode;
	e.key.unicode = p_unicode;
	e.key.pressed = p_pressed;
	e.key.echo = p_echo;
	e.key.mod.shift = p_shift;
	return e;
}

// The type tells the filter which part of the event to read, so it must agree with the part being
// filled in.
InputEvent joy_motion(int p_axis, float p_value) {
	InputEvent e;
	e.type = InputEvent::JOYSTICK_MOTION;
	e.joy_motion.axis = p_axis;
	e.joy_motion.axis_value = p_value;
	return e;
}

InputEvent mouse_button(int p_index, bool p_pressed) {
	InputEvent e;
	e.type = InputEvent::MOUSE_BUTTON;
	e.mouse_button.button_index = p_index;
	e.mouse_button.pressed = p_pressed;
	return e;
}

} // namespace

TEST_F(VisualScriptFlowControlTest, InputFilterMatchesAndTexts) {
	Ref<VisualScriptInputFilter> f = make<VisualScriptInputFilter>();
	EXPECT_EQ(f->get_output_sequence_port_count(), 0);
	// The count comes first, because it creates the slots that the "filter_N/" names address.
	ASSERT_TRUE(set_ok(f.ptr(), "filter_count", 6));
	// 0: key A pressed; 1: key with nothing; 2: unicode 'a'; 3: joy axis 1 max 0.5;
	// 4: joy axis 1 min; 5: mouse button Any.
	f->set("filter_0/type", int(InputEvent::KEY));
	// Key codes are set and read back as key names, not as numbers.
	f->set("filter_0/scancode", "A");
	f->set("filter_1/type", int(InputEvent::KEY));
	f->set("filter_2/type", int(InputEvent::KEY));
	f->set("filter_2/unicode", "a");
	f->set("filter_3/type", int(InputEvent::JOYSTICK_MOTION));
	// Set to 3 and then to 1 to show that the second index replaces the first outright. If old
	// bits were merely merged, 3 and 1 would read back as 3.
	f->set("filter_3/axis_index", 3);
	f->set("filter_3/axis_index", 1);
	// Mode 1 matches values above the threshold. Filter 4 leaves the mode alone and so watches the
	// negative side of the same axis.
	f->set("filter_3/mode", 1);
	f->set("filter_4/type", int(InputEvent::JOYSTICK_MOTION));
	f->set("filter_4/axis_index", 1);
	f->set("filter_5/type", int(InputEvent::MOUSE_BUTTON));
	f->set("filter_5/button_index", 0);

	EXPECT_EQ(f->get("filter_3/axis_index"), Variant(1));
	EXPECT_EQ(f->get("filter_3/mode"), Variant(1));
	// Neither the threshold nor "pressed" was set above; 0.5 and true are the defaults that a new
	// filter of the type starts with.
	EXPECT_EQ(double(f->get("filter_3/treshold")), 0.5);
	EXPECT_EQ(f->get("filter_0/pressed"), Variant(true));
	EXPECT_EQ(f->get("filter_0/scancode"), Variant("A"));

	const uint32_t KA = uint32_t(find_keycode("A"));
	struct Row {
		InputEvent event;
		int result;
	};
	// The result when no filter matches: the graph does not go on from this node.
	const int NONE = VisualScriptNodeInstance::STEP_NO_ADVANCE_BIT;
	// A match answers with the index of the filter, which is also its sequence output. Key filter
	// 0 wants an exact state, so release, shift or echo each spoil it, whereas filter 1, with
	// neither key nor character, accepts all three. Axis limits are strict: 0.6 passes and 0.5
	// does not, and likewise on the negative side.
	const Row rows[] = {
		{ key_event(KA, 0, true), 0 },
		{ key_event(KA, 0, false), NONE }, // release
		{ key_event(KA, 0, true, false, true), NONE }, // shift held
		{ key_event(KA, 0, true, true), NONE }, // echo
		{ key_event(0, 0, false, true, true), 1 }, // no key, no character: anything else goes
		{ key_event(KA + 1, 'a', true), 2 }, // the character, whatever the key
		{ joy_motion(1, 0.6f), 3 },
		{ joy_motion(1, 0.5f), NONE },
		{ joy_motion(0, 0.9f), NONE },
		{ joy_motion(1, -0.6f), 4 },
		{ joy_motion(1, -0.5f), NONE },
		{ mouse_button(1, true), NONE }, // "Any" is not a wildcard
		{ mouse_button(0, true), 5 },
	};
	typedef VisualScriptNodeInstance NI;
	NI *inst = f->instance(nullptr);
	for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); i++) {
		SCOPED_TRACE(i);
		Variant in = rows[i].event;
		Variant out;
		const Variant *inputs[1] = { &in };
		Variant *outputs[1] = { &out };
		Variant::CallError ce;
		String text;
		EXPECT_EQ(inst->step(inputs, outputs, NI::START_MODE_BEGIN_SEQUENCE, nullptr, ce, text), rows[i].result);
		EXPECT_EQ(out, in); // a filter of its type was examined in every row
	}
	// A motion event: no filter of its type, the output untouched.
	{
		InputEvent motion;
		motion.type = InputEvent::MOUSE_MOTION;
		// The 7 marks an output that was not written; the 3 is an input that is no event at all.
		Variant in = motion, out = 7, bad = 3;
		const Variant *inputs[1] = { &in };
		Variant *outputs[1] = { &out };
		Variant::CallError ce;
		String text;
		EXPECT_EQ(inst->step(inputs, outputs, NI::START_MODE_BEGIN_SEQUENCE, nullptr, ce, text), NONE);
		EXPECT_EQ(out, Variant(7));
		inputs[0] = &bad;
		// The port returned here is 0, the same as a match of filter 0, so the call error and the
		// text are what tell the two apart.
		EXPECT_EQ(inst->step(inputs, outputs, NI::START_MODE_BEGIN_SEQUENCE, nullptr, ce, text), 0);
		EXPECT_EQ(text, "Input value not of type event");
		EXPECT_EQ(ce.error, Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND);
	}
	memdelete(inst);

	f->set("filter_0/mod_ctrl", true);
	// The label consists of the modifiers, the key, the pressed state and the filter index, which
	// keeps two filters with equal settings distinguishable.
	EXPECT_EQ(f->get_output_sequence_port_text(0), "Ctrl+KeyCode: A, Pressed - 0");
	EXPECT_EQ(f->get_output_sequence_port_text(1), "No Key - 1");
	EXPECT_EQ(f->get_output_sequence_port_text(2), "Uniode: a, Pressed - 2");
	EXPECT_EQ(f->get_output_sequence_port_text(3), "JoyMotion Axis 1 > 0.5 - 3");
	EXPECT_EQ(f->get_output_sequence_port_text(4), "JoyMotion Axis 1 < -0.5 - 4");
	EXPECT_EQ(f->get_output_sequence_port_text(5), "Any Mouse Button, Pressed - 5");
	f->set("filter_1/type", int(InputEvent::MOUSE_MOTION));
	// 3 sets the bits for the left button (1) and the right one (2), and the text names the right
	// one first.
	f->set("filter_1/button_mask", 3);
	EXPECT_EQ(f->get_output_sequence_port_text(1), "Right+Left+Mouse Motion - 1");
	// An index with neither a name nor the meaning "Any" leaves the button part blank. The
	// modifiers are set in a different order from the one in the text, which shows that the label
	// uses a fixed order.
	f->set("filter_5/button_index", -3);
	f->set("filter_5/mod_alt", true);
	f->set("filter_5/mod_shift", true);
	f->set("filter_5/mod_meta", true);
	f->set("filter_5/mod_ctrl", true);
	EXPECT_EQ(f->get_output_sequence_port_text(5), "Meta+Ctrl+Shift+Alt+ Mouse Button, Pressed - 5");

	// "type" resets the whole filter.
	f->set("filter_5/type", int(InputEvent::KEY));
	// The Alt flag set above is gone and "pressed" is back at its default. Members must therefore
	// be set after the type, or they are lost.
	EXPECT_EQ(f->get("filter_5/mod_alt"), Variant(false));
	EXPECT_EQ(f->get("filter_5/pressed"), Variant(true));

	// Actions: a name no "input/" setting has stores 0 and reads "None".
	f->set("filter_4/type", int(InputEvent::ACTION));
	EXPECT_FALSE(set_ok(f.ptr(), "filter_4/action_name", "no_such_action_here"));
	EXPECT_EQ(f->get("filter_4/action_name"), Variant("None"));

	// Bounds: counts, indices and axis indices that do not fit are refused.
	ReportCapture capture;
	EXPECT_FALSE(set_ok(f.ptr(), "filter_count", VisualScriptInputFilter::MAX_FILTERS + 1));
	// The refused count leaves all six filters in place, so the indices 0 to 5 remain the valid
	// ones for the checks that follow.
	EXPECT_EQ(f->get_output_sequence_port_count(), 6);
	EXPECT_FALSE(set_ok(f.ptr(), "filter_9/type", 1));
	EXPECT_EQ(capture.last().error, "Index idx out of size (filters.size()).");
	EXPECT_FALSE(set_ok(f.ptr(), "filter_3/axis_index", INT32_MAX));
	// The refused index must not disturb the stored one.
	EXPECT_EQ(f->get("filter_3/axis_index"), Variant(1));
	EXPECT_FALSE(set_ok(f.ptr(), "nothing", 1));
	EXPECT_FALSE(set_ok(f.ptr(), "filter_0/treshold", 1)); // not a member of a key filter
}

TEST_F(VisualScriptFlowControlTest, InputFilterStoredAndRunFromInput) {
	// The filter node restored from its stored form, count first, type before members.
	FlowGraph g(vs, "_input", { "event" });
	Ref<VisualScriptInputFilter> f = make<VisualScriptInputFilter>();
	f->set("filter_count", 2);
	f->set("filter_0/type", int(InputEvent::MOUSE_BUTTON));
	f->set("filter_0/button_index", 1);
	// Requires the double click, so an ordinary press of the same button should not match this
	// filter.
	f->set("filter_0/doubleclicked", true);
	f->set("filter_1/type", int(InputEvent::KEY));
	f->set("filter_1/scancode", "Space");
	int fid = g.add(f);
	int m0 = g.mark("double left");
	int m1 = g.mark("space");
	g.seq(g.entry, 0, fid).seq(fid, 0, m0).seq(fid, 1, m1).data(g.entry, 0, fid, 0);

	Node *owner = stored_owner();
	Ref<VisualScript> loaded = owner->get_script();
	ASSERT_TRUE(loaded.is_valid());
	// Node ids survive storing, so the id given out while building finds the same node in the
	// loaded script.
	Ref<VisualScriptInputFilter> restored = loaded->get_node("_input", fid);
	ASSERT_TRUE(restored.is_valid());
	EXPECT_EQ(restored->get("filter_count"), Variant(2));
	EXPECT_EQ(restored->get("filter_0/doubleclicked"), Variant(true));
	EXPECT_EQ(restored->get("filter_1/scancode"), Variant("Space"));
	EXPECT_EQ(restored->get("filter_1/pressed"), Variant(true));

	InputEvent dbl = mouse_button(1, true);
	dbl.mouse_button.doubleclick = true;
	InputEvent space = key_event(uint32_t(find_keycode("Space")), ' ', true);
	// The plain click in the middle matches neither filter. Three events should therefore leave
	// two marks.
	const InputEvent events[] = { dbl, mouse_button(1, true), space };
	for (const InputEvent &e : events)
		vs_call(owner, "_input", { Variant(e) });
	EXPECT_EQ(Variant(flow_trace()), Variant(arr({ "double left", "space" })));

	// The same events fed through the viewport to the node's "_input".
	flow_trace().clear();
	// The tree must be initialised before its root is used, and the owner has to be inside it with
	// input processing on, or the viewport would not pass events to it.
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	tree->get_root()->add_child(owner);
	owner->set_process_input(true);
	for (const InputEvent &e : events)
		tree->get_root()->input(e);
	EXPECT_EQ(Variant(flow_trace()), Variant(arr({ "double left", "space" })));
	// The owner is taken out before it is deleted, and the tree is finished before its own
	// deletion, so neither is freed while still in use.
	tree->get_root()->remove_child(owner);
	memdelete(owner);
	tree->finish();
	memdelete(tree);
}

/* ---------------------------------------------------------------- yields in loops */

namespace {

// The root node carries the script that the test saves as flow.tres, so that file must exist
// before the scene is loaded. The one-shot timer fires once per start, which lets the test release
// the yields one at a time.
const char *WALKER_TSCN = R"([kx_scene load_steps=2 format=1]

[ext_resource path="res://flow.tres" type="Script" id=1]

[node name="Walker" type="Node"]

script/script = ExtResource( 1 )

[node name="Timer" type="Timer" parent="."]

wait_time = 0.25
one_shot = true
)";

} // namespace

TEST_F(VisualScriptFlowControlTest, AYieldInsideAnIteratorBodyResumesTheLoop) {
	// walk(list): for elem in list: mark elem; yield on the timer. Then mark "exit".
	vs->add_variable("timer");
	FlowGraph g(vs, "walk", { "list" });
	int it = g.node("flow_control/iterator");
	int m = g.add(make<TestVSFlowMark>());
	int get = g.add<TestVSGetMember>({ "timer" });
	// Input 0 is the object to wait on. Its nil default only holds the place, since a data
	// connection supplies the timer; the signal name and an empty argument list follow.
	int wait = g.add<TestVSYield>({ Variant(), String("timeout"), Array() });
	int exit = g.mark("exit");
	// Nothing is connected after the wait. Once resumed, the body is finished, and control can
	// reach the next element only if the stack with the iterator's position was kept across the
	// yield.
	g.seq(g.entry, 0, it).seq(it, 0, m).seq(m, 0, wait).seq(it, 1, exit);
	g.data(g.entry, 0, it, 0).data(it, 0, m, 0).data(get, 0, wait, 0);
	ASSERT_EQ(ResourceSaver::save("res://flow.tres", vs), OK);
	tmp.write("project/walker.tscn", WALKER_TSCN);
	Ref<PackedScene> scene = ResourceLoader::load("res://walker.tscn");
	ASSERT_TRUE(scene.is_valid());
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	Node *owner = scene->instance(false);
	ASSERT_NE(owner, nullptr);
	Timer *timer = owner->get_node(NodePath("Timer"))->cast_to<Timer>();
	ASSERT_NE(timer, nullptr);
	// Fills the script variable "timer", which the get node reads whenever the wait node needs its
	// object.
	owner->set("timer", timer);
	tree->get_root()->add_child(owner);
	ReportCapture capture;

	// The call comes back at the first yield with a function state instead of a result, so just
	// the first element has been marked.
	Ref<VisualScriptFunctionState> state = vs_call(owner, "walk", { arr({ 1, 2, 3 }) });
	EXPECT_TRUE(state.is_valid());
	EXPECT_EQ(Variant(flow_trace()), Variant(arr({ 1 })));
	// Letting go of the state shows that the pending resumption does not depend on the caller
	// keeping it.
	state = Ref<VisualScriptFunctionState>();
	// The trace after each of three timeouts. The third one resumes after the last element, so the
	// iterator finds nothing more and takes "exit".
	const Array expected[] = { arr({ 1, 2 }), arr({ 1, 2, 3 }), arr({ 1, 2, 3, "exit" }) };
	for (const Array &want : expected) {
		timer->start();
		// Four frames of 0.1 add up to 0.4, past the wait of 0.25, and the timer stops after
		// firing once. The body's next yield then waits for the following start, so a round
		// advances the loop by exactly one element. The flush runs calls queued during the frame.
		for (int i = 0; i < 4; i++) {
			tree->idle(0.1f);
			MessageQueue::get_singleton()->flush();
		}
		EXPECT_EQ(Variant(flow_trace()), Variant(want)) << String(Variant(flow_trace())).utf8().get_data();
	}
	EXPECT_TRUE(flow_script_errors(capture).empty());

	tree->get_root()->remove_child(owner);
	memdelete(owner);
	tree->finish();
	memdelete(tree);
}
