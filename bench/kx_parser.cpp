// The KX expression parser and folding beside Lua 5.4's parser and code
// generator on the same expressions:
// - a generated 50,000-line file, one assignment of an expression per line
//   (arithmetic, calls, indexing, literals, conditionals, chains of up to 500
//   terms), parsed and folded by a process of its own (kx_stage expressions)
//   beside `luac5.4 -p` of the equivalent Lua file, whole-process time,
//   start-up included on both sides;
// - the same text in memory: KXParser::parse_expressions beside
//   luaL_loadbufferx of the Lua text;
// - a generated whole script of 50,000 lines (enumerations, exports, inner
//   classes two deep, functions with nested if/elif/else, for and while
//   blocks, literals), KXParser::parse of its text (kx_stage script) beside
//   `luac5.4 -p` of the equivalent Lua program, and KXParser::parse_bytecode
//   of its compiled token file (kx_stage script_compiled) beside parse of the
//   text, whole-process and in memory;
// - the whole front end on that script: tokenizing (kx_stage tokenize),
//   parsing (kx_stage script) and parsing plus compiling into the script's
//   tables and functions (kx_stage front_end), whole-process, beside
//   `luac5.4 -p`, which also parses and generates code; and the compiler
//   alone in memory on a parsed tree beside luaL_loadbufferx.
#include <benchmark/benchmark.h>

#include "bench/support/bench_files.h"
#include "bench/support/kx_script_unit.h"

#include <cstdio>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include "modules/kxscript/kx_compiler.h"
#include "modules/kxscript/kx_parser.h"
#include "modules/kxscript/kx_script.h"
#include "modules/kxscript/kx_tokenizer.h"
#include "tests/support/temp_folder.h"

extern char **environ;

namespace {

const int SCRIPT_LINES = 50000;

/* One expression in both languages. */
struct Pair {
	std::string kx;
	std::string lua;
};

class ExpressionMaker {
	std::mt19937 rng;

	int pick(int p_count) { return (int)(rng() % (unsigned)p_count); }

	std::string name() {
		static const char *names[] = { "a", "b", "c", "speed", "delta", "count", "total", "item", "pos", "size" };
		return names[pick(10)];
	}

	/* A number-valued term; nothing in it folds to an error. */
	Pair number(int p_depth) {
		int kind = p_depth > 2 ? pick(3) : pick(9);
		switch (kind) {
			case 0:
			case 1: {
				std::string n = name();
				return { n, n };
			}
			case 2: {
				std::string n = std::to_string(1 + pick(999));
				if (pick(3) == 0)
					n += ".5";
				return { n, n };
			}
			case 3: {
				Pair l = number(p_depth + 1), r = number(p_depth + 1);
				static const char *ops[] = { " + ", " - ", " * " };
				const char *op = ops[pick(3)];
				return { l.kx + op + r.kx, l.lua + op + r.lua };
			}
			case 4: {
				Pair e = number(p_depth + 1);
				return { "(" + e.kx + ")", "(" + e.lua + ")" };
			}
			case 5: {
				Pair x = number(p_depth + 1), y = number(p_depth + 1);
				return { "f(" + x.kx + ", " + y.kx + ")", "f(" + x.lua + ", " + y.lua + ")" };
			}
			case 6: {
				Pair i = number(p_depth + 1);
				std::string field = name();
				return { "table[" + i.kx + "]." + field, "table[" + i.lua + "]." + field };
			}
			case 7: {
				Pair x = number(p_depth + 1);
				return { "obj.step(" + x.kx + ", 2)", "obj:step(" + x.lua + ", 2)" };
			}
			default: {
				Pair x = number(p_depth + 1), y = number(p_depth + 1);
				std::string c = name();
				return { "(" + x.kx + " if " + c + " > 3 else " + y.kx + ")", "(" + c + " > 3 and " + x.lua + " or " + y.lua + ")" };
			}
		}
	}

