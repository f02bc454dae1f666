// Containers beside their std peers: Vector / std::vector, Map / std::map,
// List / std::list, VMap / a sorted std::vector of pairs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <list>
#include <map>
#include <random>
#include <vector>

#include "core/list.h"
#include "core/map.h"
#include "core/vector.h"
#include "core/vmap.h"

namespace {

std::vector<int> shuffled_keys(int p_n, unsigned p_seed) {
	std::vector<int> keys(p_n);
	for (int i = 0; i < p_n; i++)
		keys[i] = i * 7 + 3;
	std::mt19937 rng(p_seed);
	std::shuffle(keys.begin(), keys.end(), rng);
	return keys;
}

/* Vector */

void Vector_PushBack_Engine(benchmark::State &state) {
	const int n = (int)state.range(0);
	for (auto _ : state) {
		Vector<int> v;
		for (int i = 0; i < n; i++)
			v.push_back(i);
		benchmark::DoNotOptimize(v.ptr());
	}
	state.SetItemsProcessed(state.iterations() * n);
}
void Vector_PushBack_Std(benchmark::State &state) {
	const int n = (int)state.range(0);
	for (auto _ : state) {
		std::vector<int> v;
		for (int i = 0; i < n; i++)
			v.push_back(i);
		benchmark::DoNotOptimize(v.data());
	}
	state.SetItemsProcessed(state.iterations() * n);
}

// A copy that is then written: the engine's copy is shared until the write.
void Vector_CopyAndWrite_Engine(benchmark::State &state) {
	const int n = (int)state.range(0);
	Vector<int> source;
	source.resize(n);
	for (int i = 0; i < n; i++)
		source.set(i, i);
	for (auto _ : state) {
		Vector<int> copy = source;
		copy.set(0, 1);
		benchmark::DoNotOptimize(copy.ptr());
	}
}
void Vector_CopyAndWrite_Std(benchmark::State &state) {
	const int n = (int)state.range(0);
	std::vector<int> source(n);
	for (int i = 0; i < n; i++)
		source[i] = i;
	for (auto _ : state) {
		std::vector<int> copy = source;
		copy[0] = 1;
		benchmark::DoNotOptimize(copy.data());
	}
}

// Copies that are only read: the engine shares the buffer.
void Vector_CopyShared_Engine(benchmark::State &state) {
	const int n = (int)state.range(0);
	Vector<int> source;
	source.resize(n);
	for (auto _ : state) {
		Vector<int> copy = source;
		benchmark::DoNotOptimize(copy.size());
	}
}
void Vector_CopyShared_Std(benchmark::State &state) {
	const int n = (int)state.range(0);
	std::vector<int> source(n);
	for (auto _ : state) {
		std::vector<int> copy = source;
		benchmark::DoNotOptimize(copy.size());
	}
}

void Vector_IndexRead_Engine(benchmark::State &state) {
	const int n = (int)state.range(0);
	Vector<int> v;
	v.resize(n);
	for (int i = 0; i < n; i++)
		v.set(i, i);
	const Vector<int> &cv = v;
	for (auto _ : state) {
		long sum = 0;
		for (int i = 0; i < n; i++)
			sum += cv[i];
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * n);
}
void Vector_IndexRead_Std(benchmark::State &state) {
	const int n = (int)state.range(0);
	std::vector<int> v(n);
	for (int i = 0; i < n; i++)
		v[i] = i;
	for (auto _ : state) {
		long sum = 0;
		for (int i = 0; i < n; i++)
			sum += v[i];
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * n);
}

void Vector_IndexWrite_Engine(benchmark::State &state) {
	const int n = (int)state.range(0);
	Vector<int> v;
	v.resize(n);
	for (auto _ : state) {
		for (int i = 0; i < n; i++)
			v[i] = i;
		benchmark::DoNotOptimize(v.ptr());
	}
	state.SetItemsProcessed(state.iterations() * n);
}
void Vector_IndexWrite_Std(benchmark::State &state) {
	const int n = (int)state.range(0);
	std::vector<int> v(n);
	for (auto _ : state) {
		for (int i = 0; i < n; i++)
			v[i] = i;
		benchmark::DoNotOptimize(v.data());
	}
	state.SetItemsProcessed(state.iterations() * n);
}

/* Map */

void Map_Insert_Engine(benchmark::State &state) {
	std::vector<int> keys = shuffled_keys((int)state.range(0), 1);
	for (auto _ : state) {
		Map<int, int> m;
		for (int k : keys)
			m.insert(k, k);
		benchmark::DoNotOptimize(m.size());
	}
	state.SetItemsProcessed(state.iterations() * keys.size());
}
void Map_Insert_Std(benchmark::State &state) {
	std::vector<int> keys = shuffled_keys((int)state.range(0), 1);
	for (auto _ : state) {
		std::map<int, int> m;
		for (int k : keys)
			m[k] = k;
		benchmark::DoNotOptimize(m.size());
	}
	state.SetItemsProcessed(state.iterations() * keys.size());
}

void Map_Find_Engine(benchmark::State &state) {
	std::vector<int> keys = shuffled_keys((int)state.range(0), 2);
	Map<int, int> m;
	for (int k : keys)
		m.insert(k, k);
	std::vector<int> probes = shuffled_keys((int)state.range(0), 3);
	for (auto _ : state) {
		long sum = 0;
		for (int k : probes)
			sum += m.find(k)->get();
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * probes.size());
}
void Map_Find_Std(benchmark::State &state) {
	std::vector<int> keys = shuffled_keys((int)state.range(0), 2);
	std::map<int, int> m;
	for (int k : keys)
		m[k] = k;
	std::vector<int> probes = shuffled_keys((int)state.range(0), 3);
	for (auto _ : state) {
		long sum = 0;
		for (int k : probes)
			sum += m.find(k)->second;
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * probes.size());
}

// Erase every key of a full map, in random order (the refill is not timed).
void Map_Erase_Engine(benchmark::State &state) {
	std::vector<int> keys = shuffled_keys((int)state.range(0), 4);
	std::vector<int> order = shuffled_keys((int)state.range(0), 5);
	for (auto _ : state) {
		state.PauseTiming();
		Map<int, int> m;
		for (int k : keys)
			m.insert(k, k);
		state.ResumeTiming();
		for (int k : order)
			m.erase(k);
		benchmark::DoNotOptimize(m.size());
		state.PauseTiming();
		m.clear();
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * order.size());
}
void Map_Erase_Std(benchmark::State &state) {
	std::vector<int> keys = shuffled_keys((int)state.range(0), 4);
	std::vector<int> order = shuffled_keys((int)state.range(0), 5);
	for (auto _ : state) {
		state.PauseTiming();
		std::map<int, int> m;
		for (int k : keys)
			m[k] = k;
		state.ResumeTiming();
		for (int k : order)
			m.erase(k);
		benchmark::DoNotOptimize(m.size());
		state.PauseTiming();
		m.clear();
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * order.size());
}

void Map_Iterate_Engine(benchmark::State &state) {
	std::vector<int> keys = shuffled_keys((int)state.range(0), 6);
	Map<int, int> m;
	for (int k : keys)
		m.insert(k, k);
	for (auto _ : state) {
		long sum = 0;
		for (const Map<int, int>::Element *e = m.front(); e; e = e->next())
			sum += e->get();
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * keys.size());
}
void Map_Iterate_Std(benchmark::State &state) {
	std::vector<int> keys = shuffled_keys((int)state.range(0), 6);
	std::map<int, int> m;
	for (int k : keys)
		m[k] = k;
	for (auto _ : state) {
		long sum = 0;
		for (const auto &kv : m)
			sum += kv.second;
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * keys.size());
}

/* List */

void List_PushIterateClear_Engine(benchmark::State &state) {
	const int n = (int)state.range(0);
	for (auto _ : state) {
		List<int> l;
		for (int i = 0; i < n; i++)
			l.push_back(i);
		long sum = 0;
		for (const List<int>::Element *e = l.front(); e; e = e->next())
			sum += e->get();
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * n);
}
void List_PushIterateClear_Std(benchmark::State &state) {
	const int n = (int)state.range(0);
	for (auto _ : state) {
		std::list<int> l;
		for (int i = 0; i < n; i++)
			l.push_back(i);
		long sum = 0;
		for (int x : l)
			sum += x;
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * n);
}

void List_Sort_Engine(benchmark::State &state) {
	std::vector<int> keys = shuffled_keys((int)state.range(0), 7);
	for (auto _ : state) {
		state.PauseTiming();
		List<int> l;
		for (int k : keys)
			l.push_back(k);
		state.ResumeTiming();
		l.sort();
		benchmark::DoNotOptimize(l.front());
		state.PauseTiming();
		l.clear();
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * keys.size());
}
void List_Sort_Std(benchmark::State &state) {
	std::vector<int> keys = shuffled_keys((int)state.range(0), 7);
	for (auto _ : state) {
		state.PauseTiming();
		std::list<int> l(keys.begin(), keys.end());
		state.ResumeTiming();
		l.sort();
		benchmark::DoNotOptimize(l.front());
		state.PauseTiming();
		l.clear();
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * keys.size());
}

/* VMap against a sorted std::vector of pairs searched with lower_bound. */

void VMap_Insert_Engine(benchmark::State &state) {
	std::vector<int> keys = shuffled_keys((int)state.range(0), 8);
	for (auto _ : state) {
		VMap<int, int> m;
		for (int k : keys)
			m.insert(k, k);
		benchmark::DoNotOptimize(m.size());
	}
	state.SetItemsProcessed(state.iterations() * keys.size());
}
void VMap_Insert_Std(benchmark::State &state) {
	std::vector<int> keys = shuffled_keys((int)state.range(0), 8);
	for (auto _ : state) {
		std::vector<std::pair<int, int>> m;
		for (int k : keys) {
			auto it = std::lower_bound(m.begin(), m.end(), std::make_pair(k, 0),
			        [](const std::pair<int, int> &a, const std::pair<int, int> &b) { return a.first < b.first; });
			if (it != m.end() && it->first == k)
				it->second = k;
			else
				m.insert(it, { k, k });
		}
		benchmark::DoNotOptimize(m.size());
	}
	state.SetItemsProcessed(state.iterations() * keys.size());
}

void VMap_Find_Engine(benchmark::State &state) {
	std::vector<int> keys = shuffled_keys((int)state.range(0), 9);
	VMap<int, int> m;
	for (int k : keys)
		m.insert(k, k);
	std::vector<int> probes = shuffled_keys((int)state.range(0), 10);
	for (auto _ : state) {
		long sum = 0;
		for (int k : probes)
			sum += m.find(k);
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * probes.size());
}
void VMap_Find_Std(benchmark::State &state) {
	std::vector<int> keys = shuffled_keys((int)state.range(0), 9);
	std::vector<std::pair<int, int>> m;
	for (int k : keys)
		m.push_back({ k, k });
	std::sort(m.begin(), m.end());
	std::vector<int> probes = shuffled_keys((int)state.range(0), 10);
	for (auto _ : state) {
		long sum = 0;
		for (int k : probes) {
			auto it = std::lower_bound(m.begin(), m.end(), std::make_pair(k, 0),
			        [](const std::pair<int, int> &a, const std::pair<int, int> &b) { return a.first < b.first; });
			sum += (it != m.end() && it->first == k) ? it - m.begin() : -1;
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * probes.size());
}

} // namespace

BENCHMARK(Vector_PushBack_Engine)->Arg(1000)->Arg(100000);
BENCHMARK(Vector_PushBack_Std)->Arg(1000)->Arg(100000);
BENCHMARK(Vector_CopyAndWrite_Engine)->Arg(1000)->Arg(100000);
BENCHMARK(Vector_CopyAndWrite_Std)->Arg(1000)->Arg(100000);
BENCHMARK(Vector_CopyShared_Engine)->Arg(1000);
BENCHMARK(Vector_CopyShared_Std)->Arg(1000);
BENCHMARK(Vector_IndexRead_Engine)->Arg(100000);
BENCHMARK(Vector_IndexRead_Std)->Arg(100000);
BENCHMARK(Vector_IndexWrite_Engine)->Arg(100000);
BENCHMARK(Vector_IndexWrite_Std)->Arg(100000);
BENCHMARK(Map_Insert_Engine)->Arg(1000)->Arg(100000);
BENCHMARK(Map_Insert_Std)->Arg(1000)->Arg(100000);
BENCHMARK(Map_Find_Engine)->Arg(1000)->Arg(100000);
BENCHMARK(Map_Find_Std)->Arg(1000)->Arg(100000);
BENCHMARK(Map_Erase_Engine)->Arg(10000);
BENCHMARK(Map_Erase_Std)->Arg(10000);
BENCHMARK(Map_Iterate_Engine)->Arg(100000);
BENCHMARK(Map_Iterate_Std)->Arg(100000);
BENCHMARK(List_PushIterateClear_Engine)->Arg(10000);
BENCHMARK(List_PushIterateClear_Std)->Arg(10000);
BENCHMARK(List_Sort_Engine)->Arg(10000);
BENCHMARK(List_Sort_Std)->Arg(10000);
BENCHMARK(VMap_Insert_Engine)->Arg(1000)->Arg(10000);
BENCHMARK(VMap_Insert_Std)->Arg(1000)->Arg(10000);
BENCHMARK(VMap_Find_Engine)->Arg(10000);
BENCHMARK(VMap_Find_Std)->Arg(10000);
