// The script-facing file and date calls beside CPython doing the same work:
// - store_32 then get_32 of 10^6 values (struct on a file object);
// - get_line over a 10 MB text file (iterating the file);
// - get_csv_line over 100,000 rows (the csv module);
// - 10^5 get_datetime_from_unix_time (time.gmtime).
// The engine side calls the bound methods by name with prepared names, as a
// script's calls arrive; the Python side is a python3 process that times its
// own work and prints the seconds, so its start-up is not counted. Both are
// timed by hand and reported as manual time.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/bind/core_bind.h"
#include "core/string_db.h"
#include "tests/support/temp_folder.h"

namespace {

const int VALUE_COUNT = 1000000;
const size_t TEXT_SIZE = 10 * 1000 * 1000;
const int CSV_ROWS = 100000;
const int DATE_COUNT = 100000;

std::string folder;

const std::string &bench_folder() {
	if (!folder.empty())
		return folder;
	static const TempFolder temp("tarvo-bench-bind");
	folder = temp.path;

	// Lines of 0 to 120 characters, 10 MB of them.
	FILE *f = fopen((folder + "/text").c_str(), "wb");
	std::string line;
	for (size_t written = 0, n = 0; written < TEXT_SIZE; n++) {
		line.assign((n * 7919) % 121, (char)('a' + n % 26));
		line += '\n';
		fwrite(line.data(), 1, line.size(), f);
		written += line.size();
	}
	fclose(f);

	// Rows of five fields, two of them quoted, one with a doubled quote.
	f = fopen((folder + "/rows.csv").c_str(), "wb");
	for (int i = 0; i < CSV_ROWS; i++)
		fprintf(f, "%d,\"name %d, the %dth\",%d.25,plain text %d,\"say \"\"%d\"\"\"\n", i, i, i % 97, i % 1000, i, i % 13);
	fclose(f);

	const char *peer = R"(
import csv, struct, sys, time
work, path = sys.argv[1], sys.argv[2]
if work == "values":
    n = int(sys.argv[3])
    start = time.perf_counter()
    with open(path, "wb") as f:
        for i in range(n):
            f.write(struct.pack("<I", i))
    total = 0
    with open(path, "rb") as f:
        for i in range(n):
            total += struct.unpack("<I", f.read(4))[0]
    elapsed = time.perf_counter() - start
elif work == "lines":
    start = time.perf_counter()
    count = 0
    with open(path, encoding="utf-8") as f:
        for line in f:
            count += 1
    elapsed = time.perf_counter() - start
elif work == "csv":
    start = time.perf_counter()
    count = 0
    with open(path, newline="", encoding="utf-8") as f:
        for row in csv.reader(f):
            count += len(row)
    elapsed = time.perf_counter() - start
else:
    n = int(sys.argv[3])
    start = time.perf_counter()
    for t in range(0, n * 20000, 20000):
        d = time.gmtime(t)
    elapsed = time.perf_counter() - start
print(elapsed)
)";
	f = fopen((folder + "/peer.py").c_str(), "wb");
	fputs(peer, f);
	fclose(f);
	return folder;
}

String path_of(const char *p_name) {
	return String::utf8((bench_folder() + "/" + p_name).c_str());
}

/* Runs the Python side once and returns the seconds it timed. */
double python_seconds(const std::string &p_work, const char *p_file, int p_count = 0) {
	std::string command = "python3 " + bench_folder() + "/peer.py " + p_work + " " + bench_folder() + "/" + p_file + " " + std::to_string(p_count);
	FILE *p = popen(command.c_str(), "r");
	double seconds = -1;
	if (p) {
		if (fscanf(p, "%lf", &seconds) != 1)
			seconds = -1;
		pclose(p);
	}
	return seconds;
}

/* A call by name as a script makes it: the name made once, the arguments by pointer. */
struct Caller {
	Object *object;
	Variant::CallError err;

