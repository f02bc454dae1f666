// Built-in function nodes and the wait node of visual scripts beside the same
// programs in KXScript: 10^6 rounds of a loop calling "sin", "pow", "clamp"
// or "str2var" (a short array text), and one function that waits for the
// next idle frame, resumed by the scene tree, against a KX function that
// yields on "idle_frame". The visual loops are made of the interpreter's test
// node kinds (tests/support/visual_script_test_nodes.h). malloc is counted:
// the counter reports the heap allocations per round, which must be 0 for
// the mathematical functions.
#include <benchmark/benchmark.h>
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include <atomic>
#include <cstdlib>

#include "bench/support/scene_setup.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "modules/kxscript/kx_compiler.h"
#include "modules/kxscript/kx_function.h"
#include "modules/kxscript/kx_parser.h"
#include "modules/kxscript/kx_script.h"
#include "modules/visual_script/register_types.h"
#include "modules/visual_script/visual_script_builtin_funcs.h"
#include "modules/visual_script/visual_script_expression.h"
#include "modules/visual_script/visual_script_flow_control.h"
#include "modules/visual_script/visual_script_func_nodes.h"
#include "modules/visual_script/visual_script_nodes.h"
#include "modules/visual_script/visual_script_yield_nodes.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "tests/modules/kxscript/kx_compile_helpers.h"
#include "tests/support/test_os.h"
#include "tests/support/visual_script_test_nodes.h"

// Runs the same small programs as visual script graphs and as KXScript, with Lua as a third peer
// for the expressions, and times them. A common base struct owns the language object, both scripts
// and the two owner nodes; the structs derived from it attach the KX text, build the graphs and
// then attach the visual script. The loop benchmarks of these two languages call a method by name
// on one of the two owners, so only the script behind it differs. A replacement malloc counts
// calls for the whole process, and several benchmarks take the difference around a call. The last
// part also times node creation by path and a custom node's step.
extern "C" void *__libc_malloc(size_t);

namespace {
// Constant-initialized, so it already holds zero when the first malloc arrives, even one made by a
// static constructor elsewhere in the program.
std::atomic<uint64_t> malloc_calls{ 0 };
} // namespace

// Takes the place of the C library's malloc for the whole program and hands the work to glibc's
// own entry point. Nothing in here may allocate, or it would call itself without end. Direct calls
// of calloc and realloc do not pass through this count.
extern "C" void *malloc(size_t p_bytes) {
	// Relaxed order is enough because the counter guards no other data; only the total matters.
	malloc_calls.fetch_add(1, std::memory_order_relaxed);
	return __libc_malloc(p_bytes);
}

namespace {

// One benchmark iteration is one script call that loops this many times, so the cost of the call
// itself is spread over a million rounds.
const int ROUNDS = 1000000;
// One iteration of the wait benchmark does this many waits, so a reported millisecond means a
// microsecond for each wait.
const int WAITS = 1000;

// The function names must stay equal to those the visual graphs are built under, since a benchmark
// calls either side by the same name. The tabs inside the literals are the block structure of the
// script.
const char *KX_PROGRAMS = "extends Node\n"
                          "var last\n"
                          "func f_sin(n):\n\tvar s = 0.0\n\tfor i in range(n):\n\t\ts += sin(i)\n\treturn s\n"
                          "func f_pow(n):\n\tvar s = 0.0\n\tfor i in range(n):\n\t\ts += pow(i, 2.0)\n\treturn s\n"
                          "func f_clamp(n):\n\tvar s = 0\n\tfor i in range(n):\n\t\ts += clamp(i, 10, 100)\n\treturn s\n"
                          "func f_str2var(n):\n\tfor i in range(n):\n\t\tlast = str2var(\"[ 1, 2, 3 ]\")\n\treturn last\n"
                          "func wait():\n\tyield(get_tree(), \"idle_frame\")\n\treturn 1\n";

template <class T>
Ref<T> make() {
	return Ref<T>(memnew(T));
}

typedef VisualScriptBuiltinFunc VSB;

/* A KX script and a visual script holding the same functions, each on its own
 * node, inside a scene tree when the side has one. A side compiles its KX
 * text with attach_kx, builds its visual functions into vs and then gives
 * them their node with attach_vs. */
struct TwoLanguageSide {
	// Held by plain pointer and deleted by hand, after both scripts have been let go.
	KXScriptLanguage *kx_language = nullptr;
	Ref<KXScript> kx;
	Ref<VisualScript> vs;
	SceneTree *tree = nullptr;
	Node *kx_owner = nullptr;
	Node *vs_owner = nullptr;

	// Prepares one isolated environment. Google Benchmark may enter a benchmark function several
	// times while it looks for an iteration count, so this must work repeatedly in one process.
	explicit TwoLanguageSide(bool p_in_tree) {
		bench_scene_setup();
		// These registrations are done once per process, as the destructor does not undo them.
		static bool registered = false;
		if (!registered) {
			ObjectTypeDB::register_type<KXScript>();
			ObjectTypeDB::register_type<KXFunctionState>();
			register_test_visual_script_nodes();
			registered = true;
		}
		// Done for each side, unlike the block above, because the destructor unregisters these
		// types again.
		register_visual_script_types();
		kx_language = new KXScriptLanguage;
		kx_language->init();
		if (p_in_tree) {
			tree = memnew(SceneTree);
			tree->init();
		}
		vs = make<VisualScript>();
		vs->set_instance_base_type("Node");
	}
	// Takes things down from the users to what they use: script instances, owner nodes, tree,
	// scripts, and last the language and the types. Both owners are dereferenced without a check,
	// so a derived constructor must have called attach_kx and attach_vs.
	~TwoLanguageSide() {
		kx_owner->set_script_instance(nullptr);
		vs_owner->set_script(RefPtr());
		memdelete(kx_owner);
		memdelete(vs_owner);
		if (tree) {
			tree->finish();
			memdelete(tree);
			// Runs what is still queued, so that no call from this side is left for the next one.
			MessageQueue::get_singleton()->flush();
		}
		// Both references go before the language is deleted and the types are unregistered,
		// because scripts depend on them.
		kx = Ref<KXScript>();
		vs = Ref<VisualScript>();
		delete kx_language;
		unregister_visual_script_types();
	}
	// A copy would hold the same raw nodes, tree and language, and the second destructor would
	// delete them again.
	TwoLanguageSide(const TwoLanguageSide &) = delete;
	TwoLanguageSide &operator=(const TwoLanguageSide &) = delete;

