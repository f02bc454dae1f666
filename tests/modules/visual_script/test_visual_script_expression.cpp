// The expression node of visual scripts: its tokenizer, parser and evaluator
// over one table of texts, the nesting and depth bounds, compiles shared with
// running instances, KXScript and Python as outside references, and
// expressions inside running graphs called from KXScript.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "modules/visual_script/register_types.h"
#include "modules/visual_script/visual_script_expression.h"
#include "modules/visual_script/visual_script_flow_control.h"
#include "modules/visual_script/visual_script_nodes.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/peer_process.h"
#include "tests/support/report_capture.h"
#include "tests/support/visual_script_test_nodes.h"
#include "tests/support/work_clock.h"

namespace {

// Wraps a freshly allocated object in a Ref at once, so the reference count owns it and callers
// never delete it.
template <class T>
Ref<T> make() {
	return Ref<T>(memnew(T));
}

typedef VisualScriptNodeInstance NI;

/* An expression node over inputs a, b, c, ... (as "input_count" names them). */
Ref<VisualScriptExpression> expression_node(const String &p_text, int p_inputs) {
	Ref<VisualScriptExpression> e = make<VisualScriptExpression>();
	e->set("input_count", p_inputs);
	e->set("expression", p_text);
	return e;
}

// What one step of an expression instance left behind. On a failing text, error and call_error are
// what the tests look at, and value carries no meaning.
struct Evaluation {
	Variant value;
	String error;
	Variant::CallError::Error call_error = Variant::CallError::CALL_OK;
};

// Runs the instance once and gathers all it reports. The pointers in the list refer to p_inputs,
// which is taken by value and so lives until the return. The caller keeps ownership of the
// instance and may step it again, as the test of edits does.
Evaluation evaluate_with(NI *p_instance, std::vector<Variant> p_inputs) {
	std::vector<const Variant *> in;
	for (const Variant &v : p_inputs)
		in.push_back(&v);
	Evaluation r;
	// The output port writes straight into the result, so nothing has to be copied after the step.
	Variant *out[1] = { &r.value };
	Variant::CallError ce;
	// The step returns 0 for failing expressions too. Failure shows in the error text and the call
	// error, not in the return value.
	EXPECT_EQ(p_instance->step(in.data(), out, NI::START_MODE_BEGIN_SEQUENCE, nullptr, ce, r.error), 0);
	r.call_error = ce.error;
	return r;
}

// Compiles and runs a text outside any graph. The number of inputs comes from the vector, so { 2,
// 3 } declares a and b with a = 2 and b = 3. The result is held by value and outlives the
// instance, which is deleted here.
Evaluation evaluate(const String &p_text, std::vector<Variant> p_inputs) {
	Ref<VisualScriptExpression> e = expression_node(p_text, int(p_inputs.size()));
	NI *inst = e->instance(nullptr);
	Evaluation r = evaluate_with(inst, p_inputs);
	memdelete(inst);
	return r;
}

Array arr(std::vector<Variant> p_values) {
	Array a;
	for (const Variant &v : p_values)
		a.push_back(v);
	return a;
}

std::string str(const Variant &p_value) {
	return String(p_value).utf8().get_data();
}

// Calls a method by name, as a script would. The call error is dropped, so a caller that expects a
// failure has to look at the captured reports instead.
Variant vs_call(Object *p_obj, const char *p_method, std::vector<Variant> p_args = {}) {
	std::vector<const Variant *> ptrs;
	for (const Variant &v : p_args)
		ptrs.push_back(&v);
	Variant::CallError ce;
	return p_obj->call(p_method, ptrs.data(), int(ptrs.size()), ce);
}

// One text with its inputs in the order a, b and its expected outcome. When error is not empty,
// value is only a filler and is not compared.
struct Row {
	const char *text;
	std::vector<Variant> inputs;
	Variant value;
	const char *error; // "" when the text evaluates
};

/* Texts that KXScript reads the same way, with the same values. */
std::vector<Row> shared_rows() {
	// Several rows pin precedence through their numbers: "1 << 4 | 3 & 1" is 16 | (3 & 1) = 17, "7
	// % 3 + 7 / 2" is 1 + 3 = 4 with integer division, and "not a == b" negates the comparison,
	// not a. A row here may take two inputs at most, because the KXScript test picks its parameter
	// list from a table with entries for 0, 1 and 2.
	return {
		{ "a * b + 1", { 2, 3 }, 7, "" },
		{ "a + b * 2", { 1, 3 }, 7, "" },
		{ "10 - 4 - 3", {}, 3, "" },
		{ "(1 + 2) * 3", {}, 9, "" },
		{ "-a * b", { 2, 3 }, -6, "" },
		{ "7 % 3 + 7 / 2", {}, 4, "" },
		{ "1.5 * 2", {}, 3.0, "" },
		{ "1 << 4 | 3 & 1", {}, 17, "" },
		{ "6 ^ 3", {}, 5, "" },
		{ "a < b and b <= 3", { 1, 3 }, true, "" },
		{ "not a and b", { false, true }, true, "" },
		{ "not a == b", { 1, 2 }, true, "" },
		{ "a or b && false", { true, true }, true, "" },
		{ "a != b || !a", { 1, 1 }, false, "" },
		{ "2 in [1, 2, 3]", {}, true, "" },
		{ "[a, b].size()", { 1, 2 }, 2, "" },
		{ "[a, b, 3][1]", { 1, 2 }, 2, "" },
		{ "{\"k\": a}[\"k\"]", { 5 }, 5, "" },
		{ "Vector2(a, b).x", { 1.5, 2 }, 1.5, "" },
		{ "Vector2(3, 4).length()", {}, 5.0, "" },
		{ "a.length() > 3 and b[1] == 2", { "hello", arr({ 1, 2 }) }, true, "" },
		{ "max(a, b)", { 3, 9 }, 9, "" },
		{ "sin(a)", { 0.0 }, 0.0, "" },
		{ "\"x\\ty\"", {}, "x\ty", "" },
		{ "true", {}, true, "" },
		{ "null", {}, Variant(), "" },
		{ "a[5]", { arr({ 1 }) }, Variant(), "Invalid index of type int for base of type Array." },
		{ "a + b", { 1, "s" }, Variant(), "Invalid operands to operator +: int and String." },
	};
}

/* The node's own behaviour: texts the other grammars read otherwise. */
std::vector<Row> own_rows() {
	// Some outcomes follow from where parsing stops. "1 2" gives 1 because what follows a finished
	// expression is ignored, and "x.y.z(1, 2,)" fails on x before its members matter. Trailing
	// commas are accepted in arrays and calls, and a repeated dictionary key keeps the last value.
	// "not - a == 0" with a = 0 reads as not ((-a) == 0), which is false.
	return {
		{ "1 2", {}, 1, "" },
		{ "x.y.z(1, 2,)", {}, Variant(), "Invalid input identifier 'x'. For script variables, use self (locals are for inputs)." },
		{ "Vector2(1, 2,).y", {}, 2.0, "" },
		{ "a.nope()", { 1 }, Variant(), "On call to 'nope':" },
		{ "a.nope", { Vector2() }, Variant(), "Invalid index 'nope' for base of type Vector2." },
		{ "[1, 2,]", {}, arr({ 1, 2 }), "" },
		{ "{}.size()", {}, 0, "" },
		{ "{1: 2, 1: 3}[1]", {}, 3, "" },
		{ "PI", {}, Math_PI, "" },
		{ "1e3", {}, 13, "" }, // an integer text: the integer conversion reads its digits
		{ "1e-1", {}, 0.1, "" },
		{ "2.", {}, 2.0, "" },
		{ "Vector2", {}, Variant(), "Expected '('" },
		{ "sin(1, 2)", {}, Variant(), "Builtin func 'sin' expects 1 arguments." },
		{ "randf(1)", {}, Variant(), "Builtin func 'randf' expects 0 arguments." },
		{ "sin(\"x\")", {}, Variant(), "Builtin Call Failed. " },
		{ "Vector2(\"x\", [])", {}, Variant(), "Invalid arguments to construct 'Vector2'." },
		{ "b", { 1 }, Variant(), "Invalid input identifier 'b'. For script variables, use self (locals are for inputs)." },
		{ "a = 1", { 1 }, Variant(), "Expected '='" },
		{ "a == 1", { 1 }, true, "" },
		{ "", {}, Variant(), "Expected expression." },
		{ "~1", {}, Variant(), "Expected expression." },
		{ "1 ~ 2", {}, Variant(), "Yet another parser bug...." },
		{ "a * not b", { 1, 1 }, Variant(), "Unexpected two consecutive operators." },
		{ "1 + 2 * not 3 == not 4", {}, Variant(), "Unexpected two consecutive operators." },
		{ "a and not b", { true, false }, true, "" },
		{ "not - a == 0", { 0 }, false, "" },
		{ "\"abc", {}, Variant(), "Unterminated String" },
		{ "\"a\\", {}, Variant(), "Unterminated String" },
		{ "\"\\u00e9\\u00C9\"", {}, String::chr(0xe9) + String::chr(0xc9), "" },
		{ "\"\\u12\"", {}, Variant(), "Malformed hex constant in string" },
		{ "\"\\u12", {}, Variant(), "Unterminated String" },
		{ "\"\\q\\\"\\\\\\b\\f\\r\\n\"", {}, String("q\"\\\b\f\r\n"), "" },
		{ "a # b", { 1 }, Variant(), "Unexpected character." },
		{ "(1", {}, Variant(), "Expected ')'" },
		{ "[1 2]", {}, Variant(), "Expected ',' or ']'" },
		{ "{1 2}", {}, Variant(), "Expected ':'" },
		{ "{1: 2 3}", {}, Variant(), "Expected ',' or '}'" },
		{ "Vector2(1 2)", {}, Variant(), "Expected ',' or ')'" },
		{ "a[1", { arr({ 1 }) }, Variant(), "Expected ']' at end of index." },
		{ "a.sin", { 1 }, Variant(), "Expected identifier after '.'" },
		{ "self", {}, Variant((Object *)nullptr), "" }, // no script instance: no owner
	};
}

void check_rows(const std::vector<Row> &p_rows) {
	for (const Row &row : p_rows) {
		SCOPED_TRACE(row.text);
		Evaluation got = evaluate(row.text, row.inputs);
		// The error text has to match in full, so rewording a message in the node means changing
		// its row too.
		EXPECT_EQ(str(got.error), row.error);
		if (row.error[0]) {
			// Operators, indexing and parsing set none of their own.
			EXPECT_NE(got.call_error, Variant::CallError::CALL_OK);
		} else {
			EXPECT_EQ(got.call_error, Variant::CallError::CALL_OK);
			// The type is compared separately, so that an integer 2 where a real 2.0 is expected
			// shows up as a type mismatch of its own.
			EXPECT_EQ(got.value.get_type(), row.value.get_type()) << str(got.value);
			EXPECT_EQ(got.value, row.value) << str(got.value);
		}
	}
}

// Gives each test an open project with the visual script types registered and an empty script on
// base type Node. The tests that build no graph still need the registration, since one of them
// creates its node by name.
class VisualScriptExpressionTest : public KXSceneTest {
protected:
	Ref<VisualScript> vs;

