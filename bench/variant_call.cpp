// Built-in method calls by name on values beside the direct C++ call and
// beside Lua 5.4 calling the same kind of method: String length and find
// (with its default start), Vector2 rotated, Vector3 cross, Rect2
// intersects, Transform xform of a Vector3 and AABB intersects through
// Variant::call_ptr; Lua's s:len(), s:find() and methods of a metatable on
// table vectors, batched in a Lua loop entered with an unprotected lua_call,
// as the engine's call is unprotected. Then building a Vector2 from two ints
// and a Color from a text through Variant::construct, beside Lua building the
// equivalent table. Then the pool arrays' growing and shifting rows (IntArray
// push_back, append_array, insert and remove at 0, RawArray subarray) beside
// the same work on a std::vector without reserve, and Array sort beside
// std::sort on a std::vector<Variant>. Every engine benchmark also counts the
// static-pool allocations of its calls.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "core/variant.h"
#include "tests/support/pool_probe.h"

namespace {

// One timed iteration of call_loop, direct_loop, construct_loop and lua_loop makes this many
// calls, and each of them reports iterations times BATCH as its items. Changing it keeps the rates
// comparable, but it also changes how thinly the cost of entering Lua once per batch is spread.
const int BATCH = 1000;

/* Calls per batch through call_ptr on one value, the result kept. */
void call_loop(benchmark::State &state, Variant p_self, const char *p_method, const Variant *p_args, int p_argcount) {
	StringName method = p_method; // names are interned once, as a compiled script holds them
	// Room for five argument pointers, so p_argcount must not exceed 5. The pointers lead into
	// p_args, which the caller has to keep alive until the loop ends.
	const Variant *ptrs[5];
	for (int i = 0; i < p_argcount; i++)
		ptrs[i] = &p_args[i];
	Variant ret;
	Variant::CallError err;

	// The allocations of one batch, counted outside the timed loop.
	size_t allocs;
	{
		// The session lives only inside this block, so it is gone before the timed loop starts and
		// cannot slow it. That is why the sum is copied out into allocs before the closing brace.
		PoolProbe::Session probe;
		for (int i = 0; i < BATCH; i++)
			p_self.call_ptr(method, ptrs, p_argcount, &ret, err);
		allocs = probe->alloc_sizes.size() + probe->realloc_sizes.size();
	}
	// Checked once, before timing, so that a wrong method name or argument shows as an error on
	// the row and not as a very fast time. The timed loop repeats the same call with the same
	// arguments and does not look at err again.
	if (err.error != Variant::CallError::CALL_OK) {
		state.SkipWithError("call failed");
		return;
	}

	for (auto _ : state) {
		for (int i = 0; i < BATCH; i++) {
			// The same ret takes every result, so replacing the previous value is part of the
			// measured cost.
			p_self.call_ptr(method, ptrs, p_argcount, &ret, err);
			benchmark::DoNotOptimize(ret);
		}
	}
	state.SetItemsProcessed(state.iterations() * BATCH);
	// An average over the probed batch: 2000 allocations and reallocations in 1000 calls show as
	// 2, and a figure below 1 means that only some of the calls allocated.
	state.counters["allocs_per_call"] = (double)allocs / BATCH;
}

// The C++ side of call_loop. The operation is a template parameter, so the compiler can inline the
// lambda, and the row shows the method without any lookup by name or packing of arguments.
template <class T, class F>
void direct_loop(benchmark::State &state, T p_self, F p_op) {
	for (auto _ : state) {
		for (int i = 0; i < BATCH; i++) {
			// Keeps the compiler from treating p_self as a known constant. Without it, the result
			// for an unchanging input could be computed once and moved out of the loop.
			benchmark::DoNotOptimize(p_self);
			auto r = p_op(p_self);
			benchmark::DoNotOptimize(r);
		}
	}
	state.SetItemsProcessed(state.iterations() * BATCH);
}

// The Lua script holds the same sentence, so all the length and find rows work on 43 characters. A
// search for "lazy" passes 35 characters before it matches.
const char *text = "The quick brown fox jumps over the lazy dog";

// The text becomes a Variant once, when p_self is passed, so building the string is not timed.
void BM_Length_Engine(benchmark::State &state) {
	call_loop(state, text, "length", nullptr, 0);
}
void BM_Length_Direct(benchmark::State &state) {
	direct_loop(state, String(text), [](const String &s) { return s.length(); });
}
void BM_Find_Engine(benchmark::State &state) {
	// Must outlive call_loop, which keeps a pointer to it and no copy. The same holds for the
	// argument in each engine row below.
	Variant what = "lazy";
	call_loop(state, text, "find", &what, 1); // the start from its default
}
void BM_Find_Direct(benchmark::State &state) {
	String what = "lazy";
	// Captured by reference, so that no pass pays for copying the search text.
	direct_loop(state, String(text), [&what](const String &s) { return s.find(what); });
}
// Vector and angle are the same in the Direct and Lua rows, so all three do the same geometry and
// differ in how the method is reached and how the result is stored.
void BM_Rotated_Engine(benchmark::State &state) {
	Variant phi = 0.5;
	call_loop(state, Vector2(3, 4), "rotated", &phi, 1);
}
void BM_Rotated_Direct(benchmark::State &state) {
	direct_loop(state, Vector2(3, 4), [](const Vector2 &v) { return v.rotated(0.5f); });
}
// All three cross rows compute (1, 2, 3) x (4, 5, 6) = (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6,
// -3).
void BM_Cross_Engine(benchmark::State &state) {
	Variant b = Vector3(4, 5, 6);
	call_loop(state, Vector3(1, 2, 3), "cross", &b, 1);
}
void BM_Cross_Direct(benchmark::State &state) {
	Vector3 b(4, 5, 6);
	direct_loop(state, Vector3(1, 2, 3), [&b](const Vector3 &v) { return v.cross(b); });
}
// The rectangles span 0 to 2 and 1 to 3 on both axes, so they overlap. A hit is the longest path
// through a chain of comparisons: Lua's version evaluates all four, where a miss could stop at the
// first.
void BM_Intersects_Engine(benchmark::State &state) {
	Variant b = Rect2(1, 1, 2, 2);
	call_loop(state, Rect2(0, 0, 2, 2), "intersects", &b, 1);
}
void BM_Intersects_Direct(benchmark::State &state) {
	Rect2 b(1, 1, 2, 2);
	direct_loop(state, Rect2(0, 0, 2, 2), [&b](const Rect2 &r) { return r.intersects(b); });
}

// A rotation by 0.5 about the Y axis followed by a shift of (4, 5, 6). Lua's transform_xform
// writes out the same matrix from cos(0.5) and sin(0.5), so a change to the angle or the origin
// has to be made in both places.
void BM_TransformXform_Engine(benchmark::State &state) {
	Variant v = Vector3(1, 2, 3);
	call_loop(state, Transform(Matrix3(Vector3(0, 1, 0), 0.5f), Vector3(4, 5, 6)), "xform", &v, 1);
}
void BM_TransformXform_Direct(benchmark::State &state) {
	Vector3 v(1, 2, 3);
	direct_loop(state, Transform(Matrix3(Vector3(0, 1, 0), 0.5f), Vector3(4, 5, 6)), [&v](const Transform &t) { return t.xform(v); });
}
// The boxes span 0 to 2 and 1 to 3 on each axis, so they overlap and Lua's version runs through
// all six of its comparisons.
void BM_AabbIntersects_Engine(benchmark::State &state) {
	Variant b = AABB(Vector3(1, 1, 1), Vector3(2, 2, 2));
	call_loop(state, AABB(Vector3(), Vector3(2, 2, 2)), "intersects", &b, 1);
}
void BM_AabbIntersects_Direct(benchmark::State &state) {
	AABB b(Vector3(1, 1, 1), Vector3(2, 2, 2));
	direct_loop(state, AABB(Vector3(), Vector3(2, 2, 2)), [&b](const AABB &a) { return a.intersects(b); });
}

/* Construction by type. */
void construct_loop(benchmark::State &state, Variant::Type p_type, const Variant *p_args, int p_argcount) {
	// The same limit of five arguments as in call_loop, and again the pointers borrow from p_args.
	const Variant *ptrs[5];
	for (int i = 0; i < p_argcount; i++)
		ptrs[i] = &p_args[i];
	Variant::CallError err;
	size_t allocs;
	{
		PoolProbe::Session probe;
		for (int i = 0; i < BATCH; i++) {
			// Each pass makes and destroys its own Variant, unlike call_loop with its single ret,
			// so the destruction is counted and timed as well.
			Variant v = Variant::construct(p_type, ptrs, p_argcount, err, true);
			benchmark::DoNotOptimize(v);
		}
		allocs = probe->alloc_sizes.size() + probe->realloc_sizes.size();
	}
	// Stops the row before the timed loop if the arguments do not fit the type, so that failed
	// constructions are never reported as a time.
	if (err.error != Variant::CallError::CALL_OK) {
		state.SkipWithError("construct failed");
		return;
	}
	for (auto _ : state) {
		for (int i = 0; i < BATCH; i++) {
			Variant v = Variant::construct(p_type, ptrs, p_argcount, err, true);
			benchmark::DoNotOptimize(v);
		}
	}
	state.SetItemsProcessed(state.iterations() * BATCH);
	state.counters["allocs_per_call"] = (double)allocs / BATCH;
}

// The arguments are integers, so the conversion to the vector's real components is part of each
// construction.
void BM_ConstructVector2_Engine(benchmark::State &state) {
	Variant args[2] = { 1, 2 };
	construct_loop(state, Variant::VECTOR2, args, 2);
}
void BM_ConstructVector2_Direct(benchmark::State &state) {
	// The 1 travels through direct_loop as p_self, which makes its conversion from int happen at
	// run time. The 2 is a constant that the compiler may convert in advance.
	direct_loop(state, 1, [](int x) { return Vector2((real_t)x, (real_t)2); });
}
void BM_ConstructColor_Engine(benchmark::State &state) {
	Variant html = "#ff8000";
	construct_loop(state, Variant::COLOR, &html, 1);
}
void BM_ConstructColor_Direct(benchmark::State &state) {
	// The String is built once, outside the loop, so only the parsing of the colour text and the
	// making of the Color are timed.
	direct_loop(state, String("#ff8000"), [](const String &s) { return Color::html(s); });
}

/* Lua: the methods of a metatable on table vectors and the string methods,
 * each loop taking the batch size. */
const char *lua_script = R"(
local V2 = {}
V2.__index = V2
function V2.rotated(v, phi)
	local l = math.sqrt(v.x * v.x + v.y * v.y)
	local a = math.atan(v.x, v.y) + phi
	return setmetatable({ x = math.sin(a) * l, y = math.cos(a) * l }, V2)
end
local V3 = {}
V3.__index = V3
function V3.cross(a, b)
	return setmetatable({ x = a.y * b.z - a.z * b.y, y = a.z * b.x - a.x * b.z, z = a.x * b.y - a.y * b.x }, V3)
end
local R2 = {}
R2.__index = R2
function R2.intersects(a, b)
	return a.x < b.x + b.w and b.x < a.x + a.w and a.y < b.y + b.h and b.y < a.y + a.h
end
local C = {}
C.__index = C
local function color_html(s)
	if s:sub(1, 1) == "#" then s = s:sub(2) end
	local r, g, b = tonumber(s:sub(1, 2), 16), tonumber(s:sub(3, 4), 16), tonumber(s:sub(5, 6), 16)
	return setmetatable({ r = r / 255, g = g / 255, b = b / 255, a = 1 }, C)
end

local text = "The quick brown fox jumps over the lazy dog"
function len(n)
	local s, r = text, 0
	for i = 1, n do r = s:len() end
	return r
end
function find(n)
	local s, r = text, 0
	for i = 1, n do r = s:find("lazy") end
	return r
end
function rotated(n)
	local v, r = setmetatable({ x = 3, y = 4 }, V2), nil
	for i = 1, n do r = v:rotated(0.5) end
	return r.x
end
function cross(n)
	local a, b, r = setmetatable({ x = 1, y = 2, z = 3 }, V3), setmetatable({ x = 4, y = 5, z = 6 }, V3), nil
	for i = 1, n do r = a:cross(b) end
	return r.x
end
function intersects(n)
	local a, b, r = setmetatable({ x = 0, y = 0, w = 2, h = 2 }, R2), setmetatable({ x = 1, y = 1, w = 2, h = 2 }, R2), false
	for i = 1, n do r = a:intersects(b) end
	return r and 1 or 0
end
local T = {}
T.__index = T
function T.xform(t, v)
	local b = t.b
	return setmetatable({ x = b[1] * v.x + b[2] * v.y + b[3] * v.z + t.ox,
		y = b[4] * v.x + b[5] * v.y + b[6] * v.z + t.oy,
		z = b[7] * v.x + b[8] * v.y + b[9] * v.z + t.oz }, V3)
end
local B = {}
B.__index = B
function B.intersects(a, b)
	return a.x < b.x + b.sx and b.x < a.x + a.sx and a.y < b.y + b.sy and b.y < a.y + a.sy
		and a.z < b.z + b.sz and b.z < a.z + a.sz
end
function transform_xform(n)
	local c, s = math.cos(0.5), math.sin(0.5)
	local t = setmetatable({ b = { c, 0, s, 0, 1, 0, -s, 0, c }, ox = 4, oy = 5, oz = 6 }, T)
	local v, r = setmetatable({ x = 1, y = 2, z = 3 }, V3), nil
	for i = 1, n do r = t:xform(v) end
	return r.x
end
function aabb_intersects(n)
	local a = setmetatable({ x = 0, y = 0, z = 0, sx = 2, sy = 2, sz = 2 }, B)
	local b, r = setmetatable({ x = 1, y = 1, z = 1, sx = 2, sy = 2, sz = 2 }, B), false
	for i = 1, n do r = a:intersects(b) end
	return r and 1 or 0
end
function construct_vector2(n)
	local x, y, r = 1, 2, nil
	for i = 1, n do r = setmetatable({ x = x, y = y }, V2) end
	return r.x
end
function construct_color(n)
	local s, r = "#ff8000", nil
	for i = 1, n do r = color_html(s) end
	return r.r
end
)";

