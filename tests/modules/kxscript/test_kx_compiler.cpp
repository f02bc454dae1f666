/* The KX compiler: the code each construct compiles to, word by word with
 * the addresses decoded; the script tables of a base, a derived script and
 * their inner classes; every compile error with its code, line and column,
 * from small fixture files loaded through the resource loader; the address
 * limit met through the test hook; and a deep tree compiled on an engine
 * thread whose stack is too small for it. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/object_type_db.h"
#include "core/os/thread.h"
#include "core/register_core_types.h"
#include "core/script_debugger.h"
#include "modules/kxscript/kx_compiler.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/modules/kxscript/kx_compile_helpers.h"
#include "tests/modules/kxscript/kx_project_fixture.h"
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
class KXCompilerTest : public KXProjectTest {
protected:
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
		registered = true;
	}

	void SetUp() override {
		KXProjectTest::SetUp();
		loader().results.clear();
		ResourceLoader::add_resource_format_loader(&loader());
	}
	void TearDown() override {
		ResourceLoader::remove_resource_format_loader(&loader());
		loader().results.clear();
		KXProjectTest::TearDown();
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
		{
		        "and",
		        "func f(a, b):\n\treturn a and b\n",
		        "f",
		        {
		                "0 JUMP_IF_NOT var:0 @10",
		                "3 JUMP_IF_NOT var:1 @10",
		                "6 ASSIGN_TRUE stack:2",
		                "8 JUMP @12",
		                "10 ASSIGN_FALSE stack:2",
		                "12 RETURN stack:2",
		                "14 END",
		        },
		},
		{
		        "or",
		        "func f(a, b):\n\treturn a or b\n",
		        "f",
		        {
		                "0 JUMP_IF var:0 @10",
		                "3 JUMP_IF var:1 @10",
		                "6 ASSIGN_FALSE stack:2",
		                "8 JUMP @12",
		                "10 ASSIGN_TRUE stack:2",
		                "12 RETURN stack:2",
		                "14 END",
		        },
		},
		{
		        "conditional",
		        "func f(a, b):\n\treturn a if b else 1\n",
		        "f",
		        {
		                "0 JUMP_IF_NOT var:1 @8",
		                "3 ASSIGN stack:2 var:0",
		                "6 JUMP @11",
		                "8 ASSIGN stack:2 const0:int 1",
		                "11 RETURN stack:2",
		                "13 END",
		        },
		},
		{
		        "for",
		        "func f(a):\n\tfor i in a:\n\t\tif i:\n\t\t\tbreak\n\t\tprint(i)\n",
		        "f",
		        {
		                "0 ASSIGN stack:3 var:0",
		                "3 ITERATE_BEGIN stack:2 stack:3 @10 stack:1",
		                "8 JUMP @17",
		                "10 JUMP @29",
		                "12 ITERATE stack:2 stack:3 @10 stack:1",
		                "17 JUMP_IF_NOT var:1 @22",
		                "20 JUMP @10",
		                "22 CALL_BUILT_IN print #1 var:1 stack:4",
		                "27 JUMP @12",
		                "29 END",
		        },
		},
		{
		        "while",
		        "func f(a):\n\twhile a > 0:\n\t\ta -= 1\n\t\tif a == 3:\n\t\t\tcontinue\n\t\tbreak\n",
		        "f",
		        {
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
		                "34 END",
		        },
		},
		{
		        "named chain store",
		        "func f(a, v):\n\ta.b.c = v\n",
		        "f",
		        {
		                "0 GET_NAMED var:0 'b' stack:4",
		                "4 SET_NAMED stack:4 'c' var:1",
		                "8 SET_NAMED var:0 'b' stack:4",
		                "12 END",
		        },
		},
		{
		        "indexed compound",
		        "func f(a, i):\n\ta[i] += 1\n",
		        "f",
		        {
		                "0 GET var:0 var:1 stack:5",
		                "4 OPERATOR + stack:5 const0:int 1 stack:5",
		                "9 SET var:0 var:1 stack:5",
		                "13 END",
		        },
		},
		{
		        "mixed chain store",
		        "var m\nfunc f(i, v):\n\tm[i].x[2] = v\n",
		        "f",
		        {
		                "0 GET member:0 var:0 stack:3",
		                "4 GET_NAMED stack:3 'x' stack:4",
		                "8 SET stack:4 const0:int 2 var:1",
		                "12 SET_NAMED stack:3 'x' stack:4",
		                "16 SET member:0 var:0 stack:3",
		                "20 END",
		        },
		},
		{
		        "defaults",
		        "func f(a, b = 1, c = \"x\"):\n\treturn c\n",
		        "f",
		        {
		                "0 JUMP_TO_DEF_ARGUMENT",
		                "1 ASSIGN var:1 const0:int 1",
		                "4 ASSIGN var:2 const1:String x",
		                "7 RETURN var:2",
		                "9 END",
		        },
		},
		{
		        "yield",
		        "func f(o):\n\tyield()\n\tvar r = yield(o, \"done\")\n",
		        "f",
		        {
		                "0 YIELD",
		                "1 YIELD_RESUME stack:1",
		                "3 YIELD_SIGNAL var:0 const0:String done",
		                "6 YIELD_RESUME stack:3",
		                "8 ASSIGN var:1 stack:3",
		                "11 END",
		        },
		},
		{
		        "calls",
		        "func f(o):\n\to.g(1, 2)\n\treturn o.g(1, 2)\n",
		        "f",
		        {
		                "0 CALL #2 var:0 'g' const0:int 1 const1:int 2 stack:1",
		                "7 CALL_RETURN #2 var:0 'g' const0:int 1 const1:int 2 stack:1",
		                "14 RETURN stack:1",
		                "16 END",
		        },
		},
		{
		        "static calls",
		        "func f():\n\tpass\nstatic func s():\n\tf()\n\treturn f()\n",
		        "s",
		        {
		                "0 CALL #0 class 'f' stack:0",
		                "5 CALL_RETURN #0 class 'f' stack:0",
		                "10 RETURN stack:0",
		                "12 END",
		        },
		},
		{
		        "array constants",
		        "func f():\n\tvar a = [1, 2, 3]\n\treturn 1\n",
		        "f",
		        {
		                "0 CONSTRUCT_ARRAY #3 const0:int 1 const1:int 2 const2:int 3 stack:2",
		                "6 ASSIGN var:0 stack:2",
		                "9 RETURN const0:int 1",
		                "11 END",
		        },
		},
		{
		        "constant keys read by name",
		        "func f(a):\n\treturn a[\"k\"] + a[0]\n",
		        "f",
		        {
		                "0 GET_NAMED var:0 'k' stack:1",
		                "4 GET var:0 const0:int 0 stack:2",
		                "8 OPERATOR + stack:1 stack:2 stack:1",
		                "13 RETURN stack:1",
		                "15 END",
		        },
		},
		{
		        "class constants",
		        "const C = 3\nclass Inner:\n\tvar z\nfunc f():\n\treturn [C, Inner]\n",
		        "f",
		        {
		                "0 CONSTRUCT_ARRAY #2 cconst:C cconst:Inner stack:0",
		                "5 RETURN stack:0",
		                "7 END",
		        },
		},
		{
		        "dictionary, constructor, built-in",
		        "func f(x):\n\treturn [{1: x, \"k\": 2.0}, Vector2(x, 1), abs(x)]\n",
		        "f",
		        {
		                "0 CONSTRUCT_DICTIONARY #2 const0:int 1 var:0 const1:String k const2:float 2 stack:1",
		                "7 CONSTRUCT Vector2 #2 var:0 const0:int 1 stack:2",
		                "13 CALL_BUILT_IN abs #1 var:0 stack:3",
		                "18 CONSTRUCT_ARRAY #3 stack:1 stack:2 stack:3 stack:1",
		                "24 RETURN stack:1",
		                "26 END",
		        },
		},
		{
		        "unary and type test",
		        "func f(x):\n\treturn [+x, -x, not x, ~x, x extends Reference]\n",
		        "f",
		        {
		                "0 OPERATOR + (positive) var:0 var:0 stack:1",
		                "5 OPERATOR - (negation) var:0 var:0 stack:2",
		                "10 OPERATOR not var:0 var:0 stack:3",
		                "15 OPERATOR ~ var:0 var:0 stack:4",
		                "20 EXTENDS_TEST var:0 global:Reference stack:5",
		                "24 CONSTRUCT_ARRAY #5 stack:1 stack:2 stack:3 stack:4 stack:5 stack:1",
		                "32 RETURN stack:1",
		                "34 END",
		        },
		},
		{
		        "members and getters",
		        "var x = 1 setget set_x, get_x\nvar y\nfunc set_x(v):\n\tpass\nfunc get_x():\n\treturn 1\nfunc f(v):\n\tx = v\n\tself.x = v\n\ty = self.x\n\treturn self.y\n",
		        "f",
		        {
		                "0 ASSIGN member:0 var:0",
		                "3 SET_NAMED self 'x' var:0",
		                "7 GET_NAMED self 'x' stack:1",
		                "11 ASSIGN member:1 stack:1",
		                "14 RETURN member:1",
		                "16 END",
		        },
		},
		{
		        "locals shadow members",
		        "var speed\nfunc f(speed):\n\treturn speed\n",
		        "f",
		        {
		                "0 RETURN var:0",
		                "2 END",
		        },
		},
		{
		        "initializer values",
		        "var speed = speed\nvar other = speed + 1\nfunc _init(speed, b = 1):\n\tprint(speed)\n",
		        "_init",
		        {
		                "0 ASSIGN member:0 member:0",
		                "3 OPERATOR + var:0 const0:int 1 stack:2",
		                "8 ASSIGN member:1 stack:2",
		                "11 JUMP_TO_DEF_ARGUMENT",
		                "12 ASSIGN var:1 const0:int 1",
		                "15 CALL_BUILT_IN print #1 var:0 stack:2",
		                "20 END",
		        },
		},
		{
		        "parent call",
		        "extends Reference\nfunc f(x):\n\t.f(x, 1)\n",
		        "f",
		        {
		                "0 CALL_SELF_BASE 'f' #2 var:0 const0:int 1 stack:1",
		                "6 END",
		        },
		},
		{
		        "return nil, no lines",
		        "func f():\n\tbreakpoint\n\tassert(true)\n\treturn\n",
		        "f",
		        {
		                "0 ASSERT const0:bool True",
		                "2 RETURN nil",
		                "4 END",
		        },
		},
		{
		        "constants by type",
		        "func f():\n\treturn [1, 1.0, \"1\", 1, true]\n",
		        "f",
		        {
		                "0 CONSTRUCT_ARRAY #5 const0:int 1 const1:float 1 const2:String 1 const0:int 1 const3:bool True stack:0",
		                "8 RETURN stack:0",
		                "10 END",
		        },
		},
		{
		        "globals and engine constants",
		        "extends CompileNative\nfunc f():\n\treturn [PI, NATIVE_VALUE, OS]\n",
		        "f",
		        {
		                "0 CONSTRUCT_ARRAY #3 const0:float 3.141593 const1:int 42 global:OS stack:0",
		                "6 RETURN stack:0",
		                "8 END",
		        },
		},
	};
}

/* A base script extending an engine class and a derived script extending it
 * by relative path: members numbered on from the base's, constants, signals,
 * inner classes (one extending the base's inner class by path and name),
 * the functions with their frames and the implicit ones. */
