// HashMap: table growth and shrinking, chain and iteration order, reports, and
// agreement with std::unordered_map under random operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <unordered_map>
#include <vector>

#include "core/hash_map.h"
#include "core/os/memory_pool_static.h"
#include "tests/support/pool_probe.h"
#include "tests/support/report_capture.h"

namespace {

// Wraps the platform's allocator for the rest of the process: counts live
// blocks and can refuse large allocations.
class CountingPool : public ForwardingPool {
public:
	// It serves every thread once installed, so its counts are atomic.
	std::atomic<long> live_blocks{ 0 };
	std::atomic<size_t> refuse_from{ 0 }; // refuse blocks of at least this many bytes; 0: none

	void *alloc(size_t p_bytes, const char *p_descr) override {
		if (refuse_from && p_bytes >= refuse_from)
			return nullptr;
		void *mem = target->alloc(p_bytes, p_descr);
		live_blocks += mem ? 1 : 0;
		return mem;
	}
	void *realloc(void *p_mem, size_t p_bytes) override {
		if (!p_mem)
			return alloc(p_bytes, "");
		live_blocks -= p_bytes ? 0 : 1;
		return target->realloc(p_mem, p_bytes);
	}
	void free(void *p_ptr) override {
		live_blocks -= p_ptr ? 1 : 0;
		target->free(p_ptr);
	}

	explicit CountingPool(MemoryPoolStatic *p_target)
	    : ForwardingPool(p_target) {}
};

CountingPool *counting_pool() {
	// Never destroyed: blocks made through it may be freed until the very end.
	static CountingPool *pool = new CountingPool(MemoryPoolStatic::get_singleton());
	return pool;
}

typedef HashMap<uint32_t, int> IntMap;

std::vector<uint32_t> iteration(const IntMap &p_map) {
	std::vector<uint32_t> keys;
	for (const uint32_t *k = p_map.next(nullptr); k; k = p_map.next(k))
		keys.push_back(*k);
	return keys;
}

// Integer keys hash to themselves, so the bucket count shows in the order:
// it is the smallest power of two (from 8) for which key % buckets never
// decreases along the iteration (given that every bucket holds a key).
uint32_t observed_buckets(const IntMap &p_map) {
	std::vector<uint32_t> keys = iteration(p_map);
	for (uint32_t buckets = 8;; buckets *= 2) {
		bool ordered = true;
		for (size_t i = 1; i < keys.size() && ordered; i++)
			ordered = keys[i - 1] % buckets <= keys[i] % buckets;
		if (ordered)
			return buckets;
	}
}

void fill(IntMap &r_map, uint32_t p_from, uint32_t p_to) {
	for (uint32_t k = p_from; k < p_to; k++)
		r_map.set(k, (int)k * 10);
}

// Keys of one bucket in the order given: bucket b of a table of n buckets.
std::vector<uint32_t> keys_mod(uint32_t p_count, uint32_t p_buckets, bool p_descending) {
	std::vector<uint32_t> out;
	for (uint32_t b = 0; b < p_buckets; b++) {
		std::vector<uint32_t> chain;
		for (uint32_t k = b; k < p_count; k += p_buckets)
			chain.push_back(k);
		if (p_descending)
			std::reverse(chain.begin(), chain.end());
		out.insert(out.end(), chain.begin(), chain.end());
	}
	return out;
}

} // namespace

TEST(HashMap, EmptyMapFindsNothingAndOwnsNoMemory) {
	CountingPool *pool = counting_pool();
	long before = pool->live_blocks;
	{
		IntMap map;
		const IntMap &cmap = map;
		EXPECT_FALSE(map.has(1));
		EXPECT_EQ(map.getptr(1), nullptr);
		EXPECT_EQ(cmap.getptr(1), nullptr);
		EXPECT_FALSE(map.erase(1));
		EXPECT_EQ(map.next(nullptr), nullptr);
		EXPECT_EQ(map.size(), 0);
		EXPECT_TRUE(map.empty());
		IntMap copy(map);
		EXPECT_EQ(copy.next(nullptr), nullptr);
		EXPECT_EQ(pool->live_blocks, before);
	}
}