// Owns one Lua state for the length of one lua_loop. The script is compiled in the constructor,
// before any timing, and every row starts with a fresh heap, so garbage left by one row cannot be
// collected during another.
struct LuaBench {
	lua_State *L;
	LuaBench() {
		L = luaL_newstate();
		luaL_openlibs(L);
		// On failure the message is left on top of the Lua stack, where it is read for printing.
		// The process then ends, since every Lua row needs the globals this script defines.
		if (luaL_dostring(L, lua_script) != LUA_OK) {
			fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
			abort();
		}
	}
	~LuaBench() { lua_close(L); }
};

// Times one Lua function by calling it once per iteration with the batch size. p_function must
// name a global of lua_script that loops that many times itself and returns one number.
void lua_loop(benchmark::State &state, const char *p_function) {
	LuaBench lua;
	for (auto _ : state) {
		// Lua expects the function on the stack first and its arguments after it. lua_call then
		// takes both off and leaves one result.
		lua_getglobal(lua.L, p_function);
		lua_pushinteger(lua.L, BATCH);
		// With no protected call around it, an error raised in the script goes to Lua's panic
		// handler and ends the process.
		lua_call(lua.L, 1, 1); // unprotected
		// Reads the result as a number, which is why the script's intersects functions return 1 or
		// 0: lua_tonumber gives 0 for either boolean.
		benchmark::DoNotOptimize(lua_tonumber(lua.L, -1));
		// Without this the stack would grow by one slot per iteration until it overflowed.
		lua_pop(lua.L, 1);
	}
	state.SetItemsProcessed(state.iterations() * BATCH);
}

