// HashMap beside std::unordered_map: insertion, lookup (hits and misses) and
// erasure of random 32-bit keys at three sizes, and lookups of name keys.
// Every timed loop starts with a memory clobber, so that lookups of data the
// loop never changes cannot be hoisted out of it.
#include <benchmark/benchmark.h>

#include <random>
#include <unordered_map>
#include <vector>

#include "core/hash_map.h"
#include "core/string_db.h"

namespace {

// The same count and seed give the same sequence, so both map types are timed on identical keys.
// Draws can repeat: among 1,000,000 of them about 116 pairs are expected to collide, so a map may
// end up slightly smaller than p_count.
std::vector<uint32_t> random_keys(size_t p_count, uint32_t p_seed) {
	std::mt19937 rng(p_seed);
	std::vector<uint32_t> keys(p_count);
	for (uint32_t &k : keys)
		k = rng();
	return keys;
}

// Nothing is reserved first, so the map grows as the keys arrive. A repeated key overwrites its
// entry with the same value.
template <class M>
void insert_all(M &r_map, const std::vector<uint32_t> &p_keys) {
	for (uint32_t k : p_keys)
		r_map[k] = (int)k;
}

template <class M>
void BM_Insert(benchmark::State &state) {
	std::vector<uint32_t> keys = random_keys(state.range(0), 1);
	for (auto _ : state) {
		benchmark::ClobberMemory();
		// The map is made and destroyed inside the timed loop, so growing from empty and freeing
		// the entries both count towards the result.
		M map;
		insert_all(map, keys);
		benchmark::DoNotOptimize(map);
	}
	state.SetItemsProcessed(state.iterations() * keys.size());
}

// Declared without a body: each map type needs its own specialization, which hides the different
// look-up interfaces from find_each. A miss gives -1.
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
void find_each(benchmark::State &state, const M &p_map, const std::vector<uint32_t> &p_probe) {
	for (auto _ : state) {
		benchmark::ClobberMemory();
		int sum = 0;
		for (uint32_t k : p_probe)
			sum += find(p_map, k);
		// Handing over the sum keeps the compiler from dropping the look-ups as unused.
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * p_probe.size());
}

template <class M>
void BM_FindHit(benchmark::State &state) {
	std::vector<uint32_t> keys = random_keys(state.range(0), 1);
	M map;
	insert_all(map, keys);
	std::vector<uint32_t> probe = keys;
	// Probing in insertion order could favour a map whose entries were allocated in that order.
	// The fixed seed gives both map types the same shuffle.
	std::shuffle(probe.begin(), probe.end(), std::mt19937(3));
	find_each(state, map, probe);
}

template <class M>
void BM_FindMiss(benchmark::State &state) {
	std::vector<uint32_t> keys = random_keys(state.range(0), 1);
	M map;
	insert_all(map, keys);
	// Another seed gives other keys, but nothing filters out chance matches: at 1,000,000 keys
	// some 230 probes are expected to hit, too few to matter.
	std::vector<uint32_t> probe = random_keys(state.range(0), 2);
	find_each(state, map, probe);
}

template <class M>
void BM_InsertErase(benchmark::State &state) {
	std::vector<uint32_t> keys = random_keys(state.range(0), 1);
	std::vector<uint32_t> order = keys;
	std::shuffle(order.begin(), order.end(), std::mt19937(4));
	for (auto _ : state) {
		benchmark::ClobberMemory();
		M map;
		insert_all(map, keys);
		for (uint32_t k : order)
			map.erase(k);
		benchmark::DoNotOptimize(map);
	}
	// Each key counts twice, once inserted and once erased, so 100 keys make 200 items an
	// iteration.
	state.SetItemsProcessed(state.iterations() * keys.size() * 2);
}

// Name keys, as the class tables use them: the same StringName keys in both
// containers, hashed by their stored hash.
struct StdNameHash {
	size_t operator()(const StringName &p_name) const { return p_name.hash(); }
};

int find_name(const HashMap<StringName, int, StringNameHasher> &p_map, const StringName &p_key) {
	return p_map.getptr(p_key) ? 1 : 0;
}

int find_name(const std::unordered_map<StringName, int, StdNameHash> &p_map, const StringName &p_key) {
	return p_map.find(p_key) != p_map.end() ? 1 : 0;
}

std::vector<StringName> make_names(int p_count, const char *p_prefix) {
	std::vector<StringName> names;
	for (int i = 0; i < p_count; i++)
		names.push_back(StringName((String(p_prefix) + itos(i)).ascii().get_data()));
	return names;
}

template <class M>
void BM_NameFind(benchmark::State &state) {
	std::vector<StringName> keys = make_names(state.range(0), "method_");
	// The differing prefix guarantees that no such name is in the map. Hits and misses then
	// alternate, and with 16 keys found ends at 16 after 32 look-ups.
	std::vector<StringName> misses = make_names(state.range(0), "absent_");
	M map;
	for (size_t i = 0; i < keys.size(); i++)
		map[keys[i]] = (int)i;
	for (auto _ : state) {
		benchmark::ClobberMemory();
		int found = 0;
		for (size_t i = 0; i < keys.size(); i++) {
			found += find_name(map, keys[i]);
			found += find_name(map, misses[i]);
		}
		benchmark::DoNotOptimize(found);
	}
	state.SetItemsProcessed(state.iterations() * keys.size() * 2);
}

// These short names also appear in the reported benchmark names, which tell the two maps apart.
typedef HashMap<uint32_t, int> EngineMap;
typedef std::unordered_map<uint32_t, int> PeerMap;
typedef HashMap<StringName, int, StringNameHasher> EngineNameMap;
typedef std::unordered_map<StringName, int, StdNameHash> PeerNameMap;

} // namespace

// Keep the sizes of each Engine and Peer pair equal, or their rows no longer compare.
BENCHMARK_TEMPLATE(BM_Insert, EngineMap)->Arg(100)->Arg(10000)->Arg(1000000);
BENCHMARK_TEMPLATE(BM_Insert, PeerMap)->Arg(100)->Arg(10000)->Arg(1000000);
BENCHMARK_TEMPLATE(BM_FindHit, EngineMap)->Arg(100)->Arg(10000)->Arg(1000000);
BENCHMARK_TEMPLATE(BM_FindHit, PeerMap)->Arg(100)->Arg(10000)->Arg(1000000);
BENCHMARK_TEMPLATE(BM_FindMiss, EngineMap)->Arg(100)->Arg(10000)->Arg(1000000);
BENCHMARK_TEMPLATE(BM_FindMiss, PeerMap)->Arg(100)->Arg(10000)->Arg(1000000);
BENCHMARK_TEMPLATE(BM_InsertErase, EngineMap)->Arg(100)->Arg(10000)->Arg(1000000);
BENCHMARK_TEMPLATE(BM_InsertErase, PeerMap)->Arg(100)->Arg(10000)->Arg(1000000);
BENCHMARK_TEMPLATE(BM_NameFind, EngineNameMap)->Arg(16)->Arg(200);
BENCHMARK_TEMPLATE(BM_NameFind, PeerNameMap)->Arg(16)->Arg(200);
