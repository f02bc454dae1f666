/* The KX compiler: the code each construct compiles to, word by word with
 * the addresses decoded; the script tables of a base, a derived script and
 * their inner classes; every compile error with its code, line and column,
 * from small fixture files loaded through the resource loader; the address
 * limit met through the test hook; and a deep tree compiled on an engine
 * thread whose stack is too small for it. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/object_type_db.h"
#include "core/os/thread.h"
#include "core/register_core_types.h"
#include "modules/kxscript/kx_compiler.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/modules/kxscript/kx_compile_helpers.h"
#include "tests/support/report_capture.h"

namespace kxcompilefixture {

// An engine class scripts extend: an integer constant and a signal of its own.
class CompileNative : public Reference {
	OBJ_TYPE(CompileNative, Reference);

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_integer_constant(get_type_static(), "NATIVE_VALUE", 42);
		ObjectTypeDB::add_signal(get_type_static(), MethodInfo("pinged"));
	}
};

} // namespace kxcompilefixture

namespace {

/* The language with its global names over the project settings of a
 * temporary project folder, and the test loader reading .kx files there. */
class KXCompilerTest : public testing::Test {
protected:
	TempFolder tmp;
	TestGlobals *globals = nullptr;
	KXScriptLanguage *language = nullptr;

	static KXTestLoader &loader() {
		static KXTestLoader instance;
		return instance;
	}

	static void SetUpTestSuite() {
		static bool registered = false;
		if (registered)
			return;
		ObjectTypeDB::register_type<kxcompilefixture::CompileNative>();
		ObjectTypeDB::register_type<KXScript>();
		ResourceLoader::add_resource_format_loader(&loader());
		registered = true;
	}

	void SetUp() override {
		tmp.make_dir("project");
		globals = new TestGlobals(tmp.str("project"));
		register_core_singletons();
		language = new KXScriptLanguage;
		language->init();
		loader().results.clear();
	}
	void TearDown() override {
		loader().results.clear();
		delete language;
		delete globals;
	}

	void write(const std::string &p_rel, const std::string &p_text) { tmp.write("project/" + p_rel, p_text); }
	Ref<KXScript> load(const std::string &p_path) {
		RES res = ResourceLoader::load(p_path.c_str());
		return res.is_valid() ? Ref<KXScript>(res->cast_to<KXScript>()) : Ref<KXScript>();
	}
};

const KXFunction *function_of(const Ref<KXScript> &p_script, const char *p_name) {
	if (p_script.is_null())
		return nullptr;
	const Map<StringName, KXFunction *>::Element *E = p_script->debug_get_member_functions().find(p_name);
	return E ? E->get() : nullptr;
}

std::string joined(const std::vector<std::string> &p_lines) {
	std::string out;
	for (const std::string &l : p_lines)
		out += l + "\n";
	return out;
}

struct CodeRow {
	const char *name;
	const char *source;
	const char *function;
	std::vector<std::string> code;
};

std::vector<CodeRow> code_rows();

TEST_F(KXCompilerTest, EmittedCode) {
	const bool dump = getenv("KX_DUMP_CODE") != nullptr;
	for (const CodeRow &r : code_rows()) {
		KXCompileResult c = kx_compile(r.source);
		ASSERT_EQ(c.parse_error, OK) << r.name << ": " << c.text;
		ASSERT_EQ(c.error, OK) << r.name << ": " << c.text;
		const KXFunction *f = function_of(c.script, r.function);
		ASSERT_NE(f, nullptr) << r.name;
		const std::vector<std::string> code = kx_disassemble(f);
		if (dump) {
			printf("%s\n", r.name);
			for (const std::string &l : code)
				printf("\t\"%s\",\n", l.c_str());
			continue;
		}
		EXPECT_EQ(joined(code), joined(r.code)) << r.name;
	}
}