	// Parser and compiler live only for this call; the script is the result. A text that fails to
	// parse or compile aborts the process, since there would be nothing to time.
	static Ref<KXScript> compile(const char *p_source) {
		KXParser parser;
		Ref<KXScript> script = make<KXScript>();
		KXCompiler compiler;
		if (parser.parse(String::utf8(p_source)) != OK || compiler.compile(&parser, script.ptr()) != OK)
			abort();
		return script;
	}
	// Takes over the node: the destructor deletes it. The node joins the tree, if there is one,
	// before the script is attached, so it enters the tree without a script.
	void attach_kx(const char *p_source, Node *p_owner) {
		kx = compile(p_source);
		kx_owner = p_owner;
		if (tree)
			tree->get_root()->add_child(kx_owner);
		kx_attach(kx_owner, kx);
	}
	void attach_vs(Node *p_owner) {
		vs_owner = p_owner;
		if (tree)
			tree->get_root()->add_child(vs_owner);
		vs_owner->set_script(vs.get_ref_ptr());
	}
	// Returns the id the script handed out; the connect calls name nodes by it, so the builders
	// keep these ids in locals.
	int add_node(const StringName &p_func, const Ref<VisualScriptNode> &p_node) {
		int id = vs->get_available_id();
		vs->add_node(p_func, id, p_node);
		return id;
	}
};

/* Both languages over one scene tree that is the main loop, with a visual
 * script and a KX script holding the same functions, each on its own node. */
struct Side : TwoLanguageSide {
	Side()
	    : TwoLanguageSide(true) {
		// The cast is unchecked and relies on the test OS being the singleton by now. The base
		// constructor has already run, so the tree exists.
		static_cast<OS_Test *>(OS::get_singleton())->set_main_loop(tree);
		attach_kx(KX_PROGRAMS, memnew(Node));
		vs->add_variable("last");
		build_loop("f_sin", VSB::FUNC_SIN, {}, true);
		// The defaults are listed by input port. The empty Variant holds the place of port 0,
		// which the loop's round number feeds, so 2.0 lands on port 1 as the exponent.
		build_loop("f_pow", VSB::FUNC_POW, { Variant(), 2.0 }, true);
		build_loop("f_clamp", VSB::FUNC_CLAMP, { Variant(), 10, 100 }, true);
		build_loop("f_str2var", VSB::FUNC_STR2VAR, { "[ 1, 2, 3 ]" }, false);
		build_wait();
		attach_vs(memnew(Node));
	}
	// Runs before the base destructor, so the OS lets go of the tree while it still exists and is
	// not left with a dangling main loop.
	~Side() { static_cast<OS_Test *>(OS::get_singleton())->set_main_loop(nullptr); }

