// The node registry: every fixed path with its class and preset, the method
// and constructor paths generated from the value types' own lists, the
// failures of the path-reading factories, and every registered node saved
// and loaded through the text resource form unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/variant_parser.h"
#include "modules/visual_script/register_types.h"
#include "modules/visual_script/visual_script_builtin_funcs.h"
#include "modules/visual_script/visual_script_func_nodes.h"
#include "modules/visual_script/visual_script_nodes.h"
#include "modules/visual_script/visual_script_yield_nodes.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// Gives gtest a type it can compare and print. The returned string is a copy, so it outlives the
// temporary UTF-8 buffer.
std::string text(const String &p_str) {
	return p_str.utf8().get_data();
}

// Keeps the order in which the registry lists its names; the tests below compare whole vectors and
// so check that order too.
std::vector<std::string> registered_paths() {
	List<String> names;
	VisualScriptLanguage::singleton->get_registered_node_names(&names);
	std::vector<std::string> out;
	for (const List<String>::Element *E = names.front(); E; E = E->next())
		out.push_back(text(E->get()));
	return out;
}

// Keeps the order of p_paths, so a filtered part of the registry can be compared with a sorted
// list.
std::vector<std::string> with_prefix(const std::vector<std::string> &p_paths, const std::string &p_prefix) {
	std::vector<std::string> out;
	for (const std::string &p : p_paths) {
		if (p.compare(0, p_prefix.size(), p_prefix) == 0)
			out.push_back(p);
	}
	return out;
}

// The written form of a value, used to compare properties before and after saving by what the text
// format can express.
std::string stored_text(const Variant &p_value) {
	String out;
	VariantWriter::write_to_string(p_value, out);
	return text(out);
}

class VisualScriptRegistryTest : public KXSceneTest {
protected:
	void SetUp() override {
		open_scene_project();
		// Fills the registry, so VisualScriptLanguage::singleton can be used from here on until
		// TearDown.
		register_visual_script_types();
	}
	void TearDown() override {
		unregister_visual_script_types();
		KXSceneTest::TearDown();
	}
	// Goes through the registry as an editor or script would, unlike the direct factory calls in
	// the refusal test. An unregistered path gives a null Ref and a report.
	Ref<VisualScriptNode> create(const std::string &p_path) {
		return VisualScriptLanguage::singleton->create_node_from_name(String::utf8(p_path.c_str()));
	}
};

struct PresetRow {
	const char *path;
	const char *type;
	// Called by name through Object::call, so rows for different classes can share one table
	// without casts.
	const char *getter; // null: the node keeps its defaults
	int64_t value;
};

// The four rows of class VisualScriptYield differ in their mode alone; checking the class would
// not notice two of them being swapped.
const PresetRow preset_rows[] = {
	{ "data/set_variable", "VisualScriptVariableSet", nullptr, 0 },
	{ "data/get_variable", "VisualScriptVariableGet", nullptr, 0 },
	{ "data/engine_singleton", "VisualScriptEngineSingleton", nullptr, 0 },
	{ "data/scene_node", "VisualScriptSceneNode", nullptr, 0 },
	{ "data/scene_tree", "VisualScriptSceneTree", nullptr, 0 },
	{ "data/resource_path", "VisualScriptResourcePath", nullptr, 0 },
	{ "data/self", "VisualScriptSelf", nullptr, 0 },
	{ "data/comment", "VisualScriptComment", nullptr, 0 },
	{ "data/get_local_variable", "VisualScriptLocalVar", nullptr, 0 },
	{ "data/set_local_variable", "VisualScriptLocalVarSet", nullptr, 0 },
	{ "data/preload", "VisualScriptPreload", nullptr, 0 },
	{ "data/action", "VisualScriptInputAction", nullptr, 0 },
	{ "constants/constant", "VisualScriptConstant", nullptr, 0 },
	{ "constants/math_constant", "VisualScriptMathConstant", nullptr, 0 },
	{ "constants/class_constant", "VisualScriptClassConstant", nullptr, 0 },
	{ "constants/global_constant", "VisualScriptGlobalConstant", nullptr, 0 },
	{ "constants/basic_type_constant", "VisualScriptBasicTypeConstant", nullptr, 0 },
	{ "custom/custom_node", "VisualScriptCustomNode", nullptr, 0 },
	{ "custom/sub_call", "VisualScriptSubCall", nullptr, 0 },
	{ "index/get_index", "VisualScriptIndexGet", nullptr, 0 },
	{ "index/set_index", "VisualScriptIndexSet", nullptr, 0 },
	{ "functions/deconstruct", "VisualScriptDeconstruct", nullptr, 0 },
	{ "functions/call", "VisualScriptFunctionCall", nullptr, 0 },
	{ "functions/set", "VisualScriptPropertySet", nullptr, 0 },
	{ "functions/get", "VisualScriptPropertyGet", nullptr, 0 },
	{ "functions/emit_signal", "VisualScriptEmitSignal", nullptr, 0 },
	{ "functions/wait/wait_frame", "VisualScriptYield", "get_yield_mode", VisualScriptYield::YIELD_FRAME },
	{ "functions/wait/wait_fixed_frame", "VisualScriptYield", "get_yield_mode", VisualScriptYield::YIELD_FIXED_FRAME },
	{ "functions/wait/wait_time", "VisualScriptYield", "get_yield_mode", VisualScriptYield::YIELD_WAIT },
	{ "functions/yield", "VisualScriptYield", "get_yield_mode", VisualScriptYield::YIELD_RETURN_STATE },
	{ "functions/yield_signal", "VisualScriptYieldSignal", nullptr, 0 },
};

