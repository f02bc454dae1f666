// Map: operations and their reports, the tree's shape and invariants after
// every step of a randomized run against std::map, element stability, the
// lazily made sentinel, copying and trees used on several threads at once.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/map.h"
#include "tests/core/counted.h"
#include "tests/core/tree_inspector.h"
#include "tests/support/report_capture.h"

namespace {

typedef Map<int, int> IntMap;
// The allocator's counters and its refusal setting are static, shared by the maps of this type, so
// a test that reads them calls reset() first.
typedef Map<int, int, Comparator<int>, CountingAllocator> CountedMap;

// Generic, so that _TreeInspector::check can take it for the elements of IntMap and of CountedMap
// alike.
auto key_less = [](const auto *a, const auto *b) { return a->key() < b->key(); };

// Walks the next() links from front(), so comparing the result checks the order of the thread as
// well as the entries.
template <class M>
std::vector<std::pair<int, int>> contents(const M &p_map) {
	std::vector<std::pair<int, int>> out;
	for (const typename M::Element *e = p_map.front(); e; e = e->next())
		out.push_back({ e->key(), e->get() });
	return out;
}

// The same walk over the prev() links, which contents() leaves untested.
template <class M>
std::vector<int> keys_backwards(const M &p_map) {
	std::vector<int> out;
	for (const typename M::Element *e = p_map.back(); e; e = e->prev())
		out.push_back(e->key());
	return out;
}

enum OpKind {
	INSERT,
	ERASE,
	INDEX,
	CINDEX,
	HAS,
	FIND,
	CLEAR,
	SELF_ASSIGN,
};

// The defaults let a row write an operation without operands, such as { CLEAR }.
struct Op {
	OpKind kind;
	int key = 0;
	int value = 0;
};

// Reduces any operation to one int, so that a row's results compare as a plain list: the key of
// the inserted element, 0 or 1 for ERASE and HAS, the value or -1 for FIND, and 0 for operations
// without a result.
int run(IntMap &p_map, const Op &p_op) {
	switch (p_op.kind) {
		case INSERT: return p_map.insert(p_op.key, p_op.value)->key();
		case ERASE: return p_map.erase(p_op.key);
		case INDEX: return p_map[p_op.key];
		// The cast selects the const operator[], which reports an absent key where the other one
		// inserts it.
		case CINDEX: return static_cast<const IntMap &>(p_map)[p_op.key];
		case HAS: return p_map.has(p_op.key);
		case FIND: {
			IntMap::Element *e = p_map.find(p_op.key);
			return e ? e->get() : -1;
		}
		case CLEAR: p_map.clear(); return 0;
		case SELF_ASSIGN: {
			IntMap &same = p_map;
			p_map = same;
			return 0;
		}
	}
	return -1;
}

} // namespace

TEST(Map, OperationTable) {
	// The two texts tell apart a lookup in a map that has no root yet and one that searched the
	// tree in vain. They quote the conditions as core/map.h spells them, so renaming a variable
	// there changes them.
	const std::string no_root = "Condition ' !_data._root ' is true. returned: *(V*)__null";
	const std::string absent = "Condition ' !e ' is true. returned: *(V*)__null";
	struct Row {
		const char *name;
		std::vector<Op> ops;
		std::vector<int> results;
		std::vector<std::pair<int, int>> expected;
		std::vector<std::string> reports;
	};
	const Row rows[] = {
		{ "empty map answers without reports", { { HAS, 1 }, { FIND, 1 }, { ERASE, 1 }, { CLEAR } }, { 0, -1, 0, 0 }, {}, {} },
		{ "insert keeps key order", { { INSERT, 3, 30 }, { INSERT, 1, 10 }, { INSERT, 2, 20 } }, { 3, 1, 2 }, { { 1, 10 }, { 2, 20 }, { 3, 30 } }, {} },
		{ "insert of a present key replaces its value", { { INSERT, 1, 10 }, { INSERT, 1, 11 } }, { 1, 1 }, { { 1, 11 } }, {} },
		{ "operator[] inserts a default value once", { { INDEX, 5 }, { INSERT, 5, 7 }, { INDEX, 5 } }, { 0, 5, 7 }, { { 5, 7 } }, {} },
		{ "erase by key", { { INSERT, 1, 1 }, { INSERT, 2, 2 }, { ERASE, 1 }, { ERASE, 1 }, { HAS, 2 } }, { 1, 2, 1, 0, 1 }, { { 2, 2 } }, {} },
		{ "read-only operator[] of an absent key", { { CINDEX, 4 }, { INSERT, 1, 1 }, { CINDEX, 4 }, { CINDEX, 1 } }, { 0, 1, 0, 1 }, { { 1, 1 } }, { no_root, absent } },
		{ "self-assignment changes nothing", { { INSERT, 1, 1 }, { INSERT, 2, 2 }, { SELF_ASSIGN } }, { 1, 2, 0 }, { { 1, 1 }, { 2, 2 } }, {} },
		{ "clear empties", { { INSERT, 1, 1 }, { CLEAR }, { HAS, 1 }, { INDEX, 1 } }, { 1, 0, 0, 0 }, { { 1, 0 } }, {} },
	};
	for (const Row &row : rows) {
		// A capture for each row, so that reports of one row do not count in the next.
		ReportCapture capture;
		IntMap map;
		std::vector<int> results;
		for (const Op &op : row.ops) {
			results.push_back(run(map, op));
			// Checking inside the loop stops at the operation that broke the tree, before a later
			// one can hide it.
			ASSERT_TRUE(_TreeInspector::check(map, key_less)) << row.name;
		}
		EXPECT_EQ(results, row.results) << row.name;
		EXPECT_EQ(contents(map), row.expected) << row.name;
		EXPECT_EQ(map.size(), (int)row.expected.size()) << row.name;
		EXPECT_EQ(capture.texts(), row.reports) << row.name;
		for (const Report &r : capture.reports) {
			EXPECT_EQ(r.file, "core/map.h");
			EXPECT_EQ(r.function, "operator[]");
		}
	}
}