	Pair condition() {
		Pair l = number(1), r = number(1);
		static const char *kx_ops[] = { " < ", " > ", " == ", " != ", " <= " };
		static const char *lua_ops[] = { " < ", " > ", " == ", " ~= ", " <= " };
		int op = pick(5);
		Pair c = { l.kx + kx_ops[op] + r.kx, l.lua + lua_ops[op] + r.lua };
		if (pick(2)) {
			std::string n = name();
			c.kx = "not " + n + " and " + c.kx;
			c.lua = "not " + n + " and " + c.lua;
		}
		return c;
	}

	Pair literal() {
		Pair a = number(2), b = number(2);
		std::string s = "\"text " + std::to_string(pick(100)) + "\"";
		if (pick(2))
			return { "[" + a.kx + ", " + s + ", " + b.kx + ", [1, 2]]", "{" + a.lua + ", " + s + ", " + b.lua + ", {1, 2}}" };
		return { "{\"key\": " + a.kx + ", \"name\": " + s + ", \"more\": " + b.kx + "}", "{key = " + a.lua + ", name = " + s + ", more = " + b.lua + "}" };
	}

	Pair chain(int p_terms) {
		Pair c = number(2);
		static const char *ops[] = { " + ", " - ", " * ", " + " };
		for (int i = 1; i < p_terms; i++) {
			Pair t;
			switch (pick(4)) {
				case 0: t = number(2); break;
				case 1: t.kx = t.lua = std::to_string(1 + pick(99)); break;
				default: t.kx = t.lua = name(); break;
			}
			const char *op = ops[pick(4)];
			c.kx += op + t.kx;
			c.lua += op + t.lua;
		}
		return c;
	}

public:
	explicit ExpressionMaker(unsigned p_seed)
	    : rng(p_seed) {}

	Pair line() {
		if (pick(200) == 0)
			return chain(20 + pick(481));
		switch (pick(5)) {
			case 0: return condition();
			case 1: return literal();
			default: return number(0);
		}
	}
};

/* The two files, made once, and checked to parse on both sides. */
struct Scripts {
	TempFolder folder{ "tarvo-bench-kxp" };
	std::string dir = folder.path;
	std::string kx_path, lua_path;
	std::string kx, lua;
	bool ok = false;

	Scripts() {
		kx_path = dir + "/expressions.kx";
		lua_path = dir + "/expressions.lua";
		ExpressionMaker maker(2024);
		for (int i = 0; i < SCRIPT_LINES; i++) {
			Pair p = maker.line();
			// A hundred targets: names repeat as in a script, which also
			// keeps the engine-wide table of names at a script's size.
			std::string target = "v" + std::to_string(i % 100);
			kx += target + " = " + p.kx + "\n";
			lua += target + " = " + p.lua + "\n";
		}
		if (!write_file(kx_path, kx) || !write_file(lua_path, lua))
			return;
		ok = run_process({ KX_STAGE_PATH, "expressions", kx_path }) == 0 && run_process({ "luac5.4", "-p", lua_path }) == 0;
	}
};

/* The whole script, its compiled token file and the Lua program, made once
 * and checked to parse on every side. */
struct WholeScript {
	TempFolder folder{ "tarvo-bench-kxs" };
	std::string dir = folder.path;
	std::string kx_path, kxc_path, lua_path;
	std::string kx, lua;
	Vector<uint8_t> kxc;
	int lines = 0;
	bool ok = false;

