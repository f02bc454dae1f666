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

// Times the engine's containers and their standard peers through shared template bodies, so that
// both sides of a pair run the same steps. Small overloads such as put, found and sum_of absorb
// the interface differences, and thin wrappers instantiate a body for one container type, to be
// registered at the end with its sizes. The map bodies and the list sort draw their keys from
// shuffled_keys, where the seed fixes the order and both peers therefore see the same sequence.
// Results are handed to DoNotOptimize so that the compiler cannot drop the work being timed.
std::vector<int> shuffled_keys(int p_n, unsigned p_seed) {
	std::vector<int> keys(p_n);
	// The keys are distinct and ascending before the shuffle: p_n = 3 gives 3, 10, 17. Two calls
	// with the same p_n yield the same set whatever the seeds, which map_find and map_erase depend
	// on.
	for (int i = 0; i < p_n; i++)
		keys[i] = i * 7 + 3;
	std::mt19937 rng(p_seed);
	std::shuffle(keys.begin(), keys.end(), rng);
	return keys;
}

/* Each benchmark body is written once, over the engine's container and its
 * peer alike; these overloads are where the two interfaces differ. */

_FORCE_INLINE_ int *data_of(Vector<int> &p_vector) {
	return p_vector.ptr();
}
_FORCE_INLINE_ int *data_of(std::vector<int> &p_vector) {
	return p_vector.data();
}
_FORCE_INLINE_ void set(Vector<int> &p_vector, int p_index, int p_value) {
	p_vector.set(p_index, p_value);
}
_FORCE_INLINE_ void set(std::vector<int> &p_vector, int p_index, int p_value) {
	// Unchecked, so the vector must already be resized past p_index; the callers resize before
	// they set.
	p_vector[p_index] = p_value;
}

_FORCE_INLINE_ void put(Map<int, int> &p_map, int p_key) {
	p_map.insert(p_key, p_key);
}
_FORCE_INLINE_ void put(std::map<int, int> &p_map, int p_key) {
	// operator[] first creates a zero value for a new key and then assigns it; a key already
	// present is overwritten.
	p_map[p_key] = p_key;
}
_FORCE_INLINE_ void put(VMap<int, int> &p_map, int p_key) {
	p_map.insert(p_key, p_key);
}
_FORCE_INLINE_ int found(const Map<int, int> &p_map, int p_key) {
	// The result is dereferenced at once, so the key must be present. map_find meets this by
	// probing with the same set of keys it filled in.
	return p_map.find(p_key)->get();
}
_FORCE_INLINE_ int found(const std::map<int, int> &p_map, int p_key) {
	return p_map.find(p_key)->second;
}

/* VMap's peer: a sorted std::vector of pairs searched with lower_bound. */
typedef std::vector<std::pair<int, int>> SortedPairs;

// Needs p_map sorted by key, and returns the first pair whose key is not less than p_key. The
// comparison looks at first alone, so the 0 in the probe pair has no effect. With keys 3, 10, 17,
// a search for 10 gives index 1, for 11 index 2, and for 18 end().
_FORCE_INLINE_ SortedPairs::iterator lower_bound_of(SortedPairs &p_map, int p_key) {
	return std::lower_bound(p_map.begin(), p_map.end(), std::make_pair(p_key, 0),
	        [](const std::pair<int, int> &a, const std::pair<int, int> &b) { return a.first < b.first; });
}
// Inserting at the lower bound keeps the pairs sorted without a separate sort, at the price of
// shifting every later pair by one place.
_FORCE_INLINE_ void put(SortedPairs &p_map, int p_key) {
	auto it = lower_bound_of(p_map, p_key);
	// The end test has to come first, since end() may not be dereferenced. The key test then tells
	// a hit from a mere insertion point.
	if (it != p_map.end() && it->first == p_key)
		it->second = p_key;
	else
		p_map.insert(it, { p_key, p_key });
}
/* The index of the key, as VMap::find gives it; -1 when it is missing. */
_FORCE_INLINE_ int found(const VMap<int, int> &p_map, int p_key) {
	return p_map.find(p_key);
}
_FORCE_INLINE_ int found(SortedPairs &p_map, int p_key) {
	auto it = lower_bound_of(p_map, p_key);
	// The same two tests as in put. With keys 3, 10, 17, key 17 gives 2 and key 11 gives -1,
	// although its lower bound is also index 2.
	return (it != p_map.end() && it->first == p_key) ? it - p_map.begin() : -1;
}