	// Adds the function and its entry node with arguments "a0", "a1" and so on. Data output port i
	// of the returned node carries argument i.
	int entry(const char *p_name, int p_args) {
		vs->add_function(p_name);
		Ref<VisualScriptFunction> f = make<VisualScriptFunction>();
		for (int i = 0; i < p_args; i++)
			f->add_argument(Variant::NIL, "a" + itos(i));
		return add_node(p_name, f);
	}
	/* name(n): n rounds of the function on the round number, summed (or, for
	 * a function whose result does not add, kept in "last"). */
	void build_loop(const char *p_name, VSB::BuiltinFunc p_func, std::vector<Variant> p_defaults, bool p_sum) {
		int e = entry(p_name, 1);
		int loop = add_node(p_name, make<TestVSLoop>());
		Ref<VisualScriptBuiltinFunc> fn = make<VisualScriptBuiltinFunc>();
		fn->set_func(p_func);
		for (size_t i = 0; i < p_defaults.size(); i++)
			fn->set_default_input_value(int(i), p_defaults[i]);
		int f = add_node(p_name, fn);
		int ret = add_node(p_name, make<TestVSReturn>());
		// The loop node leaves by sequence port 0 for its body and by port 1 when the rounds are
		// done, so the return runs once, at the end.
		vs->sequence_connect(p_name, e, 0, loop);
		vs->sequence_connect(p_name, loop, 1, ret);
		vs->data_connect(p_name, e, 0, loop, 0);
		if (p_sum) {
			// The loop's data port 0 is the round number. The function node has no sequence link:
			// it is evaluated when the accumulator asks for its input. For clamp, rounds 0 to 10
			// each add 10, round 11 adds 11, and rounds from 100 on add 100.
			vs->data_connect(p_name, loop, 0, f, 0);
			int acc = add_node(p_name, make<TestVSAccumulate>());
			vs->sequence_connect(p_name, loop, 0, acc);
			vs->data_connect(p_name, f, 0, acc, 0);
			// The accumulator's output is the running sum, read by the return after the last
			// round.
			vs->data_connect(p_name, acc, 0, ret, 0);
		} else {
			Ref<TestVSSetMember> set = make<TestVSSetMember>();
			// Input 0 of the setter is the member's name and input 1 the value. The function's own
			// argument comes from its default, so the round number is not used on this path.
			set->set_default_input_value(0, "last");
			int s = add_node(p_name, set);
			vs->sequence_connect(p_name, loop, 0, s);
			vs->data_connect(p_name, f, 0, s, 1);
			// The getter has only a data link, so it is read when the return runs and yields the
			// value stored by the last round.
			Ref<TestVSGetMember> get = make<TestVSGetMember>();
			get->set_default_input_value(0, "last");
			vs->data_connect(p_name, add_node(p_name, get), 0, ret, 0);
		}
	}
	/* wait(): the wait-frame node, then return 1. */
	void build_wait() {
		// The sequence is entry, wait, return. Calling the function therefore comes back at the
		// wait with a state object, and the return node runs only after the tree has resumed it.
		int e = entry("wait", 0);
		Ref<VisualScriptYield> y = make<VisualScriptYield>();
		y->set_yield_mode(VisualScriptYield::YIELD_FRAME);
		int yid = add_node("wait", y);
		Ref<TestVSReturn> one = make<TestVSReturn>();
		// The constant result is a default on the return's input; no data link feeds it.
		one->set_default_input_value(0, 1);
		int ret = add_node("wait", one);
		vs->sequence_connect("wait", e, 0, yid);
		vs->sequence_connect("wait", yid, 0, ret);
	}
};

// The call error is dropped here, so callers judge success by the result they get back.
Variant call(Object *p_obj, const StringName &p_method, const Variant **p_args, int p_count) {
	Variant::CallError ce;
	return p_obj->call(p_method, p_args, p_count, ce);
}

void BM_BuiltinLoop(benchmark::State &state, const char *p_function, bool p_visual) {
	Side side;
	// The two owners differ only in the attached script; from here on both languages take the same
	// path.
	Object *owner = p_visual ? (Object *)side.vs_owner : (Object *)side.kx_owner;
	const StringName method = p_function;
	const Variant n = ROUNDS;
	const Variant *args[1] = { &n };
	uint64_t allocations = 0;
	for (auto _ : state) {
		// Reads the counter right around the call, which keeps the harness's own allocations out
		// of the sum.
		const uint64_t before = malloc_calls.load();
		Variant r = call(owner, method, args, 1);
		allocations += malloc_calls.load() - before;
		if (r.get_type() == Variant::NIL)
			state.SkipWithError("no result");
		benchmark::DoNotOptimize(r);
	}
	// Divides by iterations and then by rounds: 3 allocations in a single call give 0.000003,
	// while one allocation in each round gives 1. A value near zero but not equal to it means work
	// per call, not per round.
	state.counters["mallocs_per_round"] = double(allocations) / double(state.iterations()) / ROUNDS;
}

void BM_WaitFrame(benchmark::State &state, bool p_visual) {
	Side side;
	Object *owner = p_visual ? (Object *)side.vs_owner : (Object *)side.kx_owner;
	const StringName wait = "wait";
	for (auto _ : state) {
		for (int i = 0; i < WAITS; i++) {
			Variant st = call(owner, wait, nullptr, 0);
			// A function that waited returns its state object. An integer 1 here would mean it had
			// run straight through, and the timing would show no wait at all.
			if (st.get_type() != Variant::OBJECT)
				state.SkipWithError("did not wait");
			// One idle step per call finishes the pending wait before the next begins, so waits do
			// not pile up. The argument is the frame time in seconds.
			side.tree->idle(0.016f);
		}
	}
}

BENCHMARK_CAPTURE(BM_BuiltinLoop, sin_visual_script, "f_sin", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuiltinLoop, sin_kxscript, "f_sin", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuiltinLoop, pow_visual_script, "f_pow", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuiltinLoop, pow_kxscript, "f_pow", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuiltinLoop, clamp_visual_script, "f_clamp", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuiltinLoop, clamp_kxscript, "f_clamp", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuiltinLoop, str2var_visual_script, "f_str2var", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuiltinLoop, str2var_kxscript, "f_str2var", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WaitFrame, visual_script, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WaitFrame, kxscript, false)->Unit(benchmark::kMillisecond);

} // namespace

/* Expression nodes and the iterator beside the same work in KXScript (its
 * compiled functions) and in Lua 5.4: 10^6 evaluations of "a * b + 1" and of
 * "x.length() > 3 and y[1] == 2" inside a loop, a 10^6-element array walked
 * by the iterator against KX's for loop, and the compile of a text of
 * 100,000 operators (the Python peer, compile() of the same text, is timed
 * beside the run; see bench/README.md). */
namespace {

// Each function has a graph of the same name. For n = 4, mul_add sums 1, 4, 7 and 10 and returns
// 22.
const char *KX_EXPRESSIONS = "extends Node\n"
                             "var last\n"
                             "func mul_add(n):\n\tvar s = 0\n\tvar b = 3\n\tfor a in range(n):\n\t\ts += a * b + 1\n\treturn s\n"
                             "func length_index(n):\n\tvar x = \"hello\"\n\tvar y = [1, 2]\n\tfor i in range(n):\n\t\tlast = x.length() > 3 and y[1] == 2\n\treturn last\n"
                             "func iterate(list):\n\tvar s = 0\n\tfor e in list:\n\t\ts += e\n\treturn s\n";

// Lua counts array elements from 1, so y[2] here is the element that y[1] names in the other two.
// The first loop runs from 0 to n - 1 to see the same round numbers; the second ignores its index,
// so 1 to n gives the same count.
const char *LUA_EXPRESSIONS = "function mul_add(n) local s = 0 local b = 3 for a = 0, n - 1 do s = s + (a * b + 1) end return s end\n"
                              "function length_index(n) local x = 'hello' local y = {1, 2} local last for i = 1, n do last = #x > 3 and y[2] == 2 end return last end\n";

struct ExpressionSide : TwoLanguageSide {
	ExpressionSide()
	    : TwoLanguageSide(false) {
		attach_kx(KX_EXPRESSIONS, memnew(Node));
		vs->add_variable("last");
		// Input 0 is a placeholder fed by the round number, and input 1 is the constant b = 3.
		build_expression_loop("mul_add", "a * b + 1", { Variant(), 3 }, true);
		build_expression_loop("length_index", "x.length() > 3 and y[1] == 2", { String("hello"), pair() }, false);
		build_iterate();
		attach_vs(memnew(Node));
	}

