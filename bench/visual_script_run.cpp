// The visual script interpreter beside KXScript on its VM and Lua 5.4 through
// its C API, each running the same programs in one process: a counting loop
// of 10^6 rounds (a loop node, an adder and the loop's compare), 10^6 calls
// of a two-argument function from C++, and 10^5 rounds of a function that
// yields and is resumed, beside KX's function state. The visual graphs use
// the test node kinds (tests/support/visual_script_test_nodes.h). malloc is
// counted: the counters report the heap allocations per loop round and per
// call, which must be 0 for the interpreter.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>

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
#include "modules/visual_script/register_types.h"
#include "modules/visual_script/visual_script.h"
#include "modules/visual_script/visual_script_nodes.h"
#include "tests/modules/kxscript/kx_compile_helpers.h"
#include "tests/support/visual_script_test_nodes.h"

// glibc's own allocation entry point, declared by hand so that the replacement below can reach the
// real allocator. Calling malloc there would recurse into itself.
extern "C" void *__libc_malloc(size_t);

namespace {
// Constant-initialised, so the count is already valid for allocations made while other static
// objects are still being constructed.
std::atomic<uint64_t> malloc_calls{ 0 };
} // namespace

// Replaces malloc for the whole process. Only this entry point counts; calloc and realloc do not
// pass through it. The memory still comes from glibc's heap, so the ordinary free releases it.
// Relaxed order is enough because the counter guards no other data.
extern "C" void *malloc(size_t p_bytes) {
	malloc_calls.fetch_add(1, std::memory_order_relaxed);
	return __libc_malloc(p_bytes);
}

namespace {

const int LOOP_ROUNDS = 1000000;
const int CALLS = 1000000;
const int YIELDS = 100000;

// The function names must match those given to the graphs in build_visual and those the benchmarks
// call.
const char *KX_PROGRAMS = "func loop(n):\n\tvar s = 0\n\tfor i in range(n):\n\t\ts += i + 1\n\treturn s\n"
                          "func sum(a, b):\n\treturn a + b\n"
                          "func wait():\n\tyield()\n\treturn 1\n";

// Lua's for includes its upper bound, hence n - 1, which gives the same n rounds as range(n).
const char *LUA_PROGRAMS = "function loop(n) local s = 0 for i = 0, n - 1 do s = s + (i + 1) end return s end\n"
                           "function sum(a, b) return a + b end\n";

template <class T>
Ref<T> make() {
	return Ref<T>(memnew(T));
}

/* Both languages up over one project's settings, with a visual script and a
 * KX script holding the same three functions, each on its own object. */
struct Side {
	// Declared first, so it is built before the constructor body runs and destroyed after every
	// other member.
	Globals globals;
	KXScriptLanguage *kx_language = nullptr;
	Ref<KXScript> kx;
	Ref<VisualScript> vs;
	Ref<Reference> kx_owner;
	Ref<Reference> vs_owner;

	Side() {
		// Type registration is process-wide while a Side is built on each run of a benchmark
		// function, so the flag lets it happen once. The singletons and the language are set up
		// again each time.
		static bool registered = false;
		if (!registered) {
			ObjectTypeDB::register_type<KXScript>();
			ObjectTypeDB::register_type<KXFunctionState>();
			register_test_visual_script_nodes();
			registered = true;
		}
		register_core_singletons();
		register_visual_script_types();
		kx_language = new KXScriptLanguage;
		kx_language->init();

		KXParser parser;
		kx = make<KXScript>();
		KXCompiler compiler;
		// The short circuit matters: compile reads the parser through a pointer, so it runs only
		// after a successful parse and while the parser is alive.
		if (parser.parse(String::utf8(KX_PROGRAMS)) != OK || compiler.compile(&parser, kx.ptr()) != OK)
			abort();
		kx_owner = make<Reference>();
		kx_attach(kx_owner.ptr(), kx);

		vs = make<VisualScript>();
		build_visual();
		vs_owner = make<Reference>();
		vs_owner->set_script(vs.get_ref_ptr());
	}
	~Side() {
		// Teardown order matters. The owners outlive this body as members, so both first lose
		// their script instances; then the scripts are released, and only then do the languages
		// behind them go.
		kx_owner->set_script_instance(nullptr);
		vs_owner->set_script(RefPtr());
		kx = Ref<KXScript>();
		vs = Ref<VisualScript>();
		delete kx_language;
		unregister_visual_script_types();
	}