TEST_F(KXCompilerTest, ScriptTables) {
	tmp.make_dir("project/lib");
	write("lib/base.kx",
	        "extends CompileNative\n"
	        "signal hit(a, b)\n"
	        "const LIMIT = 5\n"
	        "var a = 1\n"
	        "export var b = 2\n"
	        "onready var c = 3\n"
	        "class Inner:\n"
	        "\tvar z\n"
	        "\tfunc g():\n"
	        "\t\treturn LIMIT\n"
	        "func _ready():\n"
	        "\tpass\n"
	        "func h(x, y = 2):\n"
	        "\tvar t = [x, y]\n"
	        "\treturn t\n"
	        "static func s(q):\n"
	        "\treturn abs(q)\n");
	write("lib/derived.kx",
	        "extends \"base.kx\"\n"
	        "signal other\n"
	        "var d\n"
	        "onready var e = d\n"
	        "class Sub extends \"base.kx\".Inner:\n"
	        "\tvar w\n"
	        "func k():\n"
	        "\treturn [a, d, LIMIT, NATIVE_VALUE]\n");

	Ref<KXScript> derived = load("res://lib/derived.kx");
	ASSERT_TRUE(derived.is_valid());
	for (const auto &r : loader().results)
		EXPECT_EQ(r.second.text, "") << r.first;
	ASSERT_TRUE(derived->is_valid());
	Ref<KXScript> base = derived->get_base();
	ASSERT_TRUE(base.is_valid());
	ASSERT_TRUE(base->is_valid());

	auto indices = [](const Ref<KXScript> &p_script) {
		std::map<std::string, int> out;
		for (const Map<StringName, KXScript::MemberInfo>::Element *E = p_script->debug_get_member_indices().front(); E; E = E->next())
			out[utf8_text(String(E->key()))] = E->get().index;
		return out;
	};
	auto names = [](const auto &p_map) {
		std::vector<std::string> out;
		for (auto *E = p_map.front(); E; E = E->next())
			out.push_back(utf8_text(String(E->key())));
		std::sort(out.begin(), out.end());
		return out;
	};
	typedef std::vector<std::string> Names;

	// The base: the engine class at the root, its own members from 0.
	EXPECT_EQ(utf8_text(String(base->get_native()->get_name())), "CompileNative");
	EXPECT_TRUE(base->get_base().is_null());
	EXPECT_EQ(utf8_text(base->get_script_path()), "res://lib/base.kx");
	EXPECT_EQ(indices(base), (std::map<std::string, int>{ { "a", 0 }, { "b", 1 }, { "c", 2 } }));
	EXPECT_EQ(base->get_members().size(), 3);
	EXPECT_EQ(names(base->get_constants()), (Names{ "Inner", "LIMIT" }));
	EXPECT_EQ(int(base->get_constants()["LIMIT"]), 5);
	EXPECT_EQ(names(base->get_signals()), (Names{ "hit" }));
	ASSERT_EQ(base->get_signals()["hit"].size(), 2);
	EXPECT_EQ(utf8_text(String(base->get_signals()["hit"][1])), "b");
	EXPECT_EQ(names(base->debug_get_member_functions()), (Names{ "_init", "_ready", "h", "s" }));
	EXPECT_EQ(base->get_initializer(), function_of(base, "_init"));
	EXPECT_EQ(base->get_member_info()["b"].type, Variant::INT);
	EXPECT_EQ(base->get_member_info()["a"].type, Variant::NIL);
	EXPECT_EQ(base->get_member_info()["a"].usage, uint32_t(PROPERTY_USAGE_SCRIPT_VARIABLE));
	EXPECT_EQ(utf8_text(String(base->get_member_info()["a"].name)), "a");

	// Functions: frames, defaults, the preludes.
	struct FunctionRow {
		Ref<KXScript> script;
		const char *name;
		int arguments;
		int stack;
		int call;
		int defaults; // the table's size
		int line;
		bool is_static;
		std::string first; // the first instruction
	};
	const FunctionRow functions[] = {
		{ base, "_init", 0, 1, 0, 0, 0, false, "0 ASSIGN member:0 const0:int 1" },
		{ base, "_ready", 0, 1, 0, 0, 11, false, "0 ASSIGN member:2 const0:int 3" },
		{ base, "h", 2, 7, 0, 2, 13, false, "0 JUMP_TO_DEF_ARGUMENT" },
		{ base, "s", 1, 3, 1, 0, 16, true, "0 CALL_BUILT_IN abs #1 var:0 stack:1" },
		{ derived, "_init", 0, 1, 0, 0, 0, false, "0 CALL_SELF_BASE '_init' #0 stack:0" },
		{ derived, "_ready", 0, 1, 0, 0, 0, false, "0 ASSIGN member:4 member:3" },
		{ derived, "k", 0, 3, 0, 0, 7, false, "0 CONSTRUCT_ARRAY #4 member:0 member:3 cconst:LIMIT const0:int 42 stack:0" },
	};
	for (const FunctionRow &r : functions) {
		const KXFunction *f = function_of(r.script, r.name);
		ASSERT_NE(f, nullptr) << r.name;
		EXPECT_EQ(f->get_argument_count(), r.arguments) << r.name;
		EXPECT_EQ(f->get_max_stack_size(), r.stack) << r.name;
		EXPECT_EQ(f->get_call_size(), r.call) << r.name;
		EXPECT_EQ(f->get_default_argument_count(), r.defaults) << r.name;
		EXPECT_EQ(f->get_initial_line(), r.line) << r.name;
		EXPECT_EQ(f->is_static(), r.is_static) << r.name;
		EXPECT_EQ(f->get_script(), r.script.ptr()) << r.name;
		EXPECT_EQ(utf8_text(String(f->get_name())), r.name);
		EXPECT_EQ(utf8_text(String(f->get_source())), utf8_text(r.script->get_path())) << r.name;
		const std::vector<std::string> code = kx_disassemble(f);
		ASSERT_FALSE(code.empty()) << r.name;
		EXPECT_EQ(code.front(), r.first) << r.name;
		EXPECT_EQ(code.back().substr(code.back().find(' ') + 1), "END") << r.name;
	}
	const KXFunction *h = function_of(base, "h");
	EXPECT_EQ(h->get_default_argument_addr(0), 4); // past the assignment of y
	EXPECT_EQ(h->get_default_argument_addr(1), 1);

	// The derived script: the base's members first, its own after them.
	EXPECT_TRUE(derived->get_native().is_null());
	EXPECT_EQ(derived->get_base_script().ptr(), base.ptr());
	EXPECT_EQ(indices(derived), (std::map<std::string, int>{ { "a", 0 }, { "b", 1 }, { "c", 2 }, { "d", 3 }, { "e", 4 } }));
	EXPECT_EQ(derived->get_members().size(), 2);
	EXPECT_EQ(names(derived->get_signals()), (Names{ "other" }));
	EXPECT_TRUE(derived->has_script_signal("hit"));
	EXPECT_EQ(names(derived->debug_get_member_functions()), (Names{ "_init", "_ready", "k" }));
	EXPECT_EQ(utf8_text(String(derived->get_instance_base_type())), "CompileNative");

	// Inner classes: owned by their script, in its constants too, carrying
	// its path; the one extending the base's inner class numbers after it.
	Ref<KXScript> inner = base->get_subclasses()["Inner"];
	Ref<KXScript> sub = derived->get_subclasses()["Sub"];
	ASSERT_TRUE(inner.is_valid());
	ASSERT_TRUE(sub.is_valid());
	EXPECT_EQ(inner->get_owner(), base.ptr());
	EXPECT_EQ(sub->get_owner(), derived.ptr());
	EXPECT_EQ(sub->get_base().ptr(), inner.ptr());
	EXPECT_EQ(utf8_text(inner->get_class_name()), "Inner");
	EXPECT_EQ(utf8_text(sub->get_script_path()), "res://lib/derived.kx");
	EXPECT_EQ(indices(sub), (std::map<std::string, int>{ { "z", 0 }, { "w", 1 } }));
	EXPECT_EQ(static_cast<Object *>(base->get_constants()["Inner"]), static_cast<Object *>(inner.ptr()));
	EXPECT_EQ(joined(kx_disassemble(function_of(inner, "g"))), "0 RETURN cconst:LIMIT\n2 END\n");
	// An implicit initializer of a script with no extends makes no base call.
	EXPECT_EQ(joined(kx_disassemble(inner->get_initializer())), "0 END\n");
}

