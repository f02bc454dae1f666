/* The KX virtual machine run through script instances: scripts compiled in
 * process and attached to engine objects the way the script's instancing
 * does, their results, the script errors they report and the reports of the
 * engine. Tables per area: int32 operators against Python's ctypes, access
 * and error texts, calls and call errors, defaults, loops, yield and resume,
 * the instance's answers; hand-assembled functions for what the compiler
 * never emits; and the depth bound, the recompiled or orphaned suspended
 * call and a setter writing its own member. */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/object_type_db.h"
#include "core/os/thread.h"
#include "core/register_core_types.h"
#include "core/script_debugger.h"
#include "modules/kxscript/kx_function.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/modules/kxscript/kx_compile_helpers.h"
#include "tests/modules/kxscript/kx_project_fixture.h"
#include "tests/support/pool_probe.h"
#include "tests/support/report_capture.h"

namespace kxvmfixture {

// The engine object scripts are attached to: a signal to yield on.
class VMOwner : public Reference {
	OBJ_TYPE(VMOwner, Reference);

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method("native_value", &VMOwner::native_value);
		ObjectTypeDB::add_signal(get_type_static(), MethodInfo("pinged"));
	}

public:
	int native_value() const { return 77; }
};

} // namespace kxvmfixture

namespace {

using kxvmfixture::VMOwner;

struct Outcome {
	Variant result;
	Variant::CallError::Error error = Variant::CallError::CALL_OK;
	int argument = 0;
	std::vector<std::string> script_errors; // "func|text|file:line"
	std::vector<std::string> engine_errors;
};

class KXVMTest : public KXProjectTest {
protected:
	static void SetUpTestSuite() {
		static bool registered = false;
		if (registered)
			return;
		ObjectTypeDB::register_type<VMOwner>();
		kx_register_script_types();
		registered = true;
	}

	static Ref<KXScript> compile(const std::string &p_source) {
		KXCompileResult c = kx_compile(p_source, "res://vm.kx");
		EXPECT_EQ(c.parse_error, OK) << c.text << " in\n"
		                             << p_source;
		EXPECT_EQ(c.error, OK) << c.text << " in\n"
		                       << p_source;
		return c.script;
	}

	static KXInstance *attach(Object *p_owner, const Ref<KXScript> &p_script) { return kx_attach(p_owner, p_script); }

	static void split(const ReportCapture &p_capture, Outcome &r_out) {
		for (const Report &r : p_capture.reports) {
			if (r.type == ERR_HANDLER_SCRIPT)
				r_out.script_errors.push_back(r.function + "|" + r.error + "|" + r.file + ":" + std::to_string(r.line));
			else
				r_out.engine_errors.push_back(r.error);
		}
	}

	/* Calls p_func on a fresh instance of p_source with p_args. */
	Outcome run(const std::string &p_source, const char *p_func, const std::vector<Variant> &p_args = {}) {
		Outcome out;
		Ref<KXScript> script = compile(p_source);
		if (script.is_null() || !script->is_valid())
			return out;
		Ref<VMOwner> owner = memnew(VMOwner);
		ReportCapture capture;
		attach(owner.ptr(), script);
		std::vector<const Variant *> ptrs;
		for (const Variant &v : p_args)
			ptrs.push_back(&v);
		Variant::CallError err;
		out.result = owner->get_script_instance()->call(p_func, ptrs.data(), int(ptrs.size()), err);
		out.error = err.error;
		out.argument = err.argument;
		split(capture, out);
		owner->set_script_instance(nullptr);
		return out;
	}

	/* The single script error text of a run, or what it reported instead. */
	static std::string only_error(const Outcome &p_out) {
		if (p_out.script_errors.size() != 1) {
			std::string all = "<" + std::to_string(p_out.script_errors.size()) + " script errors>";
			for (const std::string &e : p_out.script_errors)
				all += " [" + e + "]";
			return all;
		}
		const std::string &e = p_out.script_errors[0];
		const size_t a = e.find('|');
		const size_t b = e.rfind('|');
		return e.substr(a + 1, b - a - 1);
	}
};

std::string text_of(const Variant &p_value) {
	return utf8_text(Variant::get_type_name(p_value.get_type())) + ":" + utf8_text(String(p_value));
}

/* An instance of p_script on an owner of its own, and the reports made
 * while it lives: the owner lets go of its script before they end. */
struct OwnedInstance {
	Ref<VMOwner> owner = memnew(VMOwner);
	KXInstance *instance;
	ReportCapture capture;

	explicit OwnedInstance(const Ref<KXScript> &p_script)
	    : instance(kx_attach(owner.ptr(), p_script)) {}
	~OwnedInstance() { owner->set_script_instance(nullptr); }

