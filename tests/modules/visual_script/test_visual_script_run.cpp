// Visual scripts that run: the module's registration and node registry, the
// wiring of instances, the interpreter over real objects, scenes and the
// debugger, KXScript as the outside peer, and function states.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/globals.h"
#include "core/io/resource_saver.h"
#include "core/os/thread.h"
#include "core/script_debugger.h"
#include "modules/visual_script/register_types.h"
#include "modules/visual_script/visual_script.h"
#include "modules/visual_script/visual_script_func_nodes.h"
#include "modules/visual_script/visual_script_nodes.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/timer.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/report_capture.h"
#include "tests/support/visual_script_test_nodes.h"

namespace {

// The returned Ref is the sole owner of the new object, so a node made here lives on only if the
// caller stores the Ref or hands it to something that holds it, such as a script's add_node.
template <class T>
Ref<T> make() {
	return Ref<T>(memnew(T));
}

/* Builds one function of a script: nodes get consecutive ids from the
 * script's next free one. */
struct Graph {
	Ref<VisualScript> vs;
	StringName name;
	// Stays -1 until the constructor has added the function node. Its data output i carries
	// argument i, so data(g.entry, 1, ...) wires the second argument.
	int entry = -1;

	// The function must exist in the script before add() puts nodes under its name, and the
	// arguments and stack settings go onto the entry node before it is added. A test can leave the
	// sizes alone and get a flow stack of 256, pass a tiny one to provoke an overflow, or set
	// p_stack_less to run without one.
	Graph(const Ref<VisualScript> &p_vs, const char *p_name, std::vector<const char *> p_args = {}, int p_stack_size = 256, bool p_stack_less = false)
	    : vs(p_vs), name(p_name) {
		vs->add_function(name);
		Ref<VisualScriptFunction> f = make<VisualScriptFunction>();
		for (const char *a : p_args)
			f->add_argument(Variant::NIL, a);
		f->set_stack_size(p_stack_size);
		f->set_stack_less(p_stack_less);
		// The entry goes through the same add() as the rest, so it takes the first id and a graph
		// built without interruption continues from it: entry + 1, entry + 2 and so on.
		// FailuresStopTheFunctionWithAScriptError counts on this when it expects error lines as
		// offsets from the entry.
		entry = add(f);
	}
	// Default i belongs to input port i, so a port that is to be wired later needs a placeholder
	// to reach the ones after it: { Variant(), 1 } leaves port 0 nil for a link and sets port 1 to
	// 1. The id is handed back because links name nodes by id.
	int add(Ref<VisualScriptNode> p_node, std::vector<Variant> p_defaults = {}) {
		int id = vs->get_available_id();
		vs->add_node(name, id, p_node);
		for (size_t i = 0; i < p_defaults.size(); i++)
			p_node->set_default_input_value(int(i), p_defaults[i]);
		return id;
	}
	template <class T>
	int add(std::vector<Variant> p_defaults = {}) { return add(make<T>(), p_defaults); }
	// Links p_from's sequence output to p_to, which decides what runs next. Returning the graph
	// lets links be chained in one statement; nothing here checks that the script accepted the
	// link.
	Graph &seq(int p_from, int p_output, int p_to) {
		vs->sequence_connect(name, p_from, p_output, p_to);
		return *this;
	}
	// Links a value, not control. A node that has data links but no place in a sequence, such as
	// an adder, is run when a node that needs its output is about to run.
	Graph &data(int p_from, int p_port, int p_to, int p_to_port) {
		vs->data_connect(name, p_from, p_port, p_to, p_to_port);
		return *this;
	}
};

/* sum(a, b): return a + b. */
void build_sum(const Ref<VisualScript> &p_vs) {
	// The adder has no sequence link. The entry leads straight to the return node, whose input
	// depends on the adder, so the sum is worked out just before the return runs.
	Graph g(p_vs, "sum", { "a", "b" });
	int add = g.add<TestVSAdd>();
	int ret = g.add<TestVSReturn>();
	g.seq(g.entry, 0, ret).data(g.entry, 0, add, 0).data(g.entry, 1, add, 1).data(add, 0, ret, 0);
}

/* count(n): for i in n rounds, total += 1 on the owner; return the sum of the rounds. */
void build_count(const Ref<VisualScript> &p_vs) {
	Graph g(p_vs, "count", { "n" });
	int loop = g.add<TestVSLoop>();
	int acc = g.add<TestVSAccumulate>();
	int get = g.add<TestVSGetMember>({ "total" });
	int one = g.add<TestVSAdd>({ Variant(), 1 });
	int set = g.add<TestVSSetMember>({ "total" });
	int ret = g.add<TestVSReturn>();
	// Output 0 of the loop is its body and output 1 is taken when the rounds are over. The body
	// ends at the setter without a link back to the loop: running out of nodes there is what
	// returns control to the loop through the flow stack.
	g.seq(g.entry, 0, loop).seq(loop, 0, acc).seq(acc, 0, set).seq(loop, 1, ret);
	// The accumulator adds up the round numbers, so count(10) returns 0 + 1 + ... + 9 = 45, while
	// total grows by 10. Input 0 of the member nodes is the member's name, which is why the new
	// value enters the setter at port 1.
	g.data(g.entry, 0, loop, 0).data(loop, 0, acc, 0).data(get, 0, one, 0).data(one, 0, set, 1).data(acc, 0, ret, 0);
}

/* nested(n, m): n rounds of m rounds each adding 1 to total; returns nothing. */
void build_nested(const Ref<VisualScript> &p_vs) {
	Graph g(p_vs, "nested", { "n", "m" });
	int outer = g.add<TestVSLoop>();
	int inner = g.add<TestVSLoop>();
	int get = g.add<TestVSGetMember>({ "total" });
	int one = g.add<TestVSAdd>({ Variant(), 1 });
	int set = g.add<TestVSSetMember>({ "total" });
	// The inner loop is the body of the outer one and is started afresh in each outer round, so
	// nested(3, 4) adds 12 to total. Output 1 of both loops is left unconnected, and the call
	// therefore ends with nil.
	g.seq(g.entry, 0, outer).seq(outer, 0, inner).seq(inner, 0, set);
	g.data(g.entry, 0, outer, 0).data(g.entry, 1, inner, 0).data(get, 0, one, 0).data(one, 0, set, 1);
}

/* deep(x): return owner.deep(x), with no end. */
void build_runaway(const Ref<VisualScript> &p_vs) {
	Graph g(p_vs, "deep", { "x" });
	// Input 0 is the method's name and input 1 its argument. The call goes through the owner, so
	// each level is a full new call of the script function and counts towards the call depth
	// limit.
	int call = g.add<TestVSCallOwner>({ "deep" });
	int ret = g.add<TestVSReturn>();
	g.seq(g.entry, 0, call).seq(call, 0, ret).data(g.entry, 0, call, 1).data(call, 0, ret, 0);
}

// The functions carry the same names and arguments as the graphs above, so a test can send one
// call to both nodes and compare results and total. call_other reaches sum on any object it is
// given, which lets KXScript call into the visual script.
const char *PEER_KX = R"(extends Node

var total = 0

func sum(a, b):
	return a + b

func count(n):
	var acc = 0
	for i in range(n):
		acc += i
		total = total + 1
	return acc

func nested(n, m):
	for i in range(n):
		for j in range(m):
			total = total + 1

func deep(x):
	return deep(x)

func call_other(o, a, b):
	return o.sum(a, b)
)";

class VisualScriptRunTest : public KXSceneTest {
protected:
	Ref<VisualScript> vs;

	void SetUp() override {
		open_scene_project();
		register_visual_script_types();
		// The test nodes derive from the module's node type, so they are registered after the
		// module's own types.
		register_test_visual_script_nodes();
		vs = make<VisualScript>();
		vs->set_instance_base_type("Node");
	}
	void TearDown() override {
		vs = Ref<VisualScript>();
		unregister_visual_script_types();
		KXSceneTest::TearDown();
	}

	// Object::call takes an array of pointers, so the pointers refer to p_args, the by-value copy
	// that lives until this method returns. A caller that cares about the outcome passes r_error,
	// since a failed call and a function without a result both come back as nil.
	static Variant call(Object *p_obj, const char *p_method, std::vector<Variant> p_args, Variant::CallError *r_error = nullptr) {
		std::vector<const Variant *> ptrs;
		for (const Variant &v : p_args)
			ptrs.push_back(&v);
		Variant::CallError ce;
		Variant ret = p_obj->call(p_method, ptrs.data(), int(ptrs.size()), ce);
		if (r_error)
			*r_error = ce;
		return ret;
	}
	// A capture also holds reports from failed condition checks. Filtering by type lets a test
	// count the errors raised by running scripts alone.
	static std::vector<Report> script_errors(const ReportCapture &p_capture) {
		std::vector<Report> out;
		for (const Report &r : p_capture.reports) {
			if (r.type == ERR_HANDLER_SCRIPT)
				out.push_back(r);
		}
		return out;
	}
};

