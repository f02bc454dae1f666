// The KX virtual machine beside Lua 5.4 and CPython 3, each running the same
// programs: fib(27) recursive, a 10^7 integer while loop, nested loops with
// array indexing (1000 x 1000), string building (10^5 appends), 10^6 method
// calls on an object (its own method, and one inherited two classes up
// beside sixteen methods a class), 10^6 reads and writes of another object's
// member, 10^6 dictionary gets and sets with int and String keys, a list of
// 10^6 objects built and dropped, a yield/resume ping-pong of 10^5 rounds
// beside Lua coroutines and Python generators, and text built by 10^4, 10^5
// and 10^6 appends beside each peer's idiomatic form. KX programs are compiled in process and timed
// around the call; Lua is timed the same way around lua_pcall; Python times
// its own run (time.perf_counter) in a subprocess of Debian's own python3
// (Python's own += on a text has a row of its own). The bench runs from
// the source root, where the Python programs are found. Every value stays
// within int32, where KX ints wrap.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include "core/globals.h"
#include "core/object_type_db.h"
#include "core/register_core_types.h"
#include "modules/kxscript/kx_compiler.h"
#include "modules/kxscript/kx_function.h"
#include "modules/kxscript/kx_parser.h"
#include "modules/kxscript/kx_script.h"
#include "tests/modules/kxscript/kx_compile_helpers.h"

