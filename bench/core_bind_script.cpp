// Script threads, locks, marshalls and undo/redo beside their plain peers:
// - raw_to_base64 and base64_to_raw of 1 MiB beside Python's base64 module
//   (a python3 process that times its own work and prints the seconds per
//   call, so its start-up is not counted);
// - an uncontended _Mutex lock and unlock beside std::mutex (and, for scale,
//   std::recursive_mutex, since _Mutex is recursive);
// - _Thread start and wait_to_finish of an empty method beside std::thread
//   start and join of an empty lambda;
// - 10,000 UndoRedo property actions committed, undone and redone beside a
//   history of std::function do and undo steps making the same sets.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/bind/core_bind.h"
#include "core/method_bind.h"
#include "core/undo_redo.h"

namespace {

// Measures script-facing engine calls and their plain peers on matching work. The base64 rows use
// the same RAW_SIZE bytes on both sides, the engine's through timed and Python's through
// python_timed, which runs a process per pass. The mutex and thread rows rely on the benchmark
// library's own clock, while the others hand measured seconds to SetIterationTime and so must be
// registered with UseManualTime. The history rows drive one Settable through ACTION_COUNT steps,
// and the two property rows check the value it ends on.
const int RAW_SIZE = 1 << 20;
const int PYTHON_CALLS = 20; // calls the Python side times per run
// A property row makes three sets per action, for do, undo and redo: 30,000 in a pass.
const int ACTION_COUNT = 10000;

// The pattern starts 3, 10, 17 and wraps at 256, so index 37 gives 262 & 255 = 6. python_seconds
// builds its bytes from the same formula, and the two must change together.
DVector<uint8_t> raw_bytes() {
	DVector<uint8_t> raw;
	raw.resize(RAW_SIZE);
	DVector<uint8_t>::Write w = raw.write();
	for (int i = 0; i < RAW_SIZE; i++)
		w[i] = (uint8_t)((i * 7 + 3) & 0xFF);
	return raw;
}

// Only p_work lies between the two clock readings, so setup belongs outside the callable.
// duration<double> counts in seconds, the unit SetIterationTime takes.
template <class F>
void timed(benchmark::State &state, F p_work) {
	for (auto _ : state) {
		auto start = std::chrono::steady_clock::now();
		p_work();
		state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
	}
}

/* Runs python3 on the same bytes; it prints the mean seconds of one call. */
double python_seconds(const char *p_work) {
	// The script stands in single quotes for the shell, so its Python text may use double quotes
	// only. p_work follows unquoted and arrives as sys.argv[1]; it must be one plain word, and
	// anything but "encode" decodes.
	std::string command = std::string("python3 -c '\n"
	                                  "import base64, sys, time\n"
	                                  "raw = bytes(((i * 7 + 3) & 255) for i in range(") +
	        std::to_string(RAW_SIZE) + "))\n" + "text = base64.b64encode(raw)\n" + "n = " + std::to_string(PYTHON_CALLS) + "\n" +
	        "work = sys.argv[1]\n"
	        "start = time.perf_counter()\n"
	        "for _ in range(n):\n"
	        "    out = base64.b64encode(raw) if work == \"encode\" else base64.b64decode(text)\n"
	        "print((time.perf_counter() - start) / n)\n"
	        "' " +
	        p_work;
	FILE *p = popen(command.c_str(), "r");
	double seconds = -1;
	if (p) {
		// popen succeeds once the shell starts, even if python3 is missing. The output is then
		// empty, no number is read, and the result stays negative.
		if (fscanf(p, "%lf", &seconds) != 1)
			seconds = -1;
		pclose(p);
	}
	return seconds;
}

void python_timed(benchmark::State &state, const char *p_work) {
	for (auto _ : state) {
		double seconds = python_seconds(p_work);
		if (seconds < 0) {
			// SkipWithError only marks the run as failed, so the function has to leave the loop
			// itself.
			state.SkipWithError("python3 did not run");
			return;
		}
		state.SetIterationTime(seconds);
	}
}

void BM_Marshalls_RawToBase64(benchmark::State &state) {
	DVector<uint8_t> raw = raw_bytes();
	_Marshalls *m = _Marshalls::get_singleton();
	int64_t length = 0;
	timed(state, [&]() { length += m->raw_to_base64(raw).length(); });
	benchmark::DoNotOptimize(length);
	state.SetBytesProcessed(state.iterations() * RAW_SIZE);
}

void BM_Python_B64Encode(benchmark::State &state) {
	python_timed(state, "encode");
	// A pass counts as one buffer although Python makes PYTHON_CALLS calls in it, because the time
	// reported is the mean of a single call.
	state.SetBytesProcessed(state.iterations() * RAW_SIZE);
}

void BM_Marshalls_Base64ToRaw(benchmark::State &state) {
	_Marshalls *m = _Marshalls::get_singleton();
	// Encoded once, before timing starts, so the loop measures decoding alone.
	String text = m->raw_to_base64(raw_bytes());
	int64_t length = 0;
	timed(state, [&]() { length += m->base64_to_raw(text).size(); });
	// Checked on the total, outside the timed call: 50 passes must add up to 50 * 1,048,576 =
	// 52,428,800 bytes.
	if (length != (int64_t)state.iterations() * RAW_SIZE)
		state.SkipWithError("base64_to_raw gave the wrong size");
	state.SetBytesProcessed(state.iterations() * RAW_SIZE);
}

void BM_Python_B64Decode(benchmark::State &state) {
	python_timed(state, "decode");
	state.SetBytesProcessed(state.iterations() * RAW_SIZE);
}

void BM_Mutex_LockUnlock(benchmark::State &state) {
	Ref<_Mutex> mutex = memnew(_Mutex);
	// Taking the pointer once keeps access through the Ref out of the loop; the Ref still owns the
	// mutex.
	_Mutex *m = mutex.ptr();
	for (auto _ : state) {
		m->lock();
		m->unlock();
		// Makes the compiler treat memory as observed here, so it cannot carry state in registers
		// from one pass to the next.
		benchmark::ClobberMemory();
	}
}

void BM_StdMutex_LockUnlock(benchmark::State &state) {
	std::mutex m;
	for (auto _ : state) {
		m.lock();
		m.unlock();
		benchmark::ClobberMemory();
	}
}

void BM_StdRecursiveMutex_LockUnlock(benchmark::State &state) {
	std::recursive_mutex m;
	for (auto _ : state) {
		m.lock();
		m.unlock();
		benchmark::ClobberMemory();
	}
}

/* The empty method a script thread runs, with its one argument. */
class EmptyTarget : public Reference {
	OBJ_TYPE(EmptyTarget, Reference);

public:
	void empty(const Variant &) {}
	// Binding makes the method reachable by name; the string must match the one
	// BM_Thread_StartWait passes to start.
	static void _bind_methods() { ObjectTypeDB::bind_method("empty", &EmptyTarget::empty); }
};

void BM_Thread_StartWait(benchmark::State &state) {
	Ref<EmptyTarget> target = memnew(EmptyTarget);
	StringName method = "empty";
	for (auto _ : state) {
		// A new object per pass, so creating and releasing the _Thread is timed along with start
		// and wait.
		Ref<_Thread> thread = memnew(_Thread);
		if (thread->start(target.ptr(), method) != OK) {
			state.SkipWithError("_Thread::start failed");
			return;
		}
		benchmark::DoNotOptimize(thread->wait_to_finish());
	}
}

void BM_StdThread_StartJoin(benchmark::State &state) {
	for (auto _ : state) {
		std::thread thread([]() {});
		// Required in every pass: destroying a std::thread that is still joinable terminates the
		// program.
		thread.join();
	}
}

/* An object with one integer property, set by the histories. */
class Settable : public Object {
	OBJ_TYPE(Settable, Object);

public:
	int value = 0;
	void set_value(int p_value) { value = p_value; }
	int get_value() const { return value; }