/* ---------------------------------------------------------------- registration */

TEST_F(VisualScriptRunTest, RegistrationAnnouncesTheLanguageAndFillsTheRegistry) {
	VisualScriptLanguage *language = VisualScriptLanguage::singleton;
	ASSERT_NE(language, nullptr);
	bool listed = false;
	for (int i = 0; i < ScriptServer::get_language_count(); i++)
		listed = listed || ScriptServer::get_language(i) == language;
	EXPECT_TRUE(listed);
	EXPECT_EQ(language->get_name(), "VisualScript");
	EXPECT_EQ(language->get_extension(), "vs");
	List<String> extensions;
	language->get_recognized_extensions(&extensions);
	ASSERT_EQ(extensions.size(), 1);
	EXPECT_EQ(extensions.front()->get(), "vs");
	EXPECT_EQ(vs->get_language(), language);

	EXPECT_TRUE(ObjectTypeDB::can_instance("VisualScript"));
	EXPECT_TRUE(ObjectTypeDB::can_instance("VisualScriptFunction"));
	// The pairs of checks separate being registered from being creatable: both the node base and
	// the function state are known types, but a script cannot make either by name.
	EXPECT_TRUE(ObjectTypeDB::type_exists("VisualScriptNode"));
	EXPECT_FALSE(ObjectTypeDB::can_instance("VisualScriptNode"));
	EXPECT_TRUE(ObjectTypeDB::type_exists("VisualScriptFunctionState"));
	EXPECT_FALSE(ObjectTypeDB::can_instance("VisualScriptFunctionState"));

	// Registration takes a plain function pointer, so the factories are static members of a local
	// struct. They make two different node kinds so that the duplicate case below can tell which
	// factory was kept.
	struct Factory {
		static Ref<VisualScriptNode> add(const String &) { return make<TestVSAdd>(); }
		static Ref<VisualScriptNode> ret(const String &) { return make<TestVSReturn>(); }
	};
	// The paths are test paths: the real families register theirs elsewhere.
	const char *paths[] = { "zz_test/data/self", "zz_test/data/comment", "zz_test/constants/class_constant", "zz_test/constants/basic_type_constant", "zz_test/data/action" };
	for (const char *p : paths)
		language->add_register_func(p, &Factory::add);
	{
		ReportCapture capture;
		// A second factory under a taken name is reported and dropped. Creating the node still
		// yields a TestVSAdd, the product of the first registration, not a TestVSReturn.
		language->add_register_func("zz_test/data/self", &Factory::ret);
		EXPECT_EQ(capture.count(), 1u);
		EXPECT_TRUE(language->create_node_from_name("zz_test/data/self")->cast_to<TestVSAdd>());
	}
	{
		ReportCapture capture;
		EXPECT_TRUE(language->create_node_from_name("zz_test/no/such/node").is_null());
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().error, "Condition ' !E ' is true. returned: Ref<VisualScriptNode>()");
	}
	List<String> names;
	// The list is filled in advance to show that the names are appended to what the caller already
	// holds, not put in its place.
	names.push_back("kept");
	language->get_registered_node_names(&names);
	std::vector<std::string> got;
	for (List<String>::Element *E = names.front(); E; E = E->next()) {
		// Names that belong to real node families are passed over, so the comparison does not
		// change when a family gains or loses a node. The expected list is in alphabetical order,
		// which differs from the order in the paths array.
		if (E->get() == "kept" || E->get().begins_with("zz_test/"))
			got.push_back(E->get().utf8().get_data());
	}
	EXPECT_EQ(got, (std::vector<std::string>{ "kept", "zz_test/constants/basic_type_constant", "zz_test/constants/class_constant", "zz_test/data/action", "zz_test/data/comment", "zz_test/data/self" }));

	// Registration is symmetric: a second round makes a fresh language.
	unregister_visual_script_types();
	// vs is still held by the fixture at this point, so the language can be torn down and made
	// anew while a script object exists.
	EXPECT_EQ(VisualScriptLanguage::singleton, nullptr);
	register_visual_script_types();
	ASSERT_NE(VisualScriptLanguage::singleton, nullptr);
	List<String> fresh;
	VisualScriptLanguage::singleton->get_registered_node_names(&fresh);
	for (List<String>::Element *E = fresh.front(); E; E = E->next())
		EXPECT_FALSE(E->get().begins_with("zz_test/"));
}

TEST_F(VisualScriptRunTest, LanguageAnswers) {
	VisualScriptLanguage *language = VisualScriptLanguage::singleton;
	EXPECT_EQ(language->get_type(), "VisualScript");
	// The file does not exist and the answer is still OK: the language has nothing to do for this
	// request.
	EXPECT_EQ(language->execute_file("res://nothing.vs"), OK);
	EXPECT_FALSE(language->has_named_classes());
	EXPECT_EQ(language->find_function("f", ""), -1);
	int line = 0, col = 0;
	String text;
	EXPECT_FALSE(language->validate("", line, col, text));
	Ref<VisualScript> tmpl = language->get_template("Ignored", "Node2D");
	ASSERT_TRUE(tmpl.is_valid());
	EXPECT_EQ(String(tmpl->get_instance_base_type()), "Node2D");
	// create_script hands back a bare pointer without a Ref, so the test owns the script and frees
	// it itself.
	Script *made = language->create_script();
	ASSERT_NE(made, nullptr);
	EXPECT_TRUE(made->cast_to<VisualScript>());
	memdelete(made);
	// No debugger: the break hooks do nothing and the level queries fail the index check.
	EXPECT_FALSE(language->debug_break("x", false));
	EXPECT_FALSE(language->debug_break_parse("res://a.vs", 0, "x"));
	EXPECT_EQ(language->debug_get_stack_level_count(), 0);
	ReportCapture capture;
	// With zero levels recorded, even level 0 is out of range. The query answers -1 and leaves a
	// report, so code that asks for a level has to check the count first, as
	// RecordingDebugger::debug does.
	EXPECT_EQ(language->debug_get_stack_level_line(0), -1);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().error, "Index p_level out of size (_debug_call_stack_pos).");
	// The same 1024 appears in the overflow message that RunawayRecursionIsRefusedLikeKX expects.
	EXPECT_EQ(language->get_call_depth_limit(), 1024);
}

/* ------------------------------------------------------------------------ wiring */

