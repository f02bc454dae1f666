// HashMap beside std::unordered_map: insertion, lookup (hits and misses) and
// erasure of random 32-bit keys, for a small and a large map.
#include <benchmark/benchmark.h>

#include <random>
#include <unordered_map>
#include <vector>

#include "core/hash_map.h"

namespace {

std::vector<uint32_t> random_keys(size_t p_count, uint32_t p_seed) {
	std::mt19937 rng(p_seed);
	std::vector<uint32_t> keys(p_count);
	for (uint32_t &k : keys)
		k = rng();
	return keys;
}

template <class M>
void insert_all(M &r_map, const std::vector<uint32_t> &p_keys) {
	for (uint32_t k : p_keys)
		r_map[k] = (int)k;
}

template <class M>
void BM_Insert(benchmark::State &state) {
	std::vector<uint32_t> keys = random_keys(state.range(0), 1);
	for (auto _ : state) {
		M map;
		insert_all(map, keys);
		benchmark::DoNotOptimize(map);
	}
	state.SetItemsProcessed(state.iterations() * keys.size());
}

template <class M>
int find(const M &p_map, uint32_t p_key);

template <>
int find(const HashMap<uint32_t, int> &p_map, uint32_t p_key) {
	const int *v = p_map.getptr(p_key);
	return v ? *v : -1;
}

template <>
int find(const std::unordered_map<uint32_t, int> &p_map, uint32_t p_key) {
	auto it = p_map.find(p_key);
	return it != p_map.end() ? it->second : -1;
}

template <class M>
void BM_FindHit(benchmark::State &state) {
	std::vector<uint32_t> keys = random_keys(state.range(0), 1);
	M map;
	insert_all(map, keys);
	std::vector<uint32_t> probe = keys;
	std::shuffle(probe.begin(), probe.end(), std::mt19937(3));
	for (auto _ : state) {
		int sum = 0;
		for (uint32_t k : probe)
			sum += find(map, k);
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * probe.size());
}

template <class M>
void BM_FindMiss(benchmark::State &state) {
	std::vector<uint32_t> keys = random_keys(state.range(0), 1);
	M map;
	insert_all(map, keys);
	std::vector<uint32_t> probe = random_keys(state.range(0), 2);
	for (auto _ : state) {
		int sum = 0;
		for (uint32_t k : probe)
			sum += find(map, k);
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * probe.size());
}

template <class M>
void BM_InsertErase(benchmark::State &state) {
	std::vector<uint32_t> keys = random_keys(state.range(0), 1);
	std::vector<uint32_t> order = keys;
	std::shuffle(order.begin(), order.end(), std::mt19937(4));
	for (auto _ : state) {
		M map;
		insert_all(map, keys);
		for (uint32_t k : order)
			map.erase(k);
		benchmark::DoNotOptimize(map);
	}
	state.SetItemsProcessed(state.iterations() * keys.size() * 2);
}

typedef HashMap<uint32_t, int> EngineMap;
typedef std::unordered_map<uint32_t, int> PeerMap;

} // namespace

BENCHMARK_TEMPLATE(BM_Insert, EngineMap)->Arg(100)->Arg(10000)->Arg(1000000);
BENCHMARK_TEMPLATE(BM_Insert, PeerMap)->Arg(100)->Arg(10000)->Arg(1000000);
BENCHMARK_TEMPLATE(BM_FindHit, EngineMap)->Arg(100)->Arg(10000)->Arg(1000000);
BENCHMARK_TEMPLATE(BM_FindHit, PeerMap)->Arg(100)->Arg(10000)->Arg(1000000);
BENCHMARK_TEMPLATE(BM_FindMiss, EngineMap)->Arg(100)->Arg(10000)->Arg(1000000);
BENCHMARK_TEMPLATE(BM_FindMiss, PeerMap)->Arg(100)->Arg(10000)->Arg(1000000);
BENCHMARK_TEMPLATE(BM_InsertErase, EngineMap)->Arg(100)->Arg(10000)->Arg(1000000);
BENCHMARK_TEMPLATE(BM_InsertErase, PeerMap)->Arg(100)->Arg(10000)->Arg(1000000);