	// Gives [1, 2], so that y[1] == 2 holds and, with "hello" being 5 long, both halves of the
	// "and" are evaluated.
	static Array pair() {
		Array a;
		a.push_back(1);
		a.push_back(2);
		return a;
	}
	int entry(const char *p_name) {
		vs->add_function(p_name);
		Ref<VisualScriptFunction> f = make<VisualScriptFunction>();
		f->add_argument(Variant::NIL, "n");
		return add_node(p_name, f);
	}
	/* name(n): n rounds of the expression over the round number (its first
	 * input) and constant defaults, summed or kept in "last". */
	void build_expression_loop(const char *p_name, const char *p_text, std::vector<Variant> p_defaults, bool p_sum) {
		int e = entry(p_name);
		int loop = add_node(p_name, make<TestVSLoop>());
		Ref<VisualScriptExpression> expr = make<VisualScriptExpression>();
		// The count goes in before the names, so that inputs 0 and 1 exist when they are named.
		// The summed expression sets no names and relies on the node calling its inputs a and b.
		expr->set("input_count", int(p_defaults.size()));
		if (!p_sum) {
			expr->set("input/0/name", "x");
			expr->set("input/1/name", "y");
		}
		expr->set("expression", p_text);
		for (size_t i = 0; i < p_defaults.size(); i++)
			expr->set_default_input_value(int(i), p_defaults[i]);
		int x = add_node(p_name, expr);
		int ret = add_node(p_name, make<TestVSReturn>());
		vs->sequence_connect(p_name, e, 0, loop);
		vs->sequence_connect(p_name, loop, 1, ret);
		vs->data_connect(p_name, e, 0, loop, 0);
		if (p_sum) {
			// Only the summed form takes the round number. In the other form both inputs stay
			// constant, yet the expression is evaluated anew in each round, because the setter in
			// the loop body asks for it.
			vs->data_connect(p_name, loop, 0, x, 0);
			int acc = add_node(p_name, make<TestVSAccumulate>());
			vs->sequence_connect(p_name, loop, 0, acc);
			vs->data_connect(p_name, x, 0, acc, 0);
			vs->data_connect(p_name, acc, 0, ret, 0);
		} else {
			Ref<TestVSSetMember> set = make<TestVSSetMember>();
			set->set_default_input_value(0, "last");
			int s = add_node(p_name, set);
			vs->sequence_connect(p_name, loop, 0, s);
			vs->data_connect(p_name, x, 0, s, 1);
			Ref<TestVSGetMember> get = make<TestVSGetMember>();
			get->set_default_input_value(0, "last");
			vs->data_connect(p_name, add_node(p_name, get), 0, ret, 0);
		}
	}
	/* iterate(list): the sum of the elements through the iterator. */
	void build_iterate() {
		int e = entry("iterate");
		Ref<VisualScriptIterator> iterator = make<VisualScriptIterator>();
		int it = add_node("iterate", iterator);
		int acc = add_node("iterate", make<TestVSAccumulate>());
		int ret = add_node("iterate", make<TestVSReturn>());
		// The iterator has the same shape as the loop node: sequence port 0 for each element, port
		// 1 at the end, and the current element on data port 0.
		vs->sequence_connect("iterate", e, 0, it);
		vs->sequence_connect("iterate", it, 0, acc);
		vs->sequence_connect("iterate", it, 1, ret);
		vs->data_connect("iterate", e, 0, it, 0);
		vs->data_connect("iterate", it, 0, acc, 0);
		vs->data_connect("iterate", acc, 0, ret, 0);
	}
};

void BM_ExpressionLoop(benchmark::State &state, const char *p_function, bool p_visual) {
	ExpressionSide side;
	Object *owner = p_visual ? (Object *)side.vs_owner : (Object *)side.kx_owner;
	const StringName method = p_function;
	const Variant n = ROUNDS;
	const Variant *args[1] = { &n };
	for (auto _ : state) {
		Variant r = call(owner, method, args, 1);
		if (r.get_type() == Variant::NIL)
			state.SkipWithError("no result");
		benchmark::DoNotOptimize(r);
	}
}

void BM_ExpressionLoop_Lua(benchmark::State &state, const char *p_function) {
	// State creation and the compile of the text happen before the timed loop, so only calls are
	// measured.
	lua_State *L = luaL_newstate();
	luaL_openlibs(L);
	if (luaL_dostring(L, LUA_EXPRESSIONS) != LUA_OK)
		state.SkipWithError("lua failed");
	for (auto _ : state) {
		// Each pass leaves the Lua stack as it found it: the call consumes the function and its
		// argument and pushes one value, either the result or the error message, which the pop
		// removes. Without the pop the stack would grow with each iteration.
		lua_getglobal(L, p_function);
		lua_pushinteger(L, ROUNDS);
		if (lua_pcall(L, 1, 1, 0) != LUA_OK)
			state.SkipWithError("lua failed");
		lua_pop(L, 1);
	}
	lua_close(L);
}

void BM_IterateArray(benchmark::State &state, bool p_visual) {
	ExpressionSide side;
	Object *owner = p_visual ? (Object *)side.vs_owner : (Object *)side.kx_owner;
	Array list;
	list.resize(ROUNDS);
	for (int i = 0; i < ROUNDS; i++)
		list[i] = i & 7;
	const Variant arg = list;
	const Variant *args[1] = { &arg };
	const StringName iterate = "iterate";
	for (auto _ : state) {
		Variant r = call(owner, iterate, args, 1);
		// The sum must be an integer; this catches a call that failed and returned nil, not a
		// wrong total.
		if (r.get_type() != Variant::INT)
			state.SkipWithError("no sum");
		benchmark::DoNotOptimize(r);
	}
}

/* "[1*2+3, 1*2+3, ...]" with 100,000 operators: wide, so that it compiles. */
void BM_CompileLongExpression(benchmark::State &state) {
	// The loop below does not use the side; it keeps the engine and the script types set up while
	// compile runs.
	ExpressionSide side;
	String text = "[";
	// Two operators per item make 100,000 in all. The text ends in ",]", so the compiler has to
	// accept a trailing comma. The items sit side by side in one array, so nesting stays shallow
	// however long the text gets.
	for (int i = 0; i < 50000; i++)
		text += "1*2+3,";
	text += "]";
	for (auto _ : state) {
		// The empty list means the text names no inputs. The caller receives one reference to the
		// program and gives it back below; reporting an error does not leave the loop body, so a
		// failed program is released as well.
		VisualScriptExpression::Program *program = VisualScriptExpression::compile(text, Vector<String>());
		if (program->has_error)
			state.SkipWithError("did not compile");
		VisualScriptExpression::Program::unreference(program);
	}
}

BENCHMARK_CAPTURE(BM_ExpressionLoop, mul_add_visual_script, "mul_add", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExpressionLoop, mul_add_kxscript, "mul_add", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExpressionLoop_Lua, mul_add_lua, "mul_add")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExpressionLoop, length_index_visual_script, "length_index", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExpressionLoop, length_index_kxscript, "length_index", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExpressionLoop_Lua, length_index_lua, "length_index")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IterateArray, visual_script, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IterateArray, kxscript, false)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileLongExpression)->Unit(benchmark::kMillisecond);

} // namespace