TEST_F(VisualScriptRunTest, WiringSlotsDependenciesAndDefaults) {
	// Two arguments (unconnected), a counter with one working-memory slot whose
	// output feeds both inputs of an adder: slots 0-1, 2, trash 3, shared 4.
	Graph g(vs, "f", { "a", "b" }, 7);
	int acc = g.add<TestVSAccumulate>({ 1 });
	int add = g.add<TestVSAdd>();
	int ret = g.add<TestVSReturn>();
	g.seq(g.entry, 0, acc).seq(acc, 0, ret).data(acc, 0, add, 0).data(acc, 0, add, 1).data(add, 0, ret, 0);
	// The stack size of 256 has no effect once the function is stack-less: its record shows a flow
	// stack of 0 below.
	Graph h(vs, "g", {}, 256, true);
	Ref<TestVSReturn> ret_node = make<TestVSReturn>();
	ret_node->set_default_input_value(0, 5);
	int hr = h.add(ret_node);
	h.seq(h.entry, 0, hr);

	Object owner;
	owner.set_script(vs.get_ref_ptr());
	VisualScriptInstance *instance = static_cast<VisualScriptInstance *>(owner.get_script_instance());
	ASSERT_NE(instance, nullptr);
	// The slots of f's call block come in this order: arguments 0 and 1, the counter's working
	// memory 2, the returner's 3, the trash slot 4, then one slot per connected output, 5 for the
	// counter and 6 for the adder. That makes seven slots, 0 to 6.
	const VisualScriptInstance::Function *f = instance->get_function_record("f");
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(f->argument_count, 2);
	EXPECT_EQ(f->trash_slot, 4); // after the counter's slot 2 and the returner's 3
	// The entry counts as a node too, beside the counter, the adder and the returner.
	EXPECT_EQ(f->node_count, 4);
	EXPECT_EQ(f->flow_stack_size, 7);
	VisualScriptNodeInstance *acc_i = instance->get_node_instance(acc);
	VisualScriptNodeInstance *add_i = instance->get_node_instance(add);
	VisualScriptNodeInstance *ret_i = instance->get_node_instance(ret);
	EXPECT_EQ(acc_i->working_memory_idx, 2);
	EXPECT_EQ(ret_i->working_memory_idx, 3);
	(void)add_i;
	EXPECT_EQ(acc_i->output_ports[0], 5); // one slot for both of its connections
	EXPECT_EQ(add_i->output_ports[0], 6);
	EXPECT_EQ(f->stack_size, 7);
	// A pass mark belongs to a node that runs as a dependency and could be asked for more than
	// once. Nodes placed in the sequence need none, so one mark at index 0 covers this function.
	EXPECT_EQ(f->pass_count, 1); // only the adder is data only
	EXPECT_EQ(add_i->pass_idx, 0);
	EXPECT_EQ(add_i->input_ports[0], add_i->input_ports[1]);
	EXPECT_EQ(acc_i->output_ports[0], add_i->input_ports[0]);
	// The returner must have the adder run first, so it lists it as a dependency. The adder does
	// not list the counter, because the sequence has run the counter by then and its slot holds
	// the value.
	EXPECT_EQ(ret_i->dependencies.size(), 1);
	EXPECT_EQ(add_i->dependencies.size(), 0); // the counter has sequence outputs
	VisualScriptNodeInstance *entry_i = instance->get_node_instance(g.entry);
	// An output without a connection still needs somewhere to write, and all such outputs share
	// the trash slot. Nothing reads it, so it does not matter that the two arguments overwrite
	// each other there.
	EXPECT_EQ(entry_i->output_ports[0], f->trash_slot);
	EXPECT_EQ(entry_i->output_ports[1], f->trash_slot);

	// The default of an unconnected input is copied at creation.
	const VisualScriptInstance::Function *gf = instance->get_function_record("g");
	ASSERT_NE(gf, nullptr);
	EXPECT_EQ(gf->flow_stack_size, 0);
	// The node in the script changes after the instance was made. g still returns 5, so a new
	// default reaches instances created later and not this one.
	ret_node->set_default_input_value(0, 9);
	EXPECT_EQ(call(&owner, "g", {}), Variant(5));
	// The counter adds its default 1 to 0 and gives 1, and the adder takes that on both inputs: 1
	// + 1 = 2. The arguments 1 and 2 are wired to nothing and play no part.
	EXPECT_EQ(call(&owner, "f", { 1, 2 }), Variant(2));
	owner.set_script(RefPtr());
}

TEST_F(VisualScriptRunTest, WiringSkipsMissingNodesAndPortsWithReports) {
	// A function with no entry node, and connections to ports a node later dropped.
	vs->add_function("empty");
	Graph g(vs, "f", { "a" });
	// Port 0 keeps the default 0 and port 1 is left for the argument, so f(x) returns x, showing
	// that f is wired in full beside the function that was skipped.
	int add = g.add<TestVSAdd>({ 0, Variant() });
	int ret = g.add<TestVSReturn>();
	g.seq(g.entry, 0, ret).data(g.entry, 0, add, 1).data(add, 0, ret, 0);
	ReportCapture capture;
	Object owner;
	owner.set_script(vs.get_ref_ptr());
	std::vector<std::string> texts = capture.texts();
	ASSERT_EQ(texts.size(), 1u);
	EXPECT_EQ(texts[0], "Condition ' function.node < 0 ' is true. Continuing..:");
	VisualScriptInstance *instance = static_cast<VisualScriptInstance *>(owner.get_script_instance());
	EXPECT_EQ(instance->get_function_record("empty"), nullptr);
	Variant::CallError ce;
	call(&owner, "empty", {}, &ce);
	// The skipped function has no record in the instance, so calling it fails as an unknown
	// method, even though the script itself lists it.
	EXPECT_EQ(ce.error, Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND);
	EXPECT_EQ(call(&owner, "f", { 4 }), Variant(4)); // default 0 + 4
	owner.set_script(RefPtr());
}

TEST_F(VisualScriptRunTest, AnEntryIdPastTheFlowStackNodeMaskIsRefused) {
	// The entry sits first on the flow stack, whose elements keep 30 bits of
	// node id; a function running without that stack takes any id.
	struct Row {
		const char *name;
		int id;
		bool stack_less;
		bool refused;
	};
	// With 30 bits the mask is 1073741823, so that id is the largest one a flow stack element can
	// hold, and mask + 1 would lose its top bit there and name node 0.
	const int mask = VisualScriptInstance::FLOW_STACK_NODE_MASK;
	const Row rows[] = {
		{ "largest_held", mask, false, false },
		{ "one_past", mask + 1, false, true },
		{ "largest_int", INT32_MAX, false, true },
		{ "past_stack_less", mask + 2, true, false },
	};
	for (const Row &row : rows) {
		// The nodes are added by hand because Graph takes the next free id, while this test needs
		// exact ones. Each row has its own id, since ids are shared by all functions of a script;
		// that is why the stack-less row uses mask + 2.
		vs->add_function(row.name);
		Ref<VisualScriptFunction> entry = make<VisualScriptFunction>();
		entry->set_stack_less(row.stack_less);
		vs->add_node(row.name, row.id, entry);
	}
	ReportCapture capture;
	Object owner;
	owner.set_script(vs.get_ref_ptr());
	const VisualScriptInstance *instance = static_cast<VisualScriptInstance *>(owner.get_script_instance());
	int refusals = 0;
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		EXPECT_EQ(instance->get_function_record(row.name) == nullptr, row.refused);
		Variant::CallError ce;
		// Both kinds of row return nil, as the accepted functions consist of an entry and nothing
		// else. The error code is what tells a refused function from one that ran.
		EXPECT_EQ(call(&owner, row.name, {}, &ce), Variant());
		EXPECT_EQ(ce.error, row.refused ? Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND : Variant::CallError::CALL_OK);
		// The flag adds 0 or 1, which comes to 2 for this table, so the number of expected reports
		// follows the rows.
		refusals += row.refused;
	}
	std::vector<std::string> texts = capture.texts();
	ASSERT_EQ(texts.size(), size_t(refusals));
	for (const std::string &text : texts)
		EXPECT_EQ(text, "Condition ' function.node > FLOW_STACK_NODE_MASK ' is true. Continuing..:");
	owner.set_script(RefPtr());
}

/* tiny(): return 5, from its return node's default. wide(): return the sum
 * of a chain of eight adders (1 each), each a data-only node with a pass mark
 * of its own: far more call block than tiny's. */
struct TwoFunctions {
	// The ids let a test name nodes of either function when it tries to link across them. They run
	// on from tiny to wide: with tiny's entry at n, its return is n + 1, wide's entry n + 2, the
	// adders n + 3 to n + 10 and wide's return n + 11.
	int tiny_entry, tiny_ret, wide_entry, wide_ret, first_add, last_add;

	explicit TwoFunctions(const Ref<VisualScript> &p_vs) {
		Graph tiny(p_vs, "tiny");
		tiny_entry = tiny.entry;
		tiny_ret = tiny.add<TestVSReturn>({ 5 });
		tiny.seq(tiny.entry, 0, tiny_ret);
		Graph wide(p_vs, "wide");
		wide_entry = wide.entry;
		int previous = -1;
		for (int i = 0; i < 8; i++) {
			// The first adder gives 0 + 1 from its defaults. In the later ones the link replaces
			// the default 0 on port 0, so the values run 1, 2, ... 8 and wide() returns 8.
			int add = wide.add<TestVSAdd>({ 0, 1 });
			if (previous >= 0)
				wide.data(previous, 0, add, 0);
			else
				first_add = add;
			previous = add;
		}
		last_add = previous;
		wide_ret = wide.add<TestVSReturn>();
		wide.seq(wide.entry, 0, wide_ret).data(last_add, 0, wide_ret, 0);
	}
};

