// The built-in functions of visual scripts, their node, and the nodes that
// wait for a frame, a time or a signal: the function table, the evaluator
// (against KXScript's functions of the same names), the node in stored
// scripts, waits through the real scene tree, and many waiting on one signal.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/func_ref.h"
#include "core/io/marshalls.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/math/math_funcs.h"
#include "core/message_queue.h"
#include "core/script_functions.h"
#include "modules/kxscript/kx_functions.h"
#include "modules/visual_script/register_types.h"
#include "modules/visual_script/visual_script_builtin_funcs.h"
#include "modules/visual_script/visual_script_nodes.h"
#include "modules/visual_script/visual_script_yield_nodes.h"
#include "scene/main/node.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/modules/kxscript/kx_test_helpers.h"
#include "tests/support/object_call.h"
#include "tests/support/report_capture.h"
#include "tests/support/test_os.h"
#include "tests/support/visual_script_test_nodes.h"

namespace {

typedef VisualScriptBuiltinFunc VSB;
typedef Variant::CallError CE;

// Puts the new object into a Ref at once, so a failed ASSERT that returns early from a test still
// releases it.
template <class T>
Ref<T> make() {
	return Ref<T>(memnew(T));
}

// What one evaluator call leaves behind. exec presets only error.error, so error.argument and
// error.expected carry a meaning only after a bad-argument error, and the tests read them only
// then.
struct Result {
	Variant value;
	CE error;
	String text;
};

/* exec_func on values; the result starts as a marker so an unwritten result shows. */
Result exec(VSB::BuiltinFunc p_func, std::vector<Variant> p_args, const Variant &p_start = Variant("untouched")) {
	// exec_func is given no argument count, and exec takes the addresses of three elements
	// whatever the function needs. Padding with nil keeps those addresses valid: exec(FUNC_RANDI,
	// {}) passes three nils, exec(FUNC_POW, { 2, true }) passes 2, true and nil.
	while (p_args.size() < 3)
		p_args.push_back(Variant());
	// The addresses are taken after the padding is done, because push_back may move the elements
	// and leave earlier pointers dangling.
	const Variant *ptrs[3] = { &p_args[0], &p_args[1], &p_args[2] };
	Result r;
	r.value = p_start;
	// Success is set beforehand, as a caller of exec_func would do. A function that never touches
	// the error therefore reads as CALL_OK, which the FUNC_MAX check relies on.
	r.error.error = CE::CALL_OK;
	VSB::exec_func(p_func, ptrs, &r.value, r.error, r.text);
	return r;
}

/* Counts the signals it is connected to. */
std::string visual_script_test_script(const char *p_name) {
	// Without the variable the path starts at the current directory, so the tests must then be run
	// from the source root: "xorshift_model.py" becomes
	// "./tests/modules/visual_script/xorshift_model.py".
	const char *root = getenv("TARVO_SOURCE_DIR");
	return std::string(root ? root : ".") + "/tests/modules/visual_script/" + p_name;
}

// A signal target. Its _hit has to be bound by name, since connect() is given the method as a
// string, and the type has to be registered before use, which SetUp does. It is a plain Object
// without a reference count, so each test that makes one deletes it by hand.
class PortsCounter : public Object {
	OBJ_TYPE(PortsCounter, Object);

public:
	int hits = 0;
	void _hit() { hits++; }
	static void _bind_methods() { ObjectTypeDB::bind_method("_hit", &PortsCounter::_hit); }
};

class VisualScriptBuiltinsTest : public KXSceneTest {
protected:
	Ref<VisualScript> vs;

	/* A node running a KX script written into the project. */
	Node *load_kx_node(const char *p_source) {
		// The file name is fixed, so a second call within one test would overwrite the first
		// script on disk. The result is null when the script does not load; otherwise the caller
		// owns the node and must take it out of the tree and delete it.
		tmp.write("project/peer.kx", p_source);
		Ref<Script> script = ResourceLoader::load("res://peer.kx");
		if (script.is_null())
			return nullptr;
		Node *node = memnew(Node);
		node->set_script(script.get_ref_ptr());
		return node;
	}