	void SetUp() override {
		open_scene_project();
		register_visual_script_types();
		register_test_visual_script_nodes();
		// The script is made only after both registrations, as it relies on the types they set up.
		vs = make<VisualScript>();
		vs->set_instance_base_type("Node");
	}
	void TearDown() override {
		// The reference is dropped before the types are unregistered; otherwise the script would
		// outlive the registration it depends on.
		vs = Ref<VisualScript>();
		unregister_visual_script_types();
		KXSceneTest::TearDown();
	}

	// Writes the source into the project, loads it as a resource and attaches it to a new node. It
	// returns null when the script does not load, so callers assert on the result, and they must
	// delete the node. Each call writes the same path, so a second call in one test replaces the
	// first source.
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

} // namespace

TEST_F(VisualScriptExpressionTest, ParseAndEvaluationTable) {
	check_rows(shared_rows());
	check_rows(own_rows());

	// A random value through the real table, in its range.
	Evaluation r = evaluate("randf()", {});
	// A random result has no fixed value to put in a table row, so only its type and its range,
	// both ends included, are checked.
	EXPECT_EQ(r.value.get_type(), Variant::REAL);
	EXPECT_GE(double(r.value), 0.0);
	EXPECT_LE(double(r.value), 1.0);

	// The internal consistency check of the stray "~" is reported.
	ReportCapture capture;
	evaluate("1 ~ 2", {});
	// The message quotes the source text of the failed condition, and "__null" is what NULL
	// expands to in GCC and Clang. Renaming the variable in that condition changes the expected
	// string.
	EXPECT_EQ(capture.last().error, "Condition ' next_op==-1 ' is true. returned: __null");
}

TEST_F(VisualScriptExpressionTest, KXScriptReadsTheSharedTextsAlike) {
	std::string source = "extends Node\n";
	const std::vector<Row> rows = shared_rows();
	const size_t count = rows.size();
	for (size_t i = 0; i < count; i++) {
		const char *params[] = { "", "a", "a, b" };
		// Turns each row into a numbered function whose parameters carry the names the node gives
		// its inputs. Row 0 becomes "func e0(a, b):" with the body "return a * b + 1". All rows
		// share one script, so a single text that KXScript cannot parse makes the whole load fail.
		source += "func e" + std::to_string(i) + "(" + params[rows[i].inputs.size()] + "):\n\treturn " + rows[i].text + "\n";
	}
	Node *peer = load_kx_node(source);
	ASSERT_NE(peer, nullptr);
	for (size_t i = 0; i < count; i++) {
		const Row &row = rows[i];
		SCOPED_TRACE(row.text);
		std::vector<Variant> args = row.inputs;
		// A new capture for each row keeps a report raised by one text from counting as the
		// failure of another.
		ReportCapture capture;
		Variant want = vs_call(peer, ("e" + std::to_string(i)).c_str(), args);
		Evaluation got = evaluate(row.text, row.inputs);
		// For failing rows only the fact of failure is compared, since the two languages word
		// their messages differently.
		if (row.error[0]) {
			// Both fail: a script error from KX, an evaluation error here.
			EXPECT_FALSE(capture.empty());
			EXPECT_NE(got.error, String());
		} else {
			EXPECT_EQ(got.value, want) << str(got.value) << " / " << str(want);
		}
	}
	memdelete(peer);
}

TEST_F(VisualScriptExpressionTest, PythonReadsTheArithmeticAndEscapesAlike) {
	// The Python spelling has its own column so that a row can differ between the two languages,
	// though the present rows are the same in both.
	struct PyRow {
		const char *text;
		const char *python;
	};
	// The mixed bit operators separate three precedence levels: 1 << 4 | 3 & 1 ^ 2 is 16 | ((3 &
	// 1) ^ 2) = 16 | 3 = 19.
	const PyRow rows[] = {
		{ "1 + 2 * 3", "1 + 2 * 3" },
		{ "10 - 4 - 3", "10 - 4 - 3" },
		{ "(1 + 2) * -3", "(1 + 2) * -3" },
		{ "2.5 * 4 - 0.5", "2.5 * 4 - 0.5" },
		{ "7 % 3", "7 % 3" },
		{ "1 << 4 | 3 & 1 ^ 2", "1 << 4 | 3 & 1 ^ 2" },
		{ "0.1 + 0.2", "0.1 + 0.2" },
		{ "1e-2 * 3", "1e-2 * 3" },
		{ "\"a\\tb\\u00e9\\\\\\\"\"", "\"a\\tb\\u00e9\\\\\\\"\"" },
	};
	std::string program = "import sys\n";
	// Each value takes exactly one output line. repr writes a float with enough digits to read
	// back as the same double, and unicode_escape turns a tab or an accented letter into ASCII, so
	// the string row prints as a\tb\xe9\\" whatever the terminal encoding.
	for (const PyRow &row : rows)
		program += "v = (" + std::string(row.python) + ")\nprint(repr(v) if isinstance(v, float) else str(v).encode('unicode_escape').decode())\n";
	std::string path = tmp.at("peer.py");
	FILE *f = fopen(path.c_str(), "w");
	ASSERT_NE(f, nullptr);
	fputs(program.c_str(), f);
	// Closing flushes the buffered program to disk, which has to happen before Python opens the
	// file.
	fclose(f);
	const PeerResult peer = run_peer({ "python3", path });
	ASSERT_EQ(peer.exit_code, 0) << peer.err;
	const std::vector<std::string> lines = peer.lines();
	// Results are matched to rows by position, so a missing or extra line would shift every later
	// comparison.
	ASSERT_EQ(lines.size(), sizeof(rows) / sizeof(rows[0]));
	for (size_t i = 0; i < lines.size(); i++) {
		SCOPED_TRACE(rows[i].text);
		Evaluation got = evaluate(rows[i].text, {});
		ASSERT_EQ(got.error, String());
		if (got.value.get_type() == Variant::REAL) {
			// Exact equality is intended: 0.1 + 0.2 must give 0.30000000000000004 here as well,
			// not merely something near 0.3.
			EXPECT_EQ(double(got.value), String(lines[i].c_str()).to_double());
		} else if (got.value.get_type() == Variant::STRING) {
			String s = got.value;
			std::string escaped;
			for (int k = 0; k < s.length(); k++) {
				CharType c = s[k];
				char hex[16];
				if (c == '\t')
					escaped += "\\t";
				else if (c == '\\')
					escaped += "\\\\";
				else if (c >= 0x80) {
					snprintf(hex, sizeof(hex), "\\x%02x", unsigned(c));
					escaped += hex;
				} else
					escaped += char(c);
			}
			EXPECT_EQ(escaped, lines[i]);
		} else {
			EXPECT_EQ(str(got.value), lines[i]);
		}
	}
}

TEST_F(VisualScriptExpressionTest, NestingDepthAndLengthBounds) {
	struct DepthRow {
		std::string text;
		bool compiles;
	};
	auto repeat = [](const char *p_part, int p_count) {
		std::string s;
		for (int i = 0; i < p_count; i++)
			s += p_part;
		return s;
	};
	const int N = MAX_NESTING_DEPTH;
	// Most pairs sit on both sides of the limit: N levels compile and N + 1 do not. Operator
	// chains, prefixes and member accesses count as depth just as brackets do. The array and
	// dictionary rows that compile use N - 1 levels.
	const DepthRow rows[] = {
		{ repeat("(", N) + "1" + repeat(")", N), true },
		{ repeat("(", N + 1) + "1" + repeat(")", N + 1), false },
		{ repeat("[", N - 1) + "1" + repeat("]", N - 1), true },
		{ repeat("[", N + 1) + "1" + repeat("]", N + 1), false },
		{ repeat("{1:", N - 1) + "1" + repeat("}", N - 1), true },
		{ "1" + repeat("+1", N), true }, // a chain as deep as it is long
		{ "1" + repeat("+1", N + 1), false },
		{ repeat("-", N) + "1", true },
		{ repeat("-", N + 1) + "1", false },
		{ "a" + repeat(".x", N), true },
		{ "a" + repeat(".x", N + 1), false },
	};
	for (const DepthRow &row : rows) {
		// Only the start of the text goes into the trace, as the whole would flood a failure
		// message.
		SCOPED_TRACE(row.text.substr(0, 16));
		// One input is declared so that the rows starting with "a" resolve. They are only compiled
		// here, so ".x" never has to exist on a value.
		Ref<VisualScriptExpression> e = expression_node(row.text.c_str(), 1);
		// The compile function returns true on failure, hence the negation.
		EXPECT_EQ(e->_compile_expression(), !row.compiles);
		if (!row.compiles) {
			EXPECT_EQ(e->get_program()->error_text, "Expression too deep.");
		}
	}
	// Evaluation has to cope with the deepest accepted tree as well: 1 followed by N additions of
	// 1 gives N + 1.
	EXPECT_EQ(evaluate(("1" + repeat("+1", N)).c_str(), {}).value, Variant(N + 1));

	// Megabyte texts neither overflow the stack nor stall: chains, runs of
	// brackets, runs of prefixes, and wide arrays that do compile.
	const int BIG = 1 << 20;
	// Each count is divided by the length of the repeated part, which keeps most texts close to
	// 1048576 characters. The last one repeats six characters 174762 times and is wide but
	// shallow, so it is the one that must compile.
	const std::string big_rows[] = {
		"1" + repeat("+1", BIG / 2),
		"1" + repeat("*2+3", BIG / 4),
		repeat("(", BIG),
		repeat("[", BIG),
		repeat("-", BIG) + "1",
		repeat("not ", BIG / 4) + "1",
		"[" + repeat("1*2+3,", BIG / 6) + "]",
	};
	for (size_t i = 0; i < sizeof(big_rows) / sizeof(big_rows[0]); i++) {
		SCOPED_TRACE(i);
		// The clock starts before the node is created, so the time spent setting the text counts
		// towards the limit too.
		const WorkClock work;
		Ref<VisualScriptExpression> e = expression_node(big_rows[i].c_str(), 0);
		bool failed = e->_compile_expression();
		EXPECT_LT(work.seconds(), 10.0);
		EXPECT_EQ(failed, i != 6);
		if (i == 6) {
			Evaluation r = evaluate(big_rows[i].c_str(), {});
			// The comma after the last element adds no empty one, so the array has exactly as many
			// elements as there were repeats.
			EXPECT_EQ(Array(r.value).size(), BIG / 6);
		}
	}
}

TEST_F(VisualScriptExpressionTest, PropertiesPortsAndInstancesKeepTheirCompile) {
	Ref<VisualScriptExpression> e = VisualScriptLanguage::singleton->create_node_from_name("operators/expression");
	ASSERT_TRUE(e.is_valid());
	EXPECT_EQ(e->get_caption(), "Expression");
	EXPECT_EQ(e->get_category(), "operators");
	// The output type is set before any inputs are added, and the new ports are then expected to
	// be INT like it.
	e->set("out_type", int(Variant::INT));
	e->set("input_count", 2);
	EXPECT_EQ(e->get_input_value_port_info(1).name, "b");
	EXPECT_EQ(e->get_input_value_port_info(1).type, Variant::INT);
	e->set("input/1/type", int(Variant::STRING));
	// The added port is expected to be STRING, like the port before it, although the output type
	// is still INT.
	e->set("input_count", 3);
	EXPECT_EQ(e->get_input_value_port_info(2).name, "c");
	EXPECT_EQ(e->get_input_value_port_info(2).type, Variant::STRING);
	EXPECT_EQ(e->get_output_value_port_info(0).name, "result");
	EXPECT_EQ(e->get_output_sequence_port_count(), 0);
	e->set("sequenced", true);
	EXPECT_EQ(e->get_output_sequence_port_count(), 1);
	EXPECT_TRUE(e->has_input_sequence_port());

	ReportCapture capture;
	// A count above the maximum or below zero is refused, and the three existing ports stay as
	// they are.
	e->set("input_count", VisualScriptExpression::MAX_INPUTS + 1);
	EXPECT_EQ(e->get_input_value_port_count(), 3);
	e->set("input_count", -1);
	EXPECT_EQ(e->get_input_value_port_count(), 3);
	// Drops what the two refused counts reported, so that the next check sees only the message
	// about the index. With three inputs, index 3 is the first one out of range.
	capture.clear();
	e->get("input/3/name");
	EXPECT_EQ(capture.last().error, "Index idx out of size (inputs.size()).");

	List<PropertyInfo> props;
	e->get_property_list(&props);
	std::vector<std::string> names;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next())
		names.push_back(String(E->get().name).utf8().get_data());
	const std::vector<std::string> head = { "expression", "out_type", "input_count", "sequenced", "input/0/type", "input/0/name" };
	ASSERT_GE(names.size(), head.size());
	// The class's own properties come after those of its parents.
	auto at = std::find(names.begin(), names.end(), "expression");
	ASSERT_NE(at, names.end());
	EXPECT_EQ(std::vector<std::string>(at, at + head.size()), head);

