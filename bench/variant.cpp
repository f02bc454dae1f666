// Variant beside its peers: construct/copy/destroy against std::variant over
// the same payload types; evaluate against the same operation in direct C++
// and in a Lua 5.4 loop run through its C API; Dictionary insertion and lookup
// against std::unordered_map<Variant, Variant> and a Lua table; and the cost
// of building a non-shared Dictionary key by key as it grows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "core/variant.h"

namespace {

/* Construction, copy and destruction. */

typedef std::variant<std::monostate, bool, int32_t, double, String, Vector2, Vector3, Array> StdVariant;

// V is named by the caller and T is deduced. The payload type should match one of StdVariant's
// alternatives exactly, so that its converting constructor picks that one; the (int32_t) casts at
// the callers serve this.
template <class V, class T>
void construct_copy_destroy(benchmark::State &state, const T &p_payload) {
	for (auto _ : state) {
		V a(p_payload); // construct from the native value
		V b(a); // copy
		V c;
		c = b; // assign over an empty value
		// Handing out the address and then clobbering memory makes the compiler assume that c is
		// read, so the assignment cannot be dropped as a dead store.
		benchmark::DoNotOptimize(&c);
		benchmark::ClobberMemory();
	} // three destructions
	// One item is the whole cycle of three objects, not a single copy.
	state.SetItemsProcessed(state.iterations());
}

void BM_Copy_Int_Variant(benchmark::State &state) {
	construct_copy_destroy<Variant>(state, (int32_t)42);
}
void BM_Copy_Int_StdVariant(benchmark::State &state) {
	construct_copy_destroy<StdVariant>(state, (int32_t)42);
}
void BM_Copy_Vector3_Variant(benchmark::State &state) {
	construct_copy_destroy<Variant>(state, Vector3(1, 2, 3));
}
void BM_Copy_Vector3_StdVariant(benchmark::State &state) {
	construct_copy_destroy<StdVariant>(state, Vector3(1, 2, 3));
}
void BM_Copy_String_Variant(benchmark::State &state) {
	construct_copy_destroy<Variant>(state, String("a text of some length"));
}
void BM_Copy_String_StdVariant(benchmark::State &state) {
	construct_copy_destroy<StdVariant>(state, String("a text of some length"));
}
// Holds the integers 0 to 7. It is called once per benchmark run, before the loop, so filling the
// array is not timed.
Array make_array() {
	Array a;
	for (int i = 0; i < 8; i++)
		a.push_back(i);
	return a;
}
void BM_Copy_Array_Variant(benchmark::State &state) {
	construct_copy_destroy<Variant>(state, make_array());
}
void BM_Copy_Array_StdVariant(benchmark::State &state) {
	construct_copy_destroy<StdVariant>(state, make_array());
}

// Benchmarks run in the order of registration, which puts each pair on neighbouring lines of the
// report.
BENCHMARK(BM_Copy_Int_Variant);
BENCHMARK(BM_Copy_Int_StdVariant);
BENCHMARK(BM_Copy_Vector3_Variant);
BENCHMARK(BM_Copy_Vector3_StdVariant);
BENCHMARK(BM_Copy_String_Variant);
BENCHMARK(BM_Copy_String_StdVariant);
BENCHMARK(BM_Copy_Array_Variant);
BENCHMARK(BM_Copy_Array_StdVariant);

/* Operators: one evaluation per item. */

const int LOOP = 1000;

// r lives across the evaluations, so each result is written over the previous one, and from the
// second on over a value left by the same operation.
void evaluate_loop(benchmark::State &state, Variant::Operator p_op, const Variant &p_a, const Variant &p_b) {
	Variant r;
	bool valid;
	for (auto _ : state) {
		for (int i = 0; i < LOOP; i++) {
			Variant::evaluate(p_op, p_a, p_b, r, valid);
			benchmark::DoNotOptimize(&r);
		}
	}
	// Counting LOOP items per iteration turns the rate into one per evaluation, comparable with
	// the direct and the Lua loops, which count the same way.
	state.SetItemsProcessed(state.iterations() * LOOP);
}

void BM_Op_IntAddInt_Variant(benchmark::State &state) {
	evaluate_loop(state, Variant::OP_ADD, Variant(1), Variant(2));
}
void BM_Op_RealMulInt_Variant(benchmark::State &state) {
	evaluate_loop(state, Variant::OP_MULTIPLY, Variant(1.5), Variant(2));
}
void BM_Op_Vector2MulReal_Variant(benchmark::State &state) {
	evaluate_loop(state, Variant::OP_MULTIPLY, Variant(Vector2(1, 2)), Variant(1.5));
}
void BM_Op_StringAddString_Variant(benchmark::State &state) {
	evaluate_loop(state, Variant::OP_ADD, Variant("abc"), Variant("def"));
}

// The C++ counterpart of evaluate_loop: p_op is a lambda whose type is known here, so it can be
// inlined and no operator or type has to be looked up at run time.
template <class T, class F>
void direct_loop(benchmark::State &state, T p_a, F p_op) {
	for (auto _ : state) {
		for (int i = 0; i < LOOP; i++) {
			// Makes the compiler treat p_a as possibly changed at each step. Without this the
			// operation could be computed once, or folded to a constant, and moved out of the
			// loop.
			benchmark::DoNotOptimize(p_a);
			auto r = p_op(p_a);
			benchmark::DoNotOptimize(r);
		}
	}
	state.SetItemsProcessed(state.iterations() * LOOP);
}

void BM_Op_IntAddInt_Direct(benchmark::State &state) {
	// Adding as unsigned gives defined wrap-around where signed overflow would be undefined
	// behaviour.
	direct_loop(state, (int32_t)1, [](int32_t a) { return (int32_t)((uint32_t)a + 2u); });
}
void BM_Op_RealMulInt_Direct(benchmark::State &state) {
	// The integer operand is spelled as a conversion to double, as the mixed pair of real and
	// integer needs one.
	direct_loop(state, 1.5, [](double a) { return a * (double)2; });
}
void BM_Op_Vector2MulReal_Direct(benchmark::State &state) {
	direct_loop(state, Vector2(1, 2), [](const Vector2 &a) { return a * (real_t)1.5; });
}
void BM_Op_StringAddString_Direct(benchmark::State &state) {
	String b = "def";
	// b is captured by reference, which is sound because direct_loop returns before b goes out of
	// scope. Each step creates and releases a new String.
	direct_loop(state, String("abc"), [&b](const String &a) { return a + b; });
}

/* A Lua state with the script's functions defined; each takes the loop count. */
struct LuaBench {
	// Owned by this object: opened in the constructor and closed in the destructor. Users keep the
	// LuaBench as a local and borrow L for direct API calls.
	lua_State *L;