	WholeScript() {
		kx_path = dir + "/script.kx";
		kxc_path = dir + "/script.kxc";
		lua_path = dir + "/script.lua";
		kx = "extends Node\n# A generated script of many units.\n\n";
		for (int i = 0; lines < SCRIPT_LINES; i++) {
			script_unit(i, kx, lua);
			lines = 0;
			for (char c : kx)
				lines += c == '\n';
		}
		if (!write_file(kx_path, kx) || !write_file(lua_path, lua))
			return;
		if (run_process({ KX_STAGE_PATH, "compile", kx_path, kxc_path }) != 0)
			return;
		FILE *f = fopen(kxc_path.c_str(), "rb");
		if (!f)
			return;
		fseek(f, 0, SEEK_END);
		long size = ftell(f);
		fseek(f, 0, SEEK_SET);
		kxc.resize((int)size);
		bool read = fread(kxc.ptr(), 1, (size_t)size, f) == (size_t)size;
		fclose(f);
		ok = read && run_process({ KX_STAGE_PATH, "script", kx_path }) == 0 &&
		        run_process({ KX_STAGE_PATH, "front_end", kx_path }) == 0 &&
		        run_process({ KX_STAGE_PATH, "script_compiled", kxc_path }) == 0 &&
		        run_process({ "luac5.4", "-p", lua_path }) == 0;
	}
};

const Scripts &scripts() {
	static Scripts s;
	return s;
}

const WholeScript &whole_script() {
	static WholeScript s;
	return s;
}

void BM_KXExpressionsProcess(benchmark::State &state) {
	const Scripts &s = scripts();
	if (!s.ok) {
		state.SkipWithError("the scripts could not be made or did not parse");
		return;
	}
	for (auto _ : state) {
		if (run_process({ KX_STAGE_PATH, "expressions", s.kx_path }) != 0) {
			state.SkipWithError("kx_stage expressions failed");
			return;
		}
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)s.kx.size());
}
BENCHMARK(BM_KXExpressionsProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LuacExpressionsProcess(benchmark::State &state) {
	const Scripts &s = scripts();
	if (!s.ok) {
		state.SkipWithError("the scripts could not be made or did not parse");
		return;
	}
	for (auto _ : state) {
		if (run_process({ "luac5.4", "-p", s.lua_path }) != 0) {
			state.SkipWithError("luac5.4 -p failed");
			return;
		}
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)s.lua.size());
}
BENCHMARK(BM_LuacExpressionsProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KXExpressionsInMemory(benchmark::State &state) {
	const Scripts &s = scripts();
	if (!s.ok) {
		state.SkipWithError("the scripts could not be made or did not parse");
		return;
	}
	String source;
	source.parse_utf8(s.kx.data(), (int)s.kx.size());
	KXParser::ExpressionContext context;
	context.allow_assign = true;
	KXParser parser;
	Vector<KXParser::Node *> roots;
	for (auto _ : state) {
		if (parser.parse_expressions(source, context, roots) != OK) {
			state.SkipWithError("the expressions did not parse");
			return;
		}
		benchmark::DoNotOptimize(roots.size());
	}
}
BENCHMARK(BM_KXExpressionsInMemory)->Unit(benchmark::kMillisecond);

void BM_LuaLoadExpressionsInMemory(benchmark::State &state) {
	const Scripts &s = scripts();
	if (!s.ok) {
		state.SkipWithError("the scripts could not be made or did not parse");
		return;
	}
	lua_State *L = luaL_newstate();
	for (auto _ : state) {
		if (luaL_loadbufferx(L, s.lua.data(), s.lua.size(), "expressions", "t") != LUA_OK) {
			state.SkipWithError("lua_load failed");
			break;
		}
		lua_pop(L, 1);
	}
	lua_close(L);
}
BENCHMARK(BM_LuaLoadExpressionsInMemory)->Unit(benchmark::kMillisecond);

void run_stage_rows(benchmark::State &state, const std::vector<std::string> &p_args, size_t p_bytes) {
	const WholeScript &s = whole_script();
	if (!s.ok) {
		state.SkipWithError("the whole script could not be made or did not parse");
		return;
	}
	for (auto _ : state) {
		if (run_process(p_args) != 0) {
			state.SkipWithError("the stage failed");
			return;
		}
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)p_bytes);
	state.counters["lines"] = s.lines;
}