void BM_Length_Lua(benchmark::State &state) {
	lua_loop(state, "len");
}
// The word holds no pattern characters, so Lua does a plain text search. s:find returns the start
// and the end, and r keeps only the start, 36 when counted from 1.
void BM_Find_Lua(benchmark::State &state) {
	lua_loop(state, "find");
}
// Every call builds a new table with a metatable, so allocation and garbage collection fall inside
// the timed loop. The same is true of the cross, xform and construct rows.
void BM_Rotated_Lua(benchmark::State &state) {
	lua_loop(state, "rotated");
}
void BM_Cross_Lua(benchmark::State &state) {
	lua_loop(state, "cross");
}
void BM_Intersects_Lua(benchmark::State &state) {
	lua_loop(state, "intersects");
}
// The matrix and vector tables are built inside the timed function, but once per batch, so their
// cost is shared by 1000 calls.
void BM_TransformXform_Lua(benchmark::State &state) {
	lua_loop(state, "transform_xform");
}
void BM_AabbIntersects_Lua(benchmark::State &state) {
	lua_loop(state, "aabb_intersects");
}
void BM_ConstructVector2_Lua(benchmark::State &state) {
	lua_loop(state, "construct_vector2");
}
// The script drops the "#" and reads three pairs of hexadecimal digits: "#ff8000" gives 255, 128
// and 0, so r is 1, g about 0.502 and b 0.
void BM_ConstructColor_Lua(benchmark::State &state) {
	lua_loop(state, "construct_color");
}