	static void _bind_methods() {
		ObjectTypeDB::bind_method("set_value", &Settable::set_value);
		ObjectTypeDB::bind_method("get_value", &Settable::get_value);
		// The setter and getter are given by name, so they must match the two methods bound just
		// above.
		ObjectTypeDB::add_property("Settable", PropertyInfo(Variant::INT, "value"), "set_value", "get_value");
	}
};

void BM_UndoRedo_Properties(benchmark::State &state) {
	Settable *target = memnew(Settable);
	String property = "value", name = "set";
	for (auto _ : state) {
		UndoRedo *ur = memnew(UndoRedo);
		target->value = 0;
		auto start = std::chrono::steady_clock::now();
		for (int i = 0; i < ACTION_COUNT; i++) {
			ur->create_action(name);
			// Action i moves the value from i to i + 1: the first goes from 0 to 1, the last from
			// 9999 to 10000. Undoing all of them returns to 0, and redoing ends on ACTION_COUNT.
			ur->add_do_property(target, property, i + 1);
			ur->add_undo_property(target, property, i);
			ur->commit_action();
		}
		for (int i = 0; i < ACTION_COUNT; i++)
			ur->undo();
		for (int i = 0; i < ACTION_COUNT; i++)
			ur->redo();
		state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
		// Freeing the history has its own row.
		memdelete(ur);
		if (target->value != ACTION_COUNT) {
			state.SkipWithError("UndoRedo did not end on the last value");
			// Leaves by break, not return, so that target is still freed below; it is a plain
			// Object with no Ref to release it.
			break;
		}
	}
	memdelete(target);
}

// Clearing a history of ACTION_COUNT property actions, against freeing the
// function history of the same steps. Only the clear is timed.
void BM_UndoRedo_ClearHistory(benchmark::State &state) {
	Settable *target = memnew(Settable);
	String property = "value", name = "set";
	// One history serves all passes; clear_history empties it before the next pass fills it again.
	UndoRedo *ur = memnew(UndoRedo);
	for (auto _ : state) {
		for (int i = 0; i < ACTION_COUNT; i++) {
			ur->create_action(name);
			ur->add_do_property(target, property, i + 1);
			ur->add_undo_property(target, property, i);
			ur->commit_action();
		}
		auto start = std::chrono::steady_clock::now();
		ur->clear_history();
		state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
	}
	memdelete(ur);
	memdelete(target);
}

void BM_FunctionHistory_Clear(benchmark::State &state) {
	Settable *target = memnew(Settable);
	for (auto _ : state) {
		std::vector<std::function<void()>> do_steps, undo_steps;
		for (int i = 0; i < ACTION_COUNT; i++) {
			do_steps.push_back([target, i]() { target->set_value(i + 1); });
			undo_steps.push_back([target, i]() { target->set_value(i); });
			// Runs the step as soon as it is stored, as committing an action does.
			do_steps.back()();
		}
		auto start = std::chrono::steady_clock::now();
		// The temporary takes over the elements and their buffer and dies at the end of the
		// statement, so both are freed within the timed span. clear() would keep the buffer.
		std::vector<std::function<void()>>().swap(do_steps);
		std::vector<std::function<void()>>().swap(undo_steps);
		state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
	}
	memdelete(target);
}

void BM_FunctionHistory_Properties(benchmark::State &state) {
	Settable *target = memnew(Settable);
	for (auto _ : state) {
		// Declared outside the timed span, so the vectors are freed after the time is recorded,
		// though their growth is counted.
		std::vector<std::function<void()>> do_steps, undo_steps;
		target->value = 0;
		auto start = std::chrono::steady_clock::now();
		for (int i = 0; i < ACTION_COUNT; i++) {
			do_steps.push_back([target, i]() { target->set_value(i + 1); });
			undo_steps.push_back([target, i]() { target->set_value(i); });
			do_steps.back()();
		}
		// Undo steps must run from last to first, so that the final one sets the value back to 0.
		for (int i = ACTION_COUNT - 1; i >= 0; i--)
			undo_steps[i]();
		for (int i = 0; i < ACTION_COUNT; i++)
			do_steps[i]();
		benchmark::ClobberMemory();
		state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
		if (target->value != ACTION_COUNT) {
			state.SkipWithError("the function history did not end on the last value");
			break;
		}
	}
	memdelete(target);
}

} // namespace

BENCHMARK(BM_Marshalls_RawToBase64)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(50);
BENCHMARK(BM_Python_B64Encode)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);
BENCHMARK(BM_Marshalls_Base64ToRaw)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(50);
BENCHMARK(BM_Python_B64Decode)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);
// No UseManualTime here: these loops never call SetIterationTime.
BENCHMARK(BM_Mutex_LockUnlock)->Iterations(20000000);
BENCHMARK(BM_StdMutex_LockUnlock)->Iterations(20000000);
BENCHMARK(BM_StdRecursiveMutex_LockUnlock)->Iterations(20000000);
BENCHMARK(BM_Thread_StartWait)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_StdThread_StartJoin)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_UndoRedo_Properties)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FunctionHistory_Properties)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_UndoRedo_ClearHistory)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(10);
BENCHMARK(BM_FunctionHistory_Clear)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(10);