TEST(HashMap, TableGrowsPastEightPerBucketAndShrinksBelowIt) {
	CountingPool *pool = counting_pool();
	long before = pool->live_blocks;
	IntMap map;
	map.set(0, 0);
	EXPECT_EQ(pool->live_blocks, before + 2); // the table and one entry
	fill(map, 1, 64);
	EXPECT_EQ(observed_buckets(map), 8u);
	map.set(64, 640); // the 65th key
	EXPECT_EQ(map.size(), 65);
	EXPECT_EQ(observed_buckets(map), 16u);

	EXPECT_TRUE(map.erase(64)); // 64 left: exactly at the bound, no change
	EXPECT_EQ(observed_buckets(map), 16u);
	EXPECT_TRUE(map.erase(63)); // 63 left
	EXPECT_EQ(observed_buckets(map), 8u);
	for (uint32_t k = 0; k < 63; k++)
		ASSERT_EQ(map.get(k), (int)k * 10) << k;

	for (uint32_t k = 0; k < 63; k++)
		map.erase(k);
	EXPECT_EQ(map.size(), 0);
	EXPECT_EQ(map.next(nullptr), nullptr);
	EXPECT_EQ(pool->live_blocks, before); // the table went with the last entry

	fill(map, 0, 1000); // growth by several powers over time, then shrinking back
	EXPECT_EQ(observed_buckets(map), 128u); // 1000 > 64 * 8 -> 128 buckets
	for (uint32_t k = 0; k < 900; k++)
		map.erase(k);
	EXPECT_EQ(observed_buckets(map), 16u); // 100 keys: 16 buckets hold up to 128
}

TEST(HashMap, IterationOrderFollowsBucketsThenNewestFirst) {
	IntMap map;
	map.set(1, 0);
	map.set(9, 0); // same bucket of 8: the later key comes first
	map.set(2, 0);
	EXPECT_EQ(iteration(map), std::vector<uint32_t>({ 9, 1, 2 }));

	IntMap full;
	fill(full, 0, 64);
	EXPECT_EQ(iteration(full), keys_mod(64, 8, true));

	// Resizing pops each old chain from its head onto the new heads, which
	// reverses entries that meet again: ascending chains in 16 buckets.
	full.set(64, 0);
	EXPECT_EQ(iteration(full), keys_mod(65, 16, false));

	// Shrinking relinks bucket 0 then bucket 8 onto the new bucket 0.
	full.erase(64);
	full.erase(63);
	std::vector<uint32_t> order = iteration(full);
	ASSERT_EQ(order.size(), 63u);
	EXPECT_EQ(std::vector<uint32_t>(order.begin(), order.begin() + 8),
	        std::vector<uint32_t>({ 56, 40, 24, 8, 48, 32, 16, 0 }));

	List<uint32_t> keys;
	keys.push_back(1000); // appended after what is there
	full.get_key_list(&keys);
	std::vector<uint32_t> listed;
	for (List<uint32_t>::Element *e = keys.front(); e; e = e->next())
		listed.push_back(e->get());
	order.insert(order.begin(), 1000);
	EXPECT_EQ(listed, order);
}

TEST(HashMap, CopyReversesEveryChainAndKeepsTheTableSize) {
	IntMap map;
	fill(map, 0, 64);
	IntMap copy(map);
	EXPECT_EQ(iteration(copy), keys_mod(64, 8, false));
	EXPECT_EQ(copy.size(), 64);
	for (uint32_t k = 0; k < 64; k++)
		ASSERT_EQ(copy.get(k), (int)k * 10);

	IntMap &alias = copy;
	copy = alias; // self-assignment changes nothing
	EXPECT_EQ(iteration(copy), keys_mod(64, 8, false));

	copy.set(1000, 1);
	EXPECT_FALSE(map.has(1000)); // maps are never shared
	copy = IntMap();
	EXPECT_EQ(copy.size(), 0);
	EXPECT_EQ(copy.next(nullptr), nullptr);

	// copy_from is a public operation of its own: it replaces what was there.
	IntMap target;
	fill(target, 500, 503);
	target.copy_from(map);
	EXPECT_EQ(iteration(target), keys_mod(64, 8, false));
	EXPECT_FALSE(target.has(500));
	target.copy_from(target);
	EXPECT_EQ(target.size(), 64);
	target.copy_from(IntMap());
	EXPECT_EQ(target.size(), 0);
}