struct ErrorRow {
	const char *name;
	const char *load; // a fixture path to load, or null: compile source
	const char *source;
	const char *path_of_error; // whose compilation's error, when loading
	const char *text;
	Error code;
	int line;
	int column;
};

TEST_F(KXCompilerTest, CompileErrors) {
	write("self.kx", "extends \"self.kx\"\n");
	write("a.kx", "extends \"b.kx\"\n");
	write("b.kx", "\nextends \"res://a.kx\"\n");
	write("missing.kx", "extends \"nowhere.kx\"\nvar x\n");
	write("okbase.kx", "var q\nsignal hit\nclass In:\n\tvar r\n");
	write("nosub.kx", "extends \"okbase.kx\".In.Nope\n");
	write("member.kx", "extends \"okbase.kx\"\nvar r\nvar q\n");
	write("signal.kx", "extends \"okbase.kx\"\nsignal hit\n");
	tmp.make_dir("project/in");
	write("in/inner.kx", "class A:\n\textends \"../okbase.kx\"\n\tvar q\n");
	write("accessor_var.kx", "extends \"okbase.kx\"\nvar w setget q\n");

	const ErrorRow rows[] = {
		{ "extends itself", "res://self.kx", nullptr, "res://self.kx", "The base class res://self.kx is in a cycle of files that refer to one another: res://self.kx -> res://self.kx", ERR_BUSY, 1, 1 },
		{ "cycle, inner end", "res://a.kx", nullptr, "res://b.kx", "The base class res://a.kx is in a cycle of files that refer to one another: res://a.kx -> res://b.kx -> res://a.kx", ERR_BUSY, 2, 1 },
		{ "cycle, outer end", "res://a.kx", nullptr, "res://a.kx", "The base class res://b.kx is in a cycle of files that refer to one another: res://a.kx -> res://b.kx -> res://a.kx", ERR_BUSY, 1, 1 },
		{ "missing base", "res://missing.kx", nullptr, "res://missing.kx", "Could not load base class: res://nowhere.kx", ERR_FILE_NOT_FOUND, 1, 1 },
		{ "missing subclass", "res://nosub.kx", nullptr, "res://nosub.kx", "Could not find subclass: Nope", ERR_FILE_NOT_FOUND, 1, 1 },
		{ "member again", "res://member.kx", nullptr, "res://member.kx", "Member 'q' already exists (in current or parent class)", ERR_ALREADY_EXISTS, 1, 1 },
		{ "signal again", "res://signal.kx", nullptr, "res://signal.kx", "Signal 'hit' redefined (in current or parent class)", ERR_ALREADY_EXISTS, 1, 1 },
		{ "inner class, relative path", "res://in/inner.kx", nullptr, "res://in/inner.kx", "Member 'q' already exists (in current or parent class)", ERR_ALREADY_EXISTS, 1, 8 },
		{ "relative path without a path", nullptr, "extends \"base.kx\"\n", nullptr, "Could not resolve relative path for parent class: base.kx", ERR_FILE_NOT_FOUND, 1, 1 },
		{ "unknown class", nullptr, "extends Nope\n", nullptr, "Unknown class: 'Nope'", ERR_FILE_NOT_FOUND, 1, 1 },
		{ "unknown class with subclasses", nullptr, "extends Nope.Sub\n", nullptr, "Invalid inheritance (unknown class+subclasses)", ERR_FILE_NOT_FOUND, 1, 1 },
		{ "global not a class", nullptr, "extends OS\n", nullptr, "Global not a class: 'OS'", ERR_FILE_NOT_FOUND, 1, 1 },
		{ "native signal", nullptr, "extends CompileNative\nsignal pinged\n", nullptr, "Signal 'pinged' redefined (original in native class 'CompileNative')", ERR_ALREADY_EXISTS, 1, 1 },
		{ "sibling declared after", nullptr, "class B extends A:\n\tvar y\nclass A:\n\tvar x\n", nullptr, "Unknown class: 'A'", ERR_FILE_NOT_FOUND, 1, 9 },
		{ "sibling's missing subclass", nullptr, "class A:\n\tvar x\nclass B extends A.C:\n\tvar y\n", nullptr, "Could not find subclass: C", ERR_FILE_NOT_FOUND, 3, 9 },
		{ "break outside a loop", nullptr, "func f():\n\tif true:\n\t\tbreak\n", nullptr, "'break'' not within loop", ERR_COMPILATION_FAILED, 4, 1 },
		{ "continue outside a loop", nullptr, "func f():\n\tcontinue\n", nullptr, "'continue' not within loop", ERR_COMPILATION_FAILED, 3, 1 },
		{ "unknown identifier", nullptr, "func f():\n\treturn nope\n", nullptr, "Identifier not found: nope", ERR_PARSE_ERROR, 3, 1 },
		{ "unknown identifier in a for container", nullptr, "func f():\n\tfor i in nope:\n\t\tpass\n", nullptr, "Identifier not found: nope", ERR_COMPILATION_FAILED, 2, 15 },
		{ "unknown identifier in a condition", nullptr, "func f():\n\twhile nope:\n\t\tpass\n", nullptr, "Identifier not found: nope", ERR_PARSE_ERROR, 2, 12 },
		{ "member in a static function", nullptr, "var m\nstatic func s():\n\treturn m\n", nullptr, "Identifier not found: m", ERR_PARSE_ERROR, 4, 1 },
		{ "enclosing member", nullptr, "var m\nclass I:\n\tfunc g():\n\t\treturn m\n", nullptr, "Identifier not found: m", ERR_PARSE_ERROR, 5, 1 },
		{ "own inner class name", nullptr, "class I:\n\tfunc g():\n\t\treturn I\n", nullptr, "Identifier not found: I", ERR_PARSE_ERROR, 4, 1 },
		{ "later inner class", nullptr, "class I:\n\tfunc g():\n\t\treturn J\nclass J:\n\tvar x\n", nullptr, "Identifier not found: J", ERR_PARSE_ERROR, 4, 1 },
		{ "first error kept", nullptr, "func f():\n\treturn one\nfunc g():\n\treturn two\n", nullptr, "Identifier not found: one", ERR_PARSE_ERROR, 3, 1 },
		// A setget must name functions of the class or its bases: the instance
		// calls them by name, and every write or read through one that is not
		// there was lost.
		{ "setter misspelt", nullptr, "var hp = 1 setget set_hpp\nfunc set_hp(v):\n\thp = v\n", nullptr, "Setter 'set_hpp' of member 'hp' is not a function of the class.", ERR_COMPILATION_FAILED, 1, 1 },
		{ "setget naming variables", nullptr, "var x\nvar y\nvar hp setget y, x\n", nullptr, "Setter 'y' of member 'hp' is not a function of the class.", ERR_COMPILATION_FAILED, 3, 1 },
		{ "getter naming a variable", nullptr, "var x\nvar hp setget , x\n", nullptr, "Getter 'x' of member 'hp' is not a function of the class.", ERR_COMPILATION_FAILED, 2, 1 },
		{ "getter missing beside a setter", nullptr, "var hp setget set_hp, get_hpp\nfunc set_hp(v):\n\tpass\nfunc get_hp():\n\treturn hp\n", nullptr, "Getter 'get_hpp' of member 'hp' is not a function of the class.", ERR_COMPILATION_FAILED, 1, 1 },
		{ "an engine method", nullptr, "extends CompileNative\nvar n setget get_type\n", nullptr, "Setter 'get_type' of member 'n' is not a function of the class.", ERR_COMPILATION_FAILED, 2, 1 },
		{ "the outer class's function", nullptr, "func set_v(x):\n\tpass\nclass I:\n\tvar v setget set_v\n", nullptr, "Setter 'set_v' of member 'v' is not a function of the class.", ERR_COMPILATION_FAILED, 4, 1 },
		{ "a base's member", "res://accessor_var.kx", nullptr, "res://accessor_var.kx", "Setter 'q' of member 'w' is not a function of the class.", ERR_COMPILATION_FAILED, 2, 1 },
	};
	const bool dump = getenv("KX_DUMP_CODE") != nullptr;
	for (const ErrorRow &r : rows) {
		KXCompileResult c;
		Ref<KXScript> held;
		if (r.load) {
			ReportCapture capture;
			held = load(r.load);
			ASSERT_TRUE(held.is_valid()) << r.name;
			ASSERT_EQ(loader().results.count(r.path_of_error), 1u) << r.name;
			c = loader().results[r.path_of_error];
			EXPECT_FALSE(held->is_valid()) << r.name;
		} else {
			c = kx_compile(r.source);
			EXPECT_FALSE(c.script->is_valid()) << r.name;
		}
		ASSERT_EQ(c.parse_error, OK) << r.name << ": " << c.text;
		if (dump) {
			printf("%s: %s %d %d:%d\n", r.name, c.text.c_str(), int(c.error), c.line, c.column);
			continue;
		}
		EXPECT_EQ(c.text, r.text) << r.name;
		EXPECT_EQ(c.error, r.code) << r.name;
		EXPECT_EQ(c.line, r.line) << r.name;
		EXPECT_EQ(c.column, r.column) << r.name;
		held = Ref<KXScript>();
		loader().results.clear();
	}

	// Without an error: the empty text and -1, -1.
	KXCompileResult ok = kx_compile("class A:\n\tvar x\nclass B extends A:\n\tvar y\nfunc f():\n\treturn [A, B]\n");
	EXPECT_EQ(ok.error, OK);
	EXPECT_EQ(ok.text, "");
	EXPECT_EQ(ok.line, -1);
	EXPECT_EQ(ok.column, -1);
	EXPECT_TRUE(ok.script->is_valid());

	// A setget's functions may come after the member, be static or come from
	// a base script.
	const char *accessors = "var hp setget set_hp, get_hp\nvar mp setget , get_mp\nfunc set_hp(v):\n\thp = v\nfunc get_hp():\n\treturn hp\nstatic func get_mp():\n\treturn 1\n";
	EXPECT_TRUE(kx_compile(accessors).script->is_valid());
	write("accessor_base.kx", "func set_q(v):\n\tpass\n");
	write("accessor_derived.kx", "extends \"accessor_base.kx\"\nvar q setget set_q\n");
	{
		ReportCapture capture;
		Ref<KXScript> derived = load("res://accessor_derived.kx");
		ASSERT_TRUE(derived.is_valid());
		EXPECT_TRUE(derived->is_valid()) << loader().results["res://accessor_derived.kx"].text;
		loader().results.clear();
	}
}