TEST_F(VisualScriptRunTest, LinksBetweenFunctionsAreRefused) {
	// A link naming another function's node would wire that node, with its
	// slots, flag and pass mark, into this function's call block.
	const char *refused = "Condition ' across_functions ' is true.";
	TwoFunctions two(vs);
	struct Row {
		const char *what;
		const char *func;
		bool sequence;
		int from, port, to;
	};
	const Row rows[] = {
		{ "a sequence link to another function's node", "tiny", true, two.tiny_entry, 0, two.wide_ret },
		{ "a sequence link from another function's node", "wide", true, two.tiny_entry, 0, two.wide_ret },
		{ "a data link from another function's node", "tiny", false, two.last_add, 0, two.tiny_ret },
		{ "a data link to another function's node", "wide", false, two.first_add, 0, two.tiny_ret },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		ReportCapture capture;
		// The refused link must leave no trace: one report, and the script does not list the
		// connection afterwards. Otherwise it would come up again when the script is stored or an
		// instance is wired.
		if (row.sequence) {
			vs->sequence_connect(row.func, row.from, row.port, row.to);
			EXPECT_FALSE(vs->has_sequence_connection(row.func, row.from, row.port, row.to));
		} else {
			vs->data_connect(row.func, row.from, row.port, row.to, 0);
			EXPECT_FALSE(vs->has_data_connection(row.func, row.from, row.port, row.to, 0));
		}
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ refused }));
	}
	// A node that exists nowhere may still be named.
	vs->sequence_connect("tiny", two.tiny_entry, 0, 999);
	EXPECT_TRUE(vs->has_sequence_connection("tiny", two.tiny_entry, 0, 999));
	// The link is taken out again before the script's data is read below, so the stored copy holds
	// no links but the good ones and the three that are put in by hand.
	vs->sequence_disconnect("tiny", two.tiny_entry, 0, 999);

	// The stored form with such links loads without them, one report each.
	Dictionary data = vs->call("_get_data");
	Array functions = data["functions"];
	for (int i = 0; i < functions.size(); i++) {
		Dictionary f = functions[i];
		Array sequence = f["sequence_connections"];
		Array links = f["data_connections"];
		if (String(f["name"]) == "tiny") {
			// Links are stored flat, without a separator: three numbers for a sequence link (from,
			// output, to) and four for a data link (from, port, to, input port). Pushing a wrong
			// count would shift the meaning of every number after it.
			for (int v : { two.tiny_entry, 0, two.wide_ret })
				sequence.push_back(v);
			for (int v : { two.last_add, 0, two.tiny_ret, 0 })
				links.push_back(v);
		} else {
			for (int v : { two.wide_entry, 0, two.tiny_ret })
				sequence.push_back(v);
		}
		// Each changed array goes back into its function's dictionary, that into the functions
		// array and that into data, so the edit takes hold whether or not reading a container out
		// of a Variant copies it.
		f["sequence_connections"] = sequence;
		f["data_connections"] = links;
		functions[i] = f;
	}
	data["functions"] = functions;
	Ref<VisualScript> stored = make<VisualScript>();
	stored->set_instance_base_type("Node");
	{
		ReportCapture capture;
		stored->call("_set_data", data);
		// tiny was given one bad sequence link and one bad data link, wide one bad sequence link,
		// which makes three reports.
		EXPECT_EQ(capture.texts(), std::vector<std::string>(3, refused));
	}
	EXPECT_FALSE(stored->has_sequence_connection("tiny", two.tiny_entry, 0, two.wide_ret));
	EXPECT_FALSE(stored->has_data_connection("tiny", two.last_add, 0, two.tiny_ret, 0));
	EXPECT_FALSE(stored->has_sequence_connection("wide", two.wide_entry, 0, two.tiny_ret));
	// Dropping the bad links must not cost the function its good ones: wide's own link from entry
	// to return is still there after loading.
	EXPECT_TRUE(stored->has_sequence_connection("wide", two.wide_entry, 0, two.wide_ret));

	// Both the script that refused the links while being edited and the one that dropped them on
	// loading must wire without a report and give the results of the untouched functions.
	for (const Ref<VisualScript> &script : { vs, stored }) {
		ReportCapture capture;
		Object owner;
		owner.set_script(script.get_ref_ptr());
		EXPECT_TRUE(capture.empty());
		EXPECT_EQ(call(&owner, "tiny", {}), Variant(5));
		EXPECT_EQ(call(&owner, "wide", {}), Variant(8));
		owner.set_script(RefPtr());
	}
}

TEST_F(VisualScriptRunTest, ALinkToANodeAddedToAnotherFunctionLaterIsSkipped) {
	// A link may name a node that exists nowhere yet; once another function
	// holds that node, creating an instance skips the link with a report.
	Graph tiny(vs, "tiny");
	int tiny_ret = tiny.add<TestVSReturn>({ 5 });
	tiny.seq(tiny.entry, 0, tiny_ret);
	// If the next free id is n, wide's entry will take n and its eight adders n + 1 to n + 8. The
	// last adder can thus be named before it exists.
	const int wide_last_add = vs->get_available_id() + 8; // the entry, then eight adders
	tiny.data(wide_last_add, 0, tiny_ret, 0);
	Graph wide(vs, "wide");
	int previous = -1;
	for (int i = 0; i < 8; i++) {
		int add = wide.add<TestVSAdd>({ 0, 1 });
		if (previous >= 0)
			wide.data(previous, 0, add, 0);
		previous = add;
	}
	// The rest of the test means something only if the predicted id was right. With a wrong guess
	// the link would still point to a node that exists nowhere, a different case.
	ASSERT_EQ(previous, wide_last_add);
	int wide_ret = wide.add<TestVSReturn>();
	wide.seq(wide.entry, 0, wide_ret).data(previous, 0, wide_ret, 0);
	// Adding the node to the other function does not remove the link from the script. The check
	// that skips it therefore has to be made when an instance is wired.
	ASSERT_TRUE(vs->has_data_connection("tiny", wide_last_add, 0, tiny_ret, 0));

	ReportCapture capture;
	Object owner;
	owner.set_script(vs.get_ref_ptr());
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' across_functions ' is true. Continuing..:" }));
	// With its link skipped, the return node's input counts as unconnected and falls back to its
	// default of 5.
	EXPECT_EQ(call(&owner, "tiny", {}), Variant(5));
	EXPECT_EQ(call(&owner, "wide", {}), Variant(8));
	owner.set_script(RefPtr());
}

/* A node kind that cannot make its run-time counterpart. */
class TestVSNoInstance : public TestVSNode {
	OBJ_TYPE(TestVSNoInstance, TestVSNode);

public:
	VisualScriptNodeInstance *instance(VisualScriptInstance *) override { return nullptr; }
};

TEST_F(VisualScriptRunTest, ANodeWithoutAnInstanceStopsTheWiring) {
	ObjectTypeDB::register_type<TestVSNoInstance>();
	build_sum(vs);
	{
		// The block ends the helper's life once the function is built; the nodes stay in the
		// script.
		Graph g(vs, "broken");
		g.add<TestVSNoInstance>();
	}
	ReportCapture capture;
	Object owner;
	owner.set_script(vs.get_ref_ptr());
	ASSERT_EQ(capture.count(), 1u);
	// Unlike the checks that report "Continuing..", this one ends the wiring of the whole
	// instance, so functions that would have been wired after it are left without a record.
	EXPECT_EQ(capture.last().error, "Condition ' !instance ' is true.");
	VisualScriptInstance *instance = static_cast<VisualScriptInstance *>(owner.get_script_instance());
	EXPECT_EQ(instance->get_function_record("broken"), nullptr);
	// Functions wired before the stop (map order decides which) still run.
	if (instance->get_function_record("sum")) {
		EXPECT_EQ(call(&owner, "sum", { 40, 2 }), Variant(42));
	}
	owner.set_script(RefPtr());
}

TEST_F(VisualScriptRunTest, ReflectionOfAnInstance) {
	// The last argument decides whether the variable is listed as a property. An unlisted variable
	// can still be read and set by name, as the checks on "hidden" show.
	vs->add_variable("shown", 3, true);
	vs->add_variable("hidden", "x", false);
	Graph g(vs, "f", { "a", "b" });
	Ref<VisualScriptFunction> entry = vs->get_node("f", g.entry);
	// Argument types and the remote mode live on the function's entry node. They are set before
	// the instance is made, and the instance's method list and get_rpc_mode are expected to
	// reflect them.
	entry->set_argument_type(0, Variant::INT);
	entry->set_rpc_mode(ScriptInstance::RPC_MODE_REMOTE);
	Object owner;
	owner.set_script(vs.get_ref_ptr());
	ScriptInstance *instance = owner.get_script_instance();
	ASSERT_NE(instance, nullptr);
	List<PropertyInfo> props;
	instance->get_property_list(&props);
	ASSERT_EQ(props.size(), 1);
	EXPECT_EQ(props.front()->get().name, "shown");
	EXPECT_EQ(owner.get("shown"), Variant(3));
	EXPECT_EQ(owner.get("hidden"), Variant("x"));
	owner.set("hidden", 8);
	EXPECT_EQ(owner.get("hidden"), Variant(8));
	List<MethodInfo> methods;
	instance->get_method_list(&methods);
	ASSERT_EQ(methods.size(), 1);
	ASSERT_EQ(methods.front()->get().arguments.size(), 2);
	EXPECT_EQ(methods.front()->get().arguments.front()->get().name, "a");
	EXPECT_EQ(methods.front()->get().arguments.front()->get().type, Variant::INT);
	EXPECT_EQ(instance->get_rpc_mode("f"), ScriptInstance::RPC_MODE_REMOTE);
	// An unknown function and a plain variable both answer with the disabled mode instead of an
	// error, so neither can be reached remotely by default.
	EXPECT_EQ(instance->get_rpc_mode("none"), ScriptInstance::RPC_MODE_DISABLED);
	EXPECT_EQ(instance->get_rset_mode("shown"), ScriptInstance::RPC_MODE_DISABLED);
	bool valid = true;
	{
		ReportCapture capture;
		// Asking for the type of an unknown property is reported, and nil alone would be
		// ambiguous, because it is also the type of an untyped variable. The valid flag settles
		// it.
		EXPECT_EQ(instance->get_property_type("nothing", &valid), Variant::NIL);
		EXPECT_FALSE(valid);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().error, "Method/Function Failed, returning: Variant::NIL");
	}
	EXPECT_TRUE(instance->has_method("f"));
	EXPECT_FALSE(instance->has_method("g"));
	owner.set_script(RefPtr());
}