/* The data nodes beside KXScript: 10^6 rounds of a loop whose body sums
 * Vector2(k * PI, arr[1]) taken apart into x and y, k a local variable, PI
 * the math constant node, arr[1] an index get into an array; the KX peer is
 * the same loop body over a local, PI and an array subscript. */
namespace {

// Each round adds 3 * PI + 2, about 11.42, so neither side can finish with a sum of zero.
const char *KX_DATA_GRAPH = "extends Node\n"
                            "func data_graph(n):\n\tvar k = 3.0\n\tvar arr = [1.0, 2.0, 3.0]\n\tvar s = 0.0\n"
                            "\tfor i in range(n):\n\t\tvar v = Vector2(k * PI, arr[1])\n\t\ts += v.x + v.y\n\treturn s\n";

struct DataGraphSide : TwoLanguageSide {
	DataGraphSide()
	    : TwoLanguageSide(false) {
		attach_kx(KX_DATA_GRAPH, memnew(Node));
		build();
		attach_vs(memnew(Node));
	}

	int add(const Ref<VisualScriptNode> &p_node) { return add_node("data_graph", p_node); }
	void data(int p_from, int p_port, int p_to, int p_to_port) { vs->data_connect("data_graph", p_from, p_port, p_to, p_to_port); }
	void seq(int p_from, int p_port, int p_to) { vs->sequence_connect("data_graph", p_from, p_port, p_to); }
	static Ref<VisualScriptOperator> op(Variant::Operator p_op) {
		Ref<VisualScriptOperator> n = make<VisualScriptOperator>();
		n->set_operator(p_op);
		return n;
	}
	// Two kinds of links make up the graph. Sequence links order the entry, the set of k, the
	// loop, the accumulator and the return; the other nodes have data links only and are evaluated
	// when the accumulator needs its input.
	void build() {
		vs->add_function("data_graph");
		Ref<VisualScriptFunction> f = make<VisualScriptFunction>();
		f->add_argument(Variant::NIL, "n");
		int e = add(f);
		Ref<VisualScriptLocalVarSet> set_k = make<VisualScriptLocalVarSet>();
		set_k->set_var_name("k");
		set_k->set_default_input_value(0, 3.0);
		int sk = add(set_k);
		int loop = add(make<TestVSLoop>());
		int acc = add(make<TestVSAccumulate>());
		int ret = add(make<TestVSReturn>());
		// k is set before the loop starts, so it is written once per call and read in the rounds.
		seq(e, 0, sk);
		seq(sk, 0, loop);
		seq(loop, 0, acc);
		seq(loop, 1, ret);
		data(e, 0, loop, 0);
		data(acc, 0, ret, 0);

		Ref<VisualScriptLocalVar> k = make<VisualScriptLocalVar>();
		k->set_var_name("k");
		Ref<VisualScriptMathConstant> pi = make<VisualScriptMathConstant>();
		pi->set_math_constant(VisualScriptMathConstant::MATH_CONSTANT_PI);
		int mul = add(op(Variant::OP_MULTIPLY));
		// Port 0 takes k and port 1 takes PI, giving about 9.42 as x.
		data(add(k), 0, mul, 0);
		data(add(pi), 0, mul, 1);
		Ref<VisualScriptIndexGet> index = make<VisualScriptIndexGet>();
		Array arr;
		arr.push_back(1.0);
		arr.push_back(2.0);
		arr.push_back(3.0);
		// The array is a constant on the node's first input and the index 1 on its second, so the
		// node yields 2.0. It has no incoming data link.
		index->set_default_input_value(0, arr);
		index->set_default_input_value(1, 1);
		int ig = add(index);
		Ref<VisualScriptConstructor> ctor = make<VisualScriptConstructor>();
		ctor->set_constructor_type(Variant::VECTOR2);
		// The two arguments of this signature become the node's input ports, x on 0 and y on 1,
		// which the links below rely on.
		ctor->set_constructor(MethodInfo("Vector2", PropertyInfo(Variant::REAL, "x"), PropertyInfo(Variant::REAL, "y")));
		int c = add(ctor);
		data(mul, 0, c, 0);
		data(ig, 0, c, 1);
		Ref<VisualScriptDeconstruct> dec = make<VisualScriptDeconstruct>();
		dec->set_deconstruct_type(Variant::VECTOR2);
		int d = add(dec);
		data(c, 0, d, 0);
		int sum = add(op(Variant::OP_ADD));
		data(d, 0, sum, 0);
		data(d, 1, sum, 1);
		// Closes the chain: asking for this sum pulls the deconstruct node, the Vector2
		// constructor, and through it the product and the index get.
		data(sum, 0, acc, 0);
	}
};

void BM_DataGraph(benchmark::State &state, bool p_visual) {
	DataGraphSide side;
	Object *owner = p_visual ? (Object *)side.vs_owner : (Object *)side.kx_owner;
	const StringName method = "data_graph";
	const Variant n = ROUNDS;
	const Variant *args[1] = { &n };
	uint64_t allocations = 0;
	for (auto _ : state) {
		const uint64_t before = malloc_calls.load();
		Variant r = call(owner, method, args, 1);
		allocations += malloc_calls.load() - before;
		if (r.get_type() == Variant::NIL)
			state.SkipWithError("no result");
		benchmark::DoNotOptimize(r);
	}
	state.counters["mallocs_per_round"] = double(allocations) / double(state.iterations()) / ROUNDS;
}

BENCHMARK_CAPTURE(BM_DataGraph, visual_script, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DataGraph, kxscript, false)->Unit(benchmark::kMillisecond);

} // namespace

