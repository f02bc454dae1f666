// The KX front end's first stages beside Lua 5.4 doing the same work:
// - a generated 50,000-line script scanned by a process of its own (kx_stage
//   tokenize) beside `luac5.4 -p` of the equivalent Lua file, whole-process
//   time, start-up included on both sides;
// - that script's compiled token file loaded in memory beside lua_load of the
//   luac5.4 output;
// - KXFunctions::call of "sqrt" and of "str" with two values beside math.sqrt
//   and tostring called through lua_call.
#include <benchmark/benchmark.h>

#include "bench/support/bench_files.h"

#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include "modules/kxscript/kx_functions.h"
#include "modules/kxscript/kx_tokenizer.h"
#include "tests/support/temp_folder.h"

extern char **environ;

namespace {

// A lower bound, not an exact count: the script grows by whole functions until it is reached.
// Starting at 2 header lines and adding 11 per function, the loop in Scripts stops after 4546
// functions, at 2 + 4546 * 11 = 50008 lines.
const int SCRIPT_LINES = 50000;

/* One function of the script, the same in both languages: arithmetic, a
 * branch, a loop, strings, a call, a table and a comment. */
void append_kx_function(std::string &r_text, int p_index) {
	// The index goes into both the name and a constant, so no two functions share a name or have
	// the same text.
	std::string n = std::to_string(p_index);
	r_text += "func f" + n + "(a, b):\n";
	r_text += "\tvar x = a + " + n + " * 2\n";
	r_text += "\tif x > b and b != 0:\n";
	r_text += "\t\tx = x * 2 - b\n";
	r_text += "\telse:\n";
	r_text += "\t\tx = x / 3.5\n";
	r_text += "\tfor i in range(10):\n";
	r_text += "\t\tx += i # accumulate\n";
	r_text += "\tvar s = \"value \" + str(x)\n";
	r_text += "\treturn [x, s, {\"k\": 0x1f}]\n";
	r_text += "\n";
}

void append_lua_function(std::string &r_text, int p_index) {
	std::string n = std::to_string(p_index);
	r_text += "function f" + n + "(a, b)\n";
	r_text += "\tlocal x = a + " + n + " * 2\n";
	r_text += "\tif x > b and b ~= 0 then\n";
	r_text += "\t\tx = x * 2 - b\n";
	r_text += "\telse\n";
	r_text += "\t\tx = x / 3.5\n";
	r_text += "\tend\n";
	// Lua's upper bound is inclusive, so 0 to 9 gives the ten passes of range(10).
	r_text += "\tfor i = 0, 9 do\n";
	r_text += "\t\tx = x + i -- accumulate\n";
	r_text += "\tend\n";
	r_text += "\tlocal s = \"value \" .. tostring(x)\n";
	r_text += "\treturn {x, s, {k = 0x1f}}\n";
	r_text += "end\n";
	r_text += "\n";
}

// Returns an empty string when the file cannot be opened, which a caller cannot tell from an empty
// file. Opened as binary and appended by length, so zero bytes in compiled output are kept.
std::string read_file(const std::string &p_path) {
	std::string out;
	FILE *f = fopen(p_path.c_str(), "rb");
	if (!f)
		return out;
	char buf[1 << 16];
	size_t n;
	while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
		out.append(buf, n);
	fclose(f);
	return out;
}

/* The two scripts, the compiled token file and the Lua bytecode, made once. */
struct Scripts {
	// Must stay declared before dir: members are initialised in declaration order, and dir reads
	// folder.path.
	TempFolder folder{ "tarvo-bench-kx" };
	std::string dir = folder.path;
	std::string kx_path, lua_path, kxc_path, luac_path;
	std::string kxc, luac;
	// Stays false on each early return of the constructor, so it is true only when both compiled
	// files were made and read back non-empty.
	bool ok = false;