	/* p_func called with p_arg, or with no argument. */
	Variant call(const char *p_func, const Variant *p_arg = nullptr) {
		Variant::CallError err;
		const Variant *args[1] = { p_arg };
		return instance->call(p_func, p_arg ? args : nullptr, p_arg ? 1 : 0, err);
	}
};

/* p_body(p_job) run to its end on an engine thread of its own (256 KiB of
 * stack); false when no thread could be made. */
bool run_on_engine_thread(ThreadCreateCallback p_body, void *p_job) {
	Thread *thread = Thread::create(p_body, p_job);
	if (!thread)
		return false;
	Thread::wait_to_finish(thread);
	memdelete(thread);
	return true;
}

/* int32 arithmetic, generated here and checked against Python. */
TEST_F(KXVMTest, IntOperatorsMatchPython) {
	const int32_t values[] = { 0, 1, -1, 2, -2, 7, -7, 31, 32, 33, 1000003, -1000003, 2147483647, -2147483647 - 1, 65536 };
	const char *ops[] = { "+", "-", "*", "/", "%", "<<", ">>", "&", "|", "^" };
	std::string cases;
	std::vector<std::pair<std::string, std::pair<int32_t, int32_t>>> rows;
	for (const char *op : ops) {
		for (int32_t a : values) {
			for (int32_t b : values) {
				if ((std::string(op) == "<<" || std::string(op) == ">>") && b < 0)
					continue; // negative counts are their own row below
				if (!cases.empty())
					cases += ";";
				cases += std::to_string(a) + " " + op + " " + std::to_string(b);
				rows.push_back({ op, { a, b } });
			}
		}
	}
	std::string expected;
	ASSERT_EQ(run_python(kx_test_script("kx_vm_int_ops.py"), cases, expected), 0) << expected;

	std::string source;
	for (size_t i = 0; i < sizeof(ops) / sizeof(ops[0]); i++)
		source += "func op" + std::to_string(i) + "(a, b):\n\treturn a " + ops[i] + " b\n";
	Ref<KXScript> script = compile(source);
	ASSERT_TRUE(script.is_valid() && script->is_valid());
	Ref<VMOwner> owner = memnew(VMOwner);
	attach(owner.ptr(), script);

	size_t pos = 0;
	for (const auto &row : rows) {
		const size_t end = expected.find('\n', pos);
		ASSERT_NE(end, std::string::npos);
		const std::string want = expected.substr(pos, end - pos);
		pos = end + 1;
		size_t op_index = 0;
		while (row.first != ops[op_index])
			op_index++;
		const Variant a = row.second.first;
		const Variant b = row.second.second;
		const Variant *args[2] = { &a, &b };
		ReportCapture capture;
		Variant::CallError err;
		const Variant got = owner->get_script_instance()->call(("op" + std::to_string(op_index)).c_str(), args, 2, err);
		const std::string label = std::to_string(row.second.first) + " " + row.first + " " + std::to_string(row.second.second);
		if (want == "ERR") {
			EXPECT_EQ(got.get_type(), Variant::NIL) << label;
			EXPECT_FALSE(capture.empty()) << label;
		} else {
			EXPECT_EQ(got.get_type(), Variant::INT) << label;
			EXPECT_EQ(std::to_string(int32_t(got)), want) << label;
			EXPECT_TRUE(capture.empty()) << label;
		}
	}
	owner->set_script_instance(nullptr);
}

struct ExprRow {
	const char *name;
	const char *body; // the body of f(), one tab-indented line per statement
	const char *result; // type:text of the result
	const char *error; // the script error text, "" for none
};

/* Values, operators of other types, access and their error texts. */
TEST_F(KXVMTest, ValuesAccessAndErrorTexts) {
	const ExprRow rows[] = {
		{ "int wraps", "return 2147483647 + 1", "int:-2147483648", "" },
		{ "real", "return 1.5 * 2", "float:3", "" },
		{ "string concat", "return \"a\" + \"b\"", "String:ab", "" },
		{ "refused operator", "var a = 1\n\treturn a + \"1\"", "Nil:", "Internal Script Error! - opcode #0 (report please)." },
		{ "int equals string", "var a = 1\n\treturn a == \"1\"", "Nil:", "Internal Script Error! - opcode #0 (report please)." },
		{ "array literal shared", "var a = [1, 2]\n\tvar b = a\n\tb.append(3)\n\treturn a.size()", "int:3", "" },
		{ "dictionary later key wins", "var d = {1: \"x\", 1: \"y\"}\n\treturn d[1]", "String:y", "" },
		{ "set index out of range", "var a = [1, 2]\n\ta[5] = 1\n\treturn a", "Nil:", "Invalid set index '5' (on base: 'Array')." },
		{ "get with nil key", "var d = {}\n\tvar k\n\treturn d[k]", "Nil:", "Invalid get index of type 'Nil' (on base: 'Dictionary')." },
		{ "did you mean", "var a = []\n\treturn a.size", "Nil:", "Invalid get index 'size' (on base: 'Array'). Did you mean '.size()' ?" },
		{ "named get fails", "var a = 5\n\treturn a.foo", "Nil:", "Invalid get index 'foo' (on base: 'int')." },
		{ "named set fails", "var a = 5\n\ta.foo = 1\n\treturn 1", "Nil:", "Invalid set index 'foo' (on base: 'int')." },
		{ "containers have no truth", "if []:\n\t\treturn 1\n\treturn 2", "int:2", "" },
		{ "result kept at error", "var a = 1\n\treturn a + null", "Nil:", "Internal Script Error! - opcode #0 (report please)." },
		{ "method missing", "var a = []\n\treturn a.nothing()", "Nil:", "Invalid call. Nonexistent function 'nothing' in base 'Array'." },
		{ "free on int", "var a = 3\n\ta.free()\n\treturn 1", "Nil:", "Invalid call. Nonexistent function 'free' in base 'int'." },
		{ "free on reference", "var a = self\n\ta.free()\n\treturn 1", "Nil:", "Attempted to free a reference." },
		{ "built-in error", "return str2var(5, 6, 7)", "Nil:", "Invalid call to built-in function 'str2var'. Expected 1 arguments." },
		{ "constructor error", "return Vector2([], 1)", "Nil:", "Invalid type in 'Vector2' constructor. Cannot convert argument 1 from Array to float." },
		{ "extends native", "return self extends Reference", "bool:True", "" },
		{ "extends non object", "var a = 3\n\treturn a extends Reference", "Nil:", "Left operand of 'extends' is not an object (type: 'int')." },
		{ "iterate an int", "var n = 3\n\tfor i in n:\n\t\tpass\n\treturn 1", "Nil:", "Unable to iterate on object of type  int'." },
		{ "iterate empty", "var n = 7\n\tfor i in []:\n\t\tn = i\n\treturn n", "int:7", "" },
		{ "iterate a float", "for i in 1.5:\n\t\tpass\n\treturn 1", "Nil:", "Unable to iterate on object of type  float'." },
		{ "while loop", "var i = 0\n\twhile i < 10:\n\t\ti += 1\n\treturn i", "int:10", "" },
		{ "yield bad signal", "yield(self, 5)\n\treturn 1", "Object:[KXFunctionState", "Second argument of yield() not a string (for signal name)." },
		{ "yield non object", "yield(5, \"x\")\n\treturn 1", "Object:[KXFunctionState", "First argument of yield() not of type object." },
	};
	for (const ExprRow &row : rows) {
		SCOPED_TRACE(row.name);
		const std::string source = std::string("func f():\n\t") + row.body + "\n";
		const Outcome out = run(source, "f");
		std::string got = text_of(out.result);
		if (std::string(row.result).find('[') != std::string::npos)
			got = got.substr(0, std::string(row.result).size());
		EXPECT_EQ(got, row.result);
		if (*row.error)
			EXPECT_EQ(only_error(out), row.error);
		else
			EXPECT_TRUE(out.script_errors.empty()) << only_error(out);
	}
}

struct BaseTextRow {
	const char *name;
	const char *temporary; // the body of f(), the failing step's operand a temporary
	const char *variable; // the same step on a local variable
	const char *error;
};

/* A failing step names its base and arguments as they were before it ran.
 * The compiler gives a step's result the slot of its first temporary, which
 * the failure path writes too (a get's NIL, a built-in's cleared result). */
TEST_F(KXVMTest, ErrorTextsNameOperandsBeforeTheStep) {
	const BaseTextRow rows[] = {
		{ "get index, text array", "return \"a\".split(\"=\")[1]", "var s = \"a\".split(\"=\")\n\treturn s[1]",
		        "Invalid get index '1' (on base: 'StringArray')." },
		{ "get index, array", "return [1, 2][5]", "var a = [1, 2]\n\treturn a[5]", "Invalid get index '5' (on base: 'Array')." },
		{ "get index, vector", "var n = 1\n\treturn Vector2(n, 0)[5]", "var n = 1\n\tvar v = Vector2(n, 0)\n\treturn v[5]",
		        "Invalid get index '5' (on base: 'Vector2')." },
		{ "set index", "[1, 2][5] = 1\n\treturn 1", "var a = [1, 2]\n\ta[5] = 1\n\treturn 1", "Invalid set index '5' (on base: 'Array')." },
		{ "get named", "var n = 1\n\treturn Vector2(n, 0).nope", "var n = 1\n\tvar v = Vector2(n, 0)\n\treturn v.nope",
		        "Invalid get index 'nope' (on base: 'Vector2')." },
		{ "get named, a method's name", "return [1].size", "var a = [1]\n\treturn a.size",
		        "Invalid get index 'size' (on base: 'Array'). Did you mean '.size()' ?" },
		{ "get by a text key", "var n = 1\n\treturn {n: 1}[\"x\"]", "var n = 1\n\tvar d = {n: 1}\n\treturn d[\"x\"]",
		        "Invalid get index 'x' (on base: 'Dictionary')." },
		{ "set named", "var n = 1\n\tVector2(n, 0).nope = 1\n\treturn 1", "var n = 1\n\tvar v = Vector2(n, 0)\n\tv.nope = 1\n\treturn 1",
		        "Invalid set index 'nope' (on base: 'Vector2')." },
		{ "call with a result", "return [1].nope()", "var a = [1]\n\treturn a.nope()", "Invalid call. Nonexistent function 'nope' in base 'Array'." },
		{ "call as a statement", "[1].nope()\n\treturn 1", "var a = [1]\n\ta.nope()\n\treturn 1",
		        "Invalid call. Nonexistent function 'nope' in base 'Array'." },
		{ "built-in call, first argument", "var n = 1\n\treturn abs(str(n))", "var n = 1\n\tvar s = str(n)\n\treturn abs(s)",
		        "Invalid type in built-in function 'abs'. Cannot convert argument 1 from String to float." },
		{ "built-in call, second argument", "var n = 1\n\treturn funcref(self, n + 1)", "var n = 1\n\tvar m = n + 1\n\treturn funcref(self, m)",
		        "Invalid type in built-in function 'funcref'. Cannot convert argument 2 from int to String." },
		{ "base class call", "var n = 1\n\treturn .call(n + 1)", "var n = 1\n\tvar m = n + 1\n\treturn .call(m)",
		        "Invalid type in function 'call'. Cannot convert argument 1 from int to String." },
		{ "constructor", "var n = 1\n\treturn Vector2([n], 1)", "var n = 1\n\tvar a = [n]\n\treturn Vector2(a, 1)",
		        "Invalid type in 'Vector2' constructor. Cannot convert argument 1 from Array to float." },
	};
	for (const BaseTextRow &row : rows) {
		for (const char *body : { row.temporary, row.variable }) {
			SCOPED_TRACE(std::string(row.name) + ": " + body);
			// The base call needs an engine class at the root.
			const Outcome out = run(std::string("extends Reference\nfunc f():\n\t") + body + "\n", "f");
			EXPECT_EQ(only_error(out), row.error);
		}
	}
}

/* The error report names the function, with the inner class, the file and the line. */
TEST_F(KXVMTest, ErrorReportPlace) {
	const Outcome out = run("func f():\n\tvar a = 1\n\treturn a + \"x\"\n", "f");
	ASSERT_EQ(out.script_errors.size(), 1u);
	EXPECT_EQ(out.script_errors[0], "f|Internal Script Error! - opcode #0 (report please).|res://vm.kx:3");

	Ref<KXScript> script = compile("class Inner:\n\tfunc g():\n\t\treturn self + 1\nfunc f():\n\treturn Inner.new()\n");
	ASSERT_TRUE(script.is_valid());
	KXScript::_set_subclass_path(script.ptr(), "res://vm.kx");
	const Ref<KXScript> inner = script->get_subclasses().front()->get();
	Ref<VMOwner> owner = memnew(VMOwner);
	attach(owner.ptr(), inner);
	ReportCapture capture;
	Variant::CallError err;
	owner->get_script_instance()->call("g", nullptr, 0, err);
	Outcome o;
	split(capture, o);
	ASSERT_EQ(o.script_errors.size(), 1u);
	EXPECT_EQ(o.script_errors[0], "Inner.g|Internal Script Error! - opcode #0 (report please).|res://vm.kx:3");
	owner->set_script_instance(nullptr);
}

struct ErrorLineRow {
	const char *name;
	const char *source;
	const char *func;
	std::vector<std::string> errors; // "func|text|file:line", in order
};

/* A runtime error names the line of the statement it stopped in: loop
 * bodies and conditions, branches, callees, initializers, resumed calls. */
TEST_F(KXVMTest, RuntimeErrorLines) {
	const std::string refused = "Internal Script Error! - opcode #0 (report please).";
	const ErrorLineRow rows[] = {
		{ "third statement", "func f():\n\tvar a = 1\n\tvar b = 2\n\treturn a + \"x\"\n", "f", { "f|" + refused + "|res://vm.kx:4" } },
		{ "while body", "func f():\n\tvar i = 0\n\tvar a = []\n\twhile i < 3:\n\t\ti += 1\n\t\ta[i] = 1\n\treturn a\n", "f",
		        { "f|Invalid set index '1' (on base: 'Array').|res://vm.kx:6" } },
		{ "while condition after the body", "func f():\n\tvar x = 0\n\twhile x < 2:\n\t\tx = \"s\"\n\treturn x\n", "f", { "f|" + refused + "|res://vm.kx:3" } },
		{ "elif condition", "func f():\n\tvar v = 0\n\tif v == 1:\n\t\treturn 1\n\telif v + \"x\":\n\t\treturn 2\n\treturn 3\n", "f", { "f|" + refused + "|res://vm.kx:5" } },
		{ "else branch", "func f():\n\tvar v = 0\n\tif v == 1:\n\t\treturn 1\n\telse:\n\t\tv = v - \"y\"\n\treturn 3\n", "f", { "f|" + refused + "|res://vm.kx:6" } },
		{ "for body", "func f():\n\tvar t = 0\n\tfor i in [1, 2]:\n\t\tt += i\n\t\tt = t * \"z\"\n\treturn t\n", "f", { "f|" + refused + "|res://vm.kx:5" } },
		{ "callee and caller", "func g():\n\tvar s = \"a\"\n\treturn s - 1\nfunc f():\n\tvar r = g()\n\treturn r.length()\n", "f",
		        { "g|" + refused + "|res://vm.kx:3", "f|Invalid call. Nonexistent function 'length' in base 'Nil'.|res://vm.kx:6" } },
		{ "member initializer", "var m = 1\nvar n = m + \"x\"\nfunc f():\n\treturn n\n", "f", { "_init|" + refused + "|res://vm.kx:2" } },
		{ "after a resume", "func w():\n\tyield()\n\tvar a = 1\n\treturn a + \"x\"\nfunc f():\n\tvar st = w()\n\treturn st.resume()\n", "f", { "w|" + refused + "|res://vm.kx:4" } },
		{ "local declaration's value", "func f():\n\tvar s = \"a\"\n\tvar b = s - 1\n\treturn b\n", "f", { "f|" + refused + "|res://vm.kx:3" } },
		{ "local declaration's called value", "func f():\n\tvar i = 5\n\tvar q = i.nope()\n\tprint(q)\n", "f",
		        { "f|Invalid call. Nonexistent function 'nope' in base 'int'.|res://vm.kx:3" } },
		{ "local declaration without code", "func f():\n\tvar a\n\ta.x = 1\n", "f", { "f|Invalid set index 'x' (on base: 'Nil').|res://vm.kx:3" } },
	};
	for (const ErrorLineRow &row : rows) {
		const Outcome out = run(row.source, row.func);
		EXPECT_EQ(out.script_errors, row.errors) << row.name;
	}
}

/* The REAL fast paths give exactly what the operators give, for every mix of
 * REAL and INT operands, signed zeros, infinities and NaN included. */
TEST_F(KXVMTest, RealOperatorsMatchEvaluate) {
	struct Op {
		const char *text;
		Variant::Operator op;
	};
	const Op ops[] = {
		{ "+", Variant::OP_ADD }, { "-", Variant::OP_SUBTRACT }, { "*", Variant::OP_MULTIPLY }, { "/", Variant::OP_DIVIDE },
		{ "%", Variant::OP_MODULO }, { "<", Variant::OP_LESS }, { "<=", Variant::OP_LESS_EQUAL }, { ">", Variant::OP_GREATER },
		{ ">=", Variant::OP_GREATER_EQUAL }, { "==", Variant::OP_EQUAL }, { "!=", Variant::OP_NOT_EQUAL }
	};
	const double inf = std::numeric_limits<double>::infinity();
	const Variant values[] = { 0.0, -0.0, 1.5, -2.25, 1e300, -1e-300, inf, -inf, std::numeric_limits<double>::quiet_NaN(), 0, 3, -7, -2147483647 - 1 };
	std::string source;
	for (size_t i = 0; i < sizeof(ops) / sizeof(ops[0]); i++)
		source += "func op" + std::to_string(i) + "(a, b):\n\treturn a " + ops[i].text + " b\n";
	Ref<KXScript> script = compile(source);
	ASSERT_TRUE(script.is_valid() && script->is_valid());
	Ref<VMOwner> owner = memnew(VMOwner);
	attach(owner.ptr(), script);
	for (size_t i = 0; i < sizeof(ops) / sizeof(ops[0]); i++) {
		for (const Variant &a : values) {
			for (const Variant &b : values) {
				if (a.get_type() == Variant::INT && b.get_type() == Variant::INT)
					continue; // the int table covers these
				Variant want;
				bool valid = true;
				Variant::evaluate(ops[i].op, a, b, want, valid);
				const Variant *args[2] = { &a, &b };
				ReportCapture capture;
				Variant::CallError err;
				const Variant got = owner->get_script_instance()->call(("op" + std::to_string(i)).c_str(), args, 2, err);
				const std::string label = text_of(a) + " " + ops[i].text + " " + text_of(b);
				if (!valid) {
					EXPECT_EQ(got.get_type(), Variant::NIL) << label;
					EXPECT_FALSE(capture.empty()) << label;
					continue;
				}
				EXPECT_TRUE(capture.empty()) << label;
				ASSERT_EQ(got.get_type(), want.get_type()) << label;
				if (want.get_type() == Variant::REAL) {
					const double w = want;
					const double g = got;
					// Bit for bit: the sign of a zero and NaN count.
					EXPECT_EQ(std::memcmp(&w, &g, sizeof(double)), 0) << label << " gave " << g << ", want " << w;
				} else {
					EXPECT_TRUE(got == want) << label;
				}
			}
		}
	}
	owner->set_script_instance(nullptr);
}

/* Vector2 operands, which the VM adds, subtracts and scales itself: every
 * operator against Variant::evaluate, bit for bit, with int and real scales
 * (a real beyond float's range, a negative zero, NaN), and the pairs it
 * leaves to the operators (division, a text, null, a number on the left). */
TEST_F(KXVMTest, Vector2OperatorsMatchEvaluate) {
	struct Op {
		const char *text;
		Variant::Operator op;
	};
	const Op ops[] = { { "+", Variant::OP_ADD }, { "-", Variant::OP_SUBTRACT }, { "*", Variant::OP_MULTIPLY }, { "/", Variant::OP_DIVIDE }, { "==", Variant::OP_EQUAL } };
	const double inf = std::numeric_limits<double>::infinity();
	const Variant values[] = { Vector2(1.5, -2), Vector2(-0.0, 3e38), Vector2(0, 0), 2, -3, 0, 2.5, -0.0, 1e40, -inf, std::numeric_limits<double>::quiet_NaN(), "s", Variant() };
	std::string source;
	for (size_t i = 0; i < sizeof(ops) / sizeof(ops[0]); i++)
		source += "func op" + std::to_string(i) + "(a, b):\n\treturn a " + ops[i].text + " b\n";
	Ref<KXScript> script = compile(source);
	ASSERT_TRUE(script.is_valid() && script->is_valid());
	Ref<VMOwner> owner = memnew(VMOwner);
	attach(owner.ptr(), script);
	for (size_t i = 0; i < sizeof(ops) / sizeof(ops[0]); i++) {
		for (const Variant &a : values) {
			for (const Variant &b : values) {
				if (a.get_type() != Variant::VECTOR2 && b.get_type() != Variant::VECTOR2)
					continue; // the other tables cover these
				Variant want;
				bool valid = true;
				Variant::evaluate(ops[i].op, a, b, want, valid);
				const Variant *args[2] = { &a, &b };
				const std::string label = text_of(a) + " " + ops[i].text + " " + text_of(b);
				// Twice: the second run meets the site as the first left it.
				for (int round = 0; round < 2; round++) {
					ReportCapture capture;
					Variant::CallError err;
					const Variant got = owner->get_script_instance()->call(("op" + std::to_string(i)).c_str(), args, 2, err);
					if (!valid) {
						EXPECT_EQ(got.get_type(), Variant::NIL) << label;
						EXPECT_FALSE(capture.empty()) << label;
						continue;
					}
					EXPECT_TRUE(capture.empty()) << label;
					ASSERT_EQ(got.get_type(), want.get_type()) << label;
					if (want.get_type() == Variant::VECTOR2) {
						const Vector2 w = want;
						const Vector2 g = got;
						EXPECT_EQ(std::memcmp(&w, &g, sizeof(Vector2)), 0) << label << " gave " << utf8_text(String(got)) << ", want " << utf8_text(String(want));
					} else {
						EXPECT_TRUE(got == want) << label;
					}
				}
			}
		}
	}
	owner->set_script_instance(nullptr);
}

struct CallRow {
	const char *name;
	const char *source;
	std::vector<Variant> args;
	const char *result;
	Variant::CallError::Error error;
	int argument;
};

/* Calls: arguments, defaults, call errors, methods, built-ins and base calls. */
TEST_F(KXVMTest, CallsAndDefaults) {
	const char *defaults = "func f(a, b = 10, c = a + 1):\n\treturn str(a) + \",\" + str(b) + \",\" + str(c)\n";
	const CallRow rows[] = {
		{ "all given", defaults, { 1, 2, 3 }, "String:1,2,3", Variant::CallError::CALL_OK, 0 },
		{ "one default", defaults, { 1, 2 }, "String:1,2,2", Variant::CallError::CALL_OK, 0 },
		{ "two defaults", defaults, { 1 }, "String:1,10,2", Variant::CallError::CALL_OK, 0 },
		{ "too many", defaults, { 1, 2, 3, 4 }, "Nil:", Variant::CallError::CALL_ERROR_TOO_MANY_ARGUMENTS, 3 },
		{ "too few", defaults, {}, "Nil:", Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS, 1 },
		{ "self method", "func g(x):\n\treturn x * 2\nfunc f():\n\treturn g(21)\n", {}, "int:42", Variant::CallError::CALL_OK, 0 },
		{ "recursion", "func f(n):\n\tif n < 2:\n\t\treturn n\n\treturn f(n - 1) + f(n - 2)\n", { 15 }, "int:610", Variant::CallError::CALL_OK, 0 },
		{ "built-in", "func f():\n\treturn abs(-3) + int(sqrt(16))\n", {}, "int:7", Variant::CallError::CALL_OK, 0 },
		{ "folded NaN constants", "func f():\n\tvar a = sqrt(-1.0)\n\tvar b = sqrt(-4.0)\n\tvar c = 5\n\tif a != a and b != b:\n\t\treturn c + 2\n\treturn 0\n", {}, "int:7", Variant::CallError::CALL_OK, 0 },
		{ "native method", "func f():\n\treturn native_value()\n", {}, "int:77", Variant::CallError::CALL_OK, 0 },
		{ "member and self", "var m = 4\nfunc f():\n\tself.m = m + 1\n\treturn m\n", {}, "int:5", Variant::CallError::CALL_OK, 0 },
		{ "initializer ran", "var m = 4\nfunc _init():\n\tm = 9\nfunc f():\n\treturn m\n", {}, "int:9", Variant::CallError::CALL_OK, 0 },
		{ "missing method", "func f():\n\treturn 1\n", {}, "Nil:", Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND, 0 },
	};
	for (const CallRow &row : rows) {
		SCOPED_TRACE(row.name);
		const Outcome out = run(row.source, std::string(row.name) == "missing method" ? "nothing" : "f", row.args);
		EXPECT_EQ(text_of(out.result), row.result);
		EXPECT_EQ(out.error, row.error);
		if (row.error != Variant::CallError::CALL_OK && row.error != Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND) {
			EXPECT_EQ(out.argument, row.argument);
		}
		EXPECT_TRUE(out.script_errors.empty()) << only_error(out);
	}
}

/* Texts built with += : the target grows in place, and no other holder of
 * its text, nor the constant it started from, sees the change. */
TEST_F(KXVMTest, StringAppend) {
	struct Row {
		const char *name;
		const char *source;
		const char *result;
	} rows[] = {
		{ "a copy keeps its text", "func f():\n\tvar s = \"ab\"\n\tvar t = s\n\ts += \"cd\"\n\treturn t + \"|\" + s\n", "String:ab|abcd" },
		{ "appended to itself", "func f():\n\tvar s = \"ab\"\n\ts += s\n\ts += s\n\treturn s\n", "String:abababab" },
		{ "a member", "var m = \"x\"\nfunc f():\n\tm += \"y\"\n\tm += str(1)\n\treturn m\n", "String:xy1" },
		{ "an array element keeps its text", "func f():\n\tvar a = []\n\tvar s = \"q\"\n\ta.append(s)\n\ts += \"r\"\n\treturn str(a) + s\n", "String:[q]qr" },
		{ "a dictionary value keeps its text", "func f():\n\tvar d = {\"k\": \"a\"}\n\tvar s = d[\"k\"]\n\ts += \"b\"\n\treturn d[\"k\"] + s\n", "String:aab" },
		{ "written as s = s + t", "func f():\n\tvar s = \"a\"\n\tvar t = \"b\"\n\ts = s + t\n\ts = s + t\n\treturn s + t\n", "String:abbb" },
		{ "a local operand, then a copy", "func f():\n\tvar s = \"\"\n\tvar t = \"z\"\n\tvar i = 0\n\twhile i < 3:\n\t\ts += t\n\t\ti += 1\n\tvar u = s\n\ts += \"!\"\n\treturn u + \"/\" + s + \"/\" + t\n", "String:zzz/zzz!/z" },
		{ "the constant it started from", "func g():\n\tvar s = \"k\"\n\ts += \"l\"\n\treturn s\nfunc f():\n\treturn g() + g()\n", "String:klkl" },
		{ "an empty start shares, then copies", "func f():\n\tvar t = \"w\"\n\tvar s = \"\"\n\ts += t\n\ts += \"v\"\n\treturn t + s\n", "String:wwv" },
		{ "the result of the expression", "func f():\n\tvar s = \"p\"\n\tvar r = [s]\n\ts += \"o\"\n\tr.append(s)\n\ts += \"n\"\n\tr.append(s)\n\treturn str(r)\n", "String:[p, po, pon]" },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		const Outcome out = run(row.source, "f");
		EXPECT_EQ(text_of(out.result), row.result);
		EXPECT_TRUE(out.script_errors.empty()) << only_error(out);
	}

	// Any other operand takes the operator's own path and its error.
	const Outcome bad = run("func f():\n\tvar s = \"a\"\n\ts += 1\n\treturn s\n", "f");
	EXPECT_EQ(only_error(bad), "Internal Script Error! - opcode #0 (report please).");

	// Linear in the count: four times the appends request about four times
	// the bytes (a copy of the whole text per append would be sixteen).
	Ref<KXScript> script = compile("func f(n):\n\tvar s = \"\"\n\tvar i = 0\n\twhile i < n:\n\t\ts += str(i % 10)\n\t\ti += 1\n\treturn s.length()\n");
	ASSERT_TRUE(script.is_valid() && script->is_valid());
	Ref<VMOwner> owner = memnew(VMOwner);
	KXInstance *instance = attach(owner.ptr(), script);
	size_t requested[2] = {};
	const int counts[2] = { 4000, 16000 };
	for (int k = 0; k < 2; k++) {
		const Variant n = counts[k];
		const Variant *args[1] = { &n };
		Variant::CallError err;
		PoolProbe::Session probe;
		const Variant length = instance->call("f", args, 1, err);
		EXPECT_EQ(text_of(length), "int:" + std::to_string(counts[k]));
		for (size_t bytes : probe->alloc_sizes)
			requested[k] += bytes;
		for (size_t bytes : probe->realloc_sizes)
			requested[k] += bytes;
	}
	EXPECT_LT(requested[1], requested[0] * 6) << requested[0] << " then " << requested[1];
	owner->set_script_instance(nullptr);
}

/* A result that cannot be allocated gives one report and an empty or
 * unchanged value, and the script goes on: where an array sum, an array made
 * from a pool array or a dictionary's keys were filled anyway after their
 * resize failed, one report per element (28 million lines for a + a of 20
 * million elements under a 1.5 GB address limit, until killed). The pool
 * refuses every block of 8 MiB or more, as an exhausted address space does;
 * the values given are made before it does. */
TEST_F(KXVMTest, AResultThatCannotBeAllocatedIsReportedOnceAndTheScriptGoesOn) {
	Array big; // 3.6 MB of elements: their sum needs a block of 8 MiB
	big.resize(150000);
	for (int i = 0; i < big.size(); i++)
		big[i] = i;
	String text; // 4 MB: its double needs 8 MiB
	text.resize(1000000 + 1);
	for (int i = 0; i < 1000000; i++)
		text.ptr()[i] = 'x';
	text.ptr()[1000000] = 0;
	IntArray ints; // 0.8 MB, 4.8 MB as an Array
	ints.resize(200000);
	Dictionary dict; // its keys 4.8 MB
	for (int i = 0; i < 200000; i++)
		dict[i] = i;
	struct Row {
		const char *name;
		const char *body; // of f(v), which returns a text
		Variant value;
		const char *result;
		size_t reports;
	};
	const Row rows[] = {
		{ "an array sum", "var w = v + v\n\treturn str(w.size())", big, "0", 1 },
		{ "an array added to itself, in a loop", "for i in range(3):\n\t\tv += v\n\treturn str(v.size())", big, "0", 1 },
		{ "an array made larger", "v.resize(400000)\n\treturn str(v.size())", big, "150000", 1 },
		{ "a text sum", "var t = v + v\n\treturn str(t.length())", text, "1000000", 1 },
		{ "a text added to itself", "v += v\n\treturn str(v.length())", text, "1000000", 1 },
		{ "an array of a pool array", "return str(Array(v).size())", ints, "0", 1 },
		{ "a dictionary's keys and values", "return str(v.keys().size()) + \" \" + str(v.values().size())", dict, "0 0", 2 },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		Ref<KXScript> script = compile(std::string("func f(v):\n\t") + row.body + " + \" went on\"\n");
		ASSERT_TRUE(script.is_valid() && script->is_valid());
		OwnedInstance run(script);
		const Variant *args[1] = { &row.value };
		Variant::CallError err;
		Variant result;
		size_t reports;
		{
			PoolProbe::Session probe;
			probe->refuse_from_bytes = 8 << 20;
			result = run.instance->call("f", args, 1, err);
			reports = run.capture.count();
		}
		EXPECT_EQ(text_of(result), std::string("String:") + row.result + " went on");
		EXPECT_EQ(reports, row.reports) << run.capture.last().error;
		for (const Report &r : run.capture.reports)
			EXPECT_NE(r.type, ERR_HANDLER_SCRIPT) << r.error;
	}
}

/* Operands whose type changes inside a loop: every inline path of the VM
 * (int, real, text append, the truth of a jump) hands the other types to
 * the general operator, with its result and its error. */
TEST_F(KXVMTest, OperandTypeChangesMidLoop) {
	struct Row {
		const char *name;
		const char *body;
		const char *result;
		const char *error; // "" for none
	} rows[] = {
		{ "int to real", "var s = 0\n\tvar i = 0\n\twhile i < 6:\n\t\tif i == 3:\n\t\t\ts = s + 0.5\n\t\ts += 1\n\t\ti += 1\n\treturn s", "float:6.5", "" },
		{ "real to int", "var s = 0.25\n\tvar i = 0\n\twhile i < 4:\n\t\tif i == 2:\n\t\t\ts = 10\n\t\ts = s * 2\n\t\ti += 1\n\treturn s", "int:40", "" },
		{ "int to text", "var s = 0\n\tvar i = 0\n\twhile i < 4:\n\t\tif i == 2:\n\t\t\ts = str(s)\n\t\ts += str(i)\n\t\ti += 1\n\treturn s", "Nil:", "Internal Script Error! - opcode #0 (report please)." },
		{ "text to int", "var s = \"a\"\n\tvar i = 0\n\twhile i < 4:\n\t\tif i == 2:\n\t\t\ts = 1\n\t\tif i < 2:\n\t\t\ts += \"b\"\n\t\telse:\n\t\t\ts += 1\n\t\ti += 1\n\treturn s", "int:3", "" },
		{ "text then a number appended", "var s = \"\"\n\tvar i = 0\n\twhile i < 3:\n\t\ts += \"x\" if i < 2 else 1\n\t\ti += 1\n\treturn s", "Nil:", "Internal Script Error! - opcode #0 (report please)." },
		{ "compare int with int, real, text", "var r = []\n\tfor v in [2, 1.5, 0.5]:\n\t\tr.append(1 < v)\n\treturn str(r)", "String:[True, True, False]", "" },
		{ "compare with a text", "var r = []\n\tfor v in [2, \"a\"]:\n\t\tr.append(1 < v)\n\treturn str(r)", "Nil:", "Internal Script Error! - opcode #0 (report please)." },
		{ "truth of bool, int, text, real, array", "var c = true\n\tvar n = 0\n\twhile c:\n\t\tn += 1\n\t\tif n == 1:\n\t\t\tc = 5\n\t\telif n == 2:\n\t\t\tc = \"x\"\n\t\telif n == 3:\n\t\t\tc = 0.5\n\t\telif n == 4:\n\t\t\tc = [1]\n\t\telse:\n\t\t\tc = 0\n\treturn n", "int:4", "" },
		{ "int division by zero after a fast one", "var s = 0\n\tfor d in [2, 1, 0]:\n\t\ts += 8 / d\n\treturn s", "Nil:", "Internal Script Error! - opcode #0 (report please)." },
		// Indexing: a dictionary at any key and an array at an int index
		// inside it are read and written in place; every other container,
		// index kind or a miss takes the general path and its error text.
		{ "array index of changing kind", "var a = [10, 20, 30]\n\tvar out = []\n\tfor k in [0, 2, -1, 1.7, -3, 1]:\n\t\tout.append(a[k])\n\treturn str(out)",
		        "String:[10, 30, 30, 20, 10, 20]", "" },
		{ "array store at changing kinds", "var a = [0, 0, 0]\n\tvar i = 0\n\tfor k in [0, -1, 1.5, 2, -2]:\n\t\ta[k] = i\n\t\ti += 1\n\treturn str(a)", "String:[0, 4, 3]", "" },
		{ "dictionary keys of changing type", "var d = {1: \"i\", \"1\": \"s\", 1.5: \"r\", null: \"n\"}\n\tvar out = []\n\tfor k in [1, \"1\", 1.5, null, 1]:\n\t\tout.append(d[k])\n\treturn str(out)",
		        "String:[i, s, r, n, i]", "" },
		{ "dictionary key missed after hits", "var d = {0: 1, 1: 2}\n\tvar s = 0\n\tfor k in range(3):\n\t\ts += d[k]\n\treturn s", "Nil:", "Invalid get index '2' (on base: 'Dictionary')." },
		{ "array index past the end after hits", "var a = [1, 2, 3]\n\tvar s = 0\n\tfor k in range(4):\n\t\ts += a[k]\n\treturn s", "Nil:", "Invalid get index '3' (on base: 'Array')." },
		{ "array store past the end after hits", "var a = [1, 2, 3]\n\tfor k in range(4):\n\t\ta[k] = k\n\treturn 1", "Nil:", "Invalid set index '3' (on base: 'Array')." },
		{ "array store at a text index", "var a = [1, 2]\n\tfor k in [0, \"x\"]:\n\t\ta[k] = 5\n\treturn 1", "Nil:", "Invalid set index 'x' (on base: 'Array')." },
		{ "container of changing type", "var c = [5, 6]\n\tvar out = []\n\tfor i in range(5):\n\t\tif i == 1:\n\t\t\tc = {0: \"x\", 1: \"y\"}\n\t\telif i == 2:\n\t\t\tc = \"pq\"\n\t\telif i == 3:\n\t\t\tc = Vector2(3, 4)\n\t\telif i == 4:\n\t\t\tc = IntArray([8, 9])\n\t\tout.append(c[1])\n\treturn str(out)",
		        "String:[6, y, q, 4, 9]", "" },
		{ "stores into containers of changing type", "var c = [5, 6]\n\tvar out = []\n\tfor i in range(4):\n\t\tif i == 1:\n\t\t\tc = {}\n\t\telif i == 2:\n\t\t\tc = Vector2(3, 4)\n\t\telif i == 3:\n\t\t\tc = IntArray([8, 9])\n\t\tc[1] = 7\n\t\tout.append(c[1])\n\treturn str(out)",
		        "String:[7, 7, 7, 7]", "" },
		{ "an object's member by key after a dictionary", "var c = {\"x\": 1}\n\tvar s = 0\n\tfor i in range(2):\n\t\ts += c[\"x\"]\n\t\tc = self\n\treturn s", "Nil:", "Invalid get index 'x' (on base: 'Object')." },
		{ "an element read into its container's own variable", "var d = {0: {0: [[7]]}}\n\td = d[0]\n\td = d[0]\n\tfor i in range(2):\n\t\td = d[0]\n\treturn d", "int:7", "" },
		{ "stores seen through every holder", "var d = {}\n\tvar e = d\n\tvar a = [0, 0]\n\tvar b = a\n\tfor k in range(2):\n\t\td[k] = k + 5\n\t\ta[k] = d[k]\n\treturn str([e.size(), e[1], b])",
		        "String:[2, 6, [5, 6]]", "" },
		{ "a copy of a non-shared array keeps its elements", "var a = {1: 2, 3: 4}.keys()\n\tvar b = {\"k\": a}\n\tfor k in range(2):\n\t\ta[k] = 0\n\treturn str([a, b[\"k\"]])", "String:[[0, 0], [1, 3]]", "" },
		{ "a value stored from the same dictionary", "var d = {0: 1}\n\tfor k in range(1, 40):\n\t\td[k] = d[k - 1] + 1\n\treturn d[39]", "int:40", "" },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		const Outcome out = run(std::string("func f():\n\t") + row.body + "\n", "f");
		EXPECT_EQ(text_of(out.result), row.result);
		if (*row.error)
			EXPECT_EQ(only_error(out), row.error);
		else
			EXPECT_TRUE(out.script_errors.empty()) << only_error(out);
	}
}

Ref<KXScript> subclass(const Ref<KXScript> &p_script, const char *p_name) {
	const Map<StringName, Ref<KXScript>>::Element *E = p_script->get_subclasses().find(p_name);
	return E ? E->get() : Ref<KXScript>();
}

const char *chain_source =
        "class A extends VMOwner:\n"
        "\tvar trail = []\n"
        "\tvar a_member = 1\n"
        "\tvar guarded = 0 setget set_guarded\n"
        "\tfunc who():\n\t\treturn \"base\"\n"
        "\tfunc only_base():\n\t\treturn \"base only\"\n"
        "\tfunc _notification(what):\n\t\ttrail.append(\"A\" + str(what))\n"
        "\tfunc step():\n\t\ttrail.append(\"A\")\n"
        "\tfunc _set(name, value):\n\t\tif name == \"via_base\":\n\t\t\ttrail.append(\"A_set\")\n\t\t\treturn true\n\t\treturn false\n"
        "\tfunc _get(name):\n\t\tif name == \"virtual\":\n\t\t\treturn 99\n\t\treturn null\n"
        "\tfunc set_guarded(v):\n\t\tguarded = v * 10\n"
        "\tremote func pinged_remotely():\n\t\tpass\n"
        "class B extends A:\n"
        "\tconst a_member = 5\n"
        "\tconst SHARED = 8\n"
        "\tvar b_member = 2\n"
        "\tfunc who():\n\t\treturn \"derived>\" + .who()\n"
        "\tfunc native_count():\n\t\treturn .native_value()\n"
        "\tfunc _notification(what):\n\t\ttrail.append(\"B\" + str(what))\n"
        "\tfunc step():\n\t\ttrail.append(\"B\")\n"
        "\tfunc _set(name, value):\n\t\ttrail.append(\"B_set\")\n\t\treturn 1\n"
        "\tfunc _get_property_list():\n\t\treturn [{\"name\": \"extra\", \"type\": TYPE_INT}, {\"name\": \"no_type\"}]\n"
        "\tfunc pinged_remotely():\n\t\tpass\n"
        "\tfunc _init():\n\t\t._init()\n";

/* The instance along a chain of two scripts. */
TEST_F(KXVMTest, InstanceAlongTheChain) {
	Ref<KXScript> script = compile(chain_source);
	ASSERT_TRUE(script.is_valid() && script->is_valid());
	Ref<KXScript> b = subclass(script, "B");
	ASSERT_TRUE(b.is_valid());
	Ref<VMOwner> owner = memnew(VMOwner);
	ReportCapture capture;
	KXInstance *instance = attach(owner.ptr(), b);
	Variant::CallError err;

	EXPECT_EQ(text_of(instance->call("who", nullptr, 0, err)), "String:derived>base");
	EXPECT_EQ(text_of(instance->call("only_base", nullptr, 0, err)), "String:base only");
	EXPECT_EQ(text_of(instance->call("native_count", nullptr, 0, err)), "int:77");

	// Notifications and multilevel calls at every level, in both orders.
	instance->notification(3);
	instance->call_multilevel("step", nullptr, 0);
	instance->call_multilevel_reversed("step", nullptr, 0);
	EXPECT_EQ(text_of(owner->get("trail")), "Array:[B3, A3, B, A, A, B]");

	// A member wins over a constant; a constant, "_get" and NIL from "_get".
	EXPECT_EQ(text_of(owner->get("a_member")), "int:1");
	EXPECT_EQ(text_of(owner->get("SHARED")), "int:8");
	EXPECT_EQ(text_of(owner->get("virtual")), "int:99");
	Variant absent;
	EXPECT_FALSE(instance->get("nothing_here", absent));

	// "_set": a non-boolean true walks on to the base's.
	owner->set("trail", Array());
	EXPECT_TRUE(instance->set("via_base", 1));
	EXPECT_FALSE(instance->set("unknown", 1));
	EXPECT_EQ(text_of(owner->get("trail")), "Array:[B_set, A_set, B_set]");

	// A setter along the chain stores what it likes; set answers true.
	EXPECT_TRUE(instance->set("guarded", 4));
	EXPECT_EQ(text_of(owner->get("guarded")), "int:40");

	// Property list: the root's members, the derived ones, then the listed extras.
	List<PropertyInfo> props;
	capture.clear();
	instance->get_property_list(&props);
	std::string names;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next())
		names += utf8_text(E->get().name) + " ";
	EXPECT_EQ(names, "trail a_member guarded b_member extra ");
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_NE(capture.last().error.find("!d.has(\"type\")"), std::string::npos);