	// Running the script once leaves its functions as globals for call to find. The standard
	// libraries have to be opened first, since lua_ops uses setmetatable. A script that fails to
	// compile or run ends the program instead of giving a meaningless timing.
	explicit LuaBench(const char *p_script) {
		L = luaL_newstate();
		luaL_openlibs(L);
		if (luaL_dostring(L, p_script) != LUA_OK) {
			fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
			abort();
		}
	}
	~LuaBench() { lua_close(L); }

	// Calls a global function with one integer. lua_pcall takes the function and its argument off
	// the stack and leaves exactly one value, the result or an error message.
	void call(const char *p_function, lua_Integer p_arg) {
		lua_getglobal(L, p_function);
		lua_pushinteger(L, p_arg);
		if (lua_pcall(L, 1, 1, 0) != LUA_OK) {
			fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
			abort();
		}
		// Drops the result, so the stack is as high as before and any number of calls can follow
		// one another.
		lua_pop(L, 1);
	}
};

// The loops are inside the Lua functions, so the C API is crossed once per n operations. The
// vector product goes through the __mul metamethod and creates a new table each time. Returning
// the last result gives the one value that call expects.
const char *lua_ops = R"(
local V2 = {}
V2.__index = V2
V2.__mul = function(a, s) return setmetatable({ x = a.x * s, y = a.y * s }, V2) end
function int_add(n)
	local a, b, r = 1, 2, 0
	for i = 1, n do r = a + b end
	return r
end
function real_mul(n)
	local a, b, r = 1.5, 2, 0
	for i = 1, n do r = a * b end
	return r
end
function vec2_mul(n)
	local a, s, r = setmetatable({ x = 1, y = 2 }, V2), 1.5, nil
	for i = 1, n do r = a * s end
	return r.x
end
function str_add(n)
	local a, b, r = "abc", "def", nil
	for i = 1, n do r = a .. b end
	return #r
end
)";

void lua_loop(benchmark::State &state, const char *p_function) {
	// Creating the state and compiling the script stay outside the timed loop.
	LuaBench lua(lua_ops);
	for (auto _ : state)
		lua.call(p_function, LOOP);
	state.SetItemsProcessed(state.iterations() * LOOP);
}