std::vector<CodeRow> code_rows() {
	return {
		{ "and", "func f(a, b):\n\treturn a and b\n", "f", {
			"0 JUMP_IF_NOT var:0 @10",
			"3 JUMP_IF_NOT var:1 @10",
			"6 ASSIGN_TRUE stack:2",
			"8 JUMP @12",
			"10 ASSIGN_FALSE stack:2",
			"12 RETURN stack:2",
			"14 END" } },
		{ "or", "func f(a, b):\n\treturn a or b\n", "f", {
			"0 JUMP_IF var:0 @10",
			"3 JUMP_IF var:1 @10",
			"6 ASSIGN_FALSE stack:2",
			"8 JUMP @12",
			"10 ASSIGN_TRUE stack:2",
			"12 RETURN stack:2",
			"14 END" } },
		{ "conditional", "func f(a, b):\n\treturn a if b else 1\n", "f", {
			"0 JUMP_IF_NOT var:1 @8",
			"3 ASSIGN stack:2 var:0",
			"6 JUMP @11",
			"8 ASSIGN stack:2 const0:int 1",
			"11 RETURN stack:2",
			"13 END" } },
		{ "for", "func f(a):\n\tfor i in a:\n\t\tif i:\n\t\t\tbreak\n\t\tprint(i)\n", "f", {
			"0 ASSIGN stack:3 var:0",
			"3 ITERATE_BEGIN stack:2 stack:3 @10 stack:1",
			"8 JUMP @17",
			"10 JUMP @29",
			"12 ITERATE stack:2 stack:3 @10 stack:1",
			"17 JUMP_IF_NOT var:1 @22",
			"20 JUMP @10",
			"22 CALL_BUILT_IN print #1 var:1 stack:4",
			"27 JUMP @12",
			"29 END" } },
		{ "while", "func f(a):\n\twhile a > 0:\n\t\ta -= 1\n\t\tif a == 3:\n\t\t\tcontinue\n\t\tbreak\n", "f", {
			"0 JUMP @4",
			"2 JUMP @34",
			"4 OPERATOR > var:0 const0:int 0 stack:1",
			"9 JUMP_IF_NOT stack:1 @2",
			"12 OPERATOR - var:0 const1:int 1 stack:2",
			"17 ASSIGN var:0 stack:2",
			"20 OPERATOR == var:0 const2:int 3 stack:1",
			"25 JUMP_IF_NOT stack:1 @30",
			"28 JUMP @4",
			"30 JUMP @2",
			"32 JUMP @4",
			"34 END" } },
		{ "named chain store", "func f(a, v):\n\ta.b.c = v\n", "f", {
			"0 GET_NAMED var:0 'b' stack:4",
			"4 SET_NAMED stack:4 'c' var:1",
			"8 SET_NAMED var:0 'b' stack:4",
			"12 END" } },
		{ "indexed compound", "func f(a, i):\n\ta[i] += 1\n", "f", {
			"0 GET var:0 var:1 stack:5",
			"4 OPERATOR + stack:5 const0:int 1 stack:5",
			"9 SET var:0 var:1 stack:5",
			"13 END" } },
		{ "mixed chain store", "var m\nfunc f(i, v):\n\tm[i].x[2] = v\n", "f", {
			"0 GET member:0 var:0 stack:3",
			"4 GET_NAMED stack:3 'x' stack:4",
			"8 SET stack:4 const0:int 2 var:1",
			"12 SET_NAMED stack:3 'x' stack:4",
			"16 SET member:0 var:0 stack:3",
			"20 END" } },
		{ "defaults", "func f(a, b = 1, c = \"x\"):\n\treturn c\n", "f", {
			"0 JUMP_TO_DEF_ARGUMENT",
			"1 ASSIGN var:1 const0:int 1",
			"4 ASSIGN var:2 const1:String x",
			"7 RETURN var:2",
			"9 END" } },
		{ "yield", "func f(o):\n\tyield()\n\tvar r = yield(o, \"done\")\n", "f", {
			"0 YIELD",
			"1 YIELD_RESUME stack:1",
			"3 YIELD_SIGNAL var:0 const0:String done",
			"6 YIELD_RESUME stack:3",
			"8 ASSIGN var:1 stack:3",
			"11 END" } },
		{ "calls", "func f(o):\n\to.g(1, 2)\n\treturn o.g(1, 2)\n", "f", {
			"0 CALL #2 var:0 'g' const0:int 1 const1:int 2 stack:1",
			"7 CALL_RETURN #2 var:0 'g' const0:int 1 const1:int 2 stack:1",
			"14 RETURN stack:1",
			"16 END" } },
		{ "static calls", "func f():\n\tpass\nstatic func s():\n\tf()\n\treturn f()\n", "s", {
			"0 CALL #0 class 'f' stack:0",
			"5 CALL_RETURN #0 class 'f' stack:0",
			"10 RETURN stack:0",
			"12 END" } },
		{ "array constants", "func f():\n\tvar a = [1, 2, 3]\n\treturn 1\n", "f", {
			"0 CONSTRUCT_ARRAY #3 const0:int 1 const1:int 2 const2:int 3 stack:2",
			"6 ASSIGN var:0 stack:2",
			"9 RETURN const0:int 1",
			"11 END" } },
		{ "constant keys read by name", "func f(a):\n\treturn a[\"k\"] + a[0]\n", "f", {
			"0 GET_NAMED var:0 'k' stack:1",
			"4 GET var:0 const0:int 0 stack:2",
			"8 OPERATOR + stack:1 stack:2 stack:1",
			"13 RETURN stack:1",
			"15 END" } },
		{ "class constants", "const C = 3\nclass Inner:\n\tvar z\nfunc f():\n\treturn [C, Inner]\n", "f", {
			"0 CONSTRUCT_ARRAY #2 cconst:C cconst:Inner stack:0",
			"5 RETURN stack:0",
			"7 END" } },
		{ "dictionary, constructor, built-in", "func f(x):\n\treturn [{1: x, \"k\": 2.0}, Vector2(x, 1), abs(x)]\n", "f", {
			"0 CONSTRUCT_DICTIONARY #2 const0:int 1 var:0 const1:String k const2:float 2 stack:1",
			"7 CONSTRUCT Vector2 #2 var:0 const0:int 1 stack:2",
			"13 CALL_BUILT_IN abs #1 var:0 stack:3",
			"18 CONSTRUCT_ARRAY #3 stack:1 stack:2 stack:3 stack:1",
			"24 RETURN stack:1",
			"26 END" } },
		{ "unary and type test", "func f(x):\n\treturn [+x, -x, not x, ~x, x extends Reference]\n", "f", {
			"0 OPERATOR + (positive) var:0 var:0 stack:1",
			"5 OPERATOR - (negation) var:0 var:0 stack:2",
			"10 OPERATOR not var:0 var:0 stack:3",
			"15 OPERATOR ~ var:0 var:0 stack:4",
			"20 EXTENDS_TEST var:0 global:Reference stack:5",
			"24 CONSTRUCT_ARRAY #5 stack:1 stack:2 stack:3 stack:4 stack:5 stack:1",
			"32 RETURN stack:1",
			"34 END" } },
		{ "members and getters", "var x = 1 setget set_x, get_x\nvar y\nfunc set_x(v):\n\tpass\nfunc get_x():\n\treturn 1\nfunc f(v):\n\tx = v\n\tself.x = v\n\ty = self.x\n\treturn self.y\n", "f", {
			"0 ASSIGN member:0 var:0",
			"3 SET_NAMED self 'x' var:0",
			"7 GET_NAMED self 'x' stack:1",
			"11 ASSIGN member:1 stack:1",
			"14 RETURN member:1",
			"16 END" } },
		{ "locals shadow members", "var speed\nfunc f(speed):\n\treturn speed\n", "f", {
			"0 RETURN var:0",
			"2 END" } },
		{ "initializer values", "var speed = speed\nvar other = speed + 1\nfunc _init(speed, b = 1):\n\tprint(speed)\n", "_init", {
			"0 ASSIGN member:0 member:0",
			"3 OPERATOR + var:0 const0:int 1 stack:2",
			"8 ASSIGN member:1 stack:2",
			"11 JUMP_TO_DEF_ARGUMENT",
			"12 ASSIGN var:1 const0:int 1",
			"15 CALL_BUILT_IN print #1 var:0 stack:2",
			"20 END" } },
		{ "parent call", "extends Reference\nfunc f(x):\n\t.f(x, 1)\n", "f", {
			"0 CALL_SELF_BASE 'f' #2 var:0 const0:int 1 stack:1",
			"6 END" } },
		{ "return nil, no lines", "func f():\n\tbreakpoint\n\tassert(true)\n\treturn\n", "f", {
			"0 ASSERT const0:bool True",
			"2 RETURN nil",
			"4 END" } },
		{ "constants by type", "func f():\n\treturn [1, 1.0, \"1\", 1, true]\n", "f", {
			"0 CONSTRUCT_ARRAY #5 const0:int 1 const1:float 1 const2:String 1 const0:int 1 const3:bool True stack:0",
			"8 RETURN stack:0",
			"10 END" } },
		{ "globals and engine constants", "extends CompileNative\nfunc f():\n\treturn [PI, NATIVE_VALUE, OS]\n", "f", {
			"0 CONSTRUCT_ARRAY #3 const0:float 3.141593 const1:int 42 global:OS stack:0",
			"6 RETURN stack:0",
			"8 END" } },
	};
}

} // namespace