	// The project is opened first. The visual script types and the test nodes are registered
	// before the script is made, because the tests create nodes by registered name and store them
	// in files by type.
	void SetUp() override {
		open_scene_project();
		ObjectTypeDB::register_type<PortsCounter>();
		register_visual_script_types();
		register_test_visual_script_nodes();
		vs = make<VisualScript>();
		vs->set_instance_base_type("Node");
	}
	// The reverse of SetUp: the script and the nodes it holds are let go while their types are
	// still registered, and the base fixture closes down last.
	void TearDown() override {
		vs = Ref<VisualScript>();
		unregister_visual_script_types();
		KXSceneTest::TearDown();
	}
};

/* ---------------------------------------------------------------- the table */

struct TableRow {
	// One expected function: its name, its value ports as name and type pairs in port order, and
	// whether it takes part in the flow.
	const char *name;
	std::vector<std::pair<const char *, Variant::Type>> inputs;
	std::vector<std::pair<const char *, Variant::Type>> outputs;
	// True stands for one input and one output sequence port together. In the table that is
	// randomize and the three print functions, which yield no value that could pull them in
	// through a data link.
	bool sequence;
};

// Short names for the port types that keep each table row on one line. N marks a port without a
// fixed type, such as the result of abs, which is an int for an int and a real for a real.
constexpr Variant::Type R = Variant::REAL;
constexpr Variant::Type I = Variant::INT;
constexpr Variant::Type N = Variant::NIL;
constexpr Variant::Type B = Variant::BOOL;
constexpr Variant::Type S = Variant::STRING;
constexpr Variant::Type O = Variant::OBJECT;

// Built once, on the first call. The rows stand in the order of the enum, because the tests index
// them with the function's number: row 0 is sin, row 33 rand_seed, row 55 bytes2var. A function
// added in the middle of the enum needs its row at the same place.
const std::vector<TableRow> &table() {
	static const std::vector<TableRow> rows = {
		{ "sin", { { "num", R } }, { { "", R } }, false },
		{ "cos", { { "num", R } }, { { "", R } }, false },
		{ "tan", { { "num", R } }, { { "", R } }, false },
		{ "sinh", { { "num", R } }, { { "", R } }, false },
		{ "cosh", { { "num", R } }, { { "", R } }, false },
		{ "tanh", { { "num", R } }, { { "", R } }, false },
		{ "asin", { { "num", R } }, { { "", R } }, false },
		{ "acos", { { "num", R } }, { { "", R } }, false },
		{ "atan", { { "num", R } }, { { "", R } }, false },
		{ "atan2", { { "num", R }, { "num", R } }, { { "", R } }, false },
		{ "sqrt", { { "num", R } }, { { "", R } }, false },
		{ "fmod", { { "x", R }, { "y", R } }, { { "", R } }, false },
		{ "fposmod", { { "x", R }, { "y", R } }, { { "", R } }, false },
		{ "floor", { { "num", R } }, { { "", R } }, false },
		{ "ceil", { { "num", R } }, { { "", R } }, false },
		{ "round", { { "num", R } }, { { "", I } }, false },
		{ "abs", { { "num", R } }, { { "", N } }, false },
		{ "sign", { { "num", R } }, { { "", N } }, false },
		{ "pow", { { "x", R }, { "y", R } }, { { "", R } }, false },
		{ "log", { { "num", R } }, { { "", R } }, false },
		{ "exp", { { "num", R } }, { { "", R } }, false },
		{ "is_nan", { { "num", R } }, { { "", B } }, false },
		{ "is_inf", { { "num", R } }, { { "", B } }, false },
		{ "ease", { { "s", R }, { "curve", R } }, { { "", R } }, false },
		{ "decimals", { { "step", R } }, { { "", I } }, false },
		{ "stepify", { { "s", R }, { "steps", R } }, { { "", R } }, false },
		{ "lerp", { { "from", R }, { "to", R }, { "weight", R } }, { { "", R } }, false },
		{ "dectime", { { "value", R }, { "amount", R }, { "step", R } }, { { "", R } }, false },
		{ "randomize", {}, {}, true },
		{ "randi", {}, { { "", I } }, false },
		{ "randf", {}, { { "", R } }, false },
		{ "rand_range", { { "from", R }, { "to", R } }, { { "", R } }, false },
		{ "seed", { { "seed", I } }, {}, false },
		{ "rand_seed", { { "seed", I } }, { { "rnd", I }, { "seed", I } }, false },
		{ "deg2rad", { { "deg", R } }, { { "", R } }, false },
		{ "rad2deg", { { "rad", R } }, { { "", R } }, false },
		{ "linear2db", { { "nrg", R } }, { { "", R } }, false },
		{ "db2linear", { { "db", R } }, { { "", R } }, false },
		{ "max", { { "a", R }, { "b", R } }, { { "", N } }, false },
		{ "min", { { "a", R }, { "b", R } }, { { "", N } }, false },
		{ "clamp", { { "a", R }, { "min", R }, { "max", R } }, { { "", N } }, false },
		{ "nearest_po2", { { "num", I } }, { { "", N } }, false },
		{ "weakref", { { "source", O } }, { { "", O } }, false },
		{ "funcref", { { "instance", O }, { "funcname", S } }, { { "", O } }, false },
		{ "convert", { { "what", N }, { "type", S } }, { { "", N } }, false },
		{ "typeof", { { "what", N } }, { { "", I } }, false },
		{ "type_exists", { { "type", S } }, { { "", B } }, false },
		{ "char", { { "ascii", I } }, { { "", S } }, false },
		{ "str", { { "value", N } }, { { "", S } }, false },
		{ "print", { { "value", N } }, {}, true },
		{ "printerr", { { "value", N } }, {}, true },
		{ "printraw", { { "value", N } }, {}, true },
		{ "var2str", { { "var", N } }, { { "", S } }, false },
		{ "str2var", { { "string", S } }, { { "", N } }, false },
		{ "var2bytes", { { "var", N } }, { { "", Variant::RAW_ARRAY } }, false },
		{ "bytes2var", { { "bytes", Variant::RAW_ARRAY } }, { { "", N } }, false },
	};
	return rows;
}

TEST_F(VisualScriptBuiltinsTest, TheFunctionTableAndTheNodesPorts) {
	// This must hold before the loop, which indexes the table with every function number and does
	// no bounds check of its own.
	ASSERT_EQ(table().size(), size_t(VSB::FUNC_MAX));
	ASSERT_EQ(int(VSB::FUNC_MAX), 56);
	Ref<VisualScriptBuiltinFunc> node = make<VisualScriptBuiltinFunc>();
	for (int i = 0; i < VSB::FUNC_MAX; i++) {
		const TableRow &row = table()[i];
		const VSB::BuiltinFunc func = VSB::BuiltinFunc(i);
		SCOPED_TRACE(row.name);
		EXPECT_EQ(VSB::get_func_name(func), row.name);
		EXPECT_EQ(VSB::find_function(row.name), func);
		EXPECT_EQ(VSB::get_func_argument_count(func), int(row.inputs.size()));
		// One node is used for all functions in turn, so the checks below also show that set_func
		// leaves no ports of the previous function behind.
		node->set_func(func);
		EXPECT_EQ(node->get_text(), row.name);
		EXPECT_EQ(node->get_caption(), "BuiltinFunc");
		EXPECT_EQ(node->get_category(), "functions");
		EXPECT_EQ(node->get_input_value_port_count(), int(row.inputs.size()));
		EXPECT_EQ(node->get_output_value_port_count(), int(row.outputs.size()));
		EXPECT_EQ(node->has_input_sequence_port(), row.sequence);
		EXPECT_EQ(node->get_output_sequence_port_count(), row.sequence ? 1 : 0);
		// Port 0 is asked for even where the node has no sequence output, so the text must be
		// empty in both cases.
		EXPECT_EQ(node->get_output_sequence_port_text(0), "");
		// The descriptions do not test the index: past the last, the last answers.
		for (int p = 0; p < 5; p++) {
			PropertyInfo in = node->get_input_value_port_info(p);
			if (row.inputs.empty()) {
				EXPECT_EQ(in.type, Variant::NIL);
				EXPECT_EQ(in.name, "");
			} else {
				// Mirrors the clamped lookup. For fmod with its two inputs, p = 0 wants x and p =
				// 1 to 4 all want y. The empty case is handled above, since size() - 1 on an empty
				// vector would wrap round.
				const auto &want = row.inputs[std::min<size_t>(p, row.inputs.size() - 1)];
				EXPECT_EQ(in.name, want.first) << p;
				EXPECT_EQ(in.type, want.second) << p;
			}
			EXPECT_EQ(in.hint, PROPERTY_HINT_NONE);
			EXPECT_EQ(in.hint_string, "");
			EXPECT_EQ(in.usage, PROPERTY_USAGE_DEFAULT);
			PropertyInfo out = node->get_output_value_port_info(p);
			if (row.outputs.empty()) {
				EXPECT_EQ(out.type, Variant::NIL);
			} else {
				// The same rule for outputs: rand_seed answers rnd for p = 0 and seed for p = 1 to
				// 4.
				const auto &want = row.outputs[std::min<size_t>(p, row.outputs.size() - 1)];
				EXPECT_EQ(out.name, want.first) << p;
				EXPECT_EQ(out.type, want.second) << p;
			}
			EXPECT_EQ(out.usage, PROPERTY_USAGE_DEFAULT);
		}
	}

	// Names are exact; outside the table nothing answers.
	EXPECT_EQ(VSB::find_function("Sin"), VSB::FUNC_MAX);
	// "isnan" is the name in the node registry's path, not the function's own name, which is
	// "is_nan". FUNC_MAX is the answer for a name that is not found, so callers must test for it
	// before using the number.
	EXPECT_EQ(VSB::find_function("isnan"), VSB::FUNC_MAX);
	EXPECT_EQ(VSB::get_func_argument_count(VSB::FUNC_MAX), 0);
	EXPECT_EQ(VSB::get_func_input_info(VSB::FUNC_MAX, 0).type, Variant::NIL);
	{
		// Of the lookups tried here only get_func_name reports a bad number. The argument count
		// and the input info answer quietly with 0 and nil. The capture lives in its own block so
		// that it covers this one call.
		ReportCapture reports;
		EXPECT_EQ(VSB::get_func_name(VSB::FUNC_MAX), "");
		ASSERT_EQ(reports.count(), 1u);
		EXPECT_EQ(reports.last().error, "Index p_func out of size (FUNC_MAX).");
	}
	// An unknown number is no error to the evaluator: it neither sets the error nor writes the
	// result, so the marker from exec is still there.
	Result none = exec(VSB::FUNC_MAX, {});
	EXPECT_EQ(none.error.error, CE::CALL_OK);
	EXPECT_EQ(none.value, Variant("untouched"));
}

TEST_F(VisualScriptBuiltinsTest, NodeSettingsPropertyAndRegistry) {
	Ref<VisualScriptBuiltinFunc> node = make<VisualScriptBuiltinFunc>();
	// A new node starts as sin, the first entry of the enum.
	EXPECT_EQ(node->get_func(), VSB::FUNC_SIN);
	PortsCounter *counter = memnew(PortsCounter);
	node->connect("ports_changed", counter, "_hit");
	node->set_func(VSB::FUNC_PRINT);
	EXPECT_EQ(counter->hits, 1);
	EXPECT_EQ(node->get_input_value_port_count(), 1);
	EXPECT_EQ(node->get_output_value_port_count(), 0);
	{
		ReportCapture reports;
		// A number out of range is refused before anything changes. Both ways in, the setter and
		// the "function" property, report it, and afterwards the node is still print and the
		// counter still at 1, so no ports_changed went out.
		node->set_func(VSB::FUNC_MAX);
		ASSERT_EQ(reports.count(), 1u);
		EXPECT_EQ(reports.last().error, "Index p_which out of size (FUNC_MAX).");
		node->set("function", -1);
		EXPECT_EQ(reports.count(), 2u);
	}
	EXPECT_EQ(node->get_func(), VSB::FUNC_PRINT);
	EXPECT_EQ(node->get("function"), Variant(int(VSB::FUNC_PRINT)));
	EXPECT_EQ(counter->hits, 1);
	memdelete(counter);

	// The property lists every name, in function order.
	List<PropertyInfo> props;
	node->get_property_list(&props);
	bool found = false;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		if (E->get().name != "function")
			continue;
		found = true;
		EXPECT_EQ(E->get().type, Variant::INT);
		EXPECT_EQ(E->get().hint, PROPERTY_HINT_ENUM);
		EXPECT_EQ(E->get().usage, PROPERTY_USAGE_DEFAULT);
		// An enum property stores the position of a name in this list, so the order has to be that
		// of the function numbers. Names 0, 33 and 55 are spot checks at the start, inside and at
		// the end.
		Vector<String> names = E->get().hint_string.split(",");
		ASSERT_EQ(names.size(), 56);
		EXPECT_EQ(names[0], "sin");
		EXPECT_EQ(names[55], "bytes2var");
		EXPECT_EQ(names[33], "rand_seed");
	}
	EXPECT_TRUE(found);

	// One path per function, the five renamed ones included.
	VisualScriptLanguage *language = VisualScriptLanguage::singleton;
	// A path's last part can differ from the function's name: "rand" makes randi, "random" makes
	// rand_range, "randseed" makes rand_seed. Looking a node up by function name therefore fails
	// for these, as the is_nan check at the end shows.
	const std::vector<std::pair<const char *, VSB::BuiltinFunc>> paths = {
		{ "functions/built_in/sin", VSB::FUNC_SIN },
		{ "functions/built_in/isnan", VSB::FUNC_IS_NAN },
		{ "functions/built_in/isinf", VSB::FUNC_IS_INF },
		{ "functions/built_in/rand", VSB::FUNC_RANDI },
		{ "functions/built_in/random", VSB::FUNC_RAND_RANGE },
		{ "functions/built_in/randseed", VSB::FUNC_RAND_SEED },
		{ "functions/built_in/bytes2var", VSB::FUNC_BYTES2VAR },
	};
	for (const auto &p : paths) {
		Ref<VisualScriptBuiltinFunc> made = language->create_node_from_name(p.first);
		ASSERT_TRUE(made.is_valid()) << p.first;
		EXPECT_EQ(made->get_func(), p.second) << p.first;
	}
	List<String> names;
	language->get_registered_node_names(&names);
	int built_in = 0;
	for (const List<String>::Element *E = names.front(); E; E = E->next())
		built_in += E->get().begins_with("functions/built_in/") ? 1 : 0;
	// With the prefix counted over the whole registry, a function without a path, or one
	// registered under two paths, moves the total away from 56.
	EXPECT_EQ(built_in, 56);
	ReportCapture reports;
	EXPECT_TRUE(language->create_node_from_name("functions/built_in/is_nan").is_null());
}

/* ---------------------------------------------------------------- evaluation */