void BM_Op_IntAddInt_Lua(benchmark::State &state) {
	lua_loop(state, "int_add");
}
void BM_Op_RealMulInt_Lua(benchmark::State &state) {
	lua_loop(state, "real_mul");
}
void BM_Op_Vector2MulReal_Lua(benchmark::State &state) {
	lua_loop(state, "vec2_mul");
}
void BM_Op_StringAddString_Lua(benchmark::State &state) {
	lua_loop(state, "str_add");
}

BENCHMARK(BM_Op_IntAddInt_Variant);
BENCHMARK(BM_Op_IntAddInt_Direct);
BENCHMARK(BM_Op_IntAddInt_Lua);
BENCHMARK(BM_Op_RealMulInt_Variant);
BENCHMARK(BM_Op_RealMulInt_Direct);
BENCHMARK(BM_Op_RealMulInt_Lua);
BENCHMARK(BM_Op_Vector2MulReal_Variant);
BENCHMARK(BM_Op_Vector2MulReal_Direct);
BENCHMARK(BM_Op_Vector2MulReal_Lua);
BENCHMARK(BM_Op_StringAddString_Variant);
BENCHMARK(BM_Op_StringAddString_Direct);
BENCHMARK(BM_Op_StringAddString_Lua);

/* Dictionaries: n insertions into a new map, or n lookups of present keys. */

std::vector<Variant> make_keys(int p_count, bool p_strings) {
	std::vector<Variant> keys;
	for (int i = 0; i < p_count; i++) {
		// Multiplying by an odd number modulo 2^32 is one to one, so no key repeats. Index 1 gives
		// 2654435761, and index 2 wraps to 1013904226.
		uint32_t k = (uint32_t)i * 2654435761u; // spread, distinct
		// The text keeps the unsigned digits, as in "key2654435761", while the integer form goes
		// through int and turns the upper half negative: the same k becomes -1640531535.
		if (p_strings)
			keys.push_back(String("key") + itos(k));
		else
			keys.push_back((int)k);
	}
	return keys;
}

// Hashes with Variant's own function, so the standard map and Dictionary differ in their tables
// and not in the hash. Key equality is Variant's operator==, and keys equal by it must have equal
// hashes.
struct StdVariantHash {
	size_t operator()(const Variant &p_v) const { return p_v.hash(); }
};
typedef std::unordered_map<Variant, Variant, StdVariantHash> StdVariantMap;

void insert_dictionary(benchmark::State &state, bool p_strings) {
	std::vector<Variant> keys = make_keys(state.range(0), p_strings);
	for (auto _ : state) {
		// The map is created and destroyed within the iteration, so the timing covers growth from
		// empty and the release of the entries as well as the insertions.
		Dictionary d;
		for (const Variant &k : keys)
			d[k] = k;
		benchmark::DoNotOptimize(&d);
	}
	state.SetItemsProcessed(state.iterations() * keys.size());
}

void insert_std(benchmark::State &state, bool p_strings) {
	std::vector<Variant> keys = make_keys(state.range(0), p_strings);
	for (auto _ : state) {
		// Nothing is reserved, so the rehashing on the way to the full size is counted, as it is
		// for Dictionary.
		StdVariantMap m;
		for (const Variant &k : keys)
			m[k] = k;
		benchmark::DoNotOptimize(&m);
	}
	state.SetItemsProcessed(state.iterations() * keys.size());
}

/* The keys in another order than they were inserted in. */
std::vector<Variant> shuffled(std::vector<Variant> p_keys) {
	std::mt19937 rng(5);
	std::shuffle(p_keys.begin(), p_keys.end(), rng);
	return p_keys;
}

// Fills the dictionary in the given order, then looks the keys up in a shuffled one. Each key is
// present, so this times hits and no misses.
void lookup_dictionary_of(benchmark::State &state, std::vector<Variant> keys) {
	Dictionary d;
	for (const Variant &k : keys)
		d[k] = 1;
	// Going through a const reference selects the const getptr, so the lookups are made as on a
	// read-only dictionary.
	const Dictionary &cd = d;
	keys = shuffled(keys);
	for (auto _ : state) {
		// Counting the hits gives the lookups a result that is used, which keeps them from being
		// optimised away; with 1000 keys it reaches 1000.
		int found = 0;
		for (const Variant &k : keys)
			found += cd.getptr(k) != nullptr;
		benchmark::DoNotOptimize(found);
	}
	state.SetItemsProcessed(state.iterations() * keys.size());
}

void lookup_dictionary(benchmark::State &state, bool p_strings) {
	lookup_dictionary_of(state, make_keys(state.range(0), p_strings));
}

