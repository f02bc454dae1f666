// The visual script resource: editing its tables, the frozen-while-instanced
// rule, the reflection answers, the stored form through "data" and through
// the resource formats, restricted loads, and the function-entry node.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/object_type_db.h"
#include "modules/visual_script/register_types.h"
#include "modules/visual_script/visual_script.h"
#include "modules/visual_script/visual_script_nodes.h"
#include "scene/register_scene_types.h"
#include "scene/resources/packed_scene.h"
#include "tests/scene/resources/scene_probe.h"
#include "tests/support/project_folders.h"
#include "tests/support/props_resource.h"
#include "tests/support/report_capture.h"

namespace {

/* The suite registers the scene types (for the text format) as it needs them;
 * they go before the core's shutdown looks for instances left. */
class SceneTypesEnvironment : public testing::Environment {
public:
	void TearDown() override { unregister_scene_types(); }
};

// The pointer itself is not used again. Its initializer runs before main and hands the environment
// to gtest, which owns it, deletes it and calls its TearDown after the last test.
const testing::Environment *const environment = testing::AddGlobalTestEnvironment(new SceneTypesEnvironment);

/* A node kind whose port counts and types the test sets. */
class TestPortsNode : public VisualScriptNode {
	OBJ_TYPE(TestPortsNode, VisualScriptNode);

public:
	// The defaults give a node with a sequence input, one sequence output, three INT outputs and
	// no value inputs. The overrides below read these fields at call time, so a change shows at
	// the next query.
	int sequence_outputs = 1;
	bool sequence_input = true;
	Vector<Variant::Type> inputs;
	int value_outputs = 3;

	// The three counts change together and the notify comes last, so whoever reacts to it sees the
	// finished set. Notifying between the assignments would let connections be pruned against a
	// half-changed node.
	void set_ports(int p_sequence_outputs, bool p_sequence_input, int p_value_outputs) {
		sequence_outputs = p_sequence_outputs;
		sequence_input = p_sequence_input;
		value_outputs = p_value_outputs;
		ports_changed_notify();
	}
	// Swaps the whole list of input types, then notifies, so that missing default values can be
	// filled in for the new ports.
	void set_inputs(const Vector<Variant::Type> &p_inputs) {
		inputs = p_inputs;
		ports_changed_notify();
	}

	int get_output_sequence_port_count() const override { return sequence_outputs; }
	bool has_input_sequence_port() const override { return sequence_input; }
	String get_output_sequence_port_text(int) const override { return String(); }
	int get_input_value_port_count() const override { return inputs.size(); }
	int get_output_value_port_count() const override { return value_outputs; }
	// The index goes straight into the vector without a check here, so callers must keep it below
	// get_input_value_port_count().
	PropertyInfo get_input_value_port_info(int p_idx) const override { return PropertyInfo(inputs[p_idx], "in"); }
	PropertyInfo get_output_value_port_info(int) const override { return PropertyInfo(Variant::INT, "out"); }
	String get_caption() const override { return "Test"; }
	String get_text() const override { return String(); }
	String get_category() const override { return "test"; }
	// There is no runtime step behind this kind, so scripts holding it can be edited, stored and
	// described, but not run.
	VisualScriptNodeInstance *instance(VisualScriptInstance *) override { return nullptr; }
};

/* A node kind that declares three typed inputs from its constructor. */
class TestTypedInputsNode : public TestPortsNode {
	OBJ_TYPE(TestTypedInputsNode, TestPortsNode);

public:
	// The list is filled without a notify, because this is still construction. Even so, the first
	// test expects three defaults from a fresh node, one for each type pushed here.
	TestTypedInputsNode() {
		inputs.push_back(Variant::INT);
		inputs.push_back(Variant::STRING);
		inputs.push_back(Variant::NIL);
	}
};

/* Stands in for a running instance in the script's instance map. */
class FakeInstance : public ScriptInstance {
public:
	// The overrides give inert answers: nothing is handled, found or returned. That is enough
	// here, since the frozen rule turns on the script having a registered instance and not on what
	// that instance can do.
	bool set(const StringName &, const Variant &) override { return false; }
	bool get(const StringName &, Variant &) const override { return false; }
	void get_property_list(List<PropertyInfo> *) const override {}
	Variant::Type get_property_type(const StringName &, bool *) const override { return Variant::NIL; }
	void get_method_list(List<MethodInfo> *) const override {}
	bool has_method(const StringName &) const override { return false; }
	Variant call(const StringName &, const Variant **, int, Variant::CallError &) override { return Variant(); }
	void notification(int) override {}
	Ref<Script> get_script() const override { return Ref<Script>(); }
	RPCMode get_rpc_mode(const StringName &) const override { return RPC_MODE_DISABLED; }
	RPCMode get_rset_mode(const StringName &) const override { return RPC_MODE_DISABLED; }
	ScriptLanguage *get_language() override { return nullptr; }
};

// Copies the names into a type that gtest can compare and print. The order of the list is kept,
// with no sorting, so a comparison also checks the order in which the script listed them.
std::vector<std::string> names(const List<StringName> &p_list) {
	std::vector<std::string> out;
	for (const List<StringName>::Element *E = p_list.front(); E; E = E->next())
		out.push_back(String(E->get()).utf8().get_data());
	return out;
}

// Gives each test its own project folder, registered types and one empty script in vs. Tests that
// need a second script make it themselves.
class VisualScriptTest : public testing::Test {
protected:
	// Declared before folders because folders is built from it. Members are destroyed in reverse
	// order, so tmp also outlives folders if TearDown is not reached.
	TempFolder tmp;
	std::optional<ProjectFolders> folders;
	Ref<VisualScript> vs;

	void SetUp() override {
		scene_probe_setup();
		register_visual_script_types();
		// The text and binary formats name a node by its type and create it from that name on
		// load, so the test kinds must be registered before a file holding them is read back.
		ObjectTypeDB::register_type<TestPortsNode>();
		ObjectTypeDB::register_type<TestTypedInputsNode>();
		ObjectTypeDB::register_type<PropsResource>();
		folders.emplace(tmp);
		vs = Ref<VisualScript>(memnew(VisualScript));
	}
	// Undoes SetUp in reverse: the script is dropped while its types are still registered, and the
	// folders go last.
	void TearDown() override {
		vs = Ref<VisualScript>();
		unregister_visual_script_types();
		folders.reset();
	}