TEST_F(VisualScriptBuiltinsTest, EdgeCasesOfTheEvaluator) {
	struct Row {
		const char *what;
		VSB::BuiltinFunc func;
		std::vector<Variant> args;
		Variant want; // the result, or the untouched marker
		int error; // CE code
		int argument;
		Variant::Type expected;
		const char *text;
	};
	// The marker has to equal the default start value of exec. A row that wants it says that the
	// function left the result unwritten.
	const Variant untouched("untouched");
	const int ok = CE::CALL_OK;
	const int bad = CE::CALL_ERROR_BAD_ARGUMENT;
	// Rules the rows pin down: ints stay ints and one real turns the result real, so max(3, 7) is
	// int 7, min(3, 7.5) is 3.0 and clamp(5, 0.5, 10) is 5.0. A bool is not taken as a number:
	// pow(2, true) fails. The failing argument is counted from 0, so a bad weight of lerp is
	// argument 2. A text is given only by failures that have more to tell than a wrong type.
	const std::vector<Row> rows = {
		{ "sin of a string", VSB::FUNC_SIN, { "x" }, untouched, bad, 0, R, "" },
		{ "pow with a bool second", VSB::FUNC_POW, { 2, true }, untouched, bad, 1, R, "" },
		{ "lerp with a text weight", VSB::FUNC_LERP, { 0, 1, "w" }, untouched, bad, 2, R, "" },
		{ "abs int", VSB::FUNC_ABS, { -5 }, Variant(int64_t(5)), ok, 0, N, "" },
		{ "abs real", VSB::FUNC_ABS, { -2.5 }, Variant(2.5), ok, 0, N, "" },
		{ "abs text", VSB::FUNC_ABS, { "x" }, untouched, bad, 0, R, "" },
		{ "sign 0.0", VSB::FUNC_SIGN, { 0.0 }, Variant(0.0), ok, 0, N, "" },
		{ "sign -0.0", VSB::FUNC_SIGN, { -0.0 }, Variant(0.0), ok, 0, N, "" },
		{ "sign int", VSB::FUNC_SIGN, { 3 }, Variant(int64_t(1)), ok, 0, N, "" },
		{ "sign NaN", VSB::FUNC_SIGN, { std::nan("") }, Variant(-1.0), ok, 0, N, "" },
		{ "sign text", VSB::FUNC_SIGN, { "x" }, untouched, bad, 0, R, "" },
		{ "max ints", VSB::FUNC_MAX_OF, { 3, 7 }, Variant(int64_t(7)), ok, 0, N, "" },
		{ "max mixed", VSB::FUNC_MAX_OF, { 3, 7.5 }, Variant(7.5), ok, 0, N, "" },
		{ "min mixed", VSB::FUNC_MIN_OF, { 3, 7.5 }, Variant(3.0), ok, 0, N, "" },
		{ "max text second", VSB::FUNC_MAX_OF, { 3, "b" }, untouched, bad, 1, R, "" },
		{ "min text first", VSB::FUNC_MIN_OF, { "a", 1.0 }, untouched, bad, 0, R, "" },
		{ "clamp above", VSB::FUNC_CLAMP, { 15, 0, 10 }, Variant(int64_t(10)), ok, 0, N, "" },
		{ "clamp below", VSB::FUNC_CLAMP, { -1, 0, 10 }, Variant(int64_t(0)), ok, 0, N, "" },
		{ "clamp real", VSB::FUNC_CLAMP, { 5, 0.5, 10 }, Variant(5.0), ok, 0, N, "" },
		{ "clamp NaN", VSB::FUNC_CLAMP, { std::nan(""), 1.0, 10 }, Variant(1.0), ok, 0, N, "" },
		{ "clamp text bound", VSB::FUNC_CLAMP, { 1.0, 0, "z" }, untouched, bad, 2, R, "" },
		{ "nearest_po2 0", VSB::FUNC_NEAREST_PO2, { 0 }, Variant(int64_t(0)), ok, 0, N, "" },
		{ "nearest_po2 1", VSB::FUNC_NEAREST_PO2, { 1 }, Variant(int64_t(1)), ok, 0, N, "" },
		{ "nearest_po2 5", VSB::FUNC_NEAREST_PO2, { 5 }, Variant(int64_t(8)), ok, 0, N, "" },
		{ "nearest_po2 8", VSB::FUNC_NEAREST_PO2, { 8 }, Variant(int64_t(8)), ok, 0, N, "" },
		{ "nearest_po2 -3", VSB::FUNC_NEAREST_PO2, { -3 }, Variant(int64_t(0)), ok, 0, N, "" },
		{ "nearest_po2 text", VSB::FUNC_NEAREST_PO2, { "8" }, untouched, bad, 0, R, "" },
		{ "round 2.5", VSB::FUNC_ROUND, { 2.5 }, Variant(3.0), ok, 0, N, "" },
		// The engine's Math tells NaN and infinity apart from numbers.
		{ "is_nan NaN", VSB::FUNC_IS_NAN, { std::nan("") }, Variant(true), ok, 0, N, "" },
		{ "is_nan 1", VSB::FUNC_IS_NAN, { 1 }, Variant(false), ok, 0, N, "" },
		{ "is_inf inf", VSB::FUNC_IS_INF, { std::numeric_limits<double>::infinity() }, Variant(true), ok, 0, N, "" },
		{ "decimals", VSB::FUNC_DECIMALS, { 0.001 }, Variant(int64_t(3)), ok, 0, N, "" },
		{ "convert 29", VSB::FUNC_CONVERT, { 1, 29 }, untouched, bad, 1, I, "Invalid type argument to convert(), use TYPE_* constants." },
		{ "convert -1", VSB::FUNC_CONVERT, { 1, -1 }, untouched, bad, 1, I, "Invalid type argument to convert(), use TYPE_* constants." },
		{ "convert bool type", VSB::FUNC_CONVERT, { 1, true }, untouched, bad, 1, R, "" },
		{ "convert to string", VSB::FUNC_CONVERT, { 12, 4.0 }, Variant("12"), ok, 0, N, "" },
		{ "typeof", VSB::FUNC_TYPEOF, { Vector2() }, Variant(int(Variant::VECTOR2)), ok, 0, N, "" },
		{ "type_exists", VSB::FUNC_TYPE_EXISTS, { "Node" }, Variant(true), ok, 0, N, "" },
		{ "type_exists not", VSB::FUNC_TYPE_EXISTS, { "NoSuchType" }, Variant(false), ok, 0, N, "" },
		{ "char 65", VSB::FUNC_CHAR, { 65 }, Variant("A"), ok, 0, N, "" },
		{ "char 0", VSB::FUNC_CHAR, { 0 }, Variant(""), ok, 0, N, "" },
		{ "str", VSB::FUNC_STR, { 1.5 }, Variant("1.5"), ok, 0, N, "" },
		{ "var2str", VSB::FUNC_VAR2STR, { Vector2(1, 2) }, Variant("Vector2( 1, 2 )"), ok, 0, N, "" },
		{ "str2var", VSB::FUNC_STR2VAR, { "[ 1, 2 ]" }, Variant(), ok, 0, N, "" },
		{ "str2var non-text", VSB::FUNC_STR2VAR, { 5 }, untouched, bad, 0, S, "" },
		{ "bytes2var empty", VSB::FUNC_BYTES2VAR, { ByteArray() }, untouched, bad, 0, Variant::RAW_ARRAY, "Not enough bytes for decoding bytes, or invalid format." },
		{ "bytes2var non-bytes", VSB::FUNC_BYTES2VAR, { "x" }, untouched, bad, 0, Variant::RAW_ARRAY, "" },
		{ "weakref of non-object", VSB::FUNC_WEAKREF, { 1 }, untouched, bad, 0, O, "" },
		{ "weakref of no object", VSB::FUNC_WEAKREF, { Variant((Object *)nullptr) }, untouched, ok, 0, N, "" },
		{ "funcref non-object", VSB::FUNC_FUNCREF, { 1, "f" }, untouched, bad, 0, O, "" },
		{ "funcref bad name", VSB::FUNC_FUNCREF, { Variant((Object *)nullptr), 3 }, untouched, bad, 1, S, "" },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		Result r = exec(row.func, row.args);
		EXPECT_EQ(int(r.error.error), row.error);
		// On success these two fields were never set by exec, so comparing them there would read
		// leftover values.
		if (row.error == bad) {
			EXPECT_EQ(r.error.argument, row.argument);
			EXPECT_EQ(r.error.expected, row.expected);
		}
		EXPECT_EQ(r.text, String(row.text));
		// The parsed array is built here instead of in the table, whose row holds just an empty
		// placeholder. The continue keeps that placeholder from being compared below.
		if (row.func == VSB::FUNC_STR2VAR && row.error == ok) {
			Array want;
			want.push_back(1);
			want.push_back(2);
			EXPECT_EQ(r.value, Variant(want));
			continue;
		}
		// The type is checked on its own, so an int where a real is wanted, 3 for 3.0, fails
		// whatever == says about the two.
		EXPECT_EQ(r.value.get_type(), row.want.get_type());
		EXPECT_EQ(r.value, row.want);
	}

	// str2var writes its parse error into the result.
	Result open = exec(VSB::FUNC_STR2VAR, { "[ 1, 2" });
	EXPECT_EQ(open.error.error, CE::CALL_ERROR_BAD_ARGUMENT);
	// Other failures leave the marker in place, but here the result becomes a string. Only its
	// beginning is compared, which leaves the line number and the wording of the error open.
	ASSERT_EQ(open.value.get_type(), Variant::STRING);
	EXPECT_TRUE(String(open.value).begins_with("Parse error at line "));
	// Text values never load resources, whatever their path.
	Result res = exec(VSB::FUNC_STR2VAR, { "Resource( \"res://icon.png\" )" });
	EXPECT_EQ(res.error.error, CE::CALL_ERROR_BAD_ARGUMENT);

	// References: a weak one to an object, a function one with a path name.
	Object *target = memnew(Object);
	// A plain Object has no reference count, so it is deleted by hand below, while w and f still
	// exist and are released only at the end of the test.
	Result weak = exec(VSB::FUNC_WEAKREF, { Variant(target) });
	Ref<WeakRef> w = weak.value;
	ASSERT_TRUE(w.is_valid());
	Object *back = w->get_ref();
	EXPECT_EQ(back, target);
	// The function name is given as a NodePath, which must be taken as well as a string. Calling
	// through the reference proves that the name arrived whole: get_type answers "Object".
	Result func = exec(VSB::FUNC_FUNCREF, { Variant(target), NodePath("get_type") });
	EXPECT_EQ(func.error.error, CE::CALL_OK);
	Ref<FuncRef> f = func.value;
	ASSERT_TRUE(f.is_valid());
	CE ce;
	EXPECT_EQ(f->call_func(nullptr, 0, ce), Variant("Object"));
	memdelete(target);
	Ref<Reference> counted = make<Reference>();
	Result weak_counted = exec(VSB::FUNC_WEAKREF, { Variant(counted) });
	// For a counted object get_ref gives back a Variant equal to one made from the Ref itself. The
	// local counted keeps the object alive until then.
	EXPECT_EQ(Ref<WeakRef>(weak_counted.value)->get_ref(), Variant(counted));

	// A value nested past the engine's limit fails with the text.
	Variant nested = 1;
	// Each turn wraps the value in one more array, so the result is MAX_NESTING_DEPTH + 2 arrays
	// around the number 1, just past the limit.
	for (int i = 0; i < MAX_NESTING_DEPTH + 2; i++) {
		Array outer;
		outer.push_back(nested);
		nested = outer;
	}
	Result deep = exec(VSB::FUNC_VAR2BYTES, { nested });
	EXPECT_EQ(deep.error.error, CE::CALL_ERROR_BAD_ARGUMENT);
	// The expected type is nil because no other type would have helped: the fault lies in the
	// depth of the value. The result stays unwritten.
	EXPECT_EQ(deep.error.expected, Variant::NIL);
	EXPECT_EQ(deep.text, "Unexpected error encoding variable to bytes, likely unserializable type found (Object or RID).");
	EXPECT_EQ(deep.value, untouched);

	// Functions without outputs leave the result alone.
	for (VSB::BuiltinFunc fn : { VSB::FUNC_SEED, VSB::FUNC_RANDOMIZE }) {
		// Both functions change the generator state shared by the whole process, so it is saved
		// and put back around each call.
		const uint32_t saved = Math::default_seed.load();
		EXPECT_EQ(exec(fn, { 7 }).value, untouched);
		Math::default_seed.store(saved);
	}
}