TEST_F(VisualScriptRunTest, EveryLiveInstanceFreezesTheScript) {
	Graph g(vs, "f");
	Object owner;
	// Both instances are made directly for one owner, without set_script, so the test holds them
	// and has to delete them. The script must count instances: if it noted just the owner,
	// deleting the second would wipe out the mark of the first.
	ScriptInstance *first = vs->instance_create(&owner);
	ScriptInstance *second = vs->instance_create(&owner);
	memdelete(second);
	// The first still counts: the script stays frozen while it lives.
	EXPECT_TRUE(vs->instance_has(&owner));
	{
		ReportCapture capture;
		// Changing a script that has live instances is refused with a report, since their wiring
		// was worked out from the script as it stood. The same call succeeds once the last
		// instance is gone.
		vs->add_function("later");
		EXPECT_FALSE(vs->has_function("later"));
	}
	memdelete(first);
	EXPECT_FALSE(vs->instance_has(&owner));
	vs->add_function("later");
	EXPECT_TRUE(vs->has_function("later"));
}

/* ----------------------------------------------------------------------- running */

TEST_F(VisualScriptRunTest, ProgramsRunAndMatchTheirKXPeer) {
	vs->add_variable("total", 0);
	build_sum(vs);
	build_count(vs);
	build_nested(vs);
	tmp.write("project/peer.kx", PEER_KX);
	Ref<Script> kx = ResourceLoader::load("res://peer.kx");
	ASSERT_TRUE(kx.is_valid());

	Node *visual = memnew(Node);
	Node *peer = memnew(Node);
	visual->set_script(vs.get_ref_ptr());
	peer->set_script(kx.get_ref_ptr());
	struct Row {
		const char *method;
		std::vector<Variant> args;
	};
	const Row rows[] = {
		{ "sum", { 2, 3 } },
		{ "sum", { String("a"), String("b") } },
		{ "count", { 1 } },
		{ "count", { 10 } },
		{ "nested", { 3, 4 } },
		{ "count", { 300 } }, // far longer than any flow stack: the loop rolls back
	};
	ReportCapture capture;
	// The calls run in order on the same two nodes, so total builds up across the rows. Comparing
	// it after each one shows the row at which the two languages part.
	for (const Row &row : rows) {
		SCOPED_TRACE(row.method);
		Variant::CallError vce, kce;
		Variant got = call(visual, row.method, row.args, &vce);
		Variant want = call(peer, row.method, row.args, &kce);
		EXPECT_EQ(vce.error, Variant::CallError::CALL_OK);
		EXPECT_EQ(kce.error, Variant::CallError::CALL_OK);
		EXPECT_EQ(got, want);
		EXPECT_EQ(visual->get("total"), peer->get("total"));
	}
	// The two sum rows leave total alone, and the others add 1, 10, 3 * 4 = 12 and 300, which
	// makes 323. Checking the number itself guards against both sides being wrong in the same way.
	EXPECT_EQ(visual->get("total"), Variant(int64_t(1 + 10 + 12 + 300)));
	// KXScript calling into the visual script gets what it gets from its own.
	EXPECT_EQ(call(peer, "call_other", { Variant(visual), 40, 2 }), Variant(42));
	EXPECT_EQ(call(peer, "call_other", { Variant(peer), 40, 2 }), Variant(42));
	EXPECT_TRUE(capture.empty()) << capture.last().error;
	memdelete(visual);
	memdelete(peer);
}

TEST_F(VisualScriptRunTest, RunawayRecursionIsRefusedLikeKX) {
	build_runaway(vs);
	tmp.write("project/peer.kx", PEER_KX);
	Ref<Script> kx = ResourceLoader::load("res://peer.kx");
	ASSERT_TRUE(kx.is_valid());
	Node *visual = memnew(Node);
	Node *peer = memnew(Node);
	visual->set_script(vs.get_ref_ptr());
	peer->set_script(kx.get_ref_ptr());
	ReportCapture capture;
	EXPECT_EQ(call(visual, "deep", { 1 }), Variant());
	std::vector<Report> errors = script_errors(capture);
	// One error for 1024 nested calls: the innermost level reports, and the levels above it stop
	// without adding reports of their own.
	ASSERT_EQ(errors.size(), 1u);
	EXPECT_EQ(errors[0].error, "Stack overflow with stack depth: 1024");
	EXPECT_EQ(errors[0].function, "deep");
	capture.clear();
	EXPECT_EQ(call(peer, "deep", { 1 }), Variant());
	EXPECT_FALSE(script_errors(capture).empty());
	memdelete(visual);
	memdelete(peer);
}

TEST_F(VisualScriptRunTest, FailuresStopTheFunctionWithAScriptError) {
	ASSERT_EQ(ResourceSaver::save("res://fail.vs", vs), OK); // gives the script its path
	// The path set here is what the reports give as their file. The functions are added after the
	// save, so they exist in this script in memory and not in the saved file.
	vs->set_path("res://fail.vs");
	{
		Graph g(vs, "named_fail");
		int fail = g.add<TestVSFail>({ 0, String("Bad node.") });
		g.seq(g.entry, 0, fail);
	}
	{
		Graph g(vs, "kind_fail");
		int fail = g.add<TestVSFail>({ 1, String() });
		g.seq(g.entry, 0, fail);
	}
	{
		Graph g(vs, "bad_output");
		// The node answers with step 3, an output it does not have. That is an error, unlike an
		// output that exists but has no link, which simply ends the run.
		int answer = g.add<TestVSAnswer>({ 3 });
		g.seq(g.entry, 0, answer);
	}
	{
		// A flow stack of 3 is filled by the entry and the first two counters. The third counter
		// finds no room, and the error names the node that was running, entry + 2.
		Graph g(vs, "too_long", {}, 3);
		int prev = g.entry;
		for (int i = 0; i < 5; i++) {
			int next = g.add<TestVSAccumulate>();
			g.seq(prev, 0, next);
			prev = next;
		}
	}
	{
		Graph g(vs, "dependency_fail");
		Ref<TestVSAdd> bad = make<TestVSAdd>();
		bad->set_default_input_value(0, Variant());
		// Nil plus a dictionary cannot be added. This node is a dependency of a dependency of the
		// return, and the error has to name it, at entry + 1, and not the return node at entry + 3
		// on whose behalf it ran.
		bad->set_default_input_value(1, Variant(Dictionary()));
		int inner = g.add(bad);
		int outer = g.add<TestVSAdd>({ Variant(), 1 });
		int ret = g.add<TestVSReturn>();
		g.seq(g.entry, 0, ret).data(inner, 0, outer, 0).data(outer, 0, ret, 0);
	}
	{
		Graph g(vs, "one_arg", { "a" });
	}
	Object owner;
	owner.set_script(vs.get_ref_ptr());
	VisualScriptInstance *instance = static_cast<VisualScriptInstance *>(owner.get_script_instance());
	ASSERT_NE(instance, nullptr);
	struct Row {
		const char *method;
		std::string text;
		int line_offset; // from the entry node
	};
	const Row rows[] = {
		{ "named_fail", "Bad node.", 1 },
		{ "kind_fail", "Cannot convert argument 2 to int.", 1 },
		{ "bad_output", "Node returned an invalid sequence output: 3", 1 },
		{ "too_long", "Stack overflow with stack depth: 3", 2 }, // the node whose successor found no room
		{ "dependency_fail", "Cannot add.", 1 },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.method);
		ReportCapture capture;
		Variant::CallError ce;
		EXPECT_EQ(call(&owner, row.method, {}, &ce), Variant());
		EXPECT_NE(ce.error, Variant::CallError::CALL_OK);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().type, ERR_HANDLER_SCRIPT);
		EXPECT_EQ(capture.last().error, row.text);
		EXPECT_EQ(capture.last().function, row.method);
		EXPECT_EQ(capture.last().file, "res://fail.vs");
		// A graph has no source lines, so a report's line is the id of the node that failed. The
		// offset is counted from the entry because the ids depend on how many functions were built
		// before.
		EXPECT_EQ(capture.last().line, vs->get_function_node_id(row.method) + row.line_offset);
	}
	struct ArgRow {
		std::vector<Variant> args;
		Variant::CallError::Error error;
	};
	const ArgRow arg_rows[] = {
		{ {}, Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS },
		{ { 1, 2 }, Variant::CallError::CALL_ERROR_TOO_MANY_ARGUMENTS },
		{ { 1 }, Variant::CallError::CALL_OK },
	};
	for (const ArgRow &row : arg_rows) {
		ReportCapture capture;
		Variant::CallError ce;
		// A call with no arguments may pass a null array. The error it leaves in ce is overwritten
		// by the next call, so the checks below concern the row's own arguments.
		instance->call("one_arg", nullptr, 0, ce);
		call(&owner, "one_arg", row.args, &ce);
		EXPECT_EQ(ce.error, row.error);
		if (row.error != Variant::CallError::CALL_OK) {
			// For too few and too many arguments alike, the field holds the number the function
			// takes, which is 1 here, and not the number that was passed.
			EXPECT_EQ(ce.argument, 1);
		}
	}
	owner.set_script(RefPtr());
}