	Scripts() {
		kx_path = dir + "/script.kx";
		lua_path = dir + "/script.lua";
		kxc_path = dir + "/script.kxc";
		luac_path = dir + "/script.luac";

		std::string kx = "extends Node\n\n";
		std::string lua;
		// Counts the two lines of the "extends" header already in kx.
		int lines = 2;
		for (int i = 0; lines < SCRIPT_LINES; i++) {
			append_kx_function(kx, i);
			append_lua_function(lua, i);
			// Has to match the number of newlines append_kx_function writes, the blank last line
			// included. The Lua twin takes 14 lines, so its file is longer for the same functions.
			lines += 11;
		}
		// Both sources must be on disk before the two compilers below are run on them.
		if (!write_file(kx_path, kx) || !write_file(lua_path, lua))
			return;
		if (run_process({ KX_STAGE_PATH, "compile", kx_path, kxc_path }) != 0)
			return;
		if (run_process({ "luac5.4", "-o", luac_path, lua_path }) != 0)
			return;
		kxc = read_file(kxc_path);
		luac = read_file(luac_path);
		ok = !kxc.empty() && !luac.empty();
	}
};

const Scripts &scripts() {
	// Built on the first call and kept until the program exits. A failed build is not tried again,
	// so every benchmark that calls this tests ok first, before its timed loop.
	static Scripts s;
	return s;
}

void BM_KXTokenizeProcess(benchmark::State &state) {
	const Scripts &s = scripts();
	if (!s.ok) {
		state.SkipWithError("the scripts could not be made");
		return;
	}
	for (auto _ : state) {
		if (run_process({ KX_STAGE_PATH, "tokenize", s.kx_path }) != 0) {
			state.SkipWithError("kx_stage tokenize failed");
			return;
		}
	}
	// The file is read again only for its size, after the loop, so the read is not timed.
	state.SetBytesProcessed(state.iterations() * (int64_t)read_file(s.kx_path).size());
}
// The work happens in a child process, whose CPU time is not counted in this one's, so wall clock
// is what has to be measured.
BENCHMARK(BM_KXTokenizeProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LuacParseProcess(benchmark::State &state) {
	const Scripts &s = scripts();
	if (!s.ok) {
		state.SkipWithError("the scripts could not be made");
		return;
	}
	for (auto _ : state) {
		// With -p luac only parses and writes no output file.
		if (run_process({ "luac5.4", "-p", s.lua_path }) != 0) {
			state.SkipWithError("luac5.4 -p failed");
			return;
		}
	}
}
BENCHMARK(BM_LuacParseProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KXReadCompiled(benchmark::State &state) {
	const Scripts &s = scripts();
	if (!s.ok) {
		state.SkipWithError("the scripts could not be made");
		return;
	}
	Vector<uint8_t> bytes;
	bytes.resize((int)s.kxc.size());
	// Copied into the engine's vector once, ahead of the loop, so the copy is not part of the load
	// time.
	memcpy(bytes.ptr(), s.kxc.data(), s.kxc.size());
	for (auto _ : state) {
		// A new buffer each pass, so its construction and destruction are timed along with the
		// load.
		KXTokenizerBuffer buffer;
		if (buffer.set_code_buffer(bytes) != OK) {
			state.SkipWithError("the compiled file did not load");
			return;
		}
		benchmark::DoNotOptimize(buffer.get_token());
	}
}
BENCHMARK(BM_KXReadCompiled)->Unit(benchmark::kMillisecond);

void BM_LuaLoadCompiled(benchmark::State &state) {
	const Scripts &s = scripts();
	if (!s.ok) {
		state.SkipWithError("the scripts could not be made");
		return;
	}
	// No libraries are opened, since the chunk is loaded but never run.
	lua_State *L = luaL_newstate();
	for (auto _ : state) {
		// Mode "b" accepts only precompiled chunks; source text would be an error here.
		if (luaL_loadbufferx(L, s.luac.data(), s.luac.size(), "script", "b") != LUA_OK) {
			state.SkipWithError("lua_load failed");
			// Leaves the loop rather than the function, so that lua_close still runs.
			break;
		}
		// Drops the loaded function; otherwise the stack would grow by one slot each pass.
		lua_pop(L, 1);
	}
	lua_close(L);
}
BENCHMARK(BM_LuaLoadCompiled)->Unit(benchmark::kMillisecond);

void BM_KXCallSqrt(benchmark::State &state) {
	Variant arg = 2.0;
	// The call takes an array of pointers to its arguments, so arg has to outlive the loop.
	const Variant *args[1] = { &arg };
	Variant result;
	Variant::CallError error;
	for (auto _ : state) {
		KXFunctions::call(KXFunctions::FUNC_SQRT, args, 1, result, error);
		benchmark::DoNotOptimize(result);
	}
}
BENCHMARK(BM_KXCallSqrt);

void BM_LuaCallSqrt(benchmark::State &state) {
	lua_State *L = luaL_newstate();
	luaL_openlibs(L);
	lua_getglobal(L, "math");
	lua_getfield(L, -1, "sqrt");
	// luaL_ref pops the function and returns an integer key for it, so the loop fetches it without
	// looking up "math" or "sqrt" by name. The pop after it removes the math table.
	int sqrt_ref = luaL_ref(L, LUA_REGISTRYINDEX);
	lua_pop(L, 1);
	double sink = 0;
	for (auto _ : state) {
		lua_rawgeti(L, LUA_REGISTRYINDEX, sqrt_ref);
		lua_pushnumber(L, 2.0);
		// Takes the function and its argument off the stack and leaves one result, which the pop
		// below removes, so each pass ends with the stack as it began.
		lua_call(L, 1, 1);
		sink += lua_tonumber(L, -1);
		lua_pop(L, 1);
	}
	benchmark::DoNotOptimize(sink);
	lua_close(L);
}
BENCHMARK(BM_LuaCallSqrt);

void BM_KXCallStr(benchmark::State &state) {
	Variant a = 42;
	Variant b = "px";
	const Variant *args[2] = { &a, &b };
	Variant result;
	Variant::CallError error;
	for (auto _ : state) {
		// Both values go in one call, while the Lua side needs two calls and a concatenation.
		KXFunctions::call(KXFunctions::FUNC_STR, args, 2, result, error);
		benchmark::DoNotOptimize(result);
	}
}
BENCHMARK(BM_KXCallStr);

/* The same work in Lua: each value through tostring, the two joined. */
void BM_LuaCallTostring(benchmark::State &state) {
	lua_State *L = luaL_newstate();
	luaL_openlibs(L);
	lua_getglobal(L, "tostring");
	int tostring_ref = luaL_ref(L, LUA_REGISTRYINDEX);
	for (auto _ : state) {
		lua_rawgeti(L, LUA_REGISTRYINDEX, tostring_ref);
		lua_pushinteger(L, 42);
		lua_call(L, 1, 1);
		lua_rawgeti(L, LUA_REGISTRYINDEX, tostring_ref);
		lua_pushliteral(L, "px");
		lua_call(L, 1, 1);
		// Replaces the two results, "42" and "px", with the single string "42px", so one pop is
		// enough.
		lua_concat(L, 2);
		// Read before the pop, because the pointer is only guaranteed while the string is on the
		// stack.
		benchmark::DoNotOptimize(lua_tostring(L, -1));
		lua_pop(L, 1);
	}
	lua_close(L);
}
BENCHMARK(BM_LuaCallTostring);

} // namespace