/* An assignment, in each of its eleven forms, never writes a constant: the
 * class's, an enumeration's (a named one's values through its dictionary
 * too), a base's or an outer class's, an engine class's or the built-in
 * scope's, nor a component of a constant the Variant copies whole (a
 * vector's, a Color's, a Rect2's, a matrix's, a pool array's, a String's).
 * Each compiled and changed the constant for every reader (`const K = 1` then
 * `K = 2` printed 2; `V.x = 9` changed V; `OS = 3` replaced the singleton for
 * every script). An element or a member of a constant Array or Dictionary is
 * the shared container's own, which a script fills at run time: those
 * compile and change it, as they did. A target that is no variable, member
 * or element (a call, an expression) compiled and did nothing. */
TEST_F(KXCompilerTest, AssignmentsToConstantsAndNonTargets) {
	write("constant_base.kx", "extends CompileNative\nconst BASE = 1\nenum BE { X }\n");
	const char *const forms[] = { "=", "+=", "-=", "*=", "/=", "%=", "<<=", ">>=", "&=", "|=", "^=" };
	const int form_count = sizeof(forms) / sizeof(forms[0]);
	struct Target {
		const char *target;
		const char *name;
	};
	const Target constants[] = {
		{ "K", "K" }, // const K = 1
		{ "A", "A" }, // enum { A }
		{ "B", "B" }, // enum E { B }
		{ "E", "E" }, // the enumeration's dictionary
		{ "E.B", "E" }, // its value through it, though E is a Dictionary
		{ "E[\"B\"]", "E" },
		{ "BE.X", "BE" }, // the base script's enumeration
		{ "V.x", "V" }, // const V = Vector2(1, 2)
		{ "V[1]", "V" },
		{ "C.r", "C" }, // const C = Color(...)
		{ "C[0]", "C" },
		{ "R.pos", "R" }, // const R = Rect2(...)
		{ "R.size.x", "R" },
		{ "M[0]", "M" }, // const M = Matrix32(): a row
		{ "M.o", "M" },
		{ "P[0]", "P" }, // const P = IntArray([1])
		{ "S[0]", "S" }, // const S = "abc"
		{ "BASE", "BASE" }, // the base script's
		{ "NATIVE_VALUE", "NATIVE_VALUE" }, // the engine class's
		{ "OK", "OK" }, // the built-in scope's
		{ "OS", "OS" },
		{ "CompileNative", "CompileNative" }, // a class of the built-in scope
		{ "TYPE_INT.x", "TYPE_INT" },
	};
	const std::string head = "extends \"constant_base.kx\"\nconst K = 1\nenum { A }\nenum E { B }\nconst V = Vector2(1, 2)\n"
	                         "const C = Color(0.1, 0.2, 0.3, 0.4)\nconst R = Rect2(1, 2, 3, 4)\nconst M = Matrix32()\n"
	                         "const P = IntArray([1])\nconst S = \"abc\"\n";
	const int line = int(std::count(head.begin(), head.end(), '\n')) + 2;
	for (const char *form : forms) {
		for (const Target &t : constants) {
			const std::string source = head + "func f():\n\t" + t.target + " " + form + " 2\n";
			const std::string name = std::string(t.target) + " " + form;
			write("assign.kx", source);
			ReportCapture capture;
			Ref<KXScript> held = load("res://assign.kx");
			ASSERT_TRUE(held.is_valid()) << name;
			EXPECT_FALSE(held->is_valid()) << name;
			const KXCompileResult c = loader().results["res://assign.kx"];
			EXPECT_EQ(c.parse_error, OK) << name;
			EXPECT_EQ(c.text, std::string("Can't assign to constant '") + t.name + "'") << name;
			EXPECT_EQ(c.line, line) << name;
			loader().results.clear();
		}
	}

	// Through a constant Array or Dictionary, nested ones included, each form
	// compiles and changes the shared container that every later reading of
	// the constant sees: 6 with 2 gives these.
	const int results[form_count] = { 2, 8, 4, 12, 3, 0, 24, 1, 2, 6, 4 };
	const char *const elements[] = { "T[0]", "T[1][1]", "D[\"k\"]", "D.k", "D.n.m", "D[\"n\"][\"m\"]", "T[2].m", "D.t[0]" };
	const char *const tables = "const T = [6, [2, 6], {\"m\": 6}]\nconst D = {\"k\": 6, \"n\": {\"m\": 6}, \"t\": [6]}\n";
	for (int i = 0; i < form_count; i++) {
		for (const char *element : elements) {
			const std::string source = std::string(tables) + "static func f():\n\t" + element + " " + forms[i] + " 2\nstatic func g():\n\treturn " + element + "\n";
			const std::string name = std::string(element) + " " + forms[i];
			KXCompileResult c = kx_compile(source);
			ASSERT_EQ(c.text, "") << name;
			ASSERT_TRUE(c.script->is_valid()) << name;
			Variant::CallError err;
			c.script->call("f", nullptr, 0, err);
			EXPECT_EQ(err.error, Variant::CallError::CALL_OK) << name;
			const Variant read = c.script->call("g", nullptr, 0, err);
			EXPECT_EQ(read.get_type(), Variant::INT) << name;
			EXPECT_EQ(int(read), results[i]) << name;
		}
	}

	// An inner class's assignment to its outer class's constant and
	// enumeration value; a constant assigned in a static function and in a
	// for loop's body.
	const std::pair<const char *, const char *> more[] = {
		{ "const K = 1\nclass I:\n\tfunc g():\n\t\tK = 2\n", "Can't assign to constant 'K'" },
		{ "enum E { B }\nclass I:\n\tfunc g():\n\t\tE.B += 1\n", "Can't assign to constant 'E'" },
		{ "const K = 1\nstatic func s():\n\tK -= 1\n", "Can't assign to constant 'K'" },
		{ "enum { A }\nfunc f():\n\tfor i in range(2):\n\t\tA += i\n", "Can't assign to constant 'A'" },
	};
	for (const auto &m : more) {
		KXCompileResult c = kx_compile(m.first);
		EXPECT_EQ(c.parse_error, OK) << m.first;
		EXPECT_EQ(c.text, m.second) << m.first;
		EXPECT_FALSE(c.script->is_valid()) << m.first;
	}

	const std::pair<const char *, const char *> non_targets[] = {
		{ "f() = 3", "Can't assign to a function call" },
		{ "f() += 3", "Can't assign to a function call" },
		{ "self.f() = 3", "Can't assign to a function call" },
		{ ".f() = 3", "Can't assign to a function call" },
		{ "str(v) = 3", "Can't assign to a function call" },
		{ "Vector2(v, v) = 3", "Can't assign to a function call" },
		{ "yield(self, \"s\") = 3", "Can't assign to a function call" },
		{ "(v + 1) = 3", "Can't assign to an expression" },
		{ "v + 1 *= 3", "Can't assign to an expression" },
		{ "-v = 3", "Can't assign to an expression" },
		{ "not v = 3", "Can't assign to an expression" },
		{ "[v] = 3", "Can't assign to an expression" },
		{ "{1: v} = 3", "Can't assign to an expression" },
		{ "v in [v] = 3", "Can't assign to an expression" },
		{ "v extends Node = 3", "Can't assign to an expression" },
		{ "v if v else v = 3", "Can't assign to an expression" },
	};
	for (const auto &n : non_targets) {
		const std::string source = std::string("signal s\nfunc f():\n\tvar v = 1\n\t") + n.first + "\n";
		KXCompileResult c = kx_compile(source);
		EXPECT_EQ(c.parse_error, OK) << n.first << ": " << c.text;
		EXPECT_EQ(c.text, n.second) << n.first;
		EXPECT_EQ(c.line, 4) << n.first;
		EXPECT_FALSE(c.script->is_valid()) << n.first;
	}

	// What an assignment may write, each beside a constant of its name: a
	// local or an argument named like one, a member of an object a constant
	// or the built-in scope holds, the elements of a variable, and a
	// constant of one name in an inner class as in its outer class.
	const char *const targets[] = {
		"const K = 1\nfunc f():\n\tvar K = 2\n\tK += 1\n\treturn K\n",
		"const K = 1\nfunc f(K):\n\tK = 2\n",
		"enum { A }\nfunc f():\n\tfor A in range(3):\n\t\tA += 1\n",
		"class I:\n\tvar x\nfunc f():\n\tI.x = 1\n",
		"enum I { A }\nclass I:\n\tvar x\nfunc f():\n\tI.x = 1\n", // the class is what I holds
		"func f():\n\tOS.low_processor_usage_mode = true\n",
		"const T = [1]\nfunc f():\n\tvar t = T\n\tt[0] = 2\n\tt.append(3)\n",
		"var m = {}\nfunc f():\n\tm.a = 1\n\tm[\"b\"] = 2\n\tself.m = {}\n\tg().name = \"y\"\nfunc g():\n\treturn self\n",
		"const A = 1\nclass I:\n\tconst A = 2\n",
	};
	for (const char *source : targets) {
		KXCompileResult c = kx_compile(std::string("extends CompileNative\n") + source);
		EXPECT_EQ(c.text, "") << source;
		EXPECT_TRUE(c.script->is_valid()) << source;
	}
}

