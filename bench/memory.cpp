// memnew/memdelete beside new/delete and the raw malloc pair. The static pool
// hands each request to the system allocator without a lock of its own; what
// it adds is its checks and the virtual call, and memnew/memdelete add the
// object hooks. The recursive mutex row is what a lock per request would cost.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "core/os/memory.h"
#include "core/os/mutex.h"

namespace {

struct Record {
	int a = 1;
	double b = 2;
	void *c = nullptr;
};

void Memnew_Memdelete_Engine(benchmark::State &state) {
	for (auto _ : state) {
		Record *r = memnew(Record);
		benchmark::DoNotOptimize(r);
		memdelete(r);
	}
}
void Memnew_Memdelete_Std(benchmark::State &state) {
	for (auto _ : state) {
		Record *r = new Record;
		benchmark::DoNotOptimize(r);
		delete r;
	}
}
void Memnew_Memdelete_Malloc(benchmark::State &state) {
	for (auto _ : state) {
		void *r = malloc(sizeof(Record));
		benchmark::DoNotOptimize(r);
		free(r);
	}
}

// What a lock per request would add (the pool takes none): one lock and unlock
// of a recursive mutex.
void Mutex_RecursiveLockUnlock(benchmark::State &state) {
	Mutex *m = Mutex::create(true);
	for (auto _ : state) {
		m->lock();
		m->unlock();
	}
	memdelete(m);
}

// Many live blocks at once, freed in allocation order.
void Memnew_Batch_Engine(benchmark::State &state) {
	std::vector<Record *> live(state.range(0));
	for (auto _ : state) {
		for (Record *&r : live)
			r = memnew(Record);
		for (Record *r : live)
			memdelete(r);
		benchmark::DoNotOptimize(live.data());
	}
	state.SetItemsProcessed(state.iterations() * live.size());
}
void Memnew_Batch_Std(benchmark::State &state) {
	std::vector<Record *> live(state.range(0));
	for (auto _ : state) {
		for (Record *&r : live)
			r = new Record;
		for (Record *r : live)
			delete r;
		benchmark::DoNotOptimize(live.data());
	}
	state.SetItemsProcessed(state.iterations() * live.size());
}

} // namespace

BENCHMARK(Memnew_Memdelete_Engine);
BENCHMARK(Memnew_Memdelete_Std);
BENCHMARK(Memnew_Memdelete_Malloc);
BENCHMARK(Mutex_RecursiveLockUnlock);
BENCHMARK(Memnew_Batch_Engine)->Arg(1000);
BENCHMARK(Memnew_Batch_Std)->Arg(1000);
