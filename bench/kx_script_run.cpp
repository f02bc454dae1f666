// Whole processes, start-up included: "tarvo -s" of the virtual machine's six
// programs (fib(27), a 10^7 while loop, nested loops over an array, string
// building, 10^6 method calls, 10^6 dictionary gets and sets) beside lua5.4
// and python3 running the same programs; "tarvo -s empty.kx" beside
// "lua5.4 -e ''" and "python3 -c ''"; and a generated 10,000-line script
// loaded from source (.kx) and from compiled tokens (.kxc) beside lua5.4
// loading the same functions from source and from luac5.4's output. Each run
// is one process (posix_spawn, output to /dev/null), timed by wall clock.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "modules/kxscript/kx_tokenizer.h"
#include "tests/support/peer_process.h"
#include "tests/support/temp_folder.h"

extern char **environ;

namespace {

struct Program {
	const char *name;
	const char *kx_body; // the body of _initialize, one tab deep
	const char *kx_extra; // functions beside it
	const char *lua;
};

// The programs of the virtual machine's benchmark, as main loops.
const Program programs[] = {
	{ "fib", "\tfib(27)\n", "func fib(n):\n\tif n < 2:\n\t\treturn n\n\treturn fib(n - 1) + fib(n - 2)\n",
	        "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\nfib(27)\n" },
	{ "loop", "\tvar i = 0\n\tvar s = 0\n\twhile i < 10000000:\n\t\ts = s + (i & 7)\n\t\ti += 1\n", "",
	        "local i, s = 0, 0 while i < 10000000 do s = s + (i & 7) i = i + 1 end\n" },
	{ "nested", "\tvar a = []\n\ta.resize(1000)\n\tvar i = 0\n\twhile i < 1000:\n\t\ta[i] = 0\n\t\ti += 1\n\ti = 0\n\twhile i < 1000:\n\t\tvar j = 0\n\t\twhile j < 1000:\n\t\t\ta[i] = a[i] + j\n\t\t\tj += 1\n\t\ti += 1\n", "",
	        "local a = {} for i = 0, 999 do a[i] = 0 end local i = 0 while i < 1000 do local j = 0 while j < 1000 do a[i] = a[i] + j j = j + 1 end i = i + 1 end\n" },
	{ "strings", "\tvar s = \"\"\n\tvar i = 0\n\twhile i < 100000:\n\t\ts += str(i)\n\t\ti += 1\n", "",
	        "local s = \"\" local i = 0 while i < 100000 do s = s .. tostring(i) i = i + 1 end\n" },
	{ "methods", "\tvar o = self\n\tvar i = 0\n\tvar s = 0\n\twhile i < 1000000:\n\t\ts = o.m(s) & 65535\n\t\ti += 1\n", "func m(x):\n\treturn x + 1\n",
	        "local Obj = {} Obj.__index = Obj function Obj:m(x) return x + 1 end\nlocal o = setmetatable({}, Obj) local i, s = 0, 0 while i < 1000000 do s = o:m(s) & 65535 i = i + 1 end\n" },
	{ "dicts", "\tvar d = {}\n\tvar keys = []\n\tvar k = 0\n\twhile k < 1024:\n\t\tkeys.append(str(k))\n\t\tk += 1\n\tvar i = 0\n\tvar s = 0\n\twhile i < 1000000:\n\t\tk = i & 1023\n\t\td[k] = i\n\t\td[keys[k]] = k\n\t\ts = (s + d[k] + d[keys[k]]) & 65535\n\t\ti += 1\n", "",
	        "local d = {} local keys = {} for k = 0, 1023 do keys[k] = tostring(k) end local i, s = 0, 0 while i < 1000000 do local k = i & 1023 d[k] = i d[keys[k]] = k s = (s + d[k] + d[keys[k]]) & 65535 i = i + 1 end\n" },
};

const char *const PYTHON = "/usr/bin/python3"; // Debian's, not a shim in front of it

std::string source_folder() {
	std::string file = __FILE__;
	return file.substr(0, file.rfind('/'));
}

void write_file(const std::string &p_path, const std::string &p_text) {
	std::ofstream(p_path, std::ios::binary) << p_text;
}

/* The project the runs share: every script and its peers, written once. */
struct Project {
	TempFolder folder{ "tarvo-bench-kx-run" };
	std::string path = folder.path;