TEST(Map, EmptyMapOwnsNothingAndSentinelComesAndGoes) {
	CountingAllocator::reset();
	{
		CountedMap map;
		EXPECT_EQ(map.front(), nullptr);
		EXPECT_EQ(map.back(), nullptr);
		EXPECT_FALSE(map.erase(3));
		map.clear();
		CountedMap copy = map;
		// allocs counts the blocks ever requested since the reset, live those still held; zero
		// here shows that nothing was made and freed in between either.
		EXPECT_EQ(CountingAllocator::allocs, 0);

		map.insert(1, 1); // the sentinel block and one element
		EXPECT_EQ(CountingAllocator::live, 2);
		EXPECT_TRUE(map.erase(1)); // erasing by key keeps the sentinel
		EXPECT_EQ(CountingAllocator::live, 1);
		EXPECT_TRUE(map.empty());
		EXPECT_TRUE(_TreeInspector::has_sentinel(map));
		map.clear();
		EXPECT_EQ(CountingAllocator::live, 0);

		map.insert(2, 2);
		map.erase(map.find(2)); // erasing the last element by handle frees it
		EXPECT_EQ(CountingAllocator::live, 0);

		map.insert(3, 3);
		copy = map;
		// Two maps with a sentinel block and one element each.
		EXPECT_EQ(CountingAllocator::live, 4);
		CountedMap empty;
		copy = empty; // copying an empty map leaves no sentinel
		// The assignment frees both blocks of copy; the two left belong to map, and empty has
		// none.
		EXPECT_EQ(CountingAllocator::live, 2);
	}
	// Read after the inner block, once the destructors have run.
	EXPECT_EQ(CountingAllocator::live, 0);
}

// Key 3 arrives as the red child of the red 2, which hangs to the right of the black 1. A rotation
// then lifts 2 to the root and paints it black, with 1 and 3 red below it.
TEST(Map, ThreeAscendingKeysBalanceAroundTheMiddle) {
	IntMap map;
	map.insert(1, 0);
	map.insert(2, 0);
	map.insert(3, 0);
	const IntMap::Element *root = _TreeInspector::root_of(map);
	ASSERT_NE(root, nullptr);
	EXPECT_EQ(root->key(), 2);
	EXPECT_FALSE(_TreeInspector::is_red(root));
	EXPECT_EQ(_TreeInspector::left(root)->key(), 1);
	EXPECT_EQ(_TreeInspector::right(root)->key(), 3);
	EXPECT_TRUE(_TreeInspector::is_red(_TreeInspector::left(root)));
	EXPECT_TRUE(_TreeInspector::is_red(_TreeInspector::right(root)));
	EXPECT_EQ(keys_backwards(map), std::vector<int>({ 3, 2, 1 }));
}