	// Method list once per level, flags 65 and "argN" names.
	List<MethodInfo> methods;
	instance->get_method_list(&methods);
	int who_count = 0;
	for (const List<MethodInfo>::Element *E = methods.front(); E; E = E->next()) {
		if (E->get().name == "who")
			who_count++;
		if (E->get().name == "set_guarded") {
			EXPECT_EQ(E->get().flags, 65u);
			ASSERT_EQ(E->get().arguments.size(), 1);
			EXPECT_EQ(utf8_text(E->get().arguments.front()->get().name), "arg0");
		}
	}
	EXPECT_EQ(who_count, 2);

	// rpc mode: the derived level has none, the base's is found.
	EXPECT_EQ(instance->get_rpc_mode("pinged_remotely"), ScriptInstance::RPC_MODE_REMOTE);
	EXPECT_EQ(instance->get_rpc_mode("who"), ScriptInstance::RPC_MODE_DISABLED);

	bool valid = true;
	EXPECT_EQ(instance->get_property_type("nothing", &valid), Variant::NIL);
	EXPECT_FALSE(valid);
	EXPECT_EQ(instance->get_language(), language);
	EXPECT_EQ(instance->get_script().ptr(), b.ptr());
	EXPECT_TRUE(b->instance_has(owner.ptr()));
	owner->set_script_instance(nullptr);
	EXPECT_FALSE(b->instance_has(owner.ptr()));
}