// The position is the operator's number in Variant, and the test expects get_operator to return
// it: "compare/equal" is 0, "math/add" is 6. An operator added in the middle of the enum has to be
// added at the same place here.
const char *const operator_paths[] = {
	"compare/equal", "compare/not_equal", "compare/less", "compare/less_equal", "compare/greater",
	"compare/greater_equal", "math/add", "math/subtract", "math/multiply", "math/divide", "math/negate",
	"math/positive", "math/remainder", "math/string_concat", "bitwise/shift_left", "bitwise/shift_right",
	"bitwise/bit_and", "bitwise/bit_or", "bitwise/bit_xor", "bitwise/bit_negate", "logic/and", "logic/or",
	"logic/xor", "logic/not", "logic/in"
};

// Indexed by function number in the same way: "sin" is 0, "isnan" 21, "rand" 29. A leaf is the
// last part of the path and may differ from the function's own name.
const char *const builtin_leaves[] = {
	"sin", "cos", "tan", "sinh", "cosh", "tanh", "asin", "acos", "atan", "atan2", "sqrt", "fmod", "fposmod",
	"floor", "ceil", "round", "abs", "sign", "pow", "log", "exp", "isnan", "isinf", "ease", "decimals",
	"stepify", "lerp", "dectime", "randomize", "rand", "randf", "random", "seed", "randseed", "deg2rad",
	"rad2deg", "linear2db", "db2linear", "max", "min", "clamp", "nearest_po2", "weakref", "funcref",
	"convert", "typeof", "type_exists", "char", "str", "print", "printerr", "printraw", "var2str",
	"str2var", "var2bytes", "bytes2var"
};

} // namespace