	static Ref<TestPortsNode> ports_node() { return Ref<TestPortsNode>(memnew(TestPortsNode)); }
	// Pairs are written name first, while add_argument takes the type first, hence the swapped
	// second and first. For example { "a", INT } becomes add_argument(INT, "a"). With no pairs the
	// entry node has no arguments.
	static Ref<VisualScriptFunction> entry(const std::vector<std::pair<const char *, Variant::Type>> &p_args = {}) {
		Ref<VisualScriptFunction> f = memnew(VisualScriptFunction);
		for (const auto &a : p_args)
			f->add_argument(a.second, a.first);
		return f;
	}

	/* Two functions, variables of several types with export flags, signals. */
	void build_sample() {
		// The steps build on each other: a function must exist before it gets nodes, and a signal
		// before it gets arguments. LiveInstancesFreezeTheStructure names these functions, ids,
		// variables and signals in its rows, so changes here must be carried over there.
		vs->set_instance_base_type("Node");
		vs->add_function("step");
		vs->add_node("step", 0, entry({ { "a", Variant::INT }, { "b", Variant::STRING } }), Vector2(10, 20));
		vs->add_node("step", 1, ports_node(), Vector2(200, 20));
		vs->sequence_connect("step", 0, 0, 1);
		vs->data_connect("step", 0, 0, 1, 0);
		// Output 1 of the entry node, argument b, goes to input 2 of node 1. That node has no
		// value inputs at this point; connecting does not look at port counts, and pruning waits
		// for a port change notice.
		vs->data_connect("step", 0, 1, 1, 2);
		vs->set_function_scroll("step", Vector2(5, 6));
		vs->add_function("other");
		// Ids are unique across the functions of a script, so this entry node cannot take 0 or 1,
		// which belong to step.
		vs->add_node("other", 7, entry(), Vector2(1, 2));
		vs->add_variable("speed", 2.5, true);
		vs->add_variable("label", "hi", false);
		vs->add_variable("count", 3, true);
		// The name inside the PropertyInfo, x, differs from the variable's own name. describe
		// prints the name held in the info, so the one the script keeps shows up in the compared
		// text.
		vs->set_variable_info("count", PropertyInfo(Variant::INT, "x", PROPERTY_HINT_RANGE, "0,10"));
		vs->add_custom_signal("hit");
		vs->custom_signal_add_argument("hit", Variant::INT, "damage");
		vs->custom_signal_add_argument("hit", Variant::VECTOR2, "where");
		vs->add_custom_signal("quiet");
	}