/* Pool arrays and Array sort: one whole job per iteration through call_ptr,
 * beside the same job on a std::vector that grows as it goes. */
const int POOL_APPENDS = 100000;
// Operations per job in the insert and remove rows, and the length of the sorted arrays. Inserting
// at the front of a std::vector moves all that is there already, 0 + 1 + ... + 9999 = 49,995,000
// elements per job, so doubling this count makes the job about four times as long.
const int SHIFTS = 10000;
const int SUBARRAY_BYTES = 1 << 20;

// Keeps the method name, argument pointers, result and error ready between calls, so that a loop
// pays for call_ptr alone. The argument Variants are borrowed and must outlive this object.
struct PoolCall {
	StringName method;
	const Variant *ptrs[2];
	Variant ret;
	Variant::CallError err;
	explicit PoolCall(const char *p_method, const Variant *p_arg1 = nullptr, const Variant *p_arg2 = nullptr)
	    : method(p_method), ptrs{ p_arg1, p_arg2 } {}
	// Takes p_self by reference, because push_back, insert, remove and sort have to change the
	// caller's value. p_argcount must not exceed the number of arguments given to the constructor.
	_FORCE_INLINE_ void operator()(Variant &p_self, int p_argcount) {
		p_self.call_ptr(method, ptrs, p_argcount, &ret, err);
	}
};

