// Two KX operations beside their peers:
// - an inst2dict then dict2inst round trip of an instance of a project
//   script with 20 members (ints, reals, strings, bools, an array and a
//   dictionary), called directly and from a KX loop, beside CPython 3 doing
//   `d = vars(a)` then `b.__dict__.update(d)` on objects of a class with the
//   same 20 attributes (a python3 subprocess timing its own loop with
//   time.perf_counter, the same number of round trips), and beside the
//   closer Python work of a copy and a new object per trip;
// - the editor's validate (KXScriptLanguage::validate) of a generated
//   10,000-line script, whole-process: this executable run again with
//   `--validate FILE` (core brought up, the file read and decoded,
//   validated, core taken down) beside `luac5.4 -p` of the equivalent Lua
//   program, one process spawned and waited for per iteration on both
//   sides.
// This file has its own entry, so that the benchmark executable is also the
// validating process.
#include <benchmark/benchmark.h>

#include "bench/support/bench_files.h"
#include "bench/support/kx_script_unit.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/globals.h"
#include "core/io/resource_loader.h"
#include "core/object_type_db.h"
#include "core/register_core_types.h"
#include "modules/kxscript/kx_function.h"
#include "modules/kxscript/kx_functions.h"
#include "modules/kxscript/kx_script.h"
#include "tests/support/core_setup.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_os.h"

extern char **environ;

namespace {

class OS_Bench : public OS_Test {}; // the headless answers of the test OS

const int ROUND_TRIPS = 100000;
const int VALIDATE_LINES = 10000;

/* The 20 members, in KX and in Python, with equal values. */
struct Member {
	const char *name;
	const char *kx;
	const char *py;
};

const Member members[] = {
	{ "health", "100", "100" },
	{ "armor", "25", "25" },
	{ "level", "7", "7" },
	{ "score", "123456", "123456" },
	{ "lives", "3", "3" },
	{ "team", "2", "2" },
	{ "kills", "0", "0" },
	{ "deaths", "1", "1" },
	{ "speed", "2.5", "2.5" },
	{ "gravity", "9.8", "9.8" },
	{ "ratio", "0.75", "0.75" },
	{ "angle", "1.5", "1.5" },
	{ "name", "\"player one\"", "\"player one\"" },
	{ "title", "\"knight\"", "\"knight\"" },
	{ "zone", "\"north gate\"", "\"north gate\"" },
	{ "status", "\"idle\"", "\"idle\"" },
	{ "alive", "true", "True" },
	{ "visible", "false", "False" },
	{ "items", "[1, 2, \"three\"]", "[1, 2, \"three\"]" },
	{ "stats", "{\"str\": 10, \"dex\": 12}", "{\"str\": 10, \"dex\": 12}" },
};

std::string self_path() {
	char path[4096];
	ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
	if (n <= 0)
		return "";
	path[n] = 0;
	return path;
}

/* Project settings whose project folder is a temporary one. */
class BenchGlobals : public Globals {
public:
	explicit BenchGlobals(const String &p_resource_path) { resource_path = p_resource_path; }
};

/* A project folder holding the 20-member script and the Python program,
 * the KX language with its loader, and one instance. */
struct RoundTrip {
	TempFolder folder{ "tarvo-bench-kxd" };
	std::string dir = folder.path;
	BenchGlobals *globals = nullptr;
	KXScriptLanguage *language = nullptr;
	ResourceFormatLoaderKXScript loader;
	Ref<KXScript> script;
	Ref<KXScript> driver; // trip(o, n) in KX
	Variant object;
	bool ok = false;