TEST_F(VisualScriptBuiltinsTest, MathsMatchKXScriptBitForBit) {
	typedef KXFunctions K;
	// The two enums are paired by hand, name by name. Functions that use the shared random state,
	// print, or work on objects, text and types are left out; the next test covers them by
	// comparing rows.
	const std::vector<std::pair<VSB::BuiltinFunc, K::Function>> pairs = {
		{ VSB::FUNC_SIN, K::FUNC_SIN },
		{ VSB::FUNC_COS, K::FUNC_COS },
		{ VSB::FUNC_TAN, K::FUNC_TAN },
		{ VSB::FUNC_SINH, K::FUNC_SINH },
		{ VSB::FUNC_COSH, K::FUNC_COSH },
		{ VSB::FUNC_TANH, K::FUNC_TANH },
		{ VSB::FUNC_ASIN, K::FUNC_ASIN },
		{ VSB::FUNC_ACOS, K::FUNC_ACOS },
		{ VSB::FUNC_ATAN, K::FUNC_ATAN },
		{ VSB::FUNC_ATAN2, K::FUNC_ATAN2 },
		{ VSB::FUNC_SQRT, K::FUNC_SQRT },
		{ VSB::FUNC_FMOD, K::FUNC_FMOD },
		{ VSB::FUNC_FPOSMOD, K::FUNC_FPOSMOD },
		{ VSB::FUNC_FLOOR, K::FUNC_FLOOR },
		{ VSB::FUNC_CEIL, K::FUNC_CEIL },
		{ VSB::FUNC_ROUND, K::FUNC_ROUND },
		{ VSB::FUNC_ABS, K::FUNC_ABS },
		{ VSB::FUNC_POW, K::FUNC_POW },
		{ VSB::FUNC_LOG, K::FUNC_LOG },
		{ VSB::FUNC_EXP, K::FUNC_EXP },
		{ VSB::FUNC_EASE, K::FUNC_EASE },
		{ VSB::FUNC_DECIMALS, K::FUNC_DECIMALS },
		{ VSB::FUNC_STEPIFY, K::FUNC_STEPIFY },
		{ VSB::FUNC_LERP, K::FUNC_LERP },
		{ VSB::FUNC_DECTIME, K::FUNC_DECTIME },
		{ VSB::FUNC_DEG2RAD, K::FUNC_DEG2RAD },
		{ VSB::FUNC_RAD2DEG, K::FUNC_RAD2DEG },
		{ VSB::FUNC_LINEAR2DB, K::FUNC_LINEAR2DB },
		{ VSB::FUNC_DB2LINEAR, K::FUNC_DB2LINEAR },
		{ VSB::FUNC_MAX_OF, K::FUNC_MAX_OF },
		{ VSB::FUNC_MIN_OF, K::FUNC_MIN_OF },
		{ VSB::FUNC_CLAMP, K::FUNC_CLAMP },
		{ VSB::FUNC_NEAREST_PO2, K::FUNC_NEAREST_PO2 },
		{ VSB::FUNC_IS_NAN, K::FUNC_IS_NAN },
		{ VSB::FUNC_IS_INF, K::FUNC_IS_INF },
	};
	// Finite values only: the two differ on purpose where NaN meets sign and clamp.
	const std::vector<Variant> grid = { 0, 1, -1, 7, -12, 0.5, -0.25, 2.75, 1e-7, 123456.789, -3.5, 0.999 };
	int compared = 0;
	for (const auto &p : pairs) {
		const int count = VSB::get_func_argument_count(p.first);
		for (size_t a = 0; a < grid.size(); a++) {
			// One-input functions take a single pass of b. The others take every third grid value,
			// b = 0, 3, 6 and 9, that is 0, 7, -0.25 and 123456.789. The third argument sits at (a
			// + b) % 12, so a = 11 with b = 3 uses entry 2, which is -1.
			for (size_t b = 0; b < (count > 1 ? grid.size() : 1); b += (count > 1 ? 3 : 1)) {
				std::vector<Variant> args = { grid[a], grid[b], grid[(a + b) % grid.size()] };
				// K::call is told the count, so surplus values are cut off here; exec pads its own
				// copy again.
				args.resize(count);
				Result mine = exec(p.first, args);
				std::vector<const Variant *> ptrs;
				for (const Variant &v : args)
					ptrs.push_back(&v);
				Variant kx;
				CE ce;
				ce.error = CE::CALL_OK;
				K::call(p.second, ptrs.data(), count, kx, ce);
				SCOPED_TRACE(K::get_func_name(p.second));
				ASSERT_EQ(mine.error.error, CE::CALL_OK);
				ASSERT_EQ(ce.error, CE::CALL_OK);
				ASSERT_EQ(mine.value.get_type(), kx.get_type()) << utf8_text(grid[a].operator String());
				if (kx.get_type() == Variant::REAL) {
					const double x = mine.value, y = kx;
					// Finite inputs can still give NaN, such as asin(7) or sqrt(-1). Two NaNs
					// match here without a look at their bits, since == is false for NaN and its
					// bit pattern may vary.
					if (std::isnan(x) && std::isnan(y)) {
						compared++;
						continue;
					}
					uint64_t bx, by;
					// The bits are compared instead of the numbers, so 0.0 and -0.0 count as
					// different and no rounding difference slips through. memcpy is the defined
					// way to read a double as an integer.
					memcpy(&bx, &x, 8);
					memcpy(&by, &y, 8);
					EXPECT_EQ(bx, by) << x << " vs " << y << " on " << utf8_text(grid[a].operator String());
				} else {
					EXPECT_EQ(mine.value, kx);
				}
				compared++;
			}
		}
	}
	// Guards against loops that compare next to nothing. As the lists stand, 24 one-input
	// functions give 12 comparisons each and 11 wider ones 48 each: 288 + 528 = 816.
	EXPECT_GT(compared, 500);
}

TEST_F(VisualScriptBuiltinsTest, EachFunctionRunsTheSharedRowKXScriptRunsByItsName) {
	typedef KXFunctions K;
	for (int i = 0; i < VSB::FUNC_MAX; i++) {
		const VSB::BuiltinFunc func = VSB::BuiltinFunc(i);
		// The row is a pointer into the table both languages use. Comparing addresses, not
		// contents, is what proves that they run the same entry; a copy with equal fields would
		// fail.
		const ScriptFunction *row = VSB::get_func_row(func);
		ASSERT_NE(row, nullptr) << i;
		const std::string name = row->name;
		SCOPED_TRACE(name);
		EXPECT_EQ(utf8_text(VSB::get_func_name(func)), name);
		bool shared = false;
		for (int s = 0; s < ScriptFunctions::FUNC_MAX; s++)
			shared = shared || &ScriptFunctions::rows[s] == row;
		EXPECT_TRUE(shared);
		// The node's inputs are a count the row takes.
		const int count = VSB::get_func_argument_count(func);
		// A node has a fixed number of inputs even where the script function takes a range, so the
		// count only has to lie within the row's limits. For a row with VARARGS there is no upper
		// limit to test.
		EXPECT_GE(count, row->min_args);
		if (row->max_args != ScriptFunction::VARARGS) {
			EXPECT_LE(count, row->max_args);
		}
		int found = 0;
		for (int k = 0; k < K::FUNC_MAX; k++) {
			if (name == K::get_func_name(K::Function(k))) {
				EXPECT_EQ(K::get_row(K::Function(k)), row);
				found++;
			}
		}
		// Exactly one: zero would mean KXScript lacks the name, two that the name is ambiguous
		// there.
		EXPECT_EQ(found, 1);
	}
	EXPECT_EQ(VSB::get_func_row(VSB::FUNC_MAX), nullptr);
	EXPECT_EQ(VSB::get_func_row(VSB::BuiltinFunc(-1)), nullptr);
}

TEST_F(VisualScriptBuiltinsTest, RandomSequencesFollowTheXorshiftModel) {
	// The second half of the test reseeds the shared generator, so its state is kept here and put
	// back at the end.
	const uint32_t saved = Math::default_seed.load();
	// The model: 13, 17, 5 shifts; the value is the state's low 31 bits.
	auto step = [](uint32_t &s) -> uint32_t {
		// Zero needs its own start, since shifting and xoring 0 gives 0 for ever. The value
		// returned for it is again the low 31 bits of the new state.
		if (s == 0) {
			s = 0x800BA01F;
			return 0x000BA01F;
		}
		// With s = 1: the first shift gives 1 ^ 8192 = 8193, the second adds nothing as 8193 >> 17
		// is 0, and the third gives 8193 ^ 262176 = 270369. The top bit is clear, so the value
		// returned is also 270369.
		s ^= s << 13;
		s ^= s >> 17;
		s ^= s << 5;
		return s & 0x7FFFFFFF;
	};
	std::string model_out;
	// A second model in Python gets the start seed and the number of steps. Its output has one
	// line per step, the value and then the new state, so the text gathered below must use that
	// same layout. The test needs a Python that run_python can start.
	ASSERT_EQ(run_python(visual_script_test_script("xorshift_model.py"), "12345 5", model_out), 0) << model_out;

	// rand_seed fed back continues the sequence.
	Variant seed = 12345;
	std::string mine;
	uint32_t s = 12345;
	for (int i = 0; i < 5; i++) {
		Result r = exec(VSB::FUNC_RAND_SEED, { seed });
		ASSERT_EQ(r.value.get_type(), Variant::ARRAY);
		Array pair = r.value;
		ASSERT_EQ(pair.size(), 2);
		EXPECT_EQ(pair[0].get_type(), Variant::INT);
		const uint32_t want = step(s);
		// INT holds 32 bits: the state comes back as its two's complement.
		EXPECT_EQ(uint32_t(int64_t(pair[0])), want);
		// A state with its top bit set, such as 0x80000001, arrives as a negative int. The cast to
		// int64_t and then to uint32_t drops the sign extension and leaves the original 32 bits.
		EXPECT_EQ(uint32_t(int64_t(pair[1])), s);
		mine += std::to_string(uint32_t(int64_t(pair[0]))) + " " + std::to_string(uint32_t(int64_t(pair[1]))) + "\n";
		// Passed on as the Variant it came in, sign included, the way a script would feed the
		// second output back into the input.
		seed = pair[1];
	}
	EXPECT_EQ(mine, model_out);
	// Same seed, same pair.
	EXPECT_EQ(exec(VSB::FUNC_RAND_SEED, { 99 }).value, exec(VSB::FUNC_RAND_SEED, { 99 }).value);

	// The shared state: seed, then randi, randf and rand_range from it.
	exec(VSB::FUNC_SEED, { 777 });
	// The local state mirrors the shared one. Each of the three calls below advances both by one
	// step, so their order matters and no other random call may come between them.
	uint32_t state = 777;
	EXPECT_EQ(uint32_t(int64_t(exec(VSB::FUNC_RANDI, {}).value)), step(state));
	EXPECT_EQ(double(exec(VSB::FUNC_RANDF, {}).value), step(state) * Math::RANDOM_SCALE);
	const double from = 2, to = 5;
	// The comparison is exact, so the factors are multiplied in this order on purpose:
	// floating-point products can differ in the last bit when they are grouped in another way.
	EXPECT_EQ(double(exec(VSB::FUNC_RAND_RANGE, { from, to }).value), from + (to - from) * Math::RANDOM_SCALE * step(state));
	Math::default_seed.store(saved);
}