TEST(Map, ErasureKeepsOtherElementsAndTheThread) {
	IntMap map;
	std::vector<IntMap::Element *> handles;
	for (int i = 0; i < 50; i++)
		handles.push_back(map.insert(i, i * 10));
	// An element with two children is replaced by its successor's node.
	IntMap::Element *victim = map.find(25);
	// The neighbours are read before the erasure, since victim dangles after it.
	IntMap::Element *before = victim->prev();
	IntMap::Element *after = victim->next();
	map.erase(victim);
	EXPECT_EQ(before->next(), after);
	EXPECT_EQ(after->prev(), before);
	for (int i = 0; i < 50; i++) {
		// handles[25] points to the freed element. For the others, the same pointer must still be
		// found under the same key, which fails if an erasure moves keys between nodes.
		if (i == 25)
			continue;
		EXPECT_EQ(map.find(i), handles[i]) << "element " << i << " moved";
		EXPECT_EQ(handles[i]->get(), i * 10);
	}
	EXPECT_TRUE(_TreeInspector::check(map, key_less));
}

TEST(Map, EveryTreeHasItsOwnNilNode) {
	IntMap a, b;
	a[1] = 1;
	b[1] = 1;
	EXPECT_NE(_TreeInspector::nil_of(a), _TreeInspector::nil_of(b));

	// Painting the nil node red is refused with a report.
	ReportCapture capture;
	_TreeInspector::paint_nil(a, 0);
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' p_node == _data._nil && p_color == RED ' is true." }));
	EXPECT_EQ(capture.last().function, "_set_color");
	// The invariants hold only if the refusal left the nil node's colour alone.
	EXPECT_TRUE(_TreeInspector::check(a, key_less));
}

TEST(Map, CopiesAreIndependentAndBalanced) {
	IntMap a;
	// 37 and 100 share no factor, so the keys 0 to 99 are each written once, in scattered order:
	// 0, 37, 74, 11 and so on.
	for (int i = 0; i < 100; i++)
		a[(i * 37) % 100] = i;
	IntMap b = a;
	EXPECT_EQ(contents(b), contents(a));
	EXPECT_TRUE(_TreeInspector::check(b, key_less));
	b[5] = -1;
	b.erase(6);
	EXPECT_EQ(a[5], 65); // 65 * 37 = 2405
	EXPECT_TRUE(a.has(6));
	IntMap c;
	// An entry that is not in a, to see that assignment drops what the target held.
	c[1000] = 1;
	c = a;
	EXPECT_EQ(contents(c), contents(a));
	EXPECT_TRUE(_TreeInspector::check(c, key_less));
}

namespace {
// The keys and colours in pre-order, with -1 for each empty branch.
void shape(const IntMap::Element *p_e, std::vector<int> &r_out) {
	// Key and colour in one number: a red 2 gives 5, a black 2 gives 4. Keys must not be negative,
	// or a number could be taken for the -1 of an empty branch. The tree of the keys 1, 2, 3 with
	// a black 2 at its root gives 4, 3, -1, -1, 7, -1, -1.
	r_out.push_back(p_e->key() * 2 + (_TreeInspector::is_red(p_e) ? 1 : 0));
	for (bool left : { true, false }) {
		// Tested before descending, as the recursion has no check of its own for the end of a
		// branch.
		if (_TreeInspector::is_leaf_link(p_e, left))
			r_out.push_back(-1);
		else
			shape(left ? _TreeInspector::left(p_e) : _TreeInspector::right(p_e), r_out);
	}
}
} // namespace

TEST(Map, ACopyHasTheShapeThatAscendingInsertionsGive) {
	IntMap source;
	// 113 and 200 share no factor, so this too fills the keys 0 to 199 once each, out of order,
	// and source[k] below finds its key present.
	for (int i = 0; i < 200; i++)
		source[(i * 113) % 200] = i;
	IntMap copy = source;
	IntMap ascending;
	for (int k = 0; k < 200; k++)
		ascending.insert(k, source[k]);
	// With the empty branches marked, equal lists mean equal trees, colours included, and not
	// merely equal contents.
	std::vector<int> a, b;
	shape(_TreeInspector::root_of(copy), a);
	shape(_TreeInspector::root_of(ascending), b);
	EXPECT_EQ(a, b);
	EXPECT_EQ(contents(copy), contents(source));
}

TEST(Map, ValuesLiveAsLongAsTheirElements) {
	Counted::reset();
	{
		Map<int, Counted> map; // the sentinel and nil node hold no values
		for (int i = 0; i < 20; i++)
			map[i] = Counted(i);
		// The temporaries assigned from are gone by now, so the count is that of the stored
		// values.
		EXPECT_EQ(Counted::alive, 20);
		for (int i = 0; i < 20; i += 2)
			map.erase(i);
		// The ten odd keys remain. The copy adds ten values of its own, and clearing map leaves
		// those.
		EXPECT_EQ(Counted::alive, 10);
		Map<int, Counted> copy = map;
		EXPECT_EQ(Counted::alive, 20);
		map.clear();
		EXPECT_EQ(Counted::alive, 10);
	}
	EXPECT_EQ(Counted::alive, 0);
}