TEST_F(VisualScriptRegistryTest, FixedPathsCreateTheirClassesWithTheirPresets) {
	std::vector<PresetRow> rows(std::begin(preset_rows), std::end(preset_rows));
	// Checks the length of the table at compile time; a wrong order shows up in the get_operator
	// comparison instead.
	static_assert(sizeof(operator_paths) / sizeof(operator_paths[0]) == Variant::OP_MAX, "every operator");
	// These own the characters the rows point to, so they have to live as long as rows.
	std::vector<std::string> op_names, builtin_names;
	for (int i = 0; i < Variant::OP_MAX; i++)
		op_names.push_back(std::string("operators/") + operator_paths[i]);
	// A second loop on purpose: c_str() is taken once op_names has stopped growing. A push_back
	// can move the strings to new storage, which would leave pointers taken earlier dangling. The
	// built-in names are handled the same way.
	for (int i = 0; i < Variant::OP_MAX; i++)
		rows.push_back({ op_names[i].c_str(), "VisualScriptOperator", "get_operator", i });
	static_assert(sizeof(builtin_leaves) / sizeof(builtin_leaves[0]) == VisualScriptBuiltinFunc::FUNC_MAX, "every function");
	for (int i = 0; i < VisualScriptBuiltinFunc::FUNC_MAX; i++)
		builtin_names.push_back(std::string("functions/built_in/") + builtin_leaves[i]);
	for (int i = 0; i < VisualScriptBuiltinFunc::FUNC_MAX; i++)
		rows.push_back({ builtin_names[i].c_str(), "VisualScriptBuiltinFunc", "get_func", i });

	// One capture spans the whole loop, so a report from creating any of the nodes is noticed.
	ReportCapture capture;
	for (const PresetRow &row : rows) {
		SCOPED_TRACE(row.path);
		Ref<VisualScriptNode> node = create(row.path);
		ASSERT_TRUE(node.is_valid());
		EXPECT_EQ(text(node->get_type()), row.type);
		if (row.getter) {
			EXPECT_EQ(int64_t(node->call(row.getter)), row.value);
		}
	}
	// Has to come before the lookups below, since asking for the unregistered "randi" makes a
	// report of its own.
	EXPECT_TRUE(capture.empty()) << capture.reports[0].error;

	// The five leaves spelled apart from the function names.
	EXPECT_EQ(text(VisualScriptBuiltinFunc::get_func_name(VisualScriptBuiltinFunc::BuiltinFunc(29))), "randi");
	EXPECT_EQ(int64_t(create("functions/built_in/isnan")->call("get_func")), 21);
	// Function 29 is called "randi" but its path ends in "rand", so the function's name does not
	// work as a path.
	EXPECT_FALSE(VisualScriptLanguage::singleton->create_node_from_name("functions/built_in/randi").is_valid());
	// The core's own paths come in their places too.
	EXPECT_EQ(text(create("flow_control/sequence")->get_type()), "VisualScriptSequence");
	// Shares the "operators/" prefix with the table's paths but is a class of its own, not an
	// operator preset.
	EXPECT_EQ(text(create("operators/expression")->get_type()), "VisualScriptExpression");
}

TEST_F(VisualScriptRegistryTest, MethodPathsAreTheValueTypesMethodLists) {
	std::vector<std::string> expected;
	// Starts at 0 and so takes in the nil type, unlike the constructor test, which starts at 1.
	for (int t = 0; t < Variant::VARIANT_MAX; t++) {
		Variant::CallError ce;
		// Methods are listed by a value, not by a type, so a default value of each type is built
		// without arguments.
		Variant value = Variant::construct(Variant::Type(t), nullptr, 0, ce);
		List<MethodInfo> methods;
		value.get_method_list(&methods);
		for (const List<MethodInfo>::Element *E = methods.front(); E; E = E->next())
			expected.push_back("functions/by_type/" + text(Variant::get_type_name(Variant::Type(t))) + "/" + text(E->get().name));
	}
	// The registry lists its names in text order without repeats, so the expected list is brought
	// into the same form. A method name listed twice for a type counts as one path.
	std::sort(expected.begin(), expected.end());
	expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
	// Without a lower bound, two empty lists would compare as equal and the test would prove
	// nothing.
	ASSERT_GT(expected.size(), 300u);
	const std::vector<std::string> paths = with_prefix(registered_paths(), "functions/by_type/");
	EXPECT_EQ(paths, expected);

	// The path is taken apart into its presets: the third part names the basic type, the fourth
	// the function.
	Ref<VisualScriptFunctionCall> call = create("functions/by_type/Vector2/normalized");
	ASSERT_TRUE(call.is_valid());
	EXPECT_EQ(call->get_call_mode(), VisualScriptFunctionCall::CALL_MODE_BASIC_TYPE);
	EXPECT_EQ(call->get_basic_type(), Variant::VECTOR2);
	EXPECT_EQ(text(call->get_function()), "normalized");
}