	// An edit leaves running instances on the compile they were made with.
	e->set("input_count", 1);
	e->set("expression", "a + 1");
	NI *old_instance = e->instance(nullptr);
	e->set("expression", "a +");
	// Creating an instance from a text that does not parse still succeeds. The parse error comes
	// out when the instance is stepped.
	NI *broken = e->instance(nullptr);
	e->set("expression", "a + 2");
	NI *new_instance = e->instance(nullptr);
	EXPECT_EQ(evaluate_with(old_instance, { 1 }).value, Variant(2));
	EXPECT_EQ(str(evaluate_with(broken, { 1 }).error), "Expected expression.");
	EXPECT_EQ(evaluate_with(new_instance, { 1 }).value, Variant(3));
	memdelete(new_instance);
	memdelete(broken);
	// Edits once more after the other two instances are gone: the old one must still compute 1 + 1
	// = 2, so its compile may depend neither on the node's current text nor on the other
	// instances.
	e->set("expression", "a * 10");
	EXPECT_EQ(evaluate_with(old_instance, { 1 }).value, Variant(2));
	memdelete(old_instance);
}

/* ---------------------------------------------------------------- end to end */

namespace {

// Adds expression nodes and nodes created by name to the graph builder. Both helpers return the id
// from add, which is what the seq and data connections take.
struct ExprGraph : TestVSGraph<ExprGraph> {
	using TestVSGraph::TestVSGraph;
	int expr(const char *p_text, int p_inputs, bool p_sequenced = false) {
		Ref<VisualScriptExpression> e = expression_node(p_text, p_inputs);
		e->set("sequenced", p_sequenced);
		return add(e);
	}
	int node(const char *p_path, std::vector<Variant> p_defaults = {}) {
		return add(VisualScriptLanguage::singleton->create_node_from_name(p_path), p_defaults);
	}
};

} // namespace