TEST_F(KXCompilerTest, ChainsOfScriptsPastTheNestingLimitSaySo) {
	// Each of MAX_NESTING_DEPTH + 2 scripts extends (or preloads) the next:
	// the one past the limit does not load, and every script before it says
	// why, the one at the end of the chain and those above it alike.
	const int count = MAX_NESTING_DEPTH + 2;
	const std::string why = "is on a chain of files that load inside one another deeper than the engine allows (128)";
	struct Row {
		const char *stem;
		const char *line; // the script's line naming the next: %d its number
		const char *last; // the error of the last script that loads
		const char *above; // the error of each script above it: %d the next's number
		Error last_code;
		bool parse; // a parse error, not a compile error
	};
	const Row rows[] = {
		{ "e", "extends \"res://e%d.kx\"\n", "Could not load base class: res://e128.kx, which ", "The base class res://e%d.kx ", ERR_FILE_NOT_FOUND, false },
		{ "p", "const NEXT = preload(\"res://p%d.kx\")\n", "Can't preload resource at path: res://p128.kx, which ", nullptr, ERR_PARSE_ERROR, true },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.stem);
		for (int i = 0; i < count; i++) {
			char line[128];
			snprintf(line, sizeof(line), row.line, i + 1);
			write(row.stem + std::to_string(i) + ".kx", i + 1 < count ? line : "var end\n");
		}
		ReportCapture capture;
		Ref<KXScript> first = load(std::string("res://") + row.stem + "0.kx");
		ASSERT_TRUE(first.is_valid());
		const std::string last = std::string("res://") + row.stem + "127.kx";
		ASSERT_EQ(loader().results.count(last), 1u);
		const KXCompileResult &r = loader().results[last];
		EXPECT_EQ(row.parse ? r.parse_error : r.error, row.last_code);
		EXPECT_EQ(r.text, row.last + why);
		EXPECT_EQ(loader().results.count(std::string("res://") + row.stem + "128.kx"), 0u);
		if (row.above) {
			for (int i : { 0, 64, 126 }) {
				char text[128];
				snprintf(text, sizeof(text), row.above, i + 1);
				const KXCompileResult &above = loader().results[std::string("res://") + row.stem + std::to_string(i) + ".kx"];
				EXPECT_EQ(above.text, text + why) << i;
				EXPECT_EQ(above.error, ERR_BUSY) << i;
			}
		}
		first = Ref<KXScript>();
		loader().results.clear();
	}
}