TEST_F(VisualScriptRunTest, GoBackAndOtherFlagsEndTheRunWithoutAStack) {
	vs->add_variable("ran", false);
	struct Row {
		const char *name;
		bool stack_less;
		int answer;
		bool runs_next;
	};
	const Row rows[] = {
		{ "plain_output_0", true, 0, true },
		{ "go_back_stack_less", true, VisualScriptNodeInstance::STEP_GO_BACK_BIT, false },
		{ "no_advance_stack_less", true, VisualScriptNodeInstance::STEP_NO_ADVANCE_BIT, false },
		{ "unconnected_output", true, 1, false },
	};
	for (const Row &row : rows) {
		Graph g(vs, row.name, {}, 4, row.stack_less);
		int answer = g.add<TestVSAnswer>({ row.answer });
		int set = g.add<TestVSSetMember>({ "ran", true });
		// The setter hangs on output 0, so "ran" turns true just when the answer leads there. The
		// two flagged answers ask for a return to an earlier node or for no advance; without a
		// stack there is nothing to go back to, and the run ends without an error.
		g.seq(g.entry, 0, answer).seq(answer, 0, set);
	}
	Object owner;
	owner.set_script(vs.get_ref_ptr());
	ReportCapture capture;
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		// All rows share one owner, so the mark left by an earlier row has to be cleared before
		// the next.
		owner.set("ran", false);
		Variant::CallError ce;
		EXPECT_EQ(call(&owner, row.name, {}, &ce), Variant());
		EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
		EXPECT_EQ(owner.get("ran"), Variant(row.runs_next));
	}
	EXPECT_TRUE(capture.empty()) << capture.last().error;
	owner.set_script(RefPtr());
}

TEST_F(VisualScriptRunTest, DependencyChainOfAHundredThousandNodes) {
	Graph g(vs, "chain");
	int ret = g.add<TestVSReturn>();
	g.seq(g.entry, 0, ret);
	// The first adder gives 0 + 1 and each one after it adds 1, so adder k gives k and the last
	// gives 100000. The return node needs them all as dependencies, and one native call per link
	// would nest 100000 deep and risk running out of stack.
	int last = g.add<TestVSAdd>({ 0, 1 });
	for (int i = 1; i < 100000; i++) {
		int next = g.add<TestVSAdd>({ Variant(), 1 });
		g.data(last, 0, next, 0);
		last = next;
	}
	g.data(last, 0, ret, 0);
	Object owner;
	owner.set_script(vs.get_ref_ptr());
	EXPECT_EQ(call(&owner, "chain", {}), Variant(100000));
	owner.set_script(RefPtr());
}

/* ------------------------------------------------------------ scene and debugger */

const char *SCENE_TSCN = R"([kx_scene load_steps=2 format=1]

[ext_resource path="res://ticker.vs" type="Script" id=1]

[node name="Ticker" type="Node"]

script/script = ExtResource( 1 )
)";

TEST_F(VisualScriptRunTest, SceneNodeProcessesEachFrame) {
	vs->add_variable("frames", 0);
	{
		Graph g(vs, "_process", { "delta" });
		int get = g.add<TestVSGetMember>({ "frames" });
		int one = g.add<TestVSAdd>({ Variant(), 1 });
		int set = g.add<TestVSSetMember>({ "frames" });
		g.seq(g.entry, 0, set).data(get, 0, one, 0).data(one, 0, set, 1);
	}
	build_sum(vs);
	// The scene names the script by path, so the script has to be saved before the scene is
	// loaded. The node then runs the copy read from disk, not the object built above.
	ASSERT_EQ(ResourceSaver::save("res://ticker.vs", vs), OK);
	tmp.write("project/scene.tscn", SCENE_TSCN);
	ReportCapture capture;
	Ref<PackedScene> scene = ResourceLoader::load("res://scene.tscn");
	ASSERT_TRUE(scene.is_valid());
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	Node *ticker = scene->instance(false);
	ASSERT_NE(ticker, nullptr);
	ASSERT_TRUE(ticker->get_script_instance());
	// Nothing in the test turns processing on: having a _process function in the script is enough.
	EXPECT_TRUE(ticker->is_processing());
	tree->get_root()->add_child(ticker);
	// Each idle step calls _process once, so three steps leave frames at 3. The step length of 0.1
	// has no influence, as the graph does not use delta.
	for (int i = 0; i < 3; i++) {
		tree->idle(0.1f);
		MessageQueue::get_singleton()->flush();
	}
	EXPECT_EQ(ticker->get("frames"), Variant(3));
	EXPECT_EQ(call(ticker, "sum", { 20, 22 }), Variant(42));
	tree->get_root()->remove_child(ticker);
	memdelete(ticker);
	tree->finish();
	memdelete(tree);
	EXPECT_TRUE(capture.empty()) << capture.last().error;
}

/* Makes the calling thread the main thread while it lives. */
struct MainThread : Thread {
	// Holds the previous main thread id, which the destructor puts back, so the change lasts as
	// long as the object's scope.
	ID saved;
	MainThread()
	    : saved(_main_thread_id) { _main_thread_id = Thread::get_caller_ID(); }
	~MainThread() { _main_thread_id = saved; }
	ID get_ID() const override { return 0; }
};

/* Records the breaks it is asked for and continues at once. */
class RecordingDebugger : public ScriptDebugger {
public:
	// The values are copied out during the break, since the language's error and levels describe
	// that moment and may be different by the time a test looks.
	struct Break {
		std::string error;
		bool can_continue;
		int levels;
		int line;
		std::string source;
	};
	std::vector<Break> breaks;

	void debug(ScriptLanguage *p_script, bool p_can_continue) override {
		// The level queries are made only if there is a level, because asking for level 0 of an
		// empty stack fails an index check and adds a report. Without levels the line is -1 and
		// the source stays empty.
		breaks.push_back({ p_script->debug_get_error().utf8().get_data(), p_can_continue, p_script->debug_get_stack_level_count(), p_script->debug_get_stack_level_count() ? p_script->debug_get_stack_level_line(0) : -1, p_script->debug_get_stack_level_count() ? p_script->debug_get_stack_level_source(0).utf8().get_data() : "" });
	}
	void send_message(const String &, const Array &) override {}
	bool is_profiling() const override { return false; }
	void add_profiling_frame_data(const StringName &, const Array &) override {}
	void profiling_start() override {}
	void profiling_end() override {}
	void profiling_set_frame_times(float, float, float, float) override {}
};