	RoundTrip() {
		std::string kx, py = "import sys, time\n\nclass Members:\n\tdef __init__(self):\n";
		for (const Member &m : members) {
			kx += std::string("var ") + m.name + " = " + m.kx + "\n";
			py += std::string("\t\tself.") + m.name + " = " + m.py + "\n";
		}
		py += "\n"
		      "def trip(a, b, n):\n"
		      "\tfor _ in range(n):\n"
		      "\t\td = vars(a)\n"
		      "\t\tb.__dict__.update(d)\n"
		      "\n"
		      "def trip_new(a, n):\n"
		      "\tfor _ in range(n):\n"
		      "\t\td = dict(vars(a))\n"
		      "\t\tb = Members.__new__(Members)\n"
		      "\t\tb.__dict__.update(d)\n"
		      "\n"
		      "n = int(sys.argv[2])\n"
		      "a = Members()\n"
		      "b = Members()\n"
		      "start = time.perf_counter()\n"
		      "if sys.argv[1] == 'update':\n"
		      "\ttrip(a, b, n)\n"
		      "else:\n"
		      "\ttrip_new(a, n)\n"
		      "end = time.perf_counter()\n"
		      "assert vars(a) == vars(b) if sys.argv[1] == 'update' else True\n"
		      "print(end - start)\n";
		const std::string driver_kx = "static func trip(o, n):\n"
		                              "\tvar back = null\n"
		                              "\tfor i in range(n):\n"
		                              "\t\tback = dict2inst(inst2dict(o))\n"
		                              "\treturn back\n";
		if (!write_file(dir + "/members.kx", kx) || !write_file(dir + "/driver.kx", driver_kx) || !write_file(dir + "/members.py", py))
			return;

		static bool registered = false;
		if (!registered) {
			ObjectTypeDB::register_type<KXScript>();
			ObjectTypeDB::register_type<KXFunctionState>();
			ObjectTypeDB::register_type<KXNativeClass>();
			registered = true;
		}
		globals = new BenchGlobals(String::utf8(dir.c_str()));
		register_core_singletons();
		language = new KXScriptLanguage;
		language->init();
		ResourceLoader::add_resource_format_loader(&loader);
		script = ResourceLoader::load("res://members.kx");
		driver = ResourceLoader::load("res://driver.kx");
		if (script.is_null() || !script->is_valid() || driver.is_null() || !driver->is_valid())
			return;
		Variant::CallError err;
		object = script->_new(nullptr, 0, err);
		if (err.error != Variant::CallError::CALL_OK)
			return;
		// One trip, checked: every member comes back.
		Variant back = trip();
		Object *o = back;
		ScriptInstance *si = o ? o->get_script_instance() : nullptr;
		if (!si)
			return;
		for (const Member &m : members) {
			Variant v;
			if (!si->get(m.name, v))
				return;
			Variant w;
			Object *src = object;
			src->get_script_instance()->get(m.name, w);
			if (!(v == w))
				return;
		}
		ok = python("update", 10) >= 0;
	}
	~RoundTrip() {
		object = Variant();
		script = Ref<KXScript>();
		driver = Ref<KXScript>();
		if (language) {
			ResourceLoader::remove_resource_format_loader(&loader);
			delete language;
			delete globals;
		}
	}

	Variant trip() const {
		Variant d, back;
		Variant::CallError err;
		const Variant *args[1] = { &object };
		KXFunctions::call(KXFunctions::FUNC_INST2DICT, args, 1, d, err);
		args[0] = &d;
		KXFunctions::call(KXFunctions::FUNC_DICT2INST, args, 1, back, err);
		return back;
	}

	/* Seconds for p_n trips in Python, -1 when it did not run. */
	double python(const char *p_kind, int p_n) const {
		const std::string command = "python3 " + dir + "/members.py " + p_kind + " " + std::to_string(p_n);
		FILE *p = popen(command.c_str(), "r");
		double seconds = -1;
		if (p) {
			if (fscanf(p, "%lf", &seconds) != 1)
				seconds = -1;
			if (pclose(p) != 0)
				seconds = -1;
		}
		return seconds;
	}
};

// Made on first use and released before the core goes down.
RoundTrip *round_trip_state = nullptr;

RoundTrip &round_trip() {
	if (!round_trip_state)
		round_trip_state = new RoundTrip;
	return *round_trip_state;
}

void BM_RoundTrip_KX(benchmark::State &state) {
	RoundTrip &r = round_trip();
	if (!r.ok) {
		state.SkipWithError("the round trip could not be set up");
		return;
	}
	for (auto _ : state) {
		const auto start = std::chrono::steady_clock::now();
		for (int i = 0; i < ROUND_TRIPS; i++) {
			Variant back = r.trip();
			benchmark::DoNotOptimize(back);
		}
		const auto end = std::chrono::steady_clock::now();
		state.SetIterationTime(std::chrono::duration<double>(end - start).count());
	}
	state.SetItemsProcessed(state.iterations() * ROUND_TRIPS);
}

void BM_RoundTrip_KXLoop(benchmark::State &state) {
	RoundTrip &r = round_trip();
	if (!r.ok) {
		state.SkipWithError("the round trip could not be set up");
		return;
	}
	const Variant count = ROUND_TRIPS;
	const Variant *args[2] = { &r.object, &count };
	for (auto _ : state) {
		Variant::CallError err;
		const auto start = std::chrono::steady_clock::now();
		Variant back = r.driver->call("trip", args, 2, err);
		const auto end = std::chrono::steady_clock::now();
		if (err.error != Variant::CallError::CALL_OK || back.get_type() != Variant::OBJECT) {
			state.SkipWithError("the KX loop failed");
			return;
		}
		state.SetIterationTime(std::chrono::duration<double>(end - start).count());
	}
	state.SetItemsProcessed(state.iterations() * ROUND_TRIPS);
}

void BM_RoundTrip_Python(benchmark::State &state, const char *p_kind) {
	RoundTrip &r = round_trip();
	if (!r.ok) {
		state.SkipWithError("the round trip could not be set up");
		return;
	}
	for (auto _ : state) {
		const double seconds = r.python(p_kind, ROUND_TRIPS);
		if (seconds < 0) {
			state.SkipWithError("python3 did not run");
			return;
		}
		state.SetIterationTime(seconds);
	}
	state.SetItemsProcessed(state.iterations() * ROUND_TRIPS);
}

/* The script and the Lua program, made once and checked on both sides. */
struct ValidateFiles {
	TempFolder folder{ "tarvo-bench-kxv" };
	std::string dir = folder.path, self;
	std::string kx_path, lua_path;
	bool ok = false;