namespace {

struct Program {
	const char *name;
	const char *kx; // calls run() on an instance; methods() also gets an object
	const char *lua; // a chunk whose run() is called
};

const Program programs[] = {
	{ "fib",
	        "func fib(n):\n\tif n < 2:\n\t\treturn n\n\treturn fib(n - 1) + fib(n - 2)\nfunc run(o):\n\treturn fib(27)\n",
	        "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\nfunction run() return fib(27) end\n" },
	{ "loop",
	        "func run(o):\n\tvar i = 0\n\tvar s = 0\n\twhile i < 10000000:\n\t\ts = s + (i & 7)\n\t\ti += 1\n\treturn s\n",
	        "function run() local i, s = 0, 0 while i < 10000000 do s = s + (i & 7) i = i + 1 end return s end\n" },
	{ "nested",
	        "func run(o):\n\tvar a = []\n\ta.resize(1000)\n\tvar i = 0\n\twhile i < 1000:\n\t\ta[i] = 0\n\t\ti += 1\n\ti = 0\n\twhile i < 1000:\n\t\tvar j = 0\n\t\twhile j < 1000:\n\t\t\ta[i] = a[i] + j\n\t\t\tj += 1\n\t\ti += 1\n\treturn a[999]\n",
	        "function run() local a = {} for i = 0, 999 do a[i] = 0 end local i = 0 while i < 1000 do local j = 0 while j < 1000 do a[i] = a[i] + j j = j + 1 end i = i + 1 end return a[999] end\n" },
	{ "strings",
	        "func run(o):\n\tvar s = \"\"\n\tvar i = 0\n\twhile i < 100000:\n\t\ts += str(i)\n\t\ti += 1\n\treturn s.length()\n",
	        "function run() local s = \"\" local i = 0 while i < 100000 do s = s .. tostring(i) i = i + 1 end return #s end\n" },
	{ "methods",
	        "func m(x):\n\treturn x + 1\nfunc run(o):\n\tvar i = 0\n\tvar s = 0\n\twhile i < 1000000:\n\t\ts = o.m(s) & 65535\n\t\ti += 1\n\treturn s\n",
	        "local Obj = {} Obj.__index = Obj function Obj:m(x) return x + 1 end\nfunction run() local o = setmetatable({}, Obj) local i, s = 0, 0 while i < 1000000 do s = o:m(s) & 65535 i = i + 1 end return s end\n" },
	// The same calls on an object whose method is inherited two classes up,
	// each class with sixteen methods of its own beside it.
	{ "methods_inherited",
	        "class Base:\n"
	        "\tfunc b0(x):\n"
	        "\t\treturn x + 0\n"
	        "\tfunc b1(x):\n"
	        "\t\treturn x + 1\n"
	        "\tfunc b2(x):\n"
	        "\t\treturn x + 2\n"
	        "\tfunc b3(x):\n"
	        "\t\treturn x + 3\n"
	        "\tfunc b4(x):\n"
	        "\t\treturn x + 4\n"
	        "\tfunc b5(x):\n"
	        "\t\treturn x + 5\n"
	        "\tfunc b6(x):\n"
	        "\t\treturn x + 6\n"
	        "\tfunc b7(x):\n"
	        "\t\treturn x + 7\n"
	        "\tfunc b8(x):\n"
	        "\t\treturn x + 8\n"
	        "\tfunc b9(x):\n"
	        "\t\treturn x + 9\n"
	        "\tfunc b10(x):\n"
	        "\t\treturn x + 10\n"
	        "\tfunc b11(x):\n"
	        "\t\treturn x + 11\n"
	        "\tfunc b12(x):\n"
	        "\t\treturn x + 12\n"
	        "\tfunc b13(x):\n"
	        "\t\treturn x + 13\n"
	        "\tfunc b14(x):\n"
	        "\t\treturn x + 14\n"
	        "\tfunc b15(x):\n"
	        "\t\treturn x + 15\n"
	        "\tfunc m(x):\n"
	        "\t\treturn x + 1\n"
	        "class Mid extends Base:\n"
	        "\tfunc d0(x):\n"
	        "\t\treturn x + 0\n"
	        "\tfunc d1(x):\n"
	        "\t\treturn x + 1\n"
	        "\tfunc d2(x):\n"
	        "\t\treturn x + 2\n"
	        "\tfunc d3(x):\n"
	        "\t\treturn x + 3\n"
	        "\tfunc d4(x):\n"
	        "\t\treturn x + 4\n"
	        "\tfunc d5(x):\n"
	        "\t\treturn x + 5\n"
	        "\tfunc d6(x):\n"
	        "\t\treturn x + 6\n"
	        "\tfunc d7(x):\n"
	        "\t\treturn x + 7\n"
	        "\tfunc d8(x):\n"
	        "\t\treturn x + 8\n"
	        "\tfunc d9(x):\n"
	        "\t\treturn x + 9\n"
	        "\tfunc d10(x):\n"
	        "\t\treturn x + 10\n"
	        "\tfunc d11(x):\n"
	        "\t\treturn x + 11\n"
	        "\tfunc d12(x):\n"
	        "\t\treturn x + 12\n"
	        "\tfunc d13(x):\n"
	        "\t\treturn x + 13\n"
	        "\tfunc d14(x):\n"
	        "\t\treturn x + 14\n"
	        "\tfunc d15(x):\n"
	        "\t\treturn x + 15\n"
	        "class Leaf extends Mid:\n"
	        "\tfunc f0(x):\n"
	        "\t\treturn x + 0\n"
	        "\tfunc f1(x):\n"
	        "\t\treturn x + 1\n"
	        "\tfunc f2(x):\n"
	        "\t\treturn x + 2\n"
	        "\tfunc f3(x):\n"
	        "\t\treturn x + 3\n"
	        "\tfunc f4(x):\n"
	        "\t\treturn x + 4\n"
	        "\tfunc f5(x):\n"
	        "\t\treturn x + 5\n"
	        "\tfunc f6(x):\n"
	        "\t\treturn x + 6\n"
	        "\tfunc f7(x):\n"
	        "\t\treturn x + 7\n"
	        "\tfunc f8(x):\n"
	        "\t\treturn x + 8\n"
	        "\tfunc f9(x):\n"
	        "\t\treturn x + 9\n"
	        "\tfunc f10(x):\n"
	        "\t\treturn x + 10\n"
	        "\tfunc f11(x):\n"
	        "\t\treturn x + 11\n"
	        "\tfunc f12(x):\n"
	        "\t\treturn x + 12\n"
	        "\tfunc f13(x):\n"
	        "\t\treturn x + 13\n"
	        "\tfunc f14(x):\n"
	        "\t\treturn x + 14\n"
	        "\tfunc f15(x):\n"
	        "\t\treturn x + 15\n"
	        "func run(o):\n"
	        "\tvar leaf = Leaf.new()\n"
	        "\tvar i = 0\n"
	        "\tvar s = 0\n"
	        "\twhile i < 1000000:\n"
	        "\t\ts = leaf.m(s) & 65535\n"
	        "\t\ti += 1\n"
	        "\treturn s\n",
	        "local Base = {} Base.__index = Base\n"
	        "function Base:b0(x) return x + 0 end function Base:b1(x) return x + 1 end function Base:b2(x) return x + 2 end function Base:b3(x) return x + 3 end function Base:b4(x) return x + 4 end function Base:b5(x) return x + 5 end function Base:b6(x) return x + 6 end function Base:b7(x) return x + 7 end function Base:b8(x) return x + 8 end function Base:b9(x) return x + 9 end function Base:b10(x) return x + 10 end function Base:b11(x) return x + 11 end function Base:b12(x) return x + 12 end function Base:b13(x) return x + 13 end function Base:b14(x) return x + 14 end function Base:b15(x) return x + 15 end \n"
	        "function Base:m(x) return x + 1 end\n"
	        "local Mid = setmetatable({}, Base) Mid.__index = Mid\n"
	        "function Mid:d0(x) return x + 0 end function Mid:d1(x) return x + 1 end function Mid:d2(x) return x + 2 end function Mid:d3(x) return x + 3 end function Mid:d4(x) return x + 4 end function Mid:d5(x) return x + 5 end function Mid:d6(x) return x + 6 end function Mid:d7(x) return x + 7 end function Mid:d8(x) return x + 8 end function Mid:d9(x) return x + 9 end function Mid:d10(x) return x + 10 end function Mid:d11(x) return x + 11 end function Mid:d12(x) return x + 12 end function Mid:d13(x) return x + 13 end function Mid:d14(x) return x + 14 end function Mid:d15(x) return x + 15 end \n"
	        "local Leaf = setmetatable({}, Mid) Leaf.__index = Leaf\n"
	        "function Leaf:f0(x) return x + 0 end function Leaf:f1(x) return x + 1 end function Leaf:f2(x) return x + 2 end function Leaf:f3(x) return x + 3 end function Leaf:f4(x) return x + 4 end function Leaf:f5(x) return x + 5 end function Leaf:f6(x) return x + 6 end function Leaf:f7(x) return x + 7 end function Leaf:f8(x) return x + 8 end function Leaf:f9(x) return x + 9 end function Leaf:f10(x) return x + 10 end function Leaf:f11(x) return x + 11 end function Leaf:f12(x) return x + 12 end function Leaf:f13(x) return x + 13 end function Leaf:f14(x) return x + 14 end function Leaf:f15(x) return x + 15 end \n"
	        "function run() local o = setmetatable({}, Leaf) local i, s = 0, 0 while i < 1000000 do s = o:m(s) & 65535 i = i + 1 end return s end\n" },
	// A member of another object read and written by name, 10^6 rounds:
	// a KX instance's member beside a Lua table's field and a Python
	// object's attribute.
	{ "members",
	        "var x = 0\nfunc run(o):\n\tvar i = 0\n\twhile i < 1000000:\n\t\to.x = o.x + 1\n\t\ti += 1\n\treturn o.x\n",
	        "function run() local o = { x = 0 } local i = 0 while i < 1000000 do o.x = o.x + 1 i = i + 1 end return o.x end\n" },
	{ "dicts",
	        "func run(o):\n\tvar d = {}\n\tvar keys = []\n\tvar k = 0\n\twhile k < 1024:\n\t\tkeys.append(str(k))\n\t\tk += 1\n\tvar i = 0\n\tvar s = 0\n\twhile i < 1000000:\n\t\tk = i & 1023\n\t\td[k] = i\n\t\td[keys[k]] = k\n\t\ts = (s + d[k] + d[keys[k]]) & 65535\n\t\ti += 1\n\treturn s\n",
	        "function run() local d = {} local keys = {} for k = 0, 1023 do keys[k] = tostring(k) end local i, s = 0, 0 while i < 1000000 do local k = i & 1023 d[k] = i d[keys[k]] = k s = (s + d[k] + d[keys[k]]) & 65535 i = i + 1 end return s end\n" },
	// Text built by appending one digit at a time: KX's += beside the
	// idiomatic forms of the peers (Lua's table.concat, Python's "".join).
	{ "append_10^4",
	        "func run(o):\n\tvar s = \"\"\n\tvar i = 0\n\twhile i < 10000:\n\t\ts += str(i % 10)\n\t\ti += 1\n\treturn s.length()\n",
	        "function run() local t = {} for i = 0, 9999 do t[#t + 1] = tostring(i % 10) end return #table.concat(t) end\n" },
	{ "append_10^5",
	        "func run(o):\n\tvar s = \"\"\n\tvar i = 0\n\twhile i < 100000:\n\t\ts += str(i % 10)\n\t\ti += 1\n\treturn s.length()\n",
	        "function run() local t = {} for i = 0, 99999 do t[#t + 1] = tostring(i % 10) end return #table.concat(t) end\n" },
	{ "append_10^6",
	        "func run(o):\n\tvar s = \"\"\n\tvar i = 0\n\twhile i < 1000000:\n\t\ts += str(i % 10)\n\t\ti += 1\n\treturn s.length()\n",
	        "function run() local t = {} for i = 0, 999999 do t[#t + 1] = tostring(i % 10) end return #table.concat(t) end\n" },
	// A list of 10^6 objects, each holding the next, built and let go: a
	// script class's objects beside Lua tables (collected at the end) and
	// Python objects.
	{ "list_10^6",
	        "class Link:\n\textends Reference\n\tvar next\nfunc build(n):\n\tvar head = null\n\tvar i = 0\n\twhile i < n:\n\t\tvar l = Link.new()\n\t\tl.next = head\n\t\thead = l\n\t\ti += 1\n\treturn head\n"
	        "func run(o):\n\tvar head = build(1000000)\n\thead = null\n\treturn 0\n",
	        "function run() local head = nil for i = 1, 1000000 do head = { next = head } end head = nil collectgarbage() return 0 end\n" },
	{ "pingpong",
	        "func worker():\n\tvar n = 0\n\twhile true:\n\t\tn += 1\n\t\tyield()\nfunc run(o):\n\tvar st = worker()\n\tvar i = 0\n\twhile i < 100000:\n\t\tst = st.resume()\n\t\ti += 1\n\treturn 0\n",
	        "function run() local co = coroutine.wrap(function() local n = 0 while true do n = n + 1 coroutine.yield(n) end end) local i = 0 while i < 100000 do co() i = i + 1 end return 0 end\n" },
};

std::string bench_folder() {
	std::string file = __FILE__;
	return file.substr(0, file.rfind('/')) + "/kx_vm";
}

struct KXSide {
	Globals globals;
	KXScriptLanguage *language = nullptr;
	Ref<KXScript> script;
	Ref<Reference> owner;
	Ref<Reference> other; // the object methods() calls into

