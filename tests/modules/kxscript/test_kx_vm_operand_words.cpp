/* Operands the VM takes from an instruction's dispatch word: the three of a
 * GET or SET, the arguments and result of a call by name and the slot a
 * RETURN moves out of, where sealing found them in the frame or among the
 * local constants. Each row runs twice (the second run meets the call sites
 * already cached), on an instance whose owner is a plain Object and on one
 * whose owner is a counted Reference, and must give what the general decode
 * of every address gives: results, error texts and their lines, the key
 * order of the dictionaries. Rows reach past the word's fields too (locals
 * past its slots, constants past its indices), where the step decodes each
 * address as before. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object_type_db.h"
#include "core/reference.h"
#include "modules/kxscript/kx_function.h"
#include "tests/modules/kxscript/kx_compile_helpers.h"
#include "tests/modules/kxscript/kx_project_fixture.h"
#include "tests/support/report_capture.h"

namespace {

class KXOperandWordsTest : public KXProjectTest {
protected:
	static void SetUpTestSuite() { kx_register_script_types(); }

	struct Outcome {
		std::string result;
		std::vector<std::string> script_errors; // "text|file:line"
	};

	/* Calls f() on a fresh instance of p_source owned by p_owner. */
	static Outcome run_on(Object *p_owner, const std::string &p_source) {
		Outcome out;
		KXCompileResult c = kx_compile(p_source, "res://vm.kx");
		EXPECT_EQ(c.parse_error, OK) << c.text;
		EXPECT_EQ(c.error, OK) << c.text;
		if (c.script.is_null() || !c.script->is_valid())
			return out;
		ReportCapture capture;
		kx_attach(p_owner, c.script);
		Variant::CallError err;
		const Variant got = p_owner->get_script_instance()->call("f", nullptr, 0, err);
		EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
		out.result = utf8_text(String(got));
		for (const Report &r : capture.reports) {
			if (r.type == ERR_HANDLER_SCRIPT)
				out.script_errors.push_back(r.error + "|" + r.file + ":" + std::to_string(r.line));
		}
		p_owner->set_script_instance(nullptr);
		return out;
	}
};

/* f() declaring p_count locals v0, v1, ... (vN holding N) before p_tail. */
std::string many_locals(int p_count, const char *p_tail) {
	std::string body = "func f():\n";
	for (int i = 0; i < p_count; i++)
		body += "\tvar v" + std::to_string(i) + " = " + std::to_string(i) + "\n";
	return body + p_tail;
}

/* f() whose first line makes p_count constants (an array a of 1000, 1001,
 * ...) before p_tail, so that the constants p_tail uses come after them. */
std::string many_constants(int p_count, const char *p_tail) {
	std::string body = "func f():\n\tvar a = [";
	for (int i = 0; i < p_count; i++)
		body += (i ? ", " : "") + std::to_string(1000 + i);
	return body + "]\n" + p_tail;
}