TEST(HashMap, SetReplacesAndIndexInsertsDefault) {
	IntMap map;
	map.set(IntMap::Pair(5, 50));
	map.set(5, 51);
	EXPECT_EQ(map.size(), 1);
	EXPECT_EQ(map.get(5), 51);

	EXPECT_EQ(map[6], 0);
	EXPECT_EQ(map.size(), 2);
	map[6] += 4;
	EXPECT_EQ(map.get(6), 4);

	HashMap<uint32_t, void *> pointers;
	EXPECT_EQ(pointers[3], nullptr);
}

TEST(HashMap, EntriesKeepTheirAddressThroughResizes) {
	IntMap map;
	map.set(7, 70);
	int *value = map.getptr(7);
	const uint32_t *key = map.next(nullptr);
	fill(map, 100, 5000);
	EXPECT_EQ(map.getptr(7), value);
	for (uint32_t k = 100; k < 4990; k++)
		map.erase(k);
	EXPECT_EQ(map.getptr(7), value);
	EXPECT_EQ(*key, 7u);
}

TEST(HashMap, AbsentKeyReadsReportAndYieldDefault) {
	HashMap<uint32_t, int> map;
	const HashMap<uint32_t, int> &cmap = map;
	map.set(1, 10);
	ReportCapture capture;
	EXPECT_EQ(map.get(2), 0);
	map.get(2) = 99; // lands in scratch, not in the map
	EXPECT_EQ(cmap.get(3), 0);
	EXPECT_EQ(cmap[3], 0);
	EXPECT_FALSE(map.has(2));
	EXPECT_EQ(map.get(2), 0);

	uint32_t stranger = 42;
	EXPECT_EQ(map.next(&stranger), nullptr);

	std::vector<std::string> expected(5, "Condition ' !res ' is true. returned: *res");
	expected.push_back("Condition ' !e ' is true. returned: __null");
	EXPECT_EQ(capture.texts(), expected);
	EXPECT_EQ(capture.reports[0].function, "get");
	EXPECT_EQ(capture.reports[0].file, "core/hash_map.h");
	EXPECT_EQ(capture.reports[5].function, "next");

	IntMap empty;
	capture.clear();
	EXPECT_EQ(empty.get(1), 0); // no table at all
	EXPECT_EQ(capture.count(), 1u);
}

TEST(HashMap, FailedGrowthKeepsTheOldTable) {
	CountingPool *pool = counting_pool();
	IntMap map;
	fill(map, 0, 64);
	pool->refuse_from = 256; // any table past 8 buckets; entries are far smaller
	{
		ReportCapture capture;
		map.set(64, 640);
		ASSERT_GE(capture.count(), 1u);
		EXPECT_EQ(capture.last().error, "Out of Memory");
		EXPECT_EQ(capture.last().function, "check_hash_table");
	}
	pool->refuse_from = 0;
	EXPECT_EQ(observed_buckets(map), 8u);
	for (uint32_t k = 0; k <= 64; k++)
		ASSERT_EQ(map.get(k), (int)k * 10);
	map.set(65, 650); // the next insertion grows it
	EXPECT_EQ(observed_buckets(map), 16u);
}

TEST(HashMap, AgreesWithUnorderedMapUnderRandomOperations) {
	for (uint32_t seed = 1; seed <= 4; seed++) {
		std::mt19937 rng(seed);
		// Small key ranges keep hits, misses and table changes all frequent.
		uint32_t range = 50u << (seed * 2);
		IntMap map;
		std::unordered_map<uint32_t, int> peer;
		for (int step = 0; step < 20000; step++) {
			uint32_t key = rng() % range;
			int value = (int)rng();
			switch (rng() % 6) {
				case 0:
				case 1:
					map.set(key, value);
					peer[key] = value;
					break;
				case 2:
					map[key] += 1;
					peer[key] += 1;
					break;
				case 3:
				case 4:
					ASSERT_EQ(map.erase(key), peer.erase(key) == 1);
					break;
				case 5: {
					const int *p = map.getptr(key);
					auto it = peer.find(key);
					ASSERT_EQ(p != nullptr, it != peer.end());
					if (p) {
						ASSERT_EQ(*p, it->second);
					}
				} break;
			}
			ASSERT_EQ(map.size(), (int)peer.size());
			if (step % 1000 == 0) {
				std::vector<uint32_t> keys = iteration(map);
				ASSERT_EQ(keys.size(), peer.size());
				std::unordered_map<uint32_t, int> seen;
				for (uint32_t k : keys) {
					ASSERT_TRUE(peer.count(k));
					ASSERT_EQ(seen[k]++, 0) << "key visited twice";
				}
			}
		}
		for (const auto &kv : peer)
			ASSERT_EQ(map.get(kv.first), kv.second);

		IntMap copy(map); // a copy finds everything and changes on its own
		ASSERT_EQ(copy.size(), map.size());
		for (const auto &kv : peer) {
			ASSERT_EQ(copy.get(kv.first), kv.second);
			ASSERT_TRUE(copy.erase(kv.first));
			ASSERT_FALSE(copy.has(kv.first));
		}
		ASSERT_EQ(copy.size(), 0);
		ASSERT_EQ(map.size(), (int)peer.size());
	}
}