void BM_IntPushBack_Engine(benchmark::State &state) {
	Variant value = 7;
	PoolCall call("push_back", &value);
	for (auto _ : state) {
		// A new empty array per iteration, so the whole growth from nothing is timed each time,
		// and so is freeing it at the end of the body.
		Variant self = IntArray();
		for (int i = 0; i < POOL_APPENDS; i++)
			call(self, 1);
		benchmark::DoNotOptimize(self);
	}
	state.SetItemsProcessed(state.iterations() * POOL_APPENDS);
}
void BM_IntPushBack_StdVector(benchmark::State &state) {
	for (auto _ : state) {
		std::vector<int> v;
		for (int i = 0; i < POOL_APPENDS; i++)
			v.push_back(7);
		// Passing the buffer's address on keeps the compiler from dropping a vector that nobody
		// reads.
		benchmark::DoNotOptimize(v.data());
	}
	state.SetItemsProcessed(state.iterations() * POOL_APPENDS);
}

void BM_IntAppendArray_Engine(benchmark::State &state) {
	IntArray source;
	source.resize(POOL_APPENDS);
	Variant array = source;
	PoolCall call("append_array", &array);
	size_t allocs = 0;
	for (auto _ : state) {
		Variant self = IntArray();
		call(self, 1);
		benchmark::DoNotOptimize(self);
	}
	{
		// Created before the session opens, so that making the empty array is not counted, only
		// the append.
		Variant self = IntArray();
		PoolProbe::Session probe;
		call(self, 1);
		allocs = probe->alloc_sizes.size() + probe->realloc_sizes.size();
	}
	// Items are elements, not calls, which makes this rate comparable with that of the push_back
	// rows.
	state.SetItemsProcessed(state.iterations() * POOL_APPENDS);
	// Only one call was probed, so the total is already the figure per call.
	state.counters["allocs_per_call"] = (double)allocs;
}
void BM_IntAppendArray_StdVector(benchmark::State &state) {
	std::vector<int> source(POOL_APPENDS);
	for (auto _ : state) {
		std::vector<int> v;
		// The length of the range is known in advance, so the vector allocates once and does not
		// grow step by step.
		v.insert(v.end(), source.begin(), source.end());
		benchmark::DoNotOptimize(v.data());
	}
	state.SetItemsProcessed(state.iterations() * POOL_APPENDS);
}

