// SortArray beside std::sort: 10^6 ints and 10^5 texts (the engine's String,
// and std::string), random order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/sort.h"
#include "core/ustring.h"

namespace {

// The fixed seed gives both int rows the same sequence. The cast keeps all 32 bits of the draw, so
// about half the values come out negative.
std::vector<int> random_ints(int p_n) {
	std::mt19937 rng(42);
	std::vector<int> v(p_n);
	for (int &x : v)
		x = (int)rng();
	return v;
}

// Text keys of varied length with shared prefixes, as names and paths have.
std::vector<std::string> random_strings(int p_n) {
	std::mt19937 rng(43);
	static const char *prefixes[] = { "res://scenes/", "res://textures/", "node_", "", "user://save_" };
	std::vector<std::string> v(p_n);
	for (std::string &s : v) {
		s = prefixes[rng() % 5];
		// Adds 4 to 23 letters after the prefix, so the key is non-empty even where the prefix is
		// "".
		int len = 4 + (int)(rng() % 20);
		for (int i = 0; i < len; i++)
			s += (char)('a' + rng() % 26);
	}
	return v;
}

// Converts the texts of random_strings instead of drawing new ones, so the String rows sort the
// same keys as the std::string rows.
std::vector<String> random_engine_strings(int p_n) {
	std::vector<std::string> texts = random_strings(p_n);
	std::vector<String> v;
	v.reserve(p_n);
	for (const std::string &t : texts)
		v.push_back(String(t.c_str()));
	return v;
}

template <class T>
void engine_sort(std::vector<T> &r_v) {
	SortArray<T> sorter;
	sorter.sort(r_v.data(), (int)r_v.size());
}

template <class T>
void std_sort(std::vector<T> &r_v) {
	std::sort(r_v.begin(), r_v.end());
}

/* Sorts a fresh copy of the same input each iteration (the copy is not timed). */
template <class T, std::vector<T> (*MAKE)(int), void (*SORT)(std::vector<T> &)>
void sort_copies(benchmark::State &state) {
	const std::vector<T> input = MAKE((int)state.range(0));
	std::vector<T> v;
	for (auto _ : state) {
		state.PauseTiming();
		// SORT leaves v in order, so without this copy later iterations would sort sorted data.
		// After the first pass the assignment can reuse v's storage.
		v = input;
		state.ResumeTiming();
		SORT(v);
		benchmark::DoNotOptimize(v.data());
	}
	// Items are elements, not sorts: one iteration at an argument of 1000000 counts 1,000,000.
	state.SetItemsProcessed(state.iterations() * input.size());
}

void Sort_Ints_Engine(benchmark::State &state) {
	sort_copies<int, random_ints, engine_sort<int>>(state);
}
void Sort_Ints_Std(benchmark::State &state) {
	sort_copies<int, random_ints, std_sort<int>>(state);
}
// Runs SortArray on std::string, the type the std::sort row also uses, so the two differ in the
// algorithm and not in the cost of comparing.
void Sort_Strings_Engine(benchmark::State &state) {
	sort_copies<std::string, random_strings, engine_sort<std::string>>(state);
}
void Sort_Strings_Std(benchmark::State &state) {
	sort_copies<std::string, random_strings, std_sort<std::string>>(state);
}
void Sort_EngineStrings_Engine(benchmark::State &state) {
	sort_copies<String, random_engine_strings, engine_sort<String>>(state);
}
void Sort_EngineStrings_Std(benchmark::State &state) {
	sort_copies<String, random_engine_strings, std_sort<String>>(state);
}

} // namespace

// The argument reaches MAKE through state.range(0) as the element count.
BENCHMARK(Sort_Ints_Engine)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(Sort_Ints_Std)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(Sort_Strings_Engine)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(Sort_Strings_Std)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(Sort_EngineStrings_Engine)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(Sort_EngineStrings_Std)->Arg(100000)->Unit(benchmark::kMillisecond);