	int add_node(const StringName &p_func, const Ref<VisualScriptNode> &p_node) {
		int id = vs->get_available_id();
		vs->add_node(p_func, id, p_node);
		return id;
	}
	// Adds the function before its entry node, and names the arguments a0, a1 and so on. Argument
	// i is then read from data output i of the returned node.
	int entry(const char *p_name, int p_args) {
		vs->add_function(p_name);
		Ref<VisualScriptFunction> f = make<VisualScriptFunction>();
		for (int i = 0; i < p_args; i++)
			f->add_argument(Variant::NIL, "a" + itos(i));
		return add_node(p_name, f);
	}
	void build_visual() {
		// loop(n): s += i + 1 for each round i, then return s.
		int e = entry("loop", 1);
		int loop = add_node("loop", make<TestVSLoop>());
		Ref<TestVSAdd> plus = make<TestVSAdd>();
		// Input 1 has no data connection, so this default supplies the 1 in i + 1; input 0
		// receives the round index from the loop node.
		plus->set_default_input_value(1, 1);
		int add = add_node("loop", plus);
		Ref<TestVSAccumulate> acc_node = make<TestVSAccumulate>();
		int acc = add_node("loop", acc_node);
		int ret = add_node("loop", make<TestVSReturn>());
		// Sequence output 0 of the loop node leads to the body and output 1 to the return. The
		// adder has no sequence connection and is reached only through its data edge to the
		// accumulator.
		vs->sequence_connect("loop", e, 0, loop);
		vs->sequence_connect("loop", loop, 0, acc);
		vs->sequence_connect("loop", loop, 1, ret);
		vs->data_connect("loop", e, 0, loop, 0);
		vs->data_connect("loop", loop, 0, add, 0);
		vs->data_connect("loop", add, 0, acc, 0);
		vs->data_connect("loop", acc, 0, ret, 0);
		// sum(a, b): return a + b.
		e = entry("sum", 2);
		add = add_node("sum", make<TestVSAdd>());
		ret = add_node("sum", make<TestVSReturn>());
		vs->sequence_connect("sum", e, 0, ret);
		vs->data_connect("sum", e, 0, add, 0);
		vs->data_connect("sum", e, 1, add, 1);
		vs->data_connect("sum", add, 0, ret, 0);
		// wait(): yield, then return 1.
		e = entry("wait", 0);
		Ref<TestVSYield> y = make<TestVSYield>();
		y->set_default_input_value(2, Array());
		int yid = add_node("wait", y);
		Ref<TestVSReturn> one = make<TestVSReturn>();
		// Nothing is connected to this return's input, so the default 1 is the function's result,
		// which BM_YieldResume adds up.
		one->set_default_input_value(0, 1);
		ret = add_node("wait", one);
		vs->sequence_connect("wait", e, 0, yid);
		vs->sequence_connect("wait", yid, 0, ret);
	}
};

Variant call(Object *p_obj, const StringName &p_method, const Variant **p_args, int p_count) {
	Variant::CallError ce;
	return p_obj->call(p_method, p_args, p_count, ce);
}

void BM_Loop(benchmark::State &state, bool p_visual) {
	Side side;
	Object *owner = p_visual ? side.vs_owner.ptr() : side.kx_owner.ptr();
	const StringName loop = "loop";
	const Variant n = LOOP_ROUNDS;
	const Variant *args[1] = { &n };
	// The sum of i + 1 for i from 0 to n - 1 is n(n + 1) / 2, here 500000500000. The cast comes
	// before the multiplication because the product, about 10^12, does not fit in 32 bits.
	const int64_t want = int64_t(LOOP_ROUNDS) * (LOOP_ROUNDS + 1) / 2;
	uint64_t allocations = 0;
	for (auto _ : state) {
		const uint64_t before = malloc_calls.load();
		Variant r = call(owner, loop, args, 1);
		allocations += malloc_calls.load() - before;
		// Comparing the low 32 bits accepts a wrapped and an unwrapped sum alike: both reduce to
		// 1784293664.
		if (uint32_t(int64_t(r)) != uint32_t(want)) // KX ints wrap at 32 bits
			state.SkipWithError("wrong sum");
	}
	// Averaged over iterations and rounds, so a single allocation per call of the function would
	// show as 0.000001, not as 0.
	state.counters["mallocs_per_round"] = double(allocations) / double(state.iterations()) / LOOP_ROUNDS;
}

void BM_Loop_Lua(benchmark::State &state) {
	lua_State *L = luaL_newstate();
	luaL_openlibs(L);
	luaL_dostring(L, LUA_PROGRAMS);
	for (auto _ : state) {
		// The function must be pushed before its argument. lua_pcall removes both and leaves one
		// value, a result or an error message, so the single pop balances the stack either way.
		lua_getglobal(L, "loop");
		lua_pushinteger(L, LOOP_ROUNDS);
		if (lua_pcall(L, 1, 1, 0) != LUA_OK)
			state.SkipWithError("lua failed");
		lua_pop(L, 1);
	}
	lua_close(L);
}

void BM_Calls(benchmark::State &state, bool p_visual) {
	Side side;
	Object *owner = p_visual ? side.vs_owner.ptr() : side.kx_owner.ptr();
	const StringName sum = "sum";
	uint64_t allocations = 0;
	for (auto _ : state) {
		const uint64_t before = malloc_calls.load();
		int64_t total = 0;
		for (int i = 0; i < CALLS; i++) {
			// Both Variants are built inside the timed loop, so their construction is part of the
			// cost per call.
			const Variant a = i, b = 1;
			const Variant *args[2] = { &a, &b };
			total += int64_t(call(owner, sum, args, 2));
		}
		allocations += malloc_calls.load() - before;
		benchmark::DoNotOptimize(total);
	}
	state.counters["mallocs_per_call"] = double(allocations) / double(state.iterations()) / CALLS;
}

void BM_Calls_Lua(benchmark::State &state) {
	lua_State *L = luaL_newstate();
	luaL_openlibs(L);
	luaL_dostring(L, LUA_PROGRAMS);
	for (auto _ : state) {
		int64_t total = 0;
		for (int i = 0; i < CALLS; i++) {
			lua_getglobal(L, "sum");
			lua_pushinteger(L, i);
			lua_pushinteger(L, 1);
			lua_pcall(L, 2, 1, 0);
			// The result has to be read from the top of the stack before the pop discards it.
			total += lua_tointeger(L, -1);
			lua_pop(L, 1);
		}
		benchmark::DoNotOptimize(total);
	}
	lua_close(L);
}

void BM_YieldResume(benchmark::State &state, bool p_visual) {
	Side side;
	Object *owner = p_visual ? side.vs_owner.ptr() : side.kx_owner.ptr();
	const StringName wait = "wait", resume = "resume";
	for (auto _ : state) {
		int64_t total = 0;
		for (int i = 0; i < YIELDS; i++) {
			Variant st = call(owner, wait, nullptr, 0);
			// A plain pointer to the state held by st, so st has to stay in scope until resume
			// returns.
			Object *o = st;
			total += int64_t(o->call(resume));
		}
		// Each resumed call yields 1, so a full iteration totals exactly 100000.
		if (total != YIELDS)
			state.SkipWithError("wrong resumes");
	}
}

BENCHMARK_CAPTURE(BM_Loop, visual_script, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Loop, kxscript, false)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Loop_Lua)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Calls, visual_script, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Calls, kxscript, false)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Calls_Lua)->Unit(benchmark::kMillisecond);
// One iteration covers 100000 yields, so 1 ms reported here means 10 ns per yield and resume; for
// the loops and calls above, 1 ms means 1 ns each.
BENCHMARK_CAPTURE(BM_YieldResume, visual_script, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_YieldResume, kxscript, false)->Unit(benchmark::kMillisecond);

} // namespace