TEST_F(VisualScriptBuiltinsTest, BytesRoundTripAndHostileInput) {
	Array arr;
	arr.push_back(1);
	arr.push_back("two");
	Dictionary dict;
	dict["k"] = Vector3(1, 2, 3);
	// Encodable values from nil to the typed arrays, with empty containers among them. Objects and
	// RIDs are not in the list, as var2bytes names them as types it cannot encode.
	const std::vector<Variant> values = { Variant(), true, 42, -7, 2.5, "text", Vector2(1, 2), Rect2(1, 2, 3, 4),
		Vector3(1, 2, 3), Matrix32(), Plane(1, 0, 0, 2), Quat(), AABB(Vector3(), Vector3(1, 1, 1)), Matrix3(), Transform(),
		Color(1, 0, 0, 1), NodePath("a/b:c"), arr, dict, ByteArray(), IntArray(), RealArray(), StringArray(), Vector2Array(),
		Vector3Array(), ColorArray() };
	for (const Variant &v : values) {
		SCOPED_TRACE(Variant::get_type_name(v.get_type()).utf8().get_data());
		Result bytes = exec(VSB::FUNC_VAR2BYTES, { v });
		ASSERT_EQ(bytes.error.error, CE::CALL_OK);
		ASSERT_EQ(bytes.value.get_type(), Variant::RAW_ARRAY);
		Result back = exec(VSB::FUNC_BYTES2VAR, { bytes.value });
		ASSERT_EQ(back.error.error, CE::CALL_OK);
		EXPECT_EQ(back.value.get_type(), v.get_type());
		// Containers compare by their text: their == asks for the same one.
		EXPECT_EQ(exec(VSB::FUNC_VAR2STR, { back.value }).value, exec(VSB::FUNC_VAR2STR, { v }).value);
	}

	// Truncations of an encoding and unknown type ids: a clear failure each.
	// (The values end on a word: a last padding byte may go missing.)
	Array words;
	words.push_back(1);
	words.push_back(2.5);
	words.push_back(Vector2(3, 4));
	ByteArray good = exec(VSB::FUNC_VAR2BYTES, { words }).value;
	// Every shorter length is tried, from 0 bytes to one byte less than the whole, so a cut falls
	// inside each header, count and value at least once.
	for (int cut = 0; cut < good.size(); cut++) {
		ByteArray part;
		part.resize(cut);
		for (int i = 0; i < cut; i++)
			part.set(i, good[i]);
		Result r = exec(VSB::FUNC_BYTES2VAR, { part });
		EXPECT_EQ(r.error.error, CE::CALL_ERROR_BAD_ARGUMENT) << cut;
	}
	ByteArray unknown;
	unknown.resize(8);
	for (int i = 0; i < 8; i++)
		unknown.set(i, i == 0 ? 0xEE : 0);
	EXPECT_EQ(exec(VSB::FUNC_BYTES2VAR, { unknown }).error.error, CE::CALL_ERROR_BAD_ARGUMENT);

	// Nesting up to the engine's limit and past it.
	for (int depth : { 10, MAX_NESTING_DEPTH - 1, MAX_NESTING_DEPTH + 5, 100000 }) {
		// Depth 10 gives ten opening and ten closing brackets. One below the limit must still
		// parse and five above must fail; the exact edge is left open. With 100000 levels the
		// parser has to stop at its limit, as recursing that far could exhaust the stack.
		std::string text(depth, '[');
		text += std::string(depth, ']');
		Result r = exec(VSB::FUNC_STR2VAR, { String(text.c_str()) });
		if (depth < MAX_NESTING_DEPTH) {
			EXPECT_EQ(r.error.error, CE::CALL_OK) << depth;
		} else {
			EXPECT_EQ(r.error.error, CE::CALL_ERROR_BAD_ARGUMENT) << depth;
			EXPECT_TRUE(String(r.value).begins_with("Parse error at line ")) << depth;
		}
	}
	// Containers cut off after their start, an unclosed string, a stray character and an empty
	// text. The last shows that an empty text is a failure and is not read as nil.
	for (const char *text : { "[", "{ \"a\": ", "Vector2( 1,", "\"unclosed", "@", "" }) {
		Result r = exec(VSB::FUNC_STR2VAR, { text });
		EXPECT_EQ(r.error.error, CE::CALL_ERROR_BAD_ARGUMENT) << text;
	}
}

/* Gathers what print_line hands to its handlers. */
struct PrintCapture {
	// The list is given the address of this member and of the object itself, so a PrintCapture
	// must stay where it was made while it is registered. It must not be copied or moved.
	PrintHandlerList handler;
	std::string text;
	static void _print(void *p_self, const String &p_string) {
		// The handler is a plain function pointer, so the object comes back through the user data.
		// The bar ends each call's text and keeps two prints apart: "a" and "b" give "a|b|", one
		// print of "ab" gives "ab|".
		static_cast<PrintCapture *>(p_self)->text += utf8_text(p_string) + "|";
	}
	PrintCapture() {
		handler.printfunc = _print;
		handler.userdata = this;
		add_print_handler(&handler);
	}
	~PrintCapture() { remove_print_handler(&handler); }
};

TEST_F(VisualScriptBuiltinsTest, PrintingGoesToItsStream) {
	struct Row {
		VSB::BuiltinFunc func;
		Variant value;
		std::string out, err, handlers;
	};
	// print adds a line end on stdout and hands the handlers the text without it. printerr writes
	// only to stderr, and printraw adds nothing and skips the handlers. The "x%s" row shows that
	// the text is not used as a format.
	const std::vector<Row> rows = {
		{ VSB::FUNC_PRINT, 1.5, "1.5\n", "", "1.5|" },
		{ VSB::FUNC_PRINTERR, "e", "", "e\n", "" },
		{ VSB::FUNC_PRINTRAW, "x%s", "x%s", "", "" },
	};
	for (const Row &row : rows) {
		PrintCapture handlers;
		testing::internal::CaptureStdout();
		testing::internal::CaptureStderr();
		Result r = exec(row.func, { row.value });
		// Both streams are taken back before the first check, so a failure message that gtest
		// prints is not swallowed by the capture.
		std::string out = testing::internal::GetCapturedStdout();
		std::string err = testing::internal::GetCapturedStderr();
		EXPECT_EQ(r.error.error, CE::CALL_OK);
		EXPECT_EQ(r.value, Variant("untouched"));
		EXPECT_EQ(out, row.out);
		EXPECT_EQ(err, row.err);
		EXPECT_EQ(handlers.text, row.handlers);
	}
}

/* ---------------------------------------------------------------- in scripts */

struct Graph : TestVSGraph<Graph> {
	using TestVSGraph::add;
	using TestVSGraph::TestVSGraph;
	// Makes the node and adds it in one step. The number returned is what seq and data use to link
	// nodes, and the defaults fill inputs in port order when no link feeds them.
	template <class T>
	int add(std::vector<Variant> p_defaults = {}) { return add(make<T>(), p_defaults); }
	int builtin(VSB::BuiltinFunc p_func, std::vector<Variant> p_defaults = {}) {
		Ref<VisualScriptBuiltinFunc> n = make<VisualScriptBuiltinFunc>();
		n->set_func(p_func);
		return add(n, p_defaults);
	}
};

// Keeps only the errors raised by scripts. Engine warnings and errors in the same capture are
// dropped, so the counts in the tests speak of script failures alone.
std::vector<Report> script_errors(const ReportCapture &p_capture) {
	std::vector<Report> out;
	for (const Report &r : p_capture.reports) {
		if (r.type == ERR_HANDLER_SCRIPT)
			out.push_back(r);
	}
	return out;
}

TEST_F(VisualScriptBuiltinsTest, NodesRunInAStoredScript) {
	{
		// angle(x): return sin(x) + clamp(x, 0, 1)
		Graph g(vs, "angle", { "x" });
		int s = g.builtin(VSB::FUNC_SIN);
		// The first default is a nil that only holds the place: port 0 gets its value from the
		// data link to the function's argument.
		int c = g.builtin(VSB::FUNC_CLAMP, { Variant(), 0.0, 1.0 });
		int add = g.add<TestVSAdd>();
		int ret = g.add<TestVSReturn>();
		// The flow runs from the entry straight to the return. The other nodes hang on data links
		// only and are worked out because the return needs the sum. A link reads: source node, its
		// output, target node, its input.
		g.seq(g.entry, 0, ret).data(g.entry, 0, s, 0).data(g.entry, 0, c, 0).data(s, 0, add, 0).data(c, 0, add, 1).data(add, 0, ret, 0);
	}
	{
		// pair(seed): the random value and the advanced seed on their own ports.
		Graph g(vs, "pair", { "seed" });
		int r = g.builtin(VSB::FUNC_RAND_SEED);
		int add = g.add<TestVSAdd>();
		int ret = g.add<TestVSReturn>();
		g.seq(g.entry, 0, ret).data(g.entry, 0, r, 0).data(r, 0, add, 0).data(r, 1, add, 1).data(add, 0, ret, 0);
	}
	{
		// bad(): sin("x") stops the function with a script error.
		Graph g(vs, "bad");
		int s = g.builtin(VSB::FUNC_SIN, { "x" });
		int ret = g.add<TestVSReturn>();
		g.seq(g.entry, 0, ret).data(s, 0, ret, 0);
	}
	{
		// say(v): print(v) on the flow, then return 1.
		Graph g(vs, "say", { "v" });
		int p = g.builtin(VSB::FUNC_PRINT);
		int ret = g.add<TestVSReturn>({ 1 });
		// No later node takes a value from print, so the flow itself has to lead through it, or it
		// would not be run.
		g.seq(g.entry, 0, p).seq(p, 0, ret).data(g.entry, 0, p, 0);
	}
	ASSERT_EQ(ResourceSaver::save("res://builtins.tres", vs), OK);
	// From here on the tests use the script read back from the file, not vs, so the chosen
	// functions, the defaults and both kinds of link must all have survived storage.
	Ref<VisualScript> loaded = ResourceLoader::load("res://builtins.tres", "", true);
	ASSERT_TRUE(loaded.is_valid());

	Node *owner = memnew(Node);
	owner->set_script(loaded.get_ref_ptr());
	ASSERT_NE(owner->get_script_instance(), nullptr);
	const double x = 0.25;
	// 0.25 lies within 0 to 1, so clamp returns it unchanged, and it is exact as a float, so the
	// cast loses nothing.
	EXPECT_EQ(double(call(owner, "angle", { x })), Math::sin(x) + float(x));

	uint32_t s = 4242;
	// rand_from_seed returns the value and advances s in place. The sum below thus equals the
	// node's two outputs added up, and a mix-up of the ports, such as the same port read twice,
	// would change it.
	const uint32_t rnd = Math::rand_from_seed(&s);
	EXPECT_EQ(call(owner, "pair", { 4242 }), Variant(int64_t(rnd) + int64_t(s)));

	ReportCapture capture;
	EXPECT_EQ(call(owner, "bad"), Variant());
	std::vector<Report> errors = script_errors(capture);
	ASSERT_EQ(errors.size(), 1u);
	// The message counts arguments from 1, whereas the evaluator's error.argument is 0 for this
	// same failure.
	EXPECT_NE(errors[0].error.find("Cannot convert argument 1 to float."), std::string::npos) << errors[0].error;

	PrintCapture printed;
	// Only keeps the printed line out of the test's own output; the text is checked through the
	// handler.
	testing::internal::CaptureStdout();
	EXPECT_EQ(call(owner, "say", { "hello" }), Variant(1));
	testing::internal::GetCapturedStdout();
	EXPECT_EQ(printed.text, "hello|");
	memdelete(owner);
}