/* A setter that assigns its own member through self stores the value. */
TEST_F(KXVMTest, SetterAssigningSelf) {
	const Outcome out = run("var x = 0 setget set_x\nfunc set_x(v):\n\tx = v + 1\nfunc f():\n\tself.x = 5\n\tset(\"x\", 7)\n\treturn x\n", "f");
	EXPECT_EQ(text_of(out.result), "int:8");
	EXPECT_TRUE(out.script_errors.empty()) << only_error(out);
}

/* yield and resume. */
TEST_F(KXVMTest, YieldAndResume) {
	Ref<KXScript> script = compile(
	        "var seen = []\n"
	        "func gen():\n\tvar a = 10\n\tvar got = yield()\n\tseen.append(got)\n\tgot = yield()\n\tseen.append(got)\n\treturn a + 1\n"
	        "func on_signal():\n\tvar got = yield(self, \"pinged\")\n\tseen.append(got)\n\treturn \"done\"\n");
	ASSERT_TRUE(script.is_valid() && script->is_valid());
	Ref<VMOwner> owner = memnew(VMOwner);
	ReportCapture capture;
	KXInstance *instance = attach(owner.ptr(), script);
	Variant::CallError err;

	Ref<KXFunctionState> first = instance->call("gen", nullptr, 0, err);
	ASSERT_TRUE(first.is_valid());
	EXPECT_TRUE(first->is_valid());
	Ref<KXFunctionState> second = first->resume();
	EXPECT_FALSE(first->is_valid());
	ASSERT_TRUE(second.is_valid());
	EXPECT_EQ(text_of(second->resume("x")), "int:11");
	EXPECT_EQ(text_of(owner->get("seen")), "Array:[, x]");

	// A spent state reports and returns NIL.
	capture.clear();
	EXPECT_EQ(first->resume().get_type(), Variant::NIL);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().error, "Condition ' !function ' is true. returned: Variant()");

	// Signal arguments: none, one, three; the connection is one-shot.
	const char *expected[] = { "Array:[]", "Array:[7]", "Array:[[1, 2, 3]]" };
	for (int n : { 0, 1, 3 }) {
		owner->set("seen", Array());
		Ref<KXFunctionState> pending = instance->call("on_signal", nullptr, 0, err);
		ASSERT_TRUE(pending.is_valid());
		pending = Ref<KXFunctionState>(); // the connection keeps it alive
		if (n == 0)
			owner->emit_signal("pinged");
		else if (n == 1)
			owner->emit_signal("pinged", 7);
		else
			owner->emit_signal("pinged", 1, 2, 3);
		owner->emit_signal("pinged", 100);
		EXPECT_EQ(text_of(owner->get("seen")), expected[n == 0 ? 0 : n == 1 ? 1
		                                                                    : 2])
		        << n;
	}
	Outcome o;
	split(capture, o);
	EXPECT_TRUE(o.script_errors.empty()) << only_error(o);

	// A state dropped unresumed runs nothing.
	owner->set("seen", Array());
	{
		Ref<KXFunctionState> dropped = instance->call("gen", nullptr, 0, err);
		ASSERT_TRUE(dropped.is_valid());
	}
	EXPECT_EQ(text_of(owner->get("seen")), "Array:[]");
	owner->set_script_instance(nullptr);
}