/* The call, property and member-variable nodes beside KXScript: a while node
 * over the member variable "counter" runs 10^6 rounds of a body that calls
 * the owner's bound get_child_count() (const, so a data node), sets
 * "process/pause_mode" to what it returned, gets it back and writes
 * counter = counter + that + 1. The KX peer
 * is the same while loop on a member, with set() and get() for the property
 * (its name has a slash). Both run on the same kind of node in the tree. */
namespace {

// The reset matters because the member outlives the call. Without it a second call would find
// counter already at n, skip the loop and still return the expected number.
const char *KX_MEMBER_LOOP = "extends Node\n"
                             "var counter = 0\n"
                             "func member_loop(n):\n\tcounter = 0\n\twhile counter < n:\n"
                             "\t\tvar c = get_child_count()\n\t\tset(\"process/pause_mode\", c)\n"
                             "\t\tcounter = counter + get(\"process/pause_mode\") + 1\n\treturn counter\n";

struct MemberLoopSide : TwoLanguageSide {
	MemberLoopSide()
	    : TwoLanguageSide(true) {
		attach_kx(KX_MEMBER_LOOP, memnew(Node));
		vs->add_variable("counter", 0);
		build();
		attach_vs(memnew(Node));
	}

	int add(const Ref<VisualScriptNode> &p_node) { return add_node("member_loop", p_node); }
	void data(int p_from, int p_port, int p_to, int p_to_port) { vs->data_connect("member_loop", p_from, p_port, p_to, p_to_port); }
	void seq(int p_from, int p_port, int p_to) { vs->sequence_connect("member_loop", p_from, p_port, p_to); }
	static Ref<VisualScriptOperator> op(Variant::Operator p_op) {
		Ref<VisualScriptOperator> n = make<VisualScriptOperator>();
		n->set_operator(p_op);
		return n;
	}
	// Adds a new getter node on each call, so the comparison, the sum and the return have one each
	// and read the member at the moment they are evaluated.
	int get_counter() {
		Ref<VisualScriptVariableGet> g = make<VisualScriptVariableGet>();
		int id = add(g);
		g->set_variable("counter");
		return id;
	}
	void build() {
		vs->add_function("member_loop");
		Ref<VisualScriptFunction> f = make<VisualScriptFunction>();
		f->add_argument(Variant::NIL, "n");
		int e = add(f);
		Ref<VisualScriptVariableSet> reset = make<VisualScriptVariableSet>();
		int r = add(reset);
		reset->set_variable("counter");
		reset->set_default_input_value(0, 0);
		int w = add(make<VisualScriptWhile>());
		int less = add(op(Variant::OP_LESS));
		// The while node's condition is counter < n. It is worked out again before each round and
		// so sees the value the body has just written.
		data(get_counter(), 0, less, 0);
		data(e, 0, less, 1);
		data(less, 0, w, 0);

		Ref<VisualScriptFunctionCall> call = make<VisualScriptFunctionCall>();
		int c = add(call);
		// Self mode makes the owner node the target, as a bare get_child_count() does in the KX
		// text.
		call->set_call_mode(VisualScriptFunctionCall::CALL_MODE_SELF);
		call->set_base_type("Node");
		call->set_function("get_child_count");
		Ref<VisualScriptPropertySet> set = make<VisualScriptPropertySet>();
		int s = add(set);
		set->set_call_mode(VisualScriptPropertySet::CALL_MODE_SELF);
		set->set_base_type("Node");
		set->set_property("process/pause_mode");
		Ref<VisualScriptPropertyGet> get = make<VisualScriptPropertyGet>();
		int g = add(get);
		get->set_call_mode(VisualScriptPropertyGet::CALL_MODE_SELF);
		get->set_base_type("Node");
		get->set_property("process/pause_mode");
		Ref<VisualScriptVariableSet> bump = make<VisualScriptVariableSet>();
		int b = add(bump);
		bump->set_variable("counter");
		int sum = add(op(Variant::OP_ADD));
		Ref<VisualScriptOperator> one_more = op(Variant::OP_ADD);
		// The addition is split over two operators: the first adds the property to counter, the
		// second adds the constant 1 from its own default input. The owner has no children, so the
		// property is 0 and counter grows by exactly 1, which gives n rounds.
		one_more->set_default_input_value(1, 1);
		int plus_one = add(one_more);
		data(get_counter(), 0, sum, 0);
		data(g, 0, sum, 1);
		data(sum, 0, plus_one, 0);
		data(plus_one, 0, b, 0);
		data(c, 0, s, 0);

		int ret = add(make<TestVSReturn>());
		data(get_counter(), 0, ret, 0);
		seq(e, 0, r);
		seq(r, 0, w);
		seq(w, 0, s); // get_child_count is const: a data node the set pulls
		// The property is set before the member is written. The property getter is pulled by that
		// write, so it reads what this round has just stored.
		seq(s, 0, b);
		// Sequence port 1 is the way out, taken once the condition is false.
		seq(w, 1, ret);
	}
};

void BM_MemberLoop(benchmark::State &state, bool p_visual) {
	MemberLoopSide side;
	Object *owner = p_visual ? (Object *)side.vs_owner : (Object *)side.kx_owner;
	const StringName method = "member_loop";
	const Variant n = ROUNDS;
	const Variant *args[1] = { &n };
	uint64_t allocations = 0;
	for (auto _ : state) {
		const uint64_t before = malloc_calls.load();
		Variant r = call(owner, method, args, 1);
		allocations += malloc_calls.load() - before;
		// Compares the value, not just the type. A child on the owner would make the step 2 and
		// the rounds half as many, changing what is measured.
		if (r != Variant(ROUNDS))
			state.SkipWithError("wrong count");
		benchmark::DoNotOptimize(r);
	}
	state.counters["mallocs_per_round"] = double(allocations) / double(state.iterations()) / ROUNDS;
}

BENCHMARK_CAPTURE(BM_MemberLoop, visual_script, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MemberLoop, kxscript, false)->Unit(benchmark::kMillisecond);

} // namespace