	ValidateFiles() {
		self = self_path();
		kx_path = dir + "/script.kx";
		lua_path = dir + "/script.lua";
		std::string kx = "extends Node\n# A generated script of many units.\n\n", lua;
		int lines = 3;
		for (int i = 0; lines < VALIDATE_LINES; i++) {
			script_unit(i, kx, lua);
			lines += 36;
		}
		if (self.empty() || !write_file(kx_path, kx) || !write_file(lua_path, lua))
			return;
		ok = run_process({ self, "--validate", kx_path }) == 0 && run_process({ "luac5.4", "-p", lua_path }) == 0;
	}
};

const ValidateFiles &validate_files() {
	static ValidateFiles f;
	return f;
}

void BM_ValidateProcess_KX(benchmark::State &state) {
	const ValidateFiles &f = validate_files();
	if (!f.ok) {
		state.SkipWithError("the files could not be made or did not validate");
		return;
	}
	for (auto _ : state) {
		if (run_process({ f.self, "--validate", f.kx_path }) != 0) {
			state.SkipWithError("validate failed");
			return;
		}
	}
}

void BM_ValidateProcess_Luac(benchmark::State &state) {
	const ValidateFiles &f = validate_files();
	if (!f.ok) {
		state.SkipWithError("the files could not be made or did not validate");
		return;
	}
	for (auto _ : state) {
		if (run_process({ "luac5.4", "-p", f.lua_path }) != 0) {
			state.SkipWithError("luac5.4 -p failed");
			return;
		}
	}
}

int register_all() {
	benchmark::RegisterBenchmark("BM_RoundTrip_KX", BM_RoundTrip_KX)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
	benchmark::RegisterBenchmark("BM_RoundTrip_KXLoop", BM_RoundTrip_KXLoop)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
	benchmark::RegisterBenchmark("BM_RoundTrip_Python/update", BM_RoundTrip_Python, "update")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
	benchmark::RegisterBenchmark("BM_RoundTrip_Python/copy_new", BM_RoundTrip_Python, "copy_new")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
	benchmark::RegisterBenchmark("BM_ValidateProcess_KX", BM_ValidateProcess_KX)->Unit(benchmark::kMillisecond)->UseRealTime();
	benchmark::RegisterBenchmark("BM_ValidateProcess_Luac", BM_ValidateProcess_Luac)->Unit(benchmark::kMillisecond)->UseRealTime();
	return 0;
}

/* The validating process: the file read and decoded, then validated with
 * the functions listed, as the editor asks; exit code 0 when it is valid. */
int validate_file(const char *p_path) {
	std::vector<char> bytes;
	if (!read_file(p_path, bytes))
		return 2;
	String source;
	if (source.parse_utf8(bytes.data(), (int)bytes.size()))
		return 1;
	KXScriptLanguage language;
	int line = 0, column = 0;
	String error;
	List<String> functions;
	if (!language.validate(source, line, column, error, String::utf8(p_path), &functions)) {
		fprintf(stderr, "%d:%d: %s\n", line, column, error.utf8().get_data());
		return 1;
	}
	return functions.size() ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
	OS_Bench os;
	core_setup(&os);
	int result = 0;
	if (argc == 3 && !strcmp(argv[1], "--validate")) {
		result = validate_file(argv[2]);
	} else {
		register_all();
		benchmark::Initialize(&argc, argv);
		if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
			result = 1;
		} else {
			benchmark::RunSpecifiedBenchmarks();
			benchmark::Shutdown();
		}
		delete round_trip_state;
	}
	core_teardown(&os);
	return result;
}