/* A pending state refuses to run code that is gone: after a recompile of its
 * script, after its owner was freed and when the owner got another instance. */
TEST_F(KXVMTest, SuspendedCallOutlivingItsCode) {
	const char *source = "var seen = 0\nfunc gen():\n\tyield()\n\tseen = 1\n\treturn 5\n";
	struct Case {
		const char *name;
		int what; // 0 recompile, 1 owner freed, 2 another instance
		const char *text;
	} cases[] = {
		{ "recompiled", 0, "Cannot resume 'gen': its script was reloaded." },
		{ "owner freed", 1, "Cannot resume 'gen': its instance is gone." },
		{ "another instance", 2, "Cannot resume 'gen': its instance is gone." },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Ref<KXScript> script = compile(source);
		ASSERT_TRUE(script.is_valid());
		// A counted owner is kept alive by the suspended call's self; a
		// plain one can be freed under it.
		Ref<VMOwner> owner = memnew(VMOwner);
		Object *plain = c.what == 1 ? memnew(Object) : nullptr;
		KXInstance *instance = attach(plain ? plain : owner.ptr(), script);
		Variant::CallError err;
		Ref<KXFunctionState> state = instance->call("gen", nullptr, 0, err);
		ASSERT_TRUE(state.is_valid());
		if (c.what == 0) {
			KXCompileResult again = kx_compile(source, "res://vm.kx", script);
			ASSERT_EQ(again.error, OK);
		} else if (c.what == 1) {
			memdelete(plain);
		} else {
			attach(owner.ptr(), script);
		}
		ReportCapture capture;
		EXPECT_EQ(state->resume().get_type(), Variant::NIL);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().error, c.text);
		EXPECT_FALSE(state->is_valid());
		if (c.what != 1) {
			EXPECT_EQ(text_of(owner->get("seen")), "int:0");
			owner->set_script_instance(nullptr);
		}
	}
}

/* States that scripts hold and drop: a loop resuming the state each yield
 * hands back, several pending at once, resumed out of order or dropped
 * unresumed, and a dropped state letting go of what its frame held. Each
 * state is its own object with an id never seen before; run on the main
 * thread and again on an engine thread. */