	/* Everything the stored form keeps, as comparable text. */
	static std::string describe(const Ref<VisualScript> &p_vs) {
		// Reads the script through its getters: functions first, then variables, then signals, in
		// the order the script lists them. Two scripts give equal text only if their lists also
		// come in the same order. A node appears by id, type name and position; its own
		// properties, such as the arguments of an entry node, are not part of the text.
		std::string out = "base " + std::string(String(p_vs->get_instance_base_type()).utf8().get_data()) + "\n";
		List<StringName> list;
		p_vs->get_function_list(&list);
		for (const List<StringName>::Element *E = list.front(); E; E = E->next()) {
			StringName f = E->get();
			out += "func " + std::string(String(f).utf8().get_data()) + " id " + std::to_string(p_vs->get_function_node_id(f));
			Vector2 s = p_vs->get_function_scroll(f);
			out += " scroll " + std::to_string(s.x) + "," + std::to_string(s.y) + "\n";
			List<int> nodes;
			p_vs->get_node_list(f, &nodes);
			for (const List<int>::Element *N = nodes.front(); N; N = N->next()) {
				Vector2 p = p_vs->get_node_pos(f, N->get());
				out += " node " + std::to_string(N->get()) + " " + String(p_vs->get_node(f, N->get())->get_type()).utf8().get_data() + " " + std::to_string(p.x) + "," + std::to_string(p.y) + "\n";
			}
			// A connection is printed as the single number that packs its ends. From node 0,
			// output 0 to node 1 reads 1099511627776, which is 2^40, so the target node sits from
			// bit 40 up.
			List<VisualScript::SequenceConnection> seq;
			p_vs->get_sequence_connection_list(f, &seq);
			for (const auto *C = seq.front(); C; C = C->next())
				out += " seq " + std::to_string(C->get().id) + "\n";
			// Data connections are packed differently. From node 0, port 0 to node 1, port 0 reads
			// 4294967296, which is 2^32, so here the target node starts at bit 32.
			List<VisualScript::DataConnection> data;
			p_vs->get_data_connection_list(f, &data);
			for (const auto *C = data.front(); C; C = C->next())
				out += " data " + std::to_string(C->get().id) + "\n";
		}
		// The list still holds the function names and is used again for variables; without the
		// clear those names could be looked up as variables.
		list.clear();
		p_vs->get_variable_list(&list);
		for (const List<StringName>::Element *E = list.front(); E; E = E->next()) {
			PropertyInfo pi = p_vs->get_variable_info(E->get());
			// The fields are name, type, hint, hint string, usage, default value and an export
			// mark. In "var v 4 0  7 = x export" the two spaces after the hint 0 surround an empty
			// hint string.
			out += "var " + std::string(String(pi.name).utf8().get_data()) + " " + std::to_string(pi.type) + " " + std::to_string(pi.hint) + " " + String(pi.hint_string).utf8().get_data() + " " + std::to_string(pi.usage) + " = " + String(p_vs->get_variable_default_value(E->get())).utf8().get_data() + (p_vs->get_variable_export(E->get()) ? " export" : "") + "\n";
		}
		list.clear();
		p_vs->get_custom_signal_list(&list);
		for (const List<StringName>::Element *E = list.front(); E; E = E->next()) {
			out += "signal " + std::string(String(E->get()).utf8().get_data());
			// Arguments are written as name:type in their stored order, so a signal s with
			// arguments a of type 2 and b of type 4 reads "signal s a:2 b:4".
			for (int i = 0; i < p_vs->custom_signal_get_argument_count(E->get()); i++)
				out += " " + std::string(p_vs->custom_signal_get_argument_name(E->get(), i).utf8().get_data()) + ":" + std::to_string(p_vs->custom_signal_get_argument_type(E->get(), i));
			out += "\n";
		}
		return out;
	}
};

/* ------------------------------------------------------------ node interface */

TEST_F(VisualScriptTest, NodeDefaultsFilledValidatedAndIndexChecked) {
	// The node is in no script here, so what follows shows that a node looks after its default
	// values by itself.
	Ref<TestTypedInputsNode> n = memnew(TestTypedInputsNode);
	Array d = n->call("_get_default_input_values");
	ASSERT_EQ(d.size(), 3);
	// A missing default takes the empty value of its port's type: 0 for INT and "" for STRING. A
	// port of type NIL keeps nil.
	EXPECT_EQ(d[0], Variant(0));
	EXPECT_EQ(d[1], Variant(""));
	EXPECT_EQ(d[2].get_type(), Variant::NIL);
	EXPECT_TRUE(n->get_visual_script().is_null());

	// "12" on an INT port becomes 12; an unconvertible value becomes the default.
	n->set_default_input_value(0, "12");
	n->set_default_input_value(1, Vector2(1, 2));
	n->validate_input_default_values();
	EXPECT_EQ(n->get_default_input_value(0), Variant(12));
	EXPECT_EQ(n->get_default_input_value(0).get_type(), Variant::INT);
	EXPECT_EQ(n->get_default_input_value(1).get_type(), Variant::STRING);

	// Dropping from four ports to two keeps four defaults until validated.
	Vector<Variant::Type> four;
	for (int i = 0; i < 4; i++)
		four.push_back(Variant::INT);
	// Growing takes effect at once: the notify inside set_inputs is enough to bring the defaults
	// from three to four, with no validate call.
	n->set_inputs(four);
	EXPECT_EQ(Array(n->call("_get_default_input_values")).size(), 4);
	Vector<Variant::Type> two;
	two.push_back(Variant::INT);
	two.push_back(Variant::INT);
	n->set_inputs(two);
	EXPECT_EQ(Array(n->call("_get_default_input_values")).size(), 4);
	n->validate_input_default_values();
	EXPECT_EQ(Array(n->call("_get_default_input_values")).size(), 2);

	// The capture starts only now, so the count below covers just the two bad reads.
	ReportCapture capture;
	// Two defaults are left, so the valid indices are 0 and 1. The reads try one step below and
	// one step above; each gives nil and one report.
	EXPECT_EQ(n->get_default_input_value(-1).get_type(), Variant::NIL);
	EXPECT_EQ(n->get_default_input_value(2).get_type(), Variant::NIL);
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_NE(capture.last().error.find("Index p_port out of size (default_input_values.size())."), std::string::npos);

	// The stored array is shared, not copied.
	Array shared(true);
	shared.push_back(5);
	n->call("_set_default_input_values", shared);
	// The write goes through the test's own handle after the node was given the array. The node
	// reads 6 only if it holds the same array; a copy would still read 5.
	shared[0] = 6;
	EXPECT_EQ(n->get_default_input_value(0), Variant(6));
}

/* ------------------------------------------------------------ editing tables */

TEST_F(VisualScriptTest, FunctionsNodesAndIds) {
	vs->add_function("f");
	vs->add_function("g");
	// -1 means that the function has no entry node yet. A new function also starts with a scroll
	// of (-50, -100), and the first free id of a script without nodes is 0.
	EXPECT_EQ(vs->get_function_node_id("f"), -1);
	EXPECT_EQ(vs->get_function_scroll("f"), Vector2(-50, -100));
	EXPECT_EQ(vs->get_available_id(), 0);

	ReportCapture capture;
	vs->add_node("f", 5, ports_node());
	vs->add_node("g", 5, ports_node()); // ids are unique across functions
	EXPECT_FALSE(vs->has_node("g", 5));
	// The free id is one above the largest in use, so 5 gives 6. Gaps below are not filled,
	// although 0 to 4 are free here.
	EXPECT_EQ(vs->get_available_id(), 6);
	EXPECT_EQ(vs->get_node("f", 5)->get_visual_script(), vs);

	vs->add_node("g", 2, entry());
	EXPECT_EQ(vs->get_function_node_id("g"), 2);
	vs->add_node("g", 3, entry()); // a second entry node is refused
	EXPECT_FALSE(vs->has_node("g", 3));
	EXPECT_EQ(vs->get_function_node_id("g"), 2);
	// Removing the entry node sets the function's node id back to -1, so the id does not point at
	// a node that is gone.
	vs->remove_node("g", 2);
	EXPECT_EQ(vs->get_function_node_id("g"), -1);

	// A name must be a valid identifier, and one that starts with a digit is refused.
	vs->add_function("1bad");
	EXPECT_FALSE(vs->has_function("1bad"));
	vs->add_variable("shared");
	vs->add_function("shared"); // functions do not check other tables
	EXPECT_TRUE(vs->has_function("shared"));

	// Renames consult all three tables; a rename to itself is silent.
	vs->add_custom_signal("sig");
	// The capture already holds reports from the refusals above, so silence is checked as an
	// unchanged count and not as an empty capture.
	size_t before = capture.count();
	vs->rename_function("f", "f");
	EXPECT_EQ(capture.count(), before);
	const char *taken[] = { "g", "shared", "sig" };
	for (const char *t : taken) {
		// The names cover one function, one name that is both a function and a variable, and one
		// signal. Renaming to the current name is silent and proves nothing, so the signal tries
		// "g" when its own name comes up.
		vs->rename_variable("shared", t);
		vs->rename_custom_signal("sig", t == std::string("sig") ? "g" : t);
	}
	EXPECT_TRUE(vs->has_variable("shared"));
	EXPECT_TRUE(vs->has_custom_signal("sig"));
	vs->rename_variable("shared", "renamed");
	// The new name must reach the stored PropertyInfo as well as the table's key, since the info
	// is what reflection hands out.
	EXPECT_EQ(String(vs->get_variable_info("renamed").name), String("renamed"));
	vs->rename_function("f", "ff");
	EXPECT_TRUE(vs->has_node("ff", 5));

	// The largest id leaves no larger one.
	vs->add_node("ff", INT32_MAX, ports_node());
	capture.clear();
	// One above INT32_MAX does not fit in an int, so the call reports and returns -1 instead of
	// wrapping to a negative id.
	EXPECT_EQ(vs->get_available_id(), -1);
	EXPECT_EQ(capture.count(), 1u);

	// Removing a function makes its nodes forget the script.
	Ref<VisualScriptNode> n = vs->get_node("ff", 5);
	// The reference n keeps the node alive after its function is gone, so its link back to the
	// script can still be read and found null.
	vs->remove_function("ff");
	EXPECT_TRUE(n->get_visual_script().is_null());
}

TEST_F(VisualScriptTest, ConnectionsAreCutToFieldsAndPrunedOnPortDrops) {
	vs->add_function("f");
	ReportCapture capture;
	vs->sequence_connect("f", 8, 0, 9); // nodes need not exist
	EXPECT_TRUE(vs->has_sequence_connection("f", 8, 0, 9));
	// The same connection again is refused with one report; the table holds a connection once.
	vs->sequence_connect("f", 8, 0, 9);
	EXPECT_EQ(capture.count(), 1u);
	// A port is kept in 8 bits, so 300 is stored as 300 - 256 = 44.
	vs->data_connect("f", 1, 300, 2, 0);
	EXPECT_TRUE(vs->has_data_connection("f", 1, 44, 2, 0));
	// A node id is kept in 24 bits. 16777216 is 2^24, so this id is cut to 3 and the connection is
	// found under node 3.
	vs->data_connect("f", 16777216 + 3, 0, 4, 0);
	EXPECT_TRUE(vs->has_data_connection("f", 3, 0, 4, 0));

	Ref<TestPortsNode> n = ports_node();
	vs->add_node("f", 1, n);
	vs->add_node("f", 2, ports_node());
	vs->data_connect("f", 1, 0, 2, 0);
	vs->data_connect("f", 1, 1, 2, 1);
	vs->data_connect("f", 1, 2, 2, 2);
	vs->sequence_connect("f", 2, 0, 1);
	vs->sequence_connect("f", 1, 1, 2);
	// The outputs start at -1, so the 1 and 1 expected below can only have been written by the
	// call. It searches backwards, from a target node and input port to the node and port feeding
	// it.
	int src_node = -1, src_port = -1;
	EXPECT_TRUE(vs->get_input_value_port_connection_source("f", 2, 1, &src_node, &src_port));
	EXPECT_EQ(src_node, 1);
	EXPECT_EQ(src_port, 1);

	// Node 1 is left with one sequence output, no sequence input and one value output. Connections
	// that use its lost ports go, while the one from its port 0 stays, even though node 2 has no
	// value inputs: a notice prunes by the ports of the node that changed, not by those at the
	// other end.
	n->set_ports(1, false, 1);
	EXPECT_TRUE(vs->has_data_connection("f", 1, 0, 2, 0));
	EXPECT_FALSE(vs->has_data_connection("f", 1, 1, 2, 1));
	EXPECT_FALSE(vs->has_data_connection("f", 1, 2, 2, 2));
	EXPECT_FALSE(vs->has_data_connection("f", 1, 44, 2, 0)); // port 44 >= 1
	EXPECT_FALSE(vs->has_sequence_connection("f", 2, 0, 1)); // no input sequence port now
	EXPECT_FALSE(vs->has_sequence_connection("f", 1, 1, 2)); // output 1 >= 1

	// Removing a node takes along the connections that touch it and leaves others alone, such as
	// the one from 8 to 9.
	vs->remove_node("f", 1);
	EXPECT_FALSE(vs->has_data_connection("f", 1, 0, 2, 0));
	EXPECT_TRUE(vs->has_sequence_connection("f", 8, 0, 9));

	capture.clear();
	// The notice carries a node id. No function here holds 1234, so the call reports once and
	// changes nothing.
	vs->call("_node_ports_changed", 1234);
	EXPECT_EQ(capture.count(), 1u);
}

TEST_F(VisualScriptTest, SignalsVariablesAndReflection) {
	// This signal is kept for the reflection checks at the end. The rows below work on scripts of
	// their own.
	vs->add_custom_signal("s");
	vs->custom_signal_add_argument("s", Variant::INT, "p");
	vs->custom_signal_add_argument("s", Variant::INT, "q");
	struct Row {
		int index;
		std::vector<std::string> expected;
	};
	// An argument index inserts before that position, so 1 puts x between p and q, and -1 appends.
	// With two arguments present, 3 is past the end, and the list stays as it was.
	const Row rows[] = { { 1, { "p", "x", "q" } }, { -1, { "p", "q", "x" } }, { 3, { "p", "q" } } };
	for (const Row &row : rows) {
		SCOPED_TRACE(row.index);
		// A new script for each row, so that an argument added by one row does not shift the
		// positions of the next.
		Ref<VisualScript> s = memnew(VisualScript);
		s->add_custom_signal("s");
		s->custom_signal_add_argument("s", Variant::INT, "p");
		s->custom_signal_add_argument("s", Variant::INT, "q");
		ReportCapture capture;
		s->custom_signal_add_argument("s", Variant::INT, "x", row.index);
		std::vector<std::string> got;
		for (int i = 0; i < s->custom_signal_get_argument_count("s"); i++)
			got.push_back(s->custom_signal_get_argument_name("s", i).utf8().get_data());
		EXPECT_EQ(got, row.expected);
	}

	vs->add_variable("zeta", 1, true);
	vs->add_variable("alpha", "a", false);
	vs->add_variable("mid", 2.0, true);
	List<StringName> list;
	vs->get_variable_list(&list);
	// The variables were added as zeta, alpha, mid and come back sorted by name, so the answer
	// does not depend on the order of adding.
	EXPECT_EQ(names(list), (std::vector<std::string>{ "alpha", "mid", "zeta" }));
	List<PropertyInfo> props;
	vs->get_script_property_list(&props);
	// Only exported variables are script properties. alpha is not exported, which leaves mid and
	// zeta, again in name order.
	ASSERT_EQ(props.size(), 2);
	EXPECT_EQ(String(props.front()->get().name), String("mid"));
	Variant def;
	EXPECT_TRUE(vs->get_property_default_value("zeta", def));
	EXPECT_EQ(def, Variant(1));
	EXPECT_FALSE(vs->get_property_default_value("nothing", def));

	vs->add_function("f");
	vs->add_node("f", 0, entry({ { "a", Variant::INT }, { "b", Variant::STRING } }));
	// The arguments of a method are taken from the function's entry node. An unknown function
	// gives an empty MethodInfo, which the caller can tell by its empty name.
	MethodInfo mi = vs->get_method_info("f");
	ASSERT_EQ(mi.arguments.size(), 2);
	EXPECT_EQ(mi.arguments.front()->get().type, Variant::INT);
	EXPECT_EQ(String(mi.arguments.back()->get().name), String("b"));
	EXPECT_EQ(vs->get_method_info("none").arguments.size(), 0);
	EXPECT_TRUE(String(vs->get_method_info("none").name).empty());

	List<MethodInfo> sigs;
	vs->get_script_signal_list(&sigs);
	ASSERT_EQ(sigs.size(), 1);
	EXPECT_EQ(sigs.front()->get().arguments.size(), 2);
	EXPECT_TRUE(vs->is_type("Script"));
	EXPECT_EQ(vs->get_base_extension(), String("vs"));
}

/* ---------------------------------------------------------------- frozen rule */

TEST_F(VisualScriptTest, LiveInstancesFreezeTheStructure) {
	build_sample();
	// spare has to be added before the instance is registered, since afterwards it would be
	// refused. It holds no nodes or connections, so rows can try to remove, rename or fill it.
	vs->add_function("spare");
	Object owner;
	FakeInstance fake;
	vs->_register_instance(&owner, &fake);
	EXPECT_TRUE(vs->instance_has(&owner));

	// op tries one edit and changed tells whether its effect can be seen. For a refused row
	// changed must be false before op runs, or the row would fail although nothing was edited.
	struct Row {
		const char *name;
		bool allowed;
		std::function<void()> op;
		std::function<bool()> changed;
	};
	// The lambdas capture a plain pointer and hold no reference; vs keeps the script alive while
	// the rows run.
	VisualScript *s = vs.ptr();
	// The rows share one script and run in order. Refused edits leave it as it was, so later rows
	// still find what they name. The allowed edits stand last, because they do take things away: a
	// connection of each kind and the variable count.
	std::vector<Row> rows = {
		{ "add_function", false, [s] { s->add_function("nf"); }, [s] { return s->has_function("nf"); } },
		{ "remove_function", false, [s] { s->remove_function("spare"); }, [s] { return !s->has_function("spare"); } },
		{ "rename_function", false, [s] { s->rename_function("spare", "sp"); }, [s] { return s->has_function("sp"); } },
		{ "add_node", false, [s] { s->add_node("spare", 50, ports_node()); }, [s] { return s->has_node("spare", 50); } },
		{ "remove_node", false, [s] { s->remove_node("step", 1); }, [s] { return !s->has_node("step", 1); } },
		{ "set_node_pos", false, [s] { s->set_node_pos("step", 1, Vector2(9, 9)); }, [s] { return s->get_node_pos("step", 1) == Vector2(9, 9); } },
		{ "sequence_connect", false, [s] { s->sequence_connect("step", 1, 0, 0); }, [s] { return s->has_sequence_connection("step", 1, 0, 0); } },
		{ "data_connect", false, [s] { s->data_connect("step", 1, 0, 0, 0); }, [s] { return s->has_data_connection("step", 1, 0, 0, 0); } },
		{ "add_variable", false, [s] { s->add_variable("nv"); }, [s] { return s->has_variable("nv"); } },
		{ "set_variable_info", false, [s] { s->set_variable_info("speed", PropertyInfo(Variant::INT, "speed")); }, [s] { return s->get_variable_info("speed").type == Variant::INT; } },
		{ "rename_variable", false, [s] { s->rename_variable("label", "lbl"); }, [s] { return s->has_variable("lbl"); } },
		{ "add_custom_signal", false, [s] { s->add_custom_signal("ns"); }, [s] { return s->has_custom_signal("ns"); } },
		{ "custom_signal_add_argument", false, [s] { s->custom_signal_add_argument("quiet", Variant::INT, "z"); }, [s] { return s->custom_signal_get_argument_count("quiet") == 1; } },
		{ "custom_signal_set_argument_name", false, [s] { s->custom_signal_set_argument_name("hit", 0, "zz"); }, [s] { return s->custom_signal_get_argument_name("hit", 0) == "zz"; } },
		{ "custom_signal_swap_argument", false, [s] { s->custom_signal_swap_argument("hit", 0, 1); }, [s] { return s->custom_signal_get_argument_name("hit", 0) == "where"; } },
		{ "custom_signal_remove_argument", false, [s] { s->custom_signal_remove_argument("hit", 0); }, [s] { return s->custom_signal_get_argument_count("hit") == 1; } },
		{ "remove_custom_signal", false, [s] { s->remove_custom_signal("quiet"); }, [s] { return !s->has_custom_signal("quiet"); } },
		{ "rename_custom_signal", false, [s] { s->rename_custom_signal("quiet", "q2"); }, [s] { return s->has_custom_signal("q2"); } },
		{ "set_instance_base_type", false, [s] { s->set_instance_base_type("Spatial"); }, [s] { return s->get_instance_base_type() == StringName("Spatial"); } },
		{ "_set_data", false, [s] { s->call("_set_data", Dictionary()); }, [s] { return !s->has_function("step"); } },
		{ "set_function_scroll", true, [s] { s->set_function_scroll("step", Vector2(3, 3)); }, [s] { return s->get_function_scroll("step") == Vector2(3, 3); } },
		{ "sequence_disconnect", true, [s] { s->sequence_disconnect("step", 0, 0, 1); }, [s] { return !s->has_sequence_connection("step", 0, 0, 1); } },
		{ "data_disconnect", true, [s] { s->data_disconnect("step", 0, 0, 1, 0); }, [s] { return !s->has_data_connection("step", 0, 0, 1, 0); } },
		{ "set_variable_default_value", true, [s] { s->set_variable_default_value("speed", 9); }, [s] { return s->get_variable_default_value("speed") == Variant(9); } },
		{ "set_variable_export", true, [s] { s->set_variable_export("label", true); }, [s] { return s->get_variable_export("label"); } },
		{ "remove_variable", true, [s] { s->remove_variable("count"); }, [s] { return !s->has_variable("count"); } },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		ReportCapture capture;
		row.op();
		EXPECT_EQ(row.changed(), row.allowed);
		EXPECT_EQ(capture.empty(), row.allowed);
		// The text must name the instance count, so a refusal for another reason, such as a
		// misspelt function, does not pass for the frozen rule. The second condition keeps front()
		// off an empty list when the expectation above has already failed.
		if (!row.allowed && !capture.empty()) {
			EXPECT_NE(capture.reports.front().error.find("instances.size()"), std::string::npos) << capture.reports.front().error;
		}
	}
	// Unregistering goes by the instance, while instance_has goes by the owner. It must happen in
	// this test: owner and fake are locals, and the script lives on until TearDown with their
	// addresses in its map.
	vs->_unregister_instance(&fake);
	EXPECT_FALSE(vs->instance_has(&owner));
	vs->add_function("nf");
	EXPECT_TRUE(vs->has_function("nf"));
}

/* ---------------------------------------------------------------- stored form */

TEST_F(VisualScriptTest, DataRoundTripAndOrderIndependence) {
	build_sample();
	Dictionary d = vs->call("_get_data");
	Ref<VisualScript> copy = memnew(VisualScript);
	copy->call("_set_data", d);
	EXPECT_EQ(describe(copy), describe(vs));

	// Readers do not depend on element order.
	Dictionary reversed;
	// The base type is a single value, so it is carried over as it stands. The three tables are
	// reversed by whole entries; the flat arrays inside an entry, such as a signal's arguments,
	// keep their order, because there the order has meaning.
	reversed["base_type"] = d["base_type"];
	const char *keys[] = { "variables", "signals", "functions" };
	for (const char *k : keys) {
		Array a = d[k];
		Array r;
		for (int i = a.size() - 1; i >= 0; i--)
			r.push_back(a[i]);
		reversed[k] = r;
	}
	Ref<VisualScript> again = memnew(VisualScript);
	again->call("_set_data", reversed);
	EXPECT_EQ(describe(again), describe(vs));
}

TEST_F(VisualScriptTest, StoredFormEdgeCases) {
	// Each row gives a stored form, the description it must lead to and the exact number of
	// reports made on the way.
	struct Row {
		const char *name;
		Dictionary data;
		std::string expected;
		size_t reports;
	};
	// These two nodes are shared by several rows. A node belongs to one script at a time, so each
	// row's script must be gone before the next one takes them.
	Ref<VisualScriptFunction> e3 = entry();
	Ref<TestPortsNode> n3 = ports_node();
	// Nodes are stored as a flat array of id, position and node. The function_id of 99 is written
	// each time and must have no effect: the expected texts show the id of the entry node found
	// among the nodes, or -1. The scroll key is left out unless one is given.
	auto func = [](const char *name, const Array &nodes, const Variant &scroll = Variant()) {
		Dictionary f;
		f["name"] = name;
		f["function_id"] = 99;
		if (scroll.get_type() != Variant::NIL)
			f["scroll"] = scroll;
		f["nodes"] = nodes;
		return Variant(f);
	};
	auto arr = [](std::initializer_list<Variant> p_items) {
		Array a;
		for (const Variant &v : p_items)
			a.push_back(v);
		return a;
	};
	auto dict = [](std::initializer_list<std::pair<const char *, Variant>> p_items) {
		Dictionary d;
		for (const auto &kv : p_items)
			d[kv.first] = kv.second;
		return d;
	};
	// Signal arguments are a flat array of name and type in turn, so this signal has a of type 2
	// and b of type 4.
	Dictionary sig_ab = dict({ { "name", "s" }, { "arguments", arr({ "a", 2, "b", 4 }) } });
	// Each array holds one whole group and then a piece of another: nodes come in threes with a
	// lone 1 after them, sequence connections in threes with a lone 5, data connections in fours
	// with 7, 7 left, and signal arguments in pairs with only "b". The whole groups are kept, and
	// each leftover gives one report, four in all.
	Dictionary partial = dict({ { "functions", arr({ dict({ { "name", "f" }, { "nodes", arr({ 0, Vector2(), Variant(e3), 1 }) }, { "sequence_connections", arr({ 0, 0, 1, 5 }) }, { "data_connections", arr({ 0, 0, 1, 0, 7, 7 }) } }) }) }, { "signals", arr({ dict({ { "name", "t" }, { "arguments", arr({ "a", 2, "b" }) } }) }) } });
	// Some results need tracing. A second node with id 3 is refused, so g is left without nodes.
	// Of two entries named v the later one decides type, value and export. A variable's type 99
	// and hint 1000 both fall back to 0, while a signal argument of type 99 is dropped and the one
	// after it kept, which makes three reports.
	const Row rows[] = {
		{ "only base_type", dict({ { "base_type", "Node" } }), "base Node\n", 0 },
		{ "no base_type", dict({}), "base Object\n", 0 },
		{ "scroll absent, function_id ignored", dict({ { "functions", arr({ func("f", arr({ 3, Vector2(1, 1), Variant(e3) })) }) } }), "base Object\nfunc f id 3 scroll 0.000000,0.000000\n node 3 VisualScriptFunction 1.000000,1.000000\n", 0 },
		{ "id 3 in two functions", dict({ { "functions", arr({ func("f", arr({ 3, Vector2(), Variant(e3) })), func("g", arr({ 3, Vector2(), Variant(n3) }), Vector2(2, 2)) }) } }), "base Object\nfunc f id 3 scroll 0.000000,0.000000\n node 3 VisualScriptFunction 0.000000,0.000000\nfunc g id -1 scroll 2.000000,2.000000\n", 1 },
		{ "signal arguments", dict({ { "signals", arr({ sig_ab, dict({ { "name", "e" }, { "arguments", Array() } }) }) } }), "base Object\nsignal e\nsignal s a:2 b:4\n", 0 },
		{ "bad entries", dict({ { "variables", arr({ 5, dict({ { "name", "9x" } }) }) }, { "signals", "nope" }, { "functions", arr({ dict({ { "name", "f" }, { "nodes", arr({ 1, Vector2(), 7 }) } }) }) } }), "base Object\nfunc f id -1 scroll 0.000000,0.000000\n", 9 },
		{ "repeated names merge", dict({ { "variables", arr({ dict({ { "name", "v" }, { "type", 2 }, { "default_value", 1 } }), dict({ { "name", "v" }, { "type", 4 }, { "default_value", "x" }, { "export", true } }) }) } }), "base Object\nvar v 4 0  7 = x export\n", 1 },
		{ "type and hint out of range", dict({ { "variables", arr({ dict({ { "name", "v" }, { "type", 99 }, { "hint", 1000 } }) }) }, { "signals", arr({ dict({ { "name", "s" }, { "arguments", arr({ "a", 99, "b", 4 }) } }) }) } }), "base Object\nvar v 0 0  7 = \nsignal s b:4\n", 3 },
		{ "trailing partial groups", partial, "base Object\nfunc f id 0 scroll 0.000000,0.000000\n node 0 VisualScriptFunction 0.000000,0.000000\n seq 1099511627776\n data 4294967296\nsignal t a:2\n", 4 },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		Ref<VisualScript> s = memnew(VisualScript);
		// Setting the data replaces the old contents. Neither old nor gone is in any expected
		// text, so a table that was not emptied first would show.
		s->add_variable("old");
		s->add_function("gone");
		ReportCapture capture;
		s->call("_set_data", row.data);
		EXPECT_EQ(describe(s), row.expected);
		EXPECT_EQ(capture.count(), row.reports);
		// Clear the shared nodes' owners for the next row.
		s = Ref<VisualScript>();
	}
	// A second run on the same partial data looks at the wording: at least one report must name
	// both the array and the function it belongs to, so that a damaged file can be traced.
	ReportCapture capture;
	Ref<VisualScript> s = memnew(VisualScript);
	s->call("_set_data", partial);
	bool named = false;
	for (const Report &r : capture.reports)
		named = named || (r.error.find("\"nodes\" of 'f'") != std::string::npos);
	EXPECT_TRUE(named);
}

TEST_F(VisualScriptTest, ResourceFilesRoundTripAndRestrictedLoadsRefuse) {
	build_sample();
	const char *exts[] = { "tres", "vs" }; // text, and binary under the script's own extension
	for (const char *ext : exts) {
		SCOPED_TRACE(ext);
		std::string res_path = std::string("res://sample.") + ext;
		ReportCapture capture;
		ASSERT_EQ(ResourceSaver::save(res_path.c_str(), vs), OK);
		// Starts as an error, so an OK below must have been written by the load.
		Error err = ERR_BUG;
		Ref<VisualScript> loaded = ResourceLoader::load(res_path.c_str(), "", true, &err);
		ASSERT_EQ(err, OK);
		ASSERT_TRUE(loaded.is_valid());
		EXPECT_EQ(describe(loaded), describe(vs));

		// The same file from user:// is refused: a visual script is a script.
		tmp.write(std::string("user/sample.") + ext, tmp.read(std::string("project/sample.") + ext));
		std::string user_path = std::string("user://sample.") + ext;
		// err still holds OK from the project load, so another value shows that this load reported
		// the refusal itself.
		RES from_user = ResourceLoader::load(user_path.c_str(), "", true, &err);
		EXPECT_NE(err, OK);
		EXPECT_TRUE(from_user.is_null());
	}
}

TEST_F(VisualScriptTest, SceneTextCarriesAProjectScriptAndOutsideNodesMakeNoScript) {
	build_sample();
	// The scene text refers to the script by its path, so the script file has to be there before
	// the scene is loaded.
	ASSERT_EQ(ResourceSaver::save("res://s.vs", vs), OK);
	tmp.write("project/scene.tscn", "[kx_scene load_steps=2 format=1]\n\n[ext_resource path=\"res://s.vs\" type=\"Script\" id=1]\n\n[node name=\"Root\" type=\"Node\"]\n\nscript/script = ExtResource( 1 )\n");
	Error err = ERR_BUG;
	Ref<PackedScene> scene = ResourceLoader::load("res://scene.tscn", "", true, &err);
	ASSERT_EQ(err, OK);
	ASSERT_TRUE(scene.is_valid());
	// The script is read from the packed state as property 0 of node 0, without making the scene's
	// nodes, so no instance of the script is involved.
	Ref<SceneState> state = scene->get_state();
	ASSERT_EQ(state->get_node_property_count(0), 1);
	Ref<VisualScript> carried = state->get_node_property_value(0, 0);
	ASSERT_TRUE(carried.is_valid());
	EXPECT_EQ(describe(carried), describe(vs));

	// Entry nodes alone, from outside the project, make no script.
	tmp.write("user/nodes.tres", "[kx_resource type=\"PropsResource\" load_steps=2 format=1]\n\n[sub_resource type=\"VisualScriptFunction\" id=1]\n\nargument_count = 1\n\n[resource]\n\nv = SubResource( 1 )\n");
	ReportCapture capture;
	RES outside = ResourceLoader::load("user://nodes.tres", "", true, &err);
	ASSERT_EQ(err, OK);
	ASSERT_TRUE(outside.is_valid());
	// The load succeeds and the entry node arrives with its argument, but neither the resource nor
	// the node has a script attached.
	EXPECT_TRUE(outside->get_script().is_null());
	Ref<VisualScriptFunction> node = Ref<PropsResource>(outside)->value("v");
	ASSERT_TRUE(node.is_valid());
	EXPECT_EQ(node->get_argument_count(), 1);
	EXPECT_TRUE(node->get_visual_script().is_null());
}

/* ------------------------------------------------------------ function entry */

TEST_F(VisualScriptTest, EntryNodeProperties) {
	Ref<VisualScriptFunction> f = memnew(VisualScriptFunction);
	List<PropertyInfo> list;
	f->get_property_list(&list);
	std::vector<std::string> own;
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		std::string n = E->get().name.utf8().get_data();
		// The list also holds properties of the base classes, so only the node's own are picked
		// out. rfind with position 0 tests for a prefix. The comparison below fixes their order as
		// well.
		if (n == "argument_count" || n.rfind("stack/", 0) == 0 || n == "rpc/mode")
			own.push_back(n);
	}
	EXPECT_EQ(own, (std::vector<std::string>{ "argument_count", "stack/size", "stack/stackless", "rpc/mode" }));
	EXPECT_EQ(f->get_stack_size(), 256);
	EXPECT_EQ(f->get_rpc_mode(), ScriptInstance::RPC_MODE_DISABLED);