/* The node registry and the nodes that reach a script's surroundings:
 * creating a node from every registered path (one run of all paths); 10^6
 * rounds of a loop that reads an input action and a scene node into two
 * members, beside the same KX loop (the KX side reaches the input singleton
 * through a member holding it, as the bench has no project singletons); and
 * one custom-node step, whose inputs, outputs and working memory are packed
 * into Arrays for its KX "_step", against a direct call of that "_step"
 * with Arrays made once. */
#include <vector>

#include "core/input_map.h"
#include "main/input_default.h"

namespace {

const char *KX_SURROUNDINGS_LOOP = "extends Node\n"
                                   "var input\nvar a\nvar b\n"
                                   "func surroundings(n):\n\tfor i in range(n):\n"
                                   "\t\ta = input.is_action_pressed(\"jump\")\n\t\tb = get_node(\"child\")\n\treturn n\n";

// Adds its two inputs. It uses neither the mode nor the memory, but asks for one memory slot so
// that packing working memory is part of the cost.
const char *KX_CUSTOM_STEP = "extends VisualScriptCustomNode\n"
                             "func _get_input_value_port_count():\n\treturn 2\n"
                             "func _get_output_value_port_count():\n\treturn 1\n"
                             "func _get_working_memory_size():\n\treturn 1\n"
                             "func _has_input_sequence_port():\n\treturn true\n"
                             "func _get_output_sequence_port_count():\n\treturn 1\n"
                             "func _step(inputs, outputs, mode, memory):\n\toutputs[0] = inputs[0] + inputs[1]\n\treturn 0\n";

struct SurroundingsSide : TwoLanguageSide {
	// Stays null when a singleton already existed; the destructor deletes only what this side
	// created.
	InputMap *own_map = nullptr;
	InputDefault *own_input = nullptr;

	// Both owners get a child under the same name, so the same path resolves on either side. The
	// child belongs to its parent and is not freed separately.
	static Node *with_child(Node *p_node) {
		Node *child = memnew(Node);
		child->set_name("child");
		p_node->add_child(child);
		return p_node;
	}

	SurroundingsSide()
	    : TwoLanguageSide(true) {
		// The map comes before the input object, and both before the scripts that query the
		// action.
		if (!InputMap::get_singleton()) {
			own_map = memnew(InputMap);
			own_map->load_default();
		}
		InputMap::get_singleton()->add_action("jump");
		if (!Input::get_singleton())
			own_input = memnew(InputDefault);

		attach_kx(KX_SURROUNDINGS_LOOP, with_child(memnew(Node)));
		// Must follow attach_kx, since the member exists only once the script is on the node.
		kx_owner->set("input", Input::get_singleton());
		vs->add_variable("a");
		vs->add_variable("b");
		build();
		attach_vs(with_child(memnew(Node)));
	}
	// Runs before the base destructor, while the KX owner still lives. The member is cleared first
	// so that the script does not keep a pointer to the deleted input object.
	~SurroundingsSide() {
		kx_owner->set("input", Variant());
		if (own_input)
			memdelete(own_input);
		if (own_map)
			memdelete(own_map);
	}