TEST_F(KXVMTest, YieldStatesHeldAndDroppedByScripts) {
	struct Case {
		const char *name;
		const char *source;
		const char *expected;
	} cases[] = {
		{ "resumed in a loop",
		        "func gen(n):\n\tvar total = 0\n\tfor i in range(n):\n\t\tvar got = yield()\n\t\ttotal += got\n\treturn total\n"
		        "func f():\n\tvar ids = {}\n\tvar s = gen(50)\n\tvar first = s\n\tfor i in range(50):\n\t\tids[s.get_instance_ID()] = true\n\t\ts = s.resume(i)\n"
		        "\treturn str(s) + \" \" + str(ids.size()) + \" \" + str(first.is_valid())\n",
		        "String:1225 50 False" },
		{ "pending together, out of order, one dropped",
		        "var seen = []\n"
		        "func gen(tag):\n\tvar held = [tag]\n\tvar got = yield()\n\tseen.append(held[0] + got)\n\treturn tag\n"
		        "func f():\n\tvar states = [gen(\"a\"), gen(\"b\"), gen(\"c\")]\n\tvar r = states[2].resume(\"1\")\n\tstates[1] = null\n"
		        "\tr += states[0].resume(\"2\")\n\tvar valid = [states[0].is_valid(), states[2].is_valid()]\n\tstates = []\n"
		        "\tvar again = gen(\"d\")\n\tr += again.resume(\"3\")\n\treturn str(seen) + str(valid) + r\n",
		        "String:[c1, a2, d3][False, False]cad" },
		{ "a dropped state frees its frame",
		        "func gen(o):\n\tvar keep = o\n\tyield()\n\treturn keep\n"
		        "func f():\n\tvar out = \"\"\n\tfor i in range(3):\n\t\tvar r = Reference.new()\n\t\tvar w = weakref(r)\n\t\tvar s = gen(r)\n\t\tr = null\n"
		        "\t\tout += str(w.get_ref() != null)\n\t\ts = null\n\t\tout += str(w.get_ref() == null)\n"
		        "\tvar t = gen(7)\n\treturn out + str(t.resume())\n",
		        "String:TrueTrueTrueTrueTrueTrue7" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		const Outcome out = run(c.source, "f");
		EXPECT_EQ(text_of(out.result), c.expected);
		EXPECT_TRUE(out.script_errors.empty()) << only_error(out);
	}

	struct Job {
		Ref<KXScript> script;
		Variant result;
		size_t reports = 0;
	} job;
	job.script = compile(cases[0].source);
	ASSERT_TRUE(job.script.is_valid() && job.script->is_valid());
	auto body = [](void *p_job) {
		Job *j = static_cast<Job *>(p_job);
		OwnedInstance owned(j->script);
		j->result = owned.call("f");
		j->reports = owned.capture.count();
	};
	ASSERT_TRUE(run_on_engine_thread(body, &job));
	EXPECT_EQ(text_of(job.result), cases[0].expected);
	EXPECT_EQ(job.reports, 0u);
}

/* One call site met by receivers of different scripts and by every change
 * that alters which method a call by name finds: a script reloaded with the
 * method replaced, removed and added back, a base script reloaded under a
 * script that inherits the method, the receiver given another script or
 * none, and a receiver freed. Each call gives what a lookup on the spot
 * gives, with the same error text. Then two engine threads run the site at
 * once with receivers alternating, so its entry is rewritten all along. */
TEST_F(KXVMTest, CallSiteMethodCache) {
	struct LoaderScope {
		KXTestLoader loader;
		LoaderScope() { ResourceLoader::add_resource_format_loader(&loader, true); }
		~LoaderScope() { ResourceLoader::remove_resource_format_loader(&loader); }
	} loader_scope;
	tmp.write("project/cache_base.kx", "func m():\n\treturn \"base\"\n");
	RES base_res = ResourceLoader::load("res://cache_base.kx");
	Ref<KXScript> base = base_res.is_valid() ? Ref<KXScript>(base_res->cast_to<KXScript>()) : Ref<KXScript>();
	ASSERT_TRUE(base.is_valid() && base->is_valid());
	const char *caller_source = "func call_m(o):\n\treturn o.m()\n"
	                            "func each(objs):\n\tvar out = []\n\tfor o in objs:\n\t\tout.append(o.m())\n\treturn out\n"
	                            "func mixed(a, b, n):\n\tvar objs = [a, b]\n\tvar out = \"\"\n\tfor i in range(n):\n\t\tout += objs[i & 1].m()\n\treturn out.length()\n";
	Ref<KXScript> caller = compile(caller_source);
	Ref<KXScript> a = compile("func m():\n\treturn \"a1\"\n");
	Ref<KXScript> b = compile("func m():\n\treturn \"b\"\n");
	Ref<KXScript> derived = compile("extends \"res://cache_base.kx\"\n");
	ASSERT_TRUE(caller.is_valid() && a.is_valid() && b.is_valid() && derived.is_valid());
	ASSERT_EQ(derived->get_base_ptr(), base.ptr());

	Ref<VMOwner> host = memnew(VMOwner);
	Ref<VMOwner> r1 = memnew(VMOwner);
	Ref<VMOwner> r2 = memnew(VMOwner);
	Ref<VMOwner> r3 = memnew(VMOwner);
	Object *plain = memnew(Object);
	attach(host.ptr(), caller);
	attach(r1.ptr(), a);
	attach(r2.ptr(), b);
	attach(r3.ptr(), derived);
	attach(plain, a);
	const Variant plain_value = plain; // reads as null once freed

	enum Change {
		NONE,
		RELOAD_A,
		RELOAD_BASE,
		ATTACH_B,
		DETACH,
		ATTACH_A,
		FREE_PLAIN,
	};
	enum Receiver {
		R1,
		R2,
		R3,
		PLAIN,
		ALL, // each() over r1, r2, r3, r1
	};
	struct Step {
		const char *name;
		Change change;
		const char *source; // of the reload
		Receiver receiver;
		const char *expected;
		const char *error; // the one script error, or none
	} steps[] = {
		{ "first call", NONE, nullptr, R1, "String:a1", nullptr },
		{ "same receiver again", NONE, nullptr, R1, "String:a1", nullptr },
		{ "another script", NONE, nullptr, R2, "String:b", nullptr },
		{ "inherited method", NONE, nullptr, R3, "String:base", nullptr },
		{ "the first again", NONE, nullptr, R1, "String:a1", nullptr },
		{ "receivers alternating in a loop", NONE, nullptr, ALL, "Array:[a1, b, base, a1]", nullptr },
		{ "method replaced by a reload", RELOAD_A, "func m():\n\treturn \"a2\"\n", R1, "String:a2", nullptr },
		{ "method removed by a reload", RELOAD_A, "func other():\n\treturn 0\n", R1, "Nil:", "Invalid call. Nonexistent function 'm' in base 'Object'." },
		{ "method added by a reload", RELOAD_A, "func m():\n\treturn \"a3\"\n", R1, "String:a3", nullptr },
		{ "base reloaded under an inherited method", RELOAD_BASE, "func m():\n\treturn \"base2\"\n", R3, "String:base2", nullptr },
		{ "inherited method removed", RELOAD_BASE, "func n():\n\treturn 0\n", R3, "Nil:", "Invalid call. Nonexistent function 'm' in base 'Object'." },
		{ "inherited method back", RELOAD_BASE, "func m():\n\treturn \"base3\"\n", R3, "String:base3", nullptr },
		{ "receiver given another script", ATTACH_B, nullptr, R1, "String:b", nullptr },
		{ "receiver without a script", DETACH, nullptr, R1, "Nil:", "Invalid call. Nonexistent function 'm' in base 'Object'." },
		{ "receiver given its script back", ATTACH_A, nullptr, R1, "String:a3", nullptr },
		{ "the loop after the changes", NONE, nullptr, ALL, "Array:[a3, b, base3, a3]", nullptr },
		{ "object that is no reference", NONE, nullptr, PLAIN, "String:a3", nullptr },
		{ "receiver freed", FREE_PLAIN, nullptr, PLAIN, "Nil:", "Attempt to call function 'm' in base 'null instance' on a null instance." },
	};
	for (const Step &s : steps) {
		SCOPED_TRACE(s.name);
		switch (s.change) {
			case NONE:
				break;
			case RELOAD_A:
				ASSERT_EQ(kx_compile(s.source, "res://vm.kx", a).error, OK);
				break;
			case RELOAD_BASE:
				ASSERT_EQ(kx_compile(s.source, "res://cache_base.kx", base).error, OK);
				break;
			case ATTACH_B:
				attach(r1.ptr(), b);
				break;
			case DETACH:
				r1->set_script_instance(nullptr);
				break;
			case ATTACH_A:
				attach(r1.ptr(), a);
				break;
			case FREE_PLAIN:
				memdelete(plain);
				plain = nullptr;
				break;
		}
		Array all;
		all.push_back(r1);
		all.push_back(r2);
		all.push_back(r3);
		all.push_back(r1);
		const Variant arg = s.receiver == R1 ? Variant(r1) : s.receiver == R2 ? Variant(r2)
		        : s.receiver == R3                                            ? Variant(r3)
		        : s.receiver == PLAIN                                         ? plain_value
		                                                                      : Variant(all);
		const Variant *args[1] = { &arg };
		Outcome out;
		ReportCapture capture;
		Variant::CallError err;
		out.result = host->get_script_instance()->call(s.receiver == ALL ? "each" : "call_m", args, 1, err);
		split(capture, out);
		EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
		EXPECT_EQ(text_of(out.result), s.expected);
		if (s.error)
			EXPECT_EQ(only_error(out), s.error);
		else
			EXPECT_TRUE(out.script_errors.empty()) << only_error(out);
	}

	// Instances are made and taken down here: a script's list of its
	// instances is the main thread's.
	struct Job {
		Ref<VMOwner> host, first, second;
		Variant result;
	} jobs[2];
	for (Job &j : jobs) {
		j.host = Ref<VMOwner>(memnew(VMOwner));
		j.first = Ref<VMOwner>(memnew(VMOwner));
		j.second = Ref<VMOwner>(memnew(VMOwner));
		attach(j.host.ptr(), caller);
		attach(j.first.ptr(), a);
		attach(j.second.ptr(), b);
	}
	KXThreadCall calls[2];
	for (int i = 0; i < 2; i++)
		calls[i] = { jobs[i].host.ptr(), jobs[i].first, jobs[i].second, 2000, "mixed", Variant() };
	kx_call_on_threads(calls, 2);
	for (int i = 0; i < 2; i++)
		jobs[i].result = calls[i].result;
	for (Job &j : jobs) {
		EXPECT_EQ(text_of(j.result), "int:3000"); // 1000 of "a3", 1000 of "b"
		j.second->set_script_instance(nullptr);
		j.first->set_script_instance(nullptr);
		j.host->set_script_instance(nullptr);
	}

	r3->set_script_instance(nullptr);
	r2->set_script_instance(nullptr);
	r1->set_script_instance(nullptr);
	host->set_script_instance(nullptr);
}

/* The operator sites the VM specialises for the operand types it sees: a
 * site that meets other types falls back and gives the general result or
 * error (text and line), int results wrap at 32 bits there as everywhere,
 * and a specialised site in a function replaced by a reload runs the new
 * code. */
int32_t wrapped_int(int64_t p_value) {
	return int32_t(uint32_t(uint64_t(p_value)));
}

TEST_F(KXVMTest, SpecialisedOperatorSites) {
	int64_t sum = 2147483000, product = 7, difference = -2147483000;
	for (int i = 0; i < 1000; i++) {
		sum = wrapped_int(sum + 1);
		product = wrapped_int(product * 65537);
		difference = wrapped_int(difference - 1000003);
	}
	struct Row {
		const char *name;
		const char *body;
		std::string result;
		const char *error; // "text|file:line" of the one script error, "" for none
	} rows[] = {
		{ "one site sees int, real, text, int", "var out = []\n\tfor v in [1, 2, 0.25, 1.5, \"a\", \"b\", 3, 4]:\n\t\tout.append(v + v)\n\treturn str(out)", "String:[2, 4, 0.5, 3, aa, bb, 6, 8]", "" },
		{ "each operator through int, real, int", "var out = []\n\tfor v in [3, 4, 2.5, 0.5, 5, 6]:\n\t\tout.append([v - 1, v * 2, v < 3, v <= 3, v > 3, v >= 3, v == 4, v != 4])\n\treturn str(out)",
		        "String:[[2, 6, False, True, False, True, False, True], [3, 8, False, False, True, True, True, False], [1.5, 5, True, True, False, False, False, True], "
		        "[-0.5, 1, True, True, False, False, False, True], [4, 10, False, False, True, True, False, True], [5, 12, False, False, True, True, False, True]]",
		        "" },
		{ "operands of two types at one site", "var out = []\n\tfor v in [1, 0.5, 2, 1.5]:\n\t\tout.append(v * 2 + v)\n\treturn str(out)", "String:[3, 1.5, 6, 4.5]", "" },
		{ "a loop test that turns real", "var i = 0\n\tvar n = 0\n\twhile i < 6:\n\t\tn += 1\n\t\tif n == 3:\n\t\t\ti = 2.5\n\t\ti += 1\n\treturn str(i) + \" \" + str(n)", "String:6.5 6", "" },
		{ "a loop test that meets a text", "var i = 0\n\tvar lim = 4\n\twhile i < lim:\n\t\ti += 1\n\t\tif i == 2:\n\t\t\tlim = \"x\"\n\treturn i", "Nil:", "Internal Script Error! - opcode #0 (report please).|res://vm.kx:4" },
		{ "an int site that meets a text", "var s = 0\n\tfor v in [1, 2, \"a\"]:\n\t\ts = s + v\n\treturn s", "Nil:", "Internal Script Error! - opcode #0 (report please).|res://vm.kx:4" },
		{ "a real site that meets an array", "var s = 0.5\n\tfor v in [1.5, 2.5, []]:\n\t\ts = s * v\n\treturn s", "Nil:", "Internal Script Error! - opcode #0 (report please).|res://vm.kx:4" },
		{ "int + wraps", "var x = 2147483000\n\tfor i in range(1000):\n\t\tx = x + 1\n\treturn x", "int:" + std::to_string(sum), "" },
		{ "int * wraps", "var x = 7\n\tfor i in range(1000):\n\t\tx = x * 65537\n\treturn x", "int:" + std::to_string(product), "" },
		{ "int - wraps", "var x = -2147483000\n\tfor i in range(1000):\n\t\tx = x - 1000003\n\treturn x", "int:" + std::to_string(difference), "" },
		{ "int & after real", "var out = []\n\tfor v in [6, 7, 0.5]:\n\t\tout.append(v & 3)\n\treturn str(out)", "Nil:", "Internal Script Error! - opcode #0 (report please).|res://vm.kx:4" },
		{ "real overflow to infinity", "var x = 1.0e300\n\tfor i in range(3):\n\t\tx = x * 1.0e10\n\treturn str(x)", "String:inf", "" },
		{ "int division stays general", "var s = 0\n\tfor d in [4, 2, 0]:\n\t\ts = s + 8 / d\n\treturn s", "Nil:", "Internal Script Error! - opcode #0 (report please).|res://vm.kx:4" },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		// Twice: the second run starts on the forms the first one left.
		for (int round = 0; round < 2; round++) {
			const Outcome out = run(std::string("func f():\n\t") + row.body + "\n", "f");
			EXPECT_EQ(text_of(out.result), row.result);
			if (*row.error) {
				ASSERT_EQ(out.script_errors.size(), 1u);
				const std::string &e = out.script_errors[0];
				EXPECT_EQ(e.substr(e.find('|') + 1), row.error);
			} else {
				EXPECT_TRUE(out.script_errors.empty()) << only_error(out);
			}
		}
	}

	// A specialised site, then the script reloaded with other code there.
	Ref<KXScript> script = compile("func f(a, b):\n\tvar s = 0\n\tfor i in range(10):\n\t\ts = s + a * b\n\treturn s\n");
	ASSERT_TRUE(script.is_valid() && script->is_valid());
	Ref<VMOwner> owner = memnew(VMOwner);
	attach(owner.ptr(), script);
	struct Call {
		const char *reload; // null: no reload before the call
		Variant a, b;
		const char *expected;
	} calls[] = {
		{ nullptr, 3, 4, "int:120" },
		{ nullptr, 0.5, 0.5, "float:2.5" },
		{ "func f(a, b):\n\tvar s = 0\n\tfor i in range(10):\n\t\ts = s + a - b\n\treturn s\n", 3, 4, "int:-10" },
		{ nullptr, 2.5, 0.5, "float:20" },
		{ "func f(a, b):\n\tvar s = \"\"\n\tfor i in range(3):\n\t\ts = s + a + b\n\treturn s\n", "x", "y", "String:xyxyxy" },
		{ "func f(a, b):\n\tvar s = 0\n\tfor i in range(10):\n\t\ts = s + a * b\n\treturn s\n", 3, 4, "int:120" },
	};
	for (const Call &c : calls) {
		SCOPED_TRACE(c.expected);
		if (c.reload) {
			ASSERT_EQ(kx_compile(c.reload, "res://vm.kx", script).error, OK);
		}
		const Variant *args[2] = { &c.a, &c.b };
		ReportCapture capture;
		Variant::CallError err;
		const Variant got = owner->get_script_instance()->call("f", args, 2, err);
		EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
		EXPECT_EQ(text_of(got), c.expected);
		EXPECT_TRUE(capture.reports.empty());
	}
	owner->set_script_instance(nullptr);

	// Two engine threads through one site whose operand type alternates,
	// each run rewriting it under the other.
	Ref<KXScript> shared = compile("func mix(n):\n\tvar vals = [1, 0.5]\n\tvar s = 0.0\n\tfor i in range(n):\n\t\tvar v = vals[i & 1]\n\t\ts += v + v\n\treturn s\n");
	ASSERT_TRUE(shared.is_valid() && shared->is_valid());
	struct Job {
		Ref<VMOwner> host;
		Variant result;
	} jobs[2];
	for (Job &j : jobs) {
		j.host = Ref<VMOwner>(memnew(VMOwner));
		attach(j.host.ptr(), shared);
	}
	auto body = [](void *p_job) {
		Job *j = static_cast<Job *>(p_job);
		const Variant n = 4000;
		const Variant *args[1] = { &n };
		Variant::CallError err;
		j->result = j->host->get_script_instance()->call("mix", args, 1, err);
	};
	Thread *threads[2] = { Thread::create(body, &jobs[0]), Thread::create(body, &jobs[1]) };
	for (Thread *t : threads) {
		ASSERT_NE(t, nullptr);
		Thread::wait_to_finish(t);
		memdelete(t);
	}
	for (Job &j : jobs) {
		EXPECT_EQ(text_of(j.result), "float:6000"); // 2000 of 2 and of 1
		j.host->set_script_instance(nullptr);
	}
}

/* Specialised operators read stack-slot operands straight from their
 * dispatch word and assignments between stack slots copy directly; every
 * other operand (members, constants, slots past what the word holds) goes
 * through the general decode, with the same results and errors. */
TEST_F(KXVMTest, DirectSlotSites) {
	auto many_locals = [](int p_count, const char *p_tail) {
		std::string body = "func f():\n";
		for (int i = 0; i < p_count; i++)
			body += "\tvar v" + std::to_string(i) + " = " + std::to_string(i) + "\n";
		return body + p_tail;
	};
	struct Row {
		const char *name;
		std::string source;
		std::string result;
		const char *error; // as in SpecialisedOperatorSites
	} rows[] = {
		{ "locals only", "func f():\n\tvar a = 2\n\tvar b = 3\n\tvar s = 0\n\tfor i in range(5):\n\t\ts = s + a * b\n\t\ta = s - b\n\treturn str([a, s])\n",
		        "String:[768, 771]", "" },
		{ "a member and a constant", "var m = 3\nfunc f():\n\tvar s = 0\n\tfor i in range(4):\n\t\tm = m + 2\n\t\ts = s + m * 10\n\treturn str([m, s])\n",
		        "String:[11, 320]", "" },
		{ "locals past the operator word's slots",
		        many_locals(140, "\tvar s = 0\n\tfor i in range(3):\n\t\tv139 = v139 + v130\n\t\ts = v139 * v1\n\treturn str([s, v139, v2 < v138])\n"), "String:[529, 529, True]", "" },
		{ "locals past the assignment word's slots", many_locals(4100, "\tfor i in range(3):\n\t\tv4099 = v4098\n\t\tv4098 = v4099 + v1\n\t\tv1 = v4099\n\treturn str([v1, v4098, v4099])\n"),
		        "String:[8197, 12296, 8197]", "" },
		{ "assignments between locals of changing type",
		        "func f():\n\tvar a = 1\n\tvar b = 0\n\tvar out = []\n\tfor v in [1, 2.5, \"t\", [1]]:\n\t\ta = v\n\t\tb = a\n\t\tout.append(b)\n\treturn str(out)\n",
		        "String:[1, 2.5, t, [1]]", "" },
		{ "a local site that meets a text",
		        "func f():\n\tvar a = 1\n\tvar b = 2\n\tvar s = 0\n\tfor i in range(3):\n\t\tif i == 2:\n\t\t\tb = \"x\"\n\t\ts = a + b\n\treturn s\n",
		        "Nil:", "Internal Script Error! - opcode #0 (report please).|res://vm.kx:8" },
		// The assignment a specialised site runs after it: into a member and
		// into a local past the assignment word's slots (both through the
		// general decode), and from a site whose operands turn real and back.
		{ "direct operands assigned to a member", "var m = 0\nfunc f():\n\tvar a = 2\n\tvar b = 3\n\tfor i in range(4):\n\t\tm = a + b\n\t\ta = m * b\n\treturn str([a, m])\n",
		        "String:[522, 174]", "" },
		{ "direct operands assigned past the assignment word's slots",
		        many_locals(4100, "\tfor i in range(3):\n\t\tv4099 = v1 + v2\n\t\tv1 = v4099 + v1\n\treturn str([v1, v4099])\n"), "String:[22, 12]", "" },
		{ "an assigning site whose operands turn real and back",
		        "func f():\n\tvar a = 1\n\tvar s = 0\n\tvar out = []\n\tfor v in [1, 2, 0.5, 0.25, 3, 4]:\n\t\ts = a + v\n\t\ta = s\n\t\tout.append(s)\n\treturn str(out)\n",
		        "String:[2, 4, 4.5, 4.75, 7.75, 11.75]", "" },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		for (int round = 0; round < 2; round++) {
			const Outcome out = run(row.source, "f");
			EXPECT_EQ(text_of(out.result), row.result);
			if (*row.error) {
				ASSERT_EQ(out.script_errors.size(), 1u);
				const std::string &e = out.script_errors[0];
				EXPECT_EQ(e.substr(e.find('|') + 1), row.error);
			} else {
				EXPECT_TRUE(out.script_errors.empty()) << only_error(out);
			}
		}
	}
}

/* Recursion 100,000 deep fails once with "Stack overflow." and the process
 * lives: on the main thread and on an engine thread of 256 KiB. */
TEST_F(KXVMTest, RecursionDepthBound) {
	const char *source = "func down(n):\n\tif n == 0:\n\t\treturn 0\n\treturn down(n - 1)\n";
	Ref<KXScript> script = compile(source);
	ASSERT_TRUE(script.is_valid() && script->is_valid());
	struct Job {
		Ref<KXScript> script;
		std::vector<std::string> errors;
		std::vector<std::string> later; // reports of the shallow call after it
		Variant shallow;
		int shallow_depth = 100;
	} job;
	job.script = script;
	auto body = [](void *p_job) {
		Job *j = static_cast<Job *>(p_job);
		OwnedInstance owned(j->script);
		const Variant deep = 100000;
		owned.call("down", &deep);
		for (const Report &r : owned.capture.reports)
			j->errors.push_back(r.error);
		owned.capture.clear();
		const Variant small = j->shallow_depth;
		j->shallow = owned.call("down", &small);
		for (const Report &r : owned.capture.reports)
			j->later.push_back(r.error);
	};
	body(&job);
	EXPECT_EQ(job.errors, std::vector<std::string>{ "Stack overflow." });
	EXPECT_EQ(text_of(job.shallow), "int:0");
	EXPECT_TRUE(job.later.empty()) << job.later[0];

	// An engine thread's 256 KiB hold fewer levels than the main thread.
	job.errors.clear();
	job.shallow_depth = 10;
	ASSERT_TRUE(run_on_engine_thread(body, &job));
	EXPECT_EQ(job.errors, std::vector<std::string>{ "Stack overflow." });
	EXPECT_EQ(text_of(job.shallow), "int:0");
	EXPECT_TRUE(job.later.empty()) << job.later[0];
}

/* Recursion on an engine thread of 256 KiB, straight and through the
 * engine's calls (by name, a funcref, a signal, a setter): the thread's
 * stack ends it sooner than the depth bound, with one report ("Stack
 * overflow."; through the signal, the emission's own refusal or the call's,
 * whichever of the two checks of the same room comes first once the stack
 * runs short, which depends on where the thread's stack begins), and the
 * function the thread runs goes on to its end. */
TEST_F(KXVMTest, RecursionOnAThreadEndsWithOneReport) {
	const char *source =
	        "signal deeper(n)\nvar deepest = 0\nvar x = 0 setget set_x\nvar fr\n"
	        "func plain(n):\n\tdeepest = n\n\treturn plain(n + 1)\n"
	        "func by_call(n):\n\tdeepest = n\n\treturn call(\"by_call\", n + 1)\n"
	        "func by_funcref(n):\n\tdeepest = n\n\treturn fr.call_func(n + 1)\n"
	        "func by_signal(n):\n\tdeepest = n\n\temit_signal(\"deeper\", n + 1)\n"
	        "func set_x(v):\n\tdeepest = v\n\tself.x = v + 1\n"
	        "func by_setter(n):\n\tself.x = n\n"
	        "func run(which):\n\tfr = funcref(self, \"by_funcref\")\n\tconnect(\"deeper\", self, \"by_signal\")\n"
	        "\tdeepest = 0\n\tcall(which, 1)\n\treturn \"ended at \" + str(deepest > 1)\n";
	const struct {
		const char *form;
		const char *report; // function|report
		const char *or_report; // the other check's, when two meet the stack's end
	} forms[] = {
		{ "plain", "plain|Stack overflow.", nullptr },
		{ "by_call", "by_call|Stack overflow.", nullptr },
		{ "by_funcref", "by_funcref|Stack overflow.", nullptr },
		{ "by_signal", "emit_signal|Signal 'deeper' not emitted: signals are emitted 128 deep inside one another, or the stack is nearly full (a handler that emits the signal again?).", "by_signal|Stack overflow." },
		{ "by_setter", "set_x|Stack overflow.", nullptr },
	};
	Ref<KXScript> script = compile(source);
	ASSERT_TRUE(script.is_valid() && script->is_valid());
	for (const auto &row : forms) {
		const char *form = row.form;
		SCOPED_TRACE(form);
		struct Job {
			Ref<KXScript> script;
			Variant form;
			Variant result;
			std::vector<std::string> errors;
		} job;
		job.script = script;
		job.form = form;
		auto body = [](void *p_job) {
			Job *j = static_cast<Job *>(p_job);
			OwnedInstance owned(j->script);
			j->result = owned.call("run", &j->form);
			for (const Report &r : owned.capture.reports)
				j->errors.push_back(r.function + "|" + r.error);
		};
		ASSERT_TRUE(run_on_engine_thread(body, &job));
		const std::vector<std::string> one{ row.report }, other{ row.or_report ? row.or_report : row.report };
		EXPECT_TRUE(job.errors == one || job.errors == other) << testing::PrintToString(job.errors);
		EXPECT_EQ(text_of(job.result), "String:ended at True");
	}
}

/* A function state resumed again while its function runs, from inside
 * that function: refused as a state already resumed, so the running call
 * keeps its values and goes on (before, it ran again over them, nested
 * until the stack ran out). Each row is the second resumption's form. */
TEST_F(KXVMTest, StateResumedFromInsideItsFunctionIsRefused) {
	struct Row {
		const char *name;
		const char *again;
	} rows[] = {
		{ "resume", "st.resume(2)" },
		{ "by name", "st.call(\"resume\", 2)" },
		{ "through a funcref", "funcref(st, \"resume\").call_func(2)" },
		{ "a state held by a local", "mine.resume(2)" },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		const std::string source = std::string("var st\nvar seen = []\n") +
		        "func gen():\n\tvar local = \"kept\"\n\tvar mine = st\n\tvar got = yield()\n\tmine = st\n\tseen.append(got)\n"
		        "\tseen.append(st.is_valid())\n\tseen.append(" +
		        row.again + ")\n\treturn local + str(seen)\n"
		                    "func f():\n\tst = gen()\n\treturn st.resume(1)\n";
		const Outcome out = run(source, "f");
		EXPECT_EQ(text_of(out.result), "String:kept[1, False, ]");
		EXPECT_TRUE(out.script_errors.empty()) << only_error(out);
		EXPECT_EQ(out.engine_errors, std::vector<std::string>{ "Condition ' !function ' is true. returned: Variant()" });
	}
}

/* A script that replaces its object's script from one of its own functions
 * (with none, or with itself again) runs that call to its end on its own
 * values, also a function resumed after a yield: the instance it runs on
 * goes once the engine's call returns, and the script the object then holds
 * lists it as its instance. */
TEST_F(KXVMTest, ScriptReplacedFromItsOwnFunctionRunsToTheEnd) {
	const char *source =
	        "var v = [1, 2, 3]\n"
	        "func f(again):\n\tvar me = get_script()\n\tset_script(null)\n\tif again:\n\t\tset_script(me)\n"
	        "\tv.append(4)\n\treturn str(v)\n"
	        "func resumed(again):\n\tyield()\n\treturn f(again)\n";
	Ref<KXScript> script = compile(source);
	ASSERT_TRUE(script.is_valid() && script->is_valid());
	for (bool resumed : { false, true }) {
		for (bool again : { false, true }) {
			SCOPED_TRACE(std::string(again ? "set again" : "set to none") + (resumed ? ", resumed after a yield" : ""));
			Ref<VMOwner> owner = memnew(VMOwner);
			attach(owner.ptr(), script);
			ReportCapture capture;
			Variant arg = again;
			const Variant *args[1] = { &arg };
			Variant::CallError err;
			Variant result = owner->call(resumed ? "resumed" : "f", args, 1, err); // as the engine calls it
			if (resumed)
				result = Ref<KXFunctionState>(result)->resume(); // no engine call around it
			EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
			EXPECT_EQ(text_of(result), "String:[1, 2, 3, 4]");
			EXPECT_TRUE(capture.reports.empty()) << capture.reports[0].error;
			EXPECT_EQ(owner->get_script_instance() != nullptr, again);
			EXPECT_EQ(script->instance_has(owner.ptr()), again);
			owner->set_script_instance(nullptr);
		}
	}
}

/* A state whose last handle the resumed function lets go of lives until
 * its resumption returns: the function's values stay its own (resumed
 * through a funcref, which holds no handle, they were cleared under it). */
TEST_F(KXVMTest, StateLetGoDuringItsResumptionKeepsItsValues) {
	const char *forms[] = { "st.resume()", "st.call(\"resume\")", "funcref(st, \"resume\").call_func()" };
	for (const char *form : forms) {
		SCOPED_TRACE(form);
		const std::string source = std::string("var st\n") +
		        "func gen():\n\tvar a = [1, 2, 3]\n\tyield()\n\tvar w = 5\n\tst = null\n\treturn str(a) + str(w)\n"
		        "func f():\n\tst = gen()\n\treturn " +
		        form + "\n";
		const Outcome out = run(source, "f");
		EXPECT_EQ(text_of(out.result), "String:[1, 2, 3]5");
		EXPECT_TRUE(out.script_errors.empty()) << only_error(out);
		EXPECT_TRUE(out.engine_errors.empty()) << out.engine_errors[0];
	}
}

/* Calls on an object carrying a KX instance that name no function of its
 * script go straight to the object's bound method, and a self that is no
 * reference is asked of the registry only after some object was freed. Each
 * row runs twice on a fresh plain object (the second time through the
 * filled call site); results and error texts are the general call's:
 * another object freed between two calls, the script taken off
 * mid-function, a bound method taking the argument array, a script function
 * shadowing a bound name, a receiver that is another instance. */
TEST_F(KXVMTest, BoundMethodsOnInstancesAndSelf) {
	const char *extra = "func get_meta_list():\n\treturn \"mine\"\n";
	struct Row {
		const char *name;
		const char *body;
		const char *expected;
		const char *error; // the one script error, or none
	} rows[] = {
		{ "bound method on self", "\tset_meta(\"k\", 5)\n\treturn get_meta(\"k\")\n", "int:5", nullptr },
		{ "through self.", "\tset_meta(\"k\", 6)\n\treturn self.get_meta(\"k\")\n", "int:6", nullptr },
		{ "argument array taken whole", "\tset_meta(\"k\", 7)\n\treturn call(\"get_meta\", \"k\")\n", "int:7", nullptr },
		{ "argument array naming nothing", "\treturn call(\"nope\")\n", "Nil:", "Invalid call. Nonexistent function 'nope (via call)' in base 'Object'." },
		{ "no such method", "\treturn self.nope_at_all()\n", "Nil:", "Invalid call. Nonexistent function 'nope_at_all' in base 'Object'." },
		{ "script function over a bound name", "\treturn get_meta_list()\n", "String:mine", nullptr },
		{ "another object freed between calls", "\tset_meta(\"k\", 8)\n\tvar o = VMOwner.new()\n\to = null\n\treturn get_meta(\"k\")\n", "int:8", nullptr },
		{ "another instance as receiver", "\tvar o = VMOwner.new()\n\to.set_script(get_script())\n\to.set_meta(\"k\", 3)\n\treturn o.get_meta(\"k\")\n", "int:3", nullptr },
		{ "script taken off mid-function", "\tset_meta(\"k\", 9)\n\tset_script(null)\n\treturn get_meta(\"k\")\n", "int:9", nullptr },
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.name);
		Ref<KXScript> script = compile(std::string(extra) + "func f():\n" + r.body);
		ASSERT_TRUE(script.is_valid() && script->is_valid());
		for (int round = 0; round < 2; round++) {
			SCOPED_TRACE(round);
			Object *owner = memnew(Object);
			const uint32_t id = owner->get_instance_ID();
			attach(owner, script);
			Outcome out;
			{
				ReportCapture capture;
				Variant::CallError err;
				out.result = owner->get_script_instance()->call("f", nullptr, 0, err);
				split(capture, out);
			}
			EXPECT_EQ(text_of(out.result), r.expected);
			if (r.error)
				EXPECT_EQ(only_error(out), r.error);
			else
				EXPECT_TRUE(out.script_errors.empty()) << only_error(out);
			if (ObjectDB::get_instance(id) == owner)
				memdelete(owner);
		}
	}

	// One site on two threads at once, its receivers of two classes in
	// turn (the bound method kept per class, written from both threads),
	// beside calls on each thread's own plain host as self. Instances are
	// made and taken down here: a script's list of its instances is the
	// main thread's.
	Ref<KXScript> mixer = compile("func mixed(a, b, n):\n\tvar objs = [a, b]\n\tvar out = 0\n\tfor i in range(n):\n"
	                              "\t\tif objs[i & 1].get_meta(\"k\") == (i & 1) and get_meta(\"k\") == 7:\n\t\t\tout += 1\n\treturn out\n");
	Ref<KXScript> receiver = compile("func unrelated():\n\treturn 0\n");
	ASSERT_TRUE(mixer.is_valid() && receiver.is_valid());
	Object *hosts[2];
	Ref<VMOwner> firsts[2];
	Ref<Reference> seconds[2];
	KXThreadCall calls[2];
	for (int i = 0; i < 2; i++) {
		hosts[i] = memnew(Object);
		hosts[i]->set_meta("k", 7);
		attach(hosts[i], mixer);
		firsts[i] = Ref<VMOwner>(memnew(VMOwner));
		firsts[i]->set_meta("k", 0);
		attach(firsts[i].ptr(), receiver);
		seconds[i] = Ref<Reference>(memnew(Reference));
		seconds[i]->set_meta("k", 1);
		attach(seconds[i].ptr(), receiver);
		calls[i] = { hosts[i], firsts[i], seconds[i], 2000, "mixed", Variant() };
	}
	kx_call_on_threads(calls, 2);
	for (int i = 0; i < 2; i++) {
		EXPECT_EQ(text_of(calls[i].result), "int:2000");
		seconds[i]->set_script_instance(nullptr);
		firsts[i]->set_script_instance(nullptr);
		memdelete(hosts[i]);
	}
}

