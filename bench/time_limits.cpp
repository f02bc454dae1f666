// The speed limits that the tests once held with a clock, kept here as goals
// beside the deterministic checks that replaced them (counted steps, pool
// requests and recorded delays): freeing a run of ObjectDB entries in
// creation order against making them, clearing a long undo history against
// recording it, and a script's delay that wraps in 32 bits. Each benchmark
// reports its ratio or its time as a counter; bench/README.md holds the goals.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "core/bind/core_bind.h"
#include "core/object.h"
#include "core/undo_redo.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point p_start) {
	return std::chrono::duration<double, std::milli>(Clock::now() - p_start).count();
}

// 2^16 objects with consecutive ids, freed in the order they were made.
// Goal: freeing takes under ten times the making, plus 50 ms.
void TimeLimit_ObjectDB_FreeInCreationOrder(benchmark::State &state) {
	const int n = 1 << 16;
	std::vector<Object *> made(n);
	double make_ms = 0, free_ms = 0;
	for (auto _ : state) {
		Clock::time_point start = Clock::now();
		for (int i = 0; i < n; i++)
			made[i] = memnew(Object);
		make_ms += ms_since(start);
		start = Clock::now();
		for (int i = 0; i < n; i++)
			memdelete(made[i]);
		double freed = ms_since(start);
		free_ms += freed;
		state.SetIterationTime(freed / 1000);
	}
	double rounds = (double)state.iterations();
	state.counters["make_ms"] = make_ms / rounds;
	state.counters["free_ms"] = free_ms / rounds;
	state.counters["free_over_make"] = free_ms / make_ms;
}

// 20000 actions of one do and one undo method each, then clear_history.
// Goal: clearing takes under ten times the recording, plus 50 ms.
void TimeLimit_UndoRedo_ClearHistory(benchmark::State &state) {
	const int n = 20000;
	Object *target = memnew(Object);
	UndoRedo *ur = memnew(UndoRedo);
	double record_ms = 0, clear_ms = 0;
	for (auto _ : state) {
		Clock::time_point start = Clock::now();
		for (int i = 0; i < n; i++) {
			ur->create_action("step");
			ur->add_do_method(target, "set_meta", "value", i);
			ur->add_undo_method(target, "set_meta", "value", i - 1);
			ur->commit_action();
		}
		record_ms += ms_since(start);
		start = Clock::now();
		ur->clear_history();
		double cleared = ms_since(start);
		clear_ms += cleared;
		state.SetIterationTime(cleared / 1000);
	}
	memdelete(ur);
	memdelete(target);
	double rounds = (double)state.iterations();
	state.counters["record_ms"] = record_ms / rounds;
	state.counters["clear_ms"] = clear_ms / rounds;
	state.counters["clear_over_record"] = clear_ms / record_ms;
}

// delay_msec(4294968) wraps to 704 us, then delay_usec(1000).
// Goal: the two calls take under one second.
void TimeLimit_ScriptOS_DelayThatWraps(benchmark::State &state) {
	_OS *os = _OS::get_singleton();
	for (auto _ : state) {
		os->delay_msec(4294968);
		os->delay_usec(1000);
	}
}

} // namespace

BENCHMARK(TimeLimit_ObjectDB_FreeInCreationOrder)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(TimeLimit_UndoRedo_ClearHistory)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(TimeLimit_ScriptOS_DelayThatWraps)->Unit(benchmark::kMillisecond);