TEST_F(VisualScriptRunTest, ErrorsBreakIntoTheDebuggerOnTheMainThreadOnly) {
	// The setting must be in place before the language is registered again below. The language
	// then gives 1024 despite the 100 asked for, so a small value does not lower the debugger's
	// call stack under the call depth limit.
	Globals::get_singleton()->set("debug/script_max_call_stack", 100);
	MainThread main_thread;
	RecordingDebugger debugger;
	unregister_visual_script_types();
	register_visual_script_types(); // the language sees the debugger when it is made
	VisualScriptLanguage *language = VisualScriptLanguage::singleton;
	EXPECT_EQ(language->get_debug_max_call_stack(), 1024);

	vs->set_path("res://dbg.vs");
	vs->add_function("no_entry");
	{
		Graph g(vs, "fail");
		int fail = g.add<TestVSFail>({ 0, String("Broken.") });
		g.seq(g.entry, 0, fail);
	}
	ReportCapture capture;
	Object owner;
	owner.set_script(vs.get_ref_ptr());
	ASSERT_EQ(debugger.breaks.size(), 1u);
	EXPECT_EQ(debugger.breaks[0].error, "No start node in function: no_entry");
	EXPECT_EQ(debugger.breaks[0].levels, 1);
	EXPECT_EQ(debugger.breaks[0].line, 0);
	EXPECT_EQ(debugger.breaks[0].source, "res://dbg.vs");

	// The wiring failure may have left reports of its own, and the next check asks that the
	// failing call print nothing.
	capture.clear();
	call(&owner, "fail", {});
	ASSERT_EQ(debugger.breaks.size(), 2u);
	EXPECT_EQ(debugger.breaks[1].error, "Broken.");
	EXPECT_FALSE(debugger.breaks[1].can_continue);
	EXPECT_EQ(debugger.breaks[1].levels, 0); // no call levels are recorded
	// An error that went to the debugger is not printed as well.
	EXPECT_TRUE(script_errors(capture).empty());

	// From another thread the error is printed, never breaks.
	std::thread worker([&]() { call(&owner, "fail", {}); });
	// The join comes before the list of breaks is read, so the worker has finished and the two
	// threads do not touch it at the same time.
	worker.join();
	EXPECT_EQ(debugger.breaks.size(), 2u);
	ASSERT_EQ(script_errors(capture).size(), 1u);
	EXPECT_EQ(script_errors(capture)[0].error, "Broken.");
	owner.set_script(RefPtr());
	// The project settings are global, so the value is removed to keep it out of later tests.
	Globals::get_singleton()->clear("debug/script_max_call_stack");
}

/* ---------------------------------------------------------------- function states */

/* p_name(): yield on signal p_signal of the object in member p_target (none:
 * resumed by hand) with p_binds, set "got" to the values, return "done". */
void build_yield(const Ref<VisualScript> &p_vs, const char *p_name, const char *p_target, const char *p_signal, Array p_binds) {
	Graph g(p_vs, p_name);
	// The yield node takes the object to wait on, the signal's name and the values to bind. Its
	// output 0 later carries an array of the values it was resumed with, which the setter stores
	// in "got".
	int y = g.add<TestVSYield>({ Variant(), String(p_signal), p_binds });
	int set = g.add<TestVSSetMember>({ "got" });
	int ret = g.add<TestVSReturn>({ String("done") });
	g.seq(g.entry, 0, y).seq(y, 0, set).seq(set, 0, ret).data(y, 0, set, 1);
	// Without a target, input 0 stays nil and the function waits for a call of resume. With one,
	// the member is read when the function runs, so a test must set it before calling.
	if (p_target) {
		int target = g.add<TestVSGetMember>({ p_target });
		g.data(target, 0, y, 0);
	}
}

const char *WAITER_TSCN = R"([kx_scene load_steps=2 format=1]

[ext_resource path="res://waiter.vs" type="Script" id=1]

[node name="Waiter" type="Node"]

script/script = ExtResource( 1 )

[node name="Timer" type="Timer" parent="."]

wait_time = 0.25
one_shot = true
)";

TEST_F(VisualScriptRunTest, YieldOnATimerAndResumeWithValues) {
	vs->add_variable("got");
	vs->add_variable("timer");
	vs->add_variable("me");
	build_yield(vs, "wait", "timer", "timeout", Array());
	build_yield(vs, "manual", nullptr, "", Array());
	Array binds;
	binds.push_back(7);
	build_yield(vs, "signalled", "me", "two", binds);
	ASSERT_EQ(ResourceSaver::save("res://waiter.vs", vs), OK);
	tmp.write("project/waiter.tscn", WAITER_TSCN);
	Ref<PackedScene> scene = ResourceLoader::load("res://waiter.tscn");
	ASSERT_TRUE(scene.is_valid());
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	Node *owner = scene->instance(false);
	ASSERT_NE(owner, nullptr);
	Timer *timer = owner->get_node(NodePath("Timer"))->cast_to<Timer>();
	ASSERT_NE(timer, nullptr);
	owner->set("timer", timer);
	owner->set("me", owner);
	owner->add_user_signal(MethodInfo("two", PropertyInfo(Variant::NIL, "a"), PropertyInfo(Variant::NIL, "b")));
	tree->get_root()->add_child(owner);
	ReportCapture capture;

	Ref<VisualScriptFunctionState> state = call(owner, "wait", {});
	ASSERT_TRUE(state.is_valid());
	// The two checks ask different things: the Ref's is_valid says that the call returned a state
	// at all, the state's own says that it can still be resumed.
	EXPECT_TRUE(state->is_valid());
	// The timer starts after the function has yielded, so the signal finds the state connected. It
	// waits 0.25 seconds and the four steps below add up to 0.4, enough for one timeout.
	timer->start();
	for (int i = 0; i < 4; i++) {
		tree->idle(0.1f);
		MessageQueue::get_singleton()->flush();
	}
	// The state can be used once. After the resume it is spent, even though the test still holds a
	// reference to it.
	EXPECT_FALSE(state->is_valid());
	EXPECT_EQ(owner->get("got"), Variant(Array()));

	Ref<VisualScriptFunctionState> manual = call(owner, "manual", {});
	ASSERT_TRUE(manual.is_valid());
	// A resume by hand returns what the rest of the function returns, here the "done" of its
	// return node.
	EXPECT_EQ(manual->call("resume"), Variant("done"));
	EXPECT_EQ(owner->get("got"), Variant(Array()));
	EXPECT_TRUE(capture.empty()) << capture.last().error;
	EXPECT_EQ(manual->call("resume"), Variant());
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().error, "Condition ' function==StringName() ' is true. returned: Variant()");
	capture.clear();

	Ref<VisualScriptFunctionState> signalled = call(owner, "signalled", {});
	ASSERT_TRUE(signalled.is_valid());
	// The id is kept in place of a reference, so that the lookup after the signal can tell whether
	// the state was freed without touching its memory.
	const uint32_t signalled_id = signalled->get_instance_ID();
	signalled = Ref<VisualScriptFunctionState>(); // the one-shot connection holds the last reference
	owner->emit_signal("two", 1, "b");
	EXPECT_EQ(ObjectDB::get_instance(signalled_id), nullptr);
	Array want;
	want.push_back(1);
	want.push_back("b");
	// The signal's own values come first and the bound 7 follows, so "got" is [1, "b", 7].
	want.push_back(7);
	EXPECT_EQ(owner->get("got"), Variant(want));
	EXPECT_TRUE(capture.empty()) << capture.last().error;

	tree->get_root()->remove_child(owner);
	memdelete(owner);
	tree->finish();
	memdelete(tree);
}

TEST_F(VisualScriptRunTest, AFunctionResumedByASignalReportsItsOwnFailureOnly) {
	// fails(): yield on signal "two" of member "me", then fail with a text.
	vs->add_variable("me");
	Graph g(vs, "fails");
	int y = g.add<TestVSYield>({ Variant(), String("two"), Array() });
	int me = g.add<TestVSGetMember>({ "me" });
	int fail = g.add<TestVSFail>({ 0, String("Failed after the wait.") });
	g.seq(g.entry, 0, y).seq(y, 0, fail).data(me, 0, y, 0);
	Object owner;
	owner.add_user_signal(MethodInfo("two"));
	owner.set_script(vs.get_ref_ptr());
	owner.set("me", &owner);
	Ref<VisualScriptFunctionState> state = call(&owner, "fails", {});
	ASSERT_TRUE(state.is_valid());
	// The capture starts after the yield and covers just the emission. The function fails in the
	// middle of a call made by the signal, and the emitter must not take that failure for a call
	// that could not be made.
	ReportCapture capture;
	owner.emit_signal("two");
	EXPECT_FALSE(state->is_valid());
	ASSERT_EQ(capture.count(), 1u) << capture.last().error; // not also the emitter's "Method not found"
	EXPECT_EQ(capture.last().type, ERR_HANDLER_SCRIPT);
	EXPECT_EQ(capture.last().error, "Failed after the wait.");
	// The member points back at the owner, so it is cleared before the script and the object go.
	owner.set("me", Variant());
	owner.set_script(RefPtr());
}