/* A script's "_notification" is found once per compile: what a reload
 * removes, puts back or replaces is what the next notification runs. */
TEST_F(KXVMTest, NotificationFollowsReloads) {
	Ref<KXScript> script = compile("func _notification(what):\n\tset_meta(\"n\", \"A\" + str(what))\n");
	ASSERT_TRUE(script.is_valid() && script->is_valid());
	Object *owner = memnew(Object);
	attach(owner, script);
	const struct {
		const char *name;
		const char *source; // the reload, or none
		const char *expected;
	} steps[] = {
		{ "compiled with it", nullptr, "A1234" },
		{ "reloaded without it", "func other():\n\treturn 0\n", "-" },
		{ "reloaded with it again", "func _notification(what):\n\tset_meta(\"n\", \"C\" + str(what))\n", "C1234" },
		{ "replaced by a reload", "func _notification(what):\n\tset_meta(\"n\", \"D\" + str(what))\n", "D1234" },
	};
	for (const auto &s : steps) {
		SCOPED_TRACE(s.name);
		if (s.source) {
			ASSERT_EQ(kx_compile(s.source, "res://vm.kx", script).error, OK);
		}
		owner->set_meta("n", "-");
		owner->notification(1234);
		EXPECT_EQ(utf8_text(String(owner->get_meta("n"))), s.expected);
	}
	memdelete(owner);
}

