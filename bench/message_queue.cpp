// The deferred-work queue beside a std::mutex-guarded std::vector of
// std::function<void()>: batches of calls with 0, 2 and 5 values pushed and
// then flushed, from one producer thread and from four. The peer's closures
// carry the same values and call the member directly; the engine's calls go
// by instance id and method name. Times are per message, push and run.
// And the flood: more call_deferred in one frame than the queue holds, the
// calls past its room dropped (no peer: the bound is the run that fits); and
// as many of the engine's own updates, which go on past the block.
#include <benchmark/benchmark.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/message_queue.h"
#include "core/object.h"
#include "core/print_string.h"
#include "tests/support/report_capture.h"

namespace {

class QueueTarget : public Object {
	OBJ_TYPE(QueueTarget, Object);

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method("take0", &QueueTarget::take0);
		ObjectTypeDB::bind_method("take2", &QueueTarget::take2);
		ObjectTypeDB::bind_method("take5", &QueueTarget::take5);
	}

public:
	std::atomic<int64_t> sum{ 0 };
	void take0() { sum.fetch_add(1, std::memory_order_relaxed); }
	void take2(int p_a, const Variant &p_b) { sum.fetch_add(p_a + int(p_b), std::memory_order_relaxed); }
	void take5(int p_a, int p_b, int p_c, const Variant &p_d, const Variant &p_e) { sum.fetch_add(p_a + p_b + p_c + int(p_d) + int(p_e), std::memory_order_relaxed); }
};

constexpr int BATCH = 4096;

/* Producers that wait for a round, each push their share of a batch, and
 * report back; the benchmark thread flushes once all are done. */
class Producers {
	std::vector<std::thread> threads;
	std::atomic<int> round{ 0 };
	std::atomic<int> done{ 0 };
	std::atomic<bool> quit{ false };
	std::function<void(int)> work;

public:
	void run_round() {
		done.store(0);
		round.fetch_add(1);
		while (done.load() < int(threads.size()))
			std::this_thread::yield();
	}

	Producers(int p_count, std::function<void(int)> p_work)
	    : work(p_work) {
		for (int i = 0; i < p_count; i++) {
			threads.emplace_back([this, i]() {
				int seen = 0;
				while (true) {
					while (round.load() == seen && !quit.load())
						std::this_thread::yield();
					if (quit.load())
						return;
					seen = round.load();
					work(i);
					done.fetch_add(1);
				}
			});
		}
	}
	~Producers() {
		quit.store(true);
		for (std::thread &t : threads)
			t.join();
	}
};

/* The engine's queue: calls by instance id and method name. */
class EngineQueue {
	MessageQueue *own = nullptr;
	MessageQueue *mq;
	QueueTarget *target;
	const StringName take0 = "take0", take2 = "take2", take5 = "take5";

public:
	void push(int p_args, int p_count) {
		const Variant a = 1, b = 2, c = 3, d = 4, e = 5;
		for (int i = 0; i < p_count; i++) {
			switch (p_args) {
				case 0: mq->push_call(target, take0); break;
				case 2: mq->push_call(target, take2, a, b); break;
				default: mq->push_call(target, take5, a, b, c, d, e); break;
			}
		}
	}
	void flush() { mq->flush(); }

	EngineQueue() {
		if (!MessageQueue::get_singleton())
			own = new MessageQueue;
		mq = MessageQueue::get_singleton();
		target = memnew(QueueTarget);
	}
	~EngineQueue() {
		benchmark::DoNotOptimize(target->sum.load());
		memdelete(target);
		delete own;
	}
};

struct PlainTarget {
	std::atomic<int64_t> sum{ 0 };
	void take0() { sum.fetch_add(1, std::memory_order_relaxed); }
	void take2(int p_a, const Variant &p_b) { sum.fetch_add(p_a + int(p_b), std::memory_order_relaxed); }
	void take5(int p_a, int p_b, int p_c, const Variant &p_d, const Variant &p_e) { sum.fetch_add(p_a + p_b + p_c + int(p_d) + int(p_e), std::memory_order_relaxed); }
};

/* The peer: closures carrying the same values, behind one std::mutex. */
class PlainQueue {
	std::mutex mutex;
	std::vector<std::function<void()>> calls;
	PlainTarget target;