// The put overloads must stay declared above this template: for a std container, lookup by
// argument type at instantiation searches std, not this namespace.
template <class M>
_FORCE_INLINE_ void fill(M &r_map, const std::vector<int> &p_keys) {
	for (int k : p_keys)
		put(r_map, k);
}

_FORCE_INLINE_ long sum_of(const Map<int, int> &p_map) {
	// For 100000 shuffled keys the total is 34,999,950,000, more than a 32-bit int can hold.
	long sum = 0;
	for (const Map<int, int>::Element *e = p_map.front(); e; e = e->next())
		sum += e->get();
	return sum;
}
_FORCE_INLINE_ long sum_of(const std::map<int, int> &p_map) {
	long sum = 0;
	for (const auto &kv : p_map)
		sum += kv.second;
	return sum;
}
_FORCE_INLINE_ long sum_of(const List<int> &p_list) {
	long sum = 0;
	for (const List<int>::Element *e = p_list.front(); e; e = e->next())
		sum += e->get();
	return sum;
}
_FORCE_INLINE_ long sum_of(const std::list<int> &p_list) {
	long sum = 0;
	for (int x : p_list)
		sum += x;
	return sum;
}

/* Vector */

template <class V>
void vector_push_back(benchmark::State &state) {
	const int n = (int)state.range(0);
	for (auto _ : state) {
		// Built anew in each pass, so growth from empty and the final release of the buffer are
		// both part of the time.
		V v;
		for (int i = 0; i < n; i++)
			v.push_back(i);
		benchmark::DoNotOptimize(data_of(v));
	}
	state.SetItemsProcessed(state.iterations() * n);
}
void Vector_PushBack_Engine(benchmark::State &state) {
	vector_push_back<Vector<int>>(state);
}
void Vector_PushBack_Std(benchmark::State &state) {
	vector_push_back<std::vector<int>>(state);
}

// A copy that is then written: the engine's copy is shared until the write.
template <class V>
void vector_copy_and_write(benchmark::State &state) {
	const int n = (int)state.range(0);
	V source;
	source.resize(n);
	for (int i = 0; i < n; i++)
		set(source, i, i);
	for (auto _ : state) {
		// The write below goes to the copy alone, so source[0] stays 0 and each pass starts from
		// the same state.
		V copy = source;
		set(copy, 0, 1);
		benchmark::DoNotOptimize(data_of(copy));
	}
}
void Vector_CopyAndWrite_Engine(benchmark::State &state) {
	vector_copy_and_write<Vector<int>>(state);
}
void Vector_CopyAndWrite_Std(benchmark::State &state) {
	vector_copy_and_write<std::vector<int>>(state);
}

// Copies that are only read: the engine shares the buffer.
template <class V>
void vector_copy_shared(benchmark::State &state) {
	const int n = (int)state.range(0);
	V source;
	source.resize(n);
	for (auto _ : state) {
		V copy = source;
		// Reads the size and not data_of, which hands out a writable pointer and would make this
		// more than a read of the copy.
		benchmark::DoNotOptimize(copy.size());
	}
}
void Vector_CopyShared_Engine(benchmark::State &state) {
	vector_copy_shared<Vector<int>>(state);
}
void Vector_CopyShared_Std(benchmark::State &state) {
	vector_copy_shared<std::vector<int>>(state);
}