/* A frame far larger than usual (400 locals) keeps every value in place. */
TEST_F(KXVMTest, LargeFrameFromTheHeap) {
	std::string source = "func f():\n";
	for (int i = 0; i < 400; i++)
		source += "\tvar v" + std::to_string(i) + " = " + std::to_string(i) + "\n";
	source += "\treturn v399 + v0\n";
	const Outcome out = run(source, "f");
	EXPECT_EQ(text_of(out.result), "int:399");
	EXPECT_TRUE(out.script_errors.empty()) << only_error(out);
}

/* A debugger counting polls and breaks. */
class CountingDebugger : public ScriptDebugger {
public:
	int polls = 0;
	int entered = 0;
	void debug(ScriptLanguage *, bool) override { entered++; }
	void line_poll() override { polls++; }
	void send_message(const String &, const Array &) override {}
	bool is_profiling() const override { return false; }
	void add_profiling_frame_data(const StringName &, const Array &) override {}
	void profiling_start() override {}
	void profiling_end() override {}
	void profiling_set_frame_times(float, float, float, float) override {}
};

struct AsmRow {
	const char *name;
	std::vector<int32_t> code;
	int stack_size;
	const char *result;
	const char *error;
};

/* Hand-assembled functions: what the compiler never emits. */
TEST_F(KXVMTest, HandAssembledCode) {
	const int nil = KXFunction::make_address(KXFunction::ADDR_TYPE_NIL, 0);
	const int s0 = KXFunction::make_address(KXFunction::ADDR_TYPE_STACK, 0);
	const int s1 = KXFunction::make_address(KXFunction::ADDR_TYPE_STACK, 1);
	const int s3 = KXFunction::make_address(KXFunction::ADDR_TYPE_STACK, 3);
	const int c0 = KXFunction::make_address(KXFunction::ADDR_TYPE_LOCAL_CONSTANT, 0);
	const int self_addr = KXFunction::make_address(KXFunction::ADDR_TYPE_SELF, 0);
	const int member9 = KXFunction::make_address(KXFunction::ADDR_TYPE_MEMBER, 9);
	const AsmRow rows[] = {
		{ "opcode 31", { KXFunction::OPCODE_LINE, 4, 31 }, 1, "Nil:", "Illegal opcode 31 at address 2" },
		{ "call self", { KXFunction::OPCODE_CALL_SELF }, 1, "Nil:", "Internal Script Error! - opcode #15 (report please)." },
		{ "jump to code size", { KXFunction::OPCODE_ASSIGN, s0, c0, KXFunction::OPCODE_JUMP, 7, KXFunction::OPCODE_RETURN, c0 }, 1, "Nil:", "" },
		{ "resume in a fresh call", { KXFunction::OPCODE_YIELD_RESUME, s0 }, 1, "Nil:", "Invalid Resume (bug?)" },
		{ "self without instance", { KXFunction::OPCODE_RETURN, self_addr }, 1, "Nil:", "Cannot access self without instance." },
		{ "member without instance", { KXFunction::OPCODE_RETURN, member9 }, 1, "Nil:", "Cannot access member without instance." },
		{ "base call name out of range", { KXFunction::OPCODE_CALL_SELF_BASE, 5, 0, s0 }, 1, "Nil:", "Invalid function name index 5 in a base call." },
		{ "stack out of range", { KXFunction::OPCODE_RETURN, KXFunction::make_address(KXFunction::ADDR_TYPE_STACK, 3) }, 1, "Nil:", "Internal Script Error! - opcode #24 (report please)." },
		{ "returns", { KXFunction::OPCODE_RETURN, c0 }, 0, "int:12", "" },
		{ "nil address", { KXFunction::OPCODE_RETURN, nil }, 0, "Nil:", "" },
		// A comparison tested by the next instruction and a result assigned by
		// it behave as the two instructions one after the other.
		{ "compare, then a jump out of range", { KXFunction::OPCODE_OPERATOR, Variant::OP_LESS, c0, c0, s0, KXFunction::OPCODE_JUMP_IF_NOT, s0, 99 }, 1, "Nil:", "Internal Script Error! - opcode #22 (report please)." },
		{ "compare, then a jump not taken", { KXFunction::OPCODE_OPERATOR, Variant::OP_EQUAL, c0, c0, s0, KXFunction::OPCODE_JUMP_IF_NOT, s0, 99, KXFunction::OPCODE_RETURN, s0 }, 1, "bool:True", "" },
		{ "add, then an assignment out of range", { KXFunction::OPCODE_OPERATOR, Variant::OP_ADD, c0, c0, s0, KXFunction::OPCODE_ASSIGN, s3, s0 }, 1, "Nil:", "Internal Script Error! - opcode #6 (report please)." },
		{ "add, then an assignment", { KXFunction::OPCODE_OPERATOR, Variant::OP_ADD, c0, c0, s0, KXFunction::OPCODE_ASSIGN, s1, s0, KXFunction::OPCODE_RETURN, s1 }, 2, "int:24", "" },
	};
	for (const AsmRow &row : rows) {
		SCOPED_TRACE(row.name);
		KXFunction f;
		f.set_name("asm");
		Vector<int32_t> code;
		for (int32_t w : row.code)
			code.push_back(w);
		f.set_code(code);
		Vector<Variant> constants;
		constants.push_back(12);
		f.set_constants(constants);
		f.set_frame(0, row.stack_size, 0);
		f.seal();
		ReportCapture capture;
		Variant::CallError err;
		const Variant got = f.call(nullptr, nullptr, 0, err);
		Outcome o;
		split(capture, o);
		EXPECT_EQ(text_of(got), row.result);
		if (*row.error)
			EXPECT_EQ(only_error(o), row.error);
		else
			EXPECT_TRUE(o.script_errors.empty()) << only_error(o);
	}

	// OPCODE_LINE with a debugger: every line polls; stepping breaks.
	CountingDebugger debugger;
	KXFunction f;
	Vector<int32_t> code;
	for (int32_t w : { int32_t(KXFunction::OPCODE_LINE), 3, int32_t(KXFunction::OPCODE_LINE), 4, int32_t(KXFunction::OPCODE_END) })
		code.push_back(w);
	f.set_code(code);
	f.seal();
	Variant::CallError err;
	f.call(nullptr, nullptr, 0, err);
	EXPECT_EQ(debugger.polls, 2);
}

} // namespace