	int notices = 0;
	struct Counter : public Object {
		int *count = nullptr;
		void on() { (*count)++; }
	};
	f->add_argument(Variant::INT, "x");
	EXPECT_EQ(f->get_argument_name(0), String("x"));

	// handled is the valid flag that set gives back, count_after and last_name describe the
	// arguments afterwards, and reports is the exact number made by that one set.
	struct Row {
		const char *name;
		const char *property;
		Variant value;
		bool handled;
		int count_after;
		const char *last_name;
		size_t reports;
	};
	// The rows run in order on one node, each starting from what the last one left. Growing from 1
	// to 3 names new arguments by their place counted from 1, hence arg3. A refused count still
	// reads as handled, since the property is known, but a bad argument number or type does not.
	// Argument numbers in the property path start at 1, so argument/1 is index 0; for -2^31,
	// subtracting 1 would overflow an int.
	const Row rows[] = {
		{ "grow to 3", "argument_count", 3, true, 3, "arg3", 0 },
		{ "shrink to 1", "argument_count", 1, true, 1, "x", 0 },
		{ "negative refused", "argument_count", -1, true, 1, "x", 1 },
		{ "above 256 refused", "argument_count", 257, true, 1, "x", 1 },
		{ "N = 0", "argument/0/name", "y", false, 1, "x", 1 },
		{ "N = 2 of 1", "argument/2/name", "y", false, 1, "x", 1 },
		{ "N = -2^31", "argument/-2147483648/name", "y", false, 1, "x", 1 },
		{ "N = 1 name", "argument/1/name", "y", true, 1, "y", 0 },
		{ "type past the variant types", "argument/1/type", 99, false, 1, "y", 1 },
		{ "negative type", "argument/1/type", -1, false, 1, "y", 1 },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		ReportCapture capture;
		bool valid = false;
		f->set(row.property, row.value, &valid);
		EXPECT_EQ(valid, row.handled);
		EXPECT_EQ(f->get_argument_count(), row.count_after);
		// The count stays at 1 or more in all rows, so the last index is valid here.
		EXPECT_EQ(f->get_argument_name(f->get_argument_count() - 1), String(row.last_name));
		EXPECT_EQ(capture.count(), row.reports);
	}
	(void)notices;