/* ---------------------------------------------------------------- waits */

class VisualScriptWaitTest : public VisualScriptBuiltinsTest {
protected:
	// Null until start() runs; TearDown uses that to tell whether there is a tree to take down.
	SceneTree *tree = nullptr;
	Node *owner = nullptr;

	// To be called after the functions are built and the variables added, as the owner gets the
	// script here. With false the tree exists and the owner sits in it, but the OS does not know
	// it as the main loop.
	void start(bool p_as_main_loop = true) {
		tree = memnew(SceneTree);
		tree->init();
		if (p_as_main_loop)
			static_cast<OS_Test *>(OS::get_singleton())->set_main_loop(tree);
		owner = memnew(Node);
		owner->set_script(vs.get_ref_ptr());
		tree->get_root()->add_child(owner);
	}
	void TearDown() override {
		if (tree) {
			// The OS forgets the tree before it goes, so nothing can reach a freed tree through
			// it. The owner is removed and freed while the tree still works, then the tree is
			// finished and deleted, and only after that does the base class drop the script and
			// its types.
			static_cast<OS_Test *>(OS::get_singleton())->set_main_loop(nullptr);
			tree->get_root()->remove_child(owner);
			memdelete(owner);
			tree->finish();
			memdelete(tree);
		}
		VisualScriptBuiltinsTest::TearDown();
	}
	// One idle frame. The message queue is flushed afterwards, so calls the frame put off have run
	// before the test looks. fixed() does the same for a fixed frame.
	void idle(float p_delta = 0.1f) {
		tree->idle(p_delta);
		MessageQueue::get_singleton()->flush();
	}
	void fixed(float p_delta = 0.1f) {
		tree->iteration(p_delta);
		MessageQueue::get_singleton()->flush();
	}
	/* waiter(): the wait node, then total = "done" and a return of 5. */
	void build_wait(const char *p_name, const Ref<VisualScriptNode> &p_wait) {
		Graph g(vs, p_name);
		int w = g.add(p_wait);
		// The member gets the function's own name, so a test with several waits can tell which
		// function was the last to get past its wait.
		int set = g.add<TestVSSetMember>({ "total", String(p_name) });
		int ret = g.add<TestVSReturn>({ 5 });
		g.seq(g.entry, 0, w).seq(w, 0, set).seq(set, 0, ret);
	}
	// The time matters only for YIELD_WAIT; for the other modes it is set but has no part in the
	// wait.
	Ref<VisualScriptYield> wait_node(VisualScriptYield::YieldMode p_mode, float p_time = 1.0f) {
		Ref<VisualScriptYield> y = make<VisualScriptYield>();
		y->set_yield_mode(p_mode);
		y->set_wait_time(p_time);
		return y;
	}
};

TEST_F(VisualScriptWaitTest, WaitNodeSettingsAndProperties) {
	Ref<VisualScriptYield> y = VisualScriptLanguage::singleton->create_node_from_name("functions/wait/wait_time");
	ASSERT_TRUE(y.is_valid());
	EXPECT_EQ(y->get_yield_mode(), VisualScriptYield::YIELD_WAIT);
	EXPECT_EQ(y->get_caption(), "Wait");
	EXPECT_EQ(y->get_text(), "1 sec(s)");
	// Returns -1 when the property is not listed at all, which keeps that case apart from a listed
	// property whose usage is 0.
	auto usage_of = [](Object *p_obj, const char *p_name) {
		List<PropertyInfo> props;
		p_obj->get_property_list(&props);
		for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
			if (E->get().name == p_name)
				return int(E->get().usage);
		}
		return -1;
	};
	EXPECT_EQ(usage_of(y.ptr(), "wait_time"), PROPERTY_USAGE_DEFAULT);
	EXPECT_EQ(usage_of(y.ptr(), "mode"), PROPERTY_USAGE_NOEDITOR);
	y->set_yield_mode(VisualScriptYield::YIELD_FRAME);
	// In a mode without a time the property stays in the list, but with usage 0 it is neither
	// stored nor shown. It comes back with YIELD_WAIT.
	EXPECT_EQ(usage_of(y.ptr(), "wait_time"), 0);
	EXPECT_EQ(y->get_text(), "Next Frame");
	y->set_yield_mode(VisualScriptYield::YIELD_FIXED_FRAME);
	EXPECT_EQ(y->get_text(), "Next Fixed Frame");
	// An unknown mode is accepted by the setter; it shows in the empty text, while the caption
	// stays "Wait".
	y->set_yield_mode(VisualScriptYield::YieldMode(7));
	EXPECT_EQ(y->get_caption(), "Wait");
	EXPECT_EQ(y->get_text(), "");
	Ref<VisualScriptYield> ret = VisualScriptLanguage::singleton->create_node_from_name("functions/yield");
	EXPECT_EQ(ret->get_caption(), "Yield");
	EXPECT_EQ(ret->get_text(), "");
	EXPECT_EQ(Ref<VisualScriptYield>(VisualScriptLanguage::singleton->create_node_from_name("functions/wait/wait_fixed_frame"))->get_yield_mode(), VisualScriptYield::YIELD_FIXED_FRAME);

	// An equal value changes nothing and emits nothing; NaN counts as equal.
	Ref<VisualScriptYield> z = make<VisualScriptYield>();
	PortsCounter *counter = memnew(PortsCounter);
	z->connect("ports_changed", counter, "_hit");
	z->set_wait_time(z->get_wait_time());
	z->set_wait_time(std::nanf(""));
	EXPECT_EQ(z->get_wait_time(), 1.0f);
	EXPECT_EQ(counter->hits, 0);
	z->set_wait_time(2.5f);
	z->set_wait_time(2.5f);
	EXPECT_EQ(z->get_wait_time(), 2.5f);
	EXPECT_EQ(counter->hits, 1);
	// The counter stays at 1, as a new node is already in frame mode and setting it again changes
	// nothing. The switch to YIELD_WAIT then raises it to 2.
	z->set_yield_mode(VisualScriptYield::YIELD_FRAME);
	EXPECT_EQ(counter->hits, 1);
	z->set_yield_mode(VisualScriptYield::YIELD_WAIT);
	EXPECT_EQ(counter->hits, 2);
	memdelete(counter);

	// The constants: modes 1 to 3 bound, mode 0 not.
	bool found = false;
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("VisualScriptYield", "YIELD_WAIT", &found), 3);
	EXPECT_TRUE(found);
	// found is still true from the lookup before, so a false here must have been written by this
	// call. The returned number would not help, since mode 0 is itself 0.
	ObjectTypeDB::get_integer_constant("VisualScriptYield", "YIELD_RETURN_STATE", &found);
	EXPECT_FALSE(found);
}

TEST_F(VisualScriptWaitTest, FunctionsResumeOnTheirFrameOrTime) {
	vs->add_variable("total");
	build_wait("on_idle", wait_node(VisualScriptYield::YIELD_FRAME));
	build_wait("on_fixed", wait_node(VisualScriptYield::YIELD_FIXED_FRAME));
	build_wait("on_time", wait_node(VisualScriptYield::YIELD_WAIT, 0.25f));
	build_wait("returns_state", wait_node(VisualScriptYield::YIELD_RETURN_STATE));
	start();
	ReportCapture capture;

	// A call that runs into a wait returns a state object at once. It is valid as long as the
	// function is suspended and becomes invalid once the function has run to its end.
	Ref<VisualScriptFunctionState> state = call(owner, "on_idle");
	ASSERT_TRUE(state.is_valid());
	EXPECT_EQ(owner->get("total"), Variant());
	// The wrong kind of frame comes first on purpose: a wait for an idle frame must sleep through
	// a fixed one. The on_fixed part below tries the reverse.
	fixed();
	EXPECT_EQ(owner->get("total"), Variant());
	idle();
	EXPECT_EQ(owner->get("total"), Variant("on_idle"));
	EXPECT_FALSE(state->is_valid());

	state = call(owner, "on_fixed");
	ASSERT_TRUE(state.is_valid());
	idle();
	EXPECT_EQ(owner->get("total"), Variant("on_idle"));
	fixed();
	EXPECT_EQ(owner->get("total"), Variant("on_fixed"));

	state = call(owner, "on_time");
	ASSERT_TRUE(state.is_valid());
	// The wait is 0.25 and each frame 0.1, so after two frames 0.05 is still left and the member
	// keeps its old value. The third frame goes past the end and the function resumes.
	idle(0.1f);
	idle(0.1f);
	EXPECT_EQ(owner->get("total"), Variant("on_fixed"));
	idle(0.1f);
	EXPECT_EQ(owner->get("total"), Variant("on_time"));

	// Mode 0 ends the function at once with a fresh, unconnected state.
	Variant r = call(owner, "returns_state");
	Ref<VisualScriptFunctionState> fresh = r;
	ASSERT_TRUE(fresh.is_valid());
	// The Ref holds an object, but the state itself says that there is nothing to resume. The set
	// node after the wait never ran, so total still has the name of the previous function.
	EXPECT_FALSE(fresh->is_valid());
	EXPECT_EQ(owner->get("total"), Variant("on_time"));
	EXPECT_TRUE(script_errors(capture).empty());
}