/* The cells of a grid of whole-number coordinates, as a voxel or tile map
 * keys them: about cbrt(n) a side. */
std::vector<Variant> grid_keys(int p_count) {
	// Finds the smallest side whose cube holds p_count cells: 3 for 10 keys, 10 for 1000 and 47
	// for 100000.
	int side = 1;
	while (side * side * side < p_count)
		side++;
	std::vector<Variant> keys;
	// The index is split into coordinates with x running fastest, so no cell repeats. With a side
	// of 3, index 5 gives (2, 1, 0).
	for (int i = 0; i < p_count; i++)
		keys.push_back(Vector3(float(i % side), float(i / side % side), float(i / (side * side))));
	return keys;
}

void lookup_std(benchmark::State &state, bool p_strings) {
	std::vector<Variant> keys = make_keys(state.range(0), p_strings);
	StdVariantMap m;
	for (const Variant &k : keys)
		m[k] = 1;
	keys = shuffled(keys);
	for (auto _ : state) {
		int found = 0;
		// find leaves the map unchanged, where operator[] would insert a missing key.
		for (const Variant &k : keys)
			found += m.find(k) != m.end();
		benchmark::DoNotOptimize(found);
	}
	state.SetItemsProcessed(state.iterations() * keys.size());
}

// make_keys reduces modulo 2^32 by hand, as Lua integers have 64 bits, so integer keys stay
// positive here. keys and built are globals that carry data from one call to the next; built is
// set from C++ and has to exist before lookup runs. shuffle_keys uses its own generator with a
// fixed seed, so its order repeats but differs from the C++ one.
const char *lua_tables = R"(
keys = {}
function make_keys(n, strings)
	keys = {}
	for i = 0, n - 1 do
		local k = (i * 2654435761) % 4294967296
		if strings then keys[i + 1] = "key" .. k else keys[i + 1] = k end
	end
end
function insert(n)
	local t = {}
	for i = 1, n do local k = keys[i]; t[k] = k end
	return t
end
function shuffle_keys()
	local seed = 5
	for i = #keys, 2, -1 do
		seed = (seed * 1103515245 + 12345) % 2147483648
		local j = seed % i + 1
		keys[i], keys[j] = keys[j], keys[i]
	end
end
function lookup(n)
	local t, found = built, 0
	for i = 1, n do if t[keys[i]] ~= nil then found = found + 1 end end
	return found
end
)";

// Prepares the keys, and for lookups also the table, before timing one of the two Lua functions. n
// must be the count given to make_keys, since insert and lookup index keys from 1 to n.
void lua_table(benchmark::State &state, bool p_strings, bool p_lookup) {
	LuaBench lua(lua_tables);
	int n = state.range(0);
	// Called through the API directly because it takes two arguments, and LuaBench::call passes
	// one.
	lua_getglobal(lua.L, "make_keys");
	lua_pushinteger(lua.L, n);
	lua_pushboolean(lua.L, p_strings);
	lua_pcall(lua.L, 2, 0, 0);
	// The order matters: the table is filled while the keys are in their first order, and they are
	// shuffled afterwards, as in the C++ lookups.
	if (p_lookup) {
		lua_getglobal(lua.L, "insert");
		lua_pushinteger(lua.L, n);
		lua_pcall(lua.L, 1, 1, 0);
		// Pops the table that insert returned and keeps it reachable under the name lookup reads.
		lua_setglobal(lua.L, "built");
		lua_getglobal(lua.L, "shuffle_keys");
		lua_pcall(lua.L, 0, 0, 0);
	}
	// A table returned by insert is dropped by call and left to Lua's garbage collector, while the
	// C++ maps are destroyed at the end of each iteration.
	const char *function = p_lookup ? "lookup" : "insert";
	for (auto _ : state)
		lua.call(function, n);
	state.SetItemsProcessed(state.iterations() * n);
}

void BM_DictInsertInt_Variant(benchmark::State &state) {
	insert_dictionary(state, false);
}
void BM_DictInsertInt_StdMap(benchmark::State &state) {
	insert_std(state, false);
}
// The first flag selects text keys, the second lookup instead of insertion.
void BM_DictInsertInt_Lua(benchmark::State &state) {
	lua_table(state, false, false);
}
void BM_DictInsertString_Variant(benchmark::State &state) {
	insert_dictionary(state, true);
}
void BM_DictInsertString_StdMap(benchmark::State &state) {
	insert_std(state, true);
}
void BM_DictInsertString_Lua(benchmark::State &state) {
	lua_table(state, true, false);
}
void BM_DictLookupInt_Variant(benchmark::State &state) {
	lookup_dictionary(state, false);
}
void BM_DictLookupInt_StdMap(benchmark::State &state) {
	lookup_std(state, false);
}
void BM_DictLookupInt_Lua(benchmark::State &state) {
	lua_table(state, false, true);
}
void BM_DictLookupString_Variant(benchmark::State &state) {
	lookup_dictionary(state, true);
}
void BM_DictLookupString_StdMap(benchmark::State &state) {
	lookup_std(state, true);
}
void BM_DictLookupString_Lua(benchmark::State &state) {
	lua_table(state, true, true);
}
void BM_DictLookupGridVector3_Variant(benchmark::State &state) {
	lookup_dictionary_of(state, grid_keys(state.range(0)));
}