template <class V>
void vector_index_read(benchmark::State &state) {
	const int n = (int)state.range(0);
	V v;
	v.resize(n);
	for (int i = 0; i < n; i++)
		set(v, i, i);
	// Indexing through a const reference selects the const operator[]; vector_index_write covers
	// the non-const one.
	const V &cv = v;
	for (auto _ : state) {
		long sum = 0;
		for (int i = 0; i < n; i++)
			sum += cv[i];
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * n);
}
void Vector_IndexRead_Engine(benchmark::State &state) {
	vector_index_read<Vector<int>>(state);
}
void Vector_IndexRead_Std(benchmark::State &state) {
	vector_index_read<std::vector<int>>(state);
}

template <class V>
void vector_index_write(benchmark::State &state) {
	const int n = (int)state.range(0);
	V v;
	v.resize(n);
	for (auto _ : state) {
		// Each store goes through operator[] again, so whatever that operator costs is paid n
		// times. vector_buffer_write fetches the pointer once per pass instead.
		for (int i = 0; i < n; i++)
			v[i] = i;
		benchmark::DoNotOptimize(data_of(v));
	}
	state.SetItemsProcessed(state.iterations() * n);
}
void Vector_IndexWrite_Engine(benchmark::State &state) {
	vector_index_write<Vector<int>>(state);
}
void Vector_IndexWrite_Std(benchmark::State &state) {
	vector_index_write<std::vector<int>>(state);
}

// A loop over the buffer bounded by size(): each store of an element must not
// make the compiler read the size again.
template <class V>
void vector_buffer_write(benchmark::State &state) {
	const int n = (int)state.range(0);
	V v;
	v.resize(n);
	for (auto _ : state) {
		// Stays valid for the whole loop because nothing in it resizes v.
		int *data = data_of(v);
		for (int i = 0; i < (int)v.size(); i++)
			data[i] = i;
		benchmark::DoNotOptimize(data_of(v));
	}
	state.SetItemsProcessed(state.iterations() * n);
}
void Vector_BufferWrite_Engine(benchmark::State &state) {
	vector_buffer_write<Vector<int>>(state);
}
void Vector_BufferWrite_Std(benchmark::State &state) {
	vector_buffer_write<std::vector<int>>(state);
}

/* Map */

template <class M>
void map_insert(benchmark::State &state, unsigned p_seed) {
	// Shuffled once, before the timed loop, so only the container's work is measured.
	std::vector<int> keys = shuffled_keys((int)state.range(0), p_seed);
	for (auto _ : state) {
		// The map's destruction at the end of the pass is timed along with the inserts.
		M m;
		fill(m, keys);
		benchmark::DoNotOptimize(m.size());
	}
	state.SetItemsProcessed(state.iterations() * keys.size());
}
void Map_Insert_Engine(benchmark::State &state) {
	map_insert<Map<int, int>>(state, 1);
}
void Map_Insert_Std(benchmark::State &state) {
	map_insert<std::map<int, int>>(state, 1);
}

template <class M>
void map_find(benchmark::State &state, unsigned p_seed) {
	std::vector<int> keys = shuffled_keys((int)state.range(0), p_seed);
	M m;
	fill(m, keys);
	// The next seed gives the same keys in another order, so every probe hits, but not in the
	// order of insertion.
	std::vector<int> probes = shuffled_keys((int)state.range(0), p_seed + 1);
	for (auto _ : state) {
		// What is summed depends on the container: found gives the stored value for the maps, but
		// the index for VMap and SortedPairs.
		long sum = 0;
		for (int k : probes)
			sum += found(m, k);
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * probes.size());
}
void Map_Find_Engine(benchmark::State &state) {
	map_find<Map<int, int>>(state, 2);
}
void Map_Find_Std(benchmark::State &state) {
	map_find<std::map<int, int>>(state, 2);
}

// Erase every key of a full map, in random order (the refill is not timed).
template <class M>
void map_erase(benchmark::State &state) {
	std::vector<int> keys = shuffled_keys((int)state.range(0), 4);
	// Holds exactly the keys of the map in a different order, so the erase loop leaves the map
	// empty.
	std::vector<int> order = shuffled_keys((int)state.range(0), 5);
	for (auto _ : state) {
		state.PauseTiming();
		M m;
		fill(m, keys);
		state.ResumeTiming();
		for (int k : order)
			m.erase(k);
		benchmark::DoNotOptimize(m.size());
		state.PauseTiming();
		// The destructor runs after timing resumes at the end of the pass, so what can be released
		// is released here, while the clock is stopped.
		m.clear();
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * order.size());
}
void Map_Erase_Engine(benchmark::State &state) {
	map_erase<Map<int, int>>(state);
}
void Map_Erase_Std(benchmark::State &state) {
	map_erase<std::map<int, int>>(state);
}