	Project() {
		write_file(path + "/engine.cfg", "[application]\n\nmain_scene=\"\"\n");
		const std::string tail = "\nfunc _iteration(delta):\n\treturn true\n";
		for (const Program &p : programs) {
			write_file(path + "/" + p.name + ".kx", std::string("extends MainLoop\n\n") + p.kx_extra + "\nfunc _initialize():\n" + p.kx_body + tail);
			write_file(path + "/" + p.name + ".lua", p.lua);
		}
		write_file(path + "/empty.kx", "extends MainLoop\n" + tail);

		// 10,000 lines: 4,999 two-line functions around the main loop's own.
		std::string kx = "extends MainLoop\n";
		std::string lua;
		for (int i = 0; i < 4999; i++) {
			kx += "func f" + std::to_string(i) + "(a, b):\n\treturn a * " + std::to_string(i) + " + b - " + std::to_string(i % 97) + "\n";
			lua += "function f" + std::to_string(i) + "(a, b)\n\treturn a * " + std::to_string(i) + " + b - " + std::to_string(i % 97) + " end\n";
		}
		kx += "func _iteration(delta):\n\treturn true\n";
		write_file(path + "/large.kx", kx);
		const Vector<uint8_t> tokens = KXTokenizerBuffer::parse_code_string(String::utf8(kx.c_str()));
		write_file(path + "/large.kxc", std::string(reinterpret_cast<const char *>(tokens.ptr()), tokens.size()));
		write_file(path + "/large.lua", lua);
		if (!run_peer({ "luac5.4", "-o", path + "/large.luac", path + "/large.lua" }).ok())
			abort();
	}
};

Project &project() {
	static Project p;
	return p;
}

/* Runs the command to its end with its output thrown away; false when it
 * could not start or did not exit with 0. */
bool run(const std::vector<std::string> &p_argv) {
	std::vector<char *> argv;
	for (const std::string &a : p_argv)
		argv.push_back(const_cast<char *>(a.c_str()));
	argv.push_back(nullptr);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
	pid_t pid = 0;
	const int err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	if (err != 0)
		return false;
	int status = 0;
	waitpid(pid, &status, 0);
	return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void bench_process(benchmark::State &state, const std::vector<std::string> &p_argv) {
	project();
	for (auto _ : state) {
		if (!run(p_argv)) {
			state.SkipWithError("the process failed");
			return;
		}
	}
}

std::vector<std::string> tarvo(const std::string &p_script) {
	return { TARVO_BINARY, "-path", project().path, "-s", p_script };
}

void add(const std::string &p_name, const std::function<std::vector<std::string>()> &p_argv) {
	benchmark::RegisterBenchmark(p_name.c_str(), [p_argv](benchmark::State &s) { bench_process(s, p_argv()); })
	        ->Unit(benchmark::kMillisecond)
	        ->UseRealTime();
}

void register_all() {
	for (const Program &p : programs) {
		const std::string name = p.name;
		add("run/" + name + "/tarvo", [name] { return tarvo(name + ".kx"); });
		add("run/" + name + "/lua", [name] { return std::vector<std::string>{ "lua5.4", project().path + "/" + name + ".lua" }; });
		add("run/" + name + "/python", [name] { return std::vector<std::string>{ PYTHON, source_folder() + "/kx_vm/programs.py", name }; });
	}
	add("empty/tarvo", [] { return tarvo("empty.kx"); });
	add("empty/lua", [] { return std::vector<std::string>{ "lua5.4", "-e", "" }; });
	add("empty/python", [] { return std::vector<std::string>{ PYTHON, "-c", "" }; });
	add("load10k/tarvo_kx", [] { return tarvo("large.kx"); });
	add("load10k/tarvo_kxc", [] { return tarvo("large.kxc"); });
	add("load10k/lua_source", [] { return std::vector<std::string>{ "lua5.4", project().path + "/large.lua" }; });
	add("load10k/lua_luac", [] { return std::vector<std::string>{ "lua5.4", project().path + "/large.luac" }; });
}

// Registered before the shared entry brings the core up and runs them.
const bool registered = (register_all(), true);

} // namespace