TEST_F(VisualScriptWaitTest, WaitsMatchKXYields) {
	// The same program as KXScript: count frames as they pass.
	const char *kx = R"(extends Node

var steps = []

func run():
	steps.append("start")
	yield(get_tree(), "idle_frame")
	steps.append("idle")
	yield(get_tree(), "fixed_frame")
	steps.append("fixed")
)";
	vs->add_variable("log");
	{
		Graph g(vs, "run");
		int a = g.add<TestVSSetMember>({ "log", "start" });
		int w1 = g.add(wait_node(VisualScriptYield::YIELD_FRAME));
		int b = g.add<TestVSSetMember>({ "log", "idle" });
		int w2 = g.add(wait_node(VisualScriptYield::YIELD_FIXED_FRAME));
		int c = g.add<TestVSSetMember>({ "log", "fixed" });
		g.seq(g.entry, 0, a).seq(a, 0, w1).seq(w1, 0, b).seq(b, 0, w2).seq(w2, 0, c);
	}
	start();
	Node *peer = load_kx_node(kx);
	ASSERT_NE(peer, nullptr);
	tree->get_root()->add_child(peer);
	// The list is set from outside, so record() finds an array to read and run() one to append to.
	peer->set("steps", Array());
	call(owner, "run");
	call(peer, "run");
	// Frame by frame, both have reached the same step.
	std::vector<std::string> seen_vs, seen_kx;
	// The visual script overwrites one member while the KX script appends to a list, so only the
	// list's last entry is compared. An empty list counts as an empty text.
	auto record = [&]() {
		seen_vs.push_back(utf8_text(owner->get("log").operator String()));
		Array log = peer->get("steps");
		seen_kx.push_back(log.size() ? utf8_text(String(log[log.size() - 1])) : "");
	};
	// The steps seen should be start, start, idle, idle, fixed. The first fixed frame and the
	// second idle frame are of the kind not waited for, so nothing moves on them.
	record();
	fixed();
	record();
	idle();
	record();
	idle();
	record();
	fixed();
	record();
	EXPECT_EQ(seen_vs, seen_kx);
	EXPECT_EQ(seen_vs.back(), "fixed");
	// TearDown only knows about the owner, so the peer is removed and freed here while the tree
	// still exists.
	tree->get_root()->remove_child(peer);
	memdelete(peer);
}

TEST_F(VisualScriptWaitTest, EveryModeNeedsASceneTreeAsMainLoop) {
	vs->add_variable("total");
	for (int mode = 0; mode <= 3; mode++)
		build_wait(("w" + std::to_string(mode)).c_str(), wait_node(VisualScriptYield::YieldMode(mode)));
	// The owner is in a working tree, yet the waits ask the OS for the main loop and find none.
	// Even mode 0, which waits for no frame, fails in this way.
	start(false);
	for (int mode = 0; mode <= 3; mode++) {
		ReportCapture capture;
		EXPECT_EQ(call(owner, ("w" + std::to_string(mode)).c_str()), Variant()) << mode;
		std::vector<Report> errors = script_errors(capture);
		ASSERT_EQ(errors.size(), 1u) << mode;
		EXPECT_EQ(errors[0].error, "Main Loop is not SceneTree") << mode;
	}
	// Still nil after four calls: no function went on past its wait node once the error was
	// raised.
	EXPECT_EQ(owner->get("total"), Variant());
}

/* ---------------------------------------------------------------- yield on a signal */

TEST_F(VisualScriptWaitTest, YieldSignalNodePortsAndProperties) {
	Ref<VisualScriptYieldSignal> y = VisualScriptLanguage::singleton->create_node_from_name("functions/yield_signal");
	ASSERT_TRUE(y.is_valid());
	EXPECT_EQ(y->get_caption(), "WaitSignal");
	EXPECT_EQ(y->get_text(), "  ()");
	EXPECT_EQ(y->get_input_value_port_count(), 0);
	EXPECT_EQ(y->get_output_value_port_count(), 0);
	auto prop = [](Object *p_obj, const char *p_name) {
		List<PropertyInfo> props;
		p_obj->get_property_list(&props);
		for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
			if (E->get().name == p_name)
				return E->get();
		}
		return PropertyInfo(Variant::NIL, "missing");
	};
	// In self mode the base class comes from the script, so the property is stored but not offered
	// in the editor. The node path has usage 0 in each mode but the path mode.
	EXPECT_EQ(prop(y.ptr(), "signal/base_type").usage, PROPERTY_USAGE_NOEDITOR);
	EXPECT_EQ(prop(y.ptr(), "signal/node_path").usage, 0);
	y->set_call_mode(VisualScriptYieldSignal::CALL_MODE_INSTANCE);
	EXPECT_EQ(y->get_caption(), "WaitInstanceSigna;");
	EXPECT_EQ(y->get_input_value_port_count(), 1);
	EXPECT_EQ(y->get_input_value_port_info(0).type, Variant::OBJECT);
	EXPECT_EQ(y->get_input_value_port_info(0).name, "instance");
	EXPECT_EQ(prop(y.ptr(), "signal/base_type").usage, PROPERTY_USAGE_DEFAULT);
	y->set_call_mode(VisualScriptYieldSignal::CALL_MODE_NODE_PATH);
	EXPECT_EQ(y->get_caption(), "WaitNodeSignal");
	EXPECT_EQ(prop(y.ptr(), "signal/node_path").usage, PROPERTY_USAGE_DEFAULT);
	{
		ReportCapture reports;
		y->set_call_mode(VisualScriptYieldSignal::CallMode(3));
		ASSERT_EQ(reports.count(), 1u);
		EXPECT_EQ(reports.last().error, "Index p_mode out of size (3).");
	}
	// The refused mode left the earlier one in place.
	EXPECT_EQ(y->get_call_mode(), VisualScriptYieldSignal::CALL_MODE_NODE_PATH);

	// The signal hint: the base class's signals, sorted, none starting with "_".
	y->set_base_type("Node");
	PropertyInfo sig = prop(y.ptr(), "signal/signal");
	EXPECT_EQ(sig.hint, PROPERTY_HINT_ENUM);
	Vector<String> names = sig.hint_string.split(",");
	ASSERT_GT(names.size(), 2);
	// Strictly ascending, so the list holds no name twice, as well as being sorted.
	for (int i = 1; i < names.size(); i++)
		EXPECT_LT(names[i - 1], names[i]);
	for (int i = 0; i < names.size(); i++)
		EXPECT_FALSE(names[i].begins_with("_"));
	EXPECT_NE(sig.hint_string.find("renamed"), -1);

	// A signal's arguments become the outputs.
	y->set_signal("script_changed");
	EXPECT_EQ(y->get_output_value_port_count(), 0);
	y->set_base_type("Timer");
	y->set_signal("timeout");
	EXPECT_EQ(y->get_text(), "  Timer.timeout()");
	// Gives the Timer class a signal with two arguments, so that the order of the output ports can
	// be told from their names and types.
	ObjectTypeDB::add_signal("Timer", MethodInfo("test_two_args", PropertyInfo(Variant::INT, "a"), PropertyInfo(Variant::STRING, "b")));
	y->set_signal("test_two_args");
	ASSERT_EQ(y->get_output_value_port_count(), 2);
	EXPECT_EQ(y->get_output_value_port_info(1).name, "b");
	EXPECT_EQ(y->get_output_value_port_info(1).type, Variant::STRING);
	{
		ReportCapture reports;
		// Unlike the built-in function node, which answers with its last port, this node reports
		// an index past the end and returns an empty description.
		EXPECT_EQ(y->get_output_value_port_info(2).type, Variant::NIL);
		ASSERT_EQ(reports.count(), 1u);
		EXPECT_EQ(reports.last().error, "Index p_idx out of size (sr.arguments.size()).");
	}

	// In self mode inside a script, the script's base class decides.
	Ref<VisualScriptYieldSignal> self = make<VisualScriptYieldSignal>();
	// The base type is set on the script and none on the node. The text then shows the signal
	// alone, without a class before it, and the hint must list Timer's signals.
	vs->set_instance_base_type("Timer");
	vs->add_function("f");
	vs->add_node("f", 1, self);
	self->set_signal("timeout");
	EXPECT_EQ(self->get_text(), "  timeout()");
	EXPECT_NE(prop(self.ptr(), "signal/signal").hint_string.find("timeout"), -1);
}