/* Lowers the address limit while it lives. */
struct AddressLimit {
	explicit AddressLimit(int p_limit) { KXCompiler::set_address_limit_for_testing(p_limit); }
	~AddressLimit() { KXCompiler::set_address_limit_for_testing(-1); }
};

std::string repeat_text(const std::string &p_text, int p_count) {
	std::string out;
	for (int i = 0; i < p_count; i++)
		out += p_text;
	return out;
}

/* Past the largest index an address carries, a function or class fails to
 * compile instead of aliasing another constant, name, slot or member. The
 * limit is lowered to 3 (indices 0 to 3): each kind at 4 entries compiles,
 * at 5 it fails. */
TEST_F(KXCompilerTest, AddressLimit) {
	struct Row {
		const char *name;
		std::string fits;
		std::string fails;
		int line; // of the failing row's error
	};
	const Row rows[] = {
		{ "constants", "func f(a):\n\ta = 7\n\ta = 8\n\ta = 9\n\ta = 10\n",
		        "func f(a):\n\ta = 7\n\ta = 8\n\ta = 9\n\ta = 10\n\ta = 11\n", 6 },
		{ "names", "func f(o):\n\to.a()\n\to.b()\n\to.c()\n\to.d()\n",
		        "func f(o):\n\to.a()\n\to.b()\n\to.c()\n\to.d()\n\to.e()\n", 6 },
		{ "argument slots", "func f(a, b, c):\n\tpass\n", "func f(a, b, c, d):\n\tpass\n", 1 },
		// A local's initial value is stored from the level above its slot.
		{ "local slots", "func f():\n\tvar a\n\tvar b = 1\n", "func f():\n\tvar a\n\tvar b\n\tvar c = 1\n", 4 },
		{ "temporaries", "func f(a):\n\treturn [a, [a]]\n", "func f(a):\n\treturn [a, [a, [a]]]\n", 2 },
		{ "members", "var a\nvar b\nvar c\nvar d\n", "var a\nvar b\nvar c\nvar d\nvar e\n", 1 },
	};
	const bool dump = getenv("KX_DUMP_CODE") != nullptr;
	{
		AddressLimit limit(3);
		for (const Row &r : rows) {
			KXCompileResult fits = kx_compile(r.fits);
			EXPECT_EQ(fits.error, OK) << r.name << ": " << fits.text;
			KXCompileResult fails = kx_compile(r.fails);
			if (dump)
				printf("%s: %s %d %d:%d\n", r.name, fails.text.c_str(), int(fails.error), fails.line, fails.column);
			EXPECT_EQ(fails.error, ERR_COMPILATION_FAILED) << r.name;
			EXPECT_EQ(fails.text, "Too many constants, names or variables in one function.") << r.name;
			EXPECT_EQ(fails.line, r.line) << r.name;
			EXPECT_FALSE(fails.script->is_valid()) << r.name;
		}
	}
	// The real limit is back: the same scripts compile.
	for (const Row &r : rows)
		EXPECT_EQ(kx_compile(r.fails).error, OK) << r.name;
}