TEST(Map, RefusedAllocationLeavesTheMapAsItWas) {
	CountingAllocator::reset();
	{
		CountedMap map;
		// Sets how many further allocations succeed before one is refused: 0 refuses the next, 2
		// grants two, and -1 lifts the limit.
		CountingAllocator::refuse_after = 0;
		EXPECT_EQ(map.insert(1, 1), nullptr); // no sentinel could be made
		map[2] = 5; // lands in scratch
		EXPECT_TRUE(map.empty());
		CountingAllocator::refuse_after = 1;
		EXPECT_EQ(map.insert(1, 1), nullptr); // sentinel made, element refused
		EXPECT_TRUE(map.empty());
		EXPECT_TRUE(_TreeInspector::check(map, key_less));
		CountingAllocator::refuse_after = -1;
		map.insert(1, 1);
		map.insert(2, 2);
		CountingAllocator::refuse_after = 2; // the copy gets its sentinel and one element
		CountedMap copy = map;
		// The copy takes its elements in key order, so the one that fits is key 1.
		std::vector<std::pair<int, int>> first_only = { { 1, 1 } };
		EXPECT_EQ(contents(copy), first_only);
		EXPECT_TRUE(_TreeInspector::check(copy, key_less));
		CountingAllocator::refuse_after = -1;
	}
	EXPECT_EQ(CountingAllocator::live, 0);
}

TEST(Map, RandomizedAgainstStdMapWithInvariantsAfterEveryStep) {
	// A fixed seed makes a failing step repeatable.
	std::mt19937 rng(99);
	// With 8 keys, operations mostly meet present keys and the tree often shrinks to almost
	// nothing; with 1000 it grows deeper.
	for (int key_range : { 8, 64, 1000 }) {
		IntMap map;
		std::map<int, int> model;
		for (int step = 0; step < 4000; step++) {
			int key = (int)(rng() % key_range);
			int value = (int)(rng() % 100000);
			switch (rng() % 8) {
				case 0:
				case 1:
					map.insert(key, value);
					model[key] = value;
					break;
				case 2:
					map[key] = value;
					model[key] = value;
					break;
				case 3:
					// std::map::erase returns the number of entries removed, 0 or 1 here.
					ASSERT_EQ(map.erase(key), model.erase(key) == 1);
					break;
				case 4: {
					IntMap::Element *e = map.find(key);
					ASSERT_EQ(e != nullptr, model.count(key) == 1);
					if (e) {
						// Erasure by handle is tried apart from erasure by key because the two
						// treat the sentinel differently when the map becomes empty.
						map.erase(e);
						model.erase(key);
					}
				} break;
				case 5:
					ASSERT_EQ(map.has(key), model.count(key) == 1);
					break;
				case 6:
					// Once in about 400 steps (8 * 50), some ten times a run, so that the tree has
					// time to grow between clears.
					if (rng() % 50 == 0) {
						map.clear();
						model.clear();
					}
					break;
				case 7:
					if (rng() % 20 == 0) {
						// Copying out and back rebuilds the tree, and the following steps then
						// work on the rebuilt one.
						IntMap copy = map;
						map = copy;
					}
					break;
			}
			ASSERT_TRUE(_TreeInspector::check(map, key_less)) << "step " << step;
			ASSERT_EQ(map.size(), (int)model.size());
		}
		// std::map iterates in key order, so the lists compare directly.
		std::vector<std::pair<int, int>> expected(model.begin(), model.end());
		EXPECT_EQ(contents(map), expected);
	}
}

TEST(Map, DifferentTreesOnDifferentThreads) {
	// Erasures write the nil node's parent link as scratch: with a nil node per
	// tree, trees on different threads never meet.
	auto work = [](int p_seed, bool *r_ok) {
		// Generator, map and model are local to the thread; the result flag is all that leaves it.
		std::mt19937 rng(p_seed);
		IntMap map;
		std::map<int, int> model;
		for (int step = 0; step < 20000; step++) {
			int key = (int)(rng() % 256);
			if (rng() % 2) {
				map[key] = step;
				model[key] = step;
			} else {
				map.erase(key);
				model.erase(key);
			}
		}
		std::vector<std::pair<int, int>> expected(model.begin(), model.end());
		*r_ok = contents(map) == expected && _TreeInspector::check(map, key_less);
	};
	// One flag for each thread: distinct array elements can be written at the same time without a
	// lock.
	bool ok[4] = {};
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; t++)
		threads.emplace_back(work, t + 10, &ok[t]);
	// Joining comes before the flags are read, and makes the threads' writes visible here.
	for (std::thread &th : threads)
		th.join();
	for (bool b : ok)
		EXPECT_TRUE(b);
}