// Position 0 is the worst case for an insert, as everything already stored lies behind it.
void BM_IntInsertFront_Engine(benchmark::State &state) {
	Variant pos = 0, value = 7;
	PoolCall call("insert", &pos, &value);
	for (auto _ : state) {
		Variant self = IntArray();
		for (int i = 0; i < SHIFTS; i++)
			call(self, 2);
		benchmark::DoNotOptimize(self);
	}
	state.SetItemsProcessed(state.iterations() * SHIFTS);
}
void BM_IntInsertFront_StdVector(benchmark::State &state) {
	for (auto _ : state) {
		std::vector<int> v;
		for (int i = 0; i < SHIFTS; i++)
			v.insert(v.begin(), 7);
		benchmark::DoNotOptimize(v.data());
	}
	state.SetItemsProcessed(state.iterations() * SHIFTS);
}

void BM_IntRemoveFront_Engine(benchmark::State &state) {
	Variant pos = 0;
	PoolCall call("remove", &pos);
	// Builds an array of SHIFTS elements, exactly as many as the job removes, so each job ends
	// with an empty array.
	auto full = [] {
		IntArray ints;
		ints.resize(SHIFTS);
		return Variant(ints);
	};
	size_t allocs;
	{
		Variant self = full();
		PoolProbe::Session probe;
		for (int i = 0; i < SHIFTS; i++)
			call(self, 1);
		// Counts new blocks only, while the other probes add the reallocations too, so this
		// counter is not directly comparable with theirs.
		allocs = probe->alloc_sizes.size(); // shrinking reallocates in place
	}
	for (auto _ : state) {
		// The job uses up its array, so each iteration needs a full one, and filling it is kept
		// off the clock.
		state.PauseTiming();
		Variant self = full();
		state.ResumeTiming();
		for (int i = 0; i < SHIFTS; i++)
			call(self, 1);
		benchmark::DoNotOptimize(self);
	}
	state.SetItemsProcessed(state.iterations() * SHIFTS);
	state.counters["allocs_per_call"] = (double)allocs / SHIFTS;
}
void BM_IntRemoveFront_StdVector(benchmark::State &state) {
	for (auto _ : state) {
		state.PauseTiming();
		std::vector<int> v(SHIFTS);
		state.ResumeTiming();
		for (int i = 0; i < SHIFTS; i++)
			v.erase(v.begin());
		benchmark::DoNotOptimize(v.data());
	}
	state.SetItemsProcessed(state.iterations() * SHIFTS);
}

void BM_ByteSubarray_Engine(benchmark::State &state) {
	ByteArray bytes;
	// One byte more than is copied, because the slice starts at index 1. The last index is then
	// SUBARRAY_BYTES, the value of "to", and the std::vector row likewise copies from index 1 to
	// the end, 1,048,576 bytes.
	bytes.resize(SUBARRAY_BYTES + 1);
	Variant self = bytes;
	Variant from = 1, to = SUBARRAY_BYTES;
	PoolCall call("subarray", &from, &to);
	for (auto _ : state) {
		// Each result replaces the one before it in call.ret, so letting go of the previous slice
		// is timed too.
		call(self, 2);
		benchmark::DoNotOptimize(call.ret);
	}
	state.SetBytesProcessed(state.iterations() * SUBARRAY_BYTES);
}
void BM_ByteSubarray_StdVector(benchmark::State &state) {
	std::vector<uint8_t> bytes(SUBARRAY_BYTES + 1);
	for (auto _ : state) {
		std::vector<uint8_t> sub(bytes.begin() + 1, bytes.end());
		benchmark::DoNotOptimize(sub.data());
	}
	state.SetBytesProcessed(state.iterations() * SUBARRAY_BYTES);
}

/* The call overhead of a pool row: size, which does no work of its own. */
void BM_PoolSize_Engine(benchmark::State &state) {
	IntArray ints;
	ints.resize(16);
	// Goes through call_loop rather than PoolCall, so it is timed in batches and reports
	// allocations like the other method rows.
	call_loop(state, ints, "size", nullptr, 0);
}

// Fills a vector from a xorshift generator with a fixed seed, so both sort rows get the same
// sequence in every run. The numbers are drawn independently, so repeats can occur.
std::vector<int> shuffled_ints(int p_count) {
	std::vector<int> v(p_count);
	// Must not be 0, since shifts and xors of 0 give 0 for ever. The type is unsigned so that the
	// left shifts simply drop the high bits.
	uint32_t x = 2463534242u;
	for (int i = 0; i < p_count; i++) {
		x ^= x << 13;
		x ^= x >> 17;
		x ^= x << 5;
		// Brings the value into 0 to 999999 before the cast, so it always fits an int and is never
		// negative.
		v[i] = (int)(x % 1000000);
	}
	return v;
}