template <class M>
void map_iterate(benchmark::State &state) {
	std::vector<int> keys = shuffled_keys((int)state.range(0), 6);
	M m;
	fill(m, keys);
	// The map is filled beforehand and not changed, so a pass times just the walk over its
	// elements.
	for (auto _ : state)
		benchmark::DoNotOptimize(sum_of(m));
	state.SetItemsProcessed(state.iterations() * keys.size());
}
void Map_Iterate_Engine(benchmark::State &state) {
	map_iterate<Map<int, int>>(state);
}
void Map_Iterate_Std(benchmark::State &state) {
	map_iterate<std::map<int, int>>(state);
}

/* List */

template <class L>
void list_push_iterate_clear(benchmark::State &state) {
	const int n = (int)state.range(0);
	for (auto _ : state) {
		// The clear in the benchmark's name is this list's destructor, which runs at the end of
		// each pass and is timed.
		L l;
		for (int i = 0; i < n; i++)
			l.push_back(i);
		benchmark::DoNotOptimize(sum_of(l));
	}
	state.SetItemsProcessed(state.iterations() * n);
}
void List_PushIterateClear_Engine(benchmark::State &state) {
	list_push_iterate_clear<List<int>>(state);
}
void List_PushIterateClear_Std(benchmark::State &state) {
	list_push_iterate_clear<std::list<int>>(state);
}

template <class L>
void list_sort(benchmark::State &state) {
	std::vector<int> keys = shuffled_keys((int)state.range(0), 7);
	for (auto _ : state) {
		state.PauseTiming();
		L l;
		// Refilled in every pass because sort works in place; a second pass would otherwise be
		// handed an already sorted list.
		for (int k : keys)
			l.push_back(k);
		state.ResumeTiming();
		l.sort();
		benchmark::DoNotOptimize(l.front());
		state.PauseTiming();
		// The list still holds all its elements here. Without this clear, the destructor would
		// free them after the clock has resumed, and the sort would be charged for it.
		l.clear();
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * keys.size());
}
void List_Sort_Engine(benchmark::State &state) {
	list_sort<List<int>>(state);
}
void List_Sort_Std(benchmark::State &state) {
	list_sort<std::list<int>>(state);
}

/* VMap against a sorted std::vector of pairs: the Map bodies over both. */

void VMap_Insert_Engine(benchmark::State &state) {
	map_insert<VMap<int, int>>(state, 8);
}
void VMap_Insert_Std(benchmark::State &state) {
	map_insert<SortedPairs>(state, 8);
}

void VMap_Find_Engine(benchmark::State &state) {
	// Sums indexes rather than values, so the totals match those of the SortedPairs row, not those
	// of the Map rows.
	map_find<VMap<int, int>>(state, 9);
}
void VMap_Find_Std(benchmark::State &state) {
	map_find<SortedPairs>(state, 9);
}

} // namespace

// Each Arg becomes state.range(0) and makes a row of its own. The two rows of a pair need the same
// sizes to be comparable.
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
BENCHMARK(Vector_BufferWrite_Engine)->Arg(100000);
BENCHMARK(Vector_BufferWrite_Std)->Arg(100000);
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
// Filling SortedPairs in random order shifts about half the stored pairs per insert, roughly n * n
// / 4 in all: 25 million moves for 10000 keys, and a hundred times that for 100000.
BENCHMARK(VMap_Insert_Engine)->Arg(1000)->Arg(10000);
BENCHMARK(VMap_Insert_Std)->Arg(1000)->Arg(10000);
BENCHMARK(VMap_Find_Engine)->Arg(10000);
BENCHMARK(VMap_Find_Std)->Arg(10000);