	// A stackless function has no use for a stack size, so the property leaves the list. Its value
	// can still be set by name, as the steps below do.
	f->set("stack/stackless", true);
	list.clear();
	f->get_property_list(&list);
	bool has_size = false;
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next())
		has_size = has_size || E->get().name == "stack/size";
	EXPECT_FALSE(has_size);

	ReportCapture capture;
	// The setter takes 1 to 100000 and refuses what lies just outside on either side, keeping 256,
	// with one report each.
	f->set_stack_size(0);
	f->set_stack_size(100001);
	EXPECT_EQ(f->get_stack_size(), 256);
	EXPECT_EQ(capture.count(), 2u);
	// Setting by property name stores the number as it is, even 0. The range is applied on reading
	// instead: get_usable_stack_size turns 0 into 1 and INT32_MAX into 100000.
	f->set("stack/size", 0);
	EXPECT_EQ(f->get_stack_size(), 0);
	capture.clear();
	EXPECT_EQ(f->get_usable_stack_size(), 1);
	EXPECT_EQ(f->get_usable_stack_size(), 1);
	EXPECT_EQ(capture.count(), 1u); // one warning per node
	f->set("stack/size", INT32_MAX);
	EXPECT_EQ(f->get_usable_stack_size(), 100000);

	// The rpc mode is one of the five of its hint; another stored value is
	// refused and the mode kept.
	f->set("rpc/mode", 3);
	EXPECT_EQ(f->get_rpc_mode(), ScriptInstance::RPC_MODE_MASTER);
	// Valid modes are 0 to 4, so -1 and 5 are the nearest values outside. The property still
	// counts as handled, and MASTER stays from the set before.
	for (int bad : { -1, 5, 1 << 30 }) {
		capture.clear();
		bool valid = false;
		f->set("rpc/mode", bad, &valid);
		EXPECT_TRUE(valid) << bad;
		EXPECT_EQ(f->get_rpc_mode(), ScriptInstance::RPC_MODE_MASTER) << bad;
		EXPECT_EQ(capture.texts(), std::vector<std::string>{ "Index mode out of size (5)." }) << bad;
	}

	// An index of -1 appends and 0 inserts at the front, so adding b moves n from index 0 to 1.
	Ref<VisualScriptFunction> g = memnew(VisualScriptFunction);
	g->add_argument(Variant::INT, "n", -1);
	g->add_argument(Variant::BOOL, "b", 0);
	EXPECT_EQ(g->get_argument_name(0), String("b"));
	EXPECT_EQ(g->get_argument_name(1), String("n"));
	capture.clear();
	// An entry node has no value inputs, since its arguments come out as output ports. Input 0 is
	// therefore out of range and gives a NIL type and one report.
	EXPECT_EQ(g->get_input_value_port_info(0).type, Variant::NIL);
	EXPECT_EQ(capture.count(), 1u);
}