TEST(HashMap, TextKeysAgreeWithUnorderedMap) {
	std::mt19937 rng(7);
	HashMap<String, int> map;
	std::unordered_map<std::string, int> peer;
	for (int step = 0; step < 5000; step++) {
		std::string key = "key_" + std::to_string(rng() % 300);
		String skey(key.c_str());
		if (rng() % 3) {
			map[skey] = step;
			peer[key] = step;
		} else {
			ASSERT_EQ(map.erase(skey), peer.erase(key) == 1);
		}
		ASSERT_EQ(map.size(), (int)peer.size());
	}
	for (const auto &kv : peer)
		ASSERT_EQ(map.get(String(kv.first.c_str())), kv.second);
}

TEST(HashMap, NameKeysUseTheStoredHash) {
	HashMap<StringName, int, StringNameHasher> map;
	map[StringName("position")] = 1;
	map[StringName(StaticCString::create("rotation"))] = 2;
	map[StringName()] = 3; // the null name is a key like any other
	EXPECT_EQ(map.get(StringName(String("position"))), 1);
	EXPECT_EQ(map.get(_scs_create("rotation")), 2);
	EXPECT_EQ(map.get(StringName("")), 3);
	EXPECT_FALSE(map.has(StringName("scale")));
	EXPECT_EQ(StringNameHasher::hash(StringName("position")), String("position").hash());
	EXPECT_EQ(StringNameHasher::hash(StringName()), 0u);

	// The default hasher gives names the hash of their text, without reading it.
	EXPECT_EQ(HashMapHahserDefault::hash(StringName("position")), String("position").hash());
	EXPECT_EQ(HashMapHahserDefault::hash(StringName()), String().hash());
	EXPECT_EQ(HashMapHahserDefault::hash(String("ab")), String("ab").hash());
	EXPECT_EQ(HashMapHahserDefault::hash((uint32_t)77), 77u);
	EXPECT_EQ(HashMapHahserDefault::hash((wchar_t)-1), 0xFFFFFFFFu);
}

/* A lookup by a borrowed character range finds what a lookup by the equal
 * text finds, in small tables and in tables with lookup chains, and misses
 * a range that only shares a prefix or a hash bucket. */
TEST(HashMap, RangeLookupAgreesWithTextLookup) {
	for (int count : { 3, 500 }) {
		HashMap<String, int> map;
		for (int i = 0; i < count; i++)
			map[String("word_") + itos(i)] = i;
		const String line = "x word_2 word_ word_999 word_" + itos(count - 1) + " y";
		const CharType *c = line.c_str();
		std::vector<int> found;
		for (int at = 0; at < line.length();) {
			int end = at;
			while (end < line.length() && c[end] != ' ')
				end++;
			const int n = end - at;
			const CharType *w = c + at;
			const int *hit = map.custom_getptr(String::hash(w, n), [w, n](const String &p_key) {
				if (p_key.length() != n)
					return false;
				for (int i = 0; i < n; i++)
					if (p_key[i] != w[i])
						return false;
				return true;
			});
			const int *by_text = map.getptr(line.substr(at, n));
			EXPECT_EQ(hit, by_text) << count << " at " << at;
			found.push_back(hit ? *hit : -1);
			at = end + 1;
		}
		EXPECT_EQ(found, std::vector<int>({ -1, 2, -1, -1, count - 1, -1 })) << count;
	}
	HashMap<String, int> empty;
	EXPECT_EQ(empty.custom_getptr(5381, [](const String &) { return true; }), nullptr);
}