void BM_ArraySort_Engine(benchmark::State &state) {
	Array source;
	for (int v : shuffled_ints(SHIFTS))
		source.push_back(v);
	PoolCall call("sort");
	for (auto _ : state) {
		state.PauseTiming();
		Array copy;
		copy.resize(SHIFTS);
		// Filled element by element into a new array, so that sorting it leaves source in its
		// shuffled order for the next iteration.
		for (int i = 0; i < SHIFTS; i++)
			copy[i] = source[i];
		Variant self = copy;
		// Lets go of the local handle before the clock starts, so that self is the one left
		// holding the array during the sort.
		copy = Array();
		state.ResumeTiming();
		call(self, 0);
		benchmark::DoNotOptimize(self);
	}
	state.SetItemsProcessed(state.iterations() * SHIFTS);
}
void BM_ArraySort_StdSort(benchmark::State &state) {
	std::vector<Variant> source;
	for (int v : shuffled_ints(SHIFTS))
		source.push_back(v);
	for (auto _ : state) {
		state.PauseTiming();
		std::vector<Variant> v = source;
		state.ResumeTiming();
		// Compares through Variant's own operator, so this row also pays for comparing Variants
		// and not plain integers.
		std::sort(v.begin(), v.end(), [](const Variant &a, const Variant &b) { return a < b; });
		benchmark::DoNotOptimize(v.data());
	}
	state.SetItemsProcessed(state.iterations() * SHIFTS);
}

} // namespace

// Times are per iteration, which is a batch in the rows down to BM_PoolSize_Engine: 5000 ns there
// means 5 ns per call.
BENCHMARK(BM_Length_Engine);
BENCHMARK(BM_Length_Direct);
BENCHMARK(BM_Length_Lua);
BENCHMARK(BM_Find_Engine);
BENCHMARK(BM_Find_Direct);
BENCHMARK(BM_Find_Lua);
BENCHMARK(BM_Rotated_Engine);
BENCHMARK(BM_Rotated_Direct);
BENCHMARK(BM_Rotated_Lua);
BENCHMARK(BM_Cross_Engine);
BENCHMARK(BM_Cross_Direct);
BENCHMARK(BM_Cross_Lua);
BENCHMARK(BM_Intersects_Engine);
BENCHMARK(BM_Intersects_Direct);
BENCHMARK(BM_Intersects_Lua);
BENCHMARK(BM_TransformXform_Engine);
BENCHMARK(BM_TransformXform_Direct);
BENCHMARK(BM_TransformXform_Lua);
BENCHMARK(BM_AabbIntersects_Engine);
BENCHMARK(BM_AabbIntersects_Direct);
BENCHMARK(BM_AabbIntersects_Lua);
BENCHMARK(BM_ConstructVector2_Engine);
BENCHMARK(BM_ConstructVector2_Direct);
BENCHMARK(BM_ConstructVector2_Lua);
BENCHMARK(BM_ConstructColor_Engine);
BENCHMARK(BM_ConstructColor_Direct);
BENCHMARK(BM_ConstructColor_Lua);
BENCHMARK(BM_PoolSize_Engine);
// From here on one iteration is a whole job, so compare items or bytes per second, not times, with
// the rows above.
BENCHMARK(BM_IntPushBack_Engine);
BENCHMARK(BM_IntPushBack_StdVector);
BENCHMARK(BM_IntAppendArray_Engine);
BENCHMARK(BM_IntAppendArray_StdVector);
BENCHMARK(BM_IntInsertFront_Engine);
BENCHMARK(BM_IntInsertFront_StdVector);
BENCHMARK(BM_IntRemoveFront_Engine);
BENCHMARK(BM_IntRemoveFront_StdVector);
BENCHMARK(BM_ByteSubarray_Engine);
BENCHMARK(BM_ByteSubarray_StdVector);
BENCHMARK(BM_ArraySort_Engine);
BENCHMARK(BM_ArraySort_StdSort);