TEST_F(VisualScriptTest, EntryStepCopiesTheArgumentCountOfItsInstancing) {
	Ref<VisualScriptFunction> f = memnew(VisualScriptFunction);
	f->add_argument(Variant::INT, "a");
	f->add_argument(Variant::STRING, "b");
	// The instance takes its argument count, 2, at this moment. No script instance is needed for
	// that, so null is passed.
	VisualScriptNodeInstance *inst = f->instance(nullptr);
	Variant in[2] = { 4, "s" };
	Variant out[2];
	const Variant *inputs[2] = { &in[0], &in[1] };
	Variant *outputs[2] = { &out[0], &out[1] };
	Variant::CallError ce;
	String text;

	// With 200 arguments on the node, a step that asked the node for the count would run far past
	// the two-element arrays below.
	f->set("argument_count", 200); // the running instance keeps its own count
	// The return value 0 tells that the sequence goes on through output 0. Each input is copied to
	// the output of the same index, and the call error stays CALL_OK.
	EXPECT_EQ(inst->step(inputs, outputs, VisualScriptNodeInstance::START_MODE_BEGIN_SEQUENCE, nullptr, ce, text), 0);
	EXPECT_EQ(out[0], Variant(4));
	EXPECT_EQ(out[1], Variant("s"));
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
	// instance() hands the object to its caller, so with no script instance to own it the test
	// frees it.
	memdelete(inst);
}

} // namespace