void BM_KXScriptParseProcess(benchmark::State &state) {
	const WholeScript &s = whole_script();
	run_stage_rows(state, { KX_STAGE_PATH, "script", s.kx_path }, s.kx.size());
}
BENCHMARK(BM_KXScriptParseProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KXScriptTokenizeProcess(benchmark::State &state) {
	const WholeScript &s = whole_script();
	run_stage_rows(state, { KX_STAGE_PATH, "tokenize", s.kx_path }, s.kx.size());
}
BENCHMARK(BM_KXScriptTokenizeProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KXScriptFrontEndProcess(benchmark::State &state) {
	const WholeScript &s = whole_script();
	run_stage_rows(state, { KX_STAGE_PATH, "front_end", s.kx_path }, s.kx.size());
}
BENCHMARK(BM_KXScriptFrontEndProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KXScriptParseCompiledProcess(benchmark::State &state) {
	const WholeScript &s = whole_script();
	run_stage_rows(state, { KX_STAGE_PATH, "script_compiled", s.kxc_path }, (size_t)s.kxc.size());
}
BENCHMARK(BM_KXScriptParseCompiledProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LuacScriptProcess(benchmark::State &state) {
	const WholeScript &s = whole_script();
	run_stage_rows(state, { "luac5.4", "-p", s.lua_path }, s.lua.size());
}
BENCHMARK(BM_LuacScriptProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KXScriptParseInMemory(benchmark::State &state) {
	const WholeScript &s = whole_script();
	if (!s.ok) {
		state.SkipWithError("the whole script could not be made or did not parse");
		return;
	}
	String source;
	source.parse_utf8(s.kx.data(), (int)s.kx.size());
	KXParser parser;
	for (auto _ : state) {
		if (parser.parse(source) != OK) {
			state.SkipWithError("the script did not parse");
			return;
		}
		benchmark::DoNotOptimize(parser.get_parse_tree());
	}
}
BENCHMARK(BM_KXScriptParseInMemory)->Unit(benchmark::kMillisecond);

void BM_KXScriptParseCompiledInMemory(benchmark::State &state) {
	const WholeScript &s = whole_script();
	if (!s.ok) {
		state.SkipWithError("the whole script could not be made or did not parse");
		return;
	}
	KXParser parser;
	for (auto _ : state) {
		if (parser.parse_bytecode(s.kxc) != OK) {
			state.SkipWithError("the compiled script did not parse");
			return;
		}
		benchmark::DoNotOptimize(parser.get_parse_tree());
	}
}
BENCHMARK(BM_KXScriptParseCompiledInMemory)->Unit(benchmark::kMillisecond);

/* The compiler alone: the tree is parsed once, each iteration compiles it
 * into a fresh script. The script extends Reference here, since the engine's
 * scene classes are not registered in this process. */
void BM_KXScriptCompileInMemory(benchmark::State &state) {
	const WholeScript &s = whole_script();
	if (!s.ok) {
		state.SkipWithError("the whole script could not be made or did not parse");
		return;
	}
	std::string text = s.kx;
	text.replace(text.find("extends Node"), 12, "extends Reference");
	String source;
	source.parse_utf8(text.data(), (int)text.size());
	KXScriptLanguage language;
	language.init();
	KXParser parser;
	if (parser.parse(source) != OK) {
		state.SkipWithError("the script did not parse");
		return;
	}
	for (auto _ : state) {
		Ref<KXScript> script = memnew(KXScript);
		KXCompiler compiler;
		if (compiler.compile(&parser, script.ptr()) != OK) {
			state.SkipWithError("the script did not compile");
			return;
		}
		benchmark::DoNotOptimize(script.ptr());
	}
}
BENCHMARK(BM_KXScriptCompileInMemory)->Unit(benchmark::kMillisecond);

void BM_LuaLoadScriptInMemory(benchmark::State &state) {
	const WholeScript &s = whole_script();
	if (!s.ok) {
		state.SkipWithError("the whole script could not be made or did not parse");
		return;
	}
	lua_State *L = luaL_newstate();
	for (auto _ : state) {
		if (luaL_loadbufferx(L, s.lua.data(), s.lua.size(), "script", "t") != LUA_OK) {
			state.SkipWithError("lua_load failed");
			break;
		}
		lua_pop(L, 1);
	}
	lua_close(L);
}
BENCHMARK(BM_LuaLoadScriptInMemory)->Unit(benchmark::kMillisecond);

} // namespace