/* A tree the parser takes without a native call per level (a long chain of
 * binary operators) is still compiled by recursion: on an engine thread its
 * stack runs low long before the end, and the compilation fails with the
 * nesting error instead of overflowing. */
TEST_F(KXCompilerTest, DeepTreeOnAnEngineThread) {
	struct Job {
		KXParser parser;
		Ref<KXScript> script;
		Error error = OK;
		std::string text;
	} job;
	const std::string source = "func f(a):\n\treturn " + repeat_text("a + ", 50000) + "a\n";
	ASSERT_EQ(job.parser.parse(String::utf8(source.c_str())), OK) << utf8_text(job.parser.get_error());
	job.script = Ref<KXScript>(memnew(KXScript));

	Thread *thread = Thread::create([](void *p_job) {
		Job *j = static_cast<Job *>(p_job);
		KXCompiler compiler;
		j->error = compiler.compile(&j->parser, j->script.ptr());
		j->text = utf8_text(compiler.get_error());
	},
	        &job);
	ASSERT_NE(thread, nullptr);
	Thread::wait_to_finish(thread);
	memdelete(thread);
	EXPECT_EQ(job.error, ERR_COMPILATION_FAILED);
	EXPECT_EQ(job.text, "Expression or block nesting too deep.");
	EXPECT_FALSE(job.script->is_valid());
}

/* Recompiling into the same script replaces every table and function; with
 * keep_state the inner-class objects stay the same objects. */