TEST_F(VisualScriptRegistryTest, ConstructorPathsAreTheValueTypesConstructorLists) {
	std::vector<std::string> expected;
	std::vector<std::pair<std::string, int>> last_arg_counts;
	for (int t = 1; t < Variant::VARIANT_MAX; t++) {
		List<MethodInfo> constructors;
		Variant::get_constructor_list(Variant::Type(t), &constructors);
		for (const List<MethodInfo>::Element *E = constructors.front(); E; E = E->next()) {
			const List<PropertyInfo> &args = E->get().arguments;
			// Constructors without arguments get no path.
			if (args.empty())
				continue;
			std::string part;
			// A single argument is shown by its type, several by their names. Conversions to one
			// type would otherwise be hard to tell apart, while Vector2's two numbers read as "x,
			// y".
			if (args.size() == 1) {
				part = text(Variant::get_type_name(args.front()->get().type));
			} else {
				for (const List<PropertyInfo>::Element *A = args.front(); A; A = A->next())
					part += (A == args.front() ? "" : ", ") + text(A->get().name);
			}
			// The space after the closing bracket is part of the path. For Vector2 from two
			// numbers the result is "functions/constructors/Vector2 ( x, y) ", and a lookup
			// without the last space fails.
			expected.push_back("functions/constructors/" + text(Variant::get_type_name(Variant::Type(t))) + " ( " + part + ") ");
			last_arg_counts.push_back({ expected.back(), args.size() });
		}
	}
	std::vector<std::string> sorted = expected;
	std::sort(sorted.begin(), sorted.end());
	// Constructors of one type with the same argument names fall on the same path, so the list can
	// shrink here; the registry and the map hold one entry for each path.
	sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
	const std::vector<std::string> paths = with_prefix(registered_paths(), "functions/constructors/");
	EXPECT_EQ(paths, sorted);
	// constructor_map is keyed by the full path, so its size must equal the number of distinct
	// paths.
	EXPECT_EQ(size_t(constructor_map.size()), sorted.size());

	// Each node takes the last constructor listed under its path.
	for (const auto &row : last_arg_counts) {
		SCOPED_TRACE(row.first);
		Ref<VisualScriptConstructor> node = create(row.first);
		ASSERT_TRUE(node.is_valid());
		// The map entry is the reference here, since it holds whichever constructor was stored
		// last under a shared path.
		EXPECT_EQ(node->get_constructor_type(), constructor_map[String::utf8(row.first.c_str())].type);
		EXPECT_EQ(node->get_input_value_port_count(), constructor_map[String::utf8(row.first.c_str())].constructor.arguments.size());
	}
	// A worked case with fixed numbers, independent of the lists above: two named arguments give
	// two inputs and a Vector2 output.
	const std::string two = "functions/constructors/Vector2 ( x, y) ";
	ASSERT_TRUE(create(two).is_valid());
	EXPECT_EQ(create(two)->get_input_value_port_count(), 2);
	EXPECT_EQ(create(two)->get_output_value_port_info(0).type, Variant::VECTOR2);
	// Guards the trailing space on the registered paths themselves, not just on the ones built
	// here.
	for (const std::string &p : paths)
		EXPECT_EQ(p.substr(p.size() - 2), ") ");
}

TEST_F(VisualScriptRegistryTest, PathReadingFactoriesRefuseWithTheirReports) {
	struct Row {
		const char *path;
		// Chooses the factory: true for create_constructor_node, false for
		// create_basic_type_call_node.
		bool constructor;
		const char *report;
	};
	// The first path splits into three parts where four are needed. The second has four, but type
	// names are matched by case, so "Int" finds no type. The third lacks the trailing space and is
	// therefore no key in the map.
	const Row rows[] = {
		{ "functions/by_type/int", false, "Condition ' path.size()<4 ' is true. returned: Ref<VisualScriptNode>()" },
		{ "functions/by_type/Int/abs", false, "Condition ' type==Variant::VARIANT_MAX ' is true. returned: Ref<VisualScriptNode>()" },
		{ "functions/constructors/Vector2 ( x, y)", true, "Condition ' !constructor_map.has(p_name) ' is true. returned: Ref<VisualScriptNode>()" },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.path);
		// A new capture for each row, so the count of one belongs to that row.
		ReportCapture capture;
		Ref<VisualScriptNode> node = row.constructor ? create_constructor_node(row.path) : create_basic_type_call_node(row.path);
		EXPECT_TRUE(node.is_null());
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().error, row.report);
	}
	{
		// Neither the unregistered spelling nor a mistyped type reaches a factory.
		ReportCapture capture;
		EXPECT_TRUE(create("functions/constructors/Vector2 ( x, y)").is_null());
		EXPECT_TRUE(create("functions/by_type/Int/abs").is_null());
		// One report for each refused lookup, made by the registry before a factory is called.
		EXPECT_EQ(capture.count(), 2u);
	}

	const std::string path = "functions/constructors/Vector2 ( x, y) ";
	ASSERT_TRUE(create(path).is_valid());
	// Empties constructor_map but leaves the registered names in place. The same path that just
	// worked now gets as far as its factory and fails there.
	unregister_visual_script_nodes();
	EXPECT_EQ(constructor_map.size(), 0);
	ReportCapture capture;
	EXPECT_TRUE(create(path).is_null());
	ASSERT_EQ(capture.count(), 1u);
	// The text is the factory's own condition, which shows that the registry still found the path
	// and passed the call on.
	EXPECT_EQ(capture.last().error, "Condition ' !constructor_map.has(p_name) ' is true. returned: Ref<VisualScriptNode>()");
	// The registry itself stays until the language goes.
	EXPECT_FALSE(with_prefix(registered_paths(), "functions/constructors/").empty());
}