	void _push(std::function<void()> p_call) {
		std::lock_guard<std::mutex> guard(mutex);
		calls.push_back(std::move(p_call));
	}

public:
	void push(int p_args, int p_count) {
		const Variant a = 1, b = 2, c = 3, d = 4, e = 5;
		PlainTarget *t = &target;
		for (int i = 0; i < p_count; i++) {
			switch (p_args) {
				case 0: _push([t]() { t->take0(); }); break;
				case 2: _push([t, a, b]() { t->take2(a, b); }); break;
				default: _push([t, a, b, c, d, e]() { t->take5(a, b, c, d, e); }); break;
			}
		}
	}
	void flush() {
		std::vector<std::function<void()>> run;
		{
			std::lock_guard<std::mutex> guard(mutex);
			run.swap(calls);
		}
		for (std::function<void()> &call : run)
			call();
		std::lock_guard<std::mutex> guard(mutex);
		if (calls.capacity() < run.capacity()) {
			run.clear();
			calls.swap(run); // keeps the grown block for the next round
		}
	}
	~PlainQueue() { benchmark::DoNotOptimize(target.sum.load()); }
};

/* One batch a round, pushed by the benchmark thread itself or shared out
 * among the producers, then flushed on the benchmark thread. */
template <class QUEUE>
void push_and_flush(benchmark::State &state) {
	const int args = int(state.range(0)), producers = int(state.range(1));
	QUEUE queue;
	if (producers == 1) {
		for (auto _ : state) {
			queue.push(args, BATCH);
			queue.flush();
		}
	} else {
		Producers pool(producers, [&](int) { queue.push(args, BATCH / producers); });
		for (auto _ : state) {
			pool.run_round();
			queue.flush();
		}
	}
	state.SetItemsProcessed(state.iterations() * BATCH);
}

void Queue_Engine(benchmark::State &state) {
	push_and_flush<EngineQueue>(state);
}
void Queue_StdMutexVector(benchmark::State &state) {
	push_and_flush<PlainQueue>(state);
}

void queue_args(benchmark::internal::Benchmark *b) {
	for (int producers : { 1, 4 })
		for (int args : { 0, 2, 5 })
			b->Args({ args, producers });
	b->UseRealTime();
}

/* p_count call_deferred on one object without arguments, then the flush:
 * 65,535 such calls fill the queue of 1 MB, the rest are dropped. Times are
 * per call made, pushed and run or dropped; the reports of the first
 * refusal and of the flush go to a capture. */
void Queue_DeferredFlood(benchmark::State &state) {
	const int count = int(state.range(0));
	EngineQueue queue; // the queue of the default size
	QueueTarget *target = memnew(QueueTarget);
	const StringName take0 = "take0";
	const bool saved_print = _print_line_enabled;
	_print_line_enabled = false; // the failure line and the statistics
	ReportCapture quiet;
	for (auto _ : state) {
		for (int i = 0; i < count; i++)
			target->call_deferred(take0);
		queue.flush();
		quiet.clear();
	}
	_print_line_enabled = saved_print;
	benchmark::DoNotOptimize(target->sum.load());
	memdelete(target);
	state.SetItemsProcessed(state.iterations() * count);
}

/* p_count of the engine's own updates (calls without arguments) on one
 * object, then the flush: past the 65,535 that fill the block of 1 MB they
 * go on in pages instead of being dropped. Times are per update, pushed and
 * run. */
void Queue_Updates(benchmark::State &state) {
	const int count = int(state.range(0));
	EngineQueue queue; // the queue of the default size
	QueueTarget *target = memnew(QueueTarget);
	const StringName take0 = "take0";
	MessageQueue *mq = MessageQueue::get_singleton();
	for (auto _ : state) {
		for (int i = 0; i < count; i++)
			mq->push_update_call(target, take0);
		queue.flush();
	}
	benchmark::DoNotOptimize(target->sum.load());
	memdelete(target);
	state.SetItemsProcessed(state.iterations() * count);
}

} // namespace

BENCHMARK(Queue_Updates)->Arg(65535)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Queue_DeferredFlood)->Arg(65535)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Queue_Engine)->Apply(queue_args);
BENCHMARK(Queue_StdMutexVector)->Apply(queue_args);