TEST_F(KXCompilerTest, Recompile) {
	const std::string first = "class In:\n\tvar a\nvar m\nfunc f():\n\treturn 1\n";
	const std::string second = "class In:\n\tvar b\n\tvar c\nfunc g():\n\treturn 2\n";
	KXCompileResult c = kx_compile(first);
	ASSERT_EQ(c.error, OK);
	Ref<KXScript> script = c.script;
	const KXScript *inner = script->get_subclasses()["In"].ptr();
	EXPECT_EQ(script->get_subclasses()["In"]->debug_get_member_indices().size(), 1);
	// No onready members: no implicit _ready.
	EXPECT_EQ(function_of(script, "_ready"), nullptr);

	ASSERT_EQ(kx_compile(second, String(), script, true).error, OK);
	EXPECT_EQ(script->get_subclasses()["In"].ptr(), inner);
	EXPECT_EQ(script->get_subclasses()["In"]->debug_get_member_indices().size(), 2);
	EXPECT_EQ(script->get_members().size(), 0);
	EXPECT_EQ(function_of(script, "f"), nullptr);
	ASSERT_NE(function_of(script, "g"), nullptr);
	EXPECT_EQ(script->get_initializer(), function_of(script, "_init"));

	Ref<KXScript> kept = script->get_subclasses()["In"];
	ASSERT_EQ(kx_compile(first, String(), script, false).error, OK);
	EXPECT_NE(script->get_subclasses()["In"].ptr(), inner);
	EXPECT_EQ(kept->get_owner(), nullptr); // no longer an inner class of it
	ASSERT_NE(function_of(script, "f"), nullptr);
	EXPECT_EQ(function_of(script, "g"), nullptr);

	// A failed compilation leaves the script not valid.
	EXPECT_NE(kx_compile("func f():\n\treturn nope\n", String(), script).error, OK);
	EXPECT_FALSE(script->is_valid());
}

/* A debugger that only has to exist: with one attached, scope records are kept. */
class QuietDebugger : public ScriptDebugger {
public:
	void debug(ScriptLanguage *, bool) override {}
	void send_message(const String &, const Array &) override {}
	bool is_profiling() const override { return false; }
	void add_profiling_frame_data(const StringName &, const Array &) override {}
	void profiling_start() override {}
	void profiling_end() override {}
	void profiling_set_frame_times(float, float, float, float) override {}
};

/* The records as text; the leave records of one block come in the order of
 * the names' addresses, so each run of them is sorted by name here. */
std::string scope_text(const KXFunction *p_function) {
	std::vector<std::string> records;
	for (const List<KXFunction::StackDebug>::Element *E = p_function->get_stack_debug().front(); E; E = E->next())
		records.push_back(std::string(E->get().added ? "+" : "-") + utf8_text(String(E->get().identifier)) + "@" + std::to_string(E->get().pos) + ":" + std::to_string(E->get().line));
	for (size_t i = 0; i < records.size();) {
		size_t end = i;
		while (end < records.size() && records[end][0] == '-')
			end++;
		std::sort(records.begin() + i, records.begin() + end);
		i = end > i ? end : i + 1;
	}
	std::string out;
	for (const std::string &r : records)
		out += r + " ";
	return out;
}

std::string locals_at(const KXFunction *p_function, int p_line) {
	List<Pair<StringName, int>> locals;
	p_function->debug_get_stack_member_state(p_line, &locals);
	std::string out;
	for (const List<Pair<StringName, int>>::Element *E = locals.front(); E; E = E->next())
		out += utf8_text(String(E->get().first)) + "@" + std::to_string(E->get().second) + " ";
	return out;
}

/* Scope records: the arguments at line 0, then each local entering at the
 * line of the block started last (a block sets the line when it starts and
 * nothing sets it back) and leaving on the line after its block's last
 * statement, nested blocks included, so that every line of a block sees its
 * locals; a for variable in a scope of its own; none without a debugger. */
TEST_F(KXCompilerTest, ScopeRecords) {
	const std::string source = "func f(a):\n"
	                           "\tvar x = 1\n"
	                           "\tif a:\n"
	                           "\t\tvar x = 2\n"
	                           "\t\tvar y = x\n"
	                           "\tfor i in a:\n"
	                           "\t\tpass\n"
	                           "\treturn x\n";
	{
		KXCompileResult c = kx_compile(source);
		ASSERT_EQ(c.error, OK) << c.text;
		EXPECT_EQ(scope_text(function_of(c.script, "f")), "");
	}
	QuietDebugger debugger;
	KXCompileResult c = kx_compile(source);
	ASSERT_EQ(c.error, OK) << c.text;
	const KXFunction *f = function_of(c.script, "f");
	const std::string records = scope_text(f);
	if (getenv("KX_DUMP_CODE"))
		printf("%s\n[%s] [%s] [%s]\n", records.c_str(), locals_at(f, 0).c_str(), locals_at(f, 4).c_str(), locals_at(f, 100).c_str());
	EXPECT_EQ(records, "+a@0:0 +x@1:1 +x@2:3 +y@3:3 -x@2:6 -y@3:6 +i@2:3 -i@2:7 -x@1:9 ");
	const struct {
		int line;
		const char *locals;
	} rows[] = {
		{ 0, "a@0 " },
		{ 2, "a@0 x@1 " },
		{ 5, "a@0 x@2 y@3 " }, // the inner x in the outer one's place
		{ 6, "a@0 x@1 i@2 " },
		{ 8, "a@0 x@1 " }, // the top block's last line: its x is still there
		{ 100, "a@0 " },
	};
	for (const auto &row : rows)
		EXPECT_EQ(locals_at(f, row.line), row.locals) << row.line;
}

/* The script resource around the compiled tables: its value of itself takes
 * no reference, an inner class outliving its script forgets it, and the
 * answers that need only the tables. */
TEST_F(KXCompilerTest, ScriptResource) {
	Ref<KXScript> inner;
	{
		KXCompileResult c = kx_compile("tool\nextends CompileNative\nvar a\nvar b\nclass In:\n\tvar z\nfunc f():\n\tpass\n", "res://r.kx");
		ASSERT_EQ(c.error, OK) << c.text;
		Ref<KXScript> script = c.script;
		c.script = Ref<KXScript>();
		const int count = script->reference_get_count();
		EXPECT_EQ(static_cast<Object *>(script->get_static_ref()), static_cast<Object *>(script.ptr()));
		{
			Variant copy = script->get_static_ref();
			EXPECT_EQ(script->reference_get_count(), count);
		}
		EXPECT_TRUE(script->is_tool());
		EXPECT_TRUE(script->has_method("f"));
		EXPECT_TRUE(script->has_method("_init"));
		EXPECT_FALSE(script->has_method("g"));
		EXPECT_EQ(script->get_language(), language);
		EXPECT_EQ(utf8_text(String(script->get_instance_base_type())), "CompileNative");
		EXPECT_EQ(utf8_text(String(script->debug_get_member_by_index(1))), "b");
		EXPECT_EQ(utf8_text(String(script->debug_get_member_by_index(2))), "<error>");
		EXPECT_EQ(utf8_text(script->get_script_path()), "res://r.kx");
		inner = script->get_subclasses()["In"];
		EXPECT_EQ(inner->get_owner(), script.ptr());
	}
	// The script is gone with its functions; the inner class lives on alone.
	EXPECT_EQ(inner->get_owner(), nullptr);
	EXPECT_TRUE(inner->is_valid());
}

} // namespace