	int add(const Ref<VisualScriptNode> &p_node) { return add_node("surroundings", p_node); }
	/* surroundings(n): n rounds of a = action "jump" pressed, b = node "child". */
	void build() {
		vs->add_function("surroundings");
		Ref<VisualScriptFunction> f = make<VisualScriptFunction>();
		f->add_argument(Variant::NIL, "n");
		int e = add(f);
		int loop = add(make<TestVSLoop>());
		Ref<VisualScriptInputAction> action = make<VisualScriptInputAction>();
		action->set_action_name("jump");
		int act = add(action);
		Ref<VisualScriptSceneNode> scene_node = make<VisualScriptSceneNode>();
		scene_node->set_node_path(NodePath("child"));
		int sn = add(scene_node);
		Ref<TestVSSetMember> set_a = make<TestVSSetMember>();
		int sa = add(set_a);
		set_a->set_default_input_value(0, "a");
		Ref<TestVSSetMember> set_b = make<TestVSSetMember>();
		int sb = add(set_b);
		set_b->set_default_input_value(0, "b");
		int ret = add(make<TestVSReturn>());
		vs->sequence_connect("surroundings", e, 0, loop);
		// The body is a chain of two setters; after the second one the loop starts its next round.
		vs->sequence_connect("surroundings", loop, 0, sa);
		vs->sequence_connect("surroundings", sa, 0, sb);
		vs->sequence_connect("surroundings", loop, 1, ret);
		vs->data_connect("surroundings", e, 0, loop, 0);
		// Value port 1 of each setter pulls its source, so the action and the scene node are
		// looked up again in each round.
		vs->data_connect("surroundings", act, 0, sa, 1);
		vs->data_connect("surroundings", sn, 0, sb, 1);
		// The argument serves both as the round count and as the result, so the return shows that
		// the loop ended but says nothing of the two members.
		vs->data_connect("surroundings", e, 0, ret, 0);
	}
};

void BM_CreateEveryRegisteredPath(benchmark::State &state) {
	bench_scene_setup();
	register_visual_script_types();
	List<String> names;
	VisualScriptLanguage::singleton->get_registered_node_names(&names);
	std::vector<String> paths;
	// The paths are copied to a vector before timing, which leaves the list walk out of the
	// measurement.
	for (const List<String>::Element *E = names.front(); E; E = E->next())
		paths.push_back(E->get());
	for (auto _ : state) {
		for (const String &path : paths) {
			// The reference ends with the loop body, so the time covers freeing each node as well
			// as creating it.
			Ref<VisualScriptNode> node = VisualScriptLanguage::singleton->create_node_from_name(path);
			benchmark::DoNotOptimize(node.ptr());
		}
	}
	// One iteration creates a node for all the paths; divide the time by this count for the cost
	// of one.
	state.counters["paths"] = double(paths.size());
	unregister_visual_script_types();
}

void BM_SurroundingsLoop(benchmark::State &state, bool p_visual) {
	SurroundingsSide side;
	Node *owner = p_visual ? side.vs_owner : side.kx_owner;
	Object *child = owner->get_node(NodePath("child"));
	const StringName method = "surroundings";
	const Variant n = ROUNDS;
	const Variant *args[1] = { &n };
	for (auto _ : state) {
		Variant r = call(owner, method, args, 1);
		Variant b = owner->get("b");
		// Also checks that b holds this owner's own child, which proves the loop body ran and
		// found the right node.
		if (r != Variant(ROUNDS) || (Object *)b != child)
			state.SkipWithError("wrong result");
		benchmark::DoNotOptimize(r);
	}
}

const int CUSTOM_STEPS = 100000;

void BM_CustomNodeStep(benchmark::State &state, bool p_through_node) {
	SurroundingsSide side;
	// Script and node are declared after the side, so they are released before its destructor
	// deletes the language they need.
	Ref<KXScript> script = SurroundingsSide::compile(KX_CUSTOM_STEP);
	Ref<VisualScriptCustomNode> node = make<VisualScriptCustomNode>();
	kx_attach(node.ptr(), script);
	// The node is stepped on its own, with no running visual script behind it, so the port counts
	// are filled in by hand below. They must match the counts the script reports and the arrays
	// passed to step.
	VisualScriptNodeInstance *instance = node->instance(nullptr);
	instance->input_port_count = 2;
	instance->output_port_count = 1;
	Variant in[2] = { 20, 22 };
	const Variant *inputs[2] = { &in[0], &in[1] };
	Variant out;
	Variant *outputs[1] = { &out };
	Variant memory[1];
	// These arrays serve the direct call and are made once, outside the loop; the node path packs
	// its values on each step, and that is the difference being timed.
	Array a_in(true), a_out(true), a_mem(true);
	a_in.push_back(20);
	a_in.push_back(22);
	a_out.resize(1);
	a_mem.resize(1);
	const Variant v_in = a_in, v_out = a_out, v_mode = 0, v_mem = a_mem;
	// The order follows the parameters of "_step": inputs, outputs, mode, memory.
	const Variant *direct[4] = { &v_in, &v_out, &v_mode, &v_mem };
	ScriptInstance *si = node->get_script_instance();
	const StringName step = "_step";
	for (auto _ : state) {
		for (int i = 0; i < CUSTOM_STEPS; i++) {
			if (p_through_node) {
				Variant::CallError ce;
				String text;
				instance->step(inputs, outputs, VisualScriptNodeInstance::START_MODE_BEGIN_SEQUENCE, memory, ce, text);
			} else {
				Variant::CallError ce;
				Variant r = si->call(step, direct, 4, ce);
				benchmark::DoNotOptimize(r);
			}
		}
	}
	// 20 + 22 must have come back through the node's output. The direct call writes to its own
	// array and leaves this variable untouched, so it is not checked.
	if (p_through_node && out != Variant(42))
		state.SkipWithError("wrong step result");
	// Turns the time into steps per second, counting each of the 100,000 inner calls.
	state.SetItemsProcessed(state.iterations() * CUSTOM_STEPS);
	// The instance is a plain object, not reference counted, and goes before the node that made
	// it.
	memdelete(instance);
}

BENCHMARK(BM_CreateEveryRegisteredPath)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SurroundingsLoop, visual_script, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SurroundingsLoop, kxscript, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CustomNodeStep, custom_node, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CustomNodeStep, direct_kx_call, false)->Unit(benchmark::kMillisecond);

} // namespace
