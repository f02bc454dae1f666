// Built-in method calls by name on values beside the direct C++ call and
// beside Lua 5.4 calling the same kind of method: String length and find
// (with its default start), Vector2 rotated, Vector3 cross and Rect2
// intersects through Variant::call_ptr; Lua's s:len(), s:find() and methods
// of a metatable on table vectors, batched in a Lua loop entered with an
// unprotected lua_call, as the engine's call is unprotected. Then building a
// Vector2 from two ints and a Color from a text through Variant::construct,
// beside Lua building the equivalent table. Every engine benchmark also
// counts the static-pool allocations of its calls.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "core/variant.h"
#include "tests/core/pool_probe.h"

namespace {

const int BATCH = 1000;

/* Calls per batch through call_ptr on one value, the result kept. */
void call_loop(benchmark::State &state, Variant p_self, const char *p_method, const Variant *p_args, int p_argcount) {
	StringName method = p_method; // names are interned once, as a compiled script holds them
	const Variant *ptrs[5];
	for (int i = 0; i < p_argcount; i++)
		ptrs[i] = &p_args[i];
	Variant ret;
	Variant::CallError err;

	// The allocations of one batch, counted outside the timed loop.
	size_t allocs;
	{
		PoolProbe::Session probe;
		for (int i = 0; i < BATCH; i++)
			p_self.call_ptr(method, ptrs, p_argcount, &ret, err);
		allocs = probe->alloc_sizes.size() + probe->realloc_sizes.size();
	}
	if (err.error != Variant::CallError::CALL_OK) {
		state.SkipWithError("call failed");
		return;
	}

	for (auto _ : state) {
		for (int i = 0; i < BATCH; i++) {
			p_self.call_ptr(method, ptrs, p_argcount, &ret, err);
			benchmark::DoNotOptimize(ret);
		}
	}
	state.SetItemsProcessed(state.iterations() * BATCH);
	state.counters["allocs_per_call"] = (double)allocs / BATCH;
}

template <class T, class F>
void direct_loop(benchmark::State &state, T p_self, F p_op) {
	for (auto _ : state) {
		for (int i = 0; i < BATCH; i++) {
			benchmark::DoNotOptimize(p_self);
			auto r = p_op(p_self);
			benchmark::DoNotOptimize(r);
		}
	}
	state.SetItemsProcessed(state.iterations() * BATCH);
}

const char *text = "The quick brown fox jumps over the lazy dog";

void BM_Length_Engine(benchmark::State &state) {
	call_loop(state, text, "length", nullptr, 0);
}
void BM_Length_Direct(benchmark::State &state) {
	direct_loop(state, String(text), [](const String &s) { return s.length(); });
}
void BM_Find_Engine(benchmark::State &state) {
	Variant what = "lazy";
	call_loop(state, text, "find", &what, 1); // the start from its default
}
void BM_Find_Direct(benchmark::State &state) {
	String what = "lazy";
	direct_loop(state, String(text), [&what](const String &s) { return s.find(what); });
}
void BM_Rotated_Engine(benchmark::State &state) {
	Variant phi = 0.5;
	call_loop(state, Vector2(3, 4), "rotated", &phi, 1);
}
void BM_Rotated_Direct(benchmark::State &state) {
	direct_loop(state, Vector2(3, 4), [](const Vector2 &v) { return v.rotated(0.5f); });
}
void BM_Cross_Engine(benchmark::State &state) {
	Variant b = Vector3(4, 5, 6);
	call_loop(state, Vector3(1, 2, 3), "cross", &b, 1);
}
void BM_Cross_Direct(benchmark::State &state) {
	Vector3 b(4, 5, 6);
	direct_loop(state, Vector3(1, 2, 3), [&b](const Vector3 &v) { return v.cross(b); });
}
void BM_Intersects_Engine(benchmark::State &state) {
	Variant b = Rect2(1, 1, 2, 2);
	call_loop(state, Rect2(0, 0, 2, 2), "intersects", &b, 1);
}
void BM_Intersects_Direct(benchmark::State &state) {
	Rect2 b(1, 1, 2, 2);
	direct_loop(state, Rect2(0, 0, 2, 2), [&b](const Rect2 &r) { return r.intersects(b); });
}

/* Construction by type. */
void construct_loop(benchmark::State &state, Variant::Type p_type, const Variant *p_args, int p_argcount) {
	const Variant *ptrs[5];
	for (int i = 0; i < p_argcount; i++)
		ptrs[i] = &p_args[i];
	Variant::CallError err;
	size_t allocs;
	{
		PoolProbe::Session probe;
		for (int i = 0; i < BATCH; i++) {
			Variant v = Variant::construct(p_type, ptrs, p_argcount, err, true);
			benchmark::DoNotOptimize(v);
		}
		allocs = probe->alloc_sizes.size() + probe->realloc_sizes.size();
	}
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

void BM_ConstructVector2_Engine(benchmark::State &state) {
	Variant args[2] = { 1, 2 };
	construct_loop(state, Variant::VECTOR2, args, 2);
}
void BM_ConstructVector2_Direct(benchmark::State &state) {
	direct_loop(state, 1, [](int x) { return Vector2((real_t)x, (real_t)2); });
}
void BM_ConstructColor_Engine(benchmark::State &state) {
	Variant html = "#ff8000";
	construct_loop(state, Variant::COLOR, &html, 1);
}
void BM_ConstructColor_Direct(benchmark::State &state) {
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

struct LuaBench {
	lua_State *L;
	LuaBench() {
		L = luaL_newstate();
		luaL_openlibs(L);
		if (luaL_dostring(L, lua_script) != LUA_OK) {
			fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
			abort();
		}
	}
	~LuaBench() { lua_close(L); }
};

void lua_loop(benchmark::State &state, const char *p_function) {
	LuaBench lua;
	for (auto _ : state) {
		lua_getglobal(lua.L, p_function);
		lua_pushinteger(lua.L, BATCH);
		lua_call(lua.L, 1, 1); // unprotected
		benchmark::DoNotOptimize(lua_tonumber(lua.L, -1));
		lua_pop(lua.L, 1);
	}
	state.SetItemsProcessed(state.iterations() * BATCH);
}

void BM_Length_Lua(benchmark::State &state) {
	lua_loop(state, "len");
}
void BM_Find_Lua(benchmark::State &state) {
	lua_loop(state, "find");
}
void BM_Rotated_Lua(benchmark::State &state) {
	lua_loop(state, "rotated");
}
void BM_Cross_Lua(benchmark::State &state) {
	lua_loop(state, "cross");
}
void BM_Intersects_Lua(benchmark::State &state) {
	lua_loop(state, "intersects");
}
void BM_ConstructVector2_Lua(benchmark::State &state) {
	lua_loop(state, "construct_vector2");
}
void BM_ConstructColor_Lua(benchmark::State &state) {
	lua_loop(state, "construct_color");
}

} // namespace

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
BENCHMARK(BM_ConstructVector2_Engine);
BENCHMARK(BM_ConstructVector2_Direct);
BENCHMARK(BM_ConstructVector2_Lua);
BENCHMARK(BM_ConstructColor_Engine);
BENCHMARK(BM_ConstructColor_Direct);
BENCHMARK(BM_ConstructColor_Lua);