TEST_F(VisualScriptWaitTest, YieldSignalResumesWithTheArgumentsInEachMode) {
	vs->add_variable("got");
	vs->add_variable("other");
	const MethodInfo two("two", PropertyInfo(Variant::INT, "a"), PropertyInfo(Variant::STRING, "b"));
	auto build = [&](const char *p_name, VisualScriptYieldSignal::CallMode p_mode, const char *p_path) {
		Graph g(vs, p_name);
		Ref<VisualScriptYieldSignal> y = make<VisualScriptYieldSignal>();
		y->set_call_mode(p_mode);
		y->set_base_type("Node");
		y->set_base_path(NodePath(p_path));
		y->set_signal("two");
		int yid = g.add(y);
		int second = g.add<TestVSSetMember>({ "got" });
		int ret = g.add<TestVSReturn>({ "done" });
		// Output 1 of the wait is the signal's second argument, b, and goes to the value input of
		// the set node, whose input 0 holds the member name. The first argument is left unlinked,
		// so a shifted port would store 3 and not "bee".
		g.seq(g.entry, 0, yid).seq(yid, 0, second).seq(second, 0, ret).data(yid, 1, second, 1);
		if (p_mode == VisualScriptYieldSignal::CALL_MODE_INSTANCE) {
			int other = g.add<TestVSGetMember>({ "other" });
			g.data(other, 0, yid, 0);
		}
	};
	// Registered before the graphs are built, as the wait node derives its output ports from the
	// signal the class declares. Without it output 1 would not be there to link.
	ObjectTypeDB::add_signal("Node", two);
	build("self", VisualScriptYieldSignal::CALL_MODE_SELF, "");
	build("by_path", VisualScriptYieldSignal::CALL_MODE_NODE_PATH, "Child");
	build("by_instance", VisualScriptYieldSignal::CALL_MODE_INSTANCE, "");
	build("missing_path", VisualScriptYieldSignal::CALL_MODE_NODE_PATH, "Nobody");
	start();
	Node *child = memnew(Node);
	child->set_name("Child");
	// The path "Child" is resolved from the owner, so the child must have this name and sit under
	// the owner before by_path is called. It is freed together with its parent.
	owner->add_child(child);
	// Feeds the instance port of by_instance. It can only be set after start(), when the owner has
	// its script and with it the member.
	owner->set("other", child);
	ReportCapture capture;

	struct Case {
		const char *function;
		Object *emitter;
	};
	for (const Case &c : { Case{ "self", owner }, Case{ "by_path", child }, Case{ "by_instance", child } }) {
		SCOPED_TRACE(c.function);
		owner->set("got", Variant());
		Ref<VisualScriptFunctionState> state = call(owner, c.function);
		ASSERT_TRUE(state.is_valid());
		EXPECT_TRUE(state->is_valid());
		c.emitter->emit_signal("two", 3, "bee");
		EXPECT_EQ(owner->get("got"), Variant("bee"));
		EXPECT_FALSE(state->is_valid());
		// The connection went with the resume: a second emission does nothing.
		owner->set("got", "kept");
		c.emitter->emit_signal("two", 4, "again");
		EXPECT_EQ(owner->get("got"), Variant("kept"));
	}
	EXPECT_TRUE(script_errors(capture).empty());

	// A path to no node fails without suspending.
	EXPECT_EQ(call(owner, "missing_path"), Variant());
	// The same capture was found empty just above, so the one error counted here belongs to this
	// call.
	std::vector<Report> errors = script_errors(capture);
	ASSERT_EQ(errors.size(), 1u);
	EXPECT_EQ(errors[0].error, "Node not found at path: Nobody");
}

/* Notes its input in one shared log and goes on. */
class WaiterNote : public TestVSNode {
	OBJ_TYPE(WaiterNote, TestVSNode);

	struct Instance : VisualScriptNodeInstance {
		// Stores its input as an int and returns 0, which leads the flow on through the first
		// sequence output.
		virtual int step(const Variant **p_inputs, Variant **, StartMode, Variant *, Variant::CallError &, String &) override {
			log.push_back(*p_inputs[0]);
			return 0;
		}
	};

public:
	// Static, so that all calls write to one list and their order can be read from it. It outlives
	// the instances and has to be cleared before each run.
	static inline std::vector<int> log;
	virtual int get_input_value_port_count() const override { return 1; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *) override { return memnew(Instance); }
};

/* Many functions waiting on one signal: one emission resumes each once, in
 * the order they began to wait, and none stays connected. */
TEST_F(VisualScriptWaitTest, ManyWaitersResumeOnceInOrder) {
	Graph g(vs, "wait", { "i" });
	Ref<VisualScriptYieldSignal> y = make<VisualScriptYieldSignal>();
	y->set_signal("go");
	const int yid = g.add(y);
	const int note = g.add<WaiterNote>();
	const int ret = g.add<TestVSReturn>({ 0 });
	// The note gets i from the function's entry, not from the signal, so each suspended call must
	// keep its own argument until it resumes.
	g.seq(g.entry, 0, yid).seq(yid, 0, note).seq(note, 0, ret).data(g.entry, 0, note, 0);
	start();
	// A signal of this one object, not of its class. It is added before the first call, since a
	// wait on a signal the object lacks is a script error.
	owner->add_user_signal(MethodInfo("go"));
	ReportCapture capture;
	for (int n : { 100, 20000 }) {
		SCOPED_TRACE(n);
		WaiterNote::log.clear();
		// The state returned is dropped at the end of each statement, so a wait has to stay alive
		// without a reference held by its caller.
		for (int i = 0; i < n; i++)
			ASSERT_TRUE(Ref<VisualScriptFunctionState>(call(owner, "wait", { i })).is_valid());
		// The second emission finds no one waiting: with n = 100 the log still holds 0 to 99 after
		// both rounds, and the connection list is empty each time.
		for (int round = 0; round < 2; round++) {
			owner->emit_signal("go");
			ASSERT_EQ(int(WaiterNote::log.size()), n);
			for (int i = 0; i < n; i++)
				ASSERT_EQ(WaiterNote::log[i], i);
			List<Object::Connection> list;
			owner->get_signal_connection_list("go", &list);
			EXPECT_EQ(list.size(), 0);
		}
	}
	EXPECT_TRUE(script_errors(capture).empty());
}

/* 20,000 nodes each begin a wait and are freed (or lose their script): on a
 * signal of another node, or for an infinite time. Their states leave the
 * emitter at once, and the tree's next pass lets go of the timers nothing
 * waits on: the object count is what it was. */
TEST_F(VisualScriptWaitTest, AFreedObjectsWaitsGoWithIt) {
	{
		Graph g(vs, "on_signal");
		Ref<VisualScriptYieldSignal> y = make<VisualScriptYieldSignal>();
		y->set_call_mode(VisualScriptYieldSignal::CALL_MODE_NODE_PATH);
		// The waiting nodes and the emitter are all children of the root, so the path goes up one
		// level and down again.
		y->set_base_path(NodePath("../Emitter"));
		y->set_signal("go");
		const int yid = g.add(y);
		g.seq(g.entry, 0, yid);
	}
	// The timer never runs out, so a resume can never release it. If the objects go away, it is
	// because the wait was given up with its owner.
	build_wait("on_timer", wait_node(VisualScriptYield::YIELD_WAIT, std::numeric_limits<float>::infinity()));
	start();
	Node *emitter = memnew(Node);
	emitter->set_name("Emitter");
	emitter->add_user_signal(MethodInfo("go"));
	tree->get_root()->add_child(emitter);
	auto connections = [&]() {
		List<Object::Connection> list;
		emitter->get_signal_connection_list("go", &list);
		return list.size();
	};
	// Within this test the name hides the N used for nil ports in the function table.
	const int N = 20000;
	ReportCapture capture;
	for (const char *function : { "on_signal", "on_timer" }) {
		for (bool free : { true, false }) {
			SCOPED_TRACE(std::string(function) + (free ? ", freed" : ", script taken off"));
			// Taken anew for each of the four runs, before any node is made, so later runs are not
			// measured against an earlier start.
			const int before = ObjectDB::get_object_count();
			std::vector<Node *> kept;
			for (int i = 0; i < N; i++) {
				Node *node = memnew(Node);
				node->set_script(vs.get_ref_ptr());
				tree->get_root()->add_child(node);
				ASSERT_TRUE(Ref<VisualScriptFunctionState>(call(node, function)).is_valid());
				if (free) {
					memdelete(node);
				} else {
					// Taking the script off ends the waits although the node lives on in the tree.
					// These nodes are kept and counted, then deleted at the end of the run.
					node->set_script(RefPtr());
					kept.push_back(node);
				}
			}
			// Asked before any frame has passed, as the connections have to be gone the moment the
			// node or its script goes.
			EXPECT_EQ(connections(), 0);
			idle();
			// After a single idle frame the states and timers are gone. In the freed runs the
			// count equals before; with the script taken off it is before + 20000, the nodes
			// alone.
			EXPECT_EQ(ObjectDB::get_object_count(), before + int(kept.size()));
			for (Node *node : kept)
				memdelete(node);
		}
	}
	EXPECT_TRUE(script_errors(capture).empty());
	memdelete(emitter);
}

TEST_F(VisualScriptWaitTest, YieldSignalFailures) {
	vs->add_variable("other");
	auto build = [&](const char *p_name, VisualScriptYieldSignal::CallMode p_mode, const char *p_signal) {
		Graph g(vs, p_name);
		Ref<VisualScriptYieldSignal> y = make<VisualScriptYieldSignal>();
		y->set_call_mode(p_mode);
		y->set_signal(p_signal);
		int yid = g.add(y);
		// No node follows the wait: each of these functions is meant to fail there, so there is
		// nothing to resume.
		g.seq(g.entry, 0, yid);
		if (p_mode == VisualScriptYieldSignal::CALL_MODE_INSTANCE) {
			int other = g.add<TestVSGetMember>({ "other" });
			g.data(other, 0, yid, 0);
		}
	};
	// The member "other" is never given a value, so the instance port receives nil and the wait
	// has no object to connect to.
	build("null_instance", VisualScriptYieldSignal::CALL_MODE_INSTANCE, "renamed");
	build("unknown_signal", VisualScriptYieldSignal::CALL_MODE_SELF, "no_such_signal");
	build("not_a_node", VisualScriptYieldSignal::CALL_MODE_NODE_PATH, "renamed");
	start();
	struct Row {
		const char *function;
		const char *text;
	};
	for (const Row &row : { Row{ "null_instance", "Supplied instance input is null." }, Row{ "unknown_signal", "Signal not found: no_such_signal" } }) {
		// A capture for each row, so the count of one refers to that call alone. Each failure
		// gives nil instead of a state, so nothing was suspended.
		ReportCapture capture;
		EXPECT_EQ(call(owner, row.function), Variant()) << row.function;
		std::vector<Report> errors = script_errors(capture);
		ASSERT_EQ(errors.size(), 1u) << row.function;
		EXPECT_EQ(errors[0].error, row.text);
	}

	// An owner that is not a node, for the path mode.
	Object *plain = memnew(Object);
	Ref<VisualScript> object_script = make<VisualScript>();
	// A script of its own is needed because vs is based on Node and the owner here is a plain
	// Object. The signal named is one that every object has, so the only thing wrong is that a
	// path cannot be looked up from something that is not a node.
	object_script->set_instance_base_type("Object");
	{
		Graph g(object_script, "not_a_node");
		Ref<VisualScriptYieldSignal> y = make<VisualScriptYieldSignal>();
		y->set_call_mode(VisualScriptYieldSignal::CALL_MODE_NODE_PATH);
		y->set_signal("script_changed");
		int yid = g.add(y);
		g.seq(g.entry, 0, yid);
	}
	plain->set_script(object_script.get_ref_ptr());
	ReportCapture capture;
	EXPECT_EQ(call(plain, "not_a_node"), Variant());
	std::vector<Report> errors = script_errors(capture);
	ASSERT_EQ(errors.size(), 1u);
	EXPECT_EQ(errors[0].error, "Base object is not a Node!");
	// This object is not in a tree and has no reference count, so TearDown would not free it.
	memdelete(plain);
}

} // namespace