TEST_F(KXOperandWordsTest, OperandsFromTheDispatchWord) {
	struct Row {
		const char *name;
		std::string source;
		const char *result; // String(f()), for a row without an error
		const char *error; // "text|file:line" of the one script error, or ""
	} rows[] = {
		{ "dict locals", "func f():\n\tvar d = {}\n\tvar s = 0\n\tfor i in range(50):\n\t\tvar k = i & 7\n\t\td[k] = i\n\t\td[k + 8] = k\n\t\ts = s + d[k] + d[k + 8]\n\treturn str([s, d.size(), d.keys()])\n",
		        "[1394, 16, [8, 0, 9, 1, 10, 2, 11, 3, 12, 4, 13, 5, 14, 6, 15, 7]]", "" },
		{ "dict constants", "func f():\n\tvar d = {}\n\td[3] = 7\n\td[\"k\"] = \"v\"\n\td[2.5] = [1]\n\tvar x = d[3]\n\tvar y = d[\"k\"]\n\treturn str([x, y, d[2.5], d])\n",
		        "[7, v, [1], (2.5:[1]), (3:7), (k:v)]", "" },
		{ "dict member", "var m = {}\nfunc f():\n\tfor i in range(5):\n\t\tm[i] = i * i\n\tvar s = 0\n\tfor i in range(5):\n\t\ts += m[i]\n\treturn str([s, m])\n",
		        "[30, (0:0), (1:1), (2:4), (3:9), (4:16)]", "" },
		{ "dict past fields", many_locals(70, "\tvar d = {}\n\td[v66] = v67\n\tv68 = d[v66]\n\treturn str([v68, d])\n"),
		        "[67, (66:67)]", "" },
		{ "constants past fields", many_constants(70, "\tvar d = {}\n\td[2000] = 2001\n\td[2002] = \"x2003\"\n\treturn str([d[2000], d[2002], a.size(), d])\n"),
		        "[2001, x2003, 70, (2000:2001), (2002:x2003)]", "" },
		{ "get into source", "func f():\n\tvar d = {1: {2: 3}}\n\td = d[1]\n\tvar a = [[5, 6]]\n\ta = a[0]\n\treturn str([d, d[2], a, a[1]])\n",
		        "[(2:3), 3, [5, 6], 6]", "" },
		{ "shared dict", "func f():\n\tvar d = {1: 1}\n\tvar e = d\n\tvar k = 2\n\te[k] = 5\n\treturn str([d, e])\n",
		        "[(1:1), (2:5), (1:1), (2:5)]", "" },
		{ "dict modified while iterated", "func f():\n\tvar d = {1: 1, 2: 2}\n\tvar out = []\n\tfor k in d:\n\t\tout.append(k)\n\t\tif out.size() < 6:\n\t\t\td[k + 10] = k\n\treturn str([out, d])\n",
		        "[[1, 2, 11, 12, 21, 22, 31], (1:1), (11:1), (12:2), (2:2), (21:11), (22:12), (31:21)]", "" },
		{ "string index", "func f():\n\tvar s = \"abc\"\n\tvar i = 1\n\tvar c = s[i]\n\ts[i] = \"X\"\n\treturn str([c, s])\n",
		        "[b, aXc]", "" },
		{ "missing key", "func f():\n\tvar d = {1: 2}\n\tvar k = 5\n\treturn d[k]\n",
		        "", "Invalid get index '5' (on base: 'Dictionary').|res://vm.kx:4" },
		{ "array out of range", "func f():\n\tvar a = [1, 2]\n\tvar i = 2\n\ta[i] = 3\n\treturn a\n",
		        "", "Invalid set index '2' (on base: 'Array').|res://vm.kx:4" },
		{ "array read out of range", "func f():\n\tvar a = [1, 2]\n\tvar i = -3\n\treturn a[i]\n",
		        "", "Invalid get index '-3' (on base: 'Array').|res://vm.kx:4" },
		{ "set on int", "func f():\n\tvar a = 4\n\tvar i = 0\n\ta[i] = 3\n\treturn a\n",
		        "", "Invalid set index '0' (on base: 'int').|res://vm.kx:4" },
		{ "call args kinds", "var m = 4\nfunc g(a, b, c):\n\treturn a * 100 + b * 10 + c\nfunc f():\n\tvar x = 1\n\tvar r = g(x, 2, m)\n\tvar q = g(m, x, x)\n\tm = g(x, x, x)\n\treturn str([r, q, m])\n",
		        "[124, 411, 111]", "" },
		{ "call statement", "var m = 0\nfunc g(a):\n\tm += a\nfunc f():\n\tvar x = 3\n\tg(x)\n\tg(x)\n\treturn m\n",
		        "6", "" },
		{ "call on value", "func f():\n\tvar a = [3, 1, 2]\n\tvar x = 9\n\ta.push_back(x)\n\tvar n = a.size()\n\treturn str([a, n, a.find(x)])\n",
		        "[[3, 1, 2, 9], 4, 3]", "" },
		{ "call dst past field", "func g(a):\n\treturn a + 1\n" + many_locals(130, "\tv129 = g(v128)\n\tv127 = g(v129)\n\treturn str([v127, v129])\n"),
		        "[130, 129]", "" },
		{ "call args past frame fields", "func g(a, b):\n\treturn a - b\n" + many_locals(130, "\treturn g(v129, v128)\n"),
		        "1", "" },
		{ "default args", "func g(a, b = 5, c = 7):\n\treturn a + b + c\nfunc f():\n\tvar x = 1\n\treturn str([g(x), g(x, x), g(x, x, x)])\n",
		        "[13, 9, 3]", "" },
		{ "recursion", "func fib(n):\n\tif n < 2:\n\t\treturn n\n\treturn fib(n - 1) + fib(n - 2)\nfunc f():\n\tvar n = 15\n\treturn fib(n)\n",
		        "610", "" },
		{ "call too many", "func g(a):\n\treturn a\nfunc f():\n\tvar x = 1\n\treturn g(x, x)\n",
		        "", "Invalid call to function 'g' in base 'Object'. Expected 1 arguments.|res://vm.kx:5" },
		{ "call too few", "func g(a, b):\n\treturn a\nfunc f():\n\tvar x = 1\n\treturn g(x)\n",
		        "", "Invalid call to function 'g' in base 'Object'. Expected 2 arguments.|res://vm.kx:5" },
		{ "call missing", "func f():\n\tvar x = 1\n\treturn self.nothing_here(x)\n",
		        "", "Invalid call. Nonexistent function 'nothing_here' in base 'Object'.|res://vm.kx:3" },
		{ "return kinds", "var m = [7]\nfunc loc():\n\tvar a = [1, 2]\n\treturn a\nfunc con():\n\treturn 3\nfunc mem():\n\treturn m\nfunc me():\n\treturn self\nfunc f():\n\tvar a = loc()\n\ta.append(3)\n\tvar b = loc()\n\tvar c = mem()\n\tc.append(8)\n\treturn str([a, b, con(), m, me() == self])\n",
		        "[[1, 2, 3], [1, 2], 3, [7, 8], True]", "" },
		{ "return argument", "func g(a):\n\treturn a\nfunc f():\n\tvar x = [1]\n\tvar y = g(x)\n\ty.append(2)\n\treturn str([x, y])\n",
		        "[[1, 2], [1, 2]]", "" },
		// A call named "free" keeps its own test on every run; any other
		// name skips it.
		{ "free on a reference", "func f():\n\tvar r = Reference.new()\n\tr.free()\n\treturn 0\n", "",
		        "Attempted to free a reference.|res://vm.kx:3" },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		for (int owner_kind = 0; owner_kind < 2; owner_kind++) {
			SCOPED_TRACE(owner_kind ? "counted owner" : "plain owner");
			Ref<Reference> counted;
			Object *plain = nullptr;
			Object *owner;
			if (owner_kind) {
				counted = Ref<Reference>(memnew(Reference));
				owner = counted.ptr();
			} else {
				plain = memnew(Object);
				owner = plain;
			}
			for (int round = 0; round < 2; round++) {
				const Outcome out = run_on(owner, row.source);
				if (*row.error) {
					ASSERT_EQ(out.script_errors.size(), 1u);
					EXPECT_EQ(out.script_errors[0], row.error);
				} else {
					EXPECT_EQ(out.result, row.result);
					EXPECT_TRUE(out.script_errors.empty()) << out.script_errors[0];
				}
			}
			if (plain)
				memdelete(plain);
		}
	}
}