	Variant operator()(const StringName &p_method) { return object->call(p_method, nullptr, 0, err); }
	Variant operator()(const StringName &p_method, const Variant &p_arg) {
		const Variant *args[1] = { &p_arg };
		return object->call(p_method, args, 1, err);
	}
	Variant operator()(const StringName &p_method, const Variant &p_a, const Variant &p_b) {
		const Variant *args[2] = { &p_a, &p_b };
		return object->call(p_method, args, 2, err);
	}
};

template <class F>
void timed(benchmark::State &state, F p_work) {
	for (auto _ : state) {
		auto start = std::chrono::steady_clock::now();
		p_work();
		state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
	}
}

void python_timed(benchmark::State &state, const std::string &p_work, const char *p_file, int p_count) {
	bench_folder();
	for (auto _ : state) {
		double seconds = python_seconds(p_work, p_file, p_count);
		if (seconds < 0) {
			state.SkipWithError("python3 did not run");
			return;
		}
		state.SetIterationTime(seconds);
	}
}

void BM_File_Store32Get32(benchmark::State &state) {
	String path = path_of("values");
	StringName open = "open", close = "close", store_32 = "store_32", get_32 = "get_32";
	Ref<_File> file(memnew(_File));
	Caller call{ file.ptr(), {} };
	int64_t total = 0;
	timed(state, [&]() {
		call(open, path, (int)_File::WRITE);
		for (int i = 0; i < VALUE_COUNT; i++)
			call(store_32, i);
		call(close);
		call(open, path, (int)_File::READ);
		for (int i = 0; i < VALUE_COUNT; i++)
			total += (int)call(get_32);
		call(close);
	});
	benchmark::DoNotOptimize(total);
}

void BM_Python_Store32Get32(benchmark::State &state) {
	python_timed(state, "values", "py_values", VALUE_COUNT);
}

void BM_File_GetLine(benchmark::State &state) {
	String path = path_of("text");
	StringName open = "open", close = "close", get_line = "get_line", eof_reached = "eof_reached";
	Ref<_File> file(memnew(_File));
	Caller call{ file.ptr(), {} };
	int64_t lines = 0;
	timed(state, [&]() {
		call(open, path, (int)_File::READ);
		while (!(bool)call(eof_reached)) {
			call(get_line);
			lines++;
		}
		call(close);
	});
	benchmark::DoNotOptimize(lines);
}

void BM_Python_GetLine(benchmark::State &state) {
	python_timed(state, "lines", "text", 0);
}

void BM_File_GetCsvLine(benchmark::State &state) {
	String path = path_of("rows.csv");
	StringName open = "open", close = "close", get_csv_line = "get_csv_line", eof_reached = "eof_reached";
	Ref<_File> file(memnew(_File));
	Caller call{ file.ptr(), {} };
	int64_t fields = 0;
	timed(state, [&]() {
		call(open, path, (int)_File::READ);
		for (int i = 0; i < CSV_ROWS; i++) {
			StringArray row = call(get_csv_line);
			fields += row.size();
		}
		call(close);
	});
	benchmark::DoNotOptimize(fields);
}

void BM_Python_GetCsvLine(benchmark::State &state) {
	python_timed(state, "csv", "rows.csv", 0);
}

void BM_OS_DatetimeFromUnixTime(benchmark::State &state) {
	StringName convert = "get_datetime_from_unix_time";
	Caller call{ _OS::get_singleton(), {} };
	int64_t years = 0;
	timed(state, [&]() {
		for (int i = 0; i < DATE_COUNT; i++) {
			Dictionary d = call(convert, i * 20000);
			years += d.size();
		}
	});
	benchmark::DoNotOptimize(years);
}

void BM_Python_DatetimeFromUnixTime(benchmark::State &state) {
	python_timed(state, "dates", "text", DATE_COUNT);
}

} // namespace

BENCHMARK(BM_File_Store32Get32)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Python_Store32Get32)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_File_GetLine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Python_GetLine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_File_GetCsvLine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Python_GetCsvLine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OS_DatetimeFromUnixTime)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Python_DatetimeFromUnixTime)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