// Continues the expression that BENCHMARK leaves open, so the registrations carry no semicolon
// before it. Sharing the sizes keeps the rows of the three implementations comparable.
#define DICT_SIZES ->Arg(10)->Arg(1000)->Arg(100000)
BENCHMARK(BM_DictInsertInt_Variant)
DICT_SIZES;
BENCHMARK(BM_DictInsertInt_StdMap)
DICT_SIZES;
BENCHMARK(BM_DictInsertInt_Lua)
DICT_SIZES;
BENCHMARK(BM_DictInsertString_Variant)
DICT_SIZES;
BENCHMARK(BM_DictInsertString_StdMap)
DICT_SIZES;
BENCHMARK(BM_DictInsertString_Lua)
DICT_SIZES;
BENCHMARK(BM_DictLookupInt_Variant)
DICT_SIZES;
BENCHMARK(BM_DictLookupInt_StdMap)
DICT_SIZES;
BENCHMARK(BM_DictLookupInt_Lua)
DICT_SIZES;
BENCHMARK(BM_DictLookupString_Variant)
DICT_SIZES;
BENCHMARK(BM_DictLookupString_StdMap)
DICT_SIZES;
BENCHMARK(BM_DictLookupString_Lua)
DICT_SIZES;
BENCHMARK(BM_DictLookupGridVector3_Variant)
DICT_SIZES;

/* Building a non-shared Dictionary key by key: every write detaches, and the
 * time per key must not grow with the size. */
void BM_DictBuildNonShared(benchmark::State &state) {
	std::vector<Variant> keys = make_keys(state.range(0), false);
	for (auto _ : state) {
		Dictionary d;
		for (const Variant &k : keys)
			d[k] = 1;
		benchmark::DoNotOptimize(&d);
	}
	// Tells the library which n this run had; the complexity fit requested at registration needs
	// it.
	state.SetComplexityN(state.range(0));
	state.SetItemsProcessed(state.iterations() * keys.size());
}
// Runs 1000, 10000 and 100000 keys and fits the time of a whole build to a linear curve, which is
// what a constant cost per key amounts to.
BENCHMARK(BM_DictBuildNonShared)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);

/* Comparing and hashing nested arrays, the values they walk: two equal
 * records of 8 arrays of 8 integers (two records: no shortcut by identity),
 * and a Dictionary of such arrays as keys. */
Array nested_records(int p_first) {
	Array outer;
	for (int i = 0; i < 8; i++) {
		Array inner;
		for (int j = 0; j < 8; j++)
			inner.push_back(p_first + i * 8 + j);
		outer.push_back(inner);
	}
	return outer;
}
void BM_ArrayEqualNested(benchmark::State &state) {
	const Variant a = nested_records(0), b = nested_records(0);
	for (auto _ : state)
		benchmark::DoNotOptimize(a == b);
	state.SetItemsProcessed(state.iterations());
}
void BM_ArrayHashNested(benchmark::State &state) {
	const Variant a = nested_records(0);
	for (auto _ : state)
		benchmark::DoNotOptimize(a.hash());
	state.SetItemsProcessed(state.iterations());
}
void BM_DictLookupArrayKey(benchmark::State &state) {
	Dictionary d;
	std::vector<Variant> keys;
	// Each record starts one higher than the one before, so the 1000 keys are distinct and each
	// gets its own entry.
	for (int i = 0; i < 1000; i++) {
		keys.push_back(nested_records(i));
		d[keys.back()] = i;
	}
	size_t next = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(d.getptr(keys[next]));
		// Steps through the keys in turn and goes back to 0 after index 999, so successive
		// iterations look up different records without a division.
		next = next + 1 == keys.size() ? 0 : next + 1;
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ArrayEqualNested);
BENCHMARK(BM_ArrayHashNested);
BENCHMARK(BM_DictLookupArrayKey);

} // namespace