/* Hand-assembled calls and index steps whose operands sealing must not put in
 * the word: each fails as the general decode makes it fail, with the report
 * of the check it trips, and a call that passes the checks runs. */
TEST_F(KXOperandWordsTest, HandAssembledOperandsOutsideTheWord) {
	using F = KXFunction;
	const int32_t s0 = F::make_address(F::ADDR_TYPE_STACK, 0);
	const int32_t s1 = F::make_address(F::ADDR_TYPE_STACK, 1);
	const int32_t s9 = F::make_address(F::ADDR_TYPE_STACK, 9);
	const int32_t c0 = F::make_address(F::ADDR_TYPE_LOCAL_CONSTANT, 0);
	const int32_t c5 = F::make_address(F::ADDR_TYPE_LOCAL_CONSTANT, 5);
	struct Row {
		const char *name;
		std::vector<int32_t> code;
		int call_size;
		const char *report; // the first report's text (the address check's, where one trips)
	} rows[] = {
		{ "call, name index out of range, arguments in the frame", { F::OPCODE_CALL_RETURN, 1, s0, 7, s1, s0, F::OPCODE_END }, 1,
		        "Condition ' nameg<0 || nameg>=_global_names_count ' is true. Breaking..:" },
		{ "call, count past the call area, name in range", { F::OPCODE_CALL_RETURN, 2, s0, 0, s1, s1, s0, F::OPCODE_END }, 1,
		        "Condition ' argc<0 || argc>_call_size ' is true. Breaking..:" },
		{ "call, argument past the frame", { F::OPCODE_CALL_RETURN, 1, s0, 0, s9, s0, F::OPCODE_END }, 1, "Index address out of size (_stack_size)." },
		{ "call, result past the frame", { F::OPCODE_CALL_RETURN, 1, s0, 0, s1, s9, F::OPCODE_END }, 1, "Index address out of size (_stack_size)." },
		{ "get, index past the frame", { F::OPCODE_GET, s0, s9, s1, F::OPCODE_END }, 0, "Index address out of size (_stack_size)." },
		{ "set, constant past the table", { F::OPCODE_SET, s0, c5, s1, F::OPCODE_END }, 0, "Index address out of size (_constant_count)." },
		{ "return past the frame", { F::OPCODE_RETURN, s9 }, 0, "Index address out of size (_stack_size)." },
		// A method call on an int that passes every check: the value's own error.
		{ "call on an int, all in the word", { F::OPCODE_ASSIGN, s0, c0, F::OPCODE_CALL_RETURN, 1, s0, 0, s0, s1, F::OPCODE_END }, 1,
		        "Invalid call. Nonexistent function 'position' in base 'int'." },
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.name);
		for (int round = 0; round < 2; round++) {
			KXFunction f;
			f.set_name("asm");
			Vector<Variant> constants;
			constants.push_back(4);
			Vector<StringName> names;
			names.push_back("position");
			f.set_constants(constants);
			f.set_global_names(names);
			Vector<int32_t> code;
			for (int32_t w : r.code)
				code.push_back(w);
			f.set_code(code);
			f.set_frame(0, 2, r.call_size);
			f.seal();
			ReportCapture reports;
			Variant::CallError err;
			const Variant got = f.call(nullptr, nullptr, 0, err);
			EXPECT_EQ(got.get_type(), Variant::NIL);
			ASSERT_GE(reports.count(), 1u);
			EXPECT_EQ(reports.reports[0].error, r.report);
		}
	}
}

} // namespace