	KXSide() {
		static bool registered = false;
		if (!registered) {
			ObjectTypeDB::register_type<KXScript>();
			ObjectTypeDB::register_type<KXFunctionState>();
			registered = true;
		}
		register_core_singletons();
		language = new KXScriptLanguage;
		language->init();
	}
	~KXSide() {
		if (owner.is_valid())
			owner->set_script_instance(nullptr);
		if (other.is_valid())
			other->set_script_instance(nullptr);
		script = Ref<KXScript>();
		delete language;
	}

	bool load(const char *p_source) {
		KXParser parser;
		if (parser.parse(String::utf8(p_source)) != OK)
			return false;
		script = Ref<KXScript>(memnew(KXScript));
		KXCompiler compiler;
		if (compiler.compile(&parser, script.ptr()) != OK)
			return false;
		owner = Ref<Reference>(memnew(Reference));
		other = Ref<Reference>(memnew(Reference));
		kx_attach(owner.ptr(), script);
		kx_attach(other.ptr(), script);
		return true;
	}
};

void BM_KX(benchmark::State &state, const Program *p_program) {
	KXSide side;
	if (!side.load(p_program->kx)) {
		state.SkipWithError("the KX program did not compile");
		return;
	}
	const Variant other = Variant(side.other);
	const Variant *args[1] = { &other };
	for (auto _ : state) {
		const auto start = std::chrono::steady_clock::now();
		Variant::CallError err;
		Variant r = side.owner->get_script_instance()->call("run", args, 1, err);
		const auto end = std::chrono::steady_clock::now();
		benchmark::DoNotOptimize(r);
		state.SetIterationTime(std::chrono::duration<double>(end - start).count());
	}
}

void BM_Lua(benchmark::State &state, const Program *p_program) {
	lua_State *L = luaL_newstate();
	luaL_openlibs(L);
	if (luaL_dostring(L, p_program->lua) != LUA_OK) {
		state.SkipWithError(lua_tostring(L, -1));
		lua_close(L);
		return;
	}
	for (auto _ : state) {
		lua_getglobal(L, "run");
		const auto start = std::chrono::steady_clock::now();
		const int rc = lua_pcall(L, 0, 1, 0);
		const auto end = std::chrono::steady_clock::now();
		if (rc != LUA_OK) {
			state.SkipWithError(lua_tostring(L, -1));
			break;
		}
		lua_pop(L, 1);
		state.SetIterationTime(std::chrono::duration<double>(end - start).count());
	}
	lua_close(L);
}

void BM_Python(benchmark::State &state, const Program *p_program) {
	const std::string command = "/usr/bin/python3 " + bench_folder() + "/programs.py " + p_program->name;
	for (auto _ : state) {
		FILE *p = popen(command.c_str(), "r");
		double seconds = -1;
		if (p) {
			if (fscanf(p, "%lf", &seconds) != 1)
				seconds = -1;
			pclose(p);
		}
		if (seconds < 0) {
			state.SkipWithError("python3 did not run");
			break;
		}
		state.SetIterationTime(seconds);
	}
}

int register_all() {
	for (const Program &p : programs) {
		benchmark::RegisterBenchmark((std::string("BM_KX/") + p.name).c_str(), BM_KX, &p)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
		benchmark::RegisterBenchmark((std::string("BM_Lua/") + p.name).c_str(), BM_Lua, &p)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
		benchmark::RegisterBenchmark((std::string("BM_Python/") + p.name).c_str(), BM_Python, &p)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
	}
	static const Program python_plus = { "append_plus_10^5", nullptr, nullptr };
	benchmark::RegisterBenchmark("BM_Python/append_plus_10^5", BM_Python, &python_plus)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
	return 0;
}

const int registered = register_all();

} // namespace