TEST_F(VisualScriptRegistryTest, RegistryIsInTextOrderAndRefusesDuplicates) {
	const std::vector<std::string> paths = registered_paths();
	List<String> names;
	VisualScriptLanguage::singleton->get_registered_node_names(&names);
	String previous;
	for (const List<String>::Element *E = names.front(); E; E = E->next()) {
		if (E != names.front()) {
			// Strictly less, so a name listed twice would fail as well as one out of order.
			EXPECT_TRUE(previous < E->get()) << text(previous) << " / " << text(E->get());
		}
		previous = E->get();
	}
	ReportCapture capture;
	register_visual_script_yield_nodes();
	// One refusal for each of the yield paths: three under "functions/wait/", then
	// "functions/yield" and "functions/yield_signal". They were registered in SetUp, so this
	// second round must change nothing.
	EXPECT_EQ(capture.count(), 5u);
	EXPECT_EQ(registered_paths(), paths);
	EXPECT_EQ(capture.last().error, "Condition ' register_funcs.has(p_name) ' is true.");
	// The first factory stays.
	EXPECT_EQ(int64_t(create("functions/yield")->call("get_yield_mode")), VisualScriptYield::YIELD_RETURN_STATE);
}

TEST_F(VisualScriptRegistryTest, EveryPathsNodeSavesAndLoadsUnchanged) {
	const std::vector<std::string> paths = registered_paths();
	Ref<VisualScript> vs = Ref<VisualScript>(memnew(VisualScript));
	// One function holds the whole set of nodes, unconnected, as the test is about their stored
	// properties and not about running them.
	vs->add_function("all");
	std::vector<Ref<VisualScriptNode>> nodes;
	for (size_t i = 0; i < paths.size(); i++) {
		Ref<VisualScriptNode> node = create(paths[i]);
		ASSERT_TRUE(node.is_valid()) << paths[i];
		// Loading has to make each node again from its class name, so the class must be known to
		// the class database and open to instancing.
		EXPECT_TRUE(ObjectTypeDB::type_exists(node->get_type())) << paths[i];
		EXPECT_TRUE(ObjectTypeDB::can_instance(node->get_type())) << paths[i];
		// The node's id is its index in paths, which is how its loaded counterpart is found again
		// below.
		vs->add_node("all", int(i), node);
		nodes.push_back(node);
	}
	ASSERT_EQ(ResourceSaver::save("res://registry.tres", vs), OK);
	// Loaded past the resource cache; the script already in memory would be compared with itself
	// otherwise.
	Ref<VisualScript> loaded = ResourceLoader::load("res://registry.tres", "", true);
	ASSERT_TRUE(loaded.is_valid());
	for (size_t i = 0; i < paths.size(); i++) {
		SCOPED_TRACE(paths[i]);
		Ref<VisualScriptNode> back = loaded->get_node("all", int(i));
		ASSERT_TRUE(back.is_valid());
		EXPECT_EQ(text(back->get_type()), text(nodes[i]->get_type()));
		List<PropertyInfo> props;
		nodes[i]->get_property_list(&props);
		for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
			// Properties without the storage flag are not written to the file, so they say nothing
			// about saving and loading.
			if (!(E->get().usage & PROPERTY_USAGE_STORAGE))
				continue;
			// Names come from the node that was saved, so a property lost in loading shows up as a
			// difference and is named in the message.
			EXPECT_EQ(stored_text(back->get(E->get().name)), stored_text(nodes[i]->get(E->get().name))) << text(E->get().name);
		}
	}
}