TEST_F(VisualScriptExpressionTest, ExpressionsInGraphsCalledFromKX) {
	{
		// A function that adds two inputs.
		ExprGraph g(vs, "add", { "a", "b" });
		// The sum has no sequence connection. It is worked out when the return node needs its
		// input, which is how every expression in these graphs runs except the one made with
		// p_sequenced.
		int sum = g.expr("a + b", 2);
		int ret = g.node("flow_control/return_with_value");
		g.seq(g.entry, 0, ret).data(g.entry, 0, sum, 0).data(g.entry, 1, sum, 1).data(sum, 0, ret, 0);
	}
	{
		// A counting loop: while i < n: i = i + 1; then return i * 10.
		vs->add_variable("i", 0);
		// The limit n reaches the condition as a, since an expression names its inputs by
		// position, while i is a script variable and is read through self. It belongs to the owner
		// and keeps its value after the call.
		ExprGraph g(vs, "count", { "n" });
		int loop = g.node("flow_control/while");
		int cond = g.expr("self.i < a", 1);
		int next = g.expr("self.i + 1", 0);
		int set = g.add(make<TestVSSetMember>(), { "i" });
		int result = g.expr("self.i * 10", 0);
		int ret = g.node("flow_control/return_with_value");
		// Sequence port 0 of the loop leads to its body and port 1 to what follows once the
		// condition is false.
		g.seq(g.entry, 0, loop).seq(loop, 0, set).seq(loop, 1, ret);
		// The condition and the next value are read again on each round. For n = 5, i climbs from
		// 0 to 5, the condition 5 < 5 ends the loop, and the result is 5 * 10 = 50.
		g.data(g.entry, 0, cond, 0).data(cond, 0, loop, 0).data(next, 0, set, 1).data(result, 0, ret, 0);
	}
	{
		// The owner itself through self.
		ExprGraph g(vs, "me");
		// With a script instance, self is the owning node. The same text in the table runs without
		// an instance and gives a null object.
		int me = g.expr("self", 0);
		int ret = g.node("flow_control/return_with_value");
		g.seq(g.entry, 0, ret).data(me, 0, ret, 0);
	}
	// Kept outside the block because the id is compared with the error report at the end.
	int failing = -1;
	{
		ExprGraph g(vs, "broken", { "a" });
		// The node is sequenced because nothing reads its output, so only a place in the sequence
		// makes it run.
		failing = g.expr("a[10]", 1, true);
		g.seq(g.entry, 0, failing).data(g.entry, 0, failing, 0);
	}
	ASSERT_EQ(ResourceSaver::save("res://expr.tres", vs), OK);
	// The last argument bypasses the resource cache, so the graphs that run below are read back
	// from the saved file and are not the objects built above.
	Ref<VisualScript> loaded = ResourceLoader::load("res://expr.tres", "", true);
	ASSERT_TRUE(loaded.is_valid());
	Node *owner = memnew(Node);
	owner->set_script(loaded.get_ref_ptr());

	Node *peer = load_kx_node("extends Node\nfunc run(o):\n\treturn o.add(40, 2) + o.count(5)\n");
	ASSERT_NE(peer, nullptr);
	// add(40, 2) gives 42 and count(5) gives 50, which makes 92.
	EXPECT_EQ(vs_call(peer, "run", { Variant(owner) }), Variant(92));
	EXPECT_EQ(owner->get("i"), Variant(5));
	// The same graph called with strings joins them, because the operator is chosen from the
	// values at run time.
	EXPECT_EQ(vs_call(owner, "add", { String("a"), String("b") }), Variant("ab"));
	Object *me = vs_call(owner, "me");
	EXPECT_EQ(me, owner);

	ReportCapture capture;
	vs_call(owner, "broken", { arr({ 1 }) });
	bool found = false;
	// Only script errors are examined; reports of other kinds may be captured alongside them.
	for (const Report &r : capture.reports) {
		if (r.type != ERR_HANDLER_SCRIPT)
			continue;
		found = true;
		EXPECT_EQ(r.error, "Invalid index of type int for base of type Array.");
		EXPECT_EQ(r.function, "broken");
		// A visual script has no text lines, so the report carries the id of the failing node in
		// the line field.
		EXPECT_EQ(r.line, failing);
		EXPECT_EQ(r.file, "res://expr.tres");
	}
	// Without this check the loop would pass even if no script error had been reported.
	EXPECT_TRUE(found);
	// Nodes are not reference counted, so the test frees both itself. The pointer me is the owner
	// again and must not be freed a second time.
	memdelete(peer);
	memdelete(owner);
}