TEST_F(VisualScriptRunTest, ResumeIsRefusedOnceTheOwnerScriptOrInstanceIsGone) {
	vs->add_variable("got");
	build_yield(vs, "manual", nullptr, "", Array());
	const char *gone = "Cannot resume: the object or the script of this function is gone.";
	// An unresumed state released frees every live value (ASan watches).
	{
		Object owner;
		owner.set_script(vs.get_ref_ptr());
		Ref<VisualScriptFunctionState> state = call(&owner, "manual", {});
		ASSERT_TRUE(state.is_valid());
		// The script is taken away while the state still waits. The state is declared after the
		// owner and so is released first, at the end of this block, with its saved values still
		// inside.
		owner.set_script(RefPtr());
	}
	enum How { OWNER_FREED,
		SCRIPT_REPLACED,
		INSTANCE_REPLACED };
	for (How how : { OWNER_FREED, SCRIPT_REPLACED, INSTANCE_REPLACED }) {
		SCOPED_TRACE(int(how));
		Object *owner = memnew(Object);
		owner->set_script(vs.get_ref_ptr());
		Ref<VisualScriptFunctionState> state = call(owner, "manual", {});
		ASSERT_TRUE(state.is_valid());
		Ref<VisualScript> other = make<VisualScript>();
		if (how == OWNER_FREED) {
			memdelete(owner);
			owner = nullptr;
		} else if (how == SCRIPT_REPLACED) {
			owner->set_script(other.get_ref_ptr());
		} else {
			// The same script comes back, but as a new instance. The state belongs to the old one,
			// whose variables and wiring are gone, so the script being the same is not enough to
			// resume.
			owner->set_script(RefPtr());
			owner->set_script(vs.get_ref_ptr());
		}
		ReportCapture capture;
		EXPECT_EQ(state->call("resume"), Variant());
		std::vector<Report> errors = script_errors(capture);
		ASSERT_EQ(errors.size(), 1u);
		EXPECT_EQ(errors[0].error, gone);
		// A refused resume also spends the state, so it cannot be tried again later.
		EXPECT_FALSE(state->is_valid());
		if (owner) {
			// A resume without values would have stored an empty array. Any other value shows that
			// the function did not run on to its setter.
			EXPECT_NE(owner->get("got"), Variant(Array()));
			owner->set_script(RefPtr());
			memdelete(owner);
		}
	}
}

TEST_F(VisualScriptRunTest, ANestedResumeOfTheRunningStateIsRefused) {
	vs->add_variable("state");
	vs->add_variable("got");
	Graph g(vs, "again");
	int y = g.add<TestVSYield>({ Variant(), String(), Array() });
	int again = g.add<TestVSResumeMember>({ "state" });
	int set = g.add<TestVSSetMember>({ "got" });
	int drop = g.add<TestVSSetMember>({ "state", Variant() });
	int ret = g.add<TestVSReturn>({ 5 });
	// After the yield the function resumes its own state, stores the outcome in "got", clears the
	// member that holds the state and returns 5. The run must carry on past the refused inner
	// resume.
	g.seq(g.entry, 0, y).seq(y, 0, again).seq(again, 0, set).seq(set, 0, drop).seq(drop, 0, ret).data(again, 0, set, 1);
	Object owner;
	owner.set_script(vs.get_ref_ptr());
	Variant state = call(&owner, "again", {});
	ASSERT_TRUE(Ref<VisualScriptFunctionState>(state).is_valid());
	owner.set("state", state);
	const uint32_t id = static_cast<Object *>(state)->get_instance_ID();
	// A bare pointer does not count as a reference, so once the local Variant is cleared the
	// owner's member alone keeps the state alive.
	Object *held = state;
	state = Variant(); // the owner's property holds the last reference, which the run drops
	ReportCapture capture;
	// The last reference goes while this call is still running. The state must last until its
	// resume has returned 5, and the check of its id further down shows that it is freed
	// afterwards.
	EXPECT_EQ(held->call("resume"), Variant(5));
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().error, "Condition ' function==StringName() ' is true. returned: Variant()");
	// The refused inner resume returned nil, and the setter stored that.
	EXPECT_EQ(owner.get("got"), Variant());
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
	owner.set_script(RefPtr());
}

/* A function resumed after its yield runs with its owner busy, as any call
 * on it does: a free() of the owner, its parent's free() or a set_script
 * inside it waits until the function returns, so the nodes after it still
 * read the owner's name and its variable. Resumed by hand and by a signal. */
TEST_F(VisualScriptRunTest, AResumedFunctionThatFreesItsOwnerRunsOnAWholeObject) {
	vs->add_variable("got");
	vs->add_variable("source");
	const struct {
		const char *way; // the function's name
		VisualScriptFunctionCall::CallMode mode;
		const char *function;
		// Tells whether the owner is freed by the time the function has returned. Dropping the
		// script leaves the object alive but without a script instance.
		bool goes;
	} ways[] = {
		{ "frees", VisualScriptFunctionCall::CALL_MODE_SELF, "free", true },
		{ "frees_parent", VisualScriptFunctionCall::CALL_MODE_NODE_PATH, "free", true },
		{ "drops_script", VisualScriptFunctionCall::CALL_MODE_SELF, "set_script", false },
	};
	for (const auto &w : ways) {
		// way(): yield (on source's "go" when there is a source), the call
		// that frees, got = the owner's name, return got.
		Graph g(vs, w.way);
		int source = g.add<TestVSGetMember>({ "source" });
		int y = g.add<TestVSYield>({ Variant(), String("go"), Array() });
		// A call node finds its method through the script it is in.
		Ref<VisualScriptFunctionCall> frees = make<VisualScriptFunctionCall>();
		int free_node = g.add(frees);
		frees->set_call_mode(w.mode);
		frees->set_base_type("Node");
		// The path matters in the node path mode alone, where ".." makes the call free the owner's
		// parent and, with it, the owner as its child.
		frees->set_base_path(NodePath(".."));
		frees->set_function(w.function);
		Ref<VisualScriptFunctionCall> name = make<VisualScriptFunctionCall>();
		int name_node = g.add(name); // const: run as the setter's input
		name->set_function("get_name");
		int set = g.add<TestVSSetMember>({ "got" });
		int got = g.add<TestVSGetMember>({ "got" });
		int ret = g.add<TestVSReturn>();
		// The call that frees comes before the setter and the return, so both still have to work
		// on the owner. The getter feeding the return is run when the return needs it, after the
		// setter has stored the name.
		g.seq(g.entry, 0, y).seq(y, 0, free_node).seq(free_node, 0, set).seq(set, 0, ret);
		g.data(source, 0, y, 0).data(name_node, 0, set, 1).data(got, 0, ret, 0);
	}
	for (const auto &w : ways) {
		for (bool by_signal : { false, true }) {
			SCOPED_TRACE(std::string(w.way) + (by_signal ? ", resumed by a signal" : ", resumed by hand"));
			Node *parent = memnew(Node);
			Node *owner = memnew(Node);
			owner->set_name("owner");
			parent->add_child(owner);
			owner->set_script(vs.get_ref_ptr());
			Object source;
			source.add_user_signal(MethodInfo("go"));
			// Without a source the member stays nil, so the same graph waits to be resumed by
			// hand.
			if (by_signal)
				owner->set("source", &source);
			// Either node may be gone after the run, so their ids are noted now and used for the
			// checks, in place of pointers that could dangle.
			const uint32_t ids[2] = { parent->get_instance_ID(), owner->get_instance_ID() };
			ReportCapture capture;
			Ref<VisualScriptFunctionState> state = call(owner, w.way, {});
			ASSERT_TRUE(state.is_valid());
			Variant result;
			if (by_signal)
				source.emit_signal("go");
			else
				result = state->resume(Array());
			EXPECT_FALSE(state->is_valid());
			// An emitted signal gives no result back, so the returned name can be checked just for
			// a resume by hand.
			if (!by_signal) {
				EXPECT_EQ(result, Variant("owner"));
			}
			EXPECT_EQ(ObjectDB::get_instance(ids[1]) == nullptr, w.goes);
			EXPECT_EQ(ObjectDB::get_instance(ids[0]) == nullptr, std::string(w.way) == "frees_parent");
			if (!w.goes) {
				// The owner is still alive in this case, so its pointer may be used.
				EXPECT_EQ(owner->get_script_instance(), nullptr);
			}
			EXPECT_TRUE(capture.empty()) << capture.last().error;
			for (uint32_t id : { ids[1], ids[0] }) {
				// Looking each node up by id skips those the function has already freed, so none
				// is deleted twice. The owner goes before its parent.
				if (Object *left = ObjectDB::get_instance(id))
					memdelete(left);
			}
		}
	}
}

} // namespace
